/*
 * Converts TColor values to text, from text and to QColor. Names are looked up in kNames both
 * ways, case-insensitively when reading, and the first matching entry wins. Text that is no name
 * goes to parseStoredInt, and a value with no name is written as "$" and eight hexadecimal digits.
 * Painting resolves system colours through the fixed kSystem table, which holds 0xRRGGBB while
 * stored values are 0x00BBGGRR.
 */
#include "platform/Color.h"

#include "platform/AsciiCase.h"
#include "platform/Exception.h"

#include <array>

namespace rir {

namespace {

struct NamedColor {
    TColor value;
    const char* name;
};

// toString returns the name of the first entry with an equal value, so table order decides which
// name a value is written with.
constexpr NamedColor kNames[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"}, {0xF0CAA6, "clSkyBlue"}, {0xF0FBFF, "clCream"}, {0xA4A0A0, "clMedGray"},
    {clActiveBorder, "clActiveBorder"}, {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"}, {clBackground, "clBackground"}, {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"}, {clBtnShadow, "clBtnShadow"}, {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"}, {systemColor(27), "clGradientActiveCaption"},
    {systemColor(28), "clGradientInactiveCaption"}, {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"}, {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"}, {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"}, {clInfoBk, "clInfoBk"}, {clInfoText, "clInfoText"},
    {clMenu, "clMenu"}, {systemColor(30), "clMenuBar"}, {systemColor(29), "clMenuHighlight"},
    {clMenuText, "clMenuText"}, {clScrollBar, "clScrollBar"}, {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"}, {clWindow, "clWindow"}, {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"}, {clNone, "clNone"}, {clDefault, "clDefault"},
};

// System colours as a classic desktop shows them (0xRRGGBB), by index.
constexpr std::array<std::uint32_t, 31> kSystem = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x434E54, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0xB5B5B5, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
};

} // namespace

std::optional<std::int32_t> parseStoredInt(QStringView s)
{
    qsizetype i = 0;
    // Only spaces are skipped, and only before the sign. Any other stray character after the
    // prefix makes the text invalid, trailing blanks included, as does a prefix with no digits
    // after it.
    while (i < s.size() && s[i] == u' ')
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        neg = s[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size())
        return std::nullopt;
    std::uint64_t v = 0;
    for (; i < s.size(); ++i) {
        const int d = base == 16 ? ascii::hexDigitValue(s[i].unicode()) : (s[i] >= u'0' && s[i] <= u'9' ? s[i].unicode() - u'0' : -1);
        if (d < 0)
            return std::nullopt;
        v = v * std::uint64_t(base) + std::uint64_t(d);
        // The 64-bit sum is rejected once it passes 32 bits, so long digit strings cannot wrap
        // around.
        if (v > 0xFFFFFFFFull)
            return std::nullopt;
    }
    // Hexadecimal keeps the 32-bit pattern, so "$FF000008" comes back as a negative int32 with
    // high byte 0xFF, which toQColor reads as system colour 8.
    if (base == 16) {
        // Hexadecimal texts are bit patterns: "$FF000008" is a system colour.
        const std::int32_t r = std::int32_t(std::uint32_t(v));
        return neg ? -r : r;
    }
    // Decimal must fit int32: "-2147483648" passes because a negative magnitude may reach
    // 0x80000000, while "2147483648" is rejected.
    if (neg) {
        if (v > 0x80000000ull)
            return std::nullopt;
        return std::int32_t(-std::int64_t(v));
    }
    if (v > 0x7FFFFFFFull)
        return std::nullopt;
    return std::int32_t(v);
}

namespace color {

QString toString(TColor c)
{
    for (const auto& n : kNames)
        if (n.value == c)
            return QString::fromLatin1(n.name);
    static const char* digits = "0123456789ABCDEF";
    QString s = QStringLiteral("$");
    const std::uint32_t u = std::uint32_t(c);
    // Digits go most significant first, so 0x123456 writes "$00123456".
    for (int shift = 28; shift >= 0; shift -= 4)
        s += QLatin1Char(digits[(u >> shift) & 0xF]);
    return s;
}

std::optional<TColor> fromString(QStringView text)
{
    for (const auto& n : kNames)
        if (ascii::equal(text, QString::fromLatin1(n.name)))
            return n.value;
    return parseStoredInt(text);
}

TColor parse(QStringView text)
{
    if (auto c = fromString(text))
        return *c;
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

QColor toQColor(TColor c)
{
    if (c == clNone || c == clDefault)
        return QColor();
    const std::uint32_t u = std::uint32_t(c);
    // A high byte of 0xFF marks a system colour whose low byte indexes kSystem; indexes past its
    // 31 entries give black.
    if ((u & 0xFF000000u) == 0xFF000000u) {
        const std::uint32_t idx = u & 0xFF;
        const std::uint32_t rgb = idx < kSystem.size() ? kSystem[idx] : 0;
        return QColor(int(rgb >> 16) & 0xFF, int(rgb >> 8) & 0xFF, int(rgb) & 0xFF);
    }
    // Stored values keep red in the low byte: clRed, 0x0000FF, becomes QColor(255, 0, 0).
    return QColor(int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF));
}

TColor fromQColor(const QColor& q)
{
    // Invalid or fully transparent colours become clNone; any other alpha is dropped.
    if (!q.isValid() || q.alpha() == 0)
        return clNone;
    return TColor(q.red() | (q.green() << 8) | (q.blue() << 16));
}

} // namespace color
} // namespace rir
