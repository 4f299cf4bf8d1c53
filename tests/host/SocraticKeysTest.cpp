// The keyboard around the hints of a socratic problem, with the real windows: keys go where
// the keyboard focus is, as a keyboard sends them. The bundled example, a jacket 25% off.
#include "HostTestSupport.h"

#include "host/HintChoice.h"
#include "host/RIRProblemPanel.h"
#include "objects/RIRInputField.h"
#include "platform/richview/CustomRichView.h"
#include "problem/FormHintConfirmation.h"
#include "problem/FormPopupMsg.h"
#include "problem/RIRNamedObject.h"
#include "problem/RIRProblem.h"
#include "problem/RIRStep.h"
#include "problem/RIRVariable.h"
#include "problem/TDXFramePanel.h"

#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace rir;

namespace {

QWidget* focused()
{
    return QApplication::focusWidget();
}

// Presses a key on whatever has the keyboard.
void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* target = focused() ? focused() : QApplication::activeWindow();
    ASSERT_TRUE(target);
    QTest::keyClick(target, key, mods);
}

// A key as the window system hands it over: pressed at `at` (its clock, in milliseconds), to
// whatever has the keyboard when it is delivered.
void keyAt(Qt::Key key, ulong at)
{
    QWidget* target = focused() ? focused() : QApplication::activeWindow();
    if (!target)
        return;
    const QString text = key == Qt::Key_Return ? QStringLiteral("\r") : QString();
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent e(type, key, Qt::NoModifier, text);
        e.setTimestamp(at);
        QSpontaneKeyEvent::setSpontaneous(&e);
        QCoreApplication::sendEvent(target, &e);
    }
}

// Answers the next modal window (the hint's confirmation) with Enter once it has come up.
void enterOnNextModal(int& answered)
{
    QTimer::singleShot(30, qApp, [&answered] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            QTest::keyClick(modal, Qt::Key_Return);
            ++answered;
        } else {
            enterOnNextModal(answered);
        }
    });
}

struct Student {
    TTDXProblemPanel panel;

    Student()
    {
        panel.resize(882, 600);
        panel.show();
        panel.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&panel));
        panel.OpenFile(QStringLiteral(RIR_SOURCE_DIR "/examples/socratic-sale.xml"), false, false);
    }
    TTDXProblem& p() { return *panel.Problem(); }
    int k() { return static_cast<TTDXVariable*>(p().FindObject(QStringLiteral("k")))->GetValue().toText().toInt(); }
    TTDXEqEditorField* box(const char* name)
    {
        auto* f = qobject_cast<TTDXInputField*>(p().FindObject(QString::fromLatin1(name)));
        return f ? f->Editor() : nullptr;
    }
    QPushButton* hint(const QString& caption)
    {
        for (QPushButton* b : panel.HintStrip()->Buttons())
            if (b->text() == caption && b->isVisible())
                return b;
        return nullptr;
    }
    // Types a wrong answer into the question's box and checks it with Enter; the popup that asks
    // to try again is closed with Enter. The hints are offered now.
    void answerWrong(const char* name = "saleprice", const QString& answer = QStringLiteral("4"))
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == box(name); }, 2000));
        QTest::keyClicks(focused(), answer);
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return p().OpenPopup() && p().OpenPopup()->isVisible(); }, 2000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == p().OpenPopup(); }, 2000));
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == box(name); }, 2000));
    }
    // Alt+H, then Tab to the hint, Enter on it and Enter on its confirmation.
    void chooseWithKeys(const QString& caption)
    {
        press(Qt::Key_H, Qt::AltModifier);
        ASSERT_TRUE(panel.HintStrip()->isAncestorOf(focused()));
        for (int i = 0; i < 8 && focused() != hint(caption); ++i)
            press(Qt::Key_Tab);
        ASSERT_EQ(focused(), hint(caption));
        int answered = 0;
        enterOnNextModal(answered);
        press(Qt::Key_Return);
        ASSERT_EQ(answered, 1);
    }
};

} // namespace

// After any hint the answer box takes the keyboard with the caret after the answer it shows:
// typing goes on after it (a linked hint, whose text shows in the popup first; a hint that leads
// to a step of its own, which leads back to the question).
TEST(SocraticKeys, AfterAHintTheCaretStandsAfterTheAnswer)
{
    {
        SCOPED_TRACE("a linked hint");
        Student s;
        ASSERT_NO_FATAL_FAILURE(s.answerWrong());
        ASSERT_NO_FATAL_FAILURE(s.chooseWithKeys(QStringLiteral("What is 25%?")));
        // What the points bought shows in the feedback popup, which has the keyboard.
        QPointer<QDialog> popup = s.p().OpenPopup();
        ASSERT_TRUE(popup && popup->isVisible());
        auto* message = qobject_cast<TfrmPopupMsg*>(popup.data());
        ASSERT_TRUE(message);
        EXPECT_TRUE(message->Text().contains(QStringLiteral("25% is one quarter: divide the price by 4")))
            << message->Text().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == popup; }, 2000));
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == s.box("saleprice"); }, 2000));
        QTest::keyClicks(focused(), QStringLiteral("1"));
        EXPECT_EQ(s.box("saleprice")->Text(), QStringLiteral("41"));
        press(Qt::Key_Backspace);
        press(Qt::Key_Backspace);
        EXPECT_EQ(s.box("saleprice")->Text(), QString());
    }
    {
        SCOPED_TRACE("a hint that leads to a step, which leads back to the question");
        Student s;
        ASSERT_NO_FATAL_FAILURE(s.answerWrong());
        ASSERT_NO_FATAL_FAILURE(s.chooseWithKeys(QStringLiteral("Step by step")));
        ASSERT_EQ(s.p().CurrentStep()->Name(), QStringLiteral("disc"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == s.box("discount"); }, 2000));
        QTest::keyClicks(focused(), QString::number(s.k()));
        // The right discount: its popup is closed with Enter, and the question is asked again.
        int closed = 0;
        enterOnNextModal(closed);
        press(Qt::Key_Return);
        if (QDialog* popup = s.p().OpenPopup(); popup && popup->isVisible()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == popup; }, 2000));
            press(Qt::Key_Return);
        }
        ASSERT_EQ(s.p().CurrentStep()->Name(), QStringLiteral("q"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == s.box("saleprice"); }, 2000));
        ASSERT_EQ(s.box("saleprice")->Text(), QStringLiteral("4"));
        QTest::keyClicks(focused(), QStringLiteral("1"));
        EXPECT_EQ(s.box("saleprice")->Text(), QStringLiteral("41"));
    }
}

// From the hint strip, Escape and Shift+Tab give the keyboard back to the answer box that had
// it; Tab goes round the hints and never leaves the keyboard on nothing.
TEST(SocraticKeys, EscapeAndShiftTabLeaveTheHintsForTheAnswerBox)
{
    Student s;
    ASSERT_NO_FATAL_FAILURE(s.answerWrong());
    QWidget* box = s.box("saleprice");
    const std::vector<THintButton*>& buttons = s.panel.HintStrip()->Buttons();
    ASSERT_GE(buttons.size(), 3u);
    struct Row {
        const char* what;
        std::function<void()> keys;
    };
    const Row rows[] = {
        {"Escape on the first hint", [] { press(Qt::Key_Escape); }},
        {"Shift+Tab on the first hint", [] { press(Qt::Key_Backtab, Qt::ShiftModifier); }},
        {"Escape on a later hint", [] {
             press(Qt::Key_Tab);
             press(Qt::Key_Tab);
             press(Qt::Key_Escape);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(focused(), box);
        press(Qt::Key_H, Qt::AltModifier);
        ASSERT_EQ(focused(), buttons.front());
        row.keys();
        EXPECT_EQ(focused(), box);
        // Typing goes into the box again.
        QTest::keyClicks(focused(), QStringLiteral("2"));
        press(Qt::Key_Backspace);
        EXPECT_EQ(s.box("saleprice")->Text(), QStringLiteral("4"));
    }
    // Tab goes round: from the last hint to the first.
    press(Qt::Key_H, Qt::AltModifier);
    for (size_t i = 1; i < buttons.size(); ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(focused(), buttons.back());
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), buttons.front());
}

// Before the hints show, Alt+H is nothing: no "h" in the answer box, which keeps the keyboard.
TEST(SocraticKeys, AltHBeforeTheHintsShowTypesNothing)
{
    Student s;
    QWidget* box = s.box("saleprice");
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == box; }, 2000));
    QTest::keyClicks(box, QStringLiteral("4"));
    ASSERT_TRUE(s.panel.HintStrip()->isHidden());
    press(Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(s.box("saleprice")->Text(), QStringLiteral("4"));
    EXPECT_EQ(focused(), box);
    // The letter itself is typed as ever.
    press(Qt::Key_Backspace);
    QTest::keyClicks(box, QStringLiteral("h"));
    EXPECT_EQ(s.box("saleprice")->Text(), QStringLiteral("h"));
}

// Three Enters a moment apart on a hint: the first opens the confirmation, the second answers
// OK, and the third, pressed before the hint's result had shown, goes nowhere: it neither
// checks the old answer again (a try) nor closes the hint's popup unseen. A key pressed once the
// result shows acts as ever.
TEST(SocraticKeys, KeysPressedBeforeAHintsResultShowsGoNowhere)
{
    Student s;
    ASSERT_NO_FATAL_FAILURE(s.answerWrong());
    ASSERT_EQ(s.p().Tries, 1);
    press(Qt::Key_H, Qt::AltModifier);
    press(Qt::Key_Tab);
    QPushButton* linked = s.hint(QStringLiteral("What is 25%?"));
    ASSERT_EQ(focused(), linked);
    // The hint's result takes longer to show than the gap between the keys.
    auto change = s.p().OnChange;
    bool slowed = false;
    s.p().OnChange = [change, &slowed](TTDXProblem* p) {
        if (!slowed && p->CurrentStep() && p->Tries == 0) {
            slowed = true;
            QThread::msleep(400);
        }
        if (change)
            change(p);
    };
    const ulong t0 = 5000000;
    bool confirmed = false;
    QTimer::singleShot(30, qApp, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_TRUE(qobject_cast<TfrmHintConfirmation*>(modal));
        // The third Enter waits in the window system's queue while the hint's result is made.
        QMetaObject::invokeMethod(qApp, [t0] { keyAt(Qt::Key_Return, t0 + 240); }, Qt::QueuedConnection);
        keyAt(Qt::Key_Return, t0 + 120);
        confirmed = true;
    });
    keyAt(Qt::Key_Return, t0);
    ASSERT_TRUE(confirmed);
    QTest::qWait(100);
    EXPECT_EQ(s.p().Tries, 0) << "the linked hint sets the tries back and no check followed";
    EXPECT_EQ(s.p().State(), psWaitingInput);
    QPointer<QDialog> popup = s.p().OpenPopup();
    EXPECT_TRUE(popup && popup->isVisible()) << "the hint's popup is still there to be read";
    // Enter pressed after the result showed closes the popup.
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup && QApplication::activeWindow() == popup; }, 2000));
    keyAt(Qt::Key_Return, t0 + 100000);
    EXPECT_TRUE(!popup || !popup->isVisible());
    EXPECT_EQ(s.p().Tries, 0);
}

// A linked hint: its confirmation names it by its summary, its cost and the points left, not
// its text; once bought, its text shows in the feedback popup, and the step gets its header and
// its link, which the keyboard reaches after the answer box (Ctrl+Tab) and which shows the
// text again.
TEST(SocraticKeys, ALinkedHintIsAskedForByItsSummaryAndItsLinkShowsWhatItGave)
{
    Student s;
    ASSERT_NO_FATAL_FAILURE(s.answerWrong());
    press(Qt::Key_H, Qt::AltModifier);
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), s.hint(QStringLiteral("What is 25%?")));
    QString asked;
    QTimer::singleShot(30, qApp, [&asked] {
        auto* form = qobject_cast<TfrmHintConfirmation*>(QApplication::activeModalWidget());
        ASSERT_TRUE(form);
        asked = form->TextPanel->View()->RVData().plainText().split(QRegularExpression(QStringLiteral("[\r\n\u2029]+")))
                    .join(u'\n')
                    .trimmed();
        QTest::keyClick(form, Qt::Key_Return);
    });
    press(Qt::Key_Return);
    EXPECT_EQ(asked, QStringLiteral("What is 25%?\nThis hint costs 10 points.\nYou have 100 points left."));
    EXPECT_EQ(s.p().GetRemainingPoints(), 90);
    const QString text = QStringLiteral("25% is one quarter: divide the price by 4 to get the discount.");
    const auto popupShows = [&s](const QString& what) {
        auto* popup = qobject_cast<TfrmPopupMsg*>(s.p().OpenPopup());
        return popup && popup->isVisible() && popup->Text().contains(what);
    };
    ASSERT_TRUE(popupShows(text));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == s.p().OpenPopup(); }, 2000));
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == s.box("saleprice"); }, 2000));
    // The header and the link stand in the step's text.
    TCustomRichView* view = TTDXNamedObject::FindRichView(s.box("saleprice"));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->RVData().plainText().contains(QStringLiteral("What is 25%?(10 points)")));
    // Ctrl+Tab: from the box to the link after it; Enter on the link shows the text again.
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focused(), static_cast<QWidget*>(view));
    press(Qt::Key_Return);
    EXPECT_TRUE(popupShows(text));
    EXPECT_EQ(s.p().GetRemainingPoints(), 90);
    EXPECT_EQ(s.p().Tries, 0);
}
