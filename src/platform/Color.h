// Colours as the stored formats carry them: a 32-bit value 0x00BBGGRR, or a system colour
// (high byte 0xFF, low byte the system colour index), or one of the two special values
// clNone and clDefault. Texts are colour names where a colour has one, else "$" and eight
// upper-case hexadecimal digits.
#pragma once

#include <QColor>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace rir {

using TColor = std::int32_t;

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
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

inline constexpr TColor systemColor(int index) { return TColor(0xFF000000u | std::uint32_t(index)); }
inline constexpr TColor clScrollBar = systemColor(0);
inline constexpr TColor clBackground = systemColor(1);
inline constexpr TColor clActiveCaption = systemColor(2);
inline constexpr TColor clInactiveCaption = systemColor(3);
inline constexpr TColor clMenu = systemColor(4);
inline constexpr TColor clWindow = systemColor(5);
inline constexpr TColor clWindowFrame = systemColor(6);
inline constexpr TColor clMenuText = systemColor(7);
inline constexpr TColor clWindowText = systemColor(8);
inline constexpr TColor clCaptionText = systemColor(9);
inline constexpr TColor clActiveBorder = systemColor(10);
inline constexpr TColor clInactiveBorder = systemColor(11);
inline constexpr TColor clAppWorkSpace = systemColor(12);
inline constexpr TColor clHighlight = systemColor(13);
inline constexpr TColor clHighlightText = systemColor(14);
inline constexpr TColor clBtnFace = systemColor(15);
inline constexpr TColor clBtnShadow = systemColor(16);
inline constexpr TColor clGrayText = systemColor(17);
inline constexpr TColor clBtnText = systemColor(18);
inline constexpr TColor clInactiveCaptionText = systemColor(19);
inline constexpr TColor clBtnHighlight = systemColor(20);
inline constexpr TColor cl3DDkShadow = systemColor(21);
inline constexpr TColor cl3DLight = systemColor(22);
inline constexpr TColor clInfoText = systemColor(23);
inline constexpr TColor clInfoBk = systemColor(24);
inline constexpr TColor clHotLight = systemColor(26);

namespace color {

// The colour's name, or "$" and eight upper-case hexadecimal digits.
QString toString(TColor c);
// A colour name (any case) or an integer ("$" hexadecimal or decimal); nullopt otherwise.
std::optional<TColor> fromString(QStringView text);
// As fromString, but a text that is neither raises EConvertError.
TColor parse(QStringView text);

// The colour to paint with; system colours resolve through a fixed table, clNone gives an
// invalid colour.
QColor toQColor(TColor c);
TColor fromQColor(const QColor& c);

} // namespace color

// Integer text as the stored formats write it: optional sign, decimal digits, or "$" (or
// "0x") and hexadecimal digits; leading blanks allowed. Values must fit 32 bits.
std::optional<std::int32_t> parseStoredInt(QStringView text);

} // namespace rir
