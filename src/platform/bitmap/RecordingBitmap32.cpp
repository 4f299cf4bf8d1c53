/*
 * Keeps each drawing call as a BitmapOp in m_ops, in call order, with its kind, colour and the
 * clip in force, instead of drawing it. Fields a kind does not use keep their defaults. An image
 * is kept by its size only, not its pixels.
 */
#include "platform/bitmap/RecordingBitmap32.h"

namespace rir {

std::vector<BitmapOp> RecordingBitmap32::opsOf(BitmapOp::Kind kind) const
{
    std::vector<BitmapOp> out;
    // Copies of the matching ops in recorded order; the result is empty when none match.
    for (const BitmapOp& op : m_ops)
        if (op.kind == kind)
            out.push_back(op);
    return out;
}

BitmapOp& RecordingBitmap32::add(BitmapOp::Kind kind, TColor32 color)
{
    // The reference is into m_ops and is lost at the next emplace_back, so each caller fills its
    // op before anything else is added.
    BitmapOp& op = m_ops.emplace_back();
    op.kind = kind;
    op.color = color;
    op.clip = clipRect();
    return op;
}

void RecordingBitmap32::clear(TColor32 color)
{
    add(BitmapOp::Clear, color);
}

void RecordingBitmap32::polyPolyline(const TArrayOfArrayOfFixedPoint& contours, TColor32 color, LineQuality quality,
                                     bool closed)
{
    BitmapOp& op = add(BitmapOp::Polyline, color);
    op.contours = contours;
    op.quality = quality;
    op.closed = closed;
    // Plain quality is the only one recorded as not antialiased.
    op.antialiased = quality != LineQuality::Plain;
}

void RecordingBitmap32::polyPolygon(const TArrayOfArrayOfFixedPoint& contours, TColor32 color, TPolyFillMode rule,
                                    bool antialiased)
{
    BitmapOp& op = add(BitmapOp::Polygon, color);
    op.contours = contours;
    op.rule = rule;
    op.antialiased = antialiased;
    op.closed = true;
}

void RecordingBitmap32::growOutline(const TArrayOfFixedPoint& points, bool closed, TColor32 color, TFixed grow,
                                    bool antialiased)
{
    BitmapOp& op = add(BitmapOp::GrowOutline, color);
    op.contours = {points};
    op.closed = closed;
    op.grow = grow;
    op.antialiased = antialiased;
    op.rule = pfWinding;
}

void RecordingBitmap32::line(TFixedPoint a, TFixedPoint b, TColor32 color, bool includeEnd)
{
    BitmapOp& op = add(BitmapOp::Line, color);
    // A line is kept as one two-point contour, marked antialiased at sub-pixel quality.
    op.contours = {{a, b}};
    op.includeEnd = includeEnd;
    op.antialiased = true;
    op.quality = LineQuality::SubPixel;
}

void RecordingBitmap32::textLine(QPoint topLeft, const QString& text, TColor32 color, int aaLevel)
{
    BitmapOp& op = add(BitmapOp::Text, color);
    op.at = topLeft;
    op.text = text;
    op.aaLevel = aaLevel;
    op.font = font();
    op.antialiased = aaLevel > 0;
}

void RecordingBitmap32::blendImage(QPoint topLeft, const QImage& image, const IntRect& within)
{
    BitmapOp& op = add(BitmapOp::Image, 0);
    op.at = topLeft;
    op.within = within;
    op.imageSize = image.size();
}

} // namespace rir
