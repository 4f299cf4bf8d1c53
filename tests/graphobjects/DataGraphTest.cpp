// Data graphs on graph controls: the three display modes, colours, merged ranges, missing
// arrays and points that are not finite.
#include "XYGraphSupport.h"

#include "graph/KvGraphScatter.h"

using namespace xygtest;

namespace {

const QString Arrays = QStringLiteral(
    R"(<array name="t" comments="Year"><data expr="1"/><data expr="2"/><data expr="3"/><data expr="4"/></array>)"
    R"(<array name="u" comments="Sales"><data expr="5"/><data expr="0/0"/><data expr="7"/></array>)"
    R"(<array name="v" comments="Costs"><data expr="1"/><data expr="2"/><data expr="3"/><data expr="4"/><data expr="5"/></array>)"
    R"(<xygraph name="g"><datagraph><XSeries arrayname="t" min="0" max="5" inc="1" format="0"/>)"
    R"(<YSeries arrayname="u" min="0" max="10" inc="2" format="0.0"/>)"
    R"(<YSeries arrayname="nosuch" min="-100" max="100" inc="1"/>)"
    R"(<YSeries arrayname="v" min="-5" max="20" inc="5" format="0.00"/></datagraph></xygraph>)");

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

struct DataFixture : ::testing::Test {
    GraphProblem p{Arrays};
    TTDXXYGraph* g = p.graph();
    TTDXDataGraph* d = g->GetDataGraph();
    TTDXXYGraphControl c;

    void configure(int mode)
    {
        d->DisplayMode = mode;
        g->ConfigureGraphControl(c, false);
    }
};

} // namespace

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
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[1].X, 3);
    EXPECT_EQ(pts[1].Y, 7);
    EXPECT_EQ(pointsOf(*series[1]).size(), 4u);
    EXPECT_FALSE(c.Picture().isNull());
}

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

    d->ClearDataSetSelection();
    configure(TTDXDataGraph::dmTwoAxes);
    EXPECT_TRUE(seriesOf(c).empty());
    EXPECT_TRUE(c.AxisY().Visible()) << "with no set the y axis is shown";
}

TEST_F(DataFixture, ScatterMode)
{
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

    d->ScatterY = 1; // an array that does not exist
    configure(TTDXDataGraph::dmScatter);
    EXPECT_TRUE(seriesOf(c).empty());
    d->ScatterY = 99;
    configure(TTDXDataGraph::dmScatter);
    EXPECT_TRUE(seriesOf(c).empty());
    configure(TTDXDataGraph::dmNone);
    EXPECT_TRUE(seriesOf(c).empty());
}
