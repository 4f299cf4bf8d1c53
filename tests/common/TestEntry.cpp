#include "common/TestEntry.h"

#include "platform/Random.h"
#include "platform/ui/EventLoop.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace rirtest {

int RunTestProgram(int argc, char** argv, void (*prepare)())
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    rir::ui::preferQtEventLoop();
    QApplication app(argc, argv);
    // The tests call the control from no running loop of their own: every loop that runs (a
    // box's, a menu's, one a test opens) is above theirs.
    app.setProperty(rir::ui::HostLoopLevelProperty, 0);
    ::testing::InitGoogleTest(&argc, argv);
    rir::Random::instance().seed(12345);
    if (prepare)
        prepare();
    return RUN_ALL_TESTS();
}

} // namespace rirtest
