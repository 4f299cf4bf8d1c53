#include "platform/imaging/ImageList.h"

#include "platform/imaging/Graphic.h"
#include "platform/imaging/PictureBudget.h"
#include "platform/imaging/PrintPictures.h"

#include <QPainter>

namespace rir {

namespace {

QImage maskedForm(const QImage& image, const QColor& transparent)
{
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

QImage ImageList::image(int index) const
{
    if (index < 0 || index >= count())
        return {};
    return m_images[std::size_t(index)].source;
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
