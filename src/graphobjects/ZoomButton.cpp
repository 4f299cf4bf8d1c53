/*
 * Draws a 16-pixel magnifying-glass button and keeps it in one corner of its parent. It watches
 * the parent's resize events and calls Place, which moves the button to the chosen corner. Hover
 * state comes from enter and leave events, press state from the base button. FaceState combines
 * the two into the face the painter draws.
 */
#include "graphobjects/ZoomButton.h"
#include "platform/LogCaught.h"

#include <QEvent>
#include <QPainter>

namespace rir {

TZoomButton::TZoomButton(QWidget* parent) : QAbstractButton(parent)
{
    resize(Side, Side);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The filter lets the button follow the parent's resizes; without a parent it stays where it
    // was made.
    if (parent)
        parent->installEventFilter(this);
    Place();
}

void TZoomButton::SetCorner(Corner corner)
{
    m_corner = corner;
    Place();
}

int TZoomButton::FaceState() const
{
    // Pressed is tested first, so a pressed button under the mouse shows face 2, not 4.
    if (isDown())
        return 2;
    return m_hover ? 4 : 0;
}

void TZoomButton::Place()
{
    const QWidget* p = parentWidget();
    if (!p)
        return;
    // Example: a 200 by 100 parent with SouthEast gives (200 - 16, 100 - 16) = (184, 84);
    // NorthWest gives (0, 0).
    const int x = (m_corner == NorthEast || m_corner == SouthEast) ? p->width() - width() : 0;
    const int y = (m_corner == SouthEast || m_corner == SouthWest) ? p->height() - height() : 0;
    move(x, y);
}

bool TZoomButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        Place();
    // The base result is returned, so the resize still reaches the parent.
    return QAbstractButton::eventFilter(watched, event);
}

void TZoomButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TZoomButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TZoomButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int state = FaceState();
    const QColor ring = state == 0 ? QColor(90, 90, 90) : QColor(40, 80, 170);
    // A pressed face draws the glass one pixel down and right.
    const int shift = state == 2 ? 1 : 0;
    if (state != 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(225, 235, 250));
        // The pale background shows only under the mouse or while pressed; the half-pixel inset
        // keeps the antialiased edge inside the widget.
        p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 3, 3);
    }
    p.translate(shift, shift);
    // The lens, a plus inside it, and the handle.
    p.setPen(QPen(ring, 1.6));
    p.setBrush(Qt::white);
    // The lens spans 2 to 10.5 and the handle ends at 13.5, so the drawing stays inside the
    // 16-pixel side.
    p.drawEllipse(QRectF(2, 2, 8.5, 8.5));
    p.setPen(QPen(ring, 1.2));
    p.drawLine(QPointF(4.5, 6.25), QPointF(8, 6.25));
    p.drawLine(QPointF(6.25, 4.5), QPointF(6.25, 8));
    p.setPen(QPen(ring, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(13.5, 13.5));
}

bool TZoomButton::event(QEvent* e)
{
    // Every event goes to the base handler through deliverGuarded.
    return deliverGuarded(*this, *e, [&] { return QAbstractButton::event(e); });
}

} // namespace rir
