/*
 * Implements the lookup of the formatter in use and the built-in formatter. current() returns the
 * installed formatter if there is one, and otherwise a function-local static built-in formatter.
 * ScanNumberText turns a pattern into a record by counting its characters. FormatNumberByRecord
 * then writes a value from that record alone and never looks at the pattern again.
 */
#include "equation/EqNumberFormat.h"

#include "platform/NumberText.h"

#include <cmath>

namespace rir {

namespace {
const IEqNumberFormatter* g_installed = nullptr;
}

const IEqNumberFormatter& IEqNumberFormatter::current()
{
    static const EqNumberFormatter builtIn;
    return g_installed ? *g_installed : builtIn;
}

void IEqNumberFormatter::install(const IEqNumberFormatter* formatter)
{
    g_installed = formatter;
}

EqNumberFormatRecord EqNumberFormatter::ScanNumberText(const QString& pattern) const
{
    EqNumberFormatRecord r;
    r.commaGrouping = pattern.contains(u',');
    r.currency = pattern.contains(u'$');
    r.negParens = pattern.contains(u'(') && pattern.contains(u')');
    r.exponent = pattern.contains(u'E');
    const qsizetype point = pattern.indexOf(u'.');
    qsizetype intEnd = point >= 0 ? point : pattern.size();
    // With "E" and no ".", only the "#" before "E" count toward the integer width: "##E" gives
    // integerWidth 2.
    if (r.exponent && point < 0)
        intEnd = pattern.indexOf(u'E');
    for (qsizetype i = 0; i < intEnd; ++i)
        if (pattern[i] == u'#')
            ++r.integerWidth;
    if (point >= 0) {
        // Decimal counting stops at "E", so "#.##E" gives 2 decimals and no optional ones.
        for (qsizetype i = point + 1; i < pattern.size() && pattern[i] != u'E'; ++i) {
            if (pattern[i] == u'#')
                ++r.decimals;
            else if (pattern[i] == u'-')
                ++r.optionalDecimals;
        }
        // "-.###": the decimals are all optional.
        if (pattern.left(point).contains(u'-')) {
            r.optionalDecimals += r.decimals;
            r.decimals = 0;
        }
    }
    return r;
}

QString EqNumberFormatter::FormatNumberByRecord(const EqNumberFormatRecord& r, double value) const
{
    if (!std::isfinite(value))
        return numtext::formatGeneral(value);
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    const int places = r.decimals + r.optionalDecimals;
    QString digits;
    if (r.exponent) {
        // The mantissa is scaled into [1, 10). For example, 12345 with 2 places gives exp10 4,
        // mantissa 1.2345, and the digits "1.23E+4".
        int exp10 = magnitude == 0 ? 0 : int(std::floor(std::log10(magnitude)));
        double mant = magnitude == 0 ? 0 : magnitude / std::pow(10.0, exp10);
        QString m = numtext::formatFixed(mant, places);
        // For 9.999 with 2 places, the mantissa formats as "10.00". exp10 then becomes 1 and
        // 0.9999 formats as "1.00", giving "1.00E+1".
        if (m.startsWith(QStringLiteral("10"))) { // rounding reached the next power
            ++exp10;
            m = numtext::formatFixed(mant / 10.0, places);
        }
        digits = m + u'E' + (exp10 < 0 ? QStringLiteral("-") : QStringLiteral("+")) + numtext::formatInt(std::abs(exp10));
    } else {
        digits = numtext::formatFixed(magnitude, places);
    }
    // Optional decimals lose their trailing zeros.
    if (r.optionalDecimals > 0 && !r.exponent) {
        const qsizetype point = digits.indexOf(u'.');
        if (point >= 0) {
            qsizetype keep = digits.size();
            const qsizetype minimum = point + 1 + r.decimals;
            while (keep > minimum && digits[keep - 1] == u'0')
                --keep;
            // Trailing zeros are trimmed, but never below the required decimals. With 1 decimal
            // and 2 optional ones, 2.5 gives "2.500" and is cut to "2.5". With 0 required
            // decimals, 2.0 gives "2.00", and the bare point is dropped as well, leaving "2".
            if (keep == point + 1)
                keep = point;
            digits.truncate(keep);
        }
    }
    const qsizetype cut = [&] {
        for (qsizetype i = 0; i < digits.size(); ++i)
            if (digits[i] == u'.' || digits[i] == u'E')
                return i;
        return digits.size();
    }();
    QString intPart = digits.left(cut);
    QString rest = digits.mid(cut);
    if (r.commaGrouping && !r.exponent) {
        QString grouped;
        const QChar sep = r.siComma ? r.siCommaChar : QChar(u',');
        for (qsizetype i = 0; i < intPart.size(); ++i) {
            // A separator goes before each digit whose remaining count is a multiple of three:
            // "1234567" becomes "1,234,567". The minus sign is added later, so it never takes part
            // in grouping.
            if (i > 0 && (intPart.size() - i) % 3 == 0)
                grouped += sep;
            grouped += intPart[i];
        }
        intPart = grouped;
    }
    if (r.decimalComma)
        rest.replace(u'.', u',');
    // A value that rounds to zero shows no sign.
    const bool signShown = negative && digits.toStdU16String().find_first_of(u"123456789") != std::u16string::npos;
    if (signShown && !r.negParens)
        intPart.prepend(u'-');
    // Left-padded until the integer part is as wide as the pattern's integer part.
    while (intPart.size() < r.integerWidth)
        intPart.prepend(u' ');
    QString out = intPart + rest;
    if (r.currency) {
        const qsizetype firstNonBlank = [&] {
            qsizetype i = 0;
            while (i < out.size() && out[i] == u' ')
                ++i;
            return i;
        }();
        // "$" goes after the padding and after a minus sign. For -5 with integerWidth 4, the text
        // is "  -5"; the first non-blank character is the "-" at index 2, so "$" is inserted at
        // index 3, giving "  -$5".
        const qsizetype at = (firstNonBlank < out.size() && out[firstNonBlank] == u'-') ? firstNonBlank + 1 : firstNonBlank;
        out.insert(at, u'$');
    }
    // With parentheses the minus sign was never added, so -5 shows as "(5)", and any padding stays
    // inside the parentheses.
    if (r.negParens && signShown)
        out = u'(' + out + u')';
    return out;
}

} // namespace rir
