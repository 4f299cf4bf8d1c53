// The built-in functions: values (real and complex), spreading over arrays, errors, markup,
// canonical forms and reductions; the array functions and the root finder.
#include "ExprTestSupport.h"

#include "expr/RIRExprFunction.h"
#include "expr/RIRNewtonRamson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace rir;
using exprtest::errorOf;
using exprtest::eval;
using exprtest::parse;
using exprtest::show;

// Each case allows a relative error of 1e-12, scaled by the expected magnitude once it exceeds 1.
TEST(Functions, RealValues)
{
    struct Case {
        const char* text;
        double value;
    };
    const double pi = std::numbers::pi;
    // floor and ceil treat values within a rounding step of an integer as that integer, yet
    // floor(99999999999999.5) still drops the half. div truncates toward zero (-7/2 gives -3), and
    // mod(-7.9, 2) gives -1, taking the sign of the first argument. A negative digit count in
    // trunc and round keeps decimals (3.789 to 3.78), a positive one rounds to tens and hundreds
    // (1234 to 1200), and round(-2.5, 0) goes away from zero. A non-integer factorial is taken of
    // its integer part, 2! = 2, and gcf of a non-integer gives 0. simpab and simpba give 12/18 in
    // lowest terms, 2 over 3; gcs 72 = 6 and gcsr 72 = 2 since 72 = 6^2 * 2.
    const Case cases[] = {
        {"abs(-3)", 3},
        {"sin(pi/2)", 1},
        {"cos 0", 1},
        {"tan(pi/4)", 1},
        {"arcsin 1", pi / 2},
        {"arccos 0.5", pi / 3},
        {"arctan 1", pi / 4},
        {"exp 1", std::exp(1.0)},
        {"log 100", 2},
        {"sqrt 16", 4},
        {"ln e", 1},
        {"floor(2.9999999999999996)", 3},
        {"ceil(3.0000000000000004)", 3},
        {"floor(-2.5)", -3},
        {"ceil(-2.5)", -2},
        {"floor(99999999999999.5)", 99999999999999},
        {"log@SUB{2}8", 3},
        {"logx(10, 1000)", 3},
        {"rtx(3, 8)", 2},
        {"rtx(3, -8)", -2},
        {"gcf(12, 18)", 6},
        {"gcf(2.5, 5)", 0},
        {"div(7, 2)", 3},
        {"div(-7, 2)", -3},
        {"mod(7, 3)", 1},
        {"mod(-7.9, 2)", -1},
        {"min_(3, 2)", 2},
        {"max_(3, 2)", 3},
        {"perm(5, 2)", 20},
        {"comb(5, 2)", 10},
        {"simpab(12, 18)", 2},
        {"simpba(12, 18)", 3},
        {"gcs 72", 6},
        {"gcsr 72", 2},
        {"gcs(2*10^8)", 0},
        {"lcm(4, 6)", 12},
        {"trunc(3.789, -2)", 3.78},
        {"round(2.345, -2)", 2.35},
        {"round(-2.5, 0)", -3},
        {"round(1234, 2)", 1200},
        {"5!", 120},
        {"(2.5)!", 2},
        {"0!", 1},
        {"divx(7, 2)", 3.5},
        {"sec 0", 1},
        {"cot(pi/4)", 1},
        {"arcsec 2", pi / 3},
        {"arccsc 2", pi / 6},
        {"arccot 1", pi / 4},
        {"sinh 0", 0},
        {"cosh 0", 1},
        {"tanh 0", 0},
        {"csch 1", 1 / std::sinh(1.0)},
        {"sech 0", 1},
        {"coth 1", 1 / std::tanh(1.0)},
        {"arcsinh 1", std::asinh(1.0)},
        {"arccosh 1", 0},
        {"arctanh 0.5", std::atanh(0.5)},
        {"arccsch 1", std::asinh(1.0)},
        {"arcsech 0.5", std::acosh(2.0)},
        {"arccoth 2", std::atanh(0.5)},
        {"Frac2Mnum(7, 2)", 3.5},
        {"min(3, 1, 2)", 1},
        {"max([1, 5], 3)", 5},
        {"abs(sqrt(-16))", 4},
        {"sqrt(-4)^2", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Value v = eval(QString::fromUtf8(c.text));
        // Stops the case when a complex value comes back, printing its display text.
        ASSERT_FALSE(v.isComplex()) << show(v).toStdString();
        EXPECT_NEAR(v.toDouble(), c.value, 1e-12 * std::max(1.0, std::fabs(c.value)));
    }
    // Result kinds: floor gives a 64-bit integer, gcf a 32-bit one, and sqrt a double even for a
    // perfect square.
    EXPECT_EQ(eval("floor 2.5").kind(), ValueKind::Int64);
    EXPECT_EQ(eval("gcf(4, 6)").kind(), ValueKind::Int32);
    EXPECT_EQ(eval("sqrt 4").kind(), ValueKind::Double);
}

TEST(Functions, ComplexValues)
{
    struct Case {
        const char* text;
        double re, im;
    };
    const double pi = std::numbers::pi;
    // l equals arccosh 2, the magnitude that appears in arcsin 2, arccos 2 and arccosh(-2).
    const double l = std::log(2.0 + std::sqrt(3.0)); // 1.3169...
    // Complex branches: log(-100) is ln 100/ln 10 = 2 plus i*pi/ln 10, and arctanh 2 is atanh(0.5)
    // - i*pi/2; sqrt(-4) + 1 shows that arithmetic keeps the complex kind.
    const Case cases[] = {
        {"sqrt(-4)", 0, 2},
        {"ln(-1)", 0, pi},
        {"log(-100)", 2, pi / std::log(10.0)},
        {"arcsin 2", pi / 2, -l},
        {"arccos 2", 0, l},
        {"arccosh 0.5", 0, pi / 3},
        {"arccosh(-2)", l, pi},
        {"arctanh 2", std::atanh(0.5), -pi / 2},
        {"(-1)^0.5", 0, 1},
        {"sqrt(-4) + 1", 1, 2},
        {"exp(sqrt(-1)*pi/2)", 0, 1},
        {"sin(sqrt(-1))", 0, std::sinh(1.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Value v = eval(QString::fromUtf8(c.text));
        ASSERT_TRUE(v.isComplex()) << show(v).toStdString();
        EXPECT_NEAR(v.complexValue().real(), c.re, 1e-12);
        EXPECT_NEAR(v.complexValue().imag(), c.im, 1e-12);
    }
    EXPECT_EQ(show(eval("sqrt(-4)")), "2i");
    // Minimum and maximum of complex values compare moduli.
    EXPECT_EQ(show(eval("max(3, sqrt(-16))")), "4i");
}

TEST(Functions, SpreadOverTheFirstArgument)
{
    struct Case {
        const char* text;
        const char* value;
    };
    // Functions map over an array first argument with the other arguments held fixed, so
    // FillArray([1,2],5) builds one array of 1 and one of 2; min instead reduces over every value,
    // scalars and array elements alike, and gives the scalar 1. An empty array maps to an empty
    // array.
    const Case cases[] = {
        {"sqrt([4, 9])", "[2,3]"},
        {"sin([0, pi/2])", "[0,1]"},
        {"round([1.25, 2.35], -1)", "[1.3,2.4]"},
        {"IfThen([TRUE, FALSE], 1, 2)", "[1,2]"},
        {"FillArray([1, 2], 5)", "[[5],[5,5]]"},
        {"min(2, [1, 1])", "1"},
        {"SubArray([10, 20, 30, 40], 2, 2)", "[20,30]"},
        {"abs(FillArray(0, 1))", "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(show(eval(QString::fromUtf8(c.text))), QString::fromUtf8(c.value));
    }
}

TEST(Functions, OtherResults)
{
    // EqCase is case-sensitive and NEqCase is its negation; a number and a string compare without
    // a conversion error.
    EXPECT_EQ(show(eval("IfThen(1 > 2, 'yes', 'no')")), "no");
    EXPECT_EQ(show(eval("EqCase('a', 'A')")), "False");
    EXPECT_EQ(show(eval("NEqCase('a', 'A')")), "True");
    EXPECT_EQ(show(eval("EqCase('a', 'a')")), "True");
    EXPECT_EQ(show(eval("EqCase(1.50, '1.50')")), "True");
}

TEST(Functions, Errors)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // Factorials beyond the supported range fail, and perm(70, 2) fails the same way though its
    // result is small. lcm(2.5, 5) divides by the zero that gcf gives for a non-integer, and
    // gcsr(2*10^8) divides by zero where gcs gives 0. Integer div and mod report "Division by
    // zero", divx the floating-point message. round(1, 400) overflows on 10^400, and floor(10^300)
    // cannot fit a 64-bit result. IfThen evaluates both branches, so 1/0 in the untaken one still
    // fails.
    const Case cases[] = {
        {"66!", "Factorial parameter out of range."},
        {"(-1)!", "Factorial parameter out of range."},
        {"(10^12)!", "Range check error"},
        {"perm(70, 2)", "Factorial parameter out of range."},
        {"comb(5, 7)", "Factorial parameter out of range."},
        {"gcf(3*10^10, 5)", "Range check error"},
        {"lcm(0, 5)", "Invalid floating point operation"},
        {"lcm(2.5, 5)", "Floating point division by zero"},
        {"gcsr(2*10^8)", "Floating point division by zero"},
        {"arcsec 0", "Floating point division by zero"},
        {"csc 0", "Floating point division by zero"},
        {"ln 0", "Floating point division by zero"},
        {"log 0", "Floating point division by zero"},
        {"logx(1, 5)", "Floating point division by zero"},
        {"arctanh 1", "Floating point division by zero"},
        {"exp 1000", "Floating point overflow"},
        {"cosh 1000", "Floating point overflow"},
        {"div(1, 0)", "Division by zero"},
        {"mod(1, 0)", "Division by zero"},
        {"divx(1, 0)", "Floating point division by zero"},
        {"sin 'abc'", "Could not convert variant of type (String) into type (Double)"},
        {"round(1, 400)", "Floating point overflow"},
        {"floor(10^300)", "Invalid floating point operation"},
        {"min(FillArray(0, 1))", "Variant or safe array index out of bounds"},
        {"Frac2Mnum(7.5, 2)", "First parameter of Frac2Mnum must be an integer"},
        {"Frac2Mnum(7, 2.5)", "Second parameter of Frac2Mnum must be an integer"},
        {"Frac2Mnum(1, 2, 'maybe')", "Third parameter of Frac2Mnum must evaluate to true or false"},
        {"Frac2Mnum(1, 0)", "Floating point division by zero"},
        {"IfThen('maybe', 1, 2)", "Could not convert variant of type (String) into type (Boolean)"},
        {"IfThen(TRUE, 1, 1/0)", "Floating point division by zero"},
        {"max(2, [[7]])", "Invalid variant operation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        // The lambda both evaluates and builds markup, so a failure at either stage is caught.
        EXPECT_EQ(errorOf([&] {
                      ExprPtr e = parse(text);
                      e->Evaluate();
                      e->GetMarkup(false);
                  }),
                  QString::fromUtf8(c.message));
    }
    // Markup with reduction reports the integer division error, unlike evaluation.
    EXPECT_EQ(errorOf([] { parse("Frac2Mnum(1, 0)")->GetMarkup(true); }), "Division by zero");
    // Both parts are evaluated before the first is checked.
    EXPECT_EQ(errorOf([] { parse("Frac2Mnum(7.5, 1/0)")->GetMarkup(true); }), "Floating point division by zero");
    // Evaluating a function with no arguments fails on argument 0 before its identifier is
    // examined.
    EXPECT_EQ(errorOf([] { TTDXExprFunction(77).Evaluate(); }), "List index out of bounds (0)");
    // Given one argument, identifier 77 reaches the unimplemented case.
    TTDXExprFunction unknown(77);
    unknown.AddArgument(parse("1"));
    EXPECT_EQ(errorOf([&] { unknown.Evaluate(); }), "function not yet implemented");
}

TEST(Functions, Markup)
{
    struct Case {
        const char* text;
        const char* markup;
    };
    // Single-argument min/max print as a lower-case prefix, and simple arguments lose their
    // parentheses (sin x) while compound ones keep them. rtx prints radicand first, then index.
    // Frac2Mnum(7, 2) is 3 whole and 1 over 2; for -7 both whole and numerator carry the sign. 4/8
    // stays unreduced unless the third argument is true, a whole quotient prints alone, and a zero
    // numerator prints 0.
    const Case cases[] = {
        {"gcf(12, 18)", "gcf(12,18)"},
        {"MIN(3)", "min 3"},
        {"max(a, b, c)", "max(a,b,c)"},
        {"sqrt(x+1)", "@RT{x+1}"},
        {"(n+1)!", "(n+1)!"},
        {"n!", "n!"},
        {"rtx(3, 8)", "@RT{8;3}"},
        {"exp(x+1)", "e@SUP{x+1}"},
        {"abs(x-1)", "@ABS{x-1}"},
        {"log@SUB{2}(x+1)", "log@SUB{2}(x+1)"},
        {"logx(b, x)", "log@SUB{b}x"},
        {"divx(a, b+1)", "a/(b+1)"},
        {"IfThen(a, b, c)", "IfThen(a,b,c)"},
        {"sin(x+1)", "sin(x+1)"},
        {"sin x", "sin x"},
        {"sin^-1 x", "sin@SUP{-1} x"},
        {"arcsin x", "arcsin x"},
        {"tanh@SUP{-1}(x+1)", "tanh@SUP{-1}(x+1)"},
        {"Frac2Mnum(7, 2)", "@MNUM{3;1;2}"},
        {"Frac2Mnum(6, 3)", "2"},
        {"Frac2Mnum(1, 2)", "@DIV{1;2}"},
        {"Frac2Mnum(4, 8, true)", "@DIV{1;2}"},
        {"Frac2Mnum(4, 8)", "@DIV{4;8}"},
        {"Frac2Mnum(0, 8)", "0"},
        {"Frac2Mnum(-7, 2)", "@MNUM{-3;-1;2}"},
        {"FillArray(3, 1)", "FillArray(3,1)"},
        {"EqCase('a', x)", "EqCase(\"a\",x)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse(QString::fromUtf8(c.text))->GetMarkup(true), QString::fromUtf8(c.markup));
    }
    // Copies do not carry the inverse notation.
    EXPECT_EQ(parse("sin^-1 x")->Clone()->GetMarkup(true), "arcsin x");
    // Written markup reads back to the same tree.
    for (const char* text : {"gcf(12,18)", "@RT{8;3}", "log@SUB{2}(x+1)", "IfThen(a,b,c)", "sin@SUP{-1} x",
                             "(n+1)!", "e@SUP{x}"}) {
        // Parsing the markup written from a tree must give a tree IsSame accepts as equal.
        ExprPtr once = parse(QString::fromUtf8(text));
        EXPECT_TRUE(parse(once->GetMarkup(true))->IsSame(*once)) << text;
    }
}

TEST(Functions, ReductionOfSquareRoots)
{
    struct Case {
        const char* text;
        const char* markup;
    };
    // Reduction moves the largest square factor outside: 72 = 36 * 2 gives 6@RT{2}. Roots of 1 and
    // 0, non-integers and symbols stay as written. Fractions are reduced, 6/8 to 3/4, even as
    // plain function arguments. For a negative radicand the sign stays inside: -72 gives 6@RT{-2}.
    const Case cases[] = {
        {"sqrt 72", "6@RT{2}"},
        {"sqrt 16", "4"},
        {"sqrt 7", "@RT{7}"},
        {"sqrt 1", "@RT{1}"},
        {"sqrt 0", "@RT{0}"},
        {"sqrt(2.5)", "@RT{2.5}"},
        {"sqrt x", "@RT{x}"},
        {"sqrt(6/8)", "@RT{@DIV{3;4}}"},
        {"sqrt(2*36)", "6@RT{2}"},
        // A negative radicand keeps its imaginary root.
        {"sqrt(-4)", "2@RT{-1}"},
        {"sqrt(-9)", "3@RT{-1}"},
        {"sqrt(-72)", "6@RT{-2}"},
        {"sqrt(-3)", "@RT{-3}"},
        {"sqrt(-1)", "@RT{-1}"},
        {"sin(6/8)", "sin @DIV{3;4}"},
        {"gcf(6/2, 8)", "gcf(3,8)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse(QString::fromUtf8(c.text))->Reduce(nullptr, "#.-----")->GetMarkup(false), QString::fromUtf8(c.markup));
    }
    // REDUCE in the text applies the same reduction when markup is built.
    EXPECT_EQ(parse("REDUCE(sqrt(-4))")->GetMarkup(false), "2@RT{-1}");
    // The reduced form keeps the value: 2 times the root of -1 is the square root of -4.
    EXPECT_TRUE(valueEquals(parse(parse("sqrt(-4)")->Reduce(nullptr, "#")->GetMarkup(false))->Evaluate(), eval("sqrt(-4)")));
    // Reduction fails for 200000000, the same magnitude at which gcsr divides by zero.
    EXPECT_EQ(errorOf([] { parse("sqrt 200000000")->Reduce(nullptr, "#"); }), "Floating point division by zero");
}

TEST(ArrayFunctions, FillArray)
{
    struct Case {
        const char* text;
        const char* value;
    };
    // Arguments are count, start and step: 4, 1, 0.5 gives 1, 1.5, 2, 2.5. A step of 0 or -1, or
    // no step, repeats the start, a count of 2.5 is truncated to 2, and a string start is repeated
    // only when no step is given.
    const Case cases[] = {
        {"FillArray(4, 1, 0.5)", "[1,1.5,2,2.5]"},
        {"FillArray(3, 7, 0)", "[7,7,7]"},
        {"FillArray(3, 7, -1)", "[7,7,7]"},
        {"FillArray(3, 7)", "[7,7,7]"},
        {"FillArray(0, 1, 1)", "[]"},
        {"FillArray(2, 'a')", "[a,a]"},
        {"FillArray(2.5, 1, 1)", "[1,2]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(show(eval(QString::fromUtf8(c.text))), QString::fromUtf8(c.value));
    }
    // A negative count fails, a count above one million is refused by size, and 10^10 fails
    // converting to an integer before the size check.
    EXPECT_EQ(errorOf([] { eval("FillArray(-1, 1, 1)"); }), "Error creating variant or safe array");
    EXPECT_EQ(errorOf([] { eval("FillArray(1000000000, 1, 1)"); }), "Array of 1000000000 elements is too large (at most 1000000)");
    EXPECT_EQ(errorOf([] { eval("FillArray(10^10, 1, 1)"); }), "Range check error");
    // Arrays of arrays count every element they reach, shared or not, so no walk over them
    // (comparison, upper-casing, flattening) can run away.
    EXPECT_EQ(eval("FillArray(999, FillArray(1000, 1))").weight(), 1000000u);
    EXPECT_EQ(errorOf([] { eval("FillArray(2000, FillArray(1000, 1))"); }),
              "Array of 1001001 elements is too large (at most 1000000)");
    // Combining two arrays of 600000 totals 1,200,000 and passes the limit.
    EXPECT_EQ(errorOf([] { eval("max(FillArray(600000, 1), FillArray(600000, 2))"); }),
              "Array of 1200000 elements is too large (at most 1000000)");
    // Array equality with = ignores letter case, unlike EqCase.
    EXPECT_EQ(show(eval("FillArray(2, FillArray(2, 'a')) = FillArray(2, FillArray(2, 'A'))")), "True");
    EXPECT_EQ(errorOf([] { eval("FillArray(2, 'a', 1)"); }), "Could not convert variant of type (String) into type (Double)");
}

TEST(ArrayFunctions, SubArray)
{
    struct Case {
        const char* text;
        const char* value;
    };
    // Start is 1-based and the count is clipped at the array's end (3, 10 gives two elements). A
    // count of 1, 0 or none returns the single element itself, not a one-element array, and an
    // element that is itself an array comes back whole.
    const Case cases[] = {
        {"SubArray([10, 20, 30, 40], 2, 2)", "[20,30]"},
        {"SubArray([10, 20, 30, 40], 3, 10)", "[30,40]"},
        {"SubArray([10, 20, 30, 40], 2, 1)", "20"},
        {"SubArray([10, 20, 30, 40], 2, 0)", "20"},
        {"SubArray([10, 20, 30, 40], 2)", "20"},
        {"SubArray([10, 20, 30, 40], 4, 1)", "40"},
        {"SubArray([10, [20, 21]], 2)", "[20,21]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(show(eval(QString::fromUtf8(c.text))), QString::fromUtf8(c.value));
    }
    // A single element comes back as a formatted value rather than an array.
    EXPECT_EQ(eval("SubArray([10, 20, 30, 40], 2, 1)").kind(), ValueKind::Formatted);
    EXPECT_EQ(errorOf([] { eval("SubArray([10, 20, 30, 40], 5, 1)"); }), "Start element is outside of array");
    EXPECT_EQ(errorOf([] { eval("SubArray(5, 1, 1)"); }), "First parameter is not an array.");
    // Start 0 fails with the index error, not the outside-of-array message that start 5 gives.
    EXPECT_EQ(errorOf([] { eval("SubArray([1, 2], 0)"); }), "Variant or safe array index out of bounds");
}

TEST(ArrayFunctions, NewtonSolve)
{
    // Logs every point the solver evaluates, so tests can check where evaluation starts.
    struct Recorder {
        std::vector<double> points;
        std::function<double(double)> f;
    };
    const auto solver = [](Recorder& r) {
        // The callback captures nothing; it reaches the recorder through the data pointer passed
        // next to it.
        return TTDXNewtonRamson([](void* data, double x) {
            auto* rec = static_cast<Recorder*>(data);
            rec->points.push_back(x);
            return rec->f(x);
        }, &r);
    };

    Recorder square;
    square.f = [](double x) { return x * x - 2; };
    // Start 1 with step 0.1; the root is accepted once x^2 - 2 is within 0.005 of zero.
    const double root = solver(square).NewtonSolve(1, 0.1);
    EXPECT_LE(std::fabs(root * root - 2), 0.005);

    Recorder fromZero;
    fromZero.f = [](double x) { return x - 3; };
    solver(fromZero).NewtonSolve(0, 1);
    // A starting point of 0 is evaluated at 1e-8 instead.
    EXPECT_EQ(fromZero.points.at(0), 1e-8);

    Recorder secondAtZero;
    secondAtZero.f = [](double x) { return x - 3; };
    solver(secondAtZero).NewtonSolve(-0.05, 0.05);
    // Start -0.05 plus step 0.05 lands on 0, so the second point is moved to 1e-8 as well.
    EXPECT_EQ(secondAtZero.points.at(1), 1e-8);

    Recorder constant;
    constant.f = [](double) { return 1.0; };
    EXPECT_EQ(errorOf([&] { solver(constant).NewtonSolve(1, 1); }), "Newton-Ramson algorithm reached a constant function point");

    Recorder plateau; // equal values at two new points
    plateau.f = [](double x) { return x < 5 ? x - 10 : 7.0; };
    // From 20 and 21 the function gives 7 at both points, which counts as constant.
    EXPECT_EQ(errorOf([&] { solver(plateau).NewtonSolve(20, 1); }), "Newton-Ramson algorithm reached a constant function point");

    Recorder noRoot;
    noRoot.f = [](double x) { return x * x + 1; };
    // x^2 + 1 has no real root, so the solver stops at its iteration limit.
    EXPECT_EQ(errorOf([&] { solver(noRoot).NewtonSolve(1, 0.5); }), "Newton-Ramson algorithm reached 1000 iterations");

    Recorder failing;
    failing.f = [](double) -> double { throw Exception(QStringLiteral("model failed")); };
    // An exception thrown by the callback reaches the caller with its text unchanged.
    EXPECT_EQ(errorOf([&] { solver(failing).NewtonSolve(1, 1); }), "model failed");
}
