// The drawing surface of layout code. It keeps the classic device rules that the layouts
// were made for: text is placed by its top-left corner; a line or polyline does not draw its
// last point; rectangles, ellipses and arcs are given by a bounding box whose right and
// bottom edges lie outside the shape. Coordinates are integers relative to a movable origin.
// The canvas holds a pen, a brush and a font; text is drawn in the font's colour and, with a
// solid brush, on a background of the brush colour.
#pragma once

#include "platform/fonts/Font.h"
#include "platform/fonts/FontEngine.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringView>

namespace rir {

enum class PenStyle { Solid, Dash, Dot, DashDot, DashDotDot, Clear };

class Pen {
public:
    Pen() = default;
    explicit Pen(const QColor& color, int width = 1, PenStyle style = PenStyle::Solid)
        : m_color(color), m_width(width), m_style(style) {}
    const QColor& color() const { return m_color; }
    void setColor(const QColor& c) { m_color = c; }
    int width() const { return m_width; }
    void setWidth(int w) { m_width = w; }
    PenStyle style() const { return m_style; }
    void setStyle(PenStyle s) { m_style = s; }
    bool operator==(const Pen&) const = default;

private:
    QColor m_color = QColor(0, 0, 0);
    int m_width = 1;
    PenStyle m_style = PenStyle::Solid;
};

enum class BrushStyle { Solid, Clear };

class Brush {
public:
    Brush() = default;
    explicit Brush(const QColor& color, BrushStyle style = BrushStyle::Solid) : m_color(color), m_style(style) {}
    const QColor& color() const { return m_color; }
    void setColor(const QColor& c) { m_color = c; }
    BrushStyle style() const { return m_style; }
    void setStyle(BrushStyle s) { m_style = s; }
    bool operator==(const Brush&) const = default;

private:
    QColor m_color = QColor(255, 255, 255);
    BrushStyle m_style = BrushStyle::Solid;
};

class Canvas {
public:
    Canvas() = default;
    virtual ~Canvas() = default;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    const Pen& pen() const { return m_pen; }
    void setPen(const Pen& pen) { m_pen = pen; }
    const Brush& brush() const { return m_brush; }
    void setBrush(const Brush& brush) { m_brush = brush; }
    const Font& font() const { return m_font; }
    void setFont(const Font& font) { m_font = font; }

    // The device point that local (0, 0) maps to.
    QPoint origin() const { return m_origin; }
    void setOrigin(const QPoint& origin) { m_origin = origin; }
    void translate(int dx, int dy) { m_origin += QPoint(dx, dy); }

    QPoint penPosition() const { return m_penPos; }
    void moveTo(int x, int y) { m_penPos = QPoint(x, y); }
    // A line from the pen position to (x, y), without (x, y) itself; the pen moves there.
    void lineTo(int x, int y);
    // Connected lines through the points; the last point is not drawn.
    void polyline(const QList<QPoint>& points);
    // A closed outline in the pen, filled with the brush.
    void polygon(const QList<QPoint>& points);
    // Outline in the pen and inside filled with the brush; right and bottom excluded.
    void rectangle(int left, int top, int right, int bottom);
    // Fills with the brush colour; right and bottom excluded. Nothing with a clear brush.
    void fillRect(int left, int top, int right, int bottom);
    void ellipse(int left, int top, int right, int bottom);
    // Part of the ellipse in the box, counter-clockwise from the ray through (x1, y1) to the
    // ray through (x2, y2), both rays from the box's centre.
    void arc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
    // Text with its top-left corner at (x, y).
    void textOut(int x, int y, QStringView text);

    // Measured with the current font engine, like every layout measurement.
    QSize textExtent(QStringView text) const { return FontEngine::current().textExtent(m_font, text); }
    int textWidth(QStringView text) const { return textExtent(text).width(); }
    TextMetrics textMetrics() const { return FontEngine::current().textMetrics(m_font); }

protected:
    // Device coordinates (origin applied); the current pen, brush and font apply.
    virtual void devicePolyline(const QList<QPoint>& points) = 0;
    virtual void devicePolygon(const QList<QPoint>& points) = 0;
    virtual void deviceRectangle(const QRect& box) = 0;
    virtual void deviceFillRect(const QRect& box) = 0;
    virtual void deviceEllipse(const QRect& box) = 0;
    virtual void deviceArc(const QRect& box, const QPoint& p1, const QPoint& p2) = 0;
    virtual void deviceText(const QPoint& topLeft, QStringView text) = 0;

private:
    QList<QPoint> toDevice(const QList<QPoint>& points) const;
    static QRect box(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

    Pen m_pen;
    Brush m_brush;
    Font m_font;
    QPoint m_origin;
    QPoint m_penPos;
};

// Restores the pen, brush and font of a canvas when it leaves scope (also on an exception).
class CanvasStateSaver {
public:
    explicit CanvasStateSaver(Canvas& c) : m_canvas(c), m_pen(c.pen()), m_brush(c.brush()), m_font(c.font()) {}
    ~CanvasStateSaver()
    {
        m_canvas.setPen(m_pen);
        m_canvas.setBrush(m_brush);
        m_canvas.setFont(m_font);
    }
    CanvasStateSaver(const CanvasStateSaver&) = delete;
    CanvasStateSaver& operator=(const CanvasStateSaver&) = delete;

private:
    Canvas& m_canvas;
    Pen m_pen;
    Brush m_brush;
    Font m_font;
};

// Moves the origin for the lifetime of the guard (also on an exception).
class CanvasOriginShift {
public:
    CanvasOriginShift(Canvas& c, int dx, int dy) : m_canvas(c), m_saved(c.origin()) { c.translate(dx, dy); }
    ~CanvasOriginShift() { m_canvas.setOrigin(m_saved); }
    CanvasOriginShift(const CanvasOriginShift&) = delete;
    CanvasOriginShift& operator=(const CanvasOriginShift&) = delete;

private:
    Canvas& m_canvas;
    QPoint m_saved;
};

} // namespace rir
