// Nodes that stand for something outside the expression's own text: symbolic unknowns
// whose value the caller supplies, string literals, and REDUCE. References that need a
// problem's objects (variables, object and model calls, server computations, SYMEQ) are
// made by a problem-aware node factory; without one they become unresolved references,
// which parse and write their markup but cannot be evaluated.
#pragma once

#include "expr/RIRExpr.h"

#include <vector>

namespace rir {

class TTDXExprSymbolicVar : public TTDXExpr {
public:
    TTDXExprSymbolicVar(ExprProblem* problem, QString name) : m_problem(problem), m_name(std::move(name)) {}

    const QString& name() const { return m_name; }
    ExprProblem* problem() const { return m_problem; }
    // OnSymbolicValue: the source of the unknown's value; unset, the value is the name.
    TTDXSymbolicValueEvent OnSymbolicValue;
    // OnSymbolicSlot: where compiled programs read the value, when it is always a double.
    TTDXSymbolicSlotEvent OnSymbolicSlot;

    ExprKind kind() const override { return ExprKind::SymbolicVar; }
    QString ClassName() const override { return QStringLiteral("TTDXExprSymbolicVar"); }
    Value Evaluate() const override;
    QString GetDebugText() const override { return m_name; }
    bool IsAtomic() const override { return true; }
    bool IsSame(const TTDXExpr& other) const override;
    ExprPtr Clone() const override;
    QString GetMarkup(bool) const override { return m_name; }

private:
    ExprProblem* m_problem;
    QString m_name;
};

class TTDXExprStringLiteral : public TTDXExpr {
public:
    TTDXExprStringLiteral(ExprProblem* problem, bool rawValues, QString text)
        : m_problem(problem), m_raw(rawValues), m_text(std::move(text))
    {
    }

    const QString& text() const { return m_text; }

    ExprKind kind() const override { return ExprKind::StringLiteral; }
    QString ClassName() const override { return QStringLiteral("TTDXExprStringLiteral"); }
    Value Evaluate() const override;
    QString GetDebugText() const override { return ExpandedText(); }
    bool IsSame(const TTDXExpr& other) const override;
    ExprPtr Clone() const override;
    QString GetMarkup(bool sourceForm) const override;

    // The text with the problem's references expanded (the text itself without a problem).
    QString ExpandedText() const;

private:
    ExprProblem* m_problem;
    bool m_raw;
    QString m_text;
};

class TTDXExprReduce : public TTDXExpr {
public:
    TTDXExprReduce(ExprProblem* problem, QString format, ExprPtr argument)
        : m_problem(problem), m_format(std::move(format)), m_arg(std::move(argument))
    {
    }

    const QString& format() const { return m_format; }
    TTDXExpr* argument() const { return m_arg.get(); }

    ExprKind kind() const override { return ExprKind::Reduce; }
    QString ClassName() const override { return QStringLiteral("TTDXExprReduce"); }
    Value Evaluate() const override { return simplifyComplex(m_arg->Evaluate()); }
    QString GetDebugText() const override { return QStringLiteral("Reduce[") + m_arg->GetMarkup(false) + u']'; }
    int GetChildCount() const override { return 1; }
    TTDXExpr* GetChild(int index) const override;
    void SetChild(int index, ExprPtr node) override;
    bool IsNumber() const override { return m_arg->IsNumber(); }
    bool IsNumeric() const override { return m_arg->IsNumeric(); }
    bool IsWholeNumber() const override { return m_arg->IsWholeNumber(); }
    bool HasDigitGrouping() const override { return m_arg->HasDigitGrouping(); }
    bool IsWholeFraction() const override { return m_arg->IsWholeFraction(); }
    bool IsReducedFraction() const override { return m_arg->IsReducedFraction(); }
    bool IsSimplified() const override { return m_arg->IsSimplified(); }
    bool IsProductForm() const override { return m_arg->IsProductForm(); }
    bool IsMixedNumber() const override { return m_arg->IsMixedNumber(); }
    const TTDXExpr* FindDivision() const override { return m_arg->FindDivision(); }
    const TTDXExpr* FindOrderedPair() const override { return m_arg->FindOrderedPair(); }
    bool IsSame(const TTDXExpr& other) const override;
    bool IsSimilar(const TTDXExpr& other, bool numeric) const override;
    ExprPtr Clone() const override;
    ExprPtr CanonicalForm() const override { return m_arg->CanonicalForm(); }
    QString GetMarkup(bool sourceForm) const override;
    ExprPtr ReducedTree() const override { return m_arg->Reduce(m_problem, m_format); }

private:
    ExprProblem* m_problem;
    QString m_format;
    ExprPtr m_arg;
};

// A reference to something only a problem can resolve (a variable, an object or model
// call, a server computation, SYMEQ), made when the parser has no problem-aware factory.
// It writes its source markup and raises when evaluated.
class ExprUnresolvedRef : public TTDXExpr {
public:
    ExprUnresolvedRef(ExprKind kind, QString head, std::vector<ExprPtr> args, bool alwaysParenthesize = false);

    ExprKind kind() const override { return m_kind; }
    QString ClassName() const override { return QStringLiteral("ExprUnresolvedRef"); }
    Value Evaluate() const override;
    QString GetDebugText() const override { return GetMarkup(true); }
    int GetChildCount() const override { return int(m_args.size()); }
    TTDXExpr* GetChild(int index) const override;
    bool IsSame(const TTDXExpr& other) const override;
    ExprPtr Clone() const override;
    QString GetMarkup(bool sourceForm) const override;

private:
    ExprKind m_kind;
    QString m_head;
    std::vector<ExprPtr> m_args;
    bool m_alwaysParens;
};

} // namespace rir
