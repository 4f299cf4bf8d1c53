// Printed pages as a teacher gets them: every example problem printed to PDF from a panel as
// wide as the player's window, at several printer resolutions and paper sizes, holds every
// word of its statement with no ink outside the page's printable area; the process printer
// stays ready after a cancel, a failure or an error while drawing; whole assignments print
// every item (test, homework-free exercise list, answer sheet, scramble, question headers),
// and the progress window's Cancel prints nothing. The PDF pages are read back with
// poppler-utils (pdftotext, pdftoppm) and looked at for ink and text, not compared to pictures.
#include "HostTestSupport.h"
#include "PlayerRun.h"

#include "graphobjects/FormSDGrapher.h"
#include "graphobjects/SDGrapher.h"
#include "host/FormPrintPreview.h"
#include "host/FormPrintProgress.h"
#include "host/RIRPrinter.h"
#include "host/RIRProblemPanel.h"
#include "platform/printing/PagePicture.h"
#include "platform/richview/CustomRVData.h"
#include "platform/richview/CustomRichView.h"
#include "problem/RIRLayoutManager.h"
#include "problem/RIRProblem.h"
#include "problem/TDXFramePanel.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <cmath>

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
    files.removeAll(QStringLiteral("assignment.xml"));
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
    TTDXPrinter* printer = panel.Printer();
    printer->SetPrinter(&qprinter);
    printer->OnPrintDialog = [](QPrinter&) { return true; };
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
    // The item that was not loaded yet went into its slot; the panel is as it was.
    EXPECT_TRUE(panel.ItemProblems[0]);
    EXPECT_EQ(panel.Problem(), shown);
    EXPECT_EQ(panel.ItemProblems[1], shown);
    EXPECT_EQ(panel.CurrentIndex, 1);
    EXPECT_EQ(panel.DisplayPanel, display);
    EXPECT_FALSE(panel.Printing);
    EXPECT_TRUE(panel.isEnabled());
    EXPECT_EQ(printer->Problem(), shown);
    EXPECT_FALSE(panel.PrintProgressWindow());
    EXPECT_FALSE(printer->AnswerSheet);
    EXPECT_FALSE(printer->Scramble);
}

TEST_F(PagesFixture, TheBundledAssignmentPrintsWholeWithItsVariants)
{
    const QStringList files = assignmentFiles();
    ASSERT_EQ(files.size(), 12);
    AssignmentPanel a(files);
    TTDXProblemPanelBase& panel = a.panel();
    panel.OpenListItem(0);
    ASSERT_TRUE(panel.Problem());
    TTDXPrinter* printer = panel.Printer();
    printer->SetPrinter(&qprinter);
    printer->OnPrintDialog = [](QPrinter&) { return true; };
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
    // Cancel pressed while the second item loads: nothing is printed or asked.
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
    panel.PrintFull(QString());
    EXPECT_TRUE(progressShown);
    EXPECT_EQ(dialogs, 0);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_FALSE(panel.Printing);
    EXPECT_EQ(panel.CurrentIndex, 0);
    EXPECT_FALSE(panel.PrintProgressWindow());
    // Printing again works, with the items loaded before the cancel kept.
    a.onFetch = nullptr;
    panel.PrintFull(QString());
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(QFile::exists(pdf));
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
