// Number formatting as the equation document needs it from the expression side: a format
// pattern ("#,###.##", "$#,###", "(#.##)", "-.###", "#.###E") analysed into a record and a value
// written by it. The document reaches it through this small interface, so the expression
// language can supply its own formatter; the built-in one follows the same rules.
#pragma once

#include <QChar>
#include <QString>

namespace rir {

// A number format analysed from a pattern text.
struct EqNumberFormatRecord {
    bool commaGrouping = false;  // the pattern holds ","
    bool currency = false;       // it holds "$"
    bool negParens = false;      // it holds both "(" and ")"
    bool exponent = false;       // it holds "E"
    int integerWidth = 0;        // "#" before "." (or before "E")
    int decimals = 0;            // "#" after "."
    int optionalDecimals = 0;    // "-" after "."; with "-" before the "." every decimal is optional
    bool siComma = false;        // groups separated by siCommaChar instead of ","
    QChar siCommaChar = QChar(u' ');
    bool decimalComma = false;   // the decimal separator is ","
};

class IEqNumberFormatter {
public:
    virtual ~IEqNumberFormatter() = default;
    virtual EqNumberFormatRecord ScanNumberText(const QString& pattern) const = 0;
    virtual QString FormatNumberByRecord(const EqNumberFormatRecord& record, double value) const = 0;

    // The formatter in use (the built-in one unless another was installed) and the installer;
    // nullptr restores the built-in one. Installed formatters are not owned.
    static const IEqNumberFormatter& current();
    static void install(const IEqNumberFormatter* formatter);
};

// The built-in formatter on the locale-free number text of the platform layer.
class EqNumberFormatter : public IEqNumberFormatter {
public:
    EqNumberFormatRecord ScanNumberText(const QString& pattern) const override;
    QString FormatNumberByRecord(const EqNumberFormatRecord& record, double value) const override;
};

} // namespace rir
