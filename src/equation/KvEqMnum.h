// A mixed number (whole part, numerator, denominator) as one node; documents read it so only
// in authoring mode, where it is marked with a light grey background.
#pragma once

#include "equation/KvEqStack.h"

namespace rir {

class TKvEqMnum : public TKvEqStack {
public:
    TKvEqMnum() : TKvEqMnum(nullptr, nullptr, nullptr) {}
    TKvEqMnum(TKvEqRowPtr whole, TKvEqRowPtr numerator, TKvEqRowPtr denominator);

    TKvEqMetrics CalcMetrics() override;
    void Layout() override;
    void Paint(Canvas& canvas) override;
    void Draw(Canvas& canvas) override;
    void PaintChildren(Canvas& canvas) override;
    TKvEqNodePtr Clone() override { return CloneRowsInto(std::make_unique<TKvEqMnum>()); }
    void WriteMarkup(QStringList& lines, int level) override;
    QString GetKeyword() override { return QStringLiteral("MNUM"); }
    const char* ClassName() const override { return "TKvEqMnum"; }

    bool IsHidden() const { return m_hidden; }
    int Axis = 0;

private:
    bool m_hidden = false;
};

} // namespace rir
