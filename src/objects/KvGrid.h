// KvGrid: the system's own grid component. An owner-drawn table of cells with heading (fixed)
// rows and columns, per-column widths and per-row heights, keyboard and mouse navigation,
// selection, scrolling, sizing and moving of rows and columns, and editing of the current cell
// in a separate in-place editor (KvInplaceEdit.h).
//
// Beyond a plain grid it has: cells that span several columns (painting, CellRect, hit tests
// and key targets snap to the start of a span), an editor that can be inset inside its cell, an
// overridable ShowEditor, HideEditor(Always), a hook when the editor's cell is entered, a hook
// that chooses the Tab target, a mouse wheel that never moves the current cell, and a coloured
// frame ring round the client area (TKvCustomDrawGrid).
//
// Coordinates given to and returned by the grid's operations (CellRect, MouseToCell, the
// Rect of DrawCell, the X and Y of the mouse handlers) are client coordinates: (0, 0) is the
// top-left corner of the client area, inside the border, the frame ring and the scroll bars.
#pragma once

#include "platform/Color.h"
#include "platform/Exception.h"

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QVector>
#include <QWidget>
#include <functional>

class QMenu;
class QPainter;
class QScrollBar;

namespace rir {

class TKvInplaceEdit;

// The error of every refused grid operation.
RIR_DECLARE_EXCEPTION(EInvalidGridOperation, Exception)

namespace gridmsg {
inline const char* const IndexOutOfRange = "Grid index out of range";
inline const char* const TooManyDeleted = "Too many rows or columns deleted";
inline const char* const GridTooLarge = "Grid too large for operation";
inline const char* const FixedColTooBig = "Fixed column count must be less than column count";
inline const char* const FixedRowTooBig = "Fixed row count must be less than row count";
} // namespace gridmsg

enum TGridOption : unsigned {
    goFixedVertLine = 1u << 0,
    goFixedHorzLine = 1u << 1,
    goVertLine = 1u << 2,
    goHorzLine = 1u << 3,
    goRangeSelect = 1u << 4,
    goDrawFocusSelected = 1u << 5,
    goRowSizing = 1u << 6,
    goColSizing = 1u << 7,
    goRowMoving = 1u << 8,
    goColMoving = 1u << 9,
    goEditing = 1u << 10,
    goTabs = 1u << 11,
    goRowSelect = 1u << 12,
    goAlwaysShowEditor = 1u << 13,
    goThumbTracking = 1u << 14,
};
using TGridOptions = unsigned;

enum TGridDrawStateFlag : unsigned { gdSelected = 1u << 0, gdFocused = 1u << 1, gdFixed = 1u << 2 };
using TGridDrawState = unsigned;

enum class TEditStyle { esSimple = 0, esEllipsis = 1, esPickList = 2 };
enum class TGridState { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };
enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum class TBorderStyle { bsNone, bsSingle };

using TShiftState = Qt::KeyboardModifiers;

struct TGridCoord {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TGridCoord&, const TGridCoord&) = default;
};

// A range of cells, both corners included.
struct TGridRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    friend bool operator==(const TGridRect&, const TGridRect&) = default;
    bool contains(int col, int row) const { return col >= Left && col <= Right && row >= Top && row <= Bottom; }
};

// Shows an error raised inside an event handler of the grid or its editors to the user (an
// error box of the user-interface service): no error leaves the event loop.
void showEventError(const std::exception& e);
template <class Work>
void guardEvent(Work&& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        showEventError(e);
    }
}

// Milliseconds of a monotonic clock; the grid and its editors read time only through it, so
// that tests can set the time.
using TTickCount = std::function<qint64()>;
qint64 systemTickCount();

class TKvCustomGrid : public QWidget {
    Q_OBJECT
public:
    explicit TKvCustomGrid(QWidget* parent = nullptr);
    ~TKvCustomGrid() override;

    // ---- size and layout ----
    int ColCount() const { return m_colCount; }
    void SetColCount(int value);
    int RowCount() const { return m_rowCount; }
    void SetRowCount(int value);
    int FixedCols() const { return m_fixedCols; }
    void SetFixedCols(int value);
    int FixedRows() const { return m_fixedRows; }
    void SetFixedRows(int value);
    int DefaultColWidth() const { return m_defaultColWidth; }
    void SetDefaultColWidth(int value);   // drops the own widths
    int DefaultRowHeight() const { return m_defaultRowHeight; }
    void SetDefaultRowHeight(int value);  // drops the own heights
    int ColWidths(int index) const;       // the default for an index without an own width
    void SetColWidths(int index, int value);
    int RowHeights(int index) const;
    void SetRowHeights(int index, int value);
    bool TabStops(int index) const;       // every column is a tab stop until one is set
    void SetTabStops(int index, bool value);
    int GridLineWidth() const { return m_gridLineWidth; }
    void SetGridLineWidth(int value);
    TGridOptions Options() const { return m_options; }
    void SetOptions(TGridOptions value);
    int VisibleColCount() const;  // fully shown scrolling columns
    int VisibleRowCount() const;
    // The first scrolling column and row shown; scrolling, the keys and a current cell moved
    // out of view move them.
    int LeftCol() const { return m_topLeft.X; }
    int TopRow() const { return m_topLeft.Y; }

    TScrollStyle ScrollBars() const { return m_scrollBars; }
    void SetScrollBars(TScrollStyle value);
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle value);
    TColor FixedColor() const { return m_fixedColor; }
    void SetFixedColor(TColor value);
    TColor Color() const { return m_color; }
    void SetColor(TColor value);
    bool DefaultDrawing() const { return m_defaultDrawing; }
    void SetDefaultDrawing(bool value) { m_defaultDrawing = value; update(); }
    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool value) { m_ctl3D = value; update(); }
    QMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu* menu) { m_popupMenu = menu; }

    // The client area in widget coordinates.
    QRect ClientRect() const { return m_clientRect; }
    TGridState GridState() const { return m_gridState; }

    // ---- cells ----
    // The visible cell's rectangle covering its span, clipped to the client area; empty when
    // the cell is not shown.
    QRect CellRect(int ACol, int ARow) const;
    // The cell at a client point (snapped to the start of a span); -1, -1 outside the cells.
    void MouseToCell(int X, int Y, int& ACol, int& ARow) const;
    TGridCoord MouseCoord(int X, int Y) const;
    // Repaints the cell where it shows, across its whole span (a covered column repaints the
    // cell covering it); nothing when the cell is not shown.
    void InvalidateCell(int ACol, int ARow);
    void FocusCell(int ACol, int ARow, bool MoveAnchor);
    int Col() const { return m_current.X; }
    int Row() const { return m_current.Y; }
    // The range between the anchor and the current cell (covering a spanning cell's columns).
    TGridRect Selection() const;
    // Anchor to the top-left corner, current cell to the bottom-right one, unchecked: a range
    // of -1s leaves no current cell and nothing selected.
    void SetSelection(const TGridRect& value);
    // The column that holds the cell covering column ACol of row ARow: the row is walked from
    // column 0 in steps of each cell's span.
    int SnapCol(int ACol, int ARow) const;
    // ColSpan clamped to at least 1 and to the columns that exist.
    int EffectiveSpan(int ACol, int ARow) const;

    // ---- editing ----
    bool EditorMode() const { return m_editorMode; }
    void SetEditorMode(bool value);
    void HideEditor(bool Always);
    TKvInplaceEdit* InplaceEditor() const { return m_inplaceEdit; }
    int InplaceCol() const { return m_inplaceCol; }
    int InplaceRow() const { return m_inplaceRow; }
    // Places the editor on the current cell when editing may show it (creating it on first use).
    void UpdateEdit();
    // Stores the editor's text into its cell (SetEditText).
    void UpdateText();
    // True when the grid or its editor holds the focus of its window.
    bool IsActiveControl() const;

    // ---- moving ----
    void MoveColumn(int FromIndex, int ToIndex);
    void MoveRow(int FromIndex, int ToIndex);

    // The clock of the grid and its editors (double-click and search timing).
    TTickCount TickCount = systemTickCount;

    // ---- events ----
    std::function<void(TKvCustomGrid* Sender)> OnClick;
    std::function<void(TKvCustomGrid* Sender)> OnDblClick;
    std::function<void(TKvCustomGrid* Sender)> OnEnter;
    std::function<void(TKvCustomGrid* Sender)> OnExit;
    std::function<void(TKvCustomGrid* Sender, int& Key, TShiftState Shift)> OnKeyDown;
    std::function<void(TKvCustomGrid* Sender, QChar& Key)> OnKeyPress;
    std::function<void(TKvCustomGrid* Sender, int& Key, TShiftState Shift)> OnKeyUp;
    std::function<void(TKvCustomGrid* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y)> OnMouseDown;
    std::function<void(TKvCustomGrid* Sender, TShiftState Shift, int X, int Y)> OnMouseMove;
    std::function<void(TKvCustomGrid* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y)> OnMouseUp;
    std::function<void(TKvCustomGrid* Sender, TShiftState Shift, QPoint MousePos, bool& Handled)> OnMouseWheelDown;
    std::function<void(TKvCustomGrid* Sender, TShiftState Shift, QPoint MousePos, bool& Handled)> OnMouseWheelUp;
    // Before the popup menu shows (client coordinates); Handled keeps the menu away.
    std::function<void(TKvCustomGrid* Sender, QPoint MousePos, bool& Handled)> OnContextPopup;

    // ---- overridable operations ----
    virtual void CalcSizingState(int X, int Y, TGridState& State, int& Index, int& SizingPos, int& SizingOfs);
    virtual TKvInplaceEdit* CreateEditor();
    virtual bool CanEditShow();
    virtual void ShowEditor();
    virtual void DrawCell(int ACol, int ARow, const QRect& Rect, TGridDrawState State) = 0;
    virtual bool SelectCell(int ACol, int ARow);
    virtual void DeleteColumn(int ACol);
    virtual void DeleteRow(int ARow);
    virtual int ColSpan(int ACol, int ARow);
    virtual void GetEditorInsets(int ACol, int ARow, QMargins& Insets);
    // The editor's cell became current by a key (`byMouse` false) or a click.
    virtual void EditorCellEntered(bool byMouse);
    virtual bool FindNextCell(bool Backward, int& ACol, int& ARow);

    virtual bool CanEditAcceptKey(QChar Key);
    virtual bool CanGridAcceptKey(int Key, TShiftState Shift);
    virtual bool CanEditModify();
    virtual QString GetEditText(int ACol, int ARow);
    virtual QString GetEditMask(int ACol, int ARow);
    virtual void SetEditText(int ACol, int ARow, const QString& Value);
    virtual int GetEditLimit();
    virtual TEditStyle GetEditStyle(int ACol, int ARow);
    virtual void ColumnMoved(int FromIndex, int ToIndex);
    virtual void RowMoved(int FromIndex, int ToIndex);
    virtual void TopLeftChanged();
    virtual void SizeChanged(int OldColCount, int OldRowCount);
    virtual void ColWidthsChanged();
    virtual void RowHeightsChanged();
    virtual bool BeginColumnDrag(int& Origin, int& Destination, const QPoint& MousePt);
    virtual bool CheckColumnDrag(int& Origin, int& Destination, const QPoint& MousePt);
    virtual bool EndColumnDrag(int& Origin, int& Destination, const QPoint& MousePt);
    virtual bool BeginRowDrag(int& Origin, int& Destination, const QPoint& MousePt);
    virtual bool CheckRowDrag(int& Origin, int& Destination, const QPoint& MousePt);
    virtual bool EndRowDrag(int& Origin, int& Destination, const QPoint& MousePt);
    // Key handlers: Key is a Qt key code, 0 once consumed; KeyPress gets the typed character,
    // QChar() once consumed.
    virtual void KeyDown(int& Key, TShiftState Shift);
    virtual void KeyPress(QChar& Key);
    virtual void KeyUp(int& Key, TShiftState Shift);
    virtual void MouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void MouseUp(Qt::MouseButton Button, TShiftState Shift, int X, int Y);
    virtual bool DoMouseWheelDown(TShiftState Shift, const QPoint& MousePos);
    virtual bool DoMouseWheelUp(TShiftState Shift, const QPoint& MousePos);
    virtual void Click();
    virtual void DblClick();
    virtual void DoExit();

    // The character a key press types (Enter, Esc, Tab, Backspace and Ctrl+letter give their
    // control characters); QChar() when it types none.
    static QChar TypedChar(const QKeyEvent* e);
    // The key code with Backtab read as Tab and the keypad Enter as Return.
    static int KeyCode(const QKeyEvent* e);

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    // Between the window and the client area lie the border edge, the scroll bars and a ring
    // of this width that a derived grid may add.
    virtual int FrameRingWidth() const { return 0; }
    // Paints what lies outside the client area (the border edge and the scroll bars' corner).
    virtual void PaintNonClient(QPainter& painter);
    // The painter of the cell drawing under way (null outside painting).
    QPainter* Canvas() const { return m_canvas; }
    // Recomputes the client area, the scroll bars and the editor's place.
    void RecalcLayout();

    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class TKvInplaceEdit;
    struct AxisInfo {
        int lineWidth = 0;
        int fixedBoundary = 0;   // end of the fixed cells and their lines
        int gridBoundary = 0;    // end of the last cell shown (and its line)
        int gridExtent = 0;      // the client extent
        int lastFullVisible = 0; // last cell shown in full (at least the first scrolling cell)
        int fixedCount = 0;
        int firstCell = 0;       // first scrolling cell shown
        int count = 0;
    };
    AxisInfo calcAxis(bool horizontal) const;
    int extent(bool horizontal, int index) const;
    // The position of a cell's leading edge in client coordinates (negative for scrolled-out
    // cells left of or above the first shown).
    int cellStart(bool horizontal, int index, const AxisInfo& info) const;
    int spanWidth(int ACol, int span) const;
    TGridCoord calcMaxTopLeft() const;
    void clampInView(const TGridCoord& coord);
    void moveTopLeft(int left, int top);
    void moveCurrent(int ACol, int ARow, bool MoveAnchor, bool Show);
    void moveAnchor(const TGridCoord& to);
    // Where a key moves the current cell and the top-left cell, before they are clamped.
    struct KeyMove {
        TGridCoord target;
        TGridCoord topLeft;
    };
    void ctrlKeyMove(int key, KeyMove& move) const;
    void plainKeyMove(int key, TShiftState& shift, KeyMove& move);
    TGridCoord tabTarget(bool backward);
    void applyKeyMove(KeyMove move, bool moveAnchor);
    void hideEdit(bool Always);
    void showEditorChar(QChar ch);
    void changeSize(int newColCount, int newRowCount);
    void updateScrollBars();
    void scrollBarMoved(bool horizontal, int value);
    // What painting one of the four regions needs (fixed corner, fixed rows, fixed columns,
    // scrolling cells): the axes, the selection and the focus as painting began; which region,
    // its bounds in client coordinates and the part of them inside the client area; its rows
    // and the column it ends at.
    struct PaintRegion {
        AxisInfo h, v;
        TGridRect selection;
        bool focused = false;
        bool fixedCols = false;
        bool fixedRows = false;
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        QRect visible;
        int firstRow = 0, endRow = 0, endCol = 0;
    };
    void drawCells(QPainter& p);
    void setRegionBounds(PaintRegion& region, bool fixedCols, bool fixedRows) const;
    // The first column a row of the region paints: 0, or the cell covering the left column shown.
    int firstRegionCol(const PaintRegion& region, int row) const;
    void drawRegionCells(QPainter& p, const PaintRegion& region);
    TGridDrawState cellDrawState(const PaintRegion& region, int c, int span, int r) const;
    void paintCell(QPainter& p, int c, int r, const QRect& cell, const QRect& shown, TGridDrawState state);
    void drawRegionLines(QPainter& p, const PaintRegion& region);
    void drawSizingLine(QPainter& p, const AxisInfo& h, const AxisInfo& v);
    void drawMoveLine(QPainter& p);
    void selectingTick();
    void setCount(bool cols, int value);
    void setFixedCount(bool cols, int value);
    // Stores an own size; false when it equals the size already in force.
    bool setSizes(QVector<int>& sizes, int count, int def, int index, int value);
    static int sizeAt(const QVector<int>& sizes, int def, int index);
    void moveSizes(QVector<int>& sizes, int from, int to);
    // The wheel over the grid or its editor: only the wheel events run; true when handled.
    bool wheel(const QPoint& clientPos, int delta, TShiftState shift);
    void enterOrExit(QFocusEvent* e, bool in);
    void startTimer60();
    int maxStart(bool horizontal, int endIndex, const AxisInfo& info) const;
    QPoint toClient(const QPoint& widgetPos) const { return widgetPos - m_clientRect.topLeft(); }

    int m_colCount = 5;
    int m_rowCount = 5;
    int m_fixedCols = 1;
    int m_fixedRows = 1;
    int m_defaultColWidth = 64;
    int m_defaultRowHeight = 24;
    QVector<int> m_colWidths;  // empty until a width differs from the default
    QVector<int> m_rowHeights;
    QVector<bool> m_tabStops;  // empty: every column is a tab stop
    int m_gridLineWidth = 1;
    TGridOptions m_options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
    TGridCoord m_current{1, 1};
    TGridCoord m_anchor{1, 1};
    TGridCoord m_topLeft{1, 1};
    TGridState m_gridState = TGridState::gsNormal;
    int m_sizingIndex = 0;
    int m_sizingPos = 0;
    int m_sizingOfs = 0;
    int m_moveIndex = 0;
    int m_movePos = 0;
    bool m_editorMode = false;
    TKvInplaceEdit* m_inplaceEdit = nullptr;
    int m_inplaceCol = -1;
    int m_inplaceRow = -1;
    TScrollStyle m_scrollBars = TScrollStyle::ssBoth;
    TBorderStyle m_borderStyle = TBorderStyle::bsSingle;
    TColor m_fixedColor = clBtnFace;
    TColor m_color = clWindow;
    bool m_defaultDrawing = true;
    bool m_ctl3D = true;
    QMenu* m_popupMenu = nullptr;
    QRect m_clientRect;
    QScrollBar* m_hScroll = nullptr;
    QScrollBar* m_vScroll = nullptr;
    bool m_updatingScroll = false;
    QTimer m_timer;           // 60 ms while selecting or moving
    QPoint m_lastMouse;       // client coordinates of the last mouse event
    QPainter* m_canvas = nullptr;
    bool m_inLayout = false;
    bool m_hadFocusInside = false;  // the grid or its editor holds the focus
};

// A grid whose cells are painted through the draw-cell event, with a coloured frame ring of
// BorderWidth pixels between the window and the client area.
class TKvCustomDrawGrid : public TKvCustomGrid {
    Q_OBJECT
public:
    explicit TKvCustomDrawGrid(QWidget* parent = nullptr);

    int BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int value);
    TColor BorderColor() const { return m_borderColor; }
    void SetBorderColor(TColor value);

    // The painter valid while OnDrawCell runs.
    using TKvCustomGrid::Canvas;

    std::function<void(TKvCustomDrawGrid* Sender, int FromIndex, int ToIndex)> OnColumnMoved;
    std::function<void(TKvCustomDrawGrid* Sender, int ACol, int ARow, const QRect& Rect, TGridDrawState State)> OnDrawCell;
    std::function<void(TKvCustomDrawGrid* Sender, int ACol, int ARow, QString& Value)> OnGetEditMask;
    std::function<void(TKvCustomDrawGrid* Sender, int ACol, int ARow, QString& Value)> OnGetEditText;
    std::function<void(TKvCustomDrawGrid* Sender, int FromIndex, int ToIndex)> OnRowMoved;
    std::function<void(TKvCustomDrawGrid* Sender, int ACol, int ARow, bool& CanSelect)> OnSelectCell;
    std::function<void(TKvCustomDrawGrid* Sender, int ACol, int ARow, const QString& Value)> OnSetEditText;
    std::function<void(TKvCustomDrawGrid* Sender)> OnTopLeftChanged;

    void DrawCell(int ACol, int ARow, const QRect& Rect, TGridDrawState State) override;
    bool SelectCell(int ACol, int ARow) override;
    QString GetEditMask(int ACol, int ARow) override;
    QString GetEditText(int ACol, int ARow) override;
    void SetEditText(int ACol, int ARow, const QString& Value) override;
    void ColumnMoved(int FromIndex, int ToIndex) override;
    void RowMoved(int FromIndex, int ToIndex) override;
    void TopLeftChanged() override;

protected:
    int FrameRingWidth() const override { return m_borderWidth; }
    void PaintNonClient(QPainter& painter) override;

private:
    int m_borderWidth = 0;
    TColor m_borderColor = clBlack;
};

// The published draw grid.
class TKvDrawGrid : public TKvCustomDrawGrid {
    Q_OBJECT
public:
    explicit TKvDrawGrid(QWidget* parent = nullptr) : TKvCustomDrawGrid(parent) {}
};

} // namespace rir
