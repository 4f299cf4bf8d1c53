// A two-column check table: a header equation over a left and a right column of rows. Row 0
// is the header, then the n rows of the left column, then the n rows of the right column.
#pragma once

#include "equation/KvEqStack.h"

#include <vector>

namespace rir {

class TKvEqCheck : public TKvEqStack {
public:
    // The header row (an empty one when none is given); the columns are added after it.
    explicit TKvEqCheck(TKvEqRowPtr header = nullptr);

    TKvEqMetrics CalcMetrics() override;
    void Layout() override;
    void Paint(Canvas& canvas) override;
    TKvEqNodePtr Clone() override;
    void WriteMarkup(QStringList& lines, int level) override;
    QString WriteText() override;
    QString GetKeyword() override { return QStringLiteral("CHECK"); }
    const char* ClassName() const override { return "TKvEqCheck"; }

    // Rows per column: (row count - 1) div 2.
    int PairCount() const { return (GetCount() - 1) / 2; }
    TKvEqRow* HeaderRow() const { return GetCount() ? GetRow(0) : nullptr; }
    TKvEqRow* LeftRow(int i) const { return GetRow(i + 1); }
    TKvEqRow* RightRow(int i) const { return GetRow(PairCount() + i + 1); }

    // Given that the first leftCount rows after the header form the left column and the rest
    // the right one, pads the shorter column with empty rows at its end, so that both columns
    // have the same number of rows and every row keeps its column.
    void BalanceColumns(int leftCount);

    int LeftWidth = 0;
    int RightWidth = 0;
    int HeaderOffset = 0;

private:
    // Per pair of rows: the greater ascent and descent of its two rows.
    std::vector<int> m_pairAscent;
    std::vector<int> m_pairDescent;
};

} // namespace rir
