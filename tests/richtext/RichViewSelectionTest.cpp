// Selecting and copying in views that cannot be edited, Tab through their hyperlinks, the
// editor's Tab and Ctrl-click options, the text width option, pasting copied items, and
// writing a part of a document.
#include "RichTextSupport.h"

#include "common/TextPoints.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/richview/RVTableItemInfo.h"
#include "platform/ui/ScriptedUiService.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace rir;
using rirtest::pointOfPosition;
using rttest::ViewFixture;

namespace {

// "The garden is 12 m long." then a paragraph "See the plan or the table." whose "plan" and
// "table" are hyperlinks (items 2 and 4).
void fillGarden(ViewFixture& f)
{
    f.data().addText(QStringLiteral("The garden is 12 m long."), 0);
    f.data().addText(QStringLiteral("See the "), 0);
    f.data().addText(QStringLiteral("plan"), 2, 0, true);
    f.data().addText(QStringLiteral(" or the "), 0, 0, true);
    f.data().addText(QStringLiteral("table"), 2, 0, true);
    f.data().addText(QStringLiteral("."), 0, 0, true);
    f.view->format();
}

void drag(QWidget* vp, QPoint from, QPoint to)
{
    QTest::mousePress(vp, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), vp->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
}

// A view whose sheet ends in a hyperlink style, in a shown window with a box below it that
// takes the keyboard after the view.
struct LinkWindow {
    TRVStyle sheet;
    int linkStyle = 0;
    QWidget window;
    TCustomRichView* view = new TCustomRichView(&window);
    QLineEdit* after = new QLineEdit(&window);

    explicit LinkWindow(int viewHeight)
    {
        RVTextStyle link;
        link.jump = true;
        sheet.textStyles.push_back(link);
        linkStyle = sheet.textStyleCount() - 1;
        view->setGeometry(0, 0, 400, viewHeight);
        after->setGeometry(0, viewHeight + 10, 100, 20);
        view->setStyle(&sheet);
    }
};

} // namespace

TEST(RichViewSelection, MouseSelectsAndCtrlCCopiesInAViewThatCannotBeEdited)
{
    ui::ScriptedUiService svc;
    ui::ScopedUiService scope(svc);
    struct Row {
        const char* name;
        bool allowSelection, dblClickSelectWord;
        Qt::FocusPolicy focus;
        const char* dragged;        // copied after dragging over "garden is 12"
        const char* doubleClicked;  // copied after a double click on "long"
    } rows[] = {
        {"all on", true, true, Qt::StrongFocus, "garden is 12", "long"},
        {"no word selection", true, false, Qt::StrongFocus, "garden is 12", "none"},
        {"no selection", false, true, Qt::StrongFocus, "none", "none"},
        // A view that never takes the keyboard could not copy: it selects nothing.
        {"no keyboard", true, true, Qt::NoFocus, "none", "none"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ViewFixture f;
        fillGarden(f);
        f.view->settings().allowSelection = r.allowSelection;
        f.view->settings().dblClickSelectWord = r.dblClickSelectWord;
        f.view->setFocusPolicy(r.focus);
        QWidget* vp = f.view->viewport();
        const QPoint from = pointOfPosition(*f.view, 4), to = pointOfPosition(*f.view, 16);
        ASSERT_GE(from.x(), 0);
        ASSERT_GE(to.x(), 0);

        svc.setClipboardText(QStringLiteral("none"));
        drag(vp, from, to);
        f.view->setFocus();
        QTest::keyClick(f.view.get(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(svc.clipboardText(), QString::fromLatin1(r.dragged));

        svc.setClipboardText(QStringLiteral("none"));
        f.view->select(0, 0);
        QTest::mouseDClick(vp, Qt::LeftButton, {}, pointOfPosition(*f.view, 20));
        QTest::keyClick(f.view.get(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(svc.clipboardText(), QString::fromLatin1(r.doubleClicked));
    }
}

TEST(RichViewSelection, CopiedTextKeepsLinesTablesAndControlTexts)
{
    ui::ScriptedUiService svc;
    ui::ScopedUiService scope(svc);
    ViewFixture f;
    fillGarden(f);
    auto* label = new QLabel(QStringLiteral("12"));
    auto ci = std::make_unique<TRVControlItemInfo>(rvkind::Control, label);
    ci->continuesLine = true;
    f.data().appendItem(std::move(ci));
    f.view->format();
    // Ctrl+A, then Ctrl+C: both paragraphs, a label as its text.
    f.view->setFocus();
    QTest::keyClick(f.view.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.view.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(svc.clipboardText(), QStringLiteral("The garden is 12 m long.\r\nSee the plan or the table.12"));
    // A control as the text the view's handler gives.
    f.view->OnControlText = [](TCustomRichView*, QWidget* w) { return static_cast<QLabel*>(w)->text() + u'!'; };
    QTest::keyClick(f.view.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(svc.clipboardText(), QStringLiteral("The garden is 12 m long.\r\nSee the plan or the table.12!"));
    // No text kind asked for: nothing is copied.
    f.view->settings().autoCopyText = f.view->settings().autoCopyUnicodeText = false;
    svc.setClipboardText(QStringLiteral("kept"));
    f.view->copy();
    EXPECT_EQ(svc.clipboardText(), QStringLiteral("kept"));
}

TEST(RichViewSelection, DraggingFromALinkSelectsAndAClickStillJumps)
{
    ui::ScriptedUiService svc;
    ui::ScopedUiService scope(svc);
    ViewFixture f;
    fillGarden(f);
    int jumped = -1;
    f.view->OnJump = [&](TCustomRVData*, int item) { jumped = item; };
    QWidget* vp = f.view->viewport();
    const int planStart = f.view->itemToPosition(2, 0);
    const QPoint inPlan = pointOfPosition(*f.view, planStart + 2);
    QTest::mouseMove(vp, inPlan);
    QTest::mouseClick(vp, Qt::LeftButton, {}, inPlan);
    EXPECT_EQ(jumped, 2);
    jumped = -1;
    drag(vp, pointOfPosition(*f.view, planStart), pointOfPosition(*f.view, planStart + 7));
    EXPECT_EQ(jumped, -1);
    EXPECT_EQ(f.view->selectedText(), QStringLiteral("plan or"));
}

TEST(RichViewSelection, TabMovesThroughTheLinksAsTheSettingSays)
{
    struct Row {
        RVTabNavigation mode;
        const char* name;
        Qt::KeyboardModifiers mods;  // the key that moves through the links
        bool links;                  // whether the links take the keyboard in turn
    } rows[] = {
        {RVTabNavigation::Tab, "tab", Qt::NoModifier, true},
        {RVTabNavigation::CtrlTab, "ctrltab", Qt::ControlModifier, true},
        {RVTabNavigation::None, "none", Qt::NoModifier, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LinkWindow w(200);
        TCustomRichView* view = w.view;
        QLineEdit* after = w.after;
        QWidget& window = w.window;
        view->RVData().addText(QStringLiteral("See the "), 0);
        view->RVData().addText(QStringLiteral("plan"), 0, 0, true);
        view->RVData().addText(QStringLiteral(" or the "), 0, 0, true);
        view->RVData().addText(QStringLiteral("table"), 0, 0, true);
        view->RVData().item(1)->styleNo = w.linkStyle;
        view->RVData().item(3)->styleNo = w.linkStyle;
        view->settings().tabNavigation = r.mode;
        view->format();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        std::vector<int> jumps;
        view->OnJump = [&](TCustomRVData*, int item) { jumps.push_back(item); };
        view->setFocus(Qt::MouseFocusReason);
        for (int k = 0; k < 2; ++k) {
            QTest::keyClick(view, Qt::Key_Tab, r.mods);
            QTest::keyClick(view, Qt::Key_Return);
        }
        EXPECT_EQ(jumps, r.links ? std::vector<int>({1, 3}) : std::vector<int>());
        // Past the last link the key leaves the view.
        if (r.links)
            QTest::keyClick(view, Qt::Key_Tab, r.mods);
        else
            QTest::keyClick(view, Qt::Key_Tab);
        EXPECT_TRUE(after->hasFocus());
    }
}

TEST(RichViewSelection, TabReachesTheLinksInsideTableCells)
{
    // A link, a table with links in two of its cells, a link below it: Tab visits them in the
    // order of the text (the cells row by row), Shift+Tab goes back, Enter follows the link with
    // the keyboard in the list that holds it.
    LinkWindow w(300);
    TCustomRichView* view = w.view;
    const int linkStyle = w.linkStyle;
    TCustomRVData& top = view->RVData();
    top.addText(QStringLiteral("See the "), 0);
    top.addText(QStringLiteral("plan"), linkStyle, 0, true);
    auto table = std::make_unique<TRVTableItemInfo>(2, 2);
    table->cell(0, 0)->addText(QStringLiteral("north"), 0);
    table->cell(0, 1)->addText(QStringLiteral("east"), linkStyle);
    table->cell(1, 0)->addText(QStringLiteral("west"), linkStyle);
    table->cell(1, 1)->addText(QStringLiteral("south"), 0);
    const TCustomRVData* east = table->cell(0, 1);
    const TCustomRVData* west = table->cell(1, 0);
    top.appendItem(std::move(table));
    top.addText(QStringLiteral("legend"), linkStyle);
    view->settings().tabNavigation = RVTabNavigation::Tab;
    view->format();
    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    using Jump = std::pair<const TCustomRVData*, QString>;
    std::vector<Jump> jumps;
    view->OnJump = [&](TCustomRVData* data, int item) { jumps.emplace_back(data, data->item(item)->text); };
    view->setFocus(Qt::MouseFocusReason);
    for (int k = 0; k < 4; ++k) {
        QTest::keyClick(view, Qt::Key_Tab);
        QTest::keyClick(view, Qt::Key_Return);
    }
    const std::vector<Jump> forward = {{&top, QStringLiteral("plan")},
                                       {east, QStringLiteral("east")},
                                       {west, QStringLiteral("west")},
                                       {&top, QStringLiteral("legend")}};
    EXPECT_EQ(jumps, forward);
    jumps.clear();
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(jumps, std::vector<Jump>({{west, QStringLiteral("west")}}));
    // Past the last link the key leaves the view.
    QTest::keyClick(view, Qt::Key_Tab);
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(w.after->hasFocus());
}

TEST(RichViewSelection, EditorTabAndCtrlClickFollowTheSettings)
{
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "options on" : "options off");
        QWidget window;
        ViewFixture f(true);
        f.view->setParent(&window);
        auto* after = new QLineEdit(&window);
        after->move(0, 320);
        f.data().addText(QStringLiteral("go to "), 0);
        f.data().addText(QStringLiteral("the link"), 2, 0, true);
        f.view->format();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        f.view->settings().ignoreTab = on;
        f.view->settings().ctrlJump = on;
        int jumped = -1;
        f.view->OnJump = [&](TCustomRVData*, int item) { jumped = item; };
        f.view->setFocus();
        f.edit().setCaretPos(2);
        // Tab types a tab unless the editor ignores it; then the keyboard moves on.
        QTest::keyClick(f.view.get(), Qt::Key_Tab);
        EXPECT_EQ(f.edit().unitText(), on ? QStringLiteral("go to the link") : QStringLiteral("go\uFFFC to the link"));
        EXPECT_EQ(after->hasFocus(), on);
        EXPECT_EQ(f.edit().UsesKeyItself(Qt::Key_Tab), !on);
        // Ctrl and a click on the link jump only when the editor says so; a click without Ctrl
        // always places the caret.
        f.view->setFocus();
        const QPoint inLink = pointOfPosition(*f.view, f.edit().unitCount() - 3);
        QWidget* vp = f.view->viewport();
        QTest::mouseMove(vp, inLink);
        QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, inLink);
        EXPECT_EQ(jumped, on ? 1 : -1);
        jumped = -1;
        f.edit().setCaretPos(0);
        QTest::mouseClick(vp, Qt::LeftButton, {}, inLink);
        EXPECT_EQ(jumped, -1);
        EXPECT_EQ(f.edit().caretPos(), f.edit().unitCount() - 3);
    }
}

TEST(RichViewSelection, ClientTextWidthIgnoresTheWidthLimits)
{
    struct Row {
        int maxWidth, minWidth;
        bool client;
        int textWidth;
        bool sideways;
    } rows[] = {
        {100, 0, false, 100, false},
        {100, 0, true, 390, false},
        {0, 800, false, 800, true},
        {0, 800, true, 390, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.maxWidth << "/" << r.minWidth << (r.client ? " client" : ""));
        ViewFixture f;
        f.view->resize(400, 300);
        f.data().addText(QStringLiteral("a line of words that wraps at the text width of the view"), 0);
        RVViewSettings& s = f.view->settings();
        s.maxTextWidth = r.maxWidth;
        s.minTextWidth = r.minWidth;
        s.clientTextWidth = r.client;
        f.view->settingsChanged();
        f.view->format();
        EXPECT_EQ(f.view->textWidth(), r.textWidth);
        EXPECT_EQ(f.view->needsHScroll(), r.sideways);
    }
}

TEST(RichViewSelection, InsertedItemsKeepTheirLinesAndStylesAndUndoAsOne)
{
    ViewFixture f(true);
    f.data().addText(QStringLiteral("ab"), 0);
    f.view->format();
    f.edit().setCaretPos(1);
    std::vector<std::unique_ptr<TCustomRVItemInfo>> items;
    auto run = [](const QString& text, int style, bool continues, bool lineBreak = false) {
        auto it = std::make_unique<TCustomRVItemInfo>(style);
        it->text = text;
        it->continuesLine = continues;
        it->lineBreakInPara = lineBreak;
        return it;
    };
    items.push_back(run(QStringLiteral("X"), 1, false));  // joins the caret's line whatever it says
    auto* label = new QLabel;
    label->setFixedSize(10, 10);
    auto ci = std::make_unique<TRVControlItemInfo>(rvkind::Control, label);
    ci->continuesLine = true;
    ci->deleteProtect = true;  // not taken over
    items.push_back(std::move(ci));
    items.push_back(run(QStringLiteral("Y"), 0, false));
    items.push_back(run(QStringLiteral("Z"), 1, false, true));
    f.edit().insertItems(std::move(items));
    EXPECT_EQ(f.edit().unitText(), QStringLiteral("aX\uFFFC\nY\nZb"));
    EXPECT_EQ(f.edit().caretPos(), 7);
    EXPECT_EQ(f.data().plainText(), QStringLiteral("aX\r\nY\r\nZb"));
    int bold = 0, breaks = 0;
    for (int i = 0; i < f.data().itemCount(); ++i) {
        bold += f.item(i).isText() && f.item(i).styleNo == 1 ? int(f.item(i).text.size()) : 0;
        breaks += f.item(i).lineBreakInPara ? 1 : 0;
        EXPECT_FALSE(f.item(i).deleteProtect);
    }
    EXPECT_EQ(bold, 2);
    EXPECT_EQ(breaks, 1);
    f.edit().undo();
    EXPECT_EQ(f.edit().unitText(), QStringLiteral("ab"));
    f.edit().redo();
    EXPECT_EQ(f.edit().unitText(), QStringLiteral("aX\uFFFC\nY\nZb"));
}

TEST(RichViewXMLWriter, WritesAPartOfTheDocument)
{
    // "one two" / picture-like control "three" / a control alone on the last line.
    struct Row {
        const char* name;
        int fromItem, fromOffset, toItem, toOffset;
        const char* readBack;  // plain text of the part read back, "#" for the control
    } rows[] = {
        {"inside a run", 0, 4, 0, 7, "two"},
        {"across a paragraph", 0, 4, 1, 3, "two\r\nthr"},
        {"from before a line start", 0, 7, 1, 5, "\r\nthree"},
        {"up to a line start", 1, 2, 2, 0, "ree\r\n"},
        {"from after a control to a line start", 2, 1, 2, 1, ""},
        {"the control alone", 2, 0, 2, 1, "#"},
        {"all", 0, 0, 2, 1, "one two\r\nthree\r\n#"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ViewFixture f;
        f.data().addText(QStringLiteral("one two"), 0);
        f.data().addText(QStringLiteral("three"), 1);
        auto ci = std::make_unique<TRVControlItemInfo>(rvkind::Control, new QLabel);
        ci->text = QStringLiteral("ctl");
        f.data().appendItem(std::move(ci));
        const QByteArray part = f.save([&](TRichViewXML& x) {
            x.SaveRange = TRichViewXML::ItemRange{r.fromItem, r.fromOffset, r.toItem, r.toOffset};
            x.OnSaveControl = [](TRichViewXML*, const QString&, QWidget*) { return QStringLiteral("x"); };
        });
        ViewFixture back;
        back.load(QString::fromUtf8(part), [](TRichViewXML& x) {
            x.OnLoadControl = [](TRichViewXML*, QString&, const QString&) -> QWidget* { return new QLabel; };
        });
        QString text;
        for (int i = 0; i < back.data().itemCount(); ++i) {
            if (i > 0 && !back.item(i).continuesLine)
                text += QStringLiteral("\r\n");
            text += back.item(i).isText() ? back.item(i).text : QStringLiteral("#");
        }
        EXPECT_EQ(text, QString::fromLatin1(r.readBack)) << part.toStdString();
    }
}
