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
#include "problem/ErrLabel.h"
#include "problem/RIRVariable.h"

#include <QRegularExpression>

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

// The warnings of the load log, without their "[Warning] ".
QStringList warnings(TTDXProblem& p)
{
    QStringList out;
    for (const QString& line : p.LoadLog())
        if (line.startsWith(QStringLiteral("[Warning] ")))
            out << line.mid(10);
    return out;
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
        answers << QStringLiteral("<answer><rvxml><document><text>%1</text></document></rvxml></answer>").arg(i);
    struct Row {
        const char* name;
        QString objects;
        QString logged;      // the load log's warning
        bool perGeneration;  // said again by each generation of the values
        // For a variable: its name and the variable window's columns Values and Constraints.
        QString variable;
        QString values;
        QString constraints;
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
         QStringLiteral("Error in variable <e>: Error evaluating expression: ~zz Variable <zz> does not exist."), true,
         QStringLiteral("e"), QStringLiteral("Error evaluating expression: ~zz\r\nVariable <zz> does not exist."),
         QStringLiteral(">=~zz")},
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
        const QStringList first = warnings(s.p);
        ASSERT_EQ(first.size(), 1) << first.join(u'\n').toStdString();
        EXPECT_EQ(first[0], r.logged);
        // The lines of the error list reach the load log, each on one line.
        for (const QString& line : s.p.Log()) {
            if (!line.isEmpty()) {
                EXPECT_TRUE(first.contains(line.section(u'\t', 1).replace(QStringLiteral("\r\n"), QStringLiteral(" "))))
                    << line.toStdString();
            }
        }

        ASSERT_TRUE(s.p.RegenerateValues());
        EXPECT_EQ(warnings(s.p).size(), r.perGeneration ? 2 : 1) << warnings(s.p).join(u'\n').toStdString();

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
        const QStringList logged = warnings(s.p);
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
