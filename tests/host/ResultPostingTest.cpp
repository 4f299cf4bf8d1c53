// Result posts to a loopback course server: the bodies, headers and URLs of each mode, the
// replies and what they change, the retry dialogs, hand-ins (also without a current problem),
// a second exchange while one waits, essay grades, and a run of posts through a server that
// fails in every way, none of which may be reported posted unless the server has it, nor lost
// without the student being told.
#include "AssignmentSupport.h"
#include "FaultyCourseServer.h"

#include "host/QuarvelX.h"
#include "host/QuarvelXControl.h"
#include "platform/Exception.h"
#include "platform/Registry.h"
#include "problem/DialogServerRetry.h"
#include "utils/KvStrUtils.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <mutex>

using namespace rir;
using namespace rirtest;

namespace {

const QString homeworkList = QStringLiteral(R"(<HomeworkResults><ex id="3" points="4"/><ex id="4"/></HomeworkResults>)");
const QString testList = QStringLiteral(R"(<testresults><ex id="1" points="2"/><ex id="2" points="3"/></testresults>)");

// The fixture with a list open and the post clock at 1000.
struct Posting : AssignmentFixture {
    explicit Posting(const QString& list, const QString& params = QStringLiteral("uid=7"))
    {
        form.ServerParams = params;
        open(list.toUtf8());
        form.LastPostTick = 1000;
    }
    TTDXProblem* problem() { return panel().Problem(); }
    SeenRequest lastPost()
    {
        const auto p = posts();
        return p.empty() ? SeenRequest{} : p.back();
    }
    QString reviewData()
    {
        QString text;
        problem()->GetReviewDataText(text);
        return UrlEncode(text);
    }
    // The review data's time of writing left out: the post and the test read the clock at
    // different moments, which can fall in different seconds.
    static QString sansTime(QString text)
    {
        static const QRegularExpression written(QStringLiteral("time(%3D|=)(%22|\")[^&]*?(%22|\")"));
        return text.replace(written, QStringLiteral("time=\"\""));
    }
    int dialogs(const char* name) const
    {
        int n = 0;
        for (const auto& d : boxes.dialogs())
            n += d.objectName == QLatin1String(name);
        return n;
    }
};

} // namespace

TEST(ResultPosting, AHomeworkAnswerPostsItsStateAndUpdatesItsItem)
{
    Posting f(homeworkList);
    ASSERT_NE(f.problem(), nullptr);
    ASSERT_NE(f.sansTime(f.reviewData()), f.reviewData()) << "the review data's time is left out of comparisons";
    f.answer(QStringLiteral("2"));
    f.problem()->SetState(psComplete);
    f.now = 13000;
    EXPECT_TRUE(f.form.PostAnswerResult(f.problem(), 1));
    const SeenRequest post = f.lastPost();
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(f.sansTime(QString::fromStdString(post.body)),
              f.sansTime(QStringLiteral("uid=7&time=12&result=1&item=1&data=") + f.reviewData()
                         + QStringLiteral("&sourceId=") + UrlEncode(f.problem()->SourceId)
                         + QStringLiteral("&state=2&plaintext=1")));
    EXPECT_EQ(post.query, "rand=1_13000");
    EXPECT_EQ(f.panel().Items[0].LastCorrect, 4);
    EXPECT_EQ(f.panel().Items[0].InProgress, 0);
    ASSERT_EQ(f.form.posted.size(), 1u);
    EXPECT_EQ(f.form.posted[0].elapsed, QStringLiteral("12"));
    EXPECT_EQ(f.form.posted[0].score, 1);

    // Nothing answered and not complete: state 0 still sends the code; the item and the
    // event see -1.
    f.answer(QString());
    f.problem()->SetState(psWaitingInput);
    f.problem()->Attempted = false;
    f.now = 14000;
    f.form.PostAnswerResult(f.problem(), 0);
    EXPECT_EQ(param(f.lastPost().body, QStringLiteral("result")), QStringLiteral("0"));
    EXPECT_EQ(param(f.lastPost().body, QStringLiteral("state")), QStringLiteral("0"));
    EXPECT_EQ(f.form.posted.back().score, -1);
    EXPECT_EQ(f.panel().Items[0].LastCorrect, 4);

    // Started and not finished.
    f.answer(QStringLiteral("5"));
    f.form.PostAnswerResult(f.problem(), 2);
    EXPECT_EQ(param(f.lastPost().body, QStringLiteral("state")), QStringLiteral("1"));
    EXPECT_EQ(f.panel().Items[0].InProgress, 1);
}

TEST(ResultPosting, TestAnswersArePlainOrScrambledAndUpdateTheirItem)
{
    Posting f(testList);
    f.now = 41000;
    EXPECT_TRUE(f.form.PostAnswerResult(f.problem(), 1));
    // With plain text asked for (the fixture's key -1) the answer goes as plain form text.
    EXPECT_EQ(f.lastPost().header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(f.sansTime(QString::fromStdString(f.lastPost().body)),
              f.sansTime(QStringLiteral("uid=7&&duration=40&item=1&correct=1&data=") + f.reviewData()
                         + QStringLiteral("&plaintext=1")));
    EXPECT_EQ(f.lastPost().query, "rand=1_41000");
    EXPECT_EQ(f.panel().Items[0].LastCorrect, 2);

    f.form.ScrambleKey = 0x5A;
    f.form.PostAnswerResult(f.problem(), 0);
    EXPECT_EQ(f.lastPost().header("Content-Type"), "application/x-binary");
    const QByteArray body = QByteArray::fromStdString(f.lastPost().body);
    // Each byte of the form text XOR the key: "uid=7&" goes as "/3>gm|".
    EXPECT_TRUE(body.startsWith(QByteArrayLiteral("\x2f\x33\x3e\x67\x6d\x7c"))) << body.left(6).toHex().toStdString();
    EXPECT_EQ(f.sansTime(QString::fromUtf8(TPlayerActiveForm::ScrambleText(body, 0x5A))),
              f.sansTime(QStringLiteral("uid=7&&duration=0&item=1&correct=0&data=") + f.reviewData()));
    EXPECT_EQ(f.panel().Items[0].LastCorrect, 0);

    f.form.PostAnswerResult(f.problem(), -1);
    EXPECT_EQ(f.panel().Items[0].LastCorrect, -1);
    // The list may ask for plain text whatever the key.
    f.form.PlainTextPosts = true;
    f.form.PostAnswerResult(f.problem(), 1);
    EXPECT_EQ(f.lastPost().header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST(ResultPosting, TestPostsAreScrambledUnlessTheSettingsAskForPlainText)
{
    QTemporaryDir dir;
    const QString old = Registry::filePath(Registry::Scope::System);
    Registry::setFilePath(Registry::Scope::System, dir.filePath(QStringLiteral("system.ini")));
    const auto restore = qScopeGuard([&] { Registry::setFilePath(Registry::Scope::System, old); });
    // Nothing set: the default key, and a test answer goes scrambled.
    EXPECT_EQ(TPlayerActiveForm::ReadScrambleKey(), TPlayerActiveForm::DefaultScrambleKey);
    {
        Posting f(testList);
        f.form.ScrambleKey = TPlayerActiveForm::ReadScrambleKey();
        EXPECT_TRUE(f.form.PostAnswerResult(f.problem(), 1));
        EXPECT_EQ(f.lastPost().header("Content-Type"), "application/x-binary");
        const QByteArray body = QByteArray::fromStdString(f.lastPost().body);
        EXPECT_TRUE(TPlayerActiveForm::ScrambleText(body, TPlayerActiveForm::DefaultScrambleKey).startsWith("uid=7&"));
    }
    struct Row {
        QString value;
        int key;
    };
    const Row rows[] = {
        {QStringLiteral("-1"), -1},                                   // plain form text
        {QStringLiteral("17"), 17},                                   // the server's own key
        {QStringLiteral("300"), TPlayerActiveForm::DefaultScrambleKey}, // no byte
        {QStringLiteral("soon"), TPlayerActiveForm::DefaultScrambleKey},
    };
    for (const Row& row : rows) {
        {
            Registry reg(Registry::Scope::System);
            reg.openKey(QStringLiteral("Software\\korvane\\nimbra\\players"), true);
            reg.writeString(QStringLiteral("postkey"), row.value);
        }
        EXPECT_EQ(TPlayerActiveForm::ReadScrambleKey(), row.key) << row.value.toStdString();
    }
}

TEST(ResultPosting, AHandInReadsTheServersTimeAndTimeSpent)
{
    struct Row {
        std::string reply;
        QString handedIn;
        int timeSpent;
    };
    const Row rows[] = {
        {"OK\r\nTIME:10/1/2009 2:15 PM\r\nTIMESPENT:1830", QStringLiteral("10/1/2009 2:15 PM"), 1830},
        {"OK\nTIMESPENT:18x0\nTIME:today", QStringLiteral("today"), 55},
    };
    for (const Row& row : rows) {
        Posting f(testList);
        // The form's clock keeps the time spent while the hand-in waits for the server (the
        // fixture's clock stands still).
        f.now = 5000;
        f.form.TestStartTick = f.now;
        f.form.SetTimeSpentBase(55);
        int submitted = 0;
        f.panel().OnSubmitTestCallback = [&](TTDXProblemPanelBase*) { ++submitted; };
        f.site.replies = {"OK", row.reply};
        f.panel().SubmitTest(true);
        const auto posts = f.posts();
        ASSERT_EQ(posts.size(), 2u); // the question is stored first
        EXPECT_EQ(posts[1].body, "uid=7&&outoftime=yes&plaintext=1");
        EXPECT_EQ(posts[1].query, "rand=outoftime_5000");
        EXPECT_EQ(f.panel().HandedInText, row.handedIn);
        EXPECT_EQ(f.panel().TimeSpent, row.timeSpent);
        EXPECT_EQ(submitted, 1);
        EXPECT_TRUE(f.panel().ReviewMode);
        EXPECT_EQ(f.panel().CurrentIndex, -1);
        EXPECT_EQ(f.panel().Problem(), nullptr);
        // Submitting a reviewed test posts nothing more.
        f.panel().SubmitTest(false);
        EXPECT_EQ(f.posts().size(), 2u);
        EXPECT_EQ(submitted, 1);
    }
    // Without a time from the server the hand-in is dated here.
    Posting g(testList);
    g.form.PostAnswerResult(g.problem(), 1000);
    EXPECT_EQ(g.lastPost().body, "uid=7&&plaintext=1");
    EXPECT_FALSE(g.panel().HandedInText.isEmpty());
}

TEST(ResultPosting, AHandInWithoutACurrentProblemIsStillPosted)
{
    AssignmentFixture f;
    f.site.brokenItems = {1}; // the first item fails to load
    f.form.ServerParams = QStringLiteral("uid=7");
    f.open(testList.toUtf8());
    ASSERT_EQ(f.panel().Problem(), nullptr);
    ASSERT_NE(f.panel().TryAgainButton(), nullptr);
    int submitted = 0;
    f.panel().OnSubmitTestCallback = [&](TTDXProblemPanelBase*) { ++submitted; };
    f.panel().SubmitTest(false);
    ASSERT_EQ(f.posts().size(), 1u);
    EXPECT_EQ(f.posts()[0].body, "uid=7&&plaintext=1");
    EXPECT_EQ(submitted, 1);
    EXPECT_TRUE(f.panel().ReviewMode);
}

TEST(ResultPosting, TheServerReportingTheTestHandedInTurnsReviewAndPrintingOff)
{
    Posting f(testList);
    f.panel().AllowReview = f.panel().ShowPrint = f.panel().ShowPrintTest = f.panel().ShowPrintHomework = true;
    int submitted = 0;
    f.panel().OnSubmitTestCallback = [&](TTDXProblemPanelBase*) { ++submitted; };
    f.site.replies = {"ERROR:HANDEDIN elsewhere"};
    EXPECT_FALSE(f.form.PostAnswerResult(f.problem(), 1));
    EXPECT_EQ(f.posts().size(), 1u);
    EXPECT_TRUE(f.boxes.dialogs().empty());
    EXPECT_TRUE(f.form.posted.empty());
    EXPECT_EQ(f.panel().HandedInElsewhere, QStringLiteral("ERROR:HANDEDIN elsewhere"));
    EXPECT_FALSE(f.panel().AllowReview || f.panel().ShowPrint || f.panel().ShowPrintTest || f.panel().ShowPrintHomework);
    processPosted();
    EXPECT_EQ(submitted, 1);
    EXPECT_TRUE(f.panel().ReviewMode);
    EXPECT_EQ(f.panel().CurrentIndex, -1);
    EXPECT_TRUE(f.form.PostAnswerResult(nullptr, 1)); // reviewed: nothing is posted
    EXPECT_EQ(f.posts().size(), 1u);
}

TEST(ResultPosting, FailedTriesAskToRetryAndAFinalFailureIsTold)
{
    struct Row {
        std::vector<std::string> replies;
        std::vector<int> answers; // of the retry dialogs
        bool posted;
        size_t tries;
        int retryDialogs;
    };
    const Row rows[] = {
        {{"garbage", "", "OK"}, {ui::ResultRetry, ui::ResultRetry}, true, 3, 2},
        {{"no", "no", "no"}, {ui::ResultRetry, ui::ResultRetry}, false, 3, 2},
        {{"no"}, {ui::ResultCancel}, false, 1, 1},
        // A reply too large to be a post's answer is not read, whatever it begins with.
        {{"OK" + std::string(TPlayerActiveForm::MaxPostReplySize, 'x'), "OK"}, {ui::ResultRetry}, true, 2, 1},
    };
    for (const Row& row : rows) {
        Posting f(QStringLiteral("<navigation><ex id=\"9\"/></navigation>"));
        f.site.replies = row.replies;
        for (int a : row.answers)
            f.boxes.answerDialog(a);
        f.form.ShowSubmitResult = true;
        EXPECT_EQ(f.form.PostAnswerResult(f.problem(), 1), row.posted);
        EXPECT_EQ(f.posts().size(), row.tries);
        EXPECT_EQ(f.dialogs("dlgServerRetry"), row.retryDialogs);
        EXPECT_EQ(f.dialogs("dlgServerRetryFinal"), row.posted ? 0 : 1);
        EXPECT_EQ(f.form.LastPostError.isEmpty(), row.posted);
        // Each reply was shown before it was judged; the results event fires either way.
        EXPECT_EQ(f.boxes.messages().size(), row.tries);
        EXPECT_LE(f.boxes.messages().back().text.size(), 2);
        EXPECT_EQ(f.form.posted.size(), 1u);
    }
}

// A post that fails names its item in the log and in the final words by the beginning of its
// title only, however long the title is; the item keeps its title whole.
TEST(ResultPosting, AFailedPostNamesItsItemByTheBeginningOfItsTitle)
{
    const QString title = QStringLiteral("Exercise ").repeated(100'000);
    Posting f(QStringLiteral("<navigation><ex id=\"9\" title=\"%1\"/></navigation>").arg(title));
    ASSERT_EQ(f.panel().ItemCount(), 1);
    f.site.replies = {"no"};
    f.boxes.answerDialog(ui::ResultCancel);
    LogCapture log;
    EXPECT_FALSE(f.form.PostAnswerResult(f.problem(), 1));
    const QString named = QStringLiteral("item 1 (") + title.left(100) + QStringLiteral("...)");
    EXPECT_TRUE(f.form.LastPostError.contains(named)) << f.form.LastPostError.left(300).toStdString();
    EXPECT_LT(f.form.LastPostError.size(), 1000);
    const QStringList said = log.captured.filter(named);
    ASSERT_FALSE(said.isEmpty());
    for (const QString& line : log.captured)
        EXPECT_LT(line.size(), 1000);
    EXPECT_EQ(f.panel().Items[0].Title, title);
}

TEST(ResultPosting, TheProblemKeepsAResultItsHostCouldNotPost)
{
    Posting f(testList);
    f.site.replies = {"no", "no", "no", "no"};
    f.boxes.answerDialog(ui::ResultRetry);
    f.boxes.answerDialog(ui::ResultRetry);
    f.boxes.answerDialog(ui::ResultCancel); // Try Later on the move below
    f.answer(QStringLiteral("2"));
    EXPECT_FALSE(f.panel().StoreQuestion());
    EXPECT_EQ(QString::number(f.problem()->UnpostedResult()), param(f.lastPost().body, QStringLiteral("correct")));
    // A failed store keeps the student on the question.
    f.panel().NextQuestion();
    EXPECT_EQ(f.panel().CurrentIndex, 0);
    EXPECT_TRUE(f.panel().StoreQuestion());
    EXPECT_EQ(f.problem()->UnpostedResult(), TTDXProblem::NoUnpostedResult);
    f.panel().NextQuestion();
    EXPECT_EQ(f.panel().CurrentIndex, 1);
}

TEST(ResultPosting, ASingleExercisePostsItsIdsAndARandAlreadyThereIsReplaced)
{
    AssignmentFixture f;
    f.form.SubmitURL = f.site.url("/submit?rand=old&x=1");
    f.form.LastPostTick = 1000;
    f.now = 3500;
    EXPECT_TRUE(f.form.PostAnswerResult(f.panel().Problem(), 1));
    EXPECT_EQ(f.site.posts().back().body, "&sId=-1&exerciseId=1&time=2&result=1&plaintext=1");
    EXPECT_EQ(f.site.posts().back().query, "rand=3500&x=1");
}

namespace {

const QString threeItemTest = QStringLiteral(R"(<testresults><ex id="1"/><ex id="2"/><ex id="3"/></testresults>)");

// A route whose first post waits `holdMs` before it answers OK; every post's item is recorded
// in the order the server got them ("handin" for a hand-in).
struct SlowFirstPost {
    std::mutex mutex;
    std::vector<std::string> items;
    SlowFirstPost(Posting& f, int holdMs)
    {
        f.site.server.route("POST", "/slow", [this, &f, holdMs](const httplib::Request& req, httplib::Response& res) {
            size_t before;
            {
                std::lock_guard<std::mutex> lock(mutex);
                before = items.size();
                const std::string item = param(req.body, QStringLiteral("item")).toStdString();
                items.push_back(item.empty() ? "handin" : item);
            }
            if (before == 0)
                f.site.server.idle(holdMs);
            res.set_content("OK", "text/plain");
        });
        f.form.SubmitURL = f.site.url("/slow");
    }
    std::vector<std::string> seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return items;
    }
};

} // namespace

// One exchange with the server at a time: a move or a post that comes while a post waits (a
// host call, a timer) is refused with the reason; the move under way is not undone and no
// second request goes out.
TEST(ResultPosting, AMoveOrAPostWhileAPostWaitsIsRefusedAndTheFirstMoveStands)
{
    Posting f(threeItemTest);
    SlowFirstPost server(f, 400);
    int shownInside = -1;
    bool inner = true;
    QString refusal;
    bool refusedMember = false;
    QTimer::singleShot(50, [&] {
        EXPECT_TRUE(f.form.Exchanging());
        f.form.GoToItem(2); // "CurQuestion = 3" meanwhile
        shownInside = f.panel().CurrentIndex;
        inner = f.form.PostAnswerResult(f.problem(), 0);
        refusal = f.form.LastPostError;
        try {
            f.form.RefuseWhileExchanging();
        } catch (const Exception& e) {
            refusedMember = e.message().contains(QStringLiteral("is being posted to the server"));
        }
    });
    f.form.GoToItem(1); // "CurQuestion = 2": posts item 1's result, slowly
    EXPECT_EQ(shownInside, 0);
    EXPECT_FALSE(inner);
    EXPECT_EQ(refusal, QStringLiteral("The result of item 1 was not posted: the result of item 1 is being posted to the "
                                      "server; nothing else is posted or moved until that post is over"));
    EXPECT_TRUE(refusedMember);
    // Item 2 shows; only item 1's result went out, once.
    EXPECT_EQ(f.panel().CurrentIndex, 1);
    EXPECT_EQ(server.seen(), std::vector<std::string>{"1"});
    EXPECT_TRUE(f.boxes.dialogs().empty());
    EXPECT_FALSE(f.form.Exchanging());
    // Once it is over, the next move posts and moves as always.
    f.form.GoToItem(2);
    EXPECT_EQ(f.panel().CurrentIndex, 2);
    EXPECT_EQ(server.seen(), (std::vector<std::string>{"1", "2"}));
}

// A hand-in is never refused: one that comes while a post waits (the host's SubmitTest, the
// clock's time-up) waits for its turn and follows once the call that posts has returned.
TEST(ResultPosting, AHandInWhileAPostWaitsWaitsItsTurnAndFollows)
{
    Posting f(threeItemTest);
    SlowFirstPost server(f, 400);
    int submitted = 0;
    f.panel().OnSubmitTestCallback = [&](TTDXProblemPanelBase*) { ++submitted; };
    bool heldInside = false;
    bool clockHeldOff = false;
    QTimer::singleShot(50, [&] {
        f.panel().SubmitTest(false);
        heldInside = !f.panel().ReviewMode && submitted == 0;
        // The clock's time-up shows its box, and its hand-in is the one already waiting.
        f.panel().TimeLimit = 1;
        f.form.TimeSpentBase = 5;
        f.form.ClockTicks = 0;
        f.form.UpdateTestClock();
        clockHeldOff = f.form.TimeUpShown && !f.panel().ReviewMode && submitted == 0;
    });
    f.form.GoToItem(1);
    EXPECT_TRUE(heldInside);
    EXPECT_TRUE(clockHeldOff);
    // The move that posted stands; the hand-in comes after it.
    EXPECT_EQ(f.panel().CurrentIndex, 1);
    EXPECT_FALSE(f.panel().ReviewMode);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.panel().ReviewMode; }, 20000));
    EXPECT_EQ(submitted, 1);
    // Item 1's result, the store of item 2 shown at the hand-in, the hand-in; nothing else.
    EXPECT_EQ(server.seen(), (std::vector<std::string>{"1", "2", "handin"}));
    EXPECT_EQ(f.panel().CurrentIndex, -1);
    EXPECT_FALSE(f.form.LastHandInFailed);
}

// A failed post is not kept: a server that refuses one item's result does not stop later
// posts, the hand-in included, and nothing is sent again behind the student's back.
TEST(ResultPosting, AFailedPostIsNotKeptAndStopsNoLaterPost)
{
    Posting f(testList);
    std::mutex mutex;
    std::vector<std::string> items;
    f.site.server.route("POST", "/closed", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string item = param(req.body, QStringLiteral("item")).toStdString();
        {
            std::lock_guard<std::mutex> lock(mutex);
            items.push_back(item.empty() ? "handin" : item);
        }
        res.set_content(item == "1" ? "ERROR:ITEMCLOSED" : "OK", "text/plain");
    });
    f.form.SubmitURL = f.site.url("/closed");
    f.boxes.answerDialog(ui::ResultRetry);
    f.boxes.answerDialog(ui::ResultRetry);
    f.form.GoToItem(1);
    // Three tries, the final dialog, and the student stays on item 1.
    EXPECT_EQ(f.panel().CurrentIndex, 0);
    EXPECT_EQ(f.dialogs("dlgServerRetryFinal"), 1);
    EXPECT_TRUE(f.form.LastPostError.contains(QStringLiteral("it answered \"ERROR:ITEMCLOSED\"")))
        << f.form.LastPostError.toStdString();
    // The hand-in: item 1 is stored once more (Try Later after its first try) and is not
    // taken, so nothing is handed in: the test stays open on item 1.
    f.boxes.answerDialog(ui::ResultCancel);
    f.panel().SubmitTest(false);
    EXPECT_FALSE(f.panel().ReviewMode);
    EXPECT_EQ(f.panel().CurrentIndex, 0);
    EXPECT_FALSE(f.panel().HandInFailure.isEmpty());
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(items, (std::vector<std::string>{"1", "1", "1", "1"}));
}

// Closing bounds the post under way too: it shares the closing time, is cut when that is
// spent, asks nothing more, and is named to the student as not sent with the posts at
// closing.
TEST(ResultPosting, APostUnderWayWhenClosingBeginsSharesTheClosingTimeAndIsNamed)
{
    Posting f(homeworkList);
    f.site.server.route("POST", "/stall", [&](const httplib::Request&, httplib::Response& res) {
        f.site.server.idle(20000);
        res.set_content("OK", "text/plain");
    });
    f.form.SubmitURL = f.site.url("/stall");
    f.form.NetworkTimeoutMs = 10000;
    f.form.ClosingPostBudgetMs = 300;
    f.answer(QStringLiteral("1"));
    QTimer::singleShot(50, [&] { f.form.BeginClosing(); });
    EXPECT_FALSE(f.form.PostAnswerResult(f.problem(), 2));
    EXPECT_EQ(f.form.LastPostError,
              QStringLiteral("The result of item 1 could not be posted to %1: the player closed before the server "
                             "answered (the time for posting at closing, 0.3 s, ran out)")
                  .arg(f.site.url("/stall")));
    EXPECT_EQ(f.dialogs("dlgServerRetry"), 0);
    EXPECT_EQ(f.dialogs("dlgServerRetryFinal"), 1);
    // The post at closing finds the time spent: it is not tried, and both are named once.
    const size_t posts = f.posts().size();
    f.form.StoreOnDestroy();
    EXPECT_EQ(f.posts().size(), posts);
    EXPECT_TRUE(f.form.ClosingPostsFailed());
    ASSERT_FALSE(f.boxes.messages().empty());
    EXPECT_EQ(f.boxes.messages().back().text,
              QStringLiteral("These results could not be sent to the server before the player closed: item 1. Please "
                             "report this to your instructor."));
    f.site.server.stop();
}

TEST(ResultPosting, AnEssayGradeIsSentAndRecordedOrRetried)
{
    Posting f(QStringLiteral(R"(<testresults><ex essay="1"/></testresults>)"));
    f.panel().GradeEssay = true;
    f.form.GradeEssayURL = f.site.url("/grade");
    EXPECT_TRUE(f.panel().GradeEssayItem(0.5));
    const SeenRequest get = f.site.server.last();
    EXPECT_EQ(get.method, "GET");
    EXPECT_NE(get.query.find("uid=7&item=1&grade=0.5&time="), std::string::npos) << get.query;
    EXPECT_EQ(f.boxes.messages().back().text, QStringLiteral("Your grade has been submitted successfully."));
    EXPECT_EQ(f.panel().Items[0].LastCorrect, 0.5);
    EXPECT_TRUE(f.panel().Items[0].Graded);
    EXPECT_EQ(f.panel().ReviewSummary.Correct + f.panel().ReviewSummary.Partial + f.panel().ReviewSummary.Incorrect, 1);

    f.form.GradeEssayURL = f.site.url("/missing");
    f.boxes.answer(ui::ResultRetry);
    f.boxes.answer(ui::ResultCancel);
    EXPECT_FALSE(f.panel().GradeEssayItem(1));
    EXPECT_EQ(f.boxes.messages().back().buttons, ui::MessageButtons::RetryCancel);
    EXPECT_EQ(f.panel().Items[0].LastCorrect, 0.5);
    f.panel().GradeEssay = false;
    EXPECT_FALSE(f.panel().GradeEssayItem(1));
}

TEST(ResultPosting, AGradeOrAResultCountsOnlyWithAWholeSuccessfulReplyOfAServer)
{
    // Replies that begin with "OK" but are no success: an error status, a cut body, a bare
    // "OK" without a status line, a bad chunk; and a local file that begins with "OK".
    const std::string replies[] = {
        "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 2\r\n\r\nOK",
        "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\nOK",
        "OK\r\n\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nOK\r\nzz\r\n",
    };
    std::atomic<size_t> row{0};
    RawServer server([&](RawServer& s, int fd, const std::string&) { s.send(fd, replies[row]); });
    QTemporaryDir dir;
    const QString okFile = QUrl::fromLocalFile(writeFile(dir, QStringLiteral("ok.txt"), "OK")).toString();
    for (size_t i = 0; i <= std::size(replies); ++i) {
        row = std::min(i, std::size(replies) - 1);
        const QString url = i < std::size(replies) ? server.url(QStringLiteral("/post")) : okFile;
        Posting f(QStringLiteral(R"(<testresults><ex essay="1"/></testresults>)"));
        f.panel().GradeEssay = true;
        f.form.GradeEssayURL = url;
        f.boxes.answer(ui::ResultCancel);
        const size_t shown = f.boxes.messages().size();
        EXPECT_FALSE(f.panel().GradeEssayItem(0.5)) << i;
        ASSERT_EQ(f.boxes.messages().size(), shown + 1) << i;
        EXPECT_EQ(f.boxes.messages().back().buttons, ui::MessageButtons::RetryCancel) << i;
        EXPECT_FALSE(f.panel().Items[0].Graded) << i;

        f.form.SubmitURL = url;
        f.boxes.answerDialog(ui::ResultCancel); // Try Later
        EXPECT_FALSE(f.form.PostAnswerResult(f.problem(), 1)) << i;
        EXPECT_EQ(f.dialogs("dlgServerRetryFinal"), 1) << i;
    }
}

TEST(ResultPosting, NoResultIsReportedPostedUnlessTheServerReceivedIt)
{
    // Every fault the server can inject, each at least once, then at random among plain OKs.
    QTemporaryDir dir;
    const QString okFile = writeFile(dir, QStringLiteral("ok.txt"), "OK");
    FaultyCourseServer server(okFile.toStdString(), 40, 60, 20261213);
    RetryingStudent student(7);
    RecordingForm form;
    form.NetworkTimeoutMs = 30; // the stall lasts twice as long
    const quint32 before = form.TickCount();
    const PostRun run = postResults(server, form, student, 60);

    for (int f = 0; f < FaultyCourseServer::FaultCount; ++f)
        EXPECT_GT(server.faultCount(FaultyCourseServer::Fault(f)), 0) << FaultyCourseServer::faultName(f);
    EXPECT_EQ(run.postedButNotReceived, 0);
    EXPECT_EQ(run.failedNotTold, 0);
    // Copies of one result carry one rand, which no other result carries.
    EXPECT_EQ(run.randsDiffering, 0);
    EXPECT_EQ(run.randsShared, 0);
    EXPECT_GT(run.reportedPosted, 0);
    EXPECT_GT(run.reportedFailed, 0);
    EXPECT_GT(run.storedTwice, 0); // a retry after the server had stored it
    EXPECT_EQ(int(form.posted.size()), run.results);

    // The rand texts are the system's tick count, not a count from this process's start.
    const auto received = server.received();
    ASSERT_FALSE(received.empty());
    const quint32 firstRand = quint32(std::stoul(*received.begin()->second.rands.begin()));
    EXPECT_LT(firstRand - before, 60000u) << firstRand << " " << before;
    using namespace std::chrono;
    const quint32 system = quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    EXPECT_LT(system - firstRand, 60000u) << firstRand << " " << system;
}

TEST(ResultPosting, WithoutASubmitUrlNothingIsSentAndTheHostStillHearsOfTheResult)
{
    // The host's results event reports every result, also one that went nowhere: a page
    // without a SubmitURL keeps its scores itself.
    AssignmentFixture f;
    f.form.SubmitURL.clear();
    f.form.LastPostTick = 1000;
    f.now = 4000;
    EXPECT_TRUE(f.form.PostAnswerResult(f.panel().Problem(), 1));
    EXPECT_TRUE(f.posts().empty());
    EXPECT_TRUE(f.boxes.dialogs().empty());
    ASSERT_EQ(f.form.posted.size(), 1u);
    EXPECT_EQ(f.form.posted[0].elapsed, QStringLiteral("3"));
    EXPECT_EQ(f.form.posted[0].score, 1);
}

TEST(ResultPosting, RandTextsOfSuccessiveResultsDifferWhenTheClockStandsStill)
{
    AssignmentFixture f;
    f.now = 5000;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(f.form.PostAnswerResult(f.panel().Problem(), 1));
    const auto posts = f.posts();
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].query, "rand=5000");
    EXPECT_EQ(posts[1].query, "rand=5001");
    EXPECT_EQ(posts[2].query, "rand=5002");
}

TEST(ResultPosting, ASocraticExercisePostsWhetherItsHintsCostPoints)
{
    AssignmentFixture f;
    f.form.LastPostTick = 1000;
    // A problem of the panel's own, its results posted by the form.
    f.panel().SetProblem(f.panel().CreateProblem());
    TTDXProblem& p = *f.panel().Problem();
    p.OnResult = [&f](TTDXProblem* sender, int code) { return f.form.PostAnswerResult(sender, code); };
    p.ProblemType = rirSocraticEx;
    EXPECT_TRUE(f.form.PostAnswerResult(&p, 0));
    EXPECT_EQ(f.site.posts().back().body, "&sId=-1&exerciseId=1&socratic=1&ptsremaining=100&time=0&result=1&plaintext=1");
    p.AddSocraticPoints(QStringLiteral("hint"), 30);
    EXPECT_TRUE(f.form.PostAnswerResult(&p, 1));
    EXPECT_EQ(f.site.posts().back().body, "&sId=-1&exerciseId=1&socratic=1&ptsremaining=70&time=0&result=0&plaintext=1");
    // The event and the log tell the code the post carried.
    EXPECT_EQ(f.form.posted.back().score, 0);
    f.site.replies = {"no", "no", "no"};
    f.boxes.answerDialog(ui::ResultRetry);
    f.boxes.answerDialog(ui::ResultRetry);
    LogCapture log;
    EXPECT_FALSE(p.PostResult(true));
    EXPECT_TRUE(f.site.posts().back().body.find("&result=0&") != std::string::npos) << f.site.posts().back().body;
    EXPECT_EQ(f.form.posted.back().score, 0);
    EXPECT_FALSE(log.captured.filter(QStringLiteral("The result \"not correct\" of ")).isEmpty())
        << log.captured.join(u'\n').toStdString();
    EXPECT_TRUE(log.captured.filter(QStringLiteral("The result \"correct\" of ")).isEmpty())
        << log.captured.join(u'\n').toStdString();
}

// A result whose post failed where no call of the control's members asked for it (the
// student's key or click finished the problem) fails the control's closing when the closing's
// post of it fails too, as a hand-in the clock made does: the player's run exits with 1. Later
// calls are not failed for it (their own work is done), and a result posted after all leaves
// nothing to report.
TEST(ResultPosting, AResultPostThatFailsOutsideACallFailsTheClosing)
{
    FieldKind fields;
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope{boxes};
    AssignmentServer site;
    quint32 now = 1000;
    com::QuarvelXControl::panelFactory() = [] { return new TTDXProblemPanelBase(); };
    com::ComPtr<com::IClassFactory> factory;
    ASSERT_EQ(DllGetClassObject(&com::CLSID_QuarvelX, &com::IID_IClassFactory, factory.putVoid()), com::S_OK);
    com::ComPtr<com::IQuarvel> q;
    ASSERT_EQ(factory->CreateInstance(nullptr, com::IID_IQuarvel, q.putVoid()), com::S_OK);
    com::QuarvelXControl::panelFactory() = nullptr;
    TQuarvelX& form = *static_cast<com::QuarvelXControl*>(q.get())->form();
    setUpAssignmentForm(form, site, now);
    site.setList(QByteArray("<navigation><ex id=\"1\"/></navigation>"));
    form.GetNavigationListURL = site.url("/list");
    form.StartLoading();
    TTDXProblem* p = form.Panel()->Problem();
    ASSERT_NE(p, nullptr);
    p->ProblemType = rirSocraticEx;
    // A post whose three tries fail (Retry twice).
    const auto failedPost = [&] {
        site.replies = {"no", "no", "no"};
        boxes.answerDialog(ui::ResultRetry);
        boxes.answerDialog(ui::ResultRetry);
        return p->PostResult(true);
    };
    const auto getter = [&] {
        com::DISPID id = 0;
        com::BSTR name = com::toBstr(QStringLiteral("ProblemType"));
        q->GetIDsOfNames(com::IID_NULL, &name, 1, 0, &id);
        com::SysFreeString(name);
        com::VARIANT result;
        com::VariantInit(&result);
        com::DISPPARAMS none{nullptr, nullptr, 0, 0};
        com::EXCEPINFO e{};
        std::uint32_t err = 0;
        const com::HRESULT h = q->Invoke(id, com::IID_NULL, 0, com::DISPATCH_PROPERTYGET, &none, &result, &e, &err);
        com::clearExcepInfo(&e);
        com::VariantClear(&result);
        return h;
    };
    EXPECT_FALSE(failedPost());
    ASSERT_FALSE(form.LastPostError.isEmpty());
    EXPECT_EQ(form.UnpostedResults.size(), 1);
    EXPECT_TRUE(form.property("handInFailed").toStringList().isEmpty());
    // The next call's own work is done: it answers as always.
    EXPECT_EQ(getter(), com::S_OK);
    // Posted after all: nothing is left to report.
    site.replies = {"OK"};
    EXPECT_TRUE(p->PostResult(true));
    EXPECT_TRUE(form.UnpostedResults.isEmpty());
    // A post a call asks for is that call's own failure.
    ++form.MemberCalls;
    EXPECT_FALSE(failedPost());
    --form.MemberCalls;
    EXPECT_TRUE(form.UnpostedResults.isEmpty());
    // Closing posts a failure no call answered again; when that post fails too, it says so.
    EXPECT_FALSE(failedPost());
    const size_t posted = site.posts().size();
    site.replies = {"no", "no", "no"};
    com::ComPtr<com::IQuarvelEmbed> embed;
    ASSERT_EQ(q->QueryInterface(com::IID_IQuarvelEmbed, embed.putVoid()), com::S_OK);
    EXPECT_EQ(embed->Close(), com::S_FALSE);
    EXPECT_GT(site.posts().size(), posted);
    embed.reset();
    q.reset();
    processPosted();
}

// The hand-in is sent only once every answer of the test is stored, on the clock's road as on
// the others: an answer the server did not take stops it (no hand-in post, no OnSubmitTest, the
// test open on the item whose answer is not stored, the reason kept), and the next hand-in
// tries again from the first answer not stored, out of time still.
TEST(ResultPosting, AHandInWaitsUntilEveryAnswerIsStored)
{
    Posting f(testList);
    int submitted = 0;
    f.panel().OnSubmitTestCallback = [&](TTDXProblemPanelBase*) { ++submitted; };
    const auto handIns = [&f] {
        size_t n = 0;
        for (const SeenRequest& post : f.posts())
            n += post.body.find("correct=") == std::string::npos;
        return n;
    };
    // Item 1's answer is not taken, and the panel's own move goes on to item 2.
    f.answer(QStringLiteral("2"));
    f.site.replies = {"no"};
    f.boxes.answerDialog(ui::ResultCancel);
    f.panel().GoToItem(2);
    ASSERT_EQ(f.panel().CurrentIndex, 1);

    // The time is up: item 2's answer is stored, item 1's again is not: nothing is handed in.
    f.site.replies = {"OK", "no"};
    f.boxes.answerDialog(ui::ResultCancel);
    f.panel().SubmitTest(true);
    EXPECT_EQ(handIns(), 0u);
    EXPECT_EQ(submitted, 0);
    EXPECT_FALSE(f.panel().ReviewMode);
    EXPECT_EQ(f.panel().CurrentIndex, 0) << "the student is on the item whose answer is not stored";
    EXPECT_TRUE(f.panel().HandInFailure.startsWith(QStringLiteral("Nothing was handed in: The result of item 1 "
                                                                 "could not be posted")))
        << f.panel().HandInFailure.toStdString();
    // No call asked for it: it says so in a line of its own, and the closing fails with it.
    EXPECT_EQ(f.form.property("handInFailed").toStringList(),
              QStringList{QStringLiteral("A hand-in no call asked for failed: ") + f.panel().HandInFailure});
    EXPECT_EQ(f.form.HandInWithoutCallStillFailed(), f.panel().HandInFailure);

    // The server takes posts again: item 1's answer, then the hand-in, out of time.
    const size_t before = f.posts().size();
    f.site.replies = {};
    f.panel().SubmitTest(false);
    const auto posts = f.posts();
    ASSERT_EQ(posts.size(), before + 2);
    EXPECT_EQ(param(posts[before].body, QStringLiteral("item")), QStringLiteral("1"));
    EXPECT_EQ(posts.back().body, "uid=7&&outoftime=yes&plaintext=1");
    EXPECT_EQ(submitted, 1);
    EXPECT_TRUE(f.panel().ReviewMode);
    EXPECT_TRUE(f.panel().HandInFailure.isEmpty());
    EXPECT_TRUE(f.form.HandInWithoutCallStillFailed().isEmpty());
}
