/*
 * Parses a 32-bit integer from blanks, an optional sign, and then either "$" and hexadecimal
 * digits or decimal digits; any other character, including a trailing blank, fails.
 */
#include "platform/IntegerText.h"

namespace rir::inttext {

std::optional<std::int32_t> parseInt32(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i < n && text[i] == u'$') {
        ++i;
        if (i >= n)
            return std::nullopt;
        std::uint64_t v = 0;
        int digits = 0;
        for (; i < n; ++i) {
            const char16_t c = text[i].unicode();
            int d;
            if (c >= u'0' && c <= u'9')
                d = c - u'0';
            else if (c >= u'a' && c <= u'f')
                d = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                d = c - u'A' + 10;
            else
                return std::nullopt;
            // Zeros before the first nonzero digit are skipped, so "$000000001F" passes.
            if (v == 0 && d == 0)
                continue; // leading zeros do not count towards the eight digits
            if (++digits > 8)
                return std::nullopt;
            v = (v << 4) | std::uint64_t(d);
        }
        std::uint32_t bits = std::uint32_t(v);
        // Negating the pattern modulo 2^32 makes "-$1" give -1 and "-$80000000" give the minimum.
        if (negative)
            bits = std::uint32_t(0) - bits;
        return std::int32_t(bits);
    }
    // Blanks or a sign with no digits fail here.
    if (i >= n)
        return std::nullopt;
    std::int64_t v = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c - u'0');
        // Capping at 2147483648 keeps the 64-bit accumulator from overflowing and still admits
        // "-2147483648"; "2147483648" then fails at the final range check.
        if (v > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL || v < -2147483648LL)
        return std::nullopt;
    return std::int32_t(v);
}

} // namespace rir::inttext
