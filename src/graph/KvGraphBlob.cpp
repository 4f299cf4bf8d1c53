/*
 * Implements a movable point on a graph whose X and Y are kept within the graph's axis ranges and
 * optionally snapped to a grid or to tick pixels. Setting a coordinate, changing a snap setting,
 * nudging and move notifications all pass through ConstrainPosition, which reads the graph's two
 * axes. A move repaints the blob's layer, or its owning blob's, and asks the graph to update.
 * Selection and tracking are stored in the graph, not in the blob, so each query goes through
 * Graph().
 */
#include "graph/KvGraphBlob.h"

#include "graph/KvBlobGroup.h"
#include "graph/KvGraphAxis.h"
#include "graph/KvGraphFrame.h"
#include "graph/KvGraphShapeBlob.h"
#include "platform/bitmap/ImageBitmap32.h"
#include "utils/KvMath.h"

#include <cmath>

namespace rir {

namespace {

// Rounds to the nearest whole number, halves to even.
double roundEven(double v)
{
    // nearbyint follows the current rounding mode, which by default rounds halves to even: 2.5
    // gives 2 and 3.5 gives 4.
    return std::nearbyint(v);
}

// Snaps v on one axis: to the grid when the interval is set, else to the pixel of a tick.
void snapValue(double& v, double lo, double hi, double interval, double origin, bool toTicks, TKvGraphAxis& axis)
{
    // The negated test also catches NaN, which becomes lo; +infinity becomes hi on the next line.
    if (!(v >= lo))
        v = lo;
    if (v > hi)
        v = hi;
    if (std::fabs(interval) > 1e-8) {
        // Example with interval 0.5, origin 0.1 and v 1.37: 1.27 / 0.5 = 2.54 rounds to 3, giving
        // 1.6. GetSnapBounds makes lo and hi grid points, so the rounded value stays inside them.
        v = roundEven((v - origin) / interval) * interval + origin;
        return;
    }
    if (!toTicks)
        return;
    // Matching is by whole pixel. The first tick whose rounded pixel equals v's pixel gives its
    // exact value; with no match v keeps its clamped value.
    const int pixel = axis.ValueToPixel(v);
    for (const TKvGraphTick& t : axis.TickList().ticks())
        if (roundSat(FixedToFloat(axis.ValueToFixedPixel(t.Value))) == pixel) {
            v = t.Value;
            return;
        }
}

// An infinite value sits offset pixels past the axis end (positive) or before its start
// (negative); finitePixel is used only for finite values.
int infiniteView(double v, const TKvGraphAxis& axis, int offset, int finitePixel)
{
    if (std::isinf(v))
        return v > 0 ? axis.PixelEnd() + offset : axis.PixelStart() - offset;
    return finitePixel;
}

} // namespace

void TKvGraphBlob::SetLocationX(double v)
{
    // An equal value does nothing. The new X is constrained together with the current Y, so this
    // call can also rewrite Y.
    if (v == m_x)
        return;
    double y = m_y;
    ConstrainPosition(v, y);
    m_y = y;
    m_x = v;
    NotifyGraphChanged();
}

void TKvGraphBlob::SetLocationY(double v)
{
    if (v == m_y)
        return;
    double x = m_x;
    ConstrainPosition(x, v);
    m_x = x;
    m_y = v;
    NotifyGraphChanged();
}

int TKvGraphBlob::ViewX() const
{
    if (!Graph())
        return 0;
    // For an infinite coordinate 0 is passed instead of mapping it, since infiniteView ignores it.
    return infiniteView(m_x, GetXAxis(), InfinityOffset, std::isinf(m_x) ? 0 : XToPixel(m_x));
}

int TKvGraphBlob::ViewY() const
{
    if (!Graph())
        return 0;
    return infiniteView(m_y, GetYAxis(), InfinityOffset, std::isinf(m_y) ? 0 : YToPixel(m_y));
}

void TKvGraphBlob::setSnap(double& field, double v)
{
    // A new snap interval or origin re-constrains the current position and repaints, but does not
    // call NotifyGraphChanged.
    if (field == v)
        return;
    field = v;
    ConstrainPosition(m_x, m_y);
    InvalidateGraph();
}

void TKvGraphBlob::Draw(Bitmap32&, bool, TColor32)
{
}

double TKvGraphBlob::DistanceTo(int, int)
{
    return -1;
}

void TKvGraphBlob::SetVisible(bool v)
{
    // Hiding a selected blob also drops its selection.
    TKvGraphPart::SetVisible(v);
    if (!v && IsSelected())
        SetSelected(false);
}

void TKvGraphBlob::GetSnapBounds(double& minX, double& maxX, double& minY, double& maxY)
{
    TKvCustomGraph* g = Graph();
    if (!g)
        return;
    // With an interval set, the bounds shrink to the outermost grid points inside the axis range.
    // Example: axis -10..10, interval 3, origin 1 gives hi = floor(3)*3+1 = 10 and lo =
    // ceil(-3.67)*3+1 = -8. The 1e-8 slack keeps an end that is on the grid despite rounding.
    auto bounds = [](double& lo, double& hi, const TKvGraphAxis& axis, double interval, double origin) {
        if (std::fabs(interval) <= 1e-8)
            return;
        hi = std::floor((axis.Maximum() - origin) / interval + 1e-8) * interval + origin;
        lo = std::ceil((axis.Minimum() - origin) / interval - 1e-8) * interval + origin;
    };
    bounds(minX, maxX, g->AxisX(), m_snapIntervalX, m_snapOriginX);
    bounds(minY, maxY, g->AxisY(), m_snapIntervalY, m_snapOriginY);
}

void TKvGraphBlob::DoFocusGained()
{
    if (OnFocusGained)
        OnFocusGained(*this);
}

void TKvGraphBlob::DoFocusLost()
{
    if (OnFocusLost)
        OnFocusLost(*this);
}

TKvGraphBlob* TKvGraphBlob::HitTest(double, double)
{
    return nullptr;
}

void TKvGraphBlob::ConstrainPosition(double& x, double& y)
{
    TKvCustomGraph* g = Graph();
    if (!g)
        return;
    double minX = g->AxisX().Minimum(), maxX = g->AxisX().Maximum();
    double minY = g->AxisY().Minimum(), maxY = g->AxisY().Maximum();
    GetSnapBounds(minX, maxX, minY, maxY);
    snapValue(x, minX, maxX, m_snapIntervalX, m_snapOriginX, SnapToTicks, g->AxisX());
    snapValue(y, minY, maxY, m_snapIntervalY, m_snapOriginY, SnapToTicks, g->AxisY());
}

void TKvGraphBlob::Moved(TKvGraphBlobState state, double x, double y)
{
    // The OnMoved handler sees the already constrained position; only a position that differs from
    // the stored one is stored and redrawn.
    ConstrainPosition(x, y);
    if (OnMoved)
        OnMoved(*this, x, y, state);
    if (SameValueTol(x, m_x, 0) && SameValueTol(y, m_y, 0))
        return;
    m_x = x;
    m_y = y;
    TKvCustomGraph* g = Graph();
    // Only a keyboard nudge of the tracked blob moves the pointer, so the pointer stays on the
    // blob.
    if (g && g->TrackingBlob() == this && state == bsNudged)
        g->WarpPointer(QPoint(ViewX(), ViewY()));
    RedrawLayer();
}

void TKvGraphBlob::RedrawLayer()
{
    if (DisableRedraw)
        return;
    // A blob owned by another blob repaints through its owner's layer instead of its own.
    if (auto* ownerBlob = dynamic_cast<TKvGraphBlob*>(owner())) {
        ownerBlob->RedrawLayer();
        return;
    }
    if (!Layer)
        return;
    // The layer is cleared before Draw repaints it, and only then is the graph updated.
    Layer->clear(0x00FFFFFFu);
    Draw(*Layer, false, 0);
    InvalidateGraph();
}

void TKvGraphBlob::InvalidateGraph()
{
    if (TKvCustomGraph* g = Graph())
        g->update();
}

void TKvGraphBlob::SetSelected(bool v)
{
    TKvCustomGraph* g = Graph();
    if (!g || v == IsSelected())
        return;
    // The graph holds one selected blob; deselecting clears it only when this blob is the one
    // held.
    if (v)
        g->SetSelectedBlob(this);
    else if (g->SelectedBlob() == this)
        g->SetSelectedBlob(nullptr);
    g->Changed();
}

bool TKvGraphBlob::IsSelected() const
{
    TKvCustomGraph* g = Graph();
    return g && g->SelectedBlob() == this;
}

void TKvGraphBlob::SetTracking(bool v)
{
    TKvCustomGraph* g = Graph();
    if (!g || v == IsTracking())
        return;
    if (v)
        g->SetTrackingBlob(this);
    else if (g->TrackingBlob() == this)
        g->SetTrackingBlob(nullptr);
    g->Changed();
}

bool TKvGraphBlob::IsTracking() const
{
    TKvCustomGraph* g = Graph();
    return g && g->TrackingBlob() == this;
}

void TKvGraphBlob::Nudge(int dx, int dy)
{
    TKvCustomGraph* g = Graph();
    if (!g)
        return;
    // With a positive snap interval each step moves one interval; otherwise the pixel count is
    // converted to a value length. dy is negated, so the Y step runs opposite to the pixel
    // direction.
    const double stepX = m_snapIntervalX > 0 ? dx * m_snapIntervalX : XPixelLengthToValue(dx);
    const double stepY = m_snapIntervalY > 0 ? dy * m_snapIntervalY : YPixelLengthToValue(-dy);
    // An infinite coordinate moving toward the axis lands on its end: -infinity moving up lands on
    // the minimum, +infinity moving down on the maximum. Otherwise it stays infinite.
    auto next = [](double v, double step, const TKvGraphAxis& axis) {
        if (!std::isinf(v))
            return v + step;
        if (v < 0 && step > 0)
            return axis.Minimum();
        if (v > 0 && step < 0)
            return axis.Maximum();
        return v;
    };
    Moved(bsNudged, next(m_x, stepX, g->AxisX()), next(m_y, stepY, g->AxisY()));
}

void TKvGraphBlob::writeProperties(PropertyStream& out) const
{
    TKvGraphPart::writeProperties(out);
    out.write(QStringLiteral("LocationX"), m_x);
    out.write(QStringLiteral("LocationY"), m_y);
    out.write(QStringLiteral("SnapIntervalX"), m_snapIntervalX);
    out.write(QStringLiteral("SnapIntervalY"), m_snapIntervalY);
    out.write(QStringLiteral("SnapOriginX"), m_snapOriginX);
    out.write(QStringLiteral("SnapOriginY"), m_snapOriginY);
    out.write(QStringLiteral("SnapToTicks"), SnapToTicks);
    out.write(QStringLiteral("CanMove"), CanMove);
    out.write(QStringLiteral("StickyFocus"), StickyFocus);
    out.write(QStringLiteral("ShowCursor"), ShowCursor);
    out.write(QStringLiteral("DisableRedraw"), DisableRedraw);
    out.write(QStringLiteral("InfinityOffset"), InfinityOffset);
}

void TKvGraphBlob::readProperties(const PropertyStream& in)
{
    TKvGraphPart::readProperties(in);
    // Absent numbers read as 0 and flags take the given defaults; the location is stored without
    // ConstrainPosition.
    auto d = [&](const char* n) { return in.read(QLatin1String(n), 0.0).toDouble(); };
    auto b = [&](const char* n, bool def) { return in.read(QLatin1String(n), def).toBool(); };
    m_x = d("LocationX");
    m_y = d("LocationY");
    m_snapIntervalX = d("SnapIntervalX");
    m_snapIntervalY = d("SnapIntervalY");
    m_snapOriginX = d("SnapOriginX");
    m_snapOriginY = d("SnapOriginY");
    SnapToTicks = b("SnapToTicks", false);
    CanMove = b("CanMove", true);
    StickyFocus = b("StickyFocus", false);
    ShowCursor = b("ShowCursor", false);
    DisableRedraw = b("DisableRedraw", false);
    InfinityOffset = in.read(QStringLiteral("InfinityOffset"), 10).toInt();
}

void RegisterGraphBlobClasses()
{
    // The static's initializer runs once, so repeated calls register each class once.
    static const bool done = [] {
        RegisterClass<TKvGraphBlob>();
        RegisterClass<TKvGraphShapeBlob>();
        RegisterClass<TKvBlobGroup>();
        return true;
    }();
    (void)done;
}

} // namespace rir
