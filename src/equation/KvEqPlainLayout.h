// The plain layout of structure nodes whose own typesetting is not in place yet: the argument
// rows side by side on one baseline, nothing drawn of the node's own. It keeps every row
// visible, measurable and reachable by the caret.
#pragma once

#include "equation/KvEqComposite.h"

namespace rir {

// Ascent and descent of the tallest row, the widths added up, the em of the node's font.
TKvEqMetrics PlainRowMetrics(TKvEqComposite& node);
// The rows left to right, each on the node's baseline.
void PlainRowLayout(TKvEqComposite& node);

} // namespace rir
