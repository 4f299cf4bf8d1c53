// The problem's side of answer checking: tries and run-state flags, result codes posted to
// the host, the feedback popups the problem owns, and its events.
#include "problem/RIRProblem.h"

#include "problem/RIRAnswerKinds.h"
#include "problem/RIRFeedback.h"
#include "problem/RIRMessage.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRStep.h"
#include "problem/ProblemNotes.h"
#include "problem/RIRPopup.h"
#include "problem/RIRWindowManager.h"
#include "platform/NumberText.h"

#include <QDialog>
#include <QScopedValueRollback>

namespace rir {

const QStringList& TTDXProblem::StateNames()
{
    static const QStringList names{QStringLiteral("notstarted"), QStringLiteral("waitinginput"),
                                   QStringLiteral("paused"), QStringLiteral("complete"), QStringLiteral("waitinghint")};
    return names;
}

// ---------------------------------------------------------------- checking

bool TTDXProblem::CheckAnswer()
{
    if (refusedWhileBusy(QStringLiteral("CheckAnswer")))
        return false;
    const QScopedValueRollback busy(m_activity, paChecking);
    if (HoldStep)
        Tries = 0;
    else
        ++Tries;
    Attempted = true;
    const TTDXCheckOutcome outcome = m_objectManager->GradeAnswers(Tries, HoldStep);
    TTDXFeedbackContext context;
    context.Socratic = ProblemType == rirSocraticEx;
    context.StepHasCorrectMessage = m_currentStep && m_currentStep->HasCorrectMessage()
        && m_currentStep->GetCorrectMessage()->ShowsAnyStep();
    bool done = showFeedback(outcome, ChooseFeedback(outcome, context));
    if (HoldStep)
        done = false;
    if (ProblemType == rirSocraticEx && !done && m_objectManager->AllInputsAnswered() && m_currentStep
        && !m_currentStep->HasInputs) {
        // The student must choose a hint.
        m_state = psWaitingHint;
        DoChange();
    }
    return done;
}

bool TTDXProblem::showFeedback(const TTDXCheckOutcome& outcome, const TTDXFeedbackPlan& plan)
{
    if (plan.ClosePopupFirst)
        ClosePopup();
    for (const TTDXFeedbackOption& option : plan.Options) {
        int result = 0;
        if (showFeedbackOption(outcome, option, result))
            return finishFeedback(outcome, option.After, result);
    }
    return false;
}

bool TTDXProblem::showFeedbackOption(const TTDXCheckOutcome& outcome, const TTDXFeedbackOption& option, int& result)
{
    using Source = TTDXFeedbackSource;
    // The failing record stays valid unless its control was freed by a popup meanwhile.
    TTDXControlInfo* failing = outcome.Failing && m_objectManager->HasControlInfo(outcome.Failing) ? outcome.Failing : nullptr;
    switch (option.Source) {
    case Source::Nothing: return true;
    case Source::RightMessages:
        for (int i = 0; i < m_objectManager->ControlCount(); ++i) {
            TTDXControlInfo& info = *m_objectManager->GetControlInfo(i);
            if (info.NamedObject && info.NamedObject->IsInputControl(info) && info.NamedObject->ShowRightMessage(info))
                return true;
        }
        return false;
    case Source::StepCorrectMessage:
        if (!m_currentStep)
            return false;
        result = m_currentStep->GetCorrectMessage()->Show(true);
        return true;
    case Source::CorrectPicture:
        TTDXPopupService::current().ShowPopupCorrect(DisplayPanel());
        return true;
    case Source::FieldMessage: {
        auto* field = failing ? dynamic_cast<AnswerFieldMessages*>(failing->NamedObject) : nullptr;
        return field && field->ShowMsgWrong(*failing, option.Modal, result);
    }
    case Source::ObjectWrongMessage:
        return failing && failing->NamedObject->ShowWrongMessage(*failing, option.Modal, result);
    case Source::ObjectShapeMessage:
        return failing && failing->NamedObject->ShowDefaultWrongMessage(*failing, option.Modal, result);
    case Source::StepWrongMessage:
        return showStepWrongMessage(option.Modal, result);
    case Source::CheckMessage:
        if (outcome.CheckMessage.isEmpty())
            return false;
        result = ShowPopupMessage(FeedbackTextElement(outcome.CheckMessage), option.Modal, 0);
        return true;
    case Source::Text: result = ShowPopupMessage(option.Text, option.Modal, 0); return true;
    case Source::TryAgain: result = ShowTryAgain(option.Modal); return true;
    case Source::IncorrectSummary: result = ShowIncorrectFeedback(); return true;
    }
    return false;
}

bool TTDXProblem::finishFeedback(const TTDXCheckOutcome& outcome, TTDXFeedbackAfter after, int popupResult)
{
    const auto finishAfterPopup = [this, popupResult]() {
        if (popupResult == PopupResultHelp)
            return;
        m_objectManager->FinishAfterPopup(popupResult);
        AllCorrect = false;
    };
    switch (after) {
    case TTDXFeedbackAfter::FinishAll:
        if (!outcome.Held)
            m_objectManager->FinishControls();
        return true;
    case TTDXFeedbackAfter::FinishIfFinal:
        if (outcome.Final())
            finishAfterPopup();
        return outcome.Final();
    case TTDXFeedbackAfter::FinishUnlessHelp:
        finishAfterPopup();
        return popupResult != PopupResultHelp;
    case TTDXFeedbackAfter::NavigateIfFinal:
        if (outcome.Final())
            NavigateSocratic(QString(), 0, QString(), false);
        return false;
    case TTDXFeedbackAfter::Navigate:
        NavigateSocratic(QString(), 0, QString(), false);
        return false;
    }
    return false;
}

bool TTDXProblem::showStepWrongMessage(bool modal, int& result)
{
    if (!m_currentStep)
        return false;
    for (int i = 0; i < m_currentStep->WrongMessageCount(); ++i) {
        TTDXMessage* message = m_currentStep->GetWrongMessage(i);
        if (message->IsConditionTrue()) {
            result = message->Show(modal);
            return true;
        }
    }
    return false;
}

int TTDXProblem::ShowIncorrectFeedback()
{
    if (m_currentStep && m_currentStep->HasFinalMessage() && m_currentStep->GetFinalMessage()->StepCount() > 0)
        return m_currentStep->GetFinalMessage()->Show(true);
    int width = 0;
    const QString text = m_objectManager->IncorrectSummary(width);
    return ShowPopupMessage(text, true, width);
}

bool TTDXProblem::IsAllCorrect(bool failedWrong)
{
    return m_objectManager->GetCheckStatus(failedWrong) == csCorrect;
}

bool TTDXProblem::AllInputsAnswered()
{
    return m_objectManager->AllInputsAnswered();
}

bool TTDXProblem::AnyInputAnswered()
{
    return m_objectManager->AnyInputAnswered();
}

void TTDXProblem::InputChanged()
{
    if (!Printing && !Answered && m_objectManager->AnyInputAnswered())
        Answered = true;
    DoChange();
}

void TTDXProblem::FinishStep()
{
    m_objectManager->FinishAll();
}

void TTDXProblem::StoreResponses()
{
    m_objectManager->StoreResponses();
}

void TTDXProblem::ResetTries()
{
    Tries = 0;
    m_objectManager->ResetControls();
    DoChange();
}

void TTDXProblem::ClearInputs()
{
    // The feedback on the answers cleared goes with them (a "Please try again." and the
    // messages of the choices made, which wait for no answer).
    ClosePopup();
    Tries = 0;
    m_objectManager->ClearAnswers();
    DoChange();
}

bool TTDXProblem::RegenerateValues()
{
    if (refusedWhileBusy(QStringLiteral("RegenerateValues")))
        return false;
    const QScopedValueRollback busy(m_activity, paRegenerating);
    m_log.clear();
    Attempted = false;
    m_objectManager->ResetValues();
    m_objectManager->EvaluateAll();
    return true;
}

bool TTDXProblem::CanStoreResponse() const
{
    if (ReviewMode)
        return false;
    return !(HomeworkMode && m_refreshing);
}

void TTDXProblem::GetInputInstructions(QString& text)
{
    m_objectManager->GetInputInstructions(text);
}

// ---------------------------------------------------------------- results

namespace {

// Posts through the result event and records the outcome while the problem lives: the post's
// waits let other work run, and a problem freed meanwhile is written into no more.
template <class Record>
bool postWhileAlive(TTDXProblem& problem, int code, Record record)
{
    const TTDXProblem* const self = &problem;
    const quint64 life = ProblemLife(self);
    const auto onResult = problem.OnResult;
    SetResultNotTakenReason(self, QString());
    SetPostedResultCode(self, std::nullopt);
    const bool posted = onResult(&problem, code);
    return ProblemLife(self) == life ? record(code, posted) : posted;
}

} // namespace

QString TTDXProblem::resultWords(int code)
{
    switch (code) {
    case ResultCorrect:
        return QStringLiteral("correct");
    case ResultIncorrect:
        return QStringLiteral("not correct");
    case ResultNothingAnswered:
        return QStringLiteral("nothing answered");
    case ResultNotComplete:
        return QStringLiteral("not complete");
    default:
        return QStringLiteral("result code %1").arg(code);
    }
}

bool TTDXProblem::IsItemView() const
{
    return ProblemType == rirGuidedSolution || ProblemType == rirSampleProblem;
}

bool TTDXProblem::PostResult(bool correct)
{
    // A view's own result is none of the item's.
    if (IsItemView() || !OnResult)
        return true;
    // A step the student never saw was never answered.
    int code = correct && !m_stepNotShown ? ResultCorrect : ResultIncorrect;
    // Nor is a homework finished while a step of it was not shown.
    if (HomeworkMode && !IsComplete())
        code = ResultNotComplete;
    return postWhileAlive(*this, code, [this](int c, bool posted) { return recordPost(c, posted); });
}

void TTDXProblem::PostResultIfComplete()
{
    if (Initting || TestMode || ReviewMode || m_refreshing)
        return;
    if (m_state == psComplete || (AggressiveRecording && HomeworkMode))
        PostResult(AllCorrect);
}

bool TTDXProblem::PostCurrentResult()
{
    if (!HomeworkMode || ReviewMode || m_refreshing)
        return true;
    // A view stores what the item keeps, never its own work.
    if (IsItemView())
        return PostNotStored(false);
    // What the student typed or drew and did not check goes with the post: each input is
    // stored as it stands (tries, marks and the step as they are).
    StoreResponses();
    return PostResult(AllCorrect && Attempted);
}

bool TTDXProblem::PostStatus(bool doNotPost)
{
    // An answer whose check cannot be made (its solution cannot be worked out, named in the
    // log) is stored all the same, as not correct: the student's work is never held back by a
    // mistake of the problem's.
    const TTDXCheckStatus status = m_objectManager->GetCheckStatus(true);
    if (!OnResult || doNotPost)
        return true;
    // A view is never the item's answer: its store posts what the item keeps.
    if (IsItemView())
        return PostNotStored(false);
    int code = ResultIncorrect;
    // A test item that cannot be shown as one has nothing to answer: it goes as right, every
    // time it is stored (no input control aggregates to correct).
    if (NotShownAsTestItem() || (status == csCorrect && !m_stepNotShown))
        code = ResultCorrect;
    else if (status == csNoAnswer)
        code = ResultNothingAnswered;
    return postWhileAlive(*this, code, [this](int c, bool posted) { return recordPost(c, posted); });
}

bool TTDXProblem::PostNotStored(bool asItStands)
{
    const int kept = m_record->UnpostedResult;
    if (kept == NoUnpostedResult || !OnResult)
        return true;
    if (asItStands && !IsItemView() && TestMode)
        return PostStatus(false);
    if (asItStands && !IsItemView() && HomeworkMode && !IsComplete())
        return PostCurrentResult();
    return postWhileAlive(*this, kept, [this](int c, bool posted) { return recordPost(c, posted); });
}

bool TTDXProblem::recordPost(int code, bool posted)
{
    // A failed post is never dropped silently: the item's record keeps its code (with the post
    // as it was made), the host has told the student, and the log says so. A result the
    // server refused for good (the assignment handed in already) is not kept: posting it again
    // would only be refused again.
    if (posted) {
        // The server has it: nothing is kept to post again.
        m_record->UnpostedResult = NoUnpostedResult;
        m_record->Query.clear();
        m_record->RandPrefix.clear();
        if (!IsItemView())
            m_storedResult = storedResultKey(code);
    } else {
        const QString refusal = ResultNotTakenReason(this);
        m_record->UnpostedResult = refusal.isEmpty() ? code : NoUnpostedResult;
        const QString logName = ProblemLogName(this);
        const QString name = !logName.isEmpty() ? logName
            : !SourceId.isEmpty()               ? QStringLiteral("problem ") + SourceId
            : !ExerciseId.isEmpty()             ? QStringLiteral("problem ") + ExerciseId
                                                : QStringLiteral("problem (no source id)");
        // The log names, in words, the result the post carried.
        const QString shown = resultWords(PostedResultCode(this).value_or(code));
        if (!refusal.isEmpty())
            qWarning("The result \"%s\" of %s was not taken: %s", qUtf8Printable(shown), qUtf8Printable(name),
                     qUtf8Printable(refusal));
        else
            qWarning("The result \"%s\" of %s could not be posted", qUtf8Printable(shown), qUtf8Printable(name));
    }
    return posted;
}

QString TTDXProblem::storedResultKey(int code)
{
    return numtext::formatInt(code) + u'\n' + QString::fromUtf8(KeepsSavedWork() ? m_reviewDataRead : reviewDataText(false).toUtf8());
}

bool TTDXProblem::StoredAsItStands(int code)
{
    return !m_storedResult.isEmpty() && m_storedResult == storedResultKey(code);
}

// ---------------------------------------------------------------- popups

void TTDXProblem::SetOpenPopup(QDialog* form)
{
    m_openPopup = form;
}

void TTDXProblem::ClosePopup()
{
    QDialog* form = m_openPopup.data();
    m_openPopup = nullptr;
    ClosePopupForm(form);
}

int TTDXProblem::ShowPopupMessage(const QString& rvxml, bool modal, int width)
{
    ClosePopup();
    TTDXPopupService& service = TTDXPopupService::current();
    QDialog* form = service.CreateTextPopup(DisplayPanel(), width, false, rvxml, this);
    m_openPopup = form;
    return service.ShowPopup(form, modal);
}

int TTDXProblem::ShowTryAgain(bool modal)
{
    return ShowPopupMessage(QStringLiteral("<text textstyle=\"Bold\" parastyle=\"Center\">Please try again.</text>"), modal, 40);
}

int TTDXProblem::ConfirmHint(const QString& text, int width)
{
    return TTDXPopupService::current().ConfirmHint(DisplayPanel(), text, width, this);
}

// ---------------------------------------------------------------- events

void TTDXProblem::RequestCheckAnswer(QObject* sender)
{
    // Enter meant for the feedback popup that is still coming up (the window system hands it
    // the keyboard a moment later) closes it instead of checking the answer again: a key
    // that closes a message never spends a try.
    if (QDialog* popup = m_openPopup.data(); popup && popup->isVisible() && !popup->isModal()) {
        ClosePopup();
        return;
    }
    if (OnCheckAnswerRequest)
        OnCheckAnswerRequest(sender);
}

void TTDXProblem::LinkClicked(const QString& linkName, const QString& linkText)
{
    if (OnLinkClicked)
        OnLinkClicked(this, linkName, linkText);
}

void TTDXProblem::FireGraphHelp()
{
    if (OnGraphHelp)
        OnGraphHelp(this);
}

void TTDXProblem::NotifyEditor(int a, int b)
{
    if (OnEditorNotify)
        OnEditorNotify(a, b);
}

} // namespace rir
