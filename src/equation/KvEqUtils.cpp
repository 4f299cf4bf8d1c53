/*
 * Holds the operator table, where a row's position is its TKvEqOpCode, together with its entity
 * text, the Unicode character to draw and the Symbol-font byte. It also has text measuring through
 * the current font engine and the character tests used while typing and reading entities. Getters
 * by code return empty values for codes outside the table. The entity, bracket and symbol lookups
 * leave their outputs unchanged on a miss, while OperatorCodeOfChar sets opEmpty.
 */
#include "equation/KvEqUtils.h"

#include "platform/AsciiCase.h"

namespace rir {

namespace {

struct OperatorEntry {
    const char16_t* entity;
    char16_t unicode;
    std::uint8_t symbol;
};

// The rows must stay in the order of TKvEqOpCode, since codes index this table directly and
// kOperatorCount is taken from opFollows.
const OperatorEntry kOperators[kOperatorCount] = {
    {u"&emptyop;", 0x0000, 0x00},
    {u" ", 0x0020, 0x20},
    {u"+", 0x002B, 0x2B},
    {u"-", 0x2212, 0x2D},
    {u"*", 0x2219, 0xD7},
    {u"/", 0x002F, 0x2F},
    {u"=", 0x003D, 0x3D},
    {u"^", 0x005E, 0x5E},
    {u"&lt;", 0x003C, 0x3C},
    {u"&gt;", 0x003E, 0x3E},
    {u"&le;", 0x2264, 0xA3},
    {u"&ge;", 0x2265, 0xB3},
    {u"&ne;", 0x2260, 0xB9},
    {u"&div;", 0x00F7, 0xB8},
    {u"&times;", 0x00D7, 0xB4},
    {u"&star;", 0x002A, 0x2A},
    {u"&approx;", 0x2248, 0xBB},
    {u"&cong;", 0x2245, 0x40},
    {u"&plusminus;", 0x00B1, 0xB1},
    {u"&compfn;", 0x25E6, 0x00},
    {u"&precedes;", 0x227A, 0x00},
    {u"&follows;", 0x227B, 0x00},
};

} // namespace

QSize MeasureText(const Font& font, const QString& text)
{
    return FontEngine::current().textExtent(font, text);
}

// This measures exactly like MeasureText.
QSize MeasureTextW(const Font& font, const QString& text)
{
    return FontEngine::current().textExtent(font, text);
}

int EmWidthOf(const Font& font)
{
    // Every padding and spacing taken as a share of the em scales with the width of "m" in the
    // given font.
    return FontEngine::current().textExtent(font, u"m").width();
}

int LineHeightOf(const TextMetrics& tm)
{
    return tm.ascent + tm.descent;
}

bool IsBracketChar(QChar c)
{
    return c == u'(' || c == u')' || c == u'[' || c == u']' || c == u'{' || c == u'}';
}

bool IsTextRunChar(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'$' || u == u',' || u == u'.' || (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z')
        || (u >= u'a' && u <= u'z') || u == u'~' || u == 0x20AC || u == 0x00A3 || u == 0x00A5;
}

bool OperatorCodeOfChar(QChar c, int& code)
{
    switch (c.unicode()) {
    case u'+': code = opPlus; return true;
    case u'-': code = opMinus; return true;
    case u'*': code = opDot; return true;
    case u'/': code = opSlash; return true;
    case u'=': code = opEquals; return true;
    case u'^': code = opCaret; return true;
    case u'>': code = opGreater; return true;
    case u'<': code = opLess; return true;
    // A miss sets the output to opEmpty as well as returning false.
    default: code = opEmpty; return false;
    }
}

bool OperatorByEntity(const QString& text, int& code)
{
    // The comparison ignores letter case, so "&LE;" gives 10. Entity strings that are single
    // characters also match, so "+" gives opPlus and " " gives opSpace.
    for (int i = 0; i < kOperatorCount; ++i)
        if (ascii::equal(text, QStringView(kOperators[i].entity))) {
            code = i;
            return true;
        }
    return false;
}

bool BracketCharByEntity(const QString& text, QChar& c)
{
    static const std::pair<const char16_t*, char16_t> table[] = {
        {u"&lbracket;", u'['}, {u"&rbracket;", u']'}, {u"&lbrace;", u'{'}, {u"&rbrace;", u'}'}};
    for (const auto& [entity, ch] : table)
        if (ascii::equal(text, QStringView(entity))) {
            c = QChar(ch);
            return true;
        }
    return false;
}

bool BracketsMatch(QChar open, QChar close)
{
    // A character not in its string gives -1, so it never matches. For example, "[" and "]" are
    // both at place 2 and match, while "(" at 0 and "]" at 2 do not.
    const int i = QStringView(u"({[").indexOf(open);
    const int j = QStringView(u")}]").indexOf(close);
    return i >= 0 && i == j;
}

QString OperatorEntity(int code)
{
    // Codes outside the table give an empty string instead of reading past it.
    if (code < 0 || code >= kOperatorCount)
        return QString();
    return QString::fromUtf16(kOperators[code].entity);
}

QChar OperatorUnicode(int code)
{
    if (code < 0 || code >= kOperatorCount)
        return QChar();
    return QChar(kOperators[code].unicode);
}

std::uint8_t OperatorSymbolByte(int code)
{
    if (code < 0 || code >= kOperatorCount)
        return 0;
    return kOperators[code].symbol;
}

} // namespace rir

namespace rir {
QString EscapeLinearText(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        // For example, "a_b" becomes "a\_b" and "x&y" becomes "x\&y". Every other character is
        // copied unchanged.
        if (c == u'&' || c == u'@' || c == u'\\' || c == u'^' || c == u'{' || c == u'}' || c == u';' || c == u'_')
            out += u'\\';
        out += c;
    }
    return out;
}
} // namespace rir
