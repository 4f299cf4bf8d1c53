#include "equation/KvEqMat.h"

#include "equation/KvEqPlainLayout.h"

#include <algorithm>

namespace rir {

namespace {
const char16_t* const kMarkupNames[] = {u"Mat", u"MatL", u"MatR", u"Augment", u"AugmentL", u"AugmentR", u"Row",
    u"RowL", u"RowR", u"Column", u"ColumnL", u"ColumnR", u"Tab", u"TabL", u"TabR", u"Table", u"TableL", u"TableR"};
}

TKvEqMat::TKvEqMat(int rows, int columns, int kind) : Kind(kind)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            AddCell(c == 0);
}

QString TKvEqMat::MarkupNameOf(int kind)
{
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
    if (startsRow)
        RowStarts.push_back(GetCount());
    TKvEqRow* cell = AddRow();
    return cell;
}

int TKvEqMat::RowEnd(int row) const
{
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
    return index < RowEnd(row) ? GetRow(index) : nullptr;
}

bool TKvEqMat::CellPosition(int index, int& row, int& column) const
{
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
    auto copy = CloneRowsInto(std::make_unique<TKvEqMat>(0, 0, Kind));
    copy->RowStarts = RowStarts;
    return copy;
}

TKvEqMetrics TKvEqMat::CalcMetrics()
{
    return PlainRowMetrics(*this);
}

void TKvEqMat::Layout()
{
    PlainRowLayout(*this);
}

QString TKvEqMat::WriteText()
{
    const int columns = ColCount();
    QString out = u'@' + GetKeyword() + u'{';
    for (int r = 0; r < RowCount(); ++r) {
        if (r > 0)
            out += u';';
        out += u'{';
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
    return CellPosition(index, r, c) ? Cell(r - 1, c) : nullptr;
}

TKvEqRow* TKvEqMat::RowBelow(int index)
{
    int r = 0, c = 0;
    return CellPosition(index, r, c) ? Cell(r + 1, c) : nullptr;
}

} // namespace rir
