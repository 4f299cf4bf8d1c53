/*
 * Converts between XML text and a tree of TXMLTag elements. LoadFromBytes passes the bytes through
 * bytesToText, which handles a BOM, a declared Latin encoding, or UTF-8 with a CP1252 fallback.
 * Parse then scans the text with a current-element pointer and decodes each text run with the
 * 8-bit or the Unicode rules, chosen by whether the element's name is in UnicodeTags.
 * LoadFromElement builds the same tree from an already-parsed DOM, checking names, depth and
 * element count, and shapes text and attributes to match what Parse would read from the written
 * form. Writing goes through SaveToStrings, escaping attributes and text, and emits UTF-8 after a
 * declaration. Parse and TXMLTagList::Add throw past MaxTags and MaxDepth, while the DOM reader
 * returns false instead.
 */
#include "richtext/XMLTree.h"

#include "platform/AsciiCase.h"
#include "platform/NumberText.h"
#include "platform/xmldom/XmlNode.h"

#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>

namespace rir {

namespace {

// Every code unit up to and including space counts as blank, so all control characters do.
bool isBlank(QChar c) { return c.unicode() <= 32; }

// Trims blanks as isBlank defines them, not QString's Unicode whitespace.
QStringView trimmed(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// Values past 0x10FFFF and surrogate values become U+FFFD. Values from 0x10000 up are written as a
// surrogate pair.
void appendCodePoint(QString& out, char32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp >= 0x10000) {
        const QChar pair[2] = {QChar::highSurrogate(cp), QChar::lowSurrogate(cp)};
        out.append(pair, 2);
    } else {
        out.append(QChar(char16_t(cp)));
    }
}

// Value of a character reference body ("65", "x41"); nullopt when it is not a number.
std::optional<char32_t> referenceValue(QStringView body)
{
    if (body.isEmpty())
        return std::nullopt;
    char32_t v = 0;
    bool any = false;
    if (body[0] == u'x' || body[0] == u'X') {
        for (qsizetype i = 1; i < body.size(); ++i) {
            const char16_t c = body[i].unicode();
            const int d = ascii::hexDigitValue(c);
            if (d < 0)
                return std::nullopt;
            // The value stops growing at 0x110000, so a long digit string cannot overflow, and
            // appendCodePoint then turns it into U+FFFD.
            v = std::min<char32_t>(v * 16 + char32_t(d), 0x110000);
            any = true;
        }
    } else {
        for (qsizetype i = 0; i < body.size(); ++i) {
            const char16_t c = body[i].unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            v = std::min<char32_t>(v * 10 + char32_t(c - u'0'), 0x110000);
            any = true;
        }
    }
    // A body of "x" alone has no digits and so is not a number.
    if (!any)
        return std::nullopt;
    return v;
}

// Step 1 of decoding: line ends and tabs become blanks.
QString blankLineEnds(QStringView raw)
{
    QString s;
    s.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // CR LF becomes a single blank, and a lone CR is kept as it is.
        if (c == u'\r' && i + 1 < raw.size() && raw[i + 1] == u'\n') {
            s.append(u' ');
            ++i;
        } else if (c == u'\n' || c == u'\t') {
            s.append(u' ');
        } else {
            s.append(c);
        }
    }
    return s;
}

// Every CR LF pair contains an LF, so checking LF is enough; a lone CR needs no change.
bool needsDecoding(QStringView raw)
{
    for (QChar c : raw)
        if (c == u'&' || c == u'\n' || c == u'\t')
            return true;
    return false;
}

// Decoding runs in this order: line ends, then lt/gt/apos (plus quot for attributes), then numeric
// references, and &amp; last. So "&amp;lt;" decodes to "&lt;" and not to "<". In element text
// "&quot;" stays as written.
QString decodeEightBit(QStringView raw, bool attribute)
{
    if (!needsDecoding(raw))
        return raw.toString();
    QString s = blankLineEnds(raw);
    if (!s.contains(u'&'))
        return s;
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&apos;"), QLatin1String("'"));
    // Attribute values: a quote is decoded with the other named characters, before "&amp;",
    // so that a value holding the text "&quot;" reads back as written.
    if (attribute)
        s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    // Character references; the search goes on after each inserted character.
    if (s.contains(QLatin1String("&#"))) {
        QString out;
        out.reserve(s.size());
        qsizetype i = 0;
        while (i < s.size()) {
            const qsizetype amp = s.indexOf(QLatin1String("&#"), i);
            if (amp < 0) {
                out.append(QStringView(s).mid(i));
                break;
            }
            // A "&#" with no later ";" ends the scan, and the rest is copied as it stands.
            const qsizetype semi = s.indexOf(u';', amp + 2);
            if (semi < 0) {
                out.append(QStringView(s).mid(i));
                break;
            }
            out.append(QStringView(s).mid(i, amp - i));
            const auto v = referenceValue(QStringView(s).mid(amp + 2, semi - amp - 2));
            // A body that is not a number gives 0 and is appended as code point 0.
            char32_t cp = v.value_or(0);
            // Values 128 to 159 are read as CP1252 byte values through cp1252ToUnicode. All other
            // values are taken as code points.
            if (cp >= 0x80 && cp <= 0x9F)
                cp = xmltext::cp1252ToUnicode((unsigned char)cp);
            appendCodePoint(out, cp);
            i = semi + 1;
        }
        s = std::move(out);
    }
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

// Text of elements read as Unicode: references are UTF-16 code units; "&#" without a later
// ";" ends the text. Read in one pass, so an escaped ampersand never starts a reference.
QString decodeWide(QStringView raw)
{
    if (!needsDecoding(raw))
        return raw.toString();
    const QString s = blankLineEnds(raw);
    QString out;
    out.reserve(s.size());
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c != u'&') {
            out.append(c);
            ++i;
            continue;
        }
        const QStringView rest = QStringView(s).mid(i);
        if (rest.startsWith(u"&#")) {
            const qsizetype semi = s.indexOf(u';', i + 2);
            if (semi < 0)
                break;
            const auto v = referenceValue(QStringView(s).mid(i + 2, semi - i - 2));
            const char32_t unit = v.value_or(0);
            // Values up to 0xFFFF are appended as one unit, surrogate halves included, so two
            // references rebuild a character written by encodeUnicodeText. Larger values become a
            // pair, or U+FFFD.
            if (unit <= 0xFFFF)
                out.append(QChar(char16_t(unit)));
            else
                appendCodePoint(out, unit);
            i = semi + 1;
        } else if (rest.startsWith(u"&lt;")) {
            out.append(u'<');
            i += 4;
        } else if (rest.startsWith(u"&gt;")) {
            out.append(u'>');
            i += 4;
        } else if (rest.startsWith(u"&apos;")) {
            out.append(u'\'');
            i += 6;
        } else if (rest.startsWith(u"&amp;")) {
            out.append(u'&');
            i += 5;
        } else {
            out.append(c);
            ++i;
        }
    }
    return out;
}

// Writes a decimal reference, for example 233 becomes "&#233;".
void appendReference(QString& out, char32_t value)
{
    out.append(QLatin1String("&#"));
    out.append(numtext::formatInt(std::int64_t(value)));
    out.append(u';');
}

// Characters outside printable ASCII as references to their code points.
void appendEscapedChar(QString& out, QStringView s, qsizetype& i)
{
    const char16_t c = s[i].unicode();
    // A valid pair becomes one reference to the full code point, and i moves past the low half;
    // U+1F600 becomes "&#128512;". A lone surrogate is written as its own unit value.
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
        appendReference(out, QChar::surrogateToUcs4(c, s[i + 1].unicode()));
        ++i;
    } else {
        appendReference(out, c);
    }
}

// Deep copy of the name, texts, flags, attributes and children, all linked to the new parent and
// tree. Depth is counted from the clone's root, and going deeper than MaxDepth throws. Tags made
// here do not pass through TXMLTagList::Add, so they are not counted toward MaxTags.
std::unique_ptr<TXMLTag> cloneTag(const TXMLTag& src, TXMLTag* parent, TXMLTree* tree, int depth)
{
    if (depth > TXMLTree::MaxDepth)
        throw EXMLTreeError(QStringLiteral("XML nesting is deeper than %1 levels").arg(TXMLTree::MaxDepth));
    auto t = std::make_unique<TXMLTag>(QString(), parent, tree);
    t->Name = src.Name;
    t->Text = src.Text;
    t->WideText = src.WideText;
    t->IsCData = src.IsCData;
    t->IsUnicode = src.IsUnicode;
    t->Attrs.Reserve(src.Attrs.Count());
    for (int i = 0; i < src.Attrs.Count(); ++i)
        t->Attrs.Add(src.Attrs.Get(i)->Name, src.Attrs.Get(i)->Value);
    t->Children.Reserve(src.Children.Count());
    for (int i = 0; i < src.Children.Count(); ++i)
        t->Children.Append(cloneTag(*src.Children.Get(i), t.get(), tree, depth + 1));
    return t;
}

// A text as the XML writer writes it and the 8-bit or Unicode decoding reads it back: the
// characters it leaves out are gone and, in character data (`blankBreaks`), line feeds and tabs
// read as blanks (a carriage return is written as a reference and reads back as itself).
// Unchanged texts are shared, not copied.
QString asReadBack(const QString& s, bool blankBreaks)
{
    // Most texts hold only characters that read back as they stand.
    const bool asTheyStand = std::all_of(s.cbegin(), s.cend(), [](QChar c) {
        // Characters from 0x20 up pass untouched, except surrogates and U+FFFE and U+FFFF.
        const char16_t u = c.unicode();
        return u >= 0x20 && (u < 0xD800 || (u >= 0xE000 && u < 0xFFFE));
    });
    if (asTheyStand)
        return s;
    QString out = xml::carriedText(s);
    if (blankBreaks) {
        out.replace(u'\n', u' ');
        out.replace(u'\t', u' ');
    }
    return out;
}

} // namespace

// ---- helpers of the Part's algorithms ----

int PosFrom(QStringView pattern, QStringView text, int start)
{
    if (pattern.isEmpty() || text.isEmpty() || start < 1)
        return 0;
    const qsizetype p = text.indexOf(pattern, start - 1);
    return p < 0 ? 0 : int(p + 1);
}

// Replaces every occurrence; an empty pattern returns the text unchanged.
QString ReplaceAll(const QString& text, const QString& pattern, const QString& replacement)
{
    if (pattern.isEmpty())
        return text;
    QString s = text;
    s.replace(pattern, replacement);
    return s;
}

namespace xmltext {

// Bytes 0x80 to 0x9F go through the table, and every other byte maps to the code point with the
// same value.
char16_t cp1252ToUnicode(unsigned char b)
{
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    if (b >= 0x80 && b <= 0x9F)
        return high[b - 0x80];
    return b;
}

// Element text uses the 8-bit rules, attribute values use the 8-bit rules plus &quot;, and Unicode
// elements use decodeWide.
QString decodeText(QStringView raw) { return decodeEightBit(raw, false); }
QString decodeAttrValue(QStringView raw) { return decodeEightBit(raw, true); }
QString decodeUnicodeText(QStringView raw) { return decodeWide(raw); }

namespace {

// Text and attribute values share one escaping; attribute values also escape the quote.
QString encodeEightBit(QStringView v, bool quote)
{
    QString out;
    out.reserve(v.size() + 8);
    for (qsizetype i = 0; i < v.size(); ++i) {
        const char16_t c = v[i].unicode();
        switch (c) {
        case u'"':
            if (quote)
                out.append(QLatin1String("&quot;"));
            else
                out.append(QChar(c));
            break;
        case u'&': out.append(QLatin1String("&amp;")); break;
        case u'<': out.append(QLatin1String("&lt;")); break;
        case u'>': out.append(QLatin1String("&gt;")); break;
        default:
            // Control characters (CR, LF and tab included) and anything above 127 become decimal
            // references, with a surrogate pair as one code point. 127 itself is written as it is.
            if (c < 32 || c > 127)
                appendEscapedChar(out, v, i);
            else
                out.append(QChar(c));
        }
    }
    return out;
}

} // namespace

QString encodeAttrValue(QStringView v) { return encodeEightBit(v, true); }
QString encodeText(QStringView t) { return encodeEightBit(t, false); }

// Each surrogate half gets its own reference, so U+1F600 becomes "&#55357;&#56832;", and
// decodeWide joins the two units again.
QString encodeUnicodeText(QStringView t)
{
    // UTF-16 code units: each unit outside printable ASCII is written as its own reference.
    QString out;
    out.reserve(t.size() + 8);
    for (QChar ch : t) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'&': out.append(QLatin1String("&amp;")); break;
        case u'<': out.append(QLatin1String("&lt;")); break;
        case u'>': out.append(QLatin1String("&gt;")); break;
        default:
            if (c < 32 || c > 127)
                appendReference(out, c);
            else
                out.append(ch);
        }
    }
    return out;
}

namespace {
// Each byte becomes one character through cp1252ToUnicode, so this decoding cannot fail.
QString cp1252Decode(QByteArrayView b)
{
    QString s(b.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < b.size(); ++i)
        s[i] = QChar(cp1252ToUnicode((unsigned char)b[i]));
    return s;
}

// Lowercases the name and matches it against a fixed list of single-byte encoding names, all of
// which bytesToText decodes as CP1252.
bool isLatinName(QByteArrayView enc)
{
    const QByteArray e = enc.toByteArray().toLower();
    return e == "iso-8859-1" || e == "latin1" || e == "latin-1" || e == "windows-1252"
        || e == "cp1252" || e == "iso8859-1" || e == "us-ascii" || e == "ascii" || e == "iso-8859-15";
}

// The encoding named by a leading XML declaration, if any.
QByteArray declaredEncoding(QByteArrayView b)
{
    qsizetype i = 0;
    // Only ASCII whitespace may come before the declaration.
    while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n'))
        ++i;
    if (!b.sliced(i).startsWith("<?"))
        return {};
    const qsizetype end = b.indexOf("?>", i);
    if (end < 0)
        return {};
    const QByteArray decl = b.sliced(i, end - i).toByteArray();
    // Finds "encoding" in the lowercased copy, which keeps the same positions. It then takes the
    // value in whichever quote character comes first after it.
    const qsizetype e = decl.toLower().indexOf("encoding");
    if (e < 0)
        return {};
    const qsizetype q1 = decl.indexOf('"', e);
    const qsizetype q1s = decl.indexOf('\'', e);
    qsizetype q = q1;
    char quote = '"';
    if (q < 0 || (q1s >= 0 && q1s < q)) {
        q = q1s;
        quote = '\'';
    }
    if (q < 0)
        return {};
    const qsizetype q2 = decl.indexOf(quote, q + 1);
    if (q2 < 0)
        return {};
    return decl.mid(q + 1, q2 - q - 1).trimmed();
}
} // namespace

// A UTF-16 BOM decides first. Otherwise a UTF-8 BOM is dropped, a declared Latin encoding means
// CP1252, and anything else is read as UTF-8, falling back to CP1252 on any invalid sequence such
// as a lone byte of 0x80 or above.
QString bytesToText(const QByteArray& bytes)
{
    QByteArrayView b(bytes);
    if (b.size() >= 2 && ((uchar(b[0]) == 0xFF && uchar(b[1]) == 0xFE) || (uchar(b[0]) == 0xFE && uchar(b[1]) == 0xFF))) {
        auto dec = QStringDecoder(uchar(b[0]) == 0xFF ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return dec(b.sliced(2));
    }
    if (b.size() >= 3 && uchar(b[0]) == 0xEF && uchar(b[1]) == 0xBB && uchar(b[2]) == 0xBF)
        b = b.sliced(3);
    if (isLatinName(declaredEncoding(b)))
        return cp1252Decode(b);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(b);
    if (utf8.hasError())
        return cp1252Decode(b);
    return s;
}

} // namespace xmltext

// ---- TXMLAttrList ----

TXMLAttr* TXMLAttrList::Add(const QString& name, const QString& value)
{
    // Duplicate names are kept, and Find returns the first one.
    m_items.emplace_back(name, value);
    return &m_items.back();
}

// Compares names with ascii::equal and returns the first match, or nullptr.
TXMLAttr* TXMLAttrList::Find(QStringView name) const
{
    for (TXMLAttr& a : m_items)
        if (ascii::equal(a.Name, name))
            return &a;
    return nullptr;
}

// ---- TXMLTagList ----

TXMLTag* TXMLTagList::Add(const QString& content, TXMLTag* parent, TXMLTree* tree)
{
    // Counts each new tag on its tree and throws once the count passes MaxTags. Tags made without
    // a tree, like the declaration in Parse, are not counted. The content string is split into
    // name and attributes by the constructor.
    if (tree) {
        if (++tree->m_tagCount > TXMLTree::MaxTags)
            throw EXMLTreeError(QStringLiteral("XML text has more than %1 elements").arg(TXMLTree::MaxTags));
    }
    m_items.push_back(std::make_unique<TXMLTag>(content, parent, tree));
    return m_items.back().get();
}

// Takes ownership without counting toward MaxTags.
TXMLTag* TXMLTagList::Append(std::unique_ptr<TXMLTag> tag)
{
    m_items.push_back(std::move(tag));
    return m_items.back().get();
}

TXMLTag* TXMLTagList::Find(QStringView name) const
{
    for (const auto& t : m_items)
        if (ascii::equal(t->Name, name))
            return t.get();
    return nullptr;
}

// ---- TXMLTag ----

TXMLTag::TXMLTag(const QString& content, TXMLTag* parent, TXMLTree* tree)
    : Level(parent ? parent->Level + 1 : -1), Parent(parent), Tree(tree)
{
    // A tag made empty (to be filled by a reader) has no name yet.
    if (!content.isEmpty())
        ParseContent(content);
}

TXMLTag::~TXMLTag() = default;

// Splits content such as `a x = "1"` into the name "a" and the attribute x="1". The name runs up
// to the first blank. Each attribute name is the trimmed text before an '=', and its value is the
// text between the next two double quotes, decoded as an attribute value. Scanning stops at the
// first '=' not followed by two double quotes.
void TXMLTag::ParseContent(const QString& content)
{
    const QStringView c(content);
    qsizetype blank = -1;
    for (qsizetype i = 0; i < c.size(); ++i)
        if (isBlank(c[i])) {
            blank = i;
            break;
        }
    if (blank < 0) {
        Name = trimmed(c).toString();
        return;
    }
    Name = c.left(blank).toString();
    qsizetype cur = blank;
    for (;;) {
        const qsizetype eq = c.indexOf(u'=', cur);
        if (eq < 0)
            break;
        // cur + 1 skips the blank or closing quote that cur points at.
        const qsizetype nameStart = std::min(cur + 1, eq);
        const QString name = trimmed(c.mid(nameStart, eq - nameStart)).toString();
        const qsizetype q1 = c.indexOf(u'"', eq + 1);
        if (q1 < 0)
            break;
        const qsizetype q2 = c.indexOf(u'"', q1 + 1);
        if (q2 < 0)
            break;
        Attrs.Add(name, xmltext::decodeAttrValue(c.mid(q1 + 1, q2 - q1 - 1)));
        cur = q2 + 1;
        if (cur >= c.size())
            break;
    }
}

// Writes one line per start tag, keeping attribute order, with any text placed right after '>'.
// With children, the end tag goes on its own line at the same indent; with neither text nor
// children, the element is self-closed. The root (level 0) is never indented, and each deeper
// level adds one tab when useTabs is set.
void TXMLTag::SaveToStrings(QStringList& lines, bool useTabs) const
{
    const QString indent = useTabs && Level > 0 ? QString(Level, u'\t') : QString();
    QString line = indent + u'<' + Name;
    for (int i = 0; i < Attrs.Count(); ++i) {
        const TXMLAttr* a = Attrs.Get(i);
        line += u' ' + a->Name + QLatin1String("=\"") + xmltext::encodeAttrValue(a->Value) + u'"';
    }
    if (!Text.isEmpty() || Children.Count() > 0) {
        line += u'>';
        if (!Text.isEmpty())
            line += IsUnicode ? xmltext::encodeUnicodeText(Text) : xmltext::encodeText(Text);
        if (Children.Count() > 0) {
            lines.append(line);
            for (int i = 0; i < Children.Count(); ++i)
                Children.Get(i)->SaveToStrings(lines, useTabs);
            lines.append(indent + QLatin1String("</") + Name + u'>');
        } else {
            lines.append(line + QLatin1String("</") + Name + u'>');
        }
    } else {
        lines.append(line + QLatin1String(" />"));
    }
}

std::unique_ptr<TXMLTag> TXMLTag::Clone(TXMLTag* parent, TXMLTree* tree) const
{
    return cloneTag(*this, parent, tree, 0);
}

// ---- TXMLTree ----

TXMLTree::TXMLTree(const QString& encoding) : TXMLTag(RootTag{}), Encoding(encoding)
{
    // The tree is at level -1 and is its own Tree, so its first child is at level 0.
    Level = -1;
    Tree = this;
}

// Scans UnicodeTags in order, comparing with ascii::equal.
bool TXMLTree::IsUnicodeTag(QStringView name) const
{
    for (const QString& n : UnicodeTags)
        if (ascii::equal(n, name))
            return true;
    return false;
}

QByteArray TXMLTree::ReadBounded(QIODevice& stream)
{
    // Read in pieces: asking for the whole limit at once would reserve it.
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const qint64 n = stream.read(chunk, sizeof chunk);
        if (n <= 0)
            break;
        bytes.append(chunk, qsizetype(n));
        // Stops once more than MaxInputBytes have arrived, so at most one chunk past the limit is
        // kept and LoadFromBytes then rejects it.
        if (bytes.size() > MaxInputBytes)
            break;
    }
    return bytes;
}

void TXMLTree::LoadFromStream(QIODevice& stream)
{
    LoadFromBytes(ReadBounded(stream));
}

void TXMLTree::LoadFromBytes(const QByteArray& bytes)
{
    if (bytes.size() > MaxInputBytes)
        throw EXMLTreeError(QStringLiteral("XML text is larger than %1 bytes").arg(MaxInputBytes));
    Parse(xmltext::bytesToText(bytes));
}

// Scans the text once from left to right with cur as the open element. Text before a '<' becomes
// cur's text, and a CDATA section sets cur's text raw. Comments are skipped, and an "xml"
// declaration sets Encoding. An end tag moves up to the parent, a self-closing tag adds a child,
// and a start tag adds a child and descends. An unterminated construct ends the parse quietly, and
// only the depth and element limits throw.
void TXMLTree::Parse(const QString& text)
{
    Children.Clear();
    Attrs.Clear();
    m_tagCount = 0;
    const QStringView s(text);
    const qsizetype n = s.size();
    TXMLTag* cur = this;
    qsizetype pos = 0;
    // cur's name decides the decoding: names in UnicodeTags fill WideText and all others fill
    // Text.
    auto setText = [&](TXMLTag* tag, QStringView raw) {
        if (IsUnicodeTag(tag->Name))
            tag->WideText = xmltext::decodeUnicodeText(raw);
        else
            tag->Text = xmltext::decodeText(raw);
    };
    while (pos < n) {
        const qsizetype lt = s.indexOf(u'<', pos);
        if (lt < 0) {
            setText(cur, s.mid(pos));
            break;
        }
        // Each text run overwrites the previous one for the same element.
        if (lt > pos)
            setText(cur, s.mid(pos, lt - pos));
        const QStringView at = s.mid(lt);
        if (ascii::equal(at.left(9), u"<![CDATA[")) {
            const qsizetype end = s.indexOf(u"]]>", lt + 9);
            // Without an end the rest of the text is the section and the parse ends.
            const qsizetype stop = end < 0 ? n : end;
            cur->Text = s.mid(lt + 9, stop - lt - 9).toString();
            cur->IsCData = true;
            if (end < 0)
                break;
            pos = end + 3;
            continue;
        }
        if (at.startsWith(u"<!--")) {
            const qsizetype end = s.indexOf(u"-->", lt + 4);
            if (end < 0)
                break;
            pos = end + 3;
            continue;
        }
        if (at.startsWith(u"<?")) {
            const qsizetype end = s.indexOf(u"?>", lt + 2);
            if (end < 0)
                break;
            // The declaration is parsed as a temporary tag with no tree, so it is not counted.
            TXMLTag decl(s.mid(lt + 2, end - lt - 2).toString(), nullptr, nullptr);
            if (ascii::equal(decl.Name, u"xml"))
                if (TXMLAttr* enc = decl.Attrs.Find(u"encoding"))
                    Encoding = enc->Value;
            pos = end + 2;
            continue;
        }
        const qsizetype gt = s.indexOf(u'>', lt + 1);
        if (gt < 0)
            break;
        QString content = trimmed(s.mid(lt + 1, gt - lt - 1)).toString();
        pos = gt + 1;
        // End-tag names are not compared: any end tag closes the current element, and one at the
        // top stops the parse.
        if (content.startsWith(u'/')) {
            if (!cur->Parent)
                break;
            cur = cur->Parent;
            continue;
        }
        // A trailing '/' makes an empty element that is added without descending, so it skips the
        // depth check.
        if (content.endsWith(u'/')) {
            content.chop(1);
            cur->Children.Add(content, cur, this);
            continue;
        }
        // A new element's level is cur->Level + 1, so opened elements may have levels 0 to
        // MaxDepth - 1.
        if (cur->Level + 1 >= MaxDepth)
            throw EXMLTreeError(QStringLiteral("XML nesting is deeper than %1 levels").arg(MaxDepth));
        cur = cur->Children.Add(content, cur, this);
    }
}

bool TXMLTree::LoadFromElement(const xml::XmlNode& element)
{
    const xml::XmlNode* shallow = nullptr;
    return LoadFromElement(element, QStringView(), shallow);
}

// Replaces the tree's content with the element's subtree, read through the DOM. shallowName names
// one child, found by firstChildElementIgnoreCase, whose subtree is only checked and not copied;
// on success shallow points to it. If any check fails, the tree is left empty and false is
// returned.
bool TXMLTree::LoadFromElement(const xml::XmlNode& element, QStringView shallowName, const xml::XmlNode*& shallow)
{
    Children.Clear();
    Attrs.Clear();
    m_tagCount = 0;
    // The name cache is keyed on string data pointers, so it is reset for each new document.
    std::fill(std::begin(m_checkedNames), std::end(m_checkedNames), CheckedName());
    shallow = nullptr;
    if (!element.isElement())
        return false;
    m_shallow = shallowName.isEmpty() ? nullptr : element.firstChildElementIgnoreCase(shallowName);
    // The element becomes the tree's single child, at level 0.
    const bool read = readElement(element, *Children.Append(std::make_unique<TXMLTag>(QString(), this, this)));
    if (read) {
        shallow = m_shallow;
        return true;
    }
    m_shallow = nullptr;
    Children.Clear();
    m_tagCount = 0;
    return false;
}

void TXMLTree::ReadChildTag(const xml::XmlNode& child, TXMLTag& tag)
{
    // The element passed every check when the tree was read.
    tag.Name.clear();
    tag.Text.clear();
    tag.WideText.clear();
    tag.IsCData = false;
    tag.Children.Clear();
    tag.Attrs.Clear();
    // The count restarts at 0, so the element limit applies to this subtree alone.
    m_tagCount = 0;
    readContent(child, tag);
}

// Walks a subtree that is not copied and applies readElement's checks: the count, the names, the
// depth, no "xml" processing instruction and no document nodes.
bool TXMLTree::checkElement(const xml::XmlNode& element, int level)
{
    if (!checkOwnMarkup(element, level))
        return false;
    for (const auto& childPtr : element.children()) {
        const xml::XmlNode& child = *childPtr;
        switch (child.kind()) {
        case xml::NodeKind::Element:
            if (!checkElement(child, level + 1))
                return false;
            break;
        case xml::NodeKind::ProcessingInstruction:
            if (ascii::equal(child.name(), u"xml"))
                return false;
            break;
        case xml::NodeKind::Document:
            return false;
        default:
            break;
        }
    }
    return true;
}

// One element as Parse reads the element's XML text: the name and attributes as written; the
// element's character data is the last stretch of text between its markup that is not empty
// (adjacent text nodes are written as one), or its last CDATA section (a section holding "]]>"
// is written as several, the last one from that ">" on), whichever comes later; comments and
// processing instructions only end a stretch.
// The parser gives the same name the same string throughout a document: each is checked once
// (the strings stay as they are while the element's tree is read).
bool TXMLTree::isValidNameOfTree(const QString& name)
{
    // A hash of the string's data pointer picks one slot of a small direct-mapped cache. A hit
    // needs the same pointer and length; on a miss the name is validated and overwrites the slot.
    const quint64 hash = quint64(quintptr(name.constData())) * 0x9E3779B97F4A7C15ull;
    CheckedName& slot = m_checkedNames[(hash >> 32) % std::size(m_checkedNames)];
    if (slot.data == name.constData() && slot.size == name.size())
        return true;
    if (!xml::isValidName(name))
        return false;
    slot = {name.constData(), name.size()};
    return true;
}

bool TXMLTree::checkOwnMarkup(const xml::XmlNode& element, int level)
{
    // Counts the element, then checks its name and its attribute names.
    if (++m_tagCount > MaxTags || !isValidNameOfTree(element.name()))
        return false;
    // An element with content is written with an end tag; Parse refuses its start this deep.
    if (element.hasChildren() && level >= MaxDepth - 1)
        return false;
    for (const xml::XmlAttribute& a : element.attributes())
        if (!isValidNameOfTree(a.name))
            return false;
    return true;
}

bool TXMLTree::readElement(const xml::XmlNode& element, TXMLTag& tag)
{
    // Checks first, then copies; a failure anywhere below returns false up the chain.
    return checkOwnMarkup(element, tag.Level) && readContent(element, tag);
}

// Fills the tag with the element's name, its attributes (through asReadBack) and its text, which
// goes to WideText for Unicode tags and to Text otherwise. Element children are read recursively,
// except under the shallow element, where they are only checked.
bool TXMLTree::readContent(const xml::XmlNode& element, TXMLTag& tag)
{
    tag.Name = element.name();
    tag.Attrs.Reserve(int(element.attributes().size()));
    for (const xml::XmlAttribute& a : element.attributes())
        tag.Attrs.Add(a.name, asReadBack(a.value, false));
    const bool unicode = IsUnicodeTag(tag.Name);
    const auto& children = element.children();
    // Most item elements hold one stretch of text and nothing else.
    if (children.size() == 1 && children.front()->isText()) {
        QString text = asReadBack(children.front()->value(), true);
        if (!text.isEmpty())
            (unicode ? tag.WideText : tag.Text) = std::move(text);
        return true;
    }
    // The reserve counts only element children, and none is made for the shallow element.
    if (children.size() > 1 && &element != m_shallow)
        tag.Children.Reserve(int(std::count_if(children.begin(), children.end(), [](const auto& c) {
            return c->kind() == xml::NodeKind::Element;
        })));
    QString run;
    int runParts = 0;
    const auto endRun = [&] {
        if (runParts == 0)
            return;
        QString text = asReadBack(run, true);
        run.clear();
        runParts = 0;
        if (text.isEmpty())
            return;
        (unicode ? tag.WideText : tag.Text) = std::move(text);
    };
    for (const auto& childPtr : element.children()) {
        const xml::XmlNode& child = *childPtr;
        switch (child.kind()) {
        case xml::NodeKind::Text:
            // Adjacent text nodes are joined into one stretch.
            run = runParts++ == 0 ? child.value() : run + child.value();
            continue;
        case xml::NodeKind::Element:
            endRun();
            if (&element == m_shallow) {
                if (!checkElement(child, tag.Level + 1))
                    return false;
            } else if (!readElement(child, *tag.Children.Append(std::make_unique<TXMLTag>(QString(), &tag, this)))) {
                return false;
            }
            break;
        case xml::NodeKind::CData: {
            endRun();
            const QString body = asReadBack(child.value(), false);
            const qsizetype split = body.lastIndexOf(QLatin1String("]]>"));
            // Only the part after the last "]]>" is kept, with a '>' in front: a body of "a]]>b"
            // gives ">b".
            tag.Text = split < 0 ? body : QChar(u'>') + body.mid(split + 3);
            tag.IsCData = true;
            break;
        }
        case xml::NodeKind::Comment:
            endRun();
            break;
        case xml::NodeKind::ProcessingInstruction:
            // "<?xml ...?>" would set the tree's encoding.
            if (ascii::equal(child.name(), u"xml"))
                return false;
            endRun();
            break;
        case xml::NodeKind::Document:
            return false;
        }
    }
    endRun();
    return true;
}

// Only the first child is written, as the document's root element.
void TXMLTree::SaveToStrings(QStringList& lines, bool useTabs) const
{
    lines.clear();
    if (Children.Count() > 0)
        Children.Get(0)->SaveToStrings(lines, useTabs);
}

// Produces UTF-8 text with CR LF line ends after a declaration that carries Encoding, escaped as
// an attribute value.
QByteArray TXMLTree::SaveToBytes(bool useTabs) const
{
    QStringList lines;
    SaveToStrings(lines, useTabs);
    QString out = QLatin1String("<?xml version=\"1.0\" encoding=\"") + xmltext::encodeAttrValue(Encoding)
        + QLatin1String("\"?>\r\n");
    for (const QString& l : lines) {
        out += l;
        out += QLatin1String("\r\n");
    }
    return out.toUtf8();
}

void TXMLTree::SaveToStream(QIODevice& stream, bool useTabs) const
{
    stream.write(SaveToBytes(useTabs));
}

} // namespace rir
