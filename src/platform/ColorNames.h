// The colour vocabulary of problem documents and rich text: colours are 32-bit integers in
// the order 0x00BBGGRR; system colours have the high byte 0xFF and the index of a system
// colour in the low byte; clNone and clDefault are the two special values. Names are the
// identifiers authors write ("clRed", "clBtnFace", ...), compared without regard to case.
#pragma once

#include <QColor>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace rir {

using TColor = std::int32_t;

namespace colors {

inline constexpr TColor clSystemColor = TColor(0xFF000000u);
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;

// System colours (index in the low byte).
inline constexpr TColor clBtnFace = TColor(0xFF00000Fu);
inline constexpr TColor clWindow = TColor(0xFF000005u);
inline constexpr TColor clWindowText = TColor(0xFF000008u);

// 0x00BBGGRR from red, green and blue.
constexpr TColor rgb(int r, int g, int b)
{
    return TColor((std::uint32_t(b & 0xFF) << 16) | (std::uint32_t(g & 0xFF) << 8) | std::uint32_t(r & 0xFF));
}

// The colour of a name of the vocabulary, or nothing.
std::optional<TColor> fromName(QStringView name);

// The name of a colour of the vocabulary, or nothing.
std::optional<QString> toName(TColor color);

// A colour name, or an integer in decimal or "$" hexadecimal (read as 0x00BBGGRR).
std::optional<TColor> fromString(QStringView text);

// The name when the colour has one, else "$" and eight hexadecimal digits.
QString toString(TColor color);

// The colour as drawn: system colours take fixed values of a light desktop theme;
// clNone and clDefault give an invalid QColor.
QColor toQColor(TColor color);

} // namespace colors
} // namespace rir
