/*
 * Implements the shared behaviour of graph parts: finding the owning graph by walking up the owner
 * chain, redrawing it through setters, and mapping plot values to pixels through that graph's
 * axes. Axis access raises when the part has no graph, so drawing and hit-testing code checks
 * Graph() before converting. Each writeProperties and readProperties here calls its base class
 * first, so the stream holds the base keys next to each class's own. A region draws nothing by
 * itself, and a shape converts its vertices to fixed-point pixels on every draw.
 */
#include "graph/KvGraphPart.h"

#include "graph/DoublePtList.h"
#include "graph/KvObjectList.h"
#include "graph/KvGraphFrame.h"
#include "platform/Exception.h"

namespace rir {

// The first graph met on the way up wins. The walk stops with null at the first owner that is
// neither a graph nor a part, so a part owned by some other component has no graph. A null c also
// gives null.
TKvCustomGraph* GetOwningGraph(const Component* c)
{
    for (Component* owner = c ? c->owner() : nullptr; owner; owner = owner->owner()) {
        if (auto* g = dynamic_cast<TKvCustomGraph*>(owner))
            return g;
        if (!dynamic_cast<TKvGraphPart*>(owner))
            return nullptr;
    }
    return nullptr;
}

void TKvGraphPart::SetVisible(bool v)
{
    // setField redraws only when the value really changes.
    setField(m_visible, v);
}

void TKvGraphPart::SetUseAltYAxis(bool v)
{
    setField(m_useAltYAxis, v);
}

double TKvGraphPart::DistanceTo(int, int)
{
    // The base cannot measure its drawing, so every part that does not override this reports -1.
    return -1;
}

void TKvGraphPart::NotifyGraphChanged()
{
    // A part outside any graph changes without redrawing anything.
    if (TKvCustomGraph* g = Graph())
        g->Changed();
}

namespace {

TKvCustomGraph& needGraph(const TKvGraphPart& p)
{
    TKvCustomGraph* g = p.Graph();
    // Raises with the part's class name rather than handing back a null graph.
    if (!g)
        throw Exception(QStringLiteral("The graph part %1 belongs to no graph").arg(p.className()));
    return *g;
}

} // namespace

TKvGraphAxis& TKvGraphPart::GetXAxis() const
{
    return needGraph(*this).AxisX();
}

TKvGraphAxis& TKvGraphPart::GetYAxis() const
{
    TKvCustomGraph& g = needGraph(*this);
    // Only the Y axis follows UseAltYAxis; X always uses the graph's one X axis, so every Y
    // conversion below switches with that flag.
    return m_useAltYAxis ? g.AltAxisY() : g.AxisY();
}

// Each helper looks the axis up again on every call, so each one raises when the part has left its
// graph.
int TKvGraphPart::XToPixel(double x) const { return GetXAxis().ValueToPixel(x); }
TFixed TKvGraphPart::XToFixedPixel(double x) const { return GetXAxis().ValueToFixedPixel(x); }
int TKvGraphPart::YToPixel(double y) const { return GetYAxis().ValueToPixel(y); }
TFixed TKvGraphPart::YToFixedPixel(double y) const { return GetYAxis().ValueToFixedPixel(y); }
double TKvGraphPart::XPixelToValue(int p) const { return GetXAxis().PixelToValue(p); }
double TKvGraphPart::XPixelLengthToValue(int n) const { return GetXAxis().PixelLengthToValue(n); }
double TKvGraphPart::YPixelToValue(int p) const { return GetYAxis().PixelToValue(p); }
double TKvGraphPart::YPixelLengthToValue(int n) const { return GetYAxis().PixelLengthToValue(n); }

void TKvGraphPart::writeProperties(PropertyStream& out) const
{
    Component::writeProperties(out);
    out.write(QStringLiteral("Visible"), m_visible);
    out.write(QStringLiteral("UseAltYAxis"), m_useAltYAxis);
    out.write(QStringLiteral("Hint"), Hint);
}

void TKvGraphPart::readProperties(const PropertyStream& in)
{
    Component::readProperties(in);
    // Missing keys fall back to the same defaults as the fields, so an old stream without them
    // loads a visible part on the main Y axis.
    m_visible = in.read(QStringLiteral("Visible"), true).toBool();
    m_useAltYAxis = in.read(QStringLiteral("UseAltYAxis"), false).toBool();
    Hint = in.read(QStringLiteral("Hint")).toString();
}

// ---- plot base ----

void TKvGraphCustomPlot::writeProperties(PropertyStream& out) const
{
    TKvGraphPart::writeProperties(out);
    out.write(QStringLiteral("Color"), m_color);
    out.write(QStringLiteral("LineStyle"), int(m_lineStyle));
    out.write(QStringLiteral("NoRegion"), m_noRegion);
    out.write(QStringLiteral("NoClip"), m_noClip);
}

void TKvGraphCustomPlot::readProperties(const PropertyStream& in)
{
    TKvGraphPart::readProperties(in);
    m_color = in.read(QStringLiteral("Color"), clBlack).toInt();
    // A stored style outside 0..grDashDot is clamped to the nearest end instead of becoming an
    // invalid enum value.
    m_lineStyle = TKvGRLineStyle(std::clamp(in.read(QStringLiteral("LineStyle"), 0).toInt(), 0, int(grDashDot)));
    m_noRegion = in.read(QStringLiteral("NoRegion"), false).toBool();
    m_noClip = in.read(QStringLiteral("NoClip"), false).toBool();
}

// ---- region ----

QPoint TKvGraphRegion::SeedPixel() const
{
    // The Y offset is subtracted because OffsetY counts upwards while pixel rows grow downwards;
    // location pixel (100, 50) with offsets (3, 4) gives seed (103, 46).
    return QPoint(XToPixel(m_x) + m_offsetX, YToPixel(m_y) - m_offsetY);
}

void TKvGraphRegion::Draw(Bitmap32&, bool, TColor32)
{
}

void TKvGraphRegion::DrawRegionMarker(Bitmap32& bitmap)
{
    // The graph check comes before SeedPixel, whose axis lookup would raise without one.
    if (!Visible() || !DrawMarker || !Graph())
        return;
    const QPoint s = SeedPixel();
    rir::DrawRegionMarker(bitmap, s.x(), s.y(), MarkerCOlor, false, MarkerCOlor);
}

void TKvGraphRegion::writeProperties(PropertyStream& out) const
{
    TKvGraphPart::writeProperties(out);
    out.write(QStringLiteral("Color"), m_color);
    out.write(QStringLiteral("LocationX"), m_x);
    out.write(QStringLiteral("LocationY"), m_y);
    out.write(QStringLiteral("OffsetX"), m_offsetX);
    out.write(QStringLiteral("OffsetY"), m_offsetY);
    out.write(QStringLiteral("DrawMarker"), DrawMarker);
    out.write(QStringLiteral("MarkerColor"), MarkerCOlor);
}

void TKvGraphRegion::readProperties(const PropertyStream& in)
{
    TKvGraphPart::readProperties(in);
    m_color = in.read(QStringLiteral("Color"), clRed).toInt();
    m_x = in.read(QStringLiteral("LocationX"), 0.0).toDouble();
    m_y = in.read(QStringLiteral("LocationY"), 0.0).toDouble();
    m_offsetX = in.read(QStringLiteral("OffsetX"), 0).toInt();
    m_offsetY = in.read(QStringLiteral("OffsetY"), 0).toInt();
    DrawMarker = in.read(QStringLiteral("DrawMarker"), false).toBool();
    MarkerCOlor = in.read(QStringLiteral("MarkerColor"), 0x7F000000u).toUInt();
}

// ---- shape ----

void TKvGraphShape::AddPoint(const TKvGraphPt& pt)
{
    // Unlike the setters, this always redraws, and it accepts repeated points.
    m_points.push_back(pt);
    NotifyGraphChanged();
}

TKvGraphPt TKvGraphShape::GetPoint(int i) const
{
    // Bad indexes raise through the list index error.
    if (i < 0 || i >= PointCount())
        RaiseListIndexError(i);
    return m_points[std::size_t(i)];
}

void TKvGraphShape::Draw(Bitmap32& bitmap, bool, TColor32)
{
    // The mono arguments are ignored; a shape neither filled nor outlined draws nothing.
    if (!Visible() || !Graph() || m_points.empty() || (!m_filled && !m_outlined))
        return;
    TArrayOfFixedPoint poly;
    poly.reserve(m_points.size());
    for (const TKvGraphPt& p : m_points)
        poly.push_back({XToFixedPixel(p.X), YToFixedPixel(p.Y)});
    TStrokeDesc stroke;
    // Half a pixel in fixed point, and only when outlined.
    stroke.Color = m_outlined ? m_lineColor : 0;
    stroke.Width = m_outlined ? FixedOne / 2 : 0;
    TFillDesc fill;
    fill.Color = m_fillColor;
    fill.NoFill = !m_filled;
    // An outlined shape draws stroke and fill together, and NoFill suppresses the fill when it is
    // not filled; otherwise the polygon goes through DrawFixedPolyline in the fill colour.
    if (m_outlined)
        DrawStrokedPolygon(bitmap, poly, true, stroke, fill, true, pfAlternate);
    else
        DrawFixedPolyline(bitmap, poly, m_fillColor, 5, true, pfAlternate);
}

double TKvGraphShape::DistanceTo(int x, int y)
{
    if (!Graph())
        return -1;
    // A point list is rebuilt on each call and the pixel is converted to plot values, so the
    // result is containment (0 or -1), never a real distance.
    TDoublePtList list;
    for (const TKvGraphPt& p : m_points)
        list.AddPoint(p);
    return list.ContainsPoint(XPixelToValue(x), YPixelToValue(y)) ? 0 : -1;
}

void TKvGraphShape::writeProperties(PropertyStream& out) const
{
    TKvGraphPart::writeProperties(out);
    QVariantList pts;
    // Vertices are flattened as X, Y pairs in one list.
    for (const TKvGraphPt& p : m_points)
        pts << p.X << p.Y;
    out.write(QStringLiteral("Points"), pts);
    out.write(QStringLiteral("FillColor"), m_fillColor);
    out.write(QStringLiteral("LineColor"), m_lineColor);
    out.write(QStringLiteral("Filled"), m_filled);
    out.write(QStringLiteral("Outlined"), m_outlined);
}

void TKvGraphShape::readProperties(const PropertyStream& in)
{
    TKvGraphPart::readProperties(in);
    const QVariantList pts = in.read(QStringLiteral("Points")).toList();
    m_points.clear();
    // Reads whole pairs only, so a trailing odd value is dropped: five values give two points.
    for (qsizetype i = 0; i + 1 < pts.size(); i += 2)
        m_points.push_back({pts[i].toDouble(), pts[i + 1].toDouble()});
    m_fillColor = in.read(QStringLiteral("FillColor"), 0u).toUInt();
    m_lineColor = in.read(QStringLiteral("LineColor"), 0u).toUInt();
    m_filled = in.read(QStringLiteral("Filled"), false).toBool();
    m_outlined = in.read(QStringLiteral("Outlined"), false).toBool();
}

} // namespace rir
