/*
 * Implements the data plot, whose points are coordinate expressions (plain numbers or lists),
 * together with the normal-curve plot and the graph's search for a crossing of two data plots. A
 * data plot evaluates its points lazily into a cached series, m_series, which is cleared whenever
 * the points change and rebuilt by ComputeSeries. InteractionStarted copies that series into
 * m_saved. During an interaction the saved and the current series are then drawn as two scatters,
 * and the markers are located on each. The normal plot draws its density curve from the Mu and Sd
 * expressions, plus sigma markers and two freely placed markers. Scatter and curve callbacks
 * capture a weak life token and return no data once it has expired, and both plots read and write
 * their settings as XML attributes.
 */
#include "graphobjects/RIRXYPlotData.h"

#include "figures/AbsElem.h"
#include "graph/GraphGeometry.h"
#include "graph/KvGraphFunction.h"
#include "graph/KvGraphLabel.h"
#include "graph/KvGraphScatter.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRElement.h"
#include "utils/KvMath.h"

#include <cmath>

namespace rir {

namespace {

// Text written for a true boolean attribute.
const QString One = QStringLiteral("1");

const QStringList& symbolNames()
{
    // Position doubles as the TKvGRShape value: ReadXML casts the found index to the shape, and
    // WriteXML indexes this list by the shape, clamped to its seven entries.
    static const QStringList names{QStringLiteral("None"),  QStringLiteral("Circle"), QStringLiteral("Square"),
                                   QStringLiteral("Diamond"), QStringLiteral("Cross"), QStringLiteral("Plus"),
                                   QStringLiteral("Triangle")};
    return names;
}

// NaN coordinates mark an undefined series entry; definedPoint rejects it, and the scatter then
// reports no value at that index.
constexpr TKvGraphPt NaNPoint{NAN, NAN};

bool definedPoint(const TKvGraphPt& p)
{
    return !std::isnan(p.X) && !std::isnan(p.Y);
}

// Appends a CR LF line to a hint.
void appendLine(QString& hint, const QString& line)
{
    // Empty lines are skipped and the CR LF goes only between lines, so a hint never starts or
    // ends with a line break.
    if (line.isEmpty())
        return;
    if (!hint.isEmpty())
        hint += QStringLiteral("\r\n");
    hint += line;
}

} // namespace

// ---- data plot ----

TTDXXYPlotData::TTDXXYPlotData(TTDXXYGraph* graph) : TTDXXYPlot(graph)
{
    // Graphs in TI82 style start their data plots with square symbols, all others with circles.
    Symbols = graph && graph->Style == gsTI82 ? grSquare : grCircle;
}

TTDXXYPlotData::~TTDXXYPlotData() = default;

TTDXXYPlotDataPoint* TTDXXYPlotData::AddPoint(int index)
{
    TTDXXYPlotDataPoint* raw = InsertDataPoint(m_points, this, index);
    // Clearing the cache makes the next Series call rebuild it with the new point; the saved
    // snapshot is left as it was.
    m_series.clear();
    return raw;
}

void TTDXXYPlotData::ComputeSeries()
{
    // An empty cache counts as not computed, so a plot with no points, or only empty lists,
    // recomputes on every call.
    if (!m_series.empty())
        return;
    // Built apart and kept at the end: evaluating a point may draw the values, which clears
    // the computed series of every plot, this one's too. Each point gives one entry, a list
    // point one per item; entries a list point added but never filled (its evaluation failed
    // part-way) stay undefined instead of becoming points at the origin.
    TKvGraphPtArray series;
    series.reserve(m_points.size());
    for (const auto& point : m_points) {
        const std::size_t start = series.size();
        try {
            if (point->X.Text().trimmed().isEmpty() || point->Y.Text().trimmed().isEmpty()) {
                // A blank coordinate still gives one undefined entry, so each plain point keeps
                // exactly one slot.
                series.push_back(NaNPoint);
                continue;
            }
            const Value x = point->X.EvaluateValue();
            const Value y = point->Y.EvaluateValue();
            if (!x.isArray() && !y.isArray()) {
                series.push_back({x.toDouble(), y.toDouble()});
                continue;
            }
            // Both must be lists: a plain number has no highest index.
            if (!x.isArray() || !y.isArray())
                throw Exception(QStringLiteral("Both coordinates of a list point must be lists"));
            // The longer list sets the count. Example: x with 3 items and y with 2 give 3 entries,
            // the third with y NaN and so undefined.
            const std::size_t n = std::max(x.arraySize(), y.arraySize());
            // Entries are pre-filled with NaN, so if a conversion throws part-way the rest stay
            // undefined.
            series.resize(start + n, NaNPoint);
            for (std::size_t j = 0; j < n; ++j) {
                const double xj = j < x.arraySize() ? x.arrayItems()[j].toDouble() : NAN;
                const double yj = j < y.arraySize() ? y.arrayItems()[j].toDouble() : NAN;
                series[start + j] = {xj, yj};
            }
        } catch (const std::exception&) {
            // Only a point that added nothing gets its single undefined entry; a list point that
            // failed part-way keeps the entries it already has.
            if (series.size() == start)
                series.push_back(NaNPoint);
        }
    }
    m_series = std::move(series);
}

const TKvGraphPtArray& TTDXXYPlotData::Series()
{
    ComputeSeries();
    return m_series;
}

int TTDXXYPlotData::DataPointCount()
{
    return int(Series().size());
}

TKvGraphPt TTDXXYPlotData::DataPoint(int i)
{
    // at throws std::out_of_range for an index outside the series.
    return Series().at(std::size_t(i));
}

QString TTDXXYPlotData::GetDescription() const
{
    QString text;
    for (const auto& p : m_points) {
        // The length is checked before each point is appended, so the text can run well past 50
        // characters before "..." is added at the next point.
        if (text.length() > 50) {
            text += QStringLiteral("...");
            break;
        }
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += u'{' + p->X.Text() + QStringLiteral(", ") + p->Y.Text() + u'}';
    }
    return text;
}

void TTDXXYPlotData::ReadXML(const TDomElement& element)
{
    TTDXXYPlot::ReadXML(element);
    // A negative index is clamped to 0, which selects "None".
    Symbols = TKvGRShape(std::max(0, NameIndex(element.getAttribute(u"symbols"), symbolNames(), 0)));
    FillSymbol = AttrToBool(element.getAttribute(u"fillsymbol"), false);
    SymbolColor = AttrToColor(element.getAttribute(u"symbolcolor"), clBlack);
    SymbolBackground = AttrToColor(element.getAttribute(u"symbolbg"), clWhite);
    DrawLines = AttrToBool(element.getAttribute(u"drawlines"), false);
    SymbolSize = AttrToInt(element.getAttribute(u"symbolsize"), 2);
    m_points.clear();
    for (const TDomElement* data : element.childElements()) {
        if (!data->nameIs(u"data"))
            continue;
        for (const TDomElement* pt : data->childElements()) {
            if (!pt->nameIs(u"pt"))
                continue;
            // The limit counts points across all "data" children together; reaching it throws with
            // the points read so far kept.
            if (m_points.size() >= std::size_t(TTDXXYGraph::MaxChildren))
                throw Exception(QStringLiteral("A data plot holds at most %1 points").arg(TTDXXYGraph::MaxChildren));
            auto point = std::make_unique<TTDXXYPlotDataPoint>(this);
            point->ReadXML(*pt);
            m_points.push_back(std::move(point));
        }
    }
    m_series.clear();
}

void TTDXXYPlotData::WriteXML(TDomElement& element)
{
    TTDXXYPlot::WriteXML(element);
    // None is left out, which ReadXML reads back as index 0.
    if (Symbols != grNone)
        element.setAttribute(QStringLiteral("symbols"), symbolNames()[std::clamp(int(Symbols), 0, 6)]);
    if (FillSymbol)
        element.setAttribute(QStringLiteral("fillsymbol"), One);
    if (SymbolColor != clBlack)
        element.setAttribute(QStringLiteral("symbolcolor"), ColorText(SymbolColor));
    if (SymbolBackground != clWhite)
        element.setAttribute(QStringLiteral("symbolbg"), ColorText(SymbolBackground));
    if (DrawLines)
        element.setAttribute(QStringLiteral("drawlines"), One);
    if (SymbolSize != 2)
        element.setAttribute(QStringLiteral("symbolsize"), QString::number(SymbolSize));
    TDomElement* data = element.appendElement(QStringLiteral("data"));
    for (const auto& p : m_points)
        if (!p->IsEmpty())
            p->WriteXML(*data->appendElement(QStringLiteral("pt")));
}

void TTDXXYPlotData::InteractionStarted()
{
    ComputeSeries();
    // The snapshot taken here stays fixed while later changes rebuild m_series, giving the
    // remembered curve next to the current one.
    m_saved = m_series;
}

void TTDXXYPlotData::GetPointsAtX(bool saved, TKvGraphPtArray& points, double x)
{
    // Before any interaction has started, m_saved is empty and the saved lookup finds no points.
    PointsAtX(saved ? m_saved : m_series, points, x);
}

void TTDXXYPlotData::GetPointsAtY(bool saved, TKvGraphPtArray& points, double y)
{
    PointsAtY(saved ? m_saved : m_series, points, y);
}

std::vector<TKvGraphPtArray> TTDXXYPlotData::Polylines()
{
    // The current series comes first; the saved one is added only when a snapshot exists.
    std::vector<TKvGraphPtArray> result{Series()};
    if (!m_saved.empty())
        result.push_back(m_saved);
    return result;
}

TKvGraphScatter* TTDXXYPlotData::AddScatter(TTDXXYGraphControl& control, bool saved)
{
    auto* s = Component::create<TKvGraphScatter>(&control);
    s->UserFlag = saved ? 1 : 0;
    // The callbacks check the token before touching this plot, so a scatter that outlives the plot
    // reports no data.
    const std::weak_ptr<int> alive = LifeToken();
    // The scatter of the saved series (user flag 1) serves the saved series, any other the
    // current one.
    auto seriesOf = [this](const TKvGraphScatter& sender) -> const TKvGraphPtArray& {
        return sender.UserFlag == 1 ? m_saved : Series();
    };
    s->OnGetDataRange = [alive, seriesOf](TKvGraphScatter& sender, int& start, int& npts) {
        start = 0;
        // The count includes undefined entries; the value callback returns false for those.
        npts = alive.expired() ? 0 : int(seriesOf(sender).size());
    };
    s->OnGetDataValue = [alive, seriesOf](TKvGraphScatter& sender, int index, TKvGraphPt& pt) {
        if (alive.expired())
            return false;
        const TKvGraphPtArray& series = seriesOf(sender);
        if (index < 0 || index >= int(series.size()))
            return false;
        pt = series[std::size_t(index)];
        return definedPoint(pt);
    };
    s->SetColor(Mapped(LineColor));
    s->SetLineStyle(LineStyle);
    s->SetSymbols(Symbols);
    s->SetDrawLines(DrawLines);
    s->SetSymbolColor(Mapped(SymbolColor));
    s->SetSymbolBackground(Mapped(SymbolBackground));
    s->SetFillSymbols(FillSymbol);
    s->SetSymbolSize(SymbolSize);
    s->SetNoRegion(NoRegion);
    s->SetVisible(Visible);
    s->SetNoClip(DrawLines);
    s->Hint = HintText();
    return s;
}

void TTDXXYPlotData::AddToGraph(TTDXXYGraphControl& control)
{
    ComputeSeries();
    // The two-scatter view applies only while the graph is in an interaction and a snapshot
    // exists. The current scatter then takes ShiftColor and the current parameter text in its
    // hint, while the saved one keeps the plot's colours and gets the remembered text.
    const bool shifted = Graph() && Graph()->InInteraction && !m_saved.empty();
    TKvGraphScatter* current = AddScatter(control, false);
    if (shifted) {
        const TColor shift = Mapped(ShiftColor);
        current->SetColor(shift);
        current->SetSymbolColor(shift);
        current->SetSymbolBackground(shift);
        appendLine(current->Hint, CurrentParamText());
        TKvGraphScatter* saved = AddScatter(control, true);
        appendLine(saved->Hint, RememberedParamText());
    }
    // Markers are placed on the current series, then, in the shifted view, on the saved one.
    DrawMarkers(control, false);
    if (shifted)
        DrawMarkers(control, true);
}

void TTDXXYPlotData::DrawMarkers(TTDXXYGraphControl& control, bool saved)
{
    TKvGraphPtArray sourcePoints, crossings;
    for (int i = 0; i < MarkerCount(); ++i) {
        const TTDXPlotMarker& marker = *Marker(i);
        if (marker.Kind != TTDXPlotMarker::mkVertical && marker.Kind != TTDXPlotMarker::mkHorizontal)
            continue;
        // A marker carried from a linked plot that has since been destroyed is skipped.
        if (marker.SourcePlot && marker.SourceAlive.expired())
            continue;
        // Example: a vertical marker at x=2 on a source plot linked as YX finds the source point
        // (2,5), then this plot is marked where its x equals 5.
        TTDXXYPlot* source = marker.SourcePlot ? marker.SourcePlot : this;
        if (marker.Kind == TTDXPlotMarker::mkVertical)
            source->GetPointsAtX(saved, sourcePoints, marker.Value);
        else
            source->GetPointsAtY(saved, sourcePoints, marker.Value);
        for (const TKvGraphPt& p : sourcePoints) {
            if (!marker.SourcePlot) {
                MarkDataPoint(marker, control, p);
                continue;
            }
            // Carried over the link: this plot's crossings with the matching line.
            switch (marker.LinkType) {
            // The case values follow TTDXPlotLinkType: 0 XX, 1 YY, 2 XY, 3 YX.
            case 0: GetPointsAtX(saved, crossings, p.X); break;
            case 1: GetPointsAtY(saved, crossings, p.Y); break;
            case 2: GetPointsAtY(saved, crossings, p.X); break;
            case 3: GetPointsAtX(saved, crossings, p.Y); break;
            default: crossings.clear(); break;
            }
            for (const TKvGraphPt& c : crossings)
                MarkDataPoint(marker, control, c);
        }
    }
}

// ---- normal plot ----

void TTDXNormalMarker::ReadXML(const TDomElement& element)
{
    ShowLine = AttrToBool(element.getAttribute(u"showline"), false);
    LineColor = AttrToColor(element.getAttribute(u"linecolor"), clBlack);
    LineStyle = TTDXXYPlot::LineStyleFromName(element.getAttribute(u"linestyle"));
    LabelTick = AttrToBool(element.getAttribute(u"labeltick"), false);
    IncludeMu = AttrToBool(element.getAttribute(u"includemu"), false);
    Offset = AttrToInt(element.getAttribute(u"offset"), 0);
}

void TTDXNormalMarker::WriteXML(TDomElement& element) const
{
    if (ShowLine)
        element.setAttribute(QStringLiteral("showline"), One);
    // Colour and line style are always written, unlike the boolean and offset attributes.
    element.setAttribute(QStringLiteral("linecolor"), ColorText(LineColor));
    element.setAttribute(QStringLiteral("linestyle"), TTDXXYPlot::LineStyleName(LineStyle));
    if (LabelTick)
        element.setAttribute(QStringLiteral("labeltick"), One);
    if (IncludeMu)
        element.setAttribute(QStringLiteral("includemu"), One);
    if (Offset != 0)
        element.setAttribute(QStringLiteral("offset"), QString::number(Offset));
}

TTDXXYPlotNormal::TTDXXYPlotNormal(TTDXXYGraph* graph)
    : TTDXXYPlot(graph), Mu(NewExpression()), Sd(NewExpression()), Min(NewExpression()), Max(NewExpression()),
      X1Value(NewExpression()), X2Value(NewExpression())
{
}

const QStringList& TTDXXYPlotNormal::MarkerElementNames()
{
    // Name i is read into and written from Markers[i].
    static const QStringList names{QStringLiteral("signeg3marker"), QStringLiteral("signeg2marker"),
                                   QStringLiteral("signeg1marker"), QStringLiteral("mumarker"),
                                   QStringLiteral("sig1marker"),    QStringLiteral("sig2marker"),
                                   QStringLiteral("sig3marker"),    QStringLiteral("x1marker"),
                                   QStringLiteral("x2marker")};
    return names;
}

QString TTDXXYPlotNormal::GetDescription() const
{
    return QStringLiteral("Normal Curve - mu=%1 sd=%2").arg(Mu.Text(), Sd.Text());
}

void TTDXXYPlotNormal::ReadXML(const TDomElement& element)
{
    TTDXXYPlot::ReadXML(element);
    const std::pair<TTDXExpression*, const char16_t*> expressions[] = {
        {&Mu, u"mu"}, {&Sd, u"sd"}, {&Min, u"min"}, {&Max, u"max"}, {&X1Value, u"x1value"}, {&X2Value, u"x2value"}};
    for (const auto& [e, name] : expressions) {
        // Each expression is re-owned before its text is set.
        e->SetOwner(ExprOwner());
        e->SetText(element.getAttribute(QStringView(name)));
    }
    X1Format = element.getAttribute(u"x1format");
    X2Format = element.getAttribute(u"x2format");
    CustomLimits = AttrToBool(element.getAttribute(u"customlimits"), false);
    // Markers are reset, so a marker without a child element keeps the defaults; if an element
    // name repeats, the later child wins.
    Markers = {};
    for (const TDomElement* child : element.childElements()) {
        for (int i = 0; i < nmCount; ++i)
            if (child->nameIs(MarkerElementNames()[i]))
                Markers[std::size_t(i)].ReadXML(*child);
    }
}

void TTDXXYPlotNormal::WriteXML(TDomElement& element)
{
    TTDXXYPlot::WriteXML(element);
    element.setAttribute(QStringLiteral("mu"), Mu.Text());
    element.setAttribute(QStringLiteral("sd"), Sd.Text());
    element.setAttribute(QStringLiteral("min"), Min.Text());
    element.setAttribute(QStringLiteral("max"), Max.Text());
    element.setAttribute(QStringLiteral("x1value"), X1Value.Text());
    element.setAttribute(QStringLiteral("x2value"), X2Value.Text());
    if (!X1Format.isEmpty())
        element.setAttribute(QStringLiteral("x1format"), X1Format);
    if (!X2Format.isEmpty())
        element.setAttribute(QStringLiteral("x2format"), X2Format);
    if (CustomLimits)
        element.setAttribute(QStringLiteral("customlimits"), One);
    // Every marker is written, even one left at its defaults.
    for (int i = 0; i < nmCount; ++i)
        Markers[std::size_t(i)].WriteXML(*element.appendElement(MarkerElementNames()[i]));
}

double TTDXXYPlotNormal::Density(double x)
{
    // Mu and Sd are evaluated on every call, so a failing expression makes each call throw.
    return NormalDensity(x, Evaluate(Sd), Evaluate(Mu));
}

void TTDXXYPlotNormal::DrawMarker(TTDXXYGraphControl& control, const TTDXNormalMarker& marker, double x,
                                  const QString& text)
{
    if (marker.ShowLine) {
        // The line runs from the curve's height at x down to the x axis.
        const double top = Density(x);
        auto* line = Component::create<TKvGraphScatter>(&control);
        line->StoreData = true;
        line->AddDataPoint(-1, x, top);
        line->AddDataPoint(-1, x, 0);
        line->SetLineStyle(marker.LineStyle);
        line->SetColor(marker.LineColor);
        line->SetNoRegion(NoRegion);
        line->UseThinLine = true;
    }
    if (!marker.LabelTick)
        return;
    // Example: text "+2&sigma;" with IncludeMu becomes "&mu;+2&sigma;".
    const QString shown = marker.IncludeMu ? QStringLiteral("&mu;") + text : text;
    if (shown.isEmpty())
        return;
    auto* label = Component::create<TKvGraphLabel>(&control);
    // Times New Roman 10 made two pixels smaller: 8 points are 11 pixels at 96 per inch.
    label->SetFont(Font(QStringLiteral("Times New Roman"), 8));
    label->SetText(shown);
    label->SetFormula(true);
    label->SetInterpretFunctions(true);
    label->SetLocationUnits(XAxis);
    label->SetLocationX(x);
    label->SetLocationY(0);
    label->SetHAlignment(taCenter);
    label->SetVAlignment(taTop);
    label->SetSymbol(grNone);
    // Offset adds to the label's default margin.
    label->SetLabelMargin(label->LabelMargin() + marker.Offset);
}

void TTDXXYPlotNormal::AddToGraph(TTDXXYGraphControl& control)
{
    try {
        // Example: mu=10 and sd=2 place the markers at 4, 6, 8, 10, 12, 14 and 16; a failure in
        // Mu, Sd or a DrawMarker call stops at that point.
        const double mu = Evaluate(Mu);
        const double sd = Evaluate(Sd);
        const std::pair<MarkerIndex, std::pair<double, const char*>> sigma[] = {
            {nmSigNeg3, {mu - 3 * sd, "-3&sigma;"}}, {nmSigNeg2, {mu - 2 * sd, "-2&sigma;"}},
            {nmSigNeg1, {mu - sd, "-&sigma;"}},      {nmMu, {mu, "&mu;"}},
            {nmSig1, {mu + sd, "+&sigma;"}},         {nmSig2, {mu + 2 * sd, "+2&sigma;"}},
            {nmSig3, {mu + 3 * sd, "+3&sigma;"}}};
        for (const auto& [index, at] : sigma)
            DrawMarker(control, Markers[index], at.first, QString::fromLatin1(at.second));
    } catch (const std::exception&) {
        // the rest of the sigma markers are left out
    }
    const std::tuple<TTDXExpression*, const QString*, MarkerIndex> free[] = {{&X1Value, &X1Format, nmX1},
                                                                              {&X2Value, &X2Format, nmX2}};
    for (const auto& [value, format, index] : free) {
        if (value->Text().trimmed().isEmpty())
            continue;
        try {
            const double x = Evaluate(*value);
            // A blank format falls back to "#.--"; without a graph the plain number is shown.
            const QString f = format->trimmed().isEmpty() ? QStringLiteral("#.--") : *format;
            DrawMarker(control, Markers[index], x, Graph() ? Graph()->FormatNumber(f, x) : QString::number(x));
        } catch (const std::exception&) {
            // A marker whose place does not evaluate is not drawn.
        }
    }
    if (!NoRegion) {
        // The x axis under the curve, so that region fills stop there.
        auto* axisLine = Component::create<TKvGraphFunction>(&control);
        axisLine->SetFunctionType(ftFofX);
        axisLine->UserData = 1;
        axisLine->SetVisible(false);
        // Gives y=0 for every x.
        axisLine->OnGetFuncValue = [](TKvGraphFunction&, double x, TKvGraphPt& pt) {
            pt = {x, 0};
            return true;
        };
    }
    auto* curve = AddCurve(control, ftFofX);
    const std::weak_ptr<int> alive = LifeToken();
    // A density that fails to evaluate gives no point at that x instead of letting the exception
    // escape.
    curve->OnGetFuncValue = [this, alive](TKvGraphFunction&, double x, TKvGraphPt& pt) {
        if (alive.expired())
            return false;
        try {
            pt = {x, Density(x)};
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    // The range is overridden only when CustomLimits is set, and a blank bound keeps the value
    // passed in.
    curve->OnGetFuncRange = [this, alive](TKvGraphFunction&, double& min, double& max, int&) {
        if (alive.expired() || !CustomLimits)
            return;
        if (!Min.Text().trimmed().isEmpty())
            EvaluateBound(Min, min);
        if (!Max.Text().trimmed().isEmpty())
            EvaluateBound(Max, max);
    };
}

} // namespace rir

// ---- the graph's operations on data plots ----

namespace rir {

// Returns the first crossing found between the current series of two data plots, or a NaN point
// when either plot is missing or no segments cross.
TKvGraphPt TTDXXYGraph::DataPlotIntersection(const QString& name1, const QString& name2) const
{
    const TKvGraphPt none{NAN, NAN};
    auto* first = dynamic_cast<TTDXXYPlotData*>(LastPlotByName(name1));
    if (!first)
        return none;
    auto* second = dynamic_cast<TTDXXYPlotData*>(LastPlotByName(name2, first));
    if (!second)
        return none;
    // The series are copied because computing the second plot's series may clear the first plot's
    // cache, which would invalidate a reference to it.
    const TKvGraphPtArray a = first->Series();
    const TKvGraphPtArray b = second->Series();
    // Segments join consecutive defined entries, so an undefined entry breaks the polyline. Each
    // segment of the first plot, in order, is tested against all of the second plot's segments,
    // and the first hit is returned.
    for (std::size_t i = 1; i < a.size(); ++i) {
        if (!definedPoint(a[i - 1]) || !definedPoint(a[i]))
            continue;
        for (std::size_t j = 1; j < b.size(); ++j) {
            if (!definedPoint(b[j - 1]) || !definedPoint(b[j]))
                continue;
            TKvGraphPt r;
            try {
                if (IntersectSegments(a[i - 1], a[i], b[j - 1], b[j], r, 0.02))
                    return r;
            } catch (const std::exception&) {
                // Segments whose crossing cannot be computed do not cross.
            }
        }
    }
    return none;
}

} // namespace rir
