#include "expr/ExprFastPath.h"

#include "expr/RIRExprBinary.h"
#include "expr/RIRExprFunction.h"
#include "expr/RIRExprLiteral.h"
#include "expr/RIRExprReference.h"
#include "expr/RIRExprRelational.h"
#include "platform/FloatChecks.h"

#include <QVarLengthArray>

#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The one-value register form runs as threaded code: each step jumps straight to the code of
// the next one through a table of label addresses ("labels as values"), which GCC and Clang
// have and the language standard has not.
#if !defined(__GNUC__) && !defined(__clang__)
#error "The threaded code of compiled expressions (labels as values) needs GCC or Clang."
#endif

namespace rir {

namespace detail {
std::atomic<bool> exprFastPathOn{true};
} // namespace detail

const ExprChanges& exprFastPathSwitchCount()
{
    static const ExprChanges count = std::make_shared<ExprChangeCount>();
    return count;
}

void setExprFastPathEnabled(bool on)
{
    detail::exprFastPathOn.store(on, std::memory_order_relaxed);
    exprFastPathSwitchCount()->tick();
}

namespace {
// Guards the lists of who follows whom of every count.
std::mutex& followersLock()
{
    static std::mutex lock;
    return lock;
}

bool sameCount(const std::weak_ptr<ExprChangeCount>& a, const std::shared_ptr<ExprChangeCount>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}
} // namespace

void ExprChangeCount::follow(const std::shared_ptr<ExprChangeCount>& follower, const std::shared_ptr<ExprChangeCount>& source)
{
    if (!follower || !source || follower == source)
        return;
    const std::lock_guard<std::mutex> guard(followersLock());
    for (const std::weak_ptr<ExprChangeCount>& s : follower->m_following)
        if (sameCount(s, source))
            return;
    follower->m_following.emplace_back(source);
    std::vector<std::weak_ptr<ExprChangeCount>>& list = source->m_followers;
    if (list.size() >= source->m_followersPruneAt) {
        std::erase_if(list, [](const std::weak_ptr<ExprChangeCount>& w) { return w.expired(); });
        source->m_followersPruneAt = std::max<std::size_t>(16, 2 * list.size());
    }
    list.emplace_back(follower);
    source->m_hasFollowers.store(true, std::memory_order_relaxed);
}

void ExprChangeCount::tickFollowers()
{
    std::vector<std::shared_ptr<ExprChangeCount>> live;
    {
        const std::lock_guard<std::mutex> guard(followersLock());
        live.reserve(m_followers.size());
        for (const std::weak_ptr<ExprChangeCount>& w : m_followers)
            if (std::shared_ptr<ExprChangeCount> f = w.lock())
                live.push_back(std::move(f));
    }
    // Outside the lock: a follower may have followers of its own.
    for (const std::shared_ptr<ExprChangeCount>& f : live)
        f->tick();
}

namespace {

using Instruction = ExprFastProgram::Instruction;
using Operand = ExprFastProgram::Operand;
using Op = ExprFastProgram::Op;
using Source = ExprFastProgram::Source;
using RegOp = ExprFastProgram::RegOp;
using RegInstruction = ExprFastProgram::RegInstruction;
using Tag = ExprFastProgram::Tag;
constexpr Tag kDouble = ExprFastProgram::kDouble;
constexpr Tag kFormatted = ExprFastProgram::kFormatted;
constexpr Tag kBool = ExprFastProgram::kBool;
constexpr Tag kNumber = ExprFastProgram::kNumber;

// The instruction of an operator node's operator; false for the operators left to the tree.
bool binaryOp(int op, Op& out)
{
    switch (op) {
    case TTDXExprBinary::opAdd:
        out = Op::Add;
        return true;
    case TTDXExprBinary::opSubtract:
        out = Op::Subtract;
        return true;
    case TTDXExprBinary::opMultiply:
        out = Op::Multiply;
        return true;
    case TTDXExprBinary::opDivide:
        out = Op::Divide;
        return true;
    case TTDXExprBinary::opPower:
        out = Op::Power;
        return true;
    case TTDXExprBinary::opAnd:
        out = Op::And;
        return true;
    case TTDXExprBinary::opOr:
        out = Op::Or;
        return true;
    default:
        return false;
    }
}

bool supportedFunction(int code, int argCount)
{
    switch (code) {
    case TTDXExprFunction::fnMin:
    case TTDXExprFunction::fnMax:
        return argCount >= 1;
    case TTDXExprFunction::fnIfThen:
        return argCount == 3;
    default:
        return argCount == 1 && TTDXExprFunction::HasRealFunction(code);
    }
}

// The value of a symbolic unknown as a number or Boolean; false for any other value.
inline bool askSymbol(const TTDXExprSymbolicVar* s, double& x, Tag& kind)
{
    if (!s->OnSymbolicValue)
        return false;
    const Value value = s->OnSymbolicValue(const_cast<TTDXExprSymbolicVar*>(s), s->name());
    switch (value.kind()) {
    case ValueKind::Double:
        x = value.doubleValue();
        kind = kDouble;
        return true;
    case ValueKind::Formatted:
        x = value.formattedNumber();
        kind = kFormatted;
        return true;
    case ValueKind::Boolean:
        x = value.boolValue() ? 1.0 : 0.0;
        kind = kBool;
        return true;
    default:
        return false;
    }
}

// ---- the arithmetic of the register forms ----

constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// The relative tolerance of equality: formatted numbers 1e-12, doubles 1e-8.
inline double equalityTolerance(bool formatted)
{
    return formatted ? 1e-12 : 1e-8;
}

// Two finite numbers equal within the relative tolerance, as sameDouble and
// sameFormatted find them (what they do with numbers that are not finite does not matter:
// such a number stops the program at the final test).
inline bool nearlyEqual(double a, double b, double tolerance)
{
    return a == b || std::fabs(a - b) <= tolerance * std::min(std::fabs(a), std::fabs(b));
}

// The relations between two numbers under the equality of `tolerance`.
inline bool greater(double a, double b, double tolerance)
{
    return a > b && !nearlyEqual(a, b, tolerance);
}
inline bool greaterOrEqual(double a, double b, double tolerance)
{
    return a > b || nearlyEqual(a, b, tolerance);
}
inline bool less(double a, double b, double tolerance)
{
    return a < b && !nearlyEqual(a, b, tolerance);
}
inline bool lessOrEqual(double a, double b, double tolerance)
{
    return a < b || nearlyEqual(a, b, tolerance);
}

// Compares two numbers as the relation `op` does under the given equality.
inline bool relationHolds(int op, double a, double b, bool equal)
{
    switch (op) {
    case TTDXExprRelational::opGT:
        return !equal && a > b;
    case TTDXExprRelational::opGE:
        return equal || a > b;
    case TTDXExprRelational::opLT:
        return !equal && a < b;
    case TTDXExprRelational::opLE:
        return equal || a < b;
    case TTDXExprRelational::opEQ:
        return equal;
    default:
        return !equal;
    }
}

// The real power of the value rules, as realPower gives it, unchecked: NaN where the
// value rules give something else than a real power (the final test then stops the
// program), and an overflow or an invalid result left for the final test as well.
inline double uncheckedPower(double base, double exponent)
{
    if (!realPowerExponent(base, exponent))
        return kNotANumber;
    return exponent == 2 ? base * base : std::pow(base, exponent);
}

// A square of a base within 1e-9 of zero is left to the value rules.
inline bool squareLeftToTheTree(double base)
{
    return !(std::fabs(base) > 1e-9);
}

// The square root of a number that is not negative, NaN for a negative one (without the
// library's error reporting, so that it compiles to the processor's instruction).
inline double uncheckedSqrt(double x)
{
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_set_sd(x), _mm_set_sd(x)));
#else
    return x >= 0 ? std::sqrt(x) : kNotANumber;
#endif
}

// A real function of the value rules; false when the tree must evaluate it (it then meets
// the error again and raises it).
inline bool callRealFunction(int code, double x, double& out)
{
    try {
        return TTDXExprFunction::RealFunction(code, x, out);
    } catch (...) {
        return false;
    }
}

// The least (or with `max` the greatest) of `count` numbers as min and max pick it: an
// argument equal to the best so far within the tolerance of the two does not replace it.
// `read(i)` gives argument i.
template <typename Read>
inline double minMaxOf(Read read, const std::uint8_t* formatted, int count, bool max)
{
    double best = read(0);
    bool bestFormatted = formatted[0];
    for (int i = 1; i < count; ++i) {
        const double v = read(i);
        if ((max ? v > best : v < best)
            && !nearlyEqual(v, best, equalityTolerance(formatted[i] || bestFormatted))) {
            best = v;
            bestFormatted = formatted[i];
        }
    }
    return best;
}

// Whether all of `count` registers are finite. The lanes' registers (written in pairs or
// more by the lane loops) are read 16 bytes at a time: a number is not finite when all bits
// of its exponent are set.
inline bool allFinite(const double* r, int count)
{
#if defined(__SSE2__)
    const __m128i exponent = _mm_set1_epi64x(0x7ff0000000000000);
    // Compared as 32-bit halves: the low halves of the masked bits are 0, never 1, so only
    // the high halves can match.
    const __m128i notFinite = _mm_set1_epi64x(0x7ff0000000000001);
    __m128i bad = _mm_setzero_si128();
    for (int i = 0; i < count; i += 2) {
        const __m128i bits = _mm_and_si128(_mm_castpd_si128(_mm_loadu_pd(r + i)), exponent);
        bad = _mm_or_si128(bad, _mm_cmpeq_epi32(bits, notFinite));
    }
    return _mm_movemask_epi8(bad) == 0;
#else
    bool ok = true;
    for (int i = 0; i < count; ++i)
        ok = ok && std::isfinite(r[i]);
    return ok;
#endif
}

} // namespace

// ---------------------------------------------------------------------------------------
// The stack program

// Every node the compilation looks at counts its changes with the tree's, so that a change
// to any of them remakes the program (and a change elsewhere does not).
void ExprFastProgram::watch(const TTDXExpr& node) const
{
    if (m_treeChanges)
        node.ShareChangeCount(m_treeChanges);
}

void ExprFastProgram::emit(const Instruction& ins, int stackEffect)
{
    m_code.push_back(ins);
    m_stack += stackEffect;
    m_maxStack = std::max(m_maxStack, m_stack);
}

// A literal number or a symbolic unknown can be read by the instruction that uses it.
bool ExprFastProgram::leafOperand(const TTDXExpr& node, Operand& out)
{
    watch(node);
    if (&node == m_elementNode) {
        out.source = Source::Slot;
        out.slot = m_elementSlot;
        out.symbol = nullptr;
        out.kind = kDouble;
        return true;
    }
    if (node.isKind(ExprKind::Literal)) {
        const Value& v = static_cast<const TTDXExprLiteral&>(node).value();
        if (v.kind() != ValueKind::Double && v.kind() != ValueKind::Formatted)
            return false;
        out.source = Source::Constant;
        out.number = v.doubleValue();
        out.kind = v.kind() == ValueKind::Formatted ? kFormatted : kDouble;
        return true;
    }
    if (node.isKind(ExprKind::SymbolicVar)) {
        const auto* sym = dynamic_cast<const TTDXExprSymbolicVar*>(&node);
        if (!sym)
            return false;
        out.symbol = sym;
        const TTDXSymbolicSlot slot = sym->OnSymbolicSlot && sym->OnSymbolicValue ? sym->OnSymbolicSlot(sym->name())
                                                                                   : TTDXSymbolicSlot();
        // The unknowns of one set of hooks only: their changes are counted in one place.
        if (slot.changes && m_symbolChanges && slot.changes != m_symbolChanges)
            return false;
        if (slot.changes)
            m_symbolChanges = slot.changes;
        out.slot = slot.value;
        out.source = out.slot ? Source::Slot : Source::Symbol;
        out.kind = kDouble;
        return true;
    }
    return false;
}

// The single operand of an instruction: read in place when it is a leaf, else computed
// onto the stack first.
bool ExprFastProgram::compileOperand(const TTDXExpr& node, Operand& out, int depth)
{
    if (leafOperand(node, out))
        return true;
    out = Operand();
    return compile(node, depth + 1);
}

// Two operands, evaluated left before right as the tree does: a symbolic unknown on the left
// is asked in place only when nothing has to be computed for the right one (a slot is read
// in place always: reading it has no effects).
bool ExprFastProgram::compileBinary(Op op, std::int16_t arg, const TTDXExpr& left, const TTDXExpr& right, int depth)
{
    Instruction ins;
    ins.op = op;
    ins.arg = arg;
    const bool leftLeaf = leafOperand(left, ins.x);
    const bool rightLeaf = leafOperand(right, ins.y);
    if (leftLeaf && ins.x.source == Source::Symbol && !rightLeaf)
        ins.x = Operand();
    if (ins.x.source == Source::Stack && !compile(left, depth + 1))
        return false;
    if (!rightLeaf && !compile(right, depth + 1))
        return false;
    const int popped = (ins.x.source == Source::Stack ? 1 : 0) + (ins.y.source == Source::Stack ? 1 : 0);
    emit(ins, 1 - popped);
    return true;
}

bool ExprFastProgram::compile(const TTDXExpr& node, int depth)
{
    if (depth > 4000)
        return false;
    watch(node);
    if (&node == m_elementNode) {
        Instruction ins;
        ins.op = Op::Push;
        leafOperand(node, ins.x);
        emit(ins, 1);
        return true;
    }
    switch (node.kind()) {
    case ExprKind::Literal: {
        const Value& v = static_cast<const TTDXExprLiteral&>(node).value();
        Instruction ins;
        ins.op = Op::Push;
        if (v.kind() == ValueKind::Boolean) {
            ins.x.source = Source::Constant;
            ins.x.kind = kBool;
            ins.x.number = v.boolValue() ? 1 : 0;
        } else if (!leafOperand(node, ins.x)) {
            return false;
        }
        emit(ins, 1);
        return true;
    }
    case ExprKind::SymbolicVar: {
        Instruction ins;
        ins.op = Op::Push;
        if (!leafOperand(node, ins.x))
            return false;
        emit(ins, 1);
        return true;
    }
    case ExprKind::Binary: {
        // A chain down the left operands (a + b + c ...) compiles in a loop: the innermost
        // link first, then every link around it with the value so far on the stack.
        QVarLengthArray<const TTDXExprBinary*, 32> spine;
        for (const TTDXExpr* n = &node; n->isKind(ExprKind::Binary);
             n = static_cast<const TTDXExprBinary*>(n)->left()) {
            watch(*n);
            spine.append(static_cast<const TTDXExprBinary*>(n));
        }
        Op op;
        const TTDXExprBinary* innermost = spine.back();
        if (!binaryOp(innermost->op(), op) || !compileBinary(op, 0, *innermost->left(), *innermost->right(), depth))
            return false;
        for (auto i = spine.size() - 1; i-- > 0;) {
            const TTDXExprBinary* link = spine[i];
            Instruction ins;
            if (!binaryOp(link->op(), ins.op))
                return false;
            if (!leafOperand(*link->right(), ins.y) && !compile(*link->right(), depth + 1))
                return false;
            emit(ins, ins.y.source == Source::Stack ? -1 : 0);
        }
        return true;
    }
    case ExprKind::Unary: {
        const auto& u = static_cast<const TTDXExprUnary&>(node);
        Instruction ins;
        if (u.op() == TTDXExprUnary::opNegate)
            ins.op = Op::Negate;
        else if (u.op() == TTDXExprUnary::opNot)
            ins.op = Op::Not;
        else
            return false;
        if (!compileOperand(*u.operand(), ins.x, depth))
            return false;
        emit(ins, ins.x.source == Source::Stack ? 0 : 1);
        return true;
    }
    case ExprKind::Relational: {
        const auto& r = static_cast<const TTDXExprRelational&>(node);
        watch(*r.left());
        if (r.op() == TTDXExprRelational::opEQ && r.equationFlag())
            return compileBinary(Op::Subtract, 0, *r.left(), *r.right(), depth);
        if (r.op() >= TTDXExprRelational::opGT && r.op() <= TTDXExprRelational::opNE && r.left()->GetCompareMode() == 0)
            return compileBinary(Op::Compare, std::int16_t(r.op()), *r.left(), *r.right(), depth);
        return false;
    }
    case ExprKind::Function: {
        const auto& f = static_cast<const TTDXExprFunction&>(node);
        const int n = f.argumentCount();
        if (!supportedFunction(f.code(), n))
            return false;
        Instruction ins;
        if (f.code() == TTDXExprFunction::fnMin || f.code() == TTDXExprFunction::fnMax) {
            for (int i = 0; i < n; ++i)
                if (!compile(*f.argument(i), depth + 1))
                    return false;
            ins.op = Op::MinMax;
            ins.arg = f.code() == TTDXExprFunction::fnMax ? 1 : 0;
            ins.count = n;
            emit(ins, 1 - n);
        } else if (f.code() == TTDXExprFunction::fnIfThen) {
            for (int i = 0; i < n; ++i)
                if (!compile(*f.argument(i), depth + 1))
                    return false;
            ins.op = Op::IfThen;
            emit(ins, -2);
        } else {
            if (!compileOperand(*f.argument(0), ins.x, depth))
                return false;
            ins.op = Op::Function;
            ins.arg = std::int16_t(f.code());
            emit(ins, ins.x.source == Source::Stack ? 0 : 1);
        }
        return true;
    }
    default:
        return false;
    }
}

std::unique_ptr<ExprFastProgram> ExprFastProgram::Compile(const TTDXExpr& root, const ExprChanges& changes,
                                                          const TTDXExpr* element, const double* elementSlot)
{
    auto program = std::make_unique<ExprFastProgram>();
    program->m_treeChanges = changes;
    program->m_elementNode = element;
    program->m_elementSlot = elementSlot;
    const bool compiled = program->compile(root, 0);
    program->m_treeChanges = nullptr;
    if (!compiled)
        return nullptr;
    program->m_typed = program->buildRegisterForm();
    return program;
}

// ---------------------------------------------------------------------------------------
// The register form: made from the stack program

namespace {

// Follows a stack program as it would run, with the kind of every entry of the stack, and
// gives every result a register of its own.
class RegisterFormBuilder {
public:
    // Translates one instruction. False when some kind is known only at run time (beyond a
    // number that arithmetic takes either way), when the program would decline on kinds
    // anyway, or when it needs too many registers.
    bool translate(const Instruction& ins);
    // Gives the registers their places once the whole program is translated: constants
    // first, then the unknowns read from doubles, then the results. False unless the program
    // ends in one double or Boolean within the registers there are.
    bool place();

    std::vector<RegInstruction> code;
    std::vector<double> constants;
    std::vector<const double*> slots;
    std::vector<std::uint16_t> minMaxArgs;      // argument registers of MinMax
    std::vector<std::uint8_t> minMaxFormatted;  // and whether each holds a formatted number
    std::uint16_t result = 0;
    bool resultBool = false;
    int registers = 0;

private:
    struct Entry {
        std::uint16_t reg;
        Tag kind;
    };
    // Until place(): results are numbered from 0, constants and slots carry these marks.
    static constexpr std::uint16_t kConstant = 0x4000, kSlot = 0x8000;

    bool take(const Operand& o, Entry& e);
    bool takeTwo(const Instruction& ins, Entry& x, Entry& y);
    std::uint16_t push(Tag kind);
    bool arithmetic(const Instruction& ins, RegInstruction& r);
    bool oneOperand(const Instruction& ins, RegInstruction& r);
    bool logicOrCompare(const Instruction& ins, RegInstruction& r);
    bool minMax(const Instruction& ins, RegInstruction& r);
    bool ifThen(RegInstruction& r);
    std::uint16_t placed(std::uint16_t reg) const;

    std::vector<Entry> m_stack;
    int m_results = 0;
};

// An operand: the entry on top of the stack, or a register of its own for a constant, or
// the register of an unknown's double (one per double).
bool RegisterFormBuilder::take(const Operand& o, Entry& e)
{
    switch (o.source) {
    case Source::Stack:
        if (m_stack.empty())
            return false;
        e = m_stack.back();
        m_stack.pop_back();
        return true;
    case Source::Constant:
        // A constant that is not finite would stop every run at the final test.
        if (!std::isfinite(o.number))
            return false;
        e = {std::uint16_t(kConstant | constants.size()), o.kind};
        constants.push_back(o.number);
        return true;
    case Source::Slot: {
        std::size_t i = 0;
        while (i < slots.size() && slots[i] != o.slot)
            ++i;
        if (i == slots.size())
            slots.push_back(o.slot);
        e = {std::uint16_t(kSlot | i), kDouble};
        return true;
    }
    default:
        return false;
    }
}

// Both operands of a two-operand instruction, in the order the stack form takes them.
bool RegisterFormBuilder::takeTwo(const Instruction& ins, Entry& x, Entry& y)
{
    if (ins.y.source == Source::Stack)
        return take(ins.y, y) && take(ins.x, x);
    return take(ins.x, x) && take(ins.y, y);
}

// A new result register of the given kind, on top of the stack.
std::uint16_t RegisterFormBuilder::push(Tag kind)
{
    m_stack.push_back({std::uint16_t(m_results++), kind});
    return m_stack.back().reg;
}

bool RegisterFormBuilder::translate(const Instruction& ins)
{
    if (m_results >= ExprFastProgram::MaxRegisters || constants.size() >= ExprFastProgram::MaxRegisters
        || slots.size() >= ExprFastProgram::MaxRegisters)
        return false;
    if (ins.op == Op::Push) {
        Entry x{};
        if (!take(ins.x, x))
            return false;
        m_stack.push_back(x);
        return true;
    }
    RegInstruction r;
    r.arg = ins.arg;
    bool translated = false;
    switch (ins.op) {
    case Op::Add:
    case Op::Subtract:
    case Op::Multiply:
    case Op::Divide:
    case Op::Power:
        translated = arithmetic(ins, r);
        break;
    case Op::Negate:
    case Op::Not:
    case Op::Function:
        translated = oneOperand(ins, r);
        break;
    case Op::And:
    case Op::Or:
    case Op::Compare:
        translated = logicOrCompare(ins, r);
        break;
    case Op::MinMax:
        translated = minMax(ins, r);
        break;
    case Op::IfThen:
        translated = ifThen(r);
        break;
    case Op::Push:
        break;
    }
    if (!translated)
        return false;
    code.push_back(r);
    return true;
}

// Arithmetic of two numbers (a power of two is a square).
bool RegisterFormBuilder::arithmetic(const Instruction& ins, RegInstruction& r)
{
    Entry x{}, y{};
    if (!takeTwo(ins, x, y) || x.kind == kBool || y.kind == kBool)
        return false;
    static constexpr RegOp kArith[] = {RegOp::Add, RegOp::Subtract, RegOp::Multiply, RegOp::Divide, RegOp::Power};
    r.op = kArith[int(ins.op) - int(Op::Add)];
    if (r.op == RegOp::Power && ins.y.source == Source::Constant && ins.y.number == 2)
        r.op = RegOp::Square;
    r.a = x.reg;
    r.b = y.reg;
    r.dst = push(kDouble);
    return true;
}

// Negation and functions of a number, NOT of a Boolean; the commonest functions run inline.
bool RegisterFormBuilder::oneOperand(const Instruction& ins, RegInstruction& r)
{
    Entry x{};
    if (!take(ins.x, x) || (x.kind == kBool) != (ins.op == Op::Not))
        return false;
    r.op = ins.op == Op::Negate ? RegOp::Negate : (ins.op == Op::Not ? RegOp::Not : RegOp::Function);
    if (r.op == RegOp::Function) {
        switch (ins.arg) {
        case TTDXExprFunction::fnSqrt:
            r.op = RegOp::SquareRoot;
            break;
        case TTDXExprFunction::fnAbs:
            r.op = RegOp::Absolute;
            break;
        case TTDXExprFunction::fnExp:
            r.op = RegOp::Exponential;
            break;
        case TTDXExprFunction::fnLn:
            r.op = RegOp::NaturalLog;
            break;
        default:
            break;
        }
    }
    r.a = x.reg;
    r.dst = push(ins.op == Op::Not ? kBool : kDouble);
    return true;
}

// AND and OR of two Booleans, comparisons of two numbers, = and <> of two Booleans.
bool RegisterFormBuilder::logicOrCompare(const Instruction& ins, RegInstruction& r)
{
    Entry x{}, y{};
    if (!takeTwo(ins, x, y) || x.kind == kNumber || y.kind == kNumber)
        return false;
    if (ins.op != Op::Compare) {
        if (x.kind != kBool || y.kind != kBool)
            return false;
        r.op = ins.op == Op::And ? RegOp::And : RegOp::Or;
    } else if (x.kind != kBool && y.kind != kBool) {
        r.op = RegOp::Compare;
        r.flag = x.kind == kFormatted || y.kind == kFormatted;
    } else if (x.kind == kBool && y.kind == kBool
               && (ins.arg == TTDXExprRelational::opEQ || ins.arg == TTDXExprRelational::opNE)) {
        r.op = RegOp::CompareBool;
    } else {
        return false;
    }
    r.a = x.reg;
    r.b = y.reg;
    r.dst = push(kBool);
    return true;
}

// min and max of numbers: a, b are the first and the count of their argument registers.
bool RegisterFormBuilder::minMax(const Instruction& ins, RegInstruction& r)
{
    if (m_stack.size() < std::size_t(ins.count) || ins.count < 1)
        return false;
    const std::size_t first = m_stack.size() - std::size_t(ins.count);
    // Doubles and formatted numbers may mix: the result is then one or the other.
    Tag kind = m_stack[first].kind;
    r.op = RegOp::MinMax;
    r.a = std::uint16_t(minMaxArgs.size());
    r.b = std::uint16_t(ins.count);
    for (std::size_t i = first; i < m_stack.size(); ++i) {
        if (m_stack[i].kind == kBool || m_stack[i].kind == kNumber)
            return false;
        if (m_stack[i].kind != kind)
            kind = kNumber;
        minMaxArgs.push_back(m_stack[i].reg);
        minMaxFormatted.push_back(m_stack[i].kind == kFormatted);
    }
    m_stack.resize(first);
    r.dst = push(kind);
    return true;
}

// IfThen of a condition and two values of the same kind.
bool RegisterFormBuilder::ifThen(RegInstruction& r)
{
    if (m_stack.size() < 3)
        return false;
    const Entry c = m_stack[m_stack.size() - 3], a = m_stack[m_stack.size() - 2], b = m_stack.back();
    if (a.kind != b.kind || a.kind == kNumber)
        return false;
    m_stack.resize(m_stack.size() - 3);
    r.op = RegOp::IfThen;
    r.a = c.reg;
    r.b = a.reg;
    r.c = b.reg;
    r.dst = push(a.kind);
    return true;
}

std::uint16_t RegisterFormBuilder::placed(std::uint16_t reg) const
{
    if (reg & kConstant)
        return std::uint16_t(reg & 0x3FFF);
    if (reg & kSlot)
        return std::uint16_t(constants.size() + (reg & 0x3FFF));
    return std::uint16_t(constants.size() + slots.size() + reg);
}

bool RegisterFormBuilder::place()
{
    if (m_stack.size() != 1 || m_stack.back().kind == kFormatted || m_stack.back().kind == kNumber)
        return false;
    registers = m_results + int(constants.size()) + int(slots.size());
    if (registers > ExprFastProgram::MaxRegisters)
        return false;
    for (RegInstruction& r : code) {
        r.dst = placed(r.dst);
        if (r.op != RegOp::MinMax) {
            r.a = placed(r.a);
            r.b = placed(r.b);
            r.c = placed(r.c);
        }
    }
    for (std::uint16_t& reg : minMaxArgs)
        reg = placed(reg);
    result = placed(m_stack.back().reg);
    resultBool = m_stack.back().kind == kBool;
    return true;
}

} // namespace

// Translates the stack program into the register form and threads it. False when some kind
// is known only at run time or the program would decline on kinds anyway: the stack form
// then runs.
bool ExprFastProgram::buildRegisterForm()
{
    RegisterFormBuilder form;
    for (const Instruction& ins : m_code)
        if (!form.translate(ins))
            return false;
    if (!form.place())
        return false;
    m_regCode = std::move(form.code);
    m_constants = std::move(form.constants);
    m_slots = std::move(form.slots);
    m_regArgs = std::move(form.minMaxArgs);
    m_regArgFormatted = std::move(form.minMaxFormatted);
    m_result = form.result;
    m_resultBool = form.resultBool;
    m_registersInUse = form.registers;
    // An even number of registers, so that the lanes' final test reads them in pairs; the
    // one left over holds 0.
    m_registerFileSize = (form.registers + 1) & ~1;
    m_registerFile.assign(std::size_t(m_registerFileSize), 0.0);
    std::copy(m_constants.begin(), m_constants.end(), m_registerFile.begin());
    chooseUnknownReads();
    m_regArgAddresses.clear();
    for (const std::uint16_t reg : m_regArgs)
        m_regArgAddresses.push_back(operandAddress(reg));
    m_steps = threadSteps(m_regCode);
    m_registerFileData = m_registerFile.data();
    m_firstStep = m_steps.data();
    return true;
}

// ---------------------------------------------------------------------------------------
// The one-value register form: threaded steps

namespace {

// The kinds of step but the stops, in the order of the table of addresses of runSteps. An
// operand taken from the result of the step before is marked A (the first) or B (the
// second); K marks arithmetic with a constant held in the step (x op k, and k op x when the
// operation does not commute).
#define RIR_STEP_KINDS(X)                                                                                             \
    X(Add) X(Subtract) X(Multiply) X(Divide) X(Square) X(Power) X(Negate) X(Not) X(And) X(Or) X(Greater)            \
    X(GreaterEq) X(Less) X(LessEq) X(Equal) X(NotEqual) X(EqualBool) X(NotEqualBool) X(Function) X(SquareRoot)      \
    X(Absolute) X(Exponential) X(NaturalLog) X(MinMax) X(IfThen)                                                     \
    X(AddA) X(AddB) X(SubtractA) X(SubtractB) X(MultiplyA) X(MultiplyB) X(DivideA) X(DivideB) X(PowerA) X(PowerB)  \
    X(AndA) X(AndB) X(OrA) X(OrB) X(GreaterA) X(GreaterB) X(GreaterEqA) X(GreaterEqB) X(LessA) X(LessB) X(LessEqA) \
    X(LessEqB) X(EqualA) X(EqualB) X(NotEqualA) X(NotEqualB) X(SquareA) X(SquareRootA) X(NegateA) X(AbsoluteA)     \
    X(ExponentialA) X(NaturalLogA) X(FunctionA)                                                                      \
    X(AddK) X(AddKA) X(SubtractK) X(SubtractKA) X(KSubtract) X(KSubtractB) X(MultiplyK) X(MultiplyKA) X(DivideK)    \
    X(DivideKA) X(KDivide) X(KDivideB)

// The code of each kind of step. Every kind has a second form that leaves its result only at
// hand for the step after, without writing its register: its code is the first form's plus
// cStepCodeCount.
enum StepCode : int {
#define RIR_STEP_CODE(NAME) c##NAME,
    RIR_STEP_KINDS(RIR_STEP_CODE)
#undef RIR_STEP_CODE
    cStop,
    // The end when the step before made the result: it is still at hand.
    cStopWithResultAtHand,
    // The start of a program some of whose unknowns go into their registers first.
    cReadUnknowns,
    cStepCodeCount
};

} // namespace

// Runs the steps over the register file, ending in a test of whether any value left the
// finite numbers. With `addresses` it hands out the addresses of its code (in the order of
// StepCode, the forms that write their register first) instead of running. Declined when the
// program declines (a value that only the tree's own rules give).
ExprFastResult ExprFastProgram::runSteps(const void* const** addresses) const
{
    static const void* const kCode[] = {
#define RIR_STEP_ADDRESS(NAME) &&NAME,
#define RIR_STEP_AT_HAND_ADDRESS(NAME) &&NAME##_AtHand,
        RIR_STEP_KINDS(RIR_STEP_ADDRESS) &&Stop, &&StopWithResultAtHand, &&ReadUnknowns,
        RIR_STEP_KINDS(RIR_STEP_AT_HAND_ADDRESS) &&Stop, &&StopWithResultAtHand, &&ReadUnknowns,
#undef RIR_STEP_AT_HAND_ADDRESS
#undef RIR_STEP_ADDRESS
    };
    static_assert(std::size(kCode) == 2 * cStepCodeCount, "two addresses per step code");
    if (addresses) [[unlikely]] {
        *addresses = kCode;
        return {};
    }
    double* const r = m_registerFileData;
    // Every value that could leave the finite numbers (an unknown, the result of arithmetic,
    // a power or a function) is added here as it is made: the sum is finite only when all of
    // them are (a sum that overflows only declines, and the tree then gives the same value).
    // The constants are finite, and the other steps give finite results from finite
    // operands. A register of the processor holds the sum; a step that calls a function
    // keeps it in memory meanwhile (no register of the processor outlives a call, and
    // without this the compiler would keep the sum in memory all the time).
    double check = 0;
    volatile double savedCheck;
    // The result of the step before, held in a register of the processor: a step that reads
    // it from there does not wait for the register file to give back what was just written.
    double acc = 0;
    const Step* s = m_firstStep;
#define RIR_NEXT goto* (++s)->code
#define RIR_A (*s->pa)
#define RIR_B (*s->pb)
    // Where a step leaves its result: in its register too, or only at hand.
#define RIR_WRITE(VALUE) r[s->dst] = (VALUE)
#define RIR_KEEP(VALUE) (void)0
    // A step's result that stays finite with finite operands (or a comparison's, which tests
    // its operands itself), one that may leave the finite numbers, and one made by a
    // function. WRITE: RIR_WRITE or RIR_KEEP.
#define RIR_SET(WRITE, VALUE)                                                                                         \
    {                                                                                                                \
        acc = VALUE;                                                                                                 \
        WRITE(acc);                                                                                                  \
    }
#define RIR_CHECKED(WRITE, VALUE)                                                                                     \
    {                                                                                                                \
        acc = VALUE;                                                                                                 \
        WRITE(acc);                                                                                                  \
        check += acc;                                                                                                \
    }
#define RIR_CALLED(WRITE, VALUE)                                                                                      \
    {                                                                                                                \
        savedCheck = check;                                                                                          \
        acc = VALUE;                                                                                                 \
        check = savedCheck;                                                                                          \
        WRITE(acc);                                                                                                  \
        check += acc;                                                                                                \
    }
    // A two-operand step in three forms: both operands read from where they are, or the
    // first or the second one the result of the step before. SET: RIR_SET, RIR_CHECKED or
    // RIR_CALLED; H: the suffix of the forms that keep their result at hand.
#define RIR_BINARY(H, WRITE, NAME, SET, F)                                                                            \
    NAME##H : SET(WRITE, F(RIR_A, RIR_B)) RIR_NEXT;                                                                  \
    NAME##A##H : SET(WRITE, F(acc, RIR_B)) RIR_NEXT;                                                                 \
    NAME##B##H : SET(WRITE, F(RIR_A, acc)) RIR_NEXT;
    // Arithmetic with the step's constant k: x op k in two forms (x read from where it is,
    // or the result of the step before) and, unless the operation commutes, k op x in two
    // forms.
#define RIR_WITH_CONSTANT(H, WRITE, NAME, F)                                                                          \
    NAME##K##H : RIR_CHECKED(WRITE, F(RIR_A, s->k)) RIR_NEXT;                                                        \
    NAME##KA##H : RIR_CHECKED(WRITE, F(acc, s->k)) RIR_NEXT;
#define RIR_CONSTANT_FIRST(H, WRITE, NAME, F)                                                                         \
    K##NAME##H : RIR_CHECKED(WRITE, F(s->k, RIR_B)) RIR_NEXT;                                                        \
    K##NAME##B##H : RIR_CHECKED(WRITE, F(s->k, acc)) RIR_NEXT;
    // A comparison tests its operands: its Boolean is finite whatever they are.
#define RIR_COMPARE(H, WRITE, NAME, RELATION)                                                                         \
    RIR_BINARY(H, WRITE, NAME, RIR_SET, [&](double x, double y) {                                                    \
        check += x + y;                                                                                              \
        return RELATION(x, y, s->k) ? 1.0 : 0.0;                                                                     \
    })
#define RIR_ADD(X, Y) ((X) + (Y))
#define RIR_SUBTRACT(X, Y) ((X) - (Y))
#define RIR_MULTIPLY(X, Y) ((X) * (Y))
#define RIR_DIVIDE(X, Y) ((X) / (Y))
    // A Boolean in a register is 1 or 0, so that logic is arithmetic on them.
#define RIR_AND(X, Y) ((X) * (Y))
#define RIR_OR(X, Y) std::max(X, Y)
#define RIR_NEAR(X, Y, K) nearlyEqual(X, Y, K)
#define RIR_APART(X, Y, K) !nearlyEqual(X, Y, K)
    // The functions of one operand that call the library, the operand X read from where it
    // is or (with FORM A) the result of the step before.
#define RIR_FUNCTIONS(H, WRITE, FORM, X)                                                                              \
    Exponential##FORM##H : RIR_CALLED(WRITE, std::exp(X)) RIR_NEXT;                                                 \
    NaturalLog##FORM##H : if (!((X) > 0)) return {};                                                                 \
    RIR_CALLED(WRITE, std::log(X)) RIR_NEXT;                                                                         \
    Function##FORM##H : {                                                                                            \
        double y;                                                                                                    \
        savedCheck = check;                                                                                          \
        const bool done = callRealFunction(s->arg, X, y);                                                            \
        check = savedCheck;                                                                                          \
        if (!done)                                                                                                   \
            return {};                                                                                               \
        RIR_CHECKED(WRITE, y) RIR_NEXT;                                                                              \
    }
    // The code of every kind of step, with the suffix H of its form and its way to WRITE.
#define RIR_STEPS(H, WRITE)                                                                                           \
    RIR_BINARY(H, WRITE, Add, RIR_CHECKED, RIR_ADD)                                                                  \
    RIR_BINARY(H, WRITE, Subtract, RIR_CHECKED, RIR_SUBTRACT)                                                        \
    RIR_BINARY(H, WRITE, Multiply, RIR_CHECKED, RIR_MULTIPLY)                                                        \
    RIR_BINARY(H, WRITE, Divide, RIR_CHECKED, RIR_DIVIDE)                                                            \
    RIR_BINARY(H, WRITE, Power, RIR_CALLED, uncheckedPower)                                                          \
    RIR_BINARY(H, WRITE, And, RIR_SET, RIR_AND)                                                                      \
    RIR_BINARY(H, WRITE, Or, RIR_SET, RIR_OR)                                                                        \
    RIR_WITH_CONSTANT(H, WRITE, Add, RIR_ADD)                                                                        \
    RIR_WITH_CONSTANT(H, WRITE, Subtract, RIR_SUBTRACT)                                                              \
    RIR_WITH_CONSTANT(H, WRITE, Multiply, RIR_MULTIPLY)                                                              \
    RIR_WITH_CONSTANT(H, WRITE, Divide, RIR_DIVIDE)                                                                  \
    RIR_CONSTANT_FIRST(H, WRITE, Subtract, RIR_SUBTRACT)                                                             \
    RIR_CONSTANT_FIRST(H, WRITE, Divide, RIR_DIVIDE)                                                                 \
    RIR_COMPARE(H, WRITE, Greater, greater)                                                                          \
    RIR_COMPARE(H, WRITE, GreaterEq, greaterOrEqual)                                                                 \
    RIR_COMPARE(H, WRITE, Less, less)                                                                                \
    RIR_COMPARE(H, WRITE, LessEq, lessOrEqual)                                                                       \
    RIR_COMPARE(H, WRITE, Equal, RIR_NEAR)                                                                           \
    RIR_COMPARE(H, WRITE, NotEqual, RIR_APART)                                                                       \
    Negate##H : RIR_SET(WRITE, -RIR_A) RIR_NEXT;                                                                     \
    NegateA##H : RIR_SET(WRITE, -acc) RIR_NEXT;                                                                      \
    Absolute##H : RIR_SET(WRITE, std::fabs(RIR_A)) RIR_NEXT;                                                         \
    AbsoluteA##H : RIR_SET(WRITE, std::fabs(acc)) RIR_NEXT;                                                          \
    Not##H : RIR_SET(WRITE, 1.0 - RIR_A) RIR_NEXT;                                                                   \
    EqualBool##H : RIR_SET(WRITE, RIR_A == RIR_B ? 1.0 : 0.0) RIR_NEXT;                                              \
    NotEqualBool##H : RIR_SET(WRITE, RIR_A != RIR_B ? 1.0 : 0.0) RIR_NEXT;                                           \
    Square##H : if (squareLeftToTheTree(RIR_A)) return {};                                                           \
    RIR_CHECKED(WRITE, RIR_A * RIR_A) RIR_NEXT;                                                                      \
    SquareA##H : if (squareLeftToTheTree(acc)) return {};                                                            \
    RIR_CHECKED(WRITE, acc * acc) RIR_NEXT;                                                                          \
    SquareRoot##H : RIR_CHECKED(WRITE, uncheckedSqrt(RIR_A)) RIR_NEXT;                                               \
    SquareRootA##H : RIR_CHECKED(WRITE, uncheckedSqrt(acc)) RIR_NEXT;                                                \
    RIR_FUNCTIONS(H, WRITE, , RIR_A)                                                                                 \
    RIR_FUNCTIONS(H, WRITE, A, acc)                                                                                  \
    MinMax##H : RIR_SET(WRITE, minMaxOf(                                                                           \
                                   [&](int i) {                                                                      \
                                       const double v = *m_regArgAddresses[std::size_t(s->a) + std::size_t(i)];      \
                                       check += v;                                                                   \
                                       return v;                                                                     \
                                   },                                                                                \
                                   m_regArgFormatted.data() + s->a, s->b, s->arg != 0)) RIR_NEXT;                    \
    IfThen##H : RIR_SET(WRITE, RIR_A != 0 ? RIR_B : *s->pc) RIR_NEXT;
    goto* s->code;
    RIR_STEPS(, RIR_WRITE)
    RIR_STEPS(_AtHand, RIR_KEEP)
ReadUnknowns:
    // The unknowns that go into their registers first (the steps that take an unknown as an
    // operand read its double).
    for (const UnknownRead& u : m_unknownReads) {
        const double x = *u.from;
        r[u.to] = x;
        check += x;
    }
    RIR_NEXT;
Stop:
    return finalResult(check);
StopWithResultAtHand:
    if (!(check - check == 0))
        return {};
    return ExprFastResult{acc, m_resultBool, true};
#undef RIR_STEPS
#undef RIR_FUNCTIONS
#undef RIR_APART
#undef RIR_NEAR
#undef RIR_OR
#undef RIR_AND
#undef RIR_DIVIDE
#undef RIR_MULTIPLY
#undef RIR_SUBTRACT
#undef RIR_ADD
#undef RIR_COMPARE
#undef RIR_CONSTANT_FIRST
#undef RIR_WITH_CONSTANT
#undef RIR_BINARY
#undef RIR_CALLED
#undef RIR_CHECKED
#undef RIR_SET
#undef RIR_KEEP
#undef RIR_WRITE
#undef RIR_B
#undef RIR_A
#undef RIR_NEXT
}
#undef RIR_STEP_KINDS

const void* const* ExprFastProgram::stepAddresses() const
{
    const void* const* addresses = nullptr;
    runSteps(&addresses);
    return addresses;
}

namespace {

// The step code of a register instruction, in its plain form (both operands in registers).
StepCode plainStepCode(const RegInstruction& ins)
{
    switch (ins.op) {
    case RegOp::Add: return cAdd;
    case RegOp::Subtract: return cSubtract;
    case RegOp::Multiply: return cMultiply;
    case RegOp::Divide: return cDivide;
    case RegOp::Square: return cSquare;
    case RegOp::Power: return cPower;
    case RegOp::Negate: return cNegate;
    case RegOp::Not: return cNot;
    case RegOp::And: return cAnd;
    case RegOp::Or: return cOr;
    case RegOp::Compare:
        switch (ins.arg) {
        case TTDXExprRelational::opGT: return cGreater;
        case TTDXExprRelational::opGE: return cGreaterEq;
        case TTDXExprRelational::opLT: return cLess;
        case TTDXExprRelational::opLE: return cLessEq;
        case TTDXExprRelational::opEQ: return cEqual;
        default: return cNotEqual;
        }
    case RegOp::CompareBool: return ins.arg == TTDXExprRelational::opEQ ? cEqualBool : cNotEqualBool;
    case RegOp::Function: return cFunction;
    case RegOp::SquareRoot: return cSquareRoot;
    case RegOp::Absolute: return cAbsolute;
    case RegOp::Exponential: return cExponential;
    case RegOp::NaturalLog: return cNaturalLog;
    case RegOp::MinMax: return cMinMax;
    case RegOp::IfThen: return cIfThen;
    }
    return cStop;
}

// The forms of a step with a constant operand held in the step: x op k, the same with x the
// result of the step before, and k op x and the same again (none when the operation
// commutes: x op k serves).
struct ConstantForms {
    StepCode k, kFromPrevious;
    int first, firstFromPrevious;
};
bool constantForms(StepCode c, ConstantForms& out)
{
    switch (c) {
    case cAdd: out = {cAddK, cAddKA, -1, -1}; return true;
    case cSubtract: out = {cSubtractK, cSubtractKA, cKSubtract, cKSubtractB}; return true;
    case cMultiply: out = {cMultiplyK, cMultiplyKA, -1, -1}; return true;
    case cDivide: out = {cDivideK, cDivideKA, cKDivide, cKDivideB}; return true;
    default: return false;
    }
}

// The forms of a step that take an operand from the result of the step before: the first
// operand (A), the second (B); -1 where there is none.
std::pair<int, int> previousResultForms(StepCode c)
{
    switch (c) {
    case cAdd: return {cAddA, cAddB};
    case cSubtract: return {cSubtractA, cSubtractB};
    case cMultiply: return {cMultiplyA, cMultiplyB};
    case cDivide: return {cDivideA, cDivideB};
    case cPower: return {cPowerA, cPowerB};
    case cGreater: return {cGreaterA, cGreaterB};
    case cGreaterEq: return {cGreaterEqA, cGreaterEqB};
    case cLess: return {cLessA, cLessB};
    case cLessEq: return {cLessEqA, cLessEqB};
    case cEqual: return {cEqualA, cEqualB};
    case cNotEqual: return {cNotEqualA, cNotEqualB};
    case cAnd: return {cAndA, cAndB};
    case cOr: return {cOrA, cOrB};
    case cSquare: return {cSquareA, -1};
    case cSquareRoot: return {cSquareRootA, -1};
    case cNegate: return {cNegateA, -1};
    case cAbsolute: return {cAbsoluteA, -1};
    case cExponential: return {cExponentialA, -1};
    case cNaturalLog: return {cNaturalLogA, -1};
    case cFunction: return {cFunctionA, -1};
    default: return {-1, -1};
    }
}

} // namespace

// The threaded form of register instructions, ending in a stop. A step whose result no
// later step reads from its register (only the step right after it, from where the result
// is at hand) leaves it at hand without writing the register.
std::vector<ExprFastProgram::Step> ExprFastProgram::threadSteps(const std::vector<RegInstruction>& code) const
{
    const void* const* addresses = stepAddresses();
    std::vector<Step> steps;
    std::vector<int> codes;
    steps.reserve(code.size() + 2);
    codes.reserve(code.size() + 1);
    if (!m_unknownReads.empty()) {
        Step read;
        read.code = addresses[cReadUnknowns];
        steps.push_back(read);
        codes.push_back(cReadUnknowns);
    }
    const std::size_t first = steps.size();
    // Whether some step reads a register from the register file.
    std::vector<bool> read(std::size_t(m_registerFileSize) + 1, false);
    const auto markRead = [&read](std::uint16_t reg, int previous, bool takesPrevious) {
        if (reg < read.size() && !(takesPrevious && reg == previous))
            read[reg] = true;
    };
    int previous = -1;
    for (const RegInstruction& ins : code) {
        bool takesPrevious = false;
        int c = cStop;
        steps.push_back(threadedStep(ins, previous, addresses, c, takesPrevious));
        codes.push_back(c);
        if (ins.op == RegOp::MinMax) {
            for (int i = 0; i < ins.b; ++i)
                markRead(m_regArgs[std::size_t(ins.a) + std::size_t(i)], previous, false);
        } else {
            markRead(ins.a, previous, takesPrevious);
            markRead(ins.b, previous, takesPrevious);
            markRead(ins.c, previous, takesPrevious);
        }
        previous = ins.dst;
    }
    const bool resultAtHand = previous >= 0 && previous == m_result;
    if (!resultAtHand && m_result < read.size())
        read[m_result] = true;
    for (std::size_t i = 0; i < code.size(); ++i)
        if (code[i].dst < read.size() && !read[code[i].dst])
            steps[first + i].code = addresses[codes[first + i] + cStepCodeCount];
    Step stop;
    stop.code = addresses[resultAtHand ? cStopWithResultAtHand : cStop];
    steps.push_back(stop);
    return steps;
}

// Where a step reads register `reg`: an unknown's own double (it does not change while the
// program runs), else the register file.
const double* ExprFastProgram::operandAddress(std::uint16_t reg) const
{
    const std::size_t constants = m_constants.size();
    if (reg >= constants && reg < constants + m_slots.size())
        return m_slots[reg - constants];
    return reg < m_registerFile.size() ? m_registerFile.data() + reg : nullptr;
}

// Chooses the unknowns to test (and read into their registers) before the first step: those
// that no step tests, and an unknown that is the result itself. A step whose result is
// tested (arithmetic, powers, functions) tests the operands that make a result that is not
// finite when they are not (a sum, a product, a dividend, an exponent, a square root...), and
// so does a negation or absolute value whose own result is tested that way; comparisons, min
// and max test all their operands. What runs after a value is tested does not matter: it
// only adds to the test.
void ExprFastProgram::chooseUnknownReads()
{
    std::vector<bool> tested(std::size_t(m_registerFileSize), false);
    const auto test = [&tested](std::uint16_t reg) {
        if (reg < tested.size())
            tested[reg] = true;
    };
    for (auto it = m_regCode.rbegin(); it != m_regCode.rend(); ++it) {
        const RegInstruction& ins = *it;
        bool resultTested = ins.dst < tested.size() && tested[ins.dst];
        switch (ins.op) {
        case RegOp::Add:
        case RegOp::Subtract:
        case RegOp::Multiply:
            test(ins.a);
            test(ins.b);
            break;
        case RegOp::Divide:
        case RegOp::Square:
        case RegOp::SquareRoot:
        case RegOp::NaturalLog:
            test(ins.a);
            break;
        case RegOp::Power:
            test(ins.b);
            break;
        case RegOp::Negate:
        case RegOp::Absolute:
            if (resultTested)
                test(ins.a);
            break;
        case RegOp::Compare:
            test(ins.a);
            test(ins.b);
            break;
        case RegOp::MinMax:
            for (int i = 0; i < ins.b; ++i)
                test(m_regArgs[std::size_t(ins.a) + std::size_t(i)]);
            break;
        default:
            break;
        }
    }
    m_unknownReads.clear();
    const std::size_t constants = m_constants.size();
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        const std::size_t reg = constants + i;
        if (!tested[reg] || reg == m_result)
            m_unknownReads.push_back({m_slots[i], reg});
    }
}

// The step of one register instruction in its quickest form: with a constant operand held
// in the step, or an operand taken from the result of the step before (register `previous`).
ExprFastProgram::Step ExprFastProgram::threadedStep(const RegInstruction& ins, int previous,
                                                    const void* const* addresses, int& code,
                                                    bool& takesPrevious) const
{
    Step s;
    s.dst = ins.dst;
    s.arg = ins.arg;
    if (ins.op == RegOp::MinMax) {
        s.a = ins.a;
        s.b = ins.b;
    } else {
        s.pa = operandAddress(ins.a);
        s.pb = operandAddress(ins.b);
    }
    if (ins.op == RegOp::IfThen)
        s.pc = operandAddress(ins.c);
    if (ins.op == RegOp::Compare)
        s.k = equalityTolerance(ins.flag);
    const auto isConstant = [this](std::uint16_t reg) { return reg < m_constants.size(); };
    StepCode c = plainStepCode(ins);
    const auto [formA, formB] = previousResultForms(c);
    ConstantForms forms;
    if (constantForms(c, forms) && isConstant(ins.b)) {
        s.k = m_constants[ins.b];
        takesPrevious = ins.a == previous;
        c = takesPrevious ? forms.kFromPrevious : forms.k;
    } else if (constantForms(c, forms) && isConstant(ins.a)) {
        s.k = m_constants[ins.a];
        takesPrevious = ins.b == previous;
        if (forms.first < 0) {
            // k op x is x op k.
            s.pa = s.pb;
            c = takesPrevious ? forms.kFromPrevious : forms.k;
        } else {
            c = StepCode(takesPrevious ? forms.firstFromPrevious : forms.first);
        }
    } else if (formA >= 0 && ins.a == previous) {
        c = StepCode(formA);
        takesPrevious = true;
    } else if (formB >= 0 && ins.b == previous) {
        c = StepCode(formB);
        takesPrevious = true;
    }
    code = c;
    s.code = addresses[c];
    return s;
}


// ---------------------------------------------------------------------------------------
// The register form over the elements of an array

// The register form over W lanes at once (the elements of an array): register `k` of lane
// `j` is r[k * W + j], and every instruction runs over all lanes before the next, so that
// independent elements overlap in the processor. It never stops on the way: a lane whose
// value the tree's own rules give gets NaN, and the caller's final test declines it.
template <int W>
void ExprFastProgram::execLanes(double* r) const
{
    for (const RegInstruction& ins : m_regCode) {
        double* __restrict const d = r + std::size_t(ins.dst) * W;
        const double* __restrict const a = r + std::size_t(ins.a) * W;
        const double* __restrict const b = r + std::size_t(ins.b) * W;
        switch (ins.op) {
        case RegOp::Add:
            for (int j = 0; j < W; ++j)
                d[j] = a[j] + b[j];
            break;
        case RegOp::Subtract:
            for (int j = 0; j < W; ++j)
                d[j] = a[j] - b[j];
            break;
        case RegOp::Multiply:
            for (int j = 0; j < W; ++j)
                d[j] = a[j] * b[j];
            break;
        case RegOp::Divide:
            for (int j = 0; j < W; ++j)
                d[j] = a[j] / b[j];
            break;
        case RegOp::Square:
            for (int j = 0; j < W; ++j)
                d[j] = squareLeftToTheTree(a[j]) ? kNotANumber : a[j] * a[j];
            break;
        case RegOp::Power:
            for (int j = 0; j < W; ++j)
                d[j] = uncheckedPower(a[j], b[j]);
            break;
        case RegOp::Negate:
            for (int j = 0; j < W; ++j)
                d[j] = -a[j];
            break;
        case RegOp::Not:
            for (int j = 0; j < W; ++j)
                d[j] = a[j] != 0 ? 0 : 1;
            break;
        case RegOp::And:
            for (int j = 0; j < W; ++j)
                d[j] = (a[j] != 0 && b[j] != 0) ? 1 : 0;
            break;
        case RegOp::Or:
            for (int j = 0; j < W; ++j)
                d[j] = (a[j] != 0 || b[j] != 0) ? 1 : 0;
            break;
        case RegOp::Compare: {
            const double tolerance = equalityTolerance(ins.flag);
            for (int j = 0; j < W; ++j)
                d[j] = relationHolds(ins.arg, a[j], b[j], nearlyEqual(a[j], b[j], tolerance)) ? 1 : 0;
            break;
        }
        case RegOp::CompareBool:
            for (int j = 0; j < W; ++j)
                d[j] = (a[j] == b[j]) == (ins.arg == TTDXExprRelational::opEQ) ? 1 : 0;
            break;
        case RegOp::Function:
            for (int j = 0; j < W; ++j) {
                double x;
                d[j] = TTDXExprFunction::RealFunction(ins.arg, a[j], x) ? x : kNotANumber;
            }
            break;
        case RegOp::SquareRoot:
#if defined(__SSE2__)
            // Two lanes at a time (NaN for a negative number, as uncheckedSqrt gives).
            static_assert(W % 2 == 0);
            for (int j = 0; j < W; j += 2)
                _mm_storeu_pd(d + j, _mm_sqrt_pd(_mm_loadu_pd(a + j)));
#else
            for (int j = 0; j < W; ++j)
                d[j] = uncheckedSqrt(a[j]);
#endif
            break;
        case RegOp::Absolute:
            for (int j = 0; j < W; ++j)
                d[j] = std::fabs(a[j]);
            break;
        case RegOp::Exponential:
            for (int j = 0; j < W; ++j)
                d[j] = std::exp(a[j]);
            break;
        case RegOp::NaturalLog:
            for (int j = 0; j < W; ++j)
                d[j] = a[j] > 0 ? std::log(a[j]) : kNotANumber;
            break;
        case RegOp::MinMax: {
            const std::uint16_t* args = m_regArgs.data() + ins.a;
            const std::uint8_t* formatted = m_regArgFormatted.data() + ins.a;
            for (int j = 0; j < W; ++j)
                d[j] = minMaxOf([&](int i) { return r[std::size_t(args[i]) * W + std::size_t(j)]; }, formatted,
                                ins.b, ins.arg != 0);
            break;
        }
        case RegOp::IfThen: {
            const double* __restrict const c = r + std::size_t(ins.c) * W;
            for (int j = 0; j < W; ++j)
                d[j] = a[j] != 0 ? b[j] : c[j];
            break;
        }
        }
    }
}

// ---------------------------------------------------------------------------------------
// The stack form

ExprFastResult ExprFastProgram::runStack() const
{
    ExprFastResult out;
    // Arithmetic runs unchecked; every result adds r - r to `mark`, which is 0 for a
    // finite result and NaN for an infinite or undefined one, so one test at the end tells
    // whether any result left the finite numbers.
    double mark = 0;
    bool done;
    try {
        if (m_maxStack <= 32) {
            double v[32];
            Tag k[32];
            done = run(v, k, mark, out);
        } else {
            const std::size_t size = std::size_t(m_maxStack);
            std::vector<double> v(size, 0.0);
            std::vector<Tag> k(size, kDouble);
            done = run(v.data(), k.data(), mark, out);
        }
    } catch (...) {
        // An error after an unchecked operation had gone wrong may not be the one the tree
        // meets first: the tree tells.
        if (mark != 0)
            return {};
        throw;
    }
    // A result that was infinite or undefined (a division by zero, an overflow, an invalid
    // operation, or an infinite unknown carried along): the tree evaluates itself, raising
    // the error it meets or giving the same value.
    out.done = done && mark == 0;
    return out;
}

namespace {

// The stack of a run of the stack form: the numbers `v`, their kinds `k`, and how many
// there are. Its operations give false where the program declines (a kind that only the
// tree's own rules take).
class StackMachine {
public:
    StackMachine(double* v, Tag* k) : m_v(v), m_k(k) {}

    // An operand that is not on the stack: a slot, a constant, or a symbolic unknown asked
    // for its value (which must be a number or a Boolean).
    static bool fetch(const Operand& o, double& x, Tag& kind)
    {
        if (o.source == Source::Slot) {
            x = *o.slot;
            kind = kDouble;
            return true;
        }
        if (o.source == Source::Constant) {
            x = o.number;
            kind = o.kind;
            return true;
        }
        return askSymbol(o.symbol, x, kind);
    }
    // The operand of a one-operand instruction: popped, or fetched.
    bool take(const Operand& o, double& x, Tag& kind)
    {
        if (o.source != Source::Stack)
            return fetch(o, x, kind);
        --m_n;
        x = m_v[m_n];
        kind = m_k[m_n];
        return true;
    }
    // Both operands of a two-operand instruction, in the order the stack holds them.
    bool takeTwo(const Instruction& ins, double& a, Tag& ka, double& b, Tag& kb)
    {
        if (ins.y.source == Source::Stack) {
            --m_n;
            b = m_v[m_n];
            kb = m_k[m_n];
            return take(ins.x, a, ka);
        }
        return take(ins.x, a, ka) && fetch(ins.y, b, kb);
    }
    void push(double x, Tag kind)
    {
        m_v[m_n] = x;
        m_k[m_n++] = kind;
    }
    // min or max of the top `count` numbers, as the value rules pick it (equal within the
    // tolerance: the first stays).
    bool minMax(int count, bool max)
    {
        const int first = m_n - count;
        int best = first;
        for (int i = first; i < m_n; ++i)
            if (m_k[i] == kBool)
                return false;
        for (int i = first + 1; i < m_n; ++i) {
            const bool equal = (m_k[i] == kFormatted || m_k[best] == kFormatted) ? sameFormatted(m_v[i], m_v[best])
                                                                                 : sameDouble(m_v[i], m_v[best]);
            if (!equal && (max ? m_v[i] > m_v[best] : m_v[i] < m_v[best]))
                best = i;
        }
        m_v[first] = m_v[best];
        m_k[first] = m_k[best];
        m_n = first + 1;
        return true;
    }
    // IfThen of the top three entries: the condition, then the two values.
    void ifThen()
    {
        m_n -= 2;
        const int pick = m_v[m_n - 1] != 0 ? m_n : m_n + 1;
        m_v[m_n - 1] = m_v[pick];
        m_k[m_n - 1] = m_k[pick];
    }
    // The one entry left at the end: a double or a Boolean.
    bool result(ExprFastResult& out) const
    {
        if (m_k[0] == kFormatted)
            return false;
        out.value = m_v[0];
        out.isBool = m_k[0] == kBool;
        return true;
    }

private:
    double* m_v;
    Tag* m_k;
    int m_n = 0;
};

// The arithmetic of the stack form on two numbers; false for a power the value rules give
// otherwise than as a real number.
inline bool arithmetic(Op op, double a, double b, double& r)
{
    switch (op) {
    case Op::Add:
        r = a + b;
        return true;
    case Op::Subtract:
        r = a - b;
        return true;
    case Op::Multiply:
        r = a * b;
        return true;
    case Op::Divide:
        r = a / b;
        return true;
    default:
        return realPower(a, b, r);
    }
}

// A comparison of two numbers, or = and <> of two Booleans; false for any other pair.
inline bool compareValues(int relation, double a, Tag ka, double b, Tag kb, bool& r)
{
    if (ka != kBool && kb != kBool) {
        const bool equal = (ka == kFormatted || kb == kFormatted) ? sameFormatted(a, b) : sameDouble(a, b);
        r = relationHolds(relation, a, b, equal);
        return true;
    }
    if (ka == kBool && kb == kBool && (relation == TTDXExprRelational::opEQ || relation == TTDXExprRelational::opNE)) {
        r = (a == b) == (relation == TTDXExprRelational::opEQ);
        return true;
    }
    return false;
}

} // namespace

// Runs the stack form on the stack of numbers `v` and of their kinds `k`: every instruction
// takes its operands (from the stack, the instruction or a symbolic unknown) and leaves its
// result on top.
bool ExprFastProgram::run(double* v, Tag* k, double& markOut, ExprFastResult& out) const
{
    // Kept apart from the stack of numbers (which it could alias) and handed to the caller
    // however the run ends.
    double mark = 0;
    struct Publish {
        double& to;
        const double& from;
        ~Publish() { to = from; }
    } publish{markOut, mark};
    StackMachine stack(v, k);
    for (const Instruction& ins : m_code) {
        double a, b, r;
        Tag ka, kb;
        switch (ins.op) {
        case Op::Push:
            if (!StackMachine::fetch(ins.x, a, ka))
                return false;
            stack.push(a, ka);
            break;
        case Op::Add:
        case Op::Subtract:
        case Op::Multiply:
        case Op::Divide:
        case Op::Power:
            if (!stack.takeTwo(ins, a, ka, b, kb) || ka == kBool || kb == kBool || !arithmetic(ins.op, a, b, r))
                return false;
            mark += r - r;
            stack.push(r, kDouble);
            break;
        case Op::Negate:
            if (!stack.take(ins.x, a, ka) || ka == kBool)
                return false;
            stack.push(-a, kDouble);
            break;
        case Op::Not:
            if (!stack.take(ins.x, a, ka) || ka != kBool)
                return false;
            stack.push(a != 0 ? 0 : 1, kBool);
            break;
        case Op::And:
        case Op::Or:
            if (!stack.takeTwo(ins, a, ka, b, kb) || ka != kBool || kb != kBool)
                return false;
            stack.push((ins.op == Op::And ? (a != 0 && b != 0) : (a != 0 || b != 0)) ? 1 : 0, kBool);
            break;
        case Op::Compare: {
            bool holds;
            if (!stack.takeTwo(ins, a, ka, b, kb) || !compareValues(ins.arg, a, ka, b, kb, holds))
                return false;
            stack.push(holds ? 1.0 : 0.0, kBool);
            break;
        }
        case Op::Function:
            if (!stack.take(ins.x, a, ka) || ka == kBool || !TTDXExprFunction::RealFunction(ins.arg, a, r))
                return false;
            stack.push(r, kDouble);
            break;
        case Op::MinMax:
            if (!stack.minMax(ins.count, ins.arg != 0))
                return false;
            break;
        case Op::IfThen:
            stack.ifThen();
            break;
        }
    }
    return stack.result(out);
}

namespace {

// The FillArray node that `node` carries element by element through arithmetic and real
// functions of one argument, or none. The search goes no deeper than `depth` links; every
// node it looks at counts its changes in `changes`.
const TTDXExpr* elementwiseSource(const TTDXExpr& node, int depth, const ExprChanges& changes)
{
    if (depth > 64)
        return nullptr;
    if (changes)
        node.ShareChangeCount(changes);
    if (node.isKind(ExprKind::Function)) {
        const auto& f = static_cast<const TTDXExprFunction&>(node);
        if (f.code() == TTDXExprFunction::fnFillArray)
            return &node;
        if (f.argumentCount() == 1 && TTDXExprFunction::HasRealFunction(f.code()))
            return elementwiseSource(*f.argument(0), depth + 1, changes);
        return nullptr;
    }
    if (node.isKind(ExprKind::Binary)) {
        const auto& b = static_cast<const TTDXExprBinary&>(node);
        switch (b.op()) {
        case TTDXExprBinary::opAdd:
        case TTDXExprBinary::opSubtract:
        case TTDXExprBinary::opMultiply:
        case TTDXExprBinary::opDivide:
        case TTDXExprBinary::opPower:
            break;
        default:
            return nullptr;
        }
        if (const TTDXExpr* s = elementwiseSource(*b.left(), depth + 1, changes))
            return s;
        return elementwiseSource(*b.right(), depth + 1, changes);
    }
    return nullptr;
}

} // namespace

std::unique_ptr<ExprFastArrayProgram> ExprFastArrayProgram::Compile(const TTDXExpr& root, const ExprChanges& changes)
{
    const TTDXExpr* source = elementwiseSource(root, 0, changes);
    if (!source || source == &root || static_cast<const TTDXExprFunction*>(source)->argumentCount() < 2)
        return nullptr;
    auto program = std::make_unique<ExprFastArrayProgram>();
    program->m_source = source;
    // Only the register form: it reads nothing but constants, doubles and the element, so
    // running it once per element does what the tree does once per operation.
    program->m_program = ExprFastProgram::Compile(root, changes, source, &program->m_element);
    if (!program->m_program || !program->m_program->m_typed)
        return nullptr;
    return program;
}

bool ExprFastArrayProgram::Run(Value& out) const
{
    try {
        // The array's elements as FillArray makes them, without making the array: the
        // arguments are evaluated as the tree does, and only elements that are finite
        // doubles are taken.
        const auto& fill = static_cast<const TTDXExprFunction&>(*m_source);
        const int argc = fill.argumentCount();
        if (argc < 2)
            return false;
        const Value count = fill.argument(0)->Evaluate();
        const Value start = fill.argument(1)->Evaluate();
        const Value step = argc > 2 ? fill.argument(2)->Evaluate() : Value::fromInt32(0);
        if (count.isArray())
            return false;
        const std::int32_t n = count.toInt32();
        const double by = argc > 2 ? step.toDouble() : 0.0;
        checkArraySize(n);
        const bool stepped = by > 0;
        if (start.kind() != ValueKind::Double && !(stepped && start.kind() == ValueKind::Formatted))
            return false;
        const double first = start.doubleValue();
        ValueArray result;
        result.reserve(std::size_t(std::max(0, n)));
        // The registers of ArrayLanes elements at a time: constants and the other unknowns
        // the same in every lane, the element's register filled per lane.
        const ExprFastProgram& p = *m_program;
        constexpr int W = ArrayLanes;
        m_lanes.assign(std::size_t(p.m_registerFileSize) * W, 0.0);
        double* const r = m_lanes.data();
        const std::size_t constants = p.m_constants.size();
        for (std::size_t k = 0; k < constants; ++k)
            std::fill_n(r + k * W, W, p.m_constants[k]);
        std::size_t elementReg = 0;
        for (std::size_t i = 0; i < p.m_slots.size(); ++i) {
            if (p.m_slots[i] == &m_element)
                elementReg = constants + i;
            else
                std::fill_n(r + (constants + i) * W, W, *p.m_slots[i]);
        }
        if (elementReg == 0 && (p.m_slots.empty() || p.m_slots[0] != &m_element))
            return false;
        double* const xs = r + elementReg * W;
        const double* const results = r + std::size_t(p.m_result) * W;
        for (std::int32_t from = 0; from < n; from += W) {
            const int len = int(std::min<std::int32_t>(W, n - from));
            if (len == W && stepped) {
                // A whole block in one loop that the compiler makes wide, as the lane loops
                // that read it are.
                for (int j = 0; j < W; ++j)
                    xs[j] = first + by * double(from + j);
            } else {
                for (int j = 0; j < len; ++j)
                    xs[j] = stepped ? first + by * double(from + j) : first;
                // Lanes past the end repeat the first one, so that they pass the final test
                // exactly when it does.
                std::fill(xs + len, xs + W, xs[0]);
            }
            p.execLanes<W>(r);
            // An element that is not finite, or a register of some lane that left the
            // finite numbers (the constants are finite): the tree evaluates itself.
            if (!allFinite(r + constants * W, (p.m_registerFileSize - int(constants)) * W))
                return false;
            for (int j = 0; j < len; ++j) {
                if (p.m_resultBool)
                    result.push_back(Value::fromBool(results[j] != 0));
                else
                    result.emplace_back(results[j]);
            }
        }
        out = Value::fromArray(std::move(result));
        return true;
    } catch (...) {
        // The tree meets the error again and raises it where it meets it.
        return false;
    }
}

namespace {

// A node no program takes as an operand: an object's value, a text, a call the problem answers.
bool neverCompiled(const TTDXExpr* operand)
{
    switch (operand->kind()) {
    case ExprKind::Variable:
    case ExprKind::StringLiteral:
    case ExprKind::Object:
    case ExprKind::Model:
    case ExprKind::Math:
        return true;
    default:
        return false;
    }
}

// The node is an operation with such an operand (most limits and conditions that read a
// variable: "~a+1", "~a > 10"): compiling it would fail, so it is not tried.
bool operandNeverCompiled(const TTDXExpr& node)
{
    if (node.isKind(ExprKind::Binary)) {
        const TTDXExpr* innermost = &node;
        while (innermost->isKind(ExprKind::Binary) && !neverCompiled(static_cast<const TTDXExprBinary*>(innermost)->right()))
            innermost = static_cast<const TTDXExprBinary*>(innermost)->left();
        return !innermost->isKind(ExprKind::Binary) ? neverCompiled(innermost) : true;
    }
    if (node.isKind(ExprKind::Relational)) {
        const auto& r = static_cast<const TTDXExprRelational&>(node);
        return neverCompiled(r.left()) || neverCompiled(r.right());
    }
    return false;
}

} // namespace

void ExprFastCache::rebuild(const TTDXExpr& node) const
{
    // The count of the tree the node belongs to: the node's own when a compilation above it
    // or before gave it one.
    m_changes = node.ChangeCount();
    if (!m_changes)
        m_changes = std::make_shared<ExprChangeCount>();
    if (operandNeverCompiled(node)) {
        // No program, whether programs are switched on or off: only an edit of the node
        // itself asks again.
        node.ShareChangeCount(m_changes);
        m_program = nullptr;
        m_array = nullptr;
        m_watched = m_changes->valueAddress();
        m_seen = m_changes->value();
        return;
    }
    ExprChangeCount::follow(m_changes, exprFastPathSwitchCount());
    if (!exprFastPathEnabled()) {
        node.ShareChangeCount(m_changes);
        m_program = nullptr;
        m_array = nullptr;
    } else {
        m_program = ExprFastProgram::Compile(node, m_changes);
        m_array = m_program ? nullptr : ExprFastArrayProgram::Compile(node, m_changes);
    }
    const ExprFastProgram* made = m_program ? m_program.get() : m_array ? m_array->m_program.get() : nullptr;
    if (made && made->m_symbolChanges)
        ExprChangeCount::follow(m_changes, made->m_symbolChanges);
    m_watched = m_changes->valueAddress();
    m_seen = m_changes->value();
}

} // namespace rir
