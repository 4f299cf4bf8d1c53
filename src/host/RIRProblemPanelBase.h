// The problem panel: the borderless form that shows one problem (or one per item of a
// test or homework), keeps the host's switches and the callbacks through which it reaches
// the active form, and runs the open, load, display and update cycle with its error page.
#pragma once

#include "platform/richview/RVStyle.h"

#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;

namespace rir {

class TFrmVarList;
class TTDXPrinter;
class TTDXProblem;
class TXMLFormat;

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
    QString GetCaption() const;
    QString GetHintText() const;
};

// Media entries of one content type: each "server@url".
struct TTDXMediaGroup {
    QString ContentType;
    QStringList Entries;
};

// A homework item's package: its temporary content file (deleted with the record), its
// member names and its own media.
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
    QWidget* DisplayPanel = nullptr;
    QString ContentFile;
    QString ExerciseMember, GuidedMember, SampleMember;
    QString BookRef;
    bool TestMode = false;
    bool HomeworkMode = false;
    bool ReviewMode = false;
    bool GuidedSolutionActive = false;
    bool Printing = false;
    int CurrentIndex = 0;
    std::vector<TTDXExerciseInfo> Items;
    // Homework only: one slot per item (empty slots allowed).
    std::vector<std::unique_ptr<TTDXProblemInfo>> ItemPackages;
    TTDXReviewSummary ReviewSummary;
    QStringList ResultsParams;

    // ---- host switches ----
    bool ShowVideo = true, ShowTextBook = true, ShowAnimation = true, ShowAskInstructor = true, ShowPrint = true;
    bool ShowHarbisk = true;
    bool HideGuidedSolution = false, HideSampleProblem = false, HideAskMyInstructor = false;
    bool ShowPrintTest = false, ShowPrintHomework = false, HideExtraPanels = false;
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

    // ---- the cycle ----
    virtual TTDXProblem* CreateProblem();
    virtual std::unique_ptr<TRVStyle> CreateStyleSheet();
    virtual void ClearDisplay();
    virtual void DisplayHook() {}
    const TRVStyle& GetStyleSheet();
    virtual void SetProblem(TTDXProblem* problem);
    virtual void UpdateTimeDisplay(int seconds) {}
    virtual void RefreshButtons() {}
    virtual void UpdateButtonBar() {}
    virtual void UpdateSidePanels() {}
    virtual void AfterLoadProblem();
    // A package opened into the problem; false when the file is not a package.
    virtual bool OpenPackage(const QString& fileName) { return false; }

    // Opens a package or a bare problem file; a failure leaves no problem and the error page.
    void OpenFile(const QString& fileName, bool test, bool homework);
    void AfterDisplay();
    void UpdateAll();
    void ShowErrorState();
    void ProcessEvent(const QString& event, const QString& params, QString& result, bool& isFile);
    void FireLinkClicked(const QString& name, const QString& text);
    void RequestReload();
    // Keeps the step's name and starts its detour once the current event has finished.
    void RequestDetour(const QString& stepName);
    // The "Try Again" button of the error page, while it is shown.
    QPushButton* TryAgainButton() const { return m_tryAgain; }

    // ---- items, checking and hand-in (what the form drives; the base keeps them simple) ----
    virtual void ShowListItemAt(int index);
    virtual void ShowTestItemAt(int index) { ShowListItemAt(index); }
    virtual void ShowHomeworkItemAt(int index) { ShowListItemAt(index); }
    virtual bool CheckProblemComplete(bool withDialogs, bool postHomework) { return true; }
    virtual bool AllInputsAnswered() const;
    virtual void SubmitTest(bool outOfTime);
    virtual void MarkHandedIn() { ReviewMode = true; }
    virtual void StoreQuestion() {}
    virtual void PostHomeworkResult() {}

    // ---- author and printing tools ----
    // The variable list window on the current problem, made when not open; an override
    // shows the problem again with the new value.
    TFrmVarList* ShowVariableList();
    TFrmVarList* VariableList() const;
    // The panel's printer; its problem follows the panel's.
    TTDXPrinter* Printer();

    // Counts of the cycle, for hosts that want to know what ran.
    int UpdateCount() const { return m_updateCount; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void problemChanged();
    void takeFocus();
    TXMLFormat& reviewFormat();

    TTDXProblem* m_problem = nullptr;
    QPointer<TFrmVarList> m_varList;
    TTDXPrinter* m_printer = nullptr; // a child of the panel
    void toolsFollowProblem();
    std::unique_ptr<TRVStyle> m_styleSheet;
    std::unique_ptr<TXMLFormat> m_reviewFormat;
    TTDXExerciseInfo m_single;
    QPointer<QPushButton> m_tryAgain;
    QPointer<QWidget> m_errorPage;
    QString m_detourStep;
    bool m_creating = false, m_loading = false, m_updating = false;
    int m_updateCount = 0;
};

} // namespace rir
