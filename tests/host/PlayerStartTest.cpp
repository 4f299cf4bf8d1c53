// The player's start as a user meets it: what it says at once of the parameters it cannot use,
// what run.sh makes of its arguments, how a run without a window ends, and what a screenshot
// run whose problem did not show leaves behind.
#include "HostTestSupport.h"

#include "PlayerRun.h"
#include "common/VirtualDisplay.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace rirtest;

namespace {

const QString Source = QStringLiteral(RIR_SOURCE_DIR);

QString everything(const PlayerRun& r)
{
    return r.lines.join(u'\n') + u'\n' + r.errors;
}

} // namespace

// A parameter the control would take in silence and never use is named at start, one line
// each, with what wins over it, and the run fails; a screenshot run whose problem can never
// show ends at once instead of waiting for one.
TEST(PlayerStart, NamesEachParameterItCannotUseAtOnce)
{
    QTemporaryDir dir;
    const QString list = writeFile(dir, QStringLiteral("list.xml"),
                                   "<navigation><ex id=\"1\" idalias=\"sample-problem.xml\" title=\"One\"/></navigation>");
    struct Row {
        QStringList args;
        QStringList said; // the start of a line each
        bool shows;       // the problem still shows
    };
    const Row rows[] = {
        {{QStringLiteral("LocalAssignment=examples/assignment.xml"), QStringLiteral("Source=examples/triangle-figure.xml")},
         {QStringLiteral("error: Source=examples/triangle-figure.xml is ignored: LocalAssignment=examples/assignment.xml "
                         "wins")},
         true},
        {{QStringLiteral("Source=examples/sample-problem.xml"), QStringLiteral("GetNavigationListURL=") + list},
         {QStringLiteral("error: Source=examples/sample-problem.xml is ignored: GetNavigationListURL=%1 wins").arg(list),
          QStringLiteral("error: GetNavigationListURL=%1 is given without GetExerciseURL: the list loads, but none of "
                         "its items can be fetched")
              .arg(list)},
         false},
        {{QStringLiteral("Source=examples/triangle-figure.xml"), QStringLiteral("source=examples/sample-problem.xml")},
         {QStringLiteral("error: Source=examples/triangle-figure.xml is ignored: source=examples/sample-problem.xml, "
                         "given after it, wins")},
         true},
        {{QStringLiteral("Source=examples/sample-problem.xml"), QStringLiteral("ExerciseId=3"), QStringLiteral("CurQuestion=2"),
          QStringLiteral("timeLimit=300")},
         {QStringLiteral("error: ExerciseId=3 is ignored: CurQuestion=2 wins"),
          QStringLiteral("error: timeLimit=300 is ignored: the test list sets it (the attribute timelimit of <testresults>)")},
         true},
        {{QStringLiteral("Source=examples/sample-problem.xml"), QStringLiteral("SubmitURL=notaurl"),
          QStringLiteral("GetPrintQuestionHeaderURL=ftp://host/header")},
         {QStringLiteral("error: SubmitURL=notaurl can never be used: results go to http and https addresses only"),
          QStringLiteral("error: GetPrintQuestionHeaderURL=ftp://host/header can never be used: the scheme ftp: is not "
                         "supported")},
         true},
        {{QStringLiteral("EventMode=true"), QStringLiteral("Source=examples/sample-problem.xml"),
          QStringLiteral("GetResultsURL=evt://results"), QStringLiteral("SubmitURL=evt://post")},
         {QStringLiteral("error: SubmitURL=evt://post can never be used: results go to http and https addresses only")},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.join(u' ').toStdString());
        const QString shot = dir.filePath(QStringLiteral("shot.png"));
        const PlayerRun r = runPlayer(row.args + QStringList{QStringLiteral("--screenshot"), shot}, Source);
        const std::string log = everything(r).toStdString();
        EXPECT_EQ(r.exitCode, 1) << log;
        for (const QString& line : row.said)
            EXPECT_TRUE(std::any_of(r.lines.begin(), r.lines.end(), [&](const QString& l) { return l.startsWith(line); }))
                << line.toStdString() << "\n" << log;
        // Said before the control opened anything.
        const qsizetype loaded = r.lines.indexOf(QStringLiteral("event OnProblemLoaded()"));
        const auto said = std::find_if(r.lines.begin(), r.lines.end(),
                                       [&](const QString& l) { return l.startsWith(row.said.first()); });
        EXPECT_TRUE(loaded < 0 || said - r.lines.begin() < loaded) << log;
        EXPECT_EQ(r.lines.contains(QStringLiteral("screenshot saved: ") + shot), row.shows) << log;
        // A problem that cannot show is said at once, not after waiting for one.
        EXPECT_FALSE(r.errors.contains(QStringLiteral("no problem was shown"))) << log;
        // An evt:// address is the page's to answer in event mode; a result is posted to servers only.
        EXPECT_FALSE(r.lines.join(u'\n').contains(QStringLiteral("GetResultsURL=evt://results can never"))) << log;
    }
}

// With EventMode=true the control opens nothing until the page calls EventModeInitPlayer(): the
// player says it waits, and the call at the console opens the content.
TEST(PlayerStart, AnEventModeSaysItWaitsForThePage)
{
    const PlayerRun r = runPlayer({QStringLiteral("EventMode=true"), QStringLiteral("Source=examples/sample-problem.xml")},
                                  Source, {}, "ProblemType()\nEventModeInitPlayer()\nProblemType()\nquit\n");
    const std::string log = everything(r).toStdString();
    EXPECT_EQ(r.exitCode, 0) << log;
    const qsizetype waits = r.lines.indexOf(QStringLiteral("EventMode=true: the control opens nothing until the page calls "
                                                           "EventModeInitPlayer(); waiting for it at the console"));
    ASSERT_GE(waits, 0) << log;
    // Nothing opened before the console's call.
    const qsizetype firstLine = r.lines.indexOf(QRegularExpression(QStringLiteral("ProblemType -> .*")));
    EXPECT_GT(firstLine, waits) << log;
    EXPECT_GT(r.lines.indexOf(QStringLiteral("event OnProblemLoaded()")), firstLine) << log;
    EXPECT_TRUE(r.lines.contains(QStringLiteral("EventModeInitPlayer: done"))) << log;
}

// run.sh opens the bundled assignment only when its arguments name no content, comparing the
// names without regard to case as the player does; an option's value names nothing.
TEST(PlayerStart, RunShAddsTheAssignmentOnlyWhenNoContentIsNamed)
{
    const auto runShArguments = [](const QStringList& args) {
        QProcess bash;
        bash.setWorkingDirectory(Source);
        bash.start(QStringLiteral("bash"),
                   QStringList{QStringLiteral("-c"),
                               QStringLiteral("source scripts/run-arguments.sh && player_arguments \"$@\" && "
                                              "printf '%s\\n' \"${player_args[@]}\""),
                               QStringLiteral("run.sh")}
                       + args);
        bash.waitForFinished(30000);
        return QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    };
    const QString assignment = QStringLiteral("LocalAssignment=examples/assignment.xml");
    struct Row {
        QStringList args;
        bool added;
    };
    const Row rows[] = {
        {{QStringLiteral("source=examples/triangle-figure.xml")}, false},
        {{QStringLiteral("SOURCE=examples/triangle-figure.xml")}, false},
        {{QStringLiteral("getNavigationListURL=http://host/list.xml")}, false},
        {{QStringLiteral("--page"), QStringLiteral("page.html")}, false},
        {{QStringLiteral("--page=page.html")}, false},
        {{QStringLiteral("--script"), QStringLiteral("source=lines.txt")}, true},
        {{QStringLiteral("ShowPrint=false")}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.join(u' ').toStdString());
        EXPECT_EQ(runShArguments(row.args), row.added ? QStringList{assignment} + row.args : row.args);
    }
    // Started from another folder, run.sh names the bundled assignment by the top folder's
    // path: the player runs in the caller's folder, where the caller's relative names are.
    {
        QProcess bash;
        bash.setWorkingDirectory(Source);
        bash.start(QStringLiteral("bash"), {QStringLiteral("-c"),
                                            QStringLiteral("top_prefix=/top/ && source scripts/run-arguments.sh && "
                                                           "player_arguments \"$@\" && printf '%s\\n' \"${player_args[@]}\""),
                                            QStringLiteral("run.sh"), QStringLiteral("--print-to"), QStringLiteral("x.pdf")});
        bash.waitForFinished(30000);
        EXPECT_EQ(QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
                  (QStringList{QStringLiteral("LocalAssignment=/top/examples/assignment.xml"), QStringLiteral("--print-to"),
                               QStringLiteral("x.pdf")}));
    }
    // A screenshot or a print to a file named after an equals sign is one all the same: run.sh
    // then needs no display.
    for (const auto& [arg, flags] : {std::pair{"--screenshot=x.png", "1 0"}, std::pair{"--print-to=x.pdf", "0 1"},
                                     std::pair{"--script=x.txt", "0 0"}}) {
        QProcess bash;
        bash.setWorkingDirectory(Source);
        bash.start(QStringLiteral("bash"),
                   {QStringLiteral("-c"),
                    QStringLiteral("source scripts/run-arguments.sh && player_arguments \"$@\" && echo $screenshot $printing"),
                    QStringLiteral("run.sh"), QString::fromLatin1(arg)});
        bash.waitForFinished(30000);
        EXPECT_EQ(QString::fromUtf8(bash.readAllStandardOutput()).trimmed(), QString::fromLatin1(flags)) << arg;
    }
    // The player then opens what was named, and nothing is ignored.
    QTemporaryDir dir;
    const PlayerRun r = runPlayer(runShArguments({QStringLiteral("source=examples/triangle-figure.xml"), QStringLiteral("--screenshot"),
                                                  dir.filePath(QStringLiteral("shot.png"))}),
                                  Source);
    const std::string log = everything(r).toStdString();
    EXPECT_EQ(r.exitCode, 0) << log;
    EXPECT_TRUE(r.lines.filter(QStringLiteral("OnProcessEvent")).isEmpty()) << log;
    EXPECT_TRUE(r.lines.filter(QStringLiteral("error:")).isEmpty()) << log;
}

// run.sh says a mistake in the player's options first, as the player does, before it says that
// there is no display (and before it builds anything).
TEST(PlayerStart, RunShSaysAnOptionsMistakeBeforeTheDisplay)
{
    struct Row {
        QStringList args;
        const char* says;
    };
    const Row rows[] = {
        {{QStringLiteral("--version")}, "run.sh: unknown option --version (./run.sh --help lists the options)"},
        {{QStringLiteral("--page")}, "run.sh: --page wants a value"},
        {{QStringLiteral("--script=")}, "run.sh: --script wants a value"},
        {{QStringLiteral("--lib"), QStringLiteral("x.so"), QStringLiteral("--bogus=1")}, "run.sh: unknown option --bogus=1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.join(u' ').toStdString());
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(Source);
        run.start(QStringLiteral("bash"), QStringList{QStringLiteral("run.sh")} + row.args);
        ASSERT_TRUE(run.waitForFinished(30000));
        const QString errors = QString::fromUtf8(run.readAllStandardError());
        EXPECT_EQ(run.exitCode(), 1) << errors.toStdString();
        EXPECT_TRUE(errors.startsWith(QString::fromUtf8(row.says))) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("no display"))) << errors.toStdString();
    }
}

// A run without a window ends when its standard input ends, as after a last "quit": the lines
// before it run first, and the log says why it ended.
TEST(PlayerStart, ARunWithoutAWindowEndsWhenItsInputEnds)
{
    QTemporaryDir dir;
    struct Row {
        QString content;
        QByteArray input;
        int exitCode;
    };
    const QString problem = QStringLiteral("Source=examples/sample-problem.xml");
    const Row rows[] = {
        {problem, "PrintProblem(\"\")\n", 0},
        {problem, "PrintProblem(\"\")", 0},
        // The end comes while the print loads the items: the print goes on to its end first.
        {QStringLiteral("LocalAssignment=examples/assignment.xml"), "PrintFull(\"answersheet\")\n", 0},
        // Nothing was printed to the file: the run fails, and says so.
        {problem, "", 1},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input.toStdString());
        const QString pdf = dir.filePath(QStringLiteral("f%1.pdf").arg(++n));
        const PlayerRun r = runPlayer({QStringLiteral("--print-to"), pdf, row.content}, Source, {}, row.input);
        const std::string log = everything(r).toStdString();
        EXPECT_EQ(r.exitCode, row.exitCode) << log;
        EXPECT_TRUE(r.lines.contains(QStringLiteral("The input has ended: quit"))) << log;
        EXPECT_TRUE(r.lines.contains(QStringLiteral("event OnDestroy()"))) << log;
        EXPECT_EQ(QFile::exists(pdf), row.exitCode == 0) << log;
        if (row.exitCode == 0) {
            const qsizetype done = r.lines.indexOf(QRegularExpression(QStringLiteral("Print(Problem|Full): done")));
            EXPECT_GE(done, 0) << log;
            EXPECT_LT(done, r.lines.indexOf(QStringLiteral("The input has ended: quit"))) << log;
        }
    }
}

// Without a window a terminal is the console: its lines run, and quit or its end (Ctrl+D)
// ends the run.
TEST(PlayerStart, ARunWithoutAWindowReadsItsLinesFromATerminal)
{
    QTemporaryDir dir;
    for (const QByteArray& typed : {QByteArray("PrintProblem(\"\")\nquit\n"), QByteArray("PrintProblem(\"\")\n\x04")}) {
        SCOPED_TRACE(typed.toStdString());
        int terminal = -1;
        int player = -1;
        ASSERT_EQ(::openpty(&terminal, &player, nullptr, nullptr, nullptr), 0);
        const QString pdf = dir.filePath(QStringLiteral("t%1.pdf").arg(typed.size()));
        QProcess p;
        p.setProcessEnvironment(playerEnvironment());
        p.setWorkingDirectory(Source);
        // The terminal is the player's own, with the player in its foreground, as in a shell.
        p.setChildProcessModifier([player] {
            ::setsid();
            ::ioctl(player, TIOCSCTTY, 0);
            ::dup2(player, STDIN_FILENO);
        });
        p.start(QStringLiteral(RIR_PLAYER_PATH),
                {QStringLiteral("--print-to"), pdf, QStringLiteral("Source=examples/sample-problem.xml")});
        ASSERT_TRUE(p.waitForStarted(30000));
        ::close(player);
        ASSERT_EQ(::write(terminal, typed.constData(), size_t(typed.size())), typed.size());
        const bool ended = p.waitForFinished(60000);
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        ::close(terminal);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        ASSERT_TRUE(ended) << out.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString() << p.readAllStandardError().toStdString();
        EXPECT_TRUE(out.startsWith(QStringLiteral("No window: console lines are read from this terminal")))
            << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("PrintProblem: done"))) << out.toStdString();
        EXPECT_TRUE(QFile::exists(pdf));
    }
}

// A screenshot run whose problem did not show saves nothing: an earlier picture of that name
// stays as it was, and the run says so and fails.
TEST(PlayerStart, AScreenshotOfNoProblemKeepsTheEarlierPicture)
{
    QTemporaryDir dir;
    const QString shot = dir.filePath(QStringLiteral("shot.png"));
    struct Row {
        QStringList args;
        QString why;
    };
    const Row rows[] = {
        {{QStringLiteral("Source=") + dir.filePath(QStringLiteral("nope.xml"))}, QStringLiteral("the content did not load: ")},
        {{QStringLiteral("EventMode=true"), QStringLiteral("Source=examples/sample-problem.xml")},
         QStringLiteral("no problem can be shown: EventMode=true: the control opens nothing until the page calls "
                        "EventModeInitPlayer(), and no line of the --script calls it")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.join(u' ').toStdString());
        const QByteArray earlier = "the picture of an earlier run";
        writeFile(dir, QStringLiteral("shot.png"), earlier);
        const PlayerRun r = runPlayer(row.args + QStringList{QStringLiteral("--screenshot"), shot}, Source);
        const std::string log = everything(r).toStdString();
        EXPECT_EQ(r.exitCode, 1) << log;
        EXPECT_EQ(fileBytes(shot), earlier) << log;
        EXPECT_TRUE(r.errors.contains(row.why)) << log;
        EXPECT_TRUE(r.errors.contains(QStringLiteral("no screenshot was saved to ") + shot)) << log;
        EXPECT_FALSE(r.lines.contains(QStringLiteral("screenshot saved: ") + shot)) << log;
    }
}

// The item a start value opens, by the kind of list, as the README says: a navigation list
// takes ExerciseId as an item's id and CurQuestion less one as one; a test counts positions,
// CurQuestion from 1 and ExerciseId from 0. A value no item has is said in one line, with the
// item opened instead; so is an objective no item has.
TEST(PlayerStart, AStartValueOpensItsItemOrSaysWhichOpensInstead)
{
    const QString list = QStringLiteral("LocalAssignment=examples/assignment.xml");
    const QString test = QStringLiteral("LocalAssignment=examples/test.xml");
    struct Row {
        QStringList args;
        int opened;       // CurQuestion read back
        const char* said; // the line, or none
    };
    const Row rows[] = {
        {{list, QStringLiteral("CurQuestion=3")}, 2, nullptr},
        {{list, QStringLiteral("ExerciseId=3")}, 3, nullptr},
        {{list}, 1, nullptr},
        {{list, QStringLiteral("CurQuestion=99")}, 1,
         "CurQuestion=99 at start: no item of the list has the id 98; the first item (id 1) is opened"},
        {{list, QStringLiteral("CurQuestion=-2")}, 1,
         "CurQuestion=-2 at start: no item of the list has the id -3; the first item (id 1) is opened"},
        {{list, QStringLiteral("ExerciseId=0")}, 1,
         "ExerciseId=0 at start: no item of the list has the id 0; the first item (id 1) is opened"},
        {{test, QStringLiteral("CurQuestion=3")}, 3, nullptr},
        {{test, QStringLiteral("ExerciseId=1")}, 2, nullptr},
        {{test, QStringLiteral("CurQuestion=99")}, 3,
         "CurQuestion=99 at start: the test has 3 items, none at position 99; item 3 is opened"},
        {{test, QStringLiteral("ExerciseId=3")}, 3,
         "ExerciseId=3 at start: the test has 3 items, none at position 4 (ExerciseId counts the positions from 0 "
         "there); item 3 is opened"},
        {{test, QStringLiteral("CurQuestion=0")}, 1,
         "CurQuestion=0 at start: the test has 3 items, none at position 0; item 1 is opened"},
        // An objective no item has: the strip lists none, the start item opens.
        {{list, QStringLiteral("ObjectiveId=1")}, 1, nullptr},
        {{list, QStringLiteral("ObjectiveId=2"), QStringLiteral("CurQuestion=3")}, 2,
         "ObjectiveId=2 at start: no item of the list has the objective 2 (its items have the objective 1); the "
         "navigation strip lists none"},
        {{test, QStringLiteral("ObjectiveId=1")}, 1,
         "ObjectiveId=1 at start: no item of the list has the objective 1 (its items have the objective 0); the "
         "navigation strip lists none"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.join(u' ').toStdString());
        const PlayerRun r = runPlayer(row.args, Source, {}, "CurQuestion\nquit\n");
        const QString all = everything(r);
        EXPECT_TRUE(r.lines.contains(QStringLiteral("CurQuestion -> %1").arg(row.opened))) << all.toStdString();
        const qsizetype lines = all.count(QStringLiteral(" at start: "));
        if (row.said) {
            EXPECT_EQ(lines, 1) << all.toStdString();
            EXPECT_TRUE(all.contains(QString::fromUtf8(row.said))) << all.toStdString();
        } else {
            EXPECT_EQ(lines, 0) << all.toStdString();
        }
    }
    // Set at the console, an objective no item has is said the same way; the first item opens.
    const PlayerRun r = runPlayer({list, QStringLiteral("CurQuestion=3")}, Source, {}, "ObjectiveId = 2\nCurQuestion\nquit\n");
    const QString all = everything(r);
    EXPECT_TRUE(all.contains(QStringLiteral("ObjectiveId = 2: no item of the list has the objective 2 (its items have the "
                                            "objective 1); the navigation strip lists none")))
        << all.toStdString();
    EXPECT_TRUE(r.lines.contains(QStringLiteral("CurQuestion -> 1"))) << all.toStdString();

    // A list of a server's with no ObjectiveId given: the line names no value nobody gave, and
    // says what to give.
    const PlayerRun server = runPlayer({QStringLiteral("GetNavigationListURL=examples/assignment.xml"),
                                        QStringLiteral("GetExerciseURL=examples/none.xml")},
                                       Source, {}, "quit\n");
    const QString said = everything(server);
    EXPECT_TRUE(said.contains(QStringLiteral("No ObjectiveId was given, so the navigation strip lists the items of "
                                             "objective 0, and no item of the list has it (its items have the "
                                             "objective 1); the strip lists none: give ObjectiveId (-1 lists every "
                                             "item)")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("ObjectiveId=0"))) << said.toStdString();
}

// scripts/window-session.sh prints a session's display only once Xvfb and the player run: when
// either ends at start (a mistake in the player's arguments, a screen size Xvfb refuses) it
// says what that one said, ends the rest and fails at once. A shot once the session is
// stopped fails and leaves no file.
TEST(PlayerStart, AWindowSessionSaysWhyItDidNotStart)
{
    for (const char* tool : {"Xvfb", "openbox", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << "needs " << tool << " (scripts/install-deps.sh installs it)";
    QTemporaryDir dir;
    // A session of its own: its files, this build's player, a display no other uses.
    const auto session = [&](const QStringList& args, const QString& screen = QString()) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WINDOW_STATE"), dir.filePath(QStringLiteral("session")));
        env.insert(QStringLiteral("WINDOW_PLAYER"), QStringLiteral(RIR_PLAYER_PATH));
        env.insert(QStringLiteral("WINDOW_DISPLAY"), QStringLiteral(":%1").arg(freeDisplay()));
        if (!screen.isEmpty())
            env.insert(QStringLiteral("WINDOW_SCREEN"), screen);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(Source);
        p.start(QStringLiteral("bash"), QStringList{Source + QStringLiteral("/scripts/window-session.sh")} + args);
        EXPECT_TRUE(p.waitForFinished(90000));
        PlayerRun r;
        r.exitCode = p.exitCode();
        r.lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        r.errors = QString::fromUtf8(p.readAllStandardError());
        return r;
    };
    const auto nothingRuns = [&] {
        for (const char* what : {"xvfb", "openbox", "player"})
            EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("session/%1.pid").arg(QLatin1String(what))))) << what;
    };
    struct Row {
        const char* what;
        QStringList args;
        QString screen;
        const char* says;
    };
    const Row rows[] = {
        {"an unknown option", {QStringLiteral("--bogus")}, {}, "quarvel-host: unknown option --bogus"},
        {"a parameter that is not one", {QStringLiteral("Source")}, {}, "a parameter is Name=Value"},
        {"a screen Xvfb refuses", {}, QStringLiteral("70000x70000"), "Couldn't add screen"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const PlayerRun r = session(QStringList{QStringLiteral("start")} + row.args, row.screen);
        EXPECT_EQ(r.exitCode, 1) << r.errors.toStdString();
        EXPECT_TRUE(r.lines.isEmpty()) << r.lines.join(u'\n').toStdString();
        EXPECT_TRUE(r.errors.contains(QLatin1String(row.says))) << r.errors.toStdString();
        nothingRuns();
    }
    // A session that starts prints its display and takes shots until it is stopped.
    const PlayerRun started = session({QStringLiteral("start"), QStringLiteral("Source=examples/sample-problem.xml")});
    ASSERT_EQ(started.exitCode, 0) << started.errors.toStdString();
    ASSERT_EQ(started.lines.size(), 1);
    EXPECT_TRUE(started.lines[0].startsWith(u':')) << started.lines[0].toStdString();
    // Pictures take the tools of scripts/install-window-check-deps.sh.
    if (!QStandardPaths::findExecutable(QStringLiteral("xwd")).isEmpty() &&
        !QStandardPaths::findExecutable(QStringLiteral("pnmtopng")).isEmpty()) {
        const QString shot = dir.filePath(QStringLiteral("screen.png"));
        EXPECT_EQ(session({QStringLiteral("shot"), shot}).exitCode, 0);
        EXPECT_FALSE(QImage(shot).isNull());
    }
    EXPECT_EQ(session({QStringLiteral("stop")}).exitCode, 0);
    nothingRuns();
    const QString late = dir.filePath(QStringLiteral("late.png"));
    const PlayerRun after = session({QStringLiteral("shot"), late});
    EXPECT_EQ(after.exitCode, 1);
    EXPECT_TRUE(after.errors.contains(QStringLiteral("no session runs"))) << after.errors.toStdString();
    EXPECT_FALSE(QFile::exists(late));
}
