// Geometry and drawing routines shared by the drawn graph objects, the drawing tools and the
// graders of student drawings: a line clipped to the plot ranges, the points of a parabola
// given by its vertex and another point, the quadratic through three points, distances from
// a point to segments and curves in whole pixels, the angle between two lines, and drawing
// of these shapes from plot values onto a bitmap through the graph's X and Y axes.
//
// Plot values come in as doubles; pixels come from the axes (clamped to +-10000). No routine
// raises on bad numbers: a degenerate shape gives the documented fallback, and pixel
// distances answer -1 without a graph.
#pragma once

#include "graph/KvGRUtils.h"
#include "graph/KvGraphPt.h"

namespace rir {

class TKvCustomGraph;

enum TParabolaType { ptUpDown, ptLeftRight };

// ---- geometry in plot values ----

// Two points of the line through (x1, y1) and (x2, y2) where it meets the edges of the range
// rectangle (a line that misses it still gives two points on the line).
void ClipLineToRange(TKvGraphPt& a, TKvGraphPt& b, double xMin, double xMax, double yMin, double yMax, double x1,
                     double y1, double x2, double y2);
// 100 points of the parabola with vertex (vx, vy) through (px, py) inside the ranges (axis
// vertical, or horizontal when `horizontal`), or 2 points of the line or ray it degenerates
// into.
void MakeParabolaPoints(TKvGraphPtArray& points, bool horizontal, double xMin, double xMax, double yMin,
                        double yMax, double vx, double vy, double px, double py);
// x(t) = ax t^2 + bx t + cx, y(t) likewise, through the three points at t = 0, the chord-length
// fraction of the middle point, and 1. Fewer than three points give all zeros.
void QuadraticThrough3Points(const TKvGraphPtArray& points, double& ax, double& bx, double& cx, double& ay,
                             double& by, double& cy);
// The distance from (x, y) to the segment p1-p2, or to the whole line when infinite.
double DistanceToSegment(const TKvGraphPt& p1, const TKvGraphPt& p2, bool infinite, double x, double y);
double PointDistance(const TKvGraphPt& p1, const TKvGraphPt& p2);
// The angle in degrees (0 to 90) between the lines p1p2 and p3p4; 0 when a line has no length.
double AngleBetweenLines(const TKvGraphPt& p1, const TKvGraphPt& p2, const TKvGraphPt& p3, const TKvGraphPt& p4);
inline double Interpolate(double from, double to, double t)
{
    return from + (to - from) * t;
}

// ---- through the graph's axes ----

// The same distances in whole pixels (rounded); -1 without a graph.
int SegmentDistancePixels(TKvCustomGraph* graph, const TKvGraphPt& p1, const TKvGraphPt& p2, double x, double y,
                          bool infinite);
int PointDistancePixels(TKvCustomGraph* graph, const TKvGraphPt& p, double x, double y);
int PointsDistancePixels(TKvCustomGraph* graph, double x1, double y1, double x2, double y2);
// Divide by (or multiply by) the widths of the X and Y ranges.
void NormalizeToAxisRanges(TKvCustomGraph& graph, TKvGraphPtArray& points);
void ScaleFromAxisRanges(TKvCustomGraph& graph, TKvGraphPtArray& points);
void ScalePointFromAxisRanges(TKvCustomGraph& graph, double& x, double& y);
// 100 points (t = i / 99) of the three-point curve, computed on range-normalised values.
TKvGraphPtArray Curve3Points(TKvCustomGraph& graph, const TKvGraphPtArray& points, int samples = 100);
// `samples` points of the spline y = f(x) through the points sorted by x, from the smallest
// to the largest x.
TKvGraphPtArray CurveXPoints(const TKvGraphPtArray& points, int samples = 100);
// The smallest pixel distance from (x, y) to the curve sampled at 101 points; -1 when none.
int Curve3DistancePixels(TKvCustomGraph* graph, const TKvGraphPtArray& points, double x, double y);
int CurveXDistancePixels(TKvCustomGraph* graph, const TKvGraphPtArray& points, double x, double y);

// ---- drawing ----

TFixedPoint GraphFixedPoint(TKvCustomGraph& graph, double x, double y);
void DrawGraphLine(Bitmap32& bitmap, TKvCustomGraph& graph, TColor32 color, float width, TKvGRLineStyle style,
                   double x1, double y1, double x2, double y2);
void DrawGraphSegment(Bitmap32& bitmap, TKvCustomGraph& graph, TColor32 color, float width, TKvGRLineStyle style,
                      double x1, double y1, double x2, double y2);
void DrawGraphArrowHead(Bitmap32& bitmap, TKvCustomGraph& graph, const TKvGraphPt& from, const TKvGraphPt& tip,
                        TColor32 color, int size);
void DrawGraphParabola(Bitmap32& bitmap, TKvCustomGraph& graph, TColor32 color, float width, TKvGRLineStyle style,
                       TParabolaType type, double vx, double vy, double px, double py);
void DrawGraphCircle(Bitmap32& bitmap, TKvCustomGraph& graph, TColor32 color, float width, TKvGRLineStyle style,
                     double cx, double cy, double px, double py);
// An antialiased fill without outline.
void FillGraphPolygon(Bitmap32& bitmap, TKvCustomGraph& graph, const TKvGraphPtArray& points, TColor32 color);
void DrawGraphPolyline(Bitmap32& bitmap, TKvCustomGraph& graph, const TKvGraphPtArray& points, TColor32 color,
                       TKvGRLineStyle style, float width);
void DrawGraphCurve3(Bitmap32& bitmap, TKvCustomGraph& graph, const TKvGraphPtArray& points, TColor32 color,
                     TKvGRLineStyle style, float width);
void DrawGraphCurveX(Bitmap32& bitmap, TKvCustomGraph& graph, const TKvGraphPtArray& points, TColor32 color,
                     TKvGRLineStyle style, float width);

} // namespace rir
