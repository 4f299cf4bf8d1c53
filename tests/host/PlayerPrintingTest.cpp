// Printing from the player program, as the README shows it: a problem and the bundled
// assignment printed to PDF files from the console without a display, and a screenshot run
// whose script opens the print preview still ending (the dialog nobody sees is answered and
// logged).
#include "HostTestSupport.h"
#include "PlayerRun.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace rirtest;

namespace {
// Relative names in the examples are taken from the project folder, as ./run.sh does.
const QString Source = QStringLiteral(RIR_SOURCE_DIR);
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
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString() << r.lines.join(u'\n').toStdString();
    EXPECT_TRUE(r.lines.contains(QStringLiteral("dialog \"Print Preview\": Cancel"))) << r.lines.join(u'\n').toStdString();
    // The print dialog is cancelled as well: nothing is printed.
    EXPECT_EQ(r.lines.filter(QStringLiteral("dialog \"")).size(), 2) << r.lines.join(u'\n').toStdString();
    EXPECT_TRUE(r.lines.contains(QStringLiteral("screenshot saved: ") + picture));
}
