#include "platform/imaging/ImageList.h"

#include "platform/imaging/Graphic.h"
#include "platform/imaging/ImageCodecs.h"
#include "platform/imaging/PictureBudget.h"
#include "platform/imaging/PrintPictures.h"

#include <QPainter>

namespace rir {

namespace {

QImage maskedForm(const QImage& image, const QColor& transparent)
{
    // A picture of a colour table stays one: its transparent colour is taken out of the
    // table, and a painter reads only the pixels it draws (a picture of millions of pixels
    // shown in part costs the part), rather than all of them converted to 32 bits first.
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono
        || image.format() == QImage::Format_MonoLSB) {
        QImage m = image;
        QList<QRgb> table = imagecodecs::wholeColorTable(image.colorTable(), 1 << image.depth());
        if (transparent.isValid()) {
            const QRgb key = transparent.rgb() & 0xFFFFFF;
            for (QRgb& entry : table)
                if ((entry & 0xFFFFFF) == key)
                    entry = 0;
        }
        m.setColorTable(table);
        return m;
    }
    QImage m = image.convertToFormat(QImage::Format_ARGB32);
    if (transparent.isValid()) {
        const QRgb key = transparent.rgb() & 0xFFFFFF;
        for (int y = 0; y < m.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(m.scanLine(y));
            for (int x = 0; x < m.width(); ++x)
                if ((line[x] & 0xFFFFFF) == key)
                    line[x] = 0;
        }
    }
    // Kept in the form a painter draws straight away, rather than converting it at each paint.
    m.convertTo(QImage::Format_ARGB32_Premultiplied);
    return m;
}

} // namespace

int ImageList::add(const QImage& image, const QColor& transparent)
{
    Entry e;
    e.source = image;
    e.transparent = transparent;
    // Lists of one document that show one picture (hotspots, bullets, list levels) share
    // its masked form, made once.
    const quint64 form = transparent.isValid() ? (quint64(1) << 32) | (transparent.rgb() & 0xFFFFFF) : 0;
    if (PictureBudget* budget = PictureBudget::current())
        e.masked = budget->derived(image, form, [&] { return maskedForm(image, transparent); });
    else
        e.masked = maskedForm(image, transparent);
    m_images.push_back(std::move(e));
    return int(m_images.size()) - 1;
}

int ImageList::addMasked(const QImage& image)
{
    const QColor key = image.isNull() ? QColor() : QColor::fromRgb(image.pixel(0, 0));
    return add(image, key);
}

int ImageList::add(const std::shared_ptr<const Graphic>& picture, const QColor& transparent)
{
    const int index = add(picture ? picture->image() : QImage(), transparent);
    keep(index, picture);
    return index;
}

int ImageList::addMasked(const std::shared_ptr<const Graphic>& picture)
{
    const int index = addMasked(picture ? picture->image() : QImage());
    keep(index, picture);
    return index;
}

void ImageList::keep(int index, const std::shared_ptr<const Graphic>& picture)
{
    // Only a bitmap's bytes read back as a list's picture (which is read as a bitmap).
    if (picture && picture->format() == GraphicFormat::Bitmap)
        m_images[std::size_t(index)].picture = picture;
}

QImage ImageList::image(int index) const
{
    if (index < 0 || index >= count())
        return {};
    return m_images[std::size_t(index)].source;
}

std::shared_ptr<const Graphic> ImageList::picture(int index) const
{
    if (index >= 0 && index < count() && m_images[std::size_t(index)].picture)
        return m_images[std::size_t(index)].picture;
    return Graphic::fromImage(image(index), GraphicFormat::Bitmap);
}

QColor ImageList::transparentColor(int index) const
{
    if (index < 0 || index >= count())
        return {};
    return m_images[std::size_t(index)].transparent;
}

void ImageList::draw(QPainter& p, const QPoint& at, int index) const
{
    if (index >= 0 && index < count())
        draw(p, QRect(at, m_images[std::size_t(index)].masked.size()), index);
}

void ImageList::draw(QPainter& p, const QRect& target, int index) const
{
    if (index < 0 || index >= count())
        return;
    const Entry& e = m_images[std::size_t(index)];
    // A picture refused by its document's budget keeps its place, framed.
    if (e.source.isNull() && !m_size.isEmpty())
        Graphic::drawPlaceholder(p, QRect(target.topLeft(), m_size));
    else if (target.width() < e.masked.width() || target.height() < e.masked.height())
        DrawImageOnPaper(p, target, e.masked);
    else
        DrawImageOnPaper(p, QRect(target.topLeft(), e.masked.size()), e.masked);
}

} // namespace rir
