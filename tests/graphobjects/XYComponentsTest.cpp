// Labels, shapes and regions of XY graphs: reading and writing, what they put on a graph
// control (points, units, colours, conditions, array vertices), the failures in the error
// list, and object calls answered by a helper grapher.
#include "XYGraphSupport.h"

#include "graph/KvGraphLabel.h"
#include "graph/KvGraphPart.h"
#include "graphobjects/RIRXYComponents.h"
#include "graphobjects/XYAuxGrapher.h"

#include <QDir>
#include <cmath>
#include <limits>

using namespace xygtest;

namespace {

// A graph of one step with the given parts, shown.
struct Shown : GraphProblem {
    // The attributes in graphAttrs go inside the opening xygraph tag, for example "
    // style=\"ti82\"", and the parts go between the tags. The name "g" is given to GraphProblem,
    // and it is the name that ends each logged message checked below ("... for graph g.").
    explicit Shown(const QString& parts, const QString& graphAttrs = QString())
        : GraphProblem(QStringLiteral("<xygraph name=\"g\"%1>%2</xygraph>").arg(graphAttrs, parts), QStringLiteral("g"))
    {
    }
    // Dereferences InlineControl() with no null check, so it is only meaningful once the graph has
    // been shown and has built its control.
    TTDXXYGraphControl& control() { return *graph()->InlineControl(); }
};

// Builds a fresh element with the given tag, lets the component write into it and returns the
// text. The expected strings therefore also pin the writer's attribute order.
QString written(TTDXXYGraphComponent& c, const QString& name)
{
    auto e = TDomElement::createElement(name);
    c.WriteXML(*e);
    return e->toXml();
}

// Each row is read into a label and written back. The second row shows the writer's rules:
// attributes are reordered, enumerated words take their written case ("middle" gives "Middle",
// "GRAPH" gives "graph"), formula="yes" gives "1", and title and plotint texts lose their
// surrounding spaces. Defaults are left out, but x and y are written even when empty.
TEST(XYComponentsXml, ReadAndWriteBackTheWriterRules)
{
    struct Row {
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        // defaults: only x and y
        {R"(<label/>)", R"(<label x="" y=""/>)"},
        {R"(<label text="P" x="1" y="2" units="GRAPH" labelcolor="clRed" valign="middle" halign="center" symbols="diamond" fillsymbol="1" symbolcolor="clBlue" symbolbg="clRed" size="4" formula="yes" intfuncs="1" extendx="1" extendy="1" labelx="1" labely="1" labelxtext="a" labelytext="b" plotint1=" p " plotint2="q" hide="1" title=" t " label="L"/>)",
         R"(<label hide="1" label="L" title="t" x="1" y="2" symbols="Diamond" fillsymbol="1" symbolcolor="clBlue" symbolbg="clRed" text="P" labelcolor="clRed" valign="Middle" halign="Center" units="graph" size="4" formula="1" intfuncs="1" extendx="1" extendy="1" labelx="1" labely="1" labelxtext="a" labelytext="b" plotint1="p" plotint2="q"/>)"},
        // unknown words read as the defaults
        {R"(<label units="feet" valign="up" halign="x" symbols="star" x="1" y="1"/>)", R"(<label x="1" y="1"/>)"},
        {R"(<label units="ytick" x="5" y="4"/>)", R"(<label x="5" y="4" units="ytick"/>)"},
    };
    for (const Row& row : rows) {
        auto doc = xml::XmlParser::parseBytes(row.in);
        // The null is cast to TTDXXYGraph* to select that constructor; reading and writing a label
        // here work without any owning graph.
        TTDXXYLabel label(static_cast<TTDXXYGraph*>(nullptr));
        label.ReadXML(*doc->documentElement());
        // Streaming row.in into the failure message tells which row failed.
        EXPECT_EQ(written(label, QStringLiteral("label")), QString::fromUtf8(row.out)) << row.in;
    }
}

TEST(XYComponentsXml, ShapesKeepTheirPointsAndRegionsDefaultToTheOrigin)
{
    // The DATA/data and PT/pt spellings are all read: four points come back from two data blocks.
    // The blank point is kept on read.
    auto graph = readGraph(QStringLiteral(
        R"(<xygraph><shape fillcolor="clNone" condexpr=" a&gt;1 " condlinecolor="clRed"><DATA><pt x="1" y="2"/><PT x="3" y="4"/><pt x=" " y=""/></DATA><data><pt x="5" y="6"/></data></shape>)"
        R"(<region/><region x="2" y="" color="clBlue" xoff="3" yoff="-1"/></xygraph>)"));
    ASSERT_EQ(graph->ShapeCount(), 1);
    auto& shape = dynamic_cast<TTDXXYShape&>(*graph->Shape(0));
    EXPECT_EQ(shape.PointCount(), 4);
    // The blank point keeps its raw text and is described as "{ , }".
    EXPECT_EQ(shape.GetDescription(), QStringLiteral("{1, 2}, {3, 4}, { , }, {5, 6}"));
    // On write, the two blocks merge into one lowercase data element and the blank point is
    // dropped. condexpr keeps its spaces, unlike the trimmed titles of the first test.
    EXPECT_EQ(written(shape, QStringLiteral("shape")),
              QStringLiteral(R"(<shape fillcolor="clNone" condlinecolor="clRed" condexpr=" a&gt;1 "><data><pt x="1" y="2"/><pt x="3" y="4"/><pt x="5" y="6"/></data></shape>)"));

    ASSERT_EQ(graph->RegionCount(), 2);
    auto& plain = dynamic_cast<TTDXXYRegion&>(*graph->Region(0));
    // An attribute-less region is written with the origin, the default colour clRed and zero
    // offsets.
    EXPECT_EQ(written(plain, QStringLiteral("region")), QStringLiteral(R"(<region x="0" y="0" color="clRed" xoff="0" yoff="0"/>)"));
    auto& blue = dynamic_cast<TTDXXYRegion&>(*graph->Region(1));
    // The empty y reads as 0, as the description "{2,0}" shows.
    EXPECT_EQ(blue.GetDescription(), QStringLiteral("clBlue at {2,0}"));
    EXPECT_EQ(written(blue, QStringLiteral("region")), QStringLiteral(R"(<region x="2" y="0" color="clBlue" xoff="3" yoff="-1"/>)"));

    // The whole graph writes its parts back in place.
    const QString again = writeGraph(*readGraph(writeGraph(*graph)->toXml()))->toXml();
    // Writing, reading that text and writing again gives the same XML, so one write is stable
    // under a round trip.
    EXPECT_EQ(again, writeGraph(*graph)->toXml());
}

TEST(XYComponentsXml, LongShapeDescriptionsAreCutOff)
{
    TTDXXYShape shape(nullptr);
    // Points are appended by AddPoint(-1), so the description keeps the order 1000..1009. Each
    // "{100i, 2}" is 9 characters with ", " between points. Four points give 4*9+3*2 = 42
    // characters, still within 50. The fifth makes 53, so the text stops after it and "..." is
    // added.
    for (int i = 0; i < 10; ++i) {
        TTDXXYPlotDataPoint* p = shape.AddPoint(-1);
        p->X.SetText(QStringLiteral("100%1").arg(i));
        p->Y.SetText(QStringLiteral("2"));
    }
    // Each point is 11 characters and a separator: the fifth pushes the text past 50.
    EXPECT_EQ(shape.GetDescription(),
              QStringLiteral("{1000, 2}, {1001, 2}, {1002, 2}, {1003, 2}, {1004, 2}..."));
}

TEST(XYLabels, PointsUnitsAndMarginsOnTheControl)
{
    // The hidden label is not placed, which leaves four labels. A pair in x gives the location
    // from its first component and a pair in y from its second, so "(2,3)" in both gives (2,3) in
    // plot units.
    Shown p(QStringLiteral(
        R"~(<label text="pair" x="(2,3)" y="(2,3)" symbols="circle" symbolcolor="clRed" labelcolor="clBlue"/>)~"
        R"(<label text="yt" units="ytick" x="5" y="4"/>)"
        R"~(<label text="xt" units="xtick" x="(7,1)" y="(0,-2)" halign="right"/>)~"
        R"(<label text="pc" units="graph" x="50" y="20" extendx="1" labelx="1" labelxtext="x={a}"/>)"
        R"(<label text="hidden" hide="1"/>)"));
    TTDXXYGraphControl& c = p.control();
    ASSERT_EQ(c.LabelCount(), 4) << p.log().toStdString();
    TKvGraphLabel* pair = c.GetLabel(0);
    EXPECT_EQ(pair->Text(), QStringLiteral("pair"));
    EXPECT_EQ(pair->LocationX(), 2);
    EXPECT_EQ(pair->LocationY(), 3);
    EXPECT_EQ(pair->LocationUnits(), PlotCoords);
    EXPECT_EQ(pair->Symbol(), grCircle);
    EXPECT_EQ(pair->SymbolColor(), clRed);
    // With no font given, the label uses Times New Roman at size 10, and labelcolor sets the font
    // colour.
    EXPECT_EQ(pair->LabelFont().name(), QStringLiteral("Times New Roman"));
    EXPECT_EQ(pair->LabelFont().size(), 10);
    EXPECT_EQ(pair->LabelFont().color(), color::toQColor(clBlue));

    // A default label's margin is the baseline for the tick-unit offsets checked below.
    const int margin = TKvGraphLabel().LabelMargin();
    // In ytick units, x=5 becomes the position along the Y axis and y=4 is added to the margin.
    TKvGraphLabel* yt = c.GetLabel(1);
    EXPECT_EQ(yt->LocationUnits(), YAxis);
    EXPECT_EQ(yt->LocationX(), 0);
    EXPECT_EQ(yt->LocationY(), 5);
    EXPECT_EQ(yt->LabelMargin(), margin + 4);
    // In xtick units, the first component of x=(7,1) gives the position. The second component of
    // y=(0,-2) gives the margin change of -2.
    TKvGraphLabel* xt = c.GetLabel(2);
    EXPECT_EQ(xt->LocationUnits(), XAxis);
    EXPECT_EQ(xt->LocationX(), 7);
    EXPECT_EQ(xt->LocationY(), 0);
    EXPECT_EQ(xt->LabelMargin(), margin - 2);
    EXPECT_EQ(xt->HAlignment(), taRightJustify);
    TKvGraphLabel* pc = c.GetLabel(3);
    EXPECT_EQ(pc->LocationUnits(), GraphPercent);
    EXPECT_TRUE(pc->ExtendToXAxis());
    EXPECT_TRUE(pc->LabelXAxis());
    EXPECT_FALSE(pc->ExtendToYAxis());

    // Every configuration builds the same parts again.
    p.graph()->ConfigureGraphControl(c, true);
    EXPECT_EQ(c.LabelCount(), 4);
}

TEST(XYLabels, UndefinedPointsDrawNothingAndFailuresAreListed)
{
    // The intersect label has no plots to name, so its point is undefined. It is dropped without a
    // log entry, while the parse failure in "1+" is logged with the label's text.
    Shown p(QStringLiteral(R"(<label text="meet" units="intersect" plotint1="a" plotint2="b"/>)"
                           R"(<label text="bad" x="1+" y="1"/>)"
                           R"(<label text="ok" x="1" y="1"/>)"));
    TTDXXYGraphControl& c = p.control();
    ASSERT_EQ(c.LabelCount(), 1);
    EXPECT_EQ(c.GetLabel(0)->Text(), QStringLiteral("ok"));
    const QString log = p.log();
    EXPECT_TRUE(log.contains(QStringLiteral("Error creating graph label <bad> for graph g."))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("<meet>")));
}

TEST(XYLabels, IntersectUnitsSitWhereTwoDataPlotsCross)
{
    // The lines from (0,0) to (4,4) and from (0,4) to (4,0) cross at (2,2). "UP" still finds the
    // plot labelled "up", so plot names are matched without regard to case.
    Shown p(QStringLiteral(R"(<plot type="data" label="up"><data><pt x="0" y="0"/><pt x="4" y="4"/></data></plot>)"
                           R"(<plot type="data" label="down"><data><pt x="0" y="4"/><pt x="4" y="0"/></data></plot>)"
                           R"(<label text="X" units="intersect" plotint1="UP" plotint2="down"/>)"
                           R"(<label text="same" units="intersect" plotint1="up" plotint2="up"/>)"));
    TTDXXYGraphControl& c = p.control();
    // A plot intersected with itself gives no label, which leaves only "X".
    ASSERT_EQ(c.LabelCount(), 1) << p.log().toStdString();
    EXPECT_EQ(c.GetLabel(0)->Text(), QStringLiteral("X"));
    EXPECT_NEAR(c.GetLabel(0)->LocationX(), 2, 1e-9);
    EXPECT_NEAR(c.GetLabel(0)->LocationY(), 2, 1e-9);
    EXPECT_EQ(c.GetLabel(0)->LocationUnits(), PlotCoords);
}

TEST(XYShapes, ColoursFollowTheConditionAndTheGraphStyleLeavesThem)
{
    // Runs once with a plain graph and once with style="ti82". The shape checks are the same in
    // both runs; only the label and region colours differ.
    for (const QString& style : {QString(), QStringLiteral(" style=\"ti82\"")}) {
        Shown p(QStringLiteral(
                    R"(<shape><data><pt x="0" y="0"/><pt x="1" y="0"/><pt x="1" y="1"/></data></shape>)"
                    R"(<shape fillcolor="clNone" linecolor="clBlue" title=" tri "><data><pt x="0" y="0"/><pt x="2" y="2"/></data></shape>)"
                    R"(<shape linecolor="clBlue" fillcolor="clBlue" condexpr="1 &lt; 2" condlinecolor="clNone" condfillcolor="clRed"><data><pt x="0" y="0"/></data></shape>)"
                    R"(<shape fillcolor="clLime" condexpr="1+" condfillcolor="clRed"><data><pt x="0" y="0"/></data></shape>)"
                    R"(<label text="L" x="1" y="1" labelcolor="clRed"/><region x="1" y="1" color="clBlue"/>)"),
                style);
        TTDXXYGraphControl& c = p.control();
        // The shape whose condition "1+" fails to parse is still drawn; only its condition is
        // treated as false.
        ASSERT_EQ(c.ShapeCount(), 4) << p.log().toStdString();
        // No fill colour given: filled black; every colour but clNone is drawn.
        EXPECT_TRUE(c.GetShape(0)->Filled());
        EXPECT_TRUE(c.GetShape(0)->Outlined());
        EXPECT_EQ(c.GetShape(0)->FillColor(), OpaqueColor32(clBlack));
        EXPECT_EQ(c.GetShape(0)->PointCount(), 3);
        EXPECT_FALSE(c.GetShape(1)->Filled());
        EXPECT_EQ(c.GetShape(1)->LineColor(), OpaqueColor32(clBlue));
        // Hint takes the title with its spaces trimmed.
        EXPECT_EQ(c.GetShape(1)->Hint, QStringLiteral("tri"));
        // The condition holds: its colours.
        EXPECT_FALSE(c.GetShape(2)->Outlined());
        EXPECT_EQ(c.GetShape(2)->FillColor(), OpaqueColor32(clRed));
        // A condition that fails counts as false.
        EXPECT_EQ(c.GetShape(3)->FillColor(), OpaqueColor32(clLime));
        // Labels and regions turn black in the calculator look.
        const bool ti82 = !style.isEmpty();
        // The expected colour is black only under ti82; otherwise it is the attribute's colour.
        EXPECT_EQ(c.GetLabel(0)->LabelFont().color(), color::toQColor(ti82 ? clBlack : clRed));
        EXPECT_EQ(c.GetRegion(0)->Color(), ti82 ? clBlack : clBlue);
    }
}

TEST(XYShapes, ArrayPointsExpandAndUndefinedVerticesHideTheShape)
{
    // The first shape pairs the arrays element by element into three vertices, and "(9,8)" adds a
    // fourth from a pair. The other three shapes each have an undefined or failed vertex and are
    // left off the control.
    Shown p(QStringLiteral(
        R"~(<shape title="arr"><data><pt x="[0,1,2]" y="[5,6,7]"/><pt x="(9,8)"/></data></shape>)~"
        R"(<shape title="uneven"><data><pt x="[0,1,2]" y="[5,6]"/></data></shape>)"
        R"(<shape title="mixed"><data><pt x="[0,1,2]" y="3"/></data></shape>)"
        R"(<shape title="bad"><data><pt x="1+" y="3"/></data></shape>)"));
    TTDXXYGraphControl& c = p.control();
    ASSERT_EQ(c.ShapeCount(), 1);
    TKvGraphShape* s = c.GetShape(0);
    ASSERT_EQ(s->PointCount(), 4);
    const double expected[][2] = {{0, 5}, {1, 6}, {2, 7}, {9, 8}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s->GetPoint(i).X, expected[i][0]) << i;
        EXPECT_EQ(s->GetPoint(i).Y, expected[i][1]) << i;
    }
    // Undefined vertices draw nothing and say nothing.
    EXPECT_FALSE(p.log().contains(QStringLiteral("Error creating graph shape")));

    // Computed vertices stay readable on the graph object after their shape was left off the
    // control.
    auto& uneven = dynamic_cast<TTDXXYShape&>(*p.graph()->Shape(1));
    // Arrays of 3 and 2 elements give 3 vertices; the missing third y becomes NaN.
    ASSERT_EQ(uneven.ComputedPointCount(), 3);
    EXPECT_EQ(uneven.ComputedPoint(1).Y, 6);
    EXPECT_TRUE(std::isnan(uneven.ComputedPoint(2).Y));
    auto& mixed = dynamic_cast<TTDXXYShape&>(*p.graph()->Shape(2));
    // An array x with a plain number y gives a single vertex with an x of NaN.
    ASSERT_EQ(mixed.ComputedPointCount(), 1);
    EXPECT_TRUE(std::isnan(mixed.ComputedPoint(0).X));

    // The computed vertices are kept until the computed values are dropped.
    Value v;
    // PointProperty counts from 1, so index 2 is the second vertex, whose x is 1. An empty
    // property name returns the whole vertex as an ordered pair.
    EXPECT_TRUE(uneven.PointProperty(2, QStringLiteral("X"), v));
    EXPECT_EQ(v.toDouble(), 1);
    EXPECT_TRUE(uneven.PointProperty(1, QString(), v));
    EXPECT_TRUE(IsOrderedPair(v));
    // Index 4 is past the three vertices and index 0 is below the first; both return false.
    EXPECT_FALSE(uneven.PointProperty(4, QStringLiteral("x"), v));
    EXPECT_FALSE(uneven.PointProperty(0, QStringLiteral("x"), v));
    // Once the computed values are dropped, the lookups fail until the graph is configured again.
    p.graph()->ClearComputedValue();
    EXPECT_FALSE(uneven.PointProperty(1, QStringLiteral("x"), v));
}

TEST(XYRegions, SeedOffsetsAndFailures)
{
    // An empty region sits at the origin in clRed.
    Shown p(QStringLiteral(R"(<region/><region x="2" y="-1" xoff="3" yoff="-2" color="clBlue"/><region x="1+" y="1"/>)"));
    TTDXXYGraphControl& c = p.control();
    ASSERT_EQ(c.RegionCount(), 2);
    EXPECT_EQ(c.GetRegion(0)->LocationX(), 0);
    EXPECT_EQ(c.GetRegion(0)->LocationY(), 0);
    EXPECT_EQ(c.GetRegion(0)->Color(), clRed);
    EXPECT_EQ(c.GetRegion(1)->LocationX(), 2);
    // On the control the offsets are twice the attributes: xoff 3 gives 6 and yoff -2 gives -4.
    EXPECT_EQ(c.GetRegion(1)->OffsetX(), 6);
    EXPECT_EQ(c.GetRegion(1)->OffsetY(), -4);
    // The failed region is logged by its description, which quotes the raw text "1+".
    EXPECT_TRUE(p.log().contains(QStringLiteral("Error creating graph region <clRed at {1+,1}> for graph g.")))
        << p.log().toStdString();
}

TEST(XYShapes, AddedPointsAreComputedAtTheNextConfiguration)
{
    Shown p(QStringLiteral(R"(<shape><data><pt x="1" y="2"/></data></shape>)"));
    auto& shape = dynamic_cast<TTDXXYShape&>(*p.graph()->Shape(0));
    ASSERT_EQ(p.control().GetShape(0)->PointCount(), 1);
    TTDXXYPlotDataPoint* added = shape.AddPoint(0);
    added->X.SetText(QStringLiteral("[7,8]"));
    added->Y.SetText(QStringLiteral("[0,1]"));
    p.graph()->ConfigureGraphControl(p.control(), true);
    ASSERT_EQ(p.control().ShapeCount(), 1);
    TKvGraphShape* s = p.control().GetShape(0);
    // The arrays [7,8] and [0,1] give two vertices ahead of (1,2): 2 + 1 = 3 points.
    ASSERT_EQ(s->PointCount(), 3);
    EXPECT_EQ(s->GetPoint(0).X, 7);
    EXPECT_EQ(s->GetPoint(1).X, 8);
    EXPECT_EQ(s->GetPoint(2).Y, 2);
}

// ---- a helper grapher that answers object calls ----

struct FakeAux : TXYAuxGrapher {
    // Counts calls to BuildGraphPolylines across all instances. It is static so that WithFakeAux
    // can reset it before a test and the test can read it after the graph is gone.
    static inline int built = 0;
    TIndexedObjectResolver resolver;
    void BuildGraphPolylines() override { ++built; }
    // Answers calls in this order. "p<n>" goes to the resolver if one is set and it answers. "f"
    // with part "top" gives the pair (4,6). "f" with part "none" gives NaN, an undefined value.
    // Anything else throws, which the tests see as a failed expression.
    TTDXObjectCallEvent ObjectCallHandler() override
    {
        return [this](TTDXExpr* node, const QString& name, Value& result, const Value& args, const QString& part) {
            // The expression language has no numeric object names; this grapher reads "p<n>"
            // as the n-th numbered object.
            bool ok = false;
            // For "p2", n is 2 and ok is true. For "p", the empty rest fails toInt. For names
            // without a leading p, ok stays false and the resolver is skipped.
            const int n = name.startsWith(u'p') ? name.mid(1).toInt(&ok) : 0;
            // When the resolver declines, for example for an index past the points, control falls
            // through to the throw at the end.
            if (ok && resolver && resolver(node, n, result, args, part))
                return;
            if (name.compare(u"f", Qt::CaseInsensitive) == 0 && part.compare(u"top", Qt::CaseInsensitive) == 0) {
                result = MakeOrderedPair(Value::fromDouble(4), Value::fromDouble(6));
                return;
            }
            if (name.compare(u"f", Qt::CaseInsensitive) == 0 && part.compare(u"none", Qt::CaseInsensitive) == 0) {
                result = Value::fromDouble(std::numeric_limits<double>::quiet_NaN());
                return;
            }
            throw Exception(QStringLiteral("No object %1").arg(name));
        };
    }
    TTDXObjectParsedEvent ObjectParsedHandler() override
    {
        // Parse notifications are accepted and ignored.
        return [](TTDXExpr*, const QString&, int, const QString&) {};
    }
    void SetOnResolveIndexedObject(TIndexedObjectResolver r) override { resolver = std::move(r); }
};

// The constructor resets the counter and installs a maker, so each graph shown afterwards gets its
// own FakeAux. The destructor removes the maker, so later tests run with no helper.
struct WithFakeAux {
    WithFakeAux()
    {
        FakeAux::built = 0;
        SetXYAuxGrapherMaker([](TTDXXYGraph&) { return std::make_unique<FakeAux>(); });
    }
    ~WithFakeAux() { SetXYAuxGrapherMaker(nullptr); }
};

// On a shape, "p<n>" means the shape's own n-th point, counted from 1. Here p1 = (0,0), p2 =
// (@p1.x+3, @p1.y) = (3,0), and p3 = @p2 = (3,0).
TEST(XYComponentsAux, LabelsAndShapesAskTheHelperGrapher)
{
    WithFakeAux fake;
    Shown p(QStringLiteral(
        R"(<label text="top" x="@f.top" y="@f.top"/><label text="undefined" x="@f.none" y="1"/>)"
        R"(<shape fillcolor="clBlue" condexpr="@p1.x &lt; @p2.x and @p3.y = 2" condfillcolor="clRed">)"
        R"(<data><pt x="0" y="0"/><pt x="@p1.x + 3" y="@p1.y"/><pt x="@p2" /></data></shape>)"
        R"(<shape fillcolor="clBlue" condexpr="@p4.x &gt; 0" condfillcolor="clRed"><data><pt x="0" y="0"/></data></shape>)"
        R"(<shape fillcolor="clBlue" condexpr="@p1.x = 0" condfillcolor="clRed"><data><pt x="0" y="0"/></data></shape>)"
        R"(<shape><data><pt x="@f.none" y="0"/><pt x="1" y="1"/></data></shape>)"));
    TTDXXYGraphControl& c = p.control();
    // An undefined point draws nothing and says nothing.
    ASSERT_EQ(c.LabelCount(), 1) << p.log().toStdString();
    EXPECT_FALSE(p.log().contains(QStringLiteral("<undefined>")));
    EXPECT_EQ(c.GetLabel(0)->LocationX(), 4);
    EXPECT_EQ(c.GetLabel(0)->LocationY(), 6);
    // A helper was built and asked to build its polylines at least once while the graph was shown.
    EXPECT_GE(FakeAux::built, 1);

    ASSERT_EQ(c.ShapeCount(), 3) << p.log().toStdString();
    TKvGraphShape* s = c.GetShape(0);
    ASSERT_EQ(s->PointCount(), 3);
    // A later point reads the earlier ones; a pair gives both coordinates.
    EXPECT_EQ(s->GetPoint(1).X, 3);
    EXPECT_EQ(s->GetPoint(2).X, 3);
    EXPECT_EQ(s->GetPoint(2).Y, 0);
    // "@3.y = 2" is false: the plain colours.
    EXPECT_EQ(s->FillColor(), OpaqueColor32(clBlue));
    // A number past the points is not answered: the condition fails and counts as false.
    EXPECT_EQ(c.GetShape(1)->FillColor(), OpaqueColor32(clBlue));
    // "@p1.x = 0" holds because the first point is (0,0), so the third shape takes its red
    // condition colour.
    EXPECT_EQ(c.GetShape(2)->FillColor(), OpaqueColor32(clRed));
}

TEST(XYComponentsAux, WithoutHelperObjectCallsFailAsPlainExpressions)
{
    // No maker is installed here, so "@f.top" has nothing to answer it and fails as an ordinary
    // expression error.
    Shown p(QStringLiteral(R"(<label text="top" x="@f.top" y="1"/>)"));
    EXPECT_EQ(p.control().LabelCount(), 0);
    EXPECT_TRUE(p.log().contains(QStringLiteral("Error creating graph label <top> for graph g.")));
}

} // namespace

// ---- labels of a number line ----

#include "common/ShownControls.h"
#include "graphobjects/KvNumberLine.h"
#include "graphobjects/RIRNumberLine.h"

namespace {

TEST(NumberLineLabels, AreDrawnWithPlainExpressionsAndWrittenBack)
{
    // The limits ge 3 and le 3 leave only a = 3, so "~a" in the label's text and x both become 3.
    WithFakeAux fake; // a number line's labels never use a helper grapher
    GraphProblem p(QStringLiteral(
                       R"(<var name="a" type="int"><constraint><limits><limit type="ge">3</limit><limit type="le">3</limit></limits></constraint></var>)"
                       R"(<numberline name="nl"><axis min="-5" max="5" tickspacing="1"/><plot min="-1" max="2"/>)"
                       R"(<label text="A=~a" x="~a" y="0" symbols="circle" labelcolor="clRed"/><label text="hid" hide="1" x="1"/>)"
                       R"(<label text="bad" x="1+"/><label text="call" x="@f.top"/></numberline>)"),
                   QStringLiteral("nl"));
    auto* nl = qobject_cast<TTDXNumberLine*>(p.problem.FindObject(QStringLiteral("nl")));
    ASSERT_TRUE(nl);
    ASSERT_EQ(nl->LabelCount(), 4);
    // The maker is installed, yet a number line's label gets no helper, so "@f.top" fails below.
    EXPECT_EQ(nl->Label(0)->AuxGrapher(), nullptr);
    auto* control = rirtest::shownControl<TKvNumberLine>(p.problem, QStringLiteral("nl"));
    ASSERT_TRUE(control);
    // Of the four labels, "hid" is hidden, while "bad" and "call" fail; only the first is drawn.
    ASSERT_EQ(control->LabelCount(), 1) << p.log().toStdString();
    TKvGraphLabel* label = control->GetLabel(0);
    EXPECT_EQ(label->Text(), QStringLiteral("A=3"));
    EXPECT_EQ(label->LocationX(), 3);
    EXPECT_EQ(label->Symbol(), grCircle);
    // A number line keeps its colours.
    EXPECT_EQ(label->LabelFont().color(), color::toQColor(clRed));
    const QString log = p.log();
    EXPECT_TRUE(log.contains(QStringLiteral("Error creating graph label <bad> for graph nl."))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Error creating graph label <call> for graph nl.")));
    // The interval is still drawn, and a second configuration gives the same parts.
    EXPECT_EQ(control->PlotCount(), 1);
    // When RIR_SHEET_DIR is set, the control is widened to 400 and saved as an image; no check
    // depends on this.
    const QByteArray dir = qgetenv("RIR_SHEET_DIR");
    if (!dir.isEmpty()) {
        control->resize(400, control->height());
        control->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("number_line_labels.png")));
    }
    // Configuring again rebuilds the labels, so the count stays at one.
    nl->ConfigureControl(control);
    EXPECT_EQ(control->LabelCount(), 1);

    auto out = TDomElement::createElement(QStringLiteral("NumberLine"));
    nl->WriteXML(*out);
    const QString xml = out->toXml();
    // The written XML keeps "~a" unsubstituted and the symbol as "Circle". The hidden label writes
    // an empty y because no y was given.
    EXPECT_TRUE(xml.contains(QStringLiteral(R"(<label x="~a" y="0" symbols="Circle" text="A=~a" labelcolor="clRed"/>)")))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral(R"(<label hide="1" x="1" y="" text="hid"/>)"))) << xml.toStdString();
}

TEST(NumberLineIntervals, AreBlackUnlessColouredAndWriteThePlotAttributes)
{
    WithFakeAux fake;
    GraphProblem p(QStringLiteral(R"(<numberline name="nl"><axis min="-5" max="5" tickspacing="1"/>)"
                                  R"(<plot min="-1" max="2"/><plot min="3" linecolor="clRed" linestyle="dashed" title="t"/>)"
                                  R"(</numberline>)"),
                   QStringLiteral("nl"));
    auto* nl = qobject_cast<TTDXNumberLine*>(p.problem.FindObject(QStringLiteral("nl")));
    ASSERT_TRUE(nl);
    ASSERT_EQ(nl->PlotCount(), 2);
    // A plot with no linecolor reads as clBlack, and the control draws it black.
    EXPECT_EQ(nl->Plot(0)->LineColor, clBlack);
    EXPECT_EQ(nl->Plot(1)->LineColor, clRed);
    auto* control = rirtest::shownControl<TKvNumberLine>(p.problem, QStringLiteral("nl"));
    ASSERT_TRUE(control);
    ASSERT_EQ(control->PlotCount(), 2);
    EXPECT_EQ(control->GetPlot(0)->Color(), clBlack);

    auto out = TDomElement::createElement(QStringLiteral("NumberLine"));
    nl->WriteXML(*out);
    const QString xml = out->toXml();
    // The writer spells out the default colour and the style "Solid", and writes "dashed" as
    // "Dashed".
    EXPECT_TRUE(xml.contains(QStringLiteral(R"(<plot linecolor="clBlack" linestyle="Solid" min="-1" max="2"/>)")))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral(R"(linecolor="clRed" linestyle="Dashed")"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral(R"(title="t")"))) << xml.toStdString();
}

} // namespace
