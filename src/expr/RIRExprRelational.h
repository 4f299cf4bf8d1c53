// The relational node (comparisons, CONTAINS, ONLY, equations) and the unary node
// (negation and logical not).
#pragma once

#include "expr/ExprFastPath.h"
#include "expr/RIRExpr.h"

namespace rir {

class TTDXExprRelational : public TTDXExpr {
public:
    enum Operator : int {
        opGT = 0,
        opGE = 1,
        opLT = 2,
        opLE = 3,
        opEQ = 4,
        opNE = 5,
        opContains = 6,
        opOnly = 7,
    };

    TTDXExprRelational(ExprProblem* owner, int op, ExprPtr left, ExprPtr right, bool equation = false);

    int op() const { return m_op; }
    TTDXExpr* left() const { return m_left.get(); }
    TTDXExpr* right() const { return m_right.get(); }
    bool equationFlag() const { return m_equation; }
    ExprProblem* owner() const { return m_owner; }

    static QString OperatorName(int op);
    static QString OperatorSign(int op);

    // Equality of two values in a compare mode (0 by value, 1 as text, 2 by an evaluator).
    bool Equals(const Value& a, const Value& b, int mode) const;
    // Every element of `b` matches a distinct element of `a`; with `only` nothing of `a` is left.
    bool ContainsOrOnly(const Value& a, const Value& b, int mode, bool only) const;

    ExprKind kind() const override { return ExprKind::Relational; }
    QString ClassName() const override { return QStringLiteral("TTDXExprRelational"); }
    Value Evaluate() const override;
    // Evaluation by the tree itself, without its compiled program (kept out of Evaluate,
    // whose common path then stays short).
    [[gnu::noinline]] Value EvaluateTree() const;
    QString GetDebugText() const override;
    int GetChildCount() const override { return 2; }
    TTDXExpr* GetChild(int index) const override;
    void SetChild(int index, ExprPtr node) override;
    bool IsEquation() const override { return m_equation && m_op == opEQ; }
    bool IsSame(const TTDXExpr& other) const override;
    bool IsSimilar(const TTDXExpr& other, bool numeric) const override;
    ExprPtr Clone() const override;
    ExprPtr CanonicalForm() const override;
    QString GetMarkup(bool sourceForm) const override;

private:
    ExprFastCache m_fast;
    ExprProblem* m_owner;
    int m_op;
    ExprPtr m_left, m_right;
    bool m_equation;
};

class TTDXExprUnary : public TTDXExpr {
public:
    enum Operator : int { opNegate = 0, opNot = 1 };

    TTDXExprUnary(int op, ExprPtr operand);

    int op() const { return m_op; }
    TTDXExpr* operand() const { return m_operand.get(); }

    ExprKind kind() const override { return ExprKind::Unary; }
    QString ClassName() const override { return QStringLiteral("TTDXExprUnary"); }
    Value Evaluate() const override;
    // Evaluation by the tree itself, without its compiled program (kept out of Evaluate,
    // whose common path then stays short).
    [[gnu::noinline]] Value EvaluateTree() const;
    QString GetDebugText() const override;
    int GetChildCount() const override { return 1; }
    TTDXExpr* GetChild(int index) const override;
    void SetChild(int index, ExprPtr node) override;
    bool IsNumber() const override { return m_operand->IsNumber(); }
    bool IsNumeric() const override { return m_operand->IsNumeric(); }
    bool IsWholeNumber() const override { return m_operand->IsWholeNumber(); }
    bool HasDigitGrouping() const override { return m_operand->HasDigitGrouping(); }
    bool IsWholeFraction() const override { return m_operand->IsWholeFraction(); }
    bool IsReducedFraction() const override { return m_operand->IsReducedFraction(); }
    bool IsSimplified() const override { return m_operand->IsSimplified(); }
    bool IsProductForm() const override { return m_operand->IsProductForm(); }
    bool IsMixedNumber() const override { return m_operand->IsMixedNumber(); }
    const TTDXExpr* FindDivision() const override { return m_operand->FindDivision(); }
    const TTDXExpr* FindOrderedPair() const override { return m_operand->FindOrderedPair(); }
    bool IsSame(const TTDXExpr& other) const override;
    bool IsSimilar(const TTDXExpr& other, bool numeric) const override;
    ExprPtr Clone() const override;
    ExprPtr CanonicalForm() const override;
    QString GetMarkup(bool sourceForm) const override;

private:
    ExprFastCache m_fast;
    int m_op;
    ExprPtr m_operand;
};

} // namespace rir
