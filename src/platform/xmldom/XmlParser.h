// Reads XML bytes into an XmlDocument, safely:
// - no entity ever reaches the network or a local file: the only external thing read is a DTD,
//   and only by the base name of its system identifier from the configured DTD folder;
// - entity expansion is bounded (expansion bombs fail the parse), nesting depth is bounded,
//   the input size is bounded, and so are the attributes of an element (counted before the
//   parser reads them: its duplicate check is quadratic in their number);
// - not well-formed input raises EXmlParseError with the parser's message, line and column;
// - validity errors against the DTD (when validating) go to OnValidationError and the parse
//   goes on.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include "platform/xmldom/XmlDocument.h"

namespace rir::xml {

class EXmlParseError : public Exception {
public:
    EXmlParseError(QString message, int line, int column)
        : Exception(std::move(message)), m_line(line), m_column(column) {}
    // 1-based; 0 when unknown.
    int line() const { return m_line; }
    int column() const { return m_column; }

private:
    int m_line;
    int m_column;
};

// One validity error (or non-fatal parser error) of a parse that goes on.
struct XmlValidationError {
    QString message;        // the parser's message, one line
    QString additionalText; // where it happened: "line L, column C"
    int line = 0;
    int column = 0;
};

class XmlParser {
public:
    // Deepest element nesting accepted; deeper documents fail with a clear message.
    static constexpr int MaxDepth = 256;
    // Most attributes one element may have, or declare in the DTD; far above any real document.
    static constexpr int MaxAttributes = 4096;
    static constexpr qsizetype DefaultMaxInputSize = 64 * 1024 * 1024;

    XmlParser();

    // The folder the DTD of a document is served from. Empty: no DTD is ever read.
    void setDtdFolder(const QString& folder) { m_dtdFolder = folder; }
    QString dtdFolder() const { return m_dtdFolder; }
    // Validate against the DTD (loaded from the DTD folder). Off by default.
    void setValidate(bool on) { m_validate = on; }
    bool validate() const { return m_validate; }
    void setMaxInputSize(qsizetype bytes) { m_maxInputSize = bytes; }
    // A document without a document type declaration is built straight from the parser's
    // events; one with a DTD goes through libxml2's own tree (which entity expansion and
    // validation need). On: every document goes through libxml2's tree. Both give the same tree,
    // errors and reports.
    void setThroughLibxmlTree(bool on) { m_throughLibxmlTree = on; }
    // A plain document (UTF-8, no document type declaration, no namespaces, only the predefined
    // entities and character references) is read by a reader of our own, which gives the tree
    // libxml2 gives; anything else, and any error, goes to libxml2 from the start. Off: every
    // document goes to libxml2.
    void setPlainReader(bool on) { m_plainReader = on; }

    // The plain reader alone: the document, or nullptr when it leaves the bytes to libxml2
    // (not plain, or not well-formed, or with a document type declaration). It checks neither
    // the input size nor crowded tags.
    static std::unique_ptr<XmlDocument> readPlain(const QByteArray& bytes);

    // Called for each validity error; the parse goes on. Unset: validity errors are dropped.
    std::function<void(const XmlValidationError&)> OnValidationError;
    // Called when the document names a DTD that cannot be served (file name, reason); the parse
    // goes on without it.
    std::function<void(const QString& fileName, const QString& reason)> OnDtdUnavailable;

    // Parses a whole document. Raises EXmlParseError.
    std::unique_ptr<XmlDocument> parse(const QByteArray& bytes);

    // A parse with no DTD folder, no validation and no handlers.
    static std::unique_ptr<XmlDocument> parseBytes(const QByteArray& bytes);

    // The file the DTD folder serves for a system identifier: its base name inside the folder,
    // when that is a regular file ending in ".dtd"; empty otherwise.
    static QString dtdFileFor(const QString& folder, const QString& systemId);

private:
    // Given the document up to the end of its document type declaration: true when libxml2
    // reads it without a word (no error, no DTD it cannot serve) and with a DTD that changes
    // nothing of the tree after it (no entities, no attribute declarations).
    using DtdCheck = std::function<bool(const QByteArray& prologue)>;
    // The plain reader, which reads a document with a document type declaration too when the
    // check passes it (without a check it leaves such a document to libxml2).
    static std::unique_ptr<XmlDocument> readPlain(const QByteArray& bytes, const DtdCheck& dtdCheck);
    bool dtdLeavesTreeAlone(const QByteArray& prologue);
    int parseOptions() const;

    class TreeBuilder;
    class StreamBuilder;
    class PlainReader;

    // The parse through libxml2's tree, or (streamed) through the builder fed by the parser's
    // events; the streamed parse gives nullptr when the document has a DTD.
    std::unique_ptr<XmlDocument> parseOnce(const QByteArray& bytes, bool streamed);

    QString m_dtdFolder;
    bool m_validate = false;
    qsizetype m_maxInputSize = DefaultMaxInputSize;
    bool m_throughLibxmlTree = false;
    bool m_plainReader = true;
};

} // namespace rir::xml
