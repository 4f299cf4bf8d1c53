#include "platform/net/EventWait.h"
#include "platform/ObjectTree.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace rir::net {

namespace {

thread_local int t_depth = 0;
// The event-loop level each running wait's loop runs at, innermost last.
thread_local std::vector<int> t_waitLevels;
// Whose work each running wait is for (none: not known), innermost last.
thread_local std::vector<QPointer<const QObject>> t_waitOwners;

// The user's input while a wait's loop runs. Input from the window system enters through a
// window (the widgets get it from there): what a window gets while the innermost running loop
// is a wait's own reaches it only when it is meant for a widget that takes input during waits
// (the one that has the keyboard, the one under the mouse); anything else is held there,
// before the window hands it on, moves the keyboard or starts a shortcut, and reaches its
// window in order once the last wait ends, as it would have had the wait not run: nothing a
// student types or clicks during a download is lost.
class InputGate : public QObject {
public:
    // Past this many held events (a key held down through a long wait) the rest are dropped.
    static constexpr std::size_t MaxHeld = 10000;

    bool eventFilter(QObject* receiver, QEvent* e) override
    {
        if (!receiver->isWindowType() || !userInput(e) || t_waitLevels.empty()
            || QThread::currentThread()->loopLevel() != t_waitLevels.back())
            return false;
        const bool passes = reachesTakingWidget(static_cast<QWindow*>(receiver), e);
        if (passes)
            return false;
        if (e->type() == QEvent::ShortcutOverride)
            e->accept(); // the key is taken here: no shortcut fires for it
        else if (worthHolding(e) && m_held.size() < MaxHeld)
            m_held.push_back({QPointer<QWindow>(static_cast<QWindow*>(receiver)), std::unique_ptr<QEvent>(e->clone())});
        return true;
    }

    // Hands every held event to its window (those still there), in the order they came.
    void release()
    {
        for (Held& held : m_held)
            if (held.window)
                QCoreApplication::postEvent(held.window, held.event.release());
        m_held.clear();
    }

private:
    struct Held {
        QPointer<QWindow> window;
        std::unique_ptr<QEvent> event;
    };

    // Keys, presses, releases, wheel turns and moves with a button down are held; a drag's
    // events (their data belongs to the drag) and a bare move of the mouse are not.
    static bool worthHolding(const QEvent* e)
    {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop: return false;
        case QEvent::MouseMove: return static_cast<const QMouseEvent*>(e)->buttons() != Qt::NoButton;
        default: return true;
        }
    }

    std::vector<Held> m_held;

    static bool userInput(const QEvent* e)
    {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop: return true;
        default: return e->isInputEvent();
        }
    }

    bool reachesTakingWidget(QWindow* window, QEvent* e)
    {
        QWidget* top = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == window) {
                top = w;
                break;
            }
        if (!top)
            return false;
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: {
            QWidget* focus = top->focusWidget();
            return takesInputDuringWaits(focus ? focus : top);
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            // A press that reached a widget takes its moves and its release with it.
            const auto* mouse = static_cast<const QMouseEvent*>(e);
            const bool press = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
            if (!press && m_pressTaken) {
                if (mouse->buttons() == Qt::NoButton)
                    m_pressTaken = false;
                return true;
            }
            const bool takes = takesInputDuringWaits(at(top, mouse->position().toPoint()));
            if (press)
                m_pressTaken = takes;
            return takes;
        }
        case QEvent::ContextMenu: return takesInputDuringWaits(at(top, static_cast<QContextMenuEvent*>(e)->pos()));
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return takesInputDuringWaits(at(top, static_cast<QDropEvent*>(e)->position().toPoint()));
        default:
            if (e->isSinglePointEvent())
                return takesInputDuringWaits(at(top, static_cast<QSinglePointEvent*>(e)->position().toPoint()));
            return false;
        }
    }

    static QWidget* at(QWidget* top, const QPoint& position)
    {
        QWidget* child = top->childAt(position);
        return child ? child : top;
    }

    bool m_pressTaken = false;
};

thread_local std::unique_ptr<InputGate> t_gate;

// A wait's loop: its level is known while it runs, and the outermost one sets the input gate
// on the application.
struct WaitScope {
    explicit WaitScope(const QObject* owner)
    {
        ++t_depth;
        t_waitLevels.push_back(QThread::currentThread()->loopLevel() + 1);
        t_waitOwners.emplace_back(owner);
        if (!t_gate && QCoreApplication::instance()) {
            t_gate = std::make_unique<InputGate>();
            QCoreApplication::instance()->installEventFilter(t_gate.get());
        }
    }
    ~WaitScope()
    {
        t_waitLevels.pop_back();
        t_waitOwners.pop_back();
        if (--t_depth == 0 && t_gate) {
            if (QCoreApplication::instance())
                QCoreApplication::instance()->removeEventFilter(t_gate.get());
            t_gate->release();
            t_gate.reset();
        }
    }
};

constexpr int RepeatMs = 50;

// Sets its flag once a click or key reaches a widget taking input during waits.
class UserInputWatch : public QObject {
public:
    explicit UserInputWatch(bool& taken) : m_taken(taken) {}
    bool eventFilter(QObject* receiver, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
            if (receiver->isWidgetType() && takesInputDuringWaits(static_cast<QWidget*>(receiver)))
                m_taken = true;
            break;
        default: break;
        }
        return false;
    }

private:
    bool& m_taken;
};

QApplication* widgetApp() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

} // namespace

int EventWait::depth() { return t_depth; }

int EventWait::depthFor(const QObject* owner)
{
    int n = 0;
    for (const QPointer<const QObject>& o : t_waitOwners)
        n += !o || liesIn(o.data(), owner);
    return n;
}

namespace {

// The level the outermost wait whose owner passes `counts` began at; -1 when none runs.
template <class Counts>
int outerLevelWhere(Counts counts)
{
    int level = -1;
    for (size_t i = 0; i < t_waitOwners.size() && i < t_waitLevels.size(); ++i)
        if (counts(t_waitOwners[i].data()) && (level < 0 || t_waitLevels[i] - 1 < level))
            level = t_waitLevels[i] - 1;
    return level;
}

} // namespace

int EventWait::outerLevelOfOthers(const QObject* owner)
{
    return outerLevelWhere([owner](const QObject* o) { return o && !liesIn(o, owner); });
}

int EventWait::outerLevelFor(const QObject* owner)
{
    return outerLevelWhere([owner](const QObject* o) { return !o || liesIn(o, owner); });
}

bool takesInputDuringWaits(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (w->property(TakesInputDuringWaits).toBool())
            return true;
    return false;
}

void EventWait::finish()
{
    m_finished = true;
    if (m_loop)
        m_loop->quit();
}

bool EventWait::run(QDeadlineTimer deadline, const std::function<void()>& expired)
{
    if (m_finished)
        return true;
    WaitScope waitScope(m_owner.data());

    QEventLoop loop;
    m_loop = &loop;
    struct LoopReset {
        EventWait* wait;
        ~LoopReset() { wait->m_loop = nullptr; }
    } loopReset{this};

    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    const auto armForDeadline = [&] {
        const qint64 ms = deadline.remainingTime();
        timer.start(int(std::min<qint64>(std::max<qint64>(ms, 0), std::numeric_limits<int>::max())));
    };
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (m_finished)
            return;
        if (!deadline.hasExpired()) {
            armForDeadline(); // a deadline beyond the timer's range
            return;
        }
        expired();
        if (!m_finished)
            timer.start(RepeatMs);
    });

    if (deadline.hasExpired()) {
        expired();
        if (m_finished)
            return true;
        timer.start(RepeatMs);
    } else if (!deadline.isForever()) {
        armForDeadline();
    }

    while (!m_finished) {
        loop.exec();
        if (m_finished)
            break;
        // The loop was left without finish(): the application is quitting (which ends every
        // running loop and keeps new ones from running).
        expired();
        if (!m_finished)
            return false;
    }
    return true;
}

WaitCursor::WaitCursor()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_set = true;
    }
}

WaitCursor::~WaitCursor()
{
    if (m_set && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

KeyboardKept::KeyboardKept()
{
    if (!widgetApp())
        return;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (QWidget* focus = w->focusWidget(); focus && w->windowType() != Qt::Desktop)
            m_focus.append(std::make_pair(QPointer<QWidget>(w), QPointer<QWidget>(focus)));
    m_userInput = std::make_unique<UserInputWatch>(m_inputTaken);
    QCoreApplication::instance()->installEventFilter(m_userInput.get());
}

KeyboardKept::~KeyboardKept()
{
    if (!m_userInput)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(m_userInput.get());
    if (m_inputTaken)
        return;
    leaveWaitingInput();
    for (const auto& [window, had] : std::as_const(m_focus))
        if (window && had && had->window() == window && had->isVisible() && had->isEnabled()
            && window->focusWidget() != had)
            had->setFocus(Qt::OtherFocusReason);
}

void KeyboardKept::leaveWaitingInput()
{
    if (m_inputTaken || !widgetApp())
        return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        QWidget* now = w->focusWidget();
        if (!now || !takesInputDuringWaits(now))
            continue;
        const bool hadIt = std::any_of(m_focus.cbegin(), m_focus.cend(),
                                       [&](const auto& entry) { return entry.first == w && entry.second == now; });
        if (!hadIt)
            now->clearFocus();
    }
}

ModalWindowsScope::ModalWindowsScope()
{
    if (!widgetApp())
        return;
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (QWidget* grabber = QWidget::keyboardGrabber())
        grabber->releaseKeyboard();
    // Popups (menus, open combo lists) close, as they do when a window takes the input.
    for (int i = 0; i < 32; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->close();
    }
    m_active = QApplication::activeWindow();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        if (w->isWindow() && w->isEnabled() && w->windowType() != Qt::Desktop)
            disableAllBut(w);
    m_keyboard.leaveWaitingInput();
}

void ModalWindowsScope::disableAllBut(QWidget* widget)
{
    // A widget that takes input during waits stays as it is; one that holds such a widget
    // stays enabled with every other part of it disabled; the rest is disabled whole.
    if (widget->property(TakesInputDuringWaits).toBool())
        return;
    const QList<QWidget*> inside = widget->findChildren<QWidget*>();
    const bool holdsOne = std::any_of(inside.begin(), inside.end(), [](const QWidget* w) {
        return !w->isWindow() && w->property(TakesInputDuringWaits).toBool();
    });
    if (!holdsOne) {
        widget->setEnabled(false);
        m_disabled.append(widget);
        return;
    }
    for (QObject* child : widget->children()) {
        auto* part = qobject_cast<QWidget*>(child);
        if (part && !part->isWindow() && part->isEnabled())
            disableAllBut(part);
    }
}

ModalWindowsScope::~ModalWindowsScope()
{
    for (const QPointer<QWidget>& w : m_disabled)
        if (w)
            w->setEnabled(true);
    if (m_active && m_active->isVisible())
        m_active->activateWindow();
}

} // namespace rir::net
