// TfrmPrintLoadProgress ("Building Printout"): how far the loading of an assignment's items
// has got before they are printed, with Cancel.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace rir {

class TfrmPrintLoadProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrintLoadProgress(QWidget* parent = nullptr);

    // "%d of %d"; the bar's maximum becomes Total and its position Current, painted at once.
    void SetProgress(int current, int total);
    bool Cancelled = false;
    void btnCancelClick() { Cancelled = true; }

    QLabel* Label1 = nullptr;
    QLabel* lblNumber = nullptr;
    QProgressBar* barProgress = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    // Places the controls for a counter as wide as `widestCount`.
    void layOut(const QString& widestCount);
};

} // namespace rir
