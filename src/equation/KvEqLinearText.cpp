#include "equation/KvEqLinearText.h"

#include "equation/KvEqDocument.h"
#include "equation/KvEqParser.h"
#include "equation/KvEqRow.h"
#include "equation/KvEqText.h"
#include "equation/KvEqUtils.h"
#include "utils/KvNumberScanner.h"

#include <optional>

namespace rir {

void BreakQuotedNumberKeyword(QString& text)
{
    qsizetype at = 0;
    while ((at = text.indexOf(QStringLiteral("num("), at, Qt::CaseInsensitive)) >= 0) {
        text.insert(at + 2, QStringLiteral("{}"));
        at += 6;
    }
}

namespace {

// The keyword forms that the settings call for, in order of preference, each with a body that
// the keyword reads.
QStringList NumberForms(const TKvEqDocument& doc, const QString& run)
{
    QStringList forms;
    auto add = [&](int token, const QString& keyword, QString body) {
        // The decimal comma is written as a point.
        if (doc.SICommaDecimal)
            body.replace(u',', u'.');
        if (IsNumberFormBody(token, body))
            forms << u'@' + keyword + u'{' + body + u'}';
    };
    const QChar comma = doc.GetCommaChar();
    const QChar currency = CurrencyChar(doc.CurrencyType);
    // With the decimal comma and no SI group separator, "," is the decimal separator.
    const bool commaGroups = !(doc.SICommaDecimal && !doc.SIComma);
    if (doc.AllowCommaNumbers && commaGroups && run.contains(comma))
        add(tokCNUM, QStringLiteral("CNUM"), QString(run).remove(comma));
    if (doc.AllowDollarNumbers && run.contains(currency))
        add(tokCURR, QStringLiteral("CURR"), QString(run).remove(currency));
    if (doc.AllowNegParens && run.size() >= 2 && run.startsWith(u'(') && run.endsWith(u')'))
        add(tokNEGP, QStringLiteral("NEGP"), run.mid(1, run.size() - 2));
    return forms;
}

// The run that a written number form reads back to under the document's settings; none when
// it reads to anything but text runs.
std::optional<QString> ReadBackRun(const TKvEqDocument& doc, const QString& written)
{
    TKvEqDocument scratch;
    scratch.AllowCommaNumbers = doc.AllowCommaNumbers;
    scratch.AllowDollarNumbers = doc.AllowDollarNumbers;
    scratch.AllowNegParens = doc.AllowNegParens;
    scratch.CurrencyType = doc.CurrencyType;
    scratch.SIComma = doc.SIComma;
    scratch.SICommaChar = doc.SICommaChar;
    scratch.SICommaDecimal = doc.SICommaDecimal;
    try {
        ReadLinearText(scratch, written);
    } catch (const Exception&) {
        return std::nullopt;
    }
    QString run;
    for (TKvEqNode* child : scratch.Children()) {
        auto* text = dynamic_cast<TKvEqText*>(child);
        if (!text)
            return std::nullopt;
        run += text->Text();
    }
    return run;
}

// Whether the text is one number token for the rows of the document.
bool IsOneNumberRun(const TKvEqDocument& doc, const QString& text)
{
    TKvEqTextParser parser;
    parser.AllowCommaNumbers = doc.AllowCommaNumbers;
    parser.AllowCurrency = doc.AllowDollarNumbers;
    parser.AllowNegParens = doc.AllowNegParens;
    parser.Currency = doc.CurrencyType;
    parser.SIComma = doc.SIComma;
    parser.GroupChar = doc.GroupChar();
    parser.DecimalComma = doc.SICommaDecimal;
    parser.SetText(text);
    const TKvEqTextKind kind = parser.NextToken();
    return !parser.HasMore() && (kind == tkInteger || kind == tkFloat);
}

// The value of a text that is one whole number for the rows of the document.
std::optional<double> NumberValue(const TKvEqDocument& doc, const QString& text)
{
    TKvNumberScanner scanner;
    scanner.AllowCommaNumbers = doc.AllowCommaNumbers;
    scanner.AllowCurrency = doc.AllowDollarNumbers;
    scanner.AllowNegParens = doc.AllowNegParens;
    scanner.Currency = doc.CurrencyType;
    scanner.SIComma = doc.SIComma;
    scanner.GroupChar = doc.GroupChar();
    scanner.DecimalComma = doc.SICommaDecimal;
    qsizetype pos = 0;
    TKvNumberScanner::Number number;
    if (!scanner.ScanNumber(text, pos, number) || pos != text.size())
        return std::nullopt;
    return number.Value;
}

// The first form that reads back to the run itself; on the first level also a form that reads
// back to another single number of the same value that is written in that same form again (a
// form whose body reads the group character as a decimal point would change the number, and
// digits after it would join it when read again). Else the escaped run.
QString ChooseNumberForm(const TKvEqDocument& doc, const QString& run, bool firstLevel)
{
    for (const QString& form : NumberForms(doc, run)) {
        const std::optional<QString> back = ReadBackRun(doc, form);
        if (!back)
            continue;
        if (*back == run)
            return form;
        if (firstLevel && IsOneNumberRun(doc, *back) && ChooseNumberForm(doc, *back, false) == form) {
            const std::optional<double> before = NumberValue(doc, run);
            const std::optional<double> after = NumberValue(doc, *back);
            if (before && after && *before == *after)
                return form;
        }
    }
    return EscapeLinearText(run);
}

} // namespace

QString WriteNumberRun(const TKvEqDocument& doc, const QString& run)
{
    return ChooseNumberForm(doc, run, true);
}

} // namespace rir
