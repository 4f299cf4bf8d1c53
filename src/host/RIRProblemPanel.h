// The problem panel with its face: the frame around the problem, the button bar whose
// buttons follow the mode and the problem's state, the status line with its correctness
// mark, the progress meter, the navigation strip and banner at the top, the learning aides
// or test statistics on the right, the equation tool palette on the left and a popup menu.
#pragma once

#include "host/FormSideStrip.h"
#include "host/RIRProblemPanelBase.h"

#include <QPointer>

#include <array>
#include <vector>

class QLabel;
class QMenu;
class QAction;
class QPushButton;

namespace rir {

class TFrmNavigation;
class THintKeys;
class THintStrip;
class TTDXSocraticHint;
class TFrmLearningAides;
class TfrmTestStats;
class TfrmTestSummary;
class TfrmToolPalette;
class TKvEqEditor;

// The thin progress meter of the button bar.
class TProgressMeter : public QWidget {
public:
    using QWidget::QWidget;
    void SetPosition(int percent);
    int Position() const { return m_position; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_position = 0;
};

class TTDXProblemPanel : public TTDXProblemPanelBase {
    Q_OBJECT
public:
    explicit TTDXProblemPanel(QWidget* parent = nullptr);
    ~TTDXProblemPanel() override;

    // ---- overrides of the base ----
    std::unique_ptr<TTDXProblem> CreateProblem() override;
    void RefreshButtons() override;
    void UpdateButtonBar() override;
    void UpdateSidePanels() override;
    void RebuildNavigation() override;
    void UpdateTimeDisplay(int seconds) override;
    bool StoreQuestion() override;
    void ShowTestSummary() override;
    void ShowSampleProblem(QIODevice& stream, const QString& title) override;
    void CloseSampleWindow() override;
    void DisplayHook() override;

    void SetEnableDiag(bool on) override;
    void SetMoreButtons(const QString& commaText) override;
    // Enter (the active form routes it here).
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void ShowStatusLine(QLabel* label, QLabel* image);
    void ShowSampleAnswer();
    void PaletteHelp();
    // The tool palette follows the loaded problem / the focused control.
    void LoadToolPalette();
    void UpdateToolPalette();

    // The index of the correctness mark shown (0 incorrect, 1 correct, 2 accepted after an
    // update, 3 not complete, 4 partially correct), -1 while hidden.
    int CorrectMarkIndex() const;
    static QPixmap CorrectMark(int index, qreal ratio = 1);

    // ---- the face ----
    QWidget *pnlTop = nullptr, *pnlTopSpacer = nullptr, *pnlLeft = nullptr, *pnlLeftSample = nullptr;
    QWidget *pnlRight = nullptr, *pnlRightBorder = nullptr, *pnlMainFrame = nullptr, *pnlTopWhite = nullptr;
    QWidget *pnlMain = nullptr, *pnlBottomWhite = nullptr, *pnlBottom = nullptr, *pnlArrowMarker = nullptr;
    QWidget* pnlBannerHolder = nullptr;
    QLabel *lblBannerTitle = nullptr, *lblNavTitle = nullptr, *lblStatus = nullptr, *imgCorrect = nullptr;
    QLabel* lblProgress = nullptr;
    TProgressMeter* mtrProgress = nullptr;
    QPushButton *btnCheckAnswer = nullptr, *btnStartOver = nullptr, *btnSimilarExercise = nullptr,
                *btnContinue = nullptr, *btnNextExercise = nullptr, *btnBackToEx = nullptr, *btnDone = nullptr,
                *btnNextObjective = nullptr, *btnNextQuestion = nullptr, *btnPrevQuestion = nullptr,
                *btnReviewTest = nullptr, *btnCheckAnswerTest = nullptr, *btnReload = nullptr,
                *btnShowAnswer = nullptr;
    QPushButton *btnPrintTest = nullptr, *btnPrintHomework = nullptr, *btnSubmitTest = nullptr,
                *btnSubmitWork = nullptr, *btnShowSampleAnswer = nullptr, *btnPrintQuestion = nullptr,
                *btnPrintSummary = nullptr, *btnClose = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction *mniPopupPrefs = nullptr, *mniShowVariables = nullptr, *mniPopupSep = nullptr, *About1 = nullptr;

    TfrmToolPalette* ToolPalette() const { return m_palette; }
    TFrmNavigation* Navigation() const { return m_navigation; }
    TFrmLearningAides* LearningAides() const { return m_aides; }
    TfrmTestStats* TestStats() const { return m_testStats; }
    TfrmTestSummary* TestSummary() const { return m_summary; }
    TfrmRIRSample* SampleWindow() const { return m_sample; }
    bool ProgressHiddenForGood() const { return m_progressHidden; }
    // The left-side bar buttons in the order they were last placed.
    const std::vector<QPushButton*>& BarButtons() const { return m_barList; }
    // Runs the About item (with the hidden combination: Ctrl+Shift held, the variable window).
    void AboutClick();

    // ---- hints of a socratic problem ----
    // The strip under the problem that offers the current step's hints (hidden while none are).
    THintStrip* HintStrip() const { return m_hintStrip; }
    // The student chose an offered hint: the confirmation asks whether its points may be
    // spent; on OK the hint is taken (a restart hint starts the problem over). True when it was.
    bool ChooseHint(TTDXSocraticHint* hint);
    // Start Over: the answers of the step are emptied.
    void ClearAnswers();

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void buildFace();
    void buildTopStrip();
    void buildProblemFrame();
    void buildButtonBar();
    void buildProgressMeter();
    void printFromBar(const QString& aide);
    void buildPopupMenu();
    void buildHintStrip();
    // Shows the hints the problem offers now (or hides the strip) and the points left.
    void updateHints();
    // The strip's height at the frame's width, 0 while hidden.
    int hintStripHeight(int width) const;
    // Gives the keyboard to the first hint when the problem waits for one and nothing else
    // (a popup, an answer box) has it.
    void offerKeyboardToHints();
    // The hint's text in the feedback popup (a linked hint: what its points bought).
    void showHintText(const TTDXSocraticHint& hint);
    // A hyperlink of the problem was clicked: a linked hint's link shows its text again.
    void hintLinkClicked(const QString& name, const QString& text);
    QPushButton* barButton(const char* name, const QString& caption, QWidget* parent);
    void wireProblem(TTDXProblem* p);
    void arrange();
    void layoutButtons();
    // The buttons of the bar's left side, shown or not.
    std::array<QPushButton*, 14> leftBarButtons() const;
    // The left side's buttons in a test, in their order; the print buttons shown as a test has them.
    std::vector<QPushButton*> testBarButtons(TTDXProblem* p);
    // The left side's buttons of an exercise, in their order, by the problem's state; the
    // print buttons shown as an exercise has them.
    std::vector<QPushButton*> exerciseBarButtons(TTDXProblem& p);
    // Places `list` from `x` at height `y` (disabled under a modal popup) and hides the other
    // left-side buttons.
    void placeLeftBarButtons(const std::vector<QPushButton*>& list, int x, int y, bool modal);
    // Greys a button of the bar (or makes it clickable), with why (its "greyedBecause" property).
    static void setGreyed(QPushButton* button, bool greyed, const char* why);
    // Runs the work of a click of the student's (`moves`: one that asks to move to another
    // item), counted in StudentClicks; a move that a failed post stopped is told
    // (OnStudentWorkFailed).
    void studentClick(bool moves, const std::function<void()>& work);
    // Shows the right side's buttons the mode has and places them from the right end.
    void placeRightBarButtons(TTDXProblem* p, int y);
    // The bar's buttons the keyboard reaches now (in a test and a homework), left to right.
    std::vector<QPushButton*> keyboardBar() const;
    // Gives the keyboard to the bar's first button (`forward`) or its last; false when none is
    // reached by the keyboard.
    bool keyboardToBar(bool forward);
    void showProgress();
    void setColors(const QColor& form, const QColor& top);
    void updateLearningAides();
    void setMark(int index, const QString& hint = QString());
    bool isExercise() const;

    TfrmToolPalette* m_palette = nullptr;
    TFrmNavigation* m_navigation = nullptr;
    TFrmLearningAides* m_aides = nullptr;
    TfrmTestStats* m_testStats = nullptr;
    QPointer<TfrmTestSummary> m_summary;
    QPointer<TfrmRIRSample> m_sample;
    std::vector<QPushButton*> m_barList;
    // The widget that had the keyboard before a press on a bar button took it.
    QPointer<QWidget> m_keyboardBeforeBarPress;
    THintStrip* m_hintStrip = nullptr;
    // Alt+H and the keys pressed while a hint's result comes (PanelHints.cpp).
    THintKeys* m_hintKeys = nullptr;
    // The problem waited for a hint at the last update.
    bool m_waitedForHint = false;
    bool m_progressHidden = false;
    int m_markIndex = -1;
    QColor m_formColor;
};

} // namespace rir
