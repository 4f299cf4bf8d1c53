// Clicking a graph control as a user does.
#pragma once
#include "graph/TDXXYGraphControl.h"

#include <QCoreApplication>
#include <QPoint>
#include <QTest>

namespace rirtest {

// A click on the graph control at a point of the plot.
inline void clickGraph(rir::TTDXXYGraphControl& c, double x, double y)
{
    // Laid out as shown (a docked palette changes the control's size).
    QCoreApplication::processEvents();
    c.repaint();
    const QPoint at(c.AxisX().ValueToPixel(x), c.AxisY().ValueToPixel(y));
    // The cursor follows the mouse: first into the control, then onto the point.
    QTest::mouseMove(&c, at + QPoint(1, 1));
    QTest::mouseMove(&c, at);
    QTest::mouseClick(&c, Qt::LeftButton, {}, at);
}

} // namespace rirtest
