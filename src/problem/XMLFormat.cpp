/*
 * Writes a DOM document as text whose line breaks and indentation for each element come from the
 * rule whose tag name matches it, ignoring ASCII case. WriteDocument walks the tree depth first
 * with an explicit stack and asks FindRule for each element and Breaks for the newlines and spaces
 * around its tags. m_pendingBreaks carries how many newlines were just written after a tag, so
 * that the breaks wanted before the next tag count them instead of adding more. The text is built
 * whole, then CRLF-converted and written once as UTF-8.
 */
#include "problem/XMLFormat.h"

#include "platform/AsciiCase.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"

#include <QBuffer>
#include <QIODevice>

namespace rir {

// ---------------------------------------------------------------- TXMLFormatRule

TXMLFormatRule::TXMLFormatRule(const QString& tagName, bool indentContents, int breakBeforeStart, int breakAfterStart,
                               int breakBeforeEnd, int breakAfterEnd)
    : IndentContents(indentContents), LineBreakBeforeStart(breakBeforeStart), LineBreakAfterStart(breakAfterStart),
      LineBreakBeforeEnd(breakBeforeEnd), LineBreakAfterEnd(breakAfterEnd), m_tagName(tagName)
{
}

void TXMLFormatRule::SetTagName(const QString& name)
{
    if (name == m_tagName)
        return;
    m_tagName = name;
    // The flag is raised only by an actual change of name, and ClearChanged lowers it.
    m_changed = true;
}

QString TXMLFormatRule::DisplayName(const QString& defaultName) const
{
    return m_tagName.isEmpty() ? defaultName : m_tagName;
}

void TXMLFormatRule::Assign(const TXMLFormatRule& source)
{
    if (&source == this)
        return;
    SetTagName(source.m_tagName);
    IndentContents = source.IndentContents;
    LineBreakBeforeStart = source.LineBreakBeforeStart;
    LineBreakAfterStart = source.LineBreakAfterStart;
    LineBreakBeforeEnd = source.LineBreakBeforeEnd;
    LineBreakAfterEnd = source.LineBreakAfterEnd;
}

// ---------------------------------------------------------------- TXMLFormat

TXMLFormat::TXMLFormat() = default;
TXMLFormat::~TXMLFormat() = default;

TXMLFormatRule& TXMLFormat::AddRule(const TXMLFormatRule& rule)
{
    m_rules.push_back(rule);
    return m_rules.back();
}

std::unique_ptr<TXMLFormat> TXMLFormat::CreateReviewDataFormat()
{
    auto format = std::make_unique<TXMLFormat>();
    format->Indent = 2;
    format->IndentType = xfSpace;
    format->RightMargin = 0;
    format->AddRule(TXMLFormatRule(QStringLiteral("kvxreviewdata"), true, 0, 1, 1, 0));
    format->AddRule(TXMLFormatRule(QStringLiteral("data"), true, 1, 1, 1, 1));
    return format;
}

const TXMLFormatRule* TXMLFormat::FindRule(const QString& name)
{
    // Matches are cached by lower-case name as indices rather than pointers, which a growing
    // vector would move; names with no rule are not cached and scan every rule each time.
    const QString key = ascii::toLower(name);
    auto it = m_lookup.constFind(key);
    if (it != m_lookup.constEnd())
        return &m_rules[size_t(it.value())];
    for (size_t i = 0; i < m_rules.size(); ++i) {
        if (ascii::equal(m_rules[i].TagName(), name)) {
            m_lookup.insert(key, int(i));
            return &m_rules[i];
        }
    }
    return nullptr;
}

void TXMLFormat::Breaks(QString& out, int n, int level, bool indent) const
{
    // Newlines already written after the previous tag count toward n: after a "data" end tag (one
    // break after) pending is 1, so the next "data" start (one break before) adds no newline, only
    // its indentation.
    for (int i = m_pendingBreaks; i < n; ++i)
        out += u'\n';
    // Indentation deeper than the widest a line may start with stays at that width.
    constexpr qsizetype MaxIndent = 255;
    // Indentation follows only breaks asked for with indent set, at level times Indent spaces:
    // level 2 with Indent 2 gives 4 spaces, capped at 255.
    if (indent && n > 0 && level > 0 && Indent > 0)
        out += QString(std::min(MaxIndent, qsizetype(level) * Indent), u' ');
}

void TXMLFormat::WriteDocument(QIODevice& stream, TDomDocument& document)
{
    // Rules may have been added or edited since the last write, so the lookup cache starts empty.
    m_lookup.clear();
    const QString savedEncoding = document.encoding();
    // The document's encoding is restored on every exit from the method, an exception included.
    struct RestoreEncoding {
        TDomDocument& doc;
        QString value;
        ~RestoreEncoding() { doc.setEncoding(value); }
    } restore{document, savedEncoding};
    document.setEncoding(QStringLiteral("UTF-8"));

    QString out = QStringLiteral("<?xml version=\"")
        + (document.version().isEmpty() ? QStringLiteral("1.0") : document.version()) + u'"';
    if (!document.encoding().isEmpty())
        out += QStringLiteral(" encoding=\"") + document.encoding() + u'"';
    if (!document.standalone().isEmpty())
        out += QStringLiteral(" standalone=\"") + document.standalone() + u'"';
    out += QStringLiteral("?>\n");
    m_pendingBreaks = 0;

    // The walk keeps its own stack, so that deep documents need no deep recursion. An entry
    // either opens a node at a level or closes an element.
    struct Work {
        const xml::XmlNode* node;
        int level;
        bool closing;
        const TXMLFormatRule* rule;
    };
    std::vector<Work> stack;
    // Children are pushed in reverse so that the first child pops first.
    for (auto it = document.children().rbegin(); it != document.children().rend(); ++it)
        stack.push_back({it->get(), 0, false, nullptr});
    while (!stack.empty()) {
        const Work w = stack.back();
        stack.pop_back();
        const xml::XmlNode& node = *w.node;
        if (w.closing) {
            if (w.rule)
                Breaks(out, w.rule->LineBreakBeforeEnd, w.level, true);
            out += QStringLiteral("</") + node.name() + u'>';
            m_pendingBreaks = 0;
            if (w.rule) {
                Breaks(out, w.rule->LineBreakAfterEnd, w.level, false);
                m_pendingBreaks = w.rule->LineBreakAfterEnd;
            }
            continue;
        }
        // Nodes other than elements are written as they serialise themselves and end any run of
        // pending breaks.
        if (!node.isElement()) {
            m_pendingBreaks = 0;
            out += node.toXml();
            continue;
        }
        const TXMLFormatRule* rule = FindRule(node.name());
        if (rule)
            Breaks(out, rule->LineBreakBeforeStart, w.level, true);
        out += u'<';
        out += node.name();
        for (const xml::XmlAttribute& a : node.attributes()) {
            out += u' ';
            out += xml::attributeToXml(a);
        }
        // An element without children is written as an empty tag, then gets the breaks of both its
        // start and its end tag.
        if (!node.hasChildren())
            out += u'/';
        out += u'>';
        m_pendingBreaks = 0;
        if (rule) {
            Breaks(out, rule->LineBreakAfterStart, w.level, false);
            m_pendingBreaks = rule->LineBreakAfterStart;
        }
        if (node.hasChildren()) {
            // Children of a rule that indents go one level deeper, and children of an element
            // without such a rule start again at level 0.
            const int childLevel = rule && rule->IndentContents ? w.level + 1 : 0;
            // The closing entry sits below the children on the stack, so the end tag is written
            // after all of them.
            stack.push_back({&node, w.level, true, rule});
            for (auto it = node.children().rbegin(); it != node.children().rend(); ++it)
                stack.push_back({it->get(), childLevel, false, nullptr});
        } else if (rule) {
            Breaks(out, rule->LineBreakAfterEnd, w.level, false);
            m_pendingBreaks = rule->LineBreakAfterEnd;
        }
    }

    // Every newline, including any inside node text, becomes CRLF before encoding.
    out.replace(u'\n', QStringLiteral("\r\n"));
    const QByteArray bytes = out.toUtf8();
    // A short write raises an Exception carrying the device's error text.
    if (stream.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Error writing the XML document: %1").arg(stream.errorString()));
}

QByteArray TXMLFormat::WriteDocumentToBytes(TDomDocument& document)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteDocument(buffer, document);
    return bytes;
}

} // namespace rir
