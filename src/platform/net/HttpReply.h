// One HTTP/1.1 exchange on a connection of its own, as a reply of the session's manager.
// What the server sends is read strictly (ResponseReader); a malformed reply fails with
// ProtocolFailure, one cut off with RemoteHostClosedError. A request goes out once: when the
// connection breaks the reply fails and nothing is sent again (a retry is the caller's
// decision). Redirects are followed as the request's policy says (a POST only by 307 and
// 308), cookies go to and come from the manager's jar, the manager's proxy factory chooses
// the proxy: plain http goes to an http proxy as a proxied request, https through a tunnel.
#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>

#include "platform/net/ResponseReader.h"

namespace rir::net {

class HttpReply : public QNetworkReply {
    Q_OBJECT
public:
    HttpReply(QNetworkAccessManager* manager, QNetworkAccessManager::Operation operation,
              const QNetworkRequest& request, QByteArray verb, QByteArray body);
    ~HttpReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void start();
    void sendRequest();
    void onReadyRead();
    void onClosed();
    void onSocketError(QAbstractSocket::SocketError error);
    void pump();
    bool takeHead();
    void followRedirect(const QUrl& target);
    void deliver(const QByteArray& data);
    void complete();
    void fail(NetworkError error, const QString& text);
    void dropSocket();

    QPointer<QNetworkAccessManager> m_manager;
    QByteArray m_verb;
    QByteArray m_body;
    QAbstractSocket* m_socket = nullptr;
    QNetworkProxy m_proxy; // the http proxy a plain http request is sent to, else none
    bool m_sent = false;
    ResponseReader m_reader;
    QByteArray m_data; // body bytes not yet read by the caller
    qsizetype m_dataPos = 0;
    int m_status = 0;
    QByteArray m_reason;
    qint64 m_received = 0;
    qint64 m_total = -1;
    int m_redirects = 0;
};

} // namespace rir::net
