// One of the 22 operators, drawn from the Symbol font, from a Unicode font or in the
// equation font, with a quarter em of space on each side.
#pragma once

#include "equation/KvEqNode.h"
#include "equation/KvEqUtils.h"

namespace rir {

class TKvEqOp : public TKvEqNode {
public:
    explicit TKvEqOp(int code) : Code(code) {}

    TKvEqMetrics CalcMetrics() override;
    void Layout() override {}
    void Paint(Canvas& canvas) override;
    void DeleteRange(TKvEqCaretEvent& event) override;
    bool IsEmpty() override { return Code == opEmpty; }
    TKvEqNodePtr Clone() override { return std::make_unique<TKvEqOp>(Code); }
    QString WriteText() override;
    void WriteMarkup(QStringList& lines, int level) override;
    const char* ClassName() const override { return "TKvEqOp"; }

    int GetCode() const { return Code; }
    // Store, and invalidate upwards when the code changed.
    void SetCode(int code);
    // "&precedes;" and "&follows;" are drawn in "Lucida Sans Unicode".
    bool UsesUnicodeFont() const;
    // Under the document's UseSymbolFont, and "&cong;" always; never the three operators that
    // have no Symbol glyph.
    bool UsesSymbolFont();

    int Code = 0;
    int PadPercent = 25;
    int TopOffset = 0;

private:
    QString Glyph();
};

} // namespace rir
