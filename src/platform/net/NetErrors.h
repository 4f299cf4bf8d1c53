// Result codes of a download: 0 when it completed, otherwise a 32-bit failure code.
// Callers compare with 0; the distinct values tell the causes apart in logs and tests.
#pragma once

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QtGlobal>

namespace rir::net {

inline constexpr quint32 NoError = 0;
// The download was cancelled, or the wait's deadline passed and cancelled it.
inline constexpr quint32 ErrAborted = 0x80004004u;
// The download could not be started (a URL that does not resolve, a scheme we do not
// fetch, a verb that is not a token, a loader still busy), or a local failure while the
// data were stored.
inline constexpr quint32 ErrFailed = 0x80004005u;
inline constexpr quint32 ErrCannotConnect = 0x800C0004u;
inline constexpr quint32 ErrHostNotFound = 0x800C0005u;
inline constexpr quint32 ErrObjectNotFound = 0x800C0006u;
// The connection broke or the reply was malformed (for example closed in the middle).
inline constexpr quint32 ErrDownloadFailure = 0x800C0008u;
inline constexpr quint32 ErrAuthenticationRequired = 0x800C0009u;
inline constexpr quint32 ErrConnectionTimeout = 0x800C000Bu;
inline constexpr quint32 ErrUnknownProtocol = 0x800C000Du;
inline constexpr quint32 ErrSecurityProblem = 0x800C000Eu;
// Too many redirects (a loop), or a redirect from https to http.
inline constexpr quint32 ErrRedirectFailed = 0x800C0014u;
// The reply is larger than the loader's size limit; it was cut off there.
inline constexpr quint32 ErrReplyTooLarge = 0x800700DFu;
// The reply's head (with its interim answers and chunk trailers) is larger than accepted.
inline constexpr quint32 ErrHeadTooLarge = 0x80072F97u;
// Set (true) on a reply that failed because its head is larger than accepted.
inline constexpr QNetworkRequest::Attribute HeadTooLargeAttribute =
    QNetworkRequest::Attribute(QNetworkRequest::User + 1);

// A completed HTTP exchange whose status is not 2xx fails with 0x8019xxxx, where xxxx is
// the status (404 gives 0x80190194). The status is still reported with the headers.
inline constexpr quint32 HttpStatusBase = 0x80190000u;
constexpr quint32 httpStatusError(int status) { return HttpStatusBase | (quint32(status) & 0xFFFFu); }
constexpr bool isHttpStatusError(quint32 code) { return (code & 0xFFFF0000u) == HttpStatusBase; }
constexpr int httpStatusOf(quint32 code) { return isHttpStatusError(code) ? int(code & 0xFFFFu) : 0; }

// The code of a finished reply: its network error, and its HTTP status when it has one
// (0 for none, as for file URLs).
quint32 errorCodeFor(QNetworkReply::NetworkError error, int httpStatus);
// The code of a finished reply, its head's size included.
quint32 errorCodeOf(const QNetworkReply& reply);

// A short English description of a code, for logs.
QString errorText(quint32 code);

} // namespace rir::net
