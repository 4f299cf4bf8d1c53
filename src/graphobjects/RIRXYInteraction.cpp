#include "graphobjects/RIRXYInteraction.h"

#include "graphobjects/RIRXYGraph.h"
#include "platform/AsciiCase.h"
#include "platform/StringListUtils.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRElement.h"
#include "problem/RIRProblem.h"

namespace rir {

namespace {

ExprProblem* problemOf(const TTDXXYGraph* graph)
{
    return graph ? graph->Problem() : nullptr;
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
    element.setAttribute(QStringLiteral("varname"), VarName);
    element.setAttribute(QStringLiteral("min"), MinExpr.Text());
    element.setAttribute(QStringLiteral("max"), MaxExpr.Text());
    element.setAttribute(QStringLiteral("inc"), IncExpr.Text());
}

// ---- interaction ----

TTDXXYInteraction::TTDXXYInteraction(TTDXXYGraph* graph) : m_graph(graph) {}

TTDXXYInteraction::~TTDXXYInteraction() = default;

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
    m_params.push_back(std::make_unique<TTDXXYParam>(this));
    return m_params.back().get();
}

void TTDXXYInteraction::ReadXML(const TDomElement& element)
{
    XAxis = AttrToBool(element.getAttribute(u"xaxis"), false);
    YAxis = AttrToBool(element.getAttribute(u"yaxis"), false);
    PlotLinks = strlist::fromCommaText(element.getAttribute(u"plotlinks"));
    m_params.clear();
    for (const TDomElement* child : element.childElements())
        if (child->nameIs(u"Param"))
            AddParam()->ReadXML(*child);
}

void TTDXXYInteraction::WriteXML(TDomElement& element)
{
    if (XAxis)
        element.setAttribute(QStringLiteral("xaxis"), QStringLiteral("1"));
    if (YAxis)
        element.setAttribute(QStringLiteral("yaxis"), QStringLiteral("1"));
    if (!PlotLinks.isEmpty()) {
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
    info = TTDXPlotLinkInfo{};
    if (index < 0 || index >= PlotLinks.size())
        return false;
    const bool found = m_graph ? m_graph->ParsePlotLink(PlotLinks[index], info) : false;
    info.Index = index;
    return found;
}

void TTDXXYInteraction::DropDeadLinks()
{
    QStringList alive;
    for (int i = 0; i < PlotLinks.size(); ++i) {
        TTDXPlotLinkInfo info;
        if (ResolvePlotLink(i, info))
            alive.append(PlotLinks[i]);
    }
    PlotLinks = alive;
}

// ---- plot links ----

bool TTDXXYGraph::ParsePlotLink(const QString& text, TTDXPlotLinkInfo& info) const
{
    info = TTDXPlotLinkInfo{};
    QString rest = text;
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
    if (info.GraphName.isEmpty())
        info.Graph = const_cast<TTDXXYGraph*>(this);
    else if (Problem())
        info.Graph = dynamic_cast<TTDXXYGraph*>(Problem()->FindObject(info.GraphName));
    static const char16_t* const types[] = {u"XX", u"YY", u"XY", u"YX"};
    info.LinkType = pltXX;
    for (int t = 0; t < 4; ++t)
        if (ascii::equal(typeText, QStringView(types[t])))
            info.LinkType = TTDXPlotLinkType(t);
    info.Plot = info.Graph ? info.Graph->PlotByName(info.PlotName) : nullptr;
    return info.Plot != nullptr;
}

} // namespace rir
