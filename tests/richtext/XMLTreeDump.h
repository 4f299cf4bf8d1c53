// A tree of the rich-text XML reader written out with everything its readers look at: names,
// attributes, levels, 8-bit and Unicode texts and the CDATA mark. Two trees read alike exactly
// when their dumps are equal.
#pragma once

#include "richtext/XMLTree.h"

#include <QString>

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

} // namespace rttest
