// The form a control instance is inside its host: it holds the problem panel, keeps the
// host's configuration, brings content in (a Source or a host event, fetched into temporary
// files), builds the server URLs results and items go to, and runs the 200 ms timer that
// drives the test clock.
#pragma once

#include "host/RIRProblemPanelBase.h"
#include "host/ResultExchange.h"
#include "host/ResultFields.h"
#include "problem/ContentOrigin.h"
#include "platform/net/BindHost.h"

#include <QPointer>
#include <QStringList>
#include <QHash>
#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QTimer;

namespace rir {

class TURL_Loader;
struct TNavigationList;
namespace net {
class NetworkSession;
}

// The form is the control reference its problems get: their server clients bind through the
// page the form has at the time of each request.
class TPlayerActiveForm : public QWidget, public net::BindHostSource {
    Q_OBJECT
public:
    // Tries of a navigation-list load before giving up.
    static constexpr int ServerTries = 3;
    // Prefix of every temporary file of fetched content.
    static QString TempPrefix() { return QStringLiteral("rir"); }

    using PanelFactory = std::function<TTDXProblemPanelBase*()>;

    // Makes the loader, the timer (running from now) and, through the factory, the panel,
    // which it binds. Without a panel it raises "Problem panel has not been created properly.".
    explicit TPlayerActiveForm(QWidget* owner = nullptr, PanelFactory panelFactory = {});
    ~TPlayerActiveForm() override;

    TTDXProblemPanelBase* Panel() const { return m_panel; }
    TURL_Loader* Loader() const { return m_loader; }

    // ---- host properties ----
    QString Source, SubmitURL, ServerParams, GetResultsURL;
    bool ShowSubmitResult = false;
    bool PreviewTestItem = false;
    QString GetNavigationListURL, GetExerciseURL, GetPrintQuestionHeaderURL;
    int SectionId = -1;
    QString Cookies, EmailGraphURL, GradeEssayURL;
    bool EventMode = false;
    // Seconds a download may take; 0 or less counts as 60.
    int NetworkTimeout = 60;
    // When above 0, the time-out of every exchange in milliseconds instead (settings for
    // hosts on fast local networks, and tests).
    int NetworkTimeoutMs = 0;
    // The one-byte key test posts are scrambled with, shared with the course server: the
    // value "postkey" of the players' settings key (0 to 255), DefaultScrambleKey when none
    // is set; a negative value there (-1 here) sends test posts as plain form text.
    // Scrambling keeps the server's wire format; it protects nothing.
    int ScrambleKey = ReadScrambleKey();
    static constexpr int DefaultScrambleKey = 0x5A;
    static int ReadScrambleKey();
    // Why the last post that failed after its tries failed (or was refused), in words, with
    // the result it carried ("The result of item 2 could not be posted to ...: ...").
    QString LastPostError;
    // Why the last result asked for was not posted although nothing failed (the saved work it
    // would replace was never read); cleared by the caller that asks.
    QString LastPostSkipped;
    // Whether the last hand-in (or out-of-time hand-in) failed to reach the server.
    bool LastHandInFailed = false;
    // A hand-in that waited for its turn has run: why it handed nothing in (empty when it was
    // handed in). The control answers the calls that asked for it there, and says whether
    // there were any; one no call asked for reports itself (HandInWithoutCallFailed).
    std::function<bool(const QString& failure)> OnHeldHandInDone;
    // A hand-in no call asked for (the clock's when the time is up) failed: said in a line of
    // its own (the log, and the form's "handInFailed" property the host reads), never by
    // another call. The control's closing fails with it while no later hand-in was made.
    void HandInWithoutCallFailed(const QString& reason);
    // The failure of such a hand-in while it is the last hand-in's; empty otherwise.
    QString HandInWithoutCallStillFailed() const;
    // How many calls of the control's members are on the stack; a result post that fails while
    // none is (a key, a click of the student's) has no call to fail.
    int MemberCalls = 0;
    // Work a key or click of the student's started, no call asking for it, failed (a move that
    // stopped at a post, a hand-in that handed nothing in): the host reads the lines so far in
    // the form's "studentWorkFailed" property (the player's console answers a click with them).
    void StudentWorkFailed(const QString& line);
    // The results whose post failed where no call asked for it, and not posted since, each with
    // the reason: the student was told, and the closing posts them again; one its own try
    // could not send either fails the control's closing with that try's reason (the host's run
    // ends as failed). No later call fails for them.
    QMap<QString, QString> UnpostedResults;
    // The first of them that the closing tried and could not send either, with the closing's
    // own reason; empty when it sent them all (or tried none).
    QString UnpostedAfterClosing() const;
    // The time the posts at closing get together, the post under way when closing begins
    // included.
    int ClosingPostBudgetMs = 15000;
    // Closing: from now on every post shares the closing budget, and the post under way is
    // cut when it is spent.
    void BeginClosing();
    // Closing when nobody may be there to answer (a signal, a program's quit, the host's
    // Close): besides BeginClosing, every retry question, final dialog and box of the form
    // answers at once as if closed (Try Later), what could not be sent is named in the log,
    // and those open now close.
    void BeginClosingUnattended();
    // Whether a result posted at closing (or cut short by closing) could not be sent; the
    // student was told which.
    bool ClosingPostsFailed() const { return !m_notSentAtClosing.isEmpty(); }
    // The one exchange with the course server at a time.
    TResultExchange& ResultExchange() const { return *m_exchange; }
    // How many result posts failed or were refused so far: a member compares the count
    // before and after its work to tell whether a failed post stopped it.
    quint64 PostFailures() const;
    // Why a store since PostFailures() was `failures` and HandedInReplies `handedIn` did not
    // reach the server (a failed post, or one the server refused as handed in), in the log's
    // words naming the item; empty when none failed.
    QString NotStoredSince(quint64 failures, quint64 handedIn) const;
    // Raises with the reason while a result post is under way: a move or a load then would
    // change what that post belongs to.
    void RefuseWhileExchanging() const;
    // Raises with the reason while the problem shown is at work (a check, a step, a load on
    // the stack): it is not replaced or left from under that work.
    void RefuseWhileProblemAtWork() const;
    // How many posts the server answered with "the test was handed in already", and the last
    // such refusal in words, with the result it carried ("The result of item 2 was not taken:
    // the server reports the homework already handed in ...").
    quint64 HandedInReplies = 0;
    QString LastHandedInRefusal;
    // Why the form is inside a wait of its own, in words: a result post (its tries, the retry
    // question, the final dialog and the recording of its outcome), a download or an open of
    // content, a request of the problem to its server. Empty when it is not. The control's
    // members that would free or replace the problem, move, load or post are refused with it.
    // A request is a wait only when it is this form's: another control's request (whose loop
    // runs above) is that control's.
    QString WaitText() const;
    // The part of it that is the page's handler of an event the control's work fired (empty
    // outside one): the true reason for a call the handler makes that cannot be deferred.
    QString HandlerWaitText() const;
    // Whether an event loop runs above the page's own that is not another control's: the
    // loops of other controls' boxes, dialogs and requests (and whatever runs inside them) are
    // theirs, and neither keep this form from closing nor are its closing's to end.
    bool LoopAboveHostNotOthers() const;
    // While the page handles an event that the control's own work fired (a key or a click in
    // the problem, a problem loaded, a result posted, a hand-in), that work is on the stack
    // below the handler: the event counts as a wait of the form for the life of the object.
    class EventOnStack {
    public:
        EventOnStack(TPlayerActiveForm& form, const char* name);
        ~EventOnStack();
        EventOnStack(const EventOnStack&) = delete;
        EventOnStack& operator=(const EventOnStack&) = delete;

    private:
        QPointer<TPlayerActiveForm> m_form;
        const char* m_previous;
    };
    // Keeps `work` until the form's wait is over and the call that began the wait has
    // returned (behind work already waiting), and answers true; false when the form is not
    // waiting and nothing waits, and the caller runs the work now. The form's own code on the
    // stack below the caller's (`callerDepth`: how much of it is the caller's own), and an
    // event loop above the page's, are waits too.
    bool HoldUntilWaitIsOver(std::function<void()> work, int callerDepth = 1);
    // Largest reply to a result post that is read.
    static constexpr qint64 MaxPostReplySize = 64 * 1024;
    // The page the downloads bind through (relative URLs, its session); may be none.
    net::BindHost* HostPage = nullptr;
    net::BindHost* bindHost() const override { return HostPage; }

    // ---- state ----
    bool HomeworkMode = false;
    bool TestMode = false;
    bool ContentOpened = false;
    bool NavigationFailed = false;
    // The list was read and names no item: there is nothing to show, and reading it again may
    // find items.
    bool NavigationEmpty = false;
    // A page or a console put ObjectiveId: the start's line about the strip names that value,
    // and not the 0 nobody gave.
    bool ObjectiveGiven = false;
    bool PlainTextPosts = false;
    bool ClockStarted = false;
    bool TimeWarned = false;
    bool TimeUpShown = false;
    qint32 LastPostTick = 0;
    quint32 TestStartTick = 0;
    qint32 TimeSpentBase = 0;
    int PendingStartItem = 0;
    // How the start item was given before the content opened ("CurQuestion=3"), said when
    // no item is that one; empty when none was.
    QString StartItemGiven;
    int ClockTicks = 0;
    int ItemId = 0, ItemChapterId = 0;
    QString ResultQuery;
    QString ContentTempFile() const { return m_contentFile; }
    QString SideTempFile() const { return m_sideFile; }

    // The system's millisecond tick counter (32 bits, wrapping); tests put a fake one in.
    std::function<quint32()> TickCount;
    // The library's file version: the project's version in the build (CMakeLists.txt).
    static QString FileVersion();

    // ---- virtual operations the panel's callbacks reach ----
    virtual void ResultsLoaded() {}
    virtual void ProblemLoaded();
    virtual void NextExercise();
    virtual void PreviousExercise();
    virtual void StartLoading();
    // Why the last StartLoading failed (the student was shown it); empty when it did not.
    QString LastStartError;
    virtual void ResultsPosted(const QString& timeText, double score) {}
    // The panel of the factory given at construction; none without one.
    virtual TTDXProblemPanelBase* CreatePanel() { return m_panelFactory ? m_panelFactory() : nullptr; }
    virtual void BindPanel();
    // The host's event sink was set (true) or taken away: with a sink and content open, the
    // panel tells the host of its problem again.
    virtual void EventSinkChanged(bool hasSink);
    // What the timer runs before the test clock.
    virtual void IdleStep() {}
    // Reading the navigation list into the panel's items; raises on failure.
    virtual void LoadNavigationList();
    // Posts a result of the problem (none for a hand-in without a current problem) to
    // SubmitURL; true unless the post failed or the test was already handed in.
    virtual bool PostAnswerResult(TTDXProblem* sender, int code);
    void PostRequestData(QString& method, QString& extraHeaders, QByteArray& body);
    // The same for a result of the given query.
    void PostRequestData(const QString& query, QString& method, QString& extraHeaders, QByteArray& body) const;
    static QByteArray ScrambleText(const QByteArray& text, quint8 key);
    virtual bool AskServerRetry();
    virtual void ShowServerRetryFinal();
    virtual bool PostEssayGrade(TTDXProblemPanelBase* panel, double grade);
    // True while a result post or an essay grade is under way (its waits and dialogs
    // included).
    bool Exchanging() const;

    // ---- navigation ----
    void GoToItem(int index);
    // Says in one line that the start item given (StartItemGiven) is no item of the list
    // just opened, and which item opens instead; nothing when `found`.
    void sayStartItemMissed(bool found);
    // Says in one line that no item of the list has the objective the panel's strip lists
    // (ObjectiveId), with the objectives the list has; `given` names how it was given
    // ("ObjectiveId=2 at start"; empty when none was given and the strip lists objective 0).
    // Nothing when an item has it, or no objective is wanted (-1).
    void sayObjectiveMissed(const QString& given) const;
    void NavItemClicked(const TTDXExerciseInfo& item);
    int FindItem(int id, int chapter, int section) const;
    int FindObjectiveItem(int objective) const;
    bool CheckProblemComplete(bool withDialogs);
    void RefreshNavigation();

    // ---- test clock ----
    // Stops the 200 ms timer for good (a form left unclosed: its clock hands in nothing).
    void StopClock();
    void TimerTick();
    void UpdateTestClock();
    QString FormatWarningTime() const;
    void SetTimeSpentBase(int seconds);
    void SetTimeLimit(int seconds);
    void SetWarningLimit(int seconds);
    void SetShowTime(int value);
    // The server reported the test already handed in; `content` is the content it was
    // reported for (ContentCount then): content opened since hears nothing of it.
    void HandedIn(quint64 content);
    // How many times content was opened: what the server reports for content that is gone
    // (a queued notice) is not applied to the content opened after it.
    quint64 ContentCount() const { return m_contentCount; }
    // Enter before the framework's own dialog-key handling: true when taken.
    bool DialogKey(int key);
    void StoreOnDestroy();
    // Stores what leaving the content stores (at closing, before other content opens): in a
    // test the answer shown, in a homework an item not complete, and for every kind each
    // result whose post failed before, posted again; a single problem or a plain list posts
    // nothing else, its results going as they are finished. A post that fails is counted in
    // PostFailures, with its reason in LastPostError.
    void StoreCurrentResult();
    // What the closing would post now, by name ("item 1"), with the results whose post failed
    // before and that are not posted yet: what is lost when no closing can run.
    QStringList ResultsTheClosingPosts() const;

    // ---- content road ----
    // True while content is being fetched or opened. Waits keep timers and posted events
    // running, so a reload or a host call may arrive meanwhile: a reload is then dropped, and
    // OpenContent, LoadProblem, LoadGuidedSolution and LoadSampleProblem raise.
    bool Busy() const { return m_busy > 0; }
    void OpenContent();
    void ActivateAfterOpen();
    std::function<void()> OnActivateRequest;
    // The application was asked to quit (QCoreApplication::quit()): its loops end and its
    // windows close, so the control's closing begins, with nobody at the screen.
    std::function<void()> OnApplicationQuit;
    // The content at `url` copied into a new file of the temporary folder, whose name it
    // answers; a copy the folder cannot take whole (full, read-only) raises rir::Exception
    // naming the folder and what it lacked, and no file is left.
    QString FetchToTempFile(const QString& url);
    // Why the last fetch (FetchToTempFile, DownloadToStream, DownloadText) brought nothing, in
    // words ("the server answered 404 (not found)", "the connection was refused"); empty when
    // it completed.
    QString LastFetchError() const { return m_lastFetchError; }
    // "Nothing could be read from URL", with the reason of the last fetch when there is one.
    QString NothingReadText(const QString& url) const;
    void DownloadToStream(const QString& url, QIODevice& stream);
    QString DownloadText(const QString& url);
    bool HandleHostEvent(const QString& url, QIODevice& stream);
    // Most bytes a local file an event answers with may hold.
    static constexpr qint64 MaxEventFileBytes = 64ll * 1024 * 1024;
    bool ParseEventUrl(const QString& url, QString& event, QString& params) const;
    // The URL with the server parameters appended.
    QString AddServerParams(const QString& url) const;
    void FetchItemExercise(int index, QString& fileName);
    void FetchItemResults(int index, QString& fileName);
    void FetchPrintHeader(int index, QString& text);
    void ReloadContent();
    void LoadGuidedSolution(const QString& url);
    void LoadSampleProblem(const QString& url, const QString& title);
    void LoadProblem(const QString& url);

    // Called with the side file by LoadGuidedSolution / LoadSampleProblem.
    std::function<void(const QString& file)> OnGuidedSolutionFile;
    std::function<void(const QString& file, const QString& title)> OnSampleProblemFile;

    // Posted when the server reports that the test was already handed in.
    static constexpr int WM_HANDEDIN = 1545;
    // That notice, for the content it was reported for (ContentCount then).
    class HandedInNotice : public QEvent {
    public:
        explicit HandedInNotice(quint64 content);
        const quint64 Content;
    };

protected:
    // Frees the panel while the whole form is still there; a form whose own members the
    // panel's callbacks reach calls it first in its destructor.
    void ReleasePanel();
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // The panel fills the form.
    void resizeEvent(QResizeEvent* e) override;

private:
    // Why the last hand-in no call asked for failed (HandInWithoutCallFailed).
    QString m_handInWithoutCallFailure;
    QString itemUrl(const QString& base, int index) const;
    // The address as the logs and the student see it: without its query or user, so that the
    // server parameters stay out of the logs.
    static QString shownAddress(const QString& url);
    // The content did not open: no problem, the error page with the reason for the host.
    void showContentError(const QString& reason);
    // Why the content `url` names is refused unread: a local file, no package, past what a fetch
    // copies (MaxReplySize) is a problem document past its bound, and is named so, as one
    // under that size is once read. Empty otherwise.
    QString localDocumentTooLarge(const QString& url) const;
    // FetchToTempFile that raises NothingReadText when the fetch failed and brought nothing.
    QString fetchContent(const QString& url);
    void replaceContentFile(const QString& file);
    int timeoutSeconds() const;
    void refuseWhenBusy() const;
    // Sets the loader up for a request of the URL; false when the URL may not be read.
    bool prepareLoader(TURL_Loader& loader, const QString& url);
    // The form's loader when it is idle, else a new one kept in `own`.
    TURL_Loader& idleLoader(std::unique_ptr<TURL_Loader>& own);
    // Downloads into the stream with the form's time-out and waits; true when the exchange
    // completed with a success status. A failed one (an error status, a cut or malformed
    // reply, a reset, the time-out) leaves nothing of its own in the stream: an error page
    // or half a reply never becomes content.
    bool exchange(TURL_Loader& loader, QIODevice& stream, bool modal);
    // Why an exchange failed, in words.
    static QString fetchFailureWords(quint32 result, quint32 status, bool timedOut, qint64 limitMs,
                                     const TURL_Loader& loader);
    // One try of a result post: the reply text, empty when the exchange failed. Results go
    // to http and https addresses only.
    QString postOnce(const QString& url, const QString& query);
    // What a result of the current item or problem is called in the log and to the student.
    QString resultLabel(TTDXProblem* sender, int code) const;
    // The item a result is posted as: the one the posting problem is shown for, else the
    // panel's current one.
    int resultIndex(const TTDXProblem* sender, int code) const;
    // Milliseconds an exchange may take now: the time-out, within what is left of the
    // closing budget while closing.
    qint64 exchangeLimitMs() const;
    // Whether the URL, resolved as a download resolves it, is an http or https address.
    bool isServerUrl(const QString& url) const;
    // ---- a result post in its three steps ----
    // The outcome of the problem shown, as the post reads it.
    TResultOutcome resultOutcome(TTDXProblem* sender, int code, qint64 elapsed);
    // The tick of a result's rand text: the clock's, or one past the last one this form gave
    // to texts with that prefix when the clock has not moved on.
    quint32 randTick(const QString& prefix, quint32 now);
    // What the reply does to the panel and the form; false when the post failed or the test
    // was already handed in. `holdsAnswer`: the result holds something of the student's.
    bool applyPostReply(const TResultExchange::Outcome& post, const QString& label, int code, bool holdsAnswer,
                        bool storedAlready);
    // Tells the student (and the log) which results could not be sent since closing began.
    void tellNotSentAtClosing();
    void applyNavigationList(const TNavigationList& list);

    PanelFactory m_panelFactory;
    TTDXProblemPanelBase* m_panel = nullptr;
    TURL_Loader* m_loader = nullptr;
    net::NetworkSession* m_session = nullptr;
    QTimer* m_timer = nullptr;
    QString m_contentFile, m_sideFile;
    // LoadProblem("") is opening content: with no list either, the host reads that its
    // argument named none.
    bool m_emptyLoadArgument = false;
    QString m_lastFetchError;
    // The last exchange sent its request and no whole answer of the server's came (no answer
    // in time, the connection broke, a good reply broke off, closing cut it): the server may
    // have taken the request.
    bool m_lastExchangeUnanswered = false;
    // Whether the last fetch into a file asked no server: it read a local file or took the
    // page's own answer to an event.
    bool m_lastFetchLocal = false;
    // Where the content of the last fetch came from: the folder of a local file, or why it
    // has none (a server, the page); its copy is noted with it (contentorigin::Note).
    contentorigin::Origin m_lastFetchOrigin;
    int m_busy = 0;
    int m_busyLevel = 0; // the event-loop level at which the outermost fetch or open began
    quint64 m_contentCount = 0; // ContentCount
    // The innermost event fired from the form's own work whose handler runs now (none: null),
    // and the event-loop level of the outermost.
    const char* m_eventOnStack = nullptr;
    int m_eventLevel = 0;
    // Closing has cut this form's downloads (and refuses new ones until the form goes).
    bool m_cutDownloads = false;
    TResultExchange* m_exchange = nullptr;
    // What could not be sent since closing began, in words ("item 2").
    QStringList m_notSentAtClosing;
    // Every result whose post failed since closing began, lacking on the server or not.
    QStringList m_failedAtClosing;
    // One of them held an answer (or a hand-in) of the student's.
    bool m_answerNotSentAtClosing = false;
    // The tick of the last rand text given to a result, by the text before the tick.
    QHash<QString, quint32> m_lastRandTicks;
};

} // namespace rir
