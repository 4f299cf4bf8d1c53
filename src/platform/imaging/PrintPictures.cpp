#include "platform/imaging/PrintPictures.h"

#include "platform/imaging/ImageCodecs.h"
#include "platform/printing/PagePicture.h"

#include <QDataStream>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace rir {

namespace {

thread_local PrintPictures* t_current = nullptr;

int kilobytes(const QImage& image)
{
    return int(std::min<qint64>(image.sizeInBytes() / 1024 + 1, PrintPictures::MaxKeptBytes / 1024 + 1));
}

// `source` reduced to `pixels`. A picture of a colour table (the screen keeps one as it is) is
// reduced through its table, each pixel of the result the average of the pixels that fall in
// it, without a 32-bit copy of the whole picture first; any other is scaled smoothly.
QImage reduced(const QImage& source, QSize pixels)
{
    const QImage::Format format = source.format();
    const bool indexed =
        format == QImage::Format_Indexed8 || format == QImage::Format_Mono || format == QImage::Format_MonoLSB;
    if (!indexed || pixels.width() > source.width() || pixels.height() > source.height() || pixels.isEmpty())
        return source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QList<QRgb> table = imagecodecs::wholeColorTable(source.colorTable(), 1 << source.depth());
    for (QRgb& entry : table)
        entry = qPremultiply(entry);
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    const int w = source.width(), h = source.height(), W = pixels.width(), H = pixels.height();
    std::vector<int> column(std::size_t(w), 0);
    std::vector<int> columns(std::size_t(W), 0);   // the source columns of each target column
    for (int x = 0; x < w; ++x) {
        column[std::size_t(x)] = int(qint64(x) * W / w);
        ++columns[std::size_t(column[std::size_t(x)])];
    }
    std::vector<quint64> sums(std::size_t(W) * 4, 0);
    int row = 0, rows = 0;
    const auto flush = [&] {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(row));
        for (int x = 0; x < W; ++x) {
            const quint64 n = quint64(columns[std::size_t(x)]) * quint64(rows);
            const quint64* sum = &sums[std::size_t(x) * 4];
            line[x] = qRgba(int(sum[0] / n), int(sum[1] / n), int(sum[2] / n), int(sum[3] / n));
        }
        std::fill(sums.begin(), sums.end(), 0);
        rows = 0;
    };
    for (int y = 0; y < h; ++y) {
        const int target = int(qint64(y) * H / h);
        if (target != row) {
            flush();
            row = target;
        }
        ++rows;
        const uchar* bits = source.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const int index = format == QImage::Format_Indexed8 ? bits[x]
                : format == QImage::Format_Mono                 ? (bits[x >> 3] >> (7 - (x & 7))) & 1
                                                                : (bits[x >> 3] >> (x & 7)) & 1;
            const QRgb c = table[index];
            quint64* sum = &sums[std::size_t(column[std::size_t(x)]) * 4];
            sum[0] += quint64(qRed(c));
            sum[1] += quint64(qGreen(c));
            sum[2] += quint64(qBlue(c));
            sum[3] += quint64(qAlpha(c));
        }
    }
    flush();
    return out;
}

} // namespace

PrintPictures::PrintPictures() : m_kept(int(MaxKeptBytes / 1024)) {}

PrintPictures::~PrintPictures() = default;

QImage PrintPictures::picture(const QByteArray& key, const std::function<QImage()>& make)
{
    if (const QImage* kept = m_kept.object(key)) {
        ++m_shared;
        return *kept;
    }
    QImage made = make();
    ++m_made;
    if (!made.isNull())
        m_kept.insert(key, new QImage(made), kilobytes(made));
    return made;
}

QImage PrintPictures::scaled(const QImage& source, QSize pixels, quint64 form)
{
    const auto keyOf = [&](const char* what, int level, QSize size) {
        QByteArray key(what);
        QDataStream s(&key, QIODevice::Append);
        s << source.cacheKey() << quint64(form) << level << size;
        return key;
    };
    const auto reduce = [&](const QImage& from, QSize size) {
        m_pixelsRead += qint64(from.width()) * from.height();
        return reduced(from, size);
    };
    QImage from = source;
    int level = 0;
    while (!pixels.isEmpty() && from.width() >= 2 * pixels.width() && from.height() >= 2 * pixels.height()) {
        const QSize half((from.width() + 1) / 2, (from.height() + 1) / 2);
        ++level;
        from = picture(keyOf("halved", level, half), [&] { return reduce(from, half); });
        if (from.isNull())
            return from;
    }
    if (from.size() == pixels)
        return from;
    return picture(keyOf("scaled", level, pixels), [&] { return reduce(from, pixels); });
}

PrintPictures::Scope::Scope(PrintPictures* pictures) : m_previous(t_current)
{
    t_current = pictures;
}

PrintPictures::Scope::~Scope()
{
    t_current = m_previous;
}

PrintPictures* PrintPictures::current()
{
    return t_current;
}

bool DrawsOnPaper(const QPainter& p)
{
    const QPaintEngine* engine = p.paintEngine();
    return engine && engine->type() != QPaintEngine::Raster;
}

QSize DrawnPixels(const QPainter& p, const QRect& target, QSize size)
{
    QSizeF device;
    if (DrawsOnPaper(p)) {
        // At most four pixels a pixel of the text (384 dots per inch), as the pictures of
        // controls.
        constexpr double MaxRatio = 4.0;
        device = p.combinedTransform().mapRect(QRectF(target)).size().boundedTo(QSizeF(target.size()) * MaxRatio);
    } else {
        device = p.deviceTransform().mapRect(QRectF(target)).size();
    }
    const QSize pixels(std::max(1, int(std::ceil(device.width()))), std::max(1, int(std::ceil(device.height()))));
    return pixels.boundedTo(size);
}

void DrawImageOnPaper(QPainter& p, const QRect& target, const QImage& image, quint64 form)
{
    if (target.isEmpty() || image.isNull())
        return;
    if (!DrawsOnPaper(p)) {
        p.drawImage(target, image);
        return;
    }
    QImage printed = image;
    const QSize size = DrawnPixels(p, target, image.size());
    if (size != image.size()) {
        PrintPictures* print = PrintPictures::current();
        printed = print ? print->scaled(image, size, form)
                        : reduced(image, size);
    }
    // A picture reduced for the print, and any large one, is kept by the page beside its
    // recording rather than encoded into it at every place it stands.
    constexpr qint64 KeptFromPixels = 1'000'000;
    if (size != image.size() || qint64(printed.width()) * printed.height() >= KeptFromPixels)
        PagePicture::DrawKeptImage(p, QRectF(target), printed);
    else
        p.drawImage(target, printed);
}

} // namespace rir
