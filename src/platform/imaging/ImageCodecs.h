// Decoders and encoders of the picture formats that are not read through Qt's own readers:
// JPEG through libjpeg, GIF through giflib, and the headers of metafiles.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace rir {
enum class GraphicFormat;
}

namespace rir::imagecodecs {

// A pixel whose index is past its picture's colour table is opaque black, as a pixel of a
// palette entry that is not there: every picture with a colour table that a decoder makes
// passes through withWholeColorTable, whose table then holds every index its pixels can hold
// (2 entries for 1 bit, 256 for 8), before anything reads or draws it. wholeColorTable
// completes a table to `entries` that way.
QList<QRgb> wholeColorTable(QList<QRgb> table, int entries);
QImage withWholeColorTable(QImage image);

// Null image when the data does not decode or the picture is larger than the limits. A
// progressive picture of more than MaxJpegScans scans does not decode (`why` then says so): a
// baseline picture has one scan a colour component at most, a progressive one from the common
// encoders about ten. Each scan the decoder reads passes over the whole picture: decoding
// costs the picture's pixels times its scans, its work, counted from the markers before
// anything is decoded and asked of `takeWork` (when given) first; refused there, nothing is
// decoded (`takeWork` may say why). A picture whose data end early is decoded as far as they
// go (the rest grey), and `why` says that they end early.
constexpr int MaxJpegScans = 100;
using WorkMeter = std::function<bool(qint64 work)>;
QImage decodeJpeg(const QByteArray& bytes, int maxSide, qint64 maxPixels, QString* why = nullptr,
                  const WorkMeter& takeWork = {});
// The scans the decoder reads from the bytes, found as it finds them (marker segments by their
// lengths, coded data up to the next marker) up to the end of the image; counting stops past
// MaxJpegScans. 0 when the bytes are no JPEG.
int jpegScans(QByteArrayView bytes);
// The work of decoding the picture (its pixels times its scans); 0 when it does not decode
// (no JPEG, or more than MaxJpegScans scans).
qint64 jpegWork(const QByteArray& bytes);
QByteArray encodeJpeg(const QImage& image, int quality = 90);

// The first frame; a transparent palette entry becomes transparent, and an index past the
// colour table opaque black.
QImage decodeGif(const QByteArray& bytes, int maxSide, qint64 maxPixels);
QByteArray encodeGif(const QImage& image);

// BMP and ICO through Qt's readers, with the size checked before decoding (a bitmap stored top
// down has the height of its rows); a picture that decodes larger than its header said is
// refused. A PNG (an icon's first image too) through libpng, which says nothing itself: its
// chunks are walked once, and it is read with only those that make its pixels (not its text
// nor its colour profile, which the decoder would inflate whole before the first pixel, nor
// any chunk of no use), and is not decoded when its compressed pixels make more than twice the
// bytes its rows take (`why` then says so): the decoder would inflate all of them. A PNG whose
// data end early is decoded as far as they go (the rest cleared), and `why` says that they end
// early: a picture with `why` set is shown in part.
QImage decodeWithQt(const QByteArray& bytes, const char* format, int maxSide, qint64 maxPixels,
                    QString* why = nullptr);
QByteArray encodeWithQt(const QImage& image, const char* format);

// The size the decoder of the stored format gives the picture (a metafile: its frame), read
// from the headers that decoder reads, without decoding: a GIF's logical screen or, past the
// limits of a picture, its first frame; an icon's first image. Empty when they do not say.
QSize pictureSize(const QByteArray& bytes, GraphicFormat format);
// The pixels the decoder makes on its way to a picture of `size` (pictureSize), as a size: a
// GIF's first frame is decoded whole wherever it stands on the logical screen, so a GIF takes
// the larger (by pixels) of `size` and that frame; any other picture `size` itself.
QSize decodingSize(const QByteArray& bytes, GraphicFormat format, QSize size);
// The width and height the headers of a BMP, PNG or JPEG say, read as they are written, for a
// picture whose decoder refuses them (more than it takes): a reason can then name its size.
// Empty when the bytes say none.
struct DeclaredSize {
    qint64 width = 0, height = 0;
};
std::optional<DeclaredSize> declaredSize(const QByteArray& bytes, GraphicFormat format);
// Why the pixels of a BMP cannot be where its header says (they begin past its end); empty
// when they can.
QString bitmapFault(const QByteArray& bytes);
// The size of an icon's first image, the one decoded, by that image's own header; empty when
// the bytes are no icon.
QSize iconSize(const QByteArray& bytes);
// Whether a picture of this size is within the limits of one: not empty, at most `maxSide`
// pixels a side and `maxPixels` pixels.
bool sizeAllowed(QSize size, int maxSide, qint64 maxPixels);

// Size in pixels at 96 dpi of a placeable WMF, a standard WMF or an EMF; nullopt when the
// bytes are none of these.
std::optional<QSize> metafileSize(const QByteArray& bytes);

} // namespace rir::imagecodecs
