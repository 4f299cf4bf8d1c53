// The bitmap surface on a QImage (premultiplied ARGB32). Pixels outside the image are
// clipped; a surface of zero size draws nothing.
#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <QImage>
#include <QPainter>
#include <memory>

namespace rir {

class ImageBitmap32 : public Bitmap32 {
public:
    ImageBitmap32() = default;
    // With a pixel ratio above 1 (a screen's pixel density) the surface keeps that many pixels
    // to each of its own: drawing goes on in its own units and comes out sharp on such a
    // screen. The image then holds the pixels with their ratio set.
    ImageBitmap32(int width, int height, qreal pixelRatio = 1);
    ~ImageBitmap32() override;

    // Most pixels to each of the surface's own; a surface that would pass Bitmap32::MaxArea
    // pixels keeps one.
    static constexpr qreal MaxPixelRatio = 4;
    qreal pixelRatio() const { return m_ratio; }
    void setPixelRatio(qreal ratio);
    // The ratio a surface of `size` units keeps when `ratio` is asked for, and the pixels it
    // then holds: what a maker charges its account with before the surface is made.
    static qreal PixelRatioFor(QSize size, qreal ratio);
    static QSize PixelSize(QSize size, qreal ratio);
    // The size in units of a surface's image (its pixels pass the units by a part of a pixel
    // where a side times the ratio is not whole: 101 units are 152 pixels at 1.5).
    static QSize UnitSize(const QImage& image);

    // The pixels drawn so far (finishes any drawing in progress).
    const QImage& image();
    // The pixel at a point of the surface's own units.
    TColor32 pixel(int x, int y);
    // A painter on the pixels for drawing beyond the primitives (pictures, formulas); none
    // for an empty surface. It stays valid until the image is read or the surface resized.
    QPainter* directPainter() { return painter(); }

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

protected:
    void resized() override;
    void clipChanged() override;

private:
    // The painter stays open between primitives; it is ended when the image is read.
    QPainter* painter();
    // Whether the painter blends source over, opaque and untransformed (as the primitives
    // leave it), so that a line may be put into the pixels directly.
    bool plainPainter(const QPainter& p) const;
    void axisLine(TFixedPoint a, TFixedPoint b, TColor32 color, bool includeEnd);
    void screenAxisLine(TFixedPoint a, TFixedPoint b, TColor32 color, bool includeEnd);
    void endPainting();

    QImage m_image;
    std::unique_ptr<QPainter> m_painter;
    qreal m_wantedRatio = 1; // as set
    qreal m_ratio = 1;       // as the pixels have it
};

} // namespace rir
