// TfrmPrintPreview ("Print Preview"): shows the printer's pages one at a time at a chosen
// zoom, changes the printer (the pages are built again for it) and prints.
#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QPrinter;

namespace rir {

class TTDXPrinter;

class TfrmPrintPreview : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrintPreview(QWidget* parent = nullptr);

    void SetPrinter(TTDXPrinter* printer);
    // Draws the current page at the zoom and sets the buttons.
    void ShowPage();
    int PageIndex() const { return m_pageIndex; }
    double Zoom() const { return m_zoom; }
    // The scale the page was drawn at last.
    double LastScale() const { return m_lastScale; }

    void btnPreviousClick();
    void btnNextClick();
    void cbxZoomChange();
    void Button1Click();
    void btnPrintClick();

    // The printer setup dialog; true when confirmed (the platform's dialog unless set).
    std::function<bool(QPrinter& printer)> OnPrinterSetup;

    QPushButton* Button1 = nullptr;
    QLabel* lblSelectPrinter = nullptr;
    QComboBox* cbxZoom = nullptr;
    QPushButton* btnPrevious = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnPrint = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QLabel* imgPreview = nullptr;

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TTDXPrinter* m_printer = nullptr;
    int m_pageIndex = 0;
    double m_zoom = 1.0;
    double m_lastScale = 0;
};

} // namespace rir
