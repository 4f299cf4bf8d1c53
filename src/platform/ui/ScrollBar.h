// The scroll bars of the control's scrolled views (the problem's frames, its popups, essays,
// journals and their lists, the print preview) and of the player's log. The thumb is drawn
// darker than the groove it runs in, as students know it: the widget style's own thumb is
// lighter than its groove, and read against it, the groove's darker rest looks like the thumb,
// standing at the other end of the bar from where the view is.
#pragma once

#include <QScrollBar>

class QAbstractScrollArea;

namespace rir::ui {

class ScrollBar : public QScrollBar {
public:
    explicit ScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The colour of the thumb as it is drawn now (resting, under the mouse, dragged).
    QColor thumbColor() const;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// Gives the scroll area such a bar on each side (its own bars go, with their settings: call it
// before the area is set up).
void useScrollBars(QAbstractScrollArea* area);

} // namespace rir::ui
