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

namespace rir {

namespace detail {
std::atomic<std::uint64_t> exprGeneration{0};
std::atomic<bool> exprFastPathOn{true};
} // namespace detail

namespace {

enum SlotKind : std::uint8_t { kDouble = 0, kFormatted = 1, kBool = 2 };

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
inline bool askSymbol(const TTDXExprSymbolicVar* s, double& x, std::uint8_t& kind)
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

std::unique_ptr<ExprFastProgram> ExprFastProgram::Compile(const TTDXExpr& root)
{
    auto program = std::make_unique<ExprFastProgram>();
    if (!program->compile(root, 0))
        return nullptr;
    return program;
}

bool ExprFastProgram::Run(ExprFastResult& out) const
{
    // Arithmetic runs unchecked; every result adds r - r to `mark`, which is 0 for a
    // finite result and NaN for an infinite or undefined one, so one test at the end tells
    // whether any result left the finite numbers.
    double mark = 0;
    bool done;
    try {
        if (m_maxStack <= 32) {
            double v[32];
            std::uint8_t k[32];
            done = run(v, k, mark, out);
        } else {
            const std::size_t size = std::size_t(m_maxStack);
            std::vector<double> v(size, 0.0);
            std::vector<std::uint8_t> k(size, 0);
            done = run(v.data(), k.data(), mark, out);
        }
    } catch (...) {
        // An error after an unchecked operation had gone wrong may not be the one the tree
        // meets first: the tree tells.
        if (mark != 0)
            return false;
        throw;
    }
    // A result that was infinite or undefined (a division by zero, an overflow, an invalid
    // operation, or an infinite unknown carried along): the tree evaluates itself, raising
    // the error it meets or giving the same value.
    return done && mark == 0;
}

// The stack of numbers `v` and of their kinds `k`; `n` is the number of entries. Every
// instruction takes its operands (from the stack, the instruction or a symbolic unknown) and
// leaves its result on top.
bool ExprFastProgram::run(double* v, std::uint8_t* k, double& mark, ExprFastResult& out) const
{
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
    std::uint8_t ka, kb;                                                                                             \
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
    std::uint8_t ka;                                                                                                 \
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

void ExprFastCache::rebuild(const TTDXExpr& node) const
{
    m_program = ExprFastProgram::Compile(node);
    m_generation = exprTreeGeneration();
}

} // namespace rir
