/*
 * Supplies parameter text to embedded objects: a PropertyBag keeps name/value strings under
 * ASCII-lowercased names and hands them out as variants through Read and Write. Read converts the
 * stored text to whatever VARTYPE the caller set in the VARIANT, using VariantChangeType. Write
 * turns any incoming variant into text the same way, so every value is kept as a string.
 * Parameters come either from name=value arguments (parseNameValueArgs) or from the param tags of
 * an HTML object element (parseObjectParams), whose small tag reader decodes character references
 * in attribute values.
 */
#include "platform/com/PropertyBag.h"

#include "platform/AsciiCase.h"

#include <QScopeGuard>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace rir::com {

PropertyBag* PropertyBag::create(const ParamList& params)
{
    // Returns a new object, filled through set in list order.
    auto* bag = new PropertyBag();
    for (const auto& [name, value] : params)
        bag->set(name, value);
    return bag;
}

void PropertyBag::set(const QString& name, const QString& value)
{
    // Lowercasing here and in Read makes lookups ignore ASCII case only; the original spelling of
    // the name is not kept.
    m_values.insert(ascii::toLower(name), value);
}

HRESULT PropertyBag::Read(const OLECHAR* propName, VARIANT* var, IErrorLog*)
{
    if (!propName || !var)
        return E_POINTER;
    const QString name = fromBstr(propName);
    // Every requested name is logged in its original spelling before the lookup, whether it is
    // found or not.
    m_reads.append(name);
    const auto it = m_values.constFind(ascii::toLower(name));
    if (it == m_values.constEnd())
        return E_INVALIDARG;
    // The incoming vt names the type the caller wants back.
    const VARTYPE wanted = var->vt;
    VARIANT text = variantOf(it.value());
    // For VT_EMPTY or VT_BSTR the BSTR itself is handed over, and the caller then owns it.
    if (wanted == VT_EMPTY || wanted == VT_BSTR) {
        *var = text;
        return S_OK;
    }
    // Otherwise var is reset and filled by conversion. On failure, such as "abc" asked for as
    // VT_I4, var is left VT_EMPTY and the DISP_E code is returned; the temporary string is freed
    // either way.
    VariantInit(var);
    const HRESULT h = VariantChangeType(var, &text, 0, wanted);
    VariantClear(&text);
    return h;
}

HRESULT PropertyBag::Write(const OLECHAR* propName, VARIANT* var)
{
    if (!propName || !var)
        return E_POINTER;
    VARIANT text;
    VariantInit(&text);
    // Any convertible value is stored as its text form, for example a VT_BOOL as "True"; a Null or
    // object value fails and leaves the bag unchanged.
    const HRESULT h = VariantChangeType(&text, var, 0, VT_BSTR);
    if (failed(h))
        return h;
    set(fromBstr(propName), fromBstr(text.bstrVal));
    VariantClear(&text);
    return S_OK;
}

ParamList parseNameValueArgs(const QStringList& args, QStringList* rejected)
{
    ParamList out;
    // Splits at the first '=', so "a=b=c" gives name a and value "b=c". The name is trimmed and
    // the value kept as is; an argument with no '=' or a blank name goes to rejected when that is
    // given, and is otherwise skipped.
    for (const QString& a : args) {
        const qsizetype eq = a.indexOf(u'=');
        const QString name = eq < 0 ? QString() : a.left(eq).trimmed();
        if (name.isEmpty()) {
            if (rejected)
                rejected->append(a);
            continue;
        }
        out.append({name, a.mid(eq + 1)});
    }
    return out;
}

namespace {

bool isSpace(QChar c)
{
    // The blanks that separate the parts of a tag.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// The named character references of HTML 4 beyond XML's five, by name (as HTML spells them,
// with case), sorted for a binary search: a page's accents, spaces and signs (&eacute;, &nbsp;,
// &mdash;, &euro;) read as the characters they name.
struct NamedCharacter {
    std::string_view name;
    char16_t code;
};
constexpr NamedCharacter HtmlCharacters[] = {
    {"AElig", 198}, {"Aacute", 193}, {"Acirc", 194}, {"Agrave", 192}, {"Alpha", 913}, {"Aring", 197},
    {"Atilde", 195}, {"Auml", 196}, {"Beta", 914}, {"Ccedil", 199}, {"Chi", 935}, {"Dagger", 8225}, {"Delta", 916},
    {"ETH", 208}, {"Eacute", 201}, {"Ecirc", 202}, {"Egrave", 200}, {"Epsilon", 917}, {"Eta", 919}, {"Euml", 203},
    {"Gamma", 915}, {"Iacute", 205}, {"Icirc", 206}, {"Igrave", 204}, {"Iota", 921}, {"Iuml", 207}, {"Kappa", 922},
    {"Lambda", 923}, {"Mu", 924}, {"Ntilde", 209}, {"Nu", 925}, {"OElig", 338}, {"Oacute", 211}, {"Ocirc", 212},
    {"Ograve", 210}, {"Omega", 937}, {"Omicron", 927}, {"Oslash", 216}, {"Otilde", 213}, {"Ouml", 214},
    {"Phi", 934}, {"Pi", 928}, {"Prime", 8243}, {"Psi", 936}, {"Rho", 929}, {"Scaron", 352}, {"Sigma", 931},
    {"THORN", 222}, {"Tau", 932}, {"Theta", 920}, {"Uacute", 218}, {"Ucirc", 219}, {"Ugrave", 217},
    {"Upsilon", 933}, {"Uuml", 220}, {"Xi", 926}, {"Yacute", 221}, {"Yuml", 376}, {"Zeta", 918}, {"aacute", 225},
    {"acirc", 226}, {"acute", 180}, {"aelig", 230}, {"agrave", 224}, {"alefsym", 8501}, {"alpha", 945},
    {"and", 8743}, {"ang", 8736}, {"aring", 229}, {"asymp", 8776}, {"atilde", 227}, {"auml", 228}, {"bdquo", 8222},
    {"beta", 946}, {"brvbar", 166}, {"bull", 8226}, {"cap", 8745}, {"ccedil", 231}, {"cedil", 184}, {"cent", 162},
    {"chi", 967}, {"circ", 710}, {"clubs", 9827}, {"cong", 8773}, {"copy", 169}, {"crarr", 8629}, {"cup", 8746},
    {"curren", 164}, {"dArr", 8659}, {"dagger", 8224}, {"darr", 8595}, {"deg", 176}, {"delta", 948},
    {"diams", 9830}, {"divide", 247}, {"eacute", 233}, {"ecirc", 234}, {"egrave", 232}, {"empty", 8709},
    {"emsp", 8195}, {"ensp", 8194}, {"epsilon", 949}, {"equiv", 8801}, {"eta", 951}, {"eth", 240}, {"euml", 235},
    {"euro", 8364}, {"exist", 8707}, {"fnof", 402}, {"forall", 8704}, {"frac12", 189}, {"frac14", 188},
    {"frac34", 190}, {"frasl", 8260}, {"gamma", 947}, {"ge", 8805}, {"hArr", 8660}, {"harr", 8596},
    {"hearts", 9829}, {"hellip", 8230}, {"iacute", 237}, {"icirc", 238}, {"iexcl", 161}, {"igrave", 236},
    {"image", 8465}, {"infin", 8734}, {"int", 8747}, {"iota", 953}, {"iquest", 191}, {"isin", 8712}, {"iuml", 239},
    {"kappa", 954}, {"lArr", 8656}, {"lambda", 955}, {"lang", 9001}, {"laquo", 171}, {"larr", 8592},
    {"lceil", 8968}, {"ldquo", 8220}, {"le", 8804}, {"lfloor", 8970}, {"lowast", 8727}, {"loz", 9674},
    {"lrm", 8206}, {"lsaquo", 8249}, {"lsquo", 8216}, {"macr", 175}, {"mdash", 8212}, {"micro", 181},
    {"middot", 183}, {"minus", 8722}, {"mu", 956}, {"nabla", 8711}, {"nbsp", 160}, {"ndash", 8211}, {"ne", 8800},
    {"ni", 8715}, {"not", 172}, {"notin", 8713}, {"nsub", 8836}, {"ntilde", 241}, {"nu", 957}, {"oacute", 243},
    {"ocirc", 244}, {"oelig", 339}, {"ograve", 242}, {"oline", 8254}, {"omega", 969}, {"omicron", 959},
    {"oplus", 8853}, {"or", 8744}, {"ordf", 170}, {"ordm", 186}, {"oslash", 248}, {"otilde", 245}, {"otimes", 8855},
    {"ouml", 246}, {"para", 182}, {"part", 8706}, {"permil", 8240}, {"perp", 8869}, {"phi", 966}, {"pi", 960},
    {"piv", 982}, {"plusmn", 177}, {"pound", 163}, {"prime", 8242}, {"prod", 8719}, {"prop", 8733}, {"psi", 968},
    {"rArr", 8658}, {"radic", 8730}, {"rang", 9002}, {"raquo", 187}, {"rarr", 8594}, {"rceil", 8969},
    {"rdquo", 8221}, {"real", 8476}, {"reg", 174}, {"rfloor", 8971}, {"rho", 961}, {"rlm", 8207}, {"rsaquo", 8250},
    {"rsquo", 8217}, {"sbquo", 8218}, {"scaron", 353}, {"sdot", 8901}, {"sect", 167}, {"shy", 173}, {"sigma", 963},
    {"sigmaf", 962}, {"sim", 8764}, {"spades", 9824}, {"sub", 8834}, {"sube", 8838}, {"sum", 8721}, {"sup", 8835},
    {"sup1", 185}, {"sup2", 178}, {"sup3", 179}, {"supe", 8839}, {"szlig", 223}, {"tau", 964}, {"there4", 8756},
    {"theta", 952}, {"thetasym", 977}, {"thinsp", 8201}, {"thorn", 254}, {"tilde", 732}, {"times", 215},
    {"trade", 8482}, {"uArr", 8657}, {"uacute", 250}, {"uarr", 8593}, {"ucirc", 251}, {"ugrave", 249}, {"uml", 168},
    {"upsih", 978}, {"upsilon", 965}, {"uuml", 252}, {"weierp", 8472}, {"xi", 958}, {"yacute", 253}, {"yen", 165},
    {"yuml", 255}, {"zeta", 950}, {"zwj", 8205}, {"zwnj", 8204},
};
// lower_bound in htmlCharacter needs this byte-wise order, so an entry added out of place stops
// the build.
static_assert(std::is_sorted(std::begin(HtmlCharacters), std::end(HtmlCharacters),
                             [](const NamedCharacter& a, const NamedCharacter& b) { return a.name < b.name; }));

// The character an HTML name stands for, 0 when it names none.
char16_t htmlCharacter(QStringView name)
{
    // No table name is longer than eight characters, which also bounds the ascii buffer; a name
    // with a non-ASCII character cannot match. The match is case-sensitive, so "Eacute" and
    // "eacute" differ.
    if (name.isEmpty() || name.size() > 8)
        return 0;
    char ascii[8];
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i].unicode() > 0x7F)
            return 0;
        ascii[i] = char(name[i].unicode());
    }
    const std::string_view key(ascii, std::size_t(name.size()));
    const auto* end = std::end(HtmlCharacters);
    const auto* at = std::lower_bound(std::begin(HtmlCharacters), end, key,
                                      [](const NamedCharacter& c, std::string_view k) { return c.name < k; });
    return at != end && at->name == key ? at->code : 0;
}

QString decodeEntities(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != u'&') {
            out += s[i];
            continue;
        }
        // A reference must end in ';' within 12 characters of the '&', which leaves a name of at
        // most 11 characters. Whenever a reference is not recognised, only the '&' is copied and
        // scanning resumes right after it, so the rest comes out literally.
        const qsizetype semi = s.indexOf(u';', i + 1);
        if (semi < 0 || semi - i > 12) {
            out += s[i];
            continue;
        }
        const QStringView ent = s.mid(i + 1, semi - i - 1);
        char32_t code = 0;
        bool ok = true;
        // The five XML names match ignoring ASCII case ("&AMP;" works); table names match only as
        // spelled.
        if (ascii::equal(ent, u"amp"))
            code = u'&';
        else if (ascii::equal(ent, u"lt"))
            code = u'<';
        else if (ascii::equal(ent, u"gt"))
            code = u'>';
        else if (ascii::equal(ent, u"quot"))
            code = u'"';
        else if (ascii::equal(ent, u"apos"))
            code = u'\'';
        else if (const char16_t named = htmlCharacter(ent))
            code = named;
        else if (ent.size() > 1 && ent[0] == u'#') {
            // Numeric form: "&#65;" and "&#x41;" both give 'A'. An empty digit run, a non-digit, a
            // value past 0x10FFFF, zero or a surrogate value leave the reference as written.
            const bool hex = ent[1] == u'x' || ent[1] == u'X';
            const QStringView digits = ent.mid(hex ? 2 : 1);
            ok = !digits.isEmpty();
            for (QChar d : digits) {
                const int v = hex ? ascii::hexDigitValue(d.unicode()) : (d >= u'0' && d <= u'9' ? d.unicode() - u'0' : -1);
                if (v < 0) {
                    ok = false;
                    break;
                }
                code = code * (hex ? 16 : 10) + char32_t(v);
                // Checking after each digit keeps code from wrapping on long digit runs.
                if (code > 0x10FFFF) {
                    ok = false;
                    break;
                }
            }
            if (code == 0 || (code >= 0xD800 && code <= 0xDFFF))
                ok = false;
        } else {
            ok = false;
        }
        if (!ok) {
            out += s[i];
            continue;
        }
        // fromUcs4 yields a surrogate pair for values above 0xFFFF; i moves to the ';' and the
        // loop step passes it.
        out += QString::fromUcs4(&code, 1);
        i = semi;
    }
    return out;
}

// One tag: its name (lower case, "/object" for an end tag) and attributes.
struct Tag {
    QString name;
    bool closed = false; // ended by '>' (an unfinished tag at the end of the page counts for nothing)
    QList<QPair<QString, QString>> attributes;
};

// Reads the tag starting at text[pos] == '<'; pos ends after its '>'.
Tag readTag(QStringView text, qsizetype& pos)
{
    Tag tag;
    // The name runs from just after '<' to a blank, '>' or '/', taking a leading '/' with it, so
    // "</OBJECT>" gives "/object" and "<param/>" gives "param".
    qsizetype i = pos + 1;
    const qsizetype n = text.size();
    const qsizetype nameStart = i;
    if (i < n && text[i] == u'/')
        ++i;
    while (i < n && !isSpace(text[i]) && text[i] != u'>' && text[i] != u'/')
        ++i;
    tag.name = ascii::toLower(text.mid(nameStart, i - nameStart));
    while (i < n && text[i] != u'>') {
        // Blanks and stray '/' between attributes are skipped, which also passes over a
        // self-closing '/'.
        if (isSpace(text[i]) || text[i] == u'/') {
            ++i;
            continue;
        }
        const qsizetype a = i;
        while (i < n && !isSpace(text[i]) && text[i] != u'=' && text[i] != u'>' && text[i] != u'/')
            ++i;
        const QString attr = ascii::toLower(text.mid(a, i - a));
        while (i < n && isSpace(text[i]))
            ++i;
        QString value;
        // An attribute with no '=' is kept with an empty value.
        if (i < n && text[i] == u'=') {
            ++i;
            while (i < n && isSpace(text[i]))
                ++i;
            // A quoted value may hold '>' and blanks; with no closing quote it runs to the end of
            // the text and the tag is left unclosed.
            if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
                const QChar quote = text[i];
                const qsizetype v = ++i;
                while (i < n && text[i] != quote)
                    ++i;
                value = decodeEntities(text.mid(v, i - v));
                if (i < n)
                    ++i;
            } else {
                // An unquoted value ends only at a blank or '>', so it may contain '/' or quotes.
                const qsizetype v = i;
                while (i < n && !isSpace(text[i]) && text[i] != u'>')
                    ++i;
                value = decodeEntities(text.mid(v, i - v));
            }
        }
        // An empty attribute name, as from "<a =x>", is dropped along with its value.
        if (!attr.isEmpty())
            tag.attributes.append({attr, value});
    }
    // pos ends after the '>', or at the end of the text.
    tag.closed = i < n;
    pos = i < n ? i + 1 : n;
    return tag;
}

} // namespace

ParamList parseObjectParams(const QString& html, bool* objectFound)
{
    ParamList out;
    const QStringView text(html);
    qsizetype pos = 0;
    bool inObject = false;
    // On every return path the guard reports through objectFound whether an object start tag was
    // reached.
    const auto found = qScopeGuard([&] {
        if (objectFound)
            *objectFound = inObject;
    });
    while (true) {
        // Any '<' starts a tag read, even one inside running text.
        pos = text.indexOf(u'<', pos);
        if (pos < 0)
            break;
        // Comments are skipped whole; an unterminated comment ends the scan with what was
        // collected so far.
        if (text.mid(pos, 4) == u"<!--") {
            const qsizetype end = text.indexOf(u"-->", pos + 4);
            if (end < 0)
                break;
            pos = end + 3;
            continue;
        }
        const Tag tag = readTag(text, pos);
        // A tag cut off by the end of the page stops the scan, and its attributes are not used.
        if (!tag.closed)
            break;
        // A second object start tag before an end tag changes nothing; params keep being collected
        // until the first end tag after an object start.
        if (tag.name == u"object") {
            inObject = true;
        } else if (tag.name == u"/object") {
            // An end tag before any object start is ignored.
            if (inObject)
                break;
        } else if (inObject && tag.name == u"param") {
            QString name, value;
            bool hasName = false;
            // The first name attribute wins and the last value wins; a param without a value
            // attribute gets empty text.
            for (const auto& [attr, v] : tag.attributes) {
                if (attr == u"name" && !hasName) {
                    name = v.trimmed();
                    hasName = true;
                } else if (attr == u"value") {
                    value = v;
                }
            }
            // Params with a blank name are dropped. Repeated names are all appended in page order,
            // and each value keeps its spaces.
            if (!name.isEmpty())
                out.append({name, value});
        }
    }
    return out;
}

} // namespace rir::com
