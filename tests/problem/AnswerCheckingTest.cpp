// Answer checking over placed inputs: statuses, tries, the feedback chosen and its popups,
// finishing the controls, and the instruction line.
#include <gtest/gtest.h>

#include "CheckingTestSupport.h"
#include "ProblemTestSupport.h"

using namespace rir;
using rirtest::FakeInput;

namespace {

// Expected text of the popup after a wrong check while tries remain; the tests compare popup text
// exactly, so any change to its markup or wording must be made here too.
const QString TryAgain = QStringLiteral("<text textstyle=\"Bold\" parastyle=\"Center\">Please try again.</text>");
const QString Incomplete = QStringLiteral("<text>Your expression is not complete.  Make sure that all blue boxes are filled in.</text>");
const QString Malformed = QStringLiteral("<text>Sorry, your answer is not in the correct format.  Please make sure there are no mismatched parentheses in your answer.</text>");
const QString WrongForm = QStringLiteral("Although your answer is equal to the correct answer, it is not in the correct form. Be sure to read any instructions given in the problem.  If there are no special instructions, ");

// Builds the expected final-try popup for a single input named one. The "right-" and "given-"
// parts are what the tests expect as that input's correct and given answers, each in its own text
// element after a singular caption.
QString incorrectFeedback(const QString& one)
{
    return QStringLiteral("<text>Sorry, your answer is not correct.</text>\r\n<text>Correct answer: </text>\r\n<text>right-")
        + one + QStringLiteral("</text>\r\n<text>Your answer: </text>\r\n<text>given-") + one + QStringLiteral("</text>");
}

// Every test starts from two empty steps, s1 and s2; tests that need step messages call loadSteps
// again with their own markup.
class AnswerChecking : public rirtest::CheckingFixture {
protected:
    void SetUp() override { loadSteps(QStringLiteral("<step name=\"s1\"/><step name=\"s2\"/>")); }
};

} // namespace

TEST_F(AnswerChecking, ThreeTriesThenCorrectAnswerShown)
{
    // A freshly placed fake field starts with status csWrong only after this line; the assert
    // below fixes its default maxTries at 3, which is what makes the third check the last.
    FakeInput* f = place(QStringLiteral("f1"));
    f->status = csWrong;
    ASSERT_EQ(f->GetMaxTries(), 3);
    // The first two wrong checks return false because tries remain; each shows a non-modal
    // try-again popup and finishes nothing.
    EXPECT_FALSE(problem.CheckAnswer());
    EXPECT_FALSE(problem.CheckAnswer());
    ASSERT_EQ(popups.shown.size(), 2u);
    for (const auto& s : popups.shown) {
        EXPECT_EQ(s.text, TryAgain);
        EXPECT_FALSE(s.modal);
        EXPECT_EQ(s.width, 40);
    }
    EXPECT_FALSE(f->calls.contains(QStringLiteral("finish")));
    // AllCorrect stays true while tries remain, because only finishing the step with a wrong input
    // clears it.
    EXPECT_TRUE(problem.AllCorrect);

    // The third check reaches maxTries (Tries == 3), so the step is done and CheckAnswer returns
    // true even though the answer is wrong.
    EXPECT_TRUE(problem.CheckAnswer());
    EXPECT_EQ(problem.Tries, 3);
    ASSERT_EQ(popups.shown.size(), 3u);
    EXPECT_EQ(popups.shown[2].text, incorrectFeedback(QStringLiteral("f1")));
    EXPECT_TRUE(popups.shown[2].modal);
    // The final feedback is modal with width 0, unlike the width-40 try-again popups.
    EXPECT_EQ(popups.shown[2].width, 0);
    // The correct answer is shown before the control is finished; only the last two calls are
    // compared because earlier checks left their own entries.
    EXPECT_EQ(f->calls.mid(f->calls.size() - 2), (QStringList{QStringLiteral("correct"), QStringLiteral("finish")}));
    EXPECT_FALSE(problem.AllCorrect);
    EXPECT_TRUE(problem.Attempted);
}

TEST_F(AnswerChecking, FeedbackByStatusAndTries)
{
    // One row per case, each with a single input named f1 and exactly one popup expected; done is
    // CheckAnswer's result and finished says whether the input got "finish".
    struct Row {
        const char* name;
        TTDXCheckStatus status;
        int maxTries;
        // With triesBefore 1 and maxTries 2, the row's check is the last try, just like maxTries 1
        // with triesBefore 0.
        int triesBefore; // checks already made
        QString checkMessage;
        QString popup; // text of the one popup shown
        bool modal;
        bool done;
        bool finished;
    };
    // Malformed answers always get a non-modal popup, even on the final try where the step is
    // still done. Incomplete answers become modal only on the last try. The wrong-form text ends
    // with the object's checkMessage when one is set, and with the standard ending otherwise. A
    // message has its XML special characters escaped, except quotes.
    const Row rows[] = {
        {"incomplete, tries left", csNoAnswer, 3, 0, {}, Incomplete, false, false, false},
        {"empty slot, tries left", csIncomplete, 3, 0, {}, Incomplete, false, false, false},
        {"incomplete, one try", csNoAnswer, 1, 0, {}, Incomplete, true, true, true},
        {"malformed never waits", csMalformed, 1, 0, {}, Malformed, false, true, true},
        {"malformed, tries left", csMalformed, 3, 1, {}, Malformed, false, false, false},
        {"wrong form, standard ending", csWrongForm, 3, 0, {},
         QStringLiteral("<text>") + WrongForm + QStringLiteral("make sure your answer is fully simplified.</text>"), false, false, false},
        {"wrong form with the object's message, one try", csWrongForm, 1, 0, QStringLiteral("Use a fraction."),
         QStringLiteral("<text>") + WrongForm + QStringLiteral("Use a fraction.</text>"), true, true, true},
        {"wrong with a message", csWrongWithMessage, 3, 0, QStringLiteral("Check the sign."),
         QStringLiteral("<text>Check the sign.</text>"), false, false, false},
        {"message text is escaped", csWrongWithMessage, 3, 0, QStringLiteral("x < 3 & \"y\""),
         QStringLiteral("<text>x &lt; 3 &amp; \"y\"</text>"), false, false, false},
        {"wrong shape with a message", csWrongShape, 3, 0, QStringLiteral("Draw two lines."),
         QStringLiteral("<text>Draw two lines.</text>"), false, false, false},
        {"wrong shape without a message", csWrongShape, 3, 0, {}, TryAgain, false, false, false},
        {"only one try", csWrong, 1, 0, {}, incorrectFeedback(QStringLiteral("f1")), true, true, true},
        {"last of two tries", csWrong, 2, 1, {}, incorrectFeedback(QStringLiteral("f1")), true, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Clearing controls and popups makes each row see only its own input and its own popup.
        problem.ObjectManager()->ClearControls();
        popups.shown.clear();
        FakeInput* f = place(QStringLiteral("f1"));
        f->status = r.status;
        f->maxTries = r.maxTries;
        f->checkMessage = r.checkMessage;
        problem.Tries = r.triesBefore;
        // Set true before each row so that the AllCorrect check below shows whether this check
        // cleared it, which happens exactly when the input was finished.
        problem.AllCorrect = true;
        EXPECT_EQ(problem.CheckAnswer(), r.done);
        ASSERT_EQ(popups.shown.size(), 1u);
        EXPECT_EQ(popups.shown[0].text, r.popup);
        EXPECT_EQ(popups.shown[0].modal, r.modal);
        EXPECT_EQ(f->calls.contains(QStringLiteral("finish")), r.finished);
        EXPECT_EQ(problem.AllCorrect, !r.finished);
        // The test owns each placed fake; it deletes the fake once the row's checks are done and
        // the controls are cleared at the start of the next row.
        delete f;
    }
}

// An answered essay waits for a person: it never holds its step back. With every other input
// right the step is done as a right one; a wrong input still gets its feedback; an empty
// essay is incomplete.
TEST_F(AnswerChecking, AnAnsweredEssayDoesNotHoldTheStepBack)
{
    // field is the status of an ordinary input, essay that of the essay; shown is the single popup
    // text expected.
    struct Row {
        const char* name;
        TTDXCheckStatus field, essay;
        bool done;
        QString shown;
        bool allCorrect;
    };
    const Row rows[] = {
        {"essay alone", csCorrect, csUngraded, true, QStringLiteral("correct"), true},
        {"right field and essay", csCorrect, csUngraded, true, QStringLiteral("correct"), true},
        {"wrong field and essay", csWrong, csUngraded, false, TryAgain, true},
        {"right field, empty essay", csCorrect, csNoAnswer, false, Incomplete, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        problem.ObjectManager()->ClearControls();
        popups.shown.clear();
        problem.Tries = 0;
        problem.AllCorrect = true;
        std::unique_ptr<FakeInput> f;
        // Only the "essay alone" row places no field, so the essay is then the step's only input;
        // unique_ptr frees whichever fakes a row placed.
        if (QString::fromLatin1(r.name) != u"essay alone") {
            f.reset(place(QStringLiteral("f1")));
            f->status = r.field;
        }
        std::unique_ptr<FakeInput> e(place(QStringLiteral("e1"), QStringLiteral("essay")));
        e->status = r.essay;
        EXPECT_EQ(problem.CheckAnswer(), r.done);
        EXPECT_EQ(popups.texts(), QStringList{r.shown});
        // The essay is finished exactly when the step counts as done, so an empty or
        // waiting-for-others essay stays open.
        EXPECT_EQ(e->calls.contains(QStringLiteral("finish")), r.done);
        EXPECT_FALSE(e->calls.contains(QStringLiteral("correct"))) << "an essay has no correct answer to show";
        // AllCorrect is true in every row: an ungraded essay does not clear it, and neither does a
        // wrong field with tries left.
        EXPECT_EQ(problem.AllCorrect, r.allCorrect);
        problem.ClosePopup(); // before its inputs go
    }
}

TEST_F(AnswerChecking, WhoseMessageIsShown)
{
    // Two conditional wrong messages on s1; the test expects the one displaying step b, so under
    // the fake engine 0 does not hold and 1 does.
    loadSteps(QStringLiteral(R"(<step name="s1"><msgwrong><expr>0</expr><display step="a"/></msgwrong>)"
                             R"(<msgwrong><expr>1</expr><display step="b"/></msgwrong></step>)"
                             R"(<step name="a"/><step name="b"/>)"));
    problem.SetExpressionEngine(std::make_shared<rirtest::FakeEngine>());

    // Several inputs: the failing object's own message comes first.
    FakeInput* a = place(QStringLiteral("a1"));
    FakeInput* b = place(QStringLiteral("b1"));
    b->status = csWrong;
    // When the failing object shows its own wrong message, the step's messages are skipped and no
    // popup is recorded; the correct input a is not asked.
    b->ownWrongMessage = true;
    EXPECT_FALSE(problem.CheckAnswer());
    EXPECT_TRUE(popups.shown.empty());
    EXPECT_TRUE(b->calls.contains(QStringLiteral("wrong")));
    EXPECT_FALSE(a->calls.contains(QStringLiteral("wrong")));

    // Then the step's first wrong message whose condition holds, shown without waiting.
    b->ownWrongMessage = false;
    // Tries is reset before each check so that none of these checks is the final one until the
    // last block sets maxTries to 1.
    problem.Tries = 0;
    EXPECT_FALSE(problem.CheckAnswer());
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(popups.shown[0].kind, QStringLiteral("message"));
    EXPECT_EQ(popups.shown[0].steps, QStringList{QStringLiteral("b")});
    EXPECT_FALSE(popups.shown[0].modal);
    // The step message popup is non-modal and 70 wide while tries remain.
    EXPECT_EQ(popups.shown[0].width, 70);

    // Status 4 of the second of two inputs takes the general path, not the form message.
    popups.shown.clear();
    // With two inputs, csWrongForm goes through the object's general wrong handling ("wrong"), not
    // the single-field form message ("msgwrong"); the step's message then follows.
    b->status = csWrongForm;
    b->calls.clear();
    problem.Tries = 0;
    EXPECT_FALSE(problem.CheckAnswer());
    EXPECT_TRUE(b->calls.contains(QStringLiteral("wrong")));
    EXPECT_FALSE(b->calls.contains(QStringLiteral("msgwrong")));
    EXPECT_EQ(popups.texts(), QStringList{QStringLiteral("message")});

    // Status 7 asks for the object's default wrong message, modal on the final try.
    popups.shown.clear();
    b->status = csWrongShape;
    b->ownWrongMessage = true;
    b->calls.clear();
    // Both inputs allow one try, so this check is final: CheckAnswer returns true and every
    // control is finished. The object's default wrong message is shown modally, and only the wrong
    // input b gets its correct answer shown.
    b->maxTries = 1;
    a->maxTries = 1;
    problem.Tries = 0;
    EXPECT_TRUE(problem.CheckAnswer());
    EXPECT_TRUE(b->calls.contains(QStringLiteral("defaultwrong-modal")));
    EXPECT_TRUE(b->calls.contains(QStringLiteral("finish")));
    EXPECT_TRUE(a->calls.contains(QStringLiteral("finish")));
    EXPECT_FALSE(a->calls.contains(QStringLiteral("correct"))); // a is right
    EXPECT_TRUE(b->calls.contains(QStringLiteral("correct")));
}

TEST_F(AnswerChecking, FormMessageOfASingleField)
{
    // A single unconditional wrong message on s1 that displays step m, used when the field does
    // not handle the form message itself.
    loadSteps(QStringLiteral(R"(<step name="s1"><msgwrong><display step="m"/></msgwrong></step><step name="m"/>)"));
    FakeInput* f = place(QStringLiteral("f1"));
    f->status = csWrongForm;
    // With fieldMessage set, a single field in csWrongForm shows its own form message, so no popup
    // is recorded.
    f->fieldMessage = true;
    EXPECT_FALSE(problem.CheckAnswer());
    EXPECT_TRUE(f->calls.contains(QStringLiteral("msgwrong")));
    EXPECT_TRUE(popups.shown.empty());

    // A multiple choice has no conditional messages of its own: the step's message follows.
    problem.ObjectManager()->ClearControls();
    // Even with fieldMessage set, a multiple choice never gets "msgwrong"; its wrong-with-message
    // status falls through to the step's message.
    FakeInput* m = place(QStringLiteral("m1"), QStringLiteral("multchoice"));
    m->status = csWrongWithMessage;
    m->fieldMessage = true;
    // Tries is reset so this check is not treated as a later try of the previous input.
    problem.Tries = 0;
    EXPECT_FALSE(problem.CheckAnswer());
    EXPECT_FALSE(m->calls.contains(QStringLiteral("msgwrong")));
    EXPECT_EQ(popups.texts(), QStringList{QStringLiteral("message")});
}

TEST_F(AnswerChecking, HelpButtonInTheFinalPopup)
{
    // After the last of two tries: no correct answers, controls stay open, not done.
    FakeInput* f = place(QStringLiteral("f1"));
    f->status = csWrong;
    f->maxTries = 2;
    problem.Tries = 1;
    // The next popup returns the help result. On the last of two tries this leaves the step not
    // done, shows no correct answer, finishes nothing and keeps AllCorrect.
    popups.results.push_back(PopupResultHelp);
    EXPECT_FALSE(problem.CheckAnswer());
    EXPECT_FALSE(f->calls.contains(QStringLiteral("correct")));
    EXPECT_FALSE(f->calls.contains(QStringLiteral("finish")));
    EXPECT_TRUE(problem.AllCorrect);

    // With one try allowed the same button leaves the controls open, yet the step is done.
    f->maxTries = 1;
    problem.Tries = 0;
    // With a single try the same help result still keeps the controls open, but CheckAnswer
    // reports the step done.
    popups.results.push_back(PopupResultHelp);
    EXPECT_TRUE(problem.CheckAnswer());
    EXPECT_FALSE(f->calls.contains(QStringLiteral("finish")));
}

TEST_F(AnswerChecking, AllCorrect)
{
    // s1 has a correct message of width 30 (cw) showing step ok; s2 has none and is used for the
    // standard right-answer popup.
    loadSteps(QStringLiteral(R"(<step name="s1"><msgcorrect cw="30"><display step="ok"/></msgcorrect></step><step name="ok"/><step name="s2"/>)"));
    FakeInput* a = place(QStringLiteral("a1"));
    FakeInput* b = place(QStringLiteral("b1"));
    FakeInput* link = place(QStringLiteral("d1"), QStringLiteral("detourlink"));
    // A non-input control is never checked or asked for a right message, only finished.
    link->input = false;
    b->rightMessage = true;
    // Both inputs are correct by default; b is set to show its own right message, so no step popup
    // is expected.
    EXPECT_TRUE(problem.CheckAnswer());
    // The first input that shows its own right message ends the search; every control is finished.
    EXPECT_EQ(a->calls, (QStringList{QStringLiteral("check"), QStringLiteral("right"), QStringLiteral("finish")}));
    EXPECT_EQ(b->calls, (QStringList{QStringLiteral("check"), QStringLiteral("right"), QStringLiteral("finish")}));
    EXPECT_EQ(link->calls, QStringList{QStringLiteral("finish")});
    EXPECT_TRUE(popups.shown.empty());

    // Without one, the step's correct message, modal, with the right-answer picture.
    b->rightMessage = false;
    EXPECT_TRUE(problem.CheckAnswer());
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(popups.shown[0].kind, QStringLiteral("message"));
    EXPECT_TRUE(popups.shown[0].modal);
    EXPECT_TRUE(popups.shown[0].rightPicture);
    EXPECT_EQ(popups.shown[0].width, 30);

    // A step without one shows the standard right-answer popup; HoldStep finishes nothing.
    popups.shown.clear();
    // Switching to s2 keeps the same placed controls but drops s1's correct message.
    problem.ShowStep(QStringLiteral("s2"), QString(), false);
    a->calls.clear();
    problem.HoldStep = true;
    // With HoldStep set, a correct answer shows the standard popup but returns false and finishes
    // nothing; Tries is expected still at 0 after these right checks.
    EXPECT_FALSE(problem.CheckAnswer());
    EXPECT_EQ(popups.texts(), QStringList{QStringLiteral("correct")});
    EXPECT_FALSE(a->calls.contains(QStringLiteral("finish")));
    EXPECT_EQ(problem.Tries, 0);
}

TEST_F(AnswerChecking, StepWithoutInputs)
{
    // The only control is a non-input, so the step has no inputs to check.
    FakeInput* label = place(QStringLiteral("v1"), QStringLiteral("var"));
    label->input = false;
    QWidget panel;
    problem.SetDisplayPanel(&panel);
    // An open popup is recorded in popups.shown; the count of 1 after the check shows CheckAnswer
    // adds no popup of its own.
    problem.ShowPopupMessage(QStringLiteral("<text>open</text>"), false, 0);
    ASSERT_TRUE(problem.OpenPopup());
    // A step without inputs is done at once: its controls are finished, the aggregate status is
    // csCorrect, and the already-open popup stays open until ClosePopup.
    EXPECT_TRUE(problem.CheckAnswer());
    EXPECT_TRUE(problem.OpenPopup()); // not closed
    EXPECT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(label->calls, QStringList{QStringLiteral("finish")});
    EXPECT_EQ(problem.ObjectManager()->GetCheckStatus(), csCorrect);
    problem.ClosePopup();
    EXPECT_FALSE(problem.OpenPopup());
}

TEST_F(AnswerChecking, AggregateStatus)
{
    struct Row {
        // The statuses placed for one row, the aggregate GetCheckStatus should give, and the code
        // PostStatus(false) should pass to OnResult.
        std::vector<TTDXCheckStatus> statuses;
        TTDXCheckStatus aggregate;
        int posted; // PostStatus code
    };
    // No inputs count as correct (code 1). Ungraded wins over unanswered (code 0). All unanswered
    // gives csNoAnswer (code -1). Any other mix, including correct with unanswered or two
    // different failures, gives csWrong (code 0).
    const Row rows[] = {
        {{}, csCorrect, 1},
        {{csCorrect, csCorrect}, csCorrect, 1},
        {{csNoAnswer, csNoAnswer, csUngraded}, csUngraded, 0},
        {{csNoAnswer, csNoAnswer}, csNoAnswer, -1},
        {{csCorrect, csNoAnswer}, csWrong, 0},
        {{csWrongForm, csMalformed}, csWrong, 0},
    };
    std::vector<int> codes;
    // Records every code that PostStatus reports, so each row can check the newest one.
    problem.OnResult = [&codes](TTDXProblem*, int code) {
        codes.push_back(code);
        return true;
    };
    for (const Row& r : rows) {
        problem.ObjectManager()->ClearControls();
        int i = 0;
        for (TTDXCheckStatus s : r.statuses)
            place(QStringLiteral("x%1_%2").arg(codes.size()).arg(i++))->status = s;
        EXPECT_EQ(problem.ObjectManager()->GetCheckStatus(), r.aggregate);
        EXPECT_EQ(problem.IsAllCorrect(), r.aggregate == csCorrect);
        EXPECT_TRUE(problem.PostStatus(false));
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.back(), r.posted);
    }
    const size_t before = codes.size();
    // PostStatus(true) still returns true but reports no code.
    EXPECT_TRUE(problem.PostStatus(true));
    EXPECT_EQ(codes.size(), before);
}

TEST_F(AnswerChecking, IncorrectFeedbackVariants)
{
    // Several inputs: plural captions and separators.
    place(QStringLiteral("a1"))->status = csWrong;
    place(QStringLiteral("b1"));
    // With no popup result queued, the returned value the test expects is 1. The plural captions
    // are used, and each list of answers is joined by the separator below.
    EXPECT_EQ(problem.ShowIncorrectFeedback(), 1);
    const QString sep = QStringLiteral("<text br=\"0\">, </text>");
    EXPECT_EQ(popups.shown.back().text,
              QStringLiteral("<text>Sorry, your answer is not correct.</text>\r\n<text>Correct answers: </text>\r\n"
                             "<text>right-a1</text>")
                  + sep + QStringLiteral("<text>right-b1</text>\r\n<text>Your answers: </text>\r\n<text>given-a1</text>") + sep
                  + QStringLiteral("<text>given-b1</text>"));
    EXPECT_TRUE(popups.shown.back().modal);

    // An accounting table among them.
    place(QStringLiteral("t1"), QStringLiteral("acctable"));
    problem.ShowIncorrectFeedback();
    EXPECT_EQ(popups.shown.back().text,
              QStringLiteral("<text>Sorry, your answer is not correct.</text>\r\n<text/>\r\n<text>You have exceeded the "
                             "maximum amount of tries.  Incorrect items will be marked with red arrows. You can view your "
                             "answer by hovering over the incorrect cell.</text>"));
    EXPECT_EQ(popups.shown.back().width, 0);

    // A student-drawing grapher alone: the two-by-two table, width 71.
    problem.ObjectManager()->ClearControls();
    // A lone student-drawing grapher gets a two-column table of captions and answers, 71 wide; its
    // sample flag only changes the correct-answer caption.
    FakeInput* g = place(QStringLiteral("g1"), QStringLiteral("sdgrapher"));
    for (bool sample : {false, true}) {
        g->sample = sample;
        problem.ShowIncorrectFeedback();
        EXPECT_EQ(popups.shown.back().text,
                  QStringLiteral("<text>Sorry, your answer is not correct.</text>\r\n<table rows=\"2\" cols=\"2\" "
                                 "borderhspacing=\"0\" cellpadding=\"0\" cellhspacing=\"0\"><row><cell>")
                      + (sample ? QStringLiteral("<text>A sample correct answer: </text>") : QStringLiteral("<text>Correct answer: </text>"))
                      + QStringLiteral("</cell><cell><text>Your answer: </text></cell></row><row><cell><text>right-g1</text>"
                                       "</cell><cell><text>given-g1</text></cell></row></table>"));
        EXPECT_EQ(popups.shown.back().width, 71);
    }

    // The step's final message replaces all of it.
    loadSteps(QStringLiteral(R"(<step name="s1"><msgfinal><display step="f"/></msgfinal></step><step name="f"/>)"));
    place(QStringLiteral("z1"))->status = csWrong;
    popups.results.push_back(7);
    EXPECT_EQ(problem.ShowIncorrectFeedback(), 7);
    EXPECT_EQ(popups.shown.back().kind, QStringLiteral("message"));
    EXPECT_EQ(popups.shown.back().steps, QStringList{QStringLiteral("f")});
}

TEST_F(AnswerChecking, SocraticFeedback)
{
    // In socratic problems the default maxTries of a fake field is 2, as asserted below, and the
    // try-again text points to hints.
    problem.ProblemType = rirSocraticEx;
    FakeInput* f = place(QStringLiteral("f1"));
    f->status = csWrong;
    ASSERT_EQ(f->GetMaxTries(), 2);
    EXPECT_FALSE(problem.CheckAnswer());
    EXPECT_EQ(popups.shown.back().text, QStringLiteral("<text>Please try again or select a hint.</text>"));
    EXPECT_FALSE(popups.shown.back().modal);

    // No tries left: "select a hint" waits, then the step is left for the hints; no correct answers.
    EXPECT_FALSE(problem.CheckAnswer());
    EXPECT_EQ(popups.shown.back().text, QStringLiteral("<text>Your answer is not correct. Please select a hint.</text>"));
    EXPECT_TRUE(popups.shown.back().modal);
    EXPECT_FALSE(f->calls.contains(QStringLiteral("correct")));
    EXPECT_FALSE(problem.CurrentStep()->HasInputs);
    EXPECT_TRUE(problem.ObjectManager()->Controls().empty());

    // One try: "select a hint", shown as the final try's text.
    problem.ShowStep(QStringLiteral("s1"), QString(), false);
    f = place(QStringLiteral("f2"));
    f->status = csWrong;
    f->maxTries = 1;
    problem.Tries = 0;
    // With one try the first wrong check is already final, so it shows the modal hint text rather
    // than the try-again text.
    EXPECT_FALSE(problem.CheckAnswer());
    EXPECT_EQ(popups.shown.back().text, QStringLiteral("<text>Your answer is not correct. Please select a hint.</text>"));
    EXPECT_TRUE(popups.shown.back().modal);

    EXPECT_FALSE(problem.CurrentStep()->HasInputs);
}

TEST_F(AnswerChecking, Instructions)
{
    struct Row {
        // kinds are the controls placed for one row, in order; each fake's help text is "help of "
        // plus its kind.
        std::vector<const char*> kinds;
        bool testMode;
        const char* text;
    };
    // Fixed sentences are chosen by count and kind: one or several fields, one multiple choice, a
    // mix, or a cursor, which adds the plotting sentence. Rows expecting "help of ..." show which
    // control's own help wins: sdgrapher over xycursor normally, xycursor in test mode. Two tables
    // get the table help with the count added. Test mode swaps Check Answer for the Next/Previous
    // wording.
    const Row rows[] = {
        {{"field"}, false, "Enter any number or expression in the blue-outlined box, then click Check Answer."},
        {{"field", "field"}, false, "Enter any number or expression in each of the blue-outlined boxes, then click Check Answer."},
        {{"multchoice"}, false, "Click to select your answer, then click Check Answer."},
        {{"field", "multchoice"}, false, "Enter your answers, then click Check Answer."},
        {{"xycursor", "field"}, false, "Use the arrow keys to plot your point. Enter your answers, then click Check Answer."},
        {{"nlcursor", "multchoice"}, false, "Use the arrow keys to plot your point. Enter your answers, then click Check Answer."},
        {{"xycursor", "sdgrapher"}, false, "help of sdgrapher"},
        {{"xycursor", "sdgrapher"}, true, "help of xycursor"},
        {{"nlcursor"}, false, "help of nlcursor"},
        {{"acctable"}, false, "help of acctable"},
        {{"acctable", "acctable"}, false, "help of acctable for 2 tables"},
        {{"essay"}, false, "Enter your answers, then click Check Answer."},
        {{"essay"}, true, "Enter your answer in the form of an essay."},
        {{"field"}, true, "Enter any number or expression in the edit field, then click Next Question or Previous Question."},
        {{"field", "field"}, true, "Enter any number or expression in each of the edit fields, then click Next or Previous Question."},
        {{"multchoice"}, true, "Click to select your answer, then click Next Question or Previous Question."},
        {{"nlcursor", "field"}, true, "Use the arrow keys to plot your point. Enter your answers, then click Next or Previous Question."},
        {{}, true, "Enter your answers, then click Next Question or Previous Question."},
        {{}, false, "Enter your answers, then click Check Answer."},
    };
    // n keeps counting across rows so every placed name is new.
    int n = 0;
    for (const Row& r : rows) {
        problem.ObjectManager()->ClearControls();
        problem.TestMode = r.testMode;
        for (const char* kind : r.kinds) {
            FakeInput* f = place(QStringLiteral("i%1").arg(n++), QString::fromUtf8(kind));
            f->help = QStringLiteral("help of ") + QString::fromUtf8(kind);
        }
        QString text;
        problem.GetInputInstructions(text);
        EXPECT_EQ(text, QString::fromUtf8(r.text)) << r.kinds.size() << " " << r.testMode;
    }
}

TEST_F(AnswerChecking, FinishingWalks)
{
    FakeInput* right = place(QStringLiteral("r1"));
    FakeInput* wrong = place(QStringLiteral("w1"));
    wrong->status = csWrong;
    FakeInput* link = place(QStringLiteral("d1"), QStringLiteral("detourlink"));
    link->input = false;
    FakeInput* label = place(QStringLiteral("v1"), QStringLiteral("var"));
    label->input = false;

    // FinishStep finishes inputs and the detour link and shows the correct answer only on the
    // wrong input. It leaves the non-input label untouched and AllCorrect unchanged.
    problem.FinishStep();
    EXPECT_EQ(right->calls, QStringList{QStringLiteral("finish")});
    EXPECT_EQ(wrong->calls, (QStringList{QStringLiteral("correct"), QStringLiteral("finish")}));
    EXPECT_EQ(link->calls, QStringList{QStringLiteral("finish")});
    EXPECT_TRUE(label->calls.isEmpty());
    EXPECT_TRUE(problem.AllCorrect);

    // Showing answers grades every record with an object; socratic problems show none.
    for (FakeInput* f : {right, wrong, link, label})
        f->calls.clear();
    // ShowAllAnswers checks every control, the label included, and clears AllCorrect because one
    // input is wrong.
    problem.ObjectManager()->ShowAllAnswers();
    EXPECT_EQ(wrong->calls, (QStringList{QStringLiteral("check"), QStringLiteral("correct"), QStringLiteral("finish")}));
    EXPECT_EQ(label->calls, (QStringList{QStringLiteral("check"), QStringLiteral("finish")}));
    EXPECT_FALSE(problem.AllCorrect);
    problem.ProblemType = rirSocraticEx;
    wrong->calls.clear();
    // In a socratic problem ShowAnswers checks and finishes but never shows correct answers.
    problem.ObjectManager()->ShowAnswers();
    EXPECT_EQ(wrong->calls, (QStringList{QStringLiteral("check"), QStringLiteral("finish")}));

    // Storing responses and clearing touch only inputs.
    problem.StoreResponses();
    problem.ClearInputs();
    EXPECT_TRUE(right->calls.contains(QStringLiteral("store")) && right->calls.contains(QStringLiteral("clear")));
    EXPECT_FALSE(link->calls.contains(QStringLiteral("store")) || link->calls.contains(QStringLiteral("clear")));
    // Resetting tries reaches the detour link too, unlike storing and clearing.
    problem.ResetTries();
    EXPECT_TRUE(link->calls.contains(QStringLiteral("reset")));
}
