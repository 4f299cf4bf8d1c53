// An index: laid out like an exponent; the row that holds it lowers it.
#pragma once

#include "equation/KvEqSuperScript.h"

namespace rir {

class TKvEqSubScript : public TKvEqSuperScript {
public:
    TKvEqSubScript() = default;
    explicit TKvEqSubScript(TKvEqRowPtr row) : TKvEqSuperScript(std::move(row)) {}
    TKvEqSubScript* AsSubScript() final { return this; }

    TKvEqNodePtr Clone() override { return CloneRowsInto(std::make_unique<TKvEqSubScript>()); }
    void WriteMarkup(QStringList& lines, int level) override;
    QString GetKeyword() override { return QStringLiteral("Sub"); }
    // Up from the index returns to the row that holds the node; Down finds nothing.
    TKvEqRow* RowAbove(int index) override;
    TKvEqRow* RowBelow(int index) override;
    const char* ClassName() const override { return "TKvEqSubScript"; }
};

} // namespace rir
