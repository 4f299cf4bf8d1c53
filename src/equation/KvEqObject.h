// The place of an embedded answer control inside an equation, written @INPUT{name}. Until a
// control is hosted here the node shows its name in an empty-box frame padded by a quarter em
// on each side.
#pragma once

#include "equation/KvEqNode.h"

namespace rir {

class TKvEqObject : public TKvEqNode {
public:
    explicit TKvEqObject(const QString& name);

    TKvEqMetrics CalcMetrics() override;
    void Layout() override {}
    void Paint(Canvas& canvas) override;
    void DeleteRange(TKvEqCaretEvent& event) override;
    bool IsEmpty() override { return ObjectName.isEmpty(); }
    TKvEqNodePtr Clone() override { return std::make_unique<TKvEqObject>(ObjectName); }
    QString WriteText() override;
    void WriteMarkup(QStringList& lines, int level) override;
    const char* ClassName() const override { return "TKvEqObject"; }

    const QString& GetObjectName() const { return ObjectName; }
    // Stores the name and invalidates upwards when it changed.
    void SetObjectName(const QString& name);

    // Horizontal padding of the name box, percent of the em.
    int Padding = 25;

private:
    QString ObjectName;
};

} // namespace rir
