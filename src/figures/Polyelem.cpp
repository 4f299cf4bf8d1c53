/*
 * Keeps the points of polylines and polygons in local coordinates and maps them for drawing and
 * hit tests. SetPointsNormalized turns given points into the unit square of their extent, sets the
 * scales to that extent and restores the insertion point. TPolyElement::Draw fills m_device with
 * device points; the polygon and polyline Draw call it first and then hand m_device to the
 * painter. Hit tests map the local points through the matrix and the element's transform. A
 * polygon tests whether it contains the point, and a polyline tests the distance to each segment
 * against a tolerance based on the pen.
 */
#include "figures/Polyelem.h"

#include "figures/Elements.h"
#include "figures/ViewPort.h"
#include "figures/shapepainter.h"
#include "graph/DoublePtList.h"
#include "platform/Exception.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRElement.h"

#include <algorithm>
#include <cmath>

namespace rir {

void TPolyElement::SetPoints(const std::vector<TKvGraphPt>& points)
{
    m_points = points;
    // m_device is kept the same length as m_points, so DevicePoints always pairs one-to-one with
    // the points. Its contents are refreshed only by Draw.
    if (m_device.size() != points.size())
        m_device.assign(points.size(), QPoint());
}

TKvGraphPt TPolyElement::SetPointsNormalized(const std::vector<TKvGraphPt>& points)
{
    // The insertion point is taken before the points and scales change, so the origin can be moved
    // back to it afterwards.
    const TKvGraphPt insertion = GetInsertionPoint();
    SetPoints(points);
    // No points give zero scales and a returned corner of (0,0).
    if (m_points.empty()) {
        SetScaleX(QStringLiteral("0"));
        SetScaleY(QStringLiteral("0"));
        MoveOriginTo(insertion.X, insertion.Y);
        return {};
    }
    // For points (2,3) and (6,5), the extent is 4 x 2 with its corner at (2,3). They become (0,0)
    // and (1,1), the scales become "4" and "2", and (2,3) is returned.
    double minx = m_points[0].X, maxx = minx, miny = m_points[0].Y, maxy = miny;
    for (const TKvGraphPt& p : m_points) {
        minx = std::min(minx, p.X);
        maxx = std::max(maxx, p.X);
        miny = std::min(miny, p.Y);
        maxy = std::max(maxy, p.Y);
    }
    const double ex = maxx - minx, ey = maxy - miny;
    for (TKvGraphPt& p : m_points) {
        // An extent under 1e-6 on an axis puts every point at 0 on that axis instead of dividing
        // by almost nothing.
        p.X = std::fabs(ex) < 1e-6 ? 0 : (p.X - minx) / ex;
        p.Y = std::fabs(ey) < 1e-6 ? 0 : (p.Y - miny) / ey;
    }
    SetScaleX(NumberText(ex));
    SetScaleY(NumberText(ey));
    // Points on one vertical line leave no x extent: the transform cannot be inverted, and
    // the insertion point stays where it was.
    if (std::fabs(ex) >= 1e-6)
        MoveOriginTo(insertion.X, insertion.Y);
    return {minx, miny};
}

std::vector<TKvGraphPt> TPolyElement::MappedPoints(const TMatrix& matrix)
{
    std::vector<TKvGraphPt> out;
    out.reserve(m_points.size());
    // The mapping uses only the given matrix; callers apply the element's transform to it first.
    for (const TKvGraphPt& p : m_points)
        out.push_back(MatrixTransformPoint(matrix, p.X, p.Y));
    return out;
}

void TPolyElement::Draw(TShapePainter& painter, const TViewPort& viewport, TMatrix& matrix)
{
    TAbstractElement::Draw(painter, viewport, matrix);
    // The size check comes before the resize, so a too-long point list raises without growing the
    // device buffer.
    if (m_points.size() > std::size_t(MaxDevicePoints))
        raiseRangeError();
    m_device.resize(m_points.size());
    for (std::size_t i = 0; i < m_points.size(); ++i)
        m_device[i] = Device(viewport, matrix, m_points[i].X, m_points[i].Y);
}

void TPolyElement::ReadPoints(const TDomElement& element)
{
    std::vector<TKvGraphPt> points;
    for (const auto& child : element.children())
        if (child->isElement() && child->nameIs(u"point"))
            points.push_back({AttrToFloat(child->getAttribute(u"x"), 0), AttrToFloat(child->getAttribute(u"y"), 0)});
    SetPoints(points);
}

void TPolyElement::WritePoints(TDomElement& element) const
{
    for (const TKvGraphPt& p : m_points) {
        TDomElement* pt = element.appendElement(QStringLiteral("point"));
        // The stored local coordinates are written, which are normalised when they came through
        // SetPointsNormalized. The scales are written separately as width and height.
        pt->setAttribute(QStringLiteral("x"), NumberText(p.X));
        pt->setAttribute(QStringLiteral("y"), NumberText(p.Y));
    }
}

// ---- polygon ----

void TPolygonElement::Draw(TShapePainter& painter, const TViewPort& viewport, TMatrix& matrix)
{
    if (!Visible)
        return;
    TPolyElement::Draw(painter, viewport, matrix);
    painter.SetForeColor(ForeColor);
    painter.SetBackColor(BackColor);
    SetElementLinePattern(painter, Style, ForeColor);
    if (FillStyle == fSolid)
        painter.FilledPolygon(m_device);
    else
        painter.Polygon(m_device);
    // The line pattern is set back to solid so that the next element does not inherit this one's
    // style.
    SetElementLinePattern(painter, lnSolid, ForeColor);
}

bool TPolygonElement::HitTest(const TViewPort&, const TMatrix& matrix, double x, double y)
{
    // The matrix is copied so the caller's matrix stays unchanged while the element's transform is
    // applied to the copy.
    TMatrix m = matrix;
    ApplyTransform(m);
    TDoublePtList list;
    for (const TKvGraphPt& p : MappedPoints(m))
        list.AddPoint(p);
    return list.ContainsPoint(x, y);
}

void TPolygonElement::ReadXML(const TDomElement& element)
{
    TAbstractElement::ReadXML(element);
    ForeColor = AttrToColor(element.getAttribute(u"color"), clBlack);
    BackColor = AttrToColor(element.getAttribute(u"backcolor"), clWhite);
    // A fill word that is not in the list, or no fill attribute, gives an unfilled polygon.
    FillStyle = TElementFillStyle(WordAttr(element, QStringLiteral("fill"), FillStyleWords(), fUnfilled));
    SetScaleX(ExprAttr(element, QStringLiteral("width"), QStringLiteral("0")));
    SetScaleY(ExprAttr(element, QStringLiteral("height"), QStringLiteral("0")));
    Style = TLineStyle(WordAttr(element, QStringLiteral("style"), LineStyleWords(), lnSolid));
    ReadPoints(element);
}

void TPolygonElement::WriteXML(TDomElement& parent) const
{
    TDomElement* e = WriteCommon(parent, QStringLiteral("polygon"));
    e->setAttribute(QStringLiteral("color"), ColorText(ForeColor));
    e->setAttribute(QStringLiteral("backcolor"), ColorText(BackColor));
    e->setAttribute(QStringLiteral("fill"), FillStyleWords()[FillStyle]);
    e->setAttribute(QStringLiteral("width"), ScaleX());
    e->setAttribute(QStringLiteral("height"), ScaleY());
    e->setAttribute(QStringLiteral("style"), LineStyleWords()[Style]);
    WritePoints(*e);
}

// ---- polyline ----

TPolylineElement::TPolylineElement(TAbstractElement* owner) : TPolyElement(owner)
{
    // A polyline has no brush: it is never filled.
    Brush.reset();
}

void TPolylineElement::Draw(TShapePainter& painter, const TViewPort& viewport, TMatrix& matrix)
{
    if (!Visible)
        return;
    TPolyElement::Draw(painter, viewport, matrix);
    painter.SetForeColor(ForeColor);
    SetElementLinePattern(painter, Style, ForeColor);
    painter.Polyline(m_device);
    SetElementLinePattern(painter, lnSolid, ForeColor);
}

bool TPolylineElement::HitTest(const TViewPort& viewport, const TMatrix& matrix, double x, double y)
{
    TMatrix m = matrix;
    ApplyTransform(m);
    const std::vector<TKvGraphPt> pts = MappedPoints(m);
    // The tolerance is the pen width plus 2 device pixels (3 without a pen), turned into world
    // size. The diagonal of that size is the distance limit.
    const int tol = (Pen ? Pen->Width : 1) + 2;
    double wx, wy;
    viewport.DeviceToWorldSize(tol, tol, wx, wy);
    const double limit = std::hypot(wx, wy);
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const TKvGraphPt a = pts[i - 1], b = pts[i];
        const double dx = b.X - a.X, dy = b.Y - a.Y, len2 = dx * dx + dy * dy;
        // Segments of zero length, or whose length overflows, cannot be projected onto and are
        // skipped.
        if (len2 == 0 || !std::isfinite(len2))
            continue;
        // t is the position of the foot of the perpendicular along the segment. Outside 0..1 the
        // point is beyond an end, so nothing past a segment's ends counts as a hit.
        const double t = ((x - a.X) * dx + (y - a.Y) * dy) / len2;
        if (t < 0 || t > 1)
            continue;
        // The cross product divided by the segment length is the point's perpendicular distance
        // from the segment's line.
        if (std::fabs((x - a.X) * dy - (y - a.Y) * dx) / std::sqrt(len2) <= limit)
            return true;
    }
    return false;
}

void TPolylineElement::ReadXML(const TDomElement& element)
{
    TAbstractElement::ReadXML(element);
    ForeColor = AttrToColor(element.getAttribute(u"color"), clBlack);
    SetScaleX(ExprAttr(element, QStringLiteral("width"), QStringLiteral("0")));
    SetScaleY(ExprAttr(element, QStringLiteral("height"), QStringLiteral("0")));
    Style = TLineStyle(WordAttr(element, QStringLiteral("style"), LineStyleWords(), lnSolid));
    ReadPoints(element);
}

void TPolylineElement::WriteXML(TDomElement& parent) const
{
    TDomElement* e = WriteCommon(parent, QStringLiteral("polyline"));
    e->setAttribute(QStringLiteral("color"), ColorText(ForeColor));
    e->setAttribute(QStringLiteral("width"), ScaleX());
    e->setAttribute(QStringLiteral("height"), ScaleY());
    e->setAttribute(QStringLiteral("style"), LineStyleWords()[Style]);
    WritePoints(*e);
}

} // namespace rir
