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
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rir {

namespace detail {
std::atomic<std::uint64_t> exprGeneration{0};
std::atomic<bool> exprFastPathOn{true};
} // namespace detail

namespace {

using Tag = ExprFastProgram::Tag;
constexpr Tag kDouble = ExprFastProgram::kDouble;
constexpr Tag kFormatted = ExprFastProgram::kFormatted;
constexpr Tag kBool = ExprFastProgram::kBool;

// The instruction of an operator node's operator; false for the operators left to the tree.
bool binaryOp(int op, ExprFastProgram::Op& out)
{
    using Op = ExprFastProgram::Op;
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

} // namespace

void ExprFastProgram::emit(const Instruction& ins, int stackEffect)
{
    m_code.push_back(ins);
    m_stack += stackEffect;
    m_maxStack = std::max(m_maxStack, m_stack);
}

// A literal number or a symbolic unknown can be read by the instruction that uses it.
bool ExprFastProgram::leafOperand(const TTDXExpr& node, Operand& out) const
{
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
        out.slot = sym->OnSymbolicSlot && sym->OnSymbolicValue ? sym->OnSymbolicSlot(sym->name()) : nullptr;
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
        for (const TTDXExpr* n = &node; n->isKind(ExprKind::Binary); n = static_cast<const TTDXExprBinary*>(n)->left())
            spine.append(static_cast<const TTDXExprBinary*>(n));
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

std::unique_ptr<ExprFastProgram> ExprFastProgram::Compile(const TTDXExpr& root, const TTDXExpr* element,
                                                          const double* elementSlot)
{
    auto program = std::make_unique<ExprFastProgram>();
    program->m_elementNode = element;
    program->m_elementSlot = elementSlot;
    if (!program->compile(root, 0))
        return nullptr;
    program->m_typed = program->buildRegisterForm();
    return program;
}

// Translates the stack program into the register form, following the stack and the kind
// of every entry as the program would run. False when some kind is known only at run time
// (beyond a number that arithmetic takes either way) or the program would decline on
// kinds anyway: the stack form then runs.
bool ExprFastProgram::buildRegisterForm()
{
    struct Entry {
        std::uint16_t reg;
        Tag kind;
    };
    std::vector<Entry> stack;
    std::vector<RegInstruction> code;
    std::vector<const double*> slotPointers;
    std::vector<double> constantValues;
    int temps = 0;
    // Registers: temporaries are numbered from 0 here and moved behind the constants and
    // slots once their counts are known.
    constexpr std::uint16_t kConstant = 0x4000, kSlot = 0x8000;
    const auto operand = [&](const Operand& o, Entry& e) {
        switch (o.source) {
        case Source::Stack:
            if (stack.empty())
                return false;
            e = stack.back();
            stack.pop_back();
            return true;
        case Source::Constant:
            // A constant that is not finite would stop every run at the final test.
            if (!std::isfinite(o.number))
                return false;
            e = {std::uint16_t(kConstant | constantValues.size()), o.kind};
            constantValues.push_back(o.number);
            return true;
        case Source::Slot: {
            std::size_t i = 0;
            while (i < slotPointers.size() && slotPointers[i] != o.slot)
                ++i;
            if (i == slotPointers.size())
                slotPointers.push_back(o.slot);
            e = {std::uint16_t(kSlot | i), kDouble};
            return true;
        }
        default:
            return false;
        }
    };
    // Both operands of a two-operand instruction, in the order the stack form takes them.
    const auto operands = [&](const Instruction& ins, Entry& x, Entry& y) {
        if (ins.y.source == Source::Stack)
            return operand(ins.y, y) && operand(ins.x, x);
        return operand(ins.x, x) && operand(ins.y, y);
    };
    const auto result = [&](Tag kind) {
        stack.push_back({std::uint16_t(temps++), kind});
        return stack.back().reg;
    };
    for (const Instruction& ins : m_code) {
        if (temps >= MaxRegisters || constantValues.size() >= MaxRegisters || slotPointers.size() >= MaxRegisters)
            return false;
        RegInstruction r;
        r.arg = ins.arg;
        Entry x{}, y{};
        switch (ins.op) {
        case Op::Push:
            if (!operand(ins.x, x))
                return false;
            stack.push_back(x);
            continue;
        case Op::Add:
        case Op::Subtract:
        case Op::Multiply:
        case Op::Divide:
        case Op::Power: {
            if (!operands(ins, x, y) || x.kind == kBool || y.kind == kBool)
                return false;
            static constexpr RegOp kArith[] = {RegOp::Add, RegOp::Subtract, RegOp::Multiply, RegOp::Divide, RegOp::Power};
            r.op = kArith[int(ins.op) - int(Op::Add)];
            if (r.op == RegOp::Power && ins.y.source == Source::Constant && ins.y.number == 2)
                r.op = RegOp::Square;
            r.a = x.reg;
            r.b = y.reg;
            r.dst = result(kDouble);
            break;
        }
        case Op::Negate:
        case Op::Not:
        case Op::Function:
            if (!operand(ins.x, x) || (x.kind == kBool) != (ins.op == Op::Not))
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
            r.dst = result(ins.op == Op::Not ? kBool : kDouble);
            break;
        case Op::And:
        case Op::Or:
        case Op::Compare: {
            if (!operands(ins, x, y) || x.kind == kNumber || y.kind == kNumber)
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
            r.dst = result(kBool);
            break;
        }
        case Op::MinMax: {
            if (stack.size() < std::size_t(ins.count) || ins.count < 1)
                return false;
            const std::size_t first = stack.size() - std::size_t(ins.count);
            // Doubles and formatted numbers may mix: the result is then one or the other.
            Tag kind = stack[first].kind;
            r.op = RegOp::MinMax;
            r.a = std::uint16_t(m_regArgs.size());
            r.b = std::uint16_t(ins.count);
            for (std::size_t i = first; i < stack.size(); ++i) {
                if (stack[i].kind == kBool || stack[i].kind == kNumber)
                    return false;
                if (stack[i].kind != kind)
                    kind = kNumber;
                m_regArgs.push_back(stack[i].reg);
                m_regArgFormatted.push_back(stack[i].kind == kFormatted);
            }
            stack.resize(first);
            r.dst = result(kind);
            break;
        }
        case Op::IfThen: {
            if (stack.size() < 3)
                return false;
            const Entry c = stack[stack.size() - 3], a = stack[stack.size() - 2], b = stack.back();
            if (a.kind != b.kind || a.kind == kNumber)
                return false;
            stack.resize(stack.size() - 3);
            r.op = RegOp::IfThen;
            r.a = c.reg;
            r.b = a.reg;
            r.c = b.reg;
            r.dst = result(a.kind);
            break;
        }
        }
        code.push_back(r);
    }
    if (stack.size() != 1 || stack.back().kind == kFormatted || stack.back().kind == kNumber)
        return false;
    const int registers = temps + int(constantValues.size()) + int(slotPointers.size());
    if (registers > MaxRegisters)
        return false;
    // Constants first, then slots, then temporaries.
    const auto place = [&](std::uint16_t reg) -> std::uint16_t {
        if (reg & kConstant)
            return std::uint16_t(reg & 0x3FFF);
        if (reg & kSlot)
            return std::uint16_t(constantValues.size() + (reg & 0x3FFF));
        return std::uint16_t(constantValues.size() + slotPointers.size() + reg);
    };
    for (RegInstruction& r : code) {
        r.dst = place(r.dst);
        if (r.op != RegOp::MinMax) {
            r.a = place(r.a);
            r.b = place(r.b);
            r.c = place(r.c);
        }
    }
    for (std::uint16_t& reg : m_regArgs)
        reg = place(reg);
    m_result = place(stack.back().reg);
    m_resultBool = stack.back().kind == kBool;
    m_regCode = std::move(code);
    m_constants = std::move(constantValues);
    m_slots = std::move(slotPointers);
    m_registers = registers;
    // An even number of registers, so that the lanes' final test reads them in pairs; the
    // one left over holds 0.
    m_fileSize = (registers + 1) & ~1;
    m_file.assign(std::size_t(m_fileSize), 0.0);
    std::copy(m_constants.begin(), m_constants.end(), m_file.begin());
    m_steps = threadSteps(m_regCode);
    m_registerFile = m_file.data();
    m_stepCode = m_steps.data();
    return true;
}

namespace {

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

// The one-value form: threaded code over the register file, ending in a test of whether
// any value left the finite numbers. With `addresses` it hands out the addresses of its
// code instead of running. Declined when the program declines (a value that only the
// tree's own rules give).
ExprFastResult ExprFastProgram::runRegisters(const void* const** addresses) const
{
    static const void* const kCode[] = {
        &&Add,       &&Subtract, &&Multiply,   &&Divide,    &&Square,  &&Power,   &&Negate,  &&Not,
        &&And,       &&Or,       &&Greater,    &&GreaterEq, &&Less,    &&LessEq,  &&Equal,   &&NotEqual,
        &&EqualBool, &&NotEqualBool, &&Function, &&SquareRoot, &&Absolute, &&Exponential, &&NaturalLog, &&MinMax,
        &&IfThen,    &&Stop,
        // The same with an operand taken from the result of the step before.
        &&AddA, &&AddB, &&SubtractA, &&SubtractB, &&MultiplyA, &&MultiplyB, &&DivideA, &&DivideB, &&AndA, &&AndB,
        &&OrA, &&OrB, &&SquareA, &&SquareRootA, &&NegateA, &&AbsoluteA,
        // Arithmetic with a constant held in the step: x op k, k op x, and the same with x
        // the result of the step before.
        &&AddK, &&AddKA, &&SubtractK, &&SubtractKA, &&KSubtract, &&KSubtractB, &&MultiplyK, &&MultiplyKA,
        &&DivideK, &&DivideKA, &&KDivide, &&KDivideB,
        // Reads an unknown from its double.
        &&Load,
    };
    if (addresses) {
        *addresses = kCode;
        return {};
    }
    double* const r = m_registerFile;
    // The result of the step before, held in a register of the processor: a step that reads
    // it from there does not wait for the register file to give back what was just written.
    double acc = 0;
    // Every value that could leave the finite numbers (an unknown, the result of arithmetic,
    // a power or a function) adds x - x here as it is made: 0 for a finite x, NaN for any
    // other. The constants are finite, and the other steps give finite results from finite
    // operands. A register of the processor holds the sum; a step that calls a function
    // keeps it in memory meanwhile (no register of the processor outlives a call, and
    // without this the compiler would keep the sum in memory all the time).
    double check = 0;
    volatile double savedCheck = 0;
    const Step* s = m_stepCode;
#define RIR_NEXT goto* (++s)->code
#define RIR_R(k) r[s->k]
    // A step's result that stays finite with finite operands, one that may leave the finite
    // numbers, and one made by a function.
#define RIR_SET(VALUE)                                                                                                \
    {                                                                                                                \
        acc = VALUE;                                                                                                 \
        RIR_R(dst) = acc;                                                                                            \
    }
#define RIR_CHECKED(VALUE)                                                                                            \
    {                                                                                                                \
        acc = VALUE;                                                                                                 \
        RIR_R(dst) = acc;                                                                                            \
        check += acc - acc;                                                                                          \
    }
#define RIR_CALLED(VALUE)                                                                                             \
    {                                                                                                                \
        savedCheck = check;                                                                                          \
        acc = VALUE;                                                                                                 \
        check = savedCheck;                                                                                          \
        RIR_R(dst) = acc;                                                                                            \
        check += acc - acc;                                                                                          \
    }
    // A two-operand step in three forms: both operands from registers, or the first or the
    // second one the result of the step before. SET: RIR_SET or RIR_CHECKED.
#define RIR_BINARY(NAME, SET, F)                                                                                      \
    NAME : SET(F(RIR_R(a), RIR_R(b))) RIR_NEXT;                                                                      \
    NAME##A : SET(F(acc, RIR_R(b))) RIR_NEXT;                                                                        \
    NAME##B : SET(F(RIR_R(a), acc)) RIR_NEXT;
    // Arithmetic with the step's constant k: x op k in two forms (x a register, or the
    // result of the step before) and, unless the operation commutes, k op x in two forms.
#define RIR_WITH_CONSTANT(NAME, F)                                                                                    \
    NAME##K : RIR_CHECKED(F(RIR_R(a), s->k)) RIR_NEXT;                                                               \
    NAME##KA : RIR_CHECKED(F(acc, s->k)) RIR_NEXT;
#define RIR_CONSTANT_FIRST(NAME, F)                                                                                   \
    K##NAME : RIR_CHECKED(F(s->k, RIR_R(b))) RIR_NEXT;                                                               \
    K##NAME##B : RIR_CHECKED(F(s->k, acc)) RIR_NEXT;
#define RIR_ADD(X, Y) ((X) + (Y))
#define RIR_SUBTRACT(X, Y) ((X) - (Y))
#define RIR_MULTIPLY(X, Y) ((X) * (Y))
#define RIR_DIVIDE(X, Y) ((X) / (Y))
#define RIR_AND(X, Y) (((X) != 0 && (Y) != 0) ? 1.0 : 0.0)
#define RIR_OR(X, Y) (((X) != 0 || (Y) != 0) ? 1.0 : 0.0)
    goto* s->code;
    RIR_BINARY(Add, RIR_CHECKED, RIR_ADD)
    RIR_BINARY(Subtract, RIR_CHECKED, RIR_SUBTRACT)
    RIR_BINARY(Multiply, RIR_CHECKED, RIR_MULTIPLY)
    RIR_BINARY(Divide, RIR_CHECKED, RIR_DIVIDE)
    RIR_BINARY(And, RIR_SET, RIR_AND)
    RIR_BINARY(Or, RIR_SET, RIR_OR)
    RIR_WITH_CONSTANT(Add, RIR_ADD)
    RIR_WITH_CONSTANT(Subtract, RIR_SUBTRACT)
    RIR_WITH_CONSTANT(Multiply, RIR_MULTIPLY)
    RIR_WITH_CONSTANT(Divide, RIR_DIVIDE)
    RIR_CONSTANT_FIRST(Subtract, RIR_SUBTRACT)
    RIR_CONSTANT_FIRST(Divide, RIR_DIVIDE)
Load:
    RIR_CHECKED(*s->slot)
    RIR_NEXT;
Square: {
    // A square of a base within 1e-9 of zero is left to the value rules.
    const double a = RIR_R(a);
    if (!(std::fabs(a) > 1e-9))
        return {};
    RIR_CHECKED(a * a)
    RIR_NEXT;
}
SquareA:
    if (!(std::fabs(acc) > 1e-9))
        return {};
    RIR_CHECKED(acc * acc)
    RIR_NEXT;
Power:
    RIR_CALLED(uncheckedPower(RIR_R(a), RIR_R(b)))
    RIR_NEXT;
Negate:
    RIR_SET(-RIR_R(a))
    RIR_NEXT;
NegateA:
    RIR_SET(-acc)
    RIR_NEXT;
Not:
    RIR_SET(RIR_R(a) != 0 ? 0.0 : 1.0)
    RIR_NEXT;
Greater: {
    const double a = RIR_R(a), b = RIR_R(b);
    RIR_SET(a > b && !nearlyEqual(a, b, s->k) ? 1.0 : 0.0)
    RIR_NEXT;
}
GreaterEq: {
    const double a = RIR_R(a), b = RIR_R(b);
    RIR_SET(a > b || nearlyEqual(a, b, s->k) ? 1.0 : 0.0)
    RIR_NEXT;
}
Less: {
    const double a = RIR_R(a), b = RIR_R(b);
    RIR_SET(a < b && !nearlyEqual(a, b, s->k) ? 1.0 : 0.0)
    RIR_NEXT;
}
LessEq: {
    const double a = RIR_R(a), b = RIR_R(b);
    RIR_SET(a < b || nearlyEqual(a, b, s->k) ? 1.0 : 0.0)
    RIR_NEXT;
}
Equal:
    RIR_SET(nearlyEqual(RIR_R(a), RIR_R(b), s->k) ? 1.0 : 0.0)
    RIR_NEXT;
NotEqual:
    RIR_SET(nearlyEqual(RIR_R(a), RIR_R(b), s->k) ? 0.0 : 1.0)
    RIR_NEXT;
EqualBool:
    RIR_SET(RIR_R(a) == RIR_R(b) ? 1.0 : 0.0)
    RIR_NEXT;
NotEqualBool:
    RIR_SET(RIR_R(a) == RIR_R(b) ? 0.0 : 1.0)
    RIR_NEXT;
Function: {
    double x;
    bool done;
    savedCheck = check;
    try {
        done = TTDXExprFunction::RealFunction(s->arg, RIR_R(a), x);
    } catch (...) {
        // The tree meets the error again and raises it.
        done = false;
    }
    check = savedCheck;
    if (!done)
        return {};
    RIR_CHECKED(x)
    RIR_NEXT;
}
SquareRoot:
    RIR_CHECKED(uncheckedSqrt(RIR_R(a)))
    RIR_NEXT;
SquareRootA:
    RIR_CHECKED(uncheckedSqrt(acc))
    RIR_NEXT;
Absolute:
    RIR_SET(std::fabs(RIR_R(a)))
    RIR_NEXT;
AbsoluteA:
    RIR_SET(std::fabs(acc))
    RIR_NEXT;
Exponential:
    RIR_CALLED(std::exp(RIR_R(a)))
    RIR_NEXT;
NaturalLog: {
    const double a = RIR_R(a);
    if (!(a > 0))
        return {};
    RIR_CALLED(std::log(a))
    RIR_NEXT;
}
MinMax: {
    const std::uint16_t* args = m_regArgs.data() + s->a;
    const std::uint8_t* formatted = m_regArgFormatted.data() + s->a;
    double best = r[args[0]];
    bool bestFormatted = formatted[0];
    for (int i = 1; i < s->b; ++i) {
        const double v = r[args[i]];
        const bool equal = nearlyEqual(v, best, equalityTolerance(formatted[i] || bestFormatted));
        if (!equal && (s->arg ? v > best : v < best)) {
            best = v;
            bestFormatted = formatted[i];
        }
    }
    RIR_SET(best)
    RIR_NEXT;
}
IfThen:
    RIR_SET(RIR_R(a) != 0 ? RIR_R(b) : RIR_R(c))
    RIR_NEXT;
Stop:
    // A value that left the finite numbers (the constants are finite): the tree evaluates
    // itself, raising the error it meets or giving the same value.
    if (check != 0)
        return {};
    ExprFastResult result;
    result.value = r[m_result];
    result.isBool = m_resultBool;
    result.done = true;
    return result;
#undef RIR_OR
#undef RIR_AND
#undef RIR_DIVIDE
#undef RIR_MULTIPLY
#undef RIR_SUBTRACT
#undef RIR_ADD
#undef RIR_CONSTANT_FIRST
#undef RIR_WITH_CONSTANT
#undef RIR_BINARY
#undef RIR_CALLED
#undef RIR_CHECKED
#undef RIR_SET
#undef RIR_R
#undef RIR_NEXT
}

// The threaded form of register instructions, ending in a stop.
std::vector<ExprFastProgram::Step> ExprFastProgram::threadSteps(const std::vector<RegInstruction>& code) const
{
    // The order of the code addresses runSteps hands out.
    enum Code {
        cAdd, cSubtract, cMultiply, cDivide, cSquare, cPower, cNegate, cNot, cAnd, cOr, cGreater, cGreaterEq, cLess,
        cLessEq, cEqual, cNotEqual, cEqualBool, cNotEqualBool, cFunction, cSquareRoot, cAbsolute, cExponential,
        cNaturalLog, cMinMax, cIfThen, cStop, cAddA, cAddB, cSubtractA, cSubtractB, cMultiplyA, cMultiplyB, cDivideA,
        cDivideB, cAndA, cAndB, cOrA, cOrB, cSquareA, cSquareRootA, cNegateA, cAbsoluteA, cAddK, cAddKA, cSubtractK,
        cSubtractKA, cKSubtract, cKSubtractB, cMultiplyK, cMultiplyKA, cDivideK, cDivideKA, cKDivide, cKDivideB, cLoad,
    };
    // The forms with a constant: x op k, the same with x the result of the step before, k op
    // x and the same again (-1: the operation commutes, x op k serves).
    struct ConstantForms {
        Code k, kFromPrevious;
        int first, firstFromPrevious;
    };
    const auto withConstant = [](Code c, ConstantForms& out) {
        switch (c) {
        case cAdd: out = {cAddK, cAddKA, -1, -1}; return true;
        case cSubtract: out = {cSubtractK, cSubtractKA, cKSubtract, cKSubtractB}; return true;
        case cMultiply: out = {cMultiplyK, cMultiplyKA, -1, -1}; return true;
        case cDivide: out = {cDivideK, cDivideKA, cKDivide, cKDivideB}; return true;
        default: return false;
        }
    };
    const std::size_t constants = m_constants.size();
    const auto isConstant = [&](std::uint16_t reg) { return reg < constants; };
    // Each unknown is read into its register by a step of its own, right before the first
    // step that reads it (reading it has no effects, and its double does not change while
    // the program runs), so that this step can take it from the step before.
    std::vector<bool> loaded(m_slots.size(), false);
    // The form of a step that takes an operand from the result of the step before: the
    // first operand for the A form, the second for the B form (none: -1).
    const auto fromPrevious = [](Code c) -> std::pair<int, int> {
        switch (c) {
        case cAdd: return {cAddA, cAddB};
        case cSubtract: return {cSubtractA, cSubtractB};
        case cMultiply: return {cMultiplyA, cMultiplyB};
        case cDivide: return {cDivideA, cDivideB};
        case cAnd: return {cAndA, cAndB};
        case cOr: return {cOrA, cOrB};
        case cSquare: return {cSquareA, -1};
        case cSquareRoot: return {cSquareRootA, -1};
        case cNegate: return {cNegateA, -1};
        case cAbsolute: return {cAbsoluteA, -1};
        default: return {-1, -1};
        }
    };
    const void* const* addresses = nullptr;
    runRegisters(&addresses);
    std::vector<Step> steps;
    steps.reserve(code.size() + 1);
    int previous = -1; // the register the step before wrote
    const auto load = [&](std::uint16_t reg) {
        if (reg < constants || reg >= constants + m_slots.size() || loaded[reg - constants])
            return;
        loaded[reg - constants] = true;
        Step s;
        s.code = addresses[cLoad];
        s.slot = m_slots[reg - constants];
        s.dst = reg;
        steps.push_back(s);
        previous = reg;
    };
    for (const RegInstruction& ins : code) {
        if (ins.op == RegOp::MinMax) {
            for (int i = 0; i < ins.b; ++i)
                load(m_regArgs[std::size_t(ins.a) + std::size_t(i)]);
        } else {
            load(ins.a);
            load(ins.b);
            load(ins.c);
        }
        Step s;
        s.dst = ins.dst;
        s.a = ins.a;
        s.b = ins.b;
        s.c = ins.c;
        s.arg = ins.arg;
        Code c = cStop;
        switch (ins.op) {
        case RegOp::Add: c = cAdd; break;
        case RegOp::Subtract: c = cSubtract; break;
        case RegOp::Multiply: c = cMultiply; break;
        case RegOp::Divide: c = cDivide; break;
        case RegOp::Square: c = cSquare; break;
        case RegOp::Power: c = cPower; break;
        case RegOp::Negate: c = cNegate; break;
        case RegOp::Not: c = cNot; break;
        case RegOp::And: c = cAnd; break;
        case RegOp::Or: c = cOr; break;
        case RegOp::Compare:
            s.k = equalityTolerance(ins.flag);
            switch (ins.arg) {
            case TTDXExprRelational::opGT: c = cGreater; break;
            case TTDXExprRelational::opGE: c = cGreaterEq; break;
            case TTDXExprRelational::opLT: c = cLess; break;
            case TTDXExprRelational::opLE: c = cLessEq; break;
            case TTDXExprRelational::opEQ: c = cEqual; break;
            default: c = cNotEqual; break;
            }
            break;
        case RegOp::CompareBool: c = ins.arg == TTDXExprRelational::opEQ ? cEqualBool : cNotEqualBool; break;
        case RegOp::Function: c = cFunction; break;
        case RegOp::SquareRoot: c = cSquareRoot; break;
        case RegOp::Absolute: c = cAbsolute; break;
        case RegOp::Exponential: c = cExponential; break;
        case RegOp::NaturalLog: c = cNaturalLog; break;
        case RegOp::MinMax: c = cMinMax; break;
        case RegOp::IfThen: c = cIfThen; break;
        }
        const auto [formA, formB] = fromPrevious(c);
        ConstantForms forms;
        if (withConstant(c, forms) && isConstant(ins.b)) {
            s.k = m_constants[ins.b];
            c = ins.a == previous ? forms.kFromPrevious : forms.k;
        } else if (withConstant(c, forms) && isConstant(ins.a)) {
            s.k = m_constants[ins.a];
            if (forms.first < 0) {
                // k op x is x op k.
                s.a = ins.b;
                c = ins.b == previous ? forms.kFromPrevious : forms.k;
            } else {
                c = Code(ins.b == previous ? forms.firstFromPrevious : forms.first);
            }
        } else if (formA >= 0 && ins.a == previous) {
            c = Code(formA);
        } else if (formB >= 0 && ins.b == previous) {
            c = Code(formB);
        }
        previous = ins.dst;
        s.code = addresses[c];
        steps.push_back(s);
    }
    Step stop;
    stop.code = addresses[cStop];
    steps.push_back(stop);
    return steps;
}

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
                d[j] = std::fabs(a[j]) > 1e-9 ? a[j] * a[j] : kNotANumber;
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
            for (int j = 0; j < W; ++j) {
                double best = r[std::size_t(args[0]) * W + j];
                bool bestFormatted = formatted[0];
                for (int i = 1; i < ins.b; ++i) {
                    const double v = r[std::size_t(args[i]) * W + j];
                    const bool equal = nearlyEqual(v, best, equalityTolerance(formatted[i] || bestFormatted));
                    if (!equal && (ins.arg ? v > best : v < best)) {
                        best = v;
                        bestFormatted = formatted[i];
                    }
                }
                d[j] = best;
            }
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

// The stack of numbers `v` and of their kinds `k`; `n` is the number of entries. Every
// instruction takes its operands (from the stack, the instruction or a symbolic unknown) and
// leaves its result on top.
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
    int n = 0;
    // Reads an operand that is not on the stack.
#define RIR_FETCH(OPERAND, X, KX)                                                                                     \
    if ((OPERAND).source == Source::Slot) {                                                                          \
        X = *(OPERAND).slot;                                                                                         \
        KX = kDouble;                                                                                                \
    } else if ((OPERAND).source == Source::Constant) {                                                               \
        X = (OPERAND).number;                                                                                        \
        KX = (OPERAND).kind;                                                                                         \
    } else if (!askSymbol((OPERAND).symbol, X, KX)) {                                                                \
        return false;                                                                                                \
    }
    // Both operands of a binary instruction; the stack ones are popped.
#define RIR_OPERANDS                                                                                                  \
    double a, b;                                                                                                     \
    Tag ka, kb;                                                                                                      \
    if (ins.y.source == Source::Stack) {                                                                             \
        --n;                                                                                                         \
        b = v[n];                                                                                                    \
        kb = k[n];                                                                                                   \
        if (ins.x.source == Source::Stack) {                                                                         \
            --n;                                                                                                     \
            a = v[n];                                                                                                \
            ka = k[n];                                                                                               \
        } else {                                                                                                     \
            RIR_FETCH(ins.x, a, ka)                                                                                  \
        }                                                                                                            \
    } else {                                                                                                         \
        if (ins.x.source == Source::Stack) {                                                                         \
            --n;                                                                                                     \
            a = v[n];                                                                                                \
            ka = k[n];                                                                                               \
        } else {                                                                                                     \
            RIR_FETCH(ins.x, a, ka)                                                                                  \
        }                                                                                                            \
        RIR_FETCH(ins.y, b, kb)                                                                                      \
    }
    // The single operand of a one-operand instruction.
#define RIR_OPERAND                                                                                                   \
    double a;                                                                                                        \
    Tag ka;                                                                                                          \
    if (ins.x.source == Source::Stack) {                                                                             \
        --n;                                                                                                         \
        a = v[n];                                                                                                    \
        ka = k[n];                                                                                                   \
    } else {                                                                                                         \
        RIR_FETCH(ins.x, a, ka)                                                                                      \
    }
    // An arithmetic instruction: both operands numbers, the result a double.
#define RIR_ARITH(OP, COMPUTE)                                                                                        \
    case Op::OP: {                                                                                                   \
        RIR_OPERANDS                                                                                                 \
        if (ka == kBool || kb == kBool)                                                                              \
            return false;                                                                                            \
        double r;                                                                                                    \
        COMPUTE;                                                                                                     \
        mark += r - r;                                                                                               \
        v[n] = r;                                                                                                    \
        k[n++] = kDouble;                                                                                            \
        break;                                                                                                       \
    }

    for (const Instruction& ins : m_code) {
        switch (ins.op) {
        case Op::Push: {
            RIR_FETCH(ins.x, v[n], k[n])
            ++n;
            break;
        }
            RIR_ARITH(Add, r = a + b)
            RIR_ARITH(Subtract, r = a - b)
            RIR_ARITH(Multiply, r = a * b)
            RIR_ARITH(Divide, r = a / b)
            RIR_ARITH(Power, if (!realPower(a, b, r)) return false)
        case Op::Negate: {
            RIR_OPERAND
            if (ka == kBool)
                return false;
            v[n] = -a;
            k[n++] = kDouble;
            break;
        }
        case Op::Not: {
            RIR_OPERAND
            if (ka != kBool)
                return false;
            v[n] = a != 0 ? 0 : 1;
            k[n++] = kBool;
            break;
        }
        case Op::And:
        case Op::Or: {
            RIR_OPERANDS
            if (ka != kBool || kb != kBool)
                return false;
            const bool x = a != 0, y = b != 0;
            v[n] = (ins.op == Op::And ? (x && y) : (x || y)) ? 1 : 0;
            k[n++] = kBool;
            break;
        }
        case Op::Compare: {
            RIR_OPERANDS
            bool r;
            if (ka != kBool && kb != kBool) {
                const bool equal = (ka == kFormatted || kb == kFormatted) ? sameFormatted(a, b) : sameDouble(a, b);
                switch (ins.arg) {
                case TTDXExprRelational::opGT:
                    r = !equal && a > b;
                    break;
                case TTDXExprRelational::opGE:
                    r = equal || a > b;
                    break;
                case TTDXExprRelational::opLT:
                    r = !equal && a < b;
                    break;
                case TTDXExprRelational::opLE:
                    r = equal || a < b;
                    break;
                case TTDXExprRelational::opEQ:
                    r = equal;
                    break;
                default:
                    r = !equal;
                    break;
                }
            } else if (ka == kBool && kb == kBool
                       && (ins.arg == TTDXExprRelational::opEQ || ins.arg == TTDXExprRelational::opNE)) {
                r = (a == b) == (ins.arg == TTDXExprRelational::opEQ);
            } else {
                return false;
            }
            v[n] = r ? 1.0 : 0.0;
            k[n++] = kBool;
            break;
        }
        case Op::Function: {
            RIR_OPERAND
            double r;
            if (ka == kBool || !TTDXExprFunction::RealFunction(ins.arg, a, r))
                return false;
            v[n] = r;
            k[n++] = kDouble;
            break;
        }
        case Op::MinMax: {
            const int first = n - ins.count;
            int best = first;
            for (int i = first; i < n; ++i)
                if (k[i] == kBool)
                    return false;
            for (int i = first + 1; i < n; ++i) {
                const bool equal = (k[i] == kFormatted || k[best] == kFormatted) ? sameFormatted(v[i], v[best])
                                                                                 : sameDouble(v[i], v[best]);
                if (!equal && (ins.arg ? v[i] > v[best] : v[i] < v[best]))
                    best = i;
            }
            v[first] = v[best];
            k[first] = k[best];
            n = first + 1;
            break;
        }
        case Op::IfThen: {
            n -= 2;
            const int pick = v[n - 1] != 0 ? n : n + 1;
            v[n - 1] = v[pick];
            k[n - 1] = k[pick];
            break;
        }
        }
    }
#undef RIR_ARITH
#undef RIR_OPERAND
#undef RIR_OPERANDS
#undef RIR_FETCH
    if (k[0] == kFormatted)
        return false;
    out.value = v[0];
    out.isBool = k[0] == kBool;
    return true;
}

namespace {

// The FillArray node that `node` carries element by element through arithmetic and real
// functions of one argument, or none. The search goes no deeper than `depth` links.
const TTDXExpr* elementwiseSource(const TTDXExpr& node, int depth)
{
    if (depth > 64)
        return nullptr;
    if (node.isKind(ExprKind::Function)) {
        const auto& f = static_cast<const TTDXExprFunction&>(node);
        if (f.code() == TTDXExprFunction::fnFillArray)
            return &node;
        if (f.argumentCount() == 1 && TTDXExprFunction::HasRealFunction(f.code()))
            return elementwiseSource(*f.argument(0), depth + 1);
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
        if (const TTDXExpr* s = elementwiseSource(*b.left(), depth + 1))
            return s;
        return elementwiseSource(*b.right(), depth + 1);
    }
    return nullptr;
}

} // namespace

std::unique_ptr<ExprFastArrayProgram> ExprFastArrayProgram::Compile(const TTDXExpr& root)
{
    const TTDXExpr* source = elementwiseSource(root, 0);
    if (!source || source == &root || static_cast<const TTDXExprFunction*>(source)->argumentCount() < 2)
        return nullptr;
    auto program = std::make_unique<ExprFastArrayProgram>();
    program->m_source = source;
    // Only the register form: it reads nothing but constants, doubles and the element, so
    // running it once per element does what the tree does once per operation.
    program->m_program = ExprFastProgram::Compile(root, source, &program->m_element);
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
        m_lanes.assign(std::size_t(p.m_fileSize) * W, 0.0);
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
            if (!allFinite(r + constants * W, (p.m_fileSize - int(constants)) * W))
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

void ExprFastCache::rebuild(const TTDXExpr& node) const
{
    m_generation = exprTreeGeneration();
    if (!exprFastPathEnabled()) {
        m_program = nullptr;
        m_array = nullptr;
        return;
    }
    m_program = ExprFastProgram::Compile(node);
    m_array = m_program ? nullptr : ExprFastArrayProgram::Compile(node);
}

} // namespace rir
