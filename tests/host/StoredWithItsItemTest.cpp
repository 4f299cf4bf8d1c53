// What is stored belongs to its item, through the control's members over a course server of the
// test's own: a result kept because its post failed is never posted for another item after a
// reload, the hand-in's own move stores the item it leaves with what was typed there, a hand-in
// carries the answer as it was typed (checked or not), a result the server refused as handed in
// is final (the move from a finished item goes ahead, the move from an unfinished one still
// stops, saying why in the window; the closing posts none of it), a load whose store was refused
// fails, every road that redraws the item in place posts a kept result first or stops (a host's
// load names it), the closing names only what its own tries failed, and a test item that cannot
// be shown as one is posted right every time. An item owns what the student did: a guided
// solution shown for it is a view that never posts itself as the item and never drops what the
// item keeps, an item that failed to load opens nothing of another's, a test item keeps its
// package, and an objective whose move stops stays as it was.
#include "AssignmentSupport.h"
#include "MemberCall.h"
#include "ZipMaker.h"

#include "common/ShownControls.h"
#include "equation/KvEqEditor.h"
#include "host/FormNavigation.h"
#include "host/QuarvelX.h"
#include "host/QuarvelXControl.h"
#include "host/RIRPrinter.h"
#include "problem/RIRObjectManager.h"

#include <QAbstractButton>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

using namespace rir;
using namespace rir::com;
using namespace rirtest;

namespace {

QByteArray sampleProblem()
{
    QFile f(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A problem with no answer box: a guided solution, or a test item that cannot be shown as one
// with `meta`.
QByteArray textProblem(const QString& text, const QString& meta = QString())
{
    return QStringLiteral("<rir>%2<windows><window name=\"w\"><step name=\"a\"><rvxml><document><text>%1</text>"
                          "</document></rvxml></step></window></windows><layout type=\"topbottom\"><frame window=\"w\"/>"
                          "</layout><controller><display step=\"a\"/></controller></rir>")
        .arg(text, meta)
        .toUtf8();
}

// How a course is set up beside its list: the documents of its items (none: the stand-in field
// problem), the stand-in field registered with them as well, the player's own panel (its bar and
// side strip) in place of the plain one.
struct CourseSetup {
    std::map<int, QByteArray> documents;
    bool fields = false;
    bool playersPanel = false;
};

// The control as a host gets it (its members called through its dispatch interface), with the
// plain panel, over a loopback course server: the list given (none: a single problem, the
// Source), its items the stand-in field problem (or, with `documents`, those documents), its
// posts answered by `reply` ("OK" when it gives nothing), a guided solution at /guided.
struct Course {
    std::optional<FieldKind> fields;
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope{boxes};
    AssignmentServer site;
    quint32 now = 1000;
    ComPtr<IQuarvel> q;
    std::mutex mutex;
    std::vector<std::string> bodies; // every post, as the server got it
    std::function<std::string(const std::string& body)> reply;
    int submitted = 0; // OnSubmitTest

    explicit Course(const QByteArray& list, const std::map<int, QByteArray>& documents = {})
        : Course(list, CourseSetup{documents, documents.empty(), false})
    {
    }
    Course(const QByteArray& list, const CourseSetup& setup)
    {
        if (setup.fields)
            fields.emplace();
        site.documents = setup.documents;
        if (!setup.playersPanel)
            QuarvelXControl::panelFactory() = [] { return new TTDXProblemPanelBase(); };
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(DllGetClassObject(&CLSID_QuarvelX, &IID_IClassFactory, factory.putVoid()), S_OK);
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IQuarvel, q.putVoid()), S_OK);
        QuarvelXControl::panelFactory() = nullptr;
        site.server.route("POST", "/post", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            bodies.push_back(req.body);
            res.set_content(reply ? reply(req.body) : std::string("OK"), "text/plain");
        });
        site.server.route("GET", "/guided", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(textProblem(QStringLiteral("Guided")).toStdString(), "text/xml");
        });
        TQuarvelX& f = form();
        setUpAssignmentForm(f, site, now);
        f.SubmitURL = site.url("/post");
        f.ServerParams = QStringLiteral("uid=7");
        const auto fire = panel().OnSubmitTestCallback;
        panel().OnSubmitTestCallback = [this, fire](TTDXProblemPanelBase* p) {
            ++submitted;
            fire(p);
        };
        if (list.isEmpty()) {
            f.Source = site.url("/item");
        } else {
            site.setList(list);
            f.GetNavigationListURL = site.url("/list");
        }
        f.StartLoading();
    }
    // Closes the control as a host does: its answer, the reason in lastReason.
    HRESULT close()
    {
        ComPtr<IQuarvelEmbed> embed;
        EXPECT_EQ(q->QueryInterface(IID_IQuarvelEmbed, embed.putVoid()), S_OK);
        const HRESULT h = embed->Close();
        lastReason = QuarvelXControl::lastErrorMessage();
        return h;
    }
    QString lastReason;
    ~Course()
    {
        q.reset();
        processPosted();
    }
    TQuarvelX& form() { return *static_cast<QuarvelXControl*>(q.get())->form(); }
    TTDXProblemPanelBase& panel() { return *form().Panel(); }
    void answer(const QString& text) { answerField(panel(), text); }
    void answerPostsWith(std::function<std::string(const std::string& body)> r)
    {
        std::lock_guard<std::mutex> lock(mutex);
        reply = std::move(r);
    }
    std::vector<std::string> posts()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return bodies;
    }
    // Calls a member by name as a host does: empty when it answered done, else its error.
    QString call(const char* name, bool put, std::vector<VARIANT> args = {})
    {
        QString message;
        const HRESULT h = callMember(*q.get(), name, put, std::move(args), &message);
        return h == S_OK ? QString() : message.isEmpty() ? QStringLiteral("failed") : message;
    }
    QString moveTo(int item) { return call("CurQuestion", true, {variantOf(std::int32_t(item))}); }
    QString loadAgain() { return call("LoadProblem", false, {variantOf(site.url("/list"))}); }
    // The stand-in field's answer checked as the student checks it (Check Answer).
    void check() { panel().CheckAnswer(); }
    // What the student types into the sample problem's perimeter box, unchecked.
    void typePerimeter(const QString& text)
    {
        ASSERT_TRUE(panel().Problem());
        auto* box = shownControl<TKvEqEditor>(*panel().Problem(), QStringLiteral("perim"));
        ASSERT_TRUE(box);
        box->setFocus();
        QTest::keyClicks(box, text);
    }
};

// The item a post is for: "item=N" of a test or homework, the id of a plain list's, "handin".
std::string itemOf(const std::string& body)
{
    if (param(body, QStringLiteral("result")) == QStringLiteral("1000") || param(body, QStringLiteral("item")) == QStringLiteral("0")
        || (body.find("item=") == std::string::npos && body.find("exerciseId=") == std::string::npos))
        return "handin";
    const QString item = param(body, QStringLiteral("item"));
    return (item.isEmpty() ? param(body, QStringLiteral("exerciseId")) : item).toStdString();
}

// The answer's code a post carries: a test's "correct", else "result".
QString codeOf(const std::string& body)
{
    const QString correct = param(body, QStringLiteral("correct"));
    return correct.isEmpty() ? param(body, QStringLiteral("result")) : correct;
}

QByteArray dataOf(const std::string& body)
{
    return QByteArray::fromPercentEncoding(param(body, QStringLiteral("data")).toUtf8());
}

const char* const notTaken = "ERROR:DB";

} // namespace

// Item 3 answered right, its post failing: a load over the assignment (its store failing again)
// names it and drops it. The list opened again never posts it for another item: not at the
// next move, not at the closing (a plain list loads every item into the one problem).
TEST(StoredWithItsItem, AKeptResultIsNeverPostedForAnotherItemAfterAReload)
{
    const struct {
        const char* kind;
        QByteArray list;
        std::string item3; // how the server knows item 3
    } kinds[] = {
        {"plain list", R"(<navigation><ex id="11"/><ex id="12"/><ex id="13"/></navigation>)", "13"},
        {"homework", R"(<HomeworkResults><ex id="11"/><ex id="12"/><ex id="13"/></HomeworkResults>)", "3"},
        {"test", R"(<testresults useplaintext="1"><ex id="11"/><ex id="12"/><ex id="13"/></testresults>)", "3"},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        size_t reloaded = 0;
        {
            Course c(kind.list);
            ASSERT_EQ(c.moveTo(3), QString());
            ASSERT_EQ(c.panel().CurrentIndex, 2);
            c.answerPostsWith([&kind](const std::string& body) { return itemOf(body) == kind.item3 ? notTaken : "OK"; });
            c.answer(QStringLiteral("2"));
            // A test's answer goes as the question is stored, the others' as the item is finished.
            if (c.panel().TestMode)
                EXPECT_NE(c.call("StoreQuestion", false), QString());
            else
                c.check();
            ASSERT_EQ(itemOf(c.posts().back()), kind.item3);
            ASSERT_EQ(codeOf(c.posts().back()), QStringLiteral("1"));
            const QString load = c.loadAgain();
            EXPECT_TRUE(load.startsWith(QStringLiteral("The result of item 3 could not be posted"))) << load.toStdString();
            EXPECT_TRUE(load.endsWith(QStringLiteral("The new content was opened all the same."))) << load.toStdString();
            ASSERT_EQ(c.panel().CurrentIndex, 0);
            reloaded = c.posts().size();
            c.answerPostsWith(nullptr);
            EXPECT_EQ(c.moveTo(2), QString());
            EXPECT_EQ(c.panel().CurrentIndex, 1);
            c.form().StoreOnDestroy();
            const auto posts = c.posts();
            for (size_t i = reloaded; i < posts.size(); ++i)
                EXPECT_NE(codeOf(posts[i]), QStringLiteral("1")) << "item 3's result posted for item " << itemOf(posts[i]);
        }
    }
}

// The hand-in goes to an item whose post failed before (a homework print's post of item 3): it
// first leaves the item shown as the student's own move leaves it, so what was typed there and
// never checked reaches the server; the hand-in stops at item 3 naming it, and the closing
// posts item 3.
TEST(StoredWithItsItem, TheHandInsOwnMoveStoresTheItemItLeavesWithWhatWasTyped)
{
    QTemporaryDir dir;
    const QByteArray problem = sampleProblem();
    Course c(R"(<HomeworkResults><ex id="1"/><ex id="2"/><ex id="3"/></HomeworkResults>)",
             {{1, problem}, {2, problem}, {3, problem}});
    ASSERT_TRUE(c.panel().Problem());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("print.pdf")));
    c.panel().Printer()->SetPrinter(&printer);
    c.panel().Printer()->OnPrintDialog = [](QPrinter&) { return true; };
    c.answerPostsWith([](const std::string& body) { return itemOf(body) == "3" ? notTaken : "OK"; });
    ASSERT_EQ(c.call("PrintFull", false, {variantOf(QString())}), QString());
    const size_t printed = c.posts().size();
    ASSERT_EQ(c.panel().CurrentIndex, 0);
    c.typePerimeter(QStringLiteral("17"));

    const QString handIn = c.call("SubmitTest", false);
    EXPECT_TRUE(handIn.startsWith(QStringLiteral("Nothing was handed in: The result of item 3 could not be posted")))
        << handIn.toStdString();
    EXPECT_EQ(c.panel().CurrentIndex, 2);
    EXPECT_EQ(c.submitted, 0);
    auto posts = c.posts();
    const auto item1 = std::find_if(posts.begin() + printed, posts.end(), [](const auto& b) { return itemOf(b) == "1"; });
    ASSERT_NE(item1, posts.end()) << "the hand-in's move stored item 1";
    EXPECT_EQ(param(*item1, QStringLiteral("result")), QStringLiteral("2"));
    EXPECT_TRUE(dataOf(*item1).contains("value=\"17\" name=\"perim\"")) << dataOf(*item1).toStdString();
    EXPECT_EQ(itemOf(posts.back()), "3");

    // The server takes posts again: the closing stores item 3.
    c.answerPostsWith(nullptr);
    const size_t before = posts.size();
    c.form().StoreOnDestroy();
    posts = c.posts();
    ASSERT_GT(posts.size(), before);
    EXPECT_EQ(itemOf(posts.back()), "3");
}

// A hand-in carries the answer the student typed and never checked, as ReviewData gives it: a
// homework's in the hand-in's data, a test's in the store the hand-in makes first.
TEST(StoredWithItsItem, AHandInCarriesTheAnswerAsItWasTyped)
{
    const struct {
        const char* kind;
        QByteArray list;
        std::string carrier; // the post that carries item 1's answer
    } kinds[] = {
        {"homework", R"(<HomeworkResults><ex id="1"/><ex id="2"/></HomeworkResults>)", "handin"},
        {"test", R"(<testresults useplaintext="1"><ex id="1"/><ex id="2"/></testresults>)", "1"},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        const QByteArray problem = sampleProblem();
        Course c(kind.list, {{1, problem}, {2, problem}});
        c.typePerimeter(QStringLiteral("4242"));
        EXPECT_EQ(c.call("SubmitTest", false), QString());
        EXPECT_EQ(c.submitted, 1);
        const auto posts = c.posts();
        const auto carrier =
            std::find_if(posts.begin(), posts.end(), [&kind](const auto& b) { return itemOf(b) == kind.carrier; });
        ASSERT_NE(carrier, posts.end());
        EXPECT_TRUE(dataOf(*carrier).contains("value=\"4242\" name=\"perim\"")) << dataOf(*carrier).toStdString();
        EXPECT_EQ(itemOf(posts.back()), "handin");
    }
}

// A result the server answers ERROR:HANDEDIN is final: never posted again by a move, a hand-in or
// the closing. The move from the finished item (homework) or within the list goes ahead; the
// move from an unfinished homework item whose own post gets that answer still stops. The words
// name the kind: a plain list has no hand-in, the server reports the item handed in.
TEST(StoredWithItsItem, AResultRefusedAsHandedInIsFinal)
{
    const struct {
        const char* kind;
        QByteArray list;
        QString words;
    } kinds[] = {
        {"homework", R"(<HomeworkResults><ex id="1"/><ex id="2"/><ex id="3"/></HomeworkResults>)",
         QStringLiteral("the server reports the homework already handed in")},
        {"plain list", R"(<navigation><ex id="1"/><ex id="2"/><ex id="3"/></navigation>)",
         QStringLiteral("the server reports the item already handed in")},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        Course c(kind.list);
        const bool homework = c.panel().HomeworkMode;
        c.answerPostsWith([](const std::string& body) { return itemOf(body) == "handin" ? "OK" : "ERROR:HANDEDIN"; });
        c.answer(QStringLiteral("2"));
        c.check();
        ASSERT_EQ(c.posts().size(), 1u);
        ASSERT_EQ(itemOf(c.posts().back()), "1");
        EXPECT_TRUE(c.form().LastHandedInRefusal.contains(kind.words)) << c.form().LastHandedInRefusal.toStdString();

        EXPECT_EQ(c.moveTo(2), QString());
        EXPECT_EQ(c.panel().CurrentIndex, 1);
        EXPECT_EQ(c.posts().size(), 1u) << "item 1 was not posted again";
        if (homework) {
            // Item 2 answered and left unfinished: its own post is refused, and the move stops.
            c.answer(QStringLiteral("5"));
            const QString stopped = c.moveTo(3);
            EXPECT_TRUE(stopped.startsWith(QStringLiteral("The move to item 3 stopped: ") + kind.words))
                << stopped.toStdString();
            EXPECT_EQ(c.panel().CurrentIndex, 1);
            EXPECT_EQ(itemOf(c.posts().back()), "2");
        } else {
            EXPECT_EQ(c.moveTo(3), QString());
            EXPECT_EQ(c.panel().CurrentIndex, 2);
        }
        c.form().StoreOnDestroy();
        const auto posts = c.posts();
        EXPECT_EQ(std::count_if(posts.begin(), posts.end(), [](const auto& b) { return itemOf(b) == "1"; }), 1);
    }
}

// A load over content whose store the server refused as handed in fails with the reason (the
// new content opened all the same), and neither the notice that the test was handed in nor the
// server's word reaches the content opened after it: its hand-in goes to the server.
TEST(StoredWithItsItem, ALoadWhoseStoreWasRefusedFails)
{
    const struct {
        const char* kind;
        QByteArray list;
        QString words;
    } kinds[] = {
        {"test", R"(<testresults useplaintext="1"><ex id="1"/><ex id="2"/></testresults>)",
         QStringLiteral("The result of item 1 was not taken: the server reports the test already handed in (it answered "
                        "\"ERROR:HANDEDIN\"). The new content was opened all the same.")},
        {"homework", R"(<HomeworkResults><ex id="1"/><ex id="2"/></HomeworkResults>)",
         QStringLiteral("The result of item 1 was not taken: the server reports the homework already handed in (it "
                        "answered \"ERROR:HANDEDIN\"). The new content was opened all the same.")},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        Course c(kind.list);
        c.answer(QStringLiteral("5"));
        c.answerPostsWith([](const std::string&) { return "ERROR:HANDEDIN"; });
        EXPECT_EQ(c.loadAgain(), kind.words);
        ASSERT_EQ(c.posts().size(), 1u);
        processPosted();
        EXPECT_EQ(c.submitted, 0);
        EXPECT_FALSE(c.panel().ReviewMode);
        EXPECT_EQ(c.panel().CurrentIndex, 0);

        c.answerPostsWith([](const std::string&) { return "OK"; });
        EXPECT_EQ(c.call("SubmitTest", false), QString());
        ASSERT_GE(c.posts().size(), 2u);
        EXPECT_EQ(itemOf(c.posts().back()), "handin");
        processPosted();
        EXPECT_EQ(c.submitted, 1);
    }
}

namespace {

// A content package: the stand-in field exercise and its guided solution.
QByteArray packageBytes()
{
    QTemporaryDir dir;
    const QString path =
        makeZip(dir, QStringLiteral("p.zip"),
                {{"_manifest.xml", manifest(R"(<file type="TDXEX" name="ex.xml"/><file type="tdxgs" name="gs.xml"/>)")},
                 {"ex.xml", fieldProblemXml(QStringLiteral("Ex"))},
                 {"gs.xml", textProblem(QStringLiteral("Guided"))}});
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The kinds of content whose item is redrawn in place, each item the package above: what the
// server calls item 1, and what the log and the student's words call it.
struct RedrawnKind {
    const char* kind;
    QByteArray list; // none: a single problem
    std::string item;
    QString label;
};
const RedrawnKind redrawnKinds[] = {
    {"homework", R"(<HomeworkResults><ex id="1"/><ex id="2"/></HomeworkResults>)", "1", QStringLiteral("item 1")},
    {"plain list", R"(<navigation><ex id="11"/><ex id="12"/></navigation>)", "11", QStringLiteral("item 1")},
    {"single problem", QByteArray(), "1", QStringLiteral("problem ex.xml")},
};

// The roads that let go of the item's state in place: each taken as the student or the host
// takes it, answering empty when it went on, else its error ("stopped" for a click's road that
// stopped). A student's road stops where its store fails; the host's load goes on. (Back to
// Exercise is Similar Exercise's road from a guided solution, which posts nothing of its own.)
struct RedrawingRoad {
    const char* road;
    bool students;
    std::function<QString(Course&)> take;
};
const RedrawingRoad redrawingRoads[] = {
    {"Similar Exercise", true, [](Course& c) { return c.panel().StartNewVersion() ? QString() : QStringLiteral("stopped"); }},
    {"Reload", true, [](Course& c) { return c.panel().ReloadProblem() ? QString() : QStringLiteral("stopped"); }},
    {"the guided solution's aide", true,
     [](Course& c) {
         const quint64 stopped = c.panel().RoadsStopped();
         c.panel().RequestLearningAide(QStringLiteral("guidedsolution"));
         return c.panel().RoadsStopped() != stopped ? QStringLiteral("stopped") : QString();
     }},
    {"OpenGuidedSolution()", true, [](Course& c) { return c.call("OpenGuidedSolution", false); }},
    {"StartOver()", true, [](Course& c) { return c.call("StartOver", false); }},
    {"LoadGuidedSolution(url)", false,
     [](Course& c) { return c.call("LoadGuidedSolution", false, {variantOf(c.site.url("/guided"))}); }},
};

CourseSetup packagedItems()
{
    const QByteArray package = packageBytes();
    return CourseSetup{{{0, package}, {1, package}, {2, package}, {11, package}, {12, package}}, true, false};
}

// Item 1 answered right, its post failing: the result is kept with the item (the student's check
// asked for it, no call did). The problem shown then.
TTDXProblem* answeredRightNotStored(Course& c, const RedrawnKind& kind)
{
    c.answerPostsWith([](const std::string&) { return notTaken; });
    c.answer(QStringLiteral("2"));
    c.check();
    TTDXProblem* p = c.panel().Problem();
    EXPECT_TRUE(p && p->IsComplete());
    EXPECT_FALSE(c.posts().empty());
    if (c.posts().empty() || !p)
        return p;
    EXPECT_EQ(itemOf(c.posts().back()), kind.item);
    EXPECT_EQ(codeOf(c.posts().back()), QStringLiteral("1"));
    EXPECT_EQ(p->UnpostedResult(), TTDXProblem::ResultCorrect);
    return p;
}

} // namespace

// Every road that redraws the item in place, with the server back: the kept result is posted
// first, as a move posts it, then the road goes on (a homework's new version posts its own
// not-complete result after it); the closing has nothing left to post or to name.
TEST(StoredWithItsItem, EveryRoadThatRedrawsTheItemPostsTheKeptResultFirst)
{
    for (const RedrawnKind& kind : redrawnKinds) {
        for (const RedrawingRoad& road : redrawingRoads) {
            SCOPED_TRACE(std::string(kind.kind) + ", " + road.road);
            Course c(kind.list, packagedItems());
            ASSERT_TRUE(c.panel().Problem());
            answeredRightNotStored(c, kind);
            c.answerPostsWith(nullptr);
            const size_t before = c.posts().size();
            EXPECT_EQ(road.take(c), QString());
            const auto posts = c.posts();
            ASSERT_GT(posts.size(), before) << "the kept result was posted";
            EXPECT_EQ(itemOf(posts[before]), kind.item);
            EXPECT_EQ(codeOf(posts[before]), QStringLiteral("1"));
            ASSERT_TRUE(c.panel().Problem());
            EXPECT_EQ(c.panel().Problem()->UnpostedResult(), TTDXProblem::NoUnpostedResult);
            // The road went on: the item redrawn, or its guided solution in its place.
            EXPECT_TRUE(c.panel().GuidedSolutionActive || !c.panel().Problem()->IsComplete());
            EXPECT_EQ(c.close(), S_OK) << c.lastReason.toStdString();
        }
    }
}

// The same roads while the server still fails: a student's road stops with the item as it was
// (its result still kept, the call failing naming it), and the closing posts it; the host's load
// goes on and names it in its error line, the item keeping it: the closing posts it too.
TEST(StoredWithItsItem, ARoadWhoseStoreFailsStopsOrNamesTheItem)
{
    for (const RedrawnKind& kind : redrawnKinds) {
        for (const RedrawingRoad& road : redrawingRoads) {
            SCOPED_TRACE(std::string(kind.kind) + ", " + road.road);
            Course c(kind.list, packagedItems());
            ASSERT_TRUE(c.panel().Problem());
            TTDXProblem* p = answeredRightNotStored(c, kind);
            const size_t before = c.posts().size();
            const QString error = road.take(c);
            ASSERT_GT(c.posts().size(), before) << "the kept result was tried";
            EXPECT_EQ(codeOf(c.posts()[before]), QStringLiteral("1"));
            const QString named = QStringLiteral("The result of %1 could not be posted").arg(kind.label);
            if (road.students) {
                EXPECT_TRUE(error == QStringLiteral("stopped") || error.startsWith(named)) << error.toStdString();
                EXPECT_EQ(c.panel().Problem(), p) << "the item stays as it was";
                EXPECT_TRUE(p->IsComplete());
                EXPECT_FALSE(c.panel().GuidedSolutionActive);
                EXPECT_EQ(p->UnpostedResult(), TTDXProblem::ResultCorrect);
                // The server back, the closing posts it.
                c.answerPostsWith(nullptr);
                const size_t closing = c.posts().size();
                EXPECT_EQ(c.close(), S_OK) << c.lastReason.toStdString();
                const auto posts = c.posts();
                ASSERT_GT(posts.size(), closing);
                EXPECT_EQ(itemOf(posts[closing]), kind.item);
                EXPECT_EQ(codeOf(posts[closing]), QStringLiteral("1"));
            } else {
                EXPECT_TRUE(error.startsWith(named)) << error.toStdString();
                EXPECT_TRUE(error.endsWith(QStringLiteral("The guided solution was opened all the same.")))
                    << error.toStdString();
                EXPECT_TRUE(c.panel().GuidedSolutionActive);
                c.answerPostsWith(nullptr);
                const size_t closing = c.posts().size();
                EXPECT_EQ(c.close(), S_OK) << c.lastReason.toStdString();
                const auto posts = c.posts();
                ASSERT_GT(posts.size(), closing) << "the item's kept result was posted at closing";
                EXPECT_EQ(itemOf(posts[closing]), kind.item);
                EXPECT_EQ(codeOf(posts[closing]), QStringLiteral("1"));
            }
        }
    }
}

// The closing names as not sent only what its own tries could not send, with its own reason:
// never the reason an earlier try left, and nothing when its tries were taken.
TEST(StoredWithItsItem, TheClosingNamesOnlyWhatItsOwnTriesFailed)
{
    for (const RedrawnKind& kind : redrawnKinds) {
        for (const bool takenAtClosing : {true, false}) {
            SCOPED_TRACE(std::string(kind.kind) + (takenAtClosing ? ", taken at closing" : ", refused at closing"));
            Course c(kind.list, packagedItems());
            ASSERT_TRUE(c.panel().Problem());
            answeredRightNotStored(c, kind);
            c.answerPostsWith([takenAtClosing](const std::string&) { return takenAtClosing ? "OK" : "ERROR:LATER"; });
            const size_t before = c.posts().size();
            const HRESULT closed = c.close();
            ASSERT_GT(c.posts().size(), before) << "the closing tried the kept result";
            if (takenAtClosing) {
                EXPECT_EQ(closed, S_OK) << c.lastReason.toStdString();
            } else {
                EXPECT_EQ(closed, S_FALSE);
                EXPECT_TRUE(c.lastReason.startsWith(QStringLiteral("The result of %1 could not be posted").arg(kind.label)))
                    << c.lastReason.toStdString();
                EXPECT_TRUE(c.lastReason.contains(QStringLiteral("ERROR:LATER"))) << c.lastReason.toStdString();
                EXPECT_FALSE(c.lastReason.contains(QLatin1String(notTaken))) << c.lastReason.toStdString();
            }
        }
    }
}

// A test item that cannot be shown as one (a socratic problem, meta notest) has one value, the
// right one, however often it is left and when the hand-in stores it.
TEST(StoredWithItsItem, ATestItemThatCannotBeShownAsOneIsPostedRightEveryTime)
{
    const struct {
        const char* why;
        QString meta;
    } rows[] = {
        {"socratic", QStringLiteral("<meta name=\"problemtype\" value=\"socratic\"/>")},
        {"notest", QStringLiteral("<meta name=\"notest\" value=\"yes\"/>")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        Course c(R"(<testresults useplaintext="1"><ex id="1"/><ex id="2"/></testresults>)",
                 CourseSetup{{{1, textProblem(QStringLiteral("One"), row.meta)}, {2, textProblem(QStringLiteral("Two"))}}});
        ASSERT_TRUE(c.panel().Problem());
        ASSERT_TRUE(c.panel().Problem()->NotTestItemLabel());
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(c.moveTo(2), QString());
            EXPECT_EQ(c.moveTo(1), QString());
            ASSERT_TRUE(c.panel().Problem());
            EXPECT_TRUE(c.panel().Problem()->NotTestItemLabel()) << "shown again as it was shown first";
            EXPECT_EQ(c.panel().Problem()->ObjectManager()->ControlCount(), 0);
        }
        EXPECT_EQ(c.call("SubmitTest", false), QString());
        int item1 = 0;
        for (const std::string& body : c.posts()) {
            if (itemOf(body) != "1")
                continue;
            ++item1;
            EXPECT_EQ(codeOf(body), QStringLiteral("1")) << body;
        }
        EXPECT_GE(item1, 4);
    }
}

// A homework the server reports handed in: a move from an unfinished item still posts its work
// and stops, and each time the student is told why in the window, in the move's own words; the
// Print button hides at once; the closing posts nothing the server refused.
TEST(StoredWithItsItem, AHomeworkHandedInElsewhereSaysWhyAMoveStoppedAndTheClosingPostsNothing)
{
    Course c(R"(<HomeworkResults><ex id="1"/><ex id="2"/><ex id="3"/><ex id="4"/></HomeworkResults>)",
             CourseSetup{{}, true, true});
    ASSERT_TRUE(c.panel().Problem());
    auto* print = c.panel().findChild<QWidget*>(QStringLiteral("btnPrint"));
    ASSERT_TRUE(print);
    EXPECT_TRUE(print->isVisibleTo(&c.panel()));
    c.answerPostsWith([](const std::string&) { return "ERROR:HANDEDIN"; });
    c.answer(QStringLiteral("5"));
    const QString words = QStringLiteral("the server reports the homework already handed in (it answered "
                                         "\"ERROR:HANDEDIN\").");
    const struct {
        const char* member;
        int value;
        int item; // the item moved to, from 1
    } moves[] = {{"CurQuestion", 2, 2}, {"CurQuestion", 3, 3}, {"ExerciseId", 4, 4}};
    size_t told = 0;
    for (const auto& move : moves) {
        SCOPED_TRACE(move.member);
        const QString stopped = QStringLiteral("The move to item %1 stopped: ").arg(move.item) + words;
        EXPECT_EQ(c.call(move.member, true, {variantOf(std::int32_t(move.value))}), stopped);
        EXPECT_EQ(c.panel().CurrentIndex, 0);
        EXPECT_EQ(itemOf(c.posts().back()), "1");
        const QStringList shown = c.boxes.messageTexts();
        ASSERT_EQ(size_t(shown.size()), told + 1) << shown.join(u'\n').toStdString();
        EXPECT_EQ(shown.last(), stopped);
        told = size_t(shown.size());
    }
    EXPECT_FALSE(print->isVisibleTo(&c.panel())) << "hidden with ShowPrint cleared";
    const size_t before = c.posts().size();
    c.close();
    EXPECT_EQ(c.posts().size(), before) << "the closing posted what the server refused as handed in";
}

// A put that clears ShowPrint hides the Print button at once, not at the next item's load.
TEST(StoredWithItsItem, ShowPrintClearedHidesThePrintButtonAtOnce)
{
    Course c(R"(<HomeworkResults><ex id="1"/><ex id="2"/></HomeworkResults>)", CourseSetup{{}, true, true});
    auto* print = c.panel().findChild<QWidget*>(QStringLiteral("btnPrint"));
    ASSERT_TRUE(print);
    EXPECT_TRUE(print->isVisibleTo(&c.panel()));
    EXPECT_EQ(c.call("ShowPrint", true, {variantOfBool(false)}), QString());
    EXPECT_FALSE(print->isVisibleTo(&c.panel()));
    EXPECT_EQ(c.call("ShowPrint", true, {variantOfBool(true)}), QString());
    EXPECT_TRUE(print->isVisibleTo(&c.panel()));
}

// The student's click on Similar Exercise whose store fails stops there, with the item as it
// was, and the click fails naming the item (the console's `click` answers that).
TEST(StoredWithItsItem, AClickOnSimilarExerciseWhoseStoreFailsFailsNamingTheItem)
{
    Course c(R"(<navigation><ex id="11"/><ex id="12"/></navigation>)", CourseSetup{{}, true, true});
    ASSERT_TRUE(c.panel().Problem());
    c.answerPostsWith([](const std::string&) { return notTaken; });
    c.answer(QStringLiteral("2"));
    c.check();
    TTDXProblem* p = c.panel().Problem();
    ASSERT_TRUE(p && p->IsComplete());
    auto* similar = c.panel().findChild<QAbstractButton*>(QStringLiteral("btnSimilarExercise"));
    ASSERT_TRUE(similar);
    ASSERT_TRUE(similar->isVisibleTo(&c.panel()));
    const size_t before = c.posts().size();
    similar->click();
    EXPECT_GT(c.posts().size(), before) << "the kept result was tried";
    const QStringList failed = c.form().property("studentWorkFailed").toStringList();
    ASSERT_FALSE(failed.isEmpty());
    EXPECT_TRUE(failed.last().startsWith(QStringLiteral("The result of item 1 could not be posted")))
        << failed.last().toStdString();
    EXPECT_EQ(c.panel().Problem(), p);
    EXPECT_TRUE(p->IsComplete());
    EXPECT_EQ(p->UnpostedResult(), TTDXProblem::ResultCorrect);
}

// A hand-in whose answer never came, the student quitting at its retry question: the closing's
// store finds the homework handed in, so the server may hold that hand-in. The closing says only
// that, once, and does not name the hand-in as not sent.
TEST(StoredWithItsItem, AHandInTheServerMayHoldIsNotNamedAsNotSentAtClosing)
{
    Course c(R"(<HomeworkResults><ex id="1"/><ex id="2"/></HomeworkResults>)");
    ASSERT_TRUE(c.panel().Problem());
    c.form().NetworkTimeoutMs = 300;
    c.answer(QStringLiteral("5"));
    // The hand-in's answer comes too late (the server holds it); every later post is refused.
    c.answerPostsWith([](const std::string& body) {
        if (itemOf(body) != "handin")
            return "ERROR:HANDEDIN";
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        return "OK";
    });
    // The student quits while the retry question is up.
    c.boxes.answerDialog([&c](QDialog&) {
        c.form().BeginClosingUnattended();
        return int(ui::ResultCancel);
    });
    EXPECT_NE(c.call("SubmitTest", false), QString());
    EXPECT_EQ(c.submitted, 0);
    // The server has taken the hand-in by the time the closing's store goes.
    QTest::qWait(1000);
    LogCapture log;
    c.close();
    const QString all = log.captured.join(u'\n');
    EXPECT_EQ(itemOf(c.posts().back()), "1") << "the closing's store";
    std::string seen;
    for (const std::string& body : c.posts())
        seen += body + "\n";
    EXPECT_FALSE(all.contains(QStringLiteral("These results could not be sent"))) << all.toStdString() << seen;
    EXPECT_EQ(all.count(QStringLiteral("so the server may hold that one")), 1) << all.toStdString();
}

namespace {

// The kinds of assignment whose item owns what the student did, each item the package above:
// what the server calls item 1 and item 2.
struct OwningKind {
    const char* kind;
    QByteArray list;
    std::string item1, item2;
};
const OwningKind owningKinds[] = {
    {"test", R"(<testresults useplaintext="1"><ex id="1"/><ex id="2"/></testresults>)", "1", "2"},
    {"homework", R"(<HomeworkResults><ex id="1"/><ex id="2"/></HomeworkResults>)", "1", "2"},
    {"plain list", R"(<navigation><ex id="11"/><ex id="12"/></navigation>)", "11", "12"},
};

// The roads that show a guided solution in place of the item's exercise, as the student or the
// host takes them: empty when the road answered done, else its error ("stopped" for the aide
// whose road stopped or whose own post failed).
struct GuidedRoad {
    const char* road;
    bool hosts;
    std::function<QString(Course&)> take;
};
const GuidedRoad guidedRoads[] = {
    {"LoadGuidedSolution(url)", true,
     [](Course& c) { return c.call("LoadGuidedSolution", false, {variantOf(c.site.url("/guided"))}); }},
    {"the guided solution's aide", false,
     [](Course& c) {
         const quint64 stopped = c.panel().RoadsStopped();
         c.panel().RequestLearningAide(QStringLiteral("guidedsolution"));
         return c.panel().RoadsStopped() != stopped ? QStringLiteral("stopped") : QString();
     }},
    {"OpenGuidedSolution()", false, [](Course& c) { return c.call("OpenGuidedSolution", false); }},
};

std::vector<std::string> codesOf(const std::vector<std::string>& posts, const std::string& item)
{
    std::vector<std::string> codes;
    for (const std::string& body : posts)
        if (itemOf(body) == item)
            codes.push_back(codeOf(body).toStdString());
    return codes;
}

// The items the navigation strip lists, and the one it frames as current.
std::pair<QList<int>, int> stripOf(TTDXProblemPanelBase& panel)
{
    auto* strip = panel.findChild<TFrmNavigation*>();
    if (!strip)
        return {};
    QList<int> listed;
    for (TNavButton* b : strip->Buttons())
        if (b->Item)
            listed << b->Item->Ordinal;
    return {listed, strip->Current()};
}

} // namespace

// Item 1 answered right (a test's answer typed, the others' checked); a guided solution shown
// for it is a view of the item: a test's typed answer is posted as item 1's before the guided
// solution shows, and neither the road, nor a move, nor the hand-in or the closing ever posts
// the guided solution as item 1's answer. A test's item comes back as it was left.
TEST(StoredWithItsItem, AGuidedSolutionIsAViewThatNeverPostsItselfAsTheItem)
{
    for (const OwningKind& kind : owningKinds) {
        for (const GuidedRoad& road : guidedRoads) {
            SCOPED_TRACE(std::string(kind.kind) + ", " + road.road);
            Course c(kind.list, packagedItems());
            ASSERT_TRUE(c.panel().Problem());
            const bool test = c.panel().TestMode;
            const bool homework = c.panel().HomeworkMode;
            c.answer(QStringLiteral("2"));
            if (!test)
                c.check();
            const size_t before = c.posts().size();
            EXPECT_EQ(road.take(c), QString());
            EXPECT_TRUE(c.panel().GuidedSolutionActive);
            if (test) {
                const auto posts = c.posts();
                ASSERT_GT(posts.size(), before) << "the typed answer was posted before the guided solution showed";
                EXPECT_EQ(itemOf(posts[before]), kind.item1);
                EXPECT_EQ(codeOf(posts[before]), QStringLiteral("1"));
                // Shown again, the item is its exercise with the answer as it was typed.
                EXPECT_EQ(c.moveTo(2), QString());
                EXPECT_EQ(c.moveTo(1), QString());
                ASSERT_TRUE(c.panel().Problem());
                EXPECT_FALSE(c.panel().Problem()->IsItemView());
                EXPECT_TRUE(c.panel().Problem()->AllInputsAnswered());
                EXPECT_EQ(c.call("SubmitTest", false), QString());
            }
            EXPECT_EQ(c.close(), S_OK) << c.lastReason.toStdString();
            // A homework's guided solution starts a new version (not complete, 2) of the item.
            const std::vector<std::string> allowed = homework ? std::vector<std::string>{"1", "2"}
                                                              : std::vector<std::string>{"1"};
            const auto codes = codesOf(c.posts(), kind.item1);
            ASSERT_FALSE(codes.empty());
            for (const std::string& code : codes)
                EXPECT_NE(std::find(allowed.begin(), allowed.end(), code), allowed.end())
                    << "item 1 posted with " << code;
            if (test) {
                EXPECT_EQ(codes.back(), "1");
            }
        }
    }
}

// An untouched homework item: its guided solution's new version posts "not complete" (2) while
// the server fails. The road answers the failure naming the item (the guided solution is open
// all the same); the item keeps the result, and the next move, the hand-in or the closing posts
// it with the server back.
TEST(StoredWithItsItem, AGuidedSolutionsOwnPostThatFailsStaysWithTheItem)
{
    const struct {
        const char* then;
        std::function<QString(Course&)> take;
    } thens[] = {
        {"the next move", [](Course& c) { return c.moveTo(2); }},
        {"the hand-in", [](Course& c) { return c.call("SubmitTest", false); }},
        {"the closing", [](Course& c) { return c.close() == S_OK ? QString() : c.lastReason; }},
    };
    for (const GuidedRoad& road : guidedRoads) {
        for (const auto& then : thens) {
            SCOPED_TRACE(std::string(road.road) + ", " + then.then);
            Course c(R"(<HomeworkResults><ex id="1"/><ex id="2"/></HomeworkResults>)", packagedItems());
            ASSERT_TRUE(c.panel().Problem());
            c.answerPostsWith([](const std::string&) { return notTaken; });
            const QString error = road.take(c);
            ASSERT_FALSE(c.posts().empty());
            EXPECT_EQ(itemOf(c.posts().back()), "1");
            EXPECT_EQ(codeOf(c.posts().back()), QStringLiteral("2"));
            EXPECT_TRUE(c.panel().GuidedSolutionActive);
            if (road.road == std::string("the guided solution's aide")) {
                EXPECT_EQ(error, QStringLiteral("stopped"));
            } else {
                EXPECT_TRUE(error.startsWith(QStringLiteral("The result of item 1 could not be posted")))
                    << error.toStdString();
                EXPECT_TRUE(error.endsWith(QStringLiteral("The guided solution was opened all the same.")))
                    << error.toStdString();
            }
            c.answerPostsWith(nullptr);
            const size_t before = c.posts().size();
            EXPECT_EQ(then.take(c), QString());
            const auto posts = c.posts();
            ASSERT_GT(posts.size(), before);
            EXPECT_EQ(itemOf(posts[before]), "1");
            EXPECT_EQ(codeOf(posts[before]), QStringLiteral("2"));
        }
    }
}

// Item 2's download fails: the panel holds no item's package then (nothing of item 1's), so
// OpenExercise fails naming item 2, no guided solution is offered, and nothing is posted as
// item 2.
TEST(StoredWithItsItem, OpenExerciseAfterAFailedDownloadFailsNamingTheItem)
{
    for (const OwningKind& kind : owningKinds) {
        SCOPED_TRACE(kind.kind);
        Course c(kind.list, packagedItems());
        ASSERT_TRUE(c.panel().Problem());
        ASSERT_TRUE(c.panel().CanOpenGuidedSolution());
        const QString item1File = c.panel().ContentFile;
        {
            std::lock_guard<std::mutex> lock(c.site.mutex);
            c.site.brokenItems.insert(std::stoi(kind.item2));
        }
        EXPECT_NE(c.moveTo(2), QString());
        ASSERT_EQ(c.panel().CurrentIndex, 1);
        const QString open = c.call("OpenExercise", false);
        EXPECT_TRUE(open.contains(QStringLiteral("Item 2"))) << open.toStdString();
        EXPECT_FALSE(c.panel().Problem()) << "item 1's exercise opened in item 2's place";
        EXPECT_FALSE(c.panel().CanOpenGuidedSolution());
        EXPECT_FALSE(c.panel().CanOpenSampleProblem());
        EXPECT_NE(c.panel().ContentFile, item1File);
        EXPECT_EQ(c.panel().GetMediaCount(QStringLiteral("video")), 0);
        c.close();
        EXPECT_TRUE(codesOf(c.posts(), kind.item2).empty()) << "something was posted as item 2";
    }
}

// A test whose items 1 and 3 are packages and item 2 a plain problem: each item keeps its
// package with its slot, so a guided solution is offered exactly where there is one to open,
// opens, and its exercise comes back, however often the items are walked.
TEST(StoredWithItsItem, ATestItemKeepsItsPackageWithItsSlot)
{
    const QByteArray package = packageBytes();
    Course c(R"(<testresults useplaintext="1"><ex id="1"/><ex id="2"/><ex id="3"/></testresults>)",
             CourseSetup{{{1, package}, {2, fieldProblemXml(QStringLiteral("Plain"))}, {3, package}}, true, false});
    ASSERT_TRUE(c.panel().Problem());
    for (int round = 0; round < 2; ++round) {
        for (const int item : {1, 2, 3}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", item " + std::to_string(item));
            EXPECT_EQ(c.moveTo(item), QString());
            const bool packaged = item != 2;
            EXPECT_EQ(c.panel().CanOpenGuidedSolution(), packaged);
            EXPECT_EQ(c.call("OpenGuidedSolution", false), QString());
            EXPECT_EQ(c.panel().GuidedSolutionActive, packaged);
            EXPECT_EQ(c.call("OpenExercise", false), QString());
            EXPECT_FALSE(c.panel().GuidedSolutionActive);
            ASSERT_TRUE(c.panel().Problem());
            EXPECT_FALSE(c.panel().Problem()->IsItemView());
        }
    }
    EXPECT_EQ(c.close(), S_OK) << c.lastReason.toStdString();
}

// ObjectiveId moves to the objective's first item of a plain list by the move every other move
// takes: a move that stops (the post of the item left failed: refused, or an empty reply) fails
// the put, leaving ObjectiveId, the strip and the item shown as they were, however often it is
// tried; with the server taking the post, the put moves.
TEST(StoredWithItsItem, AnObjectiveWhoseMoveStopsStaysAsItWas)
{
    const QByteArray list =
        R"(<navigation><ex id="11" objectiveid="0"/><ex id="12" objectiveid="0"/><ex id="13" objectiveid="1"/></navigation>)";
    const struct {
        const char* kind;
        const char* reply;
    } rows[] = {{"the post refused", notTaken}, {"an empty reply", ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        Course c(list, CourseSetup{{}, true, true});
        ASSERT_TRUE(c.panel().Problem());
        ASSERT_EQ(c.panel().ObjectiveId, 0);
        const auto strip = stripOf(c.panel());
        ASSERT_EQ(strip.first, (QList<int>{0, 1}));
        TTDXProblem* shown = c.panel().Problem();
        c.answerPostsWith([&row](const std::string&) { return row.reply; });
        // The item finished right, its post failing: the move from it posts it again first.
        c.answer(QStringLiteral("2"));
        c.check();
        for (int tries = 0; tries < 2; ++tries) {
            const QString put = c.call("ObjectiveId", true, {variantOf(std::int32_t(1))});
            EXPECT_TRUE(put.startsWith(QStringLiteral("The result of item 1 could not be posted"))) << put.toStdString();
            EXPECT_EQ(c.panel().ObjectiveId, 0);
            EXPECT_EQ(c.panel().CurrentIndex, 0);
            EXPECT_EQ(c.panel().Problem(), shown);
            EXPECT_EQ(stripOf(c.panel()), strip);
        }
        c.answerPostsWith(nullptr);
        EXPECT_EQ(c.call("ObjectiveId", true, {variantOf(std::int32_t(1))}), QString());
        EXPECT_EQ(c.panel().ObjectiveId, 1);
        EXPECT_EQ(c.panel().CurrentIndex, 2);
        EXPECT_EQ(stripOf(c.panel()).first, (QList<int>{2}));
        EXPECT_EQ(stripOf(c.panel()).second, 2);
    }
}
