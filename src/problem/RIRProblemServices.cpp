// The services a problem offers its objects: number formatting and reading with the
// problem's settings, lists of objects, points, and the one interaction window.
#include "problem/KeyboardFollow.h"
#include "platform/LogCaught.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRGraphToolWindow.h"
#include "problem/RIRVariable.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>
#include <QTimer>
#include <QWidget>
#include <array>
#include <utility>

namespace rir {

namespace {

std::array<TTDXInteractionWindowFactory, 2>& interactionFactories()
{
    static std::array<TTDXInteractionWindowFactory, 2> factories;
    return factories;
}

// Gives the keyboard back to the problem when the student closes its interaction window (the
// window had the keyboard then, so the keys would go nowhere): the problem's window becomes
// active again and the first answer box of the step takes the keys, as after a feedback popup.
// Keys the student typed while the window was going (held while its animation ran, and so
// still addressed to it) follow the keyboard into the problem, in their order.
class KeyboardBackOnClose : public QObject {
public:
    KeyboardBackOnClose(QWidget* window, TTDXProblem* problem) : QObject(window), m_problem(problem)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        auto* window = static_cast<QWidget*>(parent());
        if (watched == window->windowHandle() && window->windowHandle())
            return heldKey(*window, e);
        if (watched != window)
            return false;
        if (e->type() == QEvent::Show) {
            m_owed = false;
            // The keys reach the window's system window first, before any of its widgets.
            if (QWindow* handle = window->windowHandle(); handle && handle != m_handle) {
                m_handle = handle;
                handle->installEventFilter(this);
            }
        } else if (e->type() == QEvent::WindowDeactivate) {
            // Closing the active window deactivates it first, in the same turn of the loop.
            m_justLeft = true;
            QTimer::singleShot(0, this, [this] { m_justLeft = false; });
        } else if (e->type() == QEvent::Hide && (m_justLeft || QApplication::activeWindow() == watched)) {
            // Hidden while it had the keyboard (on some platforms it is still the active one).
            m_owed = true;
            QTimer::singleShot(0, this, guarded("Giving the keyboard back to the problem", [this] { giveBack(); }));
        }
        return false;
    }

private:
    // Once per closing: a second time would move the keyboard on from a box a held key filled.
    void giveBack()
    {
        if (std::exchange(m_owed, false))
            KeyboardBackToFirstInput(*m_problem);
    }

    // A key addressed to the window after it was hidden goes where the keyboard went.
    bool heldKey(QWidget& window, QEvent* e)
    {
        if ((e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) || window.isVisible())
            return false;
        giveBack();
        QWidget* panel = m_problem->DisplayPanel();
        QWidget* keys = panel ? panel->window()->focusWidget() : nullptr;
        if (keys && keys->isVisible()) {
            const auto* key = static_cast<QKeyEvent*>(e);
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                           ushort(key->count()));
            QCoreApplication::sendEvent(keys, &copy);
        }
        return true;
    }

    // The problem frees its window, and this with it, before it goes.
    TTDXProblem* m_problem;
    QPointer<QWindow> m_handle;
    bool m_justLeft = false;
    // Hidden while it had the keyboard, which has not gone back yet.
    bool m_owed = false;
};

} // namespace

QString TTDXProblem::FormatNumber(const QString& format, double x)
{
    return FormatNumberRec(ScanNumberText(format), x);
}

QString TTDXProblem::FormatNumberRec(const TKvNumberFormat& record, double x) const
{
    TKvNumberFormat copy = record;
    copy.SIGrouping = SICommaFormatting;
    copy.SIChar = SICommaChar;
    copy.DecimalComma = SICommaDecimal;
    return FormatNumberByRecord(copy, x, CurrencyType);
}

double TTDXProblem::ParseNumber(const QString& text) const
{
    return ParseNumberText(text, CurrencyType);
}

QString TTDXProblem::GetThousandsSeparator() const
{
    return SICommaFormatting ? QString(SICommaChar) : QStringLiteral(",");
}

void TTDXProblem::listObjectsIf(TTDXObjectList& list, const std::function<bool(TTDXNamedObject*)>& test) const
{
    if (!m_objectManager)
        return;
    for (int i = 0; i < m_objectManager->ObjectCount(); ++i) {
        TTDXNamedObject* object = m_objectManager->GetObject(i);
        if (test(object))
            list.emplace_back(object->Name(), object);
    }
}

void TTDXProblem::ListVariables(TTDXObjectList& list) const
{
    ListObjectsOfClass<TTDXVariable>(list);
}

void TTDXProblem::ClearArrayValues()
{
    if (m_objectManager)
        m_objectManager->ClearArrayValues();
}

bool TTDXProblem::HasEssay() const
{
    return m_objectManager && m_objectManager->HasEssay();
}

bool TTDXProblem::HasAccountingTable() const
{
    return m_objectManager && m_objectManager->HasAccountingTable();
}

TTDXNamedObject* TTDXProblem::FindEssay() const
{
    if (!m_objectManager)
        return nullptr;
    for (const auto& info : m_objectManager->Controls())
        if (info->NamedObject && info->NamedObject->ElementName.compare(u"essay", Qt::CaseInsensitive) == 0)
            return info->NamedObject;
    return nullptr;
}

void TTDXProblem::AddPossiblePoints(int points)
{
    if (!Printing)
        TotalAnswerPoints += points;
}

double TTDXProblem::GetTotalScore() const
{
    return m_objectManager ? m_objectManager->GetTotalScore() : 0.0;
}

void TTDXProblem::SetInteractionWindowFactory(TTDXInteractionWindowKind kind, TTDXInteractionWindowFactory factory)
{
    interactionFactories()[size_t(kind)] = std::move(factory);
}

void TTDXProblem::FreeInteractionWindow()
{
    if (m_interactionWindow)
        delete m_interactionWindow.data();
    m_interactionWindow.clear();
}

void TTDXProblem::showInteractionWindow(TTDXInteractionWindowKind kind, QObject* graph, QWidget* graphControl)
{
    if (m_interactionWindow && m_interactionKind != kind)
        FreeInteractionWindow();
    if (!m_interactionWindow) {
        const TTDXInteractionWindowFactory& make = interactionFactories()[size_t(kind)];
        if (!make)
            return;
        m_interactionWindow = make(graph, graphControl);
        m_interactionKind = kind;
        if (m_interactionWindow)
            new KeyboardBackOnClose(m_interactionWindow.data(), this);
    } else if (auto* tool = dynamic_cast<TTDXGraphToolWindow*>(m_interactionWindow.data())) {
        tool->BindGraph(graph, graphControl);
    }
    // Opened by the student's click on the graph, the window takes the keyboard: the arrow keys
    // work its sliders at once.
    if (m_interactionWindow) {
        m_interactionWindow->show();
        m_interactionWindow->activateWindow();
    }
}

void TTDXProblem::ShowInteractionsWindow(QObject* graph, QWidget* graphControl)
{
    showInteractionWindow(TTDXInteractionWindowKind::Interactions, graph, graphControl);
}

void TTDXProblem::ShowDataGrapherWindow(QObject* graph, QWidget* graphControl)
{
    showInteractionWindow(TTDXInteractionWindowKind::DataGrapher, graph, graphControl);
}

} // namespace rir
