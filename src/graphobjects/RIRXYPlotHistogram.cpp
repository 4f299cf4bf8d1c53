/*
 * Reads, writes, counts and paints histogram plots. ReadXML builds one bar per "pt" element and
 * notes a data-array name that finds no array; WriteXML writes the flags and the non-empty bars
 * back. At each paint TKvPlotHistogramDX::Draw asks Count for the bars' bounds and heights, from
 * raw values or given heights in the array. It works out every pixel first, and only then fills
 * and frames the bars and draws the frequency polygon. AddBarTicks puts a bar's data label at its
 * midpoint.
 */
#include "graphobjects/RIRXYPlotHistogram.h"

#include "figures/AbsElem.h"
#include "graph/KvGraphAxis.h"
#include "graphobjects/ChartRects.h"
#include "platform/Exception.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/DocumentReading.h"
#include "problem/RIRArray.h"
#include "problem/RIRElement.h"
#include "problem/RIRProblem.h"

#include <QPointer>
#include <cmath>

namespace rir {

namespace {

// Flags are written as "1" only when true; the reader defaults each missing flag to false, so a
// false flag survives a round trip.
const QString One = QStringLiteral("1");

// The array a histogram of `graph` counts, by the name as written.
TTDXArray* arrayNamed(const TTDXXYGraph* graph, const QString& name)
{
    // Null when there is no graph or problem, or when the object found is not an array.
    TTDXProblem* problem = graph ? graph->Problem() : nullptr;
    return problem ? dynamic_cast<TTDXArray*>(problem->FindObject(name)) : nullptr;
}

} // namespace

// ---- bars ----

double TTDXXyPlotHistogramPoint::Midpoint()
{
    // An empty bar gets this fixed number instead of a midpoint.
    if (IsEmpty())
        return -2147483647.0;
    // Either evaluation may raise; AddBarTicks catches that and leaves the bar without a label.
    return (X.EvaluateValue().toDouble() + Y.EvaluateValue().toDouble()) / 2;
}

void TTDXXyPlotHistogramPoint::ReadXML(const TDomElement& element)
{
    // The base reads the x and y bound expressions before the colours.
    TTDXXYPlotDataPoint::ReadXML(element);
    // Both colours are read strictly: one missing or unreadable ends the reading of the
    // graph, and the line of the graph left out names the bar and the attribute.
    const auto colour = [&element](const QString& attribute) {
        const QString text = element.getAttribute(attribute);
        try {
            return color::parse(text);
        } catch (const std::exception&) {
            const QString place = AttributeReading::PlaceOf(element, attribute);
            if (place.isEmpty())
                throw;
            throw Exception(element.hasAttribute(attribute)
                                ? QStringLiteral("%1 \"%2\": not a colour").arg(place, QuotedText(text))
                                : QStringLiteral("%1: none is given (no %2 attribute)").arg(place, attribute));
        }
    };
    FillColor = colour(QStringLiteral("fillcolor"));
    LineColor = colour(QStringLiteral("linecolor"));
    DataLabel = element.getAttribute(u"datalabel");
}

void TTDXXyPlotHistogramPoint::WriteXML(TDomElement& element)
{
    TTDXXYPlotDataPoint::WriteXML(element);
    element.setAttribute(QStringLiteral("fillcolor"), ColorText(FillColor));
    element.setAttribute(QStringLiteral("linecolor"), ColorText(LineColor));
    element.setAttribute(QStringLiteral("datalabel"), DataLabel);
}

// ---- plot ----

TTDXXYPlotHistogram::TTDXXYPlotHistogram(TTDXXYGraph* graph) : TTDXXYPlot(graph) {}

TTDXXYPlotHistogram::~TTDXXYPlotHistogram() = default;

TTDXXyPlotHistogramPoint* TTDXXYPlotHistogram::AddBar()
{
    m_bars.push_back(std::make_unique<TTDXXyPlotHistogramPoint>(this));
    return m_bars.back().get();
}

QString TTDXXYPlotHistogram::GetDescription() const
{
    return QStringLiteral("Histogram: ")
           + (DataArray.isEmpty() ? QStringLiteral("<data array not defined>") : DataArray);
}

void TTDXXYPlotHistogram::ReadXML(const TDomElement& element)
{
    TTDXXYPlot::ReadXML(element);
    Relative = AttrToBool(element.getAttribute(u"relative"), false);
    DataSet = AttrToBool(element.getAttribute(u"dataset"), false);
    ShowPolygon = AttrToBool(element.getAttribute(u"showpolygon"), false);
    ShowHistogram = AttrToBool(element.getAttribute(u"showhistogram"), false);
    DataArray = element.getAttribute(u"dataarray");
    // The name check runs later. The QPointer and the copied name let it run safely after this
    // plot has gone, and it reports nothing once the graph is deleted.
    DocumentReading::NoteName(element, QStringLiteral("dataarray"), DataArray,
                              [graph = QPointer<TTDXXYGraph>(Graph()), name = DataArray] {
                                  return !graph || arrayNamed(graph, name)
                                      ? QString()
                                      : NamesNothingReason(name, QStringLiteral("array"),
                                                           QStringLiteral("the histogram draws nothing"));
                              });
    // Earlier bars are dropped, so reading again replaces them and does not append.
    m_bars.clear();
    for (const TDomElement* data : element.childElements()) {
        // Only an element named exactly "data" holds the bars.
        if (data->name() != u"data")
            continue;
        for (const TDomElement* pt : data->childElements()) {
            if (!pt->nameIs(u"pt"))
                continue;
            // The check comes before the add, so the bar after the MaxChildren-th raises and ends
            // the reading.
            if (m_bars.size() >= std::size_t(TTDXXYGraph::MaxChildren))
                throw Exception(QStringLiteral("A histogram holds at most %1 bars").arg(TTDXXYGraph::MaxChildren));
            AddBar()->ReadXML(*pt);
        }
        // Only the first "data" element is read; any later one is ignored.
        break;
    }
}

void TTDXXYPlotHistogram::WriteXML(TDomElement& element)
{
    TTDXXYPlot::WriteXML(element);
    if (Relative)
        element.setAttribute(QStringLiteral("relative"), One);
    if (DataSet)
        element.setAttribute(QStringLiteral("dataset"), One);
    if (ShowPolygon)
        element.setAttribute(QStringLiteral("showpolygon"), One);
    if (ShowHistogram)
        element.setAttribute(QStringLiteral("showhistogram"), One);
    element.setAttribute(QStringLiteral("dataarray"), DataArray);
    // The "data" element is written even when there are no bars.
    TDomElement* data = element.appendElement(QStringLiteral("data"));
    // Empty bars are not written, so after reading back, the later bars shift down to lower
    // indices.
    for (const auto& bar : m_bars)
        if (!bar->IsEmpty())
            bar->WriteXML(*data->appendElement(QStringLiteral("pt")));
}

void TTDXXYPlotHistogram::AddToGraph(TTDXXYGraphControl& control)
{
    // The life token lets the part's Plot() return null once this plot is destroyed.
    auto* part = Component::create<TKvPlotHistogramDX>(&control, this, LifeToken());
    part->SetVisible(Visible);
    part->SetNoClip(false);
    part->SetNoRegion(false);
    part->SetColor(0);
}

void TTDXXYPlotHistogram::AddBarTicks(TKvGraphTickList& list)
{
    for (const auto& bar : m_bars) {
        // Only non-empty bars that have a data label get a tick; the graph expands the label text
        // before it is shown.
        if (bar->IsEmpty() || bar->DataLabel.isEmpty())
            continue;
        try {
            const double at = bar->Midpoint();
            list.AddTick(Graph() ? Graph()->Expand(bar->DataLabel) : bar->DataLabel, 2, at, 2, true);
        } catch (const std::exception&) {
            // a bar whose position fails gets no label
        }
    }
}

bool TTDXXYPlotHistogram::Count(Counts& counts)
{
    TTDXArray* array = arrayNamed(Graph(), DataArray);
    if (!array)
        return false;
    const std::size_t n = m_bars.size();
    // All three vectors get one zero entry per bar, so indices match Bar(i) and empty bars stay 0,
    // 0, 0.
    counts.Low.assign(n, 0);
    counts.High.assign(n, 0);
    counts.Count.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (m_bars[i]->IsEmpty())
            continue;
        const double x = m_bars[i]->X.EvaluateValue().toDouble();
        const double y = m_bars[i]->Y.EvaluateValue().toDouble();
        if (std::isnan(x) || std::isnan(y))
            throw Exception(QStringLiteral("A bar bound is not a number"));
        // The bounds may be given in either order; min and max sort them.
        counts.Low[i] = std::min(x, y);
        counts.High[i] = std::max(x, y);
    }
    const Value values = array->GetValues();
    const ValueArray& items = values.arrayItems();
    if (DataSet) {
        for (const Value& item : items) {
            const double v = item.toDouble();
            for (std::size_t i = 0; i < n; ++i) {
                if (m_bars[i]->IsEmpty())
                    continue;
                // The last bar of the list also takes its upper bound.
                if ((counts.Low[i] <= v && v < counts.High[i]) || (i == n - 1 && v == counts.High[i]))
                    counts.Count[i] += 1;
            }
        }
        // The divisor is the number of all array items, including values outside every bar: 10 of
        // 50 items gives 0.2. A bar of zero width is never divided.
        if (Relative && !items.empty())
            for (std::size_t i = 0; i < n; ++i)
                if (!m_bars[i]->IsEmpty() && counts.High[i] != counts.Low[i])
                    counts.Count[i] /= double(items.size());
    } else {
        // In this mode item i is the height of bar i, and a bar beyond the end of the array gets
        // 0.
        for (std::size_t i = 0; i < n; ++i)
            if (!m_bars[i]->IsEmpty())
                counts.Count[i] = i < items.size() ? items[i].toDouble() : 0;
    }
    return true;
}

// ---- graph part ----

void TKvPlotHistogramDX::Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor)
{
    TTDXXYPlotHistogram* plot = Plot();
    if (!plot || !Visible() || !Graph())
        return;
    TTDXXYPlotHistogram::Counts counts;
    std::vector<IntRect> rects;
    TArrayOfFixedPoint polygon;
    try {
        // False means no array was found; nothing is drawn, and the last counts are kept.
        if (!plot->Count(counts))
            return;
        // Every pixel is worked out before anything is drawn, so a failure draws nothing.
        for (std::size_t i = 0; i < counts.Count.size(); ++i) {
            // Every bar gets a rectangle, empty ones too, from the x of its bounds and from height
            // 0 up to its count.
            rects.push_back(IntRect{XToPixel(counts.Low[i]), YToPixel(counts.Count[i]), XToPixel(counts.High[i]),
                                    YToPixel(0)});
            if (!plot->Bar(int(i))->IsEmpty())
                polygon.push_back(TFixedPoint{
                    // The polygon vertex sits at the bar's middle in fixed-point pixels. The sum
                    // is taken in 64 bits before halving.
                    TFixed((std::int64_t(XToFixedPixel(counts.Low[i])) + XToFixedPixel(counts.High[i])) / 2),
                    YToFixedPixel(counts.Count[i])});
        }
    } catch (const std::exception&) {
        return;
    }
    // The counts are stored only after a paint whose pixels all worked out.
    m_counts = counts;
    if (plot->ShowHistogram) {
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const TTDXXyPlotHistogramPoint& bar = *plot->Bar(int(i));
            const IntRect& r = rects[i];
            // In mono only the frame is drawn, in the given colour.
            if (mono) {
                FrameRect32(bitmap, r, monoColor);
                continue;
            }
            if (bar.FillColor != clNone)
                FillRect32(bitmap, r, OpaqueColor32(bar.FillColor));
            if (bar.LineColor != clNone)
                FrameRect32(bitmap, r, OpaqueColor32(bar.LineColor));
        }
    }
    // A polygon needs at least two non-empty bars. In mono it is drawn solid, with width 1.
    if (plot->ShowPolygon && polygon.size() >= 2)
        DrawStyledPolyline(bitmap, polygon, mono ? monoColor : OpaqueColor32(plot->LineColor),
                           mono ? grSolid : plot->LineStyle, mono ? 1.0f : 1.1f);
}

} // namespace rir
