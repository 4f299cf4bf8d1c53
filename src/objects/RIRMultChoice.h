// TTDXMultChoice ("multchoice"): a list of answers, each a piece of rich text, shown in a drawn
// order in which fixed answers keep their place. The student picks one answer (or several with
// "multianswers"); the check compares the pick with the answers' correct marks, and the pick
// goes into review data and comes back from it. The object makes the choice panel, a summary
// panel (".hint") and labels that show a property; the controls live in RIRMultChoiceControl.h.
#pragma once

#include "problem/RIRMessage.h"
#include "problem/RIRNamedObject.h"

#include <memory>
#include <vector>

namespace rir {

class TTDXMultChoice;
class TTDXMCControl;

class TTDXMCAnswer {
public:
    explicit TTDXMCAnswer(TTDXMultChoice* owner);

    TTDXMultChoice* Owner = nullptr;
    // The answer's rich text: the XML text of its "rvxml" element, empty when there is none.
    QString Text;
    // Keeps its display position when the order is drawn.
    bool Fixed = false;
    // Checked in multi-answer mode.
    bool Selected = false;
    std::unique_ptr<TTDXMessage> Msg;

    bool Correct() const { return m_correct; }
    // In single-answer mode the mark moves here from every other answer; in multi-answer mode
    // only this one is set.
    void SetCorrect(bool on);
    // The mark as read, without the single-answer rule.
    void StoreCorrect(bool on) { m_correct = on; }

private:
    bool m_correct = false;
};

class TTDXMultChoice : public TTDXNamedObject {
    Q_OBJECT
public:
    enum TDistractor { dtNone = 0, dtLetter = 1, dtNumber = 2 };

    explicit TTDXMultChoice(TTDXObjectHolder* owner);
    ~TTDXMultChoice() override;

    // ---- fields ----
    int Columns = 1;
    TDistractor Distractor = dtLetter;
    int MaxTries = 0;
    // Order[p] is the index of the answer shown at display position p; empty until drawn.
    std::vector<int> Order;
    // The chosen answer's index in single-answer mode; -1 for none.
    int Chosen = -1;
    bool Finished = false;
    bool Correct = false;
    bool ReviewLoaded = false;
    bool DistposTop = false;
    bool DistalignCenterLeft = false;
    bool MultiAnswers = false;

    TTDXMessage* DefMsg() const { return m_defMsg.get(); }
    // The right-answer message, made with the problem on first use.
    TTDXMessage* MsgRight();
    bool HasMsgRight() const { return m_msgRight != nullptr; }

    // The most answers an object reads (from a document) or takes from review data; far above
    // what a person picks from, low enough that a panel of them is quickly laid out.
    static constexpr int MaxAnswers = 500;

    // ---- answers ----
    // Appends a new answer, or inserts it at `index`; the first answer of an empty list is
    // marked correct.
    TTDXMCAnswer* AddAnswer(int index = -1);
    int AnswerCount() const { return int(m_answers.size()); }
    TTDXMCAnswer* GetAnswer(int index) const;
    // The answer with the highest index whose mark is set, or 0 when none is marked.
    int CorrectIndex() const;

    // ---- order and labels ----
    // Draws the order unless its length is the answer count.
    void EnsureOrder();
    void ResetOrder() { Order.clear(); }
    // The display position of an answer (-1 when absent); draws the order first if needed.
    int DisplayPosition(int answer);
    // The answer at a display position, or nullptr.
    TTDXMCAnswer* AnswerAt(int position);
    // The label of a display position: "A", "2" or "the third choice".
    QString PositionLabel(int position) const;
    // "A." or "2."; empty when answers carry no labels.
    QString ShortLabel(int position) const;
    QString AnswerLabel(int answer);
    QString CorrectLabels();
    QString ChosenLabels();
    void GetResponseValue(Value& value);
    // The rich-text items of an answer's text, one per line; empty when the text is not a
    // "rvxml" document.
    QString AnswerItems(int answer) const;
    QString BuildResponseSummary();
    // The hint text of the choice panel after finishing.
    QString ResponseHintText();

    // Fills the panel from the answers in display order.
    void RefreshControl(TTDXMCControl* control);

    // ---- overridden operations ----
    void GetValueText(QString& text) override;
    void SetProblem(TTDXProblem* problem) override;
    void GetCorrectAnswerXML(QString& xml) override;
    void GetResponseXML(QString& xml) override;
    void RenameElement(const QString& oldName, const QString& newName) override;
    bool IsCorrect() override { return Correct; }
    bool IsFinished() override { return Finished; }
    void ResetValue() override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void PlaceControl(TCustomRichView* richView, TRVControlItemInfo& item) override;
    void Evaluate() override;
    void ClearComputedValue() override;
    void Clear() override;
    void ResetAnswer() override;
    QWidget* CreateControl(TCustomRichView* richView, const QStringList& params, const QString& propName) override;
    int GetMaxTries() override;
    bool IsInputControl(TTDXControlInfo& info) override;
    bool IsEmpty(TTDXControlInfo& info) override;
    TTDXCheckStatus CheckAnswer(TTDXControlInfo& info) override;
    void StoreResponse(TTDXControlInfo& info) override;
    void ShowCorrectAnswer(TTDXControlInfo& info) override;
    void ClearAnswer(TTDXControlInfo& info) override;
    void ResetControl(TTDXControlInfo& info) override;
    bool ShowWrongMessage(TTDXControlInfo& info, bool modal, int& popupResult) override;
    bool ShowDefaultWrongMessage(TTDXControlInfo& info, bool modal, int& popupResult) override;
    bool ShowRightMessage(TTDXControlInfo& info) override;
    void FinishControl(TTDXControlInfo& info) override;
    std::unique_ptr<TDomElement> WriteReviewData(TDomElement& root) override;
    void ReadReviewData(const TDomElement& element) override;
    void RenameObject(const QString& oldName, const QString& newName) override;
    bool IsProperty(const QString& propName) override;
    bool ShowsSubName(const QString& subName) override { return IsAnswerSubName(subName); }
    void GetPropertyValue(const QString& propName, Value& value) override;
    void GetPropertyText(const QString& propName, QString& text) override;
    void GetHintOffset(QWidget* control, int& offset, bool& found) override;

private:
    static TTDXMCControl* choicePanel(TTDXControlInfo& info);
    void placeLabel(TCustomRichView* richView, QWidget* label);
    bool showMessage(TTDXMessage* msg, bool modal, int& popupResult);
    std::vector<std::unique_ptr<TTDXMCAnswer>> m_answers;
    std::unique_ptr<TTDXMessage> m_defMsg;
    std::unique_ptr<TTDXMessage> m_msgRight;
};

} // namespace rir
