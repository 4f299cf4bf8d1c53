// The XML document tree used for problem documents, review data, figures and every other
// XML the system reads or writes. Parsing is in XmlParser.h, the document in XmlDocument.h.
//
// A node has a kind, a name and a value:
//   Element                name = tag name (with prefix when it has one), attributes, children
//   Text, CData, Comment   name = "#text" / "#cdata-section" / "#comment", value = the text
//   ProcessingInstruction  name = target, value = data
//   Document               name = "#document", children = the top-level nodes
// Children are owned by their parent; parent() goes back up. Attribute order is kept.
#pragma once

#include <QString>
#include <QStringView>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/SmallPieces.h"

namespace rir::xml {

enum class NodeKind { Document, Element, Text, CData, Comment, ProcessingInstruction };

struct XmlAttribute {
    QString name;
    QString value;
};

// Raised for a name that is not an XML name, or a tree operation that would break the tree.
RIR_DECLARE_EXCEPTION(EXmlError, Exception)

class XmlNode {
public:
    using Ptr = std::unique_ptr<XmlNode>;
    // A document holds many small nodes and lists: they are made of pieces of blocks.
    using NodeList = std::vector<Ptr, pieces::Allocator<Ptr>>;
    using AttributeList = std::vector<XmlAttribute, pieces::Allocator<XmlAttribute>>;

    // Factories; element and target names must be XML names (else EXmlError).
    static Ptr createElement(const QString& name);
    static Ptr createText(const QString& text);
    static Ptr createCData(const QString& text);
    static Ptr createComment(const QString& text);
    static Ptr createProcessingInstruction(const QString& target, const QString& data);

    virtual ~XmlNode();
    XmlNode(const XmlNode&) = delete;
    static void* operator new(std::size_t size) { return pieces::allocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { pieces::release(p, size); }
    XmlNode& operator=(const XmlNode&) = delete;

    NodeKind kind() const { return m_kind; }
    bool isElement() const { return m_kind == NodeKind::Element; }
    bool isText() const { return m_kind == NodeKind::Text; }
    bool isCData() const { return m_kind == NodeKind::CData; }
    bool isComment() const { return m_kind == NodeKind::Comment; }
    bool isProcessingInstruction() const { return m_kind == NodeKind::ProcessingInstruction; }
    bool isDocument() const { return m_kind == NodeKind::Document; }

    // Element tag name, PI target, or "#text", "#cdata-section", "#comment", "#document".
    QString name() const;
    // An element's tag name or a PI's target without a copy; empty for the other kinds.
    QStringView tagName() const { return m_name; }
    // Tag name equals the given one, ASCII letters compared in any case.
    bool nameIs(QStringView name) const { return m_kind == NodeKind::Element && ascii::equal(m_name, name); }
    template <std::size_t N>
    bool nameIs(const char16_t (&literal)[N]) const { return nameIs(QStringView(literal, qsizetype(N - 1))); }
    // Text of text, CDATA and comment nodes; data of a processing instruction; empty otherwise.
    const QString& value() const { return m_value; }
    void setValue(const QString& value);

    XmlNode* parent() const { return m_parent; }

    // ---- children ----
    const NodeList& children() const { return m_children; }
    qsizetype childCount() const { return qsizetype(m_children.size()); }
    bool hasChildren() const { return !m_children.empty(); }
    XmlNode* child(qsizetype i) const { return m_children.at(size_t(i)).get(); }
    XmlNode* firstChild() const { return m_children.empty() ? nullptr : m_children.front().get(); }
    XmlNode* lastChild() const { return m_children.empty() ? nullptr : m_children.back().get(); }
    qsizetype indexOf(const XmlNode* child) const; // -1 when not a child
    XmlNode* nextSibling() const;
    XmlNode* previousSibling() const;

    // Child elements only, in order.
    std::vector<XmlNode*> childElements() const;
    // The first child element of the name (exact), or nullptr.
    XmlNode* firstChildElement(QStringView name) const;
    // The first child element of the name with ASCII letters in any case, or nullptr.
    XmlNode* firstChildElementIgnoreCase(QStringView name) const;
    // Every child element of the name, ASCII letters in any case.
    std::vector<XmlNode*> childElementsIgnoreCase(QStringView name) const;

    // Appends (or inserts before `before`, nullptr = append) a node without a parent; returns it.
    XmlNode* appendChild(Ptr node);
    XmlNode* insertBefore(Ptr node, const XmlNode* before);
    // Detaches a child and hands it to the caller (nullptr when not a child).
    Ptr removeChild(const XmlNode* child);
    void clearChildren();
    // Frees the children and the attributes: what is left is the node, its kind and name.
    void clearContent();

    // Shortcuts that create and append.
    XmlNode* appendElement(const QString& name);
    XmlNode* appendText(const QString& text);
    XmlNode* appendCData(const QString& text);
    XmlNode* appendComment(const QString& text);

    // ---- attributes (elements only; other kinds have none) ----
    const AttributeList& attributes() const { return m_attributes; }
    // Readers ask for attributes by the thousand: these look them up inline.
    bool hasAttribute(QStringView name) const { return findAttribute(name) != nullptr; }
    // The attribute's value; empty when absent.
    QString getAttribute(QStringView name) const
    {
        const XmlAttribute* a = findAttribute(name);
        return a ? a->value : QString();
    }
    // As getAttribute, the name's ASCII letters compared in any case.
    QString getAttributeIgnoreCase(QStringView name) const;
    const XmlAttribute* findAttribute(QStringView name) const
    {
        // Names of other lengths are passed over without comparing their characters.
        for (const XmlAttribute& a : m_attributes)
            if (a.name.size() == name.size()
                && std::memcmp(a.name.constData(), name.data(), size_t(name.size()) * sizeof(QChar)) == 0)
                return &a;
        return nullptr;
    }
    // The same with a literal name, whose length is known where it is written.
    template <std::size_t N>
    QString getAttribute(const char16_t (&literal)[N]) const { return getAttribute(QStringView(literal, qsizetype(N - 1))); }
    template <std::size_t N>
    const XmlAttribute* findAttribute(const char16_t (&literal)[N]) const
    {
        return findAttribute(QStringView(literal, qsizetype(N - 1)));
    }
    template <std::size_t N>
    bool hasAttribute(const char16_t (&literal)[N]) const { return findAttribute(literal) != nullptr; }
    // Replaces the value in place when present, else appends the attribute (order kept).
    void setAttribute(const QString& name, const QString& value);
    // True when the attribute was there.
    bool removeAttribute(QStringView name);

    // ---- content ----
    // Text and CDATA descendants concatenated in document order (a text-like node: its value).
    QString textContent() const;
    // Replaces all children with one text node (none when the text is empty).
    void setTextContent(const QString& text);

    // The node as XML text: an element with its whole subtree (no declaration); a text node
    // escaped; a comment, CDATA section or processing instruction in its markup.
    // A document: its top-level nodes one after the other.
    QString toXml() const;

    // A deep copy without parent.
    Ptr clone() const;

protected:
    explicit XmlNode(NodeKind kind);

private:
    friend class XmlDocument;
    friend class XmlParser;
    static constexpr int MaxFreeRecursion = 32;
    // Frees the nodes below `children` and then the children (the list is left empty).
    static void freeSubtrees(NodeList& children, int depth) noexcept;
    NodeKind m_kind;
    QString m_name;  // element name or PI target
    QString m_value;
    XmlNode* m_parent = nullptr;
    NodeList m_children;
    AttributeList m_attributes;
};

// True for an XML 1.0 name (letters, digits, '_', ':', '-', '.', not starting with a digit, '-' or '.').
bool isValidName(QStringView name);

// Escaping for writing: text escapes '&', '<', '>' and a carriage return (as "&#13;");
// an attribute value also '"', tab, line feed and carriage return as character references.
// Characters XML cannot carry (controls other than tab, line feed and carriage return,
// unpaired surrogates, U+FFFE, U+FFFF) are left out.
QString escapeText(QStringView text);
QString escapeAttribute(QStringView value);
// The text with only the characters the writer keeps (the same string when it has no other).
QString carriedText(const QString& text);
// A CDATA section is written as it is (a "]]>" inside is split over two sections); a reader
// turns the carriage returns inside it into line feeds, so text with them belongs in text nodes.
// name="value" as written inside a start tag.
QString attributeToXml(const XmlAttribute& attribute);

} // namespace rir::xml
