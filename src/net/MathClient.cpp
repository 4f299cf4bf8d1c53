#include "net/MathClient.h"

#include "utils/KvStrUtils.h"
#include "platform/imaging/Graphic.h"
#include "platform/imaging/ImageCodecs.h"
#include "platform/imaging/PictureBudget.h"

#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/net/HttpText.h"
#include "platform/net/NetErrors.h"
#include "net/URL_Loader.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QPointer>
#include <cstring>
#include <utility>

namespace rir {

const QString TMathClient::NotTextError = QStringLiteral("Error: Pondrel did not return text.");

// A new client asks the expression server at its built-in address until it is given another.
TMathClient::TMathClient(QObject* owner) : QObject(owner), m_serverURL(QStringLiteral("http://localhost/pondrel")) {}

TMathClient::~TMathClient() = default;

void TMathClient::ClearCache()
{
    m_image.reset();
    m_imageBytes.clear();
    m_imageLetGo = false;
    m_imageExpr.clear();
    m_imageCached = false;
    m_textExpr.clear();
    m_text.clear();
    ++m_generation;
}

void TMathClient::SetServerURL(const QString& url)
{
    if (url != m_serverURL) {
        m_serverURL = url;
        ClearCache();
    }
}

void TMathClient::SetEvaluate(bool value)
{
    if (value != m_evaluate) {
        m_evaluate = value;
        ClearCache();
    }
}

void TMathClient::SetPlot(bool value)
{
    if (value != m_plot) {
        m_plot = value;
        ClearCache();
    }
}

void TMathClient::SetPlotWidth(int value)
{
    if (value != m_plotWidth) {
        m_plotWidth = value;
        ClearCache();
    }
}

void TMathClient::SetPlotHeight(int value)
{
    if (value != m_plotHeight) {
        m_plotHeight = value;
        ClearCache();
    }
}

QString TMathClient::UrlEncode(const QString& text)
{
    return rir::UrlEncode(text);
}

QString TMathClient::TextRequestURL(const QString& expression) const
{
    QString url = m_serverURL + QLatin1String("?expr=") + UrlEncode(expression);
    if (m_evaluate)
        url += QLatin1String("&evaluate=yes");
    url += QLatin1String("&form=input");
    if (!SourceId.trimmed().isEmpty())
        url += QLatin1String("&srcid=") + UrlEncode(SourceId);
    return url;
}

QString TMathClient::ImageRequestURL(const QString& expression) const
{
    QString url = m_serverURL;
    if (m_plot) {
        url += QLatin1String("?plot=") + UrlEncode(expression);
        if (m_plotWidth > 0)
            url += QLatin1String("&width=") + numtext::formatInt(m_plotWidth);
        if (m_plotHeight > 0)
            url += QLatin1String("&height=") + numtext::formatInt(m_plotHeight);
    } else {
        url += QLatin1String("?expr=") + UrlEncode(expression);
    }
    url += QLatin1String("&fontsize=") + numtext::formatInt(FontSize);
    if (!IVar)
        url += QLatin1String("&ivar=no");
    if (m_evaluate)
        url += QLatin1String("&evaluate=yes");
    if (!SourceId.trimmed().isEmpty())
        url += QLatin1String("&srcid=") + UrlEncode(SourceId);
    return url;
}

QString TMathClient::GetHeader(const QString& name) const { return net::headerValue(m_headers, name); }

TMathClient::Reply TMathClient::Fetch(const QString& url, net::BindHost* host, qint64 milliseconds, bool& timedOut)
{
    Reply reply;
    TURL_Loader loader;
    loader.SetURL(url);
    loader.HostControl = host;
    loader.Synchronous = true;
    loader.MaxReplySize = MaxReplySize;
    loader.OnHTTPResponse = [&reply](TURL_Loader*, quint32 code, const QString& headers) {
        reply.status = int(code);
        reply.headers = headers;
    };
    QBuffer buffer(&reply.body);
    buffer.open(QIODevice::WriteOnly);
    QElapsedTimer clock;
    clock.start();
    reply.code = loader.DownloadAndWaitMs(&buffer, milliseconds, false);
    // Nothing but the deadline cancels the client's own loader.
    timedOut = reply.code == net::ErrAborted && clock.elapsed() >= milliseconds;
    buffer.close();
    return reply;
}

namespace {

// The expression as a log line names it: its beginning only.
QString shownExpression(const QString& expression)
{
    return CutText(expression, 80);
}

} // namespace

TMathClient::Reply TMathClient::Request(const QString& url, const char* kind, const QString& expression,
                                        const QString& contentType)
{
    const QString shown = shownExpression(expression);
    if (Link && Link->m_timedOut) {
        Reply skipped;
        skipped.code = net::ErrAborted;
        if (!Link->m_skipLogged) {
            Link->m_skipLogged = true;
            qWarning("The expression server is not asked for the %s of \"%s\": an earlier request of this problem "
                     "timed out, and its requests fail at once until it is loaded again",
                     kind, qUtf8Printable(shown));
        }
        return skipped;
    }
    // The client may be freed while it waits: nothing of it is used after the wait.
    const std::shared_ptr<TMathServerLink> link = Link;
    const qint64 limitMs = TimeoutMs;
    bool timedOut = false;
    Reply reply = Fetch(url, HostControl, limitMs, timedOut);
    if (timedOut) {
        if (link)
            link->m_timedOut = true;
        qWarning("The expression server sent no %s of \"%s\" within %s s%s", kind, qUtf8Printable(shown),
                 qUtf8Printable(numtext::formatShortest(double(limitMs) / 1000.0)),
                 link ? ": the problem's further requests to it fail at once until it is loaded again" : "");
    } else if (!IsAnswer(reply, contentType)) {
        QString why;
        if (reply.code != net::NoError && !net::isHttpStatusError(reply.code))
            why = net::errorText(reply.code);
        else if (reply.status < 200 || reply.status >= 300)
            why = QStringLiteral("it answered with status ") + numtext::formatInt(reply.status);
        else
            why = QStringLiteral("its reply's content type is \"%1\", not \"%2\"")
                      .arg(net::headerValue(reply.headers, QStringLiteral("Content-Type")).left(80), contentType);
        qWarning("The expression server's %s of \"%s\" is refused: %s", kind, qUtf8Printable(shown),
                 qUtf8Printable(why));
    }
    return reply;
}

// A reply is the server's answer only when the download completed, the status is 2xx and
// the content type is exactly the expected one.
bool TMathClient::IsAnswer(const Reply& reply, const QString& contentType)
{
    return reply.code == net::NoError && reply.status >= 200 && reply.status < 300
        && net::headerValue(reply.headers, QStringLiteral("Content-Type")) == contentType;
}

QString TMathClient::Evaluate(const QString& expression)
{
    if (expression == m_textExpr)
        return m_text;

    QPointer<TMathClient> self(this);
    const quint64 generation = m_generation;
    QString text;
    bool error = false;
    try {
        m_statusCode = 0;
        m_headers.clear();
        const Reply reply = Request(TextRequestURL(expression), "text", expression, QStringLiteral("text/plain"));
        if (!self)
            return NotTextError; // the client was freed while it waited
        m_statusCode = reply.status;
        m_headers = reply.headers;
        if (IsAnswer(reply, QStringLiteral("text/plain"))) {
            text = QString::fromUtf8(reply.body);
            text.replace(QLatin1String("*^"), QLatin1String("*10^"));
        } else {
            text = NotTextError;
            error = true;
        }
    } catch (const Exception& e) {
        text = QStringLiteral("Error: ") + e.message();
        error = true;
    } catch (const std::exception& e) {
        text = QStringLiteral("Error: ") + QString::fromUtf8(e.what());
        error = true;
    }
    if (!self)
        return text;
    // Store the pair only now: a request made from inside the wait saw the old, whole
    // cache, and a cache cleared meanwhile stays clear.
    if (generation == m_generation) {
        m_textExpr = expression;
        m_text = text;
    }
    m_lastError = error;
    return text;
}

void TMathClient::LetGoOfImage()
{
    if (m_image && !m_imageBytes.isEmpty()) {
        m_image.reset();
        m_imageLetGo = true;
    }
}

const QImage* TMathClient::GetImage(const QString& expression)
{
    if (m_imageCached && expression == m_imageExpr) {
        if (std::exchange(m_imageLetGo, false))
            if (QImage decoded = LoadGifImage(m_imageBytes); !decoded.isNull())
                m_image = std::make_unique<QImage>(std::move(decoded));
        return m_image.get();
    }
    m_image.reset();
    m_imageBytes.clear();
    m_imageLetGo = false;
    m_imageExpr = expression;
    m_imageCached = true;
    if (expression.trimmed().isEmpty())
        return nullptr;
    // Until this request ends nothing is cached (a request made from inside its wait
    // fetches for itself).
    m_imageCached = false;

    QPointer<TMathClient> self(this);
    const quint64 generation = m_generation;
    std::unique_ptr<QImage> image;
    QByteArray bytes;
    try {
        m_statusCode = 0;
        m_headers.clear();
        const Reply reply = Request(ImageRequestURL(expression), "picture", expression, QStringLiteral("image/gif"));
        if (!self)
            return nullptr; // the client was freed while it waited
        m_statusCode = reply.status;
        m_headers = reply.headers;
        if (IsAnswer(reply, QStringLiteral("image/gif"))) {
            QImage decoded = LoadGifImage(reply.body);
            if (!decoded.isNull()) {
                image = std::make_unique<QImage>(std::move(decoded));
                bytes = reply.body;
            }
            else
                qWarning("The expression server's picture of \"%s\" is refused: it is no readable GIF or too large",
                         qUtf8Printable(shownExpression(expression)));
        }
    } catch (...) {
        image.reset();
    }
    if (!self)
        return nullptr;
    // The client keeps the image it hands out; it is remembered for the expression unless
    // the cache was cleared while the request ran.
    m_image = std::move(image);
    m_imageBytes = m_image ? std::move(bytes) : QByteArray();
    m_imageExpr = expression;
    m_imageCached = generation == m_generation;
    return m_image.get();
}

// ---------------------------------------------------------------------------
// GIF reading

namespace {

} // namespace

QImage TMathClient::LoadGifImage(const QByteArray& data)
{
    // Within a document the server's picture takes its pixels from the document's budget, as
    // the document's own pictures do: one past it is not decoded (the budget says why), and
    // equal pictures share the image made the first time.
    static const QString what = QStringLiteral("expression server picture");
    PictureBudget* budget = PictureBudget::current();
    const QSize size = imagecodecs::decodingSize(data, GraphicFormat::Gif,
                                                 imagecodecs::pictureSize(data, GraphicFormat::Gif));
    if (budget && imagecodecs::sizeAllowed(size, MaxImageSide, MaxImagePixels)) {
        if (!budget->admit(data, size, what))
            return {};
        if (QImage shared = budget->decoded(data, what); !shared.isNull())
            return shared;
    } else {
        budget = nullptr;
    }
    // The server draws on white: its white pixels become transparent.
    QImage image = imagecodecs::decodeGif(data, MaxImageSide, MaxImagePixels);
    if (image.isNull())
        return {};
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (row[x] == qRgba(255, 255, 255, 255))
                row[x] = qRgba(255, 255, 255, 0);
    }
    if (budget)
        budget->keepDecoded(data, what, image);
    return image;
}

} // namespace rir
