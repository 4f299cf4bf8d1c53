// Windows and steps, the controller's script and progress, and detours.
#include <gtest/gtest.h>

#include "ProblemTestSupport.h"
#include "platform/ui/ScriptedUiService.h"
#include "problem/RIRController.h"
#include "problem/RIRDetour.h"
#include "problem/RIRSocratic.h"
#include "problem/RIRWindowManager.h"

using namespace rir;
using rirtest::loadText;

namespace {

// Joins each step's name and detour depth as "name:depth", in window order, so one comparison
// checks both placement and nesting; for example, a step d1 one detour deep gives "d1:1".
QStringList stepOrder(TTDXWindow* w)
{
    QStringList names;
    for (int i = 0; i < w->StepCount(); ++i)
        names << w->GetStep(i)->Name() + u':' + QString::number(w->GetStep(i)->DetourDepth);
    return names;
}

// A problem whose shown steps are recorded.
struct Recorder {
    // Declared before the scope so that the service is built first and outlives the scope that
    // takes it, since members are built in declaration order and destroyed in reverse.
    ui::ScriptedUiService service;
    ui::ScopedUiService scope{service};
    TTDXProblem problem;
    // Names of steps in the order they produced text; a step that appends text twice appears
    // twice.
    QStringList shown;
    Recorder()
    {
        // The text and newline mode are ignored, so only which step appended is recorded; a call
        // with no step is recorded as "(extra)".
        problem.OnAppendStepText = [this](TTDXStep* step, const QString&, TTDXNewLineMode) {
            shown << (step ? step->Name() : QStringLiteral("(extra)"));
        };
    }
};

} // namespace

TEST(WindowsAndSteps, StepAttributesAndLookup)
{
    TTDXProblem p;
    // The attribute values cover several spellings: "yes", "1" and "on" all read as true,
    // "NEXTLINE" matches regardless of case, and an unknown newline value ("other") is also
    // accepted.
    loadText(p, QStringLiteral(R"(<rir><windows>
        <window name="w1"><step name="a" newline="SameLine" pause="yes" clear="1" import="on"/><step name="b" newline="other"/>
          <step name="c" newline="NEXTLINE"><detour><step name="a"/></detour><msgwrong/><msgwrong cw="50"/></step></window>
        <window name="w2"/>
      </windows></rir>)"));
    TTDXStep* a = p.FindStep(QStringLiteral("a"));
    EXPECT_EQ(a->NewLine, nlSameLine);
    EXPECT_TRUE(a->Pause && a->ClearFrame && a->ImportText);
    // An unrecognised newline value falls back to nlAddBlank.
    EXPECT_EQ(p.FindStep(QStringLiteral("b"))->NewLine, nlAddBlank);
    TTDXStep* c = p.FindStep(QStringLiteral("c"));
    EXPECT_EQ(c->NewLine, nlNextLine);
    // Both msgwrong elements are kept, the one without attributes included; only the second sets a
    // width.
    EXPECT_EQ(c->WrongMessageCount(), 2);
    EXPECT_EQ(c->GetWrongMessage(1)->Width, 50);
    EXPECT_FALSE(c->HasDetour()); // detours are read in guided problems only
    // A step without a read detour still returns a detour object, just an empty one.
    EXPECT_EQ(c->GetDetour()->StepCount(), 0);
    EXPECT_EQ(c->GetWindow()->Name(), QStringLiteral("w1"));
    // The correct message carries the IsCorrectMessage flag and the final message does not.
    EXPECT_TRUE(c->GetCorrectMessage()->IsCorrectMessage);
    EXPECT_FALSE(c->GetFinalMessage()->IsCorrectMessage);

    // A step read again forgets the solution step its earlier socratic data named.
    auto again = rirtest::parseXml(QStringLiteral(R"(<step name="c"><socratic solnstep="a"/></step>)"));
    c->ReadXML(*again->documentElement());
    // Reading socratic data with solnstep sets the solution hint's Nav to that step name.
    EXPECT_EQ(c->GetSocratic()->SolutionHint()->Nav, QStringLiteral("a"));
    auto plain = rirtest::parseXml(QStringLiteral(R"(<step name="c"/>)"));
    // Reading the same step again without a socratic element must clear Nav rather than keep "a".
    c->ReadXML(*plain->documentElement());
    EXPECT_TRUE(c->GetSocratic()->SolutionHint()->Nav.isEmpty());

    // Step names are unique, but unnamed steps are not: of two windows holding one, the later
    // window's step is found.
    TTDXWindowManager* wm = p.WindowManager();
    auto doc1 = rirtest::parseXml(QStringLiteral(R"(<window name="x1"><step/></window>)"));
    auto doc2 = rirtest::parseXml(QStringLiteral(R"(<window name="x2"><step/></window>)"));
    // Both windows are added to the manager before reading, so both unnamed steps are searchable.
    wm->AddWindow()->ReadXML(*doc1->documentElement());
    TTDXWindow* later = wm->AddWindow();
    later->ReadXML(*doc2->documentElement());
    EXPECT_EQ(wm->FindStep(QString()), later->GetStep(0));
}

TEST(WindowsAndSteps, AMovedStepTakesItsNewPlace)
{
    TTDXProblem p;
    loadText(p, QStringLiteral(R"(<rir><windows><window name="w">
        <step name="a"/><step name="b"/><step name="c"/></window></windows></rir>)"));
    TTDXWindow* w = p.WindowManager()->GetWindow(0);
    // The original order, expected again after each move that undoes the previous one or is
    // rejected.
    const QStringList abc{QStringLiteral("a:0"), QStringLiteral("b:0"), QStringLiteral("c:0")};
    struct Row {
        int from, to;
        QStringList order;
    } rows[] = {
        {0, 2, {QStringLiteral("b:0"), QStringLiteral("c:0"), QStringLiteral("a:0")}},
        {2, 0, abc},
        {2, 1, {QStringLiteral("a:0"), QStringLiteral("c:0"), QStringLiteral("b:0")}},
        {1, 2, abc},
        // The same place, or a place outside the window, moves nothing.
        {1, 1, abc},
        {-1, 0, abc},
        {0, 3, abc},
    };
    // Rows run in sequence on the same window, so each expected order follows from all earlier
    // moves: abc, then 0->2 gives b,c,a; 2->0 returns a to the front; 2->1 gives a,c,b; 1->2
    // restores abc; the last three rows leave abc unchanged.
    for (const Row& r : rows) {
        w->MoveStep(r.from, r.to);
        EXPECT_EQ(stepOrder(w), r.order) << r.from << " -> " << r.to;
    }
    // Starting from abc, moving index 0 to 2 gives b,c,a.
    w->MoveStep(0, 2);
    // Lookup by name ignores case: "A" finds step a at its new index 2.
    EXPECT_EQ(w->IndexOfStep(QStringLiteral("A")), 2);
    // The problem-wide lookup returns the same step object at its new position.
    EXPECT_EQ(p.FindStep(QStringLiteral("a")), w->GetStep(2));
    // The document is written in the new order.
    auto e = TDomElement::createElement(QStringLiteral("window"));
    w->WriteXML(*e);
    QStringList written;
    // Each child element of the written window is one step, so reading their names shows the
    // written order.
    for (const auto& child : e->children())
        written << child->getAttribute(u"name");
    EXPECT_EQ(written, (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
}

TEST(WindowsAndSteps, GuidedReorderPlacesDetourStepsAfterTheirStep)
{
    TTDXProblem p;
    // The script displays a, d1, b, d2, but d1 and d2 are also detour steps of a; the second
    // detour names "D2", which must match d2 regardless of case.
    loadText(p, QStringLiteral(R"(<rir><meta name="problemtype" value="guided"/>
      <windows><window name="w">
        <step name="b"/><step name="d2"/>
        <step name="a"><detour><step name="d1"/></detour><detour><step name="D2"/></detour></step>
        <step name="d1"/><step name="loose"/>
      </window></windows>
      <controller><display step="a"/><display step="d1"/><display step="b"/><display step="d2"/></controller></rir>)"));
    // a comes first because the script shows it first; its detour steps follow at depth 1 in
    // detour order; b follows from the script; loose, which no action shows, ends up last at depth
    // 0.
    EXPECT_EQ(stepOrder(p.WindowManager()->GetWindow(0)),
              (QStringList{QStringLiteral("a:0"), QStringLiteral("d1:1"), QStringLiteral("d2:1"),
                           QStringLiteral("b:0"), QStringLiteral("loose:0")}));
    QStringList names;
    // The displays of d1 and d2 are dropped from the script once they became detour steps, leaving
    // only a and b.
    p.Controller()->GetStepNames(names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QStringLiteral("b")})); // detour steps left the script
}

TEST(WindowsAndSteps, CircularDetoursEnd)
{
    TTDXProblem p;
    // x and y name each other in their detours, and y names itself, so following detours without
    // checking which steps are already placed would never end.
    loadText(p, QStringLiteral(R"(<rir><meta name="problemtype" value="guided"/>
      <windows><window name="w">
        <step name="x"><detour><step name="y"/></detour></step>
        <step name="y"><detour><step name="x"/><step name="y"/></detour></step>
        <step name="s"><detour><step name="x"/></detour></step>
      </window></windows>
      <controller><display step="s"/></controller></rir>)"));
    // Each step is placed once: s at depth 0, x from s's detour at 1, and y from x's detour at 2;
    // y's own entries for x and y, already placed, add nothing.
    EXPECT_EQ(stepOrder(p.WindowManager()->GetWindow(0)),
              (QStringList{QStringLiteral("s:0"), QStringLiteral("x:1"), QStringLiteral("y:2")}));
}

TEST(WindowsAndSteps, LongDetourChainIsNotRecursive)
{
    QString doc = QStringLiteral(R"(<rir><meta name="problemtype" value="guided"/><windows><window name="w">)");
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        doc += QStringLiteral(R"(<step name="s%1"><detour><step name="s%2"/></detour></step>)").arg(i).arg(i + 1);
    doc += QStringLiteral(R"(</window></windows><controller><display step="s0"/></controller></rir>)");
    TTDXProblem p;
    loadText(p, doc);
    TTDXWindow* w = p.WindowManager()->GetWindow(0);
    // A placement that recursed once per detour level would nest 20000 calls deep; the test
    // requires all steps to be placed anyway.
    ASSERT_EQ(w->StepCount(), n);
    // The depth grows by one along the chain, so s19999 ends at depth 19999.
    EXPECT_EQ(w->GetStep(n - 1)->DetourDepth, n - 1);
}

TEST(Controller, ThreeStepsWithoutStopsComplete)
{
    Recorder r;
    loadText(r.problem, QStringLiteral(R"(<rir><windows><window name="w"><step name="a"><rvxml/></step><step name="b"><rvxml/></step><step name="c"><rvxml/></step></window></windows>
        <layout><frame window="w"/></layout><controller><display step="a"/><display step="b"/><display step="c"/><other/></controller></rir>)"));
    // An unknown controller element is logged as a pair of entries: a marker and the element's
    // name.
    EXPECT_EQ(r.problem.LoadLog(), (QStringList{QStringLiteral("[Unknown Element]"), QStringLiteral("other")}));
    TTDXController* c = r.problem.Controller();
    // Progress is recorded before the first advance and after each one that continues.
    std::vector<int> progress{c->GetProgress()};
    int advances = 0;
    // Advance returns false to continue and true once the run stops, here at completion.
    while (!c->Advance()) {
        ++advances;
        progress.push_back(c->GetProgress());
    }
    EXPECT_EQ(advances, 3);
    // Progress is Index * 100 / (actions + 1): with 3 actions each step adds 100 / 4 = 25, so
    // after the third continuing advance it is 75, not 100.
    EXPECT_EQ(progress, (std::vector<int>{0, 25, 50, 75}));
    EXPECT_EQ(r.shown, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(r.problem.State(), psComplete);
    // Once the run completes, the problem reports 100 regardless of the controller's formula.
    EXPECT_EQ(r.problem.GetProgress(), 100);
}

TEST(Controller, ProgressRoundsHalfToEven)
{
    TTDXProblem p;
    loadText(p, QStringLiteral(R"(<rir><controller><display step="a"/></controller></rir>)"));
    TTDXController* c = p.Controller();
    EXPECT_EQ(c->GetProgress(), 0);
    // Index is set directly; with one action, 1 * 100 / 2 gives 50.
    c->Index = 1;
    EXPECT_EQ(c->GetProgress(), 50);
    // Loading again replaces the script with seven actions, so the divisor becomes 8.
    loadText(p, QStringLiteral(R"(<rir><controller><display/><display/><display/><display/><display/><display/><display/></controller></rir>)"));
    p.Controller()->Index = 1; // 100 / 8 = 12.5
    EXPECT_EQ(p.Controller()->GetProgress(), 12);
    p.Controller()->Index = 3; // 37.5
    // 3 * 100 / 8 = 37.5 rounds to the even 38, just as 12.5 rounds to 12.
    EXPECT_EQ(p.Controller()->GetProgress(), 38);
}

TEST(Controller, StopRulesByModeAndUnroll)
{
    const QString body = QStringLiteral(R"(<windows><window name="w"><step name="a" pause="1"/><step name="b" pause="1"/></window></windows>
        <controller><display step="a"/><display step="b"/></controller>)");
    {
        Recorder r; // pauses stop the run
        loadText(r.problem, QStringLiteral("<rir>") + body + QStringLiteral("</rir>"));
        // The first call shows a, then stops at its pause.
        r.problem.NextStep();
        EXPECT_EQ(r.shown, QStringList{QStringLiteral("a")});
        EXPECT_EQ(r.problem.State(), psPaused);
        r.problem.NextStep();
        // Two more calls are needed before the run reaches psComplete.
        r.problem.NextStep();
        EXPECT_EQ(r.problem.State(), psComplete);
    }
    {
        Recorder r; // unrolled: everything at once, stopping after the last
        loadText(r.problem, QStringLiteral(R"(<rir unroll="1">)") + body + QStringLiteral("</rir>"));
        // Unrolled, the pause on a does not stop the run: the first advance continues and the
        // second stops after the last action.
        EXPECT_FALSE(r.problem.Controller()->Advance());
        EXPECT_TRUE(r.problem.Controller()->Advance());
        EXPECT_EQ(r.shown.size(), 2);
    }
    for (bool review : {false, true}) {
        Recorder r; // a test item shows all its steps and waits for input unless reviewed
        r.problem.TestMode = true;
        r.problem.ReviewMode = review;
        loadText(r.problem, QStringLiteral("<rir>") + body + QStringLiteral("</rir>"));
        r.problem.NextStep();
        EXPECT_EQ(r.shown.size(), 2);
        // In test mode both steps are shown in one call; without review the problem then waits for
        // input, with review it completes.
        EXPECT_EQ(r.problem.State(), review ? psComplete : psWaitingInput);
    }
}

TEST(Controller, MissingStepStopsWithAMessage)
{
    Recorder r;
    loadText(r.problem, QStringLiteral(R"(<rir><windows><window name="w"><step name="a"/></window></windows>
        <controller><display step="a"/><display step="gone"/><display step="a"/></controller></rir>)"));
    // The first action shows a; the second names a step that does not exist, which reports an
    // error and stops, so the third action never runs.
    r.problem.NextStep();
    ASSERT_EQ(r.service.messages().size(), 1u);
    EXPECT_EQ(r.service.messages()[0].text, QStringLiteral("Step with name \"gone\" does not exist"));
    EXPECT_EQ(r.service.messages()[0].type, ui::MessageType::Error);
    EXPECT_EQ(r.shown, QStringList{QStringLiteral("a")});
    // The current step stays on the last one shown.
    EXPECT_EQ(r.problem.CurrentStep(), r.problem.FindStep(QStringLiteral("a")));
}

TEST(Controller, DetoursContinueThenTheScriptGoesOn)
{
    Recorder r;
    // a pauses and has a two-step detour; d1 also pauses, but the test shows d1 directly and
    // leaves the controller to show d2.
    loadText(r.problem, QStringLiteral(R"(<rir><meta name="problemtype" value="guided"/>
      <windows><window name="w">
        <step name="a" pause="1"><detour><step name="d1"/><step name="d2"/></detour></step>
        <step name="d1" pause="1"/><step name="d2"/><step name="b"/>
      </window></windows>
      <controller><display step="a"/><display step="b"/></controller></rir>)"));
    TTDXController* c = r.problem.Controller();
    // a is shown and its pause stops the advance.
    EXPECT_TRUE(c->Advance()); // a pauses
    TTDXStep* a = r.problem.FindStep(QStringLiteral("a"));
    // The problem starts a's detour: it shows its first step and records the position.
    c->PushDetour(a);
    // Position 0 marks the detour's first entry, d1, as shown.
    a->GetDetour()->Position = 0;
    r.problem.ShowStep(QStringLiteral("d1"), QString(), true);
    // The controller continues the detour with d2, which has no pause, so the advance continues
    // and the detour stays on the stack.
    EXPECT_FALSE(c->Advance()); // d2, no stop
    EXPECT_EQ(c->DetourStackSize(), 1);
    EXPECT_FALSE(c->Advance()); // detour exhausted: popped, b shown
    EXPECT_EQ(c->DetourStackSize(), 0);
    // b was the last action, so this advance stops and the problem completes.
    EXPECT_TRUE(c->Advance());
    EXPECT_EQ(r.shown, (QStringList{QStringLiteral("a"), QStringLiteral("d1"), QStringLiteral("d2"), QStringLiteral("b")}));
    EXPECT_EQ(r.problem.State(), psComplete);
}

TEST(Controller, DetourOfTheLastStepIsShownToTheEnd)
{
    Recorder r;
    loadText(r.problem, QStringLiteral(R"(<rir><meta name="problemtype" value="guided"/>
      <windows><window name="w">
        <step name="a" pause="1"><detour><step name="d1"/><step name="d2"/></detour></step>
        <step name="d1" pause="1"/><step name="d2"/>
      </window></windows>
      <controller><display step="a"/></controller></rir>)"));
    // Shows a, the only action, and stops at its pause.
    r.problem.NextStep();
    TTDXController* c = r.problem.Controller();
    TTDXStep* a = r.problem.FindStep(QStringLiteral("a"));
    c->PushDetour(a);
    a->GetDetour()->Position = 0;
    r.problem.ShowStep(QStringLiteral("d1"), QString(), true);
    // The controller continues detours only while script actions remain: past the last one
    // its advance completes the run and leaves the detour alone.
    ASSERT_EQ(c->Index, c->ActionCount());
    {
        Recorder other;
        loadText(other.problem, QStringLiteral(R"(<rir><meta name="problemtype" value="guided"/>
          <windows><window name="w"><step name="a"><detour><step name="d1"/></detour></step><step name="d1"/></window></windows>
          <controller><display step="a"/></controller></rir>)"));
        TTDXController* oc = other.problem.Controller();
        // The single action shows a, which has no pause, so the advance continues.
        EXPECT_FALSE(oc->Advance());
        oc->PushDetour(other.problem.FindStep(QStringLiteral("a")));
        // The detour is pushed with its position set to -1 before the final advance.
        oc->TopDetour()->GetDetour()->Position = -1;
        // With no actions left, this advance completes the run without showing d1 and leaves the
        // pushed detour on the stack.
        EXPECT_TRUE(oc->Advance());
        EXPECT_EQ(other.shown, QStringList{QStringLiteral("a")});
        EXPECT_EQ(other.problem.State(), psComplete);
        EXPECT_EQ(oc->DetourStackSize(), 1);
    }
    // The problem's next step shows the rest of the last step's detour before the run ends.
    r.problem.NextStep();
    // d2 was shown by the problem's NextStep, not by the controller's advance.
    EXPECT_EQ(r.shown, (QStringList{QStringLiteral("a"), QStringLiteral("d1"), QStringLiteral("d2")}));
    EXPECT_EQ(r.problem.State(), psComplete);
}

TEST(Controller, DeletedStepLeavesTheDetourStack)
{
    TTDXProblem p;
    loadText(p, QStringLiteral(R"(<rir><meta name="problemtype" value="guided"/>
      <windows><window name="w"><step name="a"><detour><step name="d"/></detour></step><step name="d"/></window></windows>
      <controller><display step="a"/></controller></rir>)"));
    TTDXStep* a = p.FindStep(QStringLiteral("a"));
    p.Controller()->PushDetour(a);
    // Deleting a step that is on the detour stack also takes it off the stack, so nothing is left
    // on top.
    p.WindowManager()->DeleteStep(a);
    EXPECT_EQ(p.Controller()->TopDetour(), nullptr);
    // deleting the action of a removed step reorders without it
    p.Controller()->RemoveStep(QStringLiteral("a"));
    // The only action showed a, so removing a's actions leaves the script empty.
    EXPECT_EQ(p.Controller()->ActionCount(), 0);
}

TEST(Detours, EntriesRenameAndRemove)
{
    TTDXProblem p;
    p.ProblemType = rirGuidedSolution;
    // Element names are matched regardless of case, so STEP counts as a step while x is skipped:
    // three entries, the first without a name.
    auto doc = rirtest::parseXml(QStringLiteral(R"(<detour><step/><STEP name="D"/><x/><step name="d"/></detour>)"));
    TTDXDetour d(nullptr);
    d.ReadXML(*doc->documentElement());
    ASSERT_EQ(d.StepCount(), 3);
    EXPECT_TRUE(d.GetStep(0)->StepName.isEmpty());
    // Renaming ignores case, so both the "D" and the "d" entries become "e".
    d.RenameStep(QStringLiteral("d"), QStringLiteral("e"));
    EXPECT_EQ(d.GetStep(1)->StepName, QStringLiteral("e"));
    EXPECT_EQ(d.GetStep(2)->StepName, QStringLiteral("e"));
    // Only the first matching entry is removed: of the two "e" entries at 1 and 2, the one at 1
    // goes, and the other moves to index 1.
    d.RemoveStep(QStringLiteral("E"));
    ASSERT_EQ(d.StepCount(), 2);
    EXPECT_EQ(d.IndexOf(QStringLiteral("e")), 1);
    // Removing a name that no entry holds leaves the count unchanged.
    d.RemoveStep(QStringLiteral("none"));
    EXPECT_EQ(d.StepCount(), 2);
}
