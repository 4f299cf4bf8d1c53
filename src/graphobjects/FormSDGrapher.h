// The grapher's windows and button: the modal drawing window with its own graph, manager and
// vertical tool palette; the borderless hint window that shows the correct (or a sample)
// answer beside the student's drawing; and the button the grapher places in the problem text,
// which opens the drawing window before the step is finished and shows the hint window on
// hover after.
#pragma once

#include "platform/richview/ControlDescent.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QStatusBar;

namespace rir {

class TTDXSDGrapher;
class TTDXXYGraphControl;
class TGraphManager;
class TfrmGraphPalette;
class TKvCaptionButtons;

class TfrmSDGrapher : public QDialog {
public:
    explicit TfrmSDGrapher(QWidget* parent = nullptr);
    ~TfrmSDGrapher() override;

    static constexpr int NormalWidth = 420, NormalHeight = 460, MediumWidth = 525, MediumHeight = 570;
    static constexpr int PaletteColumn = 49, ButtonsHeight = 37, PromptHeight = 31;
    // The caption strip with the size buttons (its row 18 high: square buttons 20 wide), the
    // status band under the graph and the size grip at the right end of the bottom bar.
    static constexpr int CaptionHeight = 22, StatusHeight = 14, GripWidth = 22;

    TTDXXYGraphControl* GraphControl() const { return m_graph; }
    // The graph the window opens with until a graph configures it: white, both axes from -10
    // to 10, a tick at every unit, labels at the ends, an arrow past the maximum, in dark grey;
    // square units, a light grey grid, no outline, the title below in Times New Roman 10
    // points, the axis labels in Arial and the axis titles in Times New Roman 9 points.
    static void SetDefaultGraph(TTDXXYGraphControl& graph);
    TGraphManager* DrawingManager() const;
    TfrmGraphPalette* Palette() const { return m_palette; }

    void ShowButtons();
    void SetToolKeywords(const QString& text);
    void UpdatePrompt();
    void UpdatePosition();
    // 0 maximised, 1 medium, 2 normal (the three size buttons of the caption strip).
    void SizeButtonClick(int index);
    // Places the window with its frame's top left corner at `at` (a point of the screen), moved
    // and made smaller as it takes to stand whole on the screen.
    void FitOnScreen(QPoint at);
    // Centres the buttons in the bottom bar right of the palette column, Cancel on the left.
    void pnlButtonsResize();

    QWidget* pnlButtons;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QStatusBar* StatusBar1;
    QWidget* pnlPrompt;
    QLabel* lblPrompt;
    QLabel* lblPos;
    QWidget* pnlGraph;
    QWidget* pnlStatus;
    // "Maximize" (hint "Maximize Window"), "Medium" (hint "Big") and "Normal".
    TKvCaptionButtons* KvCaptionButtons1;

    std::function<void()> OnObjectsChanged;
    std::function<void()> OnSelectionChanged;
    std::function<void()> OnHelp;

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPanels();
    TTDXXYGraphControl* m_graph;
    TfrmGraphPalette* m_palette;
};

class TfrmSDGrapherHint : public QWidget {
public:
    TfrmSDGrapherHint(QWidget* button, TTDXSDGrapher* grapher);
    ~TfrmSDGrapherHint() override;

    static constexpr int HintCornerDiameter = 20;
    void FillGraphs();
    void Layout();

    QLabel* lblStatic1;
    QLabel* lblStatic2;
    TTDXXYGraphControl* AnswerGraph() const { return m_left; }
    TTDXXYGraphControl* DrawingGraph() const { return m_right; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TTDXSDGrapher* m_grapher;
    TTDXXYGraphControl* m_left;
    TTDXXYGraphControl* m_right;
};

class TTDXSDGrapherButton : public QAbstractButton, public ControlDescent {
public:
    TTDXSDGrapherButton(TTDXSDGrapher* grapher, QWidget* parent = nullptr);
    ~TTDXSDGrapherButton() override;

    TTDXSDGrapher* Grapher() const { return m_grapher; }
    TfrmSDGrapherHint* HintWindow() const { return m_hint.get(); }
    // The faces after the step: a right or a wrong face of the small size.
    void SetFinishedFace(bool correct);
    bool FinishedFace() const { return m_finished; }
    // The rich text's question for the descent of an embedded control.
    int Descent() const;
    std::optional<int> descent() const override { return Descent(); }
    // What the mouse entering and leaving do (public so tests can drive them).
    void ShowHint();
    void HideHint();

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointer<TTDXSDGrapher> m_grapher;
    std::unique_ptr<TfrmSDGrapherHint> m_hint;
    bool m_finished = false;
    bool m_correct = false;
};

} // namespace rir
