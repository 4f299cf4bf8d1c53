// The node of a call of one of the 55 built-in functions.
#pragma once

#include "expr/ExprFastPath.h"
#include "expr/RIRExpr.h"

#include <vector>

namespace rir {

class TTDXExprFunction : public TTDXExpr {
public:
    enum Code : int {
        fnAbs = 0,
        fnSin = 1,
        fnCos = 2,
        fnTan = 3,
        fnArcSin = 4,
        fnArcCos = 5,
        fnArcTan = 6,
        fnExp = 7,
        fnLog = 8,
        fnSqrt = 9,
        fnLn = 10,
        fnFloor = 11,
        fnCeil = 12,
        fnLogX = 13,
        fnRtX = 14,
        fnGcf = 15,
        fnDiv = 16,
        fnMod = 17,
        fnMin = 18,
        fnMax = 19,
        fnPerm = 20,
        fnComb = 21,
        fnSimpAB = 22,
        fnSimpBA = 23,
        fnGcs = 24,
        fnGcsr = 25,
        fnLcm = 26,
        fnTrunc = 27,
        fnRound = 28,
        fnFact = 29,
        fnDivX = 30,
        fnSec = 31,
        fnCsc = 32,
        fnCot = 33,
        fnArcSec = 34,
        fnArcCsc = 35,
        fnArcCot = 36,
        fnIfThen = 37,
        fnFillArray = 38,
        fnSubArray = 39,
        fnFrac2Mnum = 40,
        fnEqCase = 41,
        fnNEqCase = 42,
        fnSinh = 43,
        fnCosh = 44,
        fnTanh = 45,
        fnCsch = 46,
        fnSech = 47,
        fnCoth = 48,
        fnArcSinh = 49,
        fnArcCosh = 50,
        fnArcTanh = 51,
        fnArcCsch = 52,
        fnArcSech = 53,
        fnArcCoth = 54,
        FunctionCount = 55,
    };

    explicit TTDXExprFunction(int code, std::vector<ExprPtr> arguments = {});

    // Appends an argument; an empty node is ignored.
    void AddArgument(ExprPtr node);
    int code() const { return m_code; }
    int argumentCount() const { return int(m_args.size()); }
    TTDXExpr* argument(int i) const { return m_args[std::size_t(i)].get(); }
    // Set for a call written in inverse notation ("sin^-1 x"); copies do not carry it.
    bool inverseNotation() const { return m_inverse; }
    void setInverseNotation(bool on) { m_inverse = on; }

    // FunctionNames: the name of a function code ("abs", "sin", ..., "arccoth").
    static QString FunctionName(int code);
    // The markup of the argument part: " x" for one atomic argument, "(x)" for one other,
    // "(a,b)" for several, nothing without arguments.
    QString GetArgsMarkup(bool sourceForm) const;

    struct MixedParts {
        std::int32_t whole = 0, num = 0, den = 1;
    };
    // The whole part, numerator and denominator of a Frac2Mnum call.
    MixedParts GetMixedParts() const;

    ExprKind kind() const override { return ExprKind::Function; }
    QString ClassName() const override { return QStringLiteral("TTDXExprFunction"); }
    Value Evaluate() const override;
    // Evaluation by the tree itself, without its compiled program.
    Value EvaluateTree() const;
    // Evaluation when the compiled program declines: the element-by-element program or the
    // tree (kept out of Evaluate, whose common path then stays short).
    [[gnu::noinline]] Value EvaluateWithoutProgram() const;
    QString GetDebugText() const override;
    int GetChildCount() const override { return argumentCount(); }
    TTDXExpr* GetChild(int index) const override;
    void SetChild(int index, ExprPtr node) override;
    bool HasDigitGrouping() const override;
    bool IsSame(const TTDXExpr& other) const override;
    bool IsSimilar(const TTDXExpr& other, bool numeric) const override;
    bool IsAtomic() const override { return true; }
    ExprPtr Clone() const override;
    ExprPtr CanonicalForm() const override;
    ExprPtr Reduce(ExprProblem* problem, const QString& format) const override;
    QString GetMarkup(bool sourceForm) const override;

    // The function applied to argument values (no spreading over arrays).
    static Value ApplyFunction(int code, const Value& a, const Value& b, const Value& c, int argCount);
    // One-argument functions with a real result for a real argument in their real domain:
    // true with the result (the same as ApplyFunction gives), false outside.
    static bool RealFunction(int code, double x, double& out);
    static bool HasRealFunction(int code);

private:
    ExprFastCache m_fast;
    int m_code;
    std::vector<ExprPtr> m_args;
    bool m_inverse = false;
};

} // namespace rir
