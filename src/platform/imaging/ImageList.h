// A list of equally sized images, each with an optional transparent colour: the pictures of
// bullets, hotspots and list levels.
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

#include <vector>

class QPainter;
class QPoint;

namespace rir {

class ImageList {
public:
    ImageList(int width, int height) : m_size(width, height) {}

    QSize size() const { return m_size; }
    int width() const { return m_size.width(); }
    int height() const { return m_size.height(); }
    int count() const { return int(m_images.size()); }

    // Adds an image; pixels of `transparent` (when valid) are not drawn. Returns its index.
    int add(const QImage& image, const QColor& transparent = QColor());
    // Adds an image whose top-left pixel's colour is transparent.
    int addMasked(const QImage& image);

    // The image as added (opaque), or a null image for an index outside the list.
    QImage image(int index) const;
    QColor transparentColor(int index) const;
    void draw(QPainter& p, const QPoint& at, int index) const;
    // Draws the image at its size from `target`'s corner; drawn into a smaller `target` (laid
    // out smaller to fit the paper), stretched into it.
    void draw(QPainter& p, const QRect& target, int index) const;

private:
    struct Entry {
        QImage source;
        QColor transparent;
        QImage masked;
    };
    QSize m_size;
    std::vector<Entry> m_images;
};

} // namespace rir
