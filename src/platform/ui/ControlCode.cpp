#include "platform/ui/ControlCode.h"
#include "platform/ObjectTree.h"
#include "platform/LogCaught.h"

#include "platform/ui/UiService.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <QVarLengthArray>

#include <algorithm>
#include <utility>
#include <vector>

namespace rir::ui {

namespace {

struct Frame {
    const ControlCode* code;
    const QObject* control;
    ControlCode::Kind kind;
};

struct OffStackCallback {
    QPointer<const QObject> control;
    std::function<void()> callback;
    bool posted = false;
};

thread_local std::vector<Frame> t_frames;
thread_local std::vector<QPointer<const QObject>> t_watched;
thread_local std::vector<OffStackCallback> t_offStack;
// The event being handed on to Qt's own delivery by the hook below (it passes the hook then).
thread_local QEvent* t_passing = nullptr;
// The host's loop level for each control, learnt from its calls (noteHostCall).
struct HostLevel {
    QPointer<const QObject> control;
    int level;
};
thread_local std::vector<HostLevel> t_hostLevels;

// The watched object `object` lies in, or none. The hook asks this for every event of the
// thread: the watched objects are read once, and the object and its parents are compared
// with them as they are (one watched control is the common case).
const QObject* watchedRootOf(const QObject* object)
{
    if (t_watched.size() == 1) {
        const QObject* root = t_watched.front().data();
        if (!root)
            return nullptr;
        return liesIn(object, root) ? root : nullptr;
    }
    QVarLengthArray<const QObject*, 8> roots;
    for (const QPointer<const QObject>& root : t_watched)
        if (const QObject* r = root.data())
            roots.append(r);
    if (roots.isEmpty())
        return nullptr;
    for (const QObject* o = object; o; o = o->parent())
        if (std::find(roots.cbegin(), roots.cend(), o) != roots.cend())
            return o;
    return nullptr;
}

// Window-system events (a key, a click, a paint) reach Qt's delivery through a function of its
// own that keeps them marked as coming from the window system; handing such an event on
// through the public one would drop that mark (a click would no longer give the keyboard). The
// address of that function is taken through an explicit instantiation, where access rules do
// not apply.
using SendFunction = bool (*)(QObject*, QEvent*);
SendFunction spontaneousSend();
template <SendFunction F>
struct SpontaneousSend {
    friend SendFunction spontaneousSend() { return F; }
};
template struct SpontaneousSend<&QCoreApplication::sendSpontaneousEvent>;

// Qt's hook around the delivery of every event: an event for an object inside a watched
// control is handed on to Qt's own delivery (unchanged) inside a ControlCode of that control.
bool deliverInsideControl(void** data)
{
    auto* event = static_cast<QEvent*>(data[1]);
    if (event && event == t_passing) {
        t_passing = nullptr;
        return false;
    }
    auto* receiver = static_cast<QObject*>(data[0]);
    if (!receiver || !event || t_watched.empty())
        return false;
    const QObject* root = watchedRootOf(receiver);
    if (!root)
        return false;
    const ControlCode code(root);
    QEvent* const previous = std::exchange(t_passing, event);
    bool result = true;
    try {
        result = event->spontaneous() ? spontaneousSend()(receiver, event)
                                      : QCoreApplication::sendEvent(receiver, event);
    } catch (...) {
        // Every door of the control catches what the student's work raises before it crosses
        // Qt's own handling; one that did not is named here, and the program goes on.
        logCaught(eventDoorName(*receiver, *event) + QStringLiteral(", past the control's own doors,"));
    }
    t_passing = previous;
    *static_cast<bool*>(data[2]) = result;
    return true;
}

void runWhenOffStack(const QObject* control);

// Looks again from the host's loop (not from inside the code that just ended).
void postOffStackCheck(OffStackCallback& entry, int delayMs)
{
    if (entry.posted || !QCoreApplication::instance())
        return;
    entry.posted = true;
    QPointer<const QObject> control = entry.control;
    QTimer::singleShot(delayMs, QCoreApplication::instance(), [control] {
        for (OffStackCallback& e : t_offStack)
            if (e.control == control)
                e.posted = false;
        if (control)
            runWhenOffStack(control.data());
    });
}

void runWhenOffStack(const QObject* control)
{
    t_offStack.erase(std::remove_if(t_offStack.begin(), t_offStack.end(),
                                    [](const OffStackCallback& e) { return e.control.isNull() || !e.callback; }),
                     t_offStack.end());
    for (OffStackCallback& entry : t_offStack) {
        if (entry.control.data() != control)
            continue;
        if (ControlCode::depth(control) > 0)
            return; // looked at again when that code ends
        if (loopAboveHost(control)) {
            postOffStackCheck(entry, 20); // until that loop is over
            return;
        }
        const std::function<void()> callback = entry.callback;
        callback();
        return;
    }
}

} // namespace

bool ofAnotherControl(const QWidget* window, const QObject* control)
{
    if (!window)
        return false;
    const QObject* root = watchedRootOf(window);
    if (!root) {
        const QObject* owner = NestedLoop::ownerOfWindow(window);
        root = owner ? watchedRootOf(owner) : nullptr;
    }
    return root && !liesIn(root, control) && !liesIn(control, root);
}

void endForeignLoops(const QObject* control)
{
    for (int i = 0; i < 100; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup || ofAnotherControl(popup, control))
            break;
        qWarning("Closing: the menu or popup \"%s\" was closed", qUtf8Printable(popup->windowTitle()));
        popup->close();
        if (QApplication::activePopupWidget() == popup)
            break;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || ofAnotherControl(modal, control))
        return;
    qWarning("Closing: the window \"%s\" was closed without waiting for the student", qUtf8Printable(modal->windowTitle()));
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->done(QDialog::Rejected);
    else
        modal->close();
}

int hostLoopLevel(const QObject* control)
{
    if (const QCoreApplication* app = QCoreApplication::instance()) {
        if (const QVariant set = app->property(HostLoopLevelProperty); set.isValid())
            return set.toInt();
    }
    int lowest = 0;
    for (const HostLevel& h : t_hostLevels)
        if (h.control && (!control || h.control.data() == control) && (lowest == 0 || h.level < lowest))
            lowest = h.level;
    return lowest > 0 ? lowest : 1;
}

void noteHostCall(const QObject* control)
{
    // A call through a loop some control's work opened (its box, its wait), or from inside its
    // code (a handler of its event), says nothing of where the host's own loop runs.
    const int level = QThread::currentThread()->loopLevel();
    if (!control || level < 1 || !t_frames.empty() || NestedLoop::depth() > 0)
        return;
    t_hostLevels.erase(std::remove_if(t_hostLevels.begin(), t_hostLevels.end(),
                                      [](const HostLevel& gone) { return gone.control.isNull(); }),
                       t_hostLevels.end());
    for (HostLevel& h : t_hostLevels)
        if (h.control.data() == control) {
            h.level = std::min(h.level, level);
            return;
        }
    t_hostLevels.push_back({control, level});
}

bool loopAboveHost(const QObject* control)
{
    return QThread::currentThread()->loopLevel() > hostLoopLevel(control) || NestedLoop::depth() > 0;
}

QString loopAboveHostText(const QObject* control, const QString& unnamed)
{
    const int level = QThread::currentThread()->loopLevel();
    const int host = hostLoopLevel(control);
    const auto named = [](const QWidget* w) {
        const QString title = w->windowTitle();
        const QString kind = QString::fromLatin1(w->metaObject()->className());
        return title.isEmpty() ? kind : QStringLiteral("\"%1\" (%2)").arg(title, kind);
    };
    QString what;
    if (const QWidget* popup = QApplication::activePopupWidget())
        what = QStringLiteral("the menu or popup %1 is open").arg(named(popup));
    else if (const QWidget* modal = QApplication::activeModalWidget())
        what = QStringLiteral("the window %1 is open").arg(named(modal));
    else if (NestedLoop::depth() > 0)
        what = QStringLiteral("work under way handles pending events");
    else if (!unnamed.isEmpty())
        what = unnamed;
    else
        what = QStringLiteral("a window, a menu or a box is open");
    if (level > host)
        return QStringLiteral("loop level %1 over the page's %2: %3").arg(level).arg(host).arg(what);
    return what;
}

ControlCode::ControlCode(const QObject* control, Kind kind)
    : m_control(control), m_kind(kind)
{
    // The loops a firing ran in tell whether a call comes straight from its handler; an entry
    // (every event the hook delivers) needs them not.
    if (kind == Kind::Firing) {
        m_level = QThread::currentThread()->loopLevel();
        m_nested = NestedLoop::depth();
    }
    t_frames.push_back({this, control, kind});
}

ControlCode::~ControlCode()
{
    // Frames live on the stack: the one ending is the innermost.
    if (!t_frames.empty() && t_frames.back().code == this) {
        t_frames.pop_back();
    } else {
        const auto it = std::find_if(t_frames.rbegin(), t_frames.rend(), [this](const Frame& f) { return f.code == this; });
        if (it != t_frames.rend())
            t_frames.erase(std::next(it).base());
    }
    const QObject* control = m_control.data();
    if (!control || t_offStack.empty()
        || std::any_of(t_frames.cbegin(), t_frames.cend(), [control](const Frame& f) { return f.control == control; }))
        return;
    for (OffStackCallback& entry : t_offStack)
        if (entry.control.data() == control && entry.callback)
            postOffStackCheck(entry, 0);
}

int ControlCode::depth(const QObject* control)
{
    return int(std::count_if(t_frames.begin(), t_frames.end(), [control](const Frame& f) { return f.control == control; }));
}

const QObject* ControlCode::innermostControl()
{
    for (auto it = t_frames.rbegin(); it != t_frames.rend(); ++it)
        if (it->code->m_control)
            return it->control;
    return nullptr;
}

bool ControlCode::inHandlerOf(const QObject* control)
{
    if (t_frames.empty())
        return false;
    const Frame& top = t_frames.back();
    return top.control == control && top.kind == Kind::Firing
        && top.code->m_level == QThread::currentThread()->loopLevel() && top.code->m_nested == NestedLoop::depth();
}

void ControlCode::watchEvents(const QObject* root)
{
    static const bool hooked = QInternal::registerCallback(QInternal::EventNotifyCallback, deliverInsideControl);
    Q_UNUSED(hooked);
    t_watched.erase(std::remove_if(t_watched.begin(), t_watched.end(),
                                   [](const QPointer<const QObject>& gone) { return gone.isNull(); }),
                    t_watched.end());
    if (root && watchedRootOf(root) != root)
        t_watched.emplace_back(root);
}

void ControlCode::whenOffStack(const QObject* control, std::function<void()> callback)
{
    for (OffStackCallback& entry : t_offStack)
        if (entry.control.data() == control) {
            entry.callback = std::move(callback);
            if (entry.callback && depth(control) == 0)
                postOffStackCheck(entry, 0);
            return;
        }
    if (!callback)
        return;
    t_offStack.push_back({control, std::move(callback), false});
    if (depth(control) == 0)
        postOffStackCheck(t_offStack.back(), 0);
}

} // namespace rir::ui
