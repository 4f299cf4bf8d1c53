// XML input of the fuzz targets: a document parsed from the fuzzer's bytes, or none when the
// bytes are not well-formed XML (the parser's error is the expected outcome, not a finding).
#pragma once

#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlParser.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <memory>
#include <vector>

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

// The tree node by node, in a form two trees compare by: kinds, names, values (a null string
// apart from an empty one), attributes in order; a document also its declaration's values and
// the text characters its parse counted.
inline QString fuzzXmlOutline(const rir::xml::XmlNode& root)
{
    using namespace rir::xml;
    auto quoted = [](const QString& s) {
        return s.isNull() ? QStringLiteral("null") : QStringLiteral("%1:%2").arg(s.size()).arg(s);
    };
    QString out;
    if (const auto* doc = dynamic_cast<const XmlDocument*>(&root))
        out += quoted(doc->version()) + u' ' + quoted(doc->encoding()) + u' ' + quoted(doc->standalone()) + u' '
            + QString::number(doc->parsedTextCharacters()) + u'\n';
    struct Item {
        const XmlNode* node;
        int depth;
        const XmlNode* parent;
    };
    std::vector<Item> stack{{&root, 0, root.parent()}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        out += QString(item.depth, u' ') + QString::number(int(item.node->kind())) + u' ' + quoted(item.node->name())
            + u' ' + quoted(item.node->value());
        for (const XmlAttribute& a : item.node->attributes())
            out += u' ' + quoted(a.name) + u'=' + quoted(a.value);
        out += u'\n';
        if (item.node->parent() != item.parent)
            out += QStringLiteral("(wrong parent)\n");
        for (auto it = item.node->children().rbegin(); it != item.node->children().rend(); ++it)
            stack.push_back({it->get(), item.depth + 1, item.node});
    }
    return out;
}
