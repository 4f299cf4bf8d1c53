#include "RichTextSupport.h"

#include "platform/imaging/Graphic.h"
#include "platform/imaging/ImageCodecs.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPicture>

using namespace rir;
using rttest::ViewFixture;

namespace {

QImage sample()
{
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(qRgb(255, 255, 255));
    for (int x = 0; x < 20; ++x)
        img.setPixel(x, 5, qRgb(200, 0, 0));
    for (int y = 0; y < 10; ++y)
        img.setPixel(2, y, qRgb(0, 0, 200));
    return img;
}

QByteArray qtBytes(const QImage& img, const char* format)
{
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return b;
}

void le16(QByteArray& b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
void le32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// A placeable metafile of 1 x 0.5 inch holding only its end record.
QByteArray placeableWmf()
{
    QByteArray b;
    le32(b, 0x9AC6CDD7u);
    le16(b, 0);
    le16(b, 0);
    le16(b, 0);
    le16(b, 1440);
    le16(b, 720);
    le16(b, 1440);
    le32(b, 0);
    le16(b, 0);  // checksum (not checked)
    // Standard header: type 1, header size 9 words, version, size, objects, max record, 0.
    le16(b, 1);
    le16(b, 9);
    le16(b, 0x300);
    le32(b, 12);
    le16(b, 0);
    le32(b, 3);
    le16(b, 0);
    le32(b, 3);  // end record
    le16(b, 0);
    return b;
}

QByteArray emf()
{
    QByteArray b;
    le32(b, 1);     // header record
    le32(b, 88);    // its size
    for (int i = 0; i < 4; ++i)
        le32(b, 0); // bounds
    le32(b, 0);
    le32(b, 0);
    le32(b, 2540);  // frame right: one inch
    le32(b, 1270);  // frame bottom: half an inch
    le32(b, 0x464D4520u);
    while (b.size() < 88)
        b.append('\0');
    return b;
}

} // namespace

TEST(Pictures, EveryClassLoadsDrawsAndRoundTrips)
{
    const QImage img = sample();
    struct Row {
        const char* cls;
        QByteArray bytes;
        QSize size;
    };
    const Row rows[] = {
        {"TBitmap", qtBytes(img, "BMP"), img.size()},
        {"TPngImage", qtBytes(img, "PNG"), img.size()},
        {"TIcon", qtBytes(img, "ICO"), img.size()},
        {"TJPEGImage", imagecodecs::encodeJpeg(img), img.size()},
        {"TGIFImage", imagecodecs::encodeGif(img), img.size()},
        {"TMetafile", placeableWmf(), QSize(96, 48)},
        {"TMetafile", emf(), QSize(96, 48)},
    };
    for (const Row& r : rows) {
        ASSERT_FALSE(r.bytes.isEmpty()) << r.cls;
        ViewFixture f;
        const QString hex = rvxml::bytesToHex(r.bytes);
        f.loadBody(QStringLiteral("<image class=\"%1\" img=\"%2\" alt=\"a\">pic</image>").arg(QLatin1String(r.cls), hex));
        ASSERT_EQ(f.data().itemCount(), 1) << r.cls;
        auto& g = static_cast<TRVGraphicItemInfo&>(f.item(0));
        ASSERT_TRUE(g.picture) << r.cls;
        EXPECT_EQ(g.picture->className(), QLatin1String(r.cls));
        EXPECT_EQ(g.picture->size(), r.size) << r.cls;
        // The stored bytes come back unchanged.
        EXPECT_EQ(g.picture->streamForm(), r.bytes) << r.cls;
        EXPECT_TRUE(f.save().contains(hex.toLatin1())) << r.cls;
        // Drawing changes the picture's area (these metafiles hold no drawing records: they
        // leave it as it was).
        QImage canvas(120, 60, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        QPainter p(&canvas);
        g.picture->draw(p, QRect(QPoint(0, 0), r.size));
        p.end();
        EXPECT_EQ(canvas.pixel(2, 5) != qRgb(0, 0, 0), std::string(r.cls) != "TMetafile") << r.cls;
        if (std::string(r.cls) != "TMetafile" && std::string(r.cls) != "TJPEGImage") {
            EXPECT_EQ(canvas.pixel(5, 5), qRgb(200, 0, 0)) << r.cls;
        }
    }
    // Pictures made in code are encoded in their class.
    for (GraphicFormat fmt : {GraphicFormat::Bitmap, GraphicFormat::Jpeg, GraphicFormat::Gif, GraphicFormat::Png, GraphicFormat::Icon}) {
        const auto g = Graphic::fromImage(img, fmt);
        Graphic back(fmt);
        back.loadFromData(g->streamForm());
        EXPECT_EQ(back.size(), img.size()) << int(fmt);
    }
}

TEST(Pictures, BadPictureData)
{
    // No picture: class without data, data without class, an unknown class, odd-length data.
    ViewFixture f;
    const QString hex = rvxml::bytesToHex(qtBytes(sample(), "BMP"));
    f.loadBody(QStringLiteral("<image class=\"TBitmap\">a</image><image img=\"%1\">b</image>"
                              "<image class=\"TNoSuch\" img=\"%1\">c</image><image class=\"TBitmap\" img=\"%1F\">d</image>")
                   .arg(hex));
    EXPECT_EQ(f.data().itemCount(), 0);
    // Data that does not decode is a clear error.
    for (const char* cls : {"TBitmap", "TJPEGImage", "TGIFImage", "TPngImage", "TIcon", "TMetafile"}) {
        ViewFixture g;
        EXPECT_THROW(g.loadBody(QStringLiteral("<image class=\"%1\" img=\"00112233445566778899\">x</image>").arg(QLatin1String(cls))),
                     EInvalidGraphic)
            << cls;
    }
    // Truncated hexadecimal data stops at the first bad pair.
    EXPECT_EQ(rvxml::hexToBytes(u"0aFfzz11"), QByteArray("\x0a\xff"));
    EXPECT_TRUE(rvxml::hexToBytes(u"abc").isEmpty());
    // A GIF that claims a huge screen is refused before anything is allocated.
    QByteArray gif("GIF89a");
    le16(gif, 65535);
    le16(gif, 65535);
    gif.append(char(0x80));
    gif.append('\0');
    gif.append('\0');
    gif.append(QByteArray(6, '\0'));
    Graphic big(GraphicFormat::Gif);
    EXPECT_THROW(big.loadFromData(gif), EInvalidGraphic);
    // Truncated JPEG and GIF data do not crash.
    const QByteArray jpeg = imagecodecs::encodeJpeg(sample());
    const QByteArray smallGif = imagecodecs::encodeGif(sample());
    for (int cut = 1; cut < jpeg.size(); cut += 37) {
        Graphic j(GraphicFormat::Jpeg);
        try {
            j.loadFromData(jpeg.left(cut));
        } catch (const EInvalidGraphic&) {
        }
    }
    for (int cut = 1; cut < smallGif.size(); cut += 7) {
        Graphic gg(GraphicFormat::Gif);
        try {
            gg.loadFromData(smallGif.left(cut));
        } catch (const EInvalidGraphic&) {
        }
    }
}

TEST(Pictures, BitmapTransparency)
{
    ViewFixture f;
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(qRgb(0, 255, 0));
    img.setPixel(1, 1, qRgb(10, 20, 30));
    const QString hex = rvxml::bytesToHex(qtBytes(img, "BMP"));
    f.loadBody(QStringLiteral("<image class=\"TBitmap\" img=\"%1\" transparent=\"1\" transparentmode=\"FIXED\" "
                              "transparentcolor=\"clLime\">t</image><image class=\"TBitmap\" img=\"%1\">o</image>")
                   .arg(hex));
    auto& t = static_cast<TRVGraphicItemInfo&>(f.item(0));
    EXPECT_TRUE(t.picture->transparent);
    EXPECT_EQ(t.picture->transparentMode, TransparentMode::Fixed);
    EXPECT_EQ(t.picture->transparentColor, clLime);
    auto& o = static_cast<TRVGraphicItemInfo&>(f.item(1));
    EXPECT_FALSE(o.picture->transparent);
    EXPECT_EQ(o.picture->transparentMode, TransparentMode::Auto);
    EXPECT_EQ(o.picture->transparentColor, clBlack);
    QImage canvas(4, 4, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter p(&canvas);
    t.picture->draw(p, QRect(0, 0, 4, 4));
    p.end();
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(0, 0, 0));       // green left out
    EXPECT_EQ(canvas.pixel(1, 1), qRgb(10, 20, 30));
    const QByteArray out = f.save();
    EXPECT_TRUE(out.contains("transparent=\"1\" transparentmode=\"fixed\" transparentcolor=\"clLime\""));
}

TEST(Pictures, MetafilesInRichTextDrawTheirRecordsOnScreenAndInRecordings)
{
    // The equation (a placeable WMF) and the chart (an EMF) of tests/data/metafile, as rich
    // text stores them: drawn from their records, their bytes written back unchanged.
    struct Row {
        const char* file;
        QSize size;
        QPoint ink;   // a point of the picture drawn in a dark colour
    };
    const Row rows[] = {{"equation.wmf", QSize(240, 72), QPoint(100, 38)}, {"chart.emf", QSize(302, 188), QPoint(45, 150)}};
    for (const Row& r : rows) {
        QFile file(QStringLiteral(RIR_TEST_DATA_DIR "/metafile/") + QLatin1String(r.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << r.file;
        const QByteArray bytes = file.readAll();
        ViewFixture f;
        const QString hex = rvxml::bytesToHex(bytes);
        f.loadBody(QStringLiteral("<image class=\"TMetafile\" img=\"%1\">pic</image>").arg(hex));
        auto& g = static_cast<TRVGraphicItemInfo&>(f.item(0));
        ASSERT_TRUE(g.picture) << r.file;
        EXPECT_EQ(g.picture->size(), r.size) << r.file;
        EXPECT_EQ(g.picture->streamForm(), bytes) << r.file;
        EXPECT_TRUE(f.save().contains(hex.toLatin1())) << r.file;

        // On screen: no placeholder frame (its grey fill), the picture's dark ink, the same
        // pixels when drawn again from the cached size, and a new size played afresh.
        auto onScreen = [&](QSize size) {
            QImage canvas(size, QImage::Format_RGB32);
            canvas.fill(Qt::white);
            QPainter p(&canvas);
            g.picture->draw(p, QRect(QPoint(0, 0), size));
            return canvas;
        };
        const QImage first = onScreen(r.size);
        EXPECT_EQ(first.pixel(0, 0), qRgb(255, 255, 255)) << r.file;
        EXPECT_LT(qGray(first.pixel(r.ink)), 128) << r.file;
        EXPECT_EQ(onScreen(r.size), first) << r.file;
        const QImage twice = onScreen(r.size * 2);
        EXPECT_LT(qGray(twice.pixel(r.ink * 2)), 128) << r.file;

        // In a recording (as pages are printed): the records themselves, replayed.
        QPicture recording;
        QPainter rp(&recording);
        g.picture->draw(rp, QRect(QPoint(0, 0), r.size));
        rp.end();
        QImage replayed(r.size, QImage::Format_RGB32);
        replayed.fill(Qt::white);
        QPainter pp(&replayed);
        pp.drawPicture(0, 0, recording);
        pp.end();
        EXPECT_LT(qGray(replayed.pixel(r.ink)), 128) << r.file;
        EXPECT_EQ(replayed.pixel(0, 0), qRgb(255, 255, 255)) << r.file;
    }
}
