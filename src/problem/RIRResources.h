// The pictures every problem shares: the button faces and glyph strips of the image list, the
// header pictures of feedback popups and the pictures of the right-answer popup. No picture
// files exist: the program draws each picture once, at the size its place asks for.
#pragma once

#include <QPixmap>
#include <QString>

namespace rir::resources {

// The items of the shared image list, in order, with the size of one cell.
enum ImageItem {
    CheckAnswerSize,   // 112 x 25
    ContinueSize,      // 92 x 25
    BackToExSize,      // 122 x 25
    ChoiceGlyphs,      // 15 x 15 cells, 14 of them
    GraphButtons,      // 18 wide
    NewZoomButton,     // 18 wide
    SDGrapherSmall,    // 29 x 27
    SDGrapherLarge,    // 114 x 46
    CreateOrEditGraph, // 112 x 45
    ImageItemCount
};
QSize ImageCellSize(ImageItem item);

// The pictures are drawn with `pixelRatio` pixels to each of their own (the pixel density of
// the screen they show on, see drawn::ScreenRatio), at the sizes given in units.

// A button face of the given size with a caption (up, or pressed when down).
QPixmap ButtonFace(const QSize& size, const QString& caption, bool down = false, qreal pixelRatio = 1);

// The header pictures of a feedback popup: the plain one (45 high), the right-answer one
// (50 high) and the third one (45 high), each as wide as asked.
enum class PopupHeader { Plain, RightAnswer, Third };
QPixmap HeaderPicture(PopupHeader kind, int width, qreal pixelRatio = 1);

// The pictures of the right-answer popup; the popup chooses among the first
// CorrectPictureCount - 2, each 254 x 104.
inline constexpr int CorrectPictureCount = 7;
QPixmap CorrectPicture(int index, qreal pixelRatio = 1);

} // namespace rir::resources
