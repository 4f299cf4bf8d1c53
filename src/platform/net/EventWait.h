// The blocking wait of a server request: the calling (user-interface) thread keeps running
// its timers, sockets and posted events until the request ends or its deadline passes, and
// the user's input reaches only the widgets a host marks as taking input during waits (its
// own console line); every other key, click or wheel turn the window system delivers while
// the wait's loop runs is held and reaches its window, in order, once the last wait ends (as
// before the wait's input was let through at all). A window opened inside the
// wait (a box, a dialog) takes its input as ever while it is up. Waits nest: a request
// started from a timer inside a wait runs its own wait, and the outer one goes on when the
// inner one returns.
#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <functional>
#include <memory>
#include <utility>

class QEventLoop;
class QObject;
class QWidget;

namespace rir::net {

// The widget property by which a host marks a widget of its own that takes the user's input
// also while a request waits (a console line through which a person can still quit or call
// the control during a download): true on that widget, and everything inside it takes input.
inline constexpr char TakesInputDuringWaits[] = "takesInputDuringWaits";

// Whether `widget` lies in a widget marked TakesInputDuringWaits.
bool takesInputDuringWaits(const QWidget* widget);

class EventWait {
public:
    EventWait() = default;
    EventWait(const EventWait&) = delete;
    EventWait& operator=(const EventWait&) = delete;

    // Number of waits running on this thread; 0 when no request is in progress. Code that
    // must not run in the middle of a request (loading or checking a problem) checks it.
    static int depth();
    // The waits running on this thread for the work of `owner` (an owner inside it, or one not
    // known: a wait nobody claimed counts for everyone).
    static int depthFor(const QObject* owner);
    // The event-loop level the outermost wait for the work of an owner known and other than
    // `owner` began at (the loop it runs in is one above); -1 when none runs.
    static int outerLevelOfOthers(const QObject* owner);
    // The same for the waits depthFor counts: those for `owner`'s work, or nobody's known.
    static int outerLevelFor(const QObject* owner);

    // Whose work the wait is for (a control's), when known; set before run().
    void setOwner(const QObject* owner) { m_owner = owner; }

    // Runs until finish() is called. When the deadline passes, and whenever the loop is
    // left early because the application quits, `expired` runs (again every 50 ms until
    // finished). Returns true when finished; false only when the application quits and the
    // request could not be finished by `expired`.
    bool run(QDeadlineTimer deadline, const std::function<void()>& expired);

    // Ends the wait (also before run() starts, or from inside a nested wait).
    void finish();
    bool isFinished() const { return m_finished; }

private:
    bool m_finished = false;
    QEventLoop* m_loop = nullptr;
    QPointer<const QObject> m_owner;
};

// The hourglass cursor for the life of the object (when there is a GUI).
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_set = false;
};

// The keyboard kept where the user was while widgets are disabled for the life of the object:
// each window's widget that has the keyboard (also in a window not active) has it again
// afterwards, unless the user clicked or typed into a widget marked TakesInputDuringWaits
// meanwhile. Disabling the widget that has the keyboard hands it on to the next one that
// takes it: that is never such a widget (the keys typed meanwhile would reach it), which
// gives it up again (see leaveWaitingInput).
class KeyboardKept {
public:
    KeyboardKept();
    ~KeyboardKept();
    KeyboardKept(const KeyboardKept&) = delete;
    KeyboardKept& operator=(const KeyboardKept&) = delete;

    // A widget taking input during waits that got the keyboard without the user's click or
    // key (its window became active, the widget before it was disabled) gives it up.
    void leaveWaitingInput();

private:
    // Each window's widget that had the keyboard at the start.
    QList<std::pair<QPointer<QWidget>, QPointer<QWidget>>> m_focus;
    // Notes a click or key that reaches a widget taking input during waits.
    std::unique_ptr<QObject> m_userInput;
    bool m_inputTaken = false;
};

// A modal request: the mouse grab is released and popups close, every enabled top-level
// window is disabled (of a window that holds widgets marked TakesInputDuringWaits, every
// other part), and afterwards they are enabled again and the window that was active is
// activated again. The keyboard is kept where the user was (KeyboardKept).
class ModalWindowsScope {
public:
    ModalWindowsScope();
    ~ModalWindowsScope();
    ModalWindowsScope(const ModalWindowsScope&) = delete;
    ModalWindowsScope& operator=(const ModalWindowsScope&) = delete;

private:
    // Disables `widget`, or the parts of it that hold no widget taking input during waits.
    void disableAllBut(QWidget* widget);

    KeyboardKept m_keyboard; // first made, last gone
    QList<QPointer<QWidget>> m_disabled;
    QPointer<QWidget> m_active;
};

} // namespace rir::net
