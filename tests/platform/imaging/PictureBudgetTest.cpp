// A document's budget of decoded pixels charges what the decoders will decode, read from the
// headers they read themselves, before anything is decoded: a GIF's frame past its logical
// screen, an icon's image past its directory, equal bytes decoded once, and a progressive
// JPEG whose scans never end.
#include "platform/imaging/Graphic.h"
#include "platform/imaging/ImageCodecs.h"
#include "platform/imaging/PictureBudget.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

using namespace rir;

namespace {

QByteArray encoded(const QImage& image, const char* format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

// One bit a pixel: many pixels in few bytes.
QImage mono(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.fill(1);
    return image;
}

void put16(QByteArray& b, qsizetype at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

// A GIF of one frame of `frame` pixels whose logical screen claims `screen`.
QByteArray gifOnScreen(QSize frame, QSize screen)
{
    QByteArray gif = imagecodecs::encodeGif(mono(frame.width(), frame.height()).convertToFormat(QImage::Format_RGB32));
    put16(gif, 6, screen.width());
    put16(gif, 8, screen.height());
    return gif;
}

// An icon whose directory says 16 x 16, holding a PNG of `inside`.
QByteArray iconHoldingPng(QSize inside)
{
    const QByteArray png = encoded(mono(inside.width(), inside.height()), "PNG");
    QByteArray ico(6 + 16, '\0');
    put16(ico, 2, 1);
    put16(ico, 4, 1);
    ico[6] = 16;
    ico[7] = 16;
    put16(ico, 6 + 4, 1);
    put16(ico, 6 + 6, 32);
    put16(ico, 6 + 8, int(png.size() & 0xFFFF));
    put16(ico, 6 + 10, int(png.size() >> 16));
    put16(ico, 6 + 12, 22);
    return ico + png;
}

// A progressive JPEG whose last scan comes again `repeats` more times.
QByteArray jpegOfManyScans(int repeats)
{
    QImage image(32, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            image.setPixel(x, y, qRgb(x * 8, y * 8, (x ^ y) * 8));
    const QByteArray jpeg = encoded(image, "JPEG", true);
    const qsizetype lastScan = jpeg.lastIndexOf("\xFF\xDA");
    const QByteArray scan = jpeg.mid(lastScan, jpeg.size() - 2 - lastScan);
    return jpeg.left(jpeg.size() - 2) + scan.repeated(repeats) + "\xFF\xD9";
}

} // namespace

// Each picture is charged the size its decoder gives it; past the budget it stays undecoded,
// within it the decoded image has that very size.
TEST(PictureBudget, ChargesTheSizeTheDecoderWillDecode)
{
    struct Row {
        const char* name;
        GraphicFormat format;
        QByteArray bytes;
        QSize decoded;
    };
    const std::vector<Row> rows = {
        {"a GIF frame past a logical screen over the limits", GraphicFormat::Gif,
         gifOnScreen({3000, 3000}, {65535, 65535}), {3000, 3000}},
        {"a GIF frame on a logical screen within them", GraphicFormat::Gif, gifOnScreen({300, 200}, {3000, 3000}),
         {3000, 3000}},
        {"an icon whose directory says less than its PNG", GraphicFormat::Icon, iconHoldingPng({3000, 3000}),
         {3000, 3000}},
        {"a PNG", GraphicFormat::Png, encoded(mono(3000, 3000), "PNG"), {3000, 3000}},
        {"a JPEG", GraphicFormat::Jpeg, encoded(mono(3000, 3000).convertToFormat(QImage::Format_RGB32), "JPEG"),
         {3000, 3000}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(imagecodecs::pictureSize(r.bytes, r.format), r.decoded) << r.name;
        // Too small a budget: nothing is decoded, the picture keeps its size.
        {
            PictureBudget budget(1'000'000);
            const PictureBudget::Scope scope(&budget);
            Graphic g(r.format);
            g.loadFromData(r.bytes);
            EXPECT_TRUE(g.overBudget()) << r.name;
            EXPECT_TRUE(g.image().isNull()) << r.name;
            EXPECT_EQ(g.size(), r.decoded) << r.name;
            EXPECT_EQ(budget.usedPixels(), 0) << r.name;
        }
        // Room enough: decoded at the size charged.
        PictureBudget budget(25'000'000);
        const PictureBudget::Scope scope(&budget);
        Graphic g(r.format);
        g.loadFromData(r.bytes);
        EXPECT_FALSE(g.overBudget()) << r.name;
        EXPECT_EQ(g.image().size(), r.decoded) << r.name;
        EXPECT_EQ(budget.usedPixels(), qint64(r.decoded.width()) * r.decoded.height()) << r.name;
    }
}

// Equal bytes are charged once and share the image decoded first; a copy of another class
// is a picture of its own.
TEST(PictureBudget, EqualPicturesShareOneDecodedImage)
{
    const QByteArray png = encoded(mono(1000, 800), "PNG");
    PictureBudget budget(25'000'000);
    const PictureBudget::Scope scope(&budget);
    std::vector<Graphic> copies(8, Graphic(GraphicFormat::Png));
    for (Graphic& g : copies)
        g.loadFromData(png);
    EXPECT_EQ(budget.usedPixels(), 800'000);
    for (const Graphic& g : copies) {
        ASSERT_EQ(g.image().size(), QSize(1000, 800));
        EXPECT_EQ(g.image().constBits(), copies.front().image().constBits());
    }
    Graphic asBitmap(GraphicFormat::Bitmap);
    EXPECT_THROW(asBitmap.loadFromData(png), EInvalidGraphic);
}

// A picture whose header is past the limits of one picture is refused with its size, and
// never decoded, budget or none.
TEST(PictureBudget, APicturePastThePerPictureLimitsIsRefusedUndecoded)
{
    const QByteArray wide = gifOnScreen({20000, 1}, {65535, 65535});
    for (bool withBudget : {false, true}) {
        PictureBudget budget(25'000'000);
        const PictureBudget::Scope scope(withBudget ? &budget : nullptr);
        Graphic g(GraphicFormat::Gif);
        try {
            g.loadFromData(wide);
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("20000 x 1 pixels is larger than a picture may be")))
                << e.message().toStdString();
        }
        EXPECT_EQ(budget.usedPixels(), 0);
    }
}

// A progressive JPEG of more scans than any encoder writes is not decoded: it keeps its place
// as the framed placeholder and the reason is said; one as encoders write it decodes.
TEST(PictureBudget, AJpegOfEndlessScansIsRefused)
{
    Graphic ordinary(GraphicFormat::Jpeg);
    ordinary.loadFromData(jpegOfManyScans(0));
    EXPECT_EQ(ordinary.image().size(), QSize(32, 32));
    // Refused with its reason in words, never as data that is not valid.
    PictureBudget budget(1'000'000);
    QStringList reasons;
    budget.OnRefused = [&](const QString& reason) { reasons << reason; };
    {
        const PictureBudget::Scope scope(&budget);
        Graphic endless(GraphicFormat::Jpeg);
        endless.loadFromData(jpegOfManyScans(10'000));
        EXPECT_TRUE(endless.overBudget());
        EXPECT_TRUE(endless.image().isNull());
        EXPECT_EQ(endless.size(), QSize(32, 32));
    }
    EXPECT_EQ(reasons, QStringList{QStringLiteral("A picture (TJPEGImage, 32 x 32 pixels) is not shown: it is a progressive "
                                                  "picture of more than 256 scans.")});
    // Within the bound, scans that come again are still read.
    Graphic repeated(GraphicFormat::Jpeg);
    repeated.loadFromData(jpegOfManyScans(20));
    EXPECT_EQ(repeated.image().size(), QSize(32, 32));
}
