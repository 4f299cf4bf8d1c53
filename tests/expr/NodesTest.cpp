// The nodes of the tree: evaluation, markup, form tests, sameness and similarity,
// canonical forms and reductions.
#include "ExprTestSupport.h"

#include "expr/RIRExprBinary.h"
#include "expr/RIRExprLiteral.h"
#include "expr/RIRExprReference.h"
#include "expr/RIRExprRelational.h"

#include <gtest/gtest.h>

using namespace rir;
using exprtest::errorOf;
using exprtest::eval;
using exprtest::parse;
using exprtest::show;

namespace {

// Returns GetMarkup(true), the display form; GetMarkup(false) is the value form that writes a
// string's text.
QString markup(const QString& text)
{
    return parse(text)->GetMarkup(true);
}

// Wraps a double in a literal node so tests can build nodes directly, bypassing the parser.
ExprPtr lit(double x)
{
    return std::make_unique<TTDXExprLiteral>(Value::fromDouble(x));
}

// A node that stands for an answer field: it compares by text or through an evaluator.
class FieldNode : public TTDXExpr {
public:
    FieldNode(int mode, QString text) : m_mode(mode), m_text(std::move(text)) {}
    ExprKind kind() const override { return ExprKind::Other; }
    QString ClassName() const override { return QStringLiteral("FieldNode"); }
    Value Evaluate() const override { return Value::fromText(m_text); }
    // Relational nodes read this mode to choose how to compare the field, as the answer-field test
    // below exercises.
    int GetCompareMode() const override { return m_mode; }
    Value GetTextValue() const override { return Value::fromText(m_text); }
    bool IsSame(const TTDXExpr&) const override { return false; }
    ExprPtr Clone() const override { return std::make_unique<FieldNode>(m_mode, m_text); }
    QString GetMarkup(bool) const override { return m_text; }

private:
    int m_mode;
    QString m_text;
};

} // namespace

TEST(Nodes, EvaluateOperators)
{
    struct Case {
        const char* text;
        const char* value;
    };
    // The list product pads the shorter list: [1,2,3] times [2,2] yields [2,4,0], so a missing
    // element acts as 0. (-8)^(1/3) and @RT{-8;3} both give -2, the real odd root of a negative
    // base.
    const Case cases[] = {
        {"1+2*3", "7"},
        {"7/2", "3.5"},
        {"([1,2,3]) + 10", "[11,12,13]"},
        {"([1,2,3]) * ([2,2])", "[2,4,0]"},
        {"5 - ([1,2])", "[4,3]"},
        {"2^0.5", "1.4142135623731"},
        {"(-8)^2", "64"},
        {"(-8)^(1/3)", "-2"},
        {"@RT{-8;3}", "-2"},
        {"-(3)", "-3"},
        {"NOT TRUE", "False"},
        {"TRUE AND 1 < 2", "True"},
        {"'ab' + 'cd'", "abcd"},
        {"@MNUM{2;1;4}", "2.25"},
        {"(1/2, 3)", "(0.5,3)"},
        {"&inf; > 10^300", "True"},
    };
    for (const Case& c : cases) {
        // Cases with empty expected text are skipped rather than compared.
        if (!*c.value)
            continue;
        SCOPED_TRACE(c.text);
        EXPECT_EQ(show(eval(QString::fromUtf8(c.text))), QString::fromUtf8(c.value));
    }
    EXPECT_EQ(show(eval("x*3+y", {{"x", Value::fromDouble(2)}, {"y", Value::fromDouble(1)}})), "7");
    // The parts are added as they stand: -2 plus 1/2 gives -1.5, so the sign stays on the whole
    // part only.
    EXPECT_EQ(show(TTDXExprMixedNum(lit(-2), lit(1), lit(2)).Evaluate()), "-1.5");
    // Powers give a Double even when the result is whole, as (-8)^2 = 64 shows.
    EXPECT_EQ(eval("2^0.5").kind(), ValueKind::Double);
    EXPECT_EQ(eval("(-8)^2").kind(), ValueKind::Double);
}

TEST(Nodes, OperatorErrors)
{
    // Each case pins the exact message text. Operand order matters for strings: 'a' - 1 fails as
    // an invalid operation, while 1 - 'a' tries to read 'a' as a number and reports that.
    EXPECT_EQ(errorOf([] { eval("1/0"); }), "Floating point division by zero");
    EXPECT_EQ(errorOf([] { eval("NOT 5"); }), "Invalid variant operation");
    EXPECT_EQ(errorOf([] { eval("10^400"); }), "Floating point overflow");
    EXPECT_EQ(errorOf([] { eval("'a' - 1"); }), "Invalid variant operation");
    EXPECT_EQ(errorOf([] { eval("1 - 'a'"); }), "'a' is not a valid floating point value");
    EXPECT_EQ(errorOf([] { eval("([1,[2]]) + 1"); }), "Invalid variant operation");
    // Operator codes the nodes do not handle raise an error when evaluated, not when built.
    EXPECT_EQ(errorOf([] { TTDXExprBinary(9, lit(1), lit(2)).Evaluate(); }), "invalid floating point operation");
    EXPECT_EQ(errorOf([] { TTDXExprUnary(5, lit(1)).Evaluate(); }), "invalid unary operation");
    EXPECT_EQ(errorOf([] { TTDXExprRelational(nullptr, 9, lit(1), lit(2)).Evaluate(); }), "invalid relational operation");
    // The other operators of the node.
    EXPECT_EQ(show(TTDXExprBinary(TTDXExprBinary::opNroot, lit(-8), lit(3)).Evaluate()), "-2");
    EXPECT_EQ(show(TTDXExprBinary(TTDXExprBinary::opMod, lit(7), lit(3)).Evaluate()), "1");
}

TEST(Nodes, Relations)
{
    struct Case {
        const char* text;
        const char* value;
    };
    // Equality ignores case and compares across kinds ('5' equals 5, [3] equals 3), and 3 >=
    // 3.0000000000001 holds, so ordering tolerates a tiny difference. CONTAINS counts repeats:
    // [1,1] contains [1,1] but [1] does not. ONLY needs both lists to hold the same elements in
    // any order.
    const Case cases[] = {
        {"'abc' = 'ABC'", "True"},
        {"'abc' <> 'ABD'", "True"},
        {"5 = '5'", "True"},
        {"'<a>' = '<A>'", "True"},
        {"[3] = 3", "True"},
        {"2 < 3", "True"},
        {"3 >= 3.0000000000001", "True"},
        {"'b' > 'a'", "True"},
        {"[1,2] CONTAINS [2]", "True"},
        {"[1,2] ONLY [2,1]", "True"},
        {"[1,2] ONLY [2]", "False"},
        {"[1,1] CONTAINS [1,1]", "True"},
        {"[1] CONTAINS [1,1]", "False"},
        {"['a','b'] contains ['B']", "True"},
        {"(1,2) = (1,2)", "True"},
        {"(1,2) <> (1,3)", "True"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(show(eval(QString::fromUtf8(c.text))), QString::fromUtf8(c.value));
    }
    EXPECT_EQ(errorOf([] { eval("3 CONTAINS [3]"); }), "Need a list on each side of a CONTAINS operator.");
    EXPECT_EQ(errorOf([] { eval("[3] ONLY 3"); }), "Need a list on each side of an ONLY operator.");
    // Pairs support equality but not ordering.
    EXPECT_EQ(errorOf([] { eval("(1,2) < (3,4)"); }), "Invalid variant operation");
    // Very long lists are refused before comparing, and the message names both lengths.
    EXPECT_EQ(errorOf([] { eval("FillArray(100000, 1) CONTAINS FillArray(1000, 1)"); }),
              "Lists of 100000 and 1000 elements are too long to compare");
}

TEST(Nodes, RelationsOfAnswerFields)
{
    // The fake problem supplies the evaluator hook and collects logged errors.
    exprtest::FakeProblem problem;
    // Compare mode 1: the field's text against the right side's text, ignoring case.
    TTDXExprRelational asText(&problem, TTDXExprRelational::opEQ, std::make_unique<FieldNode>(1, "Blue"),
                              parse("'BLUE'"));
    EXPECT_TRUE(asText.Evaluate().toBool());
    // Compare mode 2: graded by the problem's evaluator.
    QStringList graded;
    problem.anyform = [&](const QString& response, const QString& correct) {
        graded << response + u'|' + correct;
        return response == "1/2";
    };
    TTDXExprRelational byEvaluator(&problem, TTDXExprRelational::opEQ, std::make_unique<FieldNode>(2, "1/2"),
                                   parse("0.5"));
    EXPECT_TRUE(byEvaluator.Evaluate().toBool());
    // The evaluator gets the field's text as the response and the right side's value written as
    // text, 0.5, as the correct answer.
    EXPECT_EQ(graded, QStringList({"1/2|0.5"}));
    // A failing evaluator logs the error and answers false.
    problem.anyform = [](const QString&, const QString&) -> bool { throw Exception(QStringLiteral("bad answer")); };
    EXPECT_FALSE(byEvaluator.Evaluate().toBool());
    EXPECT_EQ(problem.errorsShown, QStringList({"Error in equals:bad answer"}));
    // Orderings always compare values.
    TTDXExprRelational ordering(&problem, TTDXExprRelational::opLT, std::make_unique<FieldNode>(2, "1"), parse("2"));
    EXPECT_TRUE(ordering.Evaluate().toBool());
}

TEST(Nodes, Markup)
{
    struct Case {
        const char* text;
        const char* markup;
    };
    // Among the multiplication cases: the sign is dropped before a following letter, group or
    // function (3x, xy, 2(a+b)). It stays between two numbers, before a number after a letter,
    // after a function application, before a negated factor and before a factorial. A number after
    // a group is wrapped: (a+b)(2).
    const Case cases[] = {
        // Multiplication signs.
        {"3*x", "3x"},
        {"x*3", "x*3"},
        {"2*3", "2*3"},
        {"(a+b)*(c+d)", "(a+b)(c+d)"},
        {"2*(a+b)", "2(a+b)"},
        {"(a+b)*2", "(a+b)(2)"},
        {"x &times; y", "x&times;y"},
        {"3 pi", "3&pi;"},
        {"pi*3", "&pi;*3"},
        {"2 sin x", "2sin x"},
        {"sin x * (a+b)", "sin x*(a+b)"},
        {"x*y^2", "xy@SUP{2}"},
        {"2*3*x", "2*3x"},
        {"x*(-y)", "x*-y"},
        {"2*x!", "2*x!"},
        {"(1/2)*x", "@DIV{1;2}x"},
        // Sums and differences.
        {"x-(-y)", "x-(-y)"},
        {"x+(-y)", "x+(-y)"},
        {"a-(b+c)", "a-(b+c)"},
        {"(a-b)-c", "a-b-c"},
        // Divisions.
        {"(-x)/2", "-@DIV{x;2}"},
        {"(a+b)/c", "@DIV{a+b;c}"},
        {"1/(-2)", "-@DIV{1;2}"},
        {"(-1)/(-2)", "@DIV{1;2}"},
        {"x &div; y", "@DIV{x;y}"},
        // Powers.
        {"(a+b)^2", "(a+b)@SUP{2}"},
        {"x^2", "x@SUP{2}"},
        {"2^(1/2)", "2@SUP{@DIV{1;2}}"},
        {"sin^2 x", "sin@SUP{2} x"},
        {"sin(x)^2", "sin x@SUP{2}"},
        {"(-2)^2", "(-2)@SUP{2}"},
        // Unary nodes.
        {"-(-x)", "x"},
        {"-(a+b)", "-(a+b)"},
        {"-3", "-3"},
        {"NOT x", " not x"},
        {"NOT (a or b)", " not (a or b)"},
        // Logic and relations.
        {"a and (b or c)", "a and (b or c)"},
        {"a or b and c", "a or b and c"},
        {"x = 3", "x=3"},
        {"x <> 3", "x<>3"},
        {"[1,2] contains [2]", "1,2 CONTAINS 2"},
        // Structural nodes.
        {"(1,2)", "(1,2)"},
        {"@MNUM{2;1;4}", "@MNUM{2;1;4}"},
        {"pi", "&pi;"},
        {"e", "e"},
        {"&inf;", "&inf;"},
        {"\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
    };
    // Signs of divisions are pulled in front: (-x)/2 and 1/(-2) become -@DIV, and two negatives
    // cancel. Parentheses go only where the meaning needs them: (a-b)-c loses them, a-(b+c) keeps
    // them, and -(-x) collapses to x. NOT is written with a leading space.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(markup(QString::fromUtf8(c.text)), QString::fromUtf8(c.markup));
    }
    // The value form writes a string's text.
    EXPECT_EQ(parse("'say \"hi\"'")->GetMarkup(false), "say \"hi\"");
    // Other operators of the node.
    EXPECT_EQ(TTDXExprBinary(TTDXExprBinary::opMod, parse("a+b"), parse("c")).GetMarkup(true), "(a+b) mod c");
    EXPECT_EQ(TTDXExprBinary(TTDXExprBinary::opNroot, parse("x"), parse("3")).GetMarkup(true), "@RT{x;3}");
    // An operator code with no markup of its own is written as a question mark between the
    // operands.
    EXPECT_EQ(TTDXExprBinary(12, parse("x"), parse("3")).GetMarkup(true), "x?3");
}

TEST(Nodes, Literals)
{
    // A number built with grouping keeps its value but is written as @CNUM; HasDigitGrouping is
    // also true for 999.5 and false for 1234, as pinned here.
    const TTDXExprLiteral grouped(MakeFormattedNumber("12,345", 12345));
    EXPECT_EQ(grouped.GetMarkup(false), "@CNUM{12345}");
    EXPECT_TRUE(grouped.HasDigitGrouping());
    EXPECT_TRUE(TTDXExprLiteral(MakeFormattedNumber("999.5", 999.5)).HasDigitGrouping());
    EXPECT_FALSE(TTDXExprLiteral(MakeFormattedNumber("1234", 1234)).HasDigitGrouping());
    // IsWholeNumber accepts 3.0000001 but rejects 2.9999999, and the text literal here is not
    // whole.
    EXPECT_TRUE(TTDXExprLiteral(Value::fromDouble(3.0000001)).IsWholeNumber());
    EXPECT_FALSE(TTDXExprLiteral(Value::fromDouble(2.9999999)).IsWholeNumber());
    EXPECT_FALSE(TTDXExprLiteral(Value::fromText("abc")).IsWholeNumber());

    // A literal given a name writes that name in both markup forms instead of its digits.
    const TTDXExprLiteral piLiteral(Value::fromDouble(3.141592653589793), "&PI;");
    EXPECT_TRUE(piLiteral.IsNamedConstant());
    EXPECT_EQ(piLiteral.GetMarkup(true), "&PI;");
    EXPECT_EQ(piLiteral.GetMarkup(false), "&PI;");

    // -1 is not atomic, and its canonical form spells the sign as a product, while 0 stays as it
    // is.
    const TTDXExprLiteral minusOne(Value::fromInt32(-1));
    EXPECT_FALSE(minusOne.IsAtomic());
    EXPECT_EQ(minusOne.CanonicalForm()->GetDebugText(), "Multiply[1,-1]");
    const TTDXExprLiteral zero(Value::fromInt32(0));
    EXPECT_TRUE(zero.IsAtomic());
    EXPECT_EQ(zero.CanonicalForm()->GetDebugText(), "0");
}

TEST(Nodes, FormTests)
{
    struct Case {
        const char* text;
        bool number, wholeFraction, reducedFraction, simplified, productForm;
    };
    // 6/8 is a whole fraction but not reduced, yet counts as simplified; -3/4 is reduced but not
    // simplified, so the leading sign alone fails IsSimplified. The pair counts as a whole
    // fraction through its 1/2 part. Only the plain number and the mixed number count as numbers,
    // and 2*3 is in product form while 2*x is not.
    const Case cases[] = {
        {"6/8", false, true, false, true, false},
        {"3/4", false, true, true, true, false},
        {"(1+2)/4", false, false, false, false, false},
        {"2*3", false, false, false, false, true},
        {"2*x", false, false, false, false, false},
        {"-3/4", false, true, true, false, false},
        {"(1/2, 3)", false, true, false, true, false},
        {"(x, 3)", false, false, false, false, false},
        {"@MNUM{1;2;3}", true, false, false, false, true},
        {"7", true, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ExprPtr e = parse(QString::fromUtf8(c.text));
        EXPECT_EQ(e->IsNumber(), c.number);
        EXPECT_EQ(e->IsWholeFraction(), c.wholeFraction);
        EXPECT_EQ(e->IsReducedFraction(), c.reducedFraction);
        EXPECT_EQ(e->IsSimplified(), c.simplified);
        EXPECT_EQ(e->IsProductForm(), c.productForm);
    }
    // The searches descend into children: the pair is found inside a sum, the division inside the
    // pair, and the pair under a negation.
    ExprPtr nested = parse("1 + (2, x/3)");
    ASSERT_NE(nested->FindOrderedPair(), nullptr);
    EXPECT_EQ(nested->FindOrderedPair()->GetMarkup(true), "(2,@DIV{x;3})");
    EXPECT_EQ(nested->FindDivision()->GetMarkup(true), "@DIV{x;3}");
    EXPECT_EQ(parse("x+1")->FindDivision(), nullptr);
    EXPECT_TRUE(parse("-x")->IsNumber() == false);
    EXPECT_TRUE(parse("-(1,2)")->FindOrderedPair() != nullptr);
}

TEST(Nodes, SamenessAndSimilarity)
{
    struct Case {
        const char* a;
        const char* b;
        bool same, similar, similarNumeric;
    };
    // IsSame is structural but ignores the case of names and strings and treats 1.0 as 1.
    // IsSimilar also lets operands of sums, products and lists swap and drops factors of 1, but
    // keeps +0. With its flag set it also folds constant factors, so 2*x*3 matches 6*x. [1,2]
    // matches [2,1], but [1,1] does not match [1,2].
    const Case cases[] = {
        {"x+y", "x+y", true, true, true},
        {"x+y", "y+x", false, true, true},
        {"2*x", "x*2", false, true, true},
        {"a+0", "0+a", false, true, true},
        {"a+0", "a", false, false, false},
        {"x*1*y", "y*x", false, true, true},
        {"2*x*3", "6*x", false, false, true},
        {"x-y", "y-x", false, false, false},
        {"x/y", "x/y", true, true, true},
        {"x^2", "x^3", false, false, false},
        {"[1,2]", "[2,1]", false, true, true},
        {"[1,1]", "[1,2]", false, false, false},
        {"(1,x)", "(1,x)", true, true, true},
        {"-x", "-x", true, true, true},
        {"-x", "NOT x", false, false, false},
        {"sin x", "sin x", true, true, true},
        {"sin(x+y)", "sin(y+x)", false, true, true},
        {"x = 3", "x = 3", true, true, true},
        {"X+Y", "y+x", false, true, true},
        {"'Abc'", "'aBC'", true, true, true},
        {"1.0", "1", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        ExprPtr a = parse(QString::fromUtf8(c.a)), b = parse(QString::fromUtf8(c.b));
        EXPECT_EQ(a->IsSame(*b), c.same);
        EXPECT_EQ(a->IsSimilar(*b, false), c.similar);
        EXPECT_EQ(a->IsSimilar(*b, true), c.similarNumeric);
    }
    // divx decides against a division.
    EXPECT_TRUE(parse("a/b")->IsSame(*parse("divx(a, b)")));
    // The reverse check shows that recognising the other form works from either side.
    EXPECT_TRUE(parse("divx(a, b)")->IsSame(*parse("a/b")));
}

TEST(Nodes, CanonicalForms)
{
    // Canonical forms are compared through GetDebugText, which writes each node as Name[children].
    const auto canonical = [](const char* text) { return parse(QString::fromUtf8(text))->CanonicalForm(); };
    struct Case {
        const char* text;
        const char* form;
    };
    // Subtraction becomes Add with a -1 factor, a number first: a-2 gives Multiply[2,-1] but a-b
    // gives Multiply[-1,b]. Division becomes a power with a negated exponent, and a unit numerator
    // is dropped. Frac2Mnum splits 7/2 into 3 and 1/2, gives 2 for 6/3, and leaves the proper
    // fraction 1/2 as a Divide and 0/2 as 0. REDUCE leaves no node of its own.
    const Case cases[] = {
        {"a-b", "Add[a,Multiply[-1,b]]"},
        {"a-2", "Add[a,Multiply[2,-1]]"},
        {"a-(-2)", "Add[a,Multiply[-1,Multiply[-1,2]]]"},
        {"1*x", "x"},
        {"x*1", "x"},
        {"1/x^2", "Power[x,Multiply[2,-1]]"},
        {"3/x^2", "Multiply[3,Power[x,Multiply[2,-1]]]"},
        {"1/x", "Power[x,Multiply[-1,1]]"},
        {"a/(-x)", "Multiply[a,Multiply[-1,Power[x,Multiply[-1,1]]]]"},
        {"-x", "Multiply[-1,x]"},
        {"sqrt x", "Power[x,Power[2,Multiply[1,-1]]]"},
        {"rtx(3, x)", "Power[x,Power[3,Multiply[1,-1]]]"},
        {"divx(a, b)", "Multiply[a,Power[b,Multiply[-1,1]]]"},
        {"Frac2Mnum(7, 2)", "Mnum[3,1,2]"},
        {"Frac2Mnum(6, 3)", "2"},
        {"Frac2Mnum(1, 2)", "Divide[1,2]"},
        {"Frac2Mnum(0, 2)", "0"},
        {"sin(a-b)", "sin[Add[a,Multiply[-1,b]]]"},
        {"[a-b, 2]", "List[Add[a,Multiply[-1,b]],2]"},
        {"(a-b, 2)", "Pair[Add[a,Multiply[-1,b]],2]"},
        {"x = a-b", "EQ[x,Add[a,Multiply[-1,b]]]"},
        {"REDUCE(a-b)", "Add[a,Multiply[-1,b]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(canonical(c.text)->GetDebugText(), QString::fromUtf8(c.form));
    }
    // Rewriting both sides the same way is what lets a-b match a+(-1)*b and x/y match x*y^(-1),
    // while x/y and y/x stay apart.
    EXPECT_TRUE(canonical("a-b")->IsSimilar(*canonical("a+(-1)*b"), false));
    EXPECT_TRUE(canonical("a-b*c")->IsSimilar(*canonical("a+(-1)*c*b"), false));
    EXPECT_TRUE(canonical("x/y")->IsSimilar(*canonical("x*y^(-1)"), false));
    EXPECT_FALSE(canonical("x/y")->IsSimilar(*canonical("y/x"), false));
}

TEST(Nodes, Reductions)
{
    struct Case {
        const char* text;
        const char* format;
        const char* markup;
    };
    // Reduce rewrites with a format string. Under #.----- fractions go to lowest terms with one
    // sign in front and plain arithmetic is folded. #.## writes the fraction's parts with two
    // decimals, and #,### gives a grouped number. An empty format keeps 1/4 as a fraction, while
    // 0.1+0.2 comes out as 0.3.
    const Case cases[] = {
        {"6/8", "#.-----", "@DIV{3;4}"},
        {"8/4", "#.-----", "2"},
        {"-6/8", "#.-----", "-@DIV{3;4}"},
        {"6/(-8)", "#.-----", "-@DIV{3;4}"},
        {"2.5/2", "#.-----", "1.25"},
        {"3-5", "#.-----", "-2"},
        {"2+3*4", "#.-----", "14"},
        {"2^10", "#", "1024"},
        {"x+6/8", "#.-----", "x+@DIV{3;4}"},
        {"1/3", "#.##", "@DIV{1.00;3.00}"},
        {"1234*10", "#,###", "@CNUM{12340}"},
        {"1/4", "", "@DIV{1;4}"},
        {"0.1+0.2", "", "0.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse(QString::fromUtf8(c.text))->Reduce(nullptr, QString::fromUtf8(c.format))->GetMarkup(false),
                  QString::fromUtf8(c.markup));
    }
    // The REDUCE node writes its reduced tree and evaluates its argument.
    EXPECT_EQ(markup("REDUCE(6/8)"), "@DIV{3;4}");
    EXPECT_EQ(eval("REDUCE(6/8)").toDouble(), 0.75);
    EXPECT_EQ(markup("1 + REDUCE(6/8)"), "1+@DIV{3;4}");
    // Inside a product the reduced -2 is written without parentheses, after a kept multiplication
    // sign.
    EXPECT_EQ(markup("2*REDUCE(3-5)"), "2*-2");
    // A format given as a second argument applies to the parts: 10/4 reduces to 5/2, written with
    // one decimal.
    EXPECT_EQ(markup("REDUCE(10/4, '#.#')"), "@DIV{5.0;2.0}");
}

TEST(Nodes, ChildrenAndClones)
{
    ExprPtr e = parse("x + y");
    EXPECT_EQ(e->GetChildCount(), 2);
    // SetChild on a binary node replaces the operand at that index; index 2 of a two-child node
    // and any index of a literal throw.
    e->SetChild(1, parse("z*2"));
    EXPECT_EQ(e->GetMarkup(true), "x+z*2");
    EXPECT_EQ(errorOf([&] { e->GetChild(2); }), "Expression index out of bounds");
    EXPECT_EQ(errorOf([&] { parse("7")->GetChild(0); }), "Expression index out of bounds");

    TTDXExprList list;
    list.AddChild(parse("1"));
    // On a list, SetChild at the current count appends (one child, index 1); a farther index
    // throws.
    list.SetChild(1, parse("2"));
    EXPECT_EQ(list.GetMarkup(true), "1,2");
    EXPECT_EQ(errorOf([&] { list.SetChild(5, parse("3")); }), "Can not add expression at position 5");
    EXPECT_EQ(show(list.Evaluate()), "[1,2]");
    // An empty list evaluates to an empty array.
    EXPECT_EQ(show(TTDXExprList().Evaluate()), "[]");

    ExprPtr tree = parse("[sin(x)^2 + 1, (2, 3)] CONTAINS [@MNUM{1;2;3}]");
    // Clone is deep: after the original tree is destroyed, the copy still writes its full debug
    // text.
    ExprPtr copy = tree->Clone();
    EXPECT_TRUE(copy->IsSame(*tree));
    EXPECT_EQ(copy->GetDebugText(), tree->GetDebugText());
    tree.reset();
    EXPECT_EQ(copy->GetDebugText(), "CONTAINS[List[Add[sin[Power[x,2]],1],Pair[2,3]],List[Mnum[1,2,3]]]");
}
