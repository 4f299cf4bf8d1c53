#include "RichTextSupport.h"
#include "common/EmfWriter.h"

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

TEST(Pictures, APictureThatCannotBeMadeStandsAsThePlaceholderAndTheTextReadsOn)
{
    const QString hex = rvxml::bytesToHex(qtBytes(sample(), "BMP"));
    const QString notValid = QStringLiteral("00112233445566778899");
    struct Row {
        QString element;   // as written, and as the line names it (values of up to 40 characters)
        QString reason;
    };
    const Row rows[] = {
        {QStringLiteral("<image class=\"TBitmap\">"), QStringLiteral("it has no picture data.")},
        {QStringLiteral("<image img=\"%1\">").arg(hex), QStringLiteral("its data have no class.")},
        {QStringLiteral("<image>"), QStringLiteral("it names no picture (class and img, or imgsource).")},
        {QStringLiteral("<image class=\"TNoSuch\" img=\"%1\">").arg(hex),
         QStringLiteral("the class \"TNoSuch\" is no picture class (TBitmap, TIcon, TMetafile, TJPEGImage, TGIFImage, "
                        "TPngImage).")},
        {QStringLiteral("<image class=\"TBitmap\" img=\"%1F\">").arg(hex),
         QStringLiteral("the data have an odd number of hexadecimal digits (%1).").arg(hex.size() + 1)},
        {QStringLiteral("<image class=\"TBitmap\" img=\"42zz\">"),
         QStringLiteral("the data hold a character that is no hexadecimal digit at position 3.")},
        {QStringLiteral("<image class=\"TBitmap\" img=\"%1\">").arg(notValid), QStringLiteral("TBitmap picture data is not valid.")},
        {QStringLiteral("<image class=\"TJPEGImage\" img=\"%1\">").arg(notValid), QStringLiteral("TJPEGImage picture data is not valid.")},
        {QStringLiteral("<image class=\"TGIFImage\" img=\"%1\">").arg(notValid), QStringLiteral("TGIFImage picture data is not valid.")},
        {QStringLiteral("<image class=\"TPngImage\" img=\"%1\">").arg(notValid), QStringLiteral("TPngImage picture data is not valid.")},
        {QStringLiteral("<image class=\"TIcon\" img=\"%1\">").arg(notValid), QStringLiteral("TIcon picture data is not valid.")},
        {QStringLiteral("<image class=\"TMetafile\" img=\"%1\">").arg(notValid), QStringLiteral("TMetafile picture data is not valid.")},
    };
    for (const Row& r : rows) {
        ViewFixture f;
        QStringList lines;
        const QString element = r.element.left(r.element.size() - 1) + QStringLiteral(">p</image>");
        f.loadBody(QStringLiteral("<text>before</text>") + element + QStringLiteral("<text>after</text>"),
                   [&](TRichViewXML& x) { x.OnPictureNotShown = [&](const QString& line) { lines << line; }; });
        // The picture stands as the placeholder in its place, and the text after it is read.
        ASSERT_EQ(f.data().itemCount(), 3) << r.element.toStdString();
        auto& g = static_cast<TRVGraphicItemInfo&>(f.item(1));
        ASSERT_EQ(g.styleNo, rvkind::Picture);
        ASSERT_TRUE(g.picture);
        EXPECT_TRUE(g.picture->overBudget()) << r.element.toStdString();
        EXPECT_EQ(g.picture->size(), Graphic::PlaceholderSize);
        EXPECT_EQ(f.item(2).text, QStringLiteral("after"));
        QString named = r.element;
        named.replace(hex + u'F', rvxml::shownValue(hex + u'F')).replace(hex, rvxml::shownValue(hex));
        EXPECT_EQ(lines, QStringList{named + QStringLiteral(": the picture is not shown: ") + r.reason});
    }
    // Data that do not decode are kept as they came: written back, the text holds them.
    ViewFixture kept;
    kept.loadBody(QStringLiteral("<image class=\"TGIFImage\" img=\"%1\">p</image>").arg(notValid),
                  [](TRichViewXML& x) { x.OnPictureNotShown = [](const QString&) {}; });
    EXPECT_TRUE(kept.save().contains(notValid.toLatin1())) << kept.save().constData();
    // Without a handler the line goes where the budget's refusals go.
    ViewFixture told;
    QStringList refused;
    told.pictures.OnRefused = [&](const QString& line) { refused << line; };
    told.loadBody(QStringLiteral("<image class=\"TNoSuch\" img=\"00\">p</image>"));
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].startsWith(QStringLiteral("<image class=\"TNoSuch\" img=\"00\">: the picture is not shown: ")));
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

namespace {

// An 8-bit bitmap's info header, `colors` colours in its table (blue, then red) and its rows
// of `index` (each row 4-byte aligned: sides that are multiples of 4).
QByteArray paletteDib(int side, int colors, quint8 index)
{
    QByteArray b;
    for (quint32 v : {40u, quint32(side), quint32(side), 1u | (8u << 16), 0u, quint32(side * side), 0u, 0u,
                      quint32(colors), 0u})
        le32(b, v);
    for (int i = 0; i < colors; ++i)
        le32(b, i == 0 ? 0x0000FFu : 0xFF0000u);
    return b + QByteArray(side * side, char(index));
}

QByteArray paletteBmp(int side, int colors, quint8 index)
{
    const QByteArray dib = paletteDib(side, colors, index);
    QByteArray b("BM");
    le32(b, quint32(14 + dib.size()));
    le32(b, 0);
    le32(b, quint32(14 + 40 + 4 * colors));
    return b + dib;
}

// A GIF of a 2-colour global table whose every pixel is `index` (a 2-bit code: up to 3). The
// codes are 3 bits, a clear code before every two pixels so that they stay 3 bits.
QByteArray paletteGif(int side, quint8 index)
{
    QByteArray g("GIF89a");
    le16(g, side);
    le16(g, side);
    g += QByteArray("\x80\x00\x00", 3);                      // a global table of 2 entries
    g += QByteArray("\xFF\x00\x00\x00\x00\xFF", 6);
    g += char(0x2C);
    le16(g, 0);
    le16(g, 0);
    le16(g, side);
    le16(g, side);
    g += char(0);
    g += char(2);                                            // the least code size
    QByteArray data;
    quint32 acc = 0;
    int bits = 0;
    auto code = [&](quint32 c) {
        acc |= c << bits;
        bits += 3;
        while (bits >= 8) {
            data += char(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    };
    for (int i = 0; i < side * side; ++i) {
        if (i % 2 == 0)
            code(4);
        code(index);
    }
    code(5);
    if (bits > 0)
        data += char(acc & 0xFF);
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        g += char(block.size());
        g += block;
    }
    g += char(0);
    g += char(0x3B);
    return g;
}

// An EMF of 100 x 100 reference pixels whose one record stretches a DIB over the whole picture.
QByteArray emfStretchingDib(const QByteArray& dib, int side, int colors)
{
    const qint64 info = 40 + 4 * colors;
    rirtest::EmfWriter e;
    e.rec(81 /* STRETCHDIBITS */, {0, 0, 100, 100, 0, 0, 0, 0, side, side, 80, info, 80 + info, dib.size() - info, 0,
                                   0xCC0020, 100, 100},
          dib);
    return e.bytes();
}

} // namespace

// Pixels whose index is past their picture's colour table (a bitmap of 256 levels with a table
// of two colours, a GIF whose codes pass its table) are drawn opaque black, whichever decoder
// reads them: a bitmap and a GIF in the text and a bitmap inside a metafile. Read as they
// stood, a bitmap's colours came from whatever followed its table in memory. (The PNG reader
// gives such pixels a colour of the palette itself.)
TEST(Pictures, PixelsPastTheColourTableAreOpaqueBlack)
{
    struct Row {
        const char* cls;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"TBitmap", paletteBmp(256, 2, 255)},
        {"TBitmap", paletteBmp(8, 1, 1)},
        {"TGIFImage", paletteGif(4, 3)},
        {"TMetafile", emfStretchingDib(paletteDib(8, 2, 255), 8, 2)},
    };
    for (const Row& r : rows) {
        ViewFixture f;
        f.loadBody(QStringLiteral("<image class=\"%1\" img=\"%2\">pic</image>").arg(QLatin1String(r.cls), rvxml::bytesToHex(r.bytes)));
        ASSERT_EQ(f.data().itemCount(), 1) << r.cls;
        const auto& g = static_cast<TRVGraphicItemInfo&>(f.item(0));
        ASSERT_TRUE(g.picture) << r.cls;
        if (std::string(r.cls) != "TMetafile") {
            ASSERT_FALSE(g.picture->image().isNull()) << r.cls;
            EXPECT_EQ(g.picture->image().pixel(1, 1), qRgb(0, 0, 0)) << r.cls;
        }
        QImage canvas(g.picture->size(), QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        g.picture->draw(p, canvas.rect());
        p.end();
        for (const QPoint at : {QPoint(1, 1), QPoint(canvas.width() / 2, canvas.height() / 2)})
            EXPECT_EQ(canvas.pixel(at), qRgb(0, 0, 0)) << r.cls << " at " << at.x() << "," << at.y();
    }
    // Pixels within the table keep their colours.
    const QImage inTable = imagecodecs::decodeWithQt(paletteBmp(8, 2, 1), "BMP", 100, 10000);
    EXPECT_EQ(inTable.pixel(1, 1), qRgb(255, 0, 0));
    const QImage gifInTable = imagecodecs::decodeGif(paletteGif(4, 1), 100, 10000);
    EXPECT_EQ(gifInTable.pixel(1, 1), qRgb(0, 0, 255));
}
