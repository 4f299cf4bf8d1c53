/*
 * Runs one HTTP/1.1 request over a socket it owns and presents the response as a QNetworkReply.
 * The constructor queues start, which chooses a TCP or TLS socket and a proxy and connects;
 * sendRequest writes the head and body once the socket is connected or encrypted. Incoming bytes
 * go to the ResponseReader, and pump turns its events into metadata (takeHead), buffered body
 * bytes (deliver) and the end of the reply (complete or fail). A followed redirect drops the
 * socket and runs start again on the new URL. Both complete and fail return at once when the reply
 * is already finished, so it finishes only once.
 */
#include "platform/net/HttpReply.h"

#include "platform/net/NetErrors.h"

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

// Maps a socket error to the reply error of the same meaning; any socket error not listed becomes
// UnknownNetworkError.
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
    // Statuses not listed fall into their class: 502 gives UnknownServerError, 418 gives
    // UnknownContentError, and anything below 400 gives NoError.
    if (status >= 500)
        return E::UnknownServerError;
    if (status >= 400)
        return E::UnknownContentError;
    return E::NoError;
}

// Every value of a header, in the order received, matching the name in any letter case; empty when
// the header is absent.
QList<QByteArray> valuesOf(const HeaderList& headers, const QByteArray& name)
{
    QList<QByteArray> values;
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            values.append(v);
    return values;
}

// Only http and https, in any letter case, can be fetched; start and followRedirect refuse any
// other scheme.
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
    // start and sendRequest read these back through url() and request(), so they must be set
    // before start runs.
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    // Unbuffered, so reads go straight to readData and the body bytes in m_data; writeData refuses
    // every write.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Started from the event loop: the caller connects to the reply first.
    QMetaObject::invokeMethod(this, &HttpReply::start, Qt::QueuedConnection);
}

// Deleting the reply detaches and aborts its socket, so no socket signal reaches a destroyed
// reply.
HttpReply::~HttpReply() { dropSocket(); }

// Goes through fail, so it does nothing on a finished reply; otherwise the reply ends with
// OperationCanceledError.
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
    // Copies at most maxSize unread bytes; with none it returns 0 while the reply runs and -1 once
    // it has finished, which QIODevice takes as the end of data.
    const qint64 n = std::min<qint64>(maxSize, m_data.size() - m_dataPos);
    if (n <= 0)
        return isFinished() ? -1 : 0;
    std::memcpy(data, m_data.constData() + m_dataPos, size_t(n));
    m_dataPos += n;
    // Once all is read the buffer is emptied, e.g. 10 bytes held and 10 read resets m_dataPos from
    // 10 to 0, so m_data does not grow over a long download.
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
    // m_socket is cleared and the handlers detached before abort, so signals the abort raises
    // reach none of this reply's slots; deleteLater is used because this may run inside one of the
    // socket's own signals.
    QAbstractSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void HttpReply::start()
{
    // A reply aborted before the queued call runs has nothing left to start.
    if (isFinished())
        return;
    // followRedirect also calls start; any earlier socket goes first.
    dropSocket();
    const QUrl target = url();
    if (!isHttpScheme(target) || target.host().isEmpty()) {
        fail(E::ProtocolUnknownError, QStringLiteral("Protocol \"%1\" is unknown").arg(target.scheme()));
        return;
    }
    const bool tls = target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    QAbstractSocket* socket = nullptr;
    // For https the request waits for encrypted, so it is written only after the TLS handshake;
    // for http it waits for connected.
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
    // The first proxy of a type the socket can use is taken and other types are passed over; with
    // none such the connection is direct.
    for (const QNetworkProxy& p : proxies) {
        if (p.type() == QNetworkProxy::NoProxy || p.type() == QNetworkProxy::Socks5Proxy
            || p.type() == QNetworkProxy::HttpProxy) {
            proxy = p;
            break;
        }
    }
    // Plain http goes to an http proxy in the proxied form (the whole URL as the request's
    // target); only https is tunnelled (CONNECT), which proxies commonly allow to 443 alone.
    m_proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    if (!tls && proxy.type() == QNetworkProxy::HttpProxy) {
        m_proxy = proxy;
        proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    }
    // The socket itself only gets a proxy it tunnels through: any usable one for https, only
    // SOCKS5 for plain http, which otherwise connects to the http proxy's own host below.
    socket->setProxy(proxy);
    connect(socket, &QIODevice::readyRead, this, &HttpReply::onReadyRead);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpReply::onClosed);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpReply::onSocketError);

    // Each start is a fresh exchange: nothing sent yet, and a new reader told whether the verb is
    // HEAD.
    m_sent = false;
    m_reader = ResponseReader(m_verb == "HEAD");
    // Without a port in the URL, 443 for https and 80 for http.
    const quint16 port = quint16(target.port(tls ? 443 : 80));
    if (tls)
        static_cast<QSslSocket*>(socket)->connectToHostEncrypted(target.host(), port);
    else if (m_proxy.type() == QNetworkProxy::HttpProxy)
        socket->connectToHost(m_proxy.hostName(), m_proxy.port());
    else
        socket->connectToHost(target.host(), port);
}

void HttpReply::sendRequest()
{
    // m_sent keeps the request from being written twice on one connection.
    if (!m_socket || m_sent)
        return;
    const QUrl target = url();
    // The target is the encoded path and query, with '/' for an empty path, e.g. a path '/b' with
    // query 'c=1' gives '/b?c=1'.
    QByteArray path = target.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    if (target.hasQuery())
        path += '?' + target.query(QUrl::FullyEncoded).toLatin1();
    // An IPv6 host is bracketed and a port given in the URL appended, e.g. '[::1]:8080'; a port
    // not written in the URL stays out of Host.
    QByteArray host = target.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (target.port() != -1)
        host += ':' + QByteArray::number(target.port());

    const bool proxied = m_proxy.type() == QNetworkProxy::HttpProxy;
    if (proxied)
        path = "http://" + host + path;
    QByteArray head = m_verb + ' ' + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
    // The proxy's credentials go as Basic authorization: user and password joined by ':' and
    // Base64 encoded.
    if (proxied && !m_proxy.user().isEmpty())
        head += "Proxy-Authorization: Basic "
            + (m_proxy.user().toUtf8() + ':' + m_proxy.password().toUtf8()).toBase64() + "\r\n";
    bool hasCookie = false;
    bool hasAgent = false;
    bool hasType = false;
    const QNetworkRequest req = request();
    for (const QByteArray& name : req.rawHeaderList()) {
        const QByteArray lower = name.toLower();
        const QByteArray value = req.rawHeader(name);
        // Headers written by this method itself, names that are not tokens and values holding CR
        // or LF are left out, so no caller header can end a line early or add another.
        if (lower == "host" || lower == "content-length" || lower == "connection" || lower == "transfer-encoding"
            || lower == "proxy-authorization" || lower == "proxy-connection"
            || !isHttpToken(name) || value.contains('\r') || value.contains('\n'))
            continue;
        // Records which defaults below the caller has already given, so each is added only when
        // absent.
        hasCookie = hasCookie || lower == "cookie";
        hasAgent = hasAgent || lower == "user-agent";
        hasType = hasType || lower == "content-type";
        head += name + ": " + value + "\r\n";
    }
    // Without a Cookie from the caller, the jar's cookies for the URL go out as 'a=1; b=2';
    // nothing is added when the jar has none.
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
    // A body goes with a Content-Length whenever it has bytes, and for POST and PUT even when
    // empty, as 'Content-Length: 0'.
    const bool sendsBody = !m_body.isEmpty() || m_verb == "POST" || m_verb == "PUT";
    if (sendsBody) {
        if (!hasType && m_verb == "POST")
            head += "Content-Type: application/x-www-form-urlencoded\r\n";
        head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
    }
    // Each exchange has a connection of its own, closed after the reply.
    head += "Connection: close\r\n\r\n";
    m_sent = true;
    m_socket->write(sendsBody ? head + m_body : head);
}

void HttpReply::onReadyRead()
{
    if (!m_socket)
        return;
    // Everything the socket holds goes to the reader; pump then handles every event that makes
    // ready.
    m_reader.feed(m_socket->readAll());
    pump();
}

void HttpReply::onClosed()
{
    if (isFinished())
        return;
    // Bytes still in the socket reach the reader before it learns of the close.
    if (m_socket)
        m_reader.feed(m_socket->readAll());
    // A close before the request was written cannot be an answer to it.
    if (!m_sent) {
        fail(E::RemoteHostClosedError, QStringLiteral("The server closed the connection before the request was sent"));
        return;
    }
    // After the reader is told the stream ended, pump gets Done or Failed, the latter reported as
    // RemoteHostClosedError when the reader says cutOff.
    m_reader.close();
    pump();
}

void HttpReply::onSocketError(QAbstractSocket::SocketError error)
{
    if (isFinished())
        return;
    // The peer closing is handled as a close, where a complete response can still finish normally.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onClosed();
        return;
    }
    fail(replyErrorFor(error), m_socket ? m_socket->errorString() : QString());
}

void HttpReply::pump()
{
    // Runs until the reader needs more bytes or the reply finishes; a slot reached from any
    // handler below may abort the reply, which ends the loop.
    while (!isFinished()) {
        switch (m_reader.next()) {
        case ResponseReader::Event::NeedMore:
            return;
        case ResponseReader::Event::Head:
            // takeHead returns false after starting a redirect or when the reply finished; the
            // rest of this response is not read.
            if (!takeHead())
                return;
            break;
        case ResponseReader::Event::Data:
            deliver(m_reader.takeData());
            break;
        case ResponseReader::Event::Done:
            complete();
            return;
        case ResponseReader::Event::Failed:
            // An over-long head is marked on the reply before it fails, so a caller can tell it
            // from other protocol failures.
            if (m_reader.headTooLarge())
                setAttribute(HeadTooLargeAttribute, true);
            fail(m_reader.cutOff() ? E::RemoteHostClosedError : E::ProtocolFailure, m_reader.error());
            return;
        }
    }
}

bool HttpReply::takeHead()
{
    const ResponseHead& head = m_reader.head();
    // Cookies are stored even from a redirect reply, before it is followed, so the next request
    // can send them.
    if (m_manager && m_manager->cookieJar()) {
        for (const QByteArray& value : valuesOf(head.headers, "Set-Cookie"))
            m_manager->cookieJar()->setCookiesFromUrl(QNetworkCookie::parseCookies(value), url());
    }

    const QNetworkRequest req = request();
    // The request's redirect policy wins; without one the manager's applies, and without a manager
    // redirects are manual.
    const auto policy = QNetworkRequest::RedirectPolicy(
        req.attribute(QNetworkRequest::RedirectPolicyAttribute,
                      m_manager ? int(m_manager->redirectPolicy()) : int(QNetworkRequest::ManualRedirectPolicy))
            .toInt());
    const QList<QByteArray> location = valuesOf(head.headers, "Location");
    const int status = head.status;
    // A redirect is followed only when redirectFollowed accepts status and verb, a Location exists
    // and the policy is not manual; otherwise the redirect reply itself is the answer. A relative
    // Location resolves against the current URL.
    if (redirectFollowed(status, m_verb) && !location.isEmpty() && policy != QNetworkRequest::ManualRedirectPolicy) {
        followRedirect(url().resolved(QUrl::fromEncoded(location.first())));
        return false;
    }

    m_status = status;
    m_reason = head.reason;
    m_total = m_reader.contentLength();
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, head.reason);
    // setRawHeader keeps one value per name, so repeats are merged under the name's first
    // spelling: Set-Cookie values joined by a line feed, others by ', ', e.g. two Vary lines 'A'
    // and 'B' give 'A, B'.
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
    Q_EMIT metaDataChanged();
    // A slot connected to metaDataChanged may abort the reply; false then stops pump.
    return !isFinished();
}

void HttpReply::followRedirect(const QUrl& target)
{
    const QNetworkRequest req = request();
    if (!target.isValid() || !isHttpScheme(target)) {
        fail(E::ProtocolUnknownError, QStringLiteral("The reply redirects to an address that cannot be fetched"));
        return;
    }
    // m_redirects counts over the whole chain: with maximumRedirectsAllowed at 2, the third
    // redirect fails.
    if (++m_redirects > req.maximumRedirectsAllowed()) {
        fail(E::TooManyRedirectsError, QStringLiteral("Too many redirects"));
        return;
    }
    const auto policy = QNetworkRequest::RedirectPolicy(req.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt());
    // downgrade is https to http; otherOrigin is any change of scheme, host or port, ports
    // compared as written, so an explicit ':80' differs from no port.
    const bool downgrade = url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && target.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
    const bool otherOrigin = target.scheme().compare(url().scheme(), Qt::CaseInsensitive) != 0
        || target.host().compare(url().host(), Qt::CaseInsensitive) != 0 || target.port() != url().port();
    // NoLessSafe refuses only a downgrade and SameOrigin any other origin; other policies follow
    // any http(s) target.
    if ((policy == QNetworkRequest::NoLessSafeRedirectPolicy && downgrade)
        || (policy == QNetworkRequest::SameOriginRedirectPolicy && otherOrigin)) {
        fail(E::InsecureRedirectError, QStringLiteral("Insecure redirect"));
        return;
    }
    // The request goes on unchanged: only a GET or HEAD follows a 301, 302 or 303.
    dropSocket();
    setUrl(target);
    // A slot connected to redirected may abort; start runs only if the reply is still going.
    Q_EMIT redirected(target);
    if (!isFinished())
        start();
}

void HttpReply::deliver(const QByteArray& data)
{
    if (data.isEmpty())
        return;
    // Bytes already read are dropped before appending, keeping m_dataPos an offset into unread
    // bytes.
    if (m_dataPos > 0 && m_dataPos == m_data.size()) {
        m_data.clear();
        m_dataPos = 0;
    }
    m_data += data;
    m_received += data.size();
    Q_EMIT readyRead();
    // Progress is skipped when a readyRead slot finished the reply; m_total is -1 while the length
    // is unknown.
    if (!isFinished())
        Q_EMIT downloadProgress(m_received, m_total);
}

void HttpReply::complete()
{
    if (isFinished())
        return;
    dropSocket();
    // The final progress reports received as total, also for a reply whose length was unknown; a
    // slot may abort here, hence the second check.
    Q_EMIT downloadProgress(m_received, m_received);
    if (isFinished())
        return;
    setFinished(true);
    // A complete exchange with a 4xx or 5xx status finishes with the matching error and the reason
    // phrase as its text, e.g. 404 gives ContentNotFoundError.
    const E error = statusError(m_status);
    if (error != E::NoError) {
        setError(error, QString::fromLatin1(m_reason));
        Q_EMIT errorOccurred(error);
    }
    Q_EMIT readChannelFinished();
    Q_EMIT finished();
}

void HttpReply::fail(NetworkError error, const QString& text)
{
    if (isFinished())
        return;
    dropSocket();
    // Error and finished state are set before any signal, so every slot sees the final state;
    // errorOccurred comes before finished.
    setError(error, text);
    setFinished(true);
    Q_EMIT errorOccurred(error);
    Q_EMIT readChannelFinished();
    Q_EMIT finished();
}

} // namespace rir::net
