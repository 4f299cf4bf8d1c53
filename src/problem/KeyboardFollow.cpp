#include "problem/KeyboardFollow.h"

#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <QApplication>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QWidget>

namespace rir {

namespace {

// Lives on the panel it follows (and goes with it); the problem drops it when it goes first.
class KeyboardFollower : public QObject {
public:
    KeyboardFollower(TTDXProblem& problem, QWidget* panel) : QObject(panel), m_problem(&problem), m_panel(panel)
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { moved(now); });
    }
    QWidget* panel() const { return m_panel; }

private:
    void moved(QWidget* now)
    {
        if (!now || !m_panel || !m_panel->isAncestorOf(now) || m_queued)
            return;
        // Once the turn of work that moved the keyboard is done, so that nothing being built
        // or torn down is looked at.
        m_queued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_queued = false;
                TTDXProblem& p = *m_problem;
                if (p.DisplayPanel() == m_panel && !p.Busy() && !p.Printing && p.ObjectManager())
                    p.UpdateFrameHighlight();
            },
            Qt::QueuedConnection);
    }

    TTDXProblem* m_problem;
    QPointer<QWidget> m_panel;
    bool m_queued = false;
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
