// Rectangles of the chart controls on the 32-bit surface, covering the pixels from left/top
// up to but not including right/bottom.
#pragma once

#include "platform/bitmap/Bitmap32.h"

namespace rir {

// Fills the rectangle; nothing when it is empty.
void FillRect32(Bitmap32& bitmap, const IntRect& r, TColor32 color);
// A one-pixel frame along the inside of the rectangle.
void FrameRect32(Bitmap32& bitmap, const IntRect& r, TColor32 color);

} // namespace rir

namespace rir {

class TKvCustomGraph;

// The plot rectangle the graph's layout gives inside a client rectangle of that size at
// (0, 0); the control is given that size while it is laid out, then its own size again.
IntRect LayOutIn(TKvCustomGraph& graph, const IntRect& client);

} // namespace rir
