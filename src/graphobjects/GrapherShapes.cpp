/*
 * Implements the concrete shapes of the XY grapher editor (lines, arrows, points, regions, text,
 * triangles, rectangles, polygons, polylines, circles, parabolas, and three- and four-point
 * curves), each built on TTDXXYGraphEditObject and shaped by its stored points. Shapes with their
 * own properties keep them in a static table. CheckProperty checks a name and argument count
 * against that table before passing it to the parent, and GetPropertyValue either asks the parent
 * first and then the table, or, for arrow1 and point, the table first. Geometric tests work either
 * in normalized coordinates or against tolerances scaled from the graph limits.
 * CreateGrapherEditObject maps a type name to a new shape, and ReadGrapherEditObject builds one
 * from an XML element's type attribute and then reads the rest of the element into it.
 */
#include "graphobjects/GrapherShapes.h"

#include "graph/GraphManager.h"
#include "graph/GraphObjectUtils.h"
#include "graph/GraphObjects.h"
#include "platform/FloatChecks.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRElement.h"

#include <array>
#include <cmath>
#include <limits>

namespace rir {

namespace {

// Returned by the line's XAt and YAt when a non-extending segment does not reach the asked
// coordinate.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Case-insensitive match against a Latin-1 literal; used for type names and for the IsParabola
// kind argument.
bool SameText(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Shorthand for the coordinates of point i. It does no bounds check, so callers depend on the
// shape having that many points; only some callers test PointCount first.
TKvGraphPt Pt(const TTDXXYGraphEditObject& o, int i)
{
    return o.GetPoint(i)->GetXY();
}

// The one point of the object a reference names, when it has exactly one.
bool SinglePointOf(const TTDXXYGraphEditObject& self, const Value& argument, TKvGraphPt& p)
{
    // Fails for a non-reference, for a name FindEditObject cannot resolve, and for an object with
    // zero or several points, so a line or polygon argument makes the caller fall back to the
    // generic side test.
    if (!TTDXXYGraphEditObject::IsObjectRef(argument))
        return false;
    TTDXXYGraphEditObject* o = self.FindEditObject(argument.textValue());
    if (!o || o->PointCount() != 1)
        return false;
    p = Pt(*o, 0);
    return true;
}

// The box around (x1, y1) of half sides tx, ty against a curve given as f(X, Y) = 0: true
// when the first corner is exactly on it or the corners do not all lie on one side.
template <class F>
bool BoxStraddles(F f, const std::array<TKvGraphPt, 4>& corners)
{
    // An exact zero at the first corner cannot act as the reference sign for the other corners, so
    // it is taken as a hit at once.
    const double first = f(corners[0].X, corners[0].Y);
    if (first == 0)
        return true;
    for (int i = 1; i < 4; ++i) {
        const double v = f(corners[std::size_t(i)].X, corners[std::size_t(i)].Y);
        // Any corner that is not strictly on the first corner's side counts as a crossing,
        // including a zero or a NaN value. With first = 2 and v = -0.5, for example, !(v > 0)
        // holds and the box straddles.
        if (first > 0 ? !(v > 0) : !(v < 0))
            return true;
    }
    return false;
}

// The inner points of the first `count` points all lie on one side of the chord from the first
// to the last: below it (sign 1) or above it (sign -1). False when the chord is vertical.
bool InnerPointsOffChord(const TTDXXYGraphEditObject& o, int count, int sign)
{
    try {
        // Worked case: a = (0,0), d = (4,4) give s = 1. The inner point b = (2,1) gives v = 2·1 −
        // 1 = 1 > 0, so it is below the chord and passes for sign 1.
        const TKvGraphPt a = Pt(o, 0), d = Pt(o, count - 1);
        const double s = fp::div(d.Y - a.Y, d.X - a.X);
        for (int i = 1; i < count - 1; ++i) {
            const TKvGraphPt b = Pt(o, i);
            // v is the chord's height at b.X minus b.Y; a positive value puts b below the chord, a
            // negative value above it.
            const double v = (b.X - a.X) * s - (b.Y - a.Y);
            // A point exactly on the chord (v = 0) fails both signs, so collinear points are
            // neither concave nor convex.
            if (!(sign > 0 ? v > 0 : v < 0))
                return false;
        }
        return true;
    } catch (const EMathError&) {
        return false;
    }
}

// The slope, shape, parallel, linear and inflection properties of the two curves.
template <class T> TTDXPropertyTable CurveProperties()
{
    using Call = const TTDXPropertyCall&;
    // Each row gives a property name, its declared argument count and, for most rows, a handler
    // that computes the value from the call. The IsConcave and IsConvex rows carry no handler. T
    // lets As<T>() reach the curve-specific shape tests.
    return {
        {"HasNegativeSlope", 0, [](Call c) { return Value::fromBool(c.Object.TestSlope(slopeNegative, 0)); }},
        {"HasPositiveSlope", 0, [](Call c) { return Value::fromBool(c.Object.TestSlope(slopePositive, 0)); }},
        {"HasZeroSlope", 0, [](Call c) { return Value::fromBool(c.Object.TestSlope(slopeZero, 0)); }},
        {"HasInfSlope", 0, [](Call c) { return Value::fromBool(c.Object.TestSlope(slopeInfinite, 0)); }},
        {"IsParallelTo", 1, [](Call c) {
             c.Need(1);
             return Value::fromBool(true);
         }},
        {"IsHorizontal", 0, [](Call c) { return Value::fromBool(c.Object.TestSlope(slopeZero, 0)); }},
        {"IsVertical", 0, [](Call c) { return Value::fromBool(c.Object.TestSlope(slopeInfinite, 0)); }},
        {"IsInvertedUShaped", 0, [](Call c) { return Value::fromBool(c.template As<T>().IsInvertedUShaped()); }},
        {"IsUShaped", 0, [](Call c) { return Value::fromBool(c.template As<T>().IsUShaped()); }},
        {"IsConcave", 0},
        {"IsConvex", 0},
        {"IsLinear", 0, [](Call c) { return Value::fromBool(c.Object.IsLinear()); }},
        {"HasSlope", 1, [](Call c) {
             c.Need(1);
             // The single argument is the slope to test against, passed to TestSlope with
             // slopeGiven.
             return Value::fromBool(c.Object.TestSlope(slopeGiven, c.Arg(0).toDouble()));
         }},
        {"HasNoInflections", 0, [](Call c) { return Value::fromBool(c.Object.HasNoInflections()); }},
    };
}

} // namespace

// ---- line and arrows ----

TTDXXYGraphEditLine::TTDXXYGraphEditLine(TGrapherHost* grapher) : TTDXXYGraphEditObject(grapher)
{
    // TypeName matches the name CreateGrapherEditObject accepts for this class, compared without
    // regard to case.
    TypeName = QStringLiteral("line");
}

int TTDXXYGraphEditLine::DrawnKind() const
{
    return gkLine;
}

const TTDXPropertyTable& TTDXXYGraphEditLine::Properties()
{
    using Call = const TTDXPropertyCall&;
    // Built once on the first call and shared by every line and by subclasses that fall back to
    // it. Arrow1 consults its own table before reaching this one.
    static const TTDXPropertyTable t{
        {"HasYIntercept", 1, [](Call c) {
             c.Need(1);
             const TTDXXYGraphEditObject& o = c.Object;
             // Compares the given intercept with the line's height at x = 0, both in normalized y,
             // so the tolerance is a fraction of the visible range rather than of data units.
             return Value::fromBool(EqualWithin(o.NormY(c.Arg(0).toDouble()), o.NormY(c.Object.YAt(0)), GrapherTolerance));
         }},
        {"Slope", 0, [](Call c) { return Value::fromDouble(c.As<TTDXXYGraphEditLine>().Slope()); }},
        {"HasSlope", 1, [](Call c) {
             c.Need(1);
             return Value::fromBool(c.Object.TestSlope(slopeGiven, c.Arg(0).toDouble()));
         }},
        {"IsHorizontal", 0, [](Call c) { return Value::fromBool(c.Object.TestSlope(slopeZero, 0)); }},
        {"IsVertical", 0, [](Call c) { return Value::fromBool(c.Object.TestSlope(slopeInfinite, 0)); }},
        {"HasNegativeSlope", 0, [](Call c) { return Value::fromBool(c.Object.TestSlope(slopeNegative, 0)); }},
        {"HasPositiveSlope", 0, [](Call c) { return Value::fromBool(c.Object.TestSlope(slopePositive, 0)); }},
        {"HasZeroSlope", 0, [](Call c) { return Value::fromBool(c.Object.TestSlope(slopeZero, 0)); }},
        {"HasInfSlope", 0, [](Call c) { return Value::fromBool(c.Object.TestSlope(slopeInfinite, 0)); }},
        {"IsParallelTo", 1, [](Call c) { return Value::fromBool(c.As<TTDXXYGraphEditLine>().IsParallelTo(c.Args, c.Name)); }},
        {"IsLinear", 0, [](Call) { return Value::fromBool(true); }},
        {"IsLine", 2, [](Call c) {
             c.Need(2);
             // IsLine(m, b) asks whether both defining points satisfy y = m·x + b within the graph
             // tolerances.
             return Value::fromBool(c.As<TTDXXYGraphEditLine>().IsLineTest(c.Arg(0).toDouble(), c.Arg(1).toDouble()));
         }},
        {"IsConcave", 0},
        {"IsConvex", 0},
    };
    return t;
}

void TTDXXYGraphEditLine::CheckProperty(const QString& name, int argCount)
{
    // Names not listed here go on to the generic edit-object check, so base properties stay valid
    // on lines.
    if (!CheckInTable(Properties(), name, argCount))
        TTDXXYGraphEditObject::CheckProperty(name, argCount);
}

double TTDXXYGraphEditLine::Slope() const
{
    // Rise over run of the two defining points, e.g. (1,2) and (3,6) give 2. Equal X values leave
    // fp::div with a zero divisor; InnerPointsOffChord catches EMathError around the same kind of
    // division to report a vertical chord.
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
    return fp::div(b.Y - a.Y, b.X - a.X);
}

TKvGraphPtArray TTDXXYGraphEditLine::GetPolyline()
{
    // With fewer than two points (for example while the shape is still being placed) the raw
    // points are returned unchanged.
    if (PointCount() < 2)
        return GetPointArray();
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
    // Arrows clear Extends in their constructors, so they draw only the segment between the two
    // points.
    if (!Extends)
        return {a, b};
    double x0, x1, y0, y1;
    GetLimits(x0, x1, y0, y1);
    TKvGraphPt e0, e1;
    // An extending line is clipped to the current graph limits, so the drawn polyline runs from
    // edge to edge through a and b.
    ClipLineToRange(e0, e1, x0, x1, y0, y1, a.X, a.Y, b.X, b.Y);
    return {e0, e1};
}

TKvGraphPtArray TTDXXYGraphEditLine::GetCurvePoints()
{
    const TKvGraphPtArray e = GetPolyline();
    if (e.size() < 2)
        return e;
    TKvGraphPtArray out;
    out.reserve(100);
    // 100 evenly spaced samples that include both ends: i = 0 gives e[0] and i = 99 gives e[1].
    // Circle ContainsTest checks every one of them.
    for (int i = 0; i < 100; ++i)
        out.push_back({e[0].X + i * (e[1].X - e[0].X) / 99, e[0].Y + i * (e[1].Y - e[0].Y) / 99});
    return out;
}

bool TTDXXYGraphEditLine::PassesThrough(double x, double y)
{
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
    TKvGraphPt na = Normalized(a), nb = Normalized(b);
    // When both points coincide in normalized coordinates there is no direction to measure along,
    // so a vertical segment through a.X covering the full y range is used instead.
    if (EqualWithin(na.X, nb.X, 0) && EqualWithin(na.Y, nb.Y, 0)) {
        double x0, x1, y0, y1;
        GetLimits(x0, x1, y0, y1);
        na = Normalized(TKvGraphPt{a.X, y0});
        nb = Normalized(TKvGraphPt{a.X, y1});
    }
    const TKvGraphPt p = Normalized(TKvGraphPt{x, y});
    // The distance is in normalized units, and Extends makes DistanceToSegment treat the segment
    // as an infinite line.
    return DistanceToSegment(na, nb, Extends, p.X, p.Y) <= GrapherTolerance;
}

double TTDXXYGraphEditLine::XAt(double y)
{
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
    if (!Extends) {
        double x0, x1, y0, y1;
        GetLimits(x0, x1, y0, y1);
        // The margin is a GrapherTolerance fraction of the visible y range, so a y slightly past
        // an end of the segment still gets an answer rather than NaN.
        const double t = GrapherTolerance * (y1 - y0);
        if (y < std::min(a.Y, b.Y) - t || y > std::max(a.Y, b.Y) + t)
            return kNaN;
    }
    // Inverse interpolation between the two points. A horizontal line (b.Y == a.Y) gives fp::div a
    // zero divisor.
    return fp::div((y - a.Y) * (b.X - a.X), b.Y - a.Y) + a.X;
}

double TTDXXYGraphEditLine::YAt(double x)
{
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
    if (!Extends) {
        double x0, x1, y0, y1;
        GetLimits(x0, x1, y0, y1);
        const double t = GrapherTolerance * (x1 - x0);
        if (x < std::min(a.X, b.X) - t || x > std::max(a.X, b.X) + t)
            return kNaN;
    }
    // Goes through Slope, so a vertical line meets the same zero-divisor case as in Slope.
    return Slope() * (x - a.X) + a.Y;
}

Value TTDXXYGraphEditLine::MidPoint()
{
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
    // Answers as a pair value (x, y) so scripts can read it like any coordinate pair.
    return Value::pair(Value::fromDouble((a.X + b.X) / 2), Value::fromDouble((a.Y + b.Y) / 2));
}

void TTDXXYGraphEditLine::TestSide(int kind, const Value& argument, Value& result)
{
    TKvGraphPt p;
    TTDXXYGraphEditObject* o = IsObjectRef(argument) ? FindEditObject(argument.textValue()) : nullptr;
    // Only an extending line tested against a point object is handled here. Arrows, and arguments
    // that are not points, use the generic test.
    if (!Extends || !dynamic_cast<TTDXXYGraphEditPoint*>(o)) {
        TTDXXYGraphEditObject::TestSide(kind, argument, result);
        return;
    }
    // Preset to false so that an evaluation error in the try block still leaves a boolean rather
    // than an empty value.
    result = Value::fromBool(false);
    try {
        p = Pt(*o, 0);
        bool r = false;
        switch (kind) {
        // The kind names where this line lies relative to the point. sideRightOf holds when the
        // point plus a margin is still left of the line's x at the point's height. With line y = x
        // and point (0,2), for example, XAt(2) = 2 and 0 + margin < 2 gives true.
        case sideRightOf: r = p.X + XFraction(GrapherTolerance) < XAt(p.Y); break;
        case sideLeftOf: r = p.X - XFraction(GrapherTolerance) > XAt(p.Y); break;
        // sideAbove holds when the line's height at the point's x exceeds the point's y by more
        // than the margin. Line y = x against (2,0) gives YAt(2) = 2 > 0 + margin.
        case sideAbove: r = p.Y + YFraction(GrapherTolerance) < YAt(p.X); break;
        case sideBelow: r = p.Y - YFraction(GrapherTolerance) > YAt(p.X); break;
        default: break;
        }
        result = Value::fromBool(r);
    } catch (const Exception&) {
        // No point to compare with (the argument or the shape does not evaluate): no answer.
    }
}

bool TTDXXYGraphEditLine::IsParallelTo(const Value& args, const QString& name)
{
    // Two arguments are read as coordinate pairs defining a second line. One argument is read as a
    // reference to another shape. Any other count reaches RaiseTooFewArgs.
    const int n = ArgumentCount(args);
    const TKvGraphPt a = Normalized(Pt(*this, 0)), b = Normalized(Pt(*this, 1));
    if (n == 2) {
        const Value &A = Argument(args, 0), &B = Argument(args, 1);
        if (!A.isPair() || !B.isPair())
            return false;
        const TKvGraphPt c = Normalized(TKvGraphPt{ValueX(A), ValueY(A)});
        const TKvGraphPt d = Normalized(TKvGraphPt{ValueX(B), ValueY(B)});
        // The angle is measured between normalized directions, so unequal axis scales do not make
        // lines that look parallel on screen fail.
        return AngleBetweenLines(a, b, c, d) <= GrapherAngleTolerance;
    }
    if (n == 1) {
        if (!IsObjectRef(Argument(args, 0)))
            return false;
        TTDXXYGraphEditObject* o = FindEditObject(Argument(args, 0).textValue());
        if (!o)
            return false;
        const TKvGraphPtArray q = Normalized(o->GetPointArray());
        if (q.size() < 2)
            return false;
        // Every consecutive segment of the other shape must be within the angle tolerance, so a
        // polyline with a bend fails as a whole.
        for (std::size_t i = 1; i < q.size(); ++i)
            if (AngleBetweenLines(a, b, q[i - 1], q[i]) > GrapherAngleTolerance)
                return false;
        return true;
    }
    RaiseTooFewArgs(name, 1);
}

bool TTDXXYGraphEditLine::IsLineTest(double m, double b) const
{
    double x0, x1, y0, y1;
    GetLimits(x0, x1, y0, y1);
    for (int i = 0; i < 2; ++i) {
        const TKvGraphPt p = Pt(*this, i);
        // The vertical residual |m·x + b − y| is bounded by a tolerance fraction of the y range.
        // The negated <= also rejects NaN.
        if (!(std::fabs(m * p.X + b - p.Y) <= GrapherTolerance * (y1 - y0)))
            return false;
        // For a slope that is not near zero, the horizontal residual is also checked against a
        // tenth of the x tolerance; a non-finite residual is not used. Example: m = 2, b = 1,
        // point (1,3) gives 0 for both residuals.
        if (std::fabs(m) > 1e-12) {
            const double v = std::fabs((p.Y - b) / m - p.X);
            if (std::isfinite(v) && !(v <= GrapherTolerance * (x1 - x0) / 10))
                return false;
        }
    }
    return true;
}

void TTDXXYGraphEditLine::GetPropertyValue(const QString& name, const Value& args, Value& result)
{
    // The parent answers first; only when it leaves the result empty is this line table consulted,
    // so any name the parent answers never reaches the table.
    TTDXXYGraphEditObject::GetPropertyValue(name, args, result);
    if (result.isEmpty() && !AnswerFromTable(Properties(), name, args, result))
        RaiseNotAProperty(name);
}

TTDXXYGraphEditArrow1::TTDXXYGraphEditArrow1(TGrapherHost* grapher) : TTDXXYGraphEditLine(grapher)
{
    TypeName = QStringLiteral("arrow1");
    // Clearing Extends turns the arrow into a segment for GetPolyline, XAt/YAt range checks,
    // PassesThrough and TestSide.
    Extends = false;
}

int TTDXXYGraphEditArrow1::DrawnKind() const
{
    return gkArrowLine;
}

const TTDXPropertyTable& TTDXXYGraphEditArrow1::Properties()
{
    using Call = const TTDXPropertyCall&;
    static const TTDXPropertyTable t{
        {"IsUp", 0, [](Call c) { return Value::fromBool(Pt(c.Object, 0).Y < Pt(c.Object, 1).Y); }},
        {"IsDown", 0, [](Call c) { return Value::fromBool(Pt(c.Object, 0).Y > Pt(c.Object, 1).Y); }},
        {"IsLeft", 0, [](Call c) { return Value::fromBool(Pt(c.Object, 0).X > Pt(c.Object, 1).X); }},
        {"IsRight", 0, [](Call c) { return Value::fromBool(Pt(c.Object, 0).X < Pt(c.Object, 1).X); }},
    };
    return t;
}

void TTDXXYGraphEditArrow1::CheckProperty(const QString& name, int argCount)
{
    if (!CheckInTable(Properties(), name, argCount))
        TTDXXYGraphEditLine::CheckProperty(name, argCount);
}

void TTDXXYGraphEditArrow1::GetPropertyValue(const QString& name, const Value& args, Value& result)
{
    // Arrow1's own rows win. Otherwise the whole Line chain answers: the parent first, then the
    // line table.
    if (!AnswerFromTable(Properties(), name, args, result))
        TTDXXYGraphEditLine::GetPropertyValue(name, args, result);
}

TTDXXYGraphEditArrow2::TTDXXYGraphEditArrow2(TGrapherHost* grapher) : TTDXXYGraphEditLine(grapher)
{
    TypeName = QStringLiteral("arrow2");
    // Like Arrow1, Arrow2 is a bounded segment rather than an infinite line.
    Extends = false;
}

int TTDXXYGraphEditArrow2::DrawnKind() const
{
    return gkDblArrowLine;
}

// ---- point and region ----

int TTDXXYGraphEditPoint::DrawnKind() const
{
    return gkPoint;
}

TTDXXYGraphEditPoint::TTDXXYGraphEditPoint(TGrapherHost* grapher) : TTDXXYGraphEditObject(grapher)
{
    TypeName = QStringLiteral("point");
}

const TTDXPropertyTable& TTDXXYGraphEditPoint::Properties()
{
    using Call = const TTDXPropertyCall&;
    // X and Y here take no argument and return the point's own coordinates.
    static const TTDXPropertyTable t{
        {"X", 0, [](Call c) { return Value::fromDouble(Pt(c.Object, 0).X); }},
        {"Y", 0, [](Call c) { return Value::fromDouble(Pt(c.Object, 0).Y); }},
        {"HasX", 1, [](Call c) {
             c.Need(1);
             return Value::fromBool(c.Object.SameX(c.Arg(0), Value::fromDouble(Pt(c.Object, 0).X)));
         }},
        {"HasY", 1, [](Call c) {
             c.Need(1);
             return Value::fromBool(c.Object.SameY(c.Arg(0), Value::fromDouble(Pt(c.Object, 0).Y)));
         }},
        {"Intersects", 1, [](Call c) {
             const TTDXXYGraphEditObject& o = c.Object;
             const TKvGraphPt p = Pt(o, 0);
             // Two pair arguments: the point must lie on the infinite line through them, in
             // normalized distance.
             if (c.Count() == 2 && c.Arg(0).isPair() && c.Arg(1).isPair()) {
                 const Value &A = c.Arg(0), &B = c.Arg(1);
                 const TKvGraphPt a = o.Normalized(TKvGraphPt{ValueX(A), ValueY(A)});
                 const TKvGraphPt b = o.Normalized(TKvGraphPt{ValueX(B), ValueY(B)});
                 const TKvGraphPt q = o.Normalized(p);
                 return Value::fromBool(DistanceToSegment(a, b, true, q.X, q.Y) <= GrapherTolerance);
             }
             // A single pair asks whether this point is at that coordinate.
             if (c.Count() >= 1 && c.Arg(0).isPair())
                 return Value::fromBool(o.HasPointAt(ValueX(c.Arg(0)), ValueY(c.Arg(0))));
             // An object reference reverses the question: the other shape's PassesThrough decides
             // whether it runs through this point.
             if (c.Count() >= 1 && IsObjectRef(c.Arg(0))) {
                 TTDXXYGraphEditObject* other = o.FindEditObject(c.Arg(0).textValue());
                 return Value::fromBool(other && other->PassesThrough(p.X, p.Y));
             }
             // Any other argument form yields false rather than an error.
             return Value::fromBool(false);
         }},
    };
    return t;
}

void TTDXXYGraphEditPoint::CheckProperty(const QString& name, int argCount)
{
    if (!CheckInTable(Properties(), name, argCount))
        TTDXXYGraphEditObject::CheckProperty(name, argCount);
}

void TTDXXYGraphEditPoint::GetPropertyValue(const QString& name, const Value& args, Value& result)
{
    // The point's own answers come first: its X and Y take no argument.
    if (AnswerFromTable(Properties(), name, args, result))
        return;
    // The parent covers names the point table does not. An empty result after that means the name
    // is unknown.
    TTDXXYGraphEditObject::GetPropertyValue(name, args, result);
    if (result.isEmpty())
        RaiseNotAProperty(name);
}

void TTDXXYGraphEditPoint::TestSide(int kind, const Value& argument, Value& result)
{
    TTDXXYGraphEditObject* o = IsObjectRef(argument) ? FindEditObject(argument.textValue()) : nullptr;
    auto* line = dynamic_cast<TTDXXYGraphEditLine*>(o);
    // Shapes that have a point-relative side test (extending non-arrow lines, parabolas and
    // circles) are asked directly rather than using the generic test.
    if ((line && line->Extends && !dynamic_cast<TTDXXYGraphEditArrow1*>(o) &&
         !dynamic_cast<TTDXXYGraphEditArrow2*>(o)) ||
        dynamic_cast<TTDXXYGraphEditParabola*>(o) || dynamic_cast<TTDXXYGraphEditCircle*>(o)) {
        // The question is reversed: "this point is right of the shape" becomes "the shape is left
        // of this point". kind ^ 1 relies on each side constant and its opposite differing only in
        // the lowest bit, and the argument built here names this point for the other shape to
        // resolve.
        o->TestSide(kind ^ 1, Value::fromText(QLatin1Char('@') + Name), result);
        return;
    }
    TTDXXYGraphEditObject::TestSide(kind, argument, result);
}

int TTDXXYGraphEditRegion::DrawnKind() const
{
    return gkRegion;
}

TTDXXYGraphEditRegion::TTDXXYGraphEditRegion(TGrapherHost* grapher) : TTDXXYGraphEditPoint(grapher)
{
    TypeName = QStringLiteral("region");
}

void TTDXXYGraphEditRegion::ReadXML(const TDomElement& element)
{
    TTDXXYGraphEditPoint::ReadXML(element);
    // Set after reading, so a region always takes GrapherRegionColor whatever colour the XML
    // stored.
    Color = GrapherRegionColor;
}

// ---- text, triangle, rectangle, polygon, polyline ----

TTDXXYGraphEditText::TTDXXYGraphEditText(TGrapherHost* grapher) : TTDXXYGraphEditObject(grapher)
{
    TypeName = QStringLiteral("text");
}

int TTDXXYGraphEditText::DrawnKind() const
{
    return gkText;
}

IEditableGraphObject* TTDXXYGraphEditText::CreateGraphObject(TGraphManager& manager)
{
    IEditableGraphObject* drawn = TTDXXYGraphEditObject::CreateGraphObject(manager);
    // The text is copied onto the drawn object only when creation succeeded and the object is a
    // text object.
    if (drawn)
        if (auto* text = dynamic_cast<TGraphTextObject*>(drawn->GetObject()))
            text->Text = Text;
    return drawn;
}

void TTDXXYGraphEditText::GetPropertyValue(const QString& name, const Value& args, Value& result)
{
    TTDXXYGraphEditObject::GetPropertyValue(name, args, result);
    if (result.isEmpty())
        RaiseNotAProperty(name);
}

void TTDXXYGraphEditText::WriteXML(TDomElement& element)
{
    TTDXXYGraphEditObject::WriteXML(element);
    // The text round-trips through the "text" attribute, which ReadXML below reads after the
    // common fields.
    element.setAttribute(QStringLiteral("text"), Text);
}

void TTDXXYGraphEditText::ReadXML(const TDomElement& element)
{
    TTDXXYGraphEditObject::ReadXML(element);
    Text = element.getAttribute(u"text");
}

int TTDXXYGraphEditTriangle::DrawnKind() const
{
    return gkTriangle;
}

TTDXXYGraphEditTriangle::TTDXXYGraphEditTriangle(TGrapherHost* grapher) : TTDXXYGraphEditObject(grapher)
{
    TypeName = QStringLiteral("triangle");
}

void TTDXXYGraphEditTriangle::GetPropertyValue(const QString& name, const Value& args, Value& result)
{
    TTDXXYGraphEditObject::GetPropertyValue(name, args, result);
    if (result.isEmpty())
        RaiseNotAProperty(name);
}

int TTDXXYGraphEditRectangle::DrawnKind() const
{
    return gkRectangle;
}

TTDXXYGraphEditRectangle::TTDXXYGraphEditRectangle(TGrapherHost* grapher) : TTDXXYGraphEditObject(grapher)
{
    TypeName = QStringLiteral("rectangle");
}

void TTDXXYGraphEditRectangle::GetPropertyValue(const QString& name, const Value& args, Value& result)
{
    TTDXXYGraphEditObject::GetPropertyValue(name, args, result);
    if (result.isEmpty())
        RaiseNotAProperty(name);
}

void TTDXXYGraphEditRectangle::ReadXML(const TDomElement& element)
{
    TTDXXYGraphEditObject::ReadXML(element);
    // Only the default colour is replaced, so an explicit colour read from XML is kept.
    if (Color == GrapherDefaultColor)
        Color = GrapherRectangleColor;
}

TKvGraphPtArray TTDXXYGraphEditRectangle::GetVertices()
{
    if (PointCount() < 2)
        return GetPointArray();
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
    // Two opposite corners expand to four vertices in drawing order, e.g. a = (0,0), b = (2,1)
    // give (0,0), (0,1), (2,1), (2,0).
    return {{a.X, a.Y}, {a.X, b.Y}, {b.X, b.Y}, {b.X, a.Y}};
}

int TTDXXYGraphEditPolygon::DrawnKind() const
{
    return gkPolygon;
}

TTDXXYGraphEditPolygon::TTDXXYGraphEditPolygon(TGrapherHost* grapher) : TTDXXYGraphEditObject(grapher)
{
    TypeName = QStringLiteral("polygon");
}

TTDXXYGraphEditPolyline::TTDXXYGraphEditPolyline(TGrapherHost* grapher) : TTDXXYGraphEditObject(grapher)
{
    TypeName = QStringLiteral("polyline");
}

// ---- circle ----

int TTDXXYGraphEditCircle::DrawnKind() const
{
    return gkCircle;
}

TTDXXYGraphEditCircle::TTDXXYGraphEditCircle(TGrapherHost* grapher) : TTDXXYGraphEditObject(grapher)
{
    TypeName = QStringLiteral("circle");
}

const TTDXPropertyTable& TTDXXYGraphEditCircle::Properties()
{
    using Call = const TTDXPropertyCall&;
    // Point 0 is the centre and point 1 lies on the rim throughout the circle code.
    static const TTDXPropertyTable t{
        {"HasCenter", 1, [](Call c) {
             c.Need(2);
             const TTDXXYGraphEditObject& o = c.Object;
             const TKvGraphPt centre = Pt(o, 0);
             // Centre coordinates are compared in normalized units, so the tolerance is a share of
             // the visible range.
             return Value::fromBool(EqualWithin(o.NormX(centre.X), o.NormX(c.Arg(0).toDouble()), GrapherTolerance) &&
                                    EqualWithin(o.NormY(centre.Y), o.NormY(c.Arg(1).toDouble()), GrapherTolerance));
         }},
        {"HasRadius", 1, [](Call c) {
             c.Need(1);
             return Value::fromBool(c.As<TTDXXYGraphEditCircle>().HasRadius(c.Arg(0).toDouble()));
         }},
        {"CenterX", 0, [](Call c) { return Value::fromDouble(Pt(c.Object, 0).X); }},
        {"CenterY", 0, [](Call c) { return Value::fromDouble(Pt(c.Object, 0).Y); }},
        {"Radius", 0, [](Call c) { return Value::fromDouble(c.As<TTDXXYGraphEditCircle>().Radius()); }},
        {"Contains", 1, [](Call c) {
             c.Need(1);
             return Value::fromBool(c.As<TTDXXYGraphEditCircle>().ContainsTest(c.Arg(0), true));
         }},
        {"DoesNotContain", 1, [](Call c) {
             c.Need(1);
             return Value::fromBool(c.As<TTDXXYGraphEditCircle>().ContainsTest(c.Arg(0), false));
         }},
        {"IsCircle", 1, [](Call c) {
             c.Need(2);
             const Value& centre = c.Arg(0);
             if (!centre.isPair())
                 return Value::fromBool(false);
             double x0, x1, y0, y1;
             c.Object.GetLimits(x0, x1, y0, y1);
             // The match box is a ten-thousandth of each visible range around the points.
             const double tx = 0.0001 * (x1 - x0), ty = 0.0001 * (y1 - y0);
             const double cx = ValueX(centre), cy = ValueY(centre), r = c.Arg(1).toDouble();
             const TKvGraphPt m = Pt(c.Object, 0), p = Pt(c.Object, 1);
             // The centre must sit inside that box before the radius is checked.
             if (!EqualWithin(cx, m.X, tx) || !EqualWithin(cy, m.Y, ty))
                 return Value::fromBool(false);
             // f is zero on the circle of the given radius, positive outside it and negative
             // inside.
             auto f = [&](double X, double Y) { return std::sqrt((X - cx) * (X - cx) + (Y - cy) * (Y - cy)) - r; };
             // The rim point's tolerance box must meet the circle. Centre (0,0), r = 5 and rim
             // point (3,4), for example, give f = 0 at the point itself, so the box corners fall
             // on both sides.
             return Value::fromBool(BoxStraddles(f, {TKvGraphPt{p.X - tx, p.Y - ty}, TKvGraphPt{p.X - tx, p.Y + ty},
                                                     TKvGraphPt{p.X + tx, p.Y - ty}, TKvGraphPt{p.X + tx, p.Y + ty}}));
         }},
    };
    return t;
}

void TTDXXYGraphEditCircle::CheckProperty(const QString& name, int argCount)
{
    if (!CheckInTable(Properties(), name, argCount))
        TTDXXYGraphEditObject::CheckProperty(name, argCount);
}

double TTDXXYGraphEditCircle::Radius() const
{
    const TKvGraphPt c = Pt(*this, 0), p = Pt(*this, 1);
    // Euclidean distance from centre to rim point, e.g. (0,0) and (3,4) give 5.
    return std::sqrt((p.X - c.X) * (p.X - c.X) + (p.Y - c.Y) * (p.Y - c.Y));
}

bool TTDXXYGraphEditCircle::HasRadius(double r) const
{
    // Both radii go through NormX, so the tolerance scales with the horizontal range.
    return EqualWithin(NormX(Radius()), NormX(r), GrapherTolerance);
}

bool TTDXXYGraphEditCircle::ContainsTest(const Value& a, bool inside)
{
    const TKvGraphPt c = Pt(*this, 0);
    // The margin pulls the bound in for "inside" and pushes it out for "outside". With radius 5
    // and margin m, a point counts as inside only at d ≤ 5 − m and as outside only at d ≥ 5 + m,
    // so points near the rim count as neither.
    const double bound = inside ? Radius() - XFraction(0.005) : Radius() + XFraction(0.005);
    auto ok = [&](const TKvGraphPt& p) {
        const double d = std::hypot(p.X - c.X, p.Y - c.Y);
        return inside ? d <= bound : d >= bound;
    };
    if (IsObjectRef(a)) {
        TTDXXYGraphEditObject* o = FindEditObject(a.textValue());
        if (!o)
            return false;
        // Every sampled point of the other shape must meet the bound, so one stray sample makes
        // the whole test false.
        for (const TKvGraphPt& p : o->GetCurvePoints())
            if (!ok(p))
                return false;
        return true;
    }
    if (a.isPair())
        return ok({ValueX(a), ValueY(a)});
    // Arguments that are neither a reference nor a pair give false.
    return false;
}

void TTDXXYGraphEditCircle::GetPropertyValue(const QString& name, const Value& args, Value& result)
{
    TTDXXYGraphEditObject::GetPropertyValue(name, args, result);
    if (result.isEmpty() && !AnswerFromTable(Properties(), name, args, result))
        RaiseNotAProperty(name);
}

bool TTDXXYGraphEditCircle::PassesThrough(double x, double y)
{
    const TKvGraphPt c = Pt(*this, 0);
    // A point is on the circle when its distance from the centre passes the same radius comparison
    // as HasRadius.
    return HasRadius(std::sqrt((x - c.X) * (x - c.X) + (y - c.Y) * (y - c.Y)));
}

void TTDXXYGraphEditCircle::TestSide(int kind, const Value& argument, Value& result)
{
    TKvGraphPt p;
    // Only a single-point argument is compared with the circle's extent; anything else uses the
    // generic test.
    if (!SinglePointOf(*this, argument, p)) {
        TTDXXYGraphEditObject::TestSide(kind, argument, result);
        return;
    }
    const TKvGraphPt c = Pt(*this, 0);
    const double R = Radius();
    bool r = false;
    switch (kind) {
    // The whole circle must clear the point: for sideRightOf the point plus a margin must be left
    // of the leftmost x, c.X − R.
    case sideRightOf: r = p.X + XFraction(GrapherTolerance) < c.X - R; break;
    case sideLeftOf: r = p.X - XFraction(GrapherTolerance) > c.X + R; break;
    case sideAbove: r = p.Y + YFraction(GrapherTolerance) < c.Y - R; break;
    case sideBelow: r = p.Y - YFraction(GrapherTolerance) > c.Y + R; break;
    default: break;
    }
    result = Value::fromBool(r);
}

bool TTDXXYGraphEditCircle::IsTangentTo(const Value& args)
{
    if (ArgumentCount(args) != 1 || !IsObjectRef(Argument(args, 0)))
        return false;
    TTDXXYGraphEditObject* o = FindEditObject(Argument(args, 0).textValue());
    if (!o)
        return false;
    // The other shape's polyline is used, so an extending line is clipped to the graph limits.
    // Each segment is then treated as an infinite line.
    const TKvGraphPtArray q = Normalized(o->GetPolyline());
    const TKvGraphPt c = Normalized(Pt(*this, 0)), rim = Normalized(Pt(*this, 1));
    // Centre, rim and radius are all normalized to match the other shape's points.
    const double rho = PointDistance(c, rim);
    for (std::size_t j = 1; j < q.size(); ++j) {
        const double dx = q[j].X - q[j - 1].X, dy = q[j].Y - q[j - 1].Y;
        if (std::fabs(dx) > 1e-16) {
            // The segment is taken as the line y = m·x + k.
            const double m = dy / dx, k = q[j].Y - m * q[j].X;
            const double lhs = (k - c.Y + m * c.X) * (k - c.Y + m * c.X);
            // Tangency means the distance from the centre to the line equals the radius; squaring
            // and clearing the denominator gives (k − c.Y + m·c.X)² = (m² + 1)·ρ². Centre (0,0), ρ
            // = 1 and line y = 1 give 1 = 1.
            if (EqualWithin(lhs, (m * m + 1) * rho * rho, GrapherTolerance))
                return true;
        } else if (EqualWithin(q[j].X, c.X + rho, GrapherTolerance) ||
                   EqualWithin(q[j].X, c.X - rho, GrapherTolerance)) {
            return true;
        }
    }
    return false;
}

// ---- parabola ----

TTDXXYGraphEditParabola::TTDXXYGraphEditParabola(TGrapherHost* grapher) : TTDXXYGraphEditObject(grapher)
{
    TypeName = QStringLiteral("parabola");
}

int TTDXXYGraphEditParabola::DrawnKind() const
{
    // The drawn kind follows the opening axis; any value other than gpLeftRight draws as up-down.
    return ParabolaType == gpLeftRight ? gkParabolaLeftRight : gkParabolaUpDown;
}

const TTDXPropertyTable& TTDXXYGraphEditParabola::Properties()
{
    using Call = const TTDXPropertyCall&;
    using Self = TTDXXYGraphEditParabola;
    // Point 0 is the vertex and point 1 is a point on the curve throughout the parabola code.
    static const TTDXPropertyTable t{
        {"IsUp", 0, [](Call c) { return Value::fromBool(c.As<Self>().IsUp()); }},
        {"IsDown", 0, [](Call c) { return Value::fromBool(c.As<Self>().IsDown()); }},
        {"IsLeft", 0, [](Call c) { return Value::fromBool(c.As<Self>().IsLeft()); }},
        {"IsRight", 0, [](Call c) { return Value::fromBool(c.As<Self>().IsRight()); }},
        {"HasVertex", 2, [](Call c) {
             c.Need(2);
             const TTDXXYGraphEditObject& o = c.Object;
             const TKvGraphPt v = Pt(o, 0);
             return Value::fromBool(EqualWithin(o.NormX(v.X), o.NormX(c.Arg(0).toDouble()), GrapherTolerance) &&
                                    EqualWithin(o.NormY(v.Y), o.NormY(c.Arg(1).toDouble()), GrapherTolerance));
         }},
        {"VertexX", 0, [](Call c) { return Value::fromDouble(Pt(c.Object, 0).X); }},
        {"VertexY", 0, [](Call c) { return Value::fromDouble(Pt(c.Object, 0).Y); }},
        {"IsParabola", 3, [](Call c) { return c.As<Self>().IsParabolaTest(c); }},
        {"IsVertical", 0, [](Call c) {
             const Self& o = c.As<Self>();
             // A degenerate parabola that looks like a line answers as that line; otherwise
             // "vertical" means it opens up or down.
             return Value::fromBool(o.IsLineLike() ? o.IsVerticalLine() : o.IsUp() || o.IsDown());
         }},
        {"IsHorizontal", 0, [](Call c) {
             const Self& o = c.As<Self>();
             return Value::fromBool(o.IsLineLike() ? o.IsHorizontalLine() : o.IsLeft() || o.IsRight());
         }},
        {"HasYIntercept", 1, [](Call c) {
             c.Need(1);
             const Self& o = c.As<Self>();
             // Only a horizontal-line degenerate parabola can have a y-intercept.
             if (!o.IsHorizontalLine())
                 return Value::fromBool(false);
             const TKvGraphPt a = Pt(o, 0), b = Pt(o, 1);
             // The comparison is done in float with a relative bound of 1e-4 of the smaller
             // magnitude.
             const float fb = float(c.Arg(0).toDouble()), fy = float(a.Y);
             if (!(std::fabs(fb - fy) <= std::min(std::fabs(fb), std::fabs(fy)) * 1e-4f))
                 return Value::fromBool(false);
             if (o.ParabolaType == gpUpDown)
                 return Value::fromBool(true);
             // For a left-right type the horizontal ray from the vertex must reach x = 0: the
             // vertex at or left of zero heading right, or at or right of zero heading left.
             return Value::fromBool((a.X <= 0 && a.X < b.X) || (a.X >= 0 && a.X > b.X));
         }},
        {"Slope", 0, [](Call c) { return c.As<Self>().IsHorizontalLine() ? Value::fromInt32(0) : Value(); }},
        {"HasSlope", 1, [](Call c) {
             c.Need(1);
             const float m = float(c.Arg(0).toDouble());
             return Value::fromBool(std::fabs(m) <= 1e-4f && c.As<Self>().IsHorizontalLine());
         }},
        {"HasNegativeSlope", 0, [](Call) { return Value::fromBool(false); }},
        {"HasPositiveSlope", 0, [](Call) { return Value::fromBool(false); }},
        {"HasZeroSlope", 0, [](Call c) { return Value::fromBool(c.As<Self>().IsHorizontalLine()); }},
        {"HasInfSlope", 0, [](Call c) { return Value::fromBool(c.As<Self>().IsVerticalLine()); }},
        {"IsParallelTo", 1, [](Call c) {
             if (c.Count() != 1 && c.Count() != 2)
                 c.Object.RaiseTooFewArgs(c.Name, 1);
             const Self& o = c.As<Self>();
             if (!o.IsLineLike())
                 return Value::fromBool(false);
             // A temporary line is built from the parabola's two points so the line's parallel
             // test can be reused unchanged.
             TTDXXYGraphEditLine line(o.Grapher);
             line.Name = o.Name;
             for (int i = 0; i < 2; ++i)
                 line.AddPoint()->Assign(*o.GetPoint(i));
             return Value::fromBool(line.IsParallelTo(c.Args, c.Name));
         }},
        {"IsLinear", 0, [](Call c) { return Value::fromBool(c.As<Self>().IsLineLike()); }},
        {"IsLine", 2, [](Call c) {
             c.Need(2);
             const Self& o = c.As<Self>();
             if (!o.IsHorizontalLine())
                 return Value::fromBool(false);
             // Same reuse for IsLine, allowed only in the horizontal-line case.
             TTDXXYGraphEditLine line(o.Grapher);
             for (int i = 0; i < 2; ++i)
                 line.AddPoint()->Assign(*o.GetPoint(i));
             return Value::fromBool(line.IsLineTest(c.Arg(0).toDouble(), c.Arg(1).toDouble()));
         }},
        {"IsConcave", 0},
        {"IsConvex", 0},
    };
    return t;
}

void TTDXXYGraphEditParabola::CheckProperty(const QString& name, int argCount)
{
    if (!CheckInTable(Properties(), name, argCount))
        TTDXXYGraphEditObject::CheckProperty(name, argCount);
}

void TTDXXYGraphEditParabola::WriteXML(TDomElement& element)
{
    TTDXXYGraphEditObject::WriteXML(element);
    // The type is written as a word; ReadXML maps the same two words back.
    element.setAttribute(QStringLiteral("parabolatype"),
                         ParabolaType == gpLeftRight ? QStringLiteral("leftright") : QStringLiteral("updown"));
}

void TTDXXYGraphEditParabola::ReadXML(const TDomElement& element)
{
    TTDXXYGraphEditObject::ReadXML(element);
    // The position in the list picks the type, and gpUpDown is passed as the fallback for an
    // attribute that matches neither word.
    ParabolaType = NameIndex(element.getAttribute(u"parabolatype"),
                             {QStringLiteral("updown"), QStringLiteral("leftright")}, gpUpDown);
}

bool TTDXXYGraphEditParabola::IsUp() const
{
    // Opens upward when it is up-down and the curve point lies above the vertex; IsDown, IsLeft
    // and IsRight follow the same pattern.
    return ParabolaType == gpUpDown && Pt(*this, 0).Y < Pt(*this, 1).Y;
}

bool TTDXXYGraphEditParabola::IsDown() const
{
    return ParabolaType == gpUpDown && Pt(*this, 0).Y > Pt(*this, 1).Y;
}

bool TTDXXYGraphEditParabola::IsLeft() const
{
    return ParabolaType == gpLeftRight && Pt(*this, 0).X > Pt(*this, 1).X;
}

bool TTDXXYGraphEditParabola::IsRight() const
{
    return ParabolaType == gpLeftRight && Pt(*this, 0).X < Pt(*this, 1).X;
}

bool TTDXXYGraphEditParabola::IsHorizontalLine() const
{
    double x0, x1, y0, y1;
    GetLimits(x0, x1, y0, y1);
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
    // Degenerate horizontal line: distinct x values but y values equal within a ten-thousandth of
    // the y range.
    return a.X != b.X && EqualWithin(a.Y, b.Y, 0.0001 * (y1 - y0));
}

bool TTDXXYGraphEditParabola::IsVerticalLine() const
{
    double x0, x1, y0, y1;
    GetLimits(x0, x1, y0, y1);
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
    // Degenerate vertical line: x values equal within a ten-thousandth of the x range, but
    // distinct y values.
    return EqualWithin(a.X, b.X, 0.0001 * (x1 - x0)) && a.Y != b.Y;
}

double TTDXXYGraphEditParabola::FocalParameter() const
{
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
    if (ParabolaType == gpLeftRight)
        return fp::div((b.Y - a.Y) * (b.Y - a.Y), 4 * (b.X - a.X));
    // For up-down, p satisfies y − k = (x − h)² / (4p). Vertex (0,0) and point (2,1) give p = 4/4
    // = 1. A zero divisor (point level with the vertex) goes through fp::div.
    return fp::div((b.X - a.X) * (b.X - a.X), 4 * (b.Y - a.Y));
}

double TTDXXYGraphEditParabola::CurveY(double x) const
{
    const TKvGraphPt a = Pt(*this, 0);
    // With p = 1 and vertex (0,0), CurveY(2) = 4/4 + 0 = 1, which returns the defining point.
    return fp::div((x - a.X) * (x - a.X), 4 * FocalParameter()) + a.Y;
}

double TTDXXYGraphEditParabola::CurveX(double y) const
{
    const TKvGraphPt a = Pt(*this, 0);
    return fp::div((y - a.Y) * (y - a.Y), 4 * FocalParameter()) + a.X;
}

bool TTDXXYGraphEditParabola::SideOfCurve(double px, double py, bool inside) const
{
    try {
        const double p = FocalParameter();
        double e, v;
        if (ParabolaType == gpUpDown) {
            e = YFraction(GrapherTolerance);
            v = CurveY(px) - py;
        } else {
            e = XFraction(GrapherTolerance);
            v = CurveX(py) - px;
        }
        // "Inside" is the side the parabola opens toward. With p > 0 (opening up), a point is
        // inside when it is above the curve by more than the margin. Vertex (0,0), p = 1 and point
        // (0,2) give v = −2 < −e, so it is inside. A negative p flips which sign counts.
        return (p > 0) == inside ? v < -e : v > e;
    } catch (const EMathError&) {
        // A zero focal parameter makes the division fail, and then the point is neither inside nor
        // outside.
        return false;
    }
}

bool TTDXXYGraphEditParabola::IsInside(double px, double py) const
{
    return SideOfCurve(px, py, true);
}

bool TTDXXYGraphEditParabola::IsOutside(double px, double py) const
{
    return SideOfCurve(px, py, false);
}

TKvGraphPtArray TTDXXYGraphEditParabola::GetCurvePoints()
{
    if (PointCount() < 2)
        return GetPointArray();
    double x0, x1, y0, y1;
    GetLimits(x0, x1, y0, y1);
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
    TKvGraphPtArray out;
    MakeParabolaPoints(out, ParabolaType == gpLeftRight, x0, x1, y0, y1, a.X, a.Y, b.X, b.Y);
    return out;
}

double TTDXXYGraphEditParabola::XAt(double y)
{
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
    // An exact hit on either defining point short-circuits before the parent's general XAt.
    if (EqualWithin(y, a.Y, 0))
        return a.X;
    if (EqualWithin(y, b.Y, 0))
        return b.X;
    return TTDXXYGraphEditObject::XAt(y);
}

double TTDXXYGraphEditParabola::YAt(double x)
{
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
    if (EqualWithin(x, a.X, 0))
        return a.Y;
    if (EqualWithin(x, b.X, 0))
        return b.Y;
    return TTDXXYGraphEditObject::YAt(x);
}

void TTDXXYGraphEditParabola::TestSide(int kind, const Value& argument, Value& result)
{
    TKvGraphPt pt;
    if (!SinglePointOf(*this, argument, pt)) {
        TTDXXYGraphEditObject::TestSide(kind, argument, result);
        return;
    }
    // Cleared so that a parabola matching none of the four orientations, or an unmatched kind,
    // leaves no answer.
    result = Value();
    const double px = pt.X, py = pt.Y;
    const TKvGraphPt v = Pt(*this, 0);
    const double fx = XFraction(GrapherTolerance), fy = YFraction(GrapherTolerance);
    const bool left = IsLeft(), right = IsRight(), up = IsUp(), down = IsDown();
    const bool upDown = up || down, leftRight = left || right;
    auto answer = [&](bool b) { result = Value::fromBool(b); };
    switch (kind) {
    case sideRightOf:
        // A parabola opening left is right of a point that lies inside its opening. One opening
        // right needs the point outside. An up-down parabola needs the point outside and left of
        // the vertex by more than the margin.
        if (left)
            answer(IsInside(px, py));
        else if (right)
            answer(IsOutside(px, py));
        else if (upDown)
            answer(IsOutside(px, py) && px < v.X - fx);
        break;
    case sideLeftOf:
        if (left)
            answer(IsOutside(px, py));
        else if (right)
            answer(IsInside(px, py));
        else if (upDown)
            answer(IsOutside(px, py) && px - v.X > fx);
        break;
    case sideAbove:
        // A sideways parabola is above a point that is outside it and below the vertex by more
        // than the margin. An upward one needs the point outside, a downward one needs it inside.
        if (leftRight)
            answer(IsOutside(px, py) && py < v.Y - fy);
        else if (up)
            answer(IsOutside(px, py));
        else if (down)
            answer(IsInside(px, py));
        break;
    case sideBelow:
        if (leftRight)
            answer(IsOutside(px, py) && py - v.Y > fy);
        else if (up)
            answer(IsInside(px, py));
        else if (down)
            answer(IsOutside(px, py));
        break;
    default: break;
    }
}

bool TTDXXYGraphEditParabola::PassesThrough(double x, double y)
{
    double x0, x1, y0, y1;
    GetLimits(x0, x1, y0, y1);
    const double tx = 0.0001 * (x1 - x0), ty = 0.0001 * (y1 - y0);
    // Worked for "updown"; "leftright" is the same with x and y exchanged.
    const bool swap = ParabolaType == gpLeftRight;
    TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
    double u = x, v = y, tu = tx, tv = ty;
    if (swap) {
        std::swap(a.X, a.Y);
        std::swap(b.X, b.Y);
        std::swap(u, v);
        std::swap(tu, tv);
    }
    try {
        // Once swapped, the rim point is level with the vertex, so the shape is a horizontal line
        // at a.Y, and only the y distance is checked.
        if (std::fabs(b.Y - a.Y) <= 1e-6)
            return v - tv <= a.Y && a.Y <= v + tv;
        // A near-zero p collapses the curve to a vertical ray from the vertex. The point must be
        // at the vertex's x and on the side the ray runs toward.
        if (std::fabs(FocalParameter()) <= 1e-6) {
            if (!(u - tu <= a.X && a.X <= u + tu))
                return false;
            return a.Y >= b.Y ? a.Y >= v - tv : a.Y <= v + tv;
        }
        // In the swapped frame u is the original y, and CurveX gives the original x, so the same
        // box test serves both types.
        auto curve = [&](double w) { return swap ? CurveX(w) : CurveY(w); };
        const double d[4] = {curve(u - tu) - (v + tv), curve(u + tu) - (v + tv), curve(u - tu) - (v - tv),
                             curve(u + tu) - (v - tv)};
        const bool allPos = d[0] > 0 && d[1] > 0 && d[2] > 0 && d[3] > 0;
        const bool allNeg = d[0] < 0 && d[1] < 0 && d[2] < 0 && d[3] < 0;
        // The curve's value at each side of the box is compared with the box's top and bottom. All
        // four signs agreeing means the curve misses the box.
        return !allPos && !allNeg;
    } catch (const EMathError&) {
        return false;
    }
}

bool TTDXXYGraphEditParabola::IsTangentTo(const Value& args)
{
    if (ArgumentCount(args) != 1 || !IsObjectRef(Argument(args, 0)))
        return false;
    TTDXXYGraphEditObject* o = FindEditObject(Argument(args, 0).textValue());
    if (!o)
        return false;
    const TKvGraphPtArray q = Normalized(o->GetPolyline());
    const TKvGraphPt v = Normalized(Pt(*this, 0)), w = Normalized(Pt(*this, 1));
    double p;
    try {
        // p is recomputed from normalized points rather than taken from FocalParameter, so that it
        // matches the normalized segments in q.
        p = ParabolaType == gpLeftRight ? fp::div((w.Y - v.Y) * (w.Y - v.Y), 4 * (w.X - v.X))
                                        : fp::div((w.X - v.X) * (w.X - v.X), 4 * (w.Y - v.Y));
    } catch (const EMathError&) {
        return false;
    }
    // The squared tolerance bounds the discriminant-based residuals below.
    const double e = GrapherTolerance * GrapherTolerance;
    for (std::size_t j = 1; j < q.size(); ++j) {
        const double dx = q[j].X - q[j - 1].X, dy = q[j].Y - q[j - 1].Y;
        if (ParabolaType == gpLeftRight) {
            if (std::fabs(dx) <= 1e-16) {
                // A vertical segment touches a sideways parabola only at the vertex's x.
                if (EqualWithin(q[j].X, v.X, GrapherTolerance))
                    return true;
                continue;
            }
            const double m = dy / dx, c = q[j].Y - m * q[j].X;
            // For x = (y − k)²/(4p) + h and y = m·x + c, the quadratic's discriminant is 16p·(p −
            // c·m + m·k − m²·h). Tangency makes the bracket zero.
            if (std::fabs(p - c * m - m * m * v.X + m * v.Y) <= e)
                return true;
        } else {
            // A vertical line crosses an up-down parabola and is never tangent, so such segments
            // are skipped.
            if (std::fabs(dx) <= 1e-16)
                continue;
            const double m = dy / dx, c = q[j].Y - m * q[j].X;
            // Substituting y = m·x + c into y = (x − h)²/(4p) + k gives the discriminant 16p·(m²·p
            // + c + m·h − k). Vertex (0,0), p = 1 and line y = x − 1 give 1 − 1 + 0 − 0 = 0, which
            // is tangent.
            if (std::fabs(m * m * p + c + m * v.X - v.Y) <= e)
                return true;
        }
    }
    return false;
}

void TTDXXYGraphEditParabola::GetPropertyValue(const QString& name, const Value& args, Value& result)
{
    TTDXXYGraphEditObject::GetPropertyValue(name, args, result);
    if (result.isEmpty() && !AnswerFromTable(Properties(), name, args, result))
        RaiseNotAProperty(name);
}

Value TTDXXYGraphEditParabola::IsParabolaTest(const TTDXPropertyCall& c) const
{
    // The test takes three arguments: the kind "H" or "V", the vertex as a pair, and the
    // coefficient a.
    c.Need(3);
    double x0, x1, y0, y1;
    GetLimits(x0, x1, y0, y1);
    const double tx = 0.0001 * (x1 - x0), ty = 0.0001 * (y1 - y0);
    const QString kind = c.Arg(0).toText();
    const bool vertical = SameText(kind, "V");
    if (!vertical && !SameText(kind, "H"))
        throw EGrapherProperty(QStringLiteral("IsParabola test needs \"H\" or \"V\" as first argument"));
    // "V" matches only an up-down parabola and "H" only a left-right one; a mismatch is false, not
    // an error.
    if (vertical != (ParabolaType == gpUpDown))
        return Value::fromBool(false);
    const Value& vertex = c.Arg(1);
    if (!vertex.isPair())
        return Value::fromBool(false);
    const double h = ValueX(vertex), k = ValueY(vertex), av = c.Arg(2).toDouble();
    const TKvGraphPt v = Pt(*this, 0), p = Pt(*this, 1);
    // The vertex must agree within a ten-thousandth of each visible range.
    if (!EqualWithin(h, v.X, tx) || !EqualWithin(k, v.Y, ty))
        return Value::fromBool(false);
    auto f = [&](double X, double Y) {
        // f is zero on y = a·(x − h)² + k for "V" and on x = a·(y − k)² + h for "H". With vertex
        // (0,0), a = 1 and curve point (1,1), f(1,1) = 0, so the box around it straddles.
        return vertical ? av * (X - h) * (X - h) + k - Y : av * (Y - k) * (Y - k) + h - X;
    };
    return Value::fromBool(BoxStraddles(f, {TKvGraphPt{p.X - tx, p.Y - ty}, TKvGraphPt{p.X + tx, p.Y - ty},
                                            TKvGraphPt{p.X - tx, p.Y + ty}, TKvGraphPt{p.X + tx, p.Y + ty}}));
}

// ---- curves ----

int TTDXXYGraphEditCurve3::DrawnKind() const
{
    return gkCurve3;
}

TTDXXYGraphEditCurve3::TTDXXYGraphEditCurve3(TGrapherHost* grapher) : TTDXXYGraphEditObject(grapher)
{
    TypeName = QStringLiteral("curve3");
}

const TTDXPropertyTable& TTDXXYGraphEditCurve3::Properties()
{
    static const TTDXPropertyTable t = [] {
        // X and Y as every edit object answers them (at a height, at an abscissa), listed for
        // rules on this kind.
        TTDXPropertyTable rows{{"X", 1}, {"Y", 1}};
        const TTDXPropertyTable curve = CurveProperties<TTDXXYGraphEditCurve3>();
        rows.insert(rows.end(), curve.begin(), curve.end());
        return rows;
    }();
    return t;
}

void TTDXXYGraphEditCurve3::CheckProperty(const QString& name, int argCount)
{
    if (!CheckInTable(Properties(), name, argCount))
        TTDXXYGraphEditObject::CheckProperty(name, argCount);
}

TKvGraphPtArray TTDXXYGraphEditCurve3::GetCurvePoints()
{
    if (PointCount() < 3)
        return GetPointArray();
    // Without a grapher, or when it reports no limits, a range of 20 on each axis is used for
    // scaling.
    double xr = 20, yr = 20, x0, x1, y0, y1;
    if (Grapher && Grapher->GetGraphLimits(x0, x1, y0, y1)) {
        xr = x1 - x0;
        yr = y1 - y0;
    }
    TKvGraphPtArray p = GetPointArray();
    // Only the first three points shape the curve; any extra ones are dropped.
    p.resize(3);
    for (TKvGraphPt& q : p) {
        // The points are scaled to the visible range before fitting, so the fit does not depend on
        // the raw magnitudes of each axis. The samples are scaled back afterwards.
        q.X /= xr;
        q.Y /= yr;
    }
    double ax, bx, cx, ay, by, cy;
    QuadraticThrough3Points(p, ax, bx, cx, ay, by, cy);
    TKvGraphPtArray out;
    out.reserve(100);
    for (int i = 0; i < 100; ++i) {
        const double t = i / 99.0;
        // 100 samples of the fitted quadratics, with t running from 0 to 1 in equal steps.
        out.push_back({(ax * t * t + bx * t + cx) * xr, (ay * t * t + by * t + cy) * yr});
    }
    return out;
}

bool TTDXXYGraphEditCurve3::IsConcave()
{
    // Concave means the middle point lies above the chord from the first point to the third.
    return InnerPointsOffChord(*this, 3, -1);
}

bool TTDXXYGraphEditCurve3::IsConvex()
{
    return InnerPointsOffChord(*this, 3, 1);
}

bool TTDXXYGraphEditCurve3::IsInvertedUShaped() const
{
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1), c = Pt(*this, 2);
    // Inverted U means the middle point is strictly higher than both ends; equal heights fail.
    return b.Y > a.Y && b.Y > c.Y;
}

bool TTDXXYGraphEditCurve3::IsUShaped() const
{
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1), c = Pt(*this, 2);
    return b.Y < a.Y && b.Y < c.Y;
}

void TTDXXYGraphEditCurve3::GetPropertyValue(const QString& name, const Value& args, Value& result)
{
    TTDXXYGraphEditObject::GetPropertyValue(name, args, result);
    if (result.isEmpty() && !AnswerFromTable(Properties(), name, args, result))
        RaiseNotAProperty(name);
}

int TTDXXYGraphEditCurve4::DrawnKind() const
{
    return gkCurveX;
}

TTDXXYGraphEditCurve4::TTDXXYGraphEditCurve4(TGrapherHost* grapher) : TTDXXYGraphEditObject(grapher)
{
    TypeName = QStringLiteral("Curve4");
}

const TTDXPropertyTable& TTDXXYGraphEditCurve4::Properties()
{
    static const TTDXPropertyTable t = CurveProperties<TTDXXYGraphEditCurve4>();
    return t;
}

void TTDXXYGraphEditCurve4::CheckProperty(const QString& name, int argCount)
{
    if (!CheckInTable(Properties(), name, argCount))
        TTDXXYGraphEditObject::CheckProperty(name, argCount);
}

TKvGraphPtArray TTDXXYGraphEditCurve4::GetCurvePoints()
{
    // Samples 100 points from all stored points, with no minimum-count check here.
    return CurveXPoints(GetPointArray(), 100);
}

bool TTDXXYGraphEditCurve4::IsConcave()
{
    // The two inner points must both lie above (concave) or below (convex) the chord from the
    // first point to the fourth.
    return InnerPointsOffChord(*this, 4, -1);
}

bool TTDXXYGraphEditCurve4::IsConvex()
{
    return InnerPointsOffChord(*this, 4, 1);
}

bool TTDXXYGraphEditCurve4::IsInvertedUShaped() const
{
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1), c = Pt(*this, 2), d = Pt(*this, 3);
    // Both inner points must be strictly higher than both end points.
    return b.Y > a.Y && c.Y > a.Y && b.Y > d.Y && c.Y > d.Y;
}

bool TTDXXYGraphEditCurve4::IsUShaped() const
{
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1), c = Pt(*this, 2), d = Pt(*this, 3);
    return b.Y < a.Y && c.Y < a.Y && b.Y < d.Y && c.Y < d.Y;
}

void TTDXXYGraphEditCurve4::GetPropertyValue(const QString& name, const Value& args, Value& result)
{
    TTDXXYGraphEditObject::GetPropertyValue(name, args, result);
    if (result.isEmpty() && !AnswerFromTable(Properties(), name, args, result))
        RaiseNotAProperty(name);
}

// ---- by type name ----

std::unique_ptr<TTDXXYGraphEditObject> CreateGrapherEditObject(const QString& typeName, TGrapherHost* grapher)
{
    // The name is trimmed and matched without regard to case. An unknown name returns nullptr
    // rather than throwing.
    const QString t = typeName.trimmed();
    if (SameText(t, "line"))
        return std::make_unique<TTDXXYGraphEditLine>(grapher);
    if (SameText(t, "arrow1"))
        return std::make_unique<TTDXXYGraphEditArrow1>(grapher);
    if (SameText(t, "arrow2"))
        return std::make_unique<TTDXXYGraphEditArrow2>(grapher);
    if (SameText(t, "point"))
        return std::make_unique<TTDXXYGraphEditPoint>(grapher);
    if (SameText(t, "region"))
        return std::make_unique<TTDXXYGraphEditRegion>(grapher);
    if (SameText(t, "text"))
        return std::make_unique<TTDXXYGraphEditText>(grapher);
    if (SameText(t, "triangle"))
        return std::make_unique<TTDXXYGraphEditTriangle>(grapher);
    if (SameText(t, "rectangle"))
        return std::make_unique<TTDXXYGraphEditRectangle>(grapher);
    if (SameText(t, "polygon"))
        return std::make_unique<TTDXXYGraphEditPolygon>(grapher);
    if (SameText(t, "polyline"))
        return std::make_unique<TTDXXYGraphEditPolyline>(grapher);
    if (SameText(t, "circle"))
        return std::make_unique<TTDXXYGraphEditCircle>(grapher);
    if (SameText(t, "parabola"))
        return std::make_unique<TTDXXYGraphEditParabola>(grapher);
    if (SameText(t, "curve3"))
        return std::make_unique<TTDXXYGraphEditCurve3>(grapher);
    if (SameText(t, "curve4"))
        return std::make_unique<TTDXXYGraphEditCurve4>(grapher);
    return nullptr;
}

std::unique_ptr<TTDXXYGraphEditObject> ReadGrapherEditObject(const TDomElement& element, TGrapherHost* grapher)
{
    // Unknown or missing type attributes give nullptr, and ReadXML runs only on an object that was
    // actually created.
    auto o = CreateGrapherEditObject(element.getAttribute(u"type"), grapher);
    if (o)
        o->ReadXML(element);
    return o;
}

} // namespace rir
