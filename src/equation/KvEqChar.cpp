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
    // A character node is written plain only when the plain character reads back as that same
    // node. Letters, digits, "." and "~" never do: read plain they become a text run, not a
    // character node, so the node would change class and look (runs italicise variables and
    // have no side padding) and would merge with the runs beside it and be cut into tokens
    // again ("\1\2" would come back as the number 12, "\s\i\n" as the function sin). Such a
    // node therefore keeps its backslash. The same holds for the document's SI group
    // separator, which joins the digits around it into one number.
    const char16_t u = Code.unicode();
    if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'.' || u == u'~')
        return true;
    const TKvEqDocument* doc = GetDocument();
    return doc && doc->SIComma && doc->AllowCommaNumbers && Code == doc->GroupChar();
}

void TKvEqChar::WriteMarkup(QStringList& lines, int)
{
    if (Code == u' ')
        lines.append(QStringLiteral("<mi>&emsp;</mi>"));
    else
        lines.append(QStringLiteral("<mo>") + Code + QStringLiteral("</mo>"));
}

} // namespace rir
