/*
 * Evaluates and writes relational nodes (comparisons, CONTAINS, ONLY, equations) and unary nodes
 * (negation, logical not). Evaluate first asks the node's fast-path cache and falls back to
 * EvaluateTree only when that does not finish. The tree path picks a compare mode from the left
 * operand and fetches either text values or evaluated values. It then escapes markup, upper-cases
 * strings, unwraps single-element arrays and dispatches on the operator. Equality and
 * CONTAINS/ONLY share Equals, which in the third mode hands the comparison to the owning problem.
 */
#include "expr/RIRExprRelational.h"

#include "expr/ExprProblem.h"
#include "expr/RIRExprBinary.h"
#include "expr/RIRExprLiteral.h"
#include "platform/AsciiCase.h"
#include "platform/NumberText.h"

#include <vector>

namespace rir {

// ---------------------------------------------------------------------------------------
// Relational

TTDXExprRelational::TTDXExprRelational(ExprProblem* owner, int op, ExprPtr left, ExprPtr right, bool equation)
    : m_owner(owner), m_op(op), m_left(std::move(left)), m_right(std::move(right)), m_equation(equation)
{
}

QString TTDXExprRelational::OperatorName(int op)
{
    // The operator value indexes the table directly, so the table order must match the Operator
    // enum; for example opNE = 5 gives "NE", and any value outside 0..7 gives "?".
    static const char* const names[] = {"GT", "GE", "LT", "LE", "EQ", "NE", "CONTAINS", "ONLY"};
    if (op >= 0 && op <= 7)
        return QString::fromLatin1(names[op]);
    return QStringLiteral("?");
}

QString TTDXExprRelational::OperatorSign(int op)
{
    // GetMarkup uses these signs between the operands; the word operators carry their own spaces
    // so "a CONTAINS b" stays separated, while the symbols are written tight, as in "a>=b".
    static const char* const signs[] = {">", ">=", "<", "<=", "=", "<>", " CONTAINS ", " ONLY "};
    if (op >= 0 && op <= 7)
        return QString::fromLatin1(signs[op]);
    return QStringLiteral("?");
}

// Mode 0 compares the values themselves, mode 1 compares their text with ascii::equal, and any
// other mode passes both texts to the owner's AnyformEquals.
bool TTDXExprRelational::Equals(const Value& a, const Value& b, int mode) const
{
    if (mode == 0)
        return valueEquals(a, b);
    if (mode == 1)
        return ascii::equal(a.toText(), b.toText());
    // A failed any-form comparison, including having no owner, does not propagate: it is shown
    // through the owner when there is one, and it counts as not equal.
    try {
        if (!m_owner)
            throw Exception(QStringLiteral("No problem to compare the answer with"));
        return m_owner->AnyformEquals(a.toText(), b.toText());
    } catch (const Exception& e) {
        if (m_owner)
            m_owner->ShowError(QStringLiteral("Error in equals:") + e.message());
        return false;
    }
}

bool TTDXExprRelational::ContainsOrOnly(const Value& a, const Value& b, int mode, bool only) const
{
    // Both sides must be lists; a scalar on either side raises rather than being treated as a
    // one-element list.
    if (!a.isArray() || !b.isArray()) {
        throw Exception(only ? QStringLiteral("Need a list on each side of an ONLY operator.")
                             : QStringLiteral("Need a list on each side of a CONTAINS operator."));
    }
    // Every element of the right list may be compared with every element of the left one.
    if (double(a.arraySize()) * double(b.arraySize()) > 1e7)
        throw Exception(QStringLiteral("Lists of %1 and %2 elements are too long to compare")
                            .arg(numtext::formatInt(std::int64_t(a.arraySize())), numtext::formatInt(std::int64_t(b.arraySize()))));
    // The left items are turned into text once, and each right element then consumes the first
    // left candidate that matches, so duplicates on the right need as many duplicates on the left.
    std::vector<QString> candidates;
    candidates.reserve(a.arraySize());
    for (const Value& e : a.arrayItems())
        candidates.push_back(e.toText());
    // Example: a = [1,2,2] and b = [2,2]. The first 2 removes one "2" and the second 2 removes the
    // other, so CONTAINS is true; ONLY is false because "1" is left over.
    for (const Value& e : b.arrayItems()) {
        auto it = candidates.begin();
        // Candidates are wrapped back as text values, so in mode 0 a left text is compared with
        // the right element's own value.
        while (it != candidates.end() && !Equals(Value::fromText(*it), e, mode))
            ++it;
        if (it == candidates.end())
            return false;
        // Erasing the matched candidate keeps one left element from satisfying two right elements.
        candidates.erase(it);
    }
    // CONTAINS needs only every right element matched; ONLY also needs the left list used up.
    return only ? candidates.empty() : true;
}

Value TTDXExprRelational::Evaluate() const
{
    // The cached fast program handles the common case; when it reports not done, the tree is
    // walked instead.
    const ExprFastResult fast = m_fast.Evaluate(*this);
    if (fast.done) [[likely]]
        return fast.toValue();
    return EvaluateTree();
}

Value TTDXExprRelational::EvaluateTree() const
{
    // An equation does not compare its sides: it returns left minus right, so x=3 with x at 5
    // evaluates to 2.
    if (m_equation && m_op == opEQ)
        return simplifyComplex(valueBinary(ValueOp::Subtract, m_left->Evaluate(), m_right->Evaluate()));
    int mode = 0;
    Value a, b;
    // Only the equality-like operators consult the left operand's compare mode; the ordering
    // operators always compare with mode 0.
    if (m_op == opEQ || m_op == opNE || m_op == opContains || m_op == opOnly)
        mode = m_left->GetCompareMode();
    // A nonzero mode compares the text values of both sides instead of their evaluated values.
    if (mode != 0) {
        a = m_left->GetTextValue();
        b = m_right->GetTextValue();
    } else {
        a = m_left->Evaluate();
        b = m_right->Evaluate();
    }
    a = EscapeMarkupValue(a);
    b = EscapeMarkupValue(b);
    // When either side is a string both are upper-cased, so string comparisons with every operator
    // ignore letter case.
    if (IsStringValue(a) || IsStringValue(b)) {
        a = UpperCaseValue(a);
        b = UpperCaseValue(b);
    }
    // Scalar operators unwrap single-element lists, so [5] = 5 holds; CONTAINS and ONLY keep their
    // lists because they require arrays.
    if (m_op != opContains && m_op != opOnly) {
        if (IsSingleElementArray(a))
            a = Value(a.arrayItems()[0]);
        if (IsSingleElementArray(b))
            b = Value(b.arrayItems()[0]);
    }
    switch (m_op) {
    case opGT:
        return Value::fromBool(valueCompare(a, b) > 0);
    case opGE:
        return Value::fromBool(valueCompare(a, b) >= 0);
    case opLT:
        return Value::fromBool(valueCompare(a, b) < 0);
    case opLE:
        return Value::fromBool(valueCompare(a, b) <= 0);
    case opEQ:
        return Value::fromBool(Equals(a, b, mode));
    case opNE:
        return Value::fromBool(!Equals(a, b, mode));
    case opContains:
        return Value::fromBool(ContainsOrOnly(a, b, mode, false));
    case opOnly:
        return Value::fromBool(ContainsOrOnly(a, b, mode, true));
    // An operator outside the enum's range raises instead of returning a value.
    default:
        throw Exception(QStringLiteral("invalid relational operation"));
    }
}

QString TTDXExprRelational::GetDebugText() const
{
    return twoOperandDebugText(OperatorName(m_op), *m_left, *m_right);
}

TTDXExpr* TTDXExprRelational::GetChild(int index) const
{
    return twoOperandChild(m_left, m_right, index);
}

void TTDXExprRelational::SetChild(int index, ExprPtr node)
{
    setTwoOperandChild(*this, m_left, m_right, index, std::move(node));
}

bool TTDXExprRelational::IsSame(const TTDXExpr& other) const
{
    if (!other.isKind(ExprKind::Relational))
        return false;
    const auto& o = static_cast<const TTDXExprRelational&>(other);
    return o.m_op == m_op && m_left->IsSame(*o.m_left) && m_right->IsSame(*o.m_right);
}

bool TTDXExprRelational::IsSimilar(const TTDXExpr& other, bool numeric) const
{
    if (!other.isKind(ExprKind::Relational))
        return false;
    const auto& o = static_cast<const TTDXExprRelational&>(other);
    return o.m_op == m_op && m_left->IsSimilar(*o.m_left, numeric) && m_right->IsSimilar(*o.m_right, numeric);
}

ExprPtr TTDXExprRelational::Clone() const
{
    // The copy keeps the owner and the equation flag, so a cloned equation still evaluates as a
    // difference.
    return std::make_unique<TTDXExprRelational>(m_owner, m_op, m_left->Clone(), m_right->Clone(), m_equation);
}

ExprPtr TTDXExprRelational::CanonicalForm() const
{
    return std::make_unique<TTDXExprRelational>(m_owner, m_op, m_left->CanonicalForm(), m_right->CanonicalForm(), m_equation);
}

QString TTDXExprRelational::GetMarkup(bool sourceForm) const
{
    // Operands are written without added parentheses.
    return m_left->GetMarkup(sourceForm) + OperatorSign(m_op) + m_right->GetMarkup(sourceForm);
}

// ---------------------------------------------------------------------------------------
// Unary

TTDXExprUnary::TTDXExprUnary(int op, ExprPtr operand) : m_op(op), m_operand(std::move(operand)) {}

Value TTDXExprUnary::Evaluate() const
{
    // Same pattern as the relational node: the fast program first, the tree only when it is not
    // done.
    const ExprFastResult fast = m_fast.Evaluate(*this);
    if (fast.done) [[likely]]
        return fast.toValue();
    return EvaluateTree();
}

Value TTDXExprUnary::EvaluateTree() const
{
    switch (m_op) {
    case opNegate:
        return simplifyComplex(valueNegate(m_operand->Evaluate()));
    case opNot:
        return simplifyComplex(valueNot(m_operand->Evaluate()));
    default:
        throw Exception(QStringLiteral("invalid unary operation"));
    }
}

QString TTDXExprUnary::GetDebugText() const
{
    return (m_op == opNegate ? QStringLiteral("Minus[") : m_op == opNot ? QStringLiteral("Not[") : QStringLiteral("?["))
        + m_operand->GetDebugText() + u']';
}

TTDXExpr* TTDXExprUnary::GetChild(int index) const
{
    if (index != 0)
        raiseExprIndexOutOfBounds();
    return m_operand.get();
}

void TTDXExprUnary::SetChild(int index, ExprPtr node)
{
    NoteChanged();
    if (index != 0)
        raiseExprIndexOutOfBounds();
    m_operand = std::move(node);
}

bool TTDXExprUnary::IsSame(const TTDXExpr& other) const
{
    if (!other.isKind(ExprKind::Unary))
        return false;
    const auto& o = static_cast<const TTDXExprUnary&>(other);
    return o.m_op == m_op && m_operand->IsSame(*o.m_operand);
}

bool TTDXExprUnary::IsSimilar(const TTDXExpr& other, bool numeric) const
{
    if (!other.isKind(ExprKind::Unary))
        return false;
    const auto& o = static_cast<const TTDXExprUnary&>(other);
    return o.m_op == m_op && m_operand->IsSimilar(*o.m_operand, numeric);
}

ExprPtr TTDXExprUnary::Clone() const
{
    return std::make_unique<TTDXExprUnary>(m_op, m_operand->Clone());
}

ExprPtr TTDXExprUnary::CanonicalForm() const
{
    // -x is canonicalized as (-1)*x, so a negation and the equivalent product reach the same
    // canonical shape.
    return std::make_unique<TTDXExprBinary>(TTDXExprBinary::opMultiply, makeIntLiteral(-1), m_operand->CanonicalForm());
}

QString TTDXExprUnary::GetMarkup(bool sourceForm) const
{
    // A repeated operator cancels when written: --x writes as x and a double not writes its inner
    // operand alone.
    if (m_operand->isKind(ExprKind::Unary)) {
        const auto* inner = static_cast<const TTDXExprUnary*>(m_operand.get());
        if (inner->m_op == m_op)
            return inner->m_operand->GetMarkup(sourceForm);
    }
    const QString t = m_operand->GetMarkup(sourceForm);
    switch (m_op) {
    case opNegate:
        // Non-atomic operands are parenthesized so the sign covers all of them, as in -(a+b).
        return u'-' + (m_operand->IsAtomic() ? t : Parenthesize(t));
    case opNot:
        return QStringLiteral(" not ") + (m_operand->IsAtomic() ? t : Parenthesize(t));
    default:
        return u'?' + t;
    }
}

} // namespace rir
