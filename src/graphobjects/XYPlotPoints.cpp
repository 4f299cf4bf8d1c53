/*
 * Backs the points of data plots, shapes and bars, and finds where a polyline meets a vertical or
 * horizontal line. Each point's X and Y expressions are bound to the problem of the owner's graph,
 * both when made and again when read from XML. InsertDataPoint creates a point in an owning vector
 * and hands back a plain pointer to it. PointsAtX and PointsAtY share one segment walk, pointsAt,
 * which differs only in which coordinate plays the role of the crossing value.
 */
#include "graphobjects/XYPlotPoints.h"

#include "graphobjects/RIRXYGraph.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRProblem.h"
#include "utils/KvMath.h"

#include <algorithm>
#include <cmath>

namespace rir {

namespace {

ExprProblem* problemOf(TTDXXYGraphComponent* owner)
{
    // A null owner, or an owner with no graph, yields no problem.
    TTDXXYGraph* graph = owner ? owner->Graph() : nullptr;
    return graph ? graph->Problem() : nullptr;
}

// Crossings along the first coordinate (x for PointsAtX); swap exchanges the roles of x and y.
void pointsAt(const TKvGraphPtArray& points, TKvGraphPtArray& result, double v, bool swap)
{
    result.clear();
    if (points.size() < 2)
        return;
    auto u = [swap](const TKvGraphPt& p) { return swap ? p.Y : p.X; };
    auto w = [swap](const TKvGraphPt& p) { return swap ? p.X : p.Y; };
    const std::size_t last = points.size() - 1;
    // Example: points (0,0),(1,1),(2,0) with v = 1. On the first segment v < 1 fails and it is not
    // the last segment, so the joint is skipped there. The second segment takes it, giving (1,1)
    // exactly once.
    for (std::size_t i = 1; i <= last; ++i) {
        const TKvGraphPt& a = points[i - 1];
        const TKvGraphPt& b = points[i];
        bool taken;
        // Segments with equal u fall to the second branch, where v >= u and v < u cannot both
        // hold. Such a segment is taken only when it is the first one and v matches u(a) within
        // tolerance.
        if (u(b) > u(a))
            taken = (v >= u(a) || SameValueRelative(v, u(a)))
                    && (v < u(b) || (i == last && SameValueRelative(v, u(b))));
        else
            taken = (v >= u(b) || SameValueRelative(v, u(b)))
                    && (v < u(a) || (i == 1 && SameValueRelative(v, u(a))));
        if (!taken)
            continue;
        const double du = u(b) - u(a);
        // Linear interpolation, for example a = (0,0), b = (2,4), v = 1 gives 0 + 4 * 1 / 2 = 2,
        // so the result is (1,2).
        double other = du == 0 ? std::min(w(a), w(b)) : w(a) + (w(b) - w(a)) * (v - u(a)) / du;
        // When the interpolation is not finite but both end values are, the lower end value is
        // used.
        if (!std::isfinite(other) && std::isfinite(w(a)) && std::isfinite(w(b)))
            other = std::min(w(a), w(b));
        result.push_back(swap ? TKvGraphPt{other, v} : TKvGraphPt{v, other});
    }
}

} // namespace

TTDXXYPlotDataPoint::TTDXXYPlotDataPoint(TTDXXYGraphComponent* owner)
    : X(TTDXExpression::CreateSubstituting(problemOf(owner))),
      Y(TTDXExpression::CreateSubstituting(problemOf(owner))), m_owner(owner)
{
}

void TTDXXYPlotDataPoint::WriteXML(TDomElement& element)
{
    element.setAttribute(QStringLiteral("x"), X.Text());
    element.setAttribute(QStringLiteral("y"), Y.Text());
}

void TTDXXYPlotDataPoint::ReadXML(const TDomElement& element)
{
    // Rebinds the expressions to the owner's graph's current problem before the texts are set.
    X.SetOwner(problemOf(m_owner));
    Y.SetOwner(problemOf(m_owner));
    X.SetText(element.getAttribute(u"x"));
    Y.SetText(element.getAttribute(u"y"));
}

bool TTDXXYPlotDataPoint::IsEmpty() const
{
    return X.Text().trimmed().isEmpty() && Y.Text().trimmed().isEmpty();
}

TTDXXYPlotDataPoint* InsertDataPoint(std::vector<std::unique_ptr<TTDXXYPlotDataPoint>>& points,
                                     TTDXXYGraphComponent* owner, int index)
{
    auto point = std::make_unique<TTDXXYPlotDataPoint>(owner);
    // The pointer is taken before the move; the vector owns the point from here on.
    TTDXXYPlotDataPoint* raw = point.get();
    if (index < 0 || index >= int(points.size()))
        points.push_back(std::move(point));
    else
        points.insert(points.begin() + index, std::move(point));
    return raw;
}

void PointsAtX(const TKvGraphPtArray& points, TKvGraphPtArray& result, double x)
{
    pointsAt(points, result, x, false);
}

void PointsAtY(const TKvGraphPtArray& points, TKvGraphPtArray& result, double y)
{
    pointsAt(points, result, y, true);
}

} // namespace rir
