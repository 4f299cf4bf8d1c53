// The solutions and feedback messages an answer object keeps: "solution" children, the
// "msgright" and "defmsgwrong" messages (made on first use) and the "msgwrong" list. The
// answer objects read, write, show and rename them through this one piece.
#pragma once

#include "problem/RIRDom.h"
#include "problem/RIRMessage.h"
#include "problem/RIRNamedObject.h"
#include "problem/RIRSolution.h"

#include <functional>
#include <memory>
#include <vector>

namespace rir {

class TTDXAnswerLists {
public:
    // Makes every message of the lists (an object hooks its own name resolvers in).
    std::function<std::unique_ptr<TTDXMessage>()> MakeMessage;
    TTDXProblem* Problem = nullptr;

    std::vector<std::unique_ptr<TTDXSolution>> Solutions;
    std::vector<std::unique_ptr<TTDXMessage>> MsgWrong;
    std::unique_ptr<TTDXMessage> MsgRightMessage;
    std::unique_ptr<TTDXMessage> DefMsgWrongMessage;

    TTDXSolution* AddSolution(const QString& text);
    TTDXMessage* AddMsgWrong();
    // Made on first use; the right message is marked as a right-answer message.
    TTDXMessage* MsgRight();
    TTDXMessage* DefMsgWrong();

    void Clear();
    void SetProblem(TTDXProblem* problem);
    // Reads one child element of the object's element; false when it is none of the lists'.
    // A "msgwrong" with neither steps nor a condition is dropped unless keepEmpty.
    bool ReadChild(const TDomElement& child, bool keepEmpty);
    // Every "solution", "msgright" and "defmsgwrong" when they have steps, every "msgwrong".
    void WriteChildren(TDomElement& element) const;
    // The first "msgwrong" whose condition holds; then, with useDefault, "defmsgwrong" when
    // it has steps. Shown modal when asked; true when one was shown.
    bool ShowWrong(bool modal, int& popupResult, bool useList, bool useDefault);
    // "msgright" shown modally when it has steps; true then.
    bool ShowRight();
    void RenameStep(const QString& oldName, const QString& newName);
    // The solutions' expression texts joined by CR LF.
    QString SolutionTexts() const;

private:
    std::unique_ptr<TTDXMessage> newMessage() const;
};

// An answer object that keeps its lists in one TTDXAnswerLists: their access, their reading,
// the lists following the object's problem, and the showing of its messages and the renaming
// of the steps they list, which the lists do.
class TTDXAnswerListOwner : public TTDXNamedObject {
    Q_OBJECT
public:
    using TTDXNamedObject::TTDXNamedObject;

    int SolutionCount() const { return int(m_lists.Solutions.size()); }
    TTDXSolution* Solution(int index) const { return m_lists.Solutions.at(size_t(index)).get(); }
    // Appends a solution with that expression text; returns it.
    TTDXSolution* AddSolution(const QString& text) { return m_lists.AddSolution(text); }
    int MsgWrongCount() const { return int(m_lists.MsgWrong.size()); }
    TTDXMessage* MsgWrong(int index) const { return m_lists.MsgWrong.at(size_t(index)).get(); }
    // Appends a message made by the object's message maker; returns it.
    TTDXMessage* AddMsgWrong() { return m_lists.AddMsgWrong(); }
    // Made on first use; the right message is marked as a right-answer message.
    TTDXMessage* MsgRight() { return m_lists.MsgRight(); }
    TTDXMessage* DefMsgWrong() { return m_lists.DefMsgWrong(); }
    bool HasMsgRight() const { return m_lists.MsgRightMessage != nullptr; }
    bool HasDefMsgWrong() const { return m_lists.DefMsgWrongMessage != nullptr; }

    void SetProblem(TTDXProblem* problem) override;
    bool ShowWrongMessage(TTDXControlInfo& info, bool modal, int& popupResult) override;
    bool ShowDefaultWrongMessage(TTDXControlInfo& info, bool modal, int& popupResult) override;
    bool ShowRightMessage(TTDXControlInfo& info) override;
    void RenameElement(const QString& oldName, const QString& newName) override;
    bool ShowsSubName(const QString& subName) override { return IsAnswerSubName(subName); }

protected:
    // The lists' children of the object's element (other elements are skipped; other nodes are
    // logged as unknown). A "msgwrong" with neither steps nor a condition is dropped unless
    // keepEmptyWrong.
    void ReadListChildren(const TDomElement& element, bool keepEmptyWrong);

    TTDXAnswerLists m_lists;
};

} // namespace rir
