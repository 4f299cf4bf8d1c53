/*
 * Measures, lays out, draws and writes matrices and tables whose cells are the node's rows,
 * grouped into matrix rows by RowStarts. Each of the 18 kinds is a family, which decides the rules
 * drawn, and an alignment, taken in triples from kind - 1. CalcMetrics calls Measure to fill
 * column widths and each row's upper and lower bands. Layout and Paint then read those arrays, so
 * they must follow a measurement of the same cells. Layout places each cell within its column and
 * row band, and Paint draws the family's rules over them.
 */
#include "equation/KvEqMat.h"

#include "equation/KvEqUtils.h"
#include "platform/canvas/Canvas.h"

#include <algorithm>

namespace rir {

namespace {
// Indexed by kind - 1 in triples of plain, L and R. kTabL (14) gives family 13 / 3 = 4 and
// alignment 13 % 3 = 1, so a left-aligned framed grid.
const char16_t* const kMarkupNames[] = {u"Mat", u"MatL", u"MatR", u"Augment", u"AugmentL", u"AugmentR", u"Row",
    u"RowL", u"RowR", u"Column", u"ColumnL", u"ColumnR", u"Tab", u"TabL", u"TabR", u"Table", u"TableL", u"TableR"};
}

TKvEqMat::TKvEqMat(int rows, int columns, int kind) : Kind(kind)
{
    // The first cell of each row starts a matrix row. When either count is zero, no cells and no
    // matrix rows are made.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            AddCell(c == 0);
}

QString TKvEqMat::MarkupNameOf(int kind)
{
    // Kinds outside 1 to 18 fall back to "Mat".
    if (kind < kMat || kind > kTableR)
        kind = kMat;
    return QString::fromUtf16(kMarkupNames[kind - 1]);
}

QString TKvEqMat::KeywordOf(int kind)
{
    return MarkupNameOf(kind).toUpper();
}

TKvEqRow* TKvEqMat::AddCell(bool startsRow)
{
    // The count before the append is the index the new cell takes.
    if (startsRow)
        RowStarts.push_back(GetCount());
    TKvEqRow* cell = AddRow();
    return cell;
}

int TKvEqMat::RowEnd(int row) const
{
    // This is one past the row's last cell. With RowStarts {0,3,5} and 6 cells, row 0 ends at 3
    // and row 2 ends at 6.
    return row + 1 < RowCount() ? RowStarts[std::size_t(row) + 1] : GetCount();
}

int TKvEqMat::ColCount() const
{
    int columns = 0;
    for (int r = 0; r < RowCount(); ++r)
        columns = std::max(columns, RowEnd(r) - RowStarts[std::size_t(r)]);
    return columns;
}

TKvEqRow* TKvEqMat::Cell(int row, int column) const
{
    if (row < 0 || row >= RowCount() || column < 0)
        return nullptr;
    const int index = RowStarts[std::size_t(row)] + column;
    // With RowStarts {0,3,5}, row 1, column 2 is index 5, which equals the row end, so there is no
    // cell.
    return index < RowEnd(row) ? GetRow(index) : nullptr;
}

bool TKvEqMat::CellPosition(int index, int& row, int& column) const
{
    // The scan runs from the last row down to the first row whose start is not past the index.
    // Index 4 with {0,3,5} gives row 1, column 1. An index at or past the count gives false.
    for (int r = RowCount() - 1; r >= 0; --r)
        if (index >= RowStarts[std::size_t(r)]) {
            if (index >= RowEnd(r))
                return false;
            row = r;
            column = index - RowStarts[std::size_t(r)];
            return true;
        }
    return false;
}

TKvEqNodePtr TKvEqMat::Clone()
{
    // With no rows, the copy starts with no cells. Its RowStarts are set once the cloned rows are
    // in.
    auto copy = CloneRowsInto(std::make_unique<TKvEqMat>(0, 0, Kind));
    copy->RowStarts = RowStarts;
    return copy;
}

int TKvEqMat::Family() const
{
    return Kind >= kMat && Kind <= kTableR ? (Kind - 1) / 3 : 0;
}

int TKvEqMat::Alignment() const
{
    return Kind >= kMat && Kind <= kTableR ? (Kind - 1) % 3 : 0;
}

// Column widths with the cell margin on both sides, and per matrix row an upper and a lower
// part: the rows above the middle count above the baseline, the rows below it under it, and
// the middle row of an odd table straddles the baseline.
void TKvEqMat::Measure(int p)
{
    // m splits the rows. With R = 3, row 0 counts above the baseline, row 1 straddles it and row 2
    // counts below. With R = 4, rows 0 and 1 count above and rows 2 and 3 below. Every band starts
    // from the margin p.
    const int R = RowCount(), C = ColCount(), m = R / 2;
    m_colW.assign(std::size_t(C), 0);
    m_upper.assign(std::size_t(R), p);
    m_lower.assign(std::size_t(R), p);
    for (int r = 0; r < R; ++r) {
        int ascent = 0, descent = 0, height = 0;
        for (int c = 0; c < C; ++c) {
            TKvEqRow* cell = Cell(r, c);
            if (!cell)
                continue;
            m_colW[std::size_t(c)] = std::max(m_colW[std::size_t(c)], cell->ContentWidth());
            ascent = std::max(ascent, cell->NodeAscent());
            descent = std::max(descent, cell->GetDescent());
            height = std::max(height, cell->GetHeight());
        }
        int& up = m_upper[std::size_t(r)];
        int& down = m_lower[std::size_t(r)];
        if (R % 2 == 1 && r == m) {
            up = eqint::add(up, ascent);
            down = eqint::add(down, descent);
        } else if (r < m) {
            up = eqint::add(up, height);
        } else {
            down = eqint::add(down, height);
        }
    }
    // The margin is added on both sides of each column; eqint raises an error on overflow.
    for (int& w : m_colW)
        w = eqint::add(w, eqint::mul(2, p));
}

TKvEqMetrics TKvEqMat::CalcMetrics()
{
    const TextMetrics tm = FontTextMetrics();
    const int H = LineHeightOf(tm);
    // The cell margin is 30% of the line height: a line height of 20 gives p = 6.
    Measure(PercentOf(30, H));
    const int R = RowCount(), C = ColCount();
    int width = 0, ascent = 0, descent = 0;
    for (int w : m_colW)
        width = eqint::add(width, w);
    for (int r = 0; r < R; ++r) {
        ascent = eqint::add(ascent, m_upper[std::size_t(r)]);
        descent = eqint::add(descent, m_lower[std::size_t(r)]);
    }
    // Rules take pixels of their own.
    switch (Family()) {
    // Each family adds the pixels its rules take, which Layout's offsets and Paint's lines then
    // use.
    case 1: width = eqint::add(width, 1); break;
    case 2:
        width = eqint::add(width, 1);
        descent = eqint::add(descent, std::max(R - 1, 0));
        break;
    case 3:
        width = eqint::add(width, std::max(C - 1, 0));
        ascent = eqint::add(ascent, 1);
        break;
    case 4:
        width = eqint::add(width, C);
        ascent = eqint::add(ascent, 2);
        descent = eqint::add(descent, R + 1);
        break;
    case 5:
        width = eqint::add(width, 1);
        ascent = eqint::add(ascent, 1);
        break;
    default: break;
    }
    Axis = 0;
    // With an even row count the middle falls between two rows, so the table is raised by half the
    // font ascent. Ascent 13 gives 6.5, rounded to even as 6.
    if (R > 0 && R % 2 == 0) {
        Axis = eqint::roundEven(0.5 * tm.ascent);
        ascent = eqint::add(ascent, Axis);
        descent = eqint::sub(descent, Axis);
    }
    return TKvEqMetrics(ascent, descent, width, H);
}

void TKvEqMat::Layout()
{
    const int p = PercentOfEm(30);
    const int family = Family(), align = Alignment();
    // Ruled rows keep a pixel more under each row for the rule.
    const int lowerExtra = family == 2 ? 1 : 0;
    int y = 0;
    for (int r = 0; r < RowCount(); ++r) {
        const int band = m_upper[std::size_t(r)] + m_lower[std::size_t(r)] + lowerExtra;
        int x = 0;
        for (int c = 0; c < ColCount(); ++c) {
            const int colW = m_colW[std::size_t(c)];
            if (TKvEqRow* cell = Cell(r, c)) {
                const int w = cell->ContentWidth(), h = cell->GetHeight();
                // With colW 40 (p = 6) and w 20, a left cell sits at x+6, a right cell at x+14 and
                // a centred one at x+10.
                int cx = align == 1 ? x + p : (align == 2 ? x + colW - w - p : x + (colW - w) / 2);
                int cy = y + (band - h) / 2;
                // These offsets move cells past the rule pixels that CalcMetrics added to the
                // size.
                switch (family) {
                case 1: cx += c == ColCount() - 1 ? 1 : 0; break;
                case 2: cx += c > 0 ? 1 : 0; break;
                case 3:
                    cx += c;
                    cy += r > 0 ? 1 : 0;
                    break;
                case 4:
                    cx += c + 1;
                    cy += r > 0 ? 2 : 1;
                    break;
                case 5:
                    cx += c > 0 ? 1 : 0;
                    cy += r > 0 ? 1 : 0;
                    break;
                default: break;
                }
                cell->PlaceContent(cx, cy);
            }
            x += colW;
        }
        y += band;
    }
}

void TKvEqMat::Paint(Canvas& canvas)
{
    const int W = GetWidth(), Ht = GetHeight(), C = ColCount(), R = RowCount();
    // An empty table draws nothing; the code below also indexes the first row and column.
    if (C == 0 || R == 0)
        return;
    const auto line = [&](int x1, int y1, int x2, int y2) {
        canvas.moveTo(x1, y1);
        canvas.lineTo(x2, y2);
    };
    const int band0 = m_upper[0] + m_lower[0];
    const auto columnRules = [&](int x) {
        // x starts at the first column's right edge. With colW {20,30,25} and a start of 20, the
        // rules fall at 20 and 51.
        for (int k = 0; k + 1 < C; ++k) {
            x += k == 0 ? 0 : m_colW[std::size_t(k)] + 1;
            line(x, 0, x, Ht - 1);
        }
    };
    switch (Family()) {
    // A single rule stands before the last column.
    case 1: line(W - m_colW[std::size_t(C - 1)] - 1, 0, W - m_colW[std::size_t(C - 1)] - 1, Ht - 1); break;
    case 2: {
        line(m_colW[0], 0, m_colW[0], Ht - 1);
        int y = 0;
        for (int r = 0; r + 1 < R; ++r) {
            y += m_upper[std::size_t(r)] + m_lower[std::size_t(r)] + (r > 0 ? 1 : 0);
            line(0, y, W - 1, y);
        }
        break;
    }
    case 3:
        line(0, band0, W - 1, band0);
        columnRules(m_colW[0]);
        break;
    case 4:
        // The frame goes around the whole box, and the header rule runs just under the first row.
        canvas.polyline({{0, 0}, {W - 1, 0}, {W - 1, Ht - 1}, {0, Ht - 1}, {0, 0}});
        line(0, band0 + 1, W - 1, band0 + 1);
        columnRules(1 + m_colW[0]);
        break;
    case 5:
        line(0, band0, W - 1, band0);
        line(m_colW[0], 0, m_colW[0], Ht - 1);
        break;
    default: break;
    }
}

QString TKvEqMat::WriteText()
{
    const int columns = ColCount();
    QString out = u'@' + GetKeyword() + u'{';
    for (int r = 0; r < RowCount(); ++r) {
        if (r > 0)
            out += u';';
        out += u'{';
        // Every row is written with ColCount entries, so missing cells come out empty: two columns
        // over rows "a b" and "c" give "@MAT{{a;b};{c;}}".
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                out += u';';
            if (TKvEqRow* cell = Cell(r, c))
                out += cell->WriteText();
        }
        out += u'}';
    }
    return out + u'}';
}

void TKvEqMat::WriteMarkup(QStringList& lines, int level)
{
    WriteMarkupRows(lines, level, MarkupNameOf(Kind), false);
}

TKvEqRow* TKvEqMat::RowAbove(int index)
{
    int r = 0, c = 0;
    // The first row has no row above; a shorter row yields none either.
    return CellPosition(index, r, c) ? Cell(r - 1, c) : nullptr;
}

TKvEqRow* TKvEqMat::RowBelow(int index)
{
    int r = 0, c = 0;
    return CellPosition(index, r, c) ? Cell(r + 1, c) : nullptr;
}

} // namespace rir
