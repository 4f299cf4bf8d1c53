// Problems of growing size: 10, 100, 1,000 and 3,000 variables of the benchmarks' mix (ranges,
// reals, primes, relative primes, groups, texts, limits that refer to other variables), one
// answer field per ten variables and one step per field. Each step shows its ten variables
// as controls, shows the values of two of them again in its question and asks for the field.
// Rows: the load alone, the value pass alone, and load + value pass + every step shown + the
// panel painted once (what a student waits for), the same with the queued events handled
// before the paint, closing the shown problem, and the problem as a student meets it: a window
// shown on screen, the problem loaded into it and shown, and the event queue run until nothing
// is left to do (the window drawn, the controls placed, polished and shown, the scroll and
// layout passes; counters "load", "display", "steps" and "idle" give the ms of each phase), and
// reading the shown problem through, a page at a time; and a problem of a statement that
// shows every variable and steps with formulas, from its bytes to its painted panel and its
// freeing (BM_ScaledAsUserWaits).
// Each row should grow linearly with the size.
#include "BenchProblems.h"

#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/xmldom/XmlParser.h"
#include "platform/Random.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRVariable.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFile>
#include <QScrollBar>

#include <chrono>
#include <memory>

using namespace rir;

namespace {

// The head of a problem document (with `styles` before the objects), `count` variables of
// the mix and one field per ten of them, answered by v(10 f) + v(10 f + `second`), up to the
// end of the objects.
QByteArray variablesAndFields(int count, int second, const QByteArray& styles = QByteArray())
{
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rir version=\"4.0\">\n"
                     "<meta name=\"problemtype\" value=\"exercise\"/><meta name=\"atversion\" value=\"4.0.0.0\"/>\n"
        + styles + "<objects>\n";
    for (int i = 0; i < count; ++i)
        doc += benchproblems::mixedVariable(i);
    for (int f = 0; f < count / 10; ++f)
        doc += "<field name=\"f" + QByteArray::number(f) + "\" rule=\"numeric\"><solution><expr>~v" + QByteArray::number(10 * f)
            + "+~v" + QByteArray::number(10 * f + second) + "</expr></solution></field>\n";
    return doc + "</objects>";
}

// A problem document with `count` variables (a multiple of ten).
QByteArray scaledProblem(int count)
{
    const int fields = count / 10;
    QByteArray doc = variablesAndFields(count, 1);
    doc += "\n<windows>\n<window name=\"work\">\n";
    for (int f = 0; f < fields; ++f) {
        const QByteArray n = QByteArray::number(f);
        doc += "<step name=\"s" + n + "\"><rvxml><document><text textstyle=\"Bold\">" + n + ".</text><text br=\"0\"> Given</text>";
        for (int k = 0; k < 10; ++k)
            doc += "<text br=\"0\"> </text><control br=\"0\">v" + QByteArray::number(10 * f + k) + "</control>";
        // The text shows the values of the two variables the answer adds.
        doc += "<text>What is </text><control br=\"0\">v" + QByteArray::number(10 * f) + "</control><text br=\"0\"> plus </text>"
            "<control br=\"0\">v" + QByteArray::number(10 * f + 1)
            + "</control><text br=\"0\">?</text><text parastyle=\"Indent\">Sum = </text><control br=\"0\">f" + n
            + "</control></document></rvxml></step>\n";
    }
    doc += "</window>\n</windows>\n<layout type=\"full\"><frame window=\"work\"/></layout>\n<controller>\n";
    for (int f = 0; f < fields; ++f)
        doc += "<display step=\"s" + QByteArray::number(f) + "\"/>\n";
    return doc + "</controller>\n</rir>\n";
}

// Loads the problem of the benchmark's size and checks that all its variables and fields came.
bool loadScaled(benchmark::State& state, TTDXProblem& problem, const QByteArray& doc)
{
    problem.LoadFromBytes(doc);
    if (problem.ObjectManager()->ObjectCount() != state.range(0) + state.range(0) / 10) {
        state.SkipWithError("the generated problem did not load all its variables and fields");
        return false;
    }
    return true;
}

void BM_ScaledLoad(benchmark::State& state)
{
    const QByteArray doc = scaledProblem(int(state.range(0)));
    TTDXProblem problem;
    if (!loadScaled(state, problem, doc))
        return;
    for (auto _ : state)
        problem.LoadFromBytes(doc);
}
BENCHMARK(BM_ScaledLoad)->Arg(10)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// The load into a new problem, as a student's first load is (the previous one is freed outside
// the timing), and the XML parse alone of the same document (its tree freed outside the timing).
void BM_ScaledLoadNew(benchmark::State& state)
{
    const QByteArray doc = scaledProblem(int(state.range(0)));
    for (auto _ : state) {
        auto problem = std::make_unique<TTDXProblem>();
        if (!loadScaled(state, *problem, doc))
            return;
        state.PauseTiming();
        problem.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScaledLoadNew)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_ScaledXmlParse(benchmark::State& state)
{
    const QByteArray doc = scaledProblem(int(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<xml::XmlDocument> tree = xml::XmlParser::parseBytes(doc);
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScaledXmlParse)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_ScaledValuePass(benchmark::State& state)
{
    TTDXProblem problem;
    if (!loadScaled(state, problem, scaledProblem(int(state.range(0)))))
        return;
    for (auto _ : state) {
        problem.ObjectManager()->EvaluateAll();
        if (benchproblems::valuePassFailed(state, problem))
            return;
    }
    // Seconds per variable drawn.
    state.counters["per_variable"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScaledValuePass)->Arg(10)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// The control items in the panel's views.
int shownControls(const QWidget& panel)
{
    int n = 0;
    for (const TCustomRichView* view : panel.findChildren<TCustomRichView*>())
        for (int i = 0; i < view->itemCount(); ++i)
            n += dynamic_cast<const TRVControlItemInfo*>(view->RVData().item(i)) != nullptr;
    return n;
}

// Load + value pass + every step shown, then (with `settle`) the queued events handled once, as
// the student's event loop does before the panel shows (the controls that scrolls left out of
// sight move then), and the panel painted once.
void loadAndDisplay(benchmark::State& state, bool settle)
{
    const QByteArray doc = scaledProblem(int(state.range(0)));
    benchproblems::Panel panel;
    const int steps = int(state.range(0)) / 10;
    for (auto _ : state) {
        auto owned = std::make_unique<TTDXProblem>();
        TTDXProblem& p = *owned;
        if (!loadScaled(state, p, doc))
            return;
        p.Display(&panel.widget);
        if (benchproblems::valuePassFailed(state, p))
            return;
        for (int i = 0; i < steps + 2 && p.State() != psComplete; ++i)
            p.NextStep();
        if (settle)
            QCoreApplication::processEvents();
        panel.paint();
        // Each step waits at its field, so the records go at every step: the text holds the controls.
        if (p.State() != psComplete || shownControls(panel.widget) != steps * 13) {
            state.SkipWithError("not every step showed its controls");
            return;
        }
        // Closing the problem is not part of showing it: BM_ScaledClose times it.
        state.PauseTiming();
        owned.reset();
        state.ResumeTiming();
    }
}

void BM_ScaledLoadAndDisplay(benchmark::State& state)
{
    loadAndDisplay(state, false);
}
BENCHMARK(BM_ScaledLoadAndDisplay)->Arg(10)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_ScaledLoadDisplayAndSettle(benchmark::State& state)
{
    loadAndDisplay(state, true);
}
BENCHMARK(BM_ScaledLoadDisplayAndSettle)->Arg(10)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// Counts the events delivered in the application, to tell when the queue has run dry.
struct EventCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent*) override
    {
        ++count;
        return false;
    }
};

// Runs the event queue until two passes in a row deliver nothing and fire no timer.
void runUntilIdle()
{
    EventCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int quiet = 0; quiet < 2;) {
        counter.count = 0;
        const bool worked = dispatcher->processEvents(QEventLoop::AllEvents);
        quiet = worked || counter.count > 0 ? 0 : quiet + 1;
    }
    QCoreApplication::instance()->removeEventFilter(&counter);
}

// Milliseconds spent in each phase of showing a problem, summed over the iterations.
struct ShowPhases {
    double load = 0, display = 0, steps = 0, idle = 0;
    // As counters of the benchmark, per iteration.
    void report(benchmark::State& state) const
    {
        const std::pair<const char*, double> phases[] = {{"load", load}, {"display", display}, {"steps", steps}, {"idle", idle}};
        for (const auto& [name, ms] : phases)
            state.counters[name] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
    }
};

// A window shown on screen, the problem loaded into it and shown, every step, and the queue run
// until idle; false (the benchmark skipped) when a step did not show its controls. Each phase's
// time is added to `phases` when given.
bool showScaled(benchmark::State& state, const QByteArray& doc, std::unique_ptr<QWidget>& window,
                std::unique_ptr<TTDXProblem>& problem, ShowPhases* phases = nullptr)
{
    using Clock = std::chrono::steady_clock;
    auto since = [last = Clock::now()]() mutable {
        const Clock::time_point now = Clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - last).count();
        last = now;
        return ms;
    };
    ShowPhases unused;
    ShowPhases& times = phases ? *phases : unused;
    const int steps = int(state.range(0)) / 10;
    window = std::make_unique<QWidget>();
    window->resize(640, 480);
    window->show();
    since();
    problem = std::make_unique<TTDXProblem>();
    TTDXProblem& p = *problem;
    if (!loadScaled(state, p, doc))
        return false;
    times.load += since();
    p.Display(window.get());
    if (benchproblems::valuePassFailed(state, p))
        return false;
    times.display += since();
    for (int i = 0; i < steps + 2 && p.State() != psComplete; ++i)
        p.NextStep();
    times.steps += since();
    runUntilIdle();
    times.idle += since();
    if (p.State() != psComplete || shownControls(*window) != steps * 13) {
        state.SkipWithError("not every step showed its controls");
        return false;
    }
    return true;
}

void BM_ScaledShownAndIdle(benchmark::State& state)
{
    const QByteArray doc = scaledProblem(int(state.range(0)));
    rir::ui::ScriptedUiService boxes;
    rir::ui::ScopedUiService scope{boxes};
    ShowPhases phases;
    for (auto _ : state) {
        std::unique_ptr<QWidget> window;
        std::unique_ptr<TTDXProblem> owned;
        if (!showScaled(state, doc, window, owned, &phases))
            return;
        state.PauseTiming();
        owned.reset();
        window.reset();
        runUntilIdle();
        state.ResumeTiming();
    }
    phases.report(state);
}
BENCHMARK(BM_ScaledShownAndIdle)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

// Reading the shown problem through from the top: a scroll of one page at a time, each drawn and
// the queue run until idle. The values that waited out of sight show as the scrolls bring them
// in; with the second argument 1 every control is placed before (as when nothing waits).
// Counter "pages": the scrolls of one pass.
void BM_ScaledScrollThrough(benchmark::State& state)
{
    const QByteArray doc = scaledProblem(int(state.range(0)));
    rir::ui::ScriptedUiService boxes;
    rir::ui::ScopedUiService scope{boxes};
    int pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<QWidget> window;
        std::unique_ptr<TTDXProblem> owned;
        if (!showScaled(state, doc, window, owned))
            return;
        const QList<TCustomRichView*> views = window->findChildren<TCustomRichView*>();
        if (views.size() != 1) {
            state.SkipWithError("the problem did not show one text view");
            return;
        }
        TCustomRichView* view = views.front();
        if (state.range(1) != 0)
            view->placeAllControls();
        view->setVScrollPos(0);
        runUntilIdle();
        state.ResumeTiming();
        pages = 0;
        const int page = std::max(1, view->viewport()->height());
        for (int y = page; y - page < view->verticalScrollBar()->maximum(); y += page, ++pages) {
            view->setVScrollPos(y);
            runUntilIdle();
        }
        state.PauseTiming();
        owned.reset();
        window.reset();
        runUntilIdle();
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_ScaledScrollThrough)->Args({300, 0})->Args({3000, 0})->Args({3000, 1})->Unit(benchmark::kMillisecond);

// The problem as a user waits for it, from its bytes to its painted panel and its freeing:
// `count` variables of the mix all shown in the statement (a top frame) in paragraphs of ten,
// and one answer field per ten variables, each in a step of its own (the bottom frame) with
// a formula. The load, the value pass and the display on a shown 640 x 480 panel, every step
// shown, the panel painted once, and the problem freed. Counter "best_ms": the best of the
// iterations (three, in one process); "load", "display", "steps", "paint" and "free": the
// best iteration's phases in ms.
QByteArray statementProblem(int count)
{
    const int fields = count / 10;
    QByteArray doc = variablesAndFields(count, 2,
                                        "<styles><font base=\"Normal\" name=\"Italic\" italic=\"1\"/>"
                                        "<para base=\"Normal\" name=\"Indent\" leftindent=\"24\"/></styles>\n");
    doc += "\n<windows>\n<window name=\"statement\"><step name=\"intro\"><rvxml><document>"
           "<text textstyle=\"Bold\">The values</text>";
    for (int f = 0; f < fields; ++f) {
        doc += "<text>" + QByteArray::number(f) + ":</text>";
        for (int k = 0; k < 10; ++k)
            doc += "<text br=\"0\"> </text><control br=\"0\">v" + QByteArray::number(10 * f + k) + "</control>";
    }
    doc += "</document></rvxml></step></window>\n<window name=\"work\">\n";
    for (int f = 0; f < fields; ++f) {
        const QByteArray n = QByteArray::number(f);
        doc += "<step name=\"s" + n + "\"><rvxml><document><text textstyle=\"Bold\">" + n
            + ".</text><text br=\"0\"> With </text><tdxsym br=\"0\" textstyle=\"Italic\">s = a + c</tdxsym>"
              "<text br=\"0\">, what is the sum of the first and the third value of line "
            + n + "?</text><text parastyle=\"Indent\">s = </text><control br=\"0\">f" + n + "</control></document></rvxml></step>\n";
    }
    doc += "</window>\n</windows>\n<layout type=\"topbottom\"><frame window=\"statement\"/><frame window=\"work\" minlines=\"8\"/>"
           "</layout>\n<controller>\n<display step=\"intro\"/>\n";
    for (int f = 0; f < fields; ++f)
        doc += "<display step=\"s" + QByteArray::number(f) + "\"/>\n";
    return doc + "</controller>\n</rir>\n";
}

void BM_ScaledAsUserWaits(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const int count = int(state.range(0));
    const QByteArray doc = statementProblem(count);
    benchproblems::Panel panel;
    struct Phases {
        double load = 0, display = 0, steps = 0, paint = 0, free = 0;
    };
    double best = 0;
    Phases bestPhases;
    // With RIR_BENCH_PICTURES set to a folder, every iteration draws from one seed, and the
    // painted panel and the values drawn are saved there (as-user-waits-N.png and .txt), to
    // compare the pixels and the draws of two builds.
    const QString pictures = qEnvironmentVariable("RIR_BENCH_PICTURES");
    QStringList values;
    for (auto _ : state) {
        if (!pictures.isEmpty())
            Random::instance().seed(89);
        Clock::time_point last = Clock::now();
        Clock::time_point start = last;
        auto since = [&last] {
            const Clock::time_point now = Clock::now();
            const double ms = std::chrono::duration<double, std::milli>(now - last).count();
            last = now;
            return ms;
        };
        Phases phases;
        auto owned = std::make_unique<TTDXProblem>();
        TTDXProblem& p = *owned;
        p.LoadFromBytes(doc);
        // The pass's time limit stops runaway draws; under a profiler this pass takes longer.
        p.ObjectManager()->ValuePassBudgetMs = 600'000;
        phases.load = since();
        p.Display(&panel.widget);
        phases.display = since();
        if (benchproblems::valuePassFailed(state, p))
            return;
        for (int i = 0; i < count / 10 + 3 && p.State() != psComplete; ++i)
            p.NextStep();
        phases.steps = since();
        panel.paint();
        phases.paint = since();
        if (p.State() != psComplete || shownControls(panel.widget) != count + count / 10) {
            state.SkipWithError("not every variable and field showed");
            return;
        }
        if (!pictures.isEmpty()) {
            const Clock::time_point listing = Clock::now();
            values.clear();
            for (int i = 0; i < p.ObjectManager()->ObjectCount(); ++i)
                if (auto* v = dynamic_cast<TTDXVariable*>(p.ObjectManager()->GetObject(i))) {
                    QString text;
                    v->GetValueText(text);
                    values += v->Name() + QStringLiteral(" = ") + text;
                }
            last = Clock::now();
            start += last - listing;
        }
        owned.reset();
        phases.free = since();
        const double ms = std::chrono::duration<double, std::milli>(last - start).count();
        if (best == 0 || ms < best) {
            best = ms;
            bestPhases = phases;
        }
    }
    if (!pictures.isEmpty()) {
        const QString name = pictures + QStringLiteral("/as-user-waits-") + QString::number(count);
        panel.picture.save(name + QStringLiteral(".png"));
        QFile file(name + QStringLiteral(".txt"));
        if (file.open(QIODevice::WriteOnly))
            file.write(values.join(u'\n').toUtf8() + '\n');
    }
    state.counters["best_ms"] = best;
    const std::pair<const char*, double> shown[] = {{"load", bestPhases.load},     {"display", bestPhases.display},
                                                     {"steps", bestPhases.steps},   {"paint", bestPhases.paint},
                                                     {"free", bestPhases.free}};
    for (const auto& [name, ms] : shown)
        state.counters[name] = ms;
}
BENCHMARK(BM_ScaledAsUserWaits)->Arg(300)->Arg(3000)->Iterations(3)->Unit(benchmark::kMillisecond);

// Closing a shown problem: its controls, views and objects freed.
void BM_ScaledClose(benchmark::State& state)
{
    const QByteArray doc = scaledProblem(int(state.range(0)));
    benchproblems::Panel panel;
    const int steps = int(state.range(0)) / 10;
    for (auto _ : state) {
        state.PauseTiming();
        auto p = std::make_unique<TTDXProblem>();
        if (!loadScaled(state, *p, doc))
            return;
        p->Display(&panel.widget);
        for (int i = 0; i < steps + 2 && p->State() != psComplete; ++i)
            p->NextStep();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        p.reset();
    }
}
BENCHMARK(BM_ScaledClose)->Arg(10)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

} // namespace
