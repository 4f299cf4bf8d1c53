// Picture files a document names many times, beside the rows of bench_large_charts_and_prints:
// one file of 1000 x 1000 (a BMP of 3 MB, a PNG, a JPEG and a GIF) named by 400 images at four
// sizes, shown and printed; a BMP of 4000 x 4000 (48 MB) named 20 times, and at 200 sizes of
// its own, shown and printed; and twenty distinct BMPs of 4000 x 4000, which the document's
// account refuses past the first (a line names each). Each file is read and decoded once for
// the document: each row should take well within 2 s and 512 MB. The rows time the processor
// of the whole process ("CPU"); "peak_MB" is the process's peak resident size while the row
// ran, "refused" the pictures the load log names, "print_refused" 1 when the print's own
// account refused the print (the picture at 200 sizes makes more pixels for paper than an item
// may). And a progressive JPEG of 5000 x 5000 (about 100 KB) whose last scan, which refines
// every coefficient, comes again until it has 254 scans (refused before decoding: a JPEG has
// at most 100), 100 (the most a JPEG may have, past the decoding the document's account allows
// a picture that large, refused before decoding too) or 32 (the most the account allows it:
// decoded), named once, shown and printed. And twenty metafiles of their own, each as costly
// as one picture may be: past the first four the document's meter of work refuses them; and
// one such metafile at 16 places, by one file or by 16 files of equal bytes: played once for
// the screen and once for paper, whatever the places ("playings"). And twenty metafiles of
// their own of ellipses that each fill the picture, each stopping at the bound of one picture;
// and one metafile at 1, 16 and 64 places of as many sizes, shown and printed: played at each
// size until the document's meter is spent, the further sizes drawn from one played.
#include "BenchProblems.h"
#include "PeakMemory.h"

#include "common/ScannedJpeg.h"
#include "host/RIRPrinter.h"
#include "platform/imaging/Graphic.h"
#include "platform/metafile/MetafilePlayer.h"

#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>

using namespace rir;
using benchmemory::peakMegabytes;
using benchmemory::resetPeak;

namespace {

constexpr GraphicFormat Formats[] = {GraphicFormat::Bitmap, GraphicFormat::Png, GraphicFormat::Jpeg, GraphicFormat::Gif};
const char* const FormatNames[] = {"BMP", "PNG", "JPEG", "GIF"};

// A picture of `side` x `side` in the stored form of `format`: a gradient, so that no format
// holds it in a few bytes.
QByteArray pictureFile(GraphicFormat format, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            row[x] = qRgb(x * 255 / side, y * 255 / side, (x + y) * 127 / side);
    }
    return Graphic::fromImage(image, format)->streamForm();
}

// A folder holding the document and the files it names.
struct Folder {
    QTemporaryDir dir;
    QString problem;

    void put(const QString& name, const QByteArray& bytes) const
    {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
    // A document of one step whose images name the files `names` in turn, `places` of them,
    // each at the size `size` gives it, a paragraph each or (`inLine`) all in one.
    void document(const QStringList& names, int places, const std::function<int(int)>& size, bool inLine = false)
    {
        QString text;
        for (int i = 0; i < places; ++i)
            text += QStringLiteral("<image imgsource=\"%1\" width=\"%2\" height=\"%2\"%3/>")
                        .arg(names[i % names.size()])
                        .arg(size(i))
                        .arg(inLine && i > 0 ? QStringLiteral(" br=\"0\"") : QString());
        problem = dir.filePath(QStringLiteral("pictures.xml"));
        put(QStringLiteral("pictures.xml"),
            QStringLiteral("<rir version=\"4.0\"><meta name=\"problemtype\" value=\"exercise\"/><windows><window name=\"w\">"
                           "<step name=\"s\"><rvxml><document>%1</document></rvxml></step></window></windows><layout "
                           "type=\"full\"><frame window=\"w\"/></layout><controller><display step=\"s\"/></controller></rir>")
                .arg(text)
                .toUtf8());
    }
};

// Loads the document from its file and shows it (on a panel of 640 x 480, or `panelSize`);
// printed too when `print`, to a PDF at 600 dots per inch.
void run(benchmark::State& state, Folder& folder, bool print, QSize panelSize = QSize())
{
    benchproblems::Panel panel;
    if (panelSize.isValid()) {
        panel.widget.resize(panelSize);
        panel.picture = QImage(panelSize, QImage::Format_ARGB32_Premultiplied);
    }
    QPrinter qprinter(QPrinter::HighResolution);
    qprinter.setOutputFormat(QPrinter::PdfFormat);
    qprinter.setOutputFileName(folder.dir.filePath(QStringLiteral("out.pdf")));
    qprinter.setResolution(600);
    qprinter.setPageSize(QPageSize(QPageSize::Letter));
    qprinter.setFullPage(true);
    double peak = 0;
    qsizetype refused = 0;
    int printRefused = 0;
    for (auto _ : state) {
        resetPeak();
        auto owned = std::make_unique<TTDXProblem>();
        owned->LoadFromFile(folder.problem);
        owned->Display(&panel.widget);
        panel.paint();
        if (print) {
            TTDXPrinter printer;
            printer.SetPrinter(&qprinter);
            printer.OnPrintDialog = [](QPrinter&) { return true; };
            printer.SetProblem(owned.get());
            // A print past the print's own account is refused with its reason.
            try {
                printer.PrintWithDialog();
            } catch (const std::exception&) {
                printRefused = 1;
            }
        }
        peak = std::max(peak, peakMegabytes());
        refused = owned->LoadLog().filter(QStringLiteral("is not shown")).size();
        state.PauseTiming();
        owned.reset();
        QFile::remove(qprinter.outputFileName());
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["refused"] = double(refused);
    state.counters["print_refused"] = printRefused;
}

// One file of 1000 x 1000 of the format range(0) named by 400 images at four sizes; printed
// when range(1).
void BM_OneFileNamed400Times(benchmark::State& state)
{
    Folder folder;
    const GraphicFormat format = Formats[state.range(0)];
    const QString name = QStringLiteral("p.") + Graphic::fileExtension(format);
    folder.put(name, pictureFile(format, 1000));
    folder.document({name}, 400, [](int i) { return 40 + 10 * (i % 4); });
    state.SetLabel(FormatNames[state.range(0)]);
    run(state, folder, state.range(1) != 0);
}

// A BMP of 4000 x 4000 named 20 times at one size (range(0) 20), or at 200 sizes of its own
// (range(0) 200); printed when range(1).
void BM_LargeBmpNamedManyTimes(benchmark::State& state)
{
    Folder folder;
    folder.put(QStringLiteral("large.bmp"), pictureFile(GraphicFormat::Bitmap, 4000));
    const int places = int(state.range(0));
    folder.document({QStringLiteral("large.bmp")}, places, [places](int i) { return places == 20 ? 100 : 10 + i; });
    run(state, folder, state.range(1) != 0);
}

// Twenty distinct BMPs of 4000 x 4000: past the document's account after the first.
void BM_TwentyLargeBmps(benchmark::State& state)
{
    Folder folder;
    const QByteArray bytes = pictureFile(GraphicFormat::Bitmap, 4000);
    QStringList names;
    for (int i = 0; i < 20; ++i) {
        names << QStringLiteral("large%1.bmp").arg(i);
        // Distinct files: a byte of each differs.
        QByteArray own = bytes;
        own[own.size() - 1] = char(i);
        folder.put(names.last(), own);
    }
    folder.document(names, 20, [](int) { return 100; });
    run(state, folder, state.range(0) != 0);
}

// A WMF of `count` ellipses filled in a red of its own (`variant`), small ones spread over its
// window of 100 x 100, or each filling it (`full`); 14 bytes each.
QByteArray ellipsesWmf(int variant, int count, bool full)
{
    const auto put16 = [](QByteArray& b, int v) {
        b += char(v & 0xFF);
        b += char((v >> 8) & 0xFF);
    };
    const auto put32 = [&](QByteArray& b, qint64 v) {
        put16(b, int(v & 0xFFFF));
        put16(b, int((v >> 16) & 0xFFFF));
    };
    QByteArray records;
    put32(records, 5); put16(records, 0x020C); put16(records, 100); put16(records, 100);   // SetWindowExt
    put32(records, 7); put16(records, 0x02FC); put16(records, 0); put32(records, 0x0000FF + variant); put16(records, 0);
    put32(records, 4); put16(records, 0x012D); put16(records, 0);                          // SelectObject
    for (int k = 0; k < count; ++k) {
        put32(records, 7);
        put16(records, 0x0418);   // Ellipse: bottom, right, top, left
        if (full) {
            put16(records, 100); put16(records, 100); put16(records, 0); put16(records, 0);
        } else {
            put16(records, (k * 7) % 98 + 2); put16(records, k % 98 + 2); put16(records, (k * 7) % 98); put16(records, k % 98);
        }
    }
    put32(records, 3); put16(records, 0);
    QByteArray wmf;
    put32(wmf, 0x9AC6CDD7); put16(wmf, 0);
    for (int v : {0, 0, 100, 100, 96})
        put16(wmf, v);
    put32(wmf, 0); put16(wmf, 0);
    put16(wmf, 1); put16(wmf, 9); put16(wmf, 0x0300);
    put32(wmf, (18 + records.size()) / 2);
    put16(wmf, 1); put32(wmf, 7); put16(wmf, 0);
    return wmf + records;
}

// A WMF of 100,000 small ellipses (1.4 MB): its playing does all the work one picture may do.
QByteArray costlyWmf(int variant)
{
    return ellipsesWmf(variant, 100'000, false);
}

// Twenty WMFs of their own shown at 100 x 100, each costlyWmf: the document's pictures
// together do four times what one may; printed when range(0).
void BM_TwentyCostlyMetafiles(benchmark::State& state)
{
    Folder folder;
    QStringList names;
    for (int i = 0; i < 20; ++i) {
        names << QStringLiteral("costly%1.wmf").arg(i);
        folder.put(names.last(), costlyWmf(i));
    }
    folder.document(names, 20, [](int) { return 100; });
    run(state, folder, state.range(0) != 0);
}

// One costlyWmf named at range(0) places of one size (range(1) 0), or held by that many files
// of equal bytes (range(1) 1): played once for the screen and once for paper (there its heavy
// recording is played again into one image at the printer's resolution) whatever the places;
// printed when range(2).
void BM_OneCostlyMetafileAtManyPlaces(benchmark::State& state)
{
    Folder folder;
    const QByteArray wmf = costlyWmf(0);
    QStringList names;
    for (int i = 0; i < (state.range(1) != 0 ? int(state.range(0)) : 1); ++i) {
        names << QStringLiteral("costly%1.wmf").arg(i);
        folder.put(names.last(), wmf);
    }
    folder.document(names, int(state.range(0)), [](int) { return 100; });
    const qint64 before = metafile::Playings();
    run(state, folder, state.range(2) != 0);
    state.counters["playings"] = double(metafile::Playings() - before);
}

// Twenty WMFs of their own of 50,000 ellipses each filling the picture (700 KB), shown at
// 200 x 200 in one paragraph on a panel of 1600 x 1200 that shows them all: each stops at the
// bound of one picture, and past the first four the document's meter refuses them before
// their first record.
void BM_TwentyMetafilesOfFullEllipses(benchmark::State& state)
{
    Folder folder;
    QStringList names;
    for (int i = 0; i < 20; ++i) {
        names << QStringLiteral("full%1.wmf").arg(i);
        folder.put(names.last(), ellipsesWmf(i, 50'000, true));
    }
    folder.document(names, 20, [](int) { return 200; }, true);
    const qint64 before = metafile::Playings();
    run(state, folder, false, QSize(1600, 1200));
    state.counters["playings"] = double(metafile::Playings() - before);
}

// One WMF of 60,000 small ellipses (840 KB) named at range(0) places, each of a size of its own
// (60 x 60 and up), in one paragraph on a panel of 1600 x 1200 that shows them all: played at
// each size until the document's meter is spent, each further size drawn from one played;
// printed when range(1).
void BM_OneMetafileAtManySizes(benchmark::State& state)
{
    Folder folder;
    folder.put(QStringLiteral("small.wmf"), ellipsesWmf(0, 60'000, false));
    folder.document({QStringLiteral("small.wmf")}, int(state.range(0)), [](int i) { return 60 + i; }, true);
    const qint64 before = metafile::Playings();
    run(state, folder, state.range(1) != 0, QSize(1600, 1200));
    state.counters["playings"] = double(metafile::Playings() - before);
}

// The JPEG of 5000 x 5000 in range(0) scans, named once; printed when range(1).
void BM_ProgressiveJpegOfManyScans(benchmark::State& state)
{
    Folder folder;
    folder.put(QStringLiteral("scans.jpg"), rirtest::refinedJpeg({5000, 5000}, int(state.range(0))));
    folder.document({QStringLiteral("scans.jpg")}, 1, [](int) { return 200; });
    run(state, folder, state.range(1) != 0);
}

} // namespace

BENCHMARK(BM_ProgressiveJpegOfManyScans)->ArgsProduct({{254, 100, 32}, {0, 1}})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OneFileNamed400Times)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LargeBmpNamedManyTimes)->ArgsProduct({{20, 200}, {0, 1}})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TwentyLargeBmps)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TwentyCostlyMetafiles)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OneCostlyMetafileAtManyPlaces)->Args({1, 0, 0})->Args({16, 0, 0})->Args({16, 1, 0})->Args({1, 0, 1})->Args({16, 0, 1})->Args({16, 1, 1})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TwentyMetafilesOfFullEllipses)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OneMetafileAtManySizes)->ArgsProduct({{1, 16, 64}, {0, 1}})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
