// Decoders and encoders of the picture formats that are not read through Qt's own readers:
// JPEG through libjpeg, GIF through giflib, and the headers of metafiles.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

namespace rir {
enum class GraphicFormat;
}

namespace rir::imagecodecs {

// Null image when the data does not decode or the picture is larger than the limits.
QImage decodeJpeg(const QByteArray& bytes, int maxSide, qint64 maxPixels);
QByteArray encodeJpeg(const QImage& image, int quality = 90);

// The first frame; a transparent palette entry becomes transparent.
QImage decodeGif(const QByteArray& bytes, int maxSide, qint64 maxPixels);
QByteArray encodeGif(const QImage& image);

// BMP, ICO and PNG through Qt's readers, with the size checked before decoding.
QImage decodeWithQt(const QByteArray& bytes, const char* format, int maxSide, qint64 maxPixels);
QByteArray encodeWithQt(const QImage& image, const char* format);

// The size a picture of the stored format would take decoded (a metafile: drawn), read from
// its header without decoding it; an empty size when the header does not say.
QSize pictureSize(const QByteArray& bytes, GraphicFormat format);

// Size in pixels at 96 dpi of a placeable WMF, a standard WMF or an EMF; nullopt when the
// bytes are none of these.
std::optional<QSize> metafileSize(const QByteArray& bytes);

} // namespace rir::imagecodecs
