/*
 * Makes quotable text from outside data. ShownBytes decodes only the well-formed multi-byte UTF-8
 * sequences. Every other byte is kept as an ASCII character or shown as \xNN. ShownText keeps
 * every character and shows only the controls as \xNN.
 */
#include "platform/ShownText.h"

#include <cstdint>

namespace rir {

namespace {

void appendByteEscape(QString& out, std::uint8_t b)
{
    static const char hex[] = "0123456789ABCDEF";
    out += QStringLiteral("\\x");
    out += QChar(hex[b >> 4]);
    out += QChar(hex[b & 15]);
}

bool isControl(char32_t c)
{
    return c < 0x20 || c == 0x7F;
}

// The length of the well-formed UTF-8 sequence of more than one byte at `i`, else 0.
qsizetype utf8SequenceAt(QByteArrayView bytes, qsizetype i)
{
    const auto at = [&](qsizetype k) { return std::uint8_t(bytes[k]); };
    const std::uint8_t b = at(i);
    // Lead bytes C0, C1 and F5 to FF get length 0, because they start only overlong or
    // out-of-range forms.
    const qsizetype length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > bytes.size())
        return 0;
    for (qsizetype k = 1; k < length; ++k)
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    const std::uint8_t second = at(i + 1);
    // E0 needs A0 or above and F0 needs 90 or above (no overlong forms). ED needs 9F or below (no
    // surrogates). F4 needs 8F or below (nothing past U+10FFFF).
    if ((b == 0xE0 && second < 0xA0) || (b == 0xED && second > 0x9F) || (b == 0xF0 && second < 0x90)
        || (b == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

} // namespace

QString ShownBytes(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const auto b = std::uint8_t(bytes[i]);
        // ASCII bytes skip the sequence check. A stray continuation byte such as 0x80 gets 0 and
        // becomes \x80.
        if (const qsizetype length = b >= 0x80 ? utf8SequenceAt(bytes, i) : 0; length > 0) {
            out += QString::fromUtf8(bytes.sliced(i, length));
            i += length;
            continue;
        }
        if (b < 0x80 && !isControl(b))
            out += QChar(b);
        else
            appendByteEscape(out, b);
        ++i;
    }
    return out;
}

QString ShownText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (isControl(c.unicode()))
            appendByteEscape(out, std::uint8_t(c.unicode()));
        else
            out += c;
    }
    return out;
}

} // namespace rir
