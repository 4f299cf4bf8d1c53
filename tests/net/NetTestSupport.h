// Helpers of the download tests.
#pragma once

#include "platform/net/BindHost.h"
#include "net/URL_Loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <functional>

namespace rirtest {

// Runs the event loop until the condition holds (or a generous guard passes).
inline bool pumpUntil(const std::function<bool()>& done, int guardMs = 10000)
{
    QDeadlineTimer guard(guardMs);
    while (!done() && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

struct PageHost : rir::net::BindHost {
    QUrl base;
    rir::net::NetworkSession* session = nullptr;
    QUrl baseUrl() const override { return base; }
    rir::net::NetworkSession* networkSession() const override { return session; }
};

struct Fetched {
    quint32 code = 0xFFFFFFFFu;
    int status = 0;
    QString headers;
    QByteArray body;
};

// One blocking download of the URL into a buffer.
inline Fetched fetch(rir::TURL_Loader& loader, const QString& url, int seconds = 2, bool modal = false)
{
    Fetched f;
    loader.SetURL(url);
    loader.OnHTTPResponse = [&f](rir::TURL_Loader*, quint32 code, const QString& headers) {
        f.status = int(code);
        f.headers = headers;
    };
    QBuffer buffer(&f.body);
    buffer.open(QIODevice::WriteOnly);
    f.code = loader.DownloadAndWait(&buffer, seconds, modal);
    loader.OnHTTPResponse = nullptr;
    return f;
}

inline Fetched fetch(const QString& url, int seconds = 2)
{
    rir::TURL_Loader loader;
    return fetch(loader, url, seconds);
}

} // namespace rirtest
