/*
 * TURL_Loader owns at most one TURLDownloader at a time, builds it from its own settings and
 * forwards its notifications to the loader's handlers with the loader as sender. DownloadAndWaitMs
 * runs a download into a stream and blocks on a net::EventWait until the stop notification, the
 * deadline or a cut, while swapping in its own stream handler and clearing Synchronous.
 * Thread-local lists link waits to closing controls: BeginClosingCut records a closing owner and
 * cancels waiting loaders it cuts, and EndClosingCut removes the record.
 */
#include "net/URL_Loader.h"

#include "platform/ui/ControlCode.h"
#include "platform/Exception.h"
#include "platform/net/BindHost.h"
#include "platform/net/EventWait.h"
#include "platform/net/NetErrors.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <algorithm>
#include <optional>

namespace rir {

namespace {

// The controls closing on this thread (nullptr: every loader's waits are cut), and the
// loaders waiting on it.
thread_local std::vector<const QObject*> t_closing;
// QPointer makes a freed loader show as null; Restore prunes such entries.
thread_local std::vector<QPointer<TURL_Loader>> t_waitingLoaders;

} // namespace

bool TURL_Loader::cutByClosing() const
{
    if (KeptAtClosing)
        return false;
    const QObject* owner = ClosingOwner.data();
    // A loader of no owner (no control's work asked for it) goes with the program's end only.
    for (const QObject* closing : t_closing)
        if (!closing || closing == owner)
            return true;
    return false;
}

void TURL_Loader::BeginClosingCut(const QObject* owner)
{
    t_closing.push_back(owner);
    // Iterates over a copy, because Cancel runs handlers that end waits, and their Restore erases
    // entries from the list.
    const std::vector<QPointer<TURL_Loader>> waiting = t_waitingLoaders;
    for (const QPointer<TURL_Loader>& loader : waiting)
        if (loader && loader->cutByClosing())
            loader->Cancel();
}

void TURL_Loader::EndClosingCut(const QObject* owner)
{
    // Removes one matching entry, so each BeginClosingCut for an owner needs its own
    // EndClosingCut.
    if (const auto it = std::find(t_closing.begin(), t_closing.end(), owner); it != t_closing.end())
        t_closing.erase(it);
}

// Shared between DownloadAndWaitMs and, through weak_ptr, the stream handler and the destructor,
// so a late stop finds nothing once the wait has returned.
struct TURL_Loader::WaitState {
    net::EventWait wait;
    quint32 result = net::NoError;
};

TURL_Loader::TURL_Loader(QObject* owner) : QObject(owner)
{
    // Only an owner that is a BindHost becomes the host; otherwise URLs are not resolved against a
    // base.
    HostControl = dynamic_cast<net::BindHost*>(owner);
}

TURL_Loader::~TURL_Loader()
{
    // A wait for this loader's download ends now (as cancelled) and touches it no more.
    for (const auto& weak : m_waits) {
        if (auto state = weak.lock()) {
            if (!state->wait.isFinished()) {
                state->result = net::ErrAborted;
                state->wait.finish();
            }
        }
    }
    // Release defers deletion while the downloader is inside one of its own notifications.
    freeDownloader();
}

void TURL_Loader::SetURL(const QString& url)
{
    if (!IsBusy())
        m_url = url;
}

bool TURL_Loader::IsBusy() const { return m_downloader && m_downloader->Busy(); }

void TURL_Loader::Cancel()
{
    if (m_downloader)
        m_downloader->Abort();
}

void TURL_Loader::freeDownloader()
{
    if (TURLDownloader* d = m_downloader) {
        m_downloader = nullptr;
        d->Release();
    }
}

void TURL_Loader::Download(bool toStream, QIODevice* stream)
{
    if (IsBusy())
        return;
    THTTPRequestData request;
    if (OnHTTPRequestData) {
        // The request handler may free the loader or start another download.
        QPointer<TURL_Loader> self(this);
        OnHTTPRequestData(this, request.Method, request.ExtraHeaders, request.RequestBody);
        if (!self || IsBusy())
            return;
    }

    freeDownloader();
    TURLDownloader* d;
    if (toStream) {
        auto* s = new TDownloaderToStream(stream);
        // The lambdas capture the loader; Release clears them when the downloader is freed.
        s->OnDownloadToStream = [this](TDownloaderToStream*, quint32 code, QIODevice* out, qint64 start) {
            if (OnDownloadToStream)
                OnDownloadToStream(this, code, out, start);
        };
        d = s;
    } else {
        d = new TURLDownloader;
        // Only the plain variant forwards chunk and stop notifications; a stream download reports
        // its end through OnDownloadToStream alone.
        d->OnBytesAvailable = [this](TURLDownloader*, qint64 available, qint64& toRead) {
            if (OnBytesAvailable)
                OnBytesAvailable(this, available, toRead);
        };
        d->OnDataRead = [this](TURLDownloader*, const char* data, qint64 size) {
            if (OnDataRead)
                OnDataRead(this, data, size);
        };
        d->OnDownloadStop = [this](TURLDownloader*, quint32 code) {
            if (OnDownloadStop)
                OnDownloadStop(this, code);
        };
    }
    d->OnProgress = [this](TURLDownloader*, const TDownloadProgress& p) {
        if (OnDownloadProgress)
            OnDownloadProgress(this, p);
    };
    d->OnHTTPResponse = [this](TURLDownloader*, quint32 code, const QString& headers) {
        if (OnHTTPResponse)
            OnHTTPResponse(this, code, headers);
    };
    d->SetCookies(Cookies);
    d->Synchronous = Synchronous;
    // Example: DownloadOptions dlopt_NoUI (0x800) gives 0x1 | 0x800 = 0x801; AsyncStorage is
    // always removed.
    d->SetBindFlags((BindFlag::Asynchronous | quint32(DownloadOptions.toInt())) & ~BindFlag::AsyncStorage);
    d->SetSession(Session);
    d->SetMaxReplySize(MaxReplySize);
    m_downloader = d;
    // A start that fails calls the stop handlers before this returns.
    d->StartDownload(HostControl, m_url, &request);
}

quint32 TURL_Loader::DownloadAndWait(TURL_Loader* loader, QIODevice* stream, int seconds, bool modal)
{
    return loader->DownloadAndWait(stream, seconds, modal);
}

quint32 TURL_Loader::DownloadAndWait(QIODevice* stream, int seconds, bool modal)
{
    if (seconds < 0)
        raiseRangeError();
    // Computed in 64 bits: 3000000 seconds gives 3000000000 ms without overflowing int.
    return DownloadAndWaitMs(stream, qint64(seconds) * 1000, modal);
}

quint32 TURL_Loader::DownloadAndWaitMs(QIODevice* stream, qint64 milliseconds, bool modal)
{
    if (milliseconds < 0)
        raiseRangeError();
    // A second exchange on a loader whose download still runs cannot start; it must not
    // take over the running one's notifications either.
    if (IsBusy())
        return net::ErrFailed;
    // A download nobody gave an owner belongs to the control whose work asks for it (an
    // expression server's request, a picture of the problem's server): only that control's
    // closing cuts it.
    if (!ClosingOwner)
        ClosingOwner = ui::ControlCode::innermostControl();
    // Closing does not wait for content.
    if (cutByClosing())
        return net::ErrAborted;

    auto state = std::make_shared<WaitState>();
    state->wait.setOwner(ClosingOwner.data());
    m_waits.push_back(state);
    QPointer<TURL_Loader> self(this);

    const bool savedSynchronous = Synchronous;
    auto savedHandler = std::move(OnDownloadToStream);
    // Runs on every way out, exceptions included, restoring the flag, the handler and the lists.
    struct Restore {
        QPointer<TURL_Loader>& self;
        bool synchronous;
        decltype(savedHandler)& handler;
        std::shared_ptr<WaitState>& state;
        ~Restore()
        {
            // This wait's entry goes, and those of loaders freed under their waits.
            auto& loaders = t_waitingLoaders;
            loaders.erase(std::remove_if(loaders.begin(), loaders.end(),
                                         [&](const QPointer<TURL_Loader>& l) { return !l || l == self; }),
                          loaders.end());
            // A loader freed during the wait is not touched.
            if (!self)
                return;
            self->Synchronous = synchronous;
            self->OnDownloadToStream = std::move(handler);
            auto& waits = self->m_waits;
            waits.erase(std::remove_if(waits.begin(), waits.end(),
                                       [&](const std::weak_ptr<WaitState>& w) {
                                           auto s = w.lock();
                                           return !s || s == state;
                                       }),
                        waits.end());
        }
    } restore{self, savedSynchronous, savedHandler, state};

    t_waitingLoaders.push_back(self);
    net::WaitCursor cursor;
    std::optional<net::ModalWindowsScope> modalScope;
    if (modal)
        modalScope.emplace();

    Synchronous = false;
    std::weak_ptr<WaitState> weak = state;
    // The first stop code finishes the wait; later calls and a wait that has already gone are
    // ignored.
    OnDownloadToStream = [weak](TURL_Loader*, quint32 code, QIODevice*, qint64) {
        if (auto s = weak.lock()) {
            if (!s->wait.isFinished()) {
                s->result = code;
                s->wait.finish();
            }
        }
    };

    // The deadline starts before the download, so start-up time counts.
    const QDeadlineTimer deadline(milliseconds, Qt::PreciseTimer);
    DownloadToStream(stream);
    if (!state->wait.isFinished() && self && !IsBusy()) {
        // Nothing started and nothing reported (the request handler freed or reused us).
        state->result = net::ErrFailed;
        state->wait.finish();
    }

    // The callback cancels the download if the loader still exists.
    const bool finished = state->wait.run(deadline, [self] {
        if (self)
            self->Cancel();
    });
    // A wait that did not finish returns net::ErrAborted.
    if (!finished)
        state->result = net::ErrAborted;
    return state->result;
}

} // namespace rir
