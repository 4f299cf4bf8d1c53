// Grading a response against an answer with unknowns: both texts parsed, then compared at
// eight random points (the whole check of one answer field). The parts are timed as well:
// parsing the pair alone, and the random-point comparison of trees parsed once.
#include "expr/RIREvaluator.h"
#include "expr/ExprProblem.h"

#include <benchmark/benchmark.h>

#include <QString>

using namespace rir;

namespace {

struct Pair {
    const char* answer;
    const char* response;
    int expected;
};

const Pair kPairs[] = {
    {"(x+1)^2", "x^2+2x+1", 0},
    {"sin(2x)", "2sin(x)cos(x)", 0},
    {"(x^2-1)/(x-1)", "x+1", 0},
    {"(x+1)^2", "x^2+2x+2", 2},
    {"(3x^2+2x-1)/(x^2+1)", "(3x-1)(x+1)/(1+x^2)", 0},
};

void check(benchmark::State& state)
{
    const Pair& p = kPairs[state.range(0)];
    state.SetLabel(QStringLiteral("%1 vs %2").arg(QLatin1String(p.answer), QLatin1String(p.response)).toStdString());
    ExprProblem problem;
    const QString answer = QString::fromLatin1(p.answer), response = QString::fromLatin1(p.response);
    for (auto _ : state) {
        TTDXEvaluator e(&problem);
        e.Response = response;
        e.AddAnswer(answer, QString());
        const int r = e.Evaluate();
        if (r != p.expected)
            state.SkipWithError(("unexpected result " + std::to_string(r) + " " + e.Feedback.toStdString()).c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(check)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void parseOnly(benchmark::State& state)
{
    const Pair& p = kPairs[state.range(0)];
    ExprProblem problem;
    const QString answer = QString::fromLatin1(p.answer), response = QString::fromLatin1(p.response);
    for (auto _ : state) {
        TTDXEvaluator e(&problem);
        ExprPtr a = e.ParseAnswer(answer, false);
        ExprPtr r = e.ParseAnswer(response, true);
        benchmark::DoNotOptimize(a.get());
        benchmark::DoNotOptimize(r.get());
    }
}
BENCHMARK(parseOnly)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// The random-point comparison of trees parsed once, for a problem of the given kind.
void runComparePoints(benchmark::State& state, ExprProblem& problem)
{
    const Pair& p = kPairs[state.range(0)];
    TTDXEvaluator e(&problem);
    ExprPtr a = e.ParseAnswer(QString::fromLatin1(p.answer), false);
    ExprPtr r = e.ParseAnswer(QString::fromLatin1(p.response), true);
    for (auto _ : state) {
        const int result = e.MonteCarloCheck(*a, *r);
        benchmark::DoNotOptimize(result);
    }
}

void comparePoints(benchmark::State& state)
{
    ExprProblem problem;
    runComparePoints(state, problem);
}
BENCHMARK(comparePoints)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// The same comparisons for a problem that keeps its error list: an unequal answer then
// writes its failure lines.
struct LoggingProblem : ExprProblem {
    int lines = 0;
    void ShowError(const QString&) override { ++lines; }
    bool KeepsErrorList() const override { return true; }
};

void comparePointsLogged(benchmark::State& state)
{
    LoggingProblem problem;
    runComparePoints(state, problem);
}
BENCHMARK(comparePointsLogged)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// A response of 1,000 and 100,000 terms against its short form, both ways of the result.
void compareLongSum(benchmark::State& state)
{
    const int terms = int(state.range(0));
    const bool equal = state.range(1) != 0;
    ExprProblem problem;
    TTDXEvaluator e(&problem);
    ExprPtr a = e.ParseAnswer(QStringLiteral("%1x").arg(equal ? terms : terms + 1), false);
    ExprPtr r = e.ParseAnswer(QStringLiteral("x+").repeated(terms - 1) + u'x', true);
    for (auto _ : state) {
        const int result = e.MonteCarloCheck(*a, *r);
        if ((result == 0) != equal)
            state.SkipWithError("unexpected result");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(compareLongSum)->ArgsProduct({{1000, 100000}, {1, 0}})->Unit(benchmark::kMicrosecond);

} // namespace
