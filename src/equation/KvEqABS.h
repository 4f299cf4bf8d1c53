// Vertical bars beside one row: absolute value (one bar) and norm (two bars), on both sides or
// on one side only.
#pragma once

#include "equation/KvEqComposite.h"

namespace rir {

class TKvEqABS : public TKvEqComposite {
public:
    enum : int { kAbs = 1, kNorm = 2, kNormL = 3, kNormR = 4, kAbsL = 5, kAbsR = 6 };

    explicit TKvEqABS(int kind = kAbs, TKvEqRowPtr row = nullptr);

    TKvEqMetrics CalcMetrics() override;
    void Layout() override;
    void Paint(Canvas& canvas) override;
    TKvEqNodePtr Clone() override { return CloneRowsInto(std::make_unique<TKvEqABS>(Kind)); }
    void WriteMarkup(QStringList& lines, int level) override;
    QString GetKeyword() override { return MarkupName(Kind).toUpper(); }
    const char* ClassName() const override { return "TKvEqABS"; }

    // "abs", "norm", "norml", "normr", "absl", "absr".
    static QString MarkupName(int kind);

    int Kind = kAbs;
};

} // namespace rir
