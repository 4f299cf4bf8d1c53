// Charts of many parts shown, and documents whose print costs more than their bytes: a bar
// chart of 1,000, 3,000 and 10,000 bars, a chart of 1,000 bars placed forty times and a pie
// chart of 50,000 data, loaded and shown as a student meets them; tables at the cells the
// document's tables may have together (250,000 in three tables), shown and printed; twenty
// distinct metafile pictures that each make 480 fonts, shown and printed. Each should take within 2 s
// and 512 MB; the counter "peak_MB" is the process's peak resident size while the row ran.
#include "BenchProblems.h"
#include "PeakMemory.h"

#include "common/EmfWriter.h"
#include "host/RIRPrinter.h"

#include <QFile>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace rir;
using benchmemory::peakMegabytes;
using benchmemory::resetPeak;

namespace {

QByteArray oneStep(const QByteArray& objects, const QByteArray& text)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rir version=\"4.0\">\n"
           "<meta name=\"problemtype\" value=\"exercise\"/><meta name=\"atversion\" value=\"4.0.0.0\"/>\n"
           + (objects.isEmpty() ? QByteArray() : "<objects>" + objects + "</objects>\n")
           + "<windows><window name=\"work\"><step name=\"s0\"><rvxml><document>" + text
           + "</document></rvxml></step></window></windows>\n<layout type=\"full\"><frame window=\"work\"/></layout>\n"
             "<controller><display step=\"s0\"/></controller>\n</rir>\n";
}

QByteArray placed(const char* name, int times)
{
    QByteArray text;
    for (int i = 0; i < times; ++i)
        text += "<control>" + QByteArray(name) + "</control>";
    return text;
}

QByteArray barChart(int bars)
{
    QByteArray o = "<barchart name=\"c\" grid=\"1\" legend=\"1\" title=\"Many\"><axis min=\"0\" max=\"60\" tickspacing=\"10\"/>";
    for (int i = 0; i < bars; ++i)
        o += "<bar color=\"$00C08040\" value=\"" + QByteArray::number(i % 50) + "+1\" text=\"item " + QByteArray::number(i)
            + "\"/>";
    return o + "</barchart>";
}

QByteArray pieChart(int data)
{
    QByteArray o = "<piechart name=\"c\" size=\"medium\" title=\"Pie\"><legend visible=\"true\" align=\"right\"/>";
    for (int i = 0; i < data; ++i)
        o += "<data desc=\"p" + QByteArray::number(i) + "\" color=\"$00C08040\" value=\"" + QByteArray::number(i % 50)
            + "+1\"/>";
    return o + "</piechart>";
}

// 250,000 empty cells in three tables.
QByteArray tablesAtTheCellLimit()
{
    return oneStep({}, "<table rows=\"1000\" cols=\"100\"/><table rows=\"1000\" cols=\"100\"/><table rows=\"500\" cols=\"100\"/>");
}

// Twenty EMFs of bytes of their own, each drawing a character in 480 faces of its own.
QByteArray picturesOfManyFonts()
{
    QByteArray text;
    for (int k = 0; k < 20; ++k)
        text += "<image class=\"TMetafile\" img=\"" + rirtest::manyFacesMetafile(k * 480, 480).toHex() + "\"/>";
    return oneStep({}, text);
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
        panel.paint();
        peak = std::max(peak, peakMegabytes());
        state.PauseTiming();
        owned.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["doc_KB"] = double(doc.size()) / 1024.0;
}

// Loads and shows the document, then prints it to a PDF file at 600 dots per inch (only the
// print timed).
void loadAndPrint(benchmark::State& state, const QByteArray& doc)
{
    QTemporaryDir dir;
    benchproblems::Panel panel;
    QPrinter qprinter(QPrinter::HighResolution);
    qprinter.setOutputFormat(QPrinter::PdfFormat);
    qprinter.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
    qprinter.setResolution(600);
    qprinter.setPageSize(QPageSize(QPageSize::Letter));
    qprinter.setFullPage(true);
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto owned = std::make_unique<TTDXProblem>();
        owned->LoadFromBytes(doc);
        owned->Display(&panel.widget);
        TTDXPrinter printer;
        printer.SetPrinter(&qprinter);
        printer.OnPrintDialog = [](QPrinter&) { return true; };
        printer.SetProblem(owned.get());
        resetPeak();
        state.ResumeTiming();
        printer.PrintWithDialog();
        peak = std::max(peak, peakMegabytes());
    }
    state.counters["peak_MB"] = peak;
}

void BM_BarChart(benchmark::State& state) { loadAndShow(state, oneStep(barChart(int(state.range(0))), placed("c", 1))); }
void BM_BarChartPlacedFortyTimes(benchmark::State& state) { loadAndShow(state, oneStep(barChart(1000), placed("c", 40))); }
void BM_PieChart(benchmark::State& state) { loadAndShow(state, oneStep(pieChart(int(state.range(0))), placed("c", 1))); }
void BM_TablesAtTheCellLimitShown(benchmark::State& state) { loadAndShow(state, tablesAtTheCellLimit()); }
void BM_TablesAtTheCellLimitPrinted(benchmark::State& state) { loadAndPrint(state, tablesAtTheCellLimit()); }
void BM_PicturesOfManyFontsShown(benchmark::State& state) { loadAndShow(state, picturesOfManyFonts()); }
void BM_PicturesOfManyFontsPrinted(benchmark::State& state) { loadAndPrint(state, picturesOfManyFonts()); }

} // namespace

BENCHMARK(BM_BarChart)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BarChartPlacedFortyTimes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PieChart)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TablesAtTheCellLimitShown)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TablesAtTheCellLimitPrinted)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PicturesOfManyFontsShown)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PicturesOfManyFontsPrinted)->Unit(benchmark::kMillisecond)->Iterations(1);
