// The grid's in-place editor: placing with insets, the keys it hands to the grid, showing and
// hiding, storing the text, and the double click after the grid's click.
#include "GridTestSupport.h"

using namespace gridtest;
using namespace rir;

namespace {

// 4 columns of 100 x 20 and 3 rows, no heading cells, no lines; every cell holds a text
// "cCOLrROW". Editing is on.
struct EditGrid : ::testing::Test {
    TestGrid grid;
    void SetUp() override
    {
        grid.SetColCount(4);
        grid.SetRowCount(3);
        grid.SetFixedCols(0);
        grid.SetFixedRows(0);
        grid.SetDefaultColWidth(100);
        grid.SetDefaultRowHeight(20);
        grid.SetGridLineWidth(0);
        grid.SetBorderStyle(TBorderStyle::bsNone);
        grid.SetScrollBars(TScrollStyle::ssNone);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r)
                grid.texts[{c, r}] = QStringLiteral("c%1r%2").arg(c).arg(r);
        grid.resize(400, 60);
        showActive(&grid);
    }
    void alwaysShow() { grid.SetOptions(grid.Options() | goEditing | goAlwaysShowEditor); }
    void editing() { grid.SetOptions(grid.Options() | goEditing); }
    TKvInplaceEdit* editor() const { return grid.InplaceEditor(); }
    bool editorShown() const { return editor() && !editor()->isHidden(); }
    QWidget* focused() const { return grid.window()->focusWidget(); }
};

} // namespace

TEST_F(EditGrid, EditorSitsInsideTheCellLessItsInsets)
{
    struct Case {
        const char* name;
        int span;
        QMargins insets;
        QRect expected;  // relative to the cell's top-left corner
    };
    const Case cases[] = {
        {"no insets", 1, {}, QRect(0, 0, 100, 20)},
        {"insets 1,2,1,2 make a 98 x 16 editor 1 right and 2 down", 1, {1, 2, 1, 2}, QRect(1, 2, 98, 16)},
        {"a span of 2 less insets", 2, {3, 1, 4, 0}, QRect(3, 1, 193, 19)},
    };
    alwaysShow();
    for (const Case& c : cases) {
        grid.FocusCell(0, 1, true);
        grid.spans[{1, 1}] = c.span;
        grid.insets[{1, 1}] = c.insets;
        grid.FocusCell(1, 1, true);
        ASSERT_TRUE(editorShown()) << c.name;
        const QRect cell = grid.CellRect(1, 1).translated(grid.ClientRect().topLeft());
        EXPECT_EQ(editor()->geometry(), c.expected.translated(cell.topLeft())) << c.name;
        EXPECT_EQ(editor()->text(), "c1r1") << c.name;
    }
}

TEST_F(EditGrid, CellUnderTheEditorIsDrawnToo)
{
    alwaysShow();
    grid.insets[{2, 1}] = {4, 4, 4, 4};
    grid.FocusCell(2, 1, true);
    grid.drawn.clear();
    grid.grab();
    EXPECT_EQ(grid.drawn.value({2, 1}), QRect(200, 20, 100, 20));
}

TEST_F(EditGrid, EditorHandsNavigationKeysToTheGrid)
{
    struct Case {
        const char* name;
        int cursor;      // caret position in "c1r1"; -1 selects everything
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        TGridCoord expectedCell;
        QString expectedText;
        int expectedCursor;  // -1: not checked
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Case cases[] = {
        {"right at the end leaves the cell", 4, Qt::Key_Right, none, {2, 1}, "c2r1", -1},
        {"right inside the text moves the caret", 1, Qt::Key_Right, none, {1, 1}, "c1r1", 2},
        {"right with everything selected leaves", -1, Qt::Key_Right, none, {2, 1}, "c2r1", -1},
        {"left at the start leaves the cell", 0, Qt::Key_Left, none, {0, 1}, "c0r1", -1},
        {"left with everything selected leaves", -1, Qt::Key_Left, none, {0, 1}, "c0r1", -1},
        {"left inside the text moves the caret", 3, Qt::Key_Left, none, {1, 1}, "c1r1", 2},
        {"ctrl+left leaves from anywhere", 2, Qt::Key_Left, Qt::ControlModifier, {0, 1}, "c0r1", -1},
        {"end inside the text stays", 1, Qt::Key_End, none, {1, 1}, "c1r1", 4},
        {"home at the start leaves", 0, Qt::Key_Home, none, {0, 1}, "c0r1", -1},
        {"up always leaves", 2, Qt::Key_Up, none, {1, 0}, "c1r0", -1},
        {"down always leaves", 2, Qt::Key_Down, none, {1, 2}, "c1r2", -1},
        {"tab leaves", 2, Qt::Key_Tab, none, {2, 1}, "c2r1", -1},
        {"shift+tab leaves backwards", 2, Qt::Key_Tab, Qt::ShiftModifier, {0, 1}, "c0r1", -1},
    };
    alwaysShow();
    grid.SetOptions(grid.Options() | goTabs);  // Tab comes to the grid instead of leaving it
    for (const Case& c : cases) {
        grid.FocusCell(1, 1, true);
        ASSERT_TRUE(editorShown());
        if (c.cursor < 0)
            editor()->selectAll();
        else
            editor()->setCursorPosition(c.cursor);
        grid.cellEntered = 0;
        grid.stored.clear();
        QTest::keyClick(editor(), c.key, c.mods);
        EXPECT_EQ(grid.Current(), c.expectedCell) << c.name;
        // Events: a move enters the editor's new cell once and stores the old cell's text once.
        const bool moved = !(c.expectedCell == TGridCoord{1, 1});
        EXPECT_EQ(grid.cellEntered, moved ? 1 : 0) << c.name;
        EXPECT_EQ(grid.stored, moved ? QStringList{"1,1=c1r1"} : QStringList{}) << c.name;
        EXPECT_EQ(editor()->text(), c.expectedText) << c.name;
        if (c.expectedCursor >= 0) {
            EXPECT_EQ(editor()->cursorPosition(), c.expectedCursor) << c.name;
        }
    }
    // Every move left the texts as they were.
    EXPECT_EQ(grid.texts.value({1, 1}), "c1r1");
}

TEST_F(EditGrid, WithoutAlwaysShowSideKeysStayInTheText)
{
    editing();
    grid.FocusCell(1, 1, true);
    QTest::keyClick(&grid, Qt::Key_F2);
    ASSERT_TRUE(editorShown());
    EXPECT_EQ(editor()->cursorPosition(), 4);  // F2: caret at the end, nothing selected
    EXPECT_FALSE(editor()->hasSelectedText());
    QTest::keyClick(editor(), Qt::Key_Right);
    QTest::keyClick(editor(), Qt::Key_Home);
    QTest::keyClick(editor(), Qt::Key_Left);
    EXPECT_EQ(grid.Current(), (TGridCoord{1, 1}));
    EXPECT_EQ(editor()->cursorPosition(), 0);
    // Up and Down still move, and the editor follows the cell.
    QTest::keyClick(editor(), Qt::Key_Down);
    EXPECT_EQ(grid.Current(), (TGridCoord{1, 2}));
    EXPECT_TRUE(editorShown());
    EXPECT_EQ(editor()->text(), "c1r2");
}

TEST_F(EditGrid, TypingIntoTheGridOpensTheEditorWithTheCharacter)
{
    editing();
    grid.FocusCell(2, 0, true);
    EXPECT_FALSE(editorShown());
    QTest::keyClicks(&grid, "x");
    ASSERT_TRUE(editorShown());
    EXPECT_EQ(focused(), editor());
    QTest::keyClicks(editor(), "yz");
    EXPECT_EQ(editor()->text(), "xyz");  // the first character replaced the selected text
    EXPECT_EQ(grid.texts.value({2, 0}), "xyz");
    EXPECT_EQ(grid.stored.last(), "2,0=xyz");
}

TEST_F(EditGrid, EnterTogglesTheEditorUnlessItIsAlwaysShown)
{
    editing();
    grid.FocusCell(0, 0, true);
    QTest::keyClick(&grid, Qt::Key_Return);
    ASSERT_TRUE(editorShown());
    EXPECT_TRUE(grid.EditorMode());
    EXPECT_EQ(editor()->selectedText(), "c0r0");
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_FALSE(editorShown());
    EXPECT_FALSE(grid.EditorMode());
    EXPECT_EQ(focused(), &grid);  // the hidden editor gave the focus back
    EXPECT_EQ(grid.InplaceCol(), -1);

    // Always shown: Enter selects the whole text, or, when it is all selected, deselects it.
    alwaysShow();
    grid.FocusCell(1, 0, true);
    ASSERT_TRUE(editorShown());
    editor()->setCursorPosition(2);
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(editor()->selectedText(), "c1r0");
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_FALSE(editor()->hasSelectedText());
    EXPECT_EQ(editor()->cursorPosition(), 4);
    EXPECT_TRUE(editorShown());
}

TEST_F(EditGrid, HideEditorReturnsTheFocusAndClearsTheCell)
{
    alwaysShow();
    grid.FocusCell(1, 1, true);
    QTest::keyClick(editor(), Qt::Key_Right);  // puts the focus into the editor
    ASSERT_EQ(focused(), editor());
    grid.HideEditor(false);
    EXPECT_FALSE(editorShown());
    EXPECT_FALSE(grid.EditorMode());
    EXPECT_EQ(grid.InplaceCol(), -1);
    EXPECT_EQ(grid.InplaceRow(), -1);
    EXPECT_EQ(focused(), &grid);
    grid.HideEditor(true);  // hiding again, also when already hidden
    EXPECT_FALSE(editorShown());
    grid.ShowEditor();
    EXPECT_TRUE(editorShown());
    EXPECT_EQ(focused(), editor());
    // Switching editing off takes the editor away even while the editor mode is on.
    grid.SetOptions(grid.Options() & ~(goEditing | goAlwaysShowEditor));
    EXPECT_FALSE(editorShown());
    grid.FocusCell(2, 2, true);
    EXPECT_FALSE(editorShown());
}

TEST_F(EditGrid, EditorCellEnteredFollowsKeyAndMouseMoves)
{
    alwaysShow();
    grid.FocusCell(0, 0, true);
    grid.cellEntered = 0;
    QTest::keyClick(editor(), Qt::Key_Down);
    EXPECT_EQ(grid.cellEntered, 1);
    EXPECT_EQ(grid.cellEnteredByMouse, 0);
    const QRect target = grid.CellRect(3, 2).translated(grid.ClientRect().topLeft());
    QTest::mouseClick(&grid, Qt::LeftButton, {}, target.center());
    EXPECT_EQ(grid.Current(), (TGridCoord{3, 2}));
    EXPECT_EQ(grid.cellEntered, 2);
    EXPECT_EQ(grid.cellEnteredByMouse, 1);
    // A refused move enters nothing.
    grid.OnSelectCell = [](TKvCustomDrawGrid*, int, int, bool& ok) { ok = false; };
    QTest::keyClick(editor(), Qt::Key_Up);
    EXPECT_EQ(grid.Current(), (TGridCoord{3, 2}));
    EXPECT_EQ(grid.cellEntered, 2);
}

TEST_F(EditGrid, ModifyingKeysNeedThePermissionToModify)
{
    struct NoModify : TestGrid {
        bool CanEditModify() override { return false; }
        bool CanEditAcceptKey(QChar k) override { return k != QChar('#'); }
    };
    NoModify g;
    g.SetFixedCols(0);
    g.SetFixedRows(0);
    g.texts[{0, 0}] = "abc";
    g.SetOptions(g.Options() | goEditing | goAlwaysShowEditor);
    showActive(&g);
    auto* e = g.InplaceEditor();
    ASSERT_TRUE(e);
    rir::ui::ScriptedUiService ui;
    rir::ui::ScopedUiService scoped(ui);
    ui.setClipboardText("PASTED");
    e->setCursorPosition(1);
    for (auto [key, mods] : std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
             {Qt::Key_X, {}},
             {Qt::Key_Backspace, {}},
             {Qt::Key_Delete, {}},
             {Qt::Key_V, Qt::ControlModifier},
             {Qt::Key_Insert, Qt::ShiftModifier},
             {Qt::Key_X, Qt::ControlModifier}})
        QTest::keyClick(e, key, mods);
    e->selectAll();
    e->PasteFromClipboard();
    e->CutToClipboard();
    EXPECT_EQ(e->text(), "abc");
    EXPECT_EQ(ui.clipboardText(), "PASTED");
    e->CopyToClipboard();  // copying modifies nothing
    EXPECT_EQ(ui.clipboardText(), "abc");

    // A character the grid refuses is dropped even where modifying is allowed.
    g.texts[{1, 0}] = "";
    struct Refuse : TestGrid {
        bool CanEditAcceptKey(QChar k) override { return k != QChar('#'); }
    } r;
    r.SetFixedCols(0);
    r.SetFixedRows(0);
    r.SetOptions(r.Options() | goEditing | goAlwaysShowEditor);
    showActive(&r);
    QTest::keyClicks(r.InplaceEditor(), "a#b");
    EXPECT_EQ(r.InplaceEditor()->text(), "ab");
    EXPECT_EQ(r.texts.value({0, 0}), "ab");
}

TEST_F(EditGrid, ClipboardGoesThroughTheUserInterfaceService)
{
    rir::ui::ScriptedUiService ui;
    rir::ui::ScopedUiService scoped(ui);
    alwaysShow();
    grid.FocusCell(0, 0, true);
    ui.setClipboardText("42");
    editor()->selectAll();
    QTest::keyClick(editor(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(ui.clipboardText(), "c0r0");
    EXPECT_EQ(editor()->text(), "");
    QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor()->text(), "c0r0");
    EXPECT_EQ(grid.texts.value({0, 0}), "c0r0");
}

TEST_F(EditGrid, SecondPressSoonAfterTheGridsClickIsADoubleClick)
{
    editing();
    int doubles = 0;
    grid.OnDblClick = [&](TKvCustomGrid*) { ++doubles; };
    grid.FocusCell(1, 1, true);
    const QPoint cellCentre = grid.CellRect(1, 1).translated(grid.ClientRect().topLeft()).center();
    struct Case {
        qint64 pause;
        int expectedDoubles;
    };
    const qint64 interval = QApplication::doubleClickInterval();
    int expected = 0;
    for (const Case& c : {Case{interval - 1, 1}, Case{interval, 0}}) {
        grid.HideEditor(false);
        QTest::mouseClick(&grid, Qt::LeftButton, {}, cellCentre);  // a click on the current cell shows the editor
        ASSERT_TRUE(editorShown());
        grid.now += c.pause;
        QTest::mousePress(editor(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(editor(), Qt::LeftButton, {}, QPoint(5, 5));
        expected += c.expectedDoubles;
        EXPECT_EQ(doubles, expected) << c.pause;
    }
}

TEST_F(EditGrid, KeyUpAndTheWheelReachTheGrid)
{
    alwaysShow();
    grid.FocusCell(1, 1, true);
    QStringList seen;
    grid.OnKeyUp = [&](TKvCustomGrid*, int& key, TShiftState) { seen << QStringLiteral("up %1").arg(key == Qt::Key_A); };
    grid.OnMouseWheelUp = [&](TKvCustomGrid*, TShiftState, QPoint, bool& handled) {
        seen << "wheel";
        handled = true;
    };
    QTest::keyRelease(editor(), Qt::Key_A);
    QWheelEvent ev(QPointF(3, 3), editor()->mapToGlobal(QPointF(3, 3)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(editor(), &ev);
    EXPECT_EQ(seen, (QStringList{"up 1", "wheel"}));
    EXPECT_EQ(grid.Current(), (TGridCoord{1, 1}));
}

TEST_F(EditGrid, EditorShowsOnlyWhereEditingIsAllowed)
{
    struct Case {
        const char* name;
        TGridOptions options;
        bool focusOnGrid;
        bool expectedShown;
    };
    const Case cases[] = {
        {"editing, focused", goEditing, true, true},
        {"editing, not focused", goEditing, false, false},
        {"always shown, not focused", goEditing | goAlwaysShowEditor, false, true},
        {"row select forbids it", goEditing | goRowSelect, true, false},
        {"no editing", 0, true, false},
    };
    QLineEdit elsewhere;
    elsewhere.show();
    for (const Case& c : cases) {
        TestGrid g;
        g.SetFixedCols(0);
        g.SetFixedRows(0);
        showActive(&g);
        if (!c.focusOnGrid)
            g.clearFocus();
        g.SetOptions(c.options);
        g.SetEditorMode(true);
        EXPECT_EQ(g.InplaceEditor() && !g.InplaceEditor()->isHidden(), c.expectedShown) << c.name;
    }
    // Row select switches always-show-editor off.
    TestGrid g;
    g.SetOptions(goEditing | goAlwaysShowEditor | goRowSelect);
    EXPECT_FALSE(g.Options() & goAlwaysShowEditor);
}

TEST_F(EditGrid, EditorTakesItsLimitAndMaskFromTheGrid)
{
    struct Limited : TestGrid {
        int GetEditLimit() override { return 3; }
    } g;
    g.SetFixedCols(0);
    g.SetFixedRows(0);
    g.texts[{0, 0}] = "ab";
    g.OnGetEditMask = [](TKvCustomDrawGrid*, int c, int r, QString& mask) { mask = QStringLiteral("mask %1%2").arg(c).arg(r); };
    g.SetOptions(goEditing | goAlwaysShowEditor);
    showActive(&g);
    auto* e = g.InplaceEditor();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->maxLength(), 3);
    EXPECT_EQ(e->EditMask(), "mask 00");
    e->setCursorPosition(2);
    QTest::keyClicks(e, "cde");
    EXPECT_EQ(e->text(), "abc");
}
