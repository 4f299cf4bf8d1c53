// The big operators with limits: a sign (the integral or the summation sign) either alone,
// written as its entity, or followed by a lower and an upper limit row (@KEY{lower;upper}).
#pragma once

#include "equation/KvEqStack.h"

namespace rir {

class TKvEqBigOp : public TKvEqStack {
public:
    TKvEqMetrics CalcMetrics() override;
    void Layout() override;
    QString WriteText() override;
    void WriteMarkup(QStringList& lines, int level) override;

    // Two empty limit rows are removed, so the node is the bare sign.
    void DropEmptyLimits();

    int SignHeight = 0;
    int SignLeading = 0;
    int SignWidth = 0;
    int SignGlyphHeight = 0;
    bool EntityForm = false;

    // The lower and upper limit rows, none for the bare sign.
    TKvEqRow* LowerRow() const { return GetCount() >= 2 ? GetRow(0) : nullptr; }
    TKvEqRow* UpperRow() const { return GetCount() >= 2 ? GetRow(1) : nullptr; }
    // The font the sign is drawn in: the node's font in the "Symbol" face, at its own size for
    // the integral and one and a half times the size for the sum.
    virtual Font SignFont() = 0;

protected:
    explicit TKvEqBigOp(bool entityForm) : EntityForm(entityForm) {}
    // Height of the limit row, 0 without limits.
    int UpperHeight() { return UpperRow() ? UpperRow()->GetHeight() : 0; }
    int LowerHeight() { return LowerRow() ? LowerRow()->GetHeight() : 0; }
    // The Symbol-font byte measured for the sign, and the room kept for it from the sign
    // font's text metrics.
    virtual QChar SignChar() const = 0;
    virtual int SignHeightOf(const TextMetrics& tm) const = 0;
    virtual QString EntityText() const = 0;
    virtual QString MarkupTag() const = 0;
};

} // namespace rir
