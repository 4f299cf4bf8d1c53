// Data graphs on graph controls: the three display modes, colours, merged ranges, missing
// arrays, points that are not finite, and 100,000-point data.
#include "XYGraphSupport.h"

#include "common/ShownControls.h"
#include "graph/KvGraphScatter.h"
#include "graphobjects/RIRXYPlotData.h"

using namespace xygtest;

namespace {

// The second element of "u" evaluates 0/0, and "nosuch" names no array. The tests count on both:
// set 0 is u, set 1 cannot be resolved, set 2 is v. The lengths differ on purpose (t 4, u 3, v 5).
const QString Arrays = QStringLiteral(
    R"(<array name="t" comments="Year"><data expr="1"/><data expr="2"/><data expr="3"/><data expr="4"/></array>)"
    R"(<array name="u" comments="Sales"><data expr="5"/><data expr="0/0"/><data expr="7"/></array>)"
    R"(<array name="v" comments="Costs"><data expr="1"/><data expr="2"/><data expr="3"/><data expr="4"/><data expr="5"/></array>)"
    R"(<xygraph name="g"><datagraph><XSeries arrayname="t" min="0" max="5" inc="1" format="0"/>)"
    R"(<YSeries arrayname="u" min="0" max="10" inc="2" format="0.0"/>)"
    R"(<YSeries arrayname="nosuch" min="-100" max="100" inc="1"/>)"
    R"(<YSeries arrayname="v" min="-5" max="20" inc="5" format="0.00"/></datagraph></xygraph>)");

// Takes the series' own index range and keeps only the values that GetDataValue accepts, so the
// size is the number of defined points, not the range length.
std::vector<TKvGraphPt> pointsOf(TKvGraphScatter& s)
{
    int start = 0, end = 0;
    s.GetDataRange(start, end);
    std::vector<TKvGraphPt> pts;
    for (int i = start; i < end; ++i) {
        TKvGraphPt pt;
        if (s.GetDataValue(i, pt))
            pts.push_back(pt);
    }
    return pts;
}

// Each test builds its own problem from Arrays, and `c` is a graph control that no problem placed,
// so only configure() puts series and axes on it.
struct DataFixture : ::testing::Test {
    GraphProblem p{Arrays};
    TTDXXYGraph* g = p.graph();
    TTDXDataGraph* d = g->GetDataGraph();
    TTDXXYGraphControl c;

    // DisplayMode is set before the control is configured, so each call rebuilds the control for
    // the mode just chosen; calling it again replaces the earlier series.
    void configure(int mode)
    {
        d->DisplayMode = mode;
        g->ConfigureGraphControl(c, false);
    }
};

} // namespace

// The second argument of SelectDataSet is 0 here. In time-series mode, sets u (0..10, inc 2,
// "0.0") and v (-5..20, inc 5, "0.00") give the y axis -5..20, with no tick spacing or format from
// either set.
TEST_F(DataFixture, MultipleSeriesMergeTheirRanges)
{
    ASSERT_TRUE(p.log().isEmpty()) << p.log().toStdString();
    d->ClearDataSetSelection();
    for (int i = 0; i < 3; ++i)
        d->SelectDataSet(i, 0);
    configure(TTDXDataGraph::dmMultipleTimeSeries);
    auto series = seriesOf(c);
    ASSERT_EQ(series.size(), 2u) << "the unresolved set is skipped";
    EXPECT_EQ(series[0]->Color(), clBlue);
    EXPECT_EQ(series[1]->Color(), clRed) << "the skipped set does not count for the colours";
    EXPECT_EQ(series[0]->Hint, QStringLiteral("Sales"));
    EXPECT_EQ(c.AxisY().Minimum(), -5);
    EXPECT_EQ(c.AxisY().Maximum(), 20);
    EXPECT_EQ(c.AxisY().TickSpacing(), 0);
    EXPECT_EQ(c.AxisY().LabelSpacing(), -1);
    EXPECT_EQ(c.AxisY().ValueFormat(), QString()) << "different formats";
    EXPECT_EQ(c.AxisX().Minimum(), 0);
    EXPECT_EQ(c.AxisX().Maximum(), 5);
    EXPECT_EQ(c.AxisX().Title(), QStringLiteral("Year"));
    EXPECT_EQ(c.AxisX().LabelSpacing(), 1);
    // Shorter of the two arrays; the NaN point is skipped.
    auto pts = pointsOf(*series[0]);
    // u pairs with t for three indices. Index 1 is NaN and is dropped, which leaves (1, 5) and (3,
    // 7). v pairs with t for min(4, 5) = 4 points.
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[1].X, 3);
    EXPECT_EQ(pts[1].Y, 7);
    EXPECT_EQ(pointsOf(*series[1]).size(), 4u);
    EXPECT_FALSE(c.Picture().isNull());
}

// With u as the only set, the y axis keeps that set's range, spacing and format unchanged.
TEST_F(DataFixture, OneSelectedSetKeepsItsOwnAxis)
{
    d->SelectDataSet(0, 0);
    configure(TTDXDataGraph::dmMultipleTimeSeries);
    EXPECT_EQ(c.AxisY().Maximum(), 10);
    EXPECT_EQ(c.AxisY().TickSpacing(), 2);
    EXPECT_EQ(c.AxisY().LabelSpacing(), 1);
    EXPECT_EQ(c.AxisY().ValueFormat(), QStringLiteral("0.0"));
}

TEST_F(DataFixture, TwoAxesMode)
{
    // Here the second argument is 1, and in two-axes mode the expectations below put set 2 (v) on
    // the right-hand axis, titled and coloured from it.
    d->SelectDataSet(2, 1);
    configure(TTDXDataGraph::dmTwoAxes);
    auto series = seriesOf(c);
    ASSERT_EQ(series.size(), 1u);
    EXPECT_TRUE(series[0]->UseAltYAxis());
    EXPECT_FALSE(c.AxisY().Visible()) << "only the right axis is used";
    EXPECT_TRUE(c.AltAxisY().Visible());
    EXPECT_EQ(c.AltAxisY().Title(), QStringLiteral("Costs"));
    EXPECT_EQ(c.AltAxisY().Maximum(), 20);
    EXPECT_EQ(c.AltAxisY().Color(), clBlue);

    // With no selection there is no series, and the left y axis stays visible.
    d->ClearDataSetSelection();
    configure(TTDXDataGraph::dmTwoAxes);
    EXPECT_TRUE(seriesOf(c).empty());
    EXPECT_TRUE(c.AxisY().Visible()) << "with no set the y axis is shown";
}

TEST_F(DataFixture, ScatterMode)
{
    // v supplies x and u supplies y. They pair over u's three elements, and the NaN at index 1
    // leaves two points, the first being (1, 5). The axis titles come from the arrays' comments.
    d->ScatterX = 2;
    d->ScatterY = 0;
    d->PlotLines = true;
    configure(TTDXDataGraph::dmScatter);
    auto series = seriesOf(c);
    ASSERT_EQ(series.size(), 1u);
    EXPECT_TRUE(series[0]->DrawLines());
    EXPECT_EQ(series[0]->Symbols(), grCircle);
    EXPECT_EQ(series[0]->SymbolSize(), 3);
    EXPECT_EQ(c.AxisX().Title(), QStringLiteral("Costs"));
    EXPECT_EQ(c.AxisY().Title(), QStringLiteral("Sales"));
    EXPECT_EQ(c.AxisX().LabelSpacing(), 1);
    auto pts = pointsOf(*series[0]);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0].X, 1);
    EXPECT_EQ(pts[0].Y, 5);

    // An unresolved array, an index past the sets, and mode dmNone each leave the control with no
    // series.
    d->ScatterY = 1; // an array that does not exist
    configure(TTDXDataGraph::dmScatter);
    EXPECT_TRUE(seriesOf(c).empty());
    d->ScatterY = 99;
    configure(TTDXDataGraph::dmScatter);
    EXPECT_TRUE(seriesOf(c).empty());
    configure(TTDXDataGraph::dmNone);
    EXPECT_TRUE(seriesOf(c).empty());
}

// A data plot fed from a list point and a data graph fed from two arrays, each of 100,000
// elements: the lists are not cut (the part limits count XML children), every point reaches
// the graph control, and the shown controls draw them.
TEST(LargeData, HundredThousandPointsLoadAndDraw)
{
    constexpr int N = 100000;
    const QString fill = QStringLiteral("FillArray(%1,%2,%3)").arg(N);
    GraphProblem p(
        QStringLiteral(R"(<array name="t" comments="Time"><data expr="%1"/></array>)"
                       R"(<array name="u" comments="Level"><data expr="%2"/></array>)"
                       R"(<xygraph name="g"><xaxis min="-10" max="10"/><yaxis min="-10" max="10"/>)"
                       R"(<plot type="data" linecolor="clBlue" drawlines="1"><data>)"
                       R"(<pt x="%3" y="%3"/></data></plot></xygraph>)"
                       R"(<xygraph name="d"><datagraph><XSeries arrayname="t" min="0" max="10" inc="1"/>)"
                       R"(<YSeries arrayname="u" min="0" max="10" inc="1"/></datagraph></xygraph>)")
            .arg(fill.arg(0).arg(1e-4), fill.arg(0).arg(1e-4), fill.arg(-5).arg(1e-4)),
        QStringLiteral("g,d"));
    ASSERT_TRUE(p.log().isEmpty()) << p.log().toStdString();

    auto* plotted = p.graph(QStringLiteral("g"));
    ASSERT_TRUE(plotted);
    auto* data = dynamic_cast<TTDXXYPlotData*>(plotted->Plot(0));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->DataPointCount(), N);
    EXPECT_DOUBLE_EQ(data->DataPoint(N - 1).X, -5 + (N - 1) * 1e-4);
    auto* g = rirtest::shownControl<TTDXXYGraphControl>(p.problem, QStringLiteral("g"));
    ASSERT_TRUE(g);
    auto scatters = seriesOf(*g);
    ASSERT_EQ(scatters.size(), 1u);
    // The range of the one scatter spans every stored point, so none was dropped on the way from
    // the plot to the control.
    int start = 0, end = 0;
    scatters[0]->GetDataRange(start, end);
    EXPECT_EQ(end - start, N);
    // The points from (-5, -5) to (5, 5) are drawn; the quarter below the line stays empty.
    const QImage& picture = g->Picture();
    ASSERT_FALSE(picture.isNull());
    // Counts the non-white pixels in the 5 × 5 block around the pixel for (x, y). The points lie
    // on y = x, so the line inks (2.5, 2.5) and (-4, -4) but not (2.5, -2.5).
    const auto inked = [&](double x, double y) {
        const int px = g->AxisX().ValueToPixel(x), py = g->AxisY().ValueToPixel(y);
        int n = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                n += (picture.pixel(px + dx, py + dy) & 0xFFFFFF) != 0xFFFFFF;
        return n;
    };
    EXPECT_GT(inked(2.5, 2.5), 0);
    EXPECT_GT(inked(-4, -4), 0);
    EXPECT_EQ(inked(2.5, -2.5), 0);

    auto* graphed = p.graph(QStringLiteral("d"));
    ASSERT_TRUE(graphed);
    auto* d = rirtest::shownControl<TTDXXYGraphControl>(p.problem, QStringLiteral("d"));
    ASSERT_TRUE(d);
    TTDXDataGraph* sets = graphed->GetDataGraph();
    // Selecting set 0 in time-series mode pairs t and u, both of length N. The range and the
    // defined-point count therefore both equal N, since none of these values is NaN.
    sets->SelectDataSet(0, 0);
    sets->DisplayMode = TTDXDataGraph::dmMultipleTimeSeries;
    graphed->ConfigureGraphControl(*d, false);
    auto series = seriesOf(*d);
    ASSERT_EQ(series.size(), 1u);
    series[0]->GetDataRange(start, end);
    EXPECT_EQ(end - start, N);
    EXPECT_EQ(pointsOf(*series[0]).size(), std::size_t(N));
    EXPECT_FALSE(d->Picture().isNull());
    // The log is checked again, because configuring and drawing the large data must add no
    // messages of its own.
    EXPECT_TRUE(p.log().isEmpty()) << p.log().toStdString();
}
