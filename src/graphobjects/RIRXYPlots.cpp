#include "graphobjects/RIRXYPlots.h"

#include "expr/RIRExpression.h"
#include "figures/AbsElem.h"
#include "graph/KvGraphFunction.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRElement.h"
#include "problem/RIRProblem.h"

#include <cmath>

namespace rir {

namespace {

const QStringList& lineStyleNames()
{
    static const QStringList names{QStringLiteral("Solid"), QStringLiteral("Dashed"), QStringLiteral("Dotted"),
                                   QStringLiteral("Dashdot")};
    return names;
}

} // namespace

void TTDXXYPlotFunc::ReadXML(const TDomElement& element)
{
    TTDXXYGraphComponent::ReadXML(element);
    LineColor = AttrToColor(element.getAttribute(u"linecolor"), 0);
    LineStyle = std::max(0, NameIndex(element.getAttribute(u"linestyle"), lineStyleNames(), 0));
    NoRegion = AttrToBool(element.getAttribute(u"noregion"), false);
    ArrowBegin = AttrToBool(element.getAttribute(u"arrowbegin"), false);
    ArrowEnd = AttrToBool(element.getAttribute(u"arrowend"), false);
    Fx = element.getAttribute(u"fx");
    Min = element.getAttribute(u"min");
    Max = element.getAttribute(u"max");
    CustomLimits = AttrToBool(element.getAttribute(u"customlimits"), false);
}

void TTDXXYPlotFunc::WriteXML(TDomElement& element)
{
    element.setAttribute(QStringLiteral("type"), QStringLiteral("function"));
    TTDXXYGraphComponent::WriteXML(element);
    element.setAttribute(QStringLiteral("linecolor"), ColorText(LineColor));
    element.setAttribute(QStringLiteral("linestyle"), lineStyleNames()[std::clamp(LineStyle, 0, 3)]);
    if (NoRegion)
        element.setAttribute(QStringLiteral("noregion"), QStringLiteral("1"));
    if (ArrowBegin)
        element.setAttribute(QStringLiteral("arrowbegin"), QStringLiteral("1"));
    if (ArrowEnd)
        element.setAttribute(QStringLiteral("arrowend"), QStringLiteral("1"));
    element.setAttribute(QStringLiteral("fx"), Fx);
    element.setAttribute(QStringLiteral("min"), Min);
    element.setAttribute(QStringLiteral("max"), Max);
    if (CustomLimits)
        element.setAttribute(QStringLiteral("customlimits"), QStringLiteral("1"));
}

void TTDXXYPlotFunc::AddToGraph(TTDXXYGraphControl& control)
{
    if (CustomLimits && Max.trimmed().isEmpty())
        return;
    auto* f = Component::create<TKvGraphFunction>(&control);
    f->SetFunctionType(ftFofX);
    f->SetColor(Graph() ? Graph()->MapColor(LineColor) : LineColor);
    f->SetLineStyle(TKvGRLineStyle(std::clamp(LineStyle, 0, 3)));
    f->SetNoRegion(NoRegion);
    f->SetArrowBegin(ArrowBegin);
    f->SetArrowEnd(ArrowEnd);
    f->SetVisible(Visible);
    f->Hint = Title;
    // One parsed expression per drawing of the part.
    auto expr = std::make_shared<TTDXExpression>(
        TTDXExpression::CreateSubstituting(Graph() ? Graph()->Problem() : nullptr));
    expr->OnSymbolicVariable = [](TTDXExpr*, const QString& name) {
        if (!ascii::equal(name, u"x"))
            throw Exception(
                QStringLiteral("Invalid variable name: %1. Expression must be a function of x.").arg(name));
    };
    auto x = std::make_shared<double>(0);
    expr->OnSymbolicValue = [x](TTDXExpr*, const QString&) { return Value(*x); };
    expr->SetText(Fx);
    f->OnGetFuncValue = [expr, x](TKvGraphFunction&, double t, TKvGraphPt& pt) {
        try {
            *x = t;
            pt.X = t;
            pt.Y = expr->EvaluateValue().toDouble();
            return std::isfinite(pt.Y);
        } catch (...) {
            return false;
        }
    };
    if (CustomLimits) {
        TTDXXYGraph* graph = Graph();
        const QString minText = Min, maxText = Max;
        f->OnGetFuncRange = [graph, minText, maxText](TKvGraphFunction&, double& min, double& max, int&) {
            for (auto [text, bound] : {std::pair{minText, &min}, std::pair{maxText, &max}}) {
                try {
                    TTDXExpression e = TTDXExpression::CreateSubstituting(graph ? graph->Problem() : nullptr);
                    e.SetText(text);
                    const double v = e.EvaluateValue().toDouble();
                    if (std::isfinite(v))
                        *bound = v;
                } catch (...) {
                    // the bound keeps its proposed value
                }
            }
        };
    }
}

void RegisterXYGraphPlots()
{
    TTDXXYGraph::RegisterComponentKind(QStringLiteral("plot:function"), [](TTDXXYGraph* graph) {
        return std::make_unique<TTDXXYPlotFunc>(graph);
    });
}

} // namespace rir
