// The plot kinds of the XY graph: what each reads and writes, the parts it adds to a graph
// control and how those parts answer while they paint.
#include "XYGraphSupport.h"

#include "graph/KvGraphFunction.h"
#include "graph/KvGraphLabel.h"
#include "graph/KvGraphScatter.h"
#include "graphobjects/RIRXYPlotData.h"
#include "graphobjects/RIRXYInteraction.h"
#include "graphobjects/RIRXYPlotHistogram.h"
#include "graphobjects/RIRXYPlots.h"
#include "problem/RIRVariable.h"
#include "utils/KvMath.h"

#include <cmath>

using namespace xygtest;

namespace {

// An integer variable that always draws the value.
QString intVar(const QString& name, int value)
{
    return QStringLiteral(R"(<var name="%1" type="int"><constraint><limits><limit type="ge">%2</limit>)"
                          R"(<limit type="le">%2</limit></limits></constraint></var>)")
        .arg(name)
        .arg(value);
}

template <typename T>
std::vector<T*> partsOf(TTDXXYGraphControl& c)
{
    std::vector<T*> parts;
    for (Component* part : c.components())
        if (auto* p = dynamic_cast<T*>(part))
            parts.push_back(p);
    return parts;
}

// A graph of the given children on -10..10 in a problem holding the given objects, and a
// control configured from it.
struct PlotGraph {
    GraphProblem problem;
    TTDXXYGraphControl control;

    explicit PlotGraph(const QString& children, const QString& objects = QString(),
                       const QString& axes = QStringLiteral(R"(<xaxis min="-10" max="10"/><yaxis min="-10" max="10"/>)"))
        : problem(objects + QStringLiteral(R"(<xygraph name="g">%1%2</xygraph>)").arg(axes, children))
    {
        control.resize(300, 300);
        if (graph())
            graph()->ConfigureGraphControl(control, false);
    }
    TTDXXYGraph* graph() { return problem.graph(); }
    template <typename T>
    T* plot(int i = 0)
    {
        return graph() && i < graph()->PlotCount() ? dynamic_cast<T*>(graph()->Plot(i)) : nullptr;
    }
    std::vector<TKvGraphFunction*> curves() { return partsOf<TKvGraphFunction>(control); }
};

bool valueAt(TKvGraphFunction& f, double t, TKvGraphPt& pt)
{
    return f.EvaluateAt(t, pt);
}

} // namespace

TEST(XYPlots, FunctionPlotAnswersItsValueAndRangeEvents)
{
    struct Case {
        const char* name;
        QString attributes;
        bool part;
        double at;
        bool defined;
        double y;
        double min, max; // the range after the event, from a proposed -10..10
    };
    const Case cases[] = {
        {"square", R"(fx="x^2")", true, 3, true, 9, -10, 10},
        {"capital X is x", R"(fx="2*X+~a")", true, 1, true, 5, -10, 10},
        {"another symbol draws nothing", R"(fx="x+y")", true, 1, false, 0, -10, 10},
        {"division by zero leaves a gap", R"(fx="1/x")", true, 0, false, 0, -10, 10},
        {"empty fx adds no part", R"(fx=" ")", false, 0, false, 0, 0, 0},
        {"custom limits", R"(fx="x" customlimits="yes" min="-~a" max="~a+1")", true, 1, true, 1, -3, 4},
        {"custom limits without max add no part", R"(fx="x" customlimits="yes" min="1" max="")", false, 0, false, 0, 0, 0},
        {"a failing max keeps the proposed bound", R"(fx="x" customlimits="1" min="1" max="1/0")", true, 2, true, 2, 1, 10},
        {"limits without customlimits are ignored", R"(fx="x" min="1" max="2")", true, 5, true, 5, -10, 10},
    };
    for (const Case& c : cases) {
        PlotGraph g(QStringLiteral(R"(<plot type="function" %1/>)").arg(c.attributes), intVar(QStringLiteral("a"), 3));
        const auto curves = g.curves();
        ASSERT_EQ(curves.size(), c.part ? 1u : 0u) << c.name;
        if (!c.part)
            continue;
        TKvGraphPt pt;
        EXPECT_EQ(valueAt(*curves[0], c.at, pt), c.defined) << c.name;
        if (c.defined) {
            EXPECT_DOUBLE_EQ(pt.Y, c.y) << c.name;
        }
        double min = -10, max = 10;
        int n = 17;
        curves[0]->OnGetFuncRange(*curves[0], min, max, n);
        EXPECT_EQ(min, c.min) << c.name;
        EXPECT_EQ(max, c.max) << c.name;
        EXPECT_EQ(n, 17) << c.name << ": the count is the part's";
    }
}

TEST(XYPlots, FunctionPartTakesThePlotsLookAndHint)
{
    PlotGraph g(QStringLiteral(R"(<plot type="function" fx="x" linecolor="clRed" linestyle="dotted" noregion="1" )"
                               R"(arrowbegin="1" title=" slope ~a "/>)"),
                intVar(QStringLiteral("a"), 2));
    const auto curves = g.curves();
    ASSERT_EQ(curves.size(), 1u);
    TKvGraphFunction& f = *curves[0];
    EXPECT_EQ(f.FunctionType(), ftFofX);
    EXPECT_EQ(f.Color(), clRed);
    EXPECT_EQ(f.LineStyle(), grDotted);
    EXPECT_TRUE(f.NoRegion());
    EXPECT_TRUE(f.ArrowBegin());
    EXPECT_FALSE(f.ArrowEnd());
    EXPECT_TRUE(f.Visible());
    EXPECT_EQ(f.Hint, QStringLiteral("slope 2"));

    // The calculator look draws every curve black.
    PlotGraph ti(QStringLiteral(R"(<plot type="function" fx="x" linecolor="clRed"/>)"));
    ti.graph()->Style = gsTI82;
    TTDXXYGraphControl c;
    ti.graph()->ConfigureGraphControl(c, false);
    ASSERT_EQ(partsOf<TKvGraphFunction>(c).size(), 1u);
    EXPECT_EQ(partsOf<TKvGraphFunction>(c)[0]->Color(), clBlack);
}

TEST(XYPlots, ParametricAndLinearPlots)
{
    PlotGraph p(QStringLiteral(R"~(<plot type="parametric" xt="cos(t)" yt="T*2" min="0" max="~a"/>)~"
                               R"(<plot type="parametric" xt="x" yt="t" min="0" max="1"/>)"),
                intVar(QStringLiteral("a"), 4));
    auto curves = p.curves();
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0]->FunctionType(), ftFofT);
    double min = -1, max = -1;
    int n = 5;
    curves[0]->GetRange(min, max, n);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 4);
    EXPECT_EQ(n, 200);
    TKvGraphPt pt;
    ASSERT_TRUE(valueAt(*curves[0], 0, pt));
    EXPECT_DOUBLE_EQ(pt.X, 1);
    EXPECT_DOUBLE_EQ(pt.Y, 0);
    EXPECT_FALSE(valueAt(*curves[1], 0.5, pt)) << "x is no symbol of a parametric plot";
    EXPECT_EQ(p.graph()->Plot(0)->GetDescription(), QStringLiteral("x(t)=cos(t), y(t)=T*2"));

    struct Line {
        const char* name;
        const char *a, *b, *c;
        TKvGraphFunctionType type;
        double at;
        bool defined;
        TKvGraphPt point;
    };
    const Line lines[] = {
        {"steep: x of y", "2", "1", "4", ftFofY, 2, true, {1, 2}},
        {"flat: y of x", "1", "2", "4", ftFofX, 2, true, {2, 1}},
        {"45 degrees: x of y", "1", "1", "0", ftFofY, 3, true, {-3, 3}},
        {"vertical", "2", "0", "6", ftFofY, 5, true, {3, 5}},
        {"a = b = 0 has no point", "0", "0", "1", ftFofY, 1, false, {}},
        {"failing b: x of y", "1", "1/0", "1", ftFofY, 1, false, {}},
    };
    for (const Line& l : lines) {
        PlotGraph g(QStringLiteral(R"(<plot type="linear" a="%1" b="%2" c="%3"/>)").arg(l.a, l.b, l.c));
        curves = g.curves();
        ASSERT_EQ(curves.size(), 1u) << l.name;
        EXPECT_EQ(curves[0]->FunctionType(), l.type) << l.name;
        EXPECT_EQ(valueAt(*curves[0], l.at, pt), l.defined) << l.name;
        if (l.defined) {
            EXPECT_DOUBLE_EQ(pt.X, l.point.X) << l.name;
            EXPECT_DOUBLE_EQ(pt.Y, l.point.Y) << l.name;
        }
    }
}

TEST(XYPlots, LinearPlotEndPointsLieOnTheGraphsRange)
{
    struct Case {
        const char *a, *b, *c;
        bool found;
        TKvGraphPt p1, p2;
    };
    const Case cases[] = {
        {"1", "2", "4", true, {-10, 7}, {10, -3}},  // flat: at x = -10 and 10
        {"2", "1", "4", true, {4.5, -5}, {-0.5, 5}}, // steep: at y = -5 and 5
        {"1", "0", "3", true, {3, -5}, {3, 5}},     // vertical
        {"0", "0", "3", false, {}, {}},
        {"1", "zz(", "3", false, {}, {}},
    };
    for (const Case& c : cases) {
        PlotGraph g(QStringLiteral(R"(<plot type="linear" a="%1" b="%2" c="%3"/>)").arg(c.a, c.b, c.c), QString(),
                    QStringLiteral(R"(<xaxis min="-10" max="10"/><yaxis min="-5" max="5"/>)"));
        auto* line = g.plot<TTDXXYPlotLinear>();
        ASSERT_TRUE(line);
        TKvGraphPt p1, p2;
        ASSERT_EQ(g.graph()->LinearPlotEndPoints(*line, p1, p2), c.found) << c.a << " " << c.b;
        if (!c.found)
            continue;
        EXPECT_DOUBLE_EQ(p1.X, c.p1.X);
        EXPECT_DOUBLE_EQ(p1.Y, c.p1.Y);
        EXPECT_DOUBLE_EQ(p2.X, c.p2.X);
        EXPECT_DOUBLE_EQ(p2.Y, c.p2.Y);
        const auto polylines = line->Polylines();
        ASSERT_EQ(polylines.size(), 1u);
        EXPECT_EQ(polylines[0].size(), 2u);
    }
}

TEST(XYPlots, CommonAttributesWriteBackByTheirRules)
{
    auto g = readGraph(QStringLiteral(
        R"(<xygraph><plot type="FUNCTION" fx="x" linecolor="clRed" shiftcolor="clRed" noregion="yes"/>)"
        R"(<plot type="linear" a="1" b="2" c="3" linecolor="clBlue" shiftcolor="clGreen" linestyle="DashDot" arrowend="1"/>)"
        R"(<plot type="parametric" xt="t" yt="t"/></xygraph>)"));
    ASSERT_EQ(g->PlotCount(), 3);
    auto* f = dynamic_cast<TTDXXYPlot*>(g->Plot(0));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->ShiftColor, clRed);
    auto* l = dynamic_cast<TTDXXYPlot*>(g->Plot(1));
    EXPECT_EQ(l->ShiftColor, clGreen);
    EXPECT_EQ(l->LineStyle, grDashDot);
    EXPECT_EQ(dynamic_cast<TTDXXYPlot*>(g->Plot(2))->ShiftColor, clBlack) << "the line colour when absent";
    EXPECT_EQ(g->Plot(1)->GetDescription(), QStringLiteral("(1)x+(2)y=3"));

    auto out = writeGraph(*g);
    std::vector<const TDomElement*> plots;
    for (const TDomElement* e : out->childElements())
        if (e->nameIs(u"plot"))
            plots.push_back(e);
    ASSERT_EQ(plots.size(), 3u);
    EXPECT_EQ(plots[0]->getAttribute(u"type"), QStringLiteral("function"));
    EXPECT_FALSE(plots[0]->hasAttribute(u"shiftcolor")) << "same as the line colour";
    EXPECT_EQ(plots[0]->getAttribute(u"linestyle"), QStringLiteral("Solid")) << "always written";
    EXPECT_EQ(plots[0]->getAttribute(u"noregion"), QStringLiteral("1"));
    EXPECT_TRUE(plots[0]->hasAttribute(u"min") && plots[0]->hasAttribute(u"max"));
    EXPECT_FALSE(plots[0]->hasAttribute(u"customlimits"));
    EXPECT_EQ(plots[1]->getAttribute(u"shiftcolor"), QStringLiteral("clGreen"));
    EXPECT_EQ(plots[1]->getAttribute(u"linestyle"), QStringLiteral("Dashdot"));
    EXPECT_EQ(plots[1]->getAttribute(u"arrowend"), QStringLiteral("1"));
    EXPECT_EQ(plots[1]->getAttribute(u"c"), QStringLiteral("3"));
    EXPECT_EQ(plots[2]->getAttribute(u"type"), QStringLiteral("parametric"));
    EXPECT_EQ(plots[2]->getAttribute(u"min"), QString());

    // Read again, the same picture.
    TTDXXYGraph again(nullptr);
    again.ReadXML(*out);
    auto out2 = writeGraph(again);
    EXPECT_EQ(out2->childElements().size(), out->childElements().size());
    EXPECT_EQ(dynamic_cast<TTDXXYPlot*>(again.Plot(1))->ShiftColor, clGreen);
}

TEST(XYPlots, MarkersAreFoundBySameValue)
{
    TTDXXYGraph g(nullptr);
    TTDXXYPlotFunc a(&g), b(&g);
    EXPECT_EQ(a.MarkerCount(), 0);
    TTDXPlotMarker* m = a.FindOrAddMarker(0, nullptr, 0, 1.5);
    m->Color = clRed;
    EXPECT_EQ(a.FindOrAddMarker(0, nullptr, 0, 1.5 + 1e-12), m);
    EXPECT_NE(a.FindOrAddMarker(1, nullptr, 0, 1.5), m) << "another kind";
    EXPECT_NE(a.FindOrAddMarker(0, &b, 0, 1.5), m) << "another source";
    EXPECT_NE(a.FindOrAddMarker(0, &b, 2, 1.5), m) << "another link type";
    EXPECT_NE(a.FindOrAddMarker(0, nullptr, 0, 1.6), m);
    EXPECT_EQ(a.MarkerCount(), 5);
    a.ClearMarkers();
    EXPECT_EQ(a.MarkerCount(), 0);
}

TEST(XYPlots, DataSeriesExpandsListsAndKeepsFailuresUndefined)
{
    const double nan = NAN;
    struct Case {
        const char* name;
        QString points;
        TKvGraphPtArray series;
    };
    const Case cases[] = {
        {"plain points", R"(<pt x="1" y="~a"/><pt x="2" y="3"/>)", {{1, 5}, {2, 3}}},
        {"lists of unequal length, then a plain point",
         R"~(<pt x="FillArray(3,1,1)" y="FillArray(2,4,1)"/><pt x="7" y="8"/>)~",
         {{1, 4}, {2, 5}, {3, nan}, {7, 8}}},
        {"only x a list: one undefined entry", R"~(<pt x="FillArray(3,1,1)" y="2"/><pt x="7" y="8"/>)~", {{nan, nan}, {7, 8}}},
        {"y empty: undefined", R"(<pt x="1" y=""/><pt x="2" y="2"/>)", {{nan, nan}, {2, 2}}},
        {"a failing point", R"(<pt x="1/0" y="1"/><pt x="2" y="2"/>)", {{nan, nan}, {2, 2}}},
        // A list element that does not convert ends the list point: its unfilled entries stay
        // undefined instead of becoming points at the origin, and the next point follows them.
        {"a list failing part-way", R"~(<pt x="FillArray(3,1,1)" y="FillArray(3,'a',0)"/><pt x="9" y="9"/>)~",
         {{nan, nan}, {nan, nan}, {nan, nan}, {9, 9}}},
    };
    for (const Case& c : cases) {
        PlotGraph g(QStringLiteral(R"(<plot type="data" label="d"><data>%1</data></plot>)").arg(c.points),
                    intVar(QStringLiteral("a"), 5));
        auto* d = g.plot<TTDXXYPlotData>();
        ASSERT_TRUE(d) << c.name;
        ASSERT_EQ(d->DataPointCount(), int(c.series.size())) << c.name;
        for (int i = 0; i < d->DataPointCount(); ++i) {
            const TKvGraphPt p = d->DataPoint(i);
            const TKvGraphPt& e = c.series[std::size_t(i)];
            EXPECT_TRUE(std::isnan(e.X) ? std::isnan(p.X) : p.X == e.X) << c.name << " x " << i;
            EXPECT_TRUE(std::isnan(e.Y) ? std::isnan(p.Y) : p.Y == e.Y) << c.name << " y " << i;
        }
        // The scatter skips the undefined entries.
        const auto scatters = partsOf<TKvGraphScatter>(g.control);
        ASSERT_EQ(scatters.size(), 1u) << c.name;
        int start = -1, end = -1, defined = 0;
        scatters[0]->GetDataRange(start, end);
        EXPECT_EQ(end, int(c.series.size()));
        for (int i = start; i < end; ++i) {
            TKvGraphPt p;
            defined += scatters[0]->GetDataValue(i, p) ? 1 : 0;
        }
        int expected = 0;
        for (const TKvGraphPt& e : c.series)
            expected += !std::isnan(e.X) && !std::isnan(e.Y) ? 1 : 0;
        EXPECT_EQ(defined, expected) << c.name;
    }
}

TEST(XYPlots, DataPlotReadsWithReaderDefaultsAndWritesNonEmptyPoints)
{
    auto g = readGraph(QStringLiteral(R"(<xygraph><plot type="data" symbols="square" symbolsize="4">)"
                                      R"(<data><pt x="1" y="2"/><pt x="" y=" "/><pt x="3" y=""/></data><other/>)"
                                      R"(<DATA><PT x="5" y="6"/></DATA></plot></xygraph>)"));
    auto* d = dynamic_cast<TTDXXYPlotData*>(g->Plot(0));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->PointCount(), 4) << "every data child gives its points";
    EXPECT_EQ(d->Symbols, grSquare);
    EXPECT_FALSE(d->FillSymbol);
    EXPECT_FALSE(d->DrawLines);
    EXPECT_EQ(d->SymbolBackground, clWhite);
    EXPECT_EQ(d->GetDescription(), QStringLiteral("{1, 2}, {,  }, {3, }, {5, 6}"));
    auto out = writeGraph(*g);
    const TDomElement* plot = out->firstChildElement(u"plot");
    ASSERT_TRUE(plot);
    EXPECT_EQ(plot->getAttribute(u"symbols"), QStringLiteral("Square"));
    EXPECT_EQ(plot->getAttribute(u"symbolsize"), QStringLiteral("4"));
    EXPECT_FALSE(plot->hasAttribute(u"fillsymbol") || plot->hasAttribute(u"drawlines") || plot->hasAttribute(u"symbolbg"));
    const TDomElement* data = plot->firstChildElement(u"data");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->childElements().size(), 3u) << "the point with x only stays, the empty one goes";

    // Made in code: symbols, filled, lines; squares in the calculator look.
    TTDXXYGraph ti(nullptr);
    ti.Style = gsTI82;
    TTDXXYPlotData made(&ti);
    EXPECT_EQ(made.Symbols, grSquare);
    EXPECT_TRUE(made.FillSymbol && made.DrawLines);

    // A long description stops with "..." once it passed 50 characters.
    TTDXXYPlotData many(nullptr);
    for (int i = 0; i < 10; ++i) {
        TTDXXYPlotDataPoint* p = many.AddPoint(-1);
        p->X.SetText(QStringLiteral("100"));
        p->Y.SetText(QStringLiteral("200"));
    }
    EXPECT_EQ(many.GetDescription(), QStringLiteral("{100, 200}, {100, 200}, {100, 200}, {100, 200}, {100, 200}..."));
}

TEST(XYPlots, InteractionShowsSavedAndCurrentDataAndMarkers)
{
    PlotGraph g(QStringLiteral(R"(<plot type="data" label="d" linecolor="clBlue" shiftcolor="clRed" title="data">)"
                               R"(<data><pt x="0" y="0"/><pt x="4" y="4*~a"/></data></plot>)"
                               R"(<plot type="data" label="e"><data><pt x="0" y="8"/><pt x="4" y="0"/></data></plot>)"),
                intVar(QStringLiteral("a"), 1));
    TTDXXYGraph* graph = g.graph();
    auto* d = g.plot<TTDXXYPlotData>(0);
    auto* e = g.plot<TTDXXYPlotData>(1);
    ASSERT_TRUE(d && e);
    graph->BeginInteraction();
    EXPECT_EQ(d->DataPoint2Count(), 2) << "saved at the start";
    // A slider changed a: the current data move, the saved stay.
    auto* a = dynamic_cast<TTDXVariable*>(g.problem.problem.FindObject(QStringLiteral("a")));
    ASSERT_TRUE(a);
    a->SetValue(Value::fromInt32(2));
    graph->ClearComputedValue();
    TTDXPlotMarker* m = d->FindOrAddMarker(0, nullptr, 0, 2);
    m->Color = clRed;
    // Carried over an XY link: e is marked where its y equals the x of d's crossing (2).
    e->FindOrAddMarker(0, d, 2, 2)->Color = clGray;
    TTDXXYGraphControl c;
    c.resize(300, 300);
    graph->ConfigureGraphControl(c, false);
    const auto scatters = partsOf<TKvGraphScatter>(c);
    ASSERT_EQ(scatters.size(), 4u) << "current and saved of each plot";
    EXPECT_EQ(scatters[0]->Color(), clRed);
    EXPECT_EQ(scatters[0]->SymbolColor(), clRed);
    EXPECT_EQ(scatters[1]->Color(), clBlue);
    EXPECT_EQ(scatters[1]->UserFlag, 1);
    TKvGraphPt p;
    ASSERT_TRUE(scatters[0]->GetDataValue(1, p));
    EXPECT_EQ(p.Y, 8);
    ASSERT_TRUE(scatters[1]->GetDataValue(1, p));
    EXPECT_EQ(p.Y, 4);
    const auto labels = partsOf<TKvGraphLabel>(c);
    // d at x = 2: (2, 4) current and (2, 2) saved; e at y = 2 for the points (2, 4) and (2, 2).
    std::vector<std::pair<double, double>> at;
    for (const TKvGraphLabel* l : labels) {
        at.emplace_back(l->LocationX(), l->LocationY());
        EXPECT_TRUE(l->OnTop() && l->ExtendToXAxis() && l->LabelYAxis());
    }
    const std::vector<std::pair<double, double>> expected{{2, 4}, {2, 2}, {3, 2}, {3, 2}};
    EXPECT_EQ(at, expected);
    EXPECT_EQ(labels[0]->SymbolColor(), clRed);
    EXPECT_EQ(labels[2]->SymbolColor(), clGray);

    graph->EndInteraction();
    TTDXXYGraphControl after;
    graph->ConfigureGraphControl(after, false);
    EXPECT_EQ(partsOf<TKvGraphScatter>(after).size(), 2u) << "one scatter each once the interaction ended";
}

TEST(XYPlots, DataPlotIntersectionFindsTheFirstCrossing)
{
    PlotGraph g(QStringLiteral(
        R"(<plot type="data" label="up"><data><pt x="0" y="0"/><pt x="4" y="4"/></data></plot>)"
        R"(<plot type="data" label="down"><data><pt x="0" y="4"/><pt x="4" y="0"/></data></plot>)"
        R"(<plot type="function" label="f" fx="x"/>)"
        R"(<plot type="data" label="far"><data><pt x="10" y="0"/><pt x="11" y="0"/></data></plot>)"));
    TTDXXYGraph* graph = g.graph();
    TKvGraphPt p = graph->DataPlotIntersection(QStringLiteral("UP"), QStringLiteral("down"));
    EXPECT_DOUBLE_EQ(p.X, 2);
    EXPECT_DOUBLE_EQ(p.Y, 2);
    for (const auto& [a, b] : {std::pair{"up", "up"}, std::pair{"up", "f"}, std::pair{"up", "far"}, std::pair{"x", "up"}}) {
        p = graph->DataPlotIntersection(QString::fromLatin1(a), QString::fromLatin1(b));
        EXPECT_TRUE(std::isnan(p.X) && std::isnan(p.Y)) << a << " " << b;
    }
}

TEST(XYPlots, NormalPlotDrawsCurveMarkersAndLabels)
{
    PlotGraph g(QStringLiteral(R"(<plot type="normal" mu="~m" sd="2" x1value="~m+1" x1format="0.0">)"
                               R"(<sig2marker showline="1" linecolor="clGreen" labeltick="1" includemu="1" offset="3"/>)"
                               R"(<MUMARKER labeltick="1" includemu="1"/><x1marker labeltick="1" showline="1"/><junk/></plot>)"),
                intVar(QStringLiteral("m"), 1),
                QStringLiteral(R"(<xaxis min="-6" max="8"/><yaxis min="0" max="1"/>)"));
    auto* n = g.plot<TTDXXYPlotNormal>();
    ASSERT_TRUE(n);
    EXPECT_EQ(n->GetDescription(), QStringLiteral("Normal Curve - mu=~m sd=2"));
    const auto labels = partsOf<TKvGraphLabel>(g.control);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0]->Text(), QStringLiteral("&mu;&mu;")) << "the mu marker with its own text";
    EXPECT_EQ(labels[1]->Text(), QStringLiteral("&mu;+2&sigma;"));
    EXPECT_DOUBLE_EQ(labels[1]->LocationX(), 5);
    EXPECT_EQ(labels[1]->LocationUnits(), XAxis);
    EXPECT_EQ(labels[1]->LabelMargin(), TKvGraphLabel().LabelMargin() + 3);
    EXPECT_TRUE(labels[1]->Formula());
    EXPECT_EQ(labels[2]->Text(), g.graph()->FormatNumber(QStringLiteral("0.0"), 2)) << "x1 in its format";
    const auto lines = partsOf<TKvGraphScatter>(g.control);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_TRUE(lines[0]->Data() && lines[0]->Data()->count() == 2);
    EXPECT_DOUBLE_EQ(lines[0]->Data()->at(0)->Y, NormalDensity(5, 2, 1));
    EXPECT_EQ(lines[0]->Data()->at(1)->Y, 0);
    EXPECT_EQ(lines[0]->Color(), clGreen);
    const auto curves = g.curves();
    ASSERT_EQ(curves.size(), 2u) << "the axis line for regions and the curve";
    EXPECT_EQ(curves[0]->UserData, 1);
    EXPECT_FALSE(curves[0]->Visible());
    TKvGraphPt pt;
    ASSERT_TRUE(valueAt(*curves[1], 1, pt));
    EXPECT_DOUBLE_EQ(pt.Y, 1 / (2 * std::sqrt(2 * M_PI)));

    // Written back: all nine markers in their order.
    auto out = TDomElement::createElement(QStringLiteral("plot"));
    n->WriteXML(*out);
    QStringList names;
    for (const TDomElement* e : out->childElements())
        names << e->name();
    EXPECT_EQ(names, TTDXXYPlotNormal::MarkerElementNames());
    EXPECT_EQ(out->getAttribute(u"x1format"), QStringLiteral("0.0"));
    EXPECT_FALSE(out->hasAttribute(u"x2format"));

    // sd = 0: no markers and no curve points.
    PlotGraph zero(QStringLiteral(R"(<plot type="normal" mu="0" sd="0" noregion="1"><mumarker labeltick="1" showline="1"/></plot>)"));
    EXPECT_TRUE(partsOf<TKvGraphLabel>(zero.control).empty());
    EXPECT_TRUE(partsOf<TKvGraphScatter>(zero.control).empty());
    ASSERT_EQ(zero.curves().size(), 1u) << "no axis line under noregion";
    EXPECT_FALSE(valueAt(*zero.curves()[0], 0, pt));
}

namespace {

const QString Bars = QStringLiteral(R"(<data><pt x="0" y="10" fillcolor="clBlue" linecolor="clBlack" datalabel="low"/>)"
                                    R"(<pt x="" y="" fillcolor="clNone" linecolor="clNone" datalabel=""/>)"
                                    R"(<pt x="20" y="10" fillcolor="clNone" linecolor="clBlack" datalabel="~a"/></data>)");

QString histogram(const QString& attributes, const QString& data, const QString& bars = Bars)
{
    return QStringLiteral(R"(<plot type="histogram" dataarray="h" %1>%2</plot>)").arg(attributes, bars) + data;
}

QString dataArray(const QStringList& values)
{
    QString s = QStringLiteral(R"(<array name="h">)");
    for (const QString& v : values)
        s += QStringLiteral(R"(<data expr="%1"/>)").arg(v);
    return s + QStringLiteral("</array>");
}

} // namespace

TEST(XYPlots, HistogramCountsItsClasses)
{
    struct Case {
        const char* name;
        QString attributes;
        QStringList data;
        std::vector<double> counts;
        bool drawn;
    };
    const Case cases[] = {
        {"the last bar takes its upper bound", R"(dataset="1")", {"0", "10", "20", "25", "-1"}, {1, 0, 2}, true},
        {"relative", R"(dataset="1" relative="1")", {"1", "12", "13", "15"}, {0.25, 0, 0.75}, true},
        {"heights", "", {"3", "5"}, {3, 0, 0}, true},
        {"heights past the array are 0", "", {"3"}, {3, 0, 0}, true},
        {"a value that is no number draws nothing", R"(dataset="1")", {"1", "'x'"}, {}, false},
    };
    for (const Case& c : cases) {
        PlotGraph g(histogram(c.attributes + QStringLiteral(R"( showhistogram="1")"), QString()),
                    dataArray(c.data) + intVar(QStringLiteral("a"), 7));
        auto* h = g.plot<TTDXXYPlotHistogram>();
        ASSERT_TRUE(h) << c.name << g.problem.log().toStdString();
        const auto parts = partsOf<TKvPlotHistogramDX>(g.control);
        ASSERT_EQ(parts.size(), 1u);
        g.control.Picture();
        if (!c.drawn) {
            EXPECT_TRUE(parts[0]->LastCounts().Count.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(parts[0]->LastCounts().Count, c.counts) << c.name;
        EXPECT_EQ(parts[0]->LastCounts().Low[2], 10) << "bounds in either order";
        EXPECT_EQ(parts[0]->LastCounts().High[2], 20);
    }
}

TEST(XYPlots, HistogramDrawsBarsPolygonAndBarLabels)
{
    PlotGraph g(histogram(R"(dataset="1" showhistogram="1" showpolygon="1" linecolor="clRed")", QString()),
                dataArray({"1", "2", "11", "12", "13", "14"}) + intVar(QStringLiteral("a"), 7),
                QStringLiteral(R"(<xaxis min="-2" max="22"/><yaxis min="0" max="6"/>)"));
    TTDXXYGraphControl& c = g.control;
    const QImage& img = c.Picture();
    auto pixel = [&](double x, double y) { return img.pixelColor(c.AxisX().ValueToPixel(x), c.AxisY().ValueToPixel(y)); };
    EXPECT_EQ(pixel(3, 1), QColor(Qt::blue)) << "the first bar is filled";
    EXPECT_EQ(pixel(17, 2), QColor(Qt::white)) << "the last bar is a frame only";
    // The polygon joins the middles of the two bar tops across the empty bar.
    const QColor mid = pixel(10, 3);
    EXPECT_GT(mid.red(), 150);
    EXPECT_LT(mid.green(), 120);
    bool low = false, seven = false;
    for (const TKvGraphTick& t : c.AxisX().TickList().ticks()) {
        low = low || (t.Text == QStringLiteral("low") && t.Value == 5);
        seven = seven || (t.Text == QStringLiteral("7") && t.Value == 15);
    }
    EXPECT_TRUE(low && seven) << "bar labels under the middles, expanded";
    EXPECT_EQ(g.graph()->Plot(0)->GetDescription(), QStringLiteral("Histogram: h"));

    // Written back: the empty bar is dropped, the colours are written as names.
    auto out = TDomElement::createElement(QStringLiteral("plot"));
    g.graph()->Plot(0)->WriteXML(*out);
    const TDomElement* data = out->firstChildElement(u"data");
    ASSERT_TRUE(data);
    ASSERT_EQ(data->childElements().size(), 2u);
    EXPECT_EQ(data->childElements()[1]->getAttribute(u"fillcolor"), QStringLiteral("clNone"));
    EXPECT_FALSE(out->hasAttribute(u"relative"));
    EXPECT_EQ(out->getAttribute(u"dataset"), QStringLiteral("1"));
}

TEST(XYPlots, HistogramReadingIsStrictAboutBarColours)
{
    // A bar without its fill colour fails the whole graph.
    GraphProblem bad(dataArray({"1"}) + QStringLiteral(R"(<xygraph name="g">)")
                     + histogram(QString(), QString(), QStringLiteral(R"(<data><pt x="0" y="1" linecolor="clRed"/></data>)"))
                     + QStringLiteral("</xygraph>"));
    EXPECT_FALSE(bad.graph());
    // "Data" is not the bars' element; a new plot counts raw data and shows bars.
    auto g = readGraph(QStringLiteral(R"(<xygraph><plot type="histogram"><Data><pt x="0" y="1"/></Data></plot></xygraph>)"));
    auto* h = dynamic_cast<TTDXXYPlotHistogram*>(g->Plot(0));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->BarCount(), 0);
    EXPECT_FALSE(h->DataSet || h->ShowHistogram);
    EXPECT_EQ(h->GetDescription(), QStringLiteral("Histogram: <data array not defined>"));
    TTDXXYPlotHistogram made(nullptr);
    EXPECT_TRUE(made.DataSet && made.ShowHistogram);
    EXPECT_EQ(made.AddBar()->FillColor, TColor(0x808000));
    EXPECT_EQ(made.Bar(0)->Midpoint(), -2147483647.0);
}

TEST(XYPlots, PartsOfAFreedPlotAnswerNothing)
{
    PlotGraph g(QStringLiteral(R"(<plot type="function" fx="x"/><plot type="data"><data><pt x="1" y="1"/></data></plot>)"));
    ASSERT_EQ(g.curves().size(), 1u);
    TKvGraphFunction* f = g.curves()[0];
    TKvGraphScatter* s = partsOf<TKvGraphScatter>(g.control)[0];
    g.graph()->Clear();
    TKvGraphPt pt;
    EXPECT_FALSE(f->EvaluateAt(1, pt));
    int start = 0, end = 5;
    s->GetDataRange(start, end);
    EXPECT_EQ(end, 0);
    g.control.Picture(); // paints without touching the freed plots

    // A marker carried over a link from a plot of another graph marks nothing once that plot
    // is freed.
    PlotGraph two(QStringLiteral(R"(<plot type="data" label="e"><data><pt x="0" y="0"/><pt x="4" y="4"/></data></plot>)"),
                  QStringLiteral(R"(<xygraph name="h"><plot type="data" label="d"><data><pt x="0" y="0"/>)"
                                 R"(<pt x="4" y="4"/></data></plot></xygraph>)"));
    TTDXXYGraph* h = two.problem.graph(QStringLiteral("h"));
    ASSERT_TRUE(h && h->PlotCount() == 1);
    auto* d = dynamic_cast<TTDXXYPlotData*>(h->Plot(0));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->DataPointCount(), 2);
    two.plot<TTDXXYPlotData>()->FindOrAddMarker(0, d, 0, 2);
    TTDXXYGraphControl before, after;
    two.graph()->ConfigureGraphControl(before, false);
    EXPECT_EQ(partsOf<TKvGraphLabel>(before).size(), 1u);
    h->Clear();
    two.graph()->ConfigureGraphControl(after, false);
    EXPECT_TRUE(partsOf<TKvGraphLabel>(after).empty());
}

// A drawing evaluates its curve's references once; the next drawing shows a value changed
// in between, as a moved slider does.
TEST(XYPlots, EachDrawingOfACurveTakesTheCurrentValues)
{
    PlotGraph g(QStringLiteral(R"(<plot type="function" fx="~a*x"/>)"
                               R"(<plot type="parametric" xt="t" yt="~a*t+1" min="-5" max="5"/>)"),
                intVar(QStringLiteral("a"), 1));
    const auto curves = g.curves();
    ASSERT_EQ(curves.size(), 2u);
    auto* a = dynamic_cast<TTDXVariable*>(g.problem.problem.FindObject(QStringLiteral("a")));
    ASSERT_TRUE(a);
    // The first sample of each drawing: x = -10 on the function, t = -5 on the parametric curve.
    for (int value : {1, 2, -1}) {
        a->SetValue(Value::fromInt32(value));
        g.control.Changed();
        g.control.Picture();
        for (int i = 0; i < 2; ++i) {
            const TKvGraphFunction& f = *curves[std::size_t(i)];
            const double t = i == 0 ? -10 : -5, y = i == 0 ? value * t : value * t + 1;
            ASSERT_FALSE(f.SamplePixels().empty());
            EXPECT_EQ(f.SamplePixels().front(), QPoint(f.XToPixel(t), f.YToPixel(y))) << "curve " << i << ", a = " << value;
            EXPECT_EQ(f.SamplePixels().back().y(), f.YToPixel(i == 0 ? 10.0 * value : 5.0 * value + 1));
        }
    }
}

TEST(XYPlots, PolylinesOfEachKind)
{
    PlotGraph g(QStringLiteral(R"(<plot type="function" fx="x^2" customlimits="1" min="0" max="100"/>)"
                               R"(<plot type="parametric" xt="t" yt="1/t" min="0" max="1"/>)"
                               R"(<plot type="data"><data><pt x="1" y="2"/><pt x="3" y="4"/></data></plot>)"
                               R"(<plot type="normal" mu="0" sd="1"/>)"));
    auto func = dynamic_cast<TTDXXYPlot*>(g.graph()->Plot(0))->Polylines();
    ASSERT_EQ(func.size(), 1u);
    ASSERT_EQ(func[0].size(), 200u);
    EXPECT_EQ(func[0].front().X, 0) << "the plot's own minimum";
    EXPECT_EQ(func[0].back().X, 10) << "the graph's maximum";
    auto param = dynamic_cast<TTDXXYPlot*>(g.graph()->Plot(1))->Polylines();
    ASSERT_EQ(param.size(), 1u);
    EXPECT_EQ(param[0].size(), 199u) << "t = 0 fails";
    auto* data = g.plot<TTDXXYPlotData>(2);
    EXPECT_EQ(data->Polylines().size(), 1u);
    g.graph()->BeginInteraction();
    EXPECT_EQ(data->Polylines().size(), 2u) << "with the saved series";
    EXPECT_TRUE(dynamic_cast<TTDXXYPlot*>(g.graph()->Plot(3))->Polylines().empty());
}

TEST(XYPlots, InteractionsOfPlotsReadWriteAndDescribeChangedParameters)
{
    const QString var = QStringLiteral(R"(<var name="a" type="int" comments="Slope"><constraint><limits>)"
                                       R"(<limit type="ge">1</limit><limit type="le">1</limit></limits></constraint></var>)");
    PlotGraph g(QStringLiteral(R"(<plot type="data" label="d" title="Data"><data><pt x="1" y="~a"/><pt x="2" y="2"/></data>)"
                               R"(<INTERACTION><Param varname="a" min="0" max="5" inc="1"/></INTERACTION>)"
                               R"(<interaction xaxis="1"/></plot>)"
                               R"(<plot type="function" fx="x"><interaction plotlinks="d"/></plot>)"),
                var);
    TTDXXYGraph* graph = g.graph();
    auto* d = g.plot<TTDXXYPlotData>(0);
    auto* f = g.plot<TTDXXYPlotFunc>(1);
    ASSERT_TRUE(d && f && d->Interaction() && f->Interaction());
    EXPECT_EQ(d->Interaction()->ParamCount(), 1) << "the first interaction child";
    EXPECT_FALSE(d->Interaction()->XAxis);
    EXPECT_TRUE(d->HasInteraction());
    EXPECT_FALSE(f->HasInteraction()) << "links alone explore nothing";
    EXPECT_TRUE(graph->HasInteractions());

    auto out = writeGraph(*graph);
    std::vector<const TDomElement*> plots;
    for (const TDomElement* e : out->childElements())
        if (e->nameIs(u"plot"))
            plots.push_back(e);
    ASSERT_EQ(plots.size(), 2u);
    ASSERT_TRUE(plots[0]->firstChildElement(u"Interaction"));
    EXPECT_FALSE(plots[1]->firstChildElementIgnoreCase(u"interaction")) << "an empty interaction is not written";

    // A slider moved a from 1 to 3: the hints say so.
    graph->RememberVariable(QStringLiteral("a"));
    graph->BeginInteraction();
    auto* a = dynamic_cast<TTDXVariable*>(g.problem.problem.FindObject(QStringLiteral("a")));
    a->SetValue(Value::fromInt32(3));
    graph->ClearComputedValue();
    graph->DescribeChangedParams();
    EXPECT_EQ(d->Interaction()->CurrentText, QStringLiteral("Slope = 3"));
    EXPECT_EQ(d->Interaction()->RememberedText, QStringLiteral("Slope = 1"));
    TTDXXYGraphControl c;
    graph->ConfigureGraphControl(c, false);
    EXPECT_TRUE(bool(c.OnGraphClick)) << "a click opens the interactions window";
    const auto scatters = partsOf<TKvGraphScatter>(c);
    ASSERT_EQ(scatters.size(), 2u);
    EXPECT_EQ(scatters[0]->Hint, QStringLiteral("Data\r\nSlope = 3"));
    EXPECT_EQ(scatters[1]->Hint, QStringLiteral("Data\r\nSlope = 1"));
    // Back to the start value: nothing changed to describe.
    a->SetValue(Value::fromInt32(1));
    graph->DescribeChangedParams();
    EXPECT_TRUE(d->Interaction()->CurrentText.isEmpty());
    graph->RestoreVariables();
    graph->ClearParamTexts();
    EXPECT_TRUE(d->Interaction()->RememberedText.isEmpty());
}
