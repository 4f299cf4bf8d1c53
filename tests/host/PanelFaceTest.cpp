// The panel's face: which bar buttons show and are enabled in each mode and state, the status
// line and its mark, the progress meter, Enter, the banner and the strips.
#include "AssignmentSupport.h"

#include "common/ShownControls.h"
#include "host/FormNavigation.h"
#include "host/FormSideStrip.h"
#include "host/FormToolPalette.h"
#include "host/LocalAssignment.h"
#include "host/RIRProblemPanel.h"
#include "equation/KvEqEditor.h"
#include "objects/RIRInputField.h"
#include "objects/RIRMultChoice.h"
#include "objects/RIRMultChoiceControl.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRVariable.h"

#include <QApplication>

#include <QDialog>
#include <QProcess>
#include <QStandardPaths>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace rir;
using namespace rirtest;

namespace {

QStringList names(const std::vector<QPushButton*>& buttons, bool enabledOnly = false)
{
    QStringList out;
    for (QPushButton* b : buttons)
        if (!enabledOnly || b->isEnabled())
            out << b->objectName();
    return out;
}

class FaceFixture : public ::testing::Test {
public:
    FieldKind kind;
    ui::ScriptedUiService ui;
    ui::ScopedUiService uiScope{ui};
    QTemporaryDir dir;
    TTDXProblemPanel panel;

    void SetUp() override
    {
        panel.resize(882, 523);
        panel.OpenFile(writeFile(dir, QStringLiteral("p.xml"), fieldProblemXml(QStringLiteral("Type 2:"))), false,
                       false);
        ASSERT_NE(panel.Problem(), nullptr);
        ASSERT_EQ(panel.Problem()->State(), psWaitingInput);
    }
    TTDXProblem& problem() { return *panel.Problem(); }
    void answer(const QString& text)
    {
        field(problem(), "f")->response = text;
        panel.UpdateAll();
    }
    void items(std::initializer_list<int> objectives)
    {
        panel.ClearItems();
        int ordinal = 0;
        for (int objective : objectives) {
            TTDXExerciseInfo item;
            item.Id = ordinal + 1;
            item.Ordinal = ordinal++;
            item.ObjectiveId = objective;
            panel.AddItem(item);
        }
    }
    // The bar's right-hand buttons that show.
    QStringList rightButtons()
    {
        QStringList out;
        for (QPushButton* b : {panel.btnPrintTest, panel.btnPrintHomework, panel.btnSubmitTest, panel.btnSubmitWork,
                               panel.btnShowSampleAnswer, panel.btnPrintQuestion, panel.btnPrintSummary,
                               panel.btnClose})
            if (!b->isHidden())
                out << b->objectName();
        return out;
    }
};

struct ModeRow {
    const char* name;
    std::function<void(FaceFixture&, TTDXProblemPanel&, TTDXProblem&)> setup;
    QStringList shown;   // left-side buttons, in order
    QStringList enabled; // those of them enabled
    QStringList right;   // right-side buttons that show
};

class ModeTable : public FaceFixture {};

} // namespace

TEST_F(ModeTable, BarButtonsFollowModeAndState)
{
    const QStringList none;
    const std::vector<ModeRow> rows = {
        {"exercise, nothing typed", [](auto&, auto&, auto&) {}, {"btnCheckAnswer", "btnStartOver"}, {}, {}},
        {"exercise, answered",
         [](auto& f, auto&, auto&) { f.answer(QStringLiteral("2")); },
         {"btnCheckAnswer", "btnStartOver"},
         {"btnCheckAnswer", "btnStartOver"},
         {}},
        {"exercise, paused", [](auto&, auto&, auto& p) { p.SetState(psPaused); },
         {"btnContinue", "btnStartOver"}, {"btnContinue"}, {}},
        {"exercise complete in a list, next of the same objective",
         [](auto& f, auto& panel, auto& p) {
             f.items({1, 1, 2});
             panel.CurrentIndex = 0;
             p.SetState(psComplete);
         },
         {"btnNextExercise", "btnSimilarExercise"}, {"btnNextExercise", "btnSimilarExercise"}, {}},
        {"exercise complete, the next item is of another objective",
         [](auto& f, auto& panel, auto& p) {
             f.items({1, 1, 2});
             panel.CurrentIndex = 1;
             p.SetState(psComplete);
         },
         {"btnNextObjective", "btnSimilarExercise"}, {"btnNextObjective", "btnSimilarExercise"}, {}},
        {"exercise complete, last item",
         [](auto& f, auto& panel, auto& p) {
             f.items({1, 1, 2});
             panel.CurrentIndex = 2;
             p.SetState(psComplete);
         },
         {"btnSimilarExercise"}, {"btnSimilarExercise"}, {}},
        {"reviewed exercise", [](auto&, auto&, auto& p) { p.ReviewMode = true; }, {"btnSimilarExercise"},
         {"btnSimilarExercise"}, {}},
        {"guided solution",
         [](auto&, auto& panel, auto& p) {
             p.ProblemType = rirGuidedSolution;
             panel.GuidedSolutionActive = true;
         },
         {"btnCheckAnswer", "btnBackToEx"}, {"btnBackToEx"}, {}},
        {"guided solution complete",
         [](auto&, auto& panel, auto& p) {
             p.ProblemType = rirGuidedSolution;
             panel.GuidedSolutionActive = true;
             p.SetState(psComplete);
         },
         {"btnBackToEx"}, {"btnBackToEx"}, {}},
        {"sample problem", [](auto&, auto&, auto& p) { p.ProblemType = rirSampleProblem; },
         {"btnCheckAnswer", "btnDone"}, {"btnDone"}, {}},
        {"test with slots, first question",
         [](auto& f, auto& panel, auto&) {
             f.items({0, 0, 0});
             panel.TestMode = true;
             panel.ItemProblems.resize(3);
             panel.CurrentIndex = 0;
         },
         {"btnPrevQuestion", "btnNextQuestion"}, {"btnNextQuestion"}, {"btnSubmitTest", "btnPrintQuestion"}},
        {"test with slots, last question, printing off",
         [](auto& f, auto& panel, auto&) {
             f.items({0, 0, 0});
             panel.TestMode = true;
             panel.ShowPrint = false;
             panel.ShowPrintTest = true;
             panel.ItemProblems.resize(3);
             panel.CurrentIndex = 2;
         },
         {"btnPrevQuestion", "btnNextQuestion"}, {"btnPrevQuestion"}, {"btnPrintTest", "btnSubmitTest"}},
        {"test item not started", [](auto&, auto& panel, auto& p) {
             panel.TestMode = true;
             p.SetState(psNotStarted);
         },
         none, none, {"btnSubmitTest", "btnPrintQuestion"}},
        {"preview test item",
         [](auto&, auto& panel, auto&) {
             panel.TestMode = true;
             panel.PreviewTestItem = true;
         },
         {"btnCheckAnswerTest", "btnReload", "btnShowAnswer"}, {"btnCheckAnswerTest", "btnReload", "btnShowAnswer"},
         {"btnPrintQuestion"}},
        {"test summary with review allowed",
         [](auto& f, auto& panel, auto&) {
             f.items({0, 0});
             panel.TestMode = true;
             panel.ReviewMode = true;
             panel.AllowReview = true;
             panel.SetProblem(nullptr);
             panel.CurrentIndex = -1;
         },
         {"btnReviewTest"}, {"btnReviewTest"}, {"btnPrintSummary"}},
        {"test summary handed in elsewhere, professor grading",
         [](auto& f, auto& panel, auto&) {
             f.items({0, 0});
             panel.TestMode = true;
             panel.ReviewMode = true;
             panel.GradeEssay = true;
             panel.HandedInElsewhere = QStringLiteral("ERROR:HANDEDIN");
             panel.SetProblem(nullptr);
             panel.CurrentIndex = -1;
         },
         none, none, {"btnClose"}},
        {"homework with items",
         [](auto& f, auto& panel, auto&) {
             f.items({0, 0});
             panel.HomeworkMode = true;
             panel.ShowPrintHomework = true;
         },
         {"btnCheckAnswer", "btnStartOver"}, {}, {"btnPrintHomework", "btnSubmitWork"}},
        {"homework in review", [](auto& f, auto& panel, auto& p) {
             f.items({0, 0});
             panel.HomeworkMode = true;
             panel.ReviewMode = true;
             p.HomeworkReviewMode = true;
         },
         {"btnNextExercise", "btnSimilarExercise"}, {"btnNextExercise", "btnSimilarExercise"}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        panel.ReviewMode = panel.TestMode = panel.HomeworkMode = panel.PreviewTestItem = false;
        panel.AllowReview = panel.GradeEssay = panel.GuidedSolutionActive = panel.ShowPrintHomework = false;
        panel.ShowPrint = true;
        panel.ShowPrintTest = false;
        panel.HandedInElsewhere.clear();
        panel.ItemProblems.clear();
        panel.ClearItems();
        panel.CurrentIndex = 0;
        SetUp();
        problem().ReviewMode = problem().HomeworkReviewMode = false;
        row.setup(*this, panel, problem());
        panel.UpdateAll();
        EXPECT_EQ(names(panel.BarButtons()), row.shown);
        EXPECT_EQ(names(panel.BarButtons(), true), row.enabled);
        EXPECT_EQ(rightButtons(), row.right);
    }
}

TEST_F(FaceFixture, AModalWindowOfTheProblemDisablesEveryLeftButton)
{
    answer(QStringLiteral("2"));
    QDialog popup;
    popup.setModal(true);
    // A modal popup, and the drawing window of a student-drawing graph.
    const std::function<void(bool)> opens[] = {
        [&](bool open) { problem().SetOpenPopup(open ? &popup : nullptr); },
        [&](bool open) { problem().GraphWindowOpen = open; },
    };
    for (const auto& open : opens) {
        open(true);
        panel.UpdateAll();
        ASSERT_FALSE(panel.BarButtons().empty());
        EXPECT_TRUE(names(panel.BarButtons(), true).isEmpty());
        open(false);
        panel.UpdateAll();
        EXPECT_EQ(names(panel.BarButtons(), true), QStringList({"btnCheckAnswer", "btnStartOver"}));
    }
}

TEST(PanelFace, AnExerciseNotShownWholeSaysItCannotBeCompleted)
{
    FieldKind kind;
    ui::ScriptedUiService ui;
    ui::ScopedUiService uiScope{ui};
    QTemporaryDir dir;
    const QString notWhole = QStringLiteral("A part of this exercise could not be shown, so it cannot be completed.");
    struct Row {
        const char* name;
        Unshown unshown;
    };
    const Row rows[] = {
        {"every step shown", Unshown::None},
        {"a window with no frame", Unshown::NoFrame},
        {"a text that does not read", Unshown::BadText},
        {"a step that does not exist", Unshown::NoStep},
    };
    for (const Row& r : rows) {
        const bool whole = r.unshown == Unshown::None;
        TTDXProblemPanel panel;
        panel.resize(882, 523);
        panel.OpenFile(writeFile(dir, QStringLiteral("p.xml"), stepsXml(r.unshown)), false, false);
        TTDXProblem* p = panel.Problem();
        ASSERT_NE(p, nullptr) << r.name;
        field(*p, "f")->response = QStringLiteral("2");
        panel.CheckAnswer();
        // A script that stopped at a step that is not there goes on with Continue.
        for (int more = 0; more < 3 && p->State() != psComplete; ++more)
            p->NextStep();
        panel.UpdateAll();
        ASSERT_EQ(p->State(), psComplete) << r.name;
        EXPECT_EQ(panel.lblStatus->text(), whole ? QStringLiteral("The exercise is complete.") : notWhole) << r.name;
        // The progress meter is full only for the problem shown whole; the other stands where
        // the script ended, and its caption says why.
        EXPECT_FALSE(panel.mtrProgress->isHidden()) << r.name;
        EXPECT_EQ(panel.mtrProgress->Position() == 100, whole) << r.name << ": " << panel.mtrProgress->Position();
        EXPECT_GT(panel.mtrProgress->Position(), 0) << r.name;
        EXPECT_EQ(panel.lblProgress->text(), whole ? QStringLiteral("Problem Progress") : QStringLiteral("Cannot be completed"))
            << r.name;
        EXPECT_EQ(panel.IsNotCompleted(), !whole) << r.name;
        EXPECT_EQ(panel.CheckProblemComplete(false, false), whole) << r.name;
        // Asked with its box: the student may stay (Yes) or leave it as it is (No).
        const size_t before = ui.messages().size();
        if (!whole)
            ui.answer(ui::ResultYes);
        EXPECT_EQ(panel.CheckProblemComplete(true, false), whole) << r.name;
        ASSERT_EQ(ui.messages().size(), before + (whole ? 0 : 1)) << r.name;
        if (!whole) {
            EXPECT_EQ(ui.messages().back().text,
                      QStringLiteral("A part of this exercise could not be shown, so it cannot be completed: you will not "
                                     "receive credit for it.\r\n\r\nDo you want to stay on this exercise?"));
            ui.answer(ui::ResultNo);
            EXPECT_TRUE(panel.CheckProblemComplete(true, false)) << r.name;
        }
    }
}

TEST_F(FaceFixture, StatusLineFollowsStateAndMarksTheResult)
{
    QString instructions;
    problem().GetInputInstructions(instructions);
    EXPECT_EQ(panel.lblStatus->text(), instructions);
    EXPECT_EQ(panel.CorrectMarkIndex(), -1);
    problem().SetState(psPaused);
    panel.UpdateAll();
    EXPECT_EQ(panel.lblStatus->text(), QStringLiteral("Click Continue to see more."));
    problem().SetState(psWaitingHint);
    panel.UpdateAll();
    EXPECT_EQ(panel.lblStatus->text(), QStringLiteral("Please select a hint to continue."));

    // Answered and checked: complete and correct; reviewed it shows the correct mark.
    problem().SetState(psWaitingInput);
    answer(QStringLiteral("2"));
    panel.CheckAnswer();
    ASSERT_EQ(problem().State(), psComplete);
    EXPECT_EQ(panel.lblStatus->text(), QStringLiteral("The exercise is complete."));
    EXPECT_EQ(panel.CorrectMarkIndex(), -1);
    problem().ReviewMode = true;
    panel.UpdateAll();
    EXPECT_EQ(panel.CorrectMarkIndex(), 1);

    // A test item stored with no credit whose answer the problem now grades correct: accepted
    // after an update, with its hint, for the professor; plain incorrect for the student.
    items({0});
    panel.TestMode = true;
    panel.Items[0].Points = 1;
    panel.Items[0].LastCorrect = 0;
    panel.UpdateAll();
    EXPECT_EQ(panel.CorrectMarkIndex(), 0);
    panel.ProfView = true;
    panel.UpdateAll();
    EXPECT_EQ(panel.CorrectMarkIndex(), 2);
    EXPECT_TRUE(panel.imgCorrect->toolTip().startsWith(QStringLiteral("This problem has been updated by the Publisher")));
    // Stored with full credit: correct, whatever the problem says now.
    panel.ProfView = false;
    panel.Items[0].LastCorrect = 1;
    field(problem(), "f")->response = QStringLiteral("3");
    panel.UpdateAll();
    EXPECT_EQ(panel.CorrectMarkIndex(), 1);

    // Homework in review without a submit URL marks the item by its stored score.
    panel.TestMode = false;
    panel.HomeworkMode = true;
    panel.ReviewMode = true;
    panel.PartialCredit = true;
    panel.Items[0].Points = 4;
    panel.Items[0].LastCorrect = 2;
    panel.UpdateAll();
    EXPECT_EQ(panel.CorrectMarkIndex(), 4);
}

TEST_F(FaceFixture, ProgressShowsOnceStartedAndStaysHiddenInTests)
{
    panel.UpdateAll();
    EXPECT_FALSE(panel.mtrProgress->isHidden());
    EXPECT_EQ(panel.lblProgress->text(), QStringLiteral("Problem Progress"));
    // The meter stands at the problem's progress.
    EXPECT_EQ(problem().GetProgress(), 50);
    EXPECT_EQ(panel.mtrProgress->Position(), 50);
    panel.TestMode = true;
    panel.UpdateAll();
    EXPECT_TRUE(panel.mtrProgress->isHidden());
    EXPECT_TRUE(panel.ProgressHiddenForGood());
    // Once hidden for good it never comes back.
    panel.TestMode = false;
    panel.UpdateAll();
    EXPECT_TRUE(panel.mtrProgress->isHidden());
    EXPECT_TRUE(panel.lblProgress->isHidden());
}

TEST(PanelProgress, TheMeterFollowsTheProblemsProgressUpToFull)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    TTDXProblemPanel panel;
    panel.resize(882, 523);
    panel.show();
    panel.OpenFile(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"), false, false);
    TTDXProblem& p = *panel.Problem();
    ASSERT_EQ(p.State(), psWaitingInput);
    // The statement and the first question are shown; nothing is answered.
    EXPECT_EQ(panel.mtrProgress->Position(), p.GetProgress());
    const int start = p.GetProgress();
    const auto value = [&](const char* name) {
        return static_cast<TTDXVariable*>(p.FindObject(QString::fromLatin1(name)))->GetValue().toText().toInt();
    };
    const int len = value("len"), wid = value("wid");
    const auto answer = [&](const char* field, int number) {
        auto* editor = dynamic_cast<TKvEqEditor*>(
            rirtest::shownControl(p, QString::fromLatin1(field)));
        ASSERT_TRUE(editor);
        QTest::keyClicks(editor, QString::number(number));
        QTest::mouseClick(panel.btnCheckAnswer, Qt::LeftButton);
    };
    answer("perim", 2 * (len + wid));
    EXPECT_EQ(panel.mtrProgress->Position(), p.GetProgress());
    EXPECT_GT(p.GetProgress(), start);
    answer("area", len * wid);
    ASSERT_EQ(p.State(), psComplete);
    EXPECT_EQ(panel.mtrProgress->Position(), 100);
}

TEST_F(FaceFixture, EnterChecksThenMovesOnOrStartsANewVersion)
{
    int nextExercises = 0;
    panel.OnNextExerciseCallback = [&](TTDXProblemPanelBase*) { ++nextExercises; };
    // Nothing typed: Check Answer is disabled and Enter does nothing.
    QTest::keyClick(&panel, Qt::Key_Return);
    EXPECT_EQ(problem().State(), psWaitingInput);
    answer(QStringLiteral("2"));
    QTest::keyClick(&panel, Qt::Key_Return);
    ASSERT_EQ(problem().State(), psComplete);

    // Complete with Next Exercise showing: it moves on.
    items({1, 1});
    panel.CurrentIndex = 0;
    panel.UpdateAll();
    ASSERT_FALSE(panel.btnNextExercise->isHidden());
    QTest::keyClick(&panel, Qt::Key_Return);
    EXPECT_EQ(nextExercises, 1);

    // Only Similar Exercise showing: a new version starts.
    panel.CurrentIndex = 1;
    panel.UpdateAll();
    ASSERT_TRUE(panel.btnNextExercise->isHidden());
    ASSERT_FALSE(panel.btnSimilarExercise->isHidden());
    QTest::keyClick(&panel, Qt::Key_Return);
    EXPECT_EQ(nextExercises, 1);
    EXPECT_EQ(panel.Problem()->State(), psWaitingInput);
}

TEST_F(FaceFixture, BannerEndsWithAnEllipsisPast300PixelsAndKeepsTheWholeTitleAsItsHint)
{
    panel.BannerTitle = QStringLiteral("Chapter 4");
    panel.UpdateAll();
    EXPECT_EQ(panel.lblBannerTitle->text(), QStringLiteral("Chapter 4"));
    EXPECT_TRUE(panel.lblBannerTitle->toolTip().isEmpty());
    const QString longTitle = QStringLiteral("A very long banner title ").repeated(6);
    panel.BannerTitle = longTitle;
    panel.UpdateAll();
    EXPECT_LE(panel.lblBannerTitle->width(), 300);
    EXPECT_TRUE(panel.lblBannerTitle->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(panel.lblBannerTitle->toolTip(), longTitle);
}

TEST_F(FaceFixture, HideExtraPanelsHidesTheRightAndTopStripsInNormalAndTestLayouts)
{
    panel.UpdateAll();
    EXPECT_FALSE(panel.pnlRight->isHidden());
    EXPECT_FALSE(panel.pnlTop->isHidden());
    for (bool test : {false, true}) {
        panel.TestMode = test;
        panel.HideExtraPanels = true;
        panel.UpdateAll();
        EXPECT_TRUE(panel.pnlRight->isHidden()) << test;
        EXPECT_TRUE(panel.pnlTop->isHidden()) << test;
        EXPECT_FALSE(panel.pnlLeft->isHidden()) << test;
    }
    // A sample problem outside tests uses the narrow margin and no strips.
    panel.TestMode = panel.HideExtraPanels = false;
    problem().ProblemType = rirSampleProblem;
    panel.UpdateAll();
    EXPECT_TRUE(panel.pnlLeft->isHidden());
    EXPECT_FALSE(panel.pnlLeftSample->isHidden());
    EXPECT_TRUE(panel.pnlRight->isHidden());
    EXPECT_EQ(panel.BarButtons().front()->x(), 12 + 10);
}

TEST_F(FaceFixture, NavigationTitleAndNextButtonsFollowTheList)
{
    EXPECT_TRUE(panel.lblNavTitle->text().isEmpty());
    items({1, 1, 2});
    panel.RebuildNavigation();
    panel.CurrentIndex = 1;
    panel.UpdateAll();
    EXPECT_EQ(panel.lblNavTitle->text(), QStringLiteral("  Exercises"));
    EXPECT_FALSE(panel.EnableNextExercise);
    EXPECT_TRUE(panel.EnableNextObjective);
    panel.HomeworkMode = true;
    panel.UpdateAll();
    EXPECT_EQ(panel.lblNavTitle->text(), QStringLiteral("  Questions"));
    EXPECT_TRUE(panel.EnableNextExercise);
    EXPECT_FALSE(panel.EnableNextObjective);
    ASSERT_NE(panel.Navigation(), nullptr);
    EXPECT_EQ(panel.Navigation()->Current(), 1);
}

TEST(PanelFace, TheExampleAssignmentIsWorkedThroughTheFace)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    TPlayerActiveForm form(nullptr, [] { return new TTDXProblemPanel(); });
    auto& panel = *static_cast<TTDXProblemPanel*>(form.Panel());
    panel.ObjectiveId = -1;
    form.resize(882, 560);
    form.show();
    form.activateWindow();
    EXPECT_EQ(panel.size(), form.size());
    TLocalAssignment::Serve(form, QStringLiteral(RIR_SOURCE_DIR "/examples/assignment.xml"));
    form.StartLoading();
    auto settle = [] {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    };
    settle();
    ASSERT_NE(panel.Problem(), nullptr);
    ASSERT_NE(panel.Navigation(), nullptr);
    EXPECT_EQ(panel.lblNavTitle->text(), QStringLiteral("  Exercises"));
    QStringList captions;
    for (TNavButton* b : panel.Navigation()->Buttons())
        if (!b->isHidden())
            captions << b->text();
    ASSERT_GE(captions.size(), 2);
    EXPECT_EQ(captions.mid(0, 2), QStringList({"A rectangular garden", "A right triangle"}));
    EXPECT_GE(panel.Navigation()->Buttons()[0]->FaceIndex(), 5); // the current item

    // The first answer field has the focus, and the palette serves it.
    TTDXProblem& p = *panel.Problem();
    ASSERT_EQ(p.State(), psWaitingInput);
    auto* perim = dynamic_cast<TKvEqEditor*>(QApplication::focusWidget());
    ASSERT_NE(perim, nullptr);
    EXPECT_EQ(panel.ToolPalette()->Editor(), perim);
    EXPECT_FALSE(panel.btnCheckAnswer->isHidden());
    EXPECT_FALSE(panel.btnCheckAnswer->isEnabled());

    const auto value = [&](const char* name) {
        return static_cast<TTDXVariable*>(p.FindObject(QString::fromLatin1(name)))->GetValue().toText().toInt();
    };
    const int len = value("len"), wid = value("wid");
    QTest::keyClicks(perim, QString::number(2 * (len + wid)));
    EXPECT_TRUE(panel.btnCheckAnswer->isEnabled());
    QTest::mouseClick(panel.btnCheckAnswer, Qt::LeftButton);
    settle();
    ASSERT_EQ(p.State(), psWaitingInput);
    auto* area = dynamic_cast<TKvEqEditor*>(QApplication::focusWidget());
    ASSERT_NE(area, nullptr);
    ASSERT_NE(area, perim);
    // The area through Enter.
    QTest::keyClicks(area, QString::number(len * wid));
    QTest::keyClick(area, Qt::Key_Return);
    settle();
    ASSERT_EQ(p.State(), psComplete);
    EXPECT_EQ(panel.lblStatus->text(), QStringLiteral("The exercise is complete."));
    EXPECT_EQ(names(panel.BarButtons()), QStringList({"btnNextExercise", "btnSimilarExercise"}));

    // Enter on the finished exercise moves on to the next item.
    QTest::keyClick(&panel, Qt::Key_Return);
    settle();
    EXPECT_EQ(panel.CurrentIndex, 1);
    EXPECT_EQ(panel.Navigation()->Current(), 1);
    // The triangle waits for its hypotenuse, in the field that has the focus.
    ASSERT_EQ(panel.Problem()->State(), psWaitingInput);
    EXPECT_NE(dynamic_cast<TKvEqEditor*>(QApplication::focusWidget()), nullptr);

    // Back to the first item through its navigation button.
    QTest::mouseClick(panel.Navigation()->Buttons()[0], Qt::LeftButton);
    settle();
    EXPECT_EQ(panel.CurrentIndex, 0);
    for (const auto& m : boxes.messages())
        ADD_FAILURE() << m.text.toStdString();
}

TEST(PanelFace, ThePlayerOpensTheBundledAssignmentInARealWindowAndMovesBetweenItems)
{
#ifndef RIR_PLAYER_PATH
    GTEST_SKIP() << "the player is not built";
#else
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "no xvfb-run";
    QTemporaryDir dir;
    const QString script = writeFile(dir, QStringLiteral("s.txt"), "ExerciseId = 2\nExerciseId()\nquit\n");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // a real X window on the virtual display
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QStringLiteral(RIR_SOURCE_DIR));
    p.start(xvfb, {QStringLiteral("-a"), QStringLiteral(RIR_PLAYER_PATH),
                   QStringLiteral("LocalAssignment=examples/assignment.xml"), QStringLiteral("ObjectiveId=-1"),
                   QStringLiteral("--script"), script});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(out.count(QStringLiteral("event OnProblemLoaded()")), 2) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("\"exercise\", \"exerciseId=2&sId=1\""))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("ExerciseId -> 2"))) << out.toStdString();
#endif
}

// The status line of a finished problem points at the red marks only when an answer of it
// shows its correct answer there: not for a problem all right, nor for one whose only wrong
// answer (a choice) shows no correct answer in a mark.
TEST(PanelFace, TheStatusOfAFinishedProblemFollowsWhetherCorrectAnswersWereShown)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    RecordingPopups popups;
    ScopedPopupService popupScope(popups);
    QTemporaryDir dir;
    const QString complete = QStringLiteral("The exercise is complete.");
    const QString pointer =
        QStringLiteral("The exercise is complete. Roll your mouse over the red indicators to see incorrect answers.");
    const QString twoFields = QStringLiteral("<field name=\"f\"><solution><expr>2</expr></solution></field>"
                                             "<field name=\"g\"><solution><expr>3</expr></solution></field>");
    const QString twoBoxes = QStringLiteral("<control br=\"0\">f</control><control br=\"0\">g</control>");
    const QString graph = QStringLiteral("<xygraph name=\"gr\"><xaxis min=\"-5\" max=\"5\" tickspacing=\"1\"/>"
                                         "<yaxis min=\"-5\" max=\"5\" tickspacing=\"1\"/></xygraph>");
    const QString line = QStringLiteral("<numberline name=\"l\"><axis min=\"-5\" max=\"5\" tickspacing=\"1\"/></numberline>");
    struct Row {
        const char* name;
        QString objects;
        QString body;
        QStringList typed; // into the answer fields, in order, before the answers are forced
        bool review;       // the problem is reviewed once finished
        QString status;
    };
    const Row rows[] = {
        {"all right", twoFields, twoBoxes, {"2", "3"}, false, complete},
        {"all wrong, the answers shown", twoFields, twoBoxes, {"5", "5"}, false, pointer},
        {"partly right, the answers shown", twoFields, twoBoxes, {"2", "5"}, false, pointer},
        {"partly right, no answer shown",
         QStringLiteral("<field name=\"f\"><solution><expr>2</expr></solution></field><multchoice name=\"m\">"
                        "<answer correct=\"1\" fixed=\"1\"><rvxml><document><text>yes</text></document></rvxml></answer>"
                        "<answer fixed=\"1\"><rvxml><document><text>no</text></document></rvxml></answer></multchoice>"),
         QStringLiteral("<control br=\"0\">f</control><control>m</control>"), {"2"}, false, complete},
        {"an accounting table",
         QStringLiteral("<acctable name=\"t\"><columns><col/><col/></columns><rows><row><cell text=\"Sales\"/>"
                        "<cell type=\"inputfield\" text=\"12\"/></row></rows></acctable>"),
         QStringLiteral("<control>t</control>"), {}, false,
         QStringLiteral("This question is complete. Roll your mouse over red arrows to see incorrect answers.")},
        {"an essay in review", QStringLiteral("<essay name=\"es\"/>") + twoFields,
         QStringLiteral("<control>es</control>") + twoBoxes, {"2", "5"}, true,
         QStringLiteral("Click Show Sample Answer to view a possible answer for this essay question.")},
        {"a field in review", twoFields, twoBoxes, {"2", "5"}, true,
         QStringLiteral("Roll your mouse over the red indicators above to see incorrect answers.")},
        {"a point on a graph",
         graph + QStringLiteral("<xycursor name=\"c\" graph=\"gr\" show=\"1\"><points><pt x=\"1\" y=\"1\"/></points></xycursor>"),
         QStringLiteral("<control>gr</control><control br=\"0\">c</control>"), {}, false, pointer},
        {"a point on a number line",
         line + QStringLiteral("<nlcursor name=\"n\" graph=\"l\" show=\"1\"><points><pt x=\"2\"/></points></nlcursor>"),
         QStringLiteral("<control>l</control><control br=\"0\">n</control>"), {}, false, pointer},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TTDXProblemPanel panel;
        panel.resize(882, 560);
        panel.show();
        const QString xml = QStringLiteral("<rir><objects>%1</objects><windows><window name=\"w\"><step name=\"a\"><rvxml>"
                                           "<document>%2</document></rvxml></step></window></windows><layout type=\"full\">"
                                           "<frame window=\"w\"/></layout><controller><display step=\"a\"/></controller></rir>")
                                .arg(r.objects, r.body);
        panel.OpenFile(writeFile(dir, QStringLiteral("p.xml"), xml.toUtf8()), false, false);
        TTDXProblem* p = panel.Problem();
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->State(), psWaitingInput);
        QList<TTDXEqEditorField*> fields;
        for (int i = 0; i < p->ObjectManager()->ControlCount(); ++i)
            if (auto* f = qobject_cast<TTDXEqEditorField*>(p->ObjectManager()->GetControlInfo(i)->Control.data()))
                fields << f;
        ASSERT_GE(fields.size(), r.typed.size());
        for (qsizetype i = 0; i < r.typed.size(); ++i)
            QTest::keyClicks(fields[i], r.typed[i]);
        if (auto* choice = rirtest::shownControl<TTDXMCControl>(*p, QStringLiteral("m")))
            QTest::mouseClick(choice->GetPanel(1)->Button(), Qt::LeftButton); // the wrong answer
        // Checked until the tries are used up.
        for (int tries = 0; tries < 5 && p->State() != psComplete; ++tries)
            panel.CheckAnswer();
        ASSERT_EQ(p->State(), psComplete);
        p->ReviewMode = r.review;
        panel.UpdateAll();
        EXPECT_EQ(panel.lblStatus->text(), r.status);
    }
}
