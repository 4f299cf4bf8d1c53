// The download component against a real loopback server: verbs, headers, cookies, URL
// resolution, statuses, chunked delivery, cancel, time-out and misbehaving servers.
#include "NetTestSupport.h"
#include "TestServer.h"

#include "platform/Exception.h"
#include "platform/net/EventWait.h"
#include "platform/net/NetErrors.h"
#include "platform/net/NetworkSession.h"
#include "net/URL_Loader.h"

#include <QFile>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace rir;
using rirtest::fetch;
using rirtest::Fetched;
using rirtest::TestServer;

namespace {

std::string bodyOf(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char('a' + (i * 7 + i / 251) % 26);
    return s;
}

QByteArray qbytes(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

} // namespace

// ---------------------------------------------------------------------------
// Verbs, headers, bodies

TEST(URLLoader, VerbsAndBodies)
{
    TestServer server;
    server.route("*", "/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("did " + req.method, "text/plain");
    });
    server.start();

    const std::string binary("a\0b\xff\r\nc", 7);
    struct Row {
        QString method;
        QByteArray body;
        std::string sentMethod;
        std::string sentBody;
    } rows[] = {
        {"", "ignored", "GET", ""},
        {"GET", "ignored", "GET", ""}, // a GET never carries a body
        {"get", "ignored", "GET", ""},
        {"POST", "a=1&b=2", "POST", "a=1&b=2"},
        {"post", "x=y", "POST", "x=y"},
        {"PUT", qbytes(binary), "PUT", binary},
        {"DELETE", "gone", "DELETE", "gone"},
        {"PATCH", "p", "PATCH", "p"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method.toStdString());
        TURL_Loader loader;
        loader.OnHTTPRequestData = [&](TURL_Loader* sender, QString& method, QString& headers, QByteArray& body) {
            EXPECT_EQ(sender, &loader);
            method = row.method;
            headers = QStringLiteral("Content-Type: application/x-binary\r\n");
            body = row.body;
        };
        const size_t before = server.requestCount();
        const Fetched f = fetch(loader, server.url("/echo"));
        EXPECT_EQ(f.code, net::NoError);
        EXPECT_EQ(f.status, 200);
        EXPECT_EQ(f.body.toStdString(), "did " + row.sentMethod);
        ASSERT_EQ(server.requestCount(), before + 1);
        const auto seen = server.last();
        EXPECT_EQ(seen.method, row.sentMethod);
        EXPECT_EQ(seen.body, row.sentBody);
        EXPECT_FALSE(loader.IsBusy());
        EXPECT_TRUE(loader.Downloader()->Request().Method.isEmpty()); // emptied at the end
    }
}

TEST(URLLoader, VerbThatIsNotATokenDoesNotStart)
{
    TestServer server;
    server.route("*", "/echo", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    server.start();
    TURL_Loader loader;
    loader.OnHTTPRequestData = [](TURL_Loader*, QString& method, QString&, QByteArray&) {
        method = QStringLiteral("GET /other HTTP/1.1\r\nX:");
    };
    EXPECT_EQ(fetch(loader, server.url("/echo")).code, net::ErrFailed);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(URLLoader, ExtraHeadersGoOutAndResponseHeadersKeepTheirCase)
{
    TestServer server;
    server.route("GET", "/h", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-CaseTest", "Some Value");
        res.set_content("ok", "text/plain");
    });
    server.start();

    TURL_Loader loader;
    loader.OnHTTPRequestData = [](TURL_Loader*, QString& method, QString& headers, QByteArray&) {
        method = QStringLiteral("GET");
        headers = QStringLiteral("X-First: one\r\nX-Second:  two words \r\nnot a header\r\n\r\n");
    };
    const Fetched f = fetch(loader, server.url("/h"));
    ASSERT_EQ(f.code, net::NoError);
    const auto seen = server.last();
    EXPECT_EQ(seen.header("X-First"), "one");
    EXPECT_EQ(seen.header("X-Second"), "two words");
    EXPECT_FALSE(seen.hasHeader("not a header"));

    EXPECT_TRUE(f.headers.startsWith(QStringLiteral("HTTP/1.1 200 OK\r\n"))) << f.headers.toStdString();
    EXPECT_TRUE(f.headers.contains(QStringLiteral("\r\nX-CaseTest: Some Value\r\n")));
    EXPECT_TRUE(f.headers.contains(QStringLiteral("\r\nContent-Type: text/plain\r\n")));
    EXPECT_TRUE(f.headers.endsWith(QStringLiteral("\r\n\r\n")));
}

// ---------------------------------------------------------------------------
// Cookies and URL resolution

TEST(URLLoader, CookieTextIsSetForTheUrlAndServerCookiesAreKept)
{
    TestServer server;
    server.route("GET", "/cookie", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    server.route("GET", "/set", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "sid=abc; Path=/");
        res.set_content("set", "text/plain");
    });
    server.start();

    net::NetworkSession session;
    TURL_Loader loader;
    loader.Session = &session;
    loader.Cookies = QStringLiteral("a=1; b=2 \"c=x y\";;d");
    ASSERT_EQ(fetch(loader, server.url("/cookie")).code, net::NoError);
    std::string cookie = server.last().header("Cookie");
    for (const char* item : {"a=1", "b=2", "c=x y"})
        EXPECT_NE(cookie.find(item), std::string::npos) << cookie;
    EXPECT_EQ(cookie.find(" b=2 "), std::string::npos);
    EXPECT_EQ(session.cookiesForUrl(QUrl(server.url("/cookie"))).size(), 4);

    // A cookie the server sets is sent back by later requests of the same session only.
    loader.Cookies.clear();
    ASSERT_EQ(fetch(loader, server.url("/set")).code, net::NoError);
    ASSERT_EQ(fetch(loader, server.url("/cookie")).code, net::NoError);
    EXPECT_NE(server.last().header("Cookie").find("sid=abc"), std::string::npos);

    net::NetworkSession other;
    TURL_Loader stranger;
    stranger.Session = &other;
    ASSERT_EQ(fetch(stranger, server.url("/cookie")).code, net::NoError);
    EXPECT_EQ(server.last().header("Cookie"), "");
}

TEST(URLLoader, RelativeUrlResolvesAgainstTheHostPage)
{
    TestServer server;
    server.route("GET", R"(/dir/data/.*)", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("item at " + req.path, "text/plain");
    });
    server.start();

    net::NetworkSession session;
    rirtest::PageHost host;
    host.base = QUrl(server.url("/dir/page.html?x=1"));
    host.session = &session;

    TURL_Loader loader;
    loader.HostControl = &host;
    loader.Cookies = QStringLiteral("k=v");
    const Fetched f = fetch(loader, QStringLiteral("data/item.txt"));
    ASSERT_EQ(f.code, net::NoError);
    EXPECT_EQ(f.body, QByteArray("item at /dir/data/item.txt"));
    EXPECT_EQ(loader.Downloader()->URL(), server.url("/dir/data/item.txt"));
    // The cookies were set for the absolute URL, in the host's session.
    EXPECT_EQ(server.last().header("Cookie"), "k=v");
    EXPECT_EQ(session.cookiesForUrl(QUrl(server.url("/dir/data/item.txt"))).size(), 1);

    // A page on the web cannot make the control read local files.
    EXPECT_EQ(fetch(loader, QStringLiteral("file:///etc/hostname")).code, net::ErrFailed);
}

TEST(URLLoader, UrlsThatCannotBeFetchedFailToStart)
{
    for (const char* url : {"data/item.txt", "", "ftp://127.0.0.1/x", "javascript:alert(1)", "http://"}) {
        SCOPED_TRACE(url);
        TURL_Loader loader;
        quint32 reported = 1;
        int calls = 0;
        loader.SetURL(QString::fromLatin1(url));
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        loader.OnDownloadToStream = [&](TURL_Loader*, quint32 code, QIODevice* stream, qint64) {
            reported = code;
            EXPECT_EQ(stream, &buffer);
            ++calls;
        };
        loader.DownloadToStream(&buffer);
        EXPECT_EQ(calls, 1); // reported at once
        EXPECT_EQ(reported, net::ErrFailed);
        EXPECT_FALSE(loader.IsBusy());
        EXPECT_EQ(fetch(loader, QString::fromLatin1(url)).code, net::ErrFailed);
    }
}

TEST(URLLoader, LocalFilesWithoutAHostPage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("problem.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<rir/>");
    file.close();

    EXPECT_EQ(fetch(path).body, QByteArray("<rir/>"));
    EXPECT_EQ(fetch(QUrl::fromLocalFile(path).toString()).body, QByteArray("<rir/>"));
    EXPECT_NE(fetch(dir.filePath(QStringLiteral("missing.xml"))).code, net::NoError);
}

// A file swapped with a pipe again and again while it is read: no read ever waits on the pipe
// (a reader that checked the name and then opened it again would sometimes open the pipe and
// wait there for a writer; a watchdog then releases it and the test fails).
TEST(URLLoader, ALocalFileIsReadThroughTheDescriptorThatWasChecked)
{
    QTemporaryDir dir;
    const QByteArray name = QFile::encodeName(dir.filePath(QStringLiteral("problem.xml")));
    const QByteArray file = QFile::encodeName(dir.filePath(QStringLiteral("file.tmp")));
    const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("pipe.tmp")));
    const QByteArray pipeKept = QFile::encodeName(dir.filePath(QStringLiteral("pipe.kept")));
    {
        QFile f(QFile::decodeName(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<rir/>");
    }
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    ASSERT_EQ(::link(pipe.constData(), pipeKept.constData()), 0); // the same pipe under a name that stays
    std::atomic<bool> done{false}, blocked{false};
    std::atomic<int> fetches{0};
    // Puts the pipe and the file in turn under the name.
    std::thread swapper([&] {
        bool pipeThere = false;
        while (!done) {
            if (pipeThere) {
                ::rename(name.constData(), pipe.constData());
                ::rename(file.constData(), name.constData());
            } else {
                ::rename(name.constData(), file.constData());
                ::rename(pipe.constData(), name.constData());
            }
            pipeThere = !pipeThere;
        }
    });
    // A fetch that has not ended for three seconds waits on the pipe: opening its other end
    // for a moment releases it.
    std::thread watchdog([&] {
        int last = -1;
        auto since = std::chrono::steady_clock::now();
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const int now = fetches;
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(3)) {
                blocked = true;
                const int fd = ::open(pipeKept.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        }
    });
    int files = 0;
    for (int i = 0; i < 3000 && !blocked; ++i, ++fetches)
        files += fetch(QUrl::fromLocalFile(QFile::decodeName(name)).toString(), 5).body == "<rir/>";
    done = true;
    swapper.join();
    watchdog.join();
    EXPECT_FALSE(blocked);
    EXPECT_GT(files, 0);
}

// ---------------------------------------------------------------------------
// Statuses and redirects

TEST(URLLoader, StatusCodesAreReportedAndNon2xxFails)
{
    TestServer server;
    server.route("*", R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1]);
        if (res.status != 204)
            res.set_content("status body", "text/plain");
    });
    server.start();

    struct Row {
        int status;
        quint32 code;
        QByteArray body;
    } rows[] = {
        {200, net::NoError, "status body"},
        {201, net::NoError, "status body"},
        {204, net::NoError, ""},
        {400, 0x80190190u, "status body"},
        {403, 0x80190193u, "status body"},
        {404, 0x80190194u, "status body"},
        {500, 0x801901F4u, "status body"},
        {503, 0x801901F7u, "status body"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        const Fetched f = fetch(server.url(QStringLiteral("/status/") + QString::number(row.status)));
        EXPECT_EQ(f.code, row.code);
        EXPECT_EQ(f.status, row.status);
        EXPECT_EQ(net::httpStatusOf(f.code), row.code == net::NoError ? 0 : row.status);
        EXPECT_EQ(f.body, row.body); // the body of an error page arrives all the same
    }
}

TEST(URLLoader, RedirectsAreFollowedAndReportTheFinalAnswer)
{
    TestServer server;
    server.route("GET", "/r1", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/r2"); });
    server.route("GET", "/r2", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/final", 301); });
    server.route("GET", "/final", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("done", "text/plain");
    });
    server.start();

    TURL_Loader loader;
    QStringList redirects;
    loader.OnDownloadProgress = [&](TURL_Loader*, const TDownloadProgress& p) {
        if (p.StatusCode == DownloadStatus::Redirecting)
            redirects << p.StatusText;
    };
    const Fetched f = fetch(loader, server.url("/r1"));
    EXPECT_EQ(f.code, net::NoError);
    EXPECT_EQ(f.status, 200);
    EXPECT_EQ(f.body, QByteArray("done"));
    EXPECT_EQ(redirects, QStringList({server.url("/r2"), server.url("/final")}));
}

TEST(URLLoader, APostIsSentOnOnlyByRedirectsThatKeepItsBody)
{
    // 301, 302 and 303 would turn the post into a GET without its body, whose answer is no
    // answer to what was sent: the redirect is the answer, a failed exchange. 307 and 308 send
    // the same post to the new place. A redirect to a local file is never followed.
    TestServer server;
    for (int status : {301, 302, 303, 307, 308})
        server.route("POST", "/p" + std::to_string(status),
                     [status](const httplib::Request&, httplib::Response& res) { res.set_redirect("/landed", status); });
    server.route("POST", "/tofile", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file:///etc/hostname", 307);
    });
    server.route("*", "/landed", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.method + " " + req.body, "text/plain");
    });
    server.start();

    struct Row {
        const char* path;
        int status;         // of the answer
        const char* landed; // the body of the answer when it is a success
    };
    const Row rows[] = {{"/p301", 301, nullptr}, {"/p302", 302, nullptr}, {"/p303", 303, nullptr},
                        {"/p307", 200, "POST result=1"}, {"/p308", 200, "POST result=1"}, {"/tofile", 0, nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        TURL_Loader loader;
        loader.OnHTTPRequestData = [](TURL_Loader*, QString& method, QString&, QByteArray& body) {
            method = QStringLiteral("POST");
            body = "result=1";
        };
        const size_t before = server.requestCount();
        const Fetched f = fetch(loader, server.url(QString::fromUtf8(row.path)));
        if (row.landed) {
            EXPECT_EQ(f.code, net::NoError);
            EXPECT_EQ(f.body, QByteArray(row.landed));
            EXPECT_EQ(server.requestCount(), before + 2); // the post once, then the redirect target
        } else {
            EXPECT_NE(f.code, net::NoError);
            EXPECT_EQ(server.requestCount(), before + 1); // nothing follows the post
        }
        if (row.status != 0) {
            EXPECT_EQ(f.status, row.status);
        }
    }
}

// ---------------------------------------------------------------------------
// Chunked delivery and cancel

namespace {

struct PlainRun {
    std::vector<qint64> available;
    std::vector<qint64> chunks;
    QByteArray data;
    quint32 stopCode = 0xFFFFFFFFu;
    int stops = 0;
    std::vector<quint32> statuses;
};

void runPlain(TURL_Loader& loader, PlainRun& run, const QString& url,
              const std::function<void()>& afterChunk = {})
{
    loader.SetURL(url);
    loader.OnDataRead = [&, afterChunk](TURL_Loader* sender, const char* data, qint64 size) {
        EXPECT_EQ(sender, &loader);
        run.chunks.push_back(size);
        run.data.append(data, size);
        if (afterChunk)
            afterChunk();
    };
    loader.OnDownloadStop = [&](TURL_Loader*, quint32 code) {
        run.stopCode = code;
        ++run.stops;
    };
    loader.OnDownloadProgress = [&](TURL_Loader*, const TDownloadProgress& p) { run.statuses.push_back(p.StatusCode); };
    loader.Download(false, nullptr);
    EXPECT_TRUE(rirtest::pumpUntil([&] { return run.stops > 0; }));
}

} // namespace

TEST(URLLoader, DataArriveInChunksOfAtMost64KiB)
{
    const std::string big = bodyOf(300000);
    TestServer server;
    server.route("GET", "/big", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(big, "application/octet-stream");
    });
    server.start();

    TURL_Loader loader;
    PlainRun run;
    loader.OnBytesAvailable = [&](TURL_Loader*, qint64 available, qint64& toRead) {
        run.available.push_back(available);
        EXPECT_EQ(toRead, std::min<qint64>(available, 65536));
    };
    runPlain(loader, run, server.url("/big"));
    EXPECT_EQ(run.stopCode, net::NoError);
    EXPECT_EQ(run.stops, 1);
    EXPECT_EQ(run.data, qbytes(big));
    EXPECT_EQ(loader.Downloader()->BytesRead(), 300000);
    EXPECT_FALSE(run.available.empty());
    for (qint64 n : run.chunks)
        EXPECT_LE(n, 65536);
    auto has = [&](quint32 s) { return std::find(run.statuses.begin(), run.statuses.end(), s) != run.statuses.end(); };
    EXPECT_TRUE(has(DownloadStatus::BeginDownloadData));
    EXPECT_TRUE(has(DownloadStatus::DownloadingData));
    EXPECT_TRUE(has(DownloadStatus::EndDownloadData));
}

TEST(URLLoader, BytesAvailableHandlerChoosesTheReadSizeOrCancels)
{
    const std::string big = bodyOf(20000);
    TestServer server;
    server.route("GET", "/big", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(big, "application/octet-stream");
    });
    server.start();

    {
        TURL_Loader loader;
        PlainRun run;
        loader.OnBytesAvailable = [](TURL_Loader*, qint64, qint64& toRead) { toRead = 1000; };
        runPlain(loader, run, server.url("/big"));
        EXPECT_EQ(run.stopCode, net::NoError);
        EXPECT_EQ(run.data, qbytes(big));
        for (qint64 n : run.chunks)
            EXPECT_LE(n, 1000);
    }
    {
        // Asking for more than 64 KiB still reads at most 64 KiB at once.
        TURL_Loader loader;
        PlainRun run;
        loader.OnBytesAvailable = [](TURL_Loader*, qint64, qint64& toRead) { toRead = 1 << 30; };
        runPlain(loader, run, server.url("/big"));
        EXPECT_EQ(run.data, qbytes(big));
        for (qint64 n : run.chunks)
            EXPECT_LE(n, 65536);
    }
    {
        TURL_Loader loader;
        PlainRun run;
        loader.OnBytesAvailable = [](TURL_Loader*, qint64, qint64& toRead) { toRead = -1; };
        runPlain(loader, run, server.url("/big"));
        EXPECT_EQ(run.stopCode, net::ErrAborted);
        EXPECT_EQ(run.stops, 1);
    }
}

namespace {

// A reply that never ends: 4 KiB pieces until the server stops. (Not a text type: the
// server would compress text and hold the pieces back.)
void routeEndless(TestServer& server, const std::string& path)
{
    server.route("GET", path, [&server](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [&server](size_t, httplib::DataSink& sink) {
            if (server.stopping)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const std::string piece(4096, 'z');
            return sink.write(piece.data(), piece.size());
        });
    });
}

} // namespace

TEST(URLLoader, CancelStopsWithAbortAndKeepsWhatArrived)
{
    TestServer server;
    routeEndless(server, "/endless");
    server.start();

    {
        // From inside a data notification: no further data are delivered.
        TURL_Loader loader;
        PlainRun run;
        runPlain(loader, run, server.url("/endless"), [&] {
            if (run.data.size() >= 10000)
                loader.Cancel();
        });
        EXPECT_EQ(run.stopCode, net::ErrAborted);
        EXPECT_EQ(run.stops, 1);
        EXPECT_GE(run.data.size(), 10000);
        EXPECT_EQ(run.data, QByteArray(run.data.size(), 'z'));
        const qsizetype kept = run.data.size();
        EXPECT_FALSE(loader.IsBusy());
        EXPECT_FALSE(loader.Downloader()->Cancelled());
        QCoreApplication::processEvents();
        EXPECT_EQ(run.data.size(), kept);
    }
    {
        // From a timer while the blocking wait runs, once some of the reply has arrived
        // (however long that takes on this machine: the time-out is far away).
        TURL_Loader loader;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loader, [&] {
            if (loader.IsBusy() && loader.Downloader() && loader.Downloader()->BytesRead() > 0) {
                poll.stop();
                loader.Cancel();
            }
        });
        poll.start(5);
        const Fetched f = fetch(loader, server.url("/endless"), 60);
        EXPECT_EQ(f.code, net::ErrAborted);
        EXPECT_EQ(f.status, 200);
        EXPECT_GT(f.body.size(), 0);
        EXPECT_FALSE(loader.IsBusy());
    }
}

// ---------------------------------------------------------------------------
// Servers that misbehave: each ends in its own code within the time-out.

TEST(URLLoader, BadServersEndInTheirErrorCode)
{
    TestServer server;
    server.route("GET", "/silent", [&](const httplib::Request&, httplib::Response& res) {
        server.idle();
        res.set_content("too late", "text/plain");
    });
    routeEndless(server, "/endless");
    server.route("GET", "/stall", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
            if (offset == 0)
                return sink.write("begun", 5);
            server.idle();
            return false;
        });
    });
    server.route("GET", "/cut", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(100000, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset > 0)
                return false; // closes the connection in the middle of the body
            const std::string part(1000, 'c');
            return sink.write(part.data(), part.size());
        });
    });
    server.route("GET", "/error", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("Internal error", "text/plain");
    });
    const size_t hundredMB = 100u * 1024 * 1024;
    server.route("GET", "/huge", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(hundredMB, "application/octet-stream",
                                 [&](size_t offset, size_t length, httplib::DataSink& sink) {
                                     static const std::string block(65536, 'h');
                                     if (server.stopping)
                                         return false;
                                     return sink.write(block.data(), std::min(length, block.size()));
                                 });
    });
    server.route("GET", "/huge-chunked", [&](const httplib::Request&, httplib::Response& res) {
        auto sent = std::make_shared<size_t>(0);
        res.set_chunked_content_provider("application/octet-stream", [&, sent](size_t, httplib::DataSink& sink) {
            static const std::string block(65536, 'h');
            if (server.stopping)
                return false;
            if (*sent >= hundredMB) {
                sink.done();
                return true;
            }
            *sent += block.size();
            return sink.write(block.data(), block.size());
        });
    });
    server.route("GET", "/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    server.start();

    int closedPort = 0;
    {
        TestServer gone;
        gone.start();
        closedPort = gone.port;
    }

    struct Row {
        const char* name;
        QString url;
        quint32 code;
        qint64 maxReplySize;
    } rows[] = {
        {"never answers", server.url("/silent"), net::ErrAborted, TURLDownloader::DefaultMaxReplySize},
        {"stalls after the first data", server.url("/stall"), net::ErrAborted, TURLDownloader::DefaultMaxReplySize},
        {"never stops sending", server.url("/endless"), net::ErrAborted, TURLDownloader::DefaultMaxReplySize},
        {"closes mid-reply", server.url("/cut"), net::ErrDownloadFailure, TURLDownloader::DefaultMaxReplySize},
        {"answers 500", server.url("/error"), net::httpStatusError(500), TURLDownloader::DefaultMaxReplySize},
        {"100 MB announced", server.url("/huge"), net::ErrReplyTooLarge, TURLDownloader::DefaultMaxReplySize},
        {"100 MB chunked", server.url("/huge-chunked"), net::ErrReplyTooLarge, 4 * 1024 * 1024},
        {"redirect loop", server.url("/loop"), net::ErrRedirectFailed, TURLDownloader::DefaultMaxReplySize},
        {"nobody listens", QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort), net::ErrCannotConnect,
         TURLDownloader::DefaultMaxReplySize},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TURL_Loader loader;
        loader.MaxReplySize = row.maxReplySize;
        int outsideCalls = 0;
        loader.OnDownloadToStream = [&](TURL_Loader*, quint32, QIODevice*, qint64) { ++outsideCalls; };
        const Fetched f = fetch(loader, row.url, row.code == net::ErrAborted ? 1 : 2);
        EXPECT_EQ(f.code, row.code) << net::errorText(f.code).toStdString();
        EXPECT_LE(f.body.size(), row.maxReplySize);
        // Nothing left half done: the loader is idle, its handler is back, and it can run again.
        EXPECT_FALSE(loader.IsBusy());
        EXPECT_EQ(outsideCalls, 0);
        ASSERT_TRUE(loader.OnDownloadToStream);
        EXPECT_EQ(net::EventWait::depth(), 0);
    }
    EXPECT_EQ(fetch(server.url("/error")).body, QByteArray("Internal error"));
}

TEST(URLLoader, TimeOutIsADeadline)
{
    TestServer server;
    server.route("GET", "/silent", [&](const httplib::Request&, httplib::Response&) { server.idle(); });
    server.start();

    TURL_Loader loader;
    EXPECT_THROW(fetch(loader, server.url("/silent"), -1), ERangeError);
    EXPECT_EQ(server.requestCount(), 0u);
    // A time-out of 0 cancels at once.
    EXPECT_EQ(fetch(loader, server.url("/silent"), 0).code, net::ErrAborted);
    EXPECT_FALSE(loader.IsBusy());
}

// ---------------------------------------------------------------------------
// The blocking wait

TEST(URLLoader, WaitRestoresTheLoaderAndShowsTheWaitCursor)
{
    TestServer server;
    server.route("GET", "/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        res.set_content("slow", "text/plain");
    });
    server.start();

    TURL_Loader loader;
    loader.Synchronous = true;
    int ownHandlerCalls = 0;
    loader.OnDownloadToStream = [&](TURL_Loader*, quint32, QIODevice*, qint64) { ++ownHandlerCalls; };
    bool synchronousDuring = true;
    Qt::CursorShape cursorDuring = Qt::ArrowCursor;
    int depthDuring = 0;
    QTimer::singleShot(30, &loader, [&] {
        synchronousDuring = loader.Synchronous;
        if (const QCursor* c = QGuiApplication::overrideCursor())
            cursorDuring = c->shape();
        depthDuring = net::EventWait::depth();
    });
    const Fetched f = fetch(loader, server.url("/slow"));
    EXPECT_EQ(f.code, net::NoError);
    EXPECT_EQ(f.body, QByteArray("slow"));
    EXPECT_FALSE(synchronousDuring);
    EXPECT_EQ(cursorDuring, Qt::WaitCursor);
    EXPECT_EQ(depthDuring, 1);
    EXPECT_TRUE(loader.Synchronous);
    EXPECT_EQ(ownHandlerCalls, 0);
    loader.OnDownloadToStream(&loader, 0, nullptr, 0);
    EXPECT_EQ(ownHandlerCalls, 1); // the caller's handler is back
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(net::EventWait::depth(), 0);
}

TEST(URLLoader, ModalWaitDisablesTheOtherWindows)
{
    TestServer server;
    server.route("GET", "/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        res.set_content("slow", "text/plain");
    });
    server.start();

    QWidget window;
    window.show();
    QWidget alreadyDisabled;
    alreadyDisabled.setEnabled(false);
    alreadyDisabled.show();

    for (bool modal : {true, false}) {
        SCOPED_TRACE(modal);
        TURL_Loader loader;
        bool enabledDuring = !modal;
        QTimer::singleShot(30, &loader, [&] { enabledDuring = window.isEnabled(); });
        EXPECT_EQ(fetch(loader, server.url("/slow"), 2, modal).code, net::NoError);
        EXPECT_EQ(enabledDuring, !modal);
        EXPECT_TRUE(window.isEnabled());
        EXPECT_FALSE(alreadyDisabled.isEnabled());
    }
}

// What a person types while a request waits: the console line a host marks takes its keys
// at once; keys meant for any other widget are held and reach it, in order, when the wait
// ends (nothing typed into an answer box during a download is lost).
namespace {

// A server whose "/slow" answers after 300 ms.
void serveSlowly(TestServer& server)
{
    server.route("GET", "/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        res.set_content("slow", "text/plain");
    });
    server.start();
}

// A window with an answer box and a host's console line (taking input during waits), shown
// and active.
struct AnswerAndConsole {
    QWidget window;
    QLineEdit* answer = new QLineEdit(&window);
    QLineEdit* console = new QLineEdit(&window);

    AnswerAndConsole()
    {
        auto* layout = new QVBoxLayout(&window);
        console->setProperty(net::TakesInputDuringWaits, true);
        layout->addWidget(answer);
        layout->addWidget(console);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Keys as the window system delivers them: to the window, which hands them on.
    void keys(const char* text)
    {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(window.windowHandle(), *c);
    }
};

} // namespace

TEST(URLLoader, KeysTypedDuringAWaitReachTheirWidgetInOrder)
{
    TestServer server;
    serveSlowly(server);
    AnswerAndConsole w;
    QLineEdit* answer = w.answer;
    QLineEdit* console = w.console;
    const auto type = [&](QWidget* to, const char* text) {
        to->setFocus();
        w.keys(text);
    };

    QString answerDuring = "unread", consoleDuring = "unread";
    TURL_Loader loader;
    QTimer::singleShot(30, &loader, [&] {
        type(answer, "12");
        type(console, "quit");
        type(answer, "3");
        answerDuring = answer->text();
        consoleDuring = console->text();
    });
    EXPECT_EQ(fetch(loader, server.url("/slow")).code, net::NoError);
    EXPECT_EQ(consoleDuring, QString("quit"));
    EXPECT_EQ(answerDuring, QString());
    QCoreApplication::processEvents();
    EXPECT_EQ(answer->text(), QString("123"));
    EXPECT_EQ(console->text(), QString("quit"));
}

// The keyboard through a modal request (a post, a download of the next item): the answer box
// that had it is disabled, and the host's console line, the one widget left enabled, does not
// take it from there (keys typed meanwhile wait for the answer box); afterwards the answer box
// has it again. Only a click into the console line keeps it there. The window becoming active
// during the request (a popup just closed) gives the console no keyboard either.
TEST(URLLoader, AModalRequestLeavesTheKeyboardWhereTheUserWas)
{
    TestServer server;
    serveSlowly(server);
    enum class During { Nothing, Typing, ClickIntoConsole, PopupCloses };
    for (const During during : {During::Nothing, During::Typing, During::ClickIntoConsole, During::PopupCloses}) {
        SCOPED_TRACE(int(during));
        AnswerAndConsole w;
        QLineEdit* answer = w.answer;
        QLineEdit* console = w.console;
        answer->setFocus();
        // A popup over the window has the keyboard as the request begins, and closes during it.
        QWidget popup;
        if (during == During::PopupCloses) {
            popup.show();
            QApplication::setActiveWindow(&popup);
            popup.setFocus();
        }
        QWidget* focusDuring = answer;
        TURL_Loader loader;
        QTimer::singleShot(30, &loader, [&] {
            focusDuring = QApplication::focusWidget();
            if (during == During::Typing)
                w.keys("42");
            if (during == During::ClickIntoConsole) {
                QTest::mouseClick(console, Qt::LeftButton);
                w.keys("quit");
            }
            if (during == During::PopupCloses) {
                popup.hide();
                QApplication::setActiveWindow(&w.window);
            }
        });
        EXPECT_EQ(fetch(loader, server.url("/slow"), 2, true).code, net::NoError);
        QCoreApplication::processEvents();
        EXPECT_NE(focusDuring, console);
        if (during == During::ClickIntoConsole) {
            EXPECT_EQ(QApplication::focusWidget(), console);
            EXPECT_EQ(console->text(), QStringLiteral("quit"));
            EXPECT_EQ(answer->text(), QString());
        } else {
            EXPECT_EQ(QApplication::focusWidget(), answer);
            EXPECT_EQ(console->text(), QString());
            EXPECT_EQ(answer->text(), during == During::Typing ? QStringLiteral("42") : QString());
        }
    }
}

TEST(URLLoader, RequestStartedInsideAWaitDoesNotDisturbTheFirst)
{
    TestServer server;
    server.route("GET", R"(/delay/(\d+)/(\w+))", [&](const httplib::Request& req, httplib::Response& res) {
        server.idle(std::stoi(req.matches[1]));
        res.set_content(req.matches[2], "text/plain");
    });
    server.route("GET", "/silent", [&](const httplib::Request&, httplib::Response&) { server.idle(); });
    server.start();

    {
        // The inner request ends first.
        TURL_Loader outer, inner;
        Fetched innerResult;
        int depthInside = 0;
        QTimer::singleShot(50, &outer, [&] {
            innerResult = fetch(inner, server.url("/delay/10/inner"));
            depthInside = net::EventWait::depth();
        });
        const Fetched f = fetch(outer, server.url("/delay/400/outer"));
        EXPECT_EQ(f.code, net::NoError);
        EXPECT_EQ(f.body, QByteArray("outer"));
        EXPECT_EQ(innerResult.code, net::NoError);
        EXPECT_EQ(innerResult.body, QByteArray("inner"));
        EXPECT_EQ(depthInside, 1); // the inner wait had ended; the outer still ran
    }
    {
        // The outer request ends while the inner one still waits.
        TURL_Loader outer, inner;
        Fetched innerResult;
        bool innerRan = false;
        QTimer::singleShot(20, &outer, [&] {
            innerResult = fetch(inner, server.url("/delay/400/inner"));
            innerRan = true;
        });
        const Fetched f = fetch(outer, server.url("/delay/100/outer"));
        EXPECT_TRUE(innerRan);
        EXPECT_EQ(f.code, net::NoError);
        EXPECT_EQ(f.body, QByteArray("outer"));
        EXPECT_EQ(innerResult.code, net::NoError);
        EXPECT_EQ(innerResult.body, QByteArray("inner"));
    }
    {
        // A second exchange on the same, still busy loader fails at once and leaves the
        // running one alone.
        TURL_Loader loader;
        Fetched second;
        QTimer::singleShot(20, &loader, [&] { second = fetch(loader, server.url("/delay/10/second")); });
        const Fetched f = fetch(loader, server.url("/delay/200/first"));
        EXPECT_EQ(second.code, net::ErrFailed);
        EXPECT_EQ(f.code, net::NoError);
        EXPECT_EQ(f.body, QByteArray("first"));
    }
    {
        // The outer deadline passes during the inner wait: the outer one is cancelled and
        // returns when the inner one is done.
        TURL_Loader outer, inner;
        Fetched innerResult;
        QTimer::singleShot(20, &outer, [&] { innerResult = fetch(inner, server.url("/delay/1300/inner"), 6); });
        const Fetched f = fetch(outer, server.url("/silent"), 1);
        EXPECT_EQ(f.code, net::ErrAborted);
        EXPECT_EQ(innerResult.code, net::NoError);
        EXPECT_EQ(innerResult.body, QByteArray("inner"));
        EXPECT_FALSE(outer.IsBusy());
    }
}

TEST(URLLoader, LoaderFreedDuringItsWait)
{
    TestServer server;
    server.route("GET", "/silent", [&](const httplib::Request&, httplib::Response&) { server.idle(); });
    server.start();

    auto* loader = new TURL_Loader;
    QPointer<TURL_Loader> watch(loader);
    QTimer::singleShot(50, [loader] { delete loader; });
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    loader->SetURL(server.url("/silent"));
    EXPECT_EQ(loader->DownloadAndWait(&buffer, 2, true), net::ErrAborted);
    EXPECT_TRUE(watch.isNull());
    QCoreApplication::processEvents(); // the downloader goes as well
}

TEST(URLLoader, LoaderFreedByItsOwnNotification)
{
    TestServer server;
    server.route("GET", "/data", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(bodyOf(200000), "text/plain");
    });
    server.start();

    auto* loader = new TURL_Loader;
    bool freed = false;
    loader->SetURL(server.url("/data"));
    loader->OnDataRead = [&](TURL_Loader* sender, const char*, qint64) {
        if (!freed) {
            freed = true;
            delete sender;
        }
    };
    loader->Download(false, nullptr);
    EXPECT_TRUE(rirtest::pumpUntil([&] { return freed; }));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST(URLLoader, BindFlagsFollowOptionsAndScheme)
{
    TURL_Loader loader;
    loader.DownloadOptions = dlopt_NoWriteCache | dlopt_PullData;
    loader.Synchronous = true;
    loader.SetURL(QStringLiteral("https://127.0.0.1:1/x"));
    loader.Download(true, nullptr);
    ASSERT_NE(loader.Downloader(), nullptr);
    EXPECT_EQ(loader.Downloader()->BindFlags(), 0x1u | 0x20u | 0x80u);
    // https is always asynchronous and never written to a cache, even when synchronous.
    EXPECT_EQ(loader.Downloader()->EffectiveBindFlags(), 0xB3u | 0x20u | 0x80u);
    loader.Cancel();

    loader.SetURL(QStringLiteral("http://127.0.0.1:1/x"));
    EXPECT_TRUE(rirtest::pumpUntil([&] { return !loader.IsBusy(); }));
    loader.SetURL(QStringLiteral("http://127.0.0.1:1/x"));
    loader.Download(true, nullptr);
    EXPECT_EQ(loader.Downloader()->EffectiveBindFlags(), 0x20u | 0x80u);
    EXPECT_EQ(loader.URL(), QStringLiteral("http://127.0.0.1:1/x"));
    loader.SetURL(QStringLiteral("http://elsewhere/"));
    if (loader.IsBusy()) {
        EXPECT_EQ(loader.URL(), QStringLiteral("http://127.0.0.1:1/x")); // unchanged while busy
    loader.Cancel();
    }
}
