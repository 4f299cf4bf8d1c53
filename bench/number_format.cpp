// Writing and reading numbers in the authors' number-format language, next to the standard
// library's conversions as a baseline in the same run.
#include "platform/NumberText.h"
#include "utils/KvStrUtils.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <charconv>
#include <vector>

using namespace rir;

namespace {

// Typical problem values: prices, measures, counts, small fractions.
const std::vector<double>& values()
{
    static const std::vector<double> v = {
        1234.5, 2.675, 0.125, 19.99, -5.0, 100.0, 3.14159265358979, 0.0123456, 987654.321, 42.0,
        -0.75, 1500.0, 6.02e5, 12.5, 0.333333333333333, 7.0, 250000.0, -1234.5678, 0.05, 99.5,
    };
    return v;
}

const std::vector<QString>& texts()
{
    static const std::vector<QString> t = {
        QStringLiteral("1,234.50"), QStringLiteral("2.68"), QStringLiteral("$19.99"), QStringLiteral("$(5.00)"),
        QStringLiteral("@CNUM{12,345}"), QStringLiteral("0.0123"), QStringLiteral("987,654.321"),
        QStringLiteral("-0.75"), QStringLiteral("1 500"), QStringLiteral("42"),
    };
    return t;
}

void formatLike(benchmark::State& state, const char* format)
{
    const TKvNumberFormat record = ScanNumberText(QString::fromLatin1(format));
    for (auto _ : state)
        for (double x : values())
            benchmark::DoNotOptimize(FormatNumberByRecord(record, x));
    state.SetItemsProcessed(state.iterations() * qint64(values().size()));
}

} // namespace

static void BM_FormatFixed3(benchmark::State& state) { formatLike(state, "-.###"); }
BENCHMARK(BM_FormatFixed3);

static void BM_FormatGrouped2(benchmark::State& state) { formatLike(state, "#,###.##"); }
BENCHMARK(BM_FormatGrouped2);

static void BM_FormatCurrencyParens(benchmark::State& state) { formatLike(state, "($#,###.##)"); }
BENCHMARK(BM_FormatCurrencyParens);

static void BM_FormatOptionalDecimals(benchmark::State& state) { formatLike(state, "#.##--"); }
BENCHMARK(BM_FormatOptionalDecimals);

static void BM_FormatExponent(benchmark::State& state) { formatLike(state, "##.##E##"); }
BENCHMARK(BM_FormatExponent);

static void BM_FormatNumberLikeWithScan(benchmark::State& state)
{
    const QString format = QStringLiteral("#,###.##");
    for (auto _ : state)
        for (double x : values())
            benchmark::DoNotOptimize(FormatNumberLike(format, x));
    state.SetItemsProcessed(state.iterations() * qint64(values().size()));
}
BENCHMARK(BM_FormatNumberLikeWithScan);

static void BM_FormatSignificant4(benchmark::State& state)
{
    for (auto _ : state)
        for (double x : values())
            benchmark::DoNotOptimize(FormatSignificant(4, x));
    state.SetItemsProcessed(state.iterations() * qint64(values().size()));
}
BENCHMARK(BM_FormatSignificant4);

static void BM_NumTextGeneral(benchmark::State& state)
{
    for (auto _ : state)
        for (double x : values())
            benchmark::DoNotOptimize(numtext::formatGeneral(x));
    state.SetItemsProcessed(state.iterations() * qint64(values().size()));
}
BENCHMARK(BM_NumTextGeneral);

// Baseline: the standard library writing 2 fixed decimals (correct rounding of the binary
// value, halves to even), into a buffer and then into a QString like ours.
static void BM_Baseline_ToCharsFixed2(benchmark::State& state)
{
    char buf[64];
    for (auto _ : state)
        for (double x : values()) {
            const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
            benchmark::DoNotOptimize(r.ptr);
        }
    state.SetItemsProcessed(state.iterations() * qint64(values().size()));
}
BENCHMARK(BM_Baseline_ToCharsFixed2);

static void BM_Baseline_ToCharsFixed2ToQString(benchmark::State& state)
{
    char buf[64];
    for (auto _ : state)
        for (double x : values()) {
            const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
            benchmark::DoNotOptimize(QString::fromLatin1(buf, qsizetype(r.ptr - buf)));
        }
    state.SetItemsProcessed(state.iterations() * qint64(values().size()));
}
BENCHMARK(BM_Baseline_ToCharsFixed2ToQString);

static void BM_Baseline_ToCharsShortest(benchmark::State& state)
{
    char buf[64];
    for (auto _ : state)
        for (double x : values()) {
            const auto r = std::to_chars(buf, buf + sizeof buf, x);
            benchmark::DoNotOptimize(r.ptr);
        }
    state.SetItemsProcessed(state.iterations() * qint64(values().size()));
}
BENCHMARK(BM_Baseline_ToCharsShortest);

static void BM_ParseNumberText(benchmark::State& state)
{
    for (auto _ : state)
        for (const QString& t : texts())
            benchmark::DoNotOptimize(ParseNumberText(t));
    state.SetItemsProcessed(state.iterations() * qint64(texts().size()));
}
BENCHMARK(BM_ParseNumberText);

static void BM_NumTextParseDouble(benchmark::State& state)
{
    const std::vector<QString> plain = {QStringLiteral("1234.50"), QStringLiteral("2.68"), QStringLiteral("-0.75"),
                                        QStringLiteral("0.0123"), QStringLiteral("987654.321"), QStringLiteral("42")};
    for (auto _ : state)
        for (const QString& t : plain)
            benchmark::DoNotOptimize(numtext::parseDouble(t));
    state.SetItemsProcessed(state.iterations() * qint64(plain.size()));
}
BENCHMARK(BM_NumTextParseDouble);

// Baseline: the standard library reading the same plain texts from bytes.
static void BM_Baseline_FromChars(benchmark::State& state)
{
    const std::vector<std::string> plain = {"1234.50", "2.68", "-0.75", "0.0123", "987654.321", "42"};
    for (auto _ : state)
        for (const std::string& t : plain) {
            double v = 0;
            std::from_chars(t.data(), t.data() + t.size(), v);
            benchmark::DoNotOptimize(v);
        }
    state.SetItemsProcessed(state.iterations() * qint64(plain.size()));
}
BENCHMARK(BM_Baseline_FromChars);
