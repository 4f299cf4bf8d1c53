/*
 * Builds the process's HTTP client. Manager routes each request by its scheme: local files go to
 * FileReply, http and https to HttpReply, and everything else to Qt's own handling. ProxyFactory
 * keeps loopback hosts off the system proxy. NetworkSession owns the manager and sets its
 * redirect, cookie and reply-lifetime policies. makeRequest gives each request the same
 * attributes, and send picks the manager call that matches a verb. Because replies are not deleted
 * automatically, whoever calls send must delete the reply.
 */
#include "platform/net/NetworkSession.h"

#include "platform/LocalFiles.h"
#include "platform/net/HttpReply.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkCookieJar>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace rir::net {

namespace {

// The system's proxy settings, except that the loopback address is always reached directly.
class ProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const QString host = query.peerHostName();
        const QHostAddress address(host);
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
            || (!address.isNull() && address.isLoopback()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        // All other hosts get the system's proxy settings for the query.
        return systemProxyForQuery(query);
    }
};

// A local file read through the descriptor that was checked to be a regular file: nothing
// waits on a pipe or device, even one put in the file's place after an earlier check.
class FileReply : public QNetworkReply {
public:
    // The device is opened Unbuffered, so every read goes through readData straight to m_file and
    // the reply itself buffers nothing.
    FileReply(QObject* parent, QNetworkAccessManager::Operation op, const QNetworkRequest& request)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        QNetworkReply::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // openRegularFile returns an empty reason on success, with m_file left open; any non-empty
        // text is the failure.
        const QString reason = files::openRegularFile(request.url().toLocalFile(), m_file);
        if (!reason.isEmpty()) {
            // A file that exists but cannot be opened counts as access denied, and a missing one
            // as not found; errorCodeFor maps both to ErrObjectNotFound.
            setError(QFile::exists(request.url().toLocalFile()) ? ContentAccessDenied : ContentNotFoundError, reason);
        } else {
            // The length is set before the deferred signals, so it is already known when
            // metaDataChanged fires.
            setHeader(QNetworkRequest::ContentLengthHeader, m_file.size());
        }
        // Reported once the caller has connected to the reply, as the manager's replies are.
        QTimer::singleShot(0, this, [this] {
            // An abort before the timer fires has already finished the reply, and this check keeps
            // finished from being emitted twice.
            if (isFinished())
                return;
            // Failure path: errorOccurred comes before finished, in the same order abort uses.
            if (error() != NoError) {
                setFinished(true);
                Q_EMIT errorOccurred(error());
                Q_EMIT finished();
                return;
            }
            // readyRead fires only when there is data to read; an empty file goes straight from
            // metadata to finished.
            Q_EMIT metaDataChanged();
            if (m_file.bytesAvailable() > 0)
                Q_EMIT readyRead();
            setFinished(true);
            Q_EMIT finished();
        });
    }
    // Closing the file makes readData return -1 and removes the file's bytes from bytesAvailable,
    // so nothing more can be read after an abort.
    void abort() override
    {
        if (isFinished())
            return;
        m_file.close();
        setError(OperationCanceledError, QStringLiteral("Operation canceled"));
        setFinished(true);
        Q_EMIT errorOccurred(OperationCanceledError);
        Q_EMIT finished();
    }
    // Since the reply is unbuffered, the unread rest of the file counts as available.
    qint64 bytesAvailable() const override
    {
        return QNetworkReply::bytesAvailable() + (m_file.isOpen() ? m_file.bytesAvailable() : 0);
    }
    bool isSequential() const override { return true; }

protected:
    // Returns -1 once the file is closed or fully read; a zero-length read before the end is
    // passed on as 0.
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (!m_file.isOpen())
            return -1;
        const qint64 n = m_file.read(data, maxSize);
        return n == 0 && m_file.atEnd() ? -1 : n;
    }

private:
    QFile m_file;
};

// Sends http and https requests through our own reply (strict reading, never sent twice);
// local files through the descriptor they were checked on, other schemes the standard way.
class Manager : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override
    {
        const QString scheme = request.url().scheme().toLower();
        // A file URL goes through the descriptor check only when it names a local file; any other
        // file URL falls to Qt's default handling.
        if (scheme == QLatin1String("file") && request.url().isLocalFile())
            return new FileReply(this, op, request);
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            return QNetworkAccessManager::createRequest(op, request, outgoingData);
        QByteArray verb;
        // Every operation but the five listed takes its verb from CustomVerbAttribute, which
        // sendCustomRequest sets on the request.
        switch (op) {
        case HeadOperation: verb = "HEAD"; break;
        case GetOperation: verb = "GET"; break;
        case PutOperation: verb = "PUT"; break;
        case PostOperation: verb = "POST"; break;
        case DeleteOperation: verb = "DELETE"; break;
        default: verb = request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray(); break;
        }
        // The whole body is read up front, so HttpReply gets bytes rather than the device; without
        // outgoingData it gets an empty body.
        const QByteArray body = outgoingData ? outgoingData->readAll() : QByteArray();
        return new HttpReply(this, op, request, verb, body);
    }
};

} // namespace

NetworkSession::NetworkSession(QObject* parent) : QObject(parent), m_manager(new Manager(this))
{
    // The manager takes ownership of the factory.
    m_manager->setProxyFactory(new ProxyFactory);
    // Redirects from https to http are refused; makeRequest sets the same policy on each request.
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // Finished replies stay alive until their owner deletes them.
    m_manager->setAutoDeleteReplies(false);
    // The jar is parented to the manager, so it lives as long as the session.
    m_manager->setCookieJar(new QNetworkCookieJar(m_manager));
    // No user name or password is ever supplied: an unanswered challenge fails the reply.
}

NetworkSession::~NetworkSession() = default;

// The QPointer turns null when the session is destroyed, so a later call creates a fresh session
// instead of returning a dangling pointer.
NetworkSession* NetworkSession::shared()
{
    static QPointer<NetworkSession> session;
    if (!session)
        session = new NetworkSession(QCoreApplication::instance());
    return session;
}

QNetworkCookieJar* NetworkSession::cookieJar() const { return m_manager->cookieJar(); }

// Names and values are stored as UTF-8; with no items, the jar is left untouched.
void NetworkSession::setCookies(const QUrl& url, const QList<QPair<QString, QString>>& items)
{
    QList<QNetworkCookie> cookies;
    for (const auto& [name, value] : items)
        cookies.append(QNetworkCookie(name.toUtf8(), value.toUtf8()));
    if (!cookies.isEmpty())
        cookieJar()->setCookiesFromUrl(cookies, url);
}

QList<QNetworkCookie> NetworkSession::cookiesForUrl(const QUrl& url) const { return cookieJar()->cookiesForUrl(url); }

// setRawHeader replaces a header of the same name, so when names repeat in headers, the last value
// wins.
QNetworkRequest NetworkSession::makeRequest(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers) const
{
    QNetworkRequest request(url);
    // HTTP/2 is switched off so the request goes out as HTTP/1.1.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    // AlwaysNetwork together with a disabled cache save means no reply is ever read from or
    // written to a cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

// GET, POST and PUT are matched in any case; an empty verb means GET, and GET sends no body.
QNetworkReply* NetworkSession::send(const QByteArray& verb, const QNetworkRequest& request, const QByteArray& body)
{
    const QByteArray upper = verb.toUpper();
    if (verb.isEmpty() || upper == "GET")
        return m_manager->get(request);
    if (upper == "POST")
        return m_manager->post(request, body);
    if (upper == "PUT")
        return m_manager->put(request, body);
    // Any other verb is sent as given; without a body, no data device is attached.
    if (body.isEmpty())
        return m_manager->sendCustomRequest(request, verb);
    return m_manager->sendCustomRequest(request, verb, body);
}

} // namespace rir::net
