// Drawing the values of a problem with 50 constrained variables: whole numbers in ranges with
// exclusions, reals, primes, relative primes, inclusion lists, groups, texts and limits
// that refer to other variables. One iteration is one value pass over the whole problem.
#include "BenchProblems.h"

#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

using namespace rir;

namespace {

QByteArray problemDocument()
{
    QByteArray doc = "<rir><objects>\n";
    for (int i = 0; i < 50; ++i)
        doc += benchproblems::mixedVariable(i);
    return doc + "</objects></rir>\n";
}

void BM_DrawFiftyVariables(benchmark::State& state)
{
    TTDXProblem problem;
    problem.LoadFromBytes(problemDocument());
    TTDXObjectManager* manager = problem.ObjectManager();
    if (manager->ObjectCount() != 50) {
        state.SkipWithError("the problem did not load its 50 variables");
        return;
    }
    for (auto _ : state) {
        manager->EvaluateAll();
        if (benchproblems::valuePassFailed(state, problem))
            return;
    }
    state.counters["draws/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawFiftyVariables)->Iterations(1000)->Unit(benchmark::kMicrosecond);

} // namespace
