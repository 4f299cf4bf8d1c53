// An exponent: one row in a font 66 % of the surrounding size. The row that holds the node
// raises it relative to the node before it.
#pragma once

#include "equation/KvEqStack.h"

namespace rir {

class TKvEqSuperScript : public TKvEqStack {
public:
    TKvEqSuperScript();
    explicit TKvEqSuperScript(TKvEqRowPtr row);
    TKvEqSuperScript* AsSuperScript() final { return this; }

    TKvEqMetrics CalcMetrics() override;
    void Layout() override;
    void Paint(Canvas&) override {}
    TKvEqNodePtr Clone() override { return CloneRowsInto(std::make_unique<TKvEqSuperScript>()); }
    void WriteMarkup(QStringList& lines, int level) override;
    QString GetKeyword() override { return QStringLiteral("Sup"); }
    // Down from the exponent returns to the row that holds the node.
    TKvEqRow* RowBelow(int index) override;
    const char* ClassName() const override { return "TKvEqSuperScript"; }
};

} // namespace rir
