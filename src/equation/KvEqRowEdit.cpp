// The row side of editing: caret stops and geometry, the eight caret moves, typing, deletion,
// range extraction and the wrapping of a range into a new structure.
#include "equation/KvEqComposite.h"
#include "equation/KvEqDocument.h"
#include "equation/KvEqOp.h"
#include "equation/KvEqRow.h"
#include "equation/KvEqStack.h"
#include "equation/KvEqSubScript.h"
#include "equation/KvEqUtils.h"

#include <QScopedValueRollback>
#include <algorithm>

namespace rir {

namespace {

bool IsList(TKvEqNode* node)
{
    // True for any node with a list side, rows included; a null node is not a list.
    return node && node->AsList() != nullptr;
}

bool IsSlot(TKvEqNode* node)
{
    // Any row with a positive margin counts as a slot here, whether it is empty or not.
    auto* row = dynamic_cast<TKvEqRow*>(node);
    return row && row->HasMargin();
}

// Places the caret at an index of a row (anchor with it unless selecting).
void PlaceCaret(TKvEqCaretEvent& event, TKvEqRow* row, int index)
{
    event.Row = row;
    event.Caret = index;
    // While selecting, the anchor stays where the selection began.
    if (!event.Select)
        event.Anchor = index;
}

} // namespace

int TKvEqRow::AbsoluteLeft(TKvEqNode* node)
{
    int x = 0, y = 0;
    // Only the x of the absolute position is kept.
    node->GetAbsolutePosition(x, y);
    return x;
}

int TKvEqRow::NodeIndexAtCaret(int index)
{
    const int count = GetCount();
    if (count == 0)
        return -1;
    GetMetrics();
    // The stops are rebuilt if their count no longer matches the children, so the search never
    // reads past the vector.
    if (CaretStops.size() != std::size_t(count) + 1)
        BuildCaretStops();
    // The last stop at or below the index, then back over children without caret stops.
    int i = int(std::upper_bound(CaretStops.begin(), CaretStops.begin() + count, index) - CaretStops.begin()) - 1;
    i = std::clamp(i, 0, count - 1);
    while (i > 0 && CaretStop(i + 1) == CaretStop(i))
        --i;
    return i;
}

QRect TKvEqRow::GetCaretRect(int index)
{
    EnsureLayout();
    int x = 0, y = 0;
    GetAbsolutePosition(x, y);
    if (GetCount() == 0)
        return QRect(x + PercentOfEm(Margin) + 1, y + 1, 1, std::max(GetHeight() - 2, 1));
    // The content starts one margin right of the row's edge, and the width leaves the margin
    // out: the end of the row is right after its last child.
    if (index >= GetCaretLength())
        return QRect(x + DrawnWidth(), y, 1, GetHeight());
    const int i = NodeIndexAtCaret(index);
    TKvEqNode* child = GetChild(i);
    const int stop = CaretStop(i);
    // Strictly inside a child, the child draws the caret at the offset from its stop.
    if (index != stop)
        return child->GetCaretRect(index - stop);
    // At a child's stop the caret hugs the end of the leaf before it.
    TKvEqNode* before = i > 0 ? GetChild(i - 1) : nullptr;
    if (before && !IsList(before))
        return before->GetCaretRect(before->GetCaretLength());
    // A superscript's own box is not used: the caret goes to the end of the list before it, or to
    // the row's left edge when the superscript comes first.
    if (dynamic_cast<TKvEqSuperScript*>(child)) {
        if (before)
            return before->GetCaretRect(before->GetCaretLength());
        return QRect(x - 1, y, 1, GetHeight());
    }
    int cx = 0, cy = 0;
    child->GetAbsolutePosition(cx, cy);
    // Otherwise the caret stands one pixel left of the child and is as tall as the child.
    return QRect(cx - 1, cy, 1, child->GetHeight());
}

int TKvEqRow::CaretIndexAt(int x, int y)
{
    const int count = GetCount();
    if (count == 0)
        return 0;
    EnsureLayout();
    int i = count - 1;
    // Left of the first child picks child 0. Otherwise the scan takes the rightmost child whose
    // span holds x, so the later child wins at a shared edge. An x right of the last child, or in
    // a gap between children, keeps the last child.
    if (x < AbsoluteLeft(GetChild(0))) {
        i = 0;
    } else {
        TKvEqNode* last = GetChild(count - 1);
        if (x <= AbsoluteLeft(last) + last->GetWidth())
            for (int k = count - 1; k >= 0; --k) {
                const int left = AbsoluteLeft(GetChild(k));
                if (x >= left && x <= left + GetChild(k)->GetWidth()) {
                    i = k;
                    break;
                }
            }
    }
    // The child's own index for x is offset by its stop into the row's indices.
    return GetChild(i)->CaretIndexAt(x, y) + CaretStop(i);
}

QRect TKvEqRow::GetRangeRect(int from, int to)
{
    EnsureLayout();
    // An empty row's whole box is the range.
    if (GetCount() == 0) {
        int x = 0, y = 0;
        GetAbsolutePosition(x, y);
        return QRect(x, y, GetWidth(), GetHeight());
    }
    const int lo = std::min(from, to), hi = std::max(from, to);
    const int i1 = NodeIndexAtCaret(lo), i2 = NodeIndexAtCaret(hi);
    QRect out;
    for (int i = i1; i <= i2; ++i) {
        const int s = CaretStop(i), e = CaretStop(i + 1);
        // Each child between the ends gives the rect of its clipped part in its own caret indices,
        // and a child the range only touches at an edge adds nothing. With stops 0, 3, 5 and the
        // range 2 to 4, child 0 gives 2 to 3 and child 1 gives 0 to 1.
        const int a = std::max(lo, s) - s, b = std::min(hi, e) - s;
        if (a < b)
            out = out.united(GetChild(i)->GetRangeRect(a, b));
    }
    return out;
}

void TKvEqRow::HandleCaretEvent(TKvEqCaretEvent& event)
{
    switch (event.Kind) {
    case ckLeft: CaretLeft(event); break;
    case ckRight: CaretRight(event); break;
    case ckUp: CaretUp(event); break;
    case ckDown: CaretDown(event); break;
    case ckHome: CaretHome(event); break;
    case ckEnd: CaretEnd(event); break;
    case ckNextSlot: NextSlot(event); break;
    case ckPrevSlot: PrevSlot(event); break;
    // Other caret kinds leave the event unchanged.
    default: break;
    }
}

void TKvEqRow::CaretLeft(TKvEqCaretEvent& event)
{
    const int c = event.Caret;
    // With Select set, the caret steps one index left within this row and does not enter children.
    if (event.Select && c >= 1) {
        PlaceCaret(event, this, c - 1);
        return;
    }
    // At index 0, or in an empty row, the parent decides where the caret goes as it leaves; in the
    // root nothing moves.
    if (c < 1 || GetCount() == 0) {
        if (Parent())
            Parent()->CaretLeftOutOf(this, event);
        return;
    }
    const int total = GetCaretLength();
    const int i = NodeIndexAtCaret(c);
    // At a child's stop, or at the row's end, the caret enters the list before it at its end. A
    // leaf has no caret target, so it is stepped over by one index.
    if (c == CaretStop(i) || c == total) {
        TKvEqNode* before = c == total ? GetChild(i) : GetChild(i - 1);
        if (TKvEqRow* target = before->LastCaretTarget()) {
            PlaceCaret(event, target, target->GetCaretLength());
            return;
        }
    }
    PlaceCaret(event, this, c - 1);
}

void TKvEqRow::CaretRight(TKvEqCaretEvent& event)
{
    const int c = event.Caret;
    const int total = GetCaretLength();
    const bool empty = GetCount() == 0;
    // With Select set, the caret steps one index right within this row.
    if (event.Select && c < total && !empty) {
        PlaceCaret(event, this, c + 1);
        return;
    }
    if (c >= total || empty) {
        if (Parent())
            Parent()->CaretRightOutOf(this, event);
        return;
    }
    const int i = NodeIndexAtCaret(c);
    // At a child's stop the caret enters that child's first row at 0; otherwise, or for a leaf, it
    // moves one index right.
    if (c == CaretStop(i))
        if (TKvEqRow* target = GetChild(i)->FirstCaretTarget()) {
            PlaceCaret(event, target, 0);
            return;
        }
    PlaceCaret(event, this, c + 1);
}

void TKvEqRow::CaretVertical(TKvEqCaretEvent& event, bool up)
{
    const QRect caret = GetCaretRect(event.Caret);
    constexpr int kStraddles = 100000;
    // Up looks only at superscripts and down only at subscripts. The distance is the gap from the
    // caret's x to the child's nearer edge, and the nearest child is taken.
    int best = kStraddles;
    TKvEqRow* target = nullptr;
    for (TKvEqNode* child : Children()) {
        const bool sub = dynamic_cast<TKvEqSubScript*>(child) != nullptr;
        const bool super = !sub && dynamic_cast<TKvEqSuperScript*>(child) != nullptr;
        if (up ? !super : !sub)
            continue;
        const int left = AbsoluteLeft(child), right = left + child->GetWidth();
        int d = kStraddles;
        if (left >= caret.left())
            d = left - caret.left();
        else if (right <= caret.left())
            d = caret.left() - right;
        if (d < best) {
            best = d;
            target = child->FirstCaretTarget();
        }
    }
    // With no script in that direction, a row inside a stack moves to the row above or below it;
    // otherwise the caret stays where it is.
    if (!target)
        if (auto* stack = dynamic_cast<TKvEqStack*>(Parent())) {
            const int index = stack->IndexOf(this);
            target = up ? stack->RowAbove(index) : stack->RowBelow(index);
        }
    if (!target)
        return;
    int tx = 0, ty = 0;
    target->GetAbsolutePosition(tx, ty);
    // The new index is the target row's index at the caret's x.
    PlaceCaret(event, target, target->CaretIndexAt(caret.left(), ty));
}

void TKvEqRow::CaretUp(TKvEqCaretEvent& event)
{
    CaretVertical(event, true);
}

void TKvEqRow::CaretDown(TKvEqCaretEvent& event)
{
    CaretVertical(event, false);
}

void TKvEqRow::CaretHome(TKvEqCaretEvent& event)
{
    // At the start of a nested row the caret first leaves through the parent; it then goes to
    // index 0 of the row the event names afterwards, or of this row if none.
    if (event.Caret < 1 && Parent())
        Parent()->CaretLeftOutOf(this, event);
    PlaceCaret(event, event.Row ? event.Row : this, 0);
}

void TKvEqRow::CaretEnd(TKvEqCaretEvent& event)
{
    const int total = GetCaretLength();
    // Before the end, or in the root, the caret goes to this row's end. At the end of a nested row
    // it moves right out of the row and then to the end of the row it reached.
    if (event.Caret < total || !Parent()) {
        PlaceCaret(event, this, total);
        return;
    }
    Parent()->CaretRightOutOf(this, event);
    TKvEqRow* row = event.Row ? event.Row : this;
    PlaceCaret(event, row, row->GetCaretLength());
}

int TKvEqRow::FindSlot(TKvEqList* list, int n, TKvEqCaretKind direction)
{
    const int count = list->GetCount();
    // n is clamped to 0 to count, and the search starts one past it, so child n itself is never
    // returned. With slots at 1 and 4 and n = 1, the next slot is 4 and there is no previous one
    // (-1).
    n = std::clamp(n, 0, count);
    if (direction == ckNextSlot) {
        for (int k = n + 1; k < count; ++k)
            if (IsSlot(list->GetChild(k)))
                return k;
    } else {
        for (int k = n - 1; k >= 0; --k)
            if (IsSlot(list->GetChild(k)))
                return k;
    }
    return -1;
}

void TKvEqRow::SlotBeyondRow(TKvEqCaretEvent& event, TKvEqCaretKind direction)
{
    TKvEqList* parent = Parent();
    if (!parent)
        return;
    // The search starts from this row's own index among the parent's children. Without a slot, the
    // caret leaves through the parent in the same direction; in the root nothing moves.
    const int slot = FindSlot(parent, parent->IndexOf(this), direction);
    if (slot >= 0)
        PlaceCaret(event, parent->GetChild(slot)->FirstCaretTarget(), 0);
    else if (direction == ckNextSlot)
        parent->CaretRightOutOf(this, event);
    else
        parent->CaretLeftOutOf(this, event);
}

void TKvEqRow::NextSlot(TKvEqCaretEvent& event)
{
    const int c = event.Caret;
    if (c >= GetCaretLength() || GetCount() == 0) {
        SlotBeyondRow(event, ckNextSlot);
        return;
    }
    const int i = NodeIndexAtCaret(c);
    TKvEqNode* child = GetChild(i);
    // A slot under the caret is entered first, then the next slot among this row's children after
    // it.
    if (IsSlot(child)) {
        PlaceCaret(event, static_cast<TKvEqRow*>(child), 0);
        return;
    }
    const int slot = FindSlot(this, i, ckNextSlot);
    if (slot >= 0) {
        PlaceCaret(event, static_cast<TKvEqRow*>(GetChild(slot)), 0);
        return;
    }
    // Failing a slot, the caret enters a list at its stop, or else jumps to the end of the current
    // child.
    if (c == CaretStop(i) && IsList(child))
        if (TKvEqRow* target = child->FirstCaretTarget()) {
            PlaceCaret(event, target, 0);
            return;
        }
    PlaceCaret(event, this, CaretStop(i + 1));
}

void TKvEqRow::PrevSlot(TKvEqCaretEvent& event)
{
    const int c = event.Caret;
    auto enterAtEnd = [&event](TKvEqNode* node) {
        TKvEqRow* target = node->LastCaretTarget();
        if (!target)
            return false;
        PlaceCaret(event, target, target->GetCaretLength());
        return true;
    };
    if (c <= 0 || GetCount() == 0) {
        SlotBeyondRow(event, ckPrevSlot);
        return;
    }
    const int i = NodeIndexAtCaret(c);
    TKvEqNode* child = GetChild(i);
    const int stop = CaretStop(i);
    // Inside a child the caret goes to a previous slot in this row, else to the end of the child
    // if it is a list, else to the child's start.
    if (c > stop) {
        const int slot = FindSlot(this, i, ckPrevSlot);
        if (slot >= 0)
            PlaceCaret(event, static_cast<TKvEqRow*>(GetChild(slot)), 0);
        else if (!(IsList(child) && enterAtEnd(child)))
            PlaceCaret(event, this, stop);
        return;
    }
    // At child 0's stop the caret leaves through the parent.
    if (i == 0) {
        if (Parent())
            Parent()->CaretLeftOutOf(this, event);
        return;
    }
    // At a later stop the caret goes to a previous slot, else to the end of the list before, else
    // to the previous child's stop.
    const int slot = FindSlot(this, i, ckPrevSlot);
    if (slot >= 0)
        PlaceCaret(event, static_cast<TKvEqRow*>(GetChild(slot)), 0);
    else if (!(IsList(GetChild(i - 1)) && enterAtEnd(GetChild(i - 1))))
        PlaceCaret(event, this, CaretStop(i - 1));
}

void TKvEqRow::CaretLeftOutOf(TKvEqNode* child, TKvEqCaretEvent& event)
{
    const int i = IndexOf(child);
    // A child not found in this row leaves the event unchanged.
    if (i < 0)
        return;
    // While selecting, the whole child becomes the selection, with the caret at its start and the
    // anchor at its end.
    if (event.Select) {
        event.Row = this;
        event.Caret = CaretStop(i);
        event.Anchor = CaretStop(i + 1);
        return;
    }
    // Otherwise a row just before the child is entered at its start, or else the caret stands at
    // the child's stop.
    if (i > 0)
        if (auto* nested = dynamic_cast<TKvEqRow*>(GetChild(i - 1))) {
            PlaceCaret(event, nested, 0);
            return;
        }
    PlaceCaret(event, this, CaretStop(i));
}

void TKvEqRow::CaretRightOutOf(TKvEqNode* child, TKvEqCaretEvent& event)
{
    const int i = IndexOf(child);
    if (i < 0)
        return;
    // While selecting, the whole child becomes the selection, with the caret after it and the
    // anchor at its start.
    if (event.Select) {
        event.Row = this;
        event.Caret = CaretStop(i + 1);
        event.Anchor = CaretStop(i);
        return;
    }
    // Leaving the last child puts the caret at the row's end, and a following row is entered at
    // its start.
    if (i + 1 >= GetCount()) {
        PlaceCaret(event, this, GetCaretLength());
        return;
    }
    TKvEqNode* next = GetChild(i + 1);
    if (auto* nested = dynamic_cast<TKvEqRow*>(next)) {
        PlaceCaret(event, nested, 0);
        return;
    }
    // A row leaving into a structure enters the structure's first row; otherwise the caret stands
    // after the child.
    if (dynamic_cast<TKvEqRow*>(child) && dynamic_cast<TKvEqComposite*>(next))
        if (TKvEqRow* target = next->FirstCaretTarget()) {
            PlaceCaret(event, target, 0);
            return;
        }
    PlaceCaret(event, this, CaretStop(i + 1));
}

void TKvEqRow::TypeChar(TKvEqCharEvent& event)
{
    const int c = event.Caret;
    const int count = GetCount();
    // "<" or ">" followed by "=" become one less-or-equal or greater-or-equal.
    if (event.Char == u'=' && count > 0) {
        // The check looks at the child before the caret. NodeIndexAtCaret gives the child at the
        // caret, so except at the row's end the index steps back one. The merge happens only when
        // the caret sits one index past that operator's stop.
        int i = NodeIndexAtCaret(c);
        if (c != GetCaretLength() && i > 0)
            --i;
        auto* op = dynamic_cast<TKvEqOp*>(GetChild(i));
        if (op && (op->Code == opLess || op->Code == opGreater) && c - CaretStop(i) == 1) {
            op->SetCode(op->Code == opLess ? opLessEqual : opGreaterEqual);
            event.Row = this;
            return;
        }
    }
    TKvEqDocument* doc = GetDocument();
    TKvEqNodePtr node = doc ? doc->CreateNodeForChar(event.Char) : nullptr;
    // With no node for the character, the event's row is cleared to report that nothing was typed.
    if (!node) {
        event.Row = nullptr;
        return;
    }
    if (count == 0) {
        if (auto* parent = dynamic_cast<TKvEqRow*>(Parent())) {
            // Typing into an input slot of a row: the slot merges into the row when it is
            // measured next, so the caret goes after the slot there.
            event.Row = parent;
            event.Caret = parent->CaretStop(parent->IndexOf(this)) + 1;
        } else {
            // In an empty root row the caret goes after the new node.
            event.Row = this;
            event.Caret = c + 1;
        }
        Add(std::move(node));
        return;
    }
    const int i = NodeIndexAtCaret(c);
    TKvEqNode* child = GetChild(i);
    event.Row = this;
    // A non-row child under the caret takes the node at its offset from the stop, and the caret
    // advances one index.
    if (!dynamic_cast<TKvEqRow*>(child)) {
        TKvEqOwnedNodes nodes;
        nodes.push_back(std::move(node));
        child->InsertNodes(std::move(nodes), c - CaretStop(i));
        event.Caret = c + 1;
        return;
    }
    // A row under the caret sends the insertion through this row, and the caret advances by the
    // new node's caret length.
    const int length = node->GetCaretLength();
    TKvEqOwnedNodes nodes;
    nodes.push_back(std::move(node));
    InsertNodes(std::move(nodes), c);
    event.Caret = c + length;
}

TKvEqNode* TKvEqRow::InsertNodes(TKvEqOwnedNodes nodes, int index)
{
    // An empty list inserts nothing and returns null.
    TKvEqNode* first = nodes.empty() ? nullptr : nodes.front().get();
    if (!first)
        return nullptr;
    if (GetCount() == 0) {
        AddNodes(std::move(nodes));
        return first;
    }
    const int i = NodeIndexAtCaret(index);
    const int stop = CaretStop(i);
    // At a child's stop the nodes go in ahead of that child, in order. Otherwise the child inserts
    // them at its own offset. An index at the row's end therefore goes to the last child with a
    // caret length, at its end.
    if (index == stop) {
        for (std::size_t k = 0; k < nodes.size(); ++k)
            InsertAt(std::move(nodes[k]), i + int(k));
    } else {
        GetChild(i)->InsertNodes(std::move(nodes), index - stop);
    }
    return first;
}

void TKvEqRow::SelectEnclosingStructure(TKvEqCaretEvent& event)
{
    TKvEqNode* node = this;
    // The climb stops at the first node (this row or an ancestor) whose parent is a row, and that
    // node is selected as its one caret index in that row.
    while (node->Parent() && !dynamic_cast<TKvEqRow*>(node->Parent()))
        node = node->Parent();
    auto* row = dynamic_cast<TKvEqRow*>(node->Parent());
    if (!row)
        return; // the root: nothing encloses it
    const int stop = row->CaretStop(row->IndexOf(node));
    event.Row = row;
    event.Anchor = stop;
    event.Caret = stop + 1;
    event.Select = true;
}

void TKvEqRow::DeleteRange(TKvEqCaretEvent& event)
{
    if (auto* parent = dynamic_cast<TKvEqRow*>(Parent())) {
        // An input slot is selected first; a second deletion removes it as one node.
        const int stop = parent->CaretStop(parent->IndexOf(this));
        // This happens for any row whose parent is a row, whatever the range.
        event.Row = parent;
        event.Anchor = stop;
        event.Caret = stop + 1;
        event.Select = true;
        return;
    }
    const int lo = std::min(event.Caret, event.Anchor), hi = std::max(event.Caret, event.Anchor);
    // An empty range deletes forward from the caret.
    if (lo == hi) {
        DeleteForward(event);
        return;
    }
    // A negative end selects the enclosing structure instead of deleting.
    if (lo < 0) {
        SelectEnclosingStructure(event);
        return;
    }
    if (GetCount() == 0)
        return;
    const int i1 = NodeIndexAtCaret(lo), i2 = NodeIndexAtCaret(hi);
    // The children and their stops are taken before anything changes: measuring the row again
    // in between would normalise it and free or move the children.
    struct Part {
        TKvEqNode* child;
        int s, e;
        bool last;
    };
    std::vector<Part> parts;
    for (int i = i1; i <= i2; ++i)
        parts.push_back({GetChild(i), CaretStop(i), CaretStop(i + 1), i == i2});
    TKvEqNodeList doomed;
    for (const Part& p : parts) {
        // Children wholly inside the range and with a caret length are removed whole. Others
        // delete their own clipped part and go when left empty. The last child is skipped when the
        // range only reaches its stop. With stops 0, 3, 5, 8 and the range 2 to 5, child 0 deletes
        // 2 to 3, child 1 goes whole and child 2 is untouched.
        if (p.s >= lo && p.e <= hi && p.e > p.s) {
            doomed.push_back(p.child);
        } else if (!(p.last && p.s == hi)) {
            TKvEqCaretEvent part(event.Kind, std::max(lo, p.s) - p.s, std::min(hi, p.e) - p.s, this);
            p.child->DeleteRange(part);
            if (p.child->IsEmpty())
                doomed.push_back(p.child);
        }
    }
    for (TKvEqNode* node : doomed)
        Remove(node);
    event.Row = this;
    // The caret and the anchor both close onto the start of the range.
    event.Caret = event.Anchor = lo;
}

void TKvEqRow::DeleteForward(TKvEqCaretEvent& event)
{
    const int c = event.Caret;
    // At or past the row's end nothing is deleted.
    if (c >= GetCaretLength())
        return;
    if (c < 0) {
        SelectEnclosingStructure(event);
        return;
    }
    // An empty row in a structure is not removed here: the structure is asked to move the caret
    // right out of it with Select set.
    if (GetCount() == 0) {
        if (auto* structure = dynamic_cast<TKvEqComposite*>(Parent())) {
            event.Select = true;
            structure->CaretRightOutOf(this, event);
        }
        return;
    }
    const int i = NodeIndexAtCaret(c);
    TKvEqNode* child = GetChild(i);
    const int stop = CaretStop(i);
    // The child under the caret deletes from its own offset, and the anchor is passed relative to
    // the same stop.
    TKvEqCaretEvent part(event.Kind, c - stop, event.Anchor - stop, this);
    child->DeleteRange(part);
    event.Row = this;
    if (child->IsEmpty())
        Remove(child);
    if (part.Select) {
        // A structure asks to be selected before it is deleted.
        event.Select = true;
        // The caret moves one past c, so the unit after it becomes the selection.
        if (c < GetCaretLength())
            event.Caret = c + 1;
    }
}

TKvEqOwnedNodes TKvEqRow::ExtractRange(int from, int to)
{
    const int lo = std::min(from, to), hi = std::max(from, to);
    // NoMerge stays set while the ends are split, so measuring in between does not join the pieces
    // again; it is restored on return.
    QScopedValueRollback<bool> noMerge(NoMerge, true);
    TKvEqOwnedNodes out;
    if (GetCount() == 0)
        return out;
    for (const int end : {hi, lo}) {
        // An end at 0 or at the row's end needs no split.
        if (end <= 0 || end >= GetCaretLength())
            continue;
        const int i = NodeIndexAtCaret(end);
        GetChild(i)->SplitAt(end - CaretStop(i));
    }
    const int total = GetCaretLength();
    // After the splits the range is whole children from i1 to i2, taken out one at a time at i1 as
    // the rest move down. For a text "abcd" and the range 1 to 3, the splits at 3 and 1 give "a",
    // "bc", "d", and "bc" is extracted.
    const int i1 = lo >= total ? GetCount() : NodeIndexAtCaret(lo);
    const int i2 = hi >= total ? GetCount() : NodeIndexAtCaret(hi);
    for (int k = i1; k < i2; ++k)
        out.push_back(ExtractAt(i1));
    return out;
}

TKvEqNode* TKvEqRow::WrapRange(TKvEqOwnedNodes nodes, int wrapIndex, int caret, int anchor)
{
    // A wrap index outside the nodes does nothing and returns null.
    if (wrapIndex < 0 || std::size_t(wrapIndex) >= nodes.size())
        return nullptr;
    QScopedValueRollback<bool> noMerge(NoMerge, true);
    const int lo = std::min(caret, anchor);
    TKvEqOwnedNodes range = ExtractRange(caret, anchor);
    int at = 0;
    // The range is taken out first. The new nodes then go in where it began: at the row's end, at
    // a child's stop, or after the child that holds lo.
    if (GetCount() > 0) {
        if (lo >= GetCaretLength()) {
            at = GetCount();
        } else {
            const int i = NodeIndexAtCaret(lo);
            at = lo == CaretStop(i) ? i : i + 1;
        }
    }
    TKvEqNodeList placed;
    for (std::size_t k = 0; k < nodes.size(); ++k)
        placed.push_back(InsertAt(std::move(nodes[k]), at + int(k)));
    TKvEqNode* wrap = placed[std::size_t(wrapIndex)];
    if (auto* row = dynamic_cast<TKvEqRow*>(wrap)) {
        // The range takes the place of the row.
        const int index = IndexOf(row);
        const int moved = int(range.size());
        for (int k = 0; k < moved; ++k)
            InsertAt(std::move(range[std::size_t(k)]), index + k);
        Remove(row);
        // The caret goes next to the new node after the wrap row, else to the child now at the
        // insertion point.
        if (std::size_t(wrapIndex) + 1 < placed.size())
            return placed[std::size_t(wrapIndex) + 1];
        return at < GetCount() ? GetChild(at) : nullptr;
    }
    // A list takes the whole range through WrapNodes.
    if (auto* list = wrap ? wrap->AsList() : nullptr)
        list->WrapNodes(std::move(range));
    return wrap;
}

TKvEqNode* TKvEqRow::NodeBeforeCaret(int index)
{
    if (GetCount() == 0)
        return nullptr;
    const int i = NodeIndexAtCaret(index);
    // At a child's stop the child before it is returned; inside a child, or at index 0, that child
    // itself.
    if (i > 0 && index == CaretStop(i))
        return GetChild(i - 1);
    return GetChild(i);
}

} // namespace rir
