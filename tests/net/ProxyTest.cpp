// Requests through an http proxy: plain http in the proxied form (the whole URL as the target),
// https through a CONNECT tunnel only (proxies commonly allow CONNECT to port 443 alone).
#include "NetTestSupport.h"
#include "RawServer.h"

#include "platform/net/NetErrors.h"
#include "net/URL_Loader.h"

#include <QByteArray>

using namespace rir;
using rirtest::fetch;
using rirtest::RawServer;

namespace {

// Sets the proxy variables for the test's time and restores them after it.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const QByteArray& proxy)
    {
        for (const char* name : Names)
            m_saved.append(qgetenv(name));
        qputenv("http_proxy", proxy);
        qputenv("https_proxy", proxy);
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
    }
    ~ProxyEnvironment()
    {
        for (qsizetype i = 0; i < m_saved.size(); ++i) {
            if (m_saved[i].isEmpty())
                qunsetenv(Names[i]);
            else
                qputenv(Names[i], m_saved[i]);
        }
    }

private:
    static constexpr const char* Names[] = {"http_proxy", "https_proxy", "no_proxy", "NO_PROXY"};
    QList<QByteArray> m_saved;
};

} // namespace

TEST(Proxy, PlainHttpGoesInTheProxiedFormAndOnlyHttpsIsTunnelled)
{
    RawServer proxy([](RawServer& s, int fd, const std::string& request) {
        if (request.rfind("CONNECT ", 0) == 0)
            s.send(fd, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
        else
            s.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\n<rir/>");
    });
    const ProxyEnvironment env("http://student:secret@127.0.0.1:" + QByteArray::number(proxy.port));

    const rirtest::Fetched got = fetch(QStringLiteral("http://problems.example:8080/p.xml?id=3"), 5);
    EXPECT_EQ(got.code, net::NoError);
    EXPECT_EQ(got.body, QByteArray("<rir/>"));

    TURL_Loader poster;
    poster.OnHTTPRequestData = [](TURL_Loader*, QString& method, QString&, QByteArray& body) {
        method = QStringLiteral("POST");
        body = "score=1";
    };
    EXPECT_EQ(fetch(poster, QStringLiteral("http://results.example/post"), 5).code, net::NoError);

    EXPECT_NE(fetch(QStringLiteral("https://secure.example/p.xml"), 5).code, net::NoError);

    const std::vector<std::string> seen = proxy.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].substr(0, seen[0].find("\r\n")), "GET http://problems.example:8080/p.xml?id=3 HTTP/1.1");
    EXPECT_NE(seen[0].find("\r\nHost: problems.example:8080\r\n"), std::string::npos) << seen[0];
    EXPECT_NE(seen[0].find("\r\nProxy-Authorization: Basic " + QByteArray("student:secret").toBase64().toStdString()),
              std::string::npos)
        << seen[0];
    EXPECT_EQ(seen[1].substr(0, seen[1].find("\r\n")), "POST http://results.example/post HTTP/1.1");
    EXPECT_NE(seen[1].find("\r\n\r\nscore=1"), std::string::npos) << seen[1];
    EXPECT_EQ(seen[2].rfind("CONNECT secure.example:443 ", 0), 0u) << seen[2];
}
