// A test run again in a real window: its program starts itself on a virtual display (Xvfb)
// with a window manager (openbox), with only that test, whose body runs there in real windows
// and may send real key and mouse events through the X server (xdotool, XInput below).
//
//   TEST(Suite, Name)
//   {
//       RIR_IN_REAL_WINDOW("1024x768");   // here only in the run on the virtual display
//       ... the body ...
//   }
#pragma once

#include "common/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QStandardPaths>
#include <QString>
#include <QTest>

#include <cstdlib>

namespace rirtest {

// Set in the environment of the run in the real window.
inline constexpr char InRealWindow[] = "RIR_TEST_IN_REAL_WINDOW";

inline bool inRealWindow()
{
    return qEnvironmentVariableIsSet(InRealWindow);
}

struct RealWindowRun {
    QString skipped; // why it could not run (a tool missing); empty when it ran
    bool passed = false;
    QString output;
};

// Runs the current test again on a virtual display of the size given ("1280x1024") under a
// window manager, with the variables of `environment` ("QT_SCALE_FACTOR=2") set. With `input`,
// xdotool must be there too.
inline RealWindowRun runInRealWindow(const QString& screenSize, bool input, const QStringList& environment = {})
{
    RealWindowRun run;
    const QString wm = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (wm.isEmpty()) {
        run.skipped = QStringLiteral("needs Xvfb and openbox (scripts/install-deps.sh installs them)");
        return run;
    }
    if (input && QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        run.skipped = QStringLiteral("needs xdotool (scripts/install-window-check-deps.sh installs it)");
        return run;
    }
    VirtualDisplay screen;
    if (QString why; !screen.start(&why, screenSize)) {
        run.skipped = why;
        return run;
    }
    QProcessEnvironment env = screen.environment();
    Started manager;
    manager.process->setProcessEnvironment(env);
    manager.process->start(wm, {});
    if (!manager.process->waitForStarted(10000)) {
        run.skipped = QStringLiteral("the window manager did not start");
        return run;
    }
    QTest::qWait(500); // the window manager takes the screen before a window maps

    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    env.insert(QString::fromLatin1(InRealWindow), QStringLiteral("1"));
    for (const QString& variable : environment)
        env.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
    if (!child.waitForStarted(10000)) {
        run.output = QStringLiteral("the run in the real window did not start");
        return run;
    }
    const bool ended = child.waitForFinished(300000);
    if (!ended) {
        child.kill();
        child.waitForFinished(5000);
    }
    run.output = QString::fromLocal8Bit(child.readAll());
    if (!ended)
        run.output += QStringLiteral("\nthe run in the real window did not end");
    run.passed = ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                 && run.output.contains(QStringLiteral("[  PASSED  ] 1 test"));
    return run;
}

// Real key and mouse events through the X server of the display the test runs on, at points
// of the screen (a widget's mapToGlobal), as a person makes them.
struct XInput {
    QString tool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));

    void run(const QStringList& args) const
    {
        QProcess x;
        x.start(tool, args);
        x.waitForFinished(20000);
    }
    void moveTo(QPoint at) const
    {
        run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y())});
    }
    // A click of the mouse button at a point of the screen.
    void click(QPoint at, int button = 1) const
    {
        moveTo(at);
        run({QStringLiteral("click"), QString::number(button)});
    }
    // Turns of the wheel at a point: up (away from the student) when `turns` is below 0.
    void wheel(QPoint at, int turns) const
    {
        moveTo(at);
        for (int i = 0; i < std::abs(turns); ++i)
            run({QStringLiteral("click"), turns < 0 ? QStringLiteral("4") : QStringLiteral("5")});
    }
    // Presses the left button at `from`, moves to `to` in steps and lets go there.
    void drag(QPoint from, QPoint to) const
    {
        moveTo(from);
        run({QStringLiteral("mousedown"), QStringLiteral("1")});
        QTest::qWait(100);
        for (int i = 1; i <= 5; ++i) {
            moveTo(from + (to - from) * i / 5);
            QTest::qWait(50);
        }
        run({QStringLiteral("mouseup"), QStringLiteral("1")});
    }
    void type(const QString& text) const { run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text}); }
    // Keys by their X names ("Return", "ctrl+Tab").
    void key(const QString& keys) const { run({QStringLiteral("key"), keys}); }
};

// What the screen shows in a rectangle of it, as the X server has it.
inline QImage screenPicture(const QRect& global)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0, global.x(), global.y(), global.width(), global.height()).toImage() : QImage();
}

} // namespace rirtest

// In the test's own run: runs the test again in a real window (skipped when a tool is missing)
// and ends the test with that run's result; in the run in the real window: nothing, the test
// goes on. With `input` false the run asks for no key and mouse events; the texts after it
// ("NAME=value") are set in the run's environment.
#define RIR_IN_REAL_WINDOW_WITH(screenSize, input, ...)                                                              \
    do {                                                                                                             \
        if (rirtest::inRealWindow())                                                                                 \
            break;                                                                                                   \
        const rirtest::RealWindowRun realRun =                                                                       \
            rirtest::runInRealWindow(QStringLiteral(screenSize), input __VA_OPT__(, QStringList{__VA_ARGS__}));      \
        if (!realRun.skipped.isEmpty())                                                                              \
            GTEST_SKIP() << realRun.skipped.toStdString();                                                           \
        EXPECT_TRUE(realRun.passed) << realRun.output.toStdString();                                                 \
        return;                                                                                                      \
    } while (false)
#define RIR_IN_REAL_WINDOW(screenSize) RIR_IN_REAL_WINDOW_WITH(screenSize, true)
// On a screen scaled by the factor given ("2"), as QT_SCALE_FACTOR scales it.
#define RIR_IN_REAL_WINDOW_AT_SCALE(screenSize, scale)                                                               \
    RIR_IN_REAL_WINDOW_WITH(screenSize, true, QStringLiteral("QT_SCALE_FACTOR=" scale))
