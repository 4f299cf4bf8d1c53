// The "Graph Interactions" tool window of an XY graph: the student chooses one of the graph's
// plots that carry an interaction, moves a slider per parameter to see the graph (and the
// graphs linked to it) redrawn with other values of the problem's variables, as it goes while
// the slider is dragged and in a short animation when it is moved otherwise, picks an x or a y value of a data plot to mark it on the plot and on the plots it
// links, and resets everything. The window works on one graph and one of its controls at a
// time (SetGraph); closing it only hides it, and it hides when its control goes away.
#pragma once

#include "expr/Value.h"
#include "platform/Color.h"

#include <QPointer>
#include <QSlider>
#include <QWidget>

#include "problem/RIRGraphToolWindow.h"
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace rir {

class TTDXXYGraph;
class TTDXXYPlot;
class TTDXXYGraphControl;
class TTDXXYInteraction;
class TTDXXYParam;

// The slider of a parameter row. A maximum of 0 or less is refused: the slider keeps the
// maximum it had. OnMouseUp runs when a mouse button is released over it.
class TInteractionSlider : public QSlider {
public:
    explicit TInteractionSlider(QWidget* parent);
    // Takes the maximum unless it is 0 or less.
    void SetMaxPosition(int max);
    int Tag = 0;                      // the parameter's index in its interaction
    int Row = 0;                      // the row's index among the value labels
    std::function<void(TInteractionSlider& slider)> OnChange;
    std::function<void(TInteractionSlider& slider)> OnMouseUp;

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

class TfrmInteractions : public QWidget, public TTDXGraphToolWindow {
    Q_OBJECT
public:
    explicit TfrmInteractions(QWidget* parent = nullptr);
    // The window the window's boxes are owned by and shown on top of: this window once it
    // shows (it stays on top), the window of its graph before.
    QWidget* BoxOwner();
    ~TfrmInteractions() override;

    // Makes the window the problem's interaction window for XY graphs (done once, with the
    // object kinds).
    static void Register();

    // Binds the window to a graph and the control that was clicked: the curve list, the rows
    // and the place below the control.
    void SetGraph(TTDXXYGraph* graph, TTDXXYGraphControl* control);
    // The same for the problem, which knows the window only as a tool window.
    void BindGraph(QObject* graph, QWidget* control) override;

    TTDXXYGraph* Graph() const { return m_graph.data(); }
    TTDXXYGraphControl* Control() const { return m_control.data(); }
    // The plots with an interaction that is not empty, with their expanded titles.
    int PlotCount() const { return int(m_plots.size()); }
    TTDXXYPlot* PlotAt(int i) const { return m_plots.at(std::size_t(i)).second; }
    // The selected plot, none when no curve is selected.
    TTDXXYPlot* SelectedPlot() const;
    TTDXXYInteraction* SelectedInteraction() const;

    // Every frame of the animation lasts at least this long (the rest is slept).
    int FrameMilliseconds = 200;
    static constexpr int FrameCount = 11;
    // Runs after each frame of the animation is drawn, with its number (0 to 10).
    std::function<void(int frame)> OnFrameShown;

    // Row layout.
    static constexpr int Margin = 10;
    static constexpr int MinLabelColumn = 120;
    static constexpr int PickerWidth = 175;
    static constexpr int SliderWidth = 187;
    static constexpr int SliderHeight = 20;
    static constexpr TColor AccentColor = 0xF02828; // RGB(40, 40, 240)

    void BuildParamRows();
    void cbxPlotsChange();
    void TrackChange(TInteractionSlider& slider);
    void TrackMouseUp();
    void ApplyParams();
    // A slider dragged with the mouse redraws the graph as it goes, without the animation of a
    // release: each move asks for one drawing step, run once the events queued before it are
    // handled, which stores the values the sliders show then and draws the graphs; the moves
    // made meanwhile join the step already asked for, so a drag never leaves drawing behind
    // it. The release ends the drag: the last values are drawn at once and described.
    void DragStep();
    bool DragStepQueued() const { return m_dragStepQueued; }
    void XValueChosen() { ValueChosen(0); }
    void YValueChosen() { ValueChosen(1); }
    void btnResetGraphClick();
    void btnCloseClick() { hide(); }
    // Every parameter's StartValue becomes its variable's current value.
    void SnapshotParams();
    void PlaceBelowGraph();
    // Every control of every linked graph configured again and drawn: at once (`now`) or with
    // the next paint.
    void RefreshLinkedGraphs(bool now = true);
    // "Select a value to plot" and the plot's distinct formatted x (axis 0) or y (axis 1)
    // values in numeric order.
    QStringList FillValueList(TTDXXYPlot& plot, int axis) const;

    // ---- components ----
    QWidget* pnlTop;
    QLabel* lblSelect;
    QListWidget* lbxPlots;
    QWidget* pnlMain;
    QWidget* pnlBottom;
    QPushButton* btnResetGraph;
    QPushButton* btnClose;
    // Built with the rows.
    QComboBox* cbxXValues = nullptr;
    QComboBox* cbxYValues = nullptr;
    std::vector<QPointer<QLabel>> ValueLabels;
    std::vector<QPointer<TInteractionSlider>> Sliders;

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Where the next row of the window goes: the width of the label column, the top of the row
    // and the right edge of the widest row so far.
    struct RowLayout {
        int column = 0;
        int top = 0;
        int rightmost = 0;
    };
    // A parameter's range and step as its expressions give them (0, 1 and 1 when they fail).
    struct ParamRange {
        double minimum = 0;
        double maximum = 1;
        double increment = 1;
    };
    // The rows are built afresh for the selected plot: the old ones go first.
    void ClearParamRows();
    // The picker of an x (axis 0) or y (axis 1) value of the plot, with its title.
    QComboBox* AddValuePicker(RowLayout& layout, const QString& title, TTDXXYPlot& plot, int axis);
    // The row of a parameter that names an object: its caption, its slider, the value it shows
    // and the ends of its range. A parameter that names nothing gets no row.
    void AddParamRow(RowLayout& layout, int index, TTDXXYParam& param);
    // A failing expression is reported and leaves the slider only showing.
    ParamRange ReadParamRange(TTDXXYParam& param, TInteractionSlider& slider);
    // The slider's positions: one per step of the range; a zero step is reported and counts 1.
    void SetSliderSteps(TInteractionSlider& slider, const QString& name, const ParamRange& range);
    // Puts the slider where the variable stands in the range and gives the value shown. An empty
    // range has nowhere to move: the slider stays at its start and only shows.
    double PlaceSliderAtVariable(TInteractionSlider& slider, const QString& name, const ParamRange& range);
    void ConnectSlider(TInteractionSlider* slider);
    // "Current Value:" and the value, at the given top.
    void AddValueLabel(int top, const QString& format, double shown);
    // The ends of the range under the ends of the slider.
    void AddRangeEnds(RowLayout& layout, const TInteractionSlider& slider, const QString& format,
                      const ParamRange& range);
    void LayoutPanels();
    void ValueChosen(int axis);
    void MarkLinkedPlots(TTDXXYPlot& plot, TTDXXYInteraction& interaction, int axis, double value);
    void ControlDestroyed();
    // The linked graphs that exist.
    std::vector<TTDXXYGraph*> LinkedGraphs() const;
    void ConfigureControl();
    // A picker's text as a number, read with the problem's number settings.
    bool TextNumber(const QString& text, double& value) const;
    // The parameter of a slider with its variable resolved again; none when either is missing.
    TTDXXYParam* SliderParam(const TInteractionSlider& slider) const;
    // The graph and its linked graphs enter the interaction, and the parameters of the sliders
    // that work keep their variables' values as their starts and take the sliders' values as
    // their targets.
    void StartParamChange();
    // Stores into each parameter's variable the value `valueOf` gives (none: kept), describes
    // the changed parameters when asked, and draws the graph and its linked graphs: at once
    // (`now`) or with the next paint.
    void ShowParamValues(const std::function<Value(const TTDXXYParam& param)>& valueOf, bool describe, bool now);
    void SliderMoved(TInteractionSlider& slider);
    void EndDrag();

    QPointer<TTDXXYGraph> m_graph;
    QPointer<TTDXXYGraphControl> m_control;
    QMetaObject::Connection m_controlWatch;
    std::vector<std::pair<QString, TTDXXYPlot*>> m_plots;
    bool m_building = false;
    bool m_placeOnShow = false;
    bool m_dragging = false;       // a slider drag has changed the variables since it began
    bool m_dragStepQueued = false; // a drawing step of a drag waits in the event queue
};

} // namespace rir
