// The number and text routines that the expression language borrows from the shared
// utilities (number tolerance, rounding, factorials, common factors, number reading and
// writing in the authors' format language, markup escaping). Every call of the expression
// code goes through this one header, so the routines behind it can be swapped in one place.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>

namespace rir::exprutil {

// ---- numbers ----
double ValueTolerance(double x);
// x rounded to a multiple of 10^e, halves away from zero.
double RoundToPower(int e, double x);
// x cut toward zero to a multiple of 10^e.
double TruncToPower(int e, double x);
// n! for the nearest whole number n of x (ties to even); 0 <= n <= 65.
double Factorial(double x);
// Greatest common factor of two whole numbers; 0 when either is not whole or is 0.
std::int32_t GreatestCommonFactor(double a, double b);
double LeastCommonMultiple(double a, double b);
double Permutations(double n, double r);
double Combinations(double n, double r);
double ReduceByGcf(double a, double b);
void ReduceFraction(double& num, double& den);
double GreatestSquareFactor(double x);
double SquareFreePart(double x);

// ---- number text ----
// Reads a number the way authors write it (thousands commas, blanks, the currency sign,
// "@CNUM{...}", "INF", "-INF", "(...)" for negatives). Raises EConvertError.
double ParseNumberText(QStringView text, int currency = 0);
// Writes x by a number-format text ("#", "-.###", "#,###.##", "$#.##", "($#.##)"...).
QString FormatNumberLike(const QString& format, double x, int currency = 0);

// ---- text ----
QString EscapeMarkupText(const QString& text);

} // namespace rir::exprutil
