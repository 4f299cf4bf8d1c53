// Socratic problems: hints read from steps, what they cost, choosing them, navigation along
// steps, the points account and the replay of stored choices.
#include <gtest/gtest.h>

#include "CheckingTestSupport.h"
#include "ProblemTestSupport.h"
#include "problem/RIRSocratic.h"
#include "problem/XMLFormat.h"

using namespace rir;
using rirtest::field;

namespace {

const char* const Socratic = R"(<rir>
<meta name="problemtype" value="socratic"/>
<windows><window name="w">
 <step name="q1"><rvxml><document><text>Question </text><control>f1</control></document></rvxml>
  <socratic navto="q2" solnpts="60" solnstep="sol1">
   <hint text="Think about signs" summary="Signs" nav="h1" points="10" link="1" group="g"/>
   <hint text="Walk me through it" summary="Walk" nav="w1" points="20"/>
   <hintinc text="Other signs" nav="h2" points="15" link="1" group="G"/>
  </socratic></step>
 <step name="w1"><rvxml><document><text>Walk one</text></document></rvxml><socratic navto="w2"/></step>
 <step name="w2"><rvxml><document><text>Walk two </text><control>f2</control></document></rvxml><socratic navto="q2"/></step>
 <step name="sol1"><rvxml><document><text>The solution</text></document></rvxml><socratic navto="SOL1"/></step>
 <step name="q2"><rvxml><document><text>Second </text><control>f3</control></document></rvxml><socratic navto="end"/></step>
 <step name="end"><rvxml><document><text>Done</text></document></rvxml></step>
 <step name="loopa"><rvxml><document><text>A</text></document></rvxml><socratic navto="loopb"/></step>
 <step name="loopb"><rvxml><document><text>B</text></document></rvxml><socratic navto="loopa"/></step>
</window></windows>
<layout type="full"><frame window="w"/></layout>
<controller><display step="q1"/></controller>
<objects><field name="f1" answer="1"/><field name="f2" answer="2"/><field name="f3" answer="3"/></objects>
</rir>)";

class SocraticProblem : public rirtest::FieldsFixture {
protected:
    static QString viewText(TTDXProblem& p)
    {
        auto* view = qobject_cast<TCustomRichView*>(p.CurrentStep()->View());
        return view ? view->RVData().plainText() : QString();
    }
    std::vector<int> posted;

    std::unique_ptr<TTDXProblem> make()
    {
        auto p = std::make_unique<TTDXProblem>();
        p->LoadFromBytes(QByteArray(Socratic));
        p->OnResult = [this](TTDXProblem*, int code) {
            posted.push_back(code);
            return true;
        };
        return p;
    }
    static TTDXSocraticHint* hint(TTDXProblem& p, const char* nav)
    {
        return p.CurrentStep()->GetSocratic()->FindHint(QString::fromUtf8(nav));
    }
    // Two wrong answers on q1: the problem waits for a hint.
    static void failFirstQuestion(TTDXProblem& p)
    {
        field(p, "f1")->response = QStringLiteral("0");
        EXPECT_FALSE(p.CheckAnswer());
        EXPECT_FALSE(p.CheckAnswer());
        EXPECT_EQ(p.State(), psWaitingHint);
    }
};

} // namespace

TEST_F(SocraticProblem, StepsReadTheirHints)
{
    auto p = make();
    TTDXSocraticData* q1 = p->FindStep(QStringLiteral("q1"))->GetSocratic();
    EXPECT_EQ(q1->NavTo, QStringLiteral("q2"));
    ASSERT_EQ(q1->HintCount(), 2);
    ASSERT_EQ(q1->IncHintCount(), 1);
    EXPECT_EQ(q1->GetHint(0)->Summary, QStringLiteral("Signs"));
    EXPECT_TRUE(q1->GetHint(0)->Link);
    EXPECT_FALSE(q1->GetHint(1)->Link);
    EXPECT_EQ(q1->GetIncHint(0)->GetSummary(), QStringLiteral("Other signs")); // the text when no summary
    EXPECT_EQ(q1->SolutionHint()->Points, 60);
    EXPECT_EQ(q1->GetSolutionStep(), p->FindStep(QStringLiteral("sol1")));
    EXPECT_EQ(q1->FindHint(QStringLiteral("H2")), q1->GetIncHint(0));
    EXPECT_EQ(q1->FindHint(QStringLiteral("SOL1")), q1->SolutionHint());
    EXPECT_EQ(q1->FindHint(QStringLiteral("nothing")), nullptr);

    // The built-in solution hint's texts; navto naming the step itself reads as empty.
    TTDXSocraticData* sol = p->FindStep(QStringLiteral("sol1"))->GetSocratic();
    EXPECT_TRUE(sol->NavTo.isEmpty());
    EXPECT_EQ(sol->SolutionHint()->Points, 100);
    EXPECT_EQ(sol->SolutionHint()->GetText(), QStringLiteral("Show the complete solution"));
    EXPECT_EQ(sol->SolutionHint()->GetSummary(), QStringLiteral("Solution"));
    EXPECT_TRUE(sol->SolutionHint()->IsSolution());
    EXPECT_FALSE(q1->GetHint(0)->IsSolution());
    // Every step of a socratic problem has data, made when asked for.
    EXPECT_FALSE(p->FindStep(QStringLiteral("end"))->HasSocratic());
    EXPECT_TRUE(p->FindStep(QStringLiteral("end"))->GetSocratic()->IsSocraticEnd());

    // A hint is offered when its condition holds; one that cannot be evaluated does not hold.
    p->SetExpressionEngine(std::make_shared<rirtest::FakeEngine>());
    TTDXSocraticHint* h = q1->GetHint(0);
    for (const auto& [cond, holds] : {std::pair{"", true}, {"1", true}, {"0", false}, {"  ", false}, {"1+", false}}) {
        h->SetConditionText(QString::fromUtf8(cond));
        EXPECT_EQ(h->IsConditionTrue(), holds) << cond;
    }

    // A hint copied from another takes the other's remaining points and texts.
    TTDXSocraticHint copy(nullptr);
    copy.Assign(*sol->SolutionHint());
    EXPECT_EQ(copy.Text, QStringLiteral("Show the complete solution"));
    EXPECT_EQ(copy.Summary, QStringLiteral("Solution"));
    EXPECT_EQ(copy.Points, 100);
}

TEST_F(SocraticProblem, WhatHintsCost)
{
    auto p = make();
    p->Display(&panel);
    TTDXSocraticHint* signs = hint(*p, "h1");
    TTDXSocraticHint* other = hint(*p, "h2");
    // A group's charges add up; later hints of the group cost the rest.
    p->AddGroupPoints(QStringLiteral("G"), 6);
    EXPECT_EQ(p->GetGroupPoints(QStringLiteral("g")), 6);
    EXPECT_EQ(signs->GetRemainingPoints(), 4);
    EXPECT_EQ(signs->GetPoints(), 4);
    EXPECT_EQ(other->GetRemainingPoints(), 9);
    p->AddGroupPoints(QStringLiteral("g"), 3);
    EXPECT_EQ(p->GetGroupPoints(QStringLiteral("g")), 9);
    EXPECT_EQ(signs->GetPoints(), 1);
    p->ClearGroupPoints();
    p->AddGroupPoints(QStringLiteral("g"), 12);
    EXPECT_EQ(signs->GetRemainingPoints(), 0);
    EXPECT_EQ(signs->GetPoints(), 0);
    p->ClearGroupPoints();

    // The multiplier rounds halves to even.
    struct Row {
        int points;
        double multiplier;
        int cost;
    };
    for (const Row& r : {Row{5, 0.5, 2}, Row{7, 0.5, 4}, Row{9, 0.5, 4}, Row{10, 1.5, 15}, Row{3, 0.0, 0}}) {
        signs->Points = r.points;
        p->PointMultiplier = r.multiplier;
        EXPECT_EQ(signs->GetPoints(), r.cost) << r.points << " x " << r.multiplier;
    }

    // Remaining points never fall below 0.
    p->PointMultiplier = 0.5;
    p->AddSocraticPoints(QStringLiteral("a"), 20);
    p->AddSocraticPoints(QStringLiteral("b"), 40);
    EXPECT_EQ(p->GetRemainingPoints(), 0);
    p->ClearSocraticPoints();
    EXPECT_EQ(p->GetRemainingPoints(), 50);
    p->PointMultiplier = 1e300; // from outside data: bounded, not an overflow
    EXPECT_GT(p->GetRemainingPoints(), 0);

    // The solution hint costs no more than the points left and the points still reachable.
    p->PointMultiplier = 1.0;
    TTDXSocraticHint* solution = p->CurrentStep()->GetSocratic()->SolutionHint();
    p->UpdateSocraticPoints(0);
    EXPECT_EQ(p->SocraticMaxPoints(), 60);
    EXPECT_EQ(p->LastSolutionStep(), QStringLiteral("sol1"));
    EXPECT_EQ(solution->GetPoints(), 60);
    p->UpdateSocraticPoints(25);
    EXPECT_EQ(p->SocraticMaxPoints(), 35);
    p->UpdateSocraticPoints(-1); // only refreshes
    EXPECT_EQ(p->SocraticMaxPoints(), 35);
    EXPECT_EQ(solution->GetPoints(), 35);
    p->AddSocraticPoints(QStringLiteral("x"), 80);
    EXPECT_EQ(solution->GetPoints(), 20);
    p->UpdateSocraticPoints(500);
    EXPECT_EQ(p->SocraticMaxPoints(), 0); // never negative
    EXPECT_EQ(solution->GetPoints(), 0);
    p->ResetSocraticResult();
    EXPECT_EQ(p->SocraticMaxPoints(), 0);
    EXPECT_TRUE(p->LastSolutionStep().isEmpty());
}

TEST_F(SocraticProblem, ChoosingALinkedHint)
{
    auto p = make();
    p->Display(&panel);
    failFirstQuestion(*p);
    EXPECT_TRUE(p->ObjectManager()->Controls().empty());

    TTDXSocraticHint* signs = hint(*p, "h1");
    signs->Summary = QStringLiteral("Why x < 3 & \"y\"");
    EXPECT_EQ(signs->ChoiceText(3),
              QStringLiteral("<rvxml><document><text textstyle=\"HintHeader\" parastyle=\"HintHeader\">Why x &lt; 3 &amp; \"y\"(3 points)"
                             "</text><text textstyle=\"_Hyperlink\" hint=\"h1\">Why x &lt; 3 &amp; \"y\"</text></document></rvxml>"));
    signs->Summary = QStringLiteral("Why");
    signs->Nav = QStringLiteral("h\"1");
    EXPECT_TRUE(signs->ChoiceText(3).contains(QStringLiteral("hint=\"h&quot;1\">Why</text>")));
    signs->Nav = QStringLiteral("h1");

    signs->Choose();
    EXPECT_TRUE(signs->Used);
    // Back to the question: its input restored, tries reset.
    EXPECT_EQ(p->State(), psWaitingInput);
    EXPECT_EQ(p->CurrentStep()->Name(), QStringLiteral("q1"));
    EXPECT_TRUE(p->CurrentStep()->HasInputs);
    ASSERT_EQ(p->ObjectManager()->Controls().size(), 1u);
    EXPECT_EQ(p->Tries, 0);
    EXPECT_EQ(p->SocraticNavigationTargets(), QStringList{QStringLiteral("h1")});
    ASSERT_TRUE(p->SocraticPoints());
    EXPECT_EQ(p->SocraticPoints()->back()->Points, 10);
    EXPECT_EQ(p->SocraticPoints()->back()->Name, QStringLiteral("Think about signs"));
    EXPECT_EQ(p->GetRemainingPoints(), 90);
    // The hint's text is in the frame.
    EXPECT_TRUE(viewText(*p).contains(QStringLiteral("Why(10 points)")));

    // The second hint of the group costs what is left of its points.
    hint(*p, "h2")->Choose();
    EXPECT_EQ(p->SocraticPoints()->back()->Points, 5);
    // The group's charges add up: it cost what its dearest hint costs.
    EXPECT_EQ(p->GetGroupPoints(QStringLiteral("g")), 15);

    // Showing the step again marks its hints unused.
    p->ShowStep(QStringLiteral("q1"), QString(), false);
    EXPECT_FALSE(signs->Used);
}

TEST_F(SocraticProblem, HintsThatLeadToSteps)
{
    auto p = make();
    p->Display(&panel);
    failFirstQuestion(*p);
    hint(*p, "w1")->Choose();
    // w1 has no inputs, so the walk goes on to w2, which waits for input.
    EXPECT_EQ(p->CurrentStep()->Name(), QStringLiteral("w2"));
    EXPECT_EQ(p->State(), psWaitingInput);
    EXPECT_TRUE(p->Answered);
    const QString shown = viewText(*p);
    EXPECT_TRUE(shown.contains(QStringLiteral("Walk(20 points)\r\nWalk one"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Walk two")));
    EXPECT_EQ(p->SocraticMaxPoints(), 40); // 60 reachable on q1's path, less the hint's 20

    // Answering w2 moves along "navto" to q2.
    field(*p, "f2")->response = QStringLiteral("2");
    ASSERT_TRUE(p->CheckAnswer());
    p->NextStep();
    EXPECT_EQ(p->CurrentStep()->Name(), QStringLiteral("q2"));
    EXPECT_EQ(p->SocraticNavigationTargets(), (QStringList{QStringLiteral("w1"), QStringLiteral("<nextstep>")}));
    // q2 answered: "end" has no inputs, so the problem is complete and posted.
    field(*p, "f3")->response = QStringLiteral("3");
    ASSERT_TRUE(p->CheckAnswer());
    p->NextStep();
    EXPECT_EQ(p->CurrentStep()->Name(), QStringLiteral("end"));
    EXPECT_EQ(p->State(), psComplete);
    EXPECT_EQ(posted, std::vector<int>{1});
}

TEST_F(SocraticProblem, TheSolutionHintFinishes)
{
    auto p = make();
    p->Display(&panel);
    failFirstQuestion(*p);
    TTDXSocraticHint* solution = hint(*p, "sol1");
    ASSERT_TRUE(solution && solution->IsSolution());
    solution->Choose();
    EXPECT_EQ(p->CurrentStep()->Name(), QStringLiteral("sol1"));
    EXPECT_EQ(p->State(), psComplete); // its navto names itself: a final step
    EXPECT_EQ(p->SocraticPoints()->back()->Points, 60);
    // Socratic results are points: a wrong answer on the way does not clear all-correct.
    EXPECT_EQ(posted, std::vector<int>{1});

    // Navigation chains that come back to a shown step end there.
    p->NavigateSocratic(QStringLiteral("loopa"), 0, QString(), false);
    EXPECT_EQ(p->CurrentStep()->Name(), QStringLiteral("loopb"));
}

TEST_F(SocraticProblem, ReplayOfStoredChoices)
{
    auto first = make();
    first->HomeworkMode = true;
    first->Display(&panel);
    failFirstQuestion(*first);
    hint(*first, "h1")->Choose();
    field(*first, "f1")->response = QStringLiteral("1");
    ASSERT_TRUE(first->CheckAnswer());
    first->NextStep();
    ASSERT_EQ(first->CurrentStep()->Name(), QStringLiteral("q2"));
    field(*first, "f3")->response = QStringLiteral("7");
    first->CheckAnswer();
    first->CheckAnswer();
    ASSERT_EQ(first->State(), psWaitingHint);
    QString stored;
    first->GetReviewDataText(stored);
    EXPECT_TRUE(stored.contains(QStringLiteral("<socstep navto=\"h1\"/><socstep navto=\"&lt;nextstep&gt;\"/>")))
        << stored.toStdString();

    auto second = make();
    second->HomeworkMode = true;
    second->LoadReviewDataFromBytes(stored.toUtf8());
    second->Display(&panel);
    EXPECT_EQ(second->CurrentStep()->Name(), QStringLiteral("q2"));
    EXPECT_EQ(second->State(), psWaitingHint);
    EXPECT_EQ(second->SocraticNavigationTargets(), first->SocraticNavigationTargets());
    EXPECT_EQ(second->GetRemainingPoints(), 90);
    EXPECT_TRUE(second->Attempted);
    EXPECT_TRUE(field(*second, "f1")->finished);
    EXPECT_FALSE(second->SocraticReplaying);
    EXPECT_TRUE(ui.messages().empty());

    // Entries before a restart are not replayed; a hint that is gone ends the replay.
    auto third = make();
    third->HomeworkMode = true;
    const QByteArray gone = R"(<kvxreviewdata><socraticsteps><socstep navto="w1"/><socstep navto="&lt;restart&gt;"/>)"
                            R"(<socstep navto="h1"/><socstep navto="gone"/><socstep navto="h2"/></socraticsteps></kvxreviewdata>)";
    third->LoadReviewDataFromBytes(gone);
    EXPECT_EQ(third->SocraticNavigationTargets(), (QStringList{QStringLiteral("h1"), QStringLiteral("gone"), QStringLiteral("h2")}));
    third->Display(&panel);
    EXPECT_EQ(third->CurrentStep()->Name(), QStringLiteral("q1"));
    EXPECT_EQ(third->SocraticNavigationTargets(), QStringList{QStringLiteral("h1")});
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              QStringLiteral("The hint you previously selected which was stored for playback can not be found anymore.  "
                             "Your playback may not be representative of how you left the problem."));
    EXPECT_EQ(ui.messages()[0].type, ui::MessageType::Warning);
    EXPECT_TRUE(posted.empty()); // nothing posted while replaying
    // The load log says where the replay ended, and the review data are written back as they
    // were read until the student moves on.
    EXPECT_EQ(third->LoadLog().filter(QStringLiteral("<gone> stored for playback has no hint in step <q1>")).size(), 1)
        << third->LoadLog().join(u'\n').toStdString();
    QString written;
    third->GetReviewDataText(written);
    EXPECT_EQ(written, QString::fromUtf8(gone));
    field(*third, "f1")->response = QStringLiteral("7");
    third->CheckAnswer();
    third->GetReviewDataText(written);
    EXPECT_NE(written, QString::fromUtf8(gone));
}

TEST_F(SocraticProblem, NavigationList)
{
    auto p = make();
    EXPECT_FALSE(p->SocraticNavigation());
    for (const char* t : {"a", "<restart>", "b", "<RESTART>"})
        p->AddSocraticNavigation(QString::fromUtf8(t));
    EXPECT_EQ(p->SocraticNavigationTargets(), (QStringList{QStringLiteral("b"), QStringLiteral("<RESTART>")}));
    // A load clears the socratic state, the points still reachable included.
    p->AddSocraticPoints(QStringLiteral("x"), 5);
    p->AddGroupPoints(QStringLiteral("g"), 5);
    p->NextStep();
    p->UpdateSocraticPoints(0);
    ASSERT_GT(p->SocraticMaxPoints(), 0);
    p->LoadFromBytes(QByteArray(Socratic));
    EXPECT_FALSE(p->SocraticNavigation());
    EXPECT_FALSE(p->SocraticPoints());
    EXPECT_EQ(p->SocraticMaxPoints(), 0);
    EXPECT_TRUE(p->LastSolutionStep().isEmpty());
    EXPECT_EQ(p->GetGroupPoints(QStringLiteral("g")), 0);
    // So does clearing the problem.
    p->AddGroupPoints(QStringLiteral("g"), 5);
    p->Clear();
    EXPECT_EQ(p->GetGroupPoints(QStringLiteral("g")), 0);
}

TEST_F(SocraticProblem, RenderedForPrinting)
{
    auto p = make();
    p->Display(&panel);
    failFirstQuestion(*p);
    hint(*p, "h1")->Choose();
    field(*p, "f1")->response = QStringLiteral("1");
    ASSERT_TRUE(p->CheckAnswer());
    p->NextStep();
    ASSERT_EQ(p->CurrentStep()->Name(), QStringLiteral("q2"));
    std::vector<TTDXControlInfo*> shown;
    for (const auto& info : p->ObjectManager()->Controls())
        shown.push_back(info.get());
    const int remaining = p->GetRemainingPoints();

    {
        TCustomRichView view;
        p->RenderAllSteps({&view});
        EXPECT_EQ(view.RVData().plainText(),
                  QStringLiteral("Question \r\n\r\nSigns(10 points)\r\nSigns\r\n\r\nSecond \r\n"));
        // The run is as it was: the display's placed controls stay first; the print's own follow
        // them (a printer paints them and lists the answers from them).
        EXPECT_EQ(p->CurrentStep()->Name(), QStringLiteral("q2"));
        EXPECT_EQ(p->State(), psWaitingInput);
        const auto& placed = p->ObjectManager()->Controls();
        ASSERT_EQ(placed.size(), shown.size() + 2);
        for (size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(placed[i].get(), shown[i]);
        for (size_t i = shown.size(); i < placed.size(); ++i)
            EXPECT_EQ(placed[i]->RichView, &view);
        EXPECT_EQ(p->GetRemainingPoints(), remaining);
        EXPECT_EQ(p->SocraticNavigationTargets(), (QStringList{QStringLiteral("h1"), QStringLiteral("<nextstep>")}));
    }
    // They go with the print's view.
    EXPECT_EQ(p->ObjectManager()->Controls().size(), shown.size());

    // Printing everything goes on past the question without stored choices.
    auto fresh = make();
    fresh->Display(&panel);
    fresh->PrintAll = true;
    TCustomRichView all;
    fresh->RenderAllSteps({&all});
    EXPECT_EQ(all.RVData().plainText(), QStringLiteral("Question \r\n\r\n\r\nSecond \r\n\r\n\r\nDone"));
}
