// What a course server keeps and what the player reports, worked through the player program as a
// course server would: the student's saved work (review data) that could not be read is never
// replaced, review data kept are written back byte for byte, a hand-in the server did not take
// is none, calls answer what they did, and the run's exit status says what failed.
#include "HostTestSupport.h"

#include "PlayerRun.h"
#include "TestServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

using namespace rirtest;

namespace {

QByteArray sampleProblem()
{
    QFile f(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The saved work of the sample problem as the server holds it: the values drawn and an answer
// typed into the perimeter's box.
const QByteArray SavedWork = "<kvxreviewdata version=\"1.0\" state=\"waitinginput\" step=\"fence\" tries=\"1\" "
                             "attempted=\"1\">\r\n  <data value=\"7\" name=\"len\"/>\r\n  <data value=\"5\" "
                             "name=\"wid\"/>\r\n  <data value=\"23\" name=\"perim\"/>\r\n  <data value=\"\" "
                             "name=\"area\"/>\r\n</kvxreviewdata>";

// The value of a form field of a post's body, its bytes as they were encoded.
std::optional<QByteArray> formField(const std::string& body, const char* name)
{
    const QByteArray wanted = QByteArray(name) + '=';
    for (const QByteArray& part : QByteArray::fromStdString(body).split('&'))
        if (part.startsWith(wanted))
            return QByteArray::fromPercentEncoding(part.mid(wanted.size()));
    return std::nullopt;
}

// A course server of the test's own: a homework (or test, or plain) list of copies of one
// problem (the sample problem unless another is given), each item's saved work as the server
// holds it (what a post's data field carries replaces it), and, for the items that have one,
// the fault with which the fetch of the saved work is answered.
class CourseServer {
public:
    using Fault = std::function<void(httplib::Response&)>;

    explicit CourseServer(int items, const char* root = "HomeworkResults", const char* attributes = "",
                          const QByteArray& problem = sampleProblem())
        : m_problem(problem)
    {
        QByteArray list = "<" + QByteArray(root) + QByteArray(attributes) + ">";
        for (int i = 1; i <= items; ++i)
            list += "<ex id=\"" + QByteArray::number(i) + "\"/>";
        list += "</" + QByteArray(root) + ">";
        server.route("GET", "/list", [list](const httplib::Request&, httplib::Response& res) {
            res.set_content(list.toStdString(), "text/xml");
        });
        server.route("GET", "/ex", [this](const httplib::Request& req, httplib::Response& res) {
            // A test's or homework's item by its position, a plain list's by its id.
            const int item = std::stoi(req.get_param_value(req.has_param("item") ? "item" : "exerciseId"));
            if (item == SlowItem) {
                server.idle();
                return;
            }
            res.set_content(m_problem.toStdString(), "text/xml");
        });
        server.route("GET", "/results", [this](const httplib::Request& req, httplib::Response& res) {
            const int item = std::stoi(req.get_param_value("item"));
            Fault fault;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (auto it = faults.find(item); it != faults.end())
                    fault = it->second;
                if (!fault)
                    res.set_content(held[item].toStdString(), "text/xml");
            }
            if (fault)
                fault(res);
        });
        server.route("POST", "/post", [this](const httplib::Request& req, httplib::Response& res) {
            if (PostFault && PostFault(req.body, res))
                return;
            const std::optional<QByteArray> item = formField(req.body, "item");
            const std::optional<QByteArray> data = formField(req.body, "data");
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (item && data && Reply.rfind("OK", 0) == 0)
                    held[item->toInt()] = *data;
            }
            res.status = ReplyStatus;
            res.set_content(Reply, "text/plain");
        });
        server.start();
    }

    QString url(const char* path) const { return server.url(QString::fromLatin1(path)); }
    // The parameters of a page that opens the list from this server.
    QStringList params() const
    {
        return {QStringLiteral("GetNavigationListURL=") + url("/list"), QStringLiteral("GetExerciseURL=") + url("/ex"),
                QStringLiteral("GetResultsURL=") + url("/results"), QStringLiteral("SubmitURL=") + url("/post")};
    }
    QByteArray heldFor(int item)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return held[item];
    }
    // How many requests for `path` (with `query`, when given) came.
    size_t count(const std::string& path, const std::string& query = std::string()) const
    {
        size_t n = 0;
        for (const SeenRequest& r : server.requests())
            if (r.path == path && (query.empty() || r.query == query))
                ++n;
        return n;
    }
    std::vector<std::string> postBodies() const
    {
        std::vector<std::string> bodies;
        for (const SeenRequest& r : server.requests())
            if (r.path == "/post")
                bodies.push_back(r.body);
        return bodies;
    }

    TestServer server;
    std::map<int, QByteArray> held;
    std::map<int, Fault> faults;
    std::string Reply = "OK";
    int ReplyStatus = 200;
    int SlowItem = 0; // an item whose content never comes
    // Answers a post in its own way (true), else the post is answered with Reply; runs on the
    // server's thread.
    std::function<bool(const std::string& body, httplib::Response&)> PostFault;

private:
    QByteArray m_problem;
    std::mutex m_mutex;
};

// Runs the player until it ends by itself, feeding its standard input: each step's lines once
// its condition holds (at once without one). Both outputs are read together.
struct Feed {
    std::function<bool()> ready;
    QByteArray lines;
};
PlayerRun runFed(const QStringList& args, const std::vector<Feed>& feeds)
{
    QProcess p;
    p.setProcessEnvironment(playerEnvironment());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(RIR_PLAYER_PATH), args);
    PlayerRun r;
    if (!p.waitForStarted(30000))
        return r;
    QByteArray out;
    for (const Feed& feed : feeds) {
        QDeadlineTimer guard(120000);
        while (feed.ready && !feed.ready() && !guard.hasExpired() && p.state() == QProcess::Running) {
            p.waitForReadyRead(50);
            out += p.readAll();
        }
        p.write(feed.lines);
        p.waitForBytesWritten(10000);
    }
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.errors = QStringLiteral("timed out");
    }
    out += p.readAll();
    r.exitCode = p.exitCode();
    r.lines = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    return r;
}

bool hasLineStarting(const PlayerRun& r, const QString& start)
{
    return std::any_of(r.lines.begin(), r.lines.end(), [&](const QString& l) { return l.startsWith(start); });
}

} // namespace

// Saved work that could not be read is never replaced: whether its fetch got no answer before
// the student quit, was cut (also where no length tells it was), answered 404, was too large,
// or brought review data that do not read, the server still holds item 1's saved work after
// the closing, a move to the next item and a print of the assignment; the log says why, and
// the run exits with 1 (unless the student's own quit cut the fetch).
TEST(SavedWork, SavedWorkThatWasNotReadIsNeverReplaced)
{
    const QByteArray notWellFormed = "<kvxreviewdata version=\"1.0\"><data value=\"7\" name=\"len\"></kvxreviewdata>";
    struct Fault {
        const char* what;
        QByteArray held;          // what the server holds for item 1
        CourseServer::Fault fault; // how the fetch of it is answered (none: with what is held)
        bool quitDuringFetch;     // the student quits while the fetch waits
    };
    TestServer* current = nullptr; // the server of the row, for a reply that waits for its end
    const Fault faults[] = {
        {"never answered, then quit", SavedWork,
         [&current](httplib::Response& res) {
             current->idle();
             res.status = 500;
         },
         true},
        {"cut in the middle", SavedWork,
         [](httplib::Response& res) {
             res.set_content_provider(100000, "text/xml", [](size_t offset, size_t, httplib::DataSink& sink) {
                 if (offset > 0)
                     return false; // the connection closes in the middle of the body
                 return sink.write(SavedWork.constData(), 40);
             });
         },
         false},
        {"404", SavedWork,
         [](httplib::Response& res) {
             res.status = 404;
             res.set_content("not here", "text/plain");
         },
         false},
        {"too large (70 MB)", SavedWork,
         [&current](httplib::Response& res) {
             res.set_content_provider(70u * 1024 * 1024, "text/xml",
                                      [&current](size_t, size_t length, httplib::DataSink& sink) {
                                          static const std::string block(65536, ' ');
                                          return !current->stopping &&
                                                 sink.write(block.data(), std::min(length, block.size()));
                                      });
         },
         false},
        {"not well formed", notWellFormed, nullptr, false},
        // With no length the connection's end ends the body: what came is all there is.
        {"cut with no length (the connection closed)", SavedWork,
         [](httplib::Response& res) {
             res.set_content_provider("text/xml", [](size_t, httplib::DataSink& sink) {
                 sink.write(SavedWork.constData(), 40);
                 sink.done();
                 return true;
             });
         },
         false},
    };
    struct Action {
        const char* what;
        QStringList params;    // beside the server's
        const char* lines;
        const char* answered;  // the line that tells the action's call was done
    };
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("print.pdf"));
    const Action actions[] = {
        {"closing", {}, "quit\n", nullptr},
        {"moving on", {}, "CurQuestion = 2\nquit\n", "CurQuestion = 2"},
        // The print loads item 1, which the student never opened.
        {"printing", {QStringLiteral("CurQuestion=2"), QStringLiteral("--print-to"), pdf}, "PrintFull(\"\")\nquit\n",
         "PrintFull: done"},
    };
    for (const Fault& fault : faults) {
        for (const Action& action : actions) {
            if (fault.quitDuringFetch && action.lines != actions[0].lines)
                continue;
            SCOPED_TRACE(std::string(fault.what) + ", " + action.what);
            CourseServer course(3);
            current = &course.server;
            course.held[1] = fault.held;
            if (fault.fault)
                course.faults[1] = fault.fault;
            const QStringList args = course.params() + action.params;
            const PlayerRun r =
                fault.quitDuringFetch
                    ? runFed(args, {{[&] { return course.count("/results", "item=1") > 0; }, action.lines}})
                    : runPlayer(args + QStringList{QStringLiteral("--script"),
                                                   writeFile(dir, QStringLiteral("lines.txt"), action.lines)});
            const std::string log = r.lines.join(u'\n').toStdString() + r.errors.toStdString();
            course.server.stop();
            EXPECT_EQ(course.heldFor(1), fault.held) << log;
            if (action.answered) {
                EXPECT_TRUE(r.lines.contains(QString::fromLatin1(action.answered))) << log;
            }
            // A fetch the student's own quit cut lost nothing: the log says so, and it fails
            // nothing.
            const QString said = QStringLiteral("The saved work of item 1 could not be read: ");
            EXPECT_TRUE(hasLineStarting(r, fault.quitDuringFetch ? said : QStringLiteral("error: ") + said)) << log;
            EXPECT_EQ(r.exitCode, fault.quitDuringFetch ? 0 : 1) << log;
        }
    }
}

// The saved work that arrives is what the closing posts back once nothing was answered: review
// data read go back as the very bytes that came (their line ends, their time stamp), not as
// their text decoded and written again; review data refused whole (Latin-1, binary) are never
// posted, not even as the bytes that came: the server keeps them.
TEST(SavedWork, KeptReviewDataArePostedBackByteForByte)
{
    QByteArray binary;
    for (int i = 0; i < 2048; ++i)
        binary += char(i * 7 % 256);
    const struct {
        const char* what;
        QByteArray held;
        bool refused;
    } rows[] = {
        {"review data read", SavedWork, false},
        {"Latin-1 text", QByteArray("<kvxreviewdata version=\"1.0\"><data value=\"12\xe9\xff\" name=\"len\"/>"
                                    "</kvxreviewdata>"),
         true},
        {"2,048 binary bytes", binary, true},
    };
    QTemporaryDir dir;
    const QString quit = writeFile(dir, QStringLiteral("quit.txt"), "quit\n");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CourseServer course(1);
        course.held[1] = row.held;
        const PlayerRun r = runPlayer(course.params() + QStringList{QStringLiteral("--script"), quit});
        course.server.stop();
        const std::vector<std::string> posts = course.postBodies();
        EXPECT_EQ(course.heldFor(1), row.held);
        if (row.refused) {
            EXPECT_TRUE(posts.empty()) << r.lines.join(u'\n').toStdString();
            continue;
        }
        ASSERT_EQ(posts.size(), 1u) << r.lines.join(u'\n').toStdString();
        EXPECT_EQ(formField(posts[0], "data"), std::optional<QByteArray>(row.held));
    }
}

// Try Again on the notice over an item whose saved work was not read fetches it again: the
// item shows the saved answers, and nothing was posted in between.
TEST(SavedWork, TryAgainFetchesTheSavedWorkAgain)
{
    CourseServer course(2);
    course.held[1] = SavedWork;
    std::atomic<int> fetches{0};
    course.faults[1] = [&fetches](httplib::Response& res) {
        if (fetches++ == 0) {
            res.status = 404;
            return;
        }
        res.set_content(SavedWork.toStdString(), "text/xml");
    };
    QTemporaryDir dir;
    const QString lines = writeFile(dir, QStringLiteral("lines.txt"), "click Try Again\nReviewData\nquit\n");
    const PlayerRun r = runPlayer(course.params() + QStringList{QStringLiteral("--script"), lines});
    course.server.stop();
    const QString all = r.lines.join(u'\n');
    EXPECT_EQ(fetches.load(), 2) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("<data value=\"\"23\"\" name=\"\"perim\"\"/>"))) << all.toStdString();
    // The fetch that failed first did not stay failed: the run fails for nothing.
    EXPECT_EQ(r.exitCode, 0) << all.toStdString();
}

// A homework hand-in that the server did not take (every try answered 500) is none: the page
// hears no OnSubmitTest, the assignment stays open, the call fails with the reason, and the run
// exits with 1.
TEST(SavedWork, AHomeworkHandInTheServerDidNotTakeFailsItsCall)
{
    CourseServer course(3);
    course.Reply = "Internal error";
    course.ReplyStatus = 500;
    QTemporaryDir dir;
    const QString lines = writeFile(dir, QStringLiteral("lines.txt"), "SubmitTest()\nReviewMode\nquit\n");
    const PlayerRun r = runPlayer(course.params() + QStringList{QStringLiteral("--script"), lines});
    course.server.stop();
    const QString all = r.lines.join(u'\n');
    size_t handIns = 0;
    for (const std::string& body : course.postBodies())
        handIns += body.find("result=1000") != std::string::npos;
    EXPECT_EQ(handIns, 3u) << all.toStdString();
    EXPECT_TRUE(r.lines.contains(QStringLiteral("error: SubmitTest: The result of the hand-in could not be posted to %1: "
                                                "the server answered 500 (the server failed) (0x80020009)")
                                     .arg(course.url("/post"))))
        << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("event OnSubmitTest("))) << all.toStdString();
    EXPECT_TRUE(r.lines.contains(QStringLiteral("ReviewMode -> False"))) << all.toStdString();
    EXPECT_EQ(r.exitCode, 1);
}

// Calls that did not do what they ask answer error with the reason (and so the run exits with
// 1): an item id moved to where there is no list, a hand-in after the server said the test was
// handed in already.
TEST(SavedWork, ACallAnswersWhatItDid)
{
    QTemporaryDir dir;
    const QString problem = writeFile(dir, QStringLiteral("p.xml"), problemXml());
    QByteArray big = "<navigation>";
    for (int i = 1; i <= 5001; ++i)
        big += "<ex id=\"" + QByteArray::number(i) + "\" idalias=\"p.xml\"/>";
    const QString bigList = writeFile(dir, QStringLiteral("big.xml"), big + "</navigation>");
    QFile::copy(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"), dir.filePath(QStringLiteral("item.xml")));
    const QString test = writeFile(dir, QStringLiteral("test.xml"),
                                   "<testresults><ex id=\"1\" idalias=\"item.xml\"/><ex id=\"2\" idalias=\"item.xml\"/>"
                                   "</testresults>");
    TestServer handedIn;
    handedIn.route("POST", "/post", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ERROR:HANDEDIN", "text/plain");
    });
    handedIn.start();
    const struct {
        const char* what;
        QStringList args;
        QByteArray lines;
        QString answer;
    } rows[] = {
        {"ExerciseId on a single problem", {QStringLiteral("Source=") + problem}, "ExerciseId = 5\n",
         QStringLiteral("error: ExerciseId: The content is a single problem; no item has the id 5. (0x80020009)")},
        {"ExerciseId after a list that was refused", {QStringLiteral("LocalAssignment=") + bigList}, "ExerciseId = 2500\n",
         QStringLiteral("error: ExerciseId: The assignment's list was not read; no item has the id 2500. (0x80020009)")},
        {"SubmitTest after the server said ERROR:HANDEDIN",
         {QStringLiteral("LocalAssignment=") + test, QStringLiteral("SubmitURL=") + handedIn.url(QStringLiteral("/post"))},
         "CurQuestion = 2\nSubmitTest()\n",
         QStringLiteral("error: SubmitTest: Nothing was handed in: the server reports the test already handed in (it "
                        "answered \"ERROR:HANDEDIN\"). (0x80020009)")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString script = writeFile(dir, QStringLiteral("lines.txt"), row.lines + "quit\n");
        const PlayerRun r = runPlayer(row.args + QStringList{QStringLiteral("--script"), script});
        EXPECT_TRUE(r.lines.contains(row.answer)) << r.lines.join(u'\n').toStdString();
        EXPECT_EQ(r.exitCode, 1);
    }
}

// What arrived with NUL or other control bytes is quoted whole, the bytes shown as escapes: a
// post's reply in the reason of the move that failed; a console value with a NUL is refused.
TEST(SavedWork, ReasonsQuoteNulAndControlBytesAsEscapes)
{
    QTemporaryDir dir;
    QFile::copy(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"), dir.filePath(QStringLiteral("item.xml")));
    const QString list = writeFile(dir, QStringLiteral("list.xml"),
                                   "<HomeworkResults><ex id=\"1\" idalias=\"item.xml\"/><ex id=\"2\" idalias=\"item.xml\"/>"
                                   "</HomeworkResults>");
    const struct {
        std::string reply;
        const char* shown;
    } replies[] = {
        {std::string("\0\xff<html>oops</html>", 19), "\\x00\\xFF<html>oops</html>"},
        {std::string("O\0K", 3), "O\\x00K"},
    };
    const QString move = writeFile(dir, QStringLiteral("move.txt"), "CurQuestion = 2\nquit\n");
    for (const auto& row : replies) {
        SCOPED_TRACE(row.shown);
        TestServer server;
        server.route("POST", "/post", [&row](const httplib::Request&, httplib::Response& res) {
            res.set_content(row.reply, "text/plain");
        });
        server.start();
        const PlayerRun r = runPlayer({QStringLiteral("LocalAssignment=") + list,
                                       QStringLiteral("SubmitURL=") + server.url(QStringLiteral("/post")),
                                       QStringLiteral("--script"), move});
        EXPECT_TRUE(r.lines.contains(QStringLiteral("error: CurQuestion: The result of item 1 (item.xml) could not be posted to %1: "
                                                    "the server did not accept the result (it answered \"%2\") "
                                                    "(0x80020009)")
                                         .arg(server.url(QStringLiteral("/post")), QString::fromLatin1(row.shown))))
            << r.lines.join(u'\n').toStdString();
    }
    // A console value with a NUL would reach the control cut at it: the line is refused.
    const PlayerRun r = runPlayer({QStringLiteral("Source=") + dir.filePath(QStringLiteral("item.xml"))}, QString(), {},
                                  QByteArray("LoadProblem(\"item.xml\0other.xml\")\nquit\n", 38));
    EXPECT_TRUE(r.lines.contains(QStringLiteral("error: a console line cannot hold a NUL byte; it was not run: "
                                                "LoadProblem(\"item.xml\\x00other.xml\")")))
        << r.lines.join(u'\n').toStdString();
    EXPECT_FALSE(hasLineStarting(r, QStringLiteral("LoadProblem")));
    EXPECT_EQ(r.exitCode, 1);
}

// A print that closing cancels while it loads the items names no item as printed with its
// loading-error notice: nothing was printed, and the call says that the closing cut it.
TEST(SavedWork, APrintCancelledByClosingNamesNoItemAsPrinted)
{
    CourseServer course(4, "testresults");
    course.SlowItem = 3;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("print.pdf"));
    const PlayerRun r = runFed(course.params() + QStringList{QStringLiteral("--print-to"), pdf},
                               {{nullptr, "PrintFull(\"\")\n"},
                                {[&] { return course.count("/ex", "item=3") > 0; }, "quit\n"}});
    course.server.stop();
    const QString all = r.lines.join(u'\n');
    EXPECT_TRUE(r.lines.contains(QStringLiteral("error: PrintFull: the control's closing began while this call was "
                                                "under way (BeginCloseUnattended() was called); the call's work was cut "
                                                "short (The print was cancelled; nothing was printed.) (0x80020009)")))
        << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("could not be loaded"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("printed in its place"))) << all.toStdString();
    EXPECT_EQ(r.exitCode, 1);
}

namespace {

// Whether a post is a hand-in: a homework's carries result=1000, a test's neither an item nor
// an answer (a plain list's answers carry the item's id).
bool isHandIn(const std::string& body)
{
    return body.find("result=1000") != std::string::npos
        || (body.find("correct=") == std::string::npos && body.find("item=") == std::string::npos
            && body.find("exerciseId=") == std::string::npos);
}

size_t linesEqual(const PlayerRun& r, const QString& line)
{
    return size_t(r.lines.count(line));
}

// A problem the student finishes with Continue: a text to read, then the end.
QByteArray readAndContinueProblem()
{
    return "<rir><objects/><windows><window name=\"w\"><step name=\"a\" pause=\"1\"><rvxml><document><text>Read "
           "this.</text></document></rvxml></step><step name=\"b\"><rvxml><document><text>Done.</text></document>"
           "</rvxml></step></window></windows><layout type=\"full\"><frame window=\"w\"/></layout><controller>"
           "<display step=\"a\"/><display step=\"b\"/></controller></rir>";
}

// Whether a post carries the answer of item 1: by its position in a test or homework, by its
// id in a plain list.
bool isAnswerOfItem1(const std::string& body)
{
    return !isHandIn(body) && (body.find("&item=1&") != std::string::npos || body.find("&exerciseId=1&") != std::string::npos);
}

} // namespace

// One rule for every kind of assignment: an answer of item 1 whose post the server fails is kept
// as not stored and posted again, with its tries, at the next move (which stops while it fails,
// the student staying on item 1) and before a hand-in, which hands nothing in while it fails (no
// OnSubmitTest, the call fails naming the item and why, the assignment stays open); once the
// server takes posts again, the next move or hand-in stores that answer first, then goes on.
// A homework's and a plain list's answer is first posted as the item is finished, a test's as
// the question is left.
TEST(SavedWork, AnAnswerNotStoredIsPostedAgainUntilTheServerTakesIt)
{
    const struct {
        const char* kind;
        const char* root;
        const char* attributes;
        const char* finish; // the line that finishes item 1 (and posts its answer); none: the move posts it
        bool handIn;
    } rows[] = {
        {"test", "testresults", " useplaintext=\"1\"", "", true},
        {"homework", "HomeworkResults", "", "click Continue\n", true},
        {"plain list with SubmitURL", "navigation", "", "click Continue\n", false},
    };
    QTemporaryDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        CourseServer course(2, row.root, row.attributes, readAndContinueProblem());
        // Item 1's answer fails every try of its first posts: the one that finishes it, the move's
        // and, with a hand-in, the hand-in's, each made of three tries; the server takes it after.
        const int failing = 3 * ((*row.finish ? 1 : 0) + 1 + (row.handIn ? 1 : 0));
        std::atomic<int> failed{0};
        course.PostFault = [&failed, failing](const std::string& body, httplib::Response& res) {
            if (!isAnswerOfItem1(body) || failed >= failing)
                return false;
            ++failed;
            res.status = 500;
            res.set_content("Internal error", "text/plain");
            return true;
        };
        QByteArray lines = QByteArray(row.finish) + "CurQuestion = 2\nCurQuestion\n";
        lines += row.handIn ? "SubmitTest()\nReviewMode\nSubmitTest()\nReviewMode\n" : "CurQuestion = 2\nCurQuestion\n";
        const QString script = writeFile(dir, QStringLiteral("lines.txt"), lines + "quit\n");
        const PlayerRun r = runPlayer(course.params() + QStringList{QStringLiteral("--script"), script});
        course.server.stop();
        const QString all = r.lines.join(u'\n');
        const QString notPosted = QStringLiteral("The result of item 1 could not be posted to %1: the server answered 500 "
                                                 "(the server failed)")
                                      .arg(course.url("/post"));
        // The move stopped: the student stays on item 1.
        const qsizetype stopped = r.lines.indexOf(QStringLiteral("error: CurQuestion: %1 (0x80020009)").arg(notPosted));
        ASSERT_GE(stopped, 0) << all.toStdString();
        EXPECT_EQ(r.lines.indexOf(QStringLiteral("CurQuestion -> 1")), stopped + 1) << all.toStdString();
        const std::vector<std::string> posts = course.postBodies();
        std::vector<size_t> answers, handIns;
        for (size_t i = 0; i < posts.size(); ++i) {
            if (isHandIn(posts[i]))
                handIns.push_back(i);
            else if (isAnswerOfItem1(posts[i]))
                answers.push_back(i);
        }
        // Every post failed until the server took item 1's answer, once.
        ASSERT_EQ(answers.size(), size_t(failing) + 1) << all.toStdString();
        EXPECT_EQ(failed.load(), failing);
        if (!row.handIn) {
            EXPECT_TRUE(r.lines.contains(QStringLiteral("CurQuestion -> 2"))) << all.toStdString();
            EXPECT_TRUE(handIns.empty());
        } else {
            const qsizetype refused = r.lines.indexOf(
                QStringLiteral("error: SubmitTest: Nothing was handed in: %1. (0x80020009)").arg(notPosted));
            ASSERT_GT(refused, stopped) << all.toStdString();
            // The assignment stayed open, and the page heard of one hand-in: the second.
            EXPECT_EQ(r.lines.indexOf(QStringLiteral("ReviewMode -> False")), refused + 1) << all.toStdString();
            EXPECT_EQ(linesEqual(r, QStringLiteral("event OnSubmitTest()")), 1u) << all.toStdString();
            EXPECT_GT(r.lines.indexOf(QStringLiteral("event OnSubmitTest()")), refused) << all.toStdString();
            EXPECT_TRUE(r.lines.contains(QStringLiteral("SubmitTest: done"))) << all.toStdString();
            EXPECT_TRUE(r.lines.contains(QStringLiteral("ReviewMode -> True"))) << all.toStdString();
            // One hand-in, once the server had item 1's answer.
            ASSERT_EQ(handIns.size(), 1u) << all.toStdString();
            EXPECT_GT(handIns[0], answers.back());
        }
        // The calls that stopped failed the run.
        EXPECT_EQ(r.exitCode, 1);
    }
}

// The closing posts an answer not stored again, in a homework and a plain list as in a test: the
// server taking it then, the run fails for nothing; failing still, the closing names the item and
// the run exits with 1.
TEST(SavedWork, AnAnswerNotStoredIsPostedAgainAtClosing)
{
    const struct {
        const char* kind;
        const char* root;
    } kinds[] = {{"homework", "HomeworkResults"}, {"plain list with SubmitURL", "navigation"}};
    QTemporaryDir dir;
    const QString script = writeFile(dir, QStringLiteral("lines.txt"), "click Continue\nquit\n");
    for (const auto& kind : kinds) {
        for (const bool recovered : {true, false}) {
            SCOPED_TRACE(std::string(kind.kind) + (recovered ? ", the server taking posts again" : ", failing still"));
            CourseServer course(2, kind.root, "", readAndContinueProblem());
            // The post that finishes item 1 fails its three tries; the closing's fails as well unless
            // the server has recovered.
            std::atomic<int> failed{0};
            course.PostFault = [&failed, recovered](const std::string& body, httplib::Response& res) {
                if (!isAnswerOfItem1(body) || (recovered && failed >= 3))
                    return false;
                ++failed;
                res.status = 500;
                return true;
            };
            const PlayerRun r = runPlayer(course.params() + QStringList{QStringLiteral("--script"), script});
            course.server.stop();
            const QString all = r.lines.join(u'\n') + u'\n' + r.errors;
            size_t answers = 0;
            for (const std::string& body : course.postBodies())
                answers += isAnswerOfItem1(body);
            EXPECT_GT(answers, 3u) << "the closing posted item 1's answer again\n" << all.toStdString();
            EXPECT_EQ(all.contains(QStringLiteral("could not be sent to the server before the player closed: item 1")),
                      !recovered)
                << all.toStdString();
            EXPECT_EQ(r.exitCode, recovered ? 0 : 1) << all.toStdString();
        }
    }
}

// The posts a homework's print makes for the items it opens (each one's values, as the paper
// shows them) are answers like any other: failed, they are posted again before the hand-in (which
// first stores the item shown as the student's move leaves it), the student left on the first
// the server does not take, and at closing, the item shown staying.
TEST(SavedWork, AHomeworkPrintsFailedPostsArePostedAgainBeforeTheHandInAndAtClosing)
{
    const struct {
        const char* what;
        const char* lines;
        int failing; // tries failed: the print's posts of items 2 and 3, then the hand-in's of item 2
                     // (item 1's posts are taken)
    } rows[] = {
        {"the hand-in", "PrintFull(\"\")\nSubmitTest()\nCurQuestion\nSubmitTest()\n", 9},
        {"the closing", "PrintFull(\"\")\n", 6},
    };
    QTemporaryDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CourseServer course(3);
        std::atomic<int> failed{0};
        course.PostFault = [&failed, failing = row.failing](const std::string& body, httplib::Response& res) {
            if (isHandIn(body) || isAnswerOfItem1(body) || failed >= failing)
                return false;
            ++failed;
            res.status = 500;
            return true;
        };
        const QString script = writeFile(dir, QStringLiteral("lines.txt"), QByteArray(row.lines) + "quit\n");
        const PlayerRun r = runPlayer(course.params() + QStringList{QStringLiteral("--print-to"),
                                                                    dir.filePath(QStringLiteral("print.pdf")),
                                                                    QStringLiteral("--script"), script});
        course.server.stop();
        const QString all = r.lines.join(u'\n');
        EXPECT_TRUE(r.lines.contains(QStringLiteral("PrintFull: done"))) << all.toStdString();
        // Each item the print opened was posted until the server took it: the last of its posts.
        const std::vector<std::string> posts = course.postBodies();
        for (const char* item : {"&item=2&", "&item=3&"}) {
            std::vector<size_t> of;
            for (size_t i = 0; i < posts.size(); ++i)
                if (posts[i].find(item) != std::string::npos)
                    of.push_back(i);
            ASSERT_FALSE(of.empty()) << item;
            EXPECT_GE(of.back(), size_t(row.failing)) << item << "\n" << all.toStdString();
            EXPECT_NE(posts[of.back()].find("result=2&"), std::string::npos) << posts[of.back()];
        }
        if (row.failing == 9) {
            const qsizetype refused = r.lines.indexOf(QStringLiteral(
                "error: SubmitTest: Nothing was handed in: The result of item 2 could not be posted to %1: the server "
                "answered 500 (the server failed). (0x80020009)")
                                                          .arg(course.url("/post")));
            ASSERT_GE(refused, 0) << all.toStdString();
            EXPECT_EQ(r.lines.indexOf(QStringLiteral("CurQuestion -> 2")), refused + 1) << all.toStdString();
            EXPECT_GT(r.lines.indexOf(QStringLiteral("SubmitTest: done")), refused) << all.toStdString();
            EXPECT_TRUE(isHandIn(posts.back()));
            EXPECT_EQ(r.exitCode, 1);
        } else {
            EXPECT_EQ(r.exitCode, 0) << all.toStdString();
        }
    }
}

// A hand-in the server answers ERROR:HANDEDIN handed nothing in: the call fails with that reason,
// in the words of the assignment's kind, as it does at once after a move's post got that answer;
// the page hears OnSubmitTest once from a hand-in (the assignment shows as handed in). After a
// hand-in whose answer never came (the server took it, and answered after the player's time, or
// its reply broke off) the words say only what is known: the server reports it handed in, and may
// hold that hand-in.
TEST(SavedWork, AHandInAnsweredHandedInFailsItsCall)
{
    enum Fault { HandInAnsweredHandedIn, AnswerAnsweredHandedIn, HandInAnsweredLate, HandInReplyCut };
    const struct {
        const char* what;
        const char* root;
        const char* attributes;
        Fault fault;
        const char* lines;
        QString answer; // the last SubmitTest's line
        size_t submitted; // OnSubmitTest events
    } rows[] = {
        {"test", "testresults", " useplaintext=\"1\"", HandInAnsweredHandedIn, "SubmitTest()\n",
         QStringLiteral("Nothing was handed in: the server reports the test already handed in (it answered "
                        "\"ERROR:HANDEDIN\")."),
         1},
        {"homework", "HomeworkResults", "", HandInAnsweredHandedIn, "SubmitTest()\n",
         QStringLiteral("Nothing was handed in: the server reports the homework already handed in (it answered "
                        "\"ERROR:HANDEDIN\")."),
         1},
        {"homework, a move's post answered so", "HomeworkResults", "", AnswerAnsweredHandedIn,
         "CurQuestion = 2\nSubmitTest()\n",
         QStringLiteral("Nothing was handed in: the server reports the homework already handed in (it answered "
                        "\"ERROR:HANDEDIN\")."),
         0},
        {"homework, a hand-in answered too late", "HomeworkResults", "", HandInAnsweredLate,
         "SubmitTest()\nSubmitTest()\n",
         QStringLiteral("The server reports the homework handed in (it answered \"ERROR:HANDEDIN\"); a hand-in of it "
                        "was sent before and its answer never came, so the server may hold that one."),
         1},
        {"homework, a hand-in whose reply broke off", "HomeworkResults", "", HandInReplyCut, "SubmitTest()\n",
         QStringLiteral("The server reports the homework handed in (it answered \"ERROR:HANDEDIN\"); a hand-in of it "
                        "was sent before and its answer never came, so the server may hold that one."),
         1},
    };
    QTemporaryDir dir;
    // The player waits 2 s for an answer.
    {
        QSettings settings(dir.filePath(QStringLiteral("xdg/rir/registry.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Software/korvane/nimbra/players/timeout"), 2);
    }
    const QStringList slowTimeout{QStringLiteral("XDG_CONFIG_DIRS=") + dir.filePath(QStringLiteral("xdg"))};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CourseServer course(2, row.root, row.attributes);
        // The server holds the hand-in from its first post on; answered late, its first call's
        // three tries get no answer in time, and later posts hear that it is handed in.
        std::atomic<int> handIns{0};
        course.PostFault = [&course, &handIns, fault = row.fault](const std::string& body, httplib::Response& res) {
            if (isHandIn(body) != (fault != AnswerAnsweredHandedIn))
                return false;
            if (fault == HandInAnsweredLate && handIns++ < 3)
                course.server.idle(4000);
            // The first hand-in is taken, and its reply breaks off after its first bytes.
            if (fault == HandInReplyCut && handIns++ == 0) {
                res.set_content_provider(100, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
                    sink.write("OK\n", 3);
                    return false;
                });
                return true;
            }
            res.set_content("ERROR:HANDEDIN", "text/plain");
            return true;
        };
        const QString lines = writeFile(dir, QStringLiteral("lines.txt"), QByteArray(row.lines) + "quit\n");
        const PlayerRun r = runPlayer(course.params() + QStringList{QStringLiteral("--script"), lines}, QString(), {},
                                      QByteArray(), row.fault == HandInAnsweredLate ? slowTimeout : QStringList());
        course.server.stop();
        const QString all = r.lines.join(u'\n');
        QStringList answers;
        for (const QString& line : r.lines)
            if (line.startsWith(QStringLiteral("error: SubmitTest: ")) || line == QStringLiteral("SubmitTest: done"))
                answers << line;
        ASSERT_FALSE(answers.isEmpty()) << all.toStdString();
        EXPECT_EQ(answers.last(), QStringLiteral("error: SubmitTest: %1 (0x80020009)").arg(row.answer)) << all.toStdString();
        if (row.fault == HandInAnsweredLate) {
            EXPECT_TRUE(answers.first().contains(QStringLiteral("the hand-in could not be posted to %1: no answer came "
                                                                "within 2 s")
                                                     .arg(course.url("/post"))))
                << all.toStdString();
        }
        EXPECT_EQ(linesEqual(r, QStringLiteral("event OnSubmitTest()")), row.submitted) << all.toStdString();
        EXPECT_EQ(r.exitCode, 1);
    }
}

// With no content open (none named, a file that is not there) SubmitTest, StartOver and
// StoreQuestion do nothing: each answers done, nothing is posted, and no result or hand-in
// event fires.
TEST(SavedWork, WithNoContentOpenNothingIsPostedOrFired)
{
    QTemporaryDir dir;
    const QString lines =
        writeFile(dir, QStringLiteral("lines.txt"), "SubmitTest()\nStartOver()\nStoreQuestion()\nReviewMode\nquit\n");
    const struct {
        const char* what;
        QStringList args;
    } rows[] = {
        {"no content named", {}},
        {"a file that is not there", {QStringLiteral("Source=") + dir.filePath(QStringLiteral("missing.xml"))}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TestServer server;
        server.route("POST", "/post", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("OK", "text/plain");
        });
        server.start();
        const PlayerRun r = runPlayer(row.args + QStringList{QStringLiteral("SubmitURL=") + server.url(QStringLiteral("/post")),
                                                             QStringLiteral("--script"), lines});
        server.stop();
        const QString all = r.lines.join(u'\n');
        for (const char* done : {"SubmitTest: done", "StartOver: done", "StoreQuestion: done", "ReviewMode -> False"})
            EXPECT_TRUE(r.lines.contains(QString::fromLatin1(done))) << done << "\n" << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("event OnResultsPosted("))) << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("event OnSubmitTest("))) << all.toStdString();
        EXPECT_TRUE(server.requests().empty()) << all.toStdString();
    }
}

// A print whose dialog the student cancels printed nothing: PrintFull fails as PrintProblem does.
TEST(SavedWork, ACancelledPrintFailsItsCall)
{
    CourseServer course(2, "testresults", " useplaintext=\"1\"");
    QTemporaryDir dir;
    for (const char* member : {"PrintProblem", "PrintFull"}) {
        SCOPED_TRACE(member);
        const QString lines =
            writeFile(dir, QStringLiteral("lines.txt"), QByteArray(member) + "(\"\")\nquit\n");
        const PlayerRun r = runPlayer(course.params() + QStringList{QStringLiteral("--script"), lines});
        EXPECT_TRUE(r.lines.contains(QStringLiteral("error: %1: The print was cancelled; nothing was printed. "
                                                    "(0x80020009)")
                                         .arg(QString::fromLatin1(member))))
            << r.lines.join(u'\n').toStdString();
        EXPECT_EQ(r.exitCode, 1);
    }
}

// The closing names only what the server lacks: item 1's answer stored before and unchanged
// since is not among the results that could not be sent when the closing's post of it fails,
// and the run fails for nothing; an answer changed since is named, and fails the run.
TEST(SavedWork, TheClosingNamesOnlyWhatTheServerLacks)
{
    const struct {
        const char* what;
        const char* lines;
        bool named;
    } rows[] = {
        {"unchanged since it was stored", "StoreQuestion()\nquit\n", false},
        {"changed since it was stored", "StoreQuestion()\nClearInputs()\nquit\n", true},
    };
    QTemporaryDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CourseServer course(2, "testresults", " useplaintext=\"1\"");
        course.held[1] = SavedWork;
        // The first answer is taken; the server fails every post after it.
        std::atomic<int> posts{0};
        course.PostFault = [&posts](const std::string&, httplib::Response& res) {
            if (posts++ == 0)
                return false;
            res.status = 500;
            return true;
        };
        const QString lines = writeFile(dir, QStringLiteral("lines.txt"), row.lines);
        const PlayerRun r = runPlayer(course.params() + QStringList{QStringLiteral("--script"), lines});
        course.server.stop();
        const QString all = r.lines.join(u'\n') + u'\n' + r.errors;
        EXPECT_TRUE(r.lines.contains(QStringLiteral("StoreQuestion: done"))) << all.toStdString();
        EXPECT_GE(posts.load(), 2) << "the closing posted item 1 again\n" << all.toStdString();
        EXPECT_EQ(all.contains(QStringLiteral("could not be sent to the server before the player closed: item 1")),
                  row.named)
            << all.toStdString();
        EXPECT_EQ(r.exitCode, row.named ? 1 : 0) << all.toStdString();
    }
}

// StoreQuestion() on a test item whose saved work could not be read, nothing answered since,
// posts nothing (the server keeps the saved work) and says so: the call fails with the reason.
TEST(SavedWork, AStoreThatPostedNothingSaysSo)
{
    CourseServer course(2, "testresults", " useplaintext=\"1\"");
    course.held[1] = SavedWork;
    course.faults[1] = [](httplib::Response& res) { res.status = 404; };
    QTemporaryDir dir;
    const QString lines = writeFile(dir, QStringLiteral("lines.txt"), "StoreQuestion()\nquit\n");
    const PlayerRun r = runPlayer(course.params() + QStringList{QStringLiteral("--script"), lines});
    course.server.stop();
    EXPECT_TRUE(hasLineStarting(r, QStringLiteral("error: StoreQuestion: The result of item 1 was not posted: its saved "
                                                  "work could not be read")))
        << r.lines.join(u'\n').toStdString();
    EXPECT_TRUE(course.postBodies().empty());
    EXPECT_EQ(course.heldFor(1), SavedWork);
}
