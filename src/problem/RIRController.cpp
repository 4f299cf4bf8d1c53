/*
 * Holds a problem's ordered step actions and walks them. Advance runs the action at Index and
 * reports whether the walk stops there, unless a detour taken earlier still has steps to show;
 * past the last action it sets the problem's final state. A display action shows its named step
 * through the problem. The detour stack holds the steps whose detours are being walked;
 * AdvanceDetour moves the top one on and pops those that are finished. Only display actions are
 * read from and written to the document.
 */
#include "problem/RIRController.h"

#include "problem/DocumentReading.h"

#include "platform/AsciiCase.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRDetour.h"
#include "problem/RIRProblem.h"
#include "problem/RIRWindowManager.h"

namespace rir {

TTDXAction::TTDXAction(TTDXController* controller) : TTDXElement(controller) {}

// ---------------------------------------------------------------- TTDXDisplayAction

void TTDXDisplayAction::ReadXML(const TDomElement& element)
{
    StepName = element.getAttribute(u"step");
}

void TTDXDisplayAction::WriteXML(TDomElement& element)
{
    element.setAttribute(QStringLiteral("step"), StepName);
}

void TTDXDisplayAction::RenameElement(const QString& oldName, const QString& newName)
{
    if (ascii::equal(StepName, oldName))
        StepName = newName;
}

bool TTDXDisplayAction::Execute()
{
    TTDXProblem* problem = GetProblem();
    // Without a problem, Execute reports a stop.
    return problem ? problem->ShowStep(StepName, QString(), false) : true;
}

// ---------------------------------------------------------------- TTDXController

TTDXController::TTDXController(TTDXProblem* problem) : TTDXElement(problem) {}

TTDXController::~TTDXController()
{
    // The detour stack holds plain step pointers; it is emptied before the actions are destroyed.
    m_detourStack.clear();
    m_actions.clear();
}

void TTDXController::ReadXML(const TDomElement& element)
{
    TTDXProblem* problem = GetProblem();
    for (const auto& childPtr : element.children()) {
        const xml::XmlNode& child = *childPtr;
        if (child.isElement() && ascii::equal(child.name(), u"display")) {
            auto action = std::make_unique<TTDXDisplayAction>(this);
            action->ReadXML(child);
            // A display naming no step shows nothing there; one without the attribute (a
            // misspelled one) is named as written.
            if (problem && child.getAttribute(u"step").isEmpty())
                problem->LogMistake(child.hasAttribute(u"step")
                                        ? QStringLiteral("Controller, display step \"\": no step of that name; nothing is "
                                                         "shown there")
                                        : QStringLiteral("Controller, display %1: no step attribute; nothing is shown there")
                                              .arg(WrittenAttributes(child)),
                                    TTDXProblem::msPerLoad);
            // A display with an empty step is still kept, so it holds its place in the order.
            m_actions.push_back(std::move(action));
        } else if (problem) {
            problem->LogUnknownNode(child);
        }
    }
}

void TTDXController::WriteXML(TDomElement& element)
{
    // Only display actions are written; actions of other kinds added through AddAction are not
    // saved.
    for (const auto& action : m_actions)
        if (dynamic_cast<TTDXDisplayAction*>(action.get()))
            action->WriteXML(*element.appendElement(QStringLiteral("display")));
}

void TTDXController::RenameElement(const QString& oldName, const QString& newName)
{
    for (const auto& action : m_actions)
        action->RenameElement(oldName, newName);
}

void TTDXController::AddAction(std::unique_ptr<TTDXAction> action)
{
    m_actions.push_back(std::move(action));
}

int TTDXController::FindActionByStep(const QString& name) const
{
    for (size_t i = 0; i < m_actions.size(); ++i)
        if (auto* display = dynamic_cast<TTDXDisplayAction*>(m_actions[i].get()))
            if (ascii::equal(display->StepName, name))
                return int(i);
    return -1;
}

void TTDXController::DeleteAction(int index)
{
    // An out-of-range index is ignored; after a removal the problem reorders its steps.
    if (index < 0 || index >= ActionCount())
        return;
    m_actions.erase(m_actions.begin() + index);
    if (TTDXProblem* problem = GetProblem())
        problem->ReorderSteps();
}

void TTDXController::RemoveStep(const QString& name)
{
    const int index = FindActionByStep(name);
    if (index >= 0)
        DeleteAction(index);
}

void TTDXController::GetStepNames(QStringList& list) const
{
    list.clear();
    for (const auto& action : m_actions) {
        QString name;
        // Every action adds a name, so the list has one entry per action, in order.
        action->GetStepName(name);
        list << name;
    }
}

TTDXStep* TTDXController::PopDetour()
{
    if (m_detourStack.empty())
        return nullptr;
    TTDXStep* step = m_detourStack.back();
    m_detourStack.pop_back();
    return step;
}

void TTDXController::ForgetStep(const TTDXElement* step)
{
    // Removes every entry for the step, so a step that goes is never resumed as a detour.
    m_detourStack.erase(std::remove_if(m_detourStack.begin(), m_detourStack.end(),
                                       [step](TTDXStep* s) { return static_cast<const TTDXElement*>(s) == step; }),
                        m_detourStack.end());
}

bool TTDXController::AdvanceDetour(bool& stop)
{
    TTDXProblem* problem = GetProblem();
    for (;;) {
        TTDXStep* step = TopDetour();
        if (!step)
            return false;
        TTDXDetour* detour = step->GetDetour();
        // Position is the index of the detour step shown last. With 3 steps and Position 2, the
        // next would be 3, so the detour is popped and the loop tries the one below it.
        const int position = detour->Position + 1;
        if (position < detour->StepCount()) {
            const QString name = detour->GetStep(position)->StepName;
            detour->Position = position;
            stop = problem ? problem->ShowStep(name, QString(), false) : true;
            return true;
        }
        PopDetour();
    }
}

bool TTDXController::Advance()
{
    TTDXProblem* problem = GetProblem();
    if (Index < ActionCount()) {
        bool stop = false;
        // Detour steps come before the action at Index, and Index does not move while a detour has
        // steps left.
        if (AdvanceDetour(stop))
            return stop;
        const bool shownAndStops = m_actions[size_t(Index)]->Execute();
        const bool testMode = problem && problem->TestMode;
        const bool unroll = problem && problem->Unroll();
        // In a normal run the action's own result decides; unrolled outside test mode, the walk
        // stops only after the last action (with 3 actions, at Index 2); in test mode it never
        // stops on an action.
        if (!testMode && !unroll)
            stop = shownAndStops;
        else if (!testMode)
            stop = Index == ActionCount() - 1;
        else
            stop = false;
        // Index moves on even when the walk stops, so the next Advance runs the following action.
        ++Index;
        return stop;
    }
    // Past the end, a test run outside review waits for input; any other run is complete. Either
    // way the walk stops.
    if (problem)
        problem->SetState(problem->TestMode && !problem->ReviewMode ? psWaitingInput : psComplete);
    return true;
}

int TTDXController::GetProgress() const
{
    // Index * 100 / (ActionCount + 1), rounded to the nearest integer with halves to even.
    const long long num = static_cast<long long>(Index) * 100;
    const long long den = static_cast<long long>(ActionCount()) + 1;
    long long q = num / den;
    const long long r = num % den;
    // With Index 1 and 3 actions: 100/4 = 25. With 7 actions, Index 1 gives 12 remainder 4, an
    // exact half with q even, so 12; Index 3 gives 37 remainder 4, q odd, so 38. Because of the
    // +1, the last index shows 75 for 3 actions, not 100.
    if (2 * r > den || (2 * r == den && (q % 2) != 0))
        ++q;
    return int(q);
}

} // namespace rir
