// The player form: construction and panel binding, navigation, the test clock driven by a
// fake tick counter, Enter routing, hand-in notices and the last store on destruction.
#include "HostTestSupport.h"

#include "problem/RIRProblem.h"

#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace rir;
using namespace rirtest;

// Building a form outside FormFixture must throw an Exception carrying exactly this message; the
// FAIL line runs only if the constructor returns normally.
TEST(ActiveForm, WithoutAPanelConstructionFails)
{
    try {
        TPlayerActiveForm form;
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Problem panel has not been created properly."));
    }
}

TEST(ActiveForm, CreationBindsThePanelAndStartsTheTimer)
{
    // The fixture's form owns the panel as a visible child widget, and the form, not the host,
    // wires the panel's loaded and reload callbacks.
    FormFixture f;
    ASSERT_NE(f.form.Panel(), nullptr);
    EXPECT_EQ(f.form.Panel()->parentWidget(), &f.form);
    EXPECT_TRUE(f.form.Panel()->isVisible());
    EXPECT_EQ(f.form.Panel()->VersionText, TPlayerActiveForm::FileVersion());
    EXPECT_EQ(f.form.SectionId, -1);
    // findChildren searches the whole widget tree, so any other QTimer created anywhere under the
    // form makes the size check fail.
    const auto timers = f.form.findChildren<QTimer*>();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_TRUE(timers[0]->isActive());
    EXPECT_EQ(timers[0]->interval(), 200);
    EXPECT_NE(f.form.Loader(), nullptr);
    EXPECT_TRUE(bool(f.form.Panel()->OnProblemLoadedCallback));
    EXPECT_TRUE(bool(f.form.Panel()->OnReloadCallback));
}

// The expected value comes from the build's CMakeLists.txt, so FileVersion cannot drift from the
// project() declaration; the capture takes only digits and dots after VERSION.
TEST(ActiveForm, TheVersionIsTheProjectsVersionInTheBuild)
{
    QFile cmake(QStringLiteral(RIR_SOURCE_DIR "/CMakeLists.txt"));
    ASSERT_TRUE(cmake.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(R"(project\s*\(\s*\w+\s+VERSION\s+([0-9.]+))"))
            .match(QString::fromUtf8(cmake.readAll()));
    ASSERT_TRUE(m.hasMatch()) << "the project names its version";
    EXPECT_EQ(TPlayerActiveForm::FileVersion(), m.captured(1));
}

TEST(ActiveForm, FormatsTheWarningTime)
{
    FormFixture f;
    // The rows cover singular units at 1, a zero seconds part dropped (120 gives "2 minutes"), and
    // 0 giving an empty string.
    const std::pair<int, const char*> rows[] = {{90, "1 minute 30 seconds"}, {61, "1 minute 1 second"},
                                                {120, "2 minutes"}, {60, "1 minute"}, {1, "1 second"},
                                                {45, "45 seconds"}, {0, ""}};
    for (const auto& [limit, text] : rows) {
        f.panel().WarningLimit = limit;
        // Streaming the limit names the failing row in the test output.
        EXPECT_EQ(f.form.FormatWarningTime(), QString::fromUtf8(text)) << limit;
    }
}

namespace {

// A test item shown and the clock started at the fixture's current tick.
void startTest(FormFixture& f, int limit, int warning, int base = 0)
{
    // Test mode is set on both form and panel before ProblemLoaded, because ProblemLoaded is where
    // the clock starts, and only in a test.
    f.form.TestMode = true;
    f.panel().TestMode = true;
    f.form.SetTimeLimit(limit);
    f.form.SetWarningLimit(warning);
    f.form.SetTimeSpentBase(base);
    f.form.ProblemLoaded();
}

// Moves the clock to `seconds` after the start and lets one acting tick run.
void tickAt(FormFixture& f, quint32 start, int seconds)
{
    // now is the fake tick counter in milliseconds. Zeroing ClockTicks makes this call one of the
    // acting calls, which the next test shows come once in five.
    f.now = start + quint32(seconds) * 1000;
    f.form.ClockTicks = 0;
    f.form.UpdateTestClock();
}

} // namespace

TEST(ActiveForm, TheTestClockWarnsOnceAndTimesOutOnce)
{
    FormFixture f;
    // With a limit of 600 and a warning of 60, the warning falls due at 600 - 60 = 540 elapsed
    // seconds, so 539 must stay silent.
    startTest(f, 600, 60);
    EXPECT_TRUE(f.form.ClockStarted);
    const quint32 start = f.now;
    tickAt(f, start, 539);
    EXPECT_TRUE(f.boxes.messages().empty());
    tickAt(f, start, 540);
    ASSERT_EQ(f.boxes.messages().size(), 1u);
    EXPECT_EQ(f.boxes.messages()[0].text,
              QStringLiteral("You have about 1 minute before your time is up.  Click OK to continue."));
    EXPECT_EQ(f.boxes.messages()[0].type, ui::MessageType::Warning);
    EXPECT_FALSE(f.form.TimeUpShown);
    // At 560 the warning is already past, so no second box appears.
    tickAt(f, start, 560);
    EXPECT_EQ(f.boxes.messages().size(), 1u);
    EXPECT_TRUE(f.panel().submits.empty());
    // At the limit the time-up box appears and one submit with true is recorded.
    tickAt(f, start, 600);
    ASSERT_EQ(f.boxes.messages().size(), 2u);
    EXPECT_EQ(f.boxes.messages()[1].text, QStringLiteral("Your time is up.  Click OK to submit your test."));
    EXPECT_EQ(f.panel().submits, std::vector<bool>{true});
    // Handed in: review mode stops the clock.
    tickAt(f, start, 700);
    EXPECT_EQ(f.boxes.messages().size(), 2u);
    EXPECT_EQ(f.panel().submits.size(), 1u);
}

TEST(ActiveForm, TheClockActsOnceASecondResumesFromTheBaseAndStopsAtTheLimit)
{
    FormFixture f;
    // A base of 500 means 500 seconds were already spent, so the first display shows 500 + 0
    // elapsed.
    startTest(f, 600, 0, 500);
    const quint32 start = f.now;
    f.form.UpdateTestClock(); // first tick acts
    for (int i = 0; i < 4; ++i)
        f.form.UpdateTestClock(); // the next four do nothing
    EXPECT_EQ(f.panel().timeDisplays, std::vector<int>{500});
    f.panel().ReviewMode = false;
    // 500 base + 150 elapsed = 650 exceeds 600, so 600 is shown and stored in TimeSpent before the
    // summary's -1.
    tickAt(f, start, 150); // past the limit: shown as the limit, then the hand-in's summary clears it
    const auto& shown = f.panel().timeDisplays;
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[shown.size() - 2], 600);
    EXPECT_EQ(shown.back(), -1);
    EXPECT_EQ(f.panel().TimeSpent, 600);
}

TEST(ActiveForm, WithoutALimitTheClockOnlyShowsTheTime)
{
    // Both 0 and a negative limit mean no limit: even 100000 seconds is shown as is, with no
    // warning and no submit.
    for (int limit : {0, -1}) {
        FormFixture f;
        startTest(f, limit, 60);
        const quint32 start = f.now;
        tickAt(f, start, 100000);
        EXPECT_EQ(f.panel().timeDisplays.back(), 100000) << limit;
        EXPECT_TRUE(f.boxes.messages().empty());
        EXPECT_TRUE(f.panel().submits.empty());
    }
}

TEST(ActiveForm, TheClockStartsWithTheFirstProblemOfATest)
{
    FormFixture f;
    // A load outside test mode leaves the clock off, so the start tick is taken from the first
    // test problem.
    f.form.ProblemLoaded(); // not a test
    EXPECT_FALSE(f.form.ClockStarted);
    f.now = 5000;
    startTest(f, 600, 0);
    EXPECT_EQ(f.form.TestStartTick, 5000u);
    f.now = 9000;
    // A later load at 9000 keeps the start tick at 5000.
    f.form.ProblemLoaded();
    EXPECT_EQ(f.form.TestStartTick, 5000u);
    // Each shown problem gets the form's result event.
    EXPECT_TRUE(bool(f.panel().Problem()->OnResult));
}

TEST(ActiveForm, ItemsBeforeTheContentOpensAreRememberedAndNextStopsAtTheEnd)
{
    FormFixture f;
    // Before the content is opened, GoToItem only records the item; nothing is shown yet.
    f.form.GoToItem(3);
    EXPECT_EQ(f.form.PendingStartItem, 3);
    EXPECT_TRUE(f.panel().shownItems.empty());
    f.form.ContentOpened = true;
    f.panel().Items.resize(3);
    for (int i = 0; i < 3; ++i) {
        f.panel().Items[size_t(i)].Id = 10 + i;
        f.panel().Items[size_t(i)].Ordinal = i;
        f.panel().Items[size_t(i)].ObjectiveId = 20 + i;
    }
    f.panel().CurrentIndex = 1;
    f.form.NextExercise();
    EXPECT_EQ(f.panel().shownItems, std::vector<int>{2});
    // From the last index NextExercise shows nothing and does not wrap.
    f.form.NextExercise(); // last item
    EXPECT_EQ(f.panel().shownItems.size(), 1u);
    // In a test an incomplete problem keeps the student on it.
    f.form.TestMode = true;
    f.panel().complete = false;
    f.panel().CurrentIndex = 0;
    // While incomplete in a test, neither NextExercise nor a strip click moves on.
    f.form.NextExercise();
    f.form.NavItemClicked(f.panel().Items[2]);
    EXPECT_EQ(f.panel().shownItems.size(), 1u);
    f.panel().complete = true;
    f.form.NavItemClicked(f.panel().Items[2]);
    EXPECT_EQ(f.panel().shownItems.back(), 2);

    // Item ids are 10 to 12, so id 11 is index 1. A second argument of 5 makes the same lookup
    // fail.
    EXPECT_EQ(f.form.FindItem(11, -1, -1), 1);
    EXPECT_EQ(f.form.FindItem(11, 5, -1), -1);
    EXPECT_EQ(f.form.FindItem(99, -1, -1), -1);
    // Unlike FindItem, FindObjectiveItem falls back to index 0 when nothing matches, including for
    // -1.
    EXPECT_EQ(f.form.FindObjectiveItem(22), 2);
    EXPECT_EQ(f.form.FindObjectiveItem(99), 0);
    EXPECT_EQ(f.form.FindObjectiveItem(-1), 0);
}

TEST(ActiveForm, EnterGoesToThePanelOnlyWhenEveryInputIsAnswered)
{
    FormFixture f;
    auto* edit = new QLineEdit(f.form.Panel());
    edit->show();
    edit->setFocus();
    int returnsInEdit = 0;
    QObject::connect(edit, &QLineEdit::returnPressed, [&] { ++returnsInEdit; });
    std::vector<int> keys;
    f.panel().OnKeyDown = [&](int key, Qt::KeyboardModifiers) { keys.push_back(key); };

    // Enter reaches the panel's OnKeyDown only when every input is answered; otherwise the edit
    // keeps it and emits returnPressed. Once forwarded, the edit no longer sees it.
    f.panel().allAnswered = false;
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(returnsInEdit, 1);

    f.panel().allAnswered = true;
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(keys, std::vector<int>{Qt::Key_Return});
    EXPECT_EQ(returnsInEdit, 1);

    QTest::keyClick(edit, Qt::Key_A); // other keys are not touched
    EXPECT_EQ(edit->text(), QStringLiteral("a"));

    // A finished problem gives the panel the focus, where Enter always reaches its handler.
    f.panel().allAnswered = false;
    f.panel().Problem()->SetState(psComplete);
    // Qt moves focus only inside the active window, so the form is activated and awaited before
    // UpdateAll gives the panel focus.
    f.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
    f.panel().UpdateAll();
    EXPECT_EQ(QApplication::focusWidget(), f.form.Panel());
    QTest::keyClick(f.form.Panel(), Qt::Key_Return);
    EXPECT_EQ(keys.size(), 2u);
}

TEST(ActiveForm, AHandedInNoticeMarksTheTestAndTellsTheHost)
{
    FormFixture f;
    int submitted = 0;
    f.panel().OnSubmitTestCallback = [&](TTDXProblemPanelBase*) { ++submitted; };
    f.form.TestMode = true;
    // The notice is a posted custom event of the panel's registered type, so processPosted must
    // run before the effects can be checked.
    QCoreApplication::postEvent(&f.form,
                                new QEvent(TTDXProblemPanelBase::eventType(TPlayerActiveForm::WM_HANDEDIN)));
    processPosted();
    EXPECT_TRUE(f.panel().ReviewMode);
    EXPECT_EQ(submitted, 1);
}

TEST(ActiveForm, LeavingStoresTheTestQuestionOrPostsUnfinishedHomework)
{
    FormFixture f;
    f.panel().TestMode = true;
    // In test mode leaving stores the question. In homework mode it posts only while the problem
    // still waits for input, so a complete one adds no post.
    f.form.StoreOnDestroy();
    EXPECT_EQ(f.panel().storeQuestions, 1);
    f.panel().TestMode = false;
    f.panel().HomeworkMode = true;
    f.panel().Problem()->SetState(psWaitingInput);
    f.form.StoreOnDestroy();
    EXPECT_EQ(f.panel().homeworkPosts, 1);
    f.panel().Problem()->SetState(psComplete);
    f.form.StoreOnDestroy();
    EXPECT_EQ(f.panel().homeworkPosts, 1);
}

TEST(ActiveForm, ANewEventSinkHearsOfTheOpenProblemAgain)
{
    FormFixture f;
    int loaded = 0;
    f.panel().OnProblemLoadedCallback = [&](TTDXProblemPanelBase*) { ++loaded; };
    // A new sink is told of the problem only when it attaches and content is open; detaching never
    // fires the callback.
    f.form.EventSinkChanged(true);
    EXPECT_EQ(loaded, 0); // nothing open yet
    f.form.ContentOpened = true;
    f.form.EventSinkChanged(false);
    EXPECT_EQ(loaded, 0);
    f.form.EventSinkChanged(true);
    EXPECT_EQ(loaded, 1);
}
