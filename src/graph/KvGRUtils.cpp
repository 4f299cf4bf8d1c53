/*
 * Drawing helpers for a 32-bit bitmap. Line styles become pen stipples built from strings of '1'
 * and '0'. Marker shapes are drawn as filled and outlined polygons. Text is split into lines and
 * word-wrapped at a supersampled font size, then placed using the normal font's metrics. Styled
 * polylines choose between one-pixel stippled lines and stroked outlines, and a point-to-segment
 * distance serves hit tests. Every TextExtent variant measures through DrawText32 with
 * DT_CALCRECT, and DrawStippledPolyline leaves the pen stipple solid when it returns.
 */
#include "graph/KvGRUtils.h"

#include "platform/fonts/FontEngine.h"

#include <QStringList>
#include <algorithm>
#include <climits>
#include <cmath>

namespace rir {

void SetLineStylePattern(Bitmap32& bitmap, TKvGRLineStyle style, TColor32 color)
{
    // An out-of-range style is clamped to the first or last pattern. Each character then becomes
    // one stipple entry, so "1100" gives color, color, transparent, transparent.
    const QStringView pattern = LineStylePatterns[std::clamp(int(style), 0, int(LineStylePatterns.size()) - 1)];
    std::vector<TColor32> stipple;
    stipple.reserve(pattern.size());
    for (QChar c : pattern)
        stipple.push_back(c == u'1' ? color : clTransparent32);
    bitmap.setStipple(std::move(stipple));
}

void DrawSymbol(Bitmap32& bitmap, TKvGRShape shape, TFixed x, TFixed y, TColor32 lineColor, TColor32 fillColor,
                bool filled, int halfSize)
{
    // The half size is multiplied in 64 bits so that a large halfSize cannot overflow before
    // fixedSat clamps each edge.
    const std::int64_t f = std::int64_t(halfSize) * FixedOne;
    const TFixed L = fixedSat(x - f), T = fixedSat(y - f), R = fixedSat(x + f), B = fixedSat(y + f);
    const TFixed one = FixedOne, halfPx = FixedOne / 2;
    auto polygon = [&](const TArrayOfFixedPoint& pts) {
        // The fill pass comes first so that the outline pass is painted on top of it.
        if (filled)
            DrawFixedPolyline(bitmap, pts, fillColor, 15, true, pfAlternate);
        DrawFixedPolyline(bitmap, pts, lineColor, 3, true, pfAlternate);
    };
    switch (shape) {
    case grNone:
        break;
    case grCircle: {
        const TFixedRect box = FixedRect(L, T, R, B);
        if (filled)
            DrawEllipse(bitmap, box, fillColor, 15);
        // The outline is skipped when the fill already has the line colour, because it would add
        // nothing visible.
        if (!filled || fillColor != lineColor)
            DrawEllipse(bitmap, box, lineColor, 3);
        break;
    }
    case grSquare:
        polygon({{L, T}, {R, T}, {R, B}, {L, B}});
        break;
    case grDiamond:
        polygon({{x, T}, {L, y}, {x, B}, {R, y}});
        break;
    case grCross:
        // Both diagonals start one whole pixel in from the left edge and end at the opposite
        // corner.
        bitmap.lineFS({fixedSat(std::int64_t(L) + one), fixedSat(std::int64_t(T) + one)}, {R, B}, lineColor);
        bitmap.lineFS({fixedSat(std::int64_t(L) + one), fixedSat(std::int64_t(B) - one)}, {R, T}, lineColor);
        break;
    case grPlus:
        // Both bars sit half a pixel up and left of the centre coordinate.
        bitmap.lineFS({L, fixedSat(std::int64_t(y) - halfPx)}, {R, fixedSat(std::int64_t(y) - halfPx)}, lineColor);
        bitmap.lineFS({fixedSat(std::int64_t(x) - halfPx), T}, {fixedSat(std::int64_t(x) - halfPx), B}, lineColor);
        break;
    case grTriangle:
        polygon({{L, B}, {x, T}, {R, B}});
        break;
    }
}

// ---- text ----

namespace {

struct TextBlock {
    QStringList lines;
    std::vector<int> widths;
    int lineHeight = 0;
    int width = 0;
    int height = 0;
};

// Each CR, LF or CRLF ends a line, and a CRLF pair counts once. Empty text still gives one empty
// line. With DT_SINGLELINE the breaks become spaces instead.
QStringList splitLines(QStringView text, unsigned flags)
{
    if (flags & DT_SINGLELINE) {
        QString one = text.toString();
        one.replace(u'\r', u' ').replace(u'\n', u' ');
        return {one};
    }
    QStringList out;
    QString cur;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            out.append(cur);
            cur.clear();
            // This skips the LF of a CRLF pair so that it does not produce an extra empty line.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            cur.append(c);
        }
    }
    // The last piece is always appended, so "a\n" gives the two lines "a" and "".
    out.append(cur);
    return out;
}

// Lines of the text in the font; with a width limit, words move to the next line when the
// line would grow wider than the limit (a single wider word keeps its own line).
TextBlock layoutText(const Font& font, QStringView text, unsigned flags, int maxWidth)
{
    FontEngine& engine = FontEngine::current();
    TextBlock block;
    block.lineHeight = engine.textMetrics(font).height;
    const bool wrap = (flags & DT_WORDBREAK) && !(flags & DT_SINGLELINE);
    for (const QString& para : splitLines(text, flags)) {
        // A paragraph is kept whole when wrapping is off or when it already fits the limit.
        if (!wrap || engine.textWidth(font, para) <= maxWidth) {
            block.lines.append(para);
            continue;
        }
        QString line;
        for (const QString& word : para.split(u' ')) {
            const QString candidate = line.isEmpty() ? word : line + u' ' + word;
            // An empty line accepts the next word even when that word alone is wider than the
            // limit, which keeps the loop from emitting empty lines.
            if (line.isEmpty() || engine.textWidth(font, candidate) <= maxWidth) {
                line = candidate;
            } else {
                block.lines.append(line);
                line = word;
            }
        }
        // This flushes the words still pending after the last split.
        block.lines.append(line);
    }
    for (const QString& l : block.lines) {
        const int w = engine.textWidth(font, l);
        block.widths.push_back(w);
        block.width = std::max(block.width, w);
    }
    // The height is the line height times the line count, so 3 lines at a line height of 16 give
    // 48.
    block.height = block.lineHeight * int(block.lines.size());
    return block;
}

int satInt(long long v)
{
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

Font scaledFont(const Font& font, int level)
{
    Font f = font;
    // Shifting the resolution by the level scales the glyph size by 2^level; at level 2 a 96 ppi
    // font is measured at 384.
    f.setPixelsPerInch(font.pixelsPerInch() << level);
    return f;
}

} // namespace

void DrawText32(Bitmap32& bitmap, QStringView text, int aaLevel, TColor32 color, IntRect& rect, unsigned flags)
{
    const int level = std::clamp(aaLevel, 0, 4);
    const int scale = 1 << level;
    const Font& font = bitmap.font();
    // The wrap limit is measured in scaled pixels and capped at 2^30 so that it fits an int. For
    // example, at level 2 a rect 100 wide allows lines up to 400 scaled pixels.
    const long long limit = (long long)std::max(rect.width(), 0) * scale;
    const TextBlock measured = layoutText(scaledFont(font, level), text, flags, int(std::min<long long>(limit, 1 << 30)));
    // Scaled extents are divided back down. At level 2 a measured width of 250 becomes 62 + 1 =
    // 63, and a height of 64 becomes 16.
    const int w = level == 0 ? measured.width : measured.width / scale + 1;
    const int h = level == 0 ? measured.height : measured.height / scale;
    if (flags & DT_CALCRECT) {
        rect = {rect.left, rect.top, satInt((long long)rect.left + w), satInt((long long)rect.top + h)};
        return;
    }
    long long left = rect.left, top = rect.top;
    if (flags & DT_CENTER)
        left += ((long long)rect.width() - w) / 2;
    if (flags & DT_VCENTER)
        top += ((long long)rect.height() - h) / 2;
    // The lines as broken at the scaled size, placed at the normal size.
    const int lineHeight = FontEngine::current().textMetrics(font).height;
    for (qsizetype i = 0; i < measured.lines.size(); ++i) {
        const QString& line = measured.lines[i];
        const int lw = FontEngine::current().textWidth(font, line);
        long long x = left;
        if (flags & DT_CENTER)
            x += (w - lw) / 2;
        else if (flags & DT_RIGHT)
            x += w - lw;
        bitmap.textLine(QPoint(satInt(x), satInt(top + (long long)i * lineHeight)), line, color, level);
    }
}

void TextExtent32(Bitmap32& bitmap, QStringView text, int aaLevel, int& width, int& height)
{
    IntRect r;
    // The empty rect and the absence of DT_WORDBREAK mean the text is never wrapped; the colour is
    // not used in this mode.
    DrawText32(bitmap, text, aaLevel, 0, r, DT_CALCRECT);
    width = r.width();
    height = r.height();
}

QSize TextExtent32(Bitmap32& bitmap, QStringView text, int aaLevel)
{
    int w = 0, h = 0;
    TextExtent32(bitmap, text, aaLevel, w, h);
    return QSize(w, h);
}

void TextExtentWrapped(Bitmap32& bitmap, QStringView text, int aaLevel, int maxWidth, int& width, int& height)
{
    // Here rect's width sets the wrap limit used by DT_WORDBREAK.
    IntRect r{0, 0, maxWidth, 0};
    DrawText32(bitmap, text, aaLevel, 0, r, DT_CALCRECT | DT_WORDBREAK);
    width = r.width();
    height = r.height();
}

void NormalizeRect(IntRect& rect)
{
    if (rect.left > rect.right)
        std::swap(rect.left, rect.right);
    if (rect.top > rect.bottom)
        std::swap(rect.top, rect.bottom);
}

// ---- lines ----

void MoveToFixed(Bitmap32& bitmap, TFixed x, TFixed y)
{
    bitmap.moveToF({x, y});
}

void LineToIfMoved(Bitmap32& bitmap, TFixed x, TFixed y)
{
    const TFixedPoint pen = bitmap.penPos();
    // The shift by 16 drops the fraction bits, so moves within the same pixel draw nothing and
    // leave the pen position unchanged.
    if ((x >> 16) == (pen.X >> 16) && (y >> 16) == (pen.Y >> 16))
        return;
    bitmap.lineToFSP({x, y});
}

namespace {

struct Unit {
    double x = 0, y = 0;
};

// The unit vector from a to b in pixels, (0, 0) for a zero length.
Unit unitVector(TFixedPoint a, TFixedPoint b, bool axisExact)
{
    const double dx = FixedToFloat(b.X) - FixedToFloat(a.X), dy = FixedToFloat(b.Y) - FixedToFloat(a.Y);
    double len;
    // For axis-aligned segments the length is the other delta exactly, which avoids hypot
    // rounding.
    if (axisExact && dx == 0)
        len = std::fabs(dy);
    else if (axisExact && dy == 0)
        len = std::fabs(dx);
    else
        len = std::hypot(dx, dy);
    // The negated comparison also rejects a NaN length.
    if (!(len > 1e-12) || !std::isfinite(len))
        return {};
    return {dx / len, dy / len};
}

TFixedPoint offset(TFixedPoint p, double dx, double dy)
{
    // Offsets in pixels are scaled to fixed point and rounded with saturation.
    return {roundSat(p.X + dx * FixedOne), roundSat(p.Y + dy * FixedOne)};
}

} // namespace

void DrawArrowHead(Bitmap32& bitmap, TFixedPoint from, TFixedPoint tip, TColor32 color, int size)
{
    const Unit u = unitVector(from, tip, true);
    // The base lies size pixels back from the tip along the direction, and (nx, ny) is
    // perpendicular to it. With size 9 the two back corners sit 3 pixels to each side of the base.
    const TFixedPoint base = offset(tip, -double(size) * u.x, -double(size) * u.y);
    const double h = size / 3.0;
    const double nx = u.y, ny = -u.x;
    DrawFixedPolyline(bitmap, {tip, offset(base, h * nx, h * ny), offset(base, -h * nx, -h * ny)}, color, 5, true,
                      pfAlternate);
}

void DrawStyledPolyline(Bitmap32& bitmap, const TArrayOfFixedPoint& points, TColor32 color, TKvGRLineStyle style,
                        float width)
{
    // Dashed, near-zero or non-finite widths take the one-pixel path; point counts outside
    // 2..MaxKitPoints draw nothing.
    if (style != grSolid || std::fabs(width) <= 0.0001f || !std::isfinite(width)) {
        if (points.size() < 2 || points.size() > MaxKitPoints)
            return;
        if (style != grSolid) {
            DrawStippledPolyline(bitmap, points, color, style, width);
            return;
        }
        bitmap.moveToF(points[0]);
        for (std::size_t i = 1; i < points.size(); ++i) {
            // Each segment is drawn separately, and the final flag is set only for the last
            // segment.
            bitmap.lineFS(points[i - 1], points[i], color, i + 1 == points.size());
            bitmap.moveToF(points[i]);
        }
        return;
    }
    // Solid lines with a real width are drawn as an open stroked outline of that width.
    DrawStrokedPolygon(bitmap, points, false, TStrokeDesc{color, Fixed(double(width)), 0}, TFillDesc{0, true}, true,
                       pfAlternate);
}

void DrawStippledPolyline(Bitmap32& bitmap, const TArrayOfFixedPoint& points, TColor32 color, TKvGRLineStyle style,
                          float width)
{
    if (points.size() < 2 || points.size() > MaxKitPoints)
        return;
    SetLineStylePattern(bitmap, style, color);
    // More than two points form one continuous stippled run, so the dash pattern carries on across
    // the vertices.
    if (points.size() > 2) {
        bitmap.moveToF(points[0]);
        for (std::size_t i = 1; i + 1 < points.size(); ++i)
            bitmap.lineToFSP(points[i]);
        bitmap.lineToFSP(points.back(), true);
    } else {
        // A single segment is drawn as three parallel lines: the centre line and two copies offset
        // by width/2 along the normal, so width 4 puts them 2 pixels apart. Each line restarts the
        // stipple so the dashes line up.
        const TFixedPoint p0 = points[0], p1 = points[1];
        const Unit u = unitVector(p0, p1, false);
        const double h = std::isfinite(width) ? width / 2.0 : 0.0;
        const double nx = u.y * h, ny = -u.x * h;
        bitmap.resetStippleCounter();
        bitmap.lineFSP(p0, p1, true);
        bitmap.resetStippleCounter();
        bitmap.lineFSP(offset(p0, nx, ny), offset(p1, nx, ny), true);
        bitmap.resetStippleCounter();
        bitmap.lineFSP(offset(p0, -nx, -ny), offset(p1, -nx, -ny), true);
    }
    // The pen is reset to solid so that later stippled lines are not dashed.
    SetLineStylePattern(bitmap, grSolid, color);
}

void DrawStyledEllipse(Bitmap32& bitmap, const TFixedRect& rect, TColor32 color, TKvGRLineStyle style, float width)
{
    // Thin, non-solid or non-finite widths fall back to a one-pixel solid outline.
    if (std::fabs(width) <= 0.0001f || style != grSolid || !std::isfinite(width))
        DrawEllipse(bitmap, rect, color, 3);
    else
        DrawEllipseStroked(bitmap, rect, TStrokeDesc{color, Fixed(double(width)), 0}, TFillDesc{0, true}, true);
}

void DrawRegionMarker(Bitmap32& bitmap, int x, int y, TColor32 lineColor, bool filled, TColor32 fillColor)
{
    auto P = [&](int dx, int dy) {
        // Glyph corners are offsets in whole pixels from (x, y), saturated into fixed point.
        return TFixedPoint{fixedSat((std::int64_t(x) + dx) * FixedOne), fixedSat((std::int64_t(y) + dy) * FixedOne)};
    };
    const TArrayOfFixedPoint body = {P(6, 0), P(1, 5), P(-5, 1), P(-1, -6)};
    if (filled)
        DrawFixedPolyline(bitmap, body, fillColor, 15, true, pfAlternate);
    DrawFixedPolyline(bitmap, body, lineColor, 3, true, pfAlternate);
    bitmap.lineFS(P(2, -1), P(2, -9), lineColor, true);
    DrawFixedPolyline(bitmap, {P(2, -2), P(7, -1), P(9, 1), P(10, 5), P(8, 5), P(7, 1), P(4, -1)}, lineColor, 15,
                      true, pfAlternate);
}

double PointSegmentDistance(int px, int py, bool unbounded, double x1, double y1, double x2, double y2)
{
    // Segments with a squared length of 1e-6 or less are treated as points, and the nearer end is
    // returned.
    const double l2 = (x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2);
    if (l2 > 1e-6) {
        // s is the projection parameter along the segment. For the segment (0,0)-(10,0) and the
        // point (5,3), s = 0.5 and the distance is |(0-3)*10 - (0-5)*0| / 10 = 3.
        const double s = ((px - x1) * (x2 - x1) + (py - y1) * (y2 - y1)) / l2;
        if ((s >= 0 && s <= 1) || unbounded)
            return std::fabs((y1 - py) * (x2 - x1) - (x1 - px) * (y2 - y1)) / std::sqrt(l2);
    }
    // For the point (15,3) on a bounded segment, s = 1.5, which falls back to min(15.30, 5.83) =
    // 5.83.
    return std::min(std::hypot(px - x1, py - y1), std::hypot(px - x2, py - y2));
}

} // namespace rir
