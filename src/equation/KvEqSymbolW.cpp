/*
 * Draws an entry of the symbol table in one of two forms: its Symbol-font byte in a Symbol font
 * one size larger than the parent's, or its Unicode character in the inherited font. CalcMetrics
 * and Paint each ask UsesSymbolGlyph for the form, so both depend on the same document setting.
 * Paint also relies on the Leading that CalcMetrics stored. The text and markup writers emit the
 * entry's entity name.
 */
#include "equation/KvEqSymbolW.h"

#include "equation/KvEqDocument.h"
#include "equation/KvEqUtils.h"
#include "platform/canvas/Canvas.h"

namespace rir {

namespace {
// These numbers are row positions in the symbol table and must follow any change in the order of
// its rows.
constexpr int kGamma = 3;
constexpr int kNotSubset = 52;
constexpr int kPrime2 = 70;
constexpr int kPrime3 = 71;
} // namespace

int TKvEqSymbolW::Repeat() const
{
    // The "prime2" row repeats its character twice and "prime3" three times; every other row draws
    // it once.
    return Index == kPrime2 ? 2 : (Index == kPrime3 ? 3 : 1);
}

bool TKvEqSymbolW::UsesSymbolGlyph()
{
    const TKvEqSymbolEntry& e = Entry();
    // sdUnicode and sdNone rows never use the glyph, and sdSymbol rows always do. sdSetting rows
    // follow the document's UseSymbolFont and fall back to Unicode when there is no document.
    if (e.Drawing == sdUnicode || e.Drawing == sdNone)
        return false;
    if (e.Drawing == sdSymbol)
        return true;
    TKvEqDocument* doc = GetDocument();
    return doc && doc->UseSymbolFont();
}

QString TKvEqSymbolW::SymbolText() const
{
    const std::uint8_t b = Entry().SymbolChar;
    // A row with byte 0 has no glyph and gives empty text, which CalcMetrics measures as width 0.
    return b ? QString(Repeat(), QChar(b)) : QString();
}

QString TKvEqSymbolW::SymbolTextW() const
{
    const char16_t u = Entry().Unicode;
    return u ? QString(Repeat(), QChar(u)) : QString();
}

TKvEqMetrics TKvEqSymbolW::CalcMetrics()
{
    const bool glyph = UsesSymbolGlyph();
    // Only the glyph form gets its own Symbol font; the Unicode form keeps measuring in the font
    // it inherits.
    if (Parent() && glyph) {
        const int inherited = Parent()->GetFont().size();
        MakeOwnFont();
        OwnFontRef()->setName(QStringLiteral("Symbol"));
        OwnFontRef()->setSize(eqint::add(inherited, 1));
    }
    const Font& font = GetFont();
    const int em = EmWidthOf(font);
    const TextMetrics tm = EqTextMetrics(font);
    const QString text = glyph ? SymbolText() : SymbolTextW();
    const int w = text.isEmpty() ? 0 : MeasureText(font, text).width();
    // Paint draws the text raised by Leading, which matches the ascent reported here without the
    // internal leading.
    Leading = tm.internalLeading;
    return TKvEqMetrics(tm.ascent - tm.internalLeading, tm.descent, eqint::add(w, eqint::mul(2, PercentOf(Pad, em))), em);
}

void TKvEqSymbolW::Paint(Canvas& canvas)
{
    // Row 3 ("gamma") is shifted down by half the descent, in both the glyph and the Unicode form.
    const int y0 = Index == kGamma ? -(GetDescent() / 2) : 0;
    const int x = PercentOf(Pad, GetEmWidth());
    if (UsesSymbolGlyph()) {
        canvas.textOut(x, y0 - Leading, SymbolText());
        // "notsubset" shares the glyph of "sube". A "/" is therefore drawn over it, centred across
        // the node's width, with a clear brush so the glyph behind it stays visible. The saver
        // restores the brush afterwards.
        if (Index == kNotSubset) {
            CanvasStateSaver saver(canvas);
            Brush clear = canvas.brush();
            clear.setStyle(BrushStyle::Clear);
            canvas.setBrush(clear);
            const int sx = (GetWidth() - canvas.textWidth(u"/")) / 2;
            canvas.textOut(sx, y0 + GetDescent() / 2 - Leading, u"/");
        }
    } else {
        canvas.textOut(x, y0 - Leading, SymbolTextW());
    }
}

void TKvEqSymbolW::DeleteRange(TKvEqCaretEvent& event)
{
    // The symbol is cleared only when the selected range starts at offset 0. It is not removed:
    // Index becomes 0, the empty row, and IsEmpty then reports true.
    if (std::min(event.Caret, event.Anchor) != 0)
        return;
    Index = 0;
    InvalidateUp();
}

QString TKvEqSymbolW::WriteText()
{
    return u'&' + QString::fromUtf16(Entry().Name) + u';';
}

void TKvEqSymbolW::WriteMarkup(QStringList& lines, int)
{
    lines.append(QStringLiteral("<mo>&") + QString::fromUtf16(Entry().Name) + QStringLiteral(";</mo>"));
}

} // namespace rir
