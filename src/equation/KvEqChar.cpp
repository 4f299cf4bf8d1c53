#include "equation/KvEqChar.h"

#include "equation/KvEqDocument.h"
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
    if (escaped.contains(Code) || IsMergingChar())
        return QString(u'\\') + Code;
    return QString(Code);
}

bool TKvEqChar::IsMergingChar()
{
    // Letters, digits, "." and "~" are typed into text runs, so a character node holds one only
    // when it was read from an escape; written plain it would join the neighbouring run. The
    // same holds for the document's SI group separator.
    const char16_t u = Code.unicode();
    if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'.' || u == u'~')
        return true;
    const TKvEqDocument* doc = GetDocument();
    return doc && doc->SIComma && doc->AllowCommaNumbers && Code == doc->SICommaChar;
}

void TKvEqChar::WriteMarkup(QStringList& lines, int)
{
    if (Code == u' ')
        lines.append(QStringLiteral("<mi>&emsp;</mi>"));
    else
        lines.append(QStringLiteral("<mo>") + Code + QStringLiteral("</mo>"));
}

} // namespace rir
