// Every routine of the kit fed extreme and non-finite values on both surfaces: no crash, no
// undefined arithmetic (under the sanitizers), and only well-formed primitives recorded.
#include "graph/GraphGeometry.h"
#include "graph/KvGRUtils.h"
#include "platform/bitmap/ImageBitmap32.h"
#include "platform/bitmap/RecordingBitmap32.h"

#include <gtest/gtest.h>
#include <limits>
#include <random>

using namespace rir;

namespace {

// Seeded source of boundary and random inputs for the drawing kit. Two instances built with the
// same seed give the same sequence as long as they are asked in the same order, which lets one
// test run identical calls on two surfaces.
class Extremes {
public:
    explicit Extremes(unsigned seed) : m_rng(seed) {}

    // One draw in three comes from the special list: zero, unit steps, whole values, both type
    // limits, one below the maximum and a large negative value. The rest are random 32-bit values.
    TFixed fixed()
    {
        static const TFixed special[] = {0, 1, -1, FixedOne, -FixedOne, 50 * FixedOne,
                                         std::numeric_limits<TFixed>::max(), std::numeric_limits<TFixed>::min(),
                                         std::numeric_limits<TFixed>::max() - 1, -(1 << 30)};
        if (m_rng() % 3 == 0)
            return special[m_rng() % std::size(special)];
        // Shifting right by 0 to 23 bits spreads magnitudes from the full 32-bit range down to
        // small values. Since C++17 the left operand of >> is evaluated before the right, so the
        // two generator calls always happen in the same order.
        return TFixed(std::int32_t(m_rng()) >> (m_rng() % 24));
    }
    double real()
    {
        // Half the draws are specials: infinity, NaN, values near the double limits, a tiny value,
        // π, 2π and 1e9. The other half are ordinary values in [-10, 10).
        static const double special[] = {0, 1, -1, 1e300, -1e300, std::numeric_limits<double>::infinity(),
                                         std::nan(""), 1e-300, 3.141592653589793, 6.283185307179586, 1e9};
        if (m_rng() % 2 == 0)
            return special[m_rng() % std::size(special)];
        return std::uniform_real_distribution<double>(-10, 10)(m_rng);
    }
    int integer()
    {
        // Only special values are returned here, including both int limits, so sizes and
        // coordinates built from them can overflow.
        static const int special[] = {0, 1, -1, 5, 15, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
        return special[m_rng() % std::size(special)];
    }
    TFixedPoint point() { return {fixed(), fixed()}; }
    // Holds 0 to 8 points, so empty and single-point arrays come up often.
    TArrayOfFixedPoint points()
    {
        TArrayOfFixedPoint pts(m_rng() % 9);
        for (TFixedPoint& p : pts)
            p = point();
        return pts;
    }
    TFixedRect rect() { return {point(), point()}; }
    int mode() { return int(m_rng() % 16); }
    // n must be nonzero because the result is taken modulo n. Every call site passes a constant of
    // at least 2.
    unsigned pick(unsigned n) { return m_rng() % n; }

private:
    std::mt19937 m_rng;
};

// Runs 60 random calls to the kit on one surface. Each call's arguments are drawn from x, so the
// whole sequence depends only on the seed and on this code.
void drawEverything(Bitmap32& b, Extremes& x)
{
    const TColor32 c = 0xC0336699u;
    for (int round = 0; round < 60; ++round) {
        // Values 0 to 15 are possible. Value 15 has no case of its own and reaches the default
        // branch.
        switch (x.pick(16)) {
        case 0: DrawEllipse(b, x.rect(), c, x.mode()); break;
        case 1: DrawArc(b, x.point(), x.fixed(), x.fixed(), x.real(), x.real(), c, x.mode()); break;
        case 2: DrawPie(b, x.point(), x.fixed(), x.real(), x.real(), c, x.mode()); break;
        case 3: DrawRotatedEllipse(b, x.point(), x.fixed(), x.fixed(), x.real(), c, x.mode()); break;
        case 4: DrawRoundRect(b, x.rect(), x.fixed(), c, x.mode()); break;
        case 5: DrawSmoothCurves(b, {x.points(), x.points()}, c, x.real(), x.pick(2), x.mode()); break;
        case 6: DrawStyledPolyline(b, x.points(), c, TKvGRLineStyle(x.pick(4)), float(x.real())); break;
        case 7: DrawStyledEllipse(b, x.rect(), c, TKvGRLineStyle(x.pick(4)), float(x.real())); break;
        // ~c gives a fill colour that always differs from the line colour c.
        case 8: DrawSymbol(b, TKvGRShape(x.pick(7)), x.fixed(), x.fixed(), c, ~c, x.pick(2), x.integer()); break;
        case 9: DrawArrowHead(b, x.point(), x.point(), c, x.integer()); break;
        case 10: DrawRegionMarker(b, x.integer(), x.integer(), c, x.pick(2), ~c); break;
        case 11: {
            // Sets a stipple and moves the pen, then draws four pen lines from random positions,
            // exercising the pattern across pen moves.
            SetLineStylePattern(b, TKvGRLineStyle(x.pick(4)), c);
            MoveToFixed(b, x.fixed(), x.fixed());
            for (int k = 0; k < 4; ++k)
                LineToIfMoved(b, x.fixed(), x.fixed());
            break;
        }
        case 12:
            DrawStrokedPolygon(b, x.points(), x.pick(2), TStrokeDesc{c, x.fixed(), 0}, TFillDesc{~c, bool(x.pick(2))},
                               x.pick(2), TPolyFillMode(x.pick(2)));
            break;
        case 13: {
            TFloatMatrix m = IdentityMatrix;
            m[0][0] = float(x.real());
            m[1][1] = float(x.real());
            m[2][0] = float(x.real());
            DrawTextOutline(b, b.font(), x.fixed(), x.fixed(), QStringLiteral("Ag "), c, x.mode(), m);
            break;
        }
        case 14: {
            IntRect r{x.integer(), x.integer(), x.integer(), x.integer()};
            // The flags are any value below 0x800, so unrelated format bits can appear together.
            DrawText32(b, u"two words\nline", x.integer(), c, r, unsigned(x.pick(0x800)));
            break;
        }
        default: {
            // The chain and a copy rotated by an arbitrary angle, which may be NaN or infinite,
            // are drawn as two contours of one call.
            TArrayOfFixedPoint chain = x.points();
            TArrayOfFixedPoint rotated = chain;
            RotateFixedPoints(rotated, x.point(), x.real());
            DrawBezierPolyPolyline(b, {chain, rotated}, c, x.mode(), x.pick(2), TPolyFillMode(x.pick(2)));
            break;
        }
        }
    }
}

} // namespace

// Each seed drives two identically seeded generators, one per surface, because drawing on a
// surface uses up the generator's values.
TEST(KitRobustness, ExtremeValuesOnBothSurfaces)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        Extremes a(seed), b(seed);
        RecordingBitmap32 rec(50, 40);
        drawEverything(rec, a);
        // Every recorded contour must be well formed: at least two points for a grown outline and
        // at least one for any other primitive.
        for (const BitmapOp& op : rec.ops())
            for (const TArrayOfFixedPoint& contour : op.contours)
                EXPECT_GE(contour.size(), op.kind == BitmapOp::GrowOutline ? 2u : 1u) << seed;
        ImageBitmap32 img(50, 40);
        drawEverything(img, b);
        // The raster surface must keep its 50 x 40 size whatever was drawn onto it.
        EXPECT_EQ(img.image().size(), QSize(50, 40));
    }
}

TEST(KitRobustness, GeometryHelpersRejectOrDegradeCleanly)
{
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // r starts as a sentinel so the test can show that a rejected intersection leaves the output
    // point unchanged.
    TKvGraphPt r{7, 7};
    EXPECT_FALSE(IntersectSegments({nan, 0}, {1, 1}, {0, 1}, {1, 0}, r, 0));
    EXPECT_FALSE(IntersectSegments({0, 0}, {inf, 1}, {0, 1}, {1, 0}, r, 0));
    EXPECT_EQ(r, (TKvGraphPt{7, 7}));
    EXPECT_FALSE(FloatToTrimmedStr(1e300).contains(u'.'));
    // INT_MIN has no positive int counterpart, so its length overflows and is reported as
    // EIntOverflow.
    EXPECT_THROW(IntHypot(std::numeric_limits<int>::min(), 0), EIntOverflow);
    TDoublePtList band;
    AddSegmentBand(QPoint(std::numeric_limits<int>::min(), 0), QPoint(std::numeric_limits<int>::max(), 0), 3, band);
    EXPECT_EQ(band.GetY(0), -1);
    // A NaN query point is never reported as inside the band.
    EXPECT_FALSE(band.ContainsPoint(nan, nan));
}
