/*
 * Draws a curve whose points come from callbacks and keeps each sample's pixel for hit testing.
 * GetRange chooses the parameter range and sample count. Draw walks evenly spaced parameters,
 * calling the value handler through EvaluateAt and extending one pen path. Gaps in the domain and
 * suspected poles trigger extra evaluations through ExtraEvaluate. Those extra evaluations draw on
 * an evaluation budget and a time limit, both held in a DrawState that every helper of one drawing
 * shares. RecordArrowPoint keeps the first two and the latest two points drawn, so DrawArrowHeads
 * can orient heads at both ends.
 */
#include "graph/KvGraphFunction.h"

#include "graph/KvGraphAxis.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <algorithm>
#include <array>
#include <cmath>

namespace rir {

// State of one drawing, created by Draw and passed to every helper; the axes must be set before
// FixedOf is used.
struct TKvGraphFunction::DrawState {
    Bitmap32* bitmap = nullptr;
    // The graph's axes, found once for the whole drawing rather than for every point.
    const TKvGraphAxis* axisX = nullptr;
    const TKvGraphAxis* axisY = nullptr;
    TColor32 penColor = 0;
    double s0 = 0; // the previous segment's slope
    // Slots 0 and 1 hold the first two recorded points; once four have arrived, slots 2 and 3 hold
    // the latest two.
    std::array<TFixedPoint, 4> arrows{};
    int arrowCount = 0;
    // Extra evaluations still allowed; Draw sets this to ExtraEvaluationsBase plus
    // ExtraEvaluationsPerSample times the sample count.
    int extraLeft = 0;
    QElapsedTimer timer;
    // Once set, neither Draw's samples nor ExtraEvaluate call the value handler again.
    bool outOfTime = false;
};

namespace {

bool finitePt(const TKvGraphPt& p)
{
    return std::isfinite(p.X) && std::isfinite(p.Y);
}

} // namespace

// Starts unbounded with 100 samples and lets OnGetFuncRange narrow both. For f(x) and f(y), the
// range is clipped to the axis and the count becomes one sample per pixel spanned. For example,
// ends mapping to pixels 40 and 440 give 401 samples, capped at MaxSamples.
void TKvGraphFunction::GetRange(double& min, double& max, int& n)
{
    min = -INFINITY;
    max = INFINITY;
    n = 100;
    if (OnGetFuncRange)
        OnGetFuncRange(*this, min, max, n);
    // A parametric range is kept as the handler gave it; if either end stays infinite, Draw draws
    // nothing.
    if (m_functionType == ftFofT) {
        n = std::min(n, MaxSamples);
        return;
    }
    const TKvGraphAxis& axis = m_functionType == ftFofX ? GetXAxis() : GetYAxis();
    min = std::max(min, axis.Minimum());
    max = std::min(max, axis.Maximum());
    // The subtraction is done in long long, so wide spans cannot overflow int, and llabs makes a
    // reversed axis count positively.
    const long long span = std::llabs((long long)axis.ValueToPixel(max) - axis.ValueToPixel(min));
    n = int(std::min<long long>(span + 1, MaxSamples));
}

bool TKvGraphFunction::EvaluateAt(double t, TKvGraphPt& pt)
{
    // Counts every call, extra evaluations included.
    ++m_evaluations;
    pt = {};
    // The known coordinate is filled in beforehand, so an f(x) handler need only set Y.
    if (m_functionType == ftFofX)
        pt.X = t;
    else if (m_functionType == ftFofY)
        pt.Y = t;
    if (!OnGetFuncValue)
        return false;
    try {
        // A point that is not a number or infinite has no pixel: the function is undefined there.
        return OnGetFuncValue(*this, t, pt) && finitePt(pt);
    } catch (...) {
        // A handler that throws makes the point undefined rather than ending the drawing.
        return false;
    }
}

bool TKvGraphFunction::ExtraEvaluate(DrawState& s, double t, TKvGraphPt& pt)
{
    // With the budget spent or the time up, reports undefined and clears pt without calling the
    // handler.
    if (s.extraLeft <= 0 || s.outOfTime) {
        pt = {};
        return false;
    }
    --s.extraLeft;
    const bool ok = EvaluateAt(t, pt);
    // The clock is checked after each call, so one slow call can exceed the budget once but no
    // further calls follow.
    if (s.timer.elapsed() >= EvaluationTimeBudgetMs)
        s.outOfTime = true;
    return ok;
}

TFixedPoint TKvGraphFunction::FixedOf(const DrawState& s, const TKvGraphPt& p)
{
    return {s.axisX->ValueToFixedPixel(p.X), s.axisY->ValueToFixedPixel(p.Y)};
}

// Does nothing unless at least one arrow head is wanted.
void TKvGraphFunction::RecordArrowPoint(DrawState& s, const TKvGraphPt& p)
{
    if (!m_arrowBegin && !m_arrowEnd)
        return;
    const TFixedPoint f = FixedOf(s, p);
    if (s.arrowCount < 4) {
        s.arrows[std::size_t(s.arrowCount++)] = f;
        return;
    }
    // Keeps slots 0 and 1 fixed as the start and shifts the end pair along.
    s.arrows[2] = s.arrows[3];
    s.arrows[3] = f;
}

// Fills the unused slots so each head has a direction pair. With one point, all four slots are
// equal. With two, the end pair copies the start pair. With three, the slots become p0, p1, p1,
// p2.
void TKvGraphFunction::DrawArrowHeads(DrawState& s)
{
    auto& a = s.arrows;
    switch (s.arrowCount) {
    case 0:
        return;
    case 1:
        a[1] = a[2] = a[3] = a[0];
        break;
    case 2:
        a[2] = a[0];
        a[3] = a[1];
        break;
    case 3:
        a[3] = a[2];
        a[2] = a[1];
        break;
    default:
        break;
    }
    // The begin head points from the second point back to the first; the end head points from the
    // second-to-last point to the last.
    if (m_arrowBegin)
        DrawArrowHead(*s.bitmap, a[1], a[0], s.penColor, 10);
    if (m_arrowEnd)
        DrawArrowHead(*s.bitmap, a[2], a[3], s.penColor, 10);
}

TKvGraphPt TKvGraphFunction::BisectEdge(DrawState& s, double defined, double undefined, TKvGraphPt edge)
{
    // The tolerance is relative to the larger magnitude, with a floor of 1e-9. For example,
    // defined 2 and undefined 3 give a tolerance of 3e-9, which the gap of 1 falls below after 29
    // halvings, unless the budget runs out first.
    const double tol = std::max(std::max(std::fabs(defined), std::fabs(undefined)) * 1e-9, 1e-9);
    TKvGraphPt q;
    for (int i = 0; i < 50 && std::fabs(defined - undefined) > tol && s.extraLeft > 0 && !s.outOfTime; ++i) {
        const double m = (defined + undefined) / 2;
        if (ExtraEvaluate(s, m, q)) {
            defined = m;
            edge = q;
        } else {
            undefined = m;
        }
    }
    return edge;
}

void TKvGraphFunction::BisectDomainStart(DrawState& s, double t0, double t, const TKvGraphPt& p)
{
    // The curve resumes after a gap: t is defined and t0 is not, so the path starts at the found
    // edge and runs to p.
    const TKvGraphPt e = BisectEdge(s, t, t0, p);
    const TFixedPoint fp = FixedOf(s, p);
    s.bitmap->moveToF(FixedOf(s, e));
    LineToIfMoved(*s.bitmap, fp.X, fp.Y);
    RecordArrowPoint(s, e);
    RecordArrowPoint(s, p);
}

void TKvGraphFunction::BisectDomainEnd(DrawState& s, double t0, double t, const TKvGraphPt& p0)
{
    // The domain ends between the defined t0 and the undefined t, so the line runs on to the edge.
    const TKvGraphPt e = BisectEdge(s, t0, t, p0);
    const TFixedPoint fe = FixedOf(s, e);
    LineToIfMoved(*s.bitmap, fe.X, fe.Y);
    RecordArrowPoint(s, e);
}

// Treats the segment p0–p1 as crossing a pole when its slope has the opposite sign to the previous
// slope, while points just before p0 and just after p1 slope the same way. For example, 1/x
// sampled at -0.01 and 0.01 gives a segment slope of +10000 between two negative slopes. Each
// branch is then drawn out past the axis limits instead of joining the two.
bool TKvGraphFunction::HandlePole(DrawState& s, double t0, const TKvGraphPt& p0, double t, const TKvGraphPt& p1,
                                  double h)
{
    // A vertical segment has no slope; s0 stays as it was.
    if (p1.X == p0.X)
        return false;
    const double s1 = (p1.Y - p0.Y) / (p1.X - p0.X);
    // A zero or NaN product also counts as no sign change.
    if (!(s1 * s.s0 < 0)) {
        s.s0 = s1;
        return false;
    }
    const double prevS0 = s.s0;
    s.s0 = s1;
    try {
        TKvGraphPt a, b;
        // A point just beyond the sample is tried at 0.001·h and then at 0.002·h, in case the
        // nearer one is undefined.
        if (!ExtraEvaluate(s, t0 - 0.001 * h, a) && !ExtraEvaluate(s, t0 - 0.002 * h, a))
            return false;
        const double sa = (p0.Y - a.Y) / (p0.X - a.X);
        if (!(sa * prevS0 > 0))
            return false;
        if (!ExtraEvaluate(s, t + 0.001 * h, b) && !ExtraEvaluate(s, t + 0.002 * h, b))
            return false;
        const double sb = (b.Y - p1.Y) / (b.X - p1.X);
        if (!(sa * sb > 0))
            return false;

        const TKvGraphAxis& ax = *s.axisX;
        const TKvGraphAxis& ay = *s.axisY;
        // Whether q lies beyond the axis limit in the direction from `from` towards `to`.
        auto beyond = [&](const TKvGraphPt& q, const TKvGraphPt& from, const TKvGraphPt& to) {
            const bool right = to.X > from.X, up = to.Y > from.Y;
            const bool bx = right ? q.X > ax.Maximum() : q.X < ax.Minimum();
            const bool by = up ? q.Y > ay.Maximum() : q.Y < ay.Minimum();
            return bx || by;
        };
        const double dt = t - t0;
        // The left branch, from P0 towards the pole.
        TKvGraphPt q = p0;
        // Steps the parameter in tenths of the interval from t0 towards t until a point lies past
        // the axis limit, and draws to it. If no point does within ten steps, nothing is drawn.
        for (int k = 1;; ++k) {
            if (beyond(q, a, p0)) {
                const TFixedPoint f = FixedOf(s, q);
                LineToIfMoved(*s.bitmap, f.X, f.Y);
                RecordArrowPoint(s, q);
                break;
            }
            if (k > 10)
                break;
            ExtraEvaluate(s, t0 + k * dt / 10, q);
            if (k == 10)
                break;
        }
        // The right branch, from the pole towards P1.
        TKvGraphPt r = p1;
        // Steps back from t the same way, moves the pen to the first point past the limit, and
        // draws in to p1.
        for (int k = 1;; ++k) {
            if (beyond(r, b, p1)) {
                s.bitmap->moveToF(FixedOf(s, r));
                const TFixedPoint f1 = FixedOf(s, p1);
                LineToIfMoved(*s.bitmap, f1.X, f1.Y);
                RecordArrowPoint(s, r);
                RecordArrowPoint(s, p1);
                break;
            }
            if (k > 10)
                break;
            ExtraEvaluate(s, t - k * dt / 10, r);
            if (k == 10)
                break;
        }
        // A zero slope cannot change sign, so the next segment cannot be taken for a pole at once.
        s.s0 = 0;
        return true;
    } catch (...) {
        return false;
    }
}

void TKvGraphFunction::Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor)
{
    // The mono pass draws even when the plot is hidden.
    if (!mono && !Visible())
        return;
    m_evaluations = 0;
    // The counter is shared by all functions, so each drawing gets a distinct serial; the guard
    // resets it to 0 on every return.
    static quint64 drawings = 0;
    m_drawing = ++drawings;
    const auto endDrawing = qScopeGuard([this] { m_drawing = 0; });
    double min = 0, max = 0;
    int n = 0;
    GetRange(min, max, n);
    // Fewer than two samples or an infinite end draws nothing and clears the stored pixels.
    if (n < 2 || !std::isfinite(min) || !std::isfinite(max)) {
        m_pixels.clear();
        return;
    }
    // For example, min 0, max 4 and n 5 give h = 1 and samples at 0, 1, 2, 3 and 4.
    const double h = (max - min) / (n - 1);
    // Every slot starts undefined and is overwritten only for defined samples.
    m_pixels.assign(std::size_t(n), QPoint(Undefined, Undefined));

    DrawState s;
    s.bitmap = &bitmap;
    s.axisX = &GetXAxis();
    s.axisY = &GetYAxis();
    s.penColor = mono ? monoColor : OpaqueColor32(Color());
    // For example, 401 samples allow 200 + 3·401 = 1403 extra evaluations.
    s.extraLeft = ExtraEvaluationsBase + ExtraEvaluationsPerSample * n;
    s.timer.start();
    bitmap.setPenColor(s.penColor);
    SetLineStylePattern(bitmap, mono ? grSolid : LineStyle(), s.penColor);

    struct ResetPen {
        Bitmap32& b;
        TColor32 c;
        // Restores the solid pattern on every exit path.
        ~ResetPen() { SetLineStylePattern(b, grSolid, c); }
    } resetPen{bitmap, s.penColor};

    bool drawing = false;
    double t0 = 0;
    TKvGraphPt p0, p;
    bool ok = false;
    for (int i = 0; i < n; ++i) {
        const double t = min + i * h;
        if (i > 0) {
            t0 = min + (i - 1) * h;
            p0 = p;
        }
        // After the time limit, every remaining sample counts as undefined.
        ok = !s.outOfTime && EvaluateAt(t, p);
        if (s.timer.elapsed() >= EvaluationTimeBudgetMs)
            s.outOfTime = true;
        if (ok)
            m_pixels[std::size_t(i)] = QPoint(s.axisX->ValueToPixel(p.X), s.axisY->ValueToPixel(p.Y));
        // An undefined sample ends the line in progress at the bisected edge of the domain.
        if (!ok) {
            if (drawing)
                BisectDomainEnd(s, t0, t, p0);
            drawing = false;
            continue;
        }
        if (!drawing) {
            // A single defined final sample starts no line, since nothing would follow it.
            if (i < n - 1) {
                if (i == 0) {
                    bitmap.moveToF(FixedOf(s, p));
                    RecordArrowPoint(s, p);
                } else {
                    BisectDomainStart(s, t0, t, p);
                }
                drawing = true;
            }
            continue;
        }
        // When a pole is handled, HandlePole has already drawn both branches.
        if (m_checkAsymptote && HandlePole(s, t0, p0, t, p, h))
            continue;
        const TFixedPoint f = FixedOf(s, p);
        if (mono && i == n - 1)
            bitmap.lineToFSP(f);
        else
            LineToIfMoved(bitmap, f.X, f.Y);
        RecordArrowPoint(s, p);
    }
    // The silhouette of the region pass closes on itself.
    if (mono && ok && drawing)
        bitmap.lineToFSP(FixedOf(s, p0));
    DrawArrowHeads(s);
}

// Returns the smallest distance from (x, y) to any segment between two adjacent defined sample
// pixels of the last drawing, or -1 when there is no such segment.
double TKvGraphFunction::DistanceTo(int x, int y)
{
    double best = -1;
    for (std::size_t i = 1; i < m_pixels.size(); ++i) {
        const QPoint a = m_pixels[i - 1], b = m_pixels[i];
        if (a.x() == Undefined || b.x() == Undefined)
            continue;
        const double d = PointSegmentDistance(x, y, false, a.x(), a.y(), b.x(), b.y());
        if (std::isfinite(d) && (best < 0 || d < best))
            best = d;
    }
    return best;
}

void TKvGraphFunction::writeProperties(PropertyStream& out) const
{
    TKvGraphCustomPlot::writeProperties(out);
    out.write(QStringLiteral("FunctionType"), int(m_functionType));
    out.write(QStringLiteral("CheckAsymptote"), m_checkAsymptote);
    out.write(QStringLiteral("ArrowBegin"), m_arrowBegin);
    out.write(QStringLiteral("ArrowEnd"), m_arrowEnd);
}

void TKvGraphFunction::readProperties(const PropertyStream& in)
{
    TKvGraphCustomPlot::readProperties(in);
    // Clamping maps a stored value outside the enum onto its first or last member.
    m_functionType = TKvGraphFunctionType(std::clamp(in.read(QStringLiteral("FunctionType"), 0).toInt(), 0, 2));
    m_checkAsymptote = in.read(QStringLiteral("CheckAsymptote"), true).toBool();
    m_arrowBegin = in.read(QStringLiteral("ArrowBegin"), false).toBool();
    m_arrowEnd = in.read(QStringLiteral("ArrowEnd"), false).toBool();
}

} // namespace rir
