/*
 * Lays out and paints equation nodes that stack rows around a base or a sign. The over/under node
 * puts shrunk rows above and/or below its base row, and the integral and sum nodes put shrunk
 * limit rows above and below a large sign drawn in the Symbol font. CalcMetrics shrinks and
 * measures the side rows and returns ascent, descent and width. Layout then centres each row in
 * the width those metrics gave, so it must run after CalcMetrics. The big-operator CalcMetrics
 * also stores the sign's measures in fields that Paint reads later.
 */
#include "equation/KvEqIntegral.h"
#include "equation/KvEqOverUnder.h"
#include "equation/KvEqSum.h"
#include "equation/KvEqUtils.h"
#include "platform/canvas/Canvas.h"

#include <algorithm>

namespace rir {

// ---- over and under ----

TKvEqOverUnder::TKvEqOverUnder(int kind) : Kind(kind)
{
    // Adds RowCountOf(kind) empty rows; row 0 is always the base.
    for (int i = 0; i < RowCountOf(kind); ++i)
        AddRow();
}

TKvEqOverUnder::TKvEqOverUnder(int kind, TKvEqRowPtr base, TKvEqRowPtr second, TKvEqRowPtr third) : Kind(kind)
{
    AddRow(std::move(base));
    AddRow(std::move(second));
    // For kinds with fewer than three rows, `third` is not added.
    if (RowCountOf(kind) == 3)
        AddRow(std::move(third));
}

TKvEqRow* TKvEqOverUnder::OverRow() const
{
    // Row 1 is the over row, except for kUnder, where row 1 is the under row; a missing row gives
    // null.
    return Kind == kUnder || GetCount() < 2 ? nullptr : GetRow(1);
}

TKvEqRow* TKvEqOverUnder::UnderRow() const
{
    if (Kind == kUnder)
        return GetCount() >= 2 ? GetRow(1) : nullptr;
    // A kOver node has no under row; for kOverUnder the under row is row 2.
    return Kind == kOverUnder && GetCount() >= 3 ? GetRow(2) : nullptr;
}

TKvEqMetrics TKvEqOverUnder::CalcMetrics()
{
    const int H = LineHeightOf(FontTextMetrics());
    // The gap is added on both sides of the base. With gap 2, a base of ascent 12 and an over row
    // 8 high give ascent 2+12+8 = 22.
    const int gap = PercentOf(10, H);
    TKvEqRow* over = OverRow();
    TKvEqRow* under = UnderRow();
    // The rows shrink before they are measured, so the heights and widths below are those of the
    // smaller font.
    if (over)
        over->ShrinkFont();
    if (under)
        under->ShrinkFont();
    const TKvEqMetrics base = RowBox(0);
    int width = base.Width, ascent = eqint::add(gap, base.Ascent), descent = eqint::add(gap, base.Descent);
    if (over) {
        ascent = eqint::add(ascent, over->GetHeight());
        width = std::max(width, over->ContentWidth());
    }
    if (under) {
        descent = eqint::add(descent, under->GetHeight());
        width = std::max(width, under->ContentWidth());
    }
    return TKvEqMetrics(ascent, descent, width, H);
}

void TKvEqOverUnder::Layout()
{
    const int w = GetWidth();
    TKvEqRow* base = GetRow(0);
    // The base is centred and moved down so that its baseline lies on the node's baseline.
    PlaceRow(0, (w - base->ContentWidth()) / 2, NodeAscent() - base->NodeAscent());
    if (TKvEqRow* over = OverRow())
        over->PlaceContent((w - over->ContentWidth()) / 2, 0);
    if (TKvEqRow* under = UnderRow())
        under->PlaceContent((w - under->ContentWidth()) / 2, GetHeight() - under->GetHeight());
}

QString TKvEqOverUnder::GetKeyword()
{
    switch (Kind) {
    case kOver: return QStringLiteral("OVER");
    case kUnder: return QStringLiteral("UNDER");
    default: return QStringLiteral("OVERUNDER");
    }
}

void TKvEqOverUnder::WriteMarkup(QStringList& lines, int level)
{
    const QString tag = Kind == kOver ? QStringLiteral("over") : Kind == kUnder ? QStringLiteral("under") : QStringLiteral("overunder");
    WriteMarkupRows(lines, level, tag, false);
}

// ---- integral and sum ----

// The limits shrink and stand above and below the sign, which gets the room its font asks
// for; the whole stands a quarter of the text ascent above the middle of the baseline.
TKvEqMetrics TKvEqBigOp::CalcMetrics()
{
    const Font& font = GetFont();
    const int e = EmWidthOf(font);
    const int q = EqTextMetrics(font).ascent / 4;
    int total = 0, w = 0;
    // Missing limit rows are skipped; each row present adds its height to the stack and may widen
    // it.
    for (TKvEqRow* row : {LowerRow(), UpperRow()}) {
        if (!row)
            continue;
        row->ShrinkFont();
        total = eqint::add(total, row->GetHeight());
        w = std::max(w, row->ContentWidth());
    }
    const Font sign = SignFont();
    const TextMetrics stm = EqTextMetrics(sign);
    const QSize glyph = MeasureText(sign, QString(SignChar()));
    SignLeading = stm.internalLeading;
    SignWidth = glyph.width();
    SignGlyphHeight = glyph.height();
    SignHeight = SignHeightOf(stm);
    total = eqint::add(total, SignHeight);
    // The stack is split about its middle and lifted by q. For example, total 30 and q 3 give
    // ascent 18 and descent 12.
    const int ascent = eqint::add(total / 2, q);
    return TKvEqMetrics(ascent, eqint::sub(total, ascent), std::max(w, SignWidth), e);
}

void TKvEqBigOp::Layout()
{
    const int w = GetWidth();
    if (TKvEqRow* upper = UpperRow())
        upper->PlaceContent((w - upper->ContentWidth()) / 2, 0);
    if (TKvEqRow* lower = LowerRow())
        lower->PlaceContent((w - lower->ContentWidth()) / 2, GetHeight() - lower->GetHeight());
}

void TKvEqBigOp::DropEmptyLimits()
{
    // When both limit rows are empty, all rows are removed, so WriteText gives the @KEY{;} form.
    if (GetCount() == 2 && GetRow(0)->GetCount() == 0 && GetRow(1)->GetCount() == 0)
        Clear();
}

// The limits form: @KEY{lower;upper}, and @KEY{;} without rows.
QString TKvEqBigOp::WriteText()
{
    // Entity form writes the entity text, and the limit rows are left out.
    if (EntityForm)
        return EntityText();
    QString out = u'@' + GetKeyword() + u'{';
    if (GetCount() > 0)
        out += GetRow(0)->WriteText();
    out += u';';
    if (GetCount() > 1)
        out += GetRow(1)->WriteText();
    return out + u'}';
}

void TKvEqBigOp::WriteMarkup(QStringList& lines, int level)
{
    WriteMarkupRows(lines, level, MarkupTag(), true);
}

Font TKvEqIntegral::SignFont()
{
    Font f = GetFont();
    f.setName(QStringLiteral("Symbol"));
    return f;
}

// The sign is built from its upper and lower half, the upper one under the upper limit and
// the lower one on the lower limit; a contour integral has a small circle at the joint.
void TKvEqIntegral::Paint(Canvas& canvas)
{
    CanvasStateSaver saver(canvas);
    canvas.setFont(SignFont());
    const int x = (GetWidth() - SignWidth) / 2;
    // The upper half starts right under the upper limit's height.
    canvas.textOut(x, UpperHeight(), QString(QChar(0xF3)));
    // The lower half's bottom meets the top of the lower limit.
    const int y2 = GetHeight() - LowerHeight() - SignGlyphHeight;
    canvas.textOut(x, y2, QString(QChar(0xF5)));
    if (Contour) {
        // The circle is centred on the sign, with a radius of 30% of the sign width. For example,
        // SignWidth 20 gives r 6, and the box runs from c-6 to c+7.
        const int c = x + SignWidth / 2, m = y2 + SignLeading / 2, r = (SignWidth * 30) / 100;
        canvas.ellipse(c - r, m - r, c + r + 1, m + r + 1);
    }
}

TKvEqNodePtr TKvEqIntegral::Clone()
{
    return CloneRowsInto(std::make_unique<TKvEqIntegral>(EntityForm, Contour));
}

Font TKvEqSum::SignFont()
{
    Font f = GetFont();
    f.setName(QStringLiteral("Symbol"));
    f.setSize(eqint::roundEven(f.size() * 1.5));
    return f;
}

void TKvEqSum::Paint(Canvas& canvas)
{
    CanvasStateSaver saver(canvas);
    canvas.setFont(SignFont());
    // The glyph is raised by the sign font's internal leading, so that its leading overlaps the
    // upper limit's area.
    canvas.textOut((GetWidth() - SignWidth) / 2, UpperHeight() - SignLeading, QString(QChar(0xE5)));
}

TKvEqNodePtr TKvEqSum::Clone()
{
    return CloneRowsInto(std::make_unique<TKvEqSum>(EntityForm));
}

} // namespace rir
