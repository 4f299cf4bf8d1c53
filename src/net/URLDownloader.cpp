/*
 * TURLDownloader sends one request through a network session and turns the reply's signals into
 * its own notifications: response headers, progress, data chunks and one stop. StartDownload
 * resolves the URL, chooses the session, verb and body, and connects the reply. The reply slots
 * then report the response once, read data in chunks of at most ChunkSize, enforce the size limit
 * and end through stop, which detaches the reply and clears the busy state. CallbackScope counts
 * nested notifications, so an Abort or Release asked for inside a handler is carried out when the
 * outermost one returns. TDownloaderToStream overrides the virtual hooks to write chunks to a
 * stream and hand that stream to its own handler at stop.
 */
#include "net/URLDownloader.h"

#include "platform/Exception.h"
#include "platform/LogCaught.h"
#include "platform/net/BindHost.h"
#include "platform/net/HttpText.h"
#include "platform/net/NetErrors.h"
#include "platform/net/NetworkSession.h"

#include <QBuffer>
#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>

namespace rir {

namespace {

// A redirect reply that the session follows on its own (the answer comes later).
bool isFollowedRedirect(QNetworkReply* reply)
{
    // The verb is worked out because net::redirectFollowed judges by status and method; a custom
    // verb is read back from the request attribute.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray verb;
    switch (reply->operation()) {
    case QNetworkAccessManager::GetOperation: verb = "GET"; break;
    case QNetworkAccessManager::HeadOperation: verb = "HEAD"; break;
    case QNetworkAccessManager::PostOperation: verb = "POST"; break;
    case QNetworkAccessManager::PutOperation: verb = "PUT"; break;
    default: verb = reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray(); break;
    }
    // A finished reply is not waiting for a follow-up request, so its headers count as the answer
    // even with a redirect status.
    return net::redirectFollowed(status, verb) && reply->hasRawHeader("Location") && !reply->isFinished();
}

} // namespace

// Marks the time a notification of the downloader runs. A cancel asked for meanwhile, and
// a release, take effect when the outermost notification returns.
class TURLDownloader::CallbackScope {
public:
    explicit CallbackScope(TURLDownloader* d) : m_d(d) { ++m_d->m_callbackDepth; }
    ~CallbackScope()
    {
        // Only the outermost scope acts; nested scopes just undo their count.
        if (--m_d->m_callbackDepth > 0)
            return;
        // Carries out a cancel that Abort deferred because a notification was running.
        if (m_d->m_cancelled && m_d->m_reply)
            m_d->abortNow();
        // abortNow can run handlers that open and close scopes of their own, so the depth is
        // checked again; deleteLater keeps the object alive for the frames still returning through
        // it.
        if (m_d->m_releasePending && m_d->m_callbackDepth == 0)
            m_d->deleteLater();
    }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    TURLDownloader* m_d;
};

TURLDownloader::TURLDownloader() = default;

TURLDownloader::~TURLDownloader()
{
    // Cleared first so aborting the reply below reports nothing to the owner.
    OnDownloadStop = nullptr;
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        // Disconnected before abort, since abort can emit finished at once and onFinished must not
        // run on an object being destroyed.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void TURLDownloader::Release()
{
    OnProgress = nullptr;
    OnBytesAvailable = nullptr;
    OnDataRead = nullptr;
    OnDownloadStop = nullptr;
    OnHTTPResponse = nullptr;
    // The stream variant has one more handler, which must also stop reaching the owner.
    if (auto* toStream = qobject_cast<TDownloaderToStream*>(this))
        toStream->OnDownloadToStream = nullptr;
    // Inside a notification, the frames on the stack still use the object, so deletion is left to
    // CallbackScope after the download is aborted.
    if (m_callbackDepth > 0) {
        m_releasePending = true;
        Abort();
        return;
    }
    delete this;
}

quint32 TURLDownloader::EffectiveBindFlags() const
{
    quint32 flags = m_bindFlags;
    if (Synchronous)
        flags &= ~BindFlag::Asynchronous;
    if (m_url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        flags |= BindFlag::HttpsForced;
    return flags;
}

void TURLDownloader::DoDataRead(const char* data, qint64 size)
{
    if (OnDataRead)
        OnDataRead(this, data, size);
}

void TURLDownloader::DoBytesAvailable(qint64 available, qint64& bytesToRead)
{
    if (OnBytesAvailable)
        OnBytesAvailable(this, available, bytesToRead);
}

void TURLDownloader::DoDownloadStop(quint32 errorCode)
{
    if (OnDownloadStop)
        OnDownloadStop(this, errorCode);
}

void TURLDownloader::StartDownload(net::BindHost* host, const QString& url, const THTTPRequestData* request)
{
    // A call while busy is ignored and reports no stop.
    if (m_busy)
        return;
    // Defers an Abort or Release made by the failure stop handler until this call returns.
    CallbackScope scope(this);
    m_busy = true;
    m_cancelled = false;
    m_url = url;
    m_bytesRead = 0;
    m_failCode = 0;
    m_responseReported = false;
    m_dataBegun = false;
    m_request = request ? *request : THTTPRequestData{};

    // Any failed step returns false; the failure is reported once, after the lambda.
    const bool started = [&]() -> bool {
        const QUrl base = host ? host->baseUrl() : QUrl();
        const QUrl resolved = net::resolveDownloadUrl(url, base);
        if (!resolved.isValid())
            return false;
        if (host)
            m_url = resolved.toString(QUrl::FullyEncoded);

        // Session order: the one set with SetSession (null again once it is destroyed), then the
        // host's, then the shared one.
        net::NetworkSession* session = m_session.data();
        if (!session && host)
            session = host->networkSession();
        if (!session)
            session = net::NetworkSession::shared();

        const QString scheme = resolved.scheme().toLower();
        const bool http = scheme == QLatin1String("http") || scheme == QLatin1String("https");
        // A local file is opened by the session's reply without waiting, and read only when
        // the descriptor opened is a regular file (a pipe, socket or device is refused).

        QByteArray verb = m_request.Method.trimmed().toUtf8();
        if (verb.isEmpty())
            verb = "GET";
        // A verb that is not a valid token fails the start.
        if (!net::isHttpToken(verb))
            return false;
        // Only these three are upper-cased: "post" becomes "POST", while "delete" keeps its case.
        const QByteArray upper = verb.toUpper();
        if (upper == "GET" || upper == "POST" || upper == "PUT")
            verb = upper;
        if (!http)
            verb = "GET"; // a file is read, whatever the verb

        // Cookies are set only for http and https URLs.
        if (http && !m_cookies.isEmpty())
            session->setCookies(resolved, net::parseCookieText(m_cookies));

        const QNetworkRequest req =
            session->makeRequest(resolved, http ? net::parseHeaderLines(m_request.ExtraHeaders) : net::HeaderList{});
        // GET sends no body, even when RequestBody is set.
        const QByteArray body = verb == "GET" ? QByteArray() : m_request.RequestBody;
        m_reply = session->send(verb, req, body);
        if (!m_reply)
            return false;
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &TURLDownloader::onMetaDataChanged);
        connect(m_reply, &QNetworkReply::readyRead, this, &TURLDownloader::onReadyRead);
        connect(m_reply, &QNetworkReply::downloadProgress, this, &TURLDownloader::onDownloadProgress);
        connect(m_reply, &QNetworkReply::redirected, this, &TURLDownloader::onRedirected);
        connect(m_reply, &QNetworkReply::finished, this, &TURLDownloader::onFinished);
        return true;
    }();

    // A start that failed ends like a download: the request is emptied and the stop handler gets
    // net::ErrFailed.
    if (!started && m_busy) {
        m_request = {};
        // A throwing handler is logged so that the busy state is still reset.
        try {
            DoDownloadStop(net::ErrFailed);
        } catch (...) {
            logCaught("The handler of a download that could not start");
        }
        m_busy = false;
        m_cancelled = false;
    }
}

void TURLDownloader::Abort()
{
    if (!m_busy)
        return;
    m_cancelled = true;
    // Inside a notification, only the flag is set; CallbackScope aborts when the outermost
    // notification returns.
    if (m_callbackDepth == 0)
        abortNow();
}

void TURLDownloader::failWith(quint32 code)
{
    // The first failure code wins; a later failWith keeps it.
    if (m_failCode == 0)
        m_failCode = code;
    Abort();
}

void TURLDownloader::abortNow()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    // When abort finishes the reply, onFinished has already called stop and cleared m_reply;
    // otherwise stop is called here.
    reply->abort(); // normally finishes the reply at once (onFinished)
    if (m_reply == reply)
        stop(m_failCode ? m_failCode : net::ErrAborted);
}

void TURLDownloader::progress(qint64 done, qint64 max, quint32 status, const QString& text)
{
    if (!OnProgress)
        return;
    TDownloadProgress p;
    p.Progress = done;
    // Qt reports an unknown total as -1, which becomes 0.
    p.ProgressMax = std::max<qint64>(max, 0);
    p.StatusCode = status;
    p.StatusText = text;
    try {
        OnProgress(this, p);
    } catch (...) {
        logCaught("A download's progress handler");
    }
}

void TURLDownloader::reportResponse()
{
    // Reported once per download, and only after the reply has an HTTP status.
    if (m_responseReported || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    m_responseReported = true;
    const QString headers = net::responseHeaderText(
        status.toInt(), m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray(),
        m_reply->rawHeaderPairs());
    // The content type goes out as progress before OnHTTPResponse is called.
    progress(0, 0, DownloadStatus::MimeTypeAvailable, m_reply->header(QNetworkRequest::ContentTypeHeader).toString());
    if (OnHTTPResponse) {
        try {
            OnHTTPResponse(this, quint32(status.toInt()), headers);
        } catch (...) {
            logCaught("A download's response handler");
        }
    }
}

void TURLDownloader::onMetaDataChanged()
{
    CallbackScope scope(this);
    if (!m_reply || m_cancelled)
        return;
    // Headers of a redirect that is being followed are not the answer.
    if (isFollowedRedirect(m_reply))
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // Example: with the 64 MiB default (67108864 bytes), a Content-Length of 70000000 fails before
    // any body is read; the response is reported first so its handler sees the headers.
    if (length.isValid() && length.toLongLong() > m_maxReplySize) {
        reportResponse();
        failWith(net::ErrReplyTooLarge);
        return;
    }
    reportResponse();
}

void TURLDownloader::onReadyRead()
{
    CallbackScope scope(this);
    if (!m_reply || m_cancelled)
        return;
    reportResponse();
    readAvailable();
}

void TURLDownloader::readAvailable()
{
    if (!m_reply || m_cancelled)
        return;
    const qint64 available = m_reply->bytesAvailable();
    if (available < 1)
        return;
    // BeginDownloadData goes out once, before the first chunk; its handler may abort or release,
    // hence the check.
    if (!m_dataBegun) {
        m_dataBegun = true;
        progress(0, 0, DownloadStatus::BeginDownloadData, m_url);
        if (!m_reply || m_cancelled)
            return;
    }
    try {
        // Starts at min(available, ChunkSize); OnBytesAvailable may lower it, or make it negative
        // to cancel.
        qint64 toRead = std::min(available, ChunkSize);
        DoBytesAvailable(available, toRead);
        // One buffer per notification: a handler that waits for another request meanwhile
        // cannot have its data overwritten by a nested notification.
        QByteArray buffer;
        // toRead is not reduced, so each pass asks for the same amount until read returns 0.
        // Example: 150000 bytes, toRead 65536: 65536, 65536, 18928, then a 0-byte DoDataRead ends
        // the loop.
        for (;;) {
            if (!m_reply)
                return;
            if (m_cancelled || toRead < 0) {
                Abort();
                return;
            }
            const qint64 want = std::min(toRead, ChunkSize);
            if (buffer.size() < want + 1)
                buffer.resize(want + 1);
            qint64 got = want > 0 ? m_reply->read(buffer.data(), want) : 0;
            if (got < 0)
                got = 0;
            // Compared against the remaining allowance, so m_bytesRead + got is never formed:
            // limit 100, 90 read, got 20 gives 20 > 10 and fails.
            if (got > m_maxReplySize - m_bytesRead) {
                failWith(net::ErrReplyTooLarge);
                return;
            }
            m_bytesRead += got;
            DoDataRead(buffer.constData(), got);
            // The data handler may have cancelled the download.
            if (m_cancelled) {
                Abort();
                return;
            }
            if (got == 0)
                return;
        }
    } catch (...) {
        // An exception from a handler, or a failed write in TDownloaderToStream, ends the download
        // with net::ErrFailed.
        failWith(net::ErrFailed);
    }
}

void TURLDownloader::onDownloadProgress(qint64 received, qint64 total)
{
    CallbackScope scope(this);
    if (!m_reply || m_cancelled)
        return;
    // The total of a followed redirect is the redirect's own body, so it is not checked.
    if (total > m_maxReplySize && !isFollowedRedirect(m_reply)) {
        failWith(net::ErrReplyTooLarge);
        return;
    }
    progress(received, total, DownloadStatus::DownloadingData, m_url);
}

void TURLDownloader::onRedirected(const QUrl& url)
{
    CallbackScope scope(this);
    progress(0, 0, DownloadStatus::Redirecting, url.toString(QUrl::FullyEncoded));
}

void TURLDownloader::onFinished()
{
    CallbackScope scope(this);
    if (!m_reply)
        return;
    // The response may not have been reported yet if no metadata signal came; reportResponse
    // reports it only once.
    reportResponse();
    // Delivers what is still buffered unless the download was cancelled or failed.
    if (!m_cancelled && m_failCode == 0)
        readAvailable(); // what is still buffered
    // Handlers run during that read may have stopped or released the download.
    if (!m_reply)
        return;
    // Code order: the failWith code first, then a cancel, then the reply's own error.
    quint32 code;
    if (m_failCode != 0)
        code = m_failCode;
    else if (m_cancelled)
        code = net::ErrAborted;
    else
        code = net::errorCodeOf(*m_reply);
    // Only on success; Progress and ProgressMax both carry the total bytes read.
    if (code == net::NoError)
        progress(m_bytesRead, m_bytesRead, DownloadStatus::EndDownloadData, m_url);
    if (m_reply)
        stop(code);
}

void TURLDownloader::detachReply()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    // Disconnected first, so finished from abort does not re-enter; deleteLater since this may run
    // inside a signal of the reply.
    reply->disconnect(this);
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
}

void TURLDownloader::stop(quint32 code)
{
    CallbackScope scope(this);
    // Detached before the handler runs. A StartDownload made from the stop handler is ignored,
    // since m_busy is reset only afterwards.
    detachReply();
    m_request = {};
    try {
        DoDownloadStop(code);
    } catch (...) {
        logCaught("A download's stop handler");
    }
    m_busy = false;
    m_cancelled = false;
    m_failCode = 0;
}

// ---------------------------------------------------------------------------

TDownloaderToStream::TDownloaderToStream(QIODevice* stream)
    : m_stream(stream), m_ownsStream(stream == nullptr), m_startPosition(0)
{
    // With no stream given, an owned QBuffer is used.
    if (m_ownsStream) {
        auto* buffer = new QBuffer;
        buffer->open(QIODevice::ReadWrite);
        m_stream = buffer;
    }
    // The start position is taken only for an open random-access stream; otherwise it stays 0.
    if (m_stream->isOpen() && !m_stream->isSequential())
        m_startPosition = m_stream->pos();
}

TDownloaderToStream::~TDownloaderToStream()
{
    OnDownloadToStream = nullptr;
    if (m_ownsStream)
        delete m_stream;
}

void TDownloaderToStream::DoDataRead(const char* data, qint64 size)
{
    if (size <= 0)
        return;
    // A short or refused write throws; readAvailable turns that into net::ErrFailed.
    if (!m_stream || !m_stream->isWritable() || m_stream->write(data, size) != size)
        throw Exception(QStringLiteral("The downloaded data could not be stored."));
}

// Leaves bytesToRead at min(available, ChunkSize), and OnBytesAvailable is never called for this
// variant.
void TDownloaderToStream::DoBytesAvailable(qint64, qint64&) {}

void TDownloaderToStream::DoDownloadStop(quint32 errorCode)
{
    if (OnDownloadToStream) {
        try {
            // The handler gets the stream and start position, so it can seek back and read what
            // arrived.
            OnDownloadToStream(this, errorCode, m_stream, m_startPosition);
        } catch (...) {
            logCaught("A download's stream handler");
        }
    }
    // The owned buffer is emptied after the handler returns, so its data is readable only inside
    // the handler.
    if (m_ownsStream) {
        auto* buffer = static_cast<QBuffer*>(m_stream);
        buffer->close();
        buffer->setData(QByteArray());
        buffer->open(QIODevice::ReadWrite);
    }
}

} // namespace rir

