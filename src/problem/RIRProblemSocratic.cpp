// The problem's side of socratic problems: the navigation list of chosen hints, the points
// account, the navigation along steps, and the replay of stored navigation.
#include "problem/RIRProblem.h"

#include "platform/AsciiCase.h"
#include "platform/ui/UiService.h"
#include "problem/RIRController.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRSocratic.h"
#include "problem/RIRWindowManager.h"
#include "richtext/RichViewXML.h"
#include "platform/richview/CustomRichView.h"
#include "problem/RIRLayoutManager.h"
#include "problem/TDXFramePanel.h"

#include <QSet>

namespace rir {

namespace {

const QString NextStepEntry = QStringLiteral("<nextstep>");
const QString RestartEntry = QStringLiteral("<restart>");

} // namespace

void TTDXProblem::refreshAfterSocraticMove()
{
    if (m_displayPanel && m_displayPanel->window()->isVisible() && !ReviewMode)
        FocusFirstInput();
    UpdateFrameHighlight();
    UpdateLayout();
}

// ---------------------------------------------------------------- lists and points

void TTDXProblem::AddSocraticNavigation(const QString& target)
{
    if (!m_socNavigation)
        m_socNavigation = std::make_unique<std::vector<std::unique_ptr<TTDXSocStepReviewInfo>>>();
    if (target == RestartEntry)
        m_socNavigation->clear();
    else
        m_socNavigation->push_back(std::make_unique<TTDXSocStepReviewInfo>(target));
}

QStringList TTDXProblem::SocraticNavigationTargets() const
{
    QStringList r;
    if (m_socNavigation)
        for (const auto& e : *m_socNavigation)
            r << e->Target;
    return r;
}

void TTDXProblem::AddSocraticPoints(const QString& name, int points)
{
    if (!m_socPoints)
        m_socPoints = std::make_unique<std::vector<std::unique_ptr<TTDXSocPointInfo>>>();
    m_socPoints->push_back(std::make_unique<TTDXSocPointInfo>(name, points));
}

void TTDXProblem::ClearSocraticPoints()
{
    m_socPoints.reset();
}

void TTDXProblem::SetGroupPoints(const QString& group, int points)
{
    if (!m_groupPoints)
        m_groupPoints = std::make_unique<QMap<QString, int>>();
    const QString key = ascii::toLower(group);
    if (!m_groupPoints->contains(key))
        m_groupPoints->insert(key, points);
}

int TTDXProblem::GetGroupPoints(const QString& group) const
{
    return m_groupPoints ? m_groupPoints->value(ascii::toLower(group), 0) : 0;
}

void TTDXProblem::ClearGroupPoints()
{
    m_groupPoints.reset();
}

int TTDXProblem::GetRemainingPoints() const
{
    long long remaining = SocraticRound(double(MaxPoints) * PointMultiplier);
    if (m_socPoints)
        for (const auto& p : *m_socPoints)
            remaining -= p->Points;
    return int(std::max(0LL, remaining));
}

void TTDXProblem::ResetSocraticResult()
{
    m_socMaxPoints = 0;
    m_lastSolutionStep.clear();
}

void TTDXProblem::ClearSocraticState(bool groupPoints)
{
    m_socNavigation.reset();
    m_socPoints.reset();
    m_lastSolutionStep.clear();
    if (groupPoints)
        m_groupPoints.reset();
}

void TTDXProblem::UpdateSocraticPoints(int points)
{
    if (!m_currentStep)
        return;
    TTDXSocraticData* data = m_currentStep->GetSocratic();
    TTDXElement* solution = data->GetSolutionStep();
    if (!solution)
        return;
    if (ascii::equal(solution->Name(), m_lastSolutionStep)) {
        // The points still reachable never go below nothing.
        if (points >= 1)
            m_socMaxPoints = std::max(0, m_socMaxPoints - points);
        return;
    }
    m_socMaxPoints = data->SolutionHint()->GetRemainingPoints();
    m_lastSolutionStep = solution->Name();
}

// ---------------------------------------------------------------- navigation

void TTDXProblem::AdvanceSocratic()
{
    AddSocraticNavigation(NextStepEntry);
    QString name = m_currentStep ? m_currentStep->GetSocratic()->NavTo : QString();
    if (name.isEmpty()) {
        m_state = psComplete;
        return;
    }
    QSet<QString> shown;
    while (!name.isEmpty() && !shown.contains(ascii::toLower(name))) {
        shown.insert(ascii::toLower(name));
        if (ShowStep(name, QString(), false) || !m_currentStep)
            break;
        name = m_currentStep->GetSocratic()->NavTo;
    }
    m_state = m_currentStep && m_currentStep->HasInputs ? psWaitingInput : psComplete;
}

void TTDXProblem::ShowHintText(const QString& rvxml, int points)
{
    UpdateSocraticPoints(points);
    if (!Printing) {
        Answered = true;
        Attempted = true;
    }
    ShowTextInStep(rvxml);
    if (!SocraticReplaying)
        m_objectManager->RestoreFinishedControls();
    RefreshFrameControls();
}

void TTDXProblem::ShowTextInStep(const QString& rvxml)
{
    TTDXStep* step = m_currentStep;
    const bool hadInputs = step && step->HasInputs;
    Tries = 0;
    ShowStep(QString(), rvxml, false);
    if (step && step == m_currentStep)
        step->HasInputs = hadInputs;
    if (!SocraticReplaying) {
        refreshAfterSocraticMove();
        DoChange();
    }
}

void TTDXProblem::NavigateSocratic(const QString& target, int points, const QString& headerText, bool finish)
{
    UpdateSocraticPoints(points);
    Answered = true;
    Attempted = true;
    m_objectManager->RestoreFinished();
    m_objectManager->ClearControls();
    Tries = 0;

    QString name = target;
    QString extra = headerText;
    QSet<QString> shown;
    for (;;) {
        shown.insert(ascii::toLower(name));
        const bool stop = ShowStep(name, extra, false);
        extra.clear();
        if (stop || !m_currentStep)
            break;
        name = m_currentStep->GetSocratic()->NavTo;
        if (name.isEmpty() || shown.contains(ascii::toLower(name)))
            break;
    }
    UpdateSocraticPoints(-1);
    if (!SocraticReplaying)
        refreshAfterSocraticMove();
    if (finish && m_currentStep && m_currentStep->GetSocratic()->IsSocraticEnd()) {
        m_state = psComplete;
        if (!SocraticReplaying)
            PostResultIfComplete();
    }
    if (!SocraticReplaying)
        DoChange();
}

void TTDXProblem::RefreshFrameControls()
{
    for (int i = 0; i < m_layoutManager->FrameCount(); ++i)
        if (TTDXFramePanel* panel = m_layoutManager->GetFrame(i)->Panel())
            PrepareViewControls(panel->View());
}

// ---------------------------------------------------------------- replay

void TTDXProblem::ReplaySocratic()
{
    if (m_socNavigation) {
        struct Running {
            bool& flag;
            explicit Running(bool& f) : flag(f) { flag = true; }
            ~Running() { flag = false; }
        } running(SocraticReplaying);
        // The replayed choices build a new list.
        const std::unique_ptr<std::vector<std::unique_ptr<TTDXSocStepReviewInfo>>> old = std::move(m_socNavigation);
        for (const auto& entry : *old) {
            if (entry->Target == NextStepEntry) {
                m_objectManager->ShowAnswers();
                m_objectManager->ClearControls();
                NextStep();
                continue;
            }
            TTDXSocraticHint* hint = m_currentStep ? m_currentStep->GetSocratic()->FindHint(entry->Target) : nullptr;
            if (!hint) {
                ui::UiService::current().showWarning(
                    QStringLiteral("The hint you previously selected which was stored for playback can not be found "
                                   "anymore.  Your playback may not be representative of how you left the problem."),
                    DisplayPanel());
                break;
            }
            hint->Choose();
        }
        if (!old->empty()) {
            Answered = true;
            Attempted = true;
        }
    } else if (m_objectManager->AnyInputAnswered()) {
        Answered = true;
    }
    const TTDXProblemState stored = StoredState();
    if (!m_storedState.isEmpty() && (stored == psPaused || stored == psWaitingHint)) {
        m_objectManager->ShowAnswers();
        if (stored == psWaitingHint)
            m_objectManager->RestoreFinished();
        m_objectManager->ClearControls();
        m_state = stored;
        DoChange();
    }
    if (m_state == psWaitingInput)
        Tries = m_storedTries;
    refreshAfterSocraticMove();
    DoChange();
}

// ---------------------------------------------------------------- printing

TCustomRichView* TTDXProblem::socraticRenderView(TTDXStep* step) const
{
    if (!step || !m_renderViews)
        return nullptr;
    for (int i = 0; i < m_layoutManager->FrameCount() && i < int(m_renderViews->size()); ++i)
        if (m_layoutManager->GetFrame(i)->GetWindow() == step->GetWindow())
            return (*m_renderViews)[size_t(i)];
    return nullptr;
}

bool TTDXProblem::renderSocraticStep(const QString& name, const QString& extraText)
{
    TTDXStep* step = FindStep(name);
    if (!step)
        return true;
    m_currentStep = step;
    const bool hadInputs = step->HasInputs;
    step->HasInputs = false;
    if (TCustomRichView* view = socraticRenderView(step)) {
        if (step->ClearFrame)
            view->clear();
        if (!extraText.isEmpty()) {
            LoadStepText(view, extraText, false, step->NewLine);
            LoadStepText(view, step->Text, false, nlNextLine);
        } else {
            LoadStepText(view, step->Text, false, step->NewLine);
        }
    }
    const bool stop = step->Pause || step->HasInputs;
    step->HasInputs = hadInputs;
    return stop;
}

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
        name = m_currentStep->GetSocratic()->NavTo;
    }
}

void TTDXProblem::RenderSocraticSteps(const std::vector<TCustomRichView*>& views)
{
    // What the rendering changes is put back afterwards: the current step, the state, the
    // points still reachable, the placed controls of the display and the points spent.
    TTDXStep* keptStep = m_currentStep;
    const TTDXProblemState keptState = m_state;
    const int keptMax = m_socMaxPoints;
    const QString keptLast = m_lastSolutionStep;
    auto keptPoints = std::move(m_socPoints);
    auto keptNavigation = std::move(m_socNavigation);
    std::unique_ptr<QMap<QString, int>> keptGroups;
    std::swap(keptGroups, m_groupPoints);
    std::vector<std::unique_ptr<TTDXControlInfo>> keptControls;
    std::swap(keptControls, m_objectManager->Controls());
    const std::vector<TCustomRichView*>* keptViews = m_renderViews;
    m_renderViews = &views;
    struct Restore {
        TTDXProblem& p;
        TTDXStep* step;
        TTDXProblemState state;
        int max;
        QString last;
        std::unique_ptr<std::vector<std::unique_ptr<TTDXSocPointInfo>>> points;
        std::unique_ptr<std::vector<std::unique_ptr<TTDXSocStepReviewInfo>>> navigation;
        std::vector<std::unique_ptr<TTDXControlInfo>> controls;
        const std::vector<TCustomRichView*>* views;
        std::unique_ptr<QMap<QString, int>> groups;
        ~Restore()
        {
            p.m_currentStep = step;
            p.m_state = state;
            p.m_socMaxPoints = max;
            p.m_lastSolutionStep = last;
            p.m_socPoints = std::move(points);
            p.m_socNavigation = std::move(navigation);
            std::swap(p.m_objectManager->Controls(), controls);
            p.m_renderViews = views;
            p.m_groupPoints = std::move(groups);
        }
    } restore{*this, keptStep, keptState, keptMax, keptLast, std::move(keptPoints), std::move(keptNavigation),
              std::move(keptControls), keptViews, std::move(keptGroups)};

    const bool printAll = PrintAll && !(restore.navigation && !restore.navigation->empty());
    m_currentStep = nullptr;
    // The steps of the script up to the first that stops (all of them when printing all).
    for (int i = 0; i < m_controller->ActionCount(); ++i) {
        QString name;
        m_controller->GetAction(i)->GetStepName(name);
        const bool known = FindStep(name) != nullptr;
        if (renderSocraticStep(name, QString()) && (!known || !printAll))
            break;
    }
    if (printAll && m_currentStep)
        renderSocraticChain(m_currentStep->GetSocratic()->NavTo, QString(), true);

    // The stored choices, in order.
    if (restore.navigation) {
        for (const auto& entry : *restore.navigation) {
            if (!m_currentStep)
                break;
            if (entry->Target == NextStepEntry) {
                renderSocraticChain(m_currentStep->GetSocratic()->NavTo, QString(), false);
                continue;
            }
            TTDXSocraticHint* hint = m_currentStep->GetSocratic()->FindHint(entry->Target);
            if (!hint)
                break;
            hint->RenderChoice(socraticRenderView(m_currentStep));
        }
    }
}

void TTDXProblem::RenderHintText(TCustomRichView* view, const QString& rvxml, int points)
{
    UpdateSocraticPoints(points);
    if (view)
        LoadStepText(view, rvxml, false, nlNextLine);
}

void TTDXProblem::RenderSocraticNavigation(TCustomRichView*, const QString& target, const QString& headerText, bool,
                                           int points)
{
    UpdateSocraticPoints(points);
    renderSocraticChain(target, headerText, false);
    UpdateSocraticPoints(-1);
}

} // namespace rir
