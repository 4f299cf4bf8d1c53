/*
 * Measures, places and draws three composite nodes: long division, the angle form or synthetic
 * division, and the check table. Each CalcMetrics builds the box from its rows' boxes and
 * percentages of the em width. Layout then places the rows inside that box, and Paint draws the
 * rules. For the check table, CalcMetrics also fills LeftWidth, RightWidth, HeaderOffset and the
 * per-pair ascents and descents that Layout and Paint read, so it has to run before them.
 */
#include "equation/KvEqCIS.h"
#include "equation/KvEqCheck.h"
#include "equation/KvEqLDiv.h"
#include "equation/KvEqOp.h"
#include "equation/KvEqUtils.h"
#include "platform/canvas/Canvas.h"

#include <algorithm>

namespace rir {

// ---- long division ----

TKvEqLDiv::TKvEqLDiv(bool withQuotient)
{
    // Row order is fixed: 0 is the dividend, 1 the divisor, and 2 the optional quotient, which
    // HasQuotient detects by the row count.
    AddRow();
    AddRow();
    if (withQuotient)
        AddRow();
}

TKvEqMetrics TKvEqLDiv::CalcMetrics()
{
    const int e = EmWidthOf(GetFont());
    const TKvEqMetrics dividend = RowBox(0), divisor = RowBox(1);
    const TKvEqMetrics quotient = HasQuotient() ? RowBox(2) : TKvEqMetrics();
    const int g10 = PercentOf(10, e), g15 = PercentOf(15, e), g20 = PercentOf(20, e);
    // The height above the baseline must hold the dividend, the quotient above it, a gap of g10 on
    // each side of the bar, and the one-pixel bar itself.
    const int over = eqint::add(eqint::add(dividend.Ascent, quotient.Height()), eqint::add(eqint::mul(2, g10), 1));
    const int ascent = std::max(divisor.Ascent, over);
    const int descent = std::max(dividend.Descent, divisor.Descent);
    // The extra width is 2*g15 + 3*g10 + g20; with e = 20 that is 6 + 6 + 4 = 16 pixels beyond the
    // divisor and the wider of dividend and quotient.
    const int width = eqint::add(eqint::add(divisor.Width, std::max(dividend.Width, quotient.Width)),
        eqint::add(eqint::add(eqint::mul(2, g15), eqint::mul(3, g10)), g20));
    return TKvEqMetrics(ascent, descent, width, e);
}

int TKvEqLDiv::BodyWidth()
{
    return std::max(GetRow(0)->ContentWidth(), HasQuotient() ? GetRow(2)->ContentWidth() : 0);
}

void TKvEqLDiv::Layout()
{
    // Dividend and quotient start at the same x, which leaves g15 + g10 at the right edge beyond
    // the wider of the two.
    const int x = GetWidth() - PercentOfEm(15) - PercentOfEm(10) - BodyWidth();
    PlaceRow(0, x, NodeAscent() - GetRow(0)->NodeAscent());
    PlaceRow(1, PercentOfEm(15), NodeAscent() - GetRow(1)->NodeAscent());
    if (HasQuotient())
        PlaceRow(2, x, 0);
}

// The bar over the dividend (under the quotient) and the bracket that bulges right between
// divisor and dividend: a circular arc through both ends of the bracket.
void TKvEqLDiv::Paint(Canvas& canvas)
{
    const int g10 = PercentOfEm(10);
    const int m = GetRow(1)->ContentWidth() + PercentOfEm(15) + g10;
    const int y = (HasQuotient() ? GetRow(2)->GetHeight() : 0) + g10;
    const int h = std::max(1, PercentOfEm(20));
    const int r = GetRow(0)->GetHeight() + g10 + 1;
    canvas.moveTo(m, y);
    canvas.lineTo(GetWidth() - PercentOfEm(15), y);
    // u is the radius of a circle through both ends of a vertical chord of length r that bulges h
    // to the right: (h² + (r/2)²) / 2h. For h = 4 and r = 20, u = (16 + 100) / 8 = 14. Clamping h
    // to at least 1 keeps the divisor non-zero.
    const int u = (h * h + (r * r) / 4) / (2 * h);
    const int top = y + r / 2 - u;
    canvas.arc(m + h - 2 * u, top, m + h, top + 2 * u, m, y + r, m, y);
}

QString TKvEqLDiv::GetKeyword()
{
    return HasQuotient() ? QStringLiteral("LDivQ") : QStringLiteral("LDiv");
}

void TKvEqLDiv::WriteMarkup(QStringList& lines, int level)
{
    WriteMarkupRows(lines, level, HasQuotient() ? QStringLiteral("mLDivQ") : QStringLiteral("mLDiv"), true);
}

// ---- angle form and synthetic division ----

TKvEqCIS::TKvEqCIS(int kind) : Kind(kind)
{
    AddRow();
    AddRow();
}

TKvEqMetrics TKvEqCIS::CalcMetrics()
{
    const int e = EmWidthOf(GetFont());
    // LeftIndex picks which row is drawn on the left; the other row goes to the right.
    const TKvEqMetrics left = RowBox(LeftIndex()), right = RowBox(1 - LeftIndex());
    const int b = std::max(3, PercentOf(10, e));
    // The synthetic-division rule is vertical and needs one pixel; the angle's slanted stroke
    // needs at least 5.
    const int d = Kind == kSynDiv ? 1 : std::max(5, PercentOf(10, e));
    const int ascent = std::max(left.Ascent, right.Ascent);
    const int descent = eqint::add(b, std::max(left.Descent, right.Descent));
    const int width = eqint::add(eqint::add(left.Width, eqint::mul(2, PercentOf(20, e))), eqint::add(right.Width, d));
    return TKvEqMetrics(ascent, descent, width, e);
}

void TKvEqCIS::Layout()
{
    TKvEqRow* left = GetRow(LeftIndex());
    TKvEqRow* right = GetRow(1 - LeftIndex());
    left->PlaceContent(0, NodeAscent() - left->NodeAscent());
    right->PlaceContent(GetWidth() - right->ContentWidth(), NodeAscent() - right->NodeAscent());
}

// The angle sign (a slanted stroke and a base line under the angle), or the divisor's rule
// and the base line under the coefficients.
void TKvEqCIS::Paint(Canvas& canvas)
{
    const int a = PercentOfEm(20);
    const int c = Kind == kSynDiv ? 0 : std::max(5, PercentOfEm(10));
    const int L = GetRow(LeftIndex())->ContentWidth();
    const int bottom = GetHeight() - 1;
    // With c = 0 the first segment is vertical (the divisor rule); with c > 0 it leans right at
    // the top (the angle sign).
    canvas.polyline({{a + L + c, 0}, {a + L, bottom}, {GetWidth(), bottom}});
}

void TKvEqCIS::WriteMarkup(QStringList& lines, int level)
{
    WriteMarkupRows(lines, level, Kind == kSynDiv ? QStringLiteral("msyndiv") : QStringLiteral("mcis"), true);
}

// ---- check table ----

TKvEqCheck::TKvEqCheck(TKvEqRowPtr header)
{
    AddRow(std::move(header));
}

TKvEqNodePtr TKvEqCheck::Clone()
{
    return CloneRowsInto(std::make_unique<TKvEqCheck>());
}

TKvEqMetrics TKvEqCheck::CalcMetrics()
{
    // Row 0 is the header, rows 1..n the left column and rows n+1..2n the right column, paired by
    // index.
    const int H = LineHeightOf(FontTextMetrics());
    const int g = PercentOf(20, H);
    const int n = PairCount();
    LeftWidth = RightWidth = 0;
    m_pairAscent.assign(std::size_t(n), 0);
    m_pairDescent.assign(std::size_t(n), 0);
    int total = g;
    for (int i = 0; i < n; ++i) {
        const TKvEqMetrics l = RowBox(i + 1), r = RowBox(n + i + 1);
        LeftWidth = std::max(LeftWidth, l.Width);
        RightWidth = std::max(RightWidth, r.Width);
        const int a = std::max(l.Ascent, r.Ascent), d = std::max(l.Descent, r.Descent);
        m_pairAscent[std::size_t(i)] = a;
        m_pairDescent[std::size_t(i)] = d;
        total = eqint::add(total, eqint::add(eqint::add(a, d), g));
    }
    TKvEqRow* header = HeaderRow();
    HeaderOffset = 0;
    if (header) {
        total = eqint::add(total, header->GetHeight());
        // The header's first "=" stands over the vertical rule: what lies before it (and half
        // of the sign) is the left part.
        int leftPart = 0, rightPart = 0;
        if (header->GetCount() == 0) {
            leftPart = header->ContentWidth();
        } else {
            bool seen = false;
            for (TKvEqNode* node : header->Children()) {
                const int w = node->GetWidth();
                auto* op = dynamic_cast<TKvEqOp*>(node);
                if (!seen && op && op->Code == opEquals) {
                    seen = true;
                    leftPart = eqint::add(leftPart, w / 2);
                    rightPart = eqint::add(rightPart, w - w / 2);
                } else if (seen) {
                    rightPart = eqint::add(rightPart, w);
                } else {
                    leftPart = eqint::add(leftPart, w);
                }
            }
        }
        // Taking the larger of the two keeps HeaderOffset non-negative. The header is placed at g
        // + HeaderOffset, so the middle of its "=" lands at LeftWidth + 2g, the x of the vertical
        // rule in Paint.
        LeftWidth = std::max(LeftWidth, leftPart - g);
        RightWidth = std::max(RightWidth, rightPart - g);
        HeaderOffset = LeftWidth - leftPart + g;
    }
    // The table is centred on the baseline, half of its height above it.
    const int ascent = total / 2;
    // The width adds g at each outer edge and g on each side of the rule between the columns.
    return TKvEqMetrics(ascent, total - ascent, eqint::add(eqint::add(LeftWidth, RightWidth), eqint::mul(4, g)), H);
}

void TKvEqCheck::Layout()
{
    const int g = PercentOfEm(20);
    const int n = PairCount();
    int y = g;
    if (TKvEqRow* header = HeaderRow()) {
        header->PlaceContent(g + HeaderOffset, 0);
        y = 2 * g + header->GetHeight();
    }
    // The size check guards against pair vectors left shorter than the current pair count when
    // CalcMetrics has not run since rows were added.
    for (int i = 0; i < n && std::size_t(i) < m_pairAscent.size(); ++i) {
        const int a = m_pairAscent[std::size_t(i)];
        TKvEqRow* l = LeftRow(i);
        TKvEqRow* r = RightRow(i);
        l->PlaceContent(LeftWidth - l->ContentWidth() + g, y + a - l->NodeAscent());
        r->PlaceContent(GetWidth() - g - r->ContentWidth(), y + a - r->NodeAscent());
        y += a + m_pairDescent[std::size_t(i)] + g;
    }
}

// The T-shaped rule: across under the header, and down between the columns.
void TKvEqCheck::Paint(Canvas& canvas)
{
    const int g = PercentOfEm(20);
    const int b = HeaderRow() ? g + HeaderRow()->GetHeight() : 0;
    canvas.moveTo(g, b);
    canvas.lineTo(GetWidth() - g, b);
    canvas.moveTo(2 * g + LeftWidth, b);
    canvas.lineTo(2 * g + LeftWidth, GetHeight());
}

void TKvEqCheck::BalanceColumns(int leftCount)
{
    // The rows after the header are split into leftCount left rows and the rest right. Empty rows
    // are added until both columns are equal: with 5 rows and leftCount 3, two rows are appended
    // on the right, giving 3 and 3. A negative count leaves the rows unchanged.
    const int rightCount = GetCount() - 1 - leftCount;
    if (leftCount < 0 || rightCount < 0)
        return;
    for (int k = leftCount; k < rightCount; ++k)
        InsertAt(std::make_unique<TKvEqRow>(), 1 + k);
    for (int k = rightCount; k < leftCount; ++k)
        Add(std::make_unique<TKvEqRow>());
}
QString TKvEqCheck::WriteText()
{
    const int n = PairCount();
    // The result has the form @CHECK{header;{left1;left2};{right1;right2}}. A node without rows
    // writes an empty header.
    QString out = QStringLiteral("@CHECK{");
    if (GetCount())
        out += GetRow(0)->WriteText();
    out += QStringLiteral(";{");
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            out += u';';
        out += LeftRow(i)->WriteText();
    }
    out += QStringLiteral("};{");
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            out += u';';
        out += RightRow(i)->WriteText();
    }
    return out + QStringLiteral("}}");
}

void TKvEqCheck::WriteMarkup(QStringList& lines, int level)
{
    WriteMarkupRows(lines, level, QStringLiteral("mCheck"), true);
}

} // namespace rir
