// The side strips: grade entry with its refusals and the unsubmitted-grade question, the
// take page's texts, the test summary and its handed-in page, the learning aides by media.
#include "HostTestSupport.h"

#include "host/FormSideStrip.h"
#include "host/RIRProblemPanel.h"
#include "problem/RIRProblem.h"

#include <QCheckBox>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QBuffer>
#include <QPointer>
#include <QTest>

using namespace rir;
using namespace rirtest;

namespace {

struct GradeFixture : ::testing::Test {
    ui::ScriptedUiService ui;
    ui::ScopedUiService scope{ui};
    TfrmTestStats stats;
    std::vector<double> grades;
    void SetUp() override
    {
        stats.QuestionPoints = 3;
        stats.QuestionScore = -2;
        stats.OnGrade = [this](double g) {
            grades.push_back(g);
            return true;
        };
        stats.ShowReview(TTDXReviewSummary());
    }
};

} // namespace

TEST_F(GradeFixture, GradesAreCheckedBeforeTheyAreSent)
{
    EXPECT_EQ(stats.nbkReviewQuestion->currentWidget(), stats.pageGradeQuestion);
    EXPECT_EQ(stats.lblGradeMaxPoints->text(), QStringLiteral("of 3 points"));
    EXPECT_TRUE(stats.edtGradePoints->text().isEmpty()); // an ungraded essay shows no grade
    struct Row {
        const char* text;
        bool taken;
        QString message;
    };
    const std::vector<Row> rows = {
        {"", true, {}},
        {" 0 ", true, {}},
        {"2.5", true, {}},
        {"3", true, {}},
        {"3.5", false, QStringLiteral("Value entered can not be greater than 3.")},
        {"-1", false, QStringLiteral("Value entered must be greater than zero.")},
        {"two", false, QStringLiteral("Value entered is not a valid number.")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        ui.clearRecords();
        stats.edtGradePoints->setText(QString::fromLatin1(row.text));
        EXPECT_EQ(stats.SubmitGrade(), row.taken);
        if (row.message.isEmpty())
            EXPECT_TRUE(ui.messageTexts().isEmpty());
        else
            EXPECT_EQ(ui.messageTexts(), QStringList({row.message}));
    }
    EXPECT_EQ(grades, std::vector<double>({-1, 0, 2.5, 3}));
    // Enter in the field sends the grade and goes no further.
    stats.edtGradePoints->setText(QStringLiteral("1"));
    QTest::keyClick(stats.edtGradePoints, Qt::Key_Return);
    EXPECT_EQ(grades.back(), 1);
}

TEST_F(GradeFixture, LeavingWithAnUnsentGradeAsksToSendIt)
{
    stats.edtGradePoints->setText(QStringLiteral("2"));
    ui.answer(ui::ResultNo);
    stats.CheckUnsubmittedGrade();
    EXPECT_TRUE(grades.empty());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              QStringLiteral("The grade you entered has not been submitted.  Would you like to submit it now?"));
    // Yes with a refused grade asks again; then No leaves.
    ui.clearRecords();
    stats.edtGradePoints->setText(QStringLiteral("9"));
    ui.answer(ui::ResultYes);
    ui.answer(ui::ResultOk); // the refusal
    ui.answer(ui::ResultNo);
    stats.CheckUnsubmittedGrade();
    EXPECT_TRUE(grades.empty());
    EXPECT_EQ(ui.messages().size(), 3u);
    // Yes with a good grade sends it; the same text is not asked about again.
    stats.edtGradePoints->setText(QStringLiteral("2"));
    ui.answer(ui::ResultYes);
    stats.CheckUnsubmittedGrade();
    EXPECT_EQ(grades, std::vector<double>({2}));
    ui.clearRecords();
    stats.CheckUnsubmittedGrade();
    EXPECT_TRUE(ui.messages().empty());
}

TEST(SideStrips, TakePageAndReviewTextsUseSingularAndPlural)
{
    TfrmTestStats stats;
    stats.ItemCount = 5;
    stats.Tried = 2;
    stats.QuestionPoints = 1;
    stats.ShowTake();
    EXPECT_EQ(stats.lblQuestionsComplete->text(), QStringLiteral("2 of 5 questions complete"));
    EXPECT_EQ(stats.lblPoints->text(), QStringLiteral("This question is worth 1 point"));
    stats.QuestionPoints = 3;
    stats.ShowTake();
    EXPECT_EQ(stats.lblPoints->text(), QStringLiteral("This question is worth 3 points"));

    stats.TimeLimit = 3600;
    stats.TimeSpent = 61;
    stats.ShowTimeFlag = true;
    stats.ShowTime();
    EXPECT_EQ(stats.lblTimeLimit->text(), QStringLiteral("01:00:00"));
    EXPECT_EQ(stats.lblTimeRemaining->text(), QStringLiteral("00:58:59"));
    stats.TimeLimit = 0;
    stats.ShowTimeFlag = false;
    stats.ShowTime();
    EXPECT_EQ(stats.lblTimeLimit->text(), QStringLiteral("No Time Limit"));
    EXPECT_TRUE(stats.lblTimeRemaining->isHidden());

    TTDXReviewSummary s;
    s.TotalPossible = 4;
    s.Score = 3;
    s.Questions = 4;
    s.HasEssays = true;
    s.Ungraded = 1;
    stats.QuestionScore = 1;
    stats.ShowReview(s);
    EXPECT_EQ(stats.lblReviewScore->text(), QStringLiteral("75%\r\n(3 of 4 pts)"));
    EXPECT_EQ(stats.lblReviewQuestionPoints->text(), QStringLiteral("1 of 3 pts"));
    EXPECT_FALSE(stats.lblReviewUnGraded->isHidden());
    stats.QuestionScore = -2;
    stats.QuestionPoints = 1;
    stats.ShowReview(s);
    EXPECT_EQ(stats.lblReviewQuestionPoints->text(), QStringLiteral("Not graded: 0 out of 1 point"));
    // Once the review page was shown, the take page does not come back.
    stats.ShowTake();
    EXPECT_EQ(stats.nbkMain->currentWidget(), stats.pageReview);
}

TEST(SideStrips, TestSummaryShowsFiguresOrTheHandedInPage)
{
    TfrmTestSummary summary;
    TTDXReviewSummary s;
    s.TotalPossible = 10;
    s.Score = 7.5;
    s.Questions = 10;
    s.Correct = 7;
    s.Partial = 1;
    s.HasEssays = true;
    s.Ungraded = 2;
    s.TimeSpent = 3725;
    summary.ShowSummary(s);
    EXPECT_EQ(summary.fldScore->text(), QStringLiteral("75% (7.5 of 10 pts)"));
    EXPECT_EQ(summary.fldTimeSpent->text(), QStringLiteral("01:02:05"));
    EXPECT_FALSE(summary.lblEssayNote->isHidden());
    EXPECT_EQ(summary.lblEssayNote->x(), summary.fldScore->geometry().right() + 1 + 15);
    summary.ShowHandedInError();
    EXPECT_EQ(summary.nbkMain->currentWidget(), summary.pageSummaryError);
}

TEST(SideStrips, HandedInElsewhereShowsTheErrorPageInThePanel)
{
    TTDXProblemPanel panel;
    TTDXExerciseInfo item;
    panel.AddItem(item);
    panel.TestMode = true;
    panel.ReviewMode = true;
    panel.HandedInElsewhere = QStringLiteral("ERROR:HANDEDIN");
    panel.ItemProblems.resize(1);
    panel.CurrentIndex = -1;
    panel.ShowTestItem();
    ASSERT_NE(panel.TestSummary(), nullptr);
    EXPECT_EQ(panel.TestSummary()->nbkMain->currentWidget(), panel.TestSummary()->pageSummaryError);
}

TEST(SideStrips, LearningAidesListOnlyAidesWithMediaAndSizeToThem)
{
    TTDXProblemPanel panel;
    panel.ShowVideo = panel.ShowTextBook = true;
    panel.ShowAskInstructor = false;
    panel.MediaGroups.push_back({QStringLiteral("video"), {QStringLiteral("s@v.mp4")}});
    panel.UpdateAll();
    TFrmLearningAides* aides = panel.LearningAides();
    ASSERT_NE(aides, nullptr);
    auto shownAides = [&] {
        QStringList out;
        for (int i = 0; i < TFrmLearningAides::AideCount; ++i)
            if (!aides->Button(TFrmLearningAides::Aide(i))->isHidden())
                out << aides->Button(TFrmLearningAides::Aide(i))->objectName();
        return out;
    };
    EXPECT_EQ(shownAides(), QStringList({"btnVideo", "btnPrint"}));
    const int shortHeight = aides->height();
    panel.MediaGroups.push_back({QStringLiteral("text"), {QStringLiteral("s@book")}});
    panel.UpdateAll();
    EXPECT_EQ(shownAides(), QStringList({"btnVideo", "btnTextbook", "btnPrint"}));
    EXPECT_EQ(aides->height(), shortHeight + 27);

    // A click sends the aide's name; Ctrl turns print into its preview.
    QStringList sent;
    panel.OnLearningAideCallback = [&](TTDXProblemPanelBase*, const QString& name) { sent << name; };
    aides->Click(TFrmLearningAides::Video, false);
    aides->Click(TFrmLearningAides::Print, true);
    EXPECT_EQ(sent, QStringList({"video", "printpreview"}));

    // Tests have the statistics instead.
    panel.TestMode = true;
    panel.UpdateAll();
    EXPECT_EQ(panel.LearningAides(), nullptr);
    EXPECT_NE(panel.TestStats(), nullptr);
}

TEST(SideStrips, HomeworkScoreSumsTheItems)
{
    TTDXProblemPanel panel;
    const std::pair<int, double> items[] = {{2, 2}, {3, 1.5}, {5, -1}};
    int ordinal = 0;
    for (auto [points, last] : items) {
        TTDXExerciseInfo item;
        item.Ordinal = ordinal++;
        item.Points = points;
        item.LastCorrect = last;
        panel.AddItem(item);
    }
    panel.HomeworkMode = true;
    panel.CurrentIndex = 1;
    panel.UpdateAll();
    ASSERT_NE(panel.LearningAides(), nullptr);
    EXPECT_EQ(panel.LearningAides()->lblHomeworkScore->text(), QStringLiteral("35% (3.5 of 10 pts)"));
    EXPECT_EQ(panel.LearningAides()->lblExercisePoints->text(), QStringLiteral("1.5 of 3 pts"));
}

TEST(SideStrips, PreferencesRestoreTheirDefaultsAndOkAppliesThemBeforeTheReload)
{
    ui::ScriptedUiService ui;
    ui::ScopedUiService scope(ui);
    QTemporaryDir dir;
    TTDXProblemPanel panel;
    panel.OpenFile(writeFile(dir, QStringLiteral("p.xml"), problemXml()), false, false);
    ASSERT_NE(panel.Problem(), nullptr);
    panel.Problem()->ShowInactiveBorder = false;
    panel.Problem()->InActiveBorderColor = clRed;
    int reloads = 0;
    panel.OnProblemLoadedCallback = [&](TTDXProblemPanelBase*) { ++reloads; };
    ui.answerDialog([](QDialog& d) {
        auto& prefs = static_cast<TdlgDmPrefs&>(d);
        EXPECT_FALSE(prefs.chbInactiveColor->isChecked()); // loaded from the problem
        EXPECT_EQ(prefs.InactiveColor(), QColor(255, 0, 0));
        QTest::mouseClick(prefs.Button1, Qt::LeftButton);
        return int(QDialog::Accepted);
    });
    panel.SetEnableDiag(true);
    EXPECT_TRUE(panel.mniPopupPrefs->isVisible());
    panel.mniPopupPrefs->trigger();
    EXPECT_TRUE(panel.Problem() == nullptr || panel.Problem()->ShowInactiveBorder);
    EXPECT_EQ(panel.GetStyleSheet().textStyles[0].size, 11);
    EXPECT_EQ(panel.GetStyleSheet().textStyles[0].fontName, QFont(QStringLiteral("Times New Roman")).family());
    EXPECT_EQ(reloads, 1); // the problem was shown again
    // Without diagnostics the development items are hidden.
    panel.SetEnableDiag(false);
    EXPECT_FALSE(panel.mniPopupPrefs->isVisible());
    EXPECT_FALSE(panel.mniShowVariables->isVisible());
    EXPECT_TRUE(panel.About1->isVisible());
}

TEST(SideStrips, TheSampleWindowShowsItsOwnPanelAndDoneClosesIt)
{
    ui::ScriptedUiService ui;
    ui::ScopedUiService scope(ui);
    QWidget owner;
    QPointer<TfrmRIRSample> sample = new TfrmRIRSample(&owner);
    sample->SetTitle(QStringLiteral("Sample: a garden"));
    QBuffer buffer;
    buffer.setData(problemXml(QStringLiteral("Worked")));
    buffer.open(QIODevice::ReadOnly);
    sample->LoadProblem(buffer);
    ASSERT_NE(sample->Panel()->Problem(), nullptr);
    EXPECT_EQ(sample->lblTitle->text(), QStringLiteral("Sample: a garden"));
    EXPECT_GE(sample->width(), 570);
    ASSERT_TRUE(sample->Panel()->OnDoneCallback);
    sample->Panel()->OnDoneCallback(sample->Panel());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sample.isNull());
}
