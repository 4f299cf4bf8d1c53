// A document's budget of decoded pixels charges what the decoders will decode, read from the
// headers they read themselves, before anything is decoded: a GIF's frame past its logical
// screen, an icon's image past its directory, equal bytes decoded once, and a progressive
// JPEG whose scans never end. The work of decoding JPEGs (their pixels once for every scan),
// those a metafile's bitmaps hold too, is bounded for the whole document.
#include "common/ScannedJpeg.h"
#include "common/SmallTempFolder.h"
#include "common/TestSupport.h"
#include "platform/imaging/Graphic.h"
#include "platform/imaging/ImageCodecs.h"
#include "platform/imaging/PictureBudget.h"
#include "platform/imaging/PrintPictures.h"
#include "platform/metafile/MetafilePlayer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QImage>
#include <QtEndian>
#include <QImageWriter>
#include <QPainter>
#include <QPicture>

#include <csetjmp>
#include <functional>
#include <zlib.h>

extern "C" {
#include <jpeglib.h>
}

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

// An icon whose one entry is the PNG `png`.
QByteArray iconOf(const QByteArray& png)
{
    QByteArray ico(6 + 16, '\0');
    put16(ico, 2, 1);
    put16(ico, 4, 1);
    put16(ico, 6 + 4, 1);
    put16(ico, 6 + 6, 32);
    put16(ico, 6 + 8, int(png.size() & 0xFFFF));
    put16(ico, 6 + 10, int(png.size() >> 16));
    put16(ico, 6 + 12, 22);
    return ico + png;
}

// An icon whose directory says 16 x 16, holding a PNG of `inside`.
QByteArray iconHoldingPng(QSize inside)
{
    QByteArray ico = iconOf(encoded(mono(inside.width(), inside.height()), "PNG"));
    ico[6] = 16;
    ico[7] = 16;
    return ico;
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

// The scans the decoder itself reads from the bytes, decoding them (warnings aside), and
// whether it read them to the end of the image rather than stopping with an error.
struct DecoderRead {
    int scans = 0;
    bool whole = false;
};

struct DecoderErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

extern "C" void decoderFails(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<DecoderErrors*>(cinfo->err)->jump, 1);
}

extern "C" void decoderSilent(j_common_ptr, int) {}

DecoderRead scansTheDecoderReads(const QByteArray& bytes)
{
    jpeg_decompress_struct cinfo;
    DecoderErrors err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = decoderFails;
    err.mgr.emit_message = decoderSilent;
    static unsigned char row[1 << 16];
    if (setjmp(err.jump)) {
        const int scans = cinfo.input_scan_number;
        jpeg_destroy_decompress(&cinfo);
        return {scans, false};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_decompress(&cinfo);
    const int scans = cinfo.input_scan_number;
    jpeg_destroy_decompress(&cinfo);
    return {scans, true};
}

// The bytes with `insert` put before every marker of this code.
QByteArray beforeEach(QByteArray bytes, const char* marker, const QByteArray& insert)
{
    for (qsizetype at = bytes.indexOf(marker); at >= 0; at = bytes.indexOf(marker, at + insert.size() + 2))
        bytes.insert(at, insert);
    return bytes;
}

// ---- PNG files chunk by chunk ----

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    const QByteArray body = QByteArray(type, 4) + data;
    QByteArray crc(4, '\0');
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))), crc.data());
    return chunk + body + crc;
}

// A grey PNG of `width` x `height` (8 bits a pixel, interlaced or not) whose compressed image
// data hold its rows (each its filter byte and pixels of 0x80) and then `more` zero bytes;
// `before` and `after` are chunks put before and after the image data.
QByteArray greyPng(int width, int height, bool interlaced, qint64 more = 0, const QByteArray& before = {},
                   const QByteArray& after = {})
{
    QByteArray header(13, '\0');
    qToBigEndian(quint32(width), header.data());
    qToBigEndian(quint32(height), header.data() + 4);
    header[8] = 8;
    header[12] = interlaced ? 1 : 0;
    QByteArray raw;
    const auto rows = [&](int w, int h) {
        if (w > 0 && h > 0)
            raw += (QByteArray(1, '\0') + QByteArray(w, '\x80')).repeated(h);
    };
    if (interlaced) {
        const int x0[] = {0, 4, 0, 2, 0, 1, 0}, dx[] = {8, 8, 4, 4, 2, 2, 1};
        const int y0[] = {0, 0, 4, 0, 2, 0, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
        for (int pass = 0; pass < 7; ++pass)
            rows((width - x0[pass] + dx[pass] - 1) / dx[pass], (height - y0[pass] + dy[pass] - 1) / dy[pass]);
    } else {
        rows(width, height);
    }
    z_stream z{};
    deflateInit(&z, 9);
    QByteArray compressed;
    std::vector<unsigned char> out(1 << 16);
    const QByteArray zeros(1 << 20, '\0');
    const auto feed = [&](const QByteArray& in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        z.avail_in = uInt(in.size());
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            compressed.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - z.avail_out));
        } while (z.avail_out == 0 || z.avail_in > 0);
    };
    feed(raw, Z_NO_FLUSH);
    for (qint64 left = more; left > 0; left -= zeros.size())
        feed(zeros.left(qsizetype(std::min<qint64>(left, zeros.size()))), Z_NO_FLUSH);
    feed(QByteArray(), Z_FINISH);
    deflateEnd(&z);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + before + pngChunk("IDAT", compressed) + after
        + pngChunk("IEND", {});
}

// A chunk of text, compressed (zTXt) of `bytes` letters, or plain (tEXt).
QByteArray pngText(bool compressed, int bytes)
{
    const QByteArray text(bytes, 'a');
    if (!compressed)
        return pngChunk("tEXt", QByteArray("Comment", 8) + text);
    return pngChunk("zTXt", QByteArray("Comment\0\0", 9) + qCompress(text, 9).mid(4));
}

} // namespace

// The scans of a JPEG are counted as its decoder finds them, whatever lies between its
// markers, before anything is decoded: the picture then decodes with the decoder held to that
// count, and its work is its pixels times that count.
TEST(PictureBudget, TheScansOfAJpegAreCountedAsItsDecoderFindsThem)
{
    using namespace rirtest;
    const QByteArray progressive = manyScanJpeg({64, 48}, 6, 0, true);
    QImage colour(40, 30, QImage::Format_RGB32);
    colour.fill(qRgb(200, 30, 90));
    const QByteArray baseline = encoded(colour, "JPEG");
    const QByteArray tricky("\xFF\xE1\x00\x08\xFF\xDA\xFF\xD9\xFF\xD8", 10);   // markers inside a segment
    const qsizetype lastScan = progressive.lastIndexOf("\xFF\xDA");
    const qsizetype coded = lastScan + 2 + ((uchar(progressive[lastScan + 2]) << 8) | uchar(progressive[lastScan + 3]));
    struct Row {
        const char* name;
        QByteArray bytes;
        int scans;
        bool decodes;
    };
    const int past = imagecodecs::MaxJpegScans + 1;
    const std::vector<Row> rows = {
        {"a baseline picture", baseline, 1, true},
        {"a progressive picture", progressive, 6, true},
        {"a scan that comes again up to the bound", manyScanJpeg({64, 48}, imagecodecs::MaxJpegScans, 0, true),
         imagecodecs::MaxJpegScans, true},
        {"a scan that comes again past the bound", manyScanJpeg({64, 48}, 101, 0, true), past, false},
        {"segments whose data holds markers", QByteArray(progressive).insert(2, tricky), 6, true},
        {"fill bytes before every scan", beforeEach(progressive, "\xFF\xDA", "\xFF\xFF\xFF"), 6, true},
        {"garbage before every scan", beforeEach(progressive, "\xFF\xDA", "garbage"), 6, true},
        {"a restart marker in the coded data", QByteArray(progressive).insert(coded + 3, "\xFF\xD3", 2), 6, true},
        {"a stuffed 0xFF 0x00 after the last scan's header", QByteArray(progressive).insert(coded, "\xFF\x00", 2), 6, true},
        {"the data cut in its last scan", progressive.left(coded + 4), 6, true},
        {"the data cut in a scan's header", progressive.left(lastScan + 3), 5, false},
        {"data after the end of the image", progressive + progressive, 6, true},
        {"more scans than the decoder takes", manyScanJpeg({16, 16}, 400), past, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(imagecodecs::jpegScans(r.bytes), r.scans) << r.name;
        // Never fewer than the decoder reads, and as many when it reads to the end.
        const DecoderRead read = scansTheDecoderReads(r.bytes);
        EXPECT_LE(std::min(read.scans, past), r.scans) << r.name;
        if (read.whole) {
            EXPECT_EQ(std::min(read.scans, past), r.scans) << r.name;
        }
        const QImage decoded = imagecodecs::decodeJpeg(r.bytes, Graphic::MaxSide, Graphic::MaxPixels);
        EXPECT_EQ(decoded.isNull(), !r.decodes) << r.name;
        if (r.decodes) {
            EXPECT_EQ(imagecodecs::jpegWork(r.bytes), qint64(decoded.width()) * decoded.height() * r.scans) << r.name;
        }
    }
    EXPECT_EQ(imagecodecs::jpegScans(QByteArray("not a picture")), 0);
}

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

// Pictures made to cost far more than their bytes say are held to the document's budget: a GIF
// whose first frame is larger than its logical screen is charged that frame (its decoder
// decodes it whole) and refused before any of it is decoded; a PNG's colour profile is left
// out before the reader sees it (the reader would unpack it whole, up to 8 MB, before the
// first pixel; the player draws no picture through one); and the metafile pictures of a
// document do together at most the work of Limits::DocumentMeters pictures at their bound, a
// picture past that drawn as the placeholder and said once, however often it is drawn.
TEST(PictureBudget, CraftedPicturesAreRefusedOrShownWithinTheDocumentsBudget)
{
    // A colour profile of 8,000,000 bytes: a real profile's header with that length, then zeros.
    QImage colours(40, 30, QImage::Format_RGB32);
    colours.fill(qRgb(20, 160, 90));
    const QByteArray plain = encoded(colours, "PNG");
    colours.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QByteArray profiled = encoded(colours, "PNG");
    QByteArray profile = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    qToBigEndian(quint32(8'000'000), profile.data());
    profile += QByteArray(8'000'000 - profile.size(), '\0');
    // After the header chunk (the signature's 8 bytes and its 25).
    const QByteArray bomb =
        plain.left(33) + pngChunk("iCCP", QByteArray("p3\0\0", 4) + qCompress(profile, 9).mid(4)) + plain.mid(33);
    struct Row {
        const char* name;
        GraphicFormat format;
        QByteArray bytes;
        QString refusal;   // empty: shown
        QSize size;        // as it stands in the text
    };
    const std::vector<Row> rows = {
        {"a GIF of a 1 x 1 screen whose first frame is 2000 x 1000", GraphicFormat::Gif,
         gifOnScreen({2000, 1000}, {1, 1}),
         QStringLiteral("A picture (TGIFImage, 2000 x 1000 pixels) is not shown: the pictures and drawings of a "
                        "document may take 1000000 pixels together, and 0 are taken."),
         {1, 1}},
        {"a GIF whose first frame fits its screen", GraphicFormat::Gif, gifOnScreen({500, 400}, {800, 600}), {},
         {800, 600}},
        {"a PNG with a colour profile", GraphicFormat::Png, profiled, {}, {40, 30}},
        {"a PNG whose colour profile unpacks to 8 MB", GraphicFormat::Png, bomb, {}, {40, 30}},
    };
    for (const Row& r : rows) {
        PictureBudget budget(1'000'000);
        QStringList reasons;
        budget.OnRefused = [&](const QString& reason) { reasons << reason; };
        const PictureBudget::Scope scope(&budget);
        Graphic g(r.format);
        g.loadFromData(r.bytes);
        EXPECT_EQ(g.size(), r.size) << r.name;
        if (!r.refusal.isEmpty()) {
            EXPECT_TRUE(g.overBudget()) << r.name;
            EXPECT_EQ(budget.usedPixels(), 0) << r.name;
            EXPECT_EQ(reasons, QStringList{r.refusal}) << r.name << ": " << reasons.join(u'\n').toStdString();
            continue;
        }
        EXPECT_FALSE(g.overBudget()) << r.name;
        EXPECT_TRUE(reasons.isEmpty()) << r.name << ": " << reasons.join(u'\n').toStdString();
        ASSERT_EQ(g.image().size(), r.size) << r.name;
        EXPECT_FALSE(g.image().colorSpace().isValid()) << r.name;
        if (r.format == GraphicFormat::Png) {
            EXPECT_EQ(g.image().pixel(5, 5), qRgb(20, 160, 90)) << r.name;
        }
    }

    // Twelve metafiles of other bytes, each doing about two fifths of what one picture may do.
    const auto ellipses = [](int variant) {
        rirtest::EmfWriter e;
        e.rec(39, {1, 0, 0x0000FF, 0}).rec(37, {1}).rec(37, {0x80000000u | 8});
        for (int i = 0; i < 30000; ++i)
            e.rec(42, {(i + variant) % 98, (i * 7) % 98, (i + variant) % 98 + 2, (i * 7) % 98 + 2});
        return e.bytes();
    };
    PictureBudget budget(25'000'000);
    QStringList reasons;
    budget.OnRefused = [&](const QString& reason) { reasons << reason; };
    std::vector<Graphic> pictures(12, Graphic(GraphicFormat::Metafile));
    {
        const PictureBudget::Scope scope(&budget);
        for (int i = 0; i < 12; ++i)
            pictures[size_t(i)].loadFromData(ellipses(i));
    }
    const auto drawn = [](const Graphic& g, int side) {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        g.draw(painter, QRect(0, 0, side, side));
        painter.end();
        // The placeholder is grey within its frame; the ellipses are red.
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 100)
                    return true;
        return false;
    };
    int shown = 0;
    while (shown < 12 && drawn(pictures[size_t(shown)], 100))
        ++shown;
    EXPECT_GE(shown, metafile::Limits::DocumentMeters) << shown;
    EXPECT_LT(shown, 12);
    for (int i = shown; i < 12; ++i)
        EXPECT_FALSE(drawn(pictures[size_t(i)], 100)) << i;
    const auto notShown = [&] { return reasons.filter(QStringLiteral("is not shown")); };
    ASSERT_EQ(reasons.size(), 12 - shown) << reasons.join(u'\n').toStdString();
    EXPECT_TRUE(reasons[0].endsWith(QStringLiteral(" bytes is not shown: the metafile pictures of a document may "
                                                   "together do 4 times the work one picture may do, and the "
                                                   "pictures drawn before it have done it.")))
        << reasons[0].toStdString();
    // Drawn again, at another size too and by a copy: the pictures shown stay shown (past the
    // meter, drawn from the size they were played at, said once for each), the others stay
    // placeholders, and nothing more is said of them.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(drawn(pictures[size_t(i)], 120), i < shown) << i;
        EXPECT_EQ(drawn(*pictures[size_t(i)].clone(), 90), i < shown) << i;
    }
    EXPECT_EQ(notShown().size(), 12 - shown) << reasons.join(u'\n').toStdString();
    EXPECT_LE(reasons.filter(QStringLiteral("is drawn at other sizes")).size(), shown);
    EXPECT_EQ(reasons.size(), notShown().size() + reasons.filter(QStringLiteral("is drawn at other sizes")).size());
}

// The work of decoding a JPEG is taken once for the picture while its image is kept, however
// many places read it, and given back when the document lets go of its decoded pictures: a
// picture whose fourth decoding would pass the document's work (1500 x 1500 in 100 scans,
// 225,000,000 of 800,000,000) decodes again after every letting go.
TEST(PictureBudget, DecodingWorkIsTakenOncePerPictureAndGivenBackWhenLetGo)
{
    const QByteArray jpeg = rirtest::manyScanJpeg({1500, 1500}, 100);
    const qint64 work = imagecodecs::jpegWork(jpeg);
    ASSERT_EQ(work, 225'000'000);
    PictureBudget budget(25'000'000);
    QStringList reasons;
    budget.OnRefused = [&](const QString& reason) { reasons << reason; };
    const PictureBudget::Scope scope(&budget);
    for (int showing = 0; showing < 8; ++showing) {
        for (int place = 0; place < 3; ++place) {
            Graphic g(GraphicFormat::Jpeg);
            g.loadFromData(jpeg);
            EXPECT_FALSE(g.overBudget()) << showing;
            EXPECT_EQ(g.image().size(), QSize(1500, 1500)) << showing;
        }
        EXPECT_EQ(budget.usedDecodingWork(), work) << showing;
        budget.forgetDecoded();
        EXPECT_EQ(budget.usedDecodingWork(), 0) << showing;
    }
    EXPECT_TRUE(reasons.isEmpty()) << reasons.join(u'\n').toStdString();
}

// A picture set aside (its document put aside) keeps its bytes out of memory and gives them
// back as they were read, to be decoded again; thousands of them wait at once (each item of a
// long homework keeps its files so), and a placeholder set aside stays one.
TEST(PictureBudget, PicturesSetAsideGiveBackTheirBytes)
{
    const auto handles = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(); };
    const qsizetype handlesBefore = handles();
    std::vector<QByteArray> bytes;
    std::vector<std::shared_ptr<Graphic>> aside;
    for (int i = 0; i < 3000; ++i) {
        bytes.push_back(encoded(mono(20 + i % 50, 10 + i % 7), i % 2 ? "PNG" : "BMP"));
        Graphic g(i % 2 ? GraphicFormat::Png : GraphicFormat::Bitmap);
        g.loadFromData(bytes.back());
        aside.push_back(g.setAside());
        ASSERT_TRUE(aside.back()) << i;
    }
    // Not a handle each: the process has a few at most for them.
    EXPECT_LT(handles() - handlesBefore, 4);
    for (size_t i = 0; i < aside.size(); ++i) {
        EXPECT_TRUE(aside[i]->decodedLetGo()) << i;
        EXPECT_TRUE(aside[i]->image().isNull()) << i;
        ASSERT_EQ(aside[i]->streamForm(), bytes[i]) << i;
    }
    // Read again from there, it is set aside again where it waited.
    Graphic again(GraphicFormat::Png);
    again.loadFromData(aside[1]->streamForm());
    again.keepAsideOf(*aside[1]);
    EXPECT_EQ(again.setAside()->streamForm(), bytes[1]);
    const auto placeholder = Graphic::placeholder(GraphicFormat::Png, bytes[1]);
    const auto placeholderAside = placeholder->setAside();
    ASSERT_TRUE(placeholderAside);
    EXPECT_FALSE(placeholderAside->decodedLetGo());
    EXPECT_EQ(placeholderAside->streamForm(), bytes[1]);
}

// The pictures set aside share one file, which keeps equal bytes once, takes the place of bytes
// let go again, and goes when nothing waits in it; it never leaves its folder less than it keeps
// free: bytes past that are not kept at all, the copy knowing them by their size and digest
// only (to be read again from their file), with the reason that names the folder.
TEST(PictureBudget, PicturesSetAsideShareOneBoundedFile)
{
    rirtest::SmallTempFolder temporary(Graphic::FolderSpaceKept + 5 * 1024 * 1024 / 2);
    const auto picture = [](int shade) {
        QImage image(600, 550, QImage::Format_RGB888);
        image.fill(QColor(shade, 0, 0));
        return encoded(image, "BMP");
    };
    const QByteArray a = picture(10), b = picture(20), c = picture(30), d = picture(40);
    const auto setAside = [](const QByteArray& bytes) {
        Graphic g(GraphicFormat::Bitmap);
        g.loadFromData(bytes);
        return g.setAside();
    };
    auto a1 = setAside(a), a2 = setAside(a), b1 = setAside(b);
    EXPECT_EQ(temporary.unnamedFileBytes(), a.size() + b.size());
    EXPECT_EQ(Graphic::BytesSetAside(), a.size() + b.size());
    EXPECT_EQ(a2->streamForm(), a);
    a1.reset();
    EXPECT_EQ(a2->streamForm(), a);
    a2.reset();
    // The place of the bytes let go is taken again, and the file does not grow.
    auto c1 = setAside(c);
    EXPECT_EQ(c1->bytesLetGo(), 0);
    EXPECT_EQ(c1->streamForm(), c);
    EXPECT_EQ(temporary.unnamedFileBytes(), a.size() + b.size());
    // Past what the folder can spare: nothing kept, not even in memory.
    auto d1 = setAside(d);
    EXPECT_TRUE(d1->decodedLetGo());
    EXPECT_EQ(d1->bytesLetGo(), d.size());
    EXPECT_TRUE(d1->streamForm().isEmpty());
    EXPECT_TRUE(d1->readFrom(d));
    EXPECT_FALSE(d1->readFrom(c));
    EXPECT_TRUE(d1->bytesLetGoReason().startsWith(
        QStringLiteral("the temporary folder %1 has no space left").arg(temporary.path())))
        << d1->bytesLetGoReason().toStdString();
    EXPECT_EQ(temporary.unnamedFileBytes(), a.size() + b.size());
    // Nothing waits: the file goes.
    b1.reset();
    c1.reset();
    EXPECT_EQ(Graphic::BytesSetAside(), 0);
    EXPECT_EQ(temporary.unnamedFileBytes(), 0);
}

// A metafile that stands at many places of a document (one file read once and copied to each,
// and other reads of equal bytes) is played once for each size it is drawn at: the places of
// one size share that playing's image, each playing is charged to the document's meter for as
// long as a place holds it (and given back when none does), and a stop at the bound of one
// picture is said once for the picture.
TEST(PictureBudget, AMetafileAtManyPlacesIsPlayedOncePerSize)
{
    const auto ellipses = [](int count) {
        rirtest::EmfWriter e;
        e.rec(39, {1, 0, 0x0000FF, 0}).rec(37, {1}).rec(37, {0x80000000u | 8});
        for (int i = 0; i < count; ++i)
            e.rec(42, {i % 98, (i * 7) % 98, i % 98 + 2, (i * 7) % 98 + 2});
        return e.bytes();
    };
    const auto drawn = [](const Graphic& g, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        g.draw(painter, QRect(QPoint(0, 0), size));
        painter.end();
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 100)
                    return true;
        return false;
    };
    struct Row {
        const char* what;
        int ellipses;
        bool stops;   // at the bound of one picture
    };
    const Row rows[] = {
        {"a picture within its bound", 30000, false},
        {"a picture past its bound", 120000, true},
    };
    for (const Row& row : rows) {
        PictureBudget budget(25'000'000);
        QStringList reasons;
        budget.OnRefused = [&](const QString& reason) { reasons << reason; };
        const QByteArray bytes = ellipses(row.ellipses);
        std::vector<std::shared_ptr<Graphic>> places;
        {
            const PictureBudget::Scope scope(&budget);
            auto read = std::make_shared<Graphic>(GraphicFormat::Metafile);
            read->loadFromData(bytes);
            for (int i = 0; i < 16; ++i)
                places.push_back(read->clone());
            for (int i = 0; i < 4; ++i) {
                places.push_back(std::make_shared<Graphic>(GraphicFormat::Metafile));
                places.back()->loadFromData(bytes);
            }
        }
        const metafile::FontAccount& account = *budget.fonts();
        rirtest::LogCapture log;
        const qint64 before = metafile::Playings();
        for (const auto& g : places)
            EXPECT_TRUE(drawn(*g, {100, 100})) << row.what;
        EXPECT_EQ(metafile::Playings() - before, 1) << row.what;
        const qint64 once = metafile::documentWork(account);
        EXPECT_GT(once, 0) << row.what;
        // A second size is a second playing, charged while its places hold it.
        for (size_t i = 0; i < places.size(); i += 2)
            EXPECT_TRUE(drawn(*places[i], {120, 90})) << row.what;
        EXPECT_EQ(metafile::Playings() - before, 2) << row.what;
        EXPECT_GT(metafile::documentWork(account), once) << row.what;
        // Back at the first size: the places that stayed there still hold its image, and no
        // place holds the second size's any more.
        for (const auto& g : places)
            EXPECT_TRUE(drawn(*g, {100, 100})) << row.what;
        EXPECT_EQ(metafile::Playings() - before, 2) << row.what;
        EXPECT_EQ(metafile::documentWork(account), once) << row.what;
        EXPECT_EQ(log.captured.filter(QStringLiteral("stopped drawing")).size(), row.stops ? 1 : 0)
            << row.what << ": " << log.captured.join(u'\n').toStdString();
        EXPECT_TRUE(reasons.isEmpty()) << row.what << ": " << reasons.join(u'\n').toStdString();
        places.clear();
        EXPECT_EQ(metafile::documentWork(account), 0) << row.what;
    }
}

// One metafile at ever more sizes costs no more than its document's meter: each size is a
// playing of its own, charged to the meter while its place holds it, until the meter is spent;
// from there each further size is drawn from one of the sizes played, scaled (never the grey
// placeholder), and the load log says so once for the picture. On a screen and on paper.
TEST(PictureBudget, AMetafileAtManySizesIsPlayedNoMoreThanItsDocumentsMeterHolds)
{
    // Past its own bound: each playing does all the work one picture may do.
    rirtest::EmfWriter e;
    e.rec(39, {1, 0, 0x0000FF, 0}).rec(37, {1}).rec(37, {0x80000000u | 8});
    for (int i = 0; i < 120000; ++i)
        e.rec(42, {i % 98, (i * 7) % 98, i % 98 + 2, (i * 7) % 98 + 2});
    const QByteArray bytes = e.bytes();
    const auto red = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 100)
                    return true;
        return false;
    };
    // The place drawn at `size`, on a screen or on paper (a recording, replayed onto pixels).
    const auto drawn = [&](const Graphic& g, QSize size, bool paper) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        if (paper) {
            QPicture page;
            QPainter onPage(&page);
            g.draw(onPage, QRect(QPoint(0, 0), size));
            onPage.end();
            painter.drawPicture(0, 0, page);
        } else {
            g.draw(painter, QRect(QPoint(0, 0), size));
        }
        painter.end();
        return red(image);
    };
    constexpr int Sizes = 24;
    for (const bool paper : {false, true}) {
        SCOPED_TRACE(paper ? "on paper" : "on a screen");
        Graphic::ForgetPrintedMetafiles();
        PictureBudget budget(25'000'000);
        QStringList reasons;
        budget.OnRefused = [&](const QString& reason) { reasons << reason; };
        std::vector<std::shared_ptr<Graphic>> places;
        {
            const PictureBudget::Scope scope(&budget);
            auto read = std::make_shared<Graphic>(GraphicFormat::Metafile);
            read->loadFromData(bytes);
            for (int i = 0; i < Sizes; ++i)
                places.push_back(read->clone());
        }
        PrintPictures print;
        const PrintPictures::Scope printing(paper ? &print : nullptr);
        rirtest::LogCapture log;
        const qint64 before = metafile::Playings();
        for (int i = 0; i < Sizes; ++i)
            EXPECT_TRUE(drawn(*places[size_t(i)], QSize(60 + 4 * i, 50 + 3 * i), paper)) << "size " << i;
        EXPECT_LE(metafile::Playings() - before, 2 * metafile::Limits::DocumentMeters + 1);
        EXPECT_EQ(reasons.filter(QStringLiteral("is drawn at other sizes from one of the sizes it was played at")).size(), 1)
            << reasons.join(u'\n').toStdString();
        EXPECT_EQ(reasons.filter(QStringLiteral("not shown")).size(), 0) << reasons.join(u'\n').toStdString();
        // Its stop at its own bound, once for the picture.
        EXPECT_EQ(log.captured.filter(QStringLiteral("stopped drawing")).size(), 1) << log.captured.join(u'\n').toStdString();
        // Drawn again, every place draws what it drew, playing nothing more.
        const qint64 shown = metafile::Playings();
        for (int i = 0; i < Sizes; i += 5)
            EXPECT_TRUE(drawn(*places[size_t(i)], QSize(60 + 4 * i, 50 + 3 * i), paper)) << "size " << i;
        EXPECT_EQ(metafile::Playings(), shown);
        places.clear();
        Graphic::ForgetPrintedMetafiles();
        EXPECT_EQ(metafile::documentWork(*budget.fonts()), 0);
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
                                                  "picture of more than 100 scans.")});
    // Within the bound, scans that come again are still read.
    Graphic repeated(GraphicFormat::Jpeg);
    repeated.loadFromData(jpegOfManyScans(20));
    EXPECT_EQ(repeated.image().size(), QSize(32, 32));
}

// The JPEGs of a document and those its metafiles' bitmaps hold take the work of decoding them
// (their pixels once for every scan) from one bound, the budget's pixels 32 times over: a
// picture that passes it is not decoded, keeps its place as the framed placeholder and says
// why, whichever record of which kind of picture carries the JPEG.
TEST(PictureBudget, TheJpegsOfADocumentAndOfItsMetafilesShareOneBoundOfDecodingWork)
{
    using namespace rirtest;
    // 10,000 pixels of 30 scans: 300,000 pixels of decoding each; a budget of 100,000 pixels
    // allows 3,200,000.
    const auto jpeg = [](int variant) { return manyScanJpeg({100, 100}, 30, variant); };
    const auto emf = [](EmfBitmapRecord kind) {
        return [kind](const QByteArray& file) {
            EmfWriter e;
            return addJpegBitmap(e, kind, file).bytes();
        };
    };
    const auto wmf = [](WmfBitmapRecord kind) {
        return [kind](const QByteArray& file) {
            WmfWriter w;
            return addJpegBitmap(w, kind, file).bytes();
        };
    };
    struct Row {
        const char* name;
        GraphicFormat format;
        std::function<QByteArray(const QByteArray&)> carry;
    };
    const std::vector<Row> rows = {
        {"a JPEG picture", GraphicFormat::Jpeg, [](const QByteArray& file) { return file; }},
        {"an EMF's stretched bitmap", GraphicFormat::Metafile, emf(EmfBitmapRecord::StretchDiBits)},
        {"an EMF's copied bitmap", GraphicFormat::Metafile, emf(EmfBitmapRecord::BitBlt)},
        {"an EMF's pattern brush", GraphicFormat::Metafile, emf(EmfBitmapRecord::PatternBrush)},
        {"a WMF's stretched bitmap", GraphicFormat::Metafile, wmf(WmfBitmapRecord::StretchDib)},
        {"a WMF's copied bitmap", GraphicFormat::Metafile, wmf(WmfBitmapRecord::DibBitBlt)},
        {"a WMF's pattern brush", GraphicFormat::Metafile, wmf(WmfBitmapRecord::PatternBrush)},
    };
    for (const Row& r : rows) {
        PictureBudget budget(100'000);
        QStringList reasons;
        budget.OnRefused = [&](const QString& reason) { reasons << reason; };
        const PictureBudget::Scope scope(&budget);
        // A metafile of eight such bitmaps takes 2,400,000 first.
        EmfWriter eight;
        for (int i = 0; i < 8; ++i)
            addJpegBitmap(eight, EmfBitmapRecord::StretchDiBits, jpeg(100 + i));
        Graphic first(GraphicFormat::Metafile);
        first.loadFromData(eight.bytes());
        EXPECT_FALSE(first.overBudget()) << r.name;
        // Then two fit, and the third does not.
        std::vector<Graphic> pictures(3, Graphic(r.format));
        for (int i = 0; i < 3; ++i)
            pictures[size_t(i)].loadFromData(r.carry(jpeg(i)));
        EXPECT_FALSE(pictures[0].overBudget()) << r.name;
        EXPECT_FALSE(pictures[1].overBudget()) << r.name;
        EXPECT_TRUE(pictures[2].overBudget()) << r.name;
        ASSERT_EQ(reasons.size(), 1) << r.name << ": " << reasons.join(u'\n').toStdString();
        EXPECT_TRUE(reasons[0].contains(QStringLiteral("is not shown: the JPEG pictures of a document, those in its "
                                                       "metafiles too, may take 3200000 pixels of decoding together "
                                                       "(a picture's pixels once for each of its scans), and "
                                                       "3000000 are taken.")))
            << r.name << ": " << reasons[0].toStdString();
        QImage drawn(60, 60, QImage::Format_RGB32);
        drawn.fill(Qt::white);
        {
            QPainter painter(&drawn);
            pictures[2].draw(painter, QRect(0, 0, 60, 60));
        }
        EXPECT_EQ(drawn.pixelColor(30, 10), QColor(240, 240, 240)) << r.name;
    }
}

// A JPEG read again shares the image decoded the first time and takes nothing more; every
// copy of a metafile plays its bitmaps, and so holds their work again while it lives: a text
// read again once the pictures it replaces are gone has the work they held.
TEST(PictureBudget, CopiesOfAMetafileHoldItsDecodingWorkEachAndCopiesOfAJpegOnce)
{
    using namespace rirtest;
    const QByteArray jpeg = manyScanJpeg({100, 100}, 30);
    EmfWriter e;
    const QByteArray emf = addJpegBitmap(e, EmfBitmapRecord::StretchDiBits, jpeg).bytes();
    PictureBudget budget(100'000);
    const PictureBudget::Scope scope(&budget);
    for (int i = 0; i < 20; ++i) {
        Graphic copy(GraphicFormat::Jpeg);
        copy.loadFromData(jpeg);
        EXPECT_FALSE(copy.overBudget()) << i;
    }
    for (int reading = 0; reading < 3; ++reading) {
        std::vector<Graphic> copies(11, Graphic(GraphicFormat::Metafile));
        for (int i = 0; i < 11; ++i) {
            copies[size_t(i)].loadFromData(emf);
            EXPECT_EQ(copies[size_t(i)].overBudget(), i >= 9) << reading << ", " << i;
        }
        // A copy of a picture holds its work with it.
        const std::vector<Graphic> again = copies;
        copies.clear();
        Graphic one(GraphicFormat::Metafile);
        one.loadFromData(emf);
        EXPECT_TRUE(one.overBudget()) << reading;
    }
}

// A PNG is read without its chunks of text (which the reader would inflate whole, up to 8 MB
// each, before the first pixel) and without what follows its end; one whose compressed pixels
// unpack past twice what its rows take is refused undecoded with the reason (the reader would
// inflate them all), as a PNG file and as an icon's image; every PNG whose pixels end where its
// rows do decodes, interlaced too. A chunk whose length runs past the end (the reader would take
// that much memory first) is cut off: before the pixels, the picture is not valid.
TEST(PictureBudget, APngsDecodingIsBoundedByItsPixels)
{
    const QByteArray texts = pngText(true, 4'000'000) + pngText(false, 100) + pngText(true, 10);
    QImage colours(13, 7, QImage::Format_ARGB32);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            colours.setPixel(x, y, qRgba(x * 19, y * 36, 200, 100 + x));
    struct Row {
        const char* name;
        QByteArray png;
        QString refusal;   // empty: decodes
    };
    const std::vector<Row> rows = {
        {"a grey picture", greyPng(13, 7, false), {}},
        {"an interlaced picture", greyPng(13, 7, true), {}},
        {"an interlaced picture of one pixel", greyPng(1, 1, true), {}},
        {"a picture with chunks of text and bytes after its end", greyPng(13, 7, false, 0, texts, texts) + "more", {}},
        {"a picture of 64 bits a pixel", encoded(colours.convertToFormat(QImage::Format_RGBA64), "PNG"), {}},
        {"a picture of one bit a pixel", encoded(mono(300, 200), "PNG"), {}},
        {"a large picture with a few bytes more", greyPng(3000, 2000, false, 1000), {}},
        {"a chunk of text whose length runs past the end",
         greyPng(13, 7, false, 0, QByteArray("\x78\xDA\x63\x68tEXtTitle", 13)), QStringLiteral("not valid")},
        {"pixels that go on", greyPng(1, 1, false, 10'000'000),
         QStringLiteral("its compressed pixels unpack to more than 65540 bytes, where the rows of its 1 x 1 pixels "
                        "take 2")},
        {"interlaced pixels that go on", greyPng(100, 100, true, 100'000),
         QStringLiteral("its compressed pixels unpack to more than 85912 bytes, where the rows of its 100 x 100 "
                        "pixels take 10188")},
    };
    for (const Row& r : rows) {
        for (const bool icon : {false, true}) {
            const GraphicFormat format = icon ? GraphicFormat::Icon : GraphicFormat::Png;
            PictureBudget budget(25'000'000);
            QStringList reasons;
            budget.OnRefused = [&](const QString& reason) { reasons << reason; };
            const PictureBudget::Scope scope(&budget);
            Graphic g(format);
            if (r.refusal == QStringLiteral("not valid")) {
                EXPECT_THROW(g.loadFromData(icon ? iconOf(r.png) : r.png), EInvalidGraphic) << r.name;
                continue;
            }
            g.loadFromData(icon ? iconOf(r.png) : r.png);
            if (r.refusal.isEmpty()) {
                const QImage plain = QImage::fromData(r.png, "PNG");
                EXPECT_TRUE(reasons.isEmpty()) << r.name << ": " << reasons.join(u'\n').toStdString();
                EXPECT_EQ(g.image().convertToFormat(QImage::Format_ARGB32), plain.convertToFormat(QImage::Format_ARGB32))
                    << r.name << ", icon " << icon;
                continue;
            }
            EXPECT_EQ(g.size(), QSize(qFromBigEndian<quint32>(r.png.constData() + 16),
                                      qFromBigEndian<quint32>(r.png.constData() + 20)))
                << r.name;
            EXPECT_TRUE(g.overBudget()) << r.name;
            EXPECT_TRUE(g.image().isNull()) << r.name;
            ASSERT_EQ(reasons.size(), 1) << r.name;
            EXPECT_TRUE(reasons[0].endsWith(r.refusal + u'.')) << r.name << ": " << reasons[0].toStdString();
        }
    }
}

// In a print, a picture that did not decode for one item is not decoded again for the next
// that shows it, nor said again: data that are not valid raise the exception of a picture said
// before, and a picture a bound of its decoder refused stays refused, undecoded, at its size.
// Outside a print each reading decodes and says it again.
TEST(PictureBudget, APrintRemembersThePicturesThatDidNotDecode)
{
    using namespace rirtest;
    // A JPEG whose last scan names no component of the picture: the decoder stops there.
    QByteArray broken = manyScanJpeg({64, 64}, 8);
    broken[broken.lastIndexOf("\xFF\xDA") + 5] = char(0x77);
    const QByteArray endless = manyScanJpeg({64, 64}, 101);
    const auto read = [](GraphicFormat format, const QByteArray& bytes, QStringList& said) {
        PictureBudget budget(25'000'000);   // an item's own
        budget.OnRefused = [&](const QString& reason) { said << reason; };
        const PictureBudget::Scope scope(&budget);
        Graphic g(format);
        try {
            g.loadFromData(bytes);
        } catch (const EInvalidGraphicSaid&) {
            return QStringLiteral("said before");
        } catch (const EInvalidGraphic& e) {
            said << e.message();
            return QStringLiteral("not valid");
        }
        return g.overBudget() ? QStringLiteral("refused at %1 x %2").arg(g.width()).arg(g.height())
                              : QStringLiteral("decoded");
    };
    struct Row {
        const char* name;
        GraphicFormat format;
        QByteArray bytes;
        QStringList inAPrint, outside;   // what three readings give
        int saidInAPrint;
    };
    const QString refused = QStringLiteral("refused at 64 x 64");
    const std::vector<Row> rows = {
        {"data that stop the decoder", GraphicFormat::Jpeg, broken,
         {QStringLiteral("not valid"), QStringLiteral("said before"), QStringLiteral("said before")},
         {QStringLiteral("not valid"), QStringLiteral("not valid"), QStringLiteral("not valid")}, 1},
        {"a header that does not read", GraphicFormat::Gif, QByteArray("GIF89a"),
         {QStringLiteral("not valid"), QStringLiteral("said before"), QStringLiteral("said before")},
         {QStringLiteral("not valid"), QStringLiteral("not valid"), QStringLiteral("not valid")}, 1},
        {"more scans than a JPEG may have", GraphicFormat::Jpeg, endless, {refused, refused, refused},
         {refused, refused, refused}, 1},
        {"compressed pixels that go on", GraphicFormat::Png, greyPng(1, 1, false, 1'000'000),
         {QStringLiteral("refused at 1 x 1"), QStringLiteral("refused at 1 x 1"), QStringLiteral("refused at 1 x 1")},
         {QStringLiteral("refused at 1 x 1"), QStringLiteral("refused at 1 x 1"), QStringLiteral("refused at 1 x 1")}, 1},
    };
    for (const Row& r : rows) {
        QStringList said;
        QStringList got;
        {
            PrintPictures print;
            const PrintPictures::Scope printing(&print);
            for (int item = 0; item < 3; ++item)
                got << read(r.format, r.bytes, said);
        }
        EXPECT_EQ(got, r.inAPrint) << r.name;
        EXPECT_EQ(said.size(), r.saidInAPrint) << r.name << ": " << said.join(u'\n').toStdString();
        said.clear();
        got.clear();
        for (int reading = 0; reading < 3; ++reading)
            got << read(r.format, r.bytes, said);
        EXPECT_EQ(got, r.outside) << r.name;
        EXPECT_EQ(said.size(), 3) << r.name;
    }
}
