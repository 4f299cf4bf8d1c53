/*
 * Implements the painter on a 32-bit bitmap. Framework colours become 32-bit colours once, when
 * they are set, and every shape uses those cached values. Lines take the fore colour and fills the
 * back colour. The AntialiasShapes and AntialiasText flags choose the quality passed to the bitmap
 * kit. MoveTo keeps a current position that LineTo and PatternLineTo start from.
 */
#include "figures/shapepainter.h"

#include "graph/DoublePtList.h"
#include "graph/G32Interface.h"
#include "graph/GraphGeometry.h"
#include "graph/KvGRUtils.h"
#include "platform/Exception.h"

#include <algorithm>
#include <cmath>

namespace rir {

TColor32 ToColor32(TColor color)
{
    // A colour that converts to no valid QColor becomes opaque black. Any other colour gets its
    // alpha forced to 255.
    const QColor q = color::toQColor(color);
    if (!q.isValid())
        return 0xFF000000u;
    return SetAlpha(q.rgba(), 255);
}

void TShapePainter::FillRectOrdered(int left, int top, int right, int bottom)
{
    FillRect(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom));
}

namespace {

TArrayOfFixedPoint fixedPoints(const std::vector<QPoint>& points)
{
    TArrayOfFixedPoint out;
    out.reserve(points.size());
    for (const QPoint& p : points)
        out.push_back(FixedPoint(p.x(), p.y()));
    return out;
}

// The outline of whole pixels left..right-1, top..bottom-1.
TArrayOfFixedPoint frameCorners(int l, int t, int r, int b)
{
    // The last row and column are r - 1 and b - 1, so a frame covers exactly the pixels a fill of
    // the same rectangle would.
    return {FixedPoint(l, t), FixedPoint(r - 1, t), FixedPoint(r - 1, b - 1), FixedPoint(l, b - 1)};
}

TFixedRect orderedRect(int l, int t, int r, int b)
{
    return FixedRect(Fixed(std::min(l, r)), Fixed(std::min(t, b)), Fixed(std::max(l, r)), Fixed(std::max(t, b)));
}

} // namespace

TGR32ShapePainter::TGR32ShapePainter(Bitmap32& bitmap) : m_bitmap(bitmap) {}

void TGR32ShapePainter::SetFont(const Font& font)
{
    m_bitmap.setFont(font);
}

Font TGR32ShapePainter::GetFont() const
{
    return m_bitmap.font();
}

void TGR32ShapePainter::SetForeColor(TColor color)
{
    m_fore = color;
    // The 32-bit copy starts opaque. SetForeAlpha, if it is needed, has to come after this, since
    // a new colour resets the alpha.
    m_fore32 = ToColor32(color);
}

void TGR32ShapePainter::SetBackColor(TColor color)
{
    m_back = color;
    m_back32 = ToColor32(color);
}

void TGR32ShapePainter::SetForeAlpha(int alpha)
{
    // Alpha values outside 0..255 are clamped, so 300 acts as 255.
    m_fore32 = SetAlpha(m_fore32, std::clamp(alpha, 0, 255));
}

void TGR32ShapePainter::SetBackAlpha(int alpha)
{
    m_back32 = SetAlpha(m_back32, std::clamp(alpha, 0, 255));
}

QSize TGR32ShapePainter::TextExtent(const QString& text)
{
    return TextExtent32(m_bitmap, text, TextAALevel());
}

void TGR32ShapePainter::Clear()
{
    if (Color < 0)
        raiseRangeError();
    m_bitmap.clear(TColor32(Color));
}

void TGR32ShapePainter::ClearTo(TColor color)
{
    // The colour is kept but given alpha 0, so the bitmap becomes fully transparent in that
    // colour.
    m_bitmap.clear(SetAlpha(ToColor32(color), 0));
}

void TGR32ShapePainter::TextOut(int x, int y, const QString& text)
{
    m_bitmap.textLine(QPoint(x, y), text, m_fore32, TextAALevel());
}

void TGR32ShapePainter::MoveTo(int x, int y)
{
    // The position is stored here because LineTo and PatternLineTo take their start from m_pos,
    // not from the bitmap.
    m_pos = QPoint(x, y);
    m_bitmap.moveToF(FixedPoint(x, y));
}

void TGR32ShapePainter::LineTo(int x, int y, int width)
{
    m_bitmap.setPenColor(m_fore32);
    if (width == 1) {
        rir::DrawFixedPolyline(m_bitmap, {FixedPoint(m_pos.x(), m_pos.y()), FixedPoint(x, y)}, m_fore32,
                               AntialiasShapes ? 1 : 0, false, pfAlternate);
        MoveTo(x, y);
        return;
    }
    // A wider line is turned into a band polygon around the segment. The band is filled, then
    // outlined in the same colour so its edges are drawn.
    TDoublePtList band;
    AddSegmentBand(m_pos, QPoint(x, y), width, band);
    TArrayOfFixedPoint poly;
    for (int i = 0; i < band.Count(); ++i)
        poly.push_back(FloatPoint(band.GetX(i), band.GetY(i)));
    rir::DrawFixedPolyline(m_bitmap, poly, m_fore32, AntialiasShapes ? 5 : 4, true, pfAlternate);
    rir::DrawFixedPolyline(m_bitmap, poly, m_fore32, AntialiasShapes ? 1 : 0, true, pfAlternate);
}

void TGR32ShapePainter::PatternLineTo(int x, int y)
{
    m_bitmap.setPenColor(m_fore32);
    m_bitmap.lineFSP(FixedPoint(m_pos.x(), m_pos.y()), FixedPoint(x, y));
}

void TGR32ShapePainter::FrameRect(int left, int top, int right, int bottom)
{
    const int l = std::min(left, right), r = std::max(left, right);
    const int t = std::min(top, bottom), b = std::max(top, bottom);
    // The corners are ordered first, and a zero-width or zero-height rectangle draws nothing.
    if (r <= l || b <= t)
        return;
    m_bitmap.polyPolyline({frameCorners(l, t, r, b)}, m_fore32, LineQuality::Plain, true);
}

void TGR32ShapePainter::FillRect(int left, int top, int right, int bottom)
{
    // Unlike FrameRect, the corners are not ordered here. FillRectOrdered is the form that accepts
    // them in any order.
    if (left >= right || top >= bottom)
        return;
    m_bitmap.polyPolygon({{FixedPoint(left, top), FixedPoint(right, top), FixedPoint(right, bottom),
                           FixedPoint(left, bottom)}},
                         m_back32, pfAlternate, false);
}

void TGR32ShapePainter::Arc(int left, int top, int right, int bottom, double startDeg, double endDeg)
{
    TFixedPoint centre;
    // The start angle is truncated to int before the match, so 90.7 picks the same corner as 90.
    // Any other start returns without drawing.
    switch (int(startDeg)) {
    case 0: centre = FixedPoint(left, bottom); break;
    case 90: centre = FixedPoint(right, bottom); break;
    case 180: centre = FixedPoint(right, top); break;
    case 270: centre = FixedPoint(left, top); break;
    default: return; // no element asks for another start
    }
    // The radii are the full width and height of the box, since the centre sits on one of its
    // corners.
    const double rx = double(right) - left, ry = double(bottom) - top;
    DrawArc(m_bitmap, centre, Fixed(rx), Fixed(ry), startDeg * M_PI / 180.0, endDeg * M_PI / 180.0, m_fore32,
            AntialiasShapes ? 3 : 0);
}

void TGR32ShapePainter::Ellipse(int left, int top, int right, int bottom)
{
    DrawEllipse(m_bitmap, orderedRect(left, top, right, bottom), m_fore32, AntialiasShapes ? 3 : 0);
}

void TGR32ShapePainter::FilledEllipse(int left, int top, int right, int bottom)
{
    // The inside is filled in the back colour, then the outline is drawn over it in the fore
    // colour.
    DrawEllipse(m_bitmap, orderedRect(left, top, right, bottom), m_back32, AntialiasShapes ? 15 : 4);
    Ellipse(left, top, right, bottom);
}

void TGR32ShapePainter::DrawFixedPolyline(const TArrayOfFixedPoint& points, TColor32 color, bool closed)
{
    if (points.size() == 1 && closed) {
        const TFixedPoint p = points[0];
        // One pixel, drawn as a one-pixel square from (x, y) to (x + 1, y + 1).
        m_bitmap.polyPolygon({{p, {p.X + FixedOne, p.Y}, {p.X + FixedOne, p.Y + FixedOne}, {p.X, p.Y + FixedOne}}},
                             color, pfAlternate, false);
        return;
    }
    if (points.size() < 2)
        return;
    m_bitmap.setPenColor(color);
    m_bitmap.moveToF(points[0]);
    for (std::size_t i = 1; i < points.size(); ++i)
        m_bitmap.lineToFSP(points[i]);
    if (closed)
        m_bitmap.lineToFSP(points[0]);
}

void TGR32ShapePainter::Polyline(const std::vector<QPoint>& points)
{
    const TArrayOfFixedPoint pts = fixedPoints(points);
    // Antialiased lines go through the pattern-following member. Otherwise the kit's polyline is
    // used, and that needs at least one point.
    if (AntialiasShapes)
        DrawFixedPolyline(pts, m_fore32, false);
    else if (!pts.empty())
        rir::DrawFixedPolyline(m_bitmap, pts, m_fore32, 0, false, pfAlternate);
}

void TGR32ShapePainter::Polygon(const std::vector<QPoint>& points)
{
    const TArrayOfFixedPoint pts = fixedPoints(points);
    if (AntialiasShapes)
        DrawFixedPolyline(pts, m_fore32, true);
    else if (!pts.empty())
        rir::DrawFixedPolyline(m_bitmap, pts, m_fore32, 0, true, pfAlternate);
}

void TGR32ShapePainter::FilledPolygon(const std::vector<QPoint>& points)
{
    const TArrayOfFixedPoint pts = fixedPoints(points);
    if (pts.empty())
        return;
    // Filled in the back colour first, then outlined in the fore colour, so the outline stays on
    // top.
    rir::DrawFixedPolyline(m_bitmap, pts, m_back32, AntialiasShapes ? 5 : 4, true, pfAlternate);
    if (AntialiasShapes)
        DrawFixedPolyline(pts, m_fore32, true);
    else
        rir::DrawFixedPolyline(m_bitmap, pts, m_fore32, 0, true, pfAlternate);
}

} // namespace rir
