// Client of the expression server: evaluates expressions to text and fetches drawn
// formulas and plots as GIF images, keeping the last answer of each kind.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <memory>

namespace rir::net {
class BindHost;
}

namespace rir {

// What the expression-server requests of one problem share. Once one of them has timed out,
// the others fail at once instead of waiting again, until Reset (the problem's next load).
class TMathServerLink {
public:
    bool TimedOut() const { return m_timedOut; }
    void Reset()
    {
        m_timedOut = false;
        m_skipLogged = false;
    }

private:
    friend class TMathClient;
    bool m_timedOut = false;
    bool m_skipLogged = false; // the first request not sent is logged, the others not
};

class TMathClient : public QObject {
    Q_OBJECT
public:
    // The text answer when the server does not answer with plain text.
    static const QString NotTextError;
    // Largest reply taken from the server.
    static constexpr qint64 MaxReplySize = 16ll * 1024 * 1024;
    // Largest image decoded (pixels, and either side).
    static constexpr qint64 MaxImagePixels = 16ll * 1024 * 1024;
    static constexpr int MaxImageSide = 16384;

    explicit TMathClient(QObject* owner = nullptr);
    ~TMathClient() override;

    QString ServerURL() const { return m_serverURL; }
    bool EvaluateFlag() const { return m_evaluate; }
    bool Plot() const { return m_plot; }
    int PlotWidth() const { return m_plotWidth; }
    int PlotHeight() const { return m_plotHeight; }
    // Each setter clears both caches when the value changes.
    void SetServerURL(const QString& url);
    void SetEvaluate(bool value);
    void SetPlot(bool value);
    void SetPlotWidth(int value);
    void SetPlotHeight(int value);
    void ClearCache();

    // Sent as "srcid" when not blank.
    QString SourceId;
    // The page the requests bind through; may be nullptr.
    net::BindHost* HostControl = nullptr;
    int FontSize = 14;
    // While false, image requests carry "&ivar=no".
    bool IVar = false;
    // How long one request may take (milliseconds).
    qint64 TimeoutMs = 60'000;
    // Shared by the clients of one problem (a timed-out request stops the others); may be empty.
    std::shared_ptr<TMathServerLink> Link;

    // The server's text answer for the expression, or an error text beginning with
    // "Error: " (LastError then tells so). Answers and errors are cached per expression
    // until a setter changes a value.
    QString Evaluate(const QString& expression);
    bool LastError() const { return m_lastError; }

    // The server's picture of the expression, with white transparent, or nullptr. The
    // image belongs to the client and stays valid until the next image request, a cache
    // clear or the client's end.
    const QImage* GetImage(const QString& expression);
    // Whether GetImage would answer the expression from the cache, without a request.
    bool ImageCachedFor(const QString& expression) const { return m_imageCached && expression == m_imageExpr; }
    // Lets go of the decoded picture kept for the last expression, keeping the server's bytes:
    // asked for again, it is decoded again from them, without a request (its document is put
    // aside until it shows again).
    void LetGoOfImage();

    // The status code and header text of the last request.
    int LastStatusCode() const { return m_statusCode; }
    QString LastHeaders() const { return m_headers; }
    // The value of a header of the last reply (exact name, letter case included).
    QString GetHeader(const QString& name) const;

    // The first frame of a GIF as a 32-bit ARGB image in which the palette's white is
    // transparent; a null image when the data are not a readable GIF or too large.
    static QImage LoadGifImage(const QByteArray& data);

    // Letters and digits stay; every other byte of the UTF-8 text becomes "%" and two
    // upper-case hexadecimal digits.
    static QString UrlEncode(const QString& text);

    // The URLs of a text and an image request with the current settings.
    QString TextRequestURL(const QString& expression) const;
    QString ImageRequestURL(const QString& expression) const;

private:
    struct Reply {
        quint32 code = 0;
        int status = 0;
        QString headers;
        QByteArray body;
    };
    static Reply Fetch(const QString& url, net::BindHost* host, qint64 milliseconds, bool& timedOut);
    // The reply to a request of `kind` ("text" or "image") for the expression, or no reply
    // at all (code net::ErrAborted) once a request of the link has timed out. A time-out
    // and any reply that is not the answer (`contentType` with a 2xx status) are logged
    // with the reason.
    Reply Request(const QString& url, const char* kind, const QString& expression, const QString& contentType);
    static bool IsAnswer(const Reply& reply, const QString& contentType);

    QString m_serverURL;
    bool m_evaluate = false;
    bool m_plot = false;
    int m_plotWidth = 0;
    int m_plotHeight = 0;

    QString m_textExpr;
    QString m_text;
    bool m_lastError = false;

    QString m_imageExpr;
    bool m_imageCached = false;
    std::unique_ptr<QImage> m_image;
    QByteArray m_imageBytes;   // the GIF the image was decoded from
    bool m_imageLetGo = false;

    quint64 m_generation = 0; // counts cache clears
    int m_statusCode = 0;
    QString m_headers;
};

} // namespace rir
