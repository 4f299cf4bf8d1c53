// What the answer checking asks of particular object kinds beyond the operations every
// problem object has. A kind implements the interface next to TTDXNamedObject; the checking
// finds kinds by their element names and asks for the interface with dynamic_cast.
#pragma once

#include <QString>
#include <vector>

namespace rir {

class TTDXControlInfo;
class TTDXNamedObject;

// Element names of the kinds the checking tells apart.
namespace kindname {
inline constexpr char16_t InputField[] = u"field";
inline constexpr char16_t MultChoice[] = u"multchoice";
inline constexpr char16_t XYCursor[] = u"xycursor";
inline constexpr char16_t NumberLineCursor[] = u"nlcursor";
inline constexpr char16_t SDGrapher[] = u"sdgrapher";
inline constexpr char16_t Essay[] = u"essay";
inline constexpr char16_t AccountingTable[] = u"acctable";
inline constexpr char16_t DetourLink[] = u"detourlink";
} // namespace kindname

// What an answer object shows, in its control and on the answer sheet, for a correct answer
// that cannot be worked out for the values drawn: plain text, never typeset, and no answer
// made up in its place.
inline QString UnknownAnswerText()
{
    return QStringLiteral("!!ERROR");
}

// How an author's line about a correct answer that cannot be worked out ends: what the check
// (`checker`, "the numeric rule") does without it. No check that needs it grades `answer`;
// each tells the student so.
inline QString CannotCheckOutcome(const QString& checker, const QString& answer)
{
    return QStringLiteral("%1 cannot check %2 against it (each check reaching it tells the student so; Show Answer "
                          "ends the step)")
        .arg(checker, answer);
}

// How an author's line ends about one of a field's correct answers that cannot be worked out
// beside another that can (`checker`, "the numeric rule"): an answer another takes is right, and
// no check grades any other answer.
inline QString SkippedSolutionOutcome(const QString& checker)
{
    return QStringLiteral("%1 skips it in checking: an answer another solution takes is right, any other cannot be "
                          "checked (each check reaching it tells the student so; Show Answer ends the step)")
        .arg(checker);
}

// An answer field's own conditional wrong messages: the first whose condition holds is shown
// (modal when final) and its popup result returned; false with result 0 when none holds.
class AnswerFieldMessages {
public:
    virtual ~AnswerFieldMessages() = default;
    virtual bool ShowMsgWrong(TTDXControlInfo& info, bool final, int& result) = 0;
};

// The instruction line of a cursor or a student-drawing grapher for one placed control.
class ControlHelpText {
public:
    virtual ~ControlHelpText() = default;
    virtual void GetHelpText(TTDXControlInfo& info, QString& text) = 0;
};

// The instruction line of an accounting table: for this table alone (no list) or for all the
// tables of the step.
class TableHelpText {
public:
    virtual ~TableHelpText() = default;
    virtual void GetHelpText(const std::vector<TTDXNamedObject*>* tables, QString& text) = 0;
};

// A student-drawing grapher whose correct answer is one sample of many.
class SampleAnswerFlag {
public:
    virtual ~SampleAnswerFlag() = default;
    virtual bool SampleAnswer() const = 0;
};

} // namespace rir
