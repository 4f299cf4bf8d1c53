// ASCII-only case folding for names: element names, keywords, object and style names.
// Unicode letters outside ASCII compare exactly.
#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <cstddef>
#include <functional>

namespace rir::ascii {

inline char16_t lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }
inline char16_t upper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }
inline bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
inline bool isLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The value of an ASCII hexadecimal digit (either case), or -1.
inline int hexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

inline QString toLower(QStringView s)
{
    QString r(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        r[i] = QChar(lower(s[i].unicode()));
    return r;
}

// The same for a whole string: one without upper-case ASCII letters (most names) is shared,
// not copied.
inline QString toLower(const QString& s)
{
    for (const QChar c : s)
        if (c >= u'A' && c <= u'Z')
            return toLower(QStringView(s));
    return s;
}

inline QString toUpper(QStringView s)
{
    QString r(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        r[i] = QChar(upper(s[i].unicode()));
    return r;
}

// <0, 0, >0 like strcmp, after folding ASCII letters to lower case.
inline int compare(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = lower(a[i].unicode()), y = lower(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

inline bool equal(QStringView a, QStringView b) { return a.size() == b.size() && compare(a, b) == 0; }
// The same with a string literal, whose length is known where it is written (a view of it
// would look for its end on every call).
template <std::size_t N>
inline bool equal(QStringView a, const char16_t (&literal)[N])
{
    return equal(a, QStringView(literal, qsizetype(N - 1)));
}

inline std::size_t hash(QStringView s)
{
    std::size_t h = 1469598103934665603ull;
    for (QChar c : s) {
        h ^= lower(c.unicode());
        h *= 1099511628211ull;
    }
    return h;
}

// For std::unordered_map<QString, T, ascii::Hash, ascii::Equal>.
struct Hash {
    std::size_t operator()(const QString& s) const { return hash(s); }
};
struct Equal {
    bool operator()(const QString& a, const QString& b) const { return equal(a, b); }
};
struct Less {
    bool operator()(const QString& a, const QString& b) const { return compare(a, b) < 0; }
};

} // namespace rir::ascii
