// The problem panel's side of socratic hints: the strip that offers them, the confirmation
// before a hint's points are spent, the restart hint, and Start Over.
#include "host/HintChoice.h"
#include "host/RIRProblemPanel.h"

#include "platform/ui/UiService.h"
#include "problem/RIRFeedback.h"
#include "problem/RIRProblem.h"
#include "problem/RIRSocratic.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>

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

// The keys around a hint. Alt+H takes the keyboard to the hints while their strip shows (its
// heading's shortcut); otherwise it is nothing, and never a letter typed into an answer box.
// Keys pressed from the moment the confirmation is answered until the hint's result shows go
// nowhere: the window system hands them over only once the result is there, and they were
// meant for the confirmation, not for the answer box that has the keyboard by then. A key is
// known by the time it was pressed (the window system's time stamp); the input that answered
// the confirmation gives that clock's time of its closing, and the result shows as much later
// as the hint took.
class THintKeys : public QObject {
public:
    explicit THintKeys(QWidget* panel) : QObject(panel), m_panel(panel) { qApp->installEventFilter(this); }
    ~THintKeys() override { qApp->removeEventFilter(this); }

    // The confirmation opens: the input that answers it is noted.
    void ConfirmationOpens()
    {
        m_noting = true;
        m_lastInput = 0;
        m_until = 0;
    }
    // The confirmation was answered and the hint's result has shown `tookMs` after.
    void ResultShown(qint64 tookMs)
    {
        m_noting = false;
        m_until = m_lastInput ? m_lastInput + quint64(std::max<qint64>(0, tookMs)) : 0;
    }
    void ConfirmationCancelled() { m_noting = false; }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            if (m_noting)
                note(static_cast<QInputEvent*>(e)->timestamp());
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: {
            auto* k = static_cast<QKeyEvent*>(e);
            if (m_noting) {
                note(k->timestamp());
                return false;
            }
            if (m_until) {
                if (k->timestamp() > m_until) {
                    m_until = 0;
                } else if (k->timestamp() != 0) {
                    // Pressed before the result showed: the key goes nowhere (a shortcut included).
                    e->accept();
                    return true;
                }
            }
            const Qt::KeyboardModifiers mods = k->modifiers();
            // A shortcut that matched never comes as a key press: Alt+H here found no strip.
            return e->type() == QEvent::KeyPress && k->key() == Qt::Key_H && (mods & Qt::AltModifier)
                && !(mods & Qt::ControlModifier) && watched->isWidgetType()
                && static_cast<QWidget*>(watched)->window() == m_panel->window();
        }
        default:
            return false;
        }
    }

private:
    void note(quint64 at) { m_lastInput = std::max(m_lastInput, at); }

    QWidget* m_panel;
    bool m_noting = false;
    quint64 m_lastInput = 0;
    quint64 m_until = 0;
};

void TTDXProblemPanel::buildHintStrip()
{
    m_hintStrip = new THintStrip(pnlMainFrame);
    m_hintStrip->OnChoose = [this](TTDXSocraticHint* hint) { ChooseHint(hint); };
    // Escape, or Shift+Tab on the first hint: back to the answer box that had the keyboard.
    m_hintStrip->OnLeave = [this] {
        TTDXProblem* p = Problem();
        QWidget* back = m_hintStrip->KeyboardBefore();
        if (back && pnlMain->isAncestorOf(back) && back->isVisible() && back->isEnabled()
            && back->focusPolicy() != Qt::NoFocus) {
            back->setFocus(Qt::BacktabFocusReason);
            return;
        }
        if (p && p->State() == psWaitingInput)
            p->FocusFirstInput();
    };
    m_hintStrip->hide();
    m_hintKeys = new THintKeys(this);
}

void TTDXProblemPanel::showHintText(const TTDXSocraticHint& hint)
{
    TTDXProblem* p = Problem();
    const QString text = hint.GetText();
    if (p && !text.isEmpty())
        p->ShowPopupMessage(FeedbackTextElement(text), false, 0);
}

void TTDXProblemPanel::hintLinkClicked(const QString& name, const QString& text)
{
    // A linked hint's link shows again what the hint gave; the page hears of the link as of any.
    TTDXProblem* p = Problem();
    if (TTDXSocraticHint* hint = p ? FindLinkedHint(*p, name) : nullptr) {
        showHintText(*hint);
        if (OnLinkClickedCallback)
            OnLinkClickedCallback(this, name, text);
        return;
    }
    FireLinkClicked(name, text);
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
    const QPointer<THintKeys> keys(m_hintKeys);
    if (keys)
        keys->ConfirmationOpens();
    const int answer = p->ConfirmHint(HintConfirmationText(*hint, p->GetRemainingPoints()), 0);
    // The problem may have moved on (or gone) while the confirmation was open.
    if (!alive || answer != ui::ResultOk || Problem() != p || p->Busy() || !offered(*p, hint)) {
        if (keys)
            keys->ConfirmationCancelled();
        return false;
    }
    QElapsedTimer took;
    took.start();
    const auto shown = qScopeGuard([&] {
        if (keys)
            keys->ResultShown(took.elapsed());
    });
    const bool linked = hint->Link;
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
    // focused the ones it had. The box shows the answer it held, the caret after it.
    if (Problem() == p && p->State() == psWaitingInput)
        p->FocusFirstInput();
    // What the points bought: a linked hint's text shows in the feedback popup.
    if (linked && Problem() == p)
        showHintText(*hint);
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
