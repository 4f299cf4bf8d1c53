// TTDXInputObject: the base of graded answer objects that keep correct solutions and right
// and wrong feedback messages (fill-in, essay, accounting table, grapher, cursors). It reads
// and writes the "solution", "msgright", "defmsgwrong" and "msgwrong" children and the
// "maxtries" attribute, keeps the four flags the check cycle drives (finished, correct,
// checked, no response) and answers the properties "response", "output", "correct" and
// "incorrect". It makes no control: each kind makes and inspects its own.
#pragma once

#include "objects/RIRAnswerLists.h"
#include "problem/RIRNamedObject.h"

#include <memory>
#include <vector>

namespace rir {

class TTDXInputObject : public TTDXAnswerListOwner {
    Q_OBJECT
public:
    explicit TTDXInputObject(TTDXObjectHolder* owner);
    ~TTDXInputObject() override;

    // ---- fields ----
    // "maxtries"; 0 means the problem type's default.
    int MaxTries = 0;
    // No further input: the tries are used up, the answer was right, or the answer is shown.
    bool Finished = false;
    // Nothing has been entered.
    bool NoResponse = true;
    // The last check found the answer correct (the kinds' checks set it).
    bool Correct = false;
    // Checked (or stored) since the last reset.
    bool Checked = false;

    // ---- the kind's own operations ----
    // The student's answer as a value; a kind without one answers its name and ".response".
    virtual void GetResponse(Value& value);
    // The correct answer for display; a kind without one answers an empty text.
    virtual void GetOutput(Value& value);
    // A new message of the object's problem (kinds hook their own name resolvers into it).
    virtual std::unique_ptr<TTDXMessage> NewMessage();
    // The solutions' expression texts joined by CR LF, not expanded.
    virtual void GetSolutionTexts(QString& text);
    // Each solution evaluated and written as text, joined by CR LF; evaluation errors raise.
    virtual void GetSolutionValues(QString& text);

    // Stores the no-response flag; a change tells the problem (InputChanged) once.
    void SetEmpty(bool value);
    // A control that grew: its size becomes its minimum, and the rich view holding it as an
    // item is formatted again and the problem's frames laid out anew.
    void FitControl(QWidget* control);

    // ---- overridden operations ----
    void Clear() override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    int GetMaxTries() override;
    bool IsInputControl(TTDXControlInfo& info) override;
    // The object's own placement (no part named) is where it is answered, finished or not.
    static bool PlacedForAnswers(const TTDXControlInfo& info);
    bool IsEmpty(TTDXControlInfo& info) override;
    bool IsCorrect() override;
    bool IsFinished() override;
    TTDXCheckStatus CheckAnswer(TTDXControlInfo& info) override;
    void ResetAnswer() override;
    void ResetFinished() override;
    void ShowCorrectAnswer(TTDXControlInfo& info) override;
    void ClearAnswer(TTDXControlInfo& info) override;
    void ResetControl(TTDXControlInfo& info) override;
    void FinishControl(TTDXControlInfo& info) override;
    void GetCorrectAnswerXML(QString& xml) override;
    void GetResponseXML(QString& xml) override;
    bool IsProperty(const QString& propName) override;
    void GetPropertyValue(const QString& propName, Value& value) override;
    void GetPropertyText(const QString& propName, QString& text) override;

    // The control item of a rich text that shows one property of the named object.
    static QString PropertyControlXML(const QString& objectName, const QString& property);
};

} // namespace rir
