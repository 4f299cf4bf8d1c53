// TTDXTimeline: the problem object of a "Timeline" element, a time line drawn in the text: a
// row of period labels above a horizontal line with a tick under every labelled period, and
// rows of data series below it, one value under each period. Cell texts may hold references
// and expressions; an expression whose value is an array fills consecutive cells.
// TTDXTimelineControl draws it as a grid whose cells are typeset as equations.
#pragma once

#include "problem/RIRNamedObject.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace rir {

class TKvEqDocument;
class TTDXTimeline;

class TTDXTimelineControl : public QWidget {
    Q_OBJECT
public:
    explicit TTDXTimelineControl(TTDXTimeline* timeline, QWidget* parent = nullptr);
    ~TTDXTimelineControl() override;

    // The evaluated texts, rows of the periods row first; the grid gets one row more (the line).
    void SetData(const std::vector<QStringList>& cells);
    void SetBaseWidth(int width);
    int BaseWidth() const { return m_baseWidth; }
    int Gap = 4;
    // Separator settings of the equations.
    bool SIComma = false;
    QChar SICommaChar = QChar(u' ');
    bool SICommaDecimal = false;

    int RowCount() const { return int(m_rowHeights.size()); }
    int ColCount() const { return int(m_colWidths.size()); }
    const std::vector<int>& ColWidths() const { return m_colWidths; }
    const std::vector<int>& RowHeights() const { return m_rowHeights; }
    // The text of grid row `row` (row 1 is the line: empty), column `col`; empty outside.
    QString CellText(int row, int col) const;
    // The size of a text as a typeset equation (an empty text measured as "0"), or as plain
    // text when it does not typeset.
    QSize MeasureText(const QString& text) const;
    // Column widths, row heights and the control's size from the texts.
    void LayoutGrid();
    // The rectangle of a cell.
    QRect CellRect(int row, int col) const;

    // What the line row draws in a column: the line from x1 to x2 at ym (three pixels thick),
    // and a tick from (xm, y1) to (xm, y2) when the period is labelled; a dashed line when not.
    struct LineCell {
        bool drawn = false;
        int x1 = 0, x2 = 0, xm = 0, y1 = 0, y2 = 0, ym = 0;
        bool tick = false;
        bool dashed = false;
    };
    LineCell LineAt(int col) const;

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void drawCell(QPainter& p, int row, int col, const QRect& r) const;
    // The document set up with the font and text; false when the text does not typeset.
    bool prepare(const QString& text) const;

    TTDXTimeline* m_timeline = nullptr;
    std::vector<QStringList> m_cells;
    int m_baseWidth = 60;
    std::vector<int> m_colWidths;
    std::vector<int> m_rowHeights;
    std::unique_ptr<TKvEqDocument> m_doc;
};

class TTDXTimeline : public TTDXNamedObject {
    Q_OBJECT
public:
    explicit TTDXTimeline(TTDXObjectHolder* owner);

    // Row 0: the periods (cell 0 its label); row j >= 1: data series j (cell 0 its label).
    std::vector<QStringList> Cells;
    int BaseWidth = 60;
    int Gap = 4;
    int DataRows = 3;
    int DataCols = 5;
    // Rows and columns a document may ask for.
    static constexpr int MaxRows = 1000;
    static constexpr int MaxCols = 1000;

    bool IsOutputObject() override { return true; }
    void Clear() override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    QWidget* CreateControl(TCustomRichView* richView, const QStringList& params, const QString& propName) override;
    void InitControl(TCustomRichView* richView, QWidget* control, int& vShift) override;

    // The cells with expressions evaluated (arrays spread over the following columns) and
    // references expanded; a cell that does neither keeps its text.
    std::vector<QStringList> EvaluateCells();

private:
    void resetCells();
};

} // namespace rir
