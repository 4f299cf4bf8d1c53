#include "platform/com/PropertyBag.h"

#include "platform/AsciiCase.h"

namespace rir::com {

PropertyBag* PropertyBag::create(const ParamList& params)
{
    auto* bag = new PropertyBag();
    for (const auto& [name, value] : params)
        bag->set(name, value);
    return bag;
}

void PropertyBag::set(const QString& name, const QString& value)
{
    m_values.insert(ascii::toLower(name), value);
}

HRESULT PropertyBag::Read(const OLECHAR* propName, VARIANT* var, IErrorLog*)
{
    if (!propName || !var)
        return E_POINTER;
    const QString name = fromBstr(propName);
    m_reads.append(name);
    const auto it = m_values.constFind(ascii::toLower(name));
    if (it == m_values.constEnd())
        return E_INVALIDARG;
    const VARTYPE wanted = var->vt;
    VARIANT text = variantOf(it.value());
    if (wanted == VT_EMPTY || wanted == VT_BSTR) {
        *var = text;
        return S_OK;
    }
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
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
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
        const qsizetype semi = s.indexOf(u';', i + 1);
        if (semi < 0 || semi - i > 12) {
            out += s[i];
            continue;
        }
        const QStringView ent = s.mid(i + 1, semi - i - 1);
        char32_t code = 0;
        bool ok = true;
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
        else if (ent.size() > 1 && ent[0] == u'#') {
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
    qsizetype i = pos + 1;
    const qsizetype n = text.size();
    const qsizetype nameStart = i;
    if (i < n && text[i] == u'/')
        ++i;
    while (i < n && !isSpace(text[i]) && text[i] != u'>' && text[i] != u'/')
        ++i;
    tag.name = ascii::toLower(text.mid(nameStart, i - nameStart));
    while (i < n && text[i] != u'>') {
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
        if (i < n && text[i] == u'=') {
            ++i;
            while (i < n && isSpace(text[i]))
                ++i;
            if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
                const QChar quote = text[i];
                const qsizetype v = ++i;
                while (i < n && text[i] != quote)
                    ++i;
                value = decodeEntities(text.mid(v, i - v));
                if (i < n)
                    ++i;
            } else {
                const qsizetype v = i;
                while (i < n && !isSpace(text[i]) && text[i] != u'>')
                    ++i;
                value = decodeEntities(text.mid(v, i - v));
            }
        }
        if (!attr.isEmpty())
            tag.attributes.append({attr, value});
    }
    tag.closed = i < n;
    pos = i < n ? i + 1 : n;
    return tag;
}

} // namespace

ParamList parseObjectParams(const QString& html)
{
    ParamList out;
    const QStringView text(html);
    qsizetype pos = 0;
    bool inObject = false;
    while (true) {
        pos = text.indexOf(u'<', pos);
        if (pos < 0)
            break;
        if (text.mid(pos, 4) == u"<!--") {
            const qsizetype end = text.indexOf(u"-->", pos + 4);
            if (end < 0)
                break;
            pos = end + 3;
            continue;
        }
        const Tag tag = readTag(text, pos);
        if (!tag.closed)
            break;
        if (tag.name == u"object") {
            inObject = true;
        } else if (tag.name == u"/object") {
            if (inObject)
                break;
        } else if (inObject && tag.name == u"param") {
            QString name, value;
            bool hasName = false;
            for (const auto& [attr, v] : tag.attributes) {
                if (attr == u"name" && !hasName) {
                    name = v.trimmed();
                    hasName = true;
                } else if (attr == u"value") {
                    value = v;
                }
            }
            if (!name.isEmpty())
                out.append({name, value});
        }
    }
    return out;
}

} // namespace rir::com
