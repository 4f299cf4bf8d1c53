#include "host/ResultExchange.h"
#include "platform/LogCaught.h"

#include "net/URL_Loader.h"
#include "platform/NumberText.h"

#include <QThread>

#include <algorithm>
#include <utility>

namespace rir {

namespace {

int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}

QString seconds(int ms)
{
    return numtext::formatShortest(double(ms) / 1000.0);
}

} // namespace

TResultExchange::TResultExchange(QObject* parent) : QObject(parent)
{
    m_closingTimer.setSingleShot(true);
    m_closingTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_closingTimer, &QTimer::timeout, this, [this] { cutForClosing(); });
}

void TResultExchange::SetLoader(TURL_Loader* loader)
{
    m_loader = loader;
}

QString TResultExchange::BusyText() const
{
    if (!InFlight())
        return QString();
    return QStringLiteral("the result of %1 is being posted to the server; nothing else is posted or moved until that "
                          "post is over")
        .arg(m_label);
}

TResultExchange::Outcome TResultExchange::Run(const QString& label, int tries, const Steps& steps)
{
    Outcome out;
    if (m_inFlight) {
        out.Reason = BusyText();
        ++m_failures;
        return out;
    }
    const bool was = InFlight();
    m_inFlight = true;
    // A post that holds the exchange keeps its own name and level.
    if (m_holding == 0) {
        m_label = label;
        m_runLevel = loopLevel();
    }
    tellInFlight(was);
    struct Landing {
        TResultExchange& x;
        ~Landing()
        {
            x.m_inFlight = false;
            x.m_loader = nullptr;
            x.m_cut = false;
            if (!x.m_waiting.empty() && x.m_holding == 0)
                x.scheduleTurn(0);
            x.tellInFlight(true);
        }
    } landing{*this};

    for (int attempt = 1; attempt <= tries; ++attempt) {
        out.Reply.clear();
        if (ClosingTimeOver()) {
            out.CutByClosing = true;
            out.Reason = QStringLiteral("the time for posting at closing (%1 s) ran out").arg(seconds(m_closingBudgetMs));
            break;
        }
        m_cut = false;
        QString reason;
        out.Reply = steps.Try(reason);
        m_loader = nullptr;
        out.Reason = reason;
        if (m_cut) {
            // Closing took the try's time: whatever came is not the server's answer.
            out.Reply.clear();
            out.CutByClosing = true;
            out.Reason = QStringLiteral("the player closed before the server answered (the time for posting at "
                                        "closing, %1 s, ran out)")
                             .arg(seconds(m_closingBudgetMs));
        }
        if (steps.ShowReply)
            steps.ShowReply(out.Reply);
        if (out.Reply.startsWith(QLatin1String("OK"))) {
            out.Accepted = true;
            break;
        }
        if (out.Reply.startsWith(QLatin1String("ERROR:HANDEDIN"))) {
            out.HandedInElsewhere = true;
            break;
        }
        // At closing, once its time is over, nothing is tried or asked again.
        if (ClosingTimeOver()) {
            out.CutByClosing = true;
            break;
        }
        if ((attempt < tries || steps.AskAfterLastTry) && !askRetry(steps))
            break;
    }
    if (!out.Accepted && !out.HandedInElsewhere)
        ++m_failures;
    return out;
}

bool TResultExchange::askRetry(const Steps& steps)
{
    if (!steps.AskRetry)
        return false;
    // The student's time on the question is not the closing's: its clock stops meanwhile
    // (also when closing begins while the question is up), and a Retry chosen then tries
    // within what was left.
    if (m_closing)
        pauseClosingClock();
    m_asking = true;
    QPointer<TResultExchange> alive(this);
    const bool retry = steps.AskRetry();
    if (!alive)
        return retry;
    m_asking = false;
    resumeClosingClock();
    return retry;
}

void TResultExchange::pauseClosingClock()
{
    if (m_closingPausedLeftMs >= 0)
        return;
    m_closingPausedLeftMs = std::max<qint64>(m_closingDeadline.remainingTime(), 0);
    m_closingDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
    m_closingTimer.stop();
}

void TResultExchange::resumeClosingClock()
{
    if (m_closingPausedLeftMs < 0)
        return;
    const qint64 left = std::exchange(m_closingPausedLeftMs, -1);
    m_closingDeadline = QDeadlineTimer(left, Qt::PreciseTimer);
    m_closingTimer.start(int(left));
}

TResultExchange::Holding::Holding(TResultExchange& exchange, const QString& label) : m_exchange(&exchange)
{
    const bool was = exchange.InFlight();
    if (exchange.m_holding++ == 0 && !exchange.m_inFlight) {
        exchange.m_label = label;
        exchange.m_runLevel = loopLevel();
    }
    exchange.tellInFlight(was);
}

TResultExchange::Holding::~Holding()
{
    if (!m_exchange || --m_exchange->m_holding > 0)
        return;
    if (!m_exchange->m_waiting.empty())
        m_exchange->scheduleTurn(0);
    m_exchange->tellInFlight(true);
}

void TResultExchange::tellInFlight(bool was)
{
    if (InFlight() != was && OnInFlightChanged)
        OnInFlightChanged();
}

void TResultExchange::HoldForTurn(std::function<void()> work, int level)
{
    // A wait begun before any event loop ran (a page's call before its main loop starts) is over
    // in the first loop: no timer runs below it, and the form's own waits keep the work back.
    level = std::max(level, 1);
    // Behind the work before it, never before.
    if (!m_waiting.empty())
        level = std::min(level, m_waiting.back().Level);
    m_waiting.push_back({std::move(work), level});
    scheduleTurn(0);
}

void TResultExchange::scheduleTurn(int delayMs)
{
    if (m_turnScheduled)
        return;
    m_turnScheduled = true;
    // The waiting work (a post, a hand-in, the move it ends in) runs from the loop: what it
    // starts ends here.
    QTimer::singleShot(delayMs, this, guarded("A result exchange's turn", [this] {
        m_turnScheduled = false;
        runWaiting();
    }));
}

void TResultExchange::runWaiting()
{
    if (m_waiting.empty())
        return;
    // Not inside a wait of the exchange's caller, nor while another exchange or a wait of the
    // form runs: later. Held work never asks for its turn again itself.
    if (InFlight() || (MayRun && !MayRun()) || loopLevel() > m_waiting.front().Level) {
        scheduleTurn(20);
        return;
    }
    std::function<void()> work = std::move(m_waiting.front().Work);
    m_waiting.pop_front();
    // The next one's turn comes after this one, also when this one starts an exchange.
    if (!m_waiting.empty())
        scheduleTurn(0);
    QPointer<TResultExchange> alive(this);
    work();
    if (alive && !m_waiting.empty())
        scheduleTurn(0);
}

void TResultExchange::RunWaitingNow()
{
    QPointer<TResultExchange> alive(this);
    while (alive && !InFlight() && !m_waiting.empty()) {
        std::function<void()> work = std::move(m_waiting.front().Work);
        m_waiting.pop_front();
        work();
    }
}

void TResultExchange::BeginClosing(int budgetMs)
{
    if (m_closing)
        return;
    m_closing = true;
    m_closingBudgetMs = budgetMs;
    m_closingDeadline = QDeadlineTimer(budgetMs, Qt::PreciseTimer);
    m_closingTimer.start(budgetMs);
    if (m_asking)
        pauseClosingClock();
}

qint64 TResultExchange::LimitMs(qint64 timeoutMs) const
{
    if (!m_closing)
        return timeoutMs;
    return std::clamp<qint64>(m_closingDeadline.remainingTime(), 0, timeoutMs);
}

void TResultExchange::cutForClosing()
{
    if (!m_inFlight || !m_loader)
        return;
    m_cut = true;
    m_loader->Cancel();
}

} // namespace rir
