/*
 * Draws, hit-tests, reads and writes the line, rectangle, arc and ellipse elements. Each Draw
 * returns early when the element is hidden. Otherwise it runs TAbstractElement::Draw, maps corners
 * of the unit square to device points through Device, and paints through TShapePainter. Bitmap
 * line patterns apply only when the painter is a TGR32ShapePainter. ReadXML runs the base reader
 * and then the shared angle/size, colour and fill readers. WriteXML creates the node through
 * WriteCommon and writes the same attributes back, looking up each word by its enum value in a
 * word table.
 */
#include "figures/Elements.h"

#include "figures/ViewPort.h"
#include "figures/shapepainter.h"
#include "graph/KvGRUtils.h"
#include "platform/Exception.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRElement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rir {

namespace {

// Rounds half to even into the int range; NaN gives 0.
int rnd(double v)
{
    // Under the default rounding mode halves go to even, so rnd(2.5) is 2; values past the int
    // range are clamped to its ends.
    if (std::isnan(v))
        return 0;
    const double r = std::nearbyint(v);
    if (r >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(r);
}

const QStringList& arrowWords()
{
    // The order matches TLineArrowStyle, so an enum value indexes its word; WordAttr reads and
    // WriteXML writes through this.
    static const QStringList words{QStringLiteral("arNone"), QStringLiteral("arTail"), QStringLiteral("arHead"),
                                   QStringLiteral("arBoth")};
    return words;
}

TKvGRLineStyle grStyle(TLineStyle style)
{
    // Every style other than dashed and dotted, solid included, maps to grSolid.
    switch (style) {
    case lnDashed: return grDashed;
    case lnDotted: return grDotted;
    default: return grSolid;
    }
}

TGR32ShapePainter* kitPainter(TShapePainter& painter)
{
    // Gives null for any painter that is not a TGR32ShapePainter, and callers then skip the
    // bitmap-only steps.
    return dynamic_cast<TGR32ShapePainter*>(&painter);
}

void drawPolygonShape(TShapePainter& painter, const std::vector<QPoint>& points, bool filled)
{
    if (filled)
        painter.FilledPolygon(points);
    else
        painter.Polygon(points);
}

} // namespace

void SetElementLinePattern(TShapePainter& painter, TLineStyle style, TColor color)
{
    // Only a bitmap painter gets the pattern and pen colour; other painters are left untouched.
    if (TGR32ShapePainter* kit = kitPainter(painter)) {
        SetLineStylePattern(kit->Buffer(), grStyle(style), ToColor32(color));
        kit->Buffer().setPenColor(ToColor32(color));
    }
}

void ReadAngleAndSize(TAbstractElement& e, const TDomElement& element, const QString& sizeDefault)
{
    // The angle defaults to "0.0", while width and height share the caller's default.
    e.SetRotation(ExprAttr(element, QStringLiteral("angle"), QStringLiteral("0.0")));
    e.SetScaleX(ExprAttr(element, QStringLiteral("width"), sizeDefault));
    e.SetScaleY(ExprAttr(element, QStringLiteral("height"), sizeDefault));
}

void WriteAngleAndSize(const TAbstractElement& e, TDomElement& element)
{
    element.setAttribute(QStringLiteral("angle"), e.Rotation());
    element.setAttribute(QStringLiteral("width"), e.ScaleX());
    element.setAttribute(QStringLiteral("height"), e.ScaleY());
}

namespace {

void readColors(TAbstractElement& e, const TDomElement& element, bool back)
{
    // clBlack and clWhite are passed to AttrToColor as the fallbacks for the two colours.
    e.ForeColor = AttrToColor(element.getAttribute(u"color"), clBlack);
    if (back)
        e.BackColor = AttrToColor(element.getAttribute(u"backcolor"), clWhite);
}

void writeColors(const TAbstractElement& e, TDomElement& element, bool back)
{
    element.setAttribute(QStringLiteral("color"), ColorText(e.ForeColor));
    if (back)
        element.setAttribute(QStringLiteral("backcolor"), ColorText(e.BackColor));
}

void readFill(TAbstractElement& e, const TDomElement& element)
{
    e.FillStyle = TElementFillStyle(WordAttr(element, QStringLiteral("fill"), FillStyleWords(), fUnfilled));
}

void writeFill(const TAbstractElement& e, TDomElement& element)
{
    // The fill word is found by indexing FillStyleWords with the FillStyle enum value.
    element.setAttribute(QStringLiteral("fill"), FillStyleWords()[e.FillStyle]);
}

} // namespace

// ---- line ----

TLineElement::TLineElement(TAbstractElement* owner) : TAbstractElement(owner)
{
    Brush.reset();
    // The SetScaleY override replaces any text with "0", collapsing the unit square onto the
    // segment from (0,0) to (1,0).
    SetScaleY(QString());
}

void TLineElement::SetScaleY(const QString&)
{
    // The argument is ignored.
    TAbstractElement::SetScaleY(QStringLiteral("0"));
}

std::array<QPoint, 4> TLineElement::MakeArrowHead(QPoint from, QPoint tip) const
{
    const double dx = double(tip.x()) - from.x(), dy = double(tip.y()) - from.y();
    // The distance is rounded before it divides the offsets; a zero distance leaves the direction
    // at zero, so all four points fall on the tip.
    const double d = std::nearbyint(std::hypot(dx, dy));
    double ux = 0, uy = 0;
    if (d != 0) {
        ux = dx / d;
        uy = dy / d;
    }
    // For example, ArrowSize 11 and Thickness 3 give len 17 and t about 5.67. From (0,0) to
    // (100,0) the head is tip (100,0), barbs (83,-6) and (83,6), and notch (89,0).
    const double len = ArrowSize + 3.0 * (std::max(1, Thickness) - 1);
    const double t = len / 3;
    const double bx = tip.x() - len * ux, by = tip.y() - len * uy;
    return {tip, QPoint(rnd(bx + t * uy), rnd(by - t * ux)), QPoint(rnd(bx + t * ux), rnd(by + t * uy)),
            QPoint(rnd(bx - t * uy), rnd(by + t * ux))};
}

void TLineElement::Draw(TShapePainter& painter, const TViewPort& viewport, TMatrix& matrix)
{
    if (!Visible)
        return;
    TAbstractElement::Draw(painter, viewport, matrix);
    QPoint s = Device(viewport, matrix, 0, 0);
    // The line runs from the unit-square points (0,0) to (1,0).
    QPoint e = Device(viewport, matrix, 1, 0);
    std::array<QPoint, 4> head, tail;
    const bool hasHead = ArrowStyle == arHead || ArrowStyle == arBoth;
    const bool hasTail = ArrowStyle == arTail || ArrowStyle == arBoth;
    // Both heads are built from the unshortened ends, so the tail head does not use an end already
    // moved by the head.
    const QPoint s0 = s, e0 = e;
    if (hasHead) {
        head = MakeArrowHead(s0, e0);
        // The drawn line stops at the notch, so its thickness does not reach past the tip.
        e = head[2];
    }
    if (hasTail) {
        tail = MakeArrowHead(e0, s0);
        s = tail[2];
    }
    painter.SetForeColor(ForeColor);
    painter.MoveTo(s.x(), s.y());
    SetElementLinePattern(painter, Style, ForeColor);
    TGR32ShapePainter* kit = kitPainter(painter);
    // Dashed and dotted lines are drawn by the bitmap pattern without the thickness; solid lines,
    // and any line on a non-bitmap painter, go through LineTo with the thickness.
    if (Style != lnSolid && kit)
        kit->PatternLineTo(e.x(), e.y());
    else
        painter.LineTo(e.x(), e.y(), Thickness);
    // The pattern is reset to solid before the heads are filled, and the back colour is set to the
    // line colour so the heads fill in that colour.
    SetElementLinePattern(painter, lnSolid, ForeColor);
    painter.SetBackColor(ForeColor);
    if (hasHead)
        painter.FilledPolygon({head.begin(), head.end()});
    if (hasTail)
        painter.FilledPolygon({tail.begin(), tail.end()});
}

bool TLineElement::HitTest(const TViewPort& viewport, const TMatrix& matrix, double x, double y)
{
    // The test runs in world space: a copy of the matrix takes the element's own transform, and
    // the segment ends are transformed through it.
    TMatrix m = matrix;
    ApplyTransform(m);
    const TKvGraphPt a = MatrixTransformPoint(m, 0, 0), b = MatrixTransformPoint(m, 1, 0);
    const double dx = b.X - a.X, dy = b.Y - a.Y, len2 = dx * dx + dy * dy;
    // A zero-length or overflowing segment never hits.
    if (len2 == 0 || !std::isfinite(len2))
        return false;
    // t projects the point onto the segment; outside [0,1] the point lies beyond an end.
    const double t = ((x - a.X) * dx + (y - a.Y) * dy) / len2;
    if (t < 0 || t > 1)
        return false;
    // The perpendicular distance is the cross product divided by the segment length.
    const double dist = std::fabs((x - a.X) * dy - (y - a.Y) * dx) / std::sqrt(len2);
    // The tolerance is at least 3 device pixels and grows with thickness (thickness 10 gives 6).
    // Its world width and height are combined as a diagonal.
    const int tol = std::max(Thickness / 2 + 1, 3);
    double wx, wy;
    viewport.DeviceToWorldSize(tol, tol, wx, wy);
    return dist <= std::hypot(wx, wy);
}

void TLineElement::ReadXML(const TDomElement& element)
{
    TAbstractElement::ReadXML(element);
    SetRotation(ExprAttr(element, QStringLiteral("angle"), QStringLiteral("0.0")));
    // The length attribute sets the x scale with default "10"; no height is read, since the y
    // scale is fixed.
    SetScaleX(ExprAttr(element, QStringLiteral("length"), QStringLiteral("10")));
    readColors(*this, element, false);
    Style = TLineStyle(WordAttr(element, QStringLiteral("style"), LineStyleWords(), lnSolid));
    ArrowStyle = TLineArrowStyle(WordAttr(element, QStringLiteral("arrows"), arrowWords(), arNone));
    Thickness = AttrToInt(element.getAttribute(u"thickness"), 1);
    // thickness and arrowsize are passed 1 and 11 as their fallbacks.
    ArrowSize = AttrToInt(element.getAttribute(u"arrowsize"), 11);
}

void TLineElement::WriteXML(TDomElement& parent) const
{
    TDomElement* e = WriteCommon(parent, QStringLiteral("line"));
    e->setAttribute(QStringLiteral("angle"), Rotation());
    e->setAttribute(QStringLiteral("length"), ScaleX());
    writeColors(*this, *e, false);
    e->setAttribute(QStringLiteral("style"), LineStyleWords()[Style]);
    e->setAttribute(QStringLiteral("arrows"), arrowWords()[ArrowStyle]);
    e->setAttribute(QStringLiteral("thickness"), QString::number(Thickness));
    e->setAttribute(QStringLiteral("arrowsize"), QString::number(ArrowSize));
}

// ---- rectangle ----

TRectangleElement::TRectangleElement(TAbstractElement* owner) : TAbstractElement(owner) {}

void TRectangleElement::Draw(TShapePainter& painter, const TViewPort& viewport, TMatrix& matrix)
{
    if (!Visible)
        return;
    TAbstractElement::Draw(painter, viewport, matrix);
    // The corners run in order around the unit square.
    const std::vector<QPoint> points{Device(viewport, matrix, 0, 0), Device(viewport, matrix, 1, 0),
                                     Device(viewport, matrix, 1, 1), Device(viewport, matrix, 0, 1)};
    painter.SetBackColor(BackColor);
    painter.SetForeColor(ForeColor);
    // The line pattern wraps only the outline drawing, and the reset leaves the painter solid for
    // whatever is drawn next.
    SetElementLinePattern(painter, Style, ForeColor);
    drawPolygonShape(painter, points, FillStyle == fSolid);
    SetElementLinePattern(painter, lnSolid, ForeColor);
}

bool TRectangleElement::HitTest(const TViewPort&, const TMatrix& matrix, double x, double y)
{
    // The viewport is unused; the test is HitTestSquare on the transformed unit square.
    return HitTestSquare(matrix, x, y);
}

void TRectangleElement::ReadXML(const TDomElement& element)
{
    TAbstractElement::ReadXML(element);
    ReadAngleAndSize(*this, element, QStringLiteral("0"));
    readColors(*this, element, true);
    readFill(*this, element);
    Style = TLineStyle(WordAttr(element, QStringLiteral("style"), LineStyleWords(), lnSolid));
}

void TRectangleElement::WriteXML(TDomElement& parent) const
{
    TDomElement* e = WriteCommon(parent, QStringLiteral("rectangle"));
    WriteAngleAndSize(*this, *e);
    writeColors(*this, *e, true);
    writeFill(*this, *e);
    e->setAttribute(QStringLiteral("style"), LineStyleWords()[Style]);
}

// ---- arc ----

TArcElement::TArcElement(TAbstractElement* owner) : TAbstractElement(owner) {}

void TArcElement::Draw(TShapePainter& painter, const TViewPort& viewport, TMatrix& matrix)
{
    if (!Visible)
        return;
    TAbstractElement::Draw(painter, viewport, matrix);
    // The quadrant comes from where the opposite corner q lies relative to the origin p in device
    // space. For example, p = (10,50) and q = (40,20) give 270 to 360 within the box
    // (10,20)-(40,50).
    const QPoint p = Device(viewport, matrix, 0, 0), q = Device(viewport, matrix, 1, 1);
    painter.SetBackColor(BackColor);
    painter.SetForeColor(ForeColor);
    double start, end;
    if (p.x() < q.x())
        p.y() < q.y() ? (start = 0, end = 90) : (start = 270, end = 360);
    else
        p.y() < q.y() ? (start = 90, end = 180) : (start = 180, end = 270);
    painter.Arc(std::min(p.x(), q.x()), std::min(p.y(), q.y()), std::max(p.x(), q.x()), std::max(p.y(), q.y()),
                start, end);
}

bool TArcElement::HitTest(const TViewPort&, const TMatrix& matrix, double x, double y)
{
    return HitTestSquare(matrix, x, y);
}

void TArcElement::ReadXML(const TDomElement& element)
{
    TAbstractElement::ReadXML(element);
    ReadAngleAndSize(*this, element, QStringLiteral("0"));
    // An arc reads and writes only its line colour, with no back colour or fill.
    readColors(*this, element, false);
}

void TArcElement::WriteXML(TDomElement& parent) const
{
    TDomElement* e = WriteCommon(parent, QStringLiteral("arc"));
    WriteAngleAndSize(*this, *e);
    writeColors(*this, *e, false);
}

// ---- ellipse ----

TEllipseElement::TEllipseElement(TAbstractElement* owner) : TAbstractElement(owner) {}

void TEllipseElement::SetPointCount(int count)
{
    // A count above MaxDevicePoints raises before anything is allocated.
    if (count > MaxDevicePoints)
        raiseRangeError();
    const int capacity = int(m_points.size());
    // Growth past the capacity or a drop below half of it reallocates, while counts in between
    // reuse the buffer. With capacity 25, count 12 keeps it (25/2 is 12), but count 11 reallocates
    // to round(13.75) = 14.
    if (count > capacity || count < capacity / 2)
        m_points.assign(std::size_t(std::lround(1.25 * count)), QPoint());
    m_count = count;
}

void TEllipseElement::Draw(TShapePainter& painter, const TViewPort& viewport, TMatrix& matrix)
{
    if (!Visible)
        return;
    TAbstractElement::Draw(painter, viewport, matrix);
    double angle, sx, sy;
    // The combined matrix is split into rotation and scales, and the scales are converted to
    // device width and height; sizes are compared by absolute value below.
    MatrixDecompose(matrix, angle, sx, sy);
    const QPoint size = viewport.WorldToDeviceSize(sx, sy);
    const int w = size.x(), h = size.y();
    const QPoint c = Device(viewport, matrix, 0.5, 0.5);
    painter.SetBackColor(BackColor);
    painter.SetForeColor(ForeColor);
    const bool filled = FillStyle == fSolid;
    // LastPoints stays empty unless the polygon path below runs.
    m_lastPoints.clear();
    // A zero device width or height is drawn as a one-pixel line between opposite corners.
    if (w == 0 || h == 0) {
        const QPoint a = Device(viewport, matrix, 0, 0), b = Device(viewport, matrix, 1, 1);
        painter.MoveTo(a.x(), a.y());
        painter.LineTo(b.x(), b.y(), 1);
        return;
    }
    const double quarter = angle / 90;
    // A circle, or any rotation that is a multiple of 90 degrees, uses the painter's axis-aligned
    // ellipse. An odd quarter turn swaps the half-sizes: w = 40, h = 20 at 90 degrees gives the
    // box (cx-10, cy-20)-(cx+10, cy+20).
    if (std::abs(double(w)) == std::abs(double(h)) || std::fabs(quarter - std::trunc(quarter)) < 1e-6) {
        const long long hw = w / 2, hh = h / 2;
        const long long cx = c.x(), cy = c.y();
        long long l, t, r, b;
        if ((long long)std::nearbyint(quarter) % 2 != 0) {
            l = cx - hh, t = cy - hw, r = cx - hh + h, b = cy - hw + w;
        } else {
            l = cx - hw, t = cy - hh, r = cx - hw + w, b = cy - hh + h;
        }
        // The box is computed in long long and clamped into int, so far-off centres do not
        // overflow.
        auto clampInt = [](long long v) {
            return int(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        };
        if (filled)
            painter.FilledEllipse(clampInt(l), clampInt(t), clampInt(r), clampInt(b));
        else
            painter.Ellipse(clampInt(l), clampInt(t), clampInt(r), clampInt(b));
        return;
    }
    // The point count is the smaller semi-axis times pi/3, rounded and at least 20, and e is the
    // eccentricity. For example, a = 60 and b = 30 give n = 31 and e about 0.866.
    const double a = std::fabs(w / 2.0), b = std::fabs(h / 2.0);
    double n, e, phase;
    if (a > b) {
        n = std::nearbyint(b * M_PI / 3);
        e = std::sqrt(a * a - b * b) / a;
        phase = 0;
    } else {
        n = std::nearbyint(a * M_PI / 3);
        e = std::sqrt(b * b - a * a) / b;
        phase = M_PI / 2;
    }
    n = std::max(n, 20.0);
    if (n > MaxDevicePoints)
        raiseRangeError();
    const int count = int(n);
    SetPointCount(count);
    const double rad = angle * M_PI / 180;
    const double cs = std::cos(rad), sn = std::sin(rad);
    for (int i = 0; i < count; ++i) {
        double v = 2 * M_PI * i / count;
        // Each parameter is shifted by 0.25·e·sin(2v), and by pi/2 when the y semi-axis is the
        // larger one.
        v = v - 0.25 * e * std::sin(2 * v) - phase;
        // Each point is the ellipse point rotated by the angle, rounded with rnd and offset from
        // the device centre.
        m_points[std::size_t(i)] = QPoint(c.x() + rnd(cs * a * std::cos(v) + sn * b * std::sin(v)),
                                          c.y() + rnd(cs * b * std::sin(v) - sn * a * std::cos(v)));
    }
    // Only the first count points are copied, since the buffer may be larger.
    m_lastPoints.assign(m_points.begin(), m_points.begin() + count);
    drawPolygonShape(painter, m_lastPoints, filled);
}

bool TEllipseElement::HitTest(const TViewPort&, const TMatrix& matrix, double x, double y)
{
    return HitTestSquare(matrix, x, y);
}

void TEllipseElement::ReadXML(const TDomElement& element)
{
    TAbstractElement::ReadXML(element);
    ReadAngleAndSize(*this, element, QStringLiteral("0"));
    readColors(*this, element, true);
    readFill(*this, element);
}

void TEllipseElement::WriteXML(TDomElement& parent) const
{
    TDomElement* e = WriteCommon(parent, QStringLiteral("ellipse"));
    WriteAngleAndSize(*this, *e);
    writeColors(*this, *e, true);
    writeFill(*this, *e);
}

} // namespace rir
