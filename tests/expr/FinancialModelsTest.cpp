// The finance and economics models, and the segment intersection the equilibria use.
#include "ModelTestSupport.h"

#include "expr/RIRFinancialModels.h"
#include "utils/KvGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace rir;
using exprtest::errorOf;
using exprtest::evalWithModels;
using exprtest::show;

namespace {

// Evaluates the text with the model manager and turns the result into its display text, so each
// case compares strings rather than numbers.
QString run(TTDXModelManager& models, const char* text)
{
    return show(evalWithModels(models, QString::fromLatin1(text)));
}

} // namespace

TEST(FinancialModels, ExactResults)
{
    // One row per call: the expression and the exact display text of its result.
    struct Case {
        const char* text;
        const char* result;
    };
    // Worked PV: 100/1.1 + 100/1.1^2 = 90.909 + 82.645 = 173.553719008264, and with [100,200] the
    // second period pays 200, giving 90.909 + 165.289 = 256.198; zero or negative periods sum
    // nothing. The lines y = 10 - x and y = x cross at (5,5), and y = 10 - x meets the level line
    // y = 2 at x = 8. Tolerance acts as a fraction of segment length, not a distance: 10.1 lies at
    // 1.01 of the 0..10 segment, within 1.02, while 10.5 lies at 1.05.
    const Case cases[] = {
        {"$Accumulate([1,2,3])", "[1,3,6]"},
        {"$Accumulate([2.5])", "[2.5]"},
        {"$PV(0.1, 2, 100)", "173.553719008264"},
        {"$PV(0.1, 2, [100, 200])", "256.198347107438"},
        {"$PV(0.1, 0, 100)", "0"},
        {"$PV(0.1, -3, 100)", "0"},
        {"$MarketEquilibriumPC([0,10],[10,0],[0,10],[0,10])", "[5,5]"},
        {"$EquilibriumSD([0,10],[10,0],[0,10],[0,10])", "[5,5]"},
        {"$FirmEquilibriumPC([0,5,10],[10,5,0],[0,10],[2,2])", "[8,2]"},
        // Polylines that do not meet give the first argument.
        {"$MarketEquilibriumPC([0,10],[10,0],[20,30],[0,10])", "[0,10]"},
        // A crossing just beyond a segment's end still counts (tolerance 0.02).
        {"$MarketEquilibriumPC([0,10],[0,10],[10.1,10.1],[0,20])", "[10.1,10.1]"},
        {"$MarketEquilibriumPC([0,10],[0,10],[10.5,10.5],[0,20])", "[0,10]"},
        {"$MarginalRevenuePC([1,2,3],[4,7])", "[7,7,7]"},
    };
    // A single manager serves every row in the loop.
    TTDXModelManager models;
    for (const Case& c : cases) {
        // Tags any failure with the expression, so the failing row can be found among the cases.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(run(models, c.text), QString::fromLatin1(c.result));
    }
    // The empty PV sum stays the integer 0.
    EXPECT_EQ(evalWithModels(models, QStringLiteral("$PV(0.1, 0, 100)")).kind(), ValueKind::Int32);
}

TEST(FinancialModels, SolversFindTheRate)
{
    struct Case {
        const char* text;
        double expected;
        // Absolute margin for EXPECT_NEAR; the rates come from an iterative solver, so only about
        // three decimals are checked.
        double within;
    };
    // Worked rates: 300 paid 4 times repays 1000 at about 7.71%; for -1000, 600, 600 the discount
    // factor x solves 600x^2 + 600x - 1000 = 0, x = 0.8844, so the rate is 1/x - 1 = 0.1307. The
    // trailing 99 leaves the rate unchanged when the count is 3.
    const Case cases[] = {
        {"$IRRannuity(1000, 300, 4)", 0.0771, 0.001},
        {"$IRRvariableCF([-1000, 600, 600], 3, 0.1)", 0.1307, 0.001},
        {"$IRRvariableCF([-1000, 600, 600, 99], 3, 0.1)", 0.1307, 0.001},
    };
    TTDXModelManager models;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NEAR(evalWithModels(models, QString::fromLatin1(c.text)).toDouble(), c.expected, c.within);
    }
}

TEST(FinancialModels, SolutionsSatisfyTheirEquations)
{
    {
        // The rate is checked by putting it back into Func and requiring a residual within 0.005,
        // and by the bounds 0.02 < x < 1, instead of against a fixed number.
        TTDXModelIRR_perpetuity m;
        const double x = m.Call(Value::fromArray({Value::fromDouble(1000), Value::fromDouble(50), Value::fromInt32(5),
                                                  Value::fromDouble(1000), Value::fromDouble(0.02),
                                                  Value::fromDouble(0.1)}))
                             .toDouble();
        EXPECT_LE(std::fabs(m.Func(x)), 0.005);
        EXPECT_GT(x, 0.02);
        EXPECT_LT(x, 1.0);
    }
    {
        // Call also leaves q and M on the model, which the assertions below read.
        TTDXModelMonth519 m;
        const double x =
            m.Call(Value::fromArray({Value::fromDouble(10000), Value::fromDouble(0.01), Value::fromInt32(5)})).toDouble();
        EXPECT_LE(std::fabs(m.Func(x)), 0.005);
        // q = 1.01^12 - 1 rounded to 4 decimals, M = 10000 * 0.01 / (1 - 1.01^-60) rounded to cents.
        EXPECT_DOUBLE_EQ(m.q, 0.1268);
        EXPECT_DOUBLE_EQ(m.M, 222.44);
    }
}

TEST(FinancialModels, ArgumentErrors)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // Messages are compared character for character. PV with rate -1 makes 1 + rate zero, hence
    // the division error. An array payment must have exactly as many entries as periods, so two
    // entries fail for 3 and for 0 periods. EquilibriumSD shares the MarketEquilibriumPC message.
    // A one-element second array to MarginalRevenuePC ends in the index error, while [4,7] above
    // succeeds.
    const Case cases[] = {
        {"$Accumulate(5)", "Accumulate expects array as argument"},
        {"$PV(0.1, 3, [100, 200])", "Payment argument to PV needs to be scalar or an array sized to periods"},
        {"$PV(0.1, 0, [100, 200])", "Payment argument to PV needs to be scalar or an array sized to periods"},
        {"$PV(-1, 2, 100)", "Floating point division by zero"},
        {"$IRRannuity(\"x\", 300, 4)",
         "First argument of IRRannuity should be a value equal to initial value of investment"},
        {"$IRRannuity(1000, \"x\", 4)", "Second argument of IRRannuity should be a value equal to an anuuity"},
        {"$IRRannuity(1000, 300, \"x\")",
         "Third argument of IRRannuity should be integer equal to number of annuities"},
        {"$IRRvariableCF(5, 3, 0.1)", "First argument of IRRvariableCF should be an array representing cash flow"},
        {"$IRRvariableCF([-1000, 600, 600], 4, 0.1)",
         "Second argument of IRRvariabeCF should be an integer larger or equal than number of payments in cash flow "
         "array"},
        {"$IRRperpetuity(1, 2, 3, 4, \"x\", 0.1)",
         "Fifth argument of IRRperpetuity should be a value of interest rate the perpetuity can grow at"},
        {"$IRRperpetuity(1, \"x\", 3, 4, 5, 0.1)", "Second argument of IRRperpetuity should be an anuuity value"},
        {"$Months519(\"x\", 0.01, 5)",
         "First argument of months519 should be a value equal to principal value of investment"},
        {"$Months519(1, \"x\", 5)", "Second argument of months519 should be a value equal to monthly discount rate"},
        {"$Months519(1, 0.01, \"x\")", "Third argument of months519 should be an integer"},
        {"$MarketEquilibriumPC([0,10],[10,0],[0,10],5)", "MarketEquilibriumPC expects all 4 arugments to be arrays"},
        {"$EquilibriumSD(1,[10,0],[0,10],[0,1])", "MarketEquilibriumPC expects all 4 arugments to be arrays"},
        {"$FirmEquilibriumPC([0,10],[10,0],7,[0,10])", "FirmEquilibriumPC expects all 4 arugments to be arrays"},
        {"$MarketEquilibriumPC([0,10],[10,0,5],[0,10],[0,10])",
         "MarketEquilbriumPC requires x and y arrays to have same number of values."},
        {"$FirmEquilibriumPC([0,10],[10,0],[0,10],[0])",
         "FirmEquilbriumPC requires x and y arrays to have same number of values."},
        {"$MarginalRevenuePC(1,[4,7])", "MarginalRevenuePC expects first argument as array"},
        {"$MarginalRevenuePC([1],7)", "MargainalRevenuePC expects second argument to be an array."},
        {"$MarginalRevenuePC([1],[7])", "Variant or safe array index out of bounds"},
    };
    TTDXModelManager models;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // errorOf runs the lambda and returns the text of the exception it throws.
        EXPECT_EQ(errorOf([&] { evalWithModels(models, QString::fromLatin1(c.text)); }), QString::fromLatin1(c.error));
    }
}

TEST(IntersectSegments, FindsCrossingsWithinTolerance)
{
    // Tolerance is how far past a segment's end a crossing may lie; meets and at are the expected
    // outcome and point.
    struct Case {
        QPointF p1, p2, p3, p4;
        double tolerance;
        bool meets;
        QPointF at;
    };
    // A NaN coordinate must make the test report no crossing.
    const double nan = std::nan("");
    // (0,0)-(1,0) against the vertical line at x = 1.01 crosses 0.01 beyond the end: refused at
    // tolerance 0, kept at 0.02; at 1.05 the overshoot passes 0.02 and is refused.
    const Case cases[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, 0, true, {5, 5}},
        {{0, 0}, {2, 0}, {1, -1}, {1, 1}, 0, true, {1, 0}},
        // Touching at an end point.
        {{0, 0}, {1, 0}, {1, 0}, {1, 1}, 0, true, {1, 0}},
        // Just past the end: refused without tolerance, accepted with 0.02.
        {{0, 0}, {1, 0}, {1.01, -1}, {1.01, 1}, 0, false, {}},
        {{0, 0}, {1, 0}, {1.01, -1}, {1.01, 1}, 0.02, true, {1.01, 0}},
        {{0, 0}, {1, 0}, {1.05, -1}, {1.05, 1}, 0.02, false, {}},
        // Parallel and collinear segments never meet.
        {{0, 0}, {1, 1}, {0, 1}, {1, 2}, 0.02, false, {}},
        {{0, 0}, {1, 1}, {2, 2}, {3, 3}, 0.02, false, {}},
        // Degenerate and not-finite input.
        {{0, 0}, {0, 0}, {0, 1}, {1, 0}, 0.02, false, {}},
        {{nan, 0}, {1, 1}, {0, 1}, {1, 0}, 0.02, false, {}},
    };
    for (const Case& c : cases) {
        // Seeded with a sentinel so the else branch can show that a refused crossing leaves the
        // output point untouched.
        QPointF at(-99, -99);
        EXPECT_EQ(IntersectSegments(c.p1, c.p2, c.p3, c.p4, c.tolerance, at), c.meets);
        if (c.meets) {
            EXPECT_NEAR(at.x(), c.at.x(), 1e-12);
            EXPECT_NEAR(at.y(), c.at.y(), 1e-12);
        } else {
            EXPECT_EQ(at, QPointF(-99, -99));
        }
    }
}
