// Chain builders and flattening: exact integer points.
#include "graph/G32Interface.h"
#include "platform/bitmap/RecordingBitmap32.h"

#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

using namespace rir;

namespace {

constexpr double Pi = std::numbers::pi;
constexpr TFixed F = FixedOne;

TFixedPoint P(TFixed x, TFixed y)
{
    return {x, y};
}

TFixedPoint Px(double x, double y)
{
    return FloatPoint(x, y);
}

} // namespace

TEST(BezierChain, EllipseFromRectangleAndFromCentre)
{
    // (0,0)-(100,60) px: centre (50,30) px; kx = Trunc(6553600 * 0.27614...), ky likewise.
    const TFixed x2 = 100 * F, y2 = 60 * F, cx = 50 * F, cy = 30 * F, kx = 1809726, ky = 1085836;
    const TArrayOfFixedPoint expected = {P(0, cy),       P(0, cy - ky),  P(cx - kx, 0),  P(cx, 0),  P(cx + kx, 0),
                                         P(x2, cy - ky), P(x2, cy),      P(x2, cy + ky), P(cx + kx, y2),
                                         P(cx, y2),      P(cx - kx, y2), P(0, cy + ky),  P(0, cy)};
    EXPECT_EQ(MakeEllipseRectBezier(FixedRect(0, 0, x2, y2)), expected);

    TArrayOfFixedPoint chain;
    MakeEllipseBezier(P(cx, cy), x2, y2, chain);
    EXPECT_EQ(chain, expected);

    // The centre is the integer half of the corners' sum, toward zero.
    const TArrayOfFixedPoint odd = MakeEllipseRectBezier(FixedRect(-3, -3, 0, 0));
    EXPECT_EQ(odd[3], P(-1, -3));
}

TEST(BezierChain, ArcSplitsAtHalfTurns)
{
    const TFixed r = 100 * F;
    const TFixedPoint c = Px(200, 150);
    const TFixed k = 3619453; // Round(R * (1 - cos(pi/4)) * 4/3 / sin(pi/4))

    // A full circle: two half turns, each split again, give four quarter pieces.
    TArrayOfFixedPoint full;
    AppendArcBezier(c, r, r, 0, 2 * Pi, full);
    ASSERT_EQ(full.size(), 13u);
    EXPECT_EQ(full[0], P(c.X + r, c.Y));
    EXPECT_EQ(full[1], P(c.X + r, c.Y - k));
    EXPECT_EQ(full[2], P(c.X + k, c.Y - r));
    EXPECT_EQ(full[3], P(c.X, c.Y - r));
    EXPECT_EQ(full[6], P(c.X - r, c.Y));
    EXPECT_EQ(full[9], P(c.X, c.Y + r));
    EXPECT_EQ(full[12], P(c.X + r, c.Y));

    // Less than a half turn is one piece; exactly a half turn is split.
    TArrayOfFixedPoint small, half;
    AppendArcBezier(c, r, r, 0.25, 3.0, small);
    AppendArcBezier(c, r, r, 0, Pi, half);
    EXPECT_EQ(small.size(), 4u);
    EXPECT_EQ(half.size(), 7u);

    // A chain that is not empty continues from its last point.
    TArrayOfFixedPoint cont = {P(1, 2)};
    AppendArcBezier(c, r, r, 0, Pi / 2, cont);
    EXPECT_EQ(cont.size(), 4u);
    EXPECT_EQ(cont[0], P(1, 2));

    // Empty arcs: no span, zero radii, a span too short to see.
    struct Case {
        TFixed rx, ry;
        double a1, a2;
    };
    for (const Case& e : {Case{r, r, 1.0, 1.0}, Case{0, 0, 0, Pi}, Case{20, 20, 0, 2.0}}) {
        TArrayOfFixedPoint none;
        AppendArcBezier(c, e.rx, e.ry, e.a1, e.a2, none);
        EXPECT_TRUE(none.empty()) << e.rx << " " << e.a1 << " " << e.a2;
    }
}

TEST(BezierChain, ArcOfEllipseUsesBothRadiiAndClockwiseSpans)
{
    TArrayOfFixedPoint chain;
    AppendArcBezier(P(0, 0), 100 * F, 50 * F, Pi / 2, 0, chain);
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_EQ(chain[0], P(0, -50 * F)); // the top of the ellipse (y grows downward)
    EXPECT_EQ(chain[3], P(100 * F, 0));
}

TEST(BezierChain, RoundRectangleAndItsDegenerateForm)
{
    const TFixed L = 10 * F, T = 20 * F, R = 110 * F, B = 80 * F, r = 10 * F;
    const TFixed d = 293415; // Round(655360 * 0.4477152501692066)
    const TArrayOfFixedPoint chain = MakeRoundRectBezier(FixedRect(L, T, R, B), r);
    ASSERT_EQ(chain.size(), 22u);
    EXPECT_EQ(chain[0], P(R - r, T));
    EXPECT_EQ(chain[1], P(R - d, T));
    EXPECT_EQ(chain[2], P(R, T + d));
    EXPECT_EQ(chain[5], P(R, B - r));
    EXPECT_EQ(chain[13], P(L + d, B));
    EXPECT_EQ(chain[21], P(L + r, T));

    // Radius 0: every piece is straight, and the flattened outline is the rectangle.
    RecordingBitmap32 bmp(200, 200);
    DrawRoundRect(bmp, FixedRect(L, T, R, B), 0, 0xFF000000u, 3);
    ASSERT_EQ(bmp.ops().size(), 1u);
    const BitmapOp& op = bmp.ops()[0];
    EXPECT_TRUE(op.closed);
    EXPECT_EQ(op.contours[0], (TArrayOfFixedPoint{P(R, T), P(R, T), P(R, B), P(R, B), P(L, B), P(L, B), P(L, T),
                                                  P(L, T)}));
}

TEST(BezierChain, SmoothCurveOpenClosedTensionAndRounding)
{
    TArrayOfFixedPoint chain;
    const TArrayOfFixedPoint three = {P(0, 0), P(600, 0), P(600, 600)};
    MakeSmoothCurveBezier(three, false, chain, 0);
    EXPECT_EQ(chain, (TArrayOfFixedPoint{P(0, 0), P(0, 0), P(500, -100), P(600, 0), P(700, 100), P(600, 600),
                                         P(600, 600)}));

    MakeSmoothCurveBezier(three, true, chain, 0);
    EXPECT_EQ(chain, (TArrayOfFixedPoint{P(0, 0), P(0, -100), P(500, -100), P(600, 0), P(700, 100), P(700, 600),
                                         P(600, 600), P(500, 600), P(0, 100), P(0, 0)}));

    // Tension -0.3 pushes the tangents out to 1.3/6 of the neighbour chord.
    MakeSmoothCurveBezier(three, false, chain, -0.3);
    EXPECT_EQ(chain[2], P(470, -130));

    // Offsets round half to even: 15/6 = 2.5 -> 2, 9/6 = 1.5 -> 2.
    MakeSmoothCurveBezier({P(0, 0), P(3, 0), P(15, 0), P(18, 0)}, false, chain, 0);
    EXPECT_EQ(chain, (TArrayOfFixedPoint{P(0, 0), P(0, 0), P(1, 0), P(3, 0), P(5, 0), P(13, 0), P(15, 0), P(17, 0),
                                         P(18, 0), P(18, 0)}));

    for (std::size_t n : {0u, 1u, 2u}) {
        MakeSmoothCurveBezier(TArrayOfFixedPoint(n, P(5, 5)), false, chain, 0);
        EXPECT_TRUE(chain.empty()) << n;
    }
    MakeSmoothCurveBezier(three, false, chain, std::nan(""));
    EXPECT_TRUE(chain.empty());
}

TEST(BezierChain, RotationTurnsCounterClockwiseOnScreen)
{
    TArrayOfFixedPoint pts = {P(100 * F, 0), P(0, 0)};
    RotateFixedPoints(pts, P(0, 0), Pi / 2);
    EXPECT_EQ(pts[0], P(0, -100 * F));
    EXPECT_EQ(pts[1], P(0, 0));

    pts = {P(100 * F + 7, 3)};
    RotateFixedPoints(pts, P(7, 3), Pi / 6);
    EXPECT_EQ(pts[0], P(5675584 + 7, -3276800 + 3));
}

TEST(BezierFlatten, SplitsCurvesUntilWithinTwoPixels)
{
    // One piece whose control polygon is 3 px long: split once, both halves are short enough.
    const TArrayOfFixedPoint small = {P(0, 0), P(F, 0), P(F, F), P(0, F)};
    EXPECT_EQ(FlattenBezier(small, 100, 100), (TArrayOfFixedPoint{P(0, 0), P(49152, 32768), P(0, F)}));

    // A straight piece (controls on their ends) stays whole.
    const TArrayOfFixedPoint straight = {P(0, 0), P(0, 0), P(50 * F, 9 * F), P(50 * F, 9 * F)};
    EXPECT_EQ(FlattenBezier(straight, 100, 100), (TArrayOfFixedPoint{P(0, 0), P(50 * F, 9 * F)}));

    // The vertices of a flattened circle lie on it, and neighbours are close.
    const TFixedPoint c = Px(50, 50);
    const TArrayOfFixedPoint poly = FlattenBezier(MakeEllipseRectBezier(FixedRect(10 * F, 10 * F, 90 * F, 90 * F)), 100, 100);
    ASSERT_GT(poly.size(), 16u);
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const double r = std::hypot(FixedToFloat(poly[i].X - c.X), FixedToFloat(poly[i].Y - c.Y));
        EXPECT_NEAR(r, 40.0, 0.05) << i;
        if (i > 0) {
            const double step = std::hypot(FixedToFloat(poly[i].X - poly[i - 1].X), FixedToFloat(poly[i].Y - poly[i - 1].Y));
            EXPECT_LT(step, 2.5) << i;
        }
    }
}

TEST(BezierFlatten, CullsChainsAndPiecesBeyondOneEdge)
{
    // Wholly left of the bitmap: not drawn. Partly inside: drawn.
    EXPECT_TRUE(FlattenBezier(MakeEllipseRectBezier(FixedRect(-50 * F, 10 * F, -10 * F, 40 * F)), 100, 100).empty());
    EXPECT_FALSE(FlattenBezier(MakeEllipseRectBezier(FixedRect(-50 * F, 10 * F, 10 * F, 40 * F)), 100, 100).empty());

    // A circle about (-10, 50) px of radius 40: its two left quarters lie beyond the left edge
    // and stay single pieces; the right ones are refined.
    const TArrayOfFixedPoint poly =
        FlattenBezier(MakeEllipseRectBezier(FixedRect(-50 * F, 10 * F, 30 * F, 90 * F)), 100, 100);
    ASSERT_GT(poly.size(), 6u);
    EXPECT_EQ(poly[0], Px(-50, 50));
    EXPECT_EQ(poly[1], Px(-10, 10));
    EXPECT_EQ(poly[poly.size() - 2], Px(-10, 90));
    EXPECT_EQ(poly.back(), Px(-50, 50));

    // Chains of the wrong length are not drawn.
    for (std::size_t n : {0u, 1u, 2u, 3u, 5u, 6u})
        EXPECT_TRUE(FlattenBezier(TArrayOfFixedPoint(n, Px(5, 5)), 100, 100).empty()) << n;
}
