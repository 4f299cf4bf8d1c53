// Value readers and writers of rich-text XML attributes, shared by the reader, the writer and
// the style sections.
#pragma once

#include "platform/AsciiCase.h"
#include "platform/Color.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "richtext/XMLTree.h"

#include <QString>

#include <optional>

namespace rir::rvxml {

// "1" is true, "0" false; anything else leaves the setting.
inline void readBool(const QString& v, bool& target)
{
    if (v == u"1")
        target = true;
    else if (v == u"0")
        target = false;
}

// An integer (decimal, or "$" and hexadecimal digits); anything else leaves the setting.
inline void readInt(const QString& v, int& target)
{
    if (auto n = parseStoredInt(v))
        target = *n;
}

// An integer that must be one: anything else fails with a conversion error.
inline int parseIntOrFail(const QString& v)
{
    if (auto n = parseStoredInt(v))
        return *n;
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(v));
}

inline void readColor(const QString& v, TColor& target)
{
    target = color::parse(v);
}

// An integer from 0 to 255; outside fails with a range error; not a number leaves it.
inline void readByte(const QString& v, int& target)
{
    if (auto n = parseStoredInt(v)) {
        if (*n < 0 || *n > 255)
            raiseRangeError();
        target = *n;
    }
}

// Index of a word in a list compared in any case; nullopt when none.
template <std::size_t N>
std::optional<int> wordIndex(const QString& v, const char* const (&words)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        if (ascii::equal(v, QString::fromLatin1(words[i])))
            return int(i);
    return std::nullopt;
}

template <typename Enum, std::size_t N>
void readEnum(const QString& v, const char* const (&words)[N], Enum& target)
{
    if (auto i = wordIndex(v, words))
        target = Enum(*i);
}

template <typename Enum, std::size_t N>
QString enumWord(Enum value, const char* const (&words)[N])
{
    const auto i = std::size_t(value);
    return i < N ? QString::fromLatin1(words[i]) : QString();
}

// ---- attribute tables: rows of {name, member, reader} ----

// One attribute of an element: its name in lower case and how its value goes into the target.
template <class T> struct AttrRow {
    const char* name;
    void (*read)(const QString& value, T& target);
};

// Readers of a member `M` of the target (or of its base class).
template <auto M, class T> void flagAttr(const QString& v, T& t) { readBool(v, t.*M); }
template <auto M, class T> void intAttr(const QString& v, T& t) { readInt(v, t.*M); }
template <auto M, class T> void colorAttr(const QString& v, T& t) { readColor(v, t.*M); }
template <auto M, class T> void textAttr(const QString& v, T& t) { t.*M = v; }
template <auto M, const auto& Words, class T> void enumAttr(const QString& v, T& t) { readEnum(v, Words, t.*M); }

// Reads the value of the attribute named `lowerName` (ASCII letters in lower case) into the
// target when a row has that name; false when none has.
template <class T, std::size_t N>
bool readAttr(const QString& lowerName, const QString& value, const AttrRow<T> (&rows)[N], T& target)
{
    for (const AttrRow<T>& r : rows)
        if (lowerName == QLatin1StringView(r.name)) {
            r.read(value, target);
            return true;
        }
    return false;
}

// Reads every attribute of the element that a row names; the others are handed to `other`
// with their name in lower case.
template <class T, std::size_t N, class Other>
void readAttrs(const TXMLTag* node, const AttrRow<T> (&rows)[N], T& target, Other&& other)
{
    for (int i = 0; i < node->Attrs.Count(); ++i) {
        const TXMLAttr* a = node->Attrs.Get(i);
        const QString n = ascii::toLower(a->Name);
        if (!readAttr(n, a->Value, rows, target))
            other(n, a->Value);
    }
}

template <class T, std::size_t N> void readAttrs(const TXMLTag* node, const AttrRow<T> (&rows)[N], T& target)
{
    readAttrs(node, rows, target, [](const QString&, const QString&) {});
}

inline QString boolText(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }
inline QString intText(int v) { return numtext::formatInt(v); }

inline void addAttr(TXMLTag* tag, const char* name, const QString& value)
{
    tag->Attrs.Add(QString::fromLatin1(name), value);
}
inline void addInt(TXMLTag* tag, const char* name, int v) { addAttr(tag, name, intText(v)); }
inline void addColor(TXMLTag* tag, const char* name, TColor c) { addAttr(tag, name, color::toString(c)); }
inline void addBool(TXMLTag* tag, const char* name, bool b) { addAttr(tag, name, boolText(b)); }

inline constexpr const char* kVAlign[] = {"baseline", "middle"};
inline constexpr const char* kBiDi[] = {"none", "ltr", "rtl"};
inline constexpr const char* kAlign[] = {"left", "right", "center", "justify"};
inline constexpr const char* kMarkerAlign[] = {"left", "right", "center"};
inline constexpr const char* kCellVAlign[] = {"top", "middle", "bottom", "default"};
inline constexpr const char* kTableBorder[] = {"raised", "lowered", "color", "raisedcolor", "loweredcolor"};
inline constexpr const char* kTableBack[] = {"color", "stretch", "tile", "center"};
inline constexpr const char* kViewBack[] = {"color", "stretch", "tile", "center", "fixedtile"};
inline constexpr const char* kLineSpacing[] = {"%", "spacebetween"};
inline constexpr const char* kBorderStyle[] = {"none", "single", "double", "triple", "thickinside", "thickoutside"};
inline constexpr const char* kListType[] = {"bullet", "unibullet", "picture", "imglist", "imglistcounter",
                                            "decimal", "loweralpha", "upperalpha", "lowerroman", "upperroman"};
inline constexpr const char* kCheckEvent[] = {"none", "sectionstart", "visible"};
inline constexpr const char* kTabNavigation[] = {"none", "tab", "ctrltab"};
inline constexpr const char* kRtfImage[] = {"bmp", "wmf", "emf"};
inline constexpr const char* kTransparentMode[] = {"auto", "fixed"};

} // namespace rir::rvxml
