// Printing to a PDF file what costs far more on paper than on the screen: a metafile picture
// of a page of small text (about 200 KB, about a million outline elements on paper) shown
// once, nine times on one item, and once on each of the nine items of a worksheet (through
// its page files). Every iteration prints a picture of bytes of its own, so that nothing of an
// earlier print is drawn again. The counter "pdf_MB" is the size of the file written; the
// times are processor times of the whole process.
// And long lists: 12, 120 and 1,200 items of the function graph example (a graph each) beside
// as many items of text alone, printed as one worksheet. A print holds the page being made and
// what its pages share, so its peak grows with its items no faster than a list of text does:
// the counter "peak_MB" is the process's peak resident size while the print ran (the loaded
// items, which a list holds, included), "pixels_M" and "controls" what the print's pictures
// took of its account.
#include <benchmark/benchmark.h>

#include "HeavyMetafile.h"
#include "PeakMemory.h"

#include "host/RIRPrinter.h"
#include "platform/ui/ScriptedUiService.h"
#include "problem/RIRProblem.h"

#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

using namespace rir;

namespace {

int variants = 0;

// The printer of a benchmark: a PDF file at 600 dots per inch on Letter paper.
void printToPdf(QPrinter& printer, const QString& pdf)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setFullPage(true);
}

// Prints the list `problems` (one problem: printed alone) with `printer`; what the print's
// pictures took.
TTDXPrinter::Cost printList(QPrinter& qprinter, const std::vector<TTDXProblem*>& problems)
{
    TTDXPrinter printer;
    printer.SetPrinter(&qprinter);
    printer.OnPrintDialog = [](QPrinter&) { return true; };
    if (problems.size() == 1) {
        printer.SetProblem(problems[0]);
        printer.PrintWithDialog();
    } else {
        printer.PrintAssignment(problems, nullptr, false);
    }
    return printer.LastCost();
}

// Prints `items` items, each showing a new heavy picture `copies` times (a worksheet when
// there is more than one item), to a PDF file at 600 dots per inch on Letter paper.
void printHeavyPictures(benchmark::State& state)
{
    const int copies = int(state.range(0));
    const int items = int(state.range(1));
    QTemporaryDir dir;
    qputenv("TMPDIR", dir.path().toUtf8());
    rir::ui::ScriptedUiService boxes;
    rir::ui::ScopedUiService scope{boxes};
    QPrinter qprinter(QPrinter::HighResolution);
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    printToPdf(qprinter, pdf);
    double megabytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray picture = rirtest::heavyTextMetafile(++variants);
        std::vector<std::unique_ptr<TTDXProblem>> problems;
        std::vector<TTDXProblem*> list;
        for (int i = 0; i < items; ++i) {
            problems.push_back(std::make_unique<TTDXProblem>());
            problems.back()->LoadFromBytes(rirtest::problemShowingPicture(picture, copies));
            list.push_back(problems.back().get());
        }
        state.ResumeTiming();
        printList(qprinter, list);
        state.PauseTiming();
        megabytes = double(QFileInfo(pdf).size()) / (1024.0 * 1024.0);
        state.ResumeTiming();
    }
    state.counters["pdf_MB"] = megabytes;
    state.SetLabel(items > 1 ? "worksheet" : "one item");
}

} // namespace

BENCHMARK(printHeavyPictures)
    ->Name("BM_PrintHeavyMetafile")
    ->ArgNames({"copies", "items"})
    ->Args({1, 1})
    ->Args({9, 1})
    ->Args({1, 9})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

namespace {

// Prints a worksheet of `items` copies of one example problem (the function graph, or the
// sample problem's text) to a PDF file at 600 dots per inch on Letter paper.
void printLongList(benchmark::State& state)
{
    const int items = int(state.range(0));
    const bool graphs = state.range(1) != 0;
    QFile file(QStringLiteral(RIR_SOURCE_DIR "/examples/") +
               (graphs ? QStringLiteral("function-graph.xml") : QStringLiteral("sample-problem.xml")));
    file.open(QIODevice::ReadOnly);
    const QByteArray problem = file.readAll();
    QTemporaryDir dir;
    qputenv("TMPDIR", dir.path().toUtf8());
    rir::ui::ScriptedUiService boxes;
    rir::ui::ScopedUiService scope{boxes};
    QPrinter qprinter(QPrinter::HighResolution);
    printToPdf(qprinter, dir.filePath(QStringLiteral("list.pdf")));
    double peak = 0;
    TTDXPrinter::Cost cost;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<TTDXProblem>> problems;
        std::vector<TTDXProblem*> list;
        for (int i = 0; i < items; ++i) {
            problems.push_back(std::make_unique<TTDXProblem>());
            problems.back()->LoadFromBytes(problem);
            list.push_back(problems.back().get());
        }
        benchmemory::resetPeak();
        state.ResumeTiming();
        cost = printList(qprinter, list);
        state.PauseTiming();
        peak = std::max(peak, benchmemory::peakMegabytes());
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["pixels_M"] = double(cost.Pixels) / 1e6;
    state.counters["controls"] = double(cost.Controls);
    state.SetLabel(graphs ? "graphs" : "text");
}

} // namespace

BENCHMARK(printLongList)
    ->Name("BM_PrintLongList")
    ->ArgNames({"items", "graphs"})
    ->Args({12, 0})
    ->Args({12, 1})
    ->Args({120, 0})
    ->Args({120, 1})
    ->Args({1200, 0})
    ->Args({1200, 1})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
