#include "platform/metafile/GdiContext.h"

#include "platform/fonts/FontFaces.h"
#include "platform/imaging/Graphic.h"
#include "platform/imaging/ImageCodecs.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRawFont>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace rir::metafile {

using namespace gdi;

namespace {

// Base-space sizes of text beyond these are not drawn: too small to see, or so large that
// drawing them would only cost time (the picture is clipped to its target anyway).
constexpr double MinTextPixels = 0.5;
constexpr double MaxTextPixels = 20000;
// Coordinates are kept within this distance of the picture, in base units, so that nothing
// downstream meets numbers it cannot draw.
constexpr double MaxCoordinate = 1e6;

// Fonts are laid out at this pixel size and scaled to the size asked for, so that the
// positions do not depend on the hinting of one size.
constexpr int LayoutPixels = 100;

double linearScale(const QTransform& t) { return std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21())); }

QPointF linear(const QTransform& t, QPointF v) { return {v.x() * t.m11() + v.y() * t.m21(), v.x() * t.m12() + v.y() * t.m22()}; }

bool finitePath(const QPainterPath& p)
{
    const QRectF b = p.controlPointRect();
    return std::isfinite(b.left()) && std::isfinite(b.top()) && std::isfinite(b.right()) && std::isfinite(b.bottom())
        && std::abs(b.left()) <= MaxCoordinate && std::abs(b.right()) <= MaxCoordinate
        && std::abs(b.top()) <= MaxCoordinate && std::abs(b.bottom()) <= MaxCoordinate;
}

// The lines a curve becomes when flattened to within a quarter of a device pixel (`toDevice`:
// base units to device pixels), from the largest second difference of its control points.
int curveLines(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double toDevice)
{
    const QPointF d1 = p0 - 2 * p1 + p2, d2 = p1 - 2 * p2 + p3;
    const double m = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y())) * toDevice;
    return std::isfinite(m) ? int(std::clamp(std::ceil(std::sqrt(3 * m)), 1.0, 1000.0)) : 1;
}

// The lines the curves of a path become flattened: what drawing, flattening or widening the
// path costs beyond its elements.
qint64 curveLinesOf(const QPainterPath& p, double toDevice)
{
    qint64 lines = 0;
    QPointF last;
    for (int i = 0; i < p.elementCount(); ++i) {
        const QPainterPath::Element e = p.elementAt(i);
        if (e.isCurveTo() && i + 2 < p.elementCount()) {
            lines += curveLines(last, e, p.elementAt(i + 1), p.elementAt(i + 2), toDevice);
            i += 2;
            last = p.elementAt(i);
        } else {
            last = e;
        }
    }
    return lines;
}

// The edges of an outline, each subpath closed, a curve by its control polygon (which holds
// the curve): what combining outlines compares pairwise.
void appendEdges(const QPainterPath& p, std::vector<QLineF>& edges)
{
    QPointF start, last;
    bool open = false;
    for (int i = 0; i < p.elementCount(); ++i) {
        const QPainterPath::Element e = p.elementAt(i);
        const QPointF at(e.x, e.y);
        if (e.isMoveTo()) {
            if (open && last != start)
                edges.emplace_back(last, start);
            start = last = at;
            open = true;
        } else {
            edges.emplace_back(last, at);
            last = at;
        }
    }
    if (open && last != start)
        edges.emplace_back(last, start);
}

// Whether two edges cross at a point inside both (touching ends and overlaps aside), and where.
bool crossingOf(const QLineF& a, const QLineF& b, QPointF& at)
{
    const auto side = [](QPointF o, QPointF p, QPointF q) {
        return (p.x() - o.x()) * (q.y() - o.y()) - (p.y() - o.y()) * (q.x() - o.x());
    };
    const double d1 = side(b.p1(), b.p2(), a.p1()), d2 = side(b.p1(), b.p2(), a.p2());
    const double d3 = side(a.p1(), a.p2(), b.p1()), d4 = side(a.p1(), a.p2(), b.p2());
    if (!((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) || !((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return false;
    at = a.p1() + (a.p2() - a.p1()) * (d1 / (d1 - d2));
    return true;
}

// Counts the pairs of edges that cross, comparing two edges only where both pass through one
// cell of a grid laid over them (a crossing is counted in the cell that holds it). Stops once
// the crossings pass `maxCrossings` or the comparisons pass `maxComparisons`; `comparisons`
// tells how many were made.
qint64 countCrossings(const std::vector<QLineF>& edges, qint64 maxCrossings, qint64 maxComparisons,
                      qint64& comparisons)
{
    comparisons = 0;
    if (edges.size() < 2)
        return 0;
    double left = edges[0].x1(), right = left, top = edges[0].y1(), bottom = top;
    for (const QLineF& e : edges) {
        left = std::min({left, e.x1(), e.x2()});
        right = std::max({right, e.x1(), e.x2()});
        top = std::min({top, e.y1(), e.y2()});
        bottom = std::max({bottom, e.y1(), e.y2()});
    }
    const int side = std::clamp(int(std::sqrt(double(edges.size()))), 1, 512);
    const double cw = right > left ? (right - left) / side : 1, ch = bottom > top ? (bottom - top) / side : 1;
    const auto cellX = [&](double x) { return std::clamp(int(std::floor((x - left) / cw)), 0, side - 1); };
    const auto cellY = [&](double y) { return std::clamp(int(std::floor((y - top) / ch)), 0, side - 1); };
    std::vector<std::vector<int>> cells(size_t(side) * size_t(side));
    for (size_t k = 0; k < edges.size(); ++k) {
        // The cells the edge passes through, walked from one end to the other.
        const QLineF& e = edges[k];
        const double x0 = (e.x1() - left) / cw, y0 = (e.y1() - top) / ch;
        const double dx = (e.x2() - e.x1()) / cw, dy = (e.y2() - e.y1()) / ch;
        int cx = cellX(e.x1()), cy = cellY(e.y1());
        const int ex = cellX(e.x2()), ey = cellY(e.y2());
        const int stepX = dx > 0 ? 1 : -1, stepY = dy > 0 ? 1 : -1;
        const double inf = std::numeric_limits<double>::infinity();
        double tx = dx != 0 ? ((dx > 0 ? cx + 1 : cx) - x0) / dx : inf;
        double ty = dy != 0 ? ((dy > 0 ? cy + 1 : cy) - y0) / dy : inf;
        const double sx = dx != 0 ? std::abs(1 / dx) : inf, sy = dy != 0 ? std::abs(1 / dy) : inf;
        for (int steps = 0; steps <= 2 * side + 2; ++steps) {
            cells[size_t(cy) * size_t(side) + size_t(cx)].push_back(int(k));
            if (cx == ex && cy == ey)
                break;
            if (tx < ty) {
                cx += stepX;
                tx += sx;
            } else {
                cy += stepY;
                ty += sy;
            }
            if (cx < 0 || cy < 0 || cx >= side || cy >= side)
                break;
        }
    }
    qint64 crossings = 0;
    for (size_t c = 0; c < cells.size(); ++c) {
        const std::vector<int>& in = cells[c];
        for (size_t i = 0; i < in.size(); ++i) {
            for (size_t j = i + 1; j < in.size(); ++j) {
                if (++comparisons > maxComparisons)
                    return crossings;
                QPointF at;
                if (crossingOf(edges[size_t(in[i])], edges[size_t(in[j])], at)
                    && size_t(cellY(at.y())) * size_t(side) + size_t(cellX(at.x())) == c && ++crossings > maxCrossings)
                    return crossings;
            }
        }
    }
    return crossings;
}

QPainterPath closedPath(const QPolygonF& polygon)
{
    QPainterPath p;
    p.addPolygon(polygon);
    p.closeSubpath();
    return p;
}

} // namespace

float RecordBytes::f32(qsizetype at) const
{
    const quint32 bits = u32(at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

GdiContext::GdiContext(QPainter& painter, const QRectF& target, const QTransform& baseToTarget, bool wmf,
                       int objectSlots, PlayStats& stats, Edges edges, FontAccount* fonts)
    : m_p(painter), m_target(target), m_wmf(wmf), m_stats(stats), m_fonts(fonts)
{
    if (!m_fonts) {
        m_ownFonts = std::make_unique<FontAccount>();
        m_fonts = m_ownFonts.get();
    }
    m_painterBase = baseToTarget * painter.transform();
    m_whole = baseToTarget.inverted().mapRect(target);
    m_targetDevice = painter.transform().mapRect(target);
    // The painter's own scale is how many of its device's pixels a screen pixel takes: 1 on
    // the screen, the printer's dots per inch / 96 on a page.
    m_devicePerScreen = std::clamp(linearScale(painter.transform()), 1.0, 64.0);
    m_tableSize = std::clamp(objectSlots, 0, Limits::MaxObjects);
    m_p.save();
    m_p.setClipRect(target, Qt::IntersectClip);
    m_p.setTransform(m_painterBase);
    m_p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing, edges == Edges::Smooth);
    m_p.setRenderHint(QPainter::SmoothPixmapTransform);
    m_p.setBackgroundMode(Qt::TransparentMode);
    m_p.save();   // the level the picture's own clipping is set on
    m_dc.font.face = QStringLiteral("MS Sans Serif");
    updateMapping();
}

GdiContext::~GdiContext()
{
    m_p.restore();
    m_p.restore();
}

// ---- budgets ----

bool GdiContext::spend(qint64& used, qint64 n, qint64 limit, const char* what)
{
    if (m_stats.stoppedByLimit)
        return false;
    n = std::max<qint64>(n, 0);
    used += n;
    if (used > limit) {
        m_stats.stoppedByLimit = true;
        m_stats.stoppedBy = what;
        return false;
    }
    // Every kind of work is also charged to the picture's one meter, priced as the share of its
    // own bound it takes: a picture that does much of several kinds stops when their shares
    // together reach the whole, so no mix of them costs more than the costliest kind alone.
    const qint64 cost = n * (Limits::MeterFull / std::max<qint64>(limit, 1));
    m_work += cost;
    auto share = std::find_if(m_shares.begin(), m_shares.end(), [what](const auto& s) { return std::strcmp(s.first, what) == 0; });
    if (share == m_shares.end()) {
        m_shares.emplace_back(what, 0);
        share = m_shares.end() - 1;
    }
    share->second += cost;
    // The document's meter: what each playing adds is noted, to be given back when its result
    // goes (the meter saturates well past its whole, so that pictures shown before, which it
    // does not refuse, cannot overflow it).
    constexpr qint64 Whole = Limits::DocumentMeters * Limits::MeterFull;
    if (m_chargeDocument) {
        constexpr qint64 Saturated = 2 * Whole;
        const qint64 added = std::min(cost, std::max<qint64>(Saturated - m_fonts->work, 0));
        m_fonts->work += added;
        m_stats.documentWork += added;
    }
    // The picture's own meter first: a step that passes it stops the picture there, drawn so
    // far; the document's meter refuses what is left to its pictures after that.
    if (m_work > Limits::MeterFull) {
        m_stats.stoppedByLimit = m_stats.stoppedByMeter = true;
        // Named by the kind that took the largest share.
        m_stats.stoppedBy = std::max_element(m_shares.begin(), m_shares.end(), [](const auto& a, const auto& b) {
                                return a.second < b.second;
                            })->first;
    } else if (m_chargeDocument && m_checkDocument && m_fonts->work > Whole) {
        m_stats.stoppedByLimit = m_stats.refusedByDocument = true;
        m_stats.stoppedBy = DocumentBound;
    }
    return !m_stats.stoppedByLimit;
}

bool GdiContext::spendRecord()
{
    ++m_stats.records;
    return spend(m_records, 1, Limits::MaxRecords, "records");
}

bool GdiContext::spendPoints(qint64 n) { return spend(m_points, n, Limits::MaxPoints, "points"); }
bool GdiContext::spendPixels(qint64 n) { return spend(m_pixels, n, Limits::MaxTotalBitmapPixels, "bitmap pixels"); }
bool GdiContext::spendChars(qint64 n) { return spend(m_chars, n, Limits::MaxTextChars, "characters"); }

bool GdiContext::spendBitmap(qint64 pixels, qint64 jpegWork)
{
    return spendPixels(pixels) && (jpegWork <= 0 || spend(m_jpegWork, jpegWork, Limits::MaxJpegWork, "JPEG decoding work"));
}

bool GdiContext::spendFont(const QFont& font)
{
    // Finding a font's file and setting up its engine costs far more than drawing a character
    // with it: each face, weight and slant counts once for all the pictures of a document,
    // shown or printed (once per playing for a picture of no document).
    const QString key = fontKey(font);
    if (m_fonts->keys.contains(key))
        return true;
    if (!spend(m_fonts->made, 1, Limits::MaxFonts, "fonts made"))
        return false;
    m_fonts->keys.insert(key);
    return true;
}

bool GdiContext::spendOutline(const QPainterPath& shape, bool filled, double penWidth)
{
    // The painter lays a shape down row by row, each row in as many spans as the outline
    // crosses it: an outline that goes up and down across the same rows again and again (a
    // path widened by a wide pen, a star of many points) costs for each crossing, far more
    // than its area says. Counted by the rows its outline crosses beyond the two of each row
    // that a simple shape crosses: its steps down and up, in device pixels (each at most the
    // target's height), less twice its height.
    const QRectF& t = m_targetDevice;
    double rows = 0, top = 0, bottom = 0;
    QPointF last;
    for (int i = 0; i < shape.elementCount(); ++i) {
        const QPainterPath::Element e = shape.elementAt(i);
        const QPointF p = m_painterBase.map(QPointF(e.x, e.y));
        if (!e.isMoveTo())
            rows += std::min(std::abs(p.y() - last.y()), t.height());
        top = i == 0 ? p.y() : std::min(top, p.y());
        bottom = i == 0 ? p.y() : std::max(bottom, p.y());
        last = p;
    }
    const double beyond = std::max(0.0, rows - 2 * std::min(bottom - top, t.height()));
    // A stroke of a wide pen is laid down as the outline of the pen along both sides of the
    // shape, as much again; thin lines are drawn along the shape itself.
    double cost = filled ? beyond : 0;
    if (penWidth * linearScale(m_painterBase) > 4)
        cost += beyond;
    return spend(m_outlineRows, qint64(std::ceil(cost)), Limits::MaxOutlineRows, "rows crossed by outlines");
}

bool GdiContext::spendClipEdges(std::initializer_list<const QPainterPath*> outlines)
{
    std::vector<QLineF> edges;
    for (const QPainterPath* p : outlines)
        appendEdges(*p, edges);
    qint64 comparisons = 0;
    const qint64 crossings = countCrossings(edges, Limits::MaxClipCrossings - m_crossings,
                                            Limits::MaxClipComparisons - m_comparisons, comparisons);
    return spend(m_comparisons, comparisons, Limits::MaxClipComparisons, "comparisons of clip edges")
        && spend(m_crossings, crossings, Limits::MaxClipCrossings, "crossings of clip edges");
}

bool GdiContext::spendCoverage(const QRectF& bounds, bool filled, double penWidth)
{
    const QRectF d = m_painterBase.mapRect(bounds);
    const QRectF& t = m_targetDevice;
    const double w = std::clamp(std::min(d.right(), t.right()) - std::max(d.left(), t.left()), 0.0, t.width());
    const double h = std::clamp(std::min(d.bottom(), t.bottom()) - std::max(d.top(), t.top()), 0.0, t.height());
    double covered = filled ? w * h : 2 * (w + h) * std::max(1.0, penWidth * linearScale(m_painterBase));
    covered = std::min(covered, t.width() * t.height());
    const double bound = std::max(double(Limits::MaxCoveredPixels), Limits::MaxCoveredLayers * t.width() * t.height());
    return spend(m_shapes, 1, Limits::MaxShapes, "shapes")
        && spend(m_covered, qint64(std::ceil(covered)), qint64(std::min(bound, 1e15)), "covered pixels");
}

// ---- mapping ----

void GdiContext::updateMapping()
{
    double sx = 1, sy = 1;
    int mode = m_dc.mapMode;
    // A WMF is played into the picture's frame: its window always maps onto that viewport.
    if (m_wmf && mode != MM_ISOTROPIC)
        mode = MM_ANISOTROPIC;
    switch (mode) {
    case MM_LOMETRIC:
    case MM_HIMETRIC:
    case MM_LOENGLISH:
    case MM_HIENGLISH:
    case MM_TWIPS: {
        static constexpr double unitMm[] = {0.1, 0.01, 0.254, 0.0254, 25.4 / 1440};
        const double u = unitMm[mode - MM_LOMETRIC];
        sx = u * m_pxPerMm.width();
        sy = -u * m_pxPerMm.height();
        break;
    }
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
        sx = m_dc.vpExt.width() / m_dc.winExt.width();
        sy = m_dc.vpExt.height() / m_dc.winExt.height();
        if (mode == MM_ISOTROPIC) {
            const double s = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(s, sx);
            sy = std::copysign(s, sy);
        }
        break;
    default: break;
    }
    if (!std::isfinite(sx) || !std::isfinite(sy))
        sx = sy = 1;
    const QTransform page(sx, 0, 0, sy, m_dc.vpOrg.x() - m_dc.winOrg.x() * sx, m_dc.vpOrg.y() - m_dc.winOrg.y() * sy);
    m_toBase = m_dc.world * page;
}

void GdiContext::setMapMode(int mode)
{
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return;
    m_dc.mapMode = mode;
    updateMapping();
}

void GdiContext::setWindowOrg(QPointF p)
{
    m_dc.winOrg = p;
    updateMapping();
}

void GdiContext::setWindowExt(QSizeF s)
{
    if (s.width() == 0 || s.height() == 0)
        return;
    m_dc.winExt = s;
    updateMapping();
}

void GdiContext::setViewportOrg(QPointF p)
{
    if (m_wmf)   // the viewport of a WMF is the picture's frame
        return;
    m_dc.vpOrg = p;
    updateMapping();
}

void GdiContext::setViewportExtForFrame(QSizeF s)
{
    m_dc.vpOrg = QPointF();
    m_dc.vpExt = s;
    updateMapping();
}

void GdiContext::setViewportExt(QSizeF s)
{
    if (m_wmf || s.width() == 0 || s.height() == 0)
        return;
    m_dc.vpExt = s;
    updateMapping();
}

void GdiContext::scaleWindowExt(double xNum, double xDen, double yNum, double yDen)
{
    if (xDen == 0 || yDen == 0)
        return;
    setWindowExt(QSizeF(m_dc.winExt.width() * xNum / xDen, m_dc.winExt.height() * yNum / yDen));
}

void GdiContext::scaleViewportExt(double xNum, double xDen, double yNum, double yDen)
{
    if (xDen == 0 || yDen == 0)
        return;
    setViewportExt(QSizeF(m_dc.vpExt.width() * xNum / xDen, m_dc.vpExt.height() * yNum / yDen));
}

void GdiContext::modifyWorldTransform(const QTransform& t, int mode)
{
    for (double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()})
        if (!std::isfinite(v) || std::abs(v) > MaxCoordinate)
            return;
    switch (mode) {
    case 1: m_dc.world = QTransform(); break;
    case 2: m_dc.world = t * m_dc.world; break;
    case 3: m_dc.world = m_dc.world * t; break;
    case 4: m_dc.world = t; break;
    default: return;
    }
    updateMapping();
}

double GdiContext::lengthScale() const { return linearScale(m_toBase); }

// ---- pens and brushes ----

QPen GdiContext::qpen() const
{
    const GdiPen& g = m_dc.pen;
    const int kind = g.style & 0xF;
    if (kind == PS_NULL)
        return Qt::NoPen;
    const double w = g.cosmetic ? 0 : std::min(std::abs(g.width) * lengthScale(), MaxCoordinate);
    // Pens thinner than a pixel of the screen are one pixel, as on the device; on paper that
    // pixel is a screen pixel's size, and so are the dashes, which follow the pen's width.
    const double pixel = screenPixel();
    QPen pen(g.color, w > pixel ? w : m_devicePerScreen > 1 ? pixel : 0.0);
    switch (kind) {
    case PS_DASH: pen.setStyle(Qt::DashLine); break;
    case PS_DOT:
    case PS_ALTERNATE: pen.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: pen.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: pen.setStyle(Qt::DashDotDotLine); break;
    default: pen.setStyle(Qt::SolidLine); break;
    }
    switch (g.style & 0xF00) {
    case 0x100: pen.setCapStyle(Qt::SquareCap); break;
    case 0x200: pen.setCapStyle(Qt::FlatCap); break;
    default: pen.setCapStyle(Qt::RoundCap); break;
    }
    switch (g.style & 0xF000) {
    case 0x1000: pen.setJoinStyle(Qt::BevelJoin); break;
    case 0x2000:
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(m_dc.miterLimit);
        break;
    default: pen.setJoinStyle(Qt::RoundJoin); break;
    }
    return pen;
}

double GdiContext::screenPixel() const
{
    return m_devicePerScreen / std::max(linearScale(m_painterBase), 1e-9);
}

bool GdiContext::fillHatch(const QPainterPath& shape, const GdiBrush& b)
{
    if (b.style != BS_HATCHED || b.hatch < 0 || b.hatch > 5 || m_devicePerScreen <= 1)
        return false;
    // The lines are laid in the device's pixels, as the device lays its hatch, over the part
    // of the target the shape covers.
    const QRectF area = m_painterBase.map(shape).boundingRect().intersected(m_targetDevice);
    if (area.isEmpty())
        return true;
    const double step = 8 * m_devicePerScreen;
    QPainterPath lines;
    const auto across = [&](bool vertical) {
        const double from = std::floor((vertical ? area.left() : area.top()) / step) * step;
        const double to = vertical ? area.right() : area.bottom();
        for (double v = from; v <= to; v += step) {
            lines.moveTo(vertical ? QPointF(v, area.top()) : QPointF(area.left(), v));
            lines.lineTo(vertical ? QPointF(v, area.bottom()) : QPointF(area.right(), v));
        }
    };
    // Diagonals x - y = c (falling to the right) or x + y = c (rising), c a multiple of the step.
    const auto diagonal = [&](bool falling) {
        const double lo = falling ? area.left() - area.bottom() : area.left() + area.top();
        const double hi = falling ? area.right() - area.top() : area.right() + area.bottom();
        for (double c = std::floor(lo / step) * step; c <= hi; c += step) {
            const double y0 = area.top(), y1 = area.bottom();
            lines.moveTo(falling ? QPointF(c + y0, y0) : QPointF(c - y0, y0));
            lines.lineTo(falling ? QPointF(c + y1, y1) : QPointF(c - y1, y1));
        }
    };
    switch (b.hatch) {
    case 0: across(false); break;
    case 1: across(true); break;
    case 2: diagonal(true); break;
    case 3: diagonal(false); break;
    case 4: across(false); across(true); break;
    default: diagonal(true); diagonal(false); break;
    }
    m_p.save();
    m_p.setClipPath(shape, Qt::IntersectClip);
    if (m_dc.bkMode == OPAQUE)
        m_p.fillPath(shape, m_dc.bkColor);
    m_p.setTransform(QTransform());
    m_p.setBrush(Qt::NoBrush);
    m_p.setPen(QPen(b.color, m_devicePerScreen, Qt::SolidLine, Qt::FlatCap));
    m_p.drawPath(lines);
    m_p.restore();
    return true;
}

QBrush GdiContext::qbrush(const GdiBrush& b) const
{
    switch (b.style) {
    case BS_NULL: return Qt::NoBrush;
    case BS_HATCHED: {
        static constexpr Qt::BrushStyle kHatch[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                                    Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        return QBrush(b.color, b.hatch >= 0 && b.hatch < 6 ? kHatch[b.hatch] : Qt::SolidPattern);
    }
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT:
        if (!b.pattern.isNull())
            return QBrush(b.pattern);
        return QBrush(b.color);
    default: return QBrush(b.color);
    }
}

Qt::FillRule GdiContext::fillRule() const { return m_dc.polyFill == WINDING ? Qt::WindingFill : Qt::OddEvenFill; }

void GdiContext::draw(const QPainterPath& base, bool fill)
{
    if (!finitePath(base)) {
        skipped();
        return;
    }
    if (m_dc.inPath) {
        m_dc.path.addPath(base);
        return;
    }
    QPainterPath shape = base;
    shape.setFillRule(fillRule());
    const QBrush brush = fill ? qbrush(m_dc.brush) : QBrush(Qt::NoBrush);
    const QPen pen = qpen();
    if (pen.style() == Qt::NoPen && brush.style() == Qt::NoBrush)
        return;
    // The painter flattens the curves it draws: their lines count as points.
    if (!spendPoints(curveLinesOf(shape, linearScale(m_painterBase))) || !spendOutline(shape, brush.style() != Qt::NoBrush, pen.style() == Qt::NoPen ? -1 : pen.widthF())
        || !spendCoverage(shape.controlPointRect(), brush.style() != Qt::NoBrush, pen.widthF()))
        return;
    m_p.setBackgroundMode(m_dc.bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
    m_p.setBackground(m_dc.bkColor);
    const bool hatched = fill && fillHatch(shape, m_dc.brush);
    m_p.setPen(pen);
    m_p.setBrush(hatched ? QBrush(Qt::NoBrush) : brush);
    m_p.drawPath(shape);
    drawn();
}

// ---- objects ----

int GdiContext::freeSlot() const
{
    // The slots from m_objects.size() up have never been used; freed ones below are listed.
    if (!m_freeSlots.empty())
        return *m_freeSlots.begin();
    return int(m_objects.size()) < m_tableSize ? int(m_objects.size()) : -1;
}

void GdiContext::putObject(int slot, GdiObject object)
{
    if (slot < 0 || slot >= m_tableSize)
        return;
    // The table grows as it is used: a table declared large costs nothing until then.
    while (int(m_objects.size()) <= slot) {
        if (int(m_objects.size()) < slot)
            m_freeSlots.insert(int(m_objects.size()));
        m_objects.emplace_back();
    }
    if (std::holds_alternative<std::monostate>(object))
        m_freeSlots.insert(slot);
    else
        m_freeSlots.erase(slot);
    m_objects[size_t(slot)] = std::move(object);
}

void GdiContext::selectObject(int slot)
{
    if (slot < 0 || size_t(slot) >= m_objects.size())
        return;
    const GdiObject& o = m_objects[size_t(slot)];
    if (auto* pen = std::get_if<GdiPen>(&o))
        m_dc.pen = *pen;
    else if (auto* brush = std::get_if<GdiBrush>(&o))
        m_dc.brush = *brush;
    else if (auto* font = std::get_if<GdiFont>(&o))
        m_dc.font = *font;
}

void GdiContext::selectStockObject(int index)
{
    static constexpr int kGrays[] = {255, 192, 128, 64, 0};
    if (index >= 0 && index <= 4) {
        m_dc.brush = GdiBrush{BS_SOLID, QColor(kGrays[index], kGrays[index], kGrays[index]), 0, {}};
    } else if (index == 5) {
        m_dc.brush = GdiBrush{BS_NULL, Qt::white, 0, {}};
    } else if (index >= 6 && index <= 8) {
        m_dc.pen = GdiPen{index == 8 ? int(PS_NULL) : int(PS_SOLID), 0, index == 6 ? Qt::white : Qt::black, true};
    } else if (index >= 10 && index <= 17 && index != 15) {
        GdiFont f;
        f.face = index == 10 || index == 11 || index == 16 ? QStringLiteral("Courier New") : QStringLiteral("MS Sans Serif");
        f.height = index == 13 || index == 16 ? 16 : -13;
        f.weight = index == 13 || index == 16 ? 700 : 400;
        m_dc.font = f;
    } else if (index == 18) {
        m_dc.brush = GdiBrush{};
    } else if (index == 19) {
        m_dc.pen = GdiPen{};
    }
}

void GdiContext::deleteObject(int slot)
{
    if (slot >= 0 && size_t(slot) < m_objects.size())
        putObject(slot, std::monostate{});
}

const GdiBrush* GdiContext::brushAt(int slot) const
{
    if (slot < 0 || size_t(slot) >= m_objects.size())
        return nullptr;
    return std::get_if<GdiBrush>(&m_objects[size_t(slot)]);
}

// ---- saved states ----

void GdiContext::saveDC()
{
    if (m_saved.size() >= size_t(Limits::MaxSavedStates)) {
        skipped();
        return;
    }
    // The saved state keeps its own copy of the path being built once either one changes.
    if (!spendPoints(m_dc.path.elementCount()))
        return;
    m_saved.push_back(m_dc);
}

void GdiContext::restoreDC(int which)
{
    const qint64 n = qint64(m_saved.size());
    const qint64 index = which < 0 ? n + which : qint64(which) - 1;
    if (which == 0 || index < 0 || index >= n) {
        skipped();
        return;
    }
    const bool clipChanged = m_saved[size_t(index)].clip.has_value() || m_dc.clip.has_value();
    m_dc = std::move(m_saved[size_t(index)]);
    m_saved.resize(size_t(index));
    updateMapping();
    if (clipChanged)
        applyClip();
}

// ---- drawing ----

void GdiContext::moveTo(QPointF p)
{
    m_dc.current = map(p);
    if (m_dc.inPath)
        m_dc.path.moveTo(m_dc.current);
}

void GdiContext::lineTo(QPointF p)
{
    polylineTo(QPolygonF{p});
}

void GdiContext::polylineTo(const QPolygonF& points)
{
    if (points.isEmpty() || !spendPoints(points.size()))
        return;
    const QPolygonF mapped = m_toBase.map(points);
    if (m_dc.inPath) {
        if (m_dc.path.elementCount() == 0 || m_dc.path.currentPosition() != m_dc.current)
            m_dc.path.moveTo(m_dc.current);
        for (const QPointF& q : mapped)
            m_dc.path.lineTo(q);
    } else {
        QPainterPath line(m_dc.current);
        for (const QPointF& q : mapped)
            line.lineTo(q);
        draw(line, false);
    }
    m_dc.current = mapped.last();
}

void GdiContext::polyline(const QPolygonF& points)
{
    if (points.size() < 2 || !spendPoints(points.size()))
        return;
    QPainterPath p;
    p.addPolygon(m_toBase.map(points));
    draw(p, false);
}

void GdiContext::polygon(const QPolygonF& points)
{
    if (points.size() < 2 || !spendPoints(points.size()))
        return;
    draw(closedPath(m_toBase.map(points)), true);
}

void GdiContext::polyPolygon(const std::vector<QPolygonF>& polygons) { polyPoly(polygons, true); }

void GdiContext::polyPolyline(const std::vector<QPolygonF>& lines) { polyPoly(lines, false); }

void GdiContext::polyPoly(const std::vector<QPolygonF>& parts, bool closed)
{
    QPainterPath p;
    for (const QPolygonF& part : parts) {
        if (!spendPoints(part.size()))
            return;
        if (part.size() < 2)
            continue;
        if (closed)
            p.addPath(closedPath(m_toBase.map(part)));
        else
            p.addPolygon(m_toBase.map(part));
    }
    draw(p, closed);
}

void GdiContext::polyBezier(const QPolygonF& points, bool fromCurrent)
{
    if (!spendPoints(points.size()))
        return;
    const QPolygonF mapped = m_toBase.map(points);
    qsizetype i = 0;
    QPainterPath p;
    if (fromCurrent) {
        p.moveTo(m_dc.current);
    } else {
        if (mapped.isEmpty())
            return;
        p.moveTo(mapped[0]);
        i = 1;
    }
    for (; i + 2 < mapped.size(); i += 3)
        p.cubicTo(mapped[i], mapped[i + 1], mapped[i + 2]);
    if (fromCurrent)
        m_dc.current = p.currentPosition();
    if (m_dc.inPath && fromCurrent) {
        if (m_dc.path.elementCount() == 0)
            m_dc.path.moveTo(p.elementAt(0));
        m_dc.path.connectPath(p);
        return;
    }
    draw(p, false);
}

void GdiContext::polyDraw(const QPolygonF& points, const std::vector<quint8>& kinds)
{
    if (!spendPoints(points.size()))
        return;
    const QPolygonF mapped = m_toBase.map(points);
    QPainterPath p(m_dc.current);
    const qsizetype n = std::min<qsizetype>(mapped.size(), qsizetype(kinds.size()));
    for (qsizetype i = 0; i < n; ++i) {
        const int kind = kinds[size_t(i)] & 6;
        if (kind == 6) {
            p.moveTo(mapped[i]);
        } else if (kind == 2) {
            p.lineTo(mapped[i]);
        } else if (kind == 4 && i + 2 < n) {
            p.cubicTo(mapped[i], mapped[i + 1], mapped[i + 2]);
            i += 2;
        }
        if (kinds[size_t(i)] & 1)
            p.closeSubpath();
    }
    m_dc.current = p.currentPosition();
    draw(p, false);
}

void GdiContext::rectangle(QRectF r)
{
    if (!spendPoints(4))
        return;
    QPainterPath p;
    p.addRect(r.normalized());
    draw(m_toBase.map(p), true);
}

void GdiContext::roundRect(QRectF r, QSizeF corner)
{
    if (!spendPoints(16))
        return;
    QPainterPath p;
    p.addRoundedRect(r.normalized(), std::abs(corner.width()) / 2, std::abs(corner.height()) / 2);
    draw(m_toBase.map(p), true);
}

void GdiContext::ellipse(QRectF r)
{
    if (!spendPoints(16))
        return;
    QPainterPath p;
    p.addEllipse(r.normalized());
    draw(m_toBase.map(p), true);
}

QPainterPath GdiContext::arcPath(int kind, QRectF box, QPointF start, QPointF end) const
{
    const QRectF r = box.normalized();
    const QPointF c = r.center();
    const double rx = r.width() / 2, ry = r.height() / 2;
    QPainterPath p;
    if (rx <= 0 || ry <= 0)
        return p;
    // The angles of the ellipse's points on the rays towards the two points.
    auto angle = [&](QPointF q) { return qRadiansToDegrees(std::atan2(-(q.y() - c.y()) / ry, (q.x() - c.x()) / rx)); };
    const double a1 = angle(start), a2 = angle(end);
    double sweep = a2 - a1;
    while (sweep <= 0)
        sweep += 360;
    while (sweep > 360)
        sweep -= 360;
    // Counterclockwise on the device unless the direction says otherwise; a mapping that
    // turns the y axis round turns the logical direction round.
    const bool clockwise = (m_dc.arcDirection == AD_CLOCKWISE) != (m_toBase.determinant() < 0);
    if (clockwise)
        sweep -= 360;
    if (kind == Pie) {
        p.moveTo(c);
        p.arcTo(r, a1, sweep);
        p.closeSubpath();
    } else {
        p.arcMoveTo(r, a1);
        p.arcTo(r, a1, sweep);
        if (kind == Chord)
            p.closeSubpath();
    }
    return p;
}

void GdiContext::arc(int kind, QRectF box, QPointF start, QPointF end)
{
    if (!spendPoints(16))
        return;
    const QPainterPath p = m_toBase.map(arcPath(kind, box, start, end));
    if (p.isEmpty())
        return;
    if (kind == ArcTo) {
        QPainterPath line(m_dc.current);
        line.connectPath(p);
        m_dc.current = p.currentPosition();
        if (m_dc.inPath) {
            if (m_dc.path.elementCount() == 0)
                m_dc.path.moveTo(line.elementAt(0));
            m_dc.path.connectPath(line);
        } else {
            draw(line, false);
        }
        return;
    }
    draw(p, kind != Arc);
}

void GdiContext::angleArc(QPointF center, double radius, double startDeg, double sweepDeg)
{
    if (!spendPoints(16) || !std::isfinite(startDeg) || !std::isfinite(sweepDeg) || radius <= 0)
        return;
    const QRectF box(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arcOnly;
    arcOnly.arcMoveTo(box, startDeg);
    arcOnly.arcTo(box, startDeg, std::clamp(sweepDeg, -3600.0, 3600.0));
    QPainterPath p(m_dc.current);
    p.connectPath(m_toBase.map(arcOnly));
    m_dc.current = p.currentPosition();
    draw(p, false);
}

void GdiContext::setPixel(QPointF p, QColor c)
{
    if (!spendPoints(1) || m_dc.inPath)
        return;
    const QPointF b = map(p);
    const double s = screenPixel();
    if (!finitePath(QPainterPath(b)))
        return;
    m_p.fillRect(QRectF(b, QSizeF(s, s)), c);
    drawn();
}

void GdiContext::textOut(QPointF at, const QString& text, const std::vector<double>& dx, int options,
                         std::optional<QRectF> rect)
{
    if (!spendChars(text.size()))
        return;
    if (options & ETO_GLYPH_INDEX) {   // glyph numbers of a font we do not have
        skipped();
        return;
    }
    const GdiFont& f = m_dc.font;
    const QPointF ref = (m_dc.textAlign & TA_UPDATECP) ? m_dc.current : map(at);
    // The baseline's direction: the escapement turns it counterclockwise as seen.
    const double esc = qDegreesToRadians(f.escapement / 10.0);
    const bool flipped = m_toBase.determinant() < 0;
    const QPointF dirLogical(std::cos(esc), flipped ? std::sin(esc) : -std::sin(esc));
    QPointF dir = linear(m_toBase, dirLogical);
    const double along = std::hypot(dir.x(), dir.y());
    if (!(along > 0) || !std::isfinite(along))
        return;
    dir /= along;
    const double across = std::abs(m_toBase.m11() * m_toBase.m22() - m_toBase.m12() * m_toBase.m21()) / along;
    const double height = (f.height == 0 ? 12 : std::abs(f.height)) * across;
    const double targetScale = linearScale(m_painterBase);
    if (!std::isfinite(height) || height * targetScale < MinTextPixels || height * targetScale > MaxTextPixels
        || !finitePath(QPainterPath(ref)))
        return;

    QFont font;
    const bool symbol = fontfaces::isSymbolFace(f.face) || f.charset == 2;
    QString shown = text;
    if (symbol) {
        for (QChar& c : shown)
            if (c.unicode() >= 0xF020 && c.unicode() <= 0xF0FF)
                c = QChar(c.unicode() - 0xF000);
        shown = fontfaces::symbolTextToUnicode(shown);
        font.setFamilies(fontfaces::symbolFamilies());
    } else {
        font.setFamily(fontfaces::resolveFamily(f.face));
    }
    font.setPixelSize(LayoutPixels);
    font.setWeight(QFont::Weight(std::clamp(f.weight <= 0 ? 400 : f.weight, 100, 900)));
    font.setItalic(f.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    if (!spendFont(font))
        return;
    const QFontMetricsF fm(font);
    // A positive height is the cell (ascent and descent), a negative one the character's.
    const double cell = fm.ascent() + fm.descent();
    const double scale = height / (f.height > 0 && cell > 0 ? cell : LayoutPixels);
    double stretch = 1;
    if (f.width > 0 && fm.averageCharWidth() > 0)
        stretch = std::clamp(f.width * along / (fm.averageCharWidth() * scale), 0.05, 20.0);

    // Advances in layout units: the records' own, else the font's.
    std::vector<double> pos;
    pos.reserve(size_t(shown.size()));
    double width = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        pos.push_back(width);
        width += size_t(i) < dx.size() ? dx[size_t(i)] * along / (scale * stretch) : fm.horizontalAdvance(shown.at(i));
    }
    if (!std::isfinite(width))
        return;
    double x0 = 0;
    if ((m_dc.textAlign & TA_CENTER) == TA_CENTER)
        x0 = -width / 2;
    else if (m_dc.textAlign & TA_RIGHT)
        x0 = -width;
    double y0 = fm.ascent();
    if ((m_dc.textAlign & TA_BASELINE) == TA_BASELINE)
        y0 = 0;
    else if (m_dc.textAlign & TA_BOTTOM)
        y0 = -fm.descent();

    // The glyphs are laid out as outlines at the layout size and mapped into place: any
    // scale, stretch or turn the records ask for is then drawn as a shape, and nothing asks the
    // font engine to render glyphs under such transforms.
    const QTransform local = QTransform::fromScale(scale * stretch, scale)
        * QTransform().rotateRadians(std::atan2(dir.y(), dir.x())) * QTransform::fromTranslate(ref.x(), ref.y());
    // Outlines from the font's own glyphs; characters it lacks are laid out through its
    // fallback families.
    FontOutlines& outline = outlines(font);
    QPainterPath glyphs;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        const qsizetype n = c.isHighSurrogate() && i + 1 < shown.size() ? 2 : 1;
        const QPointF at(x0 + pos[size_t(i)], y0);
        if (!c.isSpace()) {
            const int before = glyphs.elementCount();
            if (const QPainterPath* g = n == 1 ? outline.glyph(c) : nullptr)
                glyphs.addPath(g->translated(at));
            else
                glyphs.addText(at, font, shown.mid(i, n));
            if (!spend(m_glyphElements, glyphs.elementCount() - before, Limits::MaxGlyphElements,
                       "outline elements of text"))
                return;
        }
        i += n - 1;
    }
    // Underline and strike-out across the whole run.
    for (const auto& [on, at] : {std::pair{f.underline, fm.underlinePos()}, std::pair{f.strikeOut, -fm.strikeOutPos()}})
        if (on)
            glyphs.addRect(QRectF(x0, y0 + at - fm.lineWidth() / 2, width, fm.lineWidth()));
    QPainterPath background;
    if (m_dc.bkMode == OPAQUE && !(options & ETO_OPAQUE))
        background.addRect(QRectF(x0, y0 - fm.ascent(), width, cell));
    glyphs = local.map(glyphs);
    background = local.map(background);
    if (!finitePath(glyphs) || !finitePath(background)) {
        skipped();
        return;
    }
    if (m_dc.inPath) {   // text in a path adds its outlines
        m_dc.path.addPath(glyphs);
        return;
    }
    QRectF covered = glyphs.controlPointRect().united(background.controlPointRect());
    if ((options & ETO_OPAQUE) && rect)
        covered = covered.united(m_toBase.mapRect(rect->normalized()));
    if (!spendCoverage(covered, true))
        return;
    if ((options & ETO_OPAQUE) && rect)
        m_p.fillPath(closedPath(m_toBase.map(QPolygonF(rect->normalized()))), m_dc.bkColor);
    const bool clipped = (options & ETO_CLIPPED) && rect;
    if (clipped) {
        m_p.save();
        m_p.setClipPath(closedPath(m_toBase.map(QPolygonF(rect->normalized()))), Qt::IntersectClip);
    }
    if (!background.isEmpty())
        m_p.fillPath(background, m_dc.bkColor);
    m_p.fillPath(glyphs, m_dc.textColor);
    if (clipped)
        m_p.restore();
    if (m_dc.textAlign & TA_UPDATECP)
        m_dc.current = ref + dir * (width * scale * stretch);
    drawn();
}

FontOutlines& GdiContext::outlines(const QFont& font)
{
    if (!m_ownFonts) {
        // A document's: the fonts its pictures made (at most Limits::MaxFonts) keep their
        // outlines for every picture of the document, at most MaxKeptGlyphs glyphs together.
        if (m_fonts->glyphsHeld > FontAccount::MaxKeptGlyphs) {
            for (auto& [key, kept] : m_fonts->outlines)
                kept.glyphs.clear();
            m_fonts->glyphsHeld = 0;
        }
        const QString key = fontKey(font);
        auto it = m_fonts->outlines.find(key);
        if (it == m_fonts->outlines.end())
            it = m_fonts->outlines.emplace(key, FontOutlines{QRawFont::fromFont(font), {}, &m_fonts->glyphsHeld}).first;
        return it->second;
    }
    // Kept across playings: finding a font's file and reading its glyphs (with their hinting
    // programs run) costs more than drawing a small picture.
    thread_local std::vector<std::pair<QString, FontOutlines>> cache;
    const QString key = fontKey(font);
    for (auto& [k, o] : cache)
        if (k == key)
            return o;
    if (cache.size() >= 32)
        cache.erase(cache.begin());
    cache.emplace_back(key, FontOutlines{QRawFont::fromFont(font), {}});
    return cache.back().second;
}

std::shared_ptr<FontAccount> newFontAccount()
{
    return std::make_shared<FontAccount>();
}

int fontsMade(const FontAccount& account)
{
    return int(account.made);
}

QString GdiContext::fontKey(const QFont& font)
{
    return font.key() + font.families().join(u',');
}

const QPainterPath* FontOutlines::glyph(QChar c)
{
    if (!raw.isValid())
        return nullptr;
    auto it = glyphs.find(c.unicode());
    if (it == glyphs.end()) {
        if (glyphs.size() >= 4096) {
            if (held)
                *held -= qint64(glyphs.size());
            glyphs.clear();
        }
        if (held)
            ++*held;
        const quint32 index = raw.glyphIndexesForString(QString(c)).value(0);
        it = glyphs.emplace(c.unicode(), index ? raw.pathForGlyph(index) : QPainterPath()).first;
    }
    return it->second.isEmpty() ? nullptr : &it->second;
}

void GdiContext::drawBitmap(const QImage& image, QRectF dest, QRectF src, quint32 rop)
{
    if (m_dc.inPath)
        return;
    if (image.isNull() || src.width() == 0 || src.height() == 0 || dest.width() == 0 || dest.height() == 0) {
        skipped();
        return;
    }
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    QImage shown = image;
    switch (rop) {
    case SRCAND: mode = QPainter::CompositionMode_Multiply; break;
    case SRCPAINT: mode = QPainter::CompositionMode_Lighten; break;
    case SRCINVERT: mode = QPainter::CompositionMode_Difference; break;
    case NOTSRCCOPY:
        shown = image.convertToFormat(QImage::Format_RGB32);
        shown.invertPixels();
        break;
    default: break;
    }
    const QTransform srcToDest = QTransform::fromTranslate(-src.x(), -src.y())
        * QTransform::fromScale(dest.width() / src.width(), dest.height() / src.height())
        * QTransform::fromTranslate(dest.x(), dest.y());
    const QTransform toBase = srcToDest * m_toBase;
    QPainterPath outline;
    outline.addPolygon(toBase.map(QPolygonF(src)));
    if (!finitePath(outline)) {
        skipped();
        return;
    }
    if (!spendCoverage(outline.controlPointRect(), true))
        return;
    // Enlarged bitmaps keep their pixels, as the device stretches them, unless the picture
    // asks for halftone stretching; shrunk ones are smoothed rather than thinned out.
    const QTransform toDevice = toBase * m_painterBase;
    const bool enlarged = linearScale(toDevice) > 1.0;
    m_p.setRenderHint(QPainter::SmoothPixmapTransform, m_dc.stretchMode == 4 || !enlarged);
    m_p.setTransform(toDevice);
    m_p.setCompositionMode(mode);
    m_p.drawImage(src, shown, src);
    m_p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_p.setTransform(m_painterBase);
    drawn();
}

void GdiContext::patBlt(QRectF r, quint32 rop)
{
    if (m_dc.inPath)
        return;
    QBrush brush;
    if (rop == PATCOPY)
        brush = qbrush(m_dc.brush);
    else if (rop == BLACKNESS)
        brush = QBrush(Qt::black);
    else if (rop == WHITENESS)
        brush = QBrush(Qt::white);
    else {
        skipped();
        return;
    }
    const QPainterPath p = closedPath(m_toBase.map(QPolygonF(r.normalized())));
    if (!finitePath(p) || !spendCoverage(p.controlPointRect(), true))
        return;
    if (rop != PATCOPY || !fillHatch(p, m_dc.brush))
        m_p.fillPath(p, brush);
    drawn();
}

void GdiContext::fillRegion(const QPainterPath& region, const GdiBrush* brush)
{
    if (m_dc.inPath || !finitePath(region) || !spendCoverage(region.controlPointRect(), true))
        return;
    if (!fillHatch(region, brush ? *brush : m_dc.brush))
        m_p.fillPath(region, qbrush(brush ? *brush : m_dc.brush));
    drawn();
}

// ---- clipping ----

void GdiContext::applyClip()
{
    m_p.restore();
    m_p.save();
    // Setting an outline as the clip costs its size each time, so it counts against the points.
    if (!m_dc.clip || !spendPoints(m_dc.clip->elementCount()))
        return;
    // An upright rectangle clips as one: much cheaper to draw through than an outline.
    const QPainterPath& clip = *m_dc.clip;
    const QRectF box = clip.boundingRect();
    bool upright = clip.elementCount() >= 4 && clip.elementCount() <= 5;
    for (int i = 0; upright && i < clip.elementCount(); ++i) {
        const QPainterPath::Element e = clip.elementAt(i);
        upright = (e.x == box.left() || e.x == box.right()) && (e.y == box.top() || e.y == box.bottom());
    }
    // The painter lays an outline down as a mask of the pixels it spans, and even a rectangle
    // costs work on every row it spans: both are counted, a row of a rectangle as much as 32
    // pixels of an outline.
    const QRectF d = m_painterBase.mapRect(box).intersected(m_targetDevice);
    const double work = upright ? (d.height() + 1) * 32 : (d.width() + 1) * (d.height() + 1);
    const QRectF& t = m_targetDevice;
    const double bound = std::max(double(Limits::MaxClipPixels), Limits::MaxCoveredLayers * t.width() * t.height());
    if (!spend(m_clipPixels, qint64(std::ceil(work)), qint64(std::min(bound, 1e15)), "pixels of clips set"))
        return;
    if (upright)
        m_p.setClipRect(box, Qt::IntersectClip);
    else
        m_p.setClipPath(clip, Qt::IntersectClip);
}

void GdiContext::setClip(std::optional<QPainterPath> clip)
{
    m_dc.clip = std::move(clip);
    applyClip();
}

void GdiContext::selectClip(std::optional<QPainterPath> region, int mode)
{
    if (!region) {
        if (mode == RGN_COPY)
            setClip(std::nullopt);
        return;
    }
    if (!finitePath(*region)) {
        skipped();
        return;
    }
    QPainterPath current;
    if (m_dc.clip)
        current = *m_dc.clip;
    else
        current.addRect(m_whole);
    // Outlines past the bound are combined by their bounding rectangles: coarser, but bounded.
    QPainterPath r = *region;
    if (current.elementCount() + r.elementCount() > Limits::MaxClipElements) {
        QPainterPath a, b;
        a.addRect(current.boundingRect());
        b.addRect(r.boundingRect());
        current = a;
        r = b;
    }
    if (!spendPoints(current.elementCount() + r.elementCount()))
        return;
    if (mode != RGN_COPY && !spendClipEdges({&current, &r}))
        return;
    current.setFillRule(Qt::WindingFill);
    r.setFillRule(Qt::WindingFill);
    QPainterPath result;
    switch (mode) {
    case RGN_AND: result = current.intersected(r); break;
    case RGN_OR:
        if (!m_dc.clip)
            return;
        result = current.united(r);
        break;
    case RGN_XOR: result = current.united(r).subtracted(current.intersected(r)); break;
    case RGN_DIFF: result = current.subtracted(r); break;
    case RGN_COPY: result = r; break;
    default: return;
    }
    setClip(std::move(result));
}

void GdiContext::intersectClipRect(QRectF r)
{
    selectClip(closedPath(m_toBase.map(QPolygonF(r.normalized()))), RGN_AND);
}

void GdiContext::excludeClipRect(QRectF r)
{
    selectClip(closedPath(m_toBase.map(QPolygonF(r.normalized()))), RGN_DIFF);
}

void GdiContext::offsetClip(QPointF d)
{
    if (!m_dc.clip)
        return;
    const QPointF delta = linear(m_toBase, d);
    if (!std::isfinite(delta.x()) || !std::isfinite(delta.y()))
        return;
    m_dc.clip->translate(delta);
    applyClip();
}

QPainterPath GdiContext::regionOutline(const std::vector<QRectF>& rects)
{
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    for (const QRectF& r : rects)
        p.addRect(r.normalized());
    return p;
}

// ---- paths ----

void GdiContext::beginPath()
{
    m_dc.path = QPainterPath();
    m_dc.inPath = true;
    m_dc.hasPath = true;
}

void GdiContext::abortPath()
{
    m_dc.path = QPainterPath();
    m_dc.inPath = false;
    m_dc.hasPath = false;
}

void GdiContext::closeFigure()
{
    if (m_dc.inPath)
        m_dc.path.closeSubpath();
}

void GdiContext::fillPath()
{
    if (m_dc.inPath || !m_dc.hasPath)
        return;
    const GdiPen pen = m_dc.pen;
    m_dc.pen.style = PS_NULL;
    draw(m_dc.path, true);
    m_dc.pen = pen;
    abortPath();
}

void GdiContext::strokePath()
{
    if (m_dc.inPath || !m_dc.hasPath)
        return;
    draw(m_dc.path, false);
    abortPath();
}

void GdiContext::strokeAndFillPath()
{
    if (m_dc.inPath || !m_dc.hasPath)
        return;
    draw(m_dc.path, true);
    abortPath();
}

void GdiContext::flattenPath()
{
    if (m_dc.inPath || !m_dc.hasPath)
        return;
    // Each curve becomes as many lines as keep it within a quarter of a device pixel, each
    // line counted before it is made: a few bytes of curves never become gigabytes
    // of lines. The path is copied whole, its elements counted too: a long path flattened
    // again and again costs each time.
    const QPainterPath& src = m_dc.path;
    const double toDevice = linearScale(m_painterBase);
    if (!spendPoints(src.elementCount())) {
        abortPath();
        return;
    }
    QPainterPath flat;
    for (int i = 0; i < src.elementCount(); ++i) {
        const QPainterPath::Element e = src.elementAt(i);
        if (e.isMoveTo()) {
            flat.moveTo(e);
        } else if (e.isLineTo()) {
            flat.lineTo(e);
        } else if (i + 2 < src.elementCount()) {
            const QPointF p0 = flat.currentPosition(), p1 = e, p2 = src.elementAt(i + 1), p3 = src.elementAt(i + 2);
            i += 2;
            const int n = curveLines(p0, p1, p2, p3, toDevice);
            // A line made costs what four points read do (half a microsecond).
            if (!spendPoints(4 * qint64(n))) {
                abortPath();
                return;
            }
            for (int k = 1; k <= n; ++k) {
                const double t = double(k) / n, u = 1 - t;
                flat.lineTo(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
            }
        }
    }
    m_dc.path = flat;
}

void GdiContext::widenPath()
{
    if (m_dc.inPath || !m_dc.hasPath || m_dc.path.elementCount() > Limits::MaxClipElements)
        return;
    // Widening follows each curve at the pen's distance on both sides, as the lines it
    // flattens into, and gives an outline of its own: both count as points.
    const double toDevice = linearScale(m_painterBase);
    if (!spendPoints(m_dc.path.elementCount() + 2 * curveLinesOf(m_dc.path, toDevice))) {
        abortPath();
        return;
    }
    QPainterPathStroker stroker(qpen());
    if (stroker.width() <= 0)
        stroker.setWidth(screenPixel());
    m_dc.path = stroker.createStroke(m_dc.path);
    if (!spendPoints(m_dc.path.elementCount()))
        abortPath();
}

void GdiContext::selectClipPath(int mode)
{
    if (m_dc.inPath || !m_dc.hasPath)
        return;
    QPainterPath p = m_dc.path;
    p.setFillRule(fillRule());
    abortPath();
    if (p.elementCount() > Limits::MaxClipElements || !spendPoints(p.elementCount())) {
        skipped();
        return;
    }
    // Simplifying the outline combines it with itself: it costs what its crossings cost.
    if (!spendClipEdges({&p}))
        return;
    selectClip(p.simplified(), mode);
}

// ---- bitmaps ----

bool dibIsBottomUp(QByteArrayView header)
{
    const RecordBytes h(header);
    return h.u32(0) == 12 || h.i32(8) > 0;
}

QImage decodeDib(QByteArrayView header, QByteArrayView bits, bool packed, const BitmapMeter& spend, bool alpha)
{
    const RecordBytes h(header);
    if (h.size() < 12)
        return {};
    const quint32 headerSize = h.u32(0);
    qint64 width = 0, height = 0;
    int bitCount = 0;
    quint32 compression = 0, used = 0;
    if (headerSize == 12) {
        width = h.u16(4);
        height = h.i16(6);
        bitCount = h.u16(10);
    } else if (headerSize >= 40 && headerSize <= 124 && h.size() >= qsizetype(headerSize)) {
        width = h.i32(4);
        height = h.i32(8);
        bitCount = h.u16(14);
        compression = h.u32(16);
        used = h.u32(32);
    } else {
        return {};
    }
    const bool bottomUp = height > 0;
    height = std::abs(height);
    if (width <= 0 || height <= 0 || width > Limits::MaxBitmapSide || height > Limits::MaxBitmapSide
        || width * height > Limits::MaxBitmapPixels)
        return {};
    qint64 colors = 0;
    if (bitCount >= 1 && bitCount <= 8)
        colors = used > 0 && used < (1u << bitCount) ? used : (1 << bitCount);
    else if (bitCount == 16 || bitCount == 24 || bitCount == 32)
        colors = std::min<quint32>(used, 256);
    else if (!(bitCount == 0 && (compression == 4 || compression == 5)))
        return {};
    qint64 table = colors * (headerSize == 12 ? 3 : 4);
    if (headerSize == 40 && (compression == 3 || compression == 6))
        table += compression == 3 ? 12 : 16;   // the channel masks
    const qint64 infoSize = headerSize + table;
    if (h.size() < infoSize)
        return {};
    if (packed)
        bits = header.sliced(qsizetype(infoSize));
    // Compressed bits that are a JPEG or PNG file of their own: what is decoded is the size
    // that file's header gives, whatever the bitmap's header says.
    if (compression == 4 || compression == 5) {
        const QByteArray file = bits.toByteArray();
        const QSize size = imagecodecs::pictureSize(file, compression == 4 ? GraphicFormat::Jpeg : GraphicFormat::Png);
        if (!imagecodecs::sizeAllowed(size, Limits::MaxBitmapSide, Limits::MaxBitmapPixels))
            return {};
        const qint64 pixels = qint64(size.width()) * size.height();
        if (compression == 4)
            return imagecodecs::decodeJpeg(file, Limits::MaxBitmapSide, Limits::MaxBitmapPixels, nullptr,
                                           [&](qint64 work) { return spend(pixels, work); });
        return spend(pixels, 0) ? imagecodecs::decodeWithQt(file, "PNG", Limits::MaxBitmapSide, Limits::MaxBitmapPixels)
                                : QImage();
    }
    if (!spend(width * height, 0))
        return {};
    if (alpha && bitCount == 32 && compression == 0) {
        if (bits.size() < width * height * 4)
            return {};
        QImage img(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
        if (img.isNull())
            return {};
        for (int y = 0; y < img.height(); ++y)
            std::memcpy(img.scanLine(bottomUp ? img.height() - 1 - y : y), bits.data() + qsizetype(y) * width * 4,
                        size_t(width) * 4);
        return img;
    }
    // A bitmap file around it, read by the bounded reader of bitmap files.
    const qint64 total = 14 + infoSize + bits.size();
    if (total > 0x7FFFFFFF)
        return {};
    QByteArray file;
    file.reserve(qsizetype(total));
    auto put32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            file.append(char((v >> (8 * i)) & 0xFF));
    };
    file.append("BM", 2);
    put32(quint32(total));
    put32(0);
    put32(quint32(14 + infoSize));
    file.append(header.data(), qsizetype(infoSize));
    file.append(bits.data(), bits.size());
    return imagecodecs::decodeWithQt(file, "BMP", Limits::MaxBitmapSide, Limits::MaxBitmapPixels);
}

qint64 dibJpegWork(QByteArrayView header, QByteArrayView bits, bool packed)
{
    // Asked what the bitmap costs, and refusing it: nothing is decoded.
    qint64 work = 0;
    decodeDib(header, bits, packed, [&](qint64, qint64 jpegWork) {
        work = jpegWork;
        return false;
    });
    return work;
}

} // namespace rir::metafile
