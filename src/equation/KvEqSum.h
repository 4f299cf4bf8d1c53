// The summation sign, alone (the entity &sum;) or with a lower and an upper limit row
// (@SUM{lower;upper}).
#pragma once

#include "equation/KvEqStack.h"

namespace rir {

class TKvEqSum : public TKvEqStack {
public:
    // The limits form without rows; the parser adds the two limit rows.
    TKvEqSum() = default;
    explicit TKvEqSum(bool entityForm) : EntityForm(entityForm) {}

    TKvEqMetrics CalcMetrics() override;
    void Layout() override;
    void Paint(Canvas& canvas) override;
    TKvEqNode* Clone() override;
    void WriteMarkup(QStringList& lines, int level) override;
    QString WriteText() override;
    QString GetKeyword() override { return QStringLiteral("SUM"); }
    const char* ClassName() const override { return "TKvEqSum"; }

    // Two empty limit rows are removed, so the node is the bare sign.
    void DropEmptyLimits();

    int SignHeight = 0;
    int SignLeading = 0;
    int SignWidth = 0;
    int SignGlyphHeight = 0;
    bool EntityForm = false;
};

} // namespace rir
