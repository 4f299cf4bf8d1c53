/*
 * Keeps a mutex-guarded list of panels and turns each application focus change into a custom event
 * posted to every listed panel. Register hooks the focus signal first and drops a panel from the
 * list when it is destroyed. Panels read the focused widget through ActiveControl when they handle
 * the notice.
 */
#include "host/ActiveControlManager.h"

#include <QApplication>
#include <QCoreApplication>

#include <algorithm>

namespace rir {

TActiveControlManager& TActiveControlManager::instance()
{
    // The instance is created on first use and never deleted.
    static auto* manager = new TActiveControlManager();
    return *manager;
}

void TActiveControlManager::Register(QWidget* panel)
{
    if (!panel)
        return;
    // Hooking is retried on each Register until a QApplication exists.
    HookScreen();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_panels.push_back(panel);
    }
    // A direct connection removes the panel in the destroying thread, before any later focus
    // change could post to it.
    connect(panel, &QObject::destroyed, this, [this](QObject* gone) { Unregister(gone); }, Qt::DirectConnection);
}

void TActiveControlManager::Unregister(QObject* panel)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Only the first listing is removed, so a panel registered twice must be destroyed or
    // unregistered twice to leave the list.
    auto it = std::find(m_panels.begin(), m_panels.end(), panel);
    if (it != m_panels.end())
        m_panels.erase(it);
}

QWidget* TActiveControlManager::ActiveControl() const
{
    return QApplication::focusWidget();
}

void TActiveControlManager::HookScreen()
{
    // m_hooked is set only after the connection succeeds, so a call made before the application
    // exists can be repeated later.
    if (m_hooked || !qApp)
        return;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    connect(app, &QApplication::focusChanged, this, [this](QWidget*, QWidget*) { ActiveControlChanged(); });
    m_hooked = true;
}

void TActiveControlManager::ActiveControlChanged()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (QObject* p : m_panels) {
        auto* w = static_cast<QWidget*>(p);
        // A panel whose destruction has begun no longer counts as a widget.
        if (!qobject_cast<QWidget*>(p) || !w->testAttribute(Qt::WA_WState_Created))
            continue;
        // The posted event is delivered in the panel's own thread; Qt frees it after delivery.
        QCoreApplication::postEvent(p, new QEvent(noticeType()));
    }
}

int TActiveControlManager::RegisteredCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return int(m_panels.size());
}

} // namespace rir
