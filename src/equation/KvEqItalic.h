// A bold (kind 0) or italic (kind 1) group: its row is set in the styled font.
#pragma once

#include "equation/KvEqStack.h"

namespace rir {

class TKvEqItalic : public TKvEqStack {
public:
    enum : std::uint8_t { kBold = 0, kItalic = 1 };

    explicit TKvEqItalic(TKvEqRowPtr row = nullptr);

    TKvEqMetrics CalcMetrics() override;
    void Layout() override;
    void Paint(Canvas&) override {}
    TKvEqNodePtr Clone() override;
    void WriteMarkup(QStringList& lines, int level) override;
    QString GetKeyword() override { return Kind == kBold ? QStringLiteral("b") : QStringLiteral("i"); }
    const char* ClassName() const override { return "TKvEqItalic"; }

    std::uint8_t Kind = kItalic;
};

} // namespace rir
