// Showing a problem: the first display and the redisplay on a panel, steps appended to the
// frames of their windows, detours of guided solutions, the focus of the first input, the
// frame highlight and the arrow marker, and the rendering of all shown steps for printing.
#include "equation/KvEqEditor.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RichViewEdit.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/ui/UiService.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/KeyboardFollow.h"
#include "problem/RIRController.h"
#include "problem/RIRDetour.h"
#include "problem/RIRSocratic.h"
#include "problem/RIRLayoutManager.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRVariable.h"
#include "problem/RIRWindowManager.h"
#include "richtext/RichViewXML.h"
#include "problem/TDXFramePanel.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QScopedValueRollback>

namespace rir {

void TTDXProblem::SetDisplayPanel(QWidget* panel)
{
    // The pointer forgets a panel that is freed.
    m_displayPanel = panel;
    FollowKeyboard(*this, panel);
}

// ---------------------------------------------------------------- display

bool TTDXProblem::Display(QWidget* panel)
{
    if (refusedWhileBusy(QStringLiteral("Display")))
        return false;
    const QScopedValueRollback busy(m_activity, paDisplaying);
    const QScopedValueRollback initting(Initting, true);
    const auto shownAsItStands = qScopeGuard([this] { Answered = false; });
    freeHeadlessViews();
    m_stepNotShown = false;
    m_frameMissShown = false;
    CorrectAnswersShown = false;
    SetDisplayPanel(panel);
    AllCorrect = true;
    m_currentStep = nullptr;
    Tries = 0;
    if (!Printing)
        TotalAnswerPoints = 0;
    Answered = false;
    m_state = psNotStarted;
    delete m_notTestItemLabel.data();
    // A display shows the script from its start.
    m_controller->Reset();
    while (m_controller->PopDetour()) {
    }
    m_objectManager->ClosePopupSteps();
    m_objectManager->EvaluateAll();

    IsAlgorithmic = false;
    if (UsingInitialValues != rirCustomInitialValues) {
        // Any variable with constraints makes the problem algorithmic (most have one first).
        for (int i = 0; i < m_objectManager->ObjectCount() && !IsAlgorithmic; ++i)
            if (auto* v = dynamic_cast<TTDXVariable*>(m_objectManager->GetObject(i)); v && v->HasConstraints())
                IsAlgorithmic = true;
    }

    if (NotShownAsTestItem()) {
        showNotTestItemLabel(panel);
        noteReviewDataShown();
        return true;
    }

    m_layoutManager->BuildPanels(panel);
    advance();
    if (HomeworkMode && ProblemType == rirSocraticEx)
        ReplaySocratic();
    if (HomeworkMode && ProblemType != rirSocraticEx && !m_storedStepName.isEmpty()) {
        AllCorrect = true;
        // Each round shows at least one more action; the rounds are bounded by the script.
        int rounds = m_controller->ActionCount() + 1000;
        while (m_currentStep && !ascii::equal(m_currentStep->Name(), m_storedStepName) && rounds-- > 0) {
            m_objectManager->ShowAnswers();
            if (m_state == psComplete)
                break;
            Attempted = true;
            advance();
        }
        if (m_storedState == u"paused") {
            finishControls();
            m_objectManager->ClearControls();
            m_state = psPaused;
            DoChange();
        } else if (m_storedState == u"waitinginput") {
            Tries = m_storedTries;
        }
    }
    if (HomeworkMode) {
        if (Tries > 0)
            Attempted = true;
        if (ReviewMode && m_state != psComplete) {
            finishControls();
            AllCorrect = false;
            DoChange();
        }
    }
    m_layoutManager->AdjustScrollBars();
    noteReviewDataShown();
    return true;
}

bool TTDXProblem::NotShownAsTestItem() const
{
    return TestMode && (AttrToBool(MetaValue(QStringLiteral("notest")), false) || ProblemType == rirSocraticEx);
}

void TTDXProblem::showNotTestItemLabel(QWidget* panel)
{
    delete m_notTestItemLabel.data();
    if (panel) {
        auto* label = new QLabel(QStringLiteral("This problem can not be displayed as a test item."), panel);
        label->move(10, 10);
        label->adjustSize();
        label->show();
        m_notTestItemLabel = label;
    }
    PlaceArrowMarker();
    DoChange();
}

bool TTDXProblem::Redisplay(QWidget* panel)
{
    if (refusedWhileBusy(QStringLiteral("Redisplay")))
        return false;
    const QScopedValueRollback busy(m_activity, paRedisplaying);
    const auto shownAsItStands = qScopeGuard([this] { Answered = false; });
    const TTDXProblemState keptState = m_state;
    TTDXStep* keptStep = m_currentStep;
    // The tries are put back at the end.
    const QScopedValueRollback keptTries(Tries);
    const QScopedValueRollback refreshing(m_refreshing, true);
    freeHeadlessViews();
    m_stepNotShown = false;
    m_frameMissShown = false;
    CorrectAnswersShown = false;
    m_storedStepName.clear();
    m_storedState.clear();
    m_storedTries = 0;
    if (!Printing)
        TotalAnswerPoints = 0;

    SetDisplayPanel(panel);
    m_currentStep = nullptr;
    // A test item that cannot be shown as one shows its label again, as its first display did:
    // none of its steps (nor their answer boxes) comes up when the student comes back to it.
    if (NotShownAsTestItem()) {
        showNotTestItemLabel(panel);
        return true;
    }
    m_layoutManager->BuildPanels(panel);
    m_controller->Reset();
    while (m_controller->PopDetour()) {
    }
    m_objectManager->ResetFinishedAll();
    // The chosen hints are replayed from the navigation list; what they cost is counted again.
    m_socratic.ClearCosts();
    advance();
    if (HomeworkMode && ProblemType == rirSocraticEx) {
        if (keptState == psWaitingHint)
            m_storedState = StateNames().at(psWaitingHint);
        ReplaySocratic();
    } else if (HomeworkMode
               || (!TestMode
                   && (keptState == psComplete
                       || (keptStep && m_controller->FindActionByStep(keptStep->Name()) >= 0)))) {
        // Replayed to where it was, also outside homework (a test shows all its steps at once):
        // the steps passed are shown with their inputs finished as they were (not checked
        // again), and the step it stood at waits as it did. Shown from the first step only, the
        // finished answers of the steps passed would stand in an open step, for Check Answer to
        // grade again. (A step of a detour is no step of the script to replay to: outside
        // homework that problem starts from its first step.)
        int rounds = m_controller->ActionCount() + 1000;
        while ((m_currentStep != keptStep || keptState == psComplete) && rounds-- > 0) {
            finishControls();
            if (m_state == psComplete)
                break;
            advance();
        }
        if (keptState == psPaused) {
            finishControls();
            m_objectManager->ClearControls();
            m_state = psPaused;
        }
    }
    m_layoutManager->AdjustScrollBars();
    return true;
}

void TTDXProblem::finishControls()
{
    TTDXObjectManager& om = *m_objectManager;
    for (int i = 0; i < om.ControlCount(); ++i) {
        TTDXControlInfo* info = om.GetControlInfo(i);
        if (info->NamedObject)
            info->NamedObject->FinishControl(*info);
    }
}

// ---------------------------------------------------------------- steps in frames

namespace {

// The styles that a step's own style section lacks, as said with the failure of its text:
// the section replaces the problem's styles, and one without a text or a paragraph style
// (a section holding only a list style) leaves the text none. Empty when it lacks neither,
// or the step has no section.
QString styleSectionLack(const TTDXStep& step)
{
    const xml::XmlNode* text = step.TextElement();
    const xml::XmlNode* section = text ? text->firstChildElementIgnoreCase(u"style") : nullptr;
    if (!section)
        return QString();
    const bool fonts = section->firstChildElementIgnoreCase(u"font") != nullptr;
    const bool paras = section->firstChildElementIgnoreCase(u"para") != nullptr;
    if (fonts && paras)
        return QString();
    if (!fonts && !paras)
        return QStringLiteral("no text style and no paragraph style (no <font> or <para> element)");
    return fonts ? QStringLiteral("no paragraph style (no <para> element)")
                 : QStringLiteral("no text style (no <font> element)");
}

} // namespace

bool TTDXProblem::showStepText(TTDXStep* step, const QString& extraText, TTDXNewLineMode mode)
{
    TTDXStep* target = step ? step : m_currentStep;
    if (!target)
        return false;
    // Shown in the frame of the step's window, or without a display panel in a view of the
    // problem's own, so that the step's controls are made all the same.
    TTDXFramePanel* panel = m_displayPanel ? m_layoutManager->FindPanel(target->GetWindow()) : nullptr;
    TCustomRichView* view = panel ? panel->View() : m_displayPanel ? nullptr : headlessView(target);
    if (!view) {
        // The step is left out and the run goes on, so that the rest of the problem shows.
        const QString text = QStringLiteral("Could not find window for step <%1>.").arg(target->Name());
        // The display stops at the first such step and the host says why, once: the steps
        // after it are left out without a box of their own.
        if (!OnStepError && !std::exchange(m_frameMissShown, true))
            ui::UiService::current().showError(text, DisplayPanel());
        // A layout without frames, or a frame naming a window that does not exist, is said at
        // load: the step it leaves without a frame adds no line of its own.
        reportUnshownStep(text, m_layoutManager->FrameCount() > 0 && !m_layoutManager->NamesAMissingWindow());
        return false;
    }
    const auto append = [this, panel, view](const QString& text, TTDXNewLineMode m) {
        return panel ? panel->AppendText(text, m) : LoadStepText(view, text, false, m);
    };
    const auto appendStep = [this, panel, view](const TTDXStep& shown, TTDXNewLineMode m) {
        return panel ? panel->AppendText(shown, m) : LoadStepText(view, shown, false, m);
    };
    try {
        int first = 0;
        if (step) {
            step->SetView(view);
            if (step->ClearFrame) {
                if (panel)
                    panel->ClearText();
                else
                    view->clear();
            }
            if (extraText.isEmpty()) {
                first = appendStep(*step, mode);
            } else {
                first = append(extraText, mode);
                appendStep(*step, nlNextLine);
            }
        } else {
            first = append(extraText, nlNextLine);
        }
        if (panel)
            panel->Mark = first;
    } catch (const std::exception& e) {
        // A text that does not read: what it loaded stays, a line says what went wrong, and
        // the run goes on.
        const QString message = exceptionText(e);
        const QString lack = styleSectionLack(*target);
        reportUnshownStep(lack.isEmpty()
                              ? QStringLiteral("Error in the text of step <%1>: %2").arg(target->Name(), message)
                              : QStringLiteral("Error in the text of step <%1>: its style section (rvxml/style) replaces "
                                               "every style and holds %2, so its text has none to use (%3)")
                                    .arg(target->Name(), lack, message));
        view->RVData().addText(QStringLiteral("!ERROR: ") + message, 0, 0, false);
        if (panel)
            view->format();
        return false;
    }
    return true;
}

void TTDXProblem::reportUnshownStep(const QString& text, bool logged)
{
    m_stepNotShown = true;
    ShowError(text);
    // The author reads it in the load log, once per load (a step shown again says nothing
    // more).
    if (logged)
        LogMistake(text, msPerLoad);
    if (OnStepError)
        OnStepError(this, text);
}

TCustomRichView* TTDXProblem::headlessView(TTDXStep* step)
{
    const TTDXElement* window = step->GetWindow();
    if (QWidget* view = m_headlessViews.value(window))
        return static_cast<TCustomRichView*>(view);
    if (!m_headlessHost) {
        m_headlessHost = std::make_unique<QWidget>();
        m_headlessHost->setAttribute(Qt::WA_DontShowOnScreen);
    }
    auto* view = new TCustomRichView(m_headlessHost.get());
    view->setStyle(StyleSheet());
    view->resize(640, 480);
    m_headlessViews.insert(window, view);
    return view;
}

void TTDXProblem::freeHeadlessViews()
{
    m_headlessViews.clear();
    m_headlessHost.reset();
}

int TTDXProblem::LoadStepText(TCustomRichView* view, const QString& text, bool formatAfter, TTDXNewLineMode mode)
{
    return loadStepContent(view, text, nullptr, formatAfter, mode);
}

int TTDXProblem::LoadStepText(TCustomRichView* view, const TTDXStep& step, bool formatAfter, TTDXNewLineMode mode)
{
    return loadStepContent(view, QString(), &step, formatAfter, mode);
}

int TTDXProblem::loadStepContent(TCustomRichView* view, const QString& text, const TTDXStep* step, bool formatAfter,
                                 TTDXNewLineMode mode)
{
    if (!view)
        return 0;
    int n = view->itemCount();
    const xml::XmlNode* element = step ? step->TextElement() : nullptr;
    if (element || !(step ? step->Text() : text).isEmpty()) {
        const QScopedValueRollback place(m_textPlace, step ? QStringLiteral("Step <%1>").arg(step->Name()) : m_textPlace);
        TRichViewXML rvxml(Pictures());
        SetupRichViewXML(rvxml, view);
        // A caller that lays the view out after its controls are placed needs no layout in between.
        rvxml.FormatAfterLoad = !formatAfter;
        if (n > 0 && mode == nlAddBlank) {
            view->RVData().addText(QString(), 0, 0, false);
            ++n;
        }
        if (!element || !rvxml.LoadFromElement(*element))
            rvxml.LoadFromBytes((step ? step->Text() : text).toUtf8());
        if (n > 0 && mode == nlSameLine && view->itemCount() > n) {
            TCustomRVItemInfo* item = view->RVData().item(n);
            item->continuesLine = true;
            item->lineBreakInPara = false;
            item->pageBreakBefore = false;
            item->paraNo = view->RVData().item(n - 1)->paraNo;
        }
    }
    // A replay places the controls and lays the views out once, at its end
    // (placeControlsAfterReplay): each step it shows would otherwise walk every control shown
    // before it.
    if (SocraticReplaying)
        return n;
    PrepareViewControls(view);
    if (formatAfter) {
        view->format();
        view->viewport()->update();
    }
    return n;
}

// ---------------------------------------------------------------- detours

bool TTDXProblem::StartDetour(const QString& stepName)
{
    if (ProblemType != rirGuidedSolution)
        return true;
    if (refusedWhileBusy(QStringLiteral("StartDetour")))
        return false;
    const QScopedValueRollback busy(m_activity, paDetouring);
    TTDXStep* step = FindStep(stepName);
    if (step && step->HasDetour()) {
        step->DetourTaken = true;
        if (TTDXFramePanel* panel = m_layoutManager->FindPanel(step->GetWindow())) {
            panel->setFocus(Qt::OtherFocusReason);
            panel->DeleteFromMark();
        }
        m_controller->PushDetour(step);
        TTDXDetour* detour = step->GetDetour();
        bool stopped = false;
        for (int i = 0; i < detour->StepCount() && !stopped; ++i) {
            detour->Position = i;
            stopped = ShowStep(detour->GetStep(i)->StepName, QString(), i == 0);
        }
        if (!stopped)
            m_state = psPaused;
        UpdateFrameHighlight();
        UpdateLayout();
    }
    DoChange();
    return true;
}

// ---------------------------------------------------------------- focus, highlight, marker

TTDXControlInfo* TTDXProblem::firstInput()
{
    // A control of text not laid out yet, or left out of sight by a scroll, is hidden: each
    // comes to its place first (an essay box of the step just shown).
    for (int i = 0; i < m_objectManager->ControlCount(); ++i) {
        const TTDXControlInfo* info = m_objectManager->GetControlInfo(i);
        QWidget* control = info->Control.data();
        // One never placed yet has no view above it: it goes into the view that made it.
        TCustomRichView* view = control ? TTDXNamedObject::FindRichView(control) : nullptr;
        if (!view && control && !control->parentWidget())
            view = info->RichView;
        if (view) {
            if (!view->isFormatted())
                view->format();
            view->bringControlToPlace(control);
        }
    }
    // The top-left input that still waits for an answer; when every input holds one, the
    // top-left input.
    bool anyEmpty = false;
    for (int i = 0; i < m_objectManager->ControlCount() && !anyEmpty; ++i) {
        TTDXControlInfo* info = m_objectManager->GetControlInfo(i);
        anyEmpty = info->CanFocus() && info->Control && info->NamedObject->IsEmpty(*info);
    }
    TTDXControlInfo* best = nullptr;
    int bestLeft = 32000, bestTop = 32000, bestBottom = 32000;
    for (int i = 0; i < m_objectManager->ControlCount(); ++i) {
        TTDXControlInfo* info = m_objectManager->GetControlInfo(i);
        if (!info->CanFocus() || !info->Control || (anyEmpty && !info->NamedObject->IsEmpty(*info)))
            continue;
        const QPoint at = info->Control->mapToGlobal(QPoint(0, 0));
        const int h = info->Control->height();
        if (bestTop < at.y() && bestBottom < at.y() + h)
            continue;
        if (at.x() < bestLeft) {
            best = info;
            bestLeft = at.x();
            bestTop = at.y();
            bestBottom = at.y() + h;
        }
    }
    return best;
}

void TTDXProblem::FocusFirstInput()
{
    focusFirstInput(false);
}

void TTDXProblem::FocusFirstInputAfterPopup()
{
    focusFirstInput(true);
}

void TTDXProblem::focusFirstInput(bool afterPopup)
{
    try {
        if (TTDXControlInfo* first = firstInput()) {
            if (afterPopup) {
                first->NamedObject->TakeKeyboardAfterPopup(*first);
            } else {
                first->FocusControl();
                // A box made anew with an answer (a step shown again, a socratic hint, an item
                // come back to) has its caret before the answer: it goes to the end, where
                // typing goes on from; in an essay, to the end of its text.
                QWidget* keys = first->NamedObject->GetFocusControl(*first);
                if (auto* editor = dynamic_cast<TKvEqEditor*>(keys); editor && !editor->IsEmpty() && !editor->HasSelection()) {
                    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
                    QCoreApplication::sendEvent(editor, &end);
                } else if (auto* text = qobject_cast<TRichViewEdit*>(keys); text && !text->hasSelection()) {
                    text->setCaretPos(text->unitCount());
                }
            }
            m_layoutManager->HighlightFrames(first->Control.data());
        }
    } catch (...) {
        // focus changes never fail the display
    }
}

bool TTDXProblem::IsEndInput(const QWidget* w, bool last) const
{
    const std::vector<TTDXControlInfo*> inputs = m_objectManager ? m_objectManager->InputControls()
                                                                 : std::vector<TTDXControlInfo*>();
    if (!w || inputs.empty())
        return false;
    const QWidget* end = (last ? inputs.back() : inputs.front())->Control.data();
    return end && (end == w || end->isAncestorOf(w));
}

void TTDXProblem::FocusLastInput()
{
    const std::vector<TTDXControlInfo*> inputs = m_objectManager ? m_objectManager->InputControls()
                                                                 : std::vector<TTDXControlInfo*>();
    if (!inputs.empty())
        inputs.back()->FocusControl();
}

void TTDXProblem::FocusNextInput(QWidget* control, bool leaving)
{
    if (leaving && OnKeyboardPastInputs && IsEndInput(control, true) && OnKeyboardPastInputs(true))
        return;
    // The keyboard goes on in the order of the text: a hyperlink after the box (the link of a
    // linked hint) comes before the next box of the same text, or before going round to the first.
    TCustomRichView* view = control ? TTDXNamedObject::FindRichView(control) : nullptr;
    TTDXControlInfo* info = m_objectManager->FindControlInfo(control);
    TTDXControlInfo* next = info ? m_objectManager->NextInputControl(info) : nullptr;
    if (view && view->style()) {
        const TCustomRVData& data = view->RVData();
        int at = -1, nextAt = data.itemCount(), linksBefore = 0, linkAfter = -1;
        for (int i = 0; i < data.itemCount(); ++i) {
            const auto* item = dynamic_cast<const TRVControlItemInfo*>(data.item(i));
            if (item && item->control() == control)
                at = i;
            else if (item && next && at >= 0 && item->control() == next->Control.data() && nextAt == data.itemCount())
                nextAt = i;
            else if (data.item(i)->isHyperlink(*view->style())) {
                if (at < 0)
                    ++linksBefore;
                else if (linkAfter < 0)
                    linkAfter = i;
            }
        }
        if (at >= 0 && linkAfter >= 0 && linkAfter < nextAt) {
            // Tabbed into, the text's first link has the keyboard; Tab moves on to the one after the box.
            view->setFocus(Qt::TabFocusReason);
            for (int k = 0; k < linksBefore; ++k) {
                QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                QCoreApplication::sendEvent(view, &tab);
            }
            return;
        }
    }
    m_objectManager->FocusNext(control);
}

void TTDXProblem::ShowKeyboardInSight()
{
    // Every view round the widget that has the keyboard scrolls it into sight, the innermost
    // first (an equation of an essay, then the essay in the frame).
    QWidget* focus = m_displayPanel ? m_displayPanel->window()->focusWidget() : nullptr;
    if (!focus || !m_displayPanel->isAncestorOf(focus))
        return;
    for (QWidget* w = focus->parentWidget(); w && w != m_displayPanel; w = w->parentWidget())
        if (auto* view = qobject_cast<TCustomRichView*>(w))
            view->scrollToShow(focus);
}

void TTDXProblem::UpdateFrameHighlight()
{
    QWidget* control = m_state == psWaitingInput ? m_objectManager->GetFocusedControl() : nullptr;
    m_layoutManager->HighlightFrames(control);
    PlaceArrowMarker();
}

void TTDXProblem::PlaceArrowMarker()
{
    QWidget* marker = InputMarker.data();
    if (!marker)
        return;
    if (m_state == psWaitingInput) {
        QWidget* control = nullptr;
        int offset = 0;
        bool found = false;
        m_objectManager->GetFocusedHintOffset(control, offset, found);
        if (found && control) {
            if (TCustomRichView* view = TTDXNamedObject::FindRichView(control))
                view->bringControlToPlace(control);
            const TTDXFrame* frame = m_layoutManager->FindFrameHolding(control);
            TTDXFramePanel* framePanel = frame ? frame->Panel() : nullptr;
            const int left = (framePanel ? framePanel->mapToGlobal(QPoint(0, 0)).x() : control->mapToGlobal(QPoint(0, 0)).x()) - 6;
            const int pointY = control->mapToGlobal(QPoint(0, offset)).y();
            // The arrow points into the part of the frame that shows: beside a box scrolled
            // out of sight it is not drawn.
            const QWidget* seen = framePanel ? framePanel->View()->viewport() : nullptr;
            const int seenTop = seen ? seen->mapToGlobal(QPoint(0, 0)).y() : pointY;
            if (control->isVisible() && pointY >= seenTop && pointY < seenTop + (seen ? seen->height() : 1)) {
                const QPoint global(left, pointY - marker->height() / 2);
                marker->move(marker->parentWidget() ? marker->parentWidget()->mapFromGlobal(global) : global);
                marker->show();
                marker->raise();
                return;
            }
        }
    }
    marker->hide();
}

void TTDXProblem::UpdateLayout()
{
    if (m_displayPanel)
        m_layoutManager->Layout(m_displayPanel);
    PlaceArrowMarker();
}

// ---------------------------------------------------------------- printing

void TTDXProblem::RenderAllSteps(const std::vector<TCustomRichView*>& views)
{
    if (ProblemType == rirSocraticEx) {
        RenderSocraticSteps(views);
        return;
    }
    const auto viewOf = [this, &views](TTDXStep* step) -> TCustomRichView* {
        for (int i = 0; i < m_layoutManager->FrameCount() && i < int(views.size()); ++i)
            if (m_layoutManager->GetFrame(i)->GetWindow() == step->GetWindow())
                return views[size_t(i)];
        return nullptr;
    };
    TTDXStep* detoured = nullptr;
    int index = -1;
    int action = 0;
    // Every step is rendered at most once per round of the walk; the walk is bounded.
    long long budget = 4LL * (m_controller->ActionCount() + 16) * (1 + m_windowManager->WindowCount());
    for (int w = 0; w < m_windowManager->WindowCount(); ++w)
        budget += 4LL * m_windowManager->GetWindow(w)->StepCount();
    while (budget-- > 0) {
        TTDXStep* taken = nullptr;
        if (detoured) {
            ++index;
            TTDXDetour* detour = detoured->GetDetour();
            if (index >= detour->StepCount()) {
                TTDXStep* owner = TTDXWindowManager::FindDetourOwner(detoured->GetWindow(), detoured->Name());
                if (owner && owner != detoured) {
                    index = owner->GetDetour()->IndexOf(detoured->Name());
                    detoured = owner;
                } else {
                    detoured = nullptr;
                }
                continue;
            }
            taken = FindStep(detour->GetStep(index)->StepName);
        } else {
            if (action >= m_controller->ActionCount())
                break;
            QString name;
            m_controller->GetAction(action++)->GetStepName(name);
            taken = FindStep(name);
        }
        if (!taken)
            continue;
        if (taken->DetourTaken && taken->HasDetour() && taken != detoured) {
            detoured = taken;
            index = -1;
            continue;
        }
        if (TCustomRichView* view = viewOf(taken)) {
            if (taken->ClearFrame)
                view->clear();
            LoadStepText(view, *taken, false, taken->NewLine);
        }
        if (taken == m_currentStep)
            break;
    }
}

} // namespace rir
