// The summation sign, alone (the entity &sum;) or with a lower and an upper limit row
// (@SUM{lower;upper}).
#pragma once

#include "equation/KvEqBigOp.h"

namespace rir {

class TKvEqSum : public TKvEqBigOp {
public:
    // The limits form without rows; the parser adds the two limit rows.
    TKvEqSum() : TKvEqBigOp(false) {}
    explicit TKvEqSum(bool entityForm) : TKvEqBigOp(entityForm) {}

    TKvEqNodePtr Clone() override;
    void Paint(Canvas& canvas) override;
    Font SignFont() override;
    QString GetKeyword() override { return QStringLiteral("SUM"); }
    const char* ClassName() const override { return "TKvEqSum"; }

protected:
    QChar SignChar() const override { return QChar(0xE5); }
    int SignHeightOf(const TextMetrics& tm) const override { return tm.ascent + tm.descent - tm.internalLeading; }
    QString EntityText() const override { return QStringLiteral("&sum;"); }
    QString MarkupTag() const override { return QStringLiteral("msum"); }
};

} // namespace rir
