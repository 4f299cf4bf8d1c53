// Host calls while the control waits for a server: every member that would free or replace
// the problem, move, load or post is refused with the reason during every kind of wait (a post
// under way, its retry question, its final dialog, a download), and changes nothing; members
// without such an effect keep working. Hand-ins during a post end in one hand-in, the test
// clock runs during a post, an essay grade lands on the item it was sent for, closing stops
// its clock while the retry question is up and cuts downloads, and the logs name what they
// mean.
#include "AssignmentSupport.h"
#include "MemberCall.h"

#include "graphobjects/FormInteractions.h"
#include "graphobjects/RIRXYGraph.h"
#include "host/QuarvelX.h"
#include "host/QuarvelXControl.h"
#include "platform/net/EventWait.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

using namespace rir;
using namespace rir::com;
using namespace rirtest;

namespace {

const QByteArray threeItems = R"(<testresults><ex id="1" points="2"/><ex id="2"/><ex id="3"/></testresults>)";

// Boxes and dialogs from a script, and a hook that runs once while a box whose text begins
// with hookText (a dialog of that object name) is up; an empty hookText: the first box,
// dialog or pause.
class HookedBoxes : public ui::ScriptedUiService {
public:
    QString hookText;
    std::function<void()> hook;

protected:
    ui::DialogResult showMessageBox(const QString& text, const QString& caption, ui::MessageType type,
                                    ui::MessageButtons buttons, QWidget* parent) override
    {
        fire(text);
        return ScriptedUiService::showMessageBox(text, caption, type, buttons, parent);
    }
    int runDialog(QDialog& dialog) override
    {
        fire(dialog.objectName());
        return ScriptedUiService::runDialog(dialog);
    }
    void runDelay(int milliseconds) override
    {
        fire(QStringLiteral("a pause"));
        ScriptedUiService::runDelay(milliseconds);
    }

private:
    void fire(const QString& what)
    {
        if (hook && (hookText.isEmpty() || what.startsWith(hookText)))
            std::exchange(hook, nullptr)();
    }
};

// The control as a host gets it (every call through its dispatch interface), with the plain
// panel, over a loopback course server with a test list open at item 1.
struct HostControl {
    FieldKind fields;
    HookedBoxes boxes;
    ui::ScopedUiService scope{boxes};
    AssignmentServer site;
    quint32 now = 1000;
    ComPtr<IQuarvel> q;
    std::mutex mutex;
    std::vector<std::string> items; // the item of every post the server got ("handin")
    std::vector<std::string> bodies;
    // How long "/slow" holds its first post, unless the test releases it before.
    std::atomic<int> slowHoldMs{600};
    std::atomic<bool> slowReleased{false};

    explicit HostControl(const QByteArray& list = threeItems, const char* itemPath = "/item")
    {
        QuarvelXControl::panelFactory() = [] { return new TTDXProblemPanelBase(); };
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(DllGetClassObject(&CLSID_QuarvelX, &IID_IClassFactory, factory.putVoid()), S_OK);
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IQuarvel, q.putVoid()), S_OK);
        QuarvelXControl::panelFactory() = nullptr;
        // Posts: "/slow" holds the first one 600 ms, "/fail" refuses every one, "/failhandin" every
// hand-in; all record.
        auto record = [this](const httplib::Request& req) {
            std::lock_guard<std::mutex> lock(mutex);
            const std::string item = param(req.body, QStringLiteral("item")).toStdString();
            items.push_back(item.empty() ? "handin" : item);
            bodies.push_back(req.body);
            return items.size();
        };
        site.server.route("POST", "/slow", [this, record](const httplib::Request& req, httplib::Response& res) {
            if (record(req) == 1)
                for (int waited = 0; waited < slowHoldMs && !slowReleased; waited += 5)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            res.set_content("OK", "text/plain");
        });
        site.server.route("POST", "/fail", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("ERROR:NOTNOW", "text/plain");
        });
        site.server.route("POST", "/failhandin", [record](const httplib::Request& req, httplib::Response& res) {
            res.set_content(record(req) && param(req.body, QStringLiteral("item")).isEmpty() ? "ERROR:NOTNOW" : "OK",
                            "text/plain");
        });
        site.server.route("GET", "/slowitem", [this](const httplib::Request& req, httplib::Response& res) {
            site.server.idle(600);
            res.set_content(fieldProblemXml(QStringLiteral("Slow ") + QString::fromStdString(req.get_param_value("item")))
                                .toStdString(),
                            "text/xml");
        });
        // The bundled graph with interactions; "/badslope": its first slider's range does not
        // evaluate (opening the Graph Interactions window shows an error box).
        for (const bool bad : {false, true})
            site.server.route("GET", bad ? "/badslope" : "/slope", [bad](const httplib::Request&, httplib::Response& res) {
                res.set_content(slopeExplorerXml(bad).toStdString(), "text/xml");
            });
        TQuarvelX& f = form();
        setUpAssignmentForm(f, site, now);
        site.setList(list);
        f.GetNavigationListURL = site.url("/list");
        f.GetExerciseURL = site.url(itemPath);
        f.StartLoading();
    }
    ~HostControl()
    {
        q.reset();
        processPosted();
    }
    TQuarvelX& form() { return *static_cast<QuarvelXControl*>(q.get())->form(); }
    TTDXProblemPanelBase& panel() { return *form().Panel(); }
    std::vector<std::string> seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return items;
    }
    void answer(const QString& text) { answerField(panel(), text); }
    // Calls a member by name as a host does; `message` gets the error information.
    HRESULT call(const char* name, bool put, std::vector<VARIANT> args, QString* message = nullptr)
    {
        return callMember(*q.get(), name, put, std::move(args), message);
    }
};

// Runs `work` once, as soon as `when` holds, from the event loop (a page's timer that goes
// with its owner).
void once(QObject* owner, std::function<bool()> when, std::function<void()> work)
{
    auto* timer = new QTimer(owner);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, when = std::move(when), work = std::move(work)] {
        if (!when())
            return;
        timer->stop();
        timer->deleteLater();
        work();
    });
    timer->start();
}

enum class Wait { PostUnderWay, RetryQuestion, FinalDialog, Download };

const char* waitName(Wait w)
{
    switch (w) {
    case Wait::PostUnderWay: return "a post under way";
    case Wait::RetryQuestion: return "the retry question";
    case Wait::FinalDialog: return "the final dialog";
    case Wait::Download: return "a download";
    }
    return "";
}

// What the panel and the form hold: a refused call changes none of it.
struct Snapshot {
    int index;
    const TTDXProblem* problem;
    QString source;
    int objective;
    size_t posts;
    bool guided;
    bool operator==(const Snapshot&) const = default;
};

// A member a host calls, with its arguments.
struct Member {
    const char* name;
    bool put;
    std::function<std::vector<VARIANT>(HostControl&)> args;
};

// The members that free or replace the problem, move, load or post.
std::vector<Member> changingMembers()
{
    return {
        {"CurQuestion", true, [](HostControl&) { return std::vector<VARIANT>{variantOf(std::int32_t(3))}; }},
        {"ExerciseId", true, [](HostControl&) { return std::vector<VARIANT>{variantOf(std::int32_t(3))}; }},
        {"ObjectiveId", true, [](HostControl&) { return std::vector<VARIANT>{variantOf(std::int32_t(5))}; }},
        {"LoadProblem", false, [](HostControl& c) { return std::vector<VARIANT>{variantOf(c.site.url("/item?item=3"))}; }},
        {"OpenExercise", false, [](HostControl&) { return std::vector<VARIANT>{}; }},
        {"OpenGuidedSolution", false, [](HostControl&) { return std::vector<VARIANT>{}; }},
        {"LoadGuidedSolution", false,
         [](HostControl& c) { return std::vector<VARIANT>{variantOf(c.site.url("/item?item=3"))}; }},
        {"LoadSampleProblem", false,
         [](HostControl& c) {
             return std::vector<VARIANT>{variantOf(c.site.url("/item?item=3")), variantOf(QStringLiteral("t"))};
         }},
        {"StartOver", false, [](HostControl&) { return std::vector<VARIANT>{}; }},
        {"StoreQuestion", false, [](HostControl&) { return std::vector<VARIANT>{}; }},
        {"CheckProblemComplete", false, [](HostControl&) { return std::vector<VARIANT>{}; }},
        {"ForceAnswer", false, [](HostControl&) { return std::vector<VARIANT>{}; }},
        {"PrintFull", false, [](HostControl&) { return std::vector<VARIANT>{variantOf(QStringLiteral("preview"))}; }},
        // What an open check or post works on: the answers, whether the result is posted.
        {"ClearInputs", false, [](HostControl&) { return std::vector<VARIANT>{}; }},
        {"ReviewMode", true, [](HostControl&) { return std::vector<VARIANT>{variantOfBool(true)}; }},
    };
}

// Members with no such effect.
std::vector<Member> harmlessMembers()
{
    return {
        {"OpenSampleProblem", false, [](HostControl&) { return std::vector<VARIANT>{}; }},
        {"ShowVideo", true, [](HostControl&) { return std::vector<VARIANT>{variantOfBool(true)}; }},
        {"ProblemType", false, [](HostControl&) { return std::vector<VARIANT>{}; }},
        {"SubmitURL", false, [](HostControl&) { return std::vector<VARIANT>{}; }},
    };
}

// Calls every member that would change the problem (each refused with the reason and
// changing nothing) and every harmless one (each answering), as a host does during a wait.
void callEveryMember(HostControl& c, const char* reason)
{
    const auto snapshot = [&c] {
        return Snapshot{c.panel().CurrentIndex, c.panel().Problem(), c.form().Source, c.panel().ObjectiveId,
                        c.site.posts().size(), c.panel().GuidedSolutionActive};
    };
    const Snapshot before = snapshot();
    for (const Member& m : changingMembers()) {
        QString message;
        const HRESULT h = c.call(m.name, m.put, m.args(c), &message);
        EXPECT_EQ(h, DISP_E_EXCEPTION) << m.name;
        EXPECT_TRUE(message.startsWith(QLatin1String(reason))) << m.name << ": " << message.toStdString();
        EXPECT_TRUE(snapshot() == before) << m.name << " changed what the wait works on";
    }
    for (const Member& m : harmlessMembers()) {
        QString message;
        EXPECT_EQ(c.call(m.name, m.put, m.args(c), &message), S_OK) << m.name << ": " << message.toStdString();
    }
}

} // namespace

// The members that free or replace the problem, move, load or post, each called during each
// kind of wait: refused with the reason before anything changes; the wait's own road ends as
// it would have; the members with no such effect answer as always.
TEST(HostWaits, EveryMemberThatWouldChangeTheProblemIsRefusedDuringEveryWait)
{
    struct Row {
        Wait wait;
        const char* reason;  // what every refusal says
        int indexAfter;      // where the move that waited leaves the student
        size_t postsAfter;   // posts the server got by then
    };
    const Row rows[] = {
        {Wait::PostUnderWay, "Refused: the result of item 1 is being posted to the server", 1, 1},
        {Wait::RetryQuestion, "Refused: the result of item 1 is being posted to the server", 0, 1},
        {Wait::FinalDialog, "Refused: the result of item 1 is being posted to the server", 0, 1},
        {Wait::Download, "Refused: content is being fetched from the server", 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(waitName(row.wait));
        HostControl c;
        ASSERT_NE(c.panel().Problem(), nullptr);
        c.answer(QStringLiteral("2"));
        int keysTaken = 0;
        c.panel().OnKeyDown = [&](int, Qt::KeyboardModifiers) { ++keysTaken; };
        bool ran = false;
        bool panelRested = false;
        bool keyRested = false;
        auto callAll = [&] {
            ran = true;
            panelRested = !c.panel().isEnabled();
            keyRested = c.form().DialogKey(Qt::Key_Return) && keysTaken == 0;
            callEveryMember(c, row.reason);
        };
        switch (row.wait) {
        case Wait::PostUnderWay:
            // The server holds the post until the calls are made, however slow the machine: what
            // it got stays the same meanwhile.
            c.form().SubmitURL = c.site.url("/slow");
            c.slowHoldMs = 60000;
            once(&c.form(), [&] { return c.form().Exchanging() && c.site.posts().size() == 1; },
                 [&] {
                     callAll();
                     c.slowReleased = true;
                 });
            break;
        case Wait::RetryQuestion:
            c.form().SubmitURL = c.site.url("/fail");
            c.boxes.answerDialog([&](QDialog&) {
                callAll();
                return int(ui::ResultCancel);
            });
            break;
        case Wait::FinalDialog:
            c.form().SubmitURL = c.site.url("/fail");
            c.boxes.answerDialog(int(ui::ResultCancel));
            c.boxes.answerDialog([&](QDialog&) {
                callAll();
                return 0;
            });
            break;
        case Wait::Download:
            c.form().SubmitURL.clear();
            c.form().GetExerciseURL = c.site.url("/slowitem");
            once(&c.form(), [&] { return c.form().Busy(); }, callAll);
            break;
        }
        c.form().GoToItem(1);
        EXPECT_TRUE(ran);
        if (row.wait != Wait::PostUnderWay && row.wait != Wait::Download) {
            // The panel rests while the question or the dialog is up; the key goes nowhere.
            EXPECT_TRUE(panelRested);
            EXPECT_TRUE(keyRested);
        }
        // The wait's own road ended as it would have, and the panel works again.
        EXPECT_EQ(c.panel().CurrentIndex, row.indexAfter);
        EXPECT_EQ(c.seen().size(), row.postsAfter);
        EXPECT_TRUE(c.panel().isEnabled());
        EXPECT_FALSE(c.form().Exchanging());
        EXPECT_TRUE(c.form().WaitText().isEmpty());
        // Once it is over, the members work again.
        c.form().SubmitURL = c.site.url("/submit");
        c.form().GetExerciseURL = c.site.url("/item");
        QString message;
        EXPECT_EQ(c.call("CurQuestion", true, {variantOf(std::int32_t(3))}, &message), S_OK) << message.toStdString();
        EXPECT_EQ(c.panel().CurrentIndex, 2);
    }
}

// Every modal window of the control runs with the work that opened it on the stack below it:
// while one is up, every member that would free or replace the problem, move, load or post is
// refused with the reason before anything changes (nothing is freed under the window's
// caller), the members with no such effect answer, and once the window is closed its work
// ends as it would have and the members work again.
TEST(HostWaits, EveryMemberThatWouldChangeTheProblemIsRefusedWhileAWindowOfTheControlIsOpen)
{
    const QByteArray homework = R"(<HomeworkResults><ex id="1" points="2"/><ex id="2"/><ex id="3"/></HomeworkResults>)";
    struct Row {
        const char* window;
        QByteArray list;
        const char* itemPath;
        const char* hookText; // the window's text or object name; empty: the first window
        std::function<void(HostControl&)> open; // the student's or the host's road to it
    };
    const Row rows[] = {
        {"the feedback popup of a right answer", homework, "/item", "",
         [](HostControl& c) {
             c.answer(QStringLiteral("2"));
             c.panel().CheckAnswer();
         }},
        {"the question of a move from an item not complete", threeItems, "/two",
         "You have not completed all parts of this exercise.",
         [](HostControl& c) {
             c.answer(QStringLiteral("2")); // one answer of two
             c.panel().NextQuestion();
         }},
        {"the question before a hand-in", threeItems, "/item", "You still have ",
         [](HostControl& c) { c.panel().ConfirmSubmitTest(); }},
        {"the time-up box", threeItems, "/item", "Your time is up.",
         [](HostControl& c) {
             c.panel().TimeLimit = 8;
             c.now += 9000;
             c.form().ClockTicks = 0;
             c.form().UpdateTestClock();
         }},
        {"the print dialog of PrintFull", threeItems, "/item", "",
         [](HostControl& c) { c.call("PrintFull", false, {variantOf(QString())}); }},
        {"the file dialog of SaveTextFile", homework, "/item", "",
         [](HostControl& c) {
             c.call("SaveTextFile", false, {variantOf(QStringLiteral("notes.txt")), variantOf(QStringLiteral("x"))});
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.window);
        HostControl c(row.list, row.itemPath);
        ASSERT_NE(c.panel().Problem(), nullptr);
        bool ran = false;
        c.boxes.hookText = QString::fromLatin1(row.hookText);
        c.boxes.hook = [&] {
            ran = true;
            EXPECT_FALSE(c.form().WaitText().isEmpty());
            callEveryMember(c, "Refused: ");
        };
        row.open(c);
        EXPECT_TRUE(ran) << "the window did not show";
        processPosted();
        // Closed, its work ended as it would have, and the members work again.
        EXPECT_TRUE(c.form().WaitText().isEmpty()) << c.form().WaitText().toStdString();
        QString message;
        EXPECT_EQ(c.call("ProblemType", false, {}, &message), S_OK) << message.toStdString();
        if (!c.panel().ReviewMode) {
            EXPECT_EQ(c.call("CurQuestion", true, {variantOf(std::int32_t(3))}, &message), S_OK) << message.toStdString();
            EXPECT_EQ(c.panel().CurrentIndex, 2);
        }
    }
}

// The host's last release, or its Close, while a window of the control is up frees nothing
// under the window: closing begins, the window closes without waiting for a person, and the
// control goes once the window's work has returned.
TEST(HostWaits, ReleasingOrClosingTheControlUnderAWindowFreesItOnceTheWindowsWorkIsOver)
{
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "Close" : "the last Release");
        const QByteArray homework = R"(<HomeworkResults><ex id="1" points="2"/><ex id="2"/></HomeworkResults>)";
        HostControl c(homework);
        QuarvelXControl::setKeepReleasedShells(true);
        QPointer<TQuarvelX> form(&c.form());
        bool aliveAfterRelease = false;
        c.boxes.hook = [&] {
            if (close) {
                ComPtr<IQuarvelEmbed> embed;
                ASSERT_EQ(c.q->QueryInterface(IID_IQuarvelEmbed, embed.putVoid()), S_OK);
                EXPECT_EQ(embed->Close(), E_FAIL);
                EXPECT_TRUE(QuarvelXControl::lastErrorMessage().startsWith(
                    QStringLiteral("Refused: a window of the control is open")))
                    << QuarvelXControl::lastErrorMessage().toStdString();
            }
            c.q.reset();
            aliveAfterRelease = !form.isNull();
        };
        c.answer(QStringLiteral("2"));
        c.panel().CheckAnswer(); // the form is still there once the popup has closed
        EXPECT_TRUE(aliveAfterRelease);
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.isNull(); }, 5000));
        QuarvelXControl::setKeepReleasedShells(false);
    }
}

// A hand-in the server did not take (every try refused, or the student chose Try Later) is
// no hand-in: the test stays open as it was, and the student can hand in again; one out of time
// keeps its code for the next hand-in. Each answers its own outcome: the call made now fails;
// one that waited for its turn answers deferred, then its own report; the clock's says so in a
// line of its own. No later call carries it.
TEST(HostWaits, AHandInTheServerDidNotTakeLeavesTheTestOpen)
{
    enum class Ask { Immediate, QueuedDuringAPost, OutOfTime };
    for (const Ask ask : {Ask::Immediate, Ask::QueuedDuringAPost, Ask::OutOfTime}) {
        SCOPED_TRACE(int(ask));
        HostControl c;
        LogCapture log;
        c.panel().TimeLimit = 600;
        c.answer(QStringLiteral("2"));
        // Retry, Retry, then the final dialog.
        c.boxes.answerDialog(int(ui::ResultRetry));
        c.boxes.answerDialog(int(ui::ResultRetry));
        c.boxes.answerDialog(0);
        QString message;
        const auto logged = [&](const QString& start) {
            const QStringList lines = log.captured.filter(start);
            return lines.size() == 1 && lines[0].startsWith(start) ? lines[0] : QString();
        };
        switch (ask) {
        case Ask::Immediate:
            c.form().SubmitURL = c.site.url("/failhandin");
            EXPECT_EQ(c.call("SubmitTest", false, {}, &message), DISP_E_EXCEPTION);
            break;
        case Ask::QueuedDuringAPost: {
            c.form().SubmitURL = c.site.url("/slow");
            HRESULT asked = E_UNEXPECTED;
            once(&c.form(), [&] { return c.form().Exchanging(); },
                 [&] {
                     asked = c.call("SubmitTest", false, {});
                     c.form().SubmitURL = c.site.url("/failhandin");
                 });
            c.form().GoToItem(1);
            EXPECT_EQ(asked, QUARVEL_S_DEFERRED); // it waits for its turn
            ASSERT_TRUE(QTest::qWaitFor([&] { return c.seen().size() >= 5; }, 10000));
            processPosted();
            message = logged(QStringLiteral("SubmitTest (deferred): "));
            break;
        }
        case Ask::OutOfTime:
            c.form().SubmitURL = c.site.url("/failhandin");
            c.now += 601000;
            c.form().ClockTicks = 0;
            c.form().UpdateTestClock();
            ASSERT_TRUE(QTest::qWaitFor([&] { return c.seen().size() >= 4; }, 10000));
            processPosted();
            message = logged(QStringLiteral("A hand-in no call asked for failed: "));
            EXPECT_EQ(c.form().property("handInFailed").toStringList(), QStringList{message});
            break;
        }
        // The next call answers its own work.
        QString next;
        EXPECT_EQ(c.call("ProblemType", false, {}, &next), S_OK) << next.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("could not be posted"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("ERROR:NOTNOW"))) << message.toStdString();
        // Three tries of the hand-in, and nothing made it one.
        const std::vector<std::string> seen = c.seen();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "handin"), 3);
        EXPECT_FALSE(c.panel().ReviewMode);
        EXPECT_TRUE(c.panel().HandedInText.isEmpty()) << c.panel().HandedInText.toStdString();
        EXPECT_NE(c.panel().Problem(), nullptr);
        EXPECT_EQ(c.panel().CurrentIndex, ask == Ask::QueuedDuringAPost ? 1 : 0);
        // Handed in again, and taken: that call answers done.
        c.form().SubmitURL = c.site.url("/slow");
        EXPECT_EQ(c.call("SubmitTest", false, {}, &message), S_OK) << message.toStdString();
        EXPECT_TRUE(c.panel().ReviewMode);
        EXPECT_FALSE(c.panel().HandedInText.isEmpty());
        std::lock_guard<std::mutex> lock(c.mutex);
        EXPECT_EQ(c.items.back(), "handin");
        EXPECT_EQ(c.bodies.back().find("outoftime=yes") != std::string::npos, ask == Ask::OutOfTime) << c.bodies.back();
    }
}

// A move whose post the server answered "handed in already" did not move: the call says so.
TEST(HostWaits, AMoveThePostOfWhichFoundTheTestHandedInFails)
{
    HostControl c;
    c.site.replies = {"ERROR:HANDEDIN"};
    QString message;
    EXPECT_EQ(c.call("CurQuestion", true, {variantOf(std::int32_t(2))}, &message), DISP_E_EXCEPTION);
    EXPECT_TRUE(message.contains(QStringLiteral("the server reports the test already handed in"))) << message.toStdString();
    processPosted();
    EXPECT_TRUE(c.panel().ReviewMode);
}

// Hand-ins asked for during a post (by the host, by the clock at the limit) are one hand-in:
// posted once after the post, with the code of the first asked; nothing asks for its turn
// again, and the control closes.
TEST(HostWaits, HandInsDuringAPostEndInOneHandInWithTheFirstCode)
{
    struct Row {
        const char* name;
        std::vector<const char*> asks; // "host" (SubmitTest), "clock" (the time is up)
        bool outOfTime;                // what the one hand-in carries
    };
    const Row rows[] = {
        {"two from the host", {"host", "host"}, false},
        {"three from the host", {"host", "host", "host"}, false},
        {"the host, then the clock", {"host", "clock"}, false},
        {"the clock, then the host", {"clock", "host"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HostControl c;
        c.form().SubmitURL = c.site.url("/slow");
        c.panel().TimeLimit = 60;
        std::vector<HRESULT> answers;
        once(&c.form(), [&] { return c.form().Exchanging(); },
             [&] {
                 for (const char* ask : row.asks) {
                     if (std::string_view(ask) == "host") {
                         answers.push_back(c.call("SubmitTest", false, {}));
                     } else {
                         c.now += 61000;
                         c.form().ClockTicks = 0;
                         c.form().UpdateTestClock();
                     }
                 }
             });
        c.form().GoToItem(1);
        // Each waits for the one hand-in, and hears how it ended.
        for (HRESULT h : answers)
            EXPECT_EQ(h, QUARVEL_S_DEFERRED);
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.panel().ReviewMode; }, 5000));
        processPosted();
        // Item 1's result, item 2's store at the hand-in, one hand-in.
        EXPECT_EQ(c.seen(), (std::vector<std::string>{"1", "2", "handin"}));
        std::lock_guard<std::mutex> lock(c.mutex);
        EXPECT_EQ(c.bodies.back().find("outoftime=yes") != std::string::npos, row.outOfTime) << c.bodies.back();
    }
}

// The clock runs during a post: at the limit the time-up box shows while the post still
// waits, and the out-of-time hand-in follows once it is over.
TEST(HostWaits, TheTestClockRunsDuringAPost)
{
    HostControl c;
    c.form().SubmitURL = c.site.url("/slow");
    c.panel().TimeLimit = 8;
    bool shownDuringPost = false;
    c.boxes.hookText = QStringLiteral("Your time is up.  Click OK to submit your test.");
    c.boxes.hook = [&] { shownDuringPost = c.form().Exchanging(); };
    once(&c.form(), [&] { return c.form().Exchanging(); },
         [&] {
             c.now += 9000;
             c.form().ClockTicks = 0;
             c.form().UpdateTestClock();
         });
    c.form().GoToItem(1);
    EXPECT_TRUE(shownDuringPost);
    EXPECT_TRUE(c.form().TimeUpShown);
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.panel().ReviewMode; }, 5000));
    EXPECT_EQ(c.seen(), (std::vector<std::string>{"1", "2", "handin"}));
    std::lock_guard<std::mutex> lock(c.mutex);
    EXPECT_NE(c.bodies.back().find("outoftime=yes"), std::string::npos) << c.bodies.back();
}

// An essay grade is marked on the item whose number the request carried, also when the
// student moved while the "submitted" box was up.
TEST(HostWaits, AnEssayGradeIsMarkedOnTheItemItWasSentFor)
{
    HostControl c(R"(<testresults><ex essay="1"/><ex essay="1"/></testresults>)");
    c.panel().GradeEssay = true;
    c.form().GradeEssayURL = c.site.url("/grade");
    c.boxes.hookText = QStringLiteral("Your grade has been submitted successfully.");
    c.boxes.hook = [&] { c.form().GoToItem(1); };
    EXPECT_TRUE(c.panel().GradeEssayItem(0.5));
    EXPECT_EQ(c.panel().CurrentIndex, 1);
    EXPECT_EQ(c.panel().Items[0].LastCorrect, 0.5);
    EXPECT_TRUE(c.panel().Items[0].Graded);
    EXPECT_NE(c.panel().Items[1].LastCorrect, 0.5);
}

// Closing stops its clock while the retry question is up: a Retry chosen after the closing
// time would have run out still makes its try.
TEST(HostWaits, ClosingDoesNotCountTheRetryQuestion)
{
    AssignmentFixture f;
    f.open(R"(<HomeworkResults><ex id="3" points="4"/><ex id="4"/></HomeworkResults>)");
    int tries = 0;
    f.site.server.route("POST", "/once", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(++tries == 1 ? "ERROR:BUSY" : "OK", "text/plain");
    });
    f.form.SubmitURL = f.site.url("/once");
    f.form.ClosingPostBudgetMs = 300;
    f.answer(QStringLiteral("1"));
    f.boxes.answerDialog([](QDialog&) {
        // The student reads the question longer than the closing time.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return int(ui::ResultRetry);
    });
    f.form.StoreOnDestroy();
    EXPECT_EQ(tries, 2);
    EXPECT_FALSE(f.form.ClosingPostsFailed());
    EXPECT_EQ(f.panel().Problem()->UnpostedResult(), TTDXProblem::NoUnpostedResult);
}

// Closing does not wait for content: a download under way is cut when closing begins, and
// one started after it ends at once; a result still gets its try.
TEST(HostWaits, ClosingCutsADownloadUnderWay)
{
    AssignmentFixture f;
    f.site.server.route("GET", "/hang", [&](const httplib::Request&, httplib::Response& res) {
        f.site.server.idle(8000);
        res.set_content(fieldProblemXml(QStringLiteral("Late")).toStdString(), "text/xml");
    });
    f.form.Source = f.site.url("/hang");
    QTimer::singleShot(100, [&] { f.form.BeginClosing(); });
    f.form.StartLoading();
    EXPECT_EQ(f.panel().Problem(), nullptr);
    EXPECT_TRUE(f.panel().LoadError.contains(QStringLiteral("the transfer was cancelled")))
        << f.panel().LoadError.toStdString();
    EXPECT_EQ(net::EventWait::depth(), 0);
    // Later content is not waited for either.
    QString reply = QStringLiteral("unset");
    reply = f.form.DownloadText(f.site.url("/hang"));
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_TRUE(f.form.LastFetchError().contains(QStringLiteral("cancelled"))) << f.form.LastFetchError().toStdString();
    f.site.server.stop();
}

// Closing begun for the student at the screen (the host's BeginClose, as the player does when
// its window is closed) still asks the retry question and shows the final dialog; a Close the
// host did not begin so asks nobody, and names what was not sent in the log.
TEST(HostWaits, OnlyAClosingBegunForTheStudentAsksAboutAPostThatFailed)
{
    for (const bool begun : {true, false}) {
        SCOPED_TRACE(begun ? "BeginClose, then Close" : "Close");
        HostControl c;
        c.form().SubmitURL = c.site.url("/fail");
        c.answer(QStringLiteral("2"));
        ComPtr<IQuarvelEmbed> embed;
        ASSERT_EQ(c.q->QueryInterface(IID_IQuarvelEmbed, embed.putVoid()), S_OK);
        if (begun) {
            EXPECT_EQ(embed->BeginClose(), S_OK);
        }
        c.boxes.answerDialog(int(ui::ResultCancel)); // Try Later, when asked
        LogCapture log;
        EXPECT_EQ(embed->Close(), S_FALSE);
        const auto shown = [&](const char* name) {
            return std::count_if(c.boxes.dialogs().begin(), c.boxes.dialogs().end(),
                                 [&](const ui::ScriptedUiService::ShownDialog& d) { return d.objectName == name; });
        };
        EXPECT_EQ(shown("dlgServerRetry"), begun ? 1 : 0);
        EXPECT_EQ(shown("dlgServerRetryFinal"), begun ? 1 : 0);
        EXPECT_EQ(c.seen(), std::vector<std::string>{"1"});
        const QString all = log.captured.join(u'\n');
        EXPECT_TRUE(all.contains(QStringLiteral("These results could not be sent to the server before the player "
                                                "closed: item 1.")))
            << all.toStdString();
        // Said once: the box answered at once puts its text in the log itself.
        EXPECT_EQ(all.count(QStringLiteral("These results could not be sent")), 1) << all.toStdString();
    }
}

// When the student closes the window (the host's BeginClose) no box says that answers were
// lost where the student gave none: a list that did not come, an item never answered whose
// post at closing failed, a download that closing cut. A result that holds an answer still
// gets its one final dialog and the box that names it; the log names every result not sent.
TEST(HostWaits, ClosingForTheStudentSaysNoAnswerIsLostWhereNoneWasGiven)
{
    const QByteArray homework = R"(<HomeworkResults><ex id="1" points="2"/><ex id="2"/></HomeworkResults>)";
    struct Row {
        const char* name;
        QByteArray list;
        // Does what the row is about; closing begins through `beginClose` at its point.
        std::function<void(HostControl&, const std::function<void()>& beginClose)> run;
        int finalDialogs;
        int lostBoxes;
        const char* logged; // what the log says, when it must say something
    };
    // An address whose download never ends: the student closes the window once it is asked for.
    std::atomic<bool> asked{false};
    const auto hangingUrl = [&asked](HostControl& c, const std::function<void()>& beginClose) {
        asked = false;
        c.site.server.route("GET", "/hang", [&asked, &c](const httplib::Request&, httplib::Response& res) {
            asked = true;
            c.site.server.idle(8000);
            res.set_content("<rir/>", "text/xml");
        });
        once(&c.form(), [&asked] { return asked.load(); }, beginClose);
        return c.site.url("/hang");
    };
    const auto closeWithFailedPost = [](bool answered) {
        return [answered](HostControl& c, const std::function<void()>& beginClose) {
            c.form().SubmitURL = c.site.url("/fail");
            if (answered)
                c.answer(QStringLiteral("2"));
            beginClose();
            c.boxes.answerDialog(int(ui::ResultCancel)); // Try Later, when asked
        };
    };
    const Row rows[] = {
        {"a list that failed three times, the window closed during its last question", threeItems,
         [](HostControl& c, const std::function<void()>& beginClose) {
             c.site.setList("<html>no list here</html>");
             for (int i = 0; i < 3; ++i)
                 c.boxes.answer(ui::ResultRetry);
             // The third question is up when the student closes the window, and still answers Retry.
             c.boxes.hookText = QStringLiteral("Trouble with your connection");
             c.boxes.hook = [&c, beginClose] {
                 c.boxes.hook = [&c, beginClose] { c.boxes.hook = beginClose; };
             };
             c.form().OpenContent();
             EXPECT_EQ(c.boxes.messages().size(), 3u);
         },
         0, 0, "The navigation list could not be loaded"},
        {"a list whose download closing cut", threeItems,
         [&](HostControl& c, const std::function<void()>& beginClose) {
             c.form().GetNavigationListURL = hangingUrl(c, beginClose);
             c.form().OpenContent();
             EXPECT_TRUE(c.boxes.messages().empty());
         },
         0, 0, "the transfer was cancelled"},
        {"an item whose download closing cut", threeItems,
         [&](HostControl& c, const std::function<void()>& beginClose) {
             c.form().GetExerciseURL = hangingUrl(c, beginClose);
             c.form().GoToItem(1);
             EXPECT_TRUE(asked.load());
             EXPECT_TRUE(c.panel().LoadError.contains(QLatin1String("cancelled"))) << c.panel().LoadError.toStdString();
         },
         0, 0, nullptr},
        {"a test item never answered, its post at closing failing", threeItems, closeWithFailedPost(false), 0, 0,
         "could not be sent to the server before the player closed: item 1."},
        {"a homework item never answered, its post at closing failing", homework, closeWithFailedPost(false), 0, 0,
         "could not be sent to the server before the player closed: item 1."},
        {"a test item answered, its post at closing failing", threeItems, closeWithFailedPost(true), 1, 1,
         "could not be sent to the server before the player closed: item 1."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HostControl c(row.list);
        ComPtr<IQuarvelEmbed> embed;
        ASSERT_EQ(c.q->QueryInterface(IID_IQuarvelEmbed, embed.putVoid()), S_OK);
        LogCapture log;
        row.run(c, [&embed] { EXPECT_EQ(embed->BeginClose(), S_OK); });
        embed->Close();
        const auto finals = std::count_if(c.boxes.dialogs().begin(), c.boxes.dialogs().end(),
                                          [](const ui::ScriptedUiService::ShownDialog& d) {
                                              return d.objectName == QLatin1String("dlgServerRetryFinal");
                                          });
        EXPECT_EQ(finals, row.finalDialogs);
        const QStringList texts = c.boxes.messageTexts();
        const auto lost = std::count_if(texts.begin(), texts.end(), [](const QString& t) {
            return t.contains(QLatin1String("have not been saved")) || t.contains(QLatin1String("could not be sent"));
        });
        EXPECT_EQ(lost, row.lostBoxes) << texts.join(u'\n').toStdString();
        const QString all = log.captured.join(u'\n');
        if (row.logged) {
            EXPECT_TRUE(all.contains(QLatin1String(row.logged))) << all.toStdString();
        }
    }
}

// The closing of one control cuts its own downloads only: another control on the same thread
// goes on with its download under way, and starts new ones.
TEST(HostWaits, ClosingOneControlLeavesTheDownloadsOfAnotherAlone)
{
    AssignmentFixture closing;
    AssignmentFixture other;
    other.site.server.route("GET", "/slowtext", [&](const httplib::Request&, httplib::Response& res) {
        other.site.server.idle(400);
        res.set_content("the other control's content", "text/plain");
    });
    QTimer::singleShot(100, [&] { closing.form.BeginClosing(); });
    EXPECT_EQ(other.form.DownloadText(other.site.url("/slowtext")), QStringLiteral("the other control's content"))
        << other.form.LastFetchError().toStdString();
    EXPECT_EQ(other.form.DownloadText(other.site.url("/slowtext")), QStringLiteral("the other control's content"));
    // The closing control's own are cut.
    EXPECT_TRUE(closing.form.DownloadText(other.site.url("/slowtext")).isEmpty());
    EXPECT_TRUE(closing.form.LastFetchError().contains(QStringLiteral("cancelled")))
        << closing.form.LastFetchError().toStdString();
}

// The logs name what they mean: a result the server took as handed in already is not "could
// not be posted", and a test item is named by its number, not "-1.-1.-1"; review data the
// server answers 404 for tells the student the 404.
TEST(HostWaits, LogsAndBoxesNameTheItemAndTheReason)
{
    {
        HostControl c;
        LogCapture log;
        c.site.replies = {"ERROR:HANDEDIN", "ERROR:NO", "ERROR:NO", "ERROR:NO"};
        c.form().GoToItem(1);
        processPosted();
        const QString all = log.captured.join(u'\n');
        EXPECT_TRUE(all.contains(QStringLiteral("of item 1 was not taken: the server reports the test already handed in")))
            << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("could not be posted"))) << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("-1.-1.-1"))) << all.toStdString();
    }
    {
        HostControl c;
        LogCapture log;
        c.site.replies = {"ERROR:NO", "ERROR:NO", "ERROR:NO"};
        c.boxes.answerDialog(int(ui::ResultCancel));
        c.form().GoToItem(1);
        const QString all = log.captured.join(u'\n');
        EXPECT_TRUE(all.contains(QStringLiteral("of item 1 could not be posted"))) << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("-1.-1.-1"))) << all.toStdString();
        // The result is named in words, not by the code the server reads.
        EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("The result \"(correct|not correct|nothing answered|not "
                                                                   "complete)\" of item 1 could not be posted"))))
            << all.toStdString();
    }
    {
        AssignmentFixture f;
        f.form.GetResultsURL = f.site.url("/no-results");
        f.open(R"(<HomeworkResults><ex id="3" points="4"/></HomeworkResults>)");
        ASSERT_FALSE(f.boxes.messages().empty());
        const QString text = f.boxes.messages().back().text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Error encountered while attempting to read review data.")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("the server answered 404 (not found)"))) << text.toStdString();
    }
}

namespace {

// A page: its handler of the control's events runs `onEvent`, and its site records the
// outcome of every call the control deferred.
class PageSink final : public IDispatch {
public:
    std::function<void(DISPID)> onEvent;
    std::vector<DISPID> seen;
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID_IQuarvelEvents) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; } // lives on the test's stack
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(std::uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(std::uint32_t, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, std::uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, std::uint32_t*) override
    {
        seen.push_back(id);
        if (onEvent)
            onEvent(id);
        return S_OK;
    }
    int count(DISPID id) const { return int(std::count(seen.begin(), seen.end(), id)); }
};

class PageSite final : public IQuarvelSite2 {
public:
    struct Done {
        QString member;
        HRESULT result;
        QString message;
    };
    std::vector<Done> done;
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IQuarvelSite || iid == IID_IQuarvelSite2) {
            *out = static_cast<IQuarvelSite2*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetBaseURL(BSTR* url) override
    {
        *url = toBstr(QString());
        return S_OK;
    }
    HRESULT RequestInPlaceActivate() override { return S_OK; }
    HRESULT DeferredCallDone(BSTR member, HRESULT result, BSTR message) override
    {
        done.push_back({fromBstr(member), result, fromBstr(message)});
        return S_OK;
    }
};

// Connects the page's sink and site to the control.
void connectPage(HostControl& c, PageSink& sink, PageSite& site)
{
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(c.q->QueryInterface(IID_IConnectionPointContainer, container.putVoid()), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID_IQuarvelEvents, point.put()), S_OK);
    std::uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    ComPtr<IQuarvelEmbed> embed;
    ASSERT_EQ(c.q->QueryInterface(IID_IQuarvelEmbed, embed.putVoid()), S_OK);
    ASSERT_EQ(embed->SetSite(&site), S_OK);
}

} // namespace

// A page acts in its handlers of the control's events (it moves on once a result is posted,
// opens other content once the test is handed in): the call is deferred, not refused nor run
// under the work that fired the event; the getters answer from the problem shown until it runs;
// it runs once that work is over, and its outcome reaches the page.
TEST(HostWaits, APagesHandlerThatMovesOrLoadsInsideTheControlsEventsIsDeferredThenDone)
{
    struct Row {
        const char* what;
        DISPID event;
        const char* member;
        bool put;
        std::function<void(HostControl&)> fire; // what makes the control fire the event
        std::function<bool(HostControl&)> done; // the deferred call's effect
    };
    const Row rows[] = {
        {"a move in OnResultsPosted", quarvel_event::OnResultsPosted, "CurQuestion", true,
         [](HostControl& c) { c.form().GoToItem(1); }, [](HostControl& c) { return c.panel().CurrentIndex == 2; }},
        {"a load in OnResultsPosted", quarvel_event::OnResultsPosted, "LoadProblem", false,
         [](HostControl& c) { c.form().GoToItem(1); },
         [](HostControl& c) { return c.form().Source == c.site.url("/item?item=3"); }},
        {"a load in OnSubmitTest", quarvel_event::OnSubmitTest, "LoadProblem", false,
         [](HostControl& c) { c.call("SubmitTest", false, {}); },
         [](HostControl& c) { return c.form().Source == c.site.url("/item?item=3"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The page outlives the control: the control's last events reach it.
        PageSink sink;
        PageSite site;
        HostControl c;
        connectPage(c, sink, site);
        HRESULT answered = E_UNEXPECTED;
        QString message;
        int questionInHandler = -1;
        sink.onEvent = [&](DISPID id) {
            if (id != row.event || answered != E_UNEXPECTED)
                return;
            std::vector<VARIANT> args{row.put ? variantOf(std::int32_t(3)) : variantOf(c.site.url("/item?item=3"))};
            const TTDXProblem* before = c.panel().Problem();
            answered = c.call(row.member, row.put, args, &message);
            // Nothing changed under the handler: the getters answer from the problem shown.
            EXPECT_EQ(c.panel().Problem(), before);
            VARIANT v;
            VariantInit(&v);
            questionInHandler = succeeded(c.q->get_CurQuestion(&v.lVal)) ? v.lVal : -1;
        };
        row.fire(c);
        EXPECT_EQ(answered, QUARVEL_S_DEFERRED) << message.toStdString();
        EXPECT_NE(questionInHandler, 3);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !site.done.empty(); }, 10000));
        ASSERT_EQ(site.done.size(), 1u);
        EXPECT_EQ(site.done[0].member, QString::fromLatin1(row.member));
        EXPECT_EQ(site.done[0].result, S_OK) << site.done[0].message.toStdString();
        EXPECT_TRUE(row.done(c));
    }
}

// A server that answers a hand-in "handed in already" turns the test to its summary and tells
// the page once.
TEST(HostWaits, AHandInAnsweredHandedInAlreadyFiresOneSubmitEvent)
{
    PageSink sink;
    PageSite site;
    HostControl c;
    connectPage(c, sink, site);
    c.site.replies = {"ERROR:HANDEDIN"};
    c.call("SubmitTest", false, {});
    processPosted();
    EXPECT_EQ(sink.count(quarvel_event::OnSubmitTest), 1);
    EXPECT_TRUE(c.panel().ReviewMode);
}

// Loops the control did not open run with someone's work on the stack all the same: a menu of
// Qt's own, a box a page opened with a static function, the progress of an assignment print
// (its window belongs to the page's window). Under each, every member that would free or
// replace the problem, move, load or post is refused with the reason and changes nothing.
TEST(HostWaits, EveryMemberThatWouldChangeTheProblemIsRefusedUnderALoopTheControlDidNotOpen)
{
    struct Row {
        const char* loop;
        std::function<void(HostControl&, std::function<void()>)> run; // runs the loop, calling inside it
        const char* items = "/item";                                   // where the items come from
    };
    // The Graph Interactions window of the item's graph, opened as a click on the graph does.
    const auto interactions = [](HostControl& c) {
        TfrmInteractions::Register();
        auto* graph = dynamic_cast<TTDXXYGraph*>(c.panel().Problem()->FindObject(QStringLiteral("lines")));
        EXPECT_TRUE(graph);
        if (!graph)
            return static_cast<TfrmInteractions*>(nullptr);
        c.panel().Problem()->ShowInteractionsWindow(graph, graph->InlineControl());
        auto* window = dynamic_cast<TfrmInteractions*>(c.panel().Problem()->InteractionWindow());
        if (window)
            window->FrameMilliseconds = 0;
        return window;
    };
    const Row rows[] = {
        {"a menu of Qt's own",
         [](HostControl& c, std::function<void()> inside) {
             QMenu menu(&c.form());
             menu.addAction(QStringLiteral("Scroll here"));
             QTimer::singleShot(0, &menu, [&] {
                 inside();
                 menu.close();
             });
             menu.exec(QPoint(10, 10));
         }},
        {"a static message box",
         [](HostControl&, std::function<void()> inside) {
             QTimer::singleShot(0, [inside] {
                 inside();
                 if (QWidget* box = QApplication::activeModalWidget())
                     box->close();
             });
             QMessageBox::information(nullptr, QStringLiteral("Page"), QStringLiteral("A box of the page."));
         }},
        {"the loading of an assignment print",
         [](HostControl& c, std::function<void()> inside) {
             QTimer::singleShot(0, inside);
             c.call("PrintFull", false, {variantOf(QStringLiteral("preview"))});
         }},
        {"the Apply of the Graph Interactions window (a window of no parent)",
         [interactions](HostControl& c, std::function<void()> inside) {
             TfrmInteractions* window = interactions(c);
             ASSERT_TRUE(window && !window->Sliders.empty() && window->Sliders.front());
             window->Sliders.front()->setValue(window->Sliders.front()->value() == 0 ? 1 : 0);
             QTimer::singleShot(0, inside);
             window->ApplyParams();
         },
         "/slope"},
        {"an error box of the Graph Interactions window",
         [interactions](HostControl& c, std::function<void()> inside) {
             c.boxes.hookText = QStringLiteral("Error getting min value");
             c.boxes.hook = inside;
             interactions(c);
         },
         "/badslope"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.loop);
        HostControl c(threeItems, row.items);
        ASSERT_NE(c.panel().Problem(), nullptr);
        bool ran = false;
        row.run(c, [&] {
            ran = true;
            callEveryMember(c, "Refused: ");
        });
        EXPECT_TRUE(ran);
        processPosted();
        QString message;
        EXPECT_EQ(c.call("CurQuestion", true, {variantOf(std::int32_t(3))}, &message), S_OK) << message.toStdString();
    }
}

// A call that did nothing does not answer done: a print the student cancelled.
TEST(HostWaits, APrintTheStudentCancelledFails)
{
    HostControl c;
    QString message;
    {
        SCOPED_TRACE("a print the student cancelled");
        c.boxes.answerDialog(int(QDialog::Rejected));
        EXPECT_EQ(c.call("PrintProblem", false, {variantOf(QString())}, &message), DISP_E_EXCEPTION);
        EXPECT_TRUE(message.contains(QStringLiteral("cancelled"))) << message.toStdString();
    }
}

// The non-modal "Please try again." of a problem does not stand over the problem that takes
// its place: a move to another item (the item left is kept) and a load close it with the
// problem it was shown for, and the call does what it says.
TEST(HostWaits, TheFeedbackPopupOfAProblemLeftOrReplacedClosesWithIt)
{
    struct Row {
        const char* call;
        bool put;
        std::function<std::vector<VARIANT>(HostControl&)> args;
    };
    const Row rows[] = {
        {"CurQuestion", true, [](HostControl&) { return std::vector<VARIANT>{variantOf(std::int32_t(2))}; }},
        {"LoadProblem", false, [](HostControl& c) { return std::vector<VARIANT>{variantOf(c.site.url("/item?item=3"))}; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        // A homework: a wrong answer is told "Please try again." (a test tells nothing).
        HostControl c(R"(<HomeworkResults><ex id="1"/><ex id="2"/><ex id="3"/></HomeworkResults>)");
        ASSERT_NE(c.panel().Problem(), nullptr);
        c.answer(QStringLiteral("5"));
        c.panel().CheckAnswer();
        processPosted();
        const QPointer<QDialog> popup = c.panel().Problem()->OpenPopup();
        ASSERT_TRUE(popup && popup->isVisible() && !popup->isModal());
        const TTDXProblem* before = c.panel().Problem();
        QString message;
        EXPECT_EQ(c.call(row.call, row.put, row.args(c), &message), S_OK) << message.toStdString();
        processPosted();
        EXPECT_TRUE(popup.isNull() || !popup->isVisible());
        if (row.put) {
            EXPECT_NE(c.panel().Problem(), before);
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<QDialog*>(w) && w->isVisible()) << w->objectName().toStdString();
    }
}

// Closing stops an assignment print that is loading its items, as its Cancel does: the items
// left are not fetched one by one only to be cut and printed as notices, and the print fails
// as cancelled.
TEST(HostWaits, ClosingStopsTheLoadingOfAnAssignmentPrint)
{
    QByteArray list = "<testresults>";
    for (int i = 1; i <= 40; ++i)
        list += "<ex id=\"" + QByteArray::number(i) + "\"/>";
    HostControl c(list + "</testresults>");
    ASSERT_NE(c.panel().Problem(), nullptr);
    int notices = 0;
    static int* s_notices = nullptr;
    s_notices = &notices;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (s_notices && text.startsWith(QLatin1String("Printing the assignment: item")))
            ++*s_notices;
    });
    bool closed = false;
    QTimer::singleShot(0, [&] {
        c.form().BeginClosingUnattended();
        closed = true;
    });
    QString message;
    const HRESULT h = c.call("PrintFull", false, {variantOf(QStringLiteral("preview"))}, &message);
    qInstallMessageHandler(previous);
    s_notices = nullptr;
    EXPECT_TRUE(closed);
    EXPECT_EQ(h, DISP_E_EXCEPTION);
    EXPECT_TRUE(message.contains(QStringLiteral("cancelled"))) << message.toStdString();
    // The item under way when closing began at most.
    EXPECT_LE(notices, 1);
}
