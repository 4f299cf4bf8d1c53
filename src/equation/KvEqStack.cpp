/*
 * Finds Up and Down neighbours by comparing laid-out row tops rather than row order, so
 * EnsureLayout must run first.
 */
#include "equation/KvEqStack.h"

namespace rir {

TKvEqRow* TKvEqStack::RowAbove(int index)
{
    // An out-of-range index yields no row.
    if (index < 0 || index >= GetCount())
        return nullptr;
    EnsureLayout();
    const int t = GetRow(index)->Top();
    TKvEqRow* best = nullptr;
    for (int i = 0; i < GetCount(); ++i) {
        if (i == index)
            continue;
        const int top = GetRow(i)->Top();
        // Nearest row above wins; rows with a negative top are skipped, and on equal tops the
        // first found is kept.
        if (top < t && top >= 0 && (!best || top > best->Top()))
            best = GetRow(i);
    }
    return best;
}

TKvEqRow* TKvEqStack::RowBelow(int index)
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    EnsureLayout();
    const int t = GetRow(index)->Top();
    const int h = GetHeight();
    TKvEqRow* best = nullptr;
    for (int i = 0; i < GetCount(); ++i) {
        if (i == index)
            continue;
        const int top = GetRow(i)->Top();
        // Rows whose top lies below the node's height are ignored.
        if (top > t && top <= h && (!best || top < best->Top()))
            best = GetRow(i);
    }
    return best;
}

} // namespace rir
