/*
 * Keeps an answer object's solutions and feedback messages and shows, reads, writes and renames
 * them on its behalf. Every message is built through newMessage, so a MakeMessage hook, when set,
 * decides what kind of message each list holds. The msgright and defmsgwrong messages exist only
 * once their accessor or a read of their element has asked for them. ReadChild and WriteChildren
 * map child element names onto the lists, and SetProblem and RenameStep pass their change to every
 * solution and message held. TTDXAnswerListOwner forwards its overrides to its one
 * TTDXAnswerLists, and its ReadListChildren walks an element's children and hands each element to
 * the lists.
 */
#include "objects/RIRAnswerLists.h"

#include "platform/AsciiCase.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/DocumentReading.h"
#include "problem/RIRProblem.h"

#include <QStringList>

namespace rir {

std::unique_ptr<TTDXMessage> TTDXAnswerLists::newMessage() const
{
    // With no hook set, a plain message bound to the lists' current problem is made.
    return MakeMessage ? MakeMessage() : std::make_unique<TTDXMessage>(Problem);
}

TTDXSolution* TTDXAnswerLists::AddSolution(const QString& text)
{
    auto solution = std::make_unique<TTDXSolution>(Problem);
    solution->SetText(text);
    Solutions.push_back(std::move(solution));
    // The returned pointer stays valid when more solutions are added, since the vector moves only
    // the unique_ptrs and not the solutions.
    return Solutions.back().get();
}

TTDXMessage* TTDXAnswerLists::AddMsgWrong()
{
    MsgWrong.push_back(newMessage());
    return MsgWrong.back().get();
}

TTDXMessage* TTDXAnswerLists::MsgRight()
{
    // IsCorrectMessage is set only here, when the message is made, so it holds for the message's
    // whole life.
    if (!MsgRightMessage) {
        MsgRightMessage = newMessage();
        MsgRightMessage->IsCorrectMessage = true;
    }
    return MsgRightMessage.get();
}

TTDXMessage* TTDXAnswerLists::DefMsgWrong()
{
    if (!DefMsgWrongMessage)
        DefMsgWrongMessage = newMessage();
    return DefMsgWrongMessage.get();
}

void TTDXAnswerLists::Clear()
{
    Solutions.clear();
    MsgWrong.clear();
    // After reset, HasMsgRight and HasDefMsgWrong report false until the accessors make new
    // messages.
    MsgRightMessage.reset();
    DefMsgWrongMessage.reset();
}

void TTDXAnswerLists::SetProblem(TTDXProblem* problem)
{
    // Stored first, so messages made later by newMessage get the new problem too; solutions are
    // moved over with SetOwner rather than SetProblem.
    Problem = problem;
    for (const auto& s : Solutions)
        s->SetOwner(problem);
    for (const auto& m : MsgWrong)
        m->SetProblem(problem);
    if (MsgRightMessage)
        MsgRightMessage->SetProblem(problem);
    if (DefMsgWrongMessage)
        DefMsgWrongMessage->SetProblem(problem);
}

bool TTDXAnswerLists::ReadChild(const TDomElement& child, bool keepEmpty)
{
    const QString name = child.name();
    if (ascii::equal(name, u"solution")) {
        auto solution = std::make_unique<TTDXSolution>(Problem);
        solution->ReadXML(child);
        Solutions.push_back(std::move(solution));
    } else if (ascii::equal(name, u"msgright")) {
        // A second msgright or defmsgwrong element reads into the same message; it does not add
        // another one.
        MsgRight()->ReadXML(child);
    } else if (ascii::equal(name, u"defmsgwrong")) {
        DefMsgWrong()->ReadXML(child);
    } else if (ascii::equal(name, u"msgwrong")) {
        std::unique_ptr<TTDXMessage> message = newMessage();
        message->ReadXML(child);
        // Example: a msgwrong with no steps and condition "  " trims to empty and is dropped
        // unless keepEmpty; one with condition "x>1" and no steps is kept.
        if (keepEmpty || message->StepCount() > 0 || !message->ConditionText().trimmed().isEmpty())
            MsgWrong.push_back(std::move(message));
    } else {
        // False leaves the unknown child to the caller.
        return false;
    }
    return true;
}

void TTDXAnswerLists::WriteChildren(TDomElement& element) const
{
    for (const auto& s : Solutions)
        s->WriteXML(*element.appendElement(QStringLiteral("solution")));
    // A msgright or defmsgwrong without steps is not written, while every msgwrong is written even
    // when it has neither steps nor a condition.
    if (MsgRightMessage && MsgRightMessage->StepCount() > 0)
        MsgRightMessage->WriteXML(*element.appendElement(QStringLiteral("msgright")));
    if (DefMsgWrongMessage && DefMsgWrongMessage->StepCount() > 0)
        DefMsgWrongMessage->WriteXML(*element.appendElement(QStringLiteral("defmsgwrong")));
    for (const auto& m : MsgWrong)
        m->WriteXML(*element.appendElement(QStringLiteral("msgwrong")));
}

bool TTDXAnswerLists::ShowWrong(bool modal, int& popupResult, bool useList, bool useDefault)
{
    // Reset first, so the result is 0 whenever nothing is shown.
    popupResult = 0;
    if (useList)
        for (const auto& m : MsgWrong)
            if (m->IsConditionTrue()) {
                popupResult = m->Show(modal);
                return true;
            }
    // Whether the default has steps is judged by StepCount, while ShowRight asks ShowsAnyStep.
    if (useDefault && DefMsgWrongMessage && DefMsgWrongMessage->StepCount() > 0) {
        popupResult = DefMsgWrongMessage->Show(modal);
        return true;
    }
    return false;
}

bool TTDXAnswerLists::ShowRight()
{
    if (!MsgRightMessage || !MsgRightMessage->ShowsAnyStep())
        return false;
    // The popup result is not used; the right message is always shown modally.
    MsgRightMessage->Show(true);
    return true;
}

void TTDXAnswerLists::RenameStep(const QString& oldName, const QString& newName)
{
    if (MsgRightMessage)
        MsgRightMessage->RenameStep(oldName, newName);
    if (DefMsgWrongMessage)
        DefMsgWrongMessage->RenameStep(oldName, newName);
    for (const auto& m : MsgWrong)
        m->RenameStep(oldName, newName);
}

QString TTDXAnswerLists::SolutionTexts() const
{
    QStringList lines;
    for (const auto& s : Solutions)
        lines << s->Text();
    // Example: solutions "x+1" and "2x" give "x+1\r\n2x"; with no solutions the result is an empty
    // string.
    return lines.join(QStringLiteral("\r\n"));
}

// ---------------------------------------------------------------- TTDXAnswerListOwner

void TTDXAnswerListOwner::ReadListChildren(const TDomElement& element, bool keepEmptyWrong)
{
    for (const auto& childPtr : element.children()) {
        const xml::XmlNode& child = *childPtr;
        if (!child.isElement()) {
            // Non-element nodes such as text or comments are logged only when a problem is set;
            // either way they are skipped.
            if (Problem())
                Problem()->LogUnknownNode(child);
            continue;
        }
        // A message of another kind of part (a step's msgcorrect) is skipped: said, since the
        // steps it shows are then never shown.
        if (!m_lists.ReadChild(child, keepEmptyWrong)
            && (child.name().startsWith(u"msg", Qt::CaseInsensitive) || child.name().startsWith(u"defmsg", Qt::CaseInsensitive)))
            LogLoadMistake(PlaceInElement(element, child),
                           QStringLiteral("not one of msgright, msgwrong, defmsgwrong; the message is skipped, and the "
                                          "steps it displays are not shown by it"));
    }
}

void TTDXAnswerListOwner::SetProblem(TTDXProblem* problem)
{
    // The base class takes the problem first, then the lists follow it.
    TTDXNamedObject::SetProblem(problem);
    m_lists.SetProblem(problem);
}

bool TTDXAnswerListOwner::ShowWrongMessage(TTDXControlInfo&, bool modal, int& popupResult)
{
    return m_lists.ShowWrong(modal, popupResult, true, true);
}

bool TTDXAnswerListOwner::ShowDefaultWrongMessage(TTDXControlInfo&, bool modal, int& popupResult)
{
    // Passing useList false skips every msgwrong and goes straight to the default message.
    return m_lists.ShowWrong(modal, popupResult, false, true);
}

bool TTDXAnswerListOwner::ShowRightMessage(TTDXControlInfo&)
{
    return m_lists.ShowRight();
}

void TTDXAnswerListOwner::RenameElement(const QString& oldName, const QString& newName)
{
    m_lists.RenameStep(oldName, newName);
}

} // namespace rir
