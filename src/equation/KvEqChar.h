// One character of the equation font.
#pragma once

#include "equation/KvEqNode.h"

namespace rir {

class TKvEqChar : public TKvEqNode {
public:
    explicit TKvEqChar(QChar c) : Code(c) {}

    TKvEqMetrics CalcMetrics() override;
    void Layout() override {}
    void Paint(Canvas& canvas) override;
    void DeleteRange(TKvEqCaretEvent& event) override;
    bool IsEmpty() override { return Code.isNull(); }
    TKvEqNodePtr Clone() override { return std::make_unique<TKvEqChar>(Code); }
    QString WriteText() override;
    void WriteMarkup(QStringList& lines, int level) override;
    const char* ClassName() const override { return "TKvEqChar"; }

    // The character; the null character means empty.
    QChar Code;
    // Left and right margin in percent of the em.
    int PadPercent = 0;
    // The glyph is drawn at y = -TopOffset: the internal leading, 0 for "|".
    int TopOffset = 0;

protected:
    TKvEqMetrics CharMetrics();
    // A character that would join a neighbouring text run when written without its escape.
    bool IsMergingChar();
};

} // namespace rir
