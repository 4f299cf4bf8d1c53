// The feedback rules of answer checking, without popups: which sources answer an outcome, in
// which order, modal or not, and what follows each.
#include <gtest/gtest.h>

#include "problem/RIRFeedback.h"

using namespace rir;

namespace {

QString sourceName(TTDXFeedbackSource source)
{
    static const char* const names[] = {"nothing", "right", "stepcorrect", "picture", "field", "own", "shape",
                                        "stepwrong", "checkmsg", "text", "tryagain", "summary"};
    return QString::fromLatin1(names[int(source)]);
}

QString afterName(TTDXFeedbackAfter after)
{
    static const char* const names[] = {"finishall", "finishiffinal", "finishunlesshelp", "navigateiffinal",
                                        "navigate"};
    return QString::fromLatin1(names[int(after)]);
}

// A text option shows as the standard text it holds (by short name), else its rich text.
QString textName(const QString& text)
{
    const std::pair<const QString*, const char*> known[] = {
        {&feedbacktext::Incomplete, "incomplete"}, {&feedbacktext::Malformed, "malformed"},
        {&feedbacktext::TryOrHint, "tryorhint"},   {&feedbacktext::SelectHint, "selecthint"},
    };
    for (const auto& [standard, name] : known)
        if (text == FeedbackTextElement(*standard))
            return QString::fromLatin1(name);
    return text;
}

// "close;" when the open popup closes first, then "source[=text]/modal/after" per option.
QString describe(const TTDXFeedbackPlan& plan)
{
    QStringList parts;
    for (const TTDXFeedbackOption& o : plan.Options) {
        QString part = sourceName(o.Source);
        if (o.Source == TTDXFeedbackSource::Text)
            part += u'=' + textName(o.Text);
        part += (o.Modal ? QStringLiteral("/modal/") : QStringLiteral("/-/")) + afterName(o.After);
        parts << part;
    }
    return (plan.ClosePopupFirst ? QStringLiteral("close;") : QString()) + parts.join(u' ');
}

} // namespace

TEST(FeedbackRules, ChoiceByOutcomeAndStep)
{
    struct Row {
        const char* name;
        TTDXCheckStatus status;
        int inputs, maxTries, tries;
        bool held, socratic, stepCorrect, answerField;
        const char* checkMessage;
        const char* expected;
    };
    const Row rows[] = {
        // All correct: own right messages, then the step's message or the picture; all finish.
        {"correct", csCorrect, 1, 3, 1, false, false, false, false, "",
         "close;right/-/finishall picture/modal/finishall"},
        {"correct with msgcorrect", csCorrect, 2, 3, 1, false, false, true, false, "",
         "close;right/-/finishall stepcorrect/modal/finishall"},
        {"no inputs", csCorrect, 0, 0, 1, false, false, true, false, "", "nothing/-/finishall"},
        // Tries used up.
        {"used up", csWrong, 1, 3, 3, false, false, false, false, "", "summary/modal/finishunlesshelp"},
        {"used up socratic", csWrong, 1, 2, 2, false, true, false, false, "", "text=selecthint/modal/navigate"},
        // Incomplete and malformed answers: modal only on the final try.
        {"empty", csNoAnswer, 1, 3, 1, false, false, false, false, "", "text=incomplete/-/finishiffinal"},
        {"incomplete final", csIncomplete, 1, 1, 1, false, false, false, false, "",
         "text=incomplete/modal/finishiffinal"},
        {"incomplete held", csIncomplete, 1, 1, 0, true, false, false, false, "", "text=incomplete/-/finishiffinal"},
        {"malformed final", csMalformed, 1, 1, 1, false, false, false, false, "", "text=malformed/-/finishiffinal"},
        // One input of the wrong form: the field's messages, the step's, then the text.
        {"wrong form field", csWrongForm, 1, 3, 1, false, false, false, true, "",
         "field/-/finishiffinal stepwrong/-/finishiffinal "
         "text=<text>Although your answer is equal to the correct answer, it is not in the correct form. Be sure to "
         "read any instructions given in the problem.  If there are no special instructions, make sure your answer is "
         "fully simplified.</text>/-/finishiffinal"},
        {"wrong form with its message", csWrongForm, 1, 1, 1, false, true, false, false, "Use a fraction & no <b>.",
         "stepwrong/modal/finishiffinal "
         "text=<text>Although your answer is equal to the correct answer, it is not in the correct form. Be sure to "
         "read any instructions given in the problem.  If there are no special instructions, Use a fraction &amp; no "
         "&lt;b&gt;.</text>/modal/finishiffinal"},
        {"own message", csWrongWithMessage, 1, 3, 2, false, false, false, true, "Check the sign.",
         "field/-/finishiffinal stepwrong/-/finishiffinal text=<text>Check the sign.</text>/-/finishiffinal"},
        // Two inputs of the wrong form go the general way.
        {"wrong form two inputs", csWrongForm, 2, 3, 1, false, false, false, true, "",
         "own/-/finishiffinal stepwrong/-/finishiffinal tryagain/-/finishiffinal"},
        // Wrong answers: the object's message, the step's, then the standard texts.
        {"wrong", csWrong, 1, 3, 1, false, false, false, false, "",
         "own/-/finishiffinal stepwrong/-/finishiffinal tryagain/-/finishiffinal"},
        {"wrong one try", csWrong, 1, 1, 1, false, false, false, false, "",
         "own/modal/finishiffinal stepwrong/modal/finishiffinal summary/modal/finishiffinal"},
        {"wrong shape", csWrongShape, 1, 3, 1, false, false, false, false, "Not a parabola.",
         "shape/-/finishiffinal stepwrong/-/finishiffinal checkmsg/-/finishiffinal tryagain/-/finishiffinal"},
        {"wrong socratic", csWrong, 1, 2, 1, false, true, false, false, "",
         "own/-/finishiffinal stepwrong/-/navigateiffinal text=tryorhint/-/navigateiffinal"},
        {"wrong socratic one try", csWrong, 1, 1, 1, false, true, false, false, "",
         "own/modal/finishiffinal stepwrong/modal/navigateiffinal text=selecthint/modal/navigateiffinal"},
        {"ungraded held", csUngraded, 1, 1, 0, true, false, false, false, "",
         "own/-/finishiffinal stepwrong/-/finishiffinal summary/modal/finishiffinal"},
    };
    for (const Row& r : rows) {
        TTDXCheckOutcome outcome;
        outcome.Status = r.status;
        outcome.InputCount = r.inputs;
        outcome.MaxTries = r.maxTries;
        outcome.Tries = r.tries;
        outcome.Held = r.held;
        outcome.FailingIsAnswerField = r.answerField;
        outcome.CheckMessage = QString::fromUtf8(r.checkMessage);
        TTDXFeedbackContext context;
        context.Socratic = r.socratic;
        context.StepHasCorrectMessage = r.stepCorrect;
        EXPECT_EQ(describe(ChooseFeedback(outcome, context)), QString::fromUtf8(r.expected)) << r.name;
    }
}

TEST(FeedbackRules, FinalTryAndUsedUpTries)
{
    struct Row {
        int maxTries, tries;
        bool held, final, usedUp;
    };
    const Row rows[] = {
        {0, 1, false, true, false}, {1, 1, false, true, false}, {3, 2, false, false, false},
        {3, 3, false, true, true},  {3, 5, false, true, true},  {1, 0, true, false, false},
    };
    for (const Row& r : rows) {
        TTDXCheckOutcome o;
        o.MaxTries = r.maxTries;
        o.Tries = r.tries;
        o.Held = r.held;
        EXPECT_EQ(o.Final(), r.final) << r.maxTries << '/' << r.tries;
        EXPECT_EQ(o.TriesUsedUp(), r.usedUp) << r.maxTries << '/' << r.tries;
    }
}
