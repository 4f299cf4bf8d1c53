// TTDXAccountingGrid: the draw grid an accounting table places in the problem text. It paints
// the table's cells (fills, single and double border lines, indents, bold and italic text,
// underlines, leader dots, amounts with the currency sign apart, input boxes, and after grading
// the correct amounts with red marks on wrong answers), sizes itself to its content, keeps
// the current cell on answer cells, edits amounts and list picks in place and exports the
// table as comma-separated text. TTDXAccountingInPlaceEdit is its editor: a framed,
// aligned edit that shows typed minus signs as dashes, or a pick list.
#pragma once

#include "objects/KvGrid.h"
#include "objects/KvInplaceEditList.h"
#include "platform/Color.h"

#include <QString>

class QMenu;
class QAction;

namespace rir {

class TTDXAccountingTable;
class TTDXAccountingCell;

// The dash that stands for a minus sign in shown amounts and texts.
inline constexpr QChar DisplayDash = QChar(0x2013);
// "-" shown as the dash, and back.
QString ToDisplayDashes(QString text);
QString FromDisplayDashes(QString text);

class TTDXAccountingInPlaceEdit : public TKvInplaceEditList {
    Q_OBJECT
public:
    explicit TTDXAccountingInPlaceEdit(TKvCustomGrid* grid);

    TColor FrameColor = clBlack;
    // 0 left, 1 right, 2 centred.
    int Alignment() const { return m_alignment; }
    void SetAlignment(int value);

    void KeyPress(QChar& Key) override;
    void DoDropDownKeys(int& Key, TShiftState Shift) override;
    void DblClick() override;
    // A letter typed into an account cell opens its list, at the first account it begins.
    void ProcessKey(QKeyEvent* e) override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    int m_alignment = 0;
};

class TTDXAccountingGrid : public TKvDrawGrid {
    Q_OBJECT
public:
    TTDXAccountingGrid(bool outputMode, bool responseMode, QWidget* parent = nullptr);
    ~TTDXAccountingGrid() override;

    TTDXAccountingTable* Table() const { return m_table; }
    void SetTable(TTDXAccountingTable* table);
    // Rows, columns, widths, heights, size and colours from the table.
    void Rebuild();

    const bool OutputMode;
    const bool ResponseMode;
    bool Updating = false;
    bool AutoSize = false;
    // Hints are shown (set when the table is finished).
    bool ShowHints = false;
    int LeftMargin = 3;
    int RightMargin = 2;
    int TopMargin = 2;
    int BottomMargin = 2;
    int IndentStep = 10;
    int MinRowHeight = 10;
    int InputInset = 2;
    TColor InputFill = clWhite;
    TColor CellColor = clWhite;
    int LastHintCol = -1;
    int LastHintRow = -1;
    QMenu* TableMenu() const { return m_menu; }

    TTDXAccountingCell* CellAt(int ACol, int ARow) const;
    void FocusCellIfMoved(int ACol, int ARow);
    // The keyboard comes back to the table from a window that held it (the problem's popup)
    // while a cell of it stayed current: the grid takes the focus and its first input cell
    // becomes the current one, as when the focus enters the grid. What the cells hold stays.
    void TakeKeyboardBack();
    // Editing off, the hint "Answered", hints on, editor closed.
    void Finish();
    // The editor is open and holds text.
    bool EditorHoldsText() const;
    // The text a cell shows as painted (dash form), and its currency sign and ")" room.
    QString DisplayText(int ACol, int ARow, bool* currency = nullptr, bool* parenRoom = nullptr);
    // The hint of a cell as the mouse over it would show it.
    QString CellHint(int ACol, int ARow) const;
    // The table as comma-separated text (RFC 4180 quoting, "-" for dashes).
    QString ExportText();
    // Writes ExportText as UTF-8; raises on a file that cannot be written.
    void SaveTableTo(const QString& fileName);
    // Asks for a file name, writes the table and tells the student it was saved.
    void SaveTable();
    // The extent of a cell as the row heights measure it.
    QSize CellExtent(int ACol, int ARow) const;
    // On paper, a grid wider than its place (`width`) is laid out narrower rather than drawn
    // smaller, its text at its size: each column keeps the room its text needs on one line and
    // the rest of its width gives way in proportion; when the text does not fit so, a text
    // wraps between its words, each column keeping room for its longest word. Answers the
    // width the grid then takes, more than `width` when its words need more
    // (TRVReportHelper::NarrowMethod). Rebuild undoes it.
    Q_INVOKABLE int printNarrowTo(int width);

    // ---- grid overrides ----
    int ColSpan(int ACol, int ARow) override;
    void GetEditorInsets(int ACol, int ARow, QMargins& Insets) override;
    bool FindNextCell(bool Backward, int& ACol, int& ARow) override;
    void EditorCellEntered(bool byMouse) override;
    // A move of the current cell: the problem's arrow follows it, also when no editor stands
    // on the cell (the grid itself has the keyboard).
    void Click() override;
    TKvInplaceEdit* CreateEditor() override;
    bool CanEditShow() override;
    bool SelectCell(int ACol, int ARow) override;
    TEditStyle GetEditStyle(int ACol, int ARow) override;
    QString GetEditText(int ACol, int ARow) override;
    void SetEditText(int ACol, int ARow, const QString& Value) override;
    void KeyDown(int& Key, TShiftState Shift) override;
    void KeyPress(QChar& Key) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void ColWidthsChanged() override;
    void DrawCell(int ACol, int ARow, const QRect& Rect, TGridDrawState State) override;

    // Draws the frame lines of a cell: |w| lines per side, a negative width only the outer
    // and inner one.
    static void PaintCellFrame(QPainter& p, const QRect& rect, int left, int top, int right, int bottom, TColor fill,
                               TColor line);

protected:
    void focusInEvent(QFocusEvent* e) override;

private:
    // A cell's text as painted, its font, the room around its text, and the widths of the
    // text on one line and of its longest word.
    struct PaperCell {
        QString text;
        QFont font;
        int around = 0, line = 0, word = 0;
    };
    PaperCell paperCell(int ACol, int ARow);
    // Laid out narrower for paper with text that wraps (printNarrowTo).
    bool m_wrapsOnPaper = false;

    void focusOnEntry();
    void getPickListItems(int ACol, int ARow, QStringList& items);
    // keyboardHere: the cell has the keyboard and no editor stands on it.
    void drawCell(QPainter& p, int ACol, int ARow, const QRect& rect, bool keyboardHere);
    bool finishedInteractive() const;
    bool showsCorrect() const;
    // The cells show the correct entries rather than the student's.
    bool showsKey() const;
    void updateMenu();
    void adjustSize();

    TTDXAccountingTable* m_table = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_cut = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_paste = nullptr;
    QAction* m_delete = nullptr;
    QAction* m_selectAll = nullptr;
    QAction* m_save = nullptr;
};

} // namespace rir
