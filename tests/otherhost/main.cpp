// The host's program: an ordinary Qt application whose tests each run its main loop.
#include <gtest/gtest.h>

#include "HostLoop.h"

#include <QApplication>

#include <cstring>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A test runs this program as a host that ends its application before the control.
    if (argc > 1 && std::strncmp(argv[1], "--host-road=", 12) == 0)
        return otherhost::runHostRoad(argc, argv);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
