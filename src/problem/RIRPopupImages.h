// The pictures and captions that popup steps and detour links share: the popup-type captions
// ("More Info" ...), the 25 x 25 popup icons chosen by index and the 69 x 25 detour-link
// picture. The pictures are drawn by the program itself.
#pragma once

#include <QPixmap>
#include <QString>

namespace rir::popupimages {

inline constexpr int PopupCaptionCount = 6;
// The caption of that index, empty outside the list.
QString PopupCaption(int index);
// The number of popup icons (one fewer than the captions).
inline constexpr int PopupIconCount = PopupCaptionCount - 1;
// The pictures are drawn with `pixelRatio` pixels to each of their own (the screen's pixel
// density, see drawn::ScreenRatio).
// Icon n (0 <= n < PopupIconCount), 25 x 25; an index outside gives icon 0.
QPixmap PopupIcon(int index, qreal pixelRatio = 1);
// The detour-link button picture, 69 x 25.
inline constexpr QSize DetourLinkSize(69, 25);
QPixmap DetourLinkPicture(qreal pixelRatio = 1);

} // namespace rir::popupimages
