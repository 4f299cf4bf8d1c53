// Printing to a PDF file what costs far more on paper than on the screen: a metafile picture
// of a page of small text (about 200 KB, about a million outline elements on paper) shown
// once, nine times on one item, and once on each of the nine items of a worksheet (through
// its page files). Every iteration prints a picture of bytes of its own, so that nothing of an
// earlier print is drawn again. The counter "pdf_MB" is the size of the file written; the
// times are processor times of the whole process.
#include <benchmark/benchmark.h>

#include "HeavyMetafile.h"

#include "host/RIRPrinter.h"
#include "platform/ui/ScriptedUiService.h"
#include "problem/RIRProblem.h"

#include <QFileInfo>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>

#include <memory>
#include <vector>

using namespace rir;

namespace {

int variants = 0;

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
    qprinter.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    qprinter.setOutputFileName(pdf);
    qprinter.setResolution(600);
    qprinter.setPageSize(QPageSize(QPageSize::Letter));
    qprinter.setFullPage(true);
    double megabytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray picture = rirtest::heavyTextMetafile(++variants);
        std::vector<std::unique_ptr<TTDXProblem>> problems;
        for (int i = 0; i < items; ++i) {
            problems.push_back(std::make_unique<TTDXProblem>());
            problems.back()->LoadFromBytes(rirtest::problemShowingPicture(picture, copies));
        }
        TTDXPrinter printer;
        printer.SetPrinter(&qprinter);
        printer.OnPrintDialog = [](QPrinter&) { return true; };
        state.ResumeTiming();
        if (items == 1) {
            printer.SetProblem(problems[0].get());
            printer.PrintWithDialog();
        } else {
            std::vector<TTDXProblem*> list;
            for (auto& p : problems)
                list.push_back(p.get());
            printer.PrintAssignment(list, nullptr, false);
        }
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
