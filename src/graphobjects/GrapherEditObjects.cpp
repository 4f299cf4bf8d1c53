/*
 * Gives the grapher's editable objects their shared behaviour: expression points, coordinates
 * scaled to fractions of the graph's limits, placing a copy into a graph manager, XML reading and
 * writing, and the geometric tests behind rule properties. GenericPropertyTable pairs each
 * property name with a minimum argument count and a getter. GetPropertyValue finds a row, runs it,
 * and then applies a ".x"/".y" suffix or turns a point result into a comparison with the given
 * arguments. Most tests compare normalised coordinates against GrapherTolerance, so the tolerance
 * is a share of the axis span. Gaps holds the polyline indices that are not joined to the point
 * before them.
 */
#include "graphobjects/GrapherEditObjects.h"

#include "graph/GraphGeometry.h"
#include "graph/GraphManager.h"
#include "graph/GraphObjectUtils.h"
#include "graph/GraphObjects.h"
#include "graphobjects/GrapherShapes.h"
#include "platform/NumberText.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRElement.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <limits>

namespace rir {

namespace {

// Stands for "no value" from AlongPolyline; Intercept and InterceptSide test for it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Value Pair(double x, double y)
{
    return Value::pair(Value::fromDouble(x), Value::fromDouble(y));
}

Value PairOf(const TKvGraphPt& p)
{
    return Pair(p.X, p.Y);
}

// A grid coordinate: 1000 times the normalised value, rounded half to even, within +-1000.
int GridCoordinate(double normalized)
{
    // Example: 0.4567 gives 456.7, which rounds to 457, and 1.2 is clipped to 1000. The ±2000
    // corners that GridSideTest adds therefore lie wholly outside any point's range.
    double v = 1000 * normalized;
    // The negated comparison also catches NaN, which is pinned to -1000.
    if (!(v >= -1000))
        v = -1000;
    if (v > 1000)
        v = 1000;
    return int(std::nearbyint(v));
}

// Integer grid points, so the polygon test compares whole numbers in thousandths of the span.
struct GridPt {
    int X;
    int Y;
};

// Even-odd rule.
bool InsidePolygon(const std::vector<GridPt>& poly, const GridPt& p)
{
    bool inside = false;
    const std::size_t n = poly.size();
    // j trails i, so the first edge runs from the last vertex to the first. A ray from p toward
    // larger x flips the state at each edge it crosses. The half-open test on Y counts a vertex
    // lying on p's row only once.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const GridPt& a = poly[i];
        const GridPt& b = poly[j];
        if ((a.Y > p.Y) != (b.Y > p.Y)) {
            // The x where the edge meets p's row. b.Y differs from a.Y here, because the straddle
            // test above would have failed otherwise.
            const double x = double(b.X - a.X) * double(p.Y - a.Y) / double(b.Y - a.Y) + a.X;
            if (p.X < x)
                inside = !inside;
        }
    }
    return inside;
}

// A line with Extends runs past its points, so as a side boundary it has no ends.
bool IsWholeLine(const TTDXXYGraphEditObject* o)
{
    auto* line = dynamic_cast<const TTDXXYGraphEditLine*>(o);
    return line && line->Extends;
}

// Swaps a side kind for its opposite. This needs each pair (right/left, above/below) to be
// numbered so that the two differ only in bit 0.
int Opposite(int kind)
{
    return kind ^ 1;
}

bool SameText(QStringView a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

} // namespace

int ArgumentCount(const Value& arguments)
{
    return int(arguments.arraySize());
}

const Value& Argument(const Value& arguments, int index)
{
    return arguments.arrayItems().at(std::size_t(index));
}

bool EqualWithin(double a, double b, double e)
{
    if (e == 0)
        return std::fabs(a - b) <= std::min(std::fabs(a), std::fabs(b)) * 1e-12;
    return std::fabs(a - b) <= e;
}

// The direction in degrees in [0, 360). A zero dx always gives 90, whether dy is negative or zero,
// so vertical segments read as 90 in both directions. Example: dy = -1 and dx = 1 give -45, which
// becomes 315.
double DirectionAngle(double dy, double dx)
{
    if (dx == 0)
        return 90;
    double a = std::atan2(dy, dx) * 180 / M_PI;
    if (!std::isfinite(a))
        return 90;
    if (a < 0)
        a += 360;
    return a;
}

// ---- construction and points ----

TTDXXYGraphEditObject::TTDXXYGraphEditObject(TGrapherHost* grapher) : Grapher(grapher) {}

TTDXXYGraphEditObject::~TTDXXYGraphEditObject() = default;

// The evaluator captures the host held now. A point added while Grapher is null gets no evaluator.
TKvGraphExprPt* TTDXXYGraphEditObject::AddPoint()
{
    auto p = std::make_unique<TKvGraphExprPt>();
    if (TGrapherHost* g = Grapher)
        p->OnEvaluate = [g](const QString& text) { return g->EvaluatePointText(text); };
    Points.push_back(std::move(p));
    return Points.back().get();
}

TKvGraphExprPt* TTDXXYGraphEditObject::GetPoint(int index) const
{
    if (index < 0 || index >= PointCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return Points[std::size_t(index)].get();
}

TKvGraphPtArray TTDXXYGraphEditObject::GetPointArray() const
{
    TKvGraphPtArray out;
    out.reserve(Points.size());
    for (const auto& p : Points)
        out.push_back(p->GetXY());
    return out;
}

// Writes each point's current value back through SetXY and clears UseExpr. Because UseExpr is
// cleared, a later drawn copy is made movable.
void TTDXXYGraphEditObject::FreezePoints()
{
    UseExpr = false;
    for (const auto& p : Points)
        p->SetXY(p->GetXY());
}

// ---- normalised coordinates ----

void TTDXXYGraphEditObject::GetLimits(double& xMin, double& xMax, double& yMin, double& yMax) const
{
    // Without a host, or when the host gives no limits, a 0..10 square is used in both directions.
    if (!Grapher || !Grapher->GetGraphLimits(xMin, xMax, yMin, yMax)) {
        xMin = 0;
        xMax = 10;
        yMin = 0;
        yMax = 10;
    }
}

// Fetches the limits again on every call. Example: limits -10..10 and x = 5 give 0.75.
double TTDXXYGraphEditObject::NormX(double x) const
{
    double x0, x1, y0, y1;
    GetLimits(x0, x1, y0, y1);
    return (x - x0) / (x1 - x0);
}

double TTDXXYGraphEditObject::NormY(double y) const
{
    double x0, x1, y0, y1;
    GetLimits(x0, x1, y0, y1);
    return (y - y0) / (y1 - y0);
}

// Scales a length, not a position, so no offset is taken off. Example: limits -10..10 and d = 2
// give 0.1.
double TTDXXYGraphEditObject::XFraction(double d) const
{
    double x0, x1, y0, y1;
    GetLimits(x0, x1, y0, y1);
    return d / (x1 - x0);
}

double TTDXXYGraphEditObject::YFraction(double d) const
{
    double x0, x1, y0, y1;
    GetLimits(x0, x1, y0, y1);
    return d / (y1 - y0);
}

TKvGraphPtArray TTDXXYGraphEditObject::Normalized(const TKvGraphPtArray& points) const
{
    TKvGraphPtArray out;
    out.reserve(points.size());
    for (const TKvGraphPt& p : points)
        out.push_back(Normalized(p));
    return out;
}

bool TTDXXYGraphEditObject::NearPoint(const TKvGraphPt& p, const TKvGraphPt& q) const
{
    // Both points are normalised first, so the tolerance is a share of the graph's span.
    return PointDistance(Normalized(p), Normalized(q)) <= GrapherTolerance;
}

bool TTDXXYGraphEditObject::HasPointAt(double x, double y) const
{
    // Each axis is checked on its own, so a point counts inside a square of half-width
    // GrapherTolerance. NearPoint instead bounds PointDistance.
    const double nx = NormX(x), ny = NormY(y);
    for (const auto& p : Points) {
        const TKvGraphPt v = p->GetXY();
        if (EqualWithin(NormX(v.X), nx, GrapherTolerance) && EqualWithin(NormY(v.Y), ny, GrapherTolerance))
            return true;
    }
    return false;
}

double TTDXXYGraphEditObject::ValueX(const Value& v)
{
    // A pair gives its first item. A plain number stands for itself, so one number can serve as
    // either coordinate.
    return v.isPair() ? v.pairItem1().toDouble() : v.toDouble();
}

double TTDXXYGraphEditObject::ValueY(const Value& v)
{
    return v.isPair() ? v.pairItem2().toDouble() : v.toDouble();
}

bool TTDXXYGraphEditObject::SameX(const Value& a, const Value& b) const
{
    return EqualWithin(NormX(ValueX(a)), NormX(ValueX(b)), GrapherTolerance);
}

bool TTDXXYGraphEditObject::SameY(const Value& a, const Value& b) const
{
    return EqualWithin(NormY(ValueY(a)), NormY(ValueY(b)), GrapherTolerance);
}

bool TTDXXYGraphEditObject::SamePoint(const Value& a, const Value& b) const
{
    // Non-pairs never match here, although SameX and SameY accept plain numbers.
    if (!a.isPair() || !b.isPair())
        return false;
    return SameX(a, b) && SameY(a, b);
}

bool TTDXXYGraphEditObject::PointNearSegment(const Value& p, const Value& a, const Value& b) const
{
    if (!p.isPair() || !a.isPair() || !b.isPair())
        return false;
    const TKvGraphPt np = Normalized({ValueX(p), ValueY(p)});
    const TKvGraphPt na = Normalized({ValueX(a), ValueY(a)});
    const TKvGraphPt nb = Normalized({ValueX(b), ValueY(b)});
    return DistanceToSegment(na, nb, false, np.X, np.Y) <= GrapherTolerance;
}

void TTDXXYGraphEditObject::RaiseNotAProperty(const QString& name) const
{
    throw EGrapherProperty(QStringLiteral("@%1.%2 is not a valid property").arg(Name, name));
}

void TTDXXYGraphEditObject::RaiseTooFewArgs(const QString& name, int count) const
{
    throw EGrapherProperty(QStringLiteral("@%1.%2 needs at least %3 argument.").arg(Name, name).arg(count));
}

bool TTDXXYGraphEditObject::IsObjectRef(const Value& v)
{
    // Object references are texts that begin with '@'.
    return v.isText() && v.textValue().startsWith(QLatin1Char('@'));
}

TTDXXYGraphEditObject* TTDXXYGraphEditObject::FindEditObject(const QString& reference) const
{
    // A reference is "@name" or "@grapher:name", and the text before the first colon names another
    // grapher found through this host. Example: "@g2:line1" looks up the object "line1" in grapher
    // "g2". A lone "@" is kept as the name, because only longer texts lose the '@'.
    QString name = reference;
    if (name.size() > 1 && name.startsWith(QLatin1Char('@')))
        name.remove(0, 1);
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        if (!Grapher)
            return nullptr;
        TGrapherHost* other = Grapher->FindGrapher(name.left(colon));
        return other ? other->FindObject(name.mid(colon + 1)) : nullptr;
    }
    return Grapher ? Grapher->FindObject(name) : nullptr;
}

// ---- drawing ----

IEditableGraphObject* TTDXXYGraphEditObject::CreateGraphObject(TGraphManager& manager)
{
    // A kind below zero has no drawn form, and a manager without a factory draws nothing; both
    // give null.
    const int kind = DrawnKind();
    if (kind < 0 || !manager.Factory())
        return nullptr;
    return manager.Factory()->CreateObject(manager.Graph(), kind);
}

void TTDXXYGraphEditObject::CopyToGraphObject(TGraphManager& manager, IEditableGraphObject& drawn)
{
    for (const auto& p : Points) {
        TKvGraphExprPt* q = drawn.AddPoint();
        q->Assign(*p);
        // The evaluator is set explicitly after Assign, so the drawn point evaluates its texts
        // through the same host.
        q->OnEvaluate = p->OnEvaluate;
    }
    drawn.SetColor(Color);
    // Points bound to expressions stay fixed in the drawing.
    drawn.SetMovable(!UseExpr);
    drawn.SetLineStyle(LineStyle);
    drawn.SetShowPoints(ShowPoints);
    const int kind = drawn.GetKind();
    // Labels and forced-visible points depend on kind lists held by the manager, so the same
    // object can draw differently in different managers.
    if (KindIn(manager.LabelKinds, kind)) {
        drawn.SetLabelText(&manager, LabelText.trimmed());
        if (LabelPositionSet) {
            if (TGraphObjectLabel* label = drawn.GetLabel()) {
                label->PositionSet = true;
                label->DX = LabelDX;
                label->DY = LabelDY;
                label->RefPoint = LabelRefPoint;
                // A reference point the object does not have leaves the label where it is.
                if (LabelRefPoint >= 0 && LabelRefPoint < PointCount() && label->PointCount() > 0) {
                    // The label's first point goes to the reference point plus the stored offset,
                    // in graph units.
                    const TKvGraphPt ref = GetPoint(LabelRefPoint)->GetXY();
                    label->GetPoint(0)->SetXY({ref.X + LabelDX, ref.Y + LabelDY});
                }
            }
        }
    }
    // This comes after SetShowPoints(ShowPoints), so a listed kind shows its points whatever the
    // object's own setting.
    if (KindIn(manager.ShowPointKinds, kind))
        drawn.SetShowPoints(true);
    if (manager.HidePointValues)
        if (auto* point = dynamic_cast<TGraphPointObject*>(drawn.GetObject()))
            point->DrawValues = false;
}

IEditableGraphObject* TTDXXYGraphEditObject::PlaceInGraph(TGraphManager& manager)
{
    // Null when no drawn object could be made. Otherwise the drawn object carries this object's
    // points and look.
    IEditableGraphObject* drawn = CreateGraphObject(manager);
    if (!drawn)
        return nullptr;
    CopyToGraphObject(manager, *drawn);
    return drawn;
}

// ---- XML ----

void TTDXXYGraphEditObject::WriteXML(TDomElement& element)
{
    // Points are written as their texts, not their values, so expressions survive a round trip.
    // The colour is always written; the other attributes appear only when they differ from their
    // defaults.
    element.setAttribute(QStringLiteral("type"), TypeName);
    if (UseExpr)
        element.setAttribute(QStringLiteral("useexpr"), QStringLiteral("1"));
    if (!LabelText.isEmpty())
        element.setAttribute(QStringLiteral("label"), LabelText);
    if (LabelPositionSet) {
        element.setAttribute(QStringLiteral("labelpositionset"), QStringLiteral("true"));
        element.setAttribute(QStringLiteral("labeldx"), numtext::formatGeneral(LabelDX));
        element.setAttribute(QStringLiteral("labeldy"), numtext::formatGeneral(LabelDY));
        element.setAttribute(QStringLiteral("labelrefpoint"), numtext::formatInt(LabelRefPoint));
    }
    // Only style 1 is recorded, as "dashed"; any other LineStyle writes nothing.
    if (LineStyle == 1)
        element.setAttribute(QStringLiteral("dashed"), QStringLiteral("1"));
    element.setAttribute(QStringLiteral("color"), color::toString(Color));
    if (ShowPoints)
        element.setAttribute(QStringLiteral("showpoints"), QStringLiteral("1"));
    for (const auto& p : Points) {
        xml::XmlNode* e = element.appendElement(QStringLiteral("point"));
        e->setAttribute(QStringLiteral("x"), p->XText);
        e->setAttribute(QStringLiteral("y"), p->YText);
    }
}

void TTDXXYGraphEditObject::ReadXML(const TDomElement& element)
{
    // Points are appended to any already present, so reading twice into one object doubles them.
    // The label offsets keep their old values when labelpositionset is absent.
    UseExpr = AttrToBool(element.getAttribute(u"useexpr"), false);
    LabelText = element.getAttribute(u"label");
    LabelPositionSet = AttrToBool(element.getAttribute(u"labelpositionset"), false);
    if (LabelPositionSet) {
        LabelDX = AttrToFloat(element.getAttribute(u"labeldx"), 0);
        LabelDY = AttrToFloat(element.getAttribute(u"labeldy"), 0);
        LabelRefPoint = AttrToInt(element.getAttribute(u"labelrefpoint"), 0);
    }
    // A missing color keeps the current Color. A missing or false dashed leaves LineStyle as it is
    // rather than resetting it.
    Color = AttrToColor(element.getAttribute(u"color"), Color);
    if (AttrToBool(element.getAttribute(u"dashed"), false))
        LineStyle = 1;
    ShowPoints = AttrToBool(element.getAttribute(u"showpoints"), false);
    // Children other than point are skipped. The point texts are stored without being evaluated.
    for (const xml::XmlNode* child : element.childElements()) {
        if (!child->nameIs(u"point"))
            continue;
        TKvGraphExprPt* p = AddPoint();
        p->XText = child->getAttribute(u"x");
        p->YText = child->getAttribute(u"y");
    }
}

// ---- points handed between the tests ----

TKvGraphPtArray TTDXXYGraphEditObject::GetCurvePoints()
{
    // Here each of these returns the object's own points, and GetPolyline goes through
    // GetCurvePoints.
    return GetPointArray();
}

TKvGraphPtArray TTDXXYGraphEditObject::GetVertices()
{
    return GetPointArray();
}

TKvGraphPtArray TTDXXYGraphEditObject::GetPolyline()
{
    return GetCurvePoints();
}

bool TTDXXYGraphEditObject::IsLinear()
{
    // Every inner point must lie within tolerance of the chord from the first point to the last.
    // Two points always count as linear; fewer never do.
    const TKvGraphPtArray p = Normalized(GetCurvePoints());
    if (p.size() < 2)
        return false;
    for (std::size_t i = 1; i + 1 < p.size(); ++i)
        if (DistanceToSegment(p.front(), p.back(), false, p[i].X, p[i].Y) > GrapherTolerance)
            return false;
    return true;
}

// ---- geometric tests ----

void TTDXXYGraphEditObject::TestSide(int kind, const Value& argument, Value& result)
{
    GridSideTest(kind, argument, result);
}

void TTDXXYGraphEditObject::GridSideTest(int kind, const Value& argument, Value& result)
{
    // Starts as false, so every early return answers false, including an argument that is neither
    // a reference nor a pair.
    result = Value::fromBool(false);
    auto toGrid = [this](const TKvGraphPtArray& pts) {
        std::vector<GridPt> out;
        out.reserve(pts.size());
        for (const TKvGraphPt& p : pts)
            out.push_back({GridCoordinate(NormX(p.X)), GridCoordinate(NormY(p.Y))});
        return out;
    };
    TKvGraphPtArray P = GetCurvePoints();
    if (IsObjectRef(argument)) {
        TTDXXYGraphEditObject* other = FindEditObject(argument.textValue());
        if (!other)
            return;
        TKvGraphPtArray Q = other->GetCurvePoints();
        // Two single points compare their coordinates directly, in graph units.
        if (P.size() == 1 && Q.size() == 1) {
            bool r = false;
            switch (kind) {
            case sideRightOf: r = P[0].X > Q[0].X; break;
            case sideLeftOf: r = P[0].X < Q[0].X; break;
            case sideAbove: r = P[0].Y > Q[0].Y; break;
            case sideBelow: r = P[0].Y < Q[0].Y; break;
            default: break;
            }
            result = Value::fromBool(r);
            return;
        }
        // Marks a boundary that runs without end, a whole line or a parabola. After the swap below
        // it describes this object instead.
        bool unbounded = IsWholeLine(other) || dynamic_cast<TTDXXYGraphEditParabola*>(other);
        // When the other object is a single point, the roles swap and the side flips. "This is
        // right of that point" becomes "that point is left of this", with this object as the
        // boundary.
        if (Q.size() == 1) {
            std::swap(P, Q);
            unbounded = IsWholeLine(this);
            kind = Opposite(kind);
        }
        if (Q.empty() || P.empty())
            return;
        const std::vector<GridPt> q = toGrid(Q);
        // The boundary curve is closed off by two corners beyond the grid, on the side opposite
        // the one asked for. A tested point inside that region is on the wrong side. Example: for
        // IsRightOf with a vertical boundary from (0,-1000) to (0,1000), the corners are
        // (-2000,1000) and (-2000,-1000), so a point at (500,0) lies outside.
        std::vector<GridPt> poly = q;
        const GridPt f = q.front(), l = q.back();
        switch (kind) {
        case sideRightOf: poly.push_back({-2000, l.Y}); poly.push_back({-2000, f.Y}); break;
        case sideLeftOf: poly.push_back({2000, l.Y}); poly.push_back({2000, f.Y}); break;
        case sideAbove: poly.push_back({l.X, -2000}); poly.push_back({f.X, -2000}); break;
        case sideBelow: poly.push_back({l.X, 2000}); poly.push_back({f.X, 2000}); break;
        default: return;
        }
        int minX = q[0].X, maxX = q[0].X, minY = q[0].Y, maxY = q[0].Y;
        for (const GridPt& g : q) {
            minX = std::min(minX, g.X);
            maxX = std::max(maxX, g.X);
            minY = std::min(minY, g.Y);
            maxY = std::max(maxY, g.Y);
        }
        // Any tested point inside the region ends the test as false. The answer is true only if at
        // least one point lies within the boundary's span across the test direction. A single
        // point against an unbounded boundary needs no span.
        bool touch = false;
        for (const GridPt& g : toGrid(P)) {
            if (InsidePolygon(poly, g))
                return;
            if (P.size() == 1 && unbounded)
                touch = true;
            else if (kind == sideRightOf || kind == sideLeftOf) {
                if (minY <= g.Y && g.Y <= maxY)
                    touch = true;
            } else if (minX <= g.X && g.X <= maxX)
                touch = true;
        }
        result = Value::fromBool(touch);
        return;
    }
    if (argument.isPair()) {
        if (P.empty())
            return;
        // Against a point, this object's curve is closed into a polygon that covers the region
        // beyond the curve on the side asked for.
        std::vector<GridPt> poly = toGrid(P);
        const GridPt f = poly.front(), l = poly.back();
        // u carries the last point on toward the y end it already heads for, up when the curve
        // rises from first to last, and s does the same in x. The closing edges then run away from
        // the curve.
        const int u = f.Y < l.Y ? 2000 : -2000;
        const int s = f.X >= l.X ? -2000 : 2000;
        switch (kind) {
        case sideRightOf:
            poly.insert(poly.end(), {{l.X, u}, {2000, u}, {2000, -u}, {f.X, -u}});
            break;
        case sideLeftOf:
            poly.insert(poly.end(), {{l.X, u}, {-2000, u}, {-2000, -u}, {f.X, -u}});
            break;
        case sideAbove:
            poly.insert(poly.end(), {{s, l.Y}, {s, 2000}, {-s, 2000}, {-s, f.Y}});
            break;
        case sideBelow:
            poly.insert(poly.end(), {{s, l.Y}, {s, -2000}, {-s, -2000}, {-s, f.Y}});
            break;
        default: return;
        }
        const GridPt p{GridCoordinate(NormX(ValueX(argument))), GridCoordinate(NormY(ValueY(argument)))};
        // The object lies on the asked side of the point when the point falls outside that region.
        result = Value::fromBool(!InsidePolygon(poly, p));
    }
}

bool TTDXXYGraphEditObject::PassesThrough(double x, double y)
{
    const TKvGraphPtArray p = Normalized(GetPolyline());
    const TKvGraphPt n = Normalized({x, y});
    // A single point needs the given point within tolerance of it. Otherwise any joined segment
    // within tolerance counts, and an object without points never passes.
    if (p.size() == 1)
        return PointDistance(p[0], n) <= GrapherTolerance;
    for (std::size_t i = 1; i < p.size(); ++i)
        if (Joined(i) && DistanceToSegment(p[i - 1], p[i], false, n.X, n.Y) <= GrapherTolerance)
            return true;
    return false;
}

bool TTDXXYGraphEditObject::Joined(std::size_t i) const
{
    // Gaps must stay sorted ascending for binary_search. Index i names the segment from point i-1
    // to point i.
    return !std::binary_search(Gaps.begin(), Gaps.end(), i);
}

bool TTDXXYGraphEditObject::TestSlope(int kind, double m)
{
    // Every joined segment must pass; with no segments the answer is true. Angles are taken in
    // normalised coordinates. slopeGiven compares each segment with the line from (0,0) to (1,m),
    // normalised in the same way.
    const TKvGraphPtArray p = Normalized(GetPolyline());
    // Positive and negative slopes exclude half the angle tolerance next to each axis, so a nearly
    // flat or nearly vertical segment is neither. Example: a tolerance of 10 gives g = 5; a
    // 30-degree segment is positive and a 3-degree one is not.
    const double g = GrapherAngleTolerance / 2;
    const TKvGraphPt o{NormX(0), NormY(0)}, d{NormX(1), NormY(m)};
    for (std::size_t i = 1; i < p.size(); ++i) {
        if (!Joined(i))
            continue;
        bool ok = false;
        if (kind == slopeGiven) {
            ok = AngleBetweenLines(p[i - 1], p[i], o, d) <= GrapherAngleTolerance;
        } else {
            const double t = DirectionAngle(p[i].Y - p[i - 1].Y, p[i].X - p[i - 1].X);
            switch (kind) {
            case slopeZero:
                ok = EqualWithin(t, 0, GrapherAngleTolerance) || EqualWithin(t, 180, GrapherAngleTolerance) ||
                     EqualWithin(t, 360, GrapherAngleTolerance);
                break;
            // The second ranges cover segments drawn from right to left, whose angle is 180
            // degrees more.
            case slopePositive: ok = (g < t && t < 90 - g) || (180 + g < t && t < 270 - g); break;
            case slopeNegative: ok = (90 + g < t && t < 180 - g) || (270 + g < t && t < 360 - g); break;
            case slopeInfinite:
                ok = EqualWithin(t, 90, GrapherAngleTolerance) || EqualWithin(t, 270, GrapherAngleTolerance);
                break;
            default: break;
            }
        }
        if (!ok)
            return false;
    }
    return true;
}

bool TTDXXYGraphEditObject::IsTangentTo(const Value& arguments)
{
    if (ArgumentCount(arguments) != 1 || !IsObjectRef(Argument(arguments, 0)))
        return false;
    TTDXXYGraphEditObject* other = FindEditObject(Argument(arguments, 0).textValue());
    if (!other)
        return false;
    // A circle or a parabola answers through its own IsTangentTo, handed a reference to this
    // object.
    if (dynamic_cast<TTDXXYGraphEditCircle*>(other) || dynamic_cast<TTDXXYGraphEditParabola*>(other))
        return other->IsTangentTo(Value::fromArray({Value::fromText(QLatin1Char('@') + Name)}));
    const TKvGraphPtArray a = Normalized(GetPolyline());
    const TKvGraphPtArray b = Normalized(other->GetPolyline());
    // Two polylines touch when some pair of joined segments is parallel within the angle tolerance
    // and an end of one lies within tolerance of the other.
    for (std::size_t i = 1; i < a.size(); ++i)
        for (std::size_t j = 1; j < b.size(); ++j) {
            if (!Joined(i) || !other->Joined(j))
                continue;
            const TKvGraphPt &a0 = a[i - 1], &a1 = a[i], &b0 = b[j - 1], &b1 = b[j];
            if (AngleBetweenLines(a0, a1, b0, b1) > GrapherAngleTolerance)
                continue;
            if (DistanceToSegment(b0, b1, false, a0.X, a0.Y) <= GrapherTolerance ||
                DistanceToSegment(b0, b1, false, a1.X, a1.Y) <= GrapherTolerance ||
                DistanceToSegment(a0, a1, false, b0.X, b0.Y) <= GrapherTolerance ||
                DistanceToSegment(a0, a1, false, b1.X, b1.Y) <= GrapherTolerance)
                return true;
        }
    return false;
}

namespace {

// Curvature signs of the curve points: +1, -1, in order (ignored ones left out).
std::vector<int> CurvatureSigns(const TKvGraphPtArray& p)
{
    std::vector<int> signs;
    // At each inner point, the change in slope across it divided by the next x step acts as a
    // second derivative. Values within the curvature tolerance give no sign. Example: (0,0),
    // (1,1), (2,4) give slopes 1 and 3 and c = 2, so +1. Equal x values can give NaN, which passes
    // neither test and is left out.
    for (std::size_t j = 1; j + 1 < p.size(); ++j) {
        const double s1 = (p[j].Y - p[j - 1].Y) / (p[j].X - p[j - 1].X);
        const double s2 = (p[j + 1].Y - p[j].Y) / (p[j + 1].X - p[j].X);
        const double c = (s2 - s1) / (p[j + 1].X - p[j].X);
        if (c > GrapherCurvatureTolerance)
            signs.push_back(1);
        else if (c < -GrapherCurvatureTolerance)
            signs.push_back(-1);
    }
    return signs;
}

// A run of `first` signs followed by a run of the other sign, both present.
bool TwoRuns(const std::vector<int>& signs, int first)
{
    // Example: with first = 1, the signs [1, 1, -1] answer true, while [1, -1, 1] and [-1, 1]
    // answer false.
    bool seenFirst = false, seenSecond = false;
    for (int s : signs) {
        if (s == first) {
            if (seenSecond)
                return false;
            seenFirst = true;
        } else {
            if (!seenFirst)
                return false;
            seenSecond = true;
        }
    }
    return seenFirst && seenSecond;
}

} // namespace

bool TTDXXYGraphEditObject::HasNoInflections()
{
    // Two points or fewer have no inner point and always pass. Otherwise the curve fails only when
    // both signs occur.
    const TKvGraphPtArray p = GetCurvePoints();
    if (p.size() <= 2)
        return true;
    const std::vector<int> s = CurvatureSigns(Normalized(p));
    const bool pos = std::find(s.begin(), s.end(), 1) != s.end();
    const bool neg = std::find(s.begin(), s.end(), -1) != s.end();
    return !(pos && neg);
}

bool TTDXXYGraphEditObject::SlopeIncreasingDecreasing()
{
    const TKvGraphPtArray p = GetCurvePoints();
    // Needs the curvature to be first positive and then negative, with both runs present.
    return p.size() > 2 && TwoRuns(CurvatureSigns(Normalized(p)), 1);
}

bool TTDXXYGraphEditObject::SlopeDecreasingIncreasing()
{
    const TKvGraphPtArray p = GetCurvePoints();
    return p.size() > 2 && TwoRuns(CurvatureSigns(Normalized(p)), -1);
}

namespace {

// The other coordinate of the polyline where one coordinate (y when byY, else x) equals v;
// the first and last points' ranges are widened by c.
double AlongPolyline(const TKvGraphPtArray& p, double v, bool byY, double c,
                     const std::function<bool(std::size_t)>& joined)
{
    // Segments are tried in order, and the first joined segment whose range holds v answers. A
    // curve that meets v more than once returns only its first crossing. The widening by c lets a
    // value just past an end still hit the end segment, extending it in a straight line. Example:
    // for points (0,0) and (2,4) with byY false, v = 1 gives 0 + 1·4/2 = 2.
    const std::size_t n = p.size();
    if (n < 2)
        return kNaN;
    auto along = [byY](const TKvGraphPt& q) { return byY ? q.Y : q.X; };
    auto across = [byY](const TKvGraphPt& q) { return byY ? q.X : q.Y; };
    for (std::size_t i = 1; i < n; ++i) {
        if (!joined(i))
            continue;
        double lo = std::min(along(p[i - 1]), along(p[i])), hi = std::max(along(p[i - 1]), along(p[i]));
        if (i == 1) {
            lo = std::min(lo, along(p[0]) - c);
            hi = std::max(hi, along(p[0]) + c);
        }
        if (i == n - 1) {
            lo = std::min(lo, along(p[n - 1]) - c);
            hi = std::max(hi, along(p[n - 1]) + c);
        }
        if (lo <= v && v <= hi) {
            const double d = along(p[i]) - along(p[i - 1]);
            if (d == 0)
                return along(p[i]) < along(p[i - 1]) ? -std::numeric_limits<double>::infinity()
                                                     : std::numeric_limits<double>::infinity();
            return across(p[i - 1]) + (v - along(p[i - 1])) * (across(p[i]) - across(p[i - 1])) / d;
        }
    }
    // NaN when no joined segment covers v, or when there are fewer than two points.
    return kNaN;
}

} // namespace

double TTDXXYGraphEditObject::XAt(double y)
{
    double x0, x1, y0, y1;
    GetLimits(x0, x1, y0, y1);
    // c is the tolerance turned back into graph units of the y span. Example: y limits -10..10 and
    // a tolerance of 0.01 give 0.2.
    return AlongPolyline(GetPolyline(), y, true, GrapherTolerance * (y1 - y0), [this](std::size_t i) { return Joined(i); });
}

double TTDXXYGraphEditObject::YAt(double x)
{
    double x0, x1, y0, y1;
    GetLimits(x0, x1, y0, y1);
    return AlongPolyline(GetPolyline(), x, false, GrapherTolerance * (x1 - x0), [this](std::size_t i) { return Joined(i); });
}

Value TTDXXYGraphEditObject::MidPoint()
{
    // The middle by index, not by length. An odd count gives the centre point and an even count
    // the mean of the two centre points. Example: 4 points give the mean of points 1 and 2.
    const TKvGraphPtArray p = GetPolyline();
    const std::size_t n = p.size();
    if (n == 0)
        return {};
    if (n % 2 == 1)
        return PairOf(p[(n - 1) / 2]);
    const TKvGraphPt &a = p[n / 2 - 1], &b = p[n / 2];
    return Pair((a.X + b.X) / 2, (a.Y + b.Y) / 2);
}

// ---- properties ----

int TTDXPropertyCall::Count() const
{
    return ArgumentCount(Args);
}

const Value& TTDXPropertyCall::Arg(int index) const
{
    return Argument(Args, index);
}

void TTDXPropertyCall::Need(int count) const
{
    // Throws through RaiseTooFewArgs, so a getter that calls Need never runs on too few arguments.
    if (Count() < count)
        Object.RaiseTooFewArgs(Name, count);
}

namespace {

// The first or the last point of the object, whichever has the smaller (`minimum`) or the
// larger coordinate; empty without points.
Value EndPoint(const TTDXXYGraphEditObject& o, bool useY, bool minimum)
{
    if (o.Points.empty())
        return {};
    // Only the first and the last points are compared; a tie gives the last. Example: for the
    // minimum in x, a first x of 3 and a last x of 1 give the last point.
    const TKvGraphPt f = o.Points.front()->GetXY(), l = o.Points.back()->GetXY();
    const double vf = useY ? f.Y : f.X, vl = useY ? l.Y : l.X;
    const bool first = minimum ? vf < vl : !(vl >= vf);
    return PairOf(first ? f : l);
}

// The point of the object with the smallest or the largest coordinate; empty without points.
Value ExtremePoint(const TTDXXYGraphEditObject& o, bool useY, bool maximum)
{
    const TKvGraphPtArray p = o.GetPointArray();
    if (p.empty())
        return {};
    // The strict comparison keeps the first of several equal points.
    TKvGraphPt best = p[0];
    for (const TKvGraphPt& q : p) {
        const double v = useY ? q.Y : q.X, b = useY ? best.Y : best.X;
        if (maximum ? v > b : v < b)
            best = q;
    }
    return PairOf(best);
}

Value Side(const TTDXPropertyCall& c, int kind)
{
    c.Need(1);
    Value result;
    c.Object.TestSide(kind, c.Arg(0), result);
    return result;
}

// An intercept, empty when the object does not cross that axis.
Value Intercept(double v)
{
    return std::isnan(v) ? Value() : Value::fromDouble(v);
}

// Whether the object crosses that axis, on the negative (sign < 0) or the positive side.
Value InterceptSide(double v, int sign)
{
    // An intercept at exactly zero is neither negative nor positive.
    return Value::fromBool(!std::isnan(v) && (sign < 0 ? v < 0 : v > 0));
}

bool SameSuffix(QStringView name, const char* row, QStringView& suffix)
{
    // Splits at the first dot and compares the head with the row name. The tail is handed back
    // whatever it holds.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0 || !SameText(name.left(dot), row))
        return false;
    suffix = name.mid(dot + 1);
    return true;
}

// The row of `table` for `name`: the row of that name, or a point or pair row with ".x" or ".y".
const TTDXProperty* FindRow(const TTDXPropertyTable& table, const QString& name)
{
    // A plain row accepts only its exact name, in any case. Point and pair rows also accept
    // "name.x" and "name.y". Example: "MidPt.x" finds MidPt, but "HasPoint.x" finds nothing.
    for (const TTDXProperty& row : table) {
        if (SameText(name, row.Name))
            return &row;
        QStringView suffix;
        if (row.Form != pfPlain && SameSuffix(name, row.Name, suffix) && (SameText(suffix, "x") || SameText(suffix, "y")))
            return &row;
    }
    return nullptr;
}

} // namespace

const TTDXPropertyTable& TTDXXYGraphEditObject::GenericPropertyTable()
{
    using Call = const TTDXPropertyCall&;
    // Built once, on first use. Each row holds a name, a minimum argument count, a getter and,
    // where given, a form and whether rules may use it. A row without a getter is known to the
    // rules check but answers nothing here.
    static const TTDXPropertyTable table{
        {"HasPoint", 2, [](Call c) {
             c.Need(2);
             return Value::fromBool(c.Object.HasPointAt(c.Arg(0).toDouble(), c.Arg(1).toDouble()));
         }},
        {"IsRightOf", 1, [](Call c) { return Side(c, sideRightOf); }},
        {"IsLeftOf", 1, [](Call c) { return Side(c, sideLeftOf); }},
        {"IsAbove", 1, [](Call c) { return Side(c, sideAbove); }},
        {"IsBelow", 1, [](Call c) { return Side(c, sideBelow); }},
        {"YMinEndPt", 0, [](Call c) { return EndPoint(c.Object, true, true); }, pfPoint},
        {"YMaxEndPt", 0, [](Call c) { return EndPoint(c.Object, true, false); }, pfPoint},
        {"XMinEndPt", 0, [](Call c) { return EndPoint(c.Object, false, true); }, pfPoint},
        {"XMaxEndPt", 0, [](Call c) { return EndPoint(c.Object, false, false); }, pfPoint},
        {"YMinPt", 0, [](Call c) { return ExtremePoint(c.Object, true, false); }, pfPoint},
        {"YMaxPt", 0, [](Call c) { return ExtremePoint(c.Object, true, true); }, pfPoint},
        {"XMinPt", 0, [](Call c) { return ExtremePoint(c.Object, false, false); }, pfPoint},
        {"XMaxPt", 0, [](Call c) { return ExtremePoint(c.Object, false, true); }, pfPoint},
        {"PassesThrough", 1, [](Call c) {
             c.Need(1);
             // Accepts one pair or two numbers. Any other count raises, naming two arguments.
             if (c.Count() == 1 && c.Arg(0).isPair())
                 return Value::fromBool(c.Object.PassesThrough(ValueX(c.Arg(0)), ValueY(c.Arg(0))));
             if (c.Count() != 2)
                 c.Object.RaiseTooFewArgs(c.Name, 2);
             return Value::fromBool(c.Object.PassesThrough(c.Arg(0).toDouble(), c.Arg(1).toDouble()));
         }},
        {"X", 1, [](Call c) {
             c.Need(1);
             // The argument may be a pair, whose y is used, or a plain number.
             return Value::fromDouble(c.Object.XAt(ValueY(c.Arg(0))));
         }},
        {"Y", 1, [](Call c) {
             c.Need(1);
             return Value::fromDouble(c.Object.YAt(ValueX(c.Arg(0))));
         }},
        {"FofX", 1, [](Call c) {
             c.Need(1);
             const double x = ValueX(c.Arg(0));
             return Pair(x, c.Object.YAt(x));
         }},
        {"FofY", 1, [](Call c) {
             c.Need(1);
             const double y = ValueY(c.Arg(0));
             return Pair(c.Object.XAt(y), y);
         }},
        {"Intersects", 1, [](Call c) {
             c.Need(1);
             return Value::fromBool(c.Object.Intersects(c.Args));
         }},
        {"MidPt", 0, [](Call c) { return c.Object.MidPoint(); }, pfPoint},
        {"IntPt", 0, [](Call c) {
             c.Need(1);
             return c.Object.IntersectionPoint(c.Args);
         }, pfPair},
        {"XIntercept", 0, [](Call c) { return Intercept(c.Object.XIntercept()); }},
        {"YIntercept", 0, [](Call c) { return Intercept(c.Object.YIntercept()); }},
        {"HasVertices", -1, [](Call c) {
             const TKvGraphPtArray v = c.Object.GetVertices();
             // Every argument must be a pair near some vertex. No arguments, or any non-pair,
             // answers false. One vertex may match several arguments.
             bool ok = c.Count() > 0;
             for (int i = 0; ok && i < c.Count(); ++i) {
                 if (!c.Arg(i).isPair()) {
                     ok = false;
                     break;
                 }
                 const TKvGraphPt q{ValueX(c.Arg(i)), ValueY(c.Arg(i))};
                 ok = std::any_of(v.begin(), v.end(), [&](const TKvGraphPt& p) { return c.Object.NearPoint(p, q); });
             }
             return Value::fromBool(ok);
         }},
        {"HasNegativeXIntercept", 0, [](Call c) { return InterceptSide(c.Object.XIntercept(), -1); }},
        {"HasNegativeYIntercept", 0, [](Call c) { return InterceptSide(c.Object.YIntercept(), -1); }},
        {"HasPositiveXIntercept", 0, [](Call c) { return InterceptSide(c.Object.XIntercept(), 1); }},
        {"HasPositiveYIntercept", 0, [](Call c) { return InterceptSide(c.Object.YIntercept(), 1); }},
        {"IsTangentTo", 1, [](Call c) {
             c.Need(1);
             return Value::fromBool(c.Object.IsTangentTo(c.Args));
         }},
        {"IsDashed", 0, [](Call c) { return Value::fromBool(c.Object.LineStyle == 1); }},
        {"IsSolid", 0, [](Call c) { return Value::fromBool(c.Object.LineStyle != 1); }},
        // Answered by the curves only.
        {"HasNoInflections", 0},
        {"SlopeIncreasingDecreasing", 0, [](Call c) { return Value::fromBool(c.Object.SlopeIncreasingDecreasing()); }},
        {"SlopeDecreasingIncreasing", 0, [](Call c) { return Value::fromBool(c.Object.SlopeDecreasingIncreasing()); }},
        // Every kind answers these (false where not overridden); the line, parabola and curve
        // kinds list them for rules.
        {"IsConcave", 0, [](Call c) { return Value::fromBool(c.Object.IsConcave()); }, pfPlain, false},
        {"IsConvex", 0, [](Call c) { return Value::fromBool(c.Object.IsConvex()); }, pfPlain, false},
    };
    return table;
}

bool TTDXXYGraphEditObject::CheckInTable(const TTDXPropertyTable& table, const QString& name, int argCount) const
{
    // A missing row, or one kept out of rules, answers false so the caller can raise. Too few
    // arguments raise here; HasVertices' minimum of -1 accepts any count.
    const TTDXProperty* row = FindRow(table, name);
    if (!row || !row->InRules)
        return false;
    if (row->MinArgs > argCount)
        RaiseTooFewArgs(name, row->MinArgs);
    return true;
}

bool TTDXXYGraphEditObject::AnswerFromTable(const TTDXPropertyTable& table, const QString& name,
                                            const Value& args, Value& result)
{
    // Matches the exact name only, so a ".x" suffix is not resolved here. A row without a getter
    // returns false, the same as no row.
    for (const TTDXProperty& row : table)
        if (SameText(name, row.Name)) {
            if (!row.Get)
                return false;
            result = row.Get({*this, name, args});
            return true;
        }
    return false;
}

void TTDXXYGraphEditObject::CheckProperty(const QString& name, int argCount)
{
    if (!CheckInTable(GenericPropertyTable(), name, argCount))
        RaiseNotAProperty(name);
}

bool TTDXXYGraphEditObject::Intersects(const Value& args)
{
    // Four argument forms. One pair: the object passes through it. One reference: some pair of
    // joined segments crosses within tolerance. Two pairs: the line through them, cut to the graph
    // limits, crosses a joined segment. A reference and a pair: both objects pass through the
    // point.
    const int n = ArgumentCount(args);
    if (n == 1 && Argument(args, 0).isPair()) {
        const Value& a = Argument(args, 0);
        return PassesThrough(ValueX(a), ValueY(a));
    }
    if (n == 1 && IsObjectRef(Argument(args, 0))) {
        TTDXXYGraphEditObject* other = FindEditObject(Argument(args, 0).textValue());
        if (!other)
            return false;
        const TKvGraphPtArray a = GetPolyline(), b = other->GetPolyline();
        TKvGraphPt r;
        for (std::size_t i = 1; i < a.size(); ++i)
            for (std::size_t j = 1; j < b.size(); ++j)
                if (Joined(i) && other->Joined(j) && IntersectSegments(a[i - 1], a[i], b[j - 1], b[j], r, GrapherTolerance))
                    return true;
        return false;
    }
    if (n == 2 && Argument(args, 0).isPair() && Argument(args, 1).isPair() && PointCount() >= 2) {
        double x0, x1, y0, y1;
        // Without graph limits the line cannot be cut to a segment, so the answer is false.
        if (!Grapher || !Grapher->GetGraphLimits(x0, x1, y0, y1))
            return false;
        const Value &A = Argument(args, 0), &B = Argument(args, 1);
        TKvGraphPt c, d, r;
        ClipLineToRange(c, d, x0, x1, y0, y1, ValueX(A), ValueY(A), ValueX(B), ValueY(B));
        const TKvGraphPtArray a = GetPolyline();
        for (std::size_t i = 1; i < a.size(); ++i)
            if (Joined(i) && IntersectSegments(a[i - 1], a[i], c, d, r, GrapherTolerance))
                return true;
        return false;
    }
    if (n == 2 && IsObjectRef(Argument(args, 0)) && Argument(args, 1).isPair()) {
        TTDXXYGraphEditObject* other = FindEditObject(Argument(args, 0).textValue());
        const Value& p = Argument(args, 1);
        return other && other->PassesThrough(ValueX(p), ValueY(p)) && PassesThrough(ValueX(p), ValueY(p));
    }
    return false;
}

Value TTDXXYGraphEditObject::IntersectionPoint(const Value& args)
{
    if (ArgumentCount(args) < 1 || !IsObjectRef(Argument(args, 0)))
        return {};
    TTDXXYGraphEditObject* other = FindEditObject(Argument(args, 0).textValue());
    if (!other)
        return {};
    // Returns the first crossing found, taking this object's segments in order and the other's
    // within each. Empty when there is no crossing or the reference is not found.
    const TKvGraphPtArray a = GetPolyline(), b = other->GetPolyline();
    TKvGraphPt r;
    for (std::size_t i = 1; i < a.size(); ++i)
        for (std::size_t j = 1; j < b.size(); ++j)
            if (Joined(i) && other->Joined(j) && IntersectSegments(a[i - 1], a[i], b[j - 1], b[j], r, GrapherTolerance))
                return PairOf(r);
    return {};
}

void TTDXXYGraphEditObject::GetPropertyValue(const QString& property, const Value& args, Value& result)
{
    // An empty name, from an empty text or one that starts with a dot, gives the object's own
    // reference. Only the part before the first dot selects the row, but the getter receives the
    // full text as its name.
    result = Value();
    const qsizetype dot = property.indexOf(QLatin1Char('.'));
    const QString name = dot < 0 ? property : property.left(dot);
    const QString suffix = dot < 0 ? QString() : property.mid(dot + 1);
    if (name.isEmpty()) {
        result = Value::fromText(QLatin1Char('@') + Name);
        return;
    }
    const TTDXProperty* row = nullptr;
    for (const TTDXProperty& r : GenericPropertyTable())
        if (SameText(name, r.Name)) {
            row = &r;
            break;
        }
    // An unknown name, or a row without a getter, leaves the result empty.
    if (!row || !row->Get)
        return;
    result = row->Get({*this, property, args});
    const int n = ArgumentCount(args);
    auto arg = [&](int i) -> const Value& { return Argument(args, i); };
    // A point row given arguments becomes a test. One argument compares the point, or only its x
    // or y with a suffix, and two arguments check that the point lies near the segment between
    // them. Example: MidPt.x with the argument 3 asks whether the midpoint's x is within tolerance
    // of 3.
    if (row->Form == pfPoint && !result.isEmpty()) {
        const Value point = result;
        if (n == 1) {
            if (SameText(suffix, "x"))
                result = Value::fromBool(SameX(point, arg(0)));
            else if (SameText(suffix, "y"))
                result = Value::fromBool(SameY(point, arg(0)));
            else if (suffix.isEmpty())
                result = Value::fromBool(SamePoint(point, arg(0)));
        } else if (n == 2) {
            result = Value::fromBool(PointNearSegment(point, arg(0), arg(1)));
        }
    }
    // A pair result with ".x" or ".y" is reduced to that coordinate; any other suffix leaves it
    // whole.
    if (result.isPair()) {
        if (SameText(suffix, "x"))
            result = result.pairItem1();
        else if (SameText(suffix, "y"))
            result = result.pairItem2();
    }
}

} // namespace rir
