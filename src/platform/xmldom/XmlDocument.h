// An XML document: the top-level nodes (at most one element, the document element, plus
// comments and processing instructions) and the declaration's version, encoding and standalone.
#pragma once

#include <QByteArray>

#include "platform/xmldom/XmlNode.h"

namespace rir::xml {

class XmlDocument : public XmlNode {
public:
    XmlDocument();
    // A new document whose document element has the given name.
    explicit XmlDocument(const QString& rootName);

    // The top-level element, or nullptr.
    XmlNode* documentElement() const;
    // Replaces the document element (keeping other top-level nodes) with a new empty one.
    XmlNode* setDocumentElement(const QString& name);

    // The declaration's values as parsed (empty when absent); written by toBytes().
    QString version() const { return m_version; }
    void setVersion(const QString& v) { m_version = v; }
    QString encoding() const { return m_encoding; }
    void setEncoding(const QString& e) { m_encoding = e; }
    // "yes", "no" or empty (not given).
    QString standalone() const { return m_standalone; }
    void setStandalone(const QString& s) { m_standalone = s; }

    // The declaration as written: <?xml version="1.0" encoding="UTF-8"?> (standalone when set).
    // The text is always written in UTF-8, so the encoding written is "UTF-8".
    QString declaration() const;
    // The whole document as UTF-8 bytes: the declaration, a line feed, then the top-level nodes
    // each followed by a line feed.
    QByteArray toBytes() const;

    std::unique_ptr<XmlDocument> cloneDocument() const;

    // The characters (UTF-16 code units) of the text nodes and CDATA sections the parse put in
    // the document, counted while it read them; later changes to the tree are not counted.
    qint64 parsedTextCharacters() const { return m_parsedTextCharacters; }

private:
    friend class XmlParser;

    XmlNode* insertBeforeUnchecked(Ptr node, XmlNode* before);

    QString m_version;
    QString m_encoding;
    QString m_standalone;
    qint64 m_parsedTextCharacters = 0;
};

} // namespace rir::xml
