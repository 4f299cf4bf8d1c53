// The student-drawing grapher: its document form and review data, the grading search with its
// statuses, fit test and tie-breaks, the feedback rule, object calls in their name forms, and
// the example problem drawn, checked and looked at.
#include "XYGraphSupport.h"
#include "common/GraphClicks.h"

#include "graph/FormXYGrapher.h"
#include "graph/GraphManager.h"
#include "graph/KvCaptionButtons.h"
#include "graphobjects/FormSDGrapher.h"
#include "graphobjects/GrapherShapes.h"
#include "graphobjects/SDGrapher.h"
#include "graphobjects/XYAuxGrapher.h"
#include "problem/RIRStep.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

using namespace rir;
using namespace xygtest;

namespace {

const QString Graph = QStringLiteral(R"(<xygraph name="g" size="large">
  <xaxis min="-10" max="10" tickspacing="1"/><yaxis min="-10" max="10" tickspacing="1"/></xygraph>)");

struct Grapher {
    GraphProblem gp;
    TTDXSDGrapher* s = nullptr;
    explicit Grapher(const QString& body, const QString& attrs = QString())
        : gp(Graph + QStringLiteral("<sdgrapher name=\"s\" graph=\"g\" %1>%2</sdgrapher>").arg(attrs, body))
    {
        s = dynamic_cast<TTDXSDGrapher*>(gp.problem.FindObject(QStringLiteral("s")));
    }
    // Drawn objects from "object" elements, in drawing order.
    void draw(const QString& objects)
    {
        auto doc = xml::XmlParser::parseBytes(QStringLiteral("<data>%1</data>").arg(objects).toUtf8());
        s->ReadReviewData(*doc->documentElement());
    }
    TTDXCheckStatus grade()
    {
        s->BuildGraphPolylines();
        return s->Grade();
    }
};

QString line(double x0, double y0, double x1, double y1, const char* type = "line")
{
    return QStringLiteral("<object type=\"%1\"><point x=\"%2\" y=\"%3\"/><point x=\"%4\" y=\"%5\"/></object>")
        .arg(QString::fromLatin1(type))
        .arg(x0)
        .arg(y0)
        .arg(x1)
        .arg(y1);
}

QString point(double x, double y, const char* type = "point")
{
    return QStringLiteral("<object type=\"%1\"><point x=\"%2\" y=\"%3\"/></object>")
        .arg(QString::fromLatin1(type))
        .arg(x)
        .arg(y);
}

QString written(TTDXSDGrapher& s)
{
    auto e = TDomElement::createElement(QStringLiteral("sdgrapher"));
    s.WriteXML(*e);
    return e->toXml();
}

} // namespace

TEST(SDGrapherXml, ReadsAndWritesItsElement)
{
    Grapher g(QStringLiteral(R"(<reqobject name="L" type="LINE" requirelabel="1" label=" y=x " dashed="yes"/>
      <reqobject name="P" type="nosuch"/><reqobject name="R" type="region" showpoints="1"/>
      <rule><expr>@L.HasSlope(1)</expr><display step="a"/></rule><rule><expr>  </expr></rule>
      <answer><object type="line"><point x="0" y="0"/><point x="1" y="1"/></object>
        <object type="polyline"/><object type="arrow1"/><object type="point"/></answer>
      <label value=" k "/><label value="  "/>)"),
              QStringLiteral("clear=\"1\" sampleanswer=\"true\" snap=\"CUSTOM\" snapx=\"0.123456789\" "
                             "snapy=\"0\" formulalabels=\"1\" hidepointvalues=\"1\" toolbuttons=\"line, circle\""));
    ASSERT_TRUE(g.s);
    TTDXSDGrapher& s = *g.s;
    EXPECT_EQ(s.GraphName, QStringLiteral("g"));
    EXPECT_TRUE(s.ClearPrevious && s.SampleAnswer() && s.FormulaLabels && s.HidePointValues);
    EXPECT_EQ(s.SnapMode, 2);
    EXPECT_EQ(s.ToolButtons, QStringList({QStringLiteral("line"), QStringLiteral("circle")}));
    ASSERT_EQ(s.RequiredObjectCount(), 3);
    EXPECT_EQ(s.RequiredObject(0)->ObjectType, sdLine);
    EXPECT_TRUE(s.RequiredObject(0)->RequireLabel && s.RequiredObject(0)->Dashed);
    EXPECT_EQ(s.RequiredObject(1)->ObjectType, sdLine); // unknown type: the first
    EXPECT_EQ(s.RequiredObject(2)->ObjectType, sdRegion);
    EXPECT_EQ(s.RuleCount(), 2);
    // Polylines are never read; an arrow starts red, a point blue.
    ASSERT_EQ(s.AnswerObjectCount(), 3);
    EXPECT_EQ(s.AnswerObject(1)->Color, TColor(255));
    EXPECT_EQ(s.AnswerObject(2)->Color, GrapherDefaultColor);
    EXPECT_EQ(s.LabelTexts, QStringList({QStringLiteral("k")}));

    const QString xml = written(s);
    EXPECT_TRUE(xml.contains(QStringLiteral("snap=\"custom\" snapx=\"0.123457\""))) << xml.toStdString();
    EXPECT_FALSE(xml.contains(QStringLiteral("snapy")));
    EXPECT_TRUE(xml.contains(QStringLiteral("toolbuttons=\"line,circle\"")));
    EXPECT_TRUE(xml.contains(QStringLiteral(
        "<reqobject name=\"L\" type=\"line\" requirelabel=\"1\" dashed=\"1\" label=\"y=x\"/>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<reqobject name=\"R\" type=\"region\" showpoints=\"1\"/>")));
    // The rule with a blank condition is not written.
    EXPECT_EQ(xml.count(QStringLiteral("<rule")), 1);
    EXPECT_EQ(xml.count(QStringLiteral("<answer>")), 1);
    EXPECT_TRUE(xml.contains(QStringLiteral("<label value=\"k\"/>")));

    // Read back, it writes the same.
    GraphProblem again(Graph + QString(xml).replace(QStringLiteral("<sdgrapher "), QStringLiteral("<sdgrapher name=\"s\" ")));
    auto* s2 = dynamic_cast<TTDXSDGrapher*>(again.problem.FindObject(QStringLiteral("s")));
    ASSERT_TRUE(s2) << xml.toStdString();
    EXPECT_EQ(written(*s2), xml);
}

TEST(SDGrapherXml, DefaultsAreNotWritten)
{
    for (const char* tools : {"", "LINE,parabup,ParabSide,circle,region,style"}) {
        Grapher g(QString(), QStringLiteral("snap=\"grid\" snapx=\"0\" toolbuttons=\"%1\"").arg(QLatin1String(tools)));
        EXPECT_EQ(g.s->ToolButtons.size(), 6);
        const QString xml = written(*g.s);
        EXPECT_FALSE(xml.contains(QStringLiteral("toolbuttons"))) << xml.toStdString();
        EXPECT_FALSE(xml.contains(QStringLiteral("snap"))) << xml.toStdString();
    }
}

TEST(SDGrapherXml, ReviewDataKeepsTheDrawing)
{
    Grapher g{QString()};
    g.draw(line(0, 0, 1, 2) + point(3, 4) + QStringLiteral("<object type=\"blob\"/>") + line(1, 1, 2, 2, "arrow2"));
    ASSERT_EQ(g.s->DrawnObjectCount(), 3);
    EXPECT_TRUE(g.s->Checked);
    auto root = TDomElement::createElement(QStringLiteral("r"));
    const QString data = g.s->WriteReviewData(*root)->toXml();
    Grapher h{QString()};
    auto doc = xml::XmlParser::parseBytes(data.toUtf8());
    h.s->ReadReviewData(*doc->documentElement());
    auto again = TDomElement::createElement(QStringLiteral("r"));
    EXPECT_EQ(h.s->WriteReviewData(*again)->toXml(), data);
    EXPECT_EQ(h.s->DrawnObject(2)->TypeName, QStringLiteral("arrow2"));
}

// ---------------------------------------------------------------- grading

TEST(SDGrapherGrading, StatusesByCount)
{
    const QString twoLines = QStringLiteral("<reqobject name=\"A\"/><reqobject name=\"B\"/>");
    struct Row {
        QString required, rules, drawn;
        TTDXCheckStatus status;
    } rows[] = {
        {twoLines, QString(), QString(), csNoAnswer},
        {twoLines, QString(), line(0, 0, 1, 1), csWrongShape},
        {twoLines, QString(), line(0, 0, 1, 1) + line(0, 0, 1, 2) + line(0, 0, 1, 3), csWrongShape},
        {twoLines, QString(), line(0, 0, 1, 1) + line(0, 0, 1, 2), csCorrect},
        // Nothing required and nothing drawn: the rules alone decide.
        {QString(), QStringLiteral("<rule><expr>1 = 1</expr></rule>"), QString(), csCorrect},
        {QString(), QStringLiteral("<rule><expr>1 = 2</expr></rule>"), QString(), csWrong},
        {QString(), QString(), line(0, 0, 1, 1), csWrongShape},
    };
    for (const Row& r : rows) {
        Grapher g(r.required + r.rules);
        g.draw(r.drawn);
        EXPECT_EQ(g.grade(), r.status) << (r.required + r.rules + r.drawn).toStdString();
        EXPECT_EQ(g.s->Correct, r.status == csCorrect);
    }
}

TEST(SDGrapherGrading, DrawingOrderDoesNotMatter)
{
    Grapher g(QStringLiteral(R"(<reqobject name="L1"/><reqobject name="L2"/>
      <rule><expr>@L1.HasSlope(2)</expr></rule><rule><expr>@L2.HasSlope(-1)</expr></rule>)"));
    for (bool reversed : {false, true}) {
        g.draw(reversed ? line(0, 0, 1, -1) + line(0, 0, 1, 2) : line(0, 0, 1, 2) + line(0, 0, 1, -1));
        EXPECT_EQ(g.grade(), csCorrect);
        EXPECT_EQ(g.s->DrawnObject(reversed ? 1 : 0)->Name, QStringLiteral("L1"));
        EXPECT_EQ(g.s->DrawnObject(reversed ? 0 : 1)->Name, QStringLiteral("L2"));
    }
}

TEST(SDGrapherGrading, TypesLabelsAndDashesMustFit)
{
    struct Row {
        const char* required;
        QString drawn;
        bool fits;
    } rows[] = {
        {"<reqobject name='A' type='line'/>", line(0, 0, 1, 1, "arrow1"), true},
        {"<reqobject name='A' type='point'/>", point(1, 1, "region"), true},
        {"<reqobject name='A' type='arrow1'/>", line(0, 0, 1, 1), false},
        {"<reqobject name='A' type='lineorcurve'/>", line(0, 0, 1, 1, "arrow2"), true},
        {"<reqobject name='A' type='circle'/>", line(0, 0, 1, 1), false},
        {"<reqobject name='A' type='line' dashed='1'/>", line(0, 0, 1, 1), false},
        {"<reqobject name='A' type='line' dashed='1'/>",
         QStringLiteral("<object type='line' dashed='1'><point x='0' y='0'/><point x='1' y='1'/></object>"), true},
        {"<reqobject name='A' requirelabel='1' label='y=x'/>",
         QStringLiteral("<object type='line' label='Y=X'><point x='0' y='0'/><point x='1' y='1'/></object>"), true},
        {"<reqobject name='A' requirelabel='1' label='y=x'/>", line(0, 0, 1, 1), false},
        // A parabola drawn flat is a line.
        {"<reqobject name='A' type='line'/>",
         QStringLiteral("<object type='parabola'><point x='0' y='1'/><point x='3' y='1'/></object>"), true},
        // Points that do not evaluate make a shape test fail: the object does not fit.
        {"<reqobject name='A' type='line'/>",
         QStringLiteral("<object type='parabola'><point x='0' y='/'/><point x='3' y='1'/></object>"), false},
        {"<reqobject name='A' type='curve3'/>",
         QStringLiteral("<object type='curve4'><point x='0' y='/'/><point x='1' y='1'/><point x='2' y='0'/>"
                        "<point x='3' y='1'/></object>"),
         false},
    };
    for (const Row& r : rows) {
        Grapher g(QString::fromLatin1(r.required));
        g.draw(r.drawn);
        EXPECT_EQ(g.grade() == csCorrect, r.fits) << r.required << " " << r.drawn.toStdString();
    }
}

TEST(SDGrapherGrading, AnAssignmentFitsWhenEveryDrawnObjectFitsItsRequiredObject)
{
    Grapher g(QStringLiteral("<reqobject name='L' type='line'/><reqobject name='P' type='point'/>"
                             "<reqobject name='C' type='lineorcurve' requirelabel='1' label='f'/>"));
    // Drawn: a point, a line, and a line labelled "F".
    g.draw(point(1, 1) + line(0, 0, 1, 1)
           + QStringLiteral("<object type='line' label='F'><point x='0' y='0'/><point x='1' y='2'/></object>"));
    // The required object each drawn object takes, in drawing order.
    struct Row {
        std::vector<int> assignment;
        bool fits;
    } rows[] = {
        {{1, 0, 2}, true},
        {{0, 1, 2}, false}, // the point is no line
        {{1, 2, 0}, false}, // the unlabelled line cannot be C
        {{2, 0, 1}, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(g.s->AssignmentFits(r.assignment), r.fits) << r.assignment[0] << r.assignment[1] << r.assignment[2];
    // Without rules, grading settles on the one assignment that fits.
    EXPECT_EQ(g.grade(), csCorrect);
    EXPECT_EQ(g.s->DrawnObject(0)->Name, QStringLiteral("P"));
    EXPECT_EQ(g.s->DrawnObject(2)->Name, QStringLiteral("C"));
}

TEST(SDGrapherGrading, FeedbackComesFromTheBestAssignment)
{
    // A (slope 1) and B (slope 2) with three rules; the drawing has slopes 1 and 3.
    const QString rules = QStringLiteral(R"(<reqobject name="A"/><reqobject name="B"/>
      <rule><expr>@A.HasSlope(1)</expr><display step="s1"/></rule>
      <rule><expr>@B.HasSlope(2)</expr><display step="s2"/></rule>
      <rule><expr>@B.HasSlope(3)</expr></rule>)");
    {
        Grapher g(rules);
        g.draw(line(0, 0, 1, 1) + line(0, 0, 1, 3));
        EXPECT_EQ(g.grade(), csWrong);
        // The identity holds two rules, the swap none: the identity's names stay, and its first
        // failing rule with steps is the feedback.
        EXPECT_EQ(g.s->DrawnObject(0)->Name, QStringLiteral("A"));
        ASSERT_TRUE(g.s->FeedbackRule);
        EXPECT_EQ(g.s->FeedbackRule, g.s->Rule(1));
    }
    // A tie: both assignments hold one rule; the earlier wins, or the last with negative maxtries.
    const QString tie = QStringLiteral(R"(<reqobject name="A"/><reqobject name="B"/>
      <rule><expr>@A.HasSlope(1)</expr><display step="s1"/></rule>
      <rule><expr>@B.HasSlope(1)</expr><display step="s2"/></rule>)");
    for (int maxTries : {0, -1}) {
        Grapher g(tie, maxTries < 0 ? QStringLiteral("maxtries=\"-1\"") : QString());
        g.s->MaxTries = maxTries;
        g.draw(line(0, 0, 1, 1) + line(0, 0, 1, 5));
        EXPECT_EQ(g.grade(), csWrong);
        ASSERT_TRUE(g.s->FeedbackRule);
        EXPECT_EQ(g.s->FeedbackRule, g.s->Rule(maxTries < 0 ? 0 : 1));
        EXPECT_EQ(g.s->DrawnObject(0)->Name, QString::fromLatin1(maxTries < 0 ? "B" : "A"));
    }
    // A rule without steps is never the feedback rule.
    Grapher g(QStringLiteral("<reqobject name='A'/><rule><expr>@A.HasSlope(5)</expr></rule>"));
    g.draw(line(0, 0, 1, 1));
    EXPECT_EQ(g.grade(), csWrong);
    EXPECT_FALSE(g.s->FeedbackRule);
}

// A rule with a part that does not depend on the drawing and fails for the numbers drawn (an
// argument dividing by zero, b being 3) grades no drawing: the check ends as a failure said
// already (the object manager tells the student so), the drawing not correct, the rule named
// once however often it is checked. The same rule with numbers it can work out grades as
// always.
TEST(SDGrapherGrading, ARuleThatCannotBeWorkedOutForTheNumbersDrawnGradesNothing)
{
    const QString b = QStringLiteral("<var name=\"b\" type=\"int\"><constraint><limits><limit type=\"ge\">3</limit>"
                                     "<limit type=\"le\">3</limit></limits></constraint></var>");
    enum Outcome { Right, Wrong, NotGraded };
    struct Row {
        const char* rule;
        QString drawn;
        Outcome outcome;
    } rows[] = {
        {"@A.PassesThrough(2/(~b-3),3)", line(0, 0, 1, 1), NotGraded},
        {"@A.HasSlope(~b/(~b-3))", line(0, 0, 1, 1), NotGraded},
        {"@A.PassesThrough(1,~b) and @A.HasSlope(1/(~b-3))", line(0, 0, 1, 3), NotGraded},
        {"@A.PassesThrough(1,~b)", line(0, 0, 1, 3), Right},
        {"@A.PassesThrough(1,~b)", line(0, 0, 1, 1), Wrong},
        {"@A.PassesThrough(2/(~b-1),3)", line(0, 0, 1, 3), Right},
    };
    for (const Row& r : rows) {
        const std::string row = r.rule;
        GraphProblem gp(Graph + b
                            + QStringLiteral("<sdgrapher name=\"s\" graph=\"g\"><reqobject name=\"A\"/><rule><expr>%1"
                                             "</expr></rule></sdgrapher>")
                                  .arg(QString::fromLatin1(r.rule).toHtmlEscaped()),
                        QStringLiteral("g"));
        auto* s = dynamic_cast<TTDXSDGrapher*>(gp.problem.FindObject(QStringLiteral("s")));
        ASSERT_TRUE(s) << row;
        auto doc = xml::XmlParser::parseBytes(QStringLiteral("<data>%1</data>").arg(r.drawn).toUtf8());
        s->ReadReviewData(*doc->documentElement());
        s->BuildGraphPolylines();
        for (int check = 0; check < 2; ++check) {
            if (r.outcome == NotGraded) {
                EXPECT_THROW(s->Grade(), ELoggedFailure) << row;
            } else {
                EXPECT_EQ(s->Grade(), r.outcome == Right ? csCorrect : csWrong) << row;
            }
            EXPECT_EQ(s->Correct, r.outcome == Right) << row;
        }
        const QStringList named = gp.problem.LoadLog().filter(QStringLiteral("Object <s> (sdgrapher), rule/expr"));
        ASSERT_EQ(named.size(), r.outcome == NotGraded ? 1 : 0) << row << "\n" << gp.problem.LoadLog().join(u'\n').toStdString();
        if (!named.isEmpty()) {
            EXPECT_TRUE(named.first().endsWith(QStringLiteral("Floating point division by zero; the grapher cannot check a "
                                                              "drawing against it (each check reaching it tells the student "
                                                              "so; Show Answer ends the step)")))
                << named.first().toStdString();
        }
    }
}

TEST(SDGrapherGrading, PrunedSearchCountsOnlyFittingAssignments)
{
    // Three points and three lines: only 3! of the 6! assignments fit the types.
    QString req, drawn;
    for (int i = 0; i < 3; ++i) {
        req += QStringLiteral("<reqobject name='P%1' type='point'/><reqobject name='L%1'/>").arg(i);
        drawn += line(0, 0, 1, i + 1) + point(i, i);
    }
    Grapher g(req + QStringLiteral("<rule><expr>@P0.HasPoint(5,5)</expr></rule>"));
    g.draw(drawn);
    long long counted = 0;
    g.s->BuildGraphPolylines();
    g.s->PlainSearch = true;
    EXPECT_EQ(g.s->Grade(&counted), csWrong);
    EXPECT_EQ(counted, 36);
    // The bounded search knows the rule fails as soon as P0 has a drawn object, and no
    // assignment can beat the first one counted.
    g.s->PlainSearch = false;
    EXPECT_EQ(g.s->Grade(&counted), csWrong);
    EXPECT_EQ(counted, 1);
}

// ---------------------------------------------------------------- object calls

TEST(SDGrapherCalls, NameFormsAndFailures)
{
    GraphProblem gp(Graph + QStringLiteral(R"(
      <sdgrapher name="s" graph="g"><reqobject name="P" type="point"/><reqobject name="Q" type="polygon"/></sdgrapher>
      <sdgrapher name="t" graph="g"><reqobject name="M" type="point"/></sdgrapher>)"));
    auto* s = dynamic_cast<TTDXSDGrapher*>(gp.problem.FindObject(QStringLiteral("s")));
    auto* t = dynamic_cast<TTDXSDGrapher*>(gp.problem.FindObject(QStringLiteral("t")));
    ASSERT_TRUE(s && t);
    auto doc = xml::XmlParser::parseBytes(QStringLiteral("<d>%1%2</d>").arg(point(3, 4), point(3, 5)).toUtf8());
    s->ReadReviewData(*doc->documentElement());
    t->ReadReviewData(*doc->documentElement());
    s->DrawnObject(0)->Name = QStringLiteral("P");
    s->DrawnObject(1)->Name = QStringLiteral("Q");
    t->DrawnObject(0)->Name = QStringLiteral("M");
    auto holds = [&](const QString& condition) {
        TTDXSDRule* r = s->AddRule(condition);
        const bool value = r->Message->IsConditionTrue();
        s->Rules.pop_back();
        return value;
    };
    EXPECT_TRUE(holds(QStringLiteral("@P.MidPt.x = 3")));
    EXPECT_TRUE(holds(QStringLiteral("@P.MidPt.x(3)")));
    EXPECT_FALSE(holds(QStringLiteral("@P.MidPt.x(4)")));
    EXPECT_TRUE(holds(QStringLiteral("@t:M.HasPoint(3,4)")));
    EXPECT_FALSE(holds(QStringLiteral("@nosuch:M.HasPoint(3,4)")));
    EXPECT_FALSE(holds(QStringLiteral("@X.HasPoint(3,4)")));
    EXPECT_FALSE(holds(QStringLiteral("@P.NoSuchProperty")));
    // A required polygon cannot be named.
    EXPECT_FALSE(holds(QStringLiteral("@Q.HasPoint(3,5)")));

    // The parse check's and the evaluation's messages.
    auto error = [&](auto call) {
        try {
            call();
        } catch (const Exception& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(error([&] { s->ObjectParsed(nullptr, QStringLiteral("nosuch:M"), 0, QStringLiteral("x")); }),
              QStringLiteral("Reference to SDGrapher <nosuch> not found."));
    EXPECT_EQ(error([&] { s->ObjectParsed(nullptr, QStringLiteral("Z"), 0, QStringLiteral("x")); }),
              QStringLiteral("Object <Z> not found in list of available objects."));
    EXPECT_EQ(error([&] { s->ObjectParsed(nullptr, QStringLiteral("P"), 0, QStringLiteral("Nope")); }),
              QStringLiteral("@P.Nope is not a valid property"));
    Value v;
    EXPECT_EQ(error([&] { s->ObjectCall(nullptr, QStringLiteral("Z"), v, Value(), QStringLiteral("x")); }),
              QStringLiteral("Object <Z> not found in SDGrapher <s>."));
    s->ObjectCall(nullptr, QStringLiteral("P"), v, Value(), QString());
    EXPECT_EQ(v.toText(), QStringLiteral("@P"));

    // Numbered names go to the resolver first.
    s->OnResolveIndexedObject = [](TTDXExpr*, int index, Value& result, const Value&, const QString&) {
        result = Value(double(index * 10));
        return index > 0;
    };
    s->ObjectCall(nullptr, QStringLiteral("2"), v, Value(), QStringLiteral("x"));
    EXPECT_EQ(v.toDouble(), 20);
}

TEST(SDGrapherCalls, LabelledPlotsArePolylines)
{
    GraphProblem gp(QStringLiteral(R"(<xygraph name="g">
      <xaxis min="-10" max="10"/><yaxis min="-10" max="10"/>
      <plot type="function" fx="2*x+1" label="f"/><plot type="function" fx="x"/>
      <plot type="linear" a="1" b="1" c="2" label="k"/>
      <plot type="parametric" xt="t" yt="t*t" min="-2" max="2" label="c"/></xygraph>
      <sdgrapher name="s" graph="g"><reqobject name="P" type="point"/>
        <rule><expr>@f.PassesThrough(1,3)</expr></rule><rule><expr>@k.PassesThrough(0,2)</expr></rule>
        <rule><expr>@c.PassesThrough(1,1)</expr></rule><rule><expr>@C.XMaxPt.x(2)</expr></rule></sdgrapher>)"));
    auto* s = dynamic_cast<TTDXSDGrapher*>(gp.problem.FindObject(QStringLiteral("s")));
    ASSERT_TRUE(s);
    s->BuildGraphPolylines();
    // The unlabelled plot makes none; the line gives its two ends inside the graph.
    ASSERT_EQ(s->GraphPolylines.size(), 3u);
    EXPECT_EQ(s->GraphPolylines[0]->PointCount(), 200);
    EXPECT_EQ(s->GraphPolylines[1]->Name, QStringLiteral("k"));
    EXPECT_EQ(s->GraphPolylines[1]->PointCount(), 2);
    EXPECT_EQ(s->GraphPolylines[2]->PointCount(), 200);
    auto doc = xml::XmlParser::parseBytes(QStringLiteral("<d>%1</d>").arg(point(0, 0)).toUtf8());
    s->ReadReviewData(*doc->documentElement());
    EXPECT_EQ(s->Grade(), csCorrect);

    // The graph's helper grapher answers its labels' calls the same way.
    std::unique_ptr<TXYAuxGrapher> aux = MakeXYAuxGrapher(*gp.graph());
    ASSERT_TRUE(aux);
    aux->BuildGraphPolylines();
    Value v;
    aux->ObjectCallHandler()(nullptr, QStringLiteral("f"), v, Value::fromArray({Value(2.0)}), QStringLiteral("Y"));
    EXPECT_NEAR(v.toDouble(), 5, 0.01);
}

TEST(SDGrapherCalls, ADataPlotsGapIsNoSegment)
{
    // The third point has no value: the series breaks there, and nothing of the polyline joins
    // (1, 1) to (3, 1).
    GraphProblem gp(QStringLiteral(R"(<xygraph name="g">
      <xaxis min="-10" max="10"/><yaxis min="-10" max="10"/>
      <plot type="data" label="d"><data><pt x="0" y="0"/><pt x="1" y="1"/><pt x="" y=""/>
        <pt x="3" y="1"/><pt x="4" y="0"/></data></plot>
</xygraph>
      <sdgrapher name="s" graph="g"><reqobject name="P" type="point"/></sdgrapher>)"));
    auto* s = dynamic_cast<TTDXSDGrapher*>(gp.problem.FindObject(QStringLiteral("s")));
    ASSERT_TRUE(s);
    s->BuildGraphPolylines();
    ASSERT_EQ(s->GraphPolylines.size(), 1u);
    EXPECT_EQ(s->GraphPolylines[0]->PointCount(), 4);
    const auto call = [&](const char* object, const char* property, std::initializer_list<Value> args) {
        Value v;
        s->ObjectCall(nullptr, QString::fromLatin1(object), v, Value::fromArray(args), QString::fromLatin1(property));
        return v;
    };
    struct Case {
        double x, y;
        bool on;
    };
    for (const Case& c : {Case{0.5, 0.5, true}, Case{3.5, 0.5, true}, Case{2, 1, false}, Case{1, 1, true}, Case{3, 1, true}})
        EXPECT_EQ(call("d", "PassesThrough", {Value(c.x), Value(c.y)}).toBool(), c.on) << c.x << ", " << c.y;
    EXPECT_TRUE(std::isnan(call("d", "Y", {Value(2.0)}).toDouble()));
    EXPECT_NEAR(call("d", "Y", {Value(0.5)}).toDouble(), 0.5, 1e-9);
    // A line that passes only through the gap does not meet the series.
    EXPECT_FALSE(call("d", "Intersects", {MakeOrderedPair(Value(2.0), Value(0.8)), MakeOrderedPair(Value(2.0), Value(5.0))}).toBool());
}

// ---------------------------------------------------------------- the example

namespace {

void shoot(QWidget& w, const char* name)
{
    const QString dir = QDir::tempPath() + QStringLiteral("/rir-shots");
    QDir().mkpath(dir);
    w.grab().save(dir + u'/' + QString::fromLatin1(name));
}

} // namespace

TEST(SDGrapherExample, DrawnInTheWindowCheckedAndHinted)
{
    GraphProblem gp(GraphProblem::File{QStringLiteral(RIR_SOURCE_DIR "/examples/drawn-line-and-parabola.xml")});
    EXPECT_TRUE(gp.problem.Log().isEmpty()) << gp.log().toStdString();
    auto* s = dynamic_cast<TTDXSDGrapher*>(gp.problem.FindObject(QStringLiteral("drawing")));
    TTDXXYGraph* plane = gp.graph(QStringLiteral("plane"));
    ASSERT_TRUE(s && plane);
    TTDXXYGraphControl* inlineControl = plane->GetGraphControl();
    ASSERT_TRUE(inlineControl);
    ASSERT_TRUE(s->Button());
    EXPECT_TRUE(inlineControl->ShowPalette());
    EXPECT_TRUE(plane->Attached);

    // The student draws in the drawing window: the parabola first, then the line; OK takes it.
    gp.boxes.answerDialog([&](QDialog& d) {
        auto& w = dynamic_cast<TfrmSDGrapher&>(d);
        TEditObjectList drawing;
        auto doc = xml::XmlParser::parseBytes(
            QStringLiteral("<d><object type='parabola'><point x='1' y='-2'/><point x='3' y='2'/></object>"
                           "<object type='line'><point x='-2' y='-1'/><point x='0' y='1'/></object></d>")
                .toUtf8());
        s->ReadEditObjects(*doc->documentElement(), drawing);
        s->PlaceObjects(*w.DrawingManager(), drawing, -1);
        EXPECT_EQ(w.DrawingManager()->StudentObjectCount(), 2);
        w.resize(420, 460);
        shoot(w, "sdgrapher-window.png");
        // Enter with the selection tool and nothing selected closes the window with OK.
        w.DrawingManager()->SetCurrentTool(1);
        w.DrawingManager()->SelectObject(nullptr);
        QTest::keyClick(&w, Qt::Key_Return);
        return w.result();
    });
    QTest::mouseClick(s->Button(), Qt::LeftButton);
    EXPECT_EQ(s->DrawnObjectCount(), 2);
    EXPECT_EQ(inlineControl->Manager()->StudentObjectCount(), 2);
    EXPECT_FALSE(s->NoResponse);
    shoot(gp.panel, "sdgrapher-drawn.png");

    gp.problem.CheckAnswer();
    EXPECT_TRUE(s->Correct);
    EXPECT_TRUE(s->Finished);
    EXPECT_EQ(s->DrawnObject(0)->Name, QStringLiteral("V"));
    EXPECT_EQ(s->DrawnObject(1)->Name, QStringLiteral("L"));
    EXPECT_FALSE(plane->Attached);
    EXPECT_FALSE(inlineControl->ShowPalette());
    EXPECT_TRUE(s->Button()->FinishedFace());
    // The drawing stays as a finished drawing.
    EXPECT_EQ(inlineControl->Manager()->StudentObjectCount(), 0);
    shoot(gp.panel, "sdgrapher-graded.png");

    s->Button()->ShowHint();
    ASSERT_TRUE(s->Button()->HintWindow());
    TfrmSDGrapherHint* hint = s->Button()->HintWindow();
    EXPECT_EQ(hint->lblStatic1->text(), QStringLiteral("Correct answer:"));
    EXPECT_EQ(hint->AnswerGraph()->Manager()->StudentObjectCount(), 2);
    EXPECT_EQ(hint->DrawingGraph()->Manager()->StudentObjectCount(), 2);
    shoot(*hint, "sdgrapher-hint.png");
    s->Button()->HideHint();
    EXPECT_FALSE(hint->isVisible());
}

TEST(SDGrapherWindow, ButtonsCentreRightOfThePalette)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    TfrmSDGrapher w;
    w.resize(420, 460);
    w.ShowButtons();
    w.btnCancel->hide();
    w.pnlButtonsResize();
    const int x = TfrmSDGrapher::PaletteColumn + (w.pnlButtons->width() - TfrmSDGrapher::PaletteColumn - 93) / 2;
    EXPECT_EQ(w.btnOK->x(), x);
    w.btnCancel->show();
    w.pnlButtonsResize();
    EXPECT_EQ(w.btnOK->x(), w.btnCancel->x() + w.btnCancel->width() + 60);
    EXPECT_EQ(TTDXSDGrapherButton(nullptr).Descent(), 12); // round(46 * 0.25)

    // Enter closes with OK only while the selection tool has nothing selected.
    TEditObjectList drawing;
    TTDXXYGraphEditLine l(nullptr);
    l.AddPoint()->SetXY({0, 0});
    l.AddPoint()->SetXY({1, 1});
    IEditableGraphObject* drawn = l.PlaceInGraph(*w.DrawingManager());
    ASSERT_TRUE(drawn);
    w.DrawingManager()->SetCurrentTool(1);
    w.DrawingManager()->SelectObject(drawn);
    ASSERT_TRUE(w.DrawingManager()->GetSelectedObject());
    w.setResult(0);
    QTest::keyClick(&w, Qt::Key_Return);
    EXPECT_EQ(w.result(), 0);
    w.DrawingManager()->SelectObject(nullptr);
    QTest::keyClick(&w, Qt::Key_Return);
    EXPECT_EQ(w.result(), int(QDialog::Accepted));

    // The size commands.
    w.SizeButtonClick(1);
    EXPECT_EQ(w.size(), QSize(TfrmSDGrapher::MediumWidth, TfrmSDGrapher::MediumHeight));
    w.SizeButtonClick(2);
    EXPECT_EQ(w.size(), QSize(TfrmSDGrapher::NormalWidth, TfrmSDGrapher::NormalHeight));
}

TEST(SDGrapherWindow, CaptionButtonsAndStatusBars)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    boxes.setScreenGeometry(QRect(0, 0, 1280, 1024));
    TfrmSDGrapher w;
    w.ShowButtons();
    w.show();
    w.resize(TfrmSDGrapher::NormalWidth, TfrmSDGrapher::NormalHeight);
    QCoreApplication::processEvents();

    // The three size buttons are caption buttons: square, side by side at the right end of
    // the caption strip, each with its picture and hint.
    auto* strip = w.findChild<TKvCaptionButtons*>(QStringLiteral("KvCaptionButtons1"), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->geometry(), QRect(0, 0, w.width(), TfrmSDGrapher::CaptionHeight));
    ASSERT_EQ(strip->Count(), 3);
    struct Row {
        const char* name;
        const char* hint;
    } rows[] = {{"Maximize", "Maximize Window"}, {"Medium", "Big"}, {"Normal", "Normal"}};
    int right = strip->FreeRight();
    for (int i = 0; i < 3; ++i) {
        TKvCaptionButton& b = strip->Button(i);
        EXPECT_EQ(b.Name, QString::fromLatin1(rows[i].name));
        EXPECT_EQ(b.Hint, QString::fromLatin1(rows[i].hint));
        EXPECT_TRUE(b.ShowHint);
        EXPECT_EQ(b.BoundsRect.size(), QSize(20, 18)) << rows[i].name;
        EXPECT_EQ(b.BoundsRect.right() + 1, right) << rows[i].name;
        right = b.BoundsRect.left();
        EXPECT_FALSE(strip->FaceFor(i).isNull()) << rows[i].name;
    }
    EXPECT_NE(strip->FaceFor(0).toImage(), strip->FaceFor(2).toImage());

    // The prompt band and the graph lie below the strip; a white status band in grey lies
    // under the graph; the bottom bar ends in a size grip.
    EXPECT_GE(w.pnlPrompt->y(), TfrmSDGrapher::CaptionHeight);
    auto* status = w.pnlGraph->findChild<QWidget*>(QStringLiteral("pnlStatus"));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->geometry(), QRect(0, w.pnlGraph->height() - 14, w.pnlGraph->width(), 14));
    EXPECT_EQ(w.GraphControl()->geometry().bottom() + 1, status->y());
    EXPECT_EQ(status->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(154, 154, 154));
    auto* grip = w.pnlButtons->findChild<QStatusBar*>();
    ASSERT_TRUE(grip);
    EXPECT_TRUE(grip->isSizeGripEnabled());
    EXPECT_EQ(grip->geometry(), QRect(w.pnlButtons->width() - 22, 0, 22, w.pnlButtons->height()));
    shoot(w, "sdgrapher-window-caption.png");

    // Clicks on the caption buttons size the window.
    auto clickButton = [&](int i) { QTest::mouseClick(strip, Qt::LeftButton, {}, strip->Button(i).BoundsRect.center()); };
    clickButton(1);
    EXPECT_EQ(w.size(), QSize(TfrmSDGrapher::MediumWidth, TfrmSDGrapher::MediumHeight));
    clickButton(2);
    EXPECT_EQ(w.size(), QSize(TfrmSDGrapher::NormalWidth, TfrmSDGrapher::NormalHeight));
    clickButton(0);
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    clickButton(2);
    EXPECT_FALSE(w.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(w.size(), QSize(TfrmSDGrapher::NormalWidth, TfrmSDGrapher::NormalHeight));
}

// A grapher that names no graph opens its drawing window on the window's own graph: both
// axes -10 to 10 with a tick at every unit, labels at their ends and an arrow past the maximum,
// in dark grey, square units on a light grid over white, the title below.
TEST(SDGrapherWindow, WithoutAGraphTheWindowShowsItsOwnPlane)
{
    GraphProblem gp(QStringLiteral("<sdgrapher name=\"s\"/>"));
    auto* s = dynamic_cast<TTDXSDGrapher*>(gp.problem.FindObject(QStringLiteral("s")));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->GetGraph(), nullptr);
    bool shown = false;
    gp.boxes.answerDialog([&](QDialog& d) {
        auto& w = dynamic_cast<TfrmSDGrapher&>(d);
        TTDXXYGraphControl& g = *w.GraphControl();
        shown = true;
        EXPECT_EQ(g.Color(), clWhite);
        EXPECT_TRUE(g.ShowGrid());
        EXPECT_TRUE(g.Isotropic());
        EXPECT_FALSE(g.ShowOutline());
        EXPECT_EQ(g.GridColor(), TColor(0xCCCCCC));
        EXPECT_EQ(g.TitlePosition(), tpBottom);
        EXPECT_EQ(g.TitleFont().name(), QStringLiteral("Times New Roman"));
        EXPECT_EQ(g.TitleFont().size(), 10);
        for (TKvGraphAxis* axis : {&g.AxisX(), &g.AxisY()}) {
            EXPECT_EQ(axis->Minimum(), -10);
            EXPECT_EQ(axis->Maximum(), 10);
            EXPECT_EQ(axis->TickSpacing(), 1);
            EXPECT_EQ(axis->LabelSpacing(), -1);
            EXPECT_TRUE(axis->ShowMaxArrow());
            EXPECT_EQ(axis->TickStyle(), tkNormal);
            EXPECT_EQ(axis->Color(), TColor(0x404040));
            EXPECT_EQ(axis->LabelFont().name(), QStringLiteral("Arial"));
            EXPECT_EQ(axis->TitleFont().name(), QStringLiteral("Times New Roman"));
            EXPECT_EQ(axis->TitleFont().size(), 9);
        }
        w.resize(TfrmSDGrapher::NormalWidth, TfrmSDGrapher::NormalHeight);
        w.show();
        QCoreApplication::processEvents();
        shoot(w, "sdgrapher-window-own-plane.png");
        return int(QDialog::Rejected);
    });
    s->OpenDrawingWindow();
    EXPECT_TRUE(shown);
}

namespace {

// The inline palette's line and parabola tools, then two clicks each: the line through
// (-2, -1) with the given slope and the upward parabola with its vertex at (1, -2).
void drawLineAndParabola(TTDXXYGraphControl& c, double lineSlope)
{
    TfrmGraphPalette* palette = c.Palette();
    ASSERT_TRUE(palette);
    QTest::mouseClick(palette->btnLine, Qt::LeftButton);
    rirtest::clickGraph(c, -2, -1);
    rirtest::clickGraph(c, 0, -1 + 2 * lineSlope);
    QTest::mouseClick(palette->btnParabolaDown, Qt::LeftButton);
    rirtest::clickGraph(c, 1, -2);
    rirtest::clickGraph(c, 2, -1);
}

struct Example {
    GraphProblem gp{GraphProblem::File{QStringLiteral(RIR_SOURCE_DIR "/examples/drawn-line-and-parabola.xml")}};
    TTDXSDGrapher* s = dynamic_cast<TTDXSDGrapher*>(gp.problem.FindObject(QStringLiteral("drawing")));
    TTDXXYGraph* plane = gp.graph(QStringLiteral("plane"));
    TTDXXYGraphControl* c = plane ? plane->GetGraphControl() : nullptr;

    // The palette's line and parabola tools, then two clicks each.
    void drawInline(double lineSlope) { drawLineAndParabola(*c, lineSlope); }
};

} // namespace

TEST(SDGrapherExample, DrawnInlineWithThePalette)
{
    for (bool right : {true, false}) {
        Example e;
        ASSERT_TRUE(e.s && e.c);
        EXPECT_TRUE(e.s->NoResponse);
        e.drawInline(right ? 1 : 2);
        EXPECT_EQ(e.c->Manager()->StudentObjectCount(), 2);
        EXPECT_FALSE(e.s->NoResponse);
        if (right)
            shoot(e.gp.panel, "sdgrapher-inline.png");
        e.gp.problem.CheckAnswer();
        {
            auto root = TDomElement::createElement(QStringLiteral("r"));
            EXPECT_EQ(e.s->Correct, right) << e.s->WriteReviewData(*root)->toXml().toStdString();
        }
        ASSERT_EQ(e.s->DrawnObjectCount(), 2);
        EXPECT_EQ(e.s->DrawnObject(0)->TypeName, QStringLiteral("line"));
        EXPECT_EQ(e.s->DrawnObject(1)->TypeName, QStringLiteral("parabola"));
        if (!right) {
            // The line through (-2,-1) fails the second rule: its hint is the feedback.
            ASSERT_TRUE(e.s->FeedbackRule);
            EXPECT_EQ(e.s->FeedbackRule, e.s->Rule(1));
            EXPECT_EQ(e.s->FeedbackRule->Message->GetStep(0), QStringLiteral("linehint"));
        }
        // The review data hold the drawing.
        QString review;
        e.gp.problem.GetReviewDataText(review);
        EXPECT_TRUE(review.contains(QStringLiteral("type=\"parabola\""))) << review.toStdString();
    }
}

TEST(SDGrapherExample, EnterChecksOrOpensTheWindow)
{
    Example e;
    ASSERT_TRUE(e.s && e.c);
    int requests = 0;
    e.gp.problem.OnCheckAnswerRequest = [&](QObject*) { ++requests; };
    // Nothing drawn: Enter opens the drawing window; what is drawn there is dropped on Cancel.
    e.gp.boxes.answerDialog([&](QDialog& d) {
        auto& w = dynamic_cast<TfrmSDGrapher&>(d);
        EXPECT_TRUE(e.s->WindowOpen);
        TTDXXYGraphEditLine l(e.s);
        l.AddPoint()->SetXY({0, 0});
        l.AddPoint()->SetXY({1, 1});
        l.PlaceInGraph(*w.DrawingManager());
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(e.c->OnEnterKey);
    e.c->OnEnterKey(*e.c);
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(e.gp.boxes.dialogs().size(), 1u);
    EXPECT_FALSE(e.s->WindowOpen);
    EXPECT_EQ(e.s->DrawnObjectCount(), 0);
    EXPECT_EQ(e.c->Manager()->StudentObjectCount(), 0);
    e.drawInline(1);
    e.c->OnEnterKey(*e.c);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(e.gp.boxes.dialogs().size(), 1u);
}

TEST(SDGrapherExample, HelpTextFollowsTheInlineTools)
{
    Example e;
    ASSERT_TRUE(e.s && e.c);
    e.c->Manager()->SetCurrentTool(0);
    EXPECT_EQ(e.s->GetHelpText(), QStringLiteral("To pop up your graph, click the Click to enlarge graph button."));
    e.c->Manager()->SetCurrentTool(2);
    EXPECT_EQ(e.s->GetHelpText(), e.c->Manager()->GetPromptText());
    QString text;
    TTDXControlInfo info(e.s->Button(), e.s, nullptr, QString(), 0, 0);
    dynamic_cast<ControlHelpText&>(*e.s).GetHelpText(info, text);
    EXPECT_EQ(text, e.c->Manager()->GetPromptText());
    e.s->WindowOpen = true;
    EXPECT_EQ(e.s->GetHelpText(), QString());
}

TEST(SDGrapherExample, InstructionLineFollowsToolsAndPrompts)
{
    Example e;
    ASSERT_TRUE(e.s && e.c && e.c->Palette());
    // What the panel's instruction line shows at each change of the problem.
    QStringList lines;
    e.gp.problem.OnChange = [&](TTDXProblem* p) {
        QString text;
        p->GetInputInstructions(text);
        lines << text;
    };
    TGraphManager& m = *e.c->Manager();
    // Picking a tool shows its first prompt at once, the next prompt follows the first click,
    // and nothing needs to be drawn or moved for it.
    QTest::mouseClick(e.c->Palette()->btnLine, Qt::LeftButton);
    ASSERT_FALSE(lines.isEmpty());
    const QString first = m.GetPromptText();
    EXPECT_EQ(lines.last(), first);
    rirtest::clickGraph(*e.c, -2, -1);
    EXPECT_NE(m.GetPromptText(), first);
    EXPECT_EQ(lines.last(), m.GetPromptText());
    EXPECT_EQ(m.StudentObjectCount(), 0);
    // Once the step is done the tools are put away without a word to the problem.
    rirtest::clickGraph(*e.c, 0, 1);
    QTest::mouseClick(e.c->Palette()->btnParabolaDown, Qt::LeftButton);
    rirtest::clickGraph(*e.c, 1, -2);
    rirtest::clickGraph(*e.c, 2, -1);
    e.gp.problem.CheckAnswer();
    ASSERT_TRUE(e.s->Finished);
    EXPECT_FALSE(m.OnPromptChange);
    EXPECT_FALSE(m.OnObjectModified);
}

TEST(SDGrapherShowing, TwoGraphersOnOneGraph)
{
    for (bool clear : {false, true}) {
        GraphProblem gp(Graph + QStringLiteral(R"(
          <sdgrapher name="a" graph="g"><reqobject name="L"/><answer>%1</answer></sdgrapher>
          <sdgrapher name="b" graph="g" %2><reqobject name="P" type="point"/><answer>%3</answer></sdgrapher>)")
                                    .arg(line(0, 0, 1, 1), clear ? QStringLiteral("clear=\"1\"") : QString(),
                                         point(2, 3)),
                        QStringLiteral("g,a,b"));
        auto* a = dynamic_cast<TTDXSDGrapher*>(gp.problem.FindObject(QStringLiteral("a")));
        auto* b = dynamic_cast<TTDXSDGrapher*>(gp.problem.FindObject(QStringLiteral("b")));
        ASSERT_TRUE(a && b);
        TTDXXYGraph* g = gp.graph();
        ASSERT_EQ(g->GrapherCount(), 2);
        TTDXXYGraphControl response, output;
        // "a" drew a wrong line: b's response shows a's answer with b's drawing, unless b clears.
        auto doc = xml::XmlParser::parseBytes(QStringLiteral("<d>%1</d>").arg(line(0, 0, 1, 5)).toUtf8());
        a->ReadReviewData(*doc->documentElement());
        doc = xml::XmlParser::parseBytes(QStringLiteral("<d>%1</d>").arg(point(4, 4)).toUtf8());
        b->ReadReviewData(*doc->documentElement());
        b->ShowResponse(response);
        b->ShowOutput(output);
        EXPECT_EQ(response.Manager()->StudentObjectCount(), clear ? 1 : 2);
        EXPECT_EQ(output.Manager()->StudentObjectCount(), clear ? 1 : 2);
    }
}

TEST(SDGrapherShowing, LabelAndShowPointKinds)
{
    Grapher g(QStringLiteral(R"(<reqobject name="A" type="lineorcurve" requirelabel="1" label="b"/>
      <reqobject name="B" type="polygon" requirelabel="1" label="a"/>
      <reqobject name="C" type="parabola" showpoints="1"/><label value="c"/>)"),
              QStringLiteral("formulalabels=\"1\""));
    TTDXXYGraphControl control;
    TGraphManager& m = *control.Manager();
    g.s->SetLabelKinds(m);
    g.s->SetShowPointKinds(m);
    EXPECT_EQ(m.LabelTexts, QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(m.LabelKinds, TGraphKindSet((1 << 0) | (1 << 7) | (1 << 8)));
    EXPECT_EQ(m.ShowPointKinds, TGraphKindSet((1 << 2) | (1 << 3)));
    EXPECT_TRUE(m.FormulaLabels);
}

TEST(SDGrapherWindow, HintPlacementAndCaptions)
{
    Grapher g(QString(), QStringLiteral("sampleanswer=\"1\""));
    TTDXSDGrapherButton button(g.s);
    button.resize(29, 27);
    // Not finished: no hint.
    button.ShowHint();
    EXPECT_FALSE(button.HintWindow());
    g.s->Finished = true;
    g.gp.boxes.setScreenGeometry(QRect(0, 0, 800, 800));
    button.move(0, 0);
    button.ShowHint();
    ASSERT_TRUE(button.HintWindow());
    TfrmSDGrapherHint* hint = button.HintWindow();
    EXPECT_EQ(hint->lblStatic1->text(), QStringLiteral("A sample correct answer:"));
    EXPECT_EQ(hint->lblStatic2->text(), QStringLiteral("Your answer:"));
    const QPoint origin = button.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(hint->pos(), origin + QPoint(5, button.height() + 5));
    // Near the bottom right of a small screen it lies above the button, pushed left.
    g.gp.boxes.setScreenGeometry(QRect(0, 0, origin.x() + 100, origin.y() + 60));
    button.ShowHint();
    EXPECT_EQ(hint->x(), origin.x() + 100 - hint->width());
    EXPECT_EQ(hint->y(), origin.y() + button.height() + 5 - hint->height() - button.height() - 5);
}

TEST(SDGrapherShowing, ResponseAndOutputControlsInTheText)
{
    GraphProblem gp(QString(Graph).remove(QStringLiteral(" size=\"large\""))
                        + QStringLiteral(R"(<sdgrapher name="s" graph="g"><reqobject name="L"/>
      <answer>%1</answer></sdgrapher>)")
                                .arg(line(0, 0, 1, 1) + point(1, 2)),
                    QStringLiteral("g,s,s.output"));
    auto* s = dynamic_cast<TTDXSDGrapher*>(gp.problem.FindObject(QStringLiteral("s")));
    ASSERT_TRUE(s);
    TTDXXYGraph* g = gp.graph();
    // The graph object's control and the output control; the output shows the answer.
    TTDXXYGraphControl* output = nullptr;
    for (int i = 0; i < gp.problem.ObjectManager()->ControlCount(); ++i) {
        TTDXControlInfo* info = gp.problem.ObjectManager()->GetControlInfo(i);
        if (info->NamedObject == s && !info->PropName.isEmpty())
            output = dynamic_cast<TTDXXYGraphControl*>(info->Control.data());
    }
    ASSERT_TRUE(output);
    EXPECT_EQ(output->Manager()->StudentObjectCount(), 2);
    EXPECT_EQ(output->Manager()->ToolNumber(), 0);
    // Filling it did not change the graph's own size.
    EXPECT_EQ(g->Size, gsSmall);
    EXPECT_GT(output->width(), g->GetGraphControl()->width());
    EXPECT_EQ(s->Button()->descent(), std::optional<int>(12));
}

TEST(SDGrapherShowing, PlacedObjectsAreCollectedAsTheyWere)
{
    Grapher g{QString()};
    const QString objects = line(0, 0, 1, 2) + line(0, 0, 2, 1, "arrow1") + line(1, 0, 2, 2, "arrow2")
        + point(3, 4) + QStringLiteral(R"(
      <object type="circle"><point x="0" y="0"/><point x="2" y="0"/></object>
      <object type="parabola" parabolatype="leftright"><point x="1" y="1"/><point x="3" y="2"/></object>
      <object type="triangle"><point x="0" y="0"/><point x="2" y="0"/><point x="0" y="2"/></object>
      <object type="rectangle"><point x="0" y="0"/><point x="2" y="3"/></object>
      <object type="curve3"><point x="0" y="0"/><point x="1" y="2"/><point x="2" y="0"/></object>
      <object type="curve4"><point x="0" y="0"/><point x="1" y="2"/><point x="2" y="0"/><point x="3" y="1"/></object>
      <object type="polygon"><point x="0" y="0"/><point x="2" y="0"/><point x="2" y="2"/><point x="0" y="3"/></object>
      <object type="text" text="slope 2"><point x="1" y="5"/></object>)");
    auto doc = xml::XmlParser::parseBytes(QStringLiteral("<d>%1</d>").arg(objects).toUtf8());
    TEditObjectList list;
    g.s->ReadEditObjects(*doc->documentElement(), list);
    ASSERT_EQ(list.size(), 12u);
    TTDXXYGraphControl control;
    g.s->PlaceObjects(*control.Manager(), list, -1);
    TEditObjectList collected;
    g.s->CollectDrawnObjects(*control.Manager(), collected);
    ASSERT_EQ(collected.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto a = TDomElement::createElement(QStringLiteral("object"));
        auto b = TDomElement::createElement(QStringLiteral("object"));
        list[i]->WriteXML(*a);
        collected[i]->WriteXML(*b);
        EXPECT_EQ(b->toXml(), a->toXml());
    }
}

TEST(SDGrapherExample, EnterDoesNothingWhileCheckAnswerRuns)
{
    Example e;
    ASSERT_TRUE(e.s && e.c && e.c->OnEnterKey);
    int requests = 0;
    e.gp.problem.OnCheckAnswerRequest = [&](QObject*) { ++requests; };
    // Neither the drawing window (nothing drawn) nor a check request (all drawn) while it runs.
    for (bool drawn : {false, true}) {
        SCOPED_TRACE(drawn ? "drawn" : "nothing drawn");
        if (drawn)
            e.drawInline(1);
        e.gp.problem.CheckRunning = true;
        e.c->OnEnterKey(*e.c);
        EXPECT_EQ(requests, 0);
        EXPECT_TRUE(e.gp.boxes.dialogs().empty());
    }
    e.gp.problem.CheckRunning = false;
    e.c->OnEnterKey(*e.c);
    EXPECT_EQ(requests, 1);
}

TEST(SDGrapherExample, TheProblemKnowsWhileTheDrawingWindowShows)
{
    enum Close { Ok, Cancel, Raise };
    for (Close close : {Ok, Cancel, Raise}) {
        SCOPED_TRACE(int(close));
        Example e;
        ASSERT_TRUE(e.s && e.s->Button());
        // Whether the window counted as open at each change of the problem.
        std::vector<bool> changes;
        e.gp.problem.OnChange = [&](TTDXProblem* p) { changes.push_back(p->GraphWindowOpen); };
        e.gp.boxes.answerDialog([&](QDialog&) -> int {
            EXPECT_TRUE(e.gp.problem.GraphWindowOpen);
            EXPECT_TRUE(e.s->WindowOpen);
            EXPECT_EQ(changes, std::vector<bool>({false, true})) << "the inline tools put away, then the window";
            changes.clear();
            if (close == Raise)
                throw Exception(QStringLiteral("window failed"));
            return close == Ok ? QDialog::Accepted : QDialog::Rejected;
        });
        if (close == Raise)
            EXPECT_THROW(e.s->OpenDrawingWindow(), Exception);
        else
            EXPECT_EQ(e.s->OpenDrawingWindow(), close == Ok);
        EXPECT_EQ(e.gp.boxes.pendingDialogAnswers(), 0);
        EXPECT_FALSE(e.gp.problem.GraphWindowOpen);
        EXPECT_FALSE(e.s->WindowOpen);
        // The change event fired on closing: the last change finds the window closed.
        ASSERT_FALSE(changes.empty());
        EXPECT_FALSE(changes.back());
    }
}

namespace {

// The example with a step of text after the drawing's step, in a file of its own.
QString exampleWithALaterStep(const QTemporaryDir& dir)
{
    QFile in(QStringLiteral(RIR_SOURCE_DIR "/examples/drawn-line-and-parabola.xml"));
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(in.readAll());
    text.replace(QStringLiteral("<step name=\"linehint\">"),
                 QStringLiteral("<step name=\"after\"><rvxml><document><text>Now look at the graph.</text>"
                                "</document></rvxml></step>\n      <step name=\"linehint\">"));
    text.replace(QStringLiteral("<display step=\"q\"/>"),
                 QStringLiteral("<display step=\"q\"/><display step=\"after\"/>"));
    const QString path = dir.filePath(QStringLiteral("two-steps.xml"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    out.write(text.toUtf8());
    return path;
}

// That example shown, with its drawing and the graph it draws on.
struct TwoSteps {
    QTemporaryDir dir;
    GraphProblem gp{GraphProblem::File{exampleWithALaterStep(dir)}};
    TTDXSDGrapher* drawing = dynamic_cast<TTDXSDGrapher*>(gp.problem.FindObject(QStringLiteral("drawing")));
    TTDXXYGraph* plane = gp.graph(QStringLiteral("plane"));
    TTDXXYGraphControl* c = plane ? plane->GetGraphControl() : nullptr;
};

int finishedParts(TKvCustomGraph& c)
{
    int n = 0;
    for (int i = 0; i < c.PartCount(); ++i)
        if (TKvGraphPart* part = c.GetPart(i); part && part->tag() == 1)
            ++n;
    return n;
}

} // namespace

TEST(SDGrapherShowing, AFinishedDrawingStaysOnItsGraphWhenTheNextStepShows)
{
    // However the step ends, the drawing it leaves (the student's or the revealed answer) stays
    // on the graph once the next step's text joins the frame.
    enum Road { RightDrawing, ForcedAfterAWrongDrawing, ForcedUndrawn };
    for (Road road : {RightDrawing, ForcedAfterAWrongDrawing, ForcedUndrawn}) {
        SCOPED_TRACE(int(road));
        TwoSteps two;
        TTDXSDGrapher* s = two.drawing;
        TTDXXYGraphControl* c = two.c;
        GraphProblem& gp = two.gp;
        ASSERT_TRUE(s && c);
        if (road == RightDrawing) {
            drawLineAndParabola(*c, 1);
            gp.problem.CheckAnswer();
            ASSERT_TRUE(s->Correct);
            // The host goes on once the right-answer popup has closed.
            gp.problem.NextStep();
        } else {
            if (road == ForcedAfterAWrongDrawing) {
                drawLineAndParabola(*c, 2);
                gp.problem.CheckAnswer();
                ASSERT_FALSE(s->Correct);
            }
            // Show Answer's road: the answer is revealed, then the next step shows.
            gp.problem.FinishStep();
            ASSERT_GE(finishedParts(*c), 2);
            gp.problem.NextStep();
        }
        ASSERT_TRUE(gp.problem.CurrentStep());
        EXPECT_EQ(gp.problem.CurrentStep()->Name(), QStringLiteral("after"));
        // The line and the parabola, as finished drawings.
        EXPECT_GE(finishedParts(*c), 2);
        EXPECT_EQ(c->Manager()->StudentObjectCount(), 0);
    }
}

// A two-step problem whose first step is the drawing: once the step is done, the drawing left on
// the graph (the student's right one, or the answer shown after the last wrong try) shows in
// the enlarged graph too, as on the graph.
TEST(SDGrapherShowing, TheEnlargedGraphShowsTheFinishedDrawing)
{
    const auto enlarged = [](TTDXXYGraph& plane, TTDXXYGraphControl& c) {
        auto window = plane.CreateEnlargedWindow(&c);
        window->show();
        QCoreApplication::processEvents();
        return window;
    };
    QImage emptyPlane;
    {
        Example blank;
        ASSERT_TRUE(blank.plane && blank.c);
        emptyPlane = enlarged(*blank.plane, *blank.c)->Graph()->grab().toImage();
    }
    for (bool right : {true, false}) {
        SCOPED_TRACE(right ? "right" : "the answer shown after the last wrong try");
        TwoSteps two;
        TTDXSDGrapher* s = two.drawing;
        TTDXXYGraph* plane = two.plane;
        TTDXXYGraphControl* c = two.c;
        GraphProblem& gp = two.gp;
        ASSERT_TRUE(s && c);
        drawLineAndParabola(*c, right ? 1 : 2);
        gp.problem.CheckAnswer();
        if (!right)
            gp.problem.CheckAnswer(); // the second and last try
        gp.problem.NextStep();
        ASSERT_TRUE(gp.problem.CurrentStep());
        ASSERT_EQ(gp.problem.CurrentStep()->Name(), QStringLiteral("after"));
        const int onTheGraph = finishedParts(*c);
        ASSERT_GE(onTheGraph, 2);
        auto window = enlarged(*plane, *c);
        EXPECT_EQ(finishedParts(*window->Graph()), onTheGraph);
        EXPECT_NE(window->Graph()->grab().toImage(), emptyPlane) << "the enlarged graph shows the empty plane";
    }
}
