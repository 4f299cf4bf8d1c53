// Plane geometry shared by the graphs and the equilibrium models.
#pragma once

#include <QPointF>

namespace rir {

// The intersection of the lines through p1-p2 and p3-p4 when they are not parallel (the
// determinant exceeds 1e-12 in magnitude) and the point lies on both segments, each
// lengthened by `tolerance` of its length at both ends: the parameters along p1-p2 and p3-p4
// lie in [-tolerance, 1 + tolerance]. `point` is then p1 + t (p2 - p1). False otherwise, also
// for coordinates that are not finite.
bool IntersectSegments(const QPointF& p1, const QPointF& p2, const QPointF& p3, const QPointF& p4, double tolerance,
                       QPointF& point);

} // namespace rir
