/*
 * Paints the problem's pictures in code, sized as given and made at the caller's pixel ratio
 * through drawn::Pixmap. It supplies a table of cell sizes for image items, rounded gradient
 * button faces with a centred caption, and popup headers. Each popup header has a coloured badge
 * holding a tick, "i" or "?", centred together with its caption. The "correct" pictures are a
 * fixed 254 by 104 rounded panel with a tick and a word, set on an olive background.
 */
#include "problem/RIRResources.h"

#include "platform/ui/DrawnPictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace rir::resources {

QSize ImageCellSize(ImageItem item)
{
    static const QSize sizes[ImageItemCount] = {
        {112, 25}, {92, 25}, {122, 25}, {15, 15}, {18, 18}, {18, 18}, {29, 27}, {114, 46}, {112, 45},
    };
    // The table is indexed by item, and any item outside 0 to ImageItemCount yields an empty
    // QSize.
    return item >= 0 && item < ImageItemCount ? sizes[item] : QSize();
}

QPixmap ButtonFace(const QSize& size, const QString& caption, bool down, qreal pixelRatio)
{
    QPixmap pixmap = drawn::Pixmap(size, pixelRatio, Qt::transparent);
    const QRect face(QPoint(0, 0), size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel outline on pixel centres inside the pixmap.
    const QRectF r = QRectF(face).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, down ? QColor(120, 150, 210) : QColor(235, 242, 255));
    fill.setColorAt(1, down ? QColor(150, 180, 230) : QColor(150, 180, 230));
    p.setBrush(fill);
    p.setPen(QColor(51, 102, 204));
    p.drawRoundedRect(r, 6, 6);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(20, 40, 100));
    p.drawText(face, Qt::AlignCenter, caption);
    return pixmap;
}

QPixmap HeaderPicture(PopupHeader kind, int width, qreal pixelRatio)
{
    // A RightAnswer header is 50 pixels tall and the others 45. A width below 1 is raised to 1.
    const int height = kind == PopupHeader::RightAnswer ? 50 : 45;
    width = std::max(width, 1);
    QPixmap pixmap = drawn::Pixmap(QSize(width, height), pixelRatio, QColor(0xFF, 0xFF, 0xD9));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QString caption;
    QColor mark;
    switch (kind) {
    case PopupHeader::Plain:
        caption = QStringLiteral("Feedback");
        mark = QColor(51, 102, 204);
        break;
    case PopupHeader::RightAnswer:
        caption = QStringLiteral("Right answer");
        mark = QColor(40, 150, 60);
        break;
    case PopupHeader::Third:
        caption = QStringLiteral("Sample answer");
        mark = QColor(150, 100, 30);
        break;
    }
    // A round badge and the caption beside it, centred together.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(18);
    font.setBold(true);
    p.setFont(font);
    const int textWidth = p.fontMetrics().horizontalAdvance(caption);
    // The badge fills the height less 7 pixels above and below. Example: width 300, height 45,
    // caption 100 wide gives a badge of 31 and left = (300 - 31 - 10 - 100) / 2 = 79.
    const int badge = height - 14;
    const int left = (width - badge - 10 - textWidth) / 2;
    const QRectF circle(left, 7, badge, badge);
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    p.drawEllipse(circle);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // RightAnswer draws a tick, Plain an "i" and Third a "?" inside the badge.
    if (kind == PopupHeader::RightAnswer) {
        QPainterPath tick;
        tick.moveTo(circle.left() + badge * 0.25, circle.top() + badge * 0.52);
        tick.lineTo(circle.left() + badge * 0.43, circle.top() + badge * 0.70);
        tick.lineTo(circle.left() + badge * 0.76, circle.top() + badge * 0.32);
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        QFont mf = font;
        mf.setPixelSize(badge - 8);
        p.setFont(mf);
        p.drawText(circle, Qt::AlignCenter, kind == PopupHeader::Plain ? QStringLiteral("i") : QStringLiteral("?"));
        // The caption font is restored after the smaller badge letter.
        p.setFont(font);
    }
    p.setPen(QColor(40, 40, 40));
    // The caption sits 10 pixels right of the badge, with 2 pixels of slack on its width.
    p.drawText(QRect(left + badge + 10, 0, textWidth + 2, height), Qt::AlignVCenter | Qt::AlignLeft, caption);
    return pixmap;
}

QPixmap CorrectPicture(int index, qreal pixelRatio)
{
    static const char* const words[CorrectPictureCount] = {"Right!",     "Well done!", "Excellent!", "Great work!",
                                                           "Nice job!", "",           ""};
    // An index out of range draws "Right!". Indexes 5 and 6 draw no word.
    const int i = index >= 0 && index < CorrectPictureCount ? index : 0;
    // The picture fills its form; olive is the see-through colour around the rounded shape.
    const QSize size(254, 104);
    QPixmap pixmap = drawn::Pixmap(size, pixelRatio, QColor(128, 128, 0));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, QColor(255, 255, 235));
    fill.setColorAt(1, QColor(0xFF, 0xFF, 0xD9));
    p.setBrush(fill);
    p.setPen(QPen(QColor(40, 150, 60), 3));
    // The 2-pixel inset keeps the 3-pixel outline inside the pixmap.
    p.drawRoundedRect(QRectF(QPointF(0, 0), size).adjusted(2, 2, -2, -2), 18, 18);
    // A green tick on the left, the word on the right, above the place of the OK button.
    p.setPen(QPen(QColor(40, 150, 60), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(22, 34);
    tick.lineTo(34, 48);
    tick.lineTo(56, 16);
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(24);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(30, 90, 40));
    // The word is centred vertically in the top 50 pixels, right of the tick.
    p.drawText(QRect(64, 8, size.width() - 72, 50), Qt::AlignVCenter | Qt::AlignLeft, QString::fromLatin1(words[i]));
    return pixmap;
}

} // namespace rir::resources
