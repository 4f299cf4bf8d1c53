// The player's window as a user works it, in-process: the control library loaded as the
// player loads it, the bundled assignment served from its folder, console lines typed as keys
// into the console under the control.
#include <gtest/gtest.h>

#include "PlayerHost.h"
#include "QuitSignals.h"
#include "TestServer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace rir;

TEST(PlayerConsole, KeepsTheKeyboardAfterALineThatChangesTheItem)
{
    player::PlayerHost host;
    QStringList lines;
    host.OnLine = [&lines](const QString& line) { lines.append(line); };
    ASSERT_TRUE(host.loadControl(QStringLiteral(RIR_CONTROL_LIBRARY), QString())) << host.error().toStdString();
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    com::ParamList params;
    ASSERT_TRUE(host.serveAssignment(QStringLiteral(RIR_SOURCE_DIR "/examples/assignment.xml"), params))
        << host.error().toStdString();
    ASSERT_TRUE(host.start(params));
    host.runLine(QStringLiteral("EventModeInitPlayer()")); // as the player does for an assignment
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.problemLoaded(); }, 20000));

    auto* console = host.findChild<QLineEdit*>(QStringLiteral("console"));
    ASSERT_TRUE(console);
    QTest::mouseClick(console, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), console);

    // A line typed where the keyboard is; the answer is the last line printed.
    const auto typeLine = [&](const QString& line) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_TRUE(target);
        QTest::keyClicks(target, line);
        QTest::keyClick(target, Qt::Key_Return);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    };
    for (const char* line : {"CurQuestion = 3", "ExerciseId = 5"}) {
        lines.clear();
        typeLine(QString::fromLatin1(line));
        EXPECT_TRUE(lines.contains(QString::fromLatin1(line))) << lines.join(u'\n').toStdString();
        EXPECT_EQ(QApplication::focusWidget(), console) << line;
        // The next line runs too.
        lines.clear();
        typeLine(QStringLiteral("CurQuestion"));
        EXPECT_TRUE(lines.contains(QStringLiteral("CurQuestion -> %1").arg(line[0] == 'C' ? 3 : 5)))
            << lines.join(u'\n').toStdString();
    }
    host.shutDown();
}

// The console reads the lines typed in the window's console line and those of standard input
// by one rule: while it holds (the player starts) they wait, in their order, a quit behind the
// lines before it; once released they run as they come. The lines after a quit do not run:
// each is answered so.
TEST(PlayerConsole, ReadsItsWindowLineAndStandardInputByOneRule)
{
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "a quit while lines wait" : "released");
        player::PlayerHost host;
        QStringList lines;
        host.OnLine = [&lines](const QString& line) { lines.append(line); };
        int quits = 0;
        host.OnQuit = [&quits] { ++quits; };
        ASSERT_TRUE(host.loadControl(QStringLiteral(RIR_CONTROL_LIBRARY), QString())) << host.error().toStdString();
        host.show();
        auto* console = host.findChild<QLineEdit*>(QStringLiteral("console"));
        ASSERT_TRUE(console);
        const auto typeLine = [&](const QString& line) {
            QTest::keyClicks(console, line);
            QTest::keyClick(console, Qt::Key_Return);
        };
        host.console().hold();
        typeLine(QStringLiteral("ShowPrint = false"));
        const QByteArray piped = "ShowPrint\n";
        host.console().take(piped.constData(), piped.size());
        EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
        if (quit) {
            // The quit waits behind the lines before it; a line after it waits too, and does
            // not run.
            host.console().take("qu", 2);
            host.console().take("it\n", 3);
            typeLine(QStringLiteral("ShowPrint"));
            EXPECT_EQ(quits, 0);
            EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
            host.console().release();
            EXPECT_EQ(quits, 1);
            EXPECT_EQ(lines, (QStringList{QStringLiteral("ShowPrint = false"), QStringLiteral("ShowPrint -> False"),
                                          QStringLiteral("error: ShowPrint: not run: the player is closing")}));
            lines.clear();
            typeLine(QStringLiteral("quit"));
            EXPECT_EQ(quits, 2);
            typeLine(QStringLiteral("ShowPrint"));
            EXPECT_EQ(lines, QStringList{QStringLiteral("error: ShowPrint: not run: the player is closing")});
            host.shutDown();
            continue;
        }
        host.console().release();
        EXPECT_EQ(lines, (QStringList{QStringLiteral("ShowPrint = false"), QStringLiteral("ShowPrint -> False")}));
        // Released, a line runs as it comes, from either road.
        lines.clear();
        typeLine(QStringLiteral("ShowPrint = true"));
        host.console().take("ShowPrint", 9);
        host.console().finish();
        EXPECT_EQ(lines, (QStringList{QStringLiteral("ShowPrint = true"), QStringLiteral("ShowPrint -> True")}));
        host.shutDown();
    }
}

// Closing the window posts the current homework result, and the server has it before the
// window is gone.
TEST(PlayerConsole, ClosingTheWindowPostsTheCurrentResult)
{
    rirtest::TestServer server;
    server.route("POST", "/post", [](const httplib::Request&, httplib::Response& res) { res.set_content("OK", "text/plain"); });
    server.start();
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"), dir.filePath(QStringLiteral("one.xml"))));
    QFile list(dir.filePath(QStringLiteral("list.xml")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("<HomeworkResults><ex id=\"1\" idalias=\"one.xml\"/></HomeworkResults>");
    list.close();

    player::PlayerHost host;
    ASSERT_TRUE(host.loadControl(QStringLiteral(RIR_CONTROL_LIBRARY), QString())) << host.error().toStdString();
    host.show();
    com::ParamList params{{QStringLiteral("SubmitURL"), server.url(QStringLiteral("/post"))}};
    ASSERT_TRUE(host.serveAssignment(list.fileName(), params)) << host.error().toStdString();
    ASSERT_TRUE(host.start(params));
    host.runLine(QStringLiteral("EventModeInitPlayer()"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.problemLoaded(); }, 20000));
    ASSERT_EQ(server.requestCount(), 0u);

    bool closed = false;
    host.OnClosed = [&closed] { closed = true; };
    host.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 60000));
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_NE(server.last().body.find("result=2"), std::string::npos) << server.last().body;
    EXPECT_FALSE(host.isVisible());
}

// The console's click reaches the hints a socratic problem offers, by their captions as they
// read (an "&" in a summary included), and their confirmation answered with Enter takes the hint.
TEST(PlayerConsole, ClickReachesTheHintsOfASocraticProblem)
{
    QTemporaryDir dir;
    QFile problem(dir.filePath(QStringLiteral("s.xml")));
    ASSERT_TRUE(problem.open(QIODevice::WriteOnly));
    problem.write("<rir><meta name=\"problemtype\" value=\"socratic\"/>"
                  "<objects><field name=\"f\" rule=\"numeric\"><solution><expr>2</expr></solution></field></objects>"
                  "<windows><window name=\"w\"><step name=\"q\"><rvxml><document><text>One plus one: </text>"
                  "<control br=\"0\">f</control></document></rvxml><socratic>"
                  "<hint text=\"Count them\" summary=\"Tom &amp; Jerry\" nav=\"count\" points=\"10\" link=\"1\"/>"
                  "</socratic></step></window></windows><layout type=\"full\"><frame window=\"w\"/></layout>"
                  "<controller><display step=\"q\"/></controller></rir>");
    problem.close();
    QFile list(dir.filePath(QStringLiteral("list.xml")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("<HomeworkResults><ex id=\"1\" idalias=\"s.xml\"/></HomeworkResults>");
    list.close();

    player::PlayerHost host;
    QStringList lines;
    host.OnLine = [&lines](const QString& line) { lines.append(line); };
    ASSERT_TRUE(host.loadControl(QStringLiteral(RIR_CONTROL_LIBRARY), QString())) << host.error().toStdString();
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    com::ParamList params;
    ASSERT_TRUE(host.serveAssignment(list.fileName(), params)) << host.error().toStdString();
    ASSERT_TRUE(host.start(params));
    host.runLine(QStringLiteral("EventModeInitPlayer()"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.problemLoaded(); }, 20000));

    // Enter closes the modal window that comes up next (a popup, the confirmation).
    const auto enterOnNextModal = [] {
        QTimer::singleShot(100, qApp, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                QTest::keyClick(modal, Qt::Key_Return);
        });
    };
    // Two wrong answers typed into the answer box, each checked with Enter.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 2000));
        QWidget* box = QApplication::focusWidget();
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, QStringLiteral("5"));
        enterOnNextModal();
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
        if (QWidget* popup = QApplication::activeWindow(); popup && popup != &host)
            QTest::keyClick(popup, Qt::Key_Return);
    }
    lines.clear();
    host.runLine(QStringLiteral("ProblemState"));
    ASSERT_TRUE(lines.contains(QStringLiteral("ProblemState -> \"waitinghint\""))) << lines.join(u'\n').toStdString();
    enterOnNextModal();
    host.runLine(QStringLiteral("click Tom & Jerry"));
    EXPECT_TRUE(lines.contains(QStringLiteral("click Tom & Jerry: done"))) << lines.join(u'\n').toStdString();
    host.runLine(QStringLiteral("ProblemState"));
    EXPECT_TRUE(lines.contains(QStringLiteral("ProblemState -> \"waitinginput\""))) << lines.join(u'\n').toStdString();
    host.shutDown();
}

// What a problem's load logged comes out in the player's log when it loads, each line once per
// load: showing a kept item again prints nothing more, loading it again prints it again.
TEST(PlayerConsole, PrintsTheLoadLogOfEachLoadOnce)
{
    QTemporaryDir dir;
    const auto write = [&dir](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // An element the document does not know, a second object of one name (without a
    // constraint), a misspelled answer object and a frame of no window.
    write("one.xml",
          "<rir><notes/><objects><var name=\"n\" type=\"int\"/><var name=\"n\" type=\"int\"/>"
          "<feild name=\"typo\"/>"
          "<field name=\"ans\"><solution><expr>1</expr></solution></field></objects>"
          "<windows><window name=\"w\"><step name=\"a\"><rvxml><document><text>Answer: </text>"
          "<control br=\"0\">ans</control></document></rvxml></step></window></windows>"
          "<layout type=\"topbottom\"><frame window=\"w\"/><frame window=\"nowin\"/></layout>"
          "<controller><display step=\"a\"/></controller></rir>");
    write("two.xml",
          "<rir><objects/><windows><window name=\"w\"><step name=\"a\"><rvxml><document><text>Two</text>"
          "</document></rvxml></step></window></windows><layout type=\"full\"><frame window=\"w\"/></layout>"
          "<controller><display step=\"a\"/></controller></rir>");
    write("list.xml", "<HomeworkResults><ex id=\"1\" idalias=\"one.xml\"/><ex id=\"2\" idalias=\"two.xml\"/>"
                      "</HomeworkResults>");

    player::PlayerHost host;
    QStringList lines;
    host.OnLine = [&lines](const QString& line) { lines.append(line); };
    ASSERT_TRUE(host.loadControl(QStringLiteral(RIR_CONTROL_LIBRARY), QString())) << host.error().toStdString();
    host.show();
    com::ParamList params;
    ASSERT_TRUE(host.serveAssignment(dir.filePath(QStringLiteral("list.xml")), params)) << host.error().toStdString();
    ASSERT_TRUE(host.start(params));
    host.runLine(QStringLiteral("EventModeInitPlayer()"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.problemLoaded(); }, 20000));
    const auto logged = [&lines] { return lines.filter(QRegularExpression(QStringLiteral("^load log: "))); };
    const QStringList once = logged();
    const QStringList expected = {
        QStringLiteral("load log: [Unknown Element]"),
        QStringLiteral("load log: notes"),
        QStringLiteral("load log: [Warning] A component named n already exists; object <n> (var) is left out"),
        QStringLiteral("load log: [Unknown Element]"),
        QStringLiteral("load log: feild"),
        QStringLiteral("load log: [Warning] Window <nowin> referenced in layout section does not exist."),
        // The variable without a constraint cannot be drawn: the draw at the first display says so.
        QStringLiteral("load log: [Warning] Error in variable <n>: Constraint not set for variable n"),
    };
    EXPECT_EQ(once, expected) << lines.join(u'\n').toStdString();
    // The lines come after the event that says the problem loaded.
    const qsizetype loadedAt = lines.indexOf(QStringLiteral("event OnProblemLoaded()"));
    ASSERT_GE(loadedAt, 0);
    EXPECT_GT(lines.indexOf(expected[0]), loadedAt);

    // The clean item logs nothing; the first item shown again from its slot prints nothing more.
    host.runLine(QStringLiteral("ExerciseId = 2"));
    host.runLine(QStringLiteral("ExerciseId = 1"));
    QApplication::processEvents();
    EXPECT_EQ(lines.filter(QStringLiteral("event OnProblemLoaded()")).size(), 3) << lines.join(u'\n').toStdString();
    EXPECT_EQ(logged(), once) << lines.join(u'\n').toStdString();
    // Loading it again logs again.
    host.runLine(QStringLiteral("LoadProblem(\"%1\")").arg(dir.filePath(QStringLiteral("one.xml"))));
    QApplication::processEvents();
    EXPECT_EQ(logged().size(), 2 * once.size()) << lines.join(u'\n').toStdString();
    host.shutDown();
}

// The run's exit status follows the console lines and the posts, not the student's choice in
// a window: a print dialog the student cancels after the window's own Print button fails no
// line (the log says what happened, as no error), while the same print asked for by a console
// line fails it, and the run.
TEST(PlayerConsole, APrintTheStudentCancelsFailsTheRunOnlyWhenALineAskedForIt)
{
    player::PlayerHost host;
    QStringList lines;
    host.OnLine = [&lines](const QString& line) { lines.append(line); };
    ASSERT_TRUE(host.loadControl(QStringLiteral(RIR_CONTROL_LIBRARY), QString())) << host.error().toStdString();
    host.show();
    ASSERT_TRUE(host.start({{QStringLiteral("Source"), QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml")},
                            {QStringLiteral("ShowPrint"), QStringLiteral("true")}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.problemLoaded(); }, 20000));
    // The student cancels every print dialog.
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    cancel.start(20);
    const QString cancelled = QStringLiteral("error: PrintProblem: The print was cancelled; nothing was printed. (0x80020009)");
    QAbstractButton* print = nullptr;
    for (QAbstractButton* b : host.findChildren<QAbstractButton*>(QStringLiteral("btnPrint")))
        if (b->isVisibleTo(&host))
            print = b;
    ASSERT_TRUE(print);
    QTest::mouseClick(print, Qt::LeftButton);
    const QString cancelledInWindow = cancelled.mid(int(qstrlen("error: ")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines.contains(cancelledInWindow); }, 20000))
        << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.contains(cancelled)) << lines.join(u'\n').toStdString();
    EXPECT_EQ(host.runFailures().exitStatus(), 0);
    lines.clear();
    EXPECT_EQ(host.runLine(QStringLiteral("PrintProblem(\"\")")), cancelled);
    EXPECT_EQ(host.runFailures().consoleLines, 1);
    EXPECT_EQ(host.runFailures().exitStatus(), 1);
    host.shutDown();
}

// Opens `assignment` (a list served from its folder) or else the bundled single problem in the
// player's host, with `params`, and waits for its problem to show.
static void openInHost(player::PlayerHost& host, com::ParamList params, const QString& assignment)
{
    ASSERT_TRUE(host.loadControl(QStringLiteral(RIR_CONTROL_LIBRARY), QString())) << host.error().toStdString();
    host.show();
    if (!assignment.isEmpty()) {
        ASSERT_TRUE(host.serveAssignment(assignment, params)) << host.error().toStdString();
    } else {
        params.push_back({QStringLiteral("Source"), QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml")});
    }
    ASSERT_TRUE(host.start(params));
    if (!assignment.isEmpty())
        host.runLine(QStringLiteral("EventModeInitPlayer()"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.problemLoaded(); }, 20000));
}

// The console's click answers what the work it started did. A greyed button does nothing: the
// line says so, with why. A move that stopped at a post that failed, and a hand-in that handed
// nothing in, answer error with the reason; the next line, about something else, answers for
// itself alone.
TEST(PlayerConsole, AClickAnswersWhatItsWorkDid)
{
    rirtest::TestServer server;
    server.route("POST", "/fail", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("failed", "text/plain");
    });
    server.start();
    struct Row {
        const char* line;
        bool test; // the bundled test, its posts failing; else the bundled single problem
        QString answer; // the start of the line's answer
    };
    const Row rows[] = {
        {"click Check Answer", false,
         QStringLiteral("error: click Check Answer: the button is greyed (not every answer box holds an answer); "
                        "nothing was done")},
        {"click Start Over", false,
         QStringLiteral("error: click Start Over: the button is greyed (no answer box holds an answer); nothing was done")},
        {"click Previous Question", true,
         QStringLiteral("error: click Previous Question: the button is greyed (this is the first question); nothing "
                        "was done")},
        {"click Next Question", true, QStringLiteral("error: click Next Question: The result of item 1 could not be posted to ")},
        {"click Submit Test", true, QStringLiteral("error: click Submit Test: Nothing was handed in: The result of item 1 "
                                                   "could not be posted to ")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        player::PlayerHost host;
        QStringList lines;
        host.OnLine = [&lines](const QString& line) { lines.append(line); };
        ASSERT_NO_FATAL_FAILURE(openInHost(host, {{QStringLiteral("SubmitURL"), server.url(QStringLiteral("/fail"))}},
                                           row.test ? QStringLiteral(RIR_SOURCE_DIR "/examples/test.xml") : QString()));
        // The student answers each window: Try Later to a retry question, Yes to the question
        // whether to hand in, and closes the others.
        QTimer student;
        QObject::connect(&student, &QTimer::timeout, [] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                if (const QString caption = button->text().remove(u'&'); caption == u"Try Later" || caption == u"Yes") {
                    button->click();
                    return;
                }
            dialog->reject();
        });
        student.start(20);
        const QString answer = host.runLine(QString::fromLatin1(row.line));
        EXPECT_TRUE(answer.startsWith(row.answer)) << answer.toStdString();
        // The next line answers for itself: nothing of the click's failure comes out of it.
        EXPECT_EQ(host.runLine(QStringLiteral("CurQuestion")), QStringLiteral("CurQuestion -> 1"))
            << lines.join(u'\n').toStdString();
        student.stop();
        host.shutDown();
    }
}

// The console's words say what a line did and what to do instead: a line that is no member's
// call, a put that the control takes and that changes nothing, the palette's buttons (drawn,
// not captioned), a caption two buttons share, an empty LoadProblem with no list to open.
TEST(PlayerConsole, ItsWordsSayWhatALineDid)
{
    QTemporaryDir dir;
    QFile::copy(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"), dir.filePath(QStringLiteral("p.xml")));
    const QString homework = dir.filePath(QStringLiteral("hw.xml"));
    {
        QFile list(homework);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("<HomeworkResults><ex id=\"1\" idalias=\"p.xml\"/><ex id=\"2\" idalias=\"p.xml\"/></HomeworkResults>");
    }
    struct Row {
        const char* line;
        bool homework; // the homework above, with its bar's Print; else the bundled single problem
        QString answer; // the line's whole answer, or its start when `starts`
        bool starts;
    };
    const QString palette = QStringLiteral("the equation palette's buttons (its symbols, More, Undo and ?) are not "
                                           "clicked from the console; click them in the window, or type the answer "
                                           "into its box there");
    const Row rows[] = {
        {"1", false, QStringLiteral("error: a line must start with a member's name; help lists them (1)"), false},
        {"TimeLimit = 5", false,
         QStringLiteral("TimeLimit = 5: taken, and it changes nothing: the test list sets it (the attribute "
                        "timelimit of <testresults>)"),
         false},
        {"click More", false, QStringLiteral("error: click More: ") + palette, false},
        {"click Undo", false, QStringLiteral("error: click Undo: ") + palette, false},
        {"click ?", false, QStringLiteral("error: click ?: ") + palette, false},
        {"click Print", true,
         QStringLiteral("error: click Print (the button btnPrint; btnPrintHomework is captioned Print too: click "
                        "btnPrintHomework takes it): PrintProblem: The print was cancelled"),
         true},
        {"LoadProblem(\"\")", false,
         QStringLiteral("error: LoadProblem: The address given to LoadProblem is empty (\"\"), and no navigation list "
                        "is set (GetNavigationListURL) to open in its place: there is no content to open."),
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        player::PlayerHost host;
        ASSERT_NO_FATAL_FAILURE(openInHost(host, {{QStringLiteral("ShowPrintHomework"), QStringLiteral("true")}},
                                           row.homework ? homework : QString()));
        // The print dialog a click opens is cancelled, as a student would.
        QTimer student;
        QObject::connect(&student, &QTimer::timeout, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        student.start(20);
        const QString answer = host.runLine(QString::fromLatin1(row.line));
        if (row.starts) {
            EXPECT_TRUE(answer.startsWith(row.answer)) << answer.toStdString();
        } else {
            EXPECT_EQ(answer, row.answer);
        }
        student.stop();
        host.shutDown();
    }
}

// A quit signal that comes while the player works without returning to its event loop ends
// it once the grace is over, and its folder of temporary files goes with it; so does a second
// signal at once.
TEST(QuitSignalsDeathTest, ABusyPlayerEndsAndRemovesItsTemporaryFiles)
{
    // The child is a fork of this process: it sees the folder made here.
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const bool second : {false, true}) {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("own"));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/KORV1/pages")));
        for (const QString& name : {QStringLiteral("/rirAb12"), QStringLiteral("/KORV1/p1.emf"),
                                    QStringLiteral("/KORV1/pages/2.emf")}) {
            QFile f(folder + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        EXPECT_EXIT(
            {
                QObject owner;
                player::installQuitSignals(&owner, [] {}, folder);
                ::raise(SIGTERM);
                if (second)
                    ::raise(SIGTERM);
                // Work that never returns to the event loop.
                for (volatile unsigned long i = 0;;) {
                    i = i + 1;
                }
            },
            testing::ExitedWithCode(128 + SIGTERM), second ? "a second signal" : "did not take the signal");
        EXPECT_FALSE(QFileInfo::exists(folder)) << second;
    }
}
