/*
 * Lays out and paints a fraction node. CalcMetrics measures both rows, decides whether the
 * fraction is hidden and, if it is shown, sets Axis and the box from MeasureFraction. Layout
 * centres the rows, numerator at the top and denominator at the bottom. Paint draws the bar at
 * Axis above the baseline. Layout, Paint and Draw all read the hidden flag that CalcMetrics sets,
 * so measuring has to come first.
 */
#include "equation/KvEqDivide.h"

#include "equation/KvEqDocument.h"
#include "equation/KvEqUtils.h"
#include "platform/canvas/Canvas.h"

namespace rir {

TKvEqDivide::TKvEqDivide(TKvEqRowPtr numerator, TKvEqRowPtr denominator, std::uint8_t kind) : Kind(kind)
{
    AddRow(std::move(numerator));
    AddRow(std::move(denominator));
}

TKvEqDivide::FractionMetrics TKvEqDivide::MeasureFraction(const TextMetrics& tm, const TKvEqMetrics& num, const TKvEqMetrics& den)
{
    FractionMetrics f{};
    const int H = LineHeightOf(tm);
    const int gap = PercentOf(10, H);
    // The numerator's part above the axis is its ascent plus the larger of two amounts: 35 % of
    // the line height, or its descent plus the 10 % gap. A numerator with a small descent
    // therefore still sits at a fixed height above the bar.
    const int numPart = eqint::add(std::max(PercentOf(35, H), eqint::add(num.Descent, gap)), num.Ascent);
    // Below the axis the denominator needs at least a full line height before its descent is
    // added, so a short denominator still drops well clear of the bar.
    const int denPart = eqint::add(std::max(H, eqint::add(den.Ascent, gap)), den.Descent);
    f.axis = eqint::roundEven(0.5 * tm.ascent);
    f.ascent = eqint::add(numPart, f.axis);
    // Both parts are measured from the axis, which lies above the baseline. The axis height is
    // added to the ascent and taken from the descent: with an axis of 8 and a denPart of 30, the
    // descent is 22.
    f.descent = eqint::sub(denPart, f.axis);
    // The wider row sets the width, and two 8 % and two 12 % shares of the line height are added
    // as margins.
    f.width = eqint::add(std::max(num.Width, den.Width), eqint::add(eqint::mul(2, PercentOf(8, H)), eqint::mul(2, PercentOf(12, H))));
    f.lineHeight = H;
    return f;
}

void TKvEqDivide::PaintBar(Canvas& canvas, int left, int right, int y)
{
    CanvasStateSaver saver(canvas);
    Pen pen = canvas.pen();
    pen.setWidth(1);
    pen.setStyle(PenStyle::Solid);
    canvas.setPen(pen);
    canvas.moveTo(left, y);
    canvas.lineTo(right, y);
}

TKvEqMetrics TKvEqDivide::CalcMetrics()
{
    if (Kind == kDivSmall)
        ShrinkFont();
    // The rows are measured first, also those of a fraction that turns out hidden: the depth
    // check of measuring counts every level before anything walks the rows.
    const TKvEqMetrics numerator = RowBox(0), denominator = RowBox(1);
    TKvEqDocument* doc = GetDocument();
    // Only a document that is not editable, or a missing document, hides a fraction. It is hidden
    // when either row is incomplete. When hidden, Axis keeps its old value.
    m_hidden = !(doc && doc->Editable) && (!GetRow(0)->IsComplete() || !GetRow(1)->IsComplete());
    if (m_hidden)
        return TKvEqMetrics(0, 0, 0, 0);
    const FractionMetrics f = MeasureFraction(FontTextMetrics(), numerator, denominator);
    Axis = f.axis;
    return TKvEqMetrics(f.ascent, f.descent, f.width, f.lineHeight);
}

void TKvEqDivide::Layout()
{
    if (m_hidden)
        return;
    // Numerator and denominator are centred by what they draw.
    const int w = GetWidth();
    // The width each row draws is centred, not its box. Integer division puts an odd spare pixel
    // on the right.
    PlaceRow(0, (w - GetRow(0)->ContentWidth()) / 2, 0);
    PlaceRow(1, (w - GetRow(1)->ContentWidth()) / 2, GetHeight() - GetRow(1)->GetHeight());
}

void TKvEqDivide::Paint(Canvas& canvas)
{
    if (m_hidden)
        return;
    const int inset = PercentOfEm(12);
    // Axis is a height above the baseline, so it is taken from the node's ascent to give a y
    // measured from the node's top.
    PaintBar(canvas, inset, GetWidth() - inset, NodeAscent() - Axis);
}

void TKvEqDivide::Draw(Canvas& canvas)
{
    // Layout is brought up to date first, so the hidden flag read next belongs to the current
    // measure.
    EnsureLayout();
    if (!m_hidden)
        TKvEqStack::Draw(canvas);
}

QString TKvEqDivide::GetKeyword()
{
    return Kind == kDivSmall ? QStringLiteral("DIVSM") : QStringLiteral("DIV");
}

void TKvEqDivide::WriteMarkup(QStringList& lines, int level)
{
    WriteMarkupRows(lines, level, QStringLiteral("mfrac"), true);
}

bool TKvEqDivide::IsIntegerFraction()
{
    return GetRow(0)->IsInteger() && GetRow(1)->IsInteger();
}

} // namespace rir
