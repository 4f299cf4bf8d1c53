/*
 * Lays out a base row followed by a shrunk exponent and index that share one x. The exponent sits
 * at the top and the index at the bottom.
 */
#include "equation/KvEqSupSub.h"
#include "equation/KvEqUtils.h"

namespace rir {

TKvEqSupSub::TKvEqSupSub(TKvEqRowPtr base, TKvEqRowPtr sup, TKvEqRowPtr sub)
{
    AddRow(std::move(base));
    AddRow(std::move(sup));
    AddRow(std::move(sub));
}

TKvEqMetrics TKvEqSupSub::CalcMetrics()
{
    const int H = LineHeightOf(FontTextMetrics());
    GetRow(1)->ShrinkFont();
    GetRow(2)->ShrinkFont();
    const TKvEqMetrics base = RowBox(0), sup = RowBox(1), sub = RowBox(2);
    // The exponent rises from two thirds of the base ascent: base ascent 12 and exponent height 10
    // give 18.
    int ascent = eqint::add(eqint::mul(2, base.Ascent) / 3, sup.Height());
    if (ascent < base.Ascent)
        ascent = base.Ascent;
    int descent = eqint::add(PercentOf(25, H), sub.Descent);
    // A tall base pushes the index fully below it instead of overlapping.
    if (descent < base.Descent)
        descent = eqint::add(base.Descent, sub.Descent);
    // The 24 % covers 8 % before the base, 8 % between base and scripts, and 8 % after them.
    const int width = eqint::add(eqint::add(PercentOf(24, H), base.Width), std::max(sup.Width, sub.Width));
    return TKvEqMetrics(ascent, descent, width, H);
}

void TKvEqSupSub::Layout()
{
    // Contents: the base 8 % of the line height in, the scripts 8 % after it.
    const int x = eqint::add(PercentOfEm(16), GetRow(0)->ContentWidth());
    PlaceRow(0, PercentOfEm(8), NodeAscent() - GetRow(0)->NodeAscent());
    PlaceRow(1, x, 0);
    PlaceRow(2, x, GetHeight() - GetRow(2)->GetHeight());
}

void TKvEqSupSub::WriteMarkup(QStringList& lines, int level)
{
    WriteMarkupRows(lines, level, QStringLiteral("supsub"), false);
}

} // namespace rir
