/*
 * Evaluates financial and market models from an array of argument values, writing each result into
 * `result`. Every argument is read by position through ModelArgument. The IRR and months models
 * first store their inputs in members, then hand TTDXNewtonRamson a static callback plus `this`;
 * the solver calls Func at each trial value, so Func depends on Evaluate having set those members
 * first. Arithmetic goes through the fp helpers, and the market models walk polylines given as
 * paired x and y arrays.
 */
#include "expr/RIRFinancialModels.h"

#include "expr/RIRNewtonRamson.h"
#include "platform/FloatChecks.h"
#include "utils/KvGeometry.h"

#include <cmath>

namespace rir {

const Value& ModelArgument(const Value& arguments, std::size_t index)
{
    // A non-array `arguments`, or an index at or past its size, raises the bounds error. Otherwise
    // the result is a reference into the array and stays valid only while `arguments` lives.
    if (!arguments.isArray() || index >= arguments.arraySize())
        throw EVariantArrayError(QStringLiteral("Variant or safe array index out of bounds"));
    return arguments.arrayItems()[index];
}

namespace {

// An argument read as a number or an integer; a failure raises `message` in place of the
// value model's error.
double numberArg(const Value& arguments, std::size_t index, const char* message)
{
    // Any Exception is replaced by `message`, including the bounds error ModelArgument raises for
    // a missing argument. Exceptions of other types pass through unchanged.
    try {
        return ModelArgument(arguments, index).toDouble();
    } catch (const Exception&) {
        throw Exception(QString::fromLatin1(message));
    }
}

int integerArg(const Value& arguments, std::size_t index, const char* message)
{
    try {
        return ModelArgument(arguments, index).toInt32();
    } catch (const Exception&) {
        throw Exception(QString::fromLatin1(message));
    }
}

// (1 + x)^k with the checked real power.
double growth(double x, double k)
{
    // A negative k gives a discount factor. For example, growth(0.05, 2) = 1.1025 and growth(0.05,
    // -2) ≈ 0.907.
    return fp::pow(fp::add(1.0, x), k);
}

// Rounded to `decimals` decimals, ties to even.
double roundEvenTo(double x, int decimals)
{
    // nearbyint follows the current rounding mode, which is ties-to-even by default. For example,
    // 2.125 with 2 decimals scales to 212.5, rounds to 212 and gives 2.12.
    const double scale = std::pow(10.0, decimals);
    return std::nearbyint(fp::mul(x, scale)) / scale;
}

} // namespace

// ---------------------------------------------------------------------------------------

void TTDXModelAccumulate::Evaluate(const Value& arguments, Value& result)
{
    const Value& m = ModelArgument(arguments, 0);
    if (!m.isArray())
        throw Exception(QStringLiteral("Accumulate expects array as argument"));
    const ValueArray& in = m.arrayItems();
    ValueArray out;
    out.reserve(in.size());
    // Running texts grow with every element: the bound on live arrays is checked on the way.
    std::uint64_t units = 0;
    // Element 0 is copied as is, and each later element is the previous running total plus the
    // next input, so [1,2,3] gives [1,3,6]. An empty input gives an empty array. The unit bound is
    // checked after every push, so an oversized run stops part way through.
    for (std::size_t i = 0; i < in.size(); ++i) {
        out.push_back(i == 0 ? in[0] : valueBinary(ValueOp::Add, out[i - 1], in[i]));
        units += arrayUnitsOf(out.back());
        checkArrayUnits(units);
    }
    result = Value::fromArray(std::move(out));
}

void TTDXModelPV::Evaluate(const Value& arguments, Value& result)
{
    const double rate = ModelArgument(arguments, 0).toDouble();
    const int n = ModelArgument(arguments, 1).toInt32();
    const Value& pmt = ModelArgument(arguments, 2);
    // An array payment must hold exactly n entries, while a scalar is paid every period. For
    // example, rate 0.1, n 2 and payment 100 give 100/1.1 + 100/1.21 ≈ 173.55. With n ≤ 0 the loop
    // does not run and the result stays 0.
    if (pmt.isArray() && std::int64_t(pmt.arraySize()) != n)
        throw Exception(QStringLiteral("Payment argument to PV needs to be scalar or an array sized to periods"));
    const double scalar = pmt.isArray() ? 0.0 : pmt.toDouble();
    result = Value::fromInt32(0);
    for (int k = 1; k <= n; ++k) {
        const double payment = pmt.isArray() ? pmt.arrayItems()[std::size_t(k - 1)].toDouble() : scalar;
        result = valueBinary(ValueOp::Add, result, Value::fromDouble(fp::div(payment, growth(rate, k))));
    }
}

// ---------------------------------------------------------------------------------------

double TTDXModelIRR_annuity::Func(double x) const
{
    // The root is the rate at which the present value of n annuities of `a` equals IV.
    return fp::sub(IV, fp::div(fp::mul(a, fp::sub(1.0, growth(x, -n))), x));
}

void TTDXModelIRR_annuity::Evaluate(const Value& arguments, Value& result)
{
    IV = numberArg(arguments, 0, "First argument of IRRannuity should be a value equal to initial value of investment");
    a = numberArg(arguments, 1, "Second argument of IRRannuity should be a value equal to an anuuity");
    n = integerArg(arguments, 2, "Third argument of IRRannuity should be integer equal to number of annuities");
    const TTDXNewtonRamson solver([](void* self, double x) { return static_cast<TTDXModelIRR_annuity*>(self)->Func(x); },
                                  this);
    // The solver starts from 0.01; the other two IRR models take their start from an argument
    // instead.
    result = Value::fromDouble(solver.NewtonSolve(0.01, 0.05));
}

double TTDXModelIRR_variableCF::Func(double x) const
{
    // Only the first n cash flows count, and the k = 0 flow is not discounted. Evaluate checks
    // that the array holds at least n items before Func can index it.
    double sum = 0;
    const ValueArray& cf = CashFlows.arrayItems();
    for (int k = 0; k < n; ++k)
        sum = fp::add(sum, fp::div(cf[std::size_t(k)].toDouble(), growth(x, k)));
    return sum;
}

void TTDXModelIRR_variableCF::Evaluate(const Value& arguments, Value& result)
{
    const Value& cf = ModelArgument(arguments, 0);
    if (!cf.isArray())
        throw Exception(QStringLiteral("First argument of IRRvariableCF should be an array representing cash flow"));
    const int count = ModelArgument(arguments, 1).toInt32();
    if (std::int64_t(cf.arraySize()) < count)
        throw Exception(QStringLiteral("Second argument of IRRvariabeCF should be an integer larger or equal than number "
                                       "of payments in cash flow array"));
    // The members must be set before the solver is made, because Func reads them on every trial.
    CashFlows = cf;
    n = count;
    const double guess = ModelArgument(arguments, 2).toDouble();
    const TTDXNewtonRamson solver(
        [](void* self, double x) { return static_cast<TTDXModelIRR_variableCF*>(self)->Func(x); }, this);
    result = Value::fromDouble(solver.NewtonSolve(guess, 0.05));
}

double TTDXModelIRR_perpetuity::Func(double x) const
{
    // IV minus the annuity's present value minus a perpetuity p growing at prate, which is valued
    // as p/(x − prate) and discounted over n periods.
    const double annuity = fp::div(fp::mul(a, fp::sub(1.0, growth(x, -n))), x);
    const double perpetuity = fp::div(p, fp::mul(growth(x, n), fp::sub(x, prate)));
    return fp::sub(fp::sub(IV, annuity), perpetuity);
}

void TTDXModelIRR_perpetuity::Evaluate(const Value& arguments, Value& result)
{
    IV = numberArg(arguments, 0, "First argument of IRRperpetuity should be a value equal to initial value of investment");
    a = numberArg(arguments, 1, "Second argument of IRRperpetuity should be an anuuity value");
    n = integerArg(arguments, 2, "Third argument of IRRperpetuity should be integer equal to number of annuities");
    p = numberArg(arguments, 3, "Fourth argument of IRRperpetuity should be a perpetuity value");
    prate = numberArg(arguments, 4,
                      "Fifth argument of IRRperpetuity should be a value of interest rate the perpetuity can grow at");
    const double guess = ModelArgument(arguments, 5).toDouble();
    const TTDXNewtonRamson solver(
        [](void* self, double x) { return static_cast<TTDXModelIRR_perpetuity*>(self)->Func(x); }, this);
    result = Value::fromDouble(solver.NewtonSolve(guess, 0.05));
}

double TTDXModelMonth519::Func(double x) const
{
    const double r = mdr;
    const double six = growth(r, 6);
    const double t1 = fp::mul(fp::div(M, r), fp::sub(1.0, growth(r, -x)));
    // This term divides by q, which is why Evaluate never leaves q at zero.
    const double t2 = fp::mul(fp::div(fp::div(M, q), six), fp::sub(1.0, growth(q, -(x / 12.0 - 1.0))));
    const double t3 = fp::div(M, six);
    return fp::sub(fp::sub(fp::sub(principal, t1), t2), t3);
}

void TTDXModelMonth519::Evaluate(const Value& arguments, Value& result)
{
    principal = numberArg(arguments, 0,
                          "First argument of months519 should be a value equal to principal value of investment");
    mdr = numberArg(arguments, 1, "Second argument of months519 should be a value equal to monthly discount rate");
    years = integerArg(arguments, 2, "Third argument of months519 should be an integer");
    // Both values are rounded before solving, and a zero is replaced so that Func never divides by
    // it. For example, principal 1000, mdr 0.01 and years 1 give q = 0.1268 and M = 10/(1 −
    // 1.01^−12) ≈ 88.85.
    q = roundEvenTo(fp::sub(growth(mdr, 12), 1.0), 4);
    if (q == 0)
        q = 0.0001;
    M = roundEvenTo(fp::div(fp::mul(principal, mdr), fp::sub(1.0, growth(mdr, -12.0 * years))), 2);
    if (M == 0)
        M = 0.01;
    const TTDXNewtonRamson solver([](void* self, double x) { return static_cast<TTDXModelMonth519*>(self)->Func(x); },
                                  this);
    // The search starts from 5 × years.
    result = Value::fromDouble(solver.NewtonSolve(5.0 * years, 1.0));
}

// ---------------------------------------------------------------------------------------

void TTDXModelMarketEquilibriumPC::Evaluate(const Value& arguments, Value& result)
{
    const Value& dx = ModelArgument(arguments, 0);
    const Value& dy = ModelArgument(arguments, 1);
    const Value& sx = ModelArgument(arguments, 2);
    const Value& sy = ModelArgument(arguments, 3);
    if (!dx.isArray() || !dy.isArray() || !sx.isArray() || !sy.isArray())
        throw Exception(NotArraysMessage());
    if (dx.arraySize() != dy.arraySize() || sx.arraySize() != sy.arraySize())
        throw Exception(SizeMessage());
    const ValueArray &DX = dx.arrayItems(), &DY = dy.arrayItems(), &SX = sx.arrayItems(), &SY = sy.arrayItems();
    // Demand segments form the outer loop and supply segments the inner one, and the first pair
    // found to intersect within tolerance 0.02 returns [x, y]. Arrays with fewer than two points
    // have no segments, so the loop finds nothing for them.
    for (std::size_t i = 1; i < DX.size(); ++i) {
        const QPointF d0(DX[i - 1].toDouble(), DY[i - 1].toDouble()), d1(DX[i].toDouble(), DY[i].toDouble());
        for (std::size_t j = 1; j < SX.size(); ++j) {
            const QPointF s0(SX[j - 1].toDouble(), SY[j - 1].toDouble()), s1(SX[j].toDouble(), SY[j].toDouble());
            QPointF at;
            if (IntersectSegments(d0, d1, s0, s1, 0.02, at)) {
                result = Value::fromArray({Value::fromDouble(at.x()), Value::fromDouble(at.y())});
                return;
            }
        }
    }
    // When no segments meet, the demand x array itself is returned rather than a pair.
    result = dx;
}

void TTDXModelMarginalRevenuePC::Evaluate(const Value& arguments, Value& result)
{
    const Value& costs = ModelArgument(arguments, 0);
    if (!costs.isArray())
        throw Exception(QStringLiteral("MarginalRevenuePC expects first argument as array"));
    const Value& equilibrium = ModelArgument(arguments, 1);
    if (!equilibrium.isArray())
        throw Exception(QStringLiteral("MargainalRevenuePC expects second argument to be an array."));
    // The price is element 1 of the equilibrium pair; a pair shorter than two raises the bounds
    // error. The result repeats this price once for each element of `costs`.
    const Value price = ModelArgument(equilibrium, 1);
    result = Value::fromArray(ValueArray(costs.arraySize(), price));
}

} // namespace rir
