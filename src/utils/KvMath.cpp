#include "utils/KvMath.h"

#include "platform/Exception.h"
#include "platform/FloatChecks.h"
#include "platform/Random.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>
#include <cmath>
#include <limits>

namespace rir {

namespace {

std::vector<int> sievePrimes(int limit)
{
    std::vector<bool> composite(std::size_t(limit) + 1, false);
    std::vector<int> primes;
    for (int i = 2; i <= limit; ++i) {
        if (composite[std::size_t(i)])
            continue;
        primes.push_back(i);
        for (long j = long(i) * i; j <= limit; j += i)
            composite[std::size_t(j)] = true;
    }
    return primes;
}

constexpr int kMinTabledPower = -350;
constexpr int kMaxTabledPower = 310;

// The doubles nearest to 10^k, read from their decimal texts.
const std::vector<double>& powersOfTen()
{
    static const std::vector<double> table = [] {
        std::vector<double> t;
        for (int k = kMinTabledPower; k <= kMaxTabledPower; ++k) {
            const std::string text = "1e" + std::to_string(k);
            double v = 0;
            const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
            if (res.ec == std::errc::result_out_of_range)
                v = k < 0 ? 0.0 : std::numeric_limits<double>::infinity();
            t.push_back(v);
        }
        return t;
    }();
    return table;
}

// 10^k through the checked power (so that an overflow raises).
double pow10(double k)
{
    if (k == std::trunc(k) && k >= kMinTabledPower && k <= kMaxTabledPower)
        return fp::checkResult(PowerOfTen(int(k)), 10.0, k);
    return fp::pow(10.0, k);
}

// A 32-bit integer nearest to x (halves to even); range error when it does not fit.
std::int32_t roundToInt32(double x)
{
    return fp::toInt32(fp::roundEven(x));
}

// 10^k from the table of powers; 0 below it and infinity above.
double powerIn(const std::vector<double>& table, int k)
{
    if (k < kMinTabledPower)
        return 0.0;
    if (k > kMaxTabledPower)
        return std::numeric_limits<double>::infinity();
    return table[std::size_t(k - kMinTabledPower)];
}

} // namespace

double PowerOfTen(int k)
{
    return powerIn(powersOfTen(), k);
}

const std::vector<int>& PrimeTable()
{
    static const std::vector<int> table = sievePrimes(9999);
    return table;
}

bool IsTabledPrime(std::int64_t n)
{
    if (n < 2 || n > MaxTabledPrime)
        return false;
    const auto& t = PrimeTable();
    return std::binary_search(t.begin(), t.end(), int(n));
}

bool SameValue(double a, double b)
{
    if (a == b)
        return true;
    const double eps = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
    return std::fabs(a - b) <= eps;
}

bool SameValueRelative(double a, double b)
{
    return a == b || std::fabs(a - b) <= std::min(std::fabs(a), std::fabs(b)) * 1e-12;
}

bool SameValueTol(double a, double b, double epsilon)
{
    if (std::isinf(a) || std::isinf(b))
        return std::isinf(a) && std::isinf(b) && (a > 0) == (b > 0);
    if (epsilon == 0.0)
        epsilon = std::max(1e-8, std::min(a, b) * 1e-8);
    return std::fabs(a - b) <= epsilon;
}

double ValueTolerance(double x)
{
    if (!std::isfinite(x))
        raiseInvalidOp();
    const double m = std::fabs(x);
    if (m < 1e-10)
        return 1e-10;
    // ceil(log10 m): the smallest k with 10^k >= m, found exactly from the table (read
    // through one reference: the value pass asks this for every number it writes).
    const std::vector<double>& table = powersOfTen();
    const auto power = [&table](int k) { return powerIn(table, k); };
    int k = int(std::floor(std::ilogb(m) * 0.30102999566398120));
    while (power(k) < m)
        ++k;
    while (power(k - 1) >= m)
        --k;
    return power(k - 14);
}

double RoundingTolerance(double x, double step)
{
    return std::min(ValueTolerance(x), std::fabs(step) * 1e-3);
}

namespace {

// Scales x by 10^-e: for a negative e through a multiplication by the exact 10^|e|, so that
// the result can be divided back exactly (0.3 stays 0.3, not 3 * 0.1).
struct Scaled {
    double y;
    double factor;
    bool multiplied;
    double back(double r) const { return multiplied ? fp::div(r, factor) : fp::mul(r, factor); }
};

Scaled scaleByPower(double e, double x)
{
    if (std::isnan(e))
        raiseInvalidOp();
    if (e < 0) {
        const double f = pow10(-e);
        return {fp::mul(x, f), f, true};
    }
    const double f = pow10(e);
    return {fp::div(x, f), f, false};
}

} // namespace

double RoundToPower(double e, double x)
{
    const Scaled s = scaleByPower(e, x);
    const double a = std::fabs(s.y);
    const double nudge = RoundingTolerance(a, 1.0);
    double r = std::trunc(a);
    // The fraction a - r is exact, so the half is decided without a rounding error.
    if (a - r + nudge >= 0.5)
        r += 1.0;
    const double result = s.back(r);
    if (result == 0.0)
        return 0.0;
    return x < 0 ? -result : result;
}

double TruncToPower(double e, double x)
{
    const Scaled s = scaleByPower(e, x);
    if (!std::isfinite(s.y))
        raiseInvalidOp();
    const double result = s.back(std::trunc(s.y));
    return result == 0.0 ? 0.0 : result;
}

double Factorial(double x)
{
    const std::int32_t n = roundToInt32(x);
    if (n < 0 || n > 65)
        throw Exception(QStringLiteral("Factorial parameter out of range."));
    double r = 1.0;
    for (int i = 2; i <= n; ++i)
        r *= i;
    return r;
}

double GreatestCommonFactor(double a, double b)
{
    const std::int32_t ia = roundToInt32(a);
    const std::int32_t ib = roundToInt32(b);
    if (ia == 0 || ib == 0 || std::fabs(a - ia) > 1e-9 || std::fabs(b - ib) > 1e-9)
        return 0.0;
    if (ia == std::numeric_limits<std::int32_t>::min() || ib == std::numeric_limits<std::int32_t>::min())
        raiseIntOverflow();
    std::int32_t x = ia < 0 ? -ia : ia;
    std::int32_t y = ib < 0 ? -ib : ib;
    while (y != 0) {
        const std::int32_t t = x % y;
        x = y;
        y = t;
    }
    return double(x);
}

double LeastCommonMultiple(double a, double b)
{
    const double g = GreatestCommonFactor(a, b);
    return std::fabs(fp::div(fp::mul(a, b), g));
}

double Permutations(double n, double r)
{
    return fp::div(Factorial(n), Factorial(fp::sub(n, r)));
}

double Combinations(double n, double r)
{
    return fp::div(Factorial(n), fp::mul(Factorial(fp::sub(n, r)), Factorial(r)));
}

double ReduceByGcf(double a, double b)
{
    const double g = GreatestCommonFactor(a, b);
    return g == 0.0 ? a : a / g;
}

void ReduceFraction(double& num, double& den)
{
    if (den == 0.0)
        return;
    const double g = GreatestCommonFactor(num, den);
    if (g == 0.0)
        return;
    num /= g;
    den /= g;
}

int PrimeFactors(std::int64_t n, TPrimeList& list)
{
    list.clear();
    if (n == 0)
        return 0;
    // The magnitude of the smallest 64-bit integer does not fit; its factors are 2^63.
    std::uint64_t m = n < 0 ? std::uint64_t(0) - std::uint64_t(n) : std::uint64_t(n);
    for (int p : PrimeTable()) {
        if (std::uint64_t(p) >= m)
            break;
        while (m % std::uint64_t(p) == 0 && std::uint64_t(p) < m) {
            list.push_back(p);
            m /= std::uint64_t(p);
        }
    }
    if (m > 1)
        list.push_back(std::int64_t(m));
    return int(list.size());
}

TPrimeList PrimeFactors(std::int64_t n)
{
    TPrimeList list;
    PrimeFactors(n, list);
    return list;
}

std::int64_t RoundToInt(double x)
{
    const double nearest = std::nearbyint(x);
    if (std::isfinite(x) && std::fabs(x - nearest) <= 1e-8)
        return fp::toInt64(nearest);
    return fp::toInt64(std::trunc(x));
}

double GreatestSquareFactor(double x)
{
    const double m = std::fabs(x);
    if (m > 1e8)
        return 0.0;
    const TPrimeList factors = PrimeFactors(RoundToInt(m));
    std::vector<bool> used(factors.size(), false);
    double result = 1.0;
    for (std::size_t i = 0; i + 1 < factors.size(); ++i) {
        if (!used[i] && !used[i + 1] && factors[i] == factors[i + 1]) {
            result *= double(factors[i]);
            used[i] = used[i + 1] = true;
        }
    }
    return result;
}

double SquareFreePart(double x)
{
    const double g = GreatestSquareFactor(x);
    return fp::div(x, fp::mul(g, g));
}

std::int64_t RandomRelativePrime(std::int64_t a, double min, double max,
                                 const std::vector<double>& exclusions, bool primeOnly)
{
    // The lists live on the stack for the usual ranges (a few dozen primes): the value pass
    // draws thousands of these.
    using Numbers = QVarLengthArray<std::int64_t, 256>;
    QVarLengthArray<std::int64_t, 16> factors;
    {
        thread_local TPrimeList found;
        found.clear();
        PrimeFactors(a, found);
        factors.append(found.data(), qsizetype(found.size()));
    }
    // The tabled primes up to max, known before the lists are made so that each takes one block.
    const std::vector<int>& table = PrimeTable();
    const auto tabledEnd = std::partition_point(table.begin(), table.end(), [max](int p) { return double(p) <= max; });
    QVarLengthArray<double, 16> excluded(exclusions.begin(), exclusions.end());
    std::sort(excluded.begin(), excluded.end());
    const auto isExcluded = [&](double d) { return std::binary_search(excluded.begin(), excluded.end(), d); };
    Random& random = Random::instance();
    const auto fail = [] {
        throw Exception(QStringLiteral("Could not find a relative prime given the constraints."));
    };

    if (primeOnly) {
        // The tabled primes from min to max that do not divide a and are not excluded, in order.
        Numbers fitting;
        const auto from = std::isnan(min) ? tabledEnd
                                          : std::partition_point(table.begin(), tabledEnd, [min](int p) { return double(p) < min; });
        for (auto it = from; it != tabledEnd; ++it)
            if (std::find(factors.begin(), factors.end(), std::int64_t(*it)) == factors.end() && !isExcluded(double(*it)))
                fitting.push_back(*it);
        if (fitting.empty())
            fail();
        return fitting[qsizetype(random.uniformIndex(std::int64_t(fitting.size())))];
    }

    Numbers candidates;
    candidates.reserve(qsizetype(tabledEnd - table.begin()) + 1);
    candidates.push_back(1);
    for (auto it = table.begin(); it != tabledEnd; ++it)
        if (std::find(factors.begin(), factors.end(), std::int64_t(*it)) == factors.end())
            candidates.push_back(*it);
    auto acceptable = [&](std::int64_t v) {
        const double d = double(v);
        return d >= min && d <= max && !isExcluded(d);
    };

    // Picking candidates at random without repetition until one fits gives each fitting
    // candidate the same chance, so the fitting ones are collected and one is drawn.
    Numbers fitting;
    fitting.reserve(candidates.size());
    Numbers firsts = candidates;
    while (!firsts.empty()) {
        const qsizetype i = qsizetype(random.uniformIndex(std::int64_t(firsts.size())));
        const std::int64_t b = firsts[i];
        firsts[i] = firsts.back();
        firsts.pop_back();
        fitting.clear();
        for (std::int64_t c : candidates)
            if (acceptable(b * c))
                fitting.push_back(b * c);
        if (!fitting.empty())
            return fitting[qsizetype(random.uniformIndex(std::int64_t(fitting.size())))];
    }
    fail();
    return 0;
}

double NormalCdf(double x)
{
    if (std::isnan(x))
        raiseInvalidOp();
    if (std::isinf(x))
        return x > 0 ? 1.0 : 0.0;
    if (x == 0.0)
        return 0.5;
    constexpr double pi = 3.14159265358979323846;
    const double s = x * x;
    const double inner = (7.0 * std::exp(-s / 2.0) + 16.0 * std::exp(-s * (2.0 - std::sqrt(2.0)))
                          + (7.0 + (pi / 4.0) * s) * std::exp(-s)) / 30.0;
    // Near 0 the rounded sum can exceed 1 by an ulp; the root of a tiny negative is 0.
    const double root = std::sqrt(std::max(0.0, 1.0 - inner));
    return 0.5 + 0.5 * (x > 0 ? 1.0 : -1.0) * root;
}

double NormalDensity(double x, double sd, double mean)
{
    constexpr double pi = 3.14159265358979323846;
    const double d = fp::sub(x, mean);
    const double q = fp::div(fp::mul(d, d), fp::mul(2.0, fp::mul(sd, sd)));
    return fp::div(std::exp(-q), fp::mul(sd, std::sqrt(2.0 * pi)));
}

void ShellSort(std::vector<double>& values, int high, bool descending)
{
    if (high >= int(values.size()))
        raiseRangeError();
    if (high < 1)
        return;
    auto outOfOrder = [descending](double a, double b) { return descending ? a < b : a > b; };
    for (int gap = (high + 1) / 2; gap > 0; gap /= 2) {
        for (int j = 0; j <= high - gap; ++j) {
            int k = j;
            while (outOfOrder(values[std::size_t(k)], values[std::size_t(k + gap)])) {
                std::swap(values[std::size_t(k)], values[std::size_t(k + gap)]);
                k = k > gap ? k - gap : 0;
            }
        }
    }
}

} // namespace rir
