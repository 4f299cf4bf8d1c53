// A tree of the rich-text XML reader written out with everything its readers look at: names,
// attributes, levels, 8-bit and Unicode texts and the CDATA mark. Two trees read alike exactly
// when their dumps are equal.
#pragma once

#include "platform/xmldom/XmlNode.h"
#include "richtext/XMLTree.h"

#include <QString>

#include <memory>

namespace rttest {

inline void dumpTag(const rir::TXMLTag& tag, QString& out)
{
    out += QStringLiteral("<%1 level=%2").arg(tag.Name).arg(tag.Level);
    for (int i = 0; i < tag.Attrs.Count(); ++i)
        out += QStringLiteral(" [%1]=[%2]").arg(tag.Attrs.Get(i)->Name, tag.Attrs.Get(i)->Value);
    out += QStringLiteral(" text=[%1] wide=[%2]%3%4>").arg(tag.Text, tag.WideText, tag.IsCData ? QStringLiteral(" cdata") : QString(),
                                                           tag.IsUnicode ? QStringLiteral(" unicode") : QString());
    for (int i = 0; i < tag.Children.Count(); ++i) {
        const rir::TXMLTag* child = tag.Children.Get(i);
        if (child->Parent != &tag)
            out += QStringLiteral("(wrong parent)");
        dumpTag(*child, out);
    }
    out += u'/';
}

inline QString dumpTree(const rir::TXMLTree& tree)
{
    QString out = QStringLiteral("tree level=%1 text=[%2] encoding=[%3]").arg(tree.Level).arg(tree.Text, tree.Encoding);
    for (int i = 0; i < tree.Children.Count(); ++i)
        dumpTag(*tree.Children.Get(i), out);
    return out;
}

// A tree for rich-text XML, as its readers make one.
inline std::unique_ptr<rir::TXMLTree> newRichTextTree()
{
    auto tree = std::make_unique<rir::TXMLTree>(QStringLiteral("UTF-8"));
    tree->UnicodeTags << QStringLiteral("utext");
    return tree;
}

// The element read with its document element shallow, the document's item tags read one by one
// into one tag (as the rich-text reader takes them) and copied back under the document's tag;
// nullptr when the element is left to its text.
inline std::unique_ptr<rir::TXMLTree> readShallow(const rir::xml::XmlNode& element)
{
    std::unique_ptr<rir::TXMLTree> tree = newRichTextTree();
    const rir::xml::XmlNode* shallow = nullptr;
    if (!tree->LoadFromElement(element, u"document", shallow))
        return nullptr;
    if (!shallow)
        return tree;
    rir::TXMLTag* document = tree->Children.Get(0)->Children.Find(u"document");
    if (!document || document->Children.Count() != 0)
        return nullptr;
    rir::TXMLTag item(QString(), document, tree.get());
    for (const auto& child : shallow->children())
        if (child->isElement()) {
            tree->ReadChildTag(*child, item);
            document->Children.Append(item.Clone(document, tree.get()));
        }
    return tree;
}

} // namespace rttest
