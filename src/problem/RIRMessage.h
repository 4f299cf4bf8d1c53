// TTDXMessage: a feedback message: the names of the steps whose text a popup shows, and a
// condition that decides whether the message applies.
#pragma once

#include "expr/RIRExpr.h"
#include "problem/RIRDom.h"

#include <QString>
#include <QStringList>

namespace rir {

class TTDXProblem;
class TCustomRichView;

class TTDXMessage {
public:
    explicit TTDXMessage(TTDXProblem* problem);

    TTDXProblem* Problem() const { return m_problem; }
    void SetProblem(TTDXProblem* problem) { m_problem = problem; }

    QStringList Steps;
    int Width = 70;
    int Height = 0;
    bool IsCorrectMessage = false;

    // The condition's text; evaluated with empty-is-zero.
    const QString& ConditionText() const { return m_condition; }
    void SetConditionText(const QString& text) { m_condition = text; }

    // Problem, steps, condition and sizes; not the right-answer mark.
    void Assign(const TTDXMessage& source);
    void ReadXML(const TDomElement& element);
    void WriteXML(TDomElement& element) const;

    int StepCount() const { return int(Steps.size()); }
    // Whether a step it names is a step of its problem (a right answer's message that shows
    // none is no message: the right answer shows what it shows without one).
    bool ShowsAnyStep() const;
    // Where a message element stands in its document, for the lines that name it: the step
    // or object that holds it and the elements in between ("Step <q>, msgcorrect").
    static QString Place(const TDomElement& element);
    QString GetStep(int index) const { return Steps.at(index); }
    void ClearSteps() { Steps.clear(); }
    // The step names as comma text.
    QString GetStepsText() const;
    void RenameStep(const QString& oldName, const QString& newName);
    bool IsEmpty() const;
    bool IsConditionTrue() const;

    // Handlers an object hooks into its messages' conditions, so that an object reference
    // in a condition ("@A1.iscorrect") names a part of that object. Not copied by Assign.
    TTDXObjectCallEvent OnConditionObjectCall;
    TTDXObjectParsedEvent OnConditionObjectParsed;

    // Shows the message's steps in a popup over the problem's display panel (closing the
    // problem's open popup first). Modal: the popup's result (123 when the student asked for
    // help); otherwise 0 at once.
    int Show(bool modal);
    // Renders the steps into a view: an editor is cleared first, another view is appended to.
    void RenderSteps(TCustomRichView* view);

private:
    // Read with a document: a condition that does not read is named in the load log.
    void logUnreadableCondition(TTDXProblem& problem, const TDomElement& element) const;
    // A condition that reads but fails for the values drawn is named where the message stands.
    void nameFailingCondition(const std::exception& e) const;

    TTDXProblem* m_problem = nullptr;
    QString m_condition;
    // Where the message was read (Place), empty for one made in code.
    QString m_place;
};


} // namespace rir
