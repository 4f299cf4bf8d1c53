// A graph whose axes map -10..10 onto 200 x 200 pixels without a paint, so plots can be drawn
// straight onto a recording surface, and helpers to read the recorded lines back.
#pragma once

#include "graph/KvGraphFrame.h"
#include "platform/bitmap/RecordingBitmap32.h"

#include <vector>

namespace plottest {

struct PlotGraph {
    rir::TKvXYGraph graph;
    explicit PlotGraph(int side = 200, double min = -10, double max = 10)
    {
        graph.resize(side, side);
        graph.AxisX().SetRange(min, max);
        graph.AxisY().SetRange(min, max);
        graph.AxisX().SetPixelRange(0, side);
        graph.AxisY().SetPixelRange(side, 0);
    }
};

// A 240 x 240 graph whose plot rectangle is (20, 20)-(220, 220) for -10..10 on both axes with
// ticks every 1: a value v lies at pixel 120 + 10 v across and 120 - 10 v down. The pointer is
// never moved on the screen; the picture is laid out once.
inline void SetUpTickGraph(rir::TKvCustomGraph& graph)
{
    graph.resize(240, 240);
    graph.SetAutoAdjustMargins(false);
    graph.SetIsotropic(false);
    graph.AxisX().SetTickSpacing(1);
    graph.AxisY().SetTickSpacing(1);
    graph.OnWarpPointer = [](QPoint) {};
    graph.Picture();
}

struct Seg {
    double x1, y1, x2, y2; // pixels
};

// The recorded single lines of one colour, in pixels.
inline std::vector<Seg> linesOf(const rir::RecordingBitmap32& bm, rir::TColor32 color)
{
    std::vector<Seg> out;
    for (const rir::BitmapOp& op : bm.opsOf(rir::BitmapOp::Line))
        if (op.color == color && op.contours.size() == 1 && op.contours[0].size() == 2) {
            const auto& c = op.contours[0];
            out.push_back({rir::FixedToFloat(c[0].X), rir::FixedToFloat(c[0].Y), rir::FixedToFloat(c[1].X),
                           rir::FixedToFloat(c[1].Y)});
        }
    return out;
}

} // namespace plottest
