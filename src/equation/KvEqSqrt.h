// A square root (one row: the radicand) or an n-th root (two rows: radicand, index). The
// index is drawn left of the radicand, so the caret visits the index first.
#pragma once

#include "equation/KvEqComposite.h"

namespace rir {

class TKvEqSqrt : public TKvEqComposite {
public:
    explicit TKvEqSqrt(bool withIndex = false);
    explicit TKvEqSqrt(TKvEqRowPtr radicand, TKvEqRowPtr index = nullptr);

    TKvEqMetrics CalcMetrics() override;
    void Layout() override;
    void Paint(Canvas& canvas) override;
    TKvEqNode* HitTest(int x, int y) override;
    TKvEqRow* LastCaretTarget() override;
    TKvEqRow* FirstCaretTarget() override;
    void CaretLeftOutOf(TKvEqNode* child, TKvEqCaretEvent& event) override;
    void CaretRightOutOf(TKvEqNode* child, TKvEqCaretEvent& event) override;
    TKvEqNodePtr Clone() override { return CloneRowsInto(std::make_unique<TKvEqSqrt>(GetCount() >= 2)); }
    void WriteMarkup(QStringList& lines, int level) override;
    QString GetKeyword() override { return QStringLiteral("RT"); }
    const char* ClassName() const override { return "TKvEqSqrt"; }

    bool HasIndex() const { return GetCount() >= 2; }
};

} // namespace rir
