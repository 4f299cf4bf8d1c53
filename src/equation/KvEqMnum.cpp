/*
 * Treats a mixed number as one node: row 0 is the whole part, and rows 1 and 2 are the numerator
 * and denominator of a fraction measured by TKvEqDivide's rules and set to the right of the whole
 * part. Outside an editable document, an incomplete part hides the whole node, which then has zero
 * size and is neither laid out nor drawn. In authoring mode a grey background marks it.
 */
#include "equation/KvEqMnum.h"

#include "equation/KvEqDivide.h"
#include "equation/KvEqDocument.h"
#include "platform/canvas/Canvas.h"

namespace rir {

TKvEqMnum::TKvEqMnum(TKvEqRowPtr whole, TKvEqRowPtr numerator, TKvEqRowPtr denominator)
{
    AddRow(std::move(whole));
    AddRow(std::move(numerator));
    AddRow(std::move(denominator));
}

TKvEqMetrics TKvEqMnum::CalcMetrics()
{
    // The rows are measured first, as a fraction's are.
    const TKvEqMetrics whole = RowBox(0), numerator = RowBox(1), denominator = RowBox(2);
    TKvEqDocument* doc = GetDocument();
    m_hidden = !(doc && doc->Editable)
        && (!GetRow(0)->IsComplete() || !GetRow(1)->IsComplete() || !GetRow(2)->IsComplete());
    if (m_hidden)
        return TKvEqMetrics(0, 0, 0, 0);
    const auto f = TKvEqDivide::MeasureFraction(FontTextMetrics(), numerator, denominator);
    Axis = f.axis;
    return TKvEqMetrics(std::max(f.ascent, whole.Ascent), std::max(f.descent, whole.Descent),
        eqint::add(f.width, whole.Width), f.lineHeight);
}

void TKvEqMnum::Layout()
{
    if (m_hidden)
        return;
    TKvEqRow* whole = GetRow(0);
    const int ww = whole->ContentWidth();
    // r is the width left for the fraction. Each part is centred in it, the numerator at the top
    // and the denominator at the bottom.
    const int r = GetWidth() - ww;
    PlaceRow(0, 0, NodeAscent() - whole->NodeAscent());
    PlaceRow(1, ww + (r - GetRow(1)->ContentWidth()) / 2, 0);
    PlaceRow(2, ww + (r - GetRow(2)->ContentWidth()) / 2, GetHeight() - GetRow(2)->GetHeight());
}

void TKvEqMnum::PaintChildren(Canvas& canvas)
{
    TKvEqDocument* doc = GetDocument();
    if (doc && doc->Authoring) {
        CanvasStateSaver saver(canvas);
        canvas.setBrush(Brush(QColor(225, 225, 225)));
        // The fill is one pixel wider and taller than the box.
        canvas.fillRect(0, 0, GetWidth() + 1, GetHeight() + 1);
    }
    TKvEqStack::PaintChildren(canvas);
}

void TKvEqMnum::Paint(Canvas& canvas)
{
    if (m_hidden)
        return;
    const int inset = PercentOfEm(12);
    // The bar is inset 12% of an em from each end and sits at the axis above the baseline.
    TKvEqDivide::PaintBar(canvas, GetRow(0)->ContentWidth() + inset, GetWidth() - inset, NodeAscent() - Axis);
}

void TKvEqMnum::Draw(Canvas& canvas)
{
    // m_hidden is decided while measuring, so layout has to come first.
    EnsureLayout();
    if (!m_hidden)
        TKvEqStack::Draw(canvas);
}

void TKvEqMnum::WriteMarkup(QStringList& lines, int level)
{
    WriteMarkupRows(lines, level, QStringLiteral("mnum"), true);
}

} // namespace rir
