// Two layouts with a corner rule: the angle form of a complex number (modulus, angle sign,
// angle) and the synthetic-division frame (divisor beside a row of coefficients).
#pragma once

#include "equation/KvEqComposite.h"

namespace rir {

class TKvEqCIS : public TKvEqComposite {
public:
    enum : int { kCIS = 1, kSynDiv = 2 };

    explicit TKvEqCIS(int kind = kCIS);

    TKvEqMetrics CalcMetrics() override;
    void Layout() override;
    void Paint(Canvas& canvas) override;
    TKvEqNodePtr Clone() override { return CloneRowsInto(std::make_unique<TKvEqCIS>(Kind)); }
    void WriteMarkup(QStringList& lines, int level) override;
    QString GetKeyword() override { return Kind == kSynDiv ? QStringLiteral("SYNDIV") : QStringLiteral("CIS"); }
    const char* ClassName() const override { return "TKvEqCIS"; }

    int Kind = kCIS;

private:
    // The row drawn on the left: the modulus of the angle form, the divisor of the frame.
    int LeftIndex() const { return Kind == kSynDiv ? 1 : 0; }
};

} // namespace rir
