// Socratic data of a step: the step shown after it, the hints offered there (each costs points
// and either adds a linked text to the step or leads to other steps) and the built-in hint that
// shows the complete solution. The problem keeps what the student chose in its socratic state
// (RIRSocraticState.h).
#pragma once

#include "problem/RIRDom.h"
#include "problem/RIRSocraticState.h"

#include <QString>
#include <memory>
#include <vector>

namespace rir {

class TTDXProblem;
class TTDXStep;
class TTDXElement;
class TTDXSocraticData;
class TCustomRichView;

class TTDXSocraticHint {
public:
    explicit TTDXSocraticHint(TTDXSocraticData* data);
    ~TTDXSocraticHint();

    TTDXSocraticData* Data = nullptr;
    QString Text;
    QString Summary;
    QString Nav;
    int Points = 0;
    bool Link = false;
    bool Used = false;
    // What the hint was charged when it was chosen (kept while it is used).
    int Charged = 0;
    QString Group;

    // The condition text (empty-is-zero); the host offers the hint only when it holds.
    const QString& ConditionText() const { return m_condition; }
    void SetConditionText(const QString& text) { m_condition = text; }
    // True for an empty condition; false when it does not hold or cannot be evaluated.
    bool IsConditionTrue() const;
    // Why the condition can never work (it does not read as an expression, or names no
    // object of the problem); empty when it may.
    QString ConditionFault() const;
    // How the log names the hint: its step and "hint \"Sub\"" or "hintinc 2" (its place among
    // the step's hints of that kind) ("Step <q>, hintinc 2").
    QString Label() const;
    // A hint that leads to steps (no link, not the restart, not the solution hint) whose
    // target names no step: it is never offered nor charged.
    bool LeadsNowhere() const;

    void ReadXML(const TDomElement& element);
    void Assign(const TTDXSocraticHint& source);
    bool IsSolution() const;
    TTDXProblem* GetProblem() const;
    QString GetText() const;
    QString GetSummary() const;
    // Points less what the hint's group already cost, not below 0.
    int GetRemainingPoints() const;
    // The cost actually charged: the points times the point multiplier (halves to even), less
    // what the hint's group was charged so far, for the solution hint no more than the points
    // still reachable on its path, and never more than the points left; not below 0.
    int GetPoints() const;
    // The student chose the hint: points and navigation are recorded and the hint's text is
    // added to the step, or the problem goes to the hint's steps.
    void Choose();
    // The printing counterpart of Choose.
    void RenderChoice(TCustomRichView* view);

    // The rich text of a chosen hint: the header with the summary and the points, and for a
    // linked hint the link to its target.
    QString ChoiceText(int points) const;

private:
    // Records what choosing the hint costs and where it leads; answers the points charged.
    int charge(TTDXProblem& problem);

    QString m_condition;
};

class TTDXSocraticData {
public:
    explicit TTDXSocraticData(TTDXStep* step);
    ~TTDXSocraticData();
    TTDXSocraticData(const TTDXSocraticData&) = delete;
    TTDXSocraticData& operator=(const TTDXSocraticData&) = delete;

    TTDXStep* Step = nullptr;
    QString NavTo;

    void ReadXML(const TDomElement& element);
    TTDXSocraticHint* AddHint(int index);
    TTDXSocraticHint* AddIncHint(int index);
    int HintCount() const { return int(m_hints.size()); }
    TTDXSocraticHint* GetHint(int index) const { return m_hints.at(size_t(index)).get(); }
    int IncHintCount() const { return int(m_incHints.size()); }
    TTDXSocraticHint* GetIncHint(int index) const { return m_incHints.at(size_t(index)).get(); }
    TTDXSocraticHint* ExtraHint() const { return m_extraHint.get(); }
    TTDXSocraticHint* SolutionHint() const { return m_solutionHint.get(); }
    TTDXSocraticHint* FindHint(const QString& nav) const;
    // The step named by the solution hint's target, or none.
    TTDXElement* GetSolutionStep() const;
    // The step shown after this one: `NavTo` when it names a step, else empty.
    QString NextStepName() const;
    void ResetHints();
    // The step has no hints, placed no input controls, and leads nowhere else.
    bool IsSocraticEnd() const;

    // Most hints one step takes from a document.
    static constexpr int MaxHints = 1000;

private:
    std::vector<std::unique_ptr<TTDXSocraticHint>> m_hints;
    std::vector<std::unique_ptr<TTDXSocraticHint>> m_incHints;
    std::unique_ptr<TTDXSocraticHint> m_extraHint;
    std::unique_ptr<TTDXSocraticHint> m_solutionHint;
};

// The cost of points times a multiplier, rounded to the nearest integer with halves to even;
// bounded so that outside values can never overflow.
int SocraticRound(double value);

} // namespace rir
