// A base with an exponent above and an index below it, both starting at the same x.
#pragma once

#include "equation/KvEqComposite.h"

namespace rir {

class TKvEqSupSub : public TKvEqComposite {
public:
    TKvEqSupSub() : TKvEqSupSub(nullptr, nullptr, nullptr) {}
    TKvEqSupSub(TKvEqRowPtr base, TKvEqRowPtr sup, TKvEqRowPtr sub);

    TKvEqMetrics CalcMetrics() override;
    void Layout() override;
    void Paint(Canvas&) override {}
    TKvEqNodePtr Clone() override { return CloneRowsInto(std::make_unique<TKvEqSupSub>()); }
    void WriteMarkup(QStringList& lines, int level) override;
    QString GetKeyword() override { return QStringLiteral("SupSub"); }
    const char* ClassName() const override { return "TKvEqSupSub"; }
};

} // namespace rir
