// Fuzz target: the authors' number formats and the number reader. Arbitrary bytes give a
// format, a number and a text; nothing may crash, finite numbers always format, and what is
// written reads back to a number that is written the same way again.
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "utils/KvStrUtils.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace rir;

namespace {

QString textOf(const std::uint8_t* data, std::size_t size, bool utf16)
{
    if (utf16)
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(data), qsizetype(size / 2));
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

[[noreturn]] void fail(const char* what, const QString& a, const QString& b)
{
    std::fprintf(stderr, "%s: [%s] [%s]\n", what, a.toUtf8().constData(), b.toUtf8().constData());
    std::abort();
}

// Digits from the first non-zero digit of the mantissa on (an exponent does not count).
int significantDigits(const QString& text)
{
    int count = 0;
    bool started = false;
    for (QChar c : text) {
        if (c == u'E')
            break;
        if (c >= u'1' && c <= u'9')
            started = true;
        if (started && c.isDigit())
            ++count;
    }
    return count;
}

void checkFormat(const QString& format, double x, TCurrencyType currency)
{
    const TKvNumberFormat record = ScanNumberText(format);
    QString text;
    try {
        text = FormatNumberByRecord(record, x, currency);
    } catch (const EMathError&) {
        if (std::isfinite(x))
            fail("finite number refused", format, numtext::formatShortest(x));
        return;
    }
    if (!std::isfinite(x))
        fail("non-finite number written", format, text);
    // A written number reads back (unless rounding carried it past the largest double) and is
    // written the same way again.
    double back = 0;
    try {
        back = ParseNumberText(text, currency);
    } catch (const EConvertError&) {
        if (std::fabs(x) < 1e300)
            fail("written number does not read back", format, text);
        return;
    }
    // A double holds 15 significant decimal digits (subnormal numbers fewer); a text with
    // more need not survive the trip through a double.
    if (significantDigits(text) > 15 || (back != 0 && std::fabs(back) < 2.2250738585072014e-308))
        return;
    const QString again = FormatNumberByRecord(record, back, currency);
    if (again != text)
        fail("written again differently", text, again);
}

void checkSignificant(int count, double x)
{
    QString text;
    try {
        text = FormatSignificant(count, x);
    } catch (const EMathError&) {
        if (std::isfinite(x) && std::fabs(x) < 1e300)
            fail("finite number refused", QString::number(count), numtext::formatShortest(x));
        return;
    }
    if (std::isnan(x)) {
        if (!text.isEmpty())
            fail("NaN written", text, QString());
        return;
    }
    // Seventeen significant digits identify every double.
    const double m = std::fabs(x);
    if (count >= 17 && (m == 0 || (m >= 1e-300 && m < 1e15))) {
        const auto back = numtext::parseDouble(text);
        if (!back || *back != x)
            fail("significant digits do not read back", text, numtext::formatShortest(x));
    }
}

// A reading: the bits of the value, or the error message.
template <typename Read>
QString readingOf(Read read)
{
    try {
        const double v = read();
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return QString::number(bits, 16);
    } catch (const EConvertError& e) {
        return e.message();
    }
}

void checkParse(const QString& text, TCurrencyType currency)
{
    // The shortcut for plain decimals reads as the general reading does.
    const QString reading = readingOf([&] { return ParseNumberText(text, currency); });
    if (reading != readingOf([&] { return detail::ParseNumberTextGeneral(text, currency); }))
        fail("the shortcut reads otherwise", text, reading);
    double v = 0;
    try {
        v = ParseNumberText(text, currency);
    } catch (const EConvertError&) {
        return;
    }
    if (std::isnan(v))
        fail("NaN read", text, QString());
    if (std::isfinite(v)) {
        const auto back = numtext::parseDouble(numtext::formatShortest(v));
        if (!back || *back != v)
            fail("shortest text does not read back", text, numtext::formatShortest(v));
        const auto general = numtext::parseDouble(numtext::formatGeneral(v, 17));
        if (!general || *general != v)
            fail("17-digit text does not read back", text, numtext::formatGeneral(v, 17));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 10 || size > 4096)
        return 0;
    const std::uint8_t mode = data[0];
    double x;
    std::memcpy(&x, data + 1, sizeof x);
    const auto currency = TCurrencyType((mode >> 1) & 3);
    const bool utf16 = mode & 8;
    const std::uint8_t* rest = data + 9;
    const std::size_t restSize = size - 9;
    // The rest splits at its first NUL into a format and a text.
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(rest, 0, restSize));
    const std::size_t formatSize = nul ? std::size_t(nul - rest) : restSize;
    const QString format = textOf(rest, formatSize, utf16);
    const QString text = nul ? textOf(nul + 1, restSize - formatSize - 1, utf16) : QString();

    checkFormat(format, x, currency);
    // Numbers the authors typically write: the text read as a number, formatted.
    if (const auto typed = numtext::parseDouble(text))
        checkFormat(format, *typed, currency);
    checkSignificant(1 + (mode >> 4), x);
    checkParse(text, currency);
    checkParse(format, currency);
    return 0;
}
