/*
 * Holds the process-wide current service and each thread's stack of NestedLoop objects, through
 * which boxes, dialogs, file questions and waits run. The public UiService calls go through
 * unlessUnattended: when the owner, or else the innermost control, lies in a root registered by
 * NestedLoop::answerAtOnce, they return the close answer at once and note it; otherwise they open
 * a NestedLoop and call the protected virtual. answerAtOnce also closes the windows already shown
 * by that root's loops, innermost first. Geometry helpers here size, place and scroll windows and
 * widgets.
 */
#include "platform/ui/UiService.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QScrollArea>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <vector>
#include <QGuiApplication>
#include <QWidget>

#include "platform/ui/ControlCode.h"
#include "platform/ObjectTree.h"
#include "platform/ui/QtUiService.h"

namespace rir::ui {

namespace {
QMargins frameOf(const QWidget& w)
{
    // frameGeometry includes the window system's frame and geometry excludes it, so each margin is
    // the gap on that side; right and bottom subtract the inner edge from the outer.
    const QRect outer = w.frameGeometry(), inner = w.geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}
} // namespace

QMargins windowFrame(const QWidget* window, const QWidget* owner)
{
    if (!window)
        return {};
    // Once the window is shown, its frame can be measured directly.
    if (window->isVisible())
        return frameOf(*window);
    const Qt::WindowFlags flags = window->windowFlags();
    // Frameless, tooltip and popup windows get no frame before they are shown.
    if (flags.testFlag(Qt::FramelessWindowHint) || window->windowType() == Qt::ToolTip
        || window->windowType() == Qt::Popup)
        return {};
    // Before showing, the frame of the owner's top-level window is borrowed, but only while that
    // window is visible; with no owner there is none.
    const QWidget* framed = owner ? owner->window() : nullptr;
    return framed && framed->isVisible() ? frameOf(*framed) : QMargins();
}

QRect shownPart(const QWidget& w)
{
    // Cut by each widget round it, up to its window.
    const QRect whole(w.mapToGlobal(QPoint(0, 0)), w.size());
    QRect shown = whole;
    // Stops after the first ancestor that is a window; a widget that is itself a window is not cut
    // at all.
    for (const QWidget* p = w.parentWidget(); p && !w.isWindow(); p = p->isWindow() ? nullptr : p->parentWidget())
        shown &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
    // An empty intersection, with the widget scrolled wholly out of sight, falls back to the whole
    // rectangle.
    return shown.isEmpty() ? whole : shown;
}

void showInScrollAreas(QWidget* w)
{
    if (!w)
        return;
    for (QWidget* p = w->parentWidget(); p && !w->isWindow(); p = p->isWindow() ? nullptr : p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget() && area->widget()->isAncestorOf(w))
            area->ensureWidgetVisible(w, 8, 8);
}

QPoint keptOnScreen(QPoint at, QSize size, const QRect& work)
{
    // Clamps one axis: the start is at most low + room - length so the far edge fits, then at
    // least low. E.g. at 1200, length 200, area 0..1280 gives max(0, min(1200, 1080)) = 1080; a
    // window longer than the room gets low, because max is applied last.
    const auto within = [](int from, int length, int low, int room) {
        return std::max(low, std::min(from, low + room - length));
    };
    return {within(at.x(), size.width(), work.left(), work.width()),
            within(at.y(), size.height(), work.top(), work.height())};
}

void fitOnScreen(QWidget* window, QPoint at, const QWidget* owner)
{
    if (!window)
        return;
    const QMargins frame = windowFrame(window, owner);
    const QRect work = UiService::current().availableGeometry(at);
    // An empty work area leaves the window as it is.
    if (work.isEmpty())
        return;
    // The client size is bounded by the work area minus the frame and kept at least 1x1, so a
    // frame larger than the area never yields a zero or negative size.
    window->resize(window->size().boundedTo(work.size().shrunkBy(frame)).expandedTo(QSize(1, 1)));
    // Placement uses the size with the frame added, so `at` is where the frame's top left corner
    // lands.
    window->move(keptOnScreen(at, window->size().grownBy(frame), work));
}

namespace {
UiService* g_current = nullptr;

// One stack per thread, innermost last; each NestedLoop adds itself when constructed and removes
// itself when destroyed.
thread_local std::vector<NestedLoop*> t_loops;
// The objects whose boxes and dialogs answer at once, with what their closing answered so.
struct Unattended {
    // A QPointer, so an entry goes inert once its root is destroyed; answerAtOnce prunes such
    // entries.
    QPointer<const QObject> root;
    quint64 answered = 0;
    QString last;
};
thread_local std::vector<Unattended> t_unattended;

// Notes, for the unattended roots `object` lies in (every one for an object not known), that
// their closing answered `what` without the student.
void noteAnsweredAtOnce(const QObject* object, const QString& what)
{
    // A null object counts for every live root.
    for (Unattended& u : t_unattended)
        if (u.root && (!object || liesIn(object, u.root.data()))) {
            ++u.answered;
            u.last = what;
        }
}

// The owner a box or dialog with no known owner gets: the control whose code opens it.
const QObject* ownerOrControl(const QObject* owner)
{
    // innermostControl may also be null, and a loop built with it then belongs to every object.
    return owner ? owner : ControlCode::innermostControl();
}

// A box's or dialog's answer when nobody is asked: as if closed without a button.
template <class Ask>
auto unlessUnattended(const QObject* owner, const QString& what, Ask ask, decltype(ask()) atOnce)
{
    // atOnce has the same type as ask's result, so each caller passes the close answer of its own
    // kind.
    if (NestedLoop::unattended(ownerOrControl(owner))) {
        qWarning("Closing: answered at once, without waiting for the student: %s", qUtf8Printable(what));
        noteAnsweredAtOnce(ownerOrControl(owner), what);
        return atOnce;
    }
    // The loop stays on the stack for the whole of ask, so an answerAtOnce during it can find and
    // close the window it shows.
    const NestedLoop loop(owner);
    return ask();
}

} // namespace

NestedLoop::NestedLoop(const QObject* owner)
    : m_owner(ownerOrControl(owner)), m_owned(m_owner != nullptr), m_level(QThread::currentThread()->loopLevel())
{
    t_loops.push_back(this);
}

NestedLoop::~NestedLoop()
{
    // Removed by identity rather than popped, so loops ending out of order still leave the stack
    // correct.
    t_loops.erase(std::remove(t_loops.begin(), t_loops.end(), this), t_loops.end());
}

int NestedLoop::depth()
{
    return int(t_loops.size());
}

namespace {

// Whether the loop belongs to `object`: its owner lies in it, or it has no known owner.
bool belongs(bool owned, const QObject* owner, const QObject* object)
{
    // An ownerless loop belongs to every object; an owned loop whose owner has been destroyed
    // belongs to none.
    return !owned || (owner && liesIn(owner, object));
}

} // namespace

bool NestedLoop::runningFor(const QObject* object)
{
    return outerLevelFor(object) >= 0;
}

int NestedLoop::outerLevelFor(const QObject* object)
{
    int level = -1;
    for (const NestedLoop* loop : t_loops)
        if (belongs(loop->m_owned, loop->m_owner.data(), object) && (level < 0 || loop->m_level < level))
            level = loop->m_level;
    return level;
}

int NestedLoop::outerLevelOfOthers(const QObject* object)
{
    int level = -1;
    for (const NestedLoop* loop : t_loops)
        if (loop->m_owned && loop->m_owner && !liesIn(loop->m_owner.data(), object)
            && (level < 0 || loop->m_level < level))
            level = loop->m_level;
    return level;
}

const QObject* NestedLoop::ownerOfWindow(const QWidget* window)
{
    // Searched innermost first, so the innermost loop showing the window decides.
    for (auto it = t_loops.rbegin(); it != t_loops.rend(); ++it)
        if (window && (*it)->m_window.data() == window)
            return (*it)->m_owned ? (*it)->m_owner.data() : nullptr;
    return nullptr;
}

bool NestedLoop::unattended(const QObject* object)
{
    for (const Unattended& u : t_unattended)
        if (u.root && (!object || liesIn(object, u.root.data())))
            return true;
    return false;
}

quint64 NestedLoop::answeredAtOnce(const QObject* root)
{
    for (const Unattended& u : t_unattended)
        if (u.root.data() == root)
            return u.answered;
    return 0;
}

QString NestedLoop::lastAnsweredAtOnce(const QObject* root)
{
    for (const Unattended& u : t_unattended)
        if (u.root.data() == root)
            return u.last;
    return QString();
}

void NestedLoop::answerAtOnce(const QObject* root)
{
    // A null root, or one already covered by itself or a root it lies in, changes nothing.
    if (!root || unattended(root))
        return;
    // Entries whose root is gone are pruned before the new one goes in.
    t_unattended.erase(std::remove_if(t_unattended.begin(), t_unattended.end(),
                                      [](const Unattended& gone) { return gone.root.isNull(); }),
                       t_unattended.end());
    t_unattended.push_back({root, 0, QString()});
    // What is open now closes without an answer (innermost first); its caller goes on as if
    // the student had closed it.
    const std::vector<NestedLoop*> loops = t_loops;
    for (auto it = loops.rbegin(); it != loops.rend(); ++it) {
        const NestedLoop* loop = *it;
        QWidget* window = loop->m_window.data();
        // Skips loops that show no window and loops owned by something outside root; ownerless
        // loops are closed as well.
        if (!window || (loop->m_owned && !(loop->m_owner && liesIn(loop->m_owner.data(), root))))
            continue;
        qWarning("Closing: the window \"%s\" was closed without waiting for the student",
                 qUtf8Printable(window->windowTitle()));
        // A null object here notes the closing against every live root.
        noteAnsweredAtOnce(loop->m_owned ? loop->m_owner.data() : nullptr,
                           QStringLiteral("the window \"%1\"").arg(window->windowTitle()));
        // Not the dialog's own reject: a retry question takes its close button for Retry.
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->done(QDialog::Rejected);
        else
            window->close();
    }
}

void NestedLoop::showing(QWidget* window)
{
    // Only the innermost loop takes the window; with no loop running, the call does nothing.
    if (!t_loops.empty())
        t_loops.back()->m_window = window;
}

namespace {
thread_local quint64 t_boxesClosed = 0;
} // namespace

quint64 UiService::boxesClosed()
{
    return t_boxesClosed;
}

DialogResult UiService::messageBox(const QString& text, const QString& caption, MessageType type,
                                   MessageButtons buttons, QWidget* parent)
{
    // The guard counts the box as closed on every exit: answered by the student, answered at once,
    // or left by an exception.
    const auto closed = qScopeGuard([] { ++t_boxesClosed; });
    return unlessUnattended(
        parent, QStringLiteral("the box \"%1\"").arg(text),
        [&] { return showMessageBox(text, caption, type, buttons, parent); }, closeResult(buttons));
}

int UiService::execDialog(QDialog& dialog)
{
    return unlessUnattended(
        dialog.parentWidget(), QStringLiteral("the window \"%1\"").arg(dialog.windowTitle()),
        [&] { return runDialog(dialog); }, int(QDialog::Rejected));
}

QString UiService::saveFileName(const QString& title, const QString& filter, const QString& defaultSuffix,
                                QWidget* parent)
{
    return unlessUnattended(
        parent, QStringLiteral("the file question \"%1\"").arg(title),
        [&] { return askSaveFileName(title, filter, defaultSuffix, parent); }, QString());
}

void UiService::delay(int milliseconds)
{
    // delay never checks unattended: it always waits, inside a loop owned by the innermost
    // control.
    const NestedLoop loop;
    runDelay(milliseconds);
}

void UiService::processPendingEvents(const QObject* owner)
{
    const NestedLoop loop(owner);
    QCoreApplication::processEvents();
}

void UiService::pauseWork(int milliseconds, const QObject* owner)
{
    // Zero or negative waits return at once, without opening a loop.
    if (milliseconds <= 0)
        return;
    const NestedLoop loop(owner);
    QEventLoop wait;
    QTimer::singleShot(milliseconds, &wait, &QEventLoop::quit);
    // ExcludeUserInputEvents holds key and mouse input back until the wait ends; the timer,
    // parented to wait, quits it.
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

QList<DialogResult> buttonResults(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok: return {ResultOk};
    case MessageButtons::OkCancel: return {ResultOk, ResultCancel};
    case MessageButtons::YesNo: return {ResultYes, ResultNo};
    case MessageButtons::YesNoCancel: return {ResultYes, ResultNo, ResultCancel};
    case MessageButtons::RetryCancel: return {ResultRetry, ResultCancel};
    case MessageButtons::AbortRetryIgnore: return {ResultAbort, ResultRetry, ResultIgnore};
    case MessageButtons::YesCancel: return {ResultYes, ResultCancel};
    }
    // Reached only for a value outside the enum.
    return {ResultOk};
}

DialogResult closeResult(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok: return ResultOk;
    case MessageButtons::YesNo: return ResultNo;
    case MessageButtons::AbortRetryIgnore: return ResultAbort;
    // OkCancel, YesNoCancel, RetryCancel and YesCancel all close with Cancel.
    default: return ResultCancel;
    }
}

QString standardCaption(MessageType type)
{
    switch (type) {
    case MessageType::Information: return QStringLiteral("Information");
    case MessageType::Warning: return QStringLiteral("Warning");
    case MessageType::Error: return QStringLiteral("Error");
    case MessageType::Confirmation: return QStringLiteral("Confirm");
    case MessageType::Plain: break;
    }
    const QString name = QGuiApplication::applicationDisplayName();
    // A plain box uses the display name, or the application name when that is empty.
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

UiService::~UiService()
{
    // Destroying the installed service sends current back to the Qt one instead of a destroyed
    // instance.
    if (g_current == this)
        g_current = nullptr;
}

UiService& UiService::current()
{
    if (g_current)
        return *g_current;
    // Built on first use, and only if current is called with no service set.
    static QtUiService qt;
    return qt;
}

UiService* UiService::setCurrent(UiService* service)
{
    UiService* previous = g_current;
    g_current = service;
    return previous;
}

void UiService::showMessage(const QString& text, QWidget* parent)
{
    messageBox(text, QString(), MessageType::Plain, MessageButtons::Ok, parent);
}

void UiService::showInformation(const QString& text, QWidget* parent)
{
    messageBox(text, QString(), MessageType::Information, MessageButtons::Ok, parent);
}

void UiService::showWarning(const QString& text, QWidget* parent)
{
    messageBox(text, QString(), MessageType::Warning, MessageButtons::Ok, parent);
}

void UiService::showError(const QString& text, QWidget* parent)
{
    messageBox(text, QString(), MessageType::Error, MessageButtons::Ok, parent);
}

bool UiService::confirm(const QString& text, QWidget* parent)
{
    // An unattended confirmation answers No, so confirm returns false.
    return messageBox(text, QString(), MessageType::Confirmation, MessageButtons::YesNo, parent) == ResultYes;
}

// Remembers whatever has the keyboard at construction; null when nothing has.
KeyboardComesBack::KeyboardComesBack() : m_widget(QApplication::focusWidget()) {}

KeyboardComesBack::~KeyboardComesBack()
{
    QWidget* w = m_widget.data();
    // Nothing to do when the widget is gone, hidden or disabled, or already has the keyboard.
    if (!w || !w->isVisible() || !w->isEnabled() || QApplication::focusWidget() == w)
        return;
    // Its window is activated first, so the keyboard comes back to it at once.
    if (!w->isActiveWindow())
        w->activateWindow();
    w->setFocus(Qt::OtherFocusReason);
}

} // namespace rir::ui
