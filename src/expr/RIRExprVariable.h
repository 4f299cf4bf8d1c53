// The nodes that connect an expression to its problem: a problem variable or object
// ("~name"), SYMEQ, an object call ("@name.part(args)"), a model call ("$Name(args)") and
// a computation on the expression server (MATH, MEVAL); and the node factory that makes
// them for parsers that work for a problem.
#pragma once

#include "expr/ExprNodeFactory.h"
#include "expr/RIRExpr.h"

#include <memory>
#include <vector>

namespace rir {

class ExprMathServer;

class TTDXExprVariable : public TTDXExpr {
public:
    // The characters "[" and "]" are removed from the reference wherever they stand.
    TTDXExprVariable(ExprProblem* problem, const QString& reference, bool rawValues = false);

    const QString& name() const { return m_name; }
    bool rawValues() const { return m_raw; }

    ExprKind kind() const override { return ExprKind::Variable; }
    QString ClassName() const override { return QStringLiteral("TTDXExprVariable"); }
    Value Evaluate() const override;
    Value GetTextValue() const override;
    QString GetDebugText() const override { return u'~' + m_name; }
    int GetCompareMode() const override;
    bool IsSame(const TTDXExpr& other) const override;
    ExprPtr Clone() const override;
    QString GetMarkup(bool sourceForm) const override;

private:
    ExprProblem* m_problem;
    QString m_name;
    bool m_raw;
};

class TTDXExprSimEq : public TTDXExpr {
public:
    // The rule is looked up at once; an unknown rule raises the list of valid rules.
    TTDXExprSimEq(ExprProblem* problem, QString response, QString correct, const QString& ruleName);

    int ruleIndex() const { return m_rule; }
    const QString& response() const { return m_response; }
    const QString& correct() const { return m_correct; }
    // The index of the rule name in the rule table; raises the rule-list message when the
    // name is not a rule (and, with authoring diagnostics on, puts it on the clipboard).
    static int RuleIndex(ExprProblem* problem, const QString& ruleName);
    // The message for an unknown rule name.
    static QString UnknownRuleMessage(const QString& ruleName);

    ExprKind kind() const override { return ExprKind::SimEq; }
    QString ClassName() const override { return QStringLiteral("TTDXExprSimEq"); }
    Value Evaluate() const override;
    QString GetDebugText() const override;
    bool IsSame(const TTDXExpr&) const override { return false; }
    ExprPtr Clone() const override;
    QString GetMarkup(bool) const override { return QString(); }

private:
    TTDXExprSimEq(ExprProblem* problem, QString response, QString correct, int rule)
        : m_problem(problem), m_response(std::move(response)), m_correct(std::move(correct)), m_rule(rule)
    {
    }
    ExprProblem* m_problem;
    QString m_response;
    QString m_correct;
    int m_rule;
};

class TTDXExprObject : public TTDXExpr {
public:
    // From the token text: the object name before the first ".", the part after it.
    explicit TTDXExprObject(const QString& tokenText);
    TTDXExprObject(QString name, QString part) : m_name(std::move(name)), m_part(std::move(part)) {}

    const QString& name() const { return m_name; }
    const QString& part() const { return m_part; }
    void AddArgument(ExprPtr node) { m_args.push_back(std::move(node)); }
    int ArgumentCount() const { return int(m_args.size()); }
    TTDXExpr* Argument(int index) const { return GetChild(index); }
    // Tells OnObjectParsed of the node (the parser calls it after the arguments).
    void NotifyParsed();

    TTDXObjectCallEvent OnObjectCall;
    TTDXObjectParsedEvent OnObjectParsed;

    ExprKind kind() const override { return ExprKind::Object; }
    QString ClassName() const override { return QStringLiteral("TTDXExprObject"); }
    Value Evaluate() const override;
    QString GetDebugText() const override;
    int GetChildCount() const override { return int(m_args.size()); }
    TTDXExpr* GetChild(int index) const override;
    void SetChild(int index, ExprPtr node) override;
    bool IsSame(const TTDXExpr&) const override { return false; }
    ExprPtr Clone() const override;
    QString GetMarkup(bool sourceForm) const override;

private:
    QString text(bool debug, bool sourceForm) const;
    QString m_name;
    QString m_part;
    std::vector<ExprPtr> m_args;
};

class TTDXExprModel : public TTDXExpr {
public:
    // The model name is kept without a leading "$".
    TTDXExprModel(ExprProblem* problem, const QString& name);

    const QString& name() const { return m_name; }
    void AddArgument(ExprPtr node) { m_args.push_back(std::move(node)); }
    int ArgumentCount() const { return int(m_args.size()); }
    TTDXExpr* Argument(int index) const { return GetChild(index); }
    // Raises when the number of arguments does not suit the model.
    void CheckArgumentCount() const;

    ExprKind kind() const override { return ExprKind::Model; }
    QString ClassName() const override { return QStringLiteral("TTDXExprModel"); }
    Value Evaluate() const override;
    QString GetDebugText() const override;
    int GetChildCount() const override { return int(m_args.size()); }
    TTDXExpr* GetChild(int index) const override;
    void SetChild(int index, ExprPtr node) override;
    bool IsSame(const TTDXExpr&) const override { return false; }
    ExprPtr Clone() const override;
    QString GetMarkup(bool sourceForm) const override;

private:
    QString text(bool debug, bool sourceForm) const;
    ExprProblem* m_problem;
    QString m_name;
    std::vector<ExprPtr> m_args;
};

class TTDXExprMath : public TTDXExpr {
public:
    // evaluate: false for MATH, true for MEVAL. The node has its own server connection,
    // made when it first asks the server.
    TTDXExprMath(ExprProblem* problem, bool evaluate, ExprPtr argument);
    ~TTDXExprMath() override;

    bool evaluateFlag() const { return m_evaluate; }
    TTDXExpr* argument() const { return m_arg.get(); }

    ExprKind kind() const override { return ExprKind::Math; }
    QString ClassName() const override { return QStringLiteral("TTDXExprMath"); }
    Value Evaluate() const override;
    QString GetDebugText() const override { return Evaluate().toText(); }
    int GetChildCount() const override { return 1; }
    TTDXExpr* GetChild(int index) const override;
    void SetChild(int index, ExprPtr node) override;
    bool IsSame(const TTDXExpr& other) const override;
    ExprPtr Clone() const override;
    QString GetMarkup(bool sourceForm) const override;

private:
    ExprProblem* m_problem;
    bool m_evaluate;
    ExprPtr m_arg;
    mutable std::unique_ptr<ExprMathServer> m_client;
};

// Makes the problem's nodes for parsers that work for a problem; the rest as the standard
// factory does.
class ExprProblemNodeFactory : public ExprNodeFactory {
public:
    ExprPtr VariableReference(const Context& ctx, const QString& reference) override;
    ExprPtr ObjectCall(const Context& ctx, const QString& tokenText, std::vector<ExprPtr> args) override;
    ExprPtr ModelCall(const Context& ctx, const QString& tokenText, std::vector<ExprPtr> args) override;
    ExprPtr MathCall(const Context& ctx, bool evaluate, ExprPtr argument) override;
    ExprPtr SymEqCall(const Context& ctx, const QString& response, const QString& correct, const QString& rule) override;

    static ExprProblemNodeFactory& instance();
};

} // namespace rir
