// The player's window as a user works it, in-process: the control library loaded as the
// player loads it, the bundled assignment served from its folder, console lines typed as keys
// into the console under the control.
#include <gtest/gtest.h>

#include "PlayerHost.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace rir;

TEST(PlayerConsole, KeepsTheKeyboardAfterALineThatChangesTheItem)
{
    player::PlayerHost host;
    QStringList lines;
    host.OnLine = [&lines](const QString& line) { lines.append(line); };
    ASSERT_TRUE(host.loadControl(QStringLiteral(RIR_CONTROL_LIBRARY), QString())) << host.error().toStdString();
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    com::ParamList params;
    ASSERT_TRUE(host.serveAssignment(QStringLiteral(RIR_SOURCE_DIR "/examples/assignment.xml"), params))
        << host.error().toStdString();
    ASSERT_TRUE(host.start(params));
    host.runLine(QStringLiteral("EventModeInitPlayer()")); // as the player does for an assignment
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.problemLoaded(); }, 20000));

    auto* console = host.findChild<QLineEdit*>(QStringLiteral("console"));
    ASSERT_TRUE(console);
    QTest::mouseClick(console, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), console);

    // A line typed where the keyboard is; the answer is the last line printed.
    const auto typeLine = [&](const QString& line) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_TRUE(target);
        QTest::keyClicks(target, line);
        QTest::keyClick(target, Qt::Key_Return);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    };
    for (const char* line : {"CurQuestion = 3", "ExerciseId = 5"}) {
        lines.clear();
        typeLine(QString::fromLatin1(line));
        EXPECT_TRUE(lines.contains(QString::fromLatin1(line))) << lines.join(u'\n').toStdString();
        EXPECT_EQ(QApplication::focusWidget(), console) << line;
        // The next line runs too.
        lines.clear();
        typeLine(QStringLiteral("CurQuestion"));
        EXPECT_TRUE(lines.contains(QStringLiteral("CurQuestion -> %1").arg(line[0] == 'C' ? 3 : 5)))
            << lines.join(u'\n').toStdString();
    }
    host.shutDown();
}
