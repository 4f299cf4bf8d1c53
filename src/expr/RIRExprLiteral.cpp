/*
 * Holds the base TTDXExpr defaults, the child-access helpers for two-operand nodes, and the
 * literal, list, mixed-number and ordered-pair node kinds. Each node evaluates its children
 * recursively, compares by IsSame or IsSimilar, clones deeply and builds markup from its
 * children's markup. Replacing a child calls NoteChanged, and ShareChangeCount links a node to a
 * shared change counter.
 */
#include "expr/RIRExprLiteral.h"

#include "expr/ExprFastPath.h"
#include "expr/ExprProblem.h"
#include "expr/RIRExprBinary.h"
#include "platform/AsciiCase.h"
#include "platform/NumberText.h"

#include <cmath>

namespace rir {

void raiseExprIndexOutOfBounds()
{
    throw Exception(QStringLiteral("Expression index out of bounds"));
}

// Index 0 is the left operand and 1 the right; any other index raises.
TTDXExpr* twoOperandChild(const ExprPtr& left, const ExprPtr& right, int index)
{
    if (index == 0)
        return left.get();
    if (index == 1)
        return right.get();
    raiseExprIndexOutOfBounds();
}

void setTwoOperandChild(TTDXExpr& owner, ExprPtr& left, ExprPtr& right, int index, ExprPtr node)
{
    // The index is checked before NoteChanged, so a rejected index leaves the change count alone.
    if (index != 0 && index != 1)
        raiseExprIndexOutOfBounds();
    owner.NoteChanged();
    (index == 0 ? left : right) = std::move(node);
}

QString twoOperandDebugText(const QString& name, const TTDXExpr& left, const TTDXExpr& right)
{
    return name + u'[' + left.GetDebugText() + u',' + right.GetDebugText() + u']';
}

// The default for nodes without children: any index raises. Nodes with children override this and
// SetChild.
TTDXExpr* TTDXExpr::GetChild(int) const
{
    raiseExprIndexOutOfBounds();
}

void TTDXExpr::SetChild(int, ExprPtr)
{
    raiseExprIndexOutOfBounds();
}

void TTDXExpr::ShareChangeCount(const ExprChanges& changes) const
{
    // Relinking to the counter already shared is a no-op. Otherwise the old counter, if any, is
    // ticked so that whatever watched it sees a change.
    if (m_changes == changes)
        return;
    if (m_changes)
        m_changes->tick();
    m_changes = changes;
}

ExprPtr makeIntLiteral(std::int32_t v)
{
    return std::make_unique<TTDXExprLiteral>(Value::fromInt32(v));
}

// ---------------------------------------------------------------------------------------
// Literal

TTDXExprLiteral::TTDXExprLiteral(Value value, QString displayText)
    : m_value(std::move(value)), m_display(std::move(displayText))
{
}

void TTDXExprLiteral::setValue(Value v)
{
    m_value = std::move(v);
    NoteChanged();
}

bool TTDXExprLiteral::IsNamedConstant() const
{
    // A literal counts as named only through its display text, so a value equal to pi without that
    // text is not named.
    return ascii::equal(m_display, u"&pi;") || ascii::equal(m_display, u"e") || ascii::equal(m_display, u"&inf;");
}

QString TTDXExprLiteral::GetDebugText() const
{
    return m_value.toText();
}

bool TTDXExprLiteral::IsWholeNumber() const
{
    try {
        const double x = m_value.toDouble();
        // Uses an absolute tolerance of 1e-6, far looser than isWhole in the function node, so
        // 2.0000005 counts as whole here. Values that cannot convert are not whole.
        return std::fabs(x - std::trunc(x)) <= 1e-6;
    } catch (const Exception&) {
        return false;
    }
}

bool TTDXExprLiteral::HasDigitGrouping() const
{
    try {
        const double x = m_value.toDouble();
        // Values under 1000 in magnitude need no grouping and always pass. Values that cannot
        // convert pass as well.
        if (std::fabs(x) < 1000)
            return true;
        const QString text = m_value.toText();
        // Larger values pass only if their text holds a comma or the group separator; 12345
        // printed as "12345" fails.
        return text.contains(u',') || (!m_groupSeparator.isEmpty() && text.contains(m_groupSeparator));
    } catch (const Exception&) {
        return true;
    }
}

bool TTDXExprLiteral::IsSame(const TTDXExpr& other) const
{
    if (!other.isKind(ExprKind::Literal))
        return false;
    try {
        // Comparison by value, not display text; a failed comparison counts as different.
        return valueEquals(m_value, static_cast<const TTDXExprLiteral&>(other).m_value);
    } catch (const Exception&) {
        return false;
    }
}

bool TTDXExprLiteral::IsAtomic() const
{
    try {
        // Negative values are not atomic, which makes operandMarkup wrap -3 as "(-3)". Values that
        // cannot be compared count as atomic.
        return valueCompare(m_value, Value::fromInt32(0)) >= 0;
    } catch (const Exception&) {
        return true;
    }
}

bool TTDXExprLiteral::hasNumber(double x) const
{
    try {
        return valueEquals(m_value, Value::fromDouble(x));
    } catch (const Exception&) {
        return false;
    }
}

ExprPtr TTDXExprLiteral::Clone() const
{
    auto copy = std::make_unique<TTDXExprLiteral>(m_value, m_display);
    // The group separator is not a constructor argument, so it is copied by hand.
    copy->m_groupSeparator = m_groupSeparator;
    return copy;
}

ExprPtr TTDXExprLiteral::CanonicalForm() const
{
    if (IsAtomic())
        return Clone();
    // A negative literal becomes |x| * -1, so -2.5 becomes 2.5 * -1, the same product form
    // rootPower uses.
    const double x = std::fabs(m_value.toDouble());
    return std::make_unique<TTDXExprBinary>(TTDXExprBinary::opMultiply,
                                            std::make_unique<TTDXExprLiteral>(Value::fromDouble(x)), makeIntLiteral(-1));
}

QString TTDXExprLiteral::GetMarkup(bool) const
{
    // Display text, when set, wins over the value.
    if (!m_display.isEmpty())
        return m_display;
    QString t = m_value.toText();
    if (t.contains(u',')) {
        // Text with commas prints without them inside @CNUM{}, so "1,234" becomes "@CNUM{1234}".
        t.remove(u',');
        return QStringLiteral("@CNUM{") + t + u'}';
    }
    return t;
}

// ---------------------------------------------------------------------------------------
// List

int TTDXExprList::AddChild(ExprPtr node)
{
    // Returns the index the new child got: the last index after the append.
    m_children.push_back(std::move(node));
    return int(m_children.size()) - 1;
}

Value TTDXExprList::Evaluate() const
{
    // The size is checked before any child is evaluated.
    checkArraySize(std::int64_t(m_children.size()));
    ValueArray items;
    items.reserve(m_children.size());
    for (const ExprPtr& c : m_children)
        items.push_back(c->Evaluate());
    return Value::fromArray(std::move(items));
}

Value TTDXExprList::GetTextValue() const
{
    ValueArray items;
    items.reserve(m_children.size());
    for (const ExprPtr& c : m_children)
        items.push_back(c->GetTextValue());
    return Value::fromArray(std::move(items));
}

QString TTDXExprList::GetDebugText() const
{
    QString out = QStringLiteral("List[");
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        if (i > 0)
            out += u',';
        out += m_children[i]->GetDebugText();
    }
    return out + u']';
}

TTDXExpr* TTDXExprList::GetChild(int index) const
{
    if (index < 0 || index >= count())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(numtext::formatInt(index)));
    return m_children[std::size_t(index)].get();
}

void TTDXExprList::SetChild(int index, ExprPtr node)
{
    // Change is noted before the index check. index == count() appends, and anything past that
    // throws.
    NoteChanged();
    if (index >= 0 && index < count())
        m_children[std::size_t(index)] = std::move(node);
    else if (index == count())
        m_children.push_back(std::move(node));
    else
        throw Exception(QStringLiteral("Can not add expression at position %1").arg(numtext::formatInt(index)));
}

bool TTDXExprList::IsSame(const TTDXExpr& other) const
{
    if (!other.isKind(ExprKind::List))
        return false;
    const auto& o = static_cast<const TTDXExprList&>(other);
    if (o.count() != count())
        return false;
    for (std::size_t i = 0; i < m_children.size(); ++i)
        if (!m_children[i]->IsSame(*o.m_children[i]))
            return false;
    return true;
}

bool TTDXExprList::IsSimilar(const TTDXExpr& other, bool numeric) const
{
    if (!other.isKind(ExprKind::List))
        return false;
    const auto& o = static_cast<const TTDXExprList&>(other);
    // Matching is quadratic, so lists of more than 3162 children are reported not similar without
    // comparing them.
    if (o.count() != count() || double(count()) * double(count()) > 1e7)
        return false;
    std::vector<const TTDXExpr*> candidates;
    candidates.reserve(o.m_children.size());
    for (const ExprPtr& c : o.m_children)
        candidates.push_back(c.get());
    // Order does not matter: each child takes the first still-unused child of other that is
    // similar to it, and that candidate is removed so it cannot match twice.
    for (const ExprPtr& c : m_children) {
        auto it = candidates.begin();
        while (it != candidates.end() && !c->IsSimilar(**it, numeric))
            ++it;
        if (it == candidates.end())
            return false;
        candidates.erase(it);
    }
    return true;
}

ExprPtr TTDXExprList::Clone() const
{
    auto out = std::make_unique<TTDXExprList>();
    for (const ExprPtr& c : m_children)
        out->AddChild(c->Clone());
    return out;
}

ExprPtr TTDXExprList::CanonicalForm() const
{
    auto out = std::make_unique<TTDXExprList>();
    for (const ExprPtr& c : m_children)
        out->AddChild(c->CanonicalForm());
    return out;
}

QString TTDXExprList::GetMarkup(bool sourceForm) const
{
    // Children are joined with commas and no surrounding brackets.
    QString out;
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        if (i > 0)
            out += u',';
        out += m_children[i]->GetMarkup(sourceForm);
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Mixed number

TTDXExprMixedNum::TTDXExprMixedNum(ExprPtr whole, ExprPtr numerator, ExprPtr denominator)
{
    m_parts[0] = std::move(whole);
    m_parts[1] = std::move(numerator);
    m_parts[2] = std::move(denominator);
}

Value TTDXExprMixedNum::Evaluate() const
{
    const Value whole = m_parts[0]->Evaluate();
    // Only the numerator is converted to a double before dividing. Whole -2, numerator 1,
    // denominator 3 gives -2 + 1/3 = -1.667.
    const Value num = Value::fromDouble(m_parts[1]->Evaluate().toDouble());
    const Value den = m_parts[2]->Evaluate();
    return valueBinary(ValueOp::Add, whole, valueBinary(ValueOp::Divide, num, den));
}

QString TTDXExprMixedNum::GetDebugText() const
{
    // Parts are shown by their markup, not their debug text.
    return QStringLiteral("Mnum[") + m_parts[0]->GetMarkup(false) + u',' + m_parts[1]->GetMarkup(false) + u','
        + m_parts[2]->GetMarkup(false) + u']';
}

TTDXExpr* TTDXExprMixedNum::GetChild(int index) const
{
    if (index < 0 || index > 2)
        raiseExprIndexOutOfBounds();
    return m_parts[index].get();
}

void TTDXExprMixedNum::SetChild(int index, ExprPtr node)
{
    // Change is noted before the index check, so a rejected index still marks the node changed.
    NoteChanged();
    if (index < 0 || index > 2)
        raiseExprIndexOutOfBounds();
    m_parts[index] = std::move(node);
}

bool TTDXExprMixedNum::IsAtomic() const
{
    try {
        // Evaluates the whole part; a negative whole part makes the mixed number non-atomic, the
        // same rule literals follow.
        return valueCompare(m_parts[0]->Evaluate(), Value::fromInt32(0)) >= 0;
    } catch (const Exception&) {
        return true;
    }
}

bool TTDXExprMixedNum::HasDigitGrouping() const
{
    return m_parts[0]->HasDigitGrouping() && m_parts[1]->HasDigitGrouping() && m_parts[2]->HasDigitGrouping();
}

bool TTDXExprMixedNum::IsSame(const TTDXExpr& other) const
{
    if (!other.isKind(ExprKind::MixedNum))
        return false;
    const auto& o = static_cast<const TTDXExprMixedNum&>(other);
    for (int i = 0; i < 3; ++i)
        if (!m_parts[i]->IsSame(*o.m_parts[i]))
            return false;
    return true;
}

ExprPtr TTDXExprMixedNum::Clone() const
{
    return std::make_unique<TTDXExprMixedNum>(m_parts[0]->Clone(), m_parts[1]->Clone(), m_parts[2]->Clone());
}

QString TTDXExprMixedNum::GetMarkup(bool sourceForm) const
{
    return QStringLiteral("@MNUM{") + m_parts[0]->GetMarkup(sourceForm) + u';' + m_parts[1]->GetMarkup(sourceForm) + u';'
        + m_parts[2]->GetMarkup(sourceForm) + u'}';
}

// ---------------------------------------------------------------------------------------
// Ordered pair

TTDXExprOrderedPair::TTDXExprOrderedPair(ExprPtr first, ExprPtr second)
    : m_first(std::move(first)), m_second(std::move(second))
{
}

Value TTDXExprOrderedPair::Evaluate() const
{
    return MakeOrderedPair(m_first->Evaluate(), m_second->Evaluate());
}

QString TTDXExprOrderedPair::GetDebugText() const
{
    return QStringLiteral("Pair[") + m_first->GetDebugText() + u',' + m_second->GetDebugText() + u']';
}

TTDXExpr* TTDXExprOrderedPair::GetChild(int index) const
{
    if (index == 0)
        return m_first.get();
    if (index == 1)
        return m_second.get();
    raiseExprIndexOutOfBounds();
}

void TTDXExprOrderedPair::SetChild(int index, ExprPtr node)
{
    NoteChanged();
    if (index == 0)
        m_first = std::move(node);
    else if (index == 1)
        m_second = std::move(node);
    else
        raiseExprIndexOutOfBounds();
}

bool TTDXExprOrderedPair::IsNumber() const
{
    return m_first->IsNumber() && m_second->IsNumber();
}

bool TTDXExprOrderedPair::IsWholeFraction() const
{
    // Each half may be either a whole fraction or a whole number.
    return (m_first->IsWholeFraction() || m_first->IsWholeNumber())
        && (m_second->IsWholeFraction() || m_second->IsWholeNumber());
}

bool TTDXExprOrderedPair::IsSimplified() const
{
    // Each half may be either simplified or a whole number.
    return (m_first->IsSimplified() || m_first->IsWholeNumber()) && (m_second->IsSimplified() || m_second->IsWholeNumber());
}

bool TTDXExprOrderedPair::IsProductForm() const
{
    return (m_first->IsProductForm() || m_first->IsNumber()) && (m_second->IsProductForm() || m_second->IsNumber());
}

bool TTDXExprOrderedPair::IsReducedFraction() const
{
    // Both halves must be reduced fractions.
    return m_first->IsReducedFraction() && m_second->IsReducedFraction();
}

const TTDXExpr* TTDXExprOrderedPair::FindDivision() const
{
    // The first division found in the first half wins over any in the second.
    if (const TTDXExpr* d = m_first->FindDivision())
        return d;
    return m_second->FindDivision();
}

bool TTDXExprOrderedPair::IsSame(const TTDXExpr& other) const
{
    if (!other.isKind(ExprKind::OrderedPair))
        return false;
    const auto& o = static_cast<const TTDXExprOrderedPair&>(other);
    return m_first->IsSame(*o.m_first) && m_second->IsSame(*o.m_second);
}

bool TTDXExprOrderedPair::IsSimilar(const TTDXExpr& other, bool numeric) const
{
    if (!other.isKind(ExprKind::OrderedPair))
        return false;
    const auto& o = static_cast<const TTDXExprOrderedPair&>(other);
    return m_first->IsSimilar(*o.m_first, numeric) && m_second->IsSimilar(*o.m_second, numeric);
}

ExprPtr TTDXExprOrderedPair::Clone() const
{
    return std::make_unique<TTDXExprOrderedPair>(m_first->Clone(), m_second->Clone());
}

ExprPtr TTDXExprOrderedPair::CanonicalForm() const
{
    return std::make_unique<TTDXExprOrderedPair>(m_first->CanonicalForm(), m_second->CanonicalForm());
}

QString TTDXExprOrderedPair::GetMarkup(bool sourceForm) const
{
    // Printed as "(a,b)", unlike a list, which has no brackets.
    return u'(' + m_first->GetMarkup(sourceForm) + u',' + m_second->GetMarkup(sourceForm) + u')';
}

} // namespace rir
