/*
 * Reads and writes an XY plot's interaction settings (axis picks, parameter sliders and plot
 * links) as XML, and parses plot-link text of the form "graph:plot.type" into the graph, plot and
 * match type it names. The interaction owns its parameters through unique_ptrs, and their three
 * expressions are owned by the problem of the interaction's graph, so SetGraph has to re-point
 * them. While reading, each parameter's variable and the link list are passed to
 * DocumentReading::NoteName with a check lambda that yields an empty string or a reason text. The
 * lambdas hold a QPointer to the graph, which becomes null if the graph is destroyed, so a check
 * then reports nothing. Writing drops the links that no longer resolve before saving the list.
 */
#include "graphobjects/RIRXYInteraction.h"

#include "graphobjects/RIRXYGraph.h"
#include "platform/AsciiCase.h"
#include "platform/StringListUtils.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/DocumentReading.h"
#include "problem/RIRElement.h"
#include "problem/RIRProblem.h"
#include "problem/RIRVariable.h"

#include <QPointer>
#include <optional>

namespace rir {

namespace {

// A null graph gives a null problem, so the expressions of a parameter built for an interaction
// without a graph start with no owner.
ExprProblem* problemOf(const TTDXXYGraph* graph)
{
    return graph ? graph->Problem() : nullptr;
}

// The link type a plot link's text after its "." names (any case), none when it names none.
std::optional<TTDXPlotLinkType> linkTypeOf(const QString& text)
{
    // Position doubles as the enum value: index t is cast straight to TTDXPlotLinkType, so "YX" at
    // index 3 gives pltYX.
    static const char16_t* const types[] = {u"XX", u"YY", u"XY", u"YX"};
    for (int t = 0; t < 4; ++t)
        if (ascii::equal(text, QStringView(types[t])))
            return TTDXPlotLinkType(t);
    return std::nullopt;
}

} // namespace

// ---- parameter ----

TTDXXYParam::TTDXXYParam(TTDXXYInteraction* owner)
    : MinExpr(TTDXExpression::CreateSubstituting(problemOf(owner ? owner->Graph() : nullptr))),
      MaxExpr(TTDXExpression::CreateSubstituting(problemOf(owner ? owner->Graph() : nullptr))),
      IncExpr(TTDXExpression::CreateSubstituting(problemOf(owner ? owner->Graph() : nullptr))), m_owner(owner)
{
}

void TTDXXYParam::ReadXML(const TDomElement& element)
{
    VarName = element.getAttribute(u"varname");
    MinExpr.SetText(element.getAttribute(u"min"));
    MaxExpr.SetText(element.getAttribute(u"max"));
    IncExpr.SetText(element.getAttribute(u"inc"));
}

void TTDXXYParam::WriteXML(TDomElement& element) const
{
    // All four attributes are written even when empty, so ReadXML on the result restores the same
    // texts.
    element.setAttribute(QStringLiteral("varname"), VarName);
    element.setAttribute(QStringLiteral("min"), MinExpr.Text());
    element.setAttribute(QStringLiteral("max"), MaxExpr.Text());
    element.setAttribute(QStringLiteral("inc"), IncExpr.Text());
}

// ---- interaction ----

TTDXXYInteraction::TTDXXYInteraction(TTDXXYGraph* graph) : m_graph(graph) {}

TTDXXYInteraction::~TTDXXYInteraction() = default;

// The expressions keep the problem they evaluate names on, so after a move each parameter's
// expressions must be re-owned or they would still use the previous graph's problem.
void TTDXXYInteraction::SetGraph(TTDXXYGraph* graph)
{
    m_graph = graph;
    for (const auto& p : m_params) {
        p->MinExpr.SetOwner(problemOf(graph));
        p->MaxExpr.SetOwner(problemOf(graph));
        p->IncExpr.SetOwner(problemOf(graph));
    }
}

TTDXXYParam* TTDXXYInteraction::AddParam()
{
    // The pointer returned stays valid while the parameter is held here, that is, until the next
    // ReadXML clears the list.
    m_params.push_back(std::make_unique<TTDXXYParam>(this));
    return m_params.back().get();
}

void TTDXXYInteraction::ReadXML(const TDomElement& element)
{
    XAxis = AttrToBool(element.getAttribute(u"xaxis"), false);
    YAxis = AttrToBool(element.getAttribute(u"yaxis"), false);
    PlotLinks = strlist::fromCommaText(element.getAttribute(u"plotlinks"));
    // Clearing destroys the previous parameters, so any pointer obtained earlier from Param or
    // AddParam no longer refers to a live parameter.
    m_params.clear();
    const QPointer<TTDXXYGraph> graph(m_graph);
    for (const TDomElement* child : element.childElements()) {
        if (!child->nameIs(u"Param"))
            continue;
        TTDXXYParam* param = AddParam();
        param->ReadXML(*child);
        // A parameter whose variable is not there gets no slider.
        DocumentReading::NoteName(*child, QStringLiteral("varname"), param->VarName, [graph, name = param->VarName] {
            if (!graph || !graph->Problem())
                return QString();
            return dynamic_cast<TTDXVariable*>(graph->Problem()->FindObject(name.trimmed()))
                ? QString()
                : NamesNothingReason(name, QStringLiteral("variable"), QStringLiteral("the parameter has no slider"));
        });
    }
    if (!PlotLinks.isEmpty())
        DocumentReading::NoteName(element, QStringLiteral("plotlinks"), element.getAttribute(u"plotlinks"),
                                  [graph, links = PlotLinks] { return graph ? graph->PlotLinkMistakes(links) : QString(); });
}

void TTDXXYInteraction::WriteXML(TDomElement& element)
{
    // False axes are left out, which ReadXML reads back as false.
    if (XAxis)
        element.setAttribute(QStringLiteral("xaxis"), QStringLiteral("1"));
    if (YAxis)
        element.setAttribute(QStringLiteral("yaxis"), QStringLiteral("1"));
    if (!PlotLinks.isEmpty()) {
        // This rewrites PlotLinks itself; the attribute is still written when no link survived.
        DropDeadLinks();
        element.setAttribute(QStringLiteral("plotlinks"), strlist::commaText(PlotLinks));
    }
    for (const auto& p : m_params)
        p->WriteXML(*element.appendElement(QStringLiteral("Param")));
}

bool TTDXXYInteraction::IsEmptyInteraction() const
{
    return !XAxis && !YAxis && m_params.empty();
}

bool TTDXXYInteraction::ResolvePlotLink(int index, TTDXPlotLinkInfo& info) const
{
    // Info is reset so that an out-of-range index leaves no stale graph or plot, and Index then
    // stays 0 because it is only set past the range check.
    info = TTDXPlotLinkInfo{};
    if (index < 0 || index >= PlotLinks.size())
        return false;
    const bool found = m_graph ? m_graph->ParsePlotLink(PlotLinks[index], info) : false;
    info.Index = index;
    return found;
}

void TTDXXYInteraction::DropDeadLinks()
{
    // Surviving links keep their order and their exact text.
    QStringList alive;
    for (int i = 0; i < PlotLinks.size(); ++i) {
        TTDXPlotLinkInfo info;
        if (ResolvePlotLink(i, info))
            alive.append(PlotLinks[i]);
    }
    PlotLinks = alive;
}

// ---- plot links ----

QString TTDXXYGraph::PlotLinkMistakes(const QStringList& links) const
{
    QStringList mistakes;
    for (const QString& link : links) {
        // Blank entries are not reported.
        if (link.trimmed().isEmpty())
            continue;
        TTDXPlotLinkInfo info;
        if (!ParsePlotLink(link, info)) {
            // A bare plot name says only what it names; a link with a graph or a type says which.
            const QString which = link == info.PlotName ? QString() : link + QStringLiteral(": ");
            if (!info.GraphName.isEmpty() && !info.Graph)
                mistakes << QStringLiteral("%1%2 names no XY graph; the link marks nothing").arg(which, info.GraphName);
            else
                mistakes << QStringLiteral("%1%2 names no plot of %3; the link marks nothing")
                                .arg(which, info.PlotName,
                                     info.Graph == this ? QStringLiteral("this graph")
                                                        : QStringLiteral("graph <%1>").arg(info.Graph->Name()));
            continue;
        }
        // The dot is searched from the colon on, so a dot in the graph name is not taken for the
        // type separator: in "G.1:p.yy" the search finds the dot at 5, giving "yy", not "1:p.yy".
        const qsizetype dot = link.indexOf(u'.', std::max<qsizetype>(0, link.indexOf(u':')));
        const QString type = dot >= 0 ? link.mid(dot + 1) : QString();
        // An empty type (no dot, or a trailing dot) is not a mistake; an unknown one falls back to
        // XX in ParsePlotLink, as the message says.
        if (!type.isEmpty() && !linkTypeOf(type))
            mistakes << QStringLiteral("%1: %2 is not one of XX, YY, XY, YX; XX is used").arg(link, type);
    }
    return mistakes.join(QStringLiteral("; "));
}

bool TTDXXYGraph::ParsePlotLink(const QString& text, TTDXPlotLinkInfo& info) const
{
    info = TTDXPlotLinkInfo{};
    QString rest = text;
    // The text splits at the first colon, then at the first dot after it; no part is trimmed.
    // Example: "Graph2:f.yx" gives GraphName "Graph2", PlotName "f" and pltYX.
    const qsizetype colon = rest.indexOf(u':');
    if (colon >= 0) {
        info.GraphName = rest.left(colon);
        rest = rest.mid(colon + 1);
    }
    QString typeText;
    const qsizetype dot = rest.indexOf(u'.');
    if (dot >= 0) {
        info.PlotName = rest.left(dot);
        typeText = rest.mid(dot + 1);
    } else {
        info.PlotName = rest;
    }
    // An empty graph name, also from a leading colon as in ":p", means this graph; a named graph
    // without a problem stays null.
    if (info.GraphName.isEmpty())
        info.Graph = const_cast<TTDXXYGraph*>(this);
    else if (Problem())
        info.Graph = dynamic_cast<TTDXXYGraph*>(Problem()->FindObject(info.GraphName));
    info.LinkType = linkTypeOf(typeText).value_or(pltXX);
    info.Plot = info.Graph ? info.Graph->PlotByName(info.PlotName) : nullptr;
    // Graph, names and type are filled even when false is returned, which PlotLinkMistakes relies
    // on to word its message.
    return info.Plot != nullptr;
}

} // namespace rir
