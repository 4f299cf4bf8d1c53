/*
 * Maps a finished Qt network reply to the download result codes declared in NetErrors.h, and turns
 * a code back into a short English text for logs. errorCodeFor first gives connection-level errors
 * fixed codes. For errors Qt numbers from 200 up, it lets the HTTP status decide, and otherwise
 * falls back to ErrDownloadFailure. errorCodeOf checks the reply's HeadTooLargeAttribute before
 * anything else. errorText names each fixed code and unpacks HTTP status codes.
 */
#include "platform/net/NetErrors.h"

#include "platform/NumberText.h"

namespace rir::net {

quint32 errorCodeFor(QNetworkReply::NetworkError error, int httpStatus)
{
    using E = QNetworkReply::NetworkError;
    const bool hasStatus = httpStatus > 0;
    // A 2xx status gives NoError; any other status gives its own code, so 404 gives 0x80190194.
    const auto statusCode = [&]() -> quint32 {
        return httpStatus >= 200 && httpStatus < 300 ? NoError : httpStatusError(httpStatus);
    };

    switch (error) {
    case E::NoError:
        // A reply Qt counts as successful still fails when its status is not 2xx: NoError with
        // status 500 returns httpStatusError(500).
        return hasStatus ? statusCode() : NoError;
    case E::OperationCanceledError:
        return ErrAborted;
    case E::ConnectionRefusedError:
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
        return ErrCannotConnect;
    case E::HostNotFoundError:
    case E::ProxyNotFoundError:
        return ErrHostNotFound;
    case E::TimeoutError:
    case E::ProxyTimeoutError:
        return ErrConnectionTimeout;
    case E::SslHandshakeFailedError:
        return ErrSecurityProblem;
    case E::TooManyRedirectsError:
    case E::InsecureRedirectError:
        return ErrRedirectFailed;
    case E::ProtocolUnknownError:
        return ErrUnknownProtocol;
    case E::ProxyAuthenticationRequiredError:
        return ErrAuthenticationRequired;
    // Errors not listed here fall through to the check below, which looks at whether the server
    // answered.
    default:
        break;
    }

    // Errors from 200 up are about content, protocol and server: the server answered.
    if (int(error) >= 200) {
        // The server answered: its status says what went wrong.
        if (hasStatus)
            return statusCode() == NoError ? ErrDownloadFailure : statusCode();
        // These apply only when there is no status, as for FileReply, which reports a missing file
        // or a refused one this way.
        if (error == E::ContentNotFoundError || error == E::ContentAccessDenied)
            return ErrObjectNotFound;
        if (error == E::AuthenticationRequiredError)
            return ErrAuthenticationRequired;
    }
    // The connection broke (closed mid-reply, malformed reply, network gone).
    return ErrDownloadFailure;
}

quint32 errorCodeOf(const QNetworkReply& reply)
{
    // This flag wins over whatever error Qt reports, so a head that grew too large is never
    // reported as a plain broken connection.
    if (reply.attribute(HeadTooLargeAttribute).toBool())
        return ErrHeadTooLarge;
    // A reply without a status attribute converts to 0, which errorCodeFor treats as having no
    // status.
    return errorCodeFor(reply.error(), reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
}

QString errorText(quint32 code)
{
    switch (code) {
    case NoError: return QStringLiteral("completed");
    case ErrAborted: return QStringLiteral("cancelled or timed out");
    case ErrFailed: return QStringLiteral("could not be started");
    case ErrCannotConnect: return QStringLiteral("cannot connect to the server");
    case ErrHostNotFound: return QStringLiteral("server not found");
    case ErrObjectNotFound: return QStringLiteral("resource not found");
    case ErrDownloadFailure: return QStringLiteral("the connection failed during the transfer");
    case ErrAuthenticationRequired: return QStringLiteral("authentication required");
    case ErrConnectionTimeout: return QStringLiteral("connection timed out");
    case ErrUnknownProtocol: return QStringLiteral("unknown protocol");
    case ErrSecurityProblem: return QStringLiteral("secure connection failed");
    case ErrRedirectFailed: return QStringLiteral("too many or unsafe redirects");
    case ErrReplyTooLarge: return QStringLiteral("reply too large");
    case ErrHeadTooLarge: return QStringLiteral("the reply's head is too large");
    default: break;
    }
    // Unlisted codes that carry an HTTP status print it in decimal, for example 0x80190194 prints
    // as "HTTP status 404".
    if (isHttpStatusError(code))
        return QStringLiteral("HTTP status ") + numtext::formatInt(httpStatusOf(code));
    // Any other code, including a code that was never defined, gets this generic text.
    return QStringLiteral("error");
}

} // namespace rir::net
