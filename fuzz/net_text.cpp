// The page-given texts of a download (cookie text, extra header lines, URL) and the
// server's header text, response head, lengths and chunk sizes: no crash, nothing that could
// break a request line or the header text, and no size out of its range; a reply quoted in a
// reason is whole, with no control character left in it.
#include "platform/ShownText.h"
#include "platform/net/HttpText.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const auto& [name, value] : rir::net::parseCookieText(text)) {
        if (name.isEmpty() || name.contains(u'\r') || name.contains(u'\n') || value.contains(u'\r')
            || value.contains(u'\n'))
            std::abort();
    }
    for (const auto& [name, value] : rir::net::parseHeaderLines(text)) {
        if (!rir::net::isHttpToken(name) || value.contains('\r') || value.contains('\n'))
            std::abort();
    }
    (void)rir::net::headerValue(text, QStringLiteral("Content-Type"));
    const QUrl base(QStringLiteral("http://host/dir/page.html"));
    for (const QUrl& url : {rir::net::resolveDownloadUrl(text, base), rir::net::resolveDownloadUrl(text, QUrl())}) {
        if (url.isValid()) {
            const QString scheme = url.scheme();
            if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("file"))
                std::abort();
        }
    }
    if (rir::net::resolveDownloadUrl(text, base).scheme() == QLatin1String("file"))
        std::abort();

    const QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));
    rir::net::ResponseHead head;
    if (rir::net::parseResponseHead(raw, head)) {
        if (head.status < 100 || head.status > 999 || head.reason.contains('\r') || head.reason.contains('\n'))
            std::abort();
        for (const auto& [name, value] : head.headers) {
            if (!rir::net::isHttpToken(name) || value.contains('\r') || value.contains('\n'))
                std::abort();
        }
    }
    const qint64 chunk = rir::net::chunkSizeOf(raw);
    if (chunk < -1 || chunk > 0xFFFFFFFFFFFFFFFll)
        std::abort();
    const qint64 length = rir::net::contentLengthOf(raw.split('\n'));
    if (length < -1 || length > 999999999999999999ll)
        std::abort();
    const QString shown = rir::ShownBytes(raw);
    if (shown.size() < (raw.size() + 3) / 4)
        std::abort();
    for (const QChar c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            std::abort();
    return 0;
}
