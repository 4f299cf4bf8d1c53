// The small windows around the problem panel: the learning-aides strip and the test
// statistics strip (with the essay grade entry) in the right-hand strip, the test summary in
// the display area, the sample window and the development preferences dialog.
#pragma once

#include <QDialog>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QIODevice;

namespace rir {

struct TTDXReviewSummary;
class TTDXProblemPanel;
class TTDXProblemPanelBase;

// A caption button of the side strips (our own drawn face).
class TStripButton;

class TFrmLearningAides : public QWidget {
    Q_OBJECT
public:
    explicit TFrmLearningAides(QWidget* parent = nullptr);

    enum Aide { GuidedSolution, SampleProblem, Video, Animation, Textbook, Harbisk, AskMyInstructor, Print, AideCount };
    // Shown flags, set by the panel before Arrange.
    bool Shown[AideCount] = {};
    bool GuidedSolutionEnabled = true;
    bool ShowScores = false;
    void Arrange();
    // The name a click sends ("print" becomes "printpreview" while Ctrl is held).
    static QString AideName(Aide aide);
    QPushButton* Button(Aide aide) const { return m_buttons[aide]; }
    void Click(Aide aide, bool ctrl);

    std::function<void(const QString& name)> OnAide;
    QWidget* nbkSummary = nullptr;
    QLabel* lblExercisePoints = nullptr;
    QLabel* lblHomeworkScore = nullptr;

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;

private:
    QPushButton* m_buttons[AideCount] = {};
};

class TfrmTestStats : public QWidget {
    Q_OBJECT
public:
    explicit TfrmTestStats(QWidget* parent = nullptr);

    int ItemCount = 0, Tried = 0, QuestionPoints = 0;
    double QuestionScore = 0; // -2: an essay not yet graded
    int TimeLimit = 0, TimeSpent = 0;
    bool ShowTimeFlag = false;
    bool ReviewShown = false;
    // Grade entry: on while a callback is set.
    std::function<bool(double grade)> OnGrade;

    void ShowReview(const TTDXReviewSummary& summary);
    void ShowTake();
    void ShowTime();
    bool SubmitGrade();
    void CheckUnsubmittedGrade();

    QStackedWidget* nbkMain = nullptr;
    QWidget *pageTake = nullptr, *pageReview = nullptr;
    QLabel *lblTimeLimit = nullptr, *lblRemainingLabel = nullptr, *lblTimeRemaining = nullptr;
    QLabel *lblQuestionsComplete = nullptr, *lblPoints = nullptr;
    QLabel *lblReviewScore = nullptr, *lblReviewQuestions = nullptr, *lblReviewCorrect = nullptr,
           *lblReviewIncorrect = nullptr, *lblReviewIncomplete = nullptr;
    QLabel *lblReviewPartialLabel = nullptr, *lblReviewPartialCorrect = nullptr;
    QLabel *lblReviewUnGradedLabel = nullptr, *lblReviewUnGraded = nullptr;
    QLabel *lblReviewDateSubmitted = nullptr, *lblReviewTimeSpent = nullptr;
    QStackedWidget* nbkReviewQuestion = nullptr;
    QWidget *pageReviewQuestion = nullptr, *pageGradeQuestion = nullptr;
    QLabel* lblReviewQuestionPoints = nullptr;
    QLineEdit* edtGradePoints = nullptr;
    QLabel* lblGradeMaxPoints = nullptr;
    QPushButton* btnSubmitGrade = nullptr;

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QString m_gradeShown;
    std::vector<std::pair<QLabel*, QLabel*>> m_reviewRows; // caption, value
    QWidget* m_reviewTail = nullptr;
};

class TfrmTestSummary : public QWidget {
    Q_OBJECT
    // What the window shows, as lines of text (a page prints it when its print button asks).
    Q_PROPERTY(QString summaryText READ SummaryText)
public:
    explicit TfrmTestSummary(QWidget* parent = nullptr);
    void ShowSummary(const TTDXReviewSummary& summary);
    void ShowHandedInError();
    // The title, then "Caption value" for each row shown (and the essay note when shown); the
    // handed-in message on the error page.
    QString SummaryText() const;

    QStackedWidget* nbkMain = nullptr;
    QWidget *pageSummaryStats = nullptr, *pageSummaryError = nullptr;
    QLabel *fldScore = nullptr, *fldQuestions = nullptr, *fldCorrect = nullptr, *fldIncorrect = nullptr,
           *fldIncomplete = nullptr, *fldPartialCredit = nullptr, *fldUngraded = nullptr, *fldDate = nullptr,
           *fldTimeSpent = nullptr;
    QLabel *lblPartialCredit = nullptr, *lblUngraded = nullptr;
    QLabel* lblEssayNote = nullptr;

private:
    std::vector<std::pair<QLabel*, QLabel*>> m_rows; // caption, value
};

class TfrmRIRSample : public QWidget {
    Q_OBJECT
public:
    explicit TfrmRIRSample(QWidget* owner);
    void SetTitle(const QString& title);
    void LoadProblem(QIODevice& stream);
    TTDXProblemPanel* Panel() const { return m_panel; }
    // Shown the first time, it opens over the middle of its owner's window, no larger than the
    // screen with its frame (its area scrolls what does not show).
    void setVisible(bool visible) override;
    QLabel* lblTitle = nullptr;
    // Fired when the window closes (it frees itself afterwards).
    std::function<void()> OnClosed;

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void arrange();
    TTDXProblemPanel* m_panel = nullptr;
    QScrollArea* m_area = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_top = nullptr;
    QWidget* m_main = nullptr;
    bool m_placed = false;
};

class TdlgDmPrefs : public QDialog {
    Q_OBJECT
public:
    explicit TdlgDmPrefs(QWidget* parent = nullptr);
    // Shows the dialog for the panel and answers its modal result (OK applies the values).
    static int Execute(TTDXProblemPanelBase* panel);
    void LoadFrom(TTDXProblemPanelBase* panel);
    void ApplyTo(TTDXProblemPanelBase* panel);
    void RestoreDefaults();

    QCheckBox* chbInactiveColor = nullptr;
    QComboBox* cbxInactiveColor = nullptr;
    QFontComboBox* cbxFont = nullptr;
    QComboBox* cbxFontSize = nullptr;
    QPushButton* Button1 = nullptr;
    QColor InactiveColor() const;
    void SetInactiveColor(const QColor& c);

private:
    void fillSizes();
};

} // namespace rir
