#include "platform/xmldom/XmlParser.h"

#include <QDir>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <exception>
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
};

thread_local ParseState* t_state = nullptr;

QString fromXmlChars(const xmlChar* s)
{
    if (!s)
        return {};
    // QString::fromUtf8 drops a leading U+FEFF; here it is a character of the text or name.
    const bool leadingBom = s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF;
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(s));
    if (leadingBom)
        text.prepend(QChar(0xFEFF));
    return text;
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
    if (error->level != XML_ERR_ERROR || st->fatal)
        return;
    XmlValidationError e;
    e.message = oneLine(error->message);
    e.line = error->line;
    e.column = error->int2;
    e.additionalText = QStringLiteral("line %1, column %2").arg(e.line).arg(e.column);
    callHandler(st, [&] {
        if (st->parser->OnValidationError)
            st->parser->OnValidationError(e);
    });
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

QString depthMessage()
{
    return QStringLiteral("Elements are nested deeper than %1 levels").arg(XmlParser::MaxDepth);
}

} // namespace

// Builds our tree from libxml2's, without recursion.
class XmlParser::TreeBuilder {
public:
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
        dst.setVersion(fromXmlChars(src->version));
        dst.setEncoding(fromXmlChars(src->encoding));
        if (src->standalone == 1)
            dst.setStandalone(QStringLiteral("yes"));
        else if (src->standalone == 0)
            dst.setStandalone(QStringLiteral("no"));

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
                    break;
                case XML_CDATA_SECTION_NODE:
                    node.reset(new XmlNode(NodeKind::CData));
                    node->m_value = fromXmlChars(n->content);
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

    ParseState st;
    st.parser = this;
    st.dtdFolder = m_dtdFolder;

    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        throw EXmlParseError(QStringLiteral("Out of memory"), 0, 0);
    st.ctxt = ctxt;
    ctxt->sax->getEntity = boundedGetEntity;
    ctxt->sax->attributeDecl = boundedAttributeDecl;

    // Entities are expanded (internal ones and those of the served DTD); libxml2's limits
    // stay in force (no XML_PARSE_HUGE), so expansion bombs and deep nesting fail the parse.
    int options = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOWARNING;
    if (!m_dtdFolder.isEmpty())
        options |= XML_PARSE_DTDLOAD;
    if (m_validate)
        options |= XML_PARSE_DTDLOAD | XML_PARSE_DTDVALID;

    xmlStructuredErrorFunc oldHandler = xmlStructuredError;
    void* oldContext = xmlStructuredErrorContext;
    xmlSetStructuredErrorFunc(nullptr, structuredError);
    t_state = &st;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.constData(), int(bytes.size()), nullptr, nullptr, options);
    t_state = nullptr;
    xmlSetStructuredErrorFunc(oldContext, oldHandler);
    const bool wellFormed = ctxt->wellFormed;
    xmlFreeParserCtxt(ctxt);

    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> guard(doc, xmlFreeDoc);
    if (st.handlerError)
        std::rethrow_exception(st.handlerError);
    if (!st.refusedEntity.isEmpty())
        throw EXmlParseError(QStringLiteral("External entity refused: %1").arg(st.refusedEntity), st.fatalLine,
                             st.fatalColumn);
    if (st.fatal)
        throw EXmlParseError(QStringLiteral("%1 (line %2, column %3)").arg(st.fatalMessage).arg(st.fatalLine).arg(st.fatalColumn),
                             st.fatalLine, st.fatalColumn);
    if (!doc || !wellFormed)
        throw EXmlParseError(QStringLiteral("The XML document is not well-formed"), 0, 0);

    auto result = std::make_unique<XmlDocument>();
    TreeBuilder::build(doc, *result);
    return result;
}

} // namespace rir::xml
