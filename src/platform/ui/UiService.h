// The user-interface service: every message box, modal dialog, clipboard access, screen
// query and animation delay of the system goes through the process-wide current instance,
// so that tests can install a scripted one (ScriptedUiService.h) that answers without a person.
// The default instance is the Qt one (QtUiService.h).
#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QMargins>
#include <QRect>
#include <QString>

class QDialog;
class QWidget;

namespace rir::ui {

enum class MessageType { Information, Warning, Error, Confirmation, Plain };

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore, YesCancel };

// The results of boxes and modal dialogs, with the platform's numbers (a modal dialog may also
// end with a number of its own, such as 123).
enum DialogResult : int { ResultNone = 0, ResultOk = 1, ResultCancel = 2, ResultAbort = 3, ResultRetry = 4,
                          ResultIgnore = 5, ResultYes = 6, ResultNo = 7 };

// The buttons of a box in the order they are shown; the first is the default.
QList<DialogResult> buttonResults(MessageButtons buttons);
// The result of closing a box without a button (Escape, the window's close button).
DialogResult closeResult(MessageButtons buttons);
// The caption a box gets when none is given: "Information", "Warning", "Error", "Confirm", or
// the application's name for a plain box.
QString standardCaption(MessageType type);
// The top left corner at which a window of `size`, wanted with its top left corner at `at`,
// stands whole on the screen's work area `work`: moved in as little as it takes. A window wider
// or taller than the area starts at its left or top edge.
QPoint keptOnScreen(QPoint at, QSize size, const QRect& work);
// Makes the window `window` stand whole on the work area of the screen at `at` with its frame
// (windowFrame with `owner`): no larger than that area (a window that holds more scrolls it
// within), its frame's top left corner at `at` or moved in as little as it takes.
void fitOnScreen(QWidget* window, QPoint at, const QWidget* owner);
// The frame the window system puts round the window `window`: as it framed it once shown;
// before, none for a frameless window, else as it frames the window of `owner` (a window
// manager frames its windows alike), none without one.
QMargins windowFrame(const QWidget* window, const QWidget* owner);
// The part of `w` its window shows, on the screen (a panel scrolled in its window shows only
// part of itself); all of it while nothing of it shows.
QRect shownPart(const QWidget& w);
// Every scroll area round `w` up to its window (a host's area round the whole control too)
// scrolls to show it, the innermost first.
void showInScrollAreas(QWidget* w);

class UiService {
public:
    virtual ~UiService();

    // The instance in use: the one set last, or the Qt one.
    static UiService& current();
    // Installs an instance (not owned); nullptr goes back to the Qt one. Returns the previous
    // instance set (nullptr when it was the Qt one).
    static UiService* setCurrent(UiService* service);

    // A modal message box. An empty caption takes standardCaption(type). Returns the button's result.
    DialogResult messageBox(const QString& text, const QString& caption, MessageType type, MessageButtons buttons,
                            QWidget* parent = nullptr);
    // How many message boxes have closed on this thread so far (answered by the student or at
    // once): work that finds the count grown had a box up meanwhile, which had the keyboard.
    static quint64 boxesClosed();
    // Runs a dialog modally and returns its result code (QDialog::Accepted 1, Rejected 0, or done(n)).
    int execDialog(QDialog& dialog);

    virtual QString clipboardText() = 0;
    virtual void setClipboardText(const QString& text) = 0;
    // Puts a picture on the clipboard.
    virtual void setClipboardImage(const QImage& image) = 0;
    // Puts text on the clipboard together with a form of the same content that only this
    // program reads (a private MIME type): other programs paste the text.
    virtual void setClipboardData(const QString& text, const QString& mimeType, const QByteArray& data) = 0;
    // The data of that type on the clipboard; empty when it holds none (text put there by
    // another program, or by this one without that form).
    virtual QByteArray clipboardData(const QString& mimeType) = 0;
    // Asks for the name of a file to write ("GIF Image|*.gif" style filter, extension added
    // when the name has none); empty when the user cancels.
    QString saveFileName(const QString& title, const QString& filter, const QString& defaultSuffix,
                         QWidget* parent = nullptr);

    // The whole screen, and the part not taken by task bars, of the screen holding the point.
    virtual QRect screenGeometry(const QPoint& at = QPoint()) = 0;
    virtual QRect availableGeometry(const QPoint& at = QPoint()) = 0;

    // Waits the given time while events go on being handled (animation steps).
    void delay(int milliseconds);
    // Handles the events that are pending now (a progress window's Cancel between steps of
    // work, a cursor shown before long work), for work on behalf of `owner`.
    void processPendingEvents(const QObject* owner = nullptr);
    // Waits the given time inside work that holds what it works on (a frame of an animation),
    // for `owner`, while the events that are not the student's input go on being handled: the
    // host's console and signals, timers, network replies. The student's keys and clicks wait
    // until the work is over.
    void pauseWork(int milliseconds, const QObject* owner = nullptr);

    // Opens a web page in the user's browser (callers pass only http and https addresses).
    virtual void openUrl(const QString& url) = 0;

    // Shortcuts over messageBox.
    void showMessage(const QString& text, QWidget* parent = nullptr);      // plain, OK
    void showInformation(const QString& text, QWidget* parent = nullptr);  // information, OK
    void showWarning(const QString& text, QWidget* parent = nullptr);      // warning, OK
    void showError(const QString& text, QWidget* parent = nullptr);        // error, OK
    bool confirm(const QString& text, QWidget* parent = nullptr);          // confirmation, Yes/No: true for Yes

protected:
    // What the public calls above run, each inside a NestedLoop of its owner (the parent, the
    // dialog's parent): a service shows, asks and waits here.
    virtual DialogResult showMessageBox(const QString& text, const QString& caption, MessageType type,
                                        MessageButtons buttons, QWidget* parent) = 0;
    virtual int runDialog(QDialog& dialog) = 0;
    virtual QString askSaveFileName(const QString& title, const QString& filter, const QString& defaultSuffix,
                                    QWidget* parent) = 0;
    virtual void runDelay(int milliseconds) = 0;
};

// A loop that runs events inside a caller: a modal dialog or box, a file question, an
// animation's pause, pending events handled in the middle of work. While one runs, the caller
// and everything it works on are on the stack below it: nothing may free or replace them
// until the loop is over. Every such loop of the system runs inside one of these (the user
// interface service opens them for its boxes, dialogs and pauses; a network wait counts its
// own depth).
//
// A loop belongs to its owner (the dialog's parent, the widget the work is for) and so to
// every object the owner lies in. A loop given no owner belongs to the control whose code
// opened it (the innermost on the stack, ControlCode.h); one opened where no control's code
// runs belongs to every object.
class NestedLoop {
public:
    explicit NestedLoop(const QObject* owner = nullptr);
    ~NestedLoop();
    NestedLoop(const NestedLoop&) = delete;
    NestedLoop& operator=(const NestedLoop&) = delete;

    // Loops running on this thread.
    static int depth();
    // Whether a loop that belongs to `object` runs on this thread.
    static bool runningFor(const QObject* object);
    // The event-loop level the outermost loop that belongs to `object` began at; -1 when none runs.
    static int outerLevelFor(const QObject* object);
    // The event-loop level the outermost loop of an owner known and outside `object` (another
    // control's box or dialog) began at; -1 when none runs.
    static int outerLevelOfOthers(const QObject* object);
    // The owner of the innermost loop that shows `window`; none when no loop shows it or its
    // owner is not known.
    static const QObject* ownerOfWindow(const QWidget* window);

    // Whether boxes and dialogs that belong to `object` are answered at once, without waiting
    // for a person (its closing was asked for by a program or a signal: nobody may be there).
    static bool unattended(const QObject* object);
    // From now on the boxes and dialogs of `root` (and of no known owner) answer at once as if
    // closed without a button (a question: its cancel; Retry questions: Try Later), and those
    // open now close so. Lasts while `root` lives.
    static void answerAtOnce(const QObject* root);
    // How many boxes and dialogs of `root` its closing has answered or closed without the
    // student so far, and the last of them in words ("the window \"Print\""); a call that finds
    // the count grown while it ran did not get the student's answer.
    static quint64 answeredAtOnce(const QObject* root);
    static QString lastAnsweredAtOnce(const QObject* root);

    // The window the innermost loop shows (its dialog or box): closed without an answer when
    // its owner's boxes come to be answered at once.
    static void showing(QWidget* window);

private:
    QPointer<const QObject> m_owner;
    bool m_owned;
    QPointer<QWidget> m_window;
    int m_level;
};

// Installs a service for the lifetime of the object (tests), then puts the previous one back.
class ScopedUiService {
public:
    explicit ScopedUiService(UiService& service) : m_previous(UiService::setCurrent(&service)) {}
    ~ScopedUiService() { UiService::setCurrent(m_previous); }
    ScopedUiService(const ScopedUiService&) = delete;
    ScopedUiService& operator=(const ScopedUiService&) = delete;

private:
    UiService* m_previous;
};

// The keyboard across a print and its dialogs: made before they open, it gives the keyboard
// back to the widget that had it once they have closed (confirmed or cancelled), unless that
// widget went or was hidden meanwhile.
class KeyboardComesBack {
public:
    KeyboardComesBack();
    ~KeyboardComesBack();
    KeyboardComesBack(const KeyboardComesBack&) = delete;
    KeyboardComesBack& operator=(const KeyboardComesBack&) = delete;

private:
    QPointer<QWidget> m_widget;
};

} // namespace rir::ui
