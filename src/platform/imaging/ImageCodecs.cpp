#include "platform/imaging/ImageCodecs.h"

#include "platform/imaging/Graphic.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <zlib.h>
}

#include <png.h>

namespace rir::imagecodecs {

namespace {

bool sizeAllowed(qint64 w, qint64 h, int maxSide, qint64 maxPixels)
{
    return w > 0 && h > 0 && w <= maxSide && h <= maxSide && w * h <= maxPixels;
}

} // namespace

QList<QRgb> wholeColorTable(QList<QRgb> table, int entries)
{
    if (table.size() < entries)
        table.resize(entries, qRgb(0, 0, 0));
    return table;
}

QImage withWholeColorTable(QImage image)
{
    // Indexed pictures hold 1, 4 or 8 bits an index whatever their table holds (a bitmap of
    // 256 levels with two colours, a palette shorter than its pixels' indexes): what reads a
    // pixel looks its index up in the table without asking how long it is.
    if (image.format() != QImage::Format_Mono && image.format() != QImage::Format_MonoLSB
        && image.format() != QImage::Format_Indexed8)
        return image;
    const int entries = 1 << image.depth();
    if (image.colorCount() < entries)
        image.setColorTable(wholeColorTable(image.colorTable(), entries));
    return image;
}

namespace {

// ---- JPEG ----

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    int maxScans = MaxJpegScans;
    bool tooManyScans = false;
    bool endedEarly = false; // the data ended before the decoder had read all it wanted
};

extern "C" void jpegErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

// Messages are not printed; the warning that the data end early is noted.
extern "C" void jpegSilent(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<JpegError*>(cinfo->err)->endedEarly = true;
}
extern "C" void jpegNoOutput(j_common_ptr) {}

// Errors jump back to the caller's setjmp; warnings and messages are not printed.
jpeg_error_mgr* silentErrors(JpegError& err)
{
    jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegSilent;
    err.mgr.output_message = jpegNoOutput;
    return &err.mgr;
}

// Called as the decoder works through the data: a picture of more scans than were counted (and
// paid for) before decoding stops there, as an error.
extern "C" void jpegScanBound(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor
        && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number
            > reinterpret_cast<JpegError*>(cinfo->err)->maxScans) {
        reinterpret_cast<JpegError*>(cinfo->err)->tooManyScans = true;
        cinfo->err->error_exit(cinfo);
    }
}

// The picture's size by its frame header, without decoding; empty when it does not read.
QSize jpegHeaderSizeRaw(const unsigned char* data, unsigned long size)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = silentErrors(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    QSize out;
    if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK && cinfo.image_width <= 0x7FFFFFFF
        && cinfo.image_height <= 0x7FFFFFFF)
        out = QSize(int(cinfo.image_width), int(cinfo.image_height));
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// Decodes into `out` (already sized by the caller after the header is read). Kept free of
// objects with destructors between setjmp and longjmp.
bool jpegDecodeRaw(const unsigned char* data, unsigned long size, int maxSide, qint64 maxPixels, int maxScans,
                   QImage* out, bool* tooManyScans, bool* endedEarly)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    err.maxScans = maxScans;
    jpeg_progress_mgr progress{};
    unsigned char* volatile row = nullptr;
    cinfo.err = silentErrors(err);
    if (setjmp(err.jump)) {
        std::free(row);
        jpeg_destroy_decompress(&cinfo);
        *tooManyScans = err.tooManyScans;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = jpegScanBound;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, size);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK
        || !sizeAllowed(cinfo.image_width, cinfo.image_height, maxSide, maxPixels)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Grey and colour pictures are decoded straight into the image's rows, in its own byte
    // order (opaque); CMYK ones through a row of their own components.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    jpeg_start_decompress(&cinfo);
    *out = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    const int comps = cinfo.output_components;
    if (!out->isNull())
        row = static_cast<unsigned char*>(std::malloc(std::size_t(cinfo.output_width) * std::size_t(comps)));
    if (!row) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        if (!cmyk) {
            JSAMPROW rows[1] = {out->scanLine(y)};
            if (jpeg_read_scanlines(&cinfo, rows, 1) != 1)
                break;
            continue;
        }
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1)
            break;
        auto* dst = reinterpret_cast<QRgb*>(out->scanLine(y));
        for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
            // Adobe CMYK JPEGs store inverted values.
            const unsigned char* p = row + std::size_t(x) * std::size_t(comps);
            const int k = p[3];
            dst[x] = qRgb(p[0] * k / 255, p[1] * k / 255, p[2] * k / 255);
        }
    }
    jpeg_finish_decompress(&cinfo);
    *endedEarly = err.endedEarly;
    jpeg_destroy_decompress(&cinfo);
    std::free(row);
    return true;
}

bool jpegEncodeRaw(const QImage& img, int quality, unsigned char** outBuf, unsigned long* outSize)
{
    jpeg_compress_struct cinfo;
    JpegError err;
    unsigned char* volatile row = static_cast<unsigned char*>(std::malloc(std::size_t(img.width()) * 3));
    if (!row)
        return false;
    cinfo.err = silentErrors(err);
    if (setjmp(err.jump)) {
        std::free(row);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, outBuf, outSize);
    cinfo.image_width = JDIMENSION(img.width());
    cinfo.image_height = JDIMENSION(img.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const auto* src = reinterpret_cast<const QRgb*>(img.constScanLine(int(cinfo.next_scanline)));
        for (int x = 0; x < img.width(); ++x) {
            row[std::size_t(x) * 3] = (unsigned char)qRed(src[x]);
            row[std::size_t(x) * 3 + 1] = (unsigned char)qGreen(src[x]);
            row[std::size_t(x) * 3 + 2] = (unsigned char)qBlue(src[x]);
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::free(row);
    return true;
}

// ---- GIF ----

struct GifSource {
    const unsigned char* data;
    std::size_t size;
    std::size_t pos;
};

extern "C" int gifRead(GifFileType* gif, GifByteType* buf, int len)
{
    auto* src = static_cast<GifSource*>(gif->UserData);
    const std::size_t n = std::min<std::size_t>(std::size_t(std::max(len, 0)), src->size - src->pos);
    std::memcpy(buf, src->data + src->pos, n);
    src->pos += n;
    return int(n);
}

extern "C" int gifWrite(GifFileType* gif, const GifByteType* buf, int len)
{
    auto* out = static_cast<QByteArray*>(gif->UserData);
    out->append(reinterpret_cast<const char*>(buf), len);
    return len;
}

quint16 le16(const QByteArray& b, qsizetype at)
{
    return quint16(uchar(b[at]) | (uchar(b[at + 1]) << 8));
}

quint32 le32(const QByteArray& b, qsizetype at)
{
    return quint32(uchar(b[at])) | (quint32(uchar(b[at + 1])) << 8) | (quint32(uchar(b[at + 2])) << 16)
        | (quint32(uchar(b[at + 3])) << 24);
}

quint32 be32(const QByteArray& b, qsizetype at)
{
    return (quint32(uchar(b[at])) << 24) | (quint32(uchar(b[at + 1])) << 16) | (quint32(uchar(b[at + 2])) << 8)
        | quint32(uchar(b[at + 3]));
}

quint16 be16(const QByteArray& b, qsizetype at)
{
    return quint16((uchar(b[at]) << 8) | uchar(b[at + 1]));
}

} // namespace

int jpegScans(QByteArrayView b)
{
    // As the decoder reads: the start of the image, then markers, each found past any bytes
    // that are not 0xFF (coded data, or garbage the decoder skips too) and any 0xFF 0x00 (a
    // 0xFF of coded data), its code after any number of 0xFF. Markers of no length (restarts
    // among them) go on; the end of the image, or a second start, which the decoder refuses,
    // ends the count; every other marker is followed by its segment, skipped by its length.
    const auto at = [&](qsizetype i) { return uchar(b[i]); };
    if (b.size() < 2 || at(0) != 0xFF || at(1) != 0xD8)
        return 0;
    int scans = 0;
    qsizetype i = 2;
    while (scans <= MaxJpegScans) {
        int code = 0;
        while (code == 0) {
            while (i < b.size() && at(i) != 0xFF)
                ++i;
            while (i < b.size() && at(i) == 0xFF)
                ++i;
            if (i >= b.size())
                return scans;
            code = at(i++);
        }
        if (code == 0xD8 || code == 0xD9)
            return scans;
        if (code < 0xC0 || (code >= 0xD0 && code <= 0xD7))
            continue;
        if (i + 2 > b.size())
            return scans;
        if (code == 0xDA)
            ++scans;
        i += std::max((at(i) << 8) | at(i + 1), 2);
    }
    return scans;
}

qint64 jpegWork(const QByteArray& bytes)
{
    const int scans = jpegScans(bytes);
    const QSize size = pictureSize(bytes, GraphicFormat::Jpeg);
    return scans > MaxJpegScans || size.isEmpty() ? 0 : qint64(size.width()) * size.height() * scans;
}

QImage decodeJpeg(const QByteArray& bytes, int maxSide, qint64 maxPixels, QString* why, const WorkMeter& takeWork)
{
    if (bytes.size() < 4)
        return {};
    // The scans are counted first: a picture of endless scans is refused before any of them
    // is decoded, and the decoder reads no more of them than its work was counted for.
    const int scans = jpegScans(bytes);
    if (scans > MaxJpegScans) {
        if (why)
            *why = QStringLiteral("it is a progressive picture of more than %1 scans").arg(MaxJpegScans);
        return {};
    }
    const QSize size = pictureSize(bytes, GraphicFormat::Jpeg);
    if (!sizeAllowed(size, maxSide, maxPixels) || (takeWork && !takeWork(qint64(size.width()) * size.height() * scans)))
        return {};
    QImage img;
    bool tooManyScans = false, endedEarly = false;
    if (!jpegDecodeRaw(reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size(),
                       maxSide, maxPixels, scans, &img, &tooManyScans, &endedEarly)) {
        if (why && tooManyScans)
            *why = QStringLiteral("its decoder met more scans than were counted before decoding");
        return {};
    }
    if (why && endedEarly)
        *why = QStringLiteral("its data end early");
    return img;
}

QByteArray encodeJpeg(const QImage& image, int quality)
{
    if (image.isNull())
        return {};
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    const bool ok = jpegEncodeRaw(img, quality, &buf, &size);
    QByteArray out;
    if (ok && buf)
        out = QByteArray(reinterpret_cast<const char*>(buf), qsizetype(size));
    std::free(buf);
    return out;
}

namespace {

// An open GIF read up to its first frame's descriptor (gif->Image), with the transparent
// index its graphics extension gave; null when it does not read that far.
struct GifFirstFrame {
    GifSource src;
    GifFileType* gif = nullptr;
    int transparentIndex = -1;

    explicit GifFirstFrame(const QByteArray& bytes)
        : src{reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()), 0}
    {
        int error = 0;
        gif = DGifOpen(&src, gifRead, &error);
        if (gif && !readToFrame())
            close();
    }
    ~GifFirstFrame() { close(); }
    GifFirstFrame(const GifFirstFrame&) = delete;
    GifFirstFrame& operator=(const GifFirstFrame&) = delete;

    void close()
    {
        int e = 0;
        if (gif)
            DGifCloseFile(gif, &e);
        gif = nullptr;
    }

    bool readToFrame()
    {
        for (;;) {
            GifRecordType type;
            if (DGifGetRecordType(gif, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE)
                return false;
            if (type == EXTENSION_RECORD_TYPE) {
                int code = 0;
                GifByteType* ext = nullptr;
                if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR)
                    return false;
                if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1))
                    transparentIndex = ext[4];
                while (ext)
                    if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR)
                        return false;
                continue;
            }
            if (type == IMAGE_DESC_RECORD_TYPE)
                return DGifGetImageDesc(gif) != GIF_ERROR;
        }
    }

    // A logical screen beyond the limits is not refused at once: a small frame on it is read
    // at the frame's own size.
    bool screenAllowed(int maxSide, qint64 maxPixels) const
    {
        return sizeAllowed(gif->SWidth, gif->SHeight, maxSide, maxPixels);
    }
    QSize decodedSize(int maxSide, qint64 maxPixels) const
    {
        return screenAllowed(maxSide, maxPixels) ? QSize(gif->SWidth, gif->SHeight)
                                                 : QSize(gif->Image.Width, gif->Image.Height);
    }
};

} // namespace

QImage decodeGif(const QByteArray& bytes, int maxSide, qint64 maxPixels)
{
    GifFirstFrame first(bytes);
    GifFileType* gif = first.gif;
    if (!gif)
        return {};
    const bool screenAllowed = first.screenAllowed(maxSide, maxPixels);
    const int transparentIndex = first.transparentIndex;
    const GifImageDesc& d = gif->Image;
    if (!sizeAllowed(d.Width, d.Height, maxSide, maxPixels))
        return {};
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || !map->Colors)
        return {};
    std::vector<GifPixelType> raster(std::size_t(d.Width) * std::size_t(d.Height));
    if (d.Interlace) {
        static const int offsets[] = {0, 4, 2, 1};
        static const int steps[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = offsets[pass]; y < d.Height; y += steps[pass])
                if (DGifGetLine(gif, raster.data() + std::size_t(y) * std::size_t(d.Width), d.Width) == GIF_ERROR)
                    return {};
    } else {
        for (int y = 0; y < d.Height; ++y)
            if (DGifGetLine(gif, raster.data() + std::size_t(y) * std::size_t(d.Width), d.Width) == GIF_ERROR)
                return {};
    }
    const int left = screenAllowed ? d.Left : 0;
    const int top = screenAllowed ? d.Top : 0;
    QImage img(first.decodedSize(maxSide, maxPixels), QImage::Format_ARGB32);
    if (img.isNull())
        return {};
    QRgb back = qRgba(255, 255, 255, 0);
    img.fill(back);
    QList<QRgb> colors;
    for (int i = 0; i < std::clamp(map->ColorCount, 0, 256); ++i)
        colors.append(qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
    colors = wholeColorTable(std::move(colors), 256);
    for (int y = 0; y < d.Height; ++y) {
        const int ty = y + top;
        if (ty < 0 || ty >= img.height())
            continue;
        auto* dst = reinterpret_cast<QRgb*>(img.scanLine(ty));
        for (int x = 0; x < d.Width; ++x) {
            const int tx = x + left;
            if (tx < 0 || tx >= img.width())
                continue;
            const int idx = raster[std::size_t(y) * std::size_t(d.Width) + std::size_t(x)];
            if (idx != transparentIndex)
                dst[tx] = colors[idx];
        }
    }
    return img;
}

QByteArray encodeGif(const QImage& image)
{
    if (image.isNull())
        return {};
    QImage src = image.convertToFormat(QImage::Format_ARGB32);
    const bool hasAlpha = image.hasAlphaChannel();
    // An exact palette when the picture has few enough colours, else Qt's reduction.
    QList<QRgb> table;
    QImage idx(src.size(), QImage::Format_Indexed8);
    int transparent = -1;
    {
        QHash<QRgb, int> index;
        bool exact = true;
        for (int y = 0; y < src.height() && exact; ++y) {
            const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            uchar* d = idx.scanLine(y);
            for (int x = 0; x < src.width(); ++x) {
                const bool clear = hasAlpha && qAlpha(s[x]) < 128;
                const QRgb key = clear ? 0u : (s[x] | 0xFF000000u);
                auto it = index.find(key);
                if (it == index.end()) {
                    if (table.size() >= 256) {
                        exact = false;
                        break;
                    }
                    it = index.insert(key, int(table.size()));
                    table.append(key);
                    if (clear)
                        transparent = int(table.size()) - 1;
                }
                d[x] = uchar(it.value());
            }
        }
        if (!exact) {
            transparent = -1;
            idx = src.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
            table = idx.colorTable();
        }
    }
    int bits = 1;
    while ((1 << bits) < table.size())
        ++bits;
    QByteArray out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &error);
    if (!gif)
        return {};
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    for (int i = 0; i < (1 << bits); ++i) {
        const QRgb c = i < table.size() ? table[i] : 0;
        map->Colors[i].Red = GifByteType(qRed(c));
        map->Colors[i].Green = GifByteType(qGreen(c));
        map->Colors[i].Blue = GifByteType(qBlue(c));
    }
    bool ok = EGifPutScreenDesc(gif, idx.width(), idx.height(), bits, 0, map) != GIF_ERROR;
    if (ok && transparent >= 0) {
        GifByteType ext[4] = {1, 0, 0, GifByteType(transparent)};
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_ERROR;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, idx.width(), idx.height(), false, nullptr) != GIF_ERROR;
    for (int y = 0; ok && y < idx.height(); ++y)
        ok = EGifPutLine(gif, const_cast<GifPixelType*>(idx.constScanLine(y)), idx.width()) != GIF_ERROR;
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return ok ? out : QByteArray();
}

namespace {

// Qt's reader of the format alone (never chosen by the content) over the bytes.
struct QtReader {
    QBuffer buffer;
    QImageReader reader;
    QtReader(const QByteArray& bytes, const char* format)
    {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setFormat(format);
        reader.setDecideFormatFromContent(false);
    }
    // The size the reader gives; a bitmap stored top down (its height negative in its header)
    // has the height of its rows.
    QSize size()
    {
        const QSize s = reader.size();
        return s.height() < 0 ? QSize(s.width(), -s.height()) : s;
    }
};

// ---- PNG ----

bool isPng(QByteArrayView b)
{
    return b.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8));
}

// The PNG as its decoder is handed it, from one walk over its chunks: the signature and the
// chunks that make its pixels (those a decoder must know, and the transparency chunk), in
// their order, up to its end chunk. Left out are the others (text, a colour profile, which the
// player draws no picture through, and any chunk of no use, however many: each would be read
// once more by the decoder) and what follows the end chunk. A chunk that runs past the end is
// cut off with what follows (the decoder would take the memory its length says before reading
// it), unless it holds image data: the data there are then go on as a whole chunk, for
// the decoder to decode what it can. The bytes themselves when nothing is left out.
// `imageData` holds the data of the whole IDAT chunks that follow one another as the decoder
// meets them.
struct PngStream {
    QByteArray bytes;
    QList<QByteArrayView> imageData;
};

PngStream pngForDecoder(const QByteArray& b)
{
    PngStream png;
    if (!isPng(b)) {
        png.bytes = b;
        return png;
    }
    QByteArray& out = png.bytes;
    qsizetype copied = 0;   // the bytes before this are in `out` (once something was left out)
    const auto leaveOut = [&](qsizetype from, qsizetype to) {
        if (copied == 0)
            out.reserve(b.size());
        out.append(b.constData() + copied, from - copied);
        copied = to;
    };
    bool dataEnded = false;
    qsizetype at = 8;
    while (at + 8 <= b.size()) {
        const qint64 length = be32(b, at);
        const QByteArrayView type(b.constData() + at + 4, 4);
        if (length > b.size() - at - 12) {
            leaveOut(at, b.size());
            if (type == "IDAT") {
                // The data there are, as a whole chunk: the decoder reads what they make, and
                // finds the data's end where it looks for the next chunk.
                const QByteArrayView data(b.constData() + at + 8, std::min<qsizetype>(length, b.size() - at - 8));
                if (!dataEnded)
                    png.imageData.append(data);
                const auto appendBe32 = [&out](quint32 v) {
                    for (int shift = 24; shift >= 0; shift -= 8)
                        out += char((v >> shift) & 0xFF);
                };
                appendBe32(quint32(data.size()));
                const qsizetype typed = out.size();
                out += "IDAT";
                out += data;
                appendBe32(quint32(crc32(0, reinterpret_cast<const Bytef*>(out.constData() + typed), uInt(data.size() + 4))));
            }
            break;
        }
        const qsizetype next = at + 12 + qsizetype(length);
        const bool critical = uchar(type[0]) >= 'A' && uchar(type[0]) <= 'Z';
        if (!critical && type != "tRNS")
            leaveOut(at, next);
        else if (type == "IDAT" && !dataEnded)
            png.imageData.append(QByteArrayView(b.constData() + at + 8, qsizetype(length)));
        else if (!png.imageData.isEmpty())
            dataEnded = true;
        at = next;
        if (type == "IEND") {
            if (at < b.size())
                leaveOut(at, b.size());
            break;
        }
    }
    if (copied == 0) {
        out = b;
        return png;
    }
    out.append(b.constData() + copied, b.size() - copied);
    return png;
}

// The size the header chunk gives, read as the decoder reads it: the first chunk, of 13 bytes,
// with sides of 1 to 2^31 - 1, a depth its colour type takes, the one compression and filter
// method, no interlacing or Adam7, and its check value; empty when it does not read.
QSize pngSize(const QByteArray& b)
{
    if (b.size() < 33 || !isPng(b) || be32(b, 8) != 13 || QByteArrayView(b).sliced(12, 4) != "IHDR")
        return {};
    const quint32 width = be32(b, 16), height = be32(b, 20);
    const int depth = uchar(b[24]), colour = uchar(b[25]);
    const bool depthTaken = colour == 0 ? (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)
        : colour == 3             ? (depth == 1 || depth == 2 || depth == 4 || depth == 8)
        : colour == 2 || colour == 4 || colour == 6 ? (depth == 8 || depth == 16)
                                                    : false;
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu || !depthTaken || b[26] != 0
        || b[27] != 0 || uchar(b[28]) > 1)
        return {};
    if (quint32(crc32(0, reinterpret_cast<const Bytef*>(b.constData() + 12), 17)) != be32(b, 29))
        return {};
    return QSize(int(width), int(height));
}

// Why decoding the PNG would cost more than its pixels: libpng inflates its compressed image
// data to the end of their stream as it finishes reading, however far that goes past the rows
// of its pixels. The stream may make at most twice the bytes its rows take and 64 KiB more;
// it is inflated here up to that bound (past it, nothing more), unless its compressed bytes
// cannot make that much. Empty when it ends within the bound, and when it does not read (the
// reader refuses what it cannot read). For pictures within the limits of one.
QString pngDataFault(const QByteArray& b, const QList<QByteArrayView>& data)
{
    if (b.size() < 33 || !isPng(b) || be32(b, 8) != 13 || QByteArrayView(b).sliced(12, 4) != "IHDR")
        return QString();
    const qint64 width = be32(b, 16), height = be32(b, 20);
    const int depth = uchar(b[24]), colour = uchar(b[25]), interlace = uchar(b[28]);
    const int channels = colour == 0 || colour == 3 ? 1 : colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 0;
    constexpr qint64 MaxSide = 1 << 20;
    if (channels == 0 || depth == 0 || depth > 16 || width <= 0 || height <= 0 || width > MaxSide || height > MaxSide)
        return QString();
    // A row is its filter byte and its pixels; an interlaced picture has the rows of its seven
    // passes.
    const auto rows = [&](qint64 w, qint64 h) { return w > 0 && h > 0 ? h * (1 + (w * channels * depth + 7) / 8) : 0; };
    qint64 take = 0;
    if (interlace == 1) {
        static constexpr int x0[] = {0, 4, 0, 2, 0, 1, 0}, dx[] = {8, 8, 4, 4, 2, 2, 1};
        static constexpr int y0[] = {0, 0, 4, 0, 2, 0, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
        for (int pass = 0; pass < 7; ++pass)
            take += rows((width - x0[pass] + dx[pass] - 1) / dx[pass], (height - y0[pass] + dy[pass] - 1) / dy[pass]);
    } else {
        take = rows(width, height);
    }
    const qint64 bound = 2 * take + 64 * 1024;
    qint64 compressed = 0;
    for (const QByteArrayView chunk : data)
        compressed += chunk.size();
    // Deflate makes at most 1032 bytes of one.
    if (compressed * 1032 + 1024 <= bound)
        return QString();
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return QString();
    std::vector<unsigned char> out(64 * 1024);
    qint64 made = 0;
    bool past = false, more = true;
    for (qsizetype i = 0; i < data.size() && more && !past; ++i) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data[i].data()));
        z.avail_in = uInt(data[i].size());
        while (z.avail_in > 0) {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            const int result = inflate(&z, Z_NO_FLUSH);
            made += qint64(out.size() - z.avail_out);
            if (made > bound) {
                past = true;
                break;
            }
            if (result != Z_OK) {
                more = false;
                break;
            }
        }
    }
    inflateEnd(&z);
    if (!past)
        return QString();
    return QStringLiteral("its compressed pixels unpack to more than %1 bytes, where the rows of its %2 x %3 pixels take %4")
        .arg(bound)
        .arg(width)
        .arg(height)
        .arg(take);
}

// The PNG file an icon's first image is, as Qt's reader of icons reads it (the bytes its entry
// gives, from its offset); empty when that image is no PNG.
QByteArray iconPng(const QByteArray& b)
{
    if (b.size() < 6 + 16 || le16(b, 0) != 0 || (le16(b, 2) != 1 && le16(b, 2) != 2) || le16(b, 4) == 0)
        return QByteArray();
    const qint64 length = le32(b, 6 + 8), offset = le32(b, 6 + 12);
    if (offset + 8 > b.size() || !isPng(QByteArrayView(b).sliced(qsizetype(offset))))
        return QByteArray();
    return b.mid(qsizetype(offset), qsizetype(std::min<qint64>(length, b.size() - offset)));
}

// The PNG decoder reads from memory, and says nothing itself: its errors jump back to the
// caller, its warnings are let go. Data that end before the decoder has read what it wants
// are told apart from data that do not read.
struct PngSource {
    const unsigned char* data;
    std::size_t size;
    std::size_t pos = 0;
    bool endedEarly = false;
};

extern "C" void pngRead(png_structp png, png_bytep out, png_size_t n)
{
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > src->size - src->pos) {
        src->endedEarly = true;
        png_error(png, "the data end early");
    }
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
}

extern "C" void pngErrorExit(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

extern "C" void pngNoWarning(png_structp, png_const_charp) {}

// The colour table of a picture of a palette: its entries, with the transparency chunk's alphas.
void setPngColorTable(png_structp png, png_infop info, QImage& image)
{
    png_colorp palette = nullptr;
    int entries = 0;
    png_get_PLTE(png, info, &palette, &entries);
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
    QList<QRgb> table;
    for (int i = 0; i < entries; ++i)
        table.append(qRgba(palette[i].red, palette[i].green, palette[i].blue, i < alphaCount ? alphas[i] : 255));
    image.setColorTable(table);
}

enum class PngRead { Failed, Whole, EndedEarly };

// Decodes into `out`: a picture of a palette as 8-bit indexes, a grey one without transparency
// as 8-bit greys, any other as 32-bit colours (with alpha when it has any), 16-bit samples cut
// to 8. Rows the data end before stay cleared. Kept free of objects with destructors between
// setjmp and longjmp.
PngRead pngDecodeRaw(const QByteArray& bytes, int maxSide, qint64 maxPixels, QImage* out)
{
    PngSource src{reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size())};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErrorExit, pngNoWarning);
    if (!png)
        return PngRead::Failed;
    png_infop info = png_create_info_struct(png);
    volatile bool decoding = false;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return decoding && src.endedEarly ? PngRead::EndedEarly : PngRead::Failed;
    }
    png_set_read_fn(png, &src, pngRead);
    png_set_user_limits(png, png_uint_32(maxSide), png_uint_32(maxSide));
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
    if (!sizeAllowed(width, height, maxSide, maxPixels)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngRead::Failed;
    }
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    QImage::Format format = QImage::Format_Indexed8;
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        png_set_packing(png);
    } else if (colour == PNG_COLOR_TYPE_GRAY && !transparency) {
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_strip_16(png);
        format = QImage::Format_Grayscale8;
    } else {
        const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) || transparency;
        png_set_expand(png);
        png_set_strip_16(png);
        if (!(colour & PNG_COLOR_MASK_COLOR))
            png_set_gray_to_rgb(png);
        // QImage's 32-bit pixels, as they lie in memory.
        if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            png_set_bgr(png);
            if (!alpha)
                png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        } else if (alpha) {
            png_set_swap_alpha(png);
        } else {
            png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
        }
        format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *out = QImage(int(width), int(height), format);
    const std::size_t rowBytes = format == QImage::Format_Indexed8 || format == QImage::Format_Grayscale8
        ? std::size_t(width)
        : std::size_t(width) * 4;
    if (out->isNull() || png_get_rowbytes(png, info) != rowBytes) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngRead::Failed;
    }
    out->fill(format == QImage::Format_RGB32 ? 0xFF000000u : 0u);
    if (format == QImage::Format_Indexed8)
        setPngColorTable(png, info, *out);
    decoding = true;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, out->scanLine(int(y)), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return PngRead::Whole;
}

// A PNG, read from one walk over its chunks (pngForDecoder): refused when its size is past
// the limits or its image data would unpack to more than its rows take (pngDataFault, which
// `why` then gives); decoded as far as its data go, `why` then saying that they end early.
QImage decodePng(const QByteArray& bytes, int maxSide, qint64 maxPixels, QString* why)
{
    const PngStream png = pngForDecoder(bytes);
    if (const QSize size = pngSize(png.bytes); !sizeAllowed(size.width(), size.height(), maxSide, maxPixels))
        return {};
    if (const QString fault = pngDataFault(png.bytes, png.imageData); !fault.isEmpty()) {
        if (why)
            *why = fault;
        return {};
    }
    QImage img;
    const PngRead read = pngDecodeRaw(png.bytes, maxSide, maxPixels, &img);
    if (read == PngRead::Failed || img.isNull())
        return {};
    if (read == PngRead::EndedEarly && why)
        *why = QStringLiteral("its data end early");
    return withWholeColorTable(std::move(img));
}

} // namespace

QImage decodeWithQt(const QByteArray& bytes, const char* format, int maxSide, qint64 maxPixels, QString* why)
{
    // An icon whose first image is a PNG file is that file.
    const bool icon = qstrcmp(format, "ICO") == 0;
    if (icon)
        if (const QByteArray png = iconPng(bytes); !png.isEmpty())
            return decodePng(png, maxSide, maxPixels, why);
    if (qstrcmp(format, "PNG") == 0)
        return decodePng(bytes, maxSide, maxPixels, why);
    // An icon's directory may say less than the image it points to holds: its size is read
    // from that image's own header.
    QtReader qt(bytes, format);
    const QSize s = icon ? iconSize(bytes) : qt.size();
    if (!sizeAllowed(s, maxSide, maxPixels))
        return {};
    // Decoded into a cleared image: pixels the data leave unset (a run-length bitmap that ends
    // early) are the first colour, never whatever the memory held before.
    QImage img;
    if (const QImage::Format f = qt.reader.imageFormat(); f != QImage::Format_Invalid && s.isValid()) {
        img = QImage(s, f);
        if (!img.isNull())
            img.fill(0);
    }
    if (!qt.reader.read(&img) || img.isNull() || qint64(img.width()) * img.height() > qint64(s.width()) * s.height())
        return {};
    return withWholeColorTable(std::move(img));
}

QByteArray encodeWithQt(const QImage& image, const char* format)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    if (!w.write(image))
        return {};
    return out;
}

QSize pictureSize(const QByteArray& bytes, GraphicFormat format)
{
    switch (format) {
    case GraphicFormat::Metafile: return metafileSize(bytes).value_or(QSize());
    case GraphicFormat::Jpeg:
        return jpegHeaderSizeRaw(reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size());
    case GraphicFormat::Gif: {
        const GifFirstFrame first(bytes);
        return first.gif ? first.decodedSize(Graphic::MaxSide, Graphic::MaxPixels) : QSize();
    }
    case GraphicFormat::Icon: return iconSize(bytes);
    case GraphicFormat::Bitmap:
    case GraphicFormat::Png: break;
    }
    const QSize s = format == GraphicFormat::Png ? pngSize(bytes) : QtReader(bytes, "BMP").size();
    return s.isValid() ? s : QSize();
}

QSize decodingSize(const QByteArray& bytes, GraphicFormat format, QSize size)
{
    if (format != GraphicFormat::Gif)
        return size;
    const GifFirstFrame first(bytes);
    if (!first.gif)
        return size;
    const QSize frame(first.gif->Image.Width, first.gif->Image.Height);
    const auto pixels = [](QSize s) { return qint64(std::max(s.width(), 0)) * std::max(s.height(), 0); };
    return pixels(frame) > pixels(size) ? frame : size;
}

namespace {

// The frame a JPEG's first start-of-frame marker gives, walking marker segments by their lengths.
std::optional<DeclaredSize> jpegFrame(const QByteArray& b)
{
    if (b.size() < 4 || uchar(b[0]) != 0xFF || uchar(b[1]) != 0xD8)
        return std::nullopt;
    qsizetype at = 2;
    while (at + 4 <= b.size()) {
        if (uchar(b[at]) != 0xFF)
            return std::nullopt;
        const uchar marker = uchar(b[at + 1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        const qsizetype length = be16(b, at + 2);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && length >= 7 && at + 9 <= b.size())
            return DeclaredSize{be16(b, at + 7), be16(b, at + 5)};
        if (marker == 0xD9 || marker == 0xDA || length < 2)
            return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

} // namespace

std::optional<DeclaredSize> declaredSize(const QByteArray& b, GraphicFormat format)
{
    switch (format) {
    case GraphicFormat::Png:
        // The signature, then the IHDR chunk: its length, its type, width and height.
        if (b.size() >= 24 && b.startsWith("\x89PNG\r\n\x1a\n") && b.mid(12, 4) == "IHDR")
            return DeclaredSize{be32(b, 16), be32(b, 20)};
        return std::nullopt;
    case GraphicFormat::Bitmap: {
        // The file header (14 bytes), then the info header: an OS/2 one of 12 bytes with 16-bit
        // sides, or a later one with 32-bit sides (the height negative for rows top down).
        if (b.size() < 26 || !b.startsWith("BM"))
            return std::nullopt;
        if (le32(b, 14) == 12)
            return DeclaredSize{le16(b, 18), le16(b, 20)};
        return DeclaredSize{std::abs(qint64(qint32(le32(b, 18)))), std::abs(qint64(qint32(le32(b, 22))))};
    }
    case GraphicFormat::Jpeg: return jpegFrame(b);
    default: return std::nullopt;
    }
}

QString bitmapFault(const QByteArray& b)
{
    if (b.size() < 14 || !b.startsWith("BM"))
        return QString();
    const qint64 offset = le32(b, 10);
    if (offset < b.size())
        return QString();
    return QStringLiteral("its pixels would begin at byte %1, past its end (%2 bytes)").arg(offset).arg(b.size());
}

bool sizeAllowed(QSize size, int maxSide, qint64 maxPixels)
{
    return sizeAllowed(size.width(), size.height(), maxSide, maxPixels);
}

QSize iconSize(const QByteArray& b)
{
    // The directory (reserved 0, type 1 or 2, count), then 16-byte entries: width and height
    // (0 is 256), ..., the image's length and offset. Its first image is the one decoded: a
    // PNG file, or a bitmap's info header whose height counts the mask's rows too.
    if (b.size() < 6 + 16 || le16(b, 0) != 0 || (le16(b, 2) != 1 && le16(b, 2) != 2) || le16(b, 4) == 0)
        return {};
    const int dirWidth = uchar(b[6]) ? uchar(b[6]) : 256, dirHeight = uchar(b[7]) ? uchar(b[7]) : 256;
    if (const QByteArray png = iconPng(b); !png.isEmpty()) {
        return pngSize(png);
    }
    const qint64 offset = le32(b, 6 + 12);
    if (offset < 0 || offset + 24 > b.size())
        return {};
    const qint32 width = qint32(le32(b, offset + 4)), height = qint32(le32(b, offset + 8)) / 2;
    if (le32(b, offset) < 40 || width <= 0 || height == 0)
        return {};
    return QSize(std::max(width, dirWidth), std::max(std::abs(height), dirHeight));
}

std::optional<QSize> metafileSize(const QByteArray& b)
{
    // Placeable WMF: key, handle, bounding box (left, top, right, bottom), units per inch.
    if (b.size() >= 22 + 18 && le32(b, 0) == 0x9AC6CDD7u) {
        const int left = qint16(le16(b, 6)), top = qint16(le16(b, 8));
        const int right = qint16(le16(b, 10)), bottom = qint16(le16(b, 12));
        const int inch = le16(b, 14);
        if (inch <= 0)
            return std::nullopt;
        const qint64 w = qint64(std::abs(right - left)) * 96 / inch;
        const qint64 h = qint64(std::abs(bottom - top)) * 96 / inch;
        if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
            return std::nullopt;
        return QSize(int(w), int(h));
    }
    // EMF: record type 1, " EMF" signature; the frame in hundredths of millimetres.
    if (b.size() >= 88 && le32(b, 0) == 1 && le32(b, 40) == 0x464D4520u) {
        const qint64 fl = qint32(le32(b, 24)), ft = qint32(le32(b, 28));
        const qint64 fr = qint32(le32(b, 32)), fb = qint32(le32(b, 36));
        const qint64 w = std::abs(fr - fl) * 96 / 2540;
        const qint64 h = std::abs(fb - ft) * 96 / 2540;
        if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
            return std::nullopt;
        return QSize(int(w), int(h));
    }
    // Standard WMF header without a size: a fixed placeholder size.
    if (b.size() >= 18 && (le16(b, 0) == 1 || le16(b, 0) == 2) && le16(b, 2) == 9)
        return QSize(32, 32);
    return std::nullopt;
}

} // namespace rir::imagecodecs
