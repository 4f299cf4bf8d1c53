// The problem panel's side of socratic hints: the strip that offers them, the confirmation
// before a hint's points are spent, the restart hint, and Start Over.
#include "host/HintChoice.h"
#include "host/RIRProblemPanel.h"

#include "platform/ui/UiService.h"
#include "problem/RIRProblem.h"
#include "problem/RIRSocratic.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

namespace rir {

namespace {

bool offered(const TTDXProblem& p, const TTDXSocraticHint* hint)
{
    for (const TOfferedHint& o : OfferedHints(p))
        if (o.Hint == hint)
            return o.Enabled;
    return false;
}

} // namespace

void TTDXProblemPanel::buildHintStrip()
{
    m_hintStrip = new THintStrip(pnlMainFrame);
    m_hintStrip->OnChoose = [this](TTDXSocraticHint* hint) { ChooseHint(hint); };
    m_hintStrip->hide();
}

int TTDXProblemPanel::hintStripHeight(int width) const
{
    return m_hintStrip && !m_hintStrip->isHidden() ? m_hintStrip->HeightForWidth(width) : 0;
}

void TTDXProblemPanel::updateHints()
{
    TTDXProblem* p = Problem();
    const std::vector<TOfferedHint> hints = p && !Printing && !ReviewMode ? OfferedHints(*p) : std::vector<TOfferedHint>();
    const int before = hintStripHeight(pnlMainFrame->width() - 16);
    if (hints.empty()) {
        m_hintStrip->SetHints({}, 0);
        m_hintStrip->hide();
    } else {
        m_hintStrip->SetHints(hints, p->GetRemainingPoints());
        m_hintStrip->show();
        m_hintStrip->raise();
    }
    // The problem gives the strip's room back, or makes room for it.
    if (hintStripHeight(pnlMainFrame->width() - 16) != before)
        arrange();
    const bool waiting = p && p->State() == psWaitingHint && !hints.empty();
    if (waiting && !m_waitedForHint)
        offerKeyboardToHints();
    m_waitedForHint = waiting;
}

void TTDXProblemPanel::offerKeyboardToHints()
{
    TTDXProblem* p = Problem();
    if (!p || !isVisible())
        return;
    // The feedback popup has the keyboard first: the hints get it once the popup is gone.
    if (QDialog* popup = p->OpenPopup(); popup && popup->isVisible()) {
        connect(popup, &QObject::destroyed, this, [this] { offerKeyboardToHints(); }, Qt::QueuedConnection);
        return;
    }
    if (p->State() != psWaitingHint)
        return;
    QWidget* focus = QApplication::focusWidget();
    if (focus && m_hintStrip->isAncestorOf(focus))
        return;
    if (QPushButton* first = m_hintStrip->FirstButton())
        first->setFocus(Qt::OtherFocusReason);
}

bool TTDXProblemPanel::ChooseHint(TTDXSocraticHint* hint)
{
    TTDXProblem* p = Problem();
    if (!p || !hint || p->Busy() || Printing || !offered(*p, hint))
        return false;
    const QPointer<TTDXProblemPanel> alive(this);
    const int answer = p->ConfirmHint(HintConfirmationText(*hint, p->GetRemainingPoints()), 0);
    // The problem may have moved on (or gone) while the confirmation was open.
    if (!alive || answer != ui::ResultOk || Problem() != p || p->Busy() || !offered(*p, hint))
        return false;
    if (hint->Nav == TTDXSocraticState::RestartEntry) {
        // Not passed to the hint: its target is no step. Its points are spent, and the problem
        // starts over as the StartOver member starts it.
        p->AddSocraticPoints(hint->GetText(), hint->GetPoints());
        StartOver();
    } else {
        hint->Choose();
    }
    if (!alive)
        return true;
    UpdateAll();
    // The student answers on: a linked hint gives the step its answer boxes back after it
    // focused the ones it had.
    if (Problem() == p && p->State() == psWaitingInput)
        p->FocusFirstInput();
    return true;
}

void TTDXProblemPanel::ClearAnswers()
{
    TTDXProblem* p = Problem();
    if (!p)
        return;
    // The answers and the tries only: the points of a socratic problem stay as they stand.
    p->ClearInputs();
}

} // namespace rir
