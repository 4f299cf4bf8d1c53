// TXMLFormat writes a DOM document as UTF-8 text whose line breaks and indentation follow
// per-tag rules: for each ruled element, how many line breaks go before and after its start
// and end tags and whether its children are indented one level deeper. Review data are
// written through one, so that each object's data element stands on lines of its own.
#pragma once

#include "problem/RIRDom.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class QIODevice;

namespace rir {

enum TXMLFormatIndent { xfSpace, xfTab };

class TXMLFormatRule {
public:
    TXMLFormatRule() = default;
    TXMLFormatRule(const QString& tagName, bool indentContents, int breakBeforeStart, int breakAfterStart,
                   int breakBeforeEnd, int breakAfterEnd);

    const QString& TagName() const { return m_tagName; }
    // A different name is stored and marks the rule changed.
    void SetTagName(const QString& name);
    // The name shown for the rule in a list: its tag name, or the given default when empty.
    QString DisplayName(const QString& defaultName = QStringLiteral("TXMLFormatRule")) const;
    bool Changed() const { return m_changed; }
    void ClearChanged() { m_changed = false; }

    bool IndentContents = false;
    int LineBreakBeforeStart = 0;
    int LineBreakAfterStart = 0;
    int LineBreakBeforeEnd = 0;
    int LineBreakAfterEnd = 0;

    // Copies the tag name and the five settings.
    void Assign(const TXMLFormatRule& source);

private:
    QString m_tagName;
    bool m_changed = false;
};

class TXMLFormat {
public:
    TXMLFormat();
    ~TXMLFormat();
    TXMLFormat(const TXMLFormat&) = delete;
    TXMLFormat& operator=(const TXMLFormat&) = delete;

    // Spaces per indentation level.
    int Indent = 2;
    // Accepted for compatibility; indentation is always written with spaces.
    TXMLFormatIndent IndentType = xfSpace;
    // Kept as a setting; no line is ever wrapped.
    int RightMargin = 0;

    std::vector<TXMLFormatRule>& Rules() { return m_rules; }
    const std::vector<TXMLFormatRule>& Rules() const { return m_rules; }
    TXMLFormatRule& AddRule(const TXMLFormatRule& rule);
    // Copies the rules of another list.
    void SetRules(const std::vector<TXMLFormatRule>& rules) { m_rules = rules; }

    // Writes the whole document: the declaration, then every top-level node.
    void WriteDocument(QIODevice& stream, TDomDocument& document);
    QByteArray WriteDocumentToBytes(TDomDocument& document);

    // The writer the problem panel attaches for review data: indent 2, spaces, no margin,
    // "kvxreviewdata" indenting its contents with one break after its start tag and one
    // before its end tag, and "data" indenting its contents with one break around each tag.
    static std::unique_ptr<TXMLFormat> CreateReviewDataFormat();

private:
    const TXMLFormatRule* FindRule(const QString& name);
    void Breaks(QString& out, int n, int level, bool indent) const;

    std::vector<TXMLFormatRule> m_rules;
    QHash<QString, int> m_lookup; // ASCII lower-case tag name -> rule index
    int m_pendingBreaks = 0;
};

} // namespace rir
