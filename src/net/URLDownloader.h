// One HTTP (or file) download, delivered in chunks with notifications, and the variant
// that writes what arrives into a stream.
#pragma once

#include "platform/net/NetworkSession.h"

#include <QByteArray>
#include <QFlags>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QIODevice;
class QNetworkReply;

namespace rir::net {
class BindHost;
}

namespace rir {

struct THTTPRequestData {
    QString Method;        // "GET" when empty
    QString ExtraHeaders;  // "Name: value" lines, each ended by CR LF
    QByteArray RequestBody; // sent only when the method is not GET
};

struct TDownloadProgress {
    qint64 Progress = 0;
    qint64 ProgressMax = 0;
    quint32 StatusCode = 0; // one of the DownloadStatus values
    QString StatusText;
};

// Status codes of a progress notification.
namespace DownloadStatus {
inline constexpr quint32 Redirecting = 3;
inline constexpr quint32 BeginDownloadData = 4;
inline constexpr quint32 DownloadingData = 5;
inline constexpr quint32 EndDownloadData = 6;
inline constexpr quint32 MimeTypeAvailable = 13;
} // namespace DownloadStatus

// The download options; each option's value is the bind flag it adds.
enum TDownloadOption : quint32 {
    dlopt_NoProgressiveRendering = 0x4,
    dlopt_OfflineOperation = 0x8,
    dlopt_GetNewestVersion = 0x10,
    dlopt_NoWriteCache = 0x20,
    dlopt_NeedFile = 0x40,
    dlopt_PullData = 0x80,
    dlopt_IgnoreSecurityProblem = 0x100,
    dlopt_Resynchronize = 0x200,
    dlopt_HyperLink = 0x400,
    dlopt_NoUI = 0x800,
    dlopt_SilentOperation = 0x1000,
    dlopt_PragmaNoCache = 0x2000,
    dlopt_DirectRead = 0x20000,
    dlopt_FormsSubmit = 0x40000,
    dlopt_GetFromCacheIfNetFailed = 0x80000,
};
Q_DECLARE_FLAGS(TDownloadOptions, TDownloadOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDownloadOptions)

namespace BindFlag {
inline constexpr quint32 Asynchronous = 0x1;
inline constexpr quint32 AsyncStorage = 0x2;
// Added for every https URL: asynchronous, asynchronous storage, newest version, no
// cache write, pull data.
inline constexpr quint32 HttpsForced = 0xB3;
} // namespace BindFlag

class TURLDownloader : public QObject {
    Q_OBJECT
public:
    // Most bytes delivered per read.
    static constexpr qint64 ChunkSize = 65536;
    // Default size limit of a reply.
    static constexpr qint64 DefaultMaxReplySize = 64ll * 1024 * 1024;

    TURLDownloader();
    // Clears the stop event and aborts a running download.
    ~TURLDownloader() override;

    QString URL() const { return m_url; }
    qint64 BytesRead() const { return m_bytesRead; }
    bool Busy() const { return m_busy; }
    bool Cancelled() const { return m_cancelled; }

    quint32 BindFlags() const { return m_bindFlags; }
    void SetBindFlags(quint32 flags) { m_bindFlags = flags; }
    // The flags the download runs with: without the asynchronous flag when Synchronous is
    // set, and always with HttpsForced for an https URL. (They are kept for the host; the
    // transfer itself is always asynchronous and never cached.)
    quint32 EffectiveBindFlags() const;
    bool Synchronous = false;

    QString Cookies() const { return m_cookies; }
    void SetCookies(const QString& text) { m_cookies = text; }

    // The session to send through; nullptr: the host's, else the process-wide one.
    void SetSession(net::NetworkSession* session) { m_session = session; }
    // A reply larger than this fails with net::ErrReplyTooLarge.
    void SetMaxReplySize(qint64 bytes) { m_maxReplySize = bytes; }
    qint64 MaxReplySize() const { return m_maxReplySize; }

    // The request of the running download (emptied when it ends).
    const THTTPRequestData& Request() const { return m_request; }

    // Starts a download unless one runs. With a host, a relative URL resolves against the
    // host's page and URL becomes the absolute address. Cookies are set for the URL first.
    // A download that cannot start stops at once with net::ErrFailed.
    void StartDownload(net::BindHost* host, const QString& url, const THTTPRequestData* request);
    // Cancels the running download; it stops with net::ErrAborted.
    void Abort();

    std::function<void(TURLDownloader* sender, const TDownloadProgress& progress)> OnProgress;
    // bytesToRead may be lowered (at most ChunkSize is read at once); a negative value
    // cancels the download.
    std::function<void(TURLDownloader* sender, qint64 available, qint64& bytesToRead)> OnBytesAvailable;
    std::function<void(TURLDownloader* sender, const char* data, qint64 size)> OnDataRead;
    std::function<void(TURLDownloader* sender, quint32 errorCode)> OnDownloadStop;
    std::function<void(TURLDownloader* sender, quint32 responseCode, const QString& headers)> OnHTTPResponse;

    // Frees the downloader now, or as soon as its own notification that is running
    // returns (a handler may free the loader that owns it). Its events are cleared first.
    void Release();

protected:
    virtual void DoDataRead(const char* data, qint64 size);
    virtual void DoBytesAvailable(qint64 available, qint64& bytesToRead);
    virtual void DoDownloadStop(quint32 errorCode);

private:
    class CallbackScope;
    friend class CallbackScope;

    void onMetaDataChanged();
    void onReadyRead();
    void onDownloadProgress(qint64 received, qint64 total);
    void onRedirected(const QUrl& url);
    void onFinished();

    void readAvailable();
    void reportResponse();
    void progress(qint64 done, qint64 max, quint32 status, const QString& text);
    void failWith(quint32 code); // cancels with a code of its own
    void abortNow();
    void stop(quint32 code);
    void detachReply();

    QString m_url;
    qint64 m_bytesRead = 0;
    bool m_busy = false;
    bool m_cancelled = false;
    quint32 m_bindFlags = 1;
    QString m_cookies;
    THTTPRequestData m_request;
    QPointer<net::NetworkSession> m_session;
    qint64 m_maxReplySize = DefaultMaxReplySize;

    QNetworkReply* m_reply = nullptr;
    quint32 m_failCode = 0;
    bool m_responseReported = false;
    bool m_dataBegun = false;
    int m_callbackDepth = 0;
    bool m_releasePending = false;
    QByteArray m_buffer;
};

// Writes every chunk into a stream. With no stream given it makes its own buffer, which it
// empties when the download stops.
class TDownloaderToStream : public TURLDownloader {
    Q_OBJECT
public:
    explicit TDownloaderToStream(QIODevice* stream);
    ~TDownloaderToStream() override;

    QIODevice* Stream() const { return m_stream; }
    qint64 StartPosition() const { return m_startPosition; }

    std::function<void(TDownloaderToStream* sender, quint32 errorCode, QIODevice* stream, qint64 startPosition)>
        OnDownloadToStream;

protected:
    void DoDataRead(const char* data, qint64 size) override;
    void DoBytesAvailable(qint64 available, qint64& bytesToRead) override;
    void DoDownloadStop(quint32 errorCode) override;

private:
    QIODevice* m_stream;
    bool m_ownsStream;
    qint64 m_startPosition;
};

} // namespace rir
