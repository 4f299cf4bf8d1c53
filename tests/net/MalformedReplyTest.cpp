// The download client against servers on raw sockets that send malformed, endless or odd
// replies, or reset the connection: malformed replies end in an error at once, odd but valid
// ones are read, and a post reaches the server once.
#include "NetTestSupport.h"
#include "RawServer.h"

#include "platform/net/HttpText.h"
#include "platform/net/NetErrors.h"
#include "net/URL_Loader.h"

using namespace rir;
using rirtest::fetch;
using rirtest::Fetched;
using rirtest::RawServer;

namespace {

// name labels the case in SCOPED_TRACE; reply is the exact byte stream the server writes.
struct ReplyRow {
    const char* name;
    std::string reply;
};

// Fetches from a server that answers every request with the row's bytes and then closes.
Fetched fetchReply(const std::string& reply)
{
    // The handler ignores the request text. It takes reply by reference, which holds because the
    // server lives only inside this call. The 3 is the fetch's time bound, in seconds as the
    // endless-header test reads it.
    RawServer server([&](RawServer& s, int fd, const std::string&) { s.send(fd, reply); });
    return fetch(server.url("/x"), 3);
}

// Only the status line: each row appends its own headers and the empty line, or leaves the head
// unfinished on purpose.
const std::string ok = "HTTP/1.1 200 OK\r\n";

} // namespace

TEST(MalformedReply, EndsInADownloadFailure)
{
    // Twenty 100 answers with no final answer, so the client must give up instead of waiting for
    // one.
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    std::string interims;
    for (int i = 0; i < 20; ++i)
        interims += interim;
    // Every row is either cut short or breaks the framing or head rules checked in HttpTextTest,
    // and none may be read as a partial success.
    const ReplyRow rows[] = {
        {"chunk size overflowing", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nFFFFFFFFFFFFFFFF\r\nabc\r\n0\r\n\r\n"},
        {"chunk size not hexadecimal", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nzz\r\nabc\r\n0\r\n\r\n"},
        {"chunk size negative", ok + "Transfer-Encoding: chunked\r\n\r\n-5\r\nhello\r\n0\r\n\r\n"},
        {"chunk longer than its size", ok + "Transfer-Encoding: chunked\r\n\r\n3\r\nhello\r\n0\r\n\r\n"},
        {"chunk size line without end", ok + "Transfer-Encoding: chunked\r\n\r\n5;" + std::string(10000, 'e')},
        {"chunks cut off", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"},
        {"length overflowing", ok + "Content-Length: 99999999999999999999999\r\n\r\nhello"},
        {"length negative", ok + "Content-Length: -5\r\n\r\nhello"},
        {"length with a sign", ok + "Content-Length: +5\r\n\r\nhello"},
        {"length not a number", ok + "Content-Length: 12abc\r\n\r\nhello"},
        {"lengths that disagree", ok + "Content-Length: 5\r\nContent-Length: 7\r\n\r\nhello"},
        {"body shorter than its length", ok + "Content-Length: 100\r\n\r\nhello"},
        {"status line not HTTP", "HTTP/2 200 OK\r\n\r\nhello"},
        {"status not a number", "HTTP/1.1 2x0 OK\r\n\r\nhello"},
        {"header line without a colon", ok + "Content-Type text/plain\r\n\r\nhello"},
        {"endless interim answers", interims},
        {"closed before the head ends", ok + "Content-Type: text/plain\r\n"},
        {"closed before anything", ""},
    };
    // Each row gets a fresh server. The error text is printed only when the code differs.
    for (const ReplyRow& row : rows) {
        SCOPED_TRACE(row.name);
        const Fetched f = fetchReply(row.reply);
        EXPECT_EQ(f.code, net::ErrDownloadFailure) << net::errorText(f.code).toStdString();
    }
}

// Heads past their limit are refused as too large, not as a broken connection: one long line,
// many lines, interim answers and chunk trailers that add up past it.
TEST(MalformedReply, HeadsPastTheLimitAreRefusedAsTooLarge)
{
    // 70 lines of 1007 bytes ("X-T: ", 1000 bytes, CR LF) make 70490 bytes of trailers, past the
    // head limit even though each line alone is short.
    std::string trailers;
    for (int i = 0; i < 70; ++i)
        trailers += "X-T: " + std::string(1000, 't') + "\r\n";
    std::string lines;
    for (int i = 0; i < 70; ++i)
        lines += "X-L: " + std::string(1000, 'l') + "\r\n";
    // One 100 answer of about 40 KB; the row sends two, so only their sum passes the limit.
    const std::string bigInterim = "HTTP/1.1 100 Continue\r\nX-I: " + std::string(40000, 'i') + "\r\n\r\n";
    const ReplyRow rows[] = {
        {"one header line of 70 KB", ok + "X-Pad: " + std::string(70000, 'p') + "\r\nContent-Length: 2\r\n\r\nok"},
        {"70 lines of 1 KB", ok + lines + "Content-Length: 2\r\n\r\nok"},
        {"two interim answers of 40 KB", bigInterim + bigInterim + ok + "Content-Length: 2\r\n\r\nok"},
        {"trailers over the head limit", ok + "Transfer-Encoding: chunked\r\n\r\n0\r\n" + trailers + "\r\n"},
    };
    for (const ReplyRow& row : rows) {
        SCOPED_TRACE(row.name);
        const Fetched f = fetchReply(row.reply);
        EXPECT_EQ(f.code, net::ErrHeadTooLarge) << net::errorText(f.code).toStdString();
    }
}

TEST(MalformedReply, EndlessHeaderLinesAreCutOffAtTheHeadLimit)
{
    // Atomic because the handler runs on the server's side while the test reads the count. send
    // returns false once the client has closed, which ends the loop.
    std::atomic<size_t> sent{0};
    RawServer server([&](RawServer& s, int fd, const std::string&) {
        s.send(fd, ok);
        const std::string line = "X-Pad: " + std::string(1000, 'p') + "\r\n";
        while (s.send(fd, line))
            sent += line.size();
    });
    // A loader of the test's own, so the test can check afterwards that it is no longer busy.
    TURL_Loader loader;
    const Fetched f = fetch(loader, server.url("/x"), 3);
    EXPECT_EQ(f.code, net::ErrHeadTooLarge) << net::errorText(f.code).toStdString();
    EXPECT_FALSE(loader.IsBusy());
    // Far less than the three seconds' worth a loopback server sends.
    EXPECT_LT(sent.load(), size_t(64) * 1024 * 1024);
}

// Every row must give status 200 and exactly "hello world". Bytes past Content-Length are dropped,
// a reply with no length is read up to the close, and chunk size "b" is 11.
TEST(MalformedReply, OddButValidRepliesAreRead)
{
    const ReplyRow rows[] = {
        {"chunks with extensions and trailers",
         ok + "Transfer-Encoding: chunked\r\n\r\n5;name=value\r\nhello\r\n6 \r\n world\r\n0\r\nX-Sum: 1\r\n\r\n"},
        {"chunk sizes in either case", ok + "Transfer-Encoding: chunked\r\n\r\nb\r\nhello world\r\n0\r\n\r\n"},
        {"an interim answer first", "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 11\r\n\r\nhello world"},
        {"body up to the close", ok + "Content-Type: text/plain\r\n\r\nhello world"},
        {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 11\n\nhello world"},
        {"a repeated equal length", ok + "Content-Length: 11, 11\r\nContent-Length: 11\r\n\r\nhello world"},
        {"more bytes than the length", ok + "Content-Length: 11\r\n\r\nhello worldEXTRA"},
        {"a folded header line", ok + "X-Long: a\r\n b\r\nContent-Length: 11\r\n\r\nhello world"},
        {"HTTP/1.0", "HTTP/1.0 200 OK\r\n\r\nhello world"},
    };
    for (const ReplyRow& row : rows) {
        SCOPED_TRACE(row.name);
        const Fetched f = fetchReply(row.reply);
        EXPECT_EQ(f.code, net::NoError) << net::errorText(f.code).toStdString();
        EXPECT_EQ(f.status, 200);
        EXPECT_EQ(f.body, QByteArray("hello world"));
    }
    // The folded value comes back joined with a single blank, as in parseResponseHead.
    const Fetched folded = fetchReply(ok + "X-Long: a\r\n b\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(net::headerValue(folded.headers, QStringLiteral("X-Long")), QStringLiteral("a b"));
    // An error status still delivers the body, and the code carries the status.
    const Fetched missing = fetchReply("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone");
    EXPECT_EQ(missing.code, net::httpStatusError(404));
    EXPECT_EQ(missing.body, QByteArray("gone"));
}

// Each row breaks the connection at a different point of the answer. A POST must not be sent
// again, so exactly one request may reach the server, and it must carry its body.
TEST(MalformedReply, APostReachesTheServerOnceWhenTheConnectionBreaks)
{
    struct Row {
        const char* name;
        std::function<void(RawServer&, int)> answer;
    };
    const Row rows[] = {
        {"reset before any answer", [](RawServer&, int fd) { RawServer::reset(fd); }},
        {"closed before any answer", [](RawServer&, int) {}},
        {"reset inside the head",
         [](RawServer& s, int fd) {
             s.send(fd, "HTTP/1.1 200 OK\r\nContent-");
             RawServer::reset(fd);
         }},
        {"reset inside the body",
         [](RawServer& s, int fd) {
             s.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
             RawServer::reset(fd);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RawServer server([&](RawServer& s, int fd, const std::string&) { row.answer(s, fd); });
        TURL_Loader loader;
        // The request callback may change the method and body; here it turns the GET into a POST
        // with a form body.
        loader.OnHTTPRequestData = [](TURL_Loader*, QString& method, QString&, QByteArray& body) {
            method = QStringLiteral("POST");
            body = "result=1";
        };
        const Fetched f = fetch(loader, server.url("/post"), 3);
        EXPECT_EQ(f.code, net::ErrDownloadFailure) << net::errorText(f.code).toStdString();
        // Give a resend the time to arrive.
        rirtest::pumpUntil([] { return false; }, 300);
        const auto requests = server.requests();
        // The requests are read after the wait, so a resent POST would show up as a second entry.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].substr(0, 10), "POST /post");
        EXPECT_NE(requests[0].find("\r\n\r\nresult=1"), std::string::npos);
    }
}
