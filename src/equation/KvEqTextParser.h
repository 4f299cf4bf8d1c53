// The tokenizer of text runs: numbers (read by the number scanner of the utilities under the
// same options), function names of a list, variables announced by the host after a tilde, and
// plain text.
#pragma once

#include "utils/KvNumberScanner.h"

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

// Whether a variable name starts at the 1-based position bufStart of buf (just after a tilde);
// its length goes to count.
using TKvEqOnVarExistsEvent = std::function<bool(TKvEqDocument* sender, const QString& buf, int bufStart, int& count)>;

class TKvEqTextParser : public TKvNumberScanner {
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

    TKvEqOnVarExistsEvent VariableTest;
    TKvEqDocument* VariableSender = nullptr;

private:
    TKvEqTextKind ScanNumberToken();
    TKvEqTextKind ScanFunctionName();
    TKvEqTextKind ScanVariable();

    const QStringList* m_functionList = nullptr;
    qsizetype m_position = 0;
    QString m_text;
    QString m_tokenText;
    double m_value = 0;
};

} // namespace rir
