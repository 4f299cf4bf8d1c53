// The program's own pictures of its interface (button faces, icons, header strips, marks) are
// drawn at the pixel density of the screen they show on: on a screen of 2 or 1.5 pixels to a
// unit their lines and captions come out sharp rather than enlarged.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

#include <functional>

class QWidget;

namespace rir::drawn {

// Most pixels to each unit of a picture drawn here.
inline constexpr qreal MaxRatio = 4;
// The pixel density of the screen `widget` shows on (of the primary screen without one), at
// least 1 and at most MaxRatio.
qreal ScreenRatio(const QWidget* widget = nullptr);
// A pixmap of `size` units holding `ratio` pixels to each (held to 1 .. MaxRatio), its ratio
// set: a painter on it draws in units. Filled with `fill`.
QPixmap Pixmap(QSize size, qreal ratio, const QColor& fill);
// An icon of a drawn picture: `draw` gives it at a pixel ratio; the icon holds it at one pixel
// to a unit and, on a denser screen, at that screen's ratio.
QIcon Icon(const std::function<QPixmap(qreal)>& draw, qreal ratio);

} // namespace rir::drawn
