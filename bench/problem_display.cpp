// Loading and displaying the sample problem of examples/ offscreen: the value pass, the two
// frames, the three steps with their controls and symbols, laid out and painted once.
#include "BenchProblems.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

using namespace rir;

namespace {

QByteArray sampleProblem()
{
    // The sample stands in examples/ of the source tree this file belongs to; the file's
    // name is absolute, or relative to the build folder above the program's folder.
    const QFileInfo source(QStringLiteral(__FILE__));
    QStringList candidates{qEnvironmentVariable("RIR_SAMPLE_PROBLEM")};
    const QString relative = source.path() + QStringLiteral("/../examples/sample-problem.xml");
    if (source.isAbsolute())
        candidates << relative;
    else
        candidates << QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absoluteFilePath(relative)
                   << QDir::current().absoluteFilePath(relative);
    for (const QString& path : candidates) {
        QFile f(path);
        if (!path.isEmpty() && f.open(QIODevice::ReadOnly))
            return f.readAll();
    }
    return {};
}

void showAll(TTDXProblem& p, QWidget& panel)
{
    p.Display(&panel);
    for (int i = 0; i < 5 && p.State() != psComplete; ++i)
        p.NextStep();
}

void BM_LoadAndDisplaySample(benchmark::State& state)
{
    const QByteArray doc = sampleProblem();
    if (doc.isEmpty()) {
        state.SkipWithError("examples/sample-problem.xml not found");
        return;
    }
    benchproblems::Panel panel;
    for (auto _ : state) {
        TTDXProblem p;
        p.LoadFromBytes(doc);
        showAll(p, panel.widget);
        panel.paint();
    }
}
BENCHMARK(BM_LoadAndDisplaySample)->Unit(benchmark::kMillisecond);

// A loaded problem shown again: new values, new frames, the steps once more.
void BM_RedisplaySample(benchmark::State& state)
{
    const QByteArray doc = sampleProblem();
    if (doc.isEmpty()) {
        state.SkipWithError("examples/sample-problem.xml not found");
        return;
    }
    benchproblems::Panel panel;
    TTDXProblem p;
    p.LoadFromBytes(doc);
    for (auto _ : state)
        showAll(p, panel.widget);
}
BENCHMARK(BM_RedisplaySample)->Unit(benchmark::kMillisecond);

} // namespace
