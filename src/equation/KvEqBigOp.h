// The big operators with limits: a sign (the integral or the summation sign) either alone,
// written as its entity, or followed by a lower and an upper limit row (@KEY{lower;upper}).
#pragma once

#include "equation/KvEqStack.h"

namespace rir {

class TKvEqBigOp : public TKvEqStack {
public:
    TKvEqMetrics CalcMetrics() override;
    void Layout() override;
    void Paint(Canvas& canvas) override;
    QString WriteText() override;
    void WriteMarkup(QStringList& lines, int level) override;

    // Two empty limit rows are removed, so the node is the bare sign.
    void DropEmptyLimits();

    int SignHeight = 0;
    int SignLeading = 0;
    int SignWidth = 0;
    int SignGlyphHeight = 0;
    bool EntityForm = false;

protected:
    explicit TKvEqBigOp(bool entityForm) : EntityForm(entityForm) {}
    // The sign drawn, the entity of the bare sign, and the markup tag.
    virtual QChar SignChar() const = 0;
    virtual QString EntityText() const = 0;
    virtual QString MarkupTag() const = 0;
};

} // namespace rir
