// Charts of many parts shown, and documents whose print costs more than their bytes: a bar
// chart of 1,000, 3,000 and 10,000 bars, a chart of 1,000 bars placed forty times and a pie
// chart of 50,000 data, loaded and shown as a student meets them (the pie printed too); tables at the cells the
// document's tables may have together (250,000 in three tables), shown and printed; twenty
// distinct metafile pictures that each make 480 fonts, shown and printed; and documents of a
// few kilobytes whose pictures are far larger on paper than their bytes: a picture of
// 4000 x 4000 in a 1 KB bitmap in a multiple choice, in an essay's answer, as forty hotspots,
// eight bullets and eight images, forty copies of a JPEG of 4000 x 4000 in 48 scans, a graph
// of 2000 x 2000 placed twenty times with a cursor's points, a figure of 4000 x 4000 and 5,000
// small figures, printed; that picture placed 200 times, each at a size of its own, printed;
// drawn transparent 8 and 40 times at 60 x 60, each with a key colour of its own, shown and
// printed; and one and eight answer fields whose review data restores in each an answer of
// fractions nested as deep as the reader takes (a field far taller than a page), printed.
// Each should take within 2 s and 512 MB; the counter "peak_MB" is the
// process's peak resident size while the row ran.
// And documents made to cost a print far more than their bytes, each against the bundled
// assignment printed with its answer sheet and key on four papers (the rows
// BM_BundledAssignmentWithKeyPrinted, measured in the same run): one picture at 200 sizes
// (also sizes that each need the picture's halving of 2000 x 2000); a picture drawn
// transparent with a key colour of its own 8 and 40 times at its full size and 40 times at
// 500 x 500 (and 40 times with one key); one answer field placed 20,000 times; 9,999 fields of
// their own; and a socratic problem whose review data replay 10,000 steps. And lists of many
// items, each within what an item may take, that the print's limits as a whole refuse: 50 and
// 500 items of two long multiple choices (about 15,000,000 pixels each on paper), 50 and 500
// items of about 33 pages of text, and 50 and 5,000 items of an answer field placed 4,000
// times; a list naming one problem of a PNG of 3990 x 3990 (68 KB) 40 and 80 times with its
// answer sheet and key (and a test of 40 such items); worksheets of 250, 2,000, 2,500 and 5,000 items of the
// bundled sample problem; lists of 4, 16 and 32 items each showing a picture of 3000 x 3000 of
// its own (a file of its folder), also as a homework each of whose items is shown before the
// print (and a homework of 4 and 16 such items whose pictures are bitmap files of 26 MB); and
// every example problem 1 and 25 times in turn (14 and 350
// items), each with its answer sheet; and of 100 items each showing a picture of 4000 x 4000 of
// its own at 40 x 40. And homework of 16 and 5,000 items of the bundled sample problem, each
// item shown in turn and none printed ("ms_an_item": a move should take no longer in the
// longer list).
// Those lists are printed through the player program as a teacher prints them
// (LocalAssignment=, PrintFull to a PDF file): their time is the player's processor time for
// the whole run and "peak_MB" its peak resident size. And the function graph example with its
// plot's fx nested 197 and 199 levels around operators (past the expression reader's limit),
// shown and printed. The other printed rows time the processor of the whole process while the
// print runs ("CPU"), and "peak_MB" and "print_MB" (the peak above what the process held before
// the print) give its memory; "pixels_M" and "controls" are what the print's pictures took.
#include "BenchProblems.h"
#include "PeakMemory.h"

#include "common/EmfWriter.h"
#include "common/ScannedJpeg.h"
#include "common/PlainPng.h"
#include "common/RunLengthBmp.h"
#include "host/PlayerRun.h"
#include "host/RIRPrinter.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <QBuffer>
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
using benchmemory::residentMegabytes;
using benchmemory::resetPeak;

namespace {

constexpr int NestedFractions = 199;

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

// The picture of 4000 x 4000 in a 1 KB bitmap, as the text of a hotspot.
QByteArray largeHotspot()
{
    return "<hotspot img=\"" + rirtest::runLengthBmp(4000, 4000).toHex() + "\"/>";
}

QByteArray choiceHoldingALargePicture()
{
    return oneStep("<multchoice name=\"m\"><answer correct=\"1\"><rvxml><document>" + largeHotspot()
                       + "</document></rvxml></answer></multchoice>",
                   placed("m", 1));
}

// An essay and the answer its review data gives: the picture `hotspots` times.
QByteArray essay() { return oneStep("<essay name=\"es\"/>", placed("es", 1)); }
QByteArray essayAnswer(int hotspots)
{
    return "<kvxreviewdata><data name=\"es\"><rvxml><document>" + largeHotspot().repeated(hotspots)
        + "</document></rvxml></data></kvxreviewdata>";
}

QByteArray bulletsOfALargePicture(int bullets)
{
    QByteArray images, text;
    for (int i = 0; i < bullets; ++i) {
        images += "<img>" + rirtest::runLengthBmp(4000, 4000).toHex() + "</img>";
        text += "<text>item</text><bullet img=\"" + QByteArray::number(i) + "\"/>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rir version=\"4.0\">\n"
           "<meta name=\"problemtype\" value=\"exercise\"/>\n<windows><window name=\"work\"><step name=\"s0\"><rvxml><bullets>"
        + images + "</bullets><document>" + text
        + "</document></rvxml></step></window></windows>\n<layout type=\"full\"><frame window=\"work\"/></layout>\n"
          "<controller><display step=\"s0\"/></controller>\n</rir>\n";
}

// A grey progressive JPEG of 4000 x 4000 whose first scan of coefficients comes again until it
// has 48 scans, near the most the document's account lets a picture that large decode in (its
// Huffman tables fitted, so that forty copies make a document under 4 MB).
QByteArray jpegOfManyScans()
{
    QImage image(4000, 4000, QImage::Format_Grayscale8);
    image.fill(128);
    const QByteArray jpeg = rirtest::progressiveJpeg(image, true);
    const qsizetype first = jpeg.indexOf("\xFF\xDA"), second = jpeg.indexOf("\xFF\xDA", first + 2),
                    third = jpeg.indexOf("\xFF\xDA", second + 2);
    return jpeg.left(third) + jpeg.mid(second, third - second).repeated(46) + "\xFF\xD9";
}

QByteArray imagesOf(const char* className, const QByteArray& file, int copies)
{
    return oneStep({}, ("<image class=\"" + QByteArray(className) + "\" img=\"" + file.toHex() + "\"/>").repeated(copies));
}

// The picture of 4000 x 4000 as 200 images, each at a size of its own (10 x 10 to 209 x 209).
QByteArray onePictureInManySizes(int sizes)
{
    const QByteArray hex = rirtest::runLengthBmp(4000, 4000).toHex();
    QByteArray text;
    for (int i = 0; i < sizes; ++i)
        text += "<image class=\"TBitmap\" width=\"" + QByteArray::number(10 + i) + "\" height=\""
            + QByteArray::number(10 + i) + "\" img=\"" + hex + "\"/>";
    return oneStep({}, text);
}

// The picture of 4000 x 4000 drawn transparent at 60 x 60 `keys` times, each with a colour of
// its table of its own as the key (the first the colour of most of its pixels).
QByteArray transparentCopies(int keys)
{
    const QByteArray hex = rirtest::runLengthBmp(4000, 4000).toHex();
    QByteArray text;
    for (int k = 0; k < keys; ++k) {
        // Entry k of the table is red 255 - k, green k, blue k.
        const quint32 color = (quint32(k) << 16) | (quint32(k) << 8) | quint32(255 - k);
        text += "<image class=\"TBitmap\" transparent=\"1\" transparentmode=\"fixed\" transparentcolor=\"$"
            + QByteArray::number(color, 16).rightJustified(8, '0').toUpper() + "\" width=\"60\" height=\"60\" img=\""
            + hex + "\"/>";
    }
    return oneStep({}, text);
}

QByteArray graphPlacedWithPoints(int times)
{
    return oneStep("<xygraph name=\"g\" size=\"custom\" width=\"2000\" height=\"2000\" grid=\"1\"><xaxis min=\"-8\" "
                   "max=\"8\"/><yaxis min=\"-8\" max=\"8\"/><plot type=\"function\" fx=\"x^2-3\"/></xygraph><xycursor "
                   "name=\"c\" graph=\"g\" startx=\"0\" starty=\"0\" show=\"1\"><points><pt x=\"2\" y=\"3\"/><pt x=\"-2\" "
                   "y=\"3\"/></points></xycursor>",
                   placed("g", times) + placed("c", 1));
}

QByteArray figures(int count, int width, int height)
{
    QByteArray objects, text;
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "f" + QByteArray::number(i);
        objects += "<figure name=\"" + name + "\" width=\"" + QByteArray::number(width) + "\" height=\""
            + QByteArray::number(height) + "\"><line originx=\"0\" originy=\"0\" width=\"" + QByteArray::number(width)
            + "\" height=\"" + QByteArray::number(height) + "\"/></figure>";
        text += "<control br=\"0\">" + name + "</control>";
    }
    return oneStep(objects, text);
}

// `fields` answer fields, f0, f1, ..., each with the attributes `attributes` and placed once
// by a control item with `placing`.
QByteArray answerFields(int fields, const QByteArray& attributes = {}, const QByteArray& placing = {})
{
    QByteArray objects, text;
    for (int i = 0; i < fields; ++i) {
        objects += "<field name=\"f" + QByteArray::number(i) + "\"" + attributes + "/>";
        text += "<control" + placing + ">f" + QByteArray::number(i) + "</control>";
    }
    return oneStep(objects, text);
}
// The review data that gives each of `fields` fields an answer of fractions nested as deep as
// the reader takes (a field about 1216 x 3622 px on the screen).
QByteArray nestedFractionAnswers(int fields)
{
    QByteArray data = "<kvxreviewdata>";
    for (int i = 0; i < fields; ++i)
        data += "<data name=\"f" + QByteArray::number(i) + "\" value=\"" + QByteArray("@DIV{").repeated(NestedFractions)
            + "1" + QByteArray(";2}").repeated(NestedFractions) + "\"/>";
    return data + "</kvxreviewdata>";
}

// The picture of 4000 x 4000 as 200 images of 251 to 450 x 20: each size on paper is made from
// the picture's halving of 2000 x 2000.
QByteArray onePictureInSizesFromItsHalving(int sizes)
{
    const QByteArray hex = rirtest::runLengthBmp(4000, 4000).toHex();
    QByteArray text;
    for (int i = 0; i < sizes; ++i)
        text += "<image class=\"TBitmap\" width=\"" + QByteArray::number(251 + i) + "\" height=\"20\" img=\"" + hex
            + "\"/>";
    return oneStep({}, text);
}

// The picture of 4000 x 4000 drawn transparent `copies` times at `side` x `side` (0: its own
// size), each with a key colour of its own, or all with one when `oneKey`.
QByteArray transparentCopiesAt(int copies, int side, bool oneKey)
{
    const QByteArray hex = rirtest::runLengthBmp(4000, 4000).toHex();
    const QByteArray size =
        side > 0 ? " width=\"" + QByteArray::number(side) + "\" height=\"" + QByteArray::number(side) + "\"" : QByteArray();
    QByteArray text;
    for (int k = 0; k < copies; ++k) {
        const int key = oneKey ? 0 : k;
        const quint32 color = (quint32(key) << 16) | (quint32(key) << 8) | quint32(255 - key);
        text += "<image class=\"TBitmap\" transparent=\"1\" transparentmode=\"fixed\" transparentcolor=\"$"
            + QByteArray::number(color, 16).rightJustified(8, '0').toUpper() + "\"" + size + " img=\"" + hex + "\"/>";
    }
    return oneStep({}, text);
}

// One numeric answer field placed `times` times in a row, or `times` fields of their own.
QByteArray oneFieldPlaced(int times)
{
    return oneStep("<field name=\"f\" rule=\"numeric\"/>", QByteArray("<control br=\"0\">f</control>").repeated(times));
}
QByteArray fieldsOfTheirOwn(int fields)
{
    return answerFields(fields, " rule=\"numeric\"", " br=\"0\"");
}

// Review data of the socratic example that replay `steps` steps: the hint that leads to the
// discount's step, and on from there back to the question, over and over.
QByteArray socraticReplay(int steps)
{
    QByteArray list;
    for (int i = 0; i < steps; ++i)
        list += i % 2 == 0 ? "<socstep navto=\"disc\"/>" : "<socstep navto=\"&lt;nextstep&gt;\"/>";
    return "<kvxreviewdata state=\"waitinginput\" step=\"q\" socmaxpoints=\"100\" socpointmult=\"1\"><socraticsteps>"
        + list + "</socraticsteps></kvxreviewdata>";
}

QByteArray exampleFile(const QString& name)
{
    QFile file(QStringLiteral(RIR_SOURCE_DIR "/examples/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The pages of a PDF file this process wrote (0: none).
int pdfPages(const QString& pdf)
{
    QFile file(pdf);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    int pages = 0;
    for (qsizetype at = bytes.indexOf("/Type /Page"); at >= 0; at = bytes.indexOf("/Type /Page", at + 1))
        if (bytes.mid(at + 11, 1) != "s")
            ++pages;
    return pages;
}

// A PDF printer at 600 dots per inch on `paper`.
void setUpPdf(QPrinter& qprinter, const QString& file, QPageSize::PageSizeId paper)
{
    qprinter.setOutputFormat(QPrinter::PdfFormat);
    qprinter.setOutputFileName(file);
    qprinter.setResolution(600);
    qprinter.setPageSize(QPageSize(paper));
    qprinter.setFullPage(true);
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

// The problems of a print, made again for each iteration (not timed): those it owns and the
// list it prints, which may name one of them more than once.
struct PrintList {
    std::vector<std::unique_ptr<QWidget>> displays;
    std::vector<std::unique_ptr<TTDXProblem>> owned;
    std::vector<TTDXProblem*> list;
};

// Prints the problems `load` gives (one alone, more as an assignment, with its answer sheet and
// key unless `noKey`, every step of each, as a worksheet prints) to a PDF file at 600 dots per inch on
// `paper`; only the print is timed. "print_MB" is the peak above what the process held before
// the print, "pages" the pages printed, "refused" 1 when the print was refused, "pixels_M" and
// "controls" what the print's pictures took (up to where a refused print stopped).
void printList(benchmark::State& state, const std::function<void(PrintList&, QWidget&)>& load,
               QPageSize::PageSizeId paper = QPageSize::Letter, bool noKey = false)
{
    QTemporaryDir dir;
    qputenv("TMPDIR", dir.path().toUtf8());
    benchproblems::Panel panel;
    QPrinter qprinter(QPrinter::HighResolution);
    setUpPdf(qprinter, dir.filePath(QStringLiteral("out.pdf")), paper);
    double peak = 0, added = 0;
    int pages = 0, refused = 0;
    TTDXPrinter::Cost cost;
    for (auto _ : state) {
        state.PauseTiming();
        PrintList problems;
        load(problems, panel.widget);
        TTDXPrinter printer;
        printer.SetPrinter(&qprinter);
        printer.OnPrintDialog = [](QPrinter&) { return true; };
        const double before = residentMegabytes();
        resetPeak();
        state.ResumeTiming();
        try {
            if (problems.list.size() == 1) {
                printer.SetProblem(problems.list[0]);
                printer.PrintWithDialog();
            } else {
                printer.AnswerSheet = !noKey;
                printer.QuestionAnswers = !noKey;
                printer.EveryStep = true;
                printer.PrintAssignment(problems.list, nullptr, false);
            }
        } catch (const std::exception& e) {
            refused = 1;
            // Why, for a print that was not meant to be refused.
            qWarning("Refused: %s", e.what());
        }
        state.PauseTiming();
        peak = std::max(peak, peakMegabytes());
        added = std::max(added, peakMegabytes() - before);
        pages = pdfPages(qprinter.outputFileName());
        cost = printer.LastCost();
        QFile::remove(qprinter.outputFileName());
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["print_MB"] = added;
    state.counters["pages"] = pages;
    state.counters["refused"] = refused;
    state.counters["pixels_M"] = double(cost.Pixels) / 1e6;
    state.counters["controls"] = double(cost.Controls);
}

// Loads and shows each document (with its review data, when it has some) and prints them as
// printList does.
void printProblems(benchmark::State& state, const std::vector<std::pair<QByteArray, QByteArray>>& docs,
                   QPageSize::PageSizeId paper = QPageSize::Letter, bool homework = false)
{
    printList(
        state,
        [&](PrintList& problems, QWidget& panel) {
            for (const auto& [doc, review] : docs) {
                problems.displays.push_back(std::make_unique<QWidget>(&panel));
                problems.displays.back()->resize(panel.size());
                problems.owned.push_back(std::make_unique<TTDXProblem>());
                problems.owned.back()->HomeworkMode = homework;
                problems.owned.back()->LoadFromBytes(doc);
                if (!review.isEmpty())
                    problems.owned.back()->LoadReviewDataFromBytes(review);
                problems.owned.back()->Display(problems.displays.back().get());
                problems.list.push_back(problems.owned.back().get());
            }
        },
        paper);
}

// Loads and shows the document, then prints it to a PDF file at 600 dots per inch (only the
// print timed).
void loadAndPrint(benchmark::State& state, const QByteArray& doc, const QByteArray& review = {})
{
    printProblems(state, {{doc, review}});
}

void BM_BundledAssignmentWithKeyPrinted(benchmark::State& state)
{
    static const QStringList files = {
        QStringLiteral("sample-problem.xml"),         QStringLiteral("triangle-figure.xml"),
        QStringLiteral("multiple-choice.xml"),        QStringLiteral("fill-in-essay.xml"),
        QStringLiteral("savings-plan.xml"),           QStringLiteral("journal-entry.xml"),
        QStringLiteral("budget-charts.xml"),          QStringLiteral("function-graph.xml"),
        QStringLiteral("histogram-normal.xml"),       QStringLiteral("number-line-and-point.xml"),
        QStringLiteral("drawn-line-and-parabola.xml"), QStringLiteral("slope-explorer.xml")};
    static const QPageSize::PageSizeId papers[] = {QPageSize::A4, QPageSize::Letter, QPageSize::A5, QPageSize::A6};
    static const char* const names[] = {"A4", "Letter", "A5", "A6"};
    std::vector<std::pair<QByteArray, QByteArray>> docs;
    for (const QString& f : files)
        docs.emplace_back(exampleFile(f), QByteArray());
    printProblems(state, docs, papers[state.range(0)]);
    state.SetLabel(names[state.range(0)]);
}
void BM_OnePictureInSizesFromItsHalvingPrinted(benchmark::State& state)
{
    loadAndPrint(state, onePictureInSizesFromItsHalving(200));
}
void BM_TransparentKeysFullSizePrinted(benchmark::State& state)
{
    loadAndPrint(state, transparentCopiesAt(int(state.range(0)), 0, false));
}
void BM_TransparentKeysAt500Printed(benchmark::State& state)
{
    loadAndPrint(state, transparentCopiesAt(int(state.range(0)), 500, false));
}
void BM_TransparentOneKeyFullSizePrinted(benchmark::State& state)
{
    loadAndPrint(state, transparentCopiesAt(int(state.range(0)), 0, true));
}
void BM_OneFieldPlacedManyTimesPrinted(benchmark::State& state) { loadAndPrint(state, oneFieldPlaced(int(state.range(0)))); }
void BM_FieldsOfTheirOwnPrinted(benchmark::State& state) { loadAndPrint(state, fieldsOfTheirOwn(int(state.range(0)))); }
void BM_ReplayedSocraticPrinted(benchmark::State& state)
{
    // A homework item replays the hints chosen.
    printProblems(state, {{exampleFile(QStringLiteral("socratic-sale.xml")), socraticReplay(int(state.range(0)))}},
                  QPageSize::Letter, true);
}

// An item of two multiple choices of 37 answers each, a line an answer: with its key about
// 15,000,000 pixels on paper, within what one item may take.
QByteArray twoLongChoices()
{
    QByteArray objects, text;
    for (int c = 0; c < 2; ++c) {
        objects += "<multchoice name=\"m" + QByteArray::number(c) + "\">";
        for (int a = 0; a < 37; ++a)
            objects += "<answer" + QByteArray(a == 0 ? " correct=\"1\"" : "") + "><rvxml><document><text>Answer "
                + QByteArray::number(a) + " of a long list of answers that runs across the frame</text></document></rvxml></answer>";
        objects += "</multchoice>";
        text += "<control>m" + QByteArray::number(c) + "</control>";
    }
    return oneStep(objects, text);
}

// A list printed through the player program, as a teacher prints one: the documents `files`
// (name and bytes) in a folder of their own, a list of kind `root` (a worksheet, a test, a
// homework) naming `order` of them, and PrintFull(`options`) to a PDF file on Letter paper
// (after every item is shown in turn, when `walked`). The
// row's time is the player's processor time for the whole run (its start, the list, the
// print); "peak_MB" is its peak resident size, "pages" the pages printed, "items" those of the
// list and "refused" 1 when PrintFull answered an error (said in the output).
void printThroughThePlayer(benchmark::State& state, std::vector<std::pair<QString, QByteArray>> files,
                           const QStringList& order, const QString& options = QStringLiteral("answersheet,questionanswers"),
                           const QByteArray& root = "navigation", bool walked = false, bool print = true)
{
    QTemporaryDir dir;
    for (const auto& [name, bytes] : files) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            state.SkipWithError("cannot write the list's files");
            return;
        }
    }
    // Let go before the player starts: the process it is forked from counts in its peak.
    files = {};
    QByteArray list = "<" + root + ">";
    for (qsizetype i = 0; i < order.size(); ++i)
        list += "<ex id=\"" + QByteArray::number(i + 1) + "\" idalias=\"" + order[i].toUtf8() + "\" title=\"Item "
            + QByteArray::number(i + 1) + "\"/>";
    list += "</" + root + ">";
    QByteArray lines;
    for (qsizetype i = 0; walked && i < order.size(); ++i)
        lines += "CurQuestion = " + QByteArray::number(i + 1) + "\n";
    if (print)
        lines += "PrintFull(\"" + options.toUtf8() + "\")\n";
    lines += "quit\n";
    QFile listFile(dir.filePath(QStringLiteral("list.xml"))), script(dir.filePath(QStringLiteral("print.txt")));
    if (!listFile.open(QIODevice::WriteOnly) || listFile.write(list) != list.size() || !script.open(QIODevice::WriteOnly)
        || script.write(lines) <= 0) {
        state.SkipWithError("cannot write the list");
        return;
    }
    listFile.close();
    script.close();
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    double peak = 0, cpu = 0;
    int pages = 0, refused = 0;
    for (auto _ : state) {
        const rirtest::MeasuredRun r = rirtest::runPlayerMeasured(
            {QStringLiteral("--print-to"), pdf, QStringLiteral("LocalAssignment=") + listFile.fileName(),
             QStringLiteral("--script"), script.fileName()},
            dir.path(), {QStringLiteral("PAPERSIZE=letter")});
        if (r.cpuSeconds < 0) {
            state.SkipWithError("the player did not end");
            return;
        }
        state.SetIterationTime(r.cpuSeconds);
        cpu = r.cpuSeconds;
        peak = std::max(peak, r.peakMB);
        pages = pdfPages(pdf);
        refused = !print || r.lines.contains(QStringLiteral("PrintFull: done")) ? 0 : 1;
        // Why, for a print that was not meant to be refused.
        for (const QString& line : r.lines)
            if (line.startsWith(QStringLiteral("error: ")))
                qWarning("%s", qUtf8Printable(line.left(400)));
        QFile::remove(pdf);
    }
    state.counters["peak_MB"] = peak;
    state.counters["pages"] = pages;
    state.counters["items"] = double(order.size());
    state.counters["refused"] = refused;
    if (walked && !order.isEmpty())
        state.counters["ms_an_item"] = cpu * 1000 / double(order.size());
}

// A list naming one document `items` times.
void printOneDocumentThroughThePlayer(benchmark::State& state, const QByteArray& doc, int items,
                                      const QString& options = QStringLiteral("answersheet,questionanswers"))
{
    printThroughThePlayer(state, {{QStringLiteral("item.xml"), doc}}, QStringList(items, QStringLiteral("item.xml")),
                          options);
}

// A list naming the item of two long choices again and again, each item loaded as its turn
// comes.
void BM_ManyItemsOfManyPixelsPrinted(benchmark::State& state)
{
    printOneDocumentThroughThePlayer(state, twoLongChoices(), int(state.range(0)));
}

// A problem of a few dozen KB: a PNG of 3990 x 3990 (a grid, two colours) shown 200 x 200, and an
// answer field.
QByteArray onePictureProblem()
{
    // Written here, deflated at its best: a grid line every 100 pixels, a few KB of PNG.
    constexpr int side = 3990;
    constexpr int rowBytes = (side + 7) / 8;
    QByteArray raw;
    raw.reserve((rowBytes + 1) * side);
    for (int y = 0; y < side; ++y) {
        QByteArray row(rowBytes, y % 100 == 0 ? '\xff' : '\0');
        if (y % 100 != 0)
            for (int x = 0; x < side; x += 100)
                row[x >> 3] = char(uchar(row[x >> 3]) | (0x80 >> (x & 7)));
        raw += '\0';   // no filter
        raw += row;
    }
    const QByteArray png = rirtest::pngOf(side, side, 1, 0, raw, 9);   // one bit a pixel, grey
    return oneStep("<field name=\"f\" rule=\"numeric\"><solution><expr>2</expr></solution></field>",
                   "<text>The grid:</text><image class=\"TPngImage\" width=\"200\" height=\"200\" img=\"" + png.toHex()
                       + "\"/><text>How many? </text><control br=\"0\">f</control>");
}
void BM_ListOfOnePictureProblemPrinted(benchmark::State& state)
{
    static const QByteArray doc = onePictureProblem();
    printOneDocumentThroughThePlayer(state, doc, int(state.range(0)));
    state.counters["doc_KB"] = double(doc.size()) / 1024;
}
// The same problem as a test of 40 items, which the print knows only by their places (each
// its own id): the items that show the same picture share the one decoded first all the same.
void BM_TestOfOnePictureProblemPrinted(benchmark::State& state)
{
    static const QByteArray doc = onePictureProblem();
    printThroughThePlayer(state, {{QStringLiteral("item.xml"), doc}},
                          QStringList(int(state.range(0)), QStringLiteral("item.xml")),
                          QStringLiteral("answersheet,questionanswers"), "testresults");
}
// A worksheet of the bundled sample problem, with its answer sheet.
void BM_WorksheetOfTheSampleProblemPrinted(benchmark::State& state)
{
    printOneDocumentThroughThePlayer(state, exampleFile(QStringLiteral("sample-problem.xml")), int(state.range(0)),
                                     QStringLiteral("answersheet"));
}
// A worksheet whose items each show a picture of their own: a file of `side` x `side` pixels in
// the list's folder (a few dozen KB, 4 bytes a pixel decoded) shown at `shown` x `shown`, and an
// answer field; with its answer sheet unless `noKey`; a homework whose items are each shown
// first when `walked`.
void printPicturesOfTheirOwn(benchmark::State& state, int items, int side, int shown, bool noKey, bool walked = false,
                             bool largeFiles = false)
{
    std::vector<std::pair<QString, QByteArray>> files;
    QStringList order;
    for (int i = 0; i < items; ++i) {
        // A PNG of a few dozen KB, or a bitmap of 3 bytes a pixel (26 MB at 3000 x 3000).
        const QString picture = largeFiles ? QStringLiteral("p%1.bmp").arg(i) : QStringLiteral("p%1.png").arg(i);
        if (largeFiles) {
            QImage bitmap(side, side, QImage::Format_RGB888);
            bitmap.fill(QColor(i % 256, 90, 200));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            bitmap.save(&buffer, "BMP");
            files.emplace_back(picture, bytes);
        } else {
            files.emplace_back(picture, rirtest::plainPng(side, side, i + 1));
        }
        const QByteArray size = QByteArray::number(shown);
        files.emplace_back(QStringLiteral("item%1.xml").arg(i),
                           oneStep("<field name=\"f\" rule=\"numeric\"><solution><expr>2</expr></solution></field>",
                                   "<text>Item " + QByteArray::number(i + 1) + "</text><image class=\""
                                       + (largeFiles ? "TBitmap" : "TPngImage") + "\" width=\""
                                       + size + "\" height=\"" + size + "\" imgsource=\"" + picture.toUtf8()
                                       + "\"/><text>How many? </text><control br=\"0\">f</control>"));
        order << QStringLiteral("item%1.xml").arg(i);
    }
    printThroughThePlayer(state, std::move(files), order, noKey ? QString() : QStringLiteral("answersheet"),
                          walked ? "HomeworkResults" : "navigation", walked);
}
// Items each with a picture of 3000 x 3000 of their own shown at 200 x 200, with the answer
// sheet: the print holds one item's at a time.
void BM_ListOfPicturesOfTheirOwnPrinted(benchmark::State& state)
{
    printPicturesOfTheirOwn(state, int(state.range(0)), 3000, 200, false);
}
// The same as a homework whose items are each shown before the print: an item not on the
// screen holds no decoded picture, so the print holds one item's at a time all the same.
void BM_HomeworkOfPicturesOfTheirOwnWalkedAndPrinted(benchmark::State& state)
{
    printPicturesOfTheirOwn(state, int(state.range(0)), 3000, 200, false, true);
}
// The same with pictures of 26 MB files (bitmaps): an item not on the screen keeps its files'
// bytes out of memory, so that 16 items take about what 4 do.
void BM_HomeworkOfLargePictureFilesWalkedAndPrinted(benchmark::State& state)
{
    printPicturesOfTheirOwn(state, int(state.range(0)), 3000, 200, false, true, true);
}
// A homework of the bundled sample problem, each of its items shown in turn, not printed: the
// player's processor time ("Time", its start included) and peak; a move should not take longer
// in a longer list ("ms_an_item": the time over the items).
void BM_HomeworkOfTheSampleProblemWalked(benchmark::State& state)
{
    const int items = int(state.range(0));
    printThroughThePlayer(state, {{QStringLiteral("item.xml"), exampleFile(QStringLiteral("sample-problem.xml"))}},
                          QStringList(items, QStringLiteral("item.xml")), QString(), "HomeworkResults", true, false);
}
// 100 items each with a picture of 4000 x 4000 of their own shown at 40 x 40, without answers: as
// a whole past the print's pixels for paper (each picture is halved for paper four times).
void BM_ListOfLargePicturesOfTheirOwnPrinted(benchmark::State& state)
{
    printPicturesOfTheirOwn(state, int(state.range(0)), 4000, 40, true);
}
// Every example problem, `times` times in turn, printed with its answer sheet.
void BM_EveryExampleRepeatedPrintedWithKey(benchmark::State& state)
{
    std::vector<std::pair<QString, QByteArray>> files;
    QStringList examples;
    for (const QString& name : QDir(QStringLiteral(RIR_SOURCE_DIR "/examples")).entryList({QStringLiteral("*.xml")}))
        if (name != u"assignment.xml" && name != u"test.xml") {
            files.emplace_back(name, exampleFile(name));
            examples << name;
        }
    QStringList order;
    for (int round = 0; round < int(state.range(0)); ++round)
        order += examples;
    printThroughThePlayer(state, files, order, QStringLiteral("answersheet"));
}

// An item of 1,500 lines of text, about 33 pages, without a key; the list names one such item
// again and again.
void BM_ManyItemsOfManyPagesPrinted(benchmark::State& state)
{
    printOneDocumentThroughThePlayer(
        state, oneStep({}, QByteArray("<text>A line of the item, a sentence of a few words.</text>").repeated(1500)),
        int(state.range(0)), QString());
}
// One answer field placed 4,000 times (pictured once, 4,000 controls made), without a key; the
// list names one such item again and again.
void BM_ManyItemsOfManyControlsPrinted(benchmark::State& state)
{
    printOneDocumentThroughThePlayer(state, oneFieldPlaced(4000), int(state.range(0)), QString());
}

// The function graph example with its plot's fx nested `levels` deep around operators:
// ~a*(x-((...~h...))^2+~k.
QByteArray plotNestedDeeply(int levels)
{
    const QByteArray fx = "~a*(x-" + QByteArray(levels - 1, '(') + "~h" + QByteArray(levels - 1, ')') + ")^2+~k";
    QByteArray doc = exampleFile(QStringLiteral("function-graph.xml"));
    return doc.replace("fx=\"~a*(x-~h)^2+~k\"", "fx=\"" + fx + "\"");
}
// The player run in `dir` with `args` and the console lines `lines` (then quit), measured: its
// processor time for the whole run and its peak resident size; `done` counts the lines it
// printed that hold it.
void runThePlayer(benchmark::State& state, const QTemporaryDir& dir, QStringList args, const QByteArray& lines,
                  const QString& done)
{
    QFile script(dir.filePath(QStringLiteral("lines.txt")));
    if (!script.open(QIODevice::WriteOnly) || script.write(lines + "quit\n") <= 0) {
        state.SkipWithError("cannot write the script");
        return;
    }
    script.close();
    args << QStringLiteral("--script") << script.fileName();
    double peak = 0;
    qsizetype said = 0;
    for (auto _ : state) {
        const rirtest::MeasuredRun r =
            rirtest::runPlayerMeasured(args, QStringLiteral(RIR_SOURCE_DIR), {QStringLiteral("PAPERSIZE=letter")});
        if (r.cpuSeconds < 0) {
            state.SkipWithError("the player did not end");
            return;
        }
        state.SetIterationTime(r.cpuSeconds);
        peak = std::max(peak, r.peakMB);
        said = r.lines.filter(done).size();
    }
    state.counters["peak_MB"] = peak;
    state.counters["lines"] = double(said);
}
// A page of `names` parameters the control lacks (561,564 fill the 16 MiB a page may be) and a
// Source, to the problem shown and the player quit: every name is said in its own line.
void BM_PageOfManyUnknownNamesShown(benchmark::State& state)
{
    QTemporaryDir dir;
    QFile page(dir.filePath(QStringLiteral("page.html")));
    QByteArray html = "<html><body><object>\n<param name=Source value=examples/sample-problem.xml>\n";
    for (int i = 0; i < int(state.range(0)); ++i)
        html += "<param name=N" + QByteArray::number(i) + " value=v>\n";
    html += "</object></body></html>\n";
    if (!page.open(QIODevice::WriteOnly) || page.write(html) != html.size()) {
        state.SkipWithError("cannot write the page");
        return;
    }
    page.close();
    state.counters["page_MB"] = double(html.size()) / (1024 * 1024);
    runThePlayer(state, dir, {QStringLiteral("--page"), page.fileName()}, {},
                 QStringLiteral("error: the control has no parameter "));
}
// PrintText of one line of `letters` letters without a blank, to a PDF file.
void BM_PrintTextOfOneLongWordPrinted(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("text.pdf"));
    runThePlayer(state, dir, {QStringLiteral("--print-to"), pdf, QStringLiteral("Source=examples/sample-problem.xml")},
                 "PrintText(\"" + QByteArray(int(state.range(0)), 'x') + "\")\n", QStringLiteral("PrintText -> True"));
    state.counters["pages"] = pdfPages(pdf);
}
// A worksheet of a problem a little longer than a page, with an answer field, printed with its
// answer sheet: its question pages stay within the print's 5,000 pages, and its answer pages
// take it past them.
void BM_WorksheetPastItsPagesWithItsAnswersRefused(benchmark::State& state)
{
    printOneDocumentThroughThePlayer(
        state,
        oneStep("<field name=\"f\" rule=\"numeric\"><solution><expr>2</expr></solution></field>",
                QByteArray("<text>A line of the item, a sentence of a few words.</text>").repeated(55) +
                    "<text>How many? </text><control br=\"0\">f</control>"),
        int(state.range(0)), QStringLiteral("answersheet"));
}

void BM_PlotNestedDeeplyShown(benchmark::State& state) { loadAndShow(state, plotNestedDeeply(int(state.range(0)))); }
void BM_PlotNestedDeeplyPrinted(benchmark::State& state) { loadAndPrint(state, plotNestedDeeply(int(state.range(0)))); }

void BM_BarChart(benchmark::State& state) { loadAndShow(state, oneStep(barChart(int(state.range(0))), placed("c", 1))); }
void BM_BarChartPlacedFortyTimes(benchmark::State& state) { loadAndShow(state, oneStep(barChart(1000), placed("c", 40))); }
void BM_PieChart(benchmark::State& state) { loadAndShow(state, oneStep(pieChart(int(state.range(0))), placed("c", 1))); }
void BM_PieChartPrinted(benchmark::State& state) { loadAndPrint(state, oneStep(pieChart(int(state.range(0))), placed("c", 1))); }
void BM_TablesAtTheCellLimitShown(benchmark::State& state) { loadAndShow(state, tablesAtTheCellLimit()); }
void BM_TablesAtTheCellLimitPrinted(benchmark::State& state) { loadAndPrint(state, tablesAtTheCellLimit()); }
void BM_PicturesOfManyFontsShown(benchmark::State& state) { loadAndShow(state, picturesOfManyFonts()); }
void BM_PicturesOfManyFontsPrinted(benchmark::State& state) { loadAndPrint(state, picturesOfManyFonts()); }
void BM_ChoiceOfALargePictureShown(benchmark::State& state) { loadAndShow(state, choiceHoldingALargePicture()); }
void BM_ChoiceOfALargePicturePrinted(benchmark::State& state) { loadAndPrint(state, choiceHoldingALargePicture()); }
void BM_EssayOfALargePicturePrinted(benchmark::State& state)
{
    loadAndPrint(state, essay(), essayAnswer(int(state.range(0))));
}
void BM_LargePictureAsFortyHotspotsPrinted(benchmark::State& state) { loadAndPrint(state, oneStep({}, largeHotspot().repeated(40))); }
void BM_LargePictureAsEightBulletsPrinted(benchmark::State& state) { loadAndPrint(state, bulletsOfALargePicture(8)); }
void BM_LargePictureAsEightImagesPrinted(benchmark::State& state)
{
    loadAndPrint(state, imagesOf("TBitmap", rirtest::runLengthBmp(4000, 4000), 8));
}
void BM_FortyCopiesOfAJpegOfManyScansPrinted(benchmark::State& state)
{
    loadAndPrint(state, imagesOf("TJPEGImage", jpegOfManyScans(), 40));
}
void BM_OnePictureInTwoHundredSizesPrinted(benchmark::State& state) { loadAndPrint(state, onePictureInManySizes(200)); }
void BM_TransparentKeysShown(benchmark::State& state) { loadAndShow(state, transparentCopies(int(state.range(0)))); }
void BM_TransparentKeysPrinted(benchmark::State& state) { loadAndPrint(state, transparentCopies(int(state.range(0)))); }
void BM_GraphPlacedWithPointsPrinted(benchmark::State& state) { loadAndPrint(state, graphPlacedWithPoints(20)); }
void BM_NestedFractionFieldsPrinted(benchmark::State& state)
{
    const int fields = int(state.range(0));
    loadAndPrint(state, answerFields(fields), nestedFractionAnswers(fields));
}
void BM_LargeFigurePrinted(benchmark::State& state) { loadAndPrint(state, figures(1, 4000, 4000)); }
void BM_SmallFiguresPrinted(benchmark::State& state) { loadAndPrint(state, figures(5000, 40, 30)); }

} // namespace

BENCHMARK(BM_BarChart)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BarChartPlacedFortyTimes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PieChart)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PieChartPrinted)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TablesAtTheCellLimitShown)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TablesAtTheCellLimitPrinted)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PicturesOfManyFontsShown)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PicturesOfManyFontsPrinted)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ChoiceOfALargePictureShown)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ChoiceOfALargePicturePrinted)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EssayOfALargePicturePrinted)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LargePictureAsFortyHotspotsPrinted)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LargePictureAsEightBulletsPrinted)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LargePictureAsEightImagesPrinted)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FortyCopiesOfAJpegOfManyScansPrinted)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OnePictureInTwoHundredSizesPrinted)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TransparentKeysShown)->Arg(8)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TransparentKeysPrinted)->Arg(8)->Arg(40)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GraphPlacedWithPointsPrinted)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NestedFractionFieldsPrinted)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LargeFigurePrinted)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SmallFiguresPrinted)->Unit(benchmark::kMillisecond)->Iterations(1);
// Costly prints against the bundled assignment with its key, in the same run.
BENCHMARK(BM_BundledAssignmentWithKeyPrinted)->DenseRange(0, 3)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OnePictureInSizesFromItsHalvingPrinted)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TransparentKeysFullSizePrinted)->Arg(8)->Arg(40)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TransparentKeysAt500Printed)->Arg(40)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TransparentOneKeyFullSizePrinted)->Arg(40)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OneFieldPlacedManyTimesPrinted)->Arg(2000)->Arg(5000)->Arg(20000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FieldsOfTheirOwnPrinted)->Arg(2000)->Arg(5000)->Arg(9999)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ManyItemsOfManyPixelsPrinted)->Arg(50)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ManyItemsOfManyPagesPrinted)->Arg(50)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ManyItemsOfManyControlsPrinted)->Arg(50)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ListOfOnePictureProblemPrinted)->Arg(40)->Arg(80)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TestOfOnePictureProblemPrinted)->Arg(40)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WorksheetOfTheSampleProblemPrinted)->Arg(250)->Arg(2000)->Arg(2500)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ListOfPicturesOfTheirOwnPrinted)->Arg(4)->Arg(16)->Arg(32)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HomeworkOfPicturesOfTheirOwnWalkedAndPrinted)->Arg(4)->Arg(16)->Arg(32)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HomeworkOfLargePictureFilesWalkedAndPrinted)->Arg(4)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HomeworkOfTheSampleProblemWalked)->Arg(16)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ListOfLargePicturesOfTheirOwnPrinted)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EveryExampleRepeatedPrintedWithKey)->Arg(1)->Arg(25)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PageOfManyUnknownNamesShown)->Arg(200000)->Arg(561564)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PrintTextOfOneLongWordPrinted)->Arg(100000)->Arg(900000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WorksheetPastItsPagesWithItsAnswersRefused)->Arg(2480)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlotNestedDeeplyShown)->Arg(197)->Arg(199)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlotNestedDeeplyPrinted)->Arg(197)->Arg(199)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReplayedSocraticPrinted)->Arg(10000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(1);
