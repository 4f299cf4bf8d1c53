#include "graphobjects/SDGrapherPolylines.h"

#include "expr/RIRExpression.h"
#include "graphobjects/RIRXYGraph.h"
#include "graphobjects/RIRXYPlots.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "problem/RIRProblem.h"

#include <cmath>
#include <limits>

namespace rir {

namespace {

double settingValue(TTDXXYGraph& graph, const QString& text, double fallback)
{
    try {
        TTDXExpression e = TTDXExpression::CreateSubstituting(graph.Problem());
        e.SetText(text);
        const double v = e.EvaluateValue().toDouble();
        return std::isfinite(v) ? v : fallback;
    } catch (...) {
        return fallback;
    }
}

void graphXRange(TTDXXYGraph& graph, double& xMin, double& xMax)
{
    if (TTDXXYGraphControl* c = graph.GetGraphControl()) {
        xMin = c->AxisX().Minimum();
        xMax = c->AxisX().Maximum();
        return;
    }
    xMin = settingValue(graph, graph.X.Min, 0);
    xMax = settingValue(graph, graph.X.Max, 0);
}

std::vector<SDPlotPolyline> functionPolyline(TTDXXYGraph& graph, TTDXXYPlotFunc& plot)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    double gMin = 0, gMax = 0;
    graphXRange(graph, gMin, gMax);
    double pMin = -inf, pMax = inf;
    if (plot.CustomLimits) {
        pMin = settingValue(graph, plot.Min, -inf);
        pMax = settingValue(graph, plot.Max, inf);
    }
    const double lo = std::max(gMin, pMin), hi = std::min(gMax, pMax);
    TTDXExpression expr = TTDXExpression::CreateSubstituting(graph.Problem());
    double x = 0;
    expr.OnSymbolicVariable = [](TTDXExpr*, const QString& name) {
        if (!ascii::equal(name, u"x"))
            throw Exception(QStringLiteral("Invalid variable name: %1. Expression must be a function of x.").arg(name));
    };
    expr.OnSymbolicValue = [&x](TTDXExpr*, const QString&) { return Value(x); };
    expr.SetText(plot.Fx);
    SDPlotPolyline line{plot.LabelText, {}};
    constexpr int samples = 200;
    for (int i = 0; i < samples; ++i) {
        x = lo + (hi - lo) * i / (samples - 1);
        try {
            const double y = expr.EvaluateValue().toDouble();
            if (std::isfinite(y))
                line.Points.push_back({x, y});
        } catch (...) {
            // the point is left out
        }
    }
    return {std::move(line)};
}

} // namespace

std::vector<SDPlotPolyline> SDGrapherPlotPolylines(TTDXXYGraph& graph, TTDXXYGraphComponent& plot)
{
    if (auto* f = dynamic_cast<TTDXXYPlotFunc*>(&plot))
        return functionPolyline(graph, *f);
    return {};
}

} // namespace rir
