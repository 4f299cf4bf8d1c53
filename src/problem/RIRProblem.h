// TTDXProblem: a loaded problem document (root "rir") with its parts, settings, meta data,
// logs and run state. The host creates one, sets its properties and events, loads a file or
// stream into it and displays it.
#pragma once

#include "expr/ExprObjectHost.h"
#include "platform/Color.h"
#include "problem/ContentOrigin.h"
#include "problem/ItemRecord.h"
#include "problem/RIRElement.h"
#include "problem/RIRSocraticState.h"
#include "utils/KvStrUtils.h"

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class QIODevice;
class QImage;

namespace rir {

class TTDXWindowManager;
class TTDXLayoutManager;
class TTDXController;
class TTDXObjectManager;
class TTDXNamedObject;
class TTDXControlInfo;
class TTDXStep;
class TTDXExpressionEngine;
class TXMLFormat;
class TTDXVariable;
class TCustomRichView;
class TRichViewXML;
class PictureBudget;
class TMathClient;
class TMathServerLink;
class TRVStyle;
class TXMLTree;
struct TTDXCheckOutcome;
struct TTDXFeedbackPlan;
struct TTDXFeedbackOption;
enum class TTDXFeedbackAfter;

// Objects listed with their names, in the object manager's order.
using TTDXObjectList = std::vector<std::pair<QString, TTDXNamedObject*>>;
// The two kinds of the one interaction window a graph may open.
enum class TTDXInteractionWindowKind { Interactions, DataGrapher };
// Makes an interaction window of one kind for an XY graph and its graph control; the graph
// objects install one per kind.
using TTDXInteractionWindowFactory = std::function<QWidget*(QObject* graph, QWidget* graphControl)>;

enum TTDXProblemType { rirExercise, rirGuidedSolution, rirSampleProblem, rirSocraticEx };
enum TTDXUsingInitialValues { rirRandomValues, rirDefaultInitialValues, rirRandomInitialValues, rirCustomInitialValues };
// Run state; the names are "notstarted", "waitinginput", "paused", "complete", "waitinghint".
enum TTDXProblemState : unsigned char { psNotStarted, psWaitingInput, psPaused, psComplete, psWaitingHint };
// How a step's text joins the text already in its frame.
enum TTDXNewLineMode { nlAddBlank, nlNextLine, nlSameLine };

class TTDXProblem : public TTDXElement, public ExprObjectHost {
public:
    TTDXProblem();
    ~TTDXProblem() override;

    // ---- settings (the host's properties) ----
    TTDXProblemType ProblemType = rirExercise;
    TCurrencyType CurrencyType = currDollar;
    bool ShowToolButtons = false;
    bool TestMode = false;
    bool HomeworkMode = false;
    bool ReviewMode = false;
    bool Printing = false;
    bool Initting = false;
    bool HoldStep = false;
    bool AggressiveRecording = false;
    bool RandomInitialValues = true;
    TTDXUsingInitialValues UsingInitialValues = rirRandomValues;
    int InitialValueIndex = -1;
    bool IsAlgorithmic = false;
    int RecalcTries = 0;
    int MaxPoints = 100;
    double PointMultiplier = 1.0;
    int TotalAnswerPoints = 0;
    QString SourceId;
    QString BookRef;
    QString ExerciseId;
    QString Correlation;
    QString PrintQuestionHeader;
    QString Pondrel;
    // The host control the server clients bind their requests through (its page: relative
    // addresses, cookies); set by the panel, may be none.
    QPointer<QObject> AXControl;
    QString PlayerVersion;
    bool SICommaFormatting = false;
    QChar SICommaChar = u' ';
    bool SICommaDecimal = false;
    bool ItalicVariables = false;
    QPointer<QWidget> InputMarker;
    TColor ActiveBorderColor = 0xCC6633; // RGB(51, 102, 204)
    TColor InActiveBorderColor = clSilver;
    bool ShowInactiveBorder = true;
    TColor AnsweredColor = 0xF1E2D9; // RGB(217, 226, 241)
    // The frame of an accounting table's in-place editor.
    TColor ActiveAccountingColor = clBlack;
    bool PreviewTestItem = false;
    // Every object shows its fixed values in a disabled control coloured AuthoringVarBackground.
    bool AuthoringView = false;
    // The problem runs inside an authoring tool: object controls carry "@" + the object's name
    // as their help keyword.
    bool AuthoringMode = false;
    TColor AuthoringVarBackground = 0xE6F5FF; // RGB(255, 245, 230), a light cream
    // Set by the panel while its Check Answer runs.
    bool CheckRunning = false;
    // Set while a grapher's drawing window shows.
    bool GraphWindowOpen = false;
    // A homework item shown for review (its inputs are not checked again).
    bool HomeworkReviewMode = false;
    static constexpr int NoUnpostedResult = TTDXItemRecord::NoUnpostedResult;
    using ItemRecord = TTDXItemRecord;
    int UnpostedResult() const { return m_record->UnpostedResult; }
    // The record of the item the problem is shown for: every problem shown for one item (its
    // exercise, a new version, its guided solution) shares it, so letting one go never drops
    // what the item keeps.
    ItemRecord& Record() const { return *m_record; }
    const std::shared_ptr<ItemRecord>& SharedRecord() const { return m_record; }
    void ShareRecord(std::shared_ptr<ItemRecord> record) { m_record = record ? std::move(record) : m_record; }
    // A problem shown for an item that is not the item's answer (a guided solution, a sample
    // problem): its own result is never posted; a store of it posts the item's kept result.
    bool IsItemView() const;
    // Whether the result `code`, with the review data as they stand now, is what the last post
    // the server took carried: the server has it already.
    bool StoredAsItStands(int code);

    bool Refreshing() const { return m_refreshing; }
    int StaticInitialValueIndex() const { return m_staticInitialValueIndex; }
    // Stores the index and keeps the "useiv" meta entry, InitialValueIndex and the
    // initial-value mode in step with it (a negative index means random values).
    void SetStaticInitialValueIndex(int index);
    void SetIVMode(TTDXUsingInitialValues mode) { UsingInitialValues = mode; }
    int GetRandomChoice(int count);
    QString GetFullSourceId() const;
    QString MathClientSource() const { return GetFullSourceId(); }
    // How long one expression-server request of the problem may wait (milliseconds).
    qint64 MathServerTimeoutMs = 60'000;
    // Points an expression-server client at the problem's server, page and source id, with
    // its time-out and the problem's link: once one of the problem's requests has timed out,
    // the later ones fail at once until the next load.
    void SetUpMathClient(TMathClient& client) const;
    const TMathServerLink& MathServerLink() const { return *m_mathLink; }

    // ---- document data ----
    // A caller that changes the entries through this reference does so before the next lookup.
    QStringList& MetaData()
    {
        m_metaIndexValid = false;
        return m_metaData;
    }
    const QStringList& MetaData() const { return m_metaData; }
    // The value of a meta entry (name compared without regard to case), or empty.
    QString MetaValue(const QString& name) const;
    void SetMetaValue(const QString& name, const QString& value);
    void RemoveMetaValue(const QString& name);
    QStringList& ToolButtonList() { return m_toolButtons; }
    static QStringList DefaultToolButtons();
    const QString& DocumentVersion() const { return m_version; }
    bool Unroll() const { return m_unroll; }
    bool AtVersion4() const { return m_atVersion4; }
    const int* AtVersion() const { return m_atVersion; }

    // ---- logs ----
    // The run-time error list: time of day, a tab and the text.
    QStringList& Log() { return m_log; }
    void ShowError(const QString& text) override { ShowError(text, false); }
    bool KeepsErrorList() const override { return true; }
    // The error list keeps at most this many lines: the first KeptFirstErrorLines (where a
    // run of errors starts), a line telling how many were left out, and the newest.
    static constexpr int MaxErrorLines = 1000;
    static constexpr int KeptFirstErrorLines = 100;
    void ShowError(const QString& text, bool blankLineFirst);
    void LogWarning(const QString& text);
    // Says what a bound of the document's work refused or stopped (a picture past the pixel
    // budget, a draw of the values out of time): in the load log during a load, and in the
    // player's output as well after it (a step shown, an answer pasted, a print).
    void LogBoundReached(const QString& reason);
    // While not empty, what LogBoundReached says in the player's output begins with it and ": "
    // (a print names the item each of its lines comes from).
    QString SaidAs;
    // Says that something the document asks for cannot work (an expression that does not
    // read or evaluate, a name that names nothing, an index out of its range), as
    // LogBoundReached says it, once per generation of the values: the same line again before
    // the next generation (a value asked for again, a chart drawn again) is not repeated. A
    // mistake no value can change (a name met as a step is shown) is said once per load.
    enum MistakeScope { msPerGeneration, msPerLoad };
    void LogMistake(const QString& line, MistakeScope scope = msPerGeneration);
    // `line` says again what a line of the load said: LogMistake does not say it in this load.
    void NoteSaid(const QString& line);
    // True the first time in this generation that `key` (an object and what of it failed) is
    // met: a mistake said once for its place, whatever the words of each evaluation's error.
    bool FirstMistakeAt(const QString& key);
    // Says that the expression at `where` ("Object <f> (field), tol \"~a/(~b-3)\"", "Step <q>,
    // msgwrong/expr \"...\"") failed for the values drawn, once for its place in this
    // generation (in this load with msPerLoad), unless the failure is that of a variable's draw
    // said already. A non-empty `outcome` follows the reason, after "; ": what is done without it.
    void LogEvaluationMistake(const QString& where, const std::exception& e, const QString& outcome = QString(),
                              MistakeScope scope = msPerGeneration);
    // Whether a line said of `place` ("Object <c> (nlcursor)") since the load gives `reason`,
    // whatever part of it the line names: what fails again for that reason elsewhere in it
    // has nothing new.
    bool SaidOf(const QString& place, const QString& reason);
    // Whether `reason` is that of a name the load said names nothing ("Variable <zz> does not
    // exist."): no draw changes it, and the load said it where it stands.
    bool IsNameNamingNothing(const QString& reason) const;
    // Whether `reason` holds the reason of a draw of a variable that failed in this
    // generation and was said ("Error in variable <c>: ..."): an expression that fails only
    // because it uses that variable has nothing new to say.
    bool IsDrawFailure(const QString& reason) const;
    // The load named `name` ("zz" of "~zz") as naming no object: what fails for that
    // ("Variable <zz> does not exist.") has nothing to add, at any draw.
    void NoteNameNamingNothing(const QString& name) { m_namesNamingNothing.insert(name.toLower()); }
    // Whether the load named `name` as naming no object.
    bool NamesNothing(const QString& name) const { return m_namesNamingNothing.contains(name.toLower()); }
    // The object `name` failed to read and is left out, and its line said so: what names it
    // (a reference, a control item, an attribute) and what fails for that has nothing to add.
    void NoteLeftOut(const QString& name)
    {
        m_leftOut.insert(name.toLower());
        NoteNameNamingNothing(name);
    }
    bool IsLeftOut(const QString& name) const { return m_leftOut.contains(name.trimmed().toLower()); }
    // A new generation of the values begins: each mistake may be said once more.
    void StartMistakeGeneration()
    {
        m_mistakesSaid.clear();
        m_drawFailures.clear();
        m_circlesSaid.clear();
    }
    // The host prints the lines of a load itself once the problem shows: it holds them
    // (HoldLoadNotes, before the first display) and takes them when the problem shows
    // (LoadNotes). While they are held a line LogBoundReached says goes to the load log only;
    // after that to the error output as well. LoadNotes are the lines up to the moment they
    // were first taken: those said later went to the error output.
    void HoldLoadNotes();
    QStringList LoadNotes();
    [[noreturn]] void RaiseParseError(const QString& text);
    // Whether the failed draw of `variable` for `reason` is the first said of its circle of
    // references in this generation (true for any other failure).
    bool firstOfItsCircle(const QString& variable, const QString& reason);
    void LogUnknownNode(const TDomNode& node);

    // ---- parts ----
    TTDXWindowManager* WindowManager() const { return m_windowManager.get(); }
    TTDXLayoutManager* LayoutManager() const { return m_layoutManager.get(); }
    TTDXController* Controller() const { return m_controller.get(); }
    TTDXObjectManager* ObjectManager() const { return m_objectManager.get(); }

    // ---- element names ----
    void RegisterElementName(TTDXElement* element, const QString& newName);
    TTDXElement* FindElement(const QString& name) const;
    // Takes an element out of the dictionary (it is being removed or freed).
    void UnregisterElement(TTDXElement* element);
    TTDXStep* FindStep(const QString& name) const;
    int ElementNameCount() const { return int(m_elementNames.size()); }

    // ---- objects ----
    TTDXNamedObject* FindObject(const QString& name) const;

    // ---- services for objects ----
    // The number written by an author's number format with the problem's currency and
    // digit-grouping settings.
    QString FormatNumber(const QString& format, double x) override;
    // The same with a format the caller has already read; its grouping fields are replaced.
    QString FormatNumberRec(const TKvNumberFormat& record, double x) const override;
    // The number-format event of graphs.
    QString FormatNumberEvent(QObject* sender, const QString& format, double x) { return FormatNumber(format, x); }
    // The number of a text written with the problem's currency; raises EConvertError.
    double ParseNumber(const QString& text) const override;
    // SICommaChar under SI grouping, else ",".
    QString GetThousandsSeparator() const override;
    // Appends every object of class T (or derived from it), in the object manager's order.
    template <class T> void ListObjectsOfClass(TTDXObjectList& list) const
    {
        listObjectsIf(list, [](TTDXNamedObject* o) { return dynamic_cast<T*>(o) != nullptr; });
    }
    void ListVariables(TTDXObjectList& list) const;
    // Every array forgets its computed value.
    void ClearArrayValues();
    bool HasEssay() const;
    bool HasAccountingTable() const;
    // The object of the first placed essay control, or none.
    TTDXNamedObject* FindEssay() const;
    // Unless printing, adds to TotalAnswerPoints (answer objects call it as their controls
    // are made).
    void AddPossiblePoints(int points);
    // EarnedPoints: the sum of the objects' scores.
    double GetTotalScore() const;
    double EarnedPoints() const { return GetTotalScore(); }
    // The one interaction window: a window of the other kind is freed first; an open window
    // of the same kind stays.
    void ShowInteractionsWindow(QObject* graph, QWidget* graphControl);
    void ShowDataGrapherWindow(QObject* graph, QWidget* graphControl);
    QWidget* InteractionWindow() const { return m_interactionWindow.data(); }
    void FreeInteractionWindow();
    static void SetInteractionWindowFactory(TTDXInteractionWindowKind kind, TTDXInteractionWindowFactory factory);

    // ---- object references in text and expressions ----
    // The text with every "~name", "~name.property" and "~[name]" that names an object
    // replaced by the object's text, recursively (TTDXExpandOptions).
    QString ExpandReferences(const QString& text, int options) override;
    QString ExpandText(const QString& text) { return ExpandReferences(text, 0); }
    // What "~[name]" of the object expands to, without building and scanning that text.
    QString ExpandObjectReference(TTDXNamedObject* object, int options);
    // The expression server's text of a math variable as markup.
    QString IntervalToMarkup(const QString& text);
    Value GetObjectValue(const QString& reference, bool raw) override;
    Value GetObjectTextVariant(const QString& reference) override;
    QString ObjectRefMarkup(const QString& reference) override;
    int ObjectCompareMode(const QString& name) override;
    bool UsesDecimalComma() const override { return SICommaDecimal; }
    bool UsesSIGrouping() const override { return SICommaFormatting; }
    TCurrencyType GetCurrencyType() const override { return CurrencyType; }
    // The longest text a reference expansion may produce.
    static constexpr qsizetype MaxExpandedLength = 1 << 20;

    // ---- models and the expression server ----
    int GetModelArgCount(const QString& name) override;
    Value EvaluateModel(const QString& name, const Value& args) override;
    ExprModelProvider* ModelManager() const { return m_models.get(); }
    void SetModelManager(std::unique_ptr<ExprModelProvider> models) { m_models = std::move(models); }
    std::unique_ptr<ExprMathServer> CreateMathServer() override;
    // Makes the server connections of math nodes and variables in place of the expression
    // server client (tests install a fake).
    std::function<std::unique_ptr<ExprMathServer>()> MathServerFactory;
    // Authoring diagnostics: a SYMEQ with an unknown rule also puts the list of rules on
    // the clipboard. Off for students.
    bool AuthorDiagnostics = false;
    bool DiagnosticsToClipboard() const override { return AuthorDiagnostics; }
    void SetClipboardText(const QString& text) override;

    // ---- expression language (conditions of messages) ----
    TTDXExpressionEngine* ExpressionEngine() const;
    void SetExpressionEngine(std::shared_ptr<TTDXExpressionEngine> engine) { m_expressionEngine = std::move(engine); }

    // ---- loading ----
    void LoadFromFile(const QString& fileName);
    // A stream that reads a file (or whose property "contentFile" names the file it holds)
    // takes that file's origin (contentorigin::Of); bytes have none.
    void LoadFromStream(QIODevice& stream);
    void LoadFromBytes(const QByteArray& bytes);
    // The folder from which the problem DTD is served (by its base name only); by default
    // the folder of the program.
    static QString DTDFolder();
    static void SetDTDFolder(const QString& folder);
    // The largest document a load accepts, and the most characters of text (text and CDATA
    // nodes) in it: the largest document accepted still loads and shows in about a second.
    // Real problems take a few kilobytes.
    static constexpr qint64 MaxDocumentBytes = 4 * 1024 * 1024;
    // Why a document past MaxDocumentBytes is refused.
    static QString TooLargeText();
    static constexpr qint64 MaxTextCharacters = 1'000'000;
    // The decoded pixels the document's pictures may take together (each picture also has
    // its own limit); a picture past it shows as a placeholder and the load log says why.
    static constexpr qint64 MaxDocumentPixels = 25'000'000;
    // The bytes the picture files the document names may take together (each file is read
    // once, however many places name it): asked before a file is read, so that a file past
    // them is not read and the load log names it.
    static constexpr qint64 MaxDocumentFileBytes = 96 * 1024 * 1024;
    // The cells the document's tables may have together (each table also has its own limit),
    // whichever rich text holds them: a table past it is left out and the load log says why.
    static constexpr qint64 MaxDocumentCells = 250'000;
    PictureBudget& Pictures() { return *m_pictures; }
    // The problem is put aside (an item of a test or a homework left for another, or printed):
    // its budget and its objects let go of what they decoded of its pictures and drew from
    // them, keeping what was taken for them; all is made again as it shows or prints.
    void LetGoOfDecodedPictures();
    // The folder the files its rich text names (pictures) are read from, set by each load:
    // that of the problem file, or of the package holding it (contentorigin::Of). Empty for a
    // problem read from no file or fetched from a server; FileFolderRefusal then says why, in
    // the line said for each picture of a file.
    QString FileFolder;
    QString FileFolderRefusal;

    // ---- element operations ----
    void Clear() override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void Import(TTDXProblem* source) override;
    void RenameElement(const QString& oldName, const QString& newName) override;
    void RenameObject(const QString& oldName, const QString& newName) override;
    void ElementRemoved(const QString& name) override;
    void AfterLoad() override;
    void HandleDomError(const TDomError& error) override;

    // ---- busy guard ----
    // What the problem is doing for its host. Waits inside (a popup, a server request) keep
    // timers and input running, so a host may call in again meanwhile: a load, display,
    // redisplay, next step, regeneration, check or detour asked for while another runs is
    // refused (a load raises, the others give false) and the refusal is logged, so that
    // nothing frees objects whose code is still running.
    enum TTDXActivity { paIdle, paLoading, paDisplaying, paRedisplaying, paAdvancing, paRegenerating, paChecking,
                        paDetouring };
    TTDXActivity Activity() const { return m_activity; }
    bool Busy() const { return m_activity != paIdle; }
    // "loading", "displaying" ... as the refusal messages name them.
    static QString ActivityText(TTDXActivity activity);

    // ---- steps that could not be shown ----
    // Set when a step could not be shown (no frame for its window, a text that does not
    // read); cleared by a load, a display and a redisplay. While set the run goes on, but no
    // result counts as correct and the problem is never complete: the student never saw that
    // step. The load log names each such step once per load.
    bool StepNotShown() const { return m_stepNotShown; }
    // The run reached its end and every step of it was shown: what counts as finished.
    bool IsComplete() const { return m_state == psComplete && !m_stepNotShown; }
    // Told of every step that could not be shown, with the text also put in the error list.
    std::function<void(TTDXProblem* sender, const QString& text)> OnStepError;

    // ---- run state and display ----
    TTDXProblemState State() const { return m_state; }
    void SetState(TTDXProblemState state) { m_state = state; }
    TTDXStep* CurrentStep() const { return m_currentStep; }
    // The printer clears the current step while it renders every step of a homework item
    // (none: every step is rendered), and puts it back afterwards.
    void SetCurrentStep(TTDXStep* step) { m_currentStep = step; }
    int Tries = 0;
    // An answer object showed its correct answer (not in socratic problems); cleared by a
    // display and a redisplay. The panel's status text reads it.
    bool CorrectAnswersShown = false;
    // An input changed since the problem was last shown (a display or a redisplay): what they
    // put back (saved work, a kept item's answers, the hints chosen before) is no change.
    bool Answered = false;
    bool Attempted = false;
    bool AllCorrect = true;
    QWidget* DisplayPanel() const { return m_displayPanel; }
    void SetDisplayPanel(QWidget* panel);
    // Shows the next run of steps; false when refused (the problem is busy).
    bool NextStep();
    // Shows one step; true when the run must stop at it.
    bool ShowStep(const QString& name, const QString& extraText, bool forceNewLine);
    // Percent of the run done: 100 once it is complete; a run that ended with a step not
    // shown stays where the script stands (never 100: the problem is not complete).
    int GetProgress() const;
    // Reorders the steps of every window by the controller's display order.
    void ReorderSteps();
    void DoChange();
    void RequestDetour(const QString& stepName);
    void EditObject(const QString& name, QWidget* control);

    // Told of every step about to be shown (a step of none: extra text for the current step).
    std::function<void(TTDXStep* step, const QString& extraText, TTDXNewLineMode mode)> OnAppendStepText;

    // ---- display ----
    // The first display on a panel: values drawn, frames built, steps shown up to the first
    // stop, stored homework replayed. Without a panel the steps load into views of the
    // problem's own that nothing shows (printing and headless hosts). False when refused.
    bool Display(QWidget* panel);
    // Shown again on a panel and replayed to where it was; false when refused.
    bool Redisplay(QWidget* panel);
    // Appends rich-text XML to a view with a newline mode; the index of its first item.
    int LoadStepText(TCustomRichView* view, const QString& text, bool formatAfter, TTDXNewLineMode mode);
    // As above with the step's text; a text still as the document gave it is read from the
    // element kept with the step rather than parsed from its XML text.
    int LoadStepText(TCustomRichView* view, const TTDXStep& step, bool formatAfter, TTDXNewLineMode mode);
    // The element itself when it belongs to the tree ParseAndRead is reading (it is taken out
    // of the tree), else a copy of it.
    std::unique_ptr<xml::XmlNode> TakeElement(const TDomElement& element) const;
    // Readers call this once an object's or a step's element is read. While the problem reads a
    // document it parsed itself (and frees after), the element's children and attributes are
    // freed here, while they are still in the cache: a large tree freed in one go after reading
    // is fetched from memory node by node. Any other element is left as it is.
    void ElementRead(const TDomElement& element) const;
    // Places and sets up every control in the view's text.
    void PrepareViewControls(TCustomRichView* view);
    // Guided solutions: the step's detour replaces its text; true unless refused (busy).
    bool StartDetour(const QString& stepName);
    // The first answer box of the step takes the keyboard: the top-left input that still waits
    // for an answer, or the top-left input when every one holds an answer.
    void FocusFirstInput();
    // The same box takes the keyboard back from the problem's popup that has just closed.
    void FocusFirstInputAfterPopup();
    // The keyboard goes on from the input `control` to the next one, round to the first. Moved
    // by the key that leaves a box (Ctrl+Tab: `leaving`), from the step's last input it goes
    // where OnKeyboardPastInputs takes it, when that takes it.
    void FocusNextInput(QWidget* control, bool leaving = false);
    // Where the keyboard goes on past the step's inputs by the key that leaves a box (the
    // panel's bar in a test or a homework): forward past the last input, or back before the
    // first; true when it took the keyboard there.
    std::function<bool(bool forward)> OnKeyboardPastInputs;
    // Whether `w` is or lies in the step's first (or last) input control.
    bool IsEndInput(const QWidget* w, bool last) const;
    // The keyboard goes to the step's last input control.
    void FocusLastInput();
    void UpdateFrameHighlight();
    // The box that has the keyboard shows: each view round it scrolls it into sight.
    void ShowKeyboardInSight();
    void PlaceArrowMarker();
    void UpdateLayout();
    // Renders the shown steps into one view per layout frame (printing).
    void RenderAllSteps(const std::vector<TCustomRichView*>& views);
    // Set while stored socratic choices are replayed (no focus changes meanwhile).
    bool SocraticReplaying = false;
    // The label a test item that may not be shown puts on the display panel.
    QWidget* NotTestItemLabel() const { return m_notTestItemLabel.data(); }
    // A test item that cannot be shown as one (a socratic problem, or meta "notest"): every
    // display shows only the label, and it has no input to answer (its answer goes as right).
    bool NotShownAsTestItem() const;

    // ---- rich text ----
    // Loads rich-text XML after the view's content (controls and symbols made), places the
    // controls and formats the view; an empty text loads nothing. `programText`: the text is
    // the program's own around the document's objects (TRichViewXML::ProgramText).
    void XMLToRichView(TCustomRichView* view, const QString& text, bool programText = false);
    // The view as rich-text XML with style names, no styles and no background.
    QString RichViewToXML(TCustomRichView* view);
    // The control of the named object for a control item of the view, or none (name in/out).
    QWidget* CreateObjectControl(TCustomRichView* view, QString& name, const QString& params);
    void ControlNeeded(TCustomRichView* view, const QString& name, QWidget*& control);
    // After a control was loaded by the view's own streaming (action 1), it is placed.
    void ControlAction(TCustomRichView* view, int action, QWidget* control);
    void PaintObjectControl(QImage& bitmap, QWidget* control);
    // An equation's variable text: the object's value as text.
    void GetVarText(QObject* sender, const QString& name, QString& text);
    // Readers and writers of rich-text XML made by the problem: control items, symbol items.
    // A control carrying the property KeptItemParamsProperty stands in for an object that
    // could not be loaded; its item is written with those parameters.
    void SetupRichViewXML(TRichViewXML& rvxml, TCustomRichView* view);
    static constexpr const char* KeptItemParamsProperty = "rirKeptItemParams";
    // Steps imported by a guided solution: the exercise step's text loaded through this
    // problem (copies of the exercise's objects made, its styles prefixed "EX_") and written
    // back.
    QString ImportStepText(TTDXProblem* exercise, const QString& text);

    // ---- style sheet ----
    // The problem's own copy of the host's style sheet; every view of the problem uses it.
    TRVStyle* StyleSheet() const { return m_styleSheet.get(); }
    void SetStyleSheet(const TRVStyle& sheet);
    // The style sheet a problem has until the host gives one.
    static const TRVStyle& DefaultStyleSheet();
    // Every style not of the host's standard set (or named "EX_...") leaves the sheet.
    void RemoveDocumentStyles();
    void ReadStyles(const TDomElement& element);
    // Names of the non-standard styles made unique (the view's sheet, or the problem's).
    void MakeStyleNamesUnique(TCustomRichView* view);
    // Most styles one styles section may add.
    static constexpr int MaxDocumentStyles = 1000;

    // ---- events ----
    std::function<void(TTDXProblem* sender)> OnChange;
    std::function<bool(TTDXProblem* sender, int code)> OnResult;
    std::function<void(QObject* sender)> OnCheckAnswerRequest;
    std::function<void(TTDXProblem* sender, const QString& stepName)> OnDetourRequest;
    std::function<void(TTDXProblem* sender, const QString& linkName, const QString& linkText)> OnLinkClicked;
    std::function<void(TTDXProblem* sender)> OnGraphHelp;
    std::function<void(const QString& name, QWidget* control)> OnEditObject;
    std::function<void(int a, int b)> OnEditorNotify;

    // ---- answer checking, results, popups and events ----
    // Counts the try, checks the placed controls and shows feedback; true when the step is done.
    // A check asked for while the problem is busy (from inside a popup's wait) is refused
    // with false.
    bool CheckAnswer();
    bool Checking() const { return m_activity == paChecking; }
    // Whether every answer checks correct. An answer whose check fails ends the call, but with
    // `failedWrong`, where it counts as not correct (a summary, a mark: nothing is graded).
    bool IsAllCorrect(bool failedWrong = false);
    bool AllInputsAnswered();
    bool AnyInputAnswered();
    // Every input object calls this when its input changes.
    void InputChanged();
    void FinishStep();
    void StoreResponses();
    void ResetTries();
    void ClearInputs();
    // New numbers: the log is cleared and every value drawn again; false when refused.
    bool RegenerateValues();
    bool CanStoreResponse() const;
    void GetInputInstructions(QString& text);
    // Result codes passed to OnResult.
    enum { ResultIncorrect = 0, ResultCorrect = 1, ResultNothingAnswered = -1, ResultNotComplete = 2 };
    bool PostResult(bool correct);
    bool PostCurrentResult();
    bool PostStatus(bool doNotPost);
    void PostResultIfComplete();
    // Posts again a result whose post failed (UnpostedResult), which the server lacks: with
    // `asItStands` as the problem stands now (a test's answer, an unfinished homework's work
    // with what its inputs hold), else with the code kept (a view of the item: the post as
    // it was made). True when none is outstanding or the server took it.
    bool PostNotStored(bool asItStands);
    // Closes the open popup and shows a rich-text fragment in a new one (width below 1 means
    // 70). Modal: the popup's result; otherwise 0 at once.
    int ShowPopupMessage(const QString& rvxml, bool modal, int width);
    void ClosePopup();
    // After the last wrong try: the step's "msgfinal", else the correct and the given answers
    // (modal); the popup's result.
    int ShowIncorrectFeedback();
    // The bold centred "Please try again." popup.
    int ShowTryAgain(bool modal);
    int ConfirmHint(const QString& text, int width);
    // The popup form shown last, while it is open.
    QDialog* OpenPopup() const { return m_openPopup; }
    void SetOpenPopup(QDialog* form);
    void RequestCheckAnswer(QObject* sender);
    void LinkClicked(const QString& linkName, const QString& linkText);
    void FireGraphHelp();
    void NotifyEditor(int a, int b);
    // "notstarted", "waitinginput", "paused", "complete", "waitinghint".
    static const QStringList& StateNames();

    // ---- review data ----
    // The indented writer the host attaches (not owned); without one the DOM's own text is used.
    TXMLFormat* ReviewFormat = nullptr;
    void GetReviewDataText(QString& text);
    // The review data as they are posted: the bytes read, when they are kept (see
    // KeepsSavedWork), else the problem's own, in UTF-8.
    QByteArray GetReviewDataBytes();
    void LoadReviewDataFromFile(const QString& fileName);
    void LoadReviewDataFromStream(QIODevice& stream);
    void LoadReviewDataFromBytes(const QByteArray& bytes);
    // The largest review data a load accepts.
    static constexpr qint64 MaxReviewDataBytes = 4 * 1024 * 1024;
    bool ReviewDataLoaded() const { return m_reviewDataLoaded; }
    // The saved work could not be fetched, or read at all (the host says why): no bytes of it
    // are kept, and the problem stands as if nothing were saved, but it keeps that none of it
    // was read.
    void MarkSavedWorkNotFetched(const QString& reason);
    // None of the saved work was read: it could not be fetched, or the review data were
    // refused whole (past the limit, not well formed, another root).
    bool SavedWorkNotRead() const { return m_reviewDataRefused && !m_reviewDataLoaded; }
    // ... and none of its bytes are kept either (MarkSavedWorkNotFetched).
    bool SavedWorkNotFetched() const { return m_savedWorkNotFetched; }
    // Why none of the saved work was read, in words.
    const QString& SavedWorkReason() const { return m_savedWorkReason; }
    // Review data were read (or refused, or not fetched) and the student has changed nothing
    // since the display: the student's work is kept as it was saved, byte for byte.
    bool KeepsSavedWork();
    const QString& StoredStepName() const { return m_storedStepName; }
    // The stored state's name ("notstarted" ...), empty when none is stored.
    const QString& StoredStateName() const { return m_storedState; }
    TTDXProblemState StoredState() const;
    int StoredTries() const { return m_storedTries; }
    // The edition word that begins the "player" attribute.
    static QString EditionWord() { return QStringLiteral("player"); }

    // ---- socratic problems ----
    void AddSocraticNavigation(const QString& target) { m_socratic.AddNavigation(target); }
    const TTDXSocNavigationList* SocraticNavigation() const { return m_socratic.Navigation(); }
    QStringList SocraticNavigationTargets() const { return m_socratic.NavigationTargets(); }
    void AddSocraticPoints(const QString& name, int points) { m_socratic.AddPoints(name, points); }
    void ClearSocraticPoints() { m_socratic.ClearPoints(); }
    const TTDXSocPointList* SocraticPoints() const { return m_socratic.Points(); }
    // What the hints of the group were charged, added up.
    void AddGroupPoints(const QString& group, int points) { m_socratic.AddGroupPoints(group, points); }
    int GetGroupPoints(const QString& group) const { return m_socratic.GetGroupPoints(group); }
    void ClearGroupPoints() { m_socratic.ClearGroupPoints(); }
    int GetRemainingPoints() const { return m_socratic.RemainingPoints(MaxPoints, PointMultiplier); }
    void ResetSocraticResult() { m_socratic.ResetResult(); }
    int SocraticMaxPoints() const { return m_socratic.MaxPoints(); }
    const QString& LastSolutionStep() const { return m_socratic.LastSolutionStep(); }
    void UpdateSocraticPoints(int points);
    void ShowHintText(const QString& rvxml, int points);
    void ShowTextInStep(const QString& rvxml);
    void NavigateSocratic(const QString& target, int points, const QString& headerText, bool finish);
    // The solution hint of a step without a solution step was chosen: its header is added to
    // the step, the step is done with its correct answers shown, and the problem goes on along
    // the step's "navto" as after a right answer (or completes). While a replay runs the
    // entry "<nextstep>" after it goes on.
    void SolveSocraticStep(const QString& headerText, int points);
    void RefreshFrameControls();
    // The advance of a socratic problem past its current step: "<nextstep>".
    void AdvanceSocratic();
    void ReplaySocratic();
    // Renders the shown steps of a socratic problem and the stored choices into one view per
    // layout frame (printing); what it changes of the run is put back afterwards.
    void RenderSocraticSteps(const std::vector<TCustomRichView*>& views);
    // Printing goes on past steps that stop (set by the host; off for a problem with stored
    // choices).
    bool PrintAll = false;
    void RenderHintText(TCustomRichView* view, const QString& rvxml, int points);
    void RenderSocraticNavigation(TCustomRichView* view, const QString& target, const QString& headerText,
                                  bool finish, int points);
    // Names in the load log each hint or step of a socratic problem that cannot work: a
    // condition that does not read or names nothing, a hint without summary and text, a hint
    // that leads to no step, a "navto" or "solnstep" that names no step.
    void LogSocraticMistakes();
    // The problem whose document is being read on this thread (none outside a load).
    static TTDXProblem* BeingRead();
    // A message read with the document (`place`: where it stands, "Step <q>, msgcorrect")
    // that shows these steps; at the end of the load LogMessageStepMistakes names each one
    // that is no step of the problem, once. `unnamed` holds, for each display element without
    // a step attribute, its attributes as written ("stepp=\"x\""), in the order of `steps`
    // (empty for one that has it).
    void NoteMessageSteps(const QString& place, const QStringList& steps, const QStringList& unnamed = {});
    void LogMessageStepMistakes();
    // Names in the load log each step with an answer box that no display, message, detour or
    // socratic step or hint shows (read before LogMessageStepMistakes).
    void LogUnaskedSteps();
    // Clears the navigation list, the points list and the last solution step; the group
    // points too when asked.
    void ClearSocraticState(bool groupPoints) { m_socratic.Clear(groupPoints); }

protected:
    TTDXProblem* asProblem() override { return this; }

private:
    friend class TTDXElement;
    void CreateParts();
    void DestroyParts();
    void ResetForLoad();
    // The first answer box of the step (see FocusFirstInput), none when no input can take the
    // keyboard.
    TTDXControlInfo* firstInput();
    void focusFirstInput(bool afterPopup);
    void ParseAndRead(const QByteArray& bytes);
    // A load of the document's bytes, whose rich text reads its files by `origin`.
    void loadBytes(const QByteArray& bytes, const contentorigin::Origin& origin);
    int loadStepContent(TCustomRichView* view, const QString& text, const TTDXStep* step, bool formatAfter,
                        TTDXNewLineMode mode);
    void readReviewData(const QByteArray& bytes);
    // The review data document now, with or without the time it is written at.
    QString reviewDataText(bool withTime);
    // Refused review data: said in the load log, and kept to be written back as they were read.
    void refuseReviewData(const QString& reason);
    // After a display: what the problem would write now is what stands for refused review data.
    void noteReviewDataShown();
    // The controls of the steps a socratic replay showed placed, and their views laid out.
    void placeControlsAfterReplay();
    // Keeps the outcome of a result post in the item's record and answers it.
    bool recordPost(int code, bool posted);
    // A result code as the log names it ("nothing answered").
    static QString resultWords(int code);
    std::shared_ptr<ItemRecord> m_record = std::make_shared<ItemRecord>();
    // The code and review data (without their time of writing) of the last post taken.
    QString m_storedResult;
    QString storedResultKey(int code);
    void ReadMetaEntry(const TDomElement& element);
    void ReadToolButtons(const TDomElement& element);
    void listObjectsIf(TTDXObjectList& list, const std::function<bool(TTDXNamedObject*)>& test) const;
    void showInteractionWindow(TTDXInteractionWindowKind kind, QObject* graph, QWidget* graphControl);

    std::unique_ptr<TTDXWindowManager> m_windowManager;
    std::unique_ptr<TTDXLayoutManager> m_layoutManager;
    std::unique_ptr<TTDXController> m_controller;
    std::unique_ptr<PictureBudget> m_pictures;
    std::shared_ptr<TMathServerLink> m_mathLink;
    std::unique_ptr<TTDXObjectManager> m_objectManager;
    // The document element of the tree ParseAndRead is reading, which it owns; or none.
    TDomElement* m_ownTreeRoot = nullptr;
    QHash<QString, TTDXElement*> m_elementNames; // key: ASCII lower-case name
    QStringList m_metaData;
    // The line of each meta entry's name (key: ASCII lower-case name, first line of a name).
    mutable QHash<QString, qsizetype> m_metaIndex;
    mutable bool m_metaIndexValid = false;
    qsizetype metaLine(const QString& name) const;
    QStringList m_toolButtons;
    QStringList m_log;

    QString m_version;
    bool m_unroll = false;
    int m_atVersion[4] = {0, 0, 0, 0};
    bool m_atVersion4 = true;
    int m_staticInitialValueIndex = -1;
    bool m_refreshing = false;
    bool m_reviewDataLoaded = false;
    // Review data read, and whether any of them were refused (not read, cut at a limit, or not
    // replayed to their end): they are written back as read while the problem stands as its
    // display left it (`m_reviewDataShown`, the review data then, without their time).
    QByteArray m_reviewDataRead;
    bool m_reviewDataRefused = false;
    QString m_reviewDataShown;
    // Nothing of the saved work was fetched, and why none of it was read.
    bool m_savedWorkNotFetched = false;
    QString m_savedWorkReason;
    QString m_storedStepName;
    QString m_storedState;
    int m_storedTries = 0;
    TTDXActivity m_activity = paIdle;
    // The lines LogMistake said in this generation of the values, and in this load.
    QSet<QString> m_mistakesSaid;
    QSet<QString> m_mistakesSaidInLoad;
    // The reasons of the failed draws said in this generation.
    QSet<QString> m_drawFailures;
    // The variables of the circles of references said in this generation (lower case): one
    // circle fails each of its variables, in as many words, and is said once.
    QSet<QString> m_circlesSaid;
    // The names of references the load found naming no object (lower case).
    QSet<QString> m_namesNamingNothing;
    // The names of the objects the load left out (lower case).
    QSet<QString> m_leftOut;
    // The host holds the lines of the load (HoldLoadNotes); how many of them it took (-1:
    // not taken yet).
    bool m_loadNotesHeld = false;
    qsizetype m_loadNotesTaken = -1;
    bool m_stepNotShown = false;
    // The box of a step whose window has no frame was shown since the display, redisplay or
    // next step began.
    bool m_frameMissShown = false;
    // The step whose text is being read ("Step <s>"), for the lines its reading says.
    QString m_textPlace;
    // The messages read by the load under way, with their places.
    struct MessageSteps {
        QString place;
        QStringList steps, unnamed;
    };
    std::vector<MessageSteps> m_messageSteps;
    // True (and logged) when the problem is busy, so the entry named must not run.
    bool refusedWhileBusy(const QString& entry);
    // The body of NextStep (run by the display, redisplay and replay as well).
    void advance();
    // `logged`: the load log names it (not when a mistake said already is its cause).
    void reportUnshownStep(const QString& text, bool logged = true);
    // Views of the problem's own, one per window, for steps shown without a display panel.
    std::unique_ptr<QWidget> m_headlessHost;
    QHash<const TTDXElement*, QWidget*> m_headlessViews;
    TCustomRichView* headlessView(TTDXStep* step);
    void freeHeadlessViews();

    TTDXProblemState m_state = psNotStarted;
    TTDXStep* m_currentStep = nullptr;

    QPointer<QDialog> m_openPopup;
    TTDXSocraticState m_socratic;
    // Focus, frame highlight and layout after a socratic move.
    void refreshAfterSocraticMove();
    // The feedback of a check as its plan says; true when the step is done.
    bool showFeedback(const TTDXCheckOutcome& outcome, const TTDXFeedbackPlan& plan);
    bool showFeedbackOption(const TTDXCheckOutcome& outcome, const TTDXFeedbackOption& option, int& result);
    bool finishFeedback(const TTDXCheckOutcome& outcome, TTDXFeedbackAfter after, int popupResult);
    bool showStepWrongMessage(bool modal, int& result);
    // Socratic rendering for printing: the views by frame, the view of a step's window, one
    // step, and a chain along "navto".
    const std::vector<TCustomRichView*>* m_renderViews = nullptr;
    TCustomRichView* socraticRenderView(TTDXStep* step) const;
    bool renderSocraticStep(const QString& name, const QString& extraText);
    void renderSocraticChain(const QString& start, const QString& extraText, bool goOn);

    QPointer<QWidget> m_displayPanel;
    QPointer<QWidget> m_notTestItemLabel;
    std::unique_ptr<TRVStyle> m_styleSheet;
    bool showStepText(TTDXStep* step, const QString& extraText, TTDXNewLineMode mode);
    // The label of a test item that cannot be shown as one, on the panel (none: nothing shown).
    void showNotTestItemLabel(QWidget* panel);
    void finishControls();
    std::shared_ptr<TTDXExpressionEngine> m_expressionEngine;
    QPointer<QWidget> m_interactionWindow;
    std::unique_ptr<ExprModelProvider> m_models;
    TTDXInteractionWindowKind m_interactionKind = TTDXInteractionWindowKind::Interactions;
};

} // namespace rir
