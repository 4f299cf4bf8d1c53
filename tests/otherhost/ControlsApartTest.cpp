// Two controls in one host, each its own: one control's wait for its server refuses none of the
// other's calls (those that would be refused there wait for that loop, as a handler's calls do,
// and then do what they were asked); a preview of the problem asked for while the control's own
// assignment print loads its items previews that problem alone; and the host's handlers of the
// focus events may delete the host's windows. Calls deferred on any of the controls run in the
// order they were made: one deferred behind another control's wait never waits for work that
// control deferred later.
#include "HostLoop.h"
#include "PageHost.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <optional>
#include <string>
#include <vector>

using namespace otherhost;

namespace {

// GET requests to `path` the server has seen whose query holds `part`.
size_t gets(const CourseServer& course, const char* path, const char* part = "")
{
    size_t n = 0;
    for (const rirtest::SeenRequest& r : course.server.requests())
        n += r.method == "GET" && r.path == path && r.query.find(part) != std::string::npos;
    return n;
}

// What the print preview shows: its pages (the student pages through them) and the first one.
struct Preview {
    int pages = 0;
    QImage first;
};

// Reads the preview window shown now and closes it.
Preview readPreview()
{
    Preview seen;
    QDialog* preview = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == u"Print Preview")
            preview = qobject_cast<QDialog*>(w);
    if (!preview)
        return seen;
    auto* image = preview->findChild<QLabel*>(QStringLiteral("imgPreview"));
    auto* next = preview->findChild<QPushButton*>(QStringLiteral("btnNext"));
    if (!image || !next)
        return seen;
    seen.first = image->pixmap().toImage();
    seen.pages = 1;
    for (; next->isEnabled() && seen.pages < 100; ++seen.pages)
        next->click();
    preview->reject();
    return seen;
}

} // namespace

// Control A's first load waits for a slow server; the host creates control B there and hands it
// its parameters. The bag's opening of B's content waits for A's loop, answers deferred, and
// then opens B's content, as the site hears.
TEST(ControlsApart, AControlCreatedWhileAnotherWaitsOpensItsContent)
{
    CourseServer course;
    ParamList slow = course.testPage();
    slow[1].second = course.url("/slowitem");
    PageHost waiting, created;
    rirtest::LogCapture log;
    HRESULT load = E_UNEXPECTED;
    runMainLoop({
        {"the first control's parameters", {}, [&] { ASSERT_TRUE(opened(waiting, slow)); }},
        {"the first control's wait for its first item",
         [&] { return QThread::currentThread()->loopLevel() > 1 && gets(course, "/slowitem") == 1; },
         [&] {
             ASSERT_TRUE(opened(created));
             load = created.loadParameters(course.testPage());
             EXPECT_EQ(waiting.count(QStringLiteral("OnProblemLoaded")), 0);
         },
         Step::Inside},
        {"both controls' first items",
         [&] {
             return waiting.count(QStringLiteral("OnProblemLoaded")) == 1
                 && created.count(QStringLiteral("OnProblemLoaded")) == 1;
         },
         {}},
    });
    EXPECT_EQ(load, QUARVEL_S_DEFERRED) << hresultText(load).toStdString();
    ASSERT_EQ(created.deferredDone.size(), 1u);
    EXPECT_EQ(created.deferredDone[0].member, u"Load");
    EXPECT_EQ(created.deferredDone[0].result, S_OK) << created.deferredDone[0].message.toStdString();
    EXPECT_EQ(created.get(QStringLiteral("CurQuestion")).value, 1);
    EXPECT_TRUE(log.captured.filter(QStringLiteral("a request to a server is under way")).isEmpty())
        << log.captured.join(u'\n').toStdString();
    waiting.release();
    created.release();
}

// Both controls open; A's move posts to a slow server. B's calls made while that post waits:
// those that would move, replace or load answer deferred and are made once A's loop is over, in
// order (B moves to its third item, starts over, opens other content); one that must answer at
// once is refused naming the loop, never A's request; a getter answers.
TEST(ControlsApart, AnotherControlsPostRefusesNoneOfAControlsCalls)
{
    CourseServer course;
    ParamList slow = course.testPage();
    slow[2].second = course.url("/slow");
    PageHost waiting, idle;
    ASSERT_TRUE(opened(waiting, slow));
    ASSERT_TRUE(opened(idle, course.testPage()));
    rirtest::LogCapture log;
    size_t before = 0;
    Answer move, question, startOver, load, check, getter;
    runMainLoop({
        {"both controls' first items",
         [&] {
             return waiting.count(QStringLiteral("OnProblemLoaded")) == 1 && idle.count(QStringLiteral("OnProblemLoaded")) == 1;
         },
         [&] {
             before = course.posts();
             move = waiting.put(QStringLiteral("CurQuestion"), 2);
         }},
        {"the first control's post at the server", [&] { return course.posts() == before + 1; },
         [&] {
             question = idle.put(QStringLiteral("CurQuestion"), 3);
             startOver = idle.call(QStringLiteral("StartOver"));
             load = idle.call(QStringLiteral("LoadProblem"), {course.url("/one")});
             check = idle.call(QStringLiteral("CheckProblemComplete"));
             getter = idle.get(QStringLiteral("CurQuestion"));
             EXPECT_EQ(move.code, E_UNEXPECTED);
         },
         Step::Inside},
        {"the other control's calls made", [&] { return idle.deferredDone.size() == 3; }, {}},
    });
    EXPECT_EQ(move.code, S_OK) << text(move);
    for (const Answer* a : {&question, &startOver, &load})
        EXPECT_EQ(a->code, QUARVEL_S_DEFERRED) << text(*a);
    const char* const members[] = {"CurQuestion", "StartOver", "LoadProblem"};
    for (size_t i = 0; i < idle.deferredDone.size(); ++i) {
        EXPECT_EQ(idle.deferredDone[i].member, QString::fromLatin1(members[i]));
        EXPECT_EQ(idle.deferredDone[i].result, S_OK) << idle.deferredDone[i].message.toStdString();
    }
    EXPECT_EQ(gets(course, "/item", "item=3"), 1u);
    EXPECT_EQ(idle.get(QStringLiteral("Source")).value, course.url("/one"));
    EXPECT_EQ(getter.code, S_OK);
    EXPECT_EQ(getter.value, 1);
    EXPECT_EQ(check.code, E_FAIL);
    EXPECT_TRUE(check.message.contains(QStringLiteral(
        "an event loop runs above the page's own (loop level 2 over the page's 1: another control waits for its server)")))
        << text(check);
    EXPECT_TRUE(log.captured.filter(QStringLiteral("a request to a server is under way")).isEmpty())
        << log.captured.join(u'\n').toStdString();
    waiting.release();
    idle.release();
}

// PrintProblem("preview") while the same control's PrintFull("preview") waits for an item of the
// homework: it previews the item the student sees, as it does alone, and the assignment's print
// goes on, fetching each item once.
TEST(ControlsApart, APreviewOfTheProblemDuringTheAssignmentsPrintPreviewsTheProblem)
{
    CourseServer course;
    ParamList params = course.homeworkPage();
    params[1].second = course.url("/slowitem");
    PageHost page;
    ASSERT_TRUE(opened(page, params));
    Answer alone, inside, full;
    Preview aloneSeen, insideSeen;
    size_t fetchedBefore = 0;
    runMainLoop({
        {"the homework's first item", [&] { return page.count(QStringLiteral("OnProblemLoaded")) == 1; },
         [&] { alone = page.call(QStringLiteral("PrintProblem"), {QStringLiteral("preview")}); }},
        {"the problem's preview", [] { return windowShown("Print Preview"); }, [&] { aloneSeen = readPreview(); },
         Step::Inside},
        {"the assignment's print", [&] { return alone.code != E_UNEXPECTED; },
         [&] {
             fetchedBefore = gets(course, "/slowitem");
             full = page.call(QStringLiteral("PrintFull"), {QStringLiteral("preview")});
         }},
        {"the print's wait for the second item",
         [&] { return windowShown("Building Printout") && gets(course, "/slowitem") == fetchedBefore + 1; },
         [&] { inside = page.call(QStringLiteral("PrintProblem"), {QStringLiteral("preview")}); }, Step::Inside},
        {"the problem's preview during the print",
         [&] { return windowShown("Print Preview") && inside.code == E_UNEXPECTED; },
         [&] { insideSeen = readPreview(); }, Step::Inside},
        {"the assignment's preview", [&] { return inside.code != E_UNEXPECTED && windowShown("Print Preview"); },
         [&] { readPreview(); }, Step::Inside},
        {"the assignment's print over", [&] { return full.code != E_UNEXPECTED; }, {}},
    });
    EXPECT_EQ(alone.code, S_OK) << text(alone);
    EXPECT_EQ(inside.code, S_OK) << text(inside);
    EXPECT_EQ(full.code, S_OK) << text(full);
    ASSERT_GT(aloneSeen.pages, 0);
    EXPECT_EQ(insideSeen.pages, aloneSeen.pages);
    EXPECT_TRUE(insideSeen.first == aloneSeen.first) << "the preview shows other pages than the problem's own";
    EXPECT_EQ(gets(course, "/slowitem"), fetchedBefore + 1);
    page.release();
}

// Control A in the host's window W1, B in W2. As the keyboard goes from A to B, the host's handler
// of A's OnDeactivate, or of B's OnActivate, deletes a window: A's W1, or B's own W2. Nothing
// is read from what the host freed; the control in the deleted window closes once, and the other
// works on.
TEST(ControlsApart, TheHostDeletesItsWindowInItsHandlerOfTheFocusEvents)
{
    struct Row {
        const char* what;
        bool byFirst;        // the handler is A's; else B's
        const char* event;
        bool deletesFirst;   // it deletes W1; else W2
    };
    const Row rows[] = {
        {"W1 deleted in A's OnDeactivate", true, "OnDeactivate", true},
        {"W1 deleted in B's OnActivate", false, "OnActivate", true},
        {"W2 deleted in B's OnActivate", false, "OnActivate", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CourseServer course;
        PageHost first, second;
        ASSERT_TRUE(opened(first, course.testPage()));
        ASSERT_TRUE(opened(second, course.testPage()));
        QPointer<QWidget> w1 = windowAround(first);
        QPointer<QWidget> w2 = windowAround(second);
        PageHost& handling = row.byFirst ? first : second;
        PageHost& goes = row.deletesFirst ? first : second;
        PageHost& stays = row.deletesFirst ? second : first;
        QPointer<QWidget>& deleted = row.deletesFirst ? w1 : w2;
        const auto hasKeyboard = [](const QPointer<QWidget>& w) {
            return w && QApplication::focusWidget() && w->isAncestorOf(QApplication::focusWidget());
        };
        runMainLoop({
            {"both controls' first items",
             [&] {
                 return first.count(QStringLiteral("OnProblemLoaded")) == 1
                     && second.count(QStringLiteral("OnProblemLoaded")) == 1;
             },
             [&] { w1->activateWindow(); }},
            {"the keyboard in A", [&] { return hasKeyboard(w1) && first.count(QStringLiteral("OnActivate")) > 0; },
             [&] {
                 handling.onEvent = [&, event = QString::fromLatin1(row.event)](const QString& e) {
                     if (e == event && deleted)
                         delete deleted.data();
                 };
                 w2->activateWindow();
             }},
            {"the window deleted and its control closed",
             [&] { return deleted.isNull() && goes.count(QStringLiteral("OnDestroy")) == 1; },
             [&] {
                 const Answer a = stays.put(QStringLiteral("CurQuestion"), 2);
                 EXPECT_EQ(a.code, S_OK) << text(a);
             }},
            {"the other control's move", [&] { return stays.get(QStringLiteral("CurQuestion")).value == 2; }, {}},
        });
        handling.onEvent = nullptr;
        EXPECT_EQ(goes.count(QStringLiteral("OnDestroy")), 1);
        EXPECT_EQ(stays.count(QStringLiteral("OnDestroy")), 0);
        first.release();
        second.release();
        delete w1.data();
        delete w2.data();
    }
}

// A call that fails (not refused) says why in one line of the log, as a refusal does, with the
// words the host's error information carries.
TEST(ControlsApart, AFailedCallSaysWhyInTheLog)
{
    CourseServer course;
    PageHost page;
    ASSERT_TRUE(opened(page, course.testPage()));
    rirtest::LogCapture log;
    Answer load;
    runMainLoop({
        {"the test's first item", [&] { return page.count(QStringLiteral("OnProblemLoaded")) == 1; },
         [&] { load = page.put(QStringLiteral("CurQuestion"), 9); }},
    });
    ASSERT_EQ(load.code, E_FAIL) << text(load);
    ASSERT_FALSE(load.message.isEmpty());
    const QStringList lines = log.captured.filter(QStringLiteral("CurQuestion: "));
    ASSERT_EQ(lines.size(), 1) << text(load) << "\n" << log.captured.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("CurQuestion: ") + load.message);
    page.release();
}

// Control A's move posts to a slow server, and control B's move is deferred through that wait.
// A's handler of the move's OnResultsPosted asks A to move on again (deferred there, after B's
// call): B's move runs once A's move is over, before A's next move and its wait for the server.
TEST(ControlsApart, ACallDeferredBehindAWaitRunsBeforeWorkDeferredAfterIt)
{
    CourseServer course;
    ParamList slow = course.testPage();
    slow[2].second = course.url("/slow");
    ParamList other = course.testPage();
    other[1].second = course.url("/slowitem");
    PageHost first, second;
    ASSERT_TRUE(opened(first, slow));
    ASSERT_TRUE(opened(second, other));
    Answer firstMove, secondMove, laterMove;
    first.onEvent = [&](const QString& event) {
        if (event == u"OnResultsPosted" && laterMove.code == E_UNEXPECTED)
            laterMove = first.put(QStringLiteral("CurQuestion"), 3);
    };
    size_t before = 0;
    runMainLoop({
        {"both controls' first items",
         [&] {
             return first.count(QStringLiteral("OnProblemLoaded")) == 1 && second.count(QStringLiteral("OnProblemLoaded")) == 1;
         },
         [&] {
             before = course.posts();
             firstMove = first.put(QStringLiteral("CurQuestion"), 2);
         }},
        {"A's post at the server", [&] { return course.posts() == before + 1; },
         [&] { secondMove = second.put(QStringLiteral("CurQuestion"), 3); }, Step::Inside},
        {"both deferred moves made", [&] { return first.deferredDone.size() == 1 && second.deferredDone.size() == 1; },
         {}},
    });
    first.onEvent = nullptr;
    EXPECT_EQ(firstMove.code, S_OK) << text(firstMove);
    EXPECT_EQ(secondMove.code, QUARVEL_S_DEFERRED) << text(secondMove);
    EXPECT_EQ(laterMove.code, QUARVEL_S_DEFERRED) << text(laterMove);
    EXPECT_EQ(second.deferredDone[0].result, S_OK) << second.deferredDone[0].message.toStdString();
    EXPECT_EQ(first.deferredDone[0].result, S_OK) << first.deferredDone[0].message.toStdString();
    // In the order the server saw them: B's item 3 fetched before A's second post.
    std::optional<size_t> secondsItem, firstsSecondPost;
    size_t firstsPosts = 0;
    const std::vector<rirtest::SeenRequest> seen = course.server.requests();
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].path == "/slowitem" && seen[i].query.find("item=3") != std::string::npos && !secondsItem)
            secondsItem = i;
        if (seen[i].method == "POST" && seen[i].path == "/slow" && ++firstsPosts == 2)
            firstsSecondPost = i;
    }
    ASSERT_TRUE(secondsItem && firstsSecondPost);
    EXPECT_LT(*secondsItem, *firstsSecondPost);
    EXPECT_EQ(first.get(QStringLiteral("CurQuestion")).value, 3);
    EXPECT_EQ(second.get(QStringLiteral("CurQuestion")).value, 3);
    first.release();
    second.release();
}
