// A piecewise-cubic interpolating spline y = f(x) through a list of data points: the natural
// cubic spline (second derivative 0 at both ends). Coefficients are computed lazily on the
// first evaluation after a change; evaluation tries the segment of the previous evaluation
// and its neighbours first, so sweeping x in order costs constant time per value. Points with
// equal x make the curve a run of steep steps instead of failing.
#pragma once

#include "graph/KvGraphPt.h"

#include <vector>

namespace rir {

struct TKvSplineCoef {
    double A = 0, B = 0, C = 0, D = 0;
};
using TKvSplineCoefArray = std::vector<TKvSplineCoef>;

class TKvDataSpline {
public:
    static constexpr int GrowBy = 10;

    void AddPoint(const TKvGraphPt& p);
    int Count() const { return m_count; }
    // The stored point; EListError outside 0..Count-1.
    TKvGraphPt GetPoint(int index) const;
    // 0 (natural) is the only kind with its own end conditions; the others (1 to 5) are kept
    // but computed as kind 0.
    int SplineKind() const { return m_kind; }
    void SetSplineKind(int kind);
    // Orders the points by x, equal x (within 1e-8) by y. Fewer than three stay as they are.
    void SortPoints();
    // The value at x; NaN when the x values are not monotone or there are fewer than two
    // points. Left of the first and right of the last point the end cubics are extended.
    double Evaluate(double x);

    // Read after an evaluation.
    bool XMonotone() const { return m_xMonotone; }
    bool XRising() const { return m_xRising; }
    bool HasDegenerateIntervals() const { return m_degenerate; }
    const TKvSplineCoefArray& Coefficients() const { return m_coef; }

private:
    void Recompute();
    void ComputeCoefficients(const std::vector<double>& u, const std::vector<double>& v, TKvSplineCoefArray& coef,
                             bool& degenerate, bool& allDegenerate) const;
    bool Brackets(int k, double x) const;
    int FindSegment(double x);

    TKvSplineCoefArray m_coef;
    TKvSplineCoefArray m_coefYX; // x as a function of y; kept for completeness
    std::vector<double> m_x;
    std::vector<double> m_y;
    int m_count = 0;
    int m_kind = 0;
    bool m_dirty = true;
    bool m_xMonotone = false;
    bool m_yMonotone = false;
    bool m_xRising = false;
    bool m_yRising = false;
    int m_lastSegment = -1;
    bool m_degenerate = false;
    bool m_allDegenerate = false;
    bool m_degenerateYX = false;
    bool m_allDegenerateYX = false;
};

} // namespace rir
