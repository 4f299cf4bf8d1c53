#include "equation/KvEqTextParser.h"

#include "platform/AsciiCase.h"
#include "platform/NumberText.h"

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
    return QStringLiteral("none");
}

QChar CurrencyChar(TKvEqCurrency currency)
{
    switch (currency) {
    case ecDollar: return QChar(u'$');
    case ecPound: return QChar(0x00A3);
    case ecEuro: return QChar(0x20AC);
    case ecYen: return QChar(0x00A5);
    }
    return QChar(u'$');
}

namespace {
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
} // namespace

bool TextToNumber(const QString& text, double& value, TKvEqCurrency currency, int flags)
{
    TKvEqTextParser p;
    p.AllowCommaNumbers = flags & ttnAllowComma;
    p.AllowCurrency = flags & ttnAllowCurrency;
    p.AllowMinus = flags & ttnAllowMinus;
    p.AllowNegParens = flags & ttnAllowNegParens;
    p.SIComma = flags & ttnSIComma;
    p.DecimalComma = flags & ttnDecimalComma;
    p.AllowLeadingPoint = flags & ttnAllowLeadingPoint;
    p.Currency = currency;
    p.GroupChar = QChar(u' ');
    p.SetText(text);
    value = 0;
    if (!p.HasMore())
        return false;
    const TKvEqTextKind kind = p.NextToken();
    if ((kind == tkInteger || kind == tkFloat) && !p.HasMore()) {
        value = p.Value();
        return true;
    }
    return false;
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
    if (isDigit(c) || (c == u'.' && AllowLeadingPoint) || (c == CurrencyChar(Currency) && AllowCurrency)
        || (c == u'-' && AllowMinus) || ((c == u'(' || c == u')') && AllowNegParens)) {
        kind = ScanNumber();
    } else if (HasGroupSeparator() && c == GroupSeparator()) {
        m_tokenText = c;
        ++m_position;
        kind = tkComma;
    } else if (c == u'~' && VariableTest) {
        kind = ScanVariable();
    } else {
        kind = ScanFunctionName();
    }
    if (kind == tkNone) {
        m_tokenText = c;
        ++m_position;
        kind = tkText;
    }
    return kind;
}

TKvEqTextKind TKvEqTextParser::ScanNumber()
{
    const QChar dec = DecimalSeparator();
    const QChar grp = GroupSeparator();
    const QChar cur = CurrencyChar(Currency);
    const bool groups = HasGroupSeparator();
    QString token, numeric;
    bool currencySeen = false, digitSeen = false, decimalSeen = false, inGroup = false, groupSeen = false;
    bool negative = false;
    int depth = 0;
    const qsizetype len = m_text.size();
    while (m_position < len) {
        const QChar c = m_text[m_position];
        if (c == cur && AllowCurrency && !currencySeen && !inGroup) {
            token += c;
            currencySeen = true;
            ++m_position;
        } else if (groups && c == grp) {
            if (!(AllowCommaNumbers && !decimalSeen && digitSeen))
                break;
            if (!groupSeen && numeric.size() > 3)
                break;
            if (m_position + 3 >= len || !isDigit(m_text[m_position + 1]) || !isDigit(m_text[m_position + 2])
                || !isDigit(m_text[m_position + 3]))
                break;
            token += m_text.mid(m_position, 4);
            numeric += m_text.mid(m_position + 1, 3);
            m_position += 4;
            inGroup = true;
            groupSeen = true;
        } else if (c == dec) {
            if (decimalSeen)
                break;
            token += c;
            numeric += c;
            decimalSeen = true;
            inGroup = false;
            ++m_position;
        } else if (isDigit(c)) {
            if (inGroup)
                break;
            token += c;
            numeric += c;
            digitSeen = true;
            ++m_position;
        } else if (c == u')' && AllowNegParens) {
            if (depth != 1)
                break;
            token += c;
            depth = 2;
            ++m_position;
            break;
        } else if (inGroup) {
            break;
        } else if (c == u'-' && AllowMinus) {
            if (negative || digitSeen || decimalSeen || depth > 0)
                break;
            token += c;
            negative = true;
            ++m_position;
        } else if (c == u'(' && AllowNegParens) {
            if (depth > 0 || negative || digitSeen || decimalSeen)
                break;
            token += c;
            depth = 1;
            ++m_position;
        } else {
            break;
        }
    }
    if (token.isEmpty())
        return tkNone;
    m_tokenText = token;
    // The numeric text holds digits and the decimal separator; a decimal comma reads as a point.
    if (DecimalComma)
        numeric.replace(u',', u'.');
    if (const auto v = numtext::parseDouble(numeric)) {
        m_value = *v;
        if (negative || depth == 2)
            m_value = -m_value;
    }
    return decimalSeen ? tkFloat : tkInteger;
}

TKvEqTextKind TKvEqTextParser::ScanFunctionName()
{
    if (!m_functionList)
        return tkNone;
    const QStringView rest = QStringView(m_text).mid(m_position);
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
    m_tokenText = rest.left(best).toString();
    m_position += best;
    return tkFunction;
}

TKvEqTextKind TKvEqTextParser::ScanVariable()
{
    const qsizetype tilde = m_position;
    const qsizetype start = tilde + 1;
    int count = 0;
    if (VariableTest && VariableTest(VariableSender, m_text, int(start + 1), count) && count >= 0
        && count <= m_text.size() - start) {
        m_tokenText = m_text.mid(tilde, 1 + count);
        m_position = start + count;
        return tkVariable;
    }
    m_position = tilde;
    return tkNone;
}

} // namespace rir
