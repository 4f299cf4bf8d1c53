// Printed pages as a teacher gets them: every example problem printed to PDF from a panel as
// wide as the player's window, at several printer resolutions and paper sizes, holds every
// word of its statement with no ink outside the page's printable area; the process printer
// stays ready after a cancel, a failure or an error while drawing; whole assignments print
// every item (test, homework-free exercise list, answer sheet, scramble, question headers),
// and the progress window's Cancel prints nothing. The PDF pages are read back with
// poppler-utils (pdftotext, pdftoppm) and looked at for ink and text, not compared to pictures.
#include "HostTestSupport.h"
#include "PdfPage.h"
#include "PlayerRun.h"
#include "common/EmfWriter.h"
#include "common/RunLengthBmp.h"

#include "graphobjects/FormSDGrapher.h"
#include "graphobjects/SDGrapher.h"
#include "host/FormPrintPreview.h"
#include "host/FormPrintProgress.h"
#include "host/RIRPrinter.h"
#include "host/RIRProblemPanel.h"
#include "platform/imaging/Graphic.h"
#include "platform/printing/PagePicture.h"
#include "platform/richview/CustomRVData.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVReportHelper.h"
#include "platform/Exception.h"
#include "problem/RIRLayoutManager.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/TDXFramePanel.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

using namespace rir;
using namespace rirtest;

namespace {

const QString Examples = QStringLiteral(RIR_SOURCE_DIR "/examples");

bool havePoppler()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

// Where the pictures of the pages go, for a person to look at.
QString outputDir(const QString& name)
{
    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("print-pages/") + name);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// The pages as pictures at `dpi`, written as PNG files beside the PDF's copy in `dir`.
std::vector<QImage> pdfPages(const QString& pdf, int dpi, const QString& dir, const QString& stem)
{
    QFile::remove(QDir(dir).filePath(stem + QStringLiteral(".pdf")));
    QFile::copy(pdf, QDir(dir).filePath(stem + QStringLiteral(".pdf")));
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf, QDir(dir).filePath(stem)});
    p.waitForFinished(120000);
    std::vector<QImage> pages;
    for (const QString& png :
         QDir(dir).entryList({stem + QStringLiteral("-*.png")}, QDir::Files, QDir::Name))
        pages.emplace_back(QDir(dir).filePath(png));
    return pages;
}

// The box of every pixel darker than light grey.
QRect inkBox(const QImage& page)
{
    const QImage img = page.convertToFormat(QImage::Format_RGB32);
    int left = img.width(), right = -1, top = img.height(), bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qGray(row[x]) < 200) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The part of the paper that may hold ink: inside the margins (0.65 inch left, 0.6 right,
// 0.75 top), down to where the footer ends half an inch above the bottom edge; one pixel of
// smoothing allowed.
QRect printableArea(const QImage& page, int dpi)
{
    const auto px = [dpi](double inches) { return int(std::floor(inches * dpi)); };
    return QRect(QPoint(px(0.65) - 1, px(0.75) - 1),
                 QPoint(page.width() - px(0.6) + 1, page.height() - px(0.5) + 1));
}

// The words of a text (letters only, two or more), lower case.
QSet<QString> wordsOf(const QString& text)
{
    QSet<QString> words;
    const QString normal = text.normalized(QString::NormalizationForm_KC).toLower();
    static const QRegularExpression word(QStringLiteral("[[:alpha:]]{2,}"));
    for (auto it = word.globalMatch(normal); it.hasNext();)
        words.insert(it.next().captured());
    return words;
}

// The statement the problem shows: the text of every frame on the screen.
QString shownText(TTDXProblem& p)
{
    QString text;
    TTDXLayoutManager* lm = p.LayoutManager();
    for (int i = 0; i < lm->FrameCount(); ++i)
        if (TTDXFramePanel* panel = lm->GetFrame(i)->Panel(); panel && panel->View())
            text += panel->View()->RVData().plainText() + u'\n';
    return text;
}

int widestFrame(TTDXProblem& p)
{
    int widest = 0;
    TTDXLayoutManager* lm = p.LayoutManager();
    for (int i = 0; i < lm->FrameCount(); ++i)
        if (TTDXFramePanel* panel = lm->GetFrame(i)->Panel(); panel && panel->View())
            widest = std::max(widest, panel->View()->width());
    return widest;
}

QStringList exampleProblems()
{
    QStringList files = QDir(Examples).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    // The lists: the bundled assignment and the sample test.
    files.removeAll(QStringLiteral("assignment.xml"));
    files.removeAll(QStringLiteral("test.xml"));
    return files;
}

// The problem files of the bundled assignment, in its order.
QStringList assignmentFiles()
{
    QFile f(Examples + QStringLiteral("/assignment.xml"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(f.readAll());
    QStringList files;
    static const QRegularExpression alias(QStringLiteral("idalias=\"([^\"]+)\""));
    for (auto it = alias.globalMatch(xml); it.hasNext();)
        files << it.next().captured(1);
    return files;
}

// Checks a printed PDF: every page's ink inside the printable area, and every word of
// `statement` in its text. Returns the text.
QString checkPdf(const QString& pdf, const QString& statement, const QString& dir, const QString& stem)
{
    constexpr int Dpi = 50;
    const std::vector<QImage> pages = pdfPages(pdf, Dpi, dir, stem);
    EXPECT_FALSE(pages.empty()) << stem.toStdString();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const QRect ink = inkBox(pages[i]);
        const QRect area = printableArea(pages[i], Dpi);
        EXPECT_TRUE(ink.isNull() || area.contains(ink))
            << stem.toStdString() << " page " << i + 1 << ": ink " << ink.left() << "," << ink.top() << " - "
            << ink.right() << "," << ink.bottom() << " outside " << area.left() << "," << area.top() << " - "
            << area.right() << "," << area.bottom();
    }
    const QString text = pdfText(pdf);
    const QSet<QString> printed = wordsOf(text);
    QStringList missing;
    for (const QString& w : wordsOf(statement))
        if (!printed.contains(w))
            missing << w;
    EXPECT_TRUE(missing.isEmpty()) << stem.toStdString() << " lost: " << missing.join(u' ').toStdString();
    return text;
}

struct PagesFixture : ::testing::Test {
    QTemporaryDir dir;
    QByteArray oldTmp = qgetenv("TMPDIR");
    QPrinter qprinter{QPrinter::HighResolution};

    void SetUp() override
    {
        if (!havePoppler())
            GTEST_SKIP() << "pdftotext and pdftoppm (poppler-utils) are not installed";
        qputenv("TMPDIR", dir.path().toUtf8());
        usePrinter(300, QPageSize::Letter, false);
    }
    void TearDown() override { qputenv("TMPDIR", oldTmp); }

    void usePrinter(int dpi, QPageSize::PageSizeId size, bool landscape)
    {
        qprinter.setOutputFormat(QPrinter::PdfFormat);
        qprinter.setResolution(dpi);
        qprinter.setPageSize(QPageSize(size));
        qprinter.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        qprinter.setFullPage(true);
    }
    // The panel's printer on the test's PDF printer, the panel as wide as the player's
    // window: frames wider on the screen than the paper.
    TTDXPrinter* widePanelPrinter(FormFixture& f)
    {
        f.form.resize(1040, 720);
        QCoreApplication::processEvents();
        TTDXPrinter* printer = f.panel().Printer();
        printer->SetPrinter(&qprinter);
        printer->OnPrintDialog = [](QPrinter&) { return true; };
        return printer;
    }
    QString printTo(const QString& name)
    {
        const QString pdf = dir.filePath(name);
        QFile::remove(pdf);
        qprinter.setOutputFileName(pdf);
        return pdf;
    }
};

// Scrolls the problem's first frame through, as a student reads it, painting the window at each
// page: every picture of it is painted.
void readThrough(TTDXProblem& p, QWidget& window)
{
    QScrollBar* bar = p.LayoutManager()->GetFrame(0)->Panel()->View()->verticalScrollBar();
    for (int y = 0;; y += std::max(1, bar->pageStep())) {
        bar->setValue(y);
        window.grab();
        if (y >= bar->maximum())
            break;
    }
}

// Writes at `path` a problem of one step whose text is `body` (rich-text items) and returns the
// path.
QString writePicturesProblem(const QString& path, const QByteArray& body)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<rir version=\"4.0\"><meta name=\"problemtype\" value=\"exercise\"/><objects/><windows><window "
               "name=\"w\"><step name=\"s\"><rvxml><document>" + body + "</document></rvxml></step></window>"
               "</windows><layout type=\"full\"><frame window=\"w\"/></layout><controller><display step=\"s\"/>"
               "</controller></rir>");
    return path;
}

} // namespace

TEST_F(PagesFixture, EveryExampleProblemPrintsAllItsTextInsideThePage)
{
    FormFixture f;
    TTDXPrinter* printer = widePanelPrinter(f);
    const QString out = outputDir(QStringLiteral("examples"));
    int widest = 0;
    for (const QString& file : exampleProblems()) {
        f.panel().OpenFile(Examples + u'/' + file, false, false);
        processPosted();
        TTDXProblem* p = f.panel().Problem();
        ASSERT_TRUE(p) << file.toStdString();
        widest = std::max(widest, widestFrame(*p));
        const QString stem = QFileInfo(file).completeBaseName();
        const QString pdf = printTo(stem + QStringLiteral(".pdf"));
        printer->PrintWithDialog();
        ASSERT_TRUE(QFile::exists(pdf)) << file.toStdString();
        checkPdf(pdf, shownText(*p), out, stem);
    }
    // The Part's own width (the screen's, scaled) would not have fitted.
    EXPECT_GT(widest * 300 / 96, printer->ContentWidth() - printer->Across(0.75));
}

namespace {

// The tallest band of rows without ink inside the frame box of a one-frame page (the box's
// top and bottom lines are the rows inked across most of the content width).
int tallestBlankBandInFrame(const QImage& page)
{
    const QImage img = page.convertToFormat(QImage::Format_RGB32);
    const auto dark = [&img](int x, int y) { return qGray(img.pixel(x, y)) < 200; };
    int top = -1, bottom = -1, left = 0, right = 0;
    for (int y = 0; y < img.height(); ++y) {
        int count = 0, first = -1, last = -1;
        for (int x = 0; x < img.width(); ++x)
            if (dark(x, y)) {
                ++count;
                first = first < 0 ? x : first;
                last = x;
            }
        if (count > img.width() / 2) {
            if (top < 0) {
                top = y;
                left = first;
                right = last;
            }
            bottom = y;
        }
    }
    if (top < 0 || bottom - top < 4)
        return -1;
    int tallest = 0, band = 0;
    for (int y = top + 2; y <= bottom - 2; ++y) {
        bool ink = false;
        for (int x = left + 3; x <= right - 3 && !ink; ++x)
            ink = dark(x, y);
        band = ink ? 0 : band + 1;
        tallest = std::max(tallest, band);
    }
    return tallest;
}

} // namespace

TEST_F(PagesFixture, AGrapherPrintsItsGraphWithoutTheScreensButtonAndTools)
{
    FormFixture f;
    TTDXPrinter* printer = widePanelPrinter(f);
    f.panel().OpenFile(Examples + QStringLiteral("/drawn-line-and-parabola.xml"), false, false);
    processPosted();
    TTDXProblem* p = f.panel().Problem();
    ASSERT_TRUE(p);
    auto* grapher = qobject_cast<TTDXSDGrapher*>(p->FindObject(QStringLiteral("drawing")));
    ASSERT_TRUE(grapher);
    const QPointer<TTDXSDGrapherButton> screen = grapher->Button();
    ASSERT_TRUE(screen);
    const QString pdf = printTo(QStringLiteral("grapher.pdf"));
    printer->PrintWithDialog();
    ASSERT_TRUE(QFile::exists(pdf));
    constexpr int Dpi = 100;
    const std::vector<QImage> pages = pdfPages(pdf, Dpi, outputDir(QStringLiteral("grapher")), QStringLiteral("grapher"));
    ASSERT_EQ(pages.size(), 1u);
    // The frame holds its text and the graph, and ends below the graph: no empty band where the
    // drawing tools stand on the screen, no "Draw graph" button under it. Lines of text stand
    // well under a fifth of an inch apart.
    const int blank = tallestBlankBandInFrame(pages[0]);
    EXPECT_GE(blank, 0);
    EXPECT_LT(blank, Dpi / 4) << "an empty band of " << blank << " px in the printed frame";
    // The grapher still works through its own button on the screen.
    EXPECT_TRUE(screen);
    EXPECT_EQ(grapher->Button(), screen.data());
    EXPECT_FALSE(screen->size().isEmpty());
}

TEST_F(PagesFixture, FramesFitEveryPrinterResolutionAndPaperSize)
{
    struct Geometry {
        int dpi;
        QPageSize::PageSizeId size;
        bool landscape;
        const char* name;
    };
    const Geometry rows[] = {
        {72, QPageSize::Letter, false, "letter-72"},   {150, QPageSize::A4, false, "a4-150"},
        {600, QPageSize::A5, false, "a5-600"},         {1200, QPageSize::Legal, false, "legal-1200"},
        {300, QPageSize::Letter, true, "letter-landscape-300"}, {96, QPageSize::A5, true, "a5-landscape-96"},
    };
    FormFixture f;
    TTDXPrinter* printer = widePanelPrinter(f);
    const QString out = outputDir(QStringLiteral("geometry"));
    for (const QString& file : {QStringLiteral("slope-explorer.xml"), QStringLiteral("budget-charts.xml")}) {
        f.panel().OpenFile(Examples + u'/' + file, false, false);
        processPosted();
        const QString statement = shownText(*f.panel().Problem());
        for (const Geometry& g : rows) {
            usePrinter(g.dpi, g.size, g.landscape);
            const QString stem = QFileInfo(file).completeBaseName() + u'-' + QString::fromLatin1(g.name);
            const QString pdf = printTo(stem + QStringLiteral(".pdf"));
            printer->PrintWithDialog();
            ASSERT_TRUE(QFile::exists(pdf)) << stem.toStdString();
            checkPdf(pdf, statement, out, stem);
        }
    }
}

TEST_F(PagesFixture, AFailedOrCancelledPrintLeavesTheProcessPrinterReady)
{
    FormFixture f;
    f.panel().OpenFile(Examples + QStringLiteral("/sample-problem.xml"), false, false);
    QPrinter& process = ProcessPrinter();
    process.setOutputFormat(QPrinter::PdfFormat);
    process.setOutputFileName(QString());
    TTDXPrinter* printer = f.panel().Printer();
    ASSERT_EQ(printer->Printer(), &process);
    // The print dialog as a person answers it: cancelled, or the file named.
    QString answer;
    int asked = 0;
    printer->OnPrintDialog = [&](QPrinter& q) {
        ++asked;
        if (answer == u"cancel")
            return false;
        q.setOutputFileName(answer);
        return q.outputFileName() == answer;
    };
    const auto ready = [&] { return process.printerState() != QPrinter::Active; };
    const QString good = dir.filePath(QStringLiteral("good.pdf"));

    // The preview's Print asks for the file; a cancel leaves the preview open.
    answer = QStringLiteral("cancel");
    bool stayed = false;
    // The dialog service closes the preview after this script returns, so the flag must outlive it.
    bool closed = false;
    f.boxes.answerDialog([&](QDialog& d) {
        QObject::connect(&d, &QDialog::finished, &d, [&closed] { closed = true; });
        if (auto* preview = qobject_cast<TfrmPrintPreview*>(&d))
            QTest::mouseClick(preview->btnPrint, Qt::LeftButton);
        stayed = !closed;
        return int(QDialog::Rejected);
    });
    f.panel().PrintProblem(QStringLiteral("preview"));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(ready());

    // A file that cannot be written: the error is shown and the printer is ready again.
    struct Failure {
        QString file;
        const char* message;
    };
    const Failure failures[] = {
        {QString(), "The printer could not start printing."},
        {dir.filePath(QStringLiteral("no/such/folder/out.pdf")), "cannot be written"},
    };
    for (const Failure& failure : failures) {
        f.boxes.clearRecords();
        answer = failure.file;
        process.setOutputFileName(QString());
        f.panel().PrintProblem(QString());
        ASSERT_EQ(f.boxes.messages().size(), 1u) << failure.message;
        EXPECT_TRUE(f.boxes.messages()[0].text.contains(QString::fromUtf8(failure.message)))
            << f.boxes.messages()[0].text.toStdString();
        EXPECT_TRUE(ready()) << failure.message;
    }

    // An error while the pages are drawn still ends the document.
    f.boxes.clearRecords();
    answer = dir.filePath(QStringLiteral("broken.pdf"));
    ASSERT_TRUE(printer->ConfirmPrintDialog());
    std::vector<std::unique_ptr<TTDXProblem>> problems;
    for (int i = 0; i < 2; ++i) {
        problems.push_back(std::make_unique<TTDXProblem>());
        problems.back()->LoadFromFile(Examples + QStringLiteral("/sample-problem.xml"));
    }
    printer->OnShowPreview = [](TTDXPrinter& pr) {
        for (const QString& page : pr.PageFiles())
            QFile::remove(page);
        pr.Print();
    };
    EXPECT_ANY_THROW(printer->PrintAssignment({problems[0].get(), problems[1].get()}, nullptr, true));
    printer->OnShowPreview = nullptr;
    EXPECT_TRUE(ready());

    // Every later print works.
    answer = good;
    f.panel().PrintProblem(QString());
    EXPECT_TRUE(f.boxes.messages().empty()) << f.boxes.messageTexts().join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(good));
    EXPECT_TRUE(pdfText(good).contains(QStringLiteral("rectangular garden")));
    process.setOutputFileName(QString());
}

namespace {

// A panel holding the items of a list whose files are fetched as copies (the panel deletes
// what it fetched, as it deletes downloads).
struct AssignmentPanel {
    FormFixture f;
    QTemporaryDir copies;
    QStringList files;
    int fetches = 0;
    std::function<void(int index)> onFetch;

    explicit AssignmentPanel(const QStringList& names) : files(names)
    {
        f.form.resize(1040, 720);
        TTDXProblemPanelBase& p = f.panel();
        p.ClearItems();
        for (int i = 0; i < files.size(); ++i) {
            TTDXExerciseInfo item;
            item.Id = i + 1;
            item.Title = files[i];
            p.AddItem(item);
        }
        p.OnFetchItemCallback = [this](int index, QString& file) {
            ++fetches;
            if (onFetch)
                onFetch(index);
            file.clear();
            if (index < 0 || index >= files.size())
                return;
            file = copies.filePath(QStringLiteral("item%1-%2.xml").arg(index).arg(fetches));
            QFile::copy(Examples + u'/' + files[index], file);
        };
    }
    TTDXProblemPanelBase& panel() { return f.panel(); }
    // The items fetched from these files (full names) rather than from the examples.
    void fetchFrom(const QStringList& paths)
    {
        files = paths;
        panel().OnFetchItemCallback = [this](int index, QString& file) {
            file = copies.filePath(QStringLiteral("item%1-%2.xml").arg(index).arg(++fetches));
            QFile::copy(files.value(index), file);
        };
    }
    // Opens the items as a "test", a "homework" or a plain "list", its first item shown.
    void openAs(QByteArrayView kind)
    {
        if (kind == "test")
            panel().OpenTest(0);
        else if (kind == "homework")
            panel().OpenHomework(0);
        else
            panel().OpenListItem(0);
    }
    // The panel's printer on the test's PDF printer, its print dialog confirmed.
    TTDXPrinter* printerOn(QPrinter& pdf)
    {
        TTDXPrinter* printer = panel().Printer();
        printer->SetPrinter(&pdf);
        printer->OnPrintDialog = [](QPrinter&) { return true; };
        return printer;
    }
};

} // namespace

TEST_F(PagesFixture, PrintFullPrintsEveryItemAndGivesThePanelBack)
{
    AssignmentPanel a({QStringLiteral("sample-problem.xml"), QStringLiteral("triangle-figure.xml")});
    TTDXProblemPanelBase& panel = a.panel();
    panel.OpenTest(1);
    TTDXProblem* shown = panel.Problem();
    ASSERT_TRUE(shown);
    QWidget* display = panel.DisplayPanel;
    TTDXPrinter* printer = a.printerOn(qprinter);
    int headers = 0;
    panel.OnPrintHeaderCallback = [&](int index, QString& text) {
        ++headers;
        text = QStringLiteral("<rvxml><document><text>Header of item %1</text></document></rvxml>").arg(index + 1);
    };
    const QString out = outputDir(QStringLiteral("test"));

    const QString pdf = printTo(QStringLiteral("test.pdf"));
    panel.PrintFull(QStringLiteral("QuestionHeader"));
    ASSERT_TRUE(QFile::exists(pdf));
    const QString text = checkPdf(pdf, QString(), out, QStringLiteral("test"));
    EXPECT_TRUE(text.contains(QStringLiteral("rectangular garden"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("hypotenuse"))) << text.toStdString();
    EXPECT_EQ(headers, 2);
    EXPECT_TRUE(text.contains(QStringLiteral("Header of item 1")));
    EXPECT_TRUE(text.contains(QStringLiteral("Header of item 2")));
    // The item that was not loaded yet was let go once printed; the panel is as it was.
    EXPECT_FALSE(panel.ItemProblems[0]);
    EXPECT_EQ(panel.Problem(), shown);
    EXPECT_EQ(panel.ItemProblems[1].get(), shown);
    EXPECT_EQ(panel.CurrentIndex, 1);
    EXPECT_EQ(panel.DisplayPanel, display);
    EXPECT_FALSE(panel.Printing);
    EXPECT_TRUE(panel.isEnabled());
    EXPECT_EQ(printer->Problem(), shown);
    EXPECT_FALSE(panel.PrintProgressWindow());
    EXPECT_FALSE(printer->AnswerSheet);
    EXPECT_FALSE(printer->Scramble);
}

// The items of a print that show the same picture share the one decoded first, on every
// road: a test's, a homework's and a plain list's items, which the print knows only by their
// places (their ids differ), each show a small picture of their own and then a PNG and a JPEG
// of 1500 x 1500 pixels that all show; printed whole with the answer sheet and the answers,
// the PNG and the JPEG are decoded once for the items the print loads (the item on the screen
// had decoded its own), each small picture once for its item.
TEST_F(PagesFixture, APictureTheItemsOfAPrintShareIsDecodedOnce)
{
    QTemporaryDir items;
    QImage colours(1500, 1500, QImage::Format_RGB32);
    for (int y = 0; y < colours.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(colours.scanLine(y)), colours.width(), qRgb(y % 256, 120, 40));
    QByteArray png, jpeg;
    for (auto [bytes, format] : {std::pair{&png, "PNG"}, std::pair{&jpeg, "JPEG"}}) {
        QBuffer buffer(bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(colours.save(&buffer, format));
    }
    QStringList files;
    for (int i = 0; i < 6; ++i) {
        QImage small(40, 40, QImage::Format_RGB32);
        small.fill(qRgb(10 * i, 200, 100));
        QByteArray own;
        QBuffer buffer(&own);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(small.save(&buffer, "PNG"));
        files << writeFile(items, QStringLiteral("pictures%1.xml").arg(i),
                           "<rir><objects><field name=\"f\" rule=\"numeric\"><solution><expr>2</expr></solution>"
                           "</field></objects><windows><window name=\"w\"><step name=\"s\"><rvxml><document><text>"
                           "Two pictures</text><image class=\"TPngImage\" img=\"" + own.toHex() + "\"/>"
                           "<image class=\"TPngImage\" width=\"150\" height=\"150\" img=\"" + png.toHex() + "\"/>"
                           "<image class=\"TJPEGImage\" width=\"150\" height=\"150\" img=\"" + jpeg.toHex() + "\"/>"
                           "<text>How many? </text><control br=\"0\">f</control></document></rvxml></step></window>"
                           "</windows><layout type=\"full\"><frame window=\"w\"/></layout><controller><display "
                           "step=\"s\"/></controller></rir>");
    }
    for (const char* kind : {"test", "homework", "list"}) {
        SCOPED_TRACE(kind);
        AssignmentPanel a(QStringList(6, QStringLiteral("pictures.xml")));
        TTDXProblemPanelBase& panel = a.panel();
        a.fetchFrom(files);
        a.openAs(kind);
        ASSERT_TRUE(panel.Problem());
        a.printerOn(qprinter);
        const QString pdf = printTo(QStringLiteral("shared-%1.pdf").arg(QLatin1String(kind)));
        const qint64 before = Graphic::Decodings();
        ASSERT_TRUE(panel.PrintFull(QStringLiteral("answersheet,questionanswers")));
        EXPECT_EQ(Graphic::Decodings() - before, 2 + 5);
        ASSERT_TRUE(QFile::exists(pdf));
        EXPECT_EQ(pdfText(pdf).count(QStringLiteral("Two pictures")), 6);
    }
}

// An item of a homework left for another holds no decoded picture (neither its text's nor its
// figure's): shown again, it decodes them again and shows them as before.
TEST_F(PagesFixture, AnItemShownAgainDecodesItsPicturesAgain)
{
    QTemporaryDir items;
    const auto png = [](QColor colour) {
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    writeFile(items, QStringLiteral("pictures.xml"),
              "<rir><objects><figure name=\"g\" width=\"150\" height=\"100\"><picture originx=\"0\" originy=\"0\" "
              "width=\"150\" height=\"100\">" + png(Qt::blue).toBase64() + "</picture></figure></objects><windows>"
              "<window name=\"w\"><step name=\"s\"><rvxml><document><image class=\"TPngImage\" width=\"150\" "
              "height=\"100\" img=\"" + png(Qt::red).toHex() + "\"/><control>g</control></document></rvxml></step>"
              "</window></windows><layout type=\"full\"><frame window=\"w\"/></layout><controller>"
              "<display step=\"s\"/></controller></rir>");
    AssignmentPanel a(QStringList(2, QStringLiteral("pictures.xml")));
    a.fetchFrom({items.filePath(QStringLiteral("pictures.xml")), Examples + QStringLiteral("/sample-problem.xml")});
    a.openAs("homework");
    TTDXProblemPanelBase& panel = a.panel();
    ASSERT_TRUE(panel.Problem());
    const auto shows = [&panel](QColor colour) {
        const QImage shot = panel.DisplayPanel->grab().toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y) == colour)
                    return true;
        return false;
    };
    EXPECT_TRUE(shows(Qt::red));
    EXPECT_TRUE(shows(Qt::blue));
    panel.ShowHomeworkItemAt(1);
    ASSERT_EQ(panel.CurrentIndex, 1);
    const qint64 before = Graphic::Decodings();
    panel.ShowHomeworkItemAt(0);
    ASSERT_EQ(panel.CurrentIndex, 0);
    EXPECT_EQ(Graphic::Decodings() - before, 2);
    EXPECT_TRUE(shows(Qt::red));
    EXPECT_TRUE(shows(Qt::blue));
}

TEST_F(PagesFixture, TheBundledAssignmentPrintsWholeWithItsVariants)
{
    const QStringList files = assignmentFiles();
    ASSERT_EQ(files.size(), 12);
    AssignmentPanel a(files);
    TTDXProblemPanelBase& panel = a.panel();
    panel.OpenListItem(0);
    ASSERT_TRUE(panel.Problem());
    TTDXPrinter* printer = a.printerOn(qprinter);
    const QString out = outputDir(QStringLiteral("assignment"));

    // Each item's first words, to find it in the text.
    QStringList statements;
    {
        FormFixture one;
        one.form.resize(1040, 720);
        for (const QString& file : files) {
            one.panel().OpenFile(Examples + u'/' + file, false, false);
            statements << shownText(*one.panel().Problem());
        }
    }
    struct Variant {
        const char* options;
        const char* stem;
    };
    const Variant variants[] = {{"", "assignment"},
                                {"answersheet", "assignment-answers"},
                                {"scramble,answersheet", "assignment-scrambled"}};
    for (const Variant& v : variants) {
        const QString pdf = printTo(QString::fromLatin1(v.stem) + QStringLiteral(".pdf"));
        panel.PrintFull(QString::fromLatin1(v.options));
        ASSERT_TRUE(QFile::exists(pdf)) << v.stem;
        const QString text = checkPdf(pdf, statements.join(u'\n'), out, QString::fromLatin1(v.stem));
        for (int i = 1; i <= files.size(); ++i)
            EXPECT_TRUE(text.contains(QStringLiteral("%1.").arg(i))) << v.stem << " label " << i;
        EXPECT_FALSE(text.contains(QStringLiteral("error loading"))) << v.stem;
        EXPECT_EQ(printer->AnswerPageCount() > 0, QByteArray(v.options).contains("answersheet")) << v.stem;
    }
    // The panel still shows its first item and reached every item once per print.
    EXPECT_EQ(panel.CurrentIndex, 0);
    EXPECT_TRUE(panel.Problem());
    EXPECT_EQ(printer->Problem(), panel.Problem());

    // The preview opens on the same pages.
    a.f.boxes.clearRecords();
    panel.PrintFull(QStringLiteral("preview"));
    ASSERT_EQ(a.f.boxes.dialogs().size(), 1u);
    EXPECT_EQ(a.f.boxes.dialogs()[0].title, QStringLiteral("Print Preview"));
}

TEST_F(PagesFixture, CancelAndEmptyAssignmentsPrintNothing)
{
    // A single problem has no items to print.
    {
        FormFixture f;
        f.panel().OpenFile(Examples + QStringLiteral("/sample-problem.xml"), false, false);
        f.panel().PrintFull(QString());
        EXPECT_EQ(f.boxes.messageTexts(), QStringList{QStringLiteral("This assignment does not have any items to print.")});
        EXPECT_EQ(f.boxes.messages()[0].type, ui::MessageType::Information);
    }
    AssignmentPanel a({QStringLiteral("sample-problem.xml"), QStringLiteral("triangle-figure.xml"),
                       QStringLiteral("multiple-choice.xml")});
    TTDXProblemPanelBase& panel = a.panel();
    panel.OpenTest(0);
    TTDXPrinter* printer = panel.Printer();
    printer->SetPrinter(&qprinter);
    int dialogs = 0;
    printer->OnPrintDialog = [&](QPrinter&) {
        ++dialogs;
        return true;
    };
    // Cancel pressed while the second item loads (the print dialog was answered before the
    // first, the pages being made for the printer chosen): nothing is printed.
    bool progressShown = false;
    a.onFetch = [&](int index) {
        auto* progress = qobject_cast<TfrmPrintLoadProgress*>(panel.PrintProgressWindow());
        if (!progress)
            return;
        progressShown = progress->isVisible();
        if (index == 1) {
            EXPECT_EQ(progress->lblNumber->text(), QStringLiteral("2 of 3"));
            QTest::mouseClick(progress->btnCancel, Qt::LeftButton);
        }
    };
    const QString pdf = printTo(QStringLiteral("cancelled.pdf"));
    // The call that asked for the print says it printed nothing.
    EXPECT_FALSE(panel.PrintFull(QString()));
    EXPECT_EQ(panel.PrintError(), QStringLiteral("The print was cancelled; nothing was printed."));
    EXPECT_TRUE(progressShown);
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_FALSE(panel.Printing);
    EXPECT_EQ(panel.CurrentIndex, 0);
    EXPECT_FALSE(panel.PrintProgressWindow());
    // Printing again works, with the items loaded before the cancel kept.
    a.onFetch = nullptr;
    EXPECT_TRUE(panel.PrintFull(QString()));
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(QFile::exists(pdf));
}

// An item that cannot be fetched (the server answered 404, the file is not there) prints its
// loading-error notice in its place, the others print, and the log names it with the reason:
// in every kind of list, also when that item is the one on the screen.
TEST_F(PagesFixture, AnItemThatCannotBeFetchedPrintsItsNoticeAndTheOthersPrint)
{
    enum Kind { List, Test, Homework };
    struct Row {
        const char* what;
        Kind kind;
        int shown;
        bool notFound; // the server answers 404 (else the item's file is not there)
    };
    const Row rows[] = {
        {"an exercise list, item 2 answering 404", List, 0, true},
        {"an exercise list, item 2 missing", List, 0, false},
        {"an exercise list, item 2 answering 404 and on the screen", List, 1, true},
        {"a test, item 2 answering 404", Test, 0, true},
        {"a test, item 2 missing and on the screen", Test, 1, false},
        {"a homework, item 2 answering 404", Homework, 0, true},
    };
    for (const Row& row : rows) {
        AssignmentPanel a({QStringLiteral("sample-problem.xml"), QStringLiteral("no-such-item.xml"),
                           QStringLiteral("triangle-figure.xml")});
        if (row.notFound)
            a.onFetch = [](int index) {
                if (index == 1)
                    throw Exception(QStringLiteral("Nothing could be read from http://127.0.0.1/item/2: 404 Not Found."));
            };
        TTDXProblemPanelBase& panel = a.panel();
        if (row.kind == List)
            panel.OpenListItem(row.shown);
        else if (row.kind == Test)
            panel.OpenTest(row.shown);
        else
            panel.OpenHomework(row.shown);
        const QString loadError = panel.LoadError;
        a.printerOn(qprinter);
        const QString pdf = printTo(QStringLiteral("with-a-missing-item.pdf"));
        LogCapture log;
        EXPECT_TRUE(panel.PrintFull(QString())) << row.what << ": " << panel.PrintError().toStdString();
        ASSERT_TRUE(QFile::exists(pdf)) << row.what;
        const QString text = pdfText(pdf).simplified();
        for (const char* words : {"rectangular garden", "hypotenuse", "Sorry, there was an error loading this question."})
            EXPECT_TRUE(text.contains(QLatin1String(words))) << row.what << ": " << words << " not in " << text.toStdString();
        const QStringList named = log.captured.filter(QStringLiteral("Printing the assignment: item"));
        ASSERT_EQ(named.size(), 1) << row.what << "\n" << log.captured.join(u'\n').toStdString();
        EXPECT_TRUE(named[0].contains(QStringLiteral("item 2 \"no-such-item.xml\""))) << named[0].toStdString();
        if (row.notFound) {
            EXPECT_TRUE(named[0].contains(QStringLiteral("404 Not Found"))) << named[0].toStdString();
        }
        // The panel reports what it reported before the print.
        EXPECT_EQ(panel.LoadError, loadError) << row.what;
        EXPECT_EQ(panel.CurrentIndex, row.shown) << row.what;
        EXPECT_FALSE(panel.Printing) << row.what;
    }
}

TEST(PanelPrinter, ACreatedPanelLeavesTheProcessPrinterUpright)
{
    rir::ui::ScriptedUiService boxes;
    rir::ui::ScopedUiService scope{boxes};
    ProcessPrinter().setPageOrientation(QPageLayout::Portrait);
    {
        TTDXProblemPanelBase base;
        EXPECT_EQ(ProcessPrinter().pageLayout().orientation(), QPageLayout::Landscape);
    }
    TTDXProblemPanel panel;
    EXPECT_EQ(ProcessPrinter().pageLayout().orientation(), QPageLayout::Portrait);
}

namespace {

QString decodeEntities(QString text)
{
    static const QRegularExpression numeric(QStringLiteral("&#(x?)([0-9A-Fa-f]+);"));
    QString out;
    qsizetype last = 0;
    for (auto it = numeric.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        out += QChar(char16_t(m.captured(2).toUInt(nullptr, m.captured(1).isEmpty() ? 10 : 16)));
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

// The text of every step a problem file's controller shows, in order (the text runs of each
// step; references to values left out, since they print as the values).
QStringList controllerStepTexts(const QString& file)
{
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    const QString xml = QString::fromUtf8(f.readAll());
    const qsizetype from = xml.indexOf(QStringLiteral("<controller"));
    const QString controller = xml.mid(from, xml.indexOf(QStringLiteral("</controller>"), from) - from);
    static const QRegularExpression display(QStringLiteral("<display\\s+step=\"([^\"]+)\""));
    static const QRegularExpression run(QStringLiteral("<text[^>]*>([^<]*)</text>"));
    static const QRegularExpression reference(QStringLiteral("~[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_]+)?"));
    QStringList texts;
    for (auto it = display.globalMatch(controller); it.hasNext();) {
        const QString name = it.next().captured(1);
        const QRegularExpression stepRe(QStringLiteral("<step\\s+name=\"%1\"[^>]*>(.*?)</step>")
                                            .arg(QRegularExpression::escape(name)),
                                        QRegularExpression::DotMatchesEverythingOption);
        const auto step = stepRe.match(xml);
        EXPECT_TRUE(step.hasMatch()) << file.toStdString() << ": step " << name.toStdString();
        QString text;
        for (auto r = run.globalMatch(step.captured(1)); r.hasNext();)
            text += decodeEntities(r.next().captured(1)).remove(reference) + u' ';
        texts << text;
    }
    return texts;
}

} // namespace

TEST_F(PagesFixture, AnExerciseListPrintsEveryStepOfEveryItemAndEveryAnswerOnTheSheet)
{
    const QStringList files = assignmentFiles();
    ASSERT_EQ(files.size(), 12);
    AssignmentPanel a(files);
    TTDXProblemPanelBase& panel = a.panel();
    panel.OpenListItem(0);
    TTDXProblem* shown = panel.Problem();
    ASSERT_TRUE(shown);
    TTDXStep* shownStep = shown->CurrentStep();
    TTDXPrinter* printer = a.printerOn(qprinter);
    const QString out = outputDir(QStringLiteral("every-step"));

    const QString pdf = printTo(QStringLiteral("every-step.pdf"));
    ASSERT_TRUE(panel.PrintFull(QStringLiteral("answersheet")));
    ASSERT_TRUE(QFile::exists(pdf));
    const QString text = checkPdf(pdf, QString(), out, QStringLiteral("every-step"));
    const QSet<QString> printed = wordsOf(text);
    for (const QString& file : files) {
        const QStringList steps = controllerStepTexts(Examples + u'/' + file);
        for (int s = 0; s < steps.size(); ++s) {
            QStringList missing;
            for (const QString& w : wordsOf(steps[s]))
                if (!printed.contains(w))
                    missing << w;
            EXPECT_TRUE(missing.isEmpty()) << file.toStdString() << " step " << s + 1 << " lost "
                                           << missing.join(u' ').toStdString();
        }
    }
    // The questions the issue of a worksheet depends on, by their words.
    for (const char* words : {"How large is the lawn?", "Your teacher reads and grades what you write."})
        EXPECT_TRUE(text.simplified().contains(QString::fromLatin1(words))) << words;

    // Every answer of every step is on the answer sheet: the garden's fence and its lawn.
    const auto& placed = printer->RenderedPlacements();
    ASSERT_EQ(int(placed.size()), files.size());
    EXPECT_EQ(placed[0].Answers, (QStringList{QStringLiteral("perim"), QStringLiteral("area")}));
    // Every question's answer of the other items with several steps: the fill-in's essay and
    // the seedlings' second question.
    EXPECT_TRUE(placed[3].Answers.contains(QStringLiteral("why"))) << placed[3].Answers.join(u' ').toStdString();
    EXPECT_TRUE(placed[8].Answers.contains(QStringLiteral("fit"))) << placed[8].Answers.join(u' ').toStdString();
    EXPECT_TRUE(placed[8].Answers.contains(QStringLiteral("topclass")));

    // The item on the screen shows the step it showed, and the panel is as it was.
    EXPECT_EQ(panel.Problem(), shown);
    EXPECT_EQ(shown->CurrentStep(), shownStep);
    EXPECT_FALSE(shown->Printing);

    // A print of the problem on the screen alone prints the steps it has reached.
    const QString single = printTo(QStringLiteral("single.pdf"));
    ASSERT_TRUE(panel.PrintProblem(QString()));
    const QString one = pdfText(single).simplified();
    EXPECT_TRUE(one.contains(QStringLiteral("How long is the fence?"))) << one.toStdString();
    EXPECT_FALSE(one.contains(QStringLiteral("How large is the lawn?"))) << one.toStdString();
}

TEST_F(PagesFixture, TheShownItemPrintsWithTheValuesOnTheScreen)
{
    // An item whose drawn number is printed as text (a popup's hint, printed below the frames):
    // a new drawing would print another number.
    QTemporaryDir items;
    const QByteArray drawn =
        "<rir><objects><var name=\"code\" type=\"int\"><constraint><limits><limit type=\"ge\">100000</limit>"
        "<limit type=\"le\">999999</limit></limits></constraint></var>"
        "<popupstep name=\"P1\" tooltiptext=\"The code is ~code today\"><message><display step=\"more\"/></message>"
        "</popupstep></objects><windows><window name=\"w\"><step name=\"s\"><rvxml><document><text>Read the code "
        "</text><control br=\"0\">P1</control></document></rvxml></step></window><window name=\"extra\">"
        "<step name=\"more\"><rvxml><document><text>Keep it.</text></document></rvxml></step></window></windows>"
        "<layout type=\"full\"><frame window=\"w\"/></layout><controller><display step=\"s\"/></controller></rir>";
    writeFile(items, QStringLiteral("drawn.xml"), drawn);
    AssignmentPanel a({QStringLiteral("sample-problem.xml"), QStringLiteral("triangle-figure.xml")});
    a.files = {items.filePath(QStringLiteral("drawn.xml")), Examples + QStringLiteral("/sample-problem.xml")};
    a.panel().OnFetchItemCallback = [&a](int index, QString& file) {
        file = a.copies.filePath(QStringLiteral("item%1-%2.xml").arg(index).arg(++a.fetches));
        QFile::copy(a.files.value(index), file);
    };
    TTDXProblemPanelBase& panel = a.panel();
    panel.OpenListItem(0);
    TTDXProblem* shown = panel.Problem();
    ASSERT_TRUE(shown);
    static const QRegularExpression code(QStringLiteral("The code is (\\d+) today"));
    const QString onScreen = shown->ExpandText(QStringLiteral("~code"));
    ASSERT_EQ(onScreen.size(), 6) << onScreen.toStdString();
    TTDXPrinter* printer = a.printerOn(qprinter);

    // Twice, the second time with the answers: the same number on paper as on the screen, from
    // the problem shown; only the other item is loaded, by each print, which lets it go.
    for (const char* options : {"", "questionanswers,answersheet"}) {
        const int fetchesBefore = a.fetches;
        const QString pdf = printTo(QStringLiteral("shown.pdf"));
        ASSERT_TRUE(panel.PrintFull(QString::fromLatin1(options)));
        const QString onPaper = code.match(pdfText(pdf).simplified()).captured(1);
        EXPECT_EQ(onPaper, onScreen) << options;
        ASSERT_EQ(printer->RenderedPlacements().size(), 2u);
        EXPECT_EQ(printer->RenderedPlacements()[0].Problem, shown) << options;
        EXPECT_EQ(a.fetches - fetchesBefore, 1) << options;
        EXPECT_EQ(panel.Problem(), shown);
        EXPECT_EQ(shown->ExpandText(QStringLiteral("~code")), onScreen);
    }
}

TEST_F(PagesFixture, AnItemOfOneTopBottomFramePrintsInAWholePrint)
{
    // The pictures example has a topbottom layout of one frame.
    AssignmentPanel a({QStringLiteral("sample-problem.xml"), QStringLiteral("metafile-pictures.xml")});
    TTDXProblemPanelBase& panel = a.panel();
    panel.OpenListItem(0);
    a.printerOn(qprinter);
    const QString pdf = printTo(QStringLiteral("pictures.pdf"));
    ASSERT_TRUE(panel.PrintFull(QString()));
    const QString text = pdfText(pdf).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("A drawing with shapes, hatches and bitmaps:"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Sorry"))) << text.toStdString();
    // Its pictures are on the page below the garden's text.
    const std::vector<QImage> pages = pdfPages(pdf, 50, outputDir(QStringLiteral("pictures")), QStringLiteral("pictures"));
    ASSERT_FALSE(pages.empty());
    const QImage& last = pages.back();
    int colouredRows = 0;
    for (int y = last.height() / 3; y < last.height(); ++y)
        for (int x = 0; x < last.width(); ++x)
            if (const QRgb c = last.pixel(x, y); qRed(c) != qGreen(c) || qGreen(c) != qBlue(c)) {
                ++colouredRows;
                break;
            }
    EXPECT_GT(colouredRows, 20);
}

// The items a print loads are let go once drawn, and the state each was printed in is kept:
// the screen and every later print show the values printed, in an exercise list, a test and a
// homework alike. Each item prints its drawn code as text (a popup's hint).
TEST_F(PagesFixture, TheItemsAPrintLetsGoShowAndPrintAgainWithTheValuesPrinted)
{
    QTemporaryDir items;
    writeFile(items, QStringLiteral("drawn.xml"),
              "<rir><objects><var name=\"code\" type=\"int\"><constraint><limits><limit type=\"ge\">100000</limit>"
              "<limit type=\"le\">999999</limit></limits></constraint></var>"
              "<multchoice name=\"m\"><answer correct=\"1\"><rvxml><document><text>North</text></document></rvxml>"
              "</answer><answer><rvxml><document><text>South</text></document></rvxml></answer><answer><rvxml>"
              "<document><text>East</text></document></rvxml></answer><answer><rvxml><document><text>West</text>"
              "</document></rvxml></answer></multchoice>"
              "<popupstep name=\"P1\" tooltiptext=\"The code is ~code today\"><message><display step=\"s\"/>"
              "</message></popupstep></objects><windows><window name=\"w\"><step name=\"s\"><rvxml><document>"
              "<text>Read the code </text><control br=\"0\">P1</control><control>m</control></document></rvxml>"
              "</step></window></windows><layout type=\"full\"><frame window=\"w\"/></layout><controller>"
              "<display step=\"s\"/></controller></rir>");
    static const QRegularExpression code(QStringLiteral("The code is (\\d+) today"));
    const auto codesOf = [](const QString& pdf) {
        QStringList codes;
        for (auto m = code.globalMatch(pdfText(pdf).simplified()); m.hasNext();)
            codes << m.next().captured(1);
        return codes;
    };
    // The order the choices show in, as the problem's saved work gives it.
    const auto choicesOf = [](TTDXProblem& p) {
        static const QRegularExpression order(QStringLiteral("order=\"([0-9,]*)\""));
        return order.match(QString::fromUtf8(p.GetReviewDataBytes())).captured(1);
    };
    for (const char* kind : {"list", "test", "homework"}) {
        SCOPED_TRACE(kind);
        AssignmentPanel a({QStringLiteral("sample-problem.xml")});
        a.fetchFrom(QStringList(3, items.filePath(QStringLiteral("drawn.xml"))));
        TTDXProblemPanelBase& panel = a.panel();
        panel.ClearItems();
        for (int i = 0; i < 3; ++i) {
            TTDXExerciseInfo item;
            item.Id = i + 1;
            item.Title = QStringLiteral("Code %1").arg(i + 1);
            panel.AddItem(item);
        }
        a.openAs(kind);
        ASSERT_TRUE(panel.Problem());
        a.printerOn(qprinter);
        const QString first = printTo(QStringLiteral("first.pdf"));
        ASSERT_TRUE(panel.PrintFull(QString()));
        const QStringList printed = codesOf(first);
        ASSERT_EQ(printed.size(), 3) << printed.join(u' ').toStdString();
        EXPECT_EQ(printed[0], panel.Problem()->ExpandText(QStringLiteral("~code")));
        // Nothing of the items loaded for the print stays: their slots are as they were.
        for (const auto& slot : panel.ItemProblems)
            EXPECT_TRUE(!slot || slot.get() == panel.Problem());
        // A later print prints the same values, and so does the screen, item by item.
        const QString again = printTo(QStringLiteral("again.pdf"));
        ASSERT_TRUE(panel.PrintFull(QStringLiteral("answersheet")));
        EXPECT_EQ(codesOf(again), printed);
        // Items 2, 3 and 1 shown in turn: each shows the code printed for it, and the order of
        // its choices is collected.
        const auto showEach = [&](QStringList& order) {
            for (int i : {1, 2, 0}) {
                if (QByteArray(kind) == "test")
                    panel.ShowTestItemAt(i);
                else if (QByteArray(kind) == "homework")
                    panel.ShowHomeworkItemAt(i);
                else
                    panel.ShowListItemAt(i);
                processPosted();
                ASSERT_TRUE(panel.Problem()) << i;
                EXPECT_EQ(panel.Problem()->ExpandText(QStringLiteral("~code")), printed[i]) << i;
                order << choicesOf(*panel.Problem());
            }
        };
        QStringList order;
        showEach(order);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        // The choices are in the order printed too: a print from another item agrees.
        const QString third = printTo(QStringLiteral("third.pdf"));
        ASSERT_TRUE(panel.PrintFull(QString()));
        EXPECT_EQ(codesOf(third), printed);
        QStringList orderAfter;
        showEach(orderAfter);
        EXPECT_EQ(orderAfter, order);
        EXPECT_FALSE(order.contains(QString())) << order.join(u' ').toStdString();
    }
}

namespace {

// Writes to files stop at `bytes` for as long as it lives, as on a full disk (a write past the
// limit fails instead of ending the process).
struct FullDisk {
    rlimit saved{};
    void (*savedSignal)(int) = nullptr;
    explicit FullDisk(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        savedSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedSignal);
    }
};

} // namespace

TEST_F(PagesFixture, APrintThatCannotBeWrittenFailsAndLeavesNothingHalfDone)
{
    FormFixture f;
    TTDXPrinter* printer = widePanelPrinter(f);
    f.panel().OpenFile(Examples + QStringLiteral("/sample-problem.xml"), false, false);
    const QString pipe = dir.filePath(QStringLiteral("pipe.pdf"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.pdf"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString earlier = writeFile(dir, QStringLiteral("earlier.pdf"), "an earlier print");
    struct Row {
        const char* what;
        QString target;
        const char* message;
        bool fullDisk;
    };
    const Row rows[] = {
        {"a missing folder", dir.filePath(QStringLiteral("no/such/folder/out.pdf")), "cannot be written", false},
        {"a device", QStringLiteral("/dev/full"), "is not a regular file", false},
        {"a pipe", pipe, "is not a regular file", false},
        {"a folder", folder, "is not a regular file", false},
        {"a full disk", earlier, "could not be written", true},
    };
    for (const Row& row : rows) {
        f.boxes.clearRecords();
        qprinter.setOutputFileName(row.target);
        bool printed = true;
        {
            std::optional<FullDisk> full;
            if (row.fullDisk)
                full.emplace(4096);
            printed = f.panel().PrintProblem(QString());
        }
        EXPECT_FALSE(printed) << row.what;
        EXPECT_TRUE(f.panel().PrintError().contains(QString::fromLatin1(row.message)))
            << row.what << ": " << f.panel().PrintError().toStdString();
        ASSERT_EQ(f.boxes.messages().size(), 1u) << row.what;
        EXPECT_EQ(f.boxes.messages()[0].text, f.panel().PrintError()) << row.what;
        EXPECT_NE(ProcessPrinter().printerState(), QPrinter::Active);
    }
    // Nothing was cut or replaced: the earlier file is whole, no part of the new one is left,
    // and the device is still a device.
    EXPECT_EQ(fileBytes(earlier), QByteArray("an earlier print"));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("earlier.pdf*")}, QDir::Files).size(), 1);
    struct stat st {};
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // The next print works.
    f.boxes.clearRecords();
    const QString good = printTo(QStringLiteral("good.pdf"));
    EXPECT_TRUE(f.panel().PrintProblem(QString()));
    EXPECT_TRUE(f.panel().PrintError().isEmpty());
    EXPECT_TRUE(f.boxes.messages().empty()) << f.boxes.messageTexts().join(u'\n').toStdString();
    EXPECT_TRUE(pdfText(good).contains(QStringLiteral("rectangular garden")));
    (void)printer;
}

// A disk that fills while the print is being written (its page files or the printed file),
// whatever the member and whatever is at the target: the print fails with the system's reason, the earlier file of that name (or
// the file a link leads to) stays as it was, a link stays a link, and no part of the new file
// is left beside it. Once there is room again the same target prints.
TEST_F(PagesFixture, ADiskThatFillsDuringThePrintFailsItAndKeepsTheEarlierFile)
{
    AssignmentPanel a({QStringLiteral("sample-problem.xml"), QStringLiteral("triangle-figure.xml"),
                       QStringLiteral("function-graph.xml"), QStringLiteral("metafile-pictures.xml")});
    TTDXProblemPanelBase& panel = a.panel();
    panel.OpenListItem(3); // the metafile pictures: a print of many writes
    a.printerOn(qprinter);
    const auto print = [&panel](bool full) { return full ? panel.PrintFull(QString()) : panel.PrintProblem(QString()); };
    struct Row {
        const char* what;
        bool full;      // the whole worksheet, else the problem shown
        bool link;      // the target is a symbolic link to the earlier file
        int eighths;    // where the disk fills, in eighths of the whole print
    };
    const Row rows[] = {
        {"one problem, full at three quarters", false, false, 6},
        {"the worksheet, full at half", true, false, 4},
        {"the worksheet, full at seven eighths", true, false, 7},
        {"the worksheet through a link, full at half", true, true, 4},
    };
    for (const Row& row : rows) {
        // The print's size with room on the disk.
        const QString whole = printTo(QStringLiteral("whole.pdf"));
        ASSERT_TRUE(print(row.full)) << row.what << ": " << panel.PrintError().toStdString();
        const qint64 size = QFileInfo(whole).size();
        // The disk fills after the first writes went well.
        ASSERT_GT(size * row.eighths / 8, 20 * 1024) << row.what;

        const QString disk = dir.filePath(QStringLiteral("disk"));
        QDir(disk).removeRecursively();
        QDir().mkpath(disk);
        const QString earlier = QDir(disk).filePath(QStringLiteral("earlier.pdf"));
        {
            QFile f(earlier);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(10 * 1024, 'e'));
        }
        QString target = earlier;
        if (row.link) {
            target = QDir(disk).filePath(QStringLiteral("link.pdf"));
            ASSERT_TRUE(QFile::link(earlier, target));
        }
        qprinter.setOutputFileName(target);
        bool printed = true;
        {
            const FullDisk full(rlim_t(size * row.eighths / 8));
            printed = print(row.full);
        }
        EXPECT_FALSE(printed) << row.what;
        EXPECT_TRUE(panel.PrintError().contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << row.what << ": "
                                                                                               << panel.PrintError().toStdString();
        EXPECT_FALSE(panel.PrintError().contains(QStringLiteral("Unknown error"))) << row.what;
        EXPECT_EQ(fileBytes(earlier), QByteArray(10 * 1024, 'e')) << row.what;
        EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), row.link ? 2 : 1)
            << row.what << ": " << QDir(disk).entryList(QDir::Files | QDir::Hidden | QDir::System).join(u' ').toStdString();
        EXPECT_EQ(QFileInfo(target).isSymLink(), row.link) << row.what;

        // With room again the same target prints whole (through the link, into its file).
        EXPECT_TRUE(print(row.full)) << row.what << ": " << panel.PrintError().toStdString();
        EXPECT_EQ(pdfText(target), pdfText(whole)) << row.what;
        EXPECT_EQ(QFileInfo(target).isSymLink(), row.link) << row.what;
        if (row.link) {
            EXPECT_EQ(pdfText(earlier), pdfText(whole)) << row.what;
        }
    }
}

TEST_F(PagesFixture, PrintFromThePreviewAsksForTheFileEveryTime)
{
    AssignmentPanel a({QStringLiteral("sample-problem.xml"), QStringLiteral("triangle-figure.xml")});
    TTDXProblemPanelBase& panel = a.panel();
    panel.OpenListItem(0);
    TTDXPrinter* printer = a.printerOn(qprinter);
    // One problem printed first: its file has a name the printer keeps.
    const QString earlier = printTo(QStringLiteral("earlier.pdf"));
    ASSERT_TRUE(panel.PrintProblem(QString()));
    const QByteArray earlierBytes = fileBytes(earlier);
    ASSERT_FALSE(earlierBytes.isEmpty());

    struct Row {
        const char* what;
        std::function<bool()> print;
        const char* words;
    };
    const Row rows[] = {
        {"the problem", [&] { return panel.PrintProblem(QStringLiteral("preview")); }, "rectangular garden"},
        {"the assignment", [&] { return panel.PrintFull(QStringLiteral("preview")); }, "hypotenuse"},
    };
    for (const Row& row : rows) {
        const QString chosen = dir.filePath(QStringLiteral("chosen.pdf"));
        QFile::remove(chosen);
        int asked = 0;
        printer->OnPrintDialog = [&](QPrinter& q) {
            ++asked;
            q.setOutputFileName(chosen);
            return true;
        };
        a.f.boxes.answerDialog([](QDialog& d) {
            if (auto* preview = qobject_cast<TfrmPrintPreview*>(&d))
                QTest::mouseClick(preview->btnPrint, Qt::LeftButton);
            return int(QDialog::Accepted);
        });
        ASSERT_TRUE(row.print()) << row.what;
        EXPECT_EQ(asked, 1) << row.what;
        EXPECT_TRUE(fileBytes(earlier) == earlierBytes) << row.what << ": the earlier file was replaced";
        EXPECT_TRUE(pdfText(chosen).contains(QString::fromLatin1(row.words))) << row.what;
    }
}

TEST_F(PagesFixture, ThePanelComesBackWhateverThePrintThrows)
{
    AssignmentPanel a({QStringLiteral("sample-problem.xml"), QStringLiteral("triangle-figure.xml")});
    TTDXProblemPanelBase& panel = a.panel();
    panel.OpenTest(0);
    TTDXProblem* shown = panel.Problem();
    QWidget* display = panel.DisplayPanel;
    ASSERT_TRUE(shown);
    a.printerOn(qprinter);
    struct Row {
        const char* what;
        std::function<void()> fail;
        const char* shownText;
    };
    const Row rows[] = {
        {"an error", [] { throw Exception(QStringLiteral("The header could not be read.")); },
         "The header could not be read."},
        {"something that is not an error", [] { throw 42; }, "unknown error"},
    };
    for (const Row& row : rows) {
        a.f.boxes.clearRecords();
        panel.OnPrintHeaderCallback = [&row](int, QString&) { row.fail(); };
        bool printed = true;
        EXPECT_NO_THROW(printed = panel.PrintFull(QStringLiteral("questionheader"))) << row.what;
        EXPECT_FALSE(printed) << row.what;
        EXPECT_TRUE(panel.isEnabled()) << row.what;
        EXPECT_FALSE(QApplication::overrideCursor()) << row.what;
        EXPECT_FALSE(panel.Printing) << row.what;
        EXPECT_EQ(panel.Problem(), shown) << row.what;
        EXPECT_EQ(panel.DisplayPanel, display) << row.what;
        EXPECT_EQ(panel.CurrentIndex, 0) << row.what;
        EXPECT_FALSE(panel.PrintProgressWindow()) << row.what;
        ASSERT_EQ(a.f.boxes.messages().size(), 1u) << row.what;
        EXPECT_TRUE(a.f.boxes.messages()[0].text.contains(QString::fromLatin1(row.shownText))) << row.what;
    }
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

TEST_F(PagesFixture, ItemsLoadedForThePrintShowInThePanelAfterwards)
{
    // Items a print loaded into its hidden view, shown afterwards: everything of them is in
    // the panel's display, nothing in the view the print deleted.
    for (const bool homework : {false, true}) {
        AssignmentPanel a({QStringLiteral("sample-problem.xml"), QStringLiteral("triangle-figure.xml"),
                           QStringLiteral("multiple-choice.xml")});
        TTDXProblemPanelBase& panel = a.panel();
        if (homework)
            panel.OpenHomework(0);
        else
            panel.OpenTest(0);
        a.printerOn(qprinter);
        printTo(QStringLiteral("items.pdf"));
        ASSERT_TRUE(panel.PrintFull(QString()));
        for (int index : {1, 2}) {
            if (homework)
                panel.ShowHomeworkItemAt(index);
            else
                panel.ShowTestItemAt(index);
            processPosted();
            TTDXProblem* p = panel.Problem();
            ASSERT_TRUE(p) << homework << " " << index;
            EXPECT_EQ(p->DisplayPanel(), panel.DisplayPanel);
            int frames = 0, controls = 0;
            TTDXLayoutManager* lm = p->LayoutManager();
            for (int i = 0; i < lm->FrameCount(); ++i)
                if (QWidget* w = lm->GetFrame(i)->Panel()) {
                    ++frames;
                    EXPECT_TRUE(panel.DisplayPanel->isAncestorOf(w)) << homework << " " << index;
                    EXPECT_TRUE(w->isVisible()) << homework << " " << index;
                }
            TTDXObjectManager* om = p->ObjectManager();
            for (int i = 0; i < om->ControlCount(); ++i)
                if (QWidget* w = om->GetControlInfo(i)->Control.data()) {
                    ++controls;
                    EXPECT_TRUE(panel.DisplayPanel->isAncestorOf(w)) << homework << " " << index;
                }
            EXPECT_GT(frames, 0) << homework << " " << index;
            EXPECT_GT(controls, 0) << homework << " " << index;
        }
    }
}

TEST_F(PagesFixture, AGraphIsStoredLosslesslyAndStretchedWithoutSmoothing)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
    FormFixture f;
    TTDXPrinter* printer = widePanelPrinter(f);
    f.panel().OpenFile(Examples + QStringLiteral("/function-graph.xml"), false, false);
    processPosted();
    // The graph as the screen shows it: the colours it draws with.
    TTDXProblem* p = f.panel().Problem();
    ASSERT_TRUE(p);
    QWidget* graph = nullptr;
    for (int i = 0; i < p->ObjectManager()->ControlCount(); ++i)
        if (QWidget* w = p->ObjectManager()->GetControlInfo(i)->Control.data();
            w && (!graph || w->width() * w->height() > graph->width() * graph->height()))
            graph = w;
    ASSERT_TRUE(graph);
    const QImage screen = graph->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QSet<QRgb> drawn;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            drawn.insert(screen.pixel(x, y) | 0xFF000000u);
    const QString pdf = printTo(QStringLiteral("graph.pdf"));
    printer->PrintWithDialog();
    ASSERT_TRUE(QFile::exists(pdf));

    // Every picture of the PDF is stored losslessly.
    QProcess list;
    list.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    ASSERT_TRUE(list.waitForFinished(60000));
    const QStringList rows = QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(rows.isEmpty());
    for (const QString& row : rows)
        EXPECT_NE(row.simplified().split(u' ').value(8), QStringLiteral("jpeg")) << row.toStdString();

    // The graph's picture, the largest, holds no colour the graph did not draw: its lines and
    // letters are stretched pixel by pixel, not smoothed or blurred by compression.
    const QString images = dir.filePath(QStringLiteral("img"));
    QProcess extract;
    extract.start(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, images});
    ASSERT_TRUE(extract.waitForFinished(60000));
    QImage largest;
    for (const QString& png : QDir(dir.path()).entryList({QStringLiteral("img-*.png")}, QDir::Files)) {
        QImage img(dir.filePath(png));
        if (img.width() * img.height() > largest.width() * largest.height())
            largest = img;
    }
    ASSERT_FALSE(largest.isNull());
    // At the graph's own pixels: its picture is all it shows, and finer pixels would only
    // repeat them (the page stretches them without smoothing).
    EXPECT_EQ(largest.width(), graph->width());
    largest = largest.convertToFormat(QImage::Format_RGB32);
    int foreign = 0;
    for (int y = 0; y < largest.height(); ++y)
        for (int x = 0; x < largest.width(); ++x)
            foreign += !drawn.contains(largest.pixel(x, y) | 0xFF000000u);
    EXPECT_EQ(foreign, 0) << "of " << largest.width() * largest.height() << " pixels, " << drawn.size()
                          << " colours drawn";

}

// The placements of one figure or graph go to paper as one picture: the PDF holds it once
// however often it is placed, and so it does for a figure one of whose expressions fails (its
// picture, drawn up to that element, is shared on the screen and on paper alike).
TEST_F(PagesFixture, ThePlacementsOfOneFigureOrGraphGoToPaperAsOnePicture)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
    const QString figure = QStringLiteral("<figure name=\"f\" width=\"400\" height=\"300\" aashapes=\"no\"><line originx=\"0\" "
                                          "originy=\"0\" width=\"400\" height=\"300\" color=\"clBlue\"/><rectangle originx=\"0\" "
                                          "originy=\"0\" width=\"%1\" height=\"100\" fill=\"fSolid\" color=\"clBlack\" "
                                          "backcolor=\"clBlack\"/></figure>");
    const struct {
        QString name;
        QString object;
    } placed[] = {
        {QStringLiteral("figure"), figure.arg(100)},
        {QStringLiteral("failing"), figure.arg(QStringLiteral("nosuch"))},
        {QStringLiteral("graph"),
         QStringLiteral("<xygraph name=\"f\" size=\"custom\" width=\"400\" height=\"300\" grid=\"1\"><xaxis min=\"-8\" "
                        "max=\"8\"/><yaxis min=\"-8\" max=\"8\"/><plot type=\"function\" fx=\"x^2-3\"/></xygraph>")},
    };
    for (const auto& [name, object] : placed) {
        SCOPED_TRACE(name.toStdString());
        const QString problem = dir.filePath(QStringLiteral("placed-%1.xml").arg(name));
        QFile file(problem);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<rir version=\"4.0\"><meta name=\"problemtype\" value=\"exercise\"/><objects>%1"
                                  "</objects><windows><window name=\"w\"><step name=\"s\">"
                                  "<rvxml><document>%2</document></rvxml></step></window></windows><layout type=\"full\">"
                                  "<frame window=\"w\"/></layout><controller><display step=\"s\"/></controller></rir>")
                       .arg(object, QStringLiteral("<control>f</control>").repeated(8))
                       .toUtf8());
        file.close();
        FormFixture f;
        TTDXPrinter* printer = widePanelPrinter(f);
        f.panel().OpenFile(problem, false, false);
        processPosted();
        const QString pdf = printTo(QStringLiteral("placed-%1.pdf").arg(name));
        printer->PrintWithDialog();
        ASSERT_TRUE(QFile::exists(pdf));
        QProcess list;
        list.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        ASSERT_TRUE(list.waitForFinished(60000));
        // The pictures: drawn eight times, stored once.
        int drawn = 0;
        QSet<QString> stored;
        for (const QString& row : QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).mid(2)) {
            const QStringList cells = row.simplified().split(u' ');
            if (cells.value(3).toInt() < 400 || cells.value(4).toInt() < 300)
                continue;
            ++drawn;
            stored.insert(cells.value(10) + u' ' + cells.value(11));
        }
        EXPECT_EQ(drawn, 8);
        EXPECT_EQ(stored.size(), 1) << QStringList(stored.values()).join(u',').toStdString();
    }
}

// An essay whose answer, read from review data, holds a picture of a kilobyte that decodes to
// 4000 x 4000 pixels goes to paper as one picture of the essay, at most MaxPicturePixels,
// whatever pages it runs over; so does a worksheet of such items, each its own picture
// (page files). Before, the essay was pictured again for every page and kept until the print
// ended.
TEST_F(PagesFixture, AnEssaysAnswerFromReviewDataGoesToPaperOncePerPrint)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
    const QString hotspot =
        QStringLiteral("<hotspot img=\"%1\"/>").arg(QString::fromLatin1(runLengthBmp(4000, 4000).toHex().toUpper()));
    const QByteArray essay = "<rir version=\"4.0\"><meta name=\"problemtype\" value=\"exercise\"/><objects><essay name=\"es\"/>"
                             "</objects><windows><window name=\"w\"><step name=\"s\"><rvxml><document><control>es</control>"
                             "</document></rvxml></step></window></windows><layout type=\"full\"><frame window=\"w\"/>"
                             "</layout><controller><display step=\"s\"/></controller></rir>";
    const struct {
        const char* what;
        int hotspots;
        int items;
    } rows[] = {
        {"one picture in the answer", 1, 1},
        {"the picture twice", 2, 1},
        {"the picture eight times", 8, 1},
        {"three items of the picture twice", 2, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QByteArray review = QStringLiteral("<kvxreviewdata><data name=\"es\"><rvxml><document>%1</document></rvxml>"
                                                 "</data></kvxreviewdata>")
                                      .arg(hotspot.repeated(row.hotspots))
                                      .toUtf8();
        std::vector<std::unique_ptr<TTDXProblem>> problems;
        std::vector<TTDXProblem*> list;
        for (int i = 0; i < row.items; ++i) {
            problems.push_back(std::make_unique<TTDXProblem>());
            problems.back()->LoadFromBytes(essay);
            problems.back()->LoadReviewDataFromBytes(review);
            list.push_back(problems.back().get());
        }
        TTDXPrinter printer;
        printer.SetPrinter(&qprinter);
        printer.OnPrintDialog = [](QPrinter&) { return true; };
        const QString pdf = printTo(QStringLiteral("essay.pdf"));
        if (row.items == 1) {
            printer.SetProblem(list[0]);
            printer.PrintWithDialog();
        } else {
            printer.PrintAssignment(list, nullptr, false);
        }
        const QStringList pictures = storedPictures(pdf);
        EXPECT_EQ(pictures.size(), row.items) << pictures.join(u',').toStdString();
        for (const QString& picture : pictures)
            EXPECT_LE(pixelsOf(picture), TRVReportHelper::MaxPicturePixels) << picture.toStdString();
    }
}

// The fonts a document's metafile pictures make count against the document, whoever draws
// them: twenty pictures that each draw in 480 faces of their own make 500 fonts together when
// the player shows them, each picture past that stopping with its reason, and the print of
// the shown document stops the same pictures; pictures that share their faces make each once
// and all draw whole. Before, the screen counted each picture alone: twenty such pictures made
// 9,600 fonts (seconds of processor time) and none stopped.
TEST_F(PagesFixture, TheFontsADocumentsPicturesMakeCountAgainstTheDocumentWhoeverDrawsThem)
{
    const struct {
        const char* what;
        int pictures;
        int faces;        // drawn by each picture
        int facesApart;   // between the first faces of one picture and the next
        int stopped;      // pictures that stop, on the screen and on paper
    } rows[] = {
        {"twenty pictures of 480 faces of their own", 20, 480, 480, 19},
        {"ten pictures of 60 faces of their own", 10, 60, 60, 2},
        {"twenty pictures of 480 faces among 499", 20, 480, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QByteArray text;
        for (int k = 0; k < row.pictures; ++k)
            text += "<image class=\"TMetafile\" img=\"" + manyFacesMetafile(k * row.facesApart, row.faces).toHex() + "\"/>";
        const QString problem = writePicturesProblem(dir.filePath(QStringLiteral("faces.xml")), text);
        const auto stops = [](const LogCapture& log) {
            const QStringList said = log.captured.filter(QStringLiteral("stopped drawing at its bound of fonts made"));
            for (const QString& line : said)
                EXPECT_TRUE(line.contains(QStringLiteral("the pictures of its document make at most 500 together")))
                    << line.toStdString();
            return said.size();
        };
        FormFixture f;
        TTDXPrinter* printer = widePanelPrinter(f);
        {
            LogCapture log;
            f.panel().OpenFile(problem, false, false);
            processPosted();
            // Scrolled through, as a student reads it: every picture is painted.
            ASSERT_TRUE(f.panel().Problem());
            readThrough(*f.panel().Problem(), f.form);
            EXPECT_EQ(stops(log), row.stopped) << "on the screen\n" << log.captured.join(u'\n').toStdString();
        }
        LogCapture log;
        const QString pdf = printTo(QStringLiteral("faces.pdf"));
        printer->PrintWithDialog();
        ASSERT_TRUE(QFile::exists(pdf));
        EXPECT_EQ(stops(log), row.stopped) << "on paper\n" << log.captured.join(u'\n').toStdString();
    }
}

// A picture that stops at a bound of its own is named once on the screen and once by a print,
// however many places show it: one file of a metafile that makes a font past the 500 of its
// document, at 16 places of one size, shown and printed twice.
TEST_F(PagesFixture, AMetafileAtManyPlacesNamesItsStopOnceOnTheScreenAndOncePerPrint)
{
    QFile picture(dir.filePath(QStringLiteral("faces.emf")));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write(manyFacesMetafile(0, 501));
    picture.close();
    QByteArray text;
    for (int i = 0; i < 16; ++i)
        text += "<text>Place " + QByteArray::number(i + 1) + "</text><image imgsource=\"faces.emf\" width=\"100\" "
                "height=\"100\"/>";
    const QString problem = writePicturesProblem(dir.filePath(QStringLiteral("places.xml")), text);
    const auto stops = [](const LogCapture& log) {
        return log.captured.filter(QStringLiteral("stopped drawing")).size();
    };
    FormFixture f;
    TTDXPrinter* printer = widePanelPrinter(f);
    {
        LogCapture log;
        f.panel().OpenFile(problem, false, false);
        processPosted();
        ASSERT_TRUE(f.panel().Problem());
        readThrough(*f.panel().Problem(), f.form);
        EXPECT_EQ(stops(log), 1) << "on the screen\n" << log.captured.join(u'\n').toStdString();
    }
    for (const char* name : {"places.pdf", "again.pdf"}) {
        LogCapture log;
        const QString pdf = printTo(QString::fromLatin1(name));
        printer->PrintWithDialog();
        ASSERT_TRUE(QFile::exists(pdf)) << name;
        EXPECT_EQ(stops(log), 1) << name << "\n" << log.captured.join(u'\n').toStdString();
    }
}

namespace {

// A header of `lines` one-word lines.
QString headerOfLines(int lines)
{
    QStringList header;
    for (int i = 1; i <= lines; ++i)
        header << QStringLiteral("Heading%1").arg(i);
    return header.join(QStringLiteral("\r\n"));
}

// The words of a PDF that stand across the top or the bottom of the text of their page (below
// the top margin and `header` printer pixels of header at `dpi`, `content` pixels high): the
// halves of a line cut across pages. Header words and the footers below the text are not
// looked at.
QStringList wordsAcrossPageEdges(const QString& pdf, int header, int content, int dpi)
{
    const double top = 75 + header * 100.0 / dpi;
    const double bottom = top + content * 100.0 / dpi;
    QStringList across;
    const auto pages = pageWordsAt100Dpi(pdf);
    for (std::size_t page = 0; page < pages.size(); ++page)
        for (const PdfWord& w : pages[page]) {
            if (w.text.startsWith(QLatin1String("Heading")))
                continue;
            if ((w.box.top() < top - 2 && w.box.bottom() > top + 2) || (w.box.top() < bottom - 2 && w.box.bottom() > bottom + 2))
                across << QStringLiteral("\"%1\" on page %2 from %3 to %4 (text %5 to %6)")
                              .arg(w.text)
                              .arg(page + 1)
                              .arg(w.box.top(), 0, 'f', 1)
                              .arg(w.box.bottom(), 0, 'f', 1)
                              .arg(top, 0, 'f', 1)
                              .arg(bottom, 0, 'f', 1);
        }
    return across;
}

} // namespace

// Below a print header of 60 lines, no line shorter than a page is cut across pages: the
// header is kept only when the tallest line of what is printed (text of any size, an equation,
// a control) fits below it, and otherwise left out with its reason, its figures agreeing with
// one another. An item of 13 lines of 28 points, on A4 and on Letter, prints each line once,
// whole; the bundled assignment with its answer sheet and key on A4 prints every line whole.
TEST_F(PagesFixture, NoLineIsCutAcrossPagesBelowAHeaderOfSixtyLines)
{
    QString body;
    QStringList itemWords;
    for (int i = 1; i <= 13; ++i) {
        itemWords << QStringLiteral("Big%1one").arg(i) << QStringLiteral("Big%1two").arg(i);
        body += QStringLiteral("<text textstyle=\"Large\">Big%1one Big%1two</text>").arg(i);
    }
    const QByteArray large = QStringLiteral("<rir><styles><font base=\"Normal\" name=\"Large\" size=\"28\"/></styles><objects/>"
                                            "<windows><window name=\"w\"><step name=\"a\"><rvxml><document>%1</document>"
                                            "</rvxml></step></window></windows><layout type=\"full\"><frame window=\"w\"/>"
                                            "</layout><controller><display step=\"a\"/></controller></rir>")
                                 .arg(body)
                                 .toUtf8();
    static const QRegularExpression figures(QStringLiteral(
        "it is ([0-9.]+) inches high with the space below it, and leaves ([0-9.]+) of the page's ([0-9.]+) inches of "
        "text, less than (?:one line|the tallest line of [^(]+) \\(([0-9.]+) inches\\)"));
    const auto checkRefusal = [](const rir::ui::ScriptedUiService& boxes, const std::string& what) {
        ASSERT_EQ(boxes.messages().size(), 1u) << what;
        const QString box = boxes.messages()[0].text;
        const auto m = figures.match(box);
        ASSERT_TRUE(m.hasMatch()) << what << ": " << box.toStdString();
        const double header = m.captured(1).toDouble(), left = m.captured(2).toDouble(), page = m.captured(3).toDouble(),
                     line = m.captured(4).toDouble();
        // What the header takes and what it leaves make the page, and what it leaves is less
        // than the line it must leave room for, as shown.
        EXPECT_NEAR(header + left, page, 0.001) << what << ": " << box.toStdString();
        EXPECT_LT(left, line) << what << ": " << box.toStdString();
    };

    // The most lines each paper's page keeps a header of when a line of text style 0 fits
    // below it.
    const struct {
        const char* paper;
        QPageSize::PageSizeId size;
        int lines;
    } papers[] = {{"A4", QPageSize::A4, 60}, {"Letter", QPageSize::Letter, 55}};
    for (const auto& [paper, size, lines] : papers) {
        const std::string what = std::string("a 28-point item on ") + paper;
        FormFixture f;
        f.form.resize(1040, 720);
        f.panel().OpenFile(writeFile(dir, QStringLiteral("large.xml"), large), false, false);
        ASSERT_TRUE(f.panel().Problem()) << what;
        usePrinter(300, size, false);
        TTDXPrinter* printer = widePanelPrinter(f);
        printer->SetPrintHeader(headerOfLines(lines));
        const QString pdf = printTo(QStringLiteral("large-%1.pdf").arg(QLatin1String(paper)));
        f.boxes.clearRecords();
        EXPECT_TRUE(f.panel().PrintProblem(QString())) << what;
        // A line of 28 points is taller than what the header leaves: the header goes.
        EXPECT_EQ(printer->HeaderHeight(), 0) << what;
        checkRefusal(f.boxes, what);
        EXPECT_EQ(wordsAcrossPageEdges(pdf, printer->HeaderHeight(), printer->ContentHeight(), 300), QStringList()) << what;
        QHash<QString, int> seen;
        for (const auto& page : pageWordsAt100Dpi(pdf))
            for (const PdfWord& w : page)
                ++seen[w.text];
        for (const QString& w : itemWords)
            EXPECT_EQ(seen.value(w), 1) << what << ": \"" << w.toStdString() << "\"";
    }

    usePrinter(300, QPageSize::A4, false);
    AssignmentPanel a(assignmentFiles());
    a.panel().OpenListItem(0);
    TTDXPrinter* printer = a.printerOn(qprinter);
    printer->SetPrintHeader(headerOfLines(60));
    const QString pdf = printTo(QStringLiteral("assignment-header.pdf"));
    a.f.boxes.clearRecords();
    EXPECT_TRUE(a.panel().PrintFull(QStringLiteral("answersheet,questionanswers")));
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(wordsAcrossPageEdges(pdf, printer->HeaderHeight(), printer->ContentHeight(), 300), QStringList());
    if (printer->HeaderHeight() == 0)
        checkRefusal(a.f.boxes, "the bundled assignment");
    // Every item printed.
    const QString text = pdfText(pdf);
    for (int i = 1; i <= 12; ++i)
        EXPECT_TRUE(text.contains(QStringLiteral("%1.").arg(i))) << "label " << i;
}
