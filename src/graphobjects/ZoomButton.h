// The small button in a corner of a graph control that enlarges the graph. It draws a
// magnifying glass with three faces (normal, under the mouse, pressed) and keeps its corner
// when the control changes size.
#pragma once

#include <QAbstractButton>

namespace rir {

class TZoomButton : public QAbstractButton {
    Q_OBJECT

public:
    enum Corner { NorthEast, NorthWest, SouthEast, SouthWest };
    static constexpr int Side = 16;

    explicit TZoomButton(QWidget* parent);

    Corner corner() const { return m_corner; }
    void SetCorner(Corner corner);
    // 0 normal, 4 under the mouse, 2 pressed.
    int FaceState() const;
    QSize sizeHint() const override { return QSize(Side, Side); }

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Place();
    Corner m_corner = NorthEast;
    bool m_hover = false;
};

} // namespace rir
