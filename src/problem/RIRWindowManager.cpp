/*
 * Keeps a problem's windows, each owning its steps in display order, and the manager owns the
 * windows. ReadXML builds a window from each <window> child and a step from each <step> child,
 * logging any other node; WriteXML writes the same shape back. Rename, removal and AfterLoad
 * notices pass from the manager to each window and then to each step. The manager's ReorderSteps
 * first deletes the controller's actions for detour steps, then reorders every window by the
 * controller's step names. ImportSteps copies text from an exercise into the steps flagged
 * ImportText.
 */
#include "problem/RIRWindowManager.h"

#include "problem/DocumentReading.h"

#include "platform/AsciiCase.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/RIRController.h"
#include "problem/RIRDetour.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRSocratic.h"
#include "problem/RVControlIterator.h"
#include "platform/richview/CustomRichView.h"

#include <QHash>
#include <QScopedValueRollback>
#include <unordered_map>
#include <unordered_set>

namespace rir {

// ---------------------------------------------------------------- TTDXWindow

TTDXWindow::TTDXWindow(TTDXWindowManager* manager) : TTDXElement(manager) {}

TTDXWindow::~TTDXWindow() = default;

// Names compare case-insensitively in ASCII, and the first match wins; -1 means no step has that
// name.
int TTDXWindow::IndexOfStep(const QString& name) const
{
    for (size_t i = 0; i < m_steps.size(); ++i)
        if (ascii::equal(m_steps[i]->Name(), name))
            return int(i);
    return -1;
}

void TTDXWindow::MoveStep(int from, int to)
{
    // Equal or out-of-range indexes do nothing. `to` counts after the removal: with A,B,C,
    // MoveStep(0,2) removes A to leave B,C, then inserts it at 2, giving B,C,A.
    if (from == to || from < 0 || from >= StepCount() || to < 0 || to >= StepCount())
        return;
    std::unique_ptr<TTDXStep> step = std::move(m_steps[size_t(from)]);
    m_steps.erase(m_steps.begin() + from);
    m_steps.insert(m_steps.begin() + to, std::move(step));
}

void TTDXWindow::DeleteStep(TTDXStep* step)
{
    auto it = std::find_if(m_steps.begin(), m_steps.end(), [step](const auto& s) { return s.get() == step; });
    if (it == m_steps.end())
        return;
    // The name is copied while the step is still alive, because the step is destroyed before the
    // removal notice goes out.
    const QString name = step->Name();
    TTDXProblem* problem = GetProblem();
    // The step is unregistered before it is destroyed; the other elements then hear of the removal
    // by name, and only when the step had one.
    if (problem)
        problem->UnregisterElement(step);
    std::unique_ptr<TTDXStep> doomed = std::move(*it);
    m_steps.erase(it);
    doomed.reset();
    if (problem && !name.isEmpty())
        problem->ElementRemoved(name);
}

void TTDXWindow::ReorderSteps(const QStringList& names)
{
    // The steps named in order come first, each followed by the steps of its detour
    // (recursively); the others keep their relative order after them. Each step is placed
    // once: a detour that lists a step already placed does not move it again, so circular
    // detours end.
    QHash<QString, TTDXStep*> byName;
    // Keys are lower-cased so that the names match case-insensitively; with duplicate names, the
    // first step in the window wins.
    for (const auto& step : m_steps) {
        const QString key = ascii::toLower(step->Name());
        if (!byName.contains(key))
            byName.insert(key, step.get());
    }
    std::unordered_set<const TTDXStep*> placed;
    std::vector<TTDXStep*> order;
    struct Frame {
        TTDXStep* step;
        int next;
    };
    std::vector<Frame> detours;
    const auto place = [&](TTDXStep* step) {
        if (!step || !placed.insert(step).second)
            return;
        // The depth is the number of detour frames open: a named step gets 0, its detour's entries
        // 1, their detours' entries 2.
        step->DetourDepth = int(detours.size());
        order.push_back(step);
        if (step->HasDetour())
            detours.push_back({step, 0});
    };
    // Names matching no step give null, which place ignores.
    for (const QString& name : names) {
        place(byName.value(ascii::toLower(name), nullptr));
        // The detours are walked depth-first with an explicit stack. With names [A], A's detour
        // listing B,C and B's listing D, the order is A(0), B(1), D(2), C(1).
        while (!detours.empty()) {
            Frame& top = detours.back();
            TTDXDetour* detour = top.step->GetDetour();
            if (top.next >= detour->StepCount()) {
                detours.pop_back();
                continue;
            }
            // The frame's index is advanced before place runs, because place may push a new frame
            // onto the stack.
            const QString entry = detour->GetStep(top.next++)->StepName;
            place(byName.value(ascii::toLower(entry), nullptr));
        }
    }
    // When no named step is in this window, its order is left as it is.
    if (order.empty())
        return;
    std::vector<std::unique_ptr<TTDXStep>> reordered;
    reordered.reserve(m_steps.size());
    // This maps each step to its current slot; a slot is null once its step has moved into
    // `reordered`.
    std::unordered_map<const TTDXStep*, size_t> at;
    for (size_t i = 0; i < m_steps.size(); ++i)
        at.emplace(m_steps[i].get(), i);
    for (TTDXStep* step : order)
        reordered.push_back(std::move(m_steps[at[step]]));
    // Steps that were not placed follow in their old relative order, skipping the slots already
    // moved out.
    for (auto& step : m_steps)
        if (step)
            reordered.push_back(std::move(step));
    m_steps = std::move(reordered);
}

void TTDXWindow::ReadXML(const TDomElement& element)
{
    SetName(element.getAttribute(u"name"));
    for (const auto& childPtr : element.children()) {
        const xml::XmlNode& child = *childPtr;
        if (!child.isElement() || !ascii::equal(child.name(), u"step")) {
            // A window holds steps only: anything else (a step's message written beside the
            // steps) is skipped, and named.
            if (TTDXProblem* problem = GetProblem())
                problem->LogUnknownNode(child);
            continue;
        }
        auto step = std::make_unique<TTDXStep>(this);
        // The step's text leaves the tree as it is read: its names are gathered first. A
        // socratic hint's condition is checked with the hint.
        const auto who = [&child] { return QStringLiteral("Step <%1>").arg(child.getAttribute(u"name")); };
        static const QStringList checkedWithTheHint{QStringLiteral("cond")};
        DocumentReading::NoteTexts(who, child, checkedWithTheHint);
        {
            // The reading object exists only while this one step reads its attributes.
            const AttributeReading reading(GetProblem(), child, who);
            step->ReadXML(child);
        }
        // The problem hears of the element once the step is fully read, before the step joins the
        // window.
        if (const TTDXProblem* problem = step->GetProblem())
            problem->ElementRead(child);
        m_steps.push_back(std::move(step));
    }
}

void TTDXWindow::WriteXML(TDomElement& element)
{
    // Mirrors ReadXML: a name attribute, then one <step> per step in the current order.
    element.setAttribute(QStringLiteral("name"), Name());
    for (const auto& step : m_steps)
        step->WriteXML(*element.appendElement(QStringLiteral("step")));
}

void TTDXWindow::RenameElement(const QString& oldName, const QString& newName)
{
    for (const auto& step : m_steps)
        step->RenameElement(oldName, newName);
}

void TTDXWindow::RenameObject(const QString& oldName, const QString& newName)
{
    for (const auto& step : m_steps)
        step->RenameObject(oldName, newName);
}

void TTDXWindow::ElementRemoved(const QString& name)
{
    for (const auto& step : m_steps)
        step->ElementRemoved(name);
}

void TTDXWindow::AfterLoad()
{
    for (const auto& step : m_steps)
        step->AfterLoad();
}

// ---------------------------------------------------------------- TTDXWindowManager

TTDXWindowManager::TTDXWindowManager(TTDXProblem* problem) : TTDXElement(problem) {}

TTDXWindowManager::~TTDXWindowManager() = default;

TTDXWindow* TTDXWindowManager::AddWindow()
{
    m_windows.push_back(std::make_unique<TTDXWindow>(this));
    return m_windows.back().get();
}

TTDXStep* TTDXWindowManager::FindStep(const QString& name) const
{
    // Windows are searched from the last, so when two windows hold the same name, the later
    // window's step is found.
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
        const int index = (*it)->IndexOfStep(name);
        if (index >= 0)
            return (*it)->GetStep(index);
    }
    return nullptr;
}

void TTDXWindowManager::DeleteStep(TTDXStep* step)
{
    // A null step, or one with no window, is ignored.
    if (step && step->GetWindow())
        step->GetWindow()->DeleteStep(step);
}

void TTDXWindowManager::ImportSteps(TTDXProblem* exercise)
{
    TTDXProblem* problem = GetProblem();
    if (!problem || !exercise)
        return;
    TTDXObjectManager* objects = problem->ObjectManager();
    // The object manager's Exercise points at the exercise only during this loop; the rollback
    // restores its previous value on return.
    const QScopedValueRollback importing(objects->Exercise, exercise);
    for (const auto& window : m_windows) {
        for (int i = 0; i < window->StepCount(); ++i) {
            TTDXStep* step = window->GetStep(i);
            if (!step->ImportText)
                continue;
            // The exercise's step is found by this step's name; when it is missing, an error is
            // shown, this step keeps its text and the loop goes on.
            TTDXStep* source = exercise->FindStep(step->Name());
            if (!source) {
                problem->ShowError(QStringLiteral("Could not find step <") + step->Name()
                                   + QStringLiteral("> in exercise to import into GS"));
                continue;
            }
            // The step holds the source's text before the hook, or else the problem's
            // ImportStepText, sets its final text.
            step->SetText(source->Text());
            if (OnImportStepText)
                step->SetText(OnImportStepText(step, exercise, source));
            else
                step->SetText(problem->ImportStepText(exercise, source->Text()));
        }
    }
}

void TTDXWindowManager::RemoveDetourActions()
{
    TTDXProblem* problem = GetProblem();
    TTDXController* controller = problem ? problem->Controller() : nullptr;
    // Without a problem or a controller, nothing is deleted.
    if (!controller)
        return;
    for (const auto& window : m_windows)
        for (int i = 0; i < window->StepCount(); ++i) {
            TTDXStep* step = window->GetStep(i);
            if (!step->HasDetour())
                continue;
            TTDXDetour* detour = step->GetDetour();
            for (int e = 0; e < detour->StepCount(); ++e) {
                // Each detour entry removes at most one action per pass: the one the controller
                // finds for that step name.
                const int action = controller->FindActionByStep(detour->GetStep(e)->StepName);
                if (action >= 0)
                    controller->DeleteAction(action);
            }
        }
}

void TTDXWindowManager::ReorderSteps()
{
    // A call made while a reorder is running returns at once; the rollback clears the flag however
    // this call ends.
    if (m_reordering)
        return;
    const QScopedValueRollback reordering(m_reordering, true);
    RemoveDetourActions();
    TTDXProblem* problem = GetProblem();
    QStringList names;
    // Without a controller the name list stays empty, and every window then keeps its order.
    if (problem && problem->Controller())
        problem->Controller()->GetStepNames(names);
    for (const auto& window : m_windows)
        window->ReorderSteps(names);
}

TTDXStep* TTDXWindowManager::FindDetourOwner(TTDXWindow* window, const QString& name)
{
    if (!window)
        return nullptr;
    for (int i = 0; i < window->StepCount(); ++i) {
        TTDXStep* step = window->GetStep(i);
        if (step->HasDetour() && step->GetDetour()->IndexOf(name) >= 0)
            return step;
    }
    return nullptr;
}

void TTDXWindowManager::ReadXML(const TDomElement& element)
{
    for (const auto& childPtr : element.children()) {
        const xml::XmlNode& child = *childPtr;
        if (!child.isElement() || !ascii::equal(child.name(), u"window")) {
            if (TTDXProblem* problem = GetProblem())
                problem->LogUnknownNode(child);
            continue;
        }
        // Windows are appended in document order, so reading into a manager that already has
        // windows adds to them.
        AddWindow()->ReadXML(child);
    }
}

void TTDXWindowManager::WriteXML(TDomElement& element)
{
    for (const auto& window : m_windows)
        window->WriteXML(*element.appendElement(QStringLiteral("window")));
}

void TTDXWindowManager::Import(TTDXProblem* source)
{
    // Importing copies only step text; the windows and steps themselves are not changed.
    ImportSteps(source);
}

void TTDXWindowManager::RenameElement(const QString& oldName, const QString& newName)
{
    // Each rename or removal notice reaches every step of every window.
    for (const auto& window : m_windows)
        window->RenameElement(oldName, newName);
}

void TTDXWindowManager::RenameObject(const QString& oldName, const QString& newName)
{
    for (const auto& window : m_windows)
        window->RenameObject(oldName, newName);
}

void TTDXWindowManager::ElementRemoved(const QString& name)
{
    for (const auto& window : m_windows)
        window->ElementRemoved(name);
}

void TTDXWindowManager::AfterLoad()
{
    for (const auto& window : m_windows)
        window->AfterLoad();
}

} // namespace rir
