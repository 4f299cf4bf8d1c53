// The node of the arithmetic and logical operators. A sum or product of many terms is a
// chain down the left operands as long as the text; evaluating, copying, comparing, writing
// and freeing a node walk that chain in a loop, so only nesting as written (parentheses,
// calls, arrays) costs stack. The other operations recurse and refuse chains longer than
// MaxChainRecursion links.
#pragma once

#include "expr/ExprFastPath.h"
#include "expr/RIRExpr.h"

namespace rir {

class TTDXExprBinary : public TTDXExpr {
public:
    enum Operator : int {
        opAdd = 0,
        opSubtract = 1,
        opMultiply = 2,
        opDivide = 3,
        opPower = 4,
        opMod = 5,
        opNroot = 6,
        opOr = 7,
        opAnd = 8,
    };

    TTDXExprBinary(int op, ExprPtr left, ExprPtr right);
    // Frees a long chain of operators (a + b + c ... is a chain down the left operands)
    // link by link instead of recursing down it.
    ~TTDXExprBinary() override;

    int op() const { return m_op; }
    TTDXExpr* left() const { return m_left.get(); }
    TTDXExpr* right() const { return m_right.get(); }
    // The sign as written when it was an entity (&TIMES; or &DIV;); only products write it.
    const QString& operatorText() const { return m_operatorText; }
    void setOperatorText(QString text) { m_operatorText = std::move(text); }
    // A power of a built-in function call writes the exponent after the function's name.
    bool functionPower() const { return m_functionPower; }
    void setFunctionPower(bool on) { m_functionPower = on; }

    static QString OperatorName(int op);
    // The operations that recurse down the left operands refuse longer chains.
    static constexpr int MaxChainRecursion = 2000;

    ExprKind kind() const override { return ExprKind::Binary; }
    QString ClassName() const override { return QStringLiteral("TTDXExprBinary"); }
    Value Evaluate() const override;
    // Evaluation by the tree itself, without its compiled program.
    Value EvaluateTree() const;
    // Evaluation when the compiled program declines: the element-by-element program or the
    // tree (kept out of Evaluate, whose common path then stays short).
    [[gnu::noinline]] Value EvaluateWithoutProgram() const;
    QString GetDebugText() const override;
    int GetChildCount() const override { return 2; }
    TTDXExpr* GetChild(int index) const override;
    void SetChild(int index, ExprPtr node) override;
    bool IsNumeric() const override;
    bool IsSimplified() const override;
    bool IsWholeFraction() const override;
    bool IsReducedFraction() const override;
    bool IsProductForm() const override;
    bool HasDigitGrouping() const override;
    bool IsAtomic() const override { return m_op == opDivide || m_op == opPower; }
    bool IsEquation() const override;
    const TTDXExpr* FindDivision() const override;
    const TTDXExpr* FindOrderedPair() const override;
    bool IsSame(const TTDXExpr& other) const override;
    bool IsSimilar(const TTDXExpr& other, bool numeric) const override;
    ExprPtr Clone() const override;
    ExprPtr CanonicalForm() const override;
    ExprPtr Reduce(ExprProblem* problem, const QString& format) const override;
    QString GetMarkup(bool sourceForm) const override;

    // The operator applied to two values that are not arrays, then complex-simplified.
    static Value Apply(int op, const Value& left, const Value& right);
    // The literal of a number written with a format (the problem's, or the default
    // settings without a problem); a plain double when the format is blank.
    static ExprPtr FormattedLiteral(ExprProblem* problem, const QString& format, double v);

private:
    ExprFastCache m_fast;
    int m_op;
    ExprPtr m_left, m_right;
    QString m_operatorText;
    bool m_functionPower = false;

    // The operator applied to its operands' values (arrays element by element).
    Value combine(const Value& l, const Value& r) const;
    void multiplicationParts(const TTDXExpr& l, const TTDXExpr& r, const QString& R, QString& prefix,
                             QString& suffix) const;
    void markupParts(const TTDXExpr& l, const TTDXExpr& r, const QString& R, QString& prefix, QString& suffix) const;
};

// True when `node` is a binary node with operator `op`.
bool isBinaryOp(const TTDXExpr* node, int op);

} // namespace rir
