// The hint confirmation and the two server dialogs: texts, buttons, keys and results, the
// hint confirmation's size and place, and the result posting's retry loop.
#include "DisplayTestSupport.h"

#include "problem/DialogServerRetry.h"
#include "problem/DialogServerRetryFinal.h"
#include "problem/FormHintConfirmation.h"
#include "problem/RIRPopup.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace rir;
using namespace rirtest;

namespace {

// Shows the dialog without waiting, presses the key and returns the result it ended with
// (-1 when it did not end).
int resultOfKey(QDialog& dialog, Qt::Key key)
{
    int result = -1;
    QObject::connect(&dialog, &QDialog::finished, [&](int r) { result = r; });
    dialog.show();
    QTest::keyClick(&dialog, key);
    return result;
}

int resultOfClick(QDialog& dialog, QPushButton* button)
{
    int result = -1;
    QObject::connect(&dialog, &QDialog::finished, [&](int r) { result = r; });
    dialog.show();
    QTest::mouseClick(button, Qt::LeftButton);
    return result;
}

struct HintDialog : ::testing::Test {
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope{boxes};
    QWidget owner;
    TTDXProblem problem;
    HintDialog()
    {
        owner.setGeometry(100, 100, 800, 600);
        owner.show();
    }
};

} // namespace

TEST_F(HintDialog, LayoutSizeAndPlace)
{
    TfrmHintConfirmation form(&owner, 0, QStringLiteral("<text>Use 3 points?</text>"), &problem);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Hint confirmation"));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(form.WidthChars, 70);
    EXPECT_EQ(form.width(), form.CharWidth * 70);
    // One line leaves at least one line of height between the bars.
    EXPECT_GE(form.height(), 25 + 38 + form.LineHeight + 10);
    EXPECT_EQ(form.TextPanel->View()->RVData().plainText().trimmed(), QStringLiteral("Use 3 points?"));
    EXPECT_EQ(form.pnlTop->geometry(), QRect(0, 0, form.width(), 25));
    EXPECT_EQ(form.pnlBottom->geometry(), QRect(0, form.height() - 38, form.width(), 38));
    // The buttons are centred together in the bottom bar, 10 pixels apart.
    EXPECT_EQ(form.btnOK->size(), QSize(97, 25));
    EXPECT_EQ(form.btnCancel->x() - (form.btnOK->x() + 97), 10);
    EXPECT_EQ(form.btnOK->x(), (form.width() - 204) / 2);
    EXPECT_EQ(form.btnOK->y(), (38 - 25) / 2);
    // Centred over its owner.
    const QPoint ownerAt = owner.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(form.x(), ownerAt.x() + (800 - form.width()) / 2);
    EXPECT_EQ(form.y(), ownerAt.y() + (600 - form.height()) / 2);

    TfrmHintConfirmation narrow(&owner, 20, QStringLiteral("<text>x</text>"), &problem);
    EXPECT_EQ(narrow.width(), narrow.CharWidth * 20);
}

TEST_F(HintDialog, ALongTextIsCutAtTheBottomOfTheWorkArea)
{
    QString body;
    for (int i = 0; i < 80; ++i)
        body += QStringLiteral("<text>line</text>");
    boxes.setAvailableGeometry(QRect(0, 0, 1280, 700));
    TfrmHintConfirmation form(&owner, 30, body, &problem);
    // Its frame included, once the window system frames it.
    form.show();
    EXPECT_GE(form.frameGeometry().y(), 0);
    EXPECT_EQ(form.frameGeometry().bottom() + 1, 700);
}

TEST_F(HintDialog, KeysAndButtonsGiveOkOrCancel)
{
    const QString body = QStringLiteral("<text>Use a hint?</text>");
    {
        TfrmHintConfirmation form(&owner, 40, body, &problem);
        EXPECT_EQ(resultOfKey(form, Qt::Key_Return), ui::ResultOk);
    }
    {
        TfrmHintConfirmation form(&owner, 40, body, &problem);
        EXPECT_EQ(resultOfKey(form, Qt::Key_Escape), ui::ResultCancel);
    }
    {
        TfrmHintConfirmation form(&owner, 40, body, &problem);
        form.btnOK->setEnabled(false);
        EXPECT_EQ(resultOfKey(form, Qt::Key_Enter), ui::ResultCancel);
    }
    {
        TfrmHintConfirmation form(&owner, 40, body, &problem);
        EXPECT_EQ(resultOfClick(form, form.btnOK), ui::ResultOk);
    }
    {
        TfrmHintConfirmation form(&owner, 40, body, &problem);
        EXPECT_EQ(resultOfClick(form, form.btnCancel), ui::ResultCancel);
    }
}

TEST_F(HintDialog, TheProblemAsksThroughTheHintConfirmation)
{
    problem.SetDisplayPanel(&owner);
    boxes.answerDialog([](QDialog& d) {
        auto* form = qobject_cast<TfrmHintConfirmation*>(&d);
        EXPECT_TRUE(form);
        if (form) {
            EXPECT_EQ(form->WidthChars, 70);
            EXPECT_EQ(form->TextPanel->View()->RVData().plainText().trimmed(), QStringLiteral("Use 3 points?"));
        }
        return int(ui::ResultOk);
    });
    EXPECT_EQ(problem.ConfirmHint(QStringLiteral("<text>Use 3 points?</text>"), 0), ui::ResultOk);
    boxes.answerDialog(0); // closed without a button
    EXPECT_EQ(problem.ConfirmHint(QStringLiteral("<text>Again?</text>"), 0), ui::ResultCancel);
    ASSERT_EQ(boxes.dialogs().size(), 2u);
    EXPECT_EQ(boxes.dialogs()[0].title, QStringLiteral("Hint confirmation"));
}

TEST(ServerDialogs, RetryDialogTextsButtonsAndKeys)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope{boxes};
    TdlgServerRetry dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Communication Error."));
    EXPECT_EQ(dialog.size(), QSize(375, 134));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(dialog.Label1->text(),
              QStringLiteral("IMPORTANT!  Unable to contact the server.   Your answers to this question are not being saved.\r\n"
                             "\r\nPlease check your Internet connection and then click Retry to try again.\r\n"));
    EXPECT_TRUE(dialog.Label1->wordWrap());
    EXPECT_EQ(dialog.btnTryLater->text(), QStringLiteral("Try Later"));
    EXPECT_EQ(dialog.btnTryLater->geometry(), QRect(95, 100, 75, 25));
    EXPECT_EQ(dialog.btnRetry->geometry(), QRect(199, 100, 75, 25));
    EXPECT_TRUE(dialog.btnRetry->isDefault());
    EXPECT_EQ(dialog.pos(), QPoint((1280 - 375) / 2, (1024 - 134) / 2));

    // Enter and Escape both retry.
    EXPECT_EQ(resultOfKey(dialog, Qt::Key_Escape), ui::ResultRetry);
    TdlgServerRetry enter;
    EXPECT_EQ(resultOfKey(enter, Qt::Key_Return), ui::ResultRetry);
    TdlgServerRetry later;
    EXPECT_EQ(resultOfClick(later, later.btnTryLater), ui::ResultCancel);
    TdlgServerRetry retry;
    EXPECT_EQ(resultOfClick(retry, retry.btnRetry), ui::ResultRetry);
}

TEST(ServerDialogs, FinalDialogTextAndClose)
{
    TdlgServerRetryFinal dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Communication Error."));
    EXPECT_EQ(dialog.size(), QSize(450, 223));
    const QStringList lines = dialog.Label1->text().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0], QStringLiteral("CLOSE ASSIGNMENT"));
    EXPECT_EQ(lines[4], QStringLiteral("To continue, you need to close your assignment and log in again. To do so:"));
    EXPECT_EQ(lines[6], QStringLiteral("  -  Close all your browser windows."));
    EXPECT_EQ(lines[8], QStringLiteral("  -  If you still cannot access the assignment, restart your machine and try again later."));
    EXPECT_TRUE(lines[9].isEmpty());
    EXPECT_EQ(dialog.btnClose->geometry(), QRect(175, 188, 75, 25));
    EXPECT_EQ(resultOfKey(dialog, Qt::Key_Escape), ui::ResultCancel);
    // Close is the only way on: it has the keyboard, and Enter takes it.
    TdlgServerRetryFinal enter;
    EXPECT_TRUE(enter.btnClose->isDefault());
    EXPECT_EQ(resultOfKey(enter, Qt::Key_Return), ui::ResultCancel);
    TdlgServerRetryFinal closed;
    EXPECT_EQ(resultOfClick(closed, closed.btnClose), ui::ResultCancel);
}

TEST(ServerDialogs, PostingRetriesAsTheStudentChooses)
{
    struct Case {
        const char* name;
        std::vector<bool> replies;   // what each try of the server gives
        std::vector<int> answers;    // the student's answers to the retry dialog
        int maxTries;
        bool posted;
        int tries;
        QStringList shown;           // the dialogs shown, by object name
    };
    const QString ask = QStringLiteral("dlgServerRetry");
    const QString last = QStringLiteral("dlgServerRetryFinal");
    const Case cases[] = {
        {"first try", {true}, {}, 3, true, 1, {}},
        {"retry then success", {false, true}, {ui::ResultRetry}, 3, true, 2, {ask}},
        {"try later", {false}, {ui::ResultCancel}, 3, false, 1, {ask}},
        {"all tries fail", {false, false, false}, {ui::ResultRetry, ui::ResultRetry}, 3, false, 3, {ask, ask, last}},
        {"one try only", {false}, {}, 0, false, 1, {last}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ScriptedUiService boxes;
        ui::ScopedUiService scope{boxes};
        for (int a : c.answers)
            boxes.answerDialog(a);
        boxes.answerDialog(ui::ResultCancel); // the final dialog's answer, if asked
        int tries = 0;
        const bool posted = PostWithServerRetry([&] { return c.replies[size_t(tries++)]; }, c.maxTries);
        EXPECT_EQ(posted, c.posted);
        EXPECT_EQ(tries, c.tries);
        QStringList shown;
        for (const auto& d : boxes.dialogs())
            shown << d.objectName;
        EXPECT_EQ(shown, c.shown);
    }
}
