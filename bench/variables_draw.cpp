// Drawing the values of a problem with 50 constrained variables: whole numbers in ranges with
// exclusions, reals, primes, relative primes, inclusion lists, groups, texts and limits
// that refer to other variables. One iteration is one value pass over the whole problem.
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

using namespace rir;

namespace {

QByteArray limits(const QByteArray& lo, const QByteArray& hi)
{
    return "<limits><limit type=\"ge\">" + lo + "</limit><limit type=\"le\">" + hi + "</limit></limits>";
}

QByteArray problemDocument()
{
    QByteArray doc = "<rir><objects>\n";
    for (int i = 0; i < 50; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray name = "v" + n;
        QByteArray type = "int", body, attrs;
        switch (i % 10) {
        case 0: // a range with exclusions
            body = "<constraint>" + limits("1", QByteArray::number(20 + i)) + "<excl><expr>5</expr><expr>7</expr></excl></constraint>";
            break;
        case 1: // a real with two decimals
            type = "real";
            attrs = " format=\"#.##\"";
            body = "<constraint>" + limits("0", "100") + "</constraint>";
            break;
        case 2: // bounded by an earlier variable
            body = "<constraint>" + limits("~v" + QByteArray::number(i - 2) + "+1", "~v" + QByteArray::number(i - 2) + "+30")
                + "</constraint>";
            break;
        case 3: // a prime
            body = "<constraint prime=\"1\">" + limits("10", "200") + "</constraint>";
            break;
        case 4: // relatively prime to an earlier variable
            body = "<constraint><rprime>~v" + QByteArray::number(i - 4) + "</rprime>" + limits("2", "60") + "</constraint>";
            break;
        case 5: // an inclusion list in a group
        case 6:
            attrs = " group=\"g" + QByteArray::number(i / 10) + "\"";
            body = "<constraint><incl><expr>2</expr><expr>3</expr><expr>5</expr><expr>8</expr><expr>13</expr></incl></constraint>";
            break;
        case 7: // a text from a list, with an exclusion
            type = "text";
            body = "<constraint><incl><expr>\"red\"</expr><expr>\"green\"</expr><expr>\"blue\"</expr></incl>"
                   "<excl><expr>\"Green\"</expr></excl></constraint>";
            break;
        case 8: // two constraints, the second active under a condition
            body = "<constraint>" + limits("1", "9") + "</constraint><constraint><cond>~v" + QByteArray::number(i - 8)
                + " &gt; 10</cond>" + limits("10", "99") + "</constraint>";
            break;
        default: // a grouped number format
            attrs = " format=\"#,###\"";
            body = "<constraint>" + limits("1000", "999999") + "</constraint>";
            break;
        }
        doc += "<var name=\"" + name + "\" type=\"" + type + "\"" + attrs + ">" + body + "</var>\n";
    }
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
        if (problem.RecalcTries != 1 || !problem.Log().isEmpty()) {
            static std::string why;
            why = ("a value pass failed: " + problem.Log().join(QStringLiteral(" | "))).toStdString();
            state.SkipWithError(why.c_str());
            return;
        }
    }
    state.counters["draws/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawFiftyVariables)->Iterations(1000)->Unit(benchmark::kMicrosecond);

} // namespace
