// A fraction: numerator over denominator with a one-pixel bar at the font's axis. The small
// kind (DIVSM) is set in a font 66 % of the surrounding size. In a document that is not
// editable a fraction with an incomplete row takes no space and is not drawn.
#pragma once

#include "equation/KvEqStack.h"

namespace rir {

class TKvEqDivide : public TKvEqStack {
public:
    enum : std::uint8_t { kDiv = 0, kDivSmall = 1 };

    explicit TKvEqDivide(std::uint8_t kind = kDiv) : TKvEqDivide(nullptr, nullptr, kind) {}
    TKvEqDivide(TKvEqRowPtr numerator, TKvEqRowPtr denominator, std::uint8_t kind = kDiv);

    TKvEqMetrics CalcMetrics() override;
    void Layout() override;
    void Paint(Canvas& canvas) override;
    void Draw(Canvas& canvas) override;
    TKvEqNodePtr Clone() override { return CloneRowsInto(std::make_unique<TKvEqDivide>(Kind)); }
    void WriteMarkup(QStringList& lines, int level) override;
    QString GetKeyword() override;
    const char* ClassName() const override { return "TKvEqDivide"; }

    // The fraction part shared with the mixed number: measured from the font's text metrics
    // and the two rows.
    struct FractionMetrics {
        int ascent, descent, width, axis, lineHeight;
    };
    static FractionMetrics MeasureFraction(const TextMetrics& tm, const TKvEqMetrics& num, const TKvEqMetrics& den);
    // The bar from 12 % of the line height in from both sides, one pixel thick.
    static void PaintBar(Canvas& canvas, int left, int right, int y);

    // Both rows hold one integer.
    bool IsIntegerFraction();
    bool IsHidden() const { return m_hidden; }

    // Height of the bar above the baseline.
    int Axis = 0;
    std::uint8_t Kind = kDiv;

private:
    bool m_hidden = false;
};

} // namespace rir
