/*
 * Implements exponent and index nodes, each a single shrunk row. The index inherits measuring and
 * layout from the exponent and differs only in markup tag and Up/Down moves.
 */
#include "equation/KvEqSubScript.h"
#include "equation/KvEqUtils.h"

namespace rir {

TKvEqSuperScript::TKvEqSuperScript()
{
    AddRow();
}

TKvEqSuperScript::TKvEqSuperScript(TKvEqRowPtr row)
{
    AddRow(std::move(row));
}

TKvEqMetrics TKvEqSuperScript::CalcMetrics()
{
    // Shrinking first makes H the smaller font's line height, so the margins scale with the
    // script.
    ShrinkFont();
    const int H = LineHeightOf(FontTextMetrics());
    const TKvEqMetrics row = RowBox(0);
    // 16 % of H is the 8 % margin on each side.
    return TKvEqMetrics(row.Ascent, row.Descent, eqint::add(PercentOf(16, H), row.Width), H);
}

void TKvEqSuperScript::Layout()
{
    // The content stands 8 % of the line height from both sides of the node.
    PlaceRow(0, PercentOfEm(8), 0);
}

void TKvEqSuperScript::WriteMarkup(QStringList& lines, int level)
{
    WriteMarkupRows(lines, level, QStringLiteral("sup"), false, QStringLiteral("<none/>"));
}

TKvEqRow* TKvEqSuperScript::RowBelow(int)
{
    return GetRow();
}

void TKvEqSubScript::WriteMarkup(QStringList& lines, int level)
{
    WriteMarkupRows(lines, level, QStringLiteral("sub"), false, QStringLiteral("<none/>"));
}

TKvEqRow* TKvEqSubScript::RowAbove(int)
{
    return GetRow();
}

TKvEqRow* TKvEqSubScript::RowBelow(int index)
{
    // Down from the index uses the stack's positional search, which finds nothing with only one
    // row.
    return TKvEqStack::RowBelow(index);
}

} // namespace rir
