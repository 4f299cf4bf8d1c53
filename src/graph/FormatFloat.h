// Numbers written by a picture format with the fixed US settings (decimal point ".", thousands
// separator ","), as graph axes and cursors label their values:
//   "0"  a digit that is always written      "#"  a digit written only when significant
//   "."  the decimal point (the first one)   ","  thousands groups in the integer part
//   "E+00", "E-00", "e+0", ...  exponent form; "+" writes the exponent's sign always, "-"
//        only when negative; the zeros are the exponent's least number of digits
//   'text' or "text"  written as it stands   any other character: written as it stands
//   up to three sections separated by ";": positive, negative (written without a minus),
//        zero.
// Rounding is half away from zero at the last decimal the format allows. Literals before the
// first digit placeholder go in front of the number, the others after it. An empty format
// writes the number in general form; NaN and infinities are written "NAN", "INF", "-INF".
// Formats longer than 255 characters or asking for more than 30 decimals are cut there.
#pragma once

#include <QString>
#include <QStringView>

namespace rir {

QString FormatFloat(QStringView format, double value);

} // namespace rir
