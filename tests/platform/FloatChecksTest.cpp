/*
 * Checks that the fp wrappers raise a distinct exception for each faulty arithmetic result and let
 * already infinite operands pass through. It also checks that the exceptions carry the system's
 * message text.
 */
#include "platform/FloatChecks.h"

#include <gtest/gtest.h>

#include <limits>

using namespace rir;

TEST(FloatChecks, RaiseTheRightError)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_THROW(fp::div(1, 0), EZeroDivide);
    EXPECT_THROW(fp::div(0, 0), EInvalidOp);
    EXPECT_THROW(fp::sub(inf, inf), EInvalidOp);
    EXPECT_THROW(fp::mul(1e200, 1e200), EOverflow);
    EXPECT_THROW(fp::exp(1000), EOverflow);
    EXPECT_THROW(fp::pow(10, 400), EOverflow);
    EXPECT_THROW(fp::pow(0, -1), EZeroDivide);
    // A negative base with a fractional exponent has no real result.
    EXPECT_THROW(fp::pow(-8, 1.0 / 3.0), EInvalidOp);
    EXPECT_THROW(fp::ln(0), EZeroDivide);
    EXPECT_THROW(fp::ln(-1), EInvalidOp);
    EXPECT_THROW(fp::sqrt(-4), EInvalidOp);
    EXPECT_THROW(fp::toInt32(3e9), ERangeError);
    EXPECT_THROW(fp::toInt64(inf), EInvalidOp);
    EXPECT_THROW(fp::mulInt(std::numeric_limits<std::int64_t>::max(), 2), EIntOverflow);
    EXPECT_THROW(fp::divInt(1, 0), EDivByZero);

    // An infinite operand yields infinity without an error: only finite inputs overflowing, as
    // 1e200 * 1e200, raise EOverflow.
    EXPECT_EQ(fp::mul(inf, 2), inf);
    EXPECT_EQ(fp::div(inf, 0), inf);
    EXPECT_EQ(fp::pow(2, 3), 8.0);
    EXPECT_EQ(fp::pow(-2, 3), -8.0);
    // Halfway cases go to the even neighbour: 2.5 gives 2.
    EXPECT_EQ(fp::roundEven(2.5), 2);
    // min / -1 overflows int64, yet its remainder is 0 and nothing is raised.
    EXPECT_EQ(fp::modInt(std::numeric_limits<std::int64_t>::min(), -1), 0);
}

TEST(FloatChecks, MessagesAreTheSystemTexts)
{
    try {
        fp::div(1, 0);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Floating point division by zero");
    }
}
