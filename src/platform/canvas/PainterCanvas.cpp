#include "platform/canvas/PainterCanvas.h"

#include "platform/fonts/QtFontEngine.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <cmath>
#include <cstdlib>

namespace rir {

namespace {

Qt::PenStyle qtPenStyle(PenStyle s)
{
    switch (s) {
    case PenStyle::Solid: return Qt::SolidLine;
    case PenStyle::Dash: return Qt::DashLine;
    case PenStyle::Dot: return Qt::DotLine;
    case PenStyle::DashDot: return Qt::DashDotLine;
    case PenStyle::DashDotDot: return Qt::DashDotDotLine;
    case PenStyle::Clear: return Qt::NoPen;
    }
    return Qt::SolidLine;
}

// Angle in degrees of the ray from the box centre through p, measured on the ellipse's own
// parameter so that the arc meets the ray where the ray crosses the ellipse.
double rayAngle(const QRectF& box, const QPointF& p)
{
    const double rx = std::max(box.width() / 2.0, 0.5), ry = std::max(box.height() / 2.0, 0.5);
    const QPointF c = box.center();
    return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180.0 / M_PI;
}

} // namespace

bool TakesPixelsAsTheyAre(const QPainter& p)
{
    const QPaintEngine* engine = p.paintEngine();
    return engine && engine->type() == QPaintEngine::Raster && engine->paintDevice()
        && engine->paintDevice()->devicePixelRatio() == 1 && p.deviceTransform().type() <= QTransform::TxTranslate;
}

PainterCanvas::PainterCanvas(QPainter& painter) : m_painter(painter)
{
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
}

PainterCanvas::~PainterCanvas()
{
    m_painter.restore();
}

bool PainterCanvas::thinPen() const
{
    return pen().width() <= 1;
}

void PainterCanvas::applyPen()
{
    const Pen& p = pen();
    if (p.style() == PenStyle::Clear) {
        m_painter.setPen(Qt::NoPen);
        return;
    }
    QPen qp(p.color());
    qp.setStyle(qtPenStyle(p.style()));
    qp.setWidth(std::max(1, p.width()));
    qp.setCapStyle(thinPen() ? Qt::FlatCap : Qt::RoundCap);
    qp.setJoinStyle(Qt::RoundJoin);
    m_painter.setPen(qp);
}

void PainterCanvas::applyBrush()
{
    if (brush().style() == BrushStyle::Clear)
        m_painter.setBrush(Qt::NoBrush);
    else
        m_painter.setBrush(brush().color());
}

void PainterCanvas::devicePolyline(const QList<QPoint>& points)
{
    if (pen().style() == PenStyle::Clear || points.size() < 2)
        return;
    applyPen();
    m_painter.setBrush(Qt::NoBrush);
    // A one-pixel geometric pen with flat caps covers the pixels from the first point up to,
    // not including, the last one, which is the classic line rule.
    QList<QPoint> clean;
    for (const QPoint& p : points)
        if (clean.isEmpty() || clean.last() != p)
            clean.append(p);
    if (clean.size() > 1)
        m_painter.drawPolyline(clean.constData(), int(clean.size()));
}

void PainterCanvas::devicePolygon(const QList<QPoint>& points)
{
    applyPen();
    applyBrush();
    m_painter.drawPolygon(points.constData(), int(points.size()), Qt::OddEvenFill);
}

void PainterCanvas::deviceRectangle(const QRect& box)
{
    if (box.width() < 1 || box.height() < 1)
        return;
    applyPen();
    applyBrush();
    // Qt's outline covers width + 1 pixels: one less gives the box without its right and
    // bottom edge (with no pen the fill is one pixel smaller, as the classic rule has it).
    m_painter.drawRect(QRect(box.left(), box.top(), box.width() - 1, box.height() - 1));
}

void PainterCanvas::deviceFillRect(const QRect& box)
{
    m_painter.fillRect(box, brush().color());
}

void PainterCanvas::deviceEllipse(const QRect& box)
{
    if (box.width() < 1 || box.height() < 1)
        return;
    applyPen();
    applyBrush();
    m_painter.drawEllipse(QRect(box.left(), box.top(), box.width() - 1, box.height() - 1));
}

void PainterCanvas::deviceArc(const QRect& box, const QPoint& p1, const QPoint& p2)
{
    if (pen().style() == PenStyle::Clear || box.width() < 1 || box.height() < 1)
        return;
    applyPen();
    m_painter.setBrush(Qt::NoBrush);
    const QRectF r(box.left(), box.top(), box.width() - 1, box.height() - 1);
    const double a1 = rayAngle(r, p1), a2 = rayAngle(r, p2);
    double span = a2 - a1;
    while (span <= 0)
        span += 360.0;
    m_painter.drawArc(r, int(std::lround(a1 * 16)), int(std::lround(span * 16)));
}

void PainterCanvas::deviceText(const QPoint& topLeft, QStringView text)
{
    QtFontEngine& engine = QtFontEngine::instance();
    const Font& f = font();
    const QFont& qf = engine.qtFont(f);
    const TextMetrics tm = engine.textMetrics(f);
    if (brush().style() == BrushStyle::Solid) {
        const int w = engine.textExtent(f, text).width();
        m_painter.fillRect(QRect(topLeft.x(), topLeft.y(), w, tm.height), brush().color());
    }
    m_painter.setFont(qf);
    m_painter.setPen(QPen(f.color()));
    const QPoint baseline(topLeft.x(), topLeft.y() + tm.ascent);
    // On pixels taken as they are, the text is drawn from its glyphs shaped once: the same
    // pixels, without shaping the text again at every paint.
    if (TakesPixelsAsTheyAre(m_painter) && m_painter.layoutDirection() != Qt::RightToLeft)
        if (const QList<QGlyphRun>* runs = engine.glyphRuns(f, text)) {
            for (const QGlyphRun& run : *runs)
                m_painter.drawGlyphRun(baseline, run);
            return;
        }
    m_painter.drawText(baseline, QtFontEngine::displayText(f, text));
}

} // namespace rir
