/*
 * Converts between charset numbers and their names, turns the text, paragraph and list-level style
 * records into Qt fonts and logical fonts, and compares style records by their look. It also
 * merges incoming text, paragraph and list styles into the style sheet's lists. Each merge fills a
 * map from every incoming style's position to an index in the sheet, either reusing a sheet entry
 * or appending a new one. The sheet's generation counter is raised after every merge.
 */
#include "platform/richview/RVStyle.h"

#include "platform/fonts/FontFaces.h"

#include "platform/AsciiCase.h"
#include "platform/imaging/Graphic.h"
#include "platform/imaging/ImageList.h"

#include <climits>
#include <cmath>

namespace rir {

namespace rvcharset {

namespace {
struct CharsetName {
    int value;
    const char* name;
};
// One table serves both directions: toName and fromName each take the first entry that matches.
constexpr CharsetName kCharsets[] = {
    {0, "ANSI_CHARSET"},        {1, "DEFAULT_CHARSET"},     {2, "SYMBOL_CHARSET"},
    {77, "MAC_CHARSET"},        {128, "SHIFTJIS_CHARSET"},  {129, "HANGEUL_CHARSET"},
    {130, "JOHAB_CHARSET"},     {134, "GB2312_CHARSET"},    {136, "CHINESEBIG5_CHARSET"},
    {161, "GREEK_CHARSET"},     {162, "TURKISH_CHARSET"},   {163, "VIETNAMESE_CHARSET"},
    {177, "HEBREW_CHARSET"},    {178, "ARABIC_CHARSET"},    {186, "BALTIC_CHARSET"},
    {204, "RUSSIAN_CHARSET"},   {222, "THAI_CHARSET"},      {238, "EASTEUROPE_CHARSET"},
    {255, "OEM_CHARSET"},
};
} // namespace

QString toName(int charset)
{
    for (const auto& c : kCharsets)
        if (c.value == charset)
            return QString::fromLatin1(c.name);
    // A number missing from the table still gets a name, so toName never returns an empty string.
    return QString::fromLatin1("DEFAULT_CHARSET");
}

std::optional<int> fromName(QStringView name)
{
    for (const auto& c : kCharsets)
        if (ascii::equal(name, QString::fromLatin1(c.name)))
            return c.value;
    // Unlike toName, an unknown name has no fallback; callers must handle the empty result.
    return std::nullopt;
}

} // namespace rvcharset

QString resolveFontFamily(const QString& name)
{
    return fontfaces::resolveFamily(name);
}

namespace {

// The sign of the point size is dropped and the result is at least 1 pixel: 12 points gives 12 *
// 96 / 72 = 16 pixels, -10 gives 13, and 0 gives 1.
int pointsToPixels(int points)
{
    // Text is measured at a fixed 96 dots per inch.
    return std::max(1, int(std::lround(std::abs(points) * 96.0 / 72.0)));
}

} // namespace

Font RVTextStyle::logicalFont() const
{
    Font f(fontName, size);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setStrikeOut(strikeout);
    const QColor c = color::toQColor(color);
    // A colour that does not convert to a valid QColor prints as black.
    f.setColor(c.isValid() ? c : QColor(Qt::black));
    return f;
}

// A Qt font and a colour as a logical font.
Font logicalFontOf(const QFont& qf, const QColor& color)
{
    // A font sized in pixels is turned back into points at 96 dots per inch, and the +48 rounds to
    // the nearest point: 16 pixels gives (1152 + 48) / 96 = 12 points, and 13 pixels gives 984 /
    // 96 = 10.
    const int points = qf.pointSize() > 0 ? qf.pointSize() : (qf.pixelSize() * 72 + 48) / 96;
    Font font(qf.family(), points);
    font.setBold(qf.bold());
    font.setItalic(qf.italic());
    font.setUnderline(qf.underline());
    font.setStrikeOut(qf.strikeOut());
    font.setColor(color);
    return font;
}

QFont RVTextStyle::font() const
{
    QFont f(resolveFontFamily(fontName));
    f.setPixelSize(pointsToPixels(size));
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setStrikeOut(strikeout);
    f.setOverline(overline);
    if (allCaps)
        f.setCapitalization(QFont::AllUppercase);
    // Stretch is set only for a positive scale other than 100, and is kept within 1 to 4000.
    if (charScale != 100 && charScale > 0)
        f.setStretch(std::clamp(charScale, 1, 4000));
    if (charSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, charSpacing);
    f.setKerning(false);
    return f;
}

bool RVTextStyle::sameLook(const RVTextStyle& o) const
{
    // Both sides are copied and given the same standard flag, so that flag alone never makes two
    // styles look different; every other field goes through operator==.
    RVTextStyle a = *this, b = o;
    a.standard = b.standard = true;
    return a == b;
}

bool RVParaStyle::sameLook(const RVParaStyle& o) const
{
    RVParaStyle a = *this, b = o;
    a.standard = b.standard = true;
    return a == b;
}

QFont RVListLevel::font() const
{
    QFont f(resolveFontFamily(fontName));
    f.setPixelSize(pointsToPixels(fontSize));
    f.setBold(fontBold);
    f.setItalic(fontItalic);
    f.setUnderline(fontUnderline);
    f.setStrikeOut(fontStrikeout);
    return f;
}

bool RVListLevel::sameLook(const RVListLevel& o) const
{
    return type == o.type && formatString == o.formatString && formatStringW == o.formatStringW
        && leftIndent == o.leftIndent && firstIndent == o.firstIndent && markerIndent == o.markerIndent
        && markerAlignment == o.markerAlignment && continuous == o.continuous && levelReset == o.levelReset
        && legalStyleNumbering == o.legalStyleNumbering && fontName == o.fontName && fontSize == o.fontSize
        && fontColor == o.fontColor && fontCharset == o.fontCharset && fontBold == o.fontBold
        && fontItalic == o.fontItalic && fontUnderline == o.fontUnderline && fontStrikeout == o.fontStrikeout
        && picture == o.picture && imageList == o.imageList && imageIndex == o.imageIndex;
}

bool RVListStyle::sameLook(const RVListStyle& o) const
{
    // Two list styles look the same only when their names match and their levels match pairwise,
    // in order.
    if (name != o.name || levels.size() != o.levels.size())
        return false;
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (!levels[i].sameLook(o.levels[i]))
            return false;
    return true;
}

TRVStyle::TRVStyle()
{
    textStyles.emplace_back();
    paraStyles.emplace_back();
}

const RVTextStyle& TRVStyle::textStyle(int no) const
{
    // An out-of-range number gets the sheet's first style. The static default is used only when
    // the list is empty, which the constructor prevents by always adding one entry.
    static const RVTextStyle fallback;
    if (no >= 0 && no < textStyleCount())
        return textStyles[std::size_t(no)];
    return textStyles.empty() ? fallback : textStyles.front();
}

const RVParaStyle& TRVStyle::paraStyle(int no) const
{
    static const RVParaStyle fallback;
    if (no >= 0 && no < paraStyleCount())
        return paraStyles[std::size_t(no)];
    return paraStyles.empty() ? fallback : paraStyles.front();
}

int TRVStyle::findTextStyle(QStringView name) const
{
    for (int i = 0; i < textStyleCount(); ++i)
        if (ascii::equal(textStyles[std::size_t(i)].name, name))
            return i;
    return -1;
}

int TRVStyle::findParaStyle(QStringView name) const
{
    for (int i = 0; i < paraStyleCount(); ++i)
        if (ascii::equal(paraStyles[std::size_t(i)].name, name))
            return i;
    return -1;
}

int TRVStyle::findListStyle(QStringView name) const
{
    for (int i = 0; i < listStyleCount(); ++i)
        if (ascii::equal(listStyles[std::size_t(i)].name, name))
            return i;
    return -1;
}

namespace {

// A weighted count of differences, used to pick the nearest style. Example: styles that differ
// only in bold and italic score 4 + 4 = 8, and a size of 10 against 12 adds 2 more.
int textDistance(const RVTextStyle& a, const RVTextStyle& b)
{
    int d = 0;
    d += ascii::equal(a.fontName, b.fontName) ? 0 : 8;
    d += std::abs(a.size - b.size);
    d += (a.bold != b.bold) * 4 + (a.italic != b.italic) * 4 + (a.underline != b.underline) * 2
        + (a.strikeout != b.strikeout) * 2;
    d += (a.color != b.color) * 3 + (a.backColor != b.backColor) * 2 + (a.jump != b.jump) * 6;
    d += (a.vShift != b.vShift) * 3 + (a.unicode != b.unicode) * 5;
    return d;
}

int paraDistance(const RVParaStyle& a, const RVParaStyle& b)
{
    int d = 0;
    d += (a.alignment != b.alignment) * 4;
    d += std::abs(a.firstIndent - b.firstIndent) + std::abs(a.leftIndent - b.leftIndent)
        + std::abs(a.rightIndent - b.rightIndent);
    d += std::abs(a.spaceBefore - b.spaceBefore) + std::abs(a.spaceAfter - b.spaceAfter);
    d += (a.noWrap != b.noWrap) * 4 + (a.backColor != b.backColor) * 2 + (a.borderStyle != b.borderStyle) * 2;
    return d;
}

// For each incoming style, the first sheet entry with the same look is reused. If none matches and
// mapOnly is set, the nearest entry by distance is used instead, so nothing is added. Otherwise
// the style is appended and its new index is recorded. map ends with one entry per incoming style,
// in the same order.
template <typename Style, typename Same, typename Distance>
void mergeInto(std::vector<Style>& sheet, const std::vector<Style>& styles, bool mapOnly,
               std::vector<int>& map, Same same, Distance distance)
{
    map.clear();
    for (const Style& s : styles) {
        int found = -1;
        for (std::size_t i = 0; i < sheet.size(); ++i)
            if (same(sheet[i], s)) {
                found = int(i);
                break;
            }
        if (found < 0 && mapOnly) {
            // Because the comparison is strict, ties keep the lower index. For example, two
            // entries both at distance 3 map to the earlier one.
            int best = sheet.empty() ? -1 : 0, bestD = INT_MAX;
            for (std::size_t i = 0; i < sheet.size(); ++i) {
                const int d = distance(sheet[i], s);
                if (d < bestD) {
                    bestD = d;
                    best = int(i);
                }
            }
            // Both the nearest-match search and max(best, 0) can only produce 0 or a larger index.
            found = std::max(best, 0);
        }
        if (found < 0) {
            sheet.push_back(s);
            found = int(sheet.size()) - 1;
        }
        map.push_back(found);
    }
}

} // namespace

void TRVStyle::mergeTextStyles(const std::vector<RVTextStyle>& styles, bool mapOnly, std::vector<int>& map)
{
    mergeInto(textStyles, styles, mapOnly, map, [](const RVTextStyle& a, const RVTextStyle& b) { return a.sameLook(b); },
              textDistance);
    // The generation rises on every merge, even when every style matched and nothing was appended.
    changed();
}

void TRVStyle::mergeParaStyles(const std::vector<RVParaStyle>& styles, bool mapOnly, std::vector<int>& map)
{
    mergeInto(paraStyles, styles, mapOnly, map, [](const RVParaStyle& a, const RVParaStyle& b) { return a.sameLook(b); },
              paraDistance);
    changed();
}

void TRVStyle::mergeListStyles(const std::vector<RVListStyle>& styles, bool mapOnly, std::vector<int>& map)
{
    mergeInto(listStyles, styles, mapOnly, map, [](const RVListStyle& a, const RVListStyle& b) { return a.sameLook(b); },
              [](const RVListStyle& a, const RVListStyle& b) { return int(a.levels.size() != b.levels.size()); });
    changed();
}

void TRVStyle::changed()
{
    ++m_generation;
}

} // namespace rir
