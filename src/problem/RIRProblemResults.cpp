// The problem's side of answer checking: tries and run-state flags, result codes posted to
// the host, the feedback popups the problem owns, and its events.
#include "problem/RIRProblem.h"

#include "problem/RIRObjectManager.h"
#include "problem/RIRPopup.h"
#include "problem/RIRWindowManager.h"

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
    if (m_checking)
        return false;
    struct Checking {
        bool& flag;
        explicit Checking(bool& f) : flag(f) { flag = true; }
        ~Checking() { flag = false; }
    } checking(m_checking);
    if (HoldStep)
        Tries = 0;
    else
        ++Tries;
    Attempted = true;
    bool done = m_objectManager->CheckAnswers();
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

bool TTDXProblem::IsAllCorrect()
{
    return m_objectManager->GetCheckStatus() == csCorrect;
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
    Tries = 0;
    m_objectManager->ClearAnswers();
    DoChange();
}

void TTDXProblem::RegenerateValues()
{
    m_log.clear();
    Attempted = false;
    m_objectManager->ResetValues();
    m_objectManager->EvaluateAll();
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

bool TTDXProblem::PostResult(bool correct)
{
    if (ProblemType == rirGuidedSolution || ProblemType == rirSampleProblem || !OnResult)
        return true;
    int code = correct ? ResultCorrect : ResultIncorrect;
    if (HomeworkMode && m_state != psComplete)
        code = ResultNotComplete;
    return OnResult(this, code);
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
    return PostResult(AllCorrect && Attempted);
}

bool TTDXProblem::PostStatus(bool doNotPost)
{
    const TTDXCheckStatus status = m_objectManager->GetCheckStatus();
    if (!OnResult || doNotPost)
        return true;
    int code = ResultIncorrect;
    if (status == csCorrect)
        code = ResultCorrect;
    else if (status == csNoAnswer)
        code = ResultNothingAnswered;
    return OnResult(this, code);
}

// ---------------------------------------------------------------- popups

void TTDXProblem::SetOpenPopup(QDialog* form)
{
    m_openPopup = form;
}

void TTDXProblem::ClosePopup()
{
    if (QDialog* form = m_openPopup.data()) {
        m_openPopup = nullptr;
        form->close();
        // A form that does not free itself when closed is freed here.
        if (!form->testAttribute(Qt::WA_DeleteOnClose))
            form->deleteLater();
    }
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
    return TTDXPopupService::current().ConfirmHint(DisplayPanel(), text, width);
}

// ---------------------------------------------------------------- events

void TTDXProblem::RequestCheckAnswer(QObject* sender)
{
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
