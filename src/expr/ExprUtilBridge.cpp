// Local implementations of the shared number and text routines, kept behind
// ExprUtilBridge.h until the shared utility module is in place; then these bodies become
// plain forwarding calls.
#include "expr/ExprUtilBridge.h"

#include "platform/Exception.h"
#include "platform/FloatChecks.h"
#include "platform/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace rir::exprutil {

namespace {

// Primes below 10000 by a sieve, built once on the first call and shared by every later call; a
// function-local static is initialised only once even when first calls run at the same time.
const std::vector<int>& primeTable()
{
    static const std::vector<int> primes = [] {
        std::vector<int> out;
        std::vector<bool> composite(10000, false);
        for (int i = 2; i < 10000; ++i) {
            if (composite[std::size_t(i)])
                continue;
            out.push_back(i);
            // Marking starts at i·i, since smaller multiples were already marked by smaller
            // primes; i·i stays below 10^8.
            for (int j = i * i; j < 10000; j += i)
                composite[std::size_t(j)] = true;
        }
        return out;
    }();
    return primes;
}

// Prime factors of |n| in ascending order with repeats: 72 gives 2,2,2,3,3. Both 0 and 1 give
// none. The loop stops once a prime reaches what is left, so a last prime factor is pushed by the
// final step rather than divided out.
std::vector<std::int64_t> primeFactors(std::int64_t n)
{
    std::vector<std::int64_t> out;
    if (n == 0)
        return out;
    std::int64_t m = n < 0 ? -n : n;
    for (int p : primeTable()) {
        if (p >= m)
            break;
        while (p < m && m % p == 0) {
            out.push_back(p);
            m /= p;
        }
    }
    // What remains above 1 has no factor below 10000; for |n| up to 1e8 it is therefore prime.
    if (m > 1)
        out.push_back(m);
    return out;
}

// Snaps x to the nearest integer when within 1e-8 of it, else cuts toward zero: 11.999999999 gives
// 12, and 11.6 gives 11.
double roundToInt(double x)
{
    const double r = std::round(x);
    if (std::fabs(x - r) <= 1e-8)
        return r;
    return std::trunc(x);
}

// The tolerance that pushes a value away from zero before it is rounded to `decimals`
// places; never more than a quarter of the last kept place, so large values keep their digits.
double cappedTolerance(double x, int decimals)
{
    // For x = 1e6 and 2 decimals, ValueTolerance gives 1e-8, well under the 0.0025 cap.
    return std::min(ValueTolerance(x), 0.25 * std::pow(10.0, -decimals));
}

QString currencySign(int currency)
{
    // Codes 1 to 3 pick their own signs; 0 and every other code give the dollar sign.
    switch (currency) {
    case 1:
        return QStringLiteral("\u00A3");
    case 2:
        return QStringLiteral("\u20AC");
    case 3:
        return QStringLiteral("\u00A5");
    default:
        return QStringLiteral("$");
    }
}

// What scanNumberText reads from a format text. MaxDecimals counts every decimal place marker,
// while MinDecimals counts only the '#' ones; the '-' places are optional and trimZeros may drop
// them.
struct NumberFormat {
    int Width = 1;
    int IntDigits = 0;
    int MaxDecimals = 0;
    int MinDecimals = 0;
    bool Grouping = false;
    bool Exponent = false;
    int ExpDigits = 0;
    bool Currency = false;
    bool NegParens = false;
};

// Each feature is a plain character test anywhere in the text: a ',' turns on grouping, an 'E'
// exponent form, a '$' the currency sign, and a '(' together with a ')' negative parentheses. For
// example, "#,###.##--" gives IntDigits 4, MaxDecimals 4 and MinDecimals 2.
NumberFormat scanNumberText(const QString& f)
{
    NumberFormat r;
    r.Width = int(f.size());
    r.Grouping = f.contains(u',');
    r.Exponent = f.contains(u'E');
    r.Currency = f.contains(u'$');
    r.NegParens = f.contains(u'(') && f.contains(u')');
    // Integer digits are the '#' marks before the first '.' or 'E'; commas and signs do not count.
    for (qsizetype i = 0; i < f.size() && f[i] != u'.' && f[i] != u'E'; ++i)
        if (f[i] == u'#')
            ++r.IntDigits;
    const qsizetype point = f.indexOf(u'.');
    if (point >= 0) {
        for (qsizetype j = point + 1; j < f.size() && f[j] != u'E'; ++j) {
            if (f[j] == u'#') {
                ++r.MaxDecimals;
                ++r.MinDecimals;
            } else if (f[j] == u'-') {
                ++r.MaxDecimals;
            }
        }
        // A point with no places after it is not written, so it comes off the width.
        if (r.MaxDecimals == 0)
            --r.Width;
    }
    r.Width = std::max(1, r.Width);
    const qsizetype e = f.indexOf(u'E');
    if (e >= 0)
        for (qsizetype j = e + 1; j < f.size(); ++j)
            if (f[j] == u'#')
                ++r.ExpDigits;
    return r;
}

QString trimZeros(QString text, const NumberFormat& r)
{
    // Only formats with optional places trim. With MinDecimals 1 and MaxDecimals 3, "2.500"
    // becomes "2.5" and "2.000" becomes "2.0"; with MinDecimals 0, "2.000" becomes "2".
    if (r.MinDecimals >= r.MaxDecimals)
        return text;
    const qsizetype point = text.indexOf(u'.');
    if (point < 0)
        return text;
    while (text.size() - point - 1 > r.MinDecimals && text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

// Puts a comma before each group of three integer digits counted back from the point, keeping a
// leading '-' and the fraction: "-1234567.5" gives "-1,234,567.5".
QString groupDigits(const QString& fixed)
{
    qsizetype start = fixed.startsWith(u'-') ? 1 : 0;
    qsizetype point = fixed.indexOf(u'.');
    if (point < 0)
        point = fixed.size();
    QString out = fixed.left(start);
    const QString digits = fixed.mid(start, point - start);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += u',';
        out += digits[i];
    }
    out += fixed.mid(point);
    return out;
}

QString scientific(double x, int decimals)
{
    char buf[128];
    // std::to_chars scientific form with `decimals` places after the point, at most 40, such as
    // "1.235e+04".
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, std::min(decimals, 40));
    return QString::fromLatin1(buf, qsizetype(res.ptr - buf));
}

} // namespace

// One unit in the 14th significant place of x, and never below 1e-10. For x = 250, ceil(log10 250)
// = 3 gives 1e-11; for 0 or a tiny x the result is 1e-10.
double ValueTolerance(double x)
{
    const double a = std::fabs(x);
    if (a < 1e-10)
        return 1e-10;
    return std::pow(10.0, std::ceil(std::log10(a)) - 14.0);
}

// Scales x to units of 10^e, adds half a unit plus a small tolerance, then truncates, mirrored for
// negatives. With e = -2, 2.345 gives y ≈ 234.5, then 235, so 2.35; -2.345 gives -2.35. The
// tolerance lifts a y just under a half by representation error, and its 0.25 cap keeps it from
// moving a value further.
double RoundToPower(int e, double x)
{
    const double p = fp::pow(10.0, e);
    const double y = fp::div(x, p);
    const double tol = std::min(ValueTolerance(y), 0.25);
    double r;
    if (x >= 0)
        r = std::trunc(y + tol + 0.5);
    else
        r = std::trunc(-(std::fabs(y) + tol + 0.5));
    return fp::mul(p, r);
}

double TruncToPower(int e, double x)
{
    const double p = fp::pow(10.0, e);
    return fp::mul(p, std::trunc(fp::div(x, p)));
}

double Factorial(double x)
{
    // The loop starts at 2, so 0! and 1! are 1. An input of 4.5 rounds to 4 (ties to even) and
    // gives 24; 65! is the largest allowed.
    const std::int32_t n = fp::toInt32(double(fp::roundEven(x)));
    if (n < 0 || n > 65)
        throw Exception(QStringLiteral("Factorial parameter out of range."));
    double r = 1;
    for (int i = 2; i <= n; ++i)
        r *= i;
    return r;
}

std::int32_t GreatestCommonFactor(double a, double b)
{
    // Euclid's algorithm on magnitudes in 64 bits: 12 and 18 step through (18,12), (12,6) and
    // (6,0), giving 6. An input more than 1e-9 off a whole number, or one rounding to 0, gives 0.
    const double ra = std::nearbyint(a), rb = std::nearbyint(b);
    std::int64_t ia = fp::toInt32(ra), ib = fp::toInt32(rb);
    if (std::fabs(a - ra) > 1e-9 || std::fabs(b - rb) > 1e-9 || ia == 0 || ib == 0)
        return 0;
    // The most negative int32 is refused, because a result as large as its magnitude could not be
    // returned as an int32.
    if (ia == std::numeric_limits<std::int32_t>::min() || ib == std::numeric_limits<std::int32_t>::min())
        raiseIntOverflow();
    ia = ia < 0 ? -ia : ia;
    ib = ib < 0 ? -ib : ib;
    while (ib != 0) {
        const std::int64_t t = ia % ib;
        ia = ib;
        ib = t;
    }
    return std::int32_t(ia);
}

double LeastCommonMultiple(double a, double b)
{
    // |a·b| divided by the gcf: 4 and 6 give 24 / 2 = 12.
    return std::fabs(fp::div(fp::mul(a, b), GreatestCommonFactor(a, b)));
}

double Permutations(double n, double r)
{
    // n! / (n-r)!, both inside Factorial's range: n = 5 and r = 2 give 120 / 6 = 20.
    return fp::div(Factorial(n), Factorial(n - r));
}

double Combinations(double n, double r)
{
    // n! / ((n-r)!·r!): 5 and 2 give 120 / (6·2) = 10.
    return fp::div(Factorial(n), fp::mul(Factorial(n - r), Factorial(r)));
}

double ReduceByGcf(double a, double b)
{
    const std::int32_t g = GreatestCommonFactor(a, b);
    // a divided by the gcf of a and b, or a unchanged when the gcf is 0: a = 6 with b = 8 gives 3.
    return g == 0 ? a : a / g;
}

void ReduceFraction(double& num, double& den)
{
    // Reduces in place by the gcf. A zero denominator, or a part that is not whole or is zero,
    // leaves both unchanged. 6/8 becomes 3/4, and -6/8 becomes -3/4 with the sign left where it
    // was.
    if (den == 0)
        return;
    const std::int32_t g = GreatestCommonFactor(num, den);
    if (g == 0)
        return;
    num /= g;
    den /= g;
}

double GreatestSquareFactor(double x)
{
    // The largest s whose square divides x, built from pairs of equal prime factors: 72 =
    // 2·2·2·3·3 pairs (2,2) and (3,3), giving 6. An |x| above 1e8 gives 0, and 0 or 1 give 1.
    if (std::fabs(x) > 1e8)
        return 0;
    std::vector<std::int64_t> f = primeFactors(std::int64_t(roundToInt(std::fabs(x))));
    double result = 1;
    std::vector<bool> used(f.size(), false);
    // Factors come sorted, so equal primes sit side by side; a pair uses up both factors, so a
    // third 2 stays unpaired.
    for (std::size_t i = 0; i + 1 < f.size(); ++i) {
        if (!used[i] && !used[i + 1] && f[i] == f[i + 1]) {
            result *= double(f[i]);
            used[i] = used[i + 1] = true;
        }
    }
    return result;
}

double SquareFreePart(double x)
{
    const double s = GreatestSquareFactor(x);
    // x divided by the square of its greatest square factor: 72 / 36 = 2.
    return fp::div(x, s * s);
}

double ParseNumberText(QStringView text, int currency)
{
    // Strips commas, blanks and the currency sign wherever they stand. Then "@CNUM{...}" is
    // unwrapped only when its first '}' ends the text, the INF forms are taken, and parentheses
    // count as a minus. So "($1,234.50)" with the dollar becomes "(1234.50)", read as -1234.5. An
    // empty remainder or an unreadable text raises with the original text.
    const QString sign = currencySign(currency);
    QString t;
    t.reserve(text.size());
    for (QChar c : text)
        if (c != u',' && c != u' ' && QStringView(&c, 1) != sign)
            t += c;
    if (t.startsWith(QLatin1String("@CNUM{")) && t.indexOf(u'}') == t.size() - 1)
        t = t.mid(6, t.size() - 7);
    if (t == QLatin1String("INF"))
        return std::numeric_limits<double>::infinity();
    if (t == QLatin1String("-INF"))
        return -std::numeric_limits<double>::infinity();
    bool negate = false;
    // Something must stand between the parentheses; "()" is left to fail in parseDouble.
    if (t.size() > 2 && t.startsWith(u'(') && t.endsWith(u')')) {
        t = t.mid(1, t.size() - 2);
        negate = true;
    }
    const auto v = numtext::parseDouble(t);
    if (!v || t.isEmpty())
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text.toString()));
    return negate ? -*v : *v;
}

QString FormatNumberLike(const QString& format, double x, int currency)
{
    // A non-finite x raises. A format with 'E' and no comma takes the scientific path, any other
    // format the fixed one; both then pad the integer part with blanks and place the currency sign
    // and the negative parentheses.
    if (!std::isfinite(x))
        raiseInvalidOp();
    const NumberFormat r = scanNumberText(format);
    const bool negative = x < 0;
    QString body;
    if (r.Exponent && !r.Grouping) {
        // A negative number gives up one integer '#' to its minus. With a ≥ 2 integer places, the
        // mantissa keeps a - 1 + MaxDecimals places, so all of them survive the shift of the
        // point.
        const int a = r.IntDigits - (negative ? 1 : 0);
        const int decimals = a < 2 ? r.MaxDecimals : a - 1 + r.MaxDecimals;
        // The nudge breaks ties away from zero. With "##.##E#", 12345 plus 1e-9 writes
        // "1.235e+04", which is shifted to "12.35" with exponent 3, giving "12.35E3".
        const double nudged = x == 0 ? 0 : (x > 0 ? x + ValueTolerance(x) : x - ValueTolerance(x));
        QString sci = scientific(nudged, decimals);
        const qsizetype e = sci.indexOf(u'e');
        QString mantissa = sci.left(e);
        int n = int(numtext::parseInt(QStringView(sci).mid(e + 1)).value_or(0));
        if (a >= 2) {
            // Move the point a - 1 places to the right.
            QString digits = mantissa;
            const bool neg = digits.startsWith(u'-');
            if (neg)
                digits.remove(0, 1);
            digits.remove(u'.');
            while (digits.size() < a)
                digits += u'0';
            mantissa = (neg ? QStringLiteral("-") : QString()) + digits.left(a);
            if (digits.size() > a)
                mantissa += u'.' + digits.mid(a);
            n -= a - 1;
        }
        body = trimZeros(mantissa, r) + u'E' + numtext::formatInt(n);
    } else {
        // The fixed form is nudged away from zero by the capped tolerance and written with
        // MaxDecimals places. It is then grouped if the format has a comma, and its optional zeros
        // are trimmed.
        const double tol = cappedTolerance(x, r.MaxDecimals);
        const double nudged = x == 0 ? 0 : (x > 0 ? x + tol : x - tol);
        QString fixed = numtext::formatFixed(nudged, r.MaxDecimals);
        // A minus left on an all-zero result is dropped: -0.001 with "#.##" writes "-0.00", which
        // becomes "0.00".
        if (fixed.startsWith(u'-') && fixed.mid(1).remove(u'0').remove(u'.').isEmpty())
            fixed.remove(0, 1);
        body = trimZeros(r.Grouping ? groupDigits(fixed) : fixed, r);
    }
    // Integer width.
    QString plain = body;
    plain.remove(u',');
    const qsizetype point = plain.indexOf(u'.');
    // Integer digits are counted without commas; "###" with 5 pads to "  5". With no point, the
    // whole body length is used.
    const qsizetype count = point >= 0 ? point : body.size();
    if (count < r.IntDigits)
        body = QString(r.IntDigits - count, u' ') + body;
    if (r.Currency || r.NegParens) {
        const QString sign = currencySign(currency);
        if (!negative) {
            if (r.Currency)
                body = sign + body;
        } else {
            // The minus may follow padding blanks, and the parentheses or the sign go where it
            // stood: -3.5 with "($#.##)" gives "$(3.50)", and with "$#.##" it gives "-$3.50".
            const qsizetype minus = body.indexOf(u'-');
            if (minus >= 0) {
                const QString before = body.left(minus), rest = body.mid(minus + 1);
                if (r.NegParens) {
                    body = before + u'(' + rest + u')';
                    if (r.Currency)
                        body = sign + body;
                } else {
                    body = before + u'-' + sign + rest;
                }
            }
        }
    }
    return body;
}

QString EscapeMarkupText(const QString& text)
{
    QString t = text;
    // Entities for the tilde, hyphen and braces (letter case ignored) and backslash-escaped quotes
    // are rewritten first. Then '<', '>', '[', ']' and '~' become entities, so "a<b]" gives
    // "a&lt;b&rbracket;". The '&' left by the first step is never escaped.
    t.replace(QLatin1String("&tilde;"), QLatin1String("&lognot;"), Qt::CaseInsensitive);
    t.replace(QLatin1String("&hyphen;"), QLatin1String("-"), Qt::CaseInsensitive);
    t.replace(QLatin1String("&lbrace;"), QLatin1String("{"), Qt::CaseInsensitive);
    t.replace(QLatin1String("&rbrace;"), QLatin1String("}"), Qt::CaseInsensitive);
    t.replace(QLatin1String("\\'"), QLatin1String("'"));
    t.replace(QLatin1String("\\\""), QLatin1String("\""));
    QString out;
    out.reserve(t.size());
    for (QChar c : t) {
        switch (c.unicode()) {
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'[':
            out += QLatin1String("&lbracket;");
            break;
        case u']':
            out += QLatin1String("&rbracket;");
            break;
        case u'~':
            out += QLatin1String("&lognot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace rir::exprutil
