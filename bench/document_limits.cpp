// The largest documents the limits accept, each loaded and shown as a student meets it: the
// most variables, the most objects, the most characters of text, the most decoded pixels of
// pictures, and the most bytes (of elements nothing reads). Each should load within 2 s and
// 512 MB; the counter "peak_MB" is the process's peak resident size while the row ran.
#include "BenchProblems.h"

#include "problem/RIRObjectManager.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <memory>

using namespace rir;

namespace {

// The peak resident size (VmHWM) starts again from the current size.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

QByteArray head()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rir version=\"4.0\">\n"
           "<meta name=\"problemtype\" value=\"exercise\"/><meta name=\"atversion\" value=\"4.0.0.0\"/>\n";
}

// One window of `steps` steps shown one after another, each with the given text.
QByteArray windowOfSteps(int steps, const std::function<QByteArray(int)>& text)
{
    QByteArray doc = "<windows><window name=\"work\">\n";
    for (int s = 0; s < steps; ++s)
        doc += "<step name=\"s" + QByteArray::number(s) + "\"><rvxml><document>" + text(s) + "</document></rvxml></step>\n";
    doc += "</window></windows>\n<layout type=\"full\"><frame window=\"work\"/></layout>\n<controller>\n";
    for (int s = 0; s < steps; ++s)
        doc += "<display step=\"s" + QByteArray::number(s) + "\"/>\n";
    return doc + "</controller>\n";
}

QByteArray mostVariables()
{
    QByteArray doc = head() + "<objects>\n";
    for (int i = 0; i < TTDXObjectManager::MaxVariables; ++i)
        doc += benchproblems::mixedVariable(i);
    doc += "</objects>\n";
    return doc + windowOfSteps(1, [](int) { return QByteArray("<text>Given </text><control br=\"0\">v0</control>"); }) + "</rir>\n";
}

QByteArray mostObjects()
{
    QByteArray doc = head() + "<objects>\n";
    for (int i = 0; i < TTDXObjectManager::MaxVariables; ++i)
        doc += benchproblems::mixedVariable(i);
    for (int i = TTDXObjectManager::MaxVariables; i < TTDXObjectManager::MaxObjects; ++i)
        doc += "<field name=\"f" + QByteArray::number(i) + "\" rule=\"numeric\"><solution><expr>~v"
            + QByteArray::number(i % 10) + "+1</expr></solution></field>\n";
    doc += "</objects>\n";
    return doc + windowOfSteps(1, [](int) { return QByteArray("<text>Given </text><control br=\"0\">v0</control>"); }) + "</rir>\n";
}

QByteArray mostText()
{
    // Paragraphs of words in 50 steps.
    constexpr int Steps = 50;
    const qint64 perStep = TTDXProblem::MaxTextCharacters / Steps - 200;
    QByteArray words;
    while (words.size() < 400)
        words += "the fence around the garden is long ";
    return head() + windowOfSteps(Steps, [&](int) {
               QByteArray text;
               for (qint64 n = 0; n + words.size() <= perStep; n += words.size())
                   text += "<text>" + words + "</text>";
               return text;
           })
        + "</rir>\n";
}

QByteArray mostPixels()
{
    // Colour pictures of 2000 x 2000 up to the budget, each different, then as many again.
    QByteArray doc = head();
    const int count = int(TTDXProblem::MaxDocumentPixels / (2000 * 2000));
    QList<QByteArray> pictures;
    for (int i = 0; i < 2 * count; ++i) {
        QImage image(2000, 2000, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 37) % 360, 200, 200));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        pictures << png.toHex();
    }
    return doc + windowOfSteps(1, [&](int) {
               QByteArray text;
               for (const QByteArray& hex : pictures)
                   text += "<image class=\"TPngImage\" img=\"" + hex + "\"/>";
               return text;
           })
        + "</rir>\n";
}

QByteArray mostBytes()
{
    // Elements nothing reads, up to the size limit.
    QByteArray doc = head() + windowOfSteps(1, [](int) { return QByteArray("<text>Hello</text>"); });
    const QByteArray filler = "<note a=\"1\"/>";
    const qint64 room = TTDXProblem::MaxDocumentBytes - doc.size() - 16;
    doc.reserve(TTDXProblem::MaxDocumentBytes);
    for (qint64 n = 0; n + filler.size() <= room; n += filler.size())
        doc += filler;
    return doc + "</rir>\n";
}

void loadAndShow(benchmark::State& state, const QByteArray& doc)
{
    benchproblems::Panel panel;
    double peak = 0;
    for (auto _ : state) {
        resetPeak();
        auto owned = std::make_unique<TTDXProblem>();
        owned->LoadFromBytes(doc);
        owned->Display(&panel.widget);
        for (int i = 0; i < 100 && owned->State() != psComplete; ++i)
            owned->NextStep();
        panel.paint();
        peak = std::max(peak, peakMegabytes());
        state.PauseTiming();
        owned.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["doc_KB"] = double(doc.size()) / 1024.0;
}

void BM_MostVariables(benchmark::State& state) { loadAndShow(state, mostVariables()); }
void BM_MostObjects(benchmark::State& state) { loadAndShow(state, mostObjects()); }
void BM_MostText(benchmark::State& state) { loadAndShow(state, mostText()); }
void BM_MostPixels(benchmark::State& state) { loadAndShow(state, mostPixels()); }
void BM_MostBytes(benchmark::State& state) { loadAndShow(state, mostBytes()); }

// The example problems, as real problems measure.
void BM_Examples(benchmark::State& state)
{
    QList<QByteArray> docs;
    for (const char* name : {"sample-problem", "savings-plan", "histogram-normal", "journal-entry", "budget-charts"}) {
        QFile f(QStringLiteral(RIR_SOURCE_DIR "/examples/%1.xml").arg(QLatin1String(name)));
        if (f.open(QIODevice::ReadOnly))
            docs << f.readAll();
    }
    benchproblems::Panel panel;
    double peak = 0;
    for (auto _ : state) {
        resetPeak();
        for (const QByteArray& doc : docs) {
            TTDXProblem p;
            p.LoadFromBytes(doc);
            p.Display(&panel.widget);
            panel.paint();
        }
        peak = std::max(peak, peakMegabytes());
    }
    state.counters["peak_MB"] = peak;
}

BENCHMARK(BM_MostVariables)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MostObjects)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MostText)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MostPixels)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MostBytes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Examples)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
