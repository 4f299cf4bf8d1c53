/*
 * Implements the node for the binary arithmetic and logical operators: evaluation, structural
 * tests and searches, comparison, copying, canonical form, numeric reduction and markup. Chains
 * down the left operands are handled in loops over a spine (the links from this node down to the
 * innermost one), not by recursion. IsSimilar, CanonicalForm and Reduce recurse, so they hold a
 * ChainRecursion guard whose thread-local counter throws past MaxChainRecursion. Evaluate first
 * tries the cached fast program, then the array program, then EvaluateTree; the tree path goes
 * through combine, then Apply, then realArith. GetMarkup collects a prefix and a suffix per link
 * through markupParts and multiplicationParts, then joins them around the innermost left operand.
 */
#include "expr/RIRExprBinary.h"

#include "expr/ExprWorkCheck.h"

#include "expr/ExprProblem.h"
#include "utils/KvMath.h"
#include "utils/KvStrUtils.h"
#include "expr/RIRExprFunction.h"
#include "expr/RIRExprLiteral.h"
#include "expr/RIRExprRelational.h"
#include "platform/FloatChecks.h"

#include <QVarLengthArray>

#include <cmath>
#include <vector>

namespace rir {

namespace {

// Null or any non-literal node gives null; the static_cast relies on the kind check before it.
const TTDXExprLiteral* asLiteral(const TTDXExpr* n)
{
    return n && n->isKind(ExprKind::Literal) ? static_cast<const TTDXExprLiteral*>(n) : nullptr;
}

const TTDXExprBinary* asBinary(const TTDXExpr* n)
{
    return n && n->isKind(ExprKind::Binary) ? static_cast<const TTDXExprBinary*>(n) : nullptr;
}

bool isAddOrSubtract(const TTDXExpr* n)
{
    return isBinaryOp(n, TTDXExprBinary::opAdd) || isBinaryOp(n, TTDXExprBinary::opSubtract);
}

// False for null and for non-literals; the value test itself is the literal's hasNumber.
bool isLiteralNumber(const TTDXExpr* n, double x)
{
    const TTDXExprLiteral* lit = asLiteral(n);
    return lit && lit->hasNumber(x);
}

// The operands of a sum (or a product) in order, through nested sums, with the neutral
// literal left out; an explicit stack keeps long sums off the call stack.
void collectOperands(const TTDXExpr* n, int op, double neutral, std::vector<const TTDXExpr*>& out)
{
    std::vector<const TTDXExpr*> pending{n};
    while (!pending.empty()) {
        const TTDXExpr* x = pending.back();
        pending.pop_back();
        // Only nodes with the same operator are flattened. A difference inside a sum stays one
        // operand, so a+(b-c)+0 gives a and b-c, with the 0 left out.
        if (isBinaryOp(x, op)) {
            const auto* b = static_cast<const TTDXExprBinary*>(x);
            // Right is pushed before left, so left is popped first and the written order is kept:
            // (a+b)+c gives a, b, c.
            pending.push_back(b->right());
            pending.push_back(b->left());
        } else if (!isLiteralNumber(x, neutral)) {
            out.push_back(x);
        }
    }
}

void collectTerms(const TTDXExpr* n, std::vector<const TTDXExpr*>& out)
{
    // Zero terms are dropped, so x+0+y gives x and y.
    collectOperands(n, TTDXExprBinary::opAdd, 0, out);
}

void collectFactors(const TTDXExpr* n, std::vector<const TTDXExpr*>& out)
{
    // Factors of 1 are dropped, so 1*x*y gives x and y.
    collectOperands(n, TTDXExprBinary::opMultiply, 1, out);
}

// The nodes down the left operands from `top` (top first) while they are operator nodes.
using Spine = QVarLengthArray<const TTDXExprBinary*, 32>;
// Follows any binary operator, not just one kind: ((a+b)*c)-d gives [-, *, +]. The top is always
// appended, so the spine is never empty, and back() is the innermost link, whose left operand is
// not binary.
Spine leftSpine(const TTDXExprBinary* top)
{
    Spine spine;
    for (const TTDXExprBinary* b = top; b; b = asBinary(b->left()))
        spine.append(b);
    return spine;
}

// Counts the depth of the operations that recurse down left operands; too long a chain
// raises instead of exhausting the stack.
class ChainRecursion {
public:
    ChainRecursion()
    {
        // The counter is undone before throwing because a constructor that throws never runs its
        // destructor.
        if (++s_depth > TTDXExprBinary::MaxChainRecursion) {
            --s_depth;
            throw ENestingTooDeep(QStringLiteral("Expression is nested too deeply"));
        }
    }
    ~ChainRecursion() { --s_depth; }
    ChainRecursion(const ChainRecursion&) = delete;
    ChainRecursion& operator=(const ChainRecursion&) = delete;

private:
    // thread_local, so each thread counts only its own nesting.
    static thread_local int s_depth;
};
thread_local int ChainRecursion::s_depth = 0;

// Every node of `a` similar to a distinct node of `b` (first remaining match wins). Sums
// and products too long to match in reasonable time are not similar.
bool matchOneToOne(const std::vector<const TTDXExpr*>& a, std::vector<const TTDXExpr*> b, bool numeric)
{
    // Different counts are never similar. The size product bounds the quadratic search: 4000
    // operands on each side give 1.6e7 and return false.
    if (a.size() != b.size() || double(a.size()) * double(b.size()) > 1e7)
        return false;
    // Greedy: each node of a takes the first remaining match in b, with no backtracking. b is a
    // by-value copy, so erasing from it leaves the caller's vector alone.
    for (const TTDXExpr* x : a) {
        auto it = b.begin();
        while (it != b.end() && !x->IsSimilar(**it, numeric))
            ++it;
        if (it == b.end())
            return false;
        b.erase(it);
    }
    return true;
}

// Literal factors of magnitude one become a sign; a negative sign leaves one -1 factor.
void foldSigns(std::vector<const TTDXExpr*>& factors, const TTDXExpr* minusOne)
{
    // Example: [2, -1, x, -1, 1] toggles negative twice and leaves [2, x]; [-1, x] leaves [x, -1].
    // Without any magnitude-one literal, nothing is pushed.
    bool negative = false;
    bool any = false;
    for (auto it = factors.begin(); it != factors.end();) {
        if (isLiteralNumber(*it, -1) || isLiteralNumber(*it, 1)) {
            if (isLiteralNumber(*it, -1))
                negative = !negative;
            any = true;
            it = factors.erase(it);
        } else {
            ++it;
        }
    }
    if (any && negative)
        factors.push_back(minusOne);
}

// Removes the numeric factors that evaluate, returning their product.
double foldNumericFactors(std::vector<const TTDXExpr*>& factors)
{
    // Starts at 1 so an empty or fully non-numeric list gives a neutral product. The remaining
    // factors keep their order.
    double product = 1;
    for (auto it = factors.begin(); it != factors.end();) {
        bool taken = false;
        if ((*it)->IsNumeric()) {
            try {
                const double v = (*it)->Evaluate().toDouble();
                product = fp::mul(product, v);
                taken = true;
            } catch (const Exception&) {
                // A factor that does not evaluate stays in the product as it is.
            }
        }
        // erase returns the following element, so the iterator only advances by hand when nothing
        // was removed.
        it = taken ? factors.erase(it) : it + 1;
    }
    return product;
}

bool sameProduct(double a, double b)
{
    // The exact test covers equal values, including two zeros, where the relative bound would be
    // zero. Otherwise a=2, b=2+1e-12 differ by about 1e-12 <= 2e-12 and pass, while one zero and
    // one nonzero value always fail.
    if (a == b)
        return true;
    return std::fabs(a - b) <= 1e-12 * std::min(std::fabs(a), std::fabs(b));
}

// The class of an operand in the multiplication markup rules.
int markupClass(const TTDXExpr* n)
{
    // The returned class indexes kStarTable. Unary gives 0, plain literals and factorials 1, named
    // constants and symbolic variables 2, divisions 3, powers 4, products 5, other functions 6,
    // everything else 7.
    switch (n->kind()) {
    case ExprKind::Unary:
        return 0;
    case ExprKind::Literal:
        return static_cast<const TTDXExprLiteral*>(n)->IsNamedConstant() ? 2 : 1;
    case ExprKind::SymbolicVar:
        return 2;
    case ExprKind::Function:
        return static_cast<const TTDXExprFunction*>(n)->code() == TTDXExprFunction::fnFact ? 1 : 6;
    case ExprKind::Binary:
        switch (static_cast<const TTDXExprBinary*>(n)->op()) {
        case TTDXExprBinary::opDivide:
            return 3;
        case TTDXExprBinary::opPower:
            return 4;
        case TTDXExprBinary::opMultiply:
            return 5;
        default:
            return 7;
        }
    default:
        return 7;
    }
}

// Rows are the left operand's markup class and columns the right's. A nonzero entry writes an
// explicit '*', but it is consulted only when multiplicationParts' parenthesis rules have not
// already decided.
const char kStarTable[8][8] = {
    {1, 1, 0, 0, 1, 0, 0, 1}, {1, 1, 0, 1, 1, 1, 0, 1}, {1, 1, 0, 0, 1, 0, 0, 1}, {1, 1, 0, 1, 1, 1, 0, 1},
    {1, 1, 1, 1, 1, 1, 0, 1}, {1, 1, 0, 1, 1, 1, 0, 1}, {1, 1, 1, 1, 1, 1, 0, 1}, {1, 1, 1, 1, 1, 1, 1, 1},
};

ExprPtr makeProduct(ExprPtr a, ExprPtr b)
{
    return std::make_unique<TTDXExprBinary>(TTDXExprBinary::opMultiply, std::move(a), std::move(b));
}

// E: the product of the literals -1 and 1, the exponent of a reciprocal.
ExprPtr minusOneExponent()
{
    // CanonicalForm raises a denominator to this exponent, so x/y becomes x*y^(-1*1).
    return makeProduct(makeIntLiteral(-1), makeIntLiteral(1));
}

ExprPtr negation(ExprPtr n)
{
    // Reduce uses this to put a sign in front of a literal that holds the magnitude.
    return std::make_unique<TTDXExprUnary>(TTDXExprUnary::opNegate, std::move(n));
}

} // namespace

// Null or non-binary nodes give false.
bool isBinaryOp(const TTDXExpr* node, int op)
{
    const TTDXExprBinary* b = asBinary(node);
    return b && b->op() == op;
}

// Takes ownership of both operands; operatorText starts empty and functionPower false.
TTDXExprBinary::TTDXExprBinary(int op, ExprPtr left, ExprPtr right)
    : m_op(op), m_left(std::move(left)), m_right(std::move(right))
{
}

TTDXExprBinary::~TTDXExprBinary()
{
    // m_left moves into a local so the chain is freed here. Each step detaches the next link's
    // left operand before that link is released, so a destroyed link has a null left and frees
    // only its right operand. The final non-binary operand goes with `next`; this node's m_right
    // is freed afterwards by member destruction.
    ExprPtr next = std::move(m_left);
    while (next && next->isKind(ExprKind::Binary)) {
        // Detach the link's left operand before the link goes, so freeing it stops there.
        ExprPtr further = std::move(static_cast<TTDXExprBinary*>(next.get())->m_left);
        next = std::move(further);
    }
}

// Indexed by the Operator values 0 to 8, so OperatorName(2) is "Multiply"; any other code gives
// "?".
QString TTDXExprBinary::OperatorName(int op)
{
    static const char* const names[] = {"Add", "Subtract", "Multiply", "Divide", "Power", "Mod", "Nroot", "Or", "And"};
    if (op >= 0 && op <= 8)
        return QString::fromLatin1(names[op]);
    return QStringLiteral("?");
}

// Two real numbers under an arithmetic operator give a double (the value rules' result):
// true with it, false where the general rules must decide.
static inline bool realArith(int op, const Value& l, const Value& r, double& out)
{
    // Only Double and Formatted values count as real. Any other kind falls through to Apply's
    // general rules.
    const bool realL = l.kind() == ValueKind::Double || l.kind() == ValueKind::Formatted;
    const bool realR = r.kind() == ValueKind::Double || r.kind() == ValueKind::Formatted;
    if (!realL || !realR)
        return false;
    const double a = l.doubleValue(), b = r.doubleValue();
    switch (op) {
    case TTDXExprBinary::opAdd:
        out = fp::add(a, b);
        return true;
    case TTDXExprBinary::opSubtract:
        out = fp::sub(a, b);
        return true;
    case TTDXExprBinary::opMultiply:
        out = fp::mul(a, b);
        return true;
    case TTDXExprBinary::opDivide:
        out = fp::div(a, b);
        return true;
    case TTDXExprBinary::opPower:
        // realPower may decline by returning false, which sends the case to the general rules.
        return realPower(a, b, out);
    default:
        // Mod, Nroot, Or and And always take the general path.
        return false;
    }
}

Value TTDXExprBinary::Apply(int op, const Value& l, const Value& r)
{
    double real;
    // Two real operands skip the value rules and simplifyComplex entirely.
    if (realArith(op, l, r, real))
        return Value(real);
    switch (op) {
    case opAdd:
        return simplifyComplex(valueBinary(ValueOp::Add, l, r));
    case opSubtract:
        return simplifyComplex(valueBinary(ValueOp::Subtract, l, r));
    case opMultiply:
        return simplifyComplex(valueBinary(ValueOp::Multiply, l, r));
    case opDivide:
        return simplifyComplex(valueBinary(ValueOp::Divide, l, r));
    case opPower:
        return simplifyComplex(valuePower(l, r));
    case opMod:
        return simplifyComplex(valueBinary(ValueOp::Modulus, l, r));
    case opNroot:
        // The n-th root is computed as l raised to 1/r, with the division done by the value rules.
        return simplifyComplex(valuePower(l, valueBinary(ValueOp::Divide, Value::fromInt32(1), r)));
    case opOr:
        return simplifyComplex(valueBinary(ValueOp::Or, l, r));
    case opAnd:
        return simplifyComplex(valueBinary(ValueOp::And, l, r));
    default:
        // An unknown operator code throws EInvalidOp.
        throw EInvalidOp(QStringLiteral("invalid floating point operation"));
    }
}

Value TTDXExprBinary::Evaluate() const
{
    // m_fast holds a compiled program; done is false when it declines this node.
    const ExprFastResult fast = m_fast.Evaluate(*this);
    if (fast.done) [[likely]]
        return fast.toValue();
    return EvaluateWithoutProgram();
}

Value TTDXExprBinary::EvaluateWithoutProgram() const
{
    Value array;
    // EvaluateArray returns true when it has written the result into array.
    if (m_fast.EvaluateArray(*this, array))
        return array;
    return EvaluateTree();
}

Value TTDXExprBinary::EvaluateTree() const
{
    // Left before right at every link, as the recursion would, from the innermost link out.
    const Spine spine = leftSpine(this);
    // The innermost left operand is evaluated first, then each right operand outward. For (a-b)-c
    // that is a, then b, then c, the same order as recursion.
    Value acc = spine.back()->m_left->Evaluate();
    // Counts down from size-1 to 0; the i-- > 0 test stays correct even though i cannot go below
    // zero.
    for (auto i = spine.size(); i-- > 0;) {
        // A chain of thousands of links (texts joined one by one) is long work: the work it
        // belongs to may stop it.
        if (i % ExprWorkCheck::Every == ExprWorkCheck::Every - 1)
            ExprWorkCheck::Run();
        acc = spine[i]->combine(acc, spine[i]->m_right->Evaluate());
    }
    return acc;
}

Value TTDXExprBinary::combine(const Value& l, const Value& r) const
{
    // Two scalars go straight to Apply.
    if (!l.isArray() && !r.isArray())
        return Apply(m_op, l, r);
    // Element by element; the shorter array is padded with the integer 0.
    const std::int64_t hl = l.isArray() ? std::int64_t(l.arraySize()) - 1 : -1;
    const std::int64_t hr = r.isArray() ? std::int64_t(r.arraySize()) - 1 : -1;
    const std::int64_t n = std::max(hl, hr);
    // The size is checked before memory is reserved.
    checkArraySize(n + 1);
    const Value zero = Value::fromInt32(0);
    ValueArray out;
    out.reserve(std::size_t(n + 1));
    const ValueArray& li = l.arrayItems();
    const ValueArray& ri = r.arrayItems();
    for (std::int64_t i = 0; i <= n; ++i) {
        const Value& a = hl < 0 ? l : (i > hl ? zero : li[std::size_t(i)]);
        const Value& b = hr < 0 ? r : (i > hr ? zero : ri[std::size_t(i)]);
        double real;
        // Each element pair first tries the plain real path before falling back to Apply.
        if (realArith(m_op, a, b, real))
            out.emplace_back(real);
        else
            out.push_back(Apply(m_op, a, b));
    }
    return Value::fromArray(std::move(out));
}

// (a+b)*c gives "Multiply[Add[a,b],c]".
QString TTDXExprBinary::GetDebugText() const
{
    // "name[left,right]" at every link: the names open in front of the innermost left
    // operand and the right operands close behind it.
    const Spine spine = leftSpine(this);
    QString out;
    for (const TTDXExprBinary* b : spine)
        out += OperatorName(b->m_op) + u'[';
    out += spine.back()->m_left->GetDebugText();
    for (auto i = spine.size(); i-- > 0;)
        out += u',' + spine[i]->m_right->GetDebugText() + u']';
    return out;
}

TTDXExpr* TTDXExprBinary::GetChild(int index) const
{
    return twoOperandChild(m_left, m_right, index);
}

void TTDXExprBinary::SetChild(int index, ExprPtr node)
{
    setTwoOperandChild(*this, m_left, m_right, index, std::move(node));
}

bool TTDXExprBinary::IsNumeric() const
{
    // True only when every operand in the chain is numeric; the right operands are checked first
    // and the first false one stops the scan.
    const Spine spine = leftSpine(this);
    for (const TTDXExprBinary* b : spine)
        if (!b->m_right->IsNumeric())
            return false;
    return spine.back()->m_left->IsNumeric();
}

bool TTDXExprBinary::IsSimplified() const
{
    // Only a division of two atomic operands counts.
    return m_op == opDivide && m_left->IsAtomic() && m_right->IsAtomic();
}

bool TTDXExprBinary::IsWholeFraction() const
{
    return m_op == opDivide && m_left->IsWholeNumber() && m_right->IsWholeNumber();
}

bool TTDXExprBinary::IsReducedFraction() const
{
    // Uses the evaluated operands: 6/4 has factor 2 and fails, 3/4 passes.
    if (!IsWholeFraction())
        return false;
    return GreatestCommonFactor(m_left->Evaluate().toDouble(), m_right->Evaluate().toDouble()) == 1;
}

bool TTDXExprBinary::IsProductForm() const
{
    // True only for a product of two number operands.
    return m_op == opMultiply && m_left->IsNumber() && m_right->IsNumber();
}

bool TTDXExprBinary::HasDigitGrouping() const
{
    const Spine spine = leftSpine(this);
    for (const TTDXExprBinary* b : spine)
        if (!b->m_right->HasDigitGrouping())
            return false;
    return spine.back()->m_left->HasDigitGrouping();
}

bool TTDXExprBinary::IsEquation() const
{
    // True as soon as any operand in the chain is an equation.
    const Spine spine = leftSpine(this);
    for (const TTDXExprBinary* b : spine)
        if (b->m_right->IsEquation())
            return true;
    return spine.back()->m_left->IsEquation();
}

// The first division in the order of the recursion: a link that divides, else inside the
// left operand, else inside the right one.
const TTDXExpr* TTDXExprBinary::FindDivision() const
{
    const Spine spine = leftSpine(this);
    for (const TTDXExprBinary* b : spine)
        if (b->m_op == opDivide)
            return b;
    if (const TTDXExpr* d = spine.back()->m_left->FindDivision())
        return d;
    // Right operands are scanned from the innermost link outward, which is the order a
    // left-then-right recursion meets them.
    for (auto i = spine.size(); i-- > 0;)
        if (const TTDXExpr* d = spine[i]->m_right->FindDivision())
            return d;
    return nullptr;
}

const TTDXExpr* TTDXExprBinary::FindOrderedPair() const
{
    // The binary links themselves never match; only their operands are searched, innermost left
    // first.
    const Spine spine = leftSpine(this);
    if (const TTDXExpr* p = spine.back()->m_left->FindOrderedPair())
        return p;
    for (auto i = spine.size(); i-- > 0;)
        if (const TTDXExpr* p = spine[i]->m_right->FindOrderedPair())
            return p;
    return nullptr;
}

bool TTDXExprBinary::IsSame(const TTDXExpr& other) const
{
    const TTDXExpr* a = this;
    const TTDXExpr* b = &other;
    // Link by link down both chains.
    while (const TTDXExprBinary* x = asBinary(a)) {
        const TTDXExprBinary* y = asBinary(b);
        if (!y)
            return x->m_op == opDivide && b->isKind(ExprKind::Function) && b->IsSame(*x);
        if (x->m_op != y->m_op || !x->m_right->IsSame(*y->m_right))
            return false;
        a = x->m_left.get();
        b = y->m_left.get();
    }
    return a->IsSame(*b);
}

bool TTDXExprBinary::IsSimilar(const TTDXExpr& other, bool numeric) const
{
    // Nested IsSimilar calls add up on the guard's counter, and past MaxChainRecursion this throws
    // ENestingTooDeep.
    const ChainRecursion depth;
    const TTDXExprBinary* o = asBinary(&other);
    if (!o)
        return false;
    // Sums compare as multisets of terms: a+b+0 is similar to b+a.
    if (m_op == opAdd) {
        std::vector<const TTDXExpr*> mine, theirs;
        collectTerms(this, mine);
        collectTerms(o, theirs);
        return matchOneToOne(mine, std::move(theirs), numeric);
    }
    if (m_op == opMultiply) {
        std::vector<const TTDXExpr*> mine, theirs;
        collectFactors(this, mine);
        collectFactors(o, theirs);
        // A stack literal that lives for the rest of this call; foldSigns may put its address into
        // both vectors.
        const TTDXExprLiteral minusOne(Value::fromInt32(-1));
        foldSigns(mine, &minusOne);
        foldSigns(theirs, &minusOne);
        // In numeric mode the evaluable factors must give the same product and are then left out
        // of matching. 2*3*x gives 6 and [x], 6*x gives 6 and [x], so the two match.
        if (numeric && !sameProduct(foldNumericFactors(mine), foldNumericFactors(theirs)))
            return false;
        return matchOneToOne(mine, std::move(theirs), numeric);
    }
    // Other operators compare operand by operand in written order, with no reordering.
    return o->m_op == m_op && m_left->IsSimilar(*o->m_left, numeric) && m_right->IsSimilar(*o->m_right, numeric);
}

ExprPtr TTDXExprBinary::Clone() const
{
    const Spine spine = leftSpine(this);
    // The copy is built from the innermost link outward, each new link taking the copy so far as
    // its left, so copying never recurses down the chain.
    ExprPtr acc = spine.back()->m_left->Clone();
    for (auto i = spine.size(); i-- > 0;) {
        const TTDXExprBinary* b = spine[i];
        auto link = std::make_unique<TTDXExprBinary>(b->m_op, std::move(acc), b->m_right->Clone());
        link->m_operatorText = b->m_operatorText;
        acc = std::move(link);
    }
    return acc;
}

ExprPtr TTDXExprBinary::CanonicalForm() const
{
    const ChainRecursion depth;
    switch (m_op) {
    case opSubtract: {
        // Subtraction becomes addition of the negated right operand: a-5 becomes a+(-5), keeping
        // the literal's display text; a-r otherwise becomes a+(-1*r).
        ExprPtr r = m_right->CanonicalForm();
        if (const TTDXExprLiteral* lit = asLiteral(r.get())) {
            const TTDXExprLiteral negated(valueNegate(lit->value()), lit->displayText());
            return std::make_unique<TTDXExprBinary>(opAdd, m_left->CanonicalForm(), negated.CanonicalForm());
        }
        return std::make_unique<TTDXExprBinary>(opAdd, m_left->CanonicalForm(), makeProduct(makeIntLiteral(-1), std::move(r)));
    }
    case opMultiply: {
        ExprPtr l = m_left->CanonicalForm();
        ExprPtr r = m_right->CanonicalForm();
        // x*1 and 1*x both drop the 1 and return the other operand.
        if (isLiteralNumber(l.get(), 1))
            return r;
        if (isLiteralNumber(r.get(), 1))
            return l;
        return makeProduct(std::move(l), std::move(r));
    }
    case opDivide: {
        ExprPtr l = m_left->CanonicalForm();
        ExprPtr r = m_right->CanonicalForm();
        const bool numeratorOne = isLiteralNumber(l.get(), 1);
        // A literal power in the denominator flips the exponent's sign: a/y^3 becomes a*y^(-3),
        // and 1/y^3 becomes y^(-3) alone.
        if (isBinaryOp(r.get(), opPower)) {
            const auto* power = static_cast<const TTDXExprBinary*>(r.get());
            if (const TTDXExprLiteral* exponent = asLiteral(power->m_right.get())) {
                const TTDXExprBinary negated(opPower, power->m_left->Clone(),
                                             std::make_unique<TTDXExprLiteral>(valueNegate(exponent->value()), exponent->displayText()));
                ExprPtr reciprocal = negated.CanonicalForm();
                if (numeratorOne)
                    return reciprocal;
                return makeProduct(std::move(l), std::move(reciprocal));
            }
        }
        ExprPtr d;
        // Tests the original right operand: a unary denominator becomes a -1 factor times its own
        // operand raised to -1*1.
        if (m_right->isKind(ExprKind::Unary)) {
            const auto* u = static_cast<const TTDXExprUnary*>(m_right.get());
            d = makeProduct(makeIntLiteral(-1),
                            std::make_unique<TTDXExprBinary>(opPower, u->operand()->CanonicalForm(), minusOneExponent()));
        } else {
            d = std::make_unique<TTDXExprBinary>(opPower, std::move(r), minusOneExponent());
        }
        if (numeratorOne)
            return d;
        return makeProduct(std::move(l), std::move(d));
    }
    default:
        return std::make_unique<TTDXExprBinary>(m_op, m_left->CanonicalForm(), m_right->CanonicalForm());
    }
}

ExprPtr TTDXExprBinary::FormattedLiteral(ExprProblem* problem, const QString& format, double v)
{
    // A blank or whitespace-only format gives a plain double literal.
    if (format.trimmed().isEmpty())
        return std::make_unique<TTDXExprLiteral>(Value::fromDouble(v));
    // Without a problem, the default formatting path is used.
    const QString text = problem ? problem->FormatNumber(format, v) : FormatNumberLike(format, v);
    return std::make_unique<TTDXExprLiteral>(Value::formatted(text, v));
}

ExprPtr TTDXExprBinary::Reduce(ExprProblem* problem, const QString& format) const
{
    const ChainRecursion depth;
    // Operands are reduced first; when they are not both numbers, the node is rebuilt from the
    // reduced operands.
    ExprPtr rl = m_left->Reduce(problem, format);
    ExprPtr rr = m_right->Reduce(problem, format);
    // Only Add, Subtract, Multiply, Divide and Power (values 0 to 4) fold to a number; Mod, Nroot,
    // Or and And keep their structure.
    if (m_op <= opPower && rl->IsNumber() && rr->IsNumber()) {
        const double x = m_left->Evaluate().toDouble();
        const double y = m_right->Evaluate().toDouble();
        if (m_op == opDivide) {
            // The sign comes from the product of the operands, and the fraction is built from
            // magnitudes. -6/4 gives factor 2 and -(3/2); 6/3 gives factor 3, a denominator of 1
            // and the literal 2.
            const bool negative = fp::mul(x, y) < 0;
            const double g = GreatestCommonFactor(x, y);
            ExprPtr result;
            // With a common factor of zero, the quotient of magnitudes is written as one literal.
            if (g == 0) {
                result = FormattedLiteral(problem, format, fp::div(std::fabs(x), std::fabs(y)));
            } else {
                const double num = std::fabs(x) / g, den = std::fabs(y) / g;
                if (std::fabs(den - 1) <= 1e-6)
                    result = FormattedLiteral(problem, format, num);
                else
                    result = std::make_unique<TTDXExprBinary>(opDivide, FormattedLiteral(problem, format, num),
                                                              FormattedLiteral(problem, format, den));
            }
            return negative ? negation(std::move(result)) : std::move(result);
        }
        double r = 0;
        switch (m_op) {
        case opAdd:
            r = fp::add(x, y);
            break;
        case opSubtract:
            r = fp::sub(x, y);
            break;
        case opMultiply:
            r = fp::mul(x, y);
            break;
        default:
            // The power uses the general value rules and keeps only the double result.
            r = simplifyComplex(valuePower(Value::fromDouble(x), Value::fromDouble(y))).toDouble();
            break;
        }
        // The literal holds the magnitude and a negative result is wrapped in a negation: 2-5
        // gives the negation of 3.
        ExprPtr lit = FormattedLiteral(problem, format, std::fabs(r));
        return r < 0 ? negation(std::move(lit)) : std::move(lit);
    }
    return std::make_unique<TTDXExprBinary>(m_op, std::move(rl), std::move(rr));
}

void TTDXExprBinary::multiplicationParts(const TTDXExpr& l, const TTDXExpr& r, const QString& R, QString& prefix,
                                         QString& suffix) const
{
    // A sum or difference on the left is parenthesized. The right is also parenthesized when it is
    // a literal after a parenthesized left.
    bool pL = isAddOrSubtract(&l);
    const bool pR = isAddOrSubtract(&r) || (pL && r.isKind(ExprKind::Literal));
    const int cL = markupClass(&l);
    int cR = markupClass(&r);
    const TTDXExpr* last = &l;
    // Descends right operands to the rightmost leaf of the left operand. A non-factorial function
    // there, followed by a right markup opening with '(', parenthesizes the left.
    while (const TTDXExprBinary* b = asBinary(last))
        last = b->right();
    const bool rParen = R.startsWith(u'(');
    if (markupClass(last) == 6 && rParen)
        pL = true;
    // For a power or product on the right, the class of its left operand is used, because that
    // part is written first.
    if ((cR == 4 || cR == 5) && r.isKind(ExprKind::Binary))
        cR = markupClass(static_cast<const TTDXExprBinary&>(r).left());
    bool star;
    // Any parenthesis case, or a right markup starting with '(', writes no star; otherwise the
    // table decides.
    if ((pL && pR) || (pL && (r.IsAtomic() || cR == 5)) || (pR && ((l.IsAtomic() && cL != 6) || cL == 0 || cL == 5))
        || rParen)
        star = false;
    else
        star = kStarTable[cL][cR] != 0;
    if (pL) {
        prefix = QStringLiteral("(");
        suffix = QStringLiteral(")");
    }
    // Stored operator text is written even when no star would be.
    if (!m_operatorText.isEmpty())
        suffix += m_operatorText;
    else if (star)
        suffix += u'*';
    // (a+b)*(c+d) gives prefix "(" and suffix ")(c+d)" with no star, so "(a+b)(c+d)".
    suffix += pR ? Parenthesize(R) : R;
}

// What the operator writes in front of and behind its left operand's markup: the node's
// markup is prefix + left markup + suffix. The parts depend on the operand nodes and the
// right operand's markup only, so a long chain is written front and back in one pass.
void TTDXExprBinary::markupParts(const TTDXExpr& l, const TTDXExpr& r, const QString& R, QString& prefix,
                                 QString& suffix) const
{
    prefix.clear();
    suffix.clear();
    switch (m_op) {
    case opAdd:
        // A right markup that starts with '-' goes through Parenthesize, for a + (-b).
        suffix = u'+' + (R.startsWith(u'-') ? Parenthesize(R) : R);
        return;
    case opSubtract:
        // Subtraction also parenthesizes a right sum or difference, as in a-(b+c).
        suffix = u'-' + ((isAddOrSubtract(&r) || R.startsWith(u'-')) ? Parenthesize(R) : R);
        return;
    case opMultiply:
        multiplicationParts(l, r, R, prefix, suffix);
        return;
    case opDivide: {
        // The operands' markup is that of their operands when they are negations.
        const bool ul = l.isKind(ExprKind::Unary), ur = r.isKind(ExprKind::Unary);
        // Exactly one negated operand writes a leading '-'; two cancel. GetMarkup passes the
        // operands' own markup here.
        prefix = ul != ur ? QStringLiteral("-@DIV{") : QStringLiteral("@DIV{");
        suffix = u';' + R + u'}';
        return;
    }
    case opPower:
        if (m_functionPower && l.isKind(ExprKind::Function)) {
            // The left markup is the function's argument part, after the raised name.
            const auto& f = static_cast<const TTDXExprFunction&>(l);
            // The prefix carries the function's name raised by the exponent, and GetMarkup then
            // writes only the function's argument part.
            prefix = TTDXExprFunction::FunctionName(f.code()) + QStringLiteral("@SUP{") + R + u'}';
            return;
        }
        // A non-atomic or function base is parenthesized before the raised exponent.
        if (!l.IsAtomic() || l.isKind(ExprKind::Function)) {
            prefix = QStringLiteral("(");
            suffix = QStringLiteral(")");
        }
        suffix += QStringLiteral("@SUP{") + R + u'}';
        return;
    case opMod:
        if (isAddOrSubtract(&l)) {
            prefix = QStringLiteral("(");
            suffix = QStringLiteral(")");
        }
        suffix += QStringLiteral(" mod ") + (isAddOrSubtract(&r) ? Parenthesize(R) : R);
        return;
    case opNroot:
        prefix = QStringLiteral("@RT{");
        suffix = u';' + R + u'}';
        return;
    case opOr:
        suffix = QStringLiteral(" or ") + R;
        return;
    case opAnd:
        // And parenthesizes Or operands on either side; Or itself never adds parentheses.
        if (isBinaryOp(&l, opOr)) {
            prefix = QStringLiteral("(");
            suffix = QStringLiteral(")");
        }
        suffix += QStringLiteral(" and ") + (isBinaryOp(&r, opOr) ? Parenthesize(R) : R);
        return;
    default:
        // An unknown operator writes '?' before the right markup.
        suffix = u'?' + R;
        return;
    }
}

QString TTDXExprBinary::GetMarkup(bool sourceForm) const
{
    const Spine spine = leftSpine(this);
    QVarLengthArray<QString, 32> prefixes, suffixes;
    prefixes.resize(spine.size());
    suffixes.resize(spine.size());
    QString innermost;
    for (qsizetype i = 0; i < spine.size(); ++i) {
        const TTDXExprBinary* b = spine[i];
        // A REDUCE operand is written through its reduced tree.
        ExprPtr reducedLeft = b->m_left->isKind(ExprKind::Reduce) ? b->m_left->ReducedTree() : nullptr;
        ExprPtr reducedRight = b->m_right->isKind(ExprKind::Reduce) ? b->m_right->ReducedTree() : nullptr;
        const TTDXExpr& l = reducedLeft ? *reducedLeft : *b->m_left;
        const TTDXExpr& r = reducedRight ? *reducedRight : *b->m_right;
        const TTDXExpr* rn = &r;
        // A unary right operand of a division writes its operand's markup; the sign goes into the
        // prefix.
        if (b->m_op == opDivide && r.isKind(ExprKind::Unary))
            rn = static_cast<const TTDXExprUnary&>(r).operand();
        b->markupParts(l, r, rn->GetMarkup(sourceForm), prefixes[i], suffixes[i]);
        // Only the innermost link writes its left operand; each outer link's left is the next
        // link, whose text is made of the parts around it.
        if (i + 1 < spine.size())
            continue;
        // The innermost link writes its left operand itself.
        if (b->m_op == opDivide && l.isKind(ExprKind::Unary))
            innermost = static_cast<const TTDXExprUnary&>(l).operand()->GetMarkup(sourceForm);
        else if (b->m_op == opPower && b->m_functionPower && l.isKind(ExprKind::Function))
            innermost = static_cast<const TTDXExprFunction&>(l).GetArgsMarkup(sourceForm);
        else
            innermost = l.GetMarkup(sourceForm);
    }
    QString out;
    // Prefixes go outer first, then the innermost left, then suffixes innermost first. For (a-b)+c
    // the parts are "-b" then "+c", giving "a-b+c".
    for (const QString& p : prefixes)
        out += p;
    out += innermost;
    for (auto i = suffixes.size(); i-- > 0;)
        out += suffixes[i];
    return out;
}

} // namespace rir
