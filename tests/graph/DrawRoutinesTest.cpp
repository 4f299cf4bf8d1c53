// Rendering through the recording surface: the mode dispatch, poly-polygons, stroked
// outlines, shapes and text outlines.
#include "graph/G32Interface.h"
#include "platform/bitmap/RecordingBitmap32.h"
#include "platform/fonts/FakeFontEngine.h"

#include <gtest/gtest.h>
#include <numbers>

using namespace rir;

namespace {

constexpr double Pi = std::numbers::pi;
// One pixel in fixed point; whole-pixel sizes below are written as multiples of it, so 2 * F is a
// two-pixel stroke width.
constexpr TFixed F = FixedOne;
constexpr TColor32 Red = 0xFFFF0000u;

// Converts pixel coordinates to fixed point through the library's own FloatPoint, so expected
// points compare exactly with what the drawing routines record.
TFixedPoint Px(double x, double y)
{
    return FloatPoint(x, y);
}

// Three points, enough for both an open polyline and a closed polygon; every mode case expects
// this exact array back as the single recorded contour.
const TArrayOfFixedPoint Triangle = {Px(10, 10), Px(50, 10), Px(30, 40)};

} // namespace

TEST(DrawRoutines, ModeSelectsRasteriserQualityAndFill)
{
    // One recorded primitive. Quality is only meaningful for polylines; for polygons the fill rule
    // is checked instead.
    struct Expect {
        BitmapOp::Kind kind;
        LineQuality quality;
        bool antialiased;
        bool closed;
    };
    // A mode and the primitives it must record, in order; mode 15 is the only case that records
    // two, a polygon and then a closed sub-pixel polyline.
    struct Case {
        int mode;
        std::vector<Expect> ops;
    };
    const Case cases[] = {
        {0, {{BitmapOp::Polyline, LineQuality::Plain, false, false}}},
        {2, {{BitmapOp::Polyline, LineQuality::Plain, false, false}}},
        {1, {{BitmapOp::Polyline, LineQuality::Antialiased, true, false}}},
        {3, {{BitmapOp::Polyline, LineQuality::SubPixel, true, false}}},
        {4, {{BitmapOp::Polygon, LineQuality::Plain, false, true}}},
        {6, {{BitmapOp::Polygon, LineQuality::Plain, false, true}}},
        {5, {{BitmapOp::Polygon, LineQuality::Plain, true, true}}},
        {7, {{BitmapOp::Polygon, LineQuality::Plain, true, true}}},
        {13, {{BitmapOp::Polygon, LineQuality::Plain, true, true}}},
        {15, {{BitmapOp::Polygon, LineQuality::Plain, false, true}, {BitmapOp::Polyline, LineQuality::SubPixel, true, true}}},
    };
    for (const Case& c : cases) {
        // A fresh surface for each case, so operations recorded by one mode never count toward the
        // next.
        RecordingBitmap32 bmp(100, 100);
        DrawFixedPolyline(bmp, Triangle, Red, c.mode, false, pfWinding);
        // Checking the count first keeps the indexing below in range and reports the failing mode.
        ASSERT_EQ(bmp.ops().size(), c.ops.size()) << "mode " << c.mode;
        for (std::size_t i = 0; i < c.ops.size(); ++i) {
            const BitmapOp& op = bmp.ops()[i];
            EXPECT_EQ(op.kind, c.ops[i].kind) << "mode " << c.mode;
            EXPECT_EQ(op.antialiased, c.ops[i].antialiased) << "mode " << c.mode;
            EXPECT_EQ(op.closed, c.ops[i].closed) << "mode " << c.mode;
            // The pfWinding passed to the call must reach every polygon unchanged.
            if (op.kind == BitmapOp::Polyline)
                EXPECT_EQ(op.quality, c.ops[i].quality) << "mode " << c.mode;
            else
                EXPECT_EQ(op.rule, pfWinding) << "mode " << c.mode;
            // The contour matches the input point for point, so closing a shape does not append a
            // copy of the first point.
            EXPECT_EQ(op.contours, TArrayOfArrayOfFixedPoint{Triangle});
            EXPECT_EQ(op.color, Red);
        }
    }
}

TEST(DrawRoutines, PolyPolygonKeepsContoursTogetherAndDropsShortOnes)
{
    RecordingBitmap32 bmp(100, 100);
    const TArrayOfFixedPoint inner = {Px(20, 15), Px(40, 15), Px(30, 30)};
    // Four contours go in: the triangle, a lone point, an empty array and an inner triangle. The
    // two short ones are dropped, and the rest share one polygon so the fill rule sees both
    // together.
    DrawPolyPolyline(bmp, {Triangle, {Px(1, 1)}, {}, inner}, Red, 5, true, pfAlternate);
    ASSERT_EQ(bmp.ops().size(), 1u);
    EXPECT_EQ(bmp.ops()[0].contours, (TArrayOfArrayOfFixedPoint{Triangle, inner}));
    EXPECT_EQ(bmp.ops()[0].rule, pfAlternate);

    bmp.clearOps();
    // Input made only of short contours, or an empty polyline, records no primitive at all rather
    // than an empty one.
    DrawPolyPolyline(bmp, {{Px(1, 1)}, {}}, Red, 5, true, pfAlternate);
    DrawFixedPolyline(bmp, {}, Red, 3, false, pfAlternate);
    EXPECT_TRUE(bmp.ops().empty());
}

TEST(DrawRoutines, StrokedPolygonFillsThenGrowsTheOutline)
{
    RecordingBitmap32 bmp(100, 100);
    // The fill is recorded first and the outline second, grown by the two-pixel stroke width. The
    // outline uses pfWinding even though pfAlternate was passed.
    DrawStrokedPolygon(bmp, Triangle, true, TStrokeDesc{Red, 2 * F, 0}, TFillDesc{0xFF00FF00u, false}, true, pfAlternate);
    ASSERT_EQ(bmp.ops().size(), 2u);
    EXPECT_EQ(bmp.ops()[0].kind, BitmapOp::Polygon);
    EXPECT_EQ(bmp.ops()[0].color, 0xFF00FF00u);
    EXPECT_EQ(bmp.ops()[1].kind, BitmapOp::GrowOutline);
    EXPECT_EQ(bmp.ops()[1].grow, 2 * F);
    EXPECT_EQ(bmp.ops()[1].rule, pfWinding);
    EXPECT_TRUE(bmp.ops()[1].closed);

    bmp.clearOps();
    // With this fill description no fill primitive is recorded. The open, non-antialiased call
    // carries through to the outline's closed and antialiased flags.
    DrawStrokedPolygon(bmp, Triangle, false, TStrokeDesc{Red, F, 0}, TFillDesc{0, true}, false, pfAlternate);
    ASSERT_EQ(bmp.ops().size(), 1u);
    EXPECT_FALSE(bmp.ops()[0].closed);
    EXPECT_FALSE(bmp.ops()[0].antialiased);

    bmp.clearOps();
    // A single point cannot form a polygon, so nothing is recorded.
    DrawStrokedPolygon(bmp, {Px(3, 3)}, false, TStrokeDesc{}, TFillDesc{}, true, pfAlternate);
    EXPECT_TRUE(bmp.ops().empty());
}

TEST(DrawRoutines, ShapesRenderClosedOrOpenChains)
{
    RecordingBitmap32 bmp(300, 300);
    const TFixedPoint c = Px(150, 150);

    DrawEllipse(bmp, FixedRect(100 * F, 100 * F, 200 * F, 160 * F), Red, 3);
    // A radius of 50 about (150, 150) from angle 0 to Pi/2 starts at (150 + 50, 150) = (200, 150)
    // and ends at (150, 150 - 50) = (150, 100), so increasing angles move up the screen.
    DrawArc(bmp, c, 50 * F, 50 * F, 0, Pi / 2, Red, 3);
    // Mode 7 fills, which is why the pie is recorded as a polygon.
    DrawPie(bmp, c, 50 * F, 0, Pi / 2, Red, 7);
    DrawRotatedEllipse(bmp, c, 100 * F, 40 * F, Pi / 2, Red, 3);
    ASSERT_EQ(bmp.ops().size(), 4u);
    EXPECT_TRUE(bmp.ops()[0].closed);
    EXPECT_FALSE(bmp.ops()[1].closed);
    EXPECT_EQ(bmp.ops()[1].contours[0].front(), Px(200, 150));
    EXPECT_EQ(bmp.ops()[1].contours[0].back(), Px(150, 100));
    // The pie runs along the arc, then straight to the centre.
    EXPECT_EQ(bmp.ops()[2].kind, BitmapOp::Polygon);
    EXPECT_EQ(bmp.ops()[2].contours[0].front(), Px(200, 150));
    EXPECT_EQ(bmp.ops()[2].contours[0].back(), c);
    // Turned a quarter turn counter-clockwise, the 100 x 40 ellipse stands upright: its
    // leftmost point comes to the bottom.
    EXPECT_EQ(bmp.ops()[3].contours[0].front(), Px(150, 200));

    // Nothing for empty arcs and pies.
    bmp.clearOps();
    // A zero span, a zero radius and a zero-span pie each draw nothing.
    DrawArc(bmp, c, 50 * F, 50 * F, 1.0, 1.0, Red, 3);
    DrawArc(bmp, c, 0, 0, 0, Pi, Red, 3);
    DrawPie(bmp, c, 50 * F, 2.0, 2.0, Red, 7);
    EXPECT_TRUE(bmp.ops().empty());
}

TEST(DrawRoutines, SmoothCurvesSkipShortAndInvisibleArrays)
{
    RecordingBitmap32 bmp(100, 100);
    const TArrayOfFixedPoint visible = {Px(10, 10), Px(50, 60), Px(90, 20)};
    // Every y here is negative, so the whole array lies above the 100 x 100 surface.
    const TArrayOfFixedPoint above = {Px(10, -40), Px(50, -60), Px(90, -20)};
    // Of three arrays only the visible one is kept. The two-point array is too short, so the
    // single primitive holds one contour, and the curve passes through the first and last input
    // points.
    DrawSmoothCurves(bmp, {visible, above, {Px(1, 1), Px(2, 2)}}, Red, 0, false, 3);
    ASSERT_EQ(bmp.ops().size(), 1u);
    ASSERT_EQ(bmp.ops()[0].contours.size(), 1u);
    EXPECT_EQ(bmp.ops()[0].contours[0].front(), visible.front());
    EXPECT_EQ(bmp.ops()[0].contours[0].back(), visible.back());

    bmp.clearOps();
    DrawSmoothCurves(bmp, {{Px(1, 1), Px(2, 2)}}, Red, 0, false, 3);
    // Five copies of one point describe a curve of no length, so nothing is recorded.
    DrawBezierPolyline(bmp, TArrayOfFixedPoint(5, Px(5, 5)), Red, 3, false, pfAlternate);
    EXPECT_TRUE(bmp.ops().empty());
}

TEST(DrawRoutines, BadInputStaysBounded)
{
    RecordingBitmap32 bmp(100, 100);
    const TFixedPoint c = Px(50, 50);
    // A NaN start angle and an infinite rotation are rejected before any primitive is recorded.
    DrawArc(bmp, c, 40 * F, 40 * F, std::nan(""), 1, Red, 3);
    DrawRotatedEllipse(bmp, c, 40 * F, 20 * F, std::numeric_limits<double>::infinity(), Red, 3);
    EXPECT_TRUE(bmp.ops().empty());

    // Coordinates far out saturate; the shape is culled or drawn, never overflowing.
    DrawEllipse(bmp, FixedRect(Fixed(-1e300), Fixed(-1e300), Fixed(1e300), Fixed(std::nan(""))), Red, 5);
    DrawSmoothCurves(bmp, {{Px(1e300, 5), Px(-1e300, 50), Px(50, 1e300)}}, Red, 1e300, false, 3);

    // A span of 1e300 radians draws the same as two turns, with a bounded chain.
    bmp.clearOps();
    // The span is reduced before the curve is split into segments, so the contour stays under 1000
    // points.
    DrawArc(bmp, c, 40 * F, 40 * F, 0, 1e300, Red, 3);
    ASSERT_EQ(bmp.ops().size(), 1u);
    EXPECT_LT(bmp.ops()[0].contours[0].size(), 1000u);

    // Arrays beyond the point limit are not drawn.
    bmp.clearOps();
    // One point more than MaxKitPoints, all on the same spot; the length alone is enough to skip
    // the array.
    DrawFixedPolyline(bmp, TArrayOfFixedPoint(MaxKitPoints + 1, c), Red, 3, false, pfAlternate);
    EXPECT_TRUE(bmp.ops().empty());

    // A zero-size surface takes no primitives.
    RecordingBitmap32 none(0, 0);
    // Neither a polyline nor an ellipse is recorded on a surface with no pixels.
    DrawFixedPolyline(none, Triangle, Red, 3, false, pfAlternate);
    DrawEllipse(none, FixedRect(0, 0, 10 * F, 10 * F), Red, 3);
    EXPECT_TRUE(none.ops().empty());
}

TEST(DrawRoutines, TextOutlineFollowsTheMatrixAndAdvancesThePen)
{
    // Installs the fake font engine for this test's scope, so glyph outlines and advances come
    // from it and not from installed fonts.
    ScopedFontEngine fake(std::make_unique<FakeFontEngine>());
    RecordingBitmap32 bmp(200, 200);
    bmp.setFont(Font(QStringLiteral("Arial"), 10)); // 13 px: every advance but "m" and space is 6 px
    const TFixedPoint at = Px(100, 150);

    // The vertical title's matrix: text runs upward, glyph tops to the left.
    const TFloatMatrix vertical = {{{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}}};
    // Each "I" becomes its own primitive; comparing the two shows what the matrix does to the pen
    // advance.
    DrawTextOutline(bmp, bmp.font(), at.X, at.Y, QStringLiteral("II"), Red, 7, vertical);
    ASSERT_EQ(bmp.ops().size(), 2u);
    const TArrayOfArrayOfFixedPoint& first = bmp.ops()[0].contours;
    const TArrayOfArrayOfFixedPoint& second = bmp.ops()[1].contours;
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        ASSERT_EQ(first[i].size(), second[i].size());
        for (std::size_t k = 0; k < first[i].size(); ++k) {
            EXPECT_EQ(second[i][k].X, first[i][k].X);
            // The 6 px advance turns into a move of 6 px up, in -Y, with X unchanged.
            EXPECT_EQ(second[i][k].Y, first[i][k].Y - 6 * F);
            // With glyph tops to the left and text running up, every point stays left of and above
            // the pen, within one pixel.
            EXPECT_LE(first[i][k].X, at.X + F);
            EXPECT_LE(first[i][k].Y, at.Y + F);
        }
    }
    // Glyph outlines are recorded antialiased with the even-odd rule.
    EXPECT_TRUE(bmp.ops()[0].antialiased);
    EXPECT_EQ(bmp.ops()[0].rule, pfAlternate);

    // A space only moves the pen; the identity matrix advances to the right (glyphs stand
    // upside down: outlines are y up).
    bmp.clearOps();
    // The space records nothing, so the one primitive is the "I". The bound is the pen plus 3 px,
    // less a one-pixel tolerance.
    DrawTextOutline(bmp, bmp.font(), at.X, at.Y, QStringLiteral(" I"), Red, 7, IdentityMatrix);
    ASSERT_EQ(bmp.ops().size(), 1u);
    for (const TArrayOfFixedPoint& contour : bmp.ops()[0].contours)
        for (const TFixedPoint& p : contour) {
            EXPECT_GE(p.X, at.X + 3 * F - F);
            // Under the identity matrix the flipped glyph hangs at or below the baseline, within
            // one pixel.
            EXPECT_GE(p.Y, at.Y - F);
        }

    // A matrix that is not finite draws nothing.
    bmp.clearOps();
    TFloatMatrix bad = IdentityMatrix;
    // A single NaN entry is enough to make the matrix not finite.
    bad[0][0] = std::numeric_limits<float>::quiet_NaN();
    DrawTextOutline(bmp, bmp.font(), at.X, at.Y, QStringLiteral("I"), Red, 7, bad);
    EXPECT_TRUE(bmp.ops().empty());
}
