// One character of the Symbol font, one point larger than the surrounding font.
#pragma once

#include "equation/KvEqChar.h"

namespace rir {

class TKvEqSymbol : public TKvEqChar {
public:
    // c is a Symbol-font byte.
    explicit TKvEqSymbol(QChar c) : TKvEqChar(c) {}

    TKvEqMetrics CalcMetrics() override;
    void Paint(Canvas& canvas) override;
    TKvEqNodePtr Clone() override { return std::make_unique<TKvEqSymbol>(Code); }
    const char* ClassName() const override { return "TKvEqSymbol"; }
};

} // namespace rir
