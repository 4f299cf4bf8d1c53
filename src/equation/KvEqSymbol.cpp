/*
 * Sizes and draws one Symbol-font character. When it has a parent it takes its own Symbol font one
 * size above the parent's, and Paint draws the character after a pad and above TopOffset.
 */
#include "equation/KvEqSymbol.h"

#include "equation/KvEqList.h"
#include "platform/canvas/Canvas.h"

namespace rir {

TKvEqMetrics TKvEqSymbol::CalcMetrics()
{
    if (Parent()) {
        const int inherited = Parent()->GetFont().size();
        MakeOwnFont();
        OwnFontRef()->setName(QStringLiteral("Symbol"));
        OwnFontRef()->setSize(eqint::add(inherited, 1));
    }
    return CharMetrics();
}

void TKvEqSymbol::Paint(Canvas& canvas)
{
    if (Code.isNull())
        return;
    // Only the character "g" is moved: it is shifted down by half the descent before TopOffset is
    // taken off.
    const int y = Code == u'g' ? (-GetDescent()) / 2 - TopOffset : -TopOffset;
    canvas.textOut(PercentOf(PadPercent, GetEmWidth()), y, QString(Code));
}

} // namespace rir
