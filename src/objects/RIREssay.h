// TTDXEssay ("essay"): a written answer that a person grades later. Its control is a small
// rich-text editor in the step's text, in which the student writes and can insert equations
// (equation editors standing in the text as control items named "$EQ"). A check only tells
// whether something was written; the answer is kept as rich-text XML, posted with the results
// and replayed from review data. An optional sample answer ("sampleanswermsg") is shown in a
// popup or in a read-only copy of the control.
#pragma once

#include "objects/RIRInputObject.h"

#include <QFrame>
#include <QPointer>
#include <memory>

namespace rir {

class PictureBudget;
class TTDXEssay;
class TTDXEqEditor;
class TRichViewEdit;
class TRichViewXML;
class TCustomRichView;

class TTDXEssayControl : public QFrame {
    Q_OBJECT
public:
    explicit TTDXEssayControl(TTDXEssay* essay, QWidget* parent = nullptr);
    ~TTDXEssayControl() override;

    static constexpr int MinHeight = 150;
    // Most equations one load makes; further ones are left out of the editor.
    static constexpr int MaxEquations = 500;
    // The longest answer text a load takes into the editor.
    static constexpr qsizetype MaxXmlLength = 2 * 1024 * 1024;
    // Most items (runs, equations, line starts) a paste of copied rich text inserts; more are
    // pasted as plain text.
    static constexpr int MaxPastedItems = 5000;

    TTDXEssay* Essay() const { return m_essay.data(); }
    TRichViewEdit* Editor() const { return m_editor; }
    TTDXEqEditor* ActiveEditor() const { return m_active.data(); }
    // "output" for the sample-answer display, empty for the answer box.
    QString PropertyName;

    // The text as rich-text XML (style names, no styles, no background), equations as their
    // linear text.
    QString GetXML();
    // Loads rich-text XML after what the editor holds; SetXML empties it first. A text longer
    // than MaxXmlLength, or one that does not read, is not loaded (false, the reason in `why`
    // when given).
    bool LoadXML(const QString& text, QString* why = nullptr);
    bool SetXML(const QString& text, QString* why = nullptr);
    void SetReadOnly(bool on);
    bool ReadOnly() const;
    // True when the text has no items, or one text item that is empty.
    bool IsEmpty() const;
    // A new equation editor at the caret, focused; none when it cannot be inserted.
    TTDXEqEditor* InsertEquation();
    void FitHeight();
    QColor BorderColor() const { return m_borderColor; }
    // Where a picture of the box may be cut across printed pages: the heights, in the box's
    // pixels, between the lines of its text (TRVReportHelper::LineBreaksMethod).
    Q_INVOKABLE QList<int> printLineBreaks() const;
    // Draws `part` of the box (its pixels) on paper: its border, and its text as text
    // (TRVReportHelper::DrawMethod).
    Q_INVOKABLE void printDraw(QPainter* painter, QRect part);

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

    // The selection as rich-text XML (the program's own clipboard form); empty without one.
    QByteArray SelectionXML();
    // Inserts copied rich-text XML at the caret, read with the limits of a load; false when
    // it does not read or holds nothing.
    bool PasteXML(const QByteArray& form);

private:
    TTDXEqEditor* CreateEquationEditor();
    // The writer and the reader of the answer's rich-text XML (equations as their text).
    void SetUpWriter(TRichViewXML& writer);
    void SetUpReader(TRichViewXML& reader, TCustomRichView* into);
    // The budget the pictures of the answer's rich text take from: the document's.
    PictureBudget& Pictures();
    void editorEntered(TTDXEqEditor* editor, bool in);
    // The answer's text or one of its equations got the keyboard.
    void keyboardEntered();
    // The student changed the text (or an equation in it): the problem is told, and the box
    // fits its height. A new layout alone (a resize, a load) changes no answer.
    void edited();
    // The equation gives the keyboard to the text, the caret just after it.
    void leaveEquation(TTDXEqEditor* editor);
    // The keyboard goes to the window's next control outside the answer that takes Tab.
    void focusPastThis();

    QPointer<TTDXEssay> m_essay;
    TRichViewEdit* m_editor = nullptr;
    QPointer<TTDXEqEditor> m_active;
    bool m_fitting = false;
    bool m_closing = false;
    int m_loadedEquations = 0;
    QColor m_borderColor = QColor(128, 128, 128);
    std::unique_ptr<PictureBudget> m_ownPictures;
};

class TTDXEssay : public TTDXInputObject {
    Q_OBJECT
public:
    explicit TTDXEssay(TTDXObjectHolder* owner);
    ~TTDXEssay() override;

    // The answer as rich-text XML.
    QString Response;
    TTDXMessage* SampleAnswer();
    bool HasSampleAnswer() const { return m_sample && !m_sample->IsEmpty(); }
    // The sample answer in a popup, or a message box when there is none.
    void ShowSampleAnswer();
    // The answer box this essay made last, or none.
    TTDXEssayControl* AnswerBox() const { return m_box.data(); }

    // The answer: its rich-text XML; the output: the sample answer's plain text.
    void GetResponse(Value& value) override;
    void GetOutput(Value& value) override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void SetProblem(TTDXProblem* problem) override;
    void RenameElement(const QString& oldName, const QString& newName) override;
    void RenameObject(const QString& oldName, const QString& newName) override {}
    void PlaceControl(TCustomRichView* richView, TRVControlItemInfo& item) override;
    QWidget* CreateControl(TCustomRichView* richView, const QStringList& params, const QString& propName) override;
    bool IsInputControl(TTDXControlInfo& info) override;
    // The answer box's editor: the box itself takes no keys.
    QWidget* GetFocusControl(TTDXControlInfo& info) override;
    // The middle of the essay box.
    void GetHintOffset(QWidget* control, int& offset, bool& found) override;
    bool IsEmpty(TTDXControlInfo& info) override;
    TTDXCheckStatus CheckAnswer(TTDXControlInfo& info) override;
    void StoreResponse(TTDXControlInfo& info) override;
    void ClearAnswer(TTDXControlInfo& info) override;
    // A done step's essay reads only, as a done answer field does: nothing typed into it
    // afterwards would be kept. Reset or cleared, it takes text again.
    void FinishControl(TTDXControlInfo& info) override;
    void ResetControl(TTDXControlInfo& info) override;
    std::unique_ptr<TDomElement> WriteReviewData(TDomElement& root) override;
    void ReadReviewData(const TDomElement& element) override;

private:
    // The answer box of a record: an essay control that is not the sample-answer display.
    TTDXEssayControl* answerBox(TTDXControlInfo& info) const;
    // Whether the answer box takes text: not in review mode, nor once its step is done.
    bool answerBoxReadOnly() const;
    // The saved answer shown in a box (a reason told once when it does not read), and the
    // answer a box holds: the saved one while the box holds what it showed of it.
    void showSavedAnswer(TTDXEssayControl& box);
    QString answerIn(TTDXEssayControl& box) const;
    std::unique_ptr<TTDXMessage> m_sample;
    QPointer<TTDXEssayControl> m_box;
    // The saved answer last shown, what its box showed of it, and the one told as not read.
    QString m_savedAnswer;
    QString m_savedAnswerShown;
    QString m_unreadAnswer;
};

} // namespace rir
