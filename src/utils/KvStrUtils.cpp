/*
 * Formats and reads numbers after format texts, and adds text, URL, time, rectangle, version,
 * folder and permutation helpers. ScanNumberText turns a format such as "#,###.##" into a
 * TKvNumberFormat record. FormatNumberByRecord pushes the value by RoundingTolerance, takes exact
 * decimal digits from std::to_chars through fixedDigits or scientificDigits rounded half away from
 * zero, then trims, pads and adds currency or parentheses, and swaps the separators last.
 * ParseNumberText reads plain decimal texts directly and otherwise strips commas, spaces and the
 * currency sign before reading.
 */
#include "utils/KvStrUtils.h"

#include "platform/AsciiCase.h"
#include "platform/Cp1252.h"
#include "platform/Exception.h"
#include "platform/FloatChecks.h"
#include "platform/NumberText.h"
#include "platform/StringListUtils.h"
#include "utils/KvMath.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace rir {

// ---------------------------------------------------------------------------------------
// Exact decimal digits
// ---------------------------------------------------------------------------------------

namespace {

// Decimal digits beyond the rounding position that are asked of to_chars. Its own rounding at
// that far position cannot reach the digit right after the rounding position for a double.
constexpr int kGuardDigits = 40;
// A first pass with only four guard digits; the long form is asked for only when those come out as
// zeros.
constexpr int kShortGuardDigits = 4;

QString fromAscii(const std::string& s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// Adds one unit in the last place of intPart + frac (both decimal digit strings).
void incrementDigits(std::string& intPart, std::string& frac)
{
    // The carry runs through the fraction, then the integer digits; all nines grow a leading 1:
    // "9" and "99" become "10" and "00".
    for (auto it = frac.rbegin(); it != frac.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    for (auto it = intPart.rbegin(); it != intPart.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    intPart.insert(intPart.begin(), '1');
}

// The shortest digits d1 d2 d3 ... and exponent of a > 0 read as d1.d2d3... * 10^exponent.
void shortestDigits(double a, std::string& digits, int& exponent)
{
    // The shortest round-trip scientific text, e.g. 1.5e20 gives "1.5e+20", digits "15" and
    // exponent 20.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    const std::string s(buf, res.ptr);
    const auto e = s.find('e');
    digits.clear();
    for (std::size_t i = 0; i < e; ++i)
        if (s[i] != '.')
            digits += s[i];
    exponent = std::stoi(s.substr(e + 1));
}

// The integer and fraction digits of a >= 0 (finite) rounded half away from zero to
// `decimals` places, exactly on the binary value. Numbers of 10^18 and more are whole; they are
// written with their shortest digits followed by zeros.
void fixedDigits(double a, int decimals, std::string& intPart, std::string& frac)
{
    if (!std::isfinite(a))
        raiseInvalidOp();
    decimals = std::clamp(decimals, 0, MaxFormatDigits);
    if (a >= 1e18) {
        std::string digits;
        int exponent = 0;
        shortestDigits(a, digits, exponent);
        intPart = digits;
        // Zeros fill up to exponent + 1 places: 1.5e20 gets 19 zeros after "15", 21 digits in all.
        intPart.append(std::size_t(exponent + 1) - digits.size(), '0');
        frac.assign(std::size_t(decimals), '0');
        return;
    }
    char buf[32 + MaxFormatDigits + kGuardDigits];
    // A few guard digits decide the half unless they came out as zeros, which a carry from
    // further down may have made; then the long form decides.
    auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, decimals + kShortGuardDigits);
    char* dot = std::find(buf, res.ptr, '.');
    // dot[1 + decimals] is the deciding digit and the guard digits follow it. When to_chars rounds
    // "4 9999|7" at its last place, it prints "5 0000"; all-zero guards therefore trigger the
    // 40-digit form, which shows the true deciding digit.
    if (std::all_of(dot + 2 + decimals, res.ptr, [](char c) { return c == '0'; })) {
        res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, decimals + kGuardDigits);
        dot = std::find(buf, res.ptr, '.');
    }
    intPart.assign(buf, dot);
    frac.assign(dot + 1, std::size_t(decimals));
    // a >= 0, so rounding the digits up is rounding away from zero: 0.125 with 2 decimals becomes
    // 0.13.
    if (dot[1 + decimals] >= '5')
        incrementDigits(intPart, frac);
}

// The mantissa digits (1 + decimals of them) and decimal exponent of a >= 0 rounded half away
// from zero to `decimals` decimals of the mantissa.
void scientificDigits(double a, int decimals, std::string& digits, int& exponent)
{
    if (!std::isfinite(a))
        raiseInvalidOp();
    decimals = std::clamp(decimals, 0, MaxFormatDigits);
    if (a == 0.0) {
        digits.assign(std::size_t(decimals) + 1, '0');
        exponent = 0;
        return;
    }
    char buf[32 + MaxFormatDigits + kGuardDigits];
    auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, decimals + kShortGuardDigits);
    char* e = std::find(buf, res.ptr, 'e');
    // The layout is "d.ddd...e±x": buf[2 + decimals] is the deciding digit, and the guard digits
    // from buf[3 + decimals] are checked as in fixedDigits.
    if (std::all_of(buf + 3 + decimals, e, [](char c) { return c == '0'; })) {
        res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, decimals + kGuardDigits);
        e = std::find(buf, res.ptr, 'e');
    }
    std::string all;
    all.reserve(std::size_t(e - buf));
    for (const char* p = buf; p < e; ++p)
        if (*p != '.')
            all += *p;
    exponent = 0;
    // from_chars does not take a leading "+", so it is skipped; a "-" is read as part of the
    // number.
    std::from_chars(e[1] == '+' ? e + 2 : e + 1, res.ptr, exponent);
    std::string lead = all.substr(0, 1);
    std::string rest = all.substr(1, std::size_t(decimals));
    // all[decimals + 1] is the first digit past the kept mantissa.
    if (all[std::size_t(decimals) + 1] >= '5') {
        incrementDigits(lead, rest);
        if (lead.size() > 1) { // 9.99 became 10.00
            lead = "1";
            rest.assign(rest.size(), '0');
            ++exponent;
        }
    }
    digits = lead + rest;
}

// a >= 0 pushed away from zero before rounding to a multiple of `step`; the largest doubles
// cannot be pushed past the largest double.
double pushedForRounding(double a, double step)
{
    if (a == 0.0)
        return 0.0;
    const double v = a + RoundingTolerance(a, step);
    // Near the largest double the push would overflow to infinity, so the unpushed value is used.
    return std::isfinite(v) ? v : a;
}

std::string groupThousands(const std::string& digits)
{
    // A comma goes before each digit whose remaining count is a multiple of three: "1234567"
    // becomes "1,234,567".
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

bool allZeros(const std::string& s)
{
    // An empty string counts as all zeros.
    return s.find_first_not_of('0') == std::string::npos;
}

// "%.2d": at least two digits, the sign before them.
QString padded(std::int64_t v, int width)
{
    // The width pads only the digits: padded(-5, 2) gives "-05".
    const bool negative = v < 0;
    // The magnitude as unsigned, so that the smallest 64-bit integer has one too.
    const std::uint64_t m = negative ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v);
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, m);
    std::string digits(buf, res.ptr);
    if (int(digits.size()) < width)
        digits.insert(0, std::size_t(width) - digits.size(), '0');
    return fromAscii((negative ? "-" : "") + digits);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Number formats
// ---------------------------------------------------------------------------------------

QChar CurrencySign(TCurrencyType currency)
{
    static constexpr std::uint8_t bytes[] = {0x24, 0xA3, 0x80, 0xA5};
    const int i = int(currency);
    // Any currency value outside the table's four entries uses the first entry.
    return QChar(cp1252::toUnicode(bytes[(i >= 0 && i < 4) ? i : 0]));
}

void ScanNumberText(QStringView format, TKvNumberFormat& record)
{
    record = TKvNumberFormat();
    const qsizetype n = format.size();
    // The width starts as the whole format's length, clamped to int, and is reduced below for a
    // point with no decimal places.
    record.Width = int(std::min<qsizetype>(n, std::numeric_limits<int>::max()));
    // One pass finds the marks and the first "." and "E" (formats are read by the thousand
    // when a problem loads).
    qsizetype dot = -1;
    qsizetype ePos = -1;
    bool open = false, close = false;
    const char16_t* const text = format.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        switch (text[i]) {
        // The marks count anywhere in the format, the exponent part included.
        case u',': record.Grouping = true; break;
        case u'$': record.Currency = true; break;
        case u'(': open = true; break;
        case u')': close = true; break;
        case u'.':
            if (dot < 0)
                dot = i;
            break;
        case u'E':
            if (ePos < 0)
                ePos = i;
            break;
        default: break;
        }
    }
    record.Exponent = ePos >= 0;
    record.NegParens = open && close;

    // The integer places end at the first "." or the first "E", whichever comes first.
    qsizetype intEnd = n;
    if (dot >= 0)
        intEnd = dot;
    if (ePos >= 0 && ePos < intEnd)
        intEnd = ePos;
    for (qsizetype i = 0; i < intEnd; ++i)
        if (format[i] == u'#')
            ++record.IntDigits;
    if (dot >= 0) {
        // "#" after the point is a required decimal and "-" is an optional one: "#.##--" gives
        // MinDecimals 2 and MaxDecimals 4.
        for (qsizetype i = dot + 1; i < n && format[i] != u'E'; ++i) {
            if (format[i] == u'#') {
                ++record.MaxDecimals;
                ++record.MinDecimals;
            } else if (format[i] == u'-') {
                ++record.MaxDecimals;
            }
        }
        // A point with no decimal places is never written, so it takes no width.
        if (record.MaxDecimals == 0)
            --record.Width;
    }
    record.Width = std::max(record.Width, 1);
    if (ePos >= 0)
        for (qsizetype i = ePos + 1; i < n; ++i)
            if (format[i] == u'#')
                ++record.ExpDigits;
    record.Parsed = true;
    // The SI and decimal comma options are always cleared here; any other value has to be set on
    // the record after scanning.
    record.SIGrouping = false;
    record.SIChar = u' ';
    record.DecimalComma = false;
}

TKvNumberFormat ScanNumberText(QStringView format)
{
    TKvNumberFormat record;
    ScanNumberText(format, record);
    return record;
}

double NudgeAway(double x)
{
    if (x == 0.0)
        return 0.0;
    // NaN and infinities raise in ValueTolerance; zero is returned before that.
    const double t = ValueTolerance(x);
    return x > 0 ? fp::add(x, t) : fp::sub(x, t);
}

double NudgeAway(double x, int decimals)
{
    if (x == 0.0)
        return 0.0;
    // With decimals, the push is capped at a thousandth of 10^-decimals, so 2.675 at 2 decimals
    // moves by at most 0.00001.
    const double t = RoundingTolerance(x, PowerOfTen(-decimals));
    return x > 0 ? fp::add(x, t) : fp::sub(x, t);
}

QString TrimZeros(const QString& text, const TKvNumberFormat& record)
{
    // Trimming applies only when the format has optional decimals.
    if (record.MinDecimals >= record.MaxDecimals)
        return text;
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0)
        return text;
    QString out = text;
    // Trailing zeros go down to MinDecimals: "1.2500" with min 1 gives "1.25"; "3.00" with min 0
    // loses its point as well and gives "3". It looks for ".", which is why the decimal comma is
    // swapped in only afterwards.
    while (out.size() - dot - 1 > record.MinDecimals && out.endsWith(u'0'))
        out.chop(1);
    if (out.endsWith(u'.'))
        out.chop(1);
    return out;
}

QString FixExponent(const QString& text, const TKvNumberFormat& record, double x)
{
    const qsizetype ePos = text.indexOf(u'E');
    if (ePos < 0)
        return text;
    // An exponent that does not parse leaves the text unchanged.
    const auto n = numtext::parseInt(QStringView(text).mid(ePos + 1));
    if (!n)
        return text;
    const QString mantissa = text.left(ePos);
    // A minus sign takes one of the integer places.
    const int a = record.IntDigits - (x < 0 ? 1 : 0);
    if (a < 2)
        return TrimZeros(mantissa, record) + u'E' + numtext::formatInt(*n);
    // The point moves a - 1 digits to the right and the exponent drops by as much.
    const int shift = std::min(a - 1, MaxFormatDigits);
    const qsizetype dot = mantissa.indexOf(u'.');
    const QString intPart = dot < 0 ? mantissa : mantissa.left(dot);
    QString frac = dot < 0 ? QString() : mantissa.mid(dot + 1);
    // A fraction shorter than the shift is padded with zeros, so the point moves over whole
    // digits.
    if (frac.size() < shift)
        frac.append(QString(shift - frac.size(), u'0'));
    QString moved = intPart + frac.left(shift);
    if (frac.size() > shift)
        moved += u'.' + frac.mid(shift);
    return TrimZeros(moved, record) + u'E' + numtext::formatInt(*n - shift);
}

QString FormatNumberByRecord(const TKvNumberFormat& record, double x, TCurrencyType currency)
{
    const int maxDecimals = std::clamp(record.MaxDecimals, 0, MaxFormatDigits);
    const double a = std::fabs(x);
    bool negative = false;
    QString body;
    // Grouping wins over an exponent mark, and a format without "E" always gives fixed notation.
    if (record.Grouping || !record.Exponent) {
        std::string intPart, frac;
        // Below 2^53 the whole value converts to uint64 exactly, so its digits need no rounding.
        if (a < 9007199254740992.0 && std::trunc(a) == a) {
            // A whole number (the drawn values mostly): the push stays under half a unit of the
            // last decimal, so the digits are the number's own.
            char buf[24];
            const auto res = std::to_chars(buf, buf + sizeof buf, std::uint64_t(a));
            intPart.assign(buf, res.ptr);
            frac.assign(std::size_t(maxDecimals), '0');
        } else {
            // Rounded half away from zero after the push that settles decimal halves.
            const double v = pushedForRounding(a, PowerOfTen(-maxDecimals));
            fixedDigits(v, maxDecimals, intPart, frac);
        }
        // A value that rounds to zero loses its sign: -0.001 at 2 decimals gives "0.00".
        negative = x < 0 && !(allZeros(intPart) && allZeros(frac));
        std::string s = negative ? "-" : "";
        s += record.Grouping ? groupThousands(intPart) : intPart;
        if (maxDecimals > 0)
            s += '.' + frac;
        body = TrimZeros(fromAscii(s), record);
    } else {
        const int intDigits = record.IntDigits - (x < 0 ? 1 : 0);
        // The mantissa keeps intDigits - 1 extra decimals, so FixExponent has digits to move in
        // front of the point.
        const int decimals = intDigits < 2 ? maxDecimals
                                           : int(std::min<long>(long(intDigits) - 1 + maxDecimals, MaxFormatDigits));
        std::string digits;
        int exponent = 0;
        ValueTolerance(x); // NaN and infinities raise here
        // The first pass only finds the exponent, which fixes the push step 10^(exponent -
        // decimals), e.g. 0.01 for 2.675 with 2 decimals; the second pass rounds the pushed value.
        scientificDigits(a, decimals, digits, exponent);
        const double v = pushedForRounding(a, PowerOfTen(exponent - decimals));
        scientificDigits(v, decimals, digits, exponent);
        negative = x < 0;
        std::string s = negative ? "-" : "";
        s += digits[0];
        if (decimals > 0)
            s += '.' + digits.substr(1);
        s += 'E';
        s += exponent < 0 ? '-' : '+';
        const int m = exponent < 0 ? -exponent : exponent;
        // The exponent has at least two digits and always a sign: E+05, E-12, E+123.
        if (m < 10)
            s += '0';
        s += std::to_string(m);
        body = FixExponent(fromAscii(s), record, x);
    }

    // Integer positions: blanks in front up to IntDigits.
    QString withoutCommas = body;
    withoutCommas.remove(u',');
    // With a point, the places before it are counted with the commas left out; without one, the
    // whole body's length is the count. The minus sign counts as a place.
    const qsizetype dot = withoutCommas.indexOf(u'.');
    const qsizetype count = dot >= 0 ? dot : body.size();
    const int wanted = std::min(record.IntDigits, MaxFormatDigits);
    QString text = count < wanted ? QString(wanted - count, u' ') + body : body;

    if (record.Currency || record.NegParens) {
        const QChar sign = CurrencySign(currency);
        // A positive value gets the currency sign in front of the padding spaces.
        if (!negative) {
            if (record.Currency)
                text.prepend(sign);
        } else {
            // The padding before the minus is kept in front of the "(" and of the currency sign.
            const qsizetype minus = text.indexOf(u'-');
            const QString before = text.left(minus);
            const QString rest = text.mid(minus + 1);
            if (record.NegParens) {
                text = before + u'(' + rest + u')';
                if (record.Currency)
                    text.prepend(sign);
            } else {
                // Without parentheses the sign goes between the minus and the digits.
                text = before + u'-' + sign + rest;
            }
        }
    }
    // The separators are settled last, so that an SI group character such as "." is never
    // taken for the decimal point above.
    const bool siGroups = record.Grouping && record.SIGrouping;
    if (siGroups || record.DecimalComma)
        for (QChar& c : text) {
            // "," becomes the SI character only when grouping is on; "." becomes "," under the
            // decimal comma.
            if (c == u',' && siGroups)
                c = record.SIChar;
            else if (c == u'.' && record.DecimalComma)
                c = u',';
        }
    return text;
}

QString FormatNumberLike(QStringView format, double x, TCurrencyType currency)
{
    // The format is scanned again on every call.
    return FormatNumberByRecord(ScanNumberText(format), x, currency);
}

namespace {

double readDecimal(const QString& text)
{
    if (const auto v = numtext::parseDouble(text))
        return *v;
    // The message quotes the text as it was left after stripping.
    throw EConvertError(u'\'' + text + QStringLiteral("' is not a valid floating point value"));
}

// The value of a short run of ASCII digits with at most one point and at least one digit
// ("12", "12.5", ".5", "12."), read straight from the characters; none for any other text.
// Such a text has nothing for the general reading below to remove or unwrap, and is far
// within the range of a double, so the value is the one that reading gives.
std::optional<double> plainDecimal(QStringView text)
{
    // The limit keeps the copy for from_chars in a fixed stack buffer.
    constexpr qsizetype kMaxPlain = 64;
    const qsizetype n = text.size();
    if (n == 0 || n > kMaxPlain)
        return std::nullopt;
    char buffer[kMaxPlain];
    bool point = false;
    int digits = 0, decimals = 0;
    std::uint64_t mantissa = 0; // the digits as a whole number while there are at most 15
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            // Digits past the fifteenth are still counted, and their count sends the text to
            // from_chars.
            if (++digits <= 15)
                mantissa = mantissa * 10 + (c - u'0');
            // Only digits after the point raise the count of decimals.
            decimals += point;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
        buffer[i] = char(c);
    }
    // A text of "." alone has no digit and goes to the general reading.
    if (digits == 0)
        return std::nullopt;
    // At most 15 digits make a whole number below 2^53, held exactly, and 10^decimals is exact
    // too: their quotient, rounded once, is the correctly rounded value that from_chars gives.
    static constexpr double kExactPowers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // decimals never exceeds the digit count, so the index stays within 0..15: "12.5" gives 125 /
    // 10 = 12.5.
    if (digits <= 15)
        return double(mantissa) / kExactPowers[decimals];
    double v = 0;
    const auto r = std::from_chars(buffer, buffer + n, v, std::chars_format::general);
    // An error or a character left unread gives none, so the general reading decides.
    if (r.ec != std::errc() || r.ptr != buffer + n)
        return std::nullopt;
    return v;
}

} // namespace

double ParseNumberText(QStringView text, TCurrencyType currency)
{
    if (const auto v = plainDecimal(text))
        return *v;
    return detail::ParseNumberTextGeneral(text, currency);
}

double detail::ParseNumberTextGeneral(QStringView text, TCurrencyType currency)
{
    const QChar sign = CurrencySign(currency);
    QString s;
    s.reserve(text.size());
    // Every comma, space and currency sign is removed wherever it stands: "$1,234" reads as 1234.
    for (QChar c : text)
        if (c != u',' && c != u' ' && c != sign)
            s += c;
    static const QString cnum = QStringLiteral("@CNUM{");
    // "@CNUM{...}" is unwrapped only when its first "}" is the text's last character.
    if (s.startsWith(cnum)) {
        const qsizetype close = s.indexOf(u'}');
        if (close == s.size() - 1)
            s = s.mid(cnum.size(), close - cnum.size());
    }
    // Only these exact upper-case texts give infinities.
    if (s == u"INF")
        return std::numeric_limits<double>::infinity();
    if (s == u"-INF")
        return -std::numeric_limits<double>::infinity();
    // Parentheses around at least one character mean negative: "(12)" gives -12.
    if (s.size() > 2 && s.front() == u'(' && s.back() == u')')
        return -readDecimal(s.mid(1, s.size() - 2));
    return readDecimal(s);
}

QString FormatSignificant(int count, double x)
{
    if (count < 1)
        throw Exception(QStringLiteral("FormatSignificant needs at least one significant digit"));
    if (std::isnan(x))
        return QString();
    if (std::isinf(x))
        raiseInvalidOp();
    // decimals = count - floor(log10 |x|) - 1: count 3 and 1234.5 give -1, rounding to tens; count
    // 2 and 0.012345 give 3, i.e. "0.012".
    const double decimalsD = x == 0.0 ? count - 1 : count - std::floor(std::log10(std::fabs(x))) - 1;
    const int decimals = int(std::clamp(decimalsD, -400.0, 400.0));
    std::string intPart, frac;
    bool negative = false;
    if (decimals < 0) {
        const double unit = fp::pow(10.0, -decimals);
        // nearbyint rounds in the current rounding mode: 1234.5 / 10 = 123.45 gives 123, written
        // as "1230". The fraction is then empty, so the cut below is skipped.
        const double r = fp::mul(std::nearbyint(fp::div(x, unit)), unit);
        fixedDigits(std::fabs(r), 0, intPart, frac);
        negative = r < 0 && !allZeros(intPart);
    } else {
        fixedDigits(std::fabs(x), decimals, intPart, frac);
        negative = x < 0 && !(allZeros(intPart) && allZeros(frac));
    }
    std::string s = negative ? "-" : "";
    s += intPart;
    if (!frac.empty()) {
        s += '.' + frac;
        // Cut after `count` digits counted from the first digit 1 to 9.
        std::size_t i = s.find_first_of("123456789");
        int seen = 0;
        for (; i != std::string::npos && i < s.size(); ++i) {
            if (s[i] == '.')
                continue;
            if (seen == count) {
                std::size_t cut = i;
                if (cut > 0 && s[cut - 1] == '.')
                    --cut;
                s.erase(cut);
                break;
            }
            ++seen;
        }
        // Only text with a point loses trailing zeros, so whole digits keep theirs.
        if (s.find('.') != std::string::npos) {
            while (!s.empty() && s.back() == '0')
                s.pop_back();
            if (!s.empty() && s.back() == '.')
                s.pop_back();
        }
    }
    return fromAscii(s);
}

// ---------------------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------------------

namespace {

// Every occurrence of `pattern` (ASCII case ignored), left to right, replaced.
QString replaceAllIgnoreCase(const QString& text, QStringView pattern, QStringView replacement)
{
    // An empty pattern leaves the text unchanged.
    if (pattern.isEmpty())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (n - i >= pattern.size() && ascii::equal(QStringView(text).mid(i, pattern.size()), pattern)) {
            out += replacement;
            // Scanning resumes after the match, so a replacement is never searched again.
            i += pattern.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

} // namespace

QString CutText(const QString& text, qsizetype most)
{
    if (text.size() <= most)
        return text;
    // A negative limit counts as 0, and a cut inside a surrogate pair moves back by one; with
    // "..." the result can exceed `most` by three characters.
    qsizetype n = std::max<qsizetype>(most, 0);
    if (n > 0 && text[n - 1].isHighSurrogate())
        --n;
    return text.left(n) + QStringLiteral("...");
}

QString EscapeMarkupText(QStringView text)
{
    QString s = text.toString();
    // The entity and backslash rewrites run first on the whole text, so the braces and quotes they
    // give stay plain, and the loop below then escapes angle brackets, square brackets and tildes.
    // "&" itself is never escaped.
    s = replaceAllIgnoreCase(s, u"&tilde;", u"&lognot;");
    s = replaceAllIgnoreCase(s, u"&hyphen;", u"-");
    s = replaceAllIgnoreCase(s, u"&lbrace;", u"{");
    s = replaceAllIgnoreCase(s, u"&rbrace;", u"}");
    s = replaceAllIgnoreCase(s, u"\\'", u"'");
    s = replaceAllIgnoreCase(s, u"\\\"", u"\"");
    QString out;
    out.reserve(s.size() + 16);
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'[': out += QStringLiteral("&lbracket;"); break;
        case u']': out += QStringLiteral("&rbracket;"); break;
        case u'~': out += QStringLiteral("&lognot;"); break;
        default: out += c;
        }
    }
    return out;
}

QString UnquoteText(const QString& text)
{
    if (text == u"\"\"" || text == u"''")
        return QString();
    if (text.isEmpty() || (text[0] != u'"' && text[0] != u'\''))
        return text;
    const QChar quote = text[0];
    QString out;
    // A doubled quote gives one quote, and the first single closing quote ends the text: "'it''s'
    // x" gives "it's". Without a closing quote the rest is taken.
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
                out += quote;
                ++i;
                continue;
            }
            break;
        }
        out += text[i];
    }
    return out;
}

bool StartsWithText(QStringView text, QStringView prefix)
{
    // The prefix match ignores ASCII case only.
    return text.size() >= prefix.size() && ascii::equal(text.left(prefix.size()), prefix);
}

QString EndSentence(const QString& text)
{
    // Surrounding spaces are trimmed first; an empty text gives ".".
    const QString t = text.trimmed();
    const bool stopped = t.endsWith(u'.') || t.endsWith(u'!') || t.endsWith(u'?');
    return stopped ? t : t + u'.';
}

QString UrlEncode(QStringView text)
{
    return UrlEncodeBytes(text.toUtf8());
}

QString UrlEncodeBytes(QByteArrayView bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        const auto b = std::uint8_t(ch);
        // Only ASCII letters and digits pass as they are; every other byte, "-", "." and space
        // included, becomes "%" and two upper-case hex digits: a space gives "%20".
        if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
            out += QChar(b);
        } else {
            out += u'%';
            out += QChar(hex[b >> 4]);
            out += QChar(hex[b & 15]);
        }
    }
    return out;
}

namespace {

// The position of the parameter `name` at or after `start`: a name matches only as a whole
// parameter name, at `start` or right after "?" or "&", and followed by "=".
qsizetype findParam(const QString& text, qsizetype start, QStringView name)
{
    const qsizetype n = text.size();
    // The bound keeps text[p + name.size()] inside the text. Names compare with case.
    for (qsizetype p = start; p + name.size() < n; ++p) {
        if (p > start && text[p - 1] != u'&' && text[p - 1] != u'?')
            continue;
        if (QStringView(text).mid(p, name.size()) == name && text[p + name.size()] == u'=')
            return p;
    }
    return -1;
}

QString replaceParam(const QString& text, qsizetype p, QStringView name, QStringView value)
{
    const qsizetype valueStart = p + name.size() + 1;
    // The old value runs to the next "&" or to the end, and everything from that "&" on is kept.
    const qsizetype next = text.indexOf(u'&', valueStart);
    QString out = text.left(valueStart);
    out += value;
    if (next >= 0)
        out += QStringView(text).mid(next);
    return out;
}

} // namespace

namespace {

QString appendParam(const QString& text, QChar separator, QStringView name, QStringView value)
{
    QString out = text;
    out += separator;
    out += name;
    out += u'=';
    out += value;
    return out;
}

} // namespace

QString SetUrlParam(const QString& url, QStringView name, QStringView value)
{
    const qsizetype q = url.indexOf(u'?');
    if (q < 0)
        return appendParam(url, u'?', name, value);
    // The search starts after the "?", and only the first match is replaced.
    const qsizetype p = findParam(url, q + 1, name);
    if (p >= 0)
        return replaceParam(url, p, name, value);
    return appendParam(url, u'&', name, value);
}

QString SetQueryParam(const QString& query, QStringView name, QStringView value)
{
    const qsizetype p = findParam(query, 0, name);
    if (p >= 0)
        return replaceParam(query, p, name, value);
    // An absent name is added after "&", also when the query is empty.
    return appendParam(query, u'&', name, value);
}

QString DateTimeToUtcText(const QDateTime& localTime)
{
    if (!localTime.isValid())
        return QString();
    const QDateTime u = localTime.toUTC();
    const QDate d = u.date();
    const QTime t = u.time();
    // The ISO 8601 form of UTC time, e.g. "2000-01-02T03:04:05Z".
    return padded(d.year(), 4) + u'-' + padded(d.month(), 2) + u'-' + padded(d.day(), 2) + u'T'
        + padded(t.hour(), 2) + u':' + padded(t.minute(), 2) + u':' + padded(t.second(), 2) + u'Z';
}

QString FormatDuration(std::int64_t seconds)
{
    // Hours do not wrap at 24: 3725 seconds give "01:02:05".
    const std::int64_t h = seconds / 3600;
    const std::int64_t m = (seconds % 3600) / 60;
    const std::int64_t s = seconds % 60;
    return padded(h, 2) + u':' + padded(m, 2) + u':' + padded(s, 2);
}

QString RectToText(const QRect& rect)
{
    int left, top, right, bottom;
    rect.getCoords(&left, &top, &right, &bottom);
    // The order is top, left, bottom, right, the order TextToRect reads back.
    return numtext::formatInt(top) + u',' + numtext::formatInt(left) + u',' + numtext::formatInt(bottom)
        + u',' + numtext::formatInt(right);
}

QRect TextToRect(QStringView text)
{
    const QStringList words = strlist::fromCommaText(text);
    if (words.size() != 4)
        throw Exception(QStringLiteral("Rectangle string needs four comma delimitted integers."));
    int v[4];
    for (int i = 0; i < 4; ++i) {
        const auto n = numtext::parseInt(words[i]);
        // Each word must parse and fit in an int, or the whole text fails.
        if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
            throw Exception(QStringLiteral("Invalid integer inside rectangle string."));
        v[i] = int(*n);
    }
    QRect r;
    // The four words map back to left v[1], top v[0], right v[3] and bottom v[2].
    r.setCoords(v[1], v[0], v[3], v[2]);
    return r;
}

std::array<int, 4> ParseVersion(QStringView text)
{
    std::array<int, 4> parts{0, 0, 0, 0};
    const QStringList words = strlist::fromDelimitedText(text, u'.');
    // Missing or unreadable parts stay 0 and parts past the fourth are ignored: "2.10" gives 2,
    // 10, 0, 0.
    for (qsizetype i = 0; i < 4 && i < words.size(); ++i) {
        const auto n = numtext::parseInt(words[i]);
        if (n && *n >= std::numeric_limits<int>::min() && *n <= std::numeric_limits<int>::max())
            parts[std::size_t(i)] = int(*n);
    }
    return parts;
}

int CompareVersions(QStringView a, QStringView b)
{
    const auto x = ParseVersion(a), y = ParseVersion(b);
    // Parts compare as numbers, so "1.10" is after "1.9"; the result is -1, 0 or 1.
    for (std::size_t i = 0; i < 4; ++i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

QString CreateScratchFolder(const QString& prefix)
{
    // The folder stays inside the temporary folder whatever the prefix holds.
    QString safe = prefix;
    // A prefix such as "../x" becomes "..x".
    safe.remove(u'/');
    safe.remove(u'\\');
    safe.remove(QChar(0));
    // An unusable temporary folder gives an empty path here: never fall back to the root.
    const QString base = QDir::tempPath();
    const auto fail = [&] {
        // When the temporary path is empty, the message shows the TMPDIR variable instead.
        const QString where = base.isEmpty() ? qEnvironmentVariable("TMPDIR") : base;
        throw Exception(QStringLiteral("Could not create a scratch folder at %1").arg(where + u'/' + safe));
    };
    if (base.isEmpty() || !QFileInfo(base).isDir())
        fail();
    // QTemporaryDir creates the folder, putting random characters in place of the trailing XXXXXX.
    QTemporaryDir dir(base + u'/' + safe + QStringLiteral("XXXXXX"));
    if (!dir.isValid())
        fail();
    // The folder outlives this object; the caller removes it.
    dir.setAutoRemove(false);
    return dir.path();
}

void InitPermutation(std::span<std::uint8_t> bytes, int high, int first)
{
    if (high < 0)
        return;
    // The values first..first + high must each fit in a byte, and index high must lie within the
    // span.
    if (std::size_t(high) >= bytes.size() || first < 0 || first + high > 255)
        raiseRangeError();
    for (int i = 0; i <= high; ++i)
        bytes[std::size_t(i)] = std::uint8_t(first + i);
}

bool NextPermutation(std::span<std::uint8_t> bytes, int high)
{
    if (high < 1)
        return false;
    if (std::size_t(high) >= bytes.size())
        raiseRangeError();
    // The next permutation in lexicographic order. j is the last place with a smaller right
    // neighbour; it is swapped with the last larger element, and the tail is reversed. [1,3,2]
    // becomes [2,1,3]. A descending span has no j and stays as it is, returning false.
    int j = high - 1;
    while (j >= 0 && bytes[std::size_t(j)] >= bytes[std::size_t(j) + 1])
        --j;
    if (j < 0)
        return false;
    int l = high;
    while (bytes[std::size_t(l)] <= bytes[std::size_t(j)])
        --l;
    std::swap(bytes[std::size_t(j)], bytes[std::size_t(l)]);
    std::reverse(bytes.begin() + j + 1, bytes.begin() + high + 1);
    return true;
}

const TFormatSettings& FixedFormatSettings()
{
    // Built once at the first call, with default values.
    static const TFormatSettings settings;
    return settings;
}

void SetFixedFormatSettings()
{
    // Both settings apply to the whole process: C-library numeric conversions and the default
    // QLocale use US English conventions.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

} // namespace rir
