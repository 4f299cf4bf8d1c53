/*
 * Fills and frames pixel rectangles on the 32-bit surface, and finds the plot rectangle a graph
 * would lay out in a given client size.
 */
#include "graphobjects/ChartRects.h"

namespace rir {

void FillRect32(Bitmap32& bitmap, const IntRect& r, TColor32 color)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    bitmap.polyPolygon({{FixedPoint(r.left, r.top), FixedPoint(r.right, r.top), FixedPoint(r.right, r.bottom),
                         FixedPoint(r.left, r.bottom)}},
                       color, pfAlternate, false);
}

void FrameRect32(Bitmap32& bitmap, const IntRect& r, TColor32 color)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    // Four one-pixel strips along the inside edges: for (0, 0, 5, 3) they cover rows 0 and 2 and
    // columns 0 and 4, with the corners drawn twice.
    FillRect32(bitmap, IntRect{r.left, r.top, r.right, r.top + 1}, color);
    FillRect32(bitmap, IntRect{r.left, r.bottom - 1, r.right, r.bottom}, color);
    FillRect32(bitmap, IntRect{r.left, r.top, r.left + 1, r.bottom}, color);
    FillRect32(bitmap, IntRect{r.right - 1, r.top, r.right, r.bottom}, color);
}

} // namespace rir

#include "graph/KvGraphFrame.h"
#include "platform/bitmap/ImageBitmap32.h"

namespace rir {

IntRect LayOutIn(TKvCustomGraph& graph, const IntRect& client)
{
    const QSize saved = graph.size();
    // CalcPlotRect is given a 1 by 1 scratch surface, and only the rectangle it leaves in PlotRect
    // is kept.
    ImageBitmap32 scratch(1, 1);
    graph.resize(client.width(), client.height());
    graph.CalcPlotRect(scratch, client);
    const IntRect p = graph.PlotRect();
    graph.resize(saved);
    return p;
}

} // namespace rir
