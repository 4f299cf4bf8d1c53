// The tokenizer of text runs: numbers (thousands groups, a currency sign, negative
// parentheses, a leading minus, SI group spacing, a decimal comma, a leading point), function
// names of a list, variables announced by the host after a tilde, and plain text. TextToNumber
// decides with it whether a text is one number; the answer evaluator and the accounting table
// use that too, so this unit needs QtCore only.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace rir {

class TKvEqDocument;

enum TKvEqTextKind : std::uint8_t {
    tkNone = 0,
    tkText = 1,
    tkInteger = 2,
    tkFloat = 3,
    tkFunction = 4,
    tkComma = 5,
    tkVariable = 6,
};

// The program's own names of the kinds, used in debug names.
QString TextKindName(TKvEqTextKind kind);

enum TKvEqCurrency : std::uint8_t { ecDollar = 0, ecPound = 1, ecEuro = 2, ecYen = 3 };

// "$", "£", the euro sign or "¥".
QChar CurrencyChar(TKvEqCurrency currency);

// Whether a variable name starts at the 1-based position bufStart of buf (just after a tilde);
// its length goes to count.
using TKvEqOnVarExistsEvent = std::function<bool(TKvEqDocument* sender, const QString& buf, int bufStart, int& count)>;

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

class TKvEqTextParser {
public:
    TKvEqTextParser() = default;

    void SetText(const QString& s);
    bool HasMore() const { return m_position < m_text.size(); }
    // The next token: its kind; its text in TokenText, a number's value in Value.
    TKvEqTextKind NextToken();
    // Uses the list (not owned) for function names; none switches function names off.
    void SetFunctionList(const QStringList* list) { m_functionList = list; }

    const QString& TokenText() const { return m_tokenText; }
    double Value() const { return m_value; }

    bool AllowCommaNumbers = false;
    bool AllowCurrency = false;
    bool AllowNegParens = false;
    bool AllowMinus = false;
    bool AllowLeadingPoint = false;
    TKvEqCurrency Currency = ecDollar;
    QChar GroupChar = QChar(u' ');
    bool SIComma = false;
    bool DecimalComma = false;
    TKvEqOnVarExistsEvent VariableTest;
    TKvEqDocument* VariableSender = nullptr;

private:
    TKvEqTextKind ScanNumber();
    TKvEqTextKind ScanFunctionName();
    TKvEqTextKind ScanVariable();
    bool HasGroupSeparator() const { return SIComma || !DecimalComma; }
    QChar GroupSeparator() const { return SIComma ? GroupChar : QChar(u','); }
    QChar DecimalSeparator() const { return DecimalComma ? QChar(u',') : QChar(u'.'); }

    const QStringList* m_functionList = nullptr;
    qsizetype m_position = 0;
    QString m_text;
    QString m_tokenText;
    double m_value = 0;
};

} // namespace rir
