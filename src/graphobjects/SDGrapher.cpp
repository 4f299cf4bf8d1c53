// The student-drawing grapher's document form, review data, object calls and grading. Its
// controls and windows are in SDGrapherControls.cpp.
#include "graphobjects/SDGrapher.h"

#include "expr/RIRExpression.h"
#include "graph/FormGraphPalette.h"
#include "graphobjects/GrapherShapes.h"
#include "graphobjects/RIRXYGraph.h"
#include "graphobjects/RIRXYPlotData.h"
#include "graphobjects/SDGrapherPolylines.h"
#include "graphobjects/XYAuxGrapher.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/StringListUtils.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/DocumentReading.h"
#include "problem/RIRElement.h"
#include "problem/RIRProblem.h"

#include <QRegularExpression>
#include <QScopedValueRollback>
#include <exception>

#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>

namespace rir {

namespace {

// The color given to each arrow1 and arrow2 object that ReadEditObjects creates. It is set before
// the object's own ReadXML runs.
constexpr TColor ArrowColor = 255; // red

// While the load checks the rules of graphers: a labelled plot stands for the line drawn
// from it, which is made only when the values are there.
thread_local bool checkingNamesOnly = false;

// Switches a grapher's current objects for one count and restores them, also on failure.
class CurrentObjectsScope {
public:
    // The list must outlive the scope. FindObject searches *CurrentObjects first, so rules
    // evaluated inside the scope see this list instead of the drawing.
    CurrentObjectsScope(TTDXSDGrapher& g, TEditObjectList& list) : m_g(g), m_saved(g.CurrentObjects)
    {
        g.CurrentObjects = &list;
    }
    // This also runs while an exception from a rule's evaluation unwinds the stack, so the grapher
    // never keeps pointing at a temporary list.
    ~CurrentObjectsScope() { m_g.CurrentObjects = m_saved; }

private:
    TTDXSDGrapher& m_g;
    TEditObjectList* m_saved;
};

// The whole number a name reads as, if it does.
std::optional<int> wholeNumber(const QString& name)
{
    // The text is trimmed and parsed as a 64-bit integer, then range-checked. For example, " 3"
    // gives 3, while "5000000000" and "x" give no value.
    const std::optional<std::int64_t> n = numtext::parseInt(name.trimmed());
    if (!n || *n < INT_MIN || *n > INT_MAX)
        return std::nullopt;
    return int(*n);
}

// The types an object call may name at parse time, by the class a temporary object gets.
QString checkClassFor(int type)
{
    // sdLine and sdLineOrCurve both give a "line" object for checking properties. sdPolygon gives
    // an empty class, so ObjectParsed makes no temporary object for it. Any other type uses its
    // entry in SDTypeNames, and a type outside that list also gives an empty class.
    switch (type) {
    case sdLine:
    case sdLineOrCurve:
        return QStringLiteral("line");
    case sdPolygon:
        return QString();
    default:
        return SDTypeNames().value(type);
    }
}

// A shape test on a drawn object; points whose texts do not evaluate make it fail, so the
// object does not fit rather than stopping the grading.
template <class F>
bool holdsSafely(F test)
{
    // Any exception is caught here, including non-standard ones, and it counts as a failed test.
    try {
        return test();
    } catch (...) {
        return false;
    }
}

} // namespace

// Each name's position is the ObjectType stored for it. ReadXML turns a type attribute into this
// index and WriteXML turns the index back, so reordering the list changes what saved documents
// mean. "line" at index 0 is also the type an unknown name reads as.
const QStringList& SDTypeNames()
{
    static const QStringList names{
        QStringLiteral("line"),     QStringLiteral("circle"),    QStringLiteral("parabola"),
        QStringLiteral("point"),    QStringLiteral("triangle"),  QStringLiteral("rectangle"),
        QStringLiteral("polygon"),  QStringLiteral("curve3"),    QStringLiteral("curve4"),
        QStringLiteral("lineorcurve"), QStringLiteral("arrow1"), QStringLiteral("arrow2"),
        QStringLiteral("region")};
    return names;
}

// Index 0 ("grid") is what an unknown or missing snap attribute reads as, and WriteXML leaves the
// attribute out for it.
const QStringList& SDSnapNames()
{
    static const QStringList names{QStringLiteral("grid"), QStringLiteral("none"), QStringLiteral("custom")};
    return names;
}

// The message takes the grapher's problem, or null with no grapher. With a grapher, both condition
// handlers forward to it, so @names in the rule's condition resolve against this grapher's
// objects. With no grapher, no handlers are installed.
TTDXSDRule::TTDXSDRule(TTDXSDGrapher* grapher)
    : Grapher(grapher), Message(std::make_unique<TTDXMessage>(grapher ? grapher->Problem() : nullptr))
{
    if (grapher) {
        Message->OnConditionObjectCall = [grapher](TTDXExpr* node, const QString& name, Value& result,
                                                   const Value& args, const QString& property) {
            grapher->ObjectCall(node, name, result, args, property);
        };
        Message->OnConditionObjectParsed = [grapher](TTDXExpr* node, const QString& name, int count,
                                                     const QString& property) {
            grapher->ObjectParsed(node, name, count, property);
        };
    }
}

// ---------------------------------------------------------------- construction

TTDXSDGrapher::TTDXSDGrapher(TTDXObjectHolder* owner) : TTDXInputObject(owner)
{
    // CurrentObjects starts on the student's drawing. It changes only while a CurrentObjectsScope
    // is alive.
    ElementName = QStringLiteral("sdgrapher");
    CurrentObjects = &DrawnObjects;
    // The default list is split on commas here, the same way ReadXML and WriteXML treat the
    // attribute.
    ToolButtons = QString::fromLatin1(SDDefaultToolButtons).split(u',');
}

TTDXSDGrapher::~TTDXSDGrapher() = default;

// Each rule's message follows the new problem. Unless SetGraph fixed the graph, the cached graph
// is dropped so GetGraph looks it up again in the new problem.
void TTDXSDGrapher::SetProblem(TTDXProblem* problem)
{
    TTDXInputObject::SetProblem(problem);
    for (auto& r : Rules)
        r->Message->SetProblem(problem);
    if (!m_graphFixed) {
        m_graph = nullptr;
        m_graphLookedUp = false;
    }
}

// The lookup is repeated on every call while the cached pointer is null, so a graph added to the
// problem later is still found. A graph fixed by SetGraph is never looked up.
TTDXXYGraph* TTDXSDGrapher::GetGraph()
{
    if (!m_graphFixed && (!m_graphLookedUp || !m_graph) && Problem()) {
        m_graphLookedUp = true;
        m_graph = dynamic_cast<TTDXXYGraph*>(Problem()->FindObject(GraphName.trimmed()));
    }
    return m_graph.data();
}

void TTDXSDGrapher::LogDocumentMistakes()
{
    // This looks the graph up directly instead of through GetGraph, so a stale cached pointer
    // cannot hide a bad graph name.
    if (Problem() && !dynamic_cast<TTDXXYGraph*>(Problem()->FindObject(GraphName.trimmed())))
        LogNamesNothing(QStringLiteral("graph"), GraphName, QStringLiteral("XY graph"),
                        QStringLiteral("the student has no graph to draw on"));
    // A rule whose condition does not read (an object or a grapher it calls is not there, a
    // property is none of its object's) never holds. Read here with its references as
    // written, and a labelled plot of the graph standing for the line drawn from it.
    const QScopedValueRollback<bool> namesOnly(checkingNamesOnly, true);
    // Only the parse handler is installed, so names and property arguments are checked but nothing
    // is evaluated. Blank conditions are skipped.
    for (std::size_t i = 0; i < Rules.size(); ++i) {
        const TTDXMessage& message = *Rules[i]->Message;
        const QString text = message.ConditionText();
        if (text.trimmed().isEmpty())
            continue;
        TTDXExpression expression;
        // With EmptyIsZero, an empty operand reads as zero instead of failing the parse; ruleHolds
        // and Grade set the same flag.
        expression.EmptyIsZero = true;
        expression.SetOnObjectParsed(message.OnConditionObjectParsed);
        expression.SetText(text);
        try {
            expression.Parse();
        } catch (const std::exception& e) {
            const QString rule = ruleLabel(i);
            QString reason = exceptionText(e);
            // The trailing period is dropped so the suffix can be joined on. For example, "Object
            // <a> not found." becomes "Object <a> not found; the rule never holds".
            if (reason.endsWith(u'.'))
                reason.chop(1);
            LogLoadMistake(QStringLiteral("%1/expr \"%2\"").arg(rule, QuotedText(text)),
                           reason + QStringLiteral("; the rule never holds"));
        }
    }
}

// A fixed graph survives SetProblem and ResetAnswer and is never looked up by GraphName.
// SDAuxGrapher relies on this.
void TTDXSDGrapher::SetGraph(TTDXXYGraph* graph)
{
    m_graph = graph;
    m_graphFixed = true;
}

// A negative or out-of-range index appends. For example, with 3 objects, index 3 or -1 appends and
// index 1 inserts before the second. The returned pointer stays owned by RequiredObjects.
TTDXSDObject* TTDXSDGrapher::AddRequiredObject(std::unique_ptr<TTDXSDObject> object, int index)
{
    TTDXSDObject* o = object.get();
    if (index < 0 || index >= RequiredObjectCount())
        RequiredObjects.push_back(std::move(object));
    else
        RequiredObjects.insert(RequiredObjects.begin() + index, std::move(object));
    return o;
}

// The rule is owned by Rules. Its pointer, which FeedbackRule may hold, lasts until Clear empties
// the list.
TTDXSDRule* TTDXSDGrapher::AddRule(const QString& condition)
{
    auto rule = std::make_unique<TTDXSDRule>(this);
    rule->Message->SetConditionText(condition);
    Rules.push_back(std::move(rule));
    return Rules.back().get();
}

TTDXSDObject* TTDXSDGrapher::FindRequiredObject(const QString& name) const
{
    // The first name that ascii::equal accepts wins. Duplicates are allowed here, but
    // boundedSearchApplies rejects them.
    for (const auto& r : RequiredObjects)
        if (ascii::equal(r->Name, name))
            return r.get();
    return nullptr;
}

TTDXXYGraphEditObject* TTDXSDGrapher::FindGraphPolyline(const QString& name) const
{
    for (const auto& p : GraphPolylines)
        if (ascii::equal(p->Name, name))
            return p.get();
    return nullptr;
}

// Drawn or current objects are searched before graph polylines, so a drawn object that shares a
// polyline's name hides it. Lookups are reported to noteLookup only while the bounded search
// watches the drawing itself.
TTDXXYGraphEditObject* TTDXSDGrapher::FindObject(const QString& name)
{
    if (m_watch && CurrentObjects == &DrawnObjects)
        noteLookup(name);
    if (CurrentObjects)
        for (const auto& o : *CurrentObjects)
            if (ascii::equal(o->Name, name))
                return o.get();
    return FindGraphPolyline(name);
}

TGrapherHost* TTDXSDGrapher::FindGrapher(const QString& name)
{
    if (!Problem())
        return nullptr;
    // A name that is not an SD grapher gives null, just like a missing name.
    return dynamic_cast<TTDXSDGrapher*>(Problem()->FindObject(name.trimmed()));
}

// A plain number is read directly. Any other text is evaluated as an expression with the problem's
// substitutions, and that can throw. The shape tests in ObjectFits call this kind of code inside
// holdsSafely.
double TTDXSDGrapher::EvaluatePointText(const QString& text)
{
    if (const std::optional<double> v = numtext::parseDouble(text.trimmed()))
        return *v;
    TTDXExpression e = TTDXExpression::CreateSubstituting(Problem());
    e.SetText(text);
    return e.EvaluateNumber();
}

bool TTDXSDGrapher::GetGraphLimits(double& xMin, double& xMax, double& yMin, double& yMax)
{
    // During Grade the limits are held once, so the graph gives the same answer throughout the
    // search. The result may then be false when the graph was missing at that moment.
    if (m_limitsHeld) {
        xMin = m_limits[0];
        xMax = m_limits[1];
        yMin = m_limits[2];
        yMax = m_limits[3];
        return m_limitsValid;
    }
    TTDXXYGraph* graph = GetGraph();
    if (!graph)
        return false;
    // A graph on screen gives its axes' current range, which may differ from its settings.
    if (TTDXXYGraphControl* c = graph->GetGraphControl()) {
        xMin = c->AxisX().Minimum();
        xMax = c->AxisX().Maximum();
        yMin = c->AxisY().Minimum();
        yMax = c->AxisY().Maximum();
        return true;
    }
    // Not shown yet: the limits the graph's settings give now.
    auto value = [&](const QString& text) {
        try {
            TTDXExpression e = TTDXExpression::CreateSubstituting(graph->Problem());
            e.SetText(text);
            const double v = e.EvaluateValue().toDouble();
            return std::isfinite(v) ? v : 0.0;
        } catch (...) {
            return 0.0;
        }
    };
    xMin = value(graph->X.Min);
    xMax = value(graph->X.Max);
    yMin = value(graph->Y.Min);
    yMax = value(graph->Y.Max);
    return true;
}

// ---------------------------------------------------------------- document form

void TTDXSDGrapher::ReadEditObjects(const TDomElement& element, TEditObjectList& list)
{
    // "text" can be read even though it is not a required-object type, and "lineorcurve" cannot be
    // drawn. An object of any other type is skipped without a message.
    static const QStringList readable{
        QStringLiteral("circle"),   QStringLiteral("line"),    QStringLiteral("region"),   QStringLiteral("point"),
        QStringLiteral("parabola"), QStringLiteral("triangle"), QStringLiteral("rectangle"),
        QStringLiteral("polygon"),  QStringLiteral("curve3"),  QStringLiteral("curve4"),   QStringLiteral("arrow1"),
        QStringLiteral("arrow2"),   QStringLiteral("text")};
    for (xml::XmlNode* child : element.childElementsIgnoreCase(u"object")) {
        const QString type = child->getAttribute(u"type").trimmed();
        if (NameIndex(type, readable, -1) < 0)
            continue;
        std::unique_ptr<TTDXXYGraphEditObject> o = CreateGrapherEditObject(type, this);
        if (!o)
            continue;
        // Colors are preset before ReadXML, so only the defaults are set here and ReadXML still
        // sees the object's own attributes afterward.
        if (ascii::equal(type, u"point"))
            o->Color = GrapherDefaultColor;
        else if (ascii::equal(type, u"arrow1") || ascii::equal(type, u"arrow2"))
            o->Color = ArrowColor;
        TTDXXYGraphEditObject* added = o.get();
        // The object is added before its XML is read. If ReadXML throws, the object stays in the
        // list, which ReadReviewData relies on to keep what was read.
        list.push_back(std::move(o));
        added->ReadXML(*child);
    }
}

void TTDXSDGrapher::ReadXML(const TDomElement& element)
{
    TTDXInputObject::ReadXML(element);
    GraphName = element.getAttribute(u"graph");
    ClearPrevious = AttrToBool(element.getAttribute(u"clear"), false);
    m_sampleAnswer = AttrToBool(element.getAttribute(u"sampleanswer"), false);
    // An unknown snap name gives NameIndex's default of 0. The max also catches a negative result.
    SnapMode = std::max(0, NameIndex(element.getAttribute(u"snap").trimmed(), SDSnapNames(), 0));
    SnapX = AttrToFloat(element.getAttribute(u"snapx"), 0);
    SnapY = AttrToFloat(element.getAttribute(u"snapy"), 0);
    FormulaLabels = AttrToBool(element.getAttribute(u"formulalabels"), false);
    HidePointValues = AttrToBool(element.getAttribute(u"hidepointvalues"), false);
    // Blank entries are dropped. For example, "a,,b" gives a and b, and an empty or all-blank
    // attribute falls back to the default list.
    ToolButtons.clear();
    for (const QString& k : element.getAttribute(u"toolbuttons").split(u','))
        if (!k.trimmed().isEmpty())
            ToolButtons << k.trimmed();
    if (ToolButtons.isEmpty())
        ToolButtons = QString::fromLatin1(SDDefaultToolButtons).split(u',');
    // A keyword the palette does not know shows no button.
    DocumentReading::NoteName(element, QStringLiteral("toolbuttons"), element.getAttribute(u"toolbuttons"),
                              [tools = ToolButtons] {
                                  QStringList unknown;
                                  for (const QString& k : tools)
                                      if (strlist::indexOf(GraphToolKeywords(), k) < 0)
                                          unknown << k;
                                  if (unknown.isEmpty())
                                      return QString();
                                  const bool one = unknown.size() == 1;
                                  return QStringLiteral("%1 %2 not one of %3; no button shows for %4")
                                      .arg(unknown.join(QStringLiteral(", ")), one ? QStringLiteral("is") : QStringLiteral("are"),
                                           GraphToolKeywords().join(QStringLiteral(", ")),
                                           one ? QStringLiteral("it") : QStringLiteral("them"));
                              });
    for (const auto& childPtr : element.children()) {
        const xml::XmlNode& child = *childPtr;
        if (!child.isElement())
            continue;
        if (child.nameIs(u"reqobject")) {
            auto r = std::make_unique<TTDXSDObject>();
            r->Name = child.getAttribute(u"name");
            // An unknown type reads as index 0, which is "line".
            r->ObjectType = std::max(0, NameIndex(child.getAttribute(u"type").trimmed(), SDTypeNames(), 0));
            r->RequireLabel = AttrToBool(child.getAttribute(u"requirelabel"), false);
            r->Dashed = AttrToBool(child.getAttribute(u"dashed"), false);
            r->ShowPoints = AttrToBool(child.getAttribute(u"showpoints"), false);
            r->LabelText = child.getAttribute(u"label");
            AddRequiredObject(std::move(r));
        } else if (child.nameIs(u"rule")) {
            TTDXSDRule* rule = AddRule();
            rule->Message->ReadXML(child);
        } else if (child.nameIs(u"answer")) {
            // Answer objects are appended, so several answer elements add up. Each of their point
            // texts is then checked, with objects and points numbered from 1.
            ReadEditObjects(child, AnswerObjects);
            // A point that does not read is named now, as an answer that the check and Show
            // Answer cannot work out.
            for (std::size_t i = 0; i < AnswerObjects.size(); ++i)
                for (int k = 0; k < AnswerObjects[i]->PointCount(); ++k) {
                    const TKvGraphExprPt& point = *AnswerObjects[i]->GetPoint(k);
                    for (const QChar coordinate : {u'x', u'y'})
                        CheckNumberText(QStringLiteral("answer object %1 point %2 %3").arg(i + 1).arg(k + 1).arg(coordinate),
                                        coordinate == u'x' ? point.XText : point.YText,
                                        QStringLiteral("the answer cannot be worked out"));
                }
        } else if (child.nameIs(u"label")) {
            // A label without a value is ignored, and WriteXML also skips blank labels.
            const QString v = child.getAttribute(u"value").trimmed();
            if (!v.isEmpty())
                LabelTexts << v;
        }
    }
    // The warning is needed only when a rule calls several objects, because only then can the
    // order of assignments matter to a single rule.
    if (Problem() && RulesCallSeveralObjects() && WorstCaseAssignments() >= SDSearchWarningAssignments)
        Problem()->LogWarning(QStringLiteral("Grading of <%1> may take more than a second: its %2 required objects "
                                             "can be given to a drawing in up to %3 ways, and a rule calls "
                                             "several of them.")
                                  .arg(Name())
                                  .arg(RequiredObjectCount())
                                  .arg(numtext::formatGeneral(WorstCaseAssignments(), 15)));
}

double TTDXSDGrapher::WorstCaseAssignments() const
{
    // Two required objects are interchangeable when they have the same type, dash style and label
    // requirement, plus the same label text (ignoring case) when a label is required.
    auto alike = [](const TTDXSDObject& a, const TTDXSDObject& b) {
        return a.ObjectType == b.ObjectType && a.Dashed == b.Dashed && a.RequireLabel == b.RequireLabel
            && (!a.RequireLabel || a.LabelText.compare(b.LabelText, Qt::CaseInsensitive) == 0);
    };
    // The count is the product of the factorials of the sizes of the interchangeable groups. For
    // example, lines a, b and d that are alike, plus circle c, give 3!·1! = 6. A double holds even
    // 64! without overflowing.
    double ways = 1;
    for (std::size_t j = 0; j < RequiredObjects.size(); ++j) {
        bool first = true;
        // Only the first member of each group counts the group. Later members find an earlier
        // alike object and are skipped.
        for (std::size_t k = 0; k < j && first; ++k)
            first = !alike(*RequiredObjects[j], *RequiredObjects[k]);
        if (!first)
            continue;
        int group = 0;
        for (std::size_t k = j; k < RequiredObjects.size(); ++k)
            group += alike(*RequiredObjects[j], *RequiredObjects[k]) ? 1 : 0;
        for (int f = 2; f <= group; ++f)
            ways *= f;
    }
    return ways;
}

bool TTDXSDGrapher::RulesCallSeveralObjects() const
{
    // This captures the name after "@" or "@@". It stops at the first character outside letters,
    // digits, "_", ":" and "$", so ".x" in "@a.x" is left out.
    static const QRegularExpression call(QStringLiteral("@@?([A-Za-z0-9_:$]+)"));
    for (const auto& rule : Rules) {
        QStringList called;
        for (const QRegularExpressionMatch& m : call.globalMatch(rule->GetRuleExpression())) {
            const QString name = m.captured(1);
            // A name through another grapher, such as "@g:a", counts as calling several objects at
            // once.
            if (name.contains(u':'))
                return true;
            // Names are counted once, ignoring case, and only when they name a required object.
            // For example, "@a.x < @A.y" counts one object, while "@a.x < @b.x" counts two when a
            // and b are required.
            if (FindRequiredObject(name) && !called.contains(name, Qt::CaseInsensitive))
                called << name;
        }
        if (called.size() > 1)
            return true;
    }
    return false;
}

// Only attributes that differ from ReadXML's defaults are written, so reading the output back
// gives the same settings.
void TTDXSDGrapher::WriteXML(TDomElement& element)
{
    TTDXInputObject::WriteXML(element);
    if (!GraphName.trimmed().isEmpty())
        element.setAttribute(QStringLiteral("graph"), GraphName);
    if (ClearPrevious)
        element.setAttribute(QStringLiteral("clear"), QStringLiteral("1"));
    if (m_sampleAnswer)
        element.setAttribute(QStringLiteral("sampleanswer"), QStringLiteral("1"));
    if (SnapMode > 0 && SnapMode < SDSnapNames().size())
        element.setAttribute(QStringLiteral("snap"), SDSnapNames().at(SnapMode));
    // Snap steps within 1e-12 of zero are treated as 0 and left out. Other steps keep six
    // significant digits.
    if (std::abs(SnapX) > 1e-12)
        element.setAttribute(QStringLiteral("snapx"), numtext::formatGeneral(SnapX, 6));
    if (std::abs(SnapY) > 1e-12)
        element.setAttribute(QStringLiteral("snapy"), numtext::formatGeneral(SnapY, 6));
    if (FormulaLabels)
        element.setAttribute(QStringLiteral("formulalabels"), QStringLiteral("1"));
    if (HidePointValues)
        element.setAttribute(QStringLiteral("hidepointvalues"), QStringLiteral("1"));
    const QString tools = ToolButtons.join(u',');
    // The list is left out when it matches the default. ReadXML then restores the default from the
    // missing attribute.
    if (!ToolButtons.isEmpty() && !ascii::equal(tools, QString::fromLatin1(SDDefaultToolButtons)))
        element.setAttribute(QStringLiteral("toolbuttons"), tools);
    for (const auto& r : RequiredObjects) {
        xml::XmlNode* e = element.appendElement(QStringLiteral("reqobject"));
        e->setAttribute(QStringLiteral("name"), r->Name);
        // An ObjectType outside SDTypeNames writes an empty type, which reads back as index 0.
        e->setAttribute(QStringLiteral("type"), SDTypeNames().value(r->ObjectType));
        if (r->RequireLabel)
            e->setAttribute(QStringLiteral("requirelabel"), QStringLiteral("1"));
        if (r->Dashed)
            e->setAttribute(QStringLiteral("dashed"), QStringLiteral("1"));
        if (r->ShowPoints)
            e->setAttribute(QStringLiteral("showpoints"), QStringLiteral("1"));
        if (!r->LabelText.trimmed().isEmpty())
            e->setAttribute(QStringLiteral("label"), r->LabelText.trimmed());
    }
    // A rule with a blank expression is dropped from the output, so it does not come back on the
    // next load.
    for (const auto& rule : Rules)
        if (!rule->GetRuleExpression().trimmed().isEmpty())
            rule->Message->WriteXML(*element.appendElement(QStringLiteral("rule")));
    if (!AnswerObjects.empty()) {
        xml::XmlNode* answer = element.appendElement(QStringLiteral("answer"));
        for (const auto& o : AnswerObjects)
            o->WriteXML(*answer->appendElement(QStringLiteral("object")));
    }
    for (const QString& label : LabelTexts)
        if (!label.trimmed().isEmpty())
            element.appendElement(QStringLiteral("label"))->setAttribute(QStringLiteral("value"), label);
}

void TTDXSDGrapher::Clear()
{
    TTDXInputObject::Clear();
    DrawnObjects.clear();
    RequiredObjects.clear();
    // FeedbackRule points into Rules, so it is cleared before Rules.
    FeedbackRule = nullptr;
    Rules.clear();
    AnswerObjects.clear();
    LabelTexts.clear();
    GraphPolylines.clear();
}

void TTDXSDGrapher::ResetAnswer()
{
    TTDXInputObject::ResetAnswer();
    // Only the student's work is reset. Required objects, rules and answer objects stay.
    if (!m_graphFixed) {
        m_graph = nullptr;
        m_graphLookedUp = false;
    }
    DrawnObjects.clear();
}

// This writes a "data" element with "object" children, the same form ReadReviewData reads through
// ReadEditObjects.
std::unique_ptr<TDomElement> TTDXSDGrapher::WriteReviewData(TDomElement&)
{
    auto data = xml::XmlNode::createElement(QStringLiteral("data"));
    for (const auto& o : DrawnObjects)
        o->WriteXML(*data->appendElement(QStringLiteral("object")));
    return data;
}

void TTDXSDGrapher::ReadReviewData(const TDomElement& element)
{
    DrawnObjects.clear();
    // A failure partway keeps the objects already added. The grapher is still marked as checked.
    try {
        ReadEditObjects(element, DrawnObjects);
    } catch (...) {
        // what was read stays
    }
    Checked = true;
}

std::unique_ptr<TTDXMessage> TTDXSDGrapher::NewMessage()
{
    auto message = TTDXInputObject::NewMessage();
    // Every message made through the base class resolves @names through this grapher.
    installHandlers(*message);
    return message;
}

void TTDXSDGrapher::installHandlers(TTDXMessage& message)
{
    // The handlers capture this, so a message must not be used after its grapher is gone.
    message.OnConditionObjectCall = [this](TTDXExpr* node, const QString& name, Value& result, const Value& args,
                                           const QString& property) { ObjectCall(node, name, result, args, property); };
    message.OnConditionObjectParsed = [this](TTDXExpr* node, const QString& name, int count,
                                             const QString& property) { ObjectParsed(node, name, count, property); };
}

// The grapher has no value of its own: the response and the output are the drawing's and the
// answer's object XML.
void TTDXSDGrapher::GetResponse(Value& value)
{
    // This is the same XML as WriteReviewData, handed over as text.
    auto data = xml::XmlNode::createElement(QStringLiteral("data"));
    for (const auto& o : DrawnObjects)
        o->WriteXML(*data->appendElement(QStringLiteral("object")));
    value = Value::fromText(data->toXml());
}

void TTDXSDGrapher::GetOutput(Value& value)
{
    // The root is named "answer", which is the same form as the document's answer element.
    auto data = xml::XmlNode::createElement(QStringLiteral("answer"));
    for (const auto& o : AnswerObjects)
        o->WriteXML(*data->appendElement(QStringLiteral("object")));
    value = Value::fromText(data->toXml());
}

// ---------------------------------------------------------------- polylines

bool TTDXSDGrapher::labelsPlot(const QString& name)
{
    // A plot matches by its label. A data plot also matches a name beginning with "$" after the
    // "$" is dropped. For example, a data plot labelled "d" matches "d" and "$d", but a function
    // plot labelled "f" matches only "f".
    TTDXXYGraph* graph = GetGraph();
    for (int i = 0; graph && i < graph->PlotCount(); ++i) {
        const TTDXXYGraphComponent* plot = graph->Plot(i);
        if (!plot->LabelText.isEmpty()
            && (ascii::equal(plot->LabelText, name)
                || (dynamic_cast<const TTDXXYPlotData*>(plot) && name.startsWith(u'$')
                    && ascii::equal(plot->LabelText, QStringView(name).mid(1)))))
            return true;
    }
    return false;
}

void TTDXSDGrapher::BuildGraphPolylines()
{
    // The list is rebuilt from scratch on every call. Only labelled plots give polylines, and one
    // plot may give several.
    GraphPolylines.clear();
    TTDXXYGraph* graph = GetGraph();
    if (!graph)
        return;
    for (int i = 0; i < graph->PlotCount(); ++i) {
        TTDXXYGraphComponent* plot = graph->Plot(i);
        if (plot->LabelText.isEmpty())
            continue;
        for (SDPlotPolyline& line : SDGrapherPlotPolylines(*graph, *plot)) {
            auto p = CreateGrapherEditObject(QStringLiteral("polyline"), this);
            p->Name = line.Name;
            p->Title = plot->Title;
            for (const TKvGraphPt& pt : line.Points)
                p->AddPoint()->SetXY(pt);
            p->Gaps = std::move(line.Gaps);
            GraphPolylines.push_back(std::move(p));
        }
    }
}

// ---------------------------------------------------------------- object calls

bool TTDXSDGrapher::resolveIndexed(TTDXExpr* node, const QString& name, Value& result, const Value& args,
                                   const QString& property, bool parsing)
{
    // Only a whole-number name is handed to the resolver, and only when a resolver is set. For
    // example, "@2.x" gives index 2.
    if (!OnResolveIndexedObject)
        return false;
    const std::optional<int> n = wholeNumber(name);
    if (!n)
        return false;
    // Under the bounded search, an indexed lookup marks the rule as strayed, so it is judged only
    // on complete assignments.
    if (m_watch)
        m_watch->strayed = true;
    try {
        // If the resolver throws at parse time, a number above 0 counts as resolved and stops the
        // check there. Zero or a negative number at parse time, and any failure at evaluation,
        // return false so the caller goes on to the name lookup.
        return OnResolveIndexedObject(node, *n, result, args, property);
    } catch (...) {
        // At parse time a failing number above 0 ends the check; evaluation ignores failures.
        return parsing && *n > 0;
    }
}

void TTDXSDGrapher::ObjectParsed(TTDXExpr* node, const QString& name, int argCount, const QString& property)
{
    // While Grade parses for the bounded search, every called name is recorded first, including
    // names through another grapher and indexed names.
    if (m_parsing)
        noteParsedName(name);
    Value ignored;
    if (resolveIndexed(node, name, ignored, Value(), property, true))
        return;
    // For a name such as "g:a", the rest after the first colon is checked by grapher g. A missing
    // grapher fails the parse.
    const qsizetype colon = name.indexOf(u':');
    if (colon >= 0) {
        const QString prefix = name.left(colon);
        auto* other = dynamic_cast<TTDXSDGrapher*>(FindGrapher(prefix));
        if (!other)
            throw Exception(QStringLiteral("Reference to SDGrapher <%1> not found.").arg(prefix));
        other->ObjectParsed(node, name.mid(colon + 1), argCount, property);
        return;
    }
    std::unique_ptr<TTDXXYGraphEditObject> temporary;
    TTDXXYGraphEditObject* object = nullptr;
    // A required object has no drawn object while parsing, so a temporary object of its class
    // stands in. It exists only so CheckProperty can check the property and argument count.
    if (TTDXSDObject* r = FindRequiredObject(name)) {
        const QString cls = checkClassFor(r->ObjectType);
        if (!cls.isEmpty())
            temporary = CreateGrapherEditObject(cls, this);
        if (temporary)
            temporary->Name = r->Name;
        object = temporary.get();
    } else {
        object = FindGraphPolyline(name);
        // Labelled plots stand in for their polylines only during the load check, when no
        // polylines have been built. At grading, only built polylines count.
        if (!object && checkingNamesOnly && labelsPlot(name)) {
            temporary = CreateGrapherEditObject(QStringLiteral("polyline"), this);
            object = temporary.get();
        }
    }
    // An unknown name throws here and fails the whole parse. LogDocumentMistakes logs that, and
    // Grade keeps no expression for the rule.
    if (!object)
        throw Exception(QStringLiteral("Object <%1> not found in list of available objects.").arg(name));
    if (!property.trimmed().isEmpty())
        object->CheckProperty(property, argCount);
}

void TTDXSDGrapher::ObjectCall(TTDXExpr* node, const QString& name, Value& result, const Value& args,
                               const QString& property)
{
    // A call that fails fails for what is drawn (or not drawn), not for the rule's values.
    struct FailureWatch {
        bool& failed;
        int pending = std::uncaught_exceptions();
        ~FailureWatch()
        {
            if (std::uncaught_exceptions() > pending)
                failed = true;
        }
    } watch{m_callFailed};
    // A bare @name with no property evaluates to the text "@name" as a reference. No object is
    // looked up.
    if (property.isEmpty()) {
        result = Value::fromText(u'@' + name);
        return;
    }
    if (resolveIndexed(node, name, result, args, property, false))
        return;
    TTDXXYGraphEditObject* object = nullptr;
    const qsizetype colon = name.indexOf(u':');
    // An unknown grapher prefix leaves the object null, so it fails with the same "not found"
    // message as an unknown name.
    if (colon >= 0) {
        if (TGrapherHost* other = FindGrapher(name.left(colon)))
            object = other->FindObject(name.mid(colon + 1));
    } else {
        object = FindObject(name);
    }
    if (!object)
        throw Exception(QStringLiteral("Object <%1> not found in SDGrapher <%2>.").arg(name, Name()));
    result = Value();
    object->GetPropertyValue(property, args, result);
    // An empty result counts as an unknown property. The message shows the node's markup, or
    // "@name.property" when there is no node.
    if (result.isEmpty())
        throw Exception(QStringLiteral("Error get result of <%1>.  Property does not exist")
                            .arg(node ? node->GetMarkup(true) : u'@' + name + u'.' + property));
}

// ---------------------------------------------------------------- grading

int TTDXSDGrapher::CountTrueRules(TEditObjectList& list, TTDXSDRule*& firstFailing)
{
    // The rules are counted against list, with CurrentObjects switched back afterward. Cached
    // expressions are used only when Grade has parsed one per rule.
    firstFailing = nullptr;
    CurrentObjectsScope scope(*this, list);
    const bool cached = m_ruleExprs.size() == Rules.size();
    int count = 0;
    for (std::size_t i = 0; i < Rules.size(); ++i) {
        TTDXSDRule* rule = Rules[i].get();
        const bool holds = ruleHolds(i, cached ? m_ruleExprs[i].get() : nullptr, cached);
        if (holds)
            ++count;
        else if (!firstFailing && rule->Message->StepCount() > 0)
            firstFailing = rule;
    }
    return count;
}

bool TTDXSDGrapher::ruleHolds(std::size_t index, TTDXExpression* parsed, bool cached)
{
    const TTDXMessage& message = *Rules[index]->Message;
    const QString text = message.ConditionText();
    // An empty condition always holds. The text is not trimmed here, unlike in
    // LogDocumentMistakes.
    if (text.isEmpty())
        return true;
    std::unique_ptr<TTDXExpression> own;
    // Outside Grade, each call parses a fresh expression. A rule that does not parse then simply
    // fails and is not logged.
    if (!cached) {
        if (!Problem())
            return false;
        own = std::make_unique<TTDXExpression>(Problem());
        own->EmptyIsZero = true;
        own->SetOnObjectCall(message.OnConditionObjectCall);
        own->SetOnObjectParsed(message.OnConditionObjectParsed);
        own->SetText(text);
        try {
            own->Parse();
        } catch (...) {
            return false;
        }
        parsed = own.get();
    }
    // A rule that does not read was named with the load.
    if (!parsed)
        return false;
    // The flag is reset for each evaluation, so only a failure in this rule's own object calls
    // stops the log below.
    m_callFailed = false;
    try {
        return parsed->EvaluateValue().toBool();
    } catch (const std::exception& e) {
        // What fails outside the calls of drawn objects fails for the values drawn: the rule
        // cannot be checked at all, as the check then says (one line for the rule, whichever
        // road meets it first).
        if (!m_callFailed)
            LogEvaluationMistake(QStringLiteral("%1/expr \"%2\"").arg(ruleLabel(index), QuotedText(text)), e,
                                 CannotCheckOutcome(QStringLiteral("the grapher"), QStringLiteral("a drawing")));
    }
    return false;
}

QString TTDXSDGrapher::ruleLabel(std::size_t index) const
{
    // With a single rule the label is "rule". Otherwise it is 1-based, for example "rule[2]".
    return Rules.size() == 1 ? QStringLiteral("rule") : QStringLiteral("rule[%1]").arg(index + 1);
}

bool TTDXSDGrapher::ObjectFits(TTDXXYGraphEditObject& drawn, const TTDXSDObject& r) const
{
    // A required label is compared ignoring case, and an unlabelled drawn object fails a non-empty
    // required label.
    if (r.RequireLabel && drawn.LabelText.compare(r.LabelText, Qt::CaseInsensitive) != 0)
        return false;
    TTDXXYGraphEditObject* o = &drawn;
    // The template lambda takes a typed null pointer only to pick the class for its dynamic_cast.
    auto is = [o]<class T>(T*) { return dynamic_cast<T*>(o) != nullptr; };
    bool fits = false;
    switch (r.ObjectType) {
    // A drawn parabola also fits a line when its IsLineLike test passes. A test that throws means
    // it does not fit.
    case sdLine:
        if (is((TTDXXYGraphEditLine*)nullptr))
            fits = true;
        else if (auto* p = dynamic_cast<TTDXXYGraphEditParabola*>(o))
            fits = holdsSafely([p] { return p->IsLineLike(); });
        break;
    case sdCircle: fits = is((TTDXXYGraphEditCircle*)nullptr); break;
    case sdParabola: fits = is((TTDXXYGraphEditParabola*)nullptr); break;
    case sdPoint: fits = is((TTDXXYGraphEditPoint*)nullptr); break;
    case sdTriangle: fits = is((TTDXXYGraphEditTriangle*)nullptr); break;
    case sdRectangle: fits = is((TTDXXYGraphEditRectangle*)nullptr); break;
    case sdPolygon: fits = is((TTDXXYGraphEditPolygon*)nullptr); break;
    // A curve4 without inflections also fits a curve3.
    case sdCurve3:
        if (is((TTDXXYGraphEditCurve3*)nullptr))
            fits = true;
        else if (auto* c = dynamic_cast<TTDXXYGraphEditCurve4*>(o))
            fits = holdsSafely([c] { return c->HasNoInflections(); });
        break;
    case sdCurve4: fits = is((TTDXXYGraphEditCurve4*)nullptr); break;
    case sdLineOrCurve:
        fits = is((TTDXXYGraphEditLine*)nullptr) || is((TTDXXYGraphEditCurve3*)nullptr)
            || is((TTDXXYGraphEditCurve4*)nullptr);
        break;
    case sdArrow1: fits = is((TTDXXYGraphEditArrow1*)nullptr); break;
    case sdArrow2: fits = is((TTDXXYGraphEditArrow2*)nullptr); break;
    case sdRegion: fits = is((TTDXXYGraphEditRegion*)nullptr); break;
    default: break;
    }
    // For every type, the dash style must match too. For example, a solid drawn line (LineStyle
    // other than 1) never fits a dashed required line.
    return fits && r.Dashed == (drawn.LineStyle == 1);
}

// assignment[i] is the index of the required object given to drawn object i. Only positions
// present in both lists are checked.
bool TTDXSDGrapher::AssignmentFits(const std::vector<int>& assignment) const
{
    for (std::size_t i = 0; i < assignment.size() && i < DrawnObjects.size(); ++i)
        if (!ObjectFits(*DrawnObjects[i], *RequiredObject(assignment[i])))
            return false;
    return true;
}

// Once drawn objects carry the required names, FindObject finds them for rules' @name calls.
void TTDXSDGrapher::AssignNames(const std::vector<int>& assignment)
{
    for (std::size_t i = 0; i < assignment.size() && i < DrawnObjects.size(); ++i)
        DrawnObjects[i]->Name = RequiredObject(assignment[i])->Name;
}

// m_parsing is set only while Grade parses for the bounded search.
void TTDXSDGrapher::noteParsedName(const QString& name)
{
    // Names through another grapher and indexed objects are looked up in ways the search can
    // not follow: such a rule is counted only on complete assignments.
    if (name.contains(u':') || (OnResolveIndexedObject && wholeNumber(name))) {
        m_parsing->unsure = true;
        return;
    }
    for (int j = 0; j < RequiredObjectCount(); ++j)
        if (ascii::equal(RequiredObject(j)->Name, name)) {
            // A required object is recorded as one bit of a 64-bit mask. A later index marks the
            // rule unsure instead, though boundedSearchApplies already limits the count to 64.
            if (j < 64)
                m_parsing->objects |= quint64(1) << j;
            else
                m_parsing->unsure = true;
            return;
        }
}

// m_watch->allowed holds the required objects that the rule's parse recorded.
void TTDXSDGrapher::noteLookup(const QString& name)
{
    // An empty name cannot be matched to a required object, so it strays.
    if (name.isEmpty()) {
        m_watch->strayed = true;
        return;
    }
    // The rule strays when it looks up a required object that its parse did not record, for
    // example through a name built at evaluation time. Names of polylines or of objects outside
    // the required list do not stray. For example, with allowed = {0}, a lookup of required object
    // 1's name strays.
    for (int j = 0; j < RequiredObjectCount() && j < 64; ++j)
        if (!(m_watch->allowed >> j & 1) && ascii::equal(RequiredObject(j)->Name, name)) {
            m_watch->strayed = true;
            return;
        }
}

namespace {

// j must be in 0..63, because a shift by 64 or more is undefined.
constexpr quint64 bit(int j)
{
    return quint64(1) << j;
}

// Kuhn's augmenting paths on bit masks: whether every drawn object from `from` on can get a
// required object of its own that fits it and is not in `used`.
bool completable(const std::vector<quint64>& fits, int from, quint64 used)
{
    std::array<int, 64> holder;
    holder.fill(-1);
    auto augment = [&](auto& self, int i, quint64& seen) -> bool {
        for (quint64 options = fits[std::size_t(i)] & ~used; options; options &= options - 1) {
            const int j = std::countr_zero(options);
            if (seen & bit(j))
                continue;
            seen |= bit(j);
            if (holder[std::size_t(j)] < 0 || self(self, holder[std::size_t(j)], seen)) {
                holder[std::size_t(j)] = i;
                return true;
            }
        }
        return false;
    };
    for (int i = from; i < int(fits.size()); ++i) {
        // seen is reset for each drawn object, so each augmenting attempt visits each required
        // object at most once.
        quint64 seen = 0;
        if (!augment(augment, i, seen))
            return false;
    }
    return true;
}

} // namespace

// The bounded search needs 1 to 64 required objects for its masks, and a problem to parse in.
bool TTDXSDGrapher::boundedSearchApplies() const
{
    const int n = RequiredObjectCount();
    if (n < 1 || n > 64 || !Problem())
        return false;
    // A name given twice is found on whichever drawn object comes first: left to the plain search.
    for (int j = 0; j < n; ++j) {
        // An empty name cannot be told apart from an unplaced drawn object, whose name is cleared
        // during the bounded search.
        if (RequiredObject(j)->Name.isEmpty())
            return false;
        for (int k = 0; k < j; ++k)
            if (ascii::equal(RequiredObject(j)->Name, RequiredObject(k)->Name))
                return false;
    }
    return true;
}

// The count of required objects is also the count of drawn objects, because Grade reaches this
// only when the two counts are equal.
bool TTDXSDGrapher::plainSearch(std::vector<int>& best, long long* counted)
{
    const int n = RequiredObjectCount();
    std::vector<int> perm(static_cast<std::size_t>(n), 0);
    std::vector<bool> used(std::size_t(n), false);
    int bestCount = -1;
    // Lexicographic order of the assignments, a prefix left as soon as one of its positions
    // does not fit: exactly the fitting assignments are counted, in order.
    auto search = [&](auto& self, int i) -> bool {
        // At a full assignment the drawn objects are renamed and every rule is evaluated. A full
        // match ends the whole search with true.
        if (i == n) {
            AssignNames(perm);
            if (counted)
                ++*counted;
            TTDXSDRule* first = nullptr;
            const int k = CountTrueRules(DrawnObjects, first);
            if (k == RuleCount())
                return true;
            // A higher count wins, while a tie keeps the earlier assignment. With negative
            // MaxTries, every later full assignment replaces the best, so the last one reached
            // wins.
            if (k > bestCount || MaxTries < 0) {
                bestCount = k;
                FeedbackRule = first;
                best = perm;
            }
            return false;
        }
        // Required objects are tried in ascending index, so assignments are reached in
        // lexicographic order. The bounded search keeps this order.
        for (int j = 0; j < n; ++j) {
            if (used[std::size_t(j)] || !ObjectFits(*DrawnObjects[std::size_t(i)], *RequiredObject(j)))
                continue;
            used[std::size_t(j)] = true;
            perm[std::size_t(i)] = j;
            if (self(self, i + 1))
                return true;
            used[std::size_t(j)] = false;
        }
        return false;
    };
    // With no required objects, the first call is already a full assignment. It succeeds only when
    // no rules fail.
    return search(search, 0);
}

namespace {

// The drawn objects placed on the required objects a rule calls, in the order of those
// required objects: the key under which the rule's truth for that placement is remembered.
// A drawn object is its index, below 64, in one byte.
class PlacementKey {
public:
    // A drawn index below 64 fits in one char. first() casts it back through unsigned char.
    void add(int drawn) { m_indexes.push_back(static_cast<char>(drawn)); }
    // The drawn object on the first required object the rule calls.
    int first() const { return static_cast<unsigned char>(m_indexes.front()); }
    bool operator==(const PlacementKey&) const = default;
    struct Hash {
        std::size_t operator()(const PlacementKey& key) const noexcept
        {
            // The bytes are hashed as a std::string.
            return std::hash<std::string>()(key.m_indexes);
        }
    };

private:
    std::string m_indexes;
};

} // namespace

// The same walk as the plain search, in the same order, with the same winner: a rule's truth
// is settled once every required object it calls has a drawn object (the unplaced drawn objects
// have no name meanwhile), and is remembered for that tuple of drawn objects. A partial
// assignment whose rules still open cannot lift it above the best count so far (a tie does not
// win) is left; with negative maxtries only an assignment holding every rule can end the walk
// early, and the last fitting assignment is the best one.
class TTDXSDGrapher::BoundedSearch {
public:
    // run() may be called once per object, because the search state is not reset.
    BoundedSearch(TTDXSDGrapher& owner, const std::vector<RuleCalls>& calls, std::vector<int>& best,
                  long long* counted);
    bool run();

private:
    // objects and unsure come from the parse; unsure also becomes true once a lookup strays. known
    // and holds are the rule's settled truth along the current prefix. seen keeps its truth for
    // each placement tried.
    struct RuleState {
        quint64 objects = 0;
        bool unsure = false;
        bool known = false;
        bool holds = false;
        std::unordered_map<PlacementKey, bool, PlacementKey::Hash> seen;
    };
    // A rule's condition on the objects as they are named now; a failing one does not hold.
    bool evaluate(int r);
    // The truth of rule r with the drawn objects now placed on the objects it calls; none when
    // its lookups strayed (it is then counted on complete assignments only).
    std::optional<bool> truth(int r);
    // Settles rule r when every object it calls is placed.
    void settle(int r);
    // Forgets the rules settled after the mark.
    void unsettle(std::size_t mark);
    // Rules that call one required object: their truth for every drawn object that fits it,
    // taken now, gives weights[i][j], the number of them drawn object i makes hold on j.
    void weighSingles();
    // Whether no completion of the prefix (drawn objects before `next` placed) can win. It can
    // hold at most the rules known true, the open ones that call several objects or stray, and
    // of the open one-object rules the smaller of two sums: each unplaced drawn object's best
    // weight on a free required object, and each free required object's best weight.
    bool hopeless(int next);
    // Places drawn object i and the ones after it; true when an assignment holds every rule.
    bool search(int i);
    // The last fitting assignment: each drawn object in turn takes the latest required object
    // that still leaves the rest a fitting completion.
    void takeLastFitting();

    TTDXSDGrapher& grapher;
    std::vector<int>& best;
    long long* counted;
    // The search is used only after Grade has checked that the two counts are equal, so one count
    // serves both.
    const int objectCount; // required objects, and drawn ones (as many)
    const int ruleCount;
    const bool lastWins;
    // fits[i] is the mask of required objects that drawn object i fits.
    std::vector<quint64> fits;
    std::vector<RuleState> rules;
    // rulesOf[j] lists the sure-to-track rules whose calls include required object j.
    std::vector<std::vector<int>> rulesOf;
    // These counts include rules settled along the current prefix, and unsettle takes them back.
    int knownTrue = 0, knownFalse = 0;
    // perm[i] is the required object given to drawn object i; holder[j] is the drawn object on
    // required object j, or -1; used is the mask of required objects taken.
    std::vector<int> perm;
    std::vector<int> holder;
    quint64 used = 0;
    std::vector<int> settled; // rules settled along the current prefix, in order
    // weights[i][j] counts the one-object rules on j that drawn object i makes hold. singles[j]
    // counts the one-object rules on j that did not stray.
    std::vector<std::vector<int>> weights;
    std::vector<int> singles;
    int bestCount = -1;
};

TTDXSDGrapher::BoundedSearch::BoundedSearch(TTDXSDGrapher& owner, const std::vector<RuleCalls>& calls,
                                            std::vector<int>& bestOut, long long* countedOut)
    : grapher(owner), best(bestOut), counted(countedOut), objectCount(owner.RequiredObjectCount()),
      ruleCount(owner.RuleCount()), lastWins(owner.MaxTries < 0), fits(std::size_t(objectCount), 0),
      rules(static_cast<std::size_t>(ruleCount)), rulesOf(static_cast<std::size_t>(objectCount)),
      perm(std::size_t(objectCount), 0), holder(std::size_t(objectCount), -1),
      weights(std::size_t(objectCount), std::vector<int>(std::size_t(objectCount), 0)),
      singles(std::size_t(objectCount), 0)
{
    // Every pair is tested once here, so the search never calls ObjectFits again.
    for (int i = 0; i < objectCount; ++i)
        for (int j = 0; j < objectCount; ++j)
            if (grapher.ObjectFits(*grapher.DrawnObjects[std::size_t(i)], *grapher.RequiredObject(j)))
                fits[std::size_t(i)] |= bit(j);
    for (int r = 0; r < ruleCount; ++r) {
        RuleState& st = rules[std::size_t(r)];
        // An empty condition is settled as true, and a condition that did not parse is settled as
        // false. Neither is ever unsettled, because settled does not list them.
        if (grapher.Rule(r)->Message->ConditionText().isEmpty() || !grapher.m_ruleExprs[std::size_t(r)]) {
            st.known = true;
            st.holds = grapher.Rule(r)->Message->ConditionText().isEmpty();
            ++(st.holds ? knownTrue : knownFalse);
            continue;
        }
        st.objects = calls[std::size_t(r)].objects;
        st.unsure = calls[std::size_t(r)].unsure;
        for (int j = 0; j < objectCount; ++j)
            if (st.objects & bit(j))
                rulesOf[std::size_t(j)].push_back(r);
    }
}

bool TTDXSDGrapher::BoundedSearch::evaluate(int r)
{
    // The cached expression from Grade is used. A failure counts as not holding.
    return grapher.ruleHolds(std::size_t(r), grapher.m_ruleExprs[std::size_t(r)].get(), true);
}

std::optional<bool> TTDXSDGrapher::BoundedSearch::truth(int r)
{
    RuleState& st = rules[std::size_t(r)];
    PlacementKey key;
    // The key lists the drawn objects on the rule's called required objects in ascending required
    // index. For example, calls {0, 2} with drawn 3 on 0 and drawn 1 on 2 give the key (3, 1).
    for (quint64 o = st.objects; o; o &= o - 1)
        key.add(holder[std::size_t(std::countr_zero(o))]);
    if (auto it = st.seen.find(key); it != st.seen.end())
        return it->second;
    LookupWatch watch{st.objects, false};
    grapher.m_watch = &watch;
    const bool holds = evaluate(r);
    grapher.m_watch = nullptr;
    // A strayed rule is marked unsure for the rest of the search and its result is not stored,
    // because it may depend on objects outside its key.
    if (watch.strayed) {
        st.unsure = true;
        return std::nullopt;
    }
    st.seen.emplace(std::move(key), holds);
    return holds;
}

void TTDXSDGrapher::BoundedSearch::settle(int r)
{
    RuleState& st = rules[std::size_t(r)];
    // A rule is settled only when it is still open, was not marked unsure, and every object it
    // calls is placed.
    if (st.known || st.unsure || (st.objects & ~used))
        return;
    const std::optional<bool> holds = truth(r);
    if (!holds)
        return;
    st.known = true;
    st.holds = *holds;
    ++(*holds ? knownTrue : knownFalse);
    settled.push_back(r);
}

void TTDXSDGrapher::BoundedSearch::unsettle(std::size_t mark)
{
    // Rules settled after mark are popped in reverse, and their counts are undone.
    while (settled.size() > mark) {
        RuleState& st = rules[std::size_t(settled.back())];
        st.known = false;
        --(st.holds ? knownTrue : knownFalse);
        settled.pop_back();
    }
}

void TTDXSDGrapher::BoundedSearch::weighSingles()
{
    for (int j = 0; j < objectCount; ++j)
        for (int i = 0; i < objectCount; ++i) {
            if (!(fits[std::size_t(i)] & bit(j)))
                continue;
            // Only drawn object i is placed, on j, with every other drawn object unnamed. Each
            // one-object rule on j is evaluated for that pair, which fills its seen map.
            holder[std::size_t(j)] = i;
            used = bit(j);
            grapher.DrawnObjects[std::size_t(i)]->Name = grapher.RequiredObject(j)->Name;
            for (int r : rulesOf[std::size_t(j)])
                if (rules[std::size_t(r)].objects == bit(j) && !rules[std::size_t(r)].unsure)
                    truth(r);
            grapher.DrawnObjects[std::size_t(i)]->Name.clear();
            holder[std::size_t(j)] = -1;
            used = 0;
        }
    for (int j = 0; j < objectCount; ++j)
        for (int r : rulesOf[std::size_t(j)]) {
            const RuleState& st = rules[std::size_t(r)];
            // A rule that strayed while being weighed gets no weight. The bound then counts it
            // among the other open rules.
            if (st.objects != bit(j) || st.unsure)
                continue;
            ++singles[std::size_t(j)];
            // For example, if rules r1 and r2 both call only object 0, and drawn object 2 makes r1
            // true and r2 false there, then weights[2][0] = 1 and singles[0] = 2.
            for (const auto& [key, holds] : st.seen)
                weights[std::size_t(key.first())][std::size_t(j)] += holds ? 1 : 0;
        }
}

bool TTDXSDGrapher::BoundedSearch::hopeless(int next)
{
    // With lastWins, only a full match can end the walk early, so a branch is hopeless unless
    // every rule can still hold. Otherwise a branch must beat bestCount outright.
    const int threshold = lastWins ? ruleCount - 1 : bestCount;
    // For example, with 5 rules, bestCount 3 and 2 rules known false, at most 3 can hold, which
    // does not beat 3.
    if (ruleCount - knownFalse <= threshold)
        return true;
    int openSingles = 0, byDrawn = 0, byRequired = 0;
    for (int j = 0; j < objectCount; ++j)
        if (!(used & bit(j))) {
            openSingles += singles[std::size_t(j)];
            int most = 0;
            for (int i = next; i < objectCount; ++i)
                if (fits[std::size_t(i)] & bit(j))
                    most = std::max(most, weights[std::size_t(i)][std::size_t(j)]);
            byRequired += most;
        }
    for (int i = next; i < objectCount; ++i) {
        int most = 0;
        for (quint64 o = fits[std::size_t(i)] & ~used; o; o &= o - 1)
            most = std::max(most, weights[std::size_t(i)][std::size_t(std::countr_zero(o))]);
        byDrawn += most;
    }
    const int openOthers = ruleCount - knownTrue - knownFalse - openSingles;
    // Each side of the min overestimates the best matching of the unplaced drawn objects to the
    // free required objects. For example, with 1 known true, 1 other open rule, and sums 2 and 3,
    // the bound is 4.
    return knownTrue + openOthers + std::min(byDrawn, byRequired) <= threshold;
}

bool TTDXSDGrapher::BoundedSearch::search(int i)
{
    if (i == objectCount) {
        if (counted)
            ++*counted;
        int k = 0;
        TTDXSDRule* first = nullptr;
        for (int r = 0; r < ruleCount; ++r) {
            const RuleState& st = rules[std::size_t(r)];
            // Rules still open at the leaf, such as the unsure ones, are evaluated now that every
            // drawn object is named.
            const bool holds = st.known ? st.holds : evaluate(r);
            if (holds)
                ++k;
            else if (!first && grapher.Rule(r)->Message->StepCount() > 0)
                first = grapher.Rule(r);
        }
        if (k == ruleCount)
            return true;
        // With lastWins, no best is kept here. takeLastFitting finds the last fitting assignment
        // instead.
        if (!lastWins && k > bestCount) {
            bestCount = k;
            grapher.FeedbackRule = first;
            best = perm;
        }
        return false;
    }
    TTDXXYGraphEditObject& drawn = *grapher.DrawnObjects[std::size_t(i)];
    for (quint64 options = fits[std::size_t(i)] & ~used; options; options &= options - 1) {
        const int j = std::countr_zero(options);
        used |= bit(j);
        // A placement that leaves the rest without a fitting completion is skipped. So is every
        // branch with no full assignment, which the plain search would also never count.
        if (completable(fits, i + 1, used)) {
            perm[std::size_t(i)] = j;
            holder[std::size_t(j)] = i;
            drawn.Name = grapher.RequiredObject(j)->Name;
            // mark lets unsettle take back exactly the rules this placement settled.
            const std::size_t mark = settled.size();
            for (int r : rulesOf[std::size_t(j)])
                settle(r);
            if (!hopeless(i + 1) && search(i + 1))
                return true;
            unsettle(mark);
            // The name is cleared on backtrack so the object no longer answers to the required
            // name.
            drawn.Name.clear();
            holder[std::size_t(j)] = -1;
        }
        used &= ~bit(j);
    }
    return false;
}

void TTDXSDGrapher::BoundedSearch::takeLastFitting()
{
    used = 0;
    // Taking the highest required index that still leaves a fitting completion, one drawn object
    // after another, gives the lexicographically last fitting assignment. That is the one the
    // plain search ends on with negative MaxTries.
    for (int i = 0; i < objectCount; ++i)
        for (int j = objectCount - 1; j >= 0; --j)
            if ((fits[std::size_t(i)] & ~used & bit(j)) && completable(fits, i + 1, used | bit(j))) {
                perm[std::size_t(i)] = j;
                used |= bit(j);
                break;
            }
    best = perm;
    grapher.AssignNames(best);
    TTDXSDRule* first = nullptr;
    // The rules are counted once more on the chosen names to set FeedbackRule.
    grapher.CountTrueRules(grapher.DrawnObjects, first);
    grapher.FeedbackRule = first;
}

bool TTDXSDGrapher::BoundedSearch::run()
{
    CurrentObjectsScope scope(grapher, grapher.DrawnObjects);
    // Unplaced drawn objects must not answer to any required name, so every name starts cleared.
    for (auto& o : grapher.DrawnObjects)
        o->Name.clear();
    // Rules that call no required object depend only on the values and polylines, so they are
    // settled once, before any placement.
    for (int r = 0; r < ruleCount; ++r)
        if (!rules[std::size_t(r)].objects)
            settle(r);
    weighSingles();
    if (completable(fits, 0, 0) && !hopeless(0) && search(0))
        return true;
    // The fallback needs some fitting assignment to take; otherwise best keeps the identity order
    // that Grade set.
    if (lastWins && completable(fits, 0, 0))
        takeLastFitting();
    return false;
}

bool TTDXSDGrapher::boundedSearch(const std::vector<RuleCalls>& calls, std::vector<int>& best, long long* counted)
{
    // A fresh search object is built for each call, so no state carries over between grades.
    return BoundedSearch(*this, calls, best, counted).run();
}

namespace {

// Whether a node of this kind asks something of the drawing (an object call), of a model or
// of a check's unknowns: its value is not that of the numbers drawn alone.
bool asksMoreThanTheValues(ExprKind kind)
{
    // Object calls, models and the other listed kinds depend on more than plain values, so a
    // failure in them may come from the drawing.
    switch (kind) {
    case ExprKind::Object:
    case ExprKind::Model:
    case ExprKind::SymbolicVar:
    case ExprKind::SimEq:
    case ExprKind::Math:
    case ExprKind::Reduce:
    case ExprKind::Other:
        return true;
    default:
        return false;
    }
}

// Evaluates the node, a part of the values alone; its failure goes to `failure` unless one
// is there.
void evaluateValuesPart(const TTDXExpr& node, QString& failure)
{
    // Only the first failure is kept. Literals cannot fail, so they are skipped.
    if (!failure.isEmpty() || node.isKind(ExprKind::Literal) || node.isKind(ExprKind::StringLiteral))
        return;
    try {
        // Evaluate may throw. Its exception text becomes the failure.
        node.Evaluate();
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
}

// True when the tree asks nothing but the values; otherwise each largest part of it that
// asks nothing but the values is evaluated, the first failure kept in `failure`.
bool valuesOnly(const TTDXExpr& node, QString& failure)
{
    // A null child counts as asking more than the values.
    bool only = !asksMoreThanTheValues(node.kind());
    std::vector<const TTDXExpr*> parts;
    for (int i = 0; i < node.GetChildCount(); ++i) {
        if (const TTDXExpr* child = node.GetChild(i); child && valuesOnly(*child, failure))
            parts.push_back(child);
        else
            only = false;
    }
    // When this node asks more, each child that asks only the values is evaluated on its own. This
    // gives the largest values-only parts.
    if (!only)
        for (const TTDXExpr* part : parts)
            evaluateValuesPart(*part, failure);
    return only;
}

} // namespace

// This is used only after the search found no full match.
bool TTDXSDGrapher::rulesWorkedOut() const
{
    bool all = true;
    for (std::size_t r = 0; r < Rules.size() && r < m_ruleExprs.size(); ++r) {
        const TTDXExpression* e = m_ruleExprs[r].get();
        const TTDXExpr* tree = e ? e->Tree() : nullptr;
        // A rule that did not parse has no tree. Its mistake was already named at load, so it is
        // skipped.
        if (!tree)
            continue;
        QString failure;
        // A tree that is wholly values-only is evaluated as a whole. Otherwise only its
        // values-only parts were evaluated inside valuesOnly.
        if (valuesOnly(*tree, failure))
            evaluateValuesPart(*tree, failure);
        if (failure.isEmpty())
            continue;
        // A failing values-only part fails the same way for any drawing, so the rule cannot be
        // checked at all.
        all = false;
        const QString text = Rules[r]->Message->ConditionText();
        // This builds the same label as ruleLabel.
        const QString rule = Rules.size() == 1 ? QStringLiteral("rule") : QStringLiteral("rule[%1]").arg(r + 1);
        LogEvaluationMistake(QStringLiteral("%1/expr \"%2\"").arg(rule, QuotedText(text)), Exception(failure),
                             CannotCheckOutcome(QStringLiteral("the grapher"), QStringLiteral("a drawing")));
    }
    return all;
}

TTDXCheckStatus TTDXSDGrapher::Grade(long long* counted)
{
    FeedbackRule = nullptr;
    // The counter is zeroed even when no search runs.
    if (counted)
        *counted = 0;
    const int n = RequiredObjectCount();
    const int d = DrawnObjectCount();
    TTDXCheckStatus status;
    // Required objects with nothing drawn count as no answer. Any other difference in count is the
    // wrong shape. With no required objects and nothing drawn, the counts match and the rules are
    // searched.
    if (n >= 1 && d == 0) {
        status = csNoAnswer;
    } else if (d != n) {
        status = csWrongShape;
    } else {
        status = csWrong;
        const bool bounded = !PlainSearch && boundedSearchApplies();
        // Each rule's condition is parsed once for the whole search: the parse check sees
        // only the required objects and the polylines, which the search does not change.
        // The parse also tells which required objects each rule calls.
        m_ruleExprs.clear();
        std::vector<RuleCalls> calls(Rules.size());
        for (std::size_t r = 0; r < Rules.size(); ++r) {
            TTDXSDRule* rule = Rules[r].get();
            std::unique_ptr<TTDXExpression> e;
            const QString text = rule->Message->ConditionText();
            if (!text.isEmpty() && Problem()) {
                e = std::make_unique<TTDXExpression>(Problem());
                e->EmptyIsZero = true;
                e->SetOnObjectCall(rule->Message->OnConditionObjectCall);
                e->SetOnObjectParsed(rule->Message->OnConditionObjectParsed);
                e->SetText(text);
                // The called required objects are recorded only when the bounded search will use
                // them.
                m_parsing = bounded ? &calls[r] : nullptr;
                try {
                    e->Parse();
                } catch (...) {
                    e.reset();
                }
                m_parsing = nullptr;
            }
            m_ruleExprs.push_back(std::move(e));
        }
        // The graph's limits stay as they are for the whole search.
        m_limitsValid = GetGraphLimits(m_limits[0], m_limits[1], m_limits[2], m_limits[3]);
        m_limitsHeld = true;
        // This guard clears the parses, held limits and watch pointers on every exit, including
        // the throw below.
        struct Clear {
            TTDXSDGrapher& g;
            ~Clear()
            {
                g.m_ruleExprs.clear();
                g.m_limitsHeld = false;
                g.m_parsing = nullptr;
                g.m_watch = nullptr;
            }
        } clearExprs{*this};

        // best starts as the identity, drawn i on required i. That is what AssignNames uses if no
        // search replaces it.
        std::vector<int> best(static_cast<std::size_t>(n), 0);
        for (int i = 0; i < n; ++i)
            best[std::size_t(i)] = i;
        if (bounded ? boundedSearch(calls, best, counted) : plainSearch(best, counted)) {
            status = csCorrect;
            // A full match shows no feedback rule.
            FeedbackRule = nullptr;
        } else if (!rulesWorkedOut()) {
            // A drawing that no rule could be worked out for may be right: nothing is graded.
            LastStatus = csWrong;
            Correct = false;
            Score = 0;
            throw ELoggedFailure(QStringLiteral("A rule of grapher <%1> cannot be worked out.").arg(Name()));
        } else {
            // The drawn objects keep the names of the best assignment, the one whose first failing
            // rule FeedbackRule names.
            AssignNames(best);
        }
    }
    LastStatus = status;
    Correct = status == csCorrect;
    // The points come from GetPoints only for a correct drawing.
    Score = Correct ? GetPoints() : 0;
    return status;
}

TTDXCheckStatus TTDXSDGrapher::CheckAnswer(TTDXControlInfo& info)
{
    // Polylines are rebuilt before grading so rules can call the graph's labelled plots as they
    // are now.
    BuildGraphPolylines();
    TTDXXYGraphControl* inlineControl = GetGrapherGraphControl();
    // The inline control's drawing is collected only when the problem can store responses;
    // otherwise DrawnObjects stays as it was.
    if (inlineControl && inlineControl->Manager() && Problem() && Problem()->CanStoreResponse())
        CollectDrawnObjects(*inlineControl->Manager(), DrawnObjects);
    TTDXInputObject::CheckAnswer(info);
    const TTDXCheckStatus status = Grade();
    if (status == csWrongShape)
        info.CheckMessage.clear();
    return status;
}

void TTDXSDGrapher::StoreResponse(TTDXControlInfo&)
{
    // This collects the drawing exactly as CheckAnswer does, but without grading.
    BuildGraphPolylines();
    TTDXXYGraphControl* inlineControl = GetGrapherGraphControl();
    if (inlineControl && inlineControl->Manager() && Problem() && Problem()->CanStoreResponse())
        CollectDrawnObjects(*inlineControl->Manager(), DrawnObjects);
}

bool TTDXSDGrapher::ShowWrongMessage(TTDXControlInfo& info, bool modal, int& popupResult)
{
    // Only a feedback rule that has steps replaces the base message.
    if (FeedbackRule && FeedbackRule->Message->StepCount() > 0) {
        popupResult = FeedbackRule->Message->Show(modal);
        return true;
    }
    return TTDXInputObject::ShowWrongMessage(info, modal, popupResult);
}

// ---------------------------------------------------------------- the helper grapher

namespace {

// A grapher working on one XY graph for its labels and shapes.
class SDAuxGrapher : public TXYAuxGrapher {
public:
    // This grapher has no owner, and its graph is fixed, so it never looks a graph up by name.
    explicit SDAuxGrapher(TTDXXYGraph& graph) : m_grapher(nullptr)
    {
        m_grapher.SetProblem(graph.Problem());
        m_grapher.SetGraph(&graph);
    }
    void BuildGraphPolylines() override { m_grapher.BuildGraphPolylines(); }
    TTDXObjectCallEvent ObjectCallHandler() override
    {
        // The handlers point at the member grapher, so they are valid only while this helper
        // lives.
        return [g = &m_grapher](TTDXExpr* node, const QString& name, Value& result, const Value& args,
                                const QString& property) { g->ObjectCall(node, name, result, args, property); };
    }
    TTDXObjectParsedEvent ObjectParsedHandler() override
    {
        return [g = &m_grapher](TTDXExpr* node, const QString& name, int count, const QString& property) {
            g->ObjectParsed(node, name, count, property);
        };
    }
    void SetOnResolveIndexedObject(TIndexedObjectResolver resolver) override
    {
        m_grapher.OnResolveIndexedObject = std::move(resolver);
    }

private:
    TTDXSDGrapher m_grapher;
};

} // namespace

void RegisterSDGrapherAux()
{
    // Each graph asking for a helper gets its own helper and grapher.
    SetXYAuxGrapherMaker([](TTDXXYGraph& graph) -> std::unique_ptr<TXYAuxGrapher> {
        return std::make_unique<SDAuxGrapher>(graph);
    });
}

} // namespace rir
