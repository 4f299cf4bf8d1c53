#include "platform/imaging/ImageList.h"

#include <QPainter>

namespace rir {

int ImageList::add(const QImage& image, const QColor& transparent)
{
    Entry e;
    e.source = image;
    e.transparent = transparent;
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
    e.masked = std::move(m);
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
    if (index < 0 || index >= count())
        return;
    p.drawImage(at, m_images[std::size_t(index)].masked);
}

} // namespace rir
