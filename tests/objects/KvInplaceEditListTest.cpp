// The list editor: the pick list's drop-down sizing and place, incremental search, double-click
// cycling, accepting and rejecting a choice, and the ellipsis button.
#include "GridTestSupport.h"

using namespace gridtest;
using namespace rir;

namespace {

const QStringList Fruit{"apple", "banana", "cabbage", "carrot", "cherry"};

// 3 columns of 120 x 22, 3 rows, no heading cells; cell (0, 0) has a pick list, cell (1, 0)
// an ellipsis button, cell (2, 0) no button. The editor is always shown.
struct ListGrid : ::testing::Test {
    TestGrid grid;
    QStringList items = Fruit;
    int itemRequests = 0;
    int buttonClicks = 0;
    rir::ui::ScriptedUiService ui;
    std::unique_ptr<rir::ui::ScopedUiService> scoped;

    void SetUp() override
    {
        scoped = std::make_unique<rir::ui::ScopedUiService>(ui);
        ui.setScreenGeometry(QRect(0, 0, 800, 800));
        grid.useListEditor = true;
        grid.setupEditor = [this](TKvInplaceEditList* e) {
            e->OnGetPickListItems = [this](int, int, QStringList& list) {
                ++itemRequests;
                list = items;
            };
            e->OnEditButtonClick = [this](TKvInplaceEditList*) { ++buttonClicks; };
        };
        grid.SetColCount(3);
        grid.SetRowCount(3);
        grid.SetFixedCols(0);
        grid.SetFixedRows(0);
        grid.SetDefaultColWidth(120);
        grid.SetDefaultRowHeight(22);
        grid.SetBorderStyle(TBorderStyle::bsNone);
        grid.SetScrollBars(TScrollStyle::ssNone);
        grid.styles[{0, 0}] = TEditStyle::esPickList;
        grid.styles[{0, 1}] = TEditStyle::esPickList;
        grid.styles[{1, 0}] = TEditStyle::esEllipsis;
        grid.texts[{0, 0}] = "banana";
        grid.texts[{1, 0}] = "file";
        grid.resize(360, 66);
        grid.move(100, 100);
        showActive(&grid);
        grid.SetOptions(grid.Options() | goEditing | goAlwaysShowEditor | goTabs);
        grid.FocusCell(0, 0, true);
    }
    TKvInplaceEditList* editor() const { return grid.ListEditor(); }
    TPopupListbox* list() const { return editor()->PickList(); }
    QString chosen() const { return list()->ItemIndex() < 0 ? QString() : list()->item(list()->ItemIndex())->text(); }
    QPoint buttonCentre() const { return editor()->ButtonRect().center(); }
    // A point of the list in the editor's coordinates.
    QPoint listPointInEditor(int item) const
    {
        const QRect r = list()->visualItemRect(list()->item(item));
        return editor()->mapFromGlobal(list()->viewport()->mapToGlobal(r.center()));
    }
};

} // namespace

// The pick-list button is as wide as the style's scroll-bar extent and as tall as the 22-pixel
// row. The text area is inset 2 pixels on every side and ends where the button starts; for
// example, a 120-pixel editor leaves 116 minus the button width.
TEST_F(ListGrid, ButtonNarrowsTheTextAreaByItsWidth)
{
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->EditStyle(), TEditStyle::esPickList);
    EXPECT_EQ(editor()->ButtonWidth(), editor()->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    const int w = editor()->width();
    EXPECT_EQ(editor()->ButtonRect(), QRect(w - editor()->ButtonWidth(), 0, editor()->ButtonWidth(), 22));
    EXPECT_EQ(editor()->EditRect(), QRect(2, 2, w - 4 - editor()->ButtonWidth(), 20));
    // Cell (2, 0) has no style entry, so the editor falls back to the simple style: the button
    // rect is empty, the text area takes the full width less the insets, and there is no active
    // list.
    grid.FocusCell(2, 0, true);
    EXPECT_EQ(editor()->EditStyle(), TEditStyle::esSimple);
    EXPECT_TRUE(editor()->ButtonRect().isEmpty());
    EXPECT_EQ(editor()->EditRect(), QRect(2, 2, w - 4, 20));
    EXPECT_EQ(editor()->ActiveList(), nullptr);
}

// The shown rows equal the item count when DropDownRows is 0, and otherwise the smaller of the
// two; for example, 5 items with 3 rows show 3, and 2 items with 3 rows show 2.
TEST_F(ListGrid, DropDownSizesTheListByItsRows)
{
    struct Case {
        int itemCount;
        int dropDownRows;
        int expectedRows;
    };
    const Case cases[] = {{0, 0, 0}, {3, 0, 3}, {5, 3, 3}, {2, 3, 2}, {3, 3, 3}};
    for (const Case& c : cases) {
        items = Fruit.mid(0, c.itemCount);
        // Leaving for the other pick-list cell and coming back makes the editor request its items
        // again, so the new `items` slice is used.
        grid.FocusCell(0, 1, true);  // a new cell loads its items afresh
        grid.FocusCell(0, 0, true);
        editor()->DropDownRows = c.dropDownRows;
        QTest::keyClick(editor(), Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(editor()->ListVisible());
        EXPECT_TRUE(list()->isVisible());
        EXPECT_EQ(list()->height(), c.expectedRows * list()->ItemHeight() + 4) << c.itemCount << "/" << c.dropDownRows;
        EXPECT_EQ(list()->width(), editor()->width());
        // "banana" is the second fruit, so it is only present, and chosen, when at least two items
        // are loaded.
        EXPECT_EQ(chosen(), c.itemCount >= 2 ? "banana" : "");  // the item equal to the text
        EXPECT_EQ(list()->pos(), editor()->mapToGlobal(QPoint(0, editor()->height())));  // below the editor
        EXPECT_EQ(QApplication::focusWidget(), editor());
        QTest::keyClick(editor(), Qt::Key_Up, Qt::AltModifier);
        EXPECT_FALSE(editor()->ListVisible());
        EXPECT_FALSE(list()->isVisible());
    }
}

// When an item is wider than the editor, the list takes the item's text width plus 2 instead of
// the editor's width.
TEST_F(ListGrid, ListGrowsToTheWidestItemAndDropsUpNearTheScreenBottom)
{
    const QString wide = QString(60, QChar('w'));
    items = QStringList{"a", wide};
    editor()->DropDown();
    EXPECT_EQ(list()->width(), list()->TextWidth(wide) + 2);
    EXPECT_GT(list()->width(), editor()->width());
    editor()->CloseUp(false);

    // A screen ending just below the editor: the list opens above it.
    const int editorBottom = editor()->mapToGlobal(QPoint(0, editor()->height())).y();
    // The screen now ends 10 pixels below the editor, leaving no room beneath, so the list's
    // bottom edge must meet the editor's top edge.
    ui.setScreenGeometry(QRect(0, 0, 800, editorBottom + 10));
    editor()->DropDown();
    EXPECT_EQ(list()->y() + list()->height(), editor()->mapToGlobal(QPoint(0, 0)).y());
}

// Each step's pause is added to the grid's clock before the key is typed. Gaps of up to 2000 ms
// extend the search, and 2001 ms starts it again.
TEST_F(ListGrid, TypingSearchesAndAPauseStartsAnewSearch)
{
    QTest::keyClick(editor(), Qt::Key_Down, Qt::AltModifier);
    struct Step {
        char key;
        qint64 pause;
        const char* expectedSearch;
        const char* expectedItem;
    };
    const Step steps[] = {
        {'c', 0, "c", "cabbage"},    {'a', 1000, "ca", "cabbage"}, {'r', 2000, "car", "carrot"},
        {'b', 2001, "b", "banana"},  // more than 2 seconds: the search starts again
        {'X', 10, "bX", "banana"},   // no item starts so: the choice stays
    };
    for (const Step& s : steps) {
        grid.now += s.pause;
        QTest::keyClicks(editor(), QString(QChar(s.key)));
        // With "c" the first match is "cabbage", and "car" first matches "carrot". After the
        // unmatched "X", the search text still grows but the choice is kept.
        EXPECT_EQ(list()->SearchText, s.expectedSearch);
        EXPECT_EQ(chosen(), s.expectedItem) << s.key;
    }
    EXPECT_EQ(editor()->text(), "banana");  // typing went to the list, not the text
    QTest::keyClick(editor(), Qt::Key_Backspace);
    EXPECT_EQ(list()->SearchText, "");
    // The search text holds 32 characters at most.
    grid.now += 5000;
    QTest::keyClicks(editor(), QString(40, QChar('z')));
    EXPECT_EQ(list()->SearchText.length(), 32);
}

TEST_F(ListGrid, KeysAcceptOrRejectTheChoice)
{
    struct Case {
        const char* name;
        std::function<void(ListGrid&)> close;
        QString expectedText;
    };
    // Every case opens the list on "banana" (index 1) and moves down twice to "carrot" (index 3).
    // The accepting closes should write "carrot" and the rejecting ones should leave "banana".
    const Case cases[] = {
        {"enter accepts", [](ListGrid& t) { QTest::keyClick(t.editor(), Qt::Key_Return); }, "carrot"},
        {"alt+up accepts", [](ListGrid& t) { QTest::keyClick(t.editor(), Qt::Key_Up, Qt::AltModifier); }, "carrot"},
        {"esc rejects", [](ListGrid& t) { QTest::keyClick(t.editor(), Qt::Key_Escape); }, "banana"},
        {"a press on the button rejects",
         [](ListGrid& t) { QTest::mouseClick(t.editor(), Qt::LeftButton, {}, t.buttonCentre()); }, "banana"},
        {"a press elsewhere rejects",
         [](ListGrid& t) {
             // A separate top-level widget, so the press lands outside both the editor and the
             // list.
             QWidget other;
             other.resize(50, 50);
             other.show();
             QTest::mousePress(&other, Qt::LeftButton, {}, QPoint(10, 10));
         },
         "banana"},
        {"losing the focus rejects", [](ListGrid& t) { t.grid.HideEditor(false); }, "banana"},
    };
    for (const Case& c : cases) {
        // Leaving the cell, resetting its text, restoring the editing options and showing the
        // editor give every case the same start. Clearing `stored` afterwards keeps only the
        // writes made by closing the list.
        grid.FocusCell(0, 1, true);  // leaving the cell stores the editor's text
        grid.texts[{0, 0}] = "banana";
        grid.SetOptions(grid.Options() | goEditing | goAlwaysShowEditor);
        grid.ShowEditor();
        grid.FocusCell(0, 0, true);
        grid.stored.clear();
        QTest::keyClick(editor(), Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(editor()->ListVisible()) << c.name;
        QTest::keyClick(editor(), Qt::Key_Down);  // the list takes arrow keys while open
        QTest::keyClick(editor(), Qt::Key_Down);
        ASSERT_EQ(chosen(), "carrot") << c.name;
        c.close(*this);
        EXPECT_FALSE(editor()->ListVisible()) << c.name;
        EXPECT_FALSE(list()->isVisible()) << c.name;
        EXPECT_EQ(editor()->text(), c.expectedText) << c.name;
        EXPECT_EQ(grid.texts.value({0, 0}), c.expectedText) << c.name;
        if (c.expectedText == "carrot") {
            // An accepted choice is written back to the grid exactly once and marks the editor as
            // modified.
            EXPECT_EQ(grid.stored, QStringList{"0,0=carrot"}) << c.name;
            EXPECT_TRUE(editor()->isModified());
        }
    }
    // Enter on a closed list goes on to the edit: the whole text becomes selected.
    grid.FocusCell(0, 0, true);
    editor()->Deselect();
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(editor()->selectedText(), editor()->text());
}

TEST_F(ListGrid, MouseReleaseInsideTheListAcceptsAndOutsideRejects)
{
    // Press on the button, drag into the list onto an item, release there.
    QTest::mousePress(editor(), Qt::LeftButton, {}, buttonCentre());
    // A press on the button opens the list at once and holds the button down while the mouse stays
    // captured by the editor.
    EXPECT_TRUE(editor()->ListVisible());
    EXPECT_TRUE(editor()->Pressed());
    // The list is a separate widget, so moving over item 4 is traced through global coordinates;
    // the item under the pointer becomes the choice even during the drag.
    QTest::mouseMove(editor(), listPointInEditor(4));
    EXPECT_EQ(chosen(), "cherry");
    QTest::mouseRelease(editor(), Qt::LeftButton, {}, listPointInEditor(4));
    EXPECT_FALSE(editor()->ListVisible());
    EXPECT_EQ(editor()->text(), "cherry");

    // Click the button (the list stays open), press on an item, drag out, release outside.
    QTest::mouseClick(editor(), Qt::LeftButton, {}, buttonCentre());
    ASSERT_TRUE(editor()->ListVisible());
    EXPECT_FALSE(editor()->Pressed());
    const QPoint onItem = list()->visualItemRect(list()->item(0)).center();
    QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, onItem);
    EXPECT_EQ(chosen(), "apple");
    // This y is 30 pixels below the list's bottom, so the release is outside the list. It cancels
    // "apple" and leaves "cherry" from the first part.
    QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, QPoint(onItem.x(), list()->height() + 30));
    EXPECT_FALSE(editor()->ListVisible());
    EXPECT_EQ(editor()->text(), "cherry");

    // A plain click on an item takes it.
    QTest::mouseClick(editor(), Qt::LeftButton, {}, buttonCentre());
    const QPoint second = list()->visualItemRect(list()->item(1)).center();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, second);
    EXPECT_FALSE(editor()->ListVisible());
    EXPECT_EQ(editor()->text(), "banana");
}

// A double click replaces the text with the item after the one equal to it, wrapping from "cherry"
// back to "apple". An empty or unlisted text starts at the first item.
TEST_F(ListGrid, DoubleClickCyclesThroughThePickList)
{
    struct Case {
        QString text;
        QString expected;
    };
    const Case cases[] = {{"cherry", "apple"}, {"apple", "banana"}, {"", "apple"}, {"not listed", "apple"}};
    for (const Case& c : cases) {
        grid.FocusCell(0, 1, true);
        grid.texts[{0, 0}] = c.text;
        grid.FocusCell(0, 0, true);
        grid.stored.clear();
        QTest::mouseDClick(editor(), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(editor()->text(), c.expected) << c.text.toStdString();
        EXPECT_EQ(editor()->selectedText(), c.expected) << c.text.toStdString();
        EXPECT_TRUE(editor()->isModified());
        // The cycled value is written to the grid once, like an accepted drop-down choice.
        EXPECT_EQ(grid.stored, QStringList{"0,0=" + c.expected}) << c.text.toStdString();
    }
    // The grid's own double-click event takes precedence.
    int gridDoubles = 0;
    // With the grid's handler set, the editor does not cycle, so the text stays at "apple" from
    // the last case.
    grid.OnDblClick = [&](TKvCustomGrid*) { ++gridDoubles; };
    QTest::mouseDClick(editor(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(gridDoubles, 1);
    EXPECT_EQ(editor()->text(), "apple");
    // A double click on the button is ignored.
    grid.OnDblClick = nullptr;
    // Only a double click in the text area cycles; one on the button leaves the text as it was.
    QTest::mouseDClick(editor(), Qt::LeftButton, {}, buttonCentre());
    EXPECT_EQ(editor()->text(), "apple");
}

TEST_F(ListGrid, EllipsisButtonFiresItsEvent)
{
    grid.FocusCell(1, 0, true);
    ASSERT_EQ(editor()->EditStyle(), TEditStyle::esEllipsis);
    EXPECT_EQ(editor()->ActiveList(), nullptr);
    // Position 4 is the end of "file", so an inserted character would show up in the text.
    editor()->setCursorPosition(4);
    // Ctrl+Return stands in for a click on the ellipsis button.
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(buttonClicks, 1);
    EXPECT_EQ(editor()->text(), "file");  // no character typed
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(buttonClicks, 1);  // only Ctrl alone

    // A click on the ellipsis button fires the event and opens no list, since this cell has none.
    QTest::mouseClick(editor(), Qt::LeftButton, {}, buttonCentre());
    EXPECT_EQ(buttonClicks, 2);
    EXPECT_FALSE(editor()->ListVisible());
    // Pressed on the button, released off it: no click.
    QTest::mousePress(editor(), Qt::LeftButton, {}, buttonCentre());
    EXPECT_TRUE(editor()->Pressed());
    // Moving off the button drops its pressed state, so the later release counts as no click.
    QTest::mouseMove(editor(), QPoint(5, 5));
    EXPECT_FALSE(editor()->Pressed());
    QTest::mouseRelease(editor(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(buttonClicks, 2);
    // A double click in the text is the button's click too.
    QTest::mouseDClick(editor(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(buttonClicks, 3);
}

TEST_F(ListGrid, TabInTheOpenListMovesToTheNextCellAndClosesIt)
{
    QTest::keyClick(editor(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(editor()->ListVisible());
    // Tab with the list open moves to cell (1, 0); the editor there switches to the ellipsis style
    // and loads that cell's text.
    QTest::keyClick(editor(), Qt::Key_Tab);
    EXPECT_EQ(grid.Current(), (TGridCoord{1, 0}));
    EXPECT_FALSE(list()->isVisible());
    EXPECT_EQ(editor()->EditStyle(), TEditStyle::esEllipsis);
    EXPECT_EQ(editor()->text(), "file");
    // The list opened on "banana", so the first cell still holds "banana" after the move.
    EXPECT_EQ(grid.texts.value({0, 0}), "banana");
}

// The square side is the button width divided by 8, but at least 1: 16 gives 2, 24 gives 3 and 7
// gives 1.
TEST_F(ListGrid, EllipsisButtonDrawsThreeSquaresOfAnEighthOfItsWidth)
{
    grid.FocusCell(1, 0, true);
    struct Case {
        int buttonWidth;
        int side;
    };
    // Each width is checked twice, first released and then pressed.
    for (const Case& c : {Case{16, 2}, Case{24, 3}, Case{7, 1}}) {
        editor()->SetButtonWidth(c.buttonWidth);
        for (bool pressed : {false, true}) {
            if (pressed)
                QTest::mousePress(editor(), Qt::LeftButton, {}, buttonCentre());
            const QImage img = editor()->grab().toImage();
            const QRect r = editor()->ButtonRect();
            // While pressed, the glyph is drawn 1 pixel to the right and 1 pixel down.
            const int shift = pressed ? 1 : 0;
            // The middle square is centred in the button; for a 16-pixel button the side is 2, so
            // it starts 7 pixels in. The outer squares sit two sides to the left and right,
            // leaving a one-side gap between squares.
            const int x = r.left() + (r.width() - c.side) / 2 + shift;
            const int y = r.top() + (r.height() - c.side) / 2 + shift;
            for (int dx : {-2 * c.side, 0, 2 * c.side}) {
                EXPECT_EQ(img.pixel(x + dx, y), qRgb(0, 0, 0)) << c.buttonWidth << " " << dx << " " << pressed;
                // Checking the top-left and bottom-right pixels of each square pins its size to
                // exactly one side.
                EXPECT_EQ(img.pixel(x + dx + c.side - 1, y + c.side - 1), qRgb(0, 0, 0)) << c.buttonWidth;
            }
            // One side of face colour between the squares.
            EXPECT_NE(img.pixel(x + c.side, y), qRgb(0, 0, 0)) << c.buttonWidth;
            if (pressed)
                QTest::mouseRelease(editor(), Qt::LeftButton, {}, buttonCentre());
        }
    }
    // Each width's press and release on the button centre counts as one click, giving three.
    EXPECT_EQ(buttonClicks, 3);
}
