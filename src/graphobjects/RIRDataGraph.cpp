/*
 * Reads and writes the number sets of a data graph, and turns the chosen display mode into scatter
 * series and axis settings on an XY graph control. Each configuration looks up arrays by name in
 * the problem, so a set whose array cannot be found adds no series. The series callbacks read the
 * x array and a y array through guarded pointers at draw time. In scatter mode the y array is the
 * one AddToControl stored in m_yArray; in the other modes it is the array the series was made for.
 * A point that cannot be read or is not finite is refused.
 */
#include "graphobjects/RIRDataGraph.h"

#include "graph/KvGraphScatter.h"
#include "graphobjects/RIRXYGraph.h"
#include "platform/AsciiCase.h"
#include "platform/NumberText.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/DocumentReading.h"
#include "problem/RIRElement.h"
#include "problem/RIRProblem.h"

#include <QPointer>
#include <cmath>

namespace rir {

namespace {

// The tag put on every series AddSeries creates.
constexpr int SeriesTag = 0;

// Copies a set's range, tick spacing and number format onto an axis; the title and label spacing
// come from the caller, which passes the array's comments as the title.
void setAxisFromSet(TKvGraphAxis& axis, const TTDXDataGraphSet& set, const QString& title, int labelSpacing)
{
    axis.SetRange(set.Min, set.Max);
    axis.SetTickSpacing(set.Inc);
    axis.SetValueFormat(set.Format);
    axis.SetTitle(title);
    axis.SetLabelSpacing(labelSpacing);
}

int spacingFor(double inc)
{
    return std::fabs(inc) < 1e-12 ? -1 : 1;
}

} // namespace

// ---- sets ----

void TTDXDataGraphSet::ReadXML(const TDomElement& element)
{
    ArrayName = element.getAttribute(u"arrayname");
    // Missing or unreadable numbers fall back to 0, as AttrToFloat's second argument says.
    Min = AttrToFloat(element.getAttribute(u"min"), 0);
    Max = AttrToFloat(element.getAttribute(u"max"), 0);
    Inc = AttrToFloat(element.getAttribute(u"inc"), 0);
    Format = element.getAttribute(u"format");
}

void TTDXDataGraphSet::WriteXML(TDomElement& element) const
{
    element.setAttribute(QStringLiteral("arrayname"), ArrayName);
    // Written with formatGeneral at precision 15, the text ReadXML parses back with AttrToFloat.
    element.setAttribute(QStringLiteral("min"), numtext::formatGeneral(Min, 15));
    element.setAttribute(QStringLiteral("max"), numtext::formatGeneral(Max, 15));
    element.setAttribute(QStringLiteral("inc"), numtext::formatGeneral(Inc, 15));
    if (!Format.isEmpty())
        element.setAttribute(QStringLiteral("format"), Format);
}

// ---- data graph ----

TTDXDataGraph::TTDXDataGraph(TTDXXYGraph* graph) : m_graph(graph) {}

TTDXDataGraph::~TTDXDataGraph() = default;

TTDXDataGraphSet* TTDXDataGraph::AddYSeries()
{
    m_ySeries.push_back(std::make_unique<TTDXDataGraphSet>());
    return m_ySeries.back().get();
}

void TTDXDataGraph::ReadXML(const TDomElement& element)
{
    // Defaults to 5, and WriteXML leaves the attribute out when it is 5, so the two stay in step.
    NumberSets = AttrToInt(element.getAttribute(u"numbersets"), 5);
    // A set whose array is not there is left out of what the student may plot; an x set may
    // be left empty (the scatter mode plots without it).
    const auto noteArray = [this](const TDomElement& set, const QString& name, const QString& outcome) {
        // The check runs later and holds the graph through a QPointer: a deleted graph or a found
        // array gives an empty reason, so only a missing array is noted.
        DocumentReading::NoteName(set, QStringLiteral("arrayname"), name,
                                  [graph = QPointer<TTDXXYGraph>(m_graph), name, outcome] {
                                      if (!graph || graph->GetDataGraph()->FindArray(name))
                                          return QString();
                                      return NamesNothingReason(name, QStringLiteral("array"), outcome);
                                  });
    };
    for (const TDomElement* child : element.childElements()) {
        if (child->nameIs(u"XSeries")) {
            m_xSeries.ReadXML(*child);
            if (!m_xSeries.ArrayName.trimmed().isEmpty())
                noteArray(*child, m_xSeries.ArrayName, QStringLiteral("no time series is plotted"));
        } else if (child->nameIs(u"YSeries")) {
            // The throw comes before the set is added, so reading stops with at most MaxChildren y
            // sets stored.
            if (int(m_ySeries.size()) >= TTDXXYGraph::MaxChildren)
                throw Exception(QStringLiteral("A data graph holds at most %1 number sets").arg(TTDXXYGraph::MaxChildren));
            TTDXDataGraphSet* set = AddYSeries();
            set->ReadXML(*child);
            noteArray(*child, set->ArrayName, QStringLiteral("the set is not plotted"));
        }
    }
}

void TTDXDataGraph::WriteXML(TDomElement& element) const
{
    if (NumberSets != 5)
        element.setAttribute(QStringLiteral("numbersets"), QString::number(NumberSets));
    m_xSeries.WriteXML(*element.appendElement(QStringLiteral("XSeries")));
    for (const auto& set : m_ySeries)
        set->WriteXML(*element.appendElement(QStringLiteral("YSeries")));
}

bool TTDXDataGraph::IsEmpty() const
{
    // True only with no y sets and an x array name that is blank after trimming.
    return m_ySeries.empty() && m_xSeries.ArrayName.trimmed().isEmpty();
}

void TTDXDataGraph::ClearDataSetSelection()
{
    // Axis is reset too, so a set selected later without an axis goes on the left y axis.
    for (const auto& set : m_ySeries) {
        set->Selected = false;
        set->Axis = 0;
    }
}

void TTDXDataGraph::SelectDataSet(int index, int axis)
{
    // An index out of range is ignored without effect.
    if (index < 0 || index >= DataSetCount())
        return;
    m_ySeries[std::size_t(index)]->Selected = true;
    m_ySeries[std::size_t(index)]->Axis = axis;
}

unsigned TTDXDataGraph::SeriesColor(int k) const
{
    static const TColor palette[5] = {clBlue, clRed, clGreen, clFuchsia, clTeal};
    // k counts from 1 and the double modulo keeps the index in 0..4 even for k of 0 or below: k 1
    // and k 6 give blue, k 0 gives teal. The colour then goes through the graph's colour map when
    // there is a graph.
    const TColor c = palette[((k - 1) % 5 + 5) % 5];
    return m_graph ? m_graph->MapColor(c) : c;
}

TTDXArray* TTDXDataGraph::FindArray(const QString& name) const
{
    // Without a graph or a problem there is nothing to search; the name is trimmed and the object
    // must be an array, else null.
    if (!m_graph || !m_graph->Problem())
        return nullptr;
    return dynamic_cast<TTDXArray*>(m_graph->Problem()->FindObject(name.trimmed()));
}

TKvGraphScatter* TTDXDataGraph::AddSeries(TTDXXYGraphControl& control, TTDXArray* array, unsigned color)
{
    // Caller must pass a non-null array: Hint reads its comments below. Every call in this file
    // passes an array already found.
    auto* series = Component::create<TKvGraphScatter>(&control);
    series->setTag(SeriesTag);
    QPointer<TTDXArray> source(array);
    // The point count is the shorter of the two array lengths, so x length 10 against y length 7
    // draws 7 points. A missing array or a failing GetLength gives 0 points.
    series->OnGetDataRange = [this, source](TKvGraphScatter&, int& start, int& count) {
        start = 0;
        count = 0;
        // source is a QPointer, so a deleted array turns into null here and the series draws
        // nothing.
        TTDXArray* other = DisplayMode == dmScatter ? m_yArray.data() : source.data();
        if (!m_xArray || !other)
            return;
        try {
            count = std::min(m_xArray->GetLength(), other->GetLength());
        } catch (...) {
            count = 0;
        }
    };
    series->OnGetDataValue = [this, source](TKvGraphScatter&, int index, TKvGraphPt& pt) {
        TTDXArray* other = DisplayMode == dmScatter ? m_yArray.data() : source.data();
        if (!m_xArray || !other)
            return false;
        try {
            pt.X = m_xArray->GetValue(index).toDouble();
            pt.Y = other->GetValue(index).toDouble();
        } catch (...) {
            return false;
        }
        // NaN or infinite coordinates return false, so the point is not drawn.
        return std::isfinite(pt.X) && std::isfinite(pt.Y);
    };
    series->SetColor(color);
    series->SetSymbols(grNone);
    series->SetDrawLines(true);
    series->SetVisible(true);
    series->Hint = array->Comments;
    return series;
}

void TTDXDataGraph::GetDataRange(TKvGraphScatter& series, int& start, int& count)
{
    start = 0;
    count = 0;
    // A series without a range callback reports 0 points from 0.
    if (series.OnGetDataRange)
        series.OnGetDataRange(series, start, count);
}

bool TTDXDataGraph::GetDataValue(TKvGraphScatter& series, int index, TKvGraphPt& point)
{
    return series.OnGetDataValue && series.OnGetDataValue(series, index, point);
}

// Unselected sets and sets whose array is missing do not advance k, so colours stay consecutive.
// If sets 1 and 3 are selected and set 1's array is missing, set 3 gets k 1 and blue.
int TTDXDataGraph::ForSelectedSets(const std::function<void(TTDXDataGraphSet*, TTDXArray*, int)>& use)
{
    int k = 0;
    for (const auto& set : m_ySeries) {
        if (!set->Selected)
            continue;
        TTDXArray* array = FindArray(set->ArrayName);
        if (!array)
            continue;
        ++k;
        m_yArray = array;
        use(set.get(), array, k);
    }
    return k;
}

void TTDXDataGraph::SetXAxis(TTDXXYGraphControl& control, const TTDXDataGraphSet& set, TTDXArray* array)
{
    // The axis title is the array's comments; the label spacing follows spacingFor.
    setAxisFromSet(control.AxisX(), set, array->Comments, spacingFor(set.Inc));
}

void TTDXDataGraph::AddToControl(TTDXXYGraphControl& control)
{
    // Done in every mode, before the mode's own settings.
    control.AltAxisY().SetLocation(aoMaximum);
    if (DisplayMode == dmMultipleTimeSeries) {
        m_xArray = FindArray(m_xSeries.ArrayName);
        if (!m_xArray)
            return;
        double min = 0, max = 0, inc = 0;
        QString format;
        int labelSpacing = 1;
        // The first set gives the y range. A later set reaching outside it widens the range and
        // drops the tick spacing to 0 and the label spacing to -1. E.g. 0..10 by 2, then -5..8,
        // gives -5..10 with tick spacing 0. A set inside the range changes nothing. The format
        // survives only if every set has the same one.
        const int count = ForSelectedSets([&](TTDXDataGraphSet* set, TTDXArray* array, int k) {
            if (k == 1) {
                min = set->Min;
                max = set->Max;
                inc = set->Inc;
                format = set->Format;
                labelSpacing = 1;
            } else {
                if (set->Min < min || set->Max > max) {
                    min = std::min(min, set->Min);
                    max = std::max(max, set->Max);
                    inc = 0;
                    labelSpacing = -1;
                }
                if (set->Format != format)
                    format.clear();
            }
            AddSeries(control, array, SeriesColor(k));
        });
        // With no series added, the axes are left as they were.
        if (count > 0) {
            SetXAxis(control, m_xSeries, m_xArray);
            TKvGraphAxis& y = control.AxisY();
            y.SetRange(min, max);
            y.SetTickSpacing(inc);
            y.SetValueFormat(format);
            y.SetLabelSpacing(labelSpacing);
        }
    } else if (DisplayMode == dmTwoAxes) {
        // Both y axes start hidden and each set shows the one it uses. A later set on the same
        // axis overwrites its range, title and colour. A set whose Axis is neither 0 nor 1 is
        // plotted but sets no axis.
        control.AxisY().SetVisible(false);
        control.AltAxisY().SetVisible(false);
        m_xArray = FindArray(m_xSeries.ArrayName);
        if (!m_xArray)
            return;
        ForSelectedSets([&](TTDXDataGraphSet* set, TTDXArray* array, int k) {
            const unsigned color = SeriesColor(k);
            TKvGraphScatter* series = AddSeries(control, array, color);
            TKvGraphAxis* axis = nullptr;
            if (set->Axis == 0)
                axis = &control.AxisY();
            else if (set->Axis == 1) {
                axis = &control.AltAxisY();
                series->SetUseAltYAxis(true);
            }
            if (axis) {
                setAxisFromSet(*axis, *set, array->Comments, 1);
                axis->SetVisible(true);
                axis->SetColor(color);
            }
        });
        // If no set showed an axis, the left one is shown anyway so the graph keeps a y axis.
        if (!control.AxisY().Visible() && !control.AltAxisY().Visible())
            control.AxisY().SetVisible(true);
        SetXAxis(control, m_xSeries, m_xArray);
    } else if (DisplayMode == dmScatter) {
        // ScatterX and ScatterY index the y sets, not the x set. An index out of range or a
        // missing array leaves the control with no series.
        if (ScatterX < 0 || ScatterX >= DataSetCount() || ScatterY < 0 || ScatterY >= DataSetCount())
            return;
        const TTDXDataGraphSet& xs = *m_ySeries[std::size_t(ScatterX)];
        const TTDXDataGraphSet& ys = *m_ySeries[std::size_t(ScatterY)];
        TTDXArray* xa = FindArray(xs.ArrayName);
        TTDXArray* ya = FindArray(ys.ArrayName);
        if (!xa || !ya)
            return;
        m_xArray = xa;
        m_yArray = ya;
        SetXAxis(control, xs, xa);
        setAxisFromSet(control.AxisY(), ys, ya->Comments, spacingFor(ys.Inc));
        const unsigned color = m_graph ? m_graph->MapColor(clBlue) : clBlue;
        // The series is made with the y array, but its callbacks take y values from m_yArray in
        // this mode, which was just set to the same array.
        TKvGraphScatter* series = AddSeries(control, ya, color);
        series->SetDrawLines(PlotLines);
        series->SetSymbolColor(color);
        series->SetSymbolBackground(color);
        series->SetSymbols(grCircle);
        series->SetFillSymbols(true);
        series->SetSymbolSize(3);
    }
}

} // namespace rir
