/*
 * Parses and formats the HTTP texts the download code works with: response heads, Content-Length
 * values and chunk size lines read from the wire, the header and cookie text a caller supplies,
 * and the header text a response is described by. It also decides which redirects are followed,
 * and turns a URL text and its base into the address a download may fetch or into words saying why
 * it cannot. The functions keep no state and depend on each other only through the token check and
 * through downloadUrlProblem calling resolveDownloadUrl.
 */
#include "platform/net/HttpText.h"

#include "platform/AsciiCase.h"
#include "platform/NumberText.h"

#include <algorithm>

namespace rir::net {

namespace {

// The HTTP token characters: ASCII letters, digits and the fifteen marks listed; blanks, ':' and
// ';' are not, nor is any value above ASCII.
bool isTokenChar(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    switch (c) {
    case u'!': case u'#': case u'$': case u'%': case u'&': case u'\'': case u'*': case u'+':
    case u'-': case u'.': case u'^': case u'_': case u'`': case u'|': case u'~':
        return true;
    default:
        return false;
    }
}

// Every code unit up to a space counts, so tabs, line ends and other control characters separate
// cookie items too.
bool isSeparator(QChar c) { return c.unicode() <= u' '; }

} // namespace

bool parseResponseHead(QByteArrayView head, ResponseHead& out)
{
    // out is reset first; on false it may hold the part of the head read so far.
    out = ResponseHead{};
    qsizetype start = 0;
    bool first = true;
    while (start < head.size()) {
        qsizetype end = head.indexOf('\n', start);
        // A last line without a line end is read as well.
        if (end < 0)
            end = head.size();
        QByteArrayView line = head.sliced(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        start = end + 1;
        // A CR found here is one left inside the line after its ending CR was chopped.
        if (line.indexOf('\r') >= 0 || line.indexOf('\0') >= 0)
            return false; // a bare CR or a NUL inside a line
        if (first) {
            first = false;
            // The status line must hold at least 'HTTP/1.1 200', with the code as exactly three
            // digits at 9 to 11; e.g. 'HTTP/1.1 200 OK' gives 200 and 'OK'. A code below 100 or a
            // fourth digit fails.
            if (line.size() < 12 || !(line.startsWith("HTTP/1.1 ") || line.startsWith("HTTP/1.0 ")))
                return false;
            int status = 0;
            for (qsizetype i = 9; i < 12; ++i) {
                if (line[i] < '0' || line[i] > '9')
                    return false;
                status = status * 10 + (line[i] - '0');
            }
            if (status < 100 || (line.size() > 12 && line[12] != ' '))
                return false;
            out.status = status;
            // 'HTTP/1.0 204' has no reason, which is then empty.
            out.reason = line.size() > 13 ? line.sliced(13).toByteArray().trimmed() : QByteArray();
            continue;
        }
        // The caller passes the head without its ending empty line, so an empty line inside it is
        // malformed.
        if (line.isEmpty())
            return false;
        // A folded line joins the previous value with one space; folding before any header fails.
        if (line[0] == ' ' || line[0] == '\t') {
            if (out.headers.isEmpty())
                return false;
            out.headers.last().second += ' ' + line.toByteArray().trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // A name must be a non-empty token, so ': x' or 'Bad Name: x' fails the whole head.
        if (colon <= 0)
            return false;
        const QByteArray name = line.first(colon).toByteArray();
        if (!isHttpToken(name))
            return false;
        out.headers.append({name, line.sliced(colon + 1).toByteArray().trimmed()});
    }
    // An empty head, lacking a status line, is malformed.
    return !first;
}

qint64 contentLengthOf(const QList<QByteArray>& values)
{
    qint64 length = -1;
    for (const QByteArray& value : values) {
        // '5, 5' gives 5; '5, 6', values '5' and '6', an empty item or a sign give -1, as does no
        // value at all.
        for (const QByteArray& item : value.split(',')) {
            const QByteArray digits = item.trimmed();
            // At most 18 digits keep n within qint64: 10^18 - 1 is below its maximum.
            if (digits.isEmpty() || digits.size() > 18)
                return -1;
            qint64 n = 0;
            for (char c : digits) {
                if (c < '0' || c > '9')
                    return -1;
                n = n * 10 + (c - '0');
            }
            if (length >= 0 && n != length)
                return -1;
            length = n;
        }
    }
    return length;
}

qint64 chunkSizeOf(QByteArrayView line)
{
    const qsizetype semicolon = line.indexOf(';');
    // Extensions after ';' and trailing blanks are ignored, e.g. '1a ;x=y' gives 26.
    if (semicolon >= 0)
        line = line.first(semicolon);
    while (!line.isEmpty() && (line.back() == ' ' || line.back() == '\t'))
        line.chop(1);
    // At most 15 hexadecimal digits keep the size below 2^60, well within qint64.
    if (line.isEmpty() || line.size() > 15)
        return -1;
    qint64 n = 0;
    for (char c : line) {
        const int d = ascii::hexDigitValue(char16_t(static_cast<unsigned char>(c)));
        if (d < 0)
            return -1;
        n = n * 16 + d;
    }
    return n;
}

bool isHttpToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (!isTokenChar(char16_t(static_cast<unsigned char>(c))))
            return false;
    return true;
}

HeaderList parseHeaderLines(QStringView text)
{
    HeaderList result;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        QStringView line = text.mid(start, end - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        start = end + 1;

        // e.g. ' X-A : 1 ' gives 'X-A' and '1'; a value holding a CR or a NUL drops the whole
        // line.
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0)
            continue;
        const QStringView name = line.left(colon).trimmed();
        const QStringView value = line.mid(colon + 1).trimmed();
        bool ok = !name.isEmpty();
        for (QChar c : name)
            ok = ok && isTokenChar(c.unicode());
        for (QChar c : value)
            ok = ok && c != u'\r' && c != u'\0';
        // The name, all token characters by now, is stored as Latin-1, the value as UTF-8.
        if (ok)
            result.append({name.toLatin1(), value.toUtf8()});
    }
    return result;
}

QList<QPair<QString, QString>> parseCookieText(QStringView text)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && isSeparator(text[i]))
        ++i;
    while (i < n) {
        QString item;
        // A quoted item ends at its closing quote or at the end of the text: '"a;b""c"' gives
        // a;b"c.
        if (text[i] == u'"') {
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            // An unquoted item runs to a separator or ';', so 'a=1 b=2' gives two items just as
            // 'a=1; b=2' does.
            const qsizetype from = i;
            while (i < n && !isSeparator(text[i]) && text[i] != u';')
                ++i;
            item = text.mid(from, i - from).toString();
        }
        items.append(item);
        while (i < n && isSeparator(text[i]))
            ++i;
        // Only one ';' is passed with the blanks after it; a second one starts an empty item,
        // dropped below for its empty name.
        if (i < n && text[i] == u';') {
            do
                ++i;
            while (i < n && isSeparator(text[i]));
        }
    }

    QList<QPair<QString, QString>> result;
    for (const QString& item : items) {
        const qsizetype eq = item.indexOf(u'=');
        // Only the name is trimmed: the quoted item '"a = 1"' gives name 'a' and value ' 1'; an
        // item '=1' is dropped.
        const QString name = (eq < 0 ? item : item.left(eq)).trimmed();
        // A control character would break the Cookie header line.
        const bool clean = std::none_of(item.cbegin(), item.cend(),
                                        [](QChar c) { return c.unicode() < u' ' || c.unicode() == 0x7F; });
        if (name.isEmpty() || !clean)
            continue;
        result.append({name, eq < 0 ? QString() : item.mid(eq + 1)});
    }
    return result;
}

QString responseHeaderText(int status, const QByteArray& reason, const HeaderList& headers)
{
    // e.g. status 204 with an empty reason gives 'HTTP/1.1 204' and no trailing space.
    QString text = QStringLiteral("HTTP/1.1 ") + numtext::formatInt(status);
    if (!reason.isEmpty())
        text += u' ' + QString::fromLatin1(reason);
    text += QLatin1String("\r\n");
    for (const auto& [name, value] : headers) {
        // Qt joins repeated headers with a line feed (Set-Cookie); give each its own line.
        for (const QByteArray& part : value.split('\n'))
            text += QString::fromLatin1(name) + QLatin1String(": ") + QString::fromLatin1(part) + QLatin1String("\r\n");
    }
    text += QLatin1String("\r\n");
    return text;
}

QString headerValue(const QString& headerText, const QString& name)
{
    const QString key = name + QLatin1String(": ");
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = headerText.indexOf(key, from, Qt::CaseSensitive);
        if (at < 0)
            return {};
        // A match counts only at the start of the text or of a line, so 'Type' is not found inside
        // 'Content-Type: '.
        if (at == 0 || headerText[at - 1] == u'\n') {
            const qsizetype start = at + key.size();
            const qsizetype end = headerText.indexOf(QLatin1String("\r\n"), start);
            return end < 0 ? QString() : headerText.mid(start, end - start);
        }
        from = at + 1;
    }
}

bool redirectFollowed(int status, const QByteArray& verb)
{
    const QByteArray upper = verb.toUpper();
    // An empty verb counts as GET.
    const bool bodiless = upper.isEmpty() || upper == "GET" || upper == "HEAD";
    switch (status) {
    // A POST answered with 302 is not followed, the same POST with 307 is; any other status, 304
    // included, is never followed.
    case 301: case 302: case 303: return bodiless;
    case 307: case 308: return true;
    default: return false;
    }
}

QUrl resolveDownloadUrl(const QString& text, const QUrl& base)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    QUrl url;
    const QUrl given(trimmed, QUrl::TolerantMode);
    // A base is used only when valid and absolute; a relative 'b.html' against a base ending in
    // '/a/' then gives '.../a/b.html'.
    if (!base.isEmpty() && base.isValid() && !base.isRelative()) {
        if (!given.isValid())
            return {};
        url = base.resolved(given);
    } else if (given.isValid() && !given.isRelative()) {
        url = given;
    } else if (trimmed.startsWith(u'/')) {
        url = QUrl::fromLocalFile(trimmed);
    } else {
        return {};
    }
    if (!url.isValid() || url.isRelative())
        return {};

    const QString scheme = url.scheme().toLower();
    const QString baseScheme = base.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url.host().isEmpty() ? QUrl() : url;
    if (scheme == QLatin1String("file")) {
        // A web page may not make the control read local files.
        if (baseScheme == QLatin1String("http") || baseScheme == QLatin1String("https"))
            return {};
        return url;
    }
    return {};
}

QString downloadUrlProblem(const QString& text, const QUrl& base)
{
    // resolveDownloadUrl gives the verdict; the steps below retrace it only to put the failure
    // into words.
    if (resolveDownloadUrl(text, base).isValid())
        return QString();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("the address is empty");
    const QUrl given(trimmed, QUrl::TolerantMode);
    if (!given.isValid())
        // The parser's reason without the address it repeats.
        return QStringLiteral("the address is not valid (%1)")
            .arg(given.errorString().section(QStringLiteral("; source was"), 0, 0));
    // The same test for a usable base as in resolveDownloadUrl.
    const bool hasBase = !base.isEmpty() && base.isValid() && !base.isRelative();
    if (given.isRelative() && !hasBase && !trimmed.startsWith(u'/'))
        return QStringLiteral("a relative address has no page to be read from");
    const QUrl url = hasBase ? base.resolved(given) : given;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return QStringLiteral("the address names no server");
    if (scheme == QLatin1String("file"))
        return QStringLiteral("a page on a server does not read local files");
    return QStringLiteral("the scheme %1: is not supported (content is read from http, https or a local file)")
        .arg(scheme);
}

} // namespace rir::net
