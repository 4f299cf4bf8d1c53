// The keyboard on the student's path through the panel, with the real popups: keys go where
// the keyboard focus is, as a keyboard sends them. A right answer's popup is closed with
// Enter, and the next empty answer box has the keyboard afterwards.
#include "HostTestSupport.h"

#include "common/ShownControls.h"
#include "equation/KvEqEditor.h"
#include "equation/RIREqLabel.h"
#include "graph/FormXYGrapher.h"
#include "graph/TDXXYGraphControl.h"
#include "host/FormToolPalette.h"
#include "host/PlayerActiveForm.h"
#include "host/DataPalette.h"
#include "host/RIRProblemPanel.h"
#include "objects/KvInplaceEditList.h"
#include "objects/RIRAccountingGrid.h"
#include "objects/RIRAccountingTable.h"
#include "objects/RIREssay.h"
#include "objects/RIRFillIn.h"
#include "objects/RIRInputField.h"
#include "objects/RIRMultChoice.h"
#include "objects/RIRMultChoiceControl.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RichViewEdit.h"
#include "problem/FormPopupMsg.h"
#include "problem/RIRProblem.h"
#include "problem/RIRVariable.h"
#include "problem/TDXFramePanel.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace rir;

namespace {

// Presses a key on whatever has the keyboard.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    ASSERT_TRUE(target);
    QTest::keyClick(target, key, modifiers);
}

// Closes the next modal popup with Enter once it has come up (a right-answer popup waits).
void closeNextModalWithEnter(int& closed)
{
    QTimer::singleShot(50, qApp, [&closed] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            QWidget* target = QApplication::focusWidget() && modal->isAncestorOf(QApplication::focusWidget())
                ? QApplication::focusWidget()
                : modal;
            QTest::keyClick(target, Qt::Key_Return);
            ++closed;
        } else {
            closeNextModalWithEnter(closed);
        }
    });
}

// The student's panel on an example problem, in a window that has the keyboard.
struct Student {
    TTDXProblemPanel panel;

    // The window has the keyboard before the problem shows, unless activeFirst is off (the
    // window becomes active afterwards).
    explicit Student(const char* example, QSize size = QSize(882, 523), bool activeFirst = true)
    {
        panel.resize(size);
        panel.show();
        if (activeFirst) {
            panel.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&panel));
        }
        panel.OpenFile(QStringLiteral(RIR_SOURCE_DIR "/examples/") + QString::fromLatin1(example), false, false);
    }
    TTDXProblem& p() { return *panel.Problem(); }
    int value(const char* name)
    {
        return static_cast<TTDXVariable*>(p().FindObject(QString::fromLatin1(name)))->GetValue().toText().toInt();
    }
    QWidget* field(const char* name)
    {
        auto* f = qobject_cast<TTDXInputField*>(p().FindObject(QString::fromLatin1(name)));
        return f ? f->Editor() : nullptr;
    }
    // Types on whatever has the keyboard.
    void type(const QString& text)
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_TRUE(target);
        QTest::keyClicks(target, text);
    }
    // Clicks into an answer box and types there.
    void typeInto(QWidget* box, const QString& text)
    {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        ASSERT_EQ(QApplication::focusWidget(), box);
        type(text);
    }
};

QWidget* focused()
{
    return QApplication::focusWidget();
}

// The position where a choice shows the answer of this text.
int answerAt(TTDXMultChoice* choice, const char* text)
{
    for (int p = 0; p < choice->AnswerCount(); ++p)
        if (choice->AnswerAt(p)->Text.contains(u'>' + QString::fromLatin1(text) + u'<'))
            return p;
    ADD_FAILURE() << "no answer " << text;
    return 0;
}

// The student on the bundled multiple choice: "prime", one answer of four in two columns, and
// "even", every fitting answer of four in one.
struct ChoiceStudent : Student {
    TTDXMultChoice* prime = qobject_cast<TTDXMultChoice*>(p().FindObject(QStringLiteral("prime")));
    TTDXMultChoice* even = qobject_cast<TTDXMultChoice*>(p().FindObject(QStringLiteral("even")));
    TTDXMCControl* primeBox = rirtest::shownControl<TTDXMCControl>(p(), QStringLiteral("prime"));
    TTDXMCControl* evenBox = rirtest::shownControl<TTDXMCControl>(p(), QStringLiteral("even"));

    ChoiceStudent() : Student("multiple-choice.xml") {}
    bool shown() const { return prime && even && primeBox && evenBox; }
    // Clicks the box of the answer of this text.
    void choose(TTDXMultChoice* choice, TTDXMCControl* box, const char* text)
    {
        TTDXMCGlyphButton* b = box->GetPanel(answerAt(choice, text))->Button();
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, b->height() / 2));
    }
};

// A click at a point of a widget as the mouse gives it: to the widget shown there (a child
// that covers the point takes it).
void clickAt(QWidget* w, QPoint at)
{
    QWidget* target = w;
    while (QWidget* child = target->childAt(at)) {
        at = child->mapFrom(target, at);
        target = child;
    }
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
}

// Closes a feedback popup that has the keyboard: with Enter, or with a click on its Done button.
void closePopup(QWidget* popup, bool withDone)
{
    if (withDone) {
        auto* done = popup->findChild<QPushButton*>(QStringLiteral("btnDone"));
        ASSERT_TRUE(done && done->isVisible());
        QTest::mouseClick(done, Qt::LeftButton);
    } else {
        press(Qt::Key_Return);
    }
}

} // namespace

TEST(StudentKeys, TheFirstAnswerBoxHasTheKeyboardAlsoInAFormulaOrAnEssay)
{
    {
        // The rate box inside the growth formula has the keyboard when the problem shows;
        // Enter with the years box still empty moves there.
        Student s("savings-plan.xml");
        ASSERT_EQ(s.p().State(), psWaitingInput);
        QWidget* rate = s.field("rate");
        QWidget* years = s.field("years");
        ASSERT_TRUE(rate && years);
        EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == rate; }, 2000));
        s.type(QStringLiteral("0.0%1").arg(s.value("r")));
        press(Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == years; }, 2000));
        s.type(QStringLiteral("3"));
        int closed = 0;
        closeNextModalWithEnter(closed);
        press(Qt::Key_Return);
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(s.p().State(), psComplete);
    }
    {
        // The fill-ins answered with keys; after the check the essay has the keyboard.
        Student s("fill-in-essay.xml");
        auto* shape = rirtest::shownControl<TTDXFillInControl>(s.p(), QStringLiteral("shape"));
        auto* corners = rirtest::shownControl<TTDXFillInControl>(s.p(), QStringLiteral("corners"));
        ASSERT_TRUE(shape && corners);
        EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == static_cast<QWidget*>(shape); }, 2000));
        for (int i = 0; i < 3; ++i)
            press(Qt::Key_Down);
        // Enter with the other fill-in still empty moves to it.
        press(Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == static_cast<QWidget*>(corners); }, 2000));
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        int closed = 0;
        closeNextModalWithEnter(closed);
        press(Qt::Key_Return);
        EXPECT_EQ(closed, 1);
        auto* essay = rirtest::shownControl<TTDXEssayControl>(s.p(), QStringLiteral("why"));
        ASSERT_TRUE(essay);
        EXPECT_TRUE(QTest::qWaitFor([&] { return focused() && (focused() == essay || essay->isAncestorOf(focused())); }, 2000));
        s.type(QStringLiteral("Corners join sides."));
        EXPECT_TRUE(essay->Editor()->RVData().plainText().contains(QStringLiteral("Corners join sides.")));
    }
}

TEST(StudentKeys, AClosedPopupGivesTheKeyboardToTheFirstAnswerBox)
{
    Student s("savings-plan.xml");
    QWidget* rate = s.field("rate");
    QWidget* years = s.field("years");
    ASSERT_TRUE(rate && years);
    s.typeInto(rate, QStringLiteral("0.0%1").arg(s.value("r")));
    s.typeInto(years, QStringLiteral("4"));
    press(Qt::Key_Return);
    // "Please try again." holds the keyboard while it shows: its Enter closes it and costs no
    // try.
    auto* popup = qobject_cast<TfrmPopupMsg*>(s.p().OpenPopup());
    ASSERT_TRUE(popup);
    EXPECT_TRUE(QTest::qWaitFor([&] { return focused() && (focused() == popup || popup->isAncestorOf(focused())); }, 2000));
    EXPECT_EQ(s.p().Tries, 1);
    press(Qt::Key_Return);
    EXPECT_EQ(s.p().OpenPopup(), nullptr);
    EXPECT_EQ(s.p().Tries, 1);
    // Closed, it gives the keyboard to the first answer box of the step (every box holds an
    // answer: the top-left one), not back to the box that had it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == rate; }, 2000));
}

TEST(StudentKeys, AClickInTheJournalAfterAPopupActsOnTheCellUnderTheMouse)
{
    // The popup closed with Enter, and with a click on its Done button.
    for (const bool withMouse : {false, true}) {
        SCOPED_TRACE(withMouse ? "closed with Done" : "closed with Enter");
        Student s("journal-entry.xml");
        auto* grid = rirtest::shownControl<TTDXAccountingGrid>(s.p(), QStringLiteral("je"));
        ASSERT_TRUE(grid);
        const auto cellCentre = [grid](int col, int row) {
            return grid->CellRect(col, row).translated(grid->ClientRect().topLeft()).center();
        };
        // A wrong amount in row 1's debit, checked: "Please try again.".
        clickAt(grid, cellCentre(1, 1));
        s.type(QStringLiteral("5"));
        QTest::mouseClick(s.panel.btnCheckAnswer, Qt::LeftButton);
        QWidget* popup = s.p().OpenPopup();
        ASSERT_TRUE(popup);
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused() && (focused() == popup || popup->isAncestorOf(focused())); }, 2000));
        ASSERT_NO_FATAL_FAILURE(closePopup(popup, withMouse));
        ASSERT_EQ(s.p().OpenPopup(), nullptr);
        QApplication::processEvents();
        // One click on row 3's account: that cell is the current one and its editor shows
        // there; the next click there opens its list, and a click in the list picks.
        clickAt(grid, cellCentre(0, 3));
        QApplication::processEvents();
        EXPECT_EQ(grid->Col(), 0);
        EXPECT_EQ(grid->Row(), 3);
        auto* editor = dynamic_cast<TTDXAccountingInPlaceEdit*>(grid->InplaceEditor());
        ASSERT_TRUE(editor);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(editor->geometry().contains(cellCentre(0, 3)));
        clickAt(grid, cellCentre(0, 3));
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->ListVisible(); }, 2000));
        TPopupListbox* list = editor->PickList();
        ASSERT_GT(list->count(), 2);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
        EXPECT_FALSE(editor->ListVisible());
        auto* table = qobject_cast<TTDXAccountingTable*>(s.p().FindObject(QStringLiteral("je")));
        ASSERT_TRUE(table);
        EXPECT_GE(table->Cell(0, 3)->ChosenItem, 0);
        EXPECT_EQ(grid->Row(), 3);
    }
}

// Start Over empties the step's answers and leaves the student in the same step: the first
// answer box has the keyboard again and the red arrow stays beside it.
TEST(StudentKeys, StartOverGivesTheKeyboardToTheFirstAnswerBoxOfTheStep)
{
    Student s("savings-plan.xml");
    QWidget* rate = s.field("rate");
    QWidget* years = s.field("years");
    ASSERT_TRUE(rate && years);
    s.typeInto(years, QStringLiteral("7"));
    ASSERT_TRUE(s.panel.btnStartOver->isEnabled());
    TTDXStep* step = s.p().CurrentStep();
    QTest::mouseClick(s.panel.btnStartOver, Qt::LeftButton);
    EXPECT_FALSE(s.p().AnyInputAnswered());
    EXPECT_EQ(s.p().CurrentStep(), step);
    EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == rate; }, 2000));
    EXPECT_TRUE(s.panel.pnlArrowMarker->isVisible());
    s.type(QStringLiteral("0.05"));
    EXPECT_EQ(dynamic_cast<TKvEqEditor*>(rate)->Text(), QStringLiteral("0.05"));
}

// Start Over, or the page's ClearInputs, clears the answers a feedback popup still speaks of
// ("9 is 3 times 3.", shown for a wrong choice and waiting for no answer): the popup closes with
// them.
TEST(StudentKeys, StartOverClosesTheFeedbackOfTheAnswersItClears)
{
    for (const bool button : {true, false}) {
        SCOPED_TRACE(button ? "Start Over" : "ClearInputs");
        ChoiceStudent s;
        ASSERT_TRUE(s.shown());
        s.choose(s.prime, s.primeBox, "9");
        s.choose(s.even, s.evenBox, "12");
        QTest::mouseClick(s.panel.btnCheckAnswer, Qt::LeftButton);
        QPointer<QDialog> popup = s.p().OpenPopup();
        ASSERT_TRUE(popup && popup->isVisible());
        ASSERT_FALSE(popup->isModal()) << "a wrong answer's popup waits for no answer";
        if (button)
            QTest::mouseClick(s.panel.btnStartOver, Qt::LeftButton);
        else
            s.p().ClearInputs();
        EXPECT_FALSE(s.p().AnyInputAnswered());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !popup || !popup->isVisible(); }, 2000));
        EXPECT_EQ(s.p().OpenPopup(), nullptr);
    }
}

// Closing the Graph Interactions window gives the keyboard back to the problem: what is typed
// next goes into the first empty answer box.
TEST(StudentKeys, ClosingTheGraphInteractionsWindowGivesTheKeyboardBack)
{
    Student s("slope-explorer.xml");
    auto* graph = rirtest::shownControl<TTDXXYGraphControl>(s.p(), QStringLiteral("lines"));
    QWidget* slope = s.field("slope");
    ASSERT_TRUE(graph && slope);
    (void)graph->Picture();
    const QPoint inside(graph->width() / 2, graph->height() / 2);
    QTest::mousePress(graph, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(graph, Qt::LeftButton, {}, inside);
    QWidget* window = s.p().InteractionWindow();
    ASSERT_TRUE(window && window->isVisible());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* close = window->findChild<QPushButton*>(QStringLiteral("btnClose"));
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == slope; }, 2000));
    EXPECT_EQ(QApplication::activeWindow(), s.panel.window());
    if (focused())
        s.type(QStringLiteral("2"));
    EXPECT_EQ(dynamic_cast<TKvEqEditor*>(slope)->Text(), QStringLiteral("2"));

    // Hidden while the student works in the problem (the window never had the keyboard), it
    // leaves the keyboard where it is.
    QWidget* intercept = s.field("intercept");
    ASSERT_TRUE(intercept);
    QTest::mousePress(graph, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(graph, Qt::LeftButton, {}, inside);
    ASSERT_TRUE(window->isVisible());
    s.panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.panel));
    s.typeInto(intercept, QStringLiteral("-1"));
    window->hide();
    QApplication::processEvents();
    EXPECT_EQ(focused(), intercept);
}

namespace {

// The student's panel inside the player's form, which gives Enter to the panel once every
// answer is in, unless the control with the keyboard uses the key itself.
struct PlayerStudent {
    TPlayerActiveForm form{nullptr, [] { return new TTDXProblemPanel(); }};

    explicit PlayerStudent(const char* example)
    {
        form.resize(882, 523);
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        form.Panel()->OpenFile(QStringLiteral(RIR_SOURCE_DIR "/examples/") + QString::fromLatin1(example), false, false);
    }
    TTDXProblem& p() { return *form.Panel()->Problem(); }

    // With every answer in and a drop-down list open: Enter picks in the list and checks
    // nothing; Enter again, with the list closed, checks the step.
    void expectEnterPicksThenChecks(const std::function<bool()>& picked)
    {
        press(Qt::Key_Return);
        EXPECT_TRUE(picked());
        EXPECT_EQ(p().Tries, 0);
        EXPECT_EQ(p().OpenPopup(), nullptr);
        press(Qt::Key_Return);
        EXPECT_EQ(p().Tries, 1);
    }
};

} // namespace

TEST(StudentKeys, EnterInAnOpenAccountListPicksTheAccountAndOnlyThenChecks)
{
    PlayerStudent s("journal-entry.xml");
    TTDXProblem& p = s.p();
    auto* grid = rirtest::shownControl<TTDXAccountingGrid>(p, QStringLiteral("je"));
    auto* table = qobject_cast<TTDXAccountingTable*>(p.FindObject(QStringLiteral("je")));
    ASSERT_TRUE(grid && table);
    const auto editor = [grid] { return dynamic_cast<TTDXAccountingInPlaceEdit*>(grid->InplaceEditor()); };
    // Every cell answered (right or not does not matter here), the accounts with the list.
    for (int row = 1; row <= 3; ++row) {
        grid->FocusCell(0, row, true);
        grid->ShowEditor();
        ASSERT_TRUE(editor());
        editor()->DropDown();
        editor()->PickList()->SetItemIndex(row);
        editor()->CloseUp(true);
        for (int col = 1; col <= 2; ++col) {
            grid->FocusCell(col, row, true);
            grid->ShowEditor();
            QTest::keyClicks(grid->InplaceEditor(), QStringLiteral("100"));
        }
    }
    ASSERT_TRUE(p.AllInputsAnswered());
    const int revenue = table->Cell(0, 3)->ChosenItem;

    // Row 3's account again, with keys only: Alt+Down opens the list, Down moves in it.
    grid->FocusCell(0, 3, true);
    grid->ShowEditor();
    editor()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == editor(); }, 2000));
    press(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(editor()->ListVisible());
    press(Qt::Key_Down);
    s.expectEnterPicksThenChecks(
        [&] { return !editor()->ListVisible() && table->Cell(0, 3)->ChosenItem == revenue + 1; });
}

// An account cell of a journal opens its list only on a key meant for it (Alt+Down, F4, a
// letter typed); the arrow keys alone move between the cells, into an account cell too. The
// list opens showing the account the cell shows, also after a highlight moved and Escape.
TEST(StudentKeys, AnAccountCellOpensItsListOnlyOnAKeyMeantForIt)
{
    PlayerStudent s("journal-entry.xml");
    auto* grid = rirtest::shownControl<TTDXAccountingGrid>(s.p(), QStringLiteral("je"));
    auto* table = qobject_cast<TTDXAccountingTable*>(s.p().FindObject(QStringLiteral("je")));
    ASSERT_TRUE(grid && table);
    const auto editor = [grid] { return dynamic_cast<TTDXAccountingInPlaceEdit*>(grid->InplaceEditor()); };
    const auto current = [grid] { return QPoint(grid->Col(), grid->Row()); };
    const auto listOpen = [&] { return editor() && editor()->ListVisible(); };
    // The highlighted account of the open list ("" for the blank, "none" for no highlight).
    const auto highlighted = [&] {
        TPopupListbox* list = editor()->PickList();
        return list->ItemIndex() < 0 ? QStringLiteral("none") : list->item(list->ItemIndex())->text();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == editor() && current() == QPoint(0, 1); }, 2000));
    // Moves between the cells open nothing.
    const struct {
        Qt::Key key;
        QPoint to;
    } moves[] = {{Qt::Key_Right, {1, 1}}, {Qt::Key_Left, {0, 1}}, {Qt::Key_Down, {0, 2}}, {Qt::Key_Up, {0, 1}}};
    for (const auto& move : moves) {
        press(move.key);
        EXPECT_EQ(current(), move.to) << move.key;
        EXPECT_FALSE(listOpen()) << move.key;
    }
    // Each key meant for the list opens it at the cell's account (none yet); a letter goes on to
    // the first account it begins.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* shows;
    } openers[] = {{Qt::Key_Down, Qt::AltModifier, "none"}, {Qt::Key_F4, Qt::NoModifier, "none"}, {Qt::Key_S, Qt::NoModifier, "Service Revenue"}};
    for (const auto& opener : openers) {
        press(opener.key, opener.modifiers);
        ASSERT_TRUE(listOpen()) << opener.key;
        EXPECT_EQ(highlighted(), QString::fromLatin1(opener.shows)) << opener.key;
        press(Qt::Key_Escape);
        EXPECT_FALSE(listOpen());
        EXPECT_EQ(table->Cell(0, 1)->ChosenItem, -1) << "Escape picks nothing";
    }
    // An account picked: the list opens at it again, also after its highlight moved and Escape.
    press(Qt::Key_C);
    press(Qt::Key_Return);
    ASSERT_EQ(editor()->text(), QStringLiteral("Cash"));
    press(Qt::Key_F4);
    ASSERT_TRUE(listOpen());
    EXPECT_EQ(highlighted(), QStringLiteral("Cash"));
    press(Qt::Key_Down);
    EXPECT_EQ(highlighted(), QStringLiteral("Accounts Receivable"));
    press(Qt::Key_Escape);
    EXPECT_EQ(editor()->text(), QStringLiteral("Cash"));
    press(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(listOpen());
    EXPECT_EQ(highlighted(), QStringLiteral("Cash"));
    // Alt+Up closes it again, picking what is highlighted.
    press(Qt::Key_Up, Qt::AltModifier);
    EXPECT_FALSE(listOpen());
    EXPECT_EQ(editor()->text(), QStringLiteral("Cash"));
    EXPECT_EQ(s.p().Tries, 0);
}

// A journal is one answer box: once the popup of a wrong check closes, its first input cell
// has the keyboard again, not the cell the check left current, and every cell keeps what the
// student gave. Checked with Enter or Check Answer, the popup closed with Enter or Done.
TEST(StudentKeys, AJournalTakesTheKeyboardBackInItsFirstInputCellAfterAPopup)
{
    const struct Row {
        const char* what;
        bool checkWithMouse;
        bool closeWithMouse;
    } rows[] = {
        {"Enter checks, Enter closes", false, false},
        {"Check Answer checks, Enter closes", true, false},
        {"Enter checks, Done closes", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PlayerStudent s("journal-entry.xml");
        auto* panel = static_cast<TTDXProblemPanel*>(s.form.Panel());
        auto* grid = rirtest::shownControl<TTDXAccountingGrid>(s.p(), QStringLiteral("je"));
        auto* table = qobject_cast<TTDXAccountingTable*>(s.p().FindObject(QStringLiteral("je")));
        ASSERT_TRUE(grid && table);
        const auto editor = [grid] { return dynamic_cast<TTDXAccountingInPlaceEdit*>(grid->InplaceEditor()); };
        const auto inGrid = [grid] { return focused() && (focused() == grid || grid->isAncestorOf(focused())); };
        const auto current = [grid] { return QPoint(grid->Col(), grid->Row()); };
        // An editor that shows stands on the current cell.
        const auto editorOnCurrent = [&] {
            return !editor() || !editor()->isVisible()
                || grid->CellRect(grid->Col(), grid->Row()).translated(grid->ClientRect().topLeft()).contains(editor()->geometry().center());
        };
        // Keys only: the first account picked from its list, Tab to its debit, a wrong amount.
        ASSERT_TRUE(QTest::qWaitFor(inGrid, 2000));
        ASSERT_EQ(current(), QPoint(0, 1)) << "the first input cell";
        press(Qt::Key_Down, Qt::AltModifier);
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        const int picked = table->Cell(0, 1)->ChosenItem;
        ASSERT_GE(picked, 0);
        ASSERT_EQ(s.p().Tries, 0) << "Enter in the open list only picks";
        press(Qt::Key_Tab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return current() == QPoint(1, 1) && editor() && focused() == editor(); }, 2000));
        QTest::keyClicks(focused(), QStringLiteral("5"));
        if (row.checkWithMouse)
            QTest::mouseClick(panel->btnCheckAnswer, Qt::LeftButton);
        else
            press(Qt::Key_Return);
        auto* popup = qobject_cast<TfrmPopupMsg*>(s.p().OpenPopup());
        ASSERT_TRUE(popup);
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused() && (focused() == popup || popup->isAncestorOf(focused())); }, 2000));
        ASSERT_EQ(s.p().Tries, 1);
        ASSERT_NE(current(), QPoint(0, 1)) << "the check left another cell current";
        ASSERT_NO_FATAL_FAILURE(closePopup(popup, row.closeWithMouse));
        ASSERT_EQ(s.p().OpenPopup(), nullptr);
        // The first input cell is the current one and the grid has the keyboard; nothing was
        // checked again, and the pick and the amount are as given.
        EXPECT_TRUE(QTest::qWaitFor([&] { return inGrid() && current() == QPoint(0, 1); }, 2000))
            << "current cell " << grid->Col() << "," << grid->Row();
        EXPECT_TRUE(editorOnCurrent());
        EXPECT_EQ(s.p().Tries, 1);
        EXPECT_EQ(table->Cell(0, 1)->ChosenItem, picked);
        EXPECT_EQ(table->Cell(1, 1)->Response, QStringLiteral("5"));
        for (int r = 2; r <= 3; ++r) {
            EXPECT_EQ(table->Cell(0, r)->ChosenItem, -1) << r;
            EXPECT_TRUE(table->Cell(1, r)->Response.isEmpty()) << r;
        }
        // The next key acts there: Alt+Down opens the first account's list, showing the pick.
        press(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(editor());
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor()->ListVisible(); }, 2000));
        EXPECT_EQ(current(), QPoint(0, 1));
        EXPECT_TRUE(editorOnCurrent());
        EXPECT_EQ(editor()->text(), table->Cell(0, 1)->ResponseListText());
        press(Qt::Key_Escape);
        EXPECT_FALSE(editor()->ListVisible());
        EXPECT_EQ(s.p().Tries, 1);
    }
}

// Escape closes a journal cell's editor and leaves the keyboard in the grid: the cell that has
// it shows (its outline doubled), and the red arrow points at its row, also after the arrow
// keys move it with no editor open.
TEST(StudentKeys, AJournalCellKeepsShowingTheKeyboardAfterEscape)
{
    PlayerStudent s("journal-entry.xml");
    auto* panel = static_cast<TTDXProblemPanel*>(s.form.Panel());
    auto* grid = rirtest::shownControl<TTDXAccountingGrid>(s.p(), QStringLiteral("je"));
    auto* table = qobject_cast<TTDXAccountingTable*>(s.p().FindObject(QStringLiteral("je")));
    ASSERT_TRUE(grid && table && panel->pnlArrowMarker);
    const auto current = [grid] { return QPoint(grid->Col(), grid->Row()); };
    const auto inGrid = [grid] { return focused() && (focused() == grid || grid->isAncestorOf(focused())); };
    // The box of an input cell in the grid's picture, and whether its outline is doubled: the
    // ring inside the one-pixel outline has the outline's colour.
    const auto doubled = [grid, table](const QImage& picture, int col, int row) {
        const TTDXAccountingCell* cell = table->Cell(col, row);
        const QRect box = grid->CellRect(col, row)
                              .translated(grid->ClientRect().topLeft())
                              .adjusted(std::abs(cell->Border.Left) + grid->InputInset, std::abs(cell->Border.Top) + grid->InputInset,
                                        -(std::abs(cell->Border.Right) + grid->InputInset),
                                        -(std::abs(cell->Border.Bottom) + grid->InputInset));
        const QPoint outline(box.left() + box.width() / 2, box.top());
        const QPoint ring(outline.x(), box.top() + 1);
        return picture.pixel(ring) == picture.pixel(outline);
    };
    const auto expectArrowAtRow = [&](int row) {
        QApplication::processEvents();
        QWidget* arrow = panel->pnlArrowMarker;
        ASSERT_TRUE(arrow->isVisible());
        const int y = arrow->mapToGlobal(QPoint(0, arrow->height() / 2)).y();
        const QRect cell = grid->CellRect(1, row).translated(grid->ClientRect().topLeft());
        const int top = grid->mapToGlobal(cell.topLeft()).y();
        EXPECT_GE(y, top) << "row " << row;
        EXPECT_LE(y, top + cell.height()) << "row " << row;
    };
    ASSERT_TRUE(QTest::qWaitFor(inGrid, 2000));
    ASSERT_EQ(current(), QPoint(0, 1));
    // Keys only: Tab to the first debit, an amount, Down to the second, an amount, Escape.
    press(Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return current() == QPoint(1, 1) && focused() == grid->InplaceEditor(); }, 2000));
    QTest::keyClicks(focused(), QStringLiteral("5"));
    press(Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return current() == QPoint(1, 2) && focused() == grid->InplaceEditor(); }, 2000));
    QTest::keyClicks(focused(), QStringLiteral("7"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->InplaceEditor()->isHidden() && focused() == grid; }, 2000));
    EXPECT_EQ(table->Cell(1, 2)->Response, QStringLiteral("7")) << "Escape keeps what was typed";
    QImage picture = grid->grab().toImage();
    EXPECT_TRUE(doubled(picture, 1, 2)) << "the keyboard's cell shows";
    EXPECT_FALSE(doubled(picture, 1, 1));
    expectArrowAtRow(2);
    // Up moves the keyboard with no editor open: the mark and the arrow go with it.
    press(Qt::Key_Up);
    ASSERT_EQ(current(), QPoint(1, 1));
    ASSERT_EQ(focused(), grid);
    picture = grid->grab().toImage();
    EXPECT_TRUE(doubled(picture, 1, 1)) << "the keyboard's cell shows";
    EXPECT_FALSE(doubled(picture, 1, 2));
    expectArrowAtRow(1);
    // A digit opens the editor there again.
    QTest::keyClicks(focused(), QStringLiteral("3"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == grid->InplaceEditor(); }, 2000));
    EXPECT_EQ(current(), QPoint(1, 1));
}

TEST(StudentKeys, EnterInAnOpenFillInListPicksTheWordAndOnlyThenChecks)
{
    PlayerStudent s("fill-in-essay.xml");
    TTDXProblem& p = s.p();
    auto* shape = rirtest::shownControl<TTDXFillInControl>(p, QStringLiteral("shape"));
    auto* corners = rirtest::shownControl<TTDXFillInControl>(p, QStringLiteral("corners"));
    ASSERT_TRUE(shape && corners);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == static_cast<QWidget*>(shape); }, 2000));
    // Both boxes answered with Down (past the blank row to the first word).
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    corners->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == static_cast<QWidget*>(corners); }, 2000));
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_TRUE(p.AllInputsAnswered());
    const QString before = corners->Text();
    // F4 opens the list, Down moves in it.
    press(Qt::Key_F4);
    press(Qt::Key_Down);
    s.expectEnterPicksThenChecks([&] { return corners->Text() != before; });
}

TEST(StudentKeys, EnterInAnEssayStartsANewParagraph)
{
    PlayerStudent s("fill-in-essay.xml");
    TTDXProblem& p = s.p();
    auto* shape = rirtest::shownControl<TTDXFillInControl>(p, QStringLiteral("shape"));
    ASSERT_TRUE(shape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == static_cast<QWidget*>(shape); }, 2000));
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Down);
    press(Qt::Key_Return);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    int closed = 0;
    closeNextModalWithEnter(closed);
    press(Qt::Key_Return);
    ASSERT_EQ(closed, 1);
    auto* essay = rirtest::shownControl<TTDXEssayControl>(p, QStringLiteral("why"));
    ASSERT_TRUE(essay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() && (focused() == essay || essay->isAncestorOf(focused())); }, 2000));
    const int tries = p.Tries;
    QTest::keyClicks(focused(), QStringLiteral("Corners join sides."));
    ASSERT_TRUE(p.AllInputsAnswered());
    // Were Enter a check, its popup would wait for the student: closed after a while, so that
    // the test fails rather than waits.
    QTimer closeStrayPopup;
    closeStrayPopup.setSingleShot(true);
    QObject::connect(&closeStrayPopup, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    closeStrayPopup.start(2000);
    press(Qt::Key_Return);
    QTest::keyClicks(focused(), QStringLiteral("Sides end in corners."));
    EXPECT_EQ(p.Tries, tries);
    QString text = essay->Editor()->RVData().plainText();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(text, QStringLiteral("Corners join sides.\nSides end in corners."));
}

TEST(StudentKeys, AfterARightAnswerTheNextEmptyAnswerBoxHasTheKeyboard)
{
    TTDXProblemPanel panel;
    panel.resize(882, 523);
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    panel.OpenFile(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"), false, false);
    TTDXProblem& p = *panel.Problem();
    ASSERT_EQ(p.State(), psWaitingInput);
    auto* perim = rirtest::shownControl<TKvEqEditor>(p, QStringLiteral("perim"));
    ASSERT_TRUE(perim);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(perim));

    const auto value = [&](const char* name) {
        return static_cast<TTDXVariable*>(p.FindObject(QString::fromLatin1(name)))->GetValue().toText().toInt();
    };
    const int len = value("len"), wid = value("wid");
    QTest::keyClicks(QApplication::focusWidget(), QString::number(2 * (len + wid)));
    int closed = 0;
    closeNextModalWithEnter(closed);
    press(Qt::Key_Return);
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(p.CurrentStep() ? p.State() : psNotStarted, psWaitingInput);

    // The lawn's empty answer box has the keyboard: typing goes into it.
    auto* area = rirtest::shownControl<TKvEqEditor>(p, QStringLiteral("area"));
    ASSERT_TRUE(area);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(area));
    QTest::keyClicks(QApplication::focusWidget(), QString::number(len * wid));
    EXPECT_EQ(area->Text(), QString::number(len * wid));
    closeNextModalWithEnter(closed);
    press(Qt::Key_Return);
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(p.State(), psComplete);
}

namespace {

// The fill-ins of fill-in-essay.xml answered with keys and checked right: the essay's step
// shows and its essay has the keyboard.
void answerTheFillIns(Student& s)
{
    auto* shape = rirtest::shownControl<TTDXFillInControl>(s.p(), QStringLiteral("shape"));
    ASSERT_TRUE(shape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == static_cast<QWidget*>(shape); }, 2000));
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return, Qt::Key_Down, Qt::Key_Down})
        press(key);
    int closed = 0;
    closeNextModalWithEnter(closed);
    press(Qt::Key_Return);
    ASSERT_EQ(closed, 1);
}

} // namespace

// An essay that got the keyboard by itself, after the step before it was answered right: a
// palette button puts its equation into the essay at the caret, and what is typed next goes
// into that equation, then on in the essay.
TEST(StudentKeys, APaletteButtonActsOnAnEssayThatGotTheKeyboardByItself)
{
    struct Case {
        const char* example;
        const char* essay;
        QSize size; // the panel in the player's window
        std::function<void(Student&)> answerTheStepBefore;
    };
    const Case cases[] = {
        {"fill-in-essay.xml", "why", QSize(882, 523), answerTheFillIns},
        {"histogram-normal.xml", "fit", QSize(1042, 650),
         [](Student& s) {
             auto* mc = qobject_cast<TTDXMultChoice*>(s.p().FindObject(QStringLiteral("topclass")));
             auto* control = rirtest::shownControl<TTDXMCControl>(s.p(), QStringLiteral("topclass"));
             ASSERT_TRUE(mc && control);
             for (int i = 0; i < mc->AnswerCount(); ++i)
                 if (mc->AnswerAt(i)->Text.contains(QStringLiteral(">11 to 12 cm<"))) {
                     TTDXMCGlyphButton* button = control->GetPanel(i)->Button();
                     QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
                 }
             int closed = 0;
             closeNextModalWithEnter(closed);
             QTest::mouseClick(s.panel.btnCheckAnswer, Qt::LeftButton);
             ASSERT_TRUE(QTest::qWaitFor([&] { return closed == 1 && !QApplication::activeModalWidget(); }, 3000));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.example);
        Student s(c.example, c.size);
        c.answerTheStepBefore(s);
        auto* essay = rirtest::shownControl<TTDXEssayControl>(s.p(), QString::fromLatin1(c.essay));
        ASSERT_TRUE(essay);
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == essay->Editor(); }, 2000));

        TfrmToolPalette* palette = s.panel.ToolPalette();
        ASSERT_TRUE(palette && palette->isVisible());
        TImageButton* fraction = nullptr;
        for (TImageButton* b : palette->SymbolButtons())
            if (b->text() == u"over")
                fraction = b;
        ASSERT_TRUE(fraction);
        EXPECT_TRUE(QTest::qWaitFor([&] { return fraction->isEnabled(); }, 2000));
        // A click as the mouse makes it: what the press does is seen before the release.
        QTest::mousePress(fraction, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(fraction->isEnabled());
        QTest::mouseRelease(fraction, Qt::LeftButton);
        TTDXEqEditor* equation = essay->ActiveEditor();
        ASSERT_TRUE(equation);
        EXPECT_EQ(focused(), static_cast<QWidget*>(equation));
        s.type(QStringLiteral("1"));
        press(Qt::Key_Down);
        s.type(QStringLiteral("2"));
        EXPECT_TRUE(equation->Text().contains(u'1') && equation->Text().contains(u'2')) << equation->Text().toStdString();
        // The palette stays with the equation being written.
        QApplication::processEvents();
        EXPECT_TRUE(fraction->isEnabled());
    }
}

namespace {

// What the window shows of a widget: the pixels last painted into the window, not a new
// painting of the widget (as QWidget::grab makes).
QImage shownInWindow(QWidget* w)
{
    QWidget* window = w->window();
    const QPoint at = w->mapTo(window, QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage paintedAfresh(QWidget* w)
{
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Start Over empties every box of the formula, and every box shows that it is empty: none
// keeps the picture of the answer it held (a box whose size did not change with it too).
TEST(StudentKeys, AfterStartOverEveryBoxShowsWhatItHolds)
{
    for (const char* answers : {"53", "5 3", "0.05 12"}) {
        SCOPED_TRACE(answers);
        Student s("savings-plan.xml");
        QWidget* rate = s.field("rate");
        QWidget* years = s.field("years");
        ASSERT_TRUE(rate && years);
        const QStringList typed = QString::fromLatin1(answers).split(u' ');
        s.typeInto(rate, typed.size() > 1 ? typed[0] : typed[0].left(1));
        s.typeInto(years, typed.size() > 1 ? typed[1] : typed[0].mid(1));
        QApplication::processEvents();
        QTest::mouseClick(s.panel.btnStartOver, Qt::LeftButton);
        QApplication::processEvents();
        for (QWidget* box : {rate, years}) {
            EXPECT_TRUE(dynamic_cast<TKvEqEditor*>(box)->Text().isEmpty());
            EXPECT_EQ(shownInWindow(box), paintedAfresh(box)) << (box == rate ? "rate" : "years");
        }
    }
}

// The wheel over a drop-down fill-in that does not have the keyboard scrolls the problem and
// leaves the fill-in's answer as it is; the fill-in with the keyboard takes the wheel.
TEST(StudentKeys, TheWheelChangesOnlyTheDropDownThatHasTheKeyboard)
{
    Student s("fill-in-essay.xml", QSize(882, 330));
    auto* shape = rirtest::shownControl<TTDXFillInControl>(s.p(), QStringLiteral("shape"));
    auto* corners = rirtest::shownControl<TTDXFillInControl>(s.p(), QStringLiteral("corners"));
    ASSERT_TRUE(shape && corners);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == static_cast<QWidget*>(shape); }, 2000));
    const auto wheel = [](QWidget* w, int delta) {
        const QPointF at(5, w->height() / 2);
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
        QSpontaneKeyEvent::setSpontaneous(&e);
        QApplication::sendEvent(w, &e);
    };
    // Passing over the box without the keyboard, the wheel changes nothing of it.
    const QString before = corners->Text();
    wheel(corners, -120);
    wheel(corners, -120);
    EXPECT_EQ(corners->Text(), before);
    EXPECT_EQ(focused(), static_cast<QWidget*>(shape));
    // The box with the keyboard steps through its choices.
    wheel(shape, -120);
    wheel(shape, -120);
    EXPECT_NE(shape->Text(), QString());
}

namespace {

// The presses and releases of clicks on a button as the window system hands them over, 80 ms
// apart by its clock (the second press of a double click comes as a double click); a queued
// one comes once the events before it are handled.
struct ButtonPresses {
    QWidget* button;
    QPoint at = button->rect().center();
    ulong t = 1000000;

    void send(QEvent::Type type, bool queued = false)
    {
        t += 80;
        auto* e = new QMouseEvent(type, at, button->mapToGlobal(at), Qt::LeftButton,
                                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        e->setTimestamp(t);
        QSpontaneKeyEvent::setSpontaneous(e);
        if (queued) {
            QApplication::postEvent(button, e);
        } else {
            QApplication::sendEvent(button, e);
            delete e;
        }
    }
};

// Types a wrong answer into both fields of the savings plan (a check of it asks to try again),
// leaving its Check Answer button to be pressed.
void typeAWrongSavingsAnswer(Student& s)
{
    QWidget* rate = s.field("rate");
    QWidget* years = s.field("years");
    ASSERT_TRUE(rate && years);
    s.typeInto(rate, QStringLiteral("7"));
    s.typeInto(years, QStringLiteral("4"));
    ASSERT_TRUE(s.panel.btnCheckAnswer->isVisible() && s.panel.btnCheckAnswer->isEnabled());
}

} // namespace

// One click on Check Answer checks once, however many presses it is made of: the second press
// of a double click and the third of a triple click, and a click that came while the answer
// was checked, use no try. A click once "Please try again." shows checks again.
TEST(StudentKeys, ADoubleClickOnCheckAnswerChecksOnce)
{
    Student s("savings-plan.xml");
    ASSERT_NO_FATAL_FAILURE(typeAWrongSavingsAnswer(s));
    QPushButton* check = s.panel.btnCheckAnswer;
    // The presses and releases of a triple click as the window system hands them over.
    ButtonPresses presses{check};
    const auto send = [&](QEvent::Type type, bool queued) { presses.send(type, queued); };
    const auto waitOutClicks = [] { QTest::qWait(QApplication::doubleClickInterval() + 100); };
    // A third check would show the correct answer in a popup that waits: closed, so that the
    // test fails rather than waits.
    QTimer closeStrayPopup;
    QObject::connect(&closeStrayPopup, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    closeStrayPopup.start(200);

    send(QEvent::MouseButtonPress, false);
    send(QEvent::MouseButtonRelease, false);
    EXPECT_EQ(s.p().Tries, 1);
    ASSERT_TRUE(s.p().OpenPopup());
    send(QEvent::MouseButtonDblClick, false);
    send(QEvent::MouseButtonRelease, false);
    send(QEvent::MouseButtonPress, false);
    send(QEvent::MouseButtonRelease, false);
    QApplication::processEvents();
    EXPECT_EQ(s.p().Tries, 1);

    // A click while "Please try again." shows checks: the second try. A click made while the
    // answer is checked comes after the check: it uses no try.
    waitOutClicks();
    presses.t += 2000;
    ASSERT_TRUE(s.p().OpenPopup() && s.p().OpenPopup()->isVisible());
    send(QEvent::MouseButtonPress, false);
    send(QEvent::MouseButtonRelease, false);
    EXPECT_EQ(s.p().Tries, 2);
    send(QEvent::MouseButtonPress, true);
    send(QEvent::MouseButtonRelease, true);
    QApplication::processEvents();
    EXPECT_EQ(s.p().Tries, 2);
    EXPECT_EQ(s.p().State(), psWaitingInput);
}

// The red step arrow stands beside the essay that has the keyboard, 6 pixels left of the
// frame, at the middle of the essay box, and follows the box down as it grows; an equation
// written in the essay keeps it there.
TEST(StudentKeys, TheStepArrowStandsBesideTheEssayThatHasTheKeyboard)
{
    Student s("fill-in-essay.xml");
    answerTheFillIns(s);
    auto* essay = rirtest::shownControl<TTDXEssayControl>(s.p(), QStringLiteral("why"));
    ASSERT_TRUE(essay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == essay->Editor(); }, 2000));
    QWidget* arrow = s.panel.pnlArrowMarker;
    const auto expectBesideTheMiddle = [&](const char* when) {
        SCOPED_TRACE(when);
        QApplication::processEvents();
        ASSERT_TRUE(arrow->isVisible());
        const QPoint a = arrow->mapToGlobal(QPoint(0, arrow->height() / 2));
        const QPoint middle = essay->mapToGlobal(QPoint(0, essay->height() / 2));
        EXPECT_LE(std::abs(a.y() - middle.y()), 1) << a.y() << " " << middle.y();
        QWidget* frame = essay->parentWidget();
        while (frame && !qobject_cast<TTDXFramePanel*>(frame))
            frame = frame->parentWidget();
        ASSERT_TRUE(frame);
        EXPECT_EQ(arrow->mapToGlobal(QPoint(0, 0)).x(), frame->mapToGlobal(QPoint(0, 0)).x() - 6);
    };
    expectBesideTheMiddle("the essay got the keyboard by itself");
    const int before = essay->height();
    s.type(QStringLiteral("Corners join sides."));
    for (int i = 0; i < 12; ++i) {
        press(Qt::Key_Return);
        s.type(QStringLiteral("More."));
    }
    ASSERT_GT(essay->height(), before);
    expectBesideTheMiddle("the box grew");
    TTDXEqEditor* equation = essay->InsertEquation();
    ASSERT_TRUE(equation);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == static_cast<QWidget*>(equation); }, 2000));
    expectBesideTheMiddle("an equation in the essay has the keyboard");
}

// A click on no control (the blank strip right of the problem, the bar beside its buttons)
// leaves the keyboard in the answer box; so does the side strip's Print, and when its print
// dialog closes with Cancel the keyboard is back in the box.
TEST(StudentKeys, AClickOnNoControlOrACancelledPrintLeavesTheKeyboardInTheAnswerBox)
{
    Student s("savings-plan.xml");
    QWidget* years = s.field("years");
    ASSERT_TRUE(years);
    s.typeInto(years, QStringLiteral("7"));
    auto* blankRight = s.panel.findChild<QWidget*>(QStringLiteral("pnlRight"));
    ASSERT_TRUE(blankRight && blankRight->isVisible());
    auto* print = s.panel.findChild<QPushButton*>(QStringLiteral("btnPrint"));
    ASSERT_TRUE(print);
    // The side strip's Print asks for the print dialog, as a host does; the dialog is cancelled.
    int dialogs = 0;
    s.panel.OnLearningAideCallback = [&](TTDXProblemPanelBase* panel, const QString& name) {
        if (name != u"print" && name != u"printhomework")
            return;
        QTimer::singleShot(100, qApp, [&dialogs] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++dialogs;
                dialog->reject();
            }
        });
        panel->PrintProblem(QString());
    };
    s.panel.ShowPrint = true;
    s.panel.UpdateAll();
    ASSERT_TRUE(print->isVisible());
    s.panel.ShowPrintHomework = true;
    s.panel.UpdateAll();
    QPushButton* barPrint = s.panel.btnPrintHomework;
    ASSERT_TRUE(barPrint && barPrint->isVisible());

    const QPoint blankRightAt(blankRight->width() / 2, blankRight->height() - 5);
    const QPoint blankBarAt(s.panel.pnlBottom->width() / 2, 3);
    ASSERT_EQ(blankRight->childAt(blankRightAt), nullptr);
    ASSERT_EQ(s.panel.pnlBottom->childAt(blankBarAt), nullptr);
    const auto keyboardStaysInTheBox = [&](const char* what, const std::function<void()>& click) {
        SCOPED_TRACE(what);
        click();
        QApplication::processEvents();
        EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == years; }, 1000));
        EXPECT_TRUE(s.panel.pnlArrowMarker->isVisible());
    };
    keyboardStaysInTheBox("the blank strip right of the problem",
                          [&] { QTest::mouseClick(blankRight, Qt::LeftButton, {}, blankRightAt); });
    keyboardStaysInTheBox("the bar beside its buttons",
                          [&] { QTest::mouseClick(s.panel.pnlBottom, Qt::LeftButton, {}, blankBarAt); });
    keyboardStaysInTheBox("the side strip's Print, then Cancel", [&] { QTest::mouseClick(print, Qt::LeftButton); });
    keyboardStaysInTheBox("the bar's Print, then Cancel", [&] { QTest::mouseClick(barPrint, Qt::LeftButton); });
    EXPECT_EQ(dialogs, 2);
    s.type(QStringLiteral("5"));
    EXPECT_EQ(dynamic_cast<TKvEqEditor*>(years)->Text(), QStringLiteral("75"));
}

// The second and third presses of a double or triple click on Check Answer come while the
// "Please try again." popup opens, and the window system gives the keyboard to the window
// under the mouse on each press: the popup takes it back, so that the Enter that closes it
// checks nothing and no second popup comes.
TEST(StudentKeys, TheExtraPressesOfADoubleClickOnCheckAnswerLeaveThePopupTheKeyboard)
{
    for (int presses : {2, 3}) {
        SCOPED_TRACE(presses);
        Student s("savings-plan.xml");
        ASSERT_NO_FATAL_FAILURE(typeAWrongSavingsAnswer(s));
        QPushButton* check = s.panel.btnCheckAnswer;
        ButtonPresses clicks{check};
        const auto send = [&](QEvent::Type type) { clicks.send(type); };
        // A third check would show the correct answer in a popup that waits: closed, so that the
        // test fails rather than waits.
        QTimer closeStrayPopup;
        QObject::connect(&closeStrayPopup, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        closeStrayPopup.start(200);

        send(QEvent::MouseButtonPress);
        send(QEvent::MouseButtonRelease);
        ASSERT_EQ(s.p().Tries, 1);
        const QPointer<QDialog> popup = s.p().OpenPopup();
        ASSERT_TRUE(popup && popup->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowActive(popup));
        for (int k = 1; k < presses; ++k) {
            // The window manager hands the main window the keyboard as the mouse goes down on it.
            s.panel.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&s.panel));
            send(k == 1 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress);
            send(QEvent::MouseButtonRelease);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return popup && QApplication::activeWindow() == popup; }, 2000));
        press(Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(s.p().Tries, 1);
        EXPECT_EQ(s.p().OpenPopup(), nullptr);
        EXPECT_TRUE(!popup || !popup->isVisible());
    }
}

// A click that does nothing leaves the keyboard in the answer box that has it: on a greyed
// Check Answer or Start Over, on the blank part of the problem below its text. The text is
// still selected with the mouse (a drag, a double-clicked word) or Ctrl+A and copied with Ctrl+C.
TEST(StudentKeys, AClickThatDoesNothingLeavesTheKeyboardInTheAnswerBox)
{
    Student s("savings-plan.xml");
    QWidget* rate = s.field("rate");
    ASSERT_TRUE(rate);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == rate; }, 2000));
    auto* frame = s.panel.findChild<TTDXFramePanel*>();
    ASSERT_TRUE(frame);
    TCustomRichView* view = frame->View();
    QWidget* vp = view->viewport();
    ASSERT_LT(view->documentHeight() + 40, vp->height()) << "the text leaves a blank part below it";
    const QPoint blankBelow(vp->width() / 2, vp->height() - 10);
    ASSERT_FALSE(s.panel.btnCheckAnswer->isEnabled());
    ASSERT_FALSE(s.panel.btnStartOver->isEnabled());
    const struct Row {
        const char* what;
        std::function<void()> click;
    } rows[] = {
        {"a greyed Check Answer", [&] { clickAt(s.panel.btnCheckAnswer, s.panel.btnCheckAnswer->rect().center()); }},
        {"a greyed Start Over", [&] { clickAt(s.panel.btnStartOver, s.panel.btnStartOver->rect().center()); }},
        {"the blank part below the text", [&] { QTest::mouseClick(vp, Qt::LeftButton, {}, blankBelow); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.click();
        QApplication::processEvents();
        EXPECT_EQ(focused(), rate);
        EXPECT_TRUE(s.panel.pnlArrowMarker->isVisible());
    }
    s.type(QStringLiteral("7"));
    EXPECT_EQ(dynamic_cast<TKvEqEditor*>(rate)->Text(), QStringLiteral("7"));

    // Selecting and copying the problem's text.
    QApplication::clipboard()->clear();
    const QPoint firstWord(view->settings().leftMargin + 3, view->settings().topMargin + 6);
    QTest::mouseDClick(vp, Qt::LeftButton, {}, firstWord);
    EXPECT_TRUE(view->hasSelection());
    EXPECT_TRUE(view->hasFocus());
    QTest::keyClick(focused(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(QApplication::clipboard()->text().isEmpty());
    EXPECT_EQ(QApplication::clipboard()->text(), view->selectedText());
    view->select(0, 0);
    s.typeInto(rate, QStringLiteral("1"));
    QTest::mousePress(vp, Qt::LeftButton, {}, blankBelow);
    QMouseEvent move(QEvent::MouseMove, QPointF(firstWord), vp->mapToGlobal(QPointF(firstWord)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, firstWord);
    EXPECT_TRUE(view->hasSelection()) << "a drag up from below the text";
    EXPECT_TRUE(view->hasFocus());
    QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(focused(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("\r\n")));
}

// The enlarged graph window had the keyboard: once it closes, with OK or Escape, the problem's
// first answer box has it, as after the Graph Interactions window.
TEST(StudentKeys, ClosingTheEnlargedGraphGivesTheKeyboardToTheFirstAnswerBox)
{
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Escape");
        Student s("function-graph.xml");
        QWidget* vh = s.field("vh");
        QWidget* vk = s.field("vk");
        auto* graph = rirtest::shownControl<TTDXXYGraphControl>(s.p(), QStringLiteral("parabola"));
        ASSERT_TRUE(vh && vk && graph && graph->EnlargeButton);
        s.typeInto(vk, QStringLiteral("1"));
        bool closed = false;
        std::function<void()> closeIt = [&] {
            auto* window = dynamic_cast<TFrmXYGrapher*>(QApplication::activeModalWidget());
            if (!window) {
                QTimer::singleShot(50, qApp, closeIt);
                return;
            }
            window->activateWindow();
            if (!QTest::qWaitForWindowActive(window))
                return;
            if (ok)
                QTest::mouseClick(window->btnOK, Qt::LeftButton);
            else
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Escape);
            closed = true;
        };
        QTimer::singleShot(50, qApp, closeIt);
        QTest::mouseClick(graph->EnlargeButton, Qt::LeftButton);
        ASSERT_TRUE(closed);
        EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == vh; }, 2000));
        EXPECT_EQ(QApplication::activeWindow(), s.panel.window());
        if (focused())
            s.type(QStringLiteral("3"));
        EXPECT_EQ(dynamic_cast<TKvEqEditor*>(vh)->Text(), QStringLiteral("3"));
    }
}

// The frame that holds the input with the keyboard is highlighted and the red arrow stands
// beside the input, however the input got the keyboard: an essay after the step before it was
// answered, a drop-down that had it when the problem showed in a window that became active only
// afterwards, the point on the plane of a graph cursor, selected with a click.
TEST(StudentKeys, TheFrameHighlightAndTheArrowFollowTheKeyboard)
{
    const struct Row {
        const char* what;
        const char* example;
        bool activeFirst;
        // Brings the keyboard to the input and gives the input.
        std::function<QWidget*(Student&)> reach;
    } rows[] = {
        {"an essay after the fill-ins", "fill-in-essay.xml", true,
         [](Student& s) -> QWidget* {
             answerTheFillIns(s);
             auto* essay = rirtest::shownControl<TTDXEssayControl>(s.p(), QStringLiteral("why"));
             if (!essay || !QTest::qWaitFor([&] { return focused() == essay->Editor(); }, 2000))
                 return nullptr;
             return essay;
         }},
        {"a drop-down first, the window active later", "fill-in-essay.xml", false,
         [](Student& s) -> QWidget* {
             s.panel.activateWindow();
             if (!QTest::qWaitForWindowActive(&s.panel))
                 return nullptr;
             auto* shape = rirtest::shownControl<TTDXFillInControl>(s.p(), QStringLiteral("shape"));
             if (!shape || !QTest::qWaitFor([&] { return focused() == static_cast<QWidget*>(shape); }, 2000))
                 return nullptr;
             return shape;
         }},
        {"the plane's point, clicked", "number-line-and-point.xml", true,
         [](Student& s) -> QWidget* {
             auto* plane = rirtest::shownControl<TTDXXYGraphControl>(s.p(), QStringLiteral("plane"));
             if (!plane)
                 return nullptr;
             (void)plane->Picture();
             clickAt(plane, QPoint(plane->AxisX().ValueToPixel(0), plane->AxisY().ValueToPixel(0)));
             if (!QTest::qWaitFor([&] { return focused() == plane; }, 2000))
                 return nullptr;
             return plane;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Another window has the keyboard while a problem shows in a window not yet active.
        QWidget other;
        if (!row.activeFirst) {
            other.show();
            other.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        }
        Student s(row.example, QSize(882, 523), row.activeFirst);
        QWidget* input = row.reach(s);
        ASSERT_TRUE(input);
        QApplication::processEvents();
        QWidget* arrow = s.panel.pnlArrowMarker;
        EXPECT_TRUE(QTest::qWaitFor([&] { return arrow->isVisible(); }, 1000));
        const int arrowMiddle = arrow->mapToGlobal(QPoint(0, arrow->height() / 2)).y();
        const int top = input->mapToGlobal(QPoint(0, 0)).y();
        EXPECT_GE(arrowMiddle, top);
        EXPECT_LE(arrowMiddle, top + input->height());
        QWidget* frame = input->parentWidget();
        while (frame && !qobject_cast<TTDXFramePanel*>(frame))
            frame = frame->parentWidget();
        ASSERT_TRUE(frame);
        EXPECT_EQ(static_cast<TTDXFramePanel*>(frame)->BorderColor(), s.p().ActiveBorderColor);
    }
}

// The exercise completed by a check made with Enter, from an answer box: Enter on the finished
// exercise starts a similar one, as Similar Exercise does (no Next Exercise shows for a lone
// problem).
TEST(StudentKeys, EnterOnAnExerciseFinishedWithEnterStartsASimilarOne)
{
    PlayerStudent s("sample-problem.xml");
    auto* perim = rirtest::shownControl<TKvEqEditor>(s.p(), QStringLiteral("perim"));
    ASSERT_TRUE(perim);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == static_cast<QWidget*>(perim); }, 2000));
    const auto value = [&](const char* name) {
        return static_cast<TTDXVariable*>(s.p().FindObject(QString::fromLatin1(name)))->GetValue().toText().toInt();
    };
    const int len = value("len"), wid = value("wid");
    QTest::keyClicks(focused(), QString::number(2 * (len + wid)));
    int closed = 0;
    closeNextModalWithEnter(closed);
    press(Qt::Key_Return);
    auto* area = rirtest::shownControl<TKvEqEditor>(s.p(), QStringLiteral("area"));
    ASSERT_TRUE(area);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == static_cast<QWidget*>(area); }, 2000));
    QTest::keyClicks(focused(), QString::number(len * wid));
    closeNextModalWithEnter(closed);
    press(Qt::Key_Return);
    ASSERT_EQ(closed, 2);
    ASSERT_EQ(s.p().State(), psComplete);
    auto* panel = static_cast<TTDXProblemPanel*>(s.form.Panel());
    ASSERT_TRUE(panel->btnSimilarExercise->isVisible());
    QApplication::processEvents();
    // The keyboard is in the panel's window, where the form hears Enter.
    ASSERT_TRUE(focused());
    EXPECT_TRUE(s.form.isAncestorOf(focused())) << focused()->metaObject()->className();
    press(Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(s.p().State(), psWaitingInput) << "a similar exercise starts";
    EXPECT_EQ(s.p().Tries, 0);
}

// While "Please try again." shows, it holds the keyboard: whatever way the window under it
// becomes active again without a click on a control (a click on the blank part of the
// problem, on the blank strip beside it, on the bar beside its buttons, or the window simply
// handed the keyboard), the Enter that follows closes the popup and checks nothing. A click on
// an answer box gives the box the keyboard, as ever.
TEST(StudentKeys, AClickOnNothingWhileAPopupShowsLeavesThePopupTheKeyboard)
{
    const struct Row {
        const char* what;
        // The click the window manager activates the window for; none for a window handed the
        // keyboard by itself.
        std::function<void(Student&)> click;
        bool answerBoxTakesIt = false;
    } rows[] = {
        {"the window becomes active again", nullptr},
        {"the blank part below the problem's text",
         [](Student& s) {
             auto* frame = s.panel.findChild<TTDXFramePanel*>();
             QWidget* vp = frame->View()->viewport();
             QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(vp->width() / 2, vp->height() - 10));
         }},
        {"the blank strip right of the problem",
         [](Student& s) {
             auto* strip = s.panel.findChild<QWidget*>(QStringLiteral("pnlRight"));
             QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() / 2, strip->height() - 5));
         }},
        {"the bar beside its buttons",
         [](Student& s) { QTest::mouseClick(s.panel.pnlBottom, Qt::LeftButton, {}, QPoint(s.panel.pnlBottom->width() / 2, 3)); }},
        {"an answer box",
         [](Student& s) {
             QWidget* years = s.field("years");
             QTest::mouseClick(years, Qt::LeftButton, {}, QPoint(4, years->height() / 2));
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Student s("savings-plan.xml");
        ASSERT_NO_FATAL_FAILURE(typeAWrongSavingsAnswer(s));
        QTest::mouseClick(s.panel.btnCheckAnswer, Qt::LeftButton);
        ASSERT_EQ(s.p().Tries, 1);
        const QPointer<QDialog> popup = s.p().OpenPopup();
        ASSERT_TRUE(popup && popup->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowActive(popup));
        // The window manager hands the window under the popup the keyboard (as the mouse goes
        // down on it), then the click comes.
        s.panel.activateWindow();
        QApplication::processEvents();
        if (row.click)
            row.click(s);
        QTest::qWait(50);
        if (row.answerBoxTakesIt) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == s.field("years"); }, 2000));
            EXPECT_TRUE(popup && popup->isVisible());
            continue;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return popup && QApplication::activeWindow() == popup; }, 2000));
        // A third check would show the correct answer in a popup that waits: closed, so that
        // the test fails rather than waits.
        QTimer closeStrayPopup;
        QObject::connect(&closeStrayPopup, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        closeStrayPopup.start(200);
        press(Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(s.p().Tries, 1);
        EXPECT_TRUE(!popup || !popup->isVisible());
    }
}

// In an essay, Ctrl+Tab from an equation written in the text goes on in the text just after
// the equation; what is typed there is the essay's text, wrapped at the box's width. A second
// Ctrl+Tab leaves the essay, the answer of its step.
TEST(StudentKeys, CtrlTabLeavesAnEquationOfAnEssayForItsTextThenTheEssay)
{
    Student s("fill-in-essay.xml");
    answerTheFillIns(s);
    auto* essay = rirtest::shownControl<TTDXEssayControl>(s.p(), QStringLiteral("why"));
    ASSERT_TRUE(essay);
    TRichViewEdit* text = essay->Editor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == text; }, 2000));
    s.type(QStringLiteral("Root "));
    TfrmToolPalette* palette = s.panel.ToolPalette();
    ASSERT_TRUE(palette);
    TImageButton* root = nullptr;
    for (TImageButton* b : palette->SymbolButtons())
        if (b->text() == u"sqrt")
            root = b;
    ASSERT_TRUE(root);
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->isEnabled(); }, 2000));
    QTest::mouseClick(root, Qt::LeftButton);
    TTDXEqEditor* equation = essay->ActiveEditor();
    ASSERT_TRUE(equation);
    ASSERT_EQ(focused(), static_cast<QWidget*>(equation));
    s.type(QStringLiteral("9"));
    const QString written = equation->Text();

    QTest::keyClick(focused(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focused(), text);
    const QString sentence = QStringLiteral(" so the sides match, and the words go on far past the width of the box "
                                            "until they wrap onto the next line of the essay.");
    s.type(sentence);
    EXPECT_EQ(equation->Text(), written);
    QString plain = text->RVData().plainText();
    EXPECT_TRUE(plain.startsWith(QStringLiteral("Root "))) << plain.toStdString();
    EXPECT_TRUE(plain.endsWith(sentence)) << plain.toStdString();
    // Wrapped at the box's width: no scrolling sideways, the text on more than one line.
    QApplication::processEvents();
    EXPECT_FALSE(text->horizontalScrollBar()->isVisible());
    EXPECT_LE(text->documentWidth(), text->viewport()->width());
    EXPECT_GT(text->documentHeight(), 2 * QFontMetrics(text->font()).height());

    // A second Ctrl+Tab leaves the essay, though it is the step's only answer.
    QTest::keyClick(focused(), Qt::Key_Tab, Qt::ControlModifier);
    QWidget* after = focused();
    EXPECT_TRUE(after && after != essay && !essay->isAncestorOf(after))
        << (after ? after->metaObject()->className() : "no widget");
    EXPECT_EQ(text->RVData().plainText(), plain);
}

namespace {

// The answer of a choice whose box shows the keyboard's mark (a frame of the highlight colour
// along its top): its position, -1 for none, -2 for more than one.
int markedAnswer(TTDXMCControl* box)
{
    int marked = -1;
    for (int p = 0; p < box->PanelCount(); ++p) {
        const QImage shown = box->GetPanel(p)->Button()->grab().toImage();
        if (shown.pixelColor(shown.width() / 2, 0) == TTDXMCControl::HighlightColor)
            marked = marked == -1 ? p : -2;
    }
    return marked;
}

} // namespace

// A multiple choice worked with keys alone: the answer with the keyboard shows a mark on its
// box, which the arrow keys move (along a row and between the rows of columns); Space picks it
// and a second Space takes the pick back; Enter moves on from a choice while another is still
// empty and checks once both hold an answer; Tab and Shift+Tab go from one choice to the other.
TEST(StudentKeys, AMultipleChoiceIsWorkedWithKeysAlone)
{
    ChoiceStudent s;
    ASSERT_TRUE(s.shown());
    TTDXMultChoice *prime = s.prime, *even = s.even;
    TTDXMCControl *primeBox = s.primeBox, *evenBox = s.evenBox;
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == primeBox; }, 2000));
    EXPECT_EQ(markedAnswer(primeBox), 0);
    EXPECT_EQ(markedAnswer(evenBox), -1) << "only the choice with the keyboard shows the mark";
    // Two columns of two rows; at an edge the mark stays.
    const struct {
        Qt::Key key;
        int to;
    } moves[] = {{Qt::Key_Right, 1}, {Qt::Key_Down, 3}, {Qt::Key_Right, 3}, {Qt::Key_Left, 2},
                 {Qt::Key_Up, 0},    {Qt::Key_Up, 0},   {Qt::Key_End, 3},   {Qt::Key_Home, 0}};
    for (const auto& move : moves) {
        press(move.key);
        EXPECT_EQ(markedAnswer(primeBox), move.to) << move.key;
    }
    EXPECT_EQ(primeBox->SelectedPosition, -1) << "moving the mark picks nothing";

    const int seven = answerAt(prime, "7");
    for (int i = 0; i < seven; ++i)
        press(Qt::Key_Right);
    for (const int picked : {seven, -1, seven}) {
        press(Qt::Key_Space);
        EXPECT_EQ(primeBox->SelectedPosition, picked);
        EXPECT_EQ(primeBox->GetPanel(seven)->Button()->isChecked(), picked >= 0);
    }
    press(Qt::Key_Return);
    EXPECT_EQ(focused(), evenBox) << "Enter moves on while the other choice is empty";
    EXPECT_EQ(s.p().Tries, 0);
    EXPECT_EQ(markedAnswer(evenBox), 0);
    EXPECT_EQ(markedAnswer(primeBox), -1);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), primeBox);
    EXPECT_EQ(markedAnswer(primeBox), seven) << "the mark comes back on the answer picked";
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), evenBox);

    // One column: Down goes on one answer; Space checks each even number.
    for (const char* number : {"12", "100"}) {
        const int at = answerAt(even, number);
        press(Qt::Key_Home);
        for (int i = 0; i < at; ++i)
            press(Qt::Key_Down);
        EXPECT_EQ(markedAnswer(evenBox), at) << number;
        press(Qt::Key_Space);
        EXPECT_TRUE(evenBox->GetPanel(at)->Checked) << number;
    }
    int closed = 0;
    closeNextModalWithEnter(closed);
    press(Qt::Key_Return);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(prime->Correct);
    EXPECT_TRUE(even->Correct);
    EXPECT_EQ(s.p().State(), psComplete);
}

// Worked with the mouse, a click on an answer's box picks it and gives its choice the keyboard
// (not the box alone), and the mark stands there. A click on an answer's
// text brings the mark to it and picks nothing.
TEST(StudentKeys, AClickOnAnAnswerGivesItsChoiceTheKeyboard)
{
    ChoiceStudent s;
    ASSERT_TRUE(s.shown());
    TTDXMultChoice* even = s.even;
    TTDXMCControl *primeBox = s.primeBox, *evenBox = s.evenBox;
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == primeBox; }, 2000));
    const int twelve = answerAt(even, "12");
    s.choose(even, evenBox, "12");
    EXPECT_EQ(focused(), evenBox);
    EXPECT_TRUE(evenBox->GetPanel(twelve)->Checked);
    EXPECT_EQ(markedAnswer(evenBox), twelve);
    EXPECT_EQ(markedAnswer(primeBox), -1);

    const int hundred = answerAt(even, "100");
    TTDXMCAnswerPanel* answer = evenBox->GetPanel(hundred);
    clickAt(answer->View()->viewport(), QPoint(10, answer->View()->viewport()->height() / 2));
    EXPECT_EQ(focused(), evenBox);
    EXPECT_EQ(markedAnswer(evenBox), hundred);
    EXPECT_FALSE(answer->Checked);
    press(Qt::Key_Space);
    EXPECT_TRUE(answer->Checked);
}

// Of two drop-down fill-ins on one line (the red arrow points at the line, not at a box), the
// one with the keyboard shows it: its outline is doubled, as a journal's cell with the keyboard
// is, and the mark goes with Tab, Shift+Tab and a click.
TEST(StudentKeys, TheFillInWithTheKeyboardDoublesItsOutline)
{
    Student s("fill-in-essay.xml");
    auto* shape = rirtest::shownControl<TTDXFillInControl>(s.p(), QStringLiteral("shape"));
    auto* corners = rirtest::shownControl<TTDXFillInControl>(s.p(), QStringLiteral("corners"));
    ASSERT_TRUE(shape && corners);
    // The ring inside the one-pixel outline has the outline's colour.
    const auto doubled = [](TTDXFillInControl* box) {
        const QImage shown = box->grab().toImage();
        const int x = std::min(5, shown.width() / 2);
        return shown.pixel(x, 1) == shown.pixel(x, 0) && shown.pixel(x, 0) != shown.pixel(x, shown.height() / 2);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == static_cast<QWidget*>(shape); }, 2000));
    EXPECT_TRUE(doubled(shape));
    EXPECT_FALSE(doubled(corners));
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), static_cast<QWidget*>(corners));
    EXPECT_FALSE(doubled(shape));
    EXPECT_TRUE(doubled(corners));
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(doubled(shape));
    EXPECT_FALSE(doubled(corners));
    clickAt(corners->parentWidget(), corners->geometry().center());
    corners->CloseUp(false);
    EXPECT_FALSE(doubled(shape));
    EXPECT_TRUE(doubled(corners));
}

// A journal shown in a window that becomes active only afterwards (as the player's own window
// does): its first account cell has the keyboard once the window is active, and a letter typed
// opens the cell's list at the first account it begins.
TEST(StudentKeys, AJournalShownBeforeItsWindowIsActiveTakesTheKeysThere)
{
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    Student s("journal-entry.xml", QSize(882, 523), false);
    auto* grid = rirtest::shownControl<TTDXAccountingGrid>(s.p(), QStringLiteral("je"));
    ASSERT_TRUE(grid);
    s.panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.panel));
    const auto editor = [grid] { return dynamic_cast<TTDXAccountingInPlaceEdit*>(grid->InplaceEditor()); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor() && focused() == editor(); }, 2000))
        << (focused() ? focused()->metaObject()->className() : "no widget");
    EXPECT_EQ(QPoint(grid->Col(), grid->Row()), QPoint(0, 1));
    press(Qt::Key_C);
    EXPECT_TRUE(editor() && editor()->ListVisible());
}
