// The control in a host that is not the player and does only what a page's container does: it
// creates the control through the library's entry points, embeds its window, hands it a
// property bag and calls its members from its own main loop and from its handlers of the
// control's events. Every call works as it does in the player: members from the main loop run,
// a replacing call in a handler is deferred and then reported (to a site that hears of it; a
// site made before that is called through nothing it lacks), a put that would change an open
// check waits for it, the problem's members do nothing without a problem, and Close() and the
// last Release post what the control posts at closing. Whatever road the host takes the control
// down by (its window deleted, during a wait too; the last Release from another thread; Close,
// Unadvise and Release in its handler of OnDestroy), the control closes once, on its own thread.
#include "HostLoop.h"
#include "PageHost.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

using namespace otherhost;

// Created and given its parameters before the host's loop starts, then called from that loop:
// what moves, replaces, loads or alters runs as it does in any host, and Close() closes. Under a
// box of the page's own, a load is refused, and the refusal names the loop it saw.
TEST(OtherHost, CallsFromItsMainLoopRun)
{
    CourseServer course;
    PageHost page;
    ASSERT_TRUE(opened(page, course.testPage()));
    struct Row {
        const char* member;
        bool put;
        QVariant argument; // none: a method without one
        std::function<bool()> done;
    };
    // The loads the page had heard of when a row's call was made: a load is over once it hears
    // of one more (Close() during a load's wait fails, as closing waits for no content).
    int loadsBeforeRow = 0;
    const Row rows[] = {
        {"CurQuestion", true, 2, [&] { return page.get(QStringLiteral("CurQuestion")).value == 2; }},
        {"ClearInputs", false, {}, {}},
        {"StartOver", false, {}, {}},
        {"ReviewMode", true, false, {}},
        {"LoadProblem", false, course.url("/one"),
         [&] {
             return page.get(QStringLiteral("Source")).value == course.url("/one")
                 && page.count(QStringLiteral("OnProblemLoaded")) > loadsBeforeRow;
         }},
    };
    std::vector<Step> steps{{"the test's first item", [&] { return page.count(QStringLiteral("OnProblemLoaded")) == 1; }, {}}};
    for (const Row& row : rows) {
        steps.push_back({row.member, {}, [&page, &row, &loadsBeforeRow] {
                             loadsBeforeRow = page.count(QStringLiteral("OnProblemLoaded"));
                             const QString member = QString::fromLatin1(row.member);
                             const Answer a = row.put ? page.put(member, row.argument)
                                                      : page.call(member, row.argument.isValid()
                                                                              ? std::vector<QVariant>{row.argument}
                                                                              : std::vector<QVariant>{});
                             EXPECT_EQ(a.code, S_OK) << row.member << ": " << text(a);
                         }});
        if (row.done)
            steps.push_back({row.member, row.done, {}});
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("A box of the page"), QStringLiteral("Wait."));
    Answer underTheBox;
    steps.push_back({"a box of the page", {}, [&] { box.exec(); }});
    steps.push_back({"a load under the box", [&] { return box.isVisible(); },
                     [&] {
                         underTheBox = page.call(QStringLiteral("LoadProblem"), {course.url("/item?item=3")});
                         box.reject();
                     },
                     Step::Inside});
    steps.push_back({"Close()", {}, [&] {
                         EXPECT_EQ(page.close(), S_OK);
                         EXPECT_TRUE(page.controlWindow.isNull());
                         page.release();
                     }});
    runMainLoop(steps);
    EXPECT_EQ(underTheBox.code, E_FAIL);
    EXPECT_TRUE(underTheBox.message.contains(QStringLiteral(
        "an event loop runs above the page's own (loop level 2 over the page's 1: the window \"A box of the page\" "
        "(QMessageBox) is open)")))
        << text(underTheBox);
}

// A host that shows a page in a window it runs modally (a loop above its main one): the control
// created there takes that loop for its host's and works in it, while the control of the main
// window refuses to change under it, naming the loop; the page closed there leaves the window to
// the host, and once the window is closed the main page works again.
TEST(OtherHost, APageInAWindowTheHostRunsModallyWorksThere)
{
    CourseServer course;
    PageHost main;
    ASSERT_TRUE(opened(main, course.testPage()));
    QDialog window;
    window.setWindowTitle(QStringLiteral("A page of the host"));
    PageHost* inner = nullptr;
    Answer mainUnderTheWindow;
    runMainLoop({
        {"the main page's first item", [&] { return main.count(QStringLiteral("OnProblemLoaded")) == 1; },
         [&] {
             EXPECT_EQ(main.get(QStringLiteral("CurQuestion")).value, 1);
             window.exec();
         }},
        {"the host's window", [&] { return window.isVisible(); },
         [&] {
             inner = new PageHost(SiteKind::Current, &window);
             EXPECT_TRUE(opened(*inner, ParamList{{QStringLiteral("Source"), course.url("/one")}}));
         },
         Step::Inside},
        {"the window's page",
         [&] { return inner && inner->count(QStringLiteral("OnProblemLoaded")) == 1 && QThread::currentThread()->loopLevel() == 2; },
         [&] {
             for (const char* member : {"ClearInputs", "StartOver"}) {
                 const Answer a = inner->call(QString::fromLatin1(member));
                 EXPECT_EQ(a.code, S_OK) << member << ": " << text(a);
             }
             const Answer load = inner->call(QStringLiteral("LoadProblem"), {course.url("/item?item=2")});
             EXPECT_EQ(load.code, S_OK) << text(load);
             mainUnderTheWindow = main.put(QStringLiteral("CurQuestion"), 2);
             // Closing the window's page leaves the window to the host.
             EXPECT_EQ(inner->close(), S_OK);
             inner->release();
             EXPECT_TRUE(window.isVisible());
             window.accept();
         },
         Step::Inside},
        {"the main page after the window", {},
         [&] {
             const Answer a = main.put(QStringLiteral("CurQuestion"), 3);
             EXPECT_EQ(a.code, S_OK) << text(a);
         }},
        {"the main page's move", [&] { return main.get(QStringLiteral("CurQuestion")).value == 3; }, {}},
    });
    EXPECT_EQ(mainUnderTheWindow.code, E_FAIL);
    EXPECT_TRUE(mainUnderTheWindow.message.contains(QStringLiteral(
        "(loop level 2 over the page's 1: the window \"A page of the host\" (QDialog) is open)")))
        << text(mainUnderTheWindow);
    main.release();
}

// A page acts in its handlers of the control's events: it moves on once the first item shows or
// a result is posted, posts the answer as an item shows, opens other content once the test is
// handed in. The call answers "deferred", runs once the control's work is over, and its outcome
// reaches a site that hears of it; a site made before that hears nothing and is called through
// no slot its table lacks, and the call runs all the same.
TEST(OtherHost, ACallInItsHandlersIsDeferredThenReported)
{
    struct Row {
        const char* event;
        const char* member;
        bool put;
        QVariant argument;
        const char* fire; // the member the main loop calls to make the control fire the event
        std::function<bool(PageHost&, const CourseServer&, size_t postsBefore)> done;
    };
    const auto question = [](int n) {
        return [n](PageHost& page, const CourseServer&, size_t) { return page.get(QStringLiteral("CurQuestion")).value == n; };
    };
    const Row rows[] = {
        {"OnProblemLoaded", "CurQuestion", true, 3, nullptr, question(3)},
        {"OnProblemLoaded", "StoreQuestion", false, {}, nullptr,
         [](PageHost&, const CourseServer& c, size_t before) { return c.posts() > before; }},
        {"OnResultsPosted", "CurQuestion", true, 2, "StoreQuestion", question(2)},
        {"OnSubmitTest", "LoadProblem", false, QVariant(), "SubmitTest",
         [](PageHost& page, const CourseServer& c, size_t) {
             return page.get(QStringLiteral("Source")).value == c.url("/one");
         }},
    };
    for (const SiteKind site : {SiteKind::Current, SiteKind::TwoMethods}) {
        for (const Row& row : rows) {
            const std::string trace = std::string(row.member) + " in " + row.event
                + (site == SiteKind::Current ? "" : ", with the two-method site");
            SCOPED_TRACE(trace);
            CourseServer course;
            PageHost page(site);
            ASSERT_TRUE(opened(page));
            const QVariant argument = QString::fromLatin1(row.member) == u"LoadProblem" ? QVariant(course.url("/one"))
                                                                                         : row.argument;
            Answer inside;
            bool doneInside = false;
            size_t postsBefore = 0;
            page.onEvent = [&](const QString& event) {
                if (event != QString::fromLatin1(row.event) || inside.code != E_UNEXPECTED)
                    return;
                postsBefore = course.posts();
                const QString member = QString::fromLatin1(row.member);
                inside = row.put ? page.put(member, argument)
                                 : page.call(member, argument.isValid() ? std::vector<QVariant>{argument}
                                                                        : std::vector<QVariant>{});
                doneInside = row.done(page, course, postsBefore);
            };
            ASSERT_EQ(page.loadParameters(course.testPage()), S_OK);
            runMainLoop({
                {"the test's first item", [&] { return page.count(QStringLiteral("OnProblemLoaded")) >= 1; },
                 [&] {
                     if (row.fire) {
                         const Answer a = page.call(QString::fromLatin1(row.fire));
                         EXPECT_TRUE(succeeded(a.code)) << row.fire << ": " << text(a);
                     }
                 }},
                {"the call in the handler", [&] { return inside.code != E_UNEXPECTED; }, {}},
                {"its effect", [&] { return row.done(page, course, postsBefore); }, {}},
                {"its report", [&] { return site == SiteKind::TwoMethods || !page.deferredDone.empty(); }, {}},
            });
            EXPECT_EQ(inside.code, QUARVEL_S_DEFERRED) << text(inside);
            // Nothing ran under the handler: the getters answered as before the call.
            EXPECT_FALSE(doneInside);
            if (site == SiteKind::Current) {
                EXPECT_EQ(page.deferredDone.size(), 1u);
                for (const PageHost::Done& done : page.deferredDone) {
                    EXPECT_EQ(done.member, QString::fromLatin1(row.member));
                    EXPECT_EQ(done.result, S_OK) << done.message.toStdString();
                }
            } else {
                EXPECT_TRUE(page.deferredDone.empty());
                EXPECT_EQ(page.callsBeyondTable, 0);
            }
            page.release();
        }
    }
}

// Inside the page's handler of OnProblemLoaded of a problem read from a file, a member that
// posts and answers nothing is deferred like the ones that replace; one that must answer at once
// is refused with the true reason (the handler's event), not with a fetch that is not there.
TEST(OtherHost, AMemberThatMustAnswerAtOnceInAHandlerIsRefusedWithTheTrueReason)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("local.xml"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(problemXml(QStringLiteral("Local")));
    }
    PageHost page;
    ASSERT_TRUE(opened(page));
    Answer check, store, print;
    page.onEvent = [&](const QString& event) {
        if (event != u"OnProblemLoaded" || check.code != E_UNEXPECTED)
            return;
        check = page.call(QStringLiteral("CheckProblemComplete"));
        store = page.call(QStringLiteral("StoreQuestion"));
        print = page.call(QStringLiteral("PrintFull"), {QString()});
    };
    runMainLoop({
        {"LoadProblem", {}, [&] { EXPECT_EQ(page.call(QStringLiteral("LoadProblem"), {QUrl::fromLocalFile(file).toString()}).code, S_OK); }},
        // The print runs as it would from the main loop: its box says there is nothing to print.
        {"the print's box", [&] { return openDialog() != nullptr; }, [&] { openDialog()->reject(); }, Step::Inside},
        {"the calls' reports", [&] { return page.deferredDone.size() == 2; }, {}},
    });
    EXPECT_EQ(check.code, E_FAIL);
    EXPECT_TRUE(check.message.contains(QStringLiteral("the page is handling the event OnProblemLoaded"))) << text(check);
    EXPECT_FALSE(check.message.contains(QStringLiteral("fetched"))) << text(check);
    EXPECT_EQ(store.code, QUARVEL_S_DEFERRED) << text(store);
    EXPECT_EQ(print.code, QUARVEL_S_DEFERRED) << text(print);
    ASSERT_EQ(page.deferredDone.size(), 2u);
    EXPECT_EQ(page.deferredDone[0].member, QStringLiteral("StoreQuestion"));
    EXPECT_EQ(page.deferredDone[0].result, S_OK) << page.deferredDone[0].message.toStdString();
    // The print ran, and fails as a print of a single problem does.
    EXPECT_EQ(page.deferredDone[1].member, QStringLiteral("PrintFull"));
    EXPECT_TRUE(page.deferredDone[1].message.contains(QStringLiteral("does not have any items to print")))
        << page.deferredDone[1].message.toStdString();
    page.release();
}

// HoldStep set while the right-answer popup of a check is up answers at once (its getter says
// the new value) and takes effect once that check is over: the right answer is finished as it
// would be without the call. A method that would change the check is still refused.
TEST(OtherHost, HoldStepDuringTheRightAnswerPopupTakesEffectOnceTheCheckIsOver)
{
    CourseServer course;
    PageHost page;
    ASSERT_TRUE(opened(page, ParamList{{QStringLiteral("Source"), course.url("/one")}}));
    page.activateWindow();
    Answer holdStep, heldInside, clearInputs;
    runMainLoop({
        {"the problem's answer box with the keyboard",
         [&] { return page.count(QStringLiteral("OnProblemLoaded")) == 1 && QApplication::focusWidget(); },
         [&] {
             QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
             // The check shows its right-answer popup and waits on it: the next steps run there.
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         }},
        {"the right-answer popup", [&] { return openDialog() != nullptr; },
         [&] {
             holdStep = page.put(QStringLiteral("HoldStep"), true);
             heldInside = page.get(QStringLiteral("HoldStep"));
             clearInputs = page.call(QStringLiteral("ClearInputs"));
             const auto buttons = openDialog()->findChildren<QAbstractButton*>();
             ASSERT_FALSE(buttons.isEmpty());
             buttons.first()->click();
         },
         Step::Inside},
        {"the check's end", [&] { return !openDialog() && page.count(QStringLiteral("OnResultsPosted")) == 1; }, {}},
    });
    EXPECT_EQ(holdStep.code, S_OK) << text(holdStep);
    EXPECT_EQ(heldInside.value, true);
    EXPECT_EQ(clearInputs.code, E_FAIL);
    EXPECT_TRUE(clearInputs.message.startsWith(QStringLiteral("Refused: a window of the control is open")))
        << text(clearInputs);
    EXPECT_EQ(page.get(QStringLiteral("ProblemState")).value, QStringLiteral("complete"));
    EXPECT_EQ(page.get(QStringLiteral("HoldStep")).value, true);
    page.release();
}

// The host is done with the control, by Close() and then its last Release, or by the Release
// alone: the control posts the test's current answer, and its window goes.
TEST(OtherHost, ClosingOrTheLastReleasePostsTheCurrentAnswer)
{
    for (const bool closeFirst : {true, false}) {
        SCOPED_TRACE(closeFirst ? "Close(), then Release" : "the last Release");
        CourseServer course;
        PageHost page;
        ASSERT_TRUE(opened(page, course.testPage()));
        size_t before = 0;
        runMainLoop({
            {"the test's first item", [&] { return page.count(QStringLiteral("OnProblemLoaded")) == 1; },
             [&] {
                 before = course.posts();
                 if (closeFirst) {
                     EXPECT_EQ(page.close(), S_OK);
                 }
                 page.release();
             }},
            {"the post at closing, and the control's window gone",
             [&] { return course.posts() == before + 1 && page.controlWindow.isNull(); }, {}},
        });
        EXPECT_EQ(page.count(QStringLiteral("OnDestroy")), 1);
        EXPECT_TRUE(PageHost::libraryUnloadable());
    }
}

// Without a problem (no content named, content that did not load, a control never given any)
// the members that need one do nothing: each answers done, with an empty or false value, a call
// that was asked to act says in the log that there was nothing, nothing is posted and no result
// or hand-in event fires. A print the student cancels still fails.
TEST(OtherHost, WithoutAProblemItsMembersDoNothingAndSaySo)
{
    CourseServer course;
    struct State {
        const char* what;
        std::optional<ParamList> page; // none: the host never hands the control a property bag
        HRESULT loads = S_OK;          // what the bag's Load answers
    };
    const State states[] = {
        {"no content named", ParamList{}},
        {"content that did not load", ParamList{{QStringLiteral("Source"), course.url("/missing")}}, E_FAIL},
        {"never given content", std::nullopt},
    };
    struct Row {
        const char* member;
        enum { Call, Get, Put } kind;
        QVariant argument;
        QVariant answer; // of a getter or a method with a result
        bool logs;       // a call asked to act: the log says there was nothing
    };
    const Row rows[] = {
        {"GetMeta", Row::Call, QStringLiteral("problemtype"), QString(), true},
        {"PrintProblem", Row::Call, QString(), QVariant(), true},
        {"HoldStep", Row::Put, true, QVariant(), true},
        {"HoldStep", Row::Get, QVariant(), false, false},
        {"ClearInputs", Row::Call, QVariant(), QVariant(), true},
        {"ReviewData", Row::Get, QVariant(), QString(), false},
        {"ProblemType", Row::Get, QVariant(), QString(), false},
        {"ProblemState", Row::Get, QVariant(), QString(), false},
        {"StartOver", Row::Call, QVariant(), QVariant(), true},
        {"SubmitTest", Row::Call, QVariant(), QVariant(), true},
        {"StoreQuestion", Row::Call, QVariant(), QVariant(), true},
        {"PrintFull", Row::Call, QString(), QVariant(), true},
        {"ProblemState", Row::Get, QVariant(), QString(), false},
        {"ReviewMode", Row::Get, QVariant(), false, false},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.what);
        PageHost page;
        ASSERT_TRUE(opened(page));
        if (state.page) {
            EXPECT_EQ(page.loadParameters(*state.page), state.loads);
        }
        const size_t postsBefore = course.posts();
        runMainLoop({{"the page's calls", {}, [&] {
                          EXPECT_EQ(page.put(QStringLiteral("SubmitURL"), course.url("/submit")).code, S_OK);
                          for (const Row& row : rows) {
                              SCOPED_TRACE(row.member);
                              rirtest::LogCapture log;
                              const QString member = QString::fromLatin1(row.member);
                              const Answer a = row.kind == Row::Get ? page.get(member)
                                  : row.kind == Row::Put           ? page.put(member, row.argument)
                                  : page.call(member, row.argument.isValid() ? std::vector<QVariant>{row.argument}
                                                                             : std::vector<QVariant>{});
                              EXPECT_EQ(a.code, S_OK) << text(a);
                              EXPECT_EQ(a.value, row.answer) << a.value.toString().toStdString();
                              EXPECT_EQ(log.captured.filter(member + QStringLiteral(": no problem is loaded")).size(),
                                        row.logs ? 1 : 0)
                                  << log.captured.join(u'\n').toStdString();
                              EXPECT_EQ(openDialog(), nullptr);
                          }
                      }}});
        EXPECT_EQ(course.posts(), postsBefore);
        EXPECT_EQ(page.count(QStringLiteral("OnResultsPosted")), 0);
        EXPECT_EQ(page.count(QStringLiteral("OnSubmitTest")), 0);
        page.release();
    }
    // With a problem, the print dialog the student cancels fails the call.
    PageHost page;
    ASSERT_TRUE(opened(page, ParamList{{QStringLiteral("Source"), course.url("/one")}}));
    Answer print;
    runMainLoop({
        {"PrintProblem", [&] { return page.count(QStringLiteral("OnProblemLoaded")) == 1; },
         [&] { print = page.call(QStringLiteral("PrintProblem"), {QString()}); }},
        {"the print dialog", [&] { return openDialog() || print.code != E_UNEXPECTED; },
         [&] {
             if (QDialog* dialog = openDialog())
                 dialog->reject();
         },
         Step::Inside},
        {"the print's answer", [&] { return print.code != E_UNEXPECTED; }, {}},
    });
    EXPECT_EQ(print.code, E_FAIL);
    EXPECT_TRUE(print.message.contains(QStringLiteral("cancelled"))) << text(print);
    page.release();
}

// The host's handler of OnDestroy, which the host's Close() fires, closes again, disconnects its
// sink and lets go of the control (the last reference): the closing under way goes on as it was,
// posts the current result once, and frees the control when it is over.
TEST(OtherHost, ItsHandlerOfOnDestroyClosesUnadvisesAndReleasesTheControl)
{
    CourseServer course;
    for (const bool homework : {false, true}) {
        SCOPED_TRACE(homework ? "a homework" : "a test");
        const size_t postsBefore = course.posts();
        PageHost page;
        ASSERT_TRUE(opened(page, homework ? course.homeworkPage() : course.testPage()));
        HRESULT closeInside = E_UNEXPECTED;
        HRESULT unadviseInside = E_UNEXPECTED;
        page.onEvent = [&](const QString& event) {
            if (event != u"OnDestroy")
                return;
            closeInside = page.close();
            unadviseInside = page.unadvise();
            page.releaseControl();
        };
        HRESULT closed = E_UNEXPECTED;
        runMainLoop({
            {"the first item", [&] { return page.count(QStringLiteral("OnProblemLoaded")) == 1; },
             [&] { closed = page.close(); }},
            {"the control gone", [&] { return page.controlWindow.isNull() && PageHost::libraryUnloadable(); }, {}},
        });
        EXPECT_EQ(closed, S_OK);
        EXPECT_EQ(closeInside, S_OK);
        EXPECT_EQ(unadviseInside, S_OK);
        EXPECT_EQ(page.count(QStringLiteral("OnDestroy")), 1);
        EXPECT_EQ(course.posts(), postsBefore + 1);
        page.release();
    }
}

// The host deletes the part of its window that holds the control's window, before any Close():
// the control closes all the same (once, with OnDestroy and its post at closing), and later
// calls find it closed.
TEST(OtherHost, ItsWindowDeletedBeforeCloseClosesTheControl)
{
    CourseServer course;
    PageHost page;
    ASSERT_TRUE(opened(page, course.homeworkPage()));
    page.activateWindow();
    size_t before = 0;
    runMainLoop({
        {"the homework's first item", [&] { return page.count(QStringLiteral("OnProblemLoaded")) == 1; },
         [&] {
             // The student types an answer and leaves it unchecked.
             if (QWidget* box = QApplication::focusWidget())
                 QTest::keyClicks(box, QStringLiteral("5"));
             before = course.posts();
             delete page.frame;
             EXPECT_TRUE(page.controlWindow.isNull());
         }},
        {"the post at closing", [&] { return course.posts() == before + 1 && page.count(QStringLiteral("OnDestroy")) == 1; },
         {}},
    });
    EXPECT_EQ(page.close(), RPC_E_DISCONNECTED);
    EXPECT_EQ(page.get(QStringLiteral("CurQuestion")).code, RPC_E_DISCONNECTED);
    page.release();
    EXPECT_EQ(page.count(QStringLiteral("OnDestroy")), 1);
    EXPECT_TRUE(PageHost::libraryUnloadable());
}

// While a move waits for a slow server's answer to the post of the item left, the host deletes
// the window that holds the control's (after its Close() was refused, and with its last Release,
// or neither): the wait ends as a closing ends it, the move fails with the reason, the control
// closes once, and nothing returns into freed objects.
TEST(OtherHost, ItsWindowDeletedWhileAMoveWaitsForTheServer)
{
    struct Row {
        const char* what;
        bool serverHasThePost; // else: as soon as the wait runs
        bool close;
        bool release;
    };
    const Row rows[] = {
        {"at once", false, false, false},
        {"once the server has the post, with the last Release", true, false, true},
        {"once the server has the post, after Close() and with the last Release", true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CourseServer course;
        PageHost page;
        ParamList params = course.testPage();
        params[2].second = course.url("/slow");
        ASSERT_TRUE(opened(page, params));
        rirtest::LogCapture log;
        size_t before = 0;
        Answer move;
        HRESULT closeInside = E_UNEXPECTED;
        runMainLoop({
            {"the test's first item", [&] { return page.count(QStringLiteral("OnProblemLoaded")) == 1; },
             [&] {
                 before = course.posts();
                 move = page.put(QStringLiteral("CurQuestion"), 2);
             }},
            {"the host's window deleted",
             [&] { return !row.serverHasThePost || course.posts() == before + 1; },
             [&] {
                 if (row.close)
                     closeInside = page.close();
                 if (row.release)
                     page.releaseControl();
                 delete page.frame;
             },
             Step::Inside},
            {"the move's answer and the closing",
             [&] { return move.code != E_UNEXPECTED && page.count(QStringLiteral("OnDestroy")) == 1; }, {}},
        }, 60000);
        EXPECT_EQ(move.code, E_FAIL);
        EXPECT_TRUE(move.message.contains(QStringLiteral("the host deleted the control's window"))) << text(move);
        if (row.close) {
            EXPECT_EQ(closeInside, E_FAIL);
            EXPECT_EQ(log.captured.filter(QStringLiteral("Close: Refused: the result of item 1 is being posted")).size(), 1)
                << log.captured.join(u'\n').toStdString();
        }
        page.release();
        EXPECT_EQ(page.count(QStringLiteral("OnDestroy")), 1);
        EXPECT_GE(course.posts(), before + 1);
        EXPECT_TRUE(PageHost::libraryUnloadable());
    }
}

// The host lets go of the control from a thread of its own, which its main thread then waits
// for: the Release returns at once, and the control closes on its own thread (OnDestroy there,
// the post at closing made) once that thread runs its loop again.
TEST(OtherHost, TheLastReleaseFromAnotherThreadClosesOnTheControlsThread)
{
    CourseServer course;
    PageHost page;
    ASSERT_TRUE(opened(page, course.testPage()));
    QThread* destroyedOn = nullptr;
    page.onEvent = [&](const QString& event) {
        if (event == u"OnDestroy")
            destroyedOn = QThread::currentThread();
    };
    size_t before = 0;
    runMainLoop({
        {"the test's first item", [&] { return page.count(QStringLiteral("OnProblemLoaded")) == 1; },
         [&] {
             before = course.posts();
             std::thread worker([&] {
                 // Another member from there is refused.
                 EXPECT_EQ(page.get(QStringLiteral("CurQuestion")).code, RPC_E_WRONG_THREAD);
                 page.releaseControl();
             });
             worker.join();
         }},
        {"the post at closing, and the control gone",
         [&] { return course.posts() == before + 1 && PageHost::libraryUnloadable(); }, {}},
    });
    EXPECT_EQ(page.count(QStringLiteral("OnDestroy")), 1);
    EXPECT_EQ(destroyedOn, QCoreApplication::instance()->thread());
    EXPECT_TRUE(page.controlWindow.isNull());
    page.release();
}

// Close() and Load made through a box of the page's own (a loop above its main one) are
// refused, and the log says why as the call's error information does; once the box is gone,
// Close() closes.
TEST(OtherHost, ARefusedCloseOrLoadSaysWhyInTheLog)
{
    CourseServer course;
    for (const bool load : {false, true}) {
        SCOPED_TRACE(load ? "Load" : "Close()");
        PageHost page;
        ASSERT_TRUE(opened(page));
        rirtest::LogCapture log;
        QMessageBox box(QMessageBox::Information, QStringLiteral("A box of the page"), QStringLiteral("Wait."));
        HRESULT refused = E_UNEXPECTED;
        runMainLoop({
            {"a box of the page", {},
             [&] {
                 // The page's first call comes from its main loop.
                 EXPECT_EQ(page.get(QStringLiteral("Source")).code, S_OK);
                 box.exec();
             }},
            {"the call under the box", [&] { return box.isVisible(); },
             [&] {
                 refused = load ? page.loadParameters(ParamList{{QStringLiteral("Source"), course.url("/one")}})
                                : page.close();
                 box.reject();
             },
             Step::Inside},
        });
        EXPECT_EQ(refused, E_FAIL);
        const QString line = QStringLiteral("%1: Refused: an event loop runs above the page's own (loop level 2 over "
                                            "the page's 1: the window \"A box of the page\" (QMessageBox) is open)")
                                 .arg(load ? QStringLiteral("Load") : QStringLiteral("Close"));
        EXPECT_EQ(log.captured.filter(line).size(), 1) << log.captured.join(u'\n').toStdString();
        EXPECT_EQ(page.close(), S_OK);
        page.release();
    }
}

// A text value of the page's parameters that holds a NUL is not taken cut short at the NUL: it
// is skipped, and the log says why.
TEST(OtherHost, ABagValueHoldingANulIsSkippedWithTheReason)
{
    CourseServer course;
    PageHost page;
    rirtest::LogCapture log;
    ASSERT_TRUE(opened(page, ParamList{{QStringLiteral("Source"), course.url("/one") + QChar(0) + QStringLiteral("x")}}));
    EXPECT_EQ(log.captured.filter(QStringLiteral("Load: the value of Source holds a NUL character; it is skipped.")).size(), 1)
        << log.captured.join(u'\n').toStdString();
    EXPECT_EQ(page.get(QStringLiteral("Source")).value, QString());
    page.release();
}

namespace {

// The error log a host hands the bag's Load: what it was told, by property.
class RecordingErrorLog final : public ComObject<IErrorLog> {
public:
    HRESULT AddError(const OLECHAR* property, EXCEPINFO* excep) override
    {
        errors.push_back({QString::fromUtf16(reinterpret_cast<const char16_t*>(property)),
                          excep ? fromBstr(excep->bstrDescription) : QString(), excep ? excep->scode : S_OK});
        return S_OK;
    }
    struct Error {
        QString property;
        QString description;
        HRESULT code;
    };
    std::vector<Error> errors;

private:
    bool answers(REFIID iid) const override { return iid == IID_IErrorLog; }
};

} // namespace

// A bag's Load whose content does not open fails as LoadProblem fails for the same content:
// the host hears why in the bag's error log and in one line of the log. A bag that names no
// content opens none and answers done.
TEST(OtherHost, ABagsLoadWhoseContentDoesNotOpenFails)
{
    CourseServer course;
    QTemporaryDir dir;
    int gonePort = 0;
    {
        rirtest::TestServer gone;
        gone.start();
        gonePort = gone.port;
    }
    struct Row {
        const char* what;
        ParamList params;
        const char* reason; // in the failure; none: the Load succeeds
    };
    const Row rows[] = {
        {"a file that is not there", {{QStringLiteral("Source"), dir.filePath(QStringLiteral("missing.xml"))}},
         "missing.xml"},
        {"a server that is not there",
         {{QStringLiteral("Source"), QStringLiteral("http://127.0.0.1:%1/one").arg(gonePort)}}, "refused"},
        {"a host event without EventMode", {{QStringLiteral("Source"), QStringLiteral("evt://x")}}, "evt://x"},
        {"no content named", {}, nullptr},
        {"content that opens", {{QStringLiteral("Source"), course.url("/one")}}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The same content through LoadProblem: its reason is the one the Load gives.
        QString loadProblemSays;
        if (!row.params.empty()) {
            PageHost other;
            ASSERT_TRUE(opened(other));
            loadProblemSays = other.call(QStringLiteral("LoadProblem"), {row.params[0].second}).message;
            other.release();
        }
        PageHost page;
        ASSERT_TRUE(opened(page));
        auto* errors = new RecordingErrorLog;
        rirtest::LogCapture log;
        const HRESULT h = page.loadParameters(row.params, errors);
        const QStringList loadLines = log.captured.filter(QRegularExpression(QStringLiteral("^Load: ")));
        if (!row.reason) {
            EXPECT_EQ(h, S_OK);
            EXPECT_TRUE(errors->errors.empty());
            EXPECT_TRUE(loadLines.isEmpty()) << loadLines.join(u'\n').toStdString();
        } else {
            EXPECT_EQ(h, E_FAIL);
            ASSERT_EQ(errors->errors.size(), 1u);
            const QString reason = errors->errors[0].description;
            EXPECT_EQ(errors->errors[0].property, QStringLiteral("Source"));
            EXPECT_EQ(errors->errors[0].code, E_FAIL);
            EXPECT_TRUE(reason.contains(QLatin1String(row.reason))) << reason.toStdString();
            EXPECT_EQ(reason, loadProblemSays);
            EXPECT_EQ(loadLines, QStringList{QStringLiteral("Load: ") + reason}) << log.captured.join(u'\n').toStdString();
        }
        errors->Release();
        page.release();
    }
}

// The application's quit (QApplication::quit()) closes its windows and ends its loops: a call
// whose work it cut (a print's preview loading its items, a preview it closed) fails in one line
// saying so, as a cut by the control's closing does.
TEST(OtherHost, WorkTheApplicationsQuitCutFailsInOneLine)
{
    CourseServer course;
    struct Row {
        const char* what;
        const char* member;
        bool itemsSlow; // the items come slowly: the quit comes while the print loads them
    };
    const Row rows[] = {
        {"a preview loading its items", "PrintFull", true},
        {"a preview shown", "PrintProblem", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ParamList params = course.testPage();
        if (row.itemsSlow)
            params[1].second = course.url("/slowitem");
        PageHost page;
        ASSERT_TRUE(opened(page, params));
        rirtest::LogCapture log;
        Answer print;
        size_t itemsBefore = 0;
        const auto items = [&] {
            size_t n = 0;
            for (const rirtest::SeenRequest& r : course.server.requests())
                n += r.path == "/slowitem";
            return n;
        };
        runMainLoop({
            {"the print", [&] { return page.count(QStringLiteral("OnProblemLoaded")) >= 1; },
             [&] {
                 itemsBefore = items();
                 print = page.call(QString::fromLatin1(row.member), {QStringLiteral("preview")});
             }},
            {"the quit",
             [&] { return row.itemsSlow ? items() > itemsBefore : openDialog() != nullptr; },
             [] { QApplication::quit(); }, Step::Inside},
        });
        EXPECT_EQ(print.code, E_FAIL) << text(print);
        EXPECT_TRUE(print.message.startsWith(QStringLiteral("%1: the control's closing began while this call was under "
                                                            "way (the application was asked to quit)")
                                                 .arg(QLatin1String(row.member))))
            << text(print);
        EXPECT_EQ(log.captured.filter(QStringLiteral("the application was asked to quit")).size(), 1)
            << log.captured.join(u'\n').toStdString();
        EXPECT_EQ(openDialog(), nullptr);
        page.release();
    }
}

// A site may answer the page's address as a whole local path, of the page or of its folder
// (with its "/" or without), as it may answer a file: URL: a relative Source is read beside the
// page. A relative path is no page's address: the content does not load, and says why.
TEST(OtherHost, ASitesAddressMayBeAWholeLocalPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(RIR_TEST_DATA_DIR "/../../examples/sample-problem.xml"),
                            dir.filePath(QStringLiteral("garden.xml"))));
    struct Row {
        QString base;
        bool loads;
    };
    const Row rows[] = {
        {dir.filePath(QStringLiteral("page.html")), true},
        {dir.path(), true},
        {dir.path() + u'/', true},
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("page.html"))).toString(), true},
        {QStringLiteral("course/page.html"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.base.toStdString());
        PageHost page;
        page.baseUrl = row.base;
        ASSERT_TRUE(opened(page));
        EXPECT_EQ(page.loadParameters(ParamList{{QStringLiteral("Source"), QStringLiteral("garden.xml")}}),
                  row.loads ? S_OK : E_FAIL);
        runMainLoop({{"the content", [&] { return page.count(QStringLiteral("OnProblemLoaded")) == 1; }, {}}});
        EXPECT_EQ(page.get(QStringLiteral("ProblemType")).value.toString(),
                  row.loads ? QStringLiteral("exercise") : QString());
        EXPECT_EQ(page.close(), S_OK);
        page.release();
    }
}
