/*
 * Splits a string into tokens, one per NextToken call. The order of tries is: a number, the group
 * separator of the number options, a variable after a tilde when the host gives a test, the
 * longest function name from the list, and otherwise one character of plain text. SetText must
 * come first, and it resets the position. TokenText and Value describe only the latest token and
 * are cleared by the next call.
 */
#include "equation/KvEqTextParser.h"

#include "platform/AsciiCase.h"

namespace rir {

QString TextKindName(TKvEqTextKind kind)
{
    switch (kind) {
    case tkNone: return QStringLiteral("none");
    case tkText: return QStringLiteral("text");
    case tkInteger: return QStringLiteral("integer");
    case tkFloat: return QStringLiteral("float");
    case tkFunction: return QStringLiteral("function");
    case tkComma: return QStringLiteral("comma");
    case tkVariable: return QStringLiteral("variable");
    }
    // A value outside the enumeration also reads as "none".
    return QStringLiteral("none");
}

void TKvEqTextParser::SetText(const QString& s)
{
    m_text = s;
    m_position = 0;
    m_tokenText.clear();
    m_value = 0;
}

TKvEqTextKind TKvEqTextParser::NextToken()
{
    m_tokenText.clear();
    m_value = 0;
    if (!HasMore())
        return tkNone;
    const QChar c = m_text[m_position];
    TKvEqTextKind kind;
    // Numbers are tried before the separator, so a separator inside a number is read as part of
    // that number.
    if (StartsNumber(c)) {
        kind = ScanNumberToken();
    } else if (HasGroupSeparator() && c == GroupSeparator()) {
        m_tokenText = c;
        ++m_position;
        kind = tkComma;
    } else if (c == u'~' && VariableTest) {
        kind = ScanVariable();
    } else {
        kind = ScanFunctionName();
    }
    // Whenever no scanner takes the input, the current character is consumed as one text token.
    if (kind == tkNone) {
        m_tokenText = c;
        ++m_position;
        kind = tkText;
    }
    return kind;
}

TKvEqTextKind TKvEqTextParser::ScanNumberToken()
{
    Number number;
    if (!ScanNumber(m_text, m_position, number))
        return tkNone;
    m_tokenText = number.Text;
    m_value = number.Value;
    return number.Float ? tkFloat : tkInteger;
}

TKvEqTextKind TKvEqTextParser::ScanFunctionName()
{
    if (!m_functionList)
        return tkNone;
    const QStringView rest = QStringView(m_text).mid(m_position);
    // Only names longer than the best so far are tried, so the longest match wins and, among equal
    // lengths, the earlier name in the list. "e" or "i" in another letter case matches no
    // function.
    qsizetype best = 0;
    for (const QString& name : *m_functionList) {
        const qsizetype n = name.size();
        if (n == 0 || n <= best || n > rest.size())
            continue;
        const QStringView head = rest.left(n);
        // The constants "e" and "i" match only in their own letter case.
        const bool exact = name == u"e" || name == u"i";
        if (exact ? head == name : ascii::equal(head, name))
            best = n;
    }
    if (best == 0)
        return tkNone;
    // A lone "e" or "i" is the constant; inside a word ("Area", "time") it is a letter of
    // the word and stays text.
    if (best == 1 && (rest[0] == u'e' || rest[0] == u'i')) {
        const auto isLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
        const bool before = m_position > 0 && isLetter(m_text[m_position - 1]);
        const bool after = rest.size() > 1 && isLetter(rest[1]);
        if (before || after)
            return tkNone;
    }
    m_tokenText = rest.left(best).toString();
    m_position += best;
    return tkFunction;
}

TKvEqTextKind TKvEqTextParser::ScanVariable()
{
    const qsizetype tilde = m_position;
    const qsizetype start = tilde + 1;
    int count = 0;
    // The host gets the 1-based position just after the tilde, so start + 1. Its count must fit in
    // the text that is left. The token includes the tilde: "~ab+" with count 2 gives "~ab", and
    // the position moves to the "+".
    if (VariableTest && VariableTest(VariableSender, m_text, int(start + 1), count) && count >= 0
        && count <= m_text.size() - start) {
        m_tokenText = m_text.mid(tilde, 1 + count);
        m_position = start + count;
        return tkVariable;
    }
    // The tilde is put back, so the fallback in NextToken emits it as plain text.
    m_position = tilde;
    return tkNone;
}

} // namespace rir
