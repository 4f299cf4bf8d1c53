/*
 * Builds, edits and writes a tree of XML nodes in which each node owns its children in order and
 * keeps a plain pointer to its parent, set on insert and cleared on removal. The create functions
 * check names, insertBefore checks which kinds may hold which children before changing anything,
 * and toXml writes a subtree through a TextSink sized first by plainXmlSize, passing values
 * through appendEscaped. Destruction, clone, textContent and toXml bound their recursion with
 * explicit stacks or lists, so a deep tree does not run the stack out.
 */
#include "platform/xmldom/XmlNode.h"

#include "platform/AsciiCase.h"
#include "platform/xmldom/XmlDocument.h"

#include <algorithm>
#include <cstring>

namespace rir::xml {

namespace {

bool isNameStart(char16_t c)
{
    // Every code unit from U+00C0 up counts as a name start, so "été" passes without a table of
    // letters; ASCII digits, '-' and '.' are allowed only after the first character.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':' || c >= 0xC0;
}

bool isNameChar(char16_t c)
{
    // U+00B7 is the only character outside ASCII and below U+00C0 that may follow the first.
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == 0xB7;
}

void requireName(const QString& name)
{
    // Thrown before any node is made or attribute added, so a bad name leaves the tree as it was.
    if (!isValidName(name))
        throw EXmlError(QStringLiteral("\"%1\" is not a valid XML name").arg(name));
}

// Appends to a string through its buffer: room grows by at least half at a time, so a long
// document written piece by piece is not copied again for every piece. finish() gives the
// string its length.
class TextSink {
public:
    // Appends start after whatever the string already holds; until finish() the string's length
    // runs past the written text, so it must not be read before then.
    explicit TextSink(QString& out) : m_out(out), m_size(out.size()) {}
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    void append(QStringView s)
    {
        if (s.isEmpty())
            return;
        std::memcpy(room(s.size()), s.utf16(), size_t(s.size()) * sizeof(char16_t));
        m_size += s.size();
    }
    void append(char16_t c)
    {
        *room(1) = c;
        ++m_size;
    }
    // Each byte is widened to one code unit, which suits the ASCII entity strings the escape
    // functions return.
    void appendLatin1(const char* s)
    {
        const qsizetype n = qsizetype(std::strlen(s));
        char16_t* d = room(n);
        for (qsizetype i = 0; i < n; ++i)
            d[i] = char16_t(uchar(s[i]));
        m_size += n;
    }
    // Makes room for n more characters at once (the text is about to grow by that much).
    void expect(qsizetype n)
    {
        if (m_size + n > m_out.size()) {
            m_out.resize(m_size + n);
            // The buffer can move on every resize, so m_data is taken again each time; a pointer
            // kept from before would be stale.
            m_data = reinterpret_cast<char16_t*>(m_out.data());
        }
    }
    void finish()
    {
        // Trims the unused room, including whatever toXml's estimate reserved beyond the text
        // actually written.
        if (m_size != m_out.size())
            m_out.resize(m_size);
    }

private:
    char16_t* room(qsizetype n)
    {
        if (m_size + n > m_out.size()) {
            // Example: 100 characters held and 10 more wanted gives max(110, 100 + 50 + 16) = 166,
            // so the next several appends need no resize.
            m_out.resize(std::max(m_size + n, m_out.size() + m_out.size() / 2 + 16));
            m_data = reinterpret_cast<char16_t*>(m_out.data());
        }
        return m_data + m_size;
    }

    QString& m_out;
    qsizetype m_size;
    char16_t* m_data = nullptr; // set once the string has grown
};

// Characters below U+0040 an escape may write otherwise or leave out: controls, '"', '&', '<', '>'.
constexpr quint64 markupChars = 0xFFFFFFFFull | (1ull << '"') | (1ull << '&') | (1ull << '<') | (1ull << '>');

// Appends the characters of s that XML can carry, escaping through `escape` (which returns
// nullptr for characters written as they are).
template <typename Escape>
void appendEscaped(TextSink& out, QStringView s, Escape escape)
{
    // Characters written as they are go in runs.
    qsizetype run = 0;
    // Appends the kept characters from the start of the current run up to `end` as one slice.
    const auto flush = [&](qsizetype end) {
        if (end > run)
            out.append(s.sliced(run, end - run));
    };
    const char16_t* const text = s.utf16();
    const qsizetype size = s.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i];
        // Bits 0 to 31 mark every control, so tab, line feed and carriage return also go to the
        // checks below; characters from U+0040 to U+D7FF always stay in the run.
        if (c < 0x40 ? !((markupChars >> c) & 1) : c < 0xD800)
            continue;
        // A high surrogate followed by a low one is a valid pair and stays in the run; one on its
        // own is dropped by flushing before it and restarting the run after it.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < size && QChar::isLowSurrogate(text[i + 1])) {
                ++i;
                continue;
            }
            flush(i);
            run = i + 1;
            continue;
        }
        const char* e = nullptr;
        // Lone low surrogates, U+FFFE, U+FFFF and controls other than tab, line feed and carriage
        // return are dropped without calling escape. Example with textEscape on "a<b": "a" is
        // flushed, "&lt;" appended, the run restarts at "b", and the final flush gives "a&lt;b".
        if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF || (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            || (e = escape(c)) != nullptr) {
            flush(i);
            if (e)
                out.appendLatin1(e);
            run = i + 1;
        }
    }
    flush(size);
}

template <typename Escape>
void appendEscaped(QString& out, QStringView s, Escape escape)
{
    // Wraps the string for one call; finish() trims the sink's extra room before the caller sees
    // the string.
    TextSink sink(out);
    appendEscaped(sink, s, escape);
    sink.finish();
}

// A carriage return becomes a reference so that a parser's line-end normalisation does not turn it
// into a line feed.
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

// Tab and line feed are written as references because attribute-value normalisation would turn
// them into spaces; '"' is escaped since values are written in double quotes.
const char* attributeEscape(char16_t c)
{
    switch (c) {
    case u'"': return "&quot;";
    case u'\t': return "&#9;";
    case u'\n': return "&#10;";
    default: return textEscape(c);
    }
}

// Used where the surrounding markup protects the text: characters XML cannot carry are still
// dropped, but '&' and '<' stay as they are.
const char* noEscape(char16_t) { return nullptr; }

QString cdataMarkup(const QString& text)
{
    // "]]>" cannot appear inside a section: it is split over two sections.
    QString body;
    appendEscaped(body, text, noEscape);
    // Example: "a]]>b" becomes <![CDATA[a]]]]><![CDATA[>b]]>, read back as "a]]" followed by ">b".
    body.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
    return QStringLiteral("<![CDATA[") + body + QStringLiteral("]]>");
}

QString commentMarkup(const QString& text)
{
    // "--" cannot appear inside a comment and it cannot end in "-".
    QString body;
    appendEscaped(body, text, noEscape);
    // One replace pass can leave a pair: "---" becomes "- --", and only the second pass gives "- -
    // -".
    while (body.contains(QStringLiteral("--")))
        body.replace(QStringLiteral("--"), QStringLiteral("- -"));
    // Without the space a trailing '-' would run into the closing marker as "--->".
    if (body.endsWith(u'-'))
        body += u' ';
    return QStringLiteral("<!--") + body + QStringLiteral("-->");
}

QString piMarkup(const QString& target, const QString& data)
{
    QString body;
    appendEscaped(body, data, noEscape);
    body.replace(QStringLiteral("?>"), QStringLiteral("? >"));
    // The space between target and data is written only when there is data; the target is written
    // as it is.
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
    // Such text is returned as it is; tab, line feed and carriage return fail the test above but
    // appendEscaped with noEscape keeps them, so that text comes back equal, only rebuilt.
    if (plain)
        return text;
    QString out;
    appendEscaped(out, text, noEscape);
    return out;
}

QString attributeToXml(const XmlAttribute& attribute)
{
    // The value is escaped for double quotes; the name is written as it is.
    return attribute.name + QStringLiteral("=\"") + escapeAttribute(attribute.value) + u'"';
}


// ---------------------------------------------------------------------------------------------

static_assert(alignof(XmlNode) <= pieces::Alignment && alignof(XmlAttribute) <= pieces::Alignment);

XmlNode::XmlNode(NodeKind kind) : m_kind(kind) {}

XmlNode::~XmlNode()
{
    // Leaves and nodes already emptied by freeSubtrees skip the freeing path.
    if (!m_children.empty())
        freeSubtrees(m_children, 0);
}

void XmlNode::freeSubtrees(NodeList& children, int depth) noexcept
{
    // The levels of a usual document are freed by recursion a few levels deep; below that the
    // nodes go through a list, so that no depth of tree runs the stack out.
    if (depth < MaxFreeRecursion) {
        // Recursion stops after MaxFreeRecursion levels; the call at that limit hands its whole
        // subtree to the list path below.
        for (Ptr& c : children)
            if (!c->m_children.empty())
                freeSubtrees(c->m_children, depth + 1);
        children.clear(); // the children have none left: their destructors do not come back here
        return;
    }
    // The subtree is flattened: each node taken off the list gives its children to the list, so
    // the list rather than the call stack holds the nodes still to free.
    NodeList pending = std::move(children);
    while (!pending.empty()) {
        Ptr node = std::move(pending.back());
        pending.pop_back();
        for (Ptr& c : node->m_children)
            pending.push_back(std::move(c));
        // Clears the moved-from entries so the node's destructor, run at the end of this turn,
        // sees an empty list.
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
    // Text is stored as given; characters XML cannot carry are dropped only when written.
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
    // Only elements and processing instructions return a stored name; the other kinds return fixed
    // names starting with '#', which isValidName rejects, so they never match a real element name.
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

void XmlNode::setValue(const QString& value)
{
    // Elements and documents ignore the call; their text is changed through setTextContent.
    if (m_kind != NodeKind::Element && m_kind != NodeKind::Document)
        m_value = value;
}

qsizetype XmlNode::indexOf(const XmlNode* child) const
{
    // A linear scan by address, so nextSibling and previousSibling cost time in the number of
    // siblings; -1 means the node is not a direct child.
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
    // Exact, case-sensitive comparison; the first match in document order wins.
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
    // All checks run before anything changes, so a throw leaves this node and its children as they
    // were.
    if (!node)
        throw EXmlError(QStringLiteral("No node to insert"));
    if (m_kind != NodeKind::Element && m_kind != NodeKind::Document)
        throw EXmlError(QStringLiteral("A %1 node cannot have children").arg(name()));
    if (node->isDocument())
        throw EXmlError(QStringLiteral("A document cannot be inserted into another node"));
    // A document takes only comments, processing instructions and a single element;
    // setDocumentElement swaps roots through its own insert, which does not check this.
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
    // A null `before` appends; otherwise the node takes the reference node's index and that node
    // and all after it move one place on.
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
    // Returns the owning pointer with its parent cleared, so a caller that drops it frees the
    // subtree; nullptr when `child` is not a direct child.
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
    NodeList old = std::move(m_children);
    m_children.clear();
    // destroyed here, without recursion (see the destructor)
}

void XmlNode::clearContent()
{
    clearChildren();
    // Swapping with a new empty list leaves the node with no attributes; the old list goes with
    // the temporary.
    AttributeList().swap(m_attributes);
}

XmlNode* XmlNode::appendElement(const QString& name) { return appendChild(createElement(name)); }
XmlNode* XmlNode::appendText(const QString& text) { return appendChild(createText(text)); }
XmlNode* XmlNode::appendCData(const QString& text) { return appendChild(createCData(text)); }
XmlNode* XmlNode::appendComment(const QString& text) { return appendChild(createComment(text)); }


QString XmlNode::getAttributeIgnoreCase(QStringView name) const
{
    // The first match under ascii::equal; an empty string when none matches, which reads the same
    // as an empty value.
    for (const XmlAttribute& a : m_attributes)
        if (ascii::equal(a.name, name))
            return a.value;
    return {};
}

void XmlNode::setAttribute(const QString& name, const QString& value)
{
    if (m_kind != NodeKind::Element)
        throw EXmlError(QStringLiteral("Only elements have attributes"));
    // An existing name keeps its place and only its value changes; only a new name goes through
    // requireName, and the comparison is exact, so "ID" and "id" become two attributes.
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
    // Exact name; only the first match is removed and the rest keep their order.
    for (auto it = m_attributes.begin(); it != m_attributes.end(); ++it)
        if (it->name == name) {
            m_attributes.erase(it);
            return true;
        }
    return false;
}

QString XmlNode::textContent() const
{
    // Comments and processing instructions return their own text here, but inside an element they
    // add nothing to its text.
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
    // Reached only when no child is an element; comments and processing instructions among the
    // children were skipped.
    if (flat)
        return out;
    out.clear();
    std::vector<const XmlNode*> stack;
    // Children go on the stack last-first so they come off in document order, a depth-first walk:
    // <a>x<b>y</b>z</a> yields "xyz".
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
    // Leaf kinds take the text as their value; elements and documents lose every child and get one
    // text node, or none for empty text.
    if (m_kind != NodeKind::Element && m_kind != NodeKind::Document) {
        m_value = text;
        return;
    }
    clearChildren();
    if (!text.isEmpty())
        appendText(text);
}

namespace {

// The length of a subtree's XML text when nothing in it needs escaping.
qsizetype plainXmlSize(const XmlNode* top)
{
    qsizetype size = 0;
    std::vector<const XmlNode*> pending;
    pending.reserve(32);
    pending.push_back(top);
    while (!pending.empty()) {
        const XmlNode* n = pending.back();
        pending.pop_back();
        switch (n->kind()) {
        case NodeKind::Element: {
            const qsizetype name = n->name().size();
            // Example: <a x="1"/> counts 1 + 1 + 2 for the tag and 4 + 1 + 1 for the attribute,
            // 10, its exact length; with children, 4 + name covers '>' and the end tag "</a>".
            size += 1 + name + (n->hasChildren() ? 4 + name : 2);
            for (const XmlAttribute& a : n->attributes())
                size += 4 + a.name.size() + a.value.size();
            break;
        }
        case NodeKind::Text: size += n->value().size(); break;
        // 12 is "<![CDATA[" plus "]]>", 7 is "<!--" plus "-->", 5 is "<?", a space and "?>";
        // escaping, dropped characters or a missing space make the true length differ, which the
        // sink grows to cover or finish() trims.
        case NodeKind::CData: size += 12 + n->value().size(); break;
        case NodeKind::Comment: size += 7 + n->value().size(); break;
        case NodeKind::ProcessingInstruction: size += 5 + n->name().size() + n->value().size(); break;
        case NodeKind::Document: break;
        }
        for (const XmlNode::Ptr& c : n->children())
            pending.push_back(c.get());
    }
    return size;
}

} // namespace

QString XmlNode::toXml() const
{
    QString result;
    TextSink out(result);
    // The text is made in one piece (it grows only where characters are escaped).
    out.expect(plainXmlSize(this));
    // Work items: a node to open, or (node, true) to close an element.
    std::vector<std::pair<const XmlNode*, bool>> stack;
    stack.reserve(32);
    // Children are pushed last-first and an element's closing item before them, so its end tag
    // comes after all its content. For <a><b/>t</a>: "<a>" is written and (a, close), t, b pushed;
    // then "<b/>", "t", "</a>".
    stack.emplace_back(this, false);
    while (!stack.empty()) {
        auto [n, closing] = stack.back();
        stack.pop_back();
        if (closing) {
            out.append(u"</");
            out.append(n->m_name);
            out.append(u'>');
            continue;
        }
        switch (n->m_kind) {
        case NodeKind::Document:
            // A document writes its top-level nodes back to back, with no declaration or line
            // feeds; toBytes adds those.
            for (auto it = n->m_children.rbegin(); it != n->m_children.rend(); ++it)
                stack.emplace_back(it->get(), false);
            break;
        case NodeKind::Element:
            out.append(u'<');
            out.append(n->m_name);
            for (const XmlAttribute& a : n->m_attributes) {
                out.append(u' ');
                out.append(a.name);
                out.append(u"=\"");
                appendEscaped(out, a.value, attributeEscape);
                out.append(u'"');
            }
            // An element with no children, even one with attributes, is written self-closing.
            if (n->m_children.empty()) {
                out.append(u"/>");
            } else {
                out.append(u'>');
                stack.emplace_back(n, true);
                for (auto it = n->m_children.rbegin(); it != n->m_children.rend(); ++it)
                    stack.emplace_back(it->get(), false);
            }
            break;
        case NodeKind::Text: appendEscaped(out, n->m_value, textEscape); break;
        // These kinds build their markup in a separate string, then copy it into the sink.
        case NodeKind::CData: out.append(cdataMarkup(n->m_value)); break;
        case NodeKind::Comment: out.append(commentMarkup(n->m_value)); break;
        case NodeKind::ProcessingInstruction: out.append(piMarkup(n->m_name, n->m_value)); break;
        }
    }
    out.finish();
    return result;
}

XmlNode::Ptr XmlNode::clone() const
{
    auto copyOne = [](const XmlNode* src) {
        // A document node is copied as an XmlDocument, so cloneDocument's cast holds; copyOne
        // fills only the base fields, so the declaration values are copied below and
        // parsedTextCharacters starts at 0 in the copy.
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
    // Each popped pair copies all its source's children in order into its copy, so the order in
    // which pairs come off the stack does not change the result.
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
