// A base with an exponent above and an index below it, both starting at the same x.
#pragma once

#include "equation/KvEqComposite.h"

namespace rir {

class TKvEqSupSub : public TKvEqComposite {
public:
    TKvEqSupSub();
    TKvEqSupSub(TKvEqRow* base, TKvEqRow* sup, TKvEqRow* sub);

    TKvEqMetrics CalcMetrics() override;
    void Layout() override;
    void Paint(Canvas&) override {}
    TKvEqNode* Clone() override { return CloneRowsInto(new TKvEqSupSub()); }
    void WriteMarkup(QStringList& lines, int level) override;
    QString GetKeyword() override { return QStringLiteral("SupSub"); }
    const char* ClassName() const override { return "TKvEqSupSub"; }
};

} // namespace rir
