// One row followed by one, two or three prime marks.
#pragma once

#include "equation/KvEqComposite.h"

namespace rir {

class TKvEqPrime : public TKvEqComposite {
public:
    // Kind 0, 1, 2: one, two, three primes.
    explicit TKvEqPrime(std::uint8_t kind = 0, TKvEqRowPtr row = nullptr);

    TKvEqMetrics CalcMetrics() override;
    void Layout() override;
    void Paint(Canvas& canvas) override;
    TKvEqNodePtr Clone() override { return CloneRowsInto(std::make_unique<TKvEqPrime>(Kind)); }
    void WriteMarkup(QStringList& lines, int level) override;
    QString GetKeyword() override;
    const char* ClassName() const override { return "TKvEqPrime"; }

    std::uint8_t Kind = 0;
    int PrimeOffset = 0;

private:
    QString Marks() const;
    // The node's font in the "Symbol" face.
    Font MarkFont();
};

} // namespace rir
