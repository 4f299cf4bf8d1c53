// Benchmark entry: runs inside a QApplication on the offscreen platform.
#include "host/BuiltinObjectKinds.h"
#include "platform/ui/EventLoop.h"

#include <QApplication>
#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    rir::ui::preferQtEventLoop();
    QApplication app(argc, argv);
    rir::RegisterBuiltinObjectKinds();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
