// TKvStringGrid: the string grid of the variable list. Cells draw their text word-wrapped
// (with an ellipsis for a word too long for its line), and with automatic row heights on
// every row grows to the height of its tallest wrapped cell.
#pragma once

#include <QTableWidget>

namespace rir {

class TKvStringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TKvStringGrid(QWidget* parent = nullptr);

    // Rows grow to fit their text (on from construction).
    bool AutoRowHeights = true;
    static constexpr int DefaultRowHeight = 18;
    static constexpr int DefaultColWidth = 64;

    // Every row's height: the default row height, or the tallest non-empty cell's text
    // wrapped into its column's width - 4, plus 4.
    void AutoSizeRows();
    // The height of a text wrapped into a column of that width, plus 4.
    int TextHeight(const QString& text, int columnWidth) const;

    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
};

} // namespace rir
