/*
 * Converts between Windows-1252 bytes and UTF-16 code units through one table, kHigh, which covers
 * only 0x80-0x9F; every other byte maps to the code point of equal value. decode and encode apply
 * toUnicode and fromUnicode once per element, so the output length always equals the input length.
 */
#include "platform/Cp1252.h"

#include <array>

namespace rir::cp1252 {

namespace {

// 0x80-0x9F; the others are the Latin-1 code points.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

} // namespace

char16_t toUnicode(std::uint8_t byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh[byte - 0x80];
    return char16_t(byte);
}

std::optional<std::uint8_t> fromUnicode(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return std::uint8_t(c);
    // A linear scan of the 32 entries; U+0081 finds itself at index 1 and so gives byte 0x81.
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == c)
            return std::uint8_t(0x80 + i);
    }
    return std::nullopt;
}

QString decode(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(toUnicode(std::uint8_t(bytes[i])));
    return out;
}

QByteArray encode(QStringView text, char replacement)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto b = fromUnicode(text[i].unicode());
        // Code points above U+00FF that are absent from kHigh, surrogate halves among them, become
        // the replacement byte.
        out[i] = b ? char(*b) : replacement;
    }
    return out;
}

} // namespace rir::cp1252
