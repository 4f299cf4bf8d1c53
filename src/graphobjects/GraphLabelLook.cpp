/*
 * Reads, writes and applies the look that graph text labels share. ReadLook reads every attribute
 * and falls back to the field defaults for any that is missing. WriteLook and WriteFormulaLook
 * write an attribute only when its value differs from those same defaults, so whatever is left out
 * reads back as the default. The size and formula switches are written by a call of their own, so
 * the caller decides whether an element carries them. ApplyLook copies the fields onto a label
 * part and passes each colour through the caller's map first.
 */
#include "graphobjects/GraphLabelLook.h"

#include "graph/KvGraphLabel.h"
#include "platform/NumberText.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRElement.h"

namespace rir {

namespace {

// Writes "1" only when the flag is on. An off flag writes nothing and leaves any attribute already
// on the element untouched; ReadLook reads a missing flag as false.
void setFlag(TDomElement& e, const QString& name, bool on)
{
    if (on)
        e.setAttribute(name, QStringLiteral("1"));
}

} // namespace

void TTDXLabelLook::ReadLook(const TDomElement& element)
{
    Text = element.getAttribute(u"text");
    LabelColor = AttrToColor(element.getAttribute(u"labelcolor"), clBlack);
    VAlign = TKvVAlignment(WordIndex(VAlignmentNames, element.getAttribute(u"valign"), taTop));
    HAlign = TAlignment(WordIndex(HAlignmentNames, element.getAttribute(u"halign"), taLeftJustify));
    Symbol = TKvGRShape(WordIndex(ShapeNames, element.getAttribute(u"symbols"), grNone));
    FillSymbol = AttrToBool(element.getAttribute(u"fillsymbol"), false);
    SymbolColor = AttrToColor(element.getAttribute(u"symbolcolor"), clBlack);
    SymbolBackground = AttrToColor(element.getAttribute(u"symbolbg"), clWhite);
    // The fallback is the size given at construction, the same value WriteFormulaLook compares
    // against, so the default size is never written.
    SymbolSize = AttrToInt(element.getAttribute(u"size"), m_defaultSize);
    Formula = AttrToBool(element.getAttribute(u"formula"), false);
    InterpretFunctions = AttrToBool(element.getAttribute(u"intfuncs"), false);
}

void TTDXLabelLook::WriteLook(TDomElement& element) const
{
    // The enum value indexes the name table directly, so each table's order must match the indices
    // that WordIndex returns in ReadLook.
    if (Symbol != grNone)
        element.setAttribute(QStringLiteral("symbols"), ShapeNames[std::size_t(Symbol)].toString());
    setFlag(element, QStringLiteral("fillsymbol"), FillSymbol);
    if (SymbolColor != clBlack)
        element.setAttribute(QStringLiteral("symbolcolor"), color::toString(SymbolColor));
    if (SymbolBackground != clWhite)
        element.setAttribute(QStringLiteral("symbolbg"), color::toString(SymbolBackground));
    if (!Text.isEmpty())
        element.setAttribute(QStringLiteral("text"), Text);
    if (LabelColor != clBlack)
        element.setAttribute(QStringLiteral("labelcolor"), color::toString(LabelColor));
    if (VAlign != taTop)
        element.setAttribute(QStringLiteral("valign"), VAlignmentNames[std::size_t(VAlign)].toString());
    if (HAlign != taLeftJustify)
        element.setAttribute(QStringLiteral("halign"), HAlignmentNames[std::size_t(HAlign)].toString());
}

void TTDXLabelLook::WriteFormulaLook(TDomElement& element) const
{
    if (SymbolSize != m_defaultSize)
        element.setAttribute(QStringLiteral("size"), numtext::formatInt(SymbolSize));
    setFlag(element, QStringLiteral("formula"), Formula);
    setFlag(element, QStringLiteral("intfuncs"), InterpretFunctions);
}

void TTDXLabelLook::ApplyLook(TKvGraphLabel& label, const std::function<TColor(TColor)>& map) const
{
    // The face and the point size are fixed here; the look supplies only the colour.
    Font font(QStringLiteral("Times New Roman"), 10);
    font.setColor(color::toQColor(map(LabelColor)));
    label.SetFont(font);
    label.SetHAlignment(HAlign);
    label.SetVAlignment(VAlign);
    label.SetSymbol(Symbol);
    label.SetFillSymbol(FillSymbol);
    label.SetSymbolColor(map(SymbolColor));
    label.SetSymbolBackground(map(SymbolBackground));
    label.SetSymbolSize(SymbolSize);
    label.SetFormula(Formula);
    label.SetInterpretFunctions(InterpretFunctions);
}

} // namespace rir
