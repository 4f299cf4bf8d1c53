/*
 * Evaluates, prints and rewrites call nodes for built-in functions, each chosen by an integer
 * code. Evaluate tries the cached compiled program in m_fast, then its element-by-element program,
 * and only then EvaluateTree. EvaluateTree evaluates up to three arguments, spreads the call over
 * an array first argument and hands values to ApplyFunction. ApplyFunction tries the real-valued
 * RealFunction first and otherwise uses the complex helpers above, which raise on NaN or on an
 * infinite result from finite input. CanonicalForm, Reduce and GetMarkup rewrite divx, sqrt, rtx
 * and Frac2Mnum into other node shapes, and the last two share GetMixedParts.
 */
#include "expr/RIRExprFunction.h"

#include "expr/ExprProblem.h"
#include "utils/KvMath.h"
#include "utils/KvStrUtils.h"
#include "expr/RIRExprBinary.h"
#include "expr/RIRExprLiteral.h"
#include "expr/RIRNewtonRamson.h"
#include "platform/FloatChecks.h"
#include "platform/NumberText.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace rir {

namespace {

// One entry per Code value, in enum order, so FunctionName can index by code; adding a code means
// adding its name at the same position.
const char* const kFunctionNames[TTDXExprFunction::FunctionCount] = {
    "abs",     "sin",     "cos",     "tan",      "arcsin",    "arccos",    "arctan",    "exp",    "log",    "sqrt",
    "ln",      "floor",   "ceil",    "logx",     "rtx",       "gcf",       "div",       "mod",    "min",    "max",
    "perm",    "comb",    "simpab",  "simpba",   "gcs",       "gcsr",      "lcm",       "trunc",  "round",  "fact",
    "divx",    "sec",     "csc",     "cot",      "arcsec",    "arccsc",    "arccot",    "IfThen", "FillArray",
    "SubArray", "Frac2Mnum", "EqCase", "NEqCase", "sinh",     "cosh",      "tanh",      "csch",   "sech",   "coth",
    "arcsinh", "arccosh", "arctanh", "arccsch",  "arcsech",   "arccoth",
};

const Complex I(0.0, 1.0);

// The argument as a complex number; a negative zero imaginary part counts as zero.
Complex argC(const Value& v)
{
    Complex z = v.toComplex();
    // std::log and std::sqrt pick the side of their branch cut by the sign of a zero imaginary
    // part, so log(-1 - 0i) would give -pi*i where log(-1 + 0i) gives pi*i.
    if (z.imag() == 0)
        z = Complex(z.real(), 0.0);
    return z;
}

bool finite(Complex z)
{
    return std::isfinite(z.real()) && std::isfinite(z.imag());
}

// Only results from finite input are checked, so infinities and NaN passed in go through
// unchanged. The NaN test comes first because NaN is also not finite and would otherwise be
// reported as overflow.
Complex checkC(Complex r, Complex in)
{
    if (finite(in)) {
        if (std::isnan(r.real()) || std::isnan(r.imag()))
            raiseInvalidOp();
        if (!finite(r))
            raiseOverflow();
    }
    return r;
}

// 0/0 goes to raiseInvalidOp and any other x/0 to raiseZeroDivide. Passing the numerator to checkC
// makes a finite quotient that overflows raise.
Complex cdiv(Complex a, Complex b)
{
    if (b == Complex(0, 0)) {
        if (a == Complex(0, 0))
            raiseInvalidOp();
        raiseZeroDivide();
    }
    return checkC(a / b, a);
}

Complex cln(Complex z)
{
    // ln 0 has no value, so it goes to raiseZeroDivide before std::log can return an infinity.
    if (z == Complex(0, 0))
        raiseZeroDivide();
    // On the real axis the logarithm takes the upper side of its cut.
    if (z.imag() == 0)
        z = Complex(z.real(), 0.0);
    return checkC(std::log(z), z);
}

Complex csqrt(Complex z)
{
    // Real input takes the real square root directly. sqrt(-4 - 0i) lands here too and gives 0 +
    // 2i, where std::sqrt would follow the negative zero to 0 - 2i.
    if (z.imag() == 0) {
        if (z.real() >= 0)
            return {std::sqrt(z.real()), 0.0};
        return {0.0, std::sqrt(-z.real())};
    }
    return std::sqrt(z);
}

bool isReal(Complex z)
{
    return z.imag() == 0;
}

Complex realC(double x)
{
    return {x, 0.0};
}

// Principal values. Where the real function is defined the real function answers; outside
// its domain the logarithmic formulas do (arcsin 2 = pi/2 - 1.3170i).
Complex cArcSin(Complex z)
{
    if (isReal(z) && std::fabs(z.real()) <= 1)
        return realC(std::asin(z.real()));
    return -I * cln(I * z + csqrt(1.0 - z * z));
}

Complex cArcCos(Complex z)
{
    if (isReal(z) && std::fabs(z.real()) <= 1)
        return realC(std::acos(z.real()));
    return -I * cln(z + I * csqrt(1.0 - z * z));
}

Complex cArcTan(Complex z)
{
    if (isReal(z))
        return realC(std::atan(z.real()));
    // At z = i the divisor i - z is zero and cdiv raises. At z = -i the quotient is 0 and cln
    // raises, so both poles raise.
    return (I / 2.0) * cln(cdiv(I + z, I - z));
}

Complex cArcSinh(Complex z)
{
    if (isReal(z))
        return realC(std::asinh(z.real()));
    return cln(z + csqrt(z * z + 1.0));
}

Complex cArcCosh(Complex z)
{
    if (isReal(z) && z.real() >= 1)
        return realC(std::acosh(z.real()));
    // The product of two roots keeps the principal value where sqrt(z*z - 1) would not. For z =
    // -2: csqrt(-1) = i and csqrt(-3) = 1.732i, their product is -1.732, and ln(-3.732) = 1.317 +
    // pi*i.
    return cln(z + csqrt(z + 1.0) * csqrt(z - 1.0));
}

Complex cArcTanh(Complex z)
{
    if (isReal(z) && std::fabs(z.real()) < 1)
        return realC(std::atanh(z.real()));
    // At z = 1 or z = -1 one of the logarithms gets 0 and raises a zero divide.
    return 0.5 * (cln(1.0 + z) - cln(1.0 - z));
}

Complex cSin(Complex z)
{
    return isReal(z) ? realC(std::sin(z.real())) : checkC(std::sin(z), z);
}

Complex cCos(Complex z)
{
    return isReal(z) ? realC(std::cos(z.real())) : checkC(std::cos(z), z);
}

Complex cTan(Complex z)
{
    // The non-real tangent is sin/cos through cdiv, so a zero cosine raises rather than giving an
    // infinity.
    return isReal(z) ? realC(std::tan(z.real())) : cdiv(cSin(z), cCos(z));
}

Complex cSinh(Complex z)
{
    return isReal(z) ? realC(fp::checked(std::sinh(z.real()), z.real())) : checkC(std::sinh(z), z);
}

Complex cCosh(Complex z)
{
    return isReal(z) ? realC(fp::checked(std::cosh(z.real()), z.real())) : checkC(std::cosh(z), z);
}

Complex cTanh(Complex z)
{
    return isReal(z) ? realC(std::tanh(z.real())) : cdiv(cSinh(z), cCosh(z));
}

Complex cExp(Complex z)
{
    return isReal(z) ? realC(fp::exp(z.real())) : checkC(std::exp(z), z);
}

Complex cLn(Complex z)
{
    // Only positive reals take the real logarithm. Zero, negatives and non-real values go through
    // cln, so ln(-1) = pi*i and ln 0 raises.
    if (isReal(z) && z.real() > 0)
        return realC(std::log(z.real()));
    return cln(z);
}

Complex recip(Complex z)
{
    return cdiv(1.0, z);
}

Value fromC(Complex z)
{
    return simplifyComplex(z);
}

// An integer result; out of the 64-bit range the conversion raises.
Value integerResult(double x)
{
    return Value::fromInt64(fp::toInt64(x));
}

// True when x equals its truncation within the extended-precision default tolerance.
bool isWhole(double x)
{
    const double t = std::trunc(x);
    // The floor of 1e-16 matters near zero: x = 1e-17 truncates to 0, the difference 1e-17 is
    // within 1e-16, and x counts as whole.
    const double eps = std::max(std::min(std::fabs(x), std::fabs(t)) * 1e-16, 1e-16);
    return std::fabs(x - t) <= eps;
}

// An array argument contributes its items and anything else contributes itself. The combined size
// is checked before anything is appended.
void flattenInto(const Value& v, ValueArray& out)
{
    if (v.isArray()) {
        checkArraySize(std::int64_t(out.size() + v.arraySize()));
        for (const Value& e : v.arrayItems())
            out.push_back(e);
    } else {
        checkArraySize(std::int64_t(out.size() + 1));
        out.push_back(v);
    }
}

// An empty list throws. If any value is complex, all values are ranked by modulus, so min(3, -4i)
// is 3 (moduli 3 and 4). Otherwise valueCompare ranks them. The strict comparison keeps the
// earliest of equal values.
Value minMax(const ValueArray& values, bool isMax)
{
    if (values.empty())
        throw EVariantArrayError(QStringLiteral("Variant or safe array index out of bounds"));
    bool anyComplex = false;
    for (const Value& v : values)
        anyComplex = anyComplex || v.isComplex();
    std::size_t best = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        int c;
        if (anyComplex) {
            const double a = std::abs(values[i].toComplex()), b = std::abs(values[best].toComplex());
            c = sameDouble(a, b) ? 0 : (a < b ? -1 : 1);
        } else {
            c = valueCompare(values[i], values[best]);
        }
        if (isMax ? c > 0 : c < 0)
            best = i;
    }
    return values[best];
}

ExprPtr makePower(ExprPtr base, ExprPtr exponent)
{
    return std::make_unique<TTDXExprBinary>(TTDXExprBinary::opPower, std::move(base), std::move(exponent));
}

// x ^ (n ^ (1 * -1)): the canonical form of a root.
ExprPtr rootPower(ExprPtr x, ExprPtr n)
{
    return makePower(std::move(x),
                     makePower(std::move(n), std::make_unique<TTDXExprBinary>(TTDXExprBinary::opMultiply, makeIntLiteral(1),
                                                                              makeIntLiteral(-1))));
}

// A non-atomic operand is parenthesized, so a negative literal prints as "(-3)" before "!" or "/".
QString operandMarkup(const TTDXExpr* n, bool sourceForm)
{
    const QString t = n->GetMarkup(sourceForm);
    return n->IsAtomic() ? t : TTDXExpr::Parenthesize(t);
}

} // namespace

TTDXExprFunction::TTDXExprFunction(int code, std::vector<ExprPtr> arguments) : m_code(code)
{
    // Goes through AddArgument, so null entries in arguments are dropped.
    for (ExprPtr& a : arguments)
        AddArgument(std::move(a));
}

void TTDXExprFunction::AddArgument(ExprPtr node)
{
    // NoteChanged runs only when a node was actually appended.
    if (node) {
        m_args.push_back(std::move(node));
        NoteChanged();
    }
}

QString TTDXExprFunction::FunctionName(int code)
{
    // A code outside 0..FunctionCount-1 prints as "?" instead of indexing past the table.
    if (code >= 0 && code < FunctionCount)
        return QString::fromLatin1(kFunctionNames[code]);
    return QStringLiteral("?");
}

QString TTDXExprFunction::GetArgsMarkup(bool sourceForm) const
{
    if (m_args.empty())
        return QString();
    if (m_args.size() == 1) {
        const QString t = m_args[0]->GetMarkup(sourceForm);
        return m_args[0]->IsAtomic() ? u' ' + t : Parenthesize(t);
    }
    QString out = QStringLiteral("(");
    for (std::size_t i = 0; i < m_args.size(); ++i) {
        if (i > 0)
            out += u',';
        out += m_args[i]->GetMarkup(sourceForm);
    }
    return out + u')';
}

TTDXExprFunction::MixedParts TTDXExprFunction::GetMixedParts() const
{
    // Frac2Mnum needs a numerator and a denominator; fewer arguments throw with the actual count.
    if (m_args.size() < 2)
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(numtext::formatInt(std::int64_t(m_args.size()))));
    // Both parts are evaluated before either is checked.
    const double a = m_args[0]->Evaluate().toDouble();
    const double b = m_args[1]->Evaluate().toDouble();
    if (!isWhole(a))
        throw Exception(QStringLiteral("First parameter of Frac2Mnum must be an integer"));
    if (!isWhole(b))
        throw Exception(QStringLiteral("Second parameter of Frac2Mnum must be an integer"));
    bool reduce = false;
    // The third argument is optional. Any Exception from evaluating it or converting it to bool is
    // replaced by a message naming Frac2Mnum.
    if (m_args.size() > 2) {
        try {
            reduce = m_args[2]->Evaluate().toBool();
        } catch (const Exception&) {
            throw Exception(QStringLiteral("Third parameter of Frac2Mnum must evaluate to true or false"));
        }
    }
    // Both parts have passed isWhole, so rounding only removes float noise before the 32-bit
    // conversion.
    std::int32_t num = fp::toInt32(std::nearbyint(a));
    std::int32_t den = fp::toInt32(std::nearbyint(b));
    MixedParts p;
    const std::int64_t whole = fp::divInt(num, den);
    p.whole = fp::toInt32(whole);
    // The numerator becomes the remainder num - whole * den, so whole + num/den still equals the
    // input fraction.
    num = fp::toInt32(fp::subInt(num, fp::mulInt(whole, den)));
    // Only the remainder fraction is reduced; the whole part stays as divInt gave it.
    // ReduceFraction works on doubles, so the results are rounded back to integers.
    if (reduce) {
        double n = num, d = den;
        ReduceFraction(n, d);
        num = fp::toInt32(std::nearbyint(n));
        den = fp::toInt32(std::nearbyint(d));
    }
    p.num = num;
    p.den = den;
    return p;
}

bool TTDXExprFunction::HasRealFunction(int code)
{
    // Lists exactly the codes that RealFunction has a case for; RealFunction can still decline an
    // argument outside the domain.
    switch (code) {
    case fnAbs:
    case fnSin:
    case fnCos:
    case fnTan:
    case fnArcSin:
    case fnArcCos:
    case fnArcTan:
    case fnExp:
    case fnLog:
    case fnSqrt:
    case fnLn:
    case fnSinh:
    case fnCosh:
    case fnTanh:
        return true;
    default:
        return false;
    }
}

bool TTDXExprFunction::RealFunction(int code, double x, double& out)
{
    switch (code) {
    case fnAbs:
        out = std::fabs(x);
        return true;
    case fnSin:
        out = std::sin(x);
        return true;
    case fnCos:
        out = std::cos(x);
        return true;
    case fnTan:
        out = std::tan(x);
        return true;
    case fnArcSin:
        // The negated test also rejects NaN, which then goes to the complex path in ApplyFunction.
        if (!(std::fabs(x) <= 1))
            return false;
        out = std::asin(x);
        return true;
    case fnArcCos:
        if (!(std::fabs(x) <= 1))
            return false;
        out = std::acos(x);
        return true;
    case fnArcTan:
        out = std::atan(x);
        return true;
    case fnExp:
        out = fp::exp(x);
        return true;
    case fnLog:
        if (!(x > 0))
            return false;
        // Base-10 logarithm as ln x / ln 10; for 1000 this is 6.9078 / 2.3026 = 3 up to rounding.
        out = std::log(x) / std::numbers::ln10;
        return true;
    case fnSqrt:
        if (!(x >= 0))
            return false;
        out = std::sqrt(x);
        return true;
    case fnLn:
        if (!(x > 0))
            return false;
        out = std::log(x);
        return true;
    case fnSinh:
        out = fp::checked(std::sinh(x), x);
        return true;
    case fnCosh:
        out = fp::checked(std::cosh(x), x);
        return true;
    case fnTanh:
        out = std::tanh(x);
        return true;
    default:
        return false;
    }
}

Value TTDXExprFunction::ApplyFunction(int code, const Value& a, const Value& b, const Value& c, int argCount)
{
    // Only plain and formatted doubles try the real path. A declined real argument, such as arcsin
    // 2 or sqrt -9, falls through to the complex switch below.
    if (a.kind() == ValueKind::Double || a.kind() == ValueKind::Formatted) {
        double r;
        if (RealFunction(code, a.doubleValue(), r))
            return Value::fromDouble(r);
    }
    switch (code) {
    case fnAbs:
        // The modulus is always real: abs(3 + 4i) = 5.
        return Value::fromDouble(std::abs(argC(a)));
    case fnSin:
        return fromC(cSin(argC(a)));
    case fnCos:
        return fromC(cCos(argC(a)));
    case fnTan:
        return fromC(cTan(argC(a)));
    case fnArcSin:
        return fromC(cArcSin(argC(a)));
    case fnArcCos:
        return fromC(cArcCos(argC(a)));
    case fnArcTan:
        return fromC(cArcTan(argC(a)));
    case fnExp:
        return fromC(cExp(argC(a)));
    case fnLog:
        // log(-10) = (ln 10 + pi*i) / ln 10 = 1 + 1.3644i.
        return fromC(cLn(argC(a)) / std::numbers::ln10);
    case fnSqrt:
        return fromC(csqrt(argC(a)));
    case fnLn:
        return fromC(cLn(argC(a)));
    case fnFloor: {
        const double x = a.toDouble();
        // Floor is taken of x plus RoundingTolerance(x, 1) and ceil of x minus it. The result must
        // fit a 64-bit integer or integerResult raises.
        return integerResult(std::floor(x + RoundingTolerance(x, 1)));
    }
    case fnCeil: {
        const double x = a.toDouble();
        return integerResult(std::ceil(x - RoundingTolerance(x, 1)));
    }
    case fnLogX:
        // The log of b to base a: logx(2, 8) = 2.079 / 0.693 = 3. Base 1 makes the divisor ln 1 =
        // 0 and raises, as invalid if b is also 1.
        return fromC(cdiv(cLn(argC(b)), cLn(argC(a))));
    case fnRtX:
        // The a-th root of b as b ^ (1/a): rtx(3, 8) = 8^(1/3) = 2.
        return simplifyComplex(valuePower(b, valueBinary(ValueOp::Divide, Value::fromInt32(1), a)));
    case fnGcf:
        return Value::fromInt32(std::int32_t(GreatestCommonFactor(a.toDouble(), b.toDouble())));
    case fnDiv:
        return simplifyComplex(valueBinary(ValueOp::IntDivide, a, b));
    case fnMod:
        return simplifyComplex(valueBinary(ValueOp::Modulus, a, b));
    case fnPerm:
        return Value::fromDouble(Permutations(a.toDouble(), b.toDouble()));
    case fnComb:
        return Value::fromDouble(Combinations(a.toDouble(), b.toDouble()));
    case fnSimpAB:
        return Value::fromDouble(ReduceByGcf(a.toDouble(), b.toDouble()));
    case fnSimpBA:
        // The same reduction as SimpAB with the two arguments swapped.
        return Value::fromDouble(ReduceByGcf(b.toDouble(), a.toDouble()));
    case fnGcs:
        return Value::fromDouble(GreatestSquareFactor(a.toDouble()));
    case fnGcsr:
        return Value::fromDouble(SquareFreePart(a.toDouble()));
    case fnLcm:
        return Value::fromDouble(LeastCommonMultiple(a.toDouble(), b.toDouble()));
    case fnTrunc:
        // b is the power of ten and a is the value being cut.
        return Value::fromDouble(TruncToPower(b.toInt32(), a.toDouble()));
    case fnRound:
        return Value::fromDouble(RoundToPower(b.toInt32(), a.toDouble()));
    case fnFact:
        return Value::fromDouble(Factorial(a.toDouble()));
    case fnDivX:
    // Frac2Mnum has the value of a plain division; its mixed form only shows in markup and in
    // CanonicalForm.
    case fnFrac2Mnum:
        return simplifyComplex(valueBinary(ValueOp::Divide, a, b));
    case fnSec:
        return fromC(recip(cCos(argC(a))));
    case fnCsc:
        return fromC(recip(cSin(argC(a))));
    case fnCot:
        return fromC(recip(cTan(argC(a))));
    case fnArcSec:
        // arcsec x is arccos(1/x): arcsec 2 = arccos 0.5 = pi/3. recip raises for x = 0.
        return fromC(cArcCos(recip(argC(a))));
    case fnArcCsc:
        return fromC(cArcSin(recip(argC(a))));
    case fnArcCot:
        return fromC(cArcTan(recip(argC(a))));
    case fnIfThen:
        // Both branches arrive already evaluated, so an error in the branch not taken still raises
        // in EvaluateTree.
        return a.toBool() ? b : c;
    case fnFillArray:
        // The optional third argument is read only when the call has one; otherwise 0 is used.
        // SubArray below follows the same rule.
        return FillArray(a.toInt32(), b, argCount > 2 ? c.toDouble() : 0.0);
    case fnSubArray:
        return SubArray(a, b.toInt32(), argCount > 2 ? c.toInt32() : 0);
    case fnEqCase:
        // Compares the text forms with QString equality, which is case-sensitive.
        return Value::fromBool(a.toText() == b.toText());
    case fnNEqCase:
        return Value::fromBool(a.toText() != b.toText());
    case fnSinh:
        return fromC(cSinh(argC(a)));
    case fnCosh:
        return fromC(cCosh(argC(a)));
    case fnTanh:
        return fromC(cTanh(argC(a)));
    case fnCsch:
        return fromC(recip(cSinh(argC(a))));
    case fnSech:
        return fromC(recip(cCosh(argC(a))));
    case fnCoth:
        return fromC(recip(cTanh(argC(a))));
    case fnArcSinh:
        return fromC(cArcSinh(argC(a)));
    case fnArcCosh:
        return fromC(cArcCosh(argC(a)));
    case fnArcTanh:
        return fromC(cArcTanh(argC(a)));
    case fnArcCsch:
        return fromC(cArcSinh(recip(argC(a))));
    case fnArcSech:
        return fromC(cArcCosh(recip(argC(a))));
    case fnArcCoth:
        return fromC(cArcTanh(recip(argC(a))));
    default:
        // Also reached for fnMin and fnMax, which are handled only in EvaluateTree.
        throw Exception(QStringLiteral("function not yet implemented"));
    }
}

Value TTDXExprFunction::Evaluate() const
{
    // The compiled program in m_fast answers most calls; done is false when it declines this node.
    const ExprFastResult fast = m_fast.Evaluate(*this);
    if (fast.done) [[likely]]
        return fast.toValue();
    return EvaluateWithoutProgram();
}

Value TTDXExprFunction::EvaluateWithoutProgram() const
{
    Value array;
    // Returns the array when the element-by-element program handles the node, and falls back to
    // the tree otherwise.
    if (m_fast.EvaluateArray(*this, array))
        return array;
    return EvaluateTree();
}

Value TTDXExprFunction::EvaluateTree() const
{
    // min and max take any number of arguments and flatten array arguments into one list, so they
    // never spread element by element. With no arguments at all, minMax throws.
    if (m_code == fnMin || m_code == fnMax) {
        ValueArray values;
        for (const ExprPtr& arg : m_args)
            flattenInto(arg->Evaluate(), values);
        return simplifyComplex(minMax(values, m_code == fnMax));
    }
    if (m_args.empty())
        throw Exception(QStringLiteral("List index out of bounds (0)"));
    const Value a = m_args[0]->Evaluate();
    // Missing arguments are passed as integer 0; argCount tells ApplyFunction which arguments were
    // really given.
    const Value b = m_args.size() > 1 ? m_args[1]->Evaluate() : Value::fromInt32(0);
    const Value c = m_args.size() > 2 ? m_args[2]->Evaluate() : Value::fromInt32(0);
    const int n = argumentCount();
    // An array first argument spreads the call over its elements, with b and c shared; sqrt of [4,
    // -9] gives [2, 3i]. SubArray is excluded because it takes the array whole.
    if (a.isArray() && m_code != fnSubArray) {
        ValueArray out;
        out.reserve(a.arraySize());
        for (const Value& e : a.arrayItems()) {
            double real;
            // The real path is tried per element here as well, so real elements skip ApplyFunction
            // and simplifyComplex.
            if ((e.kind() == ValueKind::Double || e.kind() == ValueKind::Formatted) && RealFunction(m_code, e.doubleValue(), real))
                out.emplace_back(real);
            else
                out.push_back(simplifyComplex(ApplyFunction(m_code, e, b, c, n)));
        }
        return Value::fromArray(std::move(out));
    }
    if (n == 1 && a.isPair()) {
        // sqrt(~a,2): the brackets hold two numbers where the function takes one.
        try {
            return simplifyComplex(ApplyFunction(m_code, a, b, c, n));
        } catch (const EVariantTypeCast&) {
            throw Exception(QStringLiteral("%1 takes one argument; %2 gives two").arg(FunctionName(m_code), m_args[0]->GetMarkup(true)));
        }
    }
    return simplifyComplex(ApplyFunction(m_code, a, b, c, n));
}

QString TTDXExprFunction::GetDebugText() const
{
    QString out = FunctionName(m_code) + u'[';
    for (std::size_t i = 0; i < m_args.size(); ++i) {
        if (i > 0)
            out += u',';
        out += m_args[i]->GetDebugText();
    }
    return out + u']';
}

TTDXExpr* TTDXExprFunction::GetChild(int index) const
{
    // Valid indices run from 0 to argumentCount() - 1.
    if (index < 0 || index >= argumentCount())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(numtext::formatInt(index)));
    return m_args[std::size_t(index)].get();
}

void TTDXExprFunction::SetChild(int index, ExprPtr node)
{
    // Change is noted before the index is checked, so even a call that throws marks the node
    // changed.
    NoteChanged();
    if (index >= 0 && index < argumentCount())
        m_args[std::size_t(index)] = std::move(node);
    else if (index == argumentCount())
        m_args.push_back(std::move(node));
    else
        throw Exception(QStringLiteral("Can not add expression at position %1").arg(numtext::formatInt(index)));
}

bool TTDXExprFunction::HasDigitGrouping() const
{
    // A call with no arguments counts as grouped.
    for (const ExprPtr& a : m_args)
        if (!a->HasDigitGrouping())
            return false;
    return true;
}

bool TTDXExprFunction::IsSame(const TTDXExpr& other) const
{
    if (other.isKind(ExprKind::Function)) {
        const auto& o = static_cast<const TTDXExprFunction&>(other);
        // Same code and same argument count first, then each argument pair in order.
        if (o.m_code != m_code || o.m_args.size() != m_args.size())
            return false;
        for (std::size_t i = 0; i < m_args.size(); ++i)
            if (!o.m_args[i]->IsSame(*m_args[i]))
                return false;
        return true;
    }
    // A two-argument divx also matches a binary division of the same operands, so divx(a,b) is the
    // same as a/b. The check is one-way, because IsSimilar below has no such case.
    if (m_code == fnDivX && m_args.size() == 2 && isBinaryOp(&other, TTDXExprBinary::opDivide)) {
        const auto& d = static_cast<const TTDXExprBinary&>(other);
        return d.left()->IsSame(*m_args[0]) && d.right()->IsSame(*m_args[1]);
    }
    return false;
}

bool TTDXExprFunction::IsSimilar(const TTDXExpr& other, bool numeric) const
{
    // Unlike IsSame, only another function node can be similar.
    if (!other.isKind(ExprKind::Function))
        return false;
    const auto& o = static_cast<const TTDXExprFunction&>(other);
    if (o.m_code != m_code || o.m_args.size() != m_args.size())
        return false;
    for (std::size_t i = 0; i < m_args.size(); ++i)
        if (!o.m_args[i]->IsSimilar(*m_args[i], numeric))
            return false;
    return true;
}

ExprPtr TTDXExprFunction::Clone() const
{
    auto out = std::make_unique<TTDXExprFunction>(m_code);
    for (const ExprPtr& a : m_args)
        out->AddArgument(a->Clone());
    return out;
}

ExprPtr TTDXExprFunction::CanonicalForm() const
{
    if (m_code == fnDivX && m_args.size() == 2) {
        // A temporary division built from clones, so the canonical form of divx is exactly that of
        // a/b.
        const TTDXExprBinary division(TTDXExprBinary::opDivide, m_args[0]->Clone(), m_args[1]->Clone());
        return division.CanonicalForm();
    }
    // sqrt x becomes x ^ (2 ^ (1 * -1)) with the argument canonicalized. rtx(n, x) below becomes x
    // ^ (n ^ (1 * -1)) with plain clones.
    if (m_code == fnSqrt && m_args.size() == 1)
        return rootPower(m_args[0]->CanonicalForm(), makeIntLiteral(2));
    if (m_code == fnRtX && m_args.size() == 2)
        return rootPower(m_args[1]->Clone(), m_args[0]->Clone());
    if (m_code == fnFrac2Mnum) {
        // Evaluates the arguments and may throw. The result is a mixed number, a whole number, a
        // plain division or 0, depending on which parts are nonzero.
        const MixedParts p = GetMixedParts();
        if (p.whole != 0 && p.num != 0)
            return std::make_unique<TTDXExprMixedNum>(makeIntLiteral(p.whole), makeIntLiteral(p.num), makeIntLiteral(p.den));
        if (p.whole != 0)
            return makeIntLiteral(p.whole);
        if (p.num != 0)
            return std::make_unique<TTDXExprBinary>(TTDXExprBinary::opDivide, makeIntLiteral(p.num), makeIntLiteral(p.den));
        return makeIntLiteral(0);
    }
    auto out = std::make_unique<TTDXExprFunction>(m_code);
    for (const ExprPtr& a : m_args)
        out->AddArgument(a->CanonicalForm());
    return out;
}

ExprPtr TTDXExprFunction::Reduce(ExprProblem* problem, const QString& format) const
{
    // The argument is reduced first. A whole result is split as x = s*s*r, with s from
    // GreatestSquareFactor and r = x / s², so if s = 2 and r = 3 for 12, sqrt 12 becomes 2 · sqrt
    // 3.
    if (m_code == fnSqrt && m_args.size() == 1) {
        ExprPtr arg = m_args[0]->Reduce(problem, format);
        if (arg->IsWholeNumber()) {
            const double x = arg->Evaluate().toDouble();
            const double s = GreatestSquareFactor(x);
            const double r = fp::div(x, fp::mul(s, s));
            const double rs = std::nearbyint(s), rr = std::nearbyint(r);
            const QString whole = QStringLiteral("#");
            auto root = [&](double v) {
                auto f = std::make_unique<TTDXExprFunction>(fnSqrt);
                f->AddArgument(TTDXExprBinary::FormattedLiteral(problem, whole, v));
                return f;
            };
            // With s at most 1 in magnitude there is no square factor to pull out, and only the
            // root of r is kept.
            if (std::fabs(rs) <= 1)
                return root(rr);
            // A perfect square reduces to its root; the square root of a negative number
            // keeps its imaginary root (2 @RT{-1} for -4).
            if (rr == 1)
                return TTDXExprBinary::FormattedLiteral(problem, whole, rs);
            return std::make_unique<TTDXExprBinary>(TTDXExprBinary::opMultiply, TTDXExprBinary::FormattedLiteral(problem, whole, rs),
                                                    root(rr));
        }
        // A non-whole argument stays under a sqrt in its reduced form.
        auto out = std::make_unique<TTDXExprFunction>(m_code);
        out->AddArgument(std::move(arg));
        return out;
    }
    auto out = std::make_unique<TTDXExprFunction>(m_code);
    for (const ExprPtr& a : m_args)
        out->AddArgument(a->Reduce(problem, format));
    return out;
}

QString TTDXExprFunction::GetMarkup(bool sourceForm) const
{
    // Special markup forms need enough arguments; with fewer they break to the generic
    // name-plus-arguments form.
    const auto arg = [&](int i) { return m_args[std::size_t(i)]->GetMarkup(sourceForm); };
    const int n = argumentCount();
    switch (m_code) {
    case fnAbs:
        if (n >= 1)
            return QStringLiteral("@ABS{") + arg(0) + u'}';
        break;
    case fnExp:
        if (n >= 1)
            return QStringLiteral("e@SUP{") + arg(0) + u'}';
        break;
    case fnSqrt:
        if (n >= 1)
            return QStringLiteral("@RT{") + arg(0) + u'}';
        break;
    case fnLogX:
        if (n >= 2)
            return QStringLiteral("log@SUB{") + arg(0) + u'}' + operandMarkup(m_args[1].get(), sourceForm);
        break;
    case fnRtX:
        if (n >= 2)
            return QStringLiteral("@RT{") + arg(1) + u';' + arg(0) + u'}';
        break;
    case fnFact:
        if (n >= 1)
            return operandMarkup(m_args[0].get(), sourceForm) + u'!';
        break;
    case fnDivX:
        if (n >= 2)
            return operandMarkup(m_args[0].get(), sourceForm) + u'/' + operandMarkup(m_args[1].get(), sourceForm);
        break;
    case fnFrac2Mnum: {
        // Printed from evaluated numbers, not argument markup, so this can throw like
        // GetMixedParts.
        const MixedParts p = GetMixedParts();
        const auto i = [](std::int32_t v) { return numtext::formatInt(v); };
        if (p.whole != 0 && p.num != 0)
            return QStringLiteral("@MNUM{") + i(p.whole) + u';' + i(p.num) + u';' + i(p.den) + u'}';
        if (p.whole != 0)
            return i(p.whole);
        if (p.num != 0)
            return QStringLiteral("@DIV{") + i(p.num) + u';' + i(p.den) + u'}';
        return QStringLiteral("0");
    }
    default:
        break;
    }
    QString name = FunctionName(m_code);
    // Inverse notation applies only to one-argument calls of the codes in the table; any other
    // code keeps its usual name.
    if (m_inverse && n == 1) {
        static const struct {
            int code;
            const char* name;
        } inverseNames[] = {
            {fnArcSin, "sin@SUP{-1}"},   {fnArcCos, "cos@SUP{-1}"},   {fnArcTan, "tan@SUP{-1}"},
            {fnArcSec, "sec@SUP{-1}"},   {fnArcCsc, "csc@SUP{-1}"},   {fnArcCot, "cot@SUP{-1}"},
            {fnArcSinh, "sinh@SUP{-1}"}, {fnArcCosh, "cosh@SUP{-1}"}, {fnArcTanh, "tanh@SUP{-1}"},
            {fnArcCsch, "csch@SUP{-1}"}, {fnArcSech, "sech@SUP{-1}"}, {fnArcCoth, "coth@SUP{-1}"},
        };
        for (const auto& e : inverseNames)
            if (e.code == m_code)
                name = QString::fromLatin1(e.name);
    }
    return name + GetArgsMarkup(sourceForm);
}

} // namespace rir
