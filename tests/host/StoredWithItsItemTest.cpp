// What is stored belongs to its item, through the control's members over a course server of the
// test's own: a result kept because its post failed is never posted for another item after a
// reload, the hand-in's own move stores the item it leaves with what was typed there, a hand-in
// carries the answer as it was typed (checked or not), a result the server refused as handed in
// is final (the move from a finished item goes ahead, the move from an unfinished one still
// stops), and a load whose store was refused fails.
#include "AssignmentSupport.h"
#include "MemberCall.h"

#include "common/ShownControls.h"
#include "equation/KvEqEditor.h"
#include "host/QuarvelX.h"
#include "host/QuarvelXControl.h"
#include "host/RIRPrinter.h"

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>

using namespace rir;
using namespace rir::com;
using namespace rirtest;

namespace {

QByteArray sampleProblem()
{
    QFile f(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The control as a host gets it (its members called through its dispatch interface), with the
// plain panel, over a loopback course server: the list given, its items the stand-in field
// problem (or, with `documents`, those documents), its posts answered by `reply` ("OK" when it
// gives nothing).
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
    {
        if (documents.empty())
            fields.emplace();
        site.documents = documents;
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
        TQuarvelX& f = form();
        setUpAssignmentForm(f, site, now);
        f.SubmitURL = site.url("/post");
        f.ServerParams = QStringLiteral("uid=7");
        const auto fire = panel().OnSubmitTestCallback;
        panel().OnSubmitTestCallback = [this, fire](TTDXProblemPanelBase* p) {
            ++submitted;
            fire(p);
        };
        site.setList(list);
        f.GetNavigationListURL = site.url("/list");
        f.StartLoading();
    }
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
