/*
 * Implements the numeric and geometric helpers declared in the header. Most results come straight
 * from double arithmetic, while IntHypot, ArcCosByAtan and FloatPower go through checked integer
 * sums or the fp:: operations, so bad input raises instead of giving a silent infinity or NaN.
 * AddSegmentBand falls back from the checked IntHypot to an unchecked double length, so very long
 * segments still get their band.
 */
#include "graph/GraphGeometry.h"

#include "platform/FloatChecks.h"
#include "platform/NumberText.h"
#include "utils/KvGeometry.h"

#include <cmath>
#include <numbers>

namespace rir {

// Adapts the graph points to QPointF and delegates to the QPointF overload; r is written only when
// the segments meet.
bool IntersectSegments(const TKvGraphPt& p1, const TKvGraphPt& p2, const TKvGraphPt& p3, const TKvGraphPt& p4,
                       TKvGraphPt& r, double tol)
{
    QPointF at;
    if (!IntersectSegments(QPointF(p1.X, p1.Y), QPointF(p2.X, p2.Y), QPointF(p3.X, p3.Y), QPointF(p4.X, p4.Y), tol, at))
        return false;
    r = {at.x(), at.y()};
    return true;
}

QString FloatToTrimmedStr(double x)
{
    // Anything within 1e-6 of zero prints as 0.
    if (std::fabs(x) < 1e-6)
        x = 0;
    QString s = numtext::formatFixed(x, 4);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    // Small negatives that round away still keep their sign: -0.00003 gives "-0.0000", then "-0.",
    // then "-0", which becomes "0" here.
    if (s == u"-0")
        s = QStringLiteral("0");
    return s;
}

double IntHypot(int a, int b)
{
    // The squares are taken in 64 bits so that each one, and then their sum, can be checked
    // against the 32-bit limit; a = 46341 gives 2147488281, which is past INT32_MAX and raises.
    const std::int64_t aa = std::int64_t(a) * a, bb = std::int64_t(b) * b;
    if (aa > INT32_MAX || bb > INT32_MAX || aa + bb > INT32_MAX)
        raiseIntOverflow();
    return std::sqrt(double(aa + bb));
}

void AddSegmentBand(QPoint p1, QPoint p2, int width, TDoublePtList& list)
{
    // For width 5, h is 2 and the band is 4 wide.
    const double h = (double(width) - 1) / 2;
    const std::int64_t dx = std::int64_t(p2.x()) - p1.x(), dy = std::int64_t(p2.y()) - p1.y();
    double len;
    try {
        // A difference that does not fit in an int raises at once, so it takes the same double
        // fallback as an overflowing sum of squares.
        if (dx != int(dx) || dy != int(dy))
            raiseIntOverflow();
        len = IntHypot(int(dx), int(dy));
    } catch (const EIntOverflow&) {
        // A segment longer than the integer sum allows still gets its band.
        len = std::hypot(double(dx), double(dy));
    }
    double ux = 0, uy = 0;
    // A zero-length segment leaves the unit vector at 0, so the normal is 0 and the corners fall
    // on the endpoints.
    if (std::fabs(len) > 1e-12) {
        ux = double(dx) / len;
        uy = double(dy) / len;
    }
    // For p1 (0, 0), p2 (10, 0) and width 5: u = (1, 0), so the normal is (0, -2) and the corners
    // are (0, -2), (10, -2), (10, 2), (0, 2).
    const double nx = uy * h, ny = -ux * h;
    list.AddXY(p1.x() + nx, p1.y() + ny);
    list.AddXY(p2.x() + nx, p2.y() + ny);
    list.AddXY(p2.x() - nx, p2.y() - ny);
    list.AddXY(p1.x() - nx, p1.y() - ny);
}

double VectorAngle(double y, double x)
{
    // atan gives (-pi/2, pi/2), so negative y is lifted by 2 pi; for x < 0, adding pi covers the
    // left half: (x, y) = (-1, -1) gives pi/4 + pi = 5 pi/4.
    if (x > 0) {
        const double a = std::atan(y / x);
        return y < 0 ? a + 2 * std::numbers::pi : a;
    }
    if (x < 0)
        return std::atan(y / x) + std::numbers::pi;
    if (y > 0)
        return std::numbers::pi / 2;
    if (y < 0)
        return 3 * std::numbers::pi / 2;
    return 0;
}

double ArcCosByAtan(double x)
{
    // For x = 0.5: sqrt(0.75) / 0.5 is about 1.732, and its atan is pi/3.
    return std::atan(fp::div(fp::sqrt(fp::sub(1, fp::mul(x, x))), x));
}

double FloatPower(double base, double exponent)
{
    // 2 ^ -3 takes three divisions: 1 / 2 / 2 / 2 = 0.125.
    const double n = std::nearbyint(exponent);
    if (std::fabs(n - exponent) < 1e-6 && std::fabs(n) <= 100) {
        double r = 1;
        if (n >= 0)
            for (int i = 0; i < int(n); ++i)
                r = fp::mul(r, base);
        else
            for (int i = 0; i < int(-n); ++i)
                r = fp::div(r, base);
        return r;
    }
    // A zero base with an exponent that is not whole gives 0 without taking ln 0.
    if (base == 0)
        return 0;
    return fp::exp(fp::mul(exponent, fp::ln(base)));
}

void RectFromPoints(QPoint p1, QPoint p2, IntRect& r)
{
    r = {std::min(p1.x(), p2.x()), std::min(p1.y(), p2.y()), std::max(p1.x(), p2.x()), std::max(p1.y(), p2.y())};
}

} // namespace rir
