// A bitmap surface that records its primitives with their exact fixed-point coordinates,
// colours, qualities and fill rules. Tests of drawing code compare the record, not pixels.
#pragma once

#include "platform/bitmap/Bitmap32.h"

namespace rir {

struct BitmapOp {
    enum Kind { Clear, Polyline, Polygon, GrowOutline, Line, Text, Image };
    Kind kind = Clear;
    TArrayOfArrayOfFixedPoint contours; // polyline, polygon and outline points; a line's two ends
    TColor32 color = 0;
    LineQuality quality = LineQuality::Plain;
    bool closed = false;
    TPolyFillMode rule = pfAlternate;
    bool antialiased = false;
    bool includeEnd = false;
    TFixed grow = 0;
    QPoint at; // a text line's top-left corner
    QString text;
    int aaLevel = 0;
    Font font;
    std::optional<IntRect> clip; // the surface's clip rectangle when the op was drawn
    IntRect within;              // an image's blending rectangle
    QSize imageSize;
};

class RecordingBitmap32 : public Bitmap32 {
public:
    RecordingBitmap32() = default;
    RecordingBitmap32(int width, int height) { setSize(width, height); }

    const std::vector<BitmapOp>& ops() const { return m_ops; }
    std::vector<BitmapOp> opsOf(BitmapOp::Kind kind) const;
    void clearOps() { m_ops.clear(); }

    void clear(TColor32 color) override;
    void polyPolyline(const TArrayOfArrayOfFixedPoint& contours, TColor32 color, LineQuality quality,
                      bool closed) override;
    void polyPolygon(const TArrayOfArrayOfFixedPoint& contours, TColor32 color, TPolyFillMode rule,
                     bool antialiased) override;
    void growOutline(const TArrayOfFixedPoint& points, bool closed, TColor32 color, TFixed grow,
                     bool antialiased) override;
    void line(TFixedPoint a, TFixedPoint b, TColor32 color, bool includeEnd) override;
    void textLine(QPoint topLeft, const QString& text, TColor32 color, int aaLevel) override;
    void blendImage(QPoint topLeft, const QImage& image, const IntRect& within) override;

private:
    BitmapOp& add(BitmapOp::Kind kind, TColor32 color);
    std::vector<BitmapOp> m_ops;
};

} // namespace rir
