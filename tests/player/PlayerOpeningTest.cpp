// The player's window as it opens, in-process: its size on a small screen, and what it shows
// and logs while the first content is being fetched.
#include <gtest/gtest.h>

#include "PlayerHost.h"
#include "TestServer.h"

#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace rir;

// The window opens at the size its panel is designed for where the screen has room, and at
// most the screen's free area less a window frame where it has not (1024 x 768), down to no
// less than its own layout needs.
TEST(PlayerOpening, TheWindowFitsTheScreensFreeArea)
{
    EXPECT_EQ(player::PlayerHost::openingSize(QRect(0, 0, 1920, 1080)), QSize(1052, 800));
    player::PlayerHost host;
    const QSize needed = host.minimumSizeHint().expandedTo(host.minimumSize());
    for (const QRect& available : {QRect(0, 0, 1024, 768), QRect(0, 24, 1024, 744), QRect(100, 0, 1000, 700)}) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(available.width()).arg(available.height()).toStdString());
        const QSize size = player::PlayerHost::openingSize(available);
        // Room is left for the title bar and the frame's edges.
        EXPECT_LE(size.width(), available.width() - 8);
        EXPECT_LE(size.height(), available.height() - 30);
        EXPECT_GE(size.width(), needed.width());
        EXPECT_GE(size.height(), needed.height());
    }
}

// While the first content is being fetched from a server, the panel says what is being
// loaded and the log names it; the sign goes when the content arrives or the fetch fails.
TEST(PlayerOpening, SaysWhatItLoadsWhileTheFirstDownloadWaits)
{
    QFile sample(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const std::string problem = sample.readAll().toStdString();
    std::atomic<bool> answer{false};
    rirtest::TestServer server;
    server.route("GET", "/slow.xml", [&](const httplib::Request&, httplib::Response& res) {
        while (!answer && !server.stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        res.set_content(problem, "text/xml");
    });
    server.route("GET", "/missing.xml", [&](const httplib::Request&, httplib::Response& res) {
        while (!answer && !server.stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        res.status = 404;
    });
    server.start();
    for (const char* path : {"/slow.xml", "/missing.xml"}) {
        SCOPED_TRACE(path);
        const QString url = server.url(QString::fromLatin1(path));
        answer = false;
        const size_t before = server.requestCount();
        player::PlayerHost host;
        QStringList lines;
        host.OnLine = [&lines](const QString& line) { lines.append(line); };
        ASSERT_TRUE(host.loadControl(QStringLiteral(RIR_CONTROL_LIBRARY), QString())) << host.error().toStdString();
        host.show();
        // Once the server has the request, the download waits: what shows and what was logged.
        QString signText;
        bool signShown = false;
        QStringList logged;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (server.requestCount() == before)
                return;
            look.stop();
            if (const auto* sign = host.findChild<QLabel*>(QStringLiteral("fetchingSign"))) {
                signShown = sign->isVisible();
                signText = sign->text();
            }
            logged = lines;
            answer = true;
        });
        look.start(10);
        ASSERT_TRUE(host.start({{QStringLiteral("Source"), url}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer && (host.problemLoaded() || !host.loadError().isEmpty()); },
                                    60000));
        EXPECT_TRUE(signShown) << signText.toStdString();
        EXPECT_EQ(signText, QStringLiteral("Loading %1 ...").arg(url));
        EXPECT_TRUE(logged.contains(QStringLiteral("loading %1 ...").arg(url))) << logged.join(u'\n').toStdString();
        // Arrived or failed, the sign is gone.
        EXPECT_EQ(host.findChild<QLabel*>(QStringLiteral("fetchingSign")), nullptr);
        EXPECT_EQ(host.problemLoaded(), QByteArray(path) == "/slow.xml");
        host.shutDown();
    }
}
