/*
 * Holds a document's top-level nodes and declaration values and writes them as UTF-8 bytes;
 * setDocumentElement swaps in a fresh root at the old root's place, and toBytes joins the
 * generated declaration with each top-level node's toXml.
 */
#include "platform/xmldom/XmlDocument.h"

namespace rir::xml {

XmlDocument::XmlDocument() : XmlNode(NodeKind::Document) {}

XmlDocument::XmlDocument(const QString& rootName) : XmlDocument()
{
    setDocumentElement(rootName);
}

XmlNode* XmlDocument::documentElement() const
{
    for (const Ptr& c : children())
        if (c->isElement())
            return c.get();
    return nullptr;
}

XmlNode* XmlDocument::setDocumentElement(const QString& name)
{
    // createElement runs first, so an invalid name throws while the old root is still in place.
    Ptr fresh = createElement(name);
    if (XmlNode* old = documentElement()) {
        // The new root goes in while the old one is still a child, which the ordinary insert
        // refuses; this insert keeps the old root's position, and dropping removeChild's result
        // frees the old subtree.
        XmlNode* raw = insertBeforeUnchecked(std::move(fresh), old);
        removeChild(old);
        return raw;
    }
    return appendChild(std::move(fresh));
}

XmlNode* XmlDocument::insertBeforeUnchecked(Ptr node, XmlNode* before)
{
    const qsizetype pos = indexOf(before);
    node->m_parent = this;
    XmlNode* raw = node.get();
    m_children.insert(m_children.begin() + pos, std::move(node));
    return raw;
}

QString XmlDocument::declaration() const
{
    QString d = QStringLiteral("<?xml version=\"") + (m_version.isEmpty() ? QStringLiteral("1.0") : m_version)
        + QStringLiteral("\" encoding=\"UTF-8\"");
    if (!m_standalone.isEmpty())
        d += QStringLiteral(" standalone=\"") + m_standalone + u'"';
    return d + QStringLiteral("?>");
}

QByteArray XmlDocument::toBytes() const
{
    QString out = declaration() + u'\n';
    for (const Ptr& c : children()) {
        out += c->toXml();
        out += u'\n';
    }
    return out.toUtf8();
}

std::unique_ptr<XmlDocument> XmlDocument::cloneDocument() const
{
    return std::unique_ptr<XmlDocument>(static_cast<XmlDocument*>(clone().release()));
}

} // namespace rir::xml
