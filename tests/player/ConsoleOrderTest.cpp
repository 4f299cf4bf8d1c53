// The order in which the player's console answers its lines, in-process: each line goes to the
// control as it comes, also while an earlier line's dialog is up, and a line whose dialog is up
// answers when that dialog closes.
#include <gtest/gtest.h>

#include "PlayerHost.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace rir;

namespace {

// The dialog shown, if any.
QDialog* shownDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

// While PrintProblem's print dialog is up, the lines that come are answered at once: a getter
// and a switch as always, a member that would replace the problem refused with the reason. The
// print answers when the student closes its dialog, after them.
TEST(ConsoleOrder, LinesDuringAPrintDialogAnswerBeforeThePrint)
{
    player::PlayerHost host;
    QStringList lines;
    // The answers of lines (the events are printed as lines too).
    host.OnLine = [&lines](const QString& line) {
        if (!line.startsWith(QStringLiteral("event ")))
            lines.append(line);
    };
    ASSERT_TRUE(host.loadControl(QStringLiteral(RIR_CONTROL_LIBRARY), QString())) << host.error().toStdString();
    host.show();
    ASSERT_TRUE(host.start({{QStringLiteral("Source"), QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml")}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.problemLoaded(); }, 20000));
    lines.clear();

    // The student's side: once the dialog is up, lines come; then the student cancels it.
    bool sawDialog = false;
    std::function<void()> whileUp = [&] {
        QDialog* dialog = shownDialog();
        if (!dialog) {
            QTimer::singleShot(10, whileUp);
            return;
        }
        sawDialog = true;
        for (const char* line : {"ProblemType", "ShowPrint = false", "StartOver()"})
            host.console().line(QString::fromLatin1(line));
        dialog->reject();
    };
    QTimer::singleShot(10, whileUp);
    host.console().line(QStringLiteral("PrintProblem(\"\")"));

    EXPECT_TRUE(sawDialog);
    ASSERT_EQ(lines.size(), 4) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("ProblemType -> \"exercise\""));
    EXPECT_EQ(lines[1], QStringLiteral("ShowPrint = false"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("error: StartOver: Refused: a window of the control is open")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("error: PrintProblem: The print was cancelled")))
        << lines[3].toStdString();
    host.shutDown();
}
