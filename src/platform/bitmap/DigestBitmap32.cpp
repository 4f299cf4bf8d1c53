/*
 * Turns drawing calls into bytes for a Blake2b-256 hash instead of pixels. Each primitive opens
 * with begin (a kind letter, its colour and the clip in force) and then gives its parameters as
 * raw values. Arrays and strings carry a 64-bit count first, so neighbouring values cannot run
 * together. All bytes pass through write, which gathers them in a 4096-byte buffer before hashing.
 */
#include "platform/bitmap/DigestBitmap32.h"

#include <cstring>

namespace rir {

DigestBitmap32::DigestBitmap32(int width, int height)
{
    setSize(width, height);
    // A surface of zero size is told by its size too.
    if (empty())
        resized();
}

void DigestBitmap32::note(QByteArrayView bytes)
{
    begin('N', 0);
    // The length prefix keeps notes apart: note("ab") then note("c") gives different bytes from
    // note("abc").
    put(qint64(bytes.size()));
    write(bytes);
}

QByteArray DigestBitmap32::digest() const
{
    // The digest of the bytes handed on so far followed by those still waiting, made apart,
    // so that more may be drawn after.
    QCryptographicHash all(QCryptographicHash::Blake2b_256);
    // The running hash enters only as its result, so this is a hash of a hash. Two surfaces still
    // match only when the same calls wrote the same bytes, because where the buffer was flushed
    // depends on those calls alone.
    all.addData(m_hash.resultView());
    all.addData(QByteArrayView(m_pending.data(), m_pendingSize));
    return all.result();
}

void DigestBitmap32::write(QByteArrayView bytes)
{
    // With 4000 bytes waiting, 200 more do not fit: the 4000 go to the hash and the 200 start a
    // new block. 5000 bytes could never fit, so they go to the hash directly and leave the buffer
    // empty.
    if (m_pendingSize + std::size_t(bytes.size()) > m_pending.size()) {
        m_hash.addData(QByteArrayView(m_pending.data(), m_pendingSize));
        m_pendingSize = 0;
        if (std::size_t(bytes.size()) > m_pending.size()) {
            m_hash.addData(bytes);
            return;
        }
    }
    if (!bytes.isEmpty())
        std::memcpy(m_pending.data() + m_pendingSize, bytes.data(), std::size_t(bytes.size()));
    m_pendingSize += std::size_t(bytes.size());
}

void DigestBitmap32::resized()
{
    begin('S', 0);
    put(qint32(width()));
    put(qint32(height()));
}

void DigestBitmap32::put(const TArrayOfFixedPoint& points)
{
    // A count, then the points' raw bytes in the machine's byte order, 8 per point: 3 points add 8
    // + 24 bytes.
    put(qint64(points.size()));
    if (!points.empty())
        write(QByteArrayView(reinterpret_cast<const char*>(points.data()), qsizetype(points.size() * sizeof(TFixedPoint))));
}

void DigestBitmap32::put(const TArrayOfArrayOfFixedPoint& contours)
{
    // Each contour keeps its own count, so [[a,b],[c]] and [[a],[b,c]] give different bytes.
    put(qint64(contours.size()));
    for (const TArrayOfFixedPoint& c : contours)
        put(c);
}

void DigestBitmap32::begin(char kind, TColor32 color)
{
    put(kind);
    put(color);
    // The marker and the clip's edges make the same primitive digest differently with and without
    // a clip, or under different clips.
    if (const auto& c = clipRect()) {
        put('c');
        for (qint32 v : {c->left, c->top, c->right, c->bottom})
            put(v);
    } else {
        put('-');
    }
}

void DigestBitmap32::clear(TColor32 color)
{
    begin('C', color);
}

void DigestBitmap32::polyPolyline(const TArrayOfArrayOfFixedPoint& contours, TColor32 color, LineQuality quality, bool closed)
{
    begin('P', color);
    put(char(quality));
    put(closed);
    put(contours);
}

void DigestBitmap32::polyPolygon(const TArrayOfArrayOfFixedPoint& contours, TColor32 color, TPolyFillMode rule, bool antialiased)
{
    begin('G', color);
    put(char(rule));
    put(antialiased);
    put(contours);
}

void DigestBitmap32::growOutline(const TArrayOfFixedPoint& points, bool closed, TColor32 color, TFixed grow, bool antialiased)
{
    begin('O', color);
    put(closed);
    put(grow);
    put(antialiased);
    put(points);
}

void DigestBitmap32::line(TFixedPoint a, TFixedPoint b, TColor32 color, bool includeEnd)
{
    begin('L', color);
    put(includeEnd);
    put(a);
    put(b);
}

void DigestBitmap32::textLine(QPoint topLeft, const QString& text, TColor32 color, int aaLevel)
{
    begin('T', color);
    put(qint32(topLeft.x()));
    put(qint32(topLeft.y()));
    put(qint32(aaLevel));
    const Font& f = font();
    put(f.size());
    put(f.pixelsPerInch());
    put(char((f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0)));
    put(f.color().rgba64());
    for (const QString& s : {f.name(), text}) {
        put(qint64(s.size()));
        // Each string is its count of UTF-16 units, then two bytes per unit.
        write(QByteArrayView(reinterpret_cast<const char*>(s.constData()), s.size() * qsizetype(sizeof(QChar))));
    }
}

void DigestBitmap32::blendImage(QPoint topLeft, const QImage& image, const IntRect& within)
{
    begin('I', 0);
    for (qint32 v : {topLeft.x(), topLeft.y(), within.left, within.top, within.right, within.bottom})
        put(v);
    put(qint32(image.width()));
    put(qint32(image.height()));
    put(qint32(image.format()));
    // Only the bytes a row's pixels take are hashed, without any padding at the row's end: 3
    // pixels at depth 32 give (96 + 7) / 8 = 12 bytes.
    for (int y = 0; y < image.height(); ++y)
        write(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)),
                             (qsizetype(image.width()) * image.depth() + 7) / 8));
}

} // namespace rir
