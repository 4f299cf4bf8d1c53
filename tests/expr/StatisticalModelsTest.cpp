// The statistics models: flattening of value and array arguments, the results of every
// model, and their failures.
#include "ModelTestSupport.h"

#include "expr/RIRStatisticalModels.h"

#include <gtest/gtest.h>

using namespace rir;
using exprtest::errorOf;
using exprtest::evalWithModels;
using exprtest::show;

TEST(StatisticalModels, Results)
{
    struct Case {
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"$Mean(1, [2, 3], 6)", "3"},
        {"$Mean(5)", "5"},
        {"$Sum([1, 2], 3)", "6"},
        {"$Product(2, [3, 4])", "24"},
        {"$StdDev(2, 4, 4, 4, 5, 5, 7, 9)", "2.1380899352994"},
        // Equal values: no deviation, even where rounding would leave a hair below zero.
        {"$StdDev(0.1, 0.1, 0.1)", "0"},
        {"$Median(3, 1, 2)", "2"},
        {"$Median(4, 1, 3, 2)", "2.5"},
        {"$Median([7])", "7"},
        {"$Mode(1, 2, 2, 3, 3)", "2"},
        {"$Mode(5, 4)", "4"},
        {"$Mode(3, [1, 3], 1, 3)", "3"},
        {"$OrderA(3, [1, 2])", "[1,2,3]"},
        {"$OrderD(1, 3, 2)", "[3,2,1]"},
        {"$OrderA(2, 1)", "[1,2]"},
        {"$OrderA(5)", "[5]"},
        {"$Frequency(1, 3, 0, 1, 2, 3, 4)", "3"},
        {"$Frequency(1, 3, [0, 1, 2], 3.5)", "2"},
        {"$List(1, 2.50, 3)", "1,2.50,3"},
        {"$List([1, 2.50], 3)", "1,2.50,3"},
        {"$List(\"a\", \"b\")", "a,b"},
        {"$Covariance([1, 2, 3], [2, 4, 6])", "2"},
        {"$Correlation([1, 2, 3], [2, 4, 6])", "1"},
        {"$Correlation([1, 2, 3], [6, 4, 2])", "-1"},
        {"$Covariance([1, 2], [3, 5])", "1"},
        {"$NormCurve(0, 1, 0)", "0.398942280401433"},
        {"$NormDist(0)", "0.5"},
    };
    TTDXModelManager models;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(show(evalWithModels(models, QString::fromLatin1(c.text))), QString::fromLatin1(c.result));
    }
    EXPECT_NEAR(evalWithModels(models, QStringLiteral("$NormDist(1.96)")).toDouble(), 0.97498, 1e-4);
    EXPECT_EQ(evalWithModels(models, QStringLiteral("$Frequency(1, 3, 2)")).kind(), ValueKind::Int32);
    EXPECT_EQ(evalWithModels(models, QStringLiteral("$List(1, 2)")).kind(), ValueKind::Text);
}

TEST(StatisticalModels, FlattenGoesOneLevelDeep)
{
    TTDXModelSum sum;
    const Value inner = Value::fromArray({Value::fromDouble(2), Value::fromDouble(3)});
    sum.Flatten(Value::fromArray({Value::fromDouble(1), Value::fromArray({inner, Value::fromDouble(4)})}));
    ASSERT_EQ(sum.Values.arraySize(), 3u);
    EXPECT_TRUE(sum.Values.arrayItems()[1].isArray());
    EXPECT_EQ(show(sum.Values), QStringLiteral("[1,[2,3],4]"));
}

TEST(StatisticalModels, OrderKeepsTheSortedValues)
{
    TTDXModelOrderD order;
    const Value r = order.Call(Value::fromArray({Value::fromDouble(1), Value::fromDouble(3), Value::fromDouble(2)}));
    EXPECT_EQ(show(order.Values), QStringLiteral("[3,2,1]"));
    EXPECT_EQ(show(r), show(order.Values));
}

TEST(StatisticalModels, Failures)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"$Covariance(1, [2, 3])", "$Covariance model expects two array arguments"},
        {"$Correlation([1, 2], 3)", "$Correlation model expects two array arguments"},
        {"$Covariance([1, 2, 3], [2, 3])", "The data arrays must have same number of elements"},
        {"$Covariance([1], [2])", "The data arrays have to have at least two elements"},
        {"$Correlation([1, 1, 1], [1, 2, 3])", "Data array 1 has zero standard deviation"},
        {"$Correlation([1, 2, 3], [5, 5, 5])", "Data array 2 has zero standard deviation"},
        {"$StdDev(4)", "Invalid floating point operation"},
        {"$NormCurve(0, 0, 1)", "Floating point division by zero"},
        {"$NormCurve(0, 0, 0)", "Invalid floating point operation"},
        {"$Mean(1, \"abc\")", "Could not convert variant of type (String) into type (Double)"},
    };
    TTDXModelManager models;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(errorOf([&] { evalWithModels(models, QString::fromLatin1(c.text)); }), QString::fromLatin1(c.error));
    }
    // Empty data and NaN data fail instead of giving a value.
    TTDXModelMedian median;
    EXPECT_THROW(median.Call(Value()), Exception);
    TTDXModelMode mode;
    EXPECT_THROW(mode.Call(Value()), Exception);
    TTDXModelMean mean;
    EXPECT_THROW(mean.Call(Value()), EInvalidOp);
    const Value withNaN = Value::fromArray({Value::fromDouble(1), Value::fromDouble(std::nan(""))});
    EXPECT_THROW(median.Call(withNaN), EInvalidOp);
    TTDXModelOrderA order;
    EXPECT_THROW(order.Call(withNaN), EInvalidOp);
}
