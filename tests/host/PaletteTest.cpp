// The equation palettes: the table, the buttons a problem asks for, insertion into the focused
// editor, undo, the floating palette, and the active-control manager that attaches the
// palette to the editor with the focus.
#include "AssignmentSupport.h"

#include "equation/KvEqEditor.h"
#include "host/ActiveControlManager.h"
#include "host/DataPalette.h"
#include "host/FormToolPalette.h"
#include "host/RIRProblemPanel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

using namespace rir;
using namespace rirtest;

namespace {

// Focus changes reach the panels by posted notices.
void settle()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

QStringList buttonNames(const std::vector<TImageButton*>& buttons)
{
    QStringList out;
    for (auto* b : buttons)
        out << b->text();
    return out;
}

TImageButton* button(TfrmToolPalette& palette, const QString& name)
{
    for (auto* b : palette.SymbolButtons())
        if (b->text() == name)
            return b;
    return nullptr;
}

// A window holding a palette and a focused editor.
struct EditorWindow {
    ui::ScriptedUiService ui;
    ui::ScopedUiService scope{ui};
    QWidget window;
    TfrmToolPalette* palette = new TfrmToolPalette(&window);
    TKvEqEditor* editor = new TKvEqEditor(&window);
    EditorWindow()
    {
        editor->setGeometry(80, 10, 200, 40);
        window.resize(320, 240);
        window.show();
        window.activateWindow();
        editor->setFocus();
        settle();
    }
};

} // namespace

TEST(PaletteTable, HoldsEveryEntryInGroupOrderFoundInAnyCase)
{
    const auto& entries = TdmPalette::instance().Entries();
    ASSERT_EQ(entries.size(), 57u);
    int group = 0;
    for (const auto& e : entries) {
        EXPECT_GE(e.Group, group) << e.Name.toStdString();
        group = e.Group;
        EXPECT_TRUE(bool(e.Command)) << e.Name.toStdString();
    }
    ASSERT_NE(TdmPalette::instance().FindEntry(QStringLiteral("NotPropSubset")), nullptr);
    EXPECT_EQ(TdmPalette::instance().FindEntry(QStringLiteral("NotPropSubset"))->Group, 5);
    EXPECT_EQ(TdmPalette::instance().FindEntry(QStringLiteral("frac")), nullptr);
}

TEST(ToolPalette, PlacesTheAskedButtonsInTableOrderTwoPerRow)
{
    TfrmToolPalette palette;
    EXPECT_EQ(buttonNames(palette.SymbolButtons()),
              QStringList({"over", "mnum", "super", "abs", "sqrt", "nroot", "sub", "pair"}));
    palette.SetToolButtons({"PI", "sqrt", "nonsense", "over", "Over", "plus"});
    EXPECT_EQ(buttonNames(palette.SymbolButtons()), QStringList({"plus", "over", "sqrt", "pi"}));
    const QList<QPoint> places = {{5, 0}, {32, 0}, {5, 27}, {32, 27}};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(palette.SymbolButtons()[size_t(k)]->pos(), places[k]) << k;
    EXPECT_EQ(palette.pnlMore->y(), 28 + 2 * 27);
    EXPECT_EQ(palette.height(), 28 + 2 * 27 + 28);
}

TEST(ToolPalette, InsertsIntoTheFocusedEditorAndUndoFollowsIt)
{
    EditorWindow w;
    ASSERT_EQ(QApplication::focusWidget(), w.editor);
    w.palette->SetToolButtons({"plus", "over", "pi"});
    // Without an editor every button is off and a click does nothing.
    EXPECT_FALSE(button(*w.palette, "plus")->isEnabled());
    w.palette->SymbolClick(QStringLiteral("plus"));
    EXPECT_TRUE(w.editor->IsEmpty());

    w.palette->SetEditor(w.editor);
    EXPECT_TRUE(button(*w.palette, "plus")->isEnabled());
    EXPECT_FALSE(w.palette->btnUndo->isEnabled());
    QTest::keyClicks(w.editor, QStringLiteral("x"));
    QTest::mouseClick(button(*w.palette, "plus"), Qt::LeftButton);
    QTest::mouseClick(button(*w.palette, "pi"), Qt::LeftButton);
    EXPECT_EQ(w.editor->Text(), QStringLiteral("x+&pi;"));
    EXPECT_TRUE(w.palette->btnUndo->isEnabled());
    QTest::mouseClick(button(*w.palette, "over"), Qt::LeftButton);

    EXPECT_TRUE(w.editor->Text().startsWith(QStringLiteral("x+")));
    EXPECT_NE(w.editor->Text(), QStringLiteral("x+&pi;"));
    QTest::mouseClick(w.palette->btnUndo, Qt::LeftButton);
    EXPECT_EQ(w.editor->Text(), QStringLiteral("x+&pi;"));

    // An editor that is not the active control gets nothing.
    auto* other = new QWidget(&w.window);
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    other->setFocus();
    settle();
    w.palette->SymbolClick(QStringLiteral("plus"));
    EXPECT_EQ(w.editor->Text(), QStringLiteral("x+&pi;"));

    // A name without a command, with the editor active, is reported.
    w.editor->setFocus();
    settle();
    w.palette->SymbolClick(QStringLiteral("sparkle"));
    EXPECT_EQ(w.ui.messageTexts(), QStringList({"Button type sparkle not yet implemented."}));

    // A freed editor leaves the palette without one.
    delete w.editor;
    EXPECT_EQ(w.palette->Editor(), nullptr);
    EXPECT_FALSE(w.palette->btnUndo->isEnabled());
}

TEST(ToolPalette, AnEssaySuppliesItsEditorOnTheFirstSymbol)
{
    EditorWindow w;
    int asked = 0;
    w.palette->SetEnabledWithoutEditor(true);
    EXPECT_TRUE(w.palette->btnMore->isEnabled());
    w.palette->OnGetEditor = [&](TfrmToolPalette*, TKvEqEditor*& editor) {
        ++asked;
        editor = w.editor;
    };
    w.palette->SymbolClick(QStringLiteral("pi"));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w.palette->Editor(), w.editor);
    EXPECT_EQ(w.editor->Text(), QStringLiteral("&pi;"));
}

TEST(MorePalette, LaysOutEveryGroupNeverTakesTheFocusAndFollowsTheEditor)
{
    EditorWindow w;
    w.palette->SetEditor(w.editor);
    w.palette->ShowMorePalette();
    TfrmMorePalette* more = w.palette->MorePalette();
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(more->windowFlags() & Qt::Tool);
    EXPECT_TRUE(more->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(more->Buttons().size(), 57u);
    EXPECT_EQ(more->width(), 2 * (TfrmMorePalette::MainBevel + TfrmMorePalette::Bevel + 5) + 10 * 27);
    // Every button lies inside the palette; rows are 30 apart with a line above each new one.
    const int rows = int(more->RowLines().size()) + 1;
    for (auto* b : more->Buttons())
        EXPECT_LE(b->geometry().right(), more->pnlMain->width() - 1);
    EXPECT_EQ(more->height(), 10 + 30 * (rows - 1) + 35 + TfrmMorePalette::CaptionHeight + 2 * TfrmMorePalette::Bevel);
    EXPECT_FALSE(more->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), w.editor);

    // Its buttons insert like the palette's own.
    QTest::mouseClick(more->Buttons()[0], Qt::LeftButton);
    EXPECT_EQ(w.editor->Text(), QStringLiteral("+"));

    w.palette->SetEditor(nullptr);
    EXPECT_TRUE(more->isHidden());
    w.palette->SetEditor(w.editor);
    EXPECT_FALSE(more->isHidden());
}

TEST(MorePalette, AGroupWiderThanARowContinuesOnTheNext)
{
    QWidget owner;
    TfrmMorePalette more(&owner);
    more.SetColumns(4);
    more.LayoutButtons({"plus", "", "alpha", "beta", "gamma", "theta", "mu", "sigma"});
    ASSERT_EQ(more.Buttons().size(), 7u);
    // "plus" alone, then the Greek group does not fit after it: a new row, filled, and on.
    EXPECT_EQ(more.Buttons()[0]->y(), 10);
    EXPECT_EQ(more.Buttons()[1]->y(), 40);
    EXPECT_EQ(more.Buttons()[1]->x(), 10);
    EXPECT_EQ(more.Buttons()[5]->y(), 70);
    EXPECT_EQ(more.RowLines(), std::vector<int>({37, 67}));
}

TEST(ActiveControlManager, ListsPanelsUntilFreedAndTellsThemOfFocusChanges)
{
    auto& manager = TActiveControlManager::instance();
    const int before = manager.RegisteredCount();
    {
        QWidget panel;
        manager.Register(&panel);
        manager.Register(&panel);
        EXPECT_EQ(manager.RegisteredCount(), before + 2);
        EXPECT_TRUE(manager.Hooked());
        manager.Unregister(&panel);
        EXPECT_EQ(manager.RegisteredCount(), before + 1);
    }
    EXPECT_EQ(manager.RegisteredCount(), before);
}

TEST(ActiveControlManager, ThePanelsPaletteFollowsTheFocusedEditorWhileInputIsAwaited)
{
    FieldKind kind;
    ui::ScriptedUiService ui;
    ui::ScopedUiService scope{ui};
    QTemporaryDir dir;
    TTDXProblemPanel panel;
    panel.resize(882, 523);
    panel.OpenFile(writeFile(dir, QStringLiteral("p.xml"), fieldProblemXml(QStringLiteral("x"))), false, false);
    ASSERT_EQ(panel.Problem()->State(), psWaitingInput);
    EXPECT_FALSE(panel.ToolPalette()->isHidden());
    auto* editor = new TKvEqEditor(panel.pnlMain);
    editor->setGeometry(20, 60, 200, 40);
    auto* elsewhere = new QWidget(panel.pnlMain);
    elsewhere->setFocusPolicy(Qt::StrongFocus);
    panel.show();
    panel.activateWindow();
    editor->setFocus();
    settle();
    ASSERT_EQ(QApplication::focusWidget(), editor);
    EXPECT_EQ(panel.ToolPalette()->Editor(), editor);
    ASSERT_NE(button(*panel.ToolPalette(), "sqrt"), nullptr);
    QTest::mouseClick(button(*panel.ToolPalette(), "sqrt"), Qt::LeftButton);
    // The click leaves the focus in the editor, and the symbol goes in.
    EXPECT_EQ(QApplication::focusWidget(), editor);
    EXPECT_FALSE(editor->IsEmpty());

    elsewhere->setFocus();
    settle();
    EXPECT_EQ(panel.ToolPalette()->Editor(), nullptr);

    // A finished problem takes no symbols.
    panel.Problem()->SetState(psComplete);
    editor->setFocus();
    settle();
    EXPECT_EQ(panel.ToolPalette()->Editor(), nullptr);
}

TEST(MorePalette, IsDraggedByItsCaptionAndCloses)
{
    QWidget owner;
    TfrmMorePalette more(&owner);
    more.LayoutAllButtons();
    more.move(100, 100);
    more.ShowInactive();
    const QPoint grip(20, 8);
    auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        QMouseEvent e(type, more.pnlCaption->mapFromGlobal(global), global,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(more.pnlCaption, &e);
    };
    const QPoint start = more.pnlCaption->mapToGlobal(grip);
    const QSize size = more.size();
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(30, 15), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(30, 15), Qt::NoButton);
    EXPECT_EQ(more.pos(), QPoint(130, 115));
    EXPECT_EQ(more.size(), size);
    send(QEvent::MouseMove, start + QPoint(60, 60), Qt::NoButton); // not dragging any more
    EXPECT_EQ(more.pos(), QPoint(130, 115));
    auto* close = more.pnlCaption->findChild<QAbstractButton*>(QStringLiteral("btnClose"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(more.isHidden());
}
