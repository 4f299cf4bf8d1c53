// The texts a download is described by: extra request headers, the cookie text, the
// response header text, and the URL text with its base.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>
#include <QUrl>

namespace rir::net {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// "Name: value" lines separated by CR LF (or LF). Blanks around name and value are
// dropped; a line without ":" or whose name is not an HTTP token is skipped.
HeaderList parseHeaderLines(QStringView text);

// Cookie items "name=value" separated by ";" or blanks (and control characters); an item
// that begins with a double quote runs to the closing quote and may hold blanks and ";"
// (a doubled quote inside stands for one). Empty items, items with an empty name and items
// holding control characters are skipped; an item without "=" is a name with an empty value.
QList<QPair<QString, QString>> parseCookieText(QStringView text);

// "HTTP/1.1 <status> <reason>" CR LF, then every header as "Name: value" CR LF, then CR LF.
QString responseHeaderText(int status, const QByteArray& reason, const HeaderList& headers);

// The value of the first header line "name: value" whose name matches exactly (letter
// case included) in a response header text; empty when there is none or the line does not
// end with CR LF.
QString headerValue(const QString& headerText, const QString& name);

// The status line and header lines of an HTTP response head.
struct ResponseHead {
    int status = 0;
    QByteArray reason;
    HeaderList headers; // as received, names in their case
};

// Reads a response head: lines ended by CR LF (or LF), without the empty line that ends it.
// The first is "HTTP/1.x NNN reason"; a header line is "name: value" with a token for a name,
// and a line starting with a blank continues the previous value. False when malformed (a bare
// CR or a NUL inside a line included).
bool parseResponseHead(QByteArrayView head, ResponseHead& out);

// The length all Content-Length values give (each value may itself be a list separated by
// commas): digits only (at most 18), all the same. -1 when malformed, negative, too large or
// conflicting.
qint64 contentLengthOf(const QList<QByteArray>& values);

// The size of a chunk from its size line (without the line end): 1 to 15 hexadecimal digits,
// then optional blanks and ";" extensions. -1 when malformed.
qint64 chunkSizeOf(QByteArrayView line);

// Whether a reply with this status is followed to its Location for a request of this verb.
// 301, 302 and 303 would turn a request that carries a body (a POST) into a GET without
// it, so that the new place's answer is not an answer to what was sent: such a redirect is
// not followed and its reply is the answer (a failed exchange). 307 and 308 repeat the
// request, body and all, at the new place.
bool redirectFollowed(int status, const QByteArray& verb);

// Whether a verb is an HTTP token (letters, digits and !#$%&'*+-.^_`|~).
bool isHttpToken(const QByteArray& text);

// The absolute URL a download fetches. With a base, the text resolves against it; without
// one, the text must be an absolute URL or an absolute local path. Only http, https and
// file are fetched, and a file URL only when the base is not an http(s) page. Returns an
// invalid URL when the text cannot be fetched.
QUrl resolveDownloadUrl(const QString& text, const QUrl& base);
// Why resolveDownloadUrl gives no URL for the text, in words ("the address is not valid:
// ...", "the scheme ftp: is not supported ..."); empty when it gives one.
QString downloadUrlProblem(const QString& text, const QUrl& base);

} // namespace rir::net
