// TTDXProblem: a loaded problem document (root "rir") with its parts, settings, meta data,
// logs and run state. The host creates one, sets its properties and events, loads a file or
// stream into it and displays it.
#pragma once

#include "platform/Color.h"
#include "problem/RIRElement.h"
#include "utils/KvStrUtils.h"

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;

namespace rir {

class TTDXWindowManager;
class TTDXLayoutManager;
class TTDXController;
class TTDXObjectManager;
class TTDXNamedObject;
class TTDXStep;
class TTDXExpressionEngine;
class TXMLFormat;
class TCustomRichView;
class TTDXSocStepReviewInfo;
class TTDXSocPointInfo;

enum TTDXProblemType { rirExercise, rirGuidedSolution, rirSampleProblem, rirSocraticEx };
enum TTDXUsingInitialValues { rirRandomValues, rirDefaultInitialValues, rirRandomInitialValues, rirCustomInitialValues };
// Run state; the names are "notstarted", "waitinginput", "paused", "complete", "waitinghint".
enum TTDXProblemState : unsigned char { psNotStarted, psWaitingInput, psPaused, psComplete, psWaitingHint };
// How a step's text joins the text already in its frame.
enum TTDXNewLineMode { nlAddBlank, nlNextLine, nlSameLine };

class TTDXProblem : public TTDXElement {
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
    bool PreviewTestItem = false;

    bool Refreshing() const { return m_refreshing; }
    int StaticInitialValueIndex() const { return m_staticInitialValueIndex; }
    // Stores the index and keeps the "useiv" meta entry, InitialValueIndex and the
    // initial-value mode in step with it (a negative index means random values).
    void SetStaticInitialValueIndex(int index);
    void SetIVMode(TTDXUsingInitialValues mode) { UsingInitialValues = mode; }
    int GetRandomChoice(int count);
    QString GetFullSourceId() const;
    QString MathClientSource() const { return GetFullSourceId(); }

    // ---- document data ----
    QStringList& MetaData() { return m_metaData; }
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
    void ShowError(const QString& text, bool blankLineFirst = false);
    void LogWarning(const QString& text);
    [[noreturn]] void RaiseParseError(const QString& text);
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

    // ---- expression language (conditions of messages) ----
    TTDXExpressionEngine* ExpressionEngine() const;
    void SetExpressionEngine(std::shared_ptr<TTDXExpressionEngine> engine) { m_expressionEngine = std::move(engine); }

    // ---- loading ----
    void LoadFromFile(const QString& fileName);
    void LoadFromStream(QIODevice& stream);
    void LoadFromBytes(const QByteArray& bytes);
    // The folder from which the problem DTD is served (by its base name only); by default
    // the folder of the program.
    static QString DTDFolder();
    static void SetDTDFolder(const QString& folder);
    // The largest document a load accepts.
    static constexpr qint64 MaxDocumentBytes = 64 * 1024 * 1024;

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

    // ---- run state and display ----
    TTDXProblemState State() const { return m_state; }
    void SetState(TTDXProblemState state) { m_state = state; }
    TTDXStep* CurrentStep() const { return m_currentStep; }
    int Tries = 0;
    bool Answered = false;
    bool Attempted = false;
    bool AllCorrect = true;
    QWidget* DisplayPanel() const { return m_displayPanel; }
    void SetDisplayPanel(QWidget* panel) { m_displayPanel = panel; }
    // Shows the next run of steps.
    void NextStep();
    // Shows one step; true when the run must stop at it.
    bool ShowStep(const QString& name, const QString& extraText, bool forceNewLine);
    int GetProgress() const;
    // Reorders the steps of every window by the controller's display order.
    void ReorderSteps();
    void DoChange();
    void RequestDetour(const QString& stepName);
    void EditObject(const QString& name, QWidget* control);

    // The hook through which a shown step's text reaches its frame; without one, steps
    // change only the run state.
    std::function<void(TTDXStep* step, const QString& extraText, TTDXNewLineMode mode)> OnAppendStepText;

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
    bool CheckAnswer();
    bool IsAllCorrect();
    bool AllInputsAnswered();
    bool AnyInputAnswered();
    // Every input object calls this when its input changes.
    void InputChanged();
    void FinishStep();
    void StoreResponses();
    void ResetTries();
    void ClearInputs();
    // New numbers: the log is cleared and every value drawn again.
    void RegenerateValues();
    bool CanStoreResponse() const;
    void GetInputInstructions(QString& text);
    // Result codes passed to OnResult.
    enum { ResultIncorrect = 0, ResultCorrect = 1, ResultNothingAnswered = -1, ResultNotComplete = 2 };
    bool PostResult(bool correct);
    bool PostCurrentResult();
    bool PostStatus(bool doNotPost);
    void PostResultIfComplete();
    // Closes the open popup and shows a rich-text fragment in a new one (width below 1 means
    // 70). Modal: the popup's result; otherwise 0 at once.
    int ShowPopupMessage(const QString& rvxml, bool modal, int width);
    void ClosePopup();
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
    void LoadReviewDataFromFile(const QString& fileName);
    void LoadReviewDataFromStream(QIODevice& stream);
    void LoadReviewDataFromBytes(const QByteArray& bytes);
    // The largest review data a load accepts.
    static constexpr qint64 MaxReviewDataBytes = 4 * 1024 * 1024;
    bool ReviewDataLoaded() const { return m_reviewDataLoaded; }
    const QString& StoredStepName() const { return m_storedStepName; }
    // The stored state's name ("notstarted" ...), empty when none is stored.
    const QString& StoredStateName() const { return m_storedState; }
    TTDXProblemState StoredState() const;
    int StoredTries() const { return m_storedTries; }
    // The edition word that begins the "player" attribute.
    static QString EditionWord() { return QStringLiteral("player"); }

    // ---- socratic problems ----
    void AddSocraticNavigation(const QString& target);
    const std::vector<std::unique_ptr<TTDXSocStepReviewInfo>>* SocraticNavigation() const { return m_socNavigation.get(); }
    QStringList SocraticNavigationTargets() const;
    void AddSocraticPoints(const QString& name, int points);
    void ClearSocraticPoints();
    const std::vector<std::unique_ptr<TTDXSocPointInfo>>* SocraticPoints() const { return m_socPoints.get(); }
    void SetGroupPoints(const QString& group, int points);
    int GetGroupPoints(const QString& group) const;
    void ClearGroupPoints();
    int GetRemainingPoints() const;
    void ResetSocraticResult();
    int SocraticMaxPoints() const { return m_socMaxPoints; }
    const QString& LastSolutionStep() const { return m_lastSolutionStep; }
    // Set while stored socratic choices are replayed (no focus changes meanwhile).
    bool SocraticReplaying = false;
    void UpdateSocraticPoints(int points);
    void ShowHintText(const QString& rvxml, int points);
    void ShowTextInStep(const QString& rvxml);
    void NavigateSocratic(const QString& target, int points, const QString& headerText, bool finish);
    void RefreshFrameControls();
    // The advance of a socratic problem past its current step: "<nextstep>".
    void AdvanceSocratic();
    void ReplaySocratic();
    void RenderHintText(TCustomRichView* view, const QString& rvxml, int points);
    void RenderSocraticNavigation(TCustomRichView* view, const QString& target, const QString& headerText,
                                  bool finish, int points);
    // Clears the navigation list, the points list and the last solution step (a load and a
    // redisplay); the group points too when asked.
    void ClearSocraticState(bool groupPoints);

protected:
    TTDXProblem* asProblem() override { return this; }

private:
    friend class TTDXElement;
    void CreateParts();
    void DestroyParts();
    void ResetForLoad();
    void ParseAndRead(const QByteArray& bytes);
    void ReadMetaEntry(const TDomElement& element);
    void ReadToolButtons(const TDomElement& element);
    void ReadStyles(const TDomElement& element);
    void RemoveDocumentStyles();

    std::unique_ptr<TTDXWindowManager> m_windowManager;
    std::unique_ptr<TTDXLayoutManager> m_layoutManager;
    std::unique_ptr<TTDXController> m_controller;
    std::unique_ptr<TTDXObjectManager> m_objectManager;
    QHash<QString, TTDXElement*> m_elementNames; // key: ASCII lower-case name
    QStringList m_metaData;
    QStringList m_toolButtons;
    QStringList m_log;

    QString m_version;
    bool m_unroll = false;
    int m_atVersion[4] = {0, 0, 0, 0};
    bool m_atVersion4 = true;
    int m_staticInitialValueIndex = -1;
    bool m_refreshing = false;
    bool m_reviewDataLoaded = false;
    QString m_storedStepName;
    QString m_storedState;
    int m_storedTries = 0;
    bool m_loading = false;

    TTDXProblemState m_state = psNotStarted;
    TTDXStep* m_currentStep = nullptr;

    QPointer<QDialog> m_openPopup;
    std::unique_ptr<std::vector<std::unique_ptr<TTDXSocStepReviewInfo>>> m_socNavigation;
    std::unique_ptr<std::vector<std::unique_ptr<TTDXSocPointInfo>>> m_socPoints;
    std::unique_ptr<QMap<QString, int>> m_groupPoints; // key: ASCII lower-case group name
    int m_socMaxPoints = 0;
    QString m_lastSolutionStep;

    QPointer<QWidget> m_displayPanel;
    std::shared_ptr<TTDXExpressionEngine> m_expressionEngine;
};

} // namespace rir
