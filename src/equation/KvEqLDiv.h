// Long division: divisor, bracket and dividend, with the quotient over the dividend when the
// node has a third row.
#pragma once

#include "equation/KvEqComposite.h"

namespace rir {

class TKvEqLDiv : public TKvEqComposite {
public:
    // Two empty rows (dividend, divisor), or three with the quotient.
    explicit TKvEqLDiv(bool withQuotient = false);

    TKvEqMetrics CalcMetrics() override;
    void Layout() override;
    void Paint(Canvas& canvas) override;
    TKvEqNodePtr Clone() override { return CloneRowsInto(std::make_unique<TKvEqLDiv>(GetCount() >= 3)); }
    void WriteMarkup(QStringList& lines, int level) override;
    QString GetKeyword() override;
    const char* ClassName() const override { return "TKvEqLDiv"; }

    bool HasQuotient() const { return GetCount() >= 3; }

private:
    // The wider of dividend and quotient.
    int BodyWidth();
};

} // namespace rir
