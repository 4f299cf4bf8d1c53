#include "equation/KvEqChar.h"

#include "equation/KvEqList.h"
#include "equation/KvEqUtils.h"
#include "platform/canvas/Canvas.h"

namespace rir {

TKvEqMetrics TKvEqChar::CharMetrics()
{
    const Font& font = GetFont();
    const int em = EmWidthOf(font);
    const TextMetrics tm = EqTextMetrics(font);
    const int glyph = Code.isNull() ? 0 : MeasureText(font, QString(Code)).width();
    TopOffset = Code == u'|' ? 0 : tm.internalLeading;
    return TKvEqMetrics(tm.ascent - TopOffset, tm.descent, eqint::add(glyph, eqint::mul(2, PercentOf(PadPercent, em))), em);
}

TKvEqMetrics TKvEqChar::CalcMetrics()
{
    return CharMetrics();
}

void TKvEqChar::Paint(Canvas& canvas)
{
    if (!Code.isNull())
        canvas.textOut(PercentOf(PadPercent, GetEmWidth()), -TopOffset, QString(Code));
}

void TKvEqChar::DeleteRange(TKvEqCaretEvent& event)
{
    if (std::min(event.Caret, event.Anchor) != 0)
        return;
    Code = QChar();
    InvalidateUp();
}

QString TKvEqChar::WriteText()
{
    static const QStringView escaped(u"\"&';@\\^_{}");
    if (Code.isNull())
        return QString();
    if (escaped.contains(Code))
        return QString(u'\\') + Code;
    return QString(Code);
}

void TKvEqChar::WriteMarkup(QStringList& lines, int)
{
    if (Code == u' ')
        lines.append(QStringLiteral("<mi>&emsp;</mi>"));
    else
        lines.append(QStringLiteral("<mo>") + Code + QStringLiteral("</mo>"));
}

} // namespace rir
