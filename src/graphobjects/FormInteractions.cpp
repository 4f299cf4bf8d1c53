/*
 * Runs the interactions window, where the student picks a curve of an XY graph whose plot has an
 * interaction and then moves one slider per parameter variable, or picks an x or y value to mark.
 * SetGraph binds a graph and its control, lists the plots and calls BuildParamRows, which rebuilds
 * every row under pnlMain and resizes the window to fit. Dragging a thumb redraws the graphs at
 * queued drag steps, while a release of the mouse or of a movement key animates the variables from
 * their start values to their targets over FrameCount frames. The value pickers put red markers on
 * the plot and on its linked plots, and Reset Graph ends the interaction, restores the variables
 * and rebuilds the rows. The m_building flag keeps the signal handlers from acting while the lists
 * and rows are being filled.
 */
#include "graphobjects/FormInteractions.h"
#include "platform/LogCaught.h"

#include "graph/KvGraphPart.h"
#include "graph/TDXXYGraphControl.h"
#include "graphobjects/RIRXYGraph.h"
#include "graphobjects/RIRXYInteraction.h"
#include "graphobjects/RIRXYPlotData.h"
#include "graphobjects/RIRXYPlots.h"
#include "platform/Exception.h"
#include "platform/FloatChecks.h"
#include "platform/ui/UiService.h"
#include "problem/RIRProblem.h"
#include "problem/RIRVariable.h"
#include "utils/KvStrUtils.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QScreen>

#include <algorithm>
#include <utility>
#include <cmath>

namespace rir {

namespace {

// Entry 0 of every value picker, and ValueChosen ignores index 0, so choosing this entry marks
// nothing.
const QString SelectValueText = QStringLiteral("Select a value to plot");

// Rounds to the nearest whole number, ties to even; what does not fit an int is 0.
int roundToInt(double v)
{
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4. NaN, infinities and anything of
    // magnitude above 2147483647 give 0, and so does -2147483648.
    double r = std::nearbyint(v);
    if (!std::isfinite(r) || std::fabs(r) > 2147483647.0)
        return 0;
    return int(r);
}

// The program's own exceptions give their message(); any other exception's what() text is read as
// UTF-8.
QString errorText(const std::exception& e)
{
    if (auto* own = dynamic_cast<const Exception*>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

// A value as a double; raises when it is no number.
double numberOf(const Value& v)
{
    // Callers rely on this raising: each wraps it in a try block and treats the exception as a
    // value that is no number.
    return v.toDouble();
}

// minimum + (maximum - minimum) * position / maxPosition in the value arithmetic.
Value sliderValue(const Value& minimum, const Value& maximum, int position, int maxPosition)
{
    // The span is multiplied by the position before the division. For example, minimum 0, maximum
    // 10 and position 3 of 10 give 0 + (10 * 3) / 10 = 3.
    Value span = valueBinary(ValueOp::Subtract, maximum, minimum);
    Value part = valueBinary(ValueOp::Divide, valueBinary(ValueOp::Multiply, span, Value::fromInt32(position)),
                             Value::fromInt32(maxPosition));
    return valueBinary(ValueOp::Add, minimum, part);
}

QPalette coloured(QPalette palette, TColor color)
{
    // Only the text colour changes, on a copy of the palette that is then returned; the
    // accent-coloured value labels use it.
    palette.setColor(QPalette::WindowText, color::toQColor(color));
    return palette;
}

} // namespace

// ---------------------------------------------------------------- slider

TInteractionSlider::TInteractionSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    // Positions run from 0 to 10 until SetMaxPosition sets the step count, and each key or page
    // step moves one position, which is one increment of the parameter.
    setRange(0, 10);
    setPageStep(1);
    setSingleStep(1);
    // The background is transparent so that the panel's colour shows around the gradient groove.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // A gradient track 8 pixels high without a border; the thumb plain; the focus shows in the
    // accent colour.
    setStyleSheet(QStringLiteral(
        "QSlider { background: transparent; }"
        "QSlider::groove:horizontal { height: 8px; border: none; margin: 0 6px;"
        " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 rgb(255,248,217), stop:1 white); }"
        "QSlider::handle:horizontal { width: 11px; margin: -6px -6px; border: 1px solid rgb(120,120,120);"
        " border-radius: 2px; background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 white,"
        " stop:1 rgb(212,212,212)); }"
        "QSlider::handle:horizontal:focus { border: 1px solid rgb(40,40,240); }"));
}

void TInteractionSlider::SetMaxPosition(int max)
{
    // A zero or negative step count, from an empty or reversed range, keeps the earlier maximum
    // (10 on a new slider), so the range never becomes empty.
    if (max <= 0)
        return;
    setMaximum(max);
}

void TInteractionSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // The base handler runs first, so the value is final and sliderReleased (and with it EndDrag)
    // has already been handled when OnMouseUp runs.
    QSlider::mouseReleaseEvent(event);
    if (OnMouseUp)
        OnMouseUp(*this);
}

// A key that moves the slider applies its value when let go, as a release of the mouse does:
// held down, it moves the slider on; let go, the graph follows (a key the slider does not use,
// or a repeat of a held key, applies nothing).
void TInteractionSlider::keyReleaseEvent(QKeyEvent* event)
{
    QSlider::keyReleaseEvent(event);
    // Auto-repeats come while a key is held, so only the real release of the key applies the
    // value.
    if (event->isAutoRepeat() || !OnMouseUp)
        return;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        OnMouseUp(*this);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- window

void TfrmInteractions::Register()
{
    // The problem calls this factory with the clicked graph and control and receives a new window
    // that is already bound to them.
    TTDXProblem::SetInteractionWindowFactory(TTDXInteractionWindowKind::Interactions,
                                             [](QObject* graph, QWidget* control) -> QWidget* {
                                                 auto* window = new TfrmInteractions();
                                                 window->BindGraph(graph, control);
                                                 return window;
                                             });
}

// A tool window that stays above the other windows of the application.
TfrmInteractions::TfrmInteractions(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Graph Interactions"));
    setObjectName(QStringLiteral("frmInteractions"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color::toQColor(0xFFE0DF)); // RGB(223, 224, 255)
    setPalette(pal);
    setAutoFillBackground(true);

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    lblSelect = new QLabel(QStringLiteral("Select a curve"), pnlTop);
    lblSelect->setObjectName(QStringLiteral("lblSelect"));
    lblSelect->move(6, 9);
    lblSelect->adjustSize();
    lbxPlots = new QListWidget(pnlTop);
    lbxPlots->setObjectName(QStringLiteral("lbxPlots"));
    // The list starts 96 pixels from the left, after the label; LayoutPanels later stretches its
    // width and SetGraph sets its height.
    lbxPlots->setGeometry(96, 8, 289, 49);
    lbxPlots->setUniformItemSizes(true);
    // currentRowChanged also fires while SetGraph clears and refills the list; m_building skips
    // those calls, so the rows are built only once, at the end of SetGraph.
    connect(lbxPlots, &QListWidget::currentRowChanged, this, guarded("The plot list of the graph interactions", [this] {
        if (!m_building)
            cbxPlotsChange();
    }));

    pnlMain = new QWidget(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    btnResetGraph = new QPushButton(QStringLiteral("Reset Graph"), pnlBottom);
    btnResetGraph->setObjectName(QStringLiteral("btnResetGraph"));
    btnClose = new QPushButton(QStringLiteral("Close"), pnlBottom);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnResetGraph, &QPushButton::clicked, this,
            guarded("The Reset Graph button", [this] { btnResetGraphClick(); }));
    // Close is connected without guarded(), because all it does is hide the window.
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });

    // These are the designed sizes, 397 pixels wide; the right-edge distances in LayoutPanels are
    // measured from this width.
    pnlTop->resize(397, 65);
    resize(397, 200);
    LayoutPanels();
}

QWidget* TfrmInteractions::BoxOwner()
{
    // A box of a window not shown yet (its sliders are read before it shows) stands over the
    // window of the graph it opens from, owned by the graph.
    if (isVisible() || !m_control)
        return this;
    return m_control;
}

TfrmInteractions::~TfrmInteractions()
{
    // Cuts the watch on the control's destruction, so that a control outliving this window does
    // not call back into it.
    disconnect(m_controlWatch);
}

void TfrmInteractions::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutPanels();
}

void TfrmInteractions::LayoutPanels()
{
    // pnlTop spans the full width at its own height, pnlBottom is the last 40 pixels, and pnlMain
    // takes what is left between them, never less than zero.
    const int w = width(), h = height();
    pnlTop->setGeometry(0, 0, w, pnlTop->height());
    // The list keeps its distance from the right edge (12 pixels at the designed width).
    lbxPlots->resize(std::max(20, w - 96 - 12), lbxPlots->height());
    pnlBottom->setGeometry(0, std::max(0, h - 40), w, 40);
    // The buttons keep their distances from the right edge.
    btnResetGraph->setGeometry(w - 397 + 192, 8, 89, 25);
    // At the designed width of 397 the buttons sit at 192 and 299; a window 100 pixels wider moves
    // them to 292 and 399.
    btnClose->setGeometry(w - 397 + 299, 8, 89, 25);
    pnlMain->setGeometry(0, pnlTop->height(), w, std::max(0, h - pnlTop->height() - 40));
}

void TfrmInteractions::BindGraph(QObject* graph, QWidget* control)
{
    // A graph or control of another kind casts to null, and SetGraph then lists no plots and
    // builds no rows.
    SetGraph(qobject_cast<TTDXXYGraph*>(graph), dynamic_cast<TTDXXYGraphControl*>(control));
}

void TfrmInteractions::SetGraph(TTDXXYGraph* graph, TTDXXYGraphControl* control)
{
    // The watch on the old control is dropped first, so that its destruction can no longer hide a
    // window that is now bound to another control.
    disconnect(m_controlWatch);
    m_control = control;
    m_graph = graph;
    // The labels belong to the rows of the previous binding; ClearParamRows deletes their widgets
    // when BuildParamRows runs.
    ValueLabels.clear();
    if (control)
        m_controlWatch = connect(control, &QObject::destroyed, this, [this] { ControlDestroyed(); });

    m_plots.clear();
    // Only XY plots that carry an interaction are listed, each with its expanded and trimmed
    // title; row i of the list is always entry i of m_plots.
    if (graph)
        for (int i = 0; i < graph->PlotCount(); ++i)
            if (auto* plot = dynamic_cast<TTDXXYPlot*>(graph->Plot(i)); plot && plot->HasInteraction())
                m_plots.emplace_back(graph->Expand(plot->Title).trimmed(), plot);

    // Suppresses cbxPlotsChange while the list is refilled and its current row is set;
    // BuildParamRows runs once, further down.
    m_building = true;
    lbxPlots->clear();
    for (const auto& [title, plot] : m_plots) {
        auto* item = new QListWidgetItem(title, lbxPlots);
        item->setSizeHint(QSize(0, 14));
    }
    if (!m_plots.empty())
        lbxPlots->setCurrentRow(0);
    // Each row is given 15 pixels plus the frame on both sides. For example, 3 plots with a
    // 1-pixel frame give 45 + 2 = 47, and pnlTop grows to 5 pixels below the list.
    lbxPlots->resize(lbxPlots->width(), 15 * int(m_plots.size()) + 2 * lbxPlots->frameWidth());
    pnlTop->resize(pnlTop->width(), lbxPlots->y() + lbxPlots->height() + 5);

    // With a single curve there is nothing to choose: row 0 is already current, the list hides and
    // the curve's title takes the place of the prompt.
    if (m_plots.size() == 1) {
        lbxPlots->hide();
        lblSelect->setText(m_plots.front().first);
    } else {
        lblSelect->setText(QStringLiteral("Select a curve"));
        lbxPlots->show();
        // The curve the student clicked on, by the first line of its hint (the plot's title).
        if (control && control->ClickedPlot()) {
            // The hint's first line is cut at '\n' and then at '\r', so either kind of line end
            // works; when no title matches, row 0 stays current.
            const QString title = control->ClickedPlot()->Hint.section(u'\n', 0, 0).section(u'\r', 0, 0);
            for (int i = 0; i < lbxPlots->count(); ++i)
                if (lbxPlots->item(i)->text() == title) {
                    lbxPlots->setCurrentRow(i);
                    break;
                }
        }
    }
    lblSelect->adjustSize();
    m_building = false;

    BuildParamRows();
    PlaceBelowGraph();
}

TTDXXYPlot* TfrmInteractions::SelectedPlot() const
{
    const int row = lbxPlots->currentRow();
    // A row is out of range when the list is empty or its current row is -1.
    if (!m_graph || row < 0 || row >= int(m_plots.size()))
        return nullptr;
    // Only while the graph still holds the plot (it may have been read again).
    for (int i = 0; i < m_graph->PlotCount(); ++i)
        if (m_graph->Plot(i) == m_plots[std::size_t(row)].second)
            return m_plots[std::size_t(row)].second;
    return nullptr;
}

TTDXXYInteraction* TfrmInteractions::SelectedInteraction() const
{
    TTDXXYPlot* plot = SelectedPlot();
    // Null when no plot is selected or the graph has gone away.
    return plot && m_graph ? plot->Interaction() : nullptr;
}

void TfrmInteractions::cbxPlotsChange()
{
    BuildParamRows();
}

namespace {

// The object a parameter names, none when its trimmed name is empty or names nothing.
TTDXNamedObject* paramObject(TTDXXYGraph* graph, const TTDXXYParam& param)
{
    // The name is trimmed before the lookup, and a missing graph or problem also gives none.
    const QString name = param.VarName.trimmed();
    if (name.isEmpty() || !graph || !graph->Problem())
        return nullptr;
    return graph->Problem()->FindObject(name);
}

QString variableFormat(TTDXNamedObject* object)
{
    if (auto* var = dynamic_cast<TTDXVariable*>(object))
        return var->GetFormat();
    // Objects that are not variables show their values in this fallback format.
    return QStringLiteral("-.###");
}

// The label column: wide enough for the axis titles of the pickers and the captions of the
// parameters, and never narrower than MinLabelColumn.
int labelColumnWidth(const QFontMetrics& metrics, TTDXXYGraph* graph, const TTDXXYInteraction& interaction,
                     const QString& xTitle, const QString& yTitle)
{
    // The column starts at MinLabelColumn and only grows: by the axis titles for the pickers shown
    // and by the caption of each parameter that names an object.
    int column = TfrmInteractions::MinLabelColumn;
    if (interaction.XAxis)
        column = std::max(column, metrics.horizontalAdvance(xTitle));
    if (interaction.YAxis)
        column = std::max(column, metrics.horizontalAdvance(yTitle));
    for (int i = 0; i < interaction.ParamCount(); ++i)
        if (TTDXNamedObject* object = paramObject(graph, *interaction.Param(i)))
            column = std::max(column, metrics.horizontalAdvance(graph->Expand(object->Comments)));
    return column;
}

} // namespace

void TfrmInteractions::BuildParamRows()
{
    // m_building stays true through the whole rebuild, and the Reset guard clears it on every way
    // out, including the early return and any exception.
    m_building = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_building};

    // Old rows go first, so a plot that is missing or has no interaction leaves the main panel
    // empty.
    ClearParamRows();
    TTDXXYPlot* plot = SelectedPlot();
    TTDXXYInteraction* interaction = SelectedInteraction();
    if (!plot || !interaction)
        return;
    TTDXXYGraph* graph = m_graph.data();

    const QString xTitle = graph->Expand(graph->X.Title), yTitle = graph->Expand(graph->Y.Title);
    RowLayout layout;
    layout.column = labelColumnWidth(QFontMetrics(font()), graph, *interaction, xTitle, yTitle);
    layout.top = Margin;
    // Rows go from the top down: x picker, y picker, then one row per parameter, each moving
    // layout.top below itself.
    if (interaction->XAxis)
        cbxXValues = AddValuePicker(layout, xTitle, *plot, 0);
    if (interaction->YAxis)
        cbxYValues = AddValuePicker(layout, yTitle, *plot, 1);
    for (int i = 0; i < interaction->ParamCount(); ++i)
        AddParamRow(layout, i, *interaction->Param(i));

    // The window's client height is the top panel plus the rows plus the bottom panel; its width
    // is the rightmost widget plus a margin.
    const int clientHeight = pnlTop->height() + layout.top + pnlBottom->height();
    resize(layout.rightmost + Margin, clientHeight);
    LayoutPanels();
}

void TfrmInteractions::ClearParamRows()
{
    // The loop runs over a copy of the child list, because deleting a child removes it from its
    // parent's list.
    const QObjectList children = pnlMain->children();
    for (QObject* child : children)
        if (child->isWidgetType())
            delete child;
    cbxXValues = cbxYValues = nullptr;
    Sliders.clear();
    // Clearing the drag state means a DragStep still queued for the deleted sliders finds
    // m_dragStepQueued false and does nothing.
    m_dragging = m_dragStepQueued = false;
    ValueLabels.clear();
}

QComboBox* TfrmInteractions::AddValuePicker(RowLayout& layout, const QString& title, TTDXXYPlot& plot, int axis)
{
    auto* label = new QLabel(title, pnlMain);
    label->move(Margin, layout.top);
    label->adjustSize();
    label->show();
    auto* combo = new QComboBox(pnlMain);
    combo->setEditable(false);
    combo->setMaxVisibleItems(15);
    combo->addItems(FillValueList(plot, axis));
    combo->setCurrentIndex(0);
    // The picker starts 4 pixels past the label column.
    combo->setGeometry(2 * Margin + layout.column + 4, layout.top, PickerWidth, combo->sizeHint().height());
    combo->show();
    // The connection is made after the picker is filled and its index is set, so the fill itself
    // never calls ValueChosen.
    connect(combo, &QComboBox::currentIndexChanged, this,
            guarded("A value list of the graph interactions", [this, axis] {
        if (!m_building)
            ValueChosen(axis);
    }));
    // The next row starts one margin below the picker, and rightmost tracks the widest row for the
    // window's width.
    layout.top = combo->geometry().bottom() + 1 + Margin;
    layout.rightmost = std::max(layout.rightmost, combo->geometry().right() + 1);
    return combo;
}

void TfrmInteractions::AddParamRow(RowLayout& layout, int index, TTDXXYParam& param)
{
    TTDXXYGraph* graph = m_graph.data();
    TTDXNamedObject* object = paramObject(graph, param);
    // A parameter naming no object gets no row. Tag still holds the parameter's index in the
    // interaction, while Row counts only the rows actually built.
    if (!object)
        return;
    // The object is kept on the parameter for TrackMouseUp and ShowParamValues, which read
    // Variable and do not look the name up.
    param.Variable = object;

    auto* caption = new QLabel(graph->Expand(object->Comments), pnlMain);
    caption->move(Margin, layout.top);
    caption->adjustSize();
    caption->show();

    auto* slider = new TInteractionSlider(pnlMain);
    slider->Tag = index;
    // Row is the index that the value label will take in ValueLabels, since AddValueLabel appends
    // it further down in this row.
    slider->Row = int(ValueLabels.size());
    // The handlers are set before ReadParamRange and PlaceSliderAtVariable, which clear them when
    // a bound fails or the range is empty; a slider without handlers then changes nothing.
    slider->OnChange = [this](TInteractionSlider& s) { TrackChange(s); };
    slider->OnMouseUp = [this](TInteractionSlider&) { TrackMouseUp(); };
    const ParamRange range = ReadParamRange(param, *slider);
    slider->setGeometry(2 * Margin + layout.column, layout.top, SliderWidth, SliderHeight);
    SetSliderSteps(*slider, param.VarName, range);
    const double shown = PlaceSliderAtVariable(*slider, param.VarName, range);
    slider->show();
    ConnectSlider(slider);
    Sliders.emplace_back(slider);

    const QString format = variableFormat(object);
    // The value label goes 2 pixels below the parameter's caption.
    AddValueLabel(caption->geometry().bottom() + 1 + 2, format, shown);
    AddRangeEnds(layout, *slider, format, range);
}

TfrmInteractions::ParamRange TfrmInteractions::ReadParamRange(TTDXXYParam& param, TInteractionSlider& slider)
{
    ParamRange range;
    // A failing bound shows an error box and leaves that field of the range untouched. All three
    // bounds are still evaluated, so each failing one shows its own box.
    auto evaluate = [&](TTDXExpression& e, double& into, const char* what) {
        try {
            into = numberOf(e.EvaluateValue());
        } catch (const std::exception& ex) {
            ui::UiService::current().messageBox(
                QStringLiteral("Error getting %1 value for variable %2").arg(QLatin1String(what), param.VarName) +
                    QChar(30) + QStringLiteral("Expression: %1").arg(e.Text()) + QStringLiteral("\r\n") +
                    QStringLiteral("Error: %1").arg(errorText(ex)),
                QString(), ui::MessageType::Error, ui::MessageButtons::Ok, BoxOwner());
            slider.OnChange = nullptr;
            slider.OnMouseUp = nullptr;
        }
    };
    evaluate(param.MinExpr, range.minimum, "min");
    evaluate(param.MaxExpr, range.maximum, "max");
    evaluate(param.IncExpr, range.increment, "increment");
    return range;
}

void TfrmInteractions::SetSliderSteps(TInteractionSlider& slider, const QString& name, const ParamRange& range)
{
    // For example, minimum 0, maximum 5 and increment 0.5 give 10 positions. An increment of zero
    // shows the error box and falls back to one position per unit, here 5.
    if (std::fabs(range.increment) <= 1e-12) {
        ui::UiService::current().messageBox(
            QStringLiteral("Increment for parameter %1 is set to zero.  This is not correct.  It must be set "
                           "to a number greater than zero.")
                .arg(name),
            QString(), ui::MessageType::Error, ui::MessageButtons::Ok, BoxOwner());
        slider.SetMaxPosition(roundToInt(range.maximum - range.minimum));
    } else {
        slider.SetMaxPosition(roundToInt((range.maximum - range.minimum) / range.increment));
    }
}

double TfrmInteractions::PlaceSliderAtVariable(TInteractionSlider& slider, const QString& name,
                                               const ParamRange& range)
{
    const double minimum = range.minimum, maximum = range.maximum;
    // An empty range fixes the slider at 0 with no handlers, so moving it changes nothing and the
    // value shown is the minimum.
    if (std::fabs(maximum - minimum) <= 1e-12) {
        slider.OnChange = nullptr;
        slider.OnMouseUp = nullptr;
        slider.setValue(0);
        return minimum;
    }
    try {
        const double current = numberOf(m_graph->Problem()->GetObjectValue(name.trimmed(), false));
        // For example, minimum 0, maximum 10, 20 positions and a variable at 2.6 give 20 * 2.6 /
        // 10 = 5.2, rounded to 5. setValue clamps a variable outside the range to an end. A
        // variable that cannot be read puts the thumb at 0.
        slider.setValue(roundToInt(slider.maximum() * (current - minimum) / (maximum - minimum)));
    } catch (const std::exception&) {
        slider.setValue(0);
    }
    // The value returned is the one at the rounded position, not the variable's own: 0 + 10 * 5 /
    // 20 = 2.5 in the example. Since the slider is not connected yet, the setValue calls above do
    // not reach TrackChange.
    return minimum + (maximum - minimum) * slider.value() / slider.maximum();
}

void TfrmInteractions::ConnectSlider(TInteractionSlider* slider)
{
    connect(slider, &QSlider::valueChanged, this, guarded("A slider of the graph interactions", [this, slider] {
        // Only a slider that still has its handlers updates its target and may start a drag step;
        // SliderMoved only acts while the thumb is held.
        if (slider->OnChange) {
            slider->OnChange(*slider);
            SliderMoved(*slider);
        }
    }));
    // The end of a drag comes before the mouse-up handler, which then finds nothing to do.
    connect(slider, &QSlider::sliderReleased, this, guarded("A slider of the graph interactions", [this, slider] {
        // A slider whose handlers were cleared ends no drag.
        if (slider->OnChange)
            EndDrag();
    }));
}

void TfrmInteractions::AddValueLabel(int top, const QString& format, double shown)
{
    auto* current = new QLabel(QStringLiteral("Current Value:  "), pnlMain);
    current->setPalette(coloured(current->palette(), AccentColor));
    current->move(Margin, top);
    current->adjustSize();
    current->show();
    // The value is formatted in the variable's own format, or in the fallback for other objects.
    auto* value = new QLabel(m_graph->Problem()->FormatNumber(format, shown).trimmed(), pnlMain);
    QFont bold = font();
    bold.setBold(true);
    value->setFont(bold);
    value->setPalette(coloured(value->palette(), AccentColor));
    value->move(current->geometry().right() + 1, current->y());
    value->adjustSize();
    value->show();
    // The labels are named lblValue0, lblValue1 and so on, and each number is the Row of its
    // slider.
    value->setObjectName(QStringLiteral("lblValue%1").arg(ValueLabels.size()));
    ValueLabels.emplace_back(value);
}

void TfrmInteractions::AddRangeEnds(RowLayout& layout, const TInteractionSlider& slider, const QString& format,
                                    const ParamRange& range)
{
    // Each end label is centred under an end of the slider and drawn 6 pixels inward, matching the
    // groove's 6-pixel margin in the style sheet. For example, a 30-pixel label under a slider
    // starting at 100 goes to x = 100 - 15 + 6 = 91.
    auto endLabel = [&](double v, bool right) {
        auto* label = new QLabel(m_graph->Problem()->FormatNumber(format, v).trimmed(), pnlMain);
        label->setAlignment(Qt::AlignHCenter);
        label->adjustSize();
        const int w = label->width();
        const QRect s = slider.geometry();
        label->move(right ? s.right() + 1 - w / 2 - 6 : s.left() - w / 2 + 6, s.bottom() + 1);
        label->show();
        return label;
    };
    QLabel* minLabel = endLabel(range.minimum, false);
    QLabel* maxLabel = endLabel(range.maximum, true);
    // The maximum's label sets the row's right edge, and the next row starts 2 pixels below the
    // minimum's label.
    layout.rightmost = std::max(layout.rightmost, maxLabel->geometry().right() + 1);
    layout.top = minLabel->geometry().bottom() + 1 + 2;
}

QStringList TfrmInteractions::FillValueList(TTDXXYPlot& plot, int axis) const
{
    QStringList items{SelectValueText};
    auto* data = dynamic_cast<TTDXXYPlotData*>(&plot);
    if (!data)
        return items;
    // The data as they were when the interaction started, when they were saved.
    std::vector<double> values;
    try {
        // The saved points, when any exist, take the place of the current ones, and only the x or
        // y coordinate of the axis asked for is kept.
        const bool saved = data->DataPoint2Count() > 0;
        const int count = saved ? data->DataPoint2Count() : data->DataPointCount();
        for (int i = 0; i < count; ++i) {
            const TKvGraphPt pt = saved ? data->DataPoint2(i) : data->DataPoint(i);
            values.push_back(axis == 0 ? pt.X : pt.Y);
        }
    } catch (const std::exception&) {
        // Points that do not evaluate end the list: the picker offers those read so far.
    }
    QStringList texts;
    for (double v : values) {
        if (!std::isfinite(v))
            continue;
        QString text;
        // Each value is written the way its axis would label it, so the list matches the graph.
        // Without a control, 15 significant digits are used. Non-finite values are skipped, and
        // texts that are empty or already listed are dropped.
        if (m_control)
            text = axis == 0 ? m_control->AxisX().FormatValue(v) : m_control->AxisY().FormatValue(v);
        else
            text = QString::number(v, 'g', 15);
        text = text.trimmed();
        if (!text.isEmpty() && !texts.contains(text))
            texts << text;
    }
    // Texts that are not numbers first, then the numbers ascending.
    std::stable_sort(texts.begin(), texts.end(), [this](const QString& a, const QString& b) {
        // Texts that are not numbers sort before numbers and numbers sort ascending, while the
        // stable sort keeps equal keys in order. For example, "n/a", "3", "1" become "n/a", "1",
        // "3".
        double va = 0, vb = 0;
        const bool okA = TextNumber(a, va), okB = TextNumber(b, vb);
        if (okA != okB)
            return !okA;
        return okA && va < vb;
    });
    items << texts;
    return items;
}

bool TfrmInteractions::TextNumber(const QString& text, double& value) const
{
    try {
        // The problem's own number parsing is used when there is a problem, otherwise
        // ParseNumberText; a result that is not finite counts as no number.
        value = m_graph && m_graph->Problem() ? m_graph->Problem()->ParseNumber(text) : ParseNumberText(text);
        return std::isfinite(value);
    } catch (const std::exception&) {
        return false;
    }
}

TTDXXYParam* TfrmInteractions::SliderParam(const TInteractionSlider& slider) const
{
    TTDXXYInteraction* interaction = SelectedInteraction();
    // The object is looked up again on each call, so the parameter follows the problem's current
    // objects, and a name that no longer resolves gives null.
    if (!interaction || slider.Tag < 0 || slider.Tag >= interaction->ParamCount())
        return nullptr;
    TTDXXYParam* param = interaction->Param(slider.Tag);
    param->Variable = paramObject(m_graph.data(), *param);
    return param->Variable ? param : nullptr;
}

void TfrmInteractions::TrackChange(TInteractionSlider& slider)
{
    // Changes made while the rows are being built set no target.
    if (m_building)
        return;
    try {
        TTDXXYParam* param = SliderParam(slider);
        if (!param)
            return;
        // The bounds are evaluated again at each move, so the target follows the expressions as
        // they are now.
        param->TargetValue = sliderValue(param->MinExpr.EvaluateValue(), param->MaxExpr.EvaluateValue(),
                                         slider.value(), slider.maximum());
        // The check skips a slider whose value label is out of range or already deleted.
        if (slider.Row >= 0 && slider.Row < int(ValueLabels.size()) && ValueLabels[std::size_t(slider.Row)]) {
            QLabel* label = ValueLabels[std::size_t(slider.Row)];
            label->setText(m_graph->Problem()
                               ->FormatNumber(variableFormat(param->Variable), numberOf(param->TargetValue))
                               .trimmed());
            label->adjustSize();
        }
    } catch (const std::exception&) {
        // A range that does not evaluate leaves the target and the value shown as they were.
    }
}

void TfrmInteractions::TrackMouseUp()
{
    TTDXXYInteraction* interaction = SelectedInteraction();
    if (!interaction)
        return;
    for (int i = 0; i < interaction->ParamCount(); ++i) {
        TTDXXYParam* param = interaction->Param(i);
        if (!param->Variable)
            continue;
        try {
            // The values are compared as floats with a relative tolerance of 1e-4. Start 100 and
            // target 100.005 differ by 0.005, under 0.01, so nothing runs; target 100.02 starts
            // the run. A single changed parameter animates all of them.
            const float start = float(numberOf(param->StartValue));
            const float target = float(numberOf(param->TargetValue));
            if (std::fabs(target - start) > 1e-4f * std::max(std::fabs(start), std::fabs(target))) {
                ApplyParams();
                return;
            }
        } catch (const std::exception&) {
            // A start or target that is no number: the values differ when their texts do.
            if (!valueEquals(param->StartValue, param->TargetValue)) {
                ApplyParams();
                return;
            }
        }
    }
}

std::vector<TTDXXYGraph*> TfrmInteractions::LinkedGraphs() const
{
    std::vector<TTDXXYGraph*> graphs;
    // A graph that is gone has no links; null links are skipped.
    if (!m_graph)
        return graphs;
    for (int i = 0; i < m_graph->GraphLinkCount(); ++i)
        if (TTDXXYGraph* linked = m_graph->GraphLink(i))
            graphs.push_back(linked);
    return graphs;
}

void TfrmInteractions::ConfigureControl()
{
    // Nothing happens unless both the graph and the control are still alive.
    if (m_graph && m_control)
        m_graph->ConfigureGraphControl(*m_control, true);
}

void TfrmInteractions::RefreshLinkedGraphs(bool now)
{
    // Every control of each linked graph is configured again and marked changed, and it is
    // repainted at once only when now is set.
    for (TTDXXYGraph* linked : LinkedGraphs())
        for (int j = 0; j < linked->ControlCount(); ++j)
            if (TTDXXYGraphControl* c = linked->Control(j)) {
                linked->ConfigureGraphControl(*c, true);
                c->Changed();
                if (now)
                    c->repaint();
            }
}

void TfrmInteractions::StartParamChange()
{
    TTDXXYGraph* graph = m_graph.data();
    // BeginInteraction runs only on the first change; later calls find InInteraction set and leave
    // the graph and the linked graphs as they are.
    if (!graph->InInteraction) {
        graph->BeginInteraction();
        ConfigureControl();
    }
    for (TTDXXYGraph* linked : LinkedGraphs())
        if (!linked->InInteraction) {
            linked->BeginInteraction();
            for (int j = 0; j < linked->ControlCount(); ++j)
                if (TTDXXYGraphControl* c = linked->Control(j))
                    linked->ConfigureGraphControl(*c, true);
        }

    // For each working slider the graph remembers the variable, its current value becomes the
    // start, and the thumb's position gives the target.
    for (const QPointer<TInteractionSlider>& slider : Sliders) {
        if (!slider || !slider->OnChange)
            continue;
        try {
            TTDXXYParam* param = SliderParam(*slider);
            if (!param)
                continue;
            graph->RememberVariable(param->VarName.trimmed());
            param->StartValue = graph->Problem()->GetObjectValue(param->VarName.trimmed(), false);
            param->TargetValue = sliderValue(param->MinExpr.EvaluateValue(), param->MaxExpr.EvaluateValue(),
                                             slider->value(), slider->maximum());
        } catch (const std::exception&) {
            // A slider whose variable or range does not evaluate takes no part in the run.
        }
    }
}

void TfrmInteractions::ShowParamValues(const std::function<Value(const TTDXXYParam& param)>& valueOf, bool describe,
                                       bool now)
{
    TTDXXYInteraction* interaction = SelectedInteraction();
    TTDXXYGraph* graph = m_graph.data();
    if (!interaction || !graph)
        return;
    const auto linked = LinkedGraphs();
    // Cached array values and the computed values of this graph and its linked graphs are cleared
    // before any variable is set.
    if (graph->Problem())
        graph->Problem()->ClearArrayValues();
    graph->ClearComputedValue();
    for (TTDXXYGraph* g : linked)
        g->ClearComputedValue();
    for (int i = 0; i < interaction->ParamCount(); ++i) {
        TTDXXYParam* param = interaction->Param(i);
        auto* var = dynamic_cast<TTDXVariable*>(param->Variable);
        // A parameter whose slider never took a value (its range failed) keeps its variable.
        if (!var || param->StartValue.isNull() || param->TargetValue.isNull())
            continue;
        try {
            var->SetValue(valueOf(*param));
        } catch (const std::exception&) {
            // A value the variable refuses leaves it as it was; the other parameters still reset.
        }
    }
    // The changed parameters are described only when asked, which happens on the last animation
    // frame and at the end of a drag.
    if (describe) {
        graph->DescribeChangedParams();
        for (TTDXXYGraph* g : linked)
            g->DescribeChangedParams();
    }
    ConfigureControl();
    if (m_control) {
        m_control->Changed();
        if (now)
            m_control->repaint();
    }
    RefreshLinkedGraphs(now);
}

void TfrmInteractions::ApplyParams()
{
    TTDXXYInteraction* interaction = SelectedInteraction();
    if (!interaction || !m_graph)
        return;
    // The wait cursor shows during the run, and RestoreCursor takes it away on every way out,
    // including an early stop.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    ui::UiService::current().processPendingEvents(m_graph.data());

    // Between frames the host's console and signals, timers and replies go on (a quit is taken
    // at once, not after the animation); the student's keys and clicks wait for its end. The
    // window or its graph may go meanwhile: the animation then stops.
    const QPointer<TfrmInteractions> self(this);
    const auto stillShown = [&self, this, interaction] {
        return self && m_graph && SelectedInteraction() == interaction;
    };
    StartParamChange();
    // Frame k shows start + k * (target - start) / (FrameCount - 1), so frame 0 shows the start
    // and the last frame exactly the target. If FrameCount were 11, start 0 and target 10, frame 3
    // would show 3.
    for (int k = 0; k < FrameCount; ++k) {
        QElapsedTimer frame;
        frame.start();
        ShowParamValues(
            [k](const TTDXXYParam& param) {
                const Value step = valueBinary(
                    ValueOp::Divide,
                    valueBinary(ValueOp::Multiply, Value::fromInt32(k),
                                valueBinary(ValueOp::Subtract, param.TargetValue, param.StartValue)),
                    Value::fromInt32(FrameCount - 1));
                return valueBinary(ValueOp::Add, param.StartValue, step);
            },
            k == FrameCount - 1, true);
        if (OnFrameShown)
            OnFrameShown(k);
        // Each frame takes at least FrameMilliseconds; a frame that took longer to draw gets no
        // pause.
        const qint64 rest = FrameMilliseconds - frame.elapsed();
        if (rest > 0)
            ui::UiService::current().pauseWork(int(rest), m_graph.data());
        // Checked after the pause, since the window or its graph may have gone while events were
        // processed.
        if (!stillShown())
            return;
    }

    // After a complete run the targets become the starts, so the next release compares against
    // what is shown; a run that stopped early leaves the old starts.
    for (int i = 0; i < interaction->ParamCount(); ++i)
        interaction->Param(i)->StartValue = interaction->Param(i)->TargetValue;
}

void TfrmInteractions::SliderMoved(TInteractionSlider& slider)
{
    // Acts only while the thumb is held, and keeps at most one DragStep queued, so several value
    // changes that come before it runs are drawn in a single redraw.
    if (m_building || !slider.isSliderDown() || m_dragStepQueued)
        return;
    m_dragStepQueued = true;
    QMetaObject::invokeMethod(this, &TfrmInteractions::DragStep, Qt::QueuedConnection);
}

void TfrmInteractions::DragStep()
{
    // std::exchange clears the flag, so a step whose flag was already cleared, by EndDrag or
    // ClearParamRows, does nothing.
    if (!std::exchange(m_dragStepQueued, false) || !SelectedInteraction() || !m_graph)
        return;
    // The first step of a drag starts the interaction and takes the start values; the later steps
    // only move the targets.
    if (!m_dragging) {
        StartParamChange();
        m_dragging = true;
    }
    for (const QPointer<TInteractionSlider>& slider : Sliders) {
        if (!slider || !slider->OnChange)
            continue;
        try {
            if (TTDXXYParam* param = SliderParam(*slider))
                param->TargetValue = sliderValue(param->MinExpr.EvaluateValue(), param->MaxExpr.EvaluateValue(),
                                                 slider->value(), slider->maximum());
        } catch (const std::exception&) {
            // A range that does not evaluate keeps the slider's last target.
        }
    }
    // Drag frames draw the targets directly, without describing the parameters and without an
    // immediate repaint.
    ShowParamValues([](const TTDXXYParam& param) { return param.TargetValue; }, false, false);
}

void TfrmInteractions::EndDrag()
{
    // Draws a step that is still queued; without one, DragStep returns at once. A thumb pressed
    // but never moved leaves m_dragging false, and then nothing happens.
    DragStep();
    if (!m_dragging)
        return;
    m_dragging = false;
    // The final drawing describes the changed parameters. The targets then become the starts, so
    // the TrackMouseUp that follows finds nothing changed.
    ShowParamValues([](const TTDXXYParam& param) { return param.TargetValue; }, true, false);
    if (TTDXXYInteraction* interaction = SelectedInteraction())
        for (int i = 0; i < interaction->ParamCount(); ++i)
            interaction->Param(i)->StartValue = interaction->Param(i)->TargetValue;
}

void TfrmInteractions::ValueChosen(int axis)
{
    TTDXXYPlot* plot = SelectedPlot();
    TTDXXYInteraction* interaction = SelectedInteraction();
    QComboBox* combo = axis == 0 ? cbxXValues : cbxYValues;
    // Index 0 is the prompt entry, and a text that is no number marks nothing.
    if (!plot || !interaction || !combo || combo->currentIndex() <= 0)
        return;
    double value = 0;
    if (!TextNumber(combo->currentText(), value))
        return;
    // The earlier picks stay, in grey; the new one is red.
    for (int i = 0; i < m_graph->PlotCount(); ++i)
        if (auto* p = dynamic_cast<TTDXXYPlot*>(m_graph->Plot(i)))
            for (int j = 0; j < p->MarkerCount(); ++j)
                p->Marker(j)->Color = clGray;
    // The plot's own marker uses the pltXX link type.
    plot->FindOrAddMarker(axis, nullptr, pltXX, value)->Color = clRed;
    MarkLinkedPlots(*plot, *interaction, axis, value);
    ConfigureControl();
    RefreshLinkedGraphs();
}

void TfrmInteractions::MarkLinkedPlots(TTDXXYPlot& plot, TTDXXYInteraction& interaction, int axis, double value)
{
    // A link that does not resolve, or resolves to a plot that is not an XY plot, is skipped. A
    // link back to the plot itself gets the plain marker; any other linked plot gets a marker tied
    // to this plot with the link's type.
    for (int i = 0; i < interaction.PlotLinkCount(); ++i) {
        TTDXPlotLinkInfo info;
        if (!interaction.ResolvePlotLink(i, info))
            continue;
        auto* linked = dynamic_cast<TTDXXYPlot*>(info.Plot);
        if (!linked)
            continue;
        if (linked == &plot)
            plot.FindOrAddMarker(axis, nullptr, pltXX, value)->Color = clRed;
        else
            linked->FindOrAddMarker(axis, &plot, info.LinkType, value)->Color = clRed;
    }
}

void TfrmInteractions::btnResetGraphClick()
{
    // With the graph gone there is nothing to reset.
    if (!m_graph)
        return;
    TTDXXYGraph* graph = m_graph.data();
    const auto linked = LinkedGraphs();

    // The steps run in order: end the interactions, clear the texts and markers, restore the
    // variables, clear the computed values, configure the controls, then rebuild the rows so that
    // the sliders show the restored values.
    graph->EndInteraction();
    graph->ClearParamTexts();
    for (TTDXXYGraph* g : linked)
        g->EndInteraction();

    auto clearMarkers = [](TTDXXYGraph& g) {
        for (int i = 0; i < g.PlotCount(); ++i)
            if (auto* p = dynamic_cast<TTDXXYPlot*>(g.Plot(i)))
                p->ClearMarkers();
    };
    clearMarkers(*graph);
    for (TTDXXYGraph* g : linked)
        clearMarkers(*g);

    graph->RestoreVariables();
    graph->ClearComputedValue();
    for (TTDXXYGraph* g : linked) {
        g->RestoreVariables();
        g->ClearComputedValue();
    }

    ConfigureControl();
    for (TTDXXYGraph* g : linked)
        for (int j = 0; j < g->ControlCount(); ++j)
            if (TTDXXYGraphControl* c = g->Control(j))
                g->ConfigureGraphControl(*c, true);

    BuildParamRows();
    // The restored values become the starts, so the next release compares against them.
    SnapshotParams();
}

void TfrmInteractions::SnapshotParams()
{
    TTDXXYInteraction* interaction = SelectedInteraction();
    if (!interaction || !m_graph || !m_graph->Problem())
        return;
    for (int i = 0; i < interaction->ParamCount(); ++i) {
        TTDXXYParam* param = interaction->Param(i);
        // Only parameters with a resolved variable take a start value here.
        if (param->Variable)
            param->StartValue = m_graph->Problem()->GetObjectValue(param->VarName.trimmed(), false);
    }
}

void TfrmInteractions::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Opened (again too, however it was closed: its Close button had the keyboard then), the
    // window has the keyboard on its first slider. Shown again by the window system (restored
    // from an icon), it keeps the keyboard on the control that had it.
    if (QWidget* keys = focusWidget(); !event->spontaneous() || !keys || !keys->isVisible())
        for (const QPointer<TInteractionSlider>& slider : Sliders)
            if (slider && slider->isVisibleTo(this) && slider->isEnabled()) {
                slider->setFocus(Qt::OtherFocusReason);
                break;
            }
    // The frame is known only once the window is shown: place it again with its frame.
    if (m_placeOnShow) {
        m_placeOnShow = false;
        PlaceBelowGraph();
    }
}

void TfrmInteractions::PlaceBelowGraph()
{
    if (!m_control)
        return;
    // Before the window is first shown its frame size is not known, so the placement is repeated
    // from showEvent.
    m_placeOnShow = !isVisible();
    // The target point is 20 pixels below the control's lower-left corner, in screen coordinates.
    const QPoint below = m_control->mapToGlobal(QPoint(0, m_control->height())) + QPoint(0, 20);
    const QRect screen = ui::UiService::current().screenGeometry(below);
    QRect frame = frameGeometry();
    frame.moveTopLeft(below);
    // Fully onto the screen: the right and bottom edges first, then the left and top.
    if (frame.right() > screen.right())
        frame.moveRight(screen.right());
    if (frame.bottom() > screen.bottom())
        frame.moveBottom(screen.bottom());
    if (frame.left() < screen.left())
        frame.moveLeft(screen.left());
    if (frame.top() < screen.top())
        frame.moveTop(screen.top());
    move(frame.topLeft()); // a window's position is that of its frame
}

void TfrmInteractions::ControlDestroyed()
{
    // Only hides; m_control is a QPointer and already reads null, so SelectedPlot,
    // ConfigureControl and PlaceBelowGraph no longer use it.
    hide();
}

bool TInteractionSlider::event(QEvent* e)
{
    // The slider's events go through deliverGuarded in the same way as the window's own events.
    return deliverGuarded(*this, *e, [&] { return QSlider::event(e); });
}

bool TfrmInteractions::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QWidget::event(e); });
}

} // namespace rir
