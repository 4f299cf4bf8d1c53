// The user-interface service: the current instance, the scripted one tests use, and the Qt one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "platform/Exception.h"
#include "platform/ui/QtUiService.h"
#include "platform/ui/ScriptedUiService.h"

using namespace rir::ui;

namespace {

// Runs `act` on the first visible widget of type W once it shows up (a modal loop is running).
template <typename W>
void whenShown(std::function<void(W*)> act)
{
    // Polls every 5 ms instead of waiting once, because the widget only appears after the caller
    // has entered a blocking modal loop; the timer has to be started before that call, and its
    // ticks are handled inside that loop.
    auto* timer = new QTimer;
    timer->setInterval(5);
    // Captures the timer and the action by value, so they outlive this function's frame. The
    // action runs later, from inside the modal loop.
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* t = qobject_cast<W*>(w); t && t->isVisible()) {
                // Stops the timer before running the action, so a tick during the action cannot
                // run it a second time. It uses deleteLater because the timer is still emitting
                // its own timeout here.
                timer->stop();
                timer->deleteLater();
                act(t);
                return;
            }
        }
    });
    timer->start();
}

} // namespace

TEST(UiService, CurrentInstanceIsQtUntilOneIsInstalled)
{
    // Before any scope installs a service, the current service is the Qt one.
    EXPECT_NE(dynamic_cast<QtUiService*>(&UiService::current()), nullptr);
    ScriptedUiService outer, inner;
    {
        // Scopes nest like a stack: each one restores the service it found when it ends, so
        // leaving the inner scope brings back the outer one.
        ScopedUiService a(outer);
        EXPECT_EQ(&UiService::current(), &outer);
        {
            ScopedUiService b(inner);
            EXPECT_EQ(&UiService::current(), &inner);
        }
        EXPECT_EQ(&UiService::current(), &outer);
    }
    EXPECT_NE(dynamic_cast<QtUiService*>(&UiService::current()), nullptr);
}

TEST(UiService, ButtonsAndTheirResults)
{
    struct Row {
        MessageButtons buttons;
        QList<DialogResult> results;
        DialogResult onClose;
    };
    // A close gives Cancel where Cancel is offered; AbortRetryIgnore has no Cancel, so a close
    // gives Abort.
    const std::vector<Row> rows{
        {MessageButtons::Ok, {ResultOk}, ResultOk},
        {MessageButtons::OkCancel, {ResultOk, ResultCancel}, ResultCancel},
        {MessageButtons::YesNo, {ResultYes, ResultNo}, ResultNo},
        {MessageButtons::YesNoCancel, {ResultYes, ResultNo, ResultCancel}, ResultCancel},
        {MessageButtons::RetryCancel, {ResultRetry, ResultCancel}, ResultCancel},
        {MessageButtons::AbortRetryIgnore, {ResultAbort, ResultRetry, ResultIgnore}, ResultAbort},
        {MessageButtons::YesCancel, {ResultYes, ResultCancel}, ResultCancel},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(buttonResults(row.buttons), row.results);
        EXPECT_EQ(closeResult(row.buttons), row.onClose);
    }
    // These are the integer values of the result codes, so code that handles results as plain ints
    // sees these same numbers.
    EXPECT_EQ(int(ResultOk), 1);
    EXPECT_EQ(int(ResultCancel), 2);
    EXPECT_EQ(int(ResultRetry), 4);
    EXPECT_EQ(int(ResultYes), 6);
    EXPECT_EQ(int(ResultNo), 7);
}

TEST(ScriptedUiService, RecordsWhatWasShownAndAnswersFromTheQueue)
{
    ScriptedUiService ui;
    ScopedUiService scope(ui);
    // Answers are queued and used in order by the next messages that need one. The first confirm
    // takes No, so it returns false; the retry box takes Cancel.
    ui.answer(ResultNo);
    ui.answer(ResultCancel);

    EXPECT_FALSE(UiService::current().confirm(QStringLiteral("Submit?")));
    EXPECT_EQ(UiService::current().messageBox(QStringLiteral("Retry?"), QStringLiteral("Server"), MessageType::Warning,
                                              MessageButtons::RetryCancel),
              ResultCancel);
    // These three boxes offer only OK, and they are recorded with ResultOk after the queue has run
    // dry.
    UiService::current().showError(QStringLiteral("Error opening DTD file: x.dtd\r\nmissing"));
    UiService::current().showWarning(QStringLiteral("w"));
    UiService::current().showInformation(QStringLiteral("i"));
    EXPECT_TRUE(UiService::current().confirm(QStringLiteral("Again?"))); // unanswered: the first button

    struct Expected {
        QString caption;
        QString text;
        MessageType type;
        MessageButtons buttons;
        DialogResult result;
    };
    // When no caption is given, the kind of message sets one: Confirm, Error, Warning or
    // Information. The messageBox call passes its own caption, "Server".
    const std::vector<Expected> expected{
        {QStringLiteral("Confirm"), QStringLiteral("Submit?"), MessageType::Confirmation, MessageButtons::YesNo, ResultNo},
        {QStringLiteral("Server"), QStringLiteral("Retry?"), MessageType::Warning, MessageButtons::RetryCancel, ResultCancel},
        {QStringLiteral("Error"), QStringLiteral("Error opening DTD file: x.dtd\r\nmissing"), MessageType::Error,
         MessageButtons::Ok, ResultOk},
        {QStringLiteral("Warning"), QStringLiteral("w"), MessageType::Warning, MessageButtons::Ok, ResultOk},
        {QStringLiteral("Information"), QStringLiteral("i"), MessageType::Information, MessageButtons::Ok, ResultOk},
        {QStringLiteral("Confirm"), QStringLiteral("Again?"), MessageType::Confirmation, MessageButtons::YesNo, ResultYes},
    };
    ASSERT_EQ(ui.messages().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& m = ui.messages()[i];
        EXPECT_EQ(m.caption, expected[i].caption) << i;
        EXPECT_EQ(m.text, expected[i].text) << i;
        EXPECT_EQ(m.type, expected[i].type) << i;
        EXPECT_EQ(m.buttons, expected[i].buttons) << i;
        EXPECT_EQ(m.result, expected[i].result) << i;
    }
    EXPECT_EQ(ui.messageTexts().size(), 6);
    // Both queued answers were used by the first two messages, so none is left.
    EXPECT_EQ(ui.pendingAnswers(), 0);
    ui.clearRecords();
    EXPECT_TRUE(ui.messages().empty());
}

TEST(ScriptedUiService, WrongOrMissingAnswersRaise)
{
    ScriptedUiService ui;
    // Yes is not among the buttons of a message that only has OK, so the mismatch raises.
    ui.answer(ResultYes);
    EXPECT_THROW(ui.showMessage(QStringLiteral("only OK")), rir::Exception);
    // In strict mode, a message or dialog with nothing queued raises instead of falling back to a
    // default.
    ui.setStrict(true);
    EXPECT_THROW(ui.showMessage(QStringLiteral("unexpected")), rir::Exception);
    QDialog d;
    EXPECT_THROW(ui.execDialog(d), rir::Exception);
    // The two refused messages still count as shown; the refused dialog is not among the messages.
    EXPECT_EQ(ui.messages().size(), 2u);
}

TEST(ScriptedUiService, DialogsAreDrivenByScripts)
{
    ScriptedUiService ui;
    ScopedUiService scope(ui);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Hint"));
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("answer"));
    int finished = -1;
    QObject::connect(&dialog, &QDialog::finished, [&](int r) { finished = r; });

    // A scripted answer can change the dialog before it returns its code. That code then becomes
    // dialog.result() and is sent through finished, as a real done() would.
    ui.answerDialog([](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("answer"))->setText(QStringLiteral("42"));
        return 123;
    });
    ui.answerDialog(QDialog::Accepted);
    EXPECT_EQ(UiService::current().execDialog(dialog), 123);
    EXPECT_EQ(edit->text(), "42");
    EXPECT_EQ(dialog.result(), 123);
    EXPECT_EQ(finished, 123);
    EXPECT_EQ(UiService::current().execDialog(dialog), QDialog::Accepted);
    // With the queue empty and strict mode off, a dialog ends as Rejected, and it is still
    // recorded.
    EXPECT_EQ(UiService::current().execDialog(dialog), QDialog::Rejected); // queue empty
    ASSERT_EQ(ui.dialogs().size(), 3u);
    EXPECT_EQ(ui.dialogs()[0].title, "Hint");
    EXPECT_EQ(ui.dialogs()[0].result, 123);
}

TEST(ScriptedUiService, ClipboardScreenAndDelays)
{
    ScriptedUiService ui;
    ui.setClipboardText(QStringLiteral("copied"));
    EXPECT_EQ(ui.clipboardText(), "copied");
    ui.setAvailableGeometry(QRect(0, 0, 800, 560));
    EXPECT_EQ(ui.availableGeometry(QPoint(5, 5)), QRect(0, 0, 800, 560));
    // The screen size was never set, so it keeps its default of 1280 by 1024.
    EXPECT_EQ(ui.screenGeometry().size(), QSize(1280, 1024));

    bool ran = false;
    // A queued call runs only when events are processed, so ran turning true shows that delay()
    // runs the event loop. The delays are also recorded in the order asked.
    QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
    ui.delay(250);
    ui.delay(10);
    EXPECT_TRUE(ran); // events are handled during a delay
    EXPECT_EQ(ui.delays(), (std::vector<int>{250, 10}));
}

TEST(QtUiService, MessageBoxButtonsGiveTheirResults)
{
    QtUiService ui;
    struct Row {
        MessageButtons buttons;
        QMessageBox::StandardButton click; // NoButton: close with Escape
        DialogResult expected;
        QString caption;
    };
    const std::vector<Row> rows{
        {MessageButtons::YesNoCancel, QMessageBox::No, ResultNo, QStringLiteral("Confirm")},
        {MessageButtons::OkCancel, QMessageBox::Ok, ResultOk, QStringLiteral("Confirm")},
        {MessageButtons::OkCancel, QMessageBox::NoButton, ResultCancel, QStringLiteral("Confirm")},
        {MessageButtons::AbortRetryIgnore, QMessageBox::Ignore, ResultIgnore, QStringLiteral("Confirm")},
    };
    for (const Row& row : rows) {
        QString seenTitle, seenText;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        // Armed before messageBox blocks; it fires inside the box's modal loop, while row and the
        // locals it captures by reference are still alive.
        whenShown<QMessageBox>([&](QMessageBox* box) {
            seenTitle = box->windowTitle();
            seenText = box->text();
            seenIcon = box->icon();
            // reject() stands in for Escape, so the row expects the close result of its buttons:
            // Cancel for OkCancel.
            if (row.click == QMessageBox::NoButton)
                box->reject();
            else
                box->button(row.click)->click();
        });
        EXPECT_EQ(ui.messageBox(QStringLiteral("Proceed?"), QString(), MessageType::Confirmation, row.buttons),
                  row.expected);
        EXPECT_EQ(seenTitle, row.caption);
        EXPECT_EQ(seenText, "Proceed?");
        EXPECT_EQ(seenIcon, QMessageBox::Question);
    }
}

TEST(QtUiService, DialogsClipboardScreenAndDelay)
{
    QtUiService ui;
    QDialog dialog;
    // The code given to done() comes back from execDialog unchanged.
    whenShown<QDialog>([](QDialog* d) { d->done(123); });
    EXPECT_EQ(ui.execDialog(dialog), 123);

    ui.setClipboardText(QStringLiteral("from the service"));
    EXPECT_EQ(ui.clipboardText(), "from the service");

    EXPECT_FALSE(ui.screenGeometry().isEmpty());
    EXPECT_FALSE(ui.availableGeometry(QPoint(10, 10)).isEmpty());

    bool fired = false;
    // The 1 ms timer can only fire if delay(100) keeps events flowing.
    QTimer::singleShot(1, [&] { fired = true; });
    ui.delay(100);
    EXPECT_TRUE(fired);
}

// A window of an owner whose boxes come to be answered at once closes without an answer (not
// through the dialog's own close, which a retry question takes for Retry), and later boxes and
// dialogs of that owner answer at once as if closed, without showing; those of another owner
// (one open below it too) still wait for their answer. While a box is up it counts as a loop
// of its owner, and of no other.
TEST(QtUiService, AnOwnersWindowsAnswerAtOnceOnceNobodyIsThere)
{
    // A dialog whose close button means "try again".
    class CloseMeansRetry : public QDialog {
    public:
        using QDialog::QDialog;
        // Closing through reject() here would give ResultRetry, so a Rejected result shows the
        // window was ended some other way.
        void reject() override { done(ResultRetry); }
    };
    QtUiService ui;
    QWidget owner;
    QWidget other;
    QWidget unrelated;
    QWidget child(&owner);
    // question lies inside owner through child, so owner's marks apply to it.
    CloseMeansRetry question(&child);
    // Another owner's window, open below the question.
    QDialog elsewhere(&other);
    // Runs `act` once `w` shows.
    const auto whenVisible = [](QWidget* w, std::function<void()> act) {
        // Parented to w, so the timer goes away with w even if w never shows.
        auto* timer = new QTimer(w);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, w, act] {
            if (!w->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            act();
        });
        timer->start();
    };
    // A window left open would wait for a person: it ends with a code of its own instead, a
    // failure of this test rather than a test that never ends.
    constexpr int LeftOpen = 42;
    bool counted = false;
    bool unrelatedCounted = true;
    int questionResult = -1;
    bool elsewhereStaysOpen = false;
    // elsewhere is run first (below). Once it shows, the question is run nested inside its loop,
    // so another owner's window is open below the question.
    whenVisible(&elsewhere, [&] {
        whenVisible(&question, [&] {
            // Checked while the question is up: it counts as a loop of owner, which is its
            // parent's parent, and not of an unrelated widget.
            counted = NestedLoop::runningFor(&owner);
            unrelatedCounted = NestedLoop::runningFor(&unrelated);
            // Marking owner closes the open question, which is expected to return Rejected.
            NestedLoop::answerAtOnce(&owner);
            // Safety net: if the question is still open after 3 s, it ends with LeftOpen, so the
            // test fails instead of hanging.
            QTimer::singleShot(3000, &question, [&question] {
                if (question.isVisible())
                    question.done(LeftOpen);
            });
        });
        questionResult = ui.execDialog(question);
        // Answering owner's windows must leave the other owner's dialog open.
        elsewhereStaysOpen = elsewhere.isVisible();
        elsewhere.done(QDialog::Accepted);
    });
    EXPECT_EQ(ui.execDialog(elsewhere), QDialog::Accepted);
    EXPECT_EQ(questionResult, QDialog::Rejected);
    EXPECT_TRUE(elsewhereStaysOpen);
    EXPECT_TRUE(counted);
    EXPECT_FALSE(unrelatedCounted);
    EXPECT_FALSE(NestedLoop::runningFor(&owner));
    // The mark stays on owner after its loop ends, and it covers owner's descendants such as
    // child. It does not reach other.
    EXPECT_TRUE(NestedLoop::unattended(&child));
    EXPECT_FALSE(NestedLoop::unattended(&other));

    // Later ones answer at once, without showing; another owner's box still asks. A box shown
    // is answered Yes where it has Yes, else closed.
    int shown = 0;
    const auto answer = [&shown](QMessageBox* box) {
        ++shown;
        if (QAbstractButton* yes = box->button(QMessageBox::Yes))
            yes->click();
        else
            box->reject();
    };
    // Armed before the box for child. That box is answered at once, without showing, with the
    // close result of RetryCancel, so the timer stays armed for the next box.
    whenShown<QMessageBox>(answer);
    EXPECT_EQ(ui.messageBox(QStringLiteral("Retry?"), QString(), MessageType::Warning, MessageButtons::RetryCancel,
                            &child),
              ResultCancel);
    const int shownBefore = shown;
    EXPECT_EQ(shownBefore, 0);
    // Re-arms only if the first box did show and used up the timer, so the next box cannot wait
    // forever.
    if (shownBefore > 0)
        whenShown<QMessageBox>(answer);
    // The box for other still shows; the armed timer clicks its Yes, so shown rises by exactly
    // one.
    EXPECT_EQ(ui.messageBox(QStringLiteral("Sure?"), QString(), MessageType::Confirmation, MessageButtons::YesNo, &other),
              ResultYes);
    EXPECT_EQ(shown, shownBefore + 1);
}
