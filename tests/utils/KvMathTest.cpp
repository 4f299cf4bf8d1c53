#include "platform/Exception.h"
#include "platform/Random.h"
#include "utils/KvMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

using namespace rir;

namespace {
const double inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST(KvMath, SameValueTol)
{
    struct Row { double a, b, eps; bool equal; };
    const Row rows[] = {
        {0.1 + 0.2, 0.3, 0, true},
        {1, 1.00000002, 0, false},
        {1e10, 1e10 + 1, 0, true},      // relative tolerance for positive values
        {-1e10, -1e10 - 1, 0, false},   // absolute 1e-8 once one value is negative
        {0, 5e-9, 0, true},
        {0, 2e-8, 0, false},
        {1, 1.5, 0.5, true},
        {1, 1.6, 0.5, false},
        {inf, inf, 0, true},
        {-inf, -inf, 0, true},
        {inf, -inf, 0, false},
        {inf, 1e308, 0, false},
        {NaN, NaN, 0, false},
        {NaN, 1, 0, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(SameValueTol(r.a, r.b, r.eps), r.equal) << r.a << " " << r.b << " " << r.eps;
}

TEST(KvMath, ValueTolerance)
{
    struct Row { double x, tol; };
    const Row rows[] = {{5e13, 1}, {1, 1e-14}, {2.675, 1e-13}, {-250, 1e-11}, {0, 1e-10}, {1e-11, 1e-10}, {1e-10, 1e-24}};
    for (const auto& r : rows)
        EXPECT_DOUBLE_EQ(ValueTolerance(r.x), r.tol) << r.x;
    EXPECT_THROW(ValueTolerance(inf), EInvalidOp);
    EXPECT_THROW(ValueTolerance(NaN), EInvalidOp);
}

TEST(KvMath, RoundAndTruncToPower)
{
    struct Row { double e, x, rounded; };
    const Row rows[] = {
        {-2, 2.675, 2.68},   // a decimal half stored below itself still rounds away from zero
        {-2, 1.005, 1.01},
        {0, -2.5, -3},
        {0, 2.5, 3},
        {0, 2.4999, 2},
        {-1, 0.25, 0.3},
        {-1, 0.3, 0.3},      // divided back exactly: not 3 * 0.1
        {2, 1250, 1300},
        {2, -1249, -1200},
        {0, -0.4, 0},
        // Large numbers keep their digits.
        {0, 5e13, 5e13},
        {0, 5e13 + 0.5, 5e13 + 1},
        {0, 5e13 + 0.25, 5e13},
        {-2, 123456789012.34, 123456789012.34},
        {0, 99999999999999.4, 99999999999999},
        {0, 1e15, 1e15},
        {0, 9007199254740993.0, 9007199254740993.0},
        {0, 1e300, 1e300},
    };
    for (const auto& r : rows)
        EXPECT_EQ(RoundToPower(r.e, r.x), r.rounded) << r.e << " " << r.x;

    EXPECT_EQ(TruncToPower(-2, 2.679), 2.67);
    EXPECT_EQ(TruncToPower(1, -57), -50);
    EXPECT_EQ(TruncToPower(0, 3.99), 3);

    EXPECT_THROW(RoundToPower(0, inf), EInvalidOp);
    EXPECT_THROW(RoundToPower(0, NaN), EInvalidOp);
    EXPECT_THROW(RoundToPower(400, 1), EOverflow);
    EXPECT_THROW(RoundToPower(-300, 1e10), EOverflow);
}

TEST(KvMath, Factorial)
{
    EXPECT_EQ(Factorial(0), 1);
    EXPECT_EQ(Factorial(5), 120);
    EXPECT_EQ(Factorial(2.6), 6);
    EXPECT_EQ(Factorial(2.5), 2); // halves to even
    double p = 1;
    for (int i = 2; i <= 65; ++i)
        p *= i;
    EXPECT_EQ(Factorial(65), p);
    EXPECT_NEAR(Factorial(65) / 8.2476506e90, 1.0, 1e-7);

    for (double bad : {66.0, -1.0, 170.0}) {
        try {
            Factorial(bad);
            ADD_FAILURE() << bad;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), "Factorial parameter out of range.");
        }
    }
    EXPECT_THROW(Factorial(1e10), ERangeError);
    EXPECT_THROW(Factorial(NaN), EInvalidOp);

    EXPECT_EQ(Permutations(5, 2), 20);
    EXPECT_EQ(Combinations(5, 2), 10);
    EXPECT_EQ(Combinations(65, 0), 1);
    EXPECT_THROW(Combinations(5, 6), Exception);
}

TEST(KvMath, GreatestCommonFactorAndRelatives)
{
    struct Row { double a, b, gcf; };
    const Row rows[] = {
        {12, 18, 6}, {-12, 18, 6}, {12, -18, 6}, {7, 13, 1}, {12.0000000001, 18, 6},
        {12.5, 5, 0}, {0, 5, 0}, {5, 0, 0}, {12.00001, 18, 0},
        {2147483647, 2147483647, 2147483647},
    };
    for (const auto& r : rows)
        EXPECT_EQ(GreatestCommonFactor(r.a, r.b), r.gcf) << r.a << " " << r.b;
    EXPECT_THROW(GreatestCommonFactor(1e10, 5), ERangeError);
    EXPECT_THROW(GreatestCommonFactor(-2147483648.0, 2), EIntOverflow);

    EXPECT_EQ(LeastCommonMultiple(4, 6), 12);
    EXPECT_EQ(LeastCommonMultiple(-4, 6), 12);
    EXPECT_THROW(LeastCommonMultiple(0, 5), EInvalidOp);     // 0 / 0
    EXPECT_THROW(LeastCommonMultiple(2.5, 5), EZeroDivide);  // 12.5 / 0

    EXPECT_EQ(ReduceByGcf(12, 18), 2);
    EXPECT_EQ(ReduceByGcf(18, 12), 3);
    EXPECT_EQ(ReduceByGcf(7.5, 3), 7.5);

    struct Fraction { double num, den, rnum, rden; };
    const Fraction fractions[] = {{12, 18, 2, 3}, {-4, 8, -1, 2}, {5, 0, 5, 0}, {2.5, 5, 2.5, 5}, {0, 7, 0, 7}};
    for (const auto& f : fractions) {
        double n = f.num, d = f.den;
        ReduceFraction(n, d);
        EXPECT_EQ(n, f.rnum) << f.num << "/" << f.den;
        EXPECT_EQ(d, f.rden) << f.num << "/" << f.den;
    }
}

TEST(KvMath, PrimeTableAndFactors)
{
    const auto& table = PrimeTable();
    ASSERT_EQ(table.size(), 1229u);
    EXPECT_EQ(table.front(), 2);
    EXPECT_EQ(table.back(), MaxTabledPrime);
    EXPECT_TRUE(IsTabledPrime(9973));
    EXPECT_FALSE(IsTabledPrime(9971));
    EXPECT_FALSE(IsTabledPrime(10007));
    EXPECT_FALSE(IsTabledPrime(1));

    struct Row { std::int64_t n; TPrimeList factors; };
    const Row rows[] = {
        {360, {2, 2, 2, 3, 3, 5}},
        {-7, {7}},
        {10007, {10007}},
        {3 * 10007, {3, 10007}},
        {9973LL * 9973, {9973, 9973}},
        {10007LL * 10009, {100160063}}, // two primes above the table stay together
        {0, {}},
        {1, {}},
        {2, {2}},
    };
    for (const auto& r : rows) {
        TPrimeList list{99};
        EXPECT_EQ(PrimeFactors(r.n, list), int(r.factors.size())) << r.n;
        EXPECT_EQ(list, r.factors) << r.n;
    }
    EXPECT_EQ(PrimeFactors(std::numeric_limits<std::int64_t>::min()), TPrimeList(63, 2));
}

TEST(KvMath, RoundToIntAndSquareFactors)
{
    EXPECT_EQ(RoundToInt(2.999999999), 3);
    EXPECT_EQ(RoundToInt(-2.999999999), -3);
    EXPECT_EQ(RoundToInt(2.7), 2);
    EXPECT_EQ(RoundToInt(-2.7), -2);
    EXPECT_THROW(RoundToInt(NaN), EInvalidOp);

    struct Row { double x, gsf; };
    const Row rows[] = {{72, 6}, {-72, 6}, {7, 1}, {16, 4}, {0, 1}, {1, 1}, {1e8, 1e4}, {2e8, 0}, {48, 4}};
    for (const auto& r : rows)
        EXPECT_EQ(GreatestSquareFactor(r.x), r.gsf) << r.x;
    EXPECT_EQ(SquareFreePart(72), 2);
    EXPECT_EQ(SquareFreePart(-50), -2);
    EXPECT_THROW(SquareFreePart(2e8), EZeroDivide);
}

TEST(KvMath, RandomRelativePrime)
{
    Random::instance().seed(7);
    auto draw = [](std::int64_t a, double lo, double hi, std::vector<double> excl, bool primeOnly) {
        std::set<std::int64_t> seen;
        for (int i = 0; i < 300; ++i)
            seen.insert(RandomRelativePrime(a, lo, hi, excl, primeOnly));
        return seen;
    };
    EXPECT_EQ(draw(6, 1, 10, {}, true), (std::set<std::int64_t>{5, 7}));
    EXPECT_EQ(draw(6, 1, 10, {}, false), (std::set<std::int64_t>{1, 5, 7}));
    EXPECT_EQ(draw(6, 1, 10, {5}, true), (std::set<std::int64_t>{7}));
    EXPECT_EQ(draw(0, 20, 30, {}, false), (std::set<std::int64_t>{21, 22, 23, 25, 26, 29}));

    // Unbounded above: products of two tabled primes, none dividing a.
    for (int i = 0; i < 50; ++i) {
        const std::int64_t v = RandomRelativePrime(30, 1e7, inf, {}, false);
        EXPECT_GE(v, 10000000);
        const TPrimeList f = PrimeFactors(v);
        ASSERT_EQ(f.size(), 2u) << v;
        for (auto p : f)
            EXPECT_TRUE(IsTabledPrime(p) && 30 % p != 0) << v;
    }

    try {
        RandomRelativePrime(6, 8, 10, {}, true);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Could not find a relative prime given the constraints.");
    }
    EXPECT_THROW(RandomRelativePrime(6, 1, 10, {1, 5, 7}, false), Exception);
}

TEST(KvMath, NormalDistribution)
{
    EXPECT_EQ(NormalCdf(0), 0.5);
    EXPECT_NEAR(NormalCdf(1.96), 0.974989696, 1e-9);
    EXPECT_NEAR(NormalCdf(-1.96), 1 - 0.974989696, 1e-9);
    for (double tiny : {1e-9, -1e-12, 1e-300})
        EXPECT_NEAR(NormalCdf(tiny), 0.5, 1e-6) << tiny;
    EXPECT_EQ(NormalCdf(inf), 1.0);
    EXPECT_EQ(NormalCdf(-inf), 0.0);
    EXPECT_NEAR(NormalCdf(40), 1.0, 1e-15);
    EXPECT_THROW(NormalCdf(NaN), EInvalidOp);

    const double peak = 1 / std::sqrt(2 * M_PI);
    EXPECT_DOUBLE_EQ(NormalDensity(0, 1, 0), peak);
    EXPECT_DOUBLE_EQ(NormalDensity(5, 2, 5), peak / 2);
    EXPECT_DOUBLE_EQ(NormalDensity(1, 1, 0), peak * std::exp(-0.5));
    EXPECT_THROW(NormalDensity(1, 0, 0), EZeroDivide);
    EXPECT_THROW(NormalDensity(0, 0, 0), EInvalidOp);
}

TEST(KvMath, ShellSort)
{
    struct Row { std::vector<double> in; bool descending; std::vector<double> out; };
    const Row rows[] = {
        {{5, 3}, false, {3, 5}},
        {{3, 5}, true, {5, 3}},
        {{1}, false, {1}},
        {{}, false, {}},
        {{2, 2, 1, 2}, false, {1, 2, 2, 2}},
        {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {{-1, 1e300, -inf, 0, inf}, true, {inf, 1e300, 0, -1, -inf}},
    };
    for (const auto& r : rows) {
        auto v = r.in;
        ShellSort(v, int(v.size()) - 1, r.descending);
        EXPECT_EQ(v, r.out);
    }
    // Random lists of every length up to 40 against the standard sort.
    Random::instance().seed(3);
    for (int n = 2; n <= 40; ++n) {
        std::vector<double> v(static_cast<std::size_t>(n), 0.0);
        for (auto& x : v)
            x = double(Random::instance().uniformIndex(10));
        auto expected = v;
        std::sort(expected.begin(), expected.end());
        ShellSort(v, n - 1, false);
        EXPECT_EQ(v, expected) << n;
    }
    // Only values[0..high] take part.
    std::vector<double> part{3, 2, 1, 0};
    ShellSort(part, 2, false);
    EXPECT_EQ(part, (std::vector<double>{1, 2, 3, 0}));
    EXPECT_THROW(ShellSort(part, 4, false), ERangeError);
}
