// The grid: geometry with spans, key and mouse moves, painting, errors, the frame ring and the wheel.
#include "GridTestSupport.h"

#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QWheelEvent>

using namespace gridtest;
using namespace rir;

namespace {

// 5 columns x 4 rows of 64 x 24 with one-pixel lines, no heading cells. Row 0 has a cell of
// span 3 at column 0, row 1 a cell of span 2 at column 1.
struct SpanGrid : ::testing::Test {
    TestGrid grid;
    void SetUp() override
    {
        grid.SetColCount(5);
        grid.SetRowCount(4);
        grid.SetFixedCols(0);
        grid.SetFixedRows(0);
        grid.SetBorderStyle(TBorderStyle::bsNone);
        grid.spans[{0, 0}] = 3;
        grid.spans[{1, 1}] = 2;
        grid.resize(400, 200);
        showActive(&grid);
    }
    static QImage grab(TestGrid& g) { return g.grab().toImage(); }
    QPoint widgetPoint(int x, int y) const { return QPoint(x, y) + grid.ClientRect().topLeft(); }
};

} // namespace

TEST(KvGridDefaults, InitialStateAndSizes)
{
    TestGrid g;
    EXPECT_EQ(g.ColCount(), 5);
    EXPECT_EQ(g.RowCount(), 5);
    EXPECT_EQ(g.FixedCols(), 1);
    EXPECT_EQ(g.FixedRows(), 1);
    EXPECT_EQ(g.DefaultColWidth(), 64);
    EXPECT_EQ(g.DefaultRowHeight(), 24);
    EXPECT_EQ(g.GridLineWidth(), 1);
    EXPECT_EQ(g.Options(), goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect);
    EXPECT_EQ(g.Current(), (TGridCoord{1, 1}));
    EXPECT_EQ(g.LeftCol(), 1);
    EXPECT_EQ(g.TopRow(), 1);
    EXPECT_FALSE(g.EditorMode());
    EXPECT_EQ(g.InplaceEditor(), nullptr);
    EXPECT_EQ(g.ScrollBars(), TScrollStyle::ssBoth);
    EXPECT_EQ(g.BorderWidth(), 0);

    // Own sizes fall back to the default; setting the default drops them.
    g.SetColWidths(2, 100);
    g.SetRowHeights(3, 40);
    EXPECT_EQ(g.ColWidths(2), 100);
    EXPECT_EQ(g.ColWidths(1), 64);
    EXPECT_EQ(g.RowHeights(3), 40);
    g.SetDefaultColWidth(50);
    g.SetDefaultRowHeight(20);
    EXPECT_EQ(g.ColWidths(2), 50);
    EXPECT_EQ(g.RowHeights(3), 20);
}

TEST(KvGridErrors, RefusedOperationsRaiseTheGridError)
{
    struct Case {
        const char* message;
        std::function<void(TestGrid&)> act;
    };
    const Case cases[] = {
        {"Fixed column count must be less than column count", [](TestGrid& g) { g.SetColCount(1); }},
        {"Fixed column count must be less than column count", [](TestGrid& g) { g.SetFixedCols(5); }},
        {"Fixed row count must be less than row count", [](TestGrid& g) { g.SetRowCount(1); }},
        {"Fixed row count must be less than row count", [](TestGrid& g) { g.SetFixedRows(7); }},
        {"Grid index out of range", [](TestGrid& g) { g.MoveColumn(1, 5); }},
        {"Grid index out of range", [](TestGrid& g) { g.MoveRow(-1, 2); }},
        {"Grid index out of range", [](TestGrid& g) { g.SetColWidths(5, 10); }},
        {"Grid index out of range", [](TestGrid& g) { g.FocusCell(9, 1, true); }},
        {"Too many rows or columns deleted",
         [](TestGrid& g) {
             g.SetColCount(2);
             g.DeleteColumn(1);
         }},
        {"Grid too large for operation", [](TestGrid& g) { g.SetRowCount(1 << 30); }},
    };
    for (const Case& c : cases) {
        TestGrid g;
        try {
            c.act(g);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const EInvalidGridOperation& e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
        }
    }
}

TEST(KvGridEdit, DeleteAndMoveCarrySizesAndFireEvents)
{
    TestGrid g;
    QStringList moved;
    g.OnColumnMoved = [&](TKvCustomDrawGrid*, int f, int t) { moved << QStringLiteral("col %1>%2").arg(f).arg(t); };
    g.OnRowMoved = [&](TKvCustomDrawGrid*, int f, int t) { moved << QStringLiteral("row %1>%2").arg(f).arg(t); };
    g.SetColWidths(1, 10);
    g.SetColWidths(2, 20);
    g.MoveColumn(1, 3);
    EXPECT_EQ(g.ColWidths(1), 20);
    EXPECT_EQ(g.ColWidths(3), 10);
    g.DeleteColumn(2);  // moved to the end, then dropped
    EXPECT_EQ(g.ColCount(), 4);
    EXPECT_EQ(g.ColWidths(2), 10);
    g.DeleteRow(1);
    EXPECT_EQ(g.RowCount(), 4);
    EXPECT_EQ(moved, (QStringList{"col 1>3", "col 2>4", "row 1>4"}));
}

TEST_F(SpanGrid, CellRectCoversTheSpanAndIsClippedToTheColumns)
{
    grid.spans[{3, 2}] = 5;  // reaches past the last column
    struct Case {
        int col, row;
        QRect expected;
    };
    const Case cases[] = {
        {0, 0, QRect(0, 0, 192, 24)},   // three widths, no line widths between them
        {1, 0, QRect(0, 0, 192, 24)},   // a covered column gives its cell
        {2, 0, QRect(0, 0, 192, 24)},
        {3, 0, QRect(195, 0, 64, 24)},  // after the span and one grid line per column boundary
        {1, 1, QRect(65, 25, 128, 24)},
        {3, 1, QRect(195, 25, 64, 24)},
        {3, 2, QRect(195, 50, 128, 24)},  // clipped to the two existing columns
        {4, 3, QRect(260, 75, 64, 24)},
        {5, 0, QRect()},
        {0, 4, QRect()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grid.CellRect(c.col, c.row), c.expected) << c.col << "," << c.row;
}

TEST_F(SpanGrid, InvalidateCellRepaintsTheWholeSpanWhereItShows)
{
    grid.SetBorderStyle(TBorderStyle::bsSingle);  // client and widget coordinates differ
    grid.SetColWidths(4, 300);                      // column 4 ends beyond the client area
    const QPoint origin = grid.ClientRect().topLeft();
    struct Case {
        int col, row;
        QRect expected;  // client coordinates; empty: nothing repainted
    };
    const Case cases[] = {
        {0, 0, QRect(0, 0, 192, 24)},
        {2, 0, QRect(0, 0, 192, 24)},  // a covered column repaints the cell covering it
        {2, 1, QRect(65, 25, 128, 24)},
        {3, 2, QRect(195, 50, 64, 24)},
        {4, 3, QRect(260, 75, grid.ClientRect().width() - 260, 24)},  // only the part shown
        {5, 0, QRect()},
        {0, -1, QRect()},
    };
    for (const Case& c : cases) {
        QApplication::processEvents();
        grid.painted = QRegion();
        grid.InvalidateCell(c.col, c.row);
        QApplication::processEvents();
        const QRegion expected = c.expected.isEmpty() ? QRegion() : QRegion(c.expected.translated(origin));
        EXPECT_EQ(grid.painted, expected) << c.col << "," << c.row;
    }
}

TEST_F(SpanGrid, MouseToCellSnapsToTheSpanStart)
{
    struct Case {
        int x, y;
        TGridCoord expected;
    };
    const Case cases[] = {
        {5, 5, {0, 0}},    {70, 5, {0, 0}},  {140, 5, {0, 0}},  // columns 1 and 2 of a 3-span
        {200, 5, {3, 0}},  {64, 5, {0, 0}},                     // the line belongs to the cell before it
        {70, 30, {1, 1}},  {140, 30, {1, 1}}, {10, 30, {0, 1}}, {140, 55, {2, 2}},
        {1000, 5, {-1, -1}}, {5, 1000, {-1, -1}}, {-1, 5, {-1, -1}},
    };
    for (const Case& c : cases) {
        int col = 99, row = 99;
        grid.MouseToCell(c.x, c.y, col, row);
        EXPECT_EQ((TGridCoord{col, row}), c.expected) << c.x << "," << c.y;
    }
}

TEST_F(SpanGrid, SpanningCellIsDrawnOnceOverItsColumns)
{
    grid.SetColor(clWhite);
    const QImage img = grab(grid);
    // No grid line crosses a spanning cell; elsewhere the lines stand after every column.
    const QPoint origin = grid.ClientRect().topLeft();
    EXPECT_EQ(img.pixel(origin + QPoint(64, 10)), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(origin + QPoint(129, 35)), qRgb(255, 255, 255));
    EXPECT_EQ(QColor(img.pixel(origin + QPoint(64, 60))), color::toQColor(clSilver));
    EXPECT_EQ(QColor(img.pixel(origin + QPoint(194, 10))), color::toQColor(clSilver));
    EXPECT_EQ(grid.drawn.value({0, 0}), QRect(0, 0, 192, 24));
    EXPECT_FALSE(grid.drawn.contains({1, 0}));
    EXPECT_FALSE(grid.drawn.contains({2, 0}));
    EXPECT_EQ(grid.drawn.value({3, 0}), QRect(195, 0, 64, 24));
    EXPECT_EQ(grid.drawn.value({1, 1}), QRect(65, 25, 128, 24));
    EXPECT_FALSE(grid.drawn.contains({2, 1}));
    EXPECT_TRUE(grid.drawn.contains({2, 2}));
    EXPECT_EQ(grid.drawn.size(), 20 - 3);
}

TEST_F(SpanGrid, KeyMovesSnapAndWrap)
{
    struct Case {
        const char* name;
        TGridCoord start;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        TGridCoord expected;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Case cases[] = {
        {"right leaves a 2-span in one step", {1, 1}, Qt::Key_Right, none, {3, 1}},
        {"right leaves a 3-span in one step", {0, 0}, Qt::Key_Right, none, {3, 0}},
        {"left into a span snaps to its start", {3, 1}, Qt::Key_Left, none, {1, 1}},
        {"left after a 3-span", {3, 0}, Qt::Key_Left, none, {0, 0}},
        {"up into a covered column snaps", {2, 2}, Qt::Key_Up, none, {1, 1}},
        {"down out of a span", {0, 0}, Qt::Key_Down, none, {0, 1}},
        {"down on the last row stays", {2, 3}, Qt::Key_Down, none, {2, 3}},
        {"right on the last column stays", {4, 2}, Qt::Key_Right, none, {4, 2}},
        {"home", {4, 2}, Qt::Key_Home, none, {0, 2}},
        {"end", {0, 2}, Qt::Key_End, none, {4, 2}},
        {"ctrl+home", {3, 2}, Qt::Key_Home, Qt::ControlModifier, {0, 0}},
        {"ctrl+end", {0, 0}, Qt::Key_End, Qt::ControlModifier, {4, 3}},
        {"tab steps over covered columns", {0, 0}, Qt::Key_Tab, none, {3, 0}},
        {"tab wraps to the next row", {4, 0}, Qt::Key_Tab, none, {0, 1}},
        {"tab wraps from the last cell to the first", {4, 3}, Qt::Key_Tab, none, {0, 0}},
        {"shift+tab wraps from the first cell to the last", {0, 0}, Qt::Key_Tab, Qt::ShiftModifier, {4, 3}},
        {"shift+tab lands on a span start", {3, 1}, Qt::Key_Tab, Qt::ShiftModifier, {1, 1}},
        {"backtab is shift+tab", {3, 1}, Qt::Key_Backtab, Qt::ShiftModifier, {1, 1}},
        {"alt+tab does nothing", {0, 2}, Qt::Key_Tab, Qt::AltModifier, {0, 2}},
    };
    for (const Case& c : cases) {
        grid.FocusCell(c.start.X, c.start.Y, true);
        QTest::keyClick(&grid, c.key, c.mods);
        EXPECT_EQ(grid.Current(), c.expected) << c.name;
    }
}

TEST_F(SpanGrid, TabAsksFindNextCellFirstAndHonoursTabStops)
{
    grid.SetTabStops(1, false);
    grid.FocusCell(0, 2, true);
    QTest::keyClick(&grid, Qt::Key_Tab);
    EXPECT_EQ(grid.Current(), (TGridCoord{2, 2}));

    std::vector<bool> asked;
    grid.findNext = [&](bool backward, int& c, int& r) {
        asked.push_back(backward);
        c = 4;
        r = 3;
        return true;
    };
    QTest::keyClick(&grid, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(grid.Current(), (TGridCoord{4, 3}));
    EXPECT_EQ(asked, std::vector<bool>{true});
}

TEST_F(SpanGrid, ShiftExtendsTheSelectionAndSelectCellCanRefuse)
{
    grid.FocusCell(3, 2, true);
    QTest::keyClick(&grid, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(grid.Selection(), (TGridRect{3, 2, 4, 2}));
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.Selection(), (TGridRect{4, 3, 4, 3}));

    int clicks = 0;
    grid.OnClick = [&](TKvCustomGrid*) { ++clicks; };
    grid.OnSelectCell = [](TKvCustomDrawGrid*, int, int r, bool& ok) { ok = r != 2; };
    QTest::keyClick(&grid, Qt::Key_Up);
    EXPECT_EQ(grid.Current(), (TGridCoord{4, 3}));  // row 2 refused: the cell stays
    EXPECT_EQ(clicks, 1);
}

TEST(KvGridKeys, HeadingCellsAreNeverTargets)
{
    TestGrid g;
    g.resize(400, 200);
    showActive(&g);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    for (const Case& c : {Case{Qt::Key_Left, {}}, Case{Qt::Key_Up, {}}, Case{Qt::Key_Home, Qt::ControlModifier},
                          Case{Qt::Key_Tab, Qt::ShiftModifier}}) {
        g.FocusCell(1, 1, true);
        QTest::keyClick(&g, c.key, c.mods);
        EXPECT_GE(g.Col(), 1);
        EXPECT_GE(g.Row(), 1);
    }
    g.FocusCell(1, 1, true);
    QTest::keyClick(&g, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(g.Current(), (TGridCoord{4, 4}));
}

TEST(KvGridScroll, MovingPastTheLastVisibleRowScrollsAndPageKeysPage)
{
    TestGrid g;
    g.SetRowCount(40);
    g.SetScrollBars(TScrollStyle::ssNone);
    g.SetBorderStyle(TBorderStyle::bsNone);
    g.resize(330, 25 * 5);  // the heading row and four rows
    showActive(&g);
    EXPECT_EQ(g.VisibleRowCount(), 4);
    g.FocusCell(1, 4, true);
    QTest::keyClick(&g, Qt::Key_Down);
    EXPECT_EQ(g.Row(), 5);
    EXPECT_EQ(g.TopRow(), 2);
    QTest::keyClick(&g, Qt::Key_PageDown);
    EXPECT_EQ(g.Row(), 9);
    EXPECT_EQ(g.TopRow(), 6);
    QTest::keyClick(&g, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(g.Row(), 39);
    EXPECT_EQ(g.TopRow(), 36);
    QTest::keyClick(&g, Qt::Key_Up, Qt::ControlModifier);  // the top row moves, the cell stays
    EXPECT_EQ(g.TopRow(), 35);
    EXPECT_EQ(g.Row(), 39);
}

TEST_F(SpanGrid, MouseClicksFocusTheSnappedCell)
{
    int clicks = 0;
    grid.OnClick = [&](TKvCustomGrid*) { ++clicks; };
    struct Case {
        QPoint at;
        TGridCoord expected;
    };
    const Case cases[] = {{{140, 5}, {0, 0}}, {{130, 30}, {1, 1}}, {{300, 80}, {4, 3}}, {{390, 190}, {4, 3}}};
    for (const Case& c : cases) {
        QTest::mouseClick(&grid, Qt::LeftButton, {}, widgetPoint(c.at.x(), c.at.y()));
        EXPECT_EQ(grid.Current(), c.expected) << c.at.x() << "," << c.at.y();
    }
    EXPECT_EQ(clicks, 3);  // the press beyond the cells focuses nothing
    EXPECT_EQ(grid.GridState(), TGridState::gsNormal);

    // Shift+press extends the selection from the current cell.
    grid.FocusCell(3, 0, true);
    QTest::mouseClick(&grid, Qt::LeftButton, Qt::ShiftModifier, widgetPoint(270, 60));
    EXPECT_EQ(grid.Selection(), (TGridRect{3, 0, 4, 2}));
}

TEST_F(SpanGrid, MouseWheelLeavesTheCurrentCell)
{
    grid.FocusCell(3, 2, true);
    QStringList seen;
    grid.OnMouseWheelDown = [&](TKvCustomGrid*, TShiftState, QPoint, bool& handled) {
        seen << "down";
        handled = true;
    };
    grid.OnMouseWheelUp = [&](TKvCustomGrid*, TShiftState, QPoint, bool&) { seen << "up"; };
    for (int delta : {-120, 120, -120}) {
        const QPointF pos = widgetPoint(10, 10);
        QWheelEvent ev(pos, grid.mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(&grid, &ev);
        EXPECT_EQ(ev.isAccepted(), delta < 0);  // an unhandled turn goes on to the parent
    }
    EXPECT_EQ(grid.Current(), (TGridCoord{3, 2}));
    EXPECT_EQ(seen, (QStringList{"down", "up", "down"}));
}

TEST(KvGridFrame, BorderWidthShrinksTheClientAreaAndFillsTheRing)
{
    struct Case {
        TBorderStyle style;
        int borderWidth;
        int inset;
    };
    const Case cases[] = {{TBorderStyle::bsNone, 3, 3}, {TBorderStyle::bsNone, 0, 0}, {TBorderStyle::bsSingle, 3, 5}};
    for (const Case& c : cases) {
        TestGrid g;
        g.SetScrollBars(TScrollStyle::ssNone);
        g.SetBorderStyle(c.style);
        g.SetBorderWidth(c.borderWidth);
        g.SetBorderColor(clRed);
        g.SetColor(clWhite);
        g.SetFixedColor(clWhite);
        g.resize(200, 100);
        showActive(&g);
        EXPECT_EQ(g.ClientRect(), QRect(0, 0, 200, 100).adjusted(c.inset, c.inset, -c.inset, -c.inset));
        const QImage img = g.grab().toImage();
        const QRgb red = qRgb(255, 0, 0);
        if (c.borderWidth > 0) {
            // The ring inside the border edge is the border colour on every side.
            const int mid = c.inset - 1;
            EXPECT_EQ(img.pixel(mid, 50), red);
            EXPECT_EQ(img.pixel(199 - mid, 50), red);
            EXPECT_EQ(img.pixel(100, mid), red);
            EXPECT_EQ(img.pixel(100, 99 - mid), red);
        } else {
            EXPECT_NE(img.pixel(0, 50), red);
            EXPECT_NE(img.pixel(100, 0), red);
        }
        EXPECT_NE(img.pixel(c.inset + 5, c.inset + 5), red);
    }
}

TEST(KvGridPaint, DefaultDrawingFillsSelectionAndHeadings)
{
    TestGrid g;
    g.SetScrollBars(TScrollStyle::ssNone);
    g.SetBorderStyle(TBorderStyle::bsNone);
    g.SetFixedColor(clYellow);
    g.SetColor(clWhite);
    g.resize(330, 125);
    showActive(&g);
    g.FocusCell(1, 1, true);
    g.SetSelection(TGridRect{1, 1, 2, 2});
    EXPECT_EQ(g.Current(), (TGridCoord{2, 2}));
    QImage img = g.grab().toImage();
    const QRect heading = g.CellRect(0, 0);
    EXPECT_EQ(img.pixel(heading.center()), qRgb(255, 255, 0));
    const QRect selectedOther = g.CellRect(1, 2);
    EXPECT_EQ(QColor(img.pixel(selectedOther.center())), color::toQColor(clHighlight));
    const QRect plain = g.CellRect(4, 4);
    EXPECT_EQ(img.pixel(plain.center()), qRgb(255, 255, 255));
    // A selection of -1s: no current cell, nothing highlighted, and keys start afresh.
    g.SetSelection(TGridRect{-1, -1, -1, -1});
    EXPECT_EQ(g.Current(), (TGridCoord{-1, -1}));
    img = g.grab().toImage();
    EXPECT_EQ(img.pixel(selectedOther.center()), qRgb(255, 255, 255));
    QTest::keyClick(&g, Qt::Key_Down);
    EXPECT_EQ(g.Current(), (TGridCoord{1, 1}));
}

TEST(KvGridKeys, RowSelectMovesRowsAndRightToLeftTurnsTheArrows)
{
    struct Case {
        const char* name;
        TGridOptions extra;
        Qt::LayoutDirection direction;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        TGridCoord expected;  // from (2, 2)
    };
    const Case cases[] = {
        {"row select: right is the next row", goRowSelect, Qt::LeftToRight, Qt::Key_Right, {}, {1, 3}},
        {"row select: left is the row before", goRowSelect, Qt::LeftToRight, Qt::Key_Left, {}, {1, 1}},
        {"row select: home is the first row", goRowSelect, Qt::LeftToRight, Qt::Key_Home, {}, {1, 1}},
        {"row select: end is the last row", goRowSelect, Qt::LeftToRight, Qt::Key_End, {}, {1, 4}},
        {"right to left: right goes left", 0, Qt::RightToLeft, Qt::Key_Right, {}, {1, 2}},
        {"right to left: left goes right", 0, Qt::RightToLeft, Qt::Key_Left, {}, {3, 2}},
    };
    for (const Case& c : cases) {
        TestGrid g;
        g.setLayoutDirection(c.direction);
        g.resize(400, 200);
        showActive(&g);
        g.FocusCell(2, 2, true);
        g.SetOptions(g.Options() | c.extra);
        QTest::keyClick(&g, c.key, c.mods);
        EXPECT_EQ(g.Current(), c.expected) << c.name;
        if (c.extra & goRowSelect) {
            EXPECT_EQ(g.Selection(), (TGridRect{1, c.expected.Y, 4, c.expected.Y})) << c.name;
        }
    }
}

namespace {
// A form holding a grid and, after it in the focus chain, an edit.
struct GridForm {
    QWidget form;
    TestGrid* grid = new TestGrid(&form);
    QLineEdit* next = new QLineEdit(&form);
    GridForm()
    {
        grid->setGeometry(0, 0, 330, 130);
        next->setGeometry(0, 140, 100, 20);
        form.resize(340, 170);
        showActive(&form);
    }
};
} // namespace

TEST(KvGridKeys, TabLeavesTheGridUnlessItsTabsOptionIsOn)
{
    GridForm f;
    QWidget& form = f.form;
    TestGrid* grid = f.grid;
    QLineEdit* next = f.next;
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(form.focusWidget(), next);
    EXPECT_EQ(grid->Current(), (TGridCoord{1, 1}));

    grid->SetOptions(grid->Options() | goTabs);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(form.focusWidget(), grid);
    EXPECT_EQ(grid->Current(), (TGridCoord{2, 1}));
}

TEST(KvGridFocus, EnterAndExitFireWhenTheFocusCrossesTheGridAndItsEditor)
{
    GridForm f;
    QWidget& form = f.form;
    TestGrid* grid = f.grid;
    QLineEdit* other = f.next;
    other->setFocus();
    QStringList seen;
    grid->OnEnter = [&](TKvCustomGrid*) { seen << "enter"; };
    grid->OnExit = [&](TKvCustomGrid*) { seen << "exit"; };
    grid->SetOptions(grid->Options() | goEditing);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F2);  // the focus moves on into the editor: no exit
    ASSERT_TRUE(grid->InplaceEditor() && !grid->InplaceEditor()->isHidden());
    EXPECT_EQ(form.focusWidget(), grid->InplaceEditor());
    other->setFocus();
    EXPECT_EQ(seen, (QStringList{"enter", "exit"}));
    // Leaving hides an editor that is not always shown.
    EXPECT_TRUE(grid->InplaceEditor()->isHidden());
    EXPECT_FALSE(grid->EditorMode());
}

TEST(KvGridMouse, HeadingDragsSizeAndMoveColumns)
{
    TestGrid g;
    g.SetBorderStyle(TBorderStyle::bsNone);
    g.SetScrollBars(TScrollStyle::ssNone);
    g.SetOptions(g.Options() | goColSizing | goColMoving | goRowSizing);
    g.resize(400, 200);
    showActive(&g);
    QStringList moved;
    g.OnColumnMoved = [&](TKvCustomDrawGrid*, int f, int t) { moved << QStringLiteral("%1>%2").arg(f).arg(t); };

    // Column 1 ends at x = 129 (64 + 1 + 64): drag its line 20 pixels to the right.
    QTest::mousePress(&g, Qt::LeftButton, {}, QPoint(130, 10));
    EXPECT_EQ(g.GridState(), TGridState::gsColSizing);
    QTest::mouseMove(&g, QPoint(150, 10));
    QTest::mouseRelease(&g, Qt::LeftButton, {}, QPoint(150, 10));
    EXPECT_EQ(g.ColWidths(1), 84);
    EXPECT_EQ(g.GridState(), TGridState::gsNormal);
    // Row 0 ends at y = 24.
    QTest::mousePress(&g, Qt::LeftButton, {}, QPoint(20, 25));
    EXPECT_EQ(g.GridState(), TGridState::gsRowSizing);
    QTest::mouseRelease(&g, Qt::LeftButton, {}, QPoint(20, 35));
    EXPECT_EQ(g.RowHeights(0), 34);

    // Drag the heading of column 2 onto column 4; the move line is white.
    const QPoint from = g.CellRect(2, 0).center();
    const QPoint to = g.CellRect(4, 0).center();
    QTest::mousePress(&g, Qt::LeftButton, {}, from);
    EXPECT_EQ(g.GridState(), TGridState::gsColMoving);
    QTest::mouseMove(&g, to);
    const QImage during = g.grab().toImage();
    const int lineX = g.CellRect(4, 0).right();
    EXPECT_EQ(during.pixel(lineX, 60), qRgb(255, 255, 255));
    QTest::mouseRelease(&g, Qt::LeftButton, {}, to);
    EXPECT_EQ(moved, QStringList{"2>4"});
    EXPECT_EQ(g.GridState(), TGridState::gsNormal);
}

TEST(KvGridMouse, SelectingOutsideTheCellsScrollsOnTheTimer)
{
    TestGrid g;
    g.SetRowCount(30);
    g.SetBorderStyle(TBorderStyle::bsNone);
    g.SetScrollBars(TScrollStyle::ssNone);
    g.resize(330, 125);
    showActive(&g);
    const QPoint cell = g.CellRect(2, 2).center();
    QTest::mousePress(&g, Qt::LeftButton, {}, cell);
    EXPECT_EQ(g.GridState(), TGridState::gsSelecting);
    QTest::mouseMove(&g, QPoint(cell.x(), 200));  // below the grid
    // Each 60 ms tick scrolls a row; wait for two of them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return g.TopRow() > 2; }, 5000));
    QTest::mouseRelease(&g, Qt::LeftButton, {}, QPoint(cell.x(), 200));
    EXPECT_GT(g.TopRow(), 1);
    EXPECT_EQ(g.Current(), (TGridCoord{2, 2}));
    EXPECT_GE(g.Selection().Bottom, 4);  // the selection grew with the rows scrolled in
}

// Held below the cells, the timer scrolls until the last row shows and no further: a grid whose
// rows all show (a journal under its open account list) keeps its top row.
TEST(KvGridMouse, SelectingBelowTheCellsNeverScrollsPastTheLastRow)
{
    struct Case {
        int rows;
        int lastTopRow;
    };
    for (const Case c : {Case{4, 1}, Case{8, 4}}) {
        TestGrid g;
        g.SetRowCount(c.rows);
        g.SetBorderStyle(TBorderStyle::bsNone);
        g.SetScrollBars(TScrollStyle::ssNone);
        g.resize(330, 125);  // the heading row and four rows
        showActive(&g);
        const QPoint cell = g.CellRect(2, 1).center();
        QTest::mousePress(&g, Qt::LeftButton, {}, cell);
        QTest::mouseMove(&g, QPoint(cell.x(), 400));
        EXPECT_TRUE(QTest::qWaitFor([&] { return g.TopRow() >= c.lastTopRow; }, 5000));
        QTest::qWait(600);  // ten more ticks
        EXPECT_EQ(g.TopRow(), c.lastTopRow) << c.rows;
        EXPECT_FALSE(g.CellRect(2, c.rows - 1).isEmpty()) << c.rows;
        QTest::mouseRelease(&g, Qt::LeftButton, {}, QPoint(cell.x(), 400));
        EXPECT_EQ(g.TopRow(), c.lastTopRow) << c.rows;
    }
}

TEST(KvGridScroll, ScrollBarsAppearWhenTheCellsDoNotFitAndFollowTheTopLeftCell)
{
    TestGrid g;
    g.SetRowCount(30);
    g.SetBorderStyle(TBorderStyle::bsNone);
    g.resize(330, 125);
    showActive(&g);
    auto bars = g.findChildren<QScrollBar*>();
    QScrollBar* vertical = nullptr;
    for (QScrollBar* b : bars)
        if (b->orientation() == Qt::Vertical)
            vertical = b;
    ASSERT_TRUE(vertical);
    EXPECT_TRUE(vertical->isVisible());
    EXPECT_EQ(g.ClientRect().width(), 330 - vertical->width());
    vertical->setValue(5);
    EXPECT_EQ(g.TopRow(), 6);
    g.FocusCell(1, 1, true);
    EXPECT_EQ(g.TopRow(), 1);
    EXPECT_EQ(vertical->value(), 0);
    g.SetRowCount(3);  // everything fits: the bar goes
    EXPECT_FALSE(vertical->isVisible());
    EXPECT_EQ(g.ClientRect().width(), 330);
}

TEST(KvGridErrors, AnErrorInsideAnEventHandlerIsShownNotThrown)
{
    rir::ui::ScriptedUiService ui;
    rir::ui::ScopedUiService scoped(ui);
    TestGrid g;
    g.resize(330, 130);
    showActive(&g);
    g.OnKeyDown = [](TKvCustomGrid*, int&, TShiftState) { throw Exception("bad key"); };
    g.OnMouseDown = [](TKvCustomGrid*, Qt::MouseButton, TShiftState, int, int) { throw EInvalidOp("bad press"); };
    QTest::keyClick(&g, Qt::Key_Down);
    QTest::mousePress(&g, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_EQ(ui.messageTexts(), (QStringList{"bad key", "bad press"}));
}

TEST(KvGridScroll, CtrlLeftAndRightMoveByAPageWidth)
{
    TestGrid g;
    g.SetColCount(20);
    g.SetScrollBars(TScrollStyle::ssNone);
    g.SetBorderStyle(TBorderStyle::bsNone);
    g.resize(65 * 5, 125);  // the heading column and four columns
    showActive(&g);
    ASSERT_EQ(g.VisibleColCount(), 4);
    g.FocusCell(2, 1, true);
    QTest::keyClick(&g, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(g.Col(), 6);
    EXPECT_EQ(g.LeftCol(), 5);
    QTest::keyClick(&g, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(g.Col(), 2);
    EXPECT_EQ(g.LeftCol(), 1);
    QTest::keyClick(&g, Qt::Key_End);
    EXPECT_EQ(g.Col(), 19);
    EXPECT_EQ(g.LeftCol(), 16);
}

TEST(KvGridPaint, FocusRectangleOnlyWithDefaultDrawingAndNoEditorAlwaysShown)
{
    struct Case {
        bool defaultDrawing;
        TGridOptions extra;
        bool expectedFrame;
    };
    const Case cases[] = {{true, 0, true}, {false, 0, false}, {true, goEditing | goAlwaysShowEditor, false},
                          {true, goRowSelect, false}, {true, goEditing, true}};
    for (const Case& c : cases) {
        TestGrid g;
        g.SetScrollBars(TScrollStyle::ssNone);
        g.SetBorderStyle(TBorderStyle::bsNone);
        g.SetColor(clWhite);
        g.resize(330, 125);
        showActive(&g);
        g.SetDefaultDrawing(c.defaultDrawing);
        g.SetOptions(g.Options() | c.extra);
        g.FocusCell(2, 2, true);
        if (g.InplaceEditor())
            g.InplaceEditor()->hide();  // only the cell's own painting is looked at
        g.setFocus();
        const QImage img = g.grab().toImage();
        const QRect cell = g.CellRect(2, 2).translated(g.ClientRect().topLeft());
        int dark = 0;
        for (int x = cell.left(); x <= cell.right(); ++x)
            dark += qGray(img.pixel(x, cell.top())) < 64;
        EXPECT_EQ(dark > 0, c.expectedFrame) << c.defaultDrawing << " " << c.extra;
    }
}

TEST(KvGridMenu, ContextPopupEventRunsBeforeThePopupMenu)
{
    TestGrid g;
    g.SetBorderWidth(4);
    g.resize(330, 130);
    showActive(&g);
    QMenu menu;
    g.SetPopupMenu(&menu);
    QList<QPoint> seen;
    bool handle = true;
    g.OnContextPopup = [&](TKvCustomGrid*, QPoint at, bool& handled) {
        seen << at;
        handled = handle;
    };
    QContextMenuEvent first(QContextMenuEvent::Mouse, QPoint(20, 30), g.mapToGlobal(QPoint(20, 30)));
    QApplication::sendEvent(&g, &first);
    EXPECT_FALSE(menu.isVisible());
    handle = false;
    QContextMenuEvent second(QContextMenuEvent::Mouse, QPoint(20, 30), g.mapToGlobal(QPoint(20, 30)));
    QApplication::sendEvent(&g, &second);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
    EXPECT_EQ(seen, (QList<QPoint>{QPoint(14, 24), QPoint(14, 24)}));  // inside the edge and the ring
}
