/*
 * Builds arrays for the language's FillArray and SubArray functions and runs the secant-style root
 * search. FillArray produces an arithmetic sequence or a repeated value, and SubArray copies a
 * 1-based slice clipped at the array's end. NewtonSolve calls a supplied function through an
 * opaque data pointer until its value is near zero or a limit stops it.
 */
#include "expr/RIRNewtonRamson.h"

#include "platform/FloatChecks.h"

#include <cmath>

namespace rir {

Value FillArray(std::int32_t count, const Value& start, double step)
{
    checkArraySize(count);
    ValueArray items;
    items.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        // Double and formatted starts are added as plain numbers, any other kind goes through the
        // language's + operator, and a step of 0 or below repeats start. Example: count 3, start
        // 1.0, step 0.5 gives 1.0, 1.5, 2.0.
        if (step > 0 && (start.kind() == ValueKind::Double || start.kind() == ValueKind::Formatted))
            items.emplace_back(fp::add(start.doubleValue(), fp::mul(step, double(i))));
        else if (step > 0)
            items.push_back(valueBinary(ValueOp::Add, start, Value::fromDouble(fp::mul(step, double(i)))));
        else
            items.push_back(start);
    }
    return Value::fromArray(std::move(items));
}

Value SubArray(const Value& array, std::int32_t first, std::int32_t count)
{
    if (!array.isArray())
        throw Exception(QStringLiteral("First parameter is not an array."));
    const std::int64_t high = std::int64_t(array.arraySize()) - 1;
    const std::int64_t start = std::int64_t(first) - 1;
    if (start > high)
        throw Exception(QStringLiteral("Start element is outside of array"));
    if (start < 0)
        throw EVariantArrayError(QStringLiteral("Variant or safe array index out of bounds"));
    // A count below 1 means 1, and a slice running past the end is cut at the last element.
    // Example: five elements, first 4, count 3 gives start 3; since 3+3-1 = 5 > 4, n = 4-4+2 = 2,
    // which yields elements 4 and 5.
    std::int64_t n = count < 1 ? 1 : count;
    if (start + n - 1 > high)
        n = high - first + 2;
    const ValueArray& items = array.arrayItems();
    if (n == 1)
        return items[std::size_t(start)];
    return Value::fromArray(ValueArray(items.begin() + start, items.begin() + start + n));
}

double TTDXNewtonRamson::NewtonSolve(double start, double offset) const
{
    // Exact zeros become 1e-8, so neither starting point nor any later iterate is exactly zero.
    const auto nonZero = [](double x) { return x == 0 ? 1e-8 : x; };
    double x0 = nonZero(start);
    double x1 = nonZero(fp::add(x0, offset));
    double f0 = m_f(m_data, x0);
    double f1 = m_f(m_data, x1);
    int steps = 0;
    while (std::fabs(f1) > 0.005) {
        // Equal values at the two points leave no secant to follow.
        if (f0 == f1)
            throw Exception(QStringLiteral("Newton-Ramson algorithm reached a constant function point"));
        // The secant step scaled by 0.5, moving halfway toward the point where the line through
        // (x0,f0) and (x1,f1) crosses zero.
        const double x2 = nonZero(x0 - fp::div(0.5 * f0 * (x0 - x1), f0 - f1));
        x0 = x1;
        x1 = x2;
        f0 = f1;
        f1 = m_f(m_data, x1);
        ++steps;
        if (steps >= 1000)
            throw Exception(QStringLiteral("Newton-Ramson algorithm reached 1000 iterations"));
        if (f0 == f1)
            throw Exception(QStringLiteral("Newton-Ramson algorithm reached a constant function point"));
    }
    return x1;
}

} // namespace rir
