// Integer text as the system's readers take it: leading blanks are skipped, then an optional
// sign, then decimal digits or "$" and hexadecimal digits; nothing may follow (a trailing
// blank fails). Decimal values must fit 32 bits; a hexadecimal text of up to eight digits
// gives the 32-bit pattern ("$FFFFFFFF" is -1).
#pragma once

#include <QStringView>
#include <cstdint>
#include <optional>

namespace rir::inttext {

std::optional<std::int32_t> parseInt32(QStringView text);

} // namespace rir::inttext
