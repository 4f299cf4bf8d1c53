// A canvas that records what is drawn, in device coordinates, with the pen, brush and font
// of each call. Tests of layout code read the record instead of pixels.
#pragma once

#include "platform/canvas/Canvas.h"

#include <QString>
#include <vector>

namespace rir {

struct CanvasOp {
    enum Kind { Polyline, Polygon, Rectangle, FillRect, Ellipse, Arc, Text };
    Kind kind;
    QList<QPoint> points; // polyline and polygon points; the two ray points of an arc
    QRect box;            // rectangle, fill, ellipse and arc box (QRect::right() is the last pixel)
    QString text;
    QPoint at;            // top-left corner of a text
    Pen pen;
    Brush brush;
    Font font;
};

class RecordingCanvas : public Canvas {
public:
    const std::vector<CanvasOp>& ops() const { return m_ops; }
    void clear() { m_ops.clear(); }

    std::vector<CanvasOp> opsOf(CanvasOp::Kind kind) const;
    // The texts drawn, in order.
    QStringList texts() const;

protected:
    void devicePolyline(const QList<QPoint>& points) override;
    void devicePolygon(const QList<QPoint>& points) override;
    void deviceRectangle(const QRect& box) override;
    void deviceFillRect(const QRect& box) override;
    void deviceEllipse(const QRect& box) override;
    void deviceArc(const QRect& box, const QPoint& p1, const QPoint& p2) override;
    void deviceText(const QPoint& topLeft, QStringView text) override;

private:
    CanvasOp make(CanvasOp::Kind kind) const;
    std::vector<CanvasOp> m_ops;
};

} // namespace rir
