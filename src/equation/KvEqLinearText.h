// Helpers of the linear-text writer: bringing a tree into the normal form that measuring gives
// it, so that the text written does not depend on whether the tree was drawn, and keeping a
// written text from reading back as the quoted-number keyword.
#pragma once

#include <QString>

namespace rir {

class TKvEqNode;

// Runs the rows' normalisation (nested rows flattened, text runs merged and split into
// tokens) over the whole tree, top down, as measuring does; no font is needed.
void NormaliseTree(TKvEqNode* node);

// A written "num(" (any case) would read back as the quoted-number keyword: an empty group
// is put between "nu" and "m", which reads back to the same nodes.
void BreakQuotedNumberKeyword(QString& text);

} // namespace rir
