// Cells in rows and columns: plain matrices, augmented matrices, tables with rules, each with
// cells centred, left- or right-aligned. The cells are the node's rows in reading order;
// RowStarts holds the child index of the first cell of each matrix row. Matrix rows may have
// different lengths: the column count is the longest row's, missing cells are absent.
#pragma once

#include "equation/KvEqStack.h"

#include <vector>

namespace rir {

class TKvEqMat : public TKvEqStack {
public:
    enum : int {
        kMat = 1, kMatL, kMatR, kAugment, kAugmentL, kAugmentR, kRow, kRowL, kRowR,
        kColumn, kColumnL, kColumnR, kTab, kTabL, kTabR, kTable, kTableL, kTableR,
    };

    // A 3 x 2 centred matrix of empty cells.
    TKvEqMat() : TKvEqMat(3, 2, kMat) {}
    // rows x columns empty cells; with no rows the table has no cells (the parser adds them).
    TKvEqMat(int rows, int columns, int kind);

    TKvEqMetrics CalcMetrics() override;
    void Layout() override;
    void Paint(Canvas& canvas) override;
    TKvEqNodePtr Clone() override;
    void WriteMarkup(QStringList& lines, int level) override;
    QString WriteText() override;
    QString GetKeyword() override { return KeywordOf(Kind); }
    TKvEqRow* RowAbove(int index) override;
    TKvEqRow* RowBelow(int index) override;
    const char* ClassName() const override { return "TKvEqMat"; }

    // Appends an empty cell; startsRow makes it the first cell of a new matrix row.
    TKvEqRow* AddCell(bool startsRow);
    int RowCount() const { return int(RowStarts.size()); }
    int ColCount() const;
    // The cell, or none when the matrix row is shorter.
    TKvEqRow* Cell(int row, int column) const;
    // The matrix row and column of a child index; false when the index holds no cell.
    bool CellPosition(int index, int& row, int& column) const;

    // "MAT", "MATL" ... "TABLER" for kinds 1 to 18; "MAT" for others.
    static QString KeywordOf(int kind);
    // "Mat", "MatL" ... "TableR".
    static QString MarkupNameOf(int kind);

    int Kind = kMat;
    std::vector<int> RowStarts;
    int Axis = 0;

private:
    int RowEnd(int row) const;
    // 0 plain, 1 augmented, 2 ruled rows, 3 ruled columns, 4 framed grid, 5 header rules;
    // and 0 centred, 1 left, 2 right.
    int Family() const;
    int Alignment() const;
    void Measure(int cellMargin);

    std::vector<int> m_colW;
    std::vector<int> m_upper;
    std::vector<int> m_lower;
};

} // namespace rir
