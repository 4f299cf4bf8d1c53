/*
 * Geometry helpers for drawn objects: clipping an infinite line to the axis box, sampling a
 * parabola and the three-point and spline curves, distances and angles in plot values, and the
 * same distances in whole pixels through the graph's axes. The drawing helpers convert plot values
 * to fixed-point pixels with GraphFixedPoint and pass them to the styled polyline, ellipse and
 * fill primitives, so an object draws by producing points here. Pixel distances are -1 with no
 * graph or a result that is not finite. The sampled-curve distances keep the least non-negative
 * segment distance.
 */
#include "graph/GraphObjectUtils.h"

#include "graph/KvDataSpline.h"
#include "graph/KvGraphFrame.h"
#include "utils/KvMath.h"

#include <cmath>
#include <optional>

namespace rir {

// ---- geometry in plot values ----

void ClipLineToRange(TKvGraphPt& a, TKvGraphPt& b, double xMin, double xMax, double yMin, double yMax, double x1,
                     double y1, double x2, double y2)
{
    // The line through (x1, y1) and (x2, y2) as a0*x + b0*y + c0 = 0, so y = (-c0 - a0*x) / b0 and
    // x = (-c0 - b0*y) / a0.
    const double a0 = y1 - y2, b0 = x2 - x1, c0 = x1 * y2 - x2 * y1;
    a = {x1, y1};
    b = {x2, y2};
    // Near-zero b0 means a vertical line: the x values are kept and the ends move to the bottom
    // and top of the range.
    if (std::fabs(b0) <= 1e-12) {
        a.Y = yMin;
        b.Y = yMax;
        return;
    }
    // Near-zero a0 means a horizontal line: the y values are kept and the ends move to the left
    // and right edges.
    if (std::fabs(a0) <= 1e-12) {
        a.X = xMin;
        b.X = xMax;
        return;
    }
    // Otherwise the line is cut at both x edges first, and any end outside the y range is moved to
    // where the line crosses that y edge. For y = x in the box -10..10 by -5..5, (-10, -10)
    // becomes (-5, -5) and (10, 10) becomes (5, 5).
    a = {xMin, (-c0 - a0 * xMin) / b0};
    b = {xMax, (-c0 - a0 * xMax) / b0};
    for (TKvGraphPt* p : {&a, &b}) {
        if (p->Y < yMin)
            *p = {(-c0 - b0 * yMin) / a0, yMin};
        else if (p->Y > yMax)
            *p = {(-c0 - b0 * yMax) / a0, yMax};
    }
}

namespace {

// The 100 points of the vertical parabola (in "u" = x, "w" = y terms); nullopt when the
// arithmetic fails.
std::optional<TKvGraphPtArray> parabolaCurve(double uMin, double uMax, double wMin, double wMax, double vu,
                                             double vw, double pu, double pw)
{
    // Vertex and point at the same height give no vertical parabola; the caller then draws a line
    // instead.
    if (pw == vw)
        return std::nullopt;
    // The focal parameter p makes w = vw + (u - vu)^2 / (4p) pass through the point. For vertex
    // (0, 0) and point (2, 1), p = 4 / 4 = 1 and w = u^2 / 4.
    const double p = (pu - vu) * (pu - vu) / ((pw - vw) * 4);
    if (!std::isfinite(p) || std::fabs(p) <= 1e-12)
        return std::nullopt;
    auto f = [&](double u) { return vw + (u - vu) * (u - vu) / (4 * p); };
    // The u where the parabola leaves the range at the far w edge, wMax when it opens upward and
    // wMin when downward, taken on the side given by sign.
    auto edge = [&](double sign) -> std::optional<double> {
        const double wb = p > 0 ? wMax : wMin;
        const double r = 4 * p * (wb - vw);
        if (!(r >= 0))
            return std::nullopt;
        return vu + sign * std::sqrt(r);
    };
    // If the curve is out of range at an u edge, that end moves in to where the curve meets the w
    // edge. For w = u^2 / 4 in -10..10 both ways, f(-10) = 25, so u0 becomes -sqrt(40), about
    // -6.32, and u1 becomes +6.32.
    double u0 = uMin, u1 = uMax;
    const double w0 = f(u0);
    if (!std::isfinite(w0) || w0 > wMax || w0 < wMin) {
        const std::optional<double> e = edge(-1);
        if (!e)
            return std::nullopt;
        u0 = *e;
    }
    const double w1 = f(u1);
    if (!std::isfinite(w1) || w1 > wMax || w1 < wMin) {
        const std::optional<double> e = edge(1);
        if (!e)
            return std::nullopt;
        u1 = *e;
    }
    TKvGraphPtArray pts;
    pts.reserve(100);
    // 100 samples spaced evenly from u0 to u1, both ends included; any non-finite value drops the
    // whole curve.
    for (int i = 0; i < 100; ++i) {
        const double u = u0 + (u1 - u0) * i / 99;
        const double w = f(u);
        if (!std::isfinite(u) || !std::isfinite(w))
            return std::nullopt;
        pts.push_back({u, w});
    }
    return pts;
}

// The line or ray a vertical parabola degenerates into. A vertex beside the other point
// (reached only when the arithmetic fails) gives the ray from the vertex away from it.
TKvGraphPtArray degenerateParabola(double uMin, double uMax, double wMin, double wMax, double vu, double vw,
                                   double pw)
{
    // Vertex and point at almost the same height give a horizontal line through the vertex across
    // the u range; otherwise a ray runs from the vertex straight to the w edge on the point's
    // side. Vertex (1, 1) and point (1, 3) give p = 0, hence the ray from (1, 1) up to (1, wMax).
    if (std::fabs(pw - vw) <= 1e-16)
        return {{uMin, vw}, {uMax, vw}};
    if (pw < vw)
        return {{vu, vw}, {vu, wMin}};
    return {{vu, vw}, {vu, wMax}};
}

} // namespace

void MakeParabolaPoints(TKvGraphPtArray& points, bool horizontal, double xMin, double xMax, double yMin,
                        double yMax, double vx, double vy, double px, double py)
{
    points.clear();
    // An up-down parabola maps u to x and w to y directly.
    if (!horizontal) {
        if (std::optional<TKvGraphPtArray> c = parabolaCurve(xMin, xMax, yMin, yMax, vx, vy, px, py))
            points = std::move(*c);
        else
            points = degenerateParabola(xMin, xMax, yMin, yMax, vx, vy, py);
        return;
    }
    // A left-right parabola reuses the vertical code with x and y swapped in and out; the loop
    // below swaps each point back.
    std::optional<TKvGraphPtArray> c = parabolaCurve(yMin, yMax, xMin, xMax, vy, vx, py, px);
    // Vertex and point at almost the same x drop the curve here, and the swapped pair then gives
    // the vertical line x = vx from yMax down to yMin.
    if (std::fabs(px - vx) <= 1e-16)
        c.reset();
    TKvGraphPtArray swapped = c ? std::move(*c) : degenerateParabola(yMin, yMax, xMin, xMax, vy, vx, px);
    if (!c && std::fabs(px - vx) <= 1e-16)
        swapped = {{yMax, vx}, {yMin, vx}};
    for (const TKvGraphPt& p : swapped)
        points.push_back({p.Y, p.X});
}

void QuadraticThrough3Points(const TKvGraphPtArray& points, double& ax, double& bx, double& cx, double& ay,
                             double& by, double& cy)
{
    // Fewer than three points leave all six coefficients zero.
    ax = bx = cx = ay = by = cy = 0;
    if (points.size() < 3)
        return;
    // Fits x(t) = ax*t^2 + bx*t + cx and y(t) alike, passing p0 at t = 0, p1 at t1 and p2 at t =
    // 1, where t1 is p0-p1's share of the polyline length.
    const TKvGraphPt &p0 = points[0], &p1 = points[1], &p2 = points[2];
    const double l1 = PointDistance(p0, p1);
    const double l = l1 + PointDistance(p1, p2);
    double t1 = 0;
    const double t2 = 1;
    double den = 1;
    if (std::fabs(l) > 1e-12) {
        t1 = l1 / l;
        den = t1 * t2 * (t1 - t2);
        // Coinciding points make t1 zero or one and den zero; den is then set to 1 so the division
        // stays finite.
        if (std::fabs(den) <= 1e-12)
            den = 1;
    }
    // Solves a*t1^2 + b*t1 = d1 and a + b = d2. For (0, 0), (1, 1), (2, 0): t1 = 0.5 and den =
    // -0.25, giving x = 2t and y = -4t^2 + 4t, which reaches y = 1 at t = 0.5.
    auto solve = [&](double d1, double d2, double& a, double& b) {
        a = (d1 * t2 - d2 * t1) / den;
        b = (t1 * t1 * d2 - t2 * t2 * d1) / den;
    };
    solve(p1.X - p0.X, p2.X - p0.X, ax, bx);
    solve(p1.Y - p0.Y, p2.Y - p0.Y, ay, by);
    cx = p0.X;
    cy = p0.Y;
}

double PointDistance(const TKvGraphPt& p1, const TKvGraphPt& p2)
{
    return std::hypot(p2.X - p1.X, p2.Y - p1.Y);
}

double DistanceToSegment(const TKvGraphPt& p1, const TKvGraphPt& p2, bool infinite, double x, double y)
{
    // l2 is the squared segment length; a segment of almost no length counts as a point, and the
    // nearer end gives the distance.
    const double l2 = (p1.X - p2.X) * (p1.X - p2.X) + (p1.Y - p2.Y) * (p1.Y - p2.Y);
    auto ends = [&] { return std::min(std::hypot(x - p1.X, y - p1.Y), std::hypot(x - p2.X, y - p2.Y)); };
    if (l2 <= 1e-9)
        return ends();
    // r is where the foot of the perpendicular falls along p1 to p2, 0 at p1 and 1 at p2; an
    // infinite line takes the perpendicular distance whatever r is.
    const double r = ((x - p1.X) * (p2.X - p1.X) + (y - p1.Y) * (p2.Y - p1.Y)) / l2;
    if ((r >= 0 && r <= 1) || infinite) {
        // s times the segment length is the perpendicular distance, so sqrt(s*s*l2) equals |s|
        // times that length.
        const double s = ((p1.Y - y) * (p2.X - p1.X) - (p1.X - x) * (p2.Y - p1.Y)) / l2;
        return std::sqrt(s * s * l2);
    }
    // A foot beyond either end of a finite segment gives the distance to the nearer end.
    return ends();
}

double AngleBetweenLines(const TKvGraphPt& p1, const TKvGraphPt& p2, const TKvGraphPt& p3, const TKvGraphPt& p4)
{
    // A zero-length or non-finite line gives angle 0.
    const double n = PointDistance(p1, p2) * PointDistance(p3, p4);
    if (!(n > 0) || !std::isfinite(n))
        return 0;
    const double c = ((p1.X - p2.X) * (p4.X - p3.X) + (p1.Y - p2.Y) * (p4.Y - p3.Y)) / n;
    if (!std::isfinite(c))
        return 0;
    // The absolute cosine, capped at 1 against rounding, makes the result the acute angle in
    // degrees, 0 to 90: directions (1, 0) and (0, -1) give 90, and opposite directions give 0.
    return std::acos(std::min(std::fabs(c), 1.0)) * 180 / M_PI;
}

// ---- through the graph's axes ----

namespace {

QPoint pixelOf(TKvCustomGraph& g, double x, double y)
{
    return QPoint(g.AxisX().ValueToPixel(x), g.AxisY().ValueToPixel(y));
}

int roundPixels(double d)
{
    // Non-finite gives -1, the same as a missing graph; values are capped at 1e9 before rounding
    // so the conversion to int stays in range.
    return std::isfinite(d) ? int(std::nearbyint(std::min(d, 1e9))) : -1;
}

} // namespace

int SegmentDistancePixels(TKvCustomGraph* graph, const TKvGraphPt& p1, const TKvGraphPt& p2, double x, double y,
                          bool infinite)
{
    if (!graph)
        return -1;
    const QPoint a = pixelOf(*graph, p1.X, p1.Y), b = pixelOf(*graph, p2.X, p2.Y), p = pixelOf(*graph, x, y);
    // Measured between pixel positions, so a hit tolerance in pixels stays the same at any zoom.
    return roundPixels(PointSegmentDistance(p.x(), p.y(), infinite, a.x(), a.y(), b.x(), b.y()));
}

int PointDistancePixels(TKvCustomGraph* graph, const TKvGraphPt& p, double x, double y)
{
    return PointsDistancePixels(graph, p.X, p.Y, x, y);
}

int PointsDistancePixels(TKvCustomGraph* graph, double x1, double y1, double x2, double y2)
{
    if (!graph)
        return -1;
    const QPoint a = pixelOf(*graph, x1, y1), b = pixelOf(*graph, x2, y2);
    return roundPixels(std::hypot(double(a.x() - b.x()), double(a.y() - b.y())));
}

namespace {

double xWidth(TKvCustomGraph& g)
{
    // The axis span, maximum minus minimum.
    return g.AxisX().Maximum() - g.AxisX().Minimum();
}

double yWidth(TKvCustomGraph& g)
{
    return g.AxisY().Maximum() - g.AxisY().Minimum();
}

} // namespace

void NormalizeToAxisRanges(TKvCustomGraph& graph, TKvGraphPtArray& points)
{
    // Divides by the axis spans without subtracting the minima, so points are scaled, not shifted;
    // ScaleFromAxisRanges undoes it exactly.
    const double w = xWidth(graph), h = yWidth(graph);
    for (TKvGraphPt& p : points)
        p = {p.X / w, p.Y / h};
}

void ScaleFromAxisRanges(TKvCustomGraph& graph, TKvGraphPtArray& points)
{
    for (TKvGraphPt& p : points)
        ScalePointFromAxisRanges(graph, p.X, p.Y);
}

void ScalePointFromAxisRanges(TKvCustomGraph& graph, double& x, double& y)
{
    x *= xWidth(graph);
    y *= yWidth(graph);
}

TKvGraphPtArray Curve3Points(TKvCustomGraph& graph, const TKvGraphPtArray& points, int samples)
{
    // Only the first three points are used; fewer than three, or fewer than two samples, give no
    // points.
    TKvGraphPtArray norm(points.begin(), points.begin() + std::ptrdiff_t(std::min<std::size_t>(points.size(), 3)));
    if (norm.size() < 3 || samples < 2)
        return {};
    // The fit runs in span-scaled units so the chord-length parameter is not ruled by whichever
    // axis has the larger numbers; the scaling is linear, so the curve still passes through all
    // three points after scaling back.
    NormalizeToAxisRanges(graph, norm);
    double ax, bx, cx, ay, by, cy;
    QuadraticThrough3Points(norm, ax, bx, cx, ay, by, cy);
    TKvGraphPtArray out;
    out.reserve(std::size_t(samples));
    for (int i = 0; i < samples; ++i) {
        // t runs evenly from 0 to 1, both ends included, so the first sample is the first point
        // and the last sample is the third.
        const double t = double(i) / (samples - 1);
        out.push_back({ax * t * t + bx * t + cx, ay * t * t + by * t + cy});
    }
    ScaleFromAxisRanges(graph, out);
    return out;
}

TKvGraphPtArray CurveXPoints(const TKvGraphPtArray& points, int samples)
{
    if (points.empty() || samples < 2)
        return {};
    TKvDataSpline spline;
    for (const TKvGraphPt& p : points)
        spline.AddPoint(p);
    // Sorted by x, so the samples run from the least x to the greatest whatever the click order; a
    // single point gives every sample at the same x.
    spline.SortPoints();
    const double x0 = spline.GetPoint(0).X, x1 = spline.GetPoint(spline.Count() - 1).X;
    TKvGraphPtArray out;
    out.reserve(std::size_t(samples));
    for (int i = 0; i < samples; ++i) {
        const double x = x0 + (x1 - x0) * i / (samples - 1);
        out.push_back({x, spline.Evaluate(x)});
    }
    return out;
}

namespace {

int sampledDistance(TKvCustomGraph* graph, const TKvGraphPtArray& samples, double x, double y)
{
    int best = -1;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        // Each pair of neighbouring samples is a finite segment; a failed distance (-1) is
        // skipped, and -1 comes back only when none succeeds.
        const int d = SegmentDistancePixels(graph, samples[i - 1], samples[i], x, y, false);
        if (d >= 0 && (best < 0 || d < best))
            best = d;
    }
    return best;
}

} // namespace

int Curve3DistancePixels(TKvCustomGraph* graph, const TKvGraphPtArray& points, double x, double y)
{
    if (!graph)
        return -1;
    // Distances use 101 samples, while DrawGraphCurve3 and DrawGraphCurveX draw with 100.
    return sampledDistance(graph, Curve3Points(*graph, points, 101), x, y);
}

int CurveXDistancePixels(TKvCustomGraph* graph, const TKvGraphPtArray& points, double x, double y)
{
    if (!graph)
        return -1;
    return sampledDistance(graph, CurveXPoints(points, 101), x, y);
}

// ---- drawing ----

TFixedPoint GraphFixedPoint(TKvCustomGraph& graph, double x, double y)
{
    return {graph.AxisX().ValueToFixedPixel(x), graph.AxisY().ValueToFixedPixel(y)};
}

void DrawGraphPolyline(Bitmap32& bitmap, TKvCustomGraph& graph, const TKvGraphPtArray& points, TColor32 color,
                       TKvGRLineStyle style, float width)
{
    // Fewer than two points draw nothing.
    if (points.size() < 2)
        return;
    TArrayOfFixedPoint fixed;
    fixed.reserve(points.size());
    for (const TKvGraphPt& p : points)
        fixed.push_back(GraphFixedPoint(graph, p.X, p.Y));
    DrawStyledPolyline(bitmap, fixed, color, style, width);
}

void DrawGraphLine(Bitmap32& bitmap, TKvCustomGraph& graph, TColor32 color, float width, TKvGRLineStyle style,
                   double x1, double y1, double x2, double y2)
{
    TKvGraphPt a, b;
    // The two points define an infinite line, clipped to the current axis box before it is drawn.
    ClipLineToRange(a, b, graph.AxisX().Minimum(), graph.AxisX().Maximum(), graph.AxisY().Minimum(),
                    graph.AxisY().Maximum(), x1, y1, x2, y2);
    DrawGraphPolyline(bitmap, graph, {a, b}, color, style, width);
}

void DrawGraphSegment(Bitmap32& bitmap, TKvCustomGraph& graph, TColor32 color, float width, TKvGRLineStyle style,
                      double x1, double y1, double x2, double y2)
{
    // Unlike DrawGraphLine, the segment stops at its two points.
    DrawGraphPolyline(bitmap, graph, {{x1, y1}, {x2, y2}}, color, style, width);
}

void DrawGraphArrowHead(Bitmap32& bitmap, TKvCustomGraph& graph, const TKvGraphPt& from, const TKvGraphPt& tip,
                        TColor32 color, int size)
{
    DrawArrowHead(bitmap, GraphFixedPoint(graph, from.X, from.Y), GraphFixedPoint(graph, tip.X, tip.Y), color, size);
}

void DrawGraphParabola(Bitmap32& bitmap, TKvCustomGraph& graph, TColor32 color, float width, TKvGRLineStyle style,
                       TParabolaType type, double vx, double vy, double px, double py)
{
    TKvGraphPtArray pts;
    MakeParabolaPoints(pts, type == ptLeftRight, graph.AxisX().Minimum(), graph.AxisX().Maximum(),
                       graph.AxisY().Minimum(), graph.AxisY().Maximum(), vx, vy, px, py);
    DrawGraphPolyline(bitmap, graph, pts, color, style, width);
}

void DrawGraphCircle(Bitmap32& bitmap, TKvCustomGraph& graph, TColor32 color, float width, TKvGRLineStyle style,
                     double cx, double cy, double px, double py)
{
    // The radius is found in plot values, so on axes with different pixel scales the circle draws
    // as an ellipse.
    const double r = std::hypot(px - cx, py - cy);
    // The bounding rectangle in pixels, from the top-left value corner (cx - r, cy + r) to the
    // bottom-right one (cx + r, cy - r).
    const TFixedPoint a = GraphFixedPoint(graph, cx - r, cy + r), b = GraphFixedPoint(graph, cx + r, cy - r);
    DrawStyledEllipse(bitmap, FixedRect(a.X, a.Y, b.X, b.Y), color, style, width);
}

void FillGraphPolygon(Bitmap32& bitmap, TKvCustomGraph& graph, const TKvGraphPtArray& points, TColor32 color)
{
    // Fewer than three points enclose no area and draw nothing.
    if (points.size() < 3)
        return;
    TArrayOfFixedPoint fixed;
    fixed.reserve(points.size());
    for (const TKvGraphPt& p : points)
        fixed.push_back(GraphFixedPoint(graph, p.X, p.Y));
    // Filled with the alternate fill rule, so where the outline crosses itself, overlapping parts
    // take turns being filled.
    DrawFixedPolyline(bitmap, fixed, color, 5, true, pfAlternate);
}

void DrawGraphCurve3(Bitmap32& bitmap, TKvCustomGraph& graph, const TKvGraphPtArray& points, TColor32 color,
                     TKvGRLineStyle style, float width)
{
    // Curve3Points gives no points for fewer than three points, so nothing is drawn then.
    DrawGraphPolyline(bitmap, graph, Curve3Points(graph, points, 100), color, style, width);
}

void DrawGraphCurveX(Bitmap32& bitmap, TKvCustomGraph& graph, const TKvGraphPtArray& points, TColor32 color,
                     TKvGRLineStyle style, float width)
{
    DrawGraphPolyline(bitmap, graph, CurveXPoints(points, 100), color, style, width);
}

} // namespace rir
