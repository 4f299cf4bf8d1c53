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

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool SameText(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

TKvGraphPt Pt(const TTDXXYGraphEditObject& o, int i)
{
    return o.GetPoint(i)->GetXY();
}

// The one point of the object a reference names, when it has exactly one.
bool SinglePointOf(const TTDXXYGraphEditObject& self, const Value& argument, TKvGraphPt& p)
{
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
    const double first = f(corners[0].X, corners[0].Y);
    if (first == 0)
        return true;
    for (int i = 1; i < 4; ++i) {
        const double v = f(corners[std::size_t(i)].X, corners[std::size_t(i)].Y);
        if (first > 0 ? !(v > 0) : !(v < 0))
            return true;
    }
    return false;
}

const std::vector<TTDXPropInfo>& LineTable()
{
    static const std::vector<TTDXPropInfo> t{
        {"HasYIntercept", 1},    {"Slope", 0},           {"HasSlope", 1},         {"IsHorizontal", 0},
        {"IsVertical", 0},       {"HasNegativeSlope", 0}, {"HasPositiveSlope", 0}, {"HasZeroSlope", 0},
        {"HasInfSlope", 0},      {"IsParallelTo", 1},    {"IsLinear", 0},         {"IsLine", 2},
        {"IsConcave", 0},        {"IsConvex", 0},
    };
    return t;
}

const std::vector<TTDXPropInfo>& ArrowTable()
{
    static const std::vector<TTDXPropInfo> t{{"IsUp", 0}, {"IsDown", 0}, {"IsLeft", 0}, {"IsRight", 0}};
    return t;
}

const std::vector<TTDXPropInfo>& PointTable()
{
    static const std::vector<TTDXPropInfo> t{{"X", 0}, {"Y", 0}, {"HasX", 1}, {"HasY", 1}, {"Intersects", 1}};
    return t;
}

const std::vector<TTDXPropInfo>& CircleTable()
{
    static const std::vector<TTDXPropInfo> t{
        {"HasCenter", 1}, {"HasRadius", 1}, {"CenterX", 0},        {"CenterY", 0},
        {"Radius", 0},    {"Contains", 1},  {"DoesNotContain", 1}, {"IsCircle", 1},
    };
    return t;
}

const std::vector<TTDXPropInfo>& Curve3Table()
{
    static const std::vector<TTDXPropInfo> t{
        {"X", 1},           {"Y", 1},         {"HasNegativeSlope", 0}, {"HasPositiveSlope", 0},
        {"HasZeroSlope", 0}, {"HasInfSlope", 0}, {"IsParallelTo", 1},  {"IsHorizontal", 0},
        {"IsVertical", 0},  {"IsInvertedUShaped", 0}, {"IsUShaped", 0}, {"IsConcave", 0},
        {"IsConvex", 0},    {"IsLinear", 0},  {"HasSlope", 1},
    };
    return t;
}

const std::vector<TTDXPropInfo>& Curve4Table()
{
    static const std::vector<TTDXPropInfo> t{
        {"HasNegativeSlope", 0}, {"HasPositiveSlope", 0}, {"HasZeroSlope", 0}, {"HasInfSlope", 0},
        {"IsParallelTo", 1},     {"HasSlope", 1},         {"IsHorizontal", 0}, {"IsVertical", 0},
        {"IsLinear", 0},         {"IsConcave", 0},        {"IsConvex", 0},     {"IsInvertedUShaped", 0},
        {"IsUShaped", 0},
    };
    return t;
}

const std::vector<TTDXPropInfo>& ParabolaTable()
{
    static const std::vector<TTDXPropInfo> t{
        {"IsUp", 0},          {"IsDown", 0},           {"IsLeft", 0},           {"IsRight", 0},
        {"HasVertex", 2},     {"VertexX", 0},          {"VertexY", 0},          {"IsParabola", 3},
        {"IsVertical", 0},    {"IsHorizontal", 0},     {"HasYIntercept", 1},    {"Slope", 0},
        {"HasSlope", 1},      {"IsHorizontal", 0},     {"IsVertical", 0},       {"HasNegativeSlope", 0},
        {"HasPositiveSlope", 0}, {"HasZeroSlope", 0},  {"HasInfSlope", 0},      {"IsParallelTo", 1},
        {"IsLinear", 0},      {"IsLine", 2},           {"IsConcave", 0},        {"IsConvex", 0},
    };
    return t;
}

// The inner points of the first `count` points all lie on one side of the chord from the first
// to the last: below it (sign 1) or above it (sign -1). False when the chord is vertical.
bool InnerPointsOffChord(const TTDXXYGraphEditObject& o, int count, int sign)
{
    try {
        const TKvGraphPt a = Pt(o, 0), d = Pt(o, count - 1);
        const double s = fp::div(d.Y - a.Y, d.X - a.X);
        for (int i = 1; i < count - 1; ++i) {
            const TKvGraphPt b = Pt(o, i);
            const double v = (b.X - a.X) * s - (b.Y - a.Y);
            if (!(sign > 0 ? v > 0 : v < 0))
                return false;
        }
        return true;
    } catch (const EMathError&) {
        return false;
    }
}

// The slope, shape, parallel, linear and inflection answers of the two curves, in their
// order; false when the name is none of them.
bool CurveProperty(TTDXXYGraphEditObject& o, const QString& name, const Value& args, Value& result,
                   bool invertedU, bool uShaped)
{
    const int n = ArgumentCount(args);
    if (SameText(name, "HasNegativeSlope"))
        result = Value::fromBool(o.TestSlope(gsNegative, 0));
    else if (SameText(name, "HasPositiveSlope"))
        result = Value::fromBool(o.TestSlope(gsPositive, 0));
    else if (SameText(name, "HasZeroSlope"))
        result = Value::fromBool(o.TestSlope(gsZero, 0));
    else if (SameText(name, "HasInfSlope"))
        result = Value::fromBool(o.TestSlope(gsInfinite, 0));
    else if (SameText(name, "HasSlope")) {
        if (n < 1)
            o.RaiseTooFewArgs(name, 1);
        result = Value::fromBool(o.TestSlope(gsGiven, Argument(args, 0).toDouble()));
    } else if (SameText(name, "IsHorizontal"))
        result = Value::fromBool(o.TestSlope(gsZero, 0));
    else if (SameText(name, "IsVertical"))
        result = Value::fromBool(o.TestSlope(gsInfinite, 0));
    else if (SameText(name, "IsInvertedUShaped"))
        result = Value::fromBool(invertedU);
    else if (SameText(name, "IsUShaped"))
        result = Value::fromBool(uShaped);
    else if (SameText(name, "IsParallelTo")) {
        if (n < 1)
            o.RaiseTooFewArgs(name, 1);
        result = Value::fromBool(true);
    } else
        return false;
    return true;
}

} // namespace

// ---- line and arrows ----

TTDXXYGraphEditLine::TTDXXYGraphEditLine(TGrapherHost* grapher) : TTDXXYGraphEditObject(grapher)
{
    TypeName = QStringLiteral("line");
}

int TTDXXYGraphEditLine::DrawnKind() const
{
    return gkLine;
}

void TTDXXYGraphEditLine::CheckProperty(const QString& name, int argCount)
{
    if (!CheckInTable(LineTable(), name, argCount))
        TTDXXYGraphEditObject::CheckProperty(name, argCount);
}

double TTDXXYGraphEditLine::Slope() const
{
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
    return fp::div(b.Y - a.Y, b.X - a.X);
}

TKvGraphPtArray TTDXXYGraphEditLine::GetPolyline()
{
    if (PointCount() < 2)
        return GetPointArray();
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
    if (!Extends)
        return {a, b};
    double x0, x1, y0, y1;
    GetLimits(x0, x1, y0, y1);
    TKvGraphPt e0, e1;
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
    for (int i = 0; i < 100; ++i)
        out.push_back({e[0].X + i * (e[1].X - e[0].X) / 99, e[0].Y + i * (e[1].Y - e[0].Y) / 99});
    return out;
}

bool TTDXXYGraphEditLine::PassesThrough(double x, double y)
{
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
    TKvGraphPt na = Normalized(a), nb = Normalized(b);
    if (EqualWithin(na.X, nb.X, 0) && EqualWithin(na.Y, nb.Y, 0)) {
        double x0, x1, y0, y1;
        GetLimits(x0, x1, y0, y1);
        na = Normalized(TKvGraphPt{a.X, y0});
        nb = Normalized(TKvGraphPt{a.X, y1});
    }
    const TKvGraphPt p = Normalized(TKvGraphPt{x, y});
    return DistanceToSegment(na, nb, Extends, p.X, p.Y) <= GrapherTolerance;
}

double TTDXXYGraphEditLine::XAt(double y)
{
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
    if (!Extends) {
        double x0, x1, y0, y1;
        GetLimits(x0, x1, y0, y1);
        const double t = GrapherTolerance * (y1 - y0);
        if (y < std::min(a.Y, b.Y) - t || y > std::max(a.Y, b.Y) + t)
            return kNaN;
    }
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
    return Slope() * (x - a.X) + a.Y;
}

Value TTDXXYGraphEditLine::MidPoint()
{
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
    return Value::pair(Value::fromDouble((a.X + b.X) / 2), Value::fromDouble((a.Y + b.Y) / 2));
}

void TTDXXYGraphEditLine::TestSide(int kind, const Value& argument, Value& result)
{
    TKvGraphPt p;
    TTDXXYGraphEditObject* o = IsObjectRef(argument) ? FindEditObject(argument.textValue()) : nullptr;
    if (!Extends || !dynamic_cast<TTDXXYGraphEditPoint*>(o)) {
        TTDXXYGraphEditObject::TestSide(kind, argument, result);
        return;
    }
    result = Value::fromBool(false);
    try {
        p = Pt(*o, 0);
        bool r = false;
        switch (kind) {
        case gsRightOf: r = p.X + XFraction(GrapherTolerance) < XAt(p.Y); break;
        case gsLeftOf: r = p.X - XFraction(GrapherTolerance) > XAt(p.Y); break;
        case gsAbove: r = p.Y + YFraction(GrapherTolerance) < YAt(p.X); break;
        case gsBelow: r = p.Y - YFraction(GrapherTolerance) > YAt(p.X); break;
        default: break;
        }
        result = Value::fromBool(r);
    } catch (const Exception&) {
        // No point to compare with (the argument or the shape does not evaluate): no answer.
    }
}

bool TTDXXYGraphEditLine::IsParallelTo(const Value& args, const QString& name)
{
    const int n = ArgumentCount(args);
    const TKvGraphPt a = Normalized(Pt(*this, 0)), b = Normalized(Pt(*this, 1));
    if (n == 2) {
        const Value &A = Argument(args, 0), &B = Argument(args, 1);
        if (!A.isPair() || !B.isPair())
            return false;
        const TKvGraphPt c = Normalized(TKvGraphPt{ValueX(A), ValueY(A)});
        const TKvGraphPt d = Normalized(TKvGraphPt{ValueX(B), ValueY(B)});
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
        if (!(std::fabs(m * p.X + b - p.Y) <= GrapherTolerance * (y1 - y0)))
            return false;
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
    TTDXXYGraphEditObject::GetPropertyValue(name, args, result);
    if (!result.isEmpty())
        return;
    const int n = ArgumentCount(args);
    if (SameText(name, "HasSlope")) {
        if (n < 1)
            RaiseTooFewArgs(name, 1);
        result = Value::fromBool(TestSlope(gsGiven, Argument(args, 0).toDouble()));
    } else if (SameText(name, "HasYIntercept")) {
        if (n < 1)
            RaiseTooFewArgs(name, 1);
        result = Value::fromBool(
            EqualWithin(NormY(Argument(args, 0).toDouble()), NormY(YAt(0)), GrapherTolerance));
    } else if (SameText(name, "Slope")) {
        result = Value::fromDouble(Slope());
    } else if (SameText(name, "IsHorizontal") || SameText(name, "HasZeroSlope")) {
        result = Value::fromBool(TestSlope(gsZero, 0));
    } else if (SameText(name, "IsVertical") || SameText(name, "HasInfSlope")) {
        result = Value::fromBool(TestSlope(gsInfinite, 0));
    } else if (SameText(name, "HasNegativeSlope")) {
        result = Value::fromBool(TestSlope(gsNegative, 0));
    } else if (SameText(name, "HasPositiveSlope")) {
        result = Value::fromBool(TestSlope(gsPositive, 0));
    } else if (SameText(name, "IsParallelTo")) {
        result = Value::fromBool(IsParallelTo(args, name));
    } else if (SameText(name, "IsLinear")) {
        result = Value::fromBool(true);
    } else if (SameText(name, "IsLine")) {
        if (n < 2)
            RaiseTooFewArgs(name, 2);
        result = Value::fromBool(IsLineTest(Argument(args, 0).toDouble(), Argument(args, 1).toDouble()));
    } else {
        RaiseNotAProperty(name);
    }
}

TTDXXYGraphEditArrow1::TTDXXYGraphEditArrow1(TGrapherHost* grapher) : TTDXXYGraphEditLine(grapher)
{
    TypeName = QStringLiteral("arrow1");
    Extends = false;
}

int TTDXXYGraphEditArrow1::DrawnKind() const
{
    return gkArrowLine;
}

void TTDXXYGraphEditArrow1::CheckProperty(const QString& name, int argCount)
{
    if (!CheckInTable(ArrowTable(), name, argCount))
        TTDXXYGraphEditLine::CheckProperty(name, argCount);
}

void TTDXXYGraphEditArrow1::GetPropertyValue(const QString& name, const Value& args, Value& result)
{
    result = Value();
    const bool up = SameText(name, "IsUp"), down = SameText(name, "IsDown");
    const bool left = SameText(name, "IsLeft"), right = SameText(name, "IsRight");
    if (!(up || down || left || right)) {
        TTDXXYGraphEditLine::GetPropertyValue(name, args, result);
        return;
    }
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
    result = Value::fromBool(up ? a.Y < b.Y : down ? a.Y > b.Y : left ? a.X > b.X : a.X < b.X);
}

TTDXXYGraphEditArrow2::TTDXXYGraphEditArrow2(TGrapherHost* grapher) : TTDXXYGraphEditLine(grapher)
{
    TypeName = QStringLiteral("arrow2");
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

void TTDXXYGraphEditPoint::CheckProperty(const QString& name, int argCount)
{
    if (!CheckInTable(PointTable(), name, argCount))
        TTDXXYGraphEditObject::CheckProperty(name, argCount);
}

void TTDXXYGraphEditPoint::GetPropertyValue(const QString& name, const Value& args, Value& result)
{
    result = Value();
    const int n = ArgumentCount(args);
    if (SameText(name, "Intersects")) {
        const TKvGraphPt p = Pt(*this, 0);
        if (n == 2 && Argument(args, 0).isPair() && Argument(args, 1).isPair()) {
            const Value &A = Argument(args, 0), &B = Argument(args, 1);
            const TKvGraphPt a = Normalized(TKvGraphPt{ValueX(A), ValueY(A)});
            const TKvGraphPt b = Normalized(TKvGraphPt{ValueX(B), ValueY(B)});
            const TKvGraphPt q = Normalized(p);
            result = Value::fromBool(DistanceToSegment(a, b, true, q.X, q.Y) <= GrapherTolerance);
        } else if (n >= 1 && Argument(args, 0).isPair()) {
            result = Value::fromBool(HasPointAt(ValueX(Argument(args, 0)), ValueY(Argument(args, 0))));
        } else if (n >= 1 && IsObjectRef(Argument(args, 0))) {
            TTDXXYGraphEditObject* o = FindEditObject(Argument(args, 0).textValue());
            result = Value::fromBool(o && o->PassesThrough(p.X, p.Y));
        } else {
            result = Value::fromBool(false);
        }
        return;
    }
    if (SameText(name, "X")) {
        result = Value::fromDouble(Pt(*this, 0).X);
        return;
    }
    if (SameText(name, "Y")) {
        result = Value::fromDouble(Pt(*this, 0).Y);
        return;
    }
    TTDXXYGraphEditObject::GetPropertyValue(name, args, result);
    if (!result.isEmpty())
        return;
    if (SameText(name, "HasX")) {
        if (n < 1)
            RaiseTooFewArgs(name, 1);
        result = Value::fromBool(SameX(Argument(args, 0), Value::fromDouble(Pt(*this, 0).X)));
    } else if (SameText(name, "HasY")) {
        if (n < 1)
            RaiseTooFewArgs(name, 1);
        result = Value::fromBool(SameY(Argument(args, 0), Value::fromDouble(Pt(*this, 0).Y)));
    } else {
        RaiseNotAProperty(name);
    }
}

void TTDXXYGraphEditPoint::TestSide(int kind, const Value& argument, Value& result)
{
    TTDXXYGraphEditObject* o = IsObjectRef(argument) ? FindEditObject(argument.textValue()) : nullptr;
    auto* line = dynamic_cast<TTDXXYGraphEditLine*>(o);
    if ((line && line->Extends && !dynamic_cast<TTDXXYGraphEditArrow1*>(o) &&
         !dynamic_cast<TTDXXYGraphEditArrow2*>(o)) ||
        dynamic_cast<TTDXXYGraphEditParabola*>(o) || dynamic_cast<TTDXXYGraphEditCircle*>(o)) {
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
    if (Color == GrapherDefaultColor)
        Color = GrapherRectangleColor;
}

TKvGraphPtArray TTDXXYGraphEditRectangle::GetVertices()
{
    if (PointCount() < 2)
        return GetPointArray();
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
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

void TTDXXYGraphEditCircle::CheckProperty(const QString& name, int argCount)
{
    if (!CheckInTable(CircleTable(), name, argCount))
        TTDXXYGraphEditObject::CheckProperty(name, argCount);
}

double TTDXXYGraphEditCircle::Radius() const
{
    const TKvGraphPt c = Pt(*this, 0), p = Pt(*this, 1);
    return std::sqrt((p.X - c.X) * (p.X - c.X) + (p.Y - c.Y) * (p.Y - c.Y));
}

bool TTDXXYGraphEditCircle::HasRadius(double r) const
{
    return EqualWithin(NormX(Radius()), NormX(r), GrapherTolerance);
}

bool TTDXXYGraphEditCircle::ContainsTest(const Value& a, bool inside)
{
    const TKvGraphPt c = Pt(*this, 0);
    const double bound = inside ? Radius() - XFraction(0.005) : Radius() + XFraction(0.005);
    auto ok = [&](const TKvGraphPt& p) {
        const double d = std::hypot(p.X - c.X, p.Y - c.Y);
        return inside ? d <= bound : d >= bound;
    };
    if (IsObjectRef(a)) {
        TTDXXYGraphEditObject* o = FindEditObject(a.textValue());
        if (!o)
            return false;
        for (const TKvGraphPt& p : o->GetCurvePoints())
            if (!ok(p))
                return false;
        return true;
    }
    if (a.isPair())
        return ok({ValueX(a), ValueY(a)});
    return false;
}

void TTDXXYGraphEditCircle::GetPropertyValue(const QString& name, const Value& args, Value& result)
{
    TTDXXYGraphEditObject::GetPropertyValue(name, args, result);
    if (!result.isEmpty())
        return;
    const int n = ArgumentCount(args);
    auto need = [&](int count) {
        if (n < count)
            RaiseTooFewArgs(name, count);
    };
    if (SameText(name, "HasCenter")) {
        need(2);
        const TKvGraphPt c = Pt(*this, 0);
        result = Value::fromBool(
            EqualWithin(NormX(c.X), NormX(Argument(args, 0).toDouble()), GrapherTolerance) &&
            EqualWithin(NormY(c.Y), NormY(Argument(args, 1).toDouble()), GrapherTolerance));
    } else if (SameText(name, "HasRadius")) {
        need(1);
        result = Value::fromBool(HasRadius(Argument(args, 0).toDouble()));
    } else if (SameText(name, "CenterX")) {
        result = Value::fromDouble(Pt(*this, 0).X);
    } else if (SameText(name, "CenterY")) {
        result = Value::fromDouble(Pt(*this, 0).Y);
    } else if (SameText(name, "Radius")) {
        result = Value::fromDouble(Radius());
    } else if (SameText(name, "Contains")) {
        need(1);
        result = Value::fromBool(ContainsTest(Argument(args, 0), true));
    } else if (SameText(name, "DoesNotContain")) {
        need(1);
        result = Value::fromBool(ContainsTest(Argument(args, 0), false));
    } else if (SameText(name, "IsCircle")) {
        need(2);
        const Value& centre = Argument(args, 0);
        result = Value::fromBool(false);
        if (!centre.isPair())
            return;
        double x0, x1, y0, y1;
        GetLimits(x0, x1, y0, y1);
        const double tx = 0.0001 * (x1 - x0), ty = 0.0001 * (y1 - y0);
        const double cx = ValueX(centre), cy = ValueY(centre), r = Argument(args, 1).toDouble();
        const TKvGraphPt c = Pt(*this, 0), p = Pt(*this, 1);
        if (!EqualWithin(cx, c.X, tx) || !EqualWithin(cy, c.Y, ty))
            return;
        auto f = [&](double X, double Y) { return std::sqrt((X - cx) * (X - cx) + (Y - cy) * (Y - cy)) - r; };
        result = Value::fromBool(BoxStraddles(f, {TKvGraphPt{p.X - tx, p.Y - ty}, TKvGraphPt{p.X - tx, p.Y + ty},
                                                  TKvGraphPt{p.X + tx, p.Y - ty}, TKvGraphPt{p.X + tx, p.Y + ty}}));
    } else {
        RaiseNotAProperty(name);
    }
}

bool TTDXXYGraphEditCircle::PassesThrough(double x, double y)
{
    const TKvGraphPt c = Pt(*this, 0);
    return HasRadius(std::sqrt((x - c.X) * (x - c.X) + (y - c.Y) * (y - c.Y)));
}

void TTDXXYGraphEditCircle::TestSide(int kind, const Value& argument, Value& result)
{
    TKvGraphPt p;
    if (!SinglePointOf(*this, argument, p)) {
        TTDXXYGraphEditObject::TestSide(kind, argument, result);
        return;
    }
    const TKvGraphPt c = Pt(*this, 0);
    const double R = Radius();
    bool r = false;
    switch (kind) {
    case gsRightOf: r = p.X + XFraction(GrapherTolerance) < c.X - R; break;
    case gsLeftOf: r = p.X - XFraction(GrapherTolerance) > c.X + R; break;
    case gsAbove: r = p.Y + YFraction(GrapherTolerance) < c.Y - R; break;
    case gsBelow: r = p.Y - YFraction(GrapherTolerance) > c.Y + R; break;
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
    const TKvGraphPtArray q = Normalized(o->GetPolyline());
    const TKvGraphPt c = Normalized(Pt(*this, 0)), rim = Normalized(Pt(*this, 1));
    const double rho = PointDistance(c, rim);
    for (std::size_t j = 1; j < q.size(); ++j) {
        const double dx = q[j].X - q[j - 1].X, dy = q[j].Y - q[j - 1].Y;
        if (std::fabs(dx) > 1e-16) {
            const double m = dy / dx, k = q[j].Y - m * q[j].X;
            const double lhs = (k - c.Y + m * c.X) * (k - c.Y + m * c.X);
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
    return ParabolaType == gpLeftRight ? gkParabolaLeftRight : gkParabolaUpDown;
}

void TTDXXYGraphEditParabola::CheckProperty(const QString& name, int argCount)
{
    if (!CheckInTable(ParabolaTable(), name, argCount))
        TTDXXYGraphEditObject::CheckProperty(name, argCount);
}

void TTDXXYGraphEditParabola::WriteXML(TDomElement& element)
{
    TTDXXYGraphEditObject::WriteXML(element);
    element.setAttribute(QStringLiteral("parabolatype"),
                         ParabolaType == gpLeftRight ? QStringLiteral("leftright") : QStringLiteral("updown"));
}

void TTDXXYGraphEditParabola::ReadXML(const TDomElement& element)
{
    TTDXXYGraphEditObject::ReadXML(element);
    ParabolaType = NameIndex(element.getAttribute(u"parabolatype"),
                             {QStringLiteral("updown"), QStringLiteral("leftright")}, gpUpDown);
}

bool TTDXXYGraphEditParabola::IsUp() const
{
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
    return a.X != b.X && EqualWithin(a.Y, b.Y, 0.0001 * (y1 - y0));
}

bool TTDXXYGraphEditParabola::IsVerticalLine() const
{
    double x0, x1, y0, y1;
    GetLimits(x0, x1, y0, y1);
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
    return EqualWithin(a.X, b.X, 0.0001 * (x1 - x0)) && a.Y != b.Y;
}

double TTDXXYGraphEditParabola::FocalParameter() const
{
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
    if (ParabolaType == gpLeftRight)
        return fp::div((b.Y - a.Y) * (b.Y - a.Y), 4 * (b.X - a.X));
    return fp::div((b.X - a.X) * (b.X - a.X), 4 * (b.Y - a.Y));
}

double TTDXXYGraphEditParabola::CurveY(double x) const
{
    const TKvGraphPt a = Pt(*this, 0);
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
        return (p > 0) == inside ? v < -e : v > e;
    } catch (const EMathError&) {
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
    result = Value();
    const double px = pt.X, py = pt.Y;
    const TKvGraphPt v = Pt(*this, 0);
    const double fx = XFraction(GrapherTolerance), fy = YFraction(GrapherTolerance);
    const bool left = IsLeft(), right = IsRight(), up = IsUp(), down = IsDown();
    const bool upDown = up || down, leftRight = left || right;
    auto answer = [&](bool b) { result = Value::fromBool(b); };
    switch (kind) {
    case gsRightOf:
        if (left)
            answer(IsInside(px, py));
        else if (right)
            answer(IsOutside(px, py));
        else if (upDown)
            answer(IsOutside(px, py) && px < v.X - fx);
        break;
    case gsLeftOf:
        if (left)
            answer(IsOutside(px, py));
        else if (right)
            answer(IsInside(px, py));
        else if (upDown)
            answer(IsOutside(px, py) && px - v.X > fx);
        break;
    case gsAbove:
        if (leftRight)
            answer(IsOutside(px, py) && py < v.Y - fy);
        else if (up)
            answer(IsOutside(px, py));
        else if (down)
            answer(IsInside(px, py));
        break;
    case gsBelow:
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
        if (std::fabs(b.Y - a.Y) <= 1e-6)
            return v - tv <= a.Y && a.Y <= v + tv;
        if (std::fabs(FocalParameter()) <= 1e-6) {
            if (!(u - tu <= a.X && a.X <= u + tu))
                return false;
            return a.Y >= b.Y ? a.Y >= v - tv : a.Y <= v + tv;
        }
        auto curve = [&](double w) { return swap ? CurveX(w) : CurveY(w); };
        const double d[4] = {curve(u - tu) - (v + tv), curve(u + tu) - (v + tv), curve(u - tu) - (v - tv),
                             curve(u + tu) - (v - tv)};
        const bool allPos = d[0] > 0 && d[1] > 0 && d[2] > 0 && d[3] > 0;
        const bool allNeg = d[0] < 0 && d[1] < 0 && d[2] < 0 && d[3] < 0;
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
        p = ParabolaType == gpLeftRight ? fp::div((w.Y - v.Y) * (w.Y - v.Y), 4 * (w.X - v.X))
                                        : fp::div((w.X - v.X) * (w.X - v.X), 4 * (w.Y - v.Y));
    } catch (const EMathError&) {
        return false;
    }
    const double e = GrapherTolerance * GrapherTolerance;
    for (std::size_t j = 1; j < q.size(); ++j) {
        const double dx = q[j].X - q[j - 1].X, dy = q[j].Y - q[j - 1].Y;
        if (ParabolaType == gpLeftRight) {
            if (std::fabs(dx) <= 1e-16) {
                if (EqualWithin(q[j].X, v.X, GrapherTolerance))
                    return true;
                continue;
            }
            const double m = dy / dx, c = q[j].Y - m * q[j].X;
            if (std::fabs(p - c * m - m * m * v.X + m * v.Y) <= e)
                return true;
        } else {
            if (std::fabs(dx) <= 1e-16)
                continue;
            const double m = dy / dx, c = q[j].Y - m * q[j].X;
            if (std::fabs(m * m * p + c + m * v.X - v.Y) <= e)
                return true;
        }
    }
    return false;
}

void TTDXXYGraphEditParabola::GetPropertyValue(const QString& name, const Value& args, Value& result)
{
    TTDXXYGraphEditObject::GetPropertyValue(name, args, result);
    if (!result.isEmpty())
        return;
    const int n = ArgumentCount(args);
    auto need = [&](int count) {
        if (n < count)
            RaiseTooFewArgs(name, count);
    };
    double x0, x1, y0, y1;
    GetLimits(x0, x1, y0, y1);
    const double tx = 0.0001 * (x1 - x0), ty = 0.0001 * (y1 - y0);
    if (SameText(name, "IsUp")) {
        result = Value::fromBool(IsUp());
    } else if (SameText(name, "IsDown")) {
        result = Value::fromBool(IsDown());
    } else if (SameText(name, "IsLeft")) {
        result = Value::fromBool(IsLeft());
    } else if (SameText(name, "IsRight")) {
        result = Value::fromBool(IsRight());
    } else if (SameText(name, "IsVertical")) {
        result = Value::fromBool(IsLineLike() ? IsVerticalLine() : IsUp() || IsDown());
    } else if (SameText(name, "IsHorizontal")) {
        result = Value::fromBool(IsLineLike() ? IsHorizontalLine() : IsLeft() || IsRight());
    } else if (SameText(name, "HasVertex")) {
        need(2);
        const TKvGraphPt v = Pt(*this, 0);
        result = Value::fromBool(
            EqualWithin(NormX(v.X), NormX(Argument(args, 0).toDouble()), GrapherTolerance) &&
            EqualWithin(NormY(v.Y), NormY(Argument(args, 1).toDouble()), GrapherTolerance));
    } else if (SameText(name, "VertexX")) {
        result = Value::fromDouble(Pt(*this, 0).X);
    } else if (SameText(name, "VertexY")) {
        result = Value::fromDouble(Pt(*this, 0).Y);
    } else if (SameText(name, "IsParabola")) {
        need(3);
        const QString kind = Argument(args, 0).toText();
        const bool vertical = SameText(kind, "V");
        if (!vertical && !SameText(kind, "H"))
            throw EGrapherProperty(QStringLiteral("IsParabola test needs \"H\" or \"V\" as first argument"));
        result = Value::fromBool(false);
        if (vertical != (ParabolaType == gpUpDown))
            return;
        const Value& vertex = Argument(args, 1);
        if (!vertex.isPair())
            return;
        const double h = ValueX(vertex), k = ValueY(vertex), av = Argument(args, 2).toDouble();
        const TKvGraphPt v = Pt(*this, 0), p = Pt(*this, 1);
        if (!EqualWithin(h, v.X, tx) || !EqualWithin(k, v.Y, ty))
            return;
        auto f = [&](double X, double Y) {
            return vertical ? av * (X - h) * (X - h) + k - Y : av * (Y - k) * (Y - k) + h - X;
        };
        result = Value::fromBool(BoxStraddles(f, {TKvGraphPt{p.X - tx, p.Y - ty}, TKvGraphPt{p.X + tx, p.Y - ty},
                                                  TKvGraphPt{p.X - tx, p.Y + ty}, TKvGraphPt{p.X + tx, p.Y + ty}}));
    } else if (SameText(name, "HasSlope")) {
        need(1);
        const float m = float(Argument(args, 0).toDouble());
        result = Value::fromBool(std::fabs(m) <= 1e-4f && IsHorizontalLine());
    } else if (SameText(name, "HasYIntercept")) {
        need(1);
        result = Value::fromBool(false);
        if (!IsHorizontalLine())
            return;
        const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1);
        const float fb = float(Argument(args, 0).toDouble()), fy = float(a.Y);
        if (!(std::fabs(fb - fy) <= std::min(std::fabs(fb), std::fabs(fy)) * 1e-4f))
            return;
        if (ParabolaType == gpUpDown)
            result = Value::fromBool(true);
        else
            result = Value::fromBool((a.X <= 0 && a.X < b.X) || (a.X >= 0 && a.X > b.X));
    } else if (SameText(name, "Slope")) {
        if (IsHorizontalLine())
            result = Value::fromInt32(0);
    } else if (SameText(name, "HasPositiveSlope") || SameText(name, "HasNegativeSlope")) {
        result = Value::fromBool(false);
    } else if (SameText(name, "HasZeroSlope")) {
        result = Value::fromBool(IsHorizontalLine());
    } else if (SameText(name, "HasInfSlope")) {
        result = Value::fromBool(IsVerticalLine());
    } else if (SameText(name, "IsParallelTo")) {
        if (n != 1 && n != 2)
            RaiseTooFewArgs(name, 1);
        if (!IsLineLike()) {
            result = Value::fromBool(false);
            return;
        }
        TTDXXYGraphEditLine line(Grapher);
        line.Name = Name;
        for (int i = 0; i < 2; ++i)
            line.AddPoint()->Assign(*GetPoint(i));
        result = Value::fromBool(line.IsParallelTo(args, name));
    } else if (SameText(name, "IsLinear")) {
        result = Value::fromBool(IsLineLike());
    } else if (SameText(name, "IsLine")) {
        need(2);
        result = Value::fromBool(false);
        if (!IsHorizontalLine())
            return;
        TTDXXYGraphEditLine line(Grapher);
        for (int i = 0; i < 2; ++i)
            line.AddPoint()->Assign(*GetPoint(i));
        result = Value::fromBool(line.IsLineTest(Argument(args, 0).toDouble(), Argument(args, 1).toDouble()));
    } else {
        RaiseNotAProperty(name);
    }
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

void TTDXXYGraphEditCurve3::CheckProperty(const QString& name, int argCount)
{
    if (!CheckInTable(Curve3Table(), name, argCount))
        TTDXXYGraphEditObject::CheckProperty(name, argCount);
}

TKvGraphPtArray TTDXXYGraphEditCurve3::GetCurvePoints()
{
    if (PointCount() < 3)
        return GetPointArray();
    double xr = 20, yr = 20, x0, x1, y0, y1;
    if (Grapher && Grapher->GetGraphLimits(x0, x1, y0, y1)) {
        xr = x1 - x0;
        yr = y1 - y0;
    }
    TKvGraphPtArray p = GetPointArray();
    p.resize(3);
    for (TKvGraphPt& q : p) {
        q.X /= xr;
        q.Y /= yr;
    }
    double ax, bx, cx, ay, by, cy;
    QuadraticThrough3Points(p, ax, bx, cx, ay, by, cy);
    TKvGraphPtArray out;
    out.reserve(100);
    for (int i = 0; i < 100; ++i) {
        const double t = i / 99.0;
        out.push_back({(ax * t * t + bx * t + cx) * xr, (ay * t * t + by * t + cy) * yr});
    }
    return out;
}

bool TTDXXYGraphEditCurve3::IsConcave()
{
    return InnerPointsOffChord(*this, 3, -1);
}

bool TTDXXYGraphEditCurve3::IsConvex()
{
    return InnerPointsOffChord(*this, 3, 1);
}

bool TTDXXYGraphEditCurve3::IsInvertedUShaped() const
{
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1), c = Pt(*this, 2);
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
    if (!result.isEmpty())
        return;
    const bool shape = SameText(name, "IsInvertedUShaped") || SameText(name, "IsUShaped");
    if (CurveProperty(*this, name, args, result, shape && IsInvertedUShaped(), shape && IsUShaped()))
        return;
    if (SameText(name, "X")) {
        if (ArgumentCount(args) < 1)
            RaiseTooFewArgs(name, 1);
        result = Value::fromDouble(XAt(ValueY(Argument(args, 0))));
    } else if (SameText(name, "Y")) {
        if (ArgumentCount(args) < 1)
            RaiseTooFewArgs(name, 1);
        result = Value::fromDouble(YAt(ValueX(Argument(args, 0))));
    } else if (SameText(name, "IsLinear")) {
        result = Value::fromBool(IsLinear());
    } else if (SameText(name, "HasNoInflections")) {
        result = Value::fromBool(HasNoInflections());
    } else {
        RaiseNotAProperty(name);
    }
}

int TTDXXYGraphEditCurve4::DrawnKind() const
{
    return gkCurveX;
}

TTDXXYGraphEditCurve4::TTDXXYGraphEditCurve4(TGrapherHost* grapher) : TTDXXYGraphEditObject(grapher)
{
    TypeName = QStringLiteral("Curve4");
}

void TTDXXYGraphEditCurve4::CheckProperty(const QString& name, int argCount)
{
    if (!CheckInTable(Curve4Table(), name, argCount))
        TTDXXYGraphEditObject::CheckProperty(name, argCount);
}

TKvGraphPtArray TTDXXYGraphEditCurve4::GetCurvePoints()
{
    return CurveXPoints(GetPointArray(), 100);
}

bool TTDXXYGraphEditCurve4::IsConcave()
{
    return InnerPointsOffChord(*this, 4, -1);
}

bool TTDXXYGraphEditCurve4::IsConvex()
{
    return InnerPointsOffChord(*this, 4, 1);
}

bool TTDXXYGraphEditCurve4::IsInvertedUShaped() const
{
    const TKvGraphPt a = Pt(*this, 0), b = Pt(*this, 1), c = Pt(*this, 2), d = Pt(*this, 3);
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
    if (!result.isEmpty())
        return;
    const bool shape = SameText(name, "IsInvertedUShaped") || SameText(name, "IsUShaped");
    if (CurveProperty(*this, name, args, result, shape && IsInvertedUShaped(), shape && IsUShaped()))
        return;
    if (SameText(name, "IsLinear"))
        result = Value::fromBool(IsLinear());
    else if (SameText(name, "HasNoInflections"))
        result = Value::fromBool(HasNoInflections());
    else
        RaiseNotAProperty(name);
}

// ---- by type name ----

std::unique_ptr<TTDXXYGraphEditObject> CreateGrapherEditObject(const QString& typeName, TGrapherHost* grapher)
{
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
    auto o = CreateGrapherEditObject(element.getAttribute(u"type"), grapher);
    if (o)
        o->ReadXML(element);
    return o;
}

} // namespace rir
