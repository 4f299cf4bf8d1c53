// The structural nodes: literal, list, mixed number and ordered pair.
#pragma once

#include "expr/RIRExpr.h"

#include <vector>

namespace rir {

// A leaf node holding one Value, an optional display text and an optional group separator.
// Evaluate returns the stored value as it is, and IsNumber, IsNumeric and IsProductForm answer
// true whatever kind of Value is stored. The parser builds it for numbers, booleans, π, e and
// infinity.
class TTDXExprLiteral : public TTDXExpr {
public:
    // The display text stays empty unless given. The parser passes "&pi;", "e", "&inf;" or the
    // wrapped markup text of a formatted number.
    explicit TTDXExprLiteral(Value value, QString displayText = QString());

    const Value& value() const { return m_value; }
    void setValue(Value v);
    const QString& displayText() const { return m_display; }
    // The display text is "&pi;", "e" or "&inf;".
    bool IsNamedConstant() const;
    // The thousands separator the number was grouped with when it is not a comma (SI
    // grouping writes a blank); HasDigitGrouping accepts it as well as ",".
    const QString& groupSeparator() const { return m_groupSeparator; }
    void setGroupSeparator(QString separator) { m_groupSeparator = std::move(separator); }

    ExprKind kind() const override { return ExprKind::Literal; }
    QString ClassName() const override { return QStringLiteral("TTDXExprLiteral"); }
    Value Evaluate() const override { return m_value; }
    QString GetDebugText() const override;
    bool IsNumber() const override { return true; }
    bool IsNumeric() const override { return true; }
    bool IsProductForm() const override { return true; }
    bool IsWholeNumber() const override;
    bool HasDigitGrouping() const override;
    bool IsSame(const TTDXExpr& other) const override;
    bool IsAtomic() const override;
    ExprPtr Clone() const override;
    ExprPtr CanonicalForm() const override;
    QString GetMarkup(bool sourceForm) const override;

    // The literal holds a number equal to `x` by the value rules.
    bool hasNumber(double x) const;

private:
    Value m_value;
    // The text to show instead of the value, when one was given.
    QString m_display;
    // Empty unless setGroupSeparator was called.
    QString m_groupSeparator;
};

// An ordered, owning list of child nodes, as the parser makes it from a bracketed list.
// GetChildCount is count(), and the children keep the order they were added in.
class TTDXExprList : public TTDXExpr {
public:
    TTDXExprList() = default;

    int AddChild(ExprPtr node);
    int count() const { return int(m_children.size()); }

    ExprKind kind() const override { return ExprKind::List; }
    QString ClassName() const override { return QStringLiteral("TTDXExprList"); }
    Value Evaluate() const override;
    Value GetTextValue() const override;
    QString GetDebugText() const override;
    int GetChildCount() const override { return count(); }
    TTDXExpr* GetChild(int index) const override;
    void SetChild(int index, ExprPtr node) override;
    bool IsSame(const TTDXExpr& other) const override;
    bool IsSimilar(const TTDXExpr& other, bool numeric) const override;
    ExprPtr Clone() const override;
    ExprPtr CanonicalForm() const override;
    QString GetMarkup(bool sourceForm) const override;

private:
    // Owns each child. The index order is the order of the AddChild calls.
    std::vector<ExprPtr> m_children;
};

// A whole part, numerator and denominator held as three child nodes, in the order the constructor
// takes them, so GetChildCount is always 3. Each part may be any node, such as a variable
// reference or a nested mixed number, as the parser allows.
class TTDXExprMixedNum : public TTDXExpr {
public:
    TTDXExprMixedNum(ExprPtr whole, ExprPtr numerator, ExprPtr denominator);

    ExprKind kind() const override { return ExprKind::MixedNum; }
    QString ClassName() const override { return QStringLiteral("TTDXExprMixedNum"); }
    Value Evaluate() const override;
    QString GetDebugText() const override;
    int GetChildCount() const override { return 3; }
    TTDXExpr* GetChild(int index) const override;
    void SetChild(int index, ExprPtr node) override;
    bool IsNumber() const override { return true; }
    bool IsNumeric() const override { return true; }
    bool IsProductForm() const override { return true; }
    bool IsMixedNumber() const override { return true; }
    bool IsAtomic() const override;
    bool HasDigitGrouping() const override;
    bool IsSame(const TTDXExpr& other) const override;
    ExprPtr Clone() const override;
    QString GetMarkup(bool sourceForm) const override;

private:
    // Owns the three parts passed to the constructor.
    ExprPtr m_parts[3];
};

// Two child nodes, as the parser builds them from "(a, b)". It always reports itself atomic and
// without digit grouping, and FindOrderedPair returns the pair itself.
class TTDXExprOrderedPair : public TTDXExpr {
public:
    TTDXExprOrderedPair(ExprPtr first, ExprPtr second);

    ExprKind kind() const override { return ExprKind::OrderedPair; }
    QString ClassName() const override { return QStringLiteral("TTDXExprOrderedPair"); }
    Value Evaluate() const override;
    QString GetDebugText() const override;
    int GetChildCount() const override { return 2; }
    TTDXExpr* GetChild(int index) const override;
    void SetChild(int index, ExprPtr node) override;
    bool IsNumber() const override;
    bool IsWholeFraction() const override;
    bool IsSimplified() const override;
    bool IsProductForm() const override;
    bool IsReducedFraction() const override;
    bool IsAtomic() const override { return true; }
    bool HasDigitGrouping() const override { return false; }
    const TTDXExpr* FindDivision() const override;
    const TTDXExpr* FindOrderedPair() const override { return this; }
    bool IsSame(const TTDXExpr& other) const override;
    bool IsSimilar(const TTDXExpr& other, bool numeric) const override;
    ExprPtr Clone() const override;
    ExprPtr CanonicalForm() const override;
    QString GetMarkup(bool sourceForm) const override;

private:
    // The owned children, in the order they were written.
    ExprPtr m_first, m_second;
};

// A literal of the 32-bit integer `v`, as the canonical forms build them.
ExprPtr makeIntLiteral(std::int32_t v);

} // namespace rir
