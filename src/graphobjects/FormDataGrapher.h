// TfrmDataGrapher: the "Data Grapher" tool window in which the student chooses what the data
// graph of an XY graph plots: one or two number sets against the x set (the second on a
// right-hand axis), several sets as multiple time series on one axis, or one set against
// another as a scatter diagram. Plot hands the choice to the data graph and configures the
// graph's control again; Reset removes the series; Close only hides the window.
//
// The window is a problem's tool window (one at a time): a click on a graph whose data graph
// is not empty shows it, bound to that graph and control. It hides when the control or the
// graph goes away and never uses either after that.
#pragma once

#include "problem/RIRGraphToolWindow.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace rir {

class TTDXArray;
class TTDXDataGraph;
class TTDXXYGraph;
class TTDXXYGraphControl;

class TfrmDataGrapher : public QWidget, public TTDXGraphToolWindow {
    Q_OBJECT
public:
    explicit TfrmDataGrapher(QWidget* parent = nullptr);
    ~TfrmDataGrapher() override;

    // A number set the pickers offer: its array's comments as title, and its index among the
    // data graph's sets.
    struct TArrayEntry {
        QString Title;
        QPointer<TTDXArray> Array;
        int SetIndex = 0;
    };

    // Binds the window to a graph and the control that was clicked, builds the pickers of the
    // checked mode and places the window below the control.
    void SetGraph(TTDXXYGraph* graph, TTDXXYGraphControl* control);
    void BindGraph(QObject* graph, QWidget* control) override;

    TTDXXYGraph* Graph() const { return m_graph.data(); }
    TTDXXYGraphControl* Control() const { return m_control.data(); }
    const std::vector<TArrayEntry>& Arrays() const { return m_arrays; }
    // The picker index of each series row (0 "None", i the i-th entry of Arrays); a row
    // without a stored choice reads "None".
    int SeriesChoice(int row) const;
    int ScatterXChoice() const { return m_scatterX; }
    int ScatterYChoice() const { return m_scatterY; }
    // The pickers now on the main panel, in row order.
    std::vector<QComboBox*> Pickers() const;

    void BuildRows();
    void UpdatePlotButton();
    void PlaceBelowGraph();

    // ---- the form's parts ----
    QWidget* pnlTop;
    QRadioButton* radTimeSeries2;
    QRadioButton* radTimeSeries;
    QRadioButton* radScatter;
    QWidget* pnlMain;
    QWidget* pnlBottom;
    QCheckBox* chbPlotLines;
    QCheckBox* chbAnimate;
    QPushButton* btnReset;
    QPushButton* btnCancel;
    QPushButton* btnPlot;

    void btnPlotClick();
    void btnResetClick();
    void btnCancelClick() { hide(); }
    void radScatterClick();

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutPanels();
    void BuildSeriesRows(int count, const QString& caption);
    void BuildScatterRows();
    void ClearRows();
    QComboBox* AddPicker(const QString& caption, int top, int tag, int choice);
    void ComboChanged(QComboBox* picker);
    void FitHeight(QComboBox* last);
    // The data graph's set shown at a picker index, or -1 for "None" and indexes past the list.
    int SetOfChoice(int choice) const;
    void Reconfigure();
    void Unbind();

    QPointer<TTDXXYGraph> m_graph;
    QPointer<TTDXXYGraphControl> m_control;
    std::vector<TArrayEntry> m_arrays;
    std::vector<int> m_seriesChoices;
    int m_scatterX = 0;
    int m_scatterY = 0;
    std::vector<QMetaObject::Connection> m_watch;
};

// Makes the problems' data-grapher window this window (done once, by the object kinds).
void RegisterDataGrapherWindow();

} // namespace rir
