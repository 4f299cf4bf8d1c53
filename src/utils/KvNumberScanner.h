// The reader of number tokens in typed text: thousands groups, a currency sign, negative
// parentheses, a leading minus, SI group spacing, a decimal comma and a leading point, each
// switched on by its option. TextToNumber decides with it whether a whole text is one number;
// the answer evaluator, the accounting table and the equation text runs all read numbers
// through it. QtCore only.
#pragma once

#include <QChar>
#include <QString>
#include <cstdint>

namespace rir {

enum TKvEqCurrency : std::uint8_t { ecDollar = 0, ecPound = 1, ecEuro = 2, ecYen = 3 };

// "$", "£", the euro sign or "¥".
QChar CurrencyChar(TKvEqCurrency currency);

// Flags of TextToNumber.
enum : int {
    ttnAllowComma = 1,
    ttnAllowCurrency = 2,
    ttnAllowMinus = 4,
    ttnAllowNegParens = 8,
    ttnSIComma = 16,
    ttnDecimalComma = 32,
    ttnAllowLeadingPoint = 64,
};

// True when the whole text is one number token (integer or float) with nothing after it; value
// receives its value (0 when the text is not a number). No trimming: surrounding spaces make
// the text not a number. Under the SI comma the group character is the space. With the decimal
// comma on and the SI comma off, "," is the decimal separator and numbers have no groups.
bool TextToNumber(const QString& text, double& value, TKvEqCurrency currency, int flags);

class TKvNumberScanner {
public:
    // One number read from a text.
    struct Number {
        QString Text;      // as written, signs, groups and parentheses included
        double Value = 0;  // negative for a leading minus or enclosing parentheses
        bool Float = false; // it holds the decimal separator
    };

    // Whether a number may begin with the character under the options.
    bool StartsNumber(QChar c) const;
    // Reads the longest number at pos and moves pos past it; false (pos unchanged) when no
    // number starts there.
    bool ScanNumber(const QString& text, qsizetype& pos, Number& number) const;

    bool HasGroupSeparator() const { return SIComma || !DecimalComma; }
    QChar GroupSeparator() const { return SIComma ? GroupChar : QChar(u','); }
    QChar DecimalSeparator() const { return DecimalComma ? QChar(u',') : QChar(u'.'); }

    bool AllowCommaNumbers = false;
    bool AllowCurrency = false;
    bool AllowNegParens = false;
    bool AllowMinus = false;
    bool AllowLeadingPoint = false;
    TKvEqCurrency Currency = ecDollar;
    QChar GroupChar = QChar(u' ');
    bool SIComma = false;
    bool DecimalComma = false;
};

} // namespace rir
