// What an author reads of an expression that reads but fails for the numbers drawn, wherever
// it stands: one line per draw naming the object and the attribute, with the text as written
// and what is done without it, however often the student checks, the page is drawn or the
// answers are shown. And one line at load for an attribute that does not read, for two answers
// marked correct where one is chosen, and for each of the mistakes that used to say two.
#include "HostTestSupport.h"

#include "expr/RIRExpression.h"
#include "graphobjects/SDGrapher.h"
#include "objects/DisplayObjectsSupport.h"
#include "objects/RIRFillIn.h"
#include "objects/RIRInputField.h"
#include "platform/Exception.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRSocratic.h"
#include "problem/RIRStep.h"

#include <functional>

using namespace rir;
using namespace rirtest;

namespace {

// a is 6 and b is 3 at every draw: (~b-3) divides by zero; arr holds two items.
const QString values = objtest::fixedVar(QStringLiteral("a"), 6) + objtest::fixedVar(QStringLiteral("b"), 3)
    + QStringLiteral("<array name=\"arr\"><data expr=\"1\"/><data expr=\"2\"/></array>");

// The checks that graded nothing (ended by a failure already logged, which the check's callers
// take as "cannot be checked" and tell the student so).
int notGradedChecks = 0;

// Checks the step, as Check Answer does.
void checkStep(objtest::Shown& s)
{
    try {
        s.p.CheckAnswer();
    } catch (const ELoggedFailure&) {
        ++notGradedChecks;
    }
    s.p.ClosePopup();
}

// Types `text` into field f and checks the step.
void check(objtest::Shown& s, const QString& text)
{
    auto* f = qobject_cast<TTDXInputField*>(s.p.FindObject(QStringLiteral("f")));
    ASSERT_TRUE(f && f->Editor());
    f->Editor()->SetText(text);
    checkStep(s);
}

// The student's line through (0,0) and (1,1) on grapher d, graded.
void drawLine(objtest::Shown& s)
{
    auto* d = dynamic_cast<TTDXSDGrapher*>(s.p.FindObject(QStringLiteral("d")));
    ASSERT_NE(d, nullptr);
    auto data = xml::XmlParser::parseBytes(
        "<data><object type=\"line\"><point x=\"0\" y=\"0\"/><point x=\"1\" y=\"1\"/></object></data>");
    d->ReadReviewData(*data->documentElement());
    d->BuildGraphPolylines();
    // A rule that cannot be worked out grades nothing: the grading says so by a failure already
    // logged, which the check's callers take as "cannot be checked".
    try {
        d->Grade();
    } catch (const ELoggedFailure&) {
    }
}

// Whether the first step's first incremental hint is offered.
void askHint(objtest::Shown& s)
{
    ASSERT_TRUE(s.p.CurrentStep() && s.p.CurrentStep()->HasSocratic());
    s.p.CurrentStep()->GetSocratic()->GetIncHint(0)->IsConditionTrue();
}

QString socratic(const QString& hint)
{
    return QStringLiteral("<rir><meta name=\"problemtype\" value=\"socratic\"/><objects>%1<field name=\"f\"><solution>"
                          "<expr>~a+1</expr></solution></field></objects><windows><window name=\"w\"><step name=\"q\">"
                          "<rvxml><document><control>f</control></document></rvxml><socratic navto=\"done\">%2"
                          "</socratic></step><step name=\"done\"><rvxml><document><text>Done</text></document></rvxml>"
                          "</step></window></windows><layout type=\"topbottom\"><frame window=\"w\"/></layout>"
                          "<controller><display step=\"q\"/></controller></rir>")
        .arg(values, hint);
}

QString document(const QString& objects, const QString& body)
{
    return QStringLiteral("<rir><objects>%1%2</objects><windows><window name=\"w\"><step name=\"s\"><rvxml><document>%3"
                          "</document></rvxml></step></window></windows><layout type=\"topbottom\"><frame window=\"w\"/>"
                          "</layout><controller><display step=\"s\"/></controller></rir>")
        .arg(values, objects, body);
}

struct Row {
    const char* what;
    QString document;
    std::function<void(objtest::Shown&)> act; // what the student does, done twice
    QString line;                              // the one line, without "[Warning] "
};

} // namespace

TEST(FailingValues, EachExpressionThatFailsForTheValuesDrawnIsNamedOncePerDraw)
{
    const auto nothing = [](objtest::Shown&) {};
    const auto wrongAnswer = [](objtest::Shown& s) { check(s, QStringLiteral("7.05")); };
    const Row rows[] = {
        {"a tolerance dividing by zero",
         document(QStringLiteral("<field name=\"f\" rule=\"numeric\" tol=\"~a/(~b-3)\"><solution><expr>7</expr></solution>"
                                 "</field>"),
                  QStringLiteral("<control>f</control>")),
         wrongAnswer, QStringLiteral("Object <f> (field), tol \"~a/(~b-3)\": Error evaluating expression: ~a/(~b-3) Floating point division by zero; the tolerance is taken as 0 (only the exact number is right)")},
        {"a tolerance past an array's end",
         document(QStringLiteral("<field name=\"f\" rule=\"numeric\" tol=\"~arr.5\"><solution><expr>7</expr></solution>"
                                 "</field>"),
                  QStringLiteral("<control>f</control>")),
         wrongAnswer, QStringLiteral("Object <f> (field), tol \"~arr.5\": Array index is out of bounds; the tolerance is taken as 0 (only the exact number is right)")},
        {"a numeric solution dividing by zero beside one that works out",
         document(QStringLiteral("<field name=\"f\" rule=\"numeric\"><solution><expr>~a/(~b-3)</expr></solution>"
                                 "<solution><expr>~b+4</expr></solution></field>"),
                  QStringLiteral("<control>f</control>")),
         wrongAnswer, QStringLiteral("Object <f> (field), solution 1: Error evaluating expression: 6/(3-3) Floating point division by zero; the numeric rule skips it in checking: an answer another solution takes is right, any other cannot be checked (each check reaching it tells the student so; Show Answer ends the step)")},
        {"a text solution dividing by zero beside one that works out",
         document(QStringLiteral("<field name=\"f\" rule=\"text\"><solution><expr>~a/(~b-3)</expr></solution>"
                                 "<solution><expr>~b+4</expr></solution></field>"),
                  QStringLiteral("<control>f</control>")),
         wrongAnswer, QStringLiteral("Object <f> (field), solution 1: Error evaluating expression: 6/(3-3) Floating point division by zero; the text rule skips it in checking: an answer another solution takes is right, any other cannot be checked (each check reaching it tells the student so; Show Answer ends the step)")},
        {"a message condition dividing by zero",
         document(QStringLiteral("<field name=\"f\"><solution><expr>7</expr></solution><msgwrong><expr>~a/(~b-3) &gt; 1"
                                 "</expr><display step=\"s\"/></msgwrong></field>"),
                  QStringLiteral("<control>f</control>")),
         wrongAnswer, QStringLiteral("Object <f> (field), msgwrong/expr \"~a/(~b-3) > 1\": Error evaluating expression: ~a/(~b-3) > 1 Floating point division by zero; the message is not shown")},
        {"a socratic hint's condition dividing by zero",
         socratic(QStringLiteral("<hintinc text=\"Add one\" summary=\"Add\" nav=\"done\" cond=\"~a/(~b-3) &gt; 1\"/>")), askHint,
         QStringLiteral("Step <q>, hintinc \"Add\", cond \"~a/(~b-3) > 1\": Error evaluating expression: ~a/(~b-3) > 1 Floating point division by zero; the hint is not offered")},
        {"a grapher rule's argument dividing by zero",
         document(QStringLiteral("<xygraph name=\"plane\"/><sdgrapher name=\"d\" graph=\"plane\"><reqobject name=\"L\" "
                                 "type=\"line\"/><rule><expr>@L.PassesThrough((2/(~b-3),3))</expr><display step=\"s\"/>"
                                 "</rule></sdgrapher>"),
                  QStringLiteral("<control>d</control>")),
         drawLine, QStringLiteral("Object <d> (sdgrapher), rule/expr \"@L.PassesThrough((2/(~b-3),3))\": Error evaluating expression: @L.PassesThrough((2/(~b-3),3)) Floating point division by zero; the grapher cannot check a drawing against it (each check reaching it tells the student so; Show Answer ends the step)")},
        {"a timeline's period label past an array's end",
         document(QStringLiteral("<timeline name=\"t\" datarows=\"2\" datacols=\"3\"><periods label=\"Year ~arr.5\"><data "
                                 "value=\"1\"/><data value=\"2\"/></periods></timeline>"),
                  QStringLiteral("<control>t</control>")),
         nothing, QStringLiteral("Object <t> (Timeline), periods label \"Year ~arr.5\": Array index is out of bounds; it is shown as written")},
        {"a timeline's value past an array's end",
         document(QStringLiteral("<timeline name=\"t\" datarows=\"2\" datacols=\"3\"><periods label=\"Year\"><data "
                                 "value=\"1\"/><data value=\"2\"/></periods><dataseries label=\"Cash\"><data "
                                 "value=\"~arr.7\"/></dataseries></timeline>"),
                  QStringLiteral("<control>t</control>")),
         nothing, QStringLiteral("Object <t> (Timeline), dataseries 1/data 1 value \"~arr.7\": Array index is out of bounds; it is shown as written")},
        {"a pie chart's title past an array's end",
         document(QStringLiteral("<piechart name=\"p\" title=\"Spent ~arr.5\"><data desc=\"Rent\" value=\"1\"/></piechart>"),
                  QStringLiteral("<control>p</control>")),
         nothing, QStringLiteral("Object <p> (piechart), title \"Spent ~arr.5\": Array index is out of bounds; it is shown as written")},
        {"a pie chart's legend text past an array's end",
         document(QStringLiteral("<piechart name=\"p\"><data desc=\"Rent ~arr.5\" value=\"1\"/></piechart>"),
                  QStringLiteral("<control>p</control>")),
         nothing, QStringLiteral("Object <p> (piechart), datum 1 desc \"Rent ~arr.5\": Array index is out of bounds; it is shown as written")},
        {"a bar's text past an array's end",
         document(QStringLiteral("<barchart name=\"bars\"><bar value=\"1\" text=\"Q~arr.5\"/></barchart>"),
                  QStringLiteral("<control>bars</control>")),
         nothing, QStringLiteral("Object <bars> (BarChart), bar 1 text \"Q~arr.5\": Array index is out of bounds; it is shown as written")},
        {"a graph's function dividing by zero",
         document(QStringLiteral("<xygraph name=\"g\"><plot type=\"function\" fx=\"~a/(~b-3)*x\"/></xygraph>"),
                  QStringLiteral("<control>g</control>")),
         nothing, QStringLiteral("Object <g> (xygraph), plot fx \"~a/(~b-3)*x\": Error evaluating expression: ~a/(~b-3)*x Floating point division by zero; the plot is not drawn")},
        {"a graph's label text past an array's end",
         document(QStringLiteral("<xygraph name=\"g\"><label text=\"P~arr.5\" x=\"1\" y=\"1\"/></xygraph>"),
                  QStringLiteral("<control>g</control>")),
         nothing, QStringLiteral("Object <g> (xygraph), label text \"P~arr.5\": Array index is out of bounds; it is shown as written")},
        {"a graph's label placed by a division by zero",
         document(QStringLiteral("<xygraph name=\"g\"><label text=\"P\" x=\"1/(~b-3)\" y=\"1\"/></xygraph>"),
                  QStringLiteral("<control>g</control>")),
         nothing, QStringLiteral("Object <g> (xygraph), label text \"P\": Error evaluating expression: 1/(~b-3) Floating point division by zero; the label is not drawn")},
        {"a figure's text past an array's end",
         document(QStringLiteral("<figure name=\"fig\" width=\"200\" height=\"100\"><text name=\"t\" value=\"x = ~arr.5\"/>"
                                 "<rectangle name=\"r\" width=\"10\" height=\"10\"/></figure>"),
                  QStringLiteral("<control>fig</control>")),
         nothing, QStringLiteral("A drawing (figure fig, 200 x 100 pixels) is not drawn whole: Element <t> (Text): Array index is out of bounds; it and the element after it are not drawn")},
        {"an XY cursor's starty past an array's end",
         document(QStringLiteral("<xygraph name=\"g\"/><xycursor name=\"c\" graph=\"g\" startx=\"1\" starty=\"~arr.7\">"
                                 "<points><pt x=\"1\" y=\"2\"/></points></xycursor>"),
                  QStringLiteral("<control>g</control><control>c</control>")),
         nothing, QStringLiteral("Error in variable <c>: starty \"~arr.7\": Array index is out of bounds")},
        {"a number-line cursor's start dividing by zero",
         document(QStringLiteral("<numberline name=\"line\"><axis min=\"-5\" max=\"5\" tickspacing=\"1\"/></numberline>"
                                 "<nlcursor name=\"c\" graph=\"line\" start=\"1/(~b-3)\"><points><pt x=\"1\"/></points>"
                                 "</nlcursor>"),
                  QStringLiteral("<control>line</control><control>c</control>")),
         nothing, QStringLiteral("Object <c> (nlcursor), start \"1/(~b-3)\": Error evaluating expression: 1/(~b-3) Floating point division by zero; the cursor starts at 0")},
        {"a collection with no object for its count and no default",
         document(QStringLiteral("<formula name=\"fa\"><expr>~a</expr></formula><collection name=\"c\" enumvar=\"a\">"
                                 "<object name=\"fa\"/></collection>"),
                  QStringLiteral("<control>c</control>")),
         nothing, QStringLiteral("Object <c> (collection), enumvar \"a\": its value 6 picks no object (1 object, counted from 1), and no defobj is given; the collection shows !ERROR")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        objtest::Shown s;
        s.showDocument(row.document.toUtf8());
        row.act(s);
        row.act(s);
        s.p.ObjectManager()->ShowAllAnswers();
        const QStringList lines = loadLogWarnings(s.p);
        EXPECT_EQ(lines.count(row.line), 1) << lines.join(u'\n').toStdString();
    }
}

// What no value changes is named once with the load, however often the page is drawn and the
// answers shown: one line for one mistake.
TEST(FailingValues, EachMistakeOfTheLoadIsOneLine)
{
    const auto showTwice = [](objtest::Shown& s) { s.p.ObjectManager()->ShowAllAnswers(); };
    const Row rows[] = {
        {"a numeric format that is no format",
         document(QStringLiteral("<field name=\"f\" rule=\"numeric\" format=\"abc\"><solution><expr>~a/4</expr></solution>"
                                 "</field>"),
                  QStringLiteral("<control>f</control>")),
         showTwice, QStringLiteral("Object <f> (field), format \"abc\": not a number format (written with #, -, \".\", \",\", $, E and parentheses, as \"#.##\"): a, b, c mean nothing in it; the format \"\" is used (a whole number)")},
        {"a number-line cursor's increment that is a bare name",
         document(QStringLiteral("<numberline name=\"line\"><axis min=\"-5\" max=\"5\" tickspacing=\"1\"/></numberline>"
                                 "<nlcursor name=\"c\" graph=\"line\" increment=\"x\"><points><pt x=\"1\"/></points>"
                                 "</nlcursor>"),
                  QStringLiteral("<control>line</control><control>c</control>")),
         showTwice, QStringLiteral("Object <c> (nlcursor), increment \"x\": x is a bare name, neither a number nor a variable (a variable is written ~x); the cursor moves by 1")},
        {"a grapher's answer point that does not read",
         document(QStringLiteral("<xygraph name=\"g\"/><sdgrapher name=\"d\" graph=\"g\"><answer><object type=\"point\" "
                                 "useexpr=\"1\"><point x=\"8/(~a-\" y=\"1\"/></object></answer></sdgrapher>"),
                  QStringLiteral("<control>g</control><control>d</control>")),
         showTwice, QStringLiteral("Object <d> (sdgrapher), answer object 1 point 1 x: Error in expression: 8/(~a- invalid FactorPower near column 7")},
        {"two answers marked correct where one is chosen",
         document(QStringLiteral("<multchoice name=\"m\"><answer correct=\"1\"><rvxml><document><text>4</text></document>"
                                 "</rvxml></answer><answer><rvxml><document><text>5</text></document></rvxml></answer>"
                                 "<answer correct=\"1\"><rvxml><document><text>four</text></document></rvxml></answer>"
                                 "</multchoice>"),
                  QStringLiteral("<control>m</control>")),
         showTwice, QStringLiteral("Object <m> (multchoice), answers: answers 1 and 3 are marked correct, but only one answer can be chosen (no multianswers=\"1\"); only answer 3, the last marked, is graded as correct")},
        {"a choice past its array's end shared by two fill-ins",
         document(QStringLiteral("<fillin name=\"fi\" correct=\"1\"><choice value=\"~arr.5\"/><choice value=\"x\"/></fillin>"
                                 "<fillin name=\"fj\" choicesource=\"fi\" correct=\"1\"/>"),
                  QStringLiteral("<control>fi</control><control>fj</control>")),
         showTwice, QStringLiteral("Object <fi> (fillin), choice 0 value \"~arr.5\": Array index is out of bounds; the choice shows its text as written")},
        {"a fill-in without choices that names its correct one",
         document(QStringLiteral("<fillin name=\"fi\" correct=\"0\"/>"), QStringLiteral("<control>fi</control>")),
         showTwice, QStringLiteral("Object <fi> (fillin), choices: none is given (no <choice> element); nothing can be chosen")},
        {"a figure line's position naming no variable",
         document(QStringLiteral("<figure name=\"fig\" width=\"200\" height=\"100\"><line name=\"l\" originx=\"~zz\" "
                                 "length=\"10\"/></figure>"),
                  QStringLiteral("<control>fig</control>")),
         showTwice, QStringLiteral("Object <fig> (figure), line originx \"~zz\": not a number; 0 is used")},
        {"a number line's interval past an array's end",
         document(QStringLiteral("<numberline name=\"line\"><axis min=\"-5\" max=\"5\" tickspacing=\"1\"/><plot "
                                 "min=\"~arr.7\" max=\"2\"/></numberline>"),
                  QStringLiteral("<control>line</control>")),
         showTwice, QStringLiteral("Object <line> (NumberLine), plot 1 min: Array index is out of bounds")},
        {"a word as a numeric solution",
         document(QStringLiteral("<field name=\"f\" rule=\"numeric\"><solution><expr>\"blue\"</expr></solution></field>"),
                  QStringLiteral("<control>f</control>")),
         showTwice, QStringLiteral("Object <f> (field), solution 1: Error evaluating expression: \"blue\" Could not convert variant of type (String) into type (Double); the numeric rule cannot check an answer against it (each check reaching it tells the student so; Show Answer ends the step)")},
        {"a function given two arguments",
         document(QStringLiteral("<field name=\"f\" rule=\"numeric\"><solution><expr>sqrt(~a,2)</expr></solution></field>"),
                  QStringLiteral("<control>f</control>")),
         showTwice, QStringLiteral("Object <f> (field), solution 1: Error evaluating expression: sqrt(6,2) sqrt takes one argument; (6,2) gives two; the numeric rule cannot check an answer against it (each check reaching it tells the student so; Show Answer ends the step)")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        objtest::Shown s;
        s.showDocument(row.document.toUtf8());
        row.act(s);
        row.act(s);
        const QStringList lines = loadLogWarnings(s.p);
        EXPECT_EQ(lines, QStringList{row.line});
    }
}

namespace {

// arr2's first item divides by zero and its second reads past arr's end: each is named once
// per draw, in the words of a failed draw, whatever reads them.
const QString failingItems = QStringLiteral(
    "<array name=\"arr2\"><data expr=\"~a/(~b-3)\"/><data expr=\"~arr.5\"/><data expr=\"5\"/></array>");
const QStringList failingItemLines{
    QStringLiteral("Error in variable <arr2>: item 1 \"~a/(~b-3)\": Error evaluating expression: ~a/(~b-3) Floating "
                   "point division by zero"),
    QStringLiteral("Error in variable <arr2>: item 2 \"~arr.5\": Error evaluating expression: ~arr.5 Array index is "
                   "out of bounds"),
};

// The key object `name` shows for its correct answer.
QString keyOf(objtest::Shown& s, const QString& name)
{
    if (auto* f = qobject_cast<TTDXInputField*>(s.p.FindObject(name)))
        return f->GetShownAnswerText();
    if (auto* fi = qobject_cast<TTDXFillIn*>(s.p.FindObject(name)))
        return fi->OutputText();
    return QString();
}

// The fill-in fi's first choice (in the order written) chosen and checked.
void chooseFirst(objtest::Shown& s)
{
    auto* box = qobject_cast<TTDXFillInControl*>(s.control(QStringLiteral("fi")));
    ASSERT_NE(box, nullptr);
    box->SelectIndex(1);
    checkStep(s);
}

} // namespace

// An array item that fails for the values drawn is a failing value like any other. Where it
// decides a grade or a key, it acts as the failure of the expression reading it: nothing is
// graded (the NaN it holds is no answer, "NAN" typed is not right; the check ends as one that
// cannot grade, whose callers tell the student), the key is !!ERROR. Where it is only shown,
// it shows its NaN. Either way the author reads one line per failing item, naming the array,
// the item and its expression, and no other.
TEST(FailingValues, AnArrayItemThatFailsIsNamedOnceAndGradesNothing)
{
    const auto nothing = [](objtest::Shown&) {};
    const auto typeNan = [](objtest::Shown& s) { check(s, QStringLiteral("NAN")); };
    struct Use {
        const char* what;
        QString objects;
        QString body;
        std::function<void(objtest::Shown&)> act; // done twice
        const char* graded;                       // the object graded: nothing graded, its key !!ERROR
    };
    const auto field = [](const char* rule) {
        return QStringLiteral("<field name=\"f\" rule=\"%1\"><solution><expr>~arr2.1</expr></solution></field>")
            .arg(QLatin1String(rule));
    };
    const Use uses[] = {
        {"a text field's solution", field("text"), QStringLiteral("<control>f</control>"), typeNan, "f"},
        {"an anyform field's solution", field("anyform"), QStringLiteral("<control>f</control>"), typeNan, "f"},
        {"a numeric field's solution", field("numeric"), QStringLiteral("<control>f</control>"), typeNan, "f"},
        {"a fill-in's correct choice",
         QStringLiteral("<fillin name=\"fi\" correct=\"0\"><choice value=\"~arr2.1\"/><choice value=\"x\"/></fillin>"),
         QStringLiteral("<control>fi</control>"), chooseFirst, "fi"},
        {"a figure's text",
         QStringLiteral("<figure name=\"fig\" width=\"200\" height=\"100\"><text name=\"t\" value=\"x = ~arr2.1\"/>"
                        "</figure>"),
         QStringLiteral("<control>fig</control>"), nothing, nullptr},
        {"a pie chart's title",
         QStringLiteral("<piechart name=\"p\" title=\"Spent ~arr2.1\"><data desc=\"Rent\" value=\"1\"/></piechart>"),
         QStringLiteral("<control>p</control>"), nothing, nullptr},
        {"a timeline's value",
         QStringLiteral("<timeline name=\"t\" datarows=\"2\" datacols=\"3\"><periods label=\"Year\"><data value=\"1\"/>"
                        "<data value=\"2\"/></periods><dataseries label=\"Cash\"><data value=\"~arr2.1\"/></dataseries>"
                        "</timeline>"),
         QStringLiteral("<control>t</control>"), nothing, nullptr},
        {"the array placed whole", QString(), QStringLiteral("<control>arr2</control>"), nothing, nullptr},
    };
    for (const Use& use : uses) {
        SCOPED_TRACE(use.what);
        objtest::Shown s;
        s.showDocument(document(failingItems + use.objects, use.body).toUtf8());
        notGradedChecks = 0;
        use.act(s);
        use.act(s);
        s.p.ObjectManager()->ShowAllAnswers();
        EXPECT_EQ(loadLogWarnings(s.p), failingItemLines);
        if (use.graded) {
            const QString name = QString::fromLatin1(use.graded);
            auto* graded = s.p.FindObject(name);
            ASSERT_NE(graded, nullptr);
            EXPECT_FALSE(graded->IsCorrect());
            EXPECT_EQ(notGradedChecks, 2);
            EXPECT_EQ(keyOf(s, name), QStringLiteral("!!ERROR"));
        }
    }
}
