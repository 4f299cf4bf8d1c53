// Checked floating-point and integer operations. Invalid operation, division by zero and
// overflow raise EInvalidOp, EZeroDivide and EOverflow; they are always on. Infinite
// operands pass through where the arithmetic is defined (inf * 2 = inf), and only a
// result that becomes infinite from finite operands is an overflow.
#pragma once

#include "platform/Exception.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace rir::fp {

// Classifies a result computed from the given operands and raises when it is an error.
inline double checkResult(double r, double a, double b)
{
    if (std::isnan(r)) {
        if (!std::isnan(a) && !std::isnan(b))
            raiseInvalidOp();
        return r;
    }
    if (std::isinf(r) && std::isfinite(a) && std::isfinite(b))
        raiseOverflow();
    return r;
}

inline double checkResult(double r, double a)
{
    return checkResult(r, a, 0.0);
}

inline double add(double a, double b) { return checkResult(a + b, a, b); }
inline double sub(double a, double b) { return checkResult(a - b, a, b); }
inline double mul(double a, double b) { return checkResult(a * b, a, b); }

inline double div(double a, double b)
{
    if (b == 0.0) {
        if (std::isnan(a))
            return a;
        if (a == 0.0)
            raiseInvalidOp();
        if (std::isinf(a))
            return a * (std::signbit(b) ? -1.0 : 1.0);
        raiseZeroDivide();
    }
    return checkResult(a / b, a, b);
}

// Real power; a negative base needs a whole exponent, and 0 to a negative power divides by zero.
inline double pow(double base, double exponent)
{
    if (base == 0.0 && exponent < 0.0)
        raiseZeroDivide();
    if (base < 0.0 && std::isfinite(exponent) && std::trunc(exponent) != exponent)
        raiseInvalidOp();
    return checkResult(std::pow(base, exponent), base, exponent);
}

inline double sqrt(double x)
{
    if (x < 0.0)
        raiseInvalidOp();
    return std::sqrt(x);
}

inline double exp(double x) { return checkResult(std::exp(x), x); }

inline double ln(double x)
{
    if (x == 0.0)
        raiseZeroDivide();
    if (x < 0.0)
        raiseInvalidOp();
    return std::log(x);
}

inline double log10(double x)
{
    if (x == 0.0)
        raiseZeroDivide();
    if (x < 0.0)
        raiseInvalidOp();
    return std::log10(x);
}

// Any real-valued function result: NaN from non-NaN input is invalid, infinity from a finite
// input an overflow.
inline double checked(double r, double input) { return checkResult(r, input); }

// Comparison raises on NaN operands, as the FPU compare does under unmasked invalid operation.
inline void checkComparable(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        raiseInvalidOp();
}

// Conversions to integers: NaN, infinity or a value out of the target range.
inline std::int64_t toInt64(double x)
{
    if (!std::isfinite(x) || x >= 9223372036854775808.0 || x < -9223372036854775808.0)
        raiseInvalidOp();
    return std::int64_t(x);
}

inline std::int32_t toInt32(double x)
{
    if (std::isnan(x))
        raiseInvalidOp();
    if (!(x < 2147483648.0 && x > -2147483649.0))
        raiseRangeError();
    return std::int32_t(x);
}

inline std::int32_t toInt32(std::int64_t x)
{
    if (x > std::numeric_limits<std::int32_t>::max() || x < std::numeric_limits<std::int32_t>::min())
        raiseRangeError();
    return std::int32_t(x);
}

// Round half to even (the FPU's default rounding), then to a 64-bit integer.
inline std::int64_t roundEven(double x) { return toInt64(std::nearbyint(x)); }

inline std::int64_t addInt(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        raiseIntOverflow();
    return r;
}

inline std::int64_t subInt(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_sub_overflow(a, b, &r))
        raiseIntOverflow();
    return r;
}

inline std::int64_t mulInt(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r))
        raiseIntOverflow();
    return r;
}

inline std::int64_t divInt(std::int64_t a, std::int64_t b)
{
    if (b == 0)
        raiseDivByZero();
    if (a == std::numeric_limits<std::int64_t>::min() && b == -1)
        raiseIntOverflow();
    return a / b;
}

inline std::int64_t modInt(std::int64_t a, std::int64_t b)
{
    if (b == 0)
        raiseDivByZero();
    if (b == -1)
        return 0;
    return a % b;
}

// Marks a region that runs with the system's floating-point conventions (value generation,
// answer checking). The checked operations are always on; the scope pins round-to-nearest.
class FpuScope {
public:
    FpuScope();
    ~FpuScope();
    FpuScope(const FpuScope&) = delete;
    FpuScope& operator=(const FpuScope&) = delete;

private:
    int m_savedRounding;
};

} // namespace rir::fp
