// The graphing dialog: a graph control in a rounded white frame, a status line with a prompt
// and the point's coordinates, and OK and Cancel buttons. It shows a graph enlarged, or, with
// PlotPoint on, lets the student place one point with the point cursor: the first press (or
// Enter) places the point, Enter then closes the dialog with OK.
#pragma once

#include <QDialog>

class QAbstractButton;
class QLabel;

namespace rir {

class TTDXXYGraphControl;
class TTDXXYPointCursor;
class TKvEqLabel;
class TKvGraphBlob;

class TFrmXYGrapher : public QDialog {
public:
    explicit TFrmXYGrapher(QWidget* parent = nullptr);
    ~TFrmXYGrapher() override;

    TTDXXYGraphControl* Graph() const { return m_graph; }
    // The point cursor while point plotting is on.
    TTDXXYPointCursor* PointCursor() const { return m_pointCursor; }
    // A sample of the number format of the coordinates; empty writes them as "##0.##".
    QString NumberFormat;

    bool PlotPoint() const { return m_pointCursor != nullptr; }
    void SetPlotPoint(bool on);
    void SetShowPosition(bool on);

    // The prompt from the cursor's state.
    void UpdatePrompt();
    QString PromptText() const;
    // The coordinates as last shown, such as "(2.5,-1) ".
    QString PositionText() const { return m_positionText; }
    QString FormatValue(double v) const;

    QWidget* pnlButtons;
    QWidget* pnlGraph;
    QWidget* pnlStatus;
    QLabel* lblPrompt;
    TKvEqLabel* lblPos;
    QAbstractButton* btnOK;
    QAbstractButton* btnCancel;

    static constexpr int FrameTop = 16, FrameBottom = 16, FrameLeft = 11, FrameRight = 9, ButtonsHeight = 37;

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void LayoutPanels();
    void LayoutButtons();
    void CursorMoved(double x, double y);
    void GraphKeyDown(int& key);
    void BlobMouseDown();

    TTDXXYGraphControl* m_graph;
    TTDXXYPointCursor* m_pointCursor = nullptr;
    QString m_positionText;
};

} // namespace rir
