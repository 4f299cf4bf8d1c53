// What an author reads of the mistakes of a document: each line a value generation puts on
// the error list reaches the load log once per generation (and the player's output), the
// variable window shows the constraints of a variable that cannot be drawn, and a symbolic
// value that does not read names the expression's own error.
#include "HostTestSupport.h"
#include "PlayerRun.h"

#include "equation/RIREqLabel.h"
#include "host/FormVarList.h"
#include "host/KvStringGrid.h"
#include "objects/DisplayObjectsSupport.h"
#include "platform/richview/CustomRVData.h"
#include "platform/richview/CustomRichView.h"
#include "problem/ErrLabel.h"
#include "problem/RIRLayoutManager.h"
#include "problem/TDXFramePanel.h"
#include "problem/RIRVariable.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace rir;
using namespace rirtest;

namespace {

QString limitsVar(const QString& name, const QString& limits, const QString& more = QString())
{
    return QStringLiteral("<var name=\"%1\" type=\"int\"><constraint><limits>%2</limits>%3</constraint></var>")
        .arg(name, limits, more);
}

QString limit(const char* type, const QString& bound)
{
    return QStringLiteral("<limit type=\"%1\">%2</limit>").arg(QString::fromLatin1(type), bound);
}

int rowOf(TFrmVarList& w, const QString& name)
{
    for (int r = 0; r < w.Grid->rowCount(); ++r)
        if (w.Grid->Cell(0, r) == name)
            return r;
    return -1;
}

} // namespace

TEST(AuthorNotes, EachMistakeOfAValueGenerationReachesTheLoadLogOncePerGeneration)
{
    QStringList answers;
    for (int i = 0; i <= 500; ++i)
        answers << QStringLiteral("<answer%1><rvxml><document><text>%2</text></document></rvxml></answer>")
                       .arg(i == 0 ? QStringLiteral(" correct=\"1\"") : QString())
                       .arg(i);
    struct Row {
        const char* name;
        QString objects;
        QString logged;      // the load log's warning
        bool perGeneration;  // said again by each generation of the values
        // For a variable: its name and the variable window's columns Values and Constraints.
        QString variable;
        QString values;
        QString constraints;
        // The draw's line of the error list is said by the load in its own words (a name
        // that names nothing is named once, where it stands).
        bool saidByLoad = false;
    };
    const Row rows[] = {
        {"limits that conflict", limitsVar(QStringLiteral("c"), limit("ge", QStringLiteral("10")) + limit("le", QStringLiteral("5"))),
         QStringLiteral("Error in variable <c>: Maximum and minimum constraints conflict for variable <c>"), true,
         QStringLiteral("c"), QStringLiteral("Maximum and minimum constraints conflict for variable <c>"),
         QStringLiteral(">=10, <=5")},
        {"every value of the range excluded",
         limitsVar(QStringLiteral("d"), limit("ge", QStringLiteral("1")) + limit("le", QStringLiteral("2")),
                   QStringLiteral("<excl><expr>1</expr><expr>2</expr></excl>")),
         QStringLiteral("Error in variable <d>: Could not find a valid random value for <d> given its constraints"), true,
         QStringLiteral("d"), QStringLiteral("Could not find a valid random value for <d> given its constraints"),
         QStringLiteral(">=1, <=2, <>[1,2]")},
        {"a limit naming no variable", limitsVar(QStringLiteral("e"), limit("ge", QStringLiteral("~zz"))),
         QStringLiteral("Object <e> (var), constraint/limits/limit \"~zz\": ~zz names no object of the problem"), false,
         QStringLiteral("e"), QStringLiteral("Error evaluating expression: ~zz\r\nVariable <zz> does not exist."),
         QStringLiteral(">=~zz"), true},
        {"inclusion sets of different sizes in one group (fatal)",
         QStringLiteral("<var name=\"g1\" type=\"int\" group=\"k\"><constraint><incl><expr>1</expr><expr>2</expr>"
                        "<expr>3</expr></incl></constraint></var><var name=\"g2\" type=\"int\" group=\"k\"><constraint>"
                        "<incl><expr>1</expr><expr>2</expr></incl></constraint></var>"),
         QStringLiteral("Error in variable <g2>: Inclusion set for <g2> does not have same amount of items as others in "
                        "same group."),
         true, QStringLiteral("g2"), QString(), QStringLiteral("=[1,2]")},
        {"a choice of more than 500 answers",
         QStringLiteral("<multchoice name=\"m\">%1</multchoice>").arg(answers.join(QString())),
         QStringLiteral("Multiple choice m has more than 500 answers; the others are left out."), false, {}, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        objtest::Shown s;
        s.show(r.objects, QStringLiteral("<text>x</text>"));
        const QStringList first = loadLogWarnings(s.p);
        ASSERT_EQ(first.size(), 1) << first.join(u'\n').toStdString();
        EXPECT_EQ(first[0], r.logged);
        // The lines of the error list reach the load log, each on one line.
        for (const QString& line : s.p.Log()) {
            if (!line.isEmpty() && !r.saidByLoad) {
                EXPECT_TRUE(first.contains(line.section(u'\t', 1).replace(QStringLiteral("\r\n"), QStringLiteral(" "))))
                    << line.toStdString();
            }
        }

        ASSERT_TRUE(s.p.RegenerateValues());
        EXPECT_EQ(loadLogWarnings(s.p).size(), r.perGeneration ? 2 : 1) << loadLogWarnings(s.p).join(u'\n').toStdString();

        if (r.variable.isEmpty())
            continue;
        TFrmVarList w;
        w.SetProblem(&s.p);
        w.show();
        const int row = rowOf(w, r.variable);
        ASSERT_GE(row, 0);
        if (!r.values.isEmpty()) {
            EXPECT_EQ(w.Grid->Cell(1, row), r.values);
        }
        EXPECT_EQ(w.Grid->Cell(3, row), r.constraints);
        EXPECT_EQ(w.Grid->Cell(4, row), r.variable.startsWith(u'g') ? QStringLiteral("k") : QString());
    }
}

// Each expression an object reads from the document and each name it looks up that cannot
// work is named once in the load log, with the object, the attribute, the text as written and
// the reason; showing the correct answers and drawing the page again add nothing, and a new
// set of numbers says again only what depends on the values.
TEST(AuthorNotes, EachExpressionOrNameThatCannotWorkIsNamedInTheLoadLog)
{
    const QString a = objtest::fixedVar(QStringLiteral("a"), 3);
    const QString choice = QStringLiteral("<answer><rvxml><document><text>%1</text></document></rvxml></answer>");
    struct Row {
        const char* name;
        QString objects;
        QString body;
        QString logged;      // the load log's one warning, a pattern
        bool perGeneration;  // said again by each generation of the values
        QString document;    // a whole document in place of objects and body
    };
    const QString parsed = QStringLiteral(" \\S.* near column \\d+$");
    const Row rows[] = {
        {"a field's solution that does not read",
         a + QStringLiteral("<field name=\"f\"><solution><expr>~a*(2+</expr></solution></field>"),
         QStringLiteral("<control>f</control>"),
         QStringLiteral("^Object <f> \\(field\\), solution 1: Error in expression: ~a\\*\\(2\\+") + parsed, false, {}},
        {"a journal input cell that does not read",
         a + QStringLiteral("<acctable name=\"j\"><columns><col/></columns><rows><row><cell type=\"inputfield\" "
                            "text=\"~a*\"/></row></rows></acctable>"),
         QStringLiteral("<control>j</control>"),
         QStringLiteral("^Object <j> \\(acctable\\), cell A1 text: Error in expression: ~a\\*") + parsed, false, {}},
        {"a number-line cursor point that does not read",
         a + QStringLiteral("<numberline name=\"line\"><axis min=\"-5\" max=\"5\" tickspacing=\"1\"/></numberline>"
                            "<nlcursor name=\"c\" graph=\"line\" show=\"1\"><points><pt x=\"~a/\"/></points></nlcursor>"),
         QStringLiteral("<control>line</control><control>c</control>"),
         QStringLiteral("^Object <c> \\(nlcursor\\), point 1 x: Error in expression: ~a/") + parsed, false, {}},
        {"a pie datum that does not read",
         a + QStringLiteral("<piechart name=\"p\"><data desc=\"x\" value=\"~a*\"/></piechart>"),
         QStringLiteral("<control>p</control>"),
         QStringLiteral("^Object <p> \\(piechart\\), datum 1 value: Error in expression: ~a\\*") + parsed, false, {}},
        {"a bar whose value is a text",
         QStringLiteral("<var name=\"word\" type=\"text\"><constraint><incl><expr>\"cat\"</expr></incl></constraint></var>"
                        "<barchart name=\"b\"><axis min=\"0\" max=\"10\" tickspacing=\"1\"/><bar value=\"2\"/>"
                        "<bar value=\"~word\"/></barchart>"),
         QStringLiteral("<control>b</control>"),
         QStringLiteral("^Object <b> \\(BarChart\\), bar 2 value: Error evaluating expression: ~word \\S.*$"), true, {}},
        {"a fill-in's correct index past its choices",
         QStringLiteral("<fillin name=\"fi\" correct=\"5\"><choice value=\"red\"/><choice value=\"blue\"/></fillin>"),
         QStringLiteral("<control>fi</control>"),
         QStringLiteral("^Object <fi> \\(fillin\\), correct \"5\": not the index of a choice \\(2 choices, counted from "
                        "0\\); choice 0 is taken as correct$"),
         false, {}},
        {"a control naming no object", QString(), QStringLiteral("<text>x </text><control>nosuchobj</control>"),
         QStringLiteral("^Step <s>, rvxml/document/control \"nosuchobj\": no object of that name; the item shows nothing$"),
         false, {}},
        {"a display action naming no step", {}, {},
         QStringLiteral("^Controller, display step \"nostep\": no step of that name; nothing is shown there$"), false,
         QStringLiteral("<rir><windows><window name=\"w\"><step name=\"s\"><rvxml><document><text>x</text></document>"
                        "</rvxml></step></window></windows><layout type=\"topbottom\"><frame window=\"w\"/></layout>"
                        "<controller><display step=\"s\"/><display step=\"nostep\"/></controller></rir>")},
        {"a misspelled rule",
         QStringLiteral("<field name=\"f\" rule=\"numerc\"><solution><expr>5</expr></solution></field>"),
         QStringLiteral("<control>f</control>"),
         QStringLiteral("^Object <f> \\(field\\), rule \"numerc\": no such rule; the answers are graded by the rule "
                        "\"anyform\"$"),
         false, {}},
        {"a multiple choice with no correct answer",
         QStringLiteral("<multchoice name=\"m\">%1%2</multchoice>").arg(choice.arg(QStringLiteral("red")), choice.arg(QStringLiteral("blue"))),
         QStringLiteral("<control>m</control>"),
         QStringLiteral("^Object <m> \\(multchoice\\), answers: no answer is marked correct; the first answer is graded "
                        "as correct$"),
         false, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        objtest::Shown s;
        if (r.document.isEmpty())
            s.show(r.objects, r.body);
        else
            s.showDocument(r.document.toUtf8());
        const QRegularExpression pattern(r.logged);
        const auto check = [&](int times) {
            const QStringList logged = loadLogWarnings(s.p);
            ASSERT_EQ(logged.size(), times) << logged.join(u'\n').toStdString();
            for (const QString& line : logged)
                EXPECT_TRUE(pattern.match(line).hasMatch()) << line.toStdString();
        };
        check(1);
        // The correct answers shown (a cursor whose answer cannot be worked out raises, as
        // it does for ForceAnswer) and the page drawn again say nothing more.
        try {
            s.p.ObjectManager()->ShowAllAnswers();
        } catch (const std::exception&) {
        }
        s.p.Redisplay(&s.panel);
        check(1);
        // New numbers, shown as the host shows them.
        ASSERT_TRUE(s.p.RegenerateValues());
        s.p.Display(&s.panel);
        check(r.perGeneration ? 2 : 1);
    }
}

// A definition error of a group ends the value generation, and the author still reads the
// line of every other variable that cannot be drawn, each as it reads in a document of its
// own, once per generation; nothing goes to the error list, the values are drawn where they
// are used, and the generation counts the pass that met the error.
TEST(AuthorNotes, AFatalGroupErrorHidesNoOtherVariablesLine)
{
    const QString group =
        QStringLiteral("<var name=\"g1\" type=\"int\" group=\"k\"><constraint><incl><expr>1</expr><expr>2</expr>"
                       "<expr>3</expr></incl></constraint></var><var name=\"g2\" type=\"int\" group=\"k\"><constraint>"
                       "<incl><expr>1</expr><expr>2</expr></incl></constraint></var>");
    const QStringList others = {
        limitsVar(QStringLiteral("c"), limit("ge", QStringLiteral("10")) + limit("le", QStringLiteral("5"))),
        limitsVar(QStringLiteral("e"), limit("ge", QStringLiteral("1/0"))),
        limitsVar(QStringLiteral("d"), limit("ge", QStringLiteral("1")) + limit("le", QStringLiteral("2")),
                  QStringLiteral("<excl><expr>1</expr><expr>2</expr></excl>")),
        // Drawn right at most passes: no line.
        QStringLiteral("<var name=\"h\" type=\"int\"><constraint><limits>%1%2</limits></constraint></var>")
            .arg(limit("ge", QStringLiteral("1")), limit("le", QStringLiteral("100"))),
    };
    const QString body = QStringLiteral("<control>c</control><control>c</control><control>d</control>"
                                        "<control>e</control><control>h</control>");
    // What each gives alone.
    QStringList expected;
    for (const QString& objects : QStringList{group} + others) {
        objtest::Shown alone;
        alone.show(objects, QStringLiteral("<text>x</text>"));
        expected << loadLogWarnings(alone.p);
    }
    ASSERT_EQ(expected.size(), 4) << expected.join(u'\n').toStdString();

    objtest::Shown s;
    s.show(group + others.join(QString()), body);
    EXPECT_EQ(loadLogWarnings(s.p), expected);
    EXPECT_EQ(s.p.RecalcTries, 1);
    for (const QString& line : s.p.Log())
        EXPECT_TRUE(line.isEmpty()) << line.toStdString();
    // The page shows the broken values as errors and h drawn where it is used.
    auto* h = qobject_cast<TTDXVariable*>(s.p.FindObject(QStringLiteral("h")));
    ASSERT_NE(h, nullptr);
    EXPECT_GE(h->GetValue().toDouble(), 1);

    ASSERT_TRUE(s.p.RegenerateValues());
    const QStringList twice = loadLogWarnings(s.p);
    for (const QString& line : expected)
        EXPECT_EQ(twice.count(line), 2) << line.toStdString() << "\n" << twice.join(u'\n').toStdString();
    EXPECT_EQ(twice.size(), 8) << twice.join(u'\n').toStdString();
}

// A symbolic value that does not read as an expression shows its plain text; where that does
// not typeset either, the label's "!ERROR" hint is the expression's error, which points at the
// author's mistake. The load log has that error once in every case.
TEST(AuthorNotes, ASymbolicValueThatDoesNotReadNamesTheExpressionsError)
{
    struct Row {
        QString value;
        const char* item;
        QString caption;  // the label's text; "!ERROR" for a label that shows the error
        QString hint;     // the label's tool tip, a pattern
        QString logged;   // the load log's warning, a pattern; empty: none
    };
    const QString error = QStringLiteral("Variable <s> shows its plain text: Error in expression: %1 .* near column %2");
    const Row rows[] = {
        {QStringLiteral("3*x^2 + 1)"), "s", QStringLiteral("!ERROR"),
         QStringLiteral("^Error in expression: 3\\*x\\^2 \\+ 1\\)\\r\\n.* near column 10$"),
         error.arg(QStringLiteral("3\\*x\\^2 \\+ 1\\)"), QStringLiteral("10"))},
        {QStringLiteral("3*x^2 + 1)"), "s.eq", QStringLiteral("!ERROR"),
         QStringLiteral("^Error in expression: 3\\*x\\^2 \\+ 1\\)\\r\\n.* near column 10$"),
         error.arg(QStringLiteral("3\\*x\\^2 \\+ 1\\)"), QStringLiteral("10"))},
        {QStringLiteral("3*x + 1)"), "s", QStringLiteral("3*x + 1)"), QStringLiteral("^$"),
         error.arg(QStringLiteral("3\\*x \\+ 1\\)"), QStringLiteral("8"))},
        {QStringLiteral("(3*x + 1"), "s", QStringLiteral("(3*x + 1"), QStringLiteral("^$"),
         error.arg(QStringLiteral("\\(3\\*x \\+ 1"), QStringLiteral("\\d+"))},
        {QStringLiteral("3*x^2 + 1"), "s", QString(), QStringLiteral("^$"), QString()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE((r.value + u' ' + QString::fromLatin1(r.item)).toStdString());
        objtest::Shown s;
        s.show(QStringLiteral("<var name=\"s\" type=\"symbolic\"><constraint><incl><expr>%1</expr></incl></constraint></var>")
                   .arg(r.value.toHtmlEscaped()),
               QStringLiteral("<text>f(x) = </text><control br=\"0\">%1</control><text> and </text><control br=\"0\">%1</control>")
                   .arg(QString::fromLatin1(r.item)));
        QWidget* control = s.control(QStringLiteral("s"));
        ASSERT_NE(control, nullptr);
        auto* label = qobject_cast<TTDXEqLabel*>(control);
        ASSERT_NE(label, nullptr) << control->metaObject()->className();
        if (!r.caption.isEmpty()) {
            EXPECT_EQ(label->Text(), r.caption);
        }
        EXPECT_TRUE(QRegularExpression(r.hint).match(control->toolTip()).hasMatch()) << control->toolTip().toStdString();
        const QStringList logged = loadLogWarnings(s.p);
        if (r.logged.isEmpty()) {
            EXPECT_TRUE(logged.isEmpty()) << logged.join(u'\n').toStdString();
            continue;
        }
        // Placed twice, logged once.
        ASSERT_EQ(logged.size(), 1) << logged.join(u'\n').toStdString();
        EXPECT_TRUE(QRegularExpression(u'^' + r.logged + u'$').match(logged[0]).hasMatch()) << logged[0].toStdString();
    }
}

// The player prints what the author reads: the generation's errors, the choice cut short,
// the symbolic value that does not read and the figure element that cannot be drawn, a line
// each, after the problem loaded.
TEST(AuthorNotes, ThePlayerPrintsTheNotesOfTheLoad)
{
    QTemporaryDir dir;
    QStringList answers;
    for (int i = 0; i <= 500; ++i)
        answers << QStringLiteral("<answer><rvxml><document><text>%1</text></document></rvxml></answer>").arg(i);
    const QString objects =
        limitsVar(QStringLiteral("c"), limit("ge", QStringLiteral("10")) + limit("le", QStringLiteral("5")))
        + QStringLiteral("<var name=\"a\" type=\"int\"><constraint><incl><expr>5</expr></incl></constraint></var>"
                         "<var name=\"s\" type=\"symbolic\"><constraint><incl><expr>3*x + 1)</expr></incl></constraint></var>"
                         "<multchoice name=\"m\">%1</multchoice>"
                         "<figure name=\"fig\" width=\"300\" height=\"200\"><rectangle name=\"r\" width=\"sqrt(0-~a)\" height=\"20\"/>"
                         "</figure>")
              .arg(answers.join(QString()));
    const QString xml = QStringLiteral("<rir><objects>%1</objects><windows><window name=\"w\"><step name=\"a\"><rvxml>"
                                       "<document><control>c</control><control>s</control><control>fig</control></document>"
                                       "</rvxml></step></window></windows><layout type=\"full\"><frame window=\"w\"/></layout>"
                                       "<controller><display step=\"a\"/></controller></rir>")
                            .arg(objects);
    const QString file = writeFile(dir, QStringLiteral("mistakes.xml"), xml.toUtf8());
    const PlayerRun run = runPlayer({QStringLiteral("--screenshot"), dir.filePath(QStringLiteral("shot.png")),
                                     QStringLiteral("Source=") + file});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.lines.join(u'\n').toStdString();
    const QStringList logged = run.lines.filter(QRegularExpression(QStringLiteral("^load log: ")));
    const QStringList expected = {
        QStringLiteral("load log: [Warning] Multiple choice m has more than 500 answers; the others are left out."),
        QStringLiteral("load log: [Warning] Error in variable <c>: Maximum and minimum constraints conflict for variable <c>"),
    };
    for (const QString& line : expected)
        EXPECT_EQ(logged.count(line), 1) << line.toStdString() << "\n" << run.lines.join(u'\n').toStdString();
    EXPECT_EQ(logged.filter(QStringLiteral("load log: [Warning] Variable <s> shows its plain text: Error in expression: "
                                           "3*x + 1) "))
                  .size(),
              1)
        << logged.join(u'\n').toStdString();
    EXPECT_EQ(logged.filter(QStringLiteral("is not drawn whole: Element <r> (Rect): Error evaluating expression: sqrt(0-~a) "))
                  .size(),
              1)
        << logged.join(u'\n').toStdString();
    // After the event that says the problem loaded.
    const qsizetype loadedAt = run.lines.indexOf(QStringLiteral("event OnProblemLoaded()"));
    ASSERT_GE(loadedAt, 0);
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_GT(run.lines.indexOf(logged[0]), loadedAt);
}

namespace {

// The README's own example problem, as its "Writing a problem" shows it (the indented block
// after "saved as `my-problem.xml`").
QString readmeExample()
{
    QFile readme(QStringLiteral(RIR_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return QString();
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(u'\n');
    qsizetype at = 0;
    while (at < lines.size() && !lines[at].contains(QStringLiteral("saved as `my-problem.xml`")))
        ++at;
    while (at < lines.size() && !lines[at].startsWith(QStringLiteral("    <rir>")))
        ++at;
    QStringList block;
    for (; at < lines.size() && lines[at].startsWith(QStringLiteral("    ")); ++at)
        block << lines[at].mid(4);
    return block.join(u'\n');
}

// The lines of the README that follow `marker`, indented as its examples are, without the indent.
QStringList readmeLinesAfter(const QString& marker)
{
    QFile readme(QStringLiteral(RIR_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(u'\n');
    qsizetype at = 0;
    while (at < lines.size() && !lines[at].contains(marker))
        ++at;
    ++at;
    while (at < lines.size() && lines[at].trimmed().isEmpty())
        ++at;
    QStringList block;
    for (; at < lines.size() && lines[at].startsWith(QStringLiteral("    ")); ++at)
        block << lines[at].mid(4);
    return block;
}

} // namespace

// The README's example, saved and run as it says: the page shows the number drawn where the
// text names it, never a tilde, and the load log is empty; showing the answer completes it;
// with ~b+10 in place of ~a+10 the log says what the README says it does.
TEST(AuthorNotes, TheReadmeExampleShowsTheValueAndItsLogAsWritten)
{
    const QString example = readmeExample();
    ASSERT_TRUE(example.startsWith(QStringLiteral("<rir>")) && example.endsWith(QStringLiteral("</rir>")))
        << example.toStdString();
    {
        objtest::Shown s;
        s.showDocument(example.toUtf8());
        EXPECT_TRUE(s.p.LoadLog().isEmpty()) << s.p.LoadLog().join(u'\n').toStdString();
        QString text;
        TTDXLayoutManager* frames = s.p.LayoutManager();
        for (int i = 0; i < frames->FrameCount(); ++i)
            if (TTDXFramePanel* panel = frames->GetFrame(i)->Panel(); panel && panel->View())
                text += panel->View()->RVData().plainText();
        EXPECT_TRUE(text.contains(QStringLiteral("What is "))) << text.toStdString();
        EXPECT_FALSE(text.contains(u'~')) << text.toStdString();
        auto* value = qobject_cast<TTDXEqLabel*>(s.control(QStringLiteral("a")));
        ASSERT_NE(value, nullptr);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[2-9]$")).match(value->Text()).hasMatch())
            << value->Text().toStdString();
    }
    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("my-problem.xml"), example.toUtf8());
    const PlayerRun run =
        runPlayer({QStringLiteral("Source=my-problem.xml")}, dir.path(), {}, "ForceAnswer()\nProblemState\nquit\n");
    const std::string log = (run.lines.join(u'\n') + u'\n' + run.errors).toStdString();
    ASSERT_EQ(run.exitCode, 0) << log;
    EXPECT_TRUE(run.lines.filter(QRegularExpression(QStringLiteral("^load log: "))).isEmpty()) << log;
    EXPECT_TRUE(run.lines.contains(QStringLiteral("ForceAnswer: done"))) << log;
    EXPECT_TRUE(run.lines.contains(QStringLiteral("ProblemState -> \"complete\""))) << log;

    // The mistake the README names, and the lines it shows for it.
    const QStringList said = readmeLinesAfter(QStringLiteral("With `~b+10` in place of `~a+10`"));
    ASSERT_FALSE(said.isEmpty());
    QString wrong = example;
    ASSERT_EQ(wrong.count(QStringLiteral("~a+10")), 1);
    writeFile(dir, QStringLiteral("my-problem.xml"), wrong.replace(QStringLiteral("~a+10"), QStringLiteral("~b+10")).toUtf8());
    const PlayerRun mistaken = runPlayer({QStringLiteral("Source=my-problem.xml")}, dir.path(), {}, "quit\n");
    QStringList shown;
    for (const QString& line : mistaken.lines)
        if (line.startsWith(QStringLiteral("event ")) || line.startsWith(QStringLiteral("load log: ")))
            shown << line;
    EXPECT_EQ(shown.mid(0, said.size()), said) << mistaken.lines.join(u'\n').toStdString();
    EXPECT_EQ(mistaken.lines.filter(QRegularExpression(QStringLiteral("^load log: "))).size(), 1)
        << mistaken.lines.join(u'\n').toStdString();
}
