/*
 * Reads number tokens from typed text one character at a time, under the options of a
 * TKvNumberScanner. TextToNumber copies its flag bits onto a fresh scanner, checks the first
 * character with StartsNumber, lets ScanNumber read the longest token, and accepts only a token
 * that ends at the end of the text. ScanNumber builds two strings side by side: the token as
 * written, and a numeric text of digits and the decimal separator alone. The numeric text is
 * parsed and then negated for a leading minus or for closed parentheses.
 */
#include "utils/KvNumberScanner.h"

#include "platform/NumberText.h"
#include "utils/KvStrUtils.h"

namespace rir {

QChar CurrencyChar(TKvEqCurrency currency)
{
    return CurrencySign(TCurrencyType(currency));
}

namespace {
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
} // namespace

bool TextToNumber(const QString& text, double& value, TKvEqCurrency currency, int flags)
{
    TKvNumberScanner s;
    s.AllowCommaNumbers = flags & ttnAllowComma;
    s.AllowCurrency = flags & ttnAllowCurrency;
    s.AllowMinus = flags & ttnAllowMinus;
    s.AllowNegParens = flags & ttnAllowNegParens;
    s.SIComma = flags & ttnSIComma;
    s.DecimalComma = flags & ttnDecimalComma;
    s.AllowLeadingPoint = flags & ttnAllowLeadingPoint;
    s.Currency = currency;
    s.GroupChar = QChar(u' ');
    value = 0;
    qsizetype pos = 0;
    TKvNumberScanner::Number number;
    // The empty check must come first, since text[0] is read next; "12 " fails because the token
    // stops before the space.
    if (text.isEmpty() || !s.StartsNumber(text[0]) || !s.ScanNumber(text, pos, number) || pos != text.size())
        return false;
    value = number.Value;
    return true;
}

bool TKvNumberScanner::StartsNumber(QChar c) const
{
    // A lone ")" passes here, but ScanNumber reads nothing from it because no "(" is open, so the
    // text is rejected.
    return isDigit(c) || (c == u'.' && AllowLeadingPoint) || (c == CurrencyChar(Currency) && AllowCurrency)
        || (c == u'-' && AllowMinus) || ((c == u'(' || c == u')') && AllowNegParens);
}

bool TKvNumberScanner::ScanNumber(const QString& text, qsizetype& pos, Number& number) const
{
    const QChar dec = DecimalSeparator();
    const QChar grp = GroupSeparator();
    const QChar cur = CurrencyChar(Currency);
    const bool groups = HasGroupSeparator();
    QString token, numeric;
    bool currencySeen = false, digitSeen = false, decimalSeen = false, inGroup = false, groupSeen = false;
    bool negative = false;
    // 0 means no parenthesis, 1 means after "(", and 2 means after the matching ")", which ends
    // the token.
    int depth = 0;
    qsizetype p = pos;
    const qsizetype len = text.size();
    while (p < len) {
        const QChar c = text[p];
        // The currency sign goes into the token only, never into the numeric text, and is taken at
        // most once.
        if (c == cur && AllowCurrency && !currencySeen && !inGroup) {
            token += c;
            currencySeen = true;
            ++p;
        } else if (groups && c == grp) {
            if (!(AllowCommaNumbers && !decimalSeen && digitSeen))
                break;
            // A first group may follow at most three digits: "1234,567" stops before the comma.
            if (!groupSeen && numeric.size() > 3)
                break;
            // Exactly three digits must follow the separator: in "1,23" the token is "1" and
            // TextToNumber fails.
            if (p + 3 >= len || !isDigit(text[p + 1]) || !isDigit(text[p + 2]) || !isDigit(text[p + 3]))
                break;
            token += text.mid(p, 4);
            numeric += text.mid(p + 1, 3);
            p += 4;
            inGroup = true;
            groupSeen = true;
        } else if (c == dec) {
            if (decimalSeen)
                break;
            token += c;
            numeric += c;
            decimalSeen = true;
            inGroup = false;
            ++p;
        } else if (isDigit(c)) {
            // After a group, another bare digit ends the token: "1,2345" reads as "1,234".
            if (inGroup)
                break;
            token += c;
            numeric += c;
            digitSeen = true;
            ++p;
        } else if (c == u')' && AllowNegParens) {
            if (depth != 1)
                break;
            token += c;
            depth = 2;
            ++p;
            break;
        } else if (inGroup) {
            break;
        } else if (c == u'-' && AllowMinus) {
            if (negative || digitSeen || decimalSeen || depth > 0)
                break;
            token += c;
            negative = true;
            ++p;
        } else if (c == u'(' && AllowNegParens) {
            if (depth > 0 || negative || digitSeen || decimalSeen)
                break;
            token += c;
            depth = 1;
            ++p;
        } else {
            break;
        }
    }
    if (token.isEmpty())
        return false;
    pos = p;
    number.Text = token;
    number.Value = 0;
    number.Float = decimalSeen;
    // The numeric text holds digits and the decimal separator; a decimal comma reads as a point.
    if (DecimalComma)
        numeric.replace(u',', u'.');
    // When the numeric text does not parse (a token of signs only), Value stays 0. "(12)" gives
    // -12, but "(12" gives 12 because depth stays 1.
    if (const auto v = numtext::parseDouble(numeric)) {
        number.Value = *v;
        if (negative || depth == 2)
            number.Value = -number.Value;
    }
    return true;
}

} // namespace rir
