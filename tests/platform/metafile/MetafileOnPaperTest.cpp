// A metafile picture on paper keeps the look it has on the screen: hatches, dashes and pens
// thinner than a pixel are sized in pixels of the device the picture is played on, so a page
// recorded at a printer's resolution makes them that many times larger (a screen pixel's
// size), not a printer pixel's.
#include "platform/metafile/MetafilePlayer.h"
#include "platform/printing/PagePicture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

using namespace rir;

namespace {

void put16(QByteArray& b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

// A WMF of 100 x 100 units: a rectangle (10,10)-(90,50) filled with a cross hatch and no
// outline, and a dashed line one unit thick (a pen of width 0) from (10,70) to (90,70).
QByteArray hatchAndDashes()
{
    QByteArray r;
    const auto rec = [&r](int function, std::initializer_list<int> words) {
        const int size = 3 + int(words.size());
        put16(r, size & 0xFFFF);
        put16(r, size >> 16);
        put16(r, function);
        for (int w : words)
            put16(r, w);
    };
    rec(0x020C, {100, 100});                  // SetWindowExt
    rec(0x0102, {1});                         // SetBkMode: transparent
    rec(0x02FC, {2, 0x0000, 0x0000, 4});      // CreateBrushIndirect: hatched, black, cross
    rec(0x012D, {0});
    rec(0x02FA, {5, 0, 0, 0, 0});             // CreatePenIndirect: no pen
    rec(0x012D, {1});
    rec(0x041B, {50, 90, 10, 10});            // Rectangle
    rec(0x02FA, {1, 0, 0, 0x00FF, 0x0000});   // CreatePenIndirect: dashed, width 0, red
    rec(0x012D, {2});
    rec(0x0214, {70, 10});                    // MoveTo
    rec(0x0213, {70, 90});                    // LineTo
    rec(0x0000, {});
    QByteArray wmf;
    put16(wmf, 1);
    put16(wmf, 9);
    put16(wmf, 0x0300);
    const int words = (18 + int(r.size())) / 2;
    put16(wmf, words & 0xFFFF);
    put16(wmf, words >> 16);
    put16(wmf, 3);
    put16(wmf, 8);
    put16(wmf, 0);
    put16(wmf, 0);
    return wmf + r;
}

// The picture as the screen shows it (`scale` 1) or as a page recorded at 96 x `scale` dots
// per inch shows it, replayed at that resolution: `scale` device pixels a unit.
QImage played(const QByteArray& wmf, int scale)
{
    const int side = 100 * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    const int dpi = 96 * scale;
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    QPainter p(&image);
    if (scale == 1) {
        metafile::play(wmf, p, QRectF(0, 0, 100, 100));
    } else {
        PagePicture page(side, side, dpi, dpi);
        {
            auto recording = page.Begin(false);
            recording->scale(scale, scale);
            metafile::play(wmf, *recording, QRectF(0, 0, 100, 100));
        }
        page.DrawInto(p, QRectF(0, 0, side, side));
    }
    return image;
}

// The dark (or, with `red`, reddish) runs met along a row or a column from `from` to `to`:
// how many there are and how many pixels they hold.
struct Runs {
    int count = 0;
    int pixels = 0;
};
Runs runsAlong(const QImage& image, bool row, int at, int from, int to, bool red)
{
    Runs runs;
    bool inside = false;
    for (int i = from; i < to; ++i) {
        const QRgb c = row ? image.pixel(i, at) : image.pixel(at, i);
        const bool ink = red ? qRed(c) > 150 && qGreen(c) < 160 : qGray(c) < 160;
        if (ink) {
            ++runs.pixels;
            if (!inside)
                ++runs.count;
        }
        inside = ink;
    }
    return runs;
}

} // namespace

TEST(MetafileOnPaper, HatchesDashesAndThinPensKeepTheirScreenSizeOnAPage)
{
    const QByteArray wmf = hatchAndDashes();
    const QImage screen = played(wmf, 1);
    for (int scale : {4, 6}) {
        const QImage paper = played(wmf, scale);
        // A column through the hatch, away from its upright lines: as many lines cross it on
        // paper as on the screen, each a screen pixel thick.
        const Runs shownHatch = runsAlong(screen, false, 53, 12, 48, false);
        const Runs paperHatch = runsAlong(paper, false, 53 * scale, 12 * scale, 48 * scale, false);
        ASSERT_GT(shownHatch.count, 2);
        EXPECT_NEAR(paperHatch.count, shownHatch.count, 1) << "scale " << scale;
        EXPECT_NEAR(double(paperHatch.pixels) / paperHatch.count, scale * double(shownHatch.pixels) / shownHatch.count,
                    scale * 0.75)
            << "scale " << scale;
        // The dashed line: as many dashes, each as long and as thick as a screen's.
        const Runs shownDashes = runsAlong(screen, true, 70, 12, 88, true);
        int row = 70 * scale;
        for (int y = 69 * scale; y < 71 * scale; ++y)
            if (runsAlong(paper, true, y, 12 * scale, 88 * scale, true).pixels >
                runsAlong(paper, true, row, 12 * scale, 88 * scale, true).pixels)
                row = y;
        const Runs paperDashes = runsAlong(paper, true, row, 12 * scale, 88 * scale, true);
        ASSERT_GT(shownDashes.count, 3);
        EXPECT_NEAR(paperDashes.count, shownDashes.count, 2) << "scale " << scale;
        int thick = 0;
        for (int x = 12 * scale; x < 88 * scale; ++x)
            thick = std::max(thick, runsAlong(paper, false, x, 66 * scale, 74 * scale, true).pixels);
        EXPECT_GE(thick, scale - 1) << "scale " << scale;
    }
}
