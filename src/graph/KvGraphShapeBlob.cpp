/*
 * Draws a shape blob: optional dotted guide lines through its location, then a translucent red
 * ellipse around its view pixel. The ellipse has radius Size in pixels. Hit testing converts the
 * plot point to pixels and accepts a square of half-size Size around the same view pixel.
 */
#include "graph/KvGraphShapeBlob.h"

#include "graph/G32Interface.h"
#include "graph/KvGraphAxis.h"
#include "graph/KvGraphFrame.h"

#include <cmath>
#include <cstdlib>

namespace rir {

void TKvGraphShapeBlob::Draw(Bitmap32& bitmap, bool, TColor32)
{
    TKvCustomGraph* g = Graph();
    if (!g)
        return;
    // The ellipse centres on the view pixel, while the guides use the location.
    const TFixedPoint centre = FixedPoint(ViewX(), ViewY());
    constexpr TColor32 guide = 0xE1000000u;
    // A guide is drawn only for a finite coordinate.
    if (m_showVertLine && std::isfinite(LocationX()))
        g->DrawVertGuide(bitmap, grDotted, LocationX(), guide);
    if (m_showHorzLine && std::isfinite(LocationY()))
        g->DrawHorzGuide(bitmap, grDotted, LocationY(), guide);
    DrawShape(bitmap, centre);
}

void TKvGraphShapeBlob::DrawShape(Bitmap32& bitmap, TFixedPoint centre)
{
    // Size is a radius, so the ellipse spans twice Size.
    const TFixed r = Fixed(m_size);
    DrawEllipse(bitmap, FixedRect(centre.X - r, centre.Y - r, centre.X + r, centre.Y + r),
                SetAlpha(OpaqueColor32(clRed), 200), 15);
}

TKvGraphBlob* TKvGraphShapeBlob::HitTest(double x, double y)
{
    if (!Graph())
        return nullptr;
    const int px = XToPixel(x), py = YToPixel(y);
    // With Size 10 and view pixel (100, 100), a point at pixel (108, 91) hits. The long long
    // differences keep extreme pixel values from overflowing int.
    if (std::llabs((long long)ViewX() - px) <= m_size && std::llabs((long long)ViewY() - py) <= m_size)
        return this;
    return nullptr;
}

void TKvGraphShapeBlob::writeProperties(PropertyStream& out) const
{
    TKvGraphBlob::writeProperties(out);
    out.write(QStringLiteral("Size"), m_size);
    out.write(QStringLiteral("ShowVertLine"), m_showVertLine);
    out.write(QStringLiteral("ShowHorzLine"), m_showHorzLine);
}

void TKvGraphShapeBlob::readProperties(const PropertyStream& in)
{
    TKvGraphBlob::readProperties(in);
    m_size = in.read(QStringLiteral("Size"), 10).toInt();
    m_showVertLine = in.read(QStringLiteral("ShowVertLine"), false).toBool();
    m_showHorzLine = in.read(QStringLiteral("ShowHorzLine"), false).toBool();
}

} // namespace rir
