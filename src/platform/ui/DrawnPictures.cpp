/*
 * Makes interface pictures at a screen's pixel ratio, each ratio held by held() to 1 .. MaxRatio.
 */
#include "platform/ui/DrawnPictures.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace rir::drawn {

namespace {

qreal held(qreal ratio)
{
    // A non-finite ratio counts as 1.
    return std::isfinite(ratio) ? std::clamp(ratio, 1.0, MaxRatio) : 1.0;
}

} // namespace

qreal ScreenRatio(const QWidget* widget)
{
    if (widget)
        return held(widget->devicePixelRatioF());
    const QScreen* screen = QGuiApplication::primaryScreen();
    return held(screen ? screen->devicePixelRatio() : 1.0);
}

QPixmap Pixmap(QSize size, qreal ratio, const QColor& fill)
{
    const qreal r = held(ratio);
    // Each side is at least one unit, its pixels rounded up: 10x7 units at ratio 1.5 give 15x11
    // pixels (7 × 1.5 = 10.5, so 11).
    QPixmap pixmap(QSize(int(std::ceil(std::max(size.width(), 1) * r)), int(std::ceil(std::max(size.height(), 1) * r))));
    pixmap.setDevicePixelRatio(r);
    pixmap.fill(fill);
    return pixmap;
}

QIcon Icon(const std::function<QPixmap(qreal)>& draw, qreal ratio)
{
    QIcon icon;
    icon.addPixmap(draw(1));
    // At ratio 1 the icon holds one pixmap; at 2 it also holds the picture drawn at 2.
    if (held(ratio) != 1)
        icon.addPixmap(draw(held(ratio)));
    return icon;
}

} // namespace rir::drawn
