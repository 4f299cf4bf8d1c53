// Every road by which a host ends the control closes it once, with what it posts at closing, and
// leaves nothing on the stack touching what the host freed: the host's window deleted while a
// window of the control's print is up, while a hand-in waits, inside the first load; the
// application gone before the last Release, or the loop ended before a worker's last Release
// (the control says in one line that it was not closed and which answers were not posted). A
// load over open content stores the student's answer first; a refused call says why in the log
// once; two controls close apart, neither closing the other's windows; a call the closing cuts
// (a print's window, a move's download) fails saying so in one line. Once the closing has begun,
// by any road, no deferred call runs; a closing held by a wait that the application's quit comes
// before says it was not closed; a result the closing's own post stored is not named as lost.
#include "HostLoop.h"
#include "PageHost.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <thread>

using namespace otherhost;

namespace {

// The student types into the answer box that has the keyboard.
void typeAnswer(const QString& answer)
{
    QWidget* box = QApplication::focusWidget();
    ASSERT_NE(box, nullptr) << "no answer box has the keyboard";
    QTest::keyClicks(box, answer);
}

QStringList linesWith(const QStringList& log, const QString& part)
{
    return log.filter(part);
}

std::string joined(const QStringList& log)
{
    return log.join(u'\n').toStdString();
}

} // namespace

// The host deletes its window (the control's inside it), or only the part that holds the
// control's window, while the control shows a window of its own: the assignment print's preview,
// its print dialog, its progress window while an item loads, or the retry question of a move's
// post. The window closes, nothing on the stack under it touches what the host freed, the member
// fails with the reason, and the control closes once, posting the test's answer at closing.
TEST(ClosingRoads, TheWindowDeletedWhileAWindowOfTheControlIsUp)
{
    struct Row {
        const char* what;
        const char* member; // a print's options go with PrintFull; CurQuestion moves to item 2
        const char* options;
        bool slowItems;     // the items come slowly: the progress window is up while one loads
        bool failingServer; // every post fails: the move's post asks the student
        std::function<bool()> shown;
        size_t postsAfter; // the move's try, and the closing's post
    };
    const Row rows[] = {
        {"the preview", "PrintFull", "preview", false, false, [] { return windowShown("Print Preview"); }, 1},
        {"the print dialog", "PrintFull", "", false, false, [] { return windowShown("", "QPrintDialog"); }, 1},
        {"the progress window while an item loads", "PrintFull", "preview", true, false,
         [] { return windowShown("Building Printout") && QThread::currentThread()->loopLevel() > 1; }, 1},
        {"the retry question of a move's post", "CurQuestion", nullptr, false, true,
         [] { return windowShown("", "rir::TdlgServerRetry"); }, 2},
    };
    for (const Row& row : rows) {
        for (const bool whole : {true, false}) {
            SCOPED_TRACE(std::string(row.what) + (whole ? ", the host's whole window deleted" : ", its part deleted"));
            CourseServer course;
            PageHost page;
            ParamList params = course.testPage();
            if (row.slowItems)
                params[1].second = course.url("/slowitem");
            const char* const path = row.failingServer ? "/fail" : "/submit";
            params[2].second = course.url(path);
            ASSERT_TRUE(opened(page, params));
            QPointer<QWidget> window = windowAround(page);
            window->activateWindow();
            rirtest::LogCapture log;
            size_t before = 0;
            Answer call;
            runMainLoop({
                {"the test's first item with the keyboard in its answer box",
                 [&] { return page.count(QStringLiteral("OnProblemLoaded")) == 1 && QApplication::focusWidget(); },
                 [&] {
                     typeAnswer(QStringLiteral("5"));
                     before = course.posts();
                     const QString member = QString::fromLatin1(row.member);
                     call = row.options ? page.call(member, {QString::fromLatin1(row.options)}) : page.put(member, 2);
                 }},
                {row.what, row.shown,
                 [&] {
                     if (whole)
                         delete window.data();
                     else
                         delete page.frame;
                 },
                 Step::Inside},
                {"the member's answer and the closing",
                 [&] {
                     return call.code != E_UNEXPECTED && page.count(QStringLiteral("OnDestroy")) == 1
                         && course.posts() == before + row.postsAfter;
                 },
                 {}},
            });
            EXPECT_EQ(openDialog(), nullptr);
            EXPECT_TRUE(page.frame.isNull());
            EXPECT_EQ(call.code, E_FAIL);
            EXPECT_TRUE(call.message.contains(QStringLiteral("the host deleted the control's window"))) << text(call);
            const std::vector<QString> bodies = course.postBodies(path);
            ASSERT_FALSE(bodies.empty());
            EXPECT_TRUE(bodies.back().contains(QStringLiteral("&item=1&"))) << bodies.back().toStdString();
            page.release();
            delete window.data();
            EXPECT_EQ(page.count(QStringLiteral("OnDestroy")), 1);
            EXPECT_TRUE(PageHost::libraryUnloadable());
        }
    }
}

// The host's window goes while SubmitTest() waits for the post of the answer shown, or inside
// the page's handler of OnSubmitTest: the server takes the answer and the hand-in, and the call
// answers done (the page learns of the deletion from OnDestroy, which comes once).
TEST(ClosingRoads, AHandInTheServerTookAnswersDoneThoughTheWindowWent)
{
    struct Row {
        const char* what;
        bool slowServer; // else: the window goes inside OnSubmitTest
    };
    const Row rows[] = {{"while the answer's post waits", true}, {"inside OnSubmitTest", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CourseServer course;
        PageHost page;
        ParamList params = course.testPage();
        if (row.slowServer)
            params[2].second = course.url("/slow");
        ASSERT_TRUE(opened(page, params));
        page.activateWindow();
        if (!row.slowServer)
            page.onEvent = [&](const QString& event) {
                if (event == u"OnSubmitTest")
                    delete page.frame;
            };
        size_t before = 0;
        Answer submit;
        const char* const path = row.slowServer ? "/slow" : "/submit";
        runMainLoop({
            {"the test's first item with the keyboard in its answer box", [&] { return page.count(QStringLiteral("OnProblemLoaded")) == 1 && QApplication::focusWidget(); },
             [&] {
                 typeAnswer(QStringLiteral("2"));
                 before = course.posts();
                 submit = page.call(QStringLiteral("SubmitTest"));
             }},
            {"the answer's post at the server", [&] { return !row.slowServer || course.posts() == before + 1; },
             [&] {
                 if (row.slowServer)
                     delete page.frame;
             },
             Step::Inside},
            {"the call's answer and the closing",
             [&] { return submit.code != E_UNEXPECTED && page.count(QStringLiteral("OnDestroy")) == 1; }, {}},
        });
        EXPECT_EQ(submit.code, S_OK) << text(submit);
        EXPECT_EQ(page.count(QStringLiteral("OnSubmitTest")), 1);
        const std::vector<QString> bodies = course.postBodies(path);
        ASSERT_EQ(bodies.size(), 2u);
        EXPECT_TRUE(bodies[0].contains(QStringLiteral("&item=1&"))) << bodies[0].toStdString();
        EXPECT_FALSE(bodies[1].contains(QStringLiteral("item="))) << "the hand-in: " << bodies[1].toStdString();
        page.release();
        EXPECT_EQ(page.count(QStringLiteral("OnDestroy")), 1);
        EXPECT_TRUE(PageHost::libraryUnloadable());
    }
}

// The host deletes its window during the control's first load: inside its handler of
// OnProblemLoaded of the bag's Load, of LoadProblem or of EventModeInitPlayer (called before its
// loop starts or from it), or while the first download hangs. The control closes once that
// load's wait is over, as after a move: one OnDestroy, the test's answer posted at closing, and
// the control freed with the last Release. The load fails with the reason, said once in the log.
TEST(ClosingRoads, TheWindowDeletedDuringTheFirstLoadClosesTheControlOnce)
{
    enum class Road { BagLoad, LoadProblem, EventModeInitPlayer };
    struct Row {
        const char* what;
        Road road;
        bool beforeTheLoop;
        bool hangs; // the list never comes: the window goes while its download waits
    };
    const Row rows[] = {
        {"the bag's Load", Road::BagLoad, true, false},
        {"LoadProblem before the host's loop", Road::LoadProblem, true, false},
        {"LoadProblem from the host's loop", Road::LoadProblem, false, false},
        {"EventModeInitPlayer", Road::EventModeInitPlayer, false, false},
        {"the bag's Load whose download hangs", Road::BagLoad, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CourseServer course;
        PageHost page;
        ParamList params = course.testPage();
        if (row.hangs)
            params[0].second = course.url("/hang");
        if (row.road == Road::EventModeInitPlayer)
            params.push_back({QStringLiteral("EventMode"), QStringLiteral("true")});
        const bool bag = row.road != Road::LoadProblem;
        ASSERT_TRUE(opened(page));
        rirtest::LogCapture log;
        page.onEvent = [&](const QString& event) {
            if (event == u"OnProblemLoaded")
                delete page.frame;
        };
        // The hanging download: the host's timer deletes its window once the server has the
        // request.
        QTimer whileItHangs;
        QObject::connect(&whileItHangs, &QTimer::timeout, [&] {
            if (course.server.requestCount() > 0 && page.frame)
                delete page.frame;
        });
        if (row.hangs)
            whileItHangs.start(5);
        Answer load;
        const auto firstLoad = [&] {
            if (bag) {
                load.code = page.loadParameters(params);
                if (row.road == Road::EventModeInitPlayer)
                    load = page.call(QStringLiteral("EventModeInitPlayer"));
                return;
            }
            for (const auto& [name, value] : params)
                EXPECT_EQ(page.put(name, value).code, S_OK) << name.toStdString();
            load = page.call(QStringLiteral("LoadProblem"), {QString()});
        };
        if (row.beforeTheLoop)
            firstLoad();
        runMainLoop({
            {"the first load", {}, [&] {
                 if (!row.beforeTheLoop)
                     firstLoad();
             }},
            {"the closing",
             [&] {
                 return page.count(QStringLiteral("OnDestroy")) == 1 && course.posts() == (row.hangs ? 0u : 1u);
             },
             {}},
        });
        whileItHangs.stop();
        EXPECT_TRUE(page.frame.isNull());
        EXPECT_EQ(load.code, E_FAIL) << text(load);
        const QString member = row.road == Road::BagLoad ? QStringLiteral("Load")
            : row.road == Road::LoadProblem              ? QStringLiteral("LoadProblem")
                                                         : QStringLiteral("EventModeInitPlayer");
        EXPECT_EQ(linesWith(log.captured, member + QStringLiteral(": the host deleted the control's window")).size(), 1)
            << joined(log.captured);
        EXPECT_TRUE(linesWith(log.captured, member + QStringLiteral(": ") + member).isEmpty()) << joined(log.captured);
        if (!row.hangs) {
            const std::vector<QString> bodies = course.postBodies();
            ASSERT_EQ(bodies.size(), 1u);
            EXPECT_TRUE(bodies[0].contains(QStringLiteral("&item=1&"))) << bodies[0].toStdString();
        }
        page.release();
        EXPECT_EQ(page.count(QStringLiteral("OnDestroy")), 1);
        EXPECT_TRUE(PageHost::libraryUnloadable());
    }
}

// LoadProblem over open content (the same again, or other content) first stores what the
// closing would store: a test's answer shown, a homework's unfinished item; a single problem
// posts nothing. The new content opens after that post, also when the post failed after its
// tries: the call then fails naming the answer not stored.
TEST(ClosingRoads, LoadProblemOverOpenContentPostsTheAnswerFirst)
{
    struct Row {
        const char* what;
        enum { Test, Homework, Single } content;
        bool serverFails;
        const char* answerPosted; // a part of the post that carries the typed answer; none: no post
    };
    const Row rows[] = {
        {"a test", Row::Test, false, "&item=1&correct=0&"},
        {"a homework", Row::Homework, false, "&item=1&"},
        {"a single problem", Row::Single, false, nullptr},
        {"a test whose server fails the post", Row::Test, true, "&item=1&correct=0&"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CourseServer course;
        PageHost page;
        ParamList params = row.content == Row::Test ? course.testPage()
            : row.content == Row::Homework          ? course.homeworkPage()
                                                    : ParamList{{QStringLiteral("Source"), course.url("/one")},
                                                                {QStringLiteral("SubmitURL"), course.url("/submit")}};
        const char* const path = row.serverFails ? "/fail" : "/submit";
        if (row.serverFails)
            params[2].second = course.url(path);
        ASSERT_TRUE(opened(page, params));
        page.activateWindow();
        size_t before = 0;
        Answer load;
        std::vector<Step> steps{
            {"the content's first problem with the keyboard in its answer box", [&] { return page.count(QStringLiteral("OnProblemLoaded")) == 1 && QApplication::focusWidget(); },
             [&] {
                 typeAnswer(QStringLiteral("5"));
                 before = course.postBodies(path).size();
                 // The same content again: the list, or the problem's own address.
                 load = page.call(QStringLiteral("LoadProblem"),
                                  {row.content == Row::Single ? course.url("/one") : QString()});
             }},
        };
        // The post that failed asks the student, who chooses Try Later; then it says the
        // answer is not saved.
        if (row.serverFails) {
            steps.push_back({"the retry question", [] { return openDialog() != nullptr; },
                             [] {
                                 for (QAbstractButton* button : openDialog()->findChildren<QAbstractButton*>())
                                     if (button->text() == u"Try Later")
                                         button->click();
                             },
                             Step::Inside});
            steps.push_back({"the final dialog", [] { return openDialog() != nullptr; }, [] { openDialog()->reject(); },
                             Step::Inside});
        }
        steps.push_back({"the content opened again",
                         [&] { return load.code != E_UNEXPECTED && page.count(QStringLiteral("OnProblemLoaded")) == 2; },
                         {}});
        runMainLoop(steps);
        const std::vector<QString> bodies = course.postBodies(path);
        if (!row.answerPosted) {
            EXPECT_EQ(bodies.size(), before);
            EXPECT_EQ(load.code, S_OK) << text(load);
        } else {
            ASSERT_GT(bodies.size(), before);
            const QString first = bodies[before];
            EXPECT_TRUE(first.contains(QString::fromLatin1(row.answerPosted))) << first.toStdString();
            if (row.content == Row::Homework) {
                EXPECT_TRUE(first.contains(QStringLiteral("&state=1&"))) << first.toStdString();
            }
            if (row.serverFails) {
                EXPECT_EQ(load.code, E_FAIL);
                EXPECT_TRUE(load.message.contains(QStringLiteral("The result of item 1 could not be posted"))) << text(load);
            } else {
                EXPECT_EQ(load.code, S_OK) << text(load);
            }
        }
        EXPECT_EQ(page.get(QStringLiteral("CurQuestion")).value, 1);
        page.release();
    }
}

// A refused call says why in the log, once, in the form `Name: Refused: ...`: the bag's Load
// after Close(), a move asked for once the host deleted the window while another move waited.
// A move that fails because the host let go of the control meanwhile (its last Release from a
// worker) says so too: nobody is left to read its error information.
TEST(ClosingRoads, ARefusedOrCutCallSaysWhyOnceInTheLog)
{
    CourseServer course;
    {
        SCOPED_TRACE("the bag's Load after Close()");
        PageHost page;
        ASSERT_TRUE(opened(page));
        rirtest::LogCapture log;
        runMainLoop({{"Close() and Load", {}, [&] {
                          EXPECT_EQ(page.close(), S_OK);
                          EXPECT_EQ(page.loadParameters(course.testPage()), RPC_E_DISCONNECTED);
                      }}});
        EXPECT_EQ(linesWith(log.captured, QStringLiteral("Load: Refused: the control is closed")).size(), 1)
            << joined(log.captured);
        page.release();
    }
    struct Row {
        const char* what;
        bool workerReleases; // else: the host deletes its window and moves again
        QString line;
    };
    const Row rows[] = {
        {"a move after the window's deletion", false,
         QStringLiteral("CurQuestion: Refused: the control is closing (the host deleted its window)")},
        {"a move cut by the last Release from a worker", true,
         QStringLiteral("CurQuestion: the host let go of the control (its last Release) while this call was under way")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PageHost page;
        ParamList params = course.testPage();
        params[2].second = course.url("/slow");
        ASSERT_TRUE(opened(page, params));
        rirtest::LogCapture log;
        size_t before = 0;
        Answer move, later;
        runMainLoop({
            {"the test's first item", [&] { return page.count(QStringLiteral("OnProblemLoaded")) == 1; },
             [&] {
                 before = course.posts();
                 move = page.put(QStringLiteral("CurQuestion"), 2);
             }},
            {"the move's post at the server", [&] { return course.posts() == before + 1; },
             [&] {
                 if (row.workerReleases) {
                     std::thread worker([&] { page.releaseControl(); });
                     worker.join();
                     return;
                 }
                 delete page.frame;
                 later = page.put(QStringLiteral("CurQuestion"), 3);
             },
             Step::Inside},
            {"the closing", [&] { return move.code != E_UNEXPECTED && page.count(QStringLiteral("OnDestroy")) == 1; },
             {}},
        });
        EXPECT_EQ(move.code, E_FAIL);
        if (!row.workerReleases) {
            EXPECT_EQ(later.code, E_FAIL);
        }
        EXPECT_EQ(linesWith(log.captured, row.line).size(), 1) << joined(log.captured);
        page.release();
        EXPECT_TRUE(PageHost::libraryUnloadable());
    }
}

// Two controls in one host: one is closed while the other waits for its server. The closing
// does not wait for the other control's request: Close() closes at once with its own post, and
// the other control's move ends as it would have.
TEST(ClosingRoads, TwoControlsCloseApart)
{
    CourseServer course;
    PageHost closing, waiting;
    ASSERT_TRUE(opened(closing, course.testPage()));
    ParamList slow = course.testPage();
    slow[2].second = course.url("/slow");
    ASSERT_TRUE(opened(waiting, slow));
    rirtest::LogCapture log;
    size_t before = 0;
    Answer move;
    HRESULT closed = E_UNEXPECTED;
    runMainLoop({
        {"both controls' first items",
         [&] {
             return closing.count(QStringLiteral("OnProblemLoaded")) == 1 && waiting.count(QStringLiteral("OnProblemLoaded")) == 1;
         },
         [&] {
             before = course.posts();
             move = waiting.put(QStringLiteral("CurQuestion"), 2);
         }},
        {"the other control's post at the server", [&] { return course.posts() == before + 1; },
         [&] {
             closed = closing.close();
             // Closed now, its own post made, while the other one's request still runs.
             EXPECT_EQ(closing.count(QStringLiteral("OnDestroy")), 1);
             EXPECT_EQ(course.postBodies("/submit").size(), 1u);
             EXPECT_EQ(move.code, E_UNEXPECTED);
         },
         Step::Inside},
        {"the other control's move", [&] { return waiting.get(QStringLiteral("CurQuestion")).value == 2; }, {}},
    });
    EXPECT_EQ(closed, S_OK);
    EXPECT_EQ(move.code, S_OK) << text(move);
    EXPECT_TRUE(linesWith(log.captured, QStringLiteral("Close: Refused")).isEmpty()) << joined(log.captured);
    EXPECT_EQ(waiting.count(QStringLiteral("OnDestroy")), 0);
    closing.release();
    waiting.release();
}

// The student's answer to every window a control shows from now on, until stopped: Try Later
// to a retry question, the window closed to any other (a print dialog cancelled, a preview or
// a final dialog closed).
struct StudentAnswers {
    QTimer timer;
    StudentAnswers()
    {
        QObject::connect(&timer, &QTimer::timeout, [] {
            QDialog* dialog = openDialog();
            if (!dialog)
                return;
            for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                if (button->text() == u"Try Later") {
                    button->click();
                    return;
                }
            dialog->reject();
        });
        timer.start(20);
    }
};

// Two controls in one host: while one of them shows a window of its own (its print dialog, its
// preview, the retry question of a move's post), the host closes the other by Close(), by
// deleting its window, or by its last Release. The other control closes at once (OnDestroy
// once, its Close() not refused), and the first control's window stays up untouched: the
// student answers it, and the call answers what that answer did.
TEST(ClosingRoads, AnotherControlsClosingLeavesAControlsWindowsAlone)
{
    struct Window {
        const char* what;
        const char* options; // PrintProblem's; none: CurQuestion = 2
        std::function<bool()> shown;
        HRESULT code;        // the call's answer once the student has answered the window
        const char* message; // a part of its error information
    };
    const Window windows[] = {
        {"the print dialog", "", [] { return windowShown("", "QPrintDialog"); }, E_FAIL, "The print was cancelled"},
        {"the preview", "preview", [] { return windowShown("Print Preview"); }, S_OK, ""},
        {"the retry question of a move's post", nullptr, [] { return windowShown("", "rir::TdlgServerRetry"); }, E_FAIL,
         "The result of item 1 could not be posted"},
    };
    enum class Road { Close, Deletion, Release };
    const std::pair<Road, const char*> roads[] = {
        {Road::Close, "Close()"}, {Road::Deletion, "its window deleted"}, {Road::Release, "its last Release"}};
    for (const Window& window : windows) {
        for (const auto& [road, roadName] : roads) {
            SCOPED_TRACE(std::string(window.what) + ", the other control closed by " + roadName);
            CourseServer course;
            PageHost shows, goes;
            ParamList params = course.testPage();
            if (!window.options)
                params[2].second = course.url("/fail");
            ASSERT_TRUE(opened(shows, params));
            ASSERT_TRUE(opened(goes, course.testPage()));
            rirtest::LogCapture log;
            Answer call;
            HRESULT closed = E_UNEXPECTED;
            std::optional<StudentAnswers> student;
            runMainLoop({
                {"both controls' first items",
                 [&] {
                     return shows.count(QStringLiteral("OnProblemLoaded")) == 1
                         && goes.count(QStringLiteral("OnProblemLoaded")) == 1;
                 },
                 [&] {
                     call = window.options ? shows.call(QStringLiteral("PrintProblem"), {QString::fromLatin1(window.options)})
                                           : shows.put(QStringLiteral("CurQuestion"), 2);
                 }},
                {window.what, window.shown,
                 [&] {
                     if (road == Road::Close)
                         closed = goes.close();
                     else if (road == Road::Deletion)
                         delete goes.frame;
                     else
                         goes.releaseControl();
                 },
                 Step::Inside},
                {"the other control closed", [&] { return goes.count(QStringLiteral("OnDestroy")) == 1; },
                 [&] {
                     // The first control's window is still up, as the student left it.
                     EXPECT_TRUE(window.shown());
                     EXPECT_EQ(call.code, E_UNEXPECTED);
                     student.emplace();
                 },
                 Step::Inside},
                {"the call's answer", [&] { return call.code != E_UNEXPECTED; }, {}},
            });
            student.reset();
            if (road == Road::Close) {
                EXPECT_EQ(closed, S_OK);
            }
            EXPECT_EQ(call.code, window.code) << text(call);
            EXPECT_TRUE(call.message.contains(QString::fromLatin1(window.message))) << text(call);
            EXPECT_TRUE(linesWith(log.captured, QStringLiteral("without waiting for the student")).isEmpty())
                << joined(log.captured);
            EXPECT_TRUE(linesWith(log.captured, QStringLiteral("Close: Refused")).isEmpty()) << joined(log.captured);
            EXPECT_EQ(shows.count(QStringLiteral("OnDestroy")), 0);
            EXPECT_EQ(goes.count(QStringLiteral("OnDestroy")), 1);
            shows.release();
            goes.release();
        }
    }
}

// A window of the control's own that its closing closes (the preview, the print dialog),
// the closing begun by the host's timer under it with the last Release or with Close(): the
// call fails, saying so in one line, rather than answer done or cancelled as if the student had
// closed it. The control closes once (after the refused Close(), once it is called again).
TEST(ClosingRoads, APrintItsClosingCutShortFailsWithItsLine)
{
    struct Row {
        const char* what;
        const char* options;
        std::function<bool()> shown;
        bool release; // else Close()
        const char* road;
    };
    const Row rows[] = {
        {"the preview, the last Release", "preview", [] { return windowShown("Print Preview"); }, true,
         "the host let go of the control (its last Release) while this call was under way"},
        {"the preview, Close()", "preview", [] { return windowShown("Print Preview"); }, false,
         "the control's closing began while this call was under way (Close() was called)"},
        {"the print dialog, the last Release", "", [] { return windowShown("", "QPrintDialog"); }, true,
         "the host let go of the control (its last Release) while this call was under way"},
        {"the print dialog, Close()", "", [] { return windowShown("", "QPrintDialog"); }, false,
         "the control's closing began while this call was under way (Close() was called)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CourseServer course;
        PageHost page;
        ASSERT_TRUE(opened(page, course.testPage()));
        rirtest::LogCapture log;
        Answer print;
        HRESULT refused = E_UNEXPECTED;
        runMainLoop({
            {"the test's first item", [&] { return page.count(QStringLiteral("OnProblemLoaded")) == 1; },
             [&] { print = page.call(QStringLiteral("PrintProblem"), {QString::fromLatin1(row.options)}); }},
            {"the print's window", row.shown,
             [&] {
                 if (row.release)
                     page.releaseControl();
                 else
                     refused = page.close();
             },
             Step::Inside},
            {"the call's answer", [&] { return print.code != E_UNEXPECTED; }, {}},
        });
        EXPECT_EQ(print.code, E_FAIL);
        EXPECT_TRUE(print.message.startsWith(QStringLiteral("PrintProblem: ") + QString::fromLatin1(row.road)))
            << text(print);
        EXPECT_TRUE(print.message.contains(QStringLiteral("was closed by the closing, not by the student"))) << text(print);
        EXPECT_EQ(linesWith(log.captured, QStringLiteral("PrintProblem: ")).size(), 1) << joined(log.captured);
        if (!row.release) {
            EXPECT_EQ(refused, E_FAIL);
            runMainLoop({{"Close() again", {}, [&] { EXPECT_EQ(page.close(), S_OK); }}});
        }
        runMainLoop({{"the closing", [&] { return page.count(QStringLiteral("OnDestroy")) == 1; }, {}}});
        page.release();
        EXPECT_EQ(page.count(QStringLiteral("OnDestroy")), 1);
        EXPECT_TRUE(PageHost::libraryUnloadable());
    }
}

// Close() from the page's handler of OnResultsPosted of a move's post is refused, and closing
// begins: the move goes on to an item whose download the closing cuts, and fails saying that
// the closing cut it, in one line; the control closes once Close() is called again.
TEST(ClosingRoads, AMoveTheClosingCutsFailsWithItsLine)
{
    CourseServer course;
    PageHost page;
    ASSERT_TRUE(opened(page, course.testPage()));
    rirtest::LogCapture log;
    HRESULT refused = E_UNEXPECTED;
    page.onEvent = [&](const QString& event) {
        if (event == u"OnResultsPosted" && refused == E_UNEXPECTED)
            refused = page.close();
    };
    Answer move;
    runMainLoop({{"the test's first item", [&] { return page.count(QStringLiteral("OnProblemLoaded")) == 1; },
                  [&] { move = page.put(QStringLiteral("CurQuestion"), 2); }}});
    EXPECT_EQ(refused, E_FAIL);
    EXPECT_EQ(move.code, E_FAIL);
    EXPECT_TRUE(move.message.startsWith(QStringLiteral(
        "CurQuestion: the control's closing began while this call was under way (Close() was called); the call's "
        "work was cut short (")))
        << text(move);
    EXPECT_EQ(linesWith(log.captured, QStringLiteral("CurQuestion: ")).size(), 1) << joined(log.captured);
    runMainLoop({{"Close() again", {}, [&] { EXPECT_EQ(page.close(), S_OK); }}});
    EXPECT_EQ(page.count(QStringLiteral("OnDestroy")), 1);
    page.release();
    EXPECT_TRUE(PageHost::libraryUnloadable());
}

// The host's application ends before the control does, in a program of its own (an application
// object is made once per process): the application deleted before the last Release (its window
// deleted first, or not), or the loop ended and a worker's last Release queued for a loop that
// never runs again; or the host lets go of the control (its last Release, its window deleted first
// or not) inside its handler of the control's OnKeyPress, after a move there was deferred, and
// asks the application to quit, so that the closing the handler held cannot run. Nothing waits
// on a loop that cannot run: the host's last call returns, the control posts nothing, fires no
// OnDestroy, and one line says that it was not closed and names the answer lost; a deferred call
// answers "Not run", and the library may be unloaded only once that line was written.
TEST(ClosingRoads, TheApplicationGoneBeforeTheControlSaysItWasNotClosed)
{
    CourseServer course;
    const QStringList heldThenQuit{QStringLiteral("unloadable in the handler: no"),
                                   QStringLiteral("unloadable after the loop: yes"), QStringLiteral("OnDestroy: 0"),
                                   QStringLiteral("deferred: CurQuestion Not run:")};
    const std::pair<const char*, QStringList> roads[] = {
        {"application-deleted", {}},
        {"window-then-application-deleted", {}},
        {"worker-release-then-application-deleted", {}},
        {"release-in-keypress-then-quit", heldThenQuit},
        {"window-release-in-keypress-then-quit", heldThenQuit},
    };
    for (const auto& [road, lines] : roads) {
        SCOPED_TRACE(road);
        QProcess host;
        host.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A control that could not be closed keeps what it cannot free without an application.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        host.setProcessEnvironment(env);
        host.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--host-road=") + QString::fromLatin1(road), course.url("")});
        ASSERT_TRUE(host.waitForStarted());
        // Far beyond the closing's 15 s: a host that never gets its call back.
        if (!host.waitForFinished(60000)) {
            host.kill();
            host.waitForFinished();
            ADD_FAILURE() << "the host's last call never returned: " << host.readAll().toStdString();
            continue;
        }
        const QStringList out = QString::fromUtf8(host.readAll()).split(u'\n');
        EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << joined(out);
        EXPECT_EQ(host.exitCode(), 0) << joined(out);
        EXPECT_EQ(linesWith(out, QStringLiteral("the host's last call returned")).size(), 1) << joined(out);
        const QStringList notClosed = linesWith(out, QStringLiteral("The control was not closed"));
        ASSERT_EQ(notClosed.size(), 1) << joined(out);
        EXPECT_TRUE(notClosed[0].contains(QStringLiteral("could not be posted: item 1"))) << joined(out);
        for (const QString& line : lines)
            EXPECT_EQ(linesWith(out, line).size(), 1) << line.toStdString() << "\n" << joined(out);
        EXPECT_TRUE(linesWith(out, QStringLiteral("runtime error:")).isEmpty()) << joined(out);
        EXPECT_TRUE(linesWith(out, QStringLiteral("AddressSanitizer")).isEmpty()) << joined(out);
        EXPECT_EQ(course.posts(), 0u);
    }
}

// Whether the server saw a GET of `path` whose query holds `part`.
bool fetched(const CourseServer& course, const char* path, const char* part = "")
{
    for (const rirtest::SeenRequest& r : course.server.requests())
        if (r.method == "GET" && r.path == path && r.query.find(part) != std::string::npos)
            return true;
    return false;
}

// A test's calls that would load, move and hand in are deferred (in the page's handler of the
// control's OnKeyPress, or through another control's wait for its server), and then the
// control's closing begins: by Close() refused there, by BeginCloseUnattended(), by its last
// Release in the handler. None of the deferred calls runs: each answers "Not run" once, the
// server gets no hand-in and nothing is fetched for them; the control closes once, posting the
// answer typed.
TEST(ClosingRoads, ADeferredCallNeverRunsOnceTheClosingHasBegun)
{
    enum class Road { CloseRefused, BeginCloseUnattended, LastRelease };
    struct Row {
        const char* what;
        Road road;
        bool throughOthersWait; // else: in the page's handler of the control's OnKeyPress
    };
    const Row rows[] = {
        {"Close() refused in its OnKeyPress", Road::CloseRefused, false},
        {"BeginCloseUnattended() while another control waits for its server", Road::BeginCloseUnattended, true},
        {"BeginCloseUnattended() in its OnKeyPress", Road::BeginCloseUnattended, false},
        {"its last Release in its OnKeyPress", Road::LastRelease, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CourseServer course;
        PageHost other, page;
        ParamList slow = course.testPage();
        slow[2].second = course.url("/slow");
        ASSERT_TRUE(opened(other, slow));
        ASSERT_TRUE(opened(page, course.testPage()));
        page.activateWindow();
        rirtest::LogCapture log;
        std::vector<Answer> calls;
        HRESULT began = E_UNEXPECTED;
        const auto deferThenClose = [&] {
            calls.push_back(page.call(QStringLiteral("LoadProblem"), {course.url("/one")}));
            calls.push_back(page.put(QStringLiteral("CurQuestion"), 3));
            calls.push_back(page.call(QStringLiteral("SubmitTest")));
            if (row.road == Road::CloseRefused)
                began = page.close();
            else if (row.road == Road::BeginCloseUnattended)
                began = page.beginCloseUnattended();
            else
                page.releaseControl();
        };
        if (!row.throughOthersWait)
            page.onEvent = [&](const QString& event) {
                if (event == u"OnKeyPress" && calls.empty())
                    deferThenClose();
            };
        size_t before = 0;
        Answer move;
        std::vector<Step> steps{
            {"both tests' first items with the keyboard in the answer box",
             [&] {
                 return page.count(QStringLiteral("OnProblemLoaded")) == 1
                     && other.count(QStringLiteral("OnProblemLoaded")) == 1 && QApplication::focusWidget()
                     && page.isAncestorOf(QApplication::focusWidget());
             },
             [&] {
                 typeAnswer(QStringLiteral("5"));
                 before = course.posts();
                 if (row.throughOthersWait)
                     move = other.put(QStringLiteral("CurQuestion"), 2);
             }},
        };
        if (row.throughOthersWait)
            steps.push_back({"the other control's post at the server", [&] { return course.posts() == before + 1; },
                             deferThenClose, Step::Inside});
        steps.push_back({"every deferred call answered",
                         [&] { return page.deferredDone.size() == 3 && (!row.throughOthersWait || move.code == S_OK); },
                         [&] {
                             if (row.road != Road::LastRelease) {
                                 EXPECT_EQ(page.close(), S_OK);
                             }
                         }});
        steps.push_back({"the closing", [&] { return page.count(QStringLiteral("OnDestroy")) == 1; }, {}});
        runMainLoop(steps);
        page.onEvent = nullptr;
        ASSERT_EQ(calls.size(), 3u);
        for (const Answer& a : calls)
            EXPECT_EQ(a.code, QUARVEL_S_DEFERRED) << text(a);
        if (row.road == Road::CloseRefused) {
            EXPECT_EQ(began, E_FAIL);
        } else if (row.road == Road::BeginCloseUnattended) {
            EXPECT_EQ(began, S_OK);
        }
        const char* const members[] = {"LoadProblem", "CurQuestion", "SubmitTest"};
        ASSERT_EQ(page.deferredDone.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(page.deferredDone[i].member, QString::fromLatin1(members[i]));
            EXPECT_EQ(page.deferredDone[i].result, E_FAIL);
            EXPECT_TRUE(page.deferredDone[i].message.startsWith(QStringLiteral("Not run:")))
                << page.deferredDone[i].message.toStdString();
            EXPECT_EQ(linesWith(log.captured, QString::fromLatin1(members[i]) + QStringLiteral(" (deferred): ")).size(),
                      1)
                << joined(log.captured);
        }
        EXPECT_FALSE(fetched(course, "/one"));
        EXPECT_FALSE(fetched(course, "/item", "item=3"));
        // The control's own posts: the answer typed, at closing, and no hand-in.
        const std::vector<QString> bodies = course.postBodies("/submit");
        ASSERT_EQ(bodies.size(), 1u);
        EXPECT_TRUE(bodies[0].contains(QStringLiteral("&item=1&correct=0&"))) << bodies[0].toStdString();
        EXPECT_EQ(page.count(QStringLiteral("OnDestroy")), 1);
        EXPECT_EQ(page.count(QStringLiteral("OnSubmitTest")), 0);
        page.release();
        other.release();
        EXPECT_TRUE(PageHost::libraryUnloadable());
    }
}

// A post cut at closing and posted again by the closing, which the server stores: nothing is
// named as not sent, and Close() answers that all was sent.
TEST(ClosingRoads, AClosingWhosePostStoredTheResultSaysNothingFailed)
{
    CourseServer course;
    PageHost page;
    ParamList params = course.testPage();
    params[2].second = course.url("/flaky");
    ASSERT_TRUE(opened(page, params));
    page.activateWindow();
    rirtest::LogCapture log;
    Answer move;
    HRESULT closed = E_UNEXPECTED;
    runMainLoop({
        {"the test's first item with the keyboard in its answer box",
         [&] { return page.count(QStringLiteral("OnProblemLoaded")) == 1 && QApplication::focusWidget(); },
         [&] {
             typeAnswer(QStringLiteral("5"));
             move = page.put(QStringLiteral("CurQuestion"), 2);
         }},
        {"the move's post at the server", [&] { return course.flakyPosts == 1; },
         [&] { EXPECT_EQ(page.beginCloseUnattended(), S_OK); }, Step::Inside},
        {"the move's answer", [&] { return move.code != E_UNEXPECTED; }, [&] { closed = page.close(); }},
    });
    EXPECT_EQ(move.code, E_FAIL) << text(move);
    const std::vector<QString> bodies = course.postBodies("/flaky");
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_TRUE(bodies[1].contains(QStringLiteral("&item=1&correct=0&"))) << bodies[1].toStdString();
    EXPECT_EQ(closed, S_OK);
    EXPECT_TRUE(linesWith(log.captured, QStringLiteral("could not be sent")).isEmpty()) << joined(log.captured);
    EXPECT_EQ(page.count(QStringLiteral("OnDestroy")), 1);
    page.release();
}

namespace otherhost {

int runHostRoad(int argc, char** argv)
{
    const QString road = QString::fromLocal8Bit(argv[1]).section(u'=', 1);
    const QString server = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    auto* app = new QApplication(argc, argv);
    // Kept past the application: a widget is not deleted once it has gone.
    auto* page = new PageHost;
    QString error;
    if (!page->create(&error)) {
        std::fprintf(stderr, "the control was not created: %s\n", qUtf8Printable(error));
        return 2;
    }
    page->loadParameters({{QStringLiteral("GetNavigationListURL"), server + QStringLiteral("/list")},
                          {QStringLiteral("GetExerciseURL"), server + QStringLiteral("/item")},
                          {QStringLiteral("SubmitURL"), server + QStringLiteral("/submit")}});
    page->activateWindow();
    // The host lets go of the control inside its handler of the key the student types, after a
    // move there was deferred, and quits.
    const bool keyPressRoad = road.endsWith(u"-in-keypress-then-quit");
    if (keyPressRoad)
        page->onEvent = [page, road, done = false](const QString& event) mutable {
            if (event != u"OnKeyPress" || std::exchange(done, true))
                return;
            page->put(QStringLiteral("CurQuestion"), 3);
            if (road.startsWith(u"window-"))
                delete page->frame;
            page->releaseControl();
            std::fprintf(stderr, "unloadable in the handler: %s\n", PageHost::libraryUnloadable() ? "yes" : "no");
            QCoreApplication::quit();
        };
    {
        // The host's loop: the student types an answer into the first item, and the loop ends.
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (page->count(QStringLiteral("OnProblemLoaded")) < 1 || !QApplication::focusWidget())
                return;
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
            QCoreApplication::exit(0);
        });
        tick.start(5);
        QTimer::singleShot(20000, [] { QCoreApplication::exit(3); });
        if (const int ended = QApplication::exec(); ended != 0)
            return ended;
    }
    if (keyPressRoad) {
        std::fprintf(stderr, "unloadable after the loop: %s\n", PageHost::libraryUnloadable() ? "yes" : "no");
        std::fprintf(stderr, "OnDestroy: %d\n", page->count(QStringLiteral("OnDestroy")));
        for (const PageHost::Done& done : page->deferredDone)
            std::fprintf(stderr, "deferred: %s %s\n", qUtf8Printable(done.member), qUtf8Printable(done.message));
    } else if (road == u"worker-release-then-application-deleted") {
        std::thread worker([page] { page->releaseControl(); });
        worker.join();
        delete page->frame;
        delete app;
    } else {
        if (road == u"window-then-application-deleted")
            delete page->frame;
        delete app;
        page->releaseControl();
    }
    std::fprintf(stderr, "the host's last call returned\n");
    return 0;
}

} // namespace otherhost
