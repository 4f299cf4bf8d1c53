// One HTTP/1.1 exchange on a connection of its own, as a reply of the session's manager.
// It reads what a server sends strictly: status lines and headers of at most MaxHeadBytes,
// a Content-Length that is one plain number, chunk sizes that are hexadecimal numbers; any
// other reply fails with ProtocolFailure. A request goes out once: when the connection breaks
// the reply fails and nothing is sent again (a retry is the caller's decision). Redirects are
// followed as the request's policy says, cookies go to and come from the manager's jar, the
// manager's proxy factory chooses the proxy.
#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include "platform/net/HttpText.h"

namespace rir::net {

class HttpReply : public QNetworkReply {
    Q_OBJECT
public:
    // Most bytes of a response's heads (status lines and headers, interim answers included) and
    // chunk trailers together.
    static constexpr qsizetype MaxHeadBytes = 64 * 1024;
    // Longest chunk-size line (with its extensions).
    static constexpr qsizetype MaxChunkLine = 4096;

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
    enum class Stage { Connecting, Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };

    void start();
    void sendRequest();
    void onReadyRead();
    void onClosed();
    void onSocketError(QAbstractSocket::SocketError error);
    void parse();
    bool readHead();
    bool takeLine(QByteArray& line, qsizetype maxLength);
    void startBody();
    void followRedirect(const QUrl& target);
    void deliver(QByteArray data);
    void complete();
    void fail(NetworkError error, const QString& text);
    void dropSocket();

    QPointer<QNetworkAccessManager> m_manager;
    QByteArray m_verb;
    QByteArray m_body;
    QAbstractSocket* m_socket = nullptr;
    Stage m_stage = Stage::Connecting;
    QByteArray m_in;      // received, not yet parsed
    QByteArray m_data;    // body bytes not yet read by the caller
    qsizetype m_dataPos = 0;
    ResponseHead m_head;
    qint64 m_remaining = -1; // bytes of the body or chunk still to come; -1: up to the close
    qint64 m_received = 0;
    qint64 m_total = -1;
    qsizetype m_headBytes = 0; // of the heads (interim and final) and trailers so far
    int m_redirects = 0;
    int m_interimHeads = 0;
};

} // namespace rir::net
