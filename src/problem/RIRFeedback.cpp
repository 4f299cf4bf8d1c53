/*
 * Turns a graded outcome into an ordered list of feedback options and shows nothing itself.
 * ChooseFeedback picks one branch from the outcome's status, tries and input count, and adds
 * options through two small helpers; the problem then tries them in order and acts on the After of
 * the first that shows. The standard texts are shared constants, and some are joined: the
 * wrong-form text is completed by the check message or by the simplify text.
 */
#include "problem/RIRFeedback.h"

#include "richtext/XMLTree.h"

namespace rir {

namespace feedbacktext {
const QString Incomplete = QStringLiteral("Your expression is not complete.  Make sure that all blue boxes are filled in.");
const QString Malformed = QStringLiteral("Sorry, your answer is not in the correct format.  Please make sure there are no mismatched parentheses in your answer.");
const QString WrongForm = QStringLiteral("Although your answer is equal to the correct answer, it is not in the correct form. Be sure to read any instructions given in the problem.  If there are no special instructions, ");
const QString Simplify = QStringLiteral("make sure your answer is fully simplified.");
const QString TryOrHint = QStringLiteral("Please try again or select a hint.");
const QString SelectHint = QStringLiteral("Your answer is not correct. Please select a hint.");
} // namespace feedbacktext

// The text is escaped before it is wrapped, so a message holding < or & cannot break the rich text
// it is placed in.
QString FeedbackTextElement(const QString& text)
{
    return QStringLiteral("<text>") + xmltext::encodeText(text) + QStringLiteral("</text>");
}

TTDXFeedbackPlan ChooseFeedback(const TTDXCheckOutcome& outcome, const TTDXFeedbackContext& context)
{
    using Source = TTDXFeedbackSource;
    using After = TTDXFeedbackAfter;
    TTDXFeedbackPlan plan;
    // Options are kept in the order they are to be tried; only Text options carry text.
    auto add = [&plan](Source source, bool modal, After after, const QString& text = QString()) {
        plan.Options.push_back({source, text, modal, after});
    };
    auto addText = [&add](const QString& text, bool modal, After after) {
        add(Source::Text, modal, after, FeedbackTextElement(text));
    };
    // Taken once so the options below agree: on the final try the feedback is modal, otherwise
    // not, except where a branch passes true itself.
    const bool final = outcome.Final();

    // All correct: the inputs' own right message, the step's, or the standard picture; then
    // every control finishes.
    if (outcome.Status == csCorrect) {
        // With no inputs there is nothing to report, so the single option shows nothing and only
        // finishes the controls.
        if (outcome.InputCount == 0) {
            add(Source::Nothing, false, After::FinishAll);
            return plan;
        }
        plan.ClosePopupFirst = true;
        add(Source::RightMessages, false, After::FinishAll);
        // RightMessages may decline, so the step's modal message, or the picture when the step has
        // none, follows it.
        add(context.StepHasCorrectMessage ? Source::StepCorrectMessage : Source::CorrectPicture, true, After::FinishAll);
        return plan;
    }

    // Every try used: a socratic problem asks for a hint; others show the correct answers.
    if (outcome.TriesUsedUp()) {
        if (context.Socratic)
            addText(feedbacktext::SelectHint, true, After::Navigate);
        else
            add(Source::IncorrectSummary, true, After::FinishUnlessHelp);
        return plan;
    }

    switch (outcome.Status) {
    case csNoAnswer:
    case csIncomplete:
        addText(feedbacktext::Incomplete, final, After::FinishIfFinal);
        return plan;
    case csMalformed:
        // A malformed answer is never modal, even on the final try, unlike an incomplete one.
        addText(feedbacktext::Malformed, false, After::FinishIfFinal);
        return plan;
    default: break;
    }

    // A single input of the wrong form or with a message of its own: the field's messages,
    // the step's, then the text of the check.
    if ((outcome.Status == csWrongForm || outcome.Status == csWrongWithMessage) && outcome.InputCount == 1) {
        if (outcome.FailingIsAnswerField)
            add(Source::FieldMessage, final, After::FinishIfFinal);
        add(Source::StepWrongMessage, final, After::FinishIfFinal);
        const QString& message = outcome.CheckMessage;
        addText(outcome.Status == csWrongForm ? feedbacktext::WrongForm + (message.isEmpty() ? feedbacktext::Simplify : message)
                                              : message,
                final, After::FinishIfFinal);
        return plan;
    }

    // Every other case: the failing object's own message, the step's, then the standard texts.
    const After standard = context.Socratic ? After::NavigateIfFinal : After::FinishIfFinal;
    add(outcome.Status == csWrongShape ? Source::ObjectShapeMessage : Source::ObjectWrongMessage, final,
        After::FinishIfFinal);
    add(Source::StepWrongMessage, final, standard);
    if (outcome.Status == csWrongShape)
        add(Source::CheckMessage, final, After::FinishIfFinal);
    // Used-up tries returned earlier, so MaxTries above 1 means tries remain and the student is
    // asked to try again.
    if (context.Socratic)
        addText(outcome.MaxTries > 1 ? feedbacktext::TryOrHint : feedbacktext::SelectHint, final, standard);
    else if (outcome.MaxTries > 1)
        add(Source::TryAgain, final, standard);
    else
        add(Source::IncorrectSummary, true, standard);
    return plan;
}

} // namespace rir
