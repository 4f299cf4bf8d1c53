// Test entry: every test program runs inside a QApplication on the offscreen platform.
#include "platform/ui/EventLoop.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "host/BuiltinObjectKinds.h"
#include "platform/Random.h"
#include "problem/RIRObjectManager.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    rir::ui::preferQtEventLoop();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    rir::Random::instance().seed(12345);
    rir::RegisterBuiltinObjectKinds();
    // Every walk that places controls checks that a control it passes over has not changed
    // unreported.
    rir::TTDXObjectManager::SetPlacingReportsChecked(true);
    return RUN_ALL_TESTS();
}
