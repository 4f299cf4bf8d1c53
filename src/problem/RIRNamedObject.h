// TTDXNamedObject: base of every object of a problem's objects section (variables, answer
// fields, graphs, figures, popup steps ...). The base operations are inert; each kind
// overrides what it needs. TTDXControlInfo records one control placed in rich text,
// TTDXGroupInfo one inclusion-set group of the random generator.
#pragma once

#include "expr/Value.h"
#include "platform/Exception.h"
#include "platform/SmallPieces.h"
#include "problem/RIRDom.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QIODevice;

namespace rir {

class TTDXExpr;
class TTDXProblem;
class TTDXObjectManager;
class TTDXObjectHolder;
class TTDXStep;
class TTDXNamedObject;
class TCustomRichView;
class TRVControlItemInfo;

// The status of one answer check (0 correct ... 8 graded by a person).
using TTDXCheckStatus = int;
enum : TTDXCheckStatus {
    csCorrect = 0,
    csNoAnswer = 1,
    csIncomplete = 2,
    csMalformed = 3,
    csWrongForm = 4,
    csWrong = 5,
    csWrongWithMessage = 6,
    csWrongShape = 7,
    csUngraded = 8,
};

class TTDXControlInfo;

// The tie between the record of a control still to be made and the item that will make it:
// the record while it lasts (none once it went), and its manager.
struct TTDXAwaitedControl {
    TTDXControlInfo* Record = nullptr;
    TTDXObjectManager* Manager = nullptr;
};

class TTDXControlInfo {
public:
    TTDXControlInfo(QWidget* control, TTDXNamedObject* object, TTDXStep* step, const QString& propName, int width,
                    int height);
    ~TTDXControlInfo();
    TTDXControlInfo(const TTDXControlInfo&) = delete;
    TTDXControlInfo& operator=(const TTDXControlInfo&) = delete;

    QPointer<QWidget> Control;
    TTDXNamedObject* NamedObject = nullptr;
    TTDXStep* Step = nullptr;
    QString PropName;
    int Width = 0;
    int Height = 0;
    QString CheckMessage;
    TCustomRichView* RichView = nullptr;
    QString ErrorText;
    // Set while the control waits to be made (Control is none until then): a value shown in
    // text is made when a scroll brings it in or something asks for it.
    std::shared_ptr<TTDXAwaitedControl> Awaited;

    // A new record with the same control, object, step, property name and sizes.
    std::unique_ptr<TTDXControlInfo> Copy() const;
    bool CanFocus() const;
    void FocusControl() const;
    bool IsFocused() const;
    void UpdateHint() const;
};

class TTDXGroupInfo {
public:
    TTDXGroupInfo(const QString& groupName, int count, int index) : GroupName(groupName), Index(index), Count(count) {}
    QString GroupName;
    int Index = 0;
    int Count = 0;
};

// Problems hold objects by the thousand: they are made of pieces of blocks (see SmallPieces.h).
class TTDXNamedObject : public QObject, public pieces::Allocated {
    Q_OBJECT
public:
    // Made with the object holder as owner (or none); the kind then sets ElementName and
    // its defaults.
    explicit TTDXNamedObject(TTDXObjectHolder* owner);
    ~TTDXNamedObject() override;

    // ---- fields ----
    QString Comments;
    QString ElementName;
    bool Common = false;
    QString SourceName;
    int Points = 0;
    double Score = 0;

    TTDXProblem* Problem() const { return m_problem; }
    TTDXObjectHolder* Owner() const { return m_owner; }
    // The object's name (its component name).
    const QString& Name() const { return m_name; }
    // Messages of the last read from stream; created on first use.
    QStringList& Log();

    // ---- what the author reads ----
    // Says in the load log that `what` of this object cannot work (the problem's LogMistake):
    // "Object <name> (element), <what>: <reason>".
    void LogMistake(const QString& what, const QString& reason) const;
    // The same for a mistake no value can change (a name that names nothing): once per load.
    void LogLoadMistake(const QString& what, const QString& reason) const;
    // Says once per load that the attribute `what` names no `kind` ("number line") of the
    // document, with the name as written and what happens instead: `what "name": no number
    // line of that name; ...`, or `what: no number line is named; ...` for an empty name.
    void LogNamesNothing(const QString& what, const QString& name, const QString& kind, const QString& outcome) const;
    // "Object <name> (element)": how the load log names the object.
    QString MistakePlace() const;
    // Reads `text` as an expression is read, its references standing as they are written;
    // one that does not read is said with the parser's reason. True when it reads (an empty
    // text reads).
    bool CheckExpressionText(const QString& what, const QString& text) const;
    // The same, and `read` is given the tree of a text that reads (not empty).
    bool CheckExpressionText(const QString& what, const QString& text,
                             const std::function<void(const TTDXExpr&)>& read) const;
    // The same for a text whose value must be a number (an amount, a position): a bare name
    // in it ("5O" for 50, "O" for 0) is no number and no variable, and the line says so with
    // the text as written and `outcome`. True when it reads and holds no bare name.
    bool CheckNumberText(const QString& what, const QString& text, const QString& outcome) const;
    // Says at load that the number format `format` (of the attribute `what`) holds letters or
    // digits, which mean nothing in a format (it is written with #, -, ".", ",", $, E and
    // parentheses), with the format they leave.
    void CheckNumberFormat(const QString& what, const QString& format) const;
    // Whether `what` was said at load not to read (CheckExpressionText, CheckNumberText).
    bool SaidUnreadable(const QString& what) const { return m_unreadable.contains(what); }
    // The value of `text` when it names no object and evaluates to a number alone ("-5",
    // "2*pi"); none otherwise (it changes with the draw, or does not read).
    static std::optional<double> ConstantValue(const QString& text);
    // Once the whole document is read (every object known): says in the load log what of the
    // object names nothing the document holds (its graph, a list) or leaves it unanswerable.
    virtual void LogDocumentMistakes() {}
    // Its problem is put aside (an item of a test or a homework left for another): lets go of
    // what it decoded of its pictures and drew from them, made again when it shows.
    virtual void LetGoOfDecodedPictures() {}
    // Says `what` cannot work as LogMistake says it, and that its evaluations have nothing to
    // add (as for a text CheckExpressionText found not to read).
    void LogUnreadable(const QString& what, const QString& reason) const;
    // Says that `what` failed where it was evaluated (its values do not suit it), unless
    // CheckExpressionText already said that its text does not read, the failure is that of a
    // variable's draw already said, or `what` failed already in this generation (in other
    // words: one line for one place). A non-empty `outcome` follows the reason, after "; ":
    // what the object does without it. `perLoad`: the line is said once for the load, not at
    // each draw (a text that fails alike for every draw, as an index past an array's end).
    void LogEvaluationMistake(const QString& what, const std::exception& e, const QString& outcome = QString(),
                              bool perLoad = false) const;
    // `what "text"`: how a line names a part of the object with its text as written.
    static QString WrittenAs(const QString& what, const QString& text);
    // `text` with the problem's references put in. Where that fails the text is shown as
    // written, and `what` (WrittenAs, or a name of the part alone) is named as
    // LogEvaluationMistake names it.
    // `options` as ExpandReferences takes them.
    QString ExpandOrWritten(const QString& what, const QString& text, bool perLoad = false, int options = 0) const;
    // LogEvaluationMistake for the expression `text` of the attribute `attribute`, named with
    // the text as written (`tol "~a/(~b-3)"`); nothing when the load said it does not read.
    void LogAttributeFailure(const QString& attribute, const QString& text, const std::exception& e,
                             const QString& outcome) const;
    // Runs `work`, something of `what` of this object that the student's work asks for (an
    // answer's check): a failure of it is said as LogFailure says it and goes on as a failure
    // said already (ELoggedFailure), ending the work that asked for it; `outcome` as
    // LogEvaluationMistake takes it.
    template <class F>
    auto NamingFailure(const QString& what, F&& work, const QString& outcome = QString()) const -> decltype(work())
    {
        try {
            return std::forward<F>(work)();
        } catch (const ELoggedFailure&) {
            throw;
        } catch (const std::exception& e) {
            if (!m_problem)
                throw;
            LogFailure(what, e, outcome);
            throw ELoggedFailure(exceptionText(e));
        }
    }
    // Says that `what` failed as LogEvaluationMistake says it, unless a line said of this
    // object gives the same reason (a point that does not read, named as the document was
    // read, fails the cursor's check for that reason again).
    void LogFailure(const QString& what, const std::exception& e, const QString& outcome = QString(),
                    bool perLoad = false) const;

    // ---- virtual operations ----
    virtual bool ShowFinalFeedback();
    virtual void GetValueText(QString& text);
    virtual void HandleDomError(const TDomError& error);
    virtual void SetProblem(TTDXProblem* problem);
    virtual void GetCorrectAnswerXML(QString& xml);
    virtual void GetResponseXML(QString& xml);
    virtual void RenameElement(const QString& oldName, const QString& newName);
    virtual bool IsCorrect();
    virtual bool IsFinished();
    virtual void ResetValue();
    virtual int GetDefaultPoints();
    virtual void ReadXML(const TDomElement& element);
    virtual void WriteXML(TDomElement& element);
    virtual void ReadText(const QString& text);
    virtual void ReadTextLines(const QStringList& lines);
    // A control item of a rich view is laid out.
    virtual void PlaceControl(TCustomRichView* richView, TRVControlItemInfo& item);
    virtual void InitControl(TCustomRichView* richView, QWidget* control, int& vShift);
    // Whether placing the object's control again gives what the first placing gave, whatever
    // happened since (the placing reads no state): a placed control of such an object is not
    // visited again.
    virtual bool ControlPlacingFixed() const { return false; }
    // A fingerprint of everything placing the control again reads and writes: the object's
    // state the placing reads and the control's state it sets. A control whose fingerprint is
    // what it was right after its last placing is not placed again. None (the default): the
    // control is placed at every walk.
    virtual std::optional<std::uint64_t> ControlPlacingState(const QWidget* control) const;
    // A digest of everything the control draws (its size among it): the controls of this
    // object that give the same digest look the same, and a print pictures them once. None
    // (the default): the control is pictured on its own.
    virtual std::optional<std::uint64_t> PrintLookKey(const QWidget*) const { return std::nullopt; }
    virtual void AddMetaEntries();
    virtual void Evaluate();
    // Whether the last Evaluate failed in a way no other draw can change: it used no random
    // number and no other object's value, so every pass would fail alike.
    virtual bool FailureIsSettled() const { return false; }
    // Whether the present value may differ in another pass (it came from random numbers or
    // from such values); any value may, unless the kind knows better.
    virtual bool ValueByChance() const { return true; }
    virtual void ClearComputedValue();
    virtual void Clear();
    virtual void ResetAnswer();
    virtual void ResetFinished();
    // A new control for one control item, or none. Kinds that appear in rich text make one.
    virtual QWidget* CreateControl(TCustomRichView* richView, const QStringList& params, const QString& propName);
    virtual int GetMaxTries();
    virtual bool IsInputControl(TTDXControlInfo& info);
    // Whether the placed control is where the student answers, also once the object is finished
    // and takes no more input (a finished journal or cursor): the key and the answer sheet list
    // its answer. As IsInputControl for the objects whose placements do not change on finishing.
    virtual bool IsAnswerBox(TTDXControlInfo& info) { return IsInputControl(info); }
    virtual bool IsEmpty(TTDXControlInfo& info);
    virtual TTDXCheckStatus CheckAnswer(TTDXControlInfo& info);
    virtual void StoreResponse(TTDXControlInfo& info);
    virtual void ShowCorrectAnswer(TTDXControlInfo& info);
    virtual void ClearAnswer(TTDXControlInfo& info);
    virtual void ResetControl(TTDXControlInfo& info);
    virtual void AfterLoadControl(TTDXControlInfo& info);
    virtual bool ShowWrongMessage(TTDXControlInfo& info, bool modal, int& popupResult);
    virtual bool ShowDefaultWrongMessage(TTDXControlInfo& info, bool modal, int& popupResult);
    virtual bool ShowRightMessage(TTDXControlInfo& info);
    virtual void FinishControl(TTDXControlInfo& info);
    virtual void ImportValue(TTDXProblem* exercise);
    // The object's review-data element, made through the root's document and not yet
    // appended; none by default.
    virtual std::unique_ptr<TDomElement> WriteReviewData(TDomElement& root);
    virtual void ReadReviewData(const TDomElement& element);
    virtual void RenameObject(const QString& oldName, const QString& newName);
    virtual bool IsProperty(const QString& propName);
    // Whether a control item "name.sub" of the object shows something the object has: false
    // for a sub-name its controls do not know (they show an error, INVALID_INPUT_PROPERTY or
    // the name itself). A kind whose control shows itself whatever follows the dot says true.
    virtual bool ShowsSubName(const QString& subName);
    // The sub-names of an answer object's control items: its answer and its correct answer.
    static bool IsAnswerSubName(const QString& subName);
    virtual void GetPropertyValue(const QString& propName, Value& value);
    virtual void GetPropertyText(const QString& propName, QString& text);
    virtual void GetPropertyTextVariant(const QString& propName, Value& value);
    virtual QWidget* GetFocusControl(TTDXControlInfo& info);
    // The problem gives the control the keyboard as its first answer box (when it shows, after
    // a popup or Start Over): the focus control takes it.
    virtual void TakeKeyboard(TTDXControlInfo& info);
    // The problem gives the control the keyboard back as its first answer box once the
    // problem's popup has closed; as TakeKeyboard unless the control knows better.
    virtual void TakeKeyboardAfterPopup(TTDXControlInfo& info);
    virtual void GetHintOffset(QWidget* control, int& offset, bool& found);
    virtual bool IsOutputObject();
    // The control's picture for paper. Controls of a shared look (TSharedLookControl) that
    // look the same at the same size get one picture, made once: the PDF holds it once.
    virtual void PaintControl(TTDXControlInfo& info, QImage& bitmap);
    // What the control shows that paper must show too ("the link \"Hint\""), for a control
    // whose picture may not be blank; empty when nothing is known (or nothing shows). A blank
    // picture of a control that shows something is logged by the object manager.
    virtual QString PaperContent(TTDXControlInfo& info);
    virtual void RestoreFinished(TTDXControlInfo& info);
    virtual void CollectTexts();
    // An answer field gives the index of its answer rule; every other object -1. References
    // to fields compare and expand by it.
    virtual int AnswerRuleIndex() const { return -1; }

    // ---- other operations ----
    int GetPoints();
    TTDXObjectManager* GetObjectManager() const;
    int GetDefaultMaxTries() const;
    static TCustomRichView* FindRichView(QWidget* control);
    // CreateControl; the object owns and frees the control it made. In an authoring tool the
    // control's help keyword (the widget property named HelpKeywordProperty) is "@" + the name.
    static constexpr const char* HelpKeywordProperty = "helpKeyword";
    QWidget* CreateControlFor(TCustomRichView* richView, const QStringList& params, const QString& propName);
    const std::vector<QPointer<QWidget>>& OwnedControls() const { return m_controls; }

    // The stand-alone XML form: a clone through XML.
    void Assign(TTDXNamedObject* source);
    void WriteToStream(QIODevice& stream);
    void ReadFromStream(QIODevice& stream);
    [[noreturn]] void LogError(const QString& text);

    // The component name setter: identifier and uniqueness checks, then the rename fan-out.
    void SetName(const QString& newName);

    static bool IsValidIdent(const QString& name);

private:
    // What CheckExpressionText found not to read.
    mutable QStringList m_unreadable;

    friend class TTDXObjectHolder;
    QString m_name;
    TTDXProblem* m_problem = nullptr;
    TTDXObjectHolder* m_owner = nullptr;
    std::unique_ptr<QStringList> m_log;
    std::vector<QPointer<QWidget>> m_controls;
    std::size_t m_controlsAfterSweep = 0;
};

} // namespace rir
