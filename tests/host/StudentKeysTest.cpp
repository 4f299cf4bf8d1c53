// The keyboard on the student's path through the panel, with the real popups: keys go where
// the keyboard focus is, as a keyboard sends them. A right answer's popup is closed with
// Enter, and the next empty answer box has the keyboard afterwards.
#include "HostTestSupport.h"

#include "common/ShownControls.h"
#include "equation/KvEqEditor.h"
#include "host/RIRProblemPanel.h"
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

} // namespace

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
