/*
 * Draws shapes on a Bitmap32 as fixed-point polylines and polygons. Curved shapes are built as
 * cubic Bézier chains of 3k + 1 points: ellipses, arcs, pies, rounded rectangles, smooth curves
 * through points and glyph outlines. FlattenBezier checks a chain's shape and bounds, then
 * subdivides each cubic at its midpoint until its control polygon is short and keeps only the
 * segment ends. DrawPolyPolyline drops contours of unusable size and sends the rest to the
 * bitmap's polygon or polyline drawing chosen by the mode bits. Point counts are held to
 * MaxKitPoints throughout.
 */
#include "graph/G32Interface.h"

#include "platform/fonts/FontEngine.h"
#include "platform/fonts/QtFontEngine.h"

#include <QPainterPath>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace rir {

namespace {

constexpr double EllipseK = 0.2761423749153967;
constexpr double RoundRectK = 0.4477152501692066;
// Tolerance is measured as summed control-polygon length, two FixedOne units. MaxRefineDepth caps
// the recursion of refine.
constexpr std::int64_t Tolerance = 2 * std::int64_t(FixedOne);
constexpr int MaxRefineDepth = 48;

TFixedPoint pt(std::int64_t x, std::int64_t y)
{
    return {fixedSat(x), fixedSat(y)};
}

TFixedPoint half(TFixedPoint a, TFixedPoint b)
{
    // The coordinates are added in 64 bits before halving.
    return pt((std::int64_t(a.X) + b.X) / 2, (std::int64_t(a.Y) + b.Y) / 2);
}

enum Side { Inside, Right, Below, Left, Above };

struct Bounds {
    std::int64_t right, bottom;
    Bounds(int width, int height) : right(std::int64_t(width) * FixedOne), bottom(std::int64_t(height) * FixedOne) {}

    // The tests run in a fixed order, so a point that is both right and below reports Right, and
    // (-1,-1) reports Left.
    Side side(TFixedPoint p) const
    {
        if (p.X > right)
            return Right;
        if (p.Y > bottom)
            return Below;
        if (p.X < 0)
            return Left;
        if (p.Y < 0)
            return Above;
        return Inside;
    }

    bool beyondOneEdge(const TFixedPoint* p, std::size_t n) const
    {
        // This is true only when every point lies past the same edge. Points split between
        // different outer sides count as not beyond, so such a chain is still flattened.
        const Side s = side(p[0]);
        if (s == Inside)
            return false;
        for (std::size_t i = 1; i < n; ++i)
            if (side(p[i]) != s)
                return false;
        return true;
    }
};

std::int64_t manhattan(const TFixedPoint* p)
{
    std::int64_t sum = 0;
    // The sum of |dx| + |dy| over the three control legs. A cubic is never longer than its control
    // polygon, so this bounds the curve's length.
    for (int i = 0; i < 3; ++i)
        sum += std::llabs(std::int64_t(p[i + 1].X) - p[i].X) + std::llabs(std::int64_t(p[i + 1].Y) - p[i].Y);
    return sum;
}

void appendPiece(TArrayOfFixedPoint& buf, const TFixedPoint* p)
{
    // Only the last three control points are added, because the first is already in the buffer as
    // the previous end. This keeps the buffer at 3k + 1 with segment ends at every third index.
    buf.push_back(p[1]);
    buf.push_back(p[2]);
    buf.push_back(p[3]);
}

void refine(TArrayOfFixedPoint& buf, const TFixedPoint* p, const Bounds& bounds, int depth)
{
    // A cubic is appended unsplit in four cases: its control points sit on its ends (a straight
    // piece), it lies wholly past one edge, the buffer is within eight points of the limit, or the
    // depth cap is reached.
    if ((p[1] == p[0] && p[2] == p[3]) || bounds.beyondOneEdge(p, 4) || buf.size() + 8 >= MaxKitPoints
        || depth >= MaxRefineDepth) {
        appendPiece(buf, p);
        return;
    }
    // A de Casteljau split at t = 1/2: first and second are the two halves, meeting at s on the
    // curve. A half whose control polygon is within Tolerance is appended as it is.
    const TFixedPoint q1 = half(p[0], p[1]), m = half(p[1], p[2]), r2 = half(p[2], p[3]);
    const TFixedPoint q2 = half(q1, m), r1 = half(m, r2);
    const TFixedPoint s = half(q2, r1);
    const TFixedPoint first[4] = {p[0], q1, q2, s};
    const TFixedPoint second[4] = {s, r1, r2, p[3]};
    for (const TFixedPoint* h : {first, second}) {
        if (manhattan(h) > Tolerance)
            refine(buf, h, bounds, depth + 1);
        else
            appendPiece(buf, h);
    }
}

bool chainShapeOk(const TArrayOfFixedPoint& chain)
{
    // Valid sizes are 4, 7, 10, and so on, never above MaxKitPoints.
    return chain.size() >= 2 && (chain.size() - 1) % 3 == 0 && chain.size() <= MaxKitPoints;
}

bool finite(double a)
{
    return std::isfinite(a);
}

// The polyline of a chain of 3k + 1 points: the ends of the refined pieces.
TArrayOfFixedPoint flattenChain(const TArrayOfFixedPoint& chain, const Bounds& bounds)
{
    TArrayOfFixedPoint buf;
    buf.reserve(std::min<std::size_t>(chain.size() * 4, MaxKitPoints));
    buf.push_back(chain[0]);
    for (std::size_t i = 0; i + 3 < chain.size(); i += 3)
        refine(buf, &chain[i], bounds, 0);
    TArrayOfFixedPoint out;
    out.reserve(buf.size() / 3 + 1);
    // Indexes 0, 3, 6, ... are the curve points; the control points between them are dropped. A
    // single unsplit cubic yields its two end points.
    for (std::size_t i = 0; i < buf.size(); i += 3)
        out.push_back(buf[i]);
    return out;
}

} // namespace

// ---- rendering ----

void DrawPolyPolyline(Bitmap32& bitmap, const TArrayOfArrayOfFixedPoint& contours, TColor32 color, int mode,
                      bool closed, TPolyFillMode fillRule)
{
    // Unusable contours are dropped one by one, including the empty results of FlattenBezier, and
    // the remaining ones still draw.
    TArrayOfArrayOfFixedPoint kept;
    for (const TArrayOfFixedPoint& c : contours)
        if (c.size() >= 2 && c.size() <= MaxKitPoints)
            kept.push_back(c);
    if (kept.empty() || bitmap.empty())
        return;
    // Mode 15 fills without antialiasing and then draws a sub-pixel outline that is always closed.
    // Bit 4 alone fills, with bit 1 selecting antialiasing. Otherwise the low two bits pick the
    // line quality: 1 antialiased, 3 sub-pixel, 0 or 2 plain.
    if ((mode & 15) == 15) {
        bitmap.polyPolygon(kept, color, fillRule, false);
        bitmap.polyPolyline(kept, color, LineQuality::SubPixel, true);
    } else if (mode & 4) {
        bitmap.polyPolygon(kept, color, fillRule, (mode & 1) != 0);
    } else {
        const int q = mode & 3;
        bitmap.polyPolyline(kept, color,
                            q == 1   ? LineQuality::Antialiased
                            : q == 3 ? LineQuality::SubPixel
                                     : LineQuality::Plain,
                            closed);
    }
}

void DrawFixedPolyline(Bitmap32& bitmap, const TArrayOfFixedPoint& points, TColor32 color, int mode, bool closed,
                       TPolyFillMode fillRule)
{
    DrawPolyPolyline(bitmap, {points}, color, mode, closed, fillRule);
}

void DrawStrokedPolygon(Bitmap32& bitmap, const TArrayOfFixedPoint& points, bool closed, const TStrokeDesc& stroke,
                        const TFillDesc& fill, bool antialiased, TPolyFillMode fillRule)
{
    if (points.size() < 2 || points.size() > MaxKitPoints || bitmap.empty())
        return;
    // The fill is drawn before the outline, so the stroke stays on top.
    if (!fill.NoFill)
        bitmap.polyPolygon({points}, fill.Color, fillRule, antialiased);
    bitmap.growOutline(points, closed, stroke.Color, stroke.Width, antialiased);
}

// ---- flattening ----

bool IsDrawableBezierChain(const TArrayOfFixedPoint& chain, int width, int height)
{
    // A chain is rejected if it is not 3k + 1 points or if all of its points lie past one edge of
    // a width by height area.
    if (!chainShapeOk(chain))
        return false;
    return !Bounds(width, height).beyondOneEdge(chain.data(), chain.size());
}

TArrayOfFixedPoint FlattenBezier(const TArrayOfFixedPoint& chain, int width, int height)
{
    // An empty result means nothing to draw; every caller skips drawing on it.
    if (!IsDrawableBezierChain(chain, width, height))
        return {};
    return flattenChain(chain, Bounds(width, height));
}

void DrawBezierPolyline(Bitmap32& bitmap, const TArrayOfFixedPoint& chain, TColor32 color, int mode, bool closed,
                        TPolyFillMode fillRule)
{
    const TArrayOfFixedPoint poly = FlattenBezier(chain, bitmap.width(), bitmap.height());
    if (!poly.empty())
        DrawFixedPolyline(bitmap, poly, color, mode, closed, fillRule);
}

void DrawStrokedBezier(Bitmap32& bitmap, const TArrayOfFixedPoint& chain, bool closed, const TStrokeDesc& stroke,
                       const TFillDesc& fill, bool antialiased, TPolyFillMode fillRule)
{
    const TArrayOfFixedPoint poly = FlattenBezier(chain, bitmap.width(), bitmap.height());
    if (!poly.empty())
        DrawStrokedPolygon(bitmap, poly, closed, stroke, fill, antialiased, fillRule);
}

void DrawBezierPolyPolyline(Bitmap32& bitmap, const TArrayOfArrayOfFixedPoint& chains, TColor32 color, int mode,
                            bool closed, TPolyFillMode fillRule)
{
    TArrayOfArrayOfFixedPoint contours;
    contours.reserve(chains.size());
    for (const TArrayOfFixedPoint& chain : chains)
        contours.push_back(FlattenBezier(chain, bitmap.width(), bitmap.height()));
    DrawPolyPolyline(bitmap, contours, color, mode, closed, fillRule);
}

// ---- chain builders ----

namespace {

TArrayOfFixedPoint ellipseChain(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, std::int64_t cx,
                                std::int64_t cy, std::int64_t kx, std::int64_t ky)
{
    // Four quarter cubics: from the left middle through the top, right and bottom middles back to
    // the start, 3 × 4 + 1 = 13 points.
    return {pt(x1, cy),      pt(x1, cy - ky), pt(cx - kx, y1), pt(cx, y1),      pt(cx + kx, y1),
            pt(x2, cy - ky), pt(x2, cy),      pt(x2, cy + ky), pt(cx + kx, y2), pt(cx, y2),
            pt(cx - kx, y2), pt(x1, cy + ky), pt(x1, cy)};
}

} // namespace

TArrayOfFixedPoint MakeEllipseRectBezier(const TFixedRect& rect)
{
    const std::int64_t x1 = rect.TopLeft.X, y1 = rect.TopLeft.Y, x2 = rect.BottomRight.X, y2 = rect.BottomRight.Y;
    const std::int64_t cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const std::int64_t kx = truncSat(double(x2 - x1) * EllipseK), ky = truncSat(double(y2 - y1) * EllipseK);
    return ellipseChain(x1, y1, x2, y2, cx, cy, kx, ky);
}

void MakeEllipseBezier(TFixedPoint center, TFixed width, TFixed height, TArrayOfFixedPoint& chain)
{
    const std::int64_t hw = width / 2, hh = height / 2;
    const std::int64_t kx = truncSat(double(width) * EllipseK), ky = truncSat(double(height) * EllipseK);
    const std::int64_t cx = center.X, cy = center.Y;
    const TArrayOfFixedPoint e = ellipseChain(cx - hw, cy - hh, cx + hw, cy + hh, cx, cy, kx, ky);
    if (chain.size() < e.size())
        chain.resize(e.size());
    std::copy(e.begin(), e.end(), chain.begin());
}

namespace {

void appendArc(TFixedPoint c, double rx, double ry, double a1, double a2, TArrayOfFixedPoint& chain)
{
    const double d = a2 - a1;
    // A span whose angle times (rx + ry) is under 100 fixed units adds nothing at all.
    if (100 > std::fabs(d) * (rx + ry))
        return;
    // Spans of half a turn or more are halved recursively, so each cubic covers less than half a
    // turn.
    if (std::fabs(d) >= std::numbers::pi) {
        appendArc(c, rx, ry, a1, a1 + d / 2, chain);
        appendArc(c, rx, ry, a1 + d / 2, a2, chain);
        return;
    }
    const double h = d / 2;
    // This equals 4/3 · tan(d/4), the usual handle length for a cubic matching a circular arc of
    // sweep d. Negating y makes positive angles run upward on a bitmap whose y grows downward.
    const double k = (1 - std::cos(h)) * 4 / 3 / std::sin(h);
    const double s1 = std::sin(a1), c1 = std::cos(a1), s2 = std::sin(a2), c2 = std::cos(a2);
    auto at = [&](double x, double y) {
        return pt(std::int64_t(roundSat(rx * x)) + c.X, std::int64_t(c.Y) - roundSat(ry * y));
    };
    // The start point is pushed only into an empty chain, so each appended arc begins at the
    // chain's current last point.
    if (chain.empty())
        chain.push_back(at(c1, s1));
    chain.push_back(at(c1 - s1 * k, s1 + c1 * k));
    chain.push_back(at(c2 + s2 * k, s2 - c2 * k));
    chain.push_back(at(c2, s2));
}

} // namespace

void AppendArcBezier(TFixedPoint center, TFixed rx, TFixed ry, double startAngle, double endAngle,
                     TArrayOfFixedPoint& chain)
{
    if (!finite(startAngle) || !finite(endAngle))
        return;
    double d = endAngle - startAngle;
    if (!finite(d))
        return;
    // More than two turns draw the same picture as two turns ending at the same angle.
    constexpr double turn = 2 * std::numbers::pi;
    // Example: a sweep of 5π becomes π + fmod(5π, 2π) = 2π... that is, turn + π = 3π, ending at
    // the same angle with the same sign.
    if (std::fabs(d) > 2 * turn) {
        d = std::copysign(turn + std::fmod(std::fabs(d), turn), d);
        endAngle = startAngle + d;
    }
    appendArc(center, rx, ry, startAngle, endAngle, chain);
}

TArrayOfFixedPoint MakeRoundRectBezier(const TFixedRect& rect, TFixed radius)
{
    const std::int64_t L = rect.TopLeft.X, T = rect.TopLeft.Y, R = rect.BottomRight.X, B = rect.BottomRight.Y;
    const std::int64_t r = radius, d = roundSat(double(radius) * RoundRectK);
    // Seven cubics, 3 × 7 + 1 = 22 points: four corner arcs joined by three straight cubics whose
    // control points repeat their ends. The top edge from (L + r, T) back to the start comes only
    // from drawing the chain closed.
    return {pt(R - r, T), pt(R - d, T), pt(R, T + d), pt(R, T + r), pt(R, T + r), pt(R, B - r),
            pt(R, B - r), pt(R, B - d), pt(R - d, B), pt(R - r, B), pt(R - r, B), pt(L + r, B),
            pt(L + r, B), pt(L + d, B), pt(L, B - d), pt(L, B - r), pt(L, B - r), pt(L, T + r),
            pt(L, T + r), pt(L, T + d), pt(L + d, T), pt(L + r, T)};
}

void MakeSmoothCurveBezier(const TArrayOfFixedPoint& P, bool closed, TArrayOfFixedPoint& chain, double tension)
{
    chain.clear();
    const std::size_t n = P.size();
    if (n < 3 || n > MaxKitPoints || !finite(tension))
        return;
    // Tension 0 gives k = 1/6, the Catmull-Rom handle length, and tension 1 gives zero handles, so
    // every segment is straight. Fewer than three points leave the chain empty, and FlattenBezier
    // rejects it.
    const double k = (1 - tension) / 6;
    // The tangent offset between two points, rounded.
    auto off = [&](TFixedPoint a, TFixedPoint b) {
        return std::pair<std::int64_t, std::int64_t>(roundSat((double(a.X) - b.X) * k), roundSat((double(a.Y) - b.Y) * k));
    };
    auto plus = [](TFixedPoint p, std::pair<std::int64_t, std::int64_t> o) { return pt(p.X + o.first, p.Y + o.second); };
    auto minus = [](TFixedPoint p, std::pair<std::int64_t, std::int64_t> o) { return pt(p.X - o.first, p.Y - o.second); };

    // An open curve of n points needs n - 1 cubics; a closed one adds a cubic back to P[0].
    // Example: three points, open, give 7 entries, and the loop below does not run.
    chain.resize(closed ? 3 * n + 1 : 3 * (n - 1) + 1);
    TArrayOfFixedPoint& C = chain;
    C[0] = P[0];
    // At an open curve's ends the outer handle sits on the end point itself; a closed curve uses
    // the neighbours across the seam.
    C[1] = closed ? plus(P[0], off(P[1], P[n - 1])) : P[0];
    C[3] = P[1];
    C[2] = minus(P[1], off(P[2], P[0]));
    for (std::size_t i = 1; i + 3 <= n; ++i) {
        C[3 * i + 1] = plus(C[3 * i], off(P[i + 1], P[i - 1]));
        C[3 * i + 2] = minus(P[i + 1], off(P[i + 2], P[i]));
        C[3 * i + 3] = P[i + 1];
    }
    const std::size_t j = 3 * n - 6;
    C[j + 1] = plus(C[j], off(P[n - 1], P[n - 3]));
    C[j + 2] = closed ? minus(P[n - 1], off(P[0], P[n - 2])) : P[n - 1];
    C[j + 3] = P[n - 1];
    if (closed) {
        C[3 * n - 2] = plus(C[3 * n - 3], off(P[0], P[n - 2]));
        C[3 * n - 1] = minus(P[0], off(P[1], P[n - 1]));
        C[3 * n] = P[0];
    }
}

void RotateFixedPoints(TArrayOfFixedPoint& points, TFixedPoint center, double angle)
{
    if (!finite(angle))
        return;
    const double c = std::cos(angle), s = std::sin(angle);
    for (TFixedPoint& p : points) {
        const double dx = double(p.X) - center.X, dy = double(p.Y) - center.Y;
        // Example: an offset (1, 0) at angle π/2 becomes (0, -1). On a bitmap whose y grows
        // downward, that is the same turning sense as appendArc.
        p = {roundSat(c * dx + s * dy + center.X), roundSat(c * dy - s * dx + center.Y)};
    }
}

// ---- shapes ----

void DrawEllipse(Bitmap32& bitmap, const TFixedRect& rect, TColor32 color, int mode)
{
    DrawBezierPolyline(bitmap, MakeEllipseRectBezier(rect), color, mode, true, pfAlternate);
}

void DrawEllipseStroked(Bitmap32& bitmap, const TFixedRect& rect, const TStrokeDesc& stroke, const TFillDesc& fill,
                        bool antialiased)
{
    DrawStrokedBezier(bitmap, MakeEllipseRectBezier(rect), true, stroke, fill, antialiased, pfAlternate);
}

void DrawRotatedEllipse(Bitmap32& bitmap, TFixedPoint center, TFixed width, TFixed height, double angle,
                        TColor32 color, int mode)
{
    if (!finite(angle))
        return;
    TArrayOfFixedPoint chain;
    MakeEllipseBezier(center, width, height, chain);
    RotateFixedPoints(chain, center, angle);
    DrawBezierPolyline(bitmap, chain, color, mode, true, pfAlternate);
}

void DrawArc(Bitmap32& bitmap, TFixedPoint center, TFixed rx, TFixed ry, double startAngle, double endAngle,
             TColor32 color, int mode)
{
    TArrayOfFixedPoint chain;
    AppendArcBezier(center, rx, ry, startAngle, endAngle, chain);
    DrawBezierPolyline(bitmap, chain, color, mode, false, pfAlternate);
}

void DrawEllipticPie(Bitmap32& bitmap, TFixedPoint center, TFixed rx, TFixed ry, double startAngle, double endAngle,
                     TColor32 color, int mode)
{
    TArrayOfFixedPoint chain;
    AppendArcBezier(center, rx, ry, startAngle, endAngle, chain);
    if (chain.empty())
        return;
    // The pie is closed by a straight cubic from the arc's end to the centre. Drawing closed then
    // returns to the arc's start. An empty arc draws nothing.
    const TFixedPoint last = chain.back();
    chain.push_back(last);
    chain.push_back(center);
    chain.push_back(center);
    DrawBezierPolyline(bitmap, chain, color, mode, true, pfAlternate);
}

void DrawPie(Bitmap32& bitmap, TFixedPoint center, TFixed radius, double startAngle, double endAngle, TColor32 color,
             int mode)
{
    DrawEllipticPie(bitmap, center, radius, radius, startAngle, endAngle, color, mode);
}

void DrawRoundRect(Bitmap32& bitmap, const TFixedRect& rect, TFixed radius, TColor32 color, int mode)
{
    DrawBezierPolyline(bitmap, MakeRoundRectBezier(rect, radius), color, mode, true, pfAlternate);
}

void DrawSmoothCurves(Bitmap32& bitmap, const TArrayOfArrayOfFixedPoint& curves, TColor32 color, double tension,
                      bool closed, int mode)
{
    TArrayOfArrayOfFixedPoint chains(curves.size());
    for (std::size_t i = 0; i < curves.size(); ++i)
        MakeSmoothCurveBezier(curves[i], closed, chains[i], tension);
    DrawBezierPolyPolyline(bitmap, chains, color, mode, closed, pfAlternate);
}

// ---- text outlines ----

void DrawTextOutline(Bitmap32& bitmap, const Font& font, TFixed x, TFixed y, const QString& text, TColor32 color,
                     int mode, const TFloatMatrix& m)
{
    // Any non-finite matrix entry stops the drawing before anything is drawn.
    for (const auto& col : m)
        for (float v : col)
            if (!std::isfinite(v))
                return;
    const QFont& qfont = QtFontEngine::instance().qtFont(font);
    const QString shown = QtFontEngine::displayText(font, text);
    const Bounds bounds(bitmap.width(), bitmap.height());
    double penX = 0, penY = 0; // fixed-point units
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The advance comes from the i-th character of text, measured by FontEngine. The outline
        // comes from the i-th character of shown, drawn with its baseline at the origin.
        const int advance = FontEngine::current().textExtent(font, QStringView(text).mid(i, 1)).width();
        QPainterPath glyph;
        glyph.addText(QPointF(0, 0), qfont, shown.mid(i, 1));
        const double ox = double(x) + penX, oy = double(y) + penY;
        // Outline points are y up: Qt's y-down glyph point (gx, gy) is (gx, -gy).
        auto map = [&](const QPointF& g) {
            const double ux = g.x(), uy = -g.y();
            return TFixedPoint{roundSat(ox + (m[0][0] * ux + m[1][0] * uy) * FixedOne),
                               roundSat(oy + (m[0][1] * ux + m[1][1] * uy) * FixedOne)};
        };
        TArrayOfArrayOfFixedPoint contours;
        TArrayOfFixedPoint chain;
        // A contour that does not end at its start is closed with a straight cubic back to it.
        // Contours of fewer than two points are dropped.
        auto finishContour = [&]() {
            if (chain.size() >= 2) {
                if (!(chain.back() == chain.front())) {
                    const TFixedPoint b = chain.back(), f = chain.front();
                    chain.insert(chain.end(), {b, f, f});
                }
                contours.push_back(flattenChain(chain, bounds));
            }
            chain.clear();
        };
        for (int e = 0; e < glyph.elementCount(); ++e) {
            const QPainterPath::Element el = glyph.elementAt(e);
            if (el.isMoveTo()) {
                finishContour();
                chain.push_back(map(el));
            } else if (el.isLineTo()) {
                // A line becomes a straight cubic (previous, previous, p, p). A line with no point
                // before it starts at its own end.
                const TFixedPoint p = map(el), b = chain.empty() ? p : chain.back();
                if (chain.empty())
                    chain.push_back(p);
                chain.insert(chain.end(), {b, p, p});
            } else if (el.isCurveTo() && e + 2 < glyph.elementCount()) {
                if (chain.empty())
                    chain.push_back(map(el));
                chain.insert(chain.end(), {map(el), map(glyph.elementAt(e + 1)), map(glyph.elementAt(e + 2))});
                e += 2;
            }
        }
        finishContour();
        if (!contours.empty())
            DrawPolyPolyline(bitmap, contours, color, mode, true, pfAlternate);
        // The pen moves by the advance through the matrix's first column, and each character also
        // adds the translation column m[2].
        penX += (m[0][0] * advance + m[2][0]) * FixedOne;
        penY += (m[0][1] * advance + m[2][1]) * FixedOne;
    }
}

} // namespace rir
