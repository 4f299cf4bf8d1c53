// TTDXController: the controller section of a problem document, the script of the display:
// display actions run one at a time when the problem asks for its next step, with the
// detours a guided problem has started.
#pragma once

#include "problem/RIRElement.h"

#include <memory>
#include <vector>

namespace rir {

class TTDXController;
class TTDXStep;

class TTDXAction : public TTDXElement {
public:
    explicit TTDXAction(TTDXController* controller);
    virtual void GetStepName(QString& name) = 0;
    // True when the display must stop after this action.
    virtual bool Execute() = 0;
};

class TTDXDisplayAction : public TTDXAction {
public:
    explicit TTDXDisplayAction(TTDXController* controller) : TTDXAction(controller) {}
    QString StepName;

    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void RenameElement(const QString& oldName, const QString& newName) override;
    void GetStepName(QString& name) override { name = StepName; }
    bool Execute() override;
};

class TTDXController : public TTDXElement {
public:
    explicit TTDXController(TTDXProblem* problem);
    ~TTDXController() override;

    int Index = 0;

    void Clear() override { Reset(); }
    void Reset() { Index = 0; }
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void RenameElement(const QString& oldName, const QString& newName) override;

    int ActionCount() const { return int(m_actions.size()); }
    TTDXAction* GetAction(int index) const { return m_actions[size_t(index)].get(); }
    void AddAction(std::unique_ptr<TTDXAction> action);
    int FindActionByStep(const QString& name) const;
    void DeleteAction(int index);
    void RemoveStep(const QString& name);
    void GetStepNames(QStringList& list) const;

    void PushDetour(TTDXStep* step) { m_detourStack.push_back(step); }
    TTDXStep* TopDetour() const { return m_detourStack.empty() ? nullptr : m_detourStack.back(); }
    TTDXStep* PopDetour();
    int DetourStackSize() const { return int(m_detourStack.size()); }
    // Continues the innermost detour; false when no detour step was shown.
    bool AdvanceDetour(bool& stop);
    // Runs the next action; true when the display is to stop here.
    bool Advance();
    int GetProgress() const;
    // Forgets a step that is being freed (it leaves the detour stack).
    void ForgetStep(const TTDXElement* step);

private:
    std::vector<std::unique_ptr<TTDXAction>> m_actions;
    std::vector<TTDXStep*> m_detourStack;
};

} // namespace rir
