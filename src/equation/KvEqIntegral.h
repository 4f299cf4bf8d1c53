// The integral sign, either alone (written as the entity &integral; or &contourintegral;) or
// with a lower and an upper limit row (@INTEGRAL{lower;upper}).
#pragma once

#include "equation/KvEqStack.h"

namespace rir {

class TKvEqIntegral : public TKvEqStack {
public:
    // The limits form without rows; the parser adds the two limit rows.
    TKvEqIntegral() = default;
    // The entity form, optionally a contour integral.
    explicit TKvEqIntegral(bool entityForm, bool contour = false) : EntityForm(entityForm), Contour(contour) {}

    TKvEqMetrics CalcMetrics() override;
    void Layout() override;
    void Paint(Canvas& canvas) override;
    TKvEqNode* Clone() override;
    void WriteMarkup(QStringList& lines, int level) override;
    QString WriteText() override;
    QString GetKeyword() override { return QStringLiteral("INTEGRAL"); }
    const char* ClassName() const override { return "TKvEqIntegral"; }

    // Two empty limit rows are removed, so the node is the bare sign.
    void DropEmptyLimits();

    int SignHeight = 0;
    int SignLeading = 0;
    int SignWidth = 0;
    int SignGlyphHeight = 0;
    bool EntityForm = false;
    bool Contour = false;
};

// Writes the limits form of an integral or a sum: @KEY{lower;upper}, @KEY{;} without rows.
QString WriteLimitsText(TKvEqComposite& node);

} // namespace rir
