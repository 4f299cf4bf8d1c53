// The answer evaluator: decides whether a student's response matches one of the correct
// answers of a check. Both are texts of the expression language; their values are compared
// (at random points when the answer has unknowns such as x), then the form the answer rule
// demands is checked. An evaluator lives for one check.
//
// The response comes from outside the problem: it is parsed in restricted mode, so it can
// name no problem variable or object, call no model or server, and expands no references.
#pragma once

#include "expr/RIRExpr.h"
#include "platform/AsciiCase.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <unordered_map>
#include <vector>

namespace rir {

class ExprProblem;

// A symbolic unknown of a check and its current random value.
class TTDXEvalSymVar {
public:
    explicit TTDXEvalSymVar(QString name) : Name(std::move(name)) {}
    QString Name;
    double Value = 0;
};

class TTDXEvaluator {
public:
    // The answer rules, by index ("anyform" ... "nodecimalequiv").
    enum AnswerRule : int {
        ruleAnyform = 0,
        ruleSimilarform = 1,
        ruleExact = 2,
        ruleText = 3,
        ruleReducednum = 4,
        ruleNumeric = 5,
        ruleNumericfrac = 6,
        ruleNumericmult = 7,
        ruleNoevalfrac = 8,
        ruleNoreducefrac = 9,
        ruleNodecimalequiv = 10,
    };
    // Thousands grouping of the response: "allowed", "notallowed", "required".
    enum CommaNumberMode : int { commaAllowed = 0, commaNotAllowed = 1, commaRequired = 2 };
    // Result codes of Evaluate.
    enum Result : int { resCorrect = 0, resBadForm = 1, resWrong = 2, resNotParsable = 3, resWrongWithMessage = 4 };

    static constexpr int CommaNumberCount = 3;
    // "allowed", "notallowed", "required"; descriptions "Allowed", "Not allowed", "Required".
    static QString CommaNumberName(int index);
    static QString CommaNumberDescription(int index);
    // The index of a grouping name (letter case ignored), or -1.
    static int CommaNumberIndex(const QString& name);

    explicit TTDXEvaluator(ExprProblem* problem = nullptr);
    ~TTDXEvaluator();
    TTDXEvaluator(const TTDXEvaluator&) = delete;
    TTDXEvaluator& operator=(const TTDXEvaluator&) = delete;

    // ---- options, set before Evaluate ----
    ExprProblem* Problem;
    QString Response;
    QStringList Answers;
    QStringList DisplayTexts;
    QString Feedback;
    int Rule = ruleAnyform;
    int CommaNumber = commaAllowed;
    bool OrderedPairs = false;
    bool AllSolutions = false;
    QString FormatText;
    double Tolerance = 0;
    bool EnforceFormatting = false;
    int MatchedIndex = -1;
    // State of a random-point check.
    bool InMonteCarlo = false;
    double SignFactor = 1;
    int TrialCount = 0;

    void AddAnswer(const QString& answer, const QString& displayText);

    // The result code 0..4; sets MatchedIndex and Feedback. Never raises.
    int Evaluate();
    int EvaluateAnswer(int index);
    int EvaluateList();
    // A new tree of the text. The response (isResponse) checks its unknowns against the
    // answer's; `restricted` parses outside text (by default: the response).
    ExprPtr ParseAnswer(const QString& text, bool isResponse);
    ExprPtr ParseAnswer(const QString& text, bool isResponse, bool restricted);
    // Works out `text`, a correct answer, as a check reads it, with no response: raises what
    // keeps it from being worked out (it does not read, or its value fails, as a division by
    // zero). An answer holding unknowns (x) is worked out at the random values a check gives
    // them, and only there: it raises nothing here.
    void WorkOutAnswer(const QString& text);
    // Result code, or raises TTDXBadFormException / TTDXIncorrectException.
    int CheckAnswer(const TTDXExpr& answer, const TTDXExpr& response, const QString& displayText);
    // Raises TTDXBadFormException with the form message that explains a failed form test.
    void CheckForm(const TTDXExpr& answer, const TTDXExpr& response);
    int SimilarCheck(const TTDXExpr& answer, const TTDXExpr& response, bool numeric);
    int ExactCheck(const TTDXExpr& answer, const TTDXExpr& response);

    // ---- unknowns and value comparison ----
    const std::vector<TTDXEvalSymVar*>& Symbols() const { return m_symbols; }
    void AddSymbol(const QString& name);
    void CheckSymbol(const QString& name) const;
    rir::Value GetSymbolValue(const QString& name) const;
    void ClearSymbols();
    void RandomizeSymbols();
    int MonteCarloCheck(const TTDXExpr& answer, const TTDXExpr& response);
    int CompareValues(const TTDXExpr& answer, const TTDXExpr& response, const QString& displayText);

    // One check: true when `response` matches `correct` under `rule`.
    static bool Matches(ExprProblem* problem, int rule, const QString& response, const QString& correct,
                        bool orderedPairs);

    // The value-type code written in the failure lines of the log.
    static int ValueTypeCode(const rir::Value& v);

private:
    // The unknowns of the current check in the order they were met, and by name.
    std::vector<TTDXEvalSymVar*> m_symbols;
    std::unordered_map<QString, TTDXEvalSymVar*, ascii::Hash, ascii::Equal> m_symbolIndex;
    // Every unknown this evaluator has made, kept for its life: compiled programs read the
    // values in place, so a tree parsed for an earlier check never reads freed memory.
    std::unordered_map<QString, std::unique_ptr<TTDXEvalSymVar>, ascii::Hash, ascii::Equal> m_symbolStore;
    // Counts every change to the unknowns of the check (one added, all cleared), so that the
    // programs compiled while they were otherwise are remade.
    ExprChanges m_symbolChanges = std::make_shared<ExprChangeCount>();

    ExprProblem& problem() const;
    void Log(const QString& text) const;
    // The problem keeps the log lines: only then are they built.
    bool Logging() const;
    void LogFailure(const char* heading, const TTDXExpr& answer, const TTDXExpr& response, const rir::Value& answerValue,
                    const rir::Value& responseValue) const;
    // The checks of the rule and of CommaNumber once the values are equal.
    void CheckAfterEqual(const TTDXExpr& answer, const TTDXExpr& response) const;
    void CheckItemAfterEqual(const TTDXExpr& answer, const TTDXExpr& response) const;
    void CheckNumericNotation(const TTDXExpr& response, const QString& displayText) const;
};

} // namespace rir
