// The player program run as a user runs it, offscreen, against a loopback course server:
// its event lines, its console answers, the page parameters and the screenshot mode.
#include "HostTestSupport.h"

#include "PlayerRun.h"
#include "RawServer.h"
#include "TestServer.h"
#include "ZipMaker.h"
#include "common/VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <iostream>
#include <csignal>
#include <sys/stat.h>

using namespace rirtest;

namespace {

struct CourseServer {
    TestServer server;
    CourseServer()
    {
        server.route("GET", "/p.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(problemXml(QStringLiteral("Served")).toStdString(), "text/xml");
        });
        server.start();
    }
    QString url(const char* path) const { return server.url(QString::fromUtf8(path)); }
};

} // namespace

TEST(PlayerProgram, PrintsEventsAndAnswersConsoleLines)
{
    CourseServer course;
    QTemporaryDir dir;
    const QString script = writeFile(dir, QStringLiteral("s.txt"),
                                     "ProblemType()\n"
                                     "BannerTitle = \"Week 3\"\n"
                                     "bannertitle\n"
                                     "GetMedia(\"video\", \"first\")\n"
                                     "LoadProblem()\n"
                                     "Nope()\n"
                                     "ShowVarList(\n"
                                     "# a comment\n"
                                     "GetMediaCount(\"video\")\n"
                                     "ExerciseId = \"seven\"\n"
                                     "CurQuestion = 2.7\n"
                                     "GetMedia(\"video\", 0.5)\n"
                                     "ProblemType = \"guided\"\n"
                                     "quit\n"
                                     "ProblemType()\n");
    const PlayerRun r = runPlayer({QStringLiteral("Source=") + course.url("/p.xml"), QStringLiteral("Cookies=sid=42"),
                             QStringLiteral("--script"), script});
    // Lines of the script failed: the run says so by its exit code.
    ASSERT_EQ(r.exitCode, 1) << r.errors.toStdString();
    const QStringList expected = {
        QStringLiteral("loading %1 ...").arg(course.url("/p.xml")),
        QStringLiteral("event OnProblemLoaded()"),
        QStringLiteral("ProblemType -> \"exercise\""),
        QStringLiteral("BannerTitle = Week 3"),
        QStringLiteral("BannerTitle -> \"Week 3\""),
        QStringLiteral("error: argument 2 of GetMedia: a number is wanted (0x80020005)"),
        QStringLiteral("error: LoadProblem takes 1 argument, not 0 (0x8002000E)"),
        QStringLiteral("error: unknown member Nope (0x80020006); help lists the members"),
        QStringLiteral("error: missing ')' (ShowVarList()"),
        QStringLiteral("GetMediaCount -> 0"),
        QStringLiteral("error: argument 1 of ExerciseId: a number is wanted (0x80020005)"),
        // A whole-number member is given no fraction (the control would round it).
        QStringLiteral("error: argument 1 of CurQuestion: a whole number is wanted, not 2.7 (0x80020005)"),
        QStringLiteral("error: argument 2 of GetMedia: a whole number is wanted, not 0.5 (0x80020005)"),
        QStringLiteral("error: ProblemType can be read but not set (0x80020003)"),
        QStringLiteral("event OnDestroy()"),
        QStringLiteral("library can unload: yes"),
    };
    QStringList seen;
    for (const QString& line : r.lines)
        if (!line.startsWith(QStringLiteral("event OnPaint")) && !line.startsWith(QStringLiteral("event OnActivate"))
            && !line.startsWith(QStringLiteral("event OnDeactivate")))
            seen.append(line);
    EXPECT_EQ(seen, expected) << r.lines.join(u'\n').toStdString();
    ASSERT_EQ(course.server.requestCount(), 1u);
    EXPECT_EQ(course.server.last().header("Cookie"), "sid=42");
}

TEST(PlayerProgram, TakesAPagesParamsAndSavesAScreenshot)
{
    CourseServer course;
    QTemporaryDir dir;
    const QString page = writeFile(
        dir, QStringLiteral("page.html"),
        (QStringLiteral("<html><body><object id=\"player\" width=\"800\" height=\"600\">\n"
                        "<param name=\"Source\" value=\"%1\">\n"
                        "<param name=\"BannerTitle\" value=\"From &quot;the page&quot;\">\n"
                        "</object></body></html>")
             .arg(course.url("/p.xml")))
            .toUtf8());
    const QString picture = dir.filePath(QStringLiteral("out.png"));
    const PlayerRun r = runPlayer({QStringLiteral("--page"), page, QStringLiteral("--screenshot"), picture});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString() << r.lines.join(u'\n').toStdString();
    EXPECT_TRUE(r.lines.contains(QStringLiteral("event OnProblemLoaded()")));
    EXPECT_TRUE(r.lines.contains(QStringLiteral("screenshot saved: ") + picture));
    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 500);
    EXPECT_GT(image.height(), 400);
}

// A screenshot run gives up its content once its wait is over, also while the first download
// still waits for a server that never answers (whose own wait would run a minute): the run says
// so and fails, and no picture is saved.
TEST(PlayerProgram, AScreenshotGivesUpContentThatNeverComes)
{
    RawServer silent([](RawServer& s, int, const std::string&) {
        while (!s.stopping)
            QThread::msleep(20);
    });
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("never.png"));
    const PlayerRun r = runPlayer({QStringLiteral("--screenshot"), picture,
                                   QStringLiteral("Source=") + silent.url(QStringLiteral("/p.xml"))});
    const std::string log = r.lines.join(u'\n').toStdString() + "\n" + r.errors.toStdString();
    EXPECT_EQ(r.exitCode, 1) << log;
    EXPECT_TRUE(r.errors.contains(QStringLiteral("quarvel-host: no problem was shown within 20 s\n"
                                                 "quarvel-host: no screenshot was saved to ") + picture))
        << log;
    // The download's own minute never ran out.
    EXPECT_FALSE(log.find("within 60 s") != std::string::npos) << log;
    EXPECT_FALSE(QFileInfo::exists(picture));
}

// Content that does not load: the student sees the error page, the log says why, and the
// screenshot mode ends with 1.
TEST(PlayerProgram, ContentThatDoesNotLoadIsReportedWithItsReason)
{
    QTemporaryDir dir;
    const QString list = writeFile(dir, QStringLiteral("list.xml"), "<navigation><ex id=\"1\" idalias=\"a.xml\"/></navigation>");
    const QString page = writeFile(dir, QStringLiteral("page.html"),
                                   "<object><param name=\"Source\" value=\"examples/sample-problem.xml\"></object>");
    struct Row {
        QStringList args;
        const char* reason;
    };
    const QString package = makeZip(dir, QStringLiteral("p.zip"), {{"ex.xml", problemXml()}});
    const QString pipe = dir.filePath(QStringLiteral("pipe.xml"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Problem files past a problem document's 4 MB, one of them past what a fetch copies
    // (64 MiB; sparse): both are named as too large a document.
    const auto sized = [&dir](const QString& name, qint64 bytes) {
        const QString path = writeFile(dir, name, "<rir version=\"4.0\">");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite) && f.resize(bytes));
        return path;
    };
    const QString large = sized(QStringLiteral("large.xml"), 5 * 1024 * 1024);
    const QString huge = sized(QStringLiteral("huge.xml"), 64 * 1024 * 1024 + 1);
    const Row rows[] = {
        {{QStringLiteral("Source=") + large}, "large.xml: The problem document is larger than 4194304 bytes."},
        {{QStringLiteral("Source=") + huge}, "huge.xml: The problem document is larger than 4194304 bytes."},
        {{QStringLiteral("Source=") + dir.filePath(QStringLiteral("nope.xml"))},
         "Nothing could be read from"},
        {{QStringLiteral("Source=") + dir.filePath(QStringLiteral("nope.xml"))}, "the file does not exist"},
        {{QStringLiteral("Source=") + package}, "The package has no valid manifest: the package holds no _manifest.xml"},
        {{QStringLiteral("Source=") + list}, "not a valid format"},
        {{QStringLiteral("--page"), page}, "Nothing could be read from examples/sample-problem.xml"},
        // Refused before anything is read, with the reason instead of a wait for a problem.
        {{QStringLiteral("Source=") + pipe}, "is a pipe"},
        {{QStringLiteral("Source=") + dir.path()}, "is a folder"},
        {{QStringLiteral("Source=/dev/zero")}, "is a device"},
    };
    for (const Row& row : rows) {
        QStringList args = row.args;
        args << QStringLiteral("--screenshot") << dir.filePath(QStringLiteral("shot.png"));
        const PlayerRun r = runPlayer(args);
        EXPECT_EQ(r.exitCode, 1) << row.reason << r.lines.join(u'\n').toStdString();
        const QString logged = r.lines.filter(QStringLiteral("error: the content did not load: ")).join(u'\n');
        EXPECT_TRUE(logged.contains(QString::fromUtf8(row.reason))) << r.lines.join(u'\n').toStdString();
        EXPECT_TRUE(r.errors.contains(QString::fromUtf8(row.reason))) << r.errors.toStdString();
    }
}

// Content the player was given that does not load fails the run, also without a screenshot:
// the log says why, once, and the run ends with 1; content that loads ends with 0. A list the
// player serves itself that does not load names no member of the control nobody called; a list
// of any kind that names no item is content that did not load.
TEST(PlayerProgram, ContentThatDoesNotLoadFailsTheRun)
{
    QTemporaryDir dir;
    const QString broken = writeFile(dir, QStringLiteral("broken.xml"), "<rir version=\"4.0\"><objects>\n</rir>\n");
    const QString strange = writeFile(dir, QStringLiteral("strange.xml"), "<foo/>");
    const QString missing = writeFile(dir, QStringLiteral("missing.xml"), "<navigation><ex id=\"1\" idalias=\"none.xml\"/></navigation>");
    const QString emptyList = writeFile(dir, QStringLiteral("empty-list.xml"), "<navigation></navigation>");
    const QString emptyTest = writeFile(dir, QStringLiteral("empty-test.xml"), "<testresults timelimit=\"600\"/>");
    const QString emptyHomework = writeFile(dir, QStringLiteral("empty-homework.xml"), "<HomeworkResults/>");
    const struct {
        QString param;
        int exitCode;
        const char* logged;
    } rows[] = {
        {QStringLiteral("Source=") + dir.filePath(QStringLiteral("nope.xml")), 1,
         "error: the content did not load: Nothing could be read from"},
        {QStringLiteral("Source=") + broken, 1, "error: the content did not load: "},
        {QStringLiteral("LocalAssignment=") + strange, 1,
         "error: the content did not load: The navigation list could not be loaded: Navigation XML contains unknown "
         "root node <foo>"},
        {QStringLiteral("LocalAssignment=") + missing, 1,
         "error: the content did not load: the assignment's item \"none.xml\" is not served"},
        {QStringLiteral("LocalAssignment=") + emptyList, 1,
         "error: the content did not load: The navigation list holds no items (it has no <ex> element)."},
        {QStringLiteral("LocalAssignment=") + emptyTest, 1,
         "error: the content did not load: The navigation list holds no items"},
        {QStringLiteral("LocalAssignment=") + emptyHomework, 1,
         "error: the content did not load: The navigation list holds no items"},
        {QStringLiteral("Source=" RIR_SOURCE_DIR "/examples/sample-problem.xml"), 0, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.param.toStdString());
        const PlayerRun r = runPlayer({row.param}, QString(), {}, QByteArrayLiteral("quit\n"));
        const QString log = r.lines.join(u'\n');
        EXPECT_EQ(r.exitCode, row.exitCode) << log.toStdString();
        const auto said = std::count_if(r.lines.begin(), r.lines.end(), [](const QString& l) {
            return l.startsWith(QStringLiteral("error: the content did not load: "));
        });
        EXPECT_EQ(said, row.logged ? 1 : 0) << log.toStdString();
        if (row.logged) {
            EXPECT_TRUE(log.contains(QLatin1String(row.logged))) << log.toStdString();
        }
        EXPECT_FALSE(log.contains(QStringLiteral("EventModeInitPlayer"))) << log.toStdString();
    }
}

// The usage needs no window system: it is printed before one is asked for.
TEST(PlayerProgram, HelpIsPrintedWithoutADisplay)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(RIR_PLAYER_PATH), {QStringLiteral("--help")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(QStringLiteral("usage: quarvel-host"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("--screenshot FILE"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("help lists the members"))) << out.toStdString();
}

// Run from a shell with no display, the player needs no wrapper: a screenshot and a print to a
// file are made offscreen, and a window that cannot open is refused with a line saying what can
// be done instead.
TEST(PlayerProgram, WithoutADisplayThePlayerChoosesOffscreenOrSaysWhy)
{
    QTemporaryDir dir;
    const QString shot = dir.filePath(QStringLiteral("shot.png"));
    const QString pdf = dir.filePath(QStringLiteral("p.pdf"));
    const QString problem = writeFile(dir, QStringLiteral("p.xml"), problemXml(QStringLiteral("Offscreen")));
    struct Row {
        QStringList args;
        QByteArray input;
        int exitCode;
        const char* says;       // in the output or the error output
        QString file;           // written by the run
    };
    const Row rows[] = {
        {{QStringLiteral("--screenshot"), shot, QStringLiteral("Source=") + problem}, {}, 0, "screenshot saved", shot},
        {{QStringLiteral("--print-to"), pdf, QStringLiteral("Source=") + problem}, "PrintProblem(\"\")\nquit\n", 0,
         "PrintProblem: done", pdf},
        {{QStringLiteral("Source=") + problem}, {}, 1, "there is no display to open the window on", {}},
        // Lines piped in are run without a window as the README shows it.
        {{QStringLiteral("Source=") + problem}, "ProblemType()\nquit\n", 1,
         "QT_QPA_PLATFORM=offscreen quarvel-host ...  runs with no window", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.join(u' ').toStdString());
        const PlayerRun r = runPlayer(row.args, QString(), {}, row.input,
                                      {QStringLiteral("QT_QPA_PLATFORM="), QStringLiteral("DISPLAY="),
                                       QStringLiteral("WAYLAND_DISPLAY=")});
        const QString said = r.lines.join(u'\n') + u'\n' + r.errors;
        EXPECT_EQ(r.exitCode, row.exitCode) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8(row.says))) << said.toStdString();
        if (!row.file.isEmpty()) {
            EXPECT_GT(QFileInfo(row.file).size(), 0);
        }
    }
}

// A display named but gone (a virtual display stopped while DISPLAY still names it, a session's
// WAYLAND_DISPLAY left behind) is said in the player's own line, with the exit status of a run
// that failed, never by the window system's abort.
TEST(PlayerProgram, ADisplayThatIsGoneIsSaidInALine)
{
    QTemporaryDir dir;
    const QString problem = writeFile(dir, QStringLiteral("p.xml"), problemXml(QStringLiteral("Gone")));
    const QString runtime = dir.path();
    // A display number no server here listens on.
    QString number = QStringLiteral("4093");
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X") + number))
        number = QString::number(number.toInt() - 1);
    const QString gone = QStringLiteral(":") + number;
    struct Row {
        QStringList environment;
        const char* says;
    };
    const Row rows[] = {
        {{QStringLiteral("DISPLAY=") + gone, QStringLiteral("WAYLAND_DISPLAY=")}, "that DISPLAY names cannot be opened"},
        {{QStringLiteral("DISPLAY=") + gone + QStringLiteral(".0"), QStringLiteral("WAYLAND_DISPLAY=")},
         "that DISPLAY names cannot be opened"},
        {{QStringLiteral("DISPLAY="), QStringLiteral("WAYLAND_DISPLAY=wayland-gone"),
          QStringLiteral("XDG_RUNTIME_DIR=") + runtime},
         "that WAYLAND_DISPLAY names cannot be opened"},
        {{QStringLiteral("DISPLAY=") + gone, QStringLiteral("WAYLAND_DISPLAY=wayland-gone"),
          QStringLiteral("XDG_RUNTIME_DIR=") + runtime},
         "that WAYLAND_DISPLAY names cannot be opened"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.environment.join(u' ').toStdString());
        QStringList environment = row.environment;
        environment << QStringLiteral("QT_QPA_PLATFORM=");
        const PlayerRun r = runPlayer({QStringLiteral("Source=") + problem}, QString(), {}, QByteArray(), environment);
        EXPECT_EQ(r.exitCode, 1) << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(QStringLiteral("quarvel-host: there is no display to open the window on")))
            << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(QString::fromUtf8(row.says))) << r.errors.toStdString();
        EXPECT_FALSE(r.errors.contains(QStringLiteral("Reinstalling"))) << r.errors.toStdString();
        EXPECT_FALSE(r.errors.contains(QStringLiteral("qt.qpa"))) << r.errors.toStdString();
    }
}

namespace {

// A display the player cannot open, run as a user runs the player (the environment's
// variables, then the player's arguments): what the one line names.
struct UnopenableDisplay {
    QString what;
    QStringList environment;
    QStringList args;
    QString says;
};

// Each run ends at once with the player's one line and exit 1 (never the window system's
// abort, which ends the process with a signal and its own words), after the arguments'
// mistakes; a print to a file with such a display prints nothing.
void expectSaidInOneLine(const UnopenableDisplay& row, const QString& problem, const QString& pdf)
{
    SCOPED_TRACE(row.what.toStdString());
    QStringList environment = row.environment;
    environment << QStringLiteral("WAYLAND_DISPLAY=");
    if (!std::any_of(environment.begin(), environment.end(),
                     [](const QString& e) { return e.startsWith(QLatin1String("QT_QPA_PLATFORM=")); }))
        environment << QStringLiteral("QT_QPA_PLATFORM=");
    const PlayerRun r = runPlayer(row.args + QStringList{QStringLiteral("Source=") + problem}, QString(), {},
                                  "PrintProblem(\"\")\nquit\n", environment);
    const std::string said = r.errors.toStdString() + r.lines.join(u'\n').toStdString();
    EXPECT_EQ(r.exitCode, 1) << said;
    const QString first = r.errors.section(u'\n', 0, 0);
    EXPECT_TRUE(first.startsWith(QStringLiteral("quarvel-host: there is no display to open the window on: "))) << said;
    EXPECT_TRUE(first.contains(row.says)) << said;
    EXPECT_EQ(r.errors.count(QStringLiteral("there is no display")), 1) << said;
    for (const char* abort : {"Reinstalling", "qt.qpa", "could not be initialized"})
        EXPECT_FALSE(r.errors.contains(QLatin1String(abort))) << said;
    EXPECT_FALSE(QFile::exists(pdf)) << said;
}

} // namespace

// Every display the window system cannot open, and a window system Qt does not have, is said
// in the player's one line: a DISPLAY that names no display, one without its colon, an unknown
// platform in QT_QPA_PLATFORM or -platform; the README's print line with such a display alike.
TEST(PlayerProgram, EveryDisplayThatCannotBeOpenedIsSaidInOneLine)
{
    QTemporaryDir dir;
    const QString problem = writeFile(dir, QStringLiteral("p.xml"), problemXml(QStringLiteral("Display")));
    const QString pdf = dir.filePath(QStringLiteral("p.pdf"));
    const QStringList print = {QStringLiteral("--print-to"), pdf};
    const UnopenableDisplay rows[] = {
        {QStringLiteral("junk"), {QStringLiteral("DISPLAY=garbage")}, {},
         QStringLiteral("the display garbage that DISPLAY names cannot be opened")},
        {QStringLiteral("no colon"), {QStringLiteral("DISPLAY=431")}, {},
         QStringLiteral("the display 431 that DISPLAY names cannot be opened")},
        {QStringLiteral("an unknown platform"), {QStringLiteral("QT_QPA_PLATFORM=offscreenn"), QStringLiteral("DISPLAY=")},
         {}, QStringLiteral("QT_QPA_PLATFORM names the window system \"offscreenn\", which is not here (those here: ")},
        {QStringLiteral("an unknown platform argument"), {QStringLiteral("DISPLAY=")},
         {QStringLiteral("-platform"), QStringLiteral("offscreenn")},
         QStringLiteral("-platform names the window system \"offscreenn\", which is not here")},
        {QStringLiteral("a platform that cannot reach its display"),
         {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=garbage")}, {},
         QStringLiteral("the window system \"xcb\" that QT_QPA_PLATFORM names cannot be started (could not connect to "
                        "display garbage)")},
        {QStringLiteral("a print with junk"), {QStringLiteral("DISPLAY=garbage")}, print,
         QStringLiteral("the display garbage that DISPLAY names cannot be opened")},
        {QStringLiteral("a print with an unknown platform"), {QStringLiteral("QT_QPA_PLATFORM=offscreenn")}, print,
         QStringLiteral("\"offscreenn\", which is not here")},
    };
    for (const UnopenableDisplay& row : rows)
        expectSaidInOneLine(row, problem, pdf);
}

// The same of a display server that is there: a screen it lacks, and a connection it refuses
// (a client without its cookie), for a window and for a print.
TEST(PlayerProgram, ADisplayServerThatRefusesIsSaidInOneLine)
{
    QTemporaryDir dir;
    // A cookie file the server takes: any display, the one cookie.
    QByteArray cookies;
    const auto field = [&cookies](const QByteArray& bytes) {
        cookies += char(bytes.size() >> 8);
        cookies += char(bytes.size() & 0xFF);
        cookies += bytes;
    };
    cookies += "\xFF\xFF";
    field({});
    field({});
    field("MIT-MAGIC-COOKIE-1");
    field(QByteArray::fromHex("00112233445566778899aabbccddeeff"));
    const QString cookieFile = writeFile(dir, QStringLiteral("cookies"), cookies);
    VirtualDisplay open, guarded;
    QString why;
    if (!open.start(&why) || !guarded.start(&why, QStringLiteral("1024x768"), {QStringLiteral("-auth"), cookieFile}))
        GTEST_SKIP() << why.toStdString();
    const QString problem = writeFile(dir, QStringLiteral("p.xml"), problemXml(QStringLiteral("Display")));
    const QString pdf = dir.filePath(QStringLiteral("p.pdf"));
    const QString noCookie = QStringLiteral("XAUTHORITY=") + dir.filePath(QStringLiteral("none"));
    const UnopenableDisplay rows[] = {
        {QStringLiteral("a missing screen"), {QStringLiteral("DISPLAY=") + open.display + QStringLiteral(".7")}, {},
         QStringLiteral("the display %1.7 that DISPLAY names cannot be opened").arg(open.display)},
        {QStringLiteral("a refused connection"), {QStringLiteral("DISPLAY=") + guarded.display, noCookie}, {},
         QStringLiteral("the display %1 that DISPLAY names cannot be opened").arg(guarded.display)},
        {QStringLiteral("a print on a refused connection"), {QStringLiteral("DISPLAY=") + guarded.display, noCookie},
         {QStringLiteral("--print-to"), pdf}, QStringLiteral("cannot be opened")},
    };
    for (const UnopenableDisplay& row : rows)
        expectSaidInOneLine(row, problem, pdf);
    // The display that opens opens: the same run shows its window there and prints.
    const PlayerRun r = runPlayer({QStringLiteral("--print-to"), pdf, QStringLiteral("Source=") + problem}, QString(), {},
                                  "PrintProblem(\"\")\nquit\n",
                                  {QStringLiteral("DISPLAY=") + open.display, QStringLiteral("QT_QPA_PLATFORM="),
                                   QStringLiteral("WAYLAND_DISPLAY=")});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString() << r.lines.join(u'\n').toStdString();
    EXPECT_TRUE(r.lines.contains(QStringLiteral("PrintProblem: done"))) << r.lines.join(u'\n').toStdString();
    EXPECT_GT(QFileInfo(pdf).size(), 0);
}

// A mistake in the player's own arguments ends the run with its reason, also without a display
// to open the window on: the mistake is said, not the display missing.
TEST(PlayerProgram, BadArgumentsAndAMissingLibraryEndWithAMessage)
{
    struct Row {
        QStringList args;
        int exitCode;
        const char* message;
    };
    const Row rows[] = {
        {{QStringLiteral("Source")}, 1, "a parameter is Name=Value"},
        {{QStringLiteral("--lib"), QStringLiteral("/nonexistent/libnone.so")}, 1, "Cannot load the control library"},
        {{QStringLiteral("--page"), QStringLiteral("/nonexistent/page.html")}, 1, "cannot read the page"},
        {{QStringLiteral("--bogus")}, 1, "usage"},
        {{QStringLiteral("--lib")}, 1, "usage"},
        // An option's value that reads like the help option is the value, not a call for help.
        {{QStringLiteral("--print-to"), QStringLiteral("-h"), QStringLiteral("--bogus")}, 1, "usage"},
    };
    const QStringList noDisplay = {QStringLiteral("QT_QPA_PLATFORM="), QStringLiteral("DISPLAY="),
                                   QStringLiteral("WAYLAND_DISPLAY=")};
    // A display named that is gone is no display either.
    const QStringList goneDisplay = {QStringLiteral("QT_QPA_PLATFORM="), QStringLiteral("DISPLAY=:4093"),
                                     QStringLiteral("WAYLAND_DISPLAY=")};
    for (const Row& row : rows) {
        for (const QStringList& environment : {QStringList(), noDisplay, goneDisplay}) {
            SCOPED_TRACE(row.args.join(u' ').toStdString() + (environment.isEmpty() ? "" : " (no display)"));
            const PlayerRun r = runPlayer(row.args, QString(), {}, QByteArray(), environment);
            EXPECT_EQ(r.exitCode, row.exitCode) << row.message;
            EXPECT_TRUE(r.errors.contains(QString::fromUtf8(row.message))) << r.errors.toStdString();
            EXPECT_FALSE(r.errors.contains(QStringLiteral("no display"))) << r.errors.toStdString();
        }
    }
}

// Every option that takes a value takes it after an equals sign too (--page=FILE), as it takes
// the next argument; an empty value is refused as a missing one, and an unknown option with an
// equals sign is named whole.
TEST(PlayerProgram, EveryOptionTakesItsValueAfterAnEqualsSign)
{
    QTemporaryDir dir;
    const QString shot = dir.filePath(QStringLiteral("shot.png"));
    const QString pdf = dir.filePath(QStringLiteral("p.pdf"));
    const QString script = writeFile(dir, QStringLiteral("s.txt"), "ProblemType()\nquit\n");
    const QString problem = QStringLiteral("Source=examples/sample-problem.xml");
    struct Row {
        QStringList args;
        QByteArray input;
        int exitCode;
        const char* says; // in the output or the error output
        QString file;     // written by the run
    };
    const Row rows[] = {
        {{QStringLiteral("--page=examples/page.html")}, "BannerTitle\nquit\n", 0,
         "BannerTitle -> \"Week 3: perimeter and area\"", {}},
        {{QStringLiteral("--screenshot=") + shot, problem}, {}, 0, "screenshot saved", shot},
        {{QStringLiteral("--print-to=") + pdf, problem}, "PrintProblem(\"\")\nquit\n", 0, "PrintProblem: done", pdf},
        {{QStringLiteral("--script=") + script, problem}, {}, 0, "ProblemType -> \"exercise\"", {}},
        {{QStringLiteral("--evt=grade=A"), problem}, "quit\n", 0, "event OnProblemLoaded()", {}},
        {{QStringLiteral("--evt=grade"), problem}, {}, 1, "--evt wants NAME=TEXT, not \"grade\"", {}},
        {{QStringLiteral("--lib=/nonexistent/libnone.so"), problem}, {}, 1, "Cannot load the control library", {}},
        {{QStringLiteral("--page="), problem}, {}, 1, "quarvel-host: --page wants a value\nusage: quarvel-host", {}},
        {{QStringLiteral("--bogus=1"), problem}, {}, 1, "quarvel-host: unknown option --bogus=1\nusage: quarvel-host", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.join(u' ').toStdString());
        const PlayerRun r = runPlayer(row.args, QStringLiteral(RIR_SOURCE_DIR), {}, row.input);
        const QString said = r.lines.join(u'\n') + u'\n' + r.errors;
        EXPECT_EQ(r.exitCode, row.exitCode) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8(row.says))) << said.toStdString();
        if (row.exitCode == 0) {
            EXPECT_FALSE(said.contains(QStringLiteral("unknown option"))) << said.toStdString();
        }
        if (!row.file.isEmpty()) {
            EXPECT_GT(QFileInfo(row.file).size(), 0);
        }
    }
}

// A mistake in the player's arguments is named at once, with what was given: in the log
// (and, for the content, the error output of a screenshot run) and in the exit code; a
// screenshot run whose content cannot come ends with the reason, not after waiting for a
// problem.
TEST(PlayerProgram, ArgumentMistakesAreNamedAtOnceWithWhatWasGiven)
{
    QTemporaryDir dir;
    const QString broken = writeFile(dir, QStringLiteral("broken.xml"), "<rir version=\"4.0\"><objects>\n</rir>\n");
    struct Row {
        QStringList args;
        int exitCode;
        QString logged;    // the start of a line the log holds (standard output)
        QString errorText; // what the error output holds
    };
    const Row rows[] = {
        // A misspelled parameter is named with the one meant; nothing then names content.
        {{QStringLiteral("Sorce=examples/sample-problem.xml")}, 1,
         "error: the control has no parameter Sorce (Source is meant?): Sorce=examples/sample-problem.xml is ignored",
         "No content was given"},
        // Every mistake the log names at start fails the run, also when the problem shows.
        {{QStringLiteral("Source=examples/sample-problem.xml"), QStringLiteral("ShowPrint=maybe")}, 1,
         "error: ShowPrint wants true or false: ShowPrint=maybe is ignored", ""},
        {{QStringLiteral("Source=examples/sample-problem.xml"), QStringLiteral("ProblemType=guided")}, 1,
         "error: ProblemType is a property that can only be read, not a parameter a page sets: ProblemType=guided is "
         "ignored",
         ""},
        {{}, 1, "error: the content did not load: No content was given: neither Source nor GetNavigationListURL "
                "names any (each is empty or not set).",
         "No content was given"},
        {{QStringLiteral("Source=http://[::1")}, 1, "error: the content did not load: Nothing could be read from http://[::1: the address is not valid",
         "Nothing could be read from http://[::1: the address is not valid"},
        {{QStringLiteral("Source=ftp://127.0.0.1/p.xml")}, 1,
         "error: the content did not load: Nothing could be read from ftp://127.0.0.1/p.xml: the scheme ftp: is not "
         "supported",
         "the scheme ftp: is not supported"},
        {{QStringLiteral("Source=") + broken}, 1,
         QStringLiteral("error: the content did not load: %1: ").arg(broken), "broken.xml: "},
        // The player's own options: the one it does not know is named before the usage; every
        // start-up mistake ends with the one code.
        {{QStringLiteral("--foo")}, 1, "", "quarvel-host: unknown option --foo\nusage: quarvel-host"},
        {{QStringLiteral("-x")}, 1, "", "quarvel-host: unknown option -x\nusage: quarvel-host"},
        {{QStringLiteral("--script")}, 1, "", "quarvel-host: --script wants a value\nusage: quarvel-host"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.join(u' ').toStdString());
        // The row's arguments last: an option that wants a value ends the line.
        const QStringList args = QStringList{QStringLiteral("--screenshot"), dir.filePath(QStringLiteral("shot.png"))} + row.args;
        const PlayerRun r = runPlayer(args, QStringLiteral(RIR_SOURCE_DIR));
        EXPECT_EQ(r.exitCode, row.exitCode) << r.errors.toStdString() << r.lines.join(u'\n').toStdString();
        if (!row.logged.isEmpty()) {
            EXPECT_TRUE(std::any_of(r.lines.begin(), r.lines.end(),
                                    [&](const QString& l) { return l.startsWith(row.logged); }))
                << r.lines.join(u'\n').toStdString();
        }
        EXPECT_TRUE(r.errors.contains(row.errorText)) << r.errors.toStdString();
        // The reason is given at once: the run never waited for a problem that could not come.
        EXPECT_FALSE(r.errors.contains(QStringLiteral("no problem was shown"))) << r.errors.toStdString();
    }
}

// On a real screen of 1024 x 768 the window opens within the screen: its picture (the window
// without the frame a window manager would add) is no larger than the screen.
TEST(PlayerProgram, TheWindowOpensWithinASmallScreen)
{
    VirtualDisplay screen;
    if (QString why; !screen.start(&why, QStringLiteral("1024x768")))
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("small-screen.png"));
    QProcess p;
    p.setProcessEnvironment(screen.environment(playerEnvironment()));
    p.setWorkingDirectory(QStringLiteral(RIR_SOURCE_DIR));
    p.start(QStringLiteral(RIR_PLAYER_PATH),
            {QStringLiteral("Source=examples/sample-problem.xml"), QStringLiteral("--screenshot"), picture});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    EXPECT_LE(image.width(), 1024);
    EXPECT_LE(image.height(), 768);
    EXPECT_GE(image.width(), 1000);
    EXPECT_GE(image.height(), 700);
}

TEST(PlayerProgram, AnswersHostEventsInEventMode)
{
    QTemporaryDir dir;
    const QString script = writeFile(dir, QStringLiteral("s.txt"), "ProblemType()\nEventModeInitPlayer()\nProblemState\nquit\n");
    const PlayerRun r = runPlayer({QStringLiteral("EventMode=true"), QStringLiteral("Source=evt://getproblem?id=3"),
                                   QStringLiteral("--evt"),
                                   QStringLiteral("getproblem=") + QString::fromUtf8(problemXml(QStringLiteral("Asked"))),
                                   QStringLiteral("--script"), script});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    const qsizetype asked = r.lines.indexOf(QStringLiteral("event OnProcessEvent(\"getproblem\", \"id=3\", \"\", False)"));
    ASSERT_GE(asked, 0) << r.lines.join(u'\n').toStdString();
    const qsizetype loaded = r.lines.indexOf(QStringLiteral("event OnProblemLoaded()"));
    EXPECT_GT(loaded, asked);
    EXPECT_TRUE(r.lines.contains(QStringLiteral("ProblemState -> \"complete\"")));
    EXPECT_TRUE(r.lines.contains(QStringLiteral("EventModeInitPlayer: done")));
}

TEST(PlayerProgram, ServesALocalAssignmentItemByItem)
{
    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("one.xml"), problemXml(QStringLiteral("First")));
    writeFile(dir, QStringLiteral("two.xml"), problemXml(QStringLiteral("Second")));
    writeFile(dir, QStringLiteral("secret.xml"), problemXml(QStringLiteral("Outside")));
    const QString list = writeFile(dir, QStringLiteral("list.xml"),
                                   "<navigation><ex id=\"1\" idalias=\"one.xml\" title=\"One\"/>"
                                   "<ex id=\"2\" idalias=\"two.xml\" title=\"Two\"/>"
                                   "<ex id=\"3\" idalias=\"../secret.xml\" title=\"Away\"/></navigation>");
    const QString script = writeFile(dir, QStringLiteral("s.txt"),
                                     "ExerciseDisplayName\nExerciseId = 2\nExerciseDisplayName\nExerciseId = 13\n"
                                     "CurQuestion = 4\nExerciseDisplayName\nquit\n");
    const PlayerRun r = runPlayer({QStringLiteral("LocalAssignment=") + list, QStringLiteral("--script"), script});
    ASSERT_EQ(r.exitCode, 1) << r.errors.toStdString(); // two lines failed
    QStringList seen;
    for (const QString& line : r.lines)
        if (!line.contains(QStringLiteral("OnPaint")) && !line.contains(QStringLiteral("OnActivate"))
            && !line.contains(QStringLiteral("OnDeactivate")))
            seen.append(line);
    const QStringList expected = {
        QStringLiteral("event OnProcessEvent(\"navigation\", \"\", \"\", False)"),
        QStringLiteral("event OnProcessEvent(\"exercise\", \"exerciseId=1\", \"\", False)"),
        QStringLiteral("event OnProblemLoaded()"),
        // The player's own EventModeInitPlayer() is no console line: it prints no answer.
        QStringLiteral("ExerciseDisplayName -> \"One\""),
        QStringLiteral("event OnProcessEvent(\"exercise\", \"exerciseId=2\", \"\", False)"),
        QStringLiteral("event OnProblemLoaded()"),
        QStringLiteral("ExerciseId = 2"),
        QStringLiteral("ExerciseDisplayName -> \"Two\""),
        QStringLiteral("error: ExerciseId: No item of the assignment has the id 13. (0x80020009)"),
        QStringLiteral("error: CurQuestion: The assignment has 3 items; there is no item 4. (0x80020009)"),
        QStringLiteral("ExerciseDisplayName -> \"Two\""),
        QStringLiteral("event OnDestroy()"),
        QStringLiteral("library can unload: yes"),
    };
    EXPECT_EQ(seen, expected) << r.lines.join(u'\n').toStdString();
    // A list that is not there.
    const PlayerRun missing = runPlayer({QStringLiteral("LocalAssignment=") + dir.filePath(QStringLiteral("none.xml"))});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.errors.contains(QStringLiteral("Cannot read the assignment")));
}

TEST(PlayerProgram, AVeryLongValueIsPrintedCutWithItsLength)
{
    QTemporaryDir dir;
    const QByteArray value(400000, 'v');
    const QString problem = writeFile(dir, QStringLiteral("long.xml"),
                                      problemXml().replace("<rir>", "<rir><meta name=\"long\" value=\"" + value + "\"/>"));
    const QString script = writeFile(dir, QStringLiteral("s.txt"), "GetMeta(\"long\")\nquit\n");
    const PlayerRun r = runPlayer({QStringLiteral("Source=") + problem, QStringLiteral("--script"), script});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    const auto shown = std::find_if(r.lines.begin(), r.lines.end(),
                                    [](const QString& l) { return l.startsWith(QStringLiteral("GetMeta")); });
    ASSERT_NE(shown, r.lines.end()) << r.lines.join(u'\n').toStdString();
    EXPECT_LT(shown->size(), 4100);
    EXPECT_TRUE(shown->contains(QStringLiteral("vvvv")));
    EXPECT_TRUE(shown->endsWith(QStringLiteral(" characters in all)"))) << shown->right(80).toStdString();
}

// A script or page that is a pipe (or a folder, a device) would keep the player waiting before
// its window shows: it is refused with the reason.
TEST(PlayerProgram, AScriptOrPageThatIsNoFileIsRefusedWithTheReason)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString problem = writeFile(dir, QStringLiteral("p.xml"), problemXml());
    struct Row {
        QString option;
        QString path;
        const char* message;
    };
    const Row rows[] = {
        {QStringLiteral("--script"), pipe, "cannot read the script: "},
        {QStringLiteral("--page"), pipe, "cannot read the page: "},
        {QStringLiteral("--script"), dir.path(), "is a folder"},
        {QStringLiteral("--page"), QStringLiteral("/dev/zero"), "is a device"},
    };
    for (const Row& row : rows) {
        const PlayerRun r = runPlayer({QStringLiteral("Source=") + problem, row.option, row.path});
        EXPECT_EQ(r.exitCode, 1) << row.message << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(QString::fromUtf8(row.message))) << r.errors.toStdString();
    }
    const PlayerRun r = runPlayer({QStringLiteral("Source=") + problem, QStringLiteral("--script"), pipe});
    EXPECT_TRUE(r.errors.contains(QStringLiteral("is a pipe"))) << r.errors.toStdString();
}

// A script or page is read up to its bound and no further, whatever size the file says it has:
// a sparse file of 6 GB or a file of /proc is refused with the reason, not read into memory.
TEST(PlayerProgram, AScriptOrPageBeyondItsBoundIsRefusedWithTheReason)
{
    QTemporaryDir dir;
    const QString problem = writeFile(dir, QStringLiteral("p.xml"), problemXml());
    const QString sparse = dir.filePath(QStringLiteral("sparse.txt"));
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(6) * 1024 * 1024 * 1024));
    }
    for (const QString& option : {QStringLiteral("--script"), QStringLiteral("--page")}) {
        for (const QString& path : {sparse, QStringLiteral("/proc/self/pagemap")}) {
            const PlayerRun r = runPlayer({QStringLiteral("Source=") + problem, option, path});
            EXPECT_EQ(r.exitCode, 1) << option.toStdString() << " " << path.toStdString();
            EXPECT_TRUE(r.errors.contains(QStringLiteral("is larger than 16777216 bytes"))) << r.errors.toStdString();
        }
    }
}

// A console line from a pipe longer than its bound is refused with the reason and passed over
// up to its newline; the lines after it run, and the run fails as for any line that failed.
TEST(PlayerProgram, AConsoleLineBeyondItsBoundIsRefusedAndTheNextLinesRun)
{
    QTemporaryDir dir;
    const QString problem = writeFile(dir, QStringLiteral("p.xml"), problemXml());
    const QByteArray input = "ProblemType()\n" + QByteArray(3 * 1024 * 1024, 'x') + "\nProblemState()\nquit\n";
    const PlayerRun r = runPlayer({QStringLiteral("Source=") + problem}, QString(), {}, input);
    // The line refused failed: so does the run.
    EXPECT_EQ(r.exitCode, 1) << r.errors.toStdString();
    const QString all = r.lines.join(u'\n');
    EXPECT_TRUE(r.lines.contains(QStringLiteral("ProblemType -> \"exercise\""))) << all.left(2000).toStdString();
    EXPECT_TRUE(r.lines.contains(QStringLiteral("error: a console line is longer than 1048576 bytes; it was not run")))
        << all.left(2000).toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("xxxx"))) << all.left(2000).toStdString();
    EXPECT_TRUE(std::any_of(r.lines.begin(), r.lines.end(),
                            [](const QString& l) { return l.startsWith(QStringLiteral("ProblemState -> ")); }))
        << all.left(2000).toStdString();
    EXPECT_TRUE(r.lines.contains(QStringLiteral("event OnDestroy()"))) << all.left(2000).toStdString();
}

// Console lines from a pipe: the last one runs also without a newline after it.
TEST(PlayerProgram, TheLastLineFromAPipeRunsWithoutANewline)
{
    QTemporaryDir dir;
    const QString problem = writeFile(dir, QStringLiteral("p.xml"), problemXml());
    for (const QByteArray& input : {QByteArray("ProblemType()\nquit"), QByteArray("ProblemType()\r\nquit\n")}) {
        const PlayerRun r = runPlayer({QStringLiteral("Source=") + problem}, QString(), {}, input);
        EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
        EXPECT_TRUE(r.lines.contains(QStringLiteral("ProblemType -> \"exercise\""))) << r.lines.join(u'\n').toStdString();
        EXPECT_TRUE(r.lines.contains(QStringLiteral("event OnDestroy()"))) << r.lines.join(u'\n').toStdString();
    }
}

namespace {

// The temporary copies of content ("rir...") in the folder and below it.
QStringList rirFilesUnder(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, {QStringLiteral("rir*")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// Starts the player offscreen with its standard input open (it runs until it is told to end),
// its temporary files in `tempDir` when one is given; both outputs are read together.
void startPlayer(QProcess& p, const QStringList& args, const QString& tempDir = QString(),
                 const VirtualDisplay* screen = nullptr)
{
    QProcessEnvironment env =
        playerEnvironment(tempDir.isEmpty() ? QStringList() : QStringList{QStringLiteral("TMPDIR=") + tempDir});
    // On a real display nobody answers its windows: they wait for a person.
    p.setProcessEnvironment(screen ? screen->environment(env) : env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(RIR_PLAYER_PATH), args);
    EXPECT_TRUE(p.waitForStarted(30000));
}

// Reads what the player prints into `out` until it holds `text` (true) or the player ended.
bool readUntil(QProcess& p, QByteArray& out, const char* text)
{
    QDeadlineTimer guard(120000);
    while (!out.contains(text) && !guard.hasExpired() && p.state() == QProcess::Running) {
        p.waitForReadyRead(200);
        out += p.readAll();
    }
    return out.contains(text);
}

// Waits for the player to end (up to 60 s, far past its closing time) and reads what it
// printed last into `out`; one that did not end is killed. True when it ended by itself.
bool waitForEnd(QProcess& p, QByteArray& out)
{
    const bool ended = p.waitForFinished(60000);
    out += p.readAll();
    EXPECT_TRUE(ended) << out.toStdString();
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    return ended;
}

// Closes the player as a page does (`quit` on the console) or as a logout does (SIGTERM), then
// waits for it as waitForEnd does. True when it ended by itself.
bool closeAndWait(QProcess& p, bool signal, QByteArray& out)
{
    if (signal)
        ::kill(pid_t(p.processId()), SIGTERM);
    else
        p.write("quit\n");
    return waitForEnd(p, out);
}

// What the player leaves in a temporary folder: its own folder, copies of content.
QStringList playerFilesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("quarvel-host-*"), QStringLiteral("rir*"), QStringLiteral("KORV*")},
                                  QDir::AllEntries | QDir::NoDotAndDotDot) + rirFilesUnder(folder);
}

// Waits until the server has had `count` requests (up to 60 s); true when it has.
bool waitForRequests(const TestServer& server, size_t count)
{
    QDeadlineTimer guard(60000);
    while (server.requestCount() < count && !guard.hasExpired())
        QThread::msleep(20);
    return server.requestCount() >= count;
}

// A test of `count` items, each a copy of the bundled sample problem named "item1.xml" ...,
// in the folder; answers the list's file.
QString sampleTest(const QTemporaryDir& dir, int count)
{
    QByteArray list = "<testresults>";
    for (int i = 1; i <= count; ++i) {
        const QString name = QStringLiteral("item%1.xml").arg(i);
        QFile::copy(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"), dir.filePath(name));
        list += QStringLiteral("<ex id=\"%1\" idalias=\"%2\"/>").arg(i).arg(name).toUtf8();
    }
    return writeFile(dir, QStringLiteral("test.xml"), list + "</testresults>");
}

} // namespace

// A logout (SIGTERM, SIGHUP) or Ctrl+C ends the player as "quit" does: the control closes and
// its copy of the content leaves the temporary folder.
TEST(PlayerProgram, TheSignalsOfALogoutCloseThePlayerAsQuitDoes)
{
    QTemporaryDir dir;
    const QString problem = writeFile(dir, QStringLiteral("p.xml"), problemXml());
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QTemporaryDir temp;
        QProcess p;
        startPlayer(p, {QStringLiteral("Source=") + problem}, temp.path());
        QByteArray out;
        ASSERT_TRUE(readUntil(p, out, "event OnProblemLoaded()")) << out.toStdString();
        EXPECT_FALSE(rirFilesUnder(temp.path()).isEmpty());
        ::kill(pid_t(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(60000));
        out += p.readAll();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(out.contains("event OnDestroy()")) << out.toStdString();
        // Nothing of the player's is left in the temporary folder.
        EXPECT_EQ(playerFilesIn(temp.path()), QStringList());
    }
}

namespace {

// A homework of one item, the bundled sample problem, in a folder of its own.
struct Homework {
    QTemporaryDir dir;
    QString list;
    Homework()
    {
        QFile::copy(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"), dir.filePath(QStringLiteral("one.xml")));
        list = writeFile(dir, QStringLiteral("list.xml"),
                         "<HomeworkResults><ex id=\"1\" idalias=\"one.xml\" points=\"4\"/></HomeworkResults>");
    }
};

// Runs the player with its standard input open until the problem shows, then ends it by
// `end` (writing to it, or a signal); answers what it printed to both outputs.
QString runUntilEnded(const QStringList& args, const std::function<void(QProcess&)>& end)
{
    QProcess p;
    startPlayer(p, args);
    QByteArray out;
    EXPECT_TRUE(readUntil(p, out, "event OnProblemLoaded()")) << out.toStdString();
    end(p);
    EXPECT_TRUE(p.waitForFinished(90000));
    out += p.readAll();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    return QString::fromUtf8(out);
}

} // namespace

// The result the player posts when it closes (leaving the page posts the current homework
// result) reaches the server, whichever way the player is closed: it is sent, and its reply
// waited for, before the network goes away.
TEST(PlayerProgram, TheResultPostedAtClosingReachesTheServer)
{
    Homework hw;
    TestServer server;
    server.route("POST", "/post", [](const httplib::Request&, httplib::Response& res) { res.set_content("OK", "text/plain"); });
    server.start();
    const QStringList args = {QStringLiteral("LocalAssignment=") + hw.list, QStringLiteral("SubmitURL=") + server.url(QStringLiteral("/post"))};
    const QString script = writeFile(hw.dir, QStringLiteral("quit.txt"), "ProblemState\nquit\n");
    struct Row {
        const char* how;
        std::function<QString()> run;
    };
    const Row rows[] = {
        {"quit in a script", [&] { return runPlayer(args + QStringList{QStringLiteral("--script"), script}).lines.join(u'\n'); }},
        {"quit from standard input",
         [&] { return runUntilEnded(args, [](QProcess& p) { p.write("quit\n"); }); }},
        {"SIGTERM", [&] { return runUntilEnded(args, [](QProcess& p) { ::kill(pid_t(p.processId()), SIGTERM); }); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        const size_t before = server.requestCount();
        const QString out = row.run();
        ASSERT_EQ(server.requestCount(), before + 1) << out.toStdString();
        EXPECT_NE(server.last().body.find("result=2"), std::string::npos) << server.last().body;
        EXPECT_NE(server.last().body.find("&data="), std::string::npos);
        EXPECT_FALSE(out.contains(QStringLiteral("could not be posted"))) << out.toStdString();
    }
}

// A result that cannot be posted at closing is named in the log with the reason, and the
// student is told it remains unsent.
TEST(PlayerProgram, AResultThatCannotBePostedAtClosingIsNamedWithItsReason)
{
    Homework hw;
    int port = 0;
    {
        TestServer gone; // a port that was just free, now closed
        gone.start();
        port = gone.port;
    }
    const QString script = writeFile(hw.dir, QStringLiteral("quit.txt"), "quit\n");
    const PlayerRun r = runPlayer({QStringLiteral("LocalAssignment=") + hw.list,
                                   QStringLiteral("SubmitURL=http://127.0.0.1:%1/post").arg(port), QStringLiteral("--script"), script});
    const QString all = r.lines.join(u'\n') + r.errors;
    EXPECT_TRUE(all.contains(QStringLiteral("The result of item 1 (one.xml) could not be posted to http://127.0.0.1:%1/post: "
                                            "the server refused the connection").arg(port)))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("These results could not be sent to the server before the player closed: "
                                            "item 1 (one.xml).")))
        << all.toStdString();
    // The run says so by its exit code.
    EXPECT_EQ(r.exitCode, 1) << all.toStdString();
}

// Closing is bounded while a post is under way too: a quit signal that comes while the post
// of a move waits for a server that never answers ends the run once the closing time (15 s)
// is spent, not after the post's three tries; the post is named as not sent, the move's call
// fails with the reason and the run exits with 1.
TEST(PlayerProgram, ASignalDuringAPostClosesWithinTheClosingTime)
{
    QTemporaryDir dir;
    const QString list = sampleTest(dir, 2);
    TestServer server;
    server.route("POST", "/post", [&server](const httplib::Request&, httplib::Response& res) {
        server.idle(180000);
        res.set_content("OK", "text/plain");
    });
    server.start();
    const QString submit = server.url(QStringLiteral("/post"));
    QProcess p;
    startPlayer(p, {QStringLiteral("LocalAssignment=") + list, QStringLiteral("SubmitURL=") + submit});
    QByteArray out;
    ASSERT_TRUE(readUntil(p, out, "event OnProblemLoaded()")) << out.toStdString();
    p.write("CurQuestion = 2\n");
    p.waitForBytesWritten(10000);
    ASSERT_TRUE(waitForRequests(server, 1));
    ::kill(pid_t(p.processId()), SIGTERM);
    // Three tries of 60 s and the closing's own 15 s would take over 190 s.
    EXPECT_TRUE(p.waitForFinished(60000));
    out += p.readAll();
    const QString all = QString::fromUtf8(out);
    EXPECT_EQ(p.exitCode(), 1) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("error: CurQuestion: the control's closing began while this call was under "
                                            "way (BeginCloseUnattended() was called); the call's work was cut short (The "
                                            "result of item 1 could not be posted to %1: the player closed before the "
                                            "server answered (the time for posting at closing, 15 s, ran out))")
                                 .arg(submit)))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("These results could not be sent to the server before the player closed: "
                                            "item 1.")))
        << all.toStdString();
    EXPECT_EQ(server.requestCount(), 1u);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    server.stop();
}

// One exchange at a time, from the host's side: a console line that would move while a post
// waits is refused with the reason, the move under way stands, and the next line moves on.
TEST(PlayerProgram, ALineThatWouldMoveWhileAPostWaitsIsRefused)
{
    QTemporaryDir dir;
    const QString list = sampleTest(dir, 3);
    TestServer server;
    std::atomic<int> posts{0};
    server.route("POST", "/post", [&](const httplib::Request&, httplib::Response& res) {
        if (posts++ == 0)
            server.idle(4000);
        res.set_content("OK", "text/plain");
    });
    server.start();
    QProcess p;
    startPlayer(p, {QStringLiteral("LocalAssignment=") + list, QStringLiteral("SubmitURL=") + server.url(QStringLiteral("/post"))});
    QByteArray out;
    ASSERT_TRUE(readUntil(p, out, "event OnProblemLoaded()")) << out.toStdString();
    p.write("CurQuestion = 2\n");
    p.waitForBytesWritten(10000);
    ASSERT_TRUE(waitForRequests(server, 1));
    p.write("CurQuestion = 3\n");
    p.waitForBytesWritten(10000);
    ASSERT_TRUE(readUntil(p, out, "error: CurQuestion: Refused")) << out.toStdString();
    ASSERT_TRUE(readUntil(p, out, "CurQuestion = 2\n")) << out.toStdString();
    p.write("CurQuestion\nCurQuestion = 3\nCurQuestion\nquit\n");
    EXPECT_TRUE(p.waitForFinished(60000));
    out += p.readAll();
    const QString all = QString::fromUtf8(out);
    EXPECT_TRUE(all.contains(QStringLiteral("error: CurQuestion: Refused: the result of item 1 is being posted "
                                            "to the server; nothing else is posted or moved until that post is over. "
                                            "(0x80020009)")))
        << all.toStdString();
    const qsizetype first = all.indexOf(QStringLiteral("CurQuestion -> 2"));
    EXPECT_GE(first, 0) << all.toStdString();
    EXPECT_GT(all.indexOf(QStringLiteral("CurQuestion -> 3"), first), first) << all.toStdString();
    // Item 1's and item 2's results, and item 3's at closing; none refused, none twice.
    EXPECT_EQ(posts.load(), 3);
    EXPECT_EQ(p.exitCode(), 1); // the refused line failed
    server.stop();
}

// Closing while an assignment print loads its items (a long list read from a folder; the
// progress window belongs to the page's window): quit or SIGTERM stop the loading as its Cancel
// does, the print fails saying so, the lines that waited behind it are answered as not run, and
// the player ends by itself with nothing printed.
TEST(PlayerProgram, ClosingWhileAnAssignmentPrintLoadsItsItemsStopsItAndAnswersEveryLine)
{
    QTemporaryDir dir;
    QFile::copy(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"), dir.filePath(QStringLiteral("item.xml")));
    QByteArray items = "<testresults>";
    for (int i = 1; i <= 2000; ++i)
        items += "<ex id=\"" + QByteArray::number(i) + "\" idalias=\"item.xml\"/>";
    const QString list = writeFile(dir, QStringLiteral("test.xml"), items + "</testresults>");
    const QString other = writeFile(dir, QStringLiteral("other.xml"), problemXml(QStringLiteral("Other")));
    for (const bool signal : {false, true}) {
        SCOPED_TRACE(signal ? "SIGTERM" : "quit");
        const QString pdf = dir.filePath(signal ? QStringLiteral("signal.pdf") : QStringLiteral("quit.pdf"));
        QProcess p;
        startPlayer(p, {QStringLiteral("--print-to"), pdf, QStringLiteral("LocalAssignment=") + list});
        QByteArray out;
        ASSERT_TRUE(readUntil(p, out, "event OnProblemLoaded()")) << out.toStdString();
        p.write(QStringLiteral("PrintFull(\"\")\nLoadProblem(\"%1\")\nCurQuestion = 7\n").arg(other).toUtf8());
        p.waitForBytesWritten(10000);
        // The print has begun loading the items.
        ASSERT_TRUE(readUntil(p, out, "\"item=3\"")) << out.toStdString();
        if (!closeAndWait(p, signal, out))
            continue;
        const QString all = QString::fromUtf8(out);
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << all.toStdString();
        EXPECT_EQ(p.exitCode(), 1) << all.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("error: PrintFull: the control's closing began while this call was "
                                                "under way (BeginCloseUnattended() was called); the call's work was cut "
                                                "short (The print was cancelled; nothing was printed.)")))
            << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("\"item=2000\""))) << all.toStdString();
        for (const QString& line : {QStringLiteral("LoadProblem(\"%1\")").arg(other), QStringLiteral("CurQuestion = 7")})
            EXPECT_TRUE(all.contains(QStringLiteral("error: %1: not run: the player is closing").arg(line)))
                << line.toStdString() << "\n" << all.toStdString();
        EXPECT_EQ(all.count(QStringLiteral("event OnProblemLoaded()")), 1) << all.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("event OnDestroy()"))) << all.toStdString();
        EXPECT_FALSE(QFileInfo::exists(pdf));
    }
}

// A second signal while the player closes (its post at closing waits for a server that does
// not answer) ends it at once, and its temporary files go with it.
TEST(PlayerProgram, ASecondSignalEndsThePlayerAtOnceAndRemovesItsTemporaryFiles)
{
    Homework hw;
    TestServer server;
    server.route("POST", "/post", [&server](const httplib::Request&, httplib::Response& res) {
        server.idle(60000);
        res.set_content("OK", "text/plain");
    });
    server.start();
    QTemporaryDir temp;
    QProcess p;
    startPlayer(p, {QStringLiteral("LocalAssignment=") + hw.list, QStringLiteral("SubmitURL=") + server.url(QStringLiteral("/post"))},
                temp.path());
    QByteArray out;
    ASSERT_TRUE(readUntil(p, out, "event OnProblemLoaded()")) << out.toStdString();
    EXPECT_FALSE(rirFilesUnder(temp.path()).isEmpty());
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(readUntil(p, out, "event OnDestroy()")) << out.toStdString();
    ASSERT_TRUE(waitForRequests(server, 1));
    ASSERT_EQ(server.requestCount(), 1u);
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    out += p.readAll();
    EXPECT_EQ(p.exitCode(), 128 + SIGTERM) << out.toStdString();
    EXPECT_TRUE(out.contains("a second signal ends the player at once")) << out.toStdString();
    EXPECT_EQ(playerFilesIn(temp.path()), QStringList());
    server.stop();
}

// A quit signal while the player waits for content is taken in that wait: the download is
// cut, the content is told as not loaded for that reason, and the player closes as "quit"
// does, without waiting for the server.
TEST(PlayerProgram, AQuitSignalDuringADownloadIsTakenThere)
{
    TestServer server;
    server.route("GET", "/hang", [&server](const httplib::Request&, httplib::Response& res) {
        server.idle(120000);
        res.set_content("<rir/>", "text/xml");
    });
    server.start();
    QTemporaryDir temp;
    QProcess p;
    startPlayer(p, {QStringLiteral("Source=") + server.url(QStringLiteral("/hang"))}, temp.path());
    ASSERT_TRUE(waitForRequests(server, 1));
    QByteArray out;
    readUntil(p, out, "\n"); // what it printed so far
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(90000));
    out += p.readAll();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("the transfer was cancelled")) << out.toStdString();
    EXPECT_FALSE(out.contains("did not take the signal")) << out.toStdString();
    EXPECT_TRUE(out.contains("event OnDestroy()")) << out.toStdString();
    EXPECT_EQ(playerFilesIn(temp.path()), QStringList());
    server.stop();
}

// Closing never waits for a person who may not be there: a signal while the connection to the
// course server is in trouble (a list that does not come, a post that never gets an answer, a
// retry question up) closes the player on a real display with nobody at it, within the time of
// closing; what could not be sent is named in the log, and nothing answered is said lost.
TEST(PlayerProgram, ASignalClosesThePlayerWithNobodyAnsweringItsWindows)
{
    VirtualDisplay screen;
    if (QString why; !screen.start(&why))
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    const QString test = sampleTest(dir, 2);
    TestServer server;
    server.route("GET", "/list", [&server](const httplib::Request&, httplib::Response& res) {
        server.idle(180000);
        res.set_content("<testresults/>", "text/xml");
    });
    server.route("POST", "/hang", [&server](const httplib::Request&, httplib::Response& res) {
        server.idle(180000);
        res.set_content("OK", "text/plain");
    });
    server.route("POST", "/refuse", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ERROR:NOTNOW", "text/plain");
    });
    server.start();
    struct Row {
        const char* name;
        QStringList args;
        const char* moveLine; // written once the problem shows; none: the signal comes during the first download
        const char* logged;   // what the log says of it
        int exitCode;
    };
    const Row rows[] = {
        {"a list that does not come",
         {QStringLiteral("GetNavigationListURL=") + server.url(QStringLiteral("/list")),
          QStringLiteral("GetExerciseURL=") + server.url(QStringLiteral("/exercise"))},
         nullptr, "the transfer was cancelled", 0},
        {"a post that never gets an answer",
         {QStringLiteral("LocalAssignment=") + test, QStringLiteral("SubmitURL=") + server.url(QStringLiteral("/hang"))},
         "CurQuestion = 2\n", "These results could not be sent to the server before the player closed: item 1.", 1},
        {"the retry question of a post",
         {QStringLiteral("LocalAssignment=") + test, QStringLiteral("SubmitURL=") + server.url(QStringLiteral("/refuse"))},
         "CurQuestion = 2\n", "These results could not be sent to the server before the player closed: item 1.", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t before = server.requestCount();
        QProcess p;
        startPlayer(p, row.args, QString(), &screen);
        QByteArray out;
        if (row.moveLine) {
            ASSERT_TRUE(readUntil(p, out, "event OnProblemLoaded()")) << out.toStdString();
            p.write(row.moveLine);
            p.waitForBytesWritten(10000);
        }
        ASSERT_TRUE(waitForRequests(server, before + 1));
        QThread::msleep(500); // the retry question is up by now
        ::kill(pid_t(p.processId()), SIGTERM);
        // Three tries of 60 s, or a window that waits for a person, would keep it far longer.
        if (!waitForEnd(p, out))
            continue;
        const QString all = QString::fromUtf8(out);
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), row.exitCode) << all.toStdString();
        EXPECT_TRUE(all.contains(QLatin1String(row.logged))) << all.toStdString();
        // Nothing was answered: no box says answers were lost.
        EXPECT_FALSE(all.contains(QStringLiteral("have not been saved"))) << all.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("event OnDestroy()"))) << all.toStdString();
    }
    server.stop();
}

namespace {

// xdotool on the virtual display: real key and mouse events into the player's windows, and
// the windows it shows.
struct ScreenTool {
    const VirtualDisplay& screen;
    QString tool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));

    QString run(const QStringList& args) const
    {
        QProcess x;
        x.setProcessEnvironment(screen.environment());
        x.start(tool, args);
        x.waitForFinished(20000);
        return QString::fromUtf8(x.readAllStandardOutput()).trimmed();
    }
    // The first shown window whose name matches `name` (a regular expression); empty when
    // none shows within 30 s.
    QString window(const QString& name) const
    {
        QDeadlineTimer guard(30000);
        for (;;) {
            const QString found = shown(name);
            if (!found.isEmpty() || guard.hasExpired())
                return found;
            QThread::msleep(100);
        }
    }
    // The first shown window whose name matches `name` now; empty when none.
    QString shown(const QString& name) const
    {
        return run({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name}).section(u'\n', 0, 0);
    }
    QSize size(const QString& window) const
    {
        QSize size;
        for (const QString& line : run({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}).split(u'\n')) {
            if (line.startsWith(QLatin1String("WIDTH=")))
                size.setWidth(line.mid(6).toInt());
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                size.setHeight(line.mid(7).toInt());
        }
        return size;
    }
    // A click of the mouse button at a point of the window.
    void click(const QString& window, QPoint at, int button = 1) const
    {
        run({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("click"), QString::number(button)});
    }
    void type(const QString& text) const { run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}); }
    void key(const QString& name) const { run({QStringLiteral("key"), name}); }
};

// Types the lines into the console line of the player's window on the display, as a person
// does: a click into the line, then the keys (xdotool's real key and mouse events). False,
// with why, when the window or the tool is not there.
bool typeIntoWindowConsole(const VirtualDisplay& screen, const QStringList& lines, QString* why)
{
    const ScreenTool x{screen};
    if (x.tool.isEmpty()) {
        *why = QStringLiteral("needs xdotool (scripts/install-window-check-deps.sh installs it)");
        return false;
    }
    const QString window = x.window(QStringLiteral("^Player$"));
    if (window.isEmpty()) {
        *why = QStringLiteral("the player's window did not show");
        return false;
    }
    const QSize size = x.size(window);
    // The console line runs along the bottom of the window.
    x.run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    x.click(window, QPoint(size.width() / 2, size.height() - 16));
    for (const QString& line : lines) {
        x.type(line);
        x.key(QStringLiteral("Return"));
    }
    return true;
}

} // namespace

// The console is read during the first download, by either road (standard input, the console
// line of the player's window typed into on a real display): a quit with no line before it
// closes the player there, within the time of closing; the line typed after it is answered as
// not run, and the run fails.
TEST(PlayerProgram, AQuitDuringTheFirstDownloadIsTakenThere)
{
    TestServer server;
    server.route("GET", "/hang", [&server](const httplib::Request&, httplib::Response& res) {
        server.idle(120000);
        res.set_content("<rir/>", "text/xml");
    });
    server.start();
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "the window's console line" : "standard input");
        VirtualDisplay screen;
        if (window) {
            if (QString why; !screen.start(&why)) {
                std::cout << "[  SKIPPED ] the window's console line: " << why.toStdString() << std::endl;
                continue;
            }
        }
        const size_t before = server.requestCount();
        QProcess p;
        startPlayer(p, {QStringLiteral("Source=") + server.url(QStringLiteral("/hang"))}, QString(),
                    window ? &screen : nullptr);
        ASSERT_TRUE(waitForRequests(server, before + 1));
        // A quit with no line before it is taken at once; the line piped after it does not run
        // (the window is gone before a line could be typed after it).
        const QStringList lines = window ? QStringList{QStringLiteral("quit")}
                                         : QStringList{QStringLiteral("quit"), QStringLiteral("ProblemType()")};
        if (window) {
            if (QString why; !typeIntoWindowConsole(screen, lines, &why)) {
                std::cout << "[  SKIPPED ] the window's console line: " << why.toStdString() << std::endl;
                continue;
            }
        } else {
            p.write((lines.join(u'\n') + u'\n').toUtf8());
            p.waitForBytesWritten(10000);
        }
        // The download's own time-out (60 s) would end it much later.
        const bool ended = p.waitForFinished(40000);
        const QString out = QString::fromUtf8(p.readAll());
        EXPECT_TRUE(ended) << out.toStdString();
        if (!ended)
            continue;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        // A download cut by the closing fails nothing; a line that did not run fails the run.
        EXPECT_EQ(p.exitCode(), window ? 0 : 1) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("the transfer was cancelled"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("event OnDestroy()"))) << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("ProblemType ->"))) << out.toStdString();
        EXPECT_EQ(out.contains(QStringLiteral("error: ProblemType(): not run: the player is closing")), !window)
            << out.toStdString();
    }
    server.stop();
}

// A pipe's lines run in the order they came, while the content downloads or the navigation
// list loads too: a quit runs after the lines before it, and the end of the input ends the run
// as a last quit does, also while a post waits for a server that never answers, and once a
// long line (a print) has run to its end.
TEST(PlayerProgram, APipesLinesRunInTheirOrderAndItsEndEndsTheRun)
{
    QTemporaryDir dir;
    const QString test = sampleTest(dir, 2);
    TestServer server;
    server.route("GET", "/slow.xml", [&server](const httplib::Request&, httplib::Response& res) {
        server.idle(1500);
        res.set_content(problemXml(QStringLiteral("Slow")).toStdString(), "text/xml");
    });
    server.route("GET", "/list", [&server](const httplib::Request&, httplib::Response& res) {
        server.idle(1500);
        res.set_content("<HomeworkResults><ex id=\"1\"/></HomeworkResults>", "text/xml");
    });
    server.route("GET", "/exercise", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(problemXml(QStringLiteral("Listed")).toStdString(), "text/xml");
    });
    server.route("POST", "/hang", [&server](const httplib::Request&, httplib::Response& res) {
        server.idle(180000);
        res.set_content("OK", "text/plain");
    });
    // Nine items of 2 s each: the print of them runs well past 15 s.
    server.route("GET", "/longlist", [](const httplib::Request&, httplib::Response& res) {
        std::string list = "<HomeworkResults>";
        for (int i = 1; i <= 9; ++i)
            list += "<ex id=\"" + std::to_string(i) + "\"/>";
        res.set_content(list + "</HomeworkResults>", "text/xml");
    });
    server.route("GET", "/slowexercise", [&server](const httplib::Request&, httplib::Response& res) {
        server.idle(2000);
        res.set_content(problemXml(QStringLiteral("Listed")).toStdString(), "text/xml");
    });
    server.start();
    struct Row {
        const char* name;
        QStringList args;
        QByteArray input;
        QStringList inOrder; // lines of the log, in this order
        int exitCode;
    };
    const Row rows[] = {
        {"the content downloads", {QStringLiteral("Source=") + server.url(QStringLiteral("/slow.xml"))},
         "ProblemType()\nquit\n", {QStringLiteral("ProblemType -> \"exercise\""), QStringLiteral("event OnDestroy()")}, 0},
        {"the navigation list loads",
         {QStringLiteral("GetNavigationListURL=") + server.url(QStringLiteral("/list")),
          QStringLiteral("GetExerciseURL=") + server.url(QStringLiteral("/exercise"))},
         "ProblemType()\nquit\n", {QStringLiteral("ProblemType -> \"exercise\""), QStringLiteral("event OnDestroy()")}, 0},
        {"the input ends without a quit", {QStringLiteral("Source=") + server.url(QStringLiteral("/slow.xml"))},
         "ProblemType()\n",
         {QStringLiteral("ProblemType -> \"exercise\""), QStringLiteral("The input has ended: quit"),
          QStringLiteral("event OnDestroy()")},
         0},
        // Three tries of 60 s would keep it over three minutes.
        {"the input ends while the hand-in waits for a server",
         {QStringLiteral("LocalAssignment=") + test, QStringLiteral("SubmitURL=") + server.url(QStringLiteral("/hang"))},
         "SubmitTest()\n", {QStringLiteral("The input has ended: quit"), QStringLiteral("event OnDestroy()")}, 1},
        // A long line is no wait of a post: it runs to its end, then the run ends.
        {"the input ends while a long print loads its items",
         {QStringLiteral("--print-to"), dir.filePath(QStringLiteral("list.pdf")),
          QStringLiteral("GetNavigationListURL=") + server.url(QStringLiteral("/longlist")),
          QStringLiteral("GetExerciseURL=") + server.url(QStringLiteral("/slowexercise"))},
         "PrintFull(\"\")\n",
         {QStringLiteral("PrintFull: done"), QStringLiteral("The input has ended: quit"),
          QStringLiteral("event OnDestroy()")},
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QElapsedTimer clock;
        clock.start();
        QProcess p;
        startPlayer(p, row.args);
        p.write(row.input);
        p.waitForBytesWritten(10000);
        p.closeWriteChannel();
        QByteArray out;
        if (!waitForEnd(p, out))
            continue;
        const QStringList lines = QString::fromUtf8(out).split(u'\n');
        const std::string log = out.toStdString();
        EXPECT_EQ(p.exitCode(), row.exitCode) << log;
        EXPECT_TRUE(lines.filter(QStringLiteral("not run")).isEmpty()) << log;
        qsizetype at = -1;
        for (const QString& line : row.inOrder) {
            const qsizetype found = lines.indexOf(line, at + 1);
            EXPECT_GT(found, at) << line.toStdString() << "\n" << log;
            at = std::max(at, found);
        }
    }
    server.stop();
}

// What the log says comes in one line each: an answer whose text holds line breaks, quotes and
// backslashes (typed back as a value it gives the same text), a paper name no print knows, a
// relative Source of a page with the file it tried; nothing the player did by itself is
// answered as a line, and the window system's notes of an offscreen run are not printed.
TEST(PlayerProgram, TheLogSaysEachThingInOneLine)
{
    const PlayerRun r = runPlayer({QStringLiteral("LocalAssignment=examples/assignment.xml")}, QStringLiteral(RIR_SOURCE_DIR), {},
                                  "PrintHeader = \"Name:\\nC:\\\\temp \"\"x\"\"\"\nPrintHeader\n"
                                  "PrintHeader = \"Name:\\nC:\\\\temp \"\"x\"\"\"\nPrintHeader\nReviewData\nShowVarList()\nquit\n",
                                  {QStringLiteral("PAPERSIZE=folio"), QStringLiteral("XDG_RUNTIME_DIR=")});
    const std::string log = r.lines.join(u'\n').toStdString() + "\n" + r.errors.toStdString();
    EXPECT_EQ(r.exitCode, 0) << log;
    // The value set, and the same value read back and set again: the same answers.
    EXPECT_EQ(r.lines.count(QStringLiteral("PrintHeader = Name:\\nC:\\\\temp \"x\"")), 2) << log;
    EXPECT_EQ(r.lines.count(QStringLiteral("PrintHeader -> \"Name:\\nC:\\\\temp \"\"x\"\"\"")), 2) << log;
    const QStringList review = r.lines.filter(QRegularExpression(QStringLiteral("^ReviewData -> ")));
    ASSERT_EQ(review.size(), 1) << log;
    EXPECT_TRUE(review[0].endsWith(u'"') && review[0].contains(QStringLiteral("\\n"))) << log;
    // The paper taken instead is what the other settings of the run give.
    EXPECT_EQ(r.lines.filter(QRegularExpression(QStringLiteral("^PAPERSIZE=folio names no paper known here \\(letter, "
                                                               "legal, executive, tabloid, ledger, a3, a4, a5, a6, b4, "
                                                               "b5\\): prints take \\w+ paper$")))
                  .size(),
              1)
        << log;
    EXPECT_FALSE(r.lines.contains(QStringLiteral("EventModeInitPlayer: done"))) << log;
    EXPECT_FALSE(r.errors.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << log;
    EXPECT_FALSE(r.errors.contains(QStringLiteral("propagateSizeHints"))) << log;
    // The variable window shown where no window can be raised.
    EXPECT_TRUE(r.lines.contains(QStringLiteral("ShowVarList: done"))) << log;
    EXPECT_FALSE(r.errors.contains(QStringLiteral("raise()"))) << log;

    // A page's relative Source is read from the page's folder: the file tried is named.
    QTemporaryDir dir;
    const QString page = writeFile(dir, QStringLiteral("page.html"),
                                   "<object><param name=\"Source\" value=\"examples/triangle-figure.xml\"></object>");
    const PlayerRun p = runPlayer({QStringLiteral("--page"), page}, QStringLiteral(RIR_SOURCE_DIR), {}, "quit\n");
    EXPECT_EQ(p.exitCode, 1);
    EXPECT_EQ(p.lines.filter(QStringLiteral("error: the content did not load: Nothing could be read from "
                                            "examples/triangle-figure.xml (%1)")
                                 .arg(dir.filePath(QStringLiteral("examples/triangle-figure.xml"))))
                  .size(),
              1)
        << p.lines.join(u'\n').toStdString();
}

// Relative names are read from the folder of what gave them: a page's (its Source, its
// LocalAssignment) from the page's folder, an argument's (Source=, LocalAssignment=) from the
// folder the player is started in, also beside a page. Each name is found in one folder only.
TEST(PlayerProgram, RelativeNamesAreReadFromTheFolderOfWhatGaveThem)
{
    QTemporaryDir shell, pages;
    ASSERT_TRUE(QDir(pages.path()).mkpath(QStringLiteral("sub")));
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QByteArray list = "<navigation><ex id=\"1\" idalias=\"p.xml\" name=\"One\"/></navigation>";
    write(pages.filePath(QStringLiteral("sub/p.xml")), problemXml());
    write(pages.filePath(QStringLiteral("sub/list.xml")), list);
    write(shell.filePath(QStringLiteral("q.xml")), problemXml());
    write(shell.filePath(QStringLiteral("list2.xml")), "<navigation><ex id=\"1\" idalias=\"q.xml\"/></navigation>");
    const QString assignmentPage = writeFile(pages, QStringLiteral("a.html"),
                                             "<object><param name=\"LocalAssignment\" value=\"sub/list.xml\"></object>");
    const QString sourcePage = writeFile(pages, QStringLiteral("s.html"),
                                         "<object><param name=\"Source\" value=\"sub/p.xml\"></object>");
    const QStringList rows[] = {
        {QStringLiteral("--page"), assignmentPage},
        {QStringLiteral("--page"), sourcePage},
        {QStringLiteral("--page"), sourcePage, QStringLiteral("Source=q.xml")},
        {QStringLiteral("--page"), assignmentPage, QStringLiteral("LocalAssignment=list2.xml")},
    };
    for (const QStringList& args : rows) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const PlayerRun r = runPlayer(args, shell.path(), {}, "quit\n");
        const std::string log = r.lines.join(u'\n').toStdString() + "\n" + r.errors.toStdString();
        EXPECT_EQ(r.exitCode, 0) << log;
        EXPECT_TRUE(r.lines.contains(QStringLiteral("event OnProblemLoaded()"))) << log;
        EXPECT_TRUE(r.lines.filter(QStringLiteral("error:")).isEmpty()) << log;
    }
}

// Without a display nobody sees the server's questions: each gets the answer Escape gives it,
// and the log names that answer as the dialog took it (Escape retries a post).
TEST(PlayerProgram, TheLogNamesWhatADialogNobodySawChose)
{
    QTemporaryDir dir;
    const QString test = sampleTest(dir, 2);
    TestServer server;
    server.route("POST", "/refuse", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ERROR:NOTNOW", "text/plain");
    });
    server.start();
    const PlayerRun r = runPlayer({QStringLiteral("LocalAssignment=") + test,
                                   QStringLiteral("SubmitURL=") + server.url(QStringLiteral("/refuse"))},
                                  QString(), {}, "CurQuestion = 2\nquit\n");
    const std::string log = r.lines.join(u'\n').toStdString();
    const QStringList asked = r.lines.filter(QStringLiteral("dialog \"Communication Error.\""));
    ASSERT_GE(asked.size(), 2) << log;
    for (qsizetype i = 0; i + 1 < asked.size(); ++i)
        EXPECT_EQ(asked[i], QStringLiteral("dialog \"Communication Error.\": Retry")) << log;
    EXPECT_EQ(asked.last(), QStringLiteral("dialog \"Communication Error.\": Close")) << log;
    server.stop();
}

// A member whose work failed fails its call with the reason, and the script's run fails;
// an item of a local assignment that leaves its folder is refused with the reason why.
TEST(PlayerProgram, AMemberWhoseWorkFailedFailsItsCall)
{
    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("one.xml"), problemXml(QStringLiteral("First")));
    writeFile(dir, QStringLiteral("bad.xml"), "<rir><objects>");
    const QString pipe = dir.filePath(QStringLiteral("pipe.xml"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString list = writeFile(dir, QStringLiteral("list.xml"),
                                   "<navigation><ex id=\"1\" idalias=\"one.xml\"/><ex id=\"2\" idalias=\"../one.xml\"/>"
                                   "<ex id=\"3\" idalias=\"pipe.xml\"/><ex id=\"4\" idalias=\"http://example.com/x.xml\"/>"
                                   "</navigation>");
    TestServer missing; // answers 404 to everything
    missing.start();
    const QString members =
        writeFile(dir, QStringLiteral("members.txt"),
                  (QStringLiteral("LoadProblem(\"bad.xml\")\nForceAnswer()\nCurQuestion = 1\nLoadSampleProblem(\"%1\", \"S\")\nquit\n")
                       .arg(missing.url(QStringLiteral("/sample.xml"))))
                      .toUtf8());
    const QString items = writeFile(dir, QStringLiteral("items.txt"), "ExerciseId = 2\nExerciseId = 3\nExerciseId = 4\nquit\n");
    const PlayerRun one = runPlayer({QStringLiteral("Source=one.xml"), QStringLiteral("SubmitURL=http://127.0.0.1:9/post"),
                                     QStringLiteral("--script"), members},
                                    dir.path());
    const PlayerRun two = runPlayer({QStringLiteral("LocalAssignment=") + list, QStringLiteral("--script"), items});
    // A hand-in whose post failed (the item's answer, stored first, failed before it and goes
    // first).
    const QString test = writeFile(dir, QStringLiteral("test.xml"),
                                   "<testresults><ex id=\"1\" idalias=\"one.xml\"/><ex id=\"2\" idalias=\"one.xml\"/></testresults>");
    const QString handIn = writeFile(dir, QStringLiteral("handin.txt"), "CurQuestion = 2\nCurQuestion\nSubmitTest()\nquit\n");
    int port = 0;
    {
        TestServer gone;
        gone.start();
        port = gone.port;
    }
    const PlayerRun three = runPlayer({QStringLiteral("LocalAssignment=") + test,
                                       QStringLiteral("SubmitURL=http://127.0.0.1:%1/post").arg(port), QStringLiteral("--script"), handIn});
    // A single problem has no second item: the move fails with the reason and the item read
    // back is the one shown.
    const QString single = writeFile(dir, QStringLiteral("single.txt"), "CurQuestion = 2\nCurQuestion\nquit\n");
    const PlayerRun four = runPlayer({QStringLiteral("Source=one.xml"), QStringLiteral("--script"), single}, dir.path());
    EXPECT_EQ(four.exitCode, 1) << four.errors.toStdString();
    EXPECT_TRUE(four.lines.contains(
        QStringLiteral("error: CurQuestion: The content is a single problem; there is no item 2. (0x80020009)")))
        << four.lines.join(u'\n').toStdString();
    EXPECT_TRUE(four.lines.contains(QStringLiteral("CurQuestion -> 1"))) << four.lines.join(u'\n').toStdString();
    EXPECT_EQ(one.exitCode, 1) << one.errors.toStdString();
    EXPECT_EQ(two.exitCode, 1) << two.errors.toStdString();
    EXPECT_EQ(three.exitCode, 1) << three.errors.toStdString();
    const QStringList lines = one.lines + two.lines + three.lines;
    const QString out = lines.join(u'\n');
    const auto lineOf = [&](const QString& start) {
        for (const QString& line : lines)
            if (line.startsWith(start))
                return line;
        return QString();
    };
    EXPECT_TRUE(lineOf(QStringLiteral("error: LoadProblem: ")).contains(QStringLiteral("Premature end of data")))
        << out.toStdString();
    EXPECT_EQ(lineOf(QStringLiteral("LoadProblem: done")), QString());
    EXPECT_EQ(lineOf(QStringLiteral("error: ForceAnswer: ")),
              QStringLiteral("error: ForceAnswer: Answers can only be forced during preview. (0x80020009)"));
    EXPECT_FALSE(out.contains(QStringLiteral("ForceAnswer: done")));
    // A move stopped by the failed post of the item left fails with that reason.
    EXPECT_EQ(lineOf(QStringLiteral("error: CurQuestion: The result")),
              QStringLiteral("error: CurQuestion: The result of item 1 could not be posted to "
                             "http://127.0.0.1:%1/post: the server refused the connection (0x80020009)").arg(port))
        << out.toStdString();
    EXPECT_TRUE(three.lines.contains(QStringLiteral("CurQuestion -> 1"))) << out.toStdString();
    // The hand-in stops at the answer of the item shown, which is not stored: nothing was
    // handed in.
    EXPECT_EQ(lineOf(QStringLiteral("error: SubmitTest: ")),
              QStringLiteral("error: SubmitTest: Nothing was handed in: The result of item 1 could not be posted to "
                             "http://127.0.0.1:%1/post: the server refused the connection. (0x80020009)")
                  .arg(port))
        << out.toStdString();
    // On a single problem there are no items to move to: the reason of the load that failed
    // before is not this call's.
    EXPECT_TRUE(one.lines.contains(QStringLiteral("CurQuestion = 1"))) << out.toStdString();
    EXPECT_EQ(lineOf(QStringLiteral("error: CurQuestion: Premature")), QString()) << out.toStdString();
    // A sample problem that is not there says what the server said.
    EXPECT_TRUE(lineOf(QStringLiteral("error: LoadSampleProblem: ")).contains(QStringLiteral("the server answered 404 (not found)")))
        << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("SubmitTest: done")));
    const struct {
        const char* alias;
        const char* why;
    } refused[] = {
        {"../one.xml", "is a path that may leave the folder"},
        {"pipe.xml", "is a pipe"},
        {"http://example.com/x.xml", "is an address, not a file of the folder"},
    };
    for (const auto& row : refused) {
        const QString line = lineOf(QStringLiteral("error: the assignment's item \"%1\" is not served: ").arg(QLatin1String(row.alias)));
        EXPECT_TRUE(line.contains(QLatin1String(row.why))) << row.alias << "\n" << out.toStdString();
    }
    // The call that asked for a refused item fails with the reason it was refused.
    QStringList exerciseErrors;
    for (const QString& line : two.lines)
        if (line.startsWith(QStringLiteral("error: ExerciseId: ")))
            exerciseErrors << line;
    ASSERT_EQ(exerciseErrors.size(), 3) << out.toStdString();
    for (size_t i = 0; i < std::size(refused); ++i) {
        const QString& line = exerciseErrors[qsizetype(i)];
        EXPECT_TRUE(line.startsWith(QStringLiteral("error: ExerciseId: the assignment's item \"%1\" is not served: ")
                                        .arg(QLatin1String(refused[i].alias))))
            << line.toStdString();
        EXPECT_TRUE(line.contains(QLatin1String(refused[i].why))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("the page gave nothing"))) << line.toStdString();
    }
    EXPECT_FALSE(out.contains(QStringLiteral("Document is empty"))) << out.toStdString();
}

namespace {

// A problem of one step: the statement's text elements, then an answer box whose answer is 2.
QByteArray answerProblemXml(const QByteArray& statement)
{
    return "<rir><objects><field name=\"f\" rule=\"numeric\"><solution><expr>2</expr></solution></field></objects>"
           "<windows><window name=\"w\"><step name=\"a\"><rvxml><document>" + statement +
           "<control br=\"0\">f</control></document></rvxml></step></window></windows><layout type=\"full\">"
           "<frame window=\"w\"/></layout><controller><display step=\"a\"/></controller></rir>";
}

// A problem whose statement is longer than the problem view: the view shows its scroll bar.
QByteArray tallProblemXml()
{
    QByteArray lines;
    for (int i = 0; i < 120; ++i)
        lines += "<text>Line " + QByteArray::number(i) + " of a statement longer than the view.</text>";
    return answerProblemXml(lines);
}

// Where the player's window shows things, on the 1280 x 1024 display without a window
// manager (the window opens at its top left, 1052 x 800): the problem view's scroll bar, a
// point of the graph of slope-explorer.xml, and the first slider in the Graph Interactions
// window.
const QPoint ScrollBarPoint(857, 350);
const QPoint GraphPoint(290, 300);
const QPoint FirstSliderPoint(180, 48);

// The player on a virtual display, worked with real key and mouse events.
class PlayerWindow : public ::testing::Test {
protected:
    VirtualDisplay screen;
    ScreenTool x{screen};
    QTemporaryDir dir;

    void SetUp() override
    {
        if (QString why; !screen.start(&why))
            GTEST_SKIP() << why.toStdString();
        if (x.tool.isEmpty())
            GTEST_SKIP() << "needs xdotool (scripts/install-window-check-deps.sh installs it)";
    }
};

} // namespace

// Loops a student opens in the window and the control did not open (Qt's own menu of the
// problem view's scroll bar, an error box of the Graph Interactions window, the animation of
// its Apply): the page's lines that would free, replace, move or load while one runs are
// refused with the reason and change nothing, a getter answers, and a quit or a signal then
// ends the player within the closing time with nobody closing the loop: no crash, no run
// ended as busy.
TEST_F(PlayerWindow, LinesUnderALoopTheStudentOpenedAreRefusedAndClosingEndsIt)
{
    const QString tall = writeFile(dir, QStringLiteral("tall.xml"), tallProblemXml());
    const QString slope = writeFile(dir, QStringLiteral("slope.xml"), slopeExplorerXml(false));
    const QString badSlope = writeFile(dir, QStringLiteral("badslope.xml"), slopeExplorerXml(true));
    const QString other = writeFile(dir, QStringLiteral("other.xml"), problemXml(QStringLiteral("Other")));
    struct Loop {
        const char* name;
        QString source;
        std::function<bool(const QString& player)> open; // false when it did not open
        bool linesComeInside; // every line written while it runs is read inside it
    };
    const Loop loops[] = {
        {"the problem view's scroll-bar menu", tall,
         [&](const QString& player) {
             x.click(player, ScrollBarPoint, 3);
             return true;
         },
         true},
        {"an error box of the Graph Interactions window", badSlope,
         [&](const QString& player) {
             x.click(player, GraphPoint);
             return !x.window(QStringLiteral("^Error$")).isEmpty();
         },
         true},
        // Its pending events are handled once as it begins; a line read after that waits
        // until the animation is over and then runs.
        {"the animation of the Graph Interactions window's Apply", slope,
         [&](const QString& player) {
             x.click(player, GraphPoint);
             const QString tool = x.window(QStringLiteral("^Graph Interactions$"));
             if (tool.isEmpty())
                 return false;
             x.click(tool, FirstSliderPoint);
             return true;
         },
         false},
    };
    const QStringList changing = {QStringLiteral("LoadProblem(\"%1\")").arg(other), QStringLiteral("CurQuestion = 1"),
                                  QStringLiteral("StartOver()"), QStringLiteral("ClearInputs()")};
    for (const Loop& loop : loops) {
        for (const bool signal : {false, true}) {
            SCOPED_TRACE(std::string(loop.name) + (signal ? ", then SIGTERM" : ", then quit"));
            QProcess p;
            startPlayer(p, {QStringLiteral("Source=") + loop.source}, QString(), &screen);
            QByteArray out;
            ASSERT_TRUE(readUntil(p, out, "event OnProblemLoaded()")) << out.toStdString();
            const QString player = x.window(QStringLiteral("^Player$"));
            ASSERT_FALSE(player.isEmpty());
            ASSERT_TRUE(loop.open(player)) << out.toStdString();
            p.write((changing.join(u'\n') + QStringLiteral("\nProblemType()\n")).toUtf8());
            p.waitForBytesWritten(10000);
            // The animation lasts about 2 s: the end comes while it runs.
            if (loop.linesComeInside) {
                ASSERT_TRUE(readUntil(p, out, "ProblemType -> ")) << out.toStdString();
            }
            // Nobody closes the loop: a closing that waited for it would not end at all.
            if (!closeAndWait(p, signal, out))
                continue;
            const QString all = QString::fromUtf8(out);
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << all.toStdString();
            EXPECT_NE(p.exitCode(), 128 + SIGTERM) << all.toStdString();
            EXPECT_FALSE(all.contains(QStringLiteral("busy"))) << all.toStdString();
            EXPECT_TRUE(all.contains(QStringLiteral("event OnDestroy()"))) << all.toStdString();
            for (const QString& line : changing) {
                const QString member = line.section(u'(', 0, 0).section(u' ', 0, 0);
                // A loop of Qt's own runs above the page's; a box of the control's own window
                // (the Graph Interactions window's, owned by its graph) is a window of the control.
                const QString refused = QStringLiteral("error: %1: Refused: an event loop runs above the page's own").arg(member);
                const QString refusedForBox =
                    QStringLiteral("error: %1: Refused: a window of the control is open").arg(member);
                if (loop.linesComeInside) {
                    EXPECT_TRUE(all.contains(refused) || all.contains(refusedForBox))
                        << member.toStdString() << "\n" << all.toStdString();
                } else {
                    // Refused inside, run once the animation was over, or not run as the
                    // player closed: answered either way.
                    EXPECT_TRUE(all.contains(refused) || all.contains(member + QStringLiteral(": done"))
                                || all.contains(member + QStringLiteral(" = 1"))
                                || all.contains(QStringLiteral("error: %1: not run: the player is closing").arg(line)))
                        << member.toStdString() << "\n" << all.toStdString();
                }
            }
            // A refused load loaded nothing.
            if (loop.linesComeInside) {
                EXPECT_EQ(all.count(QStringLiteral("event OnProblemLoaded()")), 1) << all.toStdString();
            }
        }
    }
}

// The non-modal "Please try again." does not stand over the problem a load puts in place of
// the one it was shown for: it closes with that problem.
TEST_F(PlayerWindow, TheFeedbackPopupOfAProblemALoadReplacedCloses)
{
    const QByteArray one = answerProblemXml("<text>One plus one is </text>");
    const QString first = writeFile(dir, QStringLiteral("first.xml"), one);
    const QString other = writeFile(dir, QStringLiteral("other.xml"), problemXml(QStringLiteral("Other")));
    QProcess p;
    startPlayer(p, {QStringLiteral("Source=") + first}, QString(), &screen);
    QByteArray out;
    ASSERT_TRUE(readUntil(p, out, "event OnProblemLoaded()")) << out.toStdString();
    ASSERT_FALSE(x.window(QStringLiteral("^Player$")).isEmpty());
    // The answer box has the keyboard: a wrong answer, checked.
    x.type(QStringLiteral("5"));
    x.key(QStringLiteral("Return"));
    ASSERT_FALSE(x.window(QStringLiteral("^Feedback$")).isEmpty()) << out.toStdString();
    p.write(QStringLiteral("LoadProblem(\"%1\")\n").arg(other).toUtf8());
    ASSERT_TRUE(readUntil(p, out, "LoadProblem: done")) << out.toStdString();
    // The player shows the closing once it is back in its loop.
    QDeadlineTimer guard(20000);
    while (!x.shown(QStringLiteral("^Feedback$")).isEmpty() && !guard.hasExpired())
        QThread::msleep(100);
    EXPECT_TRUE(x.shown(QStringLiteral("^Feedback$")).isEmpty()) << out.toStdString();
    p.write("quit\n");
    EXPECT_TRUE(p.waitForFinished(60000));
    out += p.readAll();
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
}

// The preview's Print under a window manager, as a teacher clicks it: the print dialog asking
// for the file opens owned by the preview and on top of it (the preview stays on top of the
// player's window), it is the window that has the keyboard, and Return in it prints to the file
// it names.
TEST_F(PlayerWindow, ThePreviewsPrintDialogShowsOnTopOfThePreviewAndTakesTheKeys)
{
    const QString manager = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    if (manager.isEmpty() || xprop.isEmpty())
        GTEST_SKIP() << "needs openbox and xprop (scripts/install-window-check-deps.sh installs them)";
    Started wm;
    wm.process->setProcessEnvironment(screen.environment());
    wm.process->start(manager, {});
    ASSERT_TRUE(wm.process->waitForStarted(10000));
    QThread::msleep(500); // the window manager takes the screen before the windows map
    // The windows from the bottom of the stack to its top, as the window manager stacks them.
    const auto stacking = [&] {
        QProcess p;
        p.setProcessEnvironment(screen.environment());
        p.start(xprop, {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
        p.waitForFinished(20000);
        QStringList ids;
        static const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
        for (auto it = id.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();)
            ids << QString::number(it.next().captured(0).toULongLong(nullptr, 16));
        return ids;
    };

    // The print dialog names the file print.pdf in the home folder.
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    QProcess p;
    p.setProcessEnvironment(screen.environment(playerEnvironment({QStringLiteral("HOME=") + home})));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(RIR_PLAYER_PATH), {QStringLiteral("Source=" RIR_SOURCE_DIR "/examples/sample-problem.xml")});
    ASSERT_TRUE(p.waitForStarted(30000));
    QByteArray out;
    ASSERT_TRUE(readUntil(p, out, "event OnProblemLoaded()")) << out.toStdString();
    p.write("PrintProblem(\"preview\")\n");
    p.waitForBytesWritten(10000);
    const QString preview = x.window(QStringLiteral("^Print Preview$"));
    ASSERT_FALSE(preview.isEmpty()) << out.toStdString();
    // Its Print button, at the right end of its bar.
    x.click(preview, QPoint(x.size(preview).width() - 46, 20));
    const QString dialog = x.window(QStringLiteral("^Print$"));
    ASSERT_FALSE(dialog.isEmpty()) << out.toStdString();
    QDeadlineTimer settle(10000);
    while (stacking().value(stacking().size() - 1) != dialog && !settle.hasExpired())
        QThread::msleep(100);
    const QStringList stack = stacking();
    ASSERT_TRUE(stack.contains(preview));
    EXPECT_EQ(stack.value(stack.size() - 1), dialog) << "stacked from the bottom: " << stack.join(u' ').toStdString()
                                                      << "; the preview " << preview.toStdString();
    EXPECT_EQ(x.run({QStringLiteral("getactivewindow")}), dialog);
    // The keys go to the dialog: Return prints to the file it names, and the preview closes.
    x.key(QStringLiteral("Return"));
    EXPECT_TRUE(readUntil(p, out, "PrintProblem: done")) << out.toStdString();
    const QString pdf = QDir(home).filePath(QStringLiteral("print.pdf"));
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("rectangular garden")));
    EXPECT_TRUE(x.shown(QStringLiteral("^Print Preview$")).isEmpty());
    closeAndWait(p, false, out);
}

namespace {

// The body of a post as the server reads it: a test's answers come scrambled with the default
// key.
QString postBody(const httplib::Request& req)
{
    QByteArray body = QByteArray::fromStdString(req.body);
    if (req.get_header_value("Content-Type") == "application/x-binary")
        for (char& c : body)
            c = char(c ^ 0x5A);
    return QString::fromUtf8(body);
}

// A list of one item, a copy of the bundled sample problem ("item1.xml" in the folder), inside
// the root element `root` opens (with its attributes); answers the list's file.
QString sampleOneItemList(const QTemporaryDir& dir, const QByteArray& root, const QByteArray& attributes = {})
{
    QFile::copy(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"), dir.filePath(QStringLiteral("item1.xml")));
    return writeFile(dir, QStringLiteral("list.xml"),
                     "<" + root + attributes + "><ex id=\"1\" idalias=\"item1.xml\"/></" + root + ">");
}

// Routes the posts to "/post": each hand-in (a post that carries no item's answer) is counted,
// and answered 500 while `fail` holds; the first post waits `firstWaitMs` first.
void routeHandIns(TestServer& server, std::atomic<int>& handIns, std::function<bool()> fail, int firstWaitMs = 0)
{
    auto posts = std::make_shared<std::atomic<int>>(0);
    server.route("POST", "/post", [&server, &handIns, fail, firstWaitMs, posts](const httplib::Request& req,
                                                                                httplib::Response& res) {
        if ((*posts)++ == 0 && firstWaitMs > 0)
            server.idle(firstWaitMs);
        if (!postBody(req).contains(QStringLiteral("&item="))) {
            ++handIns;
            if (fail()) {
                res.status = 500;
                return;
            }
        }
        res.set_content("OK", "text/plain");
    });
}

} // namespace

// A hand-in asked for while a move's post waits answers as a deferred call does: deferred at
// once, then a line of its own with its own outcome once it has been made; no other line
// carries it, and the next line answers its own work.
TEST(PlayerProgram, AHandInThatWaitsForItsTurnAnswersItsOwnOutcome)
{
    QTemporaryDir dir;
    const QString list = sampleTest(dir, 2);
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "the hand-in is taken" : "the hand-in fails");
        TestServer server;
        std::atomic<int> handIns{0};
        routeHandIns(server, handIns, [taken] { return !taken; }, 1500);
        server.start();
        QProcess p;
        startPlayer(p, {QStringLiteral("LocalAssignment=") + list,
                        QStringLiteral("SubmitURL=") + server.url(QStringLiteral("/post"))});
        QByteArray out;
        ASSERT_TRUE(readUntil(p, out, "event OnProblemLoaded()")) << out.toStdString();
        p.write("CurQuestion = 2\n");
        p.waitForBytesWritten(10000);
        ASSERT_TRUE(waitForRequests(server, 1));
        QThread::msleep(300);
        p.write("SubmitTest()\n");
        p.waitForBytesWritten(10000);
        ASSERT_TRUE(readUntil(p, out, "SubmitTest (deferred)")) << out.toStdString();
        p.write("ProblemType()\nquit\n");
        ASSERT_TRUE(waitForEnd(p, out));
        const QStringList lines = QString::fromUtf8(out).split(u'\n');
        const std::string all = out.toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("SubmitTest: deferred"))) << all;
        EXPECT_FALSE(lines.contains(QStringLiteral("SubmitTest: done"))) << all;
        // Its one answer (the log names a failure too, in a line without "error: ").
        const QStringList deferred = lines.filter(
            QRegularExpression(QStringLiteral("^(SubmitTest \\(deferred\\): done|error: SubmitTest \\(deferred\\): .*)$")));
        ASSERT_EQ(deferred.size(), 1) << all;
        if (taken) {
            EXPECT_EQ(deferred[0], QStringLiteral("SubmitTest (deferred): done")) << all;
            EXPECT_EQ(handIns.load(), 1);
            EXPECT_EQ(lines.filter(QStringLiteral("event OnSubmitTest()")).size(), 1) << all;
        } else {
            EXPECT_TRUE(deferred[0].startsWith(QStringLiteral("error: SubmitTest (deferred): ")))
                << deferred[0].toStdString();
            EXPECT_TRUE(deferred[0].contains(QStringLiteral("the server answered 500"))) << deferred[0].toStdString();
            EXPECT_EQ(handIns.load(), 3);
        }
        // The line after it answers its own work (a handed-in test shows its summary).
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^ProblemType -> "))).size(), 1) << all;
        EXPECT_TRUE(lines.filter(QStringLiteral("ProblemType:")).isEmpty()) << all;
        EXPECT_EQ(p.exitCode(), taken ? 0 : 1) << all;
        server.stop();
    }
}

// The clock's hand-in that the server did not take says so in a line of its own: a later
// SubmitTest() that hands in answers done, and a getter its value.
TEST(PlayerProgram, TheLinesAfterAFailedClockHandInAnswerTheirOwnWork)
{
    QTemporaryDir dir;
    const QString list = sampleOneItemList(dir, "testresults", " timelimit=\"3\"");
    TestServer server;
    std::atomic<bool> failHandIns{true};
    std::atomic<int> handIns{0};
    routeHandIns(server, handIns, [&failHandIns] { return failHandIns.load(); });
    server.start();
    QProcess p;
    startPlayer(p, {QStringLiteral("LocalAssignment=") + list, QStringLiteral("SubmitURL=") + server.url(QStringLiteral("/post"))});
    QByteArray out;
    ASSERT_TRUE(readUntil(p, out, "error: A hand-in no call asked for failed: ")) << out.toStdString();
    failHandIns = false;
    p.write("SubmitTest()\nProblemType()\nquit\n");
    ASSERT_TRUE(waitForEnd(p, out));
    const QStringList lines = QString::fromUtf8(out).split(u'\n');
    const std::string all = out.toStdString();
    const QStringList clock = lines.filter(QStringLiteral("error: A hand-in no call asked for failed: "));
    ASSERT_EQ(clock.size(), 1) << all;
    EXPECT_TRUE(clock[0].contains(QStringLiteral("the server answered 500"))) << all;
    EXPECT_TRUE(lines.contains(QStringLiteral("SubmitTest: done"))) << all;
    // The test's summary shows: no problem.
    EXPECT_TRUE(lines.contains(QStringLiteral("ProblemType -> \"\""))) << all;
    EXPECT_TRUE(lines.filter(QStringLiteral("error: SubmitTest")).isEmpty()) << all;
    EXPECT_TRUE(lines.filter(QStringLiteral("error: ProblemType")).isEmpty()) << all;
    EXPECT_EQ(lines.filter(QStringLiteral("event OnSubmitTest()")).size(), 1) << all;
    EXPECT_EQ(handIns.load(), 4);
    server.stop();
}

// In the player, which is the page, Submit Work hands the homework in as SubmitTest() does, and
// its click answers that outcome; an empty list has no item 1.
TEST(PlayerProgram, SubmitWorkHandsTheHomeworkInAndAnEmptyListHasNoItemOne)
{
    QTemporaryDir dir;
    const QString homework = sampleOneItemList(dir, "HomeworkResults");
    TestServer server;
    std::vector<QString> bodies;
    std::mutex mutex;
    server.route("POST", "/post", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(mutex);
        bodies.push_back(postBody(req));
        res.set_content("OK", "text/plain");
    });
    server.start();
    const PlayerRun r = runPlayer({QStringLiteral("LocalAssignment=") + homework,
                                   QStringLiteral("SubmitURL=") + server.url(QStringLiteral("/post"))},
                                  QString(), {}, "click Submit Work\nReviewMode\nquit\n");
    const std::string all = r.lines.join(u'\n').toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString() << all;
    EXPECT_TRUE(r.lines.contains(QStringLiteral("event OnSubmitHomework()"))) << all;
    EXPECT_TRUE(r.lines.contains(QStringLiteral("click Submit Work: done"))) << all;
    EXPECT_TRUE(r.lines.contains(QStringLiteral("ReviewMode -> True"))) << all;
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(std::count_if(bodies.begin(), bodies.end(),
                                [](const QString& b) { return b.contains(QStringLiteral("result=1000")); }),
                  1)
            << QStringList(bodies.begin(), bodies.end()).join(u'\n').toStdString();
    }
    server.stop();

    const QString empty = writeFile(dir, QStringLiteral("empty.xml"), "<navigation></navigation>");
    const PlayerRun e = runPlayer({QStringLiteral("LocalAssignment=") + empty}, QString(), {},
                                  "CurQuestion = 1\nCurQuestion\nquit\n");
    const std::string emptyAll = e.lines.join(u'\n').toStdString();
    EXPECT_TRUE(e.lines.contains(QStringLiteral("error: CurQuestion: The assignment's list holds no items; there is no "
                                                "item 1. (0x80020009)")))
        << emptyAll;
    EXPECT_TRUE(e.lines.contains(QStringLiteral("CurQuestion -> 0"))) << emptyAll;
}

// A quit that cuts the download of a line's move or load fails that line, in its one error
// line: the content's own line does not say it again.
TEST(PlayerProgram, AQuitThatCutsALinesDownloadFailsItInOneLine)
{
    TestServer server;
    server.route("GET", "/list", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"(<navigation><ex id="1"/><ex id="2"/></navigation>)", "text/xml");
    });
    server.route("GET", "/item", [&server](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("exerciseId") == "2")
            server.idle(120000);
        res.set_content(problemXml(QStringLiteral("Item")).toStdString(), "text/xml");
    });
    server.route("GET", "/slow", [&server](const httplib::Request&, httplib::Response& res) {
        server.idle(120000);
        res.set_content(problemXml(QStringLiteral("Slow")).toStdString(), "text/xml");
    });
    server.start();
    struct Row {
        const char* what;
        QStringList params;
        QString line;
        const char* member;
    };
    const Row rows[] = {
        {"a move",
         {QStringLiteral("GetNavigationListURL=") + server.url(QStringLiteral("/list")),
          QStringLiteral("GetExerciseURL=") + server.url(QStringLiteral("/item"))},
         QStringLiteral("ExerciseId = 2"), "ExerciseId"},
        {"a load", {QStringLiteral("Source=") + server.url(QStringLiteral("/item"))},
         QStringLiteral("LoadProblem(\"%1\")").arg(server.url(QStringLiteral("/slow"))), "LoadProblem"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QProcess p;
        startPlayer(p, row.params);
        QByteArray out;
        ASSERT_TRUE(readUntil(p, out, "event OnProblemLoaded()")) << out.toStdString();
        const size_t before = server.requestCount();
        p.write((row.line + u'\n').toUtf8());
        p.waitForBytesWritten(10000);
        ASSERT_TRUE(waitForRequests(server, before + 1));
        QThread::msleep(300);
        p.write("quit\n");
        ASSERT_TRUE(waitForEnd(p, out));
        const QStringList lines = QString::fromUtf8(out).split(u'\n');
        const QStringList errors = lines.filter(QRegularExpression(QStringLiteral("^error: ")));
        ASSERT_EQ(errors.size(), 1) << out.toStdString();
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("error: %1: the control's closing began while this call was "
                                                        "under way")
                                             .arg(QLatin1String(row.member))))
            << out.toStdString();
        EXPECT_TRUE(errors[0].contains(QStringLiteral("the transfer was cancelled"))) << out.toStdString();
    }
    server.stop();
}
