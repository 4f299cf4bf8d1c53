// The compiled evaluation of numeric subtrees gives exactly what the trees give themselves:
// the same kind, the same value and the same error, for unknowns of every kind.
#include "ExprTestSupport.h"

#include "expr/ExprFastPath.h"
#include "expr/RIRExprParser.h"
#include "expr/RIRExprLiteral.h"
#include "expr/RIRExprReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

using namespace rir;
using exprtest::show;

namespace {

exprtest::Symbols symbols()
{
    return {
        {"x", Value::fromDouble(1.5)},
        {"y", Value::fromDouble(4)},
        {"z", Value::fromDouble(0)},
        {"n", Value::fromDouble(-8)},
        {"h", Value::fromDouble(1e300)},
        {"f", MakeFormattedNumber("2.50", 2.5)},
        {"g", MakeFormattedNumber("2.5000000000001", 2.5000000000001)},
        {"t", Value::fromText("abc")},
        {"u", Value::fromText("5")},
        {"b", Value::fromBool(true)},
        {"c", Value::fromBool(false)},
        {"i", Value::fromInt32(3)},
        {"a", Value::fromArray({Value::fromDouble(1), Value::fromDouble(2)})},
        {"p", Value::fromDouble(std::nan(""))},
    };
}

// The doubles that hold the unknowns whose values are doubles.
std::map<QString, double>& slots()
{
    static std::map<QString, double> held = [] {
        std::map<QString, double> m;
        const exprtest::Symbols all = symbols();
        for (auto it = all.begin(); it != all.end(); ++it)
            if (it.value().kind() == ValueKind::Double)
                m[it.key()] = it.value().doubleValue();
        return m;
    }();
    return held;
}

// A value with its kind, and for an array the kind of every element.
QString showKinds(const Value& v)
{
    if (!v.isArray())
        return Value::kindName(v.kind()) + u':' + show(v);
    QStringList parts;
    for (const Value& e : v.arrayItems())
        parts << showKinds(e);
    return u'[' + parts.join(u',') + u']';
}

// The outcome of a text; with `inPlace` the unknowns that hold doubles are read from them.
QString outcome(const QString& text, bool inPlace = false)
{
    try {
        const exprtest::Symbols values = symbols();
        ExprPtr e = ParseExpression(text, [&](TTDXExprParser& p) {
            p.OnSymbolicValue = [values](TTDXExpr*, const QString& name) {
                const auto it = values.find(name);
                if (it == values.end())
                    throw Exception(QStringLiteral("no value for ") + name);
                return *it;
            };
            if (inPlace) {
                p.OnSymbolicSlot = [](const QString& name) -> const double* {
                    const auto it = slots().find(name);
                    return it == slots().end() ? nullptr : &it->second;
                };
            }
        });
        return showKinds(e->Evaluate());
    } catch (const Exception& e) {
        return QStringLiteral("error:") + e.message();
    }
}

class FastPathOff {
public:
    FastPathOff() { setExprFastPathEnabled(false); }
    ~FastPathOff() { setExprFastPathEnabled(true); }
};

} // namespace

TEST(FastPath, SameResultsAsTheTree)
{
    const char* const texts[] = {
        "3x^2 - 2x + 1", "x/y", "x/z", "z/z", "h*h", "-x", "--x", "x^2", "n^2", "n^3", "n^(1/3)", "n^0.5", "z^2", "z^0",
        "x^y^2", "2^-1", "f+f", "f*x", "f", "-f", "x > 2", "x >= 1.5", "f = 2.5", "f = g", "x = 1.5000000001",
        "f <> g", "f < g", "x <= y AND y > 3", "NOT (x > y)", "b AND c", "b OR x", "b = c", "b < c", "t + 1", "t = 'ABC'",
        "u * 2", "i + 1", "i * 2.5", "a + 1", "sin a", "sqrt x", "sqrt n", "sqrt z", "ln z", "ln n", "log y", "exp h",
        "arcsin 2", "arcsin 0.5", "arccos f", "arctan x", "sinh h", "cosh 2", "tanh x", "abs n", "abs f", "cos t",
        "max(x, y, f)", "min(f, 2.5)", "max(f, 2.5)", "min(x, b)", "max(n)", "max(f)", "IfThen(x > 1, f, y)",
        "IfThen(x > 1, x, y)", "IfThen(z, x, y)", "IfThen(t, x, y)", "x = 3", "p + 1", "p > 1", "sin p",
        "floor x + 1", "gcf(12, 18) + x", "x mod 2", "2 pi x", "e^x", "&inf; - &inf;", "&inf; * 2", "x + 1,5",
        "(x + y) * (x - y) / 2", "sqrt(x^2 + y^2)", "P(1 + r/n)^(n t)", "x &times; y &div; f",
        "f AND 1", "NOT f", "NOT i", "i AND 5", "b + 1", "-b", "f > u", "u < f", "u = f", "f = u", "x > t", "x < u",
        "max(t, x)", "min(u, f)", "x = 1.5000001", "f = 2.5000000001", "f = x", "x = f", "g > f", "i = 3.00000001",
        "ceil x", "floor(-x)", "round(x, 0)", "trunc(x, 0)", "x mod z", "div(x, y)", "mod(f, 2)", "abs(i)", "sqrt i",
        "x ^ 0.5", "n ^ (2/3)", "z ^ -1", "n ^ n", "i ^ i", "i / 2", "b * 2", "c OR 0", "i OR 4", "1 / 0 > 1",
        "IfThen(b, t, x)", "IfThen(x, 1, 2)", "max(x, &inf;)", "sec z", "cot z", "arccosh 0.5", "arctanh 2",
        "h*h - h*h", "1/z + exp(1000)", "(h*h > 1) AND (y > 1)", "max(x, h*h)", "IfThen(x > 1, 1/z, 2)", "z^2 + 1",
        "sqrt(n) + 1", "sqrt(x^2 + y^2) / z", "-(h*10)", "(1/z)^2", "min(f, g, 2.5)", "IfThen(x > 1, f, g)",
        "p*0 + x", "(x > y) = (y > x)", "(x > y) <> b",
        // Arrays carried element by element.
        "sqrt(FillArray(5, 1, 1))*2 + 1", "FillArray(3, x, 0.5) / z", "x / FillArray(3, 0, 1)", "sqrt(FillArray(4, -2, 1))",
        "FillArray(3, f, 1) + 1", "FillArray(3, f) + 1", "FillArray(3, x) * 2", "FillArray(3, i, 1) * 2",
        "FillArray(0, 1, 1) + 1", "FillArray(-1, 1, 1) + 1", "FillArray(2.5, 1, 1) * x", "FillArray(t, 1, 1) * x",
        "2 ^ FillArray(4, -1, 0.5)", "FillArray(3, h, h) * h", "FillArray(3, 1, p) * 2", "FillArray(3, p, 1) * 0",
        "FillArray(3, 1, 1) + a", "FillArray(3, 1, 1) + FillArray(2, 1, 1)", "FillArray(3, 1, 1) > 2",
        "max(FillArray(3, 1, 1)) + 1", "ln(FillArray(3, 0, 1)) + 1", "-FillArray(3, 1, 1) + 1",
        "sin(FillArray(3, 1, 1)) + y", "(FillArray(3, 1, 1) - y)^2", "FillArray(3, 1, 1) * t", "FillArray(3, 1, 1) + b",
        "abs(FillArray(3, -1, 1)) * f", "FillArray(3, 1, 1, 7) + 1", "FillArray(3) + 1", "FillArray(1e9, 1, 1) + 1",
        "ln(75 - FillArray(70, 1, 1)) * 2", "ln(40 - FillArray(70, 1, 1)) * 2", "IfThen(x > 1, 2, 3) * FillArray(40, y, 0.5)",
    };
    for (const char* t : texts) {
        const QString text = QString::fromUtf8(t);
        const QString fast = outcome(text);
        QString slow;
        {
            FastPathOff off;
            slow = outcome(text);
        }
        EXPECT_EQ(fast, slow) << t;
        // Unknowns read in place make most of these register programs.
        EXPECT_EQ(outcome(text, true), slow) << t;
    }
}

TEST(FastPath, ProgramsFollowChangedTrees)
{
    ExprPtr e = exprtest::parse("x * 2", symbols());
    EXPECT_EQ(show(e->Evaluate()), "3");
    e->SetChild(1, exprtest::parse("10"));
    EXPECT_EQ(show(e->Evaluate()), "15");
    static_cast<TTDXExprLiteral*>(e->GetChild(1))->setValue(Value::fromDouble(4));
    EXPECT_EQ(show(e->Evaluate()), "6");
    // A hook set on the node after parsing is used.
    ExprPtr s = exprtest::parse("y + 1");
    EXPECT_EQ(show(s->Evaluate()), "y1");
    static_cast<TTDXExprSymbolicVar*>(s->GetChild(0))->OnSymbolicValue = [](TTDXExpr*, const QString&) {
        return Value::fromDouble(41);
    };
    EXPECT_EQ(show(s->Evaluate()), "42");
}

// A program is made again when its own tree changes, and only then: the hook that tells
// where an unknown lives is asked once per compilation.
TEST(FastPath, AnEditRemakesTheProgramsOfItsOwnTreeOnly)
{
    double held = 1.5;
    int asked = 0;
    ExprPtr mine = ParseExpression(QStringLiteral("x * 2"), [&](TTDXExprParser& p) {
        p.OnSymbolicValue = [](TTDXExpr*, const QString&) { return Value::fromDouble(1.5); };
        p.OnSymbolicSlot = [&](const QString&) -> const double* {
            ++asked;
            return &held;
        };
    });
    ExprPtr other = exprtest::parse("y + 1 * 3");
    EXPECT_EQ(show(mine->Evaluate()), "3");
    EXPECT_EQ(asked, 1);
    // Edits of another tree, at its top and deep inside it.
    static_cast<TTDXExprLiteral*>(other->GetChild(1)->GetChild(0))->setValue(Value::fromDouble(2));
    other->SetChild(0, exprtest::parse("5"));
    EXPECT_EQ(show(other->Evaluate()), "11");
    EXPECT_EQ(show(mine->Evaluate()), "3");
    EXPECT_EQ(asked, 1);
    // An edit of its own tree.
    static_cast<TTDXExprLiteral*>(mine->GetChild(1))->setValue(Value::fromDouble(4));
    EXPECT_EQ(show(mine->Evaluate()), "6");
    EXPECT_EQ(asked, 2);
}

// A subtree with a program of its own, made before its parent's (which declines at run time:
// t holds a text, so the tree evaluates the children), follows every edit below it.
TEST(FastPath, NestedProgramsFollowEditsBelowThem)
{
    ExprPtr e = exprtest::parse("IfThen(b, 1, t) * (x * 3)", symbols());
    TTDXExpr* product = e->GetChild(1);
    EXPECT_EQ(show(product->Evaluate()), "4.5");
    EXPECT_EQ(show(e->Evaluate()), "4.5");
    static_cast<TTDXExprLiteral*>(product->GetChild(1))->setValue(Value::fromDouble(10));
    EXPECT_EQ(show(e->Evaluate()), "15");
    EXPECT_EQ(show(product->Evaluate()), "15");
    product->SetChild(0, exprtest::parse("2"));
    EXPECT_EQ(show(product->Evaluate()), "20");
    EXPECT_EQ(show(e->Evaluate()), "20");
}


// The one count a program's cache checks follows the count of the unknowns the program reads
// through their hooks and the switch of compiled programs: a tick of either remakes the
// program of every tree that read them (freed trees aside), and a tick of another count none.
TEST(FastPath, ProgramsFollowTheirUnknownsAndTheSwitch)
{
    double held = 2;
    int asked = 0, valueHookCalls = 0;
    const ExprChanges unknowns = std::make_shared<ExprChangeCount>();
    const ExprChanges elsewhere = std::make_shared<ExprChangeCount>();
    const auto parse = [&](const char* text) {
        return ParseExpression(QString::fromLatin1(text), [&](TTDXExprParser& p) {
            p.OnSymbolicValue = [&](TTDXExpr*, const QString&) {
                ++valueHookCalls;
                return Value::fromDouble(held);
            };
            p.OnSymbolicSlot = [&](const QString&) {
                ++asked;
                return TTDXSymbolicSlot(&held, unknowns);
            };
        });
    };
    ExprPtr first = parse("x * 3");
    ExprPtr second = parse("x + 1");
    ExprPtr freed = parse("x - 1");
    EXPECT_EQ(show(first->Evaluate()), "6");
    EXPECT_EQ(show(second->Evaluate()), "3");
    EXPECT_EQ(show(freed->Evaluate()), "1");
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(valueHookCalls, 0);
    freed.reset();

    elsewhere->tick();
    EXPECT_EQ(show(first->Evaluate()), "6");
    EXPECT_EQ(asked, 3);

    unknowns->tick();
    EXPECT_EQ(show(first->Evaluate()), "6");
    EXPECT_EQ(show(second->Evaluate()), "3");
    EXPECT_EQ(asked, 5);

    // Switched off, the trees evaluate themselves through the value hook; on again, the
    // programs are remade and read the double.
    setExprFastPathEnabled(false);
    held = 5;
    EXPECT_EQ(show(first->Evaluate()), "15");
    EXPECT_EQ(valueHookCalls, 1);
    setExprFastPathEnabled(true);
    EXPECT_EQ(show(first->Evaluate()), "15");
    EXPECT_EQ(valueHookCalls, 1);
    EXPECT_EQ(asked, 6);
    // Remade once, then run as made.
    EXPECT_EQ(show(first->Evaluate()), "15");
    EXPECT_EQ(asked, 6);
}

namespace {

// A value written exactly: its kind, and a double with all the digits that tell it apart.
QString exact(const Value& v)
{
    if (v.isArray()) {
        QStringList parts;
        for (const Value& e : v.arrayItems())
            parts << exact(e);
        return u'[' + parts.join(u',') + u']';
    }
    if (v.kind() == ValueKind::Double)
        return QStringLiteral("Double:") + QString::number(v.doubleValue(), 'g', 17);
    return Value::kindName(v.kind()) + u':' + show(v);
}

// The exact outcome of a text whose unknowns x and y are the value hook's `hookX` and
// `hookY`; with `slots` compiled programs read them from doubles holding `slotX` and `slotY`.
QString exactOutcome(const QString& text, double hookX, double hookY, bool slots, double slotX, double slotY)
{
    double held[2] = {slotX, slotY};
    try {
        ExprPtr e = ParseExpression(text, [&](TTDXExprParser& p) {
            p.OnSymbolicValue = [hookX, hookY](TTDXExpr*, const QString& name) {
                if (name == u"x")
                    return Value::fromDouble(hookX);
                if (name == u"y")
                    return Value::fromDouble(hookY);
                if (name == u"f")
                    return MakeFormattedNumber("2.50", 2.5);
                throw Exception(QStringLiteral("no value for ") + name);
            };
            if (slots) {
                p.OnSymbolicSlot = [&held](const QString& name) -> const double* {
                    return name == u"x" ? &held[0] : name == u"y" ? &held[1] : nullptr;
                };
            }
        });
        return exact(e->Evaluate());
    } catch (const Exception& e) {
        return QStringLiteral("error:") + e.message();
    }
}

} // namespace

// Register programs against the tree over a grid of values of the unknowns: zeros of both
// signs, negatives, huge and tiny numbers, numbers about the power rule's 1e-9, whole
// numbers at the 32-bit and 53-bit bounds, NaN and the infinities; every kind of
// instruction, each with results that overflow, divide by zero or are undefined.
TEST(FastPath, RegisterProgramsMatchTheTreeAtEdgeValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {
        0.0, -0.0, 1.5, -2, 3, -8, 0.5, 1e-9, 2e-9, -1e-10, 1e308, -1e308, 1e-310, 2147483647.0, -2147483648.0,
        2147483648.0, 9007199254740992.0, 709.5, 1.5000000001, std::nan(""), inf, -inf,
    };
    const char* const texts[] = {
        "x + y", "x - y", "x * y", "x / y", "x ^ 2", "x ^ y", "x ^ 0.5", "x ^ (1/3)", "y ^ -1", "-x + y", "sqrt x - y",
        "ln x * y", "exp x + y", "exp(-x) * y", "abs(x - 3) + y", "sin x + y", "arcsin x * y", "log x + y", "tan(x/2) + y",
        "x > y", "x >= y", "x < y", "x <= y", "x = y", "x <> y", "x > 2 AND y <= 5", "NOT (x = y) OR y > 1",
        "f > x", "x = f", "max(x, y, 2)", "min(x, y)", "max(x, y, 2) + 1", "min(f, x) * 2", "max(x, f, y) - y",
        "min(x, 2.5, f) + 0", "max(x, f) > y", "IfThen(x > y, x, y) * 2", "IfThen(x, y, 2) + 1", "(x > y) = (y > x)",
        "3x^2 - 2x + 1", "(-y + sqrt(y^2 - 4x))/(2x)", "x(1 + y/12)^(12 y)", "(sin x)^2 + (cos x)^2",
        "abs(x - 3) + exp(-x) + ln(x) + max(x, y, 2)", "sqrt(FillArray(5, x, y))*2 + 1", "ln(FillArray(3, y, x)) - 1",
        "FillArray(4, x, y) ^ 2", "max(x, y) * FillArray(3, 1, 1)",
        // Constants held in the steps, operands taken from the step before, unknowns read by
        // steps of their own, and calls in the middle of a run.
        "x - 2", "2 - x", "x / 3", "3 / x", "x / 0", "0 / x", "1e308 * x", "x + 1e308", "(x + y) * 2", "3 / (x + y)",
        "2 - x*y", "x*y - 2", "(x/y) / 7", "-(x*y) + y", "abs(x - y) * 2", "sqrt(x*y) - 1", "(x - y)^2 + 1",
        "x > 1 AND (y < 2 OR x = y)", "(x > y) OR (x < y)", "exp(x) * y + 1e308", "ln(x) / (x - y)",
        "sin(x) * 1e308 * y", "x^y - x*y", "max(x*y, 2) / y", "IfThen(x > y, x*2, y/0) + 1",
        "2 < x AND y >= 1.5", "3 = x OR x <> y", "x <> 0", "f > 2.5", "2.5 <= f", "x*y > 1", "1 >= x + y",
        "(x - y) = 0.5", "2 > x - y",
        // Unknowns that no step's result tests (a divisor, a base, what a negation or a
        // function hides, what IfThen passes on), and powers whose operands come from the
        // step before.
        "1 / x + y", "y / x", "-x", "abs x", "-abs(x) * 0", "2 ^ x", "x ^ -1", "x ^ 3", "x ^ y ^ 2", "(x + 1) ^ y",
        "x ^ (y * 2)", "(x*y) ^ (x - y)", "exp(x) + 1", "arctan x - y", "IfThen(y > 0, x, 1)", "IfThen(y > 0, 1, x)",
        "max(x, 1) - y", "-x > 1", "abs(x) < y", "x - x", "x * 0", "y - y + x / 2", "ln(x * y) - 1",
        "sin(x - y) * 2", "NOT (x > y) AND NOT (y > 2)",
        // Arrays of whole blocks of elements and a part of one.
        "sqrt(FillArray(40, x, y)) - y", "FillArray(64, y, x) / x",
    };
    for (const char* t : texts) {
        const QString text = QString::fromUtf8(t);
        for (double x : values) {
            for (double y : values) {
                QString slow;
                {
                    FastPathOff off;
                    slow = exactOutcome(text, x, y, false, x, y);
                }
                EXPECT_EQ(exactOutcome(text, x, y, false, x, y), slow) << t << " x=" << x << " y=" << y;
                EXPECT_EQ(exactOutcome(text, x, y, true, x, y), slow) << t << " x=" << x << " y=" << y;
            }
        }
    }
}

// The expressions of the benchmark and their like run as register programs: with the
// doubles holding other values than the value hook gives, their results follow the
// doubles (which only a compiled program reads).
TEST(FastPath, NumericExpressionsRunCompiled)
{
    const char* const texts[] = {
        "3x^2 - 2x + 1", "x(1 + y/12)^(12 y)", "(-y + sqrt(y^2 + 4x))/(2x)", "(sin x)^2 + (cos x)^2 + tan(x/2)",
        "abs(x - 3) + exp(-x) + ln(x) + max(x, y, 2)", "x > 2 AND y <= 5", "sqrt(FillArray(100, 1, 1))*x + 1",
        "min(f, x) * 2", "IfThen(x > y, x, y) * 2", "x = f",
    };
    for (const char* t : texts) {
        const QString text = QString::fromUtf8(t);
        QString expected;
        {
            FastPathOff off;
            expected = exactOutcome(text, 2.5, 3, false, 2.5, 3);
        }
        ASSERT_NE(exactOutcome(text, 1.5, 4, false, 1.5, 4), expected) << t;
        EXPECT_EQ(exactOutcome(text, 1.5, 4, true, 2.5, 3), expected) << t;
    }
}
