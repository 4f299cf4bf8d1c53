// TTDXInputField ("field"): the equation answer field. Its control, placed in a step's rich
// text, is an equation editor in which the student types; the field grades the answer against
// its solutions under one of eleven answer rules (by the answer evaluator, or by text for the
// rule "text"), shows its right and wrong messages and its correct answer, answers the
// properties "response", "output", "correct", "incorrect" and "input", and keeps its answer
// as review data. A control item that names a property gets a read-only equation label.
#pragma once

#include "equation/RIREqLabel.h"
#include "objects/RIRAnswerLists.h"
#include "problem/RIRAnswerKinds.h"
#include "problem/RIRNamedObject.h"

#include <QPointer>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace rir {

class TTDXInputField;
class TTDXEvaluator;
class TTDXExpr;
class TfrmResponseHint;

// The answer editor of a field: red corner mark and "You answered" rollover once the field
// is finished with a wrong answer; Enter and Ctrl+Tab move on through the problem's inputs.
class TTDXEqEditorField : public TTDXEqEditor {
    Q_OBJECT
public:
    explicit TTDXEqEditorField(TTDXInputField* field, QWidget* parent = nullptr);
    ~TTDXEqEditorField() override;

    TTDXInputField* InputField() const { return m_field.data(); }
    // The rollover hint while it exists (made on first use).
    TfrmResponseHint* Rollover() const { return m_rollover.get(); }
    // Whether the red corner mark is drawn: the field is finished with a wrong answer (or the
    // box kept a wrong check, below).
    bool ShowsWrongMark() const;
    // A box of a socratic question the student was led back to: its field is shown again in a
    // new box, and this one keeps what was checked in it, with its mark, whatever the field
    // takes later.
    void KeepAsChecked(bool wrong) { m_keptWrong = wrong; }
    bool KeptAsChecked() const { return m_keptWrong.has_value(); }
    // Whether the field has put its answer and looks into the box (it placed it): until then
    // the box holds nothing the student typed.
    bool Placed() const { return m_placed; }
    void SetPlaced() { m_placed = true; }
    // A box a print made (the field was printing): it shows what `shown`, the box of the
    // screen it stands for, shows when that box keeps its check.
    bool MadeForPrint() const { return m_madeForPrint; }
    void StandFor(TTDXEqEditorField* shown)
    {
        m_madeForPrint = true;
        m_standsFor = shown;
    }
    TTDXEqEditorField* StandsFor() const { return m_standsFor.data(); }
    // The field is going: the box, which goes after the field's own part, no longer reaches it.
    void ForgetField() { m_field = nullptr; }

    // Frame (bevel) colours and background; set by the field's appearance switch.
    QColor BevelShadow;
    QColor BevelLight;
    QColor BorderColor;
    // Draws the field again if it looks otherwise than when this was last asked (the first
    // time: always): its colours, its frame and its wrong-answer mark.
    void RefreshAppearance();
    void SetColor(const QColor& color);
    QColor Color() const { return m_color; }
    // The text colour the control item the field is made for gives it: the next SetColor sets
    // it with the fill, in one palette (the item then finds it set).
    void SetTextColorAhead(const QColor& color) { m_textColorAhead = color; }

    // Shows or hides the rollover as a mouse entering or leaving would.
    void ShowRollover();
    void HideRollover();

protected:
    // Reports to the placing walk that the field may no longer be as its last placing left it.
    void StateChanged() override;
    // Every event of the box is a door into the problem: what its handlers start ends here.
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool fieldEvent(QEvent* e);
    QPointer<TTDXInputField> m_field;
    std::unique_ptr<TfrmResponseHint> m_rollover;
    QColor m_color = Qt::white;
    qint64 m_paletteKey = 0;  // the palette SetColor last gave the field
    std::optional<QColor> m_textColorAhead;
    std::optional<bool> m_keptWrong; // KeepAsChecked: whether the check kept was wrong
    bool m_placed = false;
    bool m_madeForPrint = false;
    QPointer<TTDXEqEditorField> m_standsFor;
    // What RefreshAppearance last saw: colour, bevel shadow and light, border, wrong mark.
    std::optional<std::tuple<QRgb, QRgb, QRgb, QRgb, bool>> m_lookedLike;
};

// A label showing one property of a field ("output", "response").
class TTDXEqLabelField : public TTDXEqLabel {
    Q_OBJECT
public:
    explicit TTDXEqLabelField(QWidget* parent = nullptr) : TTDXEqLabel(parent) {}
};

class TTDXInputField : public TTDXAnswerListOwner, public AnswerFieldMessages {
    Q_OBJECT
public:
    explicit TTDXInputField(TTDXObjectHolder* owner);
    ~TTDXInputField() override;

    // ---- rule and comma-number vocabularies ----
    enum { ruleText = 3, ruleReducednum = 4, ruleNumeric = 5 };
    static const QStringList& RuleNames();
    static const QStringList& CommaNumberNames();

    // ---- fields ----
    bool Finished = false;
    bool ResponseStored = false;
    bool Correct = false;
    QString StatusMessage;
    QString Response;
    QString Format;
    int MaxTries = 0;
    int Rule = 0;
    bool AllSolutions = false;
    int CommaNumber = 0;
    bool OrderedPairs = false;
    bool NoFunc = false;
    bool IgnoreSpaces = true;
    bool IgnoreCase = true;
    QString DispAns;
    QString Tol;
    bool EnforceFormatting = false;
    int MatchedSolution = -1;

    // The solutions' texts joined by CR LF, each expanded first when asked (errors ignored).
    QString GetSolutionTexts(bool expand);

    // ---- the answer editor ----
    // The editor this field made last (for hosts that embed it, such as formulas), or none.
    TTDXEqEditorField* Editor() const { return m_editor.data(); }
    // The field whose answer editor the widget is, or none.
    static TTDXInputField* FieldOf(const QWidget* control);
    void SetEditorAppearance(TTDXEqEditorField* editor);

    // ---- number settings ----
    bool AllowsCommaNumbers() const;
    QString GetFormat(int index);
    double GetTolerance();

    // ---- answer texts ----
    // The correct answer (index < 0) or one solution's display text.
    QString GetOutputText(int index);
    // The correct answer as the field shows it (in its editor, in an "output" label, on the
    // key): the output text, with the numbers of 1000 or more grouped when the field requires
    // grouping and nothing else says how the answer is written. Values in expressions keep
    // the output text.
    QString GetShownAnswerText();
    bool GroupsShownNumbers() const;
    QString SolutionDisplayText(int index);
    // The solution's text as the rule shows it (under the text rule its value as text, what
    // the check compares with); where it cannot be made, "Error parsing: " and the text, with
    // `failed` set.
    QString SolutionText(int index, bool* failed = nullptr);
    // The reduced-number text of a tree, empty when the tree has no such form.
    QString FormatReduced(const TTDXExpr& node);
    QString FormatNumberValue(double value);
    // A number as a key of a rule that asks for a number: a fraction of whole numbers (with a
    // denominator up to 1000) reduced, as "@DIV{3;2}", any other number as FormatNumberValue
    // writes it.
    QString NumberKey(double x);
    QString GetInputText() const;
    Value GetResponseValue();
    Value GetResponseTextValue();

    // ---- checking ----
    TTDXCheckStatus CheckExpression(TTDXEqEditorField& editor);
    TTDXCheckStatus CheckText();
    bool ShowMsgWrong(TTDXControlInfo& info, bool final, int& result) override;

    // ---- keys ----
    // Enter: check when every input is answered, else the next input. True when consumed.
    bool HandleKeyPress(QWidget* editor, int key);
    // Ctrl+Tab: the next input. True when consumed.
    bool HandleKeyDown(QWidget* editor, int key, Qt::KeyboardModifiers modifiers);
    void HandleResize(QWidget* editor);

    // ---- overridden operations ----
    void Assign(TTDXInputField& source);
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void SetProblem(TTDXProblem* problem) override;
    void Clear() override;
    void GetValueText(QString& text) override;
    int GetMaxTries() override;
    QWidget* CreateControl(TCustomRichView* richView, const QStringList& params, const QString& propName) override;
    void InitControl(TCustomRichView* richView, QWidget* control, int& vShift) override;
    std::optional<std::uint64_t> ControlPlacingState(const QWidget* control) const override;
    std::optional<std::uint64_t> PrintLookKey(const QWidget* control) const override;
    bool IsInputControl(TTDXControlInfo& info) override;
    bool IsEmpty(TTDXControlInfo& info) override;
    void StoreResponse(TTDXControlInfo& info) override;
    TTDXCheckStatus CheckAnswer(TTDXControlInfo& info) override;
    void ResetAnswer() override;
    void ShowCorrectAnswer(TTDXControlInfo& info) override;
    void ClearAnswer(TTDXControlInfo& info) override;
    void ResetControl(TTDXControlInfo& info) override;
    void FinishControl(TTDXControlInfo& info) override;
    bool IsCorrect() override { return Correct; }
    bool IsFinished() override { return Finished; }
    void GetCorrectAnswerXML(QString& xml) override;
    void GetResponseXML(QString& xml) override;
    bool IsProperty(const QString& propName) override;
    void GetPropertyValue(const QString& propName, Value& value) override;
    void GetPropertyText(const QString& propName, QString& text) override;
    void GetPropertyTextVariant(const QString& propName, Value& value) override;
    std::unique_ptr<TDomElement> WriteReviewData(TDomElement& root) override;
    void ReadReviewData(const TDomElement& element) override;
    int AnswerRuleIndex() const override { return Rule; }

    // The longest response a check takes; a longer one is wrong without being read.
    static constexpr qsizetype MaxResponseLength = 10000;

private:
    // How the author's lines name a solution.
    static QString solutionMistakeName(int index);
    // What the field does without solution `index`, which it cannot work out, as the author's
    // lines end: where another solution can be worked out (and one answer is asked for) the
    // checks skip it; otherwise no check that reaches it grades an answer. Without an index:
    // the latter.
    QString unworkableOutcome(int index = -1);
    // Solution `index`'s value as the text rule compares with it. A failure names the text
    // with the values drawn put in.
    Value textRuleValue(int index);
    // Works out solution `index` for the values drawn as the rule takes it: the text rule its
    // value as text, the numeric rule its number, the other rules as a check reads a correct
    // answer (one holding unknowns, x, only the check works out). Raises what keeps it from
    // being worked out.
    void workOutSolution(int index);
    // The evaluator as a check of this field's rule sets it up, for `response`.
    void setUpEvaluator(TTDXEvaluator& evaluator, const QString& response) const;
    // Whether `key` typed is graded right against the solution `expanded` (solution `index`
    // with the values drawn put in).
    bool keyTaken(const QString& key, const QString& expanded, int index);
    // Names once per draw each solution that cannot be worked out (workOutSolution), where a
    // check or the shown answer works them out. Nothing is graded or shown otherwise. False
    // when one cannot (also one that holds no expression, said with the load).
    bool nameSolutionsNotWorkedOut();
    void initLabel(TTDXEqLabelField& label);
    // The correct answer shown in the editor (GetShownAnswerText).
    void showAnswerIn(TTDXEqEditorField& editor);
    void initEditor(TTDXEqEditorField& editor);
    // A box a socratic replay has not placed yet (it places the boxes it shows once, at its
    // end) holds nothing the student typed: before its answer is read it is given the field's,
    // as placing would.
    void fillIfNotPlaced(TTDXEqEditorField& editor);
    // A text shown in an editor, or the fallback (with functions off) when it does not read:
    // false then, with the reason in `why` when given.
    static bool setEditorText(TTDXEqEditorField& editor, const QString& text, const QString& fallback, bool functions,
                              QString* why = nullptr);
    // The answer an editor holds: the saved answer it could not show while it shows nothing
    // else, else its text.
    QString answerIn(const TTDXEqEditorField& editor) const;

    // The answer as a tree read in the restricted mode of student answers.
    Value responseValue(bool asText);

    // Reports to the placing walk that each of the field's editors may no longer be as its
    // last placing left it (the answer state the placing reads changed).
    void placingMayChange();

    QPointer<TTDXEqEditorField> m_editor;
    // Every editor the field made that still exists.
    std::vector<QPointer<TTDXEqEditorField>> m_editors;
    std::size_t m_editorsAfterSweep = 0;
    // The boxes a print made that still exist, and the boxes of the screen as they were when
    // the first of them was made (a socratic question's, which they stand for in turn).
    std::size_t m_printBoxes = 0;
    std::vector<QPointer<TTDXEqEditorField>> m_screenBoxes;
    friend class TTDXEqEditorField; // a box a print made counts itself out as it goes
    bool m_evaluating = false;
    bool m_resizing = false;
    // The saved answer (review data) that no editor could show: kept as it was read, and told
    // once, until the student writes another answer.
    QString m_unshownResponse;
    // The correct answer was put in the box (the step was finished for the student): a box
    // made again for the field shows it too, in a socratic problem as well.
    bool m_correctShown = false;
};

} // namespace rir
