/*
 * Maps local integer coordinates to device coordinates by adding the origin. It then passes each
 * shape to the protected device functions that a subclass supplies. Boxes become QRects of width
 * right - left and height bottom - top, so the right and bottom edges stay outside the shape.
 */
#include "platform/canvas/Canvas.h"

namespace rir {

QList<QPoint> Canvas::toDevice(const QList<QPoint>& points) const
{
    QList<QPoint> out;
    out.reserve(points.size());
    for (const QPoint& p : points)
        out.append(p + m_origin);
    return out;
}

void Canvas::lineTo(int x, int y)
{
    // Both ends get the origin added because the pen position is kept in local coordinates. Drawn
    // as a two-point polyline, the segment leaves out (x, y).
    devicePolyline({m_penPos + m_origin, QPoint(x, y) + m_origin});
    m_penPos = QPoint(x, y);
}

void Canvas::polyline(const QList<QPoint>& points)
{
    if (points.size() < 2)
        return;
    devicePolyline(toDevice(points));
}

void Canvas::polygon(const QList<QPoint>& points)
{
    if (points.size() < 2)
        return;
    devicePolygon(toDevice(points));
}

void Canvas::rectangle(int left, int top, int right, int bottom)
{
    deviceRectangle(box(left, top, right, bottom).translated(m_origin));
}

void Canvas::fillRect(int left, int top, int right, int bottom)
{
    // An empty box such as (5, 5, 5, 9) has zero width, so it is skipped.
    if (m_brush.style() == BrushStyle::Clear || right <= left || bottom <= top)
        return;
    deviceFillRect(box(left, top, right, bottom).translated(m_origin));
}

void Canvas::ellipse(int left, int top, int right, int bottom)
{
    deviceEllipse(box(left, top, right, bottom).translated(m_origin));
}

void Canvas::arc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2)
{
    deviceArc(box(left, top, right, bottom).translated(m_origin), QPoint(x1, y1) + m_origin, QPoint(x2, y2) + m_origin);
}

void Canvas::textOut(int x, int y, QStringView text)
{
    if (text.isEmpty())
        return;
    deviceText(QPoint(x, y) + m_origin, text);
}

} // namespace rir
