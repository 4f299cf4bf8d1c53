// The problem's side of socratic problems: the navigation list of chosen hints, the points
// account, the navigation along steps, and the replay of stored navigation.
#include "problem/RIRProblem.h"

#include "platform/AsciiCase.h"
#include "platform/ui/UiService.h"
#include "problem/PlacingReportsPause.h"
#include "problem/RIRController.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRSocratic.h"
#include "problem/RIRWindowManager.h"
#include "richtext/RichViewXML.h"
#include "platform/richview/CustomRichView.h"
#include "problem/RIRLayoutManager.h"
#include "problem/TDXFramePanel.h"

#include <QScopedValueRollback>
#include <QSet>
#include <optional>
#include <utility>

namespace rir {

// After each socratic move (and once at the end of a replay) the keyboard goes to the first answer
// box, but only while the display's window is visible and outside review mode; the frame highlight
// and layout are then brought up to date.
void TTDXProblem::refreshAfterSocraticMove()
{
    if (m_displayPanel && m_displayPanel->window()->isVisible() && !ReviewMode)
        FocusFirstInput();
    UpdateFrameHighlight();
    UpdateLayout();
}

// ---------------------------------------------------------------- points

void TTDXProblem::UpdateSocraticPoints(int points)
{
    // With no current step the points account is left as it is.
    if (!m_currentStep)
        return;
    TTDXSocraticData* data = m_currentStep->GetSocratic();
    // Only a step whose solution step resolves feeds the account, keyed by that step's name with
    // the solution hint's remaining points; callers pass -1 after a move to recount from the step
    // reached.
    if (TTDXElement* solution = data->GetSolutionStep())
        m_socratic.UpdatePoints(solution->Name(), data->SolutionHint()->GetRemainingPoints(), points);
}

// ---------------------------------------------------------------- navigation

void TTDXProblem::AdvanceSocratic()
{
    // The entry is recorded before any move, so a replay meets it in the same place in the list.
    AddSocraticNavigation(TTDXSocraticState::NextStepEntry);
    QString name = m_currentStep ? m_currentStep->GetSocratic()->NextStepName() : QString();
    // A step with no next step ends the problem at once; nothing more is shown.
    if (name.isEmpty()) {
        m_state = psComplete;
        return;
    }
    QSet<QString> shown;
    // Names are compared in ASCII lower case, so a loop of steps ends when it comes back: A→B→a
    // shows A and B, then stops because "a" is already in the set.
    while (!name.isEmpty() && !shown.contains(ascii::toLower(name))) {
        shown.insert(ascii::toLower(name));
        // The walk ends at the first step ShowStep reports as stopping, or when no step is
        // current.
        if (ShowStep(name, QString(), false) || !m_currentStep)
            break;
        name = m_currentStep->GetSocratic()->NextStepName();
    }
    // The new state follows the step reached: waiting for input only if it has inputs.
    m_state = m_currentStep && m_currentStep->HasInputs ? psWaitingInput : psComplete;
}

void TTDXProblem::ShowHintText(const QString& rvxml, int points)
{
    // Points are counted before the text is shown.
    UpdateSocraticPoints(points);
    // A print never marks the problem answered or attempted.
    if (!Printing) {
        Answered = true;
        Attempted = true;
    }
    ShowTextInStep(rvxml);
    // During a replay the finished controls stay as they are; placeControlsAfterReplay prepares
    // the views once the replay ends.
    if (!SocraticReplaying) {
        m_objectManager->RestoreFinishedControls();
        RefreshFrameControls();
    }
}

void TTDXProblem::ShowTextInStep(const QString& rvxml)
{
    TTDXStep* step = m_currentStep;
    // Showing text in the step may change its input flag, so the flag is saved and put back
    // afterwards, but only if the same step is still current.
    const bool hadInputs = step && step->HasInputs;
    // A hint's text starts the count of tries afresh.
    Tries = 0;
    ShowStep(QString(), rvxml, false);
    if (step && step == m_currentStep)
        step->HasInputs = hadInputs;
    if (!SocraticReplaying) {
        refreshAfterSocraticMove();
        DoChange();
    }
}

// This is also the move finishFeedback makes, with no target, no points and no header.
void TTDXProblem::NavigateSocratic(const QString& target, int points, const QString& headerText, bool finish)
{
    UpdateSocraticPoints(points);
    Answered = true;
    Attempted = true;
    // Finished controls are restored and all controls cleared before leaving the step, and the
    // tries start from zero for the step reached.
    m_objectManager->RestoreFinished();
    m_objectManager->ClearControls();
    Tries = 0;

    QString name = target;
    QString extra = headerText;
    QSet<QString> shown;
    // Unlike AdvanceSocratic, the target is always shown first, even when empty; later names are
    // checked for emptiness and repeats before they are shown.
    for (;;) {
        shown.insert(ascii::toLower(name));
        const bool stop = ShowStep(name, extra, false);
        // The header text goes only with the first step shown.
        extra.clear();
        if (stop || !m_currentStep)
            break;
        name = m_currentStep->GetSocratic()->NextStepName();
        if (name.isEmpty() || shown.contains(ascii::toLower(name)))
            break;
    }
    // After the move the reachable points are counted from the step now shown.
    UpdateSocraticPoints(-1);
    if (!SocraticReplaying)
        refreshAfterSocraticMove();
    // The problem is complete only when finishing was asked for and the step reached is a socratic
    // end; the result is posted then, except in a replay.
    if (finish && m_currentStep && m_currentStep->GetSocratic()->IsSocraticEnd()) {
        m_state = psComplete;
        if (!SocraticReplaying)
            PostResultIfComplete();
    }
    if (!SocraticReplaying)
        DoChange();
}

// Every frame view is prepared, reformatted and repainted; headless views are only prepared, since
// they have no viewport to paint.
void TTDXProblem::placeControlsAfterReplay()
{
    for (int i = 0; i < m_layoutManager->FrameCount(); ++i)
        if (TTDXFramePanel* panel = m_layoutManager->GetFrame(i)->Panel()) {
            PrepareViewControls(panel->View());
            panel->View()->format();
            panel->View()->viewport()->update();
        }
    for (QWidget* view : std::as_const(m_headlessViews))
        PrepareViewControls(static_cast<TCustomRichView*>(view));
}

void TTDXProblem::SolveSocraticStep(const QString& headerText, int points)
{
    // The header goes into the step as a linked hint's text does, and the step's answer
    // boxes, finished while it waited for a hint, come back to show the correct answers.
    ShowHintText(headerText, points);
    // ShowHintText restored the finished controls (outside a replay); finishing all of them here
    // makes them show the correct answers.
    m_objectManager->FinishAll();
    // A step the student did not answer was missed.
    AllCorrect = false;
    // In a replay the move to the next step is not made here.
    if (!SocraticReplaying)
        NextStep();
}

// Prepares the controls of frame views only, with no reformat and no headless views, unlike
// placeControlsAfterReplay.
void TTDXProblem::RefreshFrameControls()
{
    for (int i = 0; i < m_layoutManager->FrameCount(); ++i)
        if (TTDXFramePanel* panel = m_layoutManager->GetFrame(i)->Panel())
            PrepareViewControls(panel->View());
}

// ---------------------------------------------------------------- load log

void TTDXProblem::LogSocraticMistakes()
{
    // A non-socratic problem gets one load mistake for each of its steps that carries socratic
    // data, and no other checks.
    if (ProblemType != rirSocraticEx) {
        // Only a socratic problem offers hints and walks to the steps they name.
        for (int w = 0; w < m_windowManager->WindowCount(); ++w) {
            TTDXWindow* window = m_windowManager->GetWindow(w);
            for (int s = 0; s < window->StepCount(); ++s)
                if (window->GetStep(s)->HasSocratic())
                    LogMistake(QStringLiteral("Step <%1>, socratic: the problem is not socratic (no <meta "
                                              "name=\"problemtype\" value=\"socratic\"/>); its hints are never offered")
                                   .arg(window->GetStep(s)->Name()),
                               msPerLoad);
        }
        return;
    }
    for (int w = 0; w < m_windowManager->WindowCount(); ++w) {
        TTDXWindow* window = m_windowManager->GetWindow(w);
        for (int s = 0; s < window->StepCount(); ++s) {
            TTDXStep* step = window->GetStep(s);
            if (!step->HasSocratic())
                continue;
            const TTDXSocraticData* data = step->GetSocratic();
            const QString where = QStringLiteral("Step <%1>").arg(step->Name());
            // A navto that resolves to no step is only warned about: the step then has no next
            // step.
            if (!data->NavTo.isEmpty() && data->NextStepName().isEmpty())
                LogWarning(QStringLiteral("%1: navto=\"%2\" names no step; the step leads to no other step.")
                               .arg(where, data->NavTo));
            const QString solution = data->SolutionHint()->Nav;
            if (!solution.isEmpty() && !data->GetSolutionStep())
                LogWarning(QStringLiteral("%1: solnstep=\"%2\" names no step; the solution hint shows the step's "
                                          "answers instead.")
                               .arg(where, solution));
            // Hints and incorrect-answer hints are checked alike; each fault found logs its own
            // warning.
            const auto check = [&](const TTDXSocraticHint& hint) {
                const QString label = hint.Label();
                if (hint.GetSummary().isEmpty())
                    LogWarning(QStringLiteral("%1: the hint has neither summary nor text; its button shows no "
                                              "caption.")
                                   .arg(label));
                if (hint.LeadsNowhere())
                    LogWarning(QStringLiteral("%1: nav=\"%2\" names no step; the hint is not offered.")
                                   .arg(label, hint.Nav));
                if (const QString fault = hint.ConditionFault(); !fault.isEmpty())
                    LogWarning(QStringLiteral("%1: cond=\"%2\" cannot be evaluated: %3; the hint is not offered.")
                                   .arg(label, hint.ConditionText(), fault));
            };
            for (int i = 0; i < data->HintCount(); ++i)
                check(*data->GetHint(i));
            for (int i = 0; i < data->IncHintCount(); ++i)
                check(*data->GetIncHint(i));
        }
    }
}

// ---------------------------------------------------------------- replay

void TTDXProblem::ReplaySocratic()
{
    // The whole replay, until the stored state is restored, runs with SocraticReplaying set, so
    // the moves skip refreshing, posting and DoChange.
    if (m_socratic.Navigation()) {
        const QScopedValueRollback replaying(SocraticReplaying, true);
        // The replayed choices build a new list.
        const std::unique_ptr<TTDXSocNavigationList> old = m_socratic.TakeNavigation();
        // The reports pause lasts for the replayed choices and ends before the controls are
        // placed.
        std::optional<PlacingReportsPause> paused(std::in_place);
        for (const auto& entry : *old) {
            // A next-step entry shows the answers and clears the controls before advancing, as the
            // student saw it.
            if (entry->Target == TTDXSocraticState::NextStepEntry) {
                m_objectManager->ShowAnswers();
                m_objectManager->ClearControls();
                advance();
                continue;
            }
            if (entry->Target == TTDXSocraticState::ClearedEntry)
                continue;
            // Hints are looked up only in the step the replay has reached.
            TTDXSocraticHint* hint = m_currentStep ? m_currentStep->GetSocratic()->FindHint(entry->Target) : nullptr;
            // A missing hint ends the replay: the review data are refused in the log, the student
            // is warned, and the entries after it are not replayed.
            if (!hint) {
                refuseReviewData(QStringLiteral("The socratic step <%1> stored for playback has no hint in step <%2>; "
                                                "the playback ends there. The review data are kept as they were saved.")
                                     .arg(entry->Target, m_currentStep ? m_currentStep->Name() : QString()));
                ui::UiService::current().showWarning(
                    QStringLiteral("The hint you previously selected which was stored for playback can not be found "
                                   "anymore.  Your playback may not be representative of how you left the problem."),
                    DisplayPanel());
                break;
            }
            hint->Choose();
        }
        paused.reset();
        placeControlsAfterReplay();
        // Only a non-empty stored list marks the problem answered and attempted.
        if (!old->empty()) {
            Answered = true;
            Attempted = true;
        }
    } else if (m_objectManager->AnyInputAnswered()) {
        Answered = true;
    }
    const TTDXProblemState stored = StoredState();
    // A stored paused or waiting-hint state is put back over the state the replay left; waiting
    // for a hint also restores the finished controls first.
    if (!m_storedState.isEmpty() && (stored == psPaused || stored == psWaitingHint)) {
        m_objectManager->ShowAnswers();
        if (stored == psWaitingHint)
            m_objectManager->RestoreFinished();
        m_objectManager->ClearControls();
        m_state = stored;
        DoChange();
    }
    // The stored tries count only for a step still waiting for input.
    if (m_state == psWaitingInput)
        Tries = m_storedTries;
    refreshAfterSocraticMove();
    DoChange();
}

// ---------------------------------------------------------------- printing

TCustomRichView* TTDXProblem::socraticRenderView(TTDXStep* step) const
{
    // Returns nothing outside a rendering. Frames and render views are paired by index, so frames
    // beyond the views are never matched.
    if (!step || !m_renderViews)
        return nullptr;
    for (int i = 0; i < m_layoutManager->FrameCount() && i < int(m_renderViews->size()); ++i)
        if (m_layoutManager->GetFrame(i)->GetWindow() == step->GetWindow())
            return (*m_renderViews)[size_t(i)];
    return nullptr;
}

// An unknown name renders nothing and counts as a stop; a known step becomes the current one even
// if no view matches its window.
bool TTDXProblem::renderSocraticStep(const QString& name, const QString& extraText)
{
    TTDXStep* step = FindStep(name);
    if (!step)
        return true;
    m_currentStep = step;
    const bool hadInputs = step->HasInputs;
    // The flag is cleared before loading, so the stop test below reads what the loading found; the
    // step's own flag is put back afterwards.
    step->HasInputs = false;
    if (TCustomRichView* view = socraticRenderView(step)) {
        if (step->ClearFrame)
            view->clear();
        // Extra text takes the step's line break, and the step's text then follows on the next
        // line.
        if (!extraText.isEmpty()) {
            LoadStepText(view, extraText, false, step->NewLine);
            LoadStepText(view, *step, false, nlNextLine);
        } else {
            LoadStepText(view, *step, false, step->NewLine);
        }
    }
    const bool stop = step->Pause || step->HasInputs;
    step->HasInputs = hadInputs;
    return stop;
}

// With goOn the chain runs past stopping steps; an unknown step or a repeated name ends it either
// way.
void TTDXProblem::renderSocraticChain(const QString& start, const QString& extraText, bool goOn)
{
    QString name = start;
    QString extra = extraText;
    QSet<QString> shown;
    while (!name.isEmpty() && !shown.contains(ascii::toLower(name))) {
        shown.insert(ascii::toLower(name));
        const bool known = FindStep(name) != nullptr;
        const bool stop = renderSocraticStep(name, extra);
        extra.clear();
        if (!known || (stop && !goOn))
            break;
        name = m_currentStep->GetSocratic()->NextStepName();
    }
}

void TTDXProblem::RenderSocraticSteps(const std::vector<TCustomRichView*>& views)
{
    // What the rendering changes is put back afterwards: the current step, the state, the
    // socratic state (the rendering counts its points in a fresh one) and the views. The
    // controls the rendering places join the placed controls after the display's, as any
    // problem's printed controls do: the print paints them and lists the answers from them, and
    // they go with the print's views.
    const QScopedValueRollback keptStep(m_currentStep);
    const QScopedValueRollback keptState(m_state);
    // The render views are reached through m_renderViews only while this call runs.
    const QScopedValueRollback keptViews(m_renderViews, &views);
    struct Restore {
        TTDXProblem& p;
        TTDXSocraticState socratic;
        ~Restore() { p.m_socratic = std::move(socratic); }
    } restore{*this, std::exchange(m_socratic, m_socratic.FreshCopy())};
    const TTDXSocNavigationList* navigation = restore.socratic.Navigation();

    // Stored choices win over printing all: with PrintAll set and three stored entries, only the
    // steps up to the first stop and then the choices are rendered.
    const bool printAll = PrintAll && !(navigation && !navigation->empty());
    m_currentStep = nullptr;
    // The steps of the script up to the first that stops (all of them when printing all).
    for (int i = 0; i < m_controller->ActionCount(); ++i) {
        QString name;
        m_controller->GetAction(i)->GetStepName(name);
        const bool known = FindStep(name) != nullptr;
        // An unknown step always ends the script; a known stopping step ends it only when not
        // printing all.
        if (renderSocraticStep(name, QString()) && (!known || !printAll))
            break;
    }
    // Printing all then goes on along the next-step chain of the last script step, through every
    // stop.
    if (printAll && m_currentStep)
        renderSocraticChain(m_currentStep->GetSocratic()->NextStepName(), QString(), true);
    // The points still reachable count from the step shown, as when the problem shows it.
    UpdateSocraticPoints(-1);

    // The stored choices, in order.
    if (navigation) {
        for (const auto& entry : *navigation) {
            // Rendering the choices ends once a chain has left no current step or a stored hint
            // cannot be found.
            if (!m_currentStep)
                break;
            if (entry->Target == TTDXSocraticState::NextStepEntry) {
                renderSocraticChain(m_currentStep->GetSocratic()->NextStepName(), QString(), false);
                UpdateSocraticPoints(-1);
                continue;
            }
            if (entry->Target == TTDXSocraticState::ClearedEntry)
                continue;
            TTDXSocraticHint* hint = m_currentStep->GetSocratic()->FindHint(entry->Target);
            if (!hint)
                break;
            hint->RenderChoice(socraticRenderView(m_currentStep));
        }
    }
}

// Points are counted even when there is no view to load the text into.
void TTDXProblem::RenderHintText(TCustomRichView* view, const QString& rvxml, int points)
{
    UpdateSocraticPoints(points);
    if (view)
        LoadStepText(view, rvxml, false, nlNextLine);
}

// The view and the flag are not used; the chain is rendered from the target into the views of the
// steps it reaches, without going past a stopping step.
void TTDXProblem::RenderSocraticNavigation(TCustomRichView*, const QString& target, const QString& headerText, bool,
                                           int points)
{
    UpdateSocraticPoints(points);
    renderSocraticChain(target, headerText, false);
    UpdateSocraticPoints(-1);
}

} // namespace rir
