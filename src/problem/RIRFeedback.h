// Grade, then decide, then show. The object manager grades the placed inputs into a
// TTDXCheckOutcome; ChooseFeedback, which shows nothing, turns the outcome into a
// TTDXFeedbackPlan (what to show, modal or not, and what follows); the problem runs the plan:
// it shows the popups, finishes the controls or navigates, and sets its flags.
#pragma once

#include "problem/RIRNamedObject.h"

#include <QString>
#include <vector>

namespace rir {

// What grading the placed input controls found.
struct TTDXCheckOutcome {
    // The status of the first input that is not correct, in list order; csCorrect when none.
    TTDXCheckStatus Status = csCorrect;
    // The record of that input (valid until a popup frees its control), else none.
    TTDXControlInfo* Failing = nullptr;
    // The failing input's check message, taken when it was graded.
    QString CheckMessage;
    // The failing input is an answer field that may show its own messages ("msgwrong").
    bool FailingIsAnswerField = false;
    int InputCount = 0;
    // The most tries any input allows, and the tries made with this one.
    int MaxTries = 0;
    int Tries = 0;
    // The step is being held (no try counts, nothing finishes).
    bool Held = false;

    // This is the last try: one allowed, or the tries used up, and the step not held.
    bool Final() const { return (MaxTries <= 1 || Tries >= MaxTries) && !Held; }
    // Several tries were allowed and all are used.
    bool TriesUsedUp() const { return MaxTries > 1 && Tries >= MaxTries; }
};

// What the problem knows of the step beyond the outcome.
struct TTDXFeedbackContext {
    bool Socratic = false;
    // The step has a "msgcorrect" message with at least one step.
    bool StepHasCorrectMessage = false;
};

// Where one piece of feedback comes from. Sources marked "may decline" show nothing when
// they have nothing to say; the next option is tried then.
enum class TTDXFeedbackSource {
    Nothing,              // nothing is shown
    RightMessages,        // each input's own right message, until one shows (may decline)
    StepCorrectMessage,   // the step's "msgcorrect", modal
    CorrectPicture,       // the standard "correct" popup
    FieldMessage,         // the failing answer field's "msgwrong" (may decline)
    ObjectWrongMessage,   // the failing object's own wrong message (may decline)
    ObjectShapeMessage,   // the failing object's own wrong-shape message (may decline)
    StepWrongMessage,     // the first "msgwrong" of the step whose condition holds (may decline)
    CheckMessage,         // the failing input's check message as text (declines when empty)
    Text,                 // the option's text
    TryAgain,             // "Please try again."
    IncorrectSummary,     // the step's "msgfinal", else the correct and given answers; modal
};

// What follows the feedback that was shown.
enum class TTDXFeedbackAfter {
    FinishAll,          // every control finishes unless the step is held; the step is done
    FinishIfFinal,      // on the final try the inputs show their answers and finish; done then
    FinishUnlessHelp,   // the inputs show their answers and finish unless the popup asked for
                        // help; done unless it did
    NavigateIfFinal,    // socratic: on the final try the problem waits for a hint; never done
    Navigate,           // socratic: the problem waits for a hint; never done
};

struct TTDXFeedbackOption {
    TTDXFeedbackSource Source = TTDXFeedbackSource::Text;
    QString Text; // rich text of a Text option
    bool Modal = false;
    TTDXFeedbackAfter After = TTDXFeedbackAfter::FinishIfFinal;
};

struct TTDXFeedbackPlan {
    // An open popup closes before anything is shown.
    bool ClosePopupFirst = false;
    // Tried in order; the first that shows is the feedback, and its After follows.
    std::vector<TTDXFeedbackOption> Options;
};

// The feedback rules: which texts and messages answer an outcome, in which order.
TTDXFeedbackPlan ChooseFeedback(const TTDXCheckOutcome& outcome, const TTDXFeedbackContext& context);

// The rich text of one standard text: a text element holding the text, escaped.
QString FeedbackTextElement(const QString& text);

namespace feedbacktext {
extern const QString Incomplete;
extern const QString Malformed;
extern const QString WrongForm;
extern const QString Simplify;
extern const QString TryOrHint;
extern const QString SelectHint;
} // namespace feedbacktext

} // namespace rir
