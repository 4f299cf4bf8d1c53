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
    TKvEqRow* AsRow() final { return this; }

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
    // The margin in pixels: how far right of the row's left edge its content starts.
    int MarginPixels() { return PercentOfEm(Margin); }
    // The width of what the row draws from there: its children, or the empty slot's box.
    int ContentWidth();
    // How far right of the row's left edge what it draws reaches: the margin and the content.
    int DrawnWidth() { return eqint::add(MarginPixels(), ContentWidth()); }
    // Places the row in its parent so that its content starts at (x, y).
    void PlaceContent(int x, int y) { SetPosition(eqint::sub(x, MarginPixels()), y); }

    // Normalisation steps, run at the start of every measurement.
    void FlattenRows();
    void MergeTextRuns();
    void Retokenise();
    void PairBrackets();

    // Set while a range operation runs: measuring then does not merge text runs.
    bool NoMerge = false;

    // ---- caret and editing ----
    // Caret indices run from 0 to GetCaretLength: a text run covers one index per character,
    // every other child one index. Requests come in as caret events; the row answers by
    // writing the row, index, anchor and select flag at which the caret stands afterwards.

    // The last child with a positive caret length that starts at or before the index; -1 for
    // an empty row.
    int NodeIndexAtCaret(int index);
    QRect GetCaretRect(int index) override;
    int CaretIndexAt(int x, int y) override;
    QRect GetRangeRect(int from, int to) override;
    void HandleCaretEvent(TKvEqCaretEvent& event);
    void CaretLeft(TKvEqCaretEvent& event);
    void CaretRight(TKvEqCaretEvent& event);
    void CaretUp(TKvEqCaretEvent& event);
    void CaretDown(TKvEqCaretEvent& event);
    void CaretHome(TKvEqCaretEvent& event);
    void CaretEnd(TKvEqCaretEvent& event);
    void NextSlot(TKvEqCaretEvent& event);
    void PrevSlot(TKvEqCaretEvent& event);
    void CaretLeftOutOf(TKvEqNode* child, TKvEqCaretEvent& event) override;
    void CaretRightOutOf(TKvEqNode* child, TKvEqCaretEvent& event) override;
    // Inserts the node the document makes for the typed character; the event's row is none
    // when there is no such node.
    void TypeChar(TKvEqCharEvent& event);
    // Inserts the nodes at a caret index; returns the first.
    TKvEqNode* InsertNodes(TKvEqOwnedNodes nodes, int index) override;
    // Deletes between the event's caret and anchor, or selects what a deletion would remove
    // first (an input slot, or the structure around an argument row).
    void DeleteRange(TKvEqCaretEvent& event) override;
    // Deletes the unit after the caret (caret = anchor).
    void DeleteForward(TKvEqCaretEvent& event);
    // Unlinks the nodes between two caret indices, text runs split at the ends.
    TKvEqOwnedNodes ExtractRange(int from, int to);
    // Puts the nodes in place of the range between caret and anchor and hands the range to
    // nodes[wrapIndex] (a row is replaced by it, a structure takes it into its first row);
    // returns the node into which the caret goes next.
    TKvEqNode* WrapRange(TKvEqOwnedNodes nodes, int wrapIndex, int caret, int anchor);
    // The child that ends at or holds the index; none in an empty row.
    TKvEqNode* NodeBeforeCaret(int index);
    // The index of the next (ckNextSlot) or previous (ckPrevSlot) child of the list after or
    // before child n that is an input slot (a row with a margin), or -1.
    static int FindSlot(TKvEqList* list, int n, TKvEqCaretKind direction);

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

    // Selects this row's outermost structure that stands in a row (Backspace at the start of an
    // argument); nothing at the root.
    void SelectEnclosingStructure(TKvEqCaretEvent& event);
    void CaretVertical(TKvEqCaretEvent& event, bool up);
    // From the end (or start) of the row to the next (or previous) input slot of the parent,
    // else out of the row.
    void SlotBeyondRow(TKvEqCaretEvent& event, TKvEqCaretKind direction);
    // The absolute left edge of a child.
    static int AbsoluteLeft(TKvEqNode* node);

    std::vector<int> CaretStops;
    int Margin = 15;
};

} // namespace rir
