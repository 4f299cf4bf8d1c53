// Locale-free number text. The system prints and reads numbers with fixed US settings
// (decimal point ".", no locale), never through printf, strtod, iostreams or QLocale.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace rir::numtext {

// General text of a double with up to 15 significant digits: plain for 1e-4 <= |x| < 1e15,
// otherwise with an exponent written as "1E20" or "1.5E-7". NaN gives "NAN", infinities
// "INF" and "-INF".
QString formatGeneral(double x);

// General text with a chosen number of significant digits (1 to 17).
QString formatGeneral(double x, int significantDigits);

// Fixed text with exactly `decimals` digits after the point (0 gives no point), rounded
// correctly from the binary value. Negative zero prints without a sign.
QString formatFixed(double x, int decimals);

// Shortest text that reads back to the same double.
QString formatShortest(double x);

QString formatInt(std::int64_t x);

// Reads a decimal number: optional sign, digits with an optional "." and fraction, an
// optional exponent ("e" or "E", optional sign, digits). Leading and trailing blanks are
// allowed; nothing else. Out-of-range values and texts of more than 1200 characters give
// nullopt.
std::optional<double> parseDouble(QStringView text);

// Reads an optionally signed whole number that fits 64 bits; blanks around it allowed.
std::optional<std::int64_t> parseInt(QStringView text);

} // namespace rir::numtext
