// The player: a host that loads the control library through its entry points, hands it the
// page's parameters as a property bag, embeds its window, prints every event as a line and
// runs a small script console ("Name(args)" calls a member by name and prints the result).
#pragma once

#include "host/QuarvelInterfaces.h"
#include "platform/com/PropertyBag.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>

class QLineEdit;
class QPlainTextEdit;
class QScrollArea;

namespace rir::player {

class EventSink;
class Site;

// The console's lines, whichever road they come by (the window's console line, standard
// input): one reader with one rule. While it holds (the player starts: its first download,
// the script's lines) a line waits for the release, and so does a quit that comes after
// lines that wait (it runs after them); a quit with no line before it runs at once. After
// that every line runs as it comes, also during a wait of the control (a download, a post),
// where the control answers or refuses it as it answers a page.
class ConsoleReader {
public:
    explicit ConsoleReader(std::function<void(const QString&)> run) : m_run(std::move(run)) {}

    // A whole line (the window's console line).
    void line(const QString& text);
    // Standard input as it arrives in pieces: each whole line once its newline has come. A
    // line longer than MaxLine is refused with the reason (told through `refused`) and what
    // follows of it, up to its newline, is passed over.
    void take(const char* data, qsizetype n);
    // The end of the input ends its last line, with or without a newline.
    void finish();
    static constexpr qsizetype MaxLine = 1024 * 1024;
    std::function<void(const QString&)> refused;
    // A line that will not run because a quit came before it (it waited for the content, or
    // came after the quit): told with the line.
    std::function<void(const QString&)> notRun;

    void hold() { m_holding = true; }
    bool quitting() const { return m_quit; }
    // Whether lines wait: held for the release, not yet run by it, or behind the line that
    // runs in the piece of input they came in.
    bool linesWaiting() const { return m_holding || !m_held.isEmpty() || m_behind > 0; }
    // Told once release has run the lines that waited.
    std::function<void()> released;
    // A quit runs (a line's, a signal's): the lines still held (those after a quit line, or
    // all of them for a signal) are answered as not run, and so is every line after it.
    void quit();
    // Runs the lines that waited, in their order; later ones run as they come.
    void release();

private:
    std::function<void(const QString&)> m_run;
    QByteArray m_pending;
    bool m_skipping = false;
    bool m_holding = false;
    bool m_quit = false;
    QStringList m_held;
    qsizetype m_behind = 0; // whole lines taken in and not yet run
};

// Why a run of the player fails. Its exit status is 1 exactly when one of these holds, and 0
// otherwise: a student's choice in a window (a print dialog cancelled from the window's own
// Print button) is none of them.
struct RunFailures {
    bool startUp = false;       // the player could not start as it was asked to
    int consoleLines = 0;       // console lines (of a script, a pipe, the window's console line) that failed
    bool posts = false;         // a result could not be posted, and was not posted later
    int savedWorkNotRead = 0;   // items whose saved work could not be read (and is still not read)
    bool prints = false;        // with --print-to: a print failed, or nothing went to the file
    bool screenshot = false;    // with --screenshot: no picture saved, or no content shown
    bool content = false;       // content the control was given did not load (its error page showed, or a print
                                // printed an item's loading-error notice)
    int exitStatus() const
    {
        return startUp || consoleLines > 0 || posts || savedWorkNotRead > 0 || prints || screenshot || content ? 1 : 0;
    }
};

class PlayerHost : public QWidget {
    Q_OBJECT
public:
    explicit PlayerHost(QWidget* parent = nullptr);
    ~PlayerHost() override;

    // Loads the library and creates the control; false with the reason in error().
    bool loadControl(const QString& libraryPath, const QString& baseUrl);
    // Connects the event sink, then hands the parameters over (an empty list too). The
    // parameters the control does not take (parameterMistakes) are named in the log first.
    bool start(const com::ParamList& params);
    // What the control will not take of a page's parameters, one line each: a name it does
    // not know (compared without regard to ASCII case, as the property bag reads names), with
    // the parameter meant when the name is close to one; a member a page cannot set; a value
    // that does not convert to the parameter's type.
    static QStringList parameterMistakes(const com::ParamList& params);
    // The size the window opens at on a screen whose free area is `available`: the size the
    // panel is designed for, at most that area less the window's frame.
    static QSize openingSize(const QRect& available);
    // Answers the host events the control raises ("evt://NAME..."): NAME -> result text.
    QHash<QString, QString> EventAnswers;
    // Serves an assignment from a folder: the navigation list file's items name their problem
    // files (bare names in its folder) by "idalias". Returns the parameters that make the
    // control ask for the list and its items as host events, and, unless the parameters name an
    // objective already, show every item of the list in the navigation strip (ObjectiveId -1);
    // false when the list is unreadable.
    bool serveAssignment(const QString& listFile, com::ParamList& params);
    // The host's answer to a host event: a text, or (isFile) a file or URL to read instead.
    // `refused`, when given, receives why an item asked for is not served (empty otherwise).
    bool answerHostEvent(const QString& event, const QString& params, QString& result, bool& isFile,
                         QString* refused = nullptr);
    // The console's help: how lines are written and the control's members.
    static QString helpText();
    // The help of one member (or of click), by its name in any case; an error line for a name
    // that is none.
    static QString helpFor(const QString& name);
    // A console line that ends the player ("quit" or "exit").
    static bool isQuitLine(const QString& line);
    // Runs one console line ("help" prints the members); returns the printed answer.
    QString runLine(const QString& line);
    // Calls a member for the player's own start (nobody typed it): only a failure is printed,
    // as what the start could not do (`what`: "the assignment did not open"), and it fails the
    // start.
    void runForStart(const QString& line, const QString& what);
    // The reader of the console's lines: those typed in the window's console line, and those
    // of standard input once readStandardInput has begun. The console line takes the keyboard
    // also while the control waits for a server.
    ConsoleReader& console() { return m_reader; }
    // Reads standard input (a pipe, a terminal) into the console's reader, as it arrives. With
    // `quitAtEnd` (a run without a window, where nobody can close one) its end is a last
    // "quit": it runs once the lines before it have run and no line is under way, however long
    // their work takes. A line that waits for a result post when the input has ended (or
    // begins one after that) has closing begun under it, as a quit typed then would: the post
    // gets the closing's time rather than its tries for minutes (a server that never answers).
    void readStandardInput(bool quitAtEnd = false);
    // Releases the control (OnDestroy fires while the sink is connected) and reports whether
    // the library could now be unloaded.
    void shutDown();
    // Closing begins (a quit, a signal, the window's close): the control's post under way
    // and its posts at closing share the time of closing from now on, and a download it
    // waits for is cut. Unattended (a quit, a signal: nobody may be at the screen), the
    // control's questions, final dialogs and boxes answer at once from then on. Later calls
    // change nothing (but an unattended one after one that was not).
    void beginClosing(bool unattended = false);

    QString error() const { return m_error; }
    // A mistake of the parameters named at start (the control will not take or use one):
    // printed, and counted, for the run's exit status.
    void startMistake(const QString& line);
    // Many of them, printed at once (print of a list).
    void startMistakes(const QStringList& lines);
    bool problemLoaded() const { return m_problemLoaded; }
    // How many calls of a print member (PrintProblem, PrintFull, PrintText) failed.
    int printFailures() const { return m_printFailures; }
    // With a file to print to: how many prints went to it so far, how many were refused (the
    // file holds an earlier print of the run), and the text of the last message box answered
    // or of the last refusal. A print member that printed nothing then fails its line, with
    // the refusal's reason when its print was refused.
    std::function<int()> PrintsToFile;
    std::function<int()> PrintsRefused;
    std::function<QString()> LastDialogText;
    // Why the run fails so far; the player's exit status comes from it alone.
    RunFailures& runFailures() { return m_failures; }
    const RunFailures& runFailures() const { return m_failures; }
    // How many console lines failed (their answer was "error: ...").
    int failedLines() const { return m_failures.consoleLines; }
    // Whether a result the control posted at closing could not be sent.
    bool closingPostsFailed() const { return m_failures.posts; }
    // Why the content did not load (the control showed its error page); empty otherwise.
    QString loadError() const { return m_loadError; }
    // Every printed line also goes here (tests and the screenshot mode listen).
    std::function<void(const QString&)> OnLine;
    // The console asked to quit.
    std::function<void()> OnQuit;
    // Closing the window closes the control first, from the event loop, so that the results
    // it posts at closing reach the server while the loop runs; a close that comes during a
    // wait of the control is done once that wait has ended. OnClosed runs once the window has
    // closed.
    void closeEvent(QCloseEvent* e) override;
    std::function<void()> OnClosed;

    // Prints a line to standard output, the log and OnLine; a line longer than MaxLogLine is
    // cut to its first MaxLogLine characters and its length (logLine).
    void print(const QString& line);
    // Prints each line as print() does, all at once: standard output takes them in a few
    // writes, and the log, which keeps its last MaxLogBlocks lines, lays out only those, in
    // one insertion, however many lines come (a page of hundreds of thousands of parameters
    // the control lacks).
    void print(const QStringList& lines);
    static constexpr int MaxLogBlocks = 2000;
    static constexpr qsizetype MaxLogLine = 4000;
    static QString logLine(const QString& line);
    // After OnProblemLoaded: the load log's lines of a problem that loaded ("load log: ..."),
    // each once per load, and the reason when the content did not load.
    void noteEvent(const QString& name);
    // A learning aide the control asks the page for: the print buttons print. What they ask
    // for fails no console line (a print dialog the student cancels), unless a console line
    // (a click) asked for it.
    void learningAide(const QString& name);
    // The control asks the page to hand the homework in (its Submit Work button, once the
    // item is complete): the player, as the page, hands it in.
    void submitHomework();

protected:
    // The control's window: what it fetches (its "fetching" property) is printed as it begins.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The log keeps its height on a tall window and gives room to the control on a short one.
    void resizeEvent(QResizeEvent* e) override;

private:
    // The least size of the area that shows the control (it scrolls the rest of the control),
    // and the log's height when the window is tall enough.
    static constexpr QSize MinimumArea{160, 120};
    static constexpr int LogHeight = 110;

    void fitLog();
    void closeControlThenWindow();
    // Closes the control (its posts at closing first); false when it refused because its work
    // is still under way (never for the `last` try).
    bool closeControl(bool last);
    bool m_controlClosed = false;
    QString invoke(const QString& line);
    // A member called for the window's own buttons (not a console line): printed as a line is.
    void runForWindow(const QString& line);
    // Console lines running now (a click's work runs under its line).
    int m_linesRunning = 0;
    // While a console line's click runs: the first failure of the work it asked for.
    QString* m_clickFailure = nullptr;
    // The lines of the form's "savedWorkNotRead" said so far.
    qsizetype m_savedWorkLinesSaid = 0;
    // And of its "printItemsNotLoaded", and its "handInFailed".
    qsizetype m_printLinesSaid = 0;
    qsizetype m_handInLinesSaid = 0;
    // The console's "click NAME [ctrl]": clicks the shown button of that name or caption.
    QString click(const QString& what);
    // The failures of work the student's clicks started, as the control's window tells them.
    QStringList studentWorkFailures() const;
    // The console line that prints the test summary shown; empty when none is shown.
    QString summaryPrintLine() const;
    void printLoadLog();
    // Standard input has ended (without a window): a last "quit" runs once no line waits or
    // runs (quitIfInputEnded, asked again when a line ends, the waiting lines have run, or the
    // control begins a post).
    void quitAtEndOfInput();
    void quitIfInputEnded();
    void askQuitIfInputEnded();
    bool m_inputEnded = false;

    void* m_library = nullptr;
    com::DllCanUnloadNowFn m_canUnload = nullptr;
    com::IQuarvel* m_control = nullptr;
    com::IConnectionPoint* m_point = nullptr;
    std::uint32_t m_cookie = 0;
    EventSink* m_sink = nullptr;
    Site* m_site = nullptr;
    QScrollArea* m_area = nullptr;
    // The control's window: the area's widget until the control closes (it is taken out of
    // the area first), its closing failure read from it to the end.
    QPointer<QWidget> m_controlWindow;
    QPlainTextEdit* m_log = nullptr;
    QLineEdit* m_console = nullptr;
    ConsoleReader m_reader{[this](const QString& line) { runLine(line); }};
    QString m_error;
    QString m_assignmentList;
    QHash<int, QString> m_assignmentFiles; // the idalias of each item id, checked when asked for
    QStringList m_assignmentOrder;         // the idalias of each item in list order
    bool m_problemLoaded = false;
    int m_printFailures = 0;
    RunFailures m_failures;
    bool m_closing = false;
    bool m_closingBegun = false;
    QString m_closingFailure; // what failed before the control's closing and stayed failed
    bool m_closingUnattended = false;
    QString m_loadError;
    // Why the player refused an item the control asked for during the current call.
    QString m_refusal;
    QHash<qulonglong, qsizetype> m_loadLogPrinted; // lines of each load printed so far
};

} // namespace rir::player
