/*
 * Sets the point cursor's size, guide lines and tracking from its mode, the arrow option, the
 * number-line flag and whether the graph has it selected. It draws the cursor as a disc, a
 * gold-ringed dot or arrow heads. The mode and arrow setters and both focus changes rerun
 * UpdateAppearance, which ends by notifying the graph. On a number line, the snap bounds and the
 * position constraint keep y at 0 and let x go one 10-pixel margin past either end of the axis.
 */
#include "graph/TDXXYPointCursor.h"

#include "graph/G32Interface.h"
#include "graph/KvGRUtils.h"
#include "graph/KvGraphFrame.h"

namespace rir {

namespace {
constexpr TColor32 CursorGrey = Color32(153, 153, 153, 255);
constexpr TColor32 Gold = Color32(255, 203, 90, 255);
constexpr TColor32 ArrowOutline = Color32(49, 97, 206, 255);
constexpr TColor32 Black = Color32(0, 0, 0, 255);
} // namespace

TTDXXYPointCursor* TTDXXYPointCursor::Create(TKvCustomGraph* graph)
{
    auto* c = Component::create<TTDXXYPointCursor>(graph);
    c->UpdateAppearance();
    return c;
}

void TTDXXYPointCursor::SetMode(int mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    UpdateAppearance();
}

void TTDXXYPointCursor::SetArrowMarker(bool on)
{
    if (on == m_arrowMarker)
        return;
    m_arrowMarker = on;
    UpdateAppearance();
}

bool TTDXXYPointCursor::IsGraphSelected() const
{
    TKvCustomGraph* g = Graph();
    return g && g->SelectedBlob() == this;
}

void TTDXXYPointCursor::UpdateAppearance()
{
    // Guides and tracking are cleared first, so only the branch taken turns them on; a mode other
    // than 0 or 1 keeps its size and shows no guides.
    SetShowVertLine(false);
    SetShowHorzLine(false);
    SetTracking(false);
    if (m_mode == 0) {
        StickyFocus = true;
        if (m_arrowMarker) {
            // Arrow heads are larger on a number line (12) than on a graph (8).
            SetSize(NumberLine ? 12 : 8);
        } else {
            SetSize(3);
            SetShowVertLine(!NumberLine);
            SetShowHorzLine(!NumberLine);
            SetTracking(true);
        }
    } else if (m_mode == 1) {
        StickyFocus = true;
        // The selection is read from the graph here, which is why gaining or losing focus reruns
        // this.
        if (IsGraphSelected()) {
            SetSize(5);
            const bool guides = !m_arrowMarker && !NumberLine;
            SetShowVertLine(guides);
            SetShowHorzLine(guides);
        } else {
            SetSize(3);
        }
    }
    NotifyGraphChanged();
}

void TTDXXYPointCursor::DoFocusGained()
{
    UpdateAppearance();
    TKvGraphShapeBlob::DoFocusGained();
}

void TTDXXYPointCursor::DoFocusLost()
{
    UpdateAppearance();
    TKvGraphShapeBlob::DoFocusLost();
}

double TTDXXYPointCursor::EndMargin() const
{
    TKvCustomGraph* g = Graph();
    // Without a graph the margin is 0; if 10 pixels cover 0.5 on the axis, the margin is 0.5.
    return g ? g->AxisX().PixelLengthToValue(10) : 0;
}

void TTDXXYPointCursor::GetSnapBounds(double& minX, double& maxX, double& minY, double& maxY)
{
    TKvCustomGraph* g = Graph();
    if (!NumberLine || !g) {
        TKvGraphShapeBlob::GetSnapBounds(minX, maxX, minY, maxY);
        return;
    }
    const double m = EndMargin();
    minX = g->AxisX().Minimum() - m;
    maxX = g->AxisX().Maximum() + m;
    minY = maxY = 0;
}

void TTDXXYPointCursor::ConstrainPosition(double& x, double& y)
{
    TKvCustomGraph* g = Graph();
    // The 1e-8 tolerance sends an x that equals an end, up to rounding, on to the base constraint.
    // On an axis from 0 to 10, x = -0.3 becomes minus the margin with y 0, and the base constraint
    // is skipped.
    if (NumberLine && g) {
        // A point beyond either end of the line sits 10 pixels past that end, unsnapped.
        if (x < g->AxisX().Minimum() - 1e-8) {
            x = g->AxisX().Minimum() - EndMargin();
            y = 0;
            return;
        }
        if (x > g->AxisX().Maximum() + 1e-8) {
            x = g->AxisX().Maximum() + EndMargin();
            y = 0;
            return;
        }
    }
    TKvGraphShapeBlob::ConstrainPosition(x, y);
}

void TTDXXYPointCursor::DrawShape(Bitmap32& bitmap, TFixedPoint centre)
{
    if (m_mode == 0) {
        if (m_arrowMarker)
            DrawArrowMarker(bitmap, centre);
        else
            DrawSymbol(bitmap, grCircle, centre.X, centre.Y, CursorGrey, CursorGrey, true, Size());
    } else if (IsGraphSelected()) {
        // The selected dot is a gold disc of Size with a black disc two smaller drawn over it,
        // which leaves a gold ring.
        DrawSymbol(bitmap, grCircle, centre.X, centre.Y, Gold, Gold, true, Size());
        DrawSymbol(bitmap, grCircle, centre.X, centre.Y, Black, Black, true, Size() - 2);
    } else {
        DrawSymbol(bitmap, grCircle, centre.X, centre.Y, Black, Black, true, Size());
    }
}

void TTDXXYPointCursor::DrawArrowMarker(Bitmap32& bitmap, TFixedPoint centre)
{
    const TFixed x = centre.X, y = centre.Y;
    const TFixed f = Fixed(Size());
    const TFixed b = f / 2;
    constexpr TFixed one = FixedOne;
    // Each triangle points at the centre from one side. Its tip lies b minus one pixel from the
    // centre, and its base lies f away, reaching b plus one pixel on each side. With Size 8, the
    // top tip is 3 pixels above the centre and the base is 8 above and 10 pixels wide.
    const TArrayOfFixedPoint triangles[4] = {
        {{x, y - b + one}, {x - b - one, y - f}, {x + b + one, y - f}},
        {{x, y + b - one}, {x + b + one, y + f}, {x - b - one, y + f}},
        {{x + b - one, y}, {x + f, y - b - one}, {x + f, y + b + one}},
        {{x - b + one, y}, {x - f, y - b - one}, {x - f, y + b + one}},
    };
    // A number line shows only the first triangle, the one above pointing down.
    const int count = NumberLine ? 1 : 4;
    for (int i = 0; i < count; ++i) {
        // The gold pass comes first, so the outline-colour pass is drawn over it.
        DrawFixedPolyline(bitmap, triangles[i], Gold, 5, true, pfAlternate);
        DrawFixedPolyline(bitmap, triangles[i], ArrowOutline, 3, true, pfAlternate);
    }
}

} // namespace rir
