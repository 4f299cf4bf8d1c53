// XML input of the fuzz targets: a document parsed from the fuzzer's bytes, or none when the
// bytes are not well-formed XML (the parser's error is the expected outcome, not a finding).
#pragma once

#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlParser.h"

#include <QByteArray>

#include <exception>
#include <memory>

inline std::unique_ptr<rir::xml::XmlDocument> fuzzParseXml(const QByteArray& bytes)
{
    try {
        rir::xml::XmlParser parser;
        return parser.parse(bytes);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The document in the bytes after the first one, which the caller reads as flags.
inline std::unique_ptr<rir::xml::XmlDocument> fuzzParseXmlAfterFlags(const uint8_t* data, size_t size)
{
    if (size < 1)
        return nullptr;
    return fuzzParseXml(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
}
