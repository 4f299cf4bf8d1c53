// What the text labels of XY graphs and bar charts share: the text, its colour and alignment,
// the symbol and the formula switches, with their attributes and the label part they set up.
#pragma once

#include "graph/KvGRUtils.h"
#include "platform/Color.h"
#include "platform/VAlignment.h"
#include "problem/RIRDom.h"
#include "problem/RIRElement.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace rir {

// The index of `text` among the names of one of the graph tables (any case); an empty text
// gives `def`, and any other text that is none of them is named (while a part of a document
// is read) with names[def] taken in its place.
template <std::size_t N>
int WordIndex(const std::array<QStringView, N>& names, const QString& text, int def)
{
    if (const std::optional<int> i = IndexOfName(names, text))
        return *i;
    if (!text.isEmpty()) {
        QStringList list;
        for (QStringView n : names)
            list << n.toString();
        NoteNotOneOf(text, list, names[std::size_t(def)].toString());
    }
    return def;
}

class TKvGraphLabel;

struct TTDXLabelLook {
    explicit TTDXLabelLook(int defaultSymbolSize) : SymbolSize(defaultSymbolSize), m_defaultSize(defaultSymbolSize) {}

    QString Text;
    TColor LabelColor = clBlack;
    TKvVAlignment VAlign = taTop;
    TAlignment HAlign = taLeftJustify;
    TKvGRShape Symbol = grNone;
    bool FillSymbol = false;
    TColor SymbolColor = clBlack;
    TColor SymbolBackground = clWhite;
    int SymbolSize;
    bool Formula = false;
    bool InterpretFunctions = false;

    // "text", "labelcolor", "valign", "halign", "symbols", "fillsymbol", "symbolcolor",
    // "symbolbg", "size", "formula", "intfuncs"; an unknown word reads as the default, and is
    // named in the load log.
    void ReadLook(const TDomElement& element);
    // "symbols" unless none, "fillsymbol", "symbolcolor" unless black, "symbolbg" unless white,
    // "text" when not empty, "labelcolor" unless black, "valign" unless top, "halign" unless left.
    void WriteLook(TDomElement& element) const;
    // "size" unless the default, "formula" and "intfuncs" when set.
    void WriteFormulaLook(TDomElement& element) const;
    // Font ("Times New Roman", 10 points, the label colour), alignments, symbol and formula
    // switches of a label part; every colour passes through the map.
    void ApplyLook(TKvGraphLabel& label, const std::function<TColor(TColor)>& map) const;

private:
    int m_defaultSize;
};

} // namespace rir
