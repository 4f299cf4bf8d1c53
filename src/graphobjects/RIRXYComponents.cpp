/*
 * Builds three XY graph components, labels, shapes and filled regions, each read from and written
 * to its element and made into a graph control part by AddToGraph. Coordinates are expression
 * texts evaluated against the graph's problem when the part is built; labels and shapes can also
 * read the graph's plots, and a shape its earlier vertices, through a TXYAuxGrapher whose handlers
 * are attached for the evaluation. A part whose place cannot be worked out is not drawn, and
 * errors go to the problem's error list. RegisterXYGraphComponents makes the kinds known to
 * TTDXXYGraph by element name.
 */
#include "graphobjects/RIRXYComponents.h"

#include "figures/AbsElem.h"
#include "graph/KvGraphAxis.h"
#include "graph/KvGraphFrame.h"
#include "graph/KvGraphPart.h"
#include "graphobjects/RIRXYPlotData.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/DocumentReading.h"
#include "problem/RIRElement.h"
#include "problem/RIRProblem.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace rir {

namespace {

// Marks a coordinate that could not be worked out; a label or shape with a NaN coordinate is not
// drawn.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Indexed by TUnits: ReadXML maps a name to its position, WriteXML writes the name at Units, and
// the location-unit table in AddToControl follows the same order, so all three must change
// together.
constexpr std::array<QStringView, 5> UnitNames = {u"plot", u"graph", u"intersect", u"xtick", u"ytick"};

// Off flags are not written; ReadXML reads a missing flag as false, so nothing is lost.
void setFlag(TDomElement& e, const QString& name, bool on)
{
    if (on)
        e.setAttribute(name, QStringLiteral("1"));
}

// The expression's value with the helper's object-call handlers on it for the evaluation.
Value evaluateWith(TTDXExpression& expr, TXYAuxGrapher* aux)
{
    // Without a helper there are no plot or point lookups.
    if (!aux)
        return expr.EvaluateValue();
    expr.SetOnObjectCall(aux->ObjectCallHandler());
    expr.SetOnObjectParsed(aux->ObjectParsedHandler());
    // The guard's destructor detaches both handlers even when EvaluateValue throws, so the
    // expression keeps no handler of a helper its caller frees afterwards.
    struct Remove {
        TTDXExpression& e;
        ~Remove()
        {
            e.SetOnObjectCall(nullptr);
            e.SetOnObjectParsed(nullptr);
        }
    } remove{expr};
    return expr.EvaluateValue();
}

// The first item of an ordered pair, else the value.
double firstOf(const Value& v)
{
    // For (3,4) this gives 3, for a plain 5 it gives 5.
    return (IsOrderedPair(v) ? v.pairItem1() : v).toDouble();
}

// The second item of an ordered pair, else the value.
double secondOf(const Value& v)
{
    return (IsOrderedPair(v) ? v.pairItem2() : v).toDouble();
}

// A value rounded to an integer margin; NaN and values out of range give 0.
int roundedOffset(double v)
{
    // The 1e6 bound keeps the int conversion in range; nearbyint follows the current rounding
    // mode, which by default sends 2.5 to 2 and 3.5 to 4.
    if (!std::isfinite(v) || std::fabs(v) > 1e6)
        return 0;
    return int(std::nearbyint(v));
}

void setOwner(TTDXExpression& e, ExprProblem* problem)
{
    if (e.Owner() != problem)
        e.SetOwner(problem);
}

} // namespace

// ---------------------------------------------------------------- label

TTDXXYLabel::TTDXXYLabel(TTDXXYGraph* graph)
    : TTDXXYGraphComponent(graph), TTDXLabelLook(2), X(TTDXExpression::CreateSubstituting(nullptr)),
      Y(TTDXExpression::CreateSubstituting(nullptr)), m_host(graph)
{
    // The coordinates may call properties of the graph's labelled plots.
    if (graph)
        m_aux = MakeXYAuxGrapher(*graph);
    Init();
}

// With no graph there is no helper, so coordinates cannot call plot properties, and intersection
// units find no place.
TTDXXYLabel::TTDXXYLabel(TTDXNamedObject* host)
    : TTDXXYGraphComponent(nullptr), TTDXLabelLook(2), X(TTDXExpression::CreateSubstituting(nullptr)),
      Y(TTDXExpression::CreateSubstituting(nullptr)), m_host(host)
{
    Init();
}

TTDXXYLabel::~TTDXXYLabel() = default;

// Gives both coordinates the host's current problem and any helper's object handlers; ReadXML runs
// it again so a problem set on the host after construction is picked up.
void TTDXXYLabel::Init()
{
    ExprProblem* problem = m_host ? m_host->Problem() : nullptr;
    setOwner(X, problem);
    setOwner(Y, problem);
    if (m_aux) {
        for (TTDXExpression* e : {&X, &Y}) {
            e->SetOnObjectCall(m_aux->ObjectCallHandler());
            e->SetOnObjectParsed(m_aux->ObjectParsedHandler());
        }
    }
}

QString TTDXXYLabel::GetDescription() const
{
    // Text "A" at x "1" and y "2" reads "A at {1,2}".
    return QStringLiteral("%1 at {%2,%3}").arg(Text, X.Text(), Y.Text());
}

void TTDXXYLabel::ReadXML(const TDomElement& element)
{
    TTDXXYGraphComponent::ReadXML(element);
    // Runs before the texts are set, so they go into expressions that already have the host's
    // problem.
    Init();
    ReadLook(element);
    X.SetText(element.getAttribute(u"x"));
    Y.SetText(element.getAttribute(u"y"));
    // luPlot is the fallback for a missing or unknown name.
    Units = TUnits(WordIndex(UnitNames, element.getAttribute(u"units"), luPlot));
    ExtendX = AttrToBool(element.getAttribute(u"extendx"), false);
    ExtendY = AttrToBool(element.getAttribute(u"extendy"), false);
    LabelXAxis = AttrToBool(element.getAttribute(u"labelx"), false);
    LabelYAxis = AttrToBool(element.getAttribute(u"labely"), false);
    LabelXText = element.getAttribute(u"labelxtext");
    LabelYText = element.getAttribute(u"labelytext");
    PlotInt1 = element.getAttribute(u"plotint1");
    PlotInt2 = element.getAttribute(u"plotint2");
    // A label placed where two data plots cross is not drawn when either is not there.
    if (Units == luIntersect && Graph()) {
        // Each check yields an empty text when its name finds a data plot or the graph is gone,
        // else a reason saying the label is not drawn; the second lookup also passes the first
        // plot and says "other data plot" once that one was found.
        const QPointer<TTDXXYGraph> graph(Graph());
        DocumentReading::NoteName(element, QStringLiteral("plotint1"), PlotInt1, [graph, name = PlotInt1] {
            return !graph || dynamic_cast<TTDXXYPlotData*>(graph->LastPlotByName(name))
                ? QString()
                : NamesNothingReason(name, QStringLiteral("data plot"), QStringLiteral("the label is not drawn"));
        });
        DocumentReading::NoteName(element, QStringLiteral("plotint2"), PlotInt2, [graph, first = PlotInt1, name = PlotInt2] {
            if (!graph)
                return QString();
            const auto* other = dynamic_cast<TTDXXYPlotData*>(graph->LastPlotByName(first));
            return dynamic_cast<TTDXXYPlotData*>(graph->LastPlotByName(name, other))
                ? QString()
                : NamesNothingReason(name, other ? QStringLiteral("other data plot") : QStringLiteral("data plot"),
                                     QStringLiteral("the label is not drawn"));
        });
    }
}

// Defaults are left out: luPlot units, off flags, empty axis texts and blank plot names; x and y
// are always written, plot names trimmed.
void TTDXXYLabel::WriteXML(TDomElement& element)
{
    TTDXXYGraphComponent::WriteXML(element);
    element.setAttribute(QStringLiteral("x"), X.Text());
    element.setAttribute(QStringLiteral("y"), Y.Text());
    WriteLook(element);
    if (Units != luPlot)
        element.setAttribute(QStringLiteral("units"), UnitNames[std::size_t(Units)].toString());
    WriteFormulaLook(element);
    setFlag(element, QStringLiteral("extendx"), ExtendX);
    setFlag(element, QStringLiteral("extendy"), ExtendY);
    setFlag(element, QStringLiteral("labelx"), LabelXAxis);
    setFlag(element, QStringLiteral("labely"), LabelYAxis);
    if (!LabelXText.isEmpty())
        element.setAttribute(QStringLiteral("labelxtext"), LabelXText);
    if (!LabelYText.isEmpty())
        element.setAttribute(QStringLiteral("labelytext"), LabelYText);
    if (!PlotInt1.trimmed().isEmpty())
        element.setAttribute(QStringLiteral("plotint1"), PlotInt1.trimmed());
    if (!PlotInt2.trimmed().isEmpty())
        element.setAttribute(QStringLiteral("plotint2"), PlotInt2.trimmed());
}

// offset is non-zero only for tick units: for luXTick, X "3" and Y "(0,5)" give x 3, y 0 and
// offset 5; luYTick also reads its position from X but puts it in y.
void TTDXXYLabel::ComputeLocation(double& x, double& y, int& offset)
{
    offset = 0;
    switch (Units) {
    case luPlot:
    case luGraph:
        // Plot and graph units evaluate alike and differ only in the location unit set in
        // AddToControl.
        x = firstOf(X.EvaluateValue());
        y = secondOf(Y.EvaluateValue());
        break;
    case luIntersect: {
        // A number line's label has no graph of data plots.
        const TKvGraphPt p = Graph() ? Graph()->DataPlotIntersection(PlotInt1, PlotInt2) : TKvGraphPt{NaN, NaN};
        x = p.X;
        y = p.Y;
        break;
    }
    case luXTick:
        x = firstOf(X.EvaluateValue());
        y = 0;
        offset = roundedOffset(secondOf(Y.EvaluateValue()));
        break;
    case luYTick:
        y = firstOf(X.EvaluateValue());
        x = 0;
        offset = roundedOffset(secondOf(Y.EvaluateValue()));
        break;
    }
}

void TTDXXYLabel::AddToGraph(TTDXXYGraphControl& control)
{
    AddToControl(control);
}

TKvGraphLabel* TTDXXYLabel::AddToControl(TKvCustomGraph& control)
{
    TTDXProblem* problem = m_host ? m_host->Problem() : nullptr;
    try {
        setOwner(X, problem);
        setOwner(Y, problem);
        // Built before the coordinates are evaluated, since they may call plot properties through
        // the helper.
        if (m_aux)
            m_aux->BuildGraphPolylines();
        double x = 0, y = 0;
        int offset = 0;
        ComputeLocation(x, y, offset);
        // No place, such as an intersection not found, means no label and no error.
        if (std::isnan(x) || std::isnan(y))
            return nullptr;
        auto* base = dynamic_cast<TTDXXYGraphBase*>(m_host);
        // Colours go through MapColor only when the host is a TTDXXYGraphBase.
        const std::function<TColor(TColor)> map = [base](TColor c) { return base ? base->MapColor(c) : c; };
        // A text that cannot be expanded is shown as written, and named.
        auto expand = [this](const QString& attribute, const QString& text) {
            return m_host->ExpandOrWritten(TTDXNamedObject::WrittenAs(MistakeName(attribute), text), text, false,
                                           Formula ? 16 : 0);
        };
        auto* label = Component::create<TKvGraphLabel>(&control);
        label->SetText(expand(QStringLiteral("text"), Text));
        ApplyLook(*label, map);
        label->SetLocationX(x);
        label->SetLocationY(y);
        // The offset is added to the part's current margin: a margin of 4 with offset 5 becomes 9.
        if (Units == luXTick || Units == luYTick)
            label->SetLabelMargin(label->LabelMargin() + offset);
        // Intersection places are plot coordinates, so luIntersect maps to PlotCoords.
        static constexpr TKvGraphLocationUnits units[] = {PlotCoords, GraphPercent, PlotCoords, XAxis, YAxis};
        label->SetLocationUnits(units[Units]);
        label->SetExtendToXAxis(ExtendX);
        label->SetExtendToYAxis(ExtendY);
        label->SetLabelXAxis(LabelXAxis);
        label->SetLabelYAxis(LabelYAxis);
        label->SetLabelX(expand(QStringLiteral("labelxtext"), LabelXText));
        label->SetLabelY(expand(QStringLiteral("labelytext"), LabelYText));
        return label;
    } catch (const std::exception& e) {
        // Its place cannot be worked out for the values drawn (one that does not read was
        // named with the load).
        if (m_host && !m_host->SaidUnreadable(MistakeName(QStringLiteral("x")))
            && !m_host->SaidUnreadable(MistakeName(QStringLiteral("y"))))
            m_host->LogEvaluationMistake(TTDXNamedObject::WrittenAs(MistakeName(QStringLiteral("text")), Text), e,
                                         QStringLiteral("the label is not drawn"));
        // Both error lines appear whenever there is a problem, even when the mistake above was not
        // logged.
        if (problem) {
            problem->ShowError(QStringLiteral("Error creating graph label <%1> for graph %2.")
                                   .arg(Text, m_host ? m_host->Name() : QString()));
            problem->ShowError(exceptionText(e));
        }
        return nullptr;
    }
}

// ---------------------------------------------------------------- shape

TTDXXYShape::TTDXXYShape(TTDXXYGraph* graph)
    : TTDXXYGraphComponent(graph), CondExpr(graph ? graph->Problem() : nullptr)
{
}

TTDXXYShape::~TTDXXYShape() = default;

// Dropping the computed vertices makes the next use recompute them with the new point.
TTDXXYPlotDataPoint* TTDXXYShape::AddPoint(int index)
{
    TTDXXYPlotDataPoint* raw = InsertDataPoint(m_points, this, index);
    m_vertices.clear();
    return raw;
}

int TTDXXYShape::ComputedPointCount()
{
    // With no points the cache stays empty, so each call reruns ComputePoints.
    if (m_vertices.empty())
        ComputePoints();
    return int(m_vertices.size());
}

TKvGraphPt TTDXXYShape::ComputedPoint(int index)
{
    if (m_vertices.empty())
        ComputePoints();
    // index counts computed vertices, which outnumber points when a point gives arrays; an index
    // out of range throws from at.
    return m_vertices.at(std::size_t(index));
}

std::unique_ptr<TXYAuxGrapher> TTDXXYShape::MakeGrapher()
{
    if (!Graph())
        return nullptr;
    std::unique_ptr<TXYAuxGrapher> aux = MakeXYAuxGrapher(*Graph());
    if (!aux)
        return nullptr;
    aux->BuildGraphPolylines();
    // Indexed objects resolve by number to computed vertices, so a point's expressions can read
    // earlier vertices.
    aux->SetOnResolveIndexedObject(
        [this](TTDXExpr*, int number, Value& result, const Value&, const QString& property) {
            return PointProperty(number, property, result);
        });
    return aux;
}

Value TTDXXYShape::EvaluateWithGrapher(TTDXExpression& expr, TXYAuxGrapher* aux)
{
    // Set on every evaluation so the expression follows the graph's current problem.
    setOwner(expr, Graph() ? Graph()->Problem() : nullptr);
    return evaluateWith(expr, aux);
}

void TTDXXYShape::ComputePoints()
{
    if (!m_vertices.empty())
        return;
    // One helper serves every point of this pass and is freed at its end.
    std::unique_ptr<TXYAuxGrapher> aux = MakeGrapher();
    // Entries not reached yet read (0, 0) while the points are computed.
    m_vertices.assign(m_points.size(), TKvGraphPt{0, 0});
    std::size_t k = 0;
    for (const auto& point : m_points) {
        try {
            const Value xv = EvaluateWithGrapher(point->X, aux.get());
            Value yv;
            Value xs = xv, ys;
            // A pair in x supplies y only when the Y text is blank: x "(1,2)" with Y "" gives
            // (1,2), with Y "5" gives (1,5).
            if (IsOrderedPair(xv)) {
                xs = xv.pairItem1();
                ys = point->Y.Text().trimmed().isEmpty() ? xv.pairItem2() : Value();
            }
            // Y is evaluated when x was not a pair or Y has text; a pair result gives its second
            // item.
            if (ys.isEmpty()) {
                yv = EvaluateWithGrapher(point->Y, aux.get());
                ys = IsOrderedPair(yv) ? yv.pairItem2() : yv;
            }
            if (xs.isArray() || ys.isArray()) {
                if (!xs.isArray() || !ys.isArray())
                    throw Exception(QStringLiteral("The x and y values of a shape point must both be arrays"));
                // Every entry is made before the vertices grow, so a failing element leaves
                // one undefined entry and no unfilled ones.
                const std::size_t n = std::max(xs.arraySize(), ys.arraySize());
                // Shorter arrays are padded with NaN: x [1,2,3] and y [4,5] give (1,4), (2,5) and
                // (3,NaN), and that NaN keeps the shape from being drawn.
                TKvGraphPtArray entries;
                entries.reserve(n);
                for (std::size_t i = 0; i < n; ++i)
                    entries.push_back({i < xs.arraySize() ? xs.arrayItems()[i].toDouble() : NaN,
                                       i < ys.arraySize() ? ys.arrayItems()[i].toDouble() : NaN});
                // Two empty arrays still fill the point's slot, with an undefined vertex.
                if (entries.empty()) {
                    m_vertices[k] = {NaN, NaN};
                    ++k;
                    continue;
                }
                m_vertices[k] = entries[0];
                // The other entries go in after slot k, pushing later placeholders along, so k
                // moves past all n entries.
                m_vertices.insert(m_vertices.begin() + std::ptrdiff_t(k) + 1, entries.begin() + 1, entries.end());
                k += n;
            } else {
                m_vertices[k] = {xs.toDouble(), ys.toDouble()};
                ++k;
            }
        } catch (const std::exception&) {
            // A failing point becomes an undefined vertex, which later stops AddToGraph from
            // drawing the shape.
            m_vertices[k] = {NaN, NaN};
            ++k;
        }
    }
}

bool TTDXXYShape::PointProperty(int number, const QString& property, Value& result) const
{
    // Numbers count from 1: number 2 with property "Y" (any ASCII case) gives the second vertex's
    // y, an empty property gives the pair, and any other property gives no answer.
    if (number < 1 || number > int(m_vertices.size()))
        return false;
    const TKvGraphPt& p = m_vertices[std::size_t(number - 1)];
    if (ascii::equal(property, u"x"))
        result = Value::fromDouble(p.X);
    else if (ascii::equal(property, u"y"))
        result = Value::fromDouble(p.Y);
    else if (property.isEmpty())
        result = MakeOrderedPair(Value::fromDouble(p.X), Value::fromDouble(p.Y));
    else
        return false;
    return true;
}

QString TTDXXYShape::GetDescription() const
{
    QString text;
    for (const auto& p : m_points) {
        // Stops only once the text passes 50 characters, so it can run somewhat past 50 before
        // "...".
        if (text.size() > 50) {
            text += QStringLiteral("...");
            break;
        }
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += QStringLiteral("{%1, %2}").arg(p->X.Text(), p->Y.Text());
    }
    return text;
}

void TTDXXYShape::ReadXML(const TDomElement& element)
{
    TTDXXYGraphComponent::ReadXML(element);
    LineColor = AttrToColor(element.getAttribute(u"linecolor"), clBlack);
    FillColor = AttrToColor(element.getAttribute(u"fillcolor"), clBlack);
    CondLineColor = AttrToColor(element.getAttribute(u"condlinecolor"), clBlack);
    CondFillColor = AttrToColor(element.getAttribute(u"condfillcolor"), clBlack);
    setOwner(CondExpr, Graph() ? Graph()->Problem() : nullptr);
    CondExpr.SetText(element.getAttribute(u"condexpr"));
    m_points.clear();
    for (const TDomElement* data : element.childElements()) {
        if (!data->nameIs(u"data"))
            continue;
        for (const TDomElement* pt : data->childElements()) {
            if (!pt->nameIs(u"pt"))
                continue;
            // More than MaxChildren points, counted over all data elements, throws and ends the
            // read.
            if (m_points.size() >= std::size_t(TTDXXYGraph::MaxChildren))
                throw Exception(QStringLiteral("A shape holds at most %1 points").arg(TTDXXYGraph::MaxChildren));
            AddPoint(-1)->ReadXML(*pt);
        }
    }
    // Needed when no point is read, since otherwise only AddPoint clears the cache.
    m_vertices.clear();
}

void TTDXXYShape::WriteXML(TDomElement& element)
{
    TTDXXYGraphComponent::WriteXML(element);
    const std::pair<const char*, TColor> colours[] = {
        {"linecolor", LineColor}, {"fillcolor", FillColor}, {"condlinecolor", CondLineColor},
        {"condfillcolor", CondFillColor}};
    // Black is omitted, matching the black ReadXML falls back to.
    for (const auto& [name, c] : colours)
        if (c != clBlack)
            element.setAttribute(QString::fromLatin1(name), ColorText(c));
    if (!CondExpr.Text().trimmed().isEmpty())
        element.setAttribute(QStringLiteral("condexpr"), CondExpr.Text());
    TDomElement* data = element.appendElement(QStringLiteral("data"));
    // Empty points are not written; the data element is written even with none.
    for (const auto& p : m_points)
        if (!p->IsEmpty())
            p->WriteXML(*data->appendElement(QStringLiteral("pt")));
}

bool TTDXXYShape::ConditionHolds()
{
    // A blank condition is false, so the shape keeps its own colours.
    if (CondExpr.Text().trimmed().isEmpty())
        return false;
    // A fresh helper per call lets the condition read plots and the computed vertices.
    std::unique_ptr<TXYAuxGrapher> aux = MakeGrapher();
    try {
        return EvaluateWithGrapher(CondExpr, aux.get()).toBool();
    } catch (const std::exception& e) {
        if (TTDXXYGraph* graph = Graph())
            graph->LogEvaluationMistake(TTDXNamedObject::WrittenAs(MistakeName(QStringLiteral("condexpr")), CondExpr.Text()),
                                        e, QStringLiteral("the condition is taken as false (the shape keeps its own colours)"));
        return false;
    }
}

void TTDXXYShape::AddToGraph(TTDXXYGraphControl& control)
{
    try {
        ComputePoints();
        // One undefined vertex means no shape at all, and no error.
        for (const TKvGraphPt& p : m_vertices)
            if (std::isnan(p.X) || std::isnan(p.Y))
                return;
        auto* shape = Component::create<TKvGraphShape>(&control);
        const bool cond = ConditionHolds();
        // The condition picks between the normal and conditional colours; clNone then turns
        // outline or fill off.
        const TColor line = cond ? CondLineColor : LineColor;
        const TColor fill = cond ? CondFillColor : FillColor;
        // Shapes keep their own colours in every graph style.
        shape->SetOutlined(line != clNone);
        shape->SetLineColor(OpaqueColor32(line));
        shape->SetFilled(fill != clNone);
        shape->SetFillColor(OpaqueColor32(fill));
        shape->SetVisible(Visible);
        for (const TKvGraphPt& p : m_vertices)
            shape->AddPoint(p);
        // Expanded through the graph when there is one, else used as written; trimmed either way.
        shape->Hint = Graph() ? Graph()->Expand(Title).trimmed() : Title.trimmed();
    } catch (const std::exception& e) {
        if (TTDXProblem* problem = Graph() ? Graph()->Problem() : nullptr) {
            problem->ShowError(QStringLiteral("Error creating graph shape <%1> for graph %2.")
                                   .arg(GetDescription(), Graph()->Name()));
            problem->ShowError(exceptionText(e));
        }
    }
}

// ---------------------------------------------------------------- region

TTDXXYRegion::TTDXXYRegion(TTDXXYGraph* graph)
    : TTDXXYGraphComponent(graph), X(graph ? graph->Problem() : nullptr), Y(graph ? graph->Problem() : nullptr)
{
    // Coordinates start at "0", and ReadXML also turns a missing or empty attribute into "0".
    X.SetText(QStringLiteral("0"));
    Y.SetText(QStringLiteral("0"));
}

QString TTDXXYRegion::GetDescription() const
{
    return QStringLiteral("%1 at {%2,%3}").arg(ColorText(Color), X.Text(), Y.Text());
}

void TTDXXYRegion::ReadXML(const TDomElement& element)
{
    TTDXXYGraphComponent::ReadXML(element);
    Color = AttrToColor(element.getAttribute(u"color"), clRed);
    ExprProblem* problem = Graph() ? Graph()->Problem() : nullptr;
    for (auto [e, name] : {std::pair{&X, u"x"}, std::pair{&Y, u"y"}}) {
        setOwner(*e, problem);
        const QString text = element.getAttribute(name);
        e->SetText(text.isEmpty() ? QStringLiteral("0") : text);
    }
    XOffset = AttrToInt(element.getAttribute(u"xoff"), 0);
    YOffset = AttrToInt(element.getAttribute(u"yoff"), 0);
}

void TTDXXYRegion::WriteXML(TDomElement& element)
{
    TTDXXYGraphComponent::WriteXML(element);
    element.setAttribute(QStringLiteral("x"), X.Text());
    element.setAttribute(QStringLiteral("y"), Y.Text());
    element.setAttribute(QStringLiteral("color"), ColorText(Color));
    element.setAttribute(QStringLiteral("xoff"), QString::number(XOffset));
    element.setAttribute(QStringLiteral("yoff"), QString::number(YOffset));
}

void TTDXXYRegion::AddToGraph(TTDXXYGraphControl& control)
{
    try {
        // An expression reporting IsEmpty places no region, and nothing is logged.
        if (X.IsEmpty() || Y.IsEmpty())
            return;
        ExprProblem* problem = Graph() ? Graph()->Problem() : nullptr;
        setOwner(X, problem);
        setOwner(Y, problem);
        // A place that cannot be worked out for the values drawn is named with its text.
        const auto value = [this](TTDXExpression& e, const QString& attribute) {
            try {
                return e.EvaluateValue().toDouble();
            } catch (const std::exception& error) {
                if (Graph())
                    Graph()->LogEvaluationMistake(TTDXNamedObject::WrittenAs(MistakeName(attribute), e.Text()), error,
                                                  QStringLiteral("the region is not filled"));
                // Rethrown after logging, so the outer handler also shows the error and no region
                // part is made.
                throw;
            }
        };
        const double x = value(X, QStringLiteral("x"));
        const double y = value(Y, QStringLiteral("y"));
        auto* region = Component::create<TKvGraphRegion>(&control);
        region->SetLocationX(x);
        region->SetLocationY(y);
        // Offsets beyond any screen are clamped, so doubling cannot overflow.
        region->SetOffsetX(2 * std::clamp(XOffset, -100000, 100000));
        // 150000 is clamped to 100000 and set as 200000; an offset of 3 becomes 6.
        region->SetOffsetY(2 * std::clamp(YOffset, -100000, 100000));
        region->SetColor(Graph() ? Graph()->MapColor(Color) : Color);
    } catch (const std::exception& e) {
        if (TTDXProblem* problem = Graph() ? Graph()->Problem() : nullptr) {
            problem->ShowError(QStringLiteral("Error creating graph region <%1> for graph %2.")
                                   .arg(GetDescription(), Graph()->Name()));
            problem->ShowError(exceptionText(e));
        }
    }
}

// ---------------------------------------------------------------- registration

void RegisterXYGraphComponents()
{
    // Each element name maps to a factory building that component for its graph.
    TTDXXYGraph::RegisterComponentKind(QStringLiteral("label"), [](TTDXXYGraph* graph) {
        return std::make_unique<TTDXXYLabel>(graph);
    });
    TTDXXYGraph::RegisterComponentKind(QStringLiteral("shape"), [](TTDXXYGraph* graph) {
        return std::make_unique<TTDXXYShape>(graph);
    });
    TTDXXYGraph::RegisterComponentKind(QStringLiteral("region"), [](TTDXXYGraph* graph) {
        return std::make_unique<TTDXXYRegion>(graph);
    });
}

} // namespace rir
