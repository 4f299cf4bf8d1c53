// The content road: a Source fetched from a loopback course server into temporary files,
// the error page and Try Again, host events, the server URLs of items, results and headers,
// the navigation-list retries, and bad replies that must end in the error page.
#include "HostTestSupport.h"

#include "RawServer.h"
#include "common/SmallTempFolder.h"
#include "TestServer.h"
#include "net/URL_Loader.h"
#include "platform/net/BindHost.h"
#include "problem/RIRProblem.h"

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdio>

#include <sys/stat.h>

using namespace rir;
using namespace rirtest;

namespace {

// Hands an httplib reply the body as a std::string with the given content type, which defaults to
// text/xml so problem and list bodies need no type at each call.
void serveText(httplib::Response& res, const QByteArray& body, const char* type = "text/xml")
{
    res.set_content(body.toStdString(), type);
}

// Fixture pairing a FormFixture with a loopback TestServer whose routes serve a problem, a plain
// "ok" text and a print header. Tests add more routes and read the server's request log to see
// what the form sent. The two fields are atomic because the route lambdas write them and the test
// body reads them.
struct Road : FormFixture {
    TestServer server;
    // Incremented by every GET of /problem.xml, so a test can tell whether a load reached the
    // network or was answered without it.
    std::atomic<int> problemHits{0};
    // While true, /problem.xml answers with an HTML page instead of problem XML, which the form
    // must turn into its error page rather than a problem.
    std::atomic<bool> broken{false};

    Road()
    {
        // The route reads broken at each request, so a test can flip it between two loads without
        // re-registering the route.
        server.route("GET", "/problem.xml", [this](const httplib::Request&, httplib::Response& res) {
            ++problemHits;
            serveText(res, broken ? QByteArray("<html><body>Internal error</body></html>") : problemXml("From server"));
        });
        server.route("GET", "/echo", [](const httplib::Request&, httplib::Response& res) { serveText(res, "ok"); });
        // Answers rich text beginning with "<rvxml>" unless the query has a "bad" parameter, in
        // which case an HTML page comes back with a success status; tests use "?bad=1" to get an
        // error page that the exchange itself does not mark as failed.
        server.route("GET", "/header", [](const httplib::Request& req, httplib::Response& res) {
            serveText(res, req.has_param("bad") ? QByteArray("<html>error</html>") : QByteArray("<rvxml><document/></rvxml>"));
        });
        // Started only after the three routes above are registered; tests register their own
        // routes on the running server later.
        server.start();
        // A bound on each fetch; the message "no answer came within 1 s" for a timeout of 1 in a
        // later test shows the value is in seconds.
        form.NetworkTimeout = 5;
    }
    // Absolute URL of a path on this fixture's loopback server, for use as Source or as one of the
    // form's item URLs.
    QString url(const char* path) const { return server.url(QString::fromUtf8(path)); }
    // The error page is recognised by the Try Again button that only it carries, so a null button
    // means a problem or nothing is shown.
    bool showsError() { return panel().TryAgainButton() != nullptr; }
};

// Returns "<missing>" when the file cannot be opened, so an equality or contains check then fails
// with a readable value instead of passing on an empty string.
QString readFile(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

} // namespace

TEST(ContentRoad, ASourceIsFetchedIntoATemporaryFileAndShown)
{
    Road r;
    int loaded = 0;
    int activations = 0;
    // The loaded callback and the activation request are counted so the test can prove each fires
    // exactly once for one successful StartLoading.
    r.panel().OnProblemLoadedCallback = [&](TTDXProblemPanelBase*) { ++loaded; };
    r.form.OnActivateRequest = [&] { ++activations; };
    r.form.Source = r.url("/problem.xml");
    // Cookies are set on the form before loading; the server's request log later shows them
    // arriving in the Cookie header of the GET.
    r.form.Cookies = QStringLiteral("sid=42");
    r.form.StartLoading();
    EXPECT_TRUE(r.form.ContentOpened);
    ASSERT_NE(r.panel().Problem(), nullptr);
    EXPECT_FALSE(r.showsError());
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(activations, 1);
    // A Source with neither a results URL nor TestMode set opens in plain mode, neither test nor
    // homework.
    EXPECT_FALSE(r.panel().TestMode || r.panel().HomeworkMode);
    const QString first = r.form.ContentTempFile();
    const QFileInfo info(first);
    // The content copy lives directly in the system temporary folder and its name starts with
    // "rir".
    EXPECT_EQ(info.dir(), QDir(QDir::tempPath()));
    EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("rir")));
    EXPECT_TRUE(readFile(first).contains(QStringLiteral("From server")));
    const SeenRequest seen = r.server.last();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_NE(seen.header("Cookie").find("sid=42"), std::string::npos);

    // Loading again opens only once through StartLoading; LoadProblem replaces the file.
    r.form.StartLoading();
    // The second StartLoading above did not fetch again: the hit count is still 1. LoadProblem
    // always fetches, so the count goes to 2 and the first temporary file is deleted when its
    // replacement is written.
    EXPECT_EQ(r.problemHits, 1);
    r.form.LoadProblem(r.url("/problem.xml"));
    EXPECT_EQ(r.problemHits, 2);
    EXPECT_FALSE(QFile::exists(first));
    const QString second = r.form.ContentTempFile();
    EXPECT_TRUE(QFile::exists(second));
}

TEST(ContentRoad, TemporaryFilesGoWithTheForm)
{
    // The paths are kept outside the block so they can be checked after the Road, and with it the
    // form, has been destroyed.
    QString content, side;
    {
        Road r;
        r.form.Source = r.url("/problem.xml");
        r.form.StartLoading();
        QString guided;
        // The guided solution is downloaded to a file whose path is passed to this callback; the
        // callback reads it at once, before the form may reuse or remove it.
        r.form.OnGuidedSolutionFile = [&](const QString& f) { guided = readFile(f); };
        r.form.LoadGuidedSolution(r.url("/echo"));
        EXPECT_EQ(guided, QStringLiteral("ok"));
        // Side downloads share one side temporary file: fetching the sample problem deletes the
        // file left by the guided solution.
        const QString firstSide = r.form.SideTempFile();
        r.form.LoadSampleProblem(r.url("/echo"), QStringLiteral("Sample"));
        EXPECT_FALSE(QFile::exists(firstSide));
        content = r.form.ContentTempFile();
        side = r.form.SideTempFile();
        EXPECT_TRUE(QFile::exists(content));
        EXPECT_TRUE(QFile::exists(side));
    }
    // Destroying the form removed both its content and its side temporary files.
    EXPECT_FALSE(QFile::exists(content));
    EXPECT_FALSE(QFile::exists(side));
}

TEST(ContentRoad, ABrokenSourceShowsTheErrorPageAndTryAgainFetchesItAgain)
{
    Road r;
    // The server serves HTML for the first load, so StartLoading ends in the error page; broken is
    // cleared before Try Again so the second fetch succeeds.
    r.broken = true;
    int loaded = 0;
    r.panel().OnProblemLoadedCallback = [&](TTDXProblemPanelBase*) { ++loaded; };
    r.form.Source = r.url("/problem.xml");
    r.form.StartLoading();
    ASSERT_TRUE(r.showsError());
    EXPECT_EQ(r.panel().Problem(), nullptr);
    // The loaded callback fires for the failed load as well, with no problem set, so it counts 1
    // here and 2 after the successful retry.
    EXPECT_EQ(loaded, 1);
    r.broken = false;
    QTest::mouseClick(r.panel().TryAgainButton(), Qt::LeftButton);
    EXPECT_EQ(r.problemHits, 1); // the reload runs after the click has been handled
    // Runs the reload that the click posted; only after this has the server seen the second
    // request.
    processPosted();
    EXPECT_EQ(r.problemHits, 2);
    EXPECT_NE(r.panel().Problem(), nullptr);
    EXPECT_FALSE(r.showsError());
    EXPECT_EQ(loaded, 2);
}

TEST(ContentRoad, ASourceWithAResultsUrlOpensAsHomeworkWithItsStoredResults)
{
    Road r;
    r.server.route("GET", "/results", [](const httplib::Request&, httplib::Response& res) {
        // A results reply that starts like review data but is cut off, so reading it fails while
        // the fetch itself succeeds.
        res.set_content("<kvxreviewdata", "text/xml"); // unreadable review data
    });
    r.form.Source = r.url("/problem.xml");
    r.form.GetResultsURL = r.url("/results");
    r.form.ServerParams = QStringLiteral("uid=7");
    r.form.StartLoading();
    EXPECT_TRUE(r.panel().HomeworkMode);
    // The results URL is the last request, so it is fetched after the Source. Its query is
    // ServerParams followed by item=1 for the opened item.
    EXPECT_EQ(r.server.last().path, "/results");
    EXPECT_EQ(r.server.last().query, "uid=7&item=1");
    // A failing review-data file is reported and the problem is shown without it.
    ASSERT_EQ(r.boxes.messages().size(), 1u);
    EXPECT_TRUE(r.boxes.messages()[0].text.startsWith(
        QStringLiteral("Error encountered while attempting to read review data.\r\n")));
    EXPECT_NE(r.panel().Problem(), nullptr);
}

TEST(ContentRoad, ServerParametersAreAddedToTheUrl)
{
    FormFixture f;
    // Each row is URL, ServerParams and expected result. Params join with "&" when the URL already
    // has a query and with "?" otherwise; empty params leave the URL unchanged.
    const std::tuple<const char*, const char*, const char*> rows[] = {
        {"x.asp?a=1", "s=5", "x.asp?a=1&s=5"},
        {"x.asp", "s=5", "x.asp?s=5"},
        {"x.asp", "", "x.asp"},
    };
    for (const auto& [url, params, expected] : rows) {
        f.form.ServerParams = QString::fromUtf8(params);
        EXPECT_EQ(f.form.AddServerParams(QString::fromUtf8(url)), QString::fromUtf8(expected)) << url;
    }
}

TEST(ContentRoad, ItemExerciseUrlsSetWholeParameters)
{
    Road r;
    // A catch-all exercise route: every row fetches /x.asp and only the query the form built
    // differs.
    r.server.route("GET", "/x.asp", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    struct Row {
        const char* exerciseUrl;
        const char* params;
        bool test;
        int index;
        const char* query;
    };
    // In test mode the item parameter is the 0-based index plus 1 (index 2 gives item=3). A whole
    // "item" parameter in ServerParams has its value replaced in place, while "subitem" keeps its
    // own. In list mode sId is replaced by the item's SectionId (0 becomes 7), mysId is kept, and
    // exerciseId and chapterId are appended.
    const Row rows[] = {
        {"/x.asp?a=1", "s=5", true, 1, "a=1&s=5&item=2"},
        {"/x.asp", "s=5", true, 0, "s=5&item=1"},
        // A parameter whose name only contains "item" keeps its value.
        {"/x.asp", "subitem=3", true, 4, "subitem=3&item=5"},
        {"/x.asp", "item=9&u=1", true, 2, "item=3&u=1"},
        // List mode: the item's ids; negative chapter and section ids are left out.
        {"/x.asp", "sId=0&mysId=4", false, 0, "sId=7&mysId=4&exerciseId=42&chapterId=3"},
        {"/x.asp", "", false, 1, "exerciseId=43"},
    };
    // Two items: the first has all three ids, the second only Id 43. Its chapter and section ids
    // keep their defaults, which the final check shows to be -1, so row 6 carries only
    // exerciseId=43.
    r.panel().Items.resize(2);
    r.panel().Items[0].Id = 42;
    r.panel().Items[0].ChapterId = 3;
    r.panel().Items[0].SectionId = 7;
    r.panel().Items[1].Id = 43;
    for (const Row& row : rows) {
        r.form.GetExerciseURL = r.url(row.exerciseUrl);
        r.form.ServerParams = QString::fromUtf8(row.params);
        r.form.TestMode = row.test;
        QString file;
        r.form.FetchItemExercise(row.index, file);
        // An empty name would mean nothing was fetched; each downloaded file is removed after its
        // content is checked so rows do not leave files behind.
        ASSERT_FALSE(file.isEmpty()) << row.query;
        EXPECT_EQ(readFile(file), QStringLiteral("x"));
        QFile::remove(file);
        EXPECT_EQ(r.server.last().query, row.query);
    }
    // The form's ItemId and SectionId hold the ids of the last item fetched in list mode, here the
    // second item with its default section id.
    EXPECT_EQ(r.form.ItemId, 43);
    EXPECT_EQ(r.form.SectionId, -1);

    // Outside the list, or without a URL, nothing is fetched and the name is left alone.
    const size_t before = r.server.requestCount();
    QString file = QStringLiteral("kept");
    // Index 5 is past the two items (with TestMode still false from the last row); then, with
    // TestMode on, the cleared GetExerciseURL stops the fetch. Neither call touches the server or
    // the name.
    r.form.FetchItemExercise(5, file);
    r.form.GetExerciseURL.clear();
    r.form.TestMode = true;
    r.form.FetchItemExercise(0, file);
    EXPECT_EQ(file, QStringLiteral("kept"));
    EXPECT_EQ(r.server.requestCount(), before);
}

TEST(ContentRoad, ResultsAndHeaderUrlsAppendTheItem)
{
    Road r;
    r.server.route("GET", "/r.asp", [](const httplib::Request&, httplib::Response& res) { res.set_content("<r/>", "text/xml"); });
    r.form.ServerParams = QStringLiteral("s=5");
    QString file = QStringLiteral("old");
    // With no GetResultsURL the out-parameter is cleared rather than left holding its old value.
    r.form.FetchItemResults(2, file);
    EXPECT_TRUE(file.isEmpty()); // no results URL
    r.form.GetResultsURL = r.url("/r.asp?x=1");
    r.form.FetchItemResults(2, file);
    // The results URL's own query comes first, then ServerParams, then item set to index plus 1
    // (index 2 gives item=3).
    EXPECT_EQ(r.server.last().query, "x=1&s=5&item=3");
    EXPECT_EQ(readFile(file), QStringLiteral("<r/>"));
    QFile::remove(file);

    QString header = QStringLiteral("old");
    // As with results, a missing header URL empties the header instead of leaving "old".
    r.form.FetchPrintHeader(0, header);
    EXPECT_TRUE(header.isEmpty());
    r.form.GetPrintQuestionHeaderURL = r.url("/header");
    r.form.FetchPrintHeader(0, header);
    EXPECT_EQ(r.server.last().query, "s=5&item=1");
    EXPECT_EQ(header, QStringLiteral("<rvxml><document/></rvxml>"));
    // An error page is no header; the request is a plain GET even after a request callback.
    r.form.Loader()->OnHTTPRequestData = [](TURL_Loader*, QString& m, QString&, QByteArray& body) {
        m = QStringLiteral("POST");
        body = "leftover";
    };
    r.form.GetPrintQuestionHeaderURL = r.url("/header?bad=1");
    r.form.FetchPrintHeader(1, header);
    // The "bad" reply is HTML, not rich text beginning with "<rvxml>", so the header comes back
    // empty.
    EXPECT_TRUE(header.isEmpty());
    EXPECT_EQ(r.server.last().method, "GET");
    EXPECT_EQ(r.server.last().query, "bad=1&s=5&item=2");
}

// A question header the server cannot give (it cannot be reached, answers with an error, or
// answers a success with a page that is no rich text): the item prints without it, and the log
// says which item and why.
TEST(ContentRoad, AQuestionHeaderThatCannotBeFetchedIsLogged)
{
    Road r;
    // The probe listens only to obtain a free loopback port; it closes when the inner block ends,
    // leaving a port that refuses connections.
    quint16 closed = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closed = probe.serverPort();
    }
    struct Row {
        const char* what;
        QString url;
        QByteArray reason; // in the log line; none: nothing is logged
    };
    const Row rows[] = {
        {"a server that cannot be reached", QStringLiteral("http://127.0.0.1:%1/header").arg(closed), "refused"},
        {"a page that is not there", r.url("/no-such-header"),
         "could not be fetched from " + r.url("/no-such-header").toUtf8() + ": the server answered 404 (not found)"},
        {"an error page served as a success", r.url("/header?bad=1"),
         "from " + r.url("/header").toUtf8() + " is not rich text (it does not begin with \"<rvxml>\")"},
        {"a header given", r.url("/header"), {}},
    };
    // Static because the handler is a captureless lambda converted to the QtMessageHandler
    // function pointer, so it cannot capture a local.
    static QStringList said;
    const QtMessageHandler old = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { said << text; });
    for (const Row& row : rows) {
        said.clear();
        r.form.GetPrintQuestionHeaderURL = row.url;
        QString header = QStringLiteral("old");
        r.form.FetchPrintHeader(2, header);
        // Index 2 is reported as item 3 in the log line; only lines for that item count.
        const QStringList lines = said.filter(QStringLiteral("the question header of item 3 "));
        if (row.reason.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << row.what << ": " << said.join(u'\n').toStdString();
            EXPECT_FALSE(header.isEmpty()) << row.what;
            continue;
        }
        EXPECT_TRUE(header.isEmpty()) << row.what;
        ASSERT_EQ(lines.size(), 1) << row.what << ": " << said.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].contains(QString::fromUtf8(row.reason))) << row.what << ": " << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral("the item prints without it."))) << lines[0].toStdString();
    }
    // Puts back the previous handler so later tests log as before.
    qInstallMessageHandler(old);
}

TEST(ContentRoad, EventUrlsAreParsedOnlyInEventMode)
{
    FormFixture f;
    struct Row {
        const char* url;
        bool eventMode;
        bool taken;
        const char* event;
        const char* params;
    };
    // The scheme is matched without regard to case and surrounding whitespace is trimmed. The
    // event name ends at the first "?", and everything after it, further "?" included, is the
    // params. URLs that are not taken, or any URL outside EventMode, leave both outputs empty.
    const Row rows[] = {
        {"evt://load?item=2", true, true, "load", "item=2"},
        {"EVT://next", true, true, "next", ""},
        {"  evt://a?b?c \r\n", true, true, "a", "b?c"},
        {"evt://load?item=2", false, false, "", ""},
        {"http://evt/x", true, false, "", ""},
        {"evt:/x", true, false, "", ""},
    };
    for (const Row& row : rows) {
        f.form.EventMode = row.eventMode;
        QString event, params;
        EXPECT_EQ(f.form.ParseEventUrl(QString::fromUtf8(row.url), event, params), row.taken) << row.url;
        EXPECT_EQ(event, QString::fromUtf8(row.event)) << row.url;
        EXPECT_EQ(params, QString::fromUtf8(row.params)) << row.url;
    }
}

TEST(ContentRoad, TheHostAnswersEventUrls)
{
    Road r;
    r.form.EventMode = true;
    QStringList asked;
    QString answer = QString::fromUtf8(problemXml("From host"));
    bool answerIsFile = false;
    // The host callback receives the event name and params. It answers with text to use as
    // content, or, when isFile is set, with an address the form downloads.
    r.panel().OnProcessEventCallback = [&](TTDXProblemPanelBase*, const QString& e, const QString& p, QString& result,
                                           bool& isFile) {
        asked << e << p;
        result = answer;
        isFile = answerIsFile;
    };
    r.form.Source = QStringLiteral("evt://load?item=2");
    r.form.StartLoading();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("load"), QStringLiteral("item=2")}));
    ASSERT_NE(r.panel().Problem(), nullptr);
    // The problem came from the host's answer; the server saw no request.
    EXPECT_EQ(r.server.requestCount(), 0u);

    // An empty answer leaves an empty file; a file answer is downloaded.
    answer.clear();
    // FetchToTempFile always yields a file: an empty host answer gives a zero-byte file.
    QString file = r.form.FetchToTempFile(QStringLiteral("evt://x"));
    EXPECT_EQ(QFileInfo(file).size(), 0);
    QFile::remove(file);
    // With isFile set, the answer is the server's /echo URL, and its "ok" body is what lands in
    // the file.
    answer = r.url("/echo");
    answerIsFile = true;
    file = r.form.FetchToTempFile(QStringLiteral("evt://y"));
    EXPECT_EQ(readFile(file), QStringLiteral("ok"));
    QFile::remove(file);

    // Without event mode the URL goes to the network (and fails there: an error page).
    asked.clear();
    r.form.EventMode = false;
    // Outside EventMode the host callback is not asked; the evt URL is fetched as an address and
    // fails.
    r.form.LoadProblem(QStringLiteral("evt://load?item=2"));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(r.showsError());
}

// A copy that the temporary folder cannot take, full or read-only: a navigation list or a
// Source, read from a local file or from a server, ends in the error page with what the folder
// lacked, never as a document that says nothing, as nothing read, or as connection trouble.
TEST(ContentRoad, ACopyTheTemporaryFolderCannotTakeSaysWhatTheFolderLacks)
{
    QTemporaryDir dir;
    const QByteArray list = "<navigation><ex id=\"1\"/></navigation>";
    const QString listFile = writeFile(dir, QStringLiteral("list.xml"), list);
    const QString problemFile = writeFile(dir, QStringLiteral("problem.xml"), problemXml("Local"));
    // Eight rows, every mix of list or Source, local file or server, and a full or read-only
    // temporary folder.
    const struct Row {
        const char* what;
        bool list, server, readOnly;
    } rows[] = {
        {"a local list, the folder full", true, false, false},
        {"a local list, the folder read-only", true, false, true},
        {"a list from a server, the folder full", true, true, false},
        {"a list from a server, the folder read-only", true, true, true},
        {"a local Source, the folder full", false, false, false},
        {"a local Source, the folder read-only", false, false, true},
        {"a Source from a server, the folder full", false, true, false},
        {"a Source from a server, the folder read-only", false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Road r;
        r.server.route("GET", "/list", [&](const httplib::Request&, httplib::Response& res) { serveText(res, list); });
        // A list failure asks the student to retry, so three Retry answers are queued for list
        // rows to answer every box the failing list can show.
        for (int i = 0; row.list && i < 3; ++i)
            r.boxes.answer(ui::ResultRetry);
        // The folder's path appears in the expected reason, so the error must name this folder and
        // what it lacked.
        SmallTempFolder temporary(1024 * 1024);
        if (row.readOnly)
            temporary.makeReadOnly();
        else
            temporary.fill();
        if (row.list)
            r.form.GetNavigationListURL = row.server ? r.url("/list") : listFile;
        else
            r.form.Source = row.server ? r.url("/problem.xml") : problemFile;
        r.form.StartLoading();
        ASSERT_TRUE(r.showsError());
        const QString reason = r.panel().LoadError;
        // The reason names the folder's path and says either "is not writable" or "has no space
        // left", matching how this row prepared the folder.
        const QString lacked = QStringLiteral("could not be written: the temporary folder %1 %2")
                                   .arg(temporary.path(), row.readOnly ? QStringLiteral("is not writable")
                                                                       : QStringLiteral("has no space left"));
        EXPECT_TRUE(reason.contains(lacked)) << reason.toStdString();
        // The write failure must not be reported as a read failure, as an empty document, or,
        // through a message box, as connection trouble.
        EXPECT_FALSE(reason.contains(QStringLiteral("Nothing could be read"))) << reason.toStdString();
        EXPECT_FALSE(reason.contains(QStringLiteral("Document is empty"))) << reason.toStdString();
        for (const auto& shown : r.boxes.messages())
            EXPECT_FALSE(shown.text.startsWith(QStringLiteral("Trouble with your connection"))) << shown.text.toStdString();
    }
}

TEST(ContentRoad, BadSourcesEndInTheErrorPage)
{
    QTemporaryDir dir;
    const QString local = writeFile(dir, QStringLiteral("secret.xml"), problemXml("Local secret"));
    Road r;
    // Larger than the MaxReplySize of 100000 set below.
    r.server.route("GET", "/huge", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(200000, 'x'), "text/xml");
    });
    r.server.route("GET", "/notxml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("\x01\x02\xff binary", "application/octet-stream");
    });
    r.server.route("GET", "/error", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("<html><body>Server Error</body></html>", "text/html");
    });
    // /tofile redirects to a file URL of a local file; the load must not follow it into the file.
    const std::string fileUrl = QUrl::fromLocalFile(local).toString().toStdString();
    r.server.route("GET", "/tofile", [fileUrl](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(fileUrl);
    });
    // Idles well past the NetworkTimeout of 1 set below, so the fetch gives up.
    r.server.route("GET", "/stall", [&r](const httplib::Request&, httplib::Response& res) { r.server.idle(3000); });
    r.form.Loader()->MaxReplySize = 100000;
    r.form.NetworkTimeout = 1;
    // "/missing" has no route, so it exercises the server's own not-found answer.
    for (const char* path : {"/huge", "/notxml", "/error", "/tofile", "/stall", "/missing"}) {
        r.form.LoadProblem(r.url(path));
        EXPECT_TRUE(r.showsError()) << path;
        EXPECT_EQ(r.panel().Problem(), nullptr) << path;
        // Whatever was written, the content file never exceeds the 100000 bytes MaxReplySize
        // allows.
        EXPECT_LT(QFileInfo(r.form.ContentTempFile()).size(), 100001) << path;
    }
    // Failed loads show only the error page; no message box is raised.
    EXPECT_TRUE(r.boxes.messages().empty());
}

// Each way a fetch can fail is said in words in the load error (which the host logs); the
// student's page stays the one every load error shows.
TEST(ContentRoad, EveryFailureOfAFetchIsSaidInWords)
{
    QTemporaryDir dir;
    Road r;
    for (int status : {401, 404, 500})
        r.server.route("GET", "/status/" + std::to_string(status), [status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content("<html>error page</html>", "text/html");
        });
    r.server.route("GET", "/huge", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(200000, 'x'), "text/xml");
    });
    r.server.route("GET", "/stall", [&r](const httplib::Request&, httplib::Response&) { r.server.idle(3000); });
    r.server.route("GET", "/big-head", [](const httplib::Request&, httplib::Response& res) {
        // A 70000-byte header pushes the reply head past the 65536-byte limit named in the
        // expected words, while the body is small valid XML.
        res.set_header("X-Pad", std::string(70000, 'p'));
        res.set_content("<rir/>", "text/xml");
    });
    r.form.Loader()->MaxReplySize = 100000;
    r.form.NetworkTimeout = 1;

    // A port nothing listens on.
    QTcpServer closed;
    // Listening then closing leaves a port on which connections are refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();

    // A TLS server whose certificate nobody signed.
    const QString key = dir.filePath(QStringLiteral("key.pem")), cert = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-days"), QStringLiteral("1"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    // Waits up to 30000 ms for openssl; the assertion message prints its stderr if it did not
    // finish or exited nonzero.
    ASSERT_TRUE(openssl.waitForFinished(30000) && openssl.exitCode() == 0) << openssl.readAllStandardError().toStdString();
    QFile keyFile(key), certFile(cert);
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly) && certFile.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(certFile.readAll()));
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    QSslServer secure;
    secure.setSslConfiguration(tls);
    ASSERT_TRUE(secure.listen(QHostAddress::LocalHost));

    struct Row {
        QString url;
        const char* words;
    };
    const Row rows[] = {
        {r.url("/status/401"), "the server answered 401 (a login is required)"},
        {r.url("/status/404"), "the server answered 404 (not found)"},
        {r.url("/status/500"), "the server answered 500 (the server failed)"},
        {r.url("/huge"), "the reply is larger than the 100000 bytes accepted"},
        {r.url("/big-head"), "the reply's head is larger than the 65536 bytes accepted"},
        {r.url("/stall"), "no answer came within 1 s"},
        {QStringLiteral("http://127.0.0.1:%1/p.xml").arg(closedPort), "the server refused the connection"},
        {QStringLiteral("https://127.0.0.1:%1/p.xml").arg(secure.serverPort()), "certificate is not trusted"},
        {dir.filePath(QStringLiteral("missing.xml")), "the file does not exist"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url.toStdString());
        r.form.LoadProblem(row.url);
        ASSERT_TRUE(r.showsError());
        const QString error = r.panel().LoadError;
        // Every fetch failure reaches LoadError prefixed "Nothing could be read from", followed by
        // the specific reason given in the row.
        EXPECT_TRUE(error.startsWith(QStringLiteral("Nothing could be read from "))) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(row.words))) << error.toStdString();
        // The student's page, the "errorText" label, shows the general loading message and none of
        // the technical wording kept in LoadError.
        const auto* page = r.panel().findChild<QLabel*>(QStringLiteral("errorText"));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->text().startsWith(QStringLiteral("An error occurred while loading this exercise.")));
        EXPECT_FALSE(page->text().contains(QStringLiteral("Nothing could be read")));
    }
    // No failure in the table raises a message box.
    EXPECT_TRUE(r.boxes.messages().empty());
}

namespace {

// A host page binding whose base URL is whatever the test sets in url.
struct Page : net::BindHost {
    QUrl url;
    QUrl baseUrl() const override { return url; }
};

} // namespace

TEST(ContentRoad, APageOnAServerNeverMakesTheFormReadALocalFile)
{
    QTemporaryDir dir;
    const QString local = writeFile(dir, QStringLiteral("p.xml"), problemXml("Local"));
    FormFixture f;
    Page page;
    f.form.HostPage = &page;
    // A host page served over http: a file URL given to LoadProblem must not be read. The panel
    // stays without a problem and the content file is empty.
    page.url = QUrl(QStringLiteral("http://127.0.0.1:1/course/page.html"));
    f.form.LoadProblem(QUrl::fromLocalFile(local).toString());
    EXPECT_EQ(f.panel().Problem(), nullptr);
    EXPECT_EQ(QFileInfo(f.form.ContentTempFile()).size(), 0);
    // A page that is itself a local file, or no page at all, may open local problems.
    page.url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("page.html")));
    f.form.LoadProblem(QUrl::fromLocalFile(local).toString());
    EXPECT_NE(f.panel().Problem(), nullptr);
    f.form.HostPage = nullptr;
    f.form.LoadProblem(QUrl::fromLocalFile(local).toString());
    EXPECT_NE(f.panel().Problem(), nullptr);
}

namespace {

// A form whose navigation list always fails to load.
class FailingListForm : public TPlayerActiveForm {
public:
    // Builds the form with a RecordingPanel from the factory; every LoadNavigationList call is
    // counted and then throws.
    FailingListForm() : TPlayerActiveForm(nullptr, [] { return new RecordingPanel(); }) {}
    int loads = 0;
    void LoadNavigationList() override
    {
        ++loads;
        throw Exception(QStringLiteral("no list"));
    }
};

} // namespace

TEST(ContentRoad, AFailingListIsTriedAgainWhileTheStudentChoosesRetry)
{
    const QString trouble = QStringLiteral("Trouble with your connection is preventing communication with the server "
                                           "at this time. Please check your Internet connection, and then click Retry "
                                           "to try again.");
    struct Row {
        std::vector<ui::DialogResult> answers;
        int loads;
        bool finalMessage;
    };
    // Each row is the queued answers, the expected list loads, and whether a final error box
    // follows. Retry reloads the list, Cancel stops, and after three tries a final error box says
    // work has not been saved.
    const Row rows[] = {
        {{ui::ResultRetry, ui::ResultCancel}, 2, false},
        {{ui::ResultCancel}, 1, false},
        {{ui::ResultRetry, ui::ResultRetry, ui::ResultRetry}, 3, true},
    };
    for (const Row& row : rows) {
        ui::ScriptedUiService boxes;
        ui::ScopedUiService scope(boxes);
        for (auto a : row.answers)
            boxes.answer(a);
        FailingListForm form;
        form.GetNavigationListURL = QStringLiteral("http://127.0.0.1:1/list");
        // Source is set, yet the failed list still leaves the form opened on the error page with
        // NavigationFailed set.
        form.Source = QStringLiteral("http://127.0.0.1:1/ignored");
        form.StartLoading();
        EXPECT_EQ(form.loads, row.loads);
        const auto& shown = boxes.messages();
        // One warning box with Retry and Cancel per load, plus the final error box when all three
        // tries ran.
        ASSERT_EQ(shown.size(), size_t(row.loads) + (row.finalMessage ? 1 : 0));
        for (int i = 0; i < row.loads; ++i) {
            EXPECT_EQ(shown[size_t(i)].text, trouble);
            EXPECT_EQ(shown[size_t(i)].buttons, ui::MessageButtons::RetryCancel);
            EXPECT_EQ(shown[size_t(i)].type, ui::MessageType::Warning);
        }
        if (row.finalMessage) {
            EXPECT_TRUE(shown.back().text.contains(QStringLiteral("have not been saved")));
            EXPECT_EQ(shown.back().type, ui::MessageType::Error);
        }
        EXPECT_TRUE(form.NavigationFailed);
        EXPECT_TRUE(form.ContentOpened);
        ASSERT_NE(form.Panel()->TryAgainButton(), nullptr);

        // Try Again starts the list over.
        boxes.answer(ui::ResultCancel);
        // The Cancel queued just before answers the box of the restarted list load, so the click
        // adds exactly one load.
        QTest::mouseClick(form.Panel()->TryAgainButton(), Qt::LeftButton);
        processPosted();
        EXPECT_EQ(form.loads, row.loads + 1);
    }
}

// A list that asks no server (a local file, the page's own answer) and is refused says its
// reason at once: no connection trouble is shown and nothing is tried again. A refused list
// from a server keeps its three tries, also when the page's answer names the server.
TEST(ContentRoad, ARefusedLocalListNamesItsReasonWithoutConnectionTrouble)
{
    QTemporaryDir dir;
    // The list has an <assignment> root, which the list reader refuses as unknown; the failure
    // comes from the content, not the transport.
    const QByteArray refused = "<assignment><ex id=\"1\" idalias=\"a.xml\"/></assignment>";
    const QString listFile = writeFile(dir, QStringLiteral("list.xml"), refused);
    const char* const unknownRoot = "Navigation XML contains unknown root node <assignment>";
    struct Row {
        const char* name;
        const char* listUrl; // "file": the list file itself
        const char* answer;  // the page's answer to the list event: "file", "text", "server", "missing"
        bool server;
        const char* reason;
    };
    const Row rows[] = {
        {"the page answers with a local file", "evt://navigation", "file", false, unknownRoot},
        {"the page answers with the list's text", "evt://navigation", "text", false, unknownRoot},
        {"the page answers with a missing file", "evt://navigation", "missing", false, "Nothing could be read from"},
        {"a local file as the list's address", "file", "", false, unknownRoot},
        {"the page answers with a server's address", "evt://navigation", "server", true, unknownRoot},
        {"a server's address", "server", "", true, unknownRoot},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Road r;
        std::atomic<int> served{0};
        r.server.route("GET", "/list", [&](const httplib::Request&, httplib::Response& res) {
            ++served;
            serveText(res, refused);
        });
        // Three Retry answers are queued so that server rows can use all their tries; local rows
        // must leave them unused.
        for (int i = 0; i < 3; ++i)
            r.boxes.answer(ui::ResultRetry);
        int asked = 0;
        r.form.EventMode = true;
        r.panel().OnProcessEventCallback = [&](TTDXProblemPanelBase*, const QString&, const QString&, QString& result,
                                               bool& isFile) {
            ++asked;
            const std::string answer = row.answer;
            isFile = answer != "text";
            // isFile is set for every answer except "text", so the local file, the server address
            // and the missing file are all treated as addresses to fetch.
            result = answer == "text"     ? QString::fromUtf8(refused)
                : answer == "server"      ? r.url("/list")
                : answer == "missing"     ? dir.filePath(QStringLiteral("missing.xml"))
                                          : listFile;
        };
        const std::string address = row.listUrl;
        // "file" and "server" pick the list file or the loopback list URL; any other value is used
        // as given, here the evt URL asking the host.
        r.form.GetNavigationListURL = address == "file" ? listFile
            : address == "server"                       ? r.url("/list")
                                                        : QString::fromLatin1(row.listUrl);
        LogCapture log;
        r.form.StartLoading();
        EXPECT_TRUE(r.form.NavigationFailed);
        ASSERT_TRUE(r.showsError());
        EXPECT_TRUE(r.panel().LoadError.contains(QString::fromLatin1(row.reason))) << r.panel().LoadError.toStdString();
        const auto& shown = r.boxes.messages();
        if (row.server) {
            // Three tries, each followed by the connection box, then the final box.
            EXPECT_EQ(served.load(), 3);
            ASSERT_EQ(shown.size(), 4u);
            EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Trouble with your connection")));
        } else {
            // A local list never reaches the server and asks the host at most once.
            EXPECT_EQ(served.load(), 0);
            EXPECT_LE(asked, 1);
            EXPECT_TRUE(shown.empty()) << shown.front().text.toStdString();
            // The log names the reason as the first word of the failure.
            const QStringList said = log.captured.filter(QStringLiteral("The navigation list could not be loaded"));
            ASSERT_EQ(said.size(), 1);
            EXPECT_TRUE(said[0].contains(QString::fromLatin1(row.reason))) << said[0].toStdString();
        }
    }
}

TEST(ContentRoad, ReloadsAndLoadsArrivingDuringAFetchAreRefused)
{
    Road r;
    // Idles before answering so the load is still in progress when the timer below fires.
    r.server.route("GET", "/slow", [&r](const httplib::Request&, httplib::Response& res) {
        r.server.idle(300);
        serveText(res, problemXml("Slow"));
    });
    bool refused = false;
    // Fires 50 into the blocking LoadProblem. That it runs before LoadProblem returns shows the
    // fetch keeps the event loop turning while it waits.
    QTimer::singleShot(50, [&] {
        EXPECT_TRUE(r.form.Busy());
        r.form.ReloadContent(); // dropped
        try {
            r.form.LoadProblem(r.url("/problem.xml"));
        } catch (const Exception& e) {
            // A second load during a fetch throws with exactly this message, while ReloadContent
            // above was dropped without an exception.
            refused = e.message() == QStringLiteral("Content is still being loaded.");
        }
    });
    r.form.LoadProblem(r.url("/slow"));
    EXPECT_TRUE(refused);
    EXPECT_FALSE(r.form.Busy());
    // Only the slow request reached the server, and Source, problem and content file all belong to
    // it.
    EXPECT_EQ(r.server.requestCount(), 1u);
    EXPECT_EQ(r.form.Source, r.url("/slow"));
    ASSERT_NE(r.panel().Problem(), nullptr);
    EXPECT_TRUE(readFile(r.form.ContentTempFile()).contains(QStringLiteral("Slow")));
}

TEST(ContentRoad, CookiesOfOneInstanceNeverReachAnother)
{
    Road a;
    a.form.Cookies = QStringLiteral("sid=1");
    a.form.DownloadText(a.url("/echo"));
    EXPECT_NE(a.server.last().header("Cookie").find("sid=1"), std::string::npos);
    // A second form with no Cookies set asks the same server; its request carries no Cookie
    // header, so the first form's cookies are not shared.
    FormFixture b;
    b.form.NetworkTimeout = 5;
    EXPECT_EQ(b.form.DownloadText(a.url("/echo")), QStringLiteral("ok"));
    EXPECT_EQ(a.server.requestCount(), 2u);
    EXPECT_FALSE(a.server.last().hasHeader("Cookie"));
}

TEST(ContentRoad, AFailedExchangeGivesNoContentEvenWhenItsBodyWouldDo)
{
    // Each reply carries whole, valid content, but the exchange fails: an error status, a
    // body shorter than declared, a bad chunk, a reset in mid-body.
    enum Kind { Status500, Status404, Short, BadChunk, ResetMidBody };
    // Chosen before each Road is built; the raw server reads it per request to decide how to break
    // the exchange.
    std::atomic<int> kind{Status500};
    const QByteArray problem = problemXml("From a failed exchange");
    const QByteArray list = "<navigation><ex id=\"1\"/><ex id=\"2\"/></navigation>";
    RawServer server([&](RawServer& s, int fd, const std::string& request) {
        // Requests for /list get the navigation list and every other request gets the problem, so
        // both bodies are whole, valid content.
        const std::string body = (request.find("GET /list") == 0 ? list : problem).toStdString();
        const std::string length = "Content-Length: " + std::to_string(body.size());
        switch (kind.load()) {
        case Status500: s.send(fd, "HTTP/1.1 500 Internal Server Error\r\n" + length + "\r\n\r\n" + body); break;
        case Status404: s.send(fd, "HTTP/1.1 404 Not Found\r\n" + length + "\r\n\r\n" + body); break;
        case Short:
            // Declares 100 bytes more than are sent, so the body ends short of its length.
            s.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size() + 100) + "\r\n\r\n" + body);
            break;
        case BadChunk: {
            char size[16];
            // A valid chunk with its size in hex, followed by "zz", which is not a hex chunk size.
            std::snprintf(size, sizeof size, "%zx", body.size());
            s.send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(size) + "\r\n" + body
                           + "\r\nzz\r\n");
            break;
        }
        case ResetMidBody:
            s.send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
            // The body goes out as 64-byte chunks without the final zero-size chunk, then the
            // connection is reset.
            for (size_t at = 0; at < body.size(); at += 64) {
                const std::string part = body.substr(at, 64);
                char size[16];
                std::snprintf(size, sizeof size, "%zx\r\n", part.size());
                s.send(fd, size + part + "\r\n");
            }
            RawServer::reset(fd);
            break;
        }
    });
    for (int k : {Status500, Status404, Short, BadChunk, ResetMidBody}) {
        kind = k;
        Road r;
        r.form.LoadProblem(server.url(QStringLiteral("/problem.xml")));
        EXPECT_EQ(r.panel().Problem(), nullptr) << k;
        EXPECT_TRUE(r.showsError()) << k;
        // A failed exchange leaves the content file empty even though its body was a complete
        // problem.
        EXPECT_EQ(QFileInfo(r.form.ContentTempFile()).size(), 0) << k;

        // A list: the student is asked to retry (and declines); no item comes from the reply.
        ui::ScriptedUiService boxes;
        ui::ScopedUiService scope(boxes);
        boxes.answer(ui::ResultCancel);
        // The form gets a fresh panel from the factory; one Cancel answers the single retry box,
        // and the panel ends with no items from the broken reply.
        TPlayerActiveForm form(nullptr, [] { return new TTDXProblemPanelBase(); });
        form.GetNavigationListURL = server.url(QStringLiteral("/list"));
        form.StartLoading();
        EXPECT_EQ(form.Panel()->ItemCount(), 0) << k;
        EXPECT_TRUE(form.NavigationFailed) << k;
        ASSERT_EQ(boxes.messages().size(), 1u) << k;
        EXPECT_EQ(boxes.messages()[0].buttons, ui::MessageButtons::RetryCancel);
    }
}

TEST(ContentRoad, APipeGivenAsSourceIsRefusedWithItsReason)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("problem.xml"));
    // Creates a named pipe where the problem file would be, readable and writable by the owner
    // only.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    FormFixture f;
    const TTDXProblem* shown = f.panel().Problem();
    // Both the plain path and its file URL throw with "is a pipe", and the problem already shown
    // stays in place.
    for (const QString& source : {pipe, QUrl::fromLocalFile(pipe).toString()}) {
        try {
            f.form.LoadProblem(source);
            ADD_FAILURE() << "opened " << source.toStdString();
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("is a pipe"))) << e.message().toStdString();
        }
        EXPECT_EQ(f.panel().Problem(), shown);
    }
    // Read by the download client directly, it fails at once instead of waiting for a writer.
    TURL_Loader loader;
    loader.SetURL(QUrl::fromLocalFile(pipe).toString());
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // A nonzero return marks failure; the buffer receives nothing because the pipe is rejected
    // instead of being opened to wait for a writer.
    EXPECT_NE(loader.DownloadAndWait(&buffer, 5, false), 0u);
    EXPECT_TRUE(buffer.data().isEmpty());
}
