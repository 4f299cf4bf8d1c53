// What an author reads of a graph's or a chart's value that reads but fails for the numbers
// drawn: one line per draw naming the object and the value, with its text as written and what
// is drawn without it, however often the page is drawn.
#include "HostTestSupport.h"

#include "objects/DisplayObjectsSupport.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

using namespace rir;
using namespace rirtest;

namespace {

// a is 6 and b is 3 at every draw: (~b-3) divides by zero; arr holds two items.
const QString values = objtest::fixedVar(QStringLiteral("a"), 6) + objtest::fixedVar(QStringLiteral("b"), 3)
    + QStringLiteral("<array name=\"arr\"><data expr=\"1\"/><data expr=\"2\"/></array>");

QString graphDocument(const QString& objects, const QString& body)
{
    return QStringLiteral("<rir><objects>%1%2</objects><windows><window name=\"w\"><step name=\"s\"><rvxml><document>%3"
                          "</document></rvxml></step></window></windows><layout type=\"topbottom\"><frame window=\"w\"/>"
                          "</layout><controller><display step=\"s\"/></controller></rir>")
        .arg(values, objects, body);
}

struct GraphRow {
    const char* what;
    QString objects;
    QString shown;
    QString line; // the one line, without "[Warning] "
};

// Shows each row's document, its answers and its page laid out again (as a resize lays it out),
// and expects the row's line said once.
template <std::size_t N>
void expectOneLineEach(const GraphRow (&rows)[N])
{
    for (const GraphRow& row : rows) {
        SCOPED_TRACE(row.what);
        objtest::Shown s;
        s.showDocument(graphDocument(row.objects, row.shown).toUtf8());
        s.p.ObjectManager()->ShowAllAnswers();
        s.panel.resize(700, 500);
        QCoreApplication::processEvents();
        const QStringList lines = loadLogWarnings(s.p);
        EXPECT_EQ(lines.count(row.line), 1) << lines.join(u'\n').toStdString();
    }
}

} // namespace

TEST(FailingGraphValues, EachGraphAndChartValueThatFailsIsNamedOncePerDraw)
{
    const GraphRow rows[] = {
        {"a number line's axis max dividing by zero",
         QStringLiteral("<numberline name=\"line\"><axis min=\"-5\" max=\"~a/(~b-3)\" tickspacing=\"1\"/></numberline>"),
         QStringLiteral("<control>line</control>"),
         QStringLiteral("Object <line> (NumberLine), axis max: Error evaluating expression: ~a/(~b-3) Floating point division by zero")},
        {"an XY graph's x axis max dividing by zero",
         QStringLiteral("<xygraph name=\"g\"><xaxis min=\"-5\" max=\"~a/(~b-3)\"/></xygraph>"),
         QStringLiteral("<control>g</control>"),
         QStringLiteral("Object <g> (xygraph), xaxis max: Error evaluating expression: ~a/(~b-3) Floating point division by zero")},
        {"an XY graph's x tick past an array's end",
         QStringLiteral("<xygraph name=\"g\"><xtick value=\"~arr.5\"/></xygraph>"), QStringLiteral("<control>g</control>"),
         QStringLiteral("Object <g> (xygraph), xtick value \"~arr.5\": Array index is out of bounds; the tick is not drawn")},
        {"the second of two y ticks dividing by zero",
         QStringLiteral("<xygraph name=\"g\"><ytick value=\"1\"/><ytick value=\"1/(~b-3)\"/></xygraph>"),
         QStringLiteral("<control>g</control>"),
         QStringLiteral("Object <g> (xygraph), ytick[2] value \"1/(~b-3)\": Error evaluating expression: 1/(~b-3) Floating point division by zero; the tick is not drawn")},
        {"an XY graph's region past an array's end",
         QStringLiteral("<xygraph name=\"g\"><region x=\"~arr.5\" y=\"1\"/></xygraph>"), QStringLiteral("<control>g</control>"),
         QStringLiteral("Object <g> (xygraph), region x \"~arr.5\": Error evaluating expression: ~arr.5 Array index is out of bounds; the region is not filled")},
        {"an XY graph's shape condition dividing by zero",
         QStringLiteral("<xygraph name=\"g\"><shape condexpr=\"1/(~b-3) = 2\"><data><pt x=\"0\" y=\"0\"/><pt x=\"1\" y=\"1\"/>"
                        "<pt x=\"1\" y=\"0\"/></data></shape></xygraph>"),
         QStringLiteral("<control>g</control>"),
         QStringLiteral("Object <g> (xygraph), shape condexpr \"1/(~b-3) = 2\": Error evaluating expression: 1/(~b-3) = 2 Floating point division by zero; the condition is taken as false (the shape keeps its own colours)")},
        {"a pie datum's value dividing by zero",
         QStringLiteral("<piechart name=\"p\"><data desc=\"Rent\" value=\"~a/(~b-3)\"/><data desc=\"Food\" value=\"1\"/></piechart>"),
         QStringLiteral("<control>p</control>"),
         QStringLiteral("Object <p> (piechart), datum 1 value: Error evaluating expression: ~a/(~b-3) Floating point division by zero")},
        {"a bar's value dividing by zero",
         QStringLiteral("<barchart name=\"bars\"><bar value=\"~a/(~b-3)\" text=\"Q\"/></barchart>"),
         QStringLiteral("<control>bars</control>"),
         QStringLiteral("Object <bars> (BarChart), bar 1 value: Error evaluating expression: ~a/(~b-3) Floating point division by zero")},
    };
    expectOneLineEach(rows);
}

// What no draw changes is said once with the load: a number format whose digits mean nothing
// in it, a collection that may pick an object it cannot show.
TEST(FailingGraphValues, WhatAFormatOrACollectionCannotDoIsSaidWithTheLoad)
{
    const GraphRow rows[] = {
        {"a format with zeros for places",
         QStringLiteral("<field name=\"f\" rule=\"numeric\" format=\"#.00\"><solution><expr>~a/4</expr></solution></field>"),
         QStringLiteral("<control>f</control>"),
         QStringLiteral("Object <f> (field), format \"#.00\": not a number format (written with #, -, \".\", \",\", $, E and parentheses, as \"#.##\"): 0 means nothing in it; the format \"#.\" is used (a whole number)")},
        {"a currency format with zeros for places",
         QStringLiteral("<var name=\"c\" type=\"int\" format=\"$#,###.00\"><constraint><limits><limit type=\"ge\">2</limit>"
                        "<limit type=\"le\">2</limit></limits></constraint></var>"),
         QString(),
         QStringLiteral("Object <c> (var), format \"$#,###.00\": not a number format (written with #, -, \".\", \",\", $, E and parentheses, as \"#.##\"): 0 means nothing in it; the format \"$#,###.\" is used (a whole number)")},
        {"a collection of answer fields",
         objtest::fixedVar(QStringLiteral("k"), 1) + QStringLiteral("<field name=\"f1\"><solution><expr>1</expr></solution></field><field name=\"f2\"><solution><expr>2"
                        "</expr></solution></field><collection name=\"c\" enumvar=\"k\"><object name=\"f1\"/><object "
                        "name=\"f2\"/></collection>"),
         QStringLiteral("<control>c</control>"),
         QStringLiteral("Object <c> (collection), object \"f1\": <f1> (field) is an answer object, and a collection shows only display objects; where it is picked the collection shows !ERROR")},
    };
    expectOneLineEach(rows);
}
