/*
 * Turns each device call into a CanvasOp and appends it to m_ops in call order, so a test can read
 * back what was drawn. Every op starts from make, which stores the current pen, brush and font in
 * the op itself. The coordinates arrive from Canvas already shifted by the origin.
 */
#include "platform/canvas/RecordingCanvas.h"

namespace rir {

CanvasOp RecordingCanvas::make(CanvasOp::Kind kind) const
{
    // The initialiser follows CanvasOp's field order: kind, then empty points, box, text and at,
    // then pen, brush and font.
    CanvasOp op{kind, {}, {}, {}, {}, pen(), brush(), font()};
    return op;
}

std::vector<CanvasOp> RecordingCanvas::opsOf(CanvasOp::Kind kind) const
{
    std::vector<CanvasOp> out;
    for (const CanvasOp& op : m_ops)
        if (op.kind == kind)
            out.push_back(op);
    return out;
}

QStringList RecordingCanvas::texts() const
{
    QStringList out;
    for (const CanvasOp& op : m_ops)
        if (op.kind == CanvasOp::Text)
            out.append(op.text);
    return out;
}

void RecordingCanvas::devicePolyline(const QList<QPoint>& points)
{
    CanvasOp op = make(CanvasOp::Polyline);
    op.points = points;
    m_ops.push_back(std::move(op));
}

void RecordingCanvas::devicePolygon(const QList<QPoint>& points)
{
    CanvasOp op = make(CanvasOp::Polygon);
    op.points = points;
    m_ops.push_back(std::move(op));
}

void RecordingCanvas::deviceRectangle(const QRect& box)
{
    CanvasOp op = make(CanvasOp::Rectangle);
    op.box = box;
    m_ops.push_back(std::move(op));
}

void RecordingCanvas::deviceFillRect(const QRect& box)
{
    CanvasOp op = make(CanvasOp::FillRect);
    op.box = box;
    m_ops.push_back(std::move(op));
}

void RecordingCanvas::deviceEllipse(const QRect& box)
{
    CanvasOp op = make(CanvasOp::Ellipse);
    op.box = box;
    m_ops.push_back(std::move(op));
}

void RecordingCanvas::deviceArc(const QRect& box, const QPoint& p1, const QPoint& p2)
{
    CanvasOp op = make(CanvasOp::Arc);
    op.box = box;
    // An arc keeps its two ray points in points, the start ray first and the end ray second.
    op.points = {p1, p2};
    m_ops.push_back(std::move(op));
}

void RecordingCanvas::deviceText(const QPoint& topLeft, QStringView text)
{
    CanvasOp op = make(CanvasOp::Text);
    op.at = topLeft;
    op.text = text.toString();
    m_ops.push_back(std::move(op));
}

} // namespace rir
