/*
 * Converts TColor values between names, text and QColor. Reading accepts any name from kColors or
 * kAliases in any letter case, and otherwise an integer through inttext::parseInt32. Writing uses
 * only kColors, falling back to "$" and eight upper-case hexadecimal digits. System colours, high
 * byte 0xFF, paint with fixed values from kSystemRgb indexed by the low byte.
 */
#include "platform/ColorNames.h"

#include "platform/AsciiCase.h"
#include "platform/IntegerText.h"

#include <array>

namespace rir::colors {

namespace {

struct Entry {
    TColor color;
    const char16_t* name;
};

// In the order a colour's name is looked up when it is written back: the first name of a
// value wins (clSilver before clLtGray, clGray before clDkGray).
constexpr std::array<Entry, 52> kColors{{
    {clBlack, u"clBlack"},
    {clMaroon, u"clMaroon"},
    {clGreen, u"clGreen"},
    {clOlive, u"clOlive"},
    {clNavy, u"clNavy"},
    {clPurple, u"clPurple"},
    {clTeal, u"clTeal"},
    {clGray, u"clGray"},
    {clSilver, u"clSilver"},
    {clRed, u"clRed"},
    {clLime, u"clLime"},
    {clYellow, u"clYellow"},
    {clBlue, u"clBlue"},
    {clFuchsia, u"clFuchsia"},
    {clAqua, u"clAqua"},
    {clWhite, u"clWhite"},
    {0xC0DCC0, u"clMoneyGreen"},
    {0xF0CAA6, u"clSkyBlue"},
    {0xF0FBFF, u"clCream"},
    {0xA4A0A0, u"clMedGray"},
    {TColor(0xFF000000u), u"clScrollBar"},
    {TColor(0xFF000001u), u"clBackground"},
    {TColor(0xFF000002u), u"clActiveCaption"},
    {TColor(0xFF000003u), u"clInactiveCaption"},
    {TColor(0xFF000004u), u"clMenu"},
    {TColor(0xFF000005u), u"clWindow"},
    {TColor(0xFF000006u), u"clWindowFrame"},
    {TColor(0xFF000007u), u"clMenuText"},
    {TColor(0xFF000008u), u"clWindowText"},
    {TColor(0xFF000009u), u"clCaptionText"},
    {TColor(0xFF00000Au), u"clActiveBorder"},
    {TColor(0xFF00000Bu), u"clInactiveBorder"},
    {TColor(0xFF00000Cu), u"clAppWorkSpace"},
    {TColor(0xFF00000Du), u"clHighlight"},
    {TColor(0xFF00000Eu), u"clHighlightText"},
    {TColor(0xFF00000Fu), u"clBtnFace"},
    {TColor(0xFF000010u), u"clBtnShadow"},
    {TColor(0xFF000011u), u"clGrayText"},
    {TColor(0xFF000012u), u"clBtnText"},
    {TColor(0xFF000013u), u"clInactiveCaptionText"},
    {TColor(0xFF000014u), u"clBtnHighlight"},
    {TColor(0xFF000015u), u"cl3DDkShadow"},
    {TColor(0xFF000016u), u"cl3DLight"},
    {TColor(0xFF000017u), u"clInfoText"},
    {TColor(0xFF000018u), u"clInfoBk"},
    {TColor(0xFF00001Au), u"clHotLight"},
    {TColor(0xFF00001Bu), u"clGradientActiveCaption"},
    {TColor(0xFF00001Cu), u"clGradientInactiveCaption"},
    {TColor(0xFF00001Du), u"clMenuHighlight"},
    {TColor(0xFF00001Eu), u"clMenuBar"},
    {clNone, u"clNone"},
    {clDefault, u"clDefault"},
}};

// Names that read but are never written (aliases of a value named above).
constexpr std::array<Entry, 2> kAliases{{
    {0xC0C0C0, u"clLtGray"},
    {0x808080, u"clDkGray"},
}};

// Fixed values of the system colours for drawing (a light desktop theme), by index.
constexpr std::array<std::uint32_t, 31> kSystemRgb{{
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x0078D7, 0xF0F0F0,
}};

} // namespace

std::optional<TColor> fromName(QStringView name)
{
    // kColors is searched before kAliases, so "clltgray" reads as 0xC0C0C0, the value clSilver
    // also names. Each QStringView is built from a null-terminated name and finds its end on every
    // comparison.
    for (const Entry& e : kColors)
        if (ascii::equal(name, QStringView(e.name)))
            return e.color;
    for (const Entry& e : kAliases)
        if (ascii::equal(name, QStringView(e.name)))
            return e.color;
    return std::nullopt;
}

std::optional<QString> toName(TColor color)
{
    // Aliases are not searched here, so 0xC0C0C0 always writes as "clSilver", and 0x808080 as
    // "clGray".
    for (const Entry& e : kColors)
        if (e.color == color)
            return QString::fromUtf16(e.name);
    return std::nullopt;
}

std::optional<TColor> fromString(QStringView text)
{
    if (auto c = fromName(text))
        return c;
    if (auto v = inttext::parseInt32(text))
        return TColor(*v);
    return std::nullopt;
}

QString toString(TColor color)
{
    if (auto n = toName(color))
        return *n;
    // A colour with no name, such as system index 25, which the table skips, writes as
    // "$FF000019".
    static const char16_t digits[] = u"0123456789ABCDEF";
    QString s(9, Qt::Uninitialized);
    s[0] = u'$';
    const std::uint32_t v = std::uint32_t(color);
    for (int i = 0; i < 8; ++i)
        s[1 + i] = QChar(digits[(v >> (28 - 4 * i)) & 0xF]);
    return s;
}

QColor toQColor(TColor color)
{
    if (color == clNone || color == clDefault)
        return QColor();
    std::uint32_t v = std::uint32_t(color);
    // The low byte indexes kSystemRgb, and indexes beyond its 31 entries paint black. Table
    // entries are 0xRRGGBB, hence the shifts differ from those for the 0x00BBGGRR stored form
    // below.
    if ((v & 0xFF000000u) == 0xFF000000u) {
        const std::uint32_t index = v & 0xFFu;
        const std::uint32_t rgb = index < kSystemRgb.size() ? kSystemRgb[index] : 0;
        return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
    }
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

} // namespace rir::colors
