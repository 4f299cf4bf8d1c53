// TTDXFillIn ("fillin"): a drop-down box in the text whose list holds choices (texts with
// references to other objects, plain or typeset as equations), one of which is correct. The
// student picks one; the check compares it with the correct one. TTDXFillInControl is the box:
// the picked text in an equation label, an arrow, and a list that drops below the box (or above
// it near the screen's bottom).
#pragma once

#include "equation/RIREqLabel.h"
#include "objects/RIRInputField.h"
#include "objects/RIRInputObject.h"
#include "platform/richview/ControlDescent.h"
#include "platform/ui/KeyUse.h"

#include <QFrame>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QToolButton;

namespace rir {

class TTDXFillIn;
class TfrmResponseHint;

class TTDXFillInChoice {
public:
    explicit TTDXFillInChoice(TTDXFillIn* owner);
    TTDXFillIn* Owner = nullptr;
    QString Value;
    std::unique_ptr<TTDXMessage> Msg;
};

class TTDXFillInControl;

// The dropped list of a box: one row per item, the first a blank one; owner-drawn.
class TTDXFillInListBox : public QWidget {
    Q_OBJECT
public:
    explicit TTDXFillInListBox(TTDXFillInControl* box);

    int ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(int index);
    int Count() const;
    QRect ItemRect(int index) const;
    int ItemHeight(int index) const;
    // The sum of the item heights.
    int ContentHeight() const;
    // The item under a point of the screen, or -1.
    int IndexAtGlobal(const QPoint& global) const;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    bool listEvent(QEvent* e);
    int indexAt(const QPoint& pos) const;
    TTDXFillInControl* m_box;
    int m_itemIndex = -1;
};

class TTDXFillInControl : public QFrame, public ControlDescent, public ui::KeyUser {
    Q_OBJECT
public:
    // While its list is open, Enter picks and Escape closes the list.
    bool UsesKeyItself(int key) const override { return m_dropped && ui::IsOpenListKey(key); }
    explicit TTDXFillInControl(TTDXFillIn* fillIn, QWidget* parent = nullptr);
    ~TTDXFillInControl() override;

    TTDXFillIn* FillIn() const { return m_fillIn.data(); }
    TTDXEqLabelField* Label() const { return m_label; }
    TTDXFillInListBox* List() const { return m_list; }
    QToolButton* ArrowButton() const { return m_arrow; }

    // The list's items: item 0 is the blank one.
    QStringList Items;
    QString BlankText = QStringLiteral(" ");
    int LabelMargin = 2;
    Qt::Alignment Alignment = Qt::AlignLeft;
    bool Formulas = false;
    bool InterpretFunctions = false;
    bool AutoSize = true;
    // Frame colours (set by the fill-in's frame style).
    QColor PanelColor = Qt::white;
    QColor BevelShadow, BevelLight, BorderColor;

    int SelectedIndex() const { return m_selectedIndex; }
    bool Dropped() const { return m_dropped; }
    bool JustClosed() const { return m_justClosed; }
    void SelectIndex(int index);
    void SetText(const QString& text);
    QString Text() const;
    void DropDown();
    void CloseUp(bool accept);
    void AcceptSelection();
    void AdjustSize();
    // The width and height one list item takes.
    QSize ItemSize(int index);
    // Draws a list item's text at x, top.
    void DrawItem(QPainter& painter, int index, const QRect& rect, bool selected);

    std::optional<int> descent() const override;

    // Shows or hides the response hint as a mouse entering or leaving would.
    void ShowResponseHint();
    void HideResponseHint();
    TfrmResponseHint* ResponseHint() const { return m_hint.get(); }

    std::function<void(TTDXFillInControl* sender)> OnSelectionChange;
    // A character typed while the list is closed; true when it was handled.
    std::function<bool(TTDXFillInControl* sender, int key)> OnKeyPress;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class TTDXFillInListBox;
    bool boxEvent(QEvent* e);
    bool filterEvent(QObject* watched, QEvent* e);
    // The list's window takes no keyboard, yet a platform may make it the active window all
    // the same (one without a window manager does, also once it has closed): the window that
    // holds the box takes the activation back, so that the keys go on to the box and Tab on
    // from it.
    void takeActivationBack();
    bool finished() const;
    void placeLabel();
    int frameExtent() const { return 3; }
    void step(int delta);
    int itemStartingWith(const QKeyEvent& e) const;

    QPointer<TTDXFillIn> m_fillIn;
    TTDXEqLabelField* m_label = nullptr;
    TTDXFillInListBox* m_list = nullptr;
    QToolButton* m_arrow = nullptr;
    std::unique_ptr<TfrmResponseHint> m_hint;
    std::unique_ptr<TTDXEqLabel> m_measure; // typesets list items in formula mode
    int m_selectedIndex = -1;
    // The list's highlight before it dropped down, and where the drop put it.
    int m_indexBeforeDrop = -1;
    int m_indexOnDrop = -1;
    bool m_justClosed = false;
    bool m_dropped = false;
};

class TTDXFillIn : public TTDXInputObject {
    Q_OBJECT
public:
    explicit TTDXFillIn(TTDXObjectHolder* owner);
    ~TTDXFillIn() override;

    static const QStringList& AlignNames();

    int CorrectIndex = -1;
    int Chosen = -1;
    std::vector<int> Order;
    bool Shuffle = false;
    bool ReviewLoaded = false;
    bool UseFormulas = false;
    bool InterpretFunctions = false;
    int Align = 0;

    int ChoiceCount() const { return int(m_choices.size()); }
    TTDXFillInChoice* Choice(int index) const { return m_choices.at(size_t(index)).get(); }
    TTDXFillInChoice* AddChoice(const QString& value);
    void SetCorrectIndex(int index);
    // Draws the order when its length is not the choice count.
    void DrawOrder();
    // A choice's text with references expanded (empty for none or an index outside). Where
    // they cannot be, the text as written, named once, with `failed` set.
    QString ChoiceText(int index, bool* failed = nullptr);
    QString ResponseText();
    // The correct choice's text: "!!ERROR" where it cannot be worked out (a key the student
    // cannot choose from what is shown).
    QString OutputText();
    void SetFrameStyle(TTDXFillInControl* box);
    // Enter: check when every input holds an answer, else the next input.
    bool HandleKeyPress(TTDXFillInControl* box, int key);

    // The longest review-data order a reader takes (far above any list a person picks from).
    static constexpr int MaxChoices = 1000;

    void GetResponse(Value& value) override;
    void GetOutput(Value& value) override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void LogDocumentMistakes() override;
    void SetProblem(TTDXProblem* problem) override;
    void Evaluate() override;
    void ClearComputedValue() override;
    void Clear() override;
    void ResetAnswer() override;
    QWidget* CreateControl(TCustomRichView* richView, const QStringList& params, const QString& propName) override;
    void InitControl(TCustomRichView* richView, QWidget* control, int& vShift) override;
    int GetMaxTries() override;
    bool IsInputControl(TTDXControlInfo& info) override;
    bool IsEmpty(TTDXControlInfo& info) override;
    TTDXCheckStatus CheckAnswer(TTDXControlInfo& info) override;
    void StoreResponse(TTDXControlInfo& info) override;
    void ShowCorrectAnswer(TTDXControlInfo& info) override;
    void ClearAnswer(TTDXControlInfo& info) override;
    void ResetControl(TTDXControlInfo& info) override;
    void FinishControl(TTDXControlInfo& info) override;
    bool ShowWrongMessage(TTDXControlInfo& info, bool modal, int& popupResult) override;
    bool ShowRightMessage(TTDXControlInfo& info) override;
    std::unique_ptr<TDomElement> WriteReviewData(TDomElement& root) override;
    void ReadReviewData(const TDomElement& element) override;

private:
    void initBox(TTDXFillInControl& box);
    void initLabel(TTDXEqLabelField& label);
    std::vector<std::unique_ptr<TTDXFillInChoice>> m_choices;
    // The "choicesource" as read, checked once the document is read.
    QString m_choiceSource;
    // Whether the choices of the source were taken (it was read before this fill-in).
    bool m_choicesTaken = false;
};

} // namespace rir
