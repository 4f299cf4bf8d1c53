// The largest documents the limits accept, each loaded and shown as a student meets it: the
// most variables, the most objects, the most characters of text, the most decoded pixels of
// pictures, the most bytes (of elements nothing reads) and a hundred thousand meta entries;
// and documents of pictures and drawings that cost far more than their bytes say (GIF frames past their screen, GIF
// frames larger than a screen of one pixel, PNG colour profiles of 8 MB, icons
// holding large PNGs, copies of a large PNG, many large PNGs, endless JPEG scans, large figures,
// a figure of large pictures, large charts, a figure placed sixty times, a graph placed forty
// times); the replay of review data holding the most socratic steps they may hold; and saved
// work at its 4 MiB limit (150,000 like entries of no object, 200,000 entries of no object's
// kind, one answer of 4 MB), each mistake of it said once. Each
// should load within 2 s and 512 MB; the counter "peak_MB" is the process's peak resident
// size while the row ran.
#include "BenchProblems.h"
#include "PeakMemory.h"

#include "platform/imaging/ImageCodecs.h"
#include "problem/RIRObjectManager.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <cstring>
#include <memory>

#include <zlib.h>

using namespace rir;

namespace {

using benchmemory::peakMegabytes;
using benchmemory::resetPeak;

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

// A document of one step showing `text`, after the objects.
QByteArray oneStep(const QByteArray& objects, const QByteArray& text)
{
    const QByteArray declared = objects.isEmpty() ? QByteArray() : "<objects>" + objects + "</objects>";
    return head() + declared + windowOfSteps(1, [&](int) { return text; }) + "</rir>\n";
}

QByteArray imagesOf(const char* className, const QList<QByteArray>& files)
{
    QByteArray text;
    for (const QByteArray& file : files)
        text += "<image class=\"" + QByteArray(className) + "\" img=\"" + file.toHex() + "\"/>";
    return oneStep({}, text);
}

QByteArray objectsShown(const QByteArray& objects, const QList<QByteArray>& names)
{
    QByteArray text;
    for (const QByteArray& name : names)
        text += "<control>" + name + "</control>";
    return oneStep(objects, text);
}

QByteArray mostPixels()
{
    // Colour pictures of 2000 x 2000 up to the budget, each different, then as many again.
    const int count = int(TTDXProblem::MaxDocumentPixels / (2000 * 2000));
    QList<QByteArray> pictures;
    for (int i = 0; i < 2 * count; ++i) {
        QImage image(2000, 2000, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 37) % 360, 200, 200));
        pictures << imagecodecs::encodeWithQt(image, "PNG");
    }
    return imagesOf("TPngImage", pictures);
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

// One hundred thousand meta entries, each its own name and value (3.5 MB).
QByteArray manyMetas()
{
    QByteArray doc = "<rir>";
    for (int i = 0; i < 100'000; ++i)
        doc += "<meta name=\"m" + QByteArray::number(i) + "\" value=\"" + QByteArray::number(i) + "\"/>";
    return doc + "</rir>";
}

// ---- pictures and drawings that cost more than their bytes say ----

// A picture file of one bit a pixel (a few kilobytes for millions of pixels), `seed` making
// each one's bytes its own.
QByteArray monoFile(int width, int height, int seed, const char* format = "PNG", bool progressive = false)
{
    QImage image(width, height, QImage::Format_Mono);
    image.fill(1);
    image.setPixel(seed % width, seed / width % height, 0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(std::strcmp(format, "PNG") == 0 ? image : image.convertToFormat(QImage::Format_RGB32));
    return bytes;
}

// GIFs whose logical screen is past the limits of a picture, each with a first frame of
// 6000 x 6000.
QByteArray gifFramesPastTheirScreen()
{
    QList<QByteArray> files;
    for (int i = 0; i < 8; ++i) {
        QImage frame(6000, 6000, QImage::Format_RGB32);
        frame.fill(Qt::white);
        frame.setPixel(i, 0, qRgb(0, 0, 0));
        QByteArray gif = imagecodecs::encodeGif(frame);
        gif[6] = gif[7] = gif[8] = gif[9] = char(0xFF);
        files << gif;
    }
    return imagesOf("TGIFImage", files);
}

// GIFs whose logical screen is 1 x 1, each with a first frame of 16384 x 2441 (its decoder
// decodes the frame whole): a palette colour of their own makes each one's bytes its own.
QByteArray gifFramesPastASmallScreen()
{
    QImage frame(16384, 2441, QImage::Format_RGB32);
    frame.fill(Qt::white);
    frame.setPixel(0, 0, qRgb(0, 0, 0));
    QByteArray gif = imagecodecs::encodeGif(frame);
    gif[6] = gif[8] = char(1);
    gif[7] = gif[9] = char(0);
    QList<QByteArray> files;
    for (int i = 0; i < 8; ++i) {
        gif[13 + 3 * 1 + 2] = char(i);   // the blue of the second colour of the global table
        files << gif;
    }
    return imagesOf("TGIFImage", files);
}

// PNGs of one pixel whose colour profile unpacks to 8,000,000 bytes (a real profile with that
// length in its header, then zeros), each its own colour.
QByteArray pngColourProfiles()
{
    const auto chunk = [](const char* type, const QByteArray& data) {
        QByteArray out;
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char((quint32(data.size()) >> shift) & 0xFF);
        const QByteArray typed = QByteArray(type, 4) + data;
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size())));
        out += typed;
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char((crc >> shift) & 0xFF);
        return out;
    };
    QByteArray profile = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    for (int b = 0; b < 4; ++b)
        profile[b] = char((8'000'000u >> (24 - 8 * b)) & 0xFF);
    profile += QByteArray(8'000'000 - profile.size(), '\0');
    const QByteArray iccp = chunk("iCCP", QByteArray("bomb\0\0", 6) + qCompress(profile, 9).mid(4));
    QList<QByteArray> files;
    for (int i = 0; i < 20; ++i) {
        QImage pixel(1, 1, QImage::Format_RGB32);
        pixel.fill(qRgb(i * 10, 100, 200));
        const QByteArray png = imagecodecs::encodeWithQt(pixel, "PNG");
        files << png.left(33) + iccp + png.mid(33);
    }
    return imagesOf("TPngImage", files);
}

// Icons whose directory says 16 x 16, each holding a PNG of 5000 x 5000.
QByteArray iconsHoldingLargePngs()
{
    QList<QByteArray> files;
    for (int i = 0; i < 8; ++i) {
        const QByteArray png = monoFile(5000, 5000, i);
        QByteArray ico("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0", 14);
        for (quint32 v : {quint32(png.size()), 22u})
            for (int b = 0; b < 4; ++b)
                ico.append(char((v >> (8 * b)) & 0xFF));
        files << ico + png;
    }
    return imagesOf("TIcon", files);
}

// Forty copies of one grey PNG of 5000 x 5000 (25 million pixels, a byte each), then forty
// PNGs of 5000 x 5000 each its own.
QByteArray copiesOfALargePng()
{
    QImage grey(5000, 5000, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y)
        std::memset(grey.scanLine(y), y & 0xFF, std::size_t(grey.width()));
    return imagesOf("TPngImage", QList<QByteArray>(40, imagecodecs::encodeWithQt(grey, "PNG")));
}

QByteArray manyLargePngs()
{
    QList<QByteArray> files;
    for (int i = 0; i < 40; ++i)
        files << monoFile(5000, 5000, i);
    return imagesOf("TPngImage", files);
}

// A progressive JPEG whose last scan comes 10,000 times.
QByteArray endlessScans()
{
    const QByteArray jpeg = monoFile(2000, 2000, 1, "JPEG", true);
    const qsizetype last = jpeg.lastIndexOf("\xFF\xDA");
    const QByteArray scan = jpeg.mid(last, jpeg.size() - 2 - last);
    return imagesOf("TJPEGImage", {jpeg.left(jpeg.size() - 2) + scan.repeated(10'000) + "\xFF\xD9"});
}

// `count` objects named `prefix` and a number, each `element` (a tag and its attributes)
// holding `content`, all shown.
QByteArray namedObjectsShown(int count, const QByteArray& prefix, const QByteArray& element, const QByteArray& content)
{
    QByteArray objects;
    QList<QByteArray> names;
    const QByteArray tag = element.left(element.indexOf(' '));
    for (int i = 0; i < count; ++i) {
        names << prefix + QByteArray::number(i);
        objects +=
            "<" + tag + " name=\"" + names.last() + "\"" + element.mid(tag.size()) + ">" + content + "</" + tag + ">";
    }
    return objectsShown(objects, names);
}

// Twelve figures of 8192 x 8192.
QByteArray largeFigures()
{
    return namedObjectsShown(12, "f", "figure width=\"8192\" height=\"8192\"",
                             "<line originx=\"0\" originy=\"0\" width=\"8192\" height=\"8192\"/>");
}

// One figure holding sixteen pictures of 4000 x 4000, each its own.
QByteArray figureOfLargePictures()
{
    QByteArray objects = "<figure name=\"f\" width=\"400\" height=\"300\">";
    for (int i = 0; i < 16; ++i)
        objects += "<picture originx=\"0\" originy=\"0\" width=\"100\" height=\"100\">"
            + monoFile(4000, 4000, i).toBase64() + "</picture>";
    return objectsShown(objects + "</figure>", {"f"});
}

// Twelve bar charts of the largest picture a chart may have.
QByteArray largeCharts()
{
    return namedObjectsShown(12, "c", "barchart barwidth=\"10000\" barheight=\"10000\"",
                             "<axis min=\"0\" max=\"10\" tickspacing=\"1\"/><bar value=\"5\"/><bar value=\"3\"/>");
}

// One figure of 4000 x 4000 placed sixty times in a step.
QByteArray figurePlacedManyTimes()
{
    return objectsShown("<figure name=\"f\" width=\"4000\" height=\"4000\"><line originx=\"0\" originy=\"0\" "
                        "width=\"4000\" height=\"4000\"/></figure>",
                        QList<QByteArray>(60, "f"));
}

// One graph of 4096 x 4096 placed forty times in a step.
QByteArray graphPlacedManyTimes()
{
    return objectsShown("<xygraph name=\"g\" size=\"custom\" width=\"4096\" height=\"4096\" grid=\"1\"><xaxis "
                        "min=\"-8\" max=\"8\"/><yaxis min=\"-8\" max=\"8\"/><plot type=\"function\" fx=\"x^2-3\"/>"
                        "</xygraph>",
                        QList<QByteArray>(40, "g"));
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

// Review data of the socratic example whose `entries` navigation entries alternate the hint
// that leads to the steps of the discount and an advance back to the question: each pair
// appends three steps and their answer boxes to the frame.
QByteArray socraticReplay(int entries)
{
    QByteArray review = "<kvxreviewdata version=\"1.0\" state=\"waitinginput\" step=\"q\"><socraticsteps>";
    for (int i = 0; i < entries; ++i)
        review += i % 2 == 0 ? "<socstep navto=\"disc\"/>" : "<socstep navto=\"&lt;nextstep&gt;\"/>";
    return review + "</socraticsteps></kvxreviewdata>";
}

void replayAndShow(benchmark::State& state, int entries)
{
    QFile f(QStringLiteral(RIR_SOURCE_DIR "/examples/socratic-sale.xml"));
    if (!f.open(QIODevice::ReadOnly)) {
        state.SkipWithError("examples/socratic-sale.xml does not open");
        return;
    }
    const QByteArray doc = f.readAll();
    const QByteArray review = socraticReplay(entries);
    benchproblems::Panel panel;
    double peak = 0;
    for (auto _ : state) {
        resetPeak();
        auto owned = std::make_unique<TTDXProblem>();
        owned->HomeworkMode = true;
        owned->LoadFromBytes(doc);
        owned->LoadReviewDataFromBytes(review);
        owned->Display(&panel.widget);
        panel.paint();
        peak = std::max(peak, peakMegabytes());
        state.PauseTiming();
        if (owned->SocraticNavigationTargets().size() != qsizetype(entries))
            state.SkipWithError("the replay stopped before its last entry");
        owned.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["review_KB"] = double(review.size()) / 1024.0;
}

// Saved work of the sample problem at the size review data may have: 150,000 like entries of an
// object the problem does not have (range 0), 200,000 entries of no object's kind (range 1),
// and one answer of 4 MB (range 2); loaded into a homework item and shown.
QByteArray savedWorkAtItsLimit(int kind)
{
    const QByteArray root = "<kvxreviewdata version=\"1.0\" state=\"waitinginput\" step=\"fence\">";
    switch (kind) {
    case 0: return root + QByteArray("<data name=\"zz\" value=\"1\"/>").repeated(150'000) + "</kvxreviewdata>";
    case 1: return root + QByteArray("<step name=\"ask\"/>").repeated(200'000) + "</kvxreviewdata>";
    default:
        return root + "<data name=\"perim\" value=\"" + QByteArray(4'000'000, '7') + "\"/></kvxreviewdata>";
    }
}

void BM_SavedWorkAtItsLimit(benchmark::State& state)
{
    QFile f(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"));
    if (!f.open(QIODevice::ReadOnly)) {
        state.SkipWithError("examples/sample-problem.xml does not open");
        return;
    }
    const QByteArray doc = f.readAll();
    const QByteArray review = savedWorkAtItsLimit(int(state.range(0)));
    benchproblems::Panel panel;
    double peak = 0;
    qsizetype lines = 0;
    for (auto _ : state) {
        resetPeak();
        auto owned = std::make_unique<TTDXProblem>();
        owned->HomeworkMode = true;
        owned->LoadFromBytes(doc);
        try {
            owned->LoadReviewDataFromBytes(review);
        } catch (const std::exception&) {
            state.SkipWithError("the saved work was refused whole");
        }
        owned->Display(&panel.widget);
        panel.paint();
        peak = std::max(peak, peakMegabytes());
        lines = owned->LoadLog().size() + owned->Log().size();
        state.PauseTiming();
        owned.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["review_KB"] = double(review.size()) / 1024.0;
    state.counters["log_lines"] = double(lines);
}

void BM_MostVariables(benchmark::State& state) { loadAndShow(state, mostVariables()); }
void BM_MostObjects(benchmark::State& state) { loadAndShow(state, mostObjects()); }
void BM_MostText(benchmark::State& state) { loadAndShow(state, mostText()); }
void BM_MostPixels(benchmark::State& state) { loadAndShow(state, mostPixels()); }
void BM_MostBytes(benchmark::State& state) { loadAndShow(state, mostBytes()); }
void BM_ManyMetas(benchmark::State& state) { loadAndShow(state, manyMetas()); }

void BM_GifFramesPastTheirScreen(benchmark::State& state) { loadAndShow(state, gifFramesPastTheirScreen()); }
void BM_GifFramesPastASmallScreen(benchmark::State& state) { loadAndShow(state, gifFramesPastASmallScreen()); }
void BM_PngColourProfiles(benchmark::State& state) { loadAndShow(state, pngColourProfiles()); }
void BM_IconsHoldingLargePngs(benchmark::State& state) { loadAndShow(state, iconsHoldingLargePngs()); }
void BM_CopiesOfALargePng(benchmark::State& state) { loadAndShow(state, copiesOfALargePng()); }
void BM_ManyLargePngs(benchmark::State& state) { loadAndShow(state, manyLargePngs()); }
void BM_EndlessJpegScans(benchmark::State& state) { loadAndShow(state, endlessScans()); }
void BM_LargeFigures(benchmark::State& state) { loadAndShow(state, largeFigures()); }
void BM_FigureOfLargePictures(benchmark::State& state) { loadAndShow(state, figureOfLargePictures()); }
void BM_LargeCharts(benchmark::State& state) { loadAndShow(state, largeCharts()); }
void BM_FigurePlacedManyTimes(benchmark::State& state) { loadAndShow(state, figurePlacedManyTimes()); }
void BM_GraphPlacedManyTimes(benchmark::State& state) { loadAndShow(state, graphPlacedManyTimes()); }
void BM_SocraticReplay2000(benchmark::State& state) { replayAndShow(state, 2000); }
void BM_SocraticReplay10000(benchmark::State& state) { replayAndShow(state, 10000); }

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
BENCHMARK(BM_ManyMetas)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GifFramesPastTheirScreen)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GifFramesPastASmallScreen)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PngColourProfiles)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_IconsHoldingLargePngs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CopiesOfALargePng)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ManyLargePngs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EndlessJpegScans)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LargeFigures)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FigureOfLargePictures)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LargeCharts)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FigurePlacedManyTimes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GraphPlacedManyTimes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SocraticReplay2000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SocraticReplay10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SavedWorkAtItsLimit)->DenseRange(0, 2)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Examples)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
