/*
 * Table items and their cells. Each cell is an item list that has no sheet, view or tag mode of
 * its own and reaches them through the item list that holds the table, so all three are empty
 * until the table is attached. The table keeps a grid of cells in which a merged cell stays in its
 * top-left slot and the slots it covers hold nullptr. coveringCell resolves a slot to the cell
 * whose area holds it, and mergeCells and insertRow keep the spans and the absent slots in step.
 * The style hooks and plainText walk every present cell and its items.
 */
#include "platform/richview/RVTableItemInfo.h"

#include "platform/Exception.h"

namespace rir {

// The cell does not own the table; the table owns its cells through RVTableRow, so the pointer
// stays valid for the cell's lifetime.
TRVTableCellData::TRVTableCellData(TRVTableItemInfo* table) : m_table(table) {}

TCustomRVData* TRVTableCellData::parentData() const
{
    // Until the table is attached its owner is null, so style() and richView() give nullptr and
    // stringTags() gives false.
    return m_table ? m_table->owner() : nullptr;
}

TRVStyle* TRVTableCellData::style() const
{
    TCustomRVData* p = parentData();
    return p ? p->style() : nullptr;
}

TCustomRichView* TRVTableCellData::richView() const
{
    TCustomRVData* p = parentData();
    return p ? p->richView() : nullptr;
}

bool TRVTableCellData::stringTags() const
{
    TCustomRVData* p = parentData();
    return p && p->stringTags();
}

TRVTableItemInfo::TRVTableItemInfo(int rows, int cols) : TCustomRVItemInfo(rvkind::Table)
{
    // The cell count is multiplied in 64 bits so the product cannot overflow. Each side may pass
    // its own limit while the product fails: 400 x 400 gives 160000 cells, which is over MaxCells
    // (100000), so the table is refused.
    if (rows < 1 || cols < 1 || rows > MaxRows || cols > MaxCols || qint64(rows) * cols > MaxCells)
        throw ERangeError(QStringLiteral("Table of %1 x %2 cells is outside the allowed size").arg(rows).arg(cols));
    m_cols = cols;
    m_rows.resize(std::size_t(rows));
    for (auto& r : m_rows) {
        r.cells.reserve(std::size_t(cols));
        for (int c = 0; c < cols; ++c)
            r.cells.push_back(std::make_unique<TRVTableCellData>(this));
    }
}

TRVTableItemInfo::~TRVTableItemInfo() = default;

TRVTableCellData* TRVTableItemInfo::cell(int r, int c) const
{
    // Covered slots were reset by mergeCells, so they give nullptr here just as positions outside
    // the grid do.
    if (r < 0 || r >= rowCount() || c < 0 || c >= m_cols)
        return nullptr;
    return m_rows[std::size_t(r)].cells[std::size_t(c)].get();
}

TRVTableCellData* TRVTableItemInfo::coveringCell(int r, int c, int* topRow, int* leftCol) const
{
    if (r < 0 || r >= rowCount() || c < 0 || c >= m_cols)
        return nullptr;
    // Merged cells cover cells below and to the right of them; look up and left.
    for (int rr = r; rr >= 0; --rr)
        for (int cc = c; cc >= 0; --cc) {
            TRVTableCellData* cd = cell(rr, cc);
            if (cd && rr + cd->rowSpan > r && cc + cd->colSpan > c) {
                if (topRow)
                    *topRow = rr;
                if (leftCol)
                    *leftCol = cc;
                return cd;
            }
        }
    return nullptr;
}

void TRVTableItemInfo::mergeCells(int r, int c, int rowSpan, int colSpan)
{
    TRVTableCellData* top = cell(r, c);
    if (!top)
        return;
    // Neither span may reach past the table's edge. The cell is known to exist, so rowCount() - r
    // and m_cols - c are at least 1 and the clamp bounds are ordered.
    rowSpan = std::clamp(rowSpan, 1, rowCount() - r);
    colSpan = std::clamp(colSpan, 1, m_cols - c);
    // The top-left cell always counts as free. Any other slot is free only when it holds a cell
    // that is not merged, so an area never swallows part of another merged cell.
    auto isFree = [&](int rr, int cc) {
        if (rr == r && cc == c)
            return true;
        const TRVTableCellData* cd = cell(rr, cc);
        return cd && cd->rowSpan == 1 && cd->colSpan == 1;
    };
    // Shrink to a rectangle of plain cells.
    int cs = 1;
    // The width grows along the top row until a slot is not free. The rows are then added one by
    // one, each only while every column of that width is free.
    while (cs < colSpan && isFree(r, c + cs))
        ++cs;
    int rs = 1;
    for (; rs < rowSpan; ++rs) {
        bool ok = true;
        for (int cc = c; cc < c + cs && ok; ++cc)
            ok = isFree(r + rs, cc);
        if (!ok)
            break;
    }
    // A cell that is already merged keeps at least its area.
    rs = std::max(rs, std::min(top->rowSpan, rowCount() - r));
    cs = std::max(cs, std::min(top->colSpan, m_cols - c));
    // Each covered cell is destroyed with all of its items. Slots inside an earlier area are
    // already null, and resetting them again does nothing.
    for (int rr = r; rr < r + rs; ++rr)
        for (int cc = c; cc < c + cs; ++cc)
            if (!(rr == r && cc == c))
                m_rows[std::size_t(rr)].cells[std::size_t(cc)].reset();
    top->rowSpan = rs;
    top->colSpan = cs;
    if (owner())
        owner()->changed();
}

void TRVTableItemInfo::insertRow(int at)
{
    // A position equal to rowCount() appends. The new row must fit both MaxRows and MaxCells.
    if (at < 0 || at > rowCount() || rowCount() >= MaxRows || qint64(rowCount() + 1) * m_cols > MaxCells)
        throw ERangeError(QStringLiteral("A row cannot be inserted at %1 in a table of %2 rows").arg(at).arg(rowCount()));
    RVTableRow added;
    added.cells.reserve(std::size_t(m_cols));
    for (int c = 0; c < m_cols; ++c) {
        // A merged cell above that reaches past the place covers the new row's cell too.
        int top = -1, left = -1;
        // Coverage is looked up on the row that the new row will push down. When appending there
        // is no such row, so every new slot gets a fresh cell.
        TRVTableCellData* covering = at < rowCount() ? coveringCell(at, c, &top, &left) : nullptr;
        // Only a cell that starts above the new row spans across it; a merged cell starting at
        // `at` simply moves down with its row. The span grows once, at the cell's left column. For
        // a 2x2 cell at (0,0), inserting at 1 makes its rowSpan 3 and leaves both new slots null.
        if (covering && top < at) {
            if (left == c)
                ++covering->rowSpan;
            added.cells.push_back(nullptr);
        } else {
            added.cells.push_back(std::make_unique<TRVTableCellData>(this));
        }
    }
    m_rows.insert(m_rows.begin() + at, std::move(added));
    if (owner())
        owner()->changed();
}

void TRVTableItemInfo::attached(TCustomRVData*)
{
    // Attaching gives the cells a sheet for the first time, so they are told their styles changed.
    styleChanged();
}

void TRVTableItemInfo::styleChanged()
{
    for (auto& r : m_rows)
        for (auto& c : r.cells)
            if (c)
                c->notifyStyleChanged();
}

void TRVTableItemInfo::markStylesInUse(std::vector<bool>& textStyles) const
{
    for (const auto& r : m_rows)
        for (const auto& c : r.cells)
            if (c)
                for (int i = 0; i < c->itemCount(); ++i)
                    c->item(i)->markStylesInUse(textStyles);
}

void TRVTableItemInfo::updateStyles(const std::vector<int>& textStyleMap)
{
    for (auto& r : m_rows)
        for (auto& c : r.cells)
            if (c)
                for (int i = 0; i < c->itemCount(); ++i)
                    c->item(i)->updateStyles(textStyleMap);
}

// A separator goes between rows and between columns, and a covered slot still takes its column
// separator. A 2x2 table with a merged cell at (0,0) gives "A" + col + "" + row + "" + col + "".
QString TRVTableItemInfo::plainText() const
{
    QString out;
    for (int r = 0; r < rowCount(); ++r) {
        if (r > 0)
            out += textSaveRowSep;
        for (int c = 0; c < m_cols; ++c) {
            if (c > 0)
                out += textSaveColSep;
            if (const TRVTableCellData* cd = cell(r, c))
                out += cd->plainText();
        }
    }
    return out;
}

} // namespace rir
