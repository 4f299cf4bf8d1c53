#include "platform/imaging/PrintPictures.h"

#include "platform/printing/PagePicture.h"

#include <QDataStream>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace rir {

namespace {

thread_local PrintPictures* t_current = nullptr;

int kilobytes(const QImage& image)
{
    return int(std::min<qint64>(image.sizeInBytes() / 1024 + 1, PrintPictures::MaxKeptBytes / 1024 + 1));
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
    QByteArray key("scaled");
    {
        QDataStream s(&key, QIODevice::Append);
        s << source.cacheKey() << quint64(form) << pixels;
    }
    return picture(key, [&] { return source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation); });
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

void DrawImageOnPaper(QPainter& p, const QRect& target, const QImage& image, quint64 form)
{
    if (target.isEmpty() || image.isNull())
        return;
    const QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() == QPaintEngine::Raster) {
        p.drawImage(target, image);
        return;
    }
    // At most four pixels a pixel of the text (384 dots per inch), as the pictures of controls.
    constexpr double MaxRatio = 4.0;
    const QSizeF device =
        p.combinedTransform().mapRect(QRectF(target)).size().boundedTo(QSizeF(target.size()) * MaxRatio);
    const QSize pixels(std::max(1, int(std::ceil(device.width()))), std::max(1, int(std::ceil(device.height()))));
    QImage printed = image;
    if (image.width() > pixels.width() || image.height() > pixels.height()) {
        const QSize size = pixels.boundedTo(image.size());
        PrintPictures* print = PrintPictures::current();
        printed = print ? print->scaled(image, size, form)
                        : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    constexpr qint64 KeptFromPixels = 1'000'000;
    if (qint64(printed.width()) * printed.height() >= KeptFromPixels)
        PagePicture::DrawKeptImage(p, QRectF(target), printed);
    else
        p.drawImage(target, printed);
}

} // namespace rir
