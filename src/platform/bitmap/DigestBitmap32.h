// A bitmap surface that makes no pixels: it keeps a digest of everything drawn on it (each
// primitive with its exact coordinates, colours, qualities, font and the clip rectangle it was
// drawn in, an image by its pixels) and of its size. An image surface of the same size given
// the same drawing makes the same pixels, so two drawings with equal digests may share one
// image. Drawing code that makes pixels of its own on the side (a scratch surface) notes what
// they are made from instead (note).
#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <array>
#include <cstddef>
#include <type_traits>

namespace rir {

class DigestBitmap32 : public Bitmap32 {
public:
    DigestBitmap32(int width, int height);

    // Adds bytes that stand for pixels made elsewhere.
    void note(QByteArrayView bytes);
    // The digest of what was drawn so far (and the size).
    QByteArray digest() const;

    void clear(TColor32 color) override;
    void polyPolyline(const TArrayOfArrayOfFixedPoint& contours, TColor32 color, LineQuality quality,
                      bool closed) override;
    void polyPolygon(const TArrayOfArrayOfFixedPoint& contours, TColor32 color, TPolyFillMode rule,
                     bool antialiased) override;
    void growOutline(const TArrayOfFixedPoint& points, bool closed, TColor32 color, TFixed grow,
                     bool antialiased) override;
    void line(TFixedPoint a, TFixedPoint b, TColor32 color, bool includeEnd) override;
    void textLine(QPoint topLeft, const QString& text, TColor32 color, int aaLevel) override;
    void blendImage(QPoint topLeft, const QImage& image, const IntRect& within) override;

protected:
    void resized() override;

private:
    // Starts a primitive: its kind, colour and the clip it is drawn in.
    void begin(char kind, TColor32 color);
    // Bytes go to the hash in blocks of a few kilobytes, not one small value at a time.
    void write(QByteArrayView bytes);
    template <class T> void put(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        write(QByteArrayView(reinterpret_cast<const char*>(&value), qsizetype(sizeof value)));
    }
    void put(const TArrayOfFixedPoint& points);
    void put(const TArrayOfArrayOfFixedPoint& contours);

    QCryptographicHash m_hash{QCryptographicHash::Blake2b_256};
    std::array<char, 4096> m_pending{};
    std::size_t m_pendingSize = 0;
};

} // namespace rir
