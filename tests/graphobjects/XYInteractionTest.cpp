// Interactions of XY graph plots: reading and writing, when one is empty, and plot links
// across graphs with dead links dropped on writing.
#include "XYGraphSupport.h"

#include "graphobjects/RIRXYInteraction.h"

using namespace xygtest;

namespace {

const QString TwoGraphs = QStringLiteral(
    R"(<xygraph name="g"><plot type="function" fx="x^2" label="h"/></xygraph>)"
    R"(<xygraph name="main"><plot type="function" fx="x" label="f1"/><plot type="function" fx="2x" label="F2"/></xygraph>)"
    R"(<var name="notgraph" type="integer" min="1" max="1"/>)");

// Keeps every parsed document alive for the test's run.
const TDomElement& parse(const QString& xml)
{
    static std::vector<std::unique_ptr<xml::XmlDocument>> docs;
    docs.push_back(xml::XmlParser::parseBytes(xml.toUtf8()));
    return *docs.back()->documentElement();
}

} // namespace

TEST(XYInteraction, PlotLinksParseAcrossGraphs)
{
    GraphProblem p(TwoGraphs);
    TTDXXYGraph* main = p.graph(QStringLiteral("main"));
    ASSERT_TRUE(main);
    struct Case {
        QString text;
        bool found;
        QString graph, plot;
        TTDXPlotLinkType type;
        TTDXXYGraph* target;
    } cases[] = {
        {QStringLiteral("f2"), true, QString(), QStringLiteral("f2"), pltXX, main},
        {QStringLiteral("g:h.YX"), true, QStringLiteral("g"), QStringLiteral("h"), pltYX, p.graph()},
        {QStringLiteral("g:h.xy"), true, QStringLiteral("g"), QStringLiteral("h"), pltXY, p.graph()},
        {QStringLiteral("f1.YY"), true, QString(), QStringLiteral("f1"), pltYY, main},
        {QStringLiteral("f1.ZZ"), true, QString(), QStringLiteral("f1"), pltXX, main},
        {QStringLiteral("f3"), false, QString(), QStringLiteral("f3"), pltXX, main},
        {QStringLiteral("notgraph:h"), false, QStringLiteral("notgraph"), QStringLiteral("h"), pltXX, nullptr},
        {QStringLiteral("nosuch:h"), false, QStringLiteral("nosuch"), QStringLiteral("h"), pltXX, nullptr},
    };
    for (const Case& c : cases) {
        TTDXPlotLinkInfo info;
        EXPECT_EQ(main->ParsePlotLink(c.text, info), c.found) << c.text.toStdString();
        EXPECT_EQ(info.GraphName, c.graph) << c.text.toStdString();
        EXPECT_EQ(info.PlotName, c.plot) << c.text.toStdString();
        EXPECT_EQ(info.LinkType, c.type) << c.text.toStdString();
        EXPECT_EQ(info.Graph, c.target) << c.text.toStdString();
        EXPECT_EQ(info.Plot != nullptr, c.found) << c.text.toStdString();
    }
}

TEST(XYInteraction, ReadsWritesAndDropsDeadLinks)
{
    GraphProblem p(TwoGraphs);
    TTDXXYGraph* main = p.graph(QStringLiteral("main"));
    ASSERT_TRUE(main);
    TTDXXYInteraction in(main);
    const TDomElement& e = parse(QStringLiteral(R"(<interaction xaxis="1" plotlinks="f2,g:h.YX,f9,notgraph:h">)"
                                  R"(<Param varname="a" min="-5" max="5" inc="0.5"/><param varname="b" min="0" max="b0" inc=""/>)"
                                  R"(</interaction>)"));
    in.ReadXML(e);
    EXPECT_TRUE(in.XAxis);
    EXPECT_FALSE(in.YAxis);
    ASSERT_EQ(in.ParamCount(), 2);
    EXPECT_EQ(in.Param(1)->VarName, QStringLiteral("b"));
    EXPECT_EQ(in.Param(1)->MaxExpr.Text(), QStringLiteral("b0"));
    ASSERT_EQ(in.PlotLinkCount(), 4);
    TTDXPlotLinkInfo info;
    EXPECT_TRUE(in.ResolvePlotLink(1, info));
    EXPECT_EQ(info.Index, 1);
    EXPECT_EQ(info.LinkType, pltYX);
    EXPECT_FALSE(in.ResolvePlotLink(2, info));
    EXPECT_EQ(info.Index, 2);

    auto out = xml::XmlNode::createElement(QStringLiteral("interaction"));
    in.WriteXML(*out);
    EXPECT_EQ(out->toXml(),
              QStringLiteral(R"(<interaction xaxis="1" plotlinks="f2,g:h.YX">)"
                             R"(<Param varname="a" min="-5" max="5" inc="0.5"/><Param varname="b" min="0" max="b0" inc=""/>)"
                             R"(</interaction>)"));
    TTDXXYInteraction back(main);
    back.ReadXML(*out);
    EXPECT_EQ(back.PlotLinks, QStringList({QStringLiteral("f2"), QStringLiteral("g:h.YX")}));
    EXPECT_EQ(back.ParamCount(), 2);
}

TEST(XYInteraction, EmptyWithoutAxisPickOrParameter)
{
    const struct {
        const char* xml;
        bool empty;
    } cases[] = {
        {R"(<interaction/>)", true},
        {R"(<interaction plotlinks="f2"/>)", true},
        {R"(<interaction yaxis="1"/>)", false},
        {R"(<interaction><PARAM varname="a"/></interaction>)", false},
    };
    for (const auto& c : cases) {
        TTDXXYInteraction in(nullptr);
        in.ReadXML(parse(QString::fromUtf8(c.xml)));
        EXPECT_EQ(in.IsEmptyInteraction(), c.empty) << c.xml;
    }
}
