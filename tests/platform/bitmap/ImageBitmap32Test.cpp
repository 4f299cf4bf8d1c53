// The QImage surface: where primitives put ink, and bad sizes and coordinates.
#include "graph/KvGRUtils.h"
#include "platform/Exception.h"
#include "platform/bitmap/ImageBitmap32.h"

#include <QDir>
#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>

using namespace rir;

namespace {

// One pixel in fixed point, so 10 * F is ten pixels.
constexpr TFixed F = FixedOne;
constexpr TColor32 White = 0xFFFFFFFFu;
constexpr TColor32 Black = 0xFF000000u;

// Anything but pure white counts as ink, so every surface probed this way is cleared to White
// first.
bool ink(ImageBitmap32& b, int x, int y)
{
    return b.pixel(x, y) != White;
}

// Builds a fixed-point point from pixel coordinates given as doubles.
TFixedPoint Px(double x, double y)
{
    return FloatPoint(x, y);
}

} // namespace

TEST(ImageBitmap32, FillsCoverPixelsFromTheirTopLeftCorners)
{
    ImageBitmap32 b(40, 40);
    b.clear(White);
    EXPECT_EQ(b.pixel(0, 0), White);
    // The square spans 10 to 20 on both axes, and its pixels 10 to 19 are inked while 20 is not,
    // so a fill covers the pixels whose top-left corners lie inside it.
    DrawFixedPolyline(b, {Px(10, 10), Px(20, 10), Px(20, 20), Px(10, 20)}, Black, 4, true, pfAlternate);
    EXPECT_EQ(b.pixel(10, 10), Black);
    EXPECT_EQ(b.pixel(19, 19), Black);
    EXPECT_FALSE(ink(b, 20, 20));
    EXPECT_FALSE(ink(b, 9, 15));

    // Alternate and winding rules differ on a doubly wound square.
    ImageBitmap32 alt(40, 40), wind(40, 40);
    alt.clear(White);
    wind.clear(White);
    // Both squares run in the same direction, so the inner square is wound twice: the alternate
    // rule leaves it empty and the winding rule fills it. (7, 7) lies inside the outer square
    // only, so it is inked under either rule.
    const TArrayOfArrayOfFixedPoint twice = {{Px(5, 5), Px(30, 5), Px(30, 30), Px(5, 30)},
                                             {Px(10, 10), Px(25, 10), Px(25, 25), Px(10, 25)}};
    DrawPolyPolyline(alt, twice, Black, 4, true, pfAlternate);
    DrawPolyPolyline(wind, twice, Black, 4, true, pfWinding);
    EXPECT_FALSE(ink(alt, 17, 17));
    EXPECT_TRUE(ink(wind, 17, 17));
    EXPECT_TRUE(ink(alt, 7, 7));
}

TEST(ImageBitmap32, StippledLinesLeaveGapsAndCarryOn)
{
    ImageBitmap32 b(40, 10);
    b.clear(White);
    SetLineStylePattern(b, grDashed, Black);
    // The stipple runs on from one lineToFSP to the next. x = 1 near the start is inked while x =
    // 10, just past the joint at 9, is a gap, so the pattern does not start again at the joint.
    b.moveToF(Px(0, 5));
    b.lineToFSP(Px(9, 5));
    b.lineToFSP(Px(30, 5));
    for (int x : {1, 4, 13, 16, 25, 28})
        EXPECT_TRUE(ink(b, x, 5)) << x;
    for (int x : {8, 10, 20, 22})
        EXPECT_FALSE(ink(b, x, 5)) << x;
}

namespace {

// A line drawn on the surface over `under` and the one the rasteriser strokes there (an
// antialiased pen one pixel wide with flat caps, between the pixel centres, half a pixel
// further when the end is included) make the same pixels.
void expectTheRasterisersLine(const QImage& under, QPoint from, QPoint to, TColor32 color, bool includeEnd,
                              const std::optional<IntRect>& clip)
{
    // The surface starts at 0, transparent, and then gets `under` blended on, so it holds the same
    // pixels as `expected` does before either line is drawn.
    ImageBitmap32 b(under.width(), under.height());
    b.clear(0);
    b.blendImage(QPoint(0, 0), under, IntRect{0, 0, under.width(), under.height()});
    // A clip that is nullopt means the surface is not clipped.
    b.setClipRect(clip);
    b.line(FixedPoint(from.x(), from.y()), FixedPoint(to.x(), to.y()), color, includeEnd);

    QImage expected = under.copy();
    QPainter p(&expected);
    if (clip)
        p.setClipRect(QRect(clip->left, clip->top, clip->width(), clip->height()));
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(QColor::fromRgba(color));
    pen.setWidthF(1.0);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    // Pixel centres sit at +0.5. step is the unit vector along the line, and when the end is
    // included the rasteriser's line runs half a pixel past the last centre so that pixel is
    // covered whole.
    const QPointF a = QPointF(from) + QPointF(0.5, 0.5), z = QPointF(to) + QPointF(0.5, 0.5);
    const QPointF step = (z - a) / std::hypot(z.x() - a.x(), z.y() - a.y());
    p.drawLine(a, includeEnd ? z + step * 0.5 : z);
    p.end();

    const QImage& drawn = b.image();
    // ASSERT_EQ stops at the first pixel that differs, and the random loop below then stops on
    // HasFatalFailure.
    for (int y = 0; y < under.height(); ++y)
        for (int x = 0; x < under.width(); ++x)
            ASSERT_EQ(drawn.pixel(x, y), expected.pixel(x, y)) << "at " << x << ", " << y;
}

} // namespace

// Lines along a row or a column between pixel centres (a graph's grid and axes) make the
// pixels the rasteriser's antialiased line makes: half-covered ends (the last one whole when
// included), the clip cutting them where it falls, translucent colours over translucent
// pixels, and nothing off the surface.
TEST(ImageBitmap32, LinesAlongRowsAndColumnsMakeTheRasterisersPixels)
{
    struct Row {
        const char* what;
        QPoint from, to;
        bool includeEnd;
        std::optional<IntRect> clip;
    };
    // IntRect reads {left, top, right, bottom} with right and bottom outside it. So {0, 0, 8, 16}
    // ends just before column 8, and {5, 5, 5, 9} has no width at all.
    const Row rows[] = {
        {"a row, left to right", {2, 3}, {12, 3}, false, {}},
        {"a row, right to left", {12, 3}, {2, 3}, false, {}},
        {"a column, down", {5, 1}, {5, 14}, false, {}},
        {"a column, up, its end included", {5, 14}, {5, 1}, true, {}},
        {"a row, its end included", {2, 7}, {12, 7}, true, {}},
        {"one pixel long", {4, 9}, {5, 9}, false, {}},
        {"one pixel long, its end included", {4, 10}, {4, 11}, true, {}},
        {"the clip cuts both ends", {0, 6}, {15, 6}, false, IntRect{4, 0, 9, 16}},
        {"the clip holds the first end only", {3, 2}, {3, 13}, true, IntRect{0, 0, 16, 7}},
        {"the clip misses the column", {8, 1}, {8, 14}, false, IntRect{0, 0, 8, 16}},
        {"an empty clip", {1, 1}, {14, 1}, false, IntRect{5, 5, 5, 9}},
        {"partly off the surface", {-6, 12}, {30, 12}, false, {}},
        {"wholly off the surface", {3, -2}, {13, -2}, false, {}},
    };
    // Every pixel different, some translucent.
    QImage under(16, 16, QImage::Format_ARGB32_Premultiplied);
    // Every pixel is given a colour of its own. Where (x + y) % 3 is 0 the alpha drops below 255,
    // and qPremultiply is needed because the image is premultiplied.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            under.setPixel(x, y, qPremultiply(qRgba(x * 16, y * 16, (x * y) % 256, (x + y) % 3 == 0 ? 90 + x * 8 : 255)));
    for (const Row& row : rows)
        for (const TColor32 color : {0xFF203040u, 0x8CD02010u}) {
            // color >> 24 is the alpha byte, so 0x8C marks the translucent pass.
            SCOPED_TRACE(std::string(row.what) + (color >> 24 == 0xFF ? ", opaque" : ", translucent"));
            expectTheRasterisersLine(under, row.from, row.to, color, row.includeEnd, row.clip);
        }
    // And lines of every length, direction, clip and colour, drawn from one seed.
    QRandomGenerator random(128);
    for (int i = 0; i < 2000 && !HasFatalFailure(); ++i) {
        const bool alongRow = random.bounded(2) == 1;
        // The ranges reach past the 16-pixel image on both sides, so lines off the surface and
        // partly on it turn up. Equal ends are skipped because step would divide by a zero length.
        const int a = random.bounded(-4, 20), b = random.bounded(-4, 20), across = random.bounded(-2, 18);
        if (a == b)
            continue;
        const QPoint from = alongRow ? QPoint(a, across) : QPoint(across, a);
        const QPoint to = alongRow ? QPoint(b, across) : QPoint(across, b);
        const TColor32 color = qRgba(random.bounded(256), random.bounded(256), random.bounded(256),
                                     random.bounded(3) == 0 ? random.bounded(256) : 255);
        std::optional<IntRect> clip;
        if (random.bounded(2) == 1) {
            const int left = random.bounded(-3, 16), top = random.bounded(-3, 16);
            // Right and bottom are left or top plus 0 to 13, so clips with no width or height
            // occur too.
            clip = IntRect{left, top, left + random.bounded(0, 14), top + random.bounded(0, 14)};
        }
        SCOPED_TRACE(i);
        expectTheRasterisersLine(under, from, to, color, random.bounded(2) == 1, clip);
    }
}

TEST(ImageBitmap32, TextLandsInItsBox)
{
    ImageBitmap32 b(120, 40);
    b.clear(White);
    b.setFont(Font(QStringLiteral("Arial"), 12));
    int w = 0, h = 0;
    // TextExtent32 measures the text, and the box is made exactly that size at (10, 5). The 2 is
    // the antialias level, as in the sheet's row 4.
    TextExtent32(b, u"Wxy", 2, w, h);
    ASSERT_GT(w, 10);
    ASSERT_GT(h, 10);
    IntRect r{10, 5, 10 + w, 5 + h};
    DrawText32(b, u"Wxy", 2, Black, r, 0);
    int inside = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            (x >= r.left && x < r.right + 1 && y >= r.top && y < r.bottom + 1 ? inside : outside) += ink(b, x, y);
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

TEST(ImageBitmap32, BadSizesAndCoordinates)
{
    // On a surface with no pixels, drawing does nothing, the image stays null and pixel() gives 0.
    ImageBitmap32 none(0, 0);
    DrawEllipse(none, FixedRect(0, 0, 10 * F, 10 * F), Black, 5);
    DrawStyledPolyline(none, {Px(0, 0), Px(5, 5)}, Black, grDotted, 0);
    none.textLine(QPoint(0, 0), QStringLiteral("x"), Black, 2);
    EXPECT_TRUE(none.image().isNull());
    EXPECT_EQ(none.pixel(0, 0), 0u);

    ImageBitmap32 b(20, 20);
    // A rejected size leaves the surface as it was: the width is still 20 afterwards.
    EXPECT_THROW(b.setSize(Bitmap32::MaxSide + 1, 10), Exception);
    EXPECT_THROW(b.setSize(10000, 10000), Exception);
    EXPECT_EQ(b.width(), 20);
    // A negative side throws nothing and leaves an empty surface.
    b.setSize(-5, 7);
    EXPECT_TRUE(b.empty());

    ImageBitmap32 c(30, 30);
    c.clear(White);
    // Coordinates far beyond any fixed-point range and NaN must draw without crashing. That is all
    // this part checks.
    const double nan = std::nan("");
    DrawStyledPolyline(c, {Px(1e300, 5), Px(5, -1e300), Px(nan, nan)}, Black, grSolid, 3);
    DrawStyledPolyline(c, {Px(1e300, 5), Px(5, 1e300)}, Black, grDashed, 1);
    DrawArc(c, Px(15, 15), Fixed(1e300), Fixed(1e300), 0, 1e300, Black, 3);
    SUCCEED();
}

// Draws the kit's repertoire on one sheet, antialiased and plain side by side. With
// RIR_SHEET_DIR set the sheet is written there as graph_kit_sheet.png for a look.
TEST(ImageBitmap32, TestSheet)
{
    constexpr double Pi = std::numbers::pi;
    ImageBitmap32 b(640, 420);
    b.clear(White);
    b.setFont(Font(QStringLiteral("Arial"), 10));
    const TColor32 blue = Color32(40, 70, 200), red = Color32(220, 30, 30), green = Color32(20, 150, 60),
                   gold = Color32(255, 190, 0), grey = Color32(120, 120, 120);

    // Row 1: styled polylines in every style, thin and wide.
    const TKvGRLineStyle styles[] = {grSolid, grDashed, grDotted, grDashDot};
    // Each of the four styles draws a nine-point zigzag, thin in blue and then, moved 150 pixels
    // right in fixed units, 1.2 wide in red.
    for (int i = 0; i < 4; ++i) {
        TArrayOfFixedPoint zig;
        for (int k = 0; k <= 8; ++k)
            zig.push_back(Px(20 + k * 15, 20 + i * 22 + (k % 2) * 12));
        DrawStyledPolyline(b, zig, blue, styles[i], 0);
        for (TFixedPoint& p : zig)
            p.X += 150 * F;
        DrawStyledPolyline(b, zig, red, styles[i], 1.2f);
    }
    // A dotted curve drawn as many short moves: the stipple must run on.
    MoveToFixed(b, Px(330, 60).X, Px(330, 60).Y);
    SetLineStylePattern(b, grDashed, green);
    for (int k = 0; k <= 600; ++k) {
        const double x = 330 + k * 0.5, y = 60 - 35 * std::sin(k * 0.5 / 20.0);
        LineToIfMoved(b, Fixed(x), Fixed(y));
    }
    SetLineStylePattern(b, grSolid, green);

    // Row 2: arcs, pies, ellipses, rounded rectangle, AA (mode 3/7) left, plain (0/4) right.
    for (int aa = 0; aa < 2; ++aa) {
        const double ox = aa ? 330 : 20;
        // aa == 0 is the antialiased left column at x 20, and aa == 1 is the plain one at x 330.
        const int lineMode = aa ? 0 : 3, fillMode = aa ? 4 : 7;
        DrawArc(b, Px(ox + 40, 160), 35 * F, 25 * F, 0.3, 2.8, blue, lineMode);
        DrawPie(b, Px(ox + 120, 160), 35 * F, Pi / 6, 4 * Pi / 3, Color32(220, 30, 30, 180), fillMode);
        DrawEllipse(b, FixedRect(Fixed(ox + 170), Fixed(130), Fixed(ox + 240), Fixed(190)), green, lineMode);
        DrawRotatedEllipse(b, Px(ox + 275, 160), 50 * F, 20 * F, Pi / 5, gold, fillMode);
        DrawRoundRect(b, FixedRect(Fixed(ox + 10), Fixed(200), Fixed(ox + 110), Fixed(240)), 10 * F, grey, lineMode);
        DrawSmoothCurves(b, {{Px(ox + 130, 240), Px(ox + 160, 205), Px(ox + 200, 235), Px(ox + 240, 200), Px(ox + 290, 230)}},
                         blue, 0, false, lineMode);
    }

    // Row 3: symbols, filled and open; arrowheads around a circle; region markers.
    const TKvGRShape shapes[] = {grCircle, grSquare, grDiamond, grCross, grPlus, grTriangle};
    // Each shape is drawn twice: filled gold with a blue outline at y 275, and open in red at y
    // 300.
    for (int i = 0; i < 6; ++i) {
        DrawSymbol(b, shapes[i], Fixed(30 + i * 30), Fixed(275), blue, gold, true, 5);
        DrawSymbol(b, shapes[i], Fixed(30 + i * 30), Fixed(300), red, red, false, 5);
    }
    for (int k = 0; k < 8; ++k) {
        const double a = k * Pi / 4;
        // Eight rays 45 degrees apart. y subtracts the sine because y grows downward.
        const TFixedPoint from = Px(290, 290), tip = Px(290 + 35 * std::cos(a), 290 - 35 * std::sin(a));
        b.lineFS(from, tip, grey);
        DrawArrowHead(b, from, tip, red, 12);
    }
    DrawRegionMarker(b, 360, 290, Black, true, gold);
    DrawRegionMarker(b, 400, 290, blue, false, gold);
    DrawStyledEllipse(b, FixedRect(Fixed(430), Fixed(265), Fixed(490), Fixed(315)), green, grSolid, 2);
    DrawStrokedPolygon(b, {Px(510, 265), Px(600, 270), Px(560, 315)}, true, TStrokeDesc{blue, F, 0},
                       TFillDesc{Color32(255, 190, 0, 120), false}, true, pfAlternate);

    // Row 4: text at AA levels 0 and 3, centred text, rotated outline text.
    IntRect r{20, 340, 220, 360};
    DrawText32(b, u"AA level 0: Graph 123", 0, Black, r, 0);
    r = {20, 362, 220, 382};
    DrawText32(b, u"AA level 3: Graph 123", 3, Black, r, 0);
    r = {20, 384, 220, 414};
    DrawText32(b, u"centred, half alpha", 2, Color32(200, 0, 0, 128), r, DT_CENTER | DT_VCENTER);
    b.polyPolyline({{Px(20, 384), Px(220, 384), Px(220, 414), Px(20, 414)}}, grey, LineQuality::Plain, true);
    // The matrix swaps the axes, so the y axis title runs vertically.
    const TFloatMatrix vertical = {{{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}}};
    Font title(QStringLiteral("Arial"), 14);
    DrawTextOutline(b, title, Fixed(280), Fixed(410), QStringLiteral("y axis title"), Black, 7, vertical);
    DrawTextOutline(b, title, Fixed(320), Fixed(360), QStringLiteral("Outline text"), blue, 7, IdentityMatrix);
    const TFloatMatrix flip = {{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
    DrawTextOutline(b, title, Fixed(320), Fixed(400), QStringLiteral("Outline, upright"), green, 7, flip);

    // Probes: the pie's body is inked, a dash gap of the wide dashed row is not.
    EXPECT_TRUE(ink(b, 20 + 120 - 10, 160 - 12));
    // (290, 290) is where all eight grey rays start.
    EXPECT_TRUE(ink(b, 290, 290));

    // The sheet is saved only when RIR_SHEET_DIR is set, and a failed save fails the test.
    const QByteArray dir = qgetenv("RIR_SHEET_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(b.image().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("graph_kit_sheet.png"))));
    }
}
