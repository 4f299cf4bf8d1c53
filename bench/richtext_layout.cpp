// Layout of a 300-paragraph document of mixed styles by our rich-text layout, and of the same
// text by QTextDocument, side by side: built and laid out from nothing, and laid out again at
// a new width.
#include "platform/richview/CustomRVData.h"
#include "platform/richview/RVLayout.h"
#include "platform/richview/RVStyle.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <vector>

using namespace rir;

namespace {

struct Run {
    QString text;
    int style;
    bool newPara;
};

const std::vector<Run>& runs()
{
    static const std::vector<Run> r = [] {
        std::vector<Run> out;
        const char* words[] = {"the", "value", "of", "x", "equals", "twice", "interest", "rate", "payment",
                               "solve", "for", "annual", "probability", "sample", "mean", "given"};
        unsigned seed = 7;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7FFF;
        };
        for (int p = 0; p < 300; ++p) {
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
        return out;
    }();
    return r;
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

std::unique_ptr<TCustomRVData> buildData()
{
    auto d = std::make_unique<TCustomRVData>();
    for (const Run& r : runs())
        d->addText(r.text, r.style, 0, !r.newPara);
    return d;
}

QTextCharFormat charFormat(int style)
{
    QTextCharFormat f;
    f.setFont(sheet().textStyle(style).font());
    return f;
}

std::unique_ptr<QTextDocument> buildDocument()
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setDocumentMargin(0);
    QTextCursor c(doc.get());
    bool first = true;
    for (const Run& r : runs()) {
        if (r.newPara && !first)
            c.insertBlock();
        first = false;
        c.insertText(r.text, charFormat(r.style));
    }
    return doc;
}

void BM_RichView_BuildAndLayout(benchmark::State& state)
{
    for (auto _ : state) {
        auto d = buildData();
        RVLayoutEngine e(sheet());
        auto l = e.layout(*d, 600);
        benchmark::DoNotOptimize(l->height);
    }
}
BENCHMARK(BM_RichView_BuildAndLayout)->Unit(benchmark::kMillisecond);

void BM_QTextDocument_BuildAndLayout(benchmark::State& state)
{
    for (auto _ : state) {
        auto doc = buildDocument();
        doc->setTextWidth(600);
        benchmark::DoNotOptimize(doc->documentLayout()->documentSize().height());
    }
}
BENCHMARK(BM_QTextDocument_BuildAndLayout)->Unit(benchmark::kMillisecond);

void BM_RichView_Relayout(benchmark::State& state)
{
    auto d = buildData();
    RVLayoutEngine e(sheet());
    int w = 600;
    for (auto _ : state) {
        w = w == 600 ? 580 : 600;
        auto l = e.layout(*d, w);
        benchmark::DoNotOptimize(l->height);
    }
}
BENCHMARK(BM_RichView_Relayout)->Unit(benchmark::kMillisecond);

void BM_QTextDocument_Relayout(benchmark::State& state)
{
    auto doc = buildDocument();
    int w = 600;
    for (auto _ : state) {
        w = w == 600 ? 580 : 600;
        doc->setTextWidth(w);
        benchmark::DoNotOptimize(doc->documentLayout()->documentSize().height());
    }
}
BENCHMARK(BM_QTextDocument_Relayout)->Unit(benchmark::kMillisecond);

} // namespace
