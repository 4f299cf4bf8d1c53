// The 88 symbol entities: entity name, Symbol-font character, Unicode character, long name
// and how a symbol node draws it. The rich-text import looks symbols up here too.
#pragma once

#include <QString>
#include <cstdint>

namespace rir {

enum TKvEqSymbolDrawing : std::uint8_t {
    sdNone = 0,    // the empty symbol
    sdSetting = 1, // Symbol-font glyph under the document's UseSymbolFont, else Unicode
    sdSymbol = 2,  // always the Symbol-font glyph
    sdUnicode = 3, // always the Unicode character
};

struct TKvEqSymbolEntry {
    const char16_t* Name;
    std::uint8_t SymbolChar; // 0 where the Symbol font has none
    char16_t Unicode;
    const char16_t* LongName;
    TKvEqSymbolDrawing Drawing;
};

constexpr int kSymbolCount = 88;
const TKvEqSymbolEntry& SymbolTable(int index);

// The first entry whose name equals the text without regard to case.
bool SymbolByName(const QString& name, int& index);
// The first entry whose long name equals the text without regard to case (empty text finds 0).
bool SymbolByLongName(const QString& name, int& index);
// The first entry with that Symbol-font character.
bool SymbolBySymbolChar(std::uint8_t ch, int& index);

} // namespace rir
