#include "platform/xmldom/XmlParser.h"

#include <QDir>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <libxml/parser.h>
#include <libxml/hash.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/AsciiCase.h"
#include "platform/xmldom/XmlAttributeCount.h"

namespace rir::xml {

namespace {

// The state of the parse running on this thread; the entity loader and the error handler
// find it here (libxml2 2.9 has no per-parse entity loader).
struct ParseState {
    XmlParser* parser = nullptr;
    xmlParserCtxtPtr ctxt = nullptr;
    QString dtdFolder;
    bool fatal = false;
    QString fatalMessage;
    int fatalLine = 0;
    int fatalColumn = 0;
    QString refusedEntity; // the first external entity refused
    std::unordered_set<xmlEntityPtr> checkedEntities;
    QHash<QByteArray, int> declaredAttributes; // per element name
    std::exception_ptr handlerError;
    void* stream = nullptr; // the streamed parse's builder
    // Streamed parse: errors that let the parse go on wait here until the parse is over (it may
    // start again through libxml2's tree, which reports them itself); needsTree asks for that.
    bool streamed = false;
    bool needsTree = false;
    std::vector<XmlValidationError> heldErrors;
    // A look at a document's DTD alone: nothing is reported, only whether there was anything.
    bool probe = false;
    bool heard = false;
};

thread_local ParseState* t_state = nullptr;

QString fromXmlChars(const xmlChar* s, qsizetype length)
{
    // QString::fromUtf8 drops a leading U+FEFF; here it is a character of the text or name.
    const bool leadingBom = length >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF;
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(s), length);
    if (leadingBom)
        text.prepend(QChar(0xFEFF));
    return text;
}

QString fromXmlChars(const xmlChar* s)
{
    if (!s)
        return {};
    return fromXmlChars(s, qsizetype(std::strlen(reinterpret_cast<const char*>(s))));
}

QString oneLine(const char* message)
{
    QString m = QString::fromUtf8(message ? message : "").trimmed();
    m.replace(u'\n', u' ');
    return m;
}

void stopParse(ParseState* st)
{
    if (st->ctxt)
        xmlStopParser(st->ctxt);
}

QString attributesMessage()
{
    return QStringLiteral("An element has more than %1 attributes").arg(XmlParser::MaxAttributes);
}

// Ends the parse with a fatal error of our own (the first fatal error counts).
void failParse(ParseState* st, void* ctx, const QString& message)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    if (!st->fatal) {
        st->fatal = true;
        st->fatalMessage = message;
        st->fatalLine = ctxt && ctxt->input ? ctxt->input->line : 0;
        st->fatalColumn = ctxt && ctxt->input ? ctxt->input->col : 0;
    }
    if (ctxt)
        xmlStopParser(ctxt);
    stopParse(st);
}

// An entity's text is parsed where it is used: its tags are counted then, once per entity.
xmlEntityPtr boundedGetEntity(void* ctx, const xmlChar* name)
{
    xmlEntityPtr ent = xmlSAX2GetEntity(ctx, name);
    ParseState* st = t_state;
    if (!st || !ent || !ent->content || !st->checkedEntities.insert(ent).second)
        return ent;
    if (crowdedTagLine(reinterpret_cast<const char*>(ent->content), ent->length, XmlParser::MaxAttributes) != 0) {
        failParse(st, ctx, attributesMessage());
        return nullptr;
    }
    return ent;
}

// Attributes declared with defaults are added to each start tag, through the same quadratic check.
void boundedAttributeDecl(void* ctx, const xmlChar* elem, const xmlChar* fullname, int type, int def,
                          const xmlChar* defaultValue, xmlEnumerationPtr tree)
{
    ParseState* st = t_state;
    if (st && elem && ++st->declaredAttributes[QByteArray(reinterpret_cast<const char*>(elem))] > XmlParser::MaxAttributes) {
        xmlFreeEnumeration(tree);
        failParse(st, ctx, attributesMessage());
        return;
    }
    xmlSAX2AttributeDecl(ctx, elem, fullname, type, def, defaultValue, tree);
}

void callHandler(ParseState* st, const std::function<void()>& call)
{
    if (st->probe) {
        st->heard = true;
        return;
    }
    if (st->handlerError)
        return;
    try {
        call();
    } catch (...) {
        // No exception may cross the C parser; it is raised again after the parse.
        st->handlerError = std::current_exception();
        stopParse(st);
    }
}

// Serves the DTD of a document by its base name from the DTD folder; refuses every other
// external entity (general entities in content, files elsewhere, URLs of any scheme).
xmlParserInputPtr safeEntityLoader(const char* url, const char* /*publicId*/, xmlParserCtxtPtr ctxt)
{
    ParseState* st = t_state;
    if (!st || !ctxt)
        return nullptr;
    // libxml2 hands over the identifier resolved as a URI (percent-encoded), or nothing when it
    // could not make a URI of it (a Windows path); the document's own text is used then.
    QString systemId;
    if (url)
        systemId = QUrl::fromPercentEncoding(QByteArray(url));
    else if (ctxt->inSubset == 2 && ctxt->extSubURI)
        systemId = fromXmlChars(ctxt->extSubURI);
    if (ctxt->inSubset == 0) {
        // An external general entity in content: never loaded.
        if (st->refusedEntity.isEmpty())
            st->refusedEntity = systemId.isEmpty() ? QStringLiteral("(no system identifier)") : systemId;
        stopParse(st);
        return nullptr;
    }
    const QString file = XmlParser::dtdFileFor(st->dtdFolder, systemId);
    if (file.isEmpty()) {
        const QString name = QFileInfo(systemId).fileName();
        const QString reason = st->dtdFolder.isEmpty()
            ? QStringLiteral("No DTD folder is configured")
            : QStringLiteral("The file is not in the DTD folder");
        callHandler(st, [&] {
            if (st->parser->OnDtdUnavailable)
                st->parser->OnDtdUnavailable(name, reason);
        });
        return nullptr;
    }
    const QByteArray path = QFile::encodeName(file);
    xmlParserInputPtr input = xmlNewInputFromFile(ctxt, path.constData());
    if (!input) {
        callHandler(st, [&] {
            if (st->parser->OnDtdUnavailable)
                st->parser->OnDtdUnavailable(QFileInfo(file).fileName(), QStringLiteral("The file cannot be read"));
        });
    }
    return input;
}

// An error after which the parse goes on: to the handler now, or once a streamed parse is over.
void reportError(ParseState* st, const QString& message, int line, int column)
{
    if (st->fatal)
        return;
    if (st->probe) {
        st->heard = true;
        return;
    }
    XmlValidationError e;
    e.message = message;
    e.line = line;
    e.column = column;
    e.additionalText = QStringLiteral("line %1, column %2").arg(e.line).arg(e.column);
    if (st->streamed) {
        st->heldErrors.push_back(std::move(e));
        return;
    }
    callHandler(st, [&] {
        if (st->parser->OnValidationError)
            st->parser->OnValidationError(e);
    });
}

void structuredError(void* /*userData*/, xmlErrorPtr error)
{
    ParseState* st = t_state;
    if (!st || !error)
        return;
    if (error->level == XML_ERR_FATAL) {
        if (st->fatal)
            return;
        st->fatal = true;
        st->fatalLine = error->line;
        st->fatalColumn = error->int2;
        if (error->code == XML_ERR_INTERNAL_ERROR && error->message
            && std::string_view(error->message).starts_with("Excessive depth"))
            st->fatalMessage = QStringLiteral("Elements are nested deeper than %1 levels").arg(XmlParser::MaxDepth);
        else if (error->code == XML_ERR_ENTITY_LOOP)
            st->fatalMessage = QStringLiteral("Entity expansion is too large or loops");
        else
            st->fatalMessage = oneLine(error->message);
        return;
    }
    if (error->level != XML_ERR_ERROR)
        return;
    reportError(st, oneLine(error->message), error->line, error->int2);
}

void installLoaderOnce()
{
    // Installed for the whole process and never taken away: no libxml2 parse in this
    // process reads an external entity except through it.
    static const bool installed = [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(safeEntityLoader);
        return true;
    }();
    (void)installed;
}

// A converted string with its 64-bit key and length, as the tables below keep it.
struct KeyedString {
    quint64 key = 0;
    int length = 0;
    bool used = false;
    QString value;

    bool holds(quint64 k, int n) const { return used && key == k && length == n; }
    // The place of a key and length in a table of `slots` places (a power of two).
    static size_t place(quint64 k, int n, size_t slots)
    {
        const quint64 h = (k ^ (quint64(n) << 59)) * 0x9E3779B97F4A7C15ull;
        return size_t(h >> 32) & (slots - 1);
    }
};

// Converted strings by a 64-bit key and a length: open addressing, the table at most half full.
class SharedStrings {
public:
    template <typename Convert>
    const QString& get(quint64 key, int length, Convert&& convert)
    {
        if (m_slots.empty())
            m_slots.resize(16); // small documents (a step's text) stay small
        for (size_t i = slotOf(key, length);; i = (i + 1) & (m_slots.size() - 1)) {
            Slot& slot = m_slots[i];
            if (slot.holds(key, length))
                return slot.value;
            if (!slot.used) {
                if (2 * (m_count + 1) > m_slots.size()) {
                    grow();
                    return get(key, length, convert);
                }
                slot.value = convert();
                slot.key = key;
                slot.length = length;
                slot.used = true;
                ++m_count;
                return slot.value;
            }
        }
    }

private:
    using Slot = KeyedString;

    size_t slotOf(quint64 key, int length) const { return KeyedString::place(key, length, m_slots.size()); }

    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        for (Slot& slot : old) {
            if (!slot.used)
                continue;
            for (size_t i = slotOf(slot.key, slot.length);; i = (i + 1) & (m_slots.size() - 1)) {
                if (!m_slots[i].used) {
                    m_slots[i] = std::move(slot);
                    break;
                }
            }
        }
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

// Short values by their bytes, the last one seen at each of a fixed number of places. The
// values that repeat throughout a document ("0", "1", "int", a blank line) stay and are shared;
// the many that come once (names, small expressions) pass through. A table that grew with the
// document would be bigger than the cache in a large one, every look-up a miss.
class RecentShortValues {
public:
    // Room for about `count` values, at most MaxSlots (small documents, a step's text, stay small).
    explicit RecentShortValues(size_t count)
    {
        size_t slots = 16;
        while (slots < count && slots < MaxSlots)
            slots *= 2;
        m_slots.resize(slots);
    }

    template <typename Convert>
    const QString& get(quint64 key, int length, Convert&& convert)
    {
        KeyedString& slot = m_slots[KeyedString::place(key, length, m_slots.size())];
        if (!slot.holds(key, length)) {
            slot.value = convert();
            slot.key = key;
            slot.length = length;
            slot.used = true;
        }
        return slot.value;
    }

private:
    static constexpr size_t MaxSlots = 2048; // 80 KiB
    std::vector<KeyedString> m_slots;
};

// A parser context for the parse of `st` by `parser`, with the bounded entity and attribute
// declaration handlers; nullptr when out of memory.
xmlParserCtxtPtr newContext(ParseState& st, XmlParser* parser)
{
    st.parser = parser;
    st.dtdFolder = parser->dtdFolder();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        return nullptr;
    st.ctxt = ctxt;
    ctxt->sax->getEntity = boundedGetEntity;
    ctxt->sax->attributeDecl = boundedAttributeDecl;
    return ctxt;
}

// libxml2's read of the bytes with the context of `st`, its errors and entities going through
// `st` while it runs.
xmlDocPtr readThroughLibxml(ParseState& st, const QByteArray& bytes, int options)
{
    xmlStructuredErrorFunc oldHandler = xmlStructuredError;
    void* oldContext = xmlStructuredErrorContext;
    xmlSetStructuredErrorFunc(nullptr, structuredError);
    t_state = &st;
    xmlDocPtr doc = xmlCtxtReadMemory(st.ctxt, bytes.constData(), int(bytes.size()), nullptr, nullptr, options);
    t_state = nullptr;
    xmlSetStructuredErrorFunc(oldContext, oldHandler);
    return doc;
}

QString depthMessage()
{
    return QStringLiteral("Elements are nested deeper than %1 levels").arg(XmlParser::MaxDepth);
}

} // namespace

// Builds our tree from libxml2's, without recursion.
class XmlParser::TreeBuilder {
public:
    static void readDeclaration(xmlDocPtr src, XmlDocument& dst)
    {
        dst.setVersion(fromXmlChars(src->version));
        dst.setEncoding(fromXmlChars(src->encoding));
        if (src->standalone == 1)
            dst.setStandalone(QStringLiteral("yes"));
        else if (src->standalone == 0)
            dst.setStandalone(QStringLiteral("no"));
    }

    static void build(xmlDocPtr src, XmlDocument& dst)
    {
        // Names, and short or blank texts, are kept once in the parse's dictionary; each such
        // string is converted once and the nodes share it.
        std::unordered_map<const xmlChar*, QString> shared;
        auto text = [&](const xmlChar* s) -> QString {
            if (!s || !src->dict || !xmlDictOwns(src->dict, s))
                return fromXmlChars(s);
            auto [it, added] = shared.try_emplace(s);
            if (added)
                it->second = fromXmlChars(s);
            return it->second;
        };
        auto qualified = [&](const xmlChar* name, xmlNsPtr ns) -> QString {
            if (ns && ns->prefix)
                return text(ns->prefix) + u':' + text(name);
            return text(name);
        };
        readDeclaration(src, dst);

        struct Item {
            xmlNodePtr first;
            XmlNode* parent;
            int depth;
        };
        std::vector<Item> stack{{src->children, &dst, 0}};
        while (!stack.empty()) {
            Item item = stack.back();
            stack.pop_back();
            for (xmlNodePtr n = item.first; n; n = n->next) {
                XmlNode::Ptr node;
                switch (n->type) {
                case XML_ELEMENT_NODE: {
                    if (item.depth + 1 > XmlParser::MaxDepth)
                        throw EXmlParseError(depthMessage(), int(xmlGetLineNo(n)), 0);
                    node.reset(new XmlNode(NodeKind::Element));
                    node->m_name = qualified(n->name, n->ns);
                    for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next) {
                        const QString an = ns->prefix ? QStringLiteral("xmlns:") + fromXmlChars(ns->prefix)
                                                      : QStringLiteral("xmlns");
                        node->m_attributes.push_back({an, fromXmlChars(ns->href)});
                    }
                    for (xmlAttrPtr a = n->properties; a; a = a->next) {
                        if (a->children && !a->children->next && a->children->type == XML_TEXT_NODE) {
                            // One text child: its text is the value.
                            node->m_attributes.push_back({qualified(a->name, a->ns), text(a->children->content)});
                            continue;
                        }
                        xmlChar* v = xmlNodeListGetString(src, a->children, 1);
                        node->m_attributes.push_back({qualified(a->name, a->ns), fromXmlChars(v)});
                        xmlFree(v);
                    }
                    break;
                }
                case XML_TEXT_NODE:
                    node.reset(new XmlNode(NodeKind::Text));
                    node->m_value = text(n->content);
                    dst.m_parsedTextCharacters += node->m_value.size();
                    break;
                case XML_CDATA_SECTION_NODE:
                    node.reset(new XmlNode(NodeKind::CData));
                    node->m_value = fromXmlChars(n->content);
                    dst.m_parsedTextCharacters += node->m_value.size();
                    break;
                case XML_COMMENT_NODE:
                    node.reset(new XmlNode(NodeKind::Comment));
                    node->m_value = fromXmlChars(n->content);
                    break;
                case XML_PI_NODE:
                    node.reset(new XmlNode(NodeKind::ProcessingInstruction));
                    node->m_name = text(n->name);
                    node->m_value = fromXmlChars(n->content);
                    break;
                default:
                    // Document type, references to undeclared entities (already reported),
                    // and other nodes are not part of our tree.
                    break;
                }
                if (!node)
                    continue;
                node->m_parent = item.parent;
                XmlNode* raw = node.get();
                item.parent->m_children.push_back(std::move(node));
                if (n->type == XML_ELEMENT_NODE && n->children)
                    stack.push_back({n->children, raw, item.depth + 1});
            }
        }
    }
};

// Builds our tree from the parser's events, for documents without a document type declaration
// (one with a DTD, or nested too deep, is read again through libxml2's tree). It gives the tree
// TreeBuilder gives: adjacent character runs make one text node, adjacent CDATA sections one
// CDATA node, names carry their prefix, namespace declarations come first among the attributes.
class XmlParser::StreamBuilder {
public:
    // `bytes`: the size of the document, which sizes the table of short values ahead (documents
    // hold about one distinct short value per 128 bytes).
    StreamBuilder(xmlParserCtxtPtr ctxt, XmlDocument& document, qsizetype bytes)
        : m_ctxt(ctxt), m_document(document), m_short(size_t(bytes / 128))
    {
    }

    static void install(xmlSAXHandler& sax)
    {
        sax.startElementNs = startElement;
        sax.endElementNs = endElement;
        sax.characters = characters;
        sax.ignorableWhitespace = characters;
        sax.cdataBlock = cdataBlock;
        sax.comment = comment;
        sax.processingInstruction = processingInstruction;
        sax.reference = reference;
        sax.internalSubset = internalSubset;
    }

    // Hands the top-level nodes to the document once the whole document is read.
    void finish()
    {
        flushText();
        m_document.m_children.reserve(m_nodes.size());
        for (XmlNode::Ptr& n : m_nodes)
            m_document.m_children.push_back(std::move(n));
        m_nodes.clear();
    }

private:
    struct Open {
        XmlNode* element;
        size_t firstChild; // index in m_nodes
    };

    // Runs one event; nothing may cross the C parser, so a failure stops the parse and is raised
    // again after it.
    template <typename F>
    static void guarded(F&& f)
    {
        ParseState* st = t_state;
        if (!st || !st->stream || st->handlerError)
            return;
        try {
            f(*static_cast<StreamBuilder*>(st->stream));
        } catch (...) {
            st->handlerError = std::current_exception();
            stopParse(st);
        }
    }

    static void startElement(void*, const xmlChar* localname, const xmlChar* prefix, const xmlChar*, int nbNamespaces,
                             const xmlChar** namespaces, int nbAttributes, int, const xmlChar** attributes)
    {
        guarded([&](StreamBuilder& b) { b.start(localname, prefix, nbNamespaces, namespaces, nbAttributes, attributes); });
    }
    static void endElement(void*, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        guarded([](StreamBuilder& b) { b.end(); });
    }
    static void characters(void*, const xmlChar* ch, int len)
    {
        guarded([&](StreamBuilder& b) {
            // Text outside the document element is not kept (and not well-formed).
            if (b.m_open.empty())
                return;
            b.m_text.append(reinterpret_cast<const char*>(ch), size_t(len));
            b.m_hasText = true;
        });
    }
    static void cdataBlock(void*, const xmlChar* value, int len)
    {
        guarded([&](StreamBuilder& b) { b.cdata(value, len); });
    }
    static void comment(void*, const xmlChar* value)
    {
        guarded([&](StreamBuilder& b) {
            b.flushText();
            XmlNode::Ptr node(new XmlNode(NodeKind::Comment));
            node->m_value = fromXmlChars(value);
            b.add(std::move(node));
        });
    }
    static void processingInstruction(void*, const xmlChar* target, const xmlChar* data)
    {
        guarded([&](StreamBuilder& b) {
            b.flushText();
            XmlNode::Ptr node(new XmlNode(NodeKind::ProcessingInstruction));
            node->m_name = b.name(target);
            node->m_value = fromXmlChars(data);
            b.add(std::move(node));
        });
    }
    // A reference left in place is not part of our tree, but the texts either side stay apart.
    static void reference(void*, const xmlChar*)
    {
        guarded([](StreamBuilder& b) { b.flushText(); });
    }
    // A document type declaration: the document is read again through libxml2's tree.
    static void internalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        guarded([](StreamBuilder& b) { b.readThroughTree(); });
    }

    void readThroughTree()
    {
        t_state->needsTree = true;
        stopParse(t_state);
    }

    XmlNode* parentNode() const { return m_open.empty() ? static_cast<XmlNode*>(&m_document) : m_open.back().element; }

    XmlNode* add(XmlNode::Ptr node)
    {
        node->m_parent = parentNode();
        XmlNode* raw = node.get();
        m_nodes.push_back(std::move(node));
        return raw;
    }

    void start(const xmlChar* localname, const xmlChar* prefix, int nbNamespaces, const xmlChar** namespaces,
               int nbAttributes, const xmlChar** attributes)
    {
        flushText();
        if (m_open.size() + 1 > size_t(XmlParser::MaxDepth)) {
            readThroughTree();
            return;
        }
        if (m_ctxt->validate) {
            // Nothing to validate against: said once, at the document element, as libxml2 says it.
            m_ctxt->validate = 0;
            m_ctxt->valid = 0;
            const xmlParserInputPtr in = m_ctxt->input;
            reportError(t_state, QStringLiteral("Validation failed: no DTD found !"), in ? in->line : 0, in ? in->col : 0);
        }
        XmlNode::Ptr node(new XmlNode(NodeKind::Element));
        node->m_name = qualifiedName(prefix, localname);
        node->m_attributes.reserve(size_t(nbNamespaces) + size_t(nbAttributes));
        for (int i = 0; i < nbNamespaces; ++i) {
            const xmlChar* nsPrefix = namespaces[2 * i];
            const xmlChar* uri = namespaces[2 * i + 1];
            node->m_attributes.push_back(
                {nsPrefix ? QStringLiteral("xmlns:") + fromXmlChars(nsPrefix) : QStringLiteral("xmlns"), fromXmlChars(uri)});
        }
        for (int i = 0; i < nbAttributes; ++i) {
            const xmlChar* const* a = attributes + 5 * i; // local name, prefix, URI, value, value end
            node->m_attributes.push_back(XmlAttribute{qualifiedName(a[1], a[0]), text(a[3], int(a[4] - a[3]))});
        }
        XmlNode* raw = add(std::move(node));
        m_open.push_back({raw, m_nodes.size()});
    }

    void end()
    {
        flushText();
        if (m_open.empty())
            return;
        const Open open = m_open.back();
        m_open.pop_back();
        if (open.firstChild == m_nodes.size())
            return; // no children
        const auto first = m_nodes.begin() + std::ptrdiff_t(open.firstChild);
        open.element->m_children.assign(std::make_move_iterator(first), std::make_move_iterator(m_nodes.end()));
        m_nodes.erase(first, m_nodes.end());
    }

    void cdata(const xmlChar* value, int len)
    {
        if (m_open.empty())
            return;
        flushText();
        // A section right after another one continues it.
        const QString section = fromXmlChars(value, len);
        m_document.m_parsedTextCharacters += section.size();
        if (m_nodes.size() > m_open.back().firstChild && m_nodes.back()->m_kind == NodeKind::CData) {
            m_nodes.back()->m_value += section;
            return;
        }
        XmlNode::Ptr node(new XmlNode(NodeKind::CData));
        node->m_value = section;
        add(std::move(node));
    }

    void flushText()
    {
        if (!m_hasText)
            return;
        m_hasText = false;
        XmlNode::Ptr node(new XmlNode(NodeKind::Text));
        node->m_value = text(reinterpret_cast<const xmlChar*>(m_text.data()), int(m_text.size()));
        m_document.m_parsedTextCharacters += node->m_value.size();
        m_text.clear();
        add(std::move(node));
    }

    // A string the parse's dictionary holds, converted once and shared.
    const QString& shared(const xmlChar* interned)
    {
        // Names repeat element after element: the last string seen at each of a few places
        // answers most of them.
        Recent& recent = m_recent[recentSlot(interned)];
        if (recent.interned != interned) {
            recent.value = m_shared.get(quintptr(interned), 0, [&] { return fromXmlChars(interned); });
            recent.interned = interned;
        }
        return recent.value;
    }

    // The dictionary packs its strings: names a few bytes apart get slots far apart.
    static size_t recentSlot(const xmlChar* interned)
    {
        return size_t((quint64(quintptr(interned)) * 0x9E3779B97F4A7C15ull) >> 32) & (RecentSlots - 1);
    }

    QString name(const xmlChar* s)
    {
        // Only strings of the dictionary are kept, and no other string shares their address
        // while the parse runs.
        if (s && m_ctxt->dict) {
            const Recent& recent = m_recent[recentSlot(s)];
            if (recent.interned == s)
                return recent.value;
            if (xmlDictOwns(m_ctxt->dict, s) == 1)
                return shared(s);
        }
        return fromXmlChars(s);
    }

    QString qualifiedName(const xmlChar* prefix, const xmlChar* localname)
    {
        if (!prefix)
            return name(localname);
        if (m_ctxt->dict)
            if (const xmlChar* q = xmlDictQLookup(m_ctxt->dict, prefix, localname))
                return shared(q);
        return name(prefix) + u':' + name(localname);
    }

    // Short values and runs of blanks repeat throughout a document: they are converted once.
    QString text(const xmlChar* s, int len)
    {
        if (len <= 8) {
            quint64 key = 0;
            std::memcpy(&key, s, size_t(len));
            return m_short.get(key, len, [&] { return fromXmlChars(s, len); });
        }
        if (len < 64 && m_ctxt->dict) {
            bool blank = true;
            for (int i = 0; i < len && blank; ++i)
                blank = s[i] == ' ' || s[i] == '\n' || s[i] == '\t' || s[i] == '\r';
            if (blank)
                if (const xmlChar* interned = xmlDictLookup(m_ctxt->dict, s, len))
                    return shared(interned);
        }
        return fromXmlChars(s, len);
    }

    xmlParserCtxtPtr m_ctxt;
    XmlDocument& m_document;
    // The children of the open elements so far, in document order; an element's children move
    // into it when it ends.
    std::vector<XmlNode::Ptr> m_nodes;
    std::vector<Open> m_open;
    std::string m_text; // character runs not yet made a text node
    bool m_hasText = false;
    SharedStrings m_shared; // by the dictionary's pointer
    struct Recent {
        const xmlChar* interned = nullptr;
        QString value;
    };
    static constexpr size_t RecentSlots = 128; // a power of two
    static_assert((RecentSlots & (RecentSlots - 1)) == 0);
    Recent m_recent[RecentSlots]; // by the dictionary's pointer
    RecentShortValues m_short; // values of up to 8 bytes, by their bytes
};

XmlParser::XmlParser() = default;

QString XmlParser::dtdFileFor(const QString& folder, const QString& systemId)
{
    if (folder.isEmpty() || systemId.isEmpty())
        return {};
    // Only the last segment counts, whatever separators or scheme the identifier has.
    QString base = systemId;
    const qsizetype cut = std::max(base.lastIndexOf(u'/'), base.lastIndexOf(u'\\'));
    if (cut >= 0)
        base = base.mid(cut + 1);
    if (base.isEmpty() || base == QStringLiteral(".") || base == QStringLiteral("..")
        || !base.endsWith(QStringLiteral(".dtd"), Qt::CaseInsensitive))
        return {};
    for (QChar c : base)
        if (c.unicode() < 0x20 || c == u':' || c == u'?' || c == u'#' || c == u'%')
            return {};
    const QFileInfo info(QDir(folder), base);
    if (!info.exists() || !info.isFile())
        return {};
    return info.absoluteFilePath();
}

std::unique_ptr<XmlDocument> XmlParser::parseBytes(const QByteArray& bytes)
{
    XmlParser p;
    return p.parse(bytes);
}

std::unique_ptr<XmlDocument> XmlParser::parse(const QByteArray& bytes)
{
    if (bytes.size() > m_maxInputSize)
        throw EXmlParseError(QStringLiteral("The XML document is larger than %1 bytes").arg(m_maxInputSize), 0, 0);
    if (t_state)
        throw EXmlError(QStringLiteral("An XML parse is already running"));
    installLoaderOnce();
    if (const int line = crowdedTagLineInDocument(bytes, MaxAttributes))
        throw EXmlParseError(QStringLiteral("%1 (line %2)").arg(attributesMessage()).arg(line), line, 0);
    if (m_plainReader && !m_throughLibxmlTree && !m_validate)
        if (auto doc = readPlain(bytes, [this](const QByteArray& prologue) { return dtdLeavesTreeAlone(prologue); }))
            return doc;
    if (!m_throughLibxmlTree)
        if (auto doc = parseOnce(bytes, true))
            return doc;
    return parseOnce(bytes, false);
}

bool XmlParser::dtdLeavesTreeAlone(const QByteArray& prologue)
{
    // libxml2 reads the prologue with an element after it, as it reads the whole document.
    ParseState st;
    st.probe = true;
    xmlParserCtxtPtr ctxt = newContext(st, this);
    if (!ctxt)
        return false;
    const QByteArray bytes = prologue + "<x/>";
    xmlDocPtr doc = readThroughLibxml(st, bytes, parseOptions());
    const bool quiet = ctxt->wellFormed && !st.fatal && !st.heard && st.refusedEntity.isEmpty() && !st.handlerError
        && !ctxt->attsDefault && !ctxt->attsSpecial;
    xmlFreeParserCtxt(ctxt);
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> guard(doc, xmlFreeDoc);
    if (!doc || !quiet)
        return false;
    for (xmlDtdPtr dtd : {doc->intSubset, doc->extSubset}) {
        if (!dtd)
            continue;
        for (void* table : {dtd->entities, dtd->pentities, dtd->attributes})
            if (table && xmlHashSize(static_cast<xmlHashTablePtr>(table)) > 0)
                return false;
    }
    // The declaration ends where the reader found its end: the element comes right after it.
    xmlNodePtr last = doc->children;
    while (last && last->next)
        last = last->next;
    return last && last->type == XML_ELEMENT_NODE && last->prev && last->prev->type == XML_DTD_NODE;
}

int XmlParser::parseOptions() const
{
    // Entities are expanded (internal ones and those of the served DTD); libxml2's limits
    // stay in force (no XML_PARSE_HUGE), so expansion bombs and deep nesting fail the parse.
    int options = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOWARNING;
    if (!m_dtdFolder.isEmpty())
        options |= XML_PARSE_DTDLOAD;
    if (m_validate)
        options |= XML_PARSE_DTDLOAD | XML_PARSE_DTDVALID;
    return options;
}

std::unique_ptr<XmlDocument> XmlParser::parseOnce(const QByteArray& bytes, bool streamed)
{
    ParseState st;
    st.streamed = streamed;
    xmlParserCtxtPtr ctxt = newContext(st, this);
    if (!ctxt)
        throw EXmlParseError(QStringLiteral("Out of memory"), 0, 0);
    auto result = std::make_unique<XmlDocument>();
    std::optional<StreamBuilder> stream;
    if (streamed) {
        stream.emplace(ctxt, *result, bytes.size());
        StreamBuilder::install(*ctxt->sax);
        st.stream = &*stream;
    }

    const int options = parseOptions();
    xmlDocPtr doc = readThroughLibxml(st, bytes, options);
    const bool wellFormed = ctxt->wellFormed;
    xmlFreeParserCtxt(ctxt);

    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> guard(doc, xmlFreeDoc);
    if (st.needsTree)
        return nullptr;
    if (st.handlerError)
        std::rethrow_exception(st.handlerError);
    // A streamed parse passes on the errors it went on after, in order, as the parse through the
    // tree does while it runs.
    for (const XmlValidationError& e : st.heldErrors) {
        if (OnValidationError)
            OnValidationError(e);
    }
    if (!st.refusedEntity.isEmpty())
        throw EXmlParseError(QStringLiteral("External entity refused: %1").arg(st.refusedEntity), st.fatalLine,
                             st.fatalColumn);
    if (st.fatal)
        throw EXmlParseError(QStringLiteral("%1 (line %2, column %3)").arg(st.fatalMessage).arg(st.fatalLine).arg(st.fatalColumn),
                             st.fatalLine, st.fatalColumn);
    if (!doc || !wellFormed)
        throw EXmlParseError(QStringLiteral("The XML document is not well-formed"), 0, 0);

    if (streamed) {
        stream->finish();
        TreeBuilder::readDeclaration(doc, *result);
    } else {
        TreeBuilder::build(doc, *result);
    }
    return result;
}

} // namespace rir::xml
