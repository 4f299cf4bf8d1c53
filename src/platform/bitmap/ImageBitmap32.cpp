#include "platform/bitmap/ImageBitmap32.h"

#include "platform/fonts/QtFontEngine.h"

#include <QFontMetrics>
#include <algorithm>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <cmath>
#include <cstdlib>

namespace rir {

namespace {

QColor qcolor(TColor32 c)
{
    return QColor::fromRgba(c);
}

// Lines: a whole-pixel coordinate is the pixel's centre.
QPointF linePoint(TFixedPoint p)
{
    return QPointF(FixedToFloat(p.X) + 0.5, FixedToFloat(p.Y) + 0.5);
}

// Fills: a whole-pixel coordinate is the pixel's top-left corner.
QPointF fillPoint(TFixedPoint p)
{
    return QPointF(FixedToFloat(p.X), FixedToFloat(p.Y));
}

QPainterPath contoursPath(const TArrayOfArrayOfFixedPoint& contours, bool closed, QPointF (*map)(TFixedPoint))
{
    QPainterPath path;
    for (const TArrayOfFixedPoint& c : contours) {
        if (c.empty())
            continue;
        path.moveTo(map(c[0]));
        for (std::size_t i = 1; i < c.size(); ++i)
            path.lineTo(map(c[i]));
        if (closed)
            path.closeSubpath();
    }
    return path;
}

// x * a / 255 on each byte of x, rounded as the raster engine rounds.
quint32 byteMul(quint32 x, quint32 a)
{
    quint32 t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return x | t;
}

// A premultiplied colour over a pixel at a coverage out of 255, as the raster engine's solid
// source-over blend puts it.
void blendPixel(quint32& pixel, quint32 color, quint32 coverage)
{
    if ((coverage & qAlpha(color)) == 255) {
        pixel = color;
        return;
    }
    if (coverage != 255)
        color = byteMul(color, coverage);
    pixel = color + byteMul(pixel, qAlpha(~color));
}

bool wholePixel(TFixedPoint p)
{
    return (p.X & (FixedOne - 1)) == 0 && (p.Y & (FixedOne - 1)) == 0;
}

} // namespace

ImageBitmap32::ImageBitmap32(int width, int height, qreal pixelRatio) : m_wantedRatio(pixelRatio)
{
    setSize(width, height);
}

qreal ImageBitmap32::PixelRatioFor(QSize size, qreal ratio)
{
    const qreal r = std::isfinite(ratio) ? std::clamp(ratio, 1.0, MaxPixelRatio) : 1.0;
    const auto side = [r](int units) { return std::ceil(std::max(units, 0) * r); };
    return side(size.width()) * side(size.height()) > double(MaxArea) ? 1.0 : r;
}

QSize ImageBitmap32::PixelSize(QSize size, qreal ratio)
{
    const qreal r = PixelRatioFor(size, ratio);
    return QSize(int(std::ceil(std::max(size.width(), 0) * r)), int(std::ceil(std::max(size.height(), 0) * r)));
}

QSize ImageBitmap32::UnitSize(const QImage& image)
{
    // The pixels are the units times the ratio rounded up: the units are that rounded down
    // (spared a rounding error of the division).
    const qreal r = image.devicePixelRatio();
    return QSize(int(std::floor(image.width() / r + 1e-9)), int(std::floor(image.height() / r + 1e-9)));
}

void ImageBitmap32::setPixelRatio(qreal ratio)
{
    if (ratio == m_wantedRatio)
        return;
    m_wantedRatio = ratio;
    resized();
}

ImageBitmap32::~ImageBitmap32()
{
    endPainting();
}

void ImageBitmap32::resized()
{
    endPainting();
    if (empty()) {
        m_image = QImage();
        return;
    }
    m_ratio = PixelRatioFor(QSize(width(), height()), m_wantedRatio);
    const QSize pixels = PixelSize(QSize(width(), height()), m_ratio);
    m_image = QImage(pixels.width(), pixels.height(), QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(m_ratio);
    m_image.fill(Qt::transparent);
}

QPainter* ImageBitmap32::painter()
{
    if (empty())
        return nullptr;
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>(&m_image);
        m_painter->setBrush(Qt::NoBrush);
        clipChanged();
    }
    return m_painter.get();
}

void ImageBitmap32::clipChanged()
{
    if (!m_painter)
        return;
    if (const auto& c = clipRect())
        m_painter->setClipRect(QRect(c->left, c->top, std::max(c->width(), 0), std::max(c->height(), 0)));
    else
        m_painter->setClipping(false);
}

void ImageBitmap32::blendImage(QPoint topLeft, const QImage& image, const IntRect& within)
{
    QPainter* p = painter();
    if (!p || image.isNull() || within.width() <= 0 || within.height() <= 0)
        return;
    p->save();
    p->setClipRect(QRect(within.left, within.top, within.width(), within.height()), Qt::IntersectClip);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->drawImage(topLeft, image);
    p->restore();
}

void ImageBitmap32::endPainting()
{
    if (m_painter) {
        m_painter->end();
        m_painter.reset();
    }
}

const QImage& ImageBitmap32::image()
{
    endPainting();
    return m_image;
}

TColor32 ImageBitmap32::pixel(int x, int y)
{
    const QImage& img = image();
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return 0;
    const int px = std::min(int(x * m_ratio), img.width() - 1), py = std::min(int(y * m_ratio), img.height() - 1);
    return img.pixel(px, py);
}

void ImageBitmap32::clear(TColor32 color)
{
    endPainting();
    if (!m_image.isNull())
        m_image.fill(qcolor(color));
}

void ImageBitmap32::polyPolyline(const TArrayOfArrayOfFixedPoint& contours, TColor32 color, LineQuality quality,
                                 bool closed)
{
    QPainter* p = painter();
    if (!p)
        return;
    p->setRenderHint(QPainter::Antialiasing, quality != LineQuality::Plain);
    QPen pen(qcolor(color));
    pen.setWidthF(1.0);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    QPolygonF poly;
    for (const TArrayOfFixedPoint& c : contours) {
        poly.clear();
        poly.reserve(qsizetype(c.size()));
        // Points closer than an eighth of a pixel to the last one kept change no pixel's
        // coverage noticeably; the rasteriser is spared them (the last point always stays).
        TFixedPoint kept = c.front();
        for (std::size_t i = 0; i < c.size(); ++i) {
            const TFixedPoint& q = c[i];
            if (i > 0 && i + 1 < c.size()
                && std::llabs(std::int64_t(q.X) - kept.X) + std::llabs(std::int64_t(q.Y) - kept.Y) < FixedOne / 8)
                continue;
            kept = q;
            switch (quality) {
            case LineQuality::Plain:
                poly.append(fillPoint(q));
                break;
            case LineQuality::Antialiased:
                poly.append(QPointF(std::nearbyint(FixedToFloat(q.X)) + 0.5, std::nearbyint(FixedToFloat(q.Y)) + 0.5));
                break;
            case LineQuality::SubPixel:
                poly.append(linePoint(q));
                break;
            }
        }
        if (closed)
            p->drawPolygon(poly);
        else
            p->drawPolyline(poly);
    }
}

void ImageBitmap32::polyPolygon(const TArrayOfArrayOfFixedPoint& contours, TColor32 color, TPolyFillMode rule,
                                bool antialiased)
{
    QPainter* p = painter();
    if (!p)
        return;
    QPainterPath path = contoursPath(contours, true, fillPoint);
    path.setFillRule(rule == pfWinding ? Qt::WindingFill : Qt::OddEvenFill);
    p->setRenderHint(QPainter::Antialiasing, antialiased);
    p->fillPath(path, qcolor(color));
}

void ImageBitmap32::growOutline(const TArrayOfFixedPoint& points, bool closed, TColor32 color, TFixed grow,
                                bool antialiased)
{
    QPainter* p = painter();
    if (!p || points.empty())
        return;
    const QPainterPath path = contoursPath({points}, closed, fillPoint);
    QPainterPathStroker stroker;
    stroker.setWidth(2.0 * std::fabs(FixedToFloat(grow)));
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCapStyle(Qt::RoundCap);
    QPainterPath outline = stroker.createStroke(path);
    outline.setFillRule(Qt::WindingFill);
    p->setRenderHint(QPainter::Antialiasing, antialiased);
    p->fillPath(outline, qcolor(color));
}

void ImageBitmap32::line(TFixedPoint a, TFixedPoint b, TColor32 color, bool includeEnd)
{
    QPainter* p = painter();
    if (!p)
        return;
    QPointF pa = linePoint(a), pb = linePoint(b);
    p->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(qcolor(color));
    pen.setWidthF(1.0);
    if (pa == pb) {
        pen.setCapStyle(Qt::SquareCap);
        p->setPen(pen);
        p->drawPoint(pa);
        return;
    }
    pen.setCapStyle(Qt::FlatCap);
    p->setPen(pen);
    if ((a.X == b.X || a.Y == b.Y) && wholePixel(a) && wholePixel(b) && plainPainter(*p)) {
        if (m_ratio == 1)
            axisLine(a, b, color, includeEnd);
        else
            screenAxisLine(a, b, color, includeEnd);
        return;
    }
    if (includeEnd) {
        // Reach over the end pixel: half a pixel further along the line.
        const QPointF d = pb - pa;
        const double len = std::hypot(d.x(), d.y());
        pb += d * (0.5 / len);
    }
    p->drawLine(pa, pb);
}

bool ImageBitmap32::plainPainter(const QPainter& p) const
{
    return p.compositionMode() == QPainter::CompositionMode_SourceOver && p.opacity() == 1.0
        && p.worldTransform().type() == QTransform::TxNone;
}

// At a pixel ratio above 1 a line along a row or a column is laid on whole pixels of the
// surface, as thick as a unit's whole pixels: stroked where its unit falls, at 1.5 a line lies
// now on one pixel and a half of another, now the other way round, and lines of a grid come
// out unlike (one blurred at one side, the next at the other). Its length is the stroke's.
void ImageBitmap32::screenAxisLine(TFixedPoint a, TFixedPoint b, TColor32 color, bool includeEnd)
{
    const bool alongRow = a.Y == b.Y;
    const double from = FixedToFloat(alongRow ? a.X : a.Y) + 0.5, to = FixedToFloat(alongRow ? b.X : b.Y) + 0.5;
    const double reach = includeEnd ? (to >= from ? 0.5 : -0.5) : 0;
    const double lo = std::min(from, to + reach), hi = std::max(from, to + reach);
    const int thick = std::max(1, int(m_ratio));
    const int across = int(std::floor(FixedToFloat(alongRow ? a.Y : a.X) * m_ratio));
    const int first = int(std::floor(lo * m_ratio)), last = int(std::floor(hi * m_ratio));
    if (last <= first)
        return;
    const QRect pixels = alongRow ? QRect(first, across, last - first, thick) : QRect(across, first, thick, last - first);
    QPainter& p = *painter();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setWorldTransform(QTransform::fromScale(1 / m_ratio, 1 / m_ratio));
    p.fillRect(pixels, qcolor(color));
    p.restore();
}

// A line along a row or a column between pixel centres (the grid and the axes of a graph),
// put straight into the pixels (the painter left as a stroked line leaves it): the
// rasteriser's antialiased line of one pixel's width there covers its first pixel by half,
// the last one by half unless the end is included, and those between wholly; the clip and
// the image bound it. The same pixels, far faster than stroking it.
void ImageBitmap32::axisLine(TFixedPoint a, TFixedPoint b, TColor32 color, bool includeEnd)
{
    const quint32 premultiplied = qPremultiply(QRgba64::fromArgb32(color)).toArgb32();
    const bool alongRow = a.Y == b.Y;
    const int from = (alongRow ? a.X : a.Y) / FixedOne;
    const int to = (alongRow ? b.X : b.Y) / FixedOne;
    const int across = (alongRow ? a.Y : a.X) / FixedOne;
    QRect area = m_image.rect();
    if (const auto& c = clipRect())
        area &= QRect(c->left, c->top, std::max(c->width(), 0), std::max(c->height(), 0));
    if (area.isEmpty())
        return;
    const int first = alongRow ? area.left() : area.top();
    const int last = alongRow ? area.right() : area.bottom();
    if (across < (alongRow ? area.top() : area.left()) || across > (alongRow ? area.bottom() : area.right()))
        return;
    const int lo = std::max(std::min(from, to), first);
    const int hi = std::min(std::max(from, to), last);
    if (lo > hi)
        return;
    // Pixel i of the line, and the step from one to the next, in pixels.
    const qsizetype step = alongRow ? 1 : m_image.bytesPerLine() / 4;
    quint32* const origin = reinterpret_cast<quint32*>(m_image.bits()) + (alongRow ? across * (m_image.bytesPerLine() / 4) : across);
    const auto at = [&](int i) { return origin + qsizetype(i) * step; };
    const int whole0 = std::max(lo, std::min(from, to) + (from < to || !includeEnd ? 1 : 0));
    const int whole1 = std::min(hi, std::max(from, to) - (from > to || !includeEnd ? 1 : 0));
    for (int end : {from, to})
        if (end >= lo && end <= hi && (end < whole0 || end > whole1))
            blendPixel(*at(end), premultiplied, end == from || !includeEnd ? 127 : 255);
    if (whole0 > whole1)
        return;
    if (qAlpha(premultiplied) == 255) {
        for (quint32 *p = at(whole0), *end = at(whole1); ; p += step) {
            *p = premultiplied;
            if (p == end)
                break;
        }
        return;
    }
    for (int i = whole0; i <= whole1; ++i)
        blendPixel(*at(i), premultiplied, 255);
}

void ImageBitmap32::textLine(QPoint topLeft, const QString& text, TColor32 color, int aaLevel)
{
    QPainter* p = painter();
    // Text starting right of or below the surface shows nothing.
    if (!p || text.isEmpty() || topLeft.x() >= width() || topLeft.y() >= height())
        return;
    QFont f = QtFontEngine::instance().qtFont(font());
    f.setStyleStrategy(aaLevel <= 0 ? QFont::NoAntialias : QFont::PreferAntialias);
    p->setFont(f);
    p->setPen(qcolor(color));
    p->setRenderHint(QPainter::TextAntialiasing, aaLevel > 0);
    const QFontMetrics fm(f);
    p->drawText(QPointF(topLeft.x(), double(topLeft.y()) + fm.ascent()), QtFontEngine::displayText(font(), text));
}

} // namespace rir
