/*
 * Draws one operator glyph padded by PadPercent of the em on each side. CalcMetrics chooses the
 * font first: operators drawn in the Unicode font take an own font one point smaller than the
 * parent's, those drawn from the Symbol font take one a point larger, and all others draw in the
 * inherited font. The box is trimmed to the glyph: internal leading is cut off the ascent and the
 * descent is zero, and Paint lifts the text by the same leading.
 */
#include "equation/KvEqOp.h"

#include "equation/KvEqDocument.h"
#include "equation/KvEqUtils.h"
#include "platform/canvas/Canvas.h"

namespace rir {

void TKvEqOp::SetCode(int code)
{
    // An unchanged code leaves the cached metrics alone.
    if (code == Code)
        return;
    Code = code;
    InvalidateUp();
}

bool TKvEqOp::UsesUnicodeFont() const
{
    return Code == opPrecedes || Code == opFollows;
}

bool TKvEqOp::UsesSymbolFont()
{
    // The three operators that have no Symbol glyph are excluded before anything else, "&cong;"
    // always uses it, and every other operator follows the document; with no document the equation
    // font is used.
    if (Code == opCompose || Code == opPrecedes || Code == opFollows)
        return false;
    if (Code == opCong)
        return true;
    TKvEqDocument* doc = GetDocument();
    return doc && doc->UseSymbolFont();
}

QString TKvEqOp::Glyph()
{
    // Codes outside the table draw nothing, and CalcMetrics then gives them a width of padding
    // only.
    if (Code <= opEmpty || Code >= kOperatorCount)
        return QString();
    if (UsesSymbolFont())
        return QString(QChar(OperatorSymbolByte(Code)));
    return QString(OperatorUnicode(Code));
}

TKvEqMetrics TKvEqOp::CalcMetrics()
{
    // The size comes from the parent's font and not from the node's own, so measuring again does
    // not drift: a parent at 20 points gives 19 for the Unicode font and 21 for the Symbol font
    // every time.
    if (Parent()) {
        const int inherited = Parent()->GetFont().size();
        if (UsesUnicodeFont()) {
            MakeOwnFont();
            OwnFontRef()->setName(QStringLiteral("Lucida Sans Unicode"));
            OwnFontRef()->setSize(std::max(inherited - 1, 1));
        } else if (UsesSymbolFont()) {
            MakeOwnFont();
            OwnFontRef()->setName(QStringLiteral("Symbol"));
            OwnFontRef()->setSize(eqint::add(inherited, 1));
        }
    }
    const Font& font = GetFont();
    const int em = EmWidthOf(font);
    const TextMetrics tm = EqTextMetrics(font);
    // For example ascent 18 with leading 3 gives a box ascent of 15, and Paint draws the text 3
    // pixels above the box top, so the leading falls outside it.
    TopOffset = tm.internalLeading;
    const QString glyph = Glyph();
    const int w = glyph.isEmpty() ? 0 : MeasureText(font, glyph).width();
    return TKvEqMetrics(tm.ascent - tm.internalLeading, 0, eqint::add(w, eqint::mul(2, PercentOf(PadPercent, em))), em);
}

void TKvEqOp::Paint(Canvas& canvas)
{
    const QString glyph = Glyph();
    if (!glyph.isEmpty())
        canvas.textOut(PercentOf(PadPercent, GetEmWidth()), -TopOffset, glyph);
}

void TKvEqOp::DeleteRange(TKvEqCaretEvent& event)
{
    if (std::min(event.Caret, event.Anchor) != 0)
        return;
    // Deletion keeps the node but clears its code to 0.
    Code = 0;
    InvalidateUp();
}

QString TKvEqOp::WriteText()
{
    return OperatorEntity(Code);
}

void TKvEqOp::WriteMarkup(QStringList& lines, int)
{
    lines.append(QStringLiteral("<mo>") + OperatorEntity(Code) + QStringLiteral("</mo>"));
}

} // namespace rir
