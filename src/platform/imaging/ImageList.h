// A list of equally sized images, each with an optional transparent colour: the pictures of
// bullets, hotspots and list levels.
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

#include <memory>
#include <vector>

class QPainter;
class QPoint;

namespace rir {

class Graphic;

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
    // Adds the image of a picture read from its bytes, which the list keeps: written back, the
    // picture gives those bytes again (a few bytes may decode to millions of pixels).
    int add(const std::shared_ptr<const Graphic>& picture, const QColor& transparent = QColor());
    int addMasked(const std::shared_ptr<const Graphic>& picture);

    // The image as added (opaque), or a null image for an index outside the list.
    QImage image(int index) const;
    // The picture to write for an entry: the one it was read from, or one made of its image.
    std::shared_ptr<const Graphic> picture(int index) const;
    QColor transparentColor(int index) const;
    void draw(QPainter& p, const QPoint& at, int index) const;
    // Draws the image at its size from `target`'s corner; drawn into a smaller `target` (laid
    // out smaller to fit the paper), stretched into it.
    void draw(QPainter& p, const QRect& target, int index) const;

private:
    struct Entry {
        std::shared_ptr<const Graphic> picture;   // what the image was read from, if anything
        QImage source;
        QColor transparent;
        QImage masked;
    };
    QSize m_size;
    std::vector<Entry> m_images;

    void keep(int index, const std::shared_ptr<const Graphic>& picture);
};

} // namespace rir
