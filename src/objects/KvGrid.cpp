/*
 * A Qt grid widget: it holds column and row counts, fixed heading counts, per-index sizes and tab
 * stops stored only once one differs from the default, a top-left scroll cell, and a current and
 * an anchor cell that bound the selection. Every geometry query is recomputed from the sizes
 * through calcAxis and cellStart, relative to m_clientRect, which RecalcLayout sets together with
 * the scroll bars. Key, mouse, focus, wheel and paint events become calls to overridable hooks
 * (SelectCell, ColSpan, DrawCell, edit text, drag checks). An in-place editor is created on first
 * need and follows the current cell through m_inplaceCol and m_inplaceRow. TKvCustomDrawGrid
 * forwards those hooks to std::function handlers.
 */
#include "objects/KvGrid.h"
#include "platform/LogCaught.h"

#include "objects/KvInplaceEdit.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/UiService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

namespace rir {

namespace {

// Wraps one of the Latin-1 gridmsg texts in EInvalidGridOperation; being noreturn, it can stand
// alone in a branch with nothing after it.
[[noreturn]] void invalidOp(const char* text)
{
    throw EInvalidGridOperation(QString::fromLatin1(text));
}

// Grids larger than this many cells are refused.
constexpr qint64 MaxCells = qint64(1) << 28;
// Period in milliseconds of m_timer, which runs selectingTick while a selection or a row or column
// move is dragged with the mouse.
constexpr int TimerInterval = 60;
// Pixels a bsSingle border takes on each side: RecalcLayout insets the client area by it,
// PaintNonClient draws two one-pixel edges in it, and the constructor adds it twice to the
// starting size.
constexpr int EdgeWidth = 2;

} // namespace

// Shows an exception to the user; an own Exception gives its message, any other std::exception its
// what() text read as UTF-8.
void showEventError(const std::exception& e)
{
    // A failure the log has named already is not shown again.
    if (dynamic_cast<const ELoggedFailure*>(&e))
        return;
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        ui::UiService::current().showError(own->message());
    else
        ui::UiService::current().showError(QString::fromUtf8(e.what()));
}

// Milliseconds since the first call, from a function-local static timer started by that call; the
// language runs the initializer once, so every later call shares the same start.
qint64 systemTickCount()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Never 0, so that a stored tick of 0 means "none".
    return timer.elapsed() + 1;
}

// ---------------------------------------------------------------------------------------------
// TKvCustomGrid
// ---------------------------------------------------------------------------------------------

TKvCustomGrid::TKvCustomGrid(QWidget* parent) : QWidget(parent)
{
    // Strong focus lets both Tab and a click give the grid focus, which its key handling and
    // IsActiveControl depend on.
    setFocusPolicy(Qt::StrongFocus);
    // Tells Qt that paintEvent covers the widget itself, so Qt erases no background first;
    // drawCells fills the client area with m_color before any cell.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tracking delivers moves with no button down, so MouseMove in gsNormal can switch to the
    // sizing cursors over heading lines.
    setMouseTracking(true);
    // Both bars are children placed by RecalcLayout; they stay hidden until it finds that the
    // cells no longer fit.
    m_hScroll = new ui::ScrollBar(Qt::Horizontal, this);
    m_vScroll = new ui::ScrollBar(Qt::Vertical, this);
    for (QScrollBar* bar : {m_hScroll, m_vScroll}) {
        bar->hide();
        bar->setFocusPolicy(Qt::NoFocus);
        const bool horizontal = bar == m_hScroll;
        // While the thumb is held without goThumbTracking, value changes are ignored; the release
        // handler below then scrolls once to the final value.
        connect(bar, &QScrollBar::valueChanged, this, [this, bar, horizontal](int value) {
            if (!bar->isSliderDown() || (m_options & goThumbTracking))
                scrollBarMoved(horizontal, value);
        });
        connect(bar, &QScrollBar::sliderReleased, this, [this, bar, horizontal] { scrollBarMoved(horizontal, bar->value()); });
    }
    m_timer.setInterval(TimerInterval);
    // Timer ticks go through guardEvent in the same way as the Qt event handlers.
    connect(&m_timer, &QTimer::timeout, this, [this] { guardEvent([this] { selectingTick(); }); });
    // Starting size: every column and row at the default size plus the border on both sides.
    resize(m_defaultColWidth * m_colCount + 2 * EdgeWidth, m_defaultRowHeight * m_rowCount + 2 * EdgeWidth);
    // Sets m_clientRect and the scroll bars for this size; every geometry query reads
    // m_clientRect.
    RecalcLayout();
}

// The pointer is cleared before the delete, so any grid code reached while the editor is destroyed
// sees no editor; its signals are blocked so none reach the grid during that time.
TKvCustomGrid::~TKvCustomGrid()
{
    // The editor goes first, while the grid is still whole enough to answer it.
    if (TKvInplaceEdit* editor = std::exchange(m_inplaceEdit, nullptr)) {
        editor->blockSignals(true);
        delete editor;
    }
}

// ---- sizes -----------------------------------------------------------------------------------

void TKvCustomGrid::SetColCount(int value)
{
    setCount(true, value);
}

void TKvCustomGrid::SetRowCount(int value)
{
    setCount(false, value);
}

// An unchanged value returns before clamping. The count is at least 1 and must stay above the
// fixed count: with 2 fixed rows, SetRowCount(2) raises FixedRowTooBig.
void TKvCustomGrid::setCount(bool cols, int value)
{
    if (value == (cols ? m_colCount : m_rowCount))
        return;
    value = std::max(1, value);
    if ((cols ? m_fixedCols : m_fixedRows) >= value)
        invalidOp(cols ? gridmsg::FixedColTooBig : gridmsg::FixedRowTooBig);
    if (cols)
        changeSize(value, m_rowCount);
    else
        changeSize(m_colCount, value);
}

void TKvCustomGrid::SetFixedCols(int value)
{
    setFixedCount(true, value);
}

void TKvCustomGrid::SetFixedRows(int value)
{
    setFixedCount(false, value);
}

// A new heading count puts the top-left, current and anchor cells at the first scrolling cell.
void TKvCustomGrid::setFixedCount(bool cols, int value)
{
    // A fixed count runs from 0 to count - 1, so at least one scrolling row or column remains: 5
    // columns allow at most 4 fixed ones.
    if (value < 0)
        invalidOp(gridmsg::IndexOutOfRange);
    if (value >= (cols ? m_colCount : m_rowCount))
        invalidOp(cols ? gridmsg::FixedColTooBig : gridmsg::FixedRowTooBig);
    (cols ? m_fixedCols : m_fixedRows) = value;
    (cols ? m_topLeft.X : m_topLeft.Y) = value;
    (cols ? m_current.X : m_current.Y) = value;
    m_anchor = m_current;
    // With row select the anchor sits in the last column, so the selection covers the whole row.
    if (m_options & goRowSelect)
        m_anchor.X = m_colCount - 1;
    RecalcLayout();
    UpdateEdit();
    update();
}

// Every count change ends here; it keeps the size and tab-stop vectors, the cell positions and the
// editor consistent with the new counts.
void TKvCustomGrid::changeSize(int newColCount, int newRowCount)
{
    // The product is taken in 64 bits so it cannot overflow: 20000 × 20000 = 400,000,000 is above
    // 2^28 (268,435,456) and is refused.
    if (qint64(newColCount) * qint64(newRowCount) > MaxCells)
        invalidOp(gridmsg::GridTooLarge);
    const int oldCols = m_colCount;
    const int oldRows = m_rowCount;
    m_colCount = newColCount;
    m_rowCount = newRowCount;
    // An empty vector means every index has the default, so it stays empty; a filled one grows
    // with default entries or is cut.
    if (!m_colWidths.isEmpty())
        m_colWidths.resize(newColCount, m_defaultColWidth);
    if (!m_rowHeights.isEmpty())
        m_rowHeights.resize(newRowCount, m_defaultRowHeight);
    if (!m_tabStops.isEmpty())
        m_tabStops.resize(newColCount, true);
    // Callers have checked that the fixed counts stay below the new counts, so each clamp range is
    // non-empty.
    auto clampCoord = [&](TGridCoord& c) {
        c.X = std::clamp(c.X, m_fixedCols, m_colCount - 1);
        c.Y = std::clamp(c.Y, m_fixedRows, m_rowCount - 1);
    };
    clampCoord(m_current);
    clampCoord(m_anchor);
    clampCoord(m_topLeft);
    if (m_inplaceCol >= m_colCount || m_inplaceRow >= m_rowCount) {
        // The editor's cell is gone: nothing to store.
        m_inplaceCol = -1;
        m_inplaceRow = -1;
        if (m_inplaceEdit)
            m_inplaceEdit->Hide(false);
    }
    // The hook gets the old counts while the layout still reflects them; RecalcLayout follows.
    SizeChanged(oldCols, oldRows);
    RecalcLayout();
    UpdateEdit();
    update();
}

// Shared setter for widths and heights: a negative value becomes 0, and false comes back when the
// size does not change, so callers skip the relayout. The vector is filled with the default for
// every index only when the first differing size is set: with a default of 64, setting column 3 to
// 64 keeps it empty.
bool TKvCustomGrid::setSizes(QVector<int>& sizes, int count, int def, int index, int value)
{
    if (index < 0 || index >= count)
        invalidOp(gridmsg::IndexOutOfRange);
    value = std::max(0, value);
    if (sizeAt(sizes, def, index) == value)
        return false;
    if (sizes.isEmpty())
        sizes.fill(def, count);
    sizes[index] = value;
    return true;
}

int TKvCustomGrid::sizeAt(const QVector<int>& sizes, int def, int index)
{
    // Any index the vector does not hold, negative ones included, reads as the default; an empty
    // vector therefore gives the default everywhere.
    return index < 0 || index >= sizes.size() ? def : sizes[index];
}

void TKvCustomGrid::SetDefaultColWidth(int value)
{
    // Clearing drops every custom width, so all columns take the new default.
    m_colWidths.clear();
    m_defaultColWidth = std::max(0, value);
    ColWidthsChanged();
}

void TKvCustomGrid::SetDefaultRowHeight(int value)
{
    m_rowHeights.clear();
    m_defaultRowHeight = std::max(0, value);
    RowHeightsChanged();
}

int TKvCustomGrid::ColWidths(int index) const
{
    return sizeAt(m_colWidths, m_defaultColWidth, index);
}

void TKvCustomGrid::SetColWidths(int index, int value)
{
    if (setSizes(m_colWidths, m_colCount, m_defaultColWidth, index, value))
        ColWidthsChanged();
}

int TKvCustomGrid::RowHeights(int index) const
{
    return sizeAt(m_rowHeights, m_defaultRowHeight, index);
}

void TKvCustomGrid::SetRowHeights(int index, int value)
{
    if (setSizes(m_rowHeights, m_rowCount, m_defaultRowHeight, index, value))
        RowHeightsChanged();
}

bool TKvCustomGrid::TabStops(int index) const
{
    // An empty vector, or an index past it, counts as a tab stop.
    if (index < 0 || index >= m_tabStops.size())
        return true;
    return m_tabStops[index];
}

void TKvCustomGrid::SetTabStops(int index, bool value)
{
    if (index < 0 || index >= m_colCount)
        invalidOp(gridmsg::IndexOutOfRange);
    // Only a false value makes the vector fill; true on an empty vector changes nothing, since
    // every column is a stop already.
    if (m_tabStops.isEmpty()) {
        if (value)
            return;
        m_tabStops.fill(true, m_colCount);
    }
    m_tabStops[index] = value;
}

// The line width moves every cell after the first, hence the relayout and the editor move.
void TKvCustomGrid::SetGridLineWidth(int value)
{
    value = std::max(0, value);
    if (value == m_gridLineWidth)
        return;
    m_gridLineWidth = value;
    RecalcLayout();
    UpdateEdit();
    update();
}

void TKvCustomGrid::SetOptions(TGridOptions value)
{
    // Row select and an always-shown editor exclude each other: with goRowSelect the editor flag
    // is dropped before the comparison.
    if (value & goRowSelect)
        value &= ~goAlwaysShowEditor;
    if (value == m_options)
        return;
    m_options = value;
    // Outside editor mode the new options decide whether the editor shows (ShowEditor enters
    // editor mode); in editor mode the editor is only placed again, since CanEditShow may now
    // answer differently.
    if (!m_editorMode) {
        if (value & goAlwaysShowEditor)
            ShowEditor();
        else
            HideEditor(false);
    } else {
        UpdateEdit();
    }
    // Row select puts the current cell in the first scrolling column and the anchor in the last
    // one, so the selection is the whole current row.
    if (value & goRowSelect) {
        m_current.X = m_fixedCols;
        m_anchor = m_current;
        m_anchor.X = m_colCount - 1;
    }
    RecalcLayout();
    update();
}

void TKvCustomGrid::SetScrollBars(TScrollStyle value)
{
    if (value == m_scrollBars)
        return;
    m_scrollBars = value;
    RecalcLayout();
    update();
}

void TKvCustomGrid::SetBorderStyle(TBorderStyle value)
{
    if (value == m_borderStyle)
        return;
    m_borderStyle = value;
    RecalcLayout();
    update();
}

void TKvCustomGrid::SetFixedColor(TColor value)
{
    m_fixedColor = value;
    update();
}

void TKvCustomGrid::SetColor(TColor value)
{
    m_color = value;
    update();
}

// ---- geometry --------------------------------------------------------------------------------

int TKvCustomGrid::extent(bool horizontal, int index) const
{
    return horizontal ? ColWidths(index) : RowHeights(index);
}

TKvCustomGrid::AxisInfo TKvCustomGrid::calcAxis(bool horizontal) const
{
    AxisInfo info;
    const TGridOptions lines = horizontal ? (goFixedVertLine | goVertLine) : (goFixedHorzLine | goHorzLine);
    info.lineWidth = (m_options & lines) ? m_gridLineWidth : 0;
    info.fixedCount = horizontal ? m_fixedCols : m_fixedRows;
    info.count = horizontal ? m_colCount : m_rowCount;
    info.firstCell = horizontal ? m_topLeft.X : m_topLeft.Y;
    info.gridExtent = horizontal ? m_clientRect.width() : m_clientRect.height();
    for (int i = 0; i < info.fixedCount; ++i)
        info.fixedBoundary += extent(horizontal, i) + info.lineWidth;
    info.gridBoundary = info.fixedBoundary;
    // Starts at the first scrolling cell, so it names that cell even when it is only partly shown;
    // VisibleColCount and VisibleRowCount are therefore at least 1.
    info.lastFullVisible = info.firstCell;
    for (int i = info.firstCell; i < info.count; ++i) {
        info.gridBoundary += extent(horizontal, i) + info.lineWidth;
        // The last cell's trailing line may lie past the edge: the test is against the extent plus
        // one line width.
        if (info.gridBoundary > info.gridExtent + info.lineWidth) {
            info.gridBoundary = info.gridExtent;
            break;
        }
        info.lastFullVisible = i;
    }
    return info;
}

// Start of a cell on one axis in client coordinates. Fixed cells count from 0; scrolling cells
// count from fixedBoundary at the top-left cell, and cells scrolled off before it get starts left
// of (or above) fixedBoundary, behind the headings. With the example of calcAxis, column 3 starts
// at 51 + 65 + 65 = 181.
int TKvCustomGrid::cellStart(bool horizontal, int index, const AxisInfo& info) const
{
    int pos = 0;
    if (index < info.fixedCount) {
        for (int i = 0; i < index; ++i)
            pos += extent(horizontal, i) + info.lineWidth;
        return pos;
    }
    pos = info.fixedBoundary;
    if (index >= info.firstCell) {
        for (int i = info.firstCell; i < index; ++i)
            pos += extent(horizontal, i) + info.lineWidth;
    } else {
        for (int i = index; i < info.firstCell; ++i)
            pos -= extent(horizontal, i) + info.lineWidth;
    }
    return pos;
}

int TKvCustomGrid::EffectiveSpan(int ACol, int ARow) const
{
    if (ACol < 0 || ARow < 0 || ACol >= m_colCount || ARow >= m_rowCount)
        return 1;
    // ColSpan is a non-const hook, hence the cast. The span is at least 1 and never passes the
    // last column: with 5 columns, a span of 4 asked at column 3 gives 2.
    int span = const_cast<TKvCustomGrid*>(this)->ColSpan(ACol, ARow);
    if (span < 1)
        span = 1;
    return std::min(span, m_colCount - ACol);
}

// Width of a span: the sum of its column widths, stopping at the last column.
int TKvCustomGrid::spanWidth(int ACol, int span) const
{
    int width = 0;
    for (int c = ACol; c < ACol + span && c < m_colCount; ++c)
        width += ColWidths(c);
    return width;
}

// The column whose span covers ACol in that row, found by walking spans from column 0. Example:
// spans of 1 at column 0 and 3 at column 1 make columns 1 to 3 snap to 1. A column past the end
// comes back unchanged; each call costs a walk over the row.
int TKvCustomGrid::SnapCol(int ACol, int ARow) const
{
    int c = 0;
    while (c < m_colCount) {
        const int span = EffectiveSpan(c, ARow);
        if (ACol < c + span)
            return c;
        c += span;
    }
    return ACol;
}

// The shown part of a cell, relative to the client area (callers shift it by
// m_clientRect.topLeft()); empty when the indexes are out of range or nothing of the cell shows.
QRect TKvCustomGrid::CellRect(int ACol, int ARow) const
{
    if (ACol < 0 || ARow < 0 || ACol >= m_colCount || ARow >= m_rowCount)
        return {};
    // A column inside a span gives the rectangle of the whole span, from its first column.
    ACol = SnapCol(ACol, ARow);
    const AxisInfo h = calcAxis(true);
    const AxisInfo v = calcAxis(false);
    const QRect cell(cellStart(true, ACol, h), cellStart(false, ARow, v), spanWidth(ACol, EffectiveSpan(ACol, ARow)),
                     RowHeights(ARow));
    // The region the cell belongs to: fixed columns or scrolling columns, and alike for rows.
    const int regionLeft = ACol < m_fixedCols ? 0 : h.fixedBoundary;
    const int regionRight = ACol < m_fixedCols ? h.fixedBoundary : h.gridBoundary;
    const int regionTop = ARow < m_fixedRows ? 0 : v.fixedBoundary;
    const int regionBottom = ARow < m_fixedRows ? v.fixedBoundary : v.gridBoundary;
    const QRect region(regionLeft, regionTop, regionRight - regionLeft, regionBottom - regionTop);
    // Clipping to the region keeps a scrolled cell from showing over the headings or past the last
    // drawn cell.
    const QRect visible = cell & region;
    if (visible.isEmpty())
        return {};
    return visible;
}

void TKvCustomGrid::MouseToCell(int X, int Y, int& ACol, int& ARow) const
{
    const TGridCoord c = MouseCoord(X, Y);
    ACol = c.X;
    ARow = c.Y;
}

TGridCoord TKvCustomGrid::MouseCoord(int X, int Y) const
{
    // Each cell owns its trailing grid line: a point on a line belongs to the cell before it.
    // Points before 0 or from gridBoundary on find no cell.
    auto find = [this](bool horizontal, int pos) {
        const AxisInfo info = calcAxis(horizontal);
        if (pos < 0 || pos >= info.gridBoundary)
            return -1;
        int start = 0;
        for (int i = 0; i < info.fixedCount; ++i) {
            start += extent(horizontal, i) + info.lineWidth;
            if (pos < start)
                return i;
        }
        for (int i = info.firstCell; i < info.count; ++i) {
            start += extent(horizontal, i) + info.lineWidth;
            if (pos < start)
                return i;
        }
        return -1;
    };
    const int col = find(true, X);
    const int row = find(false, Y);
    // A miss on either axis gives (-1, -1); a hit snaps to the start of its span.
    if (col < 0 || row < 0)
        return {-1, -1};
    return {SnapCol(col, row), row};
}

void TKvCustomGrid::InvalidateCell(int ACol, int ARow)
{
    // CellRect is relative to the client area; update needs widget coordinates.
    const QRect r = CellRect(ACol, ARow);
    if (!r.isEmpty())
        update(r.translated(m_clientRect.topLeft()));
}

int TKvCustomGrid::VisibleColCount() const
{
    // Cells from the top-left one through the last fully shown one.
    return std::max(0, calcAxis(true).lastFullVisible - m_topLeft.X + 1);
}

int TKvCustomGrid::VisibleRowCount() const
{
    return std::max(0, calcAxis(false).lastFullVisible - m_topLeft.Y + 1);
}

// The first cell from which the cells up to endIndex fit the scrolling area.
int TKvCustomGrid::maxStart(bool horizontal, int endIndex, const AxisInfo& info) const
{
    int result = endIndex;
    int line = info.gridExtent + info.lineWidth;
    for (int i = endIndex; i >= info.fixedCount; --i) {
        line -= extent(horizontal, i) + info.lineWidth;
        if (line < info.fixedBoundary)
            break;
        result = i;
    }
    return result;
}

// The largest top-left cell from which the last column and row show fully; scroll ranges and
// scroll clamps rest on it.
TGridCoord TKvCustomGrid::calcMaxTopLeft() const
{
    const AxisInfo h = calcAxis(true);
    const AxisInfo v = calcAxis(false);
    return {maxStart(true, m_colCount - 1, h), maxStart(false, m_rowCount - 1, v)};
}

// Scrolls only as far as needed to show the cell: back to it when it lies before the top-left
// cell, forward until its end (span included) is fully shown. Fixed cells never scroll.
void TKvCustomGrid::clampInView(const TGridCoord& coord)
{
    const AxisInfo h = calcAxis(true);
    const AxisInfo v = calcAxis(false);
    TGridCoord tl = m_topLeft;
    if (coord.X >= m_fixedCols) {
        const int end = coord.X + EffectiveSpan(coord.X, coord.Y) - 1;
        if (coord.X < tl.X)
            tl.X = coord.X;
        else if (end > h.lastFullVisible)
            tl.X = std::min(maxStart(true, end, h), coord.X);
    }
    if (coord.Y >= m_fixedRows) {
        if (coord.Y < tl.Y)
            tl.Y = coord.Y;
        else if (coord.Y > v.lastFullVisible)
            tl.Y = std::min(maxStart(false, coord.Y, v), coord.Y);
    }
    moveTopLeft(tl.X, tl.Y);
}

// Clamps to the scrolling cells only; keeping below calcMaxTopLeft is up to the callers. An
// unchanged position returns early, so TopLeftChanged fires on real moves only.
void TKvCustomGrid::moveTopLeft(int left, int top)
{
    left = std::clamp(left, m_fixedCols, m_colCount - 1);
    top = std::clamp(top, m_fixedRows, m_rowCount - 1);
    if (left == m_topLeft.X && top == m_topLeft.Y)
        return;
    m_topLeft = {left, top};
    updateScrollBars();
    update();
    TopLeftChanged();
}

// ---- layout and scroll bars ------------------------------------------------------------------

void TKvCustomGrid::RecalcLayout()
{
    // Blocks re-entry from calls made while the layout runs.
    if (m_inLayout)
        return;
    m_inLayout = true;
    const int edge = m_borderStyle == TBorderStyle::bsSingle ? EdgeWidth : 0;
    const int ring = std::max(0, FrameRingWidth());
    const QRect inner = rect().adjusted(edge, edge, -edge, -edge);
    const int barWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // The style allows a bar; whether it shows is decided below from the cells.
    const bool wantH = m_scrollBars == TScrollStyle::ssHorizontal || m_scrollBars == TScrollStyle::ssBoth;
    const bool wantV = m_scrollBars == TScrollStyle::ssVertical || m_scrollBars == TScrollStyle::ssBoth;
    bool showH = false;
    bool showV = false;
    // Showing one bar shrinks the area, which can make the other needed. Example: pass 0 with no
    // bars finds the columns too wide and shows the horizontal bar; pass 1, now shorter, finds the
    // rows too tall and adds the vertical one; pass 2 confirms and stops.
    for (int pass = 0; pass < 3; ++pass) {
        QRect c = inner;
        if (showV)
            c.setRight(c.right() - barWidth);
        if (showH)
            c.setBottom(c.bottom() - barWidth);
        // The ring from FrameRingWidth is taken off every side of the area left by the bars.
        c.adjust(ring, ring, -ring, -ring);
        if (c.width() < 0)
            c.setWidth(0);
        if (c.height() < 0)
            c.setHeight(0);
        m_clientRect = c;
        // Scrolling is possible when the last cell cannot be shown from the first scrolling cell.
        const TGridCoord maxTL = calcMaxTopLeft();
        const bool needH = wantH && maxTL.X > m_fixedCols;
        const bool needV = wantV && maxTL.Y > m_fixedRows;
        if (needH == showH && needV == showV)
            break;
        showH = needH;
        showV = needV;
    }
    m_vScroll->setGeometry(inner.right() - barWidth + 1, inner.top(), barWidth, inner.height() - (showH ? barWidth : 0));
    m_hScroll->setGeometry(inner.left(), inner.bottom() - barWidth + 1, inner.width() - (showV ? barWidth : 0), barWidth);
    m_vScroll->setVisible(showV);
    m_hScroll->setVisible(showH);
    // Cleared before moveTopLeft so any layout it triggers runs; the top-left cell is pulled back
    // when the area grew, so no blank space shows past the last cell.
    m_inLayout = false;
    const TGridCoord maxTL = calcMaxTopLeft();
    if (m_topLeft.X > maxTL.X || m_topLeft.Y > maxTL.Y)
        moveTopLeft(std::min(m_topLeft.X, maxTL.X), std::min(m_topLeft.Y, maxTL.Y));
    updateScrollBars();
}

// Bar value = top-left index minus the fixed count: with 1 fixed column and top-left column 4 the
// value is 3, in a range from 0 to maxTopLeft - 1.
void TKvCustomGrid::updateScrollBars()
{
    if (m_updatingScroll)
        return;
    // setValue emits valueChanged; the flag makes scrollBarMoved ignore it, so the bars do not
    // scroll the grid back.
    m_updatingScroll = true;
    const TGridCoord maxTL = calcMaxTopLeft();
    m_hScroll->setRange(0, std::max(0, maxTL.X - m_fixedCols));
    m_hScroll->setPageStep(std::max(1, VisibleColCount()));
    m_hScroll->setValue(m_topLeft.X - m_fixedCols);
    m_vScroll->setRange(0, std::max(0, maxTL.Y - m_fixedRows));
    m_vScroll->setPageStep(std::max(1, VisibleRowCount()));
    m_vScroll->setValue(m_topLeft.Y - m_fixedRows);
    m_updatingScroll = false;
}

// The inverse of updateScrollBars: value 3 with 1 fixed column makes column 4 the top-left one.
void TKvCustomGrid::scrollBarMoved(bool horizontal, int value)
{
    if (m_updatingScroll)
        return;
    if (horizontal)
        moveTopLeft(m_fixedCols + value, m_topLeft.Y);
    else
        moveTopLeft(m_topLeft.X, m_fixedRows + value);
}

void TKvCustomGrid::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    RecalcLayout();
    // The editor is placed again only while it shows.
    if (m_inplaceEdit && !m_inplaceEdit->isHidden())
        UpdateEdit();
}

// ---- current cell and selection --------------------------------------------------------------

TGridRect TKvCustomGrid::Selection() const
{
    // Spans the anchor and the current cell; the right edge covers the span of either. Example:
    // anchor (2,1), current (4,3) with a span of 2 give Left 2, Top 1, Right 5, Bottom 3.
    TGridRect r;
    r.Left = std::min(m_anchor.X, m_current.X);
    r.Top = std::min(m_anchor.Y, m_current.Y);
    r.Right = std::max(m_anchor.X + EffectiveSpan(m_anchor.X, m_anchor.Y) - 1,
                       m_current.X + EffectiveSpan(m_current.X, m_current.Y) - 1);
    r.Bottom = std::max(m_anchor.Y, m_current.Y);
    return r;
}

// The anchor takes the top-left corner and the current cell the bottom-right one, unchecked:
// a range of -1s leaves the grid with no current cell and nothing selected.
void TKvCustomGrid::SetSelection(const TGridRect& value)
{
    m_anchor = {value.Left, value.Top};
    m_current = {value.Right, value.Bottom};
    update();
}

void TKvCustomGrid::moveAnchor(const TGridCoord& to)
{
    // Without range select there is no separate anchor: the current cell moves instead, anchor
    // with it.
    if (!(m_options & goRangeSelect)) {
        moveCurrent(to.X, to.Y, true, true);
        return;
    }
    if (to.X < 0 || to.Y < 0 || to.X >= m_colCount || to.Y >= m_rowCount)
        invalidOp(gridmsg::IndexOutOfRange);
    // The anchor moves without asking SelectCell; the view scrolls to show it.
    m_anchor = to;
    if (m_options & goRowSelect)
        m_anchor.X = m_colCount - 1;
    clampInView(to);
    update();
}

void TKvCustomGrid::moveCurrent(int ACol, int ARow, bool MoveAnchor, bool Show)
{
    if (ACol < 0 || ARow < 0 || ACol >= m_colCount || ARow >= m_rowCount)
        invalidOp(gridmsg::IndexOutOfRange);
    // SelectCell can refuse the cell; then nothing changes and nothing repaints.
    if (!SelectCell(ACol, ARow))
        return;
    m_current = {ACol, ARow};
    // The anchor stays only when a range is being extended and range select is on.
    if (MoveAnchor || !(m_options & goRangeSelect)) {
        m_anchor = m_current;
        if (m_options & goRowSelect)
            m_anchor.X = m_colCount - 1;
    }
    // With row select the current cell keeps to the first scrolling column while the anchor holds
    // the last, so the selection spans the row.
    if (m_options & goRowSelect)
        m_current.X = m_fixedCols;
    if (Show)
        clampInView(m_current);
    update();
}

void TKvCustomGrid::FocusCell(int ACol, int ARow, bool MoveAnchor)
{
    // The editor follows the new current cell and Click fires, also when SelectCell refused the
    // move.
    moveCurrent(ACol, ARow, MoveAnchor, true);
    UpdateEdit();
    Click();
}

// ---- editor ----------------------------------------------------------------------------------

bool TKvCustomGrid::IsActiveControl() const
{
    const QWidget* focus = window()->focusWidget();
    // Focus in the editor counts as focus in the grid.
    return focus && (focus == this || (m_inplaceEdit && focus == m_inplaceEdit));
}

bool TKvCustomGrid::CanEditShow()
{
    // The masked test asks for editing without row select: goEditing | goRowSelect masks to more
    // than goEditing and fails.
    return (m_options & (goRowSelect | goEditing)) == goEditing && m_editorMode &&
           ((m_options & goAlwaysShowEditor) || IsActiveControl());
}

TKvInplaceEdit* TKvCustomGrid::CreateEditor()
{
    return new TKvInplaceEdit(this);
}

void TKvCustomGrid::ShowEditor()
{
    // Editor mode only allows the editor; UpdateEdit decides whether it shows.
    m_editorMode = true;
    UpdateEdit();
}

void TKvCustomGrid::SetEditorMode(bool value)
{
    if (!value) {
        HideEditor(false);
        return;
    }
    ShowEditor();
    // ShowEditor leaves the whole text selected; entering editor mode this way removes that
    // selection.
    if (m_inplaceEdit)
        m_inplaceEdit->Deselect();
}

void TKvCustomGrid::UpdateEdit()
{
    if (!CanEditShow()) {
        // An editor that may not show does not stay behind on its old cell.
        if (m_inplaceEdit && !m_inplaceEdit->isHidden())
            hideEdit(false);
        return;
    }
    // Loads the current cell's text into the editor and selects it all.
    auto placeOnCurrent = [this] {
        m_inplaceCol = m_current.X;
        m_inplaceRow = m_current.Y;
        m_inplaceEdit->UpdateContents();
        m_inplaceEdit->selectAll();
    };
    if (!m_inplaceEdit) {
        m_inplaceEdit = CreateEditor();
        placeOnCurrent();
    } else if (m_inplaceCol != m_current.X || m_inplaceRow != m_current.Y) {
        hideEdit(false);
        placeOnCurrent();
    }
    // Asked again after the editor's contents were loaded and before it is placed; a cell scrolled
    // out of view gives an empty rectangle.
    if (CanEditShow()) {
        const QRect r = CellRect(m_current.X, m_current.Y);
        m_inplaceEdit->Move(r.isEmpty() ? QRect() : r.translated(m_clientRect.topLeft()));
    }
}

void TKvCustomGrid::UpdateText()
{
    // -1 marks an editor on no cell, whose text goes nowhere.
    if (m_inplaceEdit && m_inplaceCol >= 0 && m_inplaceRow >= 0)
        SetEditText(m_inplaceCol, m_inplaceRow, m_inplaceEdit->text());
}

void TKvCustomGrid::hideEdit(bool Always)
{
    if (!m_inplaceEdit)
        return;
    // The text is stored before the cell marks are cleared, since UpdateText needs them.
    UpdateText();
    m_inplaceCol = -1;
    m_inplaceRow = -1;
    m_inplaceEdit->Hide(Always);
}

void TKvCustomGrid::HideEditor(bool Always)
{
    // Leaving editor mode keeps UpdateEdit from showing the editor again until ShowEditor.
    m_editorMode = false;
    hideEdit(Always);
}

void TKvCustomGrid::showEditorChar(QChar ch)
{
    ShowEditor();
    // The character reaches the editor only when UpdateEdit actually showed it.
    if (m_inplaceEdit && !m_inplaceEdit->isHidden())
        m_inplaceEdit->TypeChar(ch);
}

// ---- moving rows and columns -----------------------------------------------------------------

void TKvCustomGrid::moveSizes(QVector<int>& sizes, int from, int to)
{
    // An empty vector means default sizes everywhere, where order makes no difference. Removing
    // and then inserting puts the value at its final index: [a,b,c,d] moved from 1 to 3 gives
    // [a,c,d,b].
    if (sizes.isEmpty())
        return;
    const int value = sizes[from];
    sizes.remove(from);
    sizes.insert(to, value);
}

// False when nothing moves; raises for an index outside the count.
static bool checkMove(int from, int to, int count)
{
    if (from == to)
        return false;
    // Both indexes must lie inside the count; equal ones were already let through as no move.
    if (from < 0 || to < 0 || from >= count || to >= count)
        throw EInvalidGridOperation(QString::fromLatin1(gridmsg::IndexOutOfRange));
    return true;
}

// Deleting needs an index inside the count and one scrolling row or column left afterwards.
static void checkDelete(int index, int count, int fixed)
{
    if (index < 0 || index >= count)
        throw EInvalidGridOperation(QString::fromLatin1(gridmsg::IndexOutOfRange));
    // With 5 rows and 4 fixed, deleting would leave no scrolling row and raises TooManyDeleted.
    if (count - 1 <= fixed)
        throw EInvalidGridOperation(QString::fromLatin1(gridmsg::TooManyDeleted));
}

void TKvCustomGrid::MoveColumn(int FromIndex, int ToIndex)
{
    if (!checkMove(FromIndex, ToIndex, m_colCount))
        return;
    // Widths and tab stops move with the column; the cell contents are the subclass's task in
    // ColumnMoved.
    moveSizes(m_colWidths, FromIndex, ToIndex);
    if (!m_tabStops.isEmpty()) {
        const bool stop = m_tabStops[FromIndex];
        m_tabStops.remove(FromIndex);
        m_tabStops.insert(ToIndex, stop);
    }
    // The editor stores its text into its cell before the contents are reordered.
    hideEdit(false);
    ColumnMoved(FromIndex, ToIndex);
    ColWidthsChanged();
    update();
}

void TKvCustomGrid::MoveRow(int FromIndex, int ToIndex)
{
    if (!checkMove(FromIndex, ToIndex, m_rowCount))
        return;
    moveSizes(m_rowHeights, FromIndex, ToIndex);
    hideEdit(false);
    RowMoved(FromIndex, ToIndex);
    RowHeightsChanged();
    update();
}

void TKvCustomGrid::DeleteColumn(int ACol)
{
    // The column is moved to the end and the count cut, so the subclass reorders through
    // ColumnMoved and the last column falls away: with 5 columns, deleting 1 moves 1 to 4 and
    // leaves 4.
    checkDelete(ACol, m_colCount, m_fixedCols);
    MoveColumn(ACol, m_colCount - 1);
    SetColCount(m_colCount - 1);
}

void TKvCustomGrid::DeleteRow(int ARow)
{
    checkDelete(ARow, m_rowCount, m_fixedRows);
    MoveRow(ARow, m_rowCount - 1);
    SetRowCount(m_rowCount - 1);
}

// ---- default operations ----------------------------------------------------------------------

void TKvCustomGrid::CalcSizingState(int X, int Y, TGridState& State, int& Index, int& SizingPos, int& SizingOfs)
{
    // Sizing is offered only in the heading band: columns while Y lies in the fixed rows, rows
    // while X lies in the fixed columns; columns are tried first.
    State = TGridState::gsNormal;
    Index = -1;
    auto check = [&](bool horizontal, int pos) {
        const AxisInfo info = calcAxis(horizontal);
        // The zone round a line is at least 7 pixels wide.
        int range = info.lineWidth;
        int back = 0;
        if (range < 7) {
            range = 7;
            // The zone is centred on the line: with a line width of 1, back is 3 and the zone
            // covers line - 3 up to line + 3.
            back = (range - info.lineWidth) / 2;
        }
        auto test = [&](int i) {
            // The line sits at the end of the cell, where its trailing grid line begins.
            const int line = cellStart(horizontal, i, info) + extent(horizontal, i);
            if (line > info.gridBoundary)
                return false;
            if (pos >= line - back && pos < line - back + range) {
                State = horizontal ? TGridState::gsColSizing : TGridState::gsRowSizing;
                Index = i;
                SizingPos = line;
                // The grab offset keeps the dotted line where it was taken instead of jumping to
                // the mouse: a line at 115 taken at 113 gives 2.
                SizingOfs = line - pos;
                return true;
            }
            return false;
        };
        for (int i = 0; i < info.fixedCount; ++i)
            if (test(i))
                return;
        for (int i = info.firstCell; i < info.count; ++i) {
            if (cellStart(horizontal, i, info) > info.gridBoundary)
                break;
            if (test(i))
                return;
        }
    };
    const AxisInfo h = calcAxis(true);
    const AxisInfo v = calcAxis(false);
    if ((m_options & goColSizing) && Y >= 0 && Y < v.fixedBoundary)
        check(true, X);
    if (State == TGridState::gsNormal && (m_options & goRowSizing) && X >= 0 && X < h.fixedBoundary)
        check(false, Y);
}

// Neutral hooks: every cell may be selected, no cell spans, the editor gets no text or mask and
// its text is stored nowhere.
bool TKvCustomGrid::SelectCell(int, int) { return true; }
int TKvCustomGrid::ColSpan(int, int) { return 1; }
void TKvCustomGrid::GetEditorInsets(int, int, QMargins&) {}
void TKvCustomGrid::EditorCellEntered(bool) {}
bool TKvCustomGrid::FindNextCell(bool, int&, int&) { return false; }
bool TKvCustomGrid::CanEditAcceptKey(QChar) { return true; }
bool TKvCustomGrid::CanGridAcceptKey(int, TShiftState) { return true; }
bool TKvCustomGrid::CanEditModify() { return true; }
QString TKvCustomGrid::GetEditText(int, int) { return {}; }
QString TKvCustomGrid::GetEditMask(int, int) { return {}; }
void TKvCustomGrid::SetEditText(int, int, const QString&) {}
int TKvCustomGrid::GetEditLimit() { return 0; }
TEditStyle TKvCustomGrid::GetEditStyle(int, int) { return TEditStyle::esSimple; }
void TKvCustomGrid::ColumnMoved(int, int) {}
void TKvCustomGrid::RowMoved(int, int) {}
void TKvCustomGrid::SizeChanged(int, int) {}

// Keeps the shown editor over the current cell as the grid scrolls; an empty rectangle when the
// cell left the view.
void TKvCustomGrid::TopLeftChanged()
{
    if (m_editorMode && m_inplaceEdit && m_inplaceCol >= 0) {
        const QRect r = CellRect(m_current.X, m_current.Y);
        m_inplaceEdit->UpdateLoc(r.isEmpty() ? QRect() : r.translated(m_clientRect.topLeft()));
    }
}

// A size change moves cells, so layout, editor place and painting are all redone.
void TKvCustomGrid::ColWidthsChanged()
{
    RecalcLayout();
    UpdateEdit();
    update();
}

void TKvCustomGrid::RowHeightsChanged()
{
    RecalcLayout();
    UpdateEdit();
    update();
}

// By default every column and row drag is allowed with the indexes unchanged.
bool TKvCustomGrid::BeginColumnDrag(int&, int&, const QPoint&) { return true; }
bool TKvCustomGrid::CheckColumnDrag(int&, int&, const QPoint&) { return true; }
bool TKvCustomGrid::EndColumnDrag(int&, int&, const QPoint&) { return true; }
bool TKvCustomGrid::BeginRowDrag(int&, int&, const QPoint&) { return true; }
bool TKvCustomGrid::CheckRowDrag(int&, int&, const QPoint&) { return true; }
bool TKvCustomGrid::EndRowDrag(int&, int&, const QPoint&) { return true; }

void TKvCustomGrid::Click()
{
    if (OnClick)
        OnClick(this);
}

void TKvCustomGrid::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TKvCustomGrid::DoExit()
{
    // The handler runs while the editor still shows; hiding it afterwards stores its text.
    if (OnExit)
        OnExit(this);
    if (!(m_options & goAlwaysShowEditor))
        HideEditor(false);
}

// ---- keyboard --------------------------------------------------------------------------------

int TKvCustomGrid::KeyCode(const QKeyEvent* e)
{
    // Backtab folds into Tab (Shift gives the direction) and the keypad Enter into Return, so one
    // case handles each.
    switch (e->key()) {
    case Qt::Key_Backtab:
        return Qt::Key_Tab;
    case Qt::Key_Enter:
        return Qt::Key_Return;
    default:
        return e->key();
    }
}

QChar TKvCustomGrid::TypedChar(const QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers();
    // Alt combinations type nothing.
    if (mods & Qt::AltModifier)
        return {};
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl+Return types a line feed, Return alone a carriage return.
        return (mods & Qt::ControlModifier) ? QChar(0x0A) : QChar(0x0D);
    case Qt::Key_Escape:
        return QChar(0x1B);
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return QChar(0x09);
    case Qt::Key_Backspace:
        return QChar(0x08);
    default:
        break;
    }
    if (mods & Qt::ControlModifier) {
        // Ctrl+A to Ctrl+Z give the control characters 1 to 26; other Ctrl keys type nothing.
        if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
            return QChar(char16_t(e->key() - Qt::Key_A + 1));
        return {};
    }
    const QString text = e->text();
    if (text.isEmpty())
        return {};
    const QChar c = text.at(0);
    // Control characters and DEL from the key text are dropped.
    if (c.unicode() < 0x20 || c.unicode() == 0x7F)
        return {};
    return c;
}

void TKvCustomGrid::KeyDown(int& Key, TShiftState Shift)
{
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
    // A handler that sets Key to 0 takes the key; CanGridAcceptKey can take it as well.
    if (Key == 0)
        return;
    if (!CanGridAcceptKey(Key, Shift)) {
        Key = 0;
        return;
    }
    // The move starts from the current and top-left cells; applyKeyMove clamps it. Without Shift
    // the anchor moves along, with Shift the selection grows.
    KeyMove move{m_current, m_topLeft};
    if (Shift & Qt::ControlModifier)
        ctrlKeyMove(Key, move);
    else
        plainKeyMove(Key, Shift, move);
    applyKeyMove(move, !(Shift & Qt::ShiftModifier));
}

// With Ctrl the arrows scroll (left and right by a page, moving the current column along) and
// the page and end keys go to the edges of the page and of the grid.
void TKvCustomGrid::ctrlKeyMove(int key, KeyMove& move) const
{
    // Right to left layout swaps the directions of the left and right keys.
    const int d = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    const bool rowSelect = m_options & goRowSelect;
    const AxisInfo h = calcAxis(true);
    const AxisInfo v = calcAxis(false);
    // A page is the number of scrolling columns fully shown, at least 1: top-left 3 with the last
    // full column 7 gives 5.
    const int pageWidth = std::max(1, h.lastFullVisible - m_topLeft.X + 1);
    switch (key) {
    case Qt::Key_Up: --move.topLeft.Y; break;
    case Qt::Key_Down: ++move.topLeft.Y; break;
    case Qt::Key_Left:
        if (!rowSelect) {
            move.target.X -= d * pageWidth;
            move.topLeft.X -= d * pageWidth;
        }
        break;
    case Qt::Key_Right:
        if (!rowSelect) {
            move.target.X += d * pageWidth;
            move.topLeft.X += d * pageWidth;
        }
        break;
    case Qt::Key_PageUp: move.target.Y = m_topLeft.Y; break;
    case Qt::Key_PageDown: move.target.Y = v.lastFullVisible; break;
    case Qt::Key_Home: move.target = {m_fixedCols, m_fixedRows}; break;
    case Qt::Key_End: move.target = {m_colCount - 1, m_rowCount - 1}; break;
    default: break;
    }
}

// Without Ctrl the arrows, the page keys, Home and End move the current cell (by rows with row
// select), Tab goes to the next cell and F2 shows the editor. A backward tab moves the anchor
// too: it takes Shift out of the state.
void TKvCustomGrid::plainKeyMove(int key, TShiftState& shift, KeyMove& move)
{
    const int d = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    const bool rowSelect = m_options & goRowSelect;
    // PageUp and PageDown move the cell and the view by this many rows: with 10 rows shown, row 5
    // goes to 15 and top-left row 1 to 11, before clamping.
    const int pageHeight = std::max(1, calcAxis(false).lastFullVisible - m_topLeft.Y + 1);
    TGridCoord& target = move.target;
    switch (key) {
    case Qt::Key_Up: --target.Y; break;
    case Qt::Key_Down: ++target.Y; break;
    case Qt::Key_Left:
        if (rowSelect)
            target.Y -= d;
        else
            target.X -= d;
        break;
    case Qt::Key_Right:
        if (rowSelect)
            target.Y += d;
        else
            target.X += d * EffectiveSpan(m_current.X, m_current.Y);
        break;
    case Qt::Key_PageDown:
        target.Y += pageHeight;
        move.topLeft.Y += pageHeight;
        break;
    case Qt::Key_PageUp:
        target.Y -= pageHeight;
        move.topLeft.Y -= pageHeight;
        break;
    case Qt::Key_Home:
        if (rowSelect)
            target.Y = m_fixedRows;
        else
            target.X = m_fixedCols;
        break;
    case Qt::Key_End:
        if (rowSelect)
            target.Y = m_rowCount - 1;
        else
            target.X = m_colCount - 1;
        break;
    case Qt::Key_Tab:
        // Alt+Tab is not handled; a backward tab clears Shift so that the anchor moves with the
        // cell.
        if (!(shift & Qt::AltModifier)) {
            target = tabTarget(shift & Qt::ShiftModifier);
            shift &= ~Qt::ShiftModifier;
        }
        break;
    // F2 enters editor mode and deselects the editor text.
    case Qt::Key_F2: SetEditorMode(true); break;
    default: break;
    }
}

// The cell Tab goes to: the one FindNextCell gives, else the next (previous) tab-stop column,
// wrapping from the last column to the first of the next row and from the last row to the
// first. Columns covered by a span to their left are no stops.
TGridCoord TKvCustomGrid::tabTarget(bool backward)
{
    // The do-while steps at least once. It stops at a tab-stop column that starts its span, or on
    // getting back to the starting column (then in another row). Example with 5 columns, 1 fixed:
    // forward from (4,2) goes to (1,3); from the last row it wraps to the first scrolling row.
    int c = m_current.X;
    int r = m_current.Y;
    if (FindNextCell(backward, c, r))
        return {c, r};
    const int startCol = m_current.X;
    do {
        if (backward) {
            if (--c < m_fixedCols) {
                c = m_colCount - 1;
                if (--r < m_fixedRows)
                    r = m_rowCount - 1;
            }
        } else {
            if (++c >= m_colCount) {
                c = m_fixedCols;
                if (++r >= m_rowCount)
                    r = m_fixedRows;
            }
        }
    } while (!(TabStops(c) && SnapCol(c, r) == c) && c != startCol);
    return {c, r};
}

// Clamps the target to the scrolling cells and snaps it to the start of a span, scrolls when
// the top-left cell changed and makes the target current.
void TKvCustomGrid::applyKeyMove(KeyMove move, bool moveAnchor)
{
    TGridCoord& target = move.target;
    // Clamping keeps the move in the scrolling cells, whatever the key added.
    target.X = std::clamp(target.X, m_fixedCols, m_colCount - 1);
    target.Y = std::clamp(target.Y, m_fixedRows, m_rowCount - 1);
    const int snapped = SnapCol(target.X, target.Y);
    // A span reaching in from a fixed column would snap into the headings, so the target then
    // stays unsnapped.
    if (snapped >= m_fixedCols)
        target.X = snapped;
    const TGridCoord maxTL = calcMaxTopLeft();
    TGridCoord& topLeft = move.topLeft;
    topLeft.X = std::clamp(topLeft.X, m_fixedCols, std::max(m_fixedCols, maxTL.X));
    topLeft.Y = std::clamp(topLeft.Y, m_fixedRows, std::max(m_fixedRows, maxTL.Y));
    // Scrolling comes before FocusCell, so its clampInView works from the new top-left cell.
    if (!(topLeft == m_topLeft))
        moveTopLeft(topLeft.X, topLeft.Y);
    if (!(target == m_current)) {
        const TGridCoord before = m_current;
        FocusCell(target.X, target.Y, moveAnchor);
        // EditorCellEntered fires only when the cell changed and the editor now sits on it.
        if (!(m_current == before) && m_inplaceEdit && m_inplaceCol == m_current.X && m_inplaceRow == m_current.Y)
            EditorCellEntered(false);
    }
}

void TKvCustomGrid::KeyPress(QChar& Key)
{
    if (OnKeyPress)
        OnKeyPress(this, Key);
    // Without an always-shown editor, Return toggles editor mode; the key is cleared so nothing
    // else acts on it.
    if (!(m_options & goAlwaysShowEditor) && Key == QChar(0x0D)) {
        if (m_editorMode)
            HideEditor(false);
        else
            ShowEditor();
        Key = QChar();
    }
}

void TKvCustomGrid::KeyUp(int& Key, TShiftState Shift)
{
    if (OnKeyUp)
        OnKeyUp(this, Key, Shift);
}

void TKvCustomGrid::keyPressEvent(QKeyEvent* e)
{
    guardEvent([&] {
        e->accept();
        int key = KeyCode(e);
        // The character is worked out before KeyDown: zeroing Key in OnKeyDown does not stop the
        // character step below.
        const QChar typed = TypedChar(e);
        KeyDown(key, e->modifiers());
        if (typed.isNull())
            return;
        // With editing on, backspace and printable characters open the editor and go into it; CR,
        // Escape, Tab and Ctrl characters go to KeyPress.
        if ((m_options & goEditing) && (typed == QChar(0x08) || typed.unicode() >= 0x20)) {
            showEditorChar(typed);
        } else {
            QChar ch = typed;
            KeyPress(ch);
        }
    });
}

void TKvCustomGrid::keyReleaseEvent(QKeyEvent* e)
{
    guardEvent([&] {
        e->accept();
        int key = KeyCode(e);
        KeyUp(key, e->modifiers());
    });
}

// Returning false lets QWidget deliver Tab and Backtab to keyPressEvent instead of moving focus.
bool TKvCustomGrid::focusNextPrevChild(bool next)
{
    // With tabs on, Tab moves between cells instead of leaving the grid.
    if (m_options & goTabs)
        return false;
    return QWidget::focusNextPrevChild(next);
}

// ---- mouse -----------------------------------------------------------------------------------

void TKvCustomGrid::startTimer60()
{
    m_timer.start();
}

void TKvCustomGrid::MouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y)
{
    // The grid takes focus first; if it still lacks it, only the handler runs and no cell changes.
    if (focusPolicy() != Qt::NoFocus && !IsActiveControl()) {
        setFocus(Qt::MouseFocusReason);
        if (!IsActiveControl()) {
            if (OnMouseDown)
                OnMouseDown(this, Button, Shift, X, Y);
            return;
        }
    }
    if (Button == Qt::LeftButton) {
        TGridState state = TGridState::gsNormal;
        int index = -1, pos = 0, ofs = 0;
        // A sizing zone wins over cell selection.
        CalcSizingState(X, Y, state, index, pos, ofs);
        if (state != TGridState::gsNormal) {
            m_gridState = state;
            m_sizingIndex = index;
            m_sizingPos = pos;
            m_sizingOfs = ofs;
            update();
        } else {
            const TGridCoord cell = MouseCoord(X, Y);
            if (cell.X >= m_fixedCols && cell.Y >= m_fixedRows) {
                // A click on the current cell opens the editor there and records the click time in
                // it.
                if ((m_options & goEditing) && cell == m_current) {
                    ShowEditor();
                    if (m_inplaceEdit)
                        m_inplaceEdit->ClickTime = TickCount();
                } else {
                    const TGridCoord before = m_current;
                    if ((Shift & Qt::ShiftModifier) && (m_options & goRangeSelect))
                        moveAnchor(cell);
                    else
                        FocusCell(cell.X, cell.Y, true);
                    // A grid whose editor always shows edits the cell clicked, also after its
                    // editor was hidden (an answer checked while the grid still takes input).
                    if ((m_options & (goEditing | goAlwaysShowEditor)) == (goEditing | goAlwaysShowEditor) &&
                        !m_editorMode)
                        ShowEditor();
                    // The selection drag starts, with the timer for scrolling when the mouse
                    // leaves the cells.
                    m_gridState = TGridState::gsSelecting;
                    startTimer60();
                    if (!(m_current == before) && m_inplaceEdit && m_inplaceCol == m_current.X &&
                        m_inplaceRow == m_current.Y)
                        EditorCellEntered(true);
                }
            } else if (cell.X >= 0 && cell.Y >= 0) {
                QPoint pt(X, Y);
                // A heading click starts a column move (fixed row over a scrolling column) or a
                // row move (fixed column beside a scrolling row), if the begin hook allows; the
                // hook may change origin and destination.
                if ((m_options & goColMoving) && cell.Y < m_fixedRows && cell.X >= m_fixedCols) {
                    int origin = cell.X, dest = cell.X;
                    if (BeginColumnDrag(origin, dest, pt)) {
                        m_moveIndex = origin;
                        m_movePos = dest;
                        m_gridState = TGridState::gsColMoving;
                        startTimer60();
                        update();
                    }
                } else if ((m_options & goRowMoving) && cell.X < m_fixedCols && cell.Y >= m_fixedRows) {
                    int origin = cell.Y, dest = cell.Y;
                    if (BeginRowDrag(origin, dest, pt)) {
                        m_moveIndex = origin;
                        m_movePos = dest;
                        m_gridState = TGridState::gsRowMoving;
                        startTimer60();
                        update();
                    }
                }
            }
        }
    }
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
}

void TKvCustomGrid::MouseMove(TShiftState Shift, int X, int Y)
{
    // selectingTick reads this to decide which way to scroll.
    m_lastMouse = QPoint(X, Y);
    switch (m_gridState) {
    case TGridState::gsSelecting: {
        // Dragging moves the other corner of the selection.
        const TGridCoord cell = MouseCoord(X, Y);
        if (cell.X >= m_fixedCols && cell.Y >= m_fixedRows && !(cell == m_anchor))
            moveAnchor(cell);
        break;
    }
    case TGridState::gsColSizing:
    case TGridState::gsRowSizing:
        // The dotted line follows the mouse, kept at the grab offset.
        m_sizingPos = (m_gridState == TGridState::gsColSizing ? X : Y) + m_sizingOfs;
        update();
        break;
    case TGridState::gsColMoving:
    case TGridState::gsRowMoving: {
        const TGridCoord cell = MouseCoord(X, Y);
        const bool cols = m_gridState == TGridState::gsColMoving;
        int pos = cols ? cell.X : cell.Y;
        const int fixed = cols ? m_fixedCols : m_fixedRows;
        // Only scrolling cells are targets; a miss gives -1, which fails the test. The check hook
        // may refuse the place.
        if (pos >= fixed && pos != m_movePos) {
            int origin = m_moveIndex;
            if (cols ? CheckColumnDrag(origin, pos, QPoint(X, Y)) : CheckRowDrag(origin, pos, QPoint(X, Y))) {
                m_movePos = pos;
                update();
            }
        }
        break;
    }
    case TGridState::gsNormal: {
        TGridState state = TGridState::gsNormal;
        int index = -1, pos = 0, ofs = 0;
        CalcSizingState(X, Y, state, index, pos, ofs);
        if (state == TGridState::gsColSizing)
            setCursor(Qt::SplitHCursor);
        else if (state == TGridState::gsRowSizing)
            setCursor(Qt::SplitVCursor);
        else
            unsetCursor();
        break;
    }
    }
    if (OnMouseMove)
        OnMouseMove(this, Shift, X, Y);
}

void TKvCustomGrid::MouseUp(Qt::MouseButton Button, TShiftState Shift, int X, int Y)
{
    switch (m_gridState) {
    case TGridState::gsSelecting:
        // A last move takes the release point into the selection; then the editor follows the
        // current cell.
        MouseMove(Shift, X, Y);
        m_timer.stop();
        UpdateEdit();
        break;
    case TGridState::gsColSizing:
    case TGridState::gsRowSizing: {
        const bool cols = m_gridState == TGridState::gsColSizing;
        m_sizingPos = (cols ? X : Y) + m_sizingOfs;  // the line ends where the mouse is let go
        const AxisInfo info = calcAxis(cols);
        // New size = line position minus the cell start: start 51 and a line let go at 100 give
        // 49. A size of 1 or less is dropped.
        const int newSize = m_sizingPos - cellStart(cols, m_sizingIndex, info);
        m_gridState = TGridState::gsNormal;
        if (newSize > 1) {
            if (cols)
                SetColWidths(m_sizingIndex, newSize);
            else
                SetRowHeights(m_sizingIndex, newSize);
        }
        update();
        break;
    }
    case TGridState::gsColMoving:
    case TGridState::gsRowMoving: {
        const bool cols = m_gridState == TGridState::gsColMoving;
        m_timer.stop();
        m_gridState = TGridState::gsNormal;
        int origin = m_moveIndex;
        int dest = m_movePos;
        // The end hook may refuse the move or change its indexes; equal indexes move nothing.
        const bool ok = cols ? EndColumnDrag(origin, dest, QPoint(X, Y)) : EndRowDrag(origin, dest, QPoint(X, Y));
        if (ok && origin != dest) {
            if (cols)
                MoveColumn(origin, dest);
            else
                MoveRow(origin, dest);
        }
        update();
        break;
    }
    case TGridState::gsNormal:
        break;
    }
    // Every state ends here, so the grid always returns to normal before OnMouseUp.
    m_gridState = TGridState::gsNormal;
    m_timer.stop();
    if (OnMouseUp)
        OnMouseUp(this, Button, Shift, X, Y);
}

// While selecting or moving with the mouse outside the cells, each tick scrolls one cell towards it.
void TKvCustomGrid::selectingTick()
{
    if (m_gridState == TGridState::gsNormal) {
        m_timer.stop();
        return;
    }
    const AxisInfo h = calcAxis(true);
    const AxisInfo v = calcAxis(false);
    int dx = 0;
    int dy = 0;
    // The direction comes from where the mouse lies against the scrolling area; a column move
    // scrolls only across, a row move only down.
    if (m_lastMouse.x() < h.fixedBoundary)
        dx = -1;
    else if (m_lastMouse.x() >= h.gridBoundary)
        dx = 1;
    if (m_lastMouse.y() < v.fixedBoundary)
        dy = -1;
    else if (m_lastMouse.y() >= v.gridBoundary)
        dy = 1;
    if (m_gridState == TGridState::gsColMoving)
        dy = 0;
    if (m_gridState == TGridState::gsRowMoving)
        dx = 0;
    // Never past the top-left cell from which the last cells fill the area: a grid whose cells
    // all show does not scroll at all.
    const TGridCoord maxTL = calcMaxTopLeft();
    const TGridCoord from = m_topLeft;
    if (dx > 0 && from.X >= maxTL.X)
        dx = 0;
    if (dy > 0 && from.Y >= maxTL.Y)
        dy = 0;
    if (dx == 0 && dy == 0)
        return;
    moveTopLeft(from.X + dx, from.Y + dy);
    // The real step after moveTopLeft's clamp; the anchor moves by the same number of cells, so
    // the selection grows with the scroll.
    dx = m_topLeft.X - from.X;
    dy = m_topLeft.Y - from.Y;
    if (m_gridState == TGridState::gsSelecting && (dx != 0 || dy != 0)) {
        TGridCoord c{std::clamp(m_anchor.X + dx, m_fixedCols, m_colCount - 1),
                     std::clamp(m_anchor.Y + dy, m_fixedRows, m_rowCount - 1)};
        // The new anchor snaps to the start of its span, but never into the fixed columns.
        c.X = std::max(m_fixedCols, SnapCol(c.X, c.Y));
        if (!(c == m_anchor))
            moveAnchor(c);
    }
}

void TKvCustomGrid::mousePressEvent(QMouseEvent* e)
{
    guardEvent([&] {
        e->accept();
        // Positions pass through toClient so the handlers get coordinates in the space MouseCoord
        // and CalcSizingState use.
        const QPoint p = toClient(e->position().toPoint());
        MouseDown(e->button(), e->modifiers(), p.x(), p.y());
    });
}

void TKvCustomGrid::mouseMoveEvent(QMouseEvent* e)
{
    guardEvent([&] {
        e->accept();
        const QPoint p = toClient(e->position().toPoint());
        MouseMove(e->modifiers(), p.x(), p.y());
    });
}

void TKvCustomGrid::mouseReleaseEvent(QMouseEvent* e)
{
    guardEvent([&] {
        e->accept();
        const QPoint p = toClient(e->position().toPoint());
        MouseUp(e->button(), e->modifiers(), p.x(), p.y());
    });
}

void TKvCustomGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    guardEvent([&] {
        e->accept();
        if (e->button() == Qt::LeftButton)
            DblClick();
    });
}

bool TKvCustomGrid::DoMouseWheelDown(TShiftState Shift, const QPoint& MousePos)
{
    bool handled = false;
    if (OnMouseWheelDown)
        OnMouseWheelDown(this, Shift, MousePos, handled);
    return handled;
}

bool TKvCustomGrid::DoMouseWheelUp(TShiftState Shift, const QPoint& MousePos)
{
    bool handled = false;
    if (OnMouseWheelUp)
        OnMouseWheelUp(this, Shift, MousePos, handled);
    return handled;
}

// A negative delta means a turn towards the user (down), a positive one away (up); zero is not
// handled.
bool TKvCustomGrid::wheel(const QPoint& clientPos, int delta, TShiftState shift)
{
    // The wheel never moves the current cell: only the wheel events see it.
    if (delta < 0)
        return DoMouseWheelDown(shift, clientPos);
    if (delta > 0)
        return DoMouseWheelUp(shift, clientPos);
    return false;
}

void TKvCustomGrid::wheelEvent(QWheelEvent* e)
{
    guardEvent([&] {
        // An unhandled turn goes on to the parent (a scrolling page round the grid).
        if (wheel(toClient(e->position().toPoint()), e->angleDelta().y(), e->modifiers()))
            e->accept();
        else
            e->ignore();
    });
}

// ---- focus -----------------------------------------------------------------------------------

void TKvCustomGrid::enterOrExit(QFocusEvent* e, bool in)
{
    // Window activation and popups neither enter nor leave the grid.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason)
        return;
    const QWidget* other = QApplication::focusWidget();
    // The grid and its editor count as one place: moves of focus between them give no enter or
    // exit.
    const bool inside = other && (other == this || (m_inplaceEdit && other == m_inplaceEdit));
    if (in) {
        // Entering: the focus came from outside the grid and its editor.
        if (m_hadFocusInside)
            return;
        m_hadFocusInside = true;
        if (OnEnter)
            OnEnter(this);
    } else if (!inside) {
        m_hadFocusInside = false;
        DoExit();
    }
}

void TKvCustomGrid::focusInEvent(QFocusEvent* e)
{
    guardEvent([&] {
        QWidget::focusInEvent(e);
        enterOrExit(e, true);
        update();
        if (m_inplaceEdit && !m_inplaceEdit->isHidden())
            UpdateEdit();
    });
}

void TKvCustomGrid::focusOutEvent(QFocusEvent* e)
{
    guardEvent([&] {
        QWidget::focusOutEvent(e);
        enterOrExit(e, false);
        update();
    });
}

void TKvCustomGrid::contextMenuEvent(QContextMenuEvent* e)
{
    bool handled = false;
    guardEvent([&] {
        if (OnContextPopup)
            OnContextPopup(this, toClient(e->pos()), handled);
    });
    // handled is read outside guardEvent: a handler's answer decides, else the grid's own menu
    // pops up, else the event is ignored and goes on to the parent.
    if (handled) {
        e->accept();
    } else if (m_popupMenu) {
        m_popupMenu->popup(e->globalPos());
        e->accept();
    } else {
        e->ignore();
    }
}

// ---- painting --------------------------------------------------------------------------------

namespace {

// A one-pixel edge round a box: its top and left side in one colour, its bottom and right side
// in the other (raised with the light colour first, sunken with the dark one).
void drawEdge(QPainter& p, const QRect& box, TColor topLeft, TColor bottomRight)
{
    p.setPen(color::toQColor(topLeft));
    p.drawLine(box.topLeft(), box.topRight());
    p.drawLine(box.topLeft(), box.bottomLeft());
    p.setPen(color::toQColor(bottomRight));
    p.drawLine(box.bottomLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomRight());
}

} // namespace

void TKvCustomGrid::PaintNonClient(QPainter& p)
{
    if (m_borderStyle == TBorderStyle::bsSingle) {
        // A sunken edge two pixels wide.
        const QRect r = rect();
        // Outer ring shadow and highlight, inner ring dark shadow and light: a sunken edge two
        // pixels wide.
        drawEdge(p, r, clBtnShadow, clBtnHighlight);
        drawEdge(p, r.adjusted(1, 1, -1, -1), cl3DDkShadow, cl3DLight);
    }
    // The corner between two shown bars would stay unpainted otherwise.
    if (m_hScroll->isVisible() && m_vScroll->isVisible())
        p.fillRect(QRect(m_vScroll->x(), m_hScroll->y(), m_vScroll->width(), m_hScroll->height()),
                   color::toQColor(clBtnFace));
}

void TKvCustomGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The save and restore keep the non-client pen and brush away from the cells.
    p.save();
    PaintNonClient(p);
    p.restore();
    // Clip and translation let all cell drawing use client coordinates, the space CellRect and
    // cellStart give.
    p.setClipRect(m_clientRect);
    p.translate(m_clientRect.topLeft());
    p.setFont(font());
    // The painter is reachable through m_canvas only during drawCells, for DrawCell overrides.
    m_canvas = &p;
    try {
        drawCells(p);
    } catch (const std::exception& e) {
        // No box while painting: the error is logged and the rest of the grid stays unpainted.
        qWarning("grid painting failed: %s", e.what());
    }
    m_canvas = nullptr;
}

void TKvCustomGrid::drawCells(QPainter& p)
{
    PaintRegion region;
    region.h = calcAxis(true);
    region.v = calcAxis(false);
    region.selection = Selection();
    region.focused = IsActiveControl();
    // Beyond the last cell the client area shows the grid's colour.
    p.fillRect(QRect(0, 0, m_clientRect.width(), m_clientRect.height()), color::toQColor(m_color));
    // The fixed corner, the fixed rows, the fixed columns, then the scrolling cells.
    const std::pair<bool, bool> regions[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    // The regions never overlap, so each cell is drawn once; the scrolling cells come last.
    for (const auto& [fixedCols, fixedRows] : regions) {
        setRegionBounds(region, fixedCols, fixedRows);
        if (region.visible.isEmpty())
            continue;
        drawRegionCells(p, region);
        drawRegionLines(p, region);
    }
    drawSizingLine(p, region.h, region.v);
    if (m_gridState == TGridState::gsColMoving || m_gridState == TGridState::gsRowMoving)
        drawMoveLine(p);
}

void TKvCustomGrid::setRegionBounds(PaintRegion& region, bool fixedCols, bool fixedRows) const
{
    region.fixedCols = fixedCols;
    region.fixedRows = fixedRows;
    // Region edges on both axes: fixed cells run from 0 to fixedBoundary, scrolling cells from
    // fixedBoundary to gridBoundary.
    region.x0 = fixedCols ? 0 : region.h.fixedBoundary;
    region.x1 = fixedCols ? region.h.fixedBoundary : region.h.gridBoundary;
    region.y0 = fixedRows ? 0 : region.v.fixedBoundary;
    region.y1 = fixedRows ? region.v.fixedBoundary : region.v.gridBoundary;
    const QRect client(0, 0, m_clientRect.width(), m_clientRect.height());
    region.visible = QRect(region.x0, region.y0, region.x1 - region.x0, region.y1 - region.y0) & client;
    // Fixed rows always start at 0; scrolling rows start at the top-left row.
    region.firstRow = fixedRows ? 0 : m_topLeft.Y;
    region.endRow = fixedRows ? m_fixedRows : m_rowCount;
    region.endCol = fixedCols ? m_fixedCols : m_colCount;
}

int TKvCustomGrid::firstRegionCol(const PaintRegion& region, int row) const
{
    // Snapping the top-left column to its span start draws a span that begins left of it from its
    // true start; the clip hides the part behind the headings.
    return region.fixedCols ? 0 : SnapCol(m_topLeft.X, row);
}

// Row by row, each cell once over its span, as far as the region reaches.
void TKvCustomGrid::drawRegionCells(QPainter& p, const PaintRegion& region)
{
    // Cells from cellStart, stopping at the first one that begins past the region; c jumps over
    // each span so a spanning cell is painted once.
    for (int r = region.firstRow; r < region.endRow; ++r) {
        const int y = cellStart(false, r, region.v);
        if (y >= region.y1)
            break;
        for (int c = firstRegionCol(region, r); c < region.endCol;) {
            const int x = cellStart(true, c, region.h);
            if (x >= region.x1)
                break;
            const int span = EffectiveSpan(c, r);
            const QRect cell(x, y, spanWidth(c, span), RowHeights(r));
            const QRect shown = cell & region.visible;
            if (!shown.isEmpty())
                paintCell(p, c, r, cell, shown, cellDrawState(region, c, span, r));
            c += span;
        }
    }
}

TGridDrawState TKvCustomGrid::cellDrawState(const PaintRegion& region, int c, int span, int r) const
{
    TGridDrawState state = 0;
    const TGridRect& sel = region.selection;
    // Fixed cells are never drawn selected.
    const bool fixed = region.fixedCols || region.fixedRows;
    if (fixed)
        state |= gdFixed;
    // A span counts as selected if any of its columns lies in the selection.
    if (!fixed && c <= sel.Right && c + span - 1 >= sel.Left && r >= sel.Top && r <= sel.Bottom)
        state |= gdSelected;
    // The focus mark shows only while the grid or its editor has focus.
    if (c == m_current.X && r == m_current.Y && region.focused)
        state |= gdFocused;
    return state;
}

// The default fill, the cell's own drawing, and over them the heading edges and the focus
// rectangle; clipped to the part of the cell that shows.
void TKvCustomGrid::paintCell(QPainter& p, int c, int r, const QRect& cell, const QRect& shown, TGridDrawState state)
{
    const bool fixed = state & gdFixed;
    p.save();
    // The clip is the shown part of the cell, limited to the client area, in client coordinates;
    // DrawCell gets the full cell rectangle and cannot paint past this.
    p.setClipRect(shown.translated(m_clientRect.topLeft()).intersected(m_clientRect).translated(-m_clientRect.topLeft()),
                  Qt::IntersectClip);
    p.setPen(palette().color(QPalette::WindowText));
    if (m_defaultDrawing) {
        QColor fill = color::toQColor(fixed ? m_fixedColor : m_color);
        // The focused cell keeps its normal fill unless goDrawFocusSelected or row select paints
        // it as selected too.
        if ((state & gdSelected) && (!(state & gdFocused) || (m_options & (goDrawFocusSelected | goRowSelect)))) {
            fill = color::toQColor(clHighlight);
            p.setPen(color::toQColor(clHighlightText));
        }
        p.fillRect(cell, fill);
    }
    // The cell's own drawing comes after the default fill and before the edges and focus frame.
    DrawCell(c, r, cell, state);
    if (m_defaultDrawing && fixed && m_ctl3D && (m_options & (goFixedVertLine | goFixedHorzLine)))
        drawEdge(p, cell.adjusted(0, 0, -1, -1), clBtnHighlight, clBtnShadow);  // raised heading edges
    // The focus rectangle belongs to the default drawing too: a grid that paints its own cells
    // gets no dotted frame over them.
    if (m_defaultDrawing && (state & gdFocused) &&
        (m_options & (goEditing | goAlwaysShowEditor)) != (goEditing | goAlwaysShowEditor) &&
        !(m_options & goRowSelect)) {
        QPen pen(Qt::black);
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(cell.adjusted(0, 0, -1, -1));
    }
    p.restore();
}

// Grid lines: a horizontal one below every row across the region, a vertical one after every
// cell, row by row, so that no line crosses a spanning cell.
void TKvCustomGrid::drawRegionLines(QPainter& p, const PaintRegion& region)
{
    const bool anyFixed = region.fixedCols || region.fixedRows;
    if (m_gridLineWidth <= 0)
        return;
    p.save();
    p.setClipRect(region.visible);
    const QColor lineColor = color::toQColor(anyFixed ? clBlack : clSilver);
    // Fixed regions use the fixed line options and black, scrolling regions the normal ones and
    // silver.
    if (m_options & (anyFixed ? goFixedVertLine : goVertLine)) {
        for (int r = region.firstRow; r < region.endRow; ++r) {
            const int y = cellStart(false, r, region.v);
            if (y >= region.y1)
                break;
            for (int c = firstRegionCol(region, r); c < region.endCol;) {
                // The vertical line goes after the last column of each span, so none crosses a
                // spanning cell; it reaches down over the row's horizontal line so crossings are
                // filled.
                const int last = c + EffectiveSpan(c, r) - 1;
                const int x = cellStart(true, last, region.h) + ColWidths(last);
                if (x >= region.x1)
                    break;
                p.fillRect(QRect(x, y, region.h.lineWidth, RowHeights(r) + region.v.lineWidth), lineColor);
                c = last + 1;
            }
        }
    }
    if (m_options & (anyFixed ? goFixedHorzLine : goHorzLine)) {
        for (int r = region.firstRow; r < region.endRow; ++r) {
            const int y = cellStart(false, r, region.v) + RowHeights(r);
            if (y >= region.y1)
                break;
            // A horizontal line below each row across the region's width.
            p.fillRect(QRect(region.x0, y, region.x1 - region.x0, region.v.lineWidth), lineColor);
        }
    }
    p.restore();
}

// The dotted line where a row or column being sized will end.
void TKvCustomGrid::drawSizingLine(QPainter& p, const AxisInfo& h, const AxisInfo& v)
{
    if (m_gridState != TGridState::gsColSizing && m_gridState != TGridState::gsRowSizing)
        return;
    QPen pen(Qt::black);
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    if (m_gridState == TGridState::gsColSizing)
        p.drawLine(m_sizingPos, 0, m_sizingPos, v.gridBoundary);
    else
        p.drawLine(0, m_sizingPos, h.gridBoundary, m_sizingPos);
}

// The place a moved row or column will go, as a white line.
void TKvCustomGrid::drawMoveLine(QPainter& p)
{
    const bool cols = m_gridState == TGridState::gsColMoving;
    const AxisInfo info = calcAxis(cols);
    const AxisInfo other = calcAxis(!cols);
    int pos = cellStart(cols, m_movePos, info);
    // Moving forward puts the mark after the target cell, moving back before it: column 2 moved to
    // 5 marks the end of column 5.
    if (m_movePos > m_moveIndex)
        pos += extent(cols, m_movePos);
    p.setPen(QPen(Qt::white, 3));
    if (cols)
        p.drawLine(pos, 0, pos, other.gridBoundary);
    else
        p.drawLine(0, pos, other.gridBoundary, pos);
}

// ---------------------------------------------------------------------------------------------
// TKvCustomDrawGrid
// ---------------------------------------------------------------------------------------------

TKvCustomDrawGrid::TKvCustomDrawGrid(QWidget* parent) : TKvCustomGrid(parent) {}

void TKvCustomDrawGrid::SetBorderWidth(int value)
{
    // A negative width becomes 0; any change moves the client area, hence relayout and editor
    // move.
    value = std::max(0, value);
    if (value == m_borderWidth)
        return;
    m_borderWidth = value;
    RecalcLayout();
    UpdateEdit();
    update();
}

void TKvCustomDrawGrid::SetBorderColor(TColor value)
{
    m_borderColor = value;
    update();
}

void TKvCustomDrawGrid::PaintNonClient(QPainter& p)
{
    if (m_borderWidth > 0) {
        // Only the ring between the widget and its client area takes the border colour; the base
        // edges and bar corner are drawn over it.
        const QRegion ring = QRegion(rect()).subtracted(QRegion(ClientRect()));
        p.save();
        p.setClipRegion(ring);
        p.fillRect(rect(), color::toQColor(m_borderColor));
        p.restore();
    }
    TKvCustomGrid::PaintNonClient(p);
}

void TKvCustomDrawGrid::DrawCell(int ACol, int ARow, const QRect& Rect, TGridDrawState State)
{
    if (OnDrawCell)
        OnDrawCell(this, ACol, ARow, Rect, State);
}

bool TKvCustomDrawGrid::SelectCell(int ACol, int ARow)
{
    // Starts as true, so without a handler every cell may be selected.
    bool canSelect = true;
    if (OnSelectCell)
        OnSelectCell(this, ACol, ARow, canSelect);
    return canSelect;
}

QString TKvCustomDrawGrid::GetEditMask(int ACol, int ARow)
{
    QString value;
    if (OnGetEditMask)
        OnGetEditMask(this, ACol, ARow, value);
    return value;
}

QString TKvCustomDrawGrid::GetEditText(int ACol, int ARow)
{
    QString value;
    if (OnGetEditText)
        OnGetEditText(this, ACol, ARow, value);
    return value;
}

void TKvCustomDrawGrid::SetEditText(int ACol, int ARow, const QString& Value)
{
    if (OnSetEditText)
        OnSetEditText(this, ACol, ARow, Value);
}

void TKvCustomDrawGrid::ColumnMoved(int FromIndex, int ToIndex)
{
    if (OnColumnMoved)
        OnColumnMoved(this, FromIndex, ToIndex);
}

void TKvCustomDrawGrid::RowMoved(int FromIndex, int ToIndex)
{
    if (OnRowMoved)
        OnRowMoved(this, FromIndex, ToIndex);
}

void TKvCustomDrawGrid::TopLeftChanged()
{
    // The base moves the editor first, so the handler sees it in place.
    TKvCustomGrid::TopLeftChanged();
    if (OnTopLeftChanged)
        OnTopLeftChanged(this);
}

bool TKvCustomGrid::event(QEvent* e)
{
    // Every event of the grid goes through deliverGuarded, with QWidget::event as the normal
    // handling.
    return deliverGuarded(*this, *e, [&] { return QWidget::event(e); });
}

} // namespace rir
