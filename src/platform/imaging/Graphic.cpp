#include "platform/imaging/Graphic.h"

#include "platform/AsciiCase.h"
#include "platform/LocalFiles.h"
#include "platform/NumberText.h"
#include "platform/imaging/ImageCodecs.h"
#include "platform/imaging/PictureBudget.h"
#include "platform/imaging/PrintPictures.h"
#include "platform/metafile/MetafilePlayer.h"
#include "platform/printing/PagePicture.h"

#include <QCache>
#include <QCryptographicHash>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QPaintEngine>
#include <QPainter>
#include <QPicture>
#include <QDataStream>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace rir {

namespace {

struct FormatInfo {
    GraphicFormat format;
    const char* className;
    const char* extension;
};

constexpr FormatInfo kFormats[] = {
    {GraphicFormat::Bitmap, "TBitmap", "bmp"},   {GraphicFormat::Icon, "TIcon", "ico"},
    {GraphicFormat::Metafile, "TMetafile", "wmf"}, {GraphicFormat::Jpeg, "TJPEGImage", "jpg"},
    {GraphicFormat::Gif, "TGIFImage", "gif"},    {GraphicFormat::Png, "TPngImage", "png"},
};

// The picture with the pixels of the key colour left out, at `pixels` (at most the picture's
// own size): each pixel the average of up to 4 x 4 samples spread over the part of the picture
// it covers, the key's samples clear. It reads only its samples: its cost is its own pixels,
// whatever the picture's size, and no copy of the whole picture is made.
QImage keyedForm(const QImage& image, QRgb key, QSize pixels)
{
    pixels = pixels.boundedTo(image.size());
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull() || image.isNull())
        return out;
    key &= 0xFFFFFF;
    const QImage::Format format = image.format();
    const bool indexed =
        format == QImage::Format_Indexed8 || format == QImage::Format_Mono || format == QImage::Format_MonoLSB;
    // The colours of a table, premultiplied, the key's entries clear.
    QList<QRgb> table;
    if (indexed) {
        table = imagecodecs::wholeColorTable(image.colorTable(), 1 << image.depth());
        for (QRgb& entry : table)
            entry = (entry & 0xFFFFFF) == key ? 0 : qPremultiply(entry);
    }
    const auto sample = [&](const uchar* line, int x, int y) -> QRgb {
        QRgb c;
        switch (format) {
        case QImage::Format_Indexed8: return table[line[x]];
        case QImage::Format_Mono: return table[(line[x >> 3] >> (7 - (x & 7))) & 1];
        case QImage::Format_MonoLSB: return table[(line[x >> 3] >> (x & 7)) & 1];
        case QImage::Format_RGB32: c = reinterpret_cast<const QRgb*>(line)[x] | 0xFF000000; break;
        case QImage::Format_ARGB32: c = reinterpret_cast<const QRgb*>(line)[x]; break;
        default: c = image.pixel(x, y); break;
        }
        return (c & 0xFFFFFF) == key ? 0 : qPremultiply(c);
    };
    const int w = image.width(), h = image.height(), W = pixels.width(), H = pixels.height();
    constexpr int MaxSamples = 4;
    // The source columns (rows) sampled for each target column (row).
    const auto spread = [](int source, int target, int index, std::vector<int>& at) {
        at.clear();
        const qint64 from = qint64(index) * source / target, to = std::max(from + 1, qint64(index + 1) * source / target);
        const int n = int(std::min<qint64>(MaxSamples, to - from));
        for (int i = 0; i < n; ++i)
            at.push_back(int(from + (2 * i + 1) * (to - from) / (2 * n)));
    };
    std::vector<std::vector<int>> columns(static_cast<std::size_t>(W));
    for (int x = 0; x < W; ++x)
        spread(w, W, x, columns[std::size_t(x)]);
    std::vector<int> rows;
    for (int y = 0; y < H; ++y) {
        spread(h, H, y, rows);
        auto* target = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < W; ++x) {
            quint32 sum[4] = {0, 0, 0, 0};
            const std::vector<int>& cols = columns[std::size_t(x)];
            for (const int sy : rows) {
                const uchar* line = image.constScanLine(sy);
                for (const int sx : cols) {
                    const QRgb c = sample(line, sx, sy);
                    sum[0] += qAlpha(c);
                    sum[1] += qRed(c);
                    sum[2] += qGreen(c);
                    sum[3] += qBlue(c);
                }
            }
            const quint32 n = quint32(rows.size() * cols.size());
            target[x] = qRgba(int(sum[1] / n), int(sum[2] / n), int(sum[3] / n), int(sum[0] / n));
        }
    }
    return out;
}

const FormatInfo& info(GraphicFormat f)
{
    for (const auto& i : kFormats)
        if (i.format == f)
            return i;
    return kFormats[0];
}

} // namespace

// What one playing of a metafile picture made. For a screen, an image of `size` pixels. For a
// printer or a recording, at `size` under the painter's scale `linear`: the recording of its
// playing, to draw again wherever the same picture stands; or, when that recording is heavy,
// one image of it at the device's resolution (at most Graphic::MaxPrintPixels), which pages
// keep once however many places show it. It holds what its playings charged to the
// document's meter while it is kept.
struct MetafilePlaying {
    QImage image;
    QPicture recording;
    QSizeF size;
    QTransform linear;
    metafile::PlayStats stats;
    std::shared_ptr<const void> work;
};

namespace {

// What holds both holds: given back when the last copy goes.
std::shared_ptr<const void> heldTogether(const std::shared_ptr<const void>& one, const std::shared_ptr<const void>& other)
{
    return std::shared_ptr<const void>(nullptr, [one, other](const void*) {});
}

// The picture played into one image of the device pixels it takes under `linear` (fewer when
// they are more than Graphic::MaxPrintPixels), with hard edges: at a printer's resolution
// smoothing shows no more. Null when the scale turns or mirrors it, no image can be made, or
// the document's meter refused the playing (`stats` says what it did; the recording made
// before stands in for it).
QImage pictureForPrinter(const QByteArray& bytes, QSizeF size, const QTransform& linear,
                         const std::shared_ptr<metafile::FontAccount>& fonts, metafile::PlayStats& stats)
{
    if (linear.type() > QTransform::TxScale || linear.m11() <= 0 || linear.m22() <= 0)
        return {};
    const QSizeF device(size.width() * linear.m11(), size.height() * linear.m22());
    if (device.isEmpty())
        return {};
    const double area = device.width() * device.height();
    const double shrink = area > double(Graphic::MaxPrintPixels) ? std::sqrt(double(Graphic::MaxPrintPixels) / area) : 1.0;
    const QSize pixels(std::max(1, int(device.width() * shrink)), std::max(1, int(device.height() * shrink)));
    if (!PrintPictures::take(qint64(pixels.width()) * pixels.height(),
                             QStringLiteral("a metafile picture played at %1 x %2 px").arg(pixels.width()).arg(pixels.height())))
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setTransform(QTransform::fromScale(pixels.width() / size.width(), pixels.height() / size.height()));
    metafile::play(bytes, painter, QRectF(QPointF(0, 0), size), &stats, metafile::Edges::Hard, fonts.get());
    return stats.refusedByDocument ? QImage() : image;
}

using Played = std::shared_ptr<const MetafilePlaying>;

// What printed metafile pictures made, up to 256 MB together, until the print ends.
QCache<QByteArray, Played>& playedMetafiles()
{
    static QCache<QByteArray, Played> kept(256 * 1024); // kilobytes
    return kept;
}

// Equal metafile pictures (equal bytes, known by their digest) drawn at the same size under
// the same scale are played once and drawn again from what that made: a worksheet that shows
// one large picture many times plays it once per print. The caller shares what it is handed,
// so one larger than the store lives as long as its drawing. The fonts and the work of a
// playing count against `fonts`, whose meter may refuse it when another playing of the
// picture can stand in for it (`standIn`); one refused is not kept.
Played playedMetafile(const QByteArray& digest, const QByteArray& bytes, QSizeF size, const QTransform& linear,
                      const std::shared_ptr<metafile::FontAccount>& fonts, bool standIn)
{
    QCache<QByteArray, Played>& kept = playedMetafiles();
    QByteArray key = digest;
    {
        QDataStream s(&key, QIODevice::Append);
        s << qint64(bytes.size()) << size << linear;
    }
    if (const Played* found = kept.object(key))
        return *found;
    auto played = std::make_shared<MetafilePlaying>();
    played->size = size;
    played->linear = linear;
    {
        QPainter recorder(&played->recording);
        recorder.setTransform(linear);
        metafile::play(bytes, recorder, QRectF(QPointF(0, 0), size), &played->stats, metafile::Edges::Smooth,
                       fonts.get(), standIn);
    }
    // A playing its document's meter refused is not drawn, nor kept for another document (its
    // work is the place's to hold, Graphic::drawnFrom).
    if (played->stats.refusedByDocument)
        return played;
    played->work = metafile::holdDocumentWork(fonts, played->stats.documentWork);
    if (played->recording.size() > Graphic::HeavyRecordingBytes) {
        // Played again into one image, the recording's work given back; where the meter
        // refuses that, the recording stays.
        metafile::PlayStats imageStats;
        played->image = pictureForPrinter(bytes, size, linear, fonts, imageStats);
        std::shared_ptr<const void> imageWork = metafile::holdDocumentWork(fonts, imageStats.documentWork);
        if (!played->image.isNull()) {
            played->recording = QPicture();
            played->work = std::move(imageWork);
        } else {
            played->work = heldTogether(played->work, imageWork);
        }
    }
    if (fonts)
        metafile::keepPlaying(*fonts, digest, played);
    const qint64 bytesKept = played->image.isNull() ? played->recording.size() : played->image.sizeInBytes();
    const qint64 cost = std::max<qint64>(1, bytesKept / 1024);
    if (cost <= kept.maxCost())
        kept.insert(key, new Played(played), int(cost));
    return played;
}

// Draws what a playing for paper made into `target` of the painter: its image, or its
// recording (which holds the painter's scale it was made under; its replay adds the device's
// dots per inch / 96) stretched from the size it was played at.
void drawForPaper(QPainter& p, const QRect& target, const MetafilePlaying& played)
{
    if (!played.image.isNull()) {
        PagePicture::DrawKeptImage(p, QRectF(target), played.image);
        return;
    }
    const QPaintDevice* device = p.device();
    const double dx = device ? std::max(1, device->logicalDpiX()) : 96;
    const double dy = device ? std::max(1, device->logicalDpiY()) : 96;
    p.save();
    p.setTransform(QTransform::fromScale(96 / dx, 96 / dy) * played.linear.inverted()
                   * QTransform::fromScale(target.width() / played.size.width(), target.height() / played.size.height())
                   * QTransform::fromTranslate(target.x(), target.y()) * p.transform());
    p.drawPicture(0, 0, played.recording);
    p.restore();
}

} // namespace

void Graphic::ForgetPrintedMetafiles() { playedMetafiles().clear(); }

namespace {

std::atomic<qint64> g_decodings{0};

} // namespace

qint64 Graphic::Decodings() { return g_decodings; }

QString Graphic::className(GraphicFormat f) { return QString::fromLatin1(info(f).className); }

std::optional<GraphicFormat> Graphic::formatFromClassName(QStringView name)
{
    for (const auto& i : kFormats)
        if (ascii::equal(name, QString::fromLatin1(i.className)))
            return i.format;
    return std::nullopt;
}

QString Graphic::fileExtension(GraphicFormat f) { return QString::fromLatin1(info(f).extension); }

QString Graphic::fileExtension() const
{
    if (m_format == GraphicFormat::Metafile && m_bytes.size() >= 44 && m_bytes.at(0) == 1 && m_bytes.mid(40, 4) == " EMF")
        return QStringLiteral("emf");
    return fileExtension(m_format);
}

std::optional<GraphicFormat> Graphic::formatFromExtension(QStringView ext)
{
    const QString e = ascii::toLower(ext.startsWith(u'.') ? ext.mid(1) : ext);
    if (e == u"bmp" || e == u"dib")
        return GraphicFormat::Bitmap;
    if (e == u"ico")
        return GraphicFormat::Icon;
    if (e == u"wmf" || e == u"emf")
        return GraphicFormat::Metafile;
    if (e == u"jpg" || e == u"jpeg" || e == u"jpe")
        return GraphicFormat::Jpeg;
    if (e == u"gif")
        return GraphicFormat::Gif;
    if (e == u"png")
        return GraphicFormat::Png;
    return std::nullopt;
}

std::optional<GraphicFormat> Graphic::sniff(const QByteArray& b)
{
    if (b.startsWith("BM"))
        return GraphicFormat::Bitmap;
    if (b.startsWith("\xFF\xD8"))
        return GraphicFormat::Jpeg;
    if (b.startsWith("GIF8"))
        return GraphicFormat::Gif;
    if (b.startsWith("\x89PNG"))
        return GraphicFormat::Png;
    if (b.size() >= 4 && b.at(0) == 0 && b.at(1) == 0 && b.at(2) == 1 && b.at(3) == 0)
        return GraphicFormat::Icon;
    if (imagecodecs::metafileSize(b))
        return GraphicFormat::Metafile;
    return std::nullopt;
}

void Graphic::loadFromData(const QByteArray& bytes, const QString& name)
{
    // In a print, the pictures are known by their class and bytes: one another item decoded is
    // shared, and one that did not decode there is not decoded again, nor said again.
    const QByteArray printKey =
        m_format == GraphicFormat::Metafile ? QByteArray() : PrintPictures::decodedKey(className(), bytes);
    if (const std::optional<PrintPictures::Failure> failed = PrintPictures::failedBefore(printKey)) {
        if (failed->invalid)
            throw EInvalidGraphicSaid(failed->why);
        // Refused undecoded, as that item refused it.
        m_account = PictureBudget::current() ? PictureBudget::current()->account() : nullptr;
        m_keyed = KeyedForm{};
        m_overBudget = true;
        m_bytes = bytes;
        m_id = {};
        m_aside.reset();
        m_bytesLetGo = 0;
        m_bytesLetGoReason.clear();
        m_image = QImage();
        m_size = failed->size;
        m_screen.reset();
        m_refusedByDocument = false;
        m_digest.clear();
        return;
    }
    try {
        decode(bytes, name, printKey);
    } catch (const EInvalidGraphic& e) {
        PrintPictures::keepFailure(printKey, {e.message(), true, QSize()});
        throw;
    }
}

void Graphic::decode(const QByteArray& bytes, const QString& name, const QByteArray& printKey)
{
    const auto tooLarge = [&](qint64 width, qint64 height) {
        return EInvalidGraphic(QStringLiteral("%1 picture of %2 x %3 pixels is larger than a picture may be (%4 pixels "
                                              "a side, %5 pixels)")
                                   .arg(className())
                                   .arg(width)
                                   .arg(height)
                                   .arg(MaxSide)
                                   .arg(MaxPixels));
    };
    // The size the picture takes decoded (a metafile: drawn), from the headers its decoder
    // reads. A picture past the limits of one picture is refused before anything is decoded;
    // a metafile that large is played straight onto its target, and takes nothing. Where the
    // decoder refuses the headers, a size they say past those limits is the reason.
    const QSize size = imagecodecs::pictureSize(bytes, m_format);
    if (size.isEmpty()) {
        const auto declared = imagecodecs::declaredSize(bytes, m_format);
        if (declared && declared->width > 0 && declared->height > 0
            && (declared->width > MaxSide || declared->height > MaxSide
                || declared->width * declared->height > MaxPixels))
            throw tooLarge(declared->width, declared->height);
        throw EInvalidGraphic(QStringLiteral("%1 picture data is not valid").arg(className()));
    }
    // What the decoder makes on its way (a GIF's first frame, wherever it stands) is what the
    // limits and the budget hold it to.
    const QSize decoding = imagecodecs::decodingSize(bytes, m_format, size);
    const bool withinLimits = imagecodecs::sizeAllowed(decoding, MaxSide, MaxPixels);
    if (!withinLimits && m_format != GraphicFormat::Metafile)
        throw tooLarge(decoding.width(), decoding.height());
    if (m_format == GraphicFormat::Bitmap)
        if (const QString fault = imagecodecs::bitmapFault(bytes); !fault.isEmpty())
            throw EInvalidGraphic(QStringLiteral("%1 picture data is not valid: %2").arg(className(), fault));
    // Under a budget, a picture that no longer fits keeps its bytes and size undecoded, and
    // equal bytes share the image decoded first.
    PictureBudget* budget = PictureBudget::current();
    m_account = budget ? budget->account() : nullptr;
    m_keyed = KeyedForm{};
    const PictureBudget::PictureId id = budget ? PictureBudget::idOf(bytes, className()) : PictureBudget::PictureId{};
    m_overBudget = budget && withinLimits && !budget->admit(id, decoding, name);
    QImage img = budget && withinLimits && !m_overBudget ? budget->decoded(id) : QImage();
    // Another item of the print being made may have decoded the same picture: it is shared.
    if (img.isNull() && !m_overBudget) {
        img = PrintPictures::decodedBefore(printKey);
        if (!img.isNull() && budget)
            budget->keepDecoded(id, img);
    }
    if (img.isNull() && !m_overBudget) {
        if (!printKey.isEmpty())
            PrintPictures::beforeDecoding(qint64(decoding.width()) * decoding.height());
        if (m_format != GraphicFormat::Metafile)
            ++g_decodings;
        QString why;
        bool budgetRefused = false;
        switch (m_format) {
        case GraphicFormat::Bitmap: img = imagecodecs::decodeWithQt(bytes, "BMP", MaxSide, MaxPixels); break;
        case GraphicFormat::Icon: img = imagecodecs::decodeWithQt(bytes, "ICO", MaxSide, MaxPixels, &why); break;
        case GraphicFormat::Png: img = imagecodecs::decodeWithQt(bytes, "PNG", MaxSide, MaxPixels, &why); break;
        case GraphicFormat::Jpeg:
            img = imagecodecs::decodeJpeg(bytes, MaxSide, MaxPixels, &why, [&](qint64 work) {
                // Once per picture while its image is kept, whatever decodes it again.
                budgetRefused = budget && !budget->takeDecodingWork(id, work, &why);
                return !budgetRefused;
            });
            break;
        case GraphicFormat::Gif: img = imagecodecs::decodeGif(bytes, MaxSide, MaxPixels); break;
        case GraphicFormat::Metafile:
            // Its JPEG bitmaps are decoded whenever it is played, by each picture that holds
            // it: every picture takes their work while it lives.
            m_playingWork.reset();
            m_fonts = budget ? budget->fonts() : nullptr;
            if (budget)
                budget->takePlayingWork(metafile::jpegWork(bytes), m_playingWork, &why);
            break;
        }
        // A picture a bound of its decoder stopped keeps its place as the framed placeholder,
        // as one past the budget does, and the reason is said where the budget's are. What
        // its own bytes made the decoder stop is remembered by the print. One whose data end
        // early is shown as far as it decodes, and said the same way, once: equal bytes share
        // what this decoding made.
        const auto say = [&](const QString& what) {
            const QString reason = QStringLiteral("%1 (%2, %3 x %4 pixels) %5: %6.")
                                       .arg(name.isEmpty() ? QStringLiteral("A picture")
                                                           : QStringLiteral("The picture \"%1\"").arg(name))
                                       .arg(className())
                                       .arg(size.width())
                                       .arg(size.height())
                                       .arg(what, why);
            if (budget && budget->OnRefused)
                budget->OnRefused(reason);
            else
                qWarning("%s", qUtf8Printable(reason));
        };
        if (!img.isNull() && !why.isEmpty() && (!budget || budget->firstToldInPart(id)))
            say(QStringLiteral("is shown only in part"));
        if (img.isNull() && !why.isEmpty()) {
            say(QStringLiteral("is not shown"));
            m_overBudget = true;
            if (!budgetRefused)
                PrintPictures::keepFailure(printKey, {why, false, size});
        }
        // Nothing larger than its header said is kept: the budget took that size.
        else if (m_format != GraphicFormat::Metafile
                 && (img.isNull() || qint64(img.width()) * img.height() > qint64(size.width()) * size.height()))
            throw EInvalidGraphic(QStringLiteral("%1 picture data is not valid").arg(className()));
        else {
            if (budget)
                budget->keepDecoded(id, img);
            PrintPictures::keepDecoded(printKey, img);
        }
    }
    m_bytes = bytes;
    m_id = budget ? id : PictureBudget::PictureId{};
    m_aside.reset();
    m_bytesLetGo = 0;
    m_bytesLetGoReason.clear();
    m_image = std::move(img);
    m_size = m_image.isNull() ? size : m_image.size();
    m_screen.reset();
    m_refusedByDocument = false;
    m_digest.clear();
}

std::shared_ptr<Graphic> Graphic::loadFromFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    if (f.size() > 64 * 1024 * 1024)
        throw EInvalidGraphic(QStringLiteral("Picture file \"%1\" is too large").arg(path));
    const QByteArray bytes = f.readAll();
    auto fmt = formatFromExtension(QFileInfo(path).suffix());
    if (!fmt)
        fmt = sniff(bytes);
    if (!fmt)
        throw EInvalidGraphic(QStringLiteral("Unknown picture file extension \"%1\"").arg(QFileInfo(path).suffix()));
    auto g = std::make_shared<Graphic>(*fmt);
    g->loadFromData(bytes);
    return g;
}

std::shared_ptr<Graphic> Graphic::fromImage(const QImage& image, GraphicFormat format)
{
    auto g = std::make_shared<Graphic>(format == GraphicFormat::Metafile ? GraphicFormat::Bitmap : format);
    g->m_image = image;
    g->m_size = image.size();
    return g;
}

std::shared_ptr<Graphic> Graphic::placeholder(GraphicFormat format, const QByteArray& bytes)
{
    auto g = std::make_shared<Graphic>(format);
    g->m_bytes = bytes;
    g->m_size = PlaceholderSize;
    // Never drawn but as the placeholder (a metafile is not played either).
    g->m_overBudget = true;
    return g;
}

std::shared_ptr<Graphic> Graphic::withoutDecoded() const
{
    if (m_image.isNull() || m_bytes.isEmpty() || m_overBudget)
        return nullptr;
    auto g = clone();
    g->m_image = QImage();
    g->m_keyed = KeyedForm{};
    g->m_letGo = true;
    return g;
}

namespace {

// The one file of the process that the bytes of pictures set aside are kept in: a temporary
// file removed from its folder as soon as it is made, so that only its open handle reaches it
// and no name another process could put a file in its place under; one handle however many
// pictures wait there. Equal bytes (known by their digest) are kept once, whatever documents
// set them aside, and shared until the last of them lets go; the place of bytes let go is
// taken again by the next that fit there, the file gives back its end as soon as nothing
// stands there, and goes when nothing waits in it. It holds at most Graphic::MaxBytesAside, and never grows so far that its
// folder keeps less than Graphic::FolderSpaceKept free: bytes it cannot take are not kept.
class AsideFile {
public:
    // The bytes of `key` kept already, or else `bytes` kept by what `make` makes of their place
    // (where they start); null when they cannot be kept (`why` then says why: said once in the
    // log, until bytes are kept again).
    template<class Make>
    std::shared_ptr<const void> keep(const QByteArray& key, const QByteArray& bytes, QString& why, Make make)
    {
        const QMutexLocker locked(&m_lock);
        if (const auto found = m_kept.constFind(key); found != m_kept.cend())
            if (std::shared_ptr<const void> kept = found->lock())
                return kept;
        const qint64 at = place(bytes, why);
        if (at < 0) {
            if (!std::exchange(m_told, true))
                qWarning("The pictures of documents put aside are not kept in memory: they are read again from their "
                         "files when they are shown, as %s.",
                         qUtf8Printable(why));
            return nullptr;
        }
        m_told = false;
        std::shared_ptr<const void> kept = make(at);
        m_kept.insert(key, kept);
        return kept;
    }
    QByteArray read(qint64 at, qint64 size)
    {
        const QMutexLocker locked(&m_lock);
        if (!m_file || !m_file->seek(at))
            return QByteArray();
        QByteArray bytes = m_file->read(size);
        return bytes.size() == size ? bytes : QByteArray();
    }
    void release(const QByteArray& key, qint64 at, qint64 size)
    {
        const QMutexLocker locked(&m_lock);
        if (const auto it = m_kept.find(key); it != m_kept.end() && it->expired())
            m_kept.erase(it);
        m_held -= size;
        // The place is free again, one with the free places beside it; what ends the file is
        // given back to the folder.
        auto next = m_free.lower_bound(at);
        if (next != m_free.end() && next->first == at + size) {
            size += next->second;
            next = m_free.erase(next);
        }
        if (next != m_free.begin()) {
            if (auto before = std::prev(next); before->first + before->second == at) {
                at = before->first;
                size += before->second;
                m_free.erase(before);
            }
        }
        if (m_held == 0) {
            // Nothing waits: the file goes, and the next bytes set aside make one in the
            // temporary folder as it is then.
            m_file.reset();
            m_free.clear();
            m_end = 0;
        } else if (at + size == m_end) {
            m_end = at;
            m_file->resize(m_end);
        } else {
            m_free.emplace(at, size);
        }
    }
    qint64 held()
    {
        const QMutexLocker locked(&m_lock);
        return m_held;
    }
    qint64 size()
    {
        const QMutexLocker locked(&m_lock);
        return m_end;
    }

private:
    // Writes the bytes where they fit: the first free place large enough, else the end.
    // Answers where they start, negative when they cannot be kept.
    qint64 place(const QByteArray& bytes, QString& why)
    {
        const qint64 size = bytes.size();
        auto free = std::find_if(m_free.begin(), m_free.end(), [&](const auto& e) { return e.second >= size; });
        const qint64 at = free != m_free.end() ? free->first : m_end;
        if (free == m_free.end()) {
            if (m_end + size > Graphic::MaxBytesAside) {
                why = QStringLiteral("the pictures set aside may take %1 bytes, and %2 are taken")
                          .arg(numtext::formatInt(Graphic::MaxBytesAside), numtext::formatInt(m_end));
                return -1;
            }
            if (const qint64 room = files::TemporaryFile::folderFree(); room >= 0 && room - size < Graphic::FolderSpaceKept) {
                why = QStringLiteral("%1 for them (%2 bytes are free, and %3 are kept free for the copies of documents)")
                          .arg(files::TemporaryFile::folderFault(ENOSPC), numtext::formatInt(room),
                               numtext::formatInt(Graphic::FolderSpaceKept));
                return -1;
            }
        }
        if (!m_file && !open(why))
            return -1;
        if (!m_file->seek(at) || m_file->write(bytes) != size) {
            why = m_file->Failure();
            if (free == m_free.end())
                m_file->resize(m_end);
            m_file->forgetFailure();
            return -1;
        }
        if (free != m_free.end()) {
            const auto [placeAt, placeSize] = *free;
            m_free.erase(free);
            if (placeSize > size)
                m_free.emplace(placeAt + size, placeSize - size);
        } else {
            m_end += size;
        }
        m_held += size;
        return at;
    }
    bool open(QString& why)
    {
        auto file = std::make_unique<files::TemporaryFile>(QStringLiteral("rir-pictures-"));
        if (!file->open()) {
            why = file->Failure();
            return false;
        }
        // Its name is not removed again once it is gone, whatever another may have put there.
        if (!QFile::remove(file->fileName())) {
            why = files::TemporaryFile::folderFault(EACCES);
            return false;
        }
        file->setAutoRemove(false);
        m_file = std::move(file);
        return true;
    }

    QMutex m_lock;
    std::unique_ptr<files::TemporaryFile> m_file;
    qint64 m_end = 0;
    qint64 m_held = 0;
    std::map<qint64, qint64> m_free;   // places free before the end: where, how many bytes
    QHash<QByteArray, std::weak_ptr<const void>> m_kept;   // by digest
    bool m_told = false;
};

// Never destroyed: pictures set aside may outlive the statics of the process.
AsideFile& asideFile()
{
    static AsideFile* file = new AsideFile;
    return *file;
}

} // namespace

// Bytes of a picture set aside in the process's file of them, shared by the pictures of equal
// bytes and given back when the last copy goes.
struct Graphic::BytesAside {
    QByteArray key;
    qint64 at = 0;
    qint64 size = 0;

    BytesAside(const QByteArray& digest, qint64 where, qint64 length) : key(digest), at(where), size(length) {}
    ~BytesAside() { asideFile().release(key, at, size); }
    BytesAside(const BytesAside&) = delete;
    BytesAside& operator=(const BytesAside&) = delete;

    static std::shared_ptr<const BytesAside> keep(const QByteArray& digest, const QByteArray& bytes, QString& why)
    {
        // The digest is of the bytes, whatever their class: their size makes it the key.
        QByteArray key = digest;
        key += QByteArray::number(bytes.size());
        return std::static_pointer_cast<const BytesAside>(asideFile().keep(key, bytes, why, [&](qint64 at) {
            return std::static_pointer_cast<const void>(std::make_shared<const BytesAside>(key, at, bytes.size()));
        }));
    }

    QByteArray read() const { return asideFile().read(at, size); }
};

qint64 Graphic::BytesSetAside() { return asideFile().held(); }

const PictureBudget::PictureId& Graphic::pictureId() const
{
    if (m_id.digest.isEmpty())
        m_id = PictureBudget::idOf(m_bytes, className());
    return m_id;
}

std::shared_ptr<Graphic> Graphic::setAside() const
{
    if (m_bytes.isEmpty())
        return withoutDecoded();
    QString why;
    std::shared_ptr<const BytesAside> aside =
        m_aside && m_aside->size == m_bytes.size() ? m_aside : BytesAside::keep(pictureId().digest, m_bytes, why);
    auto g = clone();
    g->m_aside = aside;
    g->m_bytes = QByteArray();
    g->m_image = QImage();
    g->m_keyed = KeyedForm{};
    g->m_screen.reset();
    g->m_playingWork.reset();
    // A picture that stands as the placeholder draws the same set aside; the others are read
    // again before they show. Bytes that could not be set aside are not kept: the picture,
    // placeholder or not, is read again from where they came from before it shows.
    g->m_letGo = !m_overBudget || !aside;
    if (!aside) {
        g->m_bytesLetGo = m_bytes.size();
        g->m_bytesLetGoReason = why;
    }
    return g;
}

bool Graphic::readFrom(const QByteArray& bytes) const
{
    const qint64 size = m_bytesLetGo > 0 ? m_bytesLetGo : m_aside && m_bytes.isEmpty() ? m_aside->size : m_bytes.size();
    return bytes.size() == size && PictureBudget::idOf(bytes, className()).digest == pictureId().digest;
}

void Graphic::keepAsideOf(const Graphic& from)
{
    if (from.m_aside && from.m_aside->size == m_bytes.size())
        m_aside = from.m_aside;
}

QString Graphic::classNames()
{
    QStringList names;
    for (const auto& i : kFormats)
        names << QString::fromLatin1(i.className);
    return names.join(QStringLiteral(", "));
}

QByteArray Graphic::streamForm() const
{
    if (m_bytes.isEmpty() && m_aside)
        return m_aside->read();
    if (!m_bytes.isEmpty() || m_image.isNull())
        return m_bytes;
    switch (m_format) {
    case GraphicFormat::Bitmap: return imagecodecs::encodeWithQt(m_image.hasAlphaChannel() ? m_image : m_image.convertToFormat(QImage::Format_RGB888), "BMP");
    case GraphicFormat::Icon: return imagecodecs::encodeWithQt(m_image, "ICO");
    case GraphicFormat::Png: return imagecodecs::encodeWithQt(m_image, "PNG");
    case GraphicFormat::Jpeg: return imagecodecs::encodeJpeg(m_image);
    case GraphicFormat::Gif: return imagecodecs::encodeGif(m_image);
    case GraphicFormat::Metafile: break;
    }
    return {};
}

void Graphic::saveToFile(const QString& path) const
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFOpenError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
    const QByteArray bytes = streamForm();
    if (f.write(bytes) != bytes.size())
        throw EFOpenError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, f.errorString()));
}

void Graphic::draw(QPainter& p, const QRect& target) const
{
    if (target.isEmpty())
        return;
    if (!m_overBudget && m_format == GraphicFormat::Metafile && drawMetafile(p, target))
        return;
    if (m_overBudget || m_image.isNull()) {
        // Nothing to draw, or a picture past its document's budget.
        drawPlaceholder(p, target);
        return;
    }
    if (m_format == GraphicFormat::Bitmap && transparent) {
        drawTransparent(p, target);
        return;
    }
    DrawImageOnPaper(p, target, m_image);
}

void Graphic::drawTransparent(QPainter& p, const QRect& target) const
{
    const QRgb key = (transparentMode == TransparentMode::Fixed ? color::toQColor(transparentColor).rgb()
                                                                 : m_image.pixel(0, m_image.height() - 1))
        & 0xFFFFFF;
    const QSize pixels = DrawnPixels(p, target, m_image.size());
    if (DrawsOnPaper(p)) {
        // On paper the form is made at the printer's pixels where it stands, once per print,
        // picture, key and size, and kept with the print's other pictures.
        PrintPictures* print = PrintPictures::current();
        QImage form;
        if (print) {
            QByteArray name("keyed");
            {
                QDataStream s(&name, QIODevice::Append);
                s << m_image.cacheKey() << quint32(key) << pixels;
            }
            // Charged to the print's account, and let go once its page is done.
            form = print->picture(
                name,
                [&] {
                    if (!print->takePixels(qint64(pixels.width()) * pixels.height(),
                                           QStringLiteral("a picture of %1 x %2 px drawn transparent at %3 x %4 px")
                                               .arg(m_image.width())
                                               .arg(m_image.height())
                                               .arg(pixels.width())
                                               .arg(pixels.height())))
                        return QImage();
                    return keyedForm(m_image, key, pixels);
                },
                true);
        } else {
            form = keyedForm(m_image, key, pixels);
        }
        DrawImageOnPaper(p, target, form);
        return;
    }
    // On the screen the form is made at the size drawn and kept while the picture is drawn at
    // that size with that key, its pixels taken from the document's budget; past the budget
    // the picture draws as the placeholder, and the budget is not asked again for that size.
    if (m_keyed.image.isNull() || m_keyed.key != key || m_keyed.image.size() != pixels) {
        if (m_keyed.refused && m_keyed.key == key && m_keyed.size == pixels) {
            drawPlaceholder(p, target);
            return;
        }
        m_keyed = KeyedForm{};
        m_keyed.key = key;
        m_keyed.size = pixels;
        if (PictureBudget* budget = m_account ? m_account->budget : nullptr) {
            if (!budget->holdSurface(pixels, QStringLiteral("%1 drawn transparent").arg(className()), 1, m_keyed.hold)) {
                m_keyed.refused = true;
                drawPlaceholder(p, target);
                return;
            }
        }
        m_keyed.image = keyedForm(m_image, key, pixels);
    }
    p.drawImage(target, m_keyed.image);
}

void Graphic::drawPlaceholder(QPainter& p, const QRect& target)
{
    p.save();
    p.setPen(QPen(QColor(128, 128, 128), 1));
    p.setBrush(QColor(240, 240, 240));
    p.drawRect(target.adjusted(0, 0, -1, -1));
    p.drawLine(target.topLeft(), target.bottomRight());
    p.drawLine(target.topRight(), target.bottomLeft());
    p.restore();
}

const QByteArray& Graphic::digest() const
{
    if (m_digest.isEmpty())
        m_digest = QCryptographicHash::hash(m_bytes, QCryptographicHash::Sha256);
    return m_digest;
}

std::shared_ptr<const MetafilePlaying> Graphic::playedOnScreen(QSize pixels, bool standIn) const
{
    // The places of a document that draw equal bytes at one size share one playing, while one
    // of them holds it; its work is charged to the document's meter as long as it is kept.
    QByteArray key;
    if (m_fonts) {
        key = digest();
        {
            QDataStream s(&key, QIODevice::Append);
            s << pixels;
        }
        if (auto kept = std::static_pointer_cast<const MetafilePlaying>(metafile::sharedPlaying(*m_fonts, key)))
            return kept;
    }
    auto played = std::make_shared<MetafilePlaying>();
    played->size = QSizeF(pixels);
    played->image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    if (played->image.isNull())
        return nullptr;
    played->image.fill(Qt::transparent);
    {
        QPainter ip(&played->image);
        metafile::play(m_bytes, ip, QRectF(QPointF(0, 0), QSizeF(pixels)), &played->stats, metafile::Edges::Smooth,
                       m_fonts.get(), standIn);
    }
    // A refused playing's work is the place's to hold (drawnFrom).
    if (!m_fonts || played->stats.refusedByDocument)
        return played;
    played->work = metafile::holdDocumentWork(m_fonts, played->stats.documentWork);
    metafile::sharePlaying(*m_fonts, key, played);
    metafile::keepPlaying(*m_fonts, digest(), played);
    return played;
}

std::shared_ptr<const MetafilePlaying> Graphic::standIn(QSize pixels, bool paper) const
{
    // An image, the smallest at least as large as the place, else the largest; on paper, where
    // no image is that large, a recording (which draws at any size) before it, unless it is
    // one too heavy to be drawn again at every place (HeavyRecordingBytes).
    if (!m_fonts)
        return nullptr;
    std::shared_ptr<const MetafilePlaying> best, recording;
    const auto area = [](const MetafilePlaying& p) { return qint64(p.image.width()) * p.image.height(); };
    const qint64 wanted = qint64(pixels.width()) * pixels.height();
    for (const std::shared_ptr<const void>& kept : metafile::playingsOf(*m_fonts, digest())) {
        auto one = std::static_pointer_cast<const MetafilePlaying>(kept);
        if (one->image.isNull()) {
            if (one->recording.size() <= HeavyRecordingBytes)
                recording = std::move(one);
        } else if (!best || (area(*best) < wanted ? area(*one) > area(*best) : (area(*one) >= wanted && area(*one) < area(*best)))) {
            best = std::move(one);
        }
    }
    if (paper && recording && (!best || area(*best) < wanted))
        return recording;
    return best;
}

std::shared_ptr<const MetafilePlaying> Graphic::drawnFrom(std::shared_ptr<const MetafilePlaying> played,
                                                          std::shared_ptr<const MetafilePlaying> standIn) const
{
    if (!played->stats.refusedByDocument)
        return played;
    // What the refused playing did stays on the meter while this place stands: the places
    // after it are refused before their first record, not after as much work again.
    if (played->stats.documentWork > 0)
        m_refusedWork = heldTogether(m_refusedWork, metafile::holdDocumentWork(m_fonts, played->stats.documentWork));
    const auto tell = [&](const QString& reason) {
        if (PictureBudget* budget = m_account ? m_account->budget : nullptr; budget && budget->OnRefused)
            budget->OnRefused(reason);
        else
            qWarning("%s", qUtf8Printable(reason));
    };
    const QString why = QStringLiteral("the metafile pictures of a document may together do %1 times the work one "
                                       "picture may do, and the pictures drawn before it have done it.")
                            .arg(metafile::Limits::DocumentMeters);
    if (played->stats.drawnBefore && standIn) {
        // Said once for the picture, whatever the sizes and places that draw it so.
        if (metafile::firstTold(*m_fonts, digest() + "scaled"))
            tell(QStringLiteral("A metafile picture of %1 bytes is drawn at other sizes from one of the sizes it was "
                                "played at: %2")
                     .arg(m_bytes.size())
                     .arg(why));
        return standIn;
    }
    // Not shown: said once, by the playing that found it so, where the document's refused
    // pictures are.
    m_refusedByDocument = true;
    m_screen.reset();
    if (played->stats.firstRefusal)
        tell(QStringLiteral("A metafile picture of %1 bytes is not shown: %2").arg(m_bytes.size()).arg(why));
    return nullptr;
}

bool Graphic::drawMetafile(QPainter& p, const QRect& target) const
{
    // On screen the picture is played once per size into a cached image, so that showing it
    // again costs what showing a bitmap costs; printers, PDF files and recordings get the
    // records themselves, drawn at their own resolution. Where the document's meter refuses a
    // playing, another playing of the picture is drawn scaled; a picture the meter refused
    // before it was ever drawn draws as the placeholder.
    if (m_refusedByDocument)
        return false;
    const QTransform& t = p.transform();
    const bool raster = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster;
    if (raster && t.type() <= QTransform::TxScale) {
        const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const QSize pixels = (t.mapRect(QRectF(target)).size() * ratio).toSize();
        if (imagecodecs::sizeAllowed(pixels, MaxSide, MaxPixels)) {
            if (!m_screen || m_screenPixels != pixels) {
                m_screen.reset();
                std::shared_ptr<const MetafilePlaying> standIn = this->standIn(pixels, false);
                std::shared_ptr<const MetafilePlaying> played = playedOnScreen(pixels, standIn != nullptr);
                if (!played)
                    return false;
                if (!played->stats.refusedByDocument)
                    logStop(played->stats, true);
                played = drawnFrom(std::move(played), std::move(standIn));
                if (!played)
                    return false;
                m_screen = std::move(played);
                m_screenPixels = pixels;
            }
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform, m_screen->image.size() != pixels);
            p.drawImage(QRectF(target), m_screen->image);
            p.restore();
            return true;
        }
    }
    if (metafile::kindOf(m_bytes) == metafile::Kind::None)
        return false;
    const QTransform linear(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
    if (!linear.isInvertible())
        return true;
    std::shared_ptr<const MetafilePlaying> standIn = this->standIn(t.mapRect(QRectF(target)).size().toSize(), true);
    Played played = playedMetafile(digest(), m_bytes, QSizeF(target.size()), linear, m_fonts, standIn != nullptr);
    if (!played->stats.refusedByDocument)
        logStop(played->stats, false);
    played = drawnFrom(std::move(played), std::move(standIn));
    if (!played)
        return false;
    drawForPaper(p, target, *played);
    return true;
}

void Graphic::logStop(const metafile::PlayStats& stats, bool onScreen) const
{
    // Once per picture on the screen (the places of a document that show equal bytes are one
    // picture there), and once per print for its pages: it is drawn again at every repaint
    // and every page.
    if (!stats.stoppedByLimit)
        return;
    if (onScreen || !PrintPictures::current()) {
        if (std::exchange(m_stopLogged, true))
            return;
        if (onScreen && m_fonts && !metafile::firstTold(*m_fonts, digest()))
            return;
    } else if (!PrintPictures::current()->firstTold(QByteArray("metafile stop ") + digest())) {
        return;
    }
    const char* what = stats.stoppedBy ? stats.stoppedBy : "work";
    if (stats.stoppedByMeter)
        qWarning("A metafile picture of %lld bytes stopped drawing when its work reached the bound of one picture "
                 "(most of it %s), after %d records (%d drawn).",
                 static_cast<long long>(m_bytes.size()), what, stats.records, stats.drawn);
    else if (m_fonts && std::strcmp(what, "fonts made") == 0)
        qWarning("A metafile picture of %lld bytes stopped drawing at its bound of %s (the pictures of its document "
                 "make at most %d together), after %d records (%d drawn).",
                 static_cast<long long>(m_bytes.size()), what, metafile::Limits::MaxFonts, stats.records, stats.drawn);
    else
        qWarning("A metafile picture of %lld bytes stopped drawing at its bound of %s, after %d records (%d drawn).",
                 static_cast<long long>(m_bytes.size()), what, stats.records, stats.drawn);
}

} // namespace rir
