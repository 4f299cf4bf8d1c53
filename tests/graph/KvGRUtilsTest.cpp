// The drawing toolbox through the recording surface: stipples, symbols, arrows, markers,
// styled lines, text placement and the point-to-segment distance.
#include "graph/KvGRUtils.h"
#include "platform/bitmap/RecordingBitmap32.h"
#include "platform/fonts/FakeFontEngine.h"

#include <gtest/gtest.h>

using namespace rir;

namespace {

constexpr TFixed F = FixedOne;
constexpr TColor32 Blue = 0xFF0000FFu;
constexpr TColor32 Gold = 0xFFFFC000u;
constexpr TColor32 Gap = clTransparent32;

TFixedPoint Px(double x, double y)
{
    return FloatPoint(x, y);
}

struct LineRec {
    TFixedPoint a, b;
    bool includeEnd;
    bool operator==(const LineRec&) const = default;
};

std::vector<LineRec> lines(const RecordingBitmap32& bmp)
{
    std::vector<LineRec> out;
    for (const BitmapOp& op : bmp.opsOf(BitmapOp::Line))
        out.push_back({op.contours[0][0], op.contours[0][1], op.includeEnd});
    return out;
}

} // namespace

TEST(KvGRUtils, NameTablesAndPatterns)
{
    EXPECT_EQ(LineStyleNames[grDashDot], u"Dashdot");
    EXPECT_EQ(ShapeNames[grTriangle], u"Triangle");
    EXPECT_EQ(IndexOfName(ShapeNames, u"diamond"), grDiamond);
    EXPECT_EQ(IndexOfName(VAlignmentNames, u"MIDDLE"), taMiddle);
    EXPECT_EQ(IndexOfName(HAlignmentNames, u"Centre"), std::nullopt);

    RecordingBitmap32 bmp(10, 10);
    SetLineStylePattern(bmp, grDotted, Blue);
    EXPECT_EQ(bmp.stipple(), (std::vector<TColor32>{Blue, Blue, Gap, Gap}));
    SetLineStylePattern(bmp, grDashDot, Blue);
    EXPECT_EQ(bmp.stipple().size(), 16u);
    EXPECT_EQ(bmp.stipple()[10], Blue);
    EXPECT_EQ(bmp.stipple()[12], Gap);
}

TEST(KvGRUtils, StippleContinuesAcrossPenMoves)
{
    RecordingBitmap32 bmp(100, 100);
    SetLineStylePattern(bmp, grDotted, Blue);
    MoveToFixed(bmp, 0, 0);
    for (int x = 1; x <= 5; ++x)
        LineToIfMoved(bmp, x * F, 0);
    // Entries 0 and 1 ink, 2 and 3 gaps, entry 0 again: a stipple restarted per line would ink all.
    EXPECT_EQ(lines(bmp), (std::vector<LineRec>{{Px(0, 0), Px(1, 0), false}, {Px(1, 0), Px(2, 0), false},
                                                 {Px(4, 0), Px(5, 0), false}}));

    // A move within the same whole pixel does nothing, and the pen stays.
    bmp.clearOps();
    LineToIfMoved(bmp, 5 * F + 100, 30);
    EXPECT_TRUE(bmp.ops().empty());
    EXPECT_EQ(bmp.penPos(), Px(5, 0));

    // Setting the pattern restarts it; a 20 px dashed line is 6 on, 6 off, 6 on, 2 off.
    SetLineStylePattern(bmp, grDashed, Gold);
    bmp.lineFSP(Px(0, 10), Px(20, 10));
    EXPECT_EQ(lines(bmp), (std::vector<LineRec>{{Px(0, 10), Px(6, 10), false}, {Px(12, 10), Px(18, 10), false}}));
    EXPECT_EQ(bmp.stippleCounter(), 8);

    // Off the surface the stipple is not walked but keeps its count: a line coming from far
    // left shows the same phase inside as one drawn whole, and one wholly outside moves it on.
    bmp.clearOps();
    SetLineStylePattern(bmp, grDashed, Gold);
    bmp.lineFSP(Px(-1200, 10), Px(24, 10));
    EXPECT_EQ(lines(bmp), (std::vector<LineRec>{{Px(0, 10), Px(6, 10), false}, {Px(12, 10), Px(18, 10), false}}));
    bmp.lineFSP(Px(-500, -50), Px(-495, -500));
    EXPECT_EQ(bmp.stippleCounter(), 450 % 12);

    // Diagonals step along their major axis.
    bmp.clearOps();
    SetLineStylePattern(bmp, grDashed, Gold);
    bmp.lineFSP(Px(0, 0), Px(12, 6));
    EXPECT_EQ(lines(bmp), (std::vector<LineRec>{{Px(0, 0), Px(6, 3), false}}));
}

TEST(KvGRUtils, StyledPolylines)
{
    RecordingBitmap32 bmp(100, 100);
    const TArrayOfFixedPoint path = {Px(0, 0), Px(3, 0), Px(3, 3)};

    // Thin solid: one-pixel lines, the last including its end pixel.
    DrawStyledPolyline(bmp, path, Blue, grSolid, 0);
    EXPECT_EQ(lines(bmp), (std::vector<LineRec>{{Px(0, 0), Px(3, 0), false}, {Px(3, 0), Px(3, 3), true}}));

    // Wider solid: a stroked outline grown by the width, open, antialiased, without fill.
    bmp.clearOps();
    DrawStyledPolyline(bmp, path, Blue, grSolid, 1.2f);
    ASSERT_EQ(bmp.ops().size(), 1u);
    EXPECT_EQ(bmp.ops()[0].kind, BitmapOp::GrowOutline);
    EXPECT_EQ(bmp.ops()[0].grow, 78643);
    EXPECT_FALSE(bmp.ops()[0].closed);
    EXPECT_TRUE(bmp.ops()[0].antialiased);

    // Dotted with three points: the stipple runs on over the corner; the last piece ends
    // on the end pixel; afterwards the stipple is solid again.
    bmp.clearOps();
    DrawStyledPolyline(bmp, path, Blue, grDotted, 1.2f);
    EXPECT_EQ(lines(bmp), (std::vector<LineRec>{{Px(0, 0), Px(2, 0), false}, {Px(3, 1), Px(3, 3), true}}));
    EXPECT_EQ(bmp.stipple(), std::vector<TColor32>{Blue});

    // Two points: three strokes, each restarting the stipple, the outer ones shifted by half
    // the width along the normal.
    bmp.clearOps();
    DrawStippledPolyline(bmp, {Px(0, 10), Px(12, 10)}, Blue, grDashed, 2);
    EXPECT_EQ(lines(bmp), (std::vector<LineRec>{{Px(0, 10), Px(6, 10), false},
                                                 {Px(0, 9), Px(6, 9), false},
                                                 {Px(0, 11), Px(6, 11), false}}));

    // Fewer than two points: nothing.
    bmp.clearOps();
    DrawStyledPolyline(bmp, {Px(1, 1)}, Blue, grSolid, 0);
    DrawStyledPolyline(bmp, {}, Blue, grDashed, 0);
    DrawStyledPolyline(bmp, {Px(1, 1)}, Blue, grSolid, 2);
    EXPECT_TRUE(bmp.ops().empty());
}

TEST(KvGRUtils, StyledEllipseIsThinUnlessSolidAndWide)
{
    RecordingBitmap32 bmp(100, 100);
    const TFixedRect box = FixedRect(10 * F, 10 * F, 50 * F, 40 * F);
    DrawStyledEllipse(bmp, box, Blue, grDashed, 2);
    DrawStyledEllipse(bmp, box, Blue, grSolid, 0);
    DrawStyledEllipse(bmp, box, Blue, grSolid, 2);
    ASSERT_EQ(bmp.ops().size(), 3u);
    EXPECT_EQ(bmp.ops()[0].kind, BitmapOp::Polyline);
    EXPECT_EQ(bmp.ops()[0].quality, LineQuality::SubPixel);
    EXPECT_TRUE(bmp.ops()[0].closed);
    EXPECT_EQ(bmp.ops()[1].kind, BitmapOp::Polyline);
    EXPECT_EQ(bmp.ops()[2].kind, BitmapOp::GrowOutline);
    EXPECT_EQ(bmp.ops()[2].grow, 2 * F);
}

TEST(KvGRUtils, Symbols)
{
    const TFixed x = 20 * F, y = 30 * F;
    const TFixedPoint LT = Px(16, 26), RT = Px(24, 26), RB = Px(24, 34), LB = Px(16, 34);
    struct Case {
        TKvGRShape shape;
        bool filled;
        TColor32 fill;
        // kinds and colours of the primitives, in order
        std::vector<std::pair<BitmapOp::Kind, TColor32>> ops;
        TArrayOfFixedPoint firstPoints; // of the first primitive, when given
    };
    const Case cases[] = {
        {grNone, true, Gold, {}, {}},
        {grSquare, false, Gold, {{BitmapOp::Polyline, Blue}}, {LT, RT, RB, LB}},
        {grSquare, true, Gold, {{BitmapOp::Polygon, Gold}, {BitmapOp::Polyline, Gold}, {BitmapOp::Polyline, Blue}}, {LT, RT, RB, LB}},
        {grDiamond, false, Gold, {{BitmapOp::Polyline, Blue}}, {Px(20, 26), Px(16, 30), Px(20, 34), Px(24, 30)}},
        {grTriangle, false, Gold, {{BitmapOp::Polyline, Blue}}, {LB, Px(20, 26), RB}},
        {grCross, true, Gold, {{BitmapOp::Line, Blue}, {BitmapOp::Line, Blue}}, {Px(17, 27), RB}},
        {grPlus, true, Gold, {{BitmapOp::Line, Blue}, {BitmapOp::Line, Blue}}, {Px(16, 29.5), Px(24, 29.5)}},
        {grCircle, false, Gold, {{BitmapOp::Polyline, Blue}}, {}},
        {grCircle, true, Gold, {{BitmapOp::Polygon, Gold}, {BitmapOp::Polyline, Gold}, {BitmapOp::Polyline, Blue}}, {}},
        // Fill and line of one colour: one filled disc, no separate outline.
        {grCircle, true, Blue, {{BitmapOp::Polygon, Blue}, {BitmapOp::Polyline, Blue}}, {}},
    };
    for (const Case& c : cases) {
        RecordingBitmap32 bmp(100, 100);
        DrawSymbol(bmp, c.shape, x, y, Blue, c.fill, c.filled, 4);
        ASSERT_EQ(bmp.ops().size(), c.ops.size()) << ShapeNames[c.shape].toString().toStdString() << c.filled;
        for (std::size_t i = 0; i < c.ops.size(); ++i) {
            EXPECT_EQ(bmp.ops()[i].kind, c.ops[i].first) << ShapeNames[c.shape].toString().toStdString() << i;
            EXPECT_EQ(bmp.ops()[i].color, c.ops[i].second) << ShapeNames[c.shape].toString().toStdString() << i;
        }
        if (!c.firstPoints.empty()) {
            EXPECT_EQ(bmp.ops()[0].contours[0], c.firstPoints) << ShapeNames[c.shape].toString().toStdString();
        }
    }
}

TEST(KvGRUtils, ArrowHeadsAndRegionMarker)
{
    RecordingBitmap32 bmp(100, 100);
    DrawArrowHead(bmp, Px(0, 50), Px(30, 50), Blue, 15);
    DrawArrowHead(bmp, Px(40, 40), Px(40, 40), Blue, 15);
    ASSERT_EQ(bmp.ops().size(), 2u);
    EXPECT_EQ(bmp.ops()[0].kind, BitmapOp::Polygon);
    EXPECT_TRUE(bmp.ops()[0].antialiased);
    EXPECT_EQ(bmp.ops()[0].contours[0], (TArrayOfFixedPoint{Px(30, 50), Px(15, 45), Px(15, 55)}));
    // From = Tip: a triangle of no size.
    EXPECT_EQ(bmp.ops()[1].contours[0], TArrayOfFixedPoint(3, Px(40, 40)));

    bmp.clearOps();
    DrawRegionMarker(bmp, 50, 50, Blue, true, Gold);
    // Body filled (fill + edge), body outlined, handle, pouring paint (fill + edge).
    ASSERT_EQ(bmp.ops().size(), 6u);
    EXPECT_EQ(bmp.ops()[0].color, Gold);
    EXPECT_EQ(bmp.ops()[0].contours[0], (TArrayOfFixedPoint{Px(56, 50), Px(51, 55), Px(45, 51), Px(49, 44)}));
    EXPECT_EQ(bmp.ops()[2].color, Blue);
    EXPECT_EQ(bmp.ops()[3].kind, BitmapOp::Line);
    EXPECT_EQ(bmp.ops()[3].contours[0], (TArrayOfFixedPoint{Px(52, 49), Px(52, 41)}));
    EXPECT_TRUE(bmp.ops()[3].includeEnd);
    EXPECT_EQ(bmp.ops()[4].contours[0].size(), 7u);
    EXPECT_EQ(bmp.ops()[4].color, Blue);
}

TEST(KvGRUtils, TextExtentsAndPlacement)
{
    ScopedFontEngine fake(std::make_unique<FakeFontEngine>());
    RecordingBitmap32 bmp(200, 200);
    bmp.setFont(Font(QStringLiteral("Arial"), 10)); // 13 px high, "a" 6 px wide

    struct Case {
        int level;
        QSize size;
    };
    // Level L measures at 2^L times the size: width (measured div 2^L) + 1, height measured div 2^L.
    for (const Case& c : {Case{0, {12, 13}}, Case{-3, {12, 13}}, Case{2, {14, 14}}, Case{4, {14, 14}}, Case{7, {14, 14}}})
        EXPECT_EQ(TextExtent32(bmp, u"ab", c.level), c.size) << c.level;

    int w = 0, h = 0;
    TextExtentWrapped(bmp, u"aa aa aa", 0, 30, w, h);
    EXPECT_EQ(QSize(w, h), QSize(27, 26));
    TextExtent32(bmp, u"one\r\ntwo", 0, w, h);
    EXPECT_EQ(QSize(w, h), QSize(18, 26));
    EXPECT_TRUE(bmp.ops().empty());

    // Drawn centred both ways in (10, 20)-(110, 60); the colour's alpha is the master alpha.
    IntRect r{10, 20, 110, 60};
    DrawText32(bmp, u"ab", 0, 0x80102030u, r, DT_CENTER | DT_VCENTER);
    ASSERT_EQ(bmp.ops().size(), 1u);
    EXPECT_EQ(bmp.ops()[0].at, QPoint(54, 33));
    EXPECT_EQ(bmp.ops()[0].color, 0x80102030u);
    EXPECT_EQ(bmp.ops()[0].text, QStringLiteral("ab"));
    EXPECT_EQ(r, (IntRect{10, 20, 110, 60}));

    // Wrapped lines are centred within the block.
    bmp.clearOps();
    r = {0, 0, 30, 100};
    DrawText32(bmp, u"aa aa aa", 0, Blue, r, DT_WORDBREAK | DT_CENTER);
    ASSERT_EQ(bmp.ops().size(), 2u);
    EXPECT_EQ(bmp.ops()[0].at, QPoint(1, 0));
    EXPECT_EQ(bmp.ops()[1].at, QPoint(8, 13));
    EXPECT_EQ(bmp.ops()[1].text, QStringLiteral("aa"));

    IntRect n{10, 10, 0, 0};
    NormalizeRect(n);
    EXPECT_EQ(n, (IntRect{0, 0, 10, 10}));
}

TEST(KvGRUtils, PointSegmentDistance)
{
    struct Case {
        int px, py;
        bool unbounded;
        double x1, y1, x2, y2;
        double expected;
    };
    const Case cases[] = {
        {5, 3, false, 0, 0, 10, 0, 3},     // foot inside
        {13, 4, false, 0, 0, 10, 0, 5},    // beyond the end: distance to it
        {13, 4, true, 0, 0, 10, 0, 4},     // the whole line
        {-3, -4, false, 0, 0, 10, 0, 5},   // before the start
        {3, 4, false, 0, 0, 0, 0, 5},      // degenerate segment
        {3, 4, true, 1, 1, 1, 1, std::hypot(2, 3)},
        {0, 10, false, 0, 0, 10, 10, std::sqrt(50.0)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PointSegmentDistance(c.px, c.py, c.unbounded, c.x1, c.y1, c.x2, c.y2), c.expected, 1e-12)
            << c.px << "," << c.py;
}
