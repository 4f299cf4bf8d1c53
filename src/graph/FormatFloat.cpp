/*
 * Formats a double by a picture string. FormatFloatUnchecked splits the format into ';' sections
 * outside quotes and picks the positive or the negative section. It parses that section into a
 * Picture and writes |value| in fixed or exponent form. If the written digits are all zero and a
 * zero section exists, that section is written instead. The minus sign is added last, and
 * FormatFloat catches any exception and falls back to general form.
 */
#include "graph/FormatFloat.h"

#include "platform/NumberText.h"
#include "utils/KvStrUtils.h"

#include <QStringList>
#include <cmath>

namespace rir {

namespace {

constexpr int MaxFormatLength = 255;
constexpr int MaxDecimals = 30;

// Example: "#,##0.0#" parses to intDigits 4, intZeros 1, minDecimals 1, maxDecimals 2 and grouping
// on.
struct Picture {
    QString prefix, suffix;
    int intZeros = 0;    // integer digits always written
    int intDigits = 0;   // integer placeholders
    int minDecimals = 0; // decimals always written
    int maxDecimals = 0; // decimal placeholders
    bool grouping = false;
    bool exponent = false;
    bool expAlwaysSign = false;
    QChar expChar = u'E';
    int expDigits = 0;
    bool hasPlaceholder = false;
};

Picture parseSection(QStringView s)
{
    Picture p;
    bool afterPoint = false, seenDigit = false, done = false;
    int lastZeroAfterPoint = 0, decimalsSeen = 0;
    bool firstZeroFound = false;
    // intZeros counts every integer placeholder from the first '0' on, so "#0#" forces two integer
    // digits.
    int intPlaceholdersFromFirstZero = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // A quoted literal runs to its matching quote, or to the end of the section if unmatched.
        // It joins the prefix until the first placeholder and the suffix after it.
        if (c == u'\'' || c == u'"') {
            const qsizetype end = s.indexOf(c, i + 1);
            const QStringView lit = s.mid(i + 1, (end < 0 ? s.size() : end) - i - 1);
            (seenDigit ? p.suffix : p.prefix) += lit;
            i = end < 0 ? s.size() : end;
            continue;
        }
        // Once an exponent has been read, further '0' and '#' are kept as literal suffix text.
        if (!done && (c == u'0' || c == u'#')) {
            seenDigit = true;
            p.hasPlaceholder = true;
            if (afterPoint) {
                ++decimalsSeen;
                if (c == u'0')
                    lastZeroAfterPoint = decimalsSeen;
            } else {
                ++p.intDigits;
                if (c == u'0')
                    firstZeroFound = true;
                if (firstZeroFound)
                    ++intPlaceholdersFromFirstZero;
            }
            continue;
        }
        // A second '.', or a ',' after the point, falls through to literal text.
        if (!done && c == u'.' && !afterPoint) {
            afterPoint = true;
            continue;
        }
        if (!done && c == u',' && !afterPoint) {
            p.grouping = true;
            continue;
        }
        // 'E' or 'e' starts an exponent only when followed by '+' or '-'; otherwise it is literal.
        // In "0.00E+000" the three zeros give expDigits 3. The --i undoes the loop's ++i.
        if (!done && (c == u'E' || c == u'e') && i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-')) {
            p.exponent = true;
            p.expChar = c;
            p.expAlwaysSign = s[i + 1] == u'+';
            i += 2;
            while (i < s.size() && s[i] == u'0') {
                ++p.expDigits;
                ++i;
            }
            --i;
            done = true;
            continue;
        }
        (seenDigit ? p.suffix : p.prefix) += c;
    }
    p.intZeros = intPlaceholdersFromFirstZero;
    p.maxDecimals = std::min(decimalsSeen, MaxDecimals);
    p.minDecimals = std::min(lastZeroAfterPoint, MaxDecimals);
    return p;
}

QString group(const QString& digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A comma goes before each index whose remaining count is a multiple of three: "1234567"
        // becomes "1,234,567".
        if (i > 0 && (n - i) % 3 == 0)
            out += u',';
        out += digits[i];
    }
    return out;
}

// |value| in fixed form by the picture: integer and decimal digits, without sign.
QString fixedDigits(const Picture& p, double a, int decimals)
{
    QString text = numtext::formatFixed(NudgeAway(a, decimals), decimals);
    QString intPart = text, frac;
    const qsizetype dot = text.indexOf(u'.');
    if (dot >= 0) {
        intPart = text.left(dot);
        frac = text.mid(dot + 1);
    }
    // Trailing zeros are dropped only down to minDecimals.
    while (frac.size() > p.minDecimals && frac.endsWith(u'0'))
        frac.chop(1);
    // With no '0' before the point the zero integer part disappears, so "#.##" writes 0.5 as ".5".
    if (intPart == u"0" && p.intZeros == 0)
        intPart.clear();
    while (intPart.size() < p.intZeros)
        intPart.prepend(u'0');
    if (p.grouping)
        intPart = group(intPart);
    return frac.isEmpty() ? intPart : intPart + u'.' + frac;
}

// a / 10^e, in two steps where 10^e alone would leave the double range.
double scaleDown(double a, int e)
{
    if (e > 300)
        return a / 1e300 / std::pow(10.0, e - 300);
    if (e < -300)
        return a * 1e300 * std::pow(10.0, -e - 300);
    return a / std::pow(10.0, e);
}

QString exponentDigits(const Picture& p, double a)
{
    const int intDigits = std::max(1, p.intDigits);
    // e is chosen so the mantissa has intDigits integer digits. With "0.00E+00", 12345 gives e 4,
    // mantissa 1.2345 and "1.23E+04".
    int e = a == 0 ? 0 : int(std::floor(std::log10(a))) - (intDigits - 1);
    double m = a == 0 ? 0 : scaleDown(a, e);
    QString mant = fixedDigits(p, m, p.maxDecimals);
    // Rounding may carry into one more integer digit: take it into the exponent.
    const double limit = std::pow(10.0, intDigits);
    // Example: 9.999 with "0.00E+00" first gives mantissa 9.999. That is at least 10 - 0.005, so
    // it would round to "10.00"; e becomes 1 and the result is "1.00E+01".
    if (a != 0 && NudgeAway(m, p.maxDecimals) >= limit - 0.5 * std::pow(10.0, -p.maxDecimals)) {
        ++e;
        m = scaleDown(a, e);
        mant = fixedDigits(p, m, p.maxDecimals);
    }
    QString exp = numtext::formatInt(std::abs(e));
    while (exp.size() < p.expDigits)
        exp.prepend(u'0');
    const QString sign = e < 0 ? QStringLiteral("-") : p.expAlwaysSign ? QStringLiteral("+") : QString();
    return mant + p.expChar + sign + exp;
}

bool allZero(const QString& digits)
{
    // Non-digits are skipped, so "", "0.00" and "0.00E+00" all count as zero.
    for (const QChar c : digits)
        if (c.isDigit() && c != u'0')
            return false;
    return true;
}

QString FormatFloatUnchecked(QStringView format, double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (format.isEmpty())
        return numtext::formatGeneral(value);
    const QStringView f = format.left(MaxFormatLength);
    // Sections, split at ";" outside quotes.
    QList<QStringView> sections;
    qsizetype start = 0;
    QChar quote;
    // A ';' inside quotes does not split, and an unterminated quote keeps the rest in one section.
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar c = f[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            sections.append(f.mid(start, i - start));
            start = i + 1;
        }
    }
    sections.append(f.mid(start));

    const bool negative = value < 0;
    const double a = std::fabs(value);
    QStringView section = sections[0];
    bool signInSection = false;
    // A negative value uses the second section only if it exists and is non-empty. That section's
    // literals replace the minus sign.
    if (negative && sections.size() >= 2 && !sections[1].isEmpty()) {
        section = sections[1];
        signInSection = true;
    }
    Picture p = parseSection(section);
    QString digits = p.hasPlaceholder ? (p.exponent ? exponentDigits(p, a) : fixedDigits(p, a, p.maxDecimals)) : QString();
    // The zero section is chosen by the rounded digits, so with "0.0;(0.0);zero" the value 0.04
    // writes "zero".
    if (allZero(digits) && sections.size() >= 3 && !sections[2].isEmpty()) {
        p = parseSection(sections[2]);
        digits = p.hasPlaceholder ? (p.exponent ? exponentDigits(p, 0) : fixedDigits(p, 0, p.maxDecimals)) : QString();
        return p.prefix + digits + p.suffix;
    }
    // No minus is written when every digit is zero: -0.001 with "0.00" gives "0.00".
    const bool minus = negative && !signInSection && !allZero(digits);
    return (minus ? QStringLiteral("-") : QString()) + p.prefix + digits + p.suffix;
}

} // namespace

QString FormatFloat(QStringView format, double value)
{
    try {
        return FormatFloatUnchecked(format, value);
    } catch (...) {
        // Arithmetic the picture cannot manage: the number in general form.
        return numtext::formatGeneral(value);
    }
}

} // namespace rir
