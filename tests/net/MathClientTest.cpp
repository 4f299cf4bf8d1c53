// The expression-server client against a loopback server: its query URLs, the content-type
// and text rules, caching, failed replies, and the GIF pictures with white transparent.
#include "GifMaker.h"
#include "NetTestSupport.h"
#include "TestServer.h"
#include "common/TestSupport.h"

#include "platform/net/EventWait.h"
#include "net/MathClient.h"

#include <QPointer>
#include <QTimer>

using namespace rir;
using rirtest::TestServer;

namespace {

// The order of the palette in smallGif makes indexes 0 to 3 black, white, red and blue.
const GifColorType Black{0, 0, 0}, White{255, 255, 255}, Red{255, 0, 0}, Blue{0, 0, 255};

// Copies with an explicit size, so the zero bytes inside a GIF body are kept.
std::string str(const QByteArray& b) { return std::string(b.constData(), size_t(b.size())); }

// A 4x2 picture: black, white, red, white / white, blue, black, red.
QByteArray smallGif()
{
    rirtest::GifFrame f;
    f.width = 4;
    f.height = 2;
    // Indexes into {Black, White, Red, Blue}: row 0 is 0, 1, 2, 1 and row 1 is 1, 3, 0, 2.
    f.pixels = {0, 1, 2, 1, 1, 3, 0, 2};
    return rirtest::makeGif(4, 2, {Black, White, Red, Blue}, {f});
}

// The handler reads the fields at each request, so a test changes the next reply by setting a
// field, with no restart.
struct MathServer {
    TestServer server;
    // What the next replies are: status, content type (header name as given), body.
    int status = 200;
    std::string typeHeader = "Content-Type";
    std::string type = "text/plain";
    std::string body = "42";

    MathServer()
    {
        server.route("GET", "/pondrel", [this](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            // An empty type sends no content-type header at all.
            if (!type.empty())
                res.set_header(typeHeader.c_str(), type.c_str());
            res.body = body;
        });
        // Used as the server that never answers within the client's time limit.
        server.route("GET", "/silent", [this](const httplib::Request&, httplib::Response&) { server.idle(); });
        server.route("GET", "/stall", [this](const httplib::Request&, httplib::Response& res) {
            // Sends "12" under a text/plain head, then stops on its next call without ending the
            // reply, giving the case of a time-out after text headers.
            res.set_chunked_content_provider("text/plain", [this](size_t offset, httplib::DataSink& sink) {
                if (offset == 0)
                    return sink.write("12", 2);
                server.idle();
                return false;
            });
        });
        server.route("GET", "/cut", [](const httplib::Request&, httplib::Response& res) {
            // Announces 1000 bytes but writes 7 and then fails, so the connection ends in the
            // middle of the body.
            res.set_content_provider(1000, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
                return offset == 0 ? sink.write("partial", 7) : false;
            });
        });
        server.start();
    }
    QString url(const char* path = "/pondrel") const { return server.url(QString::fromLatin1(path)); }
};

} // namespace

TEST(MathClient, TextRequestBuildsItsQueryAndReadsPlainText)
{
    MathServer ms;
    ms.body = "1.5*^3+2*^-4 and *^";
    TMathClient client;
    client.SetServerURL(ms.url());
    client.SourceId = QStringLiteral("s 1");
    client.SetEvaluate(true);

    const QString answer = client.Evaluate(QStringLiteral("x^2-1"));
    // Every "*^" in the answer becomes "*10^", a trailing one included.
    EXPECT_EQ(answer, QStringLiteral("1.5*10^3+2*10^-4 and *10^"));
    EXPECT_FALSE(client.LastError());
    // The query percent-encodes everything but letters and digits ('^' as %5E, '-' as %2D, blank
    // as %20). Its order is expr, evaluate, form, srcid.
    EXPECT_EQ(client.TextRequestURL(QStringLiteral("x^2-1")),
              ms.url() + QStringLiteral("?expr=x%5E2%2D1&evaluate=yes&form=input&srcid=s%201"));
    // (On the wire an encoded unreserved character may travel plain: "%2D" as "-".)
    EXPECT_EQ(ms.server.last().query, "expr=x%5E2-1&evaluate=yes&form=input&srcid=s%201");
    EXPECT_EQ(client.LastStatusCode(), 200);
    EXPECT_EQ(client.GetHeader(QStringLiteral("Content-Type")), QStringLiteral("text/plain"));

    // Without evaluate flag and source id; a blank source id is not sent.
    client.SetEvaluate(false);
    // A source id of blanks is dropped from the query, and evaluate is left out entirely when
    // false rather than sent as no.
    client.SourceId = QStringLiteral("  ");
    client.Evaluate(QStringLiteral("a b"));
    EXPECT_EQ(ms.server.last().query, "expr=a%20b&form=input");
    // Bytes beyond ASCII are sent as their UTF-8 bytes.
    EXPECT_EQ(client.TextRequestURL(QStringLiteral("\u03C0")), ms.url() + QStringLiteral("?expr=%CF%80&form=input"));
}

TEST(MathClient, AnswersAndErrorsAreCachedUntilASetterChangesAValue)
{
    MathServer ms;
    TMathClient client;
    client.SetServerURL(ms.url());

    EXPECT_EQ(client.Evaluate(QStringLiteral("1+1")), QStringLiteral("42"));
    EXPECT_EQ(client.Evaluate(QStringLiteral("1+1")), QStringLiteral("42"));
    EXPECT_EQ(ms.server.requestCount(), 1u);

    // Setters given the value they already hold keep the cached answer, which the unchanged
    // request count proves.
    client.SetEvaluate(false); // the current value: the cache stays
    client.SetServerURL(ms.url());
    client.SetPlot(false);
    client.SetPlotWidth(0);
    client.SetPlotHeight(0);
    client.FontSize = 20; // plain fields clear nothing
    client.IVar = true;
    client.SourceId = QStringLiteral("x");
    EXPECT_EQ(client.Evaluate(QStringLiteral("1+1")), QStringLiteral("42"));
    EXPECT_EQ(ms.server.requestCount(), 1u);

    // Only a setter that changes a value clears the cache, so the new body is fetched.
    client.SetEvaluate(true);
    ms.body = "43";
    EXPECT_EQ(client.Evaluate(QStringLiteral("1+1")), QStringLiteral("43"));
    EXPECT_EQ(ms.server.requestCount(), 2u);

    // An error text is cached as well.
    ms.type = "text/html";
    EXPECT_EQ(client.Evaluate(QStringLiteral("2+2")), TMathClient::NotTextError);
    EXPECT_TRUE(client.LastError());
    ms.type = "text/plain";
    // The type is valid again, yet the cached error is returned with no request; a changed plot
    // width then clears it and brings "43".
    EXPECT_EQ(client.Evaluate(QStringLiteral("2+2")), TMathClient::NotTextError);
    EXPECT_EQ(ms.server.requestCount(), 3u);
    client.SetPlotWidth(5);
    EXPECT_EQ(client.Evaluate(QStringLiteral("2+2")), QStringLiteral("43"));
    EXPECT_FALSE(client.LastError());
}

TEST(MathClient, OnlyExactlyTextPlainIsText)
{
    MathServer ms;
    struct Row {
        std::string header, type;
        bool text;
    } rows[] = {
        {"Content-Type", "text/plain", true},
        {"Content-Type", "text/plain; charset=utf-8", false},
        {"Content-Type", "text/html", false},
        {"content-type", "text/plain", false}, // the header name must match in case too
        {"CONTENT-TYPE", "text/plain", false},
        {"Content-Type", "", false},
    };
    // A fresh client per row keeps the cache from hiding a row's answer.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.header + ": " + row.type);
        ms.typeHeader = row.header;
        ms.type = row.type;
        ms.body = row.type.empty() ? "" : "7";
        TMathClient client;
        client.SetServerURL(ms.url());
        // A charset parameter, another type, the name in another case or no type all count as not
        // text.
        EXPECT_EQ(client.Evaluate(QStringLiteral("3+4")), row.text ? QStringLiteral("7") : TMathClient::NotTextError);
        EXPECT_EQ(client.LastError(), !row.text);
    }
}

TEST(MathClient, FailedDownloadsAreNeverTakenAsAnswers)
{
    MathServer ms;
    struct Row {
        const char* name;
        QString url;
        int status;
    } rows[] = {
        {"500 served as text", ms.url(), 500},
        {"404 served as text", ms.url(), 404},
        {"time-out after text headers", ms.url("/stall"), 200},
        {"closed in the middle", ms.url("/cut"), 200},
        {"never answers", ms.url("/silent"), 0},
        {"nothing listens", QStringLiteral("http://127.0.0.1:1/pondrel"), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // For the rows with status 0 the server's status is left at 200; 0 is the status the
        // client must report when none arrived.
        ms.status = row.status == 0 ? 200 : row.status;
        TMathClient client;
        client.TimeoutMs = 1000;
        client.SetServerURL(row.url);
        EXPECT_EQ(client.Evaluate(QStringLiteral("1/0")), TMathClient::NotTextError);
        EXPECT_TRUE(client.LastError());
        EXPECT_EQ(client.LastStatusCode(), row.status);
        // With plot on, the same failures give no image either.
        client.SetPlot(true);
        EXPECT_EQ(client.GetImage(QStringLiteral("1/0")), nullptr);
    }
}

// Every request that brings no answer is logged with its reason, the expression cut to its
// beginning; a client of no problem waits again at every request.
TEST(MathClient, EveryRequestWithoutAnAnswerIsLoggedWithItsReason)
{
    MathServer ms;
    // 2001 characters long, so the log must cut it to its first 80 plus "...".
    const QString longExpression = QStringLiteral("x+").repeated(1000) + QStringLiteral("1");
    struct Row {
        const char* name;
        QString url;
        int status;
        std::string type;
        const char* reason;
    } rows[] = {
        {"500", ms.url(), 500, "text/plain", "it answered with status 500"},
        {"html", ms.url(), 200, "text/html", "content type is \"text/html\", not \"text/plain\""},
        {"never answers", ms.url("/silent"), 200, "text/plain", "within 0.3 s"},
        {"nothing listens", QStringLiteral("http://127.0.0.1:1/pondrel"), 200, "text/plain", "cannot connect"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ms.status = row.status;
        ms.type = row.type;
        rirtest::LogCapture log;
        TMathClient client;
        client.TimeoutMs = 300;
        client.SetServerURL(row.url);
        EXPECT_EQ(client.Evaluate(longExpression), TMathClient::NotTextError);
        // Exactly one log line per failed request, whatever the reason.
        ASSERT_EQ(log.captured.size(), 1) << log.captured.join(u'\n').toStdString();
        EXPECT_TRUE(log.captured[0].contains(QString::fromLatin1(row.reason))) << log.captured[0].toStdString();
        EXPECT_TRUE(log.captured[0].contains(longExpression.left(80) + QStringLiteral("...")));
        // The cut expression keeps the whole line under 400 characters.
        EXPECT_LT(log.captured[0].size(), 400);
    }
    // Without a problem's link nothing stops the next request.
    const size_t before = ms.server.requestCount();
    TMathClient client;
    client.TimeoutMs = 100;
    client.SetServerURL(ms.url("/silent"));
    client.Evaluate(QStringLiteral("a"));
    client.Evaluate(QStringLiteral("b"));
    // Both requests time out, and the second is still sent; no earlier failure holds it back.
    EXPECT_EQ(ms.server.requestCount(), before + 2);
}

TEST(MathClient, ImageRequestUrls)
{
    TMathClient client;
    client.SetServerURL(QStringLiteral("http://server/p"));
    client.SetPlot(true);
    client.SetPlotWidth(200);
    // Width and height appear only once set to nonzero values, fontsize defaults to 14, and ivar
    // is sent as "no" when false and left out when true. evaluate and srcid appear only when set.
    EXPECT_EQ(client.ImageRequestURL(QStringLiteral("sin(x)")),
              QStringLiteral("http://server/p?plot=sin%28x%29&width=200&fontsize=14&ivar=no"));
    client.SetPlotHeight(150);
    client.SetEvaluate(true);
    client.IVar = true;
    client.SourceId = QStringLiteral("id-7");
    client.FontSize = 18;
    EXPECT_EQ(client.ImageRequestURL(QStringLiteral("x")),
              QStringLiteral("http://server/p?plot=x&width=200&height=150&fontsize=18&evaluate=yes&srcid=id%2D7"));
    client.SetPlot(false);
    // With plot off the same call asks for expr, and width and height are left out.
    EXPECT_EQ(client.ImageRequestURL(QStringLiteral("a/b")),
              QStringLiteral("http://server/p?expr=a%2Fb&fontsize=18&evaluate=yes&srcid=id%2D7"));
}

TEST(MathClient, GifRepliesBecomeImagesWithWhiteTransparent)
{
    MathServer ms;
    ms.type = "image/gif";
    ms.body = str(smallGif());
    TMathClient client;
    client.SetServerURL(ms.url());
    client.SetPlot(true);
    client.SetPlotWidth(200);

    const QImage* image = client.GetImage(QStringLiteral("sin(x)"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(ms.server.last().query, "plot=sin%28x%29&width=200&fontsize=14&ivar=no");
    ASSERT_EQ(image->size(), QSize(4, 2));
    // Pixel values follow smallGif. Both white pixels come back with alpha 0, and the other
    // colours stay fully opaque.
    EXPECT_EQ(image->pixel(0, 0), qRgba(0, 0, 0, 255));
    EXPECT_EQ(qAlpha(image->pixel(1, 0)), 0);
    EXPECT_EQ(image->pixel(2, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(image->pixel(0, 1)), 0);
    EXPECT_EQ(image->pixel(1, 1), qRgba(0, 0, 255, 255));

    // Cached per expression, the pointer included.
    EXPECT_EQ(client.GetImage(QStringLiteral("sin(x)")), image);
    EXPECT_EQ(ms.server.requestCount(), 1u);
    // Let go of (its document put aside), it is decoded again from the server's bytes, alike,
    // without a request.
    const QImage kept = *image;
    // The decoded image is dropped but the server's bytes are kept, so the next call decodes again
    // with no request.
    client.LetGoOfImage();
    image = client.GetImage(QStringLiteral("sin(x)"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(*image, kept);
    EXPECT_EQ(ms.server.requestCount(), 1u);
    // A blank expression gives none, without a request.
    EXPECT_EQ(client.GetImage(QStringLiteral("  ")), nullptr);
    EXPECT_EQ(ms.server.requestCount(), 1u);

    // Another content type, or a body that is not a GIF, gives none.
    ms.type = "image/png";
    EXPECT_EQ(client.GetImage(QStringLiteral("cos(x)")), nullptr);
    ms.type = "image/gif";
    ms.body = "GIF89a but not really";
    // A body that fails to decode is cached too: the second call makes no request, so 3 requests
    // means one each for sin, cos and tan.
    EXPECT_EQ(client.GetImage(QStringLiteral("tan(x)")), nullptr);
    EXPECT_EQ(client.GetImage(QStringLiteral("tan(x)")), nullptr);
    EXPECT_EQ(ms.server.requestCount(), 3u);
}

TEST(MathClient, GifDecoding)
{
    {
        // Interlaced rows land in their places.
        rirtest::GifFrame f;
        f.width = 1;
        f.height = 10;
        f.interlace = true;
        // Index i % 4 gives row y the colour expected[y % 4]. makeGif writes the rows in interlace
        // order, so the loader must put them back.
        for (int i = 0; i < 10; ++i)
            f.pixels.push_back(i % 4);
        const QImage image = TMathClient::LoadGifImage(rirtest::makeGif(1, 10, {Black, Red, Blue, White}, {f}));
        ASSERT_FALSE(image.isNull());
        const QRgb expected[] = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255), qRgba(255, 255, 255, 0)};
        for (int y = 0; y < 10; ++y)
            EXPECT_EQ(image.pixel(0, y), expected[y % 4]) << y;
    }
    {
        // A palette without white: everything opaque. A frame smaller than the screen:
        // the rest is transparent. The local palette wins over the global one.
        rirtest::GifFrame f;
        f.left = 1;
        f.top = 1;
        f.width = 2;
        f.height = 1;
        f.localColors = {Red, Blue};
        f.pixels = {0, 1};
        // The image takes the 4×3 screen size. Only the frame's two pixels are drawn, from its
        // local palette, and the rest stays transparent.
        const QImage image = TMathClient::LoadGifImage(rirtest::makeGif(4, 3, {Black, White}, {f}));
        ASSERT_EQ(image.size(), QSize(4, 3));
        EXPECT_EQ(image.pixel(1, 1), qRgb(255, 0, 0));
        EXPECT_EQ(image.pixel(2, 1), qRgb(0, 0, 255));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(3, 2)), 0);
    }
    {
        // Only the first frame counts.
        rirtest::GifFrame a, b;
        a.width = b.width = 1;
        a.height = b.height = 1;
        a.pixels = {1};
        b.pixels = {2};
        // The second frame would paint the pixel blue; the image is red, so it is ignored.
        const QImage image = TMathClient::LoadGifImage(rirtest::makeGif(1, 1, {Black, Red, Blue, White}, {a, b}));
        EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    }
    // Broken and oversized data give no image.
    const QByteArray good = smallGif();
    EXPECT_TRUE(TMathClient::LoadGifImage(QByteArray()).isNull());
    EXPECT_TRUE(TMathClient::LoadGifImage(good.left(good.size() / 2)).isNull());
    // The first 13 bytes are the 6-byte signature and the 7-byte screen descriptor, with no image
    // after them.
    EXPECT_TRUE(TMathClient::LoadGifImage(good.left(13)).isNull());
    rirtest::GifFrame wide;
    wide.width = 20000;
    wide.height = 1;
    wide.pixels.assign(20000, 0);
    // A frame 20000 pixels wide is past what the loader accepts, so it gives a null image.
    EXPECT_TRUE(TMathClient::LoadGifImage(rirtest::makeGif(20000, 1, {Black, White}, {wide})).isNull());
    rirtest::GifFrame tall;
    tall.width = 1;
    tall.height = 1;
    tall.pixels = {0};
    // A huge screen with a small frame is read at the frame's size.
    EXPECT_EQ(TMathClient::LoadGifImage(rirtest::makeGif(60000, 60000, {Black, White}, {tall})).size(), QSize(1, 1));
}

TEST(MathClient, RequestsFromInsideAWaitKeepTheCacheWhole)
{
    TestServer server;
    // "slow" holds its answer for 300, during which a timer starts "fast" inside the slow
    // request's wait.
    server.route("GET", "/pondrel", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string expr = req.get_param_value("expr");
        if (expr == "slow")
            server.idle(300);
        res.set_content("value of " + expr, "text/plain");
    });
    server.start();

    TMathClient client;
    client.SetServerURL(server.url("/pondrel"));
    QString inner;
    QTimer::singleShot(50, &client, [&] { inner = client.Evaluate(QStringLiteral("fast")); });
    EXPECT_EQ(client.Evaluate(QStringLiteral("slow")), QStringLiteral("value of slow"));
    // The nested call, which started inside the outer wait, gets its own answer, and so does the
    // outer one.
    EXPECT_EQ(inner, QStringLiteral("value of fast"));
    EXPECT_EQ(server.requestCount(), 2u);
    // The cache holds the pair that ended last, and holds it whole.
    EXPECT_EQ(client.Evaluate(QStringLiteral("slow")), QStringLiteral("value of slow"));
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(client.Evaluate(QStringLiteral("fast")), QStringLiteral("value of fast"));
    EXPECT_EQ(server.requestCount(), 3u);
}

TEST(MathClient, ClientFreedWhileItsRequestWaits)
{
    TestServer server;
    server.route("GET", "/pondrel", [&](const httplib::Request&, httplib::Response&) { server.idle(); });
    server.start();

    auto* client = new TMathClient;
    QPointer<TMathClient> watch(client);
    client->SetServerURL(server.url("/pondrel"));
    client->TimeoutMs = 2000;
    // Deletes the client from inside the wait that Evaluate is running.
    QTimer::singleShot(50, [client] { delete client; });
    // The waiting call still returns the error text. The QPointer confirms the client is gone, and
    // a depth of 0 shows that no nested wait was left open.
    EXPECT_EQ(client->Evaluate(QStringLiteral("x")), TMathClient::NotTextError);
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(net::EventWait::depth(), 0);
}
