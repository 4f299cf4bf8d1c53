/*
 * Finds where two line segments cross, accepting a crossing that lies up to `tolerance` (as a
 * fraction of each segment's length) past either segment's ends.
 */
#include "utils/KvGeometry.h"

#include <cmath>

namespace rir {

bool IntersectSegments(const QPointF& p1, const QPointF& p2, const QPointF& p3, const QPointF& p4, double tolerance,
                       QPointF& point)
{
    const double rx = p2.x() - p1.x(), ry = p2.y() - p1.y();
    const double sx = p4.x() - p3.x(), sy = p4.y() - p3.y();
    const double det = rx * sy - ry * sx;
    // A near-zero cross product means the segments are parallel or one has zero length, so there
    // is no single crossing point.
    if (!std::isfinite(det) || std::fabs(det) <= 1e-12)
        return false;
    const double qx = p3.x() - p1.x(), qy = p3.y() - p1.y();
    const double t = (qx * sy - qy * sx) / det;
    // Worked example: p1=(0,0), p2=(2,0), p3=(1,-1), p4=(1,1) give det=4, t=0.5 and u=0.5, so
    // point=(1,0).
    const double u = (qx * ry - qy * rx) / det;
    if (!std::isfinite(t) || !std::isfinite(u))
        return false;
    const double lo = -tolerance, hi = 1.0 + tolerance;
    if (t < lo || t > hi || u < lo || u > hi)
        return false;
    const QPointF p(p1.x() + t * rx, p1.y() + t * ry);
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
        return false;
    // `point` is written only on success and keeps its old value otherwise.
    point = p;
    return true;
}

} // namespace rir
