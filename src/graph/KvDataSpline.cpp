/*
 * Stores points in parallel x and y arrays that grow in GrowBy steps, with m_count entries in use,
 * and evaluates a cubic spline y(x) through them. Adding points, sorting or changing the kind
 * marks the data dirty. Evaluate then recomputes lazily: it checks whether x and y are monotone
 * and builds coefficients for y over x and for x over y. A cached segment index makes runs of
 * nearby evaluations cheap.
 */
#include "graph/KvDataSpline.h"

#include "graph/KvObjectList.h"
#include "utils/KvMath.h"

#include <cmath>
#include <limits>
#include <utility>

namespace rir {

namespace {

constexpr double Tiny = 1e-12;

} // namespace

void TKvDataSpline::AddPoint(const TKvGraphPt& p)
{
    // Capacity grows by GrowBy at a time; entries past m_count are unused.
    if (m_count >= int(m_x.size())) {
        m_x.resize(m_x.size() + GrowBy);
        m_y.resize(m_y.size() + GrowBy);
    }
    m_x[std::size_t(m_count)] = p.X;
    m_y[std::size_t(m_count)] = p.Y;
    ++m_count;
    m_dirty = true;
}

TKvGraphPt TKvDataSpline::GetPoint(int index) const
{
    // Index checks use m_count, not the capacity.
    if (index < 0 || index >= m_count)
        RaiseListIndexError(index);
    return {m_x[std::size_t(index)], m_y[std::size_t(index)]};
}

void TKvDataSpline::SetSplineKind(int kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    m_dirty = true;
}

void TKvDataSpline::SortPoints()
{
    // A shell sort whose gap starts at (n-1)/2 and halves each pass. It orders by ascending x, and
    // x values within 1e-8 are ordered by y. Each insertion walks back by gap and stops at the
    // first pair already in order; for n = 5 the gaps are 2 and 1.
    for (int gap = (m_count - 1) >> 1; gap > 0; gap >>= 1) {
        for (int i = 0; i <= m_count - 1 - gap; ++i) {
            for (int j = i; j >= 0; j -= gap) {
                const std::size_t a = std::size_t(j), b = std::size_t(j + gap);
                const bool equalX = std::fabs(m_x[a] - m_x[b]) <= 1e-8;
                if ((equalX && m_y[a] > m_y[b]) || (!equalX && m_x[a] > m_x[b])) {
                    std::swap(m_x[a], m_x[b]);
                    std::swap(m_y[a], m_y[b]);
                } else {
                    break;
                }
            }
        }
    }
    m_dirty = true;
}

void TKvDataSpline::ComputeCoefficients(const std::vector<double>& u, const std::vector<double>& v,
                                        TKvSplineCoefArray& coef, bool& degenerate, bool& allDegenerate) const
{
    const int n = m_count;
    degenerate = false;
    allDegenerate = false;
    // No points give no coefficients; one point gives a constant A.
    if (n < 1) {
        coef.clear();
        return;
    }
    coef.assign(std::size_t(n), {});
    if (n < 2) {
        coef[0].A = v[0];
        return;
    }
    std::vector<double> h(std::size_t(n - 1));
    int degenerateCount = 0;
    for (int i = 0; i + 1 < n; ++i) {
        h[std::size_t(i)] = u[std::size_t(i + 1)] - u[std::size_t(i)];
        if (std::fabs(h[std::size_t(i)]) <= Tiny)
            ++degenerateCount;
    }
    // Repeated x values produce steps instead of a spline. Example: h = [1, 0, 2] gives B = 1e10,
    // -1e10, -1e10, 1e10.
    if (degenerateCount > 0) {
        // Steep steps: slope 1e10 that turns at every proper interval and keeps its sign
        // across a degenerate one.
        degenerate = true;
        allDegenerate = degenerateCount == n - 1;
        coef[0].A = v[0];
        coef[0].B = 1e10;
        for (int i = 1; i < n; ++i) {
            coef[std::size_t(i)].A = v[std::size_t(i)];
            const double prev = coef[std::size_t(i - 1)].B;
            coef[std::size_t(i)].B = std::fabs(h[std::size_t(i - 1)]) <= Tiny ? prev : -prev;
        }
        return;
    }
    // The tridiagonal system of the c values (half the second derivatives), rows 0..n-2.
    const int rows = n - 1;
    std::vector<double> D(std::size_t(rows), 0), U(std::size_t(rows), 0), L(std::size_t(rows), 0),
        R(std::size_t(rows), 0), S(std::size_t(n), 0);
    // Row 0 forces c0 = 0, and S[n-1] is never written and stays 0, so both ends have zero
    // curvature.
    D[0] = 1;
    for (int i = 1; i <= n - 2; ++i) {
        const std::size_t k = std::size_t(i);
        D[k] = 2 * (h[k - 1] + h[k]);
        U[k] = h[k];
        L[k] = h[k - 1];
        R[k] = 3 * ((v[k + 1] - v[k]) / h[k] - (v[k] - v[k - 1]) / h[k - 1]);
    }
    // Forward elimination without pivoting; a tiny pivot gives multiplier 0 and leaves the row as
    // it is.
    for (int i = 0; i + 1 < rows; ++i) {
        const std::size_t k = std::size_t(i);
        const double m = std::fabs(D[k]) <= Tiny ? 0 : L[k + 1] / D[k];
        if (std::fabs(m) > 1e-20) {
            L[k + 1] = m;
            D[k + 1] -= m * U[k];
            R[k + 1] -= m * R[k];
        } else {
            L[k + 1] = 0;
        }
    }
    const std::size_t last = std::size_t(rows - 1);
    // Back substitution; any tiny pivot yields c = 0 instead of dividing.
    S[last] = std::fabs(D[last]) <= Tiny ? 0 : R[last] / D[last];
    for (int i = rows - 2; i >= 0; --i) {
        const std::size_t k = std::size_t(i);
        S[k] = std::fabs(D[k]) <= Tiny ? 0 : (R[k] - U[k] * S[k + 1]) / D[k];
    }
    for (int i = 0; i <= n - 2; ++i) {
        coef[std::size_t(i)].A = v[std::size_t(i)];
        coef[std::size_t(i)].C = S[std::size_t(i)];
    }
    // b0 = Δv/h − h(2c0 + c1)/3, then b_k = b_{k-1} + (c_{k-1} + c_k)h_{k-1} and d = (c_{k+1} −
    // c_k)/(3h). The final entry keeps zero coefficients.
    coef[0].B = (v[1] - v[0]) / h[0] - (2 * S[0] + S[1]) * h[0] / 3;
    for (int i = 1; i <= n - 2; ++i) {
        const std::size_t k = std::size_t(i);
        coef[k].B = coef[k - 1].B + (coef[k - 1].C + coef[k].C) * h[k - 1];
        coef[k - 1].D = (coef[k].C - coef[k - 1].C) / (3 * h[k - 1]);
    }
    const std::size_t k = std::size_t(n - 2);
    coef[k].D = (S[std::size_t(n - 1)] - coef[k].C) / (3 * h[k]);
}

void TKvDataSpline::Recompute()
{
    m_dirty = false;
    m_lastSegment = -1;
    const std::size_t n = std::size_t(m_count);
    std::vector<double> xs(m_x.begin(), m_x.begin() + std::ptrdiff_t(n));
    std::vector<double> ys(m_y.begin(), m_y.begin() + std::ptrdiff_t(n));
    auto monotone = [&](const std::vector<double>& a, bool& rising) {
        // Only rising values are checked: falling ones are accepted as they come.
        rising = n > 0 && a[n - 1] > a[0];
        for (std::size_t i = 1; rising && i < n; ++i)
            if (a[i - 1] > a[i])
                return false;
        return true;
    };
    m_xMonotone = monotone(xs, m_xRising);
    m_yMonotone = monotone(ys, m_yRising);
    if (m_xMonotone)
        ComputeCoefficients(xs, ys, m_coef, m_degenerate, m_allDegenerate);
    else
        m_coef.clear();
    if (m_yMonotone)
        ComputeCoefficients(ys, xs, m_coefYX, m_degenerateYX, m_allDegenerateYX);
    else
        m_coefYX.clear();
}

bool TKvDataSpline::Brackets(int k, double x) const
{
    const double a = m_x[std::size_t(k)], b = m_x[std::size_t(k + 1)];
    // The interval is half-open in the direction of travel, so a point equal to a segment's start
    // belongs to that segment.
    return m_xRising ? (a <= x && x < b) : (a >= x && x > b);
}

int TKvDataSpline::FindSegment(double x)
{
    int found = -1;
    const int lastSeg = m_count - 2;
    // The cached segment and its two neighbours are tried before the binary search.
    if (m_lastSegment >= 0 && m_lastSegment <= lastSeg) {
        if (Brackets(m_lastSegment, x))
            found = m_lastSegment;
        else if (m_lastSegment + 1 <= lastSeg && Brackets(m_lastSegment + 1, x))
            found = m_lastSegment + 1;
        else if (m_lastSegment - 1 >= 0 && Brackets(m_lastSegment - 1, x))
            found = m_lastSegment - 1;
    }
    if (found < 0) {
        if (m_count < 2)
            return -1;
        int lo = 0, hi = lastSeg;
        for (;;) {
            // A point outside every bracket ends at an end segment, whose cubic is then
            // extrapolated.
            if (lo >= hi) {
                found = hi;
                break;
            }
            const int mid = (lo + hi) / 2;
            if (Brackets(mid, x)) {
                found = mid;
                break;
            }
            const bool below = m_xRising ? x < m_x[std::size_t(mid)] : x > m_x[std::size_t(mid)];
            if (below)
                hi = mid;
            else
                lo = mid + 1;
        }
    }
    // Steps back over segments whose start x equals the previous point's x, per SameValue, so
    // repeated x values resolve to the earliest segment.
    while (found > 0 && SameValue(m_x[std::size_t(found - 1)], m_x[std::size_t(found)]))
        --found;
    m_lastSegment = found;
    return found;
}

double TKvDataSpline::Evaluate(double x)
{
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    if (m_dirty)
        Recompute();
    // NaN when x is not monotone or there are fewer than two points.
    if (!m_xMonotone || m_count < 2)
        return NaN;
    const std::size_t last = std::size_t(m_count - 1);
    // The last point has no segment of its own, so its y is returned exactly.
    if (SameValue(x, m_x[last]))
        return m_y[last];
    const int k = FindSegment(x);
    if (k < 0 || k >= m_count)
        return NaN;
    const TKvSplineCoef& c = m_coef[std::size_t(k)];
    const double t = x - m_x[std::size_t(k)];
    // Horner form; for example A=1, B=2, C=D=0 at t=0.5 gives 2.
    return c.A + t * (c.B + t * (c.C + t * c.D));
}

} // namespace rir
