// Maps figure units to device pixels: the figure's y axis points up, the device's down.
// Any arithmetic failure (a zero world size, a value outside the integer range, NaN) maps
// to (0, 0) without a report.
#pragma once

#include <QPoint>

namespace rir {

enum TViewPortMode { ISOTROPIC, ANISOTROPIC };

class TViewPort {
public:
    int WindowLeft = 0;
    int WindowTop = 0;
    int WindowWidth = 0;
    int WindowHeight = 0;
    double WorldLeft = 0;
    double WorldBottom = 0;
    double WorldWidth = 0;
    double WorldHeight = 0;
    TViewPortMode Mode = ISOTROPIC;
    bool Autosize = false;
    bool Stretch = false;

    QPoint WorldToDevice(double x, double y) const;
    QPoint WorldToDeviceSize(double w, double h) const;
    // (W / fx, -H / fy); (0, 0) on failure.
    void DeviceToWorldSize(int w, int h, double& ww, double& wh) const;

private:
    bool factors(double& fx, double& fy) const;
};

} // namespace rir
