/*
 * Measures and places the argument rows of a structure side by side. The metrics take the tallest
 * ascent and the deepest descent and add up the widths, and the layout then puts each row at the
 * running x.
 */
#include "equation/KvEqPlainLayout.h"

#include "equation/KvEqUtils.h"

#include <algorithm>

namespace rir {

TKvEqMetrics PlainRowMetrics(TKvEqComposite& node)
{
    int ascent = 0, descent = 0, width = 0;
    for (int i = 0; i < node.GetCount(); ++i) {
        const TKvEqMetrics* m = node.GetRow(i)->GetMetrics();
        // A row without metrics adds nothing to the height or the width.
        if (!m)
            continue;
        ascent = std::max(ascent, m->Ascent);
        descent = std::max(descent, m->Descent);
        width = eqint::add(width, m->Width);
    }
    return TKvEqMetrics(ascent, descent, width, EmWidthOf(node.GetFont()));
}

void PlainRowLayout(TKvEqComposite& node)
{
    const int ascent = node.NodeAscent();
    int x = 0;
    for (int i = 0; i < node.GetCount(); ++i) {
        TKvEqRow* row = node.GetRow(i);
        // The row's top sits at the node's ascent minus the row's own ascent, so every row's
        // baseline lands at the same y.
        row->SetPosition(x, eqint::sub(ascent, row->NodeAscent()));
        x = eqint::add(x, row->GetWidth());
    }
}

} // namespace rir
