// JPEG files of many scans and the metafile records that carry them as bitmaps, for the tests
// of the work of decoding pictures: a progressive picture one of whose scans comes again and
// again costs its pixels once more at every scan, in few bytes.
#pragma once

#include "common/EmfWriter.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QSize>

#include <initializer_list>

namespace rirtest {

// The picture as a progressive JPEG (its Huffman tables fitted to it when `optimized`).
inline QByteArray progressiveJpeg(const QImage& image, bool optimized = false)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setProgressiveScanWrite(true);
    writer.setOptimizedWrite(optimized);
    writer.write(image);
    return jpeg;
}

// A flat grey progressive JPEG of `size` whose last scan, which refines every coefficient (the
// costliest scan to decode), comes again until the file holds `scans` scans.
inline QByteArray refinedJpeg(QSize size, int scans)
{
    QImage image(size, QImage::Format_Grayscale8);
    image.fill(128);
    const QByteArray jpeg = progressiveJpeg(image, true);
    int written = 0;
    for (qsizetype at = jpeg.indexOf("\xFF\xDA"); at >= 0; at = jpeg.indexOf("\xFF\xDA", at + 2))
        ++written;
    const qsizetype last = jpeg.lastIndexOf("\xFF\xDA");
    return jpeg.left(jpeg.size() - 2) + jpeg.mid(last, jpeg.size() - 2 - last).repeated(scans - written) + "\xFF\xD9";
}

// A progressive grey JPEG of `size` (flat, or a pattern when `patterned`) in which a scan of
// the first coefficients comes again until the file holds `scans` scans; a comment after its
// start marker holds `variant`, so that files of other variants are other bytes.
inline QByteArray manyScanJpeg(QSize size, int scans, int variant = 0, bool patterned = false)
{
    QImage image(size, QImage::Format_Grayscale8);
    image.fill(128);
    if (patterned)
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.scanLine(y)[x] = uchar((x * 8) ^ (y * 4));
    QByteArray jpeg = progressiveJpeg(image);
    // The scans as written: a grey picture's first and second are its DC and first AC scans.
    QList<qsizetype> starts;
    for (qsizetype at = jpeg.indexOf("\xFF\xDA"); at >= 0; at = jpeg.indexOf("\xFF\xDA", at + 2))
        starts.append(at);
    const QByteArray again = jpeg.mid(starts[1], starts[2] - starts[1]);
    QByteArray out = jpeg.left(starts[2]);
    for (qsizetype n = starts.size(); n < scans; ++n)
        out += again;
    out += jpeg.mid(starts[2]);
    QByteArray comment("\xFF\xFE\x00\x06", 4);
    for (int i = 0; i < 4; ++i)
        comment.append(char((variant >> (8 * i)) & 0xFF));
    return out.insert(2, comment);
}

// A bitmap's info header that says its bits are a JPEG file of `bytes` bytes (its own size
// says 1 x 1: what is decoded is the file's own).
inline QByteArray jpegBitmapHeader(qsizetype bytes)
{
    QByteArray header;
    for (qint64 v : std::initializer_list<qint64>{40, 1, 1, 1, 4, bytes, 0, 0, 0, 0})
        putLittleEndian(header, quint32(v));
    return header;
}

// The EMF records that draw or hold a bitmap, carrying `jpeg` as their bitmap.
enum class EmfBitmapRecord { StretchDiBits, BitBlt, PatternBrush };

inline EmfWriter& addJpegBitmap(EmfWriter& emf, EmfBitmapRecord kind, const QByteArray& jpeg)
{
    const qint64 n = jpeg.size();
    const QByteArray dib = jpegBitmapHeader(n) + jpeg;
    switch (kind) {
    case EmfBitmapRecord::StretchDiBits:
        // bounds, destination, source, then where the header and bits lie, usage, operation and
        // the destination's size
        return emf.rec(81, {0, 0, 100, 100, 0, 0, 0, 0, 1, 1, 80, 40, 120, n, 0, 0xCC0020, 100, 100}, dib);
    case EmfBitmapRecord::BitBlt:
        // bounds, destination, operation, source corner, source transform, background, usage,
        // then where the header and bits lie
        return emf.rec(76, {0, 0, 100, 100, 0, 0, 100, 100, 0xCC0020, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 40, 140, n}, dib);
    case EmfBitmapRecord::PatternBrush:
        // the brush's slot, usage, then where the header and bits lie
        return emf.rec(94, {1, 0, 32, 40, 72, n}, dib);
    }
    return emf;
}

// WMF pictures written record by record: the standard header, the records and the end record.
struct WmfWriter {
    QByteArray body;

    // One record: its function and its parameters (16-bit words, then `extra`, padded).
    WmfWriter& rec(quint16 function, std::initializer_list<qint64> words = {}, const QByteArray& extra = {})
    {
        QByteArray params;
        for (qint64 w : words)
            putLittleEndian(params, quint32(w), 2);
        params += extra;
        if (params.size() % 2)
            params.append('\0');
        putLittleEndian(body, quint32(3 + params.size() / 2));
        putLittleEndian(body, function, 2);
        body += params;
        return *this;
    }

    QByteArray bytes(quint16 objects = 4) const
    {
        QByteArray out;
        for (qint64 w : {1, 9, 0x300})
            putLittleEndian(out, quint32(w), 2);
        putLittleEndian(out, quint32(9 + (body.size() + 6) / 2));
        putLittleEndian(out, objects, 2);
        putLittleEndian(out, 0);
        putLittleEndian(out, 0, 2);
        out += body;
        putLittleEndian(out, 3);
        putLittleEndian(out, 0, 2);
        return out;
    }
};

// The WMF records that draw or hold a bitmap, carrying `jpeg` as their bitmap (packed after
// its header).
enum class WmfBitmapRecord { StretchDib, DibBitBlt, PatternBrush };

inline WmfWriter& addJpegBitmap(WmfWriter& wmf, WmfBitmapRecord kind, const QByteArray& jpeg)
{
    const QByteArray dib = jpegBitmapHeader(jpeg.size()) + jpeg;
    switch (kind) {
    case WmfBitmapRecord::StretchDib:
        // operation (two words), usage, source height, width, top, left, destination height,
        // width, top, left
        return wmf.rec(0x0F43, {0x0020, 0x00CC, 0, 1, 1, 0, 0, 100, 100, 0, 0}, dib);
    case WmfBitmapRecord::DibBitBlt:
        // operation (two words), source top, left, height, width, destination top, left
        return wmf.rec(0x0940, {0x0020, 0x00CC, 0, 0, 100, 100, 0, 0}, dib);
    case WmfBitmapRecord::PatternBrush:
        // style (a bitmap's pattern), usage
        return wmf.rec(0x0142, {5, 0}, dib);
    }
    return wmf;
}

} // namespace rirtest
