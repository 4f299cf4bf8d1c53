/*
 * Gives every structure node its shared behaviour over its argument rows. Sizes are read through
 * RowMetrics and RowBox, which count only a row's content width. A click that misses every child
 * is snapped to the nearest row. The caret enters at the first empty row, or else at the end of
 * the first row. Deleting or selecting across an argument selects the whole node in its parent
 * row. The text and markup writers walk the rows in order.
 */
#include "equation/KvEqComposite.h"


namespace rir {

namespace {
// Returned for a row that has no metrics yet, so RowMetrics can always return a reference that
// stays valid after the call.
const TKvEqMetrics kNoMetrics;
}

const TKvEqMetrics& TKvEqComposite::RowMetrics(int i)
{
    const TKvEqMetrics* m = GetRow(i)->GetMetrics();
    return m ? *m : kNoMetrics;
}

TKvEqMetrics TKvEqComposite::RowBox(int i)
{
    TKvEqMetrics m = RowMetrics(i);
    // The row's margin is left out: only the width of its content counts.
    m.Width = GetRow(i)->ContentWidth();
    return m;
}

TKvEqNode* TKvEqComposite::HitTest(int x, int y)
{
    TKvEqNode* hit = TKvEqList::HitTest(x, y);
    // A hit on a deeper node stands. Only a hit on the node itself is refined to one of its rows.
    if (hit != this)
        return hit;
    // Rows are positioned relative to this node, so the click is first moved into the node's
    // coordinates.
    const int lx = x - GetLeft(), ly = y - GetTop();
    // Only rows whose vertical span holds the click are candidates. Each is scored by the
    // horizontal distance to its content: 0 inside it. For content from 10 to 50, a click at 5
    // scores 5 and a click at 60 scores 10. On a tie the first row wins, because the test is
    // strictly less. With no candidates the node itself is returned.
    int best = 9999999;
    TKvEqNode* bestRow = nullptr;
    for (TKvEqNode* row : Children()) {
        const int top = row->Top(), bottom = top + row->GetHeight();
        if (ly < top || ly > bottom)
            continue;
        auto* r = static_cast<TKvEqRow*>(row);
        const int left = r->Left() + r->MarginPixels(), right = left + r->ContentWidth();
        const int d = lx < left ? left - lx : (lx <= right ? 0 : lx - right);
        if (d < best) {
            best = d;
            bestRow = row;
        }
    }
    return bestRow ? bestRow : this;
}

TKvEqRow* TKvEqComposite::FirstCaretTarget()
{
    return GetCount() ? GetRow(0)->FirstCaretTarget() : nullptr;
}

TKvEqRow* TKvEqComposite::LastCaretTarget()
{
    return GetCount() ? GetRow(GetCount() - 1)->LastCaretTarget() : nullptr;
}

void TKvEqComposite::DeleteRange(TKvEqCaretEvent& event)
{
    // Never partly deleted: the row selects the node as a whole instead.
    event.Select = true;
}

void TKvEqComposite::GetEnterPosition(TKvEqRow*& row, int& index)
{
    if (GetCount() == 0) {
        TKvEqNode::GetEnterPosition(row, index);
        return;
    }
    TKvEqRow* target = GetRow(0);
    // The first empty argument takes the caret at index 0, so typing fills in what is missing.
    // When no row is empty, the caret goes to the end of row 0.
    for (int i = 0; i < GetCount(); ++i)
        if (GetRow(i)->GetCount() == 0) {
            target = GetRow(i);
            break;
        }
    row = target;
    index = target->GetCount() == 0 ? 0 : target->GetCaretLength();
}

QString TKvEqComposite::WriteText()
{
    // For example, a node with keyword ABS and one row "x" writes "@ABS{x}". Rows are joined by
    // ";" with none after the last.
    QString out = u'@' + GetKeyword() + u'{';
    for (int i = 0; i < GetCount(); ++i) {
        if (i > 0)
            out += u';';
        out += GetRow(i)->WriteText();
    }
    return out + u'}';
}

TKvEqRow* TKvEqComposite::AddRow(TKvEqRowPtr row)
{
    // A null row is replaced by a new empty one, so every argument slot exists.
    return Add(row ? std::move(row) : std::make_unique<TKvEqRow>());
}

void TKvEqComposite::WrapNodes(TKvEqOwnedNodes nodes)
{
    // The wrapped nodes go into the first argument. A node with no rows adds nothing.
    if (GetCount())
        GetRow(0)->AddNodes(std::move(nodes));
}

bool TKvEqComposite::SelectInParent(TKvEqCaretEvent& event, bool caretAfter)
{
    // Only a node that sits in a row can be selected whole. Otherwise the event is left as it was.
    auto* row = dynamic_cast<TKvEqRow*>(Parent());
    if (!row)
        return false;
    const int i = row->IndexOf(this);
    // The caret stops just before and just after the node span it. Either way the selection covers
    // the node, and caretAfter only decides which end holds the caret.
    const int before = row->CaretStop(i), after = row->CaretStop(i + 1);
    event.Row = row;
    event.Caret = caretAfter ? after : before;
    event.Anchor = caretAfter ? before : after;
    return true;
}

void TKvEqComposite::CaretLeftOutOf(TKvEqNode* child, TKvEqCaretEvent& event)
{
    // While selecting, leaving an argument selects the whole node rather than stepping out into
    // the parent.
    if (event.Select)
        SelectInParent(event, false);
    else
        TKvEqList::CaretLeftOutOf(child, event);
}

void TKvEqComposite::CaretRightOutOf(TKvEqNode* child, TKvEqCaretEvent& event)
{
    if (event.Select)
        SelectInParent(event, true);
    else
        TKvEqList::CaretRightOutOf(child, event);
}

void TKvEqComposite::WriteMarkupRows(QStringList& lines, int level, const QString& tag, bool indentOpening, const QString& openingExtra)
{
    // The indent is one space per level, so each row's markup sits one space deeper than its
    // parent's tags.
    const QString indent(level, u' ');
    lines.append((indentOpening ? indent : QString()) + u'<' + tag + u'>' + openingExtra);
    for (TKvEqNode* row : Children())
        row->WriteMarkup(lines, level + 1);
    lines.append(indent + QStringLiteral("</") + tag + u'>');
}

} // namespace rir
