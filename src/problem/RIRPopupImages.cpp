/*
 * Supplies popup captions by index and draws the popup icons and the detour-link picture at run
 * time. Each picture starts as a white pixmap at the requested pixel ratio and gets a filled
 * rounded frame, then a white glyph or label on top. PopupIcon picks its glyph with a switch, and
 * DetourLinkPicture writes a fixed caption centred in DetourLinkSize.
 */
#include "problem/RIRPopupImages.h"

#include "platform/ui/DrawnPictures.h"

#include <QPainter>
#include <QPainterPath>

namespace rir::popupimages {

QString PopupCaption(int index)
{
    // The order is the index order, so inserting an entry would shift every stored caption index.
    static const char* const captions[PopupCaptionCount] = {"More Info", "Data Table", "Figure",
                                                            "Graph/Chart", "Reference", "Definition"};
    // An index outside 0 to 5 gives an empty string rather than reading past the array.
    if (index < 0 || index >= PopupCaptionCount)
        return QString();
    return QString::fromLatin1(captions[index]);
}

QPixmap PopupIcon(int index, qreal pixelRatio)
{
    // Icons are clamped instead of left empty, so a bad index still shows the "i" picture.
    if (index < 0 || index >= PopupIconCount)
        index = 0;
    QPixmap pixmap = drawn::Pixmap(QSize(25, 25), pixelRatio, Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1F, 0x4E, 0x9A), 1));
    p.setBrush(QColor(0x3A, 0x75, 0xC4));
    // The half-pixel offset puts the 1-pixel outline on pixel centres, and 1.5 + 22 leaves the
    // same margin on both sides of the 25-pixel square.
    p.drawRoundedRect(QRectF(1.5, 1.5, 22, 22), 5, 5);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    // With PopupIconCount at 5, the clamped index is 0 to 4, so the default case draws only index
    // 4, and caption 5 ("Definition") has no picture of its own.
    switch (index) {
    case 0: // more info: an "i"
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(12.5, 7), 1.3, 1.3);
        p.drawLine(QPointF(12.5, 11), QPointF(12.5, 19));
        break;
    case 1: // data table: a grid
        p.setPen(QPen(Qt::white, 1.5));
        p.drawRect(QRectF(6, 6, 13, 13));
        p.drawLine(QPointF(6, 10.5), QPointF(19, 10.5));
        p.drawLine(QPointF(6, 14.5), QPointF(19, 14.5));
        p.drawLine(QPointF(12.5, 6), QPointF(12.5, 19));
        break;
    case 2: { // figure: a triangle
        QPainterPath path;
        path.moveTo(12.5, 6);
        path.lineTo(19, 18);
        path.lineTo(6, 18);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case 3: // graph or chart: bars
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(6, 13, 3, 6));
        p.drawRect(QRectF(11, 8, 3, 11));
        p.drawRect(QRectF(16, 11, 3, 8));
        break;
    default: // reference: a book
        p.drawRect(QRectF(7, 6, 11, 13));
        p.drawLine(QPointF(10, 6), QPointF(10, 19));
        break;
    }
    return pixmap;
}

QPixmap DetourLinkPicture(qreal pixelRatio)
{
    QPixmap pixmap = drawn::Pixmap(DetourLinkSize, pixelRatio, Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x2E, 0x7D, 0x32), 1));
    p.setBrush(QColor(0x43, 0xA0, 0x47));
    // 1.5 + 66 keeps the frame inside the 69 x 25 size with the same margin as the icons.
    p.drawRoundedRect(QRectF(1.5, 1.5, 66, 22), 6, 6);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    // The label is centred in the whole 69 x 25 area, not in the frame.
    p.drawText(QRect(QPoint(0, 0), DetourLinkSize), Qt::AlignCenter, QStringLiteral("Help me"));
    return pixmap;
}

} // namespace rir::popupimages
