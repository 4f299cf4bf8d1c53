// The canvas on a QPainter. Shapes are drawn without anti-aliasing, pixel for pixel as the
// classic device rules place them; text is drawn with the Qt engine's real fonts.
#pragma once

#include "platform/canvas/Canvas.h"

class QPainter;

namespace rir {

// Whether the painter takes pixels as they are: it draws on the screen or an image (not a
// printer or a recording), and never scaled.
bool TakesPixelsAsTheyAre(const QPainter& p);

class PainterCanvas : public Canvas {
public:
    // The painter must stay active while the canvas draws; its state is saved here and
    // restored by the destructor.
    explicit PainterCanvas(QPainter& painter);
    ~PainterCanvas() override;

    QPainter& painter() { return m_painter; }

protected:
    void devicePolyline(const QList<QPoint>& points) override;
    void devicePolygon(const QList<QPoint>& points) override;
    void deviceRectangle(const QRect& box) override;
    void deviceFillRect(const QRect& box) override;
    void deviceEllipse(const QRect& box) override;
    void deviceArc(const QRect& box, const QPoint& p1, const QPoint& p2) override;
    void deviceText(const QPoint& topLeft, QStringView text) override;

private:
    void applyPen();
    void applyBrush();
    bool thinPen() const;

    QPainter& m_painter;
};

} // namespace rir
