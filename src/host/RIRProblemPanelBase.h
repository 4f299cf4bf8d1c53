// The problem panel: the borderless form that shows one problem (or one per item of a
// test or homework), keeps the host's switches and the callbacks through which it reaches
// the active form, and runs the open, load, display and update cycle with its error page.
#pragma once

#include "platform/richview/RVStyle.h"
#include "problem/ItemRecord.h"

#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QLabel;
class QPushButton;

namespace rir {

class TFrmVarList;
class TTDXPrinter;
class TTDXProblem;
class TXMLFormat;
namespace zip {
class ZipArchive;
}

// One entry of a navigation list.
struct TTDXExerciseInfo {
    int Id = -1;
    double LastCorrect = -1; // points earned; negative: not tried
    int ChapterId = -1;
    int SectionId = -1;
    int InProgress = 0;
    int Points = 1;
    int Ordinal = 0; // position in the list from 0
    int ObjectiveId = 0;
    bool Essay = false;
    bool Graded = false;
    QString IdAlias, Title, FullTitle;
    int ExerciseId = 0;

    bool IsFullCredit() const;
    bool IsPartialCredit() const { return LastCorrect > 0 && !IsFullCredit(); }
    bool IsZeroScore() const;
    bool IsNotTried() const { return LastCorrect < 0; }
    bool IsUngraded() const { return Essay && !Graded; }
    // A title of any length is kept whole in the item (the host reads it back), but only its
    // beginning is shown: the most characters of a caption or hint in the navigation strip,
    // more than the widest strip or hint can show, and of a title that names the item in a
    // box or a log line.
    static constexpr qsizetype MaxShownTitle = 2000;
    static constexpr qsizetype MaxNamingTitle = 100;
    // The title (else the id alias, else the id) as the strip shows it.
    QString GetCaption() const;
    // The full title (else the caption) as the strip's hint shows it.
    QString GetHintText() const;
    // The title (else the id alias) that names the item in a box or a log line; may be empty.
    QString NamingTitle() const;
};

// Media entries of one content type: each "server@url".
struct TTDXMediaGroup {
    QString ContentType;
    QStringList Entries;
};

// A test or homework item's package: its temporary content file (deleted with the record),
// its member names and its own media.
struct TTDXProblemInfo {
    QString ContentFile;
    QString ExerciseMember, GuidedMember, SampleMember;
    bool GuidedSolutionActive = false;
    std::vector<TTDXMediaGroup> MediaGroups;

    TTDXProblemInfo() = default;
    ~TTDXProblemInfo();
    TTDXProblemInfo(const TTDXProblemInfo&) = delete;
    TTDXProblemInfo& operator=(const TTDXProblemInfo&) = delete;
};

// The figures of a handed-in test.
struct TTDXReviewSummary {
    int TotalPossible = 0;
    double Score = 0;
    int Questions = 0, Correct = 0, Incorrect = 0, Incomplete = 0, Partial = 0, Ungraded = 0;
    QString DateSubmitted;
    int TimeSpent = 0; // seconds
    bool HasEssays = false, PartialCredit = false;
};

class TTDXProblemPanelBase : public QWidget {
    Q_OBJECT
public:
    // Posted to the panel itself, so that they run after the current event handler.
    static constexpr int WM_RELOAD = 1135;
    static constexpr int WM_STARTDETOUR = 1136;
    static QEvent::Type eventType(int message) { return QEvent::Type(QEvent::User + message); }

    explicit TTDXProblemPanelBase(QWidget* parent = nullptr);
    ~TTDXProblemPanelBase() override;

    // ---- content and state ----
    TTDXProblem* Problem() const { return m_problem; }
    // The problem and item index the student sees: while an assignment print loads its items,
    // the ones it set aside (the print works on others meanwhile).
    TTDXProblem* ShownProblem() const { return m_printSetAside ? m_printShownProblem : m_problem; }
    int ShownIndex() const { return m_printSetAside ? m_printShownIndex : CurrentIndex; }
    // Why the problem may not be loaded again, replaced or left now (one of its activities,
    // a check with its popup, a step, a load, is on the stack); empty when it is idle or none.
    static QString BusyRefusal(const TTDXProblem* problem);
    QWidget* DisplayPanel = nullptr;
    QString ContentFile;
    // Where the file OpenFile opens came from, as the host named it (the page's Source, or the
    // assignment's item), while it is opened: a load that fails names it first in its reason.
    // Empty for other files.
    QString ContentAddress;
    QString ExerciseMember, GuidedMember, SampleMember;
    QString BookRef;
    bool TestMode = false;
    bool HomeworkMode = false;
    bool ReviewMode = false;
    bool GuidedSolutionActive = false;
    bool Printing = false;
    int CurrentIndex = 0;
    std::vector<TTDXExerciseInfo> Items;
    // Tests and homework: one slot per item (empty slots allowed), the item's package as it
    // was opened, brought back whenever the item is shown again.
    std::vector<std::unique_ptr<TTDXProblemInfo>> ItemPackages;
    // Tests and homework: one slot per item holding its problem once loaded (the current
    // problem may be one of them).
    std::vector<std::unique_ptr<TTDXProblem>> ItemProblems;
    // The package's media by content type (keys without blanks, found in any case).
    std::vector<TTDXMediaGroup> MediaGroups;
    TTDXReviewSummary ReviewSummary;
    // Settings of the navigation list.
    bool PartialCredit = false, NoRetries = false, UseOrdinals = false, ProfView = false;
    QString HandedInText;
    // The server's report that the test was handed in elsewhere; empty when none.
    QString HandedInElsewhere;
    // The last hand-in's own post was answered that the test was handed in already.
    bool HandInFoundHandedIn = false;
    // A hand-in was sent and its answer never came (no answer in time, the connection broke):
    // the server may hold it, so a later report of the assignment handed in may be of it.
    bool HandInUnanswered = false;
    // Why the last hand-in handed nothing in (an answer not stored, the hand-in not taken, the
    // test handed in already); empty when it was handed in or none was made.
    QString HandInFailure;
    // How many clicks of the student's on the panel's buttons are under way (their work on
    // the stack): what fails there is the click's, not a later call's.
    int StudentClicks = 0;
    // How many student's roads that let go of the problem's state in place stopped at the store
    // before it (storeBeforeLettingGo): a click compares the count before and after.
    quint64 RoadsStopped() const { return m_roadsStopped; }
    bool ReviewHandled = false;
    // The host set a submit URL (results are posted).
    bool SubmitURLSet = false;
    QStringList ResultsParams;

    // ---- host switches ----
    bool ShowVideo = true, ShowTextBook = true, ShowAnimation = true, ShowAskInstructor = true, ShowPrint = true;
    bool ShowHarbisk = true;
    bool HideGuidedSolution = false, HideSampleProblem = false, HideAskMyInstructor = false;
    bool ShowPrintTest = false, ShowPrintHomework = false, HideExtraPanels = false;
    // Sets one of the print switches (ShowPrint, ShowPrintTest, ShowPrintHomework): the
    // buttons they show follow at once, a cleared one hidden (by the host's put, by the
    // server's refusal of a result as handed in).
    void SetPrintSwitch(bool TTDXProblemPanelBase::*which, bool value);
    bool EnableNextExercise = false, EnableNextObjective = false, AllowReview = false;
    bool RandomInitialValues = true, AggressiveRecording = false;
    bool UseSI = false, SICommaDecimal = false;
    bool PreviewTestItem = false, GradeEssay = false, EnableDiag = false;
    QString MoreButtons, BannerTitle;
    int ObjectiveId = 0;
    QString Pondrel;
    bool ShowGrapher = true, ShowSpreadSheet = true, AlwaysShowSpreadSheet = false;
    int TimeLimit = 0, WarningLimit = 0, TimeSpent = 0, ShowTime = 0; // seconds
    QString VersionText;
    QObject* ControlRef = nullptr;

    // The diagnostic switch (the concrete panel also shows or hides its diagnostic menu items).
    virtual void SetEnableDiag(bool on) { EnableDiag = on; }
    // The comma text of extra tool-palette buttons (the concrete panel hands it to its palette).
    virtual void SetMoreButtons(const QString& commaText) { MoreButtons = commaText; }
    // Setters that also reach the current problem.
    void SetPreviewTestItem(bool on);
    void SetRandomInitialValues(bool on);
    void SetAggressiveRecording(bool on);
    // Also turns SICommaDecimal off, so new problems always get it false.
    void SetSICommaFormatting(bool on);
    void SetSICommaDecimal(bool on);
    // An empty URL leaves the problem's own server in place.
    void SetPondrel(const QString& url);
    void SetControlRef(QObject* control);

    // ---- callbacks (a callback not set is skipped) ----
    std::function<void(TTDXProblemPanelBase*)> OnProblemLoadedCallback;
    std::function<void(TTDXProblemPanelBase*)> OnNextExerciseCallback;
    std::function<void(TTDXProblemPanelBase*)> OnPreviousExerciseCallback;
    std::function<void(QObject* button, const TTDXExerciseInfo& item)> OnNavItemClickCallback;
    std::function<void(int index, QString& fileName)> OnFetchItemCallback;
    std::function<void(int index, QString& fileName)> OnFetchReviewCallback;
    std::function<void(int index, QString& text)> OnPrintHeaderCallback;
    std::function<bool(TTDXProblemPanelBase*, double grade)> OnGradeEssayCallback;
    std::function<void(TTDXProblemPanelBase*)> OnReloadCallback;
    std::function<void(TTDXProblemPanelBase*)> OnSubmitTestCallback;
    std::function<void(TTDXProblemPanelBase*)> OnGraphHelpCallback;
    std::function<void(TTDXProblemPanelBase*)> OnPaletteHelpCallback;
    std::function<void(TTDXProblemPanelBase*)> OnNextObjectiveCallback;
    // Navigation past either end of the list (the argument tells which end).
    std::function<void(TTDXProblemPanelBase*, int direction)> OnPrevObjectiveCallback;
    // A handler that takes the review over sets ReviewHandled.
    std::function<void(TTDXProblemPanelBase*)> OnReviewTestCallback;
    std::function<void(TTDXProblemPanelBase*)> OnSubmitHomeworkCallback;
    // A learning aide the panel does not handle itself.
    std::function<void(TTDXProblemPanelBase*, const QString& name)> OnLearningAideCallback;
    // The Done button of a sample problem (set by the sample window).
    std::function<void(TTDXProblemPanelBase*)> OnDoneCallback;
    // Asked before a hand-in when no item problem is current: posts the hand-in code and
    // answers whether the post was taken (the form's result posting).
    std::function<bool(int code)> OnPostHandIn;
    // A hand-in that comes during a wait of the form's own (a result post, a download) waits
    // for its turn: this keeps the work to run once that wait is over and answers true; false
    // when the hand-in may run now.
    std::function<bool(std::function<void()> work)> OnHoldForTurn;
    // Asked after the hand-in's post: why the course server did not take it (no try got OK,
    // or the student chose Try Later); empty when it was taken or nothing posts.
    std::function<QString()> OnHandInFailure;
    // A hand-in was not taken (the test stays open), with the reason. Not told for a hand-in
    // that waited for its turn: OnHeldHandInDone tells how that one ended.
    std::function<void(const QString& reason)> OnHandInFailed;
    // A hand-in that waited for its turn has run: why it handed nothing in, empty when it was
    // handed in.
    std::function<void(const QString& failure)> OnHeldHandInDone;
    // Why the last result post did not store its result (the form's words).
    std::function<QString()> OnPostFailureReason;
    // How many result posts failed so far (a click compares the count before and after).
    std::function<quint64()> OnPostFailureCount;
    // Work a click of the student's started failed (a move stopped, a hand-in not made), no
    // call asking for it: the reason.
    std::function<void(const QString& failure)> OnStudentWorkFailed;
    // None of an item's saved work could be read (it could not be fetched, or its review data
    // were refused whole): the line that says which, why, and that it is kept on the server.
    std::function<void(const QString& line)> OnSavedWorkNotRead;
    // The items (their labels) whose saved work is not read now, each time that changes (a
    // Try Again that read it takes its item off).
    std::function<void(const QStringList& items)> OnUnreadSavedWorkChanged;
    // An item of an assignment print could not be loaded (it prints its loading-error notice):
    // the line that names it and says why.
    std::function<void(const QString& line)> OnPrintItemNotLoaded;
    // The panel's own key handler (Enter reaches it through the form).
    std::function<void(int key, Qt::KeyboardModifiers shift)> OnKeyDown;
    std::function<void(TTDXProblemPanelBase*, const QString& name, const QString& text)> OnLinkClickedCallback;
    std::function<void(TTDXProblemPanelBase*, const QString& event, const QString& params, QString& result,
                       bool& isFile)>
        OnProcessEventCallback;

    // ---- records ----
    // The entry at i; without a navigation list one panel-owned entry whose Id is i + 1.
    const TTDXExerciseInfo& GetItem(int index) const;
    int ItemCount() const { return int(Items.size()); }
    void ClearItems();
    void AddItem(const TTDXExerciseInfo& item);
    // The current item, or none without a list or outside it.
    TTDXExerciseInfo* CurrentItem();

    // ---- the cycle ----
    virtual std::unique_ptr<TTDXProblem> CreateProblem();
    // A new problem of item `index` (-1: of no item): the panel's test and homework flags and
    // the item's identifier. Every problem that stands for an item is made here: the item's
    // exercise, its guided solution and the exercise that comes back from it. Item loads add
    // their review flags.
    std::unique_ptr<TTDXProblem> CreateItemProblem(int index);
    // A new problem of the current item (of no item outside the list).
    std::unique_ptr<TTDXProblem> CreateItemProblem();
    virtual std::unique_ptr<TRVStyle> CreateStyleSheet();
    virtual void ClearDisplay();
    virtual void DisplayHook() {}
    const TRVStyle& GetStyleSheet();
    // The sheet itself, for the preferences dialog (problems loaded later take the change).
    TRVStyle& EditStyleSheet()
    {
        GetStyleSheet();
        return *m_styleSheet;
    }
    // Shows a problem that the panel keeps outside the item slots (none shows nothing); the
    // problem shown before goes unless an item slot keeps it.
    virtual void SetProblem(std::unique_ptr<TTDXProblem> problem);
    virtual void UpdateTimeDisplay(int seconds) {}
    virtual void RefreshButtons() {}
    virtual void UpdateButtonBar() {}
    virtual void UpdateSidePanels() {}
    virtual void RebuildNavigation() {}
    virtual void AfterLoadProblem();
    // When the problem shown holds none of its item's saved work: it leaves the item's slot
    // (nothing of it was posted), so that the item shows again with its saved work fetched
    // anew; true when it did.
    bool ForgetUnreadItem();

    // ---- content packages ----
    // A ZIP package with a manifest whose exercise member was loaded into the problem; false
    // for any failure (the file is then tried as a bare problem). The reason a package was
    // refused is kept in LastPackageError.
    virtual bool OpenPackage(const QString& fileName);
    QString LastPackageError;
    bool ReadManifest(const zip::ZipArchive& zip);
    // Loads the member through a temporary file into the problem (SourceId := member).
    // `packageFile` is the package's file, beside which the member reads the files it names.
    void LoadPackageMember(const zip::ZipArchive& zip, const QString& member, const QString& packageFile);
    int GetMediaCount(const QString& contentType) const;
    // Empty without such a group; raises EListError for an index outside the group.
    QString GetMedia(const QString& contentType, int index) const;
    bool CanOpenGuidedSolution() const { return !GuidedMember.isEmpty(); }
    bool CanOpenSampleProblem() const { return !SampleMember.isEmpty(); }
    // The exercise of the package loaded again (in place of its guided solution, or of
    // itself); the guided solution opened for the exercise. False when they stopped before
    // anything changed (see storeBeforeLettingGo).
    bool OpenExercise();
    bool OpenGuidedSolution();
    // The guided solution in the file takes the exercise's place. `hostsLoad`: the host's
    // LoadGuidedSolution, which goes on when the store before it failed (the host's call names
    // it); else the student's aide, which stops there. False when it stopped.
    bool LoadGuidedSolutionFile(const QString& file, bool hostsLoad = false);
    void OpenSampleProblem(const QString& title);
    void ShowSampleProblemFile(const QString& file, const QString& title);
    // The sample window's face comes with the panel's face; the base only keeps the request.
    virtual void ShowSampleProblem(QIODevice& stream, const QString& title) {}
    // Closes the sample window when one is open (every display in this panel does).
    virtual void CloseSampleWindow() {}
    // The sample window closed: the problem's first input takes the focus again.
    void SampleWindowClosed();
    void LoadProblemStream(QIODevice& stream, bool test, bool homework, int mode, int index);

    // Opens a package or a bare problem file; a failure leaves no problem and the error page.
    void OpenFile(const QString& fileName, bool test, bool homework);
    void AfterDisplay();
    // Shows the problem again as it stood (its steps replayed) and, unless printing, runs what
    // follows a display: the palette reloaded, the host told the problem is loaded.
    void Redisplay();
    void UpdateAll();
    // The load-error page for the student; the reason (which the page does not show) is kept
    // in LoadError and on the page as its "loadError" property for the host's log.
    void ShowErrorState(const QString& reason = QString());
    // The page that says there is nothing to show (no content was given): a short message
    // for the student, no Try Again; the reason for the host as on the error page.
    void ShowNoContentState(const QString& reason);
    QString LoadError;
    // A line at the top of the display that says what is being fetched (the address), over
    // what is shown, until HideFetchingSign.
    void ShowFetchingSign(const QString& address);
    void HideFetchingSign();
    // Whether the error page stands in the display now.
    bool ShowingErrorPage() const { return !m_errorPage.isNull(); }
    void ProcessEvent(const QString& event, const QString& params, QString& result, bool& isFile);
    void FireLinkClicked(const QString& name, const QString& text);
    void RequestReload();
    // Keeps the step's name and starts its detour once the current event has finished.
    void RequestDetour(const QString& stepName);
    // The "Try Again" button of the error page, while it is shown.
    QPushButton* TryAgainButton() const { return m_tryAgain; }

    // ---- items, checking and hand-in ----
    virtual void OpenTest(int startIndex);
    virtual void OpenHomework(int startIndex);
    virtual void OpenListItem(int index);
    virtual void ShowListItemAt(int index);
    virtual void ShowTestItemAt(int index);
    virtual void ShowHomeworkItemAt(int index);
    void ShowTestItem();
    void ShowHomeworkItem();
    void NextQuestion();
    void PreviousQuestion();
    void GoToItem(int oneBasedIndex);
    // The summary of a handed-in test fills the display (its face comes with the panel's).
    virtual void ShowTestSummary() {}
    // True when the student may leave the problem (withDialogs: ask when it is not complete).
    virtual bool CheckProblemComplete(bool withDialogs, bool postIfLeaving);
    bool IsNotCompleted() const;
    virtual bool AllInputsAnswered() const;
    void CheckAnswer();
    // Check Answer runs now (a click that comes now was made before its feedback showed).
    bool CheckInProgress() const;
    void ForceAnswer();
    void ShowCheckResult();
    // Similar Exercise and Back to Exercise: the problem loaded again with new values. False
    // when it stopped before anything changed (see storeBeforeLettingGo).
    bool StartNewVersion();
    // The problem loaded again (the Reload button, new preferences); false as StartNewVersion.
    bool ReloadProblem();
    // The panel takes the focus and the problem restarts from its first step, waiting for
    // input; nothing while the problem is busy. False when it stopped before anything changed
    // (see storeBeforeLettingGo).
    bool StartOver();
    // The words of a move to the item at `index` (from 0) that stopped because the server
    // refused the store of the item left as handed in already.
    QString MoveStoppedText(int index) const;
    void ConfirmSubmitTest();
    virtual void SubmitTest(bool outOfTime);
    virtual void MarkHandedIn();
    void ReviewTest();
    void BuildReviewSummary(const QString& handedInText, int timeSpent);
    // The grade entry of the test statistics: the grade callback, then the summary again.
    bool GradeEssayItem(double grade);
    int CountTriedItems() const;
    virtual void RequestLearningAide(const QString& name);
    virtual bool StoreQuestion();
    virtual bool PostHomeworkResult();
    // At closing: the item shown is stored as leaving it stores it, and every result the
    // server lacks (its post failed) is posted again, the item shown staying as it is.
    void StoreAtClosing();
    // The server refused a result of the test or homework as handed in already: the closing
    // posts none of it.
    bool RefusedAsHandedIn() const;
    // The "%d.%d.%d" of an item's chapter, section and exercise ids.
    QString ItemIdentifier(int index) const;
    // What the log and the student call an item: "item 2 (Savings)" by its number and its
    // title (else its id alias), "item 2" without either.
    QString ItemLabel(int index) const;
    // A hand-in waits for its turn (it came during a wait of the form's own).
    bool HandInHeld() const { return m_handInHeld; }
    // The hand-in that waited for its turn is being made.
    bool HandInRunsHeld() const { return m_handInRunsHeld; }
    // What a hand-in answers once the server has said the assignment was handed in already.
    QString HandedInElsewhereText() const;
    // The assignment by its kind, as the student's words name it: "the test", "the homework",
    // "the item" of a plain list, else "the problem".
    QString AssignmentKindText() const;

    // ---- author and printing tools ----
    // The variable list window on the current problem, made when not open; an override
    // shows the problem again with the new value.
    TFrmVarList* ShowVariableList();
    TFrmVarList* VariableList() const;
    // The panel's printer; its problem follows the panel's.
    TTDXPrinter* Printer();
    // Prints the current problem (options, comma text: "preview" shows the preview instead of
    // the print dialog; "ItemText=..." labels it outside a test). Errors are shown in a box;
    // false when the print failed (PrintError says why), true when it printed or was cancelled.
    bool PrintProblem(const QString& options);
    // Prints every item of the assignment, loading what is not loaded yet while the progress
    // window shows (its Cancel prints nothing). Options, comma text in any case: "preview",
    // "answersheet", "scramble", "questionanswers", "questionheader" (an unknown word is named
    // in the log and ignored). The item shown prints as it is shown; the items of an exercise
    // list print every step. The panel, its problem and its item come back afterwards on every
    // path; errors are shown in a box and the result is as PrintProblem's.
    bool PrintFull(const QString& options);
    // Why the last print failed; empty when it did not.
    const QString& PrintError() const { return m_printError; }
    // The progress window of the assignment print under way, if any.
    QWidget* PrintProgressWindow() const;

    // Counts of the cycle, for hosts that want to know what ran.
    int UpdateCount() const { return m_updateCount; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Gives the panel the keyboard (Enter and the panel's keys go to it).
    void takeFocus();

private:
    void problemChanged();
    // Shows `shown`, kept by `own` or by an item slot (or nothing); the problem the panel kept
    // outside the slots before goes once the tools follow the new one.
    void showProblem(TTDXProblem* shown, std::unique_ptr<TTDXProblem> own);
    // Makes the problem current in place of the current one (also in its item's slot), which
    // goes unless another slot keeps it; true when the current item's slot kept it.
    bool replaceCurrentProblem(std::unique_ptr<TTDXProblem> problem);
    void freeItemCaches();
    void restoreItemPackage(int index);
    // The package fields of the problem shown (its file left to the caller).
    std::unique_ptr<TTDXProblemInfo> shownPackage() const;
    void applyPackage(const TTDXProblemInfo& info);
    // The state item `index` was printed in, put back into the item's problem just loaded (its
    // values and answers), unless the host gave the item's saved work: a print lets go of the
    // items it loaded, and the screen and every later print show them as they were printed.
    void takePrintedState();
    void openItemProblem(int index);
    void openListItemFile();
    // Asks the host for item `index`'s file and opens it into the shown problem (OpenFile's
    // modes). `keepFile`, when given, takes the file before it is read and deletes it later;
    // otherwise the file is temporary and removed once read, whatever the read does. False when
    // the host gave no file (nothing is opened then).
    bool loadItemFile(int index, bool test, bool homework,
                      const std::function<void(const QString&)>& keepFile = {});
    // Opens item `index` into a new problem that the item's slot then keeps; `prepare` sets the
    // problem's modes before it loads. When the host gives no file or the open throws, the
    // reason is shown, the slot stays empty (the item loads again when next shown), and the
    // answer is false.
    bool openItemIntoSlot(int index, const std::function<void(TTDXProblem&)>& prepare, bool test, bool homework,
                          const std::function<void(const QString&)>& keepFile = {});
    // Shows nothing but the reason why item `index` cannot be shown, the item named first.
    void showItemError(int index, const QString& reason);
    // How a failure of item `index` to load names it ("Item 2 (Savings)"): empty while printing
    // (the print's own line names it) and for no item.
    QString itemFailureName(int index) const;
    // Extracts a member of ContentFile to a temporary file; the caller deletes it.
    QString extractMember(const QString& member) const;
    TXMLFormat& reviewFormat();

    // The problem shown: the one kept in m_ownProblem, an item slot's, or none.
    TTDXProblem* m_problem = nullptr;
    // The problem shown when no item slot keeps it; otherwise empty.
    std::unique_ptr<TTDXProblem> m_ownProblem;
    QPointer<TFrmVarList> m_varList;
    TTDXPrinter* m_printer = nullptr; // a child of the panel
    QPointer<QWidget> m_printProgress;
    // The items of the assignment as its print takes them (PanelPrinting.cpp).
    class PrintItems;
    // The title of item `index` of the list; empty when there is none.
    QString itemTitle(int index) const;
    // What item `index` is made from, for a print: items naming one problem (by alias, else by
    // id) print alike. Empty when the item names none.
    QString itemSource(int index) const;
    // Shows a print's error and keeps it for PrintError; false.
    bool printFailed(const QString& error);
    // What an assignment print puts aside; its destructor brings it all back.
    struct PrintRestore;
    // Puts the panel aside for an assignment print of `count` items: the progress window
    // shows, the panel is disabled under a wait cursor, and the items load into a hidden
    // display while the shown problem is set aside (its answers kept).
    void putAsideForPrint(PrintRestore& restore, int count);
    QString m_printError;
    bool m_printSetAside = false;
    TTDXProblem* m_printShownProblem = nullptr;
    int m_printShownIndex = -1;
    void toolsFollowProblem();
    std::unique_ptr<TRVStyle> m_styleSheet;
    std::unique_ptr<TXMLFormat> m_reviewFormat;
    TTDXExerciseInfo m_single;
    QPointer<QPushButton> m_tryAgain;
    QPointer<QWidget> m_errorPage;
    QPointer<QWidget> m_fetchingSign;
    // The notice over a problem that holds none of its saved work, with its Try Again.
    QPointer<QWidget> m_savedWorkNotice;
    void tellSavedWorkNotRead(const QString& reason);
    // What the student and the log call the item whose saved work is fetched.
    QString savedWorkLabel() const;
    void noteSavedWorkUnread(bool unread);
    QStringList m_unreadSavedWork;
    void showSavedWorkNotice();
    void placeSavedWorkNotice();
    // The error page (with Try Again) or the no-content page: the text the student reads.
    void showStatePage(const QString& reason, const QString& text, bool tryAgain);
    QString m_detourStep;
    QString m_listFile; // the fetched file of the exercise-list item shown
    // By item: the state (review data) each item a print let go of was printed in, for the
    // session; empty for the items printed from their slot or the screen and those never printed.
    std::vector<QByteArray> m_printedStates;
    // The item whose file is being opened (loadItemFile); -1 for any other file.
    int m_loadingItem = -1;
    bool m_suspendReviewData = false;
    bool m_handInHeld = false;
    // The hand-in that waited for its turn runs now.
    bool m_handInRunsHeld = false;
    // The last hand-in, out of time, was not taken: the next one carries the out-of-time code.
    bool m_outOfTimeHandInFailed = false;
    // The hand-in itself: every answer stored, the hand-in code, the summary; a hand-in whose
    // answers are not all stored, or that the server did not take, leaves the test open as it
    // was (OnHandInFailed).
    void handIn(bool outOfTime);
    // Stores the answer of the item shown, then each answer of the assignment whose post did
    // not store it, from the first; empty when every answer is stored, else why not, the
    // student left on the item whose answer is not stored.
    QString storeEveryAnswer();
    // Whether an item other than the one shown keeps a result whose post failed.
    bool notStoredElsewhere() const;
    void handInNotMade(const QString& failure, int code, int shown);
    // Every road that lets go of the shown problem's state in place passes here before it
    // does (Similar Exercise and Back to Exercise, a guided solution and its way back, Start
    // Over, a reload): a result of the problem that the server lacks (its post failed) is
    // stored first, as a student's move stores it (storeShownItem); with `answer`, a test's
    // answer as it stands as well. False when that store did not reach the server (the student
    // was told, the log names the item): a student's road then stops with the item as it was,
    // as a move does; with `goesOn` (a host's load, which names it in its error line) the road
    // goes on. Either way the item keeps the result until a later store posts it.
    bool storeBeforeLettingGo(bool goesOn, bool answer = false);
    quint64 m_roadsStopped = 0;
    // The student leaves the item shown for the one at `index` (a move): its store, as
    // storeShownItem(true) makes it. False when the move stops there; a store the server
    // refused as handed in is told to the student in the move's own words (a failed post told
    // them with its dialog).
    bool leaveShownItem(int index);
    // The reload behind StartNewVersion and ReloadProblem, once storeBeforeLettingGo let it go.
    void reloadProblem();
    // StartNewVersion once its store is made: the version reloaded, a homework's not-complete
    // result posted (false when that post failed; the item keeps it).
    bool startNewVersion();
    // One record per item of a test or a homework: what the student did with it (the result
    // the server lacks, the post that carries it), shared by every problem shown for the item.
    std::vector<std::shared_ptr<TTDXItemRecord>> m_itemRecords;
    void keepItemRecords();
    // The one store of the item shown, for every kind of assignment, before a move, a hand-in
    // or the closing: what the kind stores of it (a test's answer as it stands; `leaving`, an
    // unfinished homework item's work), and a result of it whose post failed, posted again.
    // True when the server has it all (or nothing is posted).
    bool storeShownItem(bool leaving);
    // Posts again the result of each item not shown whose post failed, from the first: `show`,
    // each shown in turn, stopping at the first the server does not take (the student is left
    // there); else each posted as it was kept, the item shown staying as it is. The label of
    // the first not stored; empty when the server took them all.
    QString storeNotStoredItems(bool show);
    // Shows the item at CurrentIndex as its kind shows it.
    void showCurrentItem();
    bool m_creating = false, m_loading = false, m_updating = false;
    int m_updateCount = 0;
};

} // namespace rir
