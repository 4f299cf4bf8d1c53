// TTDXDetour: the detour of a step in a guided problem: extra steps that explain the step
// in smaller pieces, shown only when the student asks for them.
#pragma once

#include "problem/RIRDom.h"

#include <QString>
#include <memory>
#include <vector>

namespace rir {

class TTDXStep;
class TTDXDetour;

class TTDXDetourStep {
public:
    explicit TTDXDetourStep(TTDXDetour* detour) : Detour(detour) {}
    TTDXDetour* Detour = nullptr;
    QString StepName;
};

class TTDXDetour {
public:
    explicit TTDXDetour(TTDXStep* step) : Step(step) {}

    TTDXStep* Step = nullptr;
    int Position = 0;

    void ReadXML(const TDomElement& element);
    void WriteXML(TDomElement& element) const;
    TTDXDetourStep* AddStep(const QString& name);
    void DeleteStep(int index);
    int StepCount() const { return int(m_entries.size()); }
    TTDXDetourStep* GetStep(int index) const { return m_entries[size_t(index)].get(); }
    int IndexOf(const QString& name) const;
    void RenameStep(const QString& oldName, const QString& newName);
    void RemoveStep(const QString& name);

private:
    std::vector<std::unique_ptr<TTDXDetourStep>> m_entries;
};

} // namespace rir
