// Host calls while the control waits for a server: every member that would free or replace
// the problem, move, load or post is refused with the reason during every kind of wait (a post
// under way, its retry question, its final dialog, a download), and changes nothing; members
// without such an effect keep working. Hand-ins during a post end in one hand-in, the test
// clock runs during a post, an essay grade lands on the item it was sent for, closing stops
// its clock while the retry question is up and cuts downloads, and the logs name what they
// mean.
#include "AssignmentSupport.h"

#include "host/QuarvelX.h"
#include "host/QuarvelXControl.h"
#include "platform/net/EventWait.h"

#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

using namespace rir;
using namespace rir::com;
using namespace rirtest;

namespace {

const QByteArray threeItems = R"(<testresults><ex id="1" points="2"/><ex id="2"/><ex id="3"/></testresults>)";

// Boxes from a script, and a hook that runs while a box of the given text is up.
class HookedBoxes : public ui::ScriptedUiService {
public:
    QString hookText;
    std::function<void()> hook;
    ui::DialogResult showMessageBox(const QString& text, const QString& caption, ui::MessageType type,
                                    ui::MessageButtons buttons, QWidget* parent) override
    {
        if (hook && text == hookText)
            std::exchange(hook, nullptr)();
        return ScriptedUiService::showMessageBox(text, caption, type, buttons, parent);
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

    explicit HostControl(const QByteArray& list = threeItems)
    {
        QuarvelXControl::panelFactory() = [] { return new TTDXProblemPanelBase(); };
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(DllGetClassObject(&CLSID_QuarvelX, &IID_IClassFactory, factory.putVoid()), S_OK);
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IQuarvel, q.putVoid()), S_OK);
        QuarvelXControl::panelFactory() = nullptr;
        // Posts: "/slow" holds the first one 600 ms, "/fail" refuses every one; both record.
        auto record = [this](const httplib::Request& req) {
            std::lock_guard<std::mutex> lock(mutex);
            const std::string item = param(req.body, QStringLiteral("item")).toStdString();
            items.push_back(item.empty() ? "handin" : item);
            bodies.push_back(req.body);
            return items.size();
        };
        site.server.route("POST", "/slow", [this, record](const httplib::Request& req, httplib::Response& res) {
            if (record(req) == 1)
                site.server.idle(600);
            res.set_content("OK", "text/plain");
        });
        site.server.route("POST", "/fail", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("ERROR:NOTNOW", "text/plain");
        });
        site.server.route("GET", "/slowitem", [this](const httplib::Request& req, httplib::Response& res) {
            site.server.idle(600);
            res.set_content(fieldProblemXml(QStringLiteral("Slow ") + QString::fromStdString(req.get_param_value("item")))
                                .toStdString(),
                            "text/xml");
        });
        TQuarvelX& f = form();
        setUpAssignmentForm(f, site, now);
        site.setList(list);
        f.GetNavigationListURL = site.url("/list");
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
        BSTR n = toBstr(QString::fromLatin1(name));
        DISPID id = 0;
        EXPECT_EQ(q->GetIDsOfNames(IID_NULL, &n, 1, 0, &id), S_OK) << name;
        SysFreeString(n);
        std::reverse(args.begin(), args.end());
        DISPID putId = DISPID_PROPERTYPUT;
        DISPPARAMS params{args.data(), nullptr, std::uint32_t(args.size()), 0};
        if (put) {
            params.rgdispidNamedArgs = &putId;
            params.cNamedArgs = 1;
        }
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO e{};
        std::uint32_t err = 0;
        const HRESULT h = q->Invoke(id, IID_NULL, 0, put ? DISPATCH_PROPERTYPUT : DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                    &params, &result, &e, &err);
        if (message)
            *message = fromBstr(e.bstrDescription);
        clearExcepInfo(&e);
        VariantClear(&result);
        for (VARIANT& v : args)
            VariantClear(&v);
        return h;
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

} // namespace

// The members that free or replace the problem, move, load or post, each called during each
// kind of wait: refused with the reason before anything changes; the wait's own road ends as
// it would have; the members with no such effect answer as always.
TEST(HostWaits, EveryMemberThatWouldChangeTheProblemIsRefusedDuringEveryWait)
{
    struct Member {
        const char* name;
        bool put;
        std::function<std::vector<VARIANT>(HostControl&)> args;
    };
    const std::vector<Member> refused = {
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
    };
    const std::vector<Member> harmless = {
        {"ClearInputs", false, [](HostControl&) { return std::vector<VARIANT>{}; }},
        {"OpenSampleProblem", false, [](HostControl&) { return std::vector<VARIANT>{}; }},
        {"ShowVideo", true, [](HostControl&) { return std::vector<VARIANT>{variantOfBool(true)}; }},
        {"ProblemType", false, [](HostControl&) { return std::vector<VARIANT>{}; }},
        {"SubmitURL", false, [](HostControl&) { return std::vector<VARIANT>{}; }},
    };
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
            const Snapshot before{c.panel().CurrentIndex, c.panel().Problem(), c.form().Source, c.panel().ObjectiveId,
                                  c.site.posts().size(), c.panel().GuidedSolutionActive};
            for (const Member& m : refused) {
                QString message;
                const HRESULT h = c.call(m.name, m.put, m.args(c), &message);
                EXPECT_EQ(h, DISP_E_EXCEPTION) << m.name;
                EXPECT_TRUE(message.startsWith(QLatin1String(row.reason))) << m.name << ": " << message.toStdString();
                const Snapshot after{c.panel().CurrentIndex, c.panel().Problem(), c.form().Source,
                                     c.panel().ObjectiveId, c.site.posts().size(), c.panel().GuidedSolutionActive};
                EXPECT_TRUE(after == before) << m.name << " changed what the wait works on";
            }
            for (const Member& m : harmless) {
                QString message;
                EXPECT_EQ(c.call(m.name, m.put, m.args(c), &message), S_OK) << m.name << ": " << message.toStdString();
            }
        };
        switch (row.wait) {
        case Wait::PostUnderWay:
            c.form().SubmitURL = c.site.url("/slow");
            once(&c.form(), [&] { return c.form().Exchanging(); }, callAll);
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
        for (HRESULT h : answers)
            EXPECT_EQ(h, S_OK);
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
    EXPECT_EQ(f.panel().Problem()->UnpostedResult, TTDXProblem::NoUnpostedResult);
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
