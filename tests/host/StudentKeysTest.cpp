// The keyboard on the student's path through the panel, with the real popups: keys go where
// the keyboard focus is, as a keyboard sends them. A right answer's popup is closed with
// Enter, and the next empty answer box has the keyboard afterwards.
#include "HostTestSupport.h"

#include "common/ShownControls.h"
#include "equation/KvEqEditor.h"
#include "host/RIRProblemPanel.h"
#include "objects/RIRAccountingGrid.h"
#include "objects/RIREssay.h"
#include "objects/RIRFillIn.h"
#include "objects/RIRInputField.h"
#include "platform/richview/RichViewEdit.h"
#include "problem/FormPopupMsg.h"
#include "problem/RIRProblem.h"
#include "problem/RIRVariable.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace rir;

namespace {

// Presses a key on whatever has the keyboard.
void press(Qt::Key key)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    ASSERT_TRUE(target);
    QTest::keyClick(target, key);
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

    explicit Student(const char* example)
    {
        panel.resize(882, 523);
        panel.show();
        panel.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&panel));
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
};

QWidget* focused()
{
    return QApplication::focusWidget();
}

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
    QTest::mouseClick(rate, Qt::LeftButton, {}, QPoint(4, rate->height() / 2));
    s.type(QStringLiteral("0.0%1").arg(s.value("r")));
    QTest::mouseClick(years, Qt::LeftButton, {}, QPoint(4, years->height() / 2));
    ASSERT_EQ(focused(), years);
    s.type(QStringLiteral("4"));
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
    Student s("journal-entry.xml");
    auto* grid = rirtest::shownControl<TTDXAccountingGrid>(s.p(), QStringLiteral("je"));
    ASSERT_TRUE(grid);
    const auto cellCentre = [grid](int col, int row) {
        return grid->CellRect(col, row).translated(grid->ClientRect().topLeft()).center();
    };
    // A wrong amount in row 1's debit, checked: "Please try again.", closed with Enter.
    clickAt(grid, cellCentre(1, 1));
    s.type(QStringLiteral("5"));
    QTest::mouseClick(s.panel.btnCheckAnswer, Qt::LeftButton);
    QWidget* popup = s.p().OpenPopup();
    ASSERT_TRUE(popup);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() && (focused() == popup || popup->isAncestorOf(focused())); }, 2000));
    press(Qt::Key_Return);
    ASSERT_EQ(s.p().OpenPopup(), nullptr);
    QApplication::processEvents();
    // One click on row 3's account: that cell is the current one and its editor shows there.
    clickAt(grid, cellCentre(0, 3));
    QApplication::processEvents();
    EXPECT_EQ(grid->Col(), 0);
    EXPECT_EQ(grid->Row(), 3);
    TKvInplaceEdit* editor = grid->InplaceEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->geometry().contains(cellCentre(0, 3)));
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
