#include "platform/xmldom/XmlAttributeCount.h"

#include <libxml/encoding.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string.h> // memrchr (GNU)
#include <string_view>

#include "platform/AsciiCase.h"

namespace rir::xml {

namespace {

bool startsWith(const char* p, const char* end, std::string_view s)
{
    return size_t(end - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
}

// libxml2 reports decoding errors through its global handler; the scan keeps them quiet (the
// parse reports them).
class QuietErrors {
public:
    QuietErrors() : m_handler(xmlStructuredError), m_context(xmlStructuredErrorContext)
    {
        xmlSetStructuredErrorFunc(nullptr, [](void*, xmlErrorPtr) {});
    }
    ~QuietErrors() { xmlSetStructuredErrorFunc(m_context, m_handler); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    xmlStructuredErrorFunc m_handler;
    void* m_context;
};

struct HandlerCloser {
    void operator()(xmlCharEncodingHandler* h) const { xmlCharEncCloseFunc(h); }
};
using Handler = std::unique_ptr<xmlCharEncodingHandler, HandlerCloser>;

struct BufferFree {
    void operator()(xmlBuffer* b) const { xmlBufferFree(b); }
};
using Buffer = std::unique_ptr<xmlBuffer, BufferFree>;

// Decodes the bytes to UTF-8 (up to the first decoding error) and counts the attributes of the
// text; `start` receives its first bytes.
int crowdedTagLineDecoded(xmlCharEncodingHandler* handler, const QByteArray& bytes, int maxAttributes,
                          QByteArray* start = nullptr)
{
    Buffer in(xmlBufferCreateSize(size_t(bytes.size()) + 1));
    Buffer out(xmlBufferCreateSize(size_t(bytes.size()) * 2 + 64));
    if (!in || !out || xmlBufferAdd(in.get(), reinterpret_cast<const xmlChar*>(bytes.constData()), int(bytes.size())) != 0)
        return 0;
    while (xmlBufferLength(in.get()) > 0) {
        const int before = xmlBufferLength(in.get());
        if (xmlCharEncInFunc(handler, out.get(), in.get()) == -2 || xmlBufferLength(in.get()) == before)
            break;
    }
    in.reset();
    const char* text = reinterpret_cast<const char*>(xmlBufferContent(out.get()));
    const int size = xmlBufferLength(out.get());
    if (start)
        *start = QByteArray(text, std::min(size, 1024));
    return crowdedTagLine(text, size, maxAttributes);
}

// The encoding the XML declaration at the start of the text names; empty when none.
QByteArray declaredEncoding(QByteArray text)
{
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.mid(3);
    if (!text.startsWith("<?xml"))
        return {};
    text = text.left(1024);
    const qsizetype close = text.indexOf("?>");
    if (close < 0)
        return {};
    text = text.left(close);
    const qsizetype at = text.indexOf("encoding");
    if (at < 0)
        return {};
    qsizetype i = at + 8;
    auto skipSpace = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
            ++i;
    };
    skipSpace();
    if (i >= text.size() || text[i] != '=')
        return {};
    ++i;
    skipSpace();
    if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
        return {};
    const char quote = text[i++];
    const qsizetype endQuote = text.indexOf(quote, i);
    return endQuote < 0 ? QByteArray() : text.mid(i, endQuote - i);
}

// True when no tag of the text can be crowded, as read from the spacing of its "<" alone: each
// "<" has the next one (or the end) no more than maxAttributes bytes on, and every "<!" opens a
// comment or a CDATA section (a declaration is counted whatever its length). False: not known.
bool tagsShortThroughout(const char* text, qsizetype size, int maxAttributes)
{
#if !defined(__GLIBC__)
    (void)text, (void)size, (void)maxAttributes;
    return false;
#else
    const char* const end = text + size;
    // "!" is rare in markup and text: each one is looked at (a search for "<!" reads byte by byte).
    for (const char* p = text; p < end;) {
        const void* at = std::memchr(p, '!', size_t(end - p));
        if (!at)
            break;
        p = static_cast<const char*>(at);
        if (p > text && p[-1] == '<' && !startsWith(p - 1, end, "<!--") && !startsWith(p - 1, end, "<![CDATA["))
            return false;
        ++p;
    }
    const char* const first = static_cast<const char*>(std::memchr(text, '<', size_t(size)));
    if (!first)
        return true;
    // The last "<" of each stretch of maxAttributes + 1 bytes after a "<" is the next one to look from.
    const size_t reach = size_t(maxAttributes) + 1;
    for (const char* last = first;;) {
        const char* const from = last + 1;
        const size_t left = size_t(end - from);
        if (left < reach)
            return true; // the end is near enough, whatever comes before it
        const void* at = memrchr(from, '<', reach);
        if (!at)
            return false;
        last = static_cast<const char*>(at);
    }
#endif
}

} // namespace

int crowdedTagLine(const char* text, qsizetype size, int maxAttributes)
{
    if (maxAttributes >= 0 && tagsShortThroughout(text, size, maxAttributes))
        return 0;
    return crowdedTagLineByTags(text, size, maxAttributes);
}

int crowdedTagLineByTags(const char* text, qsizetype size, int maxAttributes)
{
    const char* p = text;
    const char* const end = text + size;
    // Lines are counted only for the tag reported: its line is one more than the line feeds
    // before it.
    const auto lineOf = [text](const char* at) { return 1 + int(std::count(text, at, '\n')); };
    // Moves past the first `close` (or to the end).
    const auto skipPast = [&](std::string_view close) {
        const std::string_view rest(p, size_t(end - p));
        const size_t at = rest.find(close);
        p = at == std::string_view::npos ? end : p + at + close.size();
    };
    const auto nextOpen = [&](const char* from) {
        const void* at = std::memchr(from, '<', size_t(end - from));
        return at ? static_cast<const char*>(at) : end;
    };
    // Each turn starts at a "<" and ends at the next one that may start markup.
    p = nextOpen(p);
    while (p < end) {
        if (p + 1 < end && (p[1] == '!' || p[1] == '?')) {
            std::string_view close;
            if (startsWith(p, end, "<!--")) {
                p += 4;
                close = "-->";
            } else if (startsWith(p, end, "<![CDATA[")) {
                p += 9;
                close = "]]>";
            } else if (p[1] == '?') {
                p += 2;
                close = "?>";
            }
            if (!close.empty()) {
                skipPast(close);
                p = nextOpen(p);
                continue;
            }
        }
        // A start tag, an end tag or a markup declaration, up to its ">" or the next "<".
        const bool declaration = p + 1 < end && p[1] == '!';
        const char* const tagStart = p;
        ++p;
        if (!declaration) {
            // A start or end tag ends by the next "<" (its values hold none): one with no more
            // bytes before that than the bound cannot have more attributes.
            const char* const next = nextOpen(p);
            if (next - p <= maxAttributes) {
                p = next;
                continue;
            }
        }
        int count = 0;
        while (p < end && *p != '<') {
            const char ch = *p++;
            if (ch == '>')
                break;
            if (ch == '=' && ++count > maxAttributes)
                return lineOf(tagStart);
            if (ch == '"' || ch == '\'') {
                // A start tag's value holds no "<" (the parser stops there); a declaration's
                // literal may.
                while (p < end && *p != ch && (declaration || *p != '<'))
                    ++p;
                if (p < end && *p == ch)
                    ++p;
            }
        }
        p = nextOpen(p);
    }
    return 0;
}

int crowdedTagLineInDocument(const QByteArray& bytes, int maxAttributes)
{
    if (const int line = crowdedTagLine(bytes.constData(), bytes.size(), maxAttributes))
        return line;
    QuietErrors quiet;
    QByteArray start = bytes.left(1024);
    const xmlCharEncoding detected = bytes.size() >= 4
        ? xmlDetectCharEncoding(reinterpret_cast<const unsigned char*>(bytes.constData()), 4)
        : XML_CHAR_ENCODING_NONE;
    if (detected != XML_CHAR_ENCODING_NONE && detected != XML_CHAR_ENCODING_UTF8) {
        if (Handler handler{xmlGetCharEncodingHandler(detected)}) {
            if (const int line = crowdedTagLineDecoded(handler.get(), bytes, maxAttributes, &start))
                return line;
        }
    }
    // The parser switches to a declared encoding other than UTF-8 and UTF-16 (those two it
    // takes from the first bytes).
    const QByteArray declared = declaredEncoding(start);
    if (declared.isEmpty())
        return 0;
    const QString name = QString::fromLatin1(declared);
    for (const char* same : {"UTF-8", "UTF8", "UTF-16", "UTF16"})
        if (ascii::equal(name, QString::fromLatin1(same)))
            return 0;
    // Encodings that keep ASCII as it is read the same as the bytes already counted.
    for (const char* asciiBased : {"ISO-8859-", "ISO8859-", "WINDOWS-125", "CP125", "LATIN", "US-ASCII", "ASCII"})
        if (name.startsWith(QLatin1String(asciiBased), Qt::CaseInsensitive))
            return 0;
    if (Handler handler{xmlFindCharEncodingHandler(declared.constData())})
        return crowdedTagLineDecoded(handler.get(), bytes, maxAttributes);
    return 0;
}

} // namespace rir::xml
