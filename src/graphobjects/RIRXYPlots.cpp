/*
 * Holds the shared base of XY graph plots and three of the plot kinds: function f(x), parametric
 * (x(t), y(t)) and linear ax+by=c. The base reads and writes the shared line attributes and an
 * optional interaction, and keeps the markers that label points. Each kind's AddToGraph makes a
 * TKvGraphFunction and hands it callbacks that evaluate the plot's expressions. Those callbacks
 * check the plot's life token, so once the plot is destroyed they draw nothing. Polylines returns
 * sampled points for the same curves without drawing them. The graph's operations here describe
 * changed interaction parameters, find a linear plot's end points and register all six plot kinds
 * by type name.
 */
#include "graphobjects/RIRXYPlots.h"

#include "figures/AbsElem.h"
#include "graph/KvGraphAxis.h"
#include "graphobjects/RIRXYPlotData.h"
#include "graphobjects/RIRXYPlotHistogram.h"
#include "graphobjects/RIRXYInteraction.h"
#include "graph/KvGraphFunction.h"
#include "graph/KvGraphLabel.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/DocumentReading.h"
#include "problem/RIRElement.h"
#include "problem/RIRProblem.h"
#include "problem/RIRVariable.h"
#include "utils/KvMath.h"

#include <cmath>
#include <exception>

namespace rir {

namespace {

// The index in this list is the TKvGRLineStyle value, 0 to 3.
const QStringList& lineStyleNames()
{
    static const QStringList names{QStringLiteral("Solid"), QStringLiteral("Dashed"), QStringLiteral("Dotted"),
                                   QStringLiteral("Dashdot")};
    return names;
}

// Lets the expression use only the one symbol (any case); any other name fails its parse.
void restrictSymbol(TTDXExpression& e, double* current, const QString& symbol)
{
    // Any name other than the symbol raises at parse time, with a message naming both.
    e.SetOnSymbolicVariable([symbol](TTDXExpr*, const QString& name) {
        if (!ascii::equal(name, symbol))
            throw Exception(QStringLiteral("Invalid variable name: %1. Expression must be a function of %2.")
                                .arg(name, symbol));
    });
    // The value is read through the pointer each time the expression is evaluated, so the caller
    // sets the member (CurrentX or CurrentT) before every evaluation.
    e.SetOnSymbolicValue([current](TTDXExpr*, const QString&) { return Value(*current); });
}

const QString One = QStringLiteral("1");

// The samples of a grapher's polyline: n values from min to max.
constexpr int PolylineSamples = 200;

} // namespace

// ---- markers ----

TKvGraphLabel* MarkDataPoint(const TTDXPlotMarker& marker, TTDXXYGraphControl& control, const TKvGraphPt& point)
{
    // Returns null, and makes no label, for a point with a NaN coordinate or one outside either
    // axis range. The negated test also rejects the point when an axis bound is NaN.
    if (std::isnan(point.X) || std::isnan(point.Y))
        return nullptr;
    const TKvGraphAxis& ax = control.AxisX();
    const TKvGraphAxis& ay = control.AxisY();
    if (!(point.X >= ax.Minimum() && point.X <= ax.Maximum() && point.Y >= ay.Minimum() && point.Y <= ay.Maximum()))
        return nullptr;
    auto* label = Component::create<TKvGraphLabel>(&control);
    label->SetLocationUnits(PlotCoords);
    label->SetLocationX(point.X);
    label->SetLocationY(point.Y);
    label->SetSymbol(grCircle);
    label->SetSymbolSize(3);
    label->SetSymbolColor(marker.Color);
    label->SetSymbolBackground(marker.Color);
    label->SetExtendToXAxis(true);
    label->SetExtendToYAxis(true);
    label->SetLabelXAxis(true);
    label->SetLabelYAxis(true);
    label->SetOnTop(true);
    return label;
}

// ---- plot base ----

TTDXXYPlot::TTDXXYPlot(TTDXXYGraph* graph) : TTDXXYGraphComponent(graph) {}

TTDXXYPlot::~TTDXXYPlot() = default;

QString TTDXXYPlot::LineStyleName(TKvGRLineStyle style)
{
    // An out-of-range style is clamped, so 7 gives "Dashdot" and -1 gives "Solid".
    return lineStyleNames()[std::clamp(int(style), 0, 3)];
}

TKvGRLineStyle TTDXXYPlot::LineStyleFromName(const QString& name)
{
    // A negative index from NameIndex becomes 0, that is Solid.
    return TKvGRLineStyle(std::max(0, NameIndex(name, lineStyleNames(), 0)));
}

void TTDXXYPlot::ReadXML(const TDomElement& element)
{
    TTDXXYGraphComponent::ReadXML(element);
    LineColor = AttrToColor(element.getAttribute(u"linecolor"), clBlack);
    // The default is the line colour just read, so this must come after linecolor. WriteXML writes
    // shiftcolor only when it differs, which keeps the pair stable over a round trip.
    ShiftColor = AttrToColor(element.getAttribute(u"shiftcolor"), LineColor);
    LineStyle = LineStyleFromName(element.getAttribute(u"linestyle"));
    NoRegion = AttrToBool(element.getAttribute(u"noregion"), false);
    ArrowBegin = AttrToBool(element.getAttribute(u"arrowbegin"), false);
    ArrowEnd = AttrToBool(element.getAttribute(u"arrowend"), false);
    // The old interaction is dropped, so re-reading an element without one leaves none. The child
    // is found in any case, which also matches the "Interaction" that WriteXML writes.
    m_interaction.reset();
    if (const TDomElement* child = element.firstChildElementIgnoreCase(u"interaction")) {
        m_interaction = std::make_unique<TTDXXYInteraction>(Graph());
        m_interaction->ReadXML(*child);
    }
}

void TTDXXYPlot::WriteXML(TDomElement& element)
{
    element.setAttribute(QStringLiteral("type"), PlotType());
    TTDXXYGraphComponent::WriteXML(element);
    element.setAttribute(QStringLiteral("linecolor"), ColorText(LineColor));
    if (ShiftColor != LineColor)
        element.setAttribute(QStringLiteral("shiftcolor"), ColorText(ShiftColor));
    element.setAttribute(QStringLiteral("linestyle"), LineStyleName(LineStyle));
    if (NoRegion)
        element.setAttribute(QStringLiteral("noregion"), One);
    if (ArrowBegin)
        element.setAttribute(QStringLiteral("arrowbegin"), One);
    if (ArrowEnd)
        element.setAttribute(QStringLiteral("arrowend"), One);
    // An empty interaction is not written, so reading back gives no interaction at all.
    if (HasInteraction())
        m_interaction->WriteXML(*element.appendElement(QStringLiteral("Interaction")));
}

TTDXXYInteraction* TTDXXYPlot::CreateInteraction()
{
    // Created on first use; later calls return the same object.
    if (!m_interaction)
        m_interaction = std::make_unique<TTDXXYInteraction>(Graph());
    return m_interaction.get();
}

bool TTDXXYPlot::HasInteraction() const
{
    return m_interaction && !m_interaction->IsEmptyInteraction();
}

void TTDXXYPlot::GetPointsAtX(bool, TKvGraphPtArray& points, double)
{
    points.clear();
}

void TTDXXYPlot::GetPointsAtY(bool, TKvGraphPtArray& points, double)
{
    points.clear();
}

TTDXPlotMarker* TTDXXYPlot::FindOrAddMarker(int kind, TTDXXYPlot* sourcePlot, int linkType, double value)
{
    // The list is allocated on first use. A marker with the same kind, source plot, link type and
    // value (by SameValue) is reused rather than added again.
    if (!m_markers)
        m_markers = std::make_unique<std::vector<std::unique_ptr<TTDXPlotMarker>>>();
    for (const auto& m : *m_markers)
        if (m->Kind == kind && m->SourcePlot == sourcePlot && m->LinkType == linkType && SameValue(m->Value, value))
            return m.get();
    auto marker = std::make_unique<TTDXPlotMarker>();
    marker->Kind = kind;
    marker->SourcePlot = sourcePlot;
    // The life token lets the marker tell later whether its source plot still exists.
    if (sourcePlot)
        marker->SourceAlive = sourcePlot->LifeToken();
    marker->LinkType = linkType;
    marker->Value = value;
    m_markers->push_back(std::move(marker));
    return m_markers->back().get();
}

QString TTDXXYPlot::CurrentParamText() const
{
    return m_interaction ? m_interaction->CurrentText : QString();
}

QString TTDXXYPlot::RememberedParamText() const
{
    return m_interaction ? m_interaction->RememberedText : QString();
}

ExprProblem* TTDXXYPlot::ExprOwner() const
{
    return Graph() ? Graph()->Problem() : nullptr;
}

TTDXExpression TTDXXYPlot::NewExpression() const
{
    // The expression is bound to the problem known at construction; each ReadXML sets the owner
    // again before setting the texts.
    return TTDXExpression::CreateSubstituting(ExprOwner());
}

TKvGraphFunction* TTDXXYPlot::AddCurve(TTDXXYGraphControl& control, int type)
{
    auto* f = Component::create<TKvGraphFunction>(&control);
    f->SetFunctionType(TKvGraphFunctionType(type));
    // The colour goes through the graph's colour mapping.
    f->SetColor(Mapped(LineColor));
    f->SetLineStyle(LineStyle);
    f->SetNoRegion(NoRegion);
    f->SetVisible(Visible);
    return f;
}

TColor TTDXXYPlot::Mapped(TColor color) const
{
    return Graph() ? Graph()->MapColor(color) : color;
}

QString TTDXXYPlot::HintText() const
{
    return (Graph() ? Graph()->Expand(Title) : Title).trimmed();
}

double TTDXXYPlot::Evaluate(TTDXExpression& e)
{
    return e.EvaluateValue().toDouble();
}

// The bound changes only when the expression evaluates to a number. A failure or NaN leaves the
// value the caller put in.
void TTDXXYPlot::EvaluateBound(TTDXExpression& e, double& bound)
{
    try {
        const double v = Evaluate(e);
        if (!std::isnan(v))
            bound = v;
    } catch (const std::exception&) {
        // the bound keeps the value the part proposed
    }
}

namespace {

// The graph's range of one axis from its settings, without messages; false when it fails.
bool graphRange(TTDXXYGraph* graph, bool isX, double& min, double& max)
{
    // min and max may be written even when this returns false. Their order is not checked.
    if (!graph)
        return false;
    try {
        const TTDXXYAxisSettings& a = isX ? graph->X : graph->Y;
        TTDXExpression e = TTDXExpression::CreateSubstituting(graph->Problem());
        e.SetText(a.Min);
        min = e.EvaluateValue().toDouble();
        e.SetText(a.Max);
        max = e.EvaluateValue().toDouble();
        return std::isfinite(min) && std::isfinite(max);
    } catch (const std::exception&) {
        return false;
    }
}

// e's number for one sample of a curve's drawing. The first sample of each drawing brings e's
// parsed tree up to date with the problem's values (its references expanded and compared);
// the later ones evaluate that tree as it stands, since no value changes while one picture is
// drawn. Outside a drawing (drawing 0) every call checks. checkedIn is the drawing whose
// check held, kept by the caller for one curve.
double evaluateInDrawing(TTDXExpression& e, quint64 drawing, quint64& checkedIn)
{
    // Fast path: later samples of the same drawing evaluate the parsed tree directly. Without a
    // tree they fall through to the full evaluation.
    if (drawing != 0 && drawing == checkedIn) {
        if (const TTDXExpr* tree = e.Tree())
            return tree->Evaluate().toDouble();
    }
    // The mark is cleared before evaluating, so a sample that raises leaves it 0 and the next
    // sample checks again.
    checkedIn = 0;
    const double v = e.EvaluateValue().toDouble();
    checkedIn = drawing;
    return v;
}

// n evenly spaced values from min to max, each giving a point unless it fails.
template <typename PointAt>
TKvGraphPtArray sample(double min, double max, PointAt pointAt)
{
    TKvGraphPtArray points;
    if (!std::isfinite(min) || !std::isfinite(max))
        return points;
    // 200 samples include both ends: from 0 to 199 the step is 1. When min equals max, every
    // sample lands on the same x.
    const double step = (max - min) / (PolylineSamples - 1);
    for (int i = 0; i < PolylineSamples; ++i) {
        try {
            const TKvGraphPt p = pointAt(min + step * i);
            if (std::isfinite(p.X) && std::isfinite(p.Y))
                points.push_back(p);
        } catch (const std::exception&) {
            // A sample that does not evaluate is a gap in the curve.
        }
    }
    return points;
}

} // namespace

// ---- function plot ----

TTDXXYPlotFunc::TTDXXYPlotFunc(TTDXXYGraph* graph)
    : TTDXXYPlot(graph), Fx(NewExpression()), Min(NewExpression()), Max(NewExpression())
{
    // Only Fx is limited to x; Min and Max may use any name.
    restrictSymbol(Fx, &CurrentX, QStringLiteral("x"));
}

void TTDXXYPlotFunc::ReadXML(const TDomElement& element)
{
    TTDXXYPlot::ReadXML(element);
    for (TTDXExpression* e : {&Fx, &Min, &Max})
        e->SetOwner(ExprOwner());
    Fx.SetText(element.getAttribute(u"fx"));
    Min.SetText(element.getAttribute(u"min"));
    Max.SetText(element.getAttribute(u"max"));
    CustomLimits = AttrToBool(element.getAttribute(u"customlimits"), false);
    // Without its function (a misspelled attribute) the plot draws nothing.
    if (!element.hasAttribute(u"fx")) {
        QStringList others;
        for (const auto& a : element.attributes())
            if (!ascii::equal(a.name, u"type"))
                others << QStringLiteral("%1=\"%2\"").arg(a.name, QuotedText(a.value));
        const QString written = others.isEmpty() ? QString() : QStringLiteral("; %1 is written").arg(others.join(u' '));
        AttributeReading::NoteMistake(
            element, QStringLiteral("fx"), QString(),
            QStringLiteral("none is given (no fx attribute%1); the plot is not drawn").arg(written));
    }
}

void TTDXXYPlotFunc::VisitExpressions(const std::function<void(const QString&, const QString&)>& visit) const
{
    visit(QStringLiteral("fx"), Fx.Text());
    // The limits count only under "customlimits".
    if (CustomLimits) {
        visit(QStringLiteral("min"), Min.Text());
        visit(QStringLiteral("max"), Max.Text());
    }
}

void TTDXXYPlotFunc::WriteXML(TDomElement& element)
{
    TTDXXYPlot::WriteXML(element);
    element.setAttribute(QStringLiteral("fx"), Fx.Text());
    element.setAttribute(QStringLiteral("min"), Min.Text());
    element.setAttribute(QStringLiteral("max"), Max.Text());
    if (CustomLimits)
        element.setAttribute(QStringLiteral("customlimits"), One);
}

double TTDXXYPlotFunc::ValueAt(double x)
{
    // Each call evaluates Fx in full and raises when it fails.
    CurrentX = x;
    return Evaluate(Fx);
}

void TTDXXYPlotFunc::AddToGraph(TTDXXYGraphControl& control)
{
    // An empty function, or custom limits with an empty bound, adds no curve at all.
    if (Fx.Text().trimmed().isEmpty())
        return;
    if (CustomLimits && (Min.Text().trimmed().isEmpty() || Max.Text().trimmed().isEmpty()))
        return;
    nameIfNeverDrawn();
    auto* f = AddCurve(control, ftFofX);
    const std::weak_ptr<int> alive = LifeToken();
    // checked is kept per curve across calls, so each drawing checks Fx once (see
    // evaluateInDrawing). A sample that raises becomes a gap.
    f->OnGetFuncValue = [this, alive, checked = quint64(0)](TKvGraphFunction& curve, double x, TKvGraphPt& pt) mutable {
        if (alive.expired())
            return false;
        try {
            pt.X = x;
            CurrentX = x;
            pt.Y = evaluateInDrawing(Fx, curve.DrawingSerial(), checked);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    // Without custom limits, the range the part proposed stays as it is.
    f->OnGetFuncRange = [this, alive](TKvGraphFunction&, double& min, double& max, int&) {
        if (alive.expired() || !CustomLimits)
            return;
        EvaluateBound(Min, min);
        EvaluateBound(Max, max);
    };
    f->SetArrowBegin(ArrowBegin);
    f->SetArrowEnd(ArrowEnd);
    f->Hint = HintText();
}

void TTDXXYPlotFunc::nameIfNeverDrawn()
{
    TTDXXYGraph* graph = Graph();
    double min = 0, max = 0;
    // Nothing is logged when the graph's x range cannot be found.
    if (!graph || !graph->Problem() || !graphRange(graph, true, min, max))
        return;
    // A few x across the graph's range, none at a point a function often leaves out (0).
    constexpr int Probes = 5;
    std::exception_ptr failure;
    for (int i = 0; i < Probes; ++i) {
        try {
            ValueAt(min + (max - min) * (i + 0.37) / Probes);
            return;
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
    }
    // Drawn somewhere all the same: nothing to say.
    if (!sample(min, max, [this](double x) { return TKvGraphPt{x, ValueAt(x)}; }).empty())
        return;
    // Reached only when every probe raised and the 200 samples gave no finite point. The last
    // probe's failure is logged.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        graph->LogAttributeFailure(MistakeName(QStringLiteral("fx")), Fx.Text(), e, QStringLiteral("the plot is not drawn"));
    }
}

std::vector<TKvGraphPtArray> TTDXXYPlotFunc::Polylines()
{
    double min = 0, max = 0;
    if (!graphRange(Graph(), true, min, max))
        return {};
    if (CustomLimits) {
        // A bound that fails stays at plus or minus infinity, so it does not cut the range. For
        // example, graph -10..10 with min 0 and a failing max gives 0..10.
        double own = -INFINITY;
        EvaluateBound(Min, own);
        min = std::max(min, own);
        own = INFINITY;
        EvaluateBound(Max, own);
        max = std::min(max, own);
    }
    return {sample(min, max, [this](double x) { return TKvGraphPt{x, ValueAt(x)}; })};
}

// ---- parametric plot ----

TTDXXYPlotParam::TTDXXYPlotParam(TTDXXYGraph* graph)
    : TTDXXYPlot(graph), Xt(NewExpression()), Yt(NewExpression()), Min(NewExpression()), Max(NewExpression())
{
    // Both coordinates may use only t.
    restrictSymbol(Xt, &CurrentT, QStringLiteral("t"));
    restrictSymbol(Yt, &CurrentT, QStringLiteral("t"));
}

QString TTDXXYPlotParam::GetDescription() const
{
    return QStringLiteral("x(t)=") + Xt.Text() + QStringLiteral(", y(t)=") + Yt.Text();
}

void TTDXXYPlotParam::ReadXML(const TDomElement& element)
{
    TTDXXYPlot::ReadXML(element);
    for (TTDXExpression* e : {&Xt, &Yt, &Min, &Max})
        e->SetOwner(ExprOwner());
    Xt.SetText(element.getAttribute(u"xt"));
    Yt.SetText(element.getAttribute(u"yt"));
    Min.SetText(element.getAttribute(u"min"));
    Max.SetText(element.getAttribute(u"max"));
}

void TTDXXYPlotParam::VisitExpressions(const std::function<void(const QString&, const QString&)>& visit) const
{
    visit(QStringLiteral("xt"), Xt.Text());
    visit(QStringLiteral("yt"), Yt.Text());
    visit(QStringLiteral("min"), Min.Text());
    visit(QStringLiteral("max"), Max.Text());
}

void TTDXXYPlotParam::WriteXML(TDomElement& element)
{
    TTDXXYPlot::WriteXML(element);
    element.setAttribute(QStringLiteral("xt"), Xt.Text());
    element.setAttribute(QStringLiteral("yt"), Yt.Text());
    element.setAttribute(QStringLiteral("min"), Min.Text());
    element.setAttribute(QStringLiteral("max"), Max.Text());
}

TKvGraphPt TTDXXYPlotParam::PointAt(double t)
{
    // CurrentT is set once; Xt is evaluated before Yt, and either may raise.
    CurrentT = t;
    TKvGraphPt p;
    p.X = Evaluate(Xt);
    p.Y = Evaluate(Yt);
    return p;
}

void TTDXXYPlotParam::AddToGraph(TTDXXYGraphControl& control)
{
    auto* f = AddCurve(control, ftFofT);
    const std::weak_ptr<int> alive = LifeToken();
    // Xt and Yt each keep their own drawing mark.
    f->OnGetFuncValue = [this, alive, checkedX = quint64(0), checkedY = quint64(0)](TKvGraphFunction& curve, double t,
                                                                                  TKvGraphPt& pt) mutable {
        if (alive.expired())
            return false;
        try {
            CurrentT = t;
            const double x = evaluateInDrawing(Xt, curve.DrawingSerial(), checkedX);
            pt = {x, evaluateInDrawing(Yt, curve.DrawingSerial(), checkedY)};
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    f->OnGetFuncRange = [this, alive](TKvGraphFunction&, double& min, double& max, int& count) {
        if (alive.expired())
            return;
        // The part samples 200 values of t between the evaluated Min and Max.
        count = PolylineSamples;
        EvaluateBound(Min, min);
        EvaluateBound(Max, max);
    };
    f->Hint = HintText();
}

std::vector<TKvGraphPtArray> TTDXXYPlotParam::Polylines()
{
    // A bound that fails stays NaN, and sample then returns no points.
    double min = NAN, max = NAN;
    EvaluateBound(Min, min);
    EvaluateBound(Max, max);
    return {sample(min, max, [this](double t) { return PointAt(t); })};
}

// ---- linear plot ----

TTDXXYPlotLinear::TTDXXYPlotLinear(TTDXXYGraph* graph)
    : TTDXXYPlot(graph), A(NewExpression()), B(NewExpression()), C(NewExpression())
{
}

QString TTDXXYPlotLinear::GetDescription() const
{
    return QStringLiteral("(%1)x+(%2)y=%3").arg(A.Text(), B.Text(), C.Text());
}

void TTDXXYPlotLinear::ReadXML(const TDomElement& element)
{
    TTDXXYPlot::ReadXML(element);
    for (TTDXExpression* e : {&A, &B, &C})
        e->SetOwner(ExprOwner());
    A.SetText(element.getAttribute(u"a"));
    B.SetText(element.getAttribute(u"b"));
    C.SetText(element.getAttribute(u"c"));
}

void TTDXXYPlotLinear::VisitExpressions(const std::function<void(const QString&, const QString&)>& visit) const
{
    visit(QStringLiteral("a"), A.Text());
    visit(QStringLiteral("b"), B.Text());
    visit(QStringLiteral("c"), C.Text());
}

void TTDXXYPlotLinear::WriteXML(TDomElement& element)
{
    TTDXXYPlot::WriteXML(element);
    element.setAttribute(QStringLiteral("a"), A.Text());
    element.setAttribute(QStringLiteral("b"), B.Text());
    element.setAttribute(QStringLiteral("c"), C.Text());
}

void TTDXXYPlotLinear::AddToGraph(TTDXXYGraphControl& control)
{
    // Steep lines (and vertical ones, whose b is 0) are sampled along y.
    TKvGraphFunctionType type = ftFofY;
    try {
        // With a=1, b=2 the ratio is 0.5, so y=(c-x)/2 is sampled along x. With a=2, b=1 the ratio
        // is 2, and the line is sampled along y.
        const Value ratio = valueBinary(ValueOp::Divide, A.EvaluateValue(), B.EvaluateValue());
        if (std::fabs(ratio.toDouble()) < 1)
            type = ftFofX;
    } catch (const std::exception&) {
        // Coefficients that do not evaluate: the line is sampled along y, as a vertical one.
    }
    auto* f = AddCurve(control, type);
    const std::weak_ptr<int> alive = LifeToken();
    f->OnGetFuncValue = [this, alive, type](TKvGraphFunction&, double v, TKvGraphPt& pt) {
        if (alive.expired())
            return false;
        try {
            // The coefficients are evaluated again for every sample. A zero divisor gives a gap
            // instead of an infinite point.
            const double a = Evaluate(A), b = Evaluate(B), c = Evaluate(C);
            const double divisor = type == ftFofX ? b : a;
            if (divisor == 0)
                return false;
            if (type == ftFofX)
                pt = {v, (c - a * v) / b};
            else
                pt = {(c - b * v) / a, v};
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    f->Hint = HintText();
}

std::vector<TKvGraphPtArray> TTDXXYPlotLinear::Polylines()
{
    TKvGraphPt p1, p2;
    if (!Graph() || !Graph()->LinearPlotEndPoints(*this, p1, p2))
        return {};
    return {{p1, p2}};
}

// ---- the graph's operations on plots ----

bool TTDXXYGraph::HasInteractions() const
{
    // True when any plot has a non-empty interaction.
    for (const auto& p : m_plots)
        if (auto* plot = dynamic_cast<const TTDXXYPlot*>(p.get()); plot && plot->HasInteraction())
            return true;
    return false;
}

void TTDXXYGraph::ClearParamTexts()
{
    for (const auto& p : m_plots)
        if (auto* plot = dynamic_cast<TTDXXYPlot*>(p.get()); plot && plot->Interaction()) {
            plot->Interaction()->CurrentText.clear();
            plot->Interaction()->RememberedText.clear();
        }
}

namespace {

// Equal as single-precision numbers within 1e-4 of the smaller magnitude.
bool sameSingle(double a, double b)
{
    const float x = float(a), y = float(b);
    // When either value is 0 the tolerance is 0, so only exact equality counts. 1.0 and 1.00005
    // count as the same.
    return std::fabs(x - y) <= 1e-4f * std::min(std::fabs(x), std::fabs(y));
}

} // namespace

void TTDXXYGraph::DescribeChangedParams()
{
    // The texts are cleared first, so a parameter whose value came back to its remembered one no
    // longer appears.
    ClearParamTexts();
    TTDXProblem* problem = Problem();
    if (!problem)
        return;
    for (const auto& p : m_plots) {
        auto* plot = dynamic_cast<TTDXXYPlot*>(p.get());
        TTDXXYInteraction* interaction = plot ? plot->Interaction() : nullptr;
        if (!interaction)
            continue;
        for (int i = 0; i < interaction->ParamCount(); ++i) {
            TTDXXYParam* param = interaction->Param(i);
            // The variable linked on the parameter comes first; otherwise it is found by name.
            auto* variable = dynamic_cast<TTDXVariable*>(param->Variable ? param->Variable
                                                                         : problem->FindObject(param->VarName));
            const Value remembered = RememberedValue(param->VarName);
            // Only a variable with comments and a remembered value is described; its comments,
            // expanded, become the label.
            if (!variable || remembered.isEmpty() || variable->Comments.isEmpty())
                continue;
            try {
                const Value current = variable->GetValue();
                if (sameSingle(current.toDouble(), remembered.toDouble()))
                    continue;
                const QString name = Expand(variable->Comments) + QStringLiteral(" = ");
                const QString format = variable->GetFormat();
                // Lines are joined with CR LF. Each parameter adds one line to the current text
                // and one to the remembered text, so the two keep the same order.
                auto addLine = [](QString& text, const QString& line) {
                    if (!text.isEmpty())
                        text += QStringLiteral("\r\n");
                    text += line;
                };
                addLine(interaction->CurrentText, name + FormatNumber(format, current.toDouble()).trimmed());
                addLine(interaction->RememberedText, name + FormatNumber(format, remembered.toDouble()).trimmed());
            } catch (const std::exception&) {
                // a parameter whose value is no number is not described
            }
        }
    }
}

bool TTDXXYGraph::LinearPlotEndPoints(TTDXXYPlotLinear& plot, TKvGraphPt& p1, TKvGraphPt& p2)
{
    try {
        const double a = plot.A.EvaluateValue().toDouble();
        const double b = plot.B.EvaluateValue().toDouble();
        const double c = plot.C.EvaluateValue().toDouble();
        // When a and b are both about 0 there is no line to draw.
        if (std::fabs(a) < 1e-12 && std::fabs(b) < 1e-12)
            return false;
        double min = 0, max = 0;
        // Steep or vertical lines run between the y-axis ends, others between the x-axis ends. For
        // a=1, b=2, c=4 on x from -10 to 10 this gives (-10, 7) and (10, -3).
        if (std::fabs(b) < 1e-12 || std::fabs(a / b) >= 1) {
            if (!graphRange(this, false, min, max))
                return false;
            p1 = {(c - b * min) / a, min};
            p2 = {(c - b * max) / a, max};
        } else {
            if (!graphRange(this, true, min, max))
                return false;
            p1 = {min, (c - a * min) / b};
            p2 = {max, (c - a * max) / b};
        }
        return std::isfinite(p1.X) && std::isfinite(p1.Y) && std::isfinite(p2.X) && std::isfinite(p2.Y);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace rir

namespace rir {

void RegisterXYGraphPlots()
{
    // Each kind is registered under "plot:" plus its type name, which matches the PlotType values.
    // The wrapper returns each plot as the base component type.
    auto kind = [](const char* type, auto make) {
        TTDXXYGraph::RegisterComponentKind(QStringLiteral("plot:") + QLatin1String(type),
                                           [make](TTDXXYGraph* graph) -> std::unique_ptr<TTDXXYGraphComponent> {
                                               return make(graph);
                                           });
    };
    kind("function", [](TTDXXYGraph* g) { return std::make_unique<TTDXXYPlotFunc>(g); });
    kind("parametric", [](TTDXXYGraph* g) { return std::make_unique<TTDXXYPlotParam>(g); });
    kind("linear", [](TTDXXYGraph* g) { return std::make_unique<TTDXXYPlotLinear>(g); });
    kind("data", [](TTDXXYGraph* g) { return std::make_unique<TTDXXYPlotData>(g); });
    kind("normal", [](TTDXXYGraph* g) { return std::make_unique<TTDXXYPlotNormal>(g); });
    kind("histogram", [](TTDXXYGraph* g) { return std::make_unique<TTDXXYPlotHistogram>(g); });
}

} // namespace rir
