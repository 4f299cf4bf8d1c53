// The download component every server request of the system goes through, and its
// blocking wait.
#pragma once

#include "net/URLDownloader.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;

namespace rir::net {
class BindHost;
class NetworkSession;
}

namespace rir {

class TURL_Loader : public QObject {
    Q_OBJECT
public:
    // The owner, when it is the host's page (a net::BindHost), becomes HostControl.
    explicit TURL_Loader(QObject* owner = nullptr);
    ~TURL_Loader() override;

    QString URL() const { return m_url; }
    // Ignored while a download runs.
    void SetURL(const QString& url);

    TDownloadOptions DownloadOptions;
    bool Synchronous = false;
    // Cookie items "name=value" separated by ";", set for the URL before each request.
    QString Cookies;
    // The page the downloads bind through (relative URLs, its session); may be nullptr.
    net::BindHost* HostControl = nullptr;
    // The session to use instead of the host's or the process-wide one; may be nullptr.
    net::NetworkSession* Session = nullptr;
    // Replies larger than this fail with net::ErrReplyTooLarge.
    qint64 MaxReplySize = TURLDownloader::DefaultMaxReplySize;
    // A request closing does not cut (a result post: the time of closing bounds it instead).
    bool KeptAtClosing = false;

    // The control whose closing cuts this loader's waits (the form that asked for the
    // download). A loader given none gets the control whose work is innermost on the stack
    // when its wait starts; one asked for outside any control's work only the program's end
    // cuts.
    QPointer<const QObject> ClosingOwner;

    // `owner` closes: the waits of its loaders that run now on
    // this thread are cut (as cancelled), and every such wait started until the matching
    // EndClosingCut ends at once as cancelled, except those of loaders KeptAtClosing. The
    // loaders of other controls go on. No owner: every loader of the thread (the program's
    // end). Calls nest (one per closing control).
    static void BeginClosingCut(const QObject* owner = nullptr);
    static void EndClosingCut(const QObject* owner = nullptr);

    std::function<void(TURL_Loader* sender, const TDownloadProgress& progress)> OnDownloadProgress;
    std::function<void(TURL_Loader* sender, qint64 bytesAvailable, qint64& bytesToRead)> OnBytesAvailable;
    std::function<void(TURL_Loader* sender, const char* data, qint64 dataSize)> OnDataRead;
    std::function<void(TURL_Loader* sender, quint32 errorCode)> OnDownloadStop;
    // Called before each request to fill the method, the extra header lines (each ended by
    // CR LF) and the body; without it the request is a plain GET.
    std::function<void(TURL_Loader* sender, QString& method, QString& extraHeaders, QByteArray& requestBody)>
        OnHTTPRequestData;
    std::function<void(TURL_Loader* sender, quint32 responseCode, const QString& responseHeaders)> OnHTTPResponse;
    std::function<void(TURL_Loader* sender, quint32 errorCode, QIODevice* stream, qint64 startPosition)>
        OnDownloadToStream;

    // The downloader of the last start (owned; replaced at every start).
    TURLDownloader* Downloader() const { return m_downloader; }

    // Starts a download of URL unless one runs, and returns at once. A stream download
    // writes into the stream (opened for writing by the caller; nullptr: a buffer of the
    // downloader's own) and reports through OnDownloadToStream; a plain one through
    // OnBytesAvailable, OnDataRead and OnDownloadStop.
    void Download(bool toStream, QIODevice* stream);
    void DownloadToStream(QIODevice* stream) { Download(true, stream); }
    void Cancel();
    bool IsBusy() const;

    // Downloads URL into the stream and waits for the end, at most `seconds` (a negative
    // time-out raises ERangeError). The thread's timers and sockets keep running, user
    // input does not; with modal set the other windows are disabled as well. Returns 0 when
    // the download completed, otherwise its error code (net::ErrAborted for a cancel or the
    // time-out, net::ErrFailed when it could not be started, which includes a loader whose
    // earlier download still runs). OnDownloadToStream and Synchronous are replaced for the
    // wait and restored afterwards.
    quint32 DownloadAndWait(QIODevice* stream, int seconds, bool modal);
    // The same with the time-out in milliseconds (a negative one raises ERangeError).
    quint32 DownloadAndWaitMs(QIODevice* stream, qint64 milliseconds, bool modal);
    static quint32 DownloadAndWait(TURL_Loader* loader, QIODevice* stream, int seconds, bool modal);

private:
    struct WaitState;
    void freeDownloader();
    // Whether a closing under way cuts this loader's waits.
    bool cutByClosing() const;

    QString m_url;
    TURLDownloader* m_downloader = nullptr;
    std::vector<std::weak_ptr<WaitState>> m_waits;
};

} // namespace rir
