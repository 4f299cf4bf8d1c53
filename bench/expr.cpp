// Parsing and evaluating typical problem expressions (arithmetic with variables, functions,
// conditions, arrays), and side by side the same expressions in muparser. An array
// expression of ours is compared with muparser evaluating its scalar form once per element.
#include "expr/RIRExprBinary.h"
#include "expr/RIRExprLiteral.h"
#include "expr/RIRExprParser.h"
#include "expr/Value.h"

#include <benchmark/benchmark.h>

#ifdef RIR_HAVE_MUPARSER
#include <muParser.h>
#endif

#include <QString>
#include <array>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Starting the application can leave the upper halves of the vector registers dirty, and then
// every later math-library call pays a state-transition penalty (pow and sin become about ten
// times slower). Each benchmark clears that state first, for both sides alike.
#if defined(__x86_64__)
__attribute__((target("avx"))) void clearUpperVectorState()
{
    if (__builtin_cpu_supports("avx"))
        _mm256_zeroupper();
}
#else
void clearUpperVectorState() {}
#endif

struct Case {
    const char* ours;
    const char* mu;
    int muRepeats; // muparser evaluations per evaluation of ours (array elements)
};

const Case kCases[] = {
    {"3x^2 - 2x + 1", "3*x^2 - 2*x + 1", 1},
    {"P(1 + r/n)^(n t)", "P*(1 + r/n)^(n*t)", 1},
    {"(-b + sqrt(b^2 - 4a c))/(2a)", "(-b + sqrt(b^2 - 4*a*c))/(2*a)", 1},
    {"(sin x)^2 + (cos x)^2 + tan(x/2)", "sin(x)^2 + cos(x)^2 + tan(x/2)", 1},
    {"abs(x - 3) + exp(-x) + ln(x) + max(x, y, 2)", "abs(x - 3) + exp(-x) + ln(x) + max(x, y, 2)", 1},
    {"x > 2 AND y <= 5", "x > 2 && y <= 5", 1},
    {"sqrt(FillArray(100, 1, 1))*2 + 1", "sqrt(x)*2 + 1", 100},
};

// Values of the unknowns: a, b, c, n, P, r, t, x, y.
double g_vars[128];

void initVars()
{
    clearUpperVectorState();
    g_vars['a'] = 1;
    g_vars['b'] = 5;
    g_vars['c'] = 2;
    g_vars['n'] = 12;
    g_vars['P'] = 1000;
    g_vars['r'] = 0.05;
    g_vars['t'] = 10;
    g_vars['x'] = 1.5;
    g_vars['y'] = 4;
}

rir::ExprPtr parseOurs(const QString& text)
{
    return rir::ParseExpression(text, [](rir::TTDXExprParser& p) {
        p.OnSymbolicValue = [](rir::TTDXExpr*, const QString& name) {
            return rir::Value::fromDouble(g_vars[name.isEmpty() ? 0 : name[0].unicode() & 127]);
        };
        // The unknowns live in doubles, as muparser's do.
        p.OnSymbolicSlot = [](const QString& name) -> const double* {
            return &g_vars[name.isEmpty() ? 0 : name[0].unicode() & 127];
        };
    });
}

void BM_ParseOurs(benchmark::State& state)
{
    initVars();
    const QString text = QString::fromLatin1(kCases[state.range(0)].ours);
    for (auto _ : state) {
        rir::ExprPtr tree = parseOurs(text);
        benchmark::DoNotOptimize(tree.get());
    }
    state.SetLabel(kCases[state.range(0)].ours);
}

void BM_EvalOurs(benchmark::State& state)
{
    initVars();
    rir::ExprPtr tree = parseOurs(QString::fromLatin1(kCases[state.range(0)].ours));
    for (auto _ : state) {
        rir::Value v = tree->Evaluate();
        benchmark::DoNotOptimize(v);
    }
    state.SetLabel(kCases[state.range(0)].ours);
}

#ifdef RIR_HAVE_MUPARSER
void defineMuVars(mu::Parser& p)
{
    for (const char* name : {"a", "b", "c", "n", "P", "r", "t", "x", "y"})
        p.DefineVar(name, &g_vars[int(name[0])]);
}

void BM_ParseMu(benchmark::State& state)
{
    initVars();
    mu::Parser p;
    defineMuVars(p);
    const std::string text = kCases[state.range(0)].mu;
    for (auto _ : state) {
        // muparser parses on the first evaluation after SetExpr.
        p.SetExpr(text);
        benchmark::DoNotOptimize(p.Eval());
    }
    state.SetLabel(kCases[state.range(0)].mu);
}

void BM_EvalMu(benchmark::State& state)
{
    initVars();
    mu::Parser p;
    defineMuVars(p);
    const Case& c = kCases[state.range(0)];
    p.SetExpr(c.mu);
    p.Eval();
    const double x0 = g_vars['x'];
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < c.muRepeats; ++i) {
            if (c.muRepeats > 1)
                g_vars['x'] = i + 1;
            sum += p.Eval();
        }
        benchmark::DoNotOptimize(sum);
    }
    g_vars['x'] = x0;
    state.SetLabel(c.mu);
}
#endif

constexpr int kCaseCount = int(std::size(kCases));

// A flat sum "x+x+...+x" of state.range(0) terms: parsing it, evaluating it compiled and by
// the tree, and writing it back.
QString longSum(int terms)
{
    return QStringLiteral("x+").repeated(terms - 1) + u'x';
}

void BM_LongSumParse(benchmark::State& state)
{
    initVars();
    const QString text = longSum(int(state.range(0)));
    for (auto _ : state) {
        rir::ExprPtr tree = parseOurs(text);
        benchmark::DoNotOptimize(tree.get());
    }
}

void BM_LongSumEval(benchmark::State& state)
{
    initVars();
    rir::ExprPtr tree = parseOurs(longSum(int(state.range(0))));
    for (auto _ : state) {
        rir::Value v = tree->Evaluate();
        benchmark::DoNotOptimize(v);
    }
}

void BM_LongSumEvalTree(benchmark::State& state)
{
    initVars();
    rir::ExprPtr tree = parseOurs(longSum(int(state.range(0))));
    const auto* sum = static_cast<const rir::TTDXExprBinary*>(tree.get());
    for (auto _ : state) {
        rir::Value v = sum->EvaluateTree();
        benchmark::DoNotOptimize(v);
    }
}

void BM_LongSumMarkup(benchmark::State& state)
{
    initVars();
    rir::ExprPtr tree = parseOurs(longSum(int(state.range(0))));
    for (auto _ : state) {
        QString text = tree->GetMarkup(true);
        benchmark::DoNotOptimize(text);
    }
}

// The first case evaluated while another expression is edited before every evaluation (a
// literal given a new value): an edit remakes the programs of its own tree only.
void BM_EvalOursWhileAnotherChanges(benchmark::State& state)
{
    initVars();
    rir::ExprPtr tree = parseOurs(QString::fromLatin1(kCases[0].ours));
    rir::ExprPtr other = parseOurs(QStringLiteral("x + 1"));
    auto* literal = static_cast<rir::TTDXExprLiteral*>(other->GetChild(1));
    double k = 0;
    for (auto _ : state) {
        literal->setValue(rir::Value::fromDouble(++k));
        rir::Value v = tree->Evaluate();
        benchmark::DoNotOptimize(v);
    }
}

} // namespace

BENCHMARK(BM_EvalOursWhileAnotherChanges);
BENCHMARK(BM_LongSumParse)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongSumEval)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongSumEvalTree)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongSumMarkup)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Each case of ours runs right beside the same case in muparser, so that the two meet the
// same load of a shared machine.
const int kRegistered = [] {
    for (int i = 0; i < kCaseCount; ++i) {
        benchmark::RegisterBenchmark("BM_ParseOurs", BM_ParseOurs)->Arg(i);
#ifdef RIR_HAVE_MUPARSER
        benchmark::RegisterBenchmark("BM_ParseMu", BM_ParseMu)->Arg(i);
#endif
    }
    for (int i = 0; i < kCaseCount; ++i) {
        benchmark::RegisterBenchmark("BM_EvalOurs", BM_EvalOurs)->Arg(i);
#ifdef RIR_HAVE_MUPARSER
        benchmark::RegisterBenchmark("BM_EvalMu", BM_EvalMu)->Arg(i);
#endif
    }
    return 0;
}();
