/*
 * Measures, places, draws and moves the caret through a root node whose row 0 is the radicand and
 * whose optional row 1 is the index. CalcMetrics shrinks the index font and sizes the node from
 * both rows. Layout and Paint then derive positions from that width and height. The radical sign
 * ends one em left of the radicand. With an index, caret moves go index first, then radicand;
 * otherwise they defer to TKvEqComposite.
 */
#include "equation/KvEqSqrt.h"

#include "equation/KvEqUtils.h"
#include "platform/canvas/Canvas.h"

namespace rir {

TKvEqSqrt::TKvEqSqrt(bool withIndex)
{
    AddRow();
    if (withIndex)
        AddRow();
}

TKvEqSqrt::TKvEqSqrt(TKvEqRowPtr radicand, TKvEqRowPtr index)
{
    AddRow(std::move(radicand));
    if (index)
        AddRow(std::move(index));
}

TKvEqMetrics TKvEqSqrt::CalcMetrics()
{
    const int e = EmWidthOf(GetFont());
    // The index must shrink before RowMetrics(1) is read, or its height and width would be
    // measured in the full-size font.
    if (HasIndex())
        GetRow(1)->ShrinkFont();
    const TKvEqMetrics rad = RowMetrics(0);
    // A quarter em plus one pixel above the radicand holds the sign's top bar; Paint draws that
    // bar at the same offset.
    int ascent = eqint::add(eqint::add(PercentOf(25, e), 1), rad.Ascent);
    const int descent = rad.Descent;
    // For e = 20 this gives 20 + 5 + 2 + rad.Width; an index 30 wide adds 4 + (30 - 10) = 24 more.
    int width = eqint::add(eqint::add(e, PercentOf(25, e)), eqint::add(PercentOf(10, e), rad.Width));
    if (HasIndex()) {
        const TKvEqMetrics idx = RowMetrics(1);
        width = eqint::add(width, eqint::add(PercentOf(20, e), eqint::sub(idx.Width, e / 2)));
        // Layout puts the index's bottom one em above the node's bottom, so the ascent must cover
        // index height + e - descent.
        ascent = std::max(ascent, eqint::sub(eqint::add(idx.Height(), e), descent));
    }
    return TKvEqMetrics(ascent, descent, width, e);
}

void TKvEqSqrt::Layout()
{
    const int e = GetEmWidth();
    const int h = GetHeight();
    if (HasIndex()) {
        TKvEqRow* idx = GetRow(1);
        idx->SetPosition(PercentOf(20, e), h - e - idx->GetHeight());
    }
    TKvEqRow* rad = GetRow(0);
    rad->SetPosition(GetWidth() - rad->GetWidth() - PercentOf(35, e), h - rad->GetHeight());
}

void TKvEqSqrt::Paint(Canvas& canvas)
{
    const int e = GetEmWidth();
    const int h = GetHeight();
    const int w = GetWidth();
    TKvEqRow* rad = GetRow(0);
    // d is the radicand's left edge minus one em, where the sign's stroke starts.
    const int d = w - rad->GetWidth() - PercentOf(135, e);
    const int t = h - rad->GetHeight() - PercentOf(25, e) - 1;
    canvas.polyline({
        {d + e / 8, h - e + (3 * e) / 8 - e / 8},
        {d + e / 4, h - e + e / 8},
        {d + e / 2, h},
        {d + e - e / 4, t},
        {w - PercentOf(10, e), t},
    });
}

TKvEqNode* TKvEqSqrt::HitTest(int x, int y)
{
    EnsureLayout();
    const int lx = x - GetLeft(), ly = y - GetTop();
    if (ContainsPoint(lx, ly)) {
        // Clicks left of the index, or in the first half em without one, select the whole root;
        // other clicks go to the children.
        const int limit = HasIndex() ? GetRow(1)->Left() : PercentOf(50, GetEmWidth());
        if (lx < limit)
            return this;
    }
    return TKvEqComposite::HitTest(x, y);
}

TKvEqRow* TKvEqSqrt::FirstCaretTarget()
{
    // The last row is the index when present, so entering from the left lands there first.
    return GetRow(GetCount() - 1)->FirstCaretTarget();
}

TKvEqRow* TKvEqSqrt::LastCaretTarget()
{
    return GetRow(0)->LastCaretTarget();
}

void TKvEqSqrt::CaretRightOutOf(TKvEqNode* child, TKvEqCaretEvent& event)
{
    // Selection keeps the composite's row order; only plain caret moves use the visual
    // index-then-radicand order.
    if (!HasIndex() || event.Select) {
        TKvEqComposite::CaretRightOutOf(child, event);
        return;
    }
    if (child == GetRow(1)) {
        EnterRow(event, GetRow(0), 0);
        return;
    }
    // Leaving the radicand leaves the node, as leaving the last row does.
    if (Parent())
        Parent()->CaretRightOutOf(this, event);
}

void TKvEqSqrt::CaretLeftOutOf(TKvEqNode* child, TKvEqCaretEvent& event)
{
    if (!HasIndex() || event.Select) {
        TKvEqComposite::CaretLeftOutOf(child, event);
        return;
    }
    if (child == GetRow(0)) {
        TKvEqRow* index = GetRow(1);
        EnterRow(event, index, index->GetCaretLength());
        return;
    }
    if (Parent())
        Parent()->CaretLeftOutOf(this, event);
}

void TKvEqSqrt::WriteMarkup(QStringList& lines, int level)
{
    WriteMarkupRows(lines, level, HasIndex() ? QStringLiteral("mroot") : QStringLiteral("msqrt"), true);
}

} // namespace rir
