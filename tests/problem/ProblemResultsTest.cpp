// The problem's side of checking: tries and flags, result codes per mode, events, popups it
// owns and the run-time error list.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "CheckingTestSupport.h"
#include "ProblemTestSupport.h"

using namespace rir;
using rirtest::FakeInput;

namespace {

// Each test starts from a problem with one step named s1; the handler records every posted code in
// order and answers with `answer`, and every OnChange call is counted.
class ProblemResults : public rirtest::CheckingFixture {
protected:
    std::vector<int> codes;
    // OnResult hands this back to the problem, so PostResult returns it whenever a code is
    // actually posted.
    bool answer = true;
    int changes = 0;

    void SetUp() override
    {
        loadSteps(QStringLiteral("<step name=\"s1\"/>"));
        // The sender check confirms that the problem passes itself to the handler, not some other
        // problem.
        problem.OnResult = [this](TTDXProblem* sender, int code) {
            EXPECT_EQ(sender, &problem);
            codes.push_back(code);
            return answer;
        };
        problem.OnChange = [this](TTDXProblem*) { ++changes; };
    }
};

} // namespace

// While HoldStep is set, no check ends the step: five checks return false and Tries stays 0. The
// input never gets "finish", but the problem still counts as attempted.
TEST_F(ProblemResults, HoldStepNeverFinishes)
{
    FakeInput* f = place(QStringLiteral("f1"));
    problem.HoldStep = true;
    for (int i = 0; i < 5; ++i) {
        // Even passes (i = 0, 2, 4) are wrong and odd passes are correct, so HoldStep is shown to
        // hold whatever the answer.
        f->status = i % 2 ? csCorrect : csWrong;
        EXPECT_FALSE(problem.CheckAnswer());
        EXPECT_EQ(problem.Tries, 0);
    }
    EXPECT_FALSE(f->calls.contains(QStringLiteral("finish")));
    EXPECT_TRUE(problem.Attempted);
}

// A check started while the first check's popup is up is refused. It returns false, adds no try,
// and leaves Checking() false once the outer check ends.
TEST_F(ProblemResults, NoCheckInsideACheck)
{
    FakeInput* f = place(QStringLiteral("f1"));
    f->status = csWrong;
    // With a single try, the wrong answer uses it up, and the outer check is expected to return
    // true with Tries at 1.
    f->maxTries = 1;
    bool inner = true;
    // The nested CheckAnswer runs from inside the popup shown by the outer check.
    popups.whileShown = [&] { inner = problem.CheckAnswer(); };
    EXPECT_TRUE(problem.CheckAnswer());
    EXPECT_FALSE(inner);
    EXPECT_EQ(problem.Tries, 1);
    EXPECT_FALSE(problem.Checking());
}

// Each row is one (type, homework, state, correct) case and the code OnResult should receive.
TEST_F(ProblemResults, PostResultByTypeAndMode)
{
    struct Row {
        TTDXProblemType type;
        bool homework;
        TTDXProblemState state;
        bool correct;
        int code; // -100: nothing posted
    };
    // For example, a non-homework exercise that is complete and correct posts 1, a paused homework
    // exercise posts 2, and guided solutions and sample problems post nothing.
    const Row rows[] = {
        {rirExercise, false, psComplete, true, 1},
        {rirExercise, false, psWaitingInput, false, 0},
        {rirSocraticEx, false, psComplete, true, 1},
        {rirExercise, true, psPaused, true, 2},
        {rirExercise, true, psComplete, false, 0},
        {rirGuidedSolution, false, psComplete, true, -100},
        {rirSampleProblem, true, psComplete, true, -100},
    };
    for (const Row& r : rows) {
        codes.clear();
        problem.ProblemType = r.type;
        problem.HomeworkMode = r.homework;
        problem.SetState(r.state);
        // Because the host answers false, a posted result returns false, while a result that posts
        // nothing returns true.
        answer = false;
        const bool result = problem.PostResult(r.correct);
        if (r.code == -100) {
            EXPECT_TRUE(codes.empty());
            EXPECT_TRUE(result);
        } else {
            ASSERT_EQ(codes.size(), 1u);
            EXPECT_EQ(codes[0], r.code);
            EXPECT_FALSE(result); // the host's answer
        }
    }
    // With no handler assigned, PostResult still returns true.
    problem.OnResult = nullptr;
    problem.ProblemType = rirExercise;
    EXPECT_TRUE(problem.PostResult(false));
}

TEST_F(ProblemResults, PostWhenCompleteAndCurrent)
{
    // Only a complete problem outside tests, reviews, refreshes and displays posts after a step.
    problem.SetState(psWaitingInput);
    problem.PostResultIfComplete();
    EXPECT_TRUE(codes.empty());
    problem.SetState(psComplete);
    // A complete problem that is not all correct posts code 0.
    problem.AllCorrect = false;
    problem.PostResultIfComplete();
    EXPECT_EQ(codes, std::vector<int>{0});
    // Setting each flag on its own, then clearing it, blocks the post, so the count stays at the
    // single earlier code.
    for (bool* flag : {&problem.TestMode, &problem.ReviewMode, &problem.Initting}) {
        *flag = true;
        problem.PostResultIfComplete();
        *flag = false;
    }
    EXPECT_EQ(codes.size(), 1u);

    // Aggressive recording in homework posts every step, with code 2 until complete.
    codes.clear();
    problem.HomeworkMode = true;
    problem.AggressiveRecording = true;
    problem.SetState(psWaitingInput);
    problem.PostResultIfComplete();
    EXPECT_EQ(codes, std::vector<int>{2});

    // A homework problem left or started over posts all-correct and attempted.
    codes.clear();
    problem.SetState(psComplete);
    problem.AllCorrect = true;
    problem.Attempted = false;
    // With AllCorrect set, the code follows Attempted: an unattempted problem posts 0 and returns
    // true, and an attempted one posts 1.
    EXPECT_TRUE(problem.PostCurrentResult());
    problem.Attempted = true;
    problem.PostCurrentResult();
    EXPECT_EQ(codes, (std::vector<int>{0, 1}));
    // In review mode, or outside homework mode, nothing more is posted, so the count stays 2.
    problem.ReviewMode = true;
    problem.PostCurrentResult();
    problem.ReviewMode = false;
    problem.HomeworkMode = false;
    problem.PostCurrentResult();
    EXPECT_EQ(codes.size(), 2u);
}

// InputChanged fires OnChange on every call, four in all here. It sets Answered only when an input
// is filled and the problem is not printing.
TEST_F(ProblemResults, AnsweredAndStoring)
{
    FakeInput* f = place(QStringLiteral("f1"));
    f->empty = true;
    problem.InputChanged();
    EXPECT_FALSE(problem.Answered);
    EXPECT_EQ(changes, 1);
    f->empty = false;
    problem.Printing = true;
    problem.InputChanged();
    EXPECT_FALSE(problem.Answered);
    problem.Printing = false;
    problem.InputChanged();
    EXPECT_TRUE(problem.Answered);
    f->empty = true;
    problem.InputChanged();
    EXPECT_TRUE(problem.Answered); // stays once set
    EXPECT_EQ(changes, 4);
    // Answered stays set, but both queries read the inputs as they are now, and the only input is
    // empty again.
    EXPECT_FALSE(problem.AllInputsAnswered());
    EXPECT_FALSE(problem.AnyInputAnswered());

    // Only review mode stops a response from being stored; homework mode alone does not.
    EXPECT_TRUE(problem.CanStoreResponse());
    problem.HomeworkMode = true;
    EXPECT_TRUE(problem.CanStoreResponse());
    problem.ReviewMode = true;
    EXPECT_FALSE(problem.CanStoreResponse());
}

// In a Socratic exercise, a wrong answer on its last try moves the problem to waiting for a hint.
TEST_F(ProblemResults, SocraticWaitsForAHint)
{
    problem.ProblemType = rirSocraticEx;
    FakeInput* f = place(QStringLiteral("f1"));
    f->status = csWrong;
    f->maxTries = 1;
    EXPECT_FALSE(problem.CheckAnswer());
    EXPECT_EQ(problem.State(), psWaitingHint);

    // An unanswered input keeps the problem waiting for input.
    problem.ShowStep(QStringLiteral("s1"), QString(), false);
    problem.SetState(psWaitingInput);
    f = place(QStringLiteral("f2"));
    f->status = csNoAnswer;
    f->empty = true;
    f->maxTries = 2;
    // With no answer and one try still unused, the check fails without leaving psWaitingInput.
    EXPECT_FALSE(problem.CheckAnswer());
    EXPECT_EQ(problem.State(), psWaitingInput);
}

TEST_F(ProblemResults, TryAgainPopupAndErrorList)
{
    // The try-again popup is modal and 40 wide, and its bold, centred text renders as the plain
    // sentence.
    EXPECT_EQ(problem.ShowTryAgain(true), 1);
    EXPECT_EQ(popups.shown.back().text, QStringLiteral("<text textstyle=\"Bold\" parastyle=\"Center\">Please try again.</text>"));
    EXPECT_EQ(popups.shown.back().width, 40);
    EXPECT_TRUE(popups.shown.back().modal);
    EXPECT_EQ(popups.shown.back().rendered.trimmed(), QStringLiteral("Please try again."));

    // A non-modal popup stays the open one until the next popup closes it.
    EXPECT_EQ(problem.ShowPopupMessage(QStringLiteral("<text>a</text>"), false, 0), 0);
    QPointer<QDialog> first = problem.OpenPopup();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    problem.ShowPopupMessage(QStringLiteral("<text>b</text>"), false, 0);
    EXPECT_NE(problem.OpenPopup(), first.data());
    // Processing deferred deletes destroys the replaced dialog, so the guarded pointer goes null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    problem.ClosePopup();

    // A popup left open closes with its problem.
    QPointer<QDialog> left;
    {
        // The block's end destroys this problem while its popup is still open.
        TTDXProblem other;
        other.ShowPopupMessage(QStringLiteral("<text>c</text>"), false, 0);
        left = other.OpenPopup();
        ASSERT_TRUE(left && left->isVisible());
    }
    EXPECT_TRUE(!left || !left->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(left);

    // The log then holds three lines: an empty one, the message after "M" and a tab, and the empty
    // entry from the empty call.
    problem.ShowError(QStringLiteral("Error in variable <x>: bad"), true);
    problem.ShowError(QString());
    ASSERT_EQ(problem.Log().size(), 3);
    EXPECT_TRUE(problem.Log()[0].isEmpty());
    EXPECT_TRUE(problem.Log()[1].endsWith(QStringLiteral("M\tError in variable <x>: bad")));
    EXPECT_TRUE(problem.Log()[2].isEmpty());
    // The list keeps its first hundred lines, a note of what was left out and the newest.
    for (int i = 0; i < 1500; ++i)
        problem.ShowError(QStringLiteral("line %1").arg(i));
    ASSERT_EQ(problem.Log().size(), TTDXProblem::MaxErrorLines);
    EXPECT_TRUE(problem.Log()[1].endsWith(QStringLiteral("M\tError in variable <x>: bad")));
    EXPECT_TRUE(problem.Log()[99].endsWith(QStringLiteral("\tline 96")));
    EXPECT_EQ(problem.Log()[100], QStringLiteral("[504 lines left out]"));
    EXPECT_TRUE(problem.Log()[101].endsWith(QStringLiteral("\tline 601")));
    EXPECT_TRUE(problem.Log().last().endsWith(QStringLiteral("\tline 1499")));
    // Regenerating values clears the error list and the attempted flag.
    problem.RegenerateValues();
    EXPECT_TRUE(problem.Log().isEmpty());
    EXPECT_FALSE(problem.Attempted);
}

TEST_F(ProblemResults, Events)
{
    QStringList fired;
    problem.OnCheckAnswerRequest = [&](QObject* sender) { fired << QStringLiteral("check:") + sender->objectName(); };
    problem.OnLinkClicked = [&](TTDXProblem*, const QString& n, const QString& t) { fired << n + u'/' + t; };
    problem.OnGraphHelp = [&](TTDXProblem*) { fired << QStringLiteral("help"); };
    // a * 10 + b turns (4, 2) into "42", so the test can see the argument order.
    problem.OnEditorNotify = [&](int a, int b) { fired << QString::number(a * 10 + b); };
    QObject asker;
    asker.setObjectName(QStringLiteral("f1"));
    problem.RequestCheckAnswer(&asker);
    problem.LinkClicked(QStringLiteral("http://x"), QStringLiteral("X"));
    problem.FireGraphHelp();
    problem.NotifyEditor(4, 2);
    EXPECT_EQ(fired, (QStringList{QStringLiteral("check:f1"), QStringLiteral("http://x/X"), QStringLiteral("help"),
                                  QStringLiteral("42")}));

    // Unassigned events are skipped.
    TTDXProblem bare;
    bare.RequestCheckAnswer(&asker);
    bare.LinkClicked(QString(), QString());
    bare.FireGraphHelp();
    bare.NotifyEditor(0, 0);
}

