#include "platform/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

namespace rir::numtext {

namespace {

QString special(double x)
{
    if (std::isnan(x))
        return QStringLiteral("NAN");
    return x < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Strips trailing zeros of a fraction and a dangling point.
void trimFraction(std::string& s)
{
    if (s.find('.') == std::string::npos)
        return;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
}

} // namespace

QString formatGeneral(double x)
{
    return formatGeneral(x, 15);
}

QString formatGeneral(double x, int digits)
{
    if (!std::isfinite(x))
        return special(x);
    if (x == 0.0)
        return QStringLiteral("0");
    if (digits < 1)
        digits = 1;
    if (digits > 17)
        digits = 17;
    // Round to the significant digits first; the exponent of the rounded value decides the form.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, digits - 1);
    std::string sci(buf, res.ptr);
    const auto epos = sci.find('e');
    const int exponent = std::stoi(sci.substr(epos + 1));
    std::string out;
    if (exponent >= -4 && exponent < digits) {
        const int decimals = std::max(0, digits - 1 - exponent);
        res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
        out.assign(buf, res.ptr);
        trimFraction(out);
    } else {
        std::string mantissa = sci.substr(0, epos);
        trimFraction(mantissa);
        out = mantissa + "E" + std::to_string(exponent);
    }
    if (out == "-0")
        out = "0";
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString formatFixed(double x, int decimals)
{
    if (!std::isfinite(x))
        return special(x);
    if (decimals < 0)
        decimals = 0;
    if (decimals > 40)
        decimals = 40;
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    std::string out(buf, res.ptr);
    if (out[0] == '-' && out.find_first_not_of("0.", 1) == std::string::npos)
        out.erase(0, 1);
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString formatShortest(double x)
{
    if (!std::isfinite(x))
        return special(x);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x);
    std::string out(buf, res.ptr);
    if (out == "-0")
        out = "0";
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

namespace {

// The texts of the whole numbers below SmallWholeCount, null-terminated, made at compile time.
constexpr int SmallWholeCount = 1024;
struct SmallWholeTexts {
    char16_t text[SmallWholeCount][5] = {};
    unsigned char length[SmallWholeCount] = {};
};

constexpr SmallWholeTexts makeSmallWholeTexts()
{
    SmallWholeTexts t;
    for (int n = 0; n < SmallWholeCount; ++n) {
        char16_t digits[4] = {};
        int len = 0;
        for (int v = n;; v /= 10) {
            digits[len++] = char16_t(u'0' + v % 10);
            if (v < 10)
                break;
        }
        for (int i = 0; i < len; ++i)
            t.text[n][i] = digits[len - 1 - i];
        t.length[n] = static_cast<unsigned char>(len);
    }
    return t;
}

constexpr SmallWholeTexts smallWholeTexts = makeSmallWholeTexts();

} // namespace

QString formatInt(std::int64_t x)
{
    // Small whole numbers (most values, positions and counts) share static texts: no block.
    if (x >= 0 && x < SmallWholeCount)
        return QString::fromRawData(reinterpret_cast<const QChar*>(smallWholeTexts.text[x]),
                                    qsizetype(smallWholeTexts.length[x]));
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, x);
    return QString::fromLatin1(buf, qsizetype(res.ptr - buf));
}

namespace {

constexpr qsizetype kMaxNumberText = 1200;

// Copies the ASCII text of a number into a byte buffer; false for any other character.
bool toAscii(QStringView text, std::string& out)
{
    qsizetype b = 0, e = text.size();
    while (b < e && (text[b] == u' ' || text[b] == u'\t'))
        ++b;
    while (e > b && (text[e - 1] == u' ' || text[e - 1] == u'\t'))
        --e;
    // Long enough for every number text the system writes (all digits of the largest double
    // with hundreds of decimals), short enough to refuse junk early.
    if (b == e || e - b > kMaxNumberText)
        return false;
    out.resize(size_t(e - b));
    for (qsizetype i = b; i < e; ++i) {
        const char16_t c = text[i].unicode();
        if (c > 127)
            return false;
        out[size_t(i - b)] = char(c);
    }
    return true;
}

// The exponent written from `k` on (sign and digits), held within +-10^9: far beyond any
// double's range, and small enough that adding the position of the first digit (at most the
// length of a text) cannot overflow.
long saturatedExponent(const std::string& s, size_t k)
{
    constexpr long kLimit = 1000000000L;
    bool negative = false;
    if (k < s.size() && (s[k] == '+' || s[k] == '-'))
        negative = s[k++] == '-';
    long e = 0;
    for (; k < s.size() && s[k] >= '0' && s[k] <= '9'; ++k)
        e = std::min(kLimit, e * 10 + (s[k] - '0'));
    return negative ? -e : e;
}

} // namespace

std::optional<double> parseDouble(QStringView text)
{
    std::string s;
    if (!toAscii(text, s))
        return std::nullopt;
    // Validate the grammar ourselves: from_chars would also take "inf", "nan" and hex forms.
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-')
        ++i;
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    const char* first = s.data();
    if (*first == '+')
        ++first;
    double value = 0;
    auto res = std::from_chars(first, s.data() + s.size(), value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is out of range. The decimal magnitude of the
        // text tells which: position of the first significant digit plus the exponent.
        long magnitude = 0;
        size_t k = (s[0] == '+' || s[0] == '-') ? 1 : 0;
        bool seenPoint = false, seenDigit = false;
        for (; k < s.size() && s[k] != 'e' && s[k] != 'E'; ++k) {
            if (s[k] == '.') {
                seenPoint = true;
            } else if (!seenDigit && s[k] == '0') {
                if (seenPoint)
                    --magnitude;
            } else {
                seenDigit = true;
                if (!seenPoint)
                    ++magnitude;
            }
        }
        if (k < s.size())
            magnitude += saturatedExponent(s, k + 1);
        if (magnitude <= 0)
            return 0.0;
        return std::nullopt;
    }
    if (res.ec != std::errc() || res.ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseInt(QStringView text)
{
    std::string s;
    if (!toAscii(text, s))
        return std::nullopt;
    const char* first = s.data();
    if (*first == '+')
        ++first;
    std::int64_t value = 0;
    auto res = std::from_chars(first, s.data() + s.size(), value);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

} // namespace rir::numtext
