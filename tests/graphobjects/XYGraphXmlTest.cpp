// Reading and writing "xygraph" elements: the reader's defaults against a new graph's, the
// writer's exact rules, and bounded reading of hostile documents.
#include "XYGraphSupport.h"

#include "graphobjects/RIRXYComponents.h"
#include "graphobjects/RIRXYPlots.h"
#include "platform/Exception.h"

using namespace xygtest;

TEST(XYGraphXml, ReadDefaultsDifferFromConstruction)
{
    TTDXXYGraph fresh(nullptr);
    EXPECT_TRUE(fresh.Grid);
    EXPECT_EQ(fresh.X.LabelSpacing, 2);
    EXPECT_EQ(fresh.X.Min, QStringLiteral("-10"));
    EXPECT_EQ(fresh.X.Title, QStringLiteral("x"));

    auto bare = readGraph(QStringLiteral("<xygraph/>"));
    EXPECT_FALSE(bare->Grid) << "no grid when the document does not ask for one";
    EXPECT_EQ(bare->PixelSize(), QSize(105, 105));
    EXPECT_EQ(bare->X.LabelSpacing, 2) << "no xaxis element keeps the construction value";
    EXPECT_EQ(bare->X.Min, QStringLiteral("-10"));
    EXPECT_FALSE(bare->TitleAtTop);
    EXPECT_TRUE(bare->X.MaxArrow);
    EXPECT_FALSE(bare->X.MinArrow);
    EXPECT_EQ(bare->ZoomButton, zbNorthEast);

    auto axis = readGraph(QStringLiteral("<xygraph><XAXIS/></xygraph>"));
    EXPECT_EQ(axis->X.LabelSpacing, -1) << "an xaxis without labelspacing labels only its ends";
    EXPECT_EQ(axis->X.Min, QString());
    EXPECT_EQ(axis->X.TickSpacing, QString());
    EXPECT_EQ(axis->X.Title, QString());
    EXPECT_EQ(axis->EvaluateSetting(axis->X.Min, QStringLiteral("xmin")), 0.0);
    EXPECT_EQ(axis->Y.LabelSpacing, 2);

    struct Row {
        const char* xml;
        QSize size;
    } rows[] = {
        {"<xygraph size='custom'/>", {230, 230}},
        {"<xygraph size='CUSTOM' width='300' height='120'/>", {300, 120}},
        {"<xygraph size='medium' width='300'/>", {150, 150}},
        {"<xygraph size='large' style='ti82'/>", {230, 140}},
        {"<xygraph size='xlarge' style='ti82'/>", {320, 210}},
        {"<xygraph size='nonsense'/>", {105, 105}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(readGraph(QString::fromLatin1(r.xml))->PixelSize(), r.size) << r.xml;

    EXPECT_TRUE(readGraph(QStringLiteral("<xygraph titlepos='TOP'/>"))->TitleAtTop);
    EXPECT_FALSE(readGraph(QStringLiteral("<xygraph titlepos='bottom'/>"))->TitleAtTop);
    EXPECT_EQ(readGraph(QStringLiteral("<xygraph zoombtn='south-west'/>"))->ZoomButton, zbSouthWest);
    EXPECT_EQ(readGraph(QStringLiteral("<xygraph zoombtn='middle'/>"))->ZoomButton, zbNorthEast);
}

TEST(XYGraphXml, EnlargedSettingsAreReadOnlyWithEnlargedTicks)
{
    auto off = readGraph(QStringLiteral("<xygraph><xaxis tickspacingenlarged='5' labelspacingenlarged='3'/></xygraph>"));
    EXPECT_FALSE(off->X.EnlargedTicks);
    EXPECT_EQ(off->X.TickSpacingEnlarged, QStringLiteral("1"));
    EXPECT_EQ(off->X.LabelSpacingEnlarged, 2);
    auto on = readGraph(QStringLiteral(
        "<xygraph><yaxis enlargedticks='1' tickspacingenlarged='5' labeloriginenlarged='MAX' hideticksenlarged='yes'/></xygraph>"));
    EXPECT_TRUE(on->Y.EnlargedTicks);
    EXPECT_EQ(on->Y.TickSpacingEnlarged, QStringLiteral("5"));
    EXPECT_EQ(on->Y.LabelSpacingEnlarged, -1);
    EXPECT_EQ(on->Y.FormatEnlarged, QStringLiteral("#.--"));
    EXPECT_EQ(on->Y.LabelOriginEnlarged, apMax);
    EXPECT_TRUE(on->Y.HideTicksEnlarged);
}

TEST(XYGraphXml, WriterFollowsItsRules)
{
    TTDXXYGraph g(nullptr);
    g.Grid = false;
    g.Title = QStringLiteral("T");
    g.X.Location = apMin;
    g.X.Format = QStringLiteral("#.--");
    g.Y.Format = QStringLiteral("0.0");
    g.Y.LabelSpacing = -1;
    g.Y.EnlargedTicks = true;
    g.Y.LabelSpacingEnlarged = -1;
    g.Y.TickSpacingEnlarged = QStringLiteral("2");
    g.ZoomButton = zbNone;
    g.GraphLinks = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    TTDXXYGraphTick* empty = g.AddXTick(-1);
    Q_UNUSED(empty);
    TTDXXYGraphTick* t = g.AddYTick(-1);
    t->Value = QStringLiteral("~a");
    t->Format = QStringLiteral("  ");
    t->Align = TTDXXYGraphTick::taCenter;
    t->TickType = TTDXXYGraphTick::tkMajor;
    auto e = writeGraph(g);
    EXPECT_EQ(e->toXml(),
              QStringLiteral(R"(<xygraph title="T" zoombtn="None" graphlinks="a,b" xminarrow="0" xmaxarrow="1" )"
                             R"(yminarrow="0" ymaxarrow="1">)"
                             R"(<xaxis labelspacing="2" title="x" min="-10" max="10" tickspacing="1" location="min"/>)"
                             R"(<yaxis title="y" min="-10" max="10" tickspacing="1" format="0.0" enlargedticks="1" )"
                             R"(tickspacingenlarged="2"/>)"
                             R"(<xtick/><ytick value="~a" type="major"/></xygraph>)"));

    // Read back, the writing is the same.
    auto again = readGraph(e->toXml());
    EXPECT_EQ(writeGraph(*again)->toXml(), e->toXml());
}

TEST(XYGraphXml, PartsTicksDataAndDrawnObjectsRoundTrip)
{
    RegisterXYGraphPlots();
    const QString xml = QStringLiteral(
        R"(<xygraph grid="1" size="custom" width="200" height="150" style="ti82" titlepos="top" title="" )"
        R"(anisotropic="1" squaregraph="1" zoombtn="South-East" xminarrow="1" xmaxarrow="0" yminarrow="0" )"
        R"(ymaxarrow="1" hidexaxis="1" hideyticks="1">)"
        R"(<xaxis title="t" min="0" max="~n" tickspacing="1" below="1" labelorigin="max"/>)"
        R"(<yaxis labelspacing="3" title="" min="-1" max="1" tickspacing="0.5"/>)"
        R"(<plot type="function" hide="1" label="f" linecolor="clRed" linestyle="Dashed" fx="x^2" min="" max=""/>)"
        R"(<datagraph numbersets="3"><XSeries arrayname="xs" min="0" max="10" inc="0"/>)"
        R"(<YSeries arrayname="ys" min="-5" max="20" inc="2.5" format="0.0"/></datagraph>)"
        R"(<xtick value="1" label="one" align="Left" hidegrid="1"/>)"
        R"(<drawobjects><object type="point" name="p"><pt x="1" y="2"/></object></drawobjects></xygraph>)");
    auto g = readGraph(xml);
    EXPECT_EQ(g->PlotCount(), 1);
    EXPECT_FALSE(g->Plot(0)->Visible);
    EXPECT_EQ(g->PlotByName(QStringLiteral("F")), g->Plot(0));
    EXPECT_TRUE(g->HasDataGraph());
    EXPECT_EQ(g->GetDataGraph()->DataSetCount(), 1);
    EXPECT_EQ(g->XTickCount(), 1);
    EXPECT_EQ(g->DrawObjectCount(), 1);
    EXPECT_EQ(writeGraph(*g)->toXml(), xml);
}

TEST(XYGraphXml, UnknownChildrenAndTypesAreSkipped)
{
    RegisterXYGraphComponents();
    auto g = readGraph(QStringLiteral(
        "<xygraph><plot type='spiral'/><plot/><gizmo/><drawobjects><object type='blob'/><other type='line'/>"
        "</drawobjects><label/><region/><shape/></xygraph>"));
    EXPECT_EQ(g->PlotCount(), 0);
    EXPECT_EQ(g->DrawObjectCount(), 0);
    // Labels, regions and shapes are kinds the object kinds register.
    EXPECT_EQ(g->LabelCount() + g->RegionCount() + g->ShapeCount(), 3);
    EXPECT_FALSE(g->HasDataGraph());
}

TEST(XYGraphXml, DataGraphEmptiness)
{
    EXPECT_TRUE(readGraph(QStringLiteral("<xygraph><datagraph/></xygraph>"))->GetDataGraph()->IsEmpty());
    auto only = readGraph(QStringLiteral("<xygraph><datagraph><xseries arrayname=' t '/></datagraph></xygraph>"));
    EXPECT_TRUE(only->HasDataGraph()) << "an XSeries alone is not empty";
    auto blank = readGraph(QStringLiteral("<xygraph><datagraph><XSeries arrayname='  '/></datagraph></xygraph>"));
    EXPECT_FALSE(blank->HasDataGraph());
    EXPECT_FALSE(writeGraph(*blank)->toXml().contains(QStringLiteral("datagraph")));
}

TEST(XYGraphXml, TooManyChildrenFailClearly)
{
    QString xml = QStringLiteral("<xygraph>");
    for (int i = 0; i <= TTDXXYGraph::MaxChildren; ++i)
        xml += QStringLiteral("<xtick value='1'/>");
    xml += QStringLiteral("</xygraph>");
    try {
        readGraph(xml);
        FAIL() << "read";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("A graph holds at most 10000 parts"));
    }
}
