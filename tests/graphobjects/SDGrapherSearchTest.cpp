// The bounded grading search against the plain one: random drawings and rule sets (seeded)
// graded both ways must give the same status, feedback rule and names; and many interchangeable
// drawn objects grade without walking their permutations.
#include "XYGraphSupport.h"

#include "graphobjects/SDGrapher.h"

#include <algorithm>
#include <random>

using namespace rir;
using namespace xygtest;

namespace {

const QString Graph = QStringLiteral(R"(<xygraph name="g" size="large">
  <xaxis min="-10" max="10" tickspacing="1"/><yaxis min="-10" max="10" tickspacing="1"/></xygraph>)");

struct Outcome {
    TTDXCheckStatus status;
    int feedback; // the feedback rule's index, -1 for none
    QStringList names;
    long long counted;
};

Outcome gradeWith(TTDXSDGrapher& s, const QString& drawn, bool plain)
{
    auto doc = xml::XmlParser::parseBytes(QStringLiteral("<data>%1</data>").arg(drawn).toUtf8());
    s.ReadReviewData(*doc->documentElement());
    s.BuildGraphPolylines();
    s.PlainSearch = plain;
    Outcome o;
    o.status = s.Grade(&o.counted);
    o.feedback = -1;
    for (int r = 0; r < s.RuleCount(); ++r)
        if (s.FeedbackRule == s.Rule(r))
            o.feedback = r;
    for (int i = 0; i < s.DrawnObjectCount(); ++i)
        o.names << s.DrawnObject(i)->Name;
    return o;
}

QString lineObject(int slope, bool dashed, const char* type = "line")
{
    return QStringLiteral("<object type='%1'%2><point x='0' y='%3'/><point x='1' y='%4'/></object>")
        .arg(QString::fromLatin1(type), dashed ? QStringLiteral(" dashed='1'") : QString())
        .arg(slope % 2)
        .arg(slope % 2 + slope);
}

QString pointObject(int x, int y)
{
    return QStringLiteral("<object type='point'><point x='%1' y='%2'/></object>").arg(x).arg(y);
}

// One random grapher document body and drawing with the same number of objects.
struct RandomCase {
    QString body, drawn, attrs;
};

RandomCase randomCase(std::mt19937& rng)
{
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    RandomCase c;
    const int n = 1 + pick(6);
    QStringList names;
    QList<bool> isPoint;
    for (int j = 0; j < n; ++j) {
        const bool point = pick(3) == 0;
        names << QStringLiteral("%1%2").arg(point ? u'P' : u'L').arg(j);
        isPoint << point;
        const bool dashed = !point && pick(5) == 0;
        c.body += QStringLiteral("<reqobject name='%1' type='%2'%3/>")
                      .arg(names.back(), point ? QStringLiteral("point") : QStringLiteral("line"),
                           dashed ? QStringLiteral(" dashed='1'") : QString());
    }
    // Sometimes two required objects share a name: the plain search's lookups decide then.
    if (n > 1 && pick(12) == 0)
        c.body.replace(QStringLiteral("name='%1'").arg(names[1]), QStringLiteral("name='%1'").arg(names[0]));
    // Mostly one drawn object of each required type, in a shuffled order, now and then another.
    QStringList drawn;
    for (int i = 0; i < n; ++i) {
        const int kind = pick(8);
        if (kind == 0)
            drawn << lineObject(1 + pick(2), false, "arrow1");
        else if (kind == 1)
            drawn << pointObject(pick(2), pick(2));
        else if (isPoint[i])
            drawn << pointObject(pick(2), pick(2));
        else
            drawn << lineObject(1 + pick(2), c.body.contains(QStringLiteral("%1' type='line' dashed").arg(names[i])));
    }
    std::shuffle(drawn.begin(), drawn.end(), rng);
    c.drawn = drawn.join(QString());
    auto name = [&] { return names[pick(n)]; };
    // Lines are called in lower case: calls find names without regard to case.
    auto one = [&](const QString& x) {
        return x.startsWith(u'P') ? QStringLiteral("@%1.HasPoint(%2,%3)").arg(x).arg(pick(2)).arg(pick(2))
                                  : QStringLiteral("@%1.HasSlope(%2)").arg(x.toLower()).arg(1 + pick(2));
    };
    const int rules = pick(6);
    for (int r = 0; r < rules; ++r) {
        QString condition;
        switch (pick(11)) {
        case 0: condition = one(name()) + QStringLiteral(" and ") + one(name()); break;
        case 1: condition = one(name()) + QStringLiteral(" or ") + one(name()); break;
        case 2: condition = QStringLiteral("@%1.Intersects(@%2)").arg(name(), name()); break;
        // A name the parse does not see: the rule looks it up while it is evaluated.
        case 3: condition = QStringLiteral("@%1.Intersects(\"@%2\")").arg(name(), name()); break;
        // Through the grapher's own name.
        case 4: condition = QStringLiteral("@s:") + one(name()).mid(1); break;
        case 5: condition = QStringLiteral("@Nowhere.HasSlope(1)"); break;
        case 6: condition = QStringLiteral("1 = %1").arg(pick(2)); break;
        default: condition = one(name()); break;
        }
        const bool steps = pick(3) != 0;
        c.body += QStringLiteral("<rule><expr>%1</expr>%2</rule>")
                      .arg(condition.toHtmlEscaped(), steps ? QStringLiteral("<display step='s%1'/>").arg(r)
                                                            : QString());
    }
    if (pick(3) == 0)
        c.attrs = QStringLiteral("maxtries='-1'");
    return c;
}

} // namespace

TEST(SDGrapherSearch, BoundedSearchGradesAsThePlainOne)
{
    int correct = 0, wrong = 0;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        std::mt19937 rng(seed);
        const RandomCase c = randomCase(rng);
        GraphProblem gp(Graph
                        + QStringLiteral("<sdgrapher name='s' graph='g' %1>%2</sdgrapher>").arg(c.attrs, c.body));
        auto* s = dynamic_cast<TTDXSDGrapher*>(gp.problem.FindObject(QStringLiteral("s")));
        ASSERT_TRUE(s);
        if (c.attrs.contains(u'-'))
            s->MaxTries = -1;
        const Outcome plain = gradeWith(*s, c.drawn, true);
        const Outcome bounded = gradeWith(*s, c.drawn, false);
        SCOPED_TRACE(QStringLiteral("seed %1: %2 | %3 | %4").arg(seed).arg(c.attrs, c.body, c.drawn).toStdString());
        EXPECT_EQ(bounded.status, plain.status);
        EXPECT_EQ(bounded.feedback, plain.feedback);
        EXPECT_EQ(bounded.names, plain.names);
        EXPECT_LE(bounded.counted, plain.counted);
        ++(plain.status == csCorrect ? correct : wrong);
    }
    // The cases reach both outcomes often enough to mean something.
    EXPECT_GT(correct, 40);
    EXPECT_GT(wrong, 40);
}

TEST(SDGrapherSearch, TenInterchangeableLinesGradeWithoutWalkingTheirPermutations)
{
    // Ten required lines, each with its own slope; drawn in the reverse order, with one wrong
    // slope or none. The plain search would count 10! = 3628800 assignments when wrong.
    for (bool wrongSlope : {false, true}) {
        QString body, drawn;
        for (int i = 0; i < 10; ++i) {
            body += QStringLiteral("<reqobject name='L%1'/><rule><expr>@L%1.HasSlope(%2)</expr>"
                                   "<display step='s%1'/></rule>")
                        .arg(i)
                        .arg(i + 1);
            drawn = lineObject(i == 3 && wrongSlope ? 20 : i + 1, false) + drawn;
        }
        for (int maxTries : {0, -1}) {
            GraphProblem gp(Graph + QStringLiteral("<sdgrapher name='s' graph='g'>%1</sdgrapher>").arg(body));
            auto* s = dynamic_cast<TTDXSDGrapher*>(gp.problem.FindObject(QStringLiteral("s")));
            ASSERT_TRUE(s);
            s->MaxTries = maxTries;
            const Outcome o = gradeWith(*s, drawn, false);
            EXPECT_EQ(o.status, wrongSlope ? csWrong : csCorrect);
            EXPECT_LT(o.counted, 100);
            // Each drawn line is named after the rule it meets (with negative maxtries the last
            // fitting assignment names them so too); the wrong one keeps L3, whose rule is the
            // feedback.
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(o.names[i], QStringLiteral("L%1").arg(9 - i));
            EXPECT_EQ(o.feedback, wrongSlope ? 3 : -1);
        }
    }
}

TEST(SDGrapherSearch, CallsTheParseCannotFollowGradeAsThePlainSearch)
{
    // Each rule calls both lines, one of them in a way the parse does not see (a name in a
    // text, a name through the grapher, an indexed object), or names a required object twice.
    const char* rows[][2] = {
        {"<reqobject name='A'/><reqobject name='B'/>", "@A.Intersects(\"@B\")"},
        {"<reqobject name='A'/><reqobject name='B'/>", "@A.HasSlope(1) and @s:B.HasSlope(2)"},
        {"<reqobject name='A'/><reqobject name='B'/>", "@A.HasSlope(1) and @2.HasSlope(2)"},
        {"<reqobject name='A'/><reqobject name='A'/>", "@A.HasSlope(2)"},
    };
    for (const auto& row : rows) {
        for (int maxTries : {0, -1}) {
            GraphProblem gp(Graph + QStringLiteral("<sdgrapher name='s' graph='g'>%1<rule><expr>%2</expr>"
                                                   "<display step='x'/></rule></sdgrapher>")
                                        .arg(QString::fromLatin1(row[0]), QString::fromLatin1(row[1]).toHtmlEscaped()));
            auto* s = dynamic_cast<TTDXSDGrapher*>(gp.problem.FindObject(QStringLiteral("s")));
            ASSERT_TRUE(s);
            s->MaxTries = maxTries;
            // Indexed object 2 is the second drawn object's current name, looked up again.
            s->OnResolveIndexedObject = [s](TTDXExpr*, int index, Value& result, const Value& args,
                                            const QString& property) {
                if (index != 2)
                    return false;
                s->ObjectCall(nullptr, s->DrawnObject(1)->Name.isEmpty() ? QStringLiteral("none")
                                                                        : s->DrawnObject(1)->Name,
                              result, args, property);
                return true;
            };
            for (const QString& drawn : {lineObject(1, false) + lineObject(2, false),
                                         lineObject(2, false) + lineObject(1, false),
                                         lineObject(2, false) + lineObject(2, false)}) {
                const Outcome plain = gradeWith(*s, drawn, true);
                const Outcome bounded = gradeWith(*s, drawn, false);
                SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(row[1]), drawn).arg(maxTries).toStdString());
                EXPECT_EQ(bounded.status, plain.status);
                EXPECT_EQ(bounded.feedback, plain.feedback);
                EXPECT_EQ(bounded.names, plain.names);
            }
        }
    }
}

TEST(SDGrapherSearch, LoadingWarnsWhenRulesCallManyAlikeObjects)
{
    // Nine alike lines can be given in 9! = 362880 ways: a warning when a rule calls two of
    // them; none when each rule calls one, or with eight lines (40320 ways).
    struct Row {
        int lines;
        const char* rule;
        bool warns;
    } rows[] = {
        {9, "@L0.Intersects(@L1)", true},
        {9, "@s:L0.HasSlope(1)", true},
        {9, "@L0.HasSlope(1) and @l0.HasSlope(1)", false},
        {9, "@L0.HasSlope(1)", false},
        {8, "@L0.Intersects(@L1)", false},
    };
    for (const Row& r : rows) {
        QString body;
        for (int i = 0; i < r.lines; ++i)
            body += QStringLiteral("<reqobject name='L%1'/>").arg(i);
        // A point and a dashed line are groups of their own.
        body += QStringLiteral("<reqobject name='P' type='point'/><reqobject name='D' dashed='1'/>");
        body += QStringLiteral("<rule><expr>%1</expr></rule>").arg(QString::fromLatin1(r.rule));
        GraphProblem gp(Graph + QStringLiteral("<sdgrapher name='s' graph='g'>%1</sdgrapher>").arg(body));
        auto* s = dynamic_cast<TTDXSDGrapher*>(gp.problem.FindObject(QStringLiteral("s")));
        ASSERT_TRUE(s);
        double ways = 1;
        for (int f = 2; f <= r.lines; ++f)
            ways *= f;
        EXPECT_EQ(s->WorstCaseAssignments(), ways);
        const bool warned = gp.problem.LoadLog().join(u'\n').contains(QStringLiteral("Grading of <s> may take"));
        EXPECT_EQ(warned, r.warns) << r.rule << " " << gp.problem.LoadLog().join(u'\n').toStdString();
    }
}
