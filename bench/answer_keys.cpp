// The sample problem shown offscreen, with and without the control's event hook: a key typed
// into an answer field (the key press and its release delivered to the field, and the field
// painted again, as a student's key costs), and one repaint of the whole problem (every
// control painted again). Rows /0 run with no event hook in the process; rows /1 with the
// control's event hook, the problem inside the watched control (every event of the process
// then passes the hook, and those of the control are delivered inside the control's code).
#include "BenchProblems.h"
#include "PeakMemory.h"
#include "common/ShownControls.h"

#include "platform/ui/ControlCode.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QWindow>

#include <memory>

using namespace rir;

namespace {

bool g_hookInstalled = false;

// Counts the paints of the field, so that a row whose key reached nothing says so.
struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void key(QWidget* target, QEvent::Type type, int code, const QString& text)
{
    QKeyEvent event(type, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &event);
}

// The sample problem on a shown panel whose window is up, as a student's is before the first
// key; `failed` says why not.
struct ShownSample {
    benchproblems::Panel panel;
    TTDXProblem problem;
    const char* failed = nullptr;

    ShownSample()
    {
        QFile file(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"));
        if (!file.open(QIODevice::ReadOnly)) {
            failed = "examples/sample-problem.xml not found";
            return;
        }
        problem.LoadFromBytes(file.readAll());
        problem.Display(&panel.widget);
        for (int i = 0; i < 100 && !(panel.widget.windowHandle() && panel.widget.windowHandle()->isExposed()); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
    }
};

// The sample problem shown for a row, or none when the row cannot run (it says why). A row
// without the hook cannot run once a row with it has installed it (it stays).
std::unique_ptr<ShownSample> sampleFor(benchmark::State& state, bool hooked)
{
    if (qEnvironmentVariableIntValue("RIR_BENCH_EVENT_HOOK") != 0) {
        state.SkipWithError("RIR_BENCH_EVENT_HOOK is set: the rows of this program choose the hook themselves");
        return nullptr;
    }
    if (!hooked && g_hookInstalled) {
        state.SkipWithError("the event hook is installed already: run this row first (no filter that reorders it)");
        return nullptr;
    }
    auto s = std::make_unique<ShownSample>();
    if (s->failed) {
        state.SkipWithError(s->failed);
        return nullptr;
    }
    return s;
}

void watchIfHooked(ShownSample& s, bool hooked)
{
    if (hooked) {
        ui::ControlCode::watchEvents(&s.panel.widget);
        g_hookInstalled = true;
    }
}

void BM_KeyIntoAnswerField(benchmark::State& state)
{
    const bool hooked = state.range(0) != 0;
    const std::unique_ptr<ShownSample> s = sampleFor(state, hooked);
    if (!s)
        return;
    QWidget* field = rirtest::shownControl(s->problem, QStringLiteral("perim"));
    if (!field) {
        state.SkipWithError("the answer field perim is not shown");
        return;
    }
    if (!field->isVisible()) {
        state.SkipWithError("the answer field perim is not visible");
        return;
    }
    PaintCount count;
    field->installEventFilter(&count);
    watchIfHooked(*s, hooked);
    field->setFocus();
    benchmemory::resetPeak();
    bool typed = false;
    for (auto _ : state) {
        // A digit, then Backspace: the answer stays short whatever the number of runs.
        if (!typed) {
            key(field, QEvent::KeyPress, Qt::Key_7, QStringLiteral("7"));
            key(field, QEvent::KeyRelease, Qt::Key_7, QStringLiteral("7"));
        } else {
            key(field, QEvent::KeyPress, Qt::Key_Backspace, QString());
            key(field, QEvent::KeyRelease, Qt::Key_Backspace, QString());
        }
        typed = !typed;
        field->repaint();
    }
    state.counters["paints_per_key"] = state.iterations() ? double(count.paints) / double(state.iterations()) : 0;
    state.counters["peak_MB"] = benchmemory::peakMegabytes();
    field->removeEventFilter(&count);
}

// One repaint of the whole shown problem: the panel and every control of it painted again
// into a picture. Counter "widgets": the widgets painted in one repaint.
void BM_RepaintSampleProblem(benchmark::State& state)
{
    const bool hooked = state.range(0) != 0;
    const std::unique_ptr<ShownSample> s = sampleFor(state, hooked);
    if (!s)
        return;
    PaintCount count;
    QList<QWidget*> widgets = s->panel.widget.findChildren<QWidget*>();
    widgets.append(&s->panel.widget);
    for (QWidget* w : widgets)
        w->installEventFilter(&count);
    s->panel.paint();
    const int painted = count.paints;
    for (QWidget* w : widgets)
        w->removeEventFilter(&count);
    if (painted < 2) {
        state.SkipWithError("a repaint painted no control of the problem");
        return;
    }
    watchIfHooked(*s, hooked);
    for (auto _ : state)
        s->panel.paint();
    state.counters["widgets"] = painted;
}

// The rows without the hook run first: the hook stays once installed.
BENCHMARK(BM_RepaintSampleProblem)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyIntoAnswerField)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepaintSampleProblem)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
