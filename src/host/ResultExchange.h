// The one exchange with the course server that a form has at a time: the result post in
// flight (what it carries, its tries and why each of them failed), the work that waits for its
// turn behind it, and the time of closing that the post in flight and the posts at closing
// share.
//
// The waits of a post keep timers and host calls running, so a second post could start while
// one waits. It never does: a hand-in or a closing waits its turn and runs once the post in
// flight is over (its retry question, its final dialog and the recording of its outcome
// included) and its caller has returned; anything else that would post is refused with the
// reason (BusyText), and its caller stops.
#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>

namespace rir {

class TURL_Loader;

class TResultExchange : public QObject {
public:
    explicit TResultExchange(QObject* parent = nullptr);

    // What one exchange came to.
    struct Outcome {
        QString Reply;
        bool Accepted = false;          // the server answered "OK"
        bool HandedInElsewhere = false; // the server answered "ERROR:HANDEDIN"
        bool CutByClosing = false;      // the time of closing ran out before it was over
        QString Reason;                 // why the last try failed, in words
    };
    // The steps of an exchange, which the form gives.
    struct Steps {
        // One try: the reply; when the try failed, an empty or refused reply and the reason.
        std::function<QString(QString& reason)> Try;
        // The retry question between tries: true when the student chose Retry.
        std::function<bool()> AskRetry;
        // Shows each reply before it is judged (may be empty).
        std::function<void(const QString& reply)> ShowReply;
        // Whether the question follows the last failed try too (its answer then changes
        // nothing): essay grades ask after every failed try.
        bool AskAfterLastTry = false;
    };

    // Runs one exchange about `label` ("item 2 (Savings)") of up to `tries` tries, asking
    // before each retry. A reply other than "OK" or "ERROR:HANDEDIN" is a failed try. Once the
    // time of closing has run out nothing is tried or asked again. Must not be called while
    // one is in flight (InFlight).
    Outcome Run(const QString& label, int tries, const Steps& steps);

    // An exchange is under way (its waits and dialogs included), or a post that holds the
    // exchange (Holding) has not yet recorded its outcome.
    bool InFlight() const { return m_inFlight || m_holding > 0; }
    // Told each time InFlight turns on or off (the form shows its host the post under way).
    std::function<void()> OnInFlightChanged;
    // What the exchange in flight is about ("item 2 (Savings)"); empty when nothing is in flight.
    QString Label() const
    {
        return !InFlight() ? QString() : m_label.isEmpty() ? QStringLiteral("a result") : m_label;
    }
    // Holds the exchange for a post from before its first try to after its final dialog and
    // the recording of its outcome: InFlight all along, and the work waiting for its turn
    // runs after it.
    class Holding {
    public:
        Holding(TResultExchange& exchange, const QString& label);
        ~Holding();
        Holding(const Holding&) = delete;
        Holding& operator=(const Holding&) = delete;

    private:
        QPointer<TResultExchange> m_exchange;
    };
    // The event-loop level of the call that started the exchange in flight.
    int RunLevel() const { return m_runLevel; }
    // Why nothing else may post now, in words; empty when nothing is in flight.
    QString BusyText() const;

    // The loader of the try under way: closing cuts it when its time runs out.
    void SetLoader(TURL_Loader* loader);

    // Work that must run in its turn (a hand-in, a close): it is kept, in order, and runs once
    // nothing is in flight, MayRun (when set) allows it, and the event loop is back at `level`
    // (the level of the call that began the wait), or at the level of the work before it.
    void HoldForTurn(std::function<void()> work, int level);
    // Whether work waiting for its turn may run now, besides nothing being in flight (the
    // form: none of its waits runs).
    std::function<bool()> MayRun;
    bool WorkWaiting() const { return !m_waiting.empty(); }
    // Runs the work waiting for its turn now, in order (at closing, before the form goes).
    void RunWaitingNow();

    // Closing: from now on exchanges share `budgetMs`; the one under way is cut when it is
    // spent. Later calls change nothing. The time the retry question is up is not counted.
    void BeginClosing(int budgetMs);
    bool Closing() const { return m_closing; }
    bool ClosingTimeOver() const { return m_closing && m_closingDeadline.hasExpired(); }
    int ClosingBudgetMs() const { return m_closingBudgetMs; }
    // Milliseconds a request may take now: `timeoutMs`, within what is left of closing.
    qint64 LimitMs(qint64 timeoutMs) const;

    // How many exchanges failed (not accepted, not handed in elsewhere) or were refused so far.
    quint64 Failures() const { return m_failures; }
    // Counts a post refused because another one was in flight.
    void Refused() { ++m_failures; }

private:
    // Tells OnInFlightChanged when InFlight is no longer `was`.
    void tellInFlight(bool was);
    void cutForClosing();
    // The retry question, with the time of closing stopped while it is up.
    bool askRetry(const Steps& steps);
    void pauseClosingClock();
    void resumeClosingClock();
    void scheduleTurn(int delayMs);
    void runWaiting();

    struct Held {
        std::function<void()> Work;
        int Level = 0; // the event-loop level at which it may run
    };

    bool m_inFlight = false;
    int m_holding = 0;
    QString m_label;
    int m_runLevel = 0;
    QPointer<TURL_Loader> m_loader;
    bool m_cut = false;
    std::deque<Held> m_waiting;
    bool m_turnScheduled = false;
    bool m_closing = false;
    int m_closingBudgetMs = 0;
    qint64 m_closingPausedLeftMs = -1; // what was left when the clock stopped, -1 while it runs
    bool m_asking = false;             // the retry question is up
    QDeadlineTimer m_closingDeadline;
    QTimer m_closingTimer;
    quint64 m_failures = 0;
};

} // namespace rir
