// Windows: the windows section of a problem document. Steps are grouped into windows, and
// every step of a window is shown in that window's frame.
#pragma once

#include "problem/RIRElement.h"
#include "problem/RIRMessage.h"
#include "problem/RIRProblem.h"
#include "problem/RIRStep.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

namespace rir {

class TTDXWindowManager;

class TTDXWindow : public TTDXElement {
public:
    explicit TTDXWindow(TTDXWindowManager* manager);
    ~TTDXWindow() override;

    int StepCount() const { return int(m_steps.size()); }
    TTDXStep* GetStep(int index) const { return m_steps[size_t(index)].get(); }
    int IndexOfStep(const QString& name) const;
    void MoveStep(int from, int to);
    void DeleteStep(TTDXStep* step);
    // Places the steps named in order (detour steps after their step) at the front.
    void ReorderSteps(const QStringList& names);

    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void RenameElement(const QString& oldName, const QString& newName) override;
    void RenameObject(const QString& oldName, const QString& newName) override;
    void ElementRemoved(const QString& name) override;
    void AfterLoad() override;

private:
    friend class TTDXWindowManager;
    std::vector<std::unique_ptr<TTDXStep>> m_steps;
};

class TTDXWindowManager : public TTDXElement {
public:
    explicit TTDXWindowManager(TTDXProblem* problem);
    ~TTDXWindowManager() override;

    int WindowCount() const { return int(m_windows.size()); }
    TTDXWindow* GetWindow(int index) const { return m_windows[size_t(index)].get(); }
    TTDXWindow* AddWindow();
    // The windows are searched from the last; in each, the first step of that name.
    TTDXStep* FindStep(const QString& name) const;
    void DeleteStep(TTDXStep* step);
    void ImportSteps(TTDXProblem* exercise);
    void ReorderSteps();
    // Deletes the controller's display actions of every step listed in a detour.
    void RemoveDetourActions();
    // The first step of the window that has a detour listing the name, or none.
    static TTDXStep* FindDetourOwner(TTDXWindow* window, const QString& name);

    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void Import(TTDXProblem* source) override;
    void RenameElement(const QString& oldName, const QString& newName) override;
    void RenameObject(const QString& oldName, const QString& newName) override;
    void ElementRemoved(const QString& name) override;
    void AfterLoad() override;

    // Hook for the text part of importing steps (loading the exercise's text through this
    // problem so that its objects are copied); without one, the exercise's text is taken as
    // it is.
    std::function<QString(TTDXStep* step, TTDXProblem* exercise, TTDXStep* source)> OnImportStepText;

private:
    std::vector<std::unique_ptr<TTDXWindow>> m_windows;
    bool m_reordering = false;
};

} // namespace rir
