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
//
// A program is remade when a node it was compiled from changes: those nodes share their
// tree's count of changes (ExprChangeCount), so a change to one tree leaves the programs of
// every other tree as they are.
#pragma once

#include "expr/RIRExpr.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace rir {

class TTDXExprSymbolicVar;

namespace detail {
extern std::atomic<bool> exprFastPathOn;
} // namespace detail

// The count that ticks whenever compiled programs are switched on or off: the count of every
// tree with programs follows it.
const ExprChanges& exprFastPathSwitchCount();

// Compiled programs are on by default; tests turn them off to compare with the trees' own
// evaluation. Programs are remade (or dropped) at the switch.
void setExprFastPathEnabled(bool on);
inline bool exprFastPathEnabled()
{
    return detail::exprFastPathOn.load(std::memory_order_relaxed);
}

// The result of a program: a double or a Boolean, unless the program declined (small
// enough to come back in the processor's registers).
struct ExprFastResult {
    double value = 0;
    bool isBool = false;
    bool done = false;
    Value toValue() const { return isBool ? Value::fromBool(value != 0) : Value(value); }
};

// A program may not run twice at once: its register file (and the lanes of an array
// program) is memory of the program's own, written by every run. It runs on the thread of
// its tree, and a run calls nothing that could run the same program again (a function of
// the value rules is no expression), so no two runs meet.
class ExprFastProgram {
public:
    ExprFastProgram() = default;
    // The program points into its own registers and steps.
    ExprFastProgram(const ExprFastProgram&) = delete;
    ExprFastProgram& operator=(const ExprFastProgram&) = delete;

    // The program of a subtree, or none when some node lies outside the compiled subset.
    // With `element`, that node of the subtree is read from the double at `elementSlot`.
    // Every node the compilation looks at counts its changes in `changes` (when given).
    static std::unique_ptr<ExprFastProgram> Compile(const TTDXExpr& root, const ExprChanges& changes = {},
                                                    const TTDXExpr* element = nullptr,
                                                    const double* elementSlot = nullptr);

    // Runs the program: the value, or declined when the tree must evaluate itself. Not
    // reentrant (see the class).
    ExprFastResult Run() const { return m_typed ? runSteps() : runStack(); }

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
    // The kind of a number on the stack (a type of its own, so that writing one cannot
    // alias the numbers or the program).
    // kNumber: a double or a formatted number, known only at run time (register form).
    enum Tag : std::uint8_t { kDouble = 0, kFormatted = 1, kBool = 2, kNumber = 3 };
    struct Operand {
        Source source = Source::Stack;
        Tag kind = kDouble; // constants: a formatted number or a Boolean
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

    // The register form of a program whose every value has a kind known when it is
    // compiled (no unknown asked through its value hook, no choice between kinds, except a
    // number that is a double or a formatted number as min and max pick it, used only by
    // arithmetic): each instruction reads registers and writes one, without kinds or a
    // stack. Registers hold the constants, the unknowns read from their doubles, and the
    // results, each result in a register of its own. Arithmetic runs unchecked; a sum kept
    // along the run (one value) or one pass over the registers at the end (arrays) tells
    // whether any value left the finite numbers (an invalid operation, a division by zero,
    // an overflow, or an unknown that is not finite), and then the program declines.
    enum class RegOp : std::uint8_t {
        Add,
        Subtract,
        Multiply,
        Divide,
        Square,
        Power,
        Negate,
        Not,
        And,
        Or,
        Compare,          // arg: the relation; flag: a formatted number among them
        CompareBool,      // arg: = or <>
        Function,         // arg: the function code
        SquareRoot,       // the commonest functions inline
        Absolute,
        Exponential,
        NaturalLog,
        MinMax,           // arg: 1 for max; a, b: first and count in m_regArgs
        IfThen,           // a: condition; b, c: the two values
    };
    struct RegInstruction {
        RegOp op;
        std::uint8_t flag = 0;
        std::int16_t arg = 0;
        std::uint16_t dst = 0, a = 0, b = 0, c = 0;
    };
    // An instruction of the one-value form: the address of the code that runs it, then the
    // addresses of its operands and its registers (threaded code: each instruction jumps to
    // the next one's code). An operand that is an unknown is read straight from its double.
    // Besides the register instructions there are forms that take an operand from the step
    // before (held in a register of the processor) and forms that hold a constant operand in
    // the step.
    struct Step {
        const void* code = nullptr;
        union {
            double k = 0;      // comparisons: the relative tolerance of equality; arithmetic: a constant
            const double* pc;  // IfThen: the third operand
        };
        const double* pa = nullptr; // the first and second operands (a register or an unknown's double)
        const double* pb = nullptr;
        std::uint16_t dst = 0;
        std::uint16_t a = 0, b = 0; // MinMax: the first of its arguments and their count
        std::int16_t arg = 0;
    };
    static constexpr int MaxRegisters = 64;

private:
    std::vector<Instruction> m_code;
    int m_maxStack = 0;
    int m_stack = 0;

    // The register form, when the program has one.
    bool m_typed = false;
    std::vector<RegInstruction> m_regCode;
    std::vector<Step> m_steps;                  // the same, threaded, ending in a stop
    std::vector<double> m_constants;            // the first registers
    // The values of the registers, the constants already in place: written by every run,
    // which is why a program may not run twice at once.
    mutable std::vector<double> m_registerFile;
    std::vector<const double*> m_slots;         // the registers after them
    std::vector<std::uint16_t> m_regArgs;       // argument registers of MinMax
    std::vector<std::uint8_t> m_regArgFormatted; // and whether each holds a formatted number
    std::vector<const double*> m_regArgAddresses; // where the steps read them (unknowns from their doubles)
    std::uint16_t m_result = 0;
    bool m_resultBool = false;
    int m_registersInUse = 0;                   // the file has an even number
    int m_registerFileSize = 0;
    // The same at hand for the one-value form: the register file and the first step.
    double* m_registerFileData = nullptr;
    const Step* m_firstStep = nullptr;
    // The unknowns tested by a step before the others (and read into their registers): those
    // whose value no step tests (a step that gives a value that may leave the finite numbers
    // tests it, and so do comparisons, min and max; an unknown that only, say, a divisor
    // reads is tested here).
    struct UnknownRead {
        const double* from;
        std::size_t to;
    };
    std::vector<UnknownRead> m_unknownReads;

    // The node read from a double, and that double (element programs).
    const TTDXExpr* m_elementNode = nullptr;
    const double* m_elementSlot = nullptr;
    // While compiling: the count of changes of the tree.
    ExprChanges m_treeChanges;
    // The count of changes of the unknowns the program reads through their hooks.
    ExprChanges m_symbolChanges;


    friend class ExprFastArrayProgram;
    friend class ExprFastCache;
    bool buildRegisterForm();
    ExprFastResult runSteps(const void* const** addresses = nullptr) const;
    // The result register once the steps ran. A value that left the finite numbers (`check`,
    // their sum, is not finite; the constants are finite): declined, so that the tree evaluates itself,
    // raising the error it meets or giving the same value. Inline: the last step of a run.
    ExprFastResult finalResult(double check) const
    {
        if (!(check - check == 0))
            return {};
        ExprFastResult result;
        result.value = m_registerFileData[m_result];
        result.isBool = m_resultBool;
        result.done = true;
        return result;
    }
    const void* const* stepAddresses() const;
    ExprFastResult runStack() const;
    std::vector<Step> threadSteps(const std::vector<RegInstruction>& code) const;
    const double* operandAddress(std::uint16_t reg) const;
    void chooseUnknownReads();
    Step threadedStep(const RegInstruction& ins, int previous, const void* const* addresses, int& code,
                      bool& takesPrevious) const;
    template <int W>
    void execLanes(double* registers) const;

    void watch(const TTDXExpr& node) const;
    bool compile(const TTDXExpr& node, int depth);
    bool leafOperand(const TTDXExpr& node, Operand& out);
    bool compileOperand(const TTDXExpr& node, Operand& out, int depth);
    bool compileBinary(Op op, std::int16_t arg, const TTDXExpr& left, const TTDXExpr& right, int depth);
    bool run(double* v, Tag* k, double& mark, ExprFastResult& out) const;
    void emit(const Instruction& ins, int stackEffect);
};

// The element-by-element form of a subtree that carries one array, made by FillArray,
// through arithmetic and real functions of one argument (sqrt(FillArray(100, 1, 1))*2 + 1):
// the array's own node makes the array, then the register program of the rest runs once
// per element with the element read from a double, and the results make the new array
// directly, without an array per operation. Everything beside the array must be constants
// and unknowns read from doubles. It declines, leaving the tree to evaluate itself and
// raise its own error, when making the array fails, when an element is not a double, or
// when the program declines for some element. Like ExprFastProgram, it may not run twice
// at once (the lanes are its own).
class ExprFastArrayProgram {
public:
    static std::unique_ptr<ExprFastArrayProgram> Compile(const TTDXExpr& root, const ExprChanges& changes = {});
    bool Run(Value& out) const;

private:
    friend class ExprFastCache;
    static constexpr int ArrayLanes = 32;
    const TTDXExpr* m_source = nullptr;
    std::unique_ptr<ExprFastProgram> m_program;
    // Where the program reads the element (its register then holds the elements of the
    // lanes), and the registers of the lanes. A program runs on the thread of its tree.
    mutable double m_element = 0;
    mutable std::vector<double> m_lanes;
};

// The compiled program of one node, made on first use and remade when a node it was
// compiled from changed, when the unknowns it reads through their hooks changed, or when
// compiled programs were switched on or off. The count of the node's tree follows the last
// two, so that the check before a run is one comparison.
class ExprFastCache {
public:
    // The value when the node's program could evaluate it (else declined).
    ExprFastResult Evaluate(const TTDXExpr& node) const
    {
        if (!current()) [[unlikely]]
            rebuild(node);
        if (!m_program)
            return {};
        return m_program->Run();
    }
    // True with the array when the node's element-by-element program could evaluate it
    // (asked after Evaluate declined).
    bool EvaluateArray(const TTDXExpr& node, Value& out) const
    {
        if (!current())
            rebuild(node);
        return m_array && m_array->Run(out);
    }

private:
    // Before the first build the cache watches a value that differs from the one it saw.
    static constexpr std::uint64_t kNeverBuilt = 1;
    bool current() const { return *m_watched == m_seen; }
    void rebuild(const TTDXExpr& node) const;
    mutable std::unique_ptr<ExprFastProgram> m_program;
    mutable std::unique_ptr<ExprFastArrayProgram> m_array;
    // The count of changes of the node's tree (kept alive here), where its value lives, and
    // its value when the programs were made.
    mutable ExprChanges m_changes;
    mutable const std::uint64_t* m_watched = &kNeverBuilt;
    mutable std::uint64_t m_seen = 0;
};

} // namespace rir
