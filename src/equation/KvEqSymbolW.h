// A symbol entity (&alpha;, &le;, &cap; ...): an index into the symbol table, drawn with its
// Symbol-font glyph one point larger or with its Unicode character in the equation font.
#pragma once

#include "equation/KvEqNode.h"
#include "equation/KvEqSymbolTable.h"

namespace rir {

class TKvEqSymbolW : public TKvEqNode {
public:
    explicit TKvEqSymbolW(int index) : Index(std::uint8_t(index >= 0 && index < kSymbolCount ? index : 0)) {}

    TKvEqMetrics CalcMetrics() override;
    void Layout() override {}
    void Paint(Canvas& canvas) override;
    void DeleteRange(TKvEqCaretEvent& event) override;
    bool IsEmpty() override { return Index == 0; }
    TKvEqNodePtr Clone() override { return std::make_unique<TKvEqSymbolW>(Index); }
    QString WriteText() override;
    void WriteMarkup(QStringList& lines, int level) override;
    const char* ClassName() const override { return "TKvEqSymbolW"; }

    bool UsesSymbolGlyph();
    // The Symbol-font character, twice for "prime2" and three times for "prime3".
    QString SymbolText() const;
    // The Unicode character, repeated the same way.
    QString SymbolTextW() const;
    const TKvEqSymbolEntry& Entry() const { return SymbolTable(Index); }

    std::uint8_t Index = 0;
    int Pad = 0;
    int Leading = 0;

private:
    int Repeat() const;
};

} // namespace rir
