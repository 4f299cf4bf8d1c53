/*
 * Converts figure coordinates and sizes to device pixels and back. All three conversions share one
 * pair of scale factors. Results are rounded to int, and the y axis is flipped against the
 * window's top.
 */
#include "figures/ViewPort.h"

#include <cmath>
#include <limits>

namespace rir {

namespace {

// Rounds half to even; false when the result is not a finite int.
bool toInt(double v, long long& out)
{
    if (!std::isfinite(v))
        return false;
    const double r = std::nearbyint(v);
    if (r < double(std::numeric_limits<int>::min()) || r > double(std::numeric_limits<int>::max()))
        return false;
    out = (long long)r;
    return true;
}

bool fitsInt(long long v)
{
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

} // namespace

bool TViewPort::factors(double& fx, double& fy) const
{
    // A world size that is zero or not finite gives no factors, and the callers then return their
    // zero result.
    if (WorldWidth == 0 || WorldHeight == 0 || !std::isfinite(WorldWidth) || !std::isfinite(WorldHeight))
        return false;
    fx = WindowWidth / WorldWidth;
    fy = WindowHeight / WorldHeight;
    // Isotropic mode uses the smaller factor on both axes so the figure keeps its shape. A 200 x
    // 100 window over a 10 x 10 world gives 20 and 10, and both become 10.
    if (Mode == ISOTROPIC)
        fx = fy = std::min(fx, fy);
    return std::isfinite(fx) && std::isfinite(fy);
}

QPoint TViewPort::WorldToDevice(double x, double y) const
{
    double fx, fy;
    long long px, py;
    if (!factors(fx, fy) || !toInt((x - WorldLeft) * fx + WindowLeft, px) || !toInt((y - WorldBottom) * fy, py))
        return {};
    // The flip: world y at WorldBottom lands on WindowTop + WindowHeight, the window's bottom
    // edge.
    const long long dy = (long long)WindowTop + WindowHeight - py;
    if (!fitsInt(dy))
        return {};
    return QPoint(int(px), int(dy));
}

QPoint TViewPort::WorldToDeviceSize(double w, double h) const
{
    double fx, fy;
    long long pw, ph;
    if (!factors(fx, fy) || !toInt(w * fx, pw) || !toInt(h * fy, ph) || !fitsInt(-ph))
        return {};
    // The height is negated because device y grows downwards.
    return QPoint(int(pw), int(-ph));
}

void TViewPort::DeviceToWorldSize(int w, int h, double& ww, double& wh) const
{
    double fx, fy;
    ww = wh = 0;
    if (!factors(fx, fy) || fx == 0 || fy == 0)
        return;
    ww = w / fx;
    wh = -h / fy;
}

} // namespace rir
