// The vertical alignment of a text or formula in its box, shared by the graph labels and the
// equation label.
#pragma once

namespace rir {

enum TKvVAlignment { taTop, taBottom, taMiddle };

} // namespace rir
