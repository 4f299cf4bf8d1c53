// A size group: its row is set in the inherited font enlarged (or reduced) by Points points,
// never below 1 point.
#pragma once

#include "equation/KvEqComposite.h"

namespace rir {

class TKvEqBigger : public TKvEqComposite {
public:
    explicit TKvEqBigger(TKvEqRowPtr row = nullptr);

    TKvEqMetrics CalcMetrics() override;
    void Layout() override;
    void Paint(Canvas&) override {}
    TKvEqNodePtr Clone() override;
    void WriteMarkup(QStringList& lines, int level) override;
    QString WriteText() override;
    QString GetKeyword() override { return QStringLiteral("SIZE"); }
    const char* ClassName() const override { return "TKvEqBigger"; }

    int GetPoints() const { return Points; }
    // Stores the value and invalidates when it changed.
    void SetPoints(int points);
    // A whole number with an optional sign; raises "Invalid parameter for number of points in
    // @SIZE." when the text is not one.
    void SetPointsText(const QString& text);

private:
    int Points = 1;
};

} // namespace rir
