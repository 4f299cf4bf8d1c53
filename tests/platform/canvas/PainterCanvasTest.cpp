/*
 * Checks PainterCanvas, the Canvas that draws through a QPainter, by probing pixels. Also checks
 * RecordingCanvas, which keeps drawing calls as ops. Most tests draw through paint() onto a white
 * image and probe it with ink(). They show that lines and polylines leave out their last point,
 * rectangles leave out their right and bottom edges, text is placed by the top-left corner of its
 * cell, and arcs run counterclockwise. The recording test checks that origin shifts and saved
 * state are undone at the end of their scope, and that ops hold device coordinates.
 */
#include "platform/canvas/PainterCanvas.h"
#include "platform/canvas/RecordingCanvas.h"
#include "platform/fonts/QtFontEngine.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace rir;

namespace {

// Draws on a white 40 x 40 image and returns it.
template <class F>
QImage paint(F&& f)
{
    // RGB32 has no alpha to compare, so pixels match qRgb values directly.
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        PainterCanvas c(p);
        f(c);
    }
    return img;
}

bool ink(const QImage& img, int x, int y)
{
    return img.pixel(x, y) != qRgb(255, 255, 255);
}

} // namespace

TEST(PainterCanvas, LinesLeaveOutTheirLastPoint)
{
    // A row, a column and a diagonal, each of which must stop one pixel short of its end point.
    const QImage img = paint([](Canvas& c) {
        c.moveTo(0, 5);
        c.lineTo(10, 5);
        c.moveTo(20, 0);
        c.lineTo(20, 10);
        c.moveTo(0, 20);
        c.lineTo(5, 25);
    });
    for (int x = 0; x < 10; ++x)
        EXPECT_TRUE(ink(img, x, 5)) << x;
    EXPECT_FALSE(ink(img, 10, 5));
    EXPECT_TRUE(ink(img, 20, 9));
    EXPECT_FALSE(ink(img, 20, 10));
    EXPECT_TRUE(ink(img, 0, 20));
    EXPECT_TRUE(ink(img, 4, 24));
    EXPECT_FALSE(ink(img, 5, 25));
}

TEST(PainterCanvas, PolylineDrawsItsCornersButNotItsEnd)
{
    // The corner at (12, 2) is drawn once the path turns, while the final point (12, 12) and the
    // pixel past the corner are not.
    const QImage img = paint([](Canvas& c) { c.polyline({{2, 2}, {12, 2}, {12, 12}}); });
    EXPECT_TRUE(ink(img, 2, 2));
    EXPECT_TRUE(ink(img, 12, 2));
    EXPECT_TRUE(ink(img, 12, 11));
    EXPECT_FALSE(ink(img, 12, 12));
    EXPECT_FALSE(ink(img, 13, 2));
}

TEST(PainterCanvas, RectanglesExcludeRightAndBottomEdges)
{
    const QImage img = paint([](Canvas& c) {
        c.setPen(Pen(Qt::black));
        c.setBrush(Brush(Qt::red));
        // With a black pen and a red brush, the outline takes columns 2 to 7 and rows 2 to 5, the
        // inside is red, and column 8 and row 6 stay white.
        c.rectangle(2, 2, 8, 6);
        c.setBrush(Brush(Qt::blue));
        // fillRect uses only the brush and covers columns 20 to 23 and rows 20 to 22.
        c.fillRect(20, 20, 24, 23);
    });
    EXPECT_EQ(img.pixel(2, 2), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(7, 5), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(4, 3), qRgb(255, 0, 0));
    EXPECT_FALSE(ink(img, 8, 3));
    EXPECT_FALSE(ink(img, 4, 6));
    EXPECT_EQ(img.pixel(20, 20), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(23, 22), qRgb(0, 0, 255));
    EXPECT_FALSE(ink(img, 24, 22));
    EXPECT_FALSE(ink(img, 23, 23));
}

TEST(PainterCanvas, TextIsPlacedByItsTopLeftCornerOnTheBrush)
{
    Font f("Times New Roman", 14);
    QRect cell;
    const QImage img = paint([&](Canvas& c) {
        c.setFont(f);
        // A Clear brush leaves the text's cell unpainted, so only the glyph itself inks.
        c.setBrush(Brush(Qt::white, BrushStyle::Clear));
        // The translation moves text drawn at (5, 6) to the device point (8, 10), which is where
        // cell begins.
        c.translate(3, 4);
        c.textOut(5, 6, u"H");
        cell = QRect(8, 10, c.textWidth(u"H"), c.textMetrics().height);
    });
    int inkCount = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (ink(img, x, y)) {
                ++inkCount;
                if (!cell.contains(x, y))
                    ++outside;
            }
    EXPECT_GT(inkCount, 10);
    EXPECT_EQ(outside, 0);
    // The capital H starts below the internal leading, not at the cell top.
    bool topRow = false;
    for (int x = cell.left(); x <= cell.right(); ++x)
        topRow |= ink(img, x, cell.top());
    EXPECT_FALSE(topRow);

    const QImage opaque = paint([&](Canvas& c) {
        c.setFont(f);
        // A solid brush paints the whole cell behind the text, so the cell's corner pixel (0, 0)
        // turns yellow.
        c.setBrush(Brush(Qt::yellow));
        c.textOut(0, 0, u"H");
    });
    EXPECT_EQ(opaque.pixel(0, 0), qRgb(255, 255, 0));
}

// Where the painter takes pixels as they are, text is drawn from glyphs shaped once; the
// pixels are those of the text drawn by Qt, the first time and from the kept glyphs alike,
// also where the canvas draws it as text (a scaled painter, an underlined font, a
// right-to-left script).
TEST(PainterCanvas, TextShowsTheSamePixelsAsQtDrawsIt)
{
    struct Case {
        Font font;
        const char16_t* text;
    };
    Font italic("Times New Roman", 20);
    italic.setItalic(true);
    Font bold("Arial", 11);
    bold.setBold(true);
    Font colored("Times New Roman", 14);
    colored.setColor(Qt::blue);
    Font underlined("Times New Roman", 14);
    underlined.setUnderline(true);
    // The cases cover italic, bold, a coloured font, a symbol font, an underline, a right-to-left
    // script and numbers. The underline and right-to-left cases are ones the canvas draws as text.
    const Case cases[] = {
        {Font("Times New Roman", 20), u"x+17"},
        {italic, u"fifty AVA"},
        {bold, u"sin 0.05"},
        {colored, u"\u03c0r\u00b2 \u2212 1"},
        {Font("Symbol", 20), u"\u0070\u00b4\u00b3"},
        {underlined, u"x"},
        {Font("Times New Roman", 14), u"\u05d0\u05d1 x"},
        // Numbers, drawn from their characters' glyphs.
        {Font("Times New Roman", 20), u"386,838.25"},
        {bold, u"(12) -4.5% $7:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        // At scale 1.5 the painter no longer takes pixels as they are, so the canvas draws the
        // text as text.
        for (double scale : {1.0, 1.5}) {
            SCOPED_TRACE(scale);
            QImage expected(160, 50, QImage::Format_ARGB32_Premultiplied);
            expected.fill(Qt::white);
            {
                QtFontEngine& engine = QtFontEngine::instance();
                QPainter p(&expected);
                p.scale(scale, scale);
                p.setFont(engine.qtFont(c.font));
                p.setPen(c.font.color());
                // The canvas translation (4, 2) plus the text position (3, 3) gives (7, 5), so the
                // reference text is drawn with its baseline one ascent below y = 5.
                p.drawText(QPoint(7, 5 + engine.textMetrics(c.font).ascent), QtFontEngine::displayText(c.font, c.text));
            }
            // The first pass shapes the glyphs, the second draws from the kept ones, and both must
            // match the reference.
            for (int time = 0; time < 2; ++time) {
                QImage shown(expected.size(), expected.format());
                shown.fill(Qt::white);
                QPainter p(&shown);
                p.scale(scale, scale);
                PainterCanvas canvas(p);
                canvas.translate(4, 2);
                canvas.setFont(c.font);
                canvas.textOut(3, 3, c.text);
                // The painter is ended before the comparison, so every pixel has been written.
                p.end();
                EXPECT_EQ(shown, expected) << "drawn the " << (time ? "second" : "first") << " time";
            }
        }
    }
}

TEST(PainterCanvas, ArcRunsCounterClockwiseBetweenTheRays)
{
    // Quarter circle from the ray to the right to the ray upwards: only the upper right quadrant.
    const QImage img = paint([](Canvas& c) { c.arc(0, 0, 31, 31, 30, 15, 15, 0); });
    int upperRight = 0, elsewhere = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (ink(img, x, y))
                (x >= 15 && y <= 15 ? upperRight : elsewhere)++;
    EXPECT_GT(upperRight, 15);
    EXPECT_EQ(elsewhere, 0);
}

TEST(RecordingCanvas, RecordsDeviceCoordinatesAndState)
{
    RecordingCanvas c;
    c.translate(10, 20);
    {
        // At the end of the scope the saver and the shift are undone in reverse order, which
        // brings back the pen and the origin (10, 20).
        CanvasOriginShift shift(c, 5, 5);
        CanvasStateSaver saver(c);
        c.setPen(Pen(Qt::red, 2));
        c.moveTo(0, 0);
        c.lineTo(4, 0);
        c.textOut(1, 2, u"x");
    }
    EXPECT_EQ(c.origin(), QPoint(10, 20));
    EXPECT_EQ(c.pen(), Pen());
    c.rectangle(0, 0, 3, 3);
    ASSERT_EQ(c.ops().size(), 3u);
    EXPECT_EQ(c.ops()[0].kind, CanvasOp::Polyline);
    // moveTo plus lineTo is recorded as one Polyline op, with (0, 0) shifted by (10, 20) and (5,
    // 5) to (15, 25).
    EXPECT_EQ(c.ops()[0].points, (QList<QPoint>{{15, 25}, {19, 25}}));
    EXPECT_EQ(c.ops()[0].pen.width(), 2);
    // The text op records its device point: (1, 2) plus (15, 25) gives (16, 27).
    EXPECT_EQ(c.ops()[1].at, QPoint(16, 27));
    EXPECT_EQ(c.texts(), QStringList{"x"});
    // After the scope the origin is (10, 20) again, and rectangle(0, 0, 3, 3) is recorded as a 3
    // by 3 box there.
    EXPECT_EQ(c.ops()[2].box, QRect(10, 20, 3, 3));
}
