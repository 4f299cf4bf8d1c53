// Feedback messages (reading, writing, renaming, conditions) and solution expressions.
#include <gtest/gtest.h>

#include "ProblemTestSupport.h"
#include "platform/StringListUtils.h"
#include "problem/RIRMessage.h"
#include "problem/RIRSolution.h"

using namespace rir;

namespace {
QString written(const TTDXMessage& m, const char* tag = "msgwrong")
{
    auto e = xml::XmlNode::createElement(QString::fromUtf8(tag));
    m.WriteXML(*e);
    return e->toXml();
}
} // namespace

TEST(Messages, ReadWriteDefaults)
{
    TTDXProblem p;
    TTDXMessage m(&p);
    auto doc = rirtest::parseXml(QStringLiteral(R"(<msgwrong><display step="a"/><Display step="b"/><x/>  <EXPR>x &lt; 2</EXPR></msgwrong>)"));
    m.ReadXML(*doc->documentElement());
    EXPECT_EQ(m.Width, 70);
    EXPECT_EQ(m.Height, 0);
    EXPECT_EQ(m.Steps, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(m.ConditionText(), QStringLiteral("x < 2"));
    EXPECT_EQ(written(m), QStringLiteral(R"(<msgwrong cw="70" ch="0"><expr>x &lt; 2</expr><display step="a"/><display step="b"/></msgwrong>)"));
    EXPECT_TRUE(p.LoadLog().isEmpty()); // blanks between children are not logged

    // A second read replaces steps and sizes, keeps the condition without an expr child.
    auto again = rirtest::parseXml(QStringLiteral(R"(<msgfinal cw="bad" ch="12"><display step="c"/></msgfinal>)"));
    m.ReadXML(*again->documentElement());
    EXPECT_EQ(m.Steps, QStringList{QStringLiteral("c")});
    EXPECT_EQ(m.Width, 70);
    EXPECT_EQ(m.Height, 12);
    EXPECT_EQ(m.ConditionText(), QStringLiteral("x < 2"));

    TTDXMessage empty(&p);
    EXPECT_EQ(written(empty), QStringLiteral(R"(<msgwrong cw="70" ch="0"/>)"));
}

TEST(Messages, Conditions)
{
    TTDXProblem p;
    auto engine = std::make_shared<rirtest::FakeEngine>();
    p.SetExpressionEngine(engine);
    TTDXMessage m(&p);
    struct Row {
        const char* condition;
        bool holds;
    };
    const Row rows[] = {{"", true}, {"1", true}, {"0", false}, {"false", false}, {"   ", false}, {"1+", false}};
    for (const Row& r : rows) {
        m.SetConditionText(QString::fromUtf8(r.condition));
        EXPECT_EQ(m.IsConditionTrue(), r.holds) << r.condition;
    }
    EXPECT_EQ(engine->calls, 5); // an empty condition is not evaluated

    m.SetConditionText(QStringLiteral("   "));
    EXPECT_TRUE(m.IsEmpty()); // blanks only and no steps
    m.Steps << QStringLiteral("s");
    EXPECT_FALSE(m.IsEmpty());

    // Without an engine of its own a problem evaluates conditions in the expression language.
    TTDXProblem standard;
    TTDXMessage n(&standard);
    for (const Row& r : {Row{"2 > 1", true}, Row{"1 = 2", false}, Row{"   ", false}, Row{"1+", false}}) {
        n.SetConditionText(QString::fromUtf8(r.condition));
        EXPECT_EQ(n.IsConditionTrue(), r.holds) << r.condition;
    }
}

TEST(Messages, RenameAssignAndCommaText)
{
    TTDXProblem p;
    TTDXMessage m(&p);
    m.Steps = QStringList{QStringLiteral("S"), QStringLiteral("t"), QStringLiteral("s")};
    m.RenameStep(QStringLiteral("s"), QStringLiteral("u"));
    EXPECT_EQ(m.Steps, (QStringList{QStringLiteral("u"), QStringLiteral("t"), QStringLiteral("u")}));

    TTDXMessage correct(&p);
    correct.IsCorrectMessage = true;
    correct.Width = 30;
    correct.SetConditionText(QStringLiteral("1"));
    correct.Steps << QStringLiteral("a b") << QStringLiteral("c,d") << QStringLiteral("e");
    TTDXMessage plain(nullptr);
    plain.Assign(correct);
    EXPECT_FALSE(plain.IsCorrectMessage);
    EXPECT_EQ(plain.Problem(), &p);
    EXPECT_EQ(plain.Width, 30);
    EXPECT_EQ(plain.ConditionText(), QStringLiteral("1"));
    EXPECT_EQ(plain.GetStepsText(), QStringLiteral(R"("a b","c,d",e)"));
    EXPECT_EQ(strlist::fromCommaText(plain.GetStepsText()), plain.Steps);
}

TEST(Solutions, ReadAndWrite)
{
    TTDXProblem p;
    struct Row {
        const char* xml;
        const char* text;
    };
    const Row rows[] = {
        {"<solution/>", ""},
        {"<solution>\n  <EXPR>x+1</EXPR>\n</solution>", "x+1"},
        {"<solution><expr>a<!--c-->b<![CDATA[<c]]></expr></solution>", "ab<c"},
        {"<solution><expr>1</expr><other>2</other><expr>3</expr></solution>", "3"},
    };
    for (const Row& r : rows) {
        TTDXSolution s(&p);
        auto doc = rirtest::parseXml(QString::fromUtf8(r.xml));
        s.ReadXML(*doc->documentElement());
        EXPECT_EQ(s.Text(), QString::fromUtf8(r.text)) << r.xml;
    }
    EXPECT_TRUE(p.LoadLog().isEmpty());

    // A solution is an expression of its problem: it evaluates as one.
    {
        TTDXSolution s(&p);
        auto doc = rirtest::parseXml(QStringLiteral("<solution><expr>2*3+1</expr></solution>"));
        s.ReadXML(*doc->documentElement());
        EXPECT_EQ(s.Owner(), static_cast<ExprProblem*>(&p));
        EXPECT_DOUBLE_EQ(s.EvaluateValue().toDouble(), 7.0);
    }

    TTDXSolution s(&p);
    s.SetText(QStringLiteral("a<b"));
    auto e = xml::XmlNode::createElement(QStringLiteral("solution"));
    s.WriteXML(*e);
    EXPECT_EQ(e->toXml(), QStringLiteral("<solution><expr>a&lt;b</expr></solution>"));
}
