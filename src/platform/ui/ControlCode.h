// Two facts that tell whether a host's call comes while a control's own work is under way,
// whatever road led there:
// - the control's own code is on the stack: every way into the control (each of its members,
//   each event delivered to one of its objects: widgets, timers, network replies; each event it
//   fires to its host) runs inside a ControlCode of the control, and a call that finds one
//   below it comes from inside that work;
// - an event loop runs above the host's own main loop (a dialog's, a menu's, a box's, a
//   wait's, whoever opened it), or pending events are being handled in the middle of work: the
//   call then comes through that loop, with whatever opened it still on the stack.
#pragma once

#include "platform/ui/EventLoop.h"

#include <QPointer>
#include <QString>

#include <functional>

class QObject;

namespace rir::ui {

// The level of the host's own main loop for `control`: HostLoopLevelProperty when the host sets
// it; else the lowest level at which the host has called that control from a running event loop
// with no control's code nor nested loop below the call (noteHostCall), and 1 before any such
// call. Without a control: the lowest level learnt for any control of this thread.
int hostLoopLevel(const QObject* control = nullptr);
// A call of the host into `control` begins: its loop level is the host's when it is the lowest
// seen (a host that calls only before its loop starts, at level 0, teaches nothing).
void noteHostCall(const QObject* control);
// Whether an event loop runs above the host's main loop, or pending events are being handled
// inside work (a NestedLoop of the user-interface service).
bool loopAboveHost(const QObject* control = nullptr);
// The loop above the host's in words, for a refusal: its level and the host's, and what runs
// it when that is known (the menu or modal window open, or work that handles pending events;
// else `unnamed`, what the caller knows runs it, when given).
QString loopAboveHostText(const QObject* control = nullptr, const QString& unnamed = QString());

// Ends, for the closing of `control`, the loops that would keep it waiting and that no box or
// dialog of that control runs (those are answered at once): the open popups and menus (a
// scroll bar's menu of Qt's own) close, and so does the active modal window, unless it belongs
// to another control (it lies in another control's window, or a box or dialog of another
// control shows it): another control's windows are that control's to close.
void endForeignLoops(const QObject* control);
// Whether `window` belongs to a control other than `control`: it lies inside another control
// (watchEvents), or a box or dialog of another control's shows it.
bool ofAnotherControl(const QWidget* window, const QObject* control);

// The control's own code on the stack, for the life of the object.
class ControlCode {
public:
    enum class Kind {
        Entry,  // a member called, an event of one of its objects delivered
        Firing, // an event fired to the host: the host's handler runs inside it
    };
    explicit ControlCode(const QObject* control, Kind kind = Kind::Entry);
    ~ControlCode();
    ControlCode(const ControlCode&) = delete;
    ControlCode& operator=(const ControlCode&) = delete;

    // How much of the control's code is on the stack of this thread (0: none).
    static int depth(const QObject* control);
    // The control whose code is innermost on the stack of this thread; none when no control's
    // code is there.
    static const QObject* innermostControl();
    // Whether a call made now comes straight from the host's handler of an event the control
    // fired: the innermost control code on this thread is that firing, and no event loop was
    // entered since (the handler runs in the loop the firing ran in).
    static bool inHandlerOf(const QObject* control);
    // From now on (while `root` lives) every event delivered to an object inside `root` is
    // delivered inside a ControlCode of `root`.
    static void watchEvents(const QObject* root);
    // Runs once no code of `control` is on the stack and no loop runs above the host's: from
    // the outermost ControlCode of the control as it ends (after its work), never from inside
    // it. At most one callback per control; nullptr removes it.
    static void whenOffStack(const QObject* control, std::function<void()> callback);

private:
    QPointer<const QObject> m_control;
    Kind m_kind;
    int m_level = -1;
    int m_nested = -1;
};

} // namespace rir::ui
