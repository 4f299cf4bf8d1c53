#include "platform/bitmap/DigestBitmap32.h"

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
    add(bytes.size());
    m_hash.addData(bytes);
}

QByteArray DigestBitmap32::digest() const
{
    // Copied, so that more may be drawn after.
    QCryptographicHash copy(QCryptographicHash::Sha256);
    copy.addData(m_hash.resultView());
    return copy.result();
}

void DigestBitmap32::resized()
{
    begin('S', 0);
    add(width());
    add(height());
}

void DigestBitmap32::add(qint64 value)
{
    m_hash.addData(QByteArrayView(reinterpret_cast<const char*>(&value), sizeof value));
}

void DigestBitmap32::add(const TArrayOfFixedPoint& points)
{
    add(qint64(points.size()));
    if (!points.empty())
        m_hash.addData(QByteArrayView(reinterpret_cast<const char*>(points.data()), qsizetype(points.size() * sizeof(TFixedPoint))));
}

void DigestBitmap32::add(const TArrayOfArrayOfFixedPoint& contours)
{
    add(qint64(contours.size()));
    for (const TArrayOfFixedPoint& c : contours)
        add(c);
}

void DigestBitmap32::begin(char kind, TColor32 color)
{
    m_hash.addData(QByteArrayView(&kind, 1));
    add(color);
    if (const auto& c = clipRect()) {
        add(1);
        for (int v : {c->left, c->top, c->right, c->bottom})
            add(v);
    } else {
        add(0);
    }
}

void DigestBitmap32::clear(TColor32 color)
{
    begin('C', color);
}

void DigestBitmap32::polyPolyline(const TArrayOfArrayOfFixedPoint& contours, TColor32 color, LineQuality quality, bool closed)
{
    begin('P', color);
    add(int(quality));
    add(closed);
    add(contours);
}

void DigestBitmap32::polyPolygon(const TArrayOfArrayOfFixedPoint& contours, TColor32 color, TPolyFillMode rule, bool antialiased)
{
    begin('G', color);
    add(int(rule));
    add(antialiased);
    add(contours);
}

void DigestBitmap32::growOutline(const TArrayOfFixedPoint& points, bool closed, TColor32 color, TFixed grow, bool antialiased)
{
    begin('O', color);
    add(closed);
    add(grow);
    add(antialiased);
    add(points);
}

void DigestBitmap32::line(TFixedPoint a, TFixedPoint b, TColor32 color, bool includeEnd)
{
    begin('L', color);
    add(includeEnd);
    add(TArrayOfFixedPoint{a, b});
}

void DigestBitmap32::textLine(QPoint topLeft, const QString& text, TColor32 color, int aaLevel)
{
    begin('T', color);
    add(topLeft.x());
    add(topLeft.y());
    add(aaLevel);
    const Font& f = font();
    add(f.size());
    add(f.pixelsPerInch());
    add((f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0));
    add(f.color().rgba64());
    for (const QString& s : {f.name(), text}) {
        add(s.size());
        m_hash.addData(QByteArrayView(reinterpret_cast<const char*>(s.constData()), s.size() * qsizetype(sizeof(QChar))));
    }
}

void DigestBitmap32::blendImage(QPoint topLeft, const QImage& image, const IntRect& within)
{
    begin('I', 0);
    for (int v : {topLeft.x(), topLeft.y(), within.left, within.top, within.right, within.bottom})
        add(v);
    add(image.width());
    add(image.height());
    add(int(image.format()));
    for (int y = 0; y < image.height(); ++y)
        m_hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)),
                                      (qsizetype(image.width()) * image.depth() + 7) / 8));
}

} // namespace rir
