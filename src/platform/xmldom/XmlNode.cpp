#include "platform/xmldom/XmlNode.h"

#include "platform/AsciiCase.h"
#include "platform/xmldom/XmlDocument.h"

#include <algorithm>

namespace rir::xml {

namespace {

bool isNameStart(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':' || c >= 0xC0;
}

bool isNameChar(char16_t c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == 0xB7;
}

void requireName(const QString& name)
{
    if (!isValidName(name))
        throw EXmlError(QStringLiteral("\"%1\" is not a valid XML name").arg(name));
}

// Appends the characters of s that XML can carry, escaping through `escape` (which returns
// nullptr for characters written as they are).
template <typename Escape>
void appendEscaped(QString& out, QStringView s, Escape escape)
{
    // Room grows by at least half at a time, so a long document written piece by piece is
    // not copied again for every piece.
    const qsizetype need = out.size() + s.size();
    if (out.capacity() < need)
        out.reserve(std::max(need, out.capacity() + out.capacity() / 2));
    // Characters written as they are go in runs.
    qsizetype run = 0;
    const auto flush = [&](qsizetype end) {
        if (end > run)
            out += s.sliced(run, end - run);
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
                ++i;
                continue;
            }
            flush(i);
            run = i + 1;
            continue;
        }
        const char* e = nullptr;
        if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF || (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            || (e = escape(c)) != nullptr) {
            flush(i);
            if (e)
                out += QLatin1StringView(e);
            run = i + 1;
        }
    }
    flush(s.size());
}

const char* textEscape(char16_t c)
{
    switch (c) {
    case u'&': return "&amp;";
    case u'<': return "&lt;";
    case u'>': return "&gt;";
    case u'\r': return "&#13;";
    default: return nullptr;
    }
}

const char* attributeEscape(char16_t c)
{
    switch (c) {
    case u'"': return "&quot;";
    case u'\t': return "&#9;";
    case u'\n': return "&#10;";
    default: return textEscape(c);
    }
}

const char* noEscape(char16_t) { return nullptr; }

QString cdataMarkup(const QString& text)
{
    // "]]>" cannot appear inside a section: it is split over two sections.
    QString body;
    appendEscaped(body, text, noEscape);
    body.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
    return QStringLiteral("<![CDATA[") + body + QStringLiteral("]]>");
}

QString commentMarkup(const QString& text)
{
    // "--" cannot appear inside a comment and it cannot end in "-".
    QString body;
    appendEscaped(body, text, noEscape);
    while (body.contains(QStringLiteral("--")))
        body.replace(QStringLiteral("--"), QStringLiteral("- -"));
    if (body.endsWith(u'-'))
        body += u' ';
    return QStringLiteral("<!--") + body + QStringLiteral("-->");
}

QString piMarkup(const QString& target, const QString& data)
{
    QString body;
    appendEscaped(body, data, noEscape);
    body.replace(QStringLiteral("?>"), QStringLiteral("? >"));
    return QStringLiteral("<?") + target + (body.isEmpty() ? QString() : QStringLiteral(" ") + body) + QStringLiteral("?>");
}

} // namespace

bool isValidName(QStringView name)
{
    if (name.isEmpty() || !isNameStart(name[0].unicode()))
        return false;
    for (QChar c : name)
        if (!isNameChar(c.unicode()))
            return false;
    return true;
}

QString escapeText(QStringView text)
{
    QString out;
    appendEscaped(out, text, textEscape);
    return out;
}

QString escapeAttribute(QStringView value)
{
    QString out;
    appendEscaped(out, value, attributeEscape);
    return out;
}

QString carriedText(const QString& text)
{
    // Only controls, surrogates and U+FFFE/U+FFFF can be left out.
    const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u >= 0x20 && (u < 0xD800 || (u >= 0xE000 && u < 0xFFFE));
    });
    if (plain)
        return text;
    QString out;
    appendEscaped(out, text, noEscape);
    return out;
}

QString attributeToXml(const XmlAttribute& attribute)
{
    return attribute.name + QStringLiteral("=\"") + escapeAttribute(attribute.value) + u'"';
}

// ---------------------------------------------------------------------------------------------

XmlNode::XmlNode(NodeKind kind) : m_kind(kind) {}

XmlNode::~XmlNode()
{
    // Deep trees are torn down without recursion.
    std::vector<Ptr> pending = std::move(m_children);
    while (!pending.empty()) {
        Ptr node = std::move(pending.back());
        pending.pop_back();
        for (Ptr& c : node->m_children)
            pending.push_back(std::move(c));
        node->m_children.clear();
    }
}

XmlNode::Ptr XmlNode::createElement(const QString& name)
{
    requireName(name);
    Ptr n(new XmlNode(NodeKind::Element));
    n->m_name = name;
    return n;
}

XmlNode::Ptr XmlNode::createText(const QString& text)
{
    Ptr n(new XmlNode(NodeKind::Text));
    n->m_value = text;
    return n;
}

XmlNode::Ptr XmlNode::createCData(const QString& text)
{
    Ptr n(new XmlNode(NodeKind::CData));
    n->m_value = text;
    return n;
}

XmlNode::Ptr XmlNode::createComment(const QString& text)
{
    Ptr n(new XmlNode(NodeKind::Comment));
    n->m_value = text;
    return n;
}

XmlNode::Ptr XmlNode::createProcessingInstruction(const QString& target, const QString& data)
{
    requireName(target);
    Ptr n(new XmlNode(NodeKind::ProcessingInstruction));
    n->m_name = target;
    n->m_value = data;
    return n;
}

QString XmlNode::name() const
{
    switch (m_kind) {
    case NodeKind::Element:
    case NodeKind::ProcessingInstruction: return m_name;
    case NodeKind::Text: return QStringLiteral("#text");
    case NodeKind::CData: return QStringLiteral("#cdata-section");
    case NodeKind::Comment: return QStringLiteral("#comment");
    case NodeKind::Document: return QStringLiteral("#document");
    }
    return {};
}

bool XmlNode::nameIs(QStringView name) const
{
    return m_kind == NodeKind::Element && ascii::equal(m_name, name);
}

void XmlNode::setValue(const QString& value)
{
    if (m_kind != NodeKind::Element && m_kind != NodeKind::Document)
        m_value = value;
}

XmlNode* XmlNode::ownerRoot()
{
    XmlNode* n = this;
    while (n->m_parent)
        n = n->m_parent;
    return n;
}

qsizetype XmlNode::indexOf(const XmlNode* child) const
{
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i].get() == child)
            return qsizetype(i);
    return -1;
}

XmlNode* XmlNode::nextSibling() const
{
    if (!m_parent)
        return nullptr;
    const qsizetype i = m_parent->indexOf(this);
    return i + 1 < m_parent->childCount() ? m_parent->child(i + 1) : nullptr;
}

XmlNode* XmlNode::previousSibling() const
{
    if (!m_parent)
        return nullptr;
    const qsizetype i = m_parent->indexOf(this);
    return i > 0 ? m_parent->child(i - 1) : nullptr;
}

std::vector<XmlNode*> XmlNode::childElements() const
{
    std::vector<XmlNode*> r;
    for (const Ptr& c : m_children)
        if (c->isElement())
            r.push_back(c.get());
    return r;
}

XmlNode* XmlNode::firstChildElement(QStringView name) const
{
    for (const Ptr& c : m_children)
        if (c->isElement() && c->m_name == name)
            return c.get();
    return nullptr;
}

XmlNode* XmlNode::firstChildElementIgnoreCase(QStringView name) const
{
    for (const Ptr& c : m_children)
        if (c->nameIs(name))
            return c.get();
    return nullptr;
}

std::vector<XmlNode*> XmlNode::childElementsIgnoreCase(QStringView name) const
{
    std::vector<XmlNode*> r;
    for (const Ptr& c : m_children)
        if (c->nameIs(name))
            r.push_back(c.get());
    return r;
}

XmlNode* XmlNode::appendChild(Ptr node)
{
    return insertBefore(std::move(node), nullptr);
}

XmlNode* XmlNode::insertBefore(Ptr node, const XmlNode* before)
{
    if (!node)
        throw EXmlError(QStringLiteral("No node to insert"));
    if (m_kind != NodeKind::Element && m_kind != NodeKind::Document)
        throw EXmlError(QStringLiteral("A %1 node cannot have children").arg(name()));
    if (node->isDocument())
        throw EXmlError(QStringLiteral("A document cannot be inserted into another node"));
    if (m_kind == NodeKind::Document) {
        if (node->isText() || node->isCData())
            throw EXmlError(QStringLiteral("Text cannot stand outside the document element"));
        if (node->isElement()) {
            for (const Ptr& c : m_children)
                if (c->isElement())
                    throw EXmlError(QStringLiteral("A document has only one document element"));
        }
    }
    qsizetype pos = childCount();
    if (before) {
        pos = indexOf(before);
        if (pos < 0)
            throw EXmlError(QStringLiteral("The reference node is not a child of this node"));
    }
    node->m_parent = this;
    XmlNode* raw = node.get();
    m_children.insert(m_children.begin() + pos, std::move(node));
    return raw;
}

XmlNode::Ptr XmlNode::removeChild(const XmlNode* child)
{
    const qsizetype i = indexOf(child);
    if (i < 0)
        return nullptr;
    Ptr p = std::move(m_children[size_t(i)]);
    m_children.erase(m_children.begin() + i);
    p->m_parent = nullptr;
    return p;
}

void XmlNode::clearChildren()
{
    std::vector<Ptr> old = std::move(m_children);
    m_children.clear();
    // destroyed here, without recursion (see the destructor)
}

XmlNode* XmlNode::appendElement(const QString& name) { return appendChild(createElement(name)); }
XmlNode* XmlNode::appendText(const QString& text) { return appendChild(createText(text)); }
XmlNode* XmlNode::appendCData(const QString& text) { return appendChild(createCData(text)); }
XmlNode* XmlNode::appendComment(const QString& text) { return appendChild(createComment(text)); }

const XmlAttribute* XmlNode::findAttribute(QStringView name) const
{
    for (const XmlAttribute& a : m_attributes)
        if (a.name == name)
            return &a;
    return nullptr;
}

bool XmlNode::hasAttribute(QStringView name) const { return findAttribute(name) != nullptr; }

QString XmlNode::getAttribute(QStringView name) const
{
    const XmlAttribute* a = findAttribute(name);
    return a ? a->value : QString();
}

QString XmlNode::getAttributeIgnoreCase(QStringView name) const
{
    for (const XmlAttribute& a : m_attributes)
        if (ascii::equal(a.name, name))
            return a.value;
    return {};
}

void XmlNode::setAttribute(const QString& name, const QString& value)
{
    if (m_kind != NodeKind::Element)
        throw EXmlError(QStringLiteral("Only elements have attributes"));
    for (XmlAttribute& a : m_attributes)
        if (a.name == name) {
            a.value = value;
            return;
        }
    requireName(name);
    m_attributes.push_back({name, value});
}

bool XmlNode::removeAttribute(QStringView name)
{
    for (auto it = m_attributes.begin(); it != m_attributes.end(); ++it)
        if (it->name == name) {
            m_attributes.erase(it);
            return true;
        }
    return false;
}

QString XmlNode::textContent() const
{
    if (m_kind == NodeKind::Text || m_kind == NodeKind::CData || m_kind == NodeKind::Comment
        || m_kind == NodeKind::ProcessingInstruction)
        return m_value;
    // Most elements hold text alone (often one run, whose string is shared as it is).
    QString out;
    bool flat = true;
    for (const Ptr& c : m_children) {
        if (c->isElement()) {
            flat = false;
            break;
        }
        if (c->isText() || c->isCData())
            out += c->m_value;
    }
    if (flat)
        return out;
    out.clear();
    std::vector<const XmlNode*> stack;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        const XmlNode* n = stack.back();
        stack.pop_back();
        if (n->isText() || n->isCData())
            out += n->m_value;
        else if (n->isElement())
            for (auto it = n->m_children.rbegin(); it != n->m_children.rend(); ++it)
                stack.push_back(it->get());
    }
    return out;
}

void XmlNode::setTextContent(const QString& text)
{
    if (m_kind != NodeKind::Element && m_kind != NodeKind::Document) {
        m_value = text;
        return;
    }
    clearChildren();
    if (!text.isEmpty())
        appendText(text);
}

QString XmlNode::toXml() const
{
    QString out;
    // Work items: a node to open, or (node, true) to close an element.
    std::vector<std::pair<const XmlNode*, bool>> stack;
    stack.emplace_back(this, false);
    while (!stack.empty()) {
        auto [n, closing] = stack.back();
        stack.pop_back();
        if (closing) {
            out += u"</";
            out += n->m_name;
            out += u'>';
            continue;
        }
        switch (n->m_kind) {
        case NodeKind::Document:
            for (auto it = n->m_children.rbegin(); it != n->m_children.rend(); ++it)
                stack.emplace_back(it->get(), false);
            break;
        case NodeKind::Element:
            out += u'<';
            out += n->m_name;
            for (const XmlAttribute& a : n->m_attributes) {
                out += u' ';
                out += a.name;
                out += u"=\"";
                appendEscaped(out, a.value, attributeEscape);
                out += u'"';
            }
            if (n->m_children.empty()) {
                out += u"/>";
            } else {
                out += u'>';
                stack.emplace_back(n, true);
                for (auto it = n->m_children.rbegin(); it != n->m_children.rend(); ++it)
                    stack.emplace_back(it->get(), false);
            }
            break;
        case NodeKind::Text: appendEscaped(out, n->m_value, textEscape); break;
        case NodeKind::CData: out += cdataMarkup(n->m_value); break;
        case NodeKind::Comment: out += commentMarkup(n->m_value); break;
        case NodeKind::ProcessingInstruction: out += piMarkup(n->m_name, n->m_value); break;
        }
    }
    return out;
}

XmlNode::Ptr XmlNode::clone() const
{
    auto copyOne = [](const XmlNode* src) {
        Ptr n(src->m_kind == NodeKind::Document ? new XmlDocument() : new XmlNode(src->m_kind));
        n->m_name = src->m_name;
        n->m_value = src->m_value;
        n->m_attributes = src->m_attributes;
        return n;
    };
    Ptr top = copyOne(this);
    if (m_kind == NodeKind::Document) {
        auto* d = static_cast<XmlDocument*>(top.get());
        const auto* s = static_cast<const XmlDocument*>(this);
        d->setVersion(s->version());
        d->setEncoding(s->encoding());
        d->setStandalone(s->standalone());
    }
    std::vector<std::pair<const XmlNode*, XmlNode*>> stack{{this, top.get()}};
    while (!stack.empty()) {
        auto [src, dst] = stack.back();
        stack.pop_back();
        for (const Ptr& c : src->m_children) {
            Ptr copy = copyOne(c.get());
            copy->m_parent = dst;
            XmlNode* raw = copy.get();
            dst->m_children.push_back(std::move(copy));
            stack.emplace_back(c.get(), raw);
        }
    }
    return top;
}

} // namespace rir::xml
