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
#include <zlib.h>
}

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
};

extern "C" void jpegErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

extern "C" void jpegSilent(j_common_ptr, int) {}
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
                   QImage* out, bool* tooManyScans)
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
    bool tooManyScans = false;
    if (!jpegDecodeRaw(reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size(),
                       maxSide, maxPixels, scans, &img, &tooManyScans)) {
        if (why && tooManyScans)
            *why = QStringLiteral("its decoder met more scans than were counted before decoding");
        return {};
    }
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
};

// ---- PNG ----

bool isPng(QByteArrayView b)
{
    return b.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8));
}

// The PNG as Qt's reader is handed it: without its chunks of text (tEXt, zTXt, iTXt) and its
// colour profile (iCCP), which libpng reads with the header, before the first pixel, inflating
// each compressed one whole (up to 8 MB a chunk, up to a thousand chunks of text), and those
// past the pixels again as it finishes (the player draws no picture through a colour profile);
// and without what follows its end chunk. A chunk that runs past the end is cut off with what
// follows (libpng would take the memory its length says before reading it), unless it holds
// image data, which libpng reads as it comes: the rest is then handed on as it is, for the
// reader to decode what it can. The bytes themselves when nothing is left out.
QByteArray pngForReader(const QByteArray& b)
{
    if (!isPng(b))
        return b;
    QByteArray out;
    qsizetype copied = 0;   // the bytes before this are in `out` (once something was left out)
    const auto leaveOut = [&](qsizetype from, qsizetype to) {
        if (copied == 0)
            out.reserve(b.size());
        out.append(b.constData() + copied, from - copied);
        copied = to;
    };
    qsizetype at = 8;
    while (at + 8 <= b.size()) {
        const qint64 length = be32(b, at);
        const QByteArrayView type(b.constData() + at + 4, 4);
        if (length > b.size() - at - 12) {
            if (type != "IDAT")
                leaveOut(at, b.size());
            break;
        }
        const qsizetype next = at + 12 + qsizetype(length);
        if (type == "tEXt" || type == "zTXt" || type == "iTXt" || type == "iCCP")
            leaveOut(at, next);
        at = next;
        if (type == "IEND") {
            if (at < b.size())
                leaveOut(at, b.size());
            break;
        }
    }
    if (copied == 0)
        return b;
    out.append(b.constData() + copied, b.size() - copied);
    return out;
}

// Why decoding the PNG would cost more than its pixels: libpng inflates its compressed image
// data to the end of their stream as it finishes reading, however far that goes past the rows
// of its pixels. The stream may make at most twice the bytes its rows take and 64 KiB more;
// it is inflated here up to that bound (past it, nothing more), unless its compressed bytes
// cannot make that much. Empty when it ends within the bound, and when it does not read (the
// reader refuses what it cannot read). For pictures within the limits of one.
QString pngDataFault(const QByteArray& b)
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
    // The image data: the data of the IDAT chunks, which follow one another.
    QList<QByteArrayView> data;
    qint64 compressed = 0;
    for (qsizetype at = 8; at + 12 <= b.size();) {
        const qint64 length = be32(b, at);
        if (length > b.size() - at - 12)
            break;
        if (QByteArrayView(b).sliced(at + 4, 4) == "IDAT") {
            data.append(QByteArrayView(b).sliced(at + 8, qsizetype(length)));
            compressed += length;
        } else if (!data.isEmpty()) {
            break;
        }
        at += 12 + qsizetype(length);
    }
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

} // namespace

QImage decodeWithQt(const QByteArray& bytes, const char* format, int maxSide, qint64 maxPixels, QString* why)
{
    // An icon whose first image is a PNG file is that file.
    const bool icon = qstrcmp(format, "ICO") == 0;
    if (icon)
        if (const QByteArray png = iconPng(bytes); !png.isEmpty())
            return decodeWithQt(png, "PNG", maxSide, maxPixels, why);
    const bool png = qstrcmp(format, "PNG") == 0;
    const QByteArray data = png ? pngForReader(bytes) : bytes;
    // An icon's directory may say less than the image it points to holds: its size is read
    // from that image's own header.
    QtReader qt(data, format);
    const QSize s = icon ? iconSize(bytes) : qt.reader.size();
    if (!sizeAllowed(s, maxSide, maxPixels))
        return {};
    if (png)
        if (const QString fault = pngDataFault(data); !fault.isEmpty()) {
            if (why)
                *why = fault;
            return {};
        }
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
    const QSize s = format == GraphicFormat::Png ? QtReader(pngForReader(bytes), "PNG").reader.size()
                                                 : QtReader(bytes, "BMP").reader.size();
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
        const QSize s = QtReader(pngForReader(png), "PNG").reader.size();
        return s.isValid() ? s : QSize();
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
