// What the nodes that reach outside an expression ask of the problem they belong to: the
// values, texts and markup of its objects, how an answer field compares, its models, the
// expression server and answer comparison by rule. The problem implements it; nodes made
// without one raise when they are evaluated.
#pragma once

#include "expr/ExprProblem.h"
#include "expr/Value.h"

#include <QString>
#include <memory>

namespace rir {

// The options of the problem's reference expansion, passed as one number.
enum TTDXExpandOptions : int {
    eoInputResponse = 1,      // an input field named without a property gives its response
    eoParenthesizeValues = 2, // variable texts (other than math ones) in parentheses
    eoRawMathValues = 4,      // math variables' texts as the server gave them
    eoPlainNumbers = 8,       // a variable whose text holds "@CNUM" gives its plain value
    eoSymbolicEq = 16,        // a symbolic variable named without a property gives its "eq"
    eoShownText = 32,         // only shown: an array's item that failed gives its NaN, not its failure
};

// One connection to the expression server: a computation's text to the server's text
// answer. Answers are cached by the connection.
class ExprMathServer {
public:
    virtual ~ExprMathServer() = default;
    // The server's answer, or an error text beginning with "Error: " (LastError then tells so).
    virtual QString Evaluate(const QString& text, bool evaluate) = 0;
    virtual bool LastError() const = 0;
};

class ExprObjectHost : public ExprProblem {
public:
    ExprObjectHost* AsObjectHost() final { return this; }
    // The value of "~reference" (a name, optionally a point and a property); a math
    // variable's value as markup unless raw. Raises "Variable <%s> does not exist.".
    virtual Value GetObjectValue(const QString& reference, bool raw) = 0;
    // The shown text of "~reference" as a value.
    virtual Value GetObjectTextVariant(const QString& reference) = 0;
    // The referenced object's text parsed and written as value-form markup.
    virtual QString ObjectRefMarkup(const QString& reference) = 0;
    // How a relational node compares the named object: 0 by value; for an answer field, 1
    // as text (rule "text") and 2 through an answer evaluator (any other rule).
    virtual int ObjectCompareMode(const QString& name) { return 0; }
    // The model's argument count: n exactly, -n at least n; 0 for an unknown model.
    virtual int GetModelArgCount(const QString& name) = 0;
    // Calls a model with its arguments (empty, or an array of the values in order).
    virtual Value EvaluateModel(const QString& name, const Value& args) = 0;
    // A new connection to the problem's expression server.
    virtual std::unique_ptr<ExprMathServer> CreateMathServer() = 0;
    // Grades `response` against `correct` under an answer rule (an index of the rule
    // table); true when correct.
    virtual bool EvaluateAnswerRule(int rule, const QString& response, const QString& correct);
    // Error texts meant for the problem's author may go to the clipboard (an authoring
    // switch; never while a student works).
    virtual bool DiagnosticsToClipboard() const { return false; }
    virtual void SetClipboardText(const QString& text) {}
    // Answers and other texts of the problem reach its objects through the problem's factory.
    ExprNodeFactory* NodeFactory() override;
};

// The models a problem calls ("$Name(args)").
class ExprModelProvider {
public:
    virtual ~ExprModelProvider() = default;
    // n exactly, -n at least n; 0 for an unknown model.
    virtual int GetArgCount(const QString& name) = 0;
    // Raises "Model %s does not exist." for an unknown model.
    virtual Value CallModel(const QString& name, const Value& args) = 0;
};

// The host behind a node's problem, or none.
inline ExprObjectHost* objectHost(ExprProblem* problem)
{
    return problem ? problem->AsObjectHost() : nullptr;
}

} // namespace rir
