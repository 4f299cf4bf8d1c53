// The Graph Interactions window of the slope example (examples/slope-explorer.xml): the slope
// slider moved between two positions. Rows: one frame of the animation after a slider is
// released (the parameter changed, the plots evaluated again, the graph drawn; the time of the
// whole release divided by its frames, none of them waiting), and one step of a drag (the
// slider moved with its handle held, the step it queues run with the graph's paint).
#include "BenchProblems.h"

#include "graphobjects/FormInteractions.h"
#include "graphobjects/RIRXYGraph.h"

#include <QCoreApplication>

using namespace rir;

namespace {

struct SlopeExplorer {
    benchproblems::Panel panel;
    TTDXProblem problem;
    TfrmInteractions* window = nullptr;
    TInteractionSlider* slope = nullptr;

    explicit SlopeExplorer(benchmark::State& state)
    {
        problem.LoadFromFile(QStringLiteral(RIR_SOURCE_DIR "/examples/slope-explorer.xml"));
        problem.Display(&panel.widget);
        auto* graph = dynamic_cast<TTDXXYGraph*>(problem.FindObject(QStringLiteral("lines")));
        if (!graph || !graph->InlineControl()) {
            state.SkipWithError("the slope example did not show its graph");
            return;
        }
        TfrmInteractions::Register();
        problem.ShowInteractionsWindow(graph, graph->InlineControl());
        window = dynamic_cast<TfrmInteractions*>(problem.InteractionWindow());
        if (!window || window->Sliders.empty()) {
            state.SkipWithError("the interactions window did not open on the dashed line");
            window = nullptr;
            return;
        }
        window->FrameMilliseconds = 0;
        slope = window->Sliders.front();
        QCoreApplication::processEvents();
    }
};

void BM_SliderReleaseFrame(benchmark::State& state)
{
    SlopeExplorer e(state);
    if (!e.window)
        return;
    int position = e.slope->value();
    for (auto _ : state) {
        position = position == 8 ? 10 : 8;
        e.slope->setValue(position);
        e.window->TrackMouseUp();
    }
    state.counters["per_frame"] = benchmark::Counter(double(TfrmInteractions::FrameCount),
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SliderReleaseFrame)->Unit(benchmark::kMillisecond);

void BM_SliderDragStep(benchmark::State& state)
{
    SlopeExplorer e(state);
    if (!e.window)
        return;
    e.slope->setSliderDown(true);
    int position = e.slope->value();
    for (auto _ : state) {
        position = position == 8 ? 10 : 8;
        e.slope->setValue(position);
        QCoreApplication::processEvents();
        if (e.window->DragStepQueued()) {
            state.SkipWithError("the drag step did not run with the queued events");
            break;
        }
    }
    e.slope->setSliderDown(false);
}
BENCHMARK(BM_SliderDragStep)->Unit(benchmark::kMillisecond);

} // namespace
