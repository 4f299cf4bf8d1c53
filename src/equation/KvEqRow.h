// The horizontal line of an equation. A row keeps its children in normal form (no nested
// non-empty rows, one text node per token, brackets paired) each time it is measured, lays
// them out on one baseline with exponents raised and indices lowered, and records the caret
// stops of its children. An empty row with a parent is an input slot, drawn as a box.
#pragma once

#include "equation/KvEqList.h"

namespace rir {

class TKvEqRow : public TKvEqList {
public:
    // Margin is the left margin in percent of the em; every row has 15, a row made with 0 is
    // not an input slot.
    explicit TKvEqRow(int margin = 15) : Margin(margin) {}

    TKvEqMetrics CalcMetrics() override;
    void Layout() override;
    void Paint(Canvas& canvas) override;
    void Invalidate() override;
    void InvalidateUp() override;
    bool ContainsPoint(int x, int y) override;
    TKvEqNode* HitTest(int x, int y) override;
    TKvEqNodePtr Clone() override;
    TKvEqRow* FirstCaretTarget() override { return this; }
    TKvEqRow* LastCaretTarget() override { return this; }
    void GetEnterPosition(TKvEqRow*& row, int& index) override;
    bool IsComplete() override;
    bool IsInteger() override;
    bool IsNumber() override;
    int GetCaretLength() override;
    QString WriteText() override;
    void WriteMarkup(QStringList& lines, int level) override;
    const char* ClassName() const override { return "TKvEqRow"; }

    // Entry i of the caret stops (measuring first); 0 for i < 0.
    int CaretStop(int i);
    bool HasMargin() const { return Margin > 0; }
    int GetMargin() const { return Margin; }

    // Normalisation steps, run at the start of every measurement.
    void FlattenRows();
    void MergeTextRuns();
    void Retokenise();
    void PairBrackets();

    // Set while a range operation runs: measuring then does not merge text runs.
    bool NoMerge = false;

protected:
    // The height of a child's top above the row's baseline, and the depth it adds below it,
    // given the raise of the node before it.
    struct Raise {
        int raise;
        int descent;
    };
    static Raise RaiseOf(TKvEqNode* child, int prev);
    int BaseAscent();

    void BuildCaretStops();

    std::vector<int> CaretStops;
    int CaretHint = 0;
    int Margin = 15;
};

} // namespace rir
