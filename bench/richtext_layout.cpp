// Layout of documents of 300 and 10,000 paragraphs of mixed styles by our rich-text layout,
// and of the same text by QTextDocument, side by side: built and laid out from nothing, laid out
// again at a new width, and the heap the built and laid-out document keeps ("MiB"). One long
// run of a million characters shows that a single unbroken paragraph lays out in linear time.
#include "platform/richview/CustomRVData.h"
#include "platform/richview/RVLayout.h"
#include "platform/richview/RVStyle.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>

#include <malloc.h>

#include <map>
#include <memory>
#include <vector>

using namespace rir;

namespace {

struct Run {
    QString text;
    int style;
    bool newPara;
};

std::vector<Run> makeRuns(int paragraphs)
{
    std::vector<Run> out;
    {
        const char* words[] = {"the", "value", "of", "x", "equals", "twice", "interest", "rate", "payment",
                               "solve", "for", "annual", "probability", "sample", "mean", "given"};
        unsigned seed = 7;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7FFF;
        };
        for (int p = 0; p < paragraphs; ++p) {
            const int pieces = 3 + int(next() % 5);
            for (int k = 0; k < pieces; ++k) {
                QString t;
                const int n = 4 + int(next() % 12);
                for (int w = 0; w < n; ++w) {
                    t += QLatin1String(words[next() % 16]);
                    t += u' ';
                }
                out.push_back({t, int(next() % 4), k == 0});
            }
        }
    }
    return out;
}

const std::vector<Run>& runs(int paragraphs)
{
    static std::map<int, std::vector<Run>> made;
    auto it = made.find(paragraphs);
    if (it == made.end())
        it = made.emplace(paragraphs, makeRuns(paragraphs)).first;
    return it->second;
}

// Heap bytes in use.
double heapBytes()
{
    return double(mallinfo2().uordblks) + double(mallinfo2().hblkhd);
}

void reportHeap(benchmark::State& state, double before)
{
    state.counters["MiB"] = (heapBytes() - before) / (1024.0 * 1024.0);
}

TRVStyle& sheet()
{
    static TRVStyle s = [] {
        TRVStyle st;
        st.textStyles.clear();
        RVTextStyle normal;
        normal.fontName = QStringLiteral("Times New Roman");
        normal.size = 12;
        st.textStyles.push_back(normal);
        RVTextStyle bold = normal;
        bold.bold = true;
        st.textStyles.push_back(bold);
        RVTextStyle italic = normal;
        italic.italic = true;
        italic.size = 14;
        st.textStyles.push_back(italic);
        RVTextStyle sans = normal;
        sans.fontName = QStringLiteral("Arial");
        sans.size = 10;
        sans.underline = true;
        st.textStyles.push_back(sans);
        return st;
    }();
    return s;
}

std::unique_ptr<TCustomRVData> buildData(int paragraphs)
{
    auto d = std::make_unique<TCustomRVData>();
    for (const Run& r : runs(paragraphs))
        d->addText(r.text, r.style, 0, !r.newPara);
    return d;
}

QTextCharFormat charFormat(int style)
{
    QTextCharFormat f;
    f.setFont(sheet().textStyle(style).font());
    return f;
}

std::unique_ptr<QTextDocument> buildDocument(int paragraphs)
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setDocumentMargin(0);
    QTextCursor c(doc.get());
    bool first = true;
    for (const Run& r : runs(paragraphs)) {
        if (r.newPara && !first)
            c.insertBlock();
        first = false;
        c.insertText(r.text, charFormat(r.style));
    }
    return doc;
}

void BM_RichView_BuildAndLayout(benchmark::State& state)
{
    const int n = int(state.range(0));
    runs(n);
    for (auto _ : state) {
        auto d = buildData(n);
        RVLayoutEngine e(sheet());
        auto l = e.layout(*d, 600);
        benchmark::DoNotOptimize(l->height);
    }
}
BENCHMARK(BM_RichView_BuildAndLayout)->Arg(300)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_QTextDocument_BuildAndLayout(benchmark::State& state)
{
    const int n = int(state.range(0));
    runs(n);
    for (auto _ : state) {
        auto doc = buildDocument(n);
        doc->setTextWidth(600);
        benchmark::DoNotOptimize(doc->documentLayout()->documentSize().height());
    }
}
BENCHMARK(BM_QTextDocument_BuildAndLayout)->Arg(300)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RichView_Relayout(benchmark::State& state)
{
    const int n = int(state.range(0));
    auto d = buildData(n);
    RVLayoutEngine e(sheet());
    int w = 600;
    for (auto _ : state) {
        w = w == 600 ? 580 : 600;
        auto l = e.layout(*d, w);
        benchmark::DoNotOptimize(l->height);
    }
}
BENCHMARK(BM_RichView_Relayout)->Arg(300)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_QTextDocument_Relayout(benchmark::State& state)
{
    const int n = int(state.range(0));
    auto doc = buildDocument(n);
    int w = 600;
    for (auto _ : state) {
        w = w == 600 ? 580 : 600;
        doc->setTextWidth(w);
        benchmark::DoNotOptimize(doc->documentLayout()->documentSize().height());
    }
}
BENCHMARK(BM_QTextDocument_Relayout)->Arg(300)->Arg(10000)->Unit(benchmark::kMillisecond);

// The heap a built and laid-out document keeps, measured once per round.
void BM_RichView_Memory(benchmark::State& state)
{
    const int n = int(state.range(0));
    runs(n);
    for (auto _ : state) {
        const double before = heapBytes();
        auto d = buildData(n);
        RVLayoutEngine e(sheet());
        auto l = e.layout(*d, 600);
        reportHeap(state, before);
        benchmark::DoNotOptimize(l->height);
    }
}
BENCHMARK(BM_RichView_Memory)->Arg(300)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QTextDocument_Memory(benchmark::State& state)
{
    const int n = int(state.range(0));
    runs(n);
    for (auto _ : state) {
        const double before = heapBytes();
        auto doc = buildDocument(n);
        doc->setTextWidth(600);
        benchmark::DoNotOptimize(doc->documentLayout()->documentSize().height());
        reportHeap(state, before);
    }
}
BENCHMARK(BM_QTextDocument_Memory)->Arg(300)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// One paragraph of a single run of `n` characters: words of five letters and a blank.
void BM_RichView_LongRun(benchmark::State& state)
{
    QString text;
    const int n = int(state.range(0));
    text.reserve(n);
    while (text.size() < n)
        text += QLatin1String(text.size() % 6 == 5 ? " " : "a");
    for (auto _ : state) {
        TCustomRVData d;
        d.addText(text, 0, 0, false);
        RVLayoutEngine e(sheet());
        auto l = e.layout(d, 600);
        benchmark::DoNotOptimize(l->height);
    }
}
BENCHMARK(BM_RichView_LongRun)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
