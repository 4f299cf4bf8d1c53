// The integral sign, either alone (written as the entity &integral; or &contourintegral;) or
// with a lower and an upper limit row (@INTEGRAL{lower;upper}).
#pragma once

#include "equation/KvEqBigOp.h"

namespace rir {

class TKvEqIntegral : public TKvEqBigOp {
public:
    // The limits form without rows; the parser adds the two limit rows.
    TKvEqIntegral() : TKvEqBigOp(false) {}
    // The entity form, optionally a contour integral.
    explicit TKvEqIntegral(bool entityForm, bool contour = false) : TKvEqBigOp(entityForm), Contour(contour) {}

    TKvEqNodePtr Clone() override;
    void Paint(Canvas& canvas) override;
    Font SignFont() override;
    QString GetKeyword() override { return QStringLiteral("INTEGRAL"); }
    const char* ClassName() const override { return "TKvEqIntegral"; }

    bool Contour = false;

protected:
    // The upper half; the lower half is byte 0xF5.
    QChar SignChar() const override { return QChar(0xF3); }
    int SignHeightOf(const TextMetrics& tm) const override { return 2 * tm.ascent; }
    QString EntityText() const override
    {
        return Contour ? QStringLiteral("&contourintegral;") : QStringLiteral("&integral;");
    }
    QString MarkupTag() const override { return QStringLiteral("mintegral"); }
};

} // namespace rir
