// The texts a download is described by: cookie text, header lines, header lookup, URLs.
#include "platform/net/HttpText.h"
#include "platform/net/NetErrors.h"

#include <gtest/gtest.h>

using namespace rir::net;

namespace {
using Pairs = QList<QPair<QString, QString>>;
// Turns two UTF-8 literals into the name/value pair the parsers return, so the rows stay short.
QPair<QString, QString> p(const char* a, const char* b) { return {QString::fromUtf8(a), QString::fromUtf8(b)}; }
} // namespace

// parseCookieText splits on semicolons and on blanks and drops empty items. A quoted item keeps
// its blanks and reads a doubled quote as one quote; an unclosed quote runs to the end. Only the
// first '=' splits, so "h=a=b" gives the value "a=b". An item with no name is dropped, an item
// with no '=' gets an empty value, and an item holding CR or LF is dropped whole while later items
// stay.
TEST(HttpText, CookieText)
{
    struct Row {
        const char* text;
        Pairs items;
    } rows[] = {
        {"a=1; b=2", {p("a", "1"), p("b", "2")}},
        {"a=1;b=2", {p("a", "1"), p("b", "2")}},
        {"  a=1 ;; b=2 ;", {p("a", "1"), p("b", "2")}},
        {"a=1 b=2", {p("a", "1"), p("b", "2")}}, // blanks separate too
        {"\"c=x y\"; d=4", {p("c", "x y"), p("d", "4")}},
        {"\"e=say \"\"hi\"\"\"", {p("e", "say \"hi\"")}},
        {"\"f=open", {p("f", "open")}},
        {"flag", {p("flag", "")}},
        {"=x; g=", {p("g", "")}},
        {"h=a=b", {p("h", "a=b")}},
        {"\"i=1\r\nX-Evil: 1\"; j=2", {p("j", "2")}}, // no line breaks into the header
        {"", {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(parseCookieText(QString::fromUtf8(row.text)), row.items) << row.text;
}

// Lines end at CR LF or at a bare LF. Names lose the blanks before the colon and values lose
// blanks on both sides. Lines with an empty name, no colon or a blank inside the name are skipped.
// An empty value is kept as a null QByteArray, and the pairs keep the text's order.
TEST(HttpText, HeaderLines)
{
    const HeaderList h = parseHeaderLines(
        u"Content-Type: application/x-www-form-urlencoded\r\nX-A:1\nX-B :  two words  \r\n: no name\r\n"
        u"no colon\r\nBad Name: x\r\nX-Empty:\r\n\r\n");
    ASSERT_EQ(h.size(), 4);
    EXPECT_EQ(h[0], qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
    EXPECT_EQ(h[1], qMakePair(QByteArray("X-A"), QByteArray("1")));
    EXPECT_EQ(h[2], qMakePair(QByteArray("X-B"), QByteArray("two words")));
    EXPECT_EQ(h[3], qMakePair(QByteArray("X-Empty"), QByteArray()));
}

// headerValue compares names case for case, so "Content-Length" misses "content-length". It
// matches whole names only, so "X-Content-Type" is not taken for "Content-Type". A line counts
// only when CR LF ends it.
TEST(HttpText, HeaderLookupIsExactAndLineBased)
{
    const QString text = QStringLiteral(
        "HTTP/1.1 200 OK\r\nX-Content-Type: image/png\r\nContent-Type: text/plain\r\ncontent-length: 3\r\n"
        "Last: no end");
    EXPECT_EQ(headerValue(text, QStringLiteral("Content-Type")), QStringLiteral("text/plain"));
    EXPECT_EQ(headerValue(text, QStringLiteral("Content-Length")), QString());
    EXPECT_EQ(headerValue(text, QStringLiteral("content-length")), QStringLiteral("3"));
    EXPECT_EQ(headerValue(text, QStringLiteral("Last")), QString()); // no CR LF after it
    EXPECT_EQ(headerValue(text, QStringLiteral("Missing")), QString());

    // A value holding a line feed is split into one header line per part under the same name, and
    // the text ends with the empty line that closes a head.
    const QString built = responseHeaderText(404, "Not Found",
                                             {{"Content-Type", "text/html"}, {"Set-Cookie", "a=1\nb=2"}});
    EXPECT_EQ(built, QStringLiteral("HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nSet-Cookie: a=1\r\n"
                                    "Set-Cookie: b=2\r\n\r\n"));
}

// http and https pass with the scheme lower-cased and surrounding blanks trimmed. An absolute path
// becomes a file URL. A relative reference needs a base and is resolved against it, "../"
// included. An http base refuses file URLs, while a file base resolves relative names to files.
// Other schemes, a host-less http URL and empty text are refused. A refused text gives an empty
// QUrl, whose toString is "".
TEST(HttpText, DownloadUrls)
{
    const QUrl page(QStringLiteral("http://host/dir/page.html"));
    const QUrl local(QStringLiteral("file:///srv/content/index.html"));
    struct Row {
        const char* text;
        QUrl base;
        const char* expected; // "" for refused
    } rows[] = {
        {"http://x.org/a", {}, "http://x.org/a"},
        {"HTTPS://x.org/a", {}, "https://x.org/a"},
        {"  http://x.org/a  ", {}, "http://x.org/a"},
        {"/tmp/problem.xml", {}, "file:///tmp/problem.xml"},
        {"file:///tmp/p.xml", {}, "file:///tmp/p.xml"},
        {"item.xml", {}, ""},
        {"item.xml", page, "http://host/dir/item.xml"},
        {"../up.xml?x=1", page, "http://host/up.xml?x=1"},
        {"/root.xml", page, "http://host/root.xml"},
        {"https://other/x", page, "https://other/x"},
        {"file:///etc/passwd", page, ""},
        {"item.xml", local, "file:///srv/content/item.xml"},
        {"ftp://x.org/a", {}, ""},
        {"javascript:alert(1)", page, ""},
        {"data:text/plain,hi", {}, ""},
        {"http://", {}, ""},
        {"", page, ""},
    };
    for (const Row& row : rows) {
        const QUrl url = resolveDownloadUrl(QString::fromUtf8(row.text), row.base);
        EXPECT_EQ(url.toString(), QString::fromUtf8(row.expected)) << row.text;
    }
}

// A status of 0 means a file, so success there is NoError like 200. 304 is an error even without a
// Qt error. Statuses from 400 up carry the status in the low bits: 404 is 0x194, giving
// 0x80190194, and 400 is 0x190, giving 0x80190190. Without a status, the Qt error kind picks a
// named code. httpStatusOf gives 0 for a code that holds no status.
TEST(HttpText, ErrorCodesOfReplies)
{
    using E = QNetworkReply::NetworkError;
    EXPECT_EQ(errorCodeFor(E::NoError, 200), NoError);
    EXPECT_EQ(errorCodeFor(E::NoError, 0), NoError); // a file
    EXPECT_EQ(errorCodeFor(E::NoError, 304), httpStatusError(304));
    EXPECT_EQ(errorCodeFor(E::ContentNotFoundError, 404), 0x80190194u);
    EXPECT_EQ(errorCodeFor(E::ProtocolInvalidOperationError, 400), 0x80190190u);
    EXPECT_EQ(errorCodeFor(E::ContentNotFoundError, 0), ErrObjectNotFound);
    EXPECT_EQ(errorCodeFor(E::RemoteHostClosedError, 200), ErrDownloadFailure);
    EXPECT_EQ(errorCodeFor(E::OperationCanceledError, 200), ErrAborted);
    EXPECT_EQ(errorCodeFor(E::HostNotFoundError, 0), ErrHostNotFound);
    EXPECT_EQ(errorCodeFor(E::SslHandshakeFailedError, 0), ErrSecurityProblem);
    EXPECT_EQ(errorCodeFor(E::TooManyRedirectsError, 302), ErrRedirectFailed);
    EXPECT_EQ(httpStatusOf(ErrAborted), 0);
}

// contentLengthOf takes decimal digits only, with blanks trimmed. All comma-separated and repeated
// values must agree. At most 18 digits are allowed, so a value always fits qint64, and 10^18
// already fails. A sign, hex, an empty item or a trailing comma gives -1.
TEST(HttpText, LengthsAndChunkSizesOfAReply)
{
    struct LengthRow {
        QList<QByteArray> values;
        qint64 length;
    } lengths[] = {
        {{"0"}, 0},
        {{" 42 "}, 42},
        {{"11, 11", "11"}, 11},
        {{"999999999999999999"}, 999999999999999999}, // 18 digits
        {{"1000000000000000000"}, -1},
        {{"99999999999999999999999"}, -1},
        {{"-5"}, -1},
        {{"+5"}, -1},
        {{"5", "6"}, -1},
        {{"5,"}, -1},
        {{""}, -1},
        {{"0x10"}, -1},
    };
    for (const LengthRow& row : lengths)
        EXPECT_EQ(contentLengthOf(row.values), row.length) << row.values.join('|').constData();

    // Chunk sizes are hex in either case, such as "1a" = 26. A ';' extension, even one holding a
    // quoted ';', is ignored. Blanks and tabs may follow the digits but not lead them or sit
    // between them. At most 15 digits are allowed, so 16 are refused even with leading zeros, and
    // the value stays below 2^60.
    struct ChunkRow {
        const char* line;
        qint64 size;
    } chunks[] = {
        {"0", 0},
        {"1a", 26},
        {"1A;ext=\"x;y\"", 26},
        {"ff \t", 255},
        {"fffffffffffffff", 0xfffffffffffffffll}, // 15 digits
        {"FFFFFFFFFFFFFFFF", -1},
        {"0000000000000001", -1},
        {"", -1},
        {";ext", -1},
        {"-1", -1},
        {"+1", -1},
        {" 1", -1},
        {"1 2", -1},
        {"0x1", -1},
    };
    for (const ChunkRow& row : chunks)
        EXPECT_EQ(chunkSizeOf(row.line), row.size) << row.line;
}

// The status line must start with an upper-case "HTTP/1.x" and carry a status of three digits from
// 100 up. The reason is kept byte for byte, double blank included, and may be missing. A folded
// line joins the value before it with one blank ("a" + "b" gives "a b"). The last line needs no CR
// LF. A fold before any header, a bad header line, anything after the empty line, or a lone CR
// inside a line refuses the head.
TEST(HttpText, ResponseHeads)
{
    ResponseHead head;
    ASSERT_TRUE(parseResponseHead("HTTP/1.1 404 Not  Found\r\nContent-Type: text/plain\r\nX-Folded: a\r\n\tb\r\nX-Empty:", head));
    EXPECT_EQ(head.status, 404);
    EXPECT_EQ(head.reason, QByteArray("Not  Found"));
    ASSERT_EQ(head.headers.size(), 3);
    EXPECT_EQ(head.headers[0], (QPair<QByteArray, QByteArray>{"Content-Type", "text/plain"}));
    EXPECT_EQ(head.headers[1].second, QByteArray("a b"));
    EXPECT_EQ(head.headers[2].second, QByteArray());
    ASSERT_TRUE(parseResponseHead("HTTP/1.0 200", head));
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.reason.isEmpty());

    for (const char* bad : {"", "HTTP/1.1", "HTTP/1.1 20 OK", "HTTP/1.1 2000 OK", "HTTP/1.1 099 Low", "HTTP/2 200 OK",
                            "http/1.1 200 OK", "HTTP/1.1 200 OK\r\n folded first", "HTTP/1.1 200 OK\r\nNo colon",
                            "HTTP/1.1 200 OK\r\nBad name: x", "HTTP/1.1 200 OK\r\n: empty name", "HTTP/1.1 200 OK\r\n\r\nX: y", "HTTP/1.1 200 OK\r\nX: a\rb", "HTTP/1.1 200 O\rK"})
        EXPECT_FALSE(parseResponseHead(QByteArrayView(bad), head)) << bad;
}
