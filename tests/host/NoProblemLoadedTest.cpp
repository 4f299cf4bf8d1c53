// Without a problem loaded the members that need one do nothing, answer done and say so in one
// line: whatever left no problem (no content named, a file that is not there, an item of an
// exercise list the host gives no content for), nothing stands in a problem's place.
#include "PlayerRun.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace rirtest;

TEST(NoProblemLoaded, ForceAnswerAndStartOverDoNothingAndSaySo)
{
    // A list fetched from a server with no address for its items: the host gives no content
    // for any of them.
    TestServer server;
    server.route("GET", "/list.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<navigation><ex id=\"1\" idalias=\"a.xml\" title=\"First\"/>"
                        "<ex id=\"2\" idalias=\"b.xml\" title=\"Second\"/></navigation>",
                        "text/xml");
    });
    server.start();
    QTemporaryDir dir;
    struct Row {
        const char* what;
        QStringList args;
        QString contentError;   // the start of the line that says why nothing loaded
    };
    const Row rows[] = {
        {"no content named", {}, QStringLiteral("error: the content did not load: No content was given")},
        {"a file that is not there", {QStringLiteral("Source=") + dir.filePath(QStringLiteral("none.xml"))},
         QStringLiteral("error: the content did not load: Nothing could be read from")},
        {"an item the host gives no content for", {QStringLiteral("GetNavigationListURL=") + server.url(QStringLiteral("/list.xml"))},
         QStringLiteral("error: the content did not load: Item 1 (First): the host gave no content for it.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const PlayerRun r = runPlayer(row.args, QString(), {}, "ProblemState\nForceAnswer()\nStartOver()\nquit\n");
        const std::string log = r.lines.join(u'\n').toStdString() + "\n" + r.errors.toStdString();
        EXPECT_EQ(r.lines.filter(row.contentError).size(), 1) << log;
        EXPECT_TRUE(r.lines.contains(QStringLiteral("ProblemState -> \"\""))) << log;
        EXPECT_TRUE(r.lines.contains(QStringLiteral("ForceAnswer: done"))) << log;
        EXPECT_TRUE(r.lines.contains(QStringLiteral("StartOver: done"))) << log;
        EXPECT_EQ(r.errors.count(QStringLiteral("ForceAnswer: no problem is loaded; nothing was done")), 1) << log;
        EXPECT_EQ(r.errors.count(QStringLiteral("StartOver: no problem is loaded; nothing was done")), 1) << log;
    }
}
