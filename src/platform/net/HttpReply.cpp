#include "platform/net/HttpReply.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>

namespace rir::net {

namespace {

using E = QNetworkReply::NetworkError;

// Interim (1xx) heads accepted before the final one.
constexpr int MaxInterimHeads = 8;

E replyErrorFor(QAbstractSocket::SocketError error)
{
    using S = QAbstractSocket::SocketError;
    switch (error) {
    case S::ConnectionRefusedError: return E::ConnectionRefusedError;
    case S::RemoteHostClosedError: return E::RemoteHostClosedError;
    case S::HostNotFoundError: return E::HostNotFoundError;
    case S::SocketTimeoutError: return E::TimeoutError;
    case S::SslHandshakeFailedError: return E::SslHandshakeFailedError;
    case S::ProxyConnectionRefusedError: return E::ProxyConnectionRefusedError;
    case S::ProxyConnectionClosedError: return E::ProxyConnectionClosedError;
    case S::ProxyConnectionTimeoutError: return E::ProxyTimeoutError;
    case S::ProxyNotFoundError: return E::ProxyNotFoundError;
    case S::ProxyAuthenticationRequiredError: return E::ProxyAuthenticationRequiredError;
    default: return E::UnknownNetworkError;
    }
}

// The error a completed reply with this status carries (NoError for 1xx to 3xx).
E statusError(int status)
{
    switch (status) {
    case 401: return E::AuthenticationRequiredError;
    case 403: return E::ContentAccessDenied;
    case 404: return E::ContentNotFoundError;
    case 405: return E::ContentOperationNotPermittedError;
    case 407: return E::ProxyAuthenticationRequiredError;
    case 409: return E::ContentConflictError;
    case 410: return E::ContentGoneError;
    case 500: return E::InternalServerError;
    case 501: return E::OperationNotImplementedError;
    case 503: return E::ServiceUnavailableError;
    default: break;
    }
    if (status >= 500)
        return E::UnknownServerError;
    if (status >= 400)
        return E::UnknownContentError;
    return E::NoError;
}

QList<QByteArray> valuesOf(const HeaderList& headers, const QByteArray& name)
{
    QList<QByteArray> values;
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            values.append(v);
    return values;
}

bool isHttpScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

HttpReply::HttpReply(QNetworkAccessManager* manager, QNetworkAccessManager::Operation operation,
                     const QNetworkRequest& request, QByteArray verb, QByteArray body)
    : QNetworkReply(manager), m_manager(manager), m_verb(std::move(verb)), m_body(std::move(body))
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Started from the event loop: the caller connects to the reply first.
    QMetaObject::invokeMethod(this, &HttpReply::start, Qt::QueuedConnection);
}

HttpReply::~HttpReply() { dropSocket(); }

void HttpReply::abort()
{
    fail(E::OperationCanceledError, QStringLiteral("Operation canceled"));
}

qint64 HttpReply::bytesAvailable() const
{
    return (m_data.size() - m_dataPos) + QNetworkReply::bytesAvailable();
}

qint64 HttpReply::readData(char* data, qint64 maxSize)
{
    const qint64 n = std::min<qint64>(maxSize, m_data.size() - m_dataPos);
    if (n <= 0)
        return isFinished() ? -1 : 0;
    std::memcpy(data, m_data.constData() + m_dataPos, size_t(n));
    m_dataPos += n;
    if (m_dataPos == m_data.size()) {
        m_data.clear();
        m_dataPos = 0;
    }
    return n;
}

void HttpReply::dropSocket()
{
    if (!m_socket)
        return;
    QAbstractSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void HttpReply::start()
{
    if (isFinished())
        return;
    dropSocket();
    const QUrl target = url();
    if (!isHttpScheme(target) || target.host().isEmpty()) {
        fail(E::ProtocolUnknownError, QStringLiteral("Protocol \"%1\" is unknown").arg(target.scheme()));
        return;
    }
    const bool tls = target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    QAbstractSocket* socket = nullptr;
    if (tls) {
        auto* ssl = new QSslSocket(this);
        connect(ssl, &QSslSocket::encrypted, this, &HttpReply::sendRequest);
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QAbstractSocket::connected, this, &HttpReply::sendRequest);
    }
    m_socket = socket;

    const QNetworkProxyQuery query(target);
    QNetworkProxyFactory* factory = m_manager ? m_manager->proxyFactory() : nullptr;
    const QList<QNetworkProxy> proxies = factory ? factory->queryProxy(query) : QNetworkProxyFactory::proxyForQuery(query);
    QNetworkProxy proxy(QNetworkProxy::NoProxy);
    for (const QNetworkProxy& p : proxies) {
        if (p.type() == QNetworkProxy::NoProxy || p.type() == QNetworkProxy::Socks5Proxy
            || p.type() == QNetworkProxy::HttpProxy) {
            proxy = p;
            break;
        }
    }
    socket->setProxy(proxy);
    connect(socket, &QIODevice::readyRead, this, &HttpReply::onReadyRead);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpReply::onClosed);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpReply::onSocketError);

    m_stage = Stage::Connecting;
    m_in.clear();
    m_head = {};
    m_headBytes = 0;
    const quint16 port = quint16(target.port(tls ? 443 : 80));
    if (tls)
        static_cast<QSslSocket*>(socket)->connectToHostEncrypted(target.host(), port);
    else
        socket->connectToHost(target.host(), port);
}

void HttpReply::sendRequest()
{
    if (!m_socket || m_stage != Stage::Connecting)
        return;
    const QUrl target = url();
    QByteArray path = target.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    if (target.hasQuery())
        path += '?' + target.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = target.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (target.port() != -1)
        host += ':' + QByteArray::number(target.port());

    QByteArray head = m_verb + ' ' + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
    bool hasCookie = false;
    bool hasAgent = false;
    bool hasType = false;
    const QNetworkRequest req = request();
    for (const QByteArray& name : req.rawHeaderList()) {
        const QByteArray lower = name.toLower();
        const QByteArray value = req.rawHeader(name);
        if (lower == "host" || lower == "content-length" || lower == "connection" || lower == "transfer-encoding"
            || !isHttpToken(name) || value.contains('\r') || value.contains('\n'))
            continue;
        hasCookie = hasCookie || lower == "cookie";
        hasAgent = hasAgent || lower == "user-agent";
        hasType = hasType || lower == "content-type";
        head += name + ": " + value + "\r\n";
    }
    if (!hasCookie && m_manager && m_manager->cookieJar()) {
        QByteArray cookies;
        for (const QNetworkCookie& c : m_manager->cookieJar()->cookiesForUrl(target)) {
            if (!cookies.isEmpty())
                cookies += "; ";
            cookies += c.toRawForm(QNetworkCookie::NameAndValueOnly);
        }
        if (!cookies.isEmpty())
            head += "Cookie: " + cookies + "\r\n";
    }
    if (!hasAgent)
        head += "User-Agent: Mozilla/5.0\r\n";
    const bool sendsBody = !m_body.isEmpty() || m_verb == "POST" || m_verb == "PUT";
    if (sendsBody) {
        if (!hasType && m_verb == "POST")
            head += "Content-Type: application/x-www-form-urlencoded\r\n";
        head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    m_stage = Stage::Head;
    m_socket->write(sendsBody ? head + m_body : head);
}

void HttpReply::onReadyRead()
{
    if (!m_socket)
        return;
    m_in += m_socket->readAll();
    parse();
}

void HttpReply::onClosed()
{
    if (isFinished())
        return;
    if (m_socket)
        m_in += m_socket->readAll();
    parse();
    if (isFinished())
        return;
    if (m_stage == Stage::Body && m_remaining < 0)
        complete(); // the body runs to the close
    else
        fail(E::RemoteHostClosedError, QStringLiteral("The server closed the connection before the reply was complete"));
}

void HttpReply::onSocketError(QAbstractSocket::SocketError error)
{
    if (isFinished())
        return;
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onClosed();
        return;
    }
    fail(replyErrorFor(error), m_socket ? m_socket->errorString() : QString());
}

bool HttpReply::takeLine(QByteArray& line, qsizetype maxLength)
{
    const qsizetype end = m_in.indexOf('\n');
    if (end < 0 ? m_in.size() > maxLength + 1 : end > maxLength + 1) {
        fail(E::ProtocolFailure, QStringLiteral("The reply holds an overlong line"));
        return false;
    }
    if (end < 0)
        return false;
    line = m_in.left(end);
    if (line.endsWith('\r'))
        line.chop(1);
    m_in.remove(0, end + 1);
    return true;
}

void HttpReply::parse()
{
    while (!isFinished()) {
        switch (m_stage) {
        case Stage::Connecting:
        case Stage::Done:
            return;
        case Stage::Head:
            if (!readHead())
                return;
            break;
        case Stage::Body:
        case Stage::ChunkData: {
            if (m_in.isEmpty())
                return;
            const qsizetype take = m_remaining < 0 ? m_in.size() : qsizetype(std::min<qint64>(m_remaining, m_in.size()));
            const QByteArray part = m_in.left(take);
            m_in.remove(0, take);
            if (m_remaining > 0)
                m_remaining -= take;
            const bool chunk = m_stage == Stage::ChunkData;
            if (chunk && m_remaining == 0)
                m_stage = Stage::ChunkEnd;
            deliver(part);
            if (!chunk && m_remaining == 0)
                complete();
            break;
        }
        case Stage::ChunkSize: {
            QByteArray line;
            if (!takeLine(line, MaxChunkLine))
                return;
            const qint64 size = chunkSizeOf(line);
            if (size < 0) {
                fail(E::ProtocolFailure, QStringLiteral("The reply holds a malformed chunk size"));
                return;
            }
            m_remaining = size;
            m_stage = size == 0 ? Stage::Trailers : Stage::ChunkData;
            break;
        }
        case Stage::ChunkEnd: {
            QByteArray line;
            if (!takeLine(line, 1))
                return;
            if (!line.isEmpty()) {
                fail(E::ProtocolFailure, QStringLiteral("A chunk of the reply does not end where its size says"));
                return;
            }
            m_stage = Stage::ChunkSize;
            break;
        }
        case Stage::Trailers: {
            QByteArray line;
            if (!takeLine(line, std::max<qsizetype>(0, MaxHeadBytes - m_headBytes)))
                return;
            m_headBytes += line.size() + 2;
            if (line.isEmpty())
                complete();
            break;
        }
        }
    }
}

bool HttpReply::readHead()
{
    qsizetype end = m_in.indexOf("\r\n\r\n");
    qsizetype separator = 4;
    const qsizetype bare = m_in.indexOf("\n\n");
    if (bare >= 0 && (end < 0 || bare < end)) {
        end = bare;
        separator = 2;
    }
    if (m_headBytes + (end < 0 ? m_in.size() : end) > MaxHeadBytes) {
        fail(E::ProtocolFailure, QStringLiteral("The reply's heads are larger than %1 bytes").arg(MaxHeadBytes));
        return false;
    }
    if (end < 0)
        return false;
    ResponseHead head;
    const bool ok = parseResponseHead(QByteArrayView(m_in).first(end), head);
    m_in.remove(0, end + separator);
    m_headBytes += end + separator;
    if (!ok) {
        fail(E::ProtocolFailure, QStringLiteral("The reply's head is malformed"));
        return false;
    }
    if (head.status < 200) {
        // An interim answer ("100 Continue"): the final head follows.
        if (++m_interimHeads > MaxInterimHeads) {
            fail(E::ProtocolFailure, QStringLiteral("The reply sends too many interim answers"));
            return false;
        }
        return true;
    }
    m_head = head;

    if (m_manager && m_manager->cookieJar()) {
        for (const QByteArray& value : valuesOf(head.headers, "Set-Cookie"))
            m_manager->cookieJar()->setCookiesFromUrl(QNetworkCookie::parseCookies(value), url());
    }

    const QNetworkRequest req = request();
    const auto policy = QNetworkRequest::RedirectPolicy(
        req.attribute(QNetworkRequest::RedirectPolicyAttribute,
                      m_manager ? int(m_manager->redirectPolicy()) : int(QNetworkRequest::ManualRedirectPolicy))
            .toInt());
    const QList<QByteArray> location = valuesOf(head.headers, "Location");
    const int status = head.status;
    if ((status == 301 || status == 302 || status == 303 || status == 307 || status == 308) && !location.isEmpty()
        && policy != QNetworkRequest::ManualRedirectPolicy) {
        followRedirect(url().resolved(QUrl::fromEncoded(location.first())));
        return false;
    }

    // How the body is delimited: chunks, a length, or the close.
    bool chunked = false;
    const QList<QByteArray> codings = valuesOf(head.headers, "Transfer-Encoding");
    if (!codings.isEmpty())
        chunked = codings.last().split(',').last().trimmed().toLower() == "chunked";
    const QList<QByteArray> lengths = valuesOf(head.headers, "Content-Length");
    m_total = -1;
    if (codings.isEmpty() && !lengths.isEmpty()) {
        m_total = contentLengthOf(lengths);
        if (m_total < 0) {
            fail(E::ProtocolFailure, QStringLiteral("The reply's Content-Length is malformed"));
            return false;
        }
    }

    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, head.reason);
    HeaderList combined;
    for (const auto& header : head.headers) {
        const QByteArray& name = header.first;
        auto it = std::find_if(combined.begin(), combined.end(),
                               [&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
        if (it == combined.end())
            combined.append(header);
        else
            it->second += (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0 ? "\n" : ", ") + header.second;
    }
    for (const auto& [name, value] : combined)
        setRawHeader(name, value);

    m_received = 0;
    const bool bodiless = m_verb == "HEAD" || status == 204 || status == 304;
    if (bodiless || (!chunked && m_total == 0)) {
        m_stage = Stage::Done;
    } else if (chunked) {
        m_stage = Stage::ChunkSize;
    } else {
        m_stage = Stage::Body;
        m_remaining = m_total; // -1: up to the close
    }
    Q_EMIT metaDataChanged();
    if (isFinished())
        return false;
    if (m_stage == Stage::Done) {
        complete();
        return false;
    }
    return true;
}

void HttpReply::followRedirect(const QUrl& target)
{
    const QNetworkRequest req = request();
    if (!target.isValid() || !isHttpScheme(target)) {
        fail(E::ProtocolUnknownError, QStringLiteral("The reply redirects to an address that cannot be fetched"));
        return;
    }
    if (++m_redirects > req.maximumRedirectsAllowed()) {
        fail(E::TooManyRedirectsError, QStringLiteral("Too many redirects"));
        return;
    }
    const auto policy = QNetworkRequest::RedirectPolicy(req.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt());
    const bool downgrade = url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && target.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
    const bool otherOrigin = target.scheme().compare(url().scheme(), Qt::CaseInsensitive) != 0
        || target.host().compare(url().host(), Qt::CaseInsensitive) != 0 || target.port() != url().port();
    if ((policy == QNetworkRequest::NoLessSafeRedirectPolicy && downgrade)
        || (policy == QNetworkRequest::SameOriginRedirectPolicy && otherOrigin)) {
        fail(E::InsecureRedirectError, QStringLiteral("Insecure redirect"));
        return;
    }
    // A 303, and a 301 or 302 after a POST, continue with a GET and no body.
    const int status = m_head.status;
    if ((status == 303 && m_verb != "HEAD") || ((status == 301 || status == 302) && m_verb == "POST")) {
        m_verb = "GET";
        m_body.clear();
    }
    dropSocket();
    m_stage = Stage::Connecting;
    m_head = {};
    m_in.clear();
    m_interimHeads = 0;
    setUrl(target);
    Q_EMIT redirected(target);
    if (!isFinished())
        start();
}

void HttpReply::deliver(QByteArray data)
{
    if (data.isEmpty())
        return;
    if (m_dataPos > 0 && m_dataPos == m_data.size()) {
        m_data.clear();
        m_dataPos = 0;
    }
    m_data += data;
    m_received += data.size();
    Q_EMIT readyRead();
    if (!isFinished())
        Q_EMIT downloadProgress(m_received, m_total);
}

void HttpReply::complete()
{
    if (isFinished())
        return;
    m_stage = Stage::Done;
    dropSocket();
    Q_EMIT downloadProgress(m_received, m_received);
    if (isFinished())
        return;
    setFinished(true);
    const E error = statusError(m_head.status);
    if (error != E::NoError) {
        setError(error, QString::fromLatin1(m_head.reason));
        Q_EMIT errorOccurred(error);
    }
    Q_EMIT readChannelFinished();
    Q_EMIT finished();
}

void HttpReply::fail(NetworkError error, const QString& text)
{
    if (isFinished())
        return;
    m_stage = Stage::Done;
    dropSocket();
    setError(error, text);
    setFinished(true);
    Q_EMIT errorOccurred(error);
    Q_EMIT readChannelFinished();
    Q_EMIT finished();
}

} // namespace rir::net
