// The value model: conversions, arithmetic and the three equality rules.
#include "ExprTestSupport.h"
#include "ModelTestSupport.h"

#include "expr/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace rir;
using exprtest::errorOf;
using exprtest::show;

namespace {

Value fmt(const QString& text, double x)
{
    return MakeFormattedNumber(text, x);
}

Value txt(const char* s)
{
    return Value::fromText(QString::fromUtf8(s));
}

} // namespace

TEST(Value, ArithmeticByKind)
{
    struct Case {
        const char* name;
        std::function<Value()> compute;
        ValueKind kind;
        QString shown;
    };
    const Case cases[] = {
        {"formatted + int gives a double", [] { return valueBinary(ValueOp::Add, fmt("1,000", 1000), Value::fromInt32(1)); },
         ValueKind::Double, "1001"},
        {"text + formatted appends the display text",
         [] { return valueBinary(ValueOp::Add, txt("Total: "), fmt("1,000", 1000)); }, ValueKind::Text, "Total: 1,000"},
        {"formatted + text parses the text", [] { return valueBinary(ValueOp::Add, fmt("2", 2), txt("5")); },
         ValueKind::Double, "7"},
        {"formatted div truncates the quotient", [] { return valueBinary(ValueOp::IntDivide, fmt("7", 7), fmt("-2", -2)); },
         ValueKind::Int64, "-3"},
        {"formatted mod truncates both operands",
         [] { return valueBinary(ValueOp::Modulus, fmt("-7.9", -7.9), fmt("2", 2)); }, ValueKind::Int64, "-1"},
        {"two texts concatenate", [] { return valueBinary(ValueOp::Add, txt("ab"), txt("cd")); }, ValueKind::Text, "abcd"},
        {"text - number converts the text", [] { return valueBinary(ValueOp::Subtract, txt("10"), Value::fromInt32(4)); },
         ValueKind::Double, "6"},
        {"integers stay integers", [] { return valueBinary(ValueOp::Multiply, Value::fromInt32(6), Value::fromInt32(7)); },
         ValueKind::Int32, "42"},
        {"32-bit overflow widens", [] { return valueBinary(ValueOp::Multiply, Value::fromInt32(100000), Value::fromInt32(100000)); },
         ValueKind::Int64, "10000000000"},
        {"integer division is real", [] { return valueBinary(ValueOp::Divide, Value::fromInt32(1), Value::fromInt32(4)); },
         ValueKind::Double, "0.25"},
        {"pair times a double", [] { return valueBinary(ValueOp::Multiply, MakeOrderedPair(fmt("2", 2), fmt("3", 3)), Value::fromDouble(2)); },
         ValueKind::Pair, "(4,6)"},
        {"text + pair", [] { return valueBinary(ValueOp::Add, txt("at "), MakeOrderedPair(fmt("2", 2), fmt("3", 3))); },
         ValueKind::Text, "at (2,3)"},
        {"Booleans and", [] { return valueBinary(ValueOp::And, Value::fromBool(true), Value::fromBool(false)); },
         ValueKind::Boolean, "False"},
        {"integers or bit by bit", [] { return valueBinary(ValueOp::Or, Value::fromInt32(5), Value::fromInt32(2)); },
         ValueKind::Int32, "7"},
        {"complex sum", [] { return valueBinary(ValueOp::Add, Value::fromComplex({1, 2}), Value::fromInt32(1)); },
         ValueKind::Complex, "2+2i"},
        {"empty counts as zero", [] { return valueBinary(ValueOp::Add, Value(), Value::fromInt32(3)); }, ValueKind::Int32, "3"},
        {"null propagates", [] { return valueBinary(ValueOp::Add, Value::null(), Value::fromInt32(3)); }, ValueKind::Null, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Value v = c.compute();
        EXPECT_EQ(v.kind(), c.kind);
        if (c.kind != ValueKind::Null) {
            EXPECT_EQ(show(v), c.shown);
        }
    }
}

TEST(Value, ArithmeticErrors)
{
    struct Case {
        const char* name;
        std::function<void()> compute;
        QString message;
    };
    const Value pair = MakeOrderedPair(fmt("2", 2), fmt("3", 3));
    const Case cases[] = {
        {"text that is no number", [] { valueBinary(ValueOp::Add, txt("abc"), Value::fromInt32(1)); },
         "Could not convert variant of type (String) into type (Double)"},
        {"pair times formatted number", [&] { valueBinary(ValueOp::Multiply, pair, fmt("2", 2)); },
         "Could not convert variant of type (FormattedNumber) into type (OrderedPair)"},
        {"number times pair", [&] { valueBinary(ValueOp::Multiply, Value::fromDouble(2), pair); },
         "Could not convert variant of type (OrderedPair) into type (Double)"},
        {"pair plus pair", [&] { valueBinary(ValueOp::Add, pair, pair); }, "Invalid variant operation"},
        {"text minus formatted", [] { valueBinary(ValueOp::Subtract, txt("a"), fmt("2", 2)); }, "Invalid variant operation"},
        {"formatted and", [] { valueBinary(ValueOp::And, fmt("1", 1), fmt("2", 2)); }, "Invalid variant operation"},
        {"formatted div by zero", [] { valueBinary(ValueOp::IntDivide, fmt("1", 1), fmt("0", 0)); }, "Division by zero"},
        {"formatted mod by zero", [] { valueBinary(ValueOp::Modulus, fmt("1", 1), fmt("0", 0)); }, "Division by zero"},
        {"double by zero", [] { valueBinary(ValueOp::Divide, Value::fromDouble(1), Value::fromDouble(0)); },
         "Floating point division by zero"},
        {"double overflow", [] { valueBinary(ValueOp::Multiply, Value::fromDouble(1e200), Value::fromDouble(1e200)); },
         "Floating point overflow"},
        {"64-bit overflow", [] { valueBinary(ValueOp::Add, Value::fromInt64(std::numeric_limits<std::int64_t>::max()), Value::fromInt32(1)); },
         "Integer overflow"},
        {"negating a pair", [&] { valueNegate(pair); }, "Invalid variant operation"},
        {"not of a formatted number", [] { valueNot(fmt("1", 1)); }, "Invalid variant operation"},
        {"null to text", [] { Value::null().toText(); }, "Could not convert variant of type (Null) into type (String)"},
        {"null to number", [] { Value::null().toDouble(); }, "Could not convert variant of type (Null) into type (Double)"},
        {"pair to number", [&] { pair.toDouble(); }, "Could not convert variant of type (OrderedPair) into type (Double)"},
        {"array element that is an array", [] { valueBinary(ValueOp::Add, Value::fromArray({}), Value::fromInt32(1)); },
         "Invalid variant operation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf(c.compute), c.message);
    }
}

TEST(Value, ThreeEqualityRules)
{
    struct Case {
        const char* name;
        Value a, b;
        bool equal;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        // Formatted numbers: 1e-12 of the smaller magnitude.
        {"formatted close", fmt("0.3", 0.3), fmt("0.30000000000004", 0.30000000000004), true},
        {"formatted 1e-11 apart", fmt("1", 1), fmt("1.00000000001", 1.00000000001), false},
        {"formatted zero and tiny", fmt("0", 0), fmt("1e-300", 1e-300), false},
        // Plain doubles: 1e-8 of the smaller magnitude.
        {"doubles close", Value::fromDouble(100), Value::fromDouble(100.0000005), true},
        {"doubles apart", Value::fromDouble(100), Value::fromDouble(100.000002), false},
        {"doubles zero and tiny", Value::fromDouble(0), Value::fromDouble(1e-300), false},
        {"same infinities", Value::fromDouble(inf), Value::fromDouble(inf), true},
        {"opposite infinities", Value::fromDouble(-inf), Value::fromDouble(inf), false},
        // Integers exactly.
        {"integers", Value::fromInt64(10000000000), Value::fromInt64(10000000001), false},
        // Text against formatted: as texts when the text is on the left.
        {"text left compares texts", txt("1.50"), fmt("1.5", 1.5), false},
        {"formatted left parses the text", fmt("1.5", 1.5), txt("1.50"), true},
        {"texts exactly", txt("abc"), txt("ABC"), false},
        {"text and number", txt("5"), Value::fromInt32(5), true},
        {"pairs", MakeOrderedPair(fmt("2", 2), fmt("3", 3)), MakeOrderedPair(fmt("2", 2), fmt("3", 3)), true},
        {"text becomes a pair", txt("3,4"), MakeOrderedPair(Value::fromInt32(3), Value::fromInt32(4)), true},
        {"complex by parts", Value::fromComplex({1, 2}), Value::fromComplex({1, 2.000000001}), true},
        {"complex and real", Value::fromComplex({1, 2}), Value::fromDouble(1), false},
        {"arrays element by element", Value::fromArray({fmt("1", 1), fmt("2", 2)}), Value::fromArray({fmt("1", 1), fmt("2", 2)}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valueEquals(c.a, c.b), c.equal);
    }
}

TEST(Value, OrderingAndItsErrors)
{
    EXPECT_EQ(valueCompare(fmt("2", 2), fmt("10", 10)), -1);
    EXPECT_EQ(valueCompare(txt("b"), txt("a")), 1);
    EXPECT_EQ(valueCompare(Value::fromDouble(100), Value::fromDouble(100.0000005)), 0);
    const Value pair = MakeOrderedPair(fmt("2", 2), fmt("3", 3));
    EXPECT_EQ(errorOf([&] { valueCompare(pair, pair); }), "Invalid variant operation");
    EXPECT_EQ(errorOf([&] { valueCompare(pair, txt("1,2")); }), "Invalid variant operation");
    EXPECT_EQ(errorOf([&] { valueCompare(txt("1;2"), pair); }), "Can not convert 1;2 to an ordered pair");
    EXPECT_EQ(errorOf([&] { valueCompare(Value::fromInt32(1), pair); }),
              "Could not convert variant of type (Integer) into type (OrderedPair)");
    EXPECT_EQ(errorOf([] { valueCompare(Value::fromComplex({1, 1}), Value::fromInt32(1)); }), "Invalid variant operation");
    EXPECT_EQ(errorOf([] { valueEquals(Value::fromDouble(NAN), Value::fromDouble(1)); }), "Invalid floating point operation");
}

TEST(Value, OrderedPairConversions)
{
    const Value p = ToOrderedPair(txt("3, 4"));
    EXPECT_EQ(p.pairItem1().kind(), ValueKind::Text);
    EXPECT_EQ(p.pairItem1().toText(), "3");
    EXPECT_EQ(p.pairItem2().toText(), " 4");
    EXPECT_EQ(PairItem2(txt("a,b,c")).toText(), "b,c");
    EXPECT_EQ(errorOf([] { ToOrderedPair(txt("3;4")); }), "Can not convert 3;4 to an ordered pair");
    EXPECT_EQ(errorOf([] { ToOrderedPair(Value::fromInt32(3)); }),
              "Could not convert variant of type (Integer) into type (OrderedPair)");
    EXPECT_EQ(MakeOrderedPair(fmt("1,000", 1000), Value::fromDouble(0.5)).toText(), "(1,000,0.5)");
}

TEST(Value, ValueFunctions)
{
    const Value mixed = Value::fromArray({txt("a"), Value::fromInt32(2)});
    EXPECT_EQ(show(UpperCaseValue(mixed)), "[A,2]");
    EXPECT_EQ(UpperCaseValue(mixed).arrayItems()[1].kind(), ValueKind::Text);
    EXPECT_FALSE(IsStringValue(mixed));
    EXPECT_TRUE(IsStringValue(Value::fromArray({})));
    EXPECT_TRUE(IsStringValue(Value::fromArray({txt("a"), Value::fromArray({txt("b")})})));
    EXPECT_EQ(UpperCaseValue(Value::null()).kind(), ValueKind::Null);
    EXPECT_EQ(show(EscapeMarkupValue(Value::fromArray({txt("~a<b"), Value::fromInt32(1)}))), "[&lognot;a&lt;b,1]");
    EXPECT_TRUE(IsSingleElementArray(Value::fromArray({Value::fromInt32(1)})));
    EXPECT_FALSE(IsSingleElementArray(Value::fromInt32(1)));
    EXPECT_EQ(Value().toText(), "");
    EXPECT_EQ(Value().toDouble(), 0);
    EXPECT_EQ(MakeFormattedInteger(3, "003").toText(), "003");
    EXPECT_EQ(ToFormattedNumber(Value::fromDouble(0.1 + 0.2)).formattedText(), "0.3");
}

TEST(Value, ComplexSimplificationAndPower)
{
    EXPECT_EQ(simplifyComplex(Complex(2, 1e-12)).kind(), ValueKind::Double);
    EXPECT_EQ(simplifyComplex(Complex(2, 1e-8)).kind(), ValueKind::Complex);
    EXPECT_EQ(simplifyComplex(Complex(1e6, 1e-4)).kind(), ValueKind::Double);

    struct Case {
        double base, exponent;
        double real, imag; // expected result
    };
    const Case cases[] = {
        {-8, 1.0 / 3, -2, 0}, {-8, 2.0 / 3, 4, 0},   {-8, -1.0 / 3, -0.5, 0}, {-32, 0.6, -8, 0},
        {-8, 0.5, 0, std::sqrt(8.0)}, {0, 0, 1, 0}, {0, 2, 0, 0},   {0, -1, 0, 0},
        {2, 3, 8, 0},         {-2, 3, -8, 0},       {-8, 2, 64, 0},         {2, 0.5, std::sqrt(2.0), 0},
        {-4, 0.5, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.base << " ^ " << c.exponent);
        const Value v = simplifyComplex(valuePower(Value::fromDouble(c.base), Value::fromDouble(c.exponent)));
        const Complex z = v.toComplex();
        EXPECT_NEAR(z.real(), c.real, 1e-12);
        EXPECT_NEAR(v.isComplex() ? v.complexValue().imag() : 0.0, c.imag, 1e-12);
    }
    // Whole powers are exact.
    EXPECT_EQ(valuePower(Value::fromInt32(2), Value::fromInt32(3)).toDouble(), 8.0);
    EXPECT_EQ(valuePower(Value::fromInt32(3), Value::fromInt32(2)).toDouble(), 9.0);
    EXPECT_EQ(errorOf([] { valuePower(Value::fromDouble(10), Value::fromDouble(400)); }), "Floating point overflow");
}

TEST(Value, ArraySizeIsBounded)
{
    EXPECT_EQ(errorOf([] { checkArraySize(-1); }), "Error creating variant or safe array");
    EXPECT_EQ(errorOf([] { checkArraySize(1000000000); }), "Array of 1000000000 elements is too large (at most 1000000)");
}

// Texts stop at 16 M characters and the arrays alive at a few million elements, with a
// clear error and before the memory is taken.
TEST(Value, ValuesAreBoundedInSize)
{
    Value text = Value::fromText(QString(1 << 20, u'a'));
    const QString tooLong = errorOf([&] {
        for (int i = 0; i < 10; ++i)
            text = valueBinary(ValueOp::Add, text, text);
    });
    EXPECT_EQ(tooLong, "Text of 33554432 characters is too long (at most 16777216)");
    EXPECT_EQ(text.textValue().size(), MaxTextLength);

    const std::uint64_t before = liveArrayUnits();
    const QString tooMany = "Values are too large: their arrays would hold more than 4000000 elements";
    // A hundred arrays of a million elements each.
    const QString arrays = u'[' + QStringLiteral("FillArray(1000000, 1, 1),").repeated(99)
        + QStringLiteral("FillArray(1000000, 1, 1)]");
    EXPECT_EQ(errorOf([&] { exprtest::eval(arrays); }), tooMany);
    // A running text over 50,000 texts: each element holds all the texts before it.
    TTDXModelManager models;
    const QString texts = QStringLiteral("$Accumulate([") + QStringLiteral("\"abcdefghij\",").repeated(49999)
        + QStringLiteral("\"abcdefghij\"])");
    EXPECT_EQ(errorOf([&] { exprtest::evalWithModels(models, texts); }), tooMany);
    // Everything made on the way is freed again, and smaller values are made as before.
    EXPECT_EQ(liveArrayUnits(), before);
    EXPECT_EQ(show(exprtest::evalWithModels(models, QStringLiteral("$Accumulate([\"a\",\"b\",\"c\"])"))), "[a,ab,abc]");
}
