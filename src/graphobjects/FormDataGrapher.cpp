/*
 * A tool window in which the user chooses which data arrays a data graph plots: several time
 * series, one or two series, or an X-Y scatter. SetGraph binds a graph and its control, gathers
 * the problem's arrays named by the graph's data sets, and builds one picker row per series or
 * axis; each picker lists None and then those arrays. Picker changes are kept per row in
 * m_seriesChoices, or in m_scatterX and m_scatterY, so switching modes restores them. Plot writes
 * the chosen sets and display mode into the data graph and reconfigures the control; Reset clears
 * them.
 */
#include "graphobjects/FormDataGrapher.h"
#include "platform/LogCaught.h"

#include "graph/TDXXYGraphControl.h"
#include "graphobjects/RIRDataGraph.h"
#include "graphobjects/RIRXYGraph.h"
#include "platform/ui/UiService.h"
#include "problem/RIRArray.h"
#include "problem/RIRProblem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace rir {

namespace {

constexpr int BarHeight = 40;
const char* const TagProperty = "pickerTag";

QPushButton* makeButton(QWidget* parent, const QString& caption, int left)
{
    auto* b = new QPushButton(caption, parent);
    b->setGeometry(left, 8, 75, 25);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TfrmDataGrapher::TfrmDataGrapher(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Data Grapher"));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(223, 224, 255));
    setPalette(pal);
    setAutoFillBackground(true);
    resize(446, 256);

    pnlTop = new QWidget(this);
    radTimeSeries2 = new QRadioButton(QStringLiteral("Time Series (1 or 2 plots)"), pnlTop);
    radTimeSeries2->setGeometry(8, 12, 145, 18);
    radTimeSeries = new QRadioButton(QStringLiteral("Multiple Time Series"), pnlTop);
    radTimeSeries->setGeometry(176, 12, 121, 18);
    radScatter = new QRadioButton(QStringLiteral("Scatter Diagram"), pnlTop);
    radScatter->setGeometry(325, 12, 99, 18);
    // Captions wider than the form's sizes (other fonts) are not cut off.
    for (QRadioButton* r : {radTimeSeries2, radTimeSeries, radScatter}) {
        r->resize(std::max(r->width(), r->sizeHint().width()), r->height());
        // All three buttons share one handler, which rebuilds the rows for the mode now checked.
        connect(r, &QRadioButton::clicked, this,
                guarded("A kind of plot of the data grapher", [this] { radScatterClick(); }));
    }
    radTimeSeries2->setChecked(true);

    pnlMain = new QWidget(this);
    pnlBottom = new QWidget(this);
    chbPlotLines = new QCheckBox(QStringLiteral("Plot Lines"), pnlBottom);
    chbPlotLines->move(8, 14);
    chbPlotLines->adjustSize();
    chbPlotLines->hide();
    chbAnimate = new QCheckBox(QStringLiteral("Animate"), pnlBottom);
    chbAnimate->move(88, 14);
    chbAnimate->setChecked(true);
    chbAnimate->hide();
    btnReset = makeButton(pnlBottom, QStringLiteral("Reset"), 190);
    btnCancel = makeButton(pnlBottom, QStringLiteral("Close"), 273);
    btnPlot = makeButton(pnlBottom, QStringLiteral("Plot"), 356);
    connect(btnReset, &QPushButton::clicked, this,
            guarded("The data grapher's Reset button", [this] { btnResetClick(); }));
    connect(btnCancel, &QPushButton::clicked, this,
            guarded("The data grapher's Close button", [this] { btnCancelClick(); }));
    connect(btnPlot, &QPushButton::clicked, this, guarded("The data grapher's Plot button", [this] { btnPlotClick(); }));
    // Plot stays disabled until the pickers hold a usable choice.
    btnPlot->setEnabled(false);
    LayoutPanels();
}

TfrmDataGrapher::~TfrmDataGrapher()
{
    Unbind();
}

void TfrmDataGrapher::Unbind()
{
    // Drops the watchers on the previous graph and control, so their destruction no longer hides
    // the window once it is rebound.
    for (const auto& c : m_watch)
        disconnect(c);
    m_watch.clear();
}

void TfrmDataGrapher::BindGraph(QObject* graph, QWidget* control)
{
    SetGraph(qobject_cast<TTDXXYGraph*>(graph), dynamic_cast<TTDXXYGraphControl*>(control));
}

void TfrmDataGrapher::SetGraph(TTDXXYGraph* graph, TTDXXYGraphControl* control)
{
    Unbind();
    m_graph = graph;
    m_control = control;
    // The window never uses a control or graph that went away: it hides.
    for (QObject* o : {static_cast<QObject*>(graph), static_cast<QObject*>(control)})
        if (o)
            m_watch.push_back(connect(o, &QObject::destroyed, this, [this] { hide(); }));
    // Scatter choices start at None with each binding.
    m_scatterX = 0;
    m_scatterY = 0;
    m_arrays.clear();
    if (graph) {
        TTDXDataGraph* data = graph->GetDataGraph();
        // There is one stored choice per multiple-series row, never a negative count of them.
        // Resize keeps the values of the rows that remain and adds zeros (None).
        m_seriesChoices.resize(std::size_t(std::max(0, std::min(data->NumberSets, data->DataSetCount()))), 0);
        for (int i = 0; i < data->DataSetCount(); ++i) {
            // Data sets whose array name finds no array are left out, so picker positions need not
            // match set indexes; SetOfChoice maps them back.
            TTDXArray* array = graph->Problem() ? dynamic_cast<TTDXArray*>(graph->Problem()->FindObject(
                                                      data->DataSet(i)->ArrayName.trimmed()))
                                                : nullptr;
            if (array)
                m_arrays.push_back({array->Comments, array, i});
        }
    } else {
        m_seriesChoices.clear();
    }
    BuildRows();
    UpdatePlotButton();
    PlaceBelowGraph();
}

int TfrmDataGrapher::SeriesChoice(int row) const
{
    // A row without a stored choice shows None.
    return row >= 0 && row < int(m_seriesChoices.size()) ? m_seriesChoices[std::size_t(row)] : 0;
}

std::vector<QComboBox*> TfrmDataGrapher::Pickers() const
{
    std::vector<QComboBox*> out;
    for (QObject* o : pnlMain->children())
        if (auto* c = qobject_cast<QComboBox*>(o))
            out.push_back(c);
    return out;
}

void TfrmDataGrapher::ClearRows()
{
    // The child list is copied before deleting, since each deletion changes it; only widget
    // children, the labels and pickers, are deleted.
    const QObjectList children = pnlMain->children();
    for (QObject* o : children)
        if (o->isWidgetType())
            delete o;
}

void TfrmDataGrapher::BuildRows()
{
    const int sets = m_graph ? m_graph->GetDataGraph()->DataSetCount() : 0;
    // The multiple-series mode gets one row per set, up to NumberSets, captioned Y1, Y2 and so on;
    // the two-series mode gets at most two rows, Y Axis1 and Y Axis2.
    if (radTimeSeries->isChecked())
        BuildSeriesRows(m_graph ? std::min(m_graph->GetDataGraph()->NumberSets, sets) : 0, QStringLiteral("Y"));
    else if (radTimeSeries2->isChecked())
        BuildSeriesRows(std::min(2, sets), QStringLiteral("Y Axis"));
    else
        BuildScatterRows();
}

QComboBox* TfrmDataGrapher::AddPicker(const QString& caption, int top, int tag, int choice)
{
    auto* label = new QLabel(caption, pnlMain);
    label->move(10, top);
    label->adjustSize();
    label->show();
    auto* picker = new QComboBox(pnlMain);
    picker->setEditable(false);
    picker->setMaxVisibleItems(15);
    // Item 0 is None, and item k names m_arrays[k - 1].
    picker->addItem(QStringLiteral("None"));
    for (const TArrayEntry& a : m_arrays)
        picker->addItem(a.Title);
    // The picker runs from x 60 to 10 pixels short of the panel's right edge.
    picker->setGeometry(60, top - 4, pnlMain->width() - 70, picker->sizeHint().height());
    picker->setCurrentIndex(choice >= 0 && choice < picker->count() ? choice : 0);
    // The row or axis number travels with the picker, so ComboChanged can store the choice in the
    // right place.
    picker->setProperty(TagProperty, tag);
    connect(picker, &QComboBox::currentIndexChanged, this,
            guarded("A data list of the data grapher", [this, picker] { ComboChanged(picker); }));
    picker->show();
    return picker;
}

void TfrmDataGrapher::FitHeight(QComboBox* last)
{
    if (!last)
        return;
    // The window height is both bars plus the rows' bottom and a 10-pixel margin: a last picker at
    // top 46 and 20 high gives 40 + 40 + 46 + 20 + 10 = 156. With no rows the size stays.
    const int h = BarHeight + BarHeight + last->geometry().top() + last->height() + 10;
    resize(width(), h);
    LayoutPanels();
}

void TfrmDataGrapher::BuildSeriesRows(int count, const QString& caption)
{
    ClearRows();
    chbPlotLines->hide();
    if (!m_graph)
        return;
    int top = 10;
    QComboBox* last = nullptr;
    for (int i = 0; i < count; ++i) {
        last = AddPicker(caption + QString::number(i + 1), top, i, SeriesChoice(i));
        // QRect::bottom is the last pixel row, so adding 1 and then 10 leaves a 10-pixel gap
        // before the next row.
        top = last->geometry().bottom() + 1 + 10;
    }
    FitHeight(last);
}

void TfrmDataGrapher::BuildScatterRows()
{
    ClearRows();
    chbPlotLines->show();
    if (!m_graph)
        return;
    QComboBox* x = AddPicker(QStringLiteral("X Axis"), 10, 0, m_scatterX);
    QComboBox* y = AddPicker(QStringLiteral("Y Axis"), x->geometry().bottom() + 1 + 10, 1, m_scatterY);
    FitHeight(y);
}

void TfrmDataGrapher::LayoutPanels()
{
    pnlTop->setGeometry(0, 0, width(), BarHeight);
    pnlBottom->setGeometry(0, height() - BarHeight, width(), BarHeight);
    pnlMain->setGeometry(0, BarHeight, width(), std::max(0, height() - 2 * BarHeight));
    // The buttons keep their distance from the right edge.
    const int shift = width() - 446;
    // Positions are kept relative to the designed width of 446: a 500-pixel window puts Plot at x
    // 410.
    btnReset->move(190 + shift, 8);
    btnCancel->move(273 + shift, 8);
    btnPlot->move(356 + shift, 8);
}

void TfrmDataGrapher::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutPanels();
}

void TfrmDataGrapher::ComboChanged(QComboBox* picker)
{
    const int tag = picker->property(TagProperty).toInt();
    const int index = picker->currentIndex();
    // In scatter mode tag 0 is the X picker, and any other tag is the Y picker.
    if (radScatter->isChecked()) {
        (tag == 0 ? m_scatterX : m_scatterY) = index;
    } else if (tag >= 0) {
        // A row past the stored choices (two-series mode over a single set) gets its own.
        if (tag >= int(m_seriesChoices.size()))
            m_seriesChoices.resize(std::size_t(tag) + 1, 0);
        m_seriesChoices[std::size_t(tag)] = index;
    }
    UpdatePlotButton();
}

void TfrmDataGrapher::UpdatePlotButton()
{
    const std::vector<QComboBox*> pickers = Pickers();
    auto chosen = [](QComboBox* c) { return c->currentIndex() > 0; };
    // A scatter needs both axes chosen. The series modes need at least one row that is not None,
    // so no rows at all leaves Plot disabled.
    if (radScatter->isChecked())
        btnPlot->setEnabled(!pickers.empty() && std::all_of(pickers.begin(), pickers.end(), chosen));
    else
        btnPlot->setEnabled(std::any_of(pickers.begin(), pickers.end(), chosen));
}

void TfrmDataGrapher::radScatterClick()
{
    BuildRows();
    UpdatePlotButton();
}

int TfrmDataGrapher::SetOfChoice(int choice) const
{
    // None (0) and out-of-range choices give -1.
    if (choice < 1 || choice > int(m_arrays.size()))
        return -1;
    return m_arrays[std::size_t(choice - 1)].SetIndex;
}

void TfrmDataGrapher::btnPlotClick()
{
    if (!m_graph)
        return;
    TTDXDataGraph* data = m_graph->GetDataGraph();
    // The previous selection is cleared first, so sets chosen in another mode do not carry over.
    data->ClearDataSetSelection();
    if (radTimeSeries->isChecked()) {
        // The rows of this mode only: a choice kept from the two-series mode's extra row is
        // not shown here.
        const int rows = std::min(data->NumberSets, data->DataSetCount());
        for (int i = 0; i < rows; ++i)
            if (const int set = SetOfChoice(SeriesChoice(i)); set >= 0)
                data->SelectDataSet(set, 0);
        data->DisplayMode = TTDXDataGraph::dmMultipleTimeSeries;
    } else if (radTimeSeries2->isChecked()) {
        // Row 0 goes to axis 0 and row 1 to axis 1.
        for (int axis = 0; axis < 2; ++axis)
            if (const int set = SetOfChoice(SeriesChoice(axis)); set >= 0)
                data->SelectDataSet(set, axis);
        data->DisplayMode = TTDXDataGraph::dmTwoAxes;
    } else {
        const int x = SetOfChoice(m_scatterX), y = SetOfChoice(m_scatterY);
        // Without both scatter choices it returns before setting the scatter fields or the display
        // mode, and before reconfiguring.
        if (x < 0 || y < 0)
            return;
        data->PlotLines = chbPlotLines->isChecked();
        data->ScatterX = x;
        data->ScatterY = y;
        data->DisplayMode = TTDXDataGraph::dmScatter;
    }
    Reconfigure();
}

void TfrmDataGrapher::btnResetClick()
{
    if (!m_graph)
        return;
    TTDXDataGraph* data = m_graph->GetDataGraph();
    data->ClearDataSetSelection();
    data->ScatterX = 0;
    data->ScatterY = 0;
    data->DisplayMode = TTDXDataGraph::dmNone;
    Reconfigure();
}

void TfrmDataGrapher::Reconfigure()
{
    // Redrawing needs both the graph and the control.
    if (m_graph && m_control)
        m_graph->ConfigureGraphControl(*m_control, true);
}

void TfrmDataGrapher::PlaceBelowGraph()
{
    if (!m_control)
        return;
    // The window goes 20 pixels under the control's bottom-left corner, in screen coordinates,
    // then is clamped into the available area: with a right edge of 1919 and a 460-pixel window, x
    // 1700 becomes 1460.
    QPoint at = m_control->mapToGlobal(QPoint(0, m_control->height())) + QPoint(0, 20);
    const QRect work = ui::UiService::current().availableGeometry(at);
    // The frame size counts the window decorations, and expandedTo keeps the client size when
    // there is no frame yet.
    const QSize size = frameGeometry().size().expandedTo(this->size());
    at.setX(std::max(work.left(), std::min(at.x(), work.right() + 1 - size.width())));
    at.setY(std::max(work.top(), std::min(at.y(), work.bottom() + 1 - size.height())));
    move(at);
}

void TfrmDataGrapher::keyPressEvent(QKeyEvent* event)
{
    // Escape closes, as the window's cancel buttons do.
    if (event->key() == Qt::Key_Escape) {
        hide();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RegisterDataGrapherWindow()
{
    // Each request makes a new window without a parent, bound to the graph and control it is
    // given.
    TTDXProblem::SetInteractionWindowFactory(TTDXInteractionWindowKind::DataGrapher, [](QObject* graph, QWidget* control) {
        auto* window = new TfrmDataGrapher();
        window->BindGraph(graph, control);
        return static_cast<QWidget*>(window);
    });
}

bool TfrmDataGrapher::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QWidget::event(e); });
}

} // namespace rir
