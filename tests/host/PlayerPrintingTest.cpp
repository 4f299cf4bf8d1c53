// Printing from the player program, as the README shows it: a problem and the bundled
// assignment printed to PDF files from the console without a display, and a screenshot run
// whose script opens the print preview still ending (the dialog nobody sees is answered and
// logged).
#include "HostTestSupport.h"
#include "PdfPage.h"
#include "PlayerRun.h"
#include "common/PlainPng.h"
#include "common/RunLengthBmp.h"
#include "common/ScannedJpeg.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace rirtest;

namespace {
// Relative names in the examples are taken from the project folder, as ./run.sh does.
const QString Source = QStringLiteral(RIR_SOURCE_DIR);

// The two bundled items that the worksheets of these tests list.
void copyGardenAndTriangle(const QTemporaryDir& dir)
{
    for (const char* name : {"sample-problem.xml", "triangle-figure.xml"})
        QFile::copy(Source + QStringLiteral("/examples/") + QString::fromLatin1(name),
                    dir.filePath(QString::fromLatin1(name)));
}
// Run in the player before it starts: its files stop growing at `bytes`, and the signal of
// that limit takes `action` (the system's own ends the process).
std::function<void()> fileSizeLimit(rlim_t bytes, void (*action)(int))
{
    return [bytes, action] {
        std::signal(SIGXFSZ, action);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    };
}
// The player run in `dir` on the assignment `listFile` with the lines of `script`, printing to
// `pdf`, measured.
MeasuredRun printListMeasured(const QTemporaryDir& dir, const QString& listFile, const QString& script,
                              const QString& pdf)
{
    return runPlayerMeasured({QStringLiteral("--print-to"), pdf, QStringLiteral("LocalAssignment=") + listFile,
                              QStringLiteral("--script"), script},
                             dir.path());
}
} // namespace


TEST(PlayerPrinting, PrintsAProblemAndTheAssignmentToPdfFromTheConsole)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    const QString problemPdf = dir.filePath(QStringLiteral("garden.pdf"));
    const QString script = writeFile(dir, QStringLiteral("one.txt"), "PrintProblem(\"\")\nquit\n");
    const PlayerRun one = runPlayer({QStringLiteral("--print-to"), problemPdf, QStringLiteral("Source=examples/sample-problem.xml"),
                            QStringLiteral("--script"), script}, Source);
    ASSERT_EQ(one.exitCode, 0) << one.errors.toStdString() << one.lines.join(u'\n').toStdString();
    EXPECT_TRUE(one.lines.contains(QStringLiteral("PrintProblem: done")));
    EXPECT_TRUE(one.lines.filter(QStringLiteral("printing to ") + problemPdf).size() == 1)
        << one.lines.join(u'\n').toStdString();
    EXPECT_TRUE(pdfText(problemPdf).contains(QStringLiteral("rectangular garden")));

    // The whole assignment with an answer sheet, then its preview, which nobody sees.
    const QString assignmentPdf = dir.filePath(QStringLiteral("assignment.pdf"));
    const QString all = writeFile(dir, QStringLiteral("all.txt"),
                                  "PrintFull(\"answersheet\")\nPrintFull(\"preview\")\nquit\n");
    const PlayerRun whole = runPlayer({QStringLiteral("--print-to"), assignmentPdf,
                              QStringLiteral("LocalAssignment=examples/assignment.xml"), QStringLiteral("--script"), all}, Source);
    ASSERT_EQ(whole.exitCode, 0) << whole.errors.toStdString() << whole.lines.join(u'\n').toStdString();
    EXPECT_TRUE(whole.lines.contains(QStringLiteral("dialog \"Print Preview\": Cancel")))
        << whole.lines.join(u'\n').toStdString();
    const QString text = pdfText(assignmentPdf);
    for (const char* words : {"rectangular garden", "hypotenuse", "seedling", "slope"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(words), Qt::CaseInsensitive)) << words;
    for (int i = 1; i <= 12; ++i)
        EXPECT_TRUE(text.contains(QStringLiteral("%1.").arg(i))) << i;
}

TEST(PlayerPrinting, AScreenshotRunEndsWhenTheScriptOpensADialog)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("shot.png"));
    const QString script = writeFile(dir, QStringLiteral("s.txt"), "PrintProblem(\"preview\")\nPrintProblem(\"\")\n");
    const PlayerRun r = runPlayer({QStringLiteral("Source=examples/sample-problem.xml"), QStringLiteral("--script"), script,
                          QStringLiteral("--screenshot"), picture},
                                  Source);
    // The print dialog is cancelled: nothing is printed, and the line that asked for the print
    // fails (the run with it).
    ASSERT_EQ(r.exitCode, 1) << r.errors.toStdString() << r.lines.join(u'\n').toStdString();
    EXPECT_TRUE(r.lines.contains(QStringLiteral("error: PrintProblem: The print was cancelled; nothing was printed. "
                                                "(0x80020009)")))
        << r.lines.join(u'\n').toStdString();
    EXPECT_TRUE(r.lines.contains(QStringLiteral("dialog \"Print Preview\": Cancel"))) << r.lines.join(u'\n').toStdString();
    EXPECT_EQ(r.lines.filter(QStringLiteral("dialog \"")).size(), 2) << r.lines.join(u'\n').toStdString();
    EXPECT_TRUE(r.lines.contains(QStringLiteral("screenshot saved: ") + picture));

    // A script that ends with quit: the picture is taken before the run ends.
    const QString last = dir.filePath(QStringLiteral("last.png"));
    const QString quits = writeFile(dir, QStringLiteral("q.txt"), "ProblemType\nquit\nProblemType\n");
    const PlayerRun q = runPlayer({QStringLiteral("Source=examples/sample-problem.xml"), QStringLiteral("--script"), quits,
                                   QStringLiteral("--screenshot"), last},
                                  Source);
    ASSERT_EQ(q.exitCode, 0) << q.errors.toStdString() << q.lines.join(u'\n').toStdString();
    EXPECT_TRUE(q.lines.contains(QStringLiteral("screenshot saved: ") + last)) << q.lines.join(u'\n').toStdString();
    EXPECT_FALSE(QImage(last).isNull());
    // The lines after the quit do not run.
    EXPECT_EQ(q.lines.filter(QStringLiteral("ProblemType ->")).size(), 1) << q.lines.join(u'\n').toStdString();
}

TEST(PlayerPrinting, ThePrintButtonsPrintOrPreviewWhatTheirCaptionsSay)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    copyGardenAndTriangle(dir);
    const QByteArray items = "<ex id=\"1\" idalias=\"sample-problem.xml\" title=\"Garden\"/>"
                             "<ex id=\"2\" idalias=\"triangle-figure.xml\" title=\"Triangle\"/>";
    const QString test = writeFile(dir, QStringLiteral("test.xml"), "<testresults>" + items + "</testresults>");
    const QString handedIn = writeFile(dir, QStringLiteral("handed-in.xml"),
                                       "<testresults handedin=\"2026-12-01\" timespent=\"754\">" + items + "</testresults>");
    const QString homework =
        writeFile(dir, QStringLiteral("homework.xml"), "<HomeworkResults>" + items + "</HomeworkResults>");
    const QString single = QStringLiteral("Source=") + dir.filePath(QStringLiteral("sample-problem.xml"));

    struct Row {
        const char* what;
        QString content;    // the parameter that opens the content
        const char* show;   // the switch that shows the button
        const char* click;  // the console lines, the click last
        QStringList printed; // words of the PDF; empty: nothing is printed
        bool preview;       // the preview opens (and is closed unseen)
        const char* logged = nullptr; // a further line of the log
    };
    const Row rows[] = {
        {"Print Question", QStringLiteral("LocalAssignment=") + test, "ShowPrint=true", "click btnPrintQuestion",
         {QStringLiteral("rectangular garden")}, false},
        {"Print Question with Ctrl", QStringLiteral("LocalAssignment=") + test, "ShowPrint=true",
         "click btnPrintQuestion ctrl", {}, true},
        // A caption of two words names the button, as it stands or in quotes.
        {"Print Question by its caption", QStringLiteral("LocalAssignment=") + test, "ShowPrint=true",
         "click Print Question", {QStringLiteral("rectangular garden")}, false},
        {"Print Question by its quoted caption with Ctrl", QStringLiteral("LocalAssignment=") + test, "ShowPrint=true",
         "click \"Print Question\" ctrl", {}, true},
        {"Print Test", QStringLiteral("LocalAssignment=") + test, "ShowPrintTest=true", "click btnPrintTest",
         {QStringLiteral("rectangular garden"), QStringLiteral("hypotenuse")}, false},
        {"Print Homework", QStringLiteral("LocalAssignment=") + homework, "ShowPrintHomework=true",
         "click btnPrintHomework", {QStringLiteral("rectangular garden"), QStringLiteral("hypotenuse")}, false},
        {"Print Summary", QStringLiteral("LocalAssignment=") + handedIn, "ShowPrint=true", "SubmitTest()\nclick btnPrintSummary",
         {QStringLiteral("Test Summary"), QStringLiteral("# of Questions: 2"), QStringLiteral("Date: 2026-12-01"),
          QStringLiteral("Time Spent: 00:12:34")},
         false, "PrintText -> True"},
        {"the aides' Print", single, "ShowPrint=true", "click btnPrint", {QStringLiteral("rectangular garden")}, false},
        {"the aides' Print with Ctrl", single, "ShowPrint=true", "click btnPrint ctrl", {}, true},
    };
    for (const Row& row : rows) {
        const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
        QFile::remove(pdf);
        const QString script =
            writeFile(dir, QStringLiteral("click.txt"), QByteArray(row.click) + "\nquit\n");
        const PlayerRun r = runPlayer({QStringLiteral("--print-to"), pdf, row.content, QString::fromLatin1(row.show),
                                       QStringLiteral("--script"), script},
                                      Source);
        const std::string log = r.lines.join(u'\n').toStdString();
        // A run that only previewed wrote nothing to its file: it fails and says so.
        ASSERT_EQ(r.exitCode, row.printed.isEmpty() ? 1 : 0) << row.what << "\n" << r.errors.toStdString() << log;
        EXPECT_EQ(r.lines.contains(QStringLiteral("error: nothing was printed to the file %1: no print of the run went "
                                                  "to it (a preview writes none)")
                                       .arg(pdf)),
                  row.printed.isEmpty())
            << row.what << "\n" << log;
        const QString click = QString::fromLatin1(row.click).section(u'\n', -1);
        EXPECT_TRUE(r.lines.contains(click + QStringLiteral(": done"))) << row.what << "\n" << log;
        EXPECT_EQ(r.lines.contains(QStringLiteral("dialog \"Print Preview\": Cancel")), row.preview) << row.what << "\n" << log;
        EXPECT_EQ(QFile::exists(pdf), !row.printed.isEmpty()) << row.what << "\n" << log;
        if (row.logged) {
            EXPECT_TRUE(r.lines.contains(QString::fromLatin1(row.logged))) << row.what << "\n" << log;
        }
        const QString text = pdfText(pdf).simplified();
        for (const QString& words : row.printed)
            EXPECT_TRUE(text.contains(words)) << row.what << ": " << words.toStdString() << " not in\n" << text.toStdString();
    }
}

TEST(PlayerPrinting, PrintQuestionOnAHandedInTestsSummaryFailsWithTheReason)
{
    // The summary has no question to print: it shows no Print Question button (a click would
    // do nothing the student sees), and the member fails with why, in a window as when
    // printing to a file.
    QTemporaryDir dir;
    copyGardenAndTriangle(dir);
    const QString test = writeFile(dir, QStringLiteral("test.xml"),
                                   "<testresults><ex id=\"1\" idalias=\"sample-problem.xml\" title=\"Garden\"/>"
                                   "<ex id=\"2\" idalias=\"triangle-figure.xml\" title=\"Triangle\"/></testresults>");
    const QString reason = QStringLiteral("There is no question to print: the test's summary is shown (Print Summary "
                                          "prints it).");
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    for (const bool toFile : {false, true}) {
        QStringList args{QStringLiteral("LocalAssignment=") + test, QStringLiteral("ShowPrint=true")};
        if (toFile)
            args << QStringLiteral("--print-to") << pdf;
        const PlayerRun r = runPlayer(args, Source, {}, "SubmitTest()\nclick Print Question\nPrintProblem(\"\")\nquit\n");
        const std::string log = (toFile ? "to a file\n" : "") + r.errors.toStdString() + r.lines.join(u'\n').toStdString();
        EXPECT_EQ(r.exitCode, 1) << log;
        EXPECT_TRUE(r.lines.contains(QStringLiteral("error: no button Print Question is shown (button names and captions are matched as "
                                                     "written)"))) << log;
        EXPECT_TRUE(r.lines.contains(QStringLiteral("error: PrintProblem: %1 (0x80020009)").arg(reason))) << log;
        EXPECT_TRUE(r.lines.filter(QStringLiteral(": done")).filter(QStringLiteral("Print")).isEmpty()) << log;
        EXPECT_FALSE(r.errors.contains(QStringLiteral("no problem is loaded"))) << log;
        EXPECT_FALSE(QFile::exists(pdf)) << log;
    }
}

TEST(PlayerPrinting, APrintThatFailsFailsItsCallAndTheRunButThePlayerGoesOn)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe.pdf"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString script =
        writeFile(dir, QStringLiteral("s.txt"), "PrintProblem(\"\")\nProblemType()\nquit\n");
    // Files stop growing at 4 KB in the player, as on a full disk; a write past it fails.
    const auto fullDisk = fileSizeLimit(4096, SIG_IGN);
    // The same with the size limit's signal left as the system sets it, which would end the
    // player without a word.
    const auto sizeLimit = fileSizeLimit(4096, SIG_DFL);
    struct Row {
        const char* what;
        QString target;
        const char* reason;
        std::function<void()> setup;
    };
    const Row rows[] = {
        {"a missing folder", QStringLiteral("/nonexistent/x.pdf"), "cannot be written", {}},
        {"a device", QStringLiteral("/dev/full"), "is not a regular file", {}},
        {"a pipe", pipe, "is not a regular file", {}},
        {"a full disk", dir.filePath(QStringLiteral("full.pdf")), "could not be written", fullDisk},
        {"a file size limit", dir.filePath(QStringLiteral("limit.pdf")), "File too large", sizeLimit},
    };
    for (const Row& row : rows) {
        const PlayerRun r = runPlayer({QStringLiteral("--print-to"), row.target, QStringLiteral("Source=examples/sample-problem.xml"),
                                       QStringLiteral("--script"), script},
                                      Source, row.setup);
        const std::string log = row.what + std::string("\n") + r.errors.toStdString() + r.lines.join(u'\n').toStdString();
        EXPECT_EQ(r.exitCode, 1) << log;
        const QStringList failures = r.lines.filter(QStringLiteral("error: PrintProblem: "));
        ASSERT_EQ(failures.size(), 1) << log;
        EXPECT_TRUE(failures[0].contains(QString::fromLatin1(row.reason))) << log;
        EXPECT_TRUE(failures[0].endsWith(QStringLiteral("(0x80020009)"))) << log;
        EXPECT_FALSE(r.lines.contains(QStringLiteral("PrintProblem: done"))) << log;
        // The player answers the next lines.
        EXPECT_TRUE(r.lines.contains(QStringLiteral("ProblemType -> \"exercise\""))) << log;
        EXPECT_FALSE(QFileInfo(row.target).isFile() && QFileInfo(row.target).size() > 0) << log;
    }
}

TEST(PlayerPrinting, TheHelpTellsHowToPrintAndAnUnknownOptionIsNamed)
{
    const PlayerRun usage = runPlayer({QStringLiteral("--help")});
    ASSERT_EQ(usage.exitCode, 0);
    const QString text = usage.lines.join(u'\n');
    EXPECT_TRUE(text.contains(QStringLiteral("--print-to FILE.pdf the print dialog is answered by printing to the PDF file")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("when a print failed"))) << text.toStdString();

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
    // The second print is a preview: a run prints once to its file.
    const QString script = writeFile(dir, QStringLiteral("s.txt"), "help\nPrintFull(\"answersheet,bogus\")\n"
                                                                       "PrintProblem(\"ItemText=7.,sideways,preview\")\n"
                                                                       "quit\n");
    const PlayerRun r = runPlayer({QStringLiteral("--print-to"), pdf, QStringLiteral("LocalAssignment=examples/assignment.xml"),
                                   QStringLiteral("--script"), script},
                                  Source);
    const std::string log = r.errors.toStdString() + r.lines.join(u'\n').toStdString();
    ASSERT_EQ(r.exitCode, 0) << log;
    EXPECT_FALSE(r.lines.filter(QStringLiteral("PrintFull(options)  options, parted by commas or blanks: preview, answersheet, "
                                               "scramble, questionanswers, questionheader"))
                     .isEmpty())
        << log;
    EXPECT_FALSE(r.lines.filter(QStringLiteral("PrintProblem(options)  options: preview, ItemText=")).isEmpty()) << log;
    // The unknown word is named; the print goes on without it.
    EXPECT_TRUE(r.errors.contains(QStringLiteral("PrintFull: the option \"bogus\" is not known"))) << log;
    EXPECT_TRUE(r.lines.contains(QStringLiteral("PrintFull: done"))) << log;
    // PrintProblem names its unknown words too, and knows its ItemText=.
    EXPECT_TRUE(r.errors.contains(QStringLiteral("PrintProblem: the option \"sideways\" is not known"))) << log;
    EXPECT_FALSE(r.errors.contains(QStringLiteral("\"ItemText=7.\""))) << log;
    EXPECT_TRUE(r.lines.contains(QStringLiteral("PrintProblem: done"))) << log;
    EXPECT_TRUE(QFile::exists(pdf));
}

// A PrintProblem label given by ItemText, its option quoted whole (the console line doubles the
// quotes), is read whole, commas and blanks and all, and stands in the margin column left of
// the problem's frames: wrapped between its words, and a word wider than the column broken at
// the column's edge.
TEST(PlayerPrinting, AnItemTextLabelIsReadWholeAndStaysInTheMargin)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    // At 100 dots per inch: the frames start 0.65 + 0.75 inches from the paper's left edge.
    const double frameLeft = 140;
    for (const auto& [options, text] : {std::pair{" \"\"ItemText=Question one, of the set\"\" ", "Question one, of the set"},
                                        std::pair{"ItemText=Supercalifragilisticexpialidocious",
                                                  "Supercalifragilisticexpialidocious"}}) {
        const QString label = QString::fromLatin1(text);
        const QString pdf = dir.filePath(QStringLiteral("label.pdf"));
        QFile::remove(pdf);
        const PlayerRun r = runPlayer({QStringLiteral("--print-to"), pdf, QStringLiteral("Source=examples/sample-problem.xml")},
                                      Source, {}, QByteArray("PrintProblem(\"") + options + "\")\nquit\n");
        const std::string log = label.toStdString() + "\n" + r.errors.toStdString() + r.lines.join(u'\n').toStdString();
        ASSERT_EQ(r.exitCode, 0) << log;
        EXPECT_FALSE(r.errors.contains(QStringLiteral("is not known"))) << log;
        const std::vector<std::vector<PdfWord>> pages = pageWordsAt100Dpi(pdf);
        ASSERT_FALSE(pages.empty()) << log;
        QString inMargin;
        for (const PdfWord& word : pages[0]) {
            if (word.box.left() >= frameLeft)
                continue;
            inMargin += word.text;
            EXPECT_LE(word.box.right(), frameLeft) << word.text.toStdString() << "\n" << log;
        }
        EXPECT_EQ(inMargin, QString(label).remove(u' ')) << log;
    }
}

// The options of PrintFull and PrintProblem are parted by commas or blanks, as a graph
// palette's keywords are: both words of "answersheet scramble" count, and "preview" among
// others shows the preview (which nobody sees) and prints nothing to the file.
TEST(PlayerPrinting, PrintOptionsArePartedByCommasOrBlanks)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    const QString assignment = QStringLiteral("LocalAssignment=examples/assignment.xml");
    const QString problem = QStringLiteral("Source=examples/sample-problem.xml");
    const struct {
        const char* line;
        QString content;
        bool preview;
        const char* printed; // a text the file holds when printed
    } rows[] = {
        {"PrintFull(\"answersheet scramble\")", assignment, false, "Answers - Page"},
        {"PrintFull(\" answersheet,scramble questionanswers \")", assignment, false, "Answers - Page"},
        {"PrintFull(\"preview answersheet\")", assignment, true, nullptr},
        {"PrintProblem(\"preview ItemText=Q1\")", problem, true, nullptr},
        {"PrintProblem(\"\"\"ItemText=Question 1, part two\"\" preview\")", problem, true, nullptr},
    };
    for (const auto& row : rows) {
        const QString pdf = dir.filePath(QStringLiteral("options.pdf"));
        QFile::remove(pdf);
        const PlayerRun r = runPlayer({QStringLiteral("--print-to"), pdf, row.content}, Source, {},
                                      QByteArray(row.line) + "\nquit\n");
        const std::string log = row.line + std::string("\n") + r.errors.toStdString() + r.lines.join(u'\n').toStdString();
        EXPECT_FALSE(r.errors.contains(QStringLiteral("is not known"))) << log;
        const QString member = QString::fromLatin1(row.line).section(u'(', 0, 0);
        EXPECT_TRUE(r.lines.contains(member + QStringLiteral(": done"))) << log;
        EXPECT_EQ(r.lines.contains(QStringLiteral("dialog \"Print Preview\": Cancel")), row.preview) << log;
        if (row.preview) {
            // Only a preview: the run says it printed nothing to its file.
            EXPECT_EQ(r.exitCode, 1) << log;
            EXPECT_FALSE(QFile::exists(pdf)) << log;
        } else {
            EXPECT_EQ(r.exitCode, 0) << log;
            EXPECT_TRUE(pdfText(pdf).contains(QLatin1String(row.printed))) << log;
        }
    }
}

namespace {

// The size in points of a PDF file's first page (its media box), as "width x height".
QString firstPageSize(const QString& pdf)
{
    QFile f(pdf);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    static const QRegularExpression box(QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)"));
    const QRegularExpressionMatch m = box.match(QString::fromLatin1(f.readAll()));
    if (!m.hasMatch())
        return QString();
    return QStringLiteral("%1 x %2").arg(qRound(m.captured(1).toDouble())).arg(qRound(m.captured(2).toDouble()));
}

} // namespace

TEST(PlayerPrinting, APdfIsPrintedOnTheSystemsPaper)
{
    QTemporaryDir dir;
    const QString script = writeFile(dir, QStringLiteral("s.txt"), "PrintProblem(\"\")\nquit\n");
    struct Row {
        QStringList environment;
        const char* size;
    };
    const Row rows[] = {
        {{QStringLiteral("LC_PAPER=de_DE.UTF-8")}, "595 x 842"},
        {{QStringLiteral("LC_ALL=de_DE.UTF-8")}, "595 x 842"},
        {{QStringLiteral("PAPERSIZE=a4"), QStringLiteral("LC_PAPER=en_US.UTF-8")}, "595 x 842"},
        {{QStringLiteral("LC_PAPER=en_US.UTF-8")}, "612 x 792"},
    };
    int n = 0;
    for (const Row& row : rows) {
        QStringList environment{QStringLiteral("PAPERSIZE="), QStringLiteral("LC_ALL="), QStringLiteral("LC_PAPER=")};
        environment << row.environment;
        const QString pdf = dir.filePath(QStringLiteral("paper%1.pdf").arg(++n));
        const PlayerRun r = runPlayer({QStringLiteral("--print-to"), pdf, QStringLiteral("Source=examples/sample-problem.xml"),
                                       QStringLiteral("--script"), script},
                                      Source, {}, {}, environment);
        const std::string log = environment.join(u' ').toStdString() + "\n" + r.errors.toStdString();
        ASSERT_EQ(r.exitCode, 0) << log;
        EXPECT_EQ(firstPageSize(pdf), QString::fromLatin1(row.size)) << log;
    }
}

// An item of a worksheet that cannot be read prints its loading-error notice and the others
// print, also when it is the item on the screen; the log names it and says why.
// Each item of a print that cannot be read prints its notice and the print goes on; it is
// content that did not load, so its line is an error line naming it and the run fails. What an
// item's load or print says (a picture refused, the document's mistakes) names the item too,
// as the screen's load log does for the item shown, and fails nothing.
TEST(PlayerPrinting, AnItemThatCannotBeReadPrintsItsNoticeAndTheWorksheetGoesOn)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    copyGardenAndTriangle(dir);
    // Two pictures of 4000 x 4000: the second is past the document's pixels.
    const QByteArray pictures = "<image class=\"TPngImage\" width=\"40\" height=\"40\" img=\""
        + plainPng(4000, 4000, 1).toHex() + "\"/><image class=\"TPngImage\" width=\"40\" height=\"40\" img=\""
        + plainPng(4000, 4000, 2).toHex() + "\"/>";
    const auto oneStep = [](const QByteArray& objects, const QByteArray& text) {
        return "<rir><objects>" + objects + "</objects><windows><window name=\"w\"><step name=\"s\"><rvxml><document>"
            + text + "</document></rvxml></step></window></windows><layout type=\"full\"><frame window=\"w\"/>"
                     "</layout><controller><display step=\"s\"/></controller></rir>";
    };
    writeFile(dir, QStringLiteral("refused.xml"), oneStep({}, "<text>Too many pixels</text>" + pictures));
    writeFile(dir, QStringLiteral("mistaken.xml"),
              oneStep("<field name=\"f\" rule=\"numerc\"><solution><expr>2</expr></solution></field>",
                      "<text>Mistaken ~nosuch here</text><control br=\"0\">f</control>"));
    const QByteArray garden = "<ex id=\"1\" idalias=\"sample-problem.xml\" title=\"Garden\"/>";
    const QByteArray gone = "<ex id=\"2\" idalias=\"gone.xml\" title=\"Gone\"/>";
    const QByteArray triangle = "<ex id=\"3\" idalias=\"triangle-figure.xml\" title=\"Triangle\"/>";
    const QByteArray refused = "<ex id=\"4\" idalias=\"refused.xml\" title=\"Refused\"/>";
    const QByteArray mistaken = "<ex id=\"5\" idalias=\"mistaken.xml\" title=\"Mistaken\"/>";
    struct Row {
        const char* what;
        QByteArray list;
        int number; // of the missing item (0: none)
        bool titled = true; // a test's items are named by number only
    };
    const Row rows[] = {
        {"a worksheet whose second item is missing", "<navigation>" + garden + gone + triangle + "</navigation>", 2},
        {"a worksheet whose first item, on the screen, is missing", "<navigation>" + gone + garden + triangle + "</navigation>", 1},
        {"a test whose second item is missing", "<testresults>" + garden + gone + triangle + "</testresults>", 2, false},
        {"a worksheet whose later items refuse a picture and hold mistakes",
         "<navigation>" + garden + refused + mistaken + triangle + "</navigation>", 0},
    };
    const QString script = writeFile(dir, QStringLiteral("s.txt"), "PrintFull(\"answersheet\")\nquit\n");
    for (const Row& row : rows) {
        const QString list = writeFile(dir, QStringLiteral("list.xml"), row.list);
        const QString pdf = dir.filePath(QStringLiteral("worksheet.pdf"));
        QFile::remove(pdf);
        const PlayerRun r = runPlayer({QStringLiteral("--print-to"), pdf, QStringLiteral("LocalAssignment=") + list,
                                       QStringLiteral("--script"), script},
                                      Source);
        const std::string log = row.what + std::string("\n") + r.errors.toStdString() + r.lines.join(u'\n').toStdString();
        EXPECT_EQ(r.exitCode, row.number > 0 ? 1 : 0) << log;
        EXPECT_TRUE(r.lines.contains(QStringLiteral("PrintFull: done"))) << log;
        const QString text = pdfText(pdf).simplified();
        for (const char* words : {"rectangular garden", "hypotenuse"})
            EXPECT_TRUE(text.contains(QLatin1String(words))) << log << "\n" << words << " not in " << text.toStdString();
        if (row.number > 0) {
            EXPECT_TRUE(text.contains(QStringLiteral("Sorry, there was an error loading this question."))) << log;
            const QString name = QStringLiteral("Printing the assignment: item %1%2 could not be loaded (")
                                     .arg(row.number)
                                     .arg(row.titled ? QStringLiteral(" \"Gone\"") : QString());
            EXPECT_EQ(r.lines.filter(QStringLiteral("error: ") + name).size(), 1) << log;
        } else {
            // Each line of the items printed names its item; none goes unnamed.
            const QStringList said = r.errors.split(u'\n', Qt::SkipEmptyParts);
            const QStringList ofRefused = said.filter(QStringLiteral("Printing the assignment: item 2 \"Refused\": "));
            const QStringList ofMistaken = said.filter(QStringLiteral("Printing the assignment: item 3 \"Mistaken\": "));
            EXPECT_EQ(ofRefused.filter(QStringLiteral("A picture (TPngImage, 4000 x 4000 pixels) is not shown")).size(), 1)
                << log;
            EXPECT_EQ(ofMistaken.filter(QStringLiteral("rule \"numerc\": no such rule")).size(), 1) << log;
            EXPECT_EQ(ofMistaken.filter(QStringLiteral("~nosuch names no object")).size(), 1) << log;
            EXPECT_TRUE(said.filter(QStringLiteral("is not shown")).size() == ofRefused.size()) << log;
            EXPECT_TRUE(r.lines.filter(QStringLiteral("error: ")).isEmpty()) << log;
        }
        // Every reason in the log ends its sentence once.
        static const QRegularExpression twoStops(QStringLiteral("[^.]\\.\\.[^.]"));
        EXPECT_FALSE(twoStops.match(r.errors).hasMatch()) << log;
    }
}

// A print holds one item at a time on the player's own road, whatever its length: a test, a
// homework and a worksheet whose items each show a picture of their own (a file of 3000 x 3000
// pixels in the item's folder, 34 MiB decoded) take no more memory printed whole with their
// answer sheet with 16 items than with 4, within one such picture. Each item the print loads
// is let go once drawn (its problem, its pictures and the files its account read), and what
// the print decoded and made for paper of its picture goes with it. The player's peak is the
// kernel's count for its process.
TEST(PlayerPrinting, APrintOfManyItemsHoldsOneItemAtATime)
{
    QTemporaryDir dir;
    constexpr int side = 3000;
    constexpr double onePictureMB = double(side) * side * 4 / (1024 * 1024);
    for (int i = 0; i < 16; ++i) {
        writeFile(dir, QStringLiteral("p%1.png").arg(i), plainPng(side, side, i + 1));
        writeFile(dir, QStringLiteral("item%1.xml").arg(i),
                  "<rir><objects><field name=\"f\" rule=\"numeric\"><solution><expr>2</expr></solution></field>"
                  "</objects><windows><window name=\"w\"><step name=\"s\"><rvxml><document><text>Item "
                      + QByteArray::number(i + 1)
                      + "</text><image class=\"TPngImage\" width=\"200\" height=\"200\" imgsource=\"p"
                      + QByteArray::number(i)
                      + ".png\"/><text>How many? </text><control br=\"0\">f</control></document></rvxml></step>"
                        "</window></windows><layout type=\"full\"><frame window=\"w\"/></layout><controller>"
                        "<display step=\"s\"/></controller></rir>");
    }
    const QString script = writeFile(dir, QStringLiteral("s.txt"), "PrintFull(\"answersheet\")\nquit\n");
    for (const char* root : {"testresults", "HomeworkResults", "navigation"}) {
        double peak[2] = {0, 0};
        int run = 0;
        for (const int items : {4, 16}) {
            QByteArray list = "<" + QByteArray(root) + ">";
            for (int i = 0; i < items; ++i)
                list += "<ex id=\"" + QByteArray::number(i + 1) + "\" idalias=\"item" + QByteArray::number(i)
                    + ".xml\" title=\"Item " + QByteArray::number(i + 1) + "\"/>";
            list += "</" + QByteArray(root) + ">";
            const QString listFile = writeFile(dir, QStringLiteral("list%1.xml").arg(items), list);
            const QString pdf = dir.filePath(QStringLiteral("out%1.pdf").arg(items));
            const MeasuredRun r = printListMeasured(dir, listFile, script, pdf);
            const std::string log = root + std::string(" ") + std::to_string(items) + "\n" + r.errors.toStdString()
                + r.lines.join(u'\n').toStdString();
            ASSERT_EQ(r.exitCode, 0) << log;
            ASSERT_TRUE(r.lines.contains(QStringLiteral("PrintFull: done"))) << log;
            ASSERT_TRUE(QFile::exists(pdf)) << log;
            peak[run++] = r.peakMB;
        }
        EXPECT_LT(peak[1] - peak[0], onePictureMB)
            << root << ": " << peak[0] << " MiB with 4 items, " << peak[1] << " MiB with 16";
    }
}

// A test's and a homework's items stay in their slots once shown, but an item not shown holds
// no decoded picture, nor the bytes of its picture files: walked through every item (each
// showing a picture of 3000 x 3000 pixels of its own, 34 MiB decoded, as a file in the item's
// folder, small or of 26 MB, written into the item's text or held by its figure)
// and then printed whole with its answer sheet, 16 items take no more than 64 MiB over 4. The
// pictures are decoded again when their item shows again, or prints, from the bytes first read.
TEST(PlayerPrinting, ItemsNotShownHoldNoDecodedPictures)
{
    QTemporaryDir dir;
    constexpr int side = 3000;
    // One JPEG, and variants of it that differ in a comment: each item decodes a picture of its own.
    QImage colours(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y)
        std::fill_n(reinterpret_cast<QRgb*>(colours.scanLine(y)), side, qRgb(y % 256, 90, 200));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(colours.save(&buffer, "JPEG", 50));
    }
    // A file beside the item (a small PNG, or a bitmap of 26 MB), a JPEG in its text, a PNG in its figure.
    enum Holder { File, LargeFile, Text, Figure };
    struct Row {
        const char* root;
        const char* what;
        Holder holder;
    };
    const Row rows[] = {
        {"HomeworkResults", "a homework of PNG files", File},
        {"HomeworkResults", "a homework of bitmap files of 26 MB", LargeFile},
        {"testresults", "a test of JPEGs written into its items", Text},
        {"HomeworkResults", "a homework of figures holding PNGs", Figure},
    };
    for (const Row& row : rows) {
        double peak[2] = {0, 0};
        int run = 0;
        for (const int items : {4, 16}) {
            QByteArray list = "<" + QByteArray(row.root) + ">";
            QByteArray script;
            for (int i = 0; i < items; ++i) {
                const QByteArray n = QByteArray::number(i);
                QByteArray image, figure;
                if (row.holder == Text) {
                    const QByteArray variant = jpeg.left(2) + "\xFF\xFE" + char(0) + char(2 + n.size()) + n + jpeg.mid(2);
                    image = "<image class=\"TJPEGImage\" width=\"200\" height=\"200\" img=\"" + variant.toHex() + "\"/>";
                } else if (row.holder == Figure) {
                    figure = "<figure name=\"g\" width=\"200\" height=\"200\"><picture originx=\"0\" originy=\"0\" width=\"200\" "
                             "height=\"200\">" + plainPng(side, side, i + 1).toBase64() + "</picture></figure>";
                    image = "<control>g</control>";
                } else if (row.holder == LargeFile) {
                    QImage bitmap(side, side, QImage::Format_RGB888);
                    bitmap.fill(QColor(i * 15, 90, 200));
                    ASSERT_TRUE(bitmap.save(dir.filePath(QStringLiteral("b%1.bmp").arg(i)), "BMP"));
                    image = "<image class=\"TBitmap\" width=\"200\" height=\"200\" imgsource=\"b" + n + ".bmp\"/>";
                } else {
                    writeFile(dir, QStringLiteral("p%1.png").arg(i), plainPng(side, side, i + 1));
                    image = "<image class=\"TPngImage\" width=\"200\" height=\"200\" imgsource=\"p" + n + ".png\"/>";
                }
                writeFile(dir, QStringLiteral("item%1.xml").arg(i),
                          "<rir><objects><field name=\"f\" rule=\"numeric\"><solution><expr>2</expr></solution></field>"
                              + figure + "</objects><windows><window name=\"w\"><step name=\"s\"><rvxml><document><text>Item "
                              + n + "</text>" + image
                              + "<text>How many? </text><control br=\"0\">f</control></document></rvxml></step>"
                                "</window></windows><layout type=\"full\"><frame window=\"w\"/></layout><controller>"
                                "<display step=\"s\"/></controller></rir>");
                list += "<ex id=\"" + QByteArray::number(i + 1) + "\" idalias=\"item" + n + ".xml\" title=\"Item "
                    + QByteArray::number(i + 1) + "\"/>";
                script += "CurQuestion = " + QByteArray::number(i + 1) + "\n";
            }
            list += "</" + QByteArray(row.root) + ">";
            script += "PrintFull(\"answersheet\")\nquit\n";
            const QString listFile = writeFile(dir, QStringLiteral("list%1.xml").arg(items), list);
            const QString scriptFile = writeFile(dir, QStringLiteral("walk%1.txt").arg(items), script);
            const QString pdf = dir.filePath(QStringLiteral("out%1.pdf").arg(items));
            const MeasuredRun r = printListMeasured(dir, listFile, scriptFile, pdf);
            const std::string log = row.what + std::string(", ") + std::to_string(items) + " items\n"
                + r.errors.toStdString() + r.lines.join(u'\n').toStdString();
            ASSERT_EQ(r.exitCode, 0) << log;
            ASSERT_TRUE(r.lines.contains(QStringLiteral("PrintFull: done"))) << log;
            ASSERT_EQ(r.lines.filter(QRegularExpression(QStringLiteral("^error: "))).size(), 0) << log;
            EXPECT_TRUE(r.errors.indexOf(QStringLiteral("is not shown")) < 0) << log;
            ASSERT_TRUE(QFile::exists(pdf)) << log;
            peak[run++] = r.peakMB;
        }
        EXPECT_LT(peak[1] - peak[0], 64) << row.what << ": " << peak[0] << " MiB with 4 items, " << peak[1]
                                         << " MiB with 16";
#if !defined(__SANITIZE_ADDRESS__)
        // The address sanitizer's shadow memory and allocator add some 500 MiB of their own to
        // every run; the difference above holds with them, the whole only without.
        EXPECT_LT(peak[1], 512) << row.what;
#endif
    }
}

// A picture that showed shows and prints again, however often its item is walked away from
// and back to and printed, whatever holds it: decoding it again takes nothing more of its
// document's accounts than its first decoding did (a JPEG of 1500 x 1500 in 100 scans takes
// 225,000,000 of the document's 800,000,000 pixels of decoding: a fourth decoding would pass
// them), and a metafile's playings give back what they took of its document's meter when they
// are let go.
TEST(PlayerPrinting, APictureThatShowedShowsAndPrintsAgainEveryTime)
{
    QTemporaryDir dir;
    const QByteArray jpeg = manyScanJpeg({1500, 1500}, 100);
    EmfWriter ellipses;
    ellipses.rec(39, {1, 0, 0x0000FF, 0}).rec(37, {1}).rec(37, {0x80000000u | 8});
    for (int i = 0; i < 10000; ++i)
        ellipses.rec(42, {i % 98, (i * 7) % 98, i % 98 + 2, (i * 7) % 98 + 2});
    writeFile(dir, QStringLiteral("scans.jpg"), jpeg);
    writeFile(dir, QStringLiteral("grid.png"), plainPng(1500, 1500, 3));
    writeFile(dir, QStringLiteral("ellipses.emf"), ellipses.bytes());
    struct Row {
        const char* what;
        const char* root;
        QByteArray figure;   // objects beside the answer field
        QByteArray text;     // what the step shows before its question
    };
    const Row rows[] = {
        {"a JPEG file of many scans", "HomeworkResults", {},
         "<image class=\"TJPEGImage\" width=\"200\" height=\"200\" imgsource=\"scans.jpg\"/>"},
        {"a JPEG of many scans written into the text", "testresults", {},
         "<image class=\"TJPEGImage\" width=\"200\" height=\"200\" img=\"" + jpeg.toHex() + "\"/>"},
        {"a figure's JPEG of many scans", "HomeworkResults",
         "<figure name=\"g\" width=\"200\" height=\"200\"><picture originx=\"0\" originy=\"0\" width=\"200\" "
         "height=\"200\">" + jpeg.toBase64() + "</picture></figure>",
         "<control>g</control>"},
        {"a PNG file", "HomeworkResults", {},
         "<image class=\"TPngImage\" width=\"200\" height=\"200\" imgsource=\"grid.png\"/>"},
        {"a metafile file at two sizes", "HomeworkResults", {},
         "<image class=\"TMetafile\" width=\"200\" height=\"200\" imgsource=\"ellipses.emf\"/>"
         "<image class=\"TMetafile\" width=\"300\" height=\"150\" imgsource=\"ellipses.emf\"/>"},
    };
    // A run prints once to its file: the prints before the last are previews, which lay the
    // pages out for paper as a print does.
    QByteArray script;
    for (int round = 0; round < 5; ++round)
        script += "CurQuestion = 2\nCurQuestion = 1\nPrintProblem(\"preview\")\n";
    script += "CurQuestion = 2\nPrintFull(\"answersheet preview\")\nPrintFull(\"preview\")\nCurQuestion = 1\n"
              "PrintProblem(\"\")\nquit\n";
    const QString scriptFile = writeFile(dir, QStringLiteral("walk.txt"), script);
    for (const Row& row : rows) {
        for (int i = 0; i < 2; ++i)
            writeFile(dir, QStringLiteral("item%1.xml").arg(i),
                      "<rir><objects><field name=\"f\" rule=\"numeric\"><solution><expr>2</expr></solution></field>"
                          + (i == 0 ? row.figure : QByteArray())
                          + "</objects><windows><window name=\"w\"><step name=\"s\"><rvxml><document><text>Item "
                          + QByteArray::number(i + 1) + "</text>" + (i == 0 ? row.text : QByteArray())
                          + "<text>How many? </text><control br=\"0\">f</control></document></rvxml></step>"
                            "</window></windows><layout type=\"full\"><frame window=\"w\"/></layout><controller>"
                            "<display step=\"s\"/></controller></rir>");
        const QString listFile =
            writeFile(dir, QStringLiteral("list.xml"),
                      "<" + QByteArray(row.root) + "><ex id=\"1\" idalias=\"item0.xml\" title=\"Item 1\"/>"
                          + "<ex id=\"2\" idalias=\"item1.xml\" title=\"Item 2\"/></" + QByteArray(row.root) + ">");
        const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
        const PlayerRun r = runPlayer({QStringLiteral("--print-to"), pdf, QStringLiteral("LocalAssignment=") + listFile,
                                       QStringLiteral("--script"), scriptFile},
                                      dir.path());
        const std::string log = row.what + std::string("\n") + r.errors.toStdString() + r.lines.join(u'\n').toStdString();
        ASSERT_EQ(r.exitCode, 0) << log;
        EXPECT_EQ(r.lines.filter(QStringLiteral("PrintProblem: done")).size(), 6) << log;
        EXPECT_EQ(r.lines.filter(QStringLiteral("PrintFull: done")).size(), 2) << log;
        EXPECT_EQ(r.lines.filter(QRegularExpression(QStringLiteral("^error: "))).size(), 0) << log;
        EXPECT_LT(r.errors.indexOf(QStringLiteral("not shown")), 0) << log;
    }
}

// A picture whose data end early is named once for its item, however often the item is left
// and shown again (each showing decodes it again).
TEST(PlayerPrinting, APictureCutShortIsNamedOnceOverAWalk)
{
    QTemporaryDir dir;
    const QByteArray jpeg = manyScanJpeg({600, 600}, 10);
    writeFile(dir, QStringLiteral("cut.jpg"), jpeg.left(jpeg.size() / 3));
    for (int i = 0; i < 2; ++i)
        writeFile(dir, QStringLiteral("item%1.xml").arg(i),
                  "<rir><objects/><windows><window name=\"w\"><step name=\"s\"><rvxml><document><text>Item "
                      + QByteArray::number(i + 1) + "</text>"
                      + (i == 0 ? QByteArray("<image class=\"TJPEGImage\" width=\"200\" height=\"200\" "
                                             "imgsource=\"cut.jpg\"/>")
                                : QByteArray())
                      + "</document></rvxml></step></window></windows><layout type=\"full\"><frame window=\"w\"/>"
                        "</layout><controller><display step=\"s\"/></controller></rir>");
    const QString listFile = writeFile(dir, QStringLiteral("list.xml"),
                                       "<HomeworkResults><ex id=\"1\" idalias=\"item0.xml\"/>"
                                       "<ex id=\"2\" idalias=\"item1.xml\"/></HomeworkResults>");
    QByteArray script;
    for (int round = 0; round < 4; ++round)
        script += "CurQuestion = 2\nCurQuestion = 1\n";
    script += "quit\n";
    const PlayerRun r = runPlayer({QStringLiteral("LocalAssignment=") + listFile, QStringLiteral("--script"),
                                   writeFile(dir, QStringLiteral("walk.txt"), script)},
                                  dir.path());
    const QString all = r.lines.join(u'\n') + u'\n' + r.errors;
    EXPECT_EQ(r.exitCode, 0) << all.toStdString();
    EXPECT_EQ(all.count(QStringLiteral("The picture \"cut.jpg\" (TJPEGImage, 600 x 600 pixels) is shown only in part: "
                                       "its data end early.")),
              1)
        << all.toStdString();
}

// A list past a whole-print limit with items of one problem is refused once two items the
// print loaded tell what each takes, before the others are loaded, naming the item that would
// pass it: the item on the screen prints as the student left it and tells nothing of the
// others. A worksheet of the sample problem with its answer sheet takes 6 controls for paper an
// item (those that show the items the print loads on a display of their own are not the
// print's): 3,500 of them pass the print's 20,000.
TEST(PlayerPrinting, AListPastALimitIsRefusedAfterItsFirstItems)
{
    QTemporaryDir dir;
    copyGardenAndTriangle(dir);
    QByteArray list = "<navigation>";
    for (int i = 1; i <= 3500; ++i)
        list += "<ex id=\"" + QByteArray::number(i) + "\" idalias=\"sample-problem.xml\" title=\"Garden "
            + QByteArray::number(i) + "\"/>";
    list += "</navigation>";
    const QString listFile = writeFile(dir, QStringLiteral("worksheet.xml"), list);
    const QString script = writeFile(dir, QStringLiteral("s.txt"), "PrintFull(\"answersheet\")\nquit\n");
    const QString pdf = dir.filePath(QStringLiteral("worksheet.pdf"));
    const PlayerRun r = runPlayer({QStringLiteral("--print-to"), pdf, QStringLiteral("LocalAssignment=") + listFile,
                                   QStringLiteral("--script"), script},
                                  dir.path());
    const std::string log = r.errors.toStdString() + r.lines.join(u'\n').toStdString();
    EXPECT_EQ(r.exitCode, 1) << log;
    static const QRegularExpression refused(QStringLiteral(
        "^error: PrintFull: We're sorry\\. This item cannot be printed\\. Item (\\d+) \\(\"Garden \\d+\"\\) would take the "
        "print as a whole past its limit of 20,000 controls for paper: the items before it would take ([\\d,]+) of "
        "them and it (\\d+) more"));
    const QStringList lines = r.lines.filter(refused);
    ASSERT_EQ(lines.size(), 1) << log;
    const QRegularExpressionMatch m = refused.match(lines[0]);
    // Item 3,334: the items before it take 19,998 controls, and it 6 more.
    EXPECT_EQ(m.captured(1).toInt(), 3334) << log;
    EXPECT_GT(QString(m.captured(2)).remove(u',').toInt() + m.captured(3).toInt(), 20000) << log;
    // The item on the screen and the two the forecast learns from are all that were fetched.
    EXPECT_LE(r.lines.filter(QStringLiteral("event OnProcessEvent(\"exercise\"")).size(), 3) << log;
    EXPECT_FALSE(QFile::exists(pdf)) << log;
}

// A run asked to print to a file that got none fails, and its line says why; the members
// themselves do what they always did (the box, or nothing: a problem's print without a problem
// does nothing).
TEST(PlayerPrinting, ARunAskedForAFileThatPrintedNothingFailsAndSaysWhy)
{
    QTemporaryDir dir;
    struct Row {
        const char* what;
        QString content;
        const char* line;
        const char* error;
    };
    const Row rows[] = {
        {"PrintFull on a single problem", QStringLiteral("Source=examples/sample-problem.xml"), "PrintFull(\"\")",
         "error: PrintFull: This assignment does not have any items to print. (0x80020009)"},
        {"PrintProblem on content that did not load", QStringLiteral("Source=") + dir.filePath(QStringLiteral("none.xml")),
         "PrintProblem(\"\")", "error: PrintProblem: nothing was printed to the file: no problem is loaded"},
    };
    for (const Row& row : rows) {
        const QString pdf = dir.filePath(QStringLiteral("nothing.pdf"));
        const QString script = writeFile(dir, QStringLiteral("s.txt"), QByteArray(row.line) + "\nquit\n");
        const PlayerRun r = runPlayer({QStringLiteral("--print-to"), pdf, row.content, QStringLiteral("--script"), script},
                                      Source);
        const std::string log = row.what + std::string("\n") + r.errors.toStdString() + r.lines.join(u'\n').toStdString();
        EXPECT_EQ(r.exitCode, 1) << log;
        EXPECT_TRUE(r.lines.contains(QString::fromLatin1(row.error))) << log;
        EXPECT_FALSE(QFile::exists(pdf)) << log;
    }
}

// A run prints once to its file: a second print, which would replace the first, fails naming
// the file, and the file keeps the first print whole (as a run of that print alone writes it);
// a preview before the print writes nothing and takes nothing from it.
TEST(PlayerPrinting, ASecondPrintToTheFileFailsAndTheFirstStaysWhole)
{
    QTemporaryDir dir;
    struct Row {
        const char* what;
        QString content;
        QByteArray first;  // the print that goes to the file
        QByteArray second; // the one refused, or empty
        const char* refused; // the member whose line fails
    };
    const QString problem = QStringLiteral("Source=examples/sample-problem.xml");
    const QString assignment = QStringLiteral("LocalAssignment=examples/assignment.xml");
    const Row rows[] = {
        {"a problem, then a text", problem, "PrintProblem(\"\")", "PrintText(\"second print\")", "PrintText"},
        {"a problem twice", problem, "PrintProblem(\"\")", "PrintProblem(\"ItemText=second\")", "PrintProblem"},
        {"the assignment, then its answer sheet", assignment, "PrintFull(\"\")", "PrintFull(\"answersheet\")",
         "PrintFull"},
        {"a preview, then the print", problem, "PrintProblem(\"\")", {}, nullptr},
    };
    int n = 0;
    for (const Row& row : rows) {
        const QString pdf = dir.filePath(QStringLiteral("twice%1.pdf").arg(++n));
        const QString alone = dir.filePath(QStringLiteral("alone%1.pdf").arg(n));
        const QByteArray lines = row.second.isEmpty() ? "PrintProblem(\"preview\")\n" + row.first + "\nquit\n"
                                                      : row.first + "\n" + row.second + "\nProblemType()\nquit\n";
        const PlayerRun r = runPlayer({QStringLiteral("--print-to"), pdf, row.content}, Source, {}, lines);
        const PlayerRun reference = runPlayer({QStringLiteral("--print-to"), alone, row.content}, Source, {},
                                              row.first + "\nquit\n");
        const std::string log = row.what + std::string("\n") + r.errors.toStdString() + r.lines.join(u'\n').toStdString();
        ASSERT_EQ(reference.exitCode, 0) << reference.lines.join(u'\n').toStdString();
        // The same text but for the values each run draws (and where they break the lines).
        const auto words = [](const QString& pdfFile) {
            return pdfText(pdfFile).remove(QRegularExpression(QStringLiteral("[0-9\\s]")));
        };
        EXPECT_FALSE(words(alone).isEmpty());
        EXPECT_EQ(words(pdf), words(alone)) << log;
        EXPECT_FALSE(pdfText(pdf).contains(QStringLiteral("second"))) << log;
        if (!row.refused) {
            EXPECT_EQ(r.exitCode, 0) << log;
            continue;
        }
        EXPECT_EQ(r.exitCode, 1) << log;
        const QString why = QStringLiteral("the file %1 holds this run's earlier print, which a second print would replace")
                                .arg(pdf);
        const QString member = QStringLiteral("error: %1: ").arg(QString::fromLatin1(row.refused));
        EXPECT_EQ(std::count_if(r.lines.begin(), r.lines.end(),
                                [&](const QString& l) { return l.startsWith(member) && l.contains(why); }),
                  1)
            << log;
        // Said once, as what it is: no cancel nobody made.
        EXPECT_FALSE(r.errors.contains(QStringLiteral("cancelled"))) << log;
        // The player answers the next lines.
        EXPECT_TRUE(r.lines.contains(QStringLiteral("ProblemType -> \"exercise\"")) ||
                    r.lines.contains(QStringLiteral("ProblemType -> \"\"")))
            << log;
    }
}

// The reason a screenshot was not saved, as a print to a file gives its reason.
TEST(PlayerPrinting, AScreenshotThatCannotBeSavedSaysWhy)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("folder.png"));
    // Files stop growing at 4 KB in the player, the size limit's signal as the system sets it.
    const auto sizeLimit = fileSizeLimit(4096, SIG_DFL);
    struct Row {
        QString target;
        const char* reason;
        std::function<void()> setup = {};
    };
    const Row rows[] = {
        {QStringLiteral("/nonexistent/shot.png"), "the file cannot be written"},
        {dir.filePath(QStringLiteral("folder.png")), "it is a folder"},
        {dir.filePath(QStringLiteral("shot.xyz")), "the name's extension names no picture format (use .png"},
        {QStringLiteral("/dev/full"), "it is not a regular file"},
        {dir.filePath(QStringLiteral("limit.png")), "File too large", sizeLimit},
    };
    for (const Row& row : rows) {
        const PlayerRun r = runPlayer({QStringLiteral("Source=examples/sample-problem.xml"), QStringLiteral("--screenshot"),
                                       row.target},
                                      Source, row.setup);
        const std::string log = row.target.toStdString() + "\n" + r.errors.toStdString();
        EXPECT_EQ(r.exitCode, 1) << log;
        const QStringList said = r.errors.split(u'\n').filter(QStringLiteral("cannot save %1: ").arg(row.target));
        ASSERT_EQ(said.size(), 1) << log;
        EXPECT_TRUE(said[0].contains(QLatin1String(row.reason))) << log;
        EXPECT_FALSE(said[0].contains(QStringLiteral("Unknown error"))) << log;
        // Said once: the picture's encoder adds no line of its own.
        EXPECT_FALSE(r.errors.contains(QStringLiteral("libpng"))) << log;
        EXPECT_FALSE(QFileInfo(row.target).isFile() && QFileInfo(row.target).size() > 0) << log;
    }
}

// A plain print header typed at the console holds line breaks as \n.
TEST(PlayerPrinting, APlainPrintHeaderTakesLineBreaksFromTheConsole)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("header.pdf"));
    const QString script = writeFile(dir, QStringLiteral("s.txt"),
                                     "PrintHeader = \"Name: ________\\nDate: ________\"\nPrintHeader\nPrintProblem(\"\")\nquit\n");
    const PlayerRun r = runPlayer({QStringLiteral("--print-to"), pdf, QStringLiteral("Source=examples/sample-problem.xml"),
                                   QStringLiteral("--script"), script},
                                  Source);
    const std::string log = r.errors.toStdString() + r.lines.join(u'\n').toStdString();
    ASSERT_EQ(r.exitCode, 0) << log;
    const QStringList lines = pdfText(pdf).split(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("Name: ________"))) << pdfText(pdf).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Date: ________"))) << pdfText(pdf).toStdString();
}

// Each failing print answers its own reason: an item refused earlier in the same print (its
// notice printed, its own log line naming why) is not the reason of a failure that came after.
TEST(PlayerPrinting, AFailingPrintAnswersItsOwnReasonNotAnEarlierItems)
{
    QTemporaryDir dir;
    copyGardenAndTriangle(dir);
    QString pages = QStringLiteral("Page 1 of the long item.");
    for (int i = 2; i <= 45; ++i)
        pages += QStringLiteral("</text><pagebreak/><text>Page %1 of the long item.").arg(i);
    writeFile(dir, QStringLiteral("long.xml"), problemXml(pages));
    const QByteArray garden = "<ex id=\"1\" idalias=\"sample-problem.xml\" title=\"Garden\"/>";
    const QByteArray gone = "<ex id=\"2\" idalias=\"gone.xml\" title=\"Gone\"/>";
    const QByteArray triangle = "<ex id=\"3\" idalias=\"triangle-figure.xml\" title=\"Triangle\"/>";
    const QByteArray longItem = "<ex id=\"3\" idalias=\"long.xml\" title=\"Long\"/>";
    QDir(dir.path()).mkdir(QStringLiteral("folder.pdf"));
    struct Row {
        const char* what;
        QByteArray items;
        QString target;
        const char* reason;
    };
    const Row rows[] = {
        {"an item past 40 pages", garden + gone + longItem, dir.filePath(QStringLiteral("out.pdf")),
         "Item 3 (\"Long\") takes more than 40 pages"},
        {"a folder that does not exist", garden + gone + triangle, dir.filePath(QStringLiteral("none/out.pdf")),
         "cannot be written"},
        {"a folder", garden + gone + triangle, dir.filePath(QStringLiteral("folder.pdf")), "is not a regular file"},
        {"a device", garden + gone + triangle, QStringLiteral("/dev/full"), "is not a regular file"},
    };
    const QString script = writeFile(dir, QStringLiteral("s.txt"), "PrintFull(\"\")\nquit\n");
    for (const Row& row : rows) {
        const QString list = writeFile(dir, QStringLiteral("list.xml"), "<navigation>" + row.items + "</navigation>");
        const PlayerRun r = runPlayer({QStringLiteral("--print-to"), row.target, QStringLiteral("LocalAssignment=") + list,
                                       QStringLiteral("--script"), script},
                                      Source);
        const std::string log = row.what + std::string("\n") + r.errors.toStdString() + r.lines.join(u'\n').toStdString();
        EXPECT_EQ(r.exitCode, 1) << log;
        const QStringList failures = r.lines.filter(QStringLiteral("error: PrintFull: "));
        ASSERT_EQ(failures.size(), 1) << log;
        EXPECT_TRUE(failures[0].contains(QLatin1String(row.reason))) << log;
        EXPECT_FALSE(failures[0].contains(QStringLiteral("gone.xml"))) << log;
        // The refused item's own line says why it was refused.
        const QStringList itemLines = r.errors.split(u'\n').filter(QStringLiteral("item 2 \"Gone\" could not be loaded"));
        ASSERT_EQ(itemLines.size(), 1) << log;
        EXPECT_TRUE(itemLines[0].contains(QStringLiteral("the assignment's item \"gone.xml\" is not served"))) << log;
        EXPECT_FALSE(itemLines[0].contains(QStringLiteral("the page gave nothing"))) << log;
    }
}

// A popup's link or icon prints where the screen shows it, after "Need help?", when the problem
// is shown on the player's panel and printed from there: alone, as an item of a worksheet, as
// an item the panel never showed, and in the conditions a teacher's machine may bring (a fresh
// home without a runtime folder, a scaled screen, larger fonts, the player started from another
// folder with relative names, a slow machine of one core). No print says a control came out
// blank.
TEST(PlayerPrinting, APopupsLinkOrIconPrintsWhereTheScreenShowsIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftoppm and pdftotext (poppler-utils) are not installed";
    QTemporaryDir dir;
    const auto problem = [](const char* look) {
        return QStringLiteral("<rir><objects><popupstep name=\"hint\" tooltiptext=\"A hint for the square\" %1>"
                              "<message cw=\"70\"><display step=\"hintstep\"/></message></popupstep></objects><windows>"
                              "<window name=\"w\"><step name=\"s\"><rvxml><document><text>Need help? </text>"
                              "<control br=\"0\">hint</control></document></rvxml></step></window><window name=\"extra\">"
                              "<step name=\"hintstep\"><rvxml><document><text>Square both sides first.</text></document>"
                              "</rvxml></step></window></windows><layout type=\"full\"><frame window=\"w\"/></layout>"
                              "<controller><display step=\"s\"/></controller></rir>")
            .arg(QLatin1String(look))
            .toUtf8();
    };
    writeFile(dir, QStringLiteral("link.xml"), problem("ishyperlink=\"1\" hyperlinktext=\"Hint\""));
    writeFile(dir, QStringLiteral("icon.xml"), problem("iconindex=\"1\""));
    copyGardenAndTriangle(dir);
    QDir(dir.path()).mkdir(QStringLiteral("home"));
    QDir(dir.path()).mkdir(QStringLiteral("elsewhere"));
    // One core: the player's start-up and its print share it with nobody's help.
    const auto oneCore = [] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        sched_setaffinity(0, sizeof one, &one);
    };
    enum class Road { Problem, List, ListNotShown };
    struct Row {
        const char* what;
        const char* file;
        Road road;
        QStringList environment;
        bool fromElsewhere = false; // started in another folder, the problem named relative to it
        bool slow = false;
    };
    const QString home = dir.filePath(QStringLiteral("home"));
    const Row rows[] = {
        {"a link printed with PrintProblem", "link.xml", Road::Problem, {}},
        {"an icon printed with PrintProblem", "icon.xml", Road::Problem, {}},
        {"a link printed with PrintFull", "link.xml", Road::List, {}},
        {"an icon printed with PrintFull", "icon.xml", Road::List, {}},
        {"a link of an item the panel never showed", "link.xml", Road::ListNotShown, {}},
        {"an icon of an item the panel never showed", "icon.xml", Road::ListNotShown, {}},
        {"a link with a fresh home and no runtime folder", "link.xml", Road::Problem,
         {QStringLiteral("HOME=") + home, QStringLiteral("XDG_RUNTIME_DIR="), QStringLiteral("XDG_CACHE_HOME=")}},
        {"an icon on a screen scaled twice", "icon.xml", Road::Problem, {QStringLiteral("QT_SCALE_FACTOR=2")}},
        {"a link on a screen of larger fonts", "link.xml", Road::List, {QStringLiteral("QT_FONT_DPI=144")}},
        {"a link named from another folder", "link.xml", Road::Problem, {}, true},
        {"a link on one core", "link.xml", Road::Problem, {}, false, true},
        {"an icon on one core", "icon.xml", Road::ListNotShown, {}, false, true},
    };
    int k = 0;
    for (const Row& row : rows) {
        const QString pdf = dir.filePath(QStringLiteral("print-%1.pdf").arg(k++));
        QStringList args{QStringLiteral("--print-to"), pdf};
        if (row.road != Road::Problem) {
            const QByteArray item = QByteArray("<ex id=\"2\" idalias=\"") + row.file + "\" title=\"Help\"/>";
            const QByteArray first = row.road == Road::ListNotShown
                ? QByteArray("<ex id=\"1\" idalias=\"sample-problem.xml\" title=\"Garden\"/>")
                : QByteArray();
            args << QStringLiteral("LocalAssignment=") +
                        writeFile(dir, QStringLiteral("list.xml"), "<navigation>" + first + item + "</navigation>")
                 << QStringLiteral("--script") << writeFile(dir, QStringLiteral("s.txt"), "PrintFull(\"\")\nquit\n");
        } else {
            args << QStringLiteral("Source=") +
                        (row.fromElsewhere ? QStringLiteral("../") + QLatin1String(row.file) : dir.filePath(QLatin1String(row.file)))
                 << QStringLiteral("--script") << writeFile(dir, QStringLiteral("s.txt"), "PrintProblem(\"\")\nquit\n");
        }
        const PlayerRun r = runPlayer(args, row.fromElsewhere ? dir.filePath(QStringLiteral("elsewhere")) : Source,
                                      row.slow ? std::function<void()>(oneCore) : std::function<void()>(), QByteArray(),
                                      row.environment);
        const std::string log = row.what + std::string("\n") + r.errors.toStdString() + r.lines.join(u'\n').toStdString();
        ASSERT_EQ(r.exitCode, 0) << log;
        EXPECT_FALSE(r.errors.contains(QStringLiteral("came out blank"))) << log;
        const QImage page = firstPageAt100Dpi(pdf, pdf);
        const QRectF help = firstPageWordsAt100Dpi(pdf).value(QStringLiteral("help?"));
        ASSERT_FALSE(help.isEmpty()) << log;
        // Right of "help?" on its line: the link's word (about 30 pixels here) or the icon
        // (26 pixels square, standing on the line).
        const QRect place = QRect(QPoint(int(help.right()) + 1, int(help.top()) - 20),
                                  QPoint(int(help.right()) + 60, int(help.bottom()) + 8))
                                .intersected(page.rect());
        int ink = 0, blue = 0;
        for (int y = place.top(); y <= place.bottom(); ++y)
            for (int x = place.left(); x <= place.right(); ++x) {
                const QRgb c = page.pixel(x, y);
                ink += qGray(c) < 230;
                blue += qBlue(c) > 150 && qRed(c) < 110 && qGreen(c) < 110;
            }
        EXPECT_GT(ink, 40) << log << "\n" << ink << " pixels of ink after \"help?\"";
        if (QLatin1String(row.file) == QLatin1String("link.xml")) {
            EXPECT_GT(blue, 20) << log << "\n" << blue << " blue pixels after \"help?\"";
        }
    }
}

// A print that fails on one of its own scratch files (here the pictures of an assignment's
// pages, under a file size limit) names what the teacher asked for first: the print and its
// file, with the scratch file's reason after them.
TEST(PlayerPrinting, AFailureOfAScratchFileNamesThePrintAndItsFile)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("worksheet.pdf"));
    const QString script = writeFile(dir, QStringLiteral("s.txt"), "PrintFull(\"\")\nquit\n");
    const PlayerRun r = runPlayer({QStringLiteral("--print-to"), pdf, QStringLiteral("LocalAssignment=examples/assignment.xml"),
                                   QStringLiteral("--script"), script},
                                  Source, fileSizeLimit(100 * 1024, SIG_DFL));
    const std::string log = r.errors.toStdString() + r.lines.join(u'\n').toStdString();
    EXPECT_EQ(r.exitCode, 1) << log;
    const QStringList failures = r.lines.filter(QStringLiteral("error: PrintFull: "));
    ASSERT_EQ(failures.size(), 1) << log;
    const QString failure = failures[0];
    const qsizetype named = failure.indexOf(QStringLiteral("\"%1\"").arg(pdf));
    const qsizetype scratch = failure.indexOf(QStringLiteral("Cannot write file \""));
    EXPECT_EQ(failure.indexOf(QStringLiteral("The print to the file")), qsizetype(QStringLiteral("error: PrintFull: ").size())) << log;
    EXPECT_GE(named, 0) << log;
    EXPECT_GT(scratch, named) << log;
    EXPECT_TRUE(failure.contains(QStringLiteral("File too large"))) << log;
    EXPECT_FALSE(QFileInfo::exists(pdf)) << log;
}

// --print-to writes a PDF whatever the file's name, and the log says so when the name says
// otherwise; a file named .pdf gets no such word.
TEST(PlayerPrinting, APrintToAFileNotNamedPdfIsAPdfAndTheLogSaysSo)
{
    QTemporaryDir dir;
    const QString script = writeFile(dir, QStringLiteral("s.txt"), "PrintProblem(\"\")\nquit\n");
    for (const char* name : {"sheet.ps", "sheet.PDF", "sheet"}) {
        const QString target = dir.filePath(QLatin1String(name));
        const PlayerRun r = runPlayer({QStringLiteral("--print-to"), target, QStringLiteral("Source=examples/sample-problem.xml"),
                                       QStringLiteral("--script"), script},
                                      Source);
        const std::string log = name + std::string("\n") + r.errors.toStdString() + r.lines.join(u'\n').toStdString();
        ASSERT_EQ(r.exitCode, 0) << log;
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << log;
        EXPECT_TRUE(f.read(5) == "%PDF-") << log;
        const QStringList said = r.lines.filter(QStringLiteral("printing to ") + target);
        ASSERT_EQ(said.size(), 1) << log;
        EXPECT_EQ(said[0].contains(QStringLiteral("the file is a PDF, whatever its name")),
                  !QString::fromLatin1(name).endsWith(QStringLiteral(".PDF")))
            << log;
    }
}

namespace {

// A problem of one step showing `text`, with `objects`.
QByteArray problemShowing(const QString& objects, const QString& text)
{
    return QStringLiteral("<rir version=\"4.0\"><meta name=\"problemtype\" value=\"exercise\"/><objects>%1</objects>"
                          "<windows><window name=\"w\"><step name=\"s\"><rvxml><document>%2</document></rvxml></step>"
                          "</window></windows><layout type=\"full\"><frame window=\"w\"/></layout>"
                          "<controller><display step=\"s\"/></controller></rir>")
        .arg(objects, text)
        .toUtf8();
}

} // namespace

// A picture of a kilobyte that decodes to 4000 x 4000 pixels, in a control's text (a choice,
// an essay's answer from review data) or placed many times, goes to paper with no more pixels
// than the printer has where it stands, made once per print and size: the PDF holds each
// picture once, whichever pages and places show it. Before, the control was pictured again for
// every page it ran over and every placement was reduced (or recorded whole) again, seconds
// and gigabytes for a document of a few kilobytes.
TEST(PlayerPrinting, APictureGoesToPaperOncePerPrintAndSizeAtThePrintersPixels)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
    const QString bmp = QString::fromLatin1(runLengthBmp(4000, 4000).toHex().toUpper());
    const QString hotspot = QStringLiteral("<hotspot img=\"%1\"/>").arg(bmp);
    const QString image = QStringLiteral("<image class=\"TBitmap\" img=\"%1\"/>").arg(bmp);
    const auto choices = [&](int n) {
        QString answers;
        for (int i = 0; i < n; ++i)
            answers += QStringLiteral("<answer%1><rvxml><document>%2</document></rvxml></answer>")
                           .arg(i == 0 ? QStringLiteral(" correct=\"1\"") : QString(), hotspot);
        return QStringLiteral("<multchoice name=\"m\">%1</multchoice>").arg(answers);
    };
    QTemporaryDir dir;
    // The essay's answer as the course server gives it back (review data), from a file.
    const auto essayAnswer = [&](int n) {
        const QString review = writeFile(dir, QStringLiteral("review%1.xml").arg(n),
                                         QStringLiteral("<kvxreviewdata><data name=\"es\"><rvxml><document>%1</document>"
                                                        "</rvxml></data></kvxreviewdata>")
                                             .arg(hotspot.repeated(n))
                                             .toUtf8());
        return QStringLiteral("GetResultsURL=") + QUrl::fromLocalFile(review).toString();
    };
    // Figures and a graph larger than the paper, or many small ones.
    QString smallFigures, smallPlaced;
    for (int i = 0; i < 5000; ++i) {
        smallFigures += QStringLiteral("<figure name=\"f%1\" width=\"40\" height=\"30\"><line originx=\"0\" originy=\"0\" "
                                       "width=\"40\" height=\"30\"/></figure>")
                            .arg(i);
        smallPlaced += QStringLiteral("<control br=\"0\">f%1</control>").arg(i);
    }
    const QString largeFigure = QStringLiteral("<figure name=\"f\" width=\"4000\" height=\"4000\"><line originx=\"0\" "
                                               "originy=\"0\" width=\"4000\" height=\"4000\"/></figure>");
    const QString graphWithPoints =
        QStringLiteral("<xygraph name=\"g\" size=\"custom\" width=\"2000\" height=\"2000\" grid=\"1\"><xaxis min=\"-8\" "
                       "max=\"8\"/><yaxis min=\"-8\" max=\"8\"/><plot type=\"function\" fx=\"x^2-3\"/></xygraph>"
                       "<xycursor name=\"c\" graph=\"g\" startx=\"0\" starty=\"0\" show=\"1\"><points><pt x=\"2\" "
                       "y=\"3\"/><pt x=\"-2\" y=\"3\"/></points></xycursor>");
    const QString essay = QStringLiteral("<essay name=\"es\"/>");
    struct Row {
        const char* what;
        QByteArray document;
        QString parameter;   // a further parameter of the page (review data)
        int pictures;        // the most pictures the PDF may store
        qint64 pixels;       // the most pixels its largest picture may have
    };
    const Row rows[] = {
        {"a choice holding the picture", problemShowing(choices(1), QStringLiteral("<control>m</control>")), {}, 1,
         16'000'000},
        {"four choices holding the picture", problemShowing(choices(4), QStringLiteral("<control>m</control>")), {}, 1,
         16'000'000},
        {"an essay's answer holding the picture", problemShowing(essay, QStringLiteral("<control>es</control>")),
         essayAnswer(1), 1, 16'000'000},
        {"an essay's answer holding the picture twice", problemShowing(essay, QStringLiteral("<control>es</control>")),
         essayAnswer(2), 1, 16'000'000},
        {"the picture as an image", problemShowing({}, image), {}, 1, 8'000'000},
        {"the picture as eight images", problemShowing({}, image.repeated(8)), {}, 1, 8'000'000},
        {"the picture as eight hotspots", problemShowing({}, hotspot.repeated(8)), {}, 1, 8'000'000},
        // A graph placed twenty times with a cursor's points on it: the placements whose points
        // lie alike are one picture, at the graph's own pixels (with the cursor's own control).
        {"a graph of 2000 x 2000 placed twenty times with points",
         problemShowing(graphWithPoints, QStringLiteral("<control>g</control>").repeated(20) + QStringLiteral("<control>c</control>")),
         {}, 3, 4'000'000},
        // A figure drawn smaller to fit the paper takes the pixels of its place (at most four
        // a pixel of the page), not the 16,000,000 of its own size; small figures their own.
        {"a figure of 4000 x 4000", problemShowing(largeFigure, QStringLiteral("<control>f</control>")), {}, 1, 8'000'000},
        {"5,000 figures of 40 x 30", problemShowing(smallFigures, smallPlaced), {}, 5000, 1200},
    };
    const QString script = writeFile(dir, QStringLiteral("s.txt"), "PrintProblem(\"\")\nquit\n");
    for (const Row& row : rows) {
        const QString source = writeFile(dir, QStringLiteral("p.xml"), row.document);
        const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
        QFile::remove(pdf);
        QStringList args{QStringLiteral("--print-to"), pdf, QStringLiteral("Source=") + source, QStringLiteral("--script"),
                         script};
        if (!row.parameter.isEmpty())
            args << row.parameter;
        const PlayerRun r = runPlayer(args, Source);
        const std::string log = row.what + std::string("\n") + r.errors.toStdString() + r.lines.join(u'\n').toStdString();
        ASSERT_EQ(r.exitCode, 0) << log;
        ASSERT_TRUE(r.lines.contains(QStringLiteral("PrintProblem: done"))) << log;
        const QStringList pictures = storedPictures(pdf);
        EXPECT_GE(pictures.size(), 1) << log;
        EXPECT_LE(pictures.size(), row.pictures) << log << "\n" << pictures.join(u',').toStdString();
        for (const QString& picture : pictures)
            EXPECT_LE(pixelsOf(picture), row.pixels) << log << "\n" << picture.toStdString();
    }
}

// An answer field goes to paper as one picture per print, at the pixels its place needs: an
// ordinary field, and one wider than the paper drawn smaller to fit it, at four pixels a pixel of
// their place (384 an inch); a field of fractions nested as deep as review data may give it,
// still taller than a page once fitted to the paper's width, at its place's own pixels (96 an
// inch). Before, the nested field changed its size while its first picture was drawn (the
// report's view placed it at its own layout's width), so that it was pictured twice, each time
// at the 16,000,000-pixel bound or near it: seconds and hundreds of megabytes for 1.6 KB.
TEST(PlayerPrinting, EachFieldIsPicturedOnceAtThePixelsItsPlaceNeeds)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
    QTemporaryDir dir;
    const QString nested = QStringLiteral("@DIV{").repeated(199) + u'1' + QStringLiteral(";2}").repeated(199);
    const QString wide = QStringLiteral("1+").repeated(40) + u'1';
    const QString review = writeFile(dir, QStringLiteral("review.xml"),
                                     QStringLiteral("<kvxreviewdata><data name=\"plain\" value=\"12\"/><data name=\"wide\" "
                                                    "value=\"%1\"/><data name=\"nested\" value=\"%2\"/></kvxreviewdata>")
                                         .arg(wide, nested)
                                         .toUtf8());
    const QString source = writeFile(
        dir, QStringLiteral("p.xml"),
        problemShowing(QStringLiteral("<field name=\"plain\"/><field name=\"wide\"/><field name=\"nested\"/>"),
                       QStringLiteral("<control>nested</control><p/><control>plain</control><p/><control>wide</control>")));
    const QString script = writeFile(dir, QStringLiteral("s.txt"), "PrintProblem(\"\")\nquit\n");
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    const PlayerRun r = runPlayer({QStringLiteral("--print-to"), pdf, QStringLiteral("Source=") + source,
                                   QStringLiteral("GetResultsURL=") + QUrl::fromLocalFile(review).toString(),
                                   QStringLiteral("--script"), script},
                                  Source);
    const std::string log = r.errors.toStdString() + r.lines.join(u'\n').toStdString();
    ASSERT_EQ(r.exitCode, 0) << log;
    ASSERT_TRUE(r.lines.contains(QStringLiteral("PrintProblem: done"))) << log;
    // The log names the two fields drawn smaller than their size.
    EXPECT_TRUE(r.errors.contains(QStringLiteral("a control (\"wide\")"))) << log;
    EXPECT_TRUE(r.errors.contains(QStringLiteral("a control (\"nested\")"))) << log;

    const std::vector<StoredPicture> pictures = storedPictureList(pdf);
    QStringList listed;
    for (const StoredPicture& p : pictures)
        listed << QStringLiteral("%1 x %2 at %3 ppi").arg(p.width).arg(p.height).arg(p.ppi);
    const std::string all = listed.join(QStringLiteral(", ")).toStdString();
    ASSERT_EQ(pictures.size(), 3u) << all;
    // In the order of the text: the nested field, the plain one, the wide one.
    const StoredPicture& nestedField = pictures[0];
    const StoredPicture& plain = pictures[1];
    const StoredPicture& wideField = pictures[2];
    EXPECT_GT(wideField.width, 5 * wideField.height) << all;
    EXPECT_GT(nestedField.height, 2 * nestedField.width) << all;
    EXPECT_GE(plain.ppi, 380) << all;
    EXPECT_GE(wideField.ppi, 380) << all;
    EXPECT_LE(nestedField.ppi, 97) << all;
    // The text's width on Letter paper with the print's margins is under 7 inches.
    EXPECT_LE(nestedField.width, 7 * 96) << all;
}

// Paper reads as the screen: a full stop after a symbol in the text stays on the symbol's line
// (the two go to the next line together when they do not fit), on large paper and small.
TEST(PlayerPrinting, AFullStopStaysOnTheLineOfTheSymbolBeforeIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    const QString script = writeFile(dir, QStringLiteral("s.txt"), "PrintProblem(\"\")\nquit\n");
    struct Row {
        const char* problem;
        const char* paper;
    };
    const Row rows[] = {{"sample-problem.xml", "a4"}, {"sample-problem.xml", "a6"}, {"savings-plan.xml", "a6"}};
    static const QRegularExpression stop(QStringLiteral("^[.,;:!?]+$"));
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.problem) + " on " + row.paper);
        const QString pdf = dir.filePath(QStringLiteral("stop.pdf"));
        QFile::remove(pdf);
        const PlayerRun r = runPlayer({QStringLiteral("--print-to"), pdf,
                                       QStringLiteral("Source=examples/") + QString::fromLatin1(row.problem),
                                       QStringLiteral("--script"), script},
                                      Source, {}, {}, {QStringLiteral("PAPERSIZE=") + QString::fromLatin1(row.paper)});
        ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString() << r.lines.join(u'\n').toStdString();
        const auto pages = pageWordsAt100Dpi(pdf);
        ASSERT_EQ(pages.size(), 1u);
        // The page's pixels: an answer box is a picture, not words.
        const QImage picture = firstPageAt100Dpi(pdf, dir.filePath(QStringLiteral("stop")));
        ASSERT_FALSE(picture.isNull());
        const std::vector<PdfWord>& page = pages.front();
        for (const PdfWord& w : page) {
            if (!stop.match(w.text).hasMatch())
                continue;
            // A word stands before it on its line, or a control's picture just before it (the
            // frame's padding keeps the frame's line further away).
            const bool word = std::any_of(page.begin(), page.end(), [&w](const PdfWord& o) {
                return &o != &w && std::abs(o.box.center().y() - w.box.center().y()) < 3 && o.box.right() <= w.box.left() + 1;
            });
            int ink = 0;
            for (int y = int(w.box.top()); y < int(w.box.bottom()); ++y)
                for (int x = std::max(0, int(w.box.left()) - 5); x < int(w.box.left()); ++x)
                    ink += qGray(picture.pixel(x, y)) < 200 ? 1 : 0;
            EXPECT_TRUE(word || ink > 0) << "\"" << w.text.toStdString() << "\" alone at the start of a line at y = "
                                         << w.box.top();
        }
        EXPECT_GT(page.size(), 20u);
    }
}

// On small paper a wide answer drawn beside its label would be too small to read: it takes a
// row of its own below the label; where there is room it stays beside the label.
TEST(PlayerPrinting, AWideAnswerGoesBelowItsLabelOnSmallPaper)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "pdftotext and pdftoppm (poppler-utils) are not installed";
    QTemporaryDir dir;
    QFile::copy(Source + QStringLiteral("/examples/journal-entry.xml"), dir.filePath(QStringLiteral("journal-entry.xml")));
    const QString list = writeFile(dir, QStringLiteral("list.xml"),
                                   "<testresults><ex id=\"1\" idalias=\"journal-entry.xml\"/></testresults>");
    const QString script = writeFile(dir, QStringLiteral("s.txt"), "PrintFull(\"questionanswers\")\nquit\n");
    struct Row {
        const char* paper;
        bool below;
    };
    for (const Row& row : {Row{"a4", false}, Row{"a5", false}, Row{"a6", true}}) {
        SCOPED_TRACE(row.paper);
        const QString pdf = dir.filePath(QStringLiteral("%1.pdf").arg(QString::fromLatin1(row.paper)));
        const PlayerRun r = runPlayer({QStringLiteral("--print-to"), pdf, QStringLiteral("LocalAssignment=") + list,
                                       QStringLiteral("--script"), script},
                                      Source, {}, {}, {QStringLiteral("PAPERSIZE=") + QString::fromLatin1(row.paper)});
        ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString() << r.lines.join(u'\n').toStdString();
        const QRectF label = firstPageWordsAt100Dpi(pdf).value(QStringLiteral("Answer:"));
        ASSERT_FALSE(label.isEmpty());
        const QImage page = firstPageAt100Dpi(pdf, dir.filePath(QString::fromLatin1(row.paper)));
        ASSERT_FALSE(page.isNull());
        // Ink in a band of the page: beside the label on its line, or below it.
        const auto inked = [&page](int left, int top, int right, int bottom) {
            int n = 0;
            for (int y = std::max(0, top); y < std::min(page.height(), bottom); ++y)
                for (int x = std::max(0, left); x < std::min(page.width(), right); ++x)
                    n += qGray(page.pixel(x, y)) < 200 ? 1 : 0;
            return n;
        };
        const int besideIt = inked(int(label.right()) + 3, int(label.top()), page.width(), int(label.bottom()));
        const int belowIt = inked(int(label.left()), int(label.bottom()) + 2, page.width(), int(label.bottom()) + 40);
        if (row.below) {
            EXPECT_EQ(besideIt, 0);
            EXPECT_GT(belowIt, 50);
        } else {
            EXPECT_GT(besideIt, 50);
        }
    }
}

// A written answer longer than a page goes to paper as text, broken between its lines at each
// page's end: every line of it stands whole inside the text area of one page, once. Before, the
// answer was one picture run on over the pages, a line of it cut at every page's edge.
TEST(PlayerPrinting, AnEssaysAnswerBreaksBetweenItsLinesAtAPagesEnd)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    constexpr int Lines = 120;
    QString paragraphs;
    for (int i = 1; i <= Lines; ++i)
        paragraphs += QStringLiteral("<text>Answer%1 each corner joins two sides, and each side ends in two corners, so "
                                     "going round meets as many corners as sides.</text>")
                          .arg(i);
    const QString review = writeFile(dir, QStringLiteral("review.xml"),
                                     QStringLiteral("<kvxreviewdata><data name=\"es\"><rvxml><document>%1</document>"
                                                    "</rvxml></data></kvxreviewdata>")
                                         .arg(paragraphs)
                                         .toUtf8());
    const QString source = writeFile(dir, QStringLiteral("p.xml"),
                                     problemShowing(QStringLiteral("<essay name=\"es\"/>"),
                                                    QStringLiteral("<text>Explain.</text><control>es</control>"
                                                                   "<text>After the answer.</text>")));
    const QString pdf = dir.filePath(QStringLiteral("essay.pdf"));
    const PlayerRun r = runPlayer({QStringLiteral("--print-to"), pdf, QStringLiteral("Source=") + source,
                                   QStringLiteral("GetResultsURL=") + QUrl::fromLocalFile(review).toString()},
                                  Source, {}, "PrintProblem(\"\")\nquit\n", {QStringLiteral("PAPERSIZE=a4")});
    const std::string log = r.errors.toStdString() + r.lines.join(u'\n').toStdString();
    ASSERT_EQ(r.exitCode, 0) << log;
    const std::vector<std::vector<PdfWord>> pages = pageWordsAt100Dpi(pdf);
    ASSERT_GE(pages.size(), 3u) << log;
    // A4 at 100 dots per inch; the text stands between the top margin of 0.75 inch and the
    // bottom margin of 1 inch (the footer below it).
    const double top = 75, bottom = 842 * 100.0 / 72 - 100;
    QList<int> seen;
    for (std::size_t page = 0; page < pages.size(); ++page)
        for (const PdfWord& word : pages[page]) {
            if (word.text.startsWith(QStringLiteral("Page")) || word.box.top() >= bottom)
                continue;
            EXPECT_GE(word.box.top(), top - 1) << word.text.toStdString() << " on page " << page + 1;
            EXPECT_LE(word.box.bottom(), bottom + 1) << word.text.toStdString() << " on page " << page + 1;
            if (word.text.startsWith(QStringLiteral("Answer")))
                seen << word.text.mid(6).toInt();
        }
    // Each line once, in order: none cut in two and drawn on both pages.
    QList<int> all;
    for (int i = 1; i <= Lines; ++i)
        all << i;
    EXPECT_EQ(seen, all) << log;
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("After the answer."))) << log;
}

// A journal wider than its frame on A6 is laid out at the frame's width, its account names
// wrapping between their words, and goes to paper at the size of the text around it: the print
// draws it no smaller (and says so of nothing). Before, it was drawn at about half its size,
// its account names about 5 points high.
TEST(PlayerPrinting, AJournalOnA6IsLaidOutAtItsFramesWidthNotDrawnSmaller)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("journal.pdf"));
    for (const char* paper : {"a6", "a4"}) {
        QFile::remove(pdf);
        const PlayerRun r = runPlayer({QStringLiteral("--print-to"), pdf, QStringLiteral("Source=examples/journal-entry.xml")},
                                      Source, {}, "ForceAnswer()\nPrintProblem(\"\")\nquit\n",
                                      {QStringLiteral("PAPERSIZE=") + QString::fromLatin1(paper)});
        const std::string log = paper + std::string("\n") + r.errors.toStdString() + r.lines.join(u'\n').toStdString();
        ASSERT_EQ(r.exitCode, 0) << log;
        ASSERT_TRUE(QFileInfo(pdf).size() > 0) << log;
        const QString all = r.lines.join(u'\n') + r.errors;
        EXPECT_FALSE(all.contains(QStringLiteral("a control (\"je\") of"))) << log;
    }
}

// PrintText prints every character of each line: a line wider than the page goes on on the
// next printed lines (at a space, else between two characters), and the call answers True.
TEST(PlayerPrinting, PrintTextWrapsALongLineWhole)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    QString words;
    for (int i = 1; words.size() < 154; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    words = words.left(154);
    QString unbroken;
    for (int i = 0; unbroken.size() < 600; ++i)
        unbroken += QStringLiteral("x%1y").arg(i);
    struct Row {
        const char* what;
        QString text;
    };
    const Row rows[] = {
        {"a line of 154 characters", words},
        {"a word longer than three lines", unbroken},
        {"lines, one long", QStringLiteral("short\\n") + words + QStringLiteral("\\nlast")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString pdf = dir.filePath(QStringLiteral("text.pdf"));
        QFile::remove(pdf);
        const QString script =
            writeFile(dir, QStringLiteral("s.txt"), QStringLiteral("PrintText(\"%1\")\nquit\n").arg(row.text).toUtf8());
        const PlayerRun r = runPlayer({QStringLiteral("--print-to"), pdf, QStringLiteral("Source=examples/sample-problem.xml"),
                                       QStringLiteral("--script"), script},
                                      Source);
        const std::string log = r.errors.toStdString() + r.lines.join(u'\n').toStdString();
        EXPECT_EQ(r.exitCode, 0) << log;
        EXPECT_TRUE(r.lines.contains(QStringLiteral("PrintText -> True"))) << log;
        // Every character, in its order, whatever lines it went on.
        const QString printed = pdfText(pdf).remove(QRegularExpression(QStringLiteral("\\s")));
        const QString wanted = QString(row.text).replace(QStringLiteral("\\n"), QString())
                                   .remove(QRegularExpression(QStringLiteral("\\s")));
        EXPECT_TRUE(printed.contains(wanted)) << printed.toStdString();
    }
}

// A label longer than its margin column has room for on the page prints as much as the page
// holds and the print says where it was cut: a label of 50 words on A6 and of 300 on A4.
// Before, its last words were left out and nothing said so.
TEST(PlayerPrinting, ALabelThatDoesNotFitItsMarginColumnIsCutSayingSo)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("label.pdf"));
    // At 100 dots per inch: the frames start 0.65 + 0.75 inches from the paper's left edge.
    const double frameLeft = 140;
    for (const auto& [paper, words] : {std::pair{"a6", 50}, std::pair{"a4", 300}}) {
        SCOPED_TRACE(paper);
        QStringList label;
        for (int i = 1; i <= words; ++i)
            label << QStringLiteral("word%1").arg(i);
        QFile::remove(pdf);
        const PlayerRun r = runPlayer({QStringLiteral("--print-to"), pdf, QStringLiteral("Source=examples/sample-problem.xml")},
                                      Source, {},
                                      "PrintProblem(\" \"\"ItemText=" + label.join(u' ').toUtf8() + "\"\" \")\nquit\n",
                                      {QStringLiteral("PAPERSIZE=") + QString::fromLatin1(paper)});
        const std::string log = r.errors.toStdString() + r.lines.join(u'\n').toStdString();
        ASSERT_EQ(r.exitCode, 0) << log;
        EXPECT_TRUE(r.lines.contains(QStringLiteral("PrintProblem: done"))) << log;
        // Said once, with what printed of it.
        static const QRegularExpression cut(QStringLiteral(
            "Printing the problem: the label \"word1 word2 [^\"]*\" does not fit its margin column on the page: ([\\d,]+) of "
            "its ([\\d,]+) characters print, up to \"[^\"]*\"; the rest is left out\\."));
        QRegularExpressionMatchIterator it = cut.globalMatch(r.errors);
        ASSERT_TRUE(it.hasNext()) << log;
        const QRegularExpressionMatch m = it.next();
        EXPECT_FALSE(it.hasNext()) << log;
        const qsizetype printed = m.captured(1).remove(u',').toLongLong();
        EXPECT_EQ(m.captured(2).remove(u',').toLongLong(), label.join(u' ').size());
        EXPECT_LT(printed, label.join(u' ').size());
        // The first page shows the label's words up to the cut, in order, in the margin.
        const std::vector<std::vector<PdfWord>> pages = pageWordsAt100Dpi(pdf);
        ASSERT_FALSE(pages.empty()) << log;
        QString inMargin;
        for (const PdfWord& word : pages[0])
            if (word.box.right() <= frameLeft)
                inMargin += word.text;
        EXPECT_EQ(inMargin, label.join(u' ').left(printed).remove(u' ')) << log;
    }
}

// PrintText, and the Print Summary of a handed-in test (which prints its text through it),
// print on the paper the teacher's settings give, as the problems do: Letter and A6.
TEST(PlayerPrinting, PrintTextAndThePrintSummaryTakeTheSystemsPaper)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    copyGardenAndTriangle(dir);
    const QString handedIn = writeFile(dir, QStringLiteral("handed-in.xml"),
                                       "<testresults handedin=\"2026-12-01\" timespent=\"754\">"
                                       "<ex id=\"1\" idalias=\"sample-problem.xml\" title=\"Garden\"/>"
                                       "<ex id=\"2\" idalias=\"triangle-figure.xml\" title=\"Triangle\"/></testresults>");
    struct Row {
        const char* what;
        QStringList args;
        QByteArray lines;
        const char* printed;
    };
    const Row rows[] = {
        {"PrintText", {QStringLiteral("Source=examples/sample-problem.xml")}, "PrintText(\"Name and date\")\n",
         "Name and date"},
        {"Print Summary", {QStringLiteral("LocalAssignment=") + handedIn, QStringLiteral("ShowPrint=true")},
         "SubmitTest()\nclick btnPrintSummary\n", "Test Summary"},
    };
    for (const Row& row : rows) {
        for (const auto& [paper, size] : {std::pair{"letter", "612 x 792"}, std::pair{"a6", "297 x 420"}}) {
            SCOPED_TRACE(std::string(row.what) + " on " + paper);
            const QString pdf = dir.filePath(QStringLiteral("text.pdf"));
            QFile::remove(pdf);
            const PlayerRun r = runPlayer(QStringList{QStringLiteral("--print-to"), pdf} + row.args, Source, {},
                                          row.lines + "quit\n",
                                          {QStringLiteral("PAPERSIZE=") + QString::fromLatin1(paper)});
            const std::string log = r.errors.toStdString() + r.lines.join(u'\n').toStdString();
            ASSERT_EQ(r.exitCode, 0) << log;
            EXPECT_TRUE(r.lines.contains(QStringLiteral("PrintText -> True"))) << log;
            EXPECT_EQ(firstPageSize(pdf), QString::fromLatin1(size)) << log;
            EXPECT_TRUE(pdfText(pdf).simplified().contains(QLatin1String(row.printed))) << log;
        }
    }
}
