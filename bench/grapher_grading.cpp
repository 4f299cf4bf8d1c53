// Grading drawings: ten drawn objects against ten required objects and ten rules. The drawing
// is made in the reverse of the required order, so the search must reach a late assignment.
// "Mixed" has two objects each of five types (lines, circles, parabolas, points, triangles):
// 32 of the 10! assignments fit the types. "Right" is the correct drawing; "Wrong" breaks one
// rule. "SameType/n" grades n lines that all fit every name (n! assignments fit), wrong or right;
// "Plain" walks every one of them without the bound, as the reference search does.
// "HalfSlopeOne" asks every line for slope 1 with half the drawing at slope 2. "OneRuleForAll"
// has a single rule calling every line: it is settled only on complete assignments, the
// search's exponential worst case ("assignments" counts the complete ones reached).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "graphobjects/SDGrapher.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

using namespace rir;

namespace {

struct Case {
    QString required, rules, drawn;
};

Case mixed(bool wrong)
{
    Case c;
    QStringList objects;
    for (int i = 0; i < 2; ++i) {
        const double k = i + 1;
        c.required += QStringLiteral("<reqobject name='L%1' type='line'/><reqobject name='C%1' type='circle'/>"
                                     "<reqobject name='V%1' type='parabola'/><reqobject name='P%1' type='point'/>"
                                     "<reqobject name='T%1' type='triangle'/>")
                          .arg(i);
        c.rules += QStringLiteral("<rule><expr>@L%1.HasSlope(%2)</expr></rule>"
                                  "<rule><expr>@C%1.HasRadius(%2)</expr></rule>"
                                  "<rule><expr>@V%1.HasVertex(%2,%2)</expr></rule>"
                                  "<rule><expr>@P%1.HasPoint(%2,-%2)</expr></rule>"
                                  "<rule><expr>@T%1.HasVertices((0,0),(%2,0),(0,%2))</expr></rule>")
                       .arg(i)
                       .arg(k);
        const double slope = wrong && i == 1 ? 7 : k;
        objects << QStringLiteral("<object type='line'><point x='0' y='0'/><point x='1' y='%1'/></object>").arg(slope)
                << QStringLiteral("<object type='circle'><point x='0' y='0'/><point x='%1' y='0'/></object>").arg(k)
                << QStringLiteral("<object type='parabola'><point x='%1' y='%1'/><point x='%2' y='%3'/></object>")
                       .arg(k)
                       .arg(k + 1)
                       .arg(k + 1)
                << QStringLiteral("<object type='point'><point x='%1' y='-%1'/></object>").arg(k)
                << QStringLiteral("<object type='triangle'><point x='0' y='0'/><point x='%1' y='0'/>"
                                  "<point x='0' y='%1'/></object>")
                       .arg(k);
    }
    std::reverse(objects.begin(), objects.end());
    c.drawn = objects.join(QString());
    return c;
}

Case sameType(int n, bool wrong = true)
{
    Case c;
    QStringList objects;
    for (int i = 0; i < n; ++i) {
        c.required += QStringLiteral("<reqobject name='L%1'/>").arg(i);
        c.rules += QStringLiteral("<rule><expr>@L%1.HasSlope(%2)</expr></rule>").arg(i).arg(i + 1);
        objects << QStringLiteral("<object type='line'><point x='0' y='0'/><point x='1' y='%1'/></object>")
                       .arg(i == 0 && wrong ? 50 : i + 1);
    }
    std::reverse(objects.begin(), objects.end());
    c.drawn = objects.join(QString());
    return c;
}

// n lines, every rule asks for slope 1; the first half of the drawing has slope 1, the rest
// slope 2 (drawn last), so half the rules hold at best.
Case halfSlopeOne(int n)
{
    Case c;
    for (int i = 0; i < n; ++i) {
        c.required += QStringLiteral("<reqobject name='L%1'/>").arg(i);
        c.rules += QStringLiteral("<rule><expr>@L%1.HasSlope(1)</expr></rule>").arg(i);
        c.drawn += QStringLiteral("<object type='line'><point x='0' y='0'/><point x='1' y='%1'/></object>")
                       .arg(i < n / 2 ? 1 : 2);
    }
    return c;
}

// n lines and one rule that calls every one of them, wrong: the rule is known only on complete
// assignments, so every fitting assignment is counted.
Case oneRuleForAll(int n)
{
    Case c = sameType(n);
    QStringList parts;
    for (int i = 0; i < n; ++i)
        parts << QStringLiteral("@L%1.HasSlope(%2)").arg(i).arg(i + 1);
    c.rules = QStringLiteral("<rule><expr>%1</expr></rule>").arg(parts.join(QStringLiteral(" and ")));
    return c;
}

void grade(benchmark::State& state, const Case& c, TTDXCheckStatus expected, bool plain = false)
{
    TTDXProblem p;
    const QByteArray doc = QStringLiteral(R"(<?xml version="1.0"?><rir version="4.0"><objects>
      <xygraph name="g"><xaxis min="-10" max="10"/><yaxis min="-10" max="10"/></xygraph>
      <sdgrapher name="s" graph="g">%1%2</sdgrapher></objects></rir>)")
                               .arg(c.required, c.rules)
                               .toUtf8();
    p.LoadFromBytes(doc);
    auto* s = dynamic_cast<TTDXSDGrapher*>(p.FindObject(QStringLiteral("s")));
    auto drawn = xml::XmlParser::parseBytes(QStringLiteral("<data>%1</data>").arg(c.drawn).toUtf8());
    if (!s) {
        state.SkipWithError("no grapher");
        return;
    }
    s->PlainSearch = plain;
    long long counted = 0;
    for (auto _ : state) {
        s->ReadReviewData(*drawn->documentElement());
        s->BuildGraphPolylines();
        const TTDXCheckStatus status = s->Grade(&counted);
        if (status != expected)
            state.SkipWithError("unexpected status");
        benchmark::DoNotOptimize(status);
    }
    state.counters["assignments"] = double(counted);
}

void BM_GradeMixedRight(benchmark::State& state)
{
    grade(state, mixed(false), csCorrect);
}
void BM_GradeMixedWrong(benchmark::State& state)
{
    grade(state, mixed(true), csWrong);
}
void BM_GradeSameTypeWrong(benchmark::State& state)
{
    grade(state, sameType(int(state.range(0))), csWrong);
}
void BM_GradeSameTypeRight(benchmark::State& state)
{
    grade(state, sameType(int(state.range(0)), false), csCorrect);
}
// The plain search walks every fitting assignment: 6! here, 10! would take tens of seconds.
void BM_GradeSameTypeWrongPlain(benchmark::State& state)
{
    grade(state, sameType(int(state.range(0))), csWrong, true);
}

void BM_GradeHalfSlopeOne(benchmark::State& state)
{
    grade(state, halfSlopeOne(int(state.range(0))), csWrong);
}
void BM_GradeOneRuleForAll(benchmark::State& state)
{
    grade(state, oneRuleForAll(int(state.range(0))), csWrong);
}

} // namespace

BENCHMARK(BM_GradeMixedRight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradeMixedWrong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradeSameTypeWrong)->Arg(6)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradeSameTypeRight)->Arg(6)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradeSameTypeWrongPlain)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradeHalfSlopeOne)->Arg(6)->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradeOneRuleForAll)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);
