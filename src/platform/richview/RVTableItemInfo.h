// Tables (kind -60): rows of cells, each cell an item list of its own; cells can be merged so
// that one spans several rows and columns, the cells it covers then being absent.
#pragma once

#include "platform/richview/CustomRVData.h"
#include "platform/richview/CustomRVItemInfo.h"

#include <vector>

namespace rir {

class TRVTableItemInfo;

enum class RVCellVAlign { Top, Middle, Bottom, Default };
enum class RVTableBorderStyle { Raised, Lowered, Color, RaisedColor, LoweredColor };
enum class RVBackgroundStyle { Color, Stretch, Tile, Center, FixedTile };

struct RVBackground {
    RVBackgroundStyle style = RVBackgroundStyle::Color;
    QString imageFileName;
    std::shared_ptr<Graphic> image;
};

class TRVTableCellData : public TCustomRVData {
public:
    explicit TRVTableCellData(TRVTableItemInfo* table);

    int rowSpan = 1, colSpan = 1;
    int bestWidth = 0, bestHeight = 0;
    TColor color = clNone;
    TColor borderColor = clNone, borderLightColor = clNone;
    RVCellVAlign vAlign = RVCellVAlign::Default;
    bool leftBorderVisible = true, rightBorderVisible = true, topBorderVisible = true, bottomBorderVisible = true;
    RVBackground background;

    TRVTableItemInfo* table() const { return m_table; }
    TCustomRVData* parentData() const override;
    TRVStyle* style() const override;
    TCustomRichView* richView() const override;
    bool stringTags() const override;

private:
    TRVTableItemInfo* m_table;
};

struct RVTableRow {
    std::vector<std::unique_ptr<TRVTableCellData>> cells;  // nullptr where a merged cell covers
    RVCellVAlign vAlign = RVCellVAlign::Top;
};

class TRVTableItemInfo : public TCustomRVItemInfo {
public:
    // Largest tables taken in.
    static constexpr int MaxRows = 1000;
    static constexpr int MaxCols = 1000;
    static constexpr int MaxCells = 100000;

    // A table of empty cells; raises ERangeError for sizes outside the limits.
    TRVTableItemInfo(int rows, int cols);
    ~TRVTableItemInfo() override;

    int rowCount() const { return int(m_rows.size()); }
    int colCount() const { return m_cols; }
    RVTableRow& row(int r) { return m_rows.at(std::size_t(r)); }
    const RVTableRow& row(int r) const { return m_rows.at(std::size_t(r)); }
    // The cell at (r, c), or nullptr where it is covered by a merged cell or outside.
    TRVTableCellData* cell(int r, int c) const;
    // The cell whose area holds (r, c).
    TRVTableCellData* coveringCell(int r, int c, int* topRow = nullptr, int* leftCol = nullptr) const;

    // Merges (r, c) with the cells below and to the right so that it spans that many rows and
    // columns; the spans shrink to what the table has and to cells not already merged.
    void mergeCells(int r, int c, int rowSpan, int colSpan);
    // Inserts a row of empty plain cells before row `at` (rowCount() appends); a merged cell
    // that spans across the place grows over it. Raises ERangeError past the limits.
    void insertRow(int at);

    // Table properties.
    int bestWidth = 0;
    TColor color = clWindow;
    TColor borderColor = clWindowText, borderLightColor = clBtnHighlight;
    RVTableBorderStyle borderStyle = RVTableBorderStyle::Raised;
    int borderWidth = 0;
    int borderHSpacing = 2, borderVSpacing = 2;
    TColor cellBorderColor = clWindowText, cellBorderLightColor = clBtnHighlight;
    RVTableBorderStyle cellBorderStyle = RVTableBorderStyle::Lowered;
    int cellBorderWidth = 0;
    int cellHSpacing = 2, cellVSpacing = 2;
    int cellPadding = 1;
    bool hOutermostRule = false, vOutermostRule = false;
    TColor hRuleColor = clWindowText, vRuleColor = clWindowText;
    int hRuleWidth = 0, vRuleWidth = 0;
    // Options: on by default.
    bool allowEditing = true, allowRowSizing = true, allowColSizing = true, allowRowSelect = true, allowColSelect = true;
    // Options: off by default.
    bool rtfSaveCellWidth = false, rtfAllowAutofit = false, hideGridLines = false, overlappingCorners = false,
         cellBelowBorder = false, ignoreContentWidth = false, ignoreContentHeight = false;
    bool printHalftoneBorders = true, printSplitRows = true, printWhiteBackground = false;
    QString textSaveColSep = QStringLiteral("\r\n"), textSaveRowSep = QStringLiteral("\r\n");
    int headerRowCount = 0;
    RVBackground background;

    bool isFullWidth() const override { return true; }
    void attached(TCustomRVData* data) override;
    void styleChanged() override;
    QString plainText() const override;
    void markStylesInUse(std::vector<bool>& textStyles) const override;
    void updateStyles(const std::vector<int>& textStyleMap) override;

private:
    std::vector<RVTableRow> m_rows;
    int m_cols = 0;
};

} // namespace rir
