// A compiled form of the numeric parts of an expression tree. A subtree made only of number
// and Boolean literals, symbolic unknowns, arithmetic, comparisons, logic and real-valued
// built-in functions is compiled once into a flat program over a small stack of numbers,
// which evaluates it without building intermediate values. Unknowns whose values live in
// doubles are read there directly. Arithmetic runs unchecked and is tested once at the end:
// a result that left the finite numbers (an invalid operation, a division by zero, an
// overflow) makes the program decline, and the tree's evaluation then raises the error. The program gives exactly the
// value and raises exactly the errors of the tree's own evaluation; whenever a value met at
// run time leaves that subset (an unknown holding a text or an array, a power with a complex
// result, a formatted number as the final result), it declines and the tree evaluates itself.
#pragma once

#include "expr/RIRExpr.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace rir {

class TTDXExprSymbolicVar;

// Every change of a tree's structure or of a literal's value counts here, so compiled
// programs of unchanged trees stay valid and the others are remade.
namespace detail {
extern std::atomic<std::uint64_t> exprGeneration;
extern std::atomic<bool> exprFastPathOn;
} // namespace detail

inline void noteExprTreeChanged()
{
    detail::exprGeneration.fetch_add(1, std::memory_order_relaxed);
}
inline std::uint64_t exprTreeGeneration()
{
    return detail::exprGeneration.load(std::memory_order_relaxed);
}

// Compiled programs are on by default; tests turn them off to compare with the trees' own
// evaluation.
inline void setExprFastPathEnabled(bool on)
{
    detail::exprFastPathOn.store(on, std::memory_order_relaxed);
}
inline bool exprFastPathEnabled()
{
    return detail::exprFastPathOn.load(std::memory_order_relaxed);
}

// The result of a program: a double or a Boolean.
struct ExprFastResult {
    double value = 0;
    bool isBool = false;
    Value toValue() const { return isBool ? Value::fromBool(value != 0) : Value(value); }
};

class ExprFastProgram {
public:
    // The program of a subtree, or none when some node lies outside the compiled subset.
    static std::unique_ptr<ExprFastProgram> Compile(const TTDXExpr& root);

    // Runs the program: true with the value; false when the tree must evaluate itself.
    bool Run(ExprFastResult& out) const;

    enum class Op : std::uint8_t {
        Push,
        Add,
        Subtract,
        Multiply,
        Divide,
        Power,
        Negate,
        Not,
        And,
        Or,
        Compare,
        Function,
        MinMax,
        IfThen,
    };
    // Where an operand comes from: the stack (the value of the subtree before), a literal
    // number folded into the instruction, a symbolic unknown asked at the instruction, or
    // the double where an unknown's value lives (bound when the program is compiled).
    enum class Source : std::uint8_t { Stack, Constant, Symbol, Slot };
    struct Operand {
        Source source = Source::Stack;
        std::uint8_t kind = 0; // constants: 1 for a formatted number
        double number = 0;
        const TTDXExprSymbolicVar* symbol = nullptr;
        const double* slot = nullptr;
    };
    struct Instruction {
        Op op;
        std::int16_t arg = 0;   // Compare: operator; Function: code; MinMax: 1 for max
        std::int32_t count = 0; // MinMax: arguments
        Operand x, y;           // the operands (x alone for one-operand instructions)
    };

private:
    std::vector<Instruction> m_code;
    int m_maxStack = 0;
    int m_stack = 0;

    bool compile(const TTDXExpr& node, int depth);
    bool leafOperand(const TTDXExpr& node, Operand& out) const;
    bool compileOperand(const TTDXExpr& node, Operand& out, int depth);
    bool compileBinary(Op op, std::int16_t arg, const TTDXExpr& left, const TTDXExpr& right, int depth);
    bool run(double* v, std::uint8_t* k, double& mark, ExprFastResult& out) const;
    void emit(const Instruction& ins, int stackEffect);
};

// The compiled program of one node, made on first use and remade when any tree changed.
class ExprFastCache {
public:
    // True with the value when the node's program could evaluate it.
    bool Evaluate(const TTDXExpr& node, ExprFastResult& out) const
    {
        if (m_generation != exprTreeGeneration())
            rebuild(node);
        return m_program && exprFastPathEnabled() && m_program->Run(out);
    }

private:
    void rebuild(const TTDXExpr& node) const;
    mutable std::unique_ptr<ExprFastProgram> m_program;
    mutable std::uint64_t m_generation = ~std::uint64_t(0);
};

} // namespace rir
