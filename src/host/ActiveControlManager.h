// The one process-wide watcher of the keyboard focus for every problem panel: panels register
// when they are made, and each focus change posts every live registered panel a notice, so
// that each asks for the active control on its own thread when the notice arrives.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <mutex>
#include <vector>

namespace rir {

class TActiveControlManager : public QObject {
    Q_OBJECT
public:
    // The notice posted to each registered panel (no parameters).
    static constexpr int WM_ACTIVECONTROLCHANGED = 1308;
    static QEvent::Type noticeType() { return QEvent::Type(QEvent::User + WM_ACTIVECONTROLCHANGED); }

    static TActiveControlManager& instance();

    // Lists the panel (twice when registered twice) and forgets it when it is freed.
    void Register(QWidget* panel);
    // Removes the first listing of the panel.
    void Unregister(QObject* panel);
    // The widget holding the keyboard focus, or none.
    QWidget* ActiveControl() const;
    // Installs the focus-change handler once.
    void HookScreen();
    // Posts the notice to every listed panel that has a window and is not being destroyed.
    void ActiveControlChanged();

    int RegisteredCount() const;
    bool Hooked() const { return m_hooked; }

private:
    TActiveControlManager() = default;
    mutable std::mutex m_lock;
    std::vector<QObject*> m_panels;
    bool m_hooked = false;
};

} // namespace rir
