/*
 * Builds the small windows around a problem, each placed with fixed pixel geometry: a
 * learning-aides strip of buttons plus scores, a test-stats strip with a "take" page and a
 * "review" page, a test summary panel with an error page, a sample-problem window hosting a
 * TTDXProblemPanel, and a preferences dialog. Helpers in the anonymous namespace create positioned
 * labels, paint backgrounds and restack caption/value rows so that hidden rows leave no gap.
 * Callers set public flags and values and then call Arrange, ShowReview, ShowTake, ShowTime or
 * ShowSummary to redraw. User actions leave through callbacks (OnAide, OnGrade, OnClosed).
 * TdlgDmPrefs::Execute loads values from a panel, runs the dialog and writes back only when it is
 * accepted.
 */
#include "host/FormSideStrip.h"
#include "platform/LogCaught.h"

#include "host/RIRProblemPanel.h"
#include "platform/Color.h"
#include "platform/ui/KeyUse.h"
#include "platform/ui/UiService.h"
#include "problem/RIRProblem.h"
#include "utils/KvStrUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

namespace rir {

namespace {

// Only counts of 2 or more take the "s": 1 gives "point", 3 gives "points", and 0 or a negative
// count also gives "point".
QString plural(int n)
{
    return n >= 2 ? QStringLiteral("s") : QString();
}

// Creates a label at an absolute position inside parent. An object name is set only when one is
// passed, and bold is applied to a copy of the label's own font.
QLabel* label(const QString& text, QWidget* parent, int x, int y, int w, int h, const char* name = nullptr,
              bool bold = false)
{
    auto* l = new QLabel(text, parent);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, w, h);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

// Without setAutoFillBackground, the palette's Window colour would not be painted behind the
// widget.
void fill(QWidget* w, const QColor& c)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
}

// The side strips' buttons: a rounded face with the caption.
const char* StripButtonStyle =
    "QPushButton { border: 1px solid rgb(52,74,122); border-radius: 5px; color: rgb(20,30,60);"
    " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 white, stop:1 rgb(205,218,242)); }"
    "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(255,250,225),"
    " stop:1 rgb(255,222,150)); }"
    "QPushButton:pressed { background: rgb(170,190,225); }"
    "QPushButton:disabled { color: rgb(150,150,150); border-color: rgb(170,170,170); background: rgb(230,230,230); }";

// Places the shown rows (caption, value) one under the other from y, so that hidden rows
// leave no gap; answers the y below the last.
int stackRows(const std::vector<std::pair<QLabel*, QLabel*>>& rows, int y, int step)
{
    // Rows are placed in vector order, and only the value's visibility decides whether a row is
    // skipped. The caption moves with its value. For example, with step 17 from 64 and only the
    // partial row hidden, the four count rows land at 64, 81, 98 and 115, the ungraded row at 132,
    // and 149 is returned.
    for (auto [caption, value] : rows) {
        if (value->isHidden())
            continue;
        caption->move(caption->x(), y);
        value->move(value->x(), y);
        y += step;
    }
    return y;
}

} // namespace

// ---- TFrmLearningAides ----

TFrmLearningAides::TFrmLearningAides(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmLearningAides"));
    fill(this, QColor(179, 196, 227));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    setFont(f);
    setStyleSheet(QString::fromLatin1(StripButtonStyle));
    // names and captions are read with the same index i as the buttons in m_buttons, so their
    // order has to follow the Aide values used by Arrange and AideName.
    const char* names[] = {"btnGuidedSolution", "btnSampleProblem", "btnVideo", "btnAnimation",
                           "btnTextbook", "btnHarbisk", "btnAskMyInstructor", "btnPrint"};
    const QString captions[] = {QStringLiteral("Guided Solution"), QStringLiteral("Sample Problem"),
                                QStringLiteral("Video"), QStringLiteral("Animation"), QStringLiteral("Textbook"),
                                QStringLiteral("Statistics Aide"), QStringLiteral("Ask My Instructor"),
                                QStringLiteral("Print")};
    for (int i = 0; i < AideCount; ++i) {
        auto* b = new QPushButton(captions[i], this);
        b->setObjectName(QString::fromLatin1(names[i]));
        b->setFocusPolicy(Qt::NoFocus);
        // The first two buttons are 38 pixels tall and the rest 27. All start hidden until Arrange
        // shows those marked in Shown.
        b->resize(142, i < 2 ? 38 : 27);
        b->hide();
        // Ctrl is read when the click arrives, and Click uses it to turn Print into a print
        // preview.
        connect(b, &QPushButton::clicked, this, guarded("A button of the learning aides", [this, i] {
            Click(Aide(i), QApplication::keyboardModifiers() & Qt::ControlModifier);
        }));
        m_buttons[i] = b;
    }
    nbkSummary = new QWidget(this);
    nbkSummary->setObjectName(QStringLiteral("nbkSummary"));
    // The score box has a fixed 142 x 76 size. Arrange places it under the buttons or hides it.
    nbkSummary->resize(142, 76);
    label(QStringLiteral("Exercise Score:"), nbkSummary, 4, 0, 138, 16, nullptr, true);
    lblExercisePoints = label(QString(), nbkSummary, 4, 17, 138, 16, "lblExercisePoints");
    label(QStringLiteral("Homework Score:"), nbkSummary, 4, 38, 138, 16, nullptr, true);
    lblHomeworkScore = label(QString(), nbkSummary, 4, 55, 138, 16, "lblHomeworkScore");
    nbkSummary->hide();
    resize(158, 100);
}

// Indexes a fixed table by the aide's value. These names, not the buttons' object names, are what
// OnAide receives.
QString TFrmLearningAides::AideName(Aide aide)
{
    static const char* names[] = {"guidedsolution", "sampleproblem", "video", "animation", "text", "numbrook", "mail",
                                  "print"};
    return QString::fromLatin1(names[aide]);
}

void TFrmLearningAides::Click(Aide aide, bool ctrl)
{
    QString name = AideName(aide);
    // Ctrl with Print yields "printpreview". Ctrl has no effect on the other aides.
    if (aide == Print && ctrl)
        name += QStringLiteral("preview");
    if (OnAide)
        OnAide(name);
}

// Stacks the shown buttons from y 3 at x 8, each taking its own height, with a 7-pixel gap after
// the first two. For example, with Guided Solution, Sample Problem, Video and Print shown: 3, 41,
// then 86 after the gap, then 113; the final y is 140 and the strip becomes 158 x 145.
void TFrmLearningAides::Arrange()
{
    int y = 3;
    auto place = [&](int i) {
        QPushButton* b = m_buttons[i];
        b->setVisible(Shown[i]);
        if (!Shown[i])
            return;
        b->move(8, y);
        y += b->height();
    };
    place(GuidedSolution);
    // The enabled state is set even when the button is hidden, so it is already right the next
    // time it is shown.
    m_buttons[GuidedSolution]->setEnabled(GuidedSolutionEnabled);
    place(SampleProblem);
    y += 7;
    for (int i : {Video, Animation, Textbook, Harbisk, AskMyInstructor, Print})
        place(i);
    if (ShowScores) {
        nbkSummary->move(8, y);
        nbkSummary->show();
        y += nbkSummary->height() + 10;
    } else {
        nbkSummary->hide();
    }
    resize(158, y + 5);
}

// ---- TfrmTestStats ----

TfrmTestStats::TfrmTestStats(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmTestStats"));
    fill(this, QColor(160, 195, 189));
    resize(151, 310);
    setStyleSheet(QString::fromLatin1(StripButtonStyle));
    // Two pages share one stacked area: pageTake while a test is taken and pageReview afterwards.
    // ShowTake and ShowReview switch between them.
    nbkMain = new QStackedWidget(this);
    nbkMain->setGeometry(0, 0, 151, 310);
    pageTake = new QWidget;
    pageTake->setObjectName(QStringLiteral("pageTake"));
    label(QStringLiteral("Test Info"), pageTake, 8, 6, 140, 18, nullptr, true);
    label(QStringLiteral("Time Limit"), pageTake, 8, 30, 140, 16);
    lblTimeLimit = label(QString(), pageTake, 8, 47, 140, 16, "lblTimeLimit", true);
    lblRemainingLabel = label(QString(), pageTake, 8, 70, 140, 16, "lblRemainingLabel");
    lblTimeRemaining = label(QString(), pageTake, 8, 87, 140, 16, "lblTimeRemaining", true);
    lblQuestionsComplete = label(QString(), pageTake, 8, 114, 140, 32, "lblQuestionsComplete");
    lblQuestionsComplete->setWordWrap(true);
    lblPoints = label(QString(), pageTake, 8, 150, 140, 32, "lblPoints");
    lblPoints->setWordWrap(true);
    nbkMain->addWidget(pageTake);

    pageReview = new QWidget;
    pageReview->setObjectName(QStringLiteral("pageReview"));
    label(QStringLiteral("Test Summary"), pageReview, 8, 6, 140, 18, nullptr, true);
    label(QStringLiteral("Score:"), pageReview, 8, 28, 60, 16);
    lblReviewScore = label(QString(), pageReview, 70, 28, 78, 32, "lblReviewScore", true);
    int y = 64;
    // Each call adds a caption/value pair 17 pixels below the last one and records it in
    // m_reviewRows for stackRows. captionOut hands back the captions that ShowReview hides along
    // with their values.
    auto row = [&](const QString& caption, const char* name, QLabel** captionOut = nullptr) {
        QLabel* c = label(caption, pageReview, 8, y, 90, 16);
        if (captionOut)
            *captionOut = c;
        QLabel* v = label(QString(), pageReview, 100, y, 48, 16, name, true);
        m_reviewRows.emplace_back(c, v);
        y += 17;
        return v;
    };
    lblReviewQuestions = row(QStringLiteral("# Questions:"), "lblReviewQuestions");
    lblReviewCorrect = row(QStringLiteral("Correct:"), "lblReviewCorrect");
    lblReviewIncorrect = row(QStringLiteral("Incorrect:"), "lblReviewIncorrect");
    lblReviewIncomplete = row(QStringLiteral("Incomplete:"), "lblReviewIncomplete");
    lblReviewPartialCorrect = row(QStringLiteral("Partial Credit:"), "lblReviewPartialCorrect", &lblReviewPartialLabel);
    lblReviewUnGraded = row(QStringLiteral("Ungraded:"), "lblReviewUnGraded", &lblReviewUnGradedLabel);
    // What follows the counts moves up when rows are hidden.
    m_reviewTail = new QWidget(pageReview);
    // The tail starts just under the last count row. ShowReview moves it up whenever rows are
    // hidden.
    m_reviewTail->setGeometry(0, y, 151, 180);
    // y restarts because the next labels are placed in the tail's own coordinates.
    y = 4;
    label(QStringLiteral("Date Submitted:"), m_reviewTail, 8, y, 140, 16);
    lblReviewDateSubmitted = label(QString(), m_reviewTail, 8, y + 16, 140, 16, "lblReviewDateSubmitted", true);
    y += 36;
    label(QStringLiteral("Time Spent:"), m_reviewTail, 8, y, 76, 16);
    lblReviewTimeSpent = label(QString(), m_reviewTail, 82, y, 68, 16, "lblReviewTimeSpent", true);
    y += 24;
    // Two alternative pages: the question's points, read-only, or a field to grade it. ShowReview
    // picks the grading page when OnGrade is set.
    nbkReviewQuestion = new QStackedWidget(m_reviewTail);
    nbkReviewQuestion->setGeometry(0, y, 151, 70);
    pageReviewQuestion = new QWidget;
    label(QStringLiteral("This Question:"), pageReviewQuestion, 8, 0, 140, 16, nullptr, true);
    lblReviewQuestionPoints = label(QString(), pageReviewQuestion, 8, 17, 140, 32, "lblReviewQuestionPoints");
    lblReviewQuestionPoints->setWordWrap(true);
    nbkReviewQuestion->addWidget(pageReviewQuestion);
    pageGradeQuestion = new QWidget;
    label(QStringLiteral("Grade:"), pageGradeQuestion, 8, 0, 60, 16, nullptr, true);
    edtGradePoints = new QLineEdit(pageGradeQuestion);
    edtGradePoints->setObjectName(QStringLiteral("edtGradePoints"));
    edtGradePoints->setGeometry(8, 18, 50, 20);
    edtGradePoints->installEventFilter(this);
    lblGradeMaxPoints = label(QString(), pageGradeQuestion, 62, 20, 86, 16, "lblGradeMaxPoints");
    btnSubmitGrade = new QPushButton(QStringLiteral("Submit Grade"), pageGradeQuestion);
    btnSubmitGrade->setObjectName(QStringLiteral("btnSubmitGrade"));
    btnSubmitGrade->setGeometry(8, 42, 100, 22);
    connect(btnSubmitGrade, &QPushButton::clicked, this, guarded("The Submit Grade button", [this] { SubmitGrade(); }));
    nbkReviewQuestion->addWidget(pageGradeQuestion);
    nbkMain->addWidget(pageReview);
}

bool TfrmTestStats::eventFilter(QObject* watched, QEvent* e)
{
    // Both press and release of Enter or Return are swallowed, but only the release submits, so
    // one keystroke submits once.
    if (watched == edtGradePoints && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (e->type() == QEvent::KeyRelease)
                guardedStep("Enter in the grade", [this] { SubmitGrade(); });
            return true; // the key goes no further
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TfrmTestStats::ShowReview(const TTDXReviewSummary& s)
{
    ReviewShown = true;
    // TotalPossible is floored at 1 for the percentage, so a total of 0 is never divided by. The
    // "\r\n" puts the points on a second line. For example, 7.5 of 10 gives 75 as the percentage.
    lblReviewScore->setText(QStringLiteral("%1%\r\n(%2 of %3 pts)")
                                .arg(FormatNumberLike(u"#.-", s.Score * 100 / std::max(s.TotalPossible, 1)),
                                     FormatNumberLike(u"#.--", s.Score))
                                .arg(s.TotalPossible));
    lblReviewQuestions->setText(QString::number(s.Questions));
    lblReviewCorrect->setText(QString::number(s.Correct));
    lblReviewIncorrect->setText(QString::number(s.Incorrect));
    lblReviewIncomplete->setText(QString::number(s.Incomplete));
    // The partial-credit row appears for any partial answers, for essays, or when PartialCredit is
    // set. The ungraded row appears only with essays.
    const bool partialRow = s.Partial > 0 || s.HasEssays || s.PartialCredit;
    lblReviewPartialLabel->setVisible(partialRow);
    lblReviewPartialCorrect->setVisible(partialRow);
    lblReviewPartialCorrect->setText(QString::number(s.Partial));
    lblReviewUnGradedLabel->setVisible(s.HasEssays);
    lblReviewUnGraded->setVisible(s.HasEssays);
    lblReviewUnGraded->setText(QString::number(s.Ungraded));
    lblReviewDateSubmitted->setText(s.DateSubmitted);
    lblReviewTimeSpent->setText(FormatDuration(s.TimeSpent));
    // The tail is moved 6 pixels below the last shown row.
    m_reviewTail->move(0, stackRows(m_reviewRows, 64, 17) + 6);
    const QString p = plural(QuestionPoints);
    if (OnGrade) {
        // A negative QuestionScore leaves the field blank. m_gradeShown remembers the text put in
        // the field so that CheckUnsubmittedGrade can tell whether it was edited.
        m_gradeShown = QuestionScore >= 0 ? FormatNumberLike(u"#.--", QuestionScore) : QString();
        edtGradePoints->setText(m_gradeShown);
        lblGradeMaxPoints->setText(QStringLiteral("of %1 point%2").arg(QuestionPoints).arg(p));
        nbkReviewQuestion->setCurrentWidget(pageGradeQuestion);
    } else {
        if (QuestionScore >= 0)
            lblReviewQuestionPoints->setText(
                QStringLiteral("%1 of %2 pt%3").arg(FormatNumberLike(u"#.--", QuestionScore)).arg(QuestionPoints).arg(p));
        else
            lblReviewQuestionPoints->setText(QStringLiteral("Not graded: 0 out of %1 point%2").arg(QuestionPoints).arg(p));
        nbkReviewQuestion->setCurrentWidget(pageReviewQuestion);
    }
    nbkMain->setCurrentWidget(pageReview);
}

void TfrmTestStats::ShowTake()
{
    // Once the review has been shown, ShowTake changes nothing. ReviewShown is never cleared in
    // this code.
    if (ReviewShown)
        return;
    lblQuestionsComplete->setText(QStringLiteral("%1 of %2 questions complete").arg(Tried).arg(ItemCount));
    lblPoints->setText(QStringLiteral("This question is worth %1 point%2").arg(QuestionPoints).arg(plural(QuestionPoints)));
    nbkMain->setCurrentWidget(pageTake);
}

void TfrmTestStats::ShowTime()
{
    if (TimeLimit > 0) {
        lblTimeLimit->setText(FormatDuration(TimeLimit));
        lblRemainingLabel->setText(QStringLiteral("Time Remaining"));
        // The remaining time is floored at 0. For example, a limit of 600 with 650 spent shows 0.
        lblTimeRemaining->setText(FormatDuration(std::max(TimeLimit - TimeSpent, 0)));
    } else {
        lblTimeLimit->setText(QStringLiteral("No Time Limit"));
        lblRemainingLabel->setText(QStringLiteral("Time Spent"));
        lblTimeRemaining->setText(FormatDuration(TimeSpent));
    }
    lblRemainingLabel->setVisible(ShowTimeFlag);
    lblTimeRemaining->setVisible(ShowTimeFlag);
}

// Empty text submits -1, the same negative value that ShowReview displays as not graded. Otherwise
// the value must parse to a finite number from 0 to QuestionPoints inclusive. With 5 points, 0 and
// 5 pass, while -1 and 5.5 are refused with a message and false is returned.
bool TfrmTestStats::SubmitGrade()
{
    const QString text = edtGradePoints->text().trimmed();
    auto& ui = ui::UiService::current();
    double grade = -1;
    if (!text.isEmpty()) {
        bool ok = false;
        grade = text.toDouble(&ok);
        if (!ok || !std::isfinite(grade)) {
            ui.showError(QStringLiteral("Value entered is not a valid number."), this);
            return false;
        }
        if (grade < 0) {
            ui.showError(QStringLiteral("Value entered must be greater than zero."), this);
            return false;
        }
        if (grade > QuestionPoints) {
            ui.showError(QStringLiteral("Value entered can not be greater than %1.").arg(QuestionPoints), this);
            return false;
        }
    }
    // With no OnGrade callback, even a valid grade returns false.
    if (!OnGrade)
        return false;
    const bool taken = OnGrade(grade);
    // m_gradeShown is updated only when the grade is accepted, so a later CheckUnsubmittedGrade
    // sees no unsent change.
    if (taken)
        m_gradeShown = edtGradePoints->text();
    return taken;
}

// Compares the raw field text with what was last shown or accepted. While the user keeps
// confirming, it tries to submit. A failed submit shows its error and asks again; a decline ends
// the loop with the grade unsent.
void TfrmTestStats::CheckUnsubmittedGrade()
{
    if (!OnGrade || edtGradePoints->text() == m_gradeShown)
        return;
    auto& ui = ui::UiService::current();
    while (ui.confirm(QStringLiteral("The grade you entered has not been submitted.  Would you like to submit it now?"),
                      this)) {
        if (SubmitGrade())
            break;
    }
}

// ---- TfrmTestSummary ----

TfrmTestSummary::TfrmTestSummary(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmTestSummary"));
    fill(this, Qt::white);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    setFont(f);
    resize(560, 360);
    // One page holds the statistics and the other the handed-in message. ShowSummary and
    // ShowHandedInError choose between them.
    nbkMain = new QStackedWidget(this);
    nbkMain->setGeometry(0, 0, 560, 360);
    pageSummaryStats = new QWidget;
    pageSummaryStats->setObjectName(QStringLiteral("pageSummaryStats"));
    QLabel* title = label(QStringLiteral("Test Summary"), pageSummaryStats, 20, 14, 300, 24, nullptr, true);
    QFont tf = title->font();
    tf.setPixelSize(18);
    title->setFont(tf);
    int y = 52;
    // Same pattern as the review rows, with a 24-pixel step from y 52, recorded in m_rows for
    // stackRows and SummaryText.
    auto row = [&](const QString& caption, const char* name, QLabel** captionOut = nullptr) {
        QLabel* c = label(caption, pageSummaryStats, 20, y, 130, 20);
        if (captionOut)
            *captionOut = c;
        QLabel* v = label(QString(), pageSummaryStats, 160, y, 200, 20, name, true);
        m_rows.emplace_back(c, v);
        y += 24;
        return v;
    };
    fldScore = row(QStringLiteral("Score:"), "fldScore");
    fldQuestions = row(QStringLiteral("# of Questions:"), "fldQuestions");
    fldCorrect = row(QStringLiteral("Correct:"), "fldCorrect");
    fldIncorrect = row(QStringLiteral("Incorrect:"), "fldIncorrect");
    fldIncomplete = row(QStringLiteral("Incomplete:"), "fldIncomplete");
    fldPartialCredit = row(QStringLiteral("Partial Credit:"), "fldPartialCredit", &lblPartialCredit);
    fldUngraded = row(QStringLiteral("Ungraded:"), "fldUngraded", &lblUngraded);
    fldDate = row(QStringLiteral("Date:"), "fldDate");
    fldTimeSpent = row(QStringLiteral("Time Spent:"), "fldTimeSpent");
    // The note's position here is provisional; ShowSummary moves it beside the score.
    lblEssayNote = label(QStringLiteral("Essay questions are not yet graded."), pageSummaryStats, 0, 52, 260, 20,
                         "lblEssayNote");
    QPalette red = lblEssayNote->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblEssayNote->setPalette(red);
    lblEssayNote->hide();
    nbkMain->addWidget(pageSummaryStats);
    pageSummaryError = new QWidget;
    pageSummaryError->setObjectName(QStringLiteral("pageSummaryError"));
    QLabel* err = label(QStringLiteral("This assignment has already been handed in.  ") +
                            QStringLiteral("None of the work you have done on this version of the assignment has been "
                                           "saved.  \r\n\r\nPlease close this browser window and log in again to "
                                           "continue working.\r\n \r\n"),
                        pageSummaryError, 20, 20, 500, 140, "lblHandedIn");
    err->setWordWrap(true);
    err->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    err->setPalette(red);
    nbkMain->addWidget(pageSummaryError);
}

void TfrmTestSummary::ShowSummary(const TTDXReviewSummary& s)
{
    nbkMain->setCurrentWidget(pageSummaryStats);
    fldScore->setText(QStringLiteral("%1% (%2 of %3 pts)")
                          .arg(FormatNumberLike(u"#.-", s.Score * 100 / std::max(s.TotalPossible, 1)),
                               FormatNumberLike(u"#.--", s.Score))
                          .arg(s.TotalPossible));
    // The score label is resized to its text so the essay note can sit right after it.
    fldScore->resize(fldScore->sizeHint().width(), fldScore->height());
    fldQuestions->setText(QString::number(s.Questions));
    fldCorrect->setText(QString::number(s.Correct));
    fldIncorrect->setText(QString::number(s.Incorrect));
    fldIncomplete->setText(QString::number(s.Incomplete));
    // Visibility rules match ShowReview: partial row for essays, any partial answers or
    // PartialCredit; ungraded row only with essays.
    const bool partialRow = s.HasEssays || s.Partial > 0 || s.PartialCredit;
    lblPartialCredit->setVisible(partialRow);
    fldPartialCredit->setVisible(partialRow);
    fldPartialCredit->setText(QString::number(s.Partial));
    lblUngraded->setVisible(s.HasEssays);
    fldUngraded->setVisible(s.HasEssays);
    fldUngraded->setText(QString::number(s.Ungraded));
    fldDate->setText(s.DateSubmitted);
    fldTimeSpent->setText(FormatDuration(s.TimeSpent));
    stackRows(m_rows, 52, 24);
    lblEssayNote->setVisible(s.HasEssays && s.Ungraded > 0);
    // geometry().right() is x + width - 1, so adding 1 reaches the label's edge and the note
    // starts 15 pixels past it.
    lblEssayNote->move(fldScore->geometry().right() + 1 + 15, fldScore->y());
}

void TfrmTestSummary::ShowHandedInError()
{
    nbkMain->setCurrentWidget(pageSummaryError);
}

// On the error page, returns the handed-in message, trimmed. Otherwise returns "Test Summary", a
// blank line, one "caption value" line per shown row, and the essay note after another blank line
// when it is shown.
QString TfrmTestSummary::SummaryText() const
{
    if (nbkMain->currentWidget() == pageSummaryError) {
        const auto* message = pageSummaryError->findChild<QLabel*>(QStringLiteral("lblHandedIn"));
        return message ? message->text().trimmed() : QString();
    }
    QStringList lines{QStringLiteral("Test Summary"), QString()};
    for (const auto& [caption, value] : m_rows)
        if (!caption->isHidden())
            lines << caption->text() + u' ' + value->text();
    if (!lblEssayNote->isHidden())
        lines << QString() << lblEssayNote->text();
    return lines.join(u'\n');
}

// ---- TfrmRIRSample ----

TfrmRIRSample::TfrmRIRSample(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("frmRIRSample"));
    // The window deletes itself when closed, so no caller can use it after closeEvent.
    setAttribute(Qt::WA_DeleteOnClose, true);
    fill(this, QColor(120, 147, 195));
    setWindowTitle(QStringLiteral("Sample Problem"));
    // The header and the panel stand in an area of their own: on a screen smaller than they are
    // (a small or scaled one) the window fits the screen and scrolls them.
    m_area = new QScrollArea(this);
    m_area->setObjectName(QStringLiteral("scrSample"));
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setWidgetResizable(true);
    m_area->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("pnlContent"));
    fill(content, QColor(120, 147, 195));
    auto* top = new QWidget(content);
    top->setObjectName(QStringLiteral("pnlTop"));
    fill(top, QColor(44, 50, 62));
    auto* imgExample = new QLabel(top);
    imgExample->setObjectName(QStringLiteral("imgExample"));
    {
        // The header's picture: a small open book.
        QImage img(24, 20, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(QColor(255, 187, 51));
        p.drawRoundedRect(QRectF(1.5, 1.5, 20, 16), 2, 2);
        p.drawLine(QPointF(11.5, 1.5), QPointF(11.5, 17.5));
        imgExample->setPixmap(QPixmap::fromImage(img));
    }
    imgExample->setGeometry(8, 5, 24, 20);
    lblTitle = new QLabel(top);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont f(QStringLiteral("Verdana"));
    f.setPixelSize(13);
    f.setBold(true);
    lblTitle->setFont(f);
    QPalette white = lblTitle->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    lblTitle->setPalette(white);
    auto* main = new QWidget(content);
    main->setObjectName(QStringLiteral("pnlMain"));
    m_panel = new TTDXProblemPanel(main);
    // The panel's done callback closes the window, which in turn fires OnClosed.
    m_panel->OnDoneCallback = [this](TTDXProblemPanelBase*) { close(); };
    SetTitle(QString());
    // 582 x 433: a 31-pixel header, a 12-pixel gap and a 390-pixel panel, plus a 12-pixel margin.
    // As the content's minimum, it is also the size below which the area scrolls.
    const int w = 570 + 12, h = 31 + 12 + 390;
    content->setMinimumSize(w, h);
    content->installEventFilter(this);
    // Installed on the whole application so that Escape pressed in any child of this window
    // reaches eventFilter.
    qApp->installEventFilter(this);
    m_area->setWidget(content);
    m_content = content;
    m_top = top;
    m_main = main;
    resize(w, h);
    m_area->setGeometry(rect());
    arrange();
    m_panel->show();
}

void TfrmRIRSample::arrange()
{
    // The header spans the full width at 31 pixels. The title starts at x 36, after the 24-pixel
    // picture at x 8. The panel area starts 43 down and stops 12 short of the right and bottom
    // edges, with sizes clamped at 0.
    const int width = m_content->width(), height = m_content->height();
    m_top->setGeometry(0, 0, width, 31);
    lblTitle->setGeometry(36, 0, std::max(width - 40, 0), 31);
    m_main->setGeometry(0, 31 + 12, std::max(width - 12, 0), std::max(height - 31 - 12, 0));
    m_panel->setGeometry(m_main->rect());
}

bool TfrmRIRSample::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_content && e->type() == QEvent::Resize)
        arrange();
    // Escape closes the window as its Done button does, wherever the keyboard is in it, unless
    // the control with the keyboard uses the key now (an open drop-down list closes with it).
    if (e->type() == QEvent::KeyPress && watched->isWidgetType() && isVisible()) {
        auto* key = static_cast<QKeyEvent*>(e);
        auto* w = static_cast<QWidget*>(watched);
        // A control that implements ui::KeyUser can claim Escape for itself. w->window() == this
        // limits the check to keys inside this window, since the filter sees the whole
        // application's events.
        const auto* user = dynamic_cast<const ui::KeyUser*>(w);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && w->window() == this
            && !(user && user->UsesKeyItself(Qt::Key_Escape))) {
            close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TfrmRIRSample::resizeEvent(QResizeEvent*)
{
    // The scroll area always fills the window, and the content inside it keeps at least its
    // minimum size.
    m_area->setGeometry(rect());
}

void TfrmRIRSample::setVisible(bool visible)
{
    // Placement happens only on the first show. The window takes the content's minimum size and is
    // centred on the owner window's frame. With no owner, the centre is the origin. fitOnScreen
    // gets the resulting top-left corner.
    if (visible && !m_placed) {
        m_placed = true;
        // Over the middle of the window it opens from, whole on the screen with its frame.
        const QWidget* own = parentWidget() ? parentWidget()->window() : nullptr;
        const QPoint centre = own ? own->frameGeometry().center() : QPoint();
        resize(m_content->minimumSize());
        ui::fitOnScreen(this, centre - QPoint(width() / 2, height() / 2), parentWidget());
    }
    QWidget::setVisible(visible);
}

void TfrmRIRSample::closeEvent(QCloseEvent* e)
{
    // The base handler runs first, so OnClosed fires only for an accepted close. exchange clears
    // the callback before calling it, so it runs at most once.
    QWidget::closeEvent(e);
    if (e->isAccepted() && OnClosed)
        std::exchange(OnClosed, nullptr)();
}

void TfrmRIRSample::SetTitle(const QString& title)
{
    lblTitle->setText(title);
}

void TfrmRIRSample::LoadProblem(QIODevice& stream)
{
    m_panel->LoadProblemStream(stream, false, false, -1, -1);
    // What this window shows is a sample problem, whatever kind its document names: no
    // learning aides beside it, and Done closes the window at its end.
    if (TTDXProblem* p = m_panel->Problem(); p && p->ProblemType == rirExercise) {
        p->ProblemType = rirSampleProblem;
        // The panel is refreshed so that the changed problem type takes effect.
        m_panel->UpdateAll();
    }
}

// ---- TdlgDmPrefs ----

TdlgDmPrefs::TdlgDmPrefs(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgDmPrefs"));
    setWindowTitle(QStringLiteral("Dulcamo Preferences"));
    setFixedSize(455, 325);
    chbInactiveColor = new QCheckBox(QStringLiteral("Display Inactive Borders"), this);
    chbInactiveColor->setObjectName(QStringLiteral("chbInactiveColor"));
    chbInactiveColor->setGeometry(20, 20, 250, 22);
    label(QStringLiteral("Inactive Border Color"), this, 20, 52, 200, 18);
    cbxInactiveColor = new QComboBox(this);
    cbxInactiveColor->setObjectName(QStringLiteral("cbxInactiveColor"));
    cbxInactiveColor->setEditable(true);
    cbxInactiveColor->setGeometry(20, 72, 180, 24);
    // The list holds uppercase hex strings, the same form SetInactiveColor writes, and the combo
    // is editable for other values.
    for (const char* c : {"#C0C0C0", "#808080", "#000000", "#FF0000", "#0000FF", "#008000", "#FFFFFF"})
        cbxInactiveColor->addItem(QString::fromLatin1(c));
    label(QStringLiteral("Font"), this, 20, 108, 200, 18);
    cbxFont = new QFontComboBox(this);
    cbxFont->setObjectName(QStringLiteral("cbxFont"));
    cbxFont->setGeometry(20, 128, 250, 24);
    label(QStringLiteral("Size"), this, 290, 108, 100, 18);
    cbxFontSize = new QComboBox(this);
    cbxFontSize->setObjectName(QStringLiteral("cbxFontSize"));
    cbxFontSize->setEditable(true);
    cbxFontSize->setGeometry(290, 128, 80, 24);
    // The size list is refilled for each newly chosen font.
    connect(cbxFont, &QFontComboBox::currentFontChanged, this, [this] { fillSizes(); });
    auto* note = label(QStringLiteral("These settings are for development purposes only.  They will be removed from the \n"
                                      "final product."),
                       this, 20, 170, 420, 40);
    note->setEnabled(false);
    Button1 = new QPushButton(QStringLiteral("Restore Defaults"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(20, 280, 130, 26);
    connect(Button1, &QPushButton::clicked, this, [this] { RestoreDefaults(); });
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    ok->setGeometry(270, 280, 80, 26);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setGeometry(360, 280, 80, 26);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TdlgDmPrefs::fillSizes()
{
    // The typed size is kept across the refill even when the new font does not list it. A family
    // with no listed sizes falls back to the standard sizes.
    const QString keep = cbxFontSize->currentText();
    cbxFontSize->clear();
    QList<int> sizes = QFontDatabase::pointSizes(cbxFont->currentFont().family());
    if (sizes.isEmpty())
        sizes = QFontDatabase::standardSizes();
    for (int s : sizes)
        cbxFontSize->addItem(QString::number(s));
    cbxFontSize->setCurrentText(keep);
}

QColor TdlgDmPrefs::InactiveColor() const
{
    // Whatever text QColor cannot parse gives an invalid colour, which ApplyTo leaves unapplied.
    return QColor(cbxInactiveColor->currentText().trimmed());
}

void TdlgDmPrefs::SetInactiveColor(const QColor& c)
{
    // Writes uppercase hex so it matches the list items. For example, QColor(192, 192, 192) gives
    // "#C0C0C0".
    cbxInactiveColor->setCurrentText(c.name(QColor::HexRgb).toUpper());
}

void TdlgDmPrefs::RestoreDefaults()
{
    cbxFont->setCurrentFont(QFont(QStringLiteral("Times New Roman")));
    cbxFontSize->setCurrentText(QStringLiteral("11"));
    chbInactiveColor->setChecked(true);
    SetInactiveColor(QColor(192, 192, 192));
}

void TdlgDmPrefs::LoadFrom(TTDXProblemPanelBase* panel)
{
    TTDXProblem* p = panel->Problem();
    // Without a loaded problem, the border controls are disabled and only the font settings are
    // read and applied.
    chbInactiveColor->setEnabled(p);
    cbxInactiveColor->setEnabled(p);
    if (p) {
        chbInactiveColor->setChecked(p->ShowInactiveBorder);
        SetInactiveColor(color::toQColor(p->InActiveBorderColor));
    }
    const TRVStyle& sheet = panel->GetStyleSheet();
    // Only the first text style is read, and ApplyTo writes back only that one.
    if (!sheet.textStyles.empty()) {
        cbxFont->setCurrentFont(QFont(sheet.textStyles[0].fontName));
        cbxFontSize->setCurrentText(QString::number(sheet.textStyles[0].size));
    }
}

void TdlgDmPrefs::ApplyTo(TTDXProblemPanelBase* panel)
{
    if (TTDXProblem* p = panel->Problem()) {
        p->ShowInactiveBorder = chbInactiveColor->isChecked();
        const QColor c = InactiveColor();
        if (c.isValid())
            p->InActiveBorderColor = color::fromQColor(c);
    }
    TRVStyle& sheet = panel->EditStyleSheet();
    if (!sheet.textStyles.empty()) {
        sheet.textStyles[0].fontName = cbxFont->currentFont().family();
        bool ok = false;
        // The size must parse as a positive integer; otherwise the style keeps its old size.
        const int size = cbxFontSize->currentText().trimmed().toInt(&ok);
        if (ok && size > 0)
            sheet.textStyles[0].size = size;
    }
}

// The dialog is created on the stack, parented to the panel. Its values are written to the panel
// only when it returns Accepted, and the result is returned either way.
int TdlgDmPrefs::Execute(TTDXProblemPanelBase* panel)
{
    TdlgDmPrefs dlg(panel);
    dlg.LoadFrom(panel);
    const int result = ui::UiService::current().execDialog(dlg);
    if (result == QDialog::Accepted)
        dlg.ApplyTo(panel);
    return result;
}

// Each strip widget passes all of its events through deliverGuarded around the base QWidget
// handling.
bool TFrmLearningAides::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QWidget::event(e); });
}

bool TfrmTestStats::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QWidget::event(e); });
}

bool TfrmRIRSample::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QWidget::event(e); });
}

} // namespace rir
