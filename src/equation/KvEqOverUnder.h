// A base row with a smaller row over it, under it, or both, as "lim" with its variable below.
#pragma once

#include "equation/KvEqComposite.h"

namespace rir {

class TKvEqOverUnder : public TKvEqComposite {
public:
    enum : int { kOverUnder = 1, kOver = 2, kUnder = 3 };

    // The kind's empty rows: base and over and/or under.
    explicit TKvEqOverUnder(int kind = kOverUnder);
    // The given rows in the kind's order (missing ones are made empty).
    TKvEqOverUnder(int kind, TKvEqRowPtr base, TKvEqRowPtr second, TKvEqRowPtr third = nullptr);

    TKvEqMetrics CalcMetrics() override;
    void Layout() override;
    void Paint(Canvas&) override {}
    TKvEqNodePtr Clone() override { return CloneRowsInto(std::make_unique<TKvEqOverUnder>(Kind)); }
    void WriteMarkup(QStringList& lines, int level) override;
    QString GetKeyword() override;
    const char* ClassName() const override { return "TKvEqOverUnder"; }

    // The row over the base and the row under it; none where the kind has no such row.
    TKvEqRow* OverRow() const;
    TKvEqRow* UnderRow() const;

    // Rows of a kind: 3 for over-and-under, else 2.
    static int RowCountOf(int kind) { return kind == kOverUnder ? 3 : 2; }

    int Kind = kOverUnder;
};

} // namespace rir
