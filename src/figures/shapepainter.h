// The drawing surface of figure elements. TShapePainter is the abstract painter (colours,
// font, lines, rectangles, arcs, ellipses, polylines, polygons, text) in device pixels;
// TGR32ShapePainter draws with the graph frame's kit on a 32-bit bitmap, with shapes and
// text antialiased or not. Elements that need more (line patterns, pictures, formulas) use
// the painter's bitmap directly.
#pragma once

#include "platform/Color.h"
#include "platform/bitmap/Bitmap32.h"
#include "platform/fonts/Font.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <vector>

namespace rir {

class TShapePainter {
public:
    virtual ~TShapePainter() = default;

    virtual void SetPenColor(TColor color) { SetForeColor(color); }
    virtual void SetBrushColor(TColor color) { SetBackColor(color); }
    virtual void SetFont(const Font& font) = 0;
    virtual Font GetFont() const = 0;
    virtual void SetThickness(int value) { m_thickness = value; }
    virtual int GetThickness() const { return m_thickness; }
    virtual void SetForeColor(TColor color) = 0;
    virtual TColor GetForeColor() const = 0;
    virtual void SetBackColor(TColor color) = 0;
    virtual TColor GetBackColor() const = 0;
    virtual void SetForeAlpha(int alpha) = 0;
    virtual void SetBackAlpha(int alpha) = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual QSize TextExtent(const QString& text) = 0;
    virtual void Clear() = 0;
    virtual void ClearTo(TColor color) = 0;
    virtual void TextOut(int x, int y, const QString& text) = 0;
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y, int width) = 0;
    virtual void FrameRect(int left, int top, int right, int bottom) = 0;
    // Fills the coordinates as given: nothing when left > right or top > bottom.
    virtual void FillRect(int left, int top, int right, int bottom) = 0;
    // The rectangle form orders the corners first.
    void FillRectOrdered(int left, int top, int right, int bottom);
    virtual void Rectangle(int left, int top, int right, int bottom) { FrameRect(left, top, right, bottom); }
    virtual void FilledRectangle(int left, int top, int right, int bottom)
    {
        FillRectOrdered(left, top, right, bottom);
        FrameRect(left, top, right, bottom);
    }
    // The quarter arc of Arc: start angles 0, 90, 180, 270 (degrees) pick the centre corner.
    virtual void Arc(int left, int top, int right, int bottom, double startDeg, double endDeg) = 0;
    virtual void Ellipse(int left, int top, int right, int bottom) = 0;
    virtual void FilledEllipse(int left, int top, int right, int bottom) = 0;
    virtual void Polyline(const std::vector<QPoint>& points) = 0;
    virtual void Polygon(const std::vector<QPoint>& points) = 0;
    virtual void FilledPolygon(const std::vector<QPoint>& points) = 0;

private:
    int m_thickness = 0;
};

class TGR32ShapePainter : public TShapePainter {
public:
    // Draws on a bitmap it does not own.
    explicit TGR32ShapePainter(Bitmap32& bitmap);

    Bitmap32& Buffer() { return m_bitmap; }
    bool AntialiasShapes = false;
    bool AntialiasText = false;
    // The colour Clear fills with, taken as a 32-bit value as it stands: the default white
    // $FFFFFF gives white with alpha 0.
    TColor Color = 0xFFFFFF;

    TColor32 ForeColor32() const { return m_fore32; }
    TColor32 BackColor32() const { return m_back32; }
    int TextAALevel() const { return AntialiasText ? 2 : 0; }

    void SetFont(const Font& font) override;
    Font GetFont() const override;
    void SetForeColor(TColor color) override;
    TColor GetForeColor() const override { return m_fore; }
    void SetBackColor(TColor color) override;
    TColor GetBackColor() const override { return m_back; }
    void SetForeAlpha(int alpha) override;
    void SetBackAlpha(int alpha) override;
    int GetWidth() const override { return m_bitmap.width(); }
    int GetHeight() const override { return m_bitmap.height(); }
    QSize TextExtent(const QString& text) override;
    // A negative (system) Color raises ERangeError.
    void Clear() override;
    void ClearTo(TColor color) override;
    void TextOut(int x, int y, const QString& text) override;
    void MoveTo(int x, int y) override;
    // Width 1: a one-pixel line, and the current position moves. Other widths: the filled
    // band of (width - 1) / 2 pixels on each side of the segment; the position stays.
    void LineTo(int x, int y, int width) override;
    // A one-pixel line that follows the bitmap's line pattern; the position stays.
    void PatternLineTo(int x, int y);
    void FrameRect(int left, int top, int right, int bottom) override;
    void FillRect(int left, int top, int right, int bottom) override;
    void Arc(int left, int top, int right, int bottom, double startDeg, double endDeg) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void FilledEllipse(int left, int top, int right, int bottom) override;
    void Polyline(const std::vector<QPoint>& points) override;
    void Polygon(const std::vector<QPoint>& points) override;
    void FilledPolygon(const std::vector<QPoint>& points) override;
    // Antialiased lines that follow the line pattern through the points (back to the first
    // when closed); a closed list of one point blends that pixel, a shorter open one draws
    // nothing.
    void DrawFixedPolyline(const TArrayOfFixedPoint& points, TColor32 color, bool closed);

    QPoint CurrentPosition() const { return m_pos; }

private:
    Bitmap32& m_bitmap;
    TColor m_fore = clBlack;
    TColor m_back = clWhite;
    TColor32 m_fore32 = 0xFF000000u;
    TColor32 m_back32 = 0xFFFFFFFFu;
    QPoint m_pos;
};

// A framework colour as a 32-bit colour of alpha 255 (system colours resolved).
TColor32 ToColor32(TColor color);

} // namespace rir
