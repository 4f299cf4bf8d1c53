// The 32-bit ARGB drawing surface of the graph and figure code. The surface keeps what the
// drawing routines share between calls (size, font, pen colour, pen position and the stipple
// with its running counter) and renders a few primitives: polylines in three qualities,
// polygon fills with either fill rule, outlines grown to a width, single antialiased lines
// and text lines. Everything above these primitives (Bezier chains, flattening, stipple
// walking, text layout) is exact integer or layout code shared by every backend, so a
// recording backend sees the same primitives with the same fixed-point coordinates that
// the image backend rasterises.
//
// Coordinate convention: a whole-pixel fixed coordinate is the centre of that pixel for
// lines and the top-left corner of that pixel for fills (a fill of (0,0)-(10,10) covers
// pixels 0 to 9).
#pragma once

#include "platform/bitmap/Fixed.h"
#include "platform/fonts/Font.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <optional>
#include <vector>

namespace rir {

enum TPolyFillMode { pfAlternate = 0, pfWinding = 1 };

enum class LineQuality {
    Plain,       // thin line without antialiasing
    Antialiased, // antialiased on whole-pixel positions
    SubPixel     // antialiased on the exact fixed-point positions
};

class Bitmap32 {
public:
    // Largest side and area accepted by setSize.
    static constexpr int MaxSide = 16384;
    static constexpr long long MaxArea = 64LL * 1024 * 1024;

    Bitmap32() = default;
    virtual ~Bitmap32() = default;
    Bitmap32(const Bitmap32&) = delete;
    Bitmap32& operator=(const Bitmap32&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool empty() const { return m_width <= 0 || m_height <= 0; }
    // Negative sides count as 0; a side above MaxSide or an area above MaxArea raises.
    void setSize(int width, int height);

    const Font& font() const { return m_font; }
    void setFont(const Font& font) { m_font = font; }

    TColor32 penColor() const { return m_penColor; }
    void setPenColor(TColor32 c) { m_penColor = c; }

    // The pen position of moveToF / lineToFSP.
    TFixedPoint penPos() const { return m_penPos; }
    void moveToF(TFixedPoint p) { m_penPos = p; }
    // An antialiased line in the stipple from the pen position, the stipple continuing from
    // where the last stippled line ended; the pen moves to p.
    void lineToFSP(TFixedPoint p, bool includeEnd = false);
    void lineFS(TFixedPoint a, TFixedPoint b, TColor32 color, bool includeEnd = false);
    void lineFSP(TFixedPoint a, TFixedPoint b, bool includeEnd = false);

    // One colour per pixel step; clTransparent32 entries (alpha 0) are gaps. Setting a
    // stipple restarts its counter. An empty stipple draws in the pen colour.
    void setStipple(std::vector<TColor32> pattern);
    const std::vector<TColor32>& stipple() const { return m_stipple; }
    double stippleCounter() const { return m_stippleCounter; }
    void resetStippleCounter() { m_stippleCounter = 0; }

    // Drawing is limited to this rectangle until it is reset (none: the whole surface).
    void setClipRect(const std::optional<IntRect>& rect)
    {
        m_clip = rect;
        clipChanged();
    }
    const std::optional<IntRect>& clipRect() const { return m_clip; }

    // ---- primitives; each backend renders them. Empty contours are never passed. ----
    virtual void clear(TColor32 color) = 0;
    virtual void polyPolyline(const TArrayOfArrayOfFixedPoint& contours, TColor32 color, LineQuality quality,
                              bool closed) = 0;
    virtual void polyPolygon(const TArrayOfArrayOfFixedPoint& contours, TColor32 color, TPolyFillMode rule,
                             bool antialiased) = 0;
    // The outline of the points' edges grown by `grow` on every side, filled with the
    // winding rule.
    virtual void growOutline(const TArrayOfFixedPoint& points, bool closed, TColor32 color, TFixed grow,
                             bool antialiased) = 0;
    // A single antialiased line.
    virtual void line(TFixedPoint a, TFixedPoint b, TColor32 color, bool includeEnd) = 0;
    // One line of text in the surface's font, its cell's top-left corner at topLeft; the
    // colour's alpha is the master alpha. AA level 0 draws without antialiasing.
    virtual void textLine(QPoint topLeft, const QString& text, TColor32 color, int aaLevel) = 0;
    // An image blended over the surface (source over) with its top-left corner at topLeft,
    // only inside `within` (and the clip rectangle).
    virtual void blendImage(QPoint topLeft, const QImage& image, const IntRect& within) = 0;

protected:
    virtual void resized() {}
    virtual void clipChanged() {}

private:
    int m_width = 0;
    int m_height = 0;
    Font m_font;
    TColor32 m_penColor = 0xFF000000u;
    TFixedPoint m_penPos;
    std::vector<TColor32> m_stipple;
    double m_stippleCounter = 0;
    std::optional<IntRect> m_clip;
};

} // namespace rir
