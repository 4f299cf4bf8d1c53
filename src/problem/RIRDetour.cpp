/*
 * Keeps a detour's list of step names as owned entries in m_entries, read from and written as
 * <step name=...> child elements. Names are matched with ascii::equal: IndexOf and RemoveStep act
 * on the first match only, while RenameStep renames every match.
 */
#include "problem/RIRDetour.h"

#include "platform/AsciiCase.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/DocumentReading.h"
#include "problem/RIRProblem.h"
#include "problem/RIRStep.h"

namespace rir {

void TTDXDetour::ReadXML(const TDomElement& element)
{
    for (const auto& childPtr : element.children()) {
        const xml::XmlNode& child = *childPtr;
        if (!child.isElement() || !ascii::equal(child.name(), u"step"))
            continue;
        const QString name = child.getAttribute(u"name");
        // Each <step> child adds an entry, even a repeated name, and entries already in the list
        // stay, since nothing is cleared first.
        AddStep(QString())->StepName = name;
        // A detour step that is not there stops the detour with an error box.
        DocumentReading::NoteName(child, QStringLiteral("name"), name, [problem = Step ? Step->GetProblem() : nullptr, name] {
            // Without an owning step or its problem, no reason is given and the name passes.
            return !problem || problem->FindStep(name)
                ? QString()
                : NamesNothingReason(name, QStringLiteral("step"),
                                     QStringLiteral("the detour shows an error there and the problem cannot be completed"));
        });
    }
}

void TTDXDetour::WriteXML(TDomElement& element) const
{
    for (const auto& entry : m_entries)
        element.appendElement(QStringLiteral("step"))->setAttribute(QStringLiteral("name"), entry->StepName);
}

TTDXDetourStep* TTDXDetour::AddStep(const QString& name)
{
    // Each entry points back to this detour.
    auto entry = std::make_unique<TTDXDetourStep>(this);
    entry->StepName = name;
    m_entries.push_back(std::move(entry));
    return m_entries.back().get();
}

void TTDXDetour::DeleteStep(int index)
{
    // An index out of range, such as the -1 that IndexOf returns for a name not found, deletes
    // nothing.
    if (index >= 0 && index < StepCount())
        m_entries.erase(m_entries.begin() + index);
}

int TTDXDetour::IndexOf(const QString& name) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (ascii::equal(m_entries[i]->StepName, name))
            return int(i);
    return -1;
}

void TTDXDetour::RenameStep(const QString& oldName, const QString& newName)
{
    for (const auto& entry : m_entries)
        if (ascii::equal(entry->StepName, oldName))
            entry->StepName = newName;
}

void TTDXDetour::RemoveStep(const QString& name)
{
    DeleteStep(IndexOf(name));
}

} // namespace rir
