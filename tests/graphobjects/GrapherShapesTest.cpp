// Edit objects of drawn answers on a -10..10 graph: object XML, placing on a graph manager,
// the generic and per-class properties with their error texts, and the geometric tests in
// normalised coordinates.
#include "graph/GraphManager.h"
#include "graph/GraphObjectFactory.h"
#include "graph/GraphObjects.h"
#include "graph/KvGraphFrame.h"
#include "graphobjects/GrapherShapes.h"
#include "graph/PlotTestSupport.h"
#include "platform/NumberText.h"
#include "platform/fonts/FakeFontEngine.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"

#include <gtest/gtest.h>
#include <cmath>
#include <map>

using namespace rir;

namespace {

// A grapher on a -10..10 graph whose point texts may name variables.
class FakeGrapher : public TGrapherHost {
public:
    // GetGraphLimits returns this flag; the four limits are copied out either way. With false, the
    // objects work on 0..10 on both axes, as NormalisedToTheGraphWindow shows.
    bool hasGraph = true;
    double xMin = -10, xMax = 10, yMin = -10, yMax = 10;
    // Values for point texts, looked up by the trimmed text before any attempt to read it as a
    // number.
    std::map<QString, double> vars;
    // Owns every edit object of this grapher. Pointers handed out by Add and FindObject stay valid
    // while the grapher lives.
    std::vector<std::unique_ptr<TTDXXYGraphEditObject>> objects;
    // Other graphers reachable by name in references such as @g2:M. The lookup is an exact
    // std::map match on the grapher name.
    std::map<QString, FakeGrapher*> others;

    // A text that names a variable wins over reading it as a number; a text that is neither throws
    // EConvertError.
    double EvaluatePointText(const QString& text) override
    {
        auto it = vars.find(text.trimmed());
        if (it != vars.end())
            return it->second;
        if (auto v = numtext::parseDouble(text))
            return *v;
        throw EConvertError(QStringLiteral("Could not convert ") + text);
    }
    bool GetGraphLimits(double& x0, double& x1, double& y0, double& y1) override
    {
        x0 = xMin;
        x1 = xMax;
        y0 = yMin;
        y1 = yMax;
        return hasGraph;
    }
    // Names match regardless of case, so @g2:m finds M. When two names differ only in case, the
    // first added wins.
    TTDXXYGraphEditObject* FindObject(const QString& name) override
    {
        for (auto& o : objects)
            if (o->Name.compare(name, Qt::CaseInsensitive) == 0)
                return o.get();
        return nullptr;
    }
    TGrapherHost* FindGrapher(const QString& name) override
    {
        auto it = others.find(name);
        return it == others.end() ? nullptr : it->second;
    }

    // Makes the object from its type name, gives it the name, and adds one point per entry with
    // SetXY. An empty list leaves it without points for the caller to fill, as Cubic does.
    TTDXXYGraphEditObject* Add(const char* type, const char* name, std::initializer_list<TKvGraphPt> pts)
    {
        auto o = CreateGrapherEditObject(QLatin1String(type), this);
        o->Name = QLatin1String(name);
        for (const TKvGraphPt& p : pts)
            o->AddPoint()->SetXY(p);
        objects.push_back(std::move(o));
        return objects.back().get();
    }
};

// Short builders for argument values: N a number, P a pair of numbers, R an object reference text
// such as @L, S a plain text argument such as v. R and S build the same text value and differ only
// in how the call sites read.
Value N(double v)
{
    return Value::fromDouble(v);
}
Value P(double x, double y)
{
    return Value::pair(N(x), N(y));
}
Value R(const char* name)
{
    return Value::fromText(QLatin1String(name));
}
Value S(const char* text)
{
    return Value::fromText(QLatin1String(text));
}

// The small objects every test asks about.
struct Shapes : ::testing::Test {
    // A fresh grapher per test, refilled by SetUp, so objects added inside one test never carry
    // over to another.
    FakeGrapher g;
    void SetUp() override
    {
        g.Add("line", "L", {{0, 0}, {1, 2}});        // y = 2x
        g.Add("line", "H", {{0, 3}, {5, 3}});        // y = 3
        g.Add("line", "V", {{2, 0}, {2, 5}});        // x = 2
        g.Add("line", "T1", {{0, -1}, {1, 1}});      // y = 2x - 1, tangent to y = x^2
        g.Add("arrow1", "A1", {{0, 0}, {4, 4}});
        g.Add("arrow2", "A2", {{0, 0}, {4, 4}});
        g.Add("arrow2", "Seg", {{0, 0}, {0, 4}});    // vertical segment
        g.Add("arrow2", "Cross", {{-1, 2}, {1, 2}}); // crosses Seg
        g.Add("arrow2", "Anti", {{0, 4}, {4, 0}});   // crosses A1 at (2, 2)
        g.Add("point", "Pt", {{3, 1}});
        g.Add("point", "Q", {{-5, 8}});
        g.Add("point", "On", {{1, 2}});              // on L
        g.Add("point", "Far", {{5, 0}});
        g.Add("point", "Below", {{0, -3}});
        g.Add("point", "Inside", {{0, 5}});
        // A region is placed by a single point.
        g.Add("region", "Rg", {{-2, -2}});
        // Centre (0, 0) and a rim point (3, 0), so the radius is 3 and (0, 3) lies on the circle.
        g.Add("circle", "C", {{0, 0}, {3, 0}});
        g.Add("parabola", "PU", {{0, 0}, {2, 4}});   // y = x^2
        // The static_cast relies on Add building a parabola for the type name parabola. Its type
        // is set afterwards: the vertex is (1, 0), and (2, 2) satisfies x = 4/4 + 1.
        auto* pl = static_cast<TTDXXYGraphEditParabola*>(g.Add("parabola", "PL", {{1, 0}, {2, 2}}));
        pl->ParabolaType = gpLeftRight;             // x = y^2 / 4 + 1
        g.Add("parabola", "PH", {{-3, 2}, {4, 2}}); // a horizontal line y = 2
        g.Add("curve3", "C3", {{-2, 4}, {0, 0}, {2, 4}});
        // C3r spans heights 1..3, inside Seg's 0..4, while C3hi spans 6..8, outside it. The table
        // expects IsRightOf Seg to be true for the first and false for the second.
        g.Add("curve3", "C3r", {{2, 1}, {3, 2}, {2, 3}});
        g.Add("curve3", "C3hi", {{2, 6}, {3, 7}, {2, 8}});
        // Bulges to the right as y rises; the table expects it to be neither convex nor concave.
        g.Add("curve3", "C3x", {{0, 0}, {2, 1}, {0, 2}});
        // Curve4 with a capital C is the class's own type name spelling, as ReadingRulesPerClass
        // shows.
        g.Add("Curve4", "C4", {{-3, 0}, {-1, 2}, {1, 2}, {3, 0}});
        g.Add("triangle", "Tr", {{0, 0}, {4, 0}, {0, 3}});
        g.Add("rectangle", "Re", {{1, 1}, {3, 4}});
        g.Add("polygon", "Sq", {{0, 0}, {2, 0}, {2, 2}, {0, 2}});
        g.Add("polyline", "Poly", {{0, 0}, {2, 2}});
        g.Add("polyline", "Level", {{0, 3}, {4, 3}});
        g.Add("text", "Tx", {{1, 1}});
        // Cubic is filled point by point with 21 samples of y = x^3/4 from x = -2 to 2 in steps of
        // 0.2; i = 0 gives (-2, -2) and i = 10 gives (0, 0). Its slope 3x^2/4 falls to 0 at x = 0
        // and then rises, which the table reads as SlopeDecreasingIncreasing.
        auto* cubic = g.Add("polyline", "Cubic", {});
        for (int i = 0; i <= 20; ++i) {
            const double x = -2 + 0.2 * i;
            cubic->AddPoint()->SetXY({x, x * x * x / 4});
        }
    }
    // Passes no value at all for an empty argument list and an array value otherwise, then returns
    // what GetPropertyValue left in result. A property an object leaves unanswered comes back as
    // an empty value.
    Value Get(const char* name, const char* property, std::initializer_list<Value> args = {})
    {
        TTDXXYGraphEditObject* o = g.FindObject(QLatin1String(name));
        EXPECT_NE(o, nullptr) << name;
        Value result;
        o->GetPropertyValue(QLatin1String(property), args.size() ? Value::fromArray(ValueArray(args)) : Value(),
                            result);
        return result;
    }
    // Turns a thrown Exception into its message. An empty string means the call threw nothing,
    // whatever it returned.
    QString Error(const char* name, const char* property, std::initializer_list<Value> args = {})
    {
        try {
            Get(name, property, args);
        } catch (const Exception& e) {
            return e.message();
        }
        return {};
    }
};

// One row of the boolean table: the object's name, the property as a rule spells it, its arguments
// and the expected answer.
struct BoolRow {
    const char* object;
    const char* property;
    std::vector<Value> args;
    bool expected;
};

TEST_F(Shapes, AnswersOfEveryClass)
{
    // Worked cases behind some rows. T1 (y = 2x - 1) meets y = x^2 where x^2 - 2x + 1 = 0, a
    // double root at x = 1, so PU and T1 are tangent. H (y = 3) touches C at (0, 3), and A1 and
    // Anti cross at (2, 2). Names match regardless of case (hasslope), and PassesThrough takes one
    // pair or two numbers, as (-3, -6) on y = 2x shows.
    const BoolRow rows[] = {
        // lines
        {"L", "HasSlope", {N(2)}, true},
        {"L", "hasslope", {N(-1)}, false},
        {"L", "HasPositiveSlope", {}, true},
        {"L", "HasNegativeSlope", {}, false},
        {"L", "HasYIntercept", {N(0)}, true},
        {"L", "IsLinear", {}, true},
        {"L", "IsConcave", {}, false},
        {"L", "IsConvex", {}, false},
        {"H", "IsHorizontal", {}, true},
        {"H", "HasZeroSlope", {}, true},
        {"H", "IsVertical", {}, false},
        {"V", "IsVertical", {}, true},
        {"V", "HasInfSlope", {}, true},
        {"H", "IsLine", {N(0), N(3)}, true},
        {"L", "IsLine", {N(2), N(0)}, true},
        {"L", "IsLine", {N(2), N(1)}, false},
        {"L", "IsParallelTo", {P(0, 1), P(1, 3)}, true},
        {"L", "IsParallelTo", {P(0, 1), S("x")}, false},
        {"L", "IsParallelTo", {R("@T1")}, true},
        {"L", "IsParallelTo", {R("@H")}, false},
        {"L", "IsParallelTo", {R("@Pt")}, false},
        {"L", "IsParallelTo", {R("@Nobody")}, false},
        {"L", "PassesThrough", {P(5, 10)}, true},
        {"L", "PassesThrough", {N(-3), N(-6)}, true},
        {"L", "PassesThrough", {P(1, 1)}, false},
        {"L", "IsRightOf", {P(-5, 0)}, true},
        {"L", "IsRightOf", {P(5, 0)}, false},
        {"L", "IsDashed", {}, false},
        {"L", "IsSolid", {}, true},
        {"L", "MidPt", {P(0.5, 1)}, true},
        {"L", "MidPt.x", {N(0.5)}, true},
        {"L", "IsTangentTo", {R("@T1")}, false},
        // arrows
        {"A1", "IsUp", {}, true},
        {"A1", "IsRight", {}, true},
        {"A1", "IsDown", {}, false},
        {"A1", "IsLeft", {}, false},
        {"A1", "HasSlope", {N(1)}, true},
        {"A2", "HasPositiveSlope", {}, true},
        {"Cross", "IsRightOf", {R("@Seg")}, false},
        {"Cross", "IsLeftOf", {R("@Seg")}, false},
        {"C3r", "IsRightOf", {R("@Seg")}, true},
        {"C3hi", "IsRightOf", {R("@Seg")}, false},
        {"Cross", "Intersects", {R("@Seg")}, true},
        {"A1", "Intersects", {R("@Anti")}, true},
        {"A1", "Intersects", {R("@Cross")}, false},
        {"A1", "Intersects", {P(0, 4), P(4, 0)}, true},
        // points
        {"Pt", "HasX", {N(3)}, true},
        {"Pt", "HasY", {P(7, 1)}, true},
        {"Pt", "HasY", {N(1.1)}, false},
        {"Pt", "Intersects", {P(3, 1)}, true},
        {"Pt", "Intersects", {R("@L")}, false},
        {"On", "Intersects", {R("@L")}, true},
        {"Pt", "Intersects", {P(0, -2), P(1, -1)}, true},
        {"Pt", "IsRightOf", {R("@L")}, true},
        {"Pt", "IsLeftOf", {R("@L")}, false},
        {"On", "IsRightOf", {R("@L")}, false},
        {"On", "IsLeftOf", {R("@L")}, false},
        {"L", "IsLeftOf", {R("@Pt")}, true},
        {"Pt", "IsAbove", {R("@Q")}, false},
        {"Pt", "IsBelow", {R("@Q")}, true},
        {"Pt", "IsRightOf", {R("@Q")}, true},
        {"Pt", "IsRightOf", {R("@Pt")}, false},
        {"Pt", "IsLeftOf", {R("@Pt")}, false},
        {"Rg", "HasX", {N(-2)}, true},
        {"Rg", "IsAbove", {R("@L")}, true},
        {"Rg", "IsBelow", {R("@L")}, false},
        {"Pt", "HasPoint", {N(3), N(1)}, true},
        {"Pt", "HasPoint", {N(3), N(1.01)}, false},
        // circle
        {"C", "HasCenter", {N(0), N(0)}, true},
        {"C", "HasRadius", {N(3)}, true},
        {"C", "HasRadius", {N(3.01)}, false},
        {"C", "Contains", {P(1, 1)}, true},
        {"C", "Contains", {P(3, 0)}, false},
        {"C", "DoesNotContain", {P(3, 0)}, false},
        {"C", "DoesNotContain", {P(5, 0)}, true},
        {"C", "Contains", {R("@Pt")}, false},
        {"C", "Contains", {R("@Rg")}, true},
        {"C", "Contains", {R("@Nobody")}, false},
        {"C", "IsCircle", {P(0, 0), N(3)}, true},
        {"C", "IsCircle", {P(0, 0), N(3.1)}, false},
        {"C", "IsCircle", {N(0), N(3)}, false},
        {"C", "PassesThrough", {P(0, 3)}, true},
        {"C", "PassesThrough", {P(0, 2)}, false},
        {"C", "IsTangentTo", {R("@H")}, true},
        {"H", "IsTangentTo", {R("@C")}, true},
        {"L", "IsTangentTo", {R("@C")}, false},
        {"Far", "IsRightOf", {R("@C")}, true},
        {"Pt", "IsRightOf", {R("@C")}, false},
        {"C", "IsLeftOf", {R("@Far")}, true},
        // parabolas
        {"PU", "IsUp", {}, true},
        {"PU", "IsDown", {}, false},
        {"PU", "IsVertical", {}, true},
        {"PU", "IsHorizontal", {}, false},
        {"PU", "HasVertex", {N(0), N(0)}, true},
        {"PU", "IsParabola", {S("v"), P(0, 0), N(1)}, true},
        {"PU", "IsParabola", {S("V"), P(0, 0), N(2)}, false},
        {"PU", "IsParabola", {S("H"), P(0, 0), N(1)}, false},
        {"PU", "PassesThrough", {P(3, 9)}, true},
        {"PU", "PassesThrough", {P(3, 8)}, false},
        {"PU", "HasPositiveSlope", {}, false},
        {"PU", "HasNegativeSlope", {}, false},
        {"PU", "IsLinear", {}, false},
        {"PU", "IsTangentTo", {R("@T1")}, true},
        {"T1", "IsTangentTo", {R("@PU")}, true},
        {"PU", "IsTangentTo", {R("@L")}, false},
        {"PU", "IsAbove", {R("@Below")}, true},
        {"PU", "IsBelow", {R("@Inside")}, true},
        {"PU", "IsBelow", {R("@Below")}, false},
        {"Below", "IsBelow", {R("@PU")}, true},
        {"PL", "IsRight", {}, true},
        {"PL", "IsHorizontal", {}, true},
        {"PL", "IsParabola", {S("h"), P(1, 0), N(0.25)}, true},
        {"PL", "PassesThrough", {P(2, 2)}, true},
        {"PL", "PassesThrough", {P(5, 4)}, true},
        {"PH", "IsHorizontal", {}, true},
        {"PH", "HasZeroSlope", {}, true},
        {"PH", "HasSlope", {N(0)}, true},
        {"PH", "HasYIntercept", {N(2)}, true},
        {"PH", "IsLinear", {}, true},
        {"PH", "IsLine", {N(0), N(2)}, true},
        {"PH", "IsParallelTo", {R("@H")}, true},
        {"PU", "IsParallelTo", {R("@H")}, false},
        // curves
        {"C3", "IsUShaped", {}, true},
        {"C3", "IsInvertedUShaped", {}, false},
        {"C3", "IsConvex", {}, true},
        {"C3", "IsConcave", {}, false},
        {"C3x", "IsConvex", {}, false},
        {"C3x", "IsConcave", {}, false},
        {"C3", "IsParallelTo", {R("@Nobody")}, true},
        {"C3", "HasNoInflections", {}, true},
        {"C3", "SlopeDecreasingIncreasing", {}, false},
        {"C3", "IsLinear", {}, false},
        {"C3", "PassesThrough", {P(0, 0)}, true},
        {"C4", "IsInvertedUShaped", {}, true},
        {"C4", "IsConcave", {}, true},
        {"C4", "HasNoInflections", {}, true},
        {"C4", "PassesThrough", {P(-1, 2)}, true},
        {"Cubic", "SlopeDecreasingIncreasing", {}, true},
        {"Cubic", "SlopeIncreasingDecreasing", {}, false},
        // plain shapes
        {"Tr", "HasVertices", {P(0, 0), P(4, 0)}, true},
        {"Tr", "HasVertices", {P(0, 0), P(1, 1)}, false},
        {"Tr", "HasVertices", {}, false},
        {"Tr", "XMaxPt", {P(4, 0)}, true},
        {"Tr", "YMaxPt", {P(0, 1), P(0, 5)}, true},
        {"Re", "HasVertices", {P(1, 4), P(3, 1)}, true},
        {"Sq", "MidPt", {P(2, 1)}, true},
        {"Sq", "HasNegativeXIntercept", {}, false},
    };
    // Every row must answer with a bool; the trace names the failing object and property.
    for (const BoolRow& r : rows) {
        SCOPED_TRACE(std::string(r.object) + "." + r.property);
        // As in Get, an empty argument list passes no value rather than an empty array.
        Value args = r.args.empty() ? Value() : Value::fromArray(r.args);
        Value result;
        g.FindObject(QLatin1String(r.object))->GetPropertyValue(QLatin1String(r.property), args, result);
        ASSERT_TRUE(result.isBool());
        EXPECT_EQ(result.boolValue(), r.expected);
    }
}

TEST_F(Shapes, NumbersAndPoints)
{
    EXPECT_DOUBLE_EQ(Get("L", "Slope").toDouble(), 2);
    EXPECT_DOUBLE_EQ(Get("L", "MidPt.x").toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(Get("L", "midpt.Y").toDouble(), 1);
    // L is y = 2x: Y at x = 3 is 6, and X for the pair (0, 4) gives 2, the x where 2x = 4.
    EXPECT_DOUBLE_EQ(Get("L", "Y", {N(3)}).toDouble(), 6);
    EXPECT_DOUBLE_EQ(Get("L", "X", {P(0, 4)}).toDouble(), 2);
    // T1 is y = 2x - 1, so it crosses y = 0 at x = 0.5 and x = 0 at y = -1.
    EXPECT_DOUBLE_EQ(Get("T1", "XIntercept").toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(Get("T1", "YIntercept").toDouble(), -1);
    EXPECT_DOUBLE_EQ(Get("Pt", "X").toDouble(), 3);
    EXPECT_DOUBLE_EQ(Get("Pt", "Y").toDouble(), 1);
    EXPECT_DOUBLE_EQ(Get("C", "Radius").toDouble(), 3);
    EXPECT_DOUBLE_EQ(Get("C", "CenterX").toDouble(), 0);
    EXPECT_DOUBLE_EQ(Get("PU", "VertexY").toDouble(), 0);
    // A1 runs only from x = 0 to 4, so x = 5 gives NaN rather than the line's value 5.
    EXPECT_TRUE(std::isnan(Get("A1", "Y", {N(5)}).toDouble())) << "outside the arrow's segment";
    // Poly spans heights 0..2, so no segment reaches y = 5 and the answer is NaN.
    EXPECT_TRUE(std::isnan(Get("Poly", "X", {N(5)}).toDouble())) << "above every segment";
    // Level lies at y = 3 from x = 0 to 4. It has no x-intercept, and its x at height 3 is
    // expected to be infinite.
    EXPECT_TRUE(Get("Level", "XIntercept").isEmpty()) << "a level object not at height 0";
    EXPECT_TRUE(std::isinf(Get("Level", "X", {N(3)}).toDouble())) << "at the height of a level segment";
    // PU has no single slope and answers empty. PH, a parabola through two points at one height,
    // answers 0.
    EXPECT_TRUE(Get("PU", "Slope").isEmpty());
    EXPECT_EQ(Get("PH", "Slope").toDouble(), 0);

    // FofX returns the point (x, f(x)); for x = 2 on y = 2x, the second item is 4.
    const Value fx = Get("L", "FofX", {N(2)});
    ASSERT_TRUE(fx.isPair());
    EXPECT_DOUBLE_EQ(fx.pairItem2().toDouble(), 4);
    // Tr has vertices (0,0), (4,0) and (0,3). Its highest point is (0, 3), read whole as a pair or
    // through .y.
    const Value top = Get("Tr", "YMaxPt");
    ASSERT_TRUE(top.isPair());
    EXPECT_DOUBLE_EQ(top.pairItem1().toDouble(), 0);
    EXPECT_DOUBLE_EQ(Get("Tr", "YMaxPt.y").toDouble(), 3);
    EXPECT_DOUBLE_EQ(Get("Tr", "XMinEndPt.x").toDouble(), 0);
    EXPECT_DOUBLE_EQ(Get("Tr", "YMaxEndPt.y").toDouble(), 3);
    // Midpoint of an even count: the average of the middle two.
    EXPECT_DOUBLE_EQ(Get("Sq", "MidPt.x").toDouble(), 2);
    // Sq lists (0,0), (2,0), (2,2), (0,2). The middle two are (2,0) and (2,2), which average to
    // (2, 1).
    EXPECT_DOUBLE_EQ(Get("Sq", "MidPt.y").toDouble(), 1);
    // A1 from (0,0) to (4,4) and Anti from (0,4) to (4,0) meet at (2, 2), compared within 1e-9
    // rather than exactly.
    const Value ip = Get("A1", "IntPt", {R("@Anti")});
    ASSERT_TRUE(ip.isPair());
    EXPECT_NEAR(ip.pairItem1().toDouble(), 2, 1e-9);
    EXPECT_NEAR(Get("A1", "IntPt.y", {R("@Anti")}).toDouble(), 2, 1e-9);
    EXPECT_TRUE(Get("Poly", "IntPt", {R("@Cross")}).isEmpty()) << "the two segments do not meet";
    // A line answers its own names after an empty generic answer, and knows no IntPt of its own.
    EXPECT_EQ(Error("A1", "IntPt", {R("@Cross")}), QStringLiteral("@A1.IntPt is not a valid property"));
    // An empty property name yields the object's own reference text, @ followed by its name.
    EXPECT_EQ(Get("L", "").toText(), QStringLiteral("@L"));
    EXPECT_TRUE(Get("Sq", "HasNoInflections").isEmpty()) << "a polygon leaves it unanswered";
}

TEST_F(Shapes, ErrorTexts)
{
    // Unknown names give "@<object>.<property> is not a valid property". Too few arguments give
    // "needs at least N argument." with N the table minimum, in the singular even for 2 or 3.
    EXPECT_EQ(Error("A2", "IsUp"), QStringLiteral("@A2.IsUp is not a valid property"));
    EXPECT_EQ(Error("Tr", "IsUp"), QStringLiteral("@Tr.IsUp is not a valid property"));
    EXPECT_EQ(Error("Tr", "HasNoInflections"), QStringLiteral("@Tr.HasNoInflections is not a valid property"));
    EXPECT_EQ(Error("L", "HasSlope"), QStringLiteral("@L.HasSlope needs at least 1 argument."));
    EXPECT_EQ(Error("L", "IsLine", {N(1)}), QStringLiteral("@L.IsLine needs at least 2 argument."));
    // Too many arguments bring back the same needs-at-least text, here for three arguments to
    // IsParallelTo and below for PassesThrough.
    EXPECT_EQ(Error("L", "IsParallelTo", {N(1), N(2), N(3)}),
              QStringLiteral("@L.IsParallelTo needs at least 1 argument."));
    EXPECT_EQ(Error("C", "HasCenter", {N(0)}), QStringLiteral("@C.HasCenter needs at least 2 argument."));
    EXPECT_EQ(Error("C", "IsCircle", {P(0, 0)}), QStringLiteral("@C.IsCircle needs at least 2 argument."));
    // The H/V check has its own message without the object name; the table shows that v and h in
    // lower case are accepted.
    EXPECT_EQ(Error("PU", "IsParabola", {S("Q"), P(0, 0), N(1)}),
              QStringLiteral("IsParabola test needs \"H\" or \"V\" as first argument"));
    EXPECT_EQ(Error("PU", "IsParabola", {S("V")}), QStringLiteral("@PU.IsParabola needs at least 3 argument."));
    EXPECT_EQ(Error("L", "PassesThrough", {N(1), N(2), N(3)}),
              QStringLiteral("@L.PassesThrough needs at least 2 argument."));
    EXPECT_EQ(Error("Pt", "Nonsense"), QStringLiteral("@Pt.Nonsense is not a valid property"));
    // Only that some error is raised is checked here, not its text.
    EXPECT_FALSE(Error("V", "Slope").isEmpty()) << "a vertical line has no slope";
    EXPECT_FALSE(Error("H", "X", {N(3)}).isEmpty()) << "a horizontal line has no x at a height";
}

TEST_F(Shapes, PropertyChecksFollowTheClassTables)
{
    // error holds the exact text of the EGrapherProperty that CheckProperty throws, or stays empty
    // when the check passes.
    struct Row {
        const char* object;
        const char* property;
        int args;
        const char* error; // empty: accepted
    };
    const Row rows[] = {
        {"L", "hasslope", 0, "@L.hasslope needs at least 1 argument."},
        {"L", "HasSlope", 1, ""},
        {"L", "Foo", 0, "@L.Foo is not a valid property"},
        {"L", "MidPt.x", 0, ""},
        {"L", "HasNoInflections", 0, ""},
        {"L", "HasVertices", 0, ""},
        {"A1", "isup", 0, ""},
        {"A1", "IsLine", 1, "@A1.IsLine needs at least 2 argument."},
        {"A2", "IsUp", 0, "@A2.IsUp is not a valid property"},
        {"Pt", "HasX", 1, ""},
        {"Pt", "HasX", 0, "@Pt.HasX needs at least 1 argument."},
        {"Rg", "Intersects", 1, ""},
        {"C", "IsCircle", 1, ""},
        {"C", "Slope", 0, "@C.Slope is not a valid property"},
        {"PU", "IsParabola", 2, "@PU.IsParabola needs at least 3 argument."},
        {"PU", "VertexX", 0, ""},
        {"C3", "X", 1, ""},
        {"C3", "IsUShaped", 0, ""},
        {"C4", "IsUShaped", 0, ""},
        {"C4", "Slope", 0, "@C4.Slope is not a valid property"},
        {"Tr", "IsConcave", 0, "@Tr.IsConcave is not a valid property"},
        {"Tr", "IntPt", 0, ""},
    };
    // CheckProperty judges only a name and an argument count. C.IsCircle with 1 passes here, yet
    // the same call with one pair fails in ErrorTexts, so the two checks cannot stand in for each
    // other.
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.object) + "." + r.property);
        QString error;
        try {
            g.FindObject(QLatin1String(r.object))->CheckProperty(QLatin1String(r.property), r.args);
        } catch (const EGrapherProperty& e) {
            error = e.message();
        }
        EXPECT_EQ(error, QLatin1String(r.error));
    }
    // Every kind accepts the properties all edit objects have, with their argument count.
    for (const TTDXProperty& info : TTDXXYGraphEditObject::GenericPropertyTable()) {
        // Only entries flagged InRules are expected everywhere, and a negative MinArgs is raised
        // to 0 before the check.
        if (!info.InRules)
            continue;
        // One object per kind built in SetUp, ten in all.
        for (const char* object : {"L", "A1", "A2", "Pt", "Rg", "C", "PU", "C3", "C4", "Tr"}) {
            QString error;
            try {
                g.FindObject(QLatin1String(object))->CheckProperty(QLatin1String(info.Name), std::max(info.MinArgs, 0));
            } catch (const EGrapherProperty& e) {
                error = e.message();
            }
            EXPECT_EQ(error, QString()) << object << "." << info.Name;
        }
    }
}

TEST_F(Shapes, SlopeAndDirectionEdgeCases)
{
    TTDXXYGraphEditObject* single = g.FindObject(QStringLiteral("Pt"));
    // Pt has one point and so no segment to measure; every slope kind from 0 to 4 is reported as
    // holding for the value 7.
    for (int kind = 0; kind <= 4; ++kind)
        EXPECT_TRUE(single->TestSlope(kind, 7)) << "no segment: every kind holds, kind " << kind;
    // DirectionAngle gives 90 for both (5, 0) and (-5, 0), and 225 for (-1, -1).
    EXPECT_DOUBLE_EQ(DirectionAngle(5, 0), 90);
    EXPECT_DOUBLE_EQ(DirectionAngle(-5, 0), 90);
    EXPECT_DOUBLE_EQ(DirectionAngle(-1, -1), 225);
    // With zero tolerance only an exact match counts, so 1e-300 is not equal to 0.
    EXPECT_TRUE(EqualWithin(0, 0, 0));
    EXPECT_FALSE(EqualWithin(1e-300, 0, 0)) << "only an exact zero equals 0";
}

TEST_F(Shapes, CoincidentLinePointsMakeAVerticalLine)
{
    // With two coincident points, the object acts as the vertical line x = 2: it passes through
    // any height there and not at x = 2.1.
    auto* dot = g.Add("line", "Dot", {{2, 2}, {2, 2}});
    EXPECT_TRUE(dot->PassesThrough(2, -7));
    EXPECT_TRUE(dot->PassesThrough(2, 9));
    EXPECT_FALSE(dot->PassesThrough(2.1, 2));
}

TEST_F(Shapes, ReferencesReachOtherGraphers)
{
    FakeGrapher other;
    other.Add("line", "M", {{0, 1}, {1, 3}});
    // Registers a second grapher under g2, so references of the form @g2:M resolve through
    // FindGrapher.
    g.others[QStringLiteral("g2")] = &other;
    EXPECT_TRUE(Get("L", "IsParallelTo", {R("@g2:M")}).boolValue());
    // An unknown grapher name answers false rather than throwing.
    EXPECT_FALSE(Get("L", "IsParallelTo", {R("@nograph:M")}).boolValue());
    TTDXXYGraphEditObject* l = g.FindObject(QStringLiteral("L"));
    // The grapher part must match its key exactly, while the object part m still finds M.
    EXPECT_EQ(l->FindEditObject(QStringLiteral("@g2:m")), other.FindObject(QStringLiteral("M")));
    // A bare @ names no object.
    EXPECT_EQ(l->FindEditObject(QStringLiteral("@")), nullptr);
}

TEST_F(Shapes, NormalisedToTheGraphWindow)
{
    // On a window 0..1000 wide, 0.05 is far inside the tolerance; on -10..10 it is not.
    auto* p = g.Add("point", "Near", {{3.05, 1}});
    // A point at (3.05, 1) on the -10..10 window is not counted as being at (3, 1).
    EXPECT_FALSE(p->HasPointAt(3, 1));
    // Switching to 0..1000 makes 500 sit halfway across, as NormX shows below.
    g.xMin = 0;
    g.xMax = 1000;
    g.yMin = 0;
    g.yMax = 1000;
    EXPECT_TRUE(p->HasPointAt(3.05, 1));
    // 3.2 is still rejected at 0..1000: it is 0.15 away from the point, which is 0.00015 of the
    // width.
    EXPECT_FALSE(p->HasPointAt(3.2, 1));
    EXPECT_TRUE(std::fabs(p->NormX(500) - 0.5) < 1e-12);
    // With hasGraph false, the stored limits are ignored for 0..10: 5 is halfway across and 2 is a
    // fifth of the height.
    g.hasGraph = false; // 0..10 on both axes
    EXPECT_DOUBLE_EQ(p->NormX(5), 0.5);
    EXPECT_DOUBLE_EQ(p->YFraction(2), 0.2);
}

TEST_F(Shapes, PointTextsFollowProblemVariables)
{
    // Point texts go through EvaluatePointText on every read, so changing a variable changes the
    // answer.
    g.vars[QStringLiteral("a")] = 2;
    auto* p = g.Add("point", "Var", {});
    TKvGraphExprPt* pt = p->AddPoint();
    pt->XText = QStringLiteral("a");
    pt->YText = QStringLiteral("1");
    EXPECT_DOUBLE_EQ(Get("Var", "X").toDouble(), 2);
    g.vars[QStringLiteral("a")] = 5;
    EXPECT_DOUBLE_EQ(Get("Var", "X").toDouble(), 5);
    p->UseExpr = true;
    // FreezePoints writes the current values into the texts (a becomes 5) and turns UseExpr off,
    // so later variable changes no longer reach the point.
    p->FreezePoints();
    EXPECT_FALSE(p->UseExpr);
    EXPECT_EQ(pt->XText, QStringLiteral("5"));
    g.vars[QStringLiteral("a")] = 9;
    EXPECT_DOUBLE_EQ(Get("Var", "X").toDouble(), 5);

    // Without a grapher the texts are plain numbers.
    TTDXXYGraphEditPoint loose(nullptr);
    // With a null grapher there is nothing to look variables up in, so a name fails with
    // EConvertError.
    TKvGraphExprPt* q = loose.AddPoint();
    q->XText = QStringLiteral("a");
    EXPECT_THROW(q->GetX(), EConvertError);
}

// ---- XML ----

std::unique_ptr<xml::XmlDocument> Parse(const char* text)
{
    // Parses a literal XML text into a document owned by the caller.
    return xml::XmlParser::parseBytes(QByteArray(text));
}

TEST(GrapherObjectXml, RoundTripKeepsEveryField)
{
    FakeGrapher g;
    TTDXXYGraphEditParabola a(&g);
    // Every field gets a non-default value so that each one shows up in the written XML.
    a.UseExpr = true;
    a.LabelText = QStringLiteral("f");
    a.LabelPositionSet = true;
    a.LabelDX = 0.5;
    a.LabelDY = -1.25;
    a.LabelRefPoint = 1;
    a.LineStyle = 1;
    a.Color = clRed;
    a.ShowPoints = true;
    a.ParabolaType = gpLeftRight;
    a.AddPoint()->XText = QStringLiteral("a+1");
    a.AddPoint()->YText = QStringLiteral("2.5");
    auto e = xml::XmlNode::createElement(QStringLiteral("object"));
    a.WriteXML(*e);
    // Attributes come in a fixed order. LineStyle 1 is written as dashed and the colour by name.
    // Each point writes both coordinates, with 0 for the text left unset.
    EXPECT_EQ(e->toXml(),
              QStringLiteral("<object type=\"parabola\" useexpr=\"1\" label=\"f\" labelpositionset=\"true\" "
                             "labeldx=\"0.5\" labeldy=\"-1.25\" labelrefpoint=\"1\" dashed=\"1\" color=\"clRed\" "
                             "showpoints=\"1\" parabolatype=\"leftright\"><point x=\"a+1\" y=\"0\"/>"
                             "<point x=\"0\" y=\"2.5\"/></object>"));
    // Reading back through the type attribute yields a parabola with every field restored.
    auto b = ReadGrapherEditObject(*e, &g);
    ASSERT_TRUE(b);
    auto* pb = dynamic_cast<TTDXXYGraphEditParabola*>(b.get());
    ASSERT_TRUE(pb);
    EXPECT_TRUE(pb->UseExpr);
    EXPECT_EQ(pb->LabelText, QStringLiteral("f"));
    EXPECT_TRUE(pb->LabelPositionSet);
    EXPECT_EQ(pb->LabelDX, 0.5);
    EXPECT_EQ(pb->LabelDY, -1.25);
    EXPECT_EQ(pb->LabelRefPoint, 1);
    EXPECT_EQ(pb->LineStyle, 1);
    EXPECT_EQ(pb->Color, clRed);
    EXPECT_TRUE(pb->ShowPoints);
    EXPECT_EQ(pb->ParabolaType, gpLeftRight);
    ASSERT_EQ(pb->PointCount(), 2);
    EXPECT_EQ(pb->GetPoint(0)->XText, QStringLiteral("a+1"));
    EXPECT_EQ(pb->GetPoint(1)->YText, QStringLiteral("2.5"));

    // A plain object writes only type and colour, and the label offsets only with a position.
    TTDXXYGraphEditLine plain(&g);
    plain.LabelDX = 3;
    auto pe = xml::XmlNode::createElement(QStringLiteral("object"));
    plain.WriteXML(*pe);
    EXPECT_EQ(pe->toXml(), QStringLiteral("<object type=\"line\" color=\"$00E0703C\"/>"));
}

TEST(GrapherObjectXml, ReadingRulesPerClass)
{
    FakeGrapher g;
    struct Row {
        const char* xml;
        const char* type; // the class's own type name, empty when none is made
        TColor color;
    };
    // Type names match regardless of case, and TypeName takes the class's own spelling (curve4
    // reads as Curve4). A region keeps its own colour whatever the attribute says, and a rectangle
    // given the colour text a plain line writes gets the rectangle colour. An unreadable colour
    // falls back to the default, a plain number is taken as the colour, and an unknown type yields
    // no object.
    const Row rows[] = {
        {"<object type='REGION' color='clRed'/>", "region", GrapherRegionColor},
        {"<object type='rectangle'/>", "rectangle", GrapherRectangleColor},
        {"<object type='rectangle' color='$00E0703C'/>", "rectangle", GrapherRectangleColor},
        {"<object type='rectangle' color='clBlue'/>", "rectangle", clBlue},
        {"<object type='polygon'/>", "polygon", GrapherDefaultColor},
        {"<object type='curve4' color='nonsense'/>", "Curve4", GrapherDefaultColor},
        {"<object type='Arrow1' color='255'/>", "arrow1", 255},
        {"<object type='hexagon'/>", "", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.xml);
        auto doc = Parse(r.xml);
        auto o = ReadGrapherEditObject(*doc->documentElement(), &g);
        // An empty type marks a row where no object is expected.
        if (!*r.type) {
            EXPECT_FALSE(o);
            continue;
        }
        ASSERT_TRUE(o);
        EXPECT_EQ(o->TypeName, QLatin1String(r.type));
        EXPECT_EQ(o->Color, r.color);
    }

    // Element names match regardless of case (POINT counts), other elements are skipped, and an
    // empty point still adds a point, so two points result.
    auto doc = Parse("<object type='text' text='hello' labeldx='4' dashed='0' parabolatype='x'>"
                     "<POINT x='1' y='2'/><other/><point/></object>");
    auto t = ReadGrapherEditObject(*doc->documentElement(), &g);
    ASSERT_TRUE(t);
    EXPECT_EQ(static_cast<TTDXXYGraphEditText*>(t.get())->Text, QStringLiteral("hello"));
    EXPECT_EQ(t->LabelDX, 0) << "offsets are read only with a label position";
    EXPECT_EQ(t->LineStyle, 0);
    ASSERT_EQ(t->PointCount(), 2);
    EXPECT_EQ(t->GetPoint(0)->YText, QStringLiteral("2"));
    auto out = xml::XmlNode::createElement(QStringLiteral("object"));
    t->WriteXML(*out);
    // The text survives a write through the text attribute.
    EXPECT_EQ(out->getAttribute(u"text"), QStringLiteral("hello"));

    auto pdoc = Parse("<object type='parabola' parabolatype='LEFTRIGHT'/>");
    auto p = ReadGrapherEditObject(*pdoc->documentElement(), &g);
    // The parabola type value is read regardless of case.
    EXPECT_EQ(static_cast<TTDXXYGraphEditParabola*>(p.get())->ParabolaType, gpLeftRight);
}

// ---- placing on a graph ----

struct PlaceGraph : ::testing::Test {
    // Members are built in declaration order and destroyed in reverse, so the font engine held
    // here outlives graph, factory and manager.
    ScopedFontEngine fonts{std::make_unique<FakeFontEngine>()};
    TKvXYGraph graph;
    TGraphObjectFactory factory;
    std::unique_ptr<TGraphManager> manager;
    FakeGrapher g;
    void SetUp() override
    {
        plottest::SetUpTickGraph(graph);
        // The manager is made once the graph has its ticks. It uses both graph and factory, which
        // are declared before it and so outlive it.
        manager = std::make_unique<TGraphManager>(&graph, &factory);
    }
};

TEST_F(PlaceGraph, DrawnObjectsTakeKindPointsAndStyle)
{
    struct Row {
        const char* type;
        int kind;
    };
    // curve4 places as gkCurveX, and a parabola with its type left as it starts places as the
    // up-down kind.
    const Row rows[] = {{"line", gkLine},         {"arrow1", gkArrowLine}, {"arrow2", gkDblArrowLine},
                        {"point", gkPoint},       {"region", gkRegion},    {"text", gkText},
                        {"triangle", gkTriangle}, {"rectangle", gkRectangle}, {"polygon", gkPolygon},
                        {"circle", gkCircle},     {"parabola", gkParabolaUpDown}, {"curve3", gkCurve3},
                        {"curve4", gkCurveX}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        auto o = CreateGrapherEditObject(QLatin1String(r.type), &g);
        // Two points for every kind; the placed copy shows the second x as the text 3.
        o->AddPoint()->SetXY({1, 2});
        o->AddPoint()->SetXY({3, 4});
        o->UseExpr = true;
        o->LineStyle = 1;
        o->Color = clGreen;
        IEditableGraphObject* d = o->PlaceInGraph(*manager);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetKind(), r.kind);
        ASSERT_EQ(d->PointCount(), 2);
        EXPECT_EQ(d->GetPoint(1)->XText, QStringLiteral("3"));
        // The placed object is not movable even with UseExpr set, and it keeps the edit object's
        // colour.
        EXPECT_FALSE(d->GetMovable());
        EXPECT_EQ(d->GetColor(), clGreen);
    }
    TTDXXYGraphEditPolyline polyline(&g);
    // A polyline has no drawn counterpart and places nothing.
    EXPECT_EQ(polyline.PlaceInGraph(*manager), nullptr);

    TTDXXYGraphEditParabola side(&g);
    side.ParabolaType = gpLeftRight;
    EXPECT_EQ(side.PlaceInGraph(*manager)->GetKind(), gkParabolaLeftRight);
    TTDXXYGraphEditText text(&g);
    text.Text = QStringLiteral("note");
    text.AddPoint();
    // The drawn object behind a placed text carries its Text.
    auto* drawnText = dynamic_cast<TGraphTextObject*>(text.PlaceInGraph(*manager)->GetObject());
    ASSERT_TRUE(drawnText);
    EXPECT_EQ(drawnText->Text, QStringLiteral("note"));
}

TEST_F(PlaceGraph, ManagerKindSetsDecideLabelsAndShownPoints)
{
    // On this manager, lines are a label kind and circles a shown-point kind, with point values
    // hidden.
    manager->LabelKinds.set(gkLine);
    manager->ShowPointKinds.set(gkCircle);
    manager->HidePointValues = true;

    TTDXXYGraphEditLine line(&g);
    line.AddPoint()->SetXY({1, 1});
    line.AddPoint()->SetXY({2, 3});
    // The label text is trimmed when placed, giving m.
    line.LabelText = QStringLiteral("  m  ");
    line.LabelPositionSet = true;
    line.LabelDX = 0.5;
    line.LabelDY = -1;
    line.LabelRefPoint = 1;
    IEditableGraphObject* d = line.PlaceInGraph(*manager);
    ASSERT_TRUE(d->GetLabel());
    EXPECT_EQ(d->GetLabelText(), QStringLiteral("m"));
    EXPECT_TRUE(d->GetLabel()->PositionSet);
    EXPECT_EQ(d->GetLabel()->RefPoint, 1);
    // The label sits at reference point 1, (2, 3), moved by (0.5, -1), giving (2.5, 2).
    EXPECT_DOUBLE_EQ(d->GetLabel()->GetPoint(0)->GetX(), 2.5);
    EXPECT_DOUBLE_EQ(d->GetLabel()->GetPoint(0)->GetY(), 2);
    // Lines are not in ShowPointKinds, so their points are hidden.
    EXPECT_FALSE(d->GetShowPoints());

    TTDXXYGraphEditCircle circle(&g);
    circle.LabelText = QStringLiteral("c");
    circle.AddPoint();
    circle.AddPoint()->SetXY({1, 0});
    IEditableGraphObject* dc = circle.PlaceInGraph(*manager);
    EXPECT_EQ(dc->GetLabel(), nullptr) << "circles are not a label kind here";
    // Circles are in ShowPointKinds, so this circle's points show even though it has no label.
    EXPECT_TRUE(dc->GetShowPoints());

    TTDXXYGraphEditPoint point(&g);
    point.AddPoint();
    auto* dp = dynamic_cast<TGraphPointObject*>(point.PlaceInGraph(*manager)->GetObject());
    ASSERT_TRUE(dp);
    // HidePointValues reaches the drawn point as DrawValues false.
    EXPECT_FALSE(dp->DrawValues);
}

} // namespace
