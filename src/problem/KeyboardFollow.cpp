#include "problem/KeyboardFollow.h"
#include "platform/ui/UiService.h"
#include "platform/LogCaught.h"

#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace rir {

namespace {

// Whether a press at a point of a widget acts: it reaches an enabled button, or it gives a
// control the keyboard as the window system's click does (the first enabled widget from the one
// under the mouse up to its window that takes the focus by a click).
bool pressActs(QWidget* target)
{
    for (QWidget* w = target; w; w = w->parentWidget()) {
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isEnabled())
            return true;
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

// The popup takes the keyboard; after a press, once more when the window system has handed the
// window under the mouse the keyboard.
void keyboardTo(QDialog* popup, bool afterPress)
{
    const QPointer<QDialog> open(popup);
    const auto take = [open] {
        if (!open || !open->isVisible())
            return;
        open->raise();
        open->activateWindow();
        open->setFocus(Qt::ActiveWindowFocusReason);
    };
    take();
    if (afterPress)
        QTimer::singleShot(0, popup, take);
}

// Lives on the panel it follows (and goes with it); the problem drops it when it goes first.
class KeyboardFollower : public QObject {
public:
    KeyboardFollower(TTDXProblem& problem, QWidget* panel) : QObject(panel), m_problem(&problem), m_panel(panel)
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { moved(now); });
        qApp->installEventFilter(this);
    }
    QWidget* panel() const { return m_panel; }

    // A click that did nothing: the popup, while it shows, has the keyboard again.
    void backToPopup()
    {
        m_clickActed = false;
        if (QDialog* popup = shownPopup())
            keyboardTo(popup, true);
    }

protected:
    // The popup's hold on the keyboard (see FollowKeyboard), watched on the window under it.
    // The filter sees every event of the application: what it starts ends here.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        return deliverGuarded(*this, *e, [&] { return follow(watched, e); });
    }

private:
    bool follow(QObject* watched, QEvent* e)
    {
        const QEvent::Type type = e->type();
        // A key typed into a box: once it is handled, the box (its caret) still shows.
        if (type == QEvent::KeyPress && m_panel && watched == QApplication::focusWidget()
            && m_panel->isAncestorOf(static_cast<QWidget*>(watched))) {
            queueUpdate(false);
            return false;
        }
        if (type != QEvent::WindowActivate && type != QEvent::WindowDeactivate && type != QEvent::MouseButtonPress
            && type != QEvent::MouseButtonDblClick)
            return false;
        if (!watched->isWidgetType() || !m_panel)
            return false;
        auto* w = static_cast<QWidget*>(watched);
        QWidget* under = m_panel->window();
        // A click on the popup gives it its keys: the window under it has them again only by a
        // click that acts there.
        if (type == QEvent::MouseButtonPress && w->window() != under && w->window() == shownPopup())
            m_clickActed = false;
        if (w->window() != under)
            return false;
        if (type == QEvent::WindowDeactivate) {
            if (w == under)
                deactivated(QApplication::activeWindow());
            return false;
        }
        QDialog* popup = shownPopup();
        if (!popup || popup == under)
            return false;
        if (type == QEvent::WindowActivate) {
            if (w != under)
                return false;
            // Became active by anything but a click that acts. A window manager that focuses
            // the window under a click before the click arrives makes it active first: the
            // popup takes the keyboard here, and the click, when it acts, takes it back.
            if (!m_clickActed) {
                keyboardTo(popup, false);
                m_tookBack = true;
            }
            return false;
        }
        if (pressActs(w)) {
            clickActed();
            return false;
        }
        // A press that gives a control the keyboard by itself (a view's text) acts too; that
        // shows once the press is handled.
        const QPointer<QWidget> before = under->focusWidget();
        QMetaObject::invokeMethod(
            this,
            guarded("Following the keyboard after a press", [this, before] {
                if (m_panel && m_panel->window()->focusWidget() != before.data())
                    clickActed();
            }),
            Qt::QueuedConnection);
        return false;
    }

private:
    QDialog* shownPopup() const
    {
        QDialog* popup = m_problem->OpenPopup();
        return popup && popup->isVisible() ? popup : nullptr;
    }

    // The click gives the window under the popup the keyboard: it becomes active for it when
    // the popup took the keyboard back first.
    void clickActed()
    {
        m_clickActed = true;
        m_askedBack = 0;
        m_actedBeside = shownPopup();
        QWidget* under = m_panel ? m_panel->window() : nullptr;
        // The popup took the keyboard as the click's window became active: that window is still
        // active for a moment, and is made active again after the popup (asked for now, after
        // the popup's own activation).
        if (under && (!under->isActiveWindow() || m_tookBack))
            under->activateWindow();
        m_tookBack = false;
    }

    // The window under the popup lost the keyboard to `now` (none: to another program). To the
    // popup the click acted beside, without the student's click there (the popup's own
    // activation, or the window manager's focus moving between the two, arriving late): the
    // window is asked back, a few times at most. Anywhere else (another window, a popup the
    // click's work opened), the student left it: coming back by itself, the popup has the
    // keyboard again.
    void deactivated(QWidget* now)
    {
        m_tookBack = false;
        QDialog* popup = shownPopup();
        if (m_clickActed && popup && now == popup && popup == m_actedBeside.data() && m_askedBack < MaxAskedBack) {
            ++m_askedBack;
            if (QWidget* under = m_panel ? m_panel->window() : nullptr)
                under->activateWindow();
            return;
        }
        m_clickActed = false;
    }

    void moved(QWidget* now)
    {
        if (!now || !m_panel || !m_panel->isAncestorOf(now))
            return;
        queueUpdate(true);
    }

    // Once the turn of work that moved the keyboard (or handled a key) is done, so that nothing
    // being built or torn down is looked at: the box that has the keyboard scrolls into sight,
    // and after a move the frame highlight and the arrow follow.
    void queueUpdate(bool moved)
    {
        m_movedSinceQueued = m_movedSinceQueued || moved;
        if (m_queued)
            return;
        m_queued = true;
        QMetaObject::invokeMethod(
            this,
            guarded("Following the keyboard", [this] {
                m_queued = false;
                const bool highlight = std::exchange(m_movedSinceQueued, false);
                TTDXProblem& p = *m_problem;
                if (p.DisplayPanel() != m_panel || p.Busy() || p.Printing || !p.ObjectManager())
                    return;
                p.ShowKeyboardInSight();
                // A box that got the keyboard shows in the areas round the problem too (a
                // window smaller than the control, on a scaled screen); a key leaves them as
                // the student scrolled them.
                if (highlight && m_panel->isAncestorOf(m_panel->window()->focusWidget()))
                    ui::showInScrollAreas(m_panel->window()->focusWidget());
                if (highlight)
                    p.UpdateFrameHighlight();
                else
                    p.PlaceArrowMarker();
            }),
            Qt::QueuedConnection);
    }

    TTDXProblem* m_problem;
    QPointer<QWidget> m_panel;
    bool m_queued = false;
    bool m_movedSinceQueued = false;
    // A click on a control that acts has come since the window under the popup last lost the
    // keyboard to the student's doing (another window, a click on the popup).
    bool m_clickActed = false;
    // The popup took the keyboard as the window under it became active, and no click has acted
    // since.
    bool m_tookBack = false;
    // How often the window under the popup was asked back since the click that acted, and the
    // popup that showed then.
    int m_askedBack = 0;
    QPointer<QDialog> m_actedBeside;
    static constexpr int MaxAskedBack = 3;
};

// The followers by problem. Problems are also made and freed on other threads (loaded ahead):
// those never have one, but look.
struct Followers {
    QMutex lock;
    QHash<const TTDXProblem*, QPointer<KeyboardFollower>> map;
};

Followers& followers()
{
    static Followers f;
    return f;
}

} // namespace

void FollowKeyboard(TTDXProblem& problem, QWidget* panel)
{
    Followers& all = followers();
    const QMutexLocker locked(&all.lock);
    const auto it = all.map.find(&problem);
    if (it != all.map.end() && *it && (*it)->panel() == panel)
        return;
    if (it != all.map.end()) {
        delete it->data();
        all.map.erase(it);
    }
    // A panel follows the keyboard for the problem it shows last only: the items of an
    // assignment kept for later still name the panel, but their boxes are gone from it, and
    // each of their followers would hide the arrow of the item shown.
    if (panel)
        for (auto other = all.map.begin(); other != all.map.end();) {
            if (*other && (*other)->panel() == panel) {
                delete other->data();
                other = all.map.erase(other);
            } else {
                ++other;
            }
        }
    if (panel && qobject_cast<QApplication*>(QCoreApplication::instance()))
        all.map.insert(&problem, new KeyboardFollower(problem, panel));
}

void StopFollowingKeyboard(const TTDXProblem& problem)
{
    Followers& all = followers();
    const QMutexLocker locked(&all.lock);
    const auto it = all.map.find(&problem);
    if (it == all.map.end())
        return;
    delete it->data();
    all.map.erase(it);
}

void KeyboardBackToPopup(TTDXProblem& problem)
{
    QPointer<KeyboardFollower> follower;
    {
        Followers& all = followers();
        const QMutexLocker locked(&all.lock);
        follower = all.map.value(&problem);
    }
    if (follower)
        follower->backToPopup();
    else if (QDialog* popup = problem.OpenPopup(); popup && popup->isVisible())
        keyboardTo(popup, true);
}

void KeyboardBackToFirstInput(TTDXProblem& problem)
{
    QWidget* panel = problem.DisplayPanel();
    if (!panel || !panel->isVisible() || !problem.ObjectManager() || problem.State() != psWaitingInput)
        return;
    panel->activateWindow();
    problem.FocusFirstInput();
    problem.UpdateFrameHighlight();
}

} // namespace rir
