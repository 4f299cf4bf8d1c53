// Result posts through a course server that fails in every way: 1,000 results, each tried up
// to three times by a student who keeps choosing Retry (Try Later on every seventh question).
// Not a timing of the client: the figures are the counts of what was reported to the student
// against what the server received, shown as counters.
#include "FaultyCourseServer.h"

#include "host/PlayerActiveForm.h"
#include "host/RIRProblemPanelBase.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace rir;
using namespace rirtest;

static void BM_ThousandResultsThroughAFaultyServer(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString okFile = dir.filePath(QStringLiteral("ok.txt"));
    {
        QFile f(okFile);
        if (!f.open(QIODevice::WriteOnly))
            state.SkipWithError("cannot write the local OK file");
        f.write("OK");
    }
    for (auto _ : state) {
        FaultyCourseServer server(okFile.toStdString(), 55, 60, 20261213);
        RetryingStudent student(7);
        TPlayerActiveForm form(nullptr, [] { return new TTDXProblemPanelBase(); });
        form.NetworkTimeoutMs = 30;
        const PostRun run = postResults(server, form, student, 1000);
        state.counters["exchanges"] = double(server.exchanges());
        state.counters["posted"] = run.reportedPosted;
        state.counters["failed_told"] = run.reportedFailed;
        state.counters["posted_not_received"] = run.postedButNotReceived;
        state.counters["failed_not_told"] = run.failedNotTold;
        state.counters["stored"] = run.storedResults;
        state.counters["stored_twice"] = run.storedTwice;
        state.counters["stored_but_failed"] = run.storedButFailed;
        state.counters["rands_differing"] = run.randsDiffering;
        state.counters["rands_shared"] = run.randsShared;
        std::printf("faults injected:");
        for (int f = 0; f < FaultyCourseServer::FaultCount; ++f)
            std::printf(" %s %d;", FaultyCourseServer::faultName(f), server.faultCount(FaultyCourseServer::Fault(f)));
        std::printf("\nretry questions %d (Retry %d, Try Later %d), final messages %d\n",
                    student.retries + student.tryLaters, student.retries, student.tryLaters, student.finals);
    }
}
BENCHMARK(BM_ThousandResultsThroughAFaultyServer)->Iterations(1)->Unit(benchmark::kMillisecond);
