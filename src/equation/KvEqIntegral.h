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
    QString GetKeyword() override { return QStringLiteral("INTEGRAL"); }
    const char* ClassName() const override { return "TKvEqIntegral"; }

    bool Contour = false;

protected:
    QChar SignChar() const override { return Contour ? QChar(0x222E) : QChar(0x222B); }
    QString EntityText() const override
    {
        return Contour ? QStringLiteral("&contourintegral;") : QStringLiteral("&integral;");
    }
    QString MarkupTag() const override { return QStringLiteral("mintegral"); }
};

} // namespace rir
