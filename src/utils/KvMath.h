// Free numeric routines of the system: tolerant equality, the tolerance of a value, rounding
// and truncation to powers of ten, factorial, greatest common factor and its relatives, prime
// factors from a table of the primes below 10000, square factors, random relative primes,
// the normal distribution, and a gap sort. Floating-point failures raise through rir::fp.
#pragma once

#include <QtGlobal>
#include <cstdint>
#include <vector>

namespace rir {

// A list of prime factors.
using TPrimeList = std::vector<std::int64_t>;

// The largest tabled prime; above it numbers are not tested for primality by table lookup.
inline constexpr int MaxTabledPrime = 9973;

// The 1229 primes below 10000 in ascending order.
const std::vector<int>& PrimeTable();
// Whether a whole number up to MaxTabledPrime is in the table.
bool IsTabledPrime(std::int64_t n);

// 10^k, the double nearest to it (0 below the smallest and infinity above the largest).
double PowerOfTen(int k);

// a and b equal within epsilon. Infinities are equal only with the same sign. An epsilon of 0
// means max(1e-8, min(a, b) * 1e-8) with the signed minimum: relative for two positive
// values, an absolute 1e-8 as soon as one is negative. Never raises.
bool SameValueTol(double a, double b, double epsilon);

// The default same-value test of the graph code: a and b equal within
// max(min(|a|, |b|) * 1e-12, 1e-12). Never raises.
bool SameValue(double a, double b);
// a and b within 1e-12 of the smaller magnitude: exactly equal when either is zero.
bool SameValueRelative(double a, double b);

// 1e-10 when |x| < 1e-10, otherwise 10^(ceil(log10 |x|) - 14): 14 decimal digits below the
// first significant digit. NaN and infinities raise EInvalidOp.
double ValueTolerance(double x);

// The amount by which x is pushed away from zero before it is rounded to a multiple of
// `step`: ValueTolerance(x), but never more than a thousandth of the step, so that the push
// only settles decimal halves stored a little below themselves and never alters the digits
// of a large number.
double RoundingTolerance(double x, double step);

// x rounded to a multiple of 10^e, halves away from zero (after the push above):
// RoundToPower(-2, 2.675) = 2.68, RoundToPower(0, -2.5) = -3.
double RoundToPower(double e, double x);
// 10^e * trunc(x / 10^e).
double TruncToPower(double e, double x);

// n! for n = x rounded to the nearest whole number (halves to even), 0 <= n <= 65; otherwise
// raises Exception "Factorial parameter out of range.".
double Factorial(double x);

// The greatest common factor of two whole numbers (each within 1e-9 of a 32-bit integer);
// 0 when either is not whole or is 0.
double GreatestCommonFactor(double a, double b);
// abs(a * b / GreatestCommonFactor(a, b)); a factor of 0 fails with the division error.
double LeastCommonMultiple(double a, double b);
double Permutations(double n, double r);
double Combinations(double n, double r);
// a / GreatestCommonFactor(a, b), or a when that factor is 0.
double ReduceByGcf(double a, double b);
// Divides both by their greatest common factor, unless den or the factor is 0.
void ReduceFraction(double& num, double& den);

// The prime factors of |n| in ascending order, repeated by multiplicity (none for 0 and 1).
// A factor above the table's largest prime ends the list. Returns the count.
int PrimeFactors(std::int64_t n, TPrimeList& list);
TPrimeList PrimeFactors(std::int64_t n);

// The nearest whole number when x lies within 1e-8 of it, else x truncated toward zero.
std::int64_t RoundToInt(double x);

// The largest s with s * s dividing the whole number |x|; 0 when |x| > 1e8; 1 for 0 and 1.
double GreatestSquareFactor(double x);
// x / GreatestSquareFactor(x)^2.
double SquareFreePart(double x);

// A random number in [min, max] that no prime factor of `a` divides and that is not among the
// exclusions: 1, a tabled prime, or the product of two tabled primes; with primeOnly a tabled
// prime. Raises Exception "Could not find a relative prime given the constraints." when none
// fits.
std::int64_t RandomRelativePrime(std::int64_t a, double min, double max,
                                 const std::vector<double>& exclusions, bool primeOnly);

// Closed-form approximation of the standard normal cumulative distribution.
double NormalCdf(double x);
// Density of the normal distribution with standard deviation sd and the given mean at x.
// Note the argument order: x, then sd, then mean. sd = 0 fails with a division error.
double NormalDensity(double x, double sd, double mean);

// Gap sort of values[0..high] in place, ascending or descending. Equal values are never
// swapped. high must be below values.size().
void ShellSort(std::vector<double>& values, int high, bool descending);

} // namespace rir
