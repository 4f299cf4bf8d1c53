/*
 * A scroll bar that lets the style paint itself, then paints over the thumb's rectangle with a
 * solid colour and a grey outline. The colour depends on dragging and hovering. useScrollBars puts
 * one of these on each side of a scroll area.
 */
#include "platform/ui/ScrollBar.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace rir::ui {

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

QColor ScrollBar::thumbColor() const
{
    if (isSliderDown())
        return QColor(96, 96, 96);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    // Lighter only while the mouse is over the thumb itself, not over the groove or the arrows.
    if (underMouse() && (opt.activeSubControls & QStyle::SC_ScrollBarSlider))
        return QColor(136, 136, 136);
    return QColor(168, 168, 168);
}

void ScrollBar::paintEvent(QPaintEvent* e)
{
    // The style draws the groove, the arrows and its own thumb; the thumb is drawn again over
    // it, darker than the groove.
    QScrollBar::paintEvent(e);
    // With nothing to scroll, the thumb is left as the style drew it.
    if (!isEnabled() || minimum() >= maximum())
        return;
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect thumb = style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
    if (thumb.isEmpty())
        return;
    QPainter p(this);
    p.fillRect(thumb, thumbColor());
    p.setPen(QColor(112, 112, 112));
    // Shrunk by one pixel on the right and bottom so that the outline's last row and column fall
    // inside the thumb.
    p.drawRect(thumb.adjusted(0, 0, -1, -1));
}

void useScrollBars(QAbstractScrollArea* area)
{
    area->setVerticalScrollBar(new ScrollBar(Qt::Vertical));
    area->setHorizontalScrollBar(new ScrollBar(Qt::Horizontal));
}

} // namespace rir::ui
