#include "platform/net/EventWait.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <limits>

namespace rir::net {

namespace {

thread_local int t_depth = 0;

struct DepthScope {
    DepthScope() { ++t_depth; }
    ~DepthScope() { --t_depth; }
};

constexpr int RepeatMs = 50;

QApplication* widgetApp() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

} // namespace

int EventWait::depth() { return t_depth; }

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
    DepthScope depthScope;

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
        loop.exec(QEventLoop::ExcludeUserInputEvents);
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
    for (QWidget* w : windows) {
        if (w->isWindow() && w->isEnabled() && w->windowType() != Qt::Desktop) {
            w->setEnabled(false);
            m_disabled.append(w);
        }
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
