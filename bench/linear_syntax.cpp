// Reads and writes 1,000 typical equation texts of problem files and answers in the linear
// syntax: fractions, powers, roots, formatted numbers, matrices and limits.
#include "equation/KvEqDocument.h"
#include "platform/NumberText.h"
#include "platform/Random.h"

#include <benchmark/benchmark.h>
#include <vector>

using namespace rir;

namespace {

// A random number between 1 and 99999, as number text, that fills one placeholder of a shape.
QString num()
{
    return numtext::formatInt(Random::instance().uniformRange(1, 99999));
}

std::vector<QString> texts()
{
    // Text i takes shape i % 8, so the 1,000 texts use each of the eight shapes 125 times.
    static const char* shapes[] = {
        "x^{2}+%1x-%2=0",
        "@DIV{%1;%2}+@DIV{x;%1}",
        "@RT{x^{2}+%1}-@RT{%2;3}",
        "@CNUM{%1.25}+@CNUM{-$(%2)}",
        "@MIX{2;%1;%2}&times;(x-%1)",
        "@PAREN{@MAT{{%1;%2};{x;y}}}",
        "@SUM{i=1;n}i^{2}=@DIV{n(n+1)(2n+1);6}",
        "@OVER{lim;x&rarr;%1}@DIV{sin x;x}",
    };
    std::vector<QString> out;
    // Each replace changes every occurrence, so a shape that uses %1 twice gets the same number
    // both times.
    for (int i = 0; i < 1000; ++i)
        out.push_back(QString::fromLatin1(shapes[i % 8]).replace(QStringLiteral("%1"), num()).replace(QStringLiteral("%2"), num()));
    return out;
}

void BM_ReadLinearText(benchmark::State& state)
{
    // Texts are built before the timed loop, so making random numbers is not measured.
    const std::vector<QString> all = texts();
    for (auto _ : state)
        for (const QString& t : all) {
            // A new document for each text, so every read starts empty.
            TKvEqDocument doc;
            doc.SetText(t);
            benchmark::DoNotOptimize(doc.GetCount());
        }
    // One item is one text.
    state.SetItemsProcessed(state.iterations() * qint64(all.size()));
}
BENCHMARK(BM_ReadLinearText)->Unit(benchmark::kMillisecond);

void BM_ReadAndWriteLinearText(benchmark::State& state)
{
    const std::vector<QString> all = texts();
    for (auto _ : state)
        for (const QString& t : all) {
            TKvEqDocument doc;
            doc.SetText(t);
            // The gap from BM_ReadLinearText is the cost of writing.
            benchmark::DoNotOptimize(doc.WriteText());
        }
    state.SetItemsProcessed(state.iterations() * qint64(all.size()));
}
BENCHMARK(BM_ReadAndWriteLinearText)->Unit(benchmark::kMillisecond);

} // namespace
