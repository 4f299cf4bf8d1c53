#include "expr/ExprFastPath.h"

#include "expr/RIRExprBinary.h"
#include "expr/RIRExprFunction.h"
#include "expr/RIRExprLiteral.h"
#include "expr/RIRExprReference.h"
#include "expr/RIRExprRelational.h"
#include "platform/FloatChecks.h"

#include <atomic>
#include <cmath>

namespace rir {

namespace detail {
std::atomic<std::uint64_t> exprGeneration{0};
std::atomic<bool> exprFastPathOn{true};
} // namespace detail

namespace {

enum SlotKind : std::uint8_t { kDouble = 0, kFormatted = 1, kBool = 2 };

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

} // namespace

void ExprFastProgram::emit(const Instruction& ins, int stackEffect)
{
    m_code.push_back(ins);
    m_stack += stackEffect;
    m_maxStack = std::max(m_maxStack, m_stack);
}

// A literal number operand is folded into its operator's instruction.
static bool literalNumber(const TTDXExpr& node, double& number, std::uint8_t& kind)
{
    if (!node.isKind(ExprKind::Literal))
        return false;
    const Value& v = static_cast<const TTDXExprLiteral&>(node).value();
    if (v.kind() != ValueKind::Double && v.kind() != ValueKind::Formatted)
        return false;
    number = v.doubleValue();
    kind = v.kind() == ValueKind::Formatted ? kFormatted : kDouble;
    return true;
}

bool ExprFastProgram::compileOperands(const TTDXExpr& left, const TTDXExpr& right, Instruction& ins, int depth)
{
    if (literalNumber(right, ins.number, ins.kind)) {
        ins.operand = 1;
        if (!compile(left, depth + 1))
            return false;
        emit(ins, 0);
        return true;
    }
    if (literalNumber(left, ins.number, ins.kind)) {
        ins.operand = 2;
        if (!compile(right, depth + 1))
            return false;
        emit(ins, 0);
        return true;
    }
    if (!compile(left, depth + 1) || !compile(right, depth + 1))
        return false;
    emit(ins, -1);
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
        if (v.kind() == ValueKind::Double || v.kind() == ValueKind::Formatted) {
            ins.op = Op::PushNumber;
            ins.kind = v.kind() == ValueKind::Formatted ? kFormatted : kDouble;
            ins.number = v.doubleValue();
        } else if (v.kind() == ValueKind::Boolean) {
            ins.op = Op::PushBool;
            ins.number = v.boolValue() ? 1 : 0;
        } else {
            return false;
        }
        emit(ins, 1);
        return true;
    }
    case ExprKind::SymbolicVar: {
        const auto* sym = dynamic_cast<const TTDXExprSymbolicVar*>(&node);
        if (!sym)
            return false;
        Instruction ins;
        ins.op = Op::PushSymbol;
        ins.symbol = sym;
        emit(ins, 1);
        return true;
    }
    case ExprKind::Binary: {
        const auto& b = static_cast<const TTDXExprBinary&>(node);
        Instruction ins;
        switch (b.op()) {
        case TTDXExprBinary::opAdd:
            ins.op = Op::Add;
            break;
        case TTDXExprBinary::opSubtract:
            ins.op = Op::Subtract;
            break;
        case TTDXExprBinary::opMultiply:
            ins.op = Op::Multiply;
            break;
        case TTDXExprBinary::opDivide:
            ins.op = Op::Divide;
            break;
        case TTDXExprBinary::opPower:
            ins.op = Op::Power;
            break;
        case TTDXExprBinary::opAnd:
            ins.op = Op::And;
            break;
        case TTDXExprBinary::opOr:
            ins.op = Op::Or;
            break;
        default:
            return false;
        }
        if (ins.op == Op::And || ins.op == Op::Or) {
            if (!compile(*b.left(), depth + 1) || !compile(*b.right(), depth + 1))
                return false;
            emit(ins, -1);
            return true;
        }
        return compileOperands(*b.left(), *b.right(), ins, depth);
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
        if (!compile(*u.operand(), depth + 1))
            return false;
        emit(ins, 0);
        return true;
    }
    case ExprKind::Relational: {
        const auto& r = static_cast<const TTDXExprRelational&>(node);
        Instruction ins;
        if (r.op() == TTDXExprRelational::opEQ && r.equationFlag()) {
            ins.op = Op::Subtract;
        } else if (r.op() >= TTDXExprRelational::opGT && r.op() <= TTDXExprRelational::opNE
                   && r.left()->GetCompareMode() == 0) {
            ins.op = Op::Compare;
            ins.arg = std::int16_t(r.op());
        } else {
            return false;
        }
        return compileOperands(*r.left(), *r.right(), ins, depth);
    }
    case ExprKind::Function: {
        const auto& f = static_cast<const TTDXExprFunction&>(node);
        const int n = f.argumentCount();
        if (!supportedFunction(f.code(), n))
            return false;
        for (int i = 0; i < n; ++i)
            if (!compile(*f.argument(i), depth + 1))
                return false;
        Instruction ins;
        if (f.code() == TTDXExprFunction::fnMin || f.code() == TTDXExprFunction::fnMax) {
            ins.op = Op::MinMax;
            ins.arg = f.code() == TTDXExprFunction::fnMax ? 1 : 0;
            ins.count = n;
            emit(ins, 1 - n);
        } else if (f.code() == TTDXExprFunction::fnIfThen) {
            ins.op = Op::IfThen;
            emit(ins, -2);
        } else {
            ins.op = Op::Function;
            ins.arg = std::int16_t(f.code());
            emit(ins, 0);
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

// The two operands of a binary instruction; the top of the stack becomes the result's place.
static inline void operands(const ExprFastProgram::Instruction& ins, const double* v, const std::uint8_t* k, int& n,
                            double& a, std::uint8_t& ka, double& b, std::uint8_t& kb)
{
    switch (ins.operand) {
    case 1:
        a = v[n - 1];
        ka = k[n - 1];
        b = ins.number;
        kb = ins.kind;
        break;
    case 2:
        a = ins.number;
        ka = ins.kind;
        b = v[n - 1];
        kb = k[n - 1];
        break;
    default:
        --n;
        a = v[n - 1];
        ka = k[n - 1];
        b = v[n];
        kb = k[n];
        break;
    }
}

bool ExprFastProgram::Run(ExprFastResult& out) const
{
    if (m_maxStack <= 32) {
        double v[32];
        std::uint8_t k[32];
        return run(v, k, out);
    }
    const std::size_t size = std::size_t(m_maxStack);
    std::vector<double> v(size, 0.0);
    std::vector<std::uint8_t> k(size, 0);
    return run(v.data(), k.data(), out);
}

// The stack of numbers `v` and of their kinds `k`; `n` is the number of entries.
bool ExprFastProgram::run(double* v, std::uint8_t* k, ExprFastResult& out) const
{
    int n = 0;
    for (const Instruction& ins : m_code) {
        switch (ins.op) {
        case Op::PushNumber:
            v[n] = ins.number;
            k[n++] = ins.kind;
            break;
        case Op::PushBool:
            v[n] = ins.number;
            k[n++] = kBool;
            break;
        case Op::PushSymbol: {
            const TTDXExprSymbolicVar* s = ins.symbol;
            if (!s->OnSymbolicValue)
                return false;
            const Value value = s->OnSymbolicValue(const_cast<TTDXExprSymbolicVar*>(s), s->name());
            switch (value.kind()) {
            case ValueKind::Double:
                k[n] = kDouble;
                break;
            case ValueKind::Formatted:
                k[n] = kFormatted;
                break;
            case ValueKind::Boolean:
                v[n] = value.boolValue() ? 1.0 : 0.0;
                k[n++] = kBool;
                continue;
            default:
                return false;
            }
            v[n++] = value.doubleValue();
            break;
        }
        case Op::Add:
        case Op::Subtract:
        case Op::Multiply:
        case Op::Divide:
        case Op::Power: {
            double a, b;
            std::uint8_t ka, kb;
            operands(ins, v, k, n, a, ka, b, kb);
            if (ka == kBool || kb == kBool)
                return false;
            double r;
            switch (ins.op) {
            case Op::Add:
                r = fp::add(a, b);
                break;
            case Op::Subtract:
                r = fp::sub(a, b);
                break;
            case Op::Multiply:
                r = fp::mul(a, b);
                break;
            case Op::Divide:
                r = fp::div(a, b);
                break;
            default:
                if (!realPower(a, b, r))
                    return false;
                break;
            }
            v[n - 1] = r;
            k[n - 1] = kDouble;
            break;
        }
        case Op::Negate:
            if (k[n - 1] == kBool)
                return false;
            v[n - 1] = -v[n - 1];
            k[n - 1] = kDouble;
            break;
        case Op::Not:
            if (k[n - 1] != kBool)
                return false;
            v[n - 1] = v[n - 1] != 0 ? 0 : 1;
            break;
        case Op::And:
        case Op::Or: {
            --n;
            if (k[n - 1] != kBool || k[n] != kBool)
                return false;
            const bool x = v[n - 1] != 0, y = v[n] != 0;
            v[n - 1] = (ins.op == Op::And ? (x && y) : (x || y)) ? 1 : 0;
            break;
        }
        case Op::Compare: {
            double a, b;
            std::uint8_t ka, kb;
            operands(ins, v, k, n, a, ka, b, kb);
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
            v[n - 1] = r ? 1.0 : 0.0;
            k[n - 1] = kBool;
            break;
        }
        case Op::Function: {
            double r;
            if (k[n - 1] == kBool || !TTDXExprFunction::RealFunction(ins.arg, v[n - 1], r))
                return false;
            v[n - 1] = r;
            k[n - 1] = kDouble;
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
