#include "platform/bitmap/Bitmap32.h"

#include "platform/Exception.h"

#include <algorithm>
#include <cmath>

namespace rir {

void Bitmap32::setSize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width > MaxSide || height > MaxSide || (long long)width * height > MaxArea)
        throw Exception(QStringLiteral("Bitmap size out of range (%1 x %2)").arg(width).arg(height));
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    resized();
}

void Bitmap32::setStipple(std::vector<TColor32> pattern)
{
    m_stipple = std::move(pattern);
    m_stippleCounter = 0;
}

void Bitmap32::lineToFSP(TFixedPoint p, bool includeEnd)
{
    lineFSP(m_penPos, p, includeEnd);
    m_penPos = p;
}

void Bitmap32::lineFS(TFixedPoint a, TFixedPoint b, TColor32 color, bool includeEnd)
{
    if (a == b && !includeEnd)
        return;
    line(a, b, color, includeEnd);
}

// The stipple advances by one entry per pixel step along the line's major axis and carries
// its fractional position over to the next stippled line. Runs of one colour become single
// line pieces; gaps are skipped.
void Bitmap32::lineFSP(TFixedPoint a, TFixedPoint b, bool includeEnd)
{
    const std::size_t n = m_stipple.size();
    if (n == 0) {
        lineFS(a, b, m_penColor, includeEnd);
        return;
    }
    const double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y;
    const double steps = std::max(std::fabs(dx), std::fabs(dy)) / FixedOne;
    if (!(steps > 0)) {
        if (includeEnd) {
            const TColor32 c = m_stipple[std::size_t(std::fmod(m_stippleCounter, double(n)))];
            if (AlphaComponent(c) != 0)
                line(a, b, c, true);
        }
        return;
    }
    const bool solid = std::all_of(m_stipple.begin(), m_stipple.end(), [&](TColor32 c) { return c == m_stipple[0]; });
    if (solid) {
        if (AlphaComponent(m_stipple[0]) != 0)
            line(a, b, m_stipple[0], includeEnd);
        m_stippleCounter = std::fmod(m_stippleCounter + steps, double(n));
        return;
    }
    // Walk the runs. The counter lives in [0, n); a run ends where the counter reaches the next
    // whole entry whose colour differs. Only the part of the line within a pixel of the surface
    // is walked; the counter still advances over the whole line.
    double pos = 0; // pixel steps done along this line
    double counter = m_stippleCounter;
    auto pointAt = [&](double s) {
        const double t = s / steps;
        return TFixedPoint{roundSat(a.X + dx * t), roundSat(a.Y + dy * t)};
    };
    double t0 = 0, t1 = 1;
    {
        const double margin = 2.0 * FixedOne;
        const double lo[2] = {-margin, -margin};
        const double hi[2] = {double(width()) * FixedOne + margin, double(height()) * FixedOne + margin};
        const double p0[2] = {double(a.X), double(a.Y)}, d[2] = {dx, dy};
        for (int k = 0; k < 2; ++k) {
            if (d[k] == 0) {
                if (p0[k] < lo[k] || p0[k] > hi[k])
                    t0 = 2; // wholly outside
                continue;
            }
            double ta = (lo[k] - p0[k]) / d[k], tb = (hi[k] - p0[k]) / d[k];
            if (ta > tb)
                std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
        }
    }
    if (t0 >= t1) {
        m_stippleCounter = std::fmod(counter + steps, double(n));
        return;
    }
    const double endSteps = t1 >= 1 ? steps : std::min(std::ceil(t1 * steps), steps);
    if (t0 > 0) {
        pos = std::floor(t0 * steps);
        counter = std::fmod(counter + pos, double(n));
    }
    const double total = steps;
    while (pos < endSteps) {
        std::size_t idx = std::size_t(counter) % n;
        const TColor32 c = m_stipple[idx];
        // Extend the run over following entries of the same colour.
        double runEnd = std::floor(counter) + 1 - counter; // steps to the next entry
        std::size_t k = idx;
        for (std::size_t guard = 0; guard < n; ++guard) {
            k = (k + 1) % n;
            if (m_stipple[k] != c)
                break;
            runEnd += 1;
        }
        const double len = std::min(runEnd, endSteps - pos);
        const bool last = pos + len >= total;
        if (AlphaComponent(c) != 0)
            line(pointAt(pos), last ? b : pointAt(pos + len), c, last && includeEnd);
        pos += len;
        counter = std::fmod(counter + len, double(n));
        const double whole = std::round(counter);
        if (std::fabs(counter - whole) < 1e-9)
            counter = whole >= double(n) ? 0 : whole;
    }
    m_stippleCounter = std::fmod(counter + (total - pos), double(n));
}

} // namespace rir
