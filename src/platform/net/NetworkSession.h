// One HTTP client with its cookie jar. Every download of the process goes through the
// shared session unless its host gives it another (a control instance may keep its
// cookies apart from the others).
#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

class QNetworkCookieJar;
class QNetworkReply;

namespace rir::net {

class NetworkSession : public QObject {
    Q_OBJECT
public:
    // Redirects followed per request before the request fails.
    static constexpr int MaxRedirects = 10;

    explicit NetworkSession(QObject* parent = nullptr);
    ~NetworkSession() override;

    // The process-wide session; it lives until the application object is destroyed.
    static NetworkSession* shared();

    QNetworkAccessManager* manager() { return m_manager; }
    QNetworkCookieJar* cookieJar() const;

    // Stores name=value cookies for the URL (domain the URL's host, path the URL's
    // folder), as if the server at the URL had set them.
    void setCookies(const QUrl& url, const QList<QPair<QString, QString>>& items);
    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const;

    // A request for the URL with the session's settings: HTTP/1.1 only (header names keep
    // their case), redirects followed up to MaxRedirects but never from https to http,
    // no cache, and the raw extra headers.
    QNetworkRequest makeRequest(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers) const;

    // Sends the request with the verb ("GET", "POST", "PUT" or any other token). The body
    // goes out only when the verb is not GET. http and https go through HttpReply (strict
    // reading, one connection per request, never sent twice); file URLs the standard way.
    // The caller owns the reply.
    QNetworkReply* send(const QByteArray& verb, const QNetworkRequest& request, const QByteArray& body);

private:
    QNetworkAccessManager* m_manager;
};

} // namespace rir::net
