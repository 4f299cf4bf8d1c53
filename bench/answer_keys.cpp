// A key typed into an answer field of the sample problem, offscreen: the key press and its
// release delivered to the field, and the field painted again, as a student's key costs.
// Row /0 runs with no event hook in the process; row /1 with the control's event hook, the
// field inside the watched control (every event of the process then passes the hook, and
// those of the control are delivered inside the control's code).
#include "BenchProblems.h"
#include "PeakMemory.h"
#include "common/ShownControls.h"

#include "platform/ui/ControlCode.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QWindow>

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

void BM_KeyIntoAnswerField(benchmark::State& state)
{
    const bool hooked = state.range(0) != 0;
    if (!hooked && g_hookInstalled) {
        state.SkipWithError("the event hook is installed already: run this row first (no filter that reorders it)");
        return;
    }
    QFile file(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("examples/sample-problem.xml not found");
        return;
    }
    benchproblems::Panel panel;
    TTDXProblem p;
    p.LoadFromBytes(file.readAll());
    p.Display(&panel.widget);
    QWidget* field = rirtest::shownControl(p, QStringLiteral("perim"));
    if (!field) {
        state.SkipWithError("the answer field perim is not shown");
        return;
    }
    // The window shows before the first key, as the student's does.
    for (int i = 0; i < 100 && !(panel.widget.windowHandle() && panel.widget.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    if (!field->isVisible()) {
        state.SkipWithError("the answer field perim is not visible");
        return;
    }
    PaintCount count;
    field->installEventFilter(&count);
    if (hooked) {
        ui::ControlCode::watchEvents(&panel.widget);
        g_hookInstalled = true;
    }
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
// The row without the hook runs first: the hook stays once installed.
BENCHMARK(BM_KeyIntoAnswerField)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
