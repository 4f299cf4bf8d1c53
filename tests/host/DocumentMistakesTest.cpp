// What an author reads in the load log of a document with one mistake: each name that names
// nothing, each value that does not read, each object that cannot be answered and each step
// with nothing to show is named once, when the problem loads, with the object, the place in
// it and the text as written; a correct document of every kind, and every bundled example,
// gives no line. Showing the answers or drawing again adds nothing to a mistake said already,
// and the terminal shows each line of a load once.
#include "HostTestSupport.h"
#include "PlayerRun.h"

#include "expr/RIRExpression.h"
#include "graph/KvGraphFrame.h"
#include "graph/KvGraphAxis.h"
#include "objects/DisplayObjectsSupport.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QWidget>

using namespace rir;
using namespace rirtest;

namespace {

// Every line of the load log but the warnings (unknown elements, validation errors).
QStringList otherLines(TTDXProblem& p)
{
    QStringList out;
    for (const QString& line : p.LoadLog())
        if (!line.startsWith(QStringLiteral("[Warning] ")))
            out << line;
    return out;
}

// The correct answers shown, as ForceAnswer shows them.
void showAnswers(TTDXProblem& p)
{
    p.ObjectManager()->ShowAllAnswers();
}

const QString a = objtest::fixedVar(QStringLiteral("a"), 3);

QString socraticDocument(const QString& hintAttributes)
{
    return QStringLiteral("<rir><meta name=\"problemtype\" value=\"socratic\"/><objects>%1"
                          "<field name=\"f\"><solution><expr>~a+1</expr></solution></field></objects>"
                          "<windows><window name=\"w\"><step name=\"q\"><rvxml><document><control>f</control></document>"
                          "</rvxml><socratic navto=\"done\"><hint text=\"Add one\" summary=\"Add\" nav=\"help\" %2/>"
                          "</socratic></step><step name=\"help\"><rvxml><document><text>Add one to </text><control>a"
                          "</control></document>"
                          "</rvxml></step><step name=\"done\"><rvxml><document><text>Done</text></document></rvxml></step>"
                          "</window></windows><layout type=\"topbottom\"><frame window=\"w\"/></layout>"
                          "<controller><display step=\"q\"/></controller></rir>")
        .arg(a, hintAttributes);
}

// A whole document of one step showing `body`, with the objects, and `more` before its end.
QString document(const QString& objects, const QString& body, const QString& more = QString())
{
    return QStringLiteral("<rir><objects>%1</objects><windows><window name=\"w\"><step name=\"s\"><rvxml><document>%2"
                          "</document></rvxml></step></window></windows><layout type=\"topbottom\"><frame window=\"w\"/>"
                          "</layout><controller><display step=\"s\"/></controller>%3</rir>")
        .arg(objects, body, more);
}

struct Case {
    const char* name;
    QString document;
    QString logged; // the one warning of the load log
};

QString numberLine()
{
    return QStringLiteral("<numberline name=\"line\"><axis min=\"-5\" max=\"5\" tickspacing=\"1\"/></numberline>");
}

// An XY graph `g` holding `parts`, shown in the step.
QString graphDocument(const QString& parts, const QString& attributes = QString(), const QString& objects = QString())
{
    return document(QStringLiteral("<xygraph name=\"g\" %1>%2</xygraph>").arg(attributes, parts) + objects,
                    QStringLiteral("<control>g</control>"));
}

// Two data plots that cross, labelled up and down.
const QString crossingPlots =
    QStringLiteral("<plot type=\"data\" label=\"up\"><data><pt x=\"0\" y=\"0\"/><pt x=\"4\" y=\"4\"/></data></plot>"
                   "<plot type=\"data\" label=\"down\"><data><pt x=\"0\" y=\"4\"/><pt x=\"4\" y=\"0\"/></data></plot>");

QString colours()
{
    return QStringLiteral("<fillin name=\"colours\" correct=\"1\"><choice value=\"red\"/><choice value=\"blue\"/></fillin>");
}

QString array(const QString& name)
{
    return QStringLiteral("<array name=\"%1\"><data expr=\"1\"/><data expr=\"2\"/></array>").arg(name);
}

// A collection `c` of the formula fa (and `more` items) picked by `enumvar`.
QString collectionDocument(const QString& enumvar, const QString& more = QString())
{
    return document(a + QStringLiteral("<formula name=\"fa\"><expr>~a</expr></formula><collection name=\"c\" enumvar=\"%1\" "
                                       "defobj=\"fa\"><object name=\"fa\"/>%2</collection>")
                            .arg(enumvar, more),
                    QStringLiteral("<control>c</control>"));
}

// A field f whose wrong answer shows the step help, which holds `help`; only step s is shown.
QString messageStepDocument(const QString& help)
{
    return document(a + QStringLiteral("<field name=\"f\"><solution><expr>~a</expr></solution><msgwrong><display "
                                       "step=\"help\"/></msgwrong></field>"),
                    QStringLiteral("<control>f</control>"))
        .replace(QStringLiteral("</window>"),
                 QStringLiteral("<step name=\"help\"><rvxml><document>%1</document></rvxml></step></window>").arg(help));
}

// A guided problem whose step s has a detour of the steps named.
QString detourDocument(const QString& detourSteps)
{
    return document(QString(), QStringLiteral("<text>x</text>"))
        .replace(QStringLiteral("<rir>"), QStringLiteral("<rir><meta name=\"problemtype\" value=\"guided\"/>"))
        .replace(QStringLiteral("</rvxml></step>"),
                 QStringLiteral("</rvxml><detour>%1</detour></step><step name=\"more\"><rvxml><document><text>more"
                                "</text></document></rvxml></step>")
                     .arg(detourSteps));
}

} // namespace

// One mistake, one line, at load: showing the correct answers and drawing the page again
// add nothing.
TEST(DocumentMistakes, EachMistakeIsNamedOnceAtLoadWithItsPlaceAndText)
{
    const Case cases[] = {
        // Names that name nothing, wherever an expression or a text of the document holds one.
        {"a solution naming no variable",
         document(a + QStringLiteral("<field name=\"f\"><solution><expr>~zz+1</expr></solution></field>"),
                  QStringLiteral("<control>f</control>")),
         QStringLiteral("Object <f> (field), solution/expr \"~zz+1\": ~zz names no object of the problem")},
        {"a limit naming no variable (the draw it fails says nothing more)",
         document(QStringLiteral("<var name=\"c\" type=\"int\"><constraint><limits><limit type=\"ge\">1</limit>"
                                 "<limit type=\"le\">~[top_value]</limit></limits></constraint></var>"),
                  QStringLiteral("<control>c</control>")),
         QStringLiteral("Object <c> (var), constraint/limits/limit[2] \"~[top_value]\": ~[top_value] names no object of the "
                        "problem")},
        {"a chart datum naming no variable",
         document(a + QStringLiteral("<piechart name=\"p\"><data desc=\"Rent\" value=\"~a\"/><data desc=\"Food\" "
                                     "value=\"~rnt*100\"/></piechart>"),
                  QStringLiteral("<control>p</control>")),
         QStringLiteral("Object <p> (piechart), data[2] value \"~rnt*100\": ~rnt names no object of the problem")},
        {"a figure expression naming no variable",
         document(a + QStringLiteral("<figure name=\"fig\" width=\"200\" height=\"100\"><rectangle name=\"r\" "
                                     "width=\"~a*10\" height=\"~hh*10\"/></figure>"),
                  QStringLiteral("<control>fig</control>")),
         QStringLiteral("Object <fig> (figure), rectangle height \"~hh*10\": ~hh names no object of the problem")},
        {"a graph's title naming no variable",
         document(a + QStringLiteral("<xygraph name=\"g\" title=\"a = ~a, b = ~bb\"/>"), QStringLiteral("<control>g</control>")),
         QStringLiteral("Object <g> (xygraph), title \"a = ~a, b = ~bb\": ~bb names no object of the problem")},
        {"a message condition naming no variable",
         document(a + QStringLiteral("<field name=\"f\"><solution><expr>~a</expr></solution><msgwrong><expr>~resp &gt; 1"
                                     "</expr><display step=\"s\"/></msgwrong></field>"),
                  QStringLiteral("<control>f</control>")),
         QStringLiteral("Object <f> (field), msgwrong/expr \"~resp > 1\": ~resp names no object of the problem")},
        {"a step's text naming no variable",
         document(a, QStringLiteral("<text>Take </text><control>a</control><text> apples and ~pears pears.</text>")),
         QStringLiteral("Step <s>, rvxml/document/text[2] \" apples and ~pears pears.\": ~pears names no object of the "
                        "problem")},
        // A step's text shows a reference as written: its value shows through a control item.
        {"a step's text naming a variable, as a value is named in an expression",
         document(a, QStringLiteral("<text>What is ~a + 10? </text>")),
         QStringLiteral("Step <s>, rvxml/document/text \"What is ~a + 10? \": ~a is shown as written, not as its value (a "
                        "step's text puts in no values); <control>a</control> shows it")},
        {"a step's symbol naming an answer field and a variable",
         document(a + QStringLiteral("<field name=\"f\"><solution><expr>~a</expr></solution></field>"),
                  QStringLiteral("<control>f</control><tdxsym>~f = ~[a]</tdxsym>")),
         QStringLiteral("Step <s>, rvxml/document/tdxsym \"~f = ~[a]\": ~f, ~[a] are shown as written, not as their values "
                        "(a step's text puts in no values); <control>f.output</control>, <control>a</control> show "
                        "them")},
        // A control item showing a part of its object that the object does not have.
        {"a field's item naming no part of the field",
         document(a + QStringLiteral("<field name=\"f\"><solution><expr>~a</expr></solution></field>"),
                  QStringLiteral("<control>f</control><text>Your answer: </text><control>f.outptu</control>")),
         QStringLiteral("Step <s>, rvxml/document/control[2] \"f.outptu\": outptu names nothing of <f> that an item can "
                        "show")},
        {"a choice's item naming no part of the choice",
         document(QStringLiteral("<multchoice name=\"m\"><answer correct=\"1\"><rvxml><document><text>yes</text>"
                                 "</document></rvxml></answer></multchoice>"),
                  QStringLiteral("<control>m</control><control>m.hint</control>")),
         QStringLiteral("Step <s>, rvxml/document/control[2] \"m.hint\": hint names nothing of <m> that an item can show")},
        {"a variable's item naming no part of the variable",
         document(a, QStringLiteral("<control>a.valeu</control>")),
         QStringLiteral("Step <s>, rvxml/document/control \"a.valeu\": valeu names nothing of <a> that an item can show")},
        {"an essay's item naming no part of the essay",
         document(QStringLiteral("<essay name=\"e\"/>"), QStringLiteral("<control>e</control><control>e.outptu</control>")),
         QStringLiteral("Step <s>, rvxml/document/control[2] \"e.outptu\": outptu names nothing of <e> that an item can "
                        "show")},
        // A control item naming no object, in a step shown or in one shown only by a message.
        {"an item naming no object", document(a, QStringLiteral("<control>zz</control>")),
         QStringLiteral("Step <s>, rvxml/document/control \"zz\": no object of that name; the item shows nothing")},
        {"an item naming no object in a step a wrong answer shows",
         messageStepDocument(QStringLiteral("<text>Your answer was </text><control>ff.response</control>")),
         QStringLiteral("Step <help>, rvxml/document/control \"ff.response\": no object of that name; the item shows "
                        "nothing")},
        // Attributes naming an object, a list or a style that the document does not hold.
        {"a number-line cursor naming no number line",
         document(numberLine() + QStringLiteral("<nlcursor name=\"c\" graph=\"lien\"><points><pt x=\"1\"/></points>"
                                                "</nlcursor>"),
                  QStringLiteral("<control>line</control><control>c</control>")),
         QStringLiteral("Object <c> (nlcursor), graph \"lien\": no number line of that name; the cursor's points show on "
                        "no line")},
        {"an XY cursor naming no graph",
         document(QStringLiteral("<xygraph name=\"g\"/><xycursor name=\"c\" graph=\"gg\"><points><pt x=\"1\" y=\"2\"/>"
                                 "</points></xycursor>"),
                  QStringLiteral("<control>g</control><control>c</control>")),
         QStringLiteral("Object <c> (xycursor), graph \"gg\": no graph of that name; the cursor's points show on no graph")},
        {"a grapher naming no graph",
         document(QStringLiteral("<xygraph name=\"plane\"/><sdgrapher name=\"d\" graph=\"plan\"/>"),
                  QStringLiteral("<control>d</control>")),
         QStringLiteral("Object <d> (sdgrapher), graph \"plan\": no XY graph of that name; the student has no graph to "
                        "draw on")},
        {"a journal cell naming no list",
         document(QStringLiteral("<acctable name=\"j\"><columns><col/><col/></columns><rows><row><cell type=\"inputlist\" "
                                 "list=\"acct\" listitem=\"0\"/><cell type=\"inputfield\" text=\"5\"/></row></rows><lists>"
                                 "<list name=\"accounts\"><item text=\"Cash\"/></list></lists></acctable>"),
                  QStringLiteral("<control>j</control>")),
         QStringLiteral("Object <j> (acctable), cell A1 list \"acct\": no list of that name; the cell shows nothing")},
        {"a fill-in taking its choices from no fill-in",
         document(QStringLiteral("<fillin name=\"fi\" choicesource=\"colours\" correct=\"0\"><choice value=\"red\"/></fillin>"),
                  QStringLiteral("<control>fi</control>")),
         QStringLiteral("Object <fi> (fillin), choicesource \"colours\": no fill-in of that name; no choices are taken "
                        "from it")},
        {"a text style naming no style",
         document(QString(), QStringLiteral("<text textstyle=\"Bld\">Note</text>")),
         QStringLiteral("Step <s>, rvxml/document/text textstyle \"Bld\": no text style of that name; the default style is "
                        "used")},
        {"a paragraph style naming no style",
         document(QString(), QStringLiteral("<text parastyle=\"Indnt\">Note</text>")),
         QStringLiteral("Step <s>, rvxml/document/text parastyle \"Indnt\": no paragraph style of that name; the default "
                        "style is used")},
        {"a style based on no style",
         document(QString(), QStringLiteral("<text textstyle=\"Big\">Note</text>"),
                  QStringLiteral("<styles><font name=\"Big\" base=\"Hedding\" size=\"14\"/></styles>")),
         QStringLiteral("Styles, font base \"Hedding\": no text style of that name; the style starts from the defaults")},
        {"a frame naming no window", document(QString(), QStringLiteral("<text>x</text>")).replace(
                                         QStringLiteral("<frame window=\"w\"/>"), QStringLiteral("<frame window=\"wn\"/>")),
         QStringLiteral("Window <wn> referenced in layout section does not exist.")},
        {"a graph redrawn with no graph", graphDocument(QString(), QStringLiteral("graphlinks=\"plane\"")),
         QStringLiteral("Object <g> (xygraph), graphlinks \"plane\": plane names no XY graph; it is not redrawn with this "
                        "one")},
        {"an interaction linking no plot",
         graphDocument(QStringLiteral("<plot type=\"function\" label=\"f\" fx=\"x\"><interaction xaxis=\"1\" "
                                      "plotlinks=\"f,f2\"/></plot>")),
         QStringLiteral("Object <g> (xygraph), plot/interaction plotlinks \"f,f2\": f2 names no plot of this graph; the link "
                        "marks nothing")},
        {"an interaction linking a plot of no graph",
         graphDocument(QStringLiteral("<plot type=\"function\" label=\"f\" fx=\"x\"><interaction xaxis=\"1\" "
                                      "plotlinks=\"gg:f.YX\"/></plot>")),
         QStringLiteral("Object <g> (xygraph), plot/interaction plotlinks \"gg:f.YX\": gg:f.YX: gg names no XY graph; the "
                        "link marks nothing")},
        {"an interaction's parameter naming no variable",
         graphDocument(QStringLiteral("<plot type=\"function\" label=\"f\" fx=\"~a*x\"><interaction><Param varname=\"a\" "
                                      "min=\"0\" max=\"5\" inc=\"1\"/><Param varname=\"b\" min=\"0\" max=\"5\" "
                                      "inc=\"1\"/></interaction></plot>"),
                       QString(), a),
         QStringLiteral("Object <g> (xygraph), plot/interaction/Param[2] varname \"b\": no variable of that name; the "
                        "parameter has no slider")},
        {"a data graph's set naming no array",
         graphDocument(QStringLiteral("<datagraph><XSeries arrayname=\"t\"/><YSeries arrayname=\"sales\"/></datagraph>"),
                       QString(), array(QStringLiteral("t"))),
         QStringLiteral("Object <g> (xygraph), datagraph/YSeries arrayname \"sales\": no array of that name; the set is not "
                        "plotted")},
        {"a histogram counting no array",
         graphDocument(QStringLiteral("<plot type=\"histogram\" dataarray=\"hh\" showhistogram=\"1\"><data><pt x=\"0\" "
                                      "y=\"5\" fillcolor=\"clRed\" linecolor=\"clBlack\"/></data></plot>"),
                       QString(), array(QStringLiteral("h"))),
         QStringLiteral("Object <g> (xygraph), plot dataarray \"hh\": no array of that name; the histogram draws nothing")},
        {"a label where a plot crosses no plot",
         graphDocument(crossingPlots
                       + QStringLiteral("<label text=\"meet\" units=\"intersect\" plotint1=\"up\" plotint2=\"dwn\"/>")),
         QStringLiteral("Object <g> (xygraph), label plotint2 \"dwn\": no other data plot of that name; the label is not "
                        "drawn")},
        {"a collection counting by no variable", collectionDocument(QStringLiteral("aa")),
         QStringLiteral("Object <c> (collection), enumvar \"aa\": no object of that name; the collection shows \"Error "
                        "obtaining integer value of enumeration variable.\"")},
        {"a collection holding no object", collectionDocument(QStringLiteral("a"), QStringLiteral("<object name=\"fb\"/>")),
         QStringLiteral("Object <c> (collection), object[2] name \"fb\": no object of that name; the collection shows an "
                        "error when it picks it")},
        {"a detour through no step", detourDocument(QStringLiteral("<step name=\"more\"/><step name=\"mor\"/>")),
         QStringLiteral("Step <s>, detour/step[2] name \"mor\": no step of that name; the detour shows an error there and "
                        "the problem cannot be completed")},
        {"a journal cell linked to no cell",
         document(QStringLiteral("<acctable name=\"j\"><columns><col/><col/></columns><rows><row><cell type=\"inputfield\" "
                                 "text=\"5\"/><cell type=\"inputfield\" text=\"5\" links=\"A1,A9\"/></row></rows>"
                                 "</acctable>"),
                  QStringLiteral("<control>j</control>")),
         QStringLiteral("Object <j> (acctable), cell B1 links \"A1,A9\": A9 names no cell of the table; the amounts there are "
                        "not linked")},
        {"a formula's answer box naming no answer field",
         document(a + QStringLiteral("<field name=\"f\"><solution><expr>~a</expr></solution></field><formula name=\"fo\">"
                                     "<expr>x = @INPUT{f} + @INPUT{ff}</expr></formula>"),
                  QStringLiteral("<control>fo</control>")),
         QStringLiteral("Object <fo> (formula), expr \"x = @INPUT{f} + @INPUT{ff}\": @INPUT{ff} names no answer field; the "
                        "place shows the name in an empty box")},
        {"a fill-in taking its choices from a fill-in later in the document",
         document(QStringLiteral("<fillin name=\"again\" choicesource=\"colours\"><choice value=\"green\"/></fillin>") + colours(),
                  QStringLiteral("<control>again</control>")),
         QStringLiteral("Object <again> (fillin), choicesource \"colours\": fill-in <colours> comes later in the document, so "
                        "its choices are not taken; only this fill-in's own choices are offered")},
        {"a fill-in with only the choices of a fill-in later in the document, its index past them",
         document(QStringLiteral("<fillin name=\"again\" choicesource=\"colours\" correct=\"1\"/>") + colours(),
                  QStringLiteral("<control>again</control>")),
         QStringLiteral("Object <again> (fillin), choices: none is given, and fill-in <colours> comes later in the document, so "
                        "its choices are not taken; nothing can be chosen")},
        {"a graph's plot of no type",
         graphDocument(QStringLiteral("<plot type=\"function\" fx=\"x\"/><plot type=\"functon\" fx=\"x^2\"/>")),
         QStringLiteral("Object <g> (xygraph), plot[2] type \"functon\": not one of data, function, histogram, linear, "
                        "normal, parametric; the plot is not drawn")},
        {"a graph's drawn object of no type",
         graphDocument(QStringLiteral("<drawobjects><object type=\"circel\"/></drawobjects>")),
         QStringLiteral("Object <g> (xygraph), drawobjects/object type \"circel\": not one of circle, line, region, point, "
                        "parabola, triangle, rectangle, polygon, curve3, curve4, arrow1, arrow2, text; the object is not "
                        "drawn")},
        {"a fill-in taking its choices from itself",
         document(QStringLiteral("<fillin name=\"fi\" choicesource=\"fi\"><choice value=\"red\"/></fillin>"),
                  QStringLiteral("<control>fi</control>")),
         QStringLiteral("Object <fi> (fillin), choicesource \"fi\": names this fill-in itself; no choices are taken from it")},
        // Values that do not read as their kind, with what is used instead.
        {"a hint's points that are not a number", socraticDocument(QStringLiteral("points=\"ten\"")),
         QStringLiteral("Step <q>, socratic/hint points \"ten\": not a whole number; 0 is used")},
        {"a Boolean that is not yes or no",
         document(QStringLiteral("<field name=\"f\" ignorecase=\"sometimes\"><solution><expr>5</expr></solution></field>"),
                  QStringLiteral("<control>f</control>")),
         QStringLiteral("Object <f> (field), ignorecase \"sometimes\": not yes or no; no is used")},
        {"a name that is not one of its list",
         document(QStringLiteral("<field name=\"f\" commanumber=\"always\"><solution><expr>5</expr></solution></field>"),
                  QStringLiteral("<control>f</control>")),
         QStringLiteral("Object <f> (field), commanumber \"always\": not one of allowed, notallowed, required; allowed is used")},
        {"a colour that is not a colour",
         document(QStringLiteral("<piechart name=\"p\"><data desc=\"Rent\" value=\"1\" color=\"bleu\"/></piechart>"),
                  QStringLiteral("<control>p</control>")),
         QStringLiteral("Object <p> (piechart), data color \"bleu\": not a colour; clRed is used")},
        {"a graph style that is not one of its list", graphDocument(QString(), QStringLiteral("style=\"ti83\"")),
         QStringLiteral("Object <g> (xygraph), style \"ti83\": not one of normal, ti82; normal is used")},
        {"a graph title place that is not one of its list", graphDocument(QString(), QStringLiteral("titlepos=\"above\"")),
         QStringLiteral("Object <g> (xygraph), titlepos \"above\": not one of below, top; below is used")},
        {"a tick kind that is not one of its list", graphDocument(QStringLiteral("<xtick value=\"1\" type=\"mayor\"/>")),
         QStringLiteral("Object <g> (xygraph), xtick type \"mayor\": not one of none, minor, major; none is used")},
        {"an axis place that is not one of its list", graphDocument(QStringLiteral("<xaxis min=\"0\" max=\"5\" location=\"top\"/>")),
         QStringLiteral("Object <g> (xygraph), xaxis location \"top\": not one of zero, min, max; zero is used")},
        {"a label place that is not one of its list",
         graphDocument(QStringLiteral("<label text=\"P\" x=\"1\" y=\"1\" valign=\"up\"/>")),
         QStringLiteral("Object <g> (xygraph), label valign \"up\": not one of Top, Bottom, Middle; Top is used")},
        {"a plot link type that is not one of its list",
         graphDocument(QStringLiteral("<plot type=\"function\" label=\"f\" fx=\"x\"><interaction xaxis=\"1\" "
                                      "plotlinks=\"f.XZ\"/></plot>")),
         QStringLiteral("Object <g> (xygraph), plot/interaction plotlinks \"f.XZ\": f.XZ: XZ is not one of XX, YY, XY, YX; XX "
                        "is used")},
        {"a grapher's tool that is not one of its list",
         document(QStringLiteral("<xygraph name=\"plane\"/><sdgrapher name=\"d\" graph=\"plane\" toolbuttons=\"line,parabola\"/>"),
                  QStringLiteral("<control>d</control>")),
         QStringLiteral("Object <d> (sdgrapher), toolbuttons \"line,parabola\": parabola is not one of point, line, parabup, "
                        "parabside, circle, region, style; no button shows for it")},
        {"a grapher rule calling no grapher",
         document(QStringLiteral("<xygraph name=\"plane\"/><sdgrapher name=\"d\" graph=\"plane\"><reqobject name=\"L\" "
                                 "type=\"line\"/><rule><expr>@gg:L.HasSlope(2)</expr><display step=\"s\"/></rule>"
                                 "</sdgrapher>"),
                  QStringLiteral("<control>d</control>")),
         QStringLiteral("Object <d> (sdgrapher), rule/expr \"@gg:L.HasSlope(2)\": Reference to SDGrapher <gg> not found; the "
                        "rule never holds")},
        {"a grapher rule calling no object",
         document(QStringLiteral("<xygraph name=\"plane\"/><sdgrapher name=\"d\" graph=\"plane\"><reqobject name=\"L\" "
                                 "type=\"line\"/><rule><expr>@L.HasSlope(2)</expr><display step=\"s\"/></rule><rule><expr>"
                                 "@K.HasSlope(2)</expr><display step=\"s\"/></rule></sdgrapher>"),
                  QStringLiteral("<control>d</control>")),
         QStringLiteral("Object <d> (sdgrapher), rule[2]/expr \"@K.HasSlope(2)\": Object <K> not found in list of available "
                        "objects; the rule never holds")},
        {"a choice label place that is not one of its list",
         document(QStringLiteral("<multchoice name=\"m\" distpos=\"above\"><answer correct=\"1\"><rvxml><document><text>yes"
                                 "</text></document></rvxml></answer></multchoice>"),
                  QStringLiteral("<control>m</control>")),
         QStringLiteral("Object <m> (multchoice), distpos \"above\": not one of left, top; left is used")},
        {"a bar chart orientation that is not one of its list",
         document(QStringLiteral("<barchart name=\"b\" orientation=\"across\"><bar value=\"1\"/></barchart>"),
                  QStringLiteral("<control>b</control>")),
         QStringLiteral("Object <b> (BarChart), orientation \"across\": not one of vertical, horizontal; vertical is used")},
        {"a pie chart legend place that is not one of its list",
         document(QStringLiteral("<piechart name=\"p\"><data desc=\"Rent\" value=\"1\"/><legend align=\"center\"/>"
                                 "</piechart>"),
                  QStringLiteral("<control>p</control>")),
         QStringLiteral("Object <p> (piechart), legend align \"center\": not one of left, right, top, bottom; right is used")},
        {"a problem type that is not one of its list",
         document(QString(), QStringLiteral("<text>x</text>"))
             .replace(QStringLiteral("<rir>"), QStringLiteral("<rir><meta name=\"problemtype\" value=\"guide\"/>")),
         QStringLiteral("Meta <problemtype>, value \"guide\": not one of exercise, guided, sample, socratic; exercise is "
                        "used")},
        {"a currency that is not one of its list",
         document(QString(), QStringLiteral("<text>x</text>")).replace(QStringLiteral("<rir>"), QStringLiteral("<rir currency=\"peso\">")),
         QStringLiteral("Document, currency \"peso\": not one of dollar, pound, euro, yen; dollar is used")},
        {"a frame's width that is not a number",
         document(QString(), QStringLiteral("<text>x</text>")).replace(QStringLiteral("<frame window=\"w\"/>"),
                                                                      QStringLiteral("<frame window=\"w\" width=\"wide\"/>")),
         QStringLiteral("Layout, frame width \"wide\": not a whole number or percentage; 0 is used")},
        // Expressions that do not read, where what is drawn or graded with them says nothing.
        {"a number line's axis that does not read",
         document(QStringLiteral("<numberline name=\"line\"><axis min=\"-5\" max=\"5\" tickspacing=\"1/\"/></numberline>"),
                  QStringLiteral("<control>line</control>")),
         QStringLiteral("Object <line> (NumberLine), axis tick spacing: Error in expression: 1/ invalid FactorPower near "
                        "column 3")},
        {"a number line's interval end that does not read",
         document(QStringLiteral("<numberline name=\"line\"><axis min=\"-5\" max=\"5\" tickspacing=\"1\"/><plot min=\"1\" "
                                 "max=\"2\"/><plot min=\"3\" max=\"(4\"/></numberline>"),
                  QStringLiteral("<control>line</control>")),
         QStringLiteral("Object <line> (NumberLine), plot 2 max: Error in expression: (4 \")\" expected near column 3")},
        {"a graph's axis that does not read", graphDocument(QStringLiteral("<xaxis min=\"-5\" max=\"5*\" tickspacing=\"1\"/>")),
         QStringLiteral("Object <g> (xygraph), xaxis max: Error in expression: 5* invalid FactorPower near column 3")},
        {"a graph's function that does not read", graphDocument(QStringLiteral("<plot type=\"function\" fx=\"2*x+\"/>")),
         QStringLiteral("Object <g> (xygraph), plot fx: Error in expression: 2*x+ invalid FactorPower near column 5")},
        {"a tolerance that does not read",
         document(QStringLiteral("<field name=\"f\" rule=\"numeric\" tol=\"0.5%\"><solution><expr>5</expr></solution></field>"),
                  QStringLiteral("<control>f</control>")),
         QStringLiteral("Object <f> (field), tol: Error in expression: 0.5% Text after end of valid expression near "
                        "column 4")},
        {"a limit of no known type, which drops its variable",
         document(QStringLiteral("<var name=\"c\" type=\"int\"><constraint><limits><limit type=\"lte\">5</limit></limits>"
                                 "</constraint></var>"),
                  QStringLiteral("<text>x</text>")),
         QStringLiteral("Invalid type <lte> for limit constraint; object <c> (var) is left out")},
        // Objects that cannot be answered, and a step with nothing to show.
        {"a field without a solution",
         document(QStringLiteral("<field name=\"f\"><soluton><expr>5</expr></soluton></field>"), QStringLiteral("<control>f</control>")),
         QStringLiteral("Object <f> (field), solution: none is given (no <solution> element); every answer is graded as "
                        "correct")},
        {"a solution without an expression",
         document(QStringLiteral("<field name=\"f\"><solution><exr>5</exr></solution></field>"), QStringLiteral("<control>f</control>")),
         QStringLiteral("Object <f> (field), solution 1: holds no expression (no <expr> element with text); the anyform "
                        "rule cannot check an answer against it (each check reaching it tells the student so; Show Answer "
                        "ends the step)")},
        {"a multiple choice without answers",
         document(QStringLiteral("<multchoice name=\"m\"><anwser correct=\"1\"><rvxml><document><text>red</text></document>"
                                 "</rvxml></anwser></multchoice>"),
                  QStringLiteral("<control>m</control>")),
         QStringLiteral("Object <m> (multchoice), answers: none is given (no <answer> element); nothing can be chosen")},
        {"a fill-in without choices",
         document(QStringLiteral("<fillin name=\"fi\"><choise value=\"red\"/></fillin>"), QStringLiteral("<control>fi</control>")),
         QStringLiteral("Object <fi> (fillin), choices: none is given (no <choice> element); nothing can be chosen")},
        {"a number-line cursor without points",
         document(numberLine() + QStringLiteral("<nlcursor name=\"c\" graph=\"line\"><points><point x=\"1\"/></points>"
                                                "</nlcursor>"),
                  QStringLiteral("<control>line</control><control>c</control>")),
         QStringLiteral("Object <c> (nlcursor), points: none is given (no <pt> element); no answer is graded as correct")},
        {"an XY cursor without points",
         document(QStringLiteral("<xygraph name=\"g\"/><xycursor name=\"c\" graph=\"g\" startx=\"1\" starty=\"2\"/>"),
                  QStringLiteral("<control>g</control><control>c</control>")),
         QStringLiteral("Object <c> (xycursor), points: none is given (no <pt> element); no answer is graded as correct")},
        {"a cursor's point without its x",
         document(numberLine() + QStringLiteral("<nlcursor name=\"c\" graph=\"line\"><points><pt x=\"1\"/><pt value=\"2\"/>"
                                                "</points></nlcursor>"),
                  QStringLiteral("<control>line</control><control>c</control>")),
         QStringLiteral("Object <c> (nlcursor), point 2 x: none is given (no x attribute); 0 is used")},
        {"an XY cursor's point without its y",
         document(QStringLiteral("<xygraph name=\"g\"/><xycursor name=\"c\" graph=\"g\"><points><pt x=\"1\"/></points>"
                                 "</xycursor>"),
                  QStringLiteral("<control>g</control><control>c</control>")),
         QStringLiteral("Object <c> (xycursor), point 1 y: none is given (no y attribute); 0 is used")},
        {"a step without text",
         document(QString(), QString()).replace(QStringLiteral("<rvxml><document></document></rvxml>"),
                                                QStringLiteral("<rvxm><document><text>x</text></document></rvxm>")),
         QStringLiteral("Step <s>: no text (no <rvxml> element); the step shows nothing")},
        // An array's index past its end, wherever a text or an item reads it: named as in a
        // solution or a limit.
        {"a fill-in choice past its array's end",
         document(array(QStringLiteral("arr"))
                      + QStringLiteral("<fillin name=\"fi\" correct=\"1\"><choice value=\"~arr.5\"/><choice "
                                       "value=\"x\"/></fillin>"),
                  QStringLiteral("<control>fi</control>")),
         QStringLiteral("Object <fi> (fillin), choice 0 value \"~arr.5\": Array index is out of bounds; the choice shows its "
                        "text as written")},
        {"an item past its array's end", document(array(QStringLiteral("arr")), QStringLiteral("<control>arr.4</control>")),
         QStringLiteral("Object <arr> (array), item \"arr.4\": Array index is out of bounds; the item shows \"!ERROR: "
                        "arr.4\"")},
        {"a graph's title past its array's end",
         graphDocument(QString(), QStringLiteral("title=\"Sales ~arr.3\""), array(QStringLiteral("arr"))),
         QStringLiteral("Object <g> (xygraph), title: Array index is out of bounds; it is shown as written")},
        {"a fill-in's index past its one choice",
         document(QStringLiteral("<fillin name=\"fi\" correct=\"3\"><choice value=\"red\"/></fillin>"),
                  QStringLiteral("<control>fi</control>")),
         QStringLiteral("Object <fi> (fillin), correct \"3\": not the index of a choice (1 choice, counted from 0); choice "
                        "0 is taken as correct")},
        // What the student would meet in silence: an empty choice, an account no list has, an
        // axis turned round, a line of one point, a marker of no list, a message never shown, a
        // key of 1 or 0. Drawn and graded as written all the same.
        {"a fill-in's choice written as the element's text",
         document(QStringLiteral("<fillin name=\"fi\" correct=\"0\"><choice>positive</choice><choice value=\"negative\"/>"
                                 "</fillin>"),
                  QStringLiteral("<control>fi</control>")),
         QStringLiteral("Object <fi> (fillin), choice[1] \"positive\": a choice's text is its value attribute (<choice "
                        "value=\"positive\"/>), not the element's text; the choice is empty")},
        {"a journal cell's account past its list",
         document(QStringLiteral("<acctable name=\"j\"><columns><col/><col/></columns><rows><row><cell type=\"inputlist\" "
                                 "list=\"accounts\" listitem=\"7\"/><cell type=\"inputfield\" text=\"5\"/></row></rows>"
                                 "<lists><list name=\"accounts\"><item text=\"Cash\"/><item text=\"Revenue\"/><item "
                                 "text=\"Supplies\"/></list></lists></acctable>"),
                  QStringLiteral("<control>j</control>")),
         QStringLiteral("Object <j> (acctable), cell A1 listitem \"7\": not an item of list \"accounts\" (3 items, counted "
                        "from 0); the correct account is empty, and no account chosen is graded as correct")},
        {"a graph's x axis from a minimum above its maximum",
         graphDocument(QStringLiteral("<xaxis min=\"5\" max=\"-5\" tickspacing=\"1\"/><plot type=\"function\" fx=\"x\"/>")),
         QStringLiteral("Object <g> (xygraph), xaxis min \"5\" max \"-5\": the minimum is above the maximum; the axis is "
                        "drawn turned round, from 5 to -5 (a rising line looks falling)")},
        {"a number line whose ends are one number",
         document(QStringLiteral("<numberline name=\"line\"><axis min=\"-5\" max=\"-5\" tickspacing=\"1\"/></numberline>"),
                  QStringLiteral("<control>line</control>")),
         QStringLiteral("Object <line> (NumberLine), axis min \"-5\" max \"-5\": the minimum is the maximum; the line is "
                        "one point, and no other point can be placed on it")},
        {"a list marker naming no list style",
         document(QString(), QStringLiteral("<marker style=\"Nothing\"/><text>First</text>")),
         QStringLiteral("Step <s>, rvxml/document/marker style \"Nothing\": no list style of that name; the marker shows "
                        "nothing")},
        {"a field's message written as a step's",
         document(a + QStringLiteral("<field name=\"f\"><solution><expr>~a</expr></solution><msgcorrect><display "
                                     "step=\"s\"/></msgcorrect></field>"),
                  QStringLiteral("<control>f</control>")),
         QStringLiteral("Object <f> (field), msgcorrect: not one of msgright, msgwrong, defmsgwrong; the message is skipped, "
                        "and the steps it displays are not shown by it")},
        {"a numeric field whose solution is a comparison",
         document(a + QStringLiteral("<field name=\"f\" rule=\"numeric\"><solution><expr>~a*2 &gt; ~a</expr></solution>"
                                     "</field>"),
                  QStringLiteral("<control>f</control>")),
         QStringLiteral("Object <f> (field), solution 1 \"~a*2 > ~a\": a comparison, not a number; the numeric rule takes its "
                        "truth as the answer (1 when it holds, else 0)")},
        // Lines that point where the mistake is: the style section that leaves the text no
        // style, the attribute a display names its step with.
        {"a step's style section holding only a list style",
         document(QString(), QStringLiteral("<text>x</text>"))
             .replace(QStringLiteral("<rvxml><document>"),
                      QStringLiteral("<rvxml><style><list name=\"Steps\"><marker type=\"decimal\"/></list></style>"
                                     "<document>")),
         QStringLiteral("Error in the text of step <s>: its style section (rvxml/style) replaces every style and holds no "
                        "text style and no paragraph style (no <font> or <para> element), so its text has none to use (List "
                        "index out of bounds (0))")},
        {"a message's display with a misspelled step attribute",
         document(a + QStringLiteral("<field name=\"f\"><solution><expr>~a</expr></solution><msgwrong><display "
                                     "stepp=\"s\"/></msgwrong></field>"),
                  QStringLiteral("<control>f</control>")),
         QStringLiteral("Object <f> (field), msgwrong, display stepp=\"s\": no step attribute; the display shows no step")},
        {"the controller's display with a misspelled step attribute",
         document(QString(), QStringLiteral("<text>x</text>"))
             .replace(QStringLiteral("<controller><display step=\"s\"/>"),
                      QStringLiteral("<controller><display step=\"s\"/><display stepp=\"more\"/>")),
         QStringLiteral("Controller, display stepp=\"more\": no step attribute; nothing is shown there")},
        // What the student would otherwise meet in silence: no step shown, a formula shown as
        // an error, hints never offered, an empty choice, a plot not drawn, a message never
        // shown, a step never asked, a constraint not made, an axis without ticks.
        {"no controller",
         document(QString(), QStringLiteral("<text>x</text>"))
             .replace(QStringLiteral("<controller><display step=\"s\"/></controller>"), QString()),
         QStringLiteral("Controller: none is given (no <controller> element); no step is shown, and the problem is "
                        "complete at once")},
        {"a formula whose braces do not close",
         document(a + QStringLiteral("<formula name=\"fo\"><expr>x^{2 + ~a</expr></formula>"),
                  QStringLiteral("<control>fo</control>")),
         QStringLiteral("Object <fo> (formula), expr: Error in expression: x^{2 + ~a \"}\" expected near column 10; the formula "
                        "shows !!ERROR")},
        {"socratic hints in a problem that is not socratic",
         socraticDocument(QStringLiteral("points=\"10\""))
             .replace(QStringLiteral("<meta name=\"problemtype\" value=\"socratic\"/>"), QString()),
         QStringLiteral("Step <q>, socratic: the problem is not socratic (no <meta name=\"problemtype\" "
                        "value=\"socratic\"/>); its hints are never offered")},
        {"a fill-in's choice written in another attribute",
         document(QStringLiteral("<fillin name=\"fi\" correct=\"0\"><choice text=\"positive\"/><choice "
                                 "value=\"negative\"/></fillin>"),
                  QStringLiteral("<control>fi</control>")),
         QStringLiteral("Object <fi> (fillin), choice[1] text \"positive\": a choice's text is its value attribute (<choice "
                        "value=\"positive\"/>); the choice is empty")},
        {"a function plot whose function is written in another attribute",
         graphDocument(QStringLiteral("<plot type=\"function\" f=\"x^2\"/>")),
         QStringLiteral("Object <g> (xygraph), plot fx: none is given (no fx attribute; f=\"x^2\" is written); the plot is "
                        "not drawn")},
        {"a message condition that does not read",
         document(a + QStringLiteral("<field name=\"f\"><solution><expr>~a</expr></solution><msgwrong><expr>~f.response "
                                     "&gt;</expr><display step=\"s\"/></msgwrong></field>"),
                  QStringLiteral("<control>f</control>")),
         QStringLiteral("Object <f> (field), msgwrong/expr \"~f.response >\": Error in expression: ~f.response > invalid "
                        "Expression near column 14; the message is never shown")},
        {"a message condition comparing by a misspelled rule",
         document(QStringLiteral("<field name=\"f\" rule=\"text\"><solution><expr>\"blue\"</expr></solution><msgwrong><expr>"
                                 "SYMEQ(\"~f.response\", \"bleu\", \"txet\")</expr><display step=\"s\"/></msgwrong></field>"),
                  QStringLiteral("<control>f</control>")),
         QStringLiteral("Object <f> (field), msgwrong/expr \"SYMEQ(\"~f.response\", \"bleu\", \"txet\")\": \"txet\" is not an "
                        "answer rule (one of anyform, similarform, exact, text, reducednum, numeric, numericfrac, "
                        "numericmult, noevalfrac, noreducefrac, nodecimalequiv); the message is never shown")},
        {"a step's message outside any step",
         document(a + QStringLiteral("<field name=\"f\"><solution><expr>~a</expr></solution></field>"),
                  QStringLiteral("<control>f</control>"))
             .replace(QStringLiteral("<window name=\"w\">"),
                      QStringLiteral("<window name=\"w\"><msgcorrect><display step=\"s\"/></msgcorrect>")),
         QStringLiteral("[Unknown Element]\nmsgcorrect")},
        {"a step with an answer box that nothing shows",
         document(a + QStringLiteral("<field name=\"f\"><solution><expr>~a</expr></solution></field>"),
                  QStringLiteral("<text>x</text>"))
             .replace(QStringLiteral("</window>"),
                      QStringLiteral("<step name=\"ask\"><rvxml><document><control>f</control></document></rvxml></step>"
                                     "</window>")),
         QStringLiteral("Step <ask>, rvxml/document/control \"f\": the answer box of <f>, in a step that no display of the "
                        "controller and no message shows; the problem completes without asking it")},
        {"a relative prime written as an attribute",
         document(QStringLiteral("<var name=\"c\" type=\"int\"><constraint rprime=\"6\"><limits><limit "
                                 "type=\"ge\">2</limit><limit type=\"le\">20</limit></limits></constraint></var>"),
                  QStringLiteral("<control>c</control>")),
         QStringLiteral("Object <c> (var), constraint rprime \"6\": an attribute, where the element is meant "
                        "(<rprime>6</rprime>); the value is not kept relatively prime to it")},
        {"an axis whose ticks are 0 apart",
         graphDocument(QStringLiteral("<xaxis min=\"-5\" max=\"5\" tickspacing=\"0\"/>")),
         QStringLiteral("Object <g> (xygraph), xaxis tickspacing \"0\": not above 0; the axis has no ticks or grid lines "
                        "between its ends")},
        // Lines that name the element and the attribute where the mistake stands, once.
        {"a histogram's bar without its fill colour, which drops its graph",
         graphDocument(QStringLiteral("<plot type=\"histogram\" showhistogram=\"1\"><data><pt x=\"0\" y=\"5\" "
                                      "linecolor=\"clBlack\"/></data></plot>")),
         QStringLiteral("Object <g> (xygraph), plot/data/pt fillcolor: none is given (no fillcolor attribute); object <g> "
                        "(xygraph) is left out")},
        {"a journal cell's account written as its name",
         document(QStringLiteral("<acctable name=\"j\"><columns><col/><col/></columns><lists><list name=\"accounts\"><item "
                                 "text=\"Cash\"/><item text=\"Supplies\"/></list></lists><rows><row><cell type=\"inputlist\" "
                                 "list=\"accounts\" listitem=\"Supplies\"/><cell type=\"inputfield\" text=\"5\"/></row>"
                                 "</rows></acctable>"),
                  QStringLiteral("<control>j</control>")),
         QStringLiteral("Object <j> (acctable), cell A1 listitem \"Supplies\": not a whole number (an item of a list is "
                        "named by its place, counted from 0: Supplies is 1); the correct account is empty, and no account "
                        "chosen is graded as correct")},
        {"a point cursor's start that does not read",
         document(QStringLiteral("<xygraph name=\"g\"/><xycursor name=\"c\" graph=\"g\" startx=\"O\" starty=\"2\"><points>"
                                 "<pt x=\"1\" y=\"2\"/></points></xycursor>"),
                  QStringLiteral("<control>g</control><control>c</control>")),
         QStringLiteral("Object <c> (xycursor), startx \"O\": O is a bare name, neither a number nor a variable (a variable is "
                        "written ~O); the cursor's start cannot be worked out (the point starts at 0, 0)")},
        {"a limit whose type attribute is misspelled",
         document(QStringLiteral("<var name=\"p\" type=\"int\"><constraint><limits><limit tpye=\"ge\">2</limit><limit "
                                 "type=\"le\">9</limit></limits></constraint></var><field name=\"f\" rule=\"numeric\">"
                                 "<solution><expr>~p+1</expr></solution></field>"),
                  QStringLiteral("<text>Add one to </text><control>p</control><control>f</control>")),
         QStringLiteral("Object <p> (var), constraint/limits/limit[1] type: none is given (no type attribute; tpye=\"ge\" is "
                        "written); object <p> (var) is left out")},
        {"no layout",
         document(QString(), QStringLiteral("<text>x</text>"))
             .replace(QStringLiteral("<layout type=\"topbottom\"><frame window=\"w\"/></layout>"), QString()),
         QStringLiteral("Layout: none is given (no <layout> element); no window is shown, so no step can be")},
        {"a journal amount that does not read",
         document(objtest::fixedVar(QStringLiteral("amt"), 4)
                      + QStringLiteral("<acctable name=\"j\"><columns><col/><col/></columns><rows><row><cell "
                                       "type=\"inputlist\" list=\"accounts\" listitem=\"0\"/><cell type=\"inputfield\" "
                                       "text=\"~amt*5O\"/></row></rows><lists><list name=\"accounts\"><item "
                                       "text=\"Cash\"/></list></lists></acctable>"),
                  QStringLiteral("<control>j</control>")),
         QStringLiteral("Object <j> (acctable), cell B1 text \"~amt*5O\": O is a bare name, neither a number nor a variable "
                        "(a variable is written ~O); the amount cannot be worked out")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        objtest::Shown s;
        s.showDocument(c.document.toUtf8());
        // A line of its own words, or an element the document may not hold there.
        const QStringList logged = c.logged.startsWith(u'[') ? c.logged.split(u'\n')
                                                               : QStringList{QStringLiteral("[Warning] ") + c.logged};
        EXPECT_EQ(s.p.LoadLog(), logged);
        // Answers shown, the page drawn again, new numbers and answers shown again: what fails
        // for the mistake (the answer of a solution naming nothing, a chart's datum, a draw)
        // says nothing more.
        showAnswers(s.p);
        s.p.Redisplay(&s.panel);
        ASSERT_TRUE(s.p.RegenerateValues());
        s.p.Display(&s.panel);
        showAnswers(s.p);
        EXPECT_EQ(s.p.LoadLog(), logged);
    }
}

// A graph whose title and axis maximum read past an array's end: each is named once, the
// maximum as a number setting is, at each draw; the graph is drawn all the same, its title as
// written.
TEST(DocumentMistakes, AGraphsTitleAndAxisPastAnArraysEndAreEachNamed)
{
    objtest::Shown s;
    s.showDocument(graphDocument(QStringLiteral("<xaxis min=\"0\" max=\"~arr.5\" tickspacing=\"1\" title=\"t ~arr.4\"/>"),
                                 QStringLiteral("title=\"Sales ~arr.3\""), array(QStringLiteral("arr")))
                       .toUtf8());
    EXPECT_EQ(loadLogWarnings(s.p),
              (QStringList{QStringLiteral("Object <g> (xygraph), xaxis title: Array index is out of bounds; it is shown as "
                                          "written"),
                           QStringLiteral("Object <g> (xygraph), title: Array index is out of bounds; it is shown as written"),
                           QStringLiteral("Object <g> (xygraph), xaxis max: Array index is out of bounds")}));
    auto* graph = dynamic_cast<TKvCustomGraph*>(s.control(QStringLiteral("g")));
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->AxisX().Title(), QStringLiteral("t ~arr.4"));
}

// Two variables drawn through each other are one mistake: one line for the circle at each
// draw, whichever variable the draw meets first; a third variable drawn from one of them says
// nothing of its own.
TEST(DocumentMistakes, VariablesDrawnThroughEachOtherAreOneLine)
{
    const auto limited = [](const char* name, const char* low) {
        return QStringLiteral("<var name=\"%1\" type=\"int\"><constraint><limits><limit type=\"ge\">%2</limit>"
                              "<limit type=\"le\">9</limit></limits></constraint></var>")
            .arg(QString::fromLatin1(name), QString::fromLatin1(low));
    };
    objtest::Shown s;
    s.show(limited("p", "~q") + limited("q", "~p") + limited("t", "~p+1"),
           QStringLiteral("<control>p</control><control>q</control><control>t</control>"));
    const QStringList circle = {QStringLiteral("Error in variable <p>: Error evaluating expression: ~q Error evaluating "
                                               "expression: ~p Circular reference evalulating variable <p>")};
    EXPECT_EQ(loadLogWarnings(s.p), circle);
    // Each new draw says the same one line.
    ASSERT_TRUE(s.p.RegenerateValues());
    s.p.Display(&s.panel);
    const QStringList all = loadLogWarnings(s.p);
    EXPECT_GT(all.size(), 1);
    EXPECT_EQ(all.count(circle.first()), all.size()) << all.join(u'\n').toStdString();
}

// An item naming no object in a step shown only by a wrong answer is named at load; showing
// the step then adds no line.
TEST(DocumentMistakes, AStepShownLaterSaysNothingTheLoadSaidOfItsItems)
{
    objtest::Shown s;
    s.showDocument(messageStepDocument(QStringLiteral("<control>zz</control>")).toUtf8());
    const QStringList atLoad = {
        QStringLiteral("Step <help>, rvxml/document/control \"zz\": no object of that name; the item shows nothing")};
    EXPECT_EQ(loadLogWarnings(s.p), atLoad);
    s.p.ShowStep(QStringLiteral("help"), QString(), false);
    ASSERT_EQ(s.p.CurrentStep(), s.p.FindStep(QStringLiteral("help")));
    EXPECT_EQ(loadLogWarnings(s.p), atLoad);
    EXPECT_TRUE(otherLines(s.p).isEmpty()) << otherLines(s.p).join(u'\n').toStdString();
}

// A correct document of every kind of object, with the names, styles and values a document
// may hold in every form, and every bundled example: no line.
TEST(DocumentMistakes, CorrectDocumentsOfEveryKindAndTheExamplesNameNothing)
{
    const QString symbolic =
        QStringLiteral("<var name=\"s\" type=\"symbolic\"><constraint><incl><expr>3*x+1</expr></incl></constraint></var>");
    const QStringList documents = {
        // References in every form: bracketed, with a property, a beginning that names an
        // object (~ab is a's text and "b"), in a condition, a limit, a message and a chart's
        // text; a step's text showing values through control items, and tildes before no name.
        document(a + symbolic + colours()
                     + QStringLiteral("<var name=\"b\" type=\"int\"><constraint><cond>~a &gt; 1</cond><limits>"
                                      "<limit type=\"ge\">~[a]</limit><limit type=\"le\">~a+5</limit></limits>"
                                      "</constraint></var>"
                                      "<field name=\"f\" rule=\"numeric\" tol=\"0.01\" ignorecase=\"no\" allsolutions=\"true\">"
                                      "<solution><expr>~[a]+~b</expr></solution><msgwrong><expr>~f.response &gt; ~ab"
                                      "</expr><display step=\"s\"/></msgwrong></field>"
                                      "<fillin name=\"again\" choicesource=\"colours\" correct=\"0\"/>"
                                      "<piechart name=\"p\"><data desc=\"A\" value=\"~a\" color=\"clBlue\"/>"
                                      "<data desc=\"B ~[b] ~s.eq\" value=\"~b\" color=\"$00C08040\"/></piechart>"),
                 QStringLiteral("<text textstyle=\"Bold\">Use </text><control>a</control><text parastyle=\"Indent\">"
                                "~5 and ~ alone.</text><control>f</control><control>colours</control>"
                                "<control>again</control><control>p</control><control>f.output</control>"
                                "<control>f.Response</control><control>again.output</control><control>s.eq</control>"
                                "<control>p.x</control>")),
        // A style of the document's own, based on one of the host's, and a step that only
        // clears its frame.
        document(QString(), QStringLiteral("<text textstyle=\"Big\" parastyle=\"Wide\">Note</text>"),
                 QStringLiteral("<styles><font name=\"Big\" base=\"Heading\" size=\"14\" bold=\"yes\"/>"
                                "<para name=\"Wide\" base=\"Indent\" keepwithnext=\"1\"/></styles>"))
            .replace(QStringLiteral("</window>"), QStringLiteral("<step name=\"blank\" clear=\"1\"/></window>")),
        // Cursors, a grapher and a journal naming what the document holds.
        document(numberLine()
                     + QStringLiteral("<xygraph name=\"g\"/><nlcursor name=\"c\" graph=\"line\" show=\"1\"><points>"
                                      "<pt x=\"1\"/></points></nlcursor><xycursor name=\"xc\" graph=\"g\"><points>"
                                      "<pt x=\"1\" y=\"2\"/></points></xycursor><sdgrapher name=\"d\" graph=\"g\"/>"
                                      "<acctable name=\"j\"><columns><col/><col/></columns><rows><row><cell "
                                      "type=\"inputlist\" list=\"accounts\" listitem=\"0\"/><cell type=\"inputfield\" "
                                      "text=\"5\"/></row></rows><lists><list name=\"accounts\"><item text=\"Cash\"/>"
                                      "</list></lists></acctable><multchoice name=\"m\"><answer correct=\"1\"><rvxml>"
                                      "<document><text>yes</text></document></rvxml></answer></multchoice>"),
                 QStringLiteral("<control>line</control><control>c</control><control>g</control><control>xc</control>"
                                "<control>d</control><control>j</control><control>m</control><control>m.response</control>"
                                "<control>c.output</control><control>j.output</control>")),
        socraticDocument(QStringLiteral("points=\"10\" link=\"1\"")),
        // Every name given before what it names: a graph's links, an interaction's links and
        // parameter, a data graph's sets, a histogram, a label where two plots cross, a
        // collection, a formula's answer box; the words of every list in each case they take.
        document(QStringLiteral("<xygraph name=\"g\" graphlinks=\"h\" style=\"TI82\" titlepos=\"top\"><xaxis min=\"0\" "
                                "max=\"5\" location=\"MIN\"/><xtick value=\"1\" type=\"minor\" align=\"left\"/>"
                                "<plot type=\"function\" label=\"f\" fx=\"~k*x\"><interaction xaxis=\"1\" "
                                "plotlinks=\"f,h:hf.yx\"><Param varname=\"k\" min=\"0\" max=\"5\" inc=\"1\"/></interaction>"
                                "</plot><plot type=\"histogram\" dataarray=\"data\" showhistogram=\"1\"><data><pt x=\"0\" "
                                "y=\"5\" fillcolor=\"clRed\" linecolor=\"clBlack\"/></data></plot>")
                     + crossingPlots
                     + QStringLiteral("<label text=\"meet\" units=\"Intersect\" plotint1=\"up\" plotint2=\"down\" "
                                      "valign=\"middle\"/><datagraph><XSeries arrayname=\"years\"/><YSeries "
                                      "arrayname=\"data\"/></datagraph></xygraph>"
                                      "<xygraph name=\"h\" style=\"normal\" titlepos=\"below\"><plot type=\"function\" "
                                      "label=\"hf\" fx=\"x\"/></xygraph>"
                                      "<collection name=\"c\" enumvar=\"k\" defobj=\"fo\"><object name=\"fo\"/></collection>"
                                      "<formula name=\"fo\"><expr>x = @INPUT{f}</expr></formula>"
                                      "<multchoice name=\"m\" distpos=\"top\" distalignment=\"centerleft\"><answer "
                                      "correct=\"1\"><rvxml><document><text>yes</text></document></rvxml></answer></multchoice>"
                                      "<barchart name=\"b\" orientation=\"horizontal\"><bar value=\"1\"/></barchart>")
                     + array(QStringLiteral("years")) + array(QStringLiteral("data")) + objtest::fixedVar(QStringLiteral("k"), 2)
                     + QStringLiteral("<field name=\"f\"><solution><expr>~k</expr></solution></field>"),
                 QStringLiteral("<control>g</control><control>h</control><control>c</control><control>m</control>"
                                "<control>b</control>")),
        // Graphers whose rules call their required objects, a line drawn from a labelled plot
        // and an object of a grapher later in the document.
        document(QStringLiteral("<xygraph name=\"plane\"><plot type=\"function\" label=\"f\" fx=\"x\"/></xygraph>"
                                "<sdgrapher name=\"d\" graph=\"plane\" toolbuttons=\"Point,line\"><reqobject name=\"L\" "
                                "type=\"line\"/><rule><expr>@L.HasSlope(2) and @e:M.HasSlope(1)</expr><display step=\"s\"/>"
                                "</rule><rule><expr>@f.PassesThrough((0,0))</expr><display step=\"s\"/></rule></sdgrapher>"
                                "<xygraph name=\"plane2\"/><sdgrapher name=\"e\" graph=\"plane2\"><reqobject name=\"M\" "
                                "type=\"line\"/></sdgrapher>"),
                 QStringLiteral("<control>d</control><control>e</control>")),
        // Plots of every kind drawn with expressions, axes, a drawn object, a number line's
        // intervals and a step shown only by a wrong answer.
        graphDocument(QStringLiteral("<xaxis min=\"-~a\" max=\"~a*2\" tickspacing=\"1\"/><yaxis min=\"-5\" max=\"5\" "
                                     "tickspacing=\"0.5\" enlargedticks=\"1\" tickspacingenlarged=\"1\"/>"
                                     "<plot type=\"function\" fx=\"~a*x^2-1\" customlimits=\"1\" min=\"-1\" max=\"~a\"/>"
                                     "<plot type=\"parametric\" xt=\"cos(t)\" yt=\"sin(t)\" min=\"0\" max=\"6.28\"/>"
                                     "<plot type=\"linear\" a=\"1\" b=\"-2\" c=\"~a\"/><drawobjects><object type=\"Point\" "
                                     "x=\"1\" y=\"1\"/></drawobjects>"),
                      QString(), a + numberLine().replace(QStringLiteral("</numberline>"),
                                                          QStringLiteral("<plot min=\"-~a\" max=\"~a+1\"/></numberline>"))),
        messageStepDocument(QStringLiteral("<text>Add </text><control>a</control><control>f.output</control>")),
        // A detour through steps of the problem, and a fill-in taking the choices of one read
        // before it.
        detourDocument(QStringLiteral("<step name=\"more\"/>")),
        document(colours() + QStringLiteral("<fillin name=\"again\" choicesource=\"colours\"><choice value=\"green\"/>"
                                            "</fillin>"),
                 QStringLiteral("<control>again</control>")),
    };
    for (const QString& doc : documents) {
        SCOPED_TRACE(doc.left(200).toStdString());
        objtest::Shown s;
        s.showDocument(doc.toUtf8());
        showAnswers(s.p);
        EXPECT_TRUE(s.p.LoadLog().isEmpty()) << s.p.LoadLog().join(u'\n').toStdString();
    }
    const QDir examples(QStringLiteral(RIR_SOURCE_DIR "/examples"));
    const QStringList files = examples.entryList({QStringLiteral("*.xml")}, QDir::Files);
    ASSERT_GE(files.size(), 10);
    for (const QString& file : files) {
        // The lists: the bundled assignment and the sample test.
        if (file == u"assignment.xml" || file == u"test.xml")
            continue;
        SCOPED_TRACE(file.toStdString());
        objtest::Shown s;
        s.p.LoadFromFile(examples.filePath(file));
        s.p.Display(&s.panel);
        showAnswers(s.p);
        EXPECT_TRUE(s.p.LoadLog().isEmpty()) << s.p.LoadLog().join(u'\n').toStdString();
    }
}

// What fails where an answer is worked out says nothing the load said: a draw that failed, a
// text that does not read (said with the same column as at load, its values put in or not),
// a solution without an expression. A failure of its own (a division by zero) is said once.
TEST(DocumentMistakes, WhatFailsLaterSaysNothingTheLoadSaid)
{
    objtest::Shown s;
    s.show(a
               + QStringLiteral("<var name=\"c\" type=\"int\"><constraint><limits><limit type=\"ge\">10</limit>"
                                "<limit type=\"le\">5</limit></limits></constraint></var>"
                                "<field name=\"uses\" rule=\"numeric\"><solution><expr>~c+1</expr></solution></field>"
                                "<field name=\"empty\"><solution><exr>5</exr></solution></field>"
                                "<field name=\"zero\" rule=\"numeric\"><solution><expr>1/(~a-3)</expr></solution></field>")
               + numberLine()
               + QStringLiteral("<nlcursor name=\"nc\" graph=\"line\" show=\"1\"><points><pt x=\"~a/\"/></points></nlcursor>"),
           QStringLiteral("<control>c</control><control>uses</control><control>empty</control><control>zero</control>"
                          "<control>line</control><control>nc</control>"));
    const QStringList atLoad = loadLogWarnings(s.p);
    ASSERT_EQ(atLoad.size(), 3) << atLoad.join(u'\n').toStdString();
    EXPECT_EQ(atLoad[0], QStringLiteral("Object <empty> (field), solution 1: holds no expression (no <expr> element with "
                                        "text); the anyform rule cannot check an answer against it (each check reaching "
                                        "it tells the student so; Show Answer ends the step)"));
    EXPECT_EQ(atLoad[1], QStringLiteral("Object <nc> (nlcursor), point 1 x: Error in expression: ~a/ invalid FactorPower "
                                        "near column 4"));
    EXPECT_EQ(atLoad[2], QStringLiteral("Error in variable <c>: Maximum and minimum constraints conflict for variable <c>"));

    // The cursor's answer cannot be worked out: it is shown as not worked out, and the load
    // said why.
    EXPECT_NO_THROW(s.p.ObjectManager()->ShowAllAnswers());
    const QStringList afterwards = loadLogWarnings(s.p);
    ASSERT_EQ(afterwards.size(), 4) << afterwards.join(u'\n').toStdString();
    EXPECT_TRUE(afterwards[3].startsWith(QStringLiteral("Object <zero> (field), solution 1: Error evaluating expression: ")))
        << afterwards[3].toStdString();
}

// Where the values put into a text make it unreadable, the error quotes the text as written
// and, with its values, the text the column counts in.
TEST(DocumentMistakes, AnExpressionsColumnCountsInTheTextQuoted)
{
    objtest::Shown s;
    s.show(QStringLiteral("<var name=\"s\" type=\"text\"><constraint><incl><expr>\"4*\"</expr></incl></constraint></var>"
                          "<field name=\"f\" rule=\"numeric\"><solution><expr>~s+1</expr></solution></field>"),
           QStringLiteral("<control>f</control>"));
    EXPECT_TRUE(loadLogWarnings(s.p).isEmpty()) << loadLogWarnings(s.p).join(u'\n').toStdString();
    TTDXExpression e = TTDXExpression::CreateSubstituting(&s.p);
    e.SetText(QStringLiteral("~s+1"));
    QString raised;
    try {
        e.Parse();
    } catch (const std::exception& ex) {
        raised = QString::fromUtf8(ex.what());
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Error in expression: ~s\\+1 \\(with its values: 4\\*\\+1\\)\\r\\n.* near "
                                                  "column 3$"))
                    .match(raised)
                    .hasMatch())
        << raised.toStdString();
}

// A plot's expression nested past what the expression reader takes is named once at load by
// its reason, its text quoted by its beginning (the log puts a blank for the line break); shown, it says nothing more (each sample of
// the curve fails at once, the text not read again). One level less reads and draws.
TEST(DocumentMistakes, APlotNestedPastTheReadersLimitIsNamedByItsReason)
{
    QFile example(QStringLiteral(RIR_SOURCE_DIR "/examples/function-graph.xml"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    const QByteArray doc = example.readAll();
    const auto nested = [&doc](const QByteArray& fx) {
        return QByteArray(doc).replace("fx=\"~a*(x-~h)^2+~k\"", "fx=\"" + fx + "\"");
    };
    const auto around = [](int levels, const QByteArray& open, const QByteArray& inner) {
        return open.repeated(levels) + inner + QByteArray(levels, ')');
    };
    struct Row {
        const char* what;
        QByteArray fx;
        bool reads;
    };
    const Row rows[] = {
        {"199 levels around ~h", "~a*(x-" + around(198, "(", "~h") + ")^2+~k", false},
        {"199 sums", around(199, "(x+", "1"), false},
        {"197 levels around ~h", "~a*(x-" + around(196, "(", "~h") + ")^2+~k", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TTDXProblem p;
        p.LoadFromBytes(nested(row.fx));
        QWidget display;
        display.resize(800, 600);
        p.Display(&display);
        const QStringList lines = loadLogWarnings(p);
        if (row.reads) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
            continue;
        }
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        const QString prefix = QStringLiteral("Object <parabola> (xygraph), plot fx: Error in expression: ");
        EXPECT_TRUE(lines[0].startsWith(prefix + QString::fromLatin1(row.fx.left(60)) + QStringLiteral("... ")))
            << lines[0].toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("\\.\\.\\. Expression is nested too deeply near column \\d+$"))
                        .match(lines[0])
                        .hasMatch())
            << lines[0].toStdString();
        EXPECT_LT(lines[0].size(), 200);
    }
}

// The player prints each line of a load once, as a load log line after the problem loaded
// (none goes to the error output then); a line found later goes to the error output once; the
// member that met them finishes its work.
TEST(DocumentMistakes, ThePlayerSaysEachLineOnceInOnePlace)
{
    QTemporaryDir dir;
    const QString file = writeFile(
        dir, QStringLiteral("mistakes.xml"),
        document(a
                     + QStringLiteral("<var name=\"c\" type=\"int\"><constraint><limits><limit type=\"ge\">10</limit>"
                                      "<limit type=\"le\">5</limit></limits></constraint></var>"
                                      "<field name=\"zero\" rule=\"numeric\"><solution><expr>1/(~a-3)</expr></solution>"
                                      "</field>")
                     + numberLine()
                     + QStringLiteral("<nlcursor name=\"nc\" graph=\"line\" show=\"1\"><points><pt x=\"~a/\"/></points>"
                                      "</nlcursor><nlcursor name=\"lost\" graph=\"lien\"><points><pt x=\"1\"/></points>"
                                      "</nlcursor>"),
                 QStringLiteral("<control>c</control><control>zero</control><control>line</control><control>nc</control>"
                                "<control>lost</control>"))
            .toUtf8());
    const PlayerRun run = runPlayer({QStringLiteral("Source=") + file}, QString(), {}, QByteArrayLiteral("ForceAnswer()\nquit\n"));
    const QStringList logged = run.lines.filter(QRegularExpression(QStringLiteral("^load log: ")));
    const QStringList expected = {
        QStringLiteral("load log: [Warning] Object <nc> (nlcursor), point 1 x: Error in expression: ~a/ invalid FactorPower "
                       "near column 4"),
        QStringLiteral("load log: [Warning] Object <lost> (nlcursor), graph \"lien\": no number line of that name; the "
                       "cursor's points show on no line"),
        QStringLiteral("load log: [Warning] Error in variable <c>: Maximum and minimum constraints conflict for variable <c>"),
    };
    EXPECT_EQ(logged, expected) << run.lines.join(u'\n').toStdString();
    // Not said in the error output as well; what ForceAnswer meets is, once.
    const QStringList errors = run.errors.split(u'\n').filter(QStringLiteral("Object <"));
    EXPECT_EQ(errors.size(), 1) << run.errors.toStdString();
    EXPECT_TRUE(errors.value(0).startsWith(QStringLiteral("Object <zero> (field), solution 1: Error evaluating expression: ")))
        << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains(QStringLiteral("Error in variable <c>"))) << run.errors.toStdString();
    // The member finishes the step, its failures said above.
    EXPECT_TRUE(run.lines.contains(QStringLiteral("ForceAnswer: done"))) << run.lines.join(u'\n').toStdString();
}
