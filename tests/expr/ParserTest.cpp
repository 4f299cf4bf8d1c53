// The grammar: trees built for each rule, error numbers and positions, and the limits that
// keep outside text from exhausting the machine.
#include "ExprTestSupport.h"

#include "expr/ExprFastPath.h"
#include "expr/RIRExprBinary.h"
#include "expr/RIRExprFunction.h"
#include "expr/RIRExprLiteral.h"
#include "expr/RIRExprParser.h"
#include "expr/RIRExprVariable.h"
#include "utils/KvStrUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace rir;
using exprtest::errorOf;
using exprtest::show;

namespace {

// Parses with the shared test helper and returns the root's debug text, the bracketed node form
// such as Add[1,Multiply[2,3]] that the precedence table compares against.
QString tree(const QString& text)
{
    return exprtest::parse(text)->GetDebugText();
}

// Holds what an EExprParseError carried. A number of -1 means no parse error was thrown, so a text
// that parses cleanly fails its expectation instead of crashing.
struct ParseFailure {
    int number = -1;
    int line = 0;
    int column = 0;
    QString text;
};

// Runs the parser directly and catches only EExprParseError; any other exception escapes to the
// test. With barPrePass, PrepareAbsBars first rewrites each closing bar to '?' ("|x|" becomes
// "|x?"). Passing false lets the raw bars reach the grammar.
ParseFailure failure(const QString& text, bool barPrePass = true)
{
    ParseFailure f;
    try {
        TTDXExprParserX p;
        // Load must come before Execute; Execute parses whatever text was loaded last.
        p.Load(barPrePass ? PrepareAbsBars(text) : text);
        p.Execute();
    } catch (const EExprParseError& e) {
        f.number = e.number();
        f.line = e.line();
        f.column = e.column();
        f.text = e.message();
    }
    return f;
}

} // namespace

TEST(Parser, BuildsTreesWithThePrecedenceOfTheLanguage)
{
    struct Case {
        const char* text;
        const char* tree;
    };
    // Worked readings: "--x" loses both signs while "---x" keeps one Minus. "-2^2" is Minus[Power]
    // because power binds tighter than unary minus. "2^3^2" nests to the right. "2 -3" is a
    // subtraction, not an implicit product with -3. "2 1/3" multiplies first and then divides,
    // left to right.
    const Case cases[] = {
        {"1+2*3", "Add[1,Multiply[2,3]]"},
        {"a-b-c", "Subtract[Subtract[a,b],c]"},
        {"(a < b) = c", "EQ[LT[a,b],c]"},
        {"a AND b OR c", "Or[And[a,b],c]"},
        {"a OR b AND c", "Or[a,And[b,c]]"},
        {"NOT NOT x", "Not[Not[x]]"},
        {"NOT a = b", "Not[EQ[a,b]]"},
        {"--x", "x"},
        {"---x", "Minus[x]"},
        {"2*-3", "Multiply[2,Minus[3]]"},
        {"2^-1", "Power[2,Minus[1]]"},
        {"2^3^2", "Power[2,Power[3,2]]"},
        {"-2^2", "Minus[Power[2,2]]"},
        {"-x^2", "Minus[Power[x,2]]"},
        {"2@SUP{1+1}", "Power[2,Add[1,1]]"},
        // Implicit multiplication.
        {"6/2x", "Multiply[Divide[6,2],x]"},
        {"2 3", "Multiply[2,3]"},
        {"2(3+x)", "Multiply[2,Add[3,x]]"},
        {"2 sin x", "Multiply[2,sin[x]]"},
        {"2 -3", "Subtract[2,3]"},
        {"2 1/3", "Divide[Multiply[2,1],3]"},
        {"2x!", "Multiply[2,fact[x]]"},
        {"(x+1)!", "fact[Add[x,1]]"},
        {"x &times; y &div; z", "Divide[Multiply[x,y],z]"},
        // Function arguments without parentheses.
        {"sin 2x", "sin[Multiply[2,x]]"},
        {"sin x y", "sin[Multiply[x,y]]"},
        {"sin(x)^2", "sin[Power[x,2]]"},
        {"sin 2x^2", "sin[Power[Multiply[2,x],2]]"},
        {"sqrt x + 1", "Add[sqrt[x],1]"},
        {"sin^2 x", "Power[sin[x],2]"},
        {"sin@SUP{2}x", "Power[sin[x],2]"},
        {"sin^-1 x", "arcsin[x]"},
        {"cosh@SUP{-1}x", "arccosh[x]"},
        {"sin^(-1) x", "arcsin[x]"},
        {"csch^-1 x", "arccsch[x]"},
        {"log@SUB{2} 8", "logx[2,8]"},
        {"log@SUB{b} x", "logx[b,x]"},
        {"log 100", "log[100]"},
        {"gcf(12, 18)", "gcf[12,18]"},
        {"MIN(3)", "min[3]"},
        {"max(1, [2, 3], x)", "max[1,List[2,3],x]"},
        {"IfThen(1 > 2, 'yes', 'no')", "IfThen[GT[1,2],yes,no]"},
        {"FillArray(3, 1, 0.5)", "FillArray[3,1,0.5]"},
        {"SubArray([1,2,3], 2)", "SubArray[List[1,2,3],2]"},
        // Markup forms.
        {"@RT{8;3}", "rtx[3,8]"},
        {"@RT{9}", "sqrt[9]"},
        {"@ABS{x-1}", "abs[Subtract[x,1]]"},
        {"|x|+|y|", "Add[abs[x],abs[y]]"},
        {"@DIV{1;2}", "Divide[1,2]"},
        {"@MNUM{2;1;4}", "Mnum[2,1,4]"},
        // Groups, lists and pairs.
        {"(1,2)", "Pair[1,2]"},
        {"&LBRACKET;1+2&RBRACKET;*3", "Multiply[Add[1,2],3]"},
        {"&lbrace;x&rbrace;", "x"},
        {"([1,2])*2", "Multiply[List[1,2],2]"},
        {"[1,[2,3]] = x", "EQ[List[1,List[2,3]],x]"},
        {"[1,2] CONTAINS [2]", "CONTAINS[List[1,2],List[2]]"},
        // Constants and literals.
        {"pi", "3.14159265358979"},
        {"TRUE and false", "And[True,False]"},
        {"12.", "12"},
        {"NUM('$1,234.50')", "$1,234.50"},
        {"'it''s'", "it's"},
        {"&alpha; + x", "Add[&alpha;,x]"},
    };
    // SCOPED_TRACE tags any failing expectation with the source text, so one bad row in the table
    // is identifiable.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tree(QString::fromUtf8(c.text)), QString::fromUtf8(c.tree));
    }
}

TEST(Parser, TrigonometricExponentsAndMarks)
{
    ExprPtr inverse = exprtest::parse("sin^-1 x");
    // The static_cast below is only valid for a function node, so ASSERT stops the test before a
    // wrong-kind node could be cast.
    ASSERT_EQ(inverse->kind(), ExprKind::Function);
    EXPECT_TRUE(static_cast<TTDXExprFunction&>(*inverse).inverseNotation());
    ExprPtr power = exprtest::parse("sin^2 x");
    // "sin^2 x" becomes a Power node over sin[x], not a function call, so it is checked as a
    // binary node.
    ASSERT_EQ(power->kind(), ExprKind::Binary);
    EXPECT_TRUE(static_cast<TTDXExprBinary&>(*power).functionPower());
    // Other powers carry the parser's option.
    EXPECT_FALSE(static_cast<TTDXExprBinary&>(*exprtest::parse("x^2")).functionPower());
    // ParseExpression runs the callback on the parser before parsing. Setting
    // FunctionPowerNotation marks even a plain power as a function power.
    ExprPtr noted = ParseExpression("x^2", [](TTDXExprParser& p) { p.FunctionPowerNotation = true; });
    EXPECT_TRUE(static_cast<TTDXExprBinary&>(*noted).functionPower());
}

TEST(Parser, NumberLiterals)
{
    struct Case {
        const char* text;
        double value;
        const char* valueText; // the formatted number's text
        const char* markup;
    };
    // Columns are the source text, the expected numeric value, the formatted text, and the markup
    // written back. Sign rules traced: "@CNUM{-$(1234.5)}" is positive because the minus and the
    // parentheses cancel, and "@NEGP{-5}" reads as 5.
    const Case cases[] = {
        {"1,000", 0, "", ""}, // not a number literal: error below
        {"1234", 1234, "1234", "1234"},
        {"12.50", 12.5, "12.50", "12.50"},
        {"@CNUM{1234.5}", 1234.5, "1,234.5", "@CNUM{1234.5}"},
        {"@CNUM{1234}", 1234, "1,234", "@CNUM{1234}"},
        {"@CNUM{-1234}", -1234, "-1,234", "@CNUM{-1234}"},
        {"@CNUM{$1234.5}", 1234.5, "$1,234.5", "@CNUM{$1234.5}"},
        {"@CNUM{-$(1234.5)}", 1234.5, "$1,234.5", "@CNUM{$1234.5}"},
        {"@CNUM{(1234)}", -1234, "(1,234)", "@CNUM{(1234)}"},
        {"@CURR{5}", 5, "$5", "@CURR{$5}"},
        {"@CURR{12.50}", 12.5, "$12.50", "@CURR{$12.50}"},
        {"@CURR{(5)}", -5, "$(5)", "@CURR{$(5)}"},
        {"@NEGP{5}", -5, "(5)", "@NEGP{(5)}"},
        {"@NEGP{-5}", 5, "5", "@NEGP{5}"},
    };
    // The fake problem acts as host for every literal, so formatting goes through a problem rather
    // than the problem-less path.
    exprtest::FakeProblem problem;
    for (const Case& c : cases) {
        // An empty markup field marks a row that is not a literal. It is skipped here and checked
        // as an error at the end.
        if (!*c.markup)
            continue;
        SCOPED_TRACE(c.text);
        ExprPtr e = exprtest::parse(QString::fromUtf8(c.text), {}, &problem);
        // Evaluate and the formatted-value accessors are only meaningful for a literal node, so a
        // different kind ends the case.
        ASSERT_EQ(e->kind(), ExprKind::Literal);
        const Value v = e->Evaluate();
        ASSERT_TRUE(v.isFormatted());
        EXPECT_EQ(v.formattedNumber(), c.value);
        EXPECT_EQ(v.formattedText(), QString::fromUtf8(c.valueText));
        EXPECT_EQ(e->GetMarkup(false), QString::fromUtf8(c.markup));
    }
    // "1" is a complete expression and ",000" is left over, hence error 200 rather than a number
    // literal.
    EXPECT_EQ(failure("1,000").number, 200);
}

TEST(Parser, LoneNumbersTakeAShortcutToTheSameTree)
{
    // A text that is one number token gets the parser's own tree without a parser; every
    // other text is left to the parser, errors included.
    const QString shortcut[] = {
        "0", "12", "007", "12.50", "12.", ".5", " 12 ", "\t7\r\n", "9007199254740993", "0.1",
        "123456789012345678901234567890", QString(300, u'9'), "0." + QString(400, u'0') + u'1',
        QString("5") + QChar(0) + "junk", QString("5") + QChar(26) + "x",
    };
    // Each text must be taken by the shortcut and must match the parser in tree, formatted text,
    // exact double bits and markup. The texts cover surrounding whitespace, trailing NUL or
    // Ctrl-Z, and very long digit runs.
    for (const QString& text : shortcut) {
        SCOPED_TRACE(text.toStdString());
        ExprPtr fast = ParsePlainNumber(text);
        ASSERT_TRUE(fast);
        ExprPtr parsed = exprtest::parse(text);
        ASSERT_EQ(fast->kind(), ExprKind::Literal);
        EXPECT_EQ(fast->GetDebugText(), parsed->GetDebugText());
        const Value a = fast->Evaluate(), b = parsed->Evaluate();
        ASSERT_TRUE(a.isFormatted());
        EXPECT_EQ(a.formattedText(), b.formattedText());
        const double x = a.formattedNumber(), y = b.formattedNumber();
        // memcmp compares bit patterns, so a difference in the sign of zero or in rounding is
        // caught even where the double == operator would hide it. For example, the 16-digit whole
        // number must round identically in both paths.
        EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0);
        EXPECT_EQ(fast->GetMarkup(false), parsed->GetMarkup(false));
    }
    // Every one of these must be declined with a null result, so the parser handles signs,
    // exponents, operators, markup, non-ASCII digits and a text one character past
    // MaxSourceLength.
    const QString parserOnly[] = {
        "", "  ", "-5", "+5", "1e5", "1,000", "1.2.3", "1..2", "12 13", "5!", "5^2", "5%", "|5|", "(5)", "5)", "x",
        "\"5\"", "~v", "@CNUM{5}", "NUM('5')", "5 = 5", "5 OR 1", "2x", "\u0663", "1" + QString(TTDXExprParser::MaxSourceLength, u' '),
    };
    for (const QString& text : parserOnly)
        EXPECT_FALSE(ParsePlainNumber(text)) << text.left(20).toStdString();
    // A number that is no double raises as the parser does.
    for (const QString& text : {QString("."), "1" + QString(400, u'0')})
        EXPECT_EQ(errorOf([&] { ParsePlainNumber(text); }), errorOf([&] { exprtest::parse(text); })) << text.left(20).toStdString();
}

TEST(Parser, WholeNumberTokensHoldTheNumberTheirTextReadsAs)
{
    // Short whole numbers are read digit by digit: the value must be the general reading's.
    const QString texts[] = {"0", "7", "007", "10", "65535", "4294967297", "900719925474099", "999999999999999",
                             "123456789012345", "1000000000000000", "9007199254740993"};
    // Each value must be bit-identical to ParseNumberText on the same text, and the formatted text
    // must keep the digits as written, leading zeros of "007" included.
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const Value v = exprtest::parse(text)->Evaluate();
        ASSERT_TRUE(v.isFormatted());
        const double x = v.formattedNumber(), y = ParseNumberText(text);
        EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0);
        EXPECT_EQ(v.formattedText(), text);
    }
}

TEST(Parser, ShortShapesGiveTheParsersTree)
{
    // A reference, a reference with an operator and a whole number, and a quoted text are
    // read without a parser: each must be the parser's tree (its nodes, markup, value or
    // error), for a problem and for none, with and without raw values.
    const QString shortcut[] = {
        "~v1", " ~v1 ", "~_a", "~Ab_9", "~v12+1", "~v12 + 30", "~v1-2", "~v1*3", "~v1/4", "~v1 = 5", "~v1<5",
        "~v1 <= 5", "~v1<>5", "~v1>5", "~v1 >= 5", "~v1\t>\n10", "~v1+007", "~v1+123456789012345", "\"red\"",
        "~v1+~v2", "~a_1 <> ~_b", "~v1*~v1", "'it'", "\"\"", " \"a b\" ", "\"~v1\"", "\"x\ny\"", "'say \"hi\"'",
    };
    // Near misses that must be declined: decimals, signs, a second operator, dotted or bracketed
    // references, doubled quotes, unterminated strings, carriage returns or bars inside strings,
    // and an operand past the source length limit.
    const QString parserOnly[] = {
        "", " ", "5", "~", "~1", "~v1.x", "~v1.~x", "~[v1]", "~v1+", "~v1+-2", "~v1 - -2", "~v1+2.5", "~v1+2.", "~v1+2x",
        "~v1 2", "~v1 ~v2", "~v1+~v2.x", "~v1+~[v2]", "~v1+~", "~v1+~v2+1", "2+~v1", "~v1^2", "~v1!", "~v1=>2", "~v1 AND 1", "~v1 and 1", "~v1+1e5", "~v1+1,000",
        "~v1%", "~v1(2)", "~v1+1234567890123456", "~v1+\u0663", "~\u00e9", "\"it\"\"s\"", "\"open", "\"a\"b", "\"a\rb\"",
        "\"a|b\"", "|~v1|", "\"a\" = \"b\"", QString("~v1") + QChar(0) + "+1", QString("\"a") + QChar(26) + "\"",
        "~v1+" + QString(TTDXExprParser::MaxSourceLength, u'1'),
    };
    exprtest::FakeProblem problem;
    // The casts give the initializer list one element type. The loops run all four combinations of
    // no host versus a problem, and raw values off versus on.
    for (ExprProblem* host : {static_cast<ExprProblem*>(nullptr), static_cast<ExprProblem*>(&problem)}) {
        for (const bool raw : {false, true}) {
            ExprNodeFactory::Context context;
            context.problem = host;
            context.rawValues = raw;
            for (const QString& text : shortcut) {
                SCOPED_TRACE(text.toStdString());
                // The shortcut gets the same factory the parser is given below, so both sides
                // build their nodes alike and can be compared node for node.
                ExprPtr fast = ParseSimpleShape(text, context, ExprProblemNodeFactory::instance());
                ASSERT_TRUE(fast);
                ExprPtr parsed = ParseExpression(text, [&](TTDXExprParser& p) {
                    p.Problem = host;
                    p.RawValues = raw;
                    p.Factory = &ExprProblemNodeFactory::instance();
                });
                EXPECT_EQ(fast->kind(), parsed->kind());
                EXPECT_EQ(fast->GetDebugText(), parsed->GetDebugText());
                EXPECT_TRUE(fast->IsSame(*parsed));
                // errorOf yields "<no error>" when its lambda returns normally. Markup errors are
                // compared first, and the markup text only when the parsed tree writes without
                // error.
                EXPECT_EQ(errorOf([&] { fast->GetMarkup(false); }), errorOf([&] { parsed->GetMarkup(false); }));
                if (errorOf([&] { parsed->GetMarkup(false); }) == "<no error>") {
                    EXPECT_EQ(fast->GetMarkup(false), parsed->GetMarkup(false));
                }
                // Turns an evaluation into comparable text: the shown value, or the exception
                // message when evaluation throws. An unknown reference therefore still compares as
                // an outcome.
                const auto outcome = [](const ExprPtr& e) {
                    try {
                        return show(e->Evaluate());
                    } catch (const Exception& x) {
                        return x.message();
                    }
                };
                EXPECT_EQ(outcome(fast), outcome(parsed));
            }
            // The declined list is rechecked under each host and raw setting, since the shortcut's
            // refusal must not depend on either.
            for (const QString& text : parserOnly)
                EXPECT_FALSE(ParseSimpleShape(text, context, ExprProblemNodeFactory::instance())) << text.left(20).toStdString();
        }
    }
}

TEST(Parser, LoneLiteralsGiveTheTreeOfTheWholeDescent)
{
    // A lone literal skips the descent through the operator levels; in parentheses it takes
    // the whole descent, and the parentheses add no node: both trees must be the same.
    const QString literals[] = {
        "12", "12.50", ".5", "12.", "'it''s'", "\"say \"\"hi\"\"\"", "''", "TRUE", "false", "\"~v1\"", " 7 ",
        "1" + QString(400, u'0'), ".",
    };
    // Texts include ones that throw ("." and a 400-zero number), so error messages are compared as
    // well as trees. The run covers both no host and a fake problem.
    exprtest::FakeProblem problem;
    for (ExprProblem* host : {static_cast<ExprProblem*>(nullptr), static_cast<ExprProblem*>(&problem)}) {
        for (const QString& text : literals) {
            SCOPED_TRACE(text.left(20).toStdString());
            // Joins debug text, markup and shown value with '|' so one string comparison covers
            // all three, or returns the exception message.
            const auto outcome = [&](const QString& source) {
                try {
                    ExprPtr e = exprtest::parse(source, {}, host);
                    return e->GetDebugText() + u'|' + e->GetMarkup(false) + u'|' + exprtest::show(e->Evaluate());
                } catch (const Exception& e) {
                    return e.message();
                }
            };
            // Wrapping in parentheses forces the full descent; equal outcomes show the bracketed
            // form adds no node and changes nothing.
            EXPECT_EQ(outcome(text), outcome(u'(' + text + u')'));
        }
    }
}

TEST(Parser, NumberMarkupFollowsTheProblemsSeparators)
{
    // A host problem whose separator is a space; the markup then carries the plain number 1234.5
    // with no separator in it.
    exprtest::FakeProblem si;
    si.separator = QStringLiteral(" ");
    ExprPtr e = exprtest::parse("@CNUM{1234.5}", {}, &si);
    EXPECT_EQ(e->GetMarkup(false), "@CNUM{1234.5}");
    // Without a problem the formatted text is wrapped as it is, grouping and all.
    EXPECT_EQ(exprtest::parse("@CNUM{1234567}")->GetMarkup(false), "@CNUM{1,234,567}");
    // Without a problem, @CURR text gets its currency sign but no grouping here, while @CNUM above
    // keeps its commas.
    EXPECT_EQ(exprtest::parse("@CURR{1234.50}")->GetMarkup(false), "@CURR{$1234.50}");
    EXPECT_EQ(exprtest::parse("@CNUM{-$(1234.5)}")->GetMarkup(false), "@CNUM{$1,234.5}");
}

TEST(Parser, ErrorsCarryTheirNumberAndColumn)
{
    struct Case {
        const char* text;
        int number;
        int column; // the scanner's column: 2 for the first character of the first line
        const char* message;
    };
    // Worked column for the first row: in "a < b < c" the second '<' is the seventh character, and
    // the first character is column 2, so the error lands at column 8. Likewise '%' in "50%" is
    // third, giving column 4.
    const Case cases[] = {
        {"a < b < c", 200, 8, "Text after end of valid expression"},
        {"[1,2]*2", 200, 7, "Text after end of valid expression"},
        {"sin -x", 140, 6, "invalid Factor"},
        {"sin sin x", 140, 6, "invalid Factor"},
        {"+x", 146, 2, "invalid Expression"},
        {"", 146, 2, "invalid Expression"},
        {")", 146, 2, "invalid Expression"},
        {"$5", 146, 2, "invalid Expression"},
        {"min x", 39, 6, "\"(\" expected"},
        {"MIN_(3)", 22, 8, "\",\" expected"},
        {"(1,2,3)", 40, 6, "\")\" expected"},
        {"50%", 200, 4, "Text after end of valid expression"},
        {"x!!", 200, 4, "Text after end of valid expression"},
        {"sin x!", 200, 7, "Text after end of valid expression"},
        {"2*", 142, 4, "invalid FactorPower"},
        {"2*x+", 142, 6, "invalid FactorPower"},
        {"[]", 146, 3, "invalid Expression"},
        {"[1,2", 23, 6, "\"]\" expected"},
        {"@CNUM{x}", 125, 8, "invalid CommaNumberLiteral1"},
        {"@CNUM{(x)}", 124, 9, "invalid CommaNumberLiteral1"},
        {"@CURR{x}", 123, 8, "invalid CurrencyNumberLiteral"},
        {"@CURR{(x)}", 122, 9, "invalid CurrencyNumberLiteral"},
        {"@NEGP{(5)}", 121, 8, "invalid NegParenNumberLiteral"},
        {"@CNUM{5", 35, 9, "\"}\" expected"},
        {"NUM(5)", 9, 6, "string_ expected"},
        {"@MNUM{x;1;2}", 128, 8, "invalid NumberLiteralVar"},
        {"log@SUB{+}x", 134, 10, "invalid FunctionLogExpr"},
        {"log@SUB 2", 75, 10, "\"{\" expected"},
        {"SYMEQ('a','b')", 22, 15, "\",\" expected"},
        {"FillArray(1)", 22, 13, "\",\" expected"},
        {"#", 146, 2, "invalid Expression"},
        {"1 ~x.", 200, 4, "Text after end of valid expression"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ParseFailure f = failure(QString::fromUtf8(c.text));
        EXPECT_EQ(f.number, c.number);
        EXPECT_EQ(f.line, 1);
        EXPECT_EQ(f.column, c.column);
        EXPECT_EQ(f.text, QString::fromUtf8(c.message));
    }
    // Bars without the pre-pass open a new absolute value every time.
    const ParseFailure bars = failure("|x|", false);
    EXPECT_EQ(bars.number, 142);
    EXPECT_EQ(bars.column, 5);
    // A later line counts its columns from 1.
    const ParseFailure secondLine = failure("1+\n)");
    EXPECT_EQ(secondLine.line, 2);
    EXPECT_EQ(secondLine.column, 1);
}

TEST(Parser, ErrorTexts)
{
    // Known numbers map to fixed texts; an unknown number becomes "Error: n", with any extra text
    // appended in parentheses.
    TTDXExprParserX p;
    EXPECT_EQ(p.GetErrorText(0), "EOF expected");
    EXPECT_EQ(p.GetErrorText(8), "model_ expected");
    EXPECT_EQ(p.GetErrorText(10), "\"OR\" expected");
    EXPECT_EQ(p.GetErrorText(34), "\"@SUP{\" expected");
    EXPECT_EQ(p.GetErrorText(100), "\"MIN_\" expected");
    EXPECT_EQ(p.GetErrorText(120), "not expected");
    EXPECT_EQ(p.GetErrorText(133), "invalid FunctionTrigExpr");
    EXPECT_EQ(p.GetErrorText(300), "Error: 300");
    EXPECT_EQ(p.GetErrorText(300, "extra"), "Error: 300 (extra)");
    // Once set, OnCustomError supplies the text for a number the table does not know.
    p.OnCustomError = [](int n) { return QStringLiteral("custom %1").arg(n); };
    EXPECT_EQ(p.GetErrorText(300), "custom 300");
    EXPECT_EQ(p.Version(), "0.0.0.408");
}

TEST(Parser, ErrorsPassThroughOnErrorAndLeaveNoTree)
{
    TTDXExprParserX p;
    std::vector<TTDXExprParseErrorRecord> seen;
    // The handler sees the error record first. Its own exception then replaces the parse error,
    // yet the parser still logs one record and leaves Result empty.
    p.OnError = [&](const TTDXExprParseErrorRecord& r) {
        seen.push_back(r);
        throw Exception(QStringLiteral("raised by the handler"));
    };
    // The input ends inside the parenthesis right after '*', where a factor is required, so the
    // recorded error is 142.
    p.Load("1 + (2 * ");
    EXPECT_EQ(errorOf([&] { p.Execute(); }), "raised by the handler");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].number, 142);
    EXPECT_EQ(p.errors().size(), 1u);
    EXPECT_FALSE(p.Result);

    // A symbolic-variable hook may reject a name; the partial tree is freed.
    const QString message = errorOf([] {
        // Throwing from OnSymbolicVariable aborts the whole parse, and that exception is what the
        // caller sees.
        ParseExpression("2x + y", [](TTDXExprParser& parser) {
            parser.OnSymbolicVariable = [](TTDXExpr*, const QString& name) {
                if (name == "y")
                    throw Exception(QStringLiteral("Symbolic variable <y> is not allowed"));
            };
        });
    });
    EXPECT_EQ(message, "Symbolic variable <y> is not allowed");
}

TEST(Parser, LeavesThatFailToBuildRaiseConversionErrors)
{
    EXPECT_EQ(errorOf([] { exprtest::parse("."); }), "'' is not a valid floating point value");
    EXPECT_EQ(errorOf([] { exprtest::parse("NUM('abc')"); }), "'abc' is not a valid floating point value");
}

TEST(Parser, ReferencesAndSymbols)
{
    // Without a problem-aware factory references keep their source form.
    EXPECT_EQ(exprtest::parse("~[price.total] + $Demand(1, 2) + @graph.width(3) + math(x)")->GetMarkup(true),
              "~price.total+Demand(1,2)+@graph.width(3)+math(x)");
    // Evaluating a reference with no host to resolve it raises a not-found message naming the
    // variable.
    EXPECT_EQ(errorOf([] { exprtest::eval("~cost"); }), "Object or variable <cost> not found.");
    // Variables as symbols for model definitions.
    QStringList symbols;
    // VariablesAsSymbols makes ~rate a symbol like x. Names are reported in order of appearance,
    // rate then x, and valued by OnSymbolicValue, so 0.5 times 8 gives 4.
    ExprPtr e = ParseExpression("~rate * x", [&](TTDXExprParser& p) {
        p.VariablesAsSymbols = true;
        p.OnSymbolicVariable = [&](TTDXExpr*, const QString& name) { symbols << name; };
        p.OnSymbolicValue = [](TTDXExpr*, const QString& name) {
            return Value::fromDouble(name == "rate" ? 0.5 : 8);
        };
    });
    EXPECT_EQ(symbols, QStringList({"rate", "x"}));
    EXPECT_EQ(e->Evaluate().toDouble(), 4);
    // A symbolic unknown without a value source is its own name.
    EXPECT_EQ(exprtest::eval("x").toText(), "x");
}

TEST(Parser, EquationRelations)
{
    // Every symbol evaluates to 5, so "x = 3" reads as 5 against 3.
    const auto parseEq = [](const QString& text, bool equation) {
        return ParseExpression(text, [equation](TTDXExprParser& p) {
            p.EquationRelations = equation;
            p.OnSymbolicValue = [](TTDXExpr*, const QString&) { return Value::fromDouble(5); };
        });
    };
    // As an equation the relation evaluates to left minus right: 5 - 3 = 2. As a comparison, 5 = 3
    // is False.
    EXPECT_EQ(show(parseEq("x = 3", true)->Evaluate()), "2");
    EXPECT_TRUE(parseEq("x = 3", true)->IsEquation());
    EXPECT_EQ(show(parseEq("x = 3", false)->Evaluate()), "False");
    EXPECT_FALSE(parseEq("x = 3", false)->IsEquation());
}

TEST(Parser, HostileInputEndsInAClearError)
{
    const int n = 100000;
    struct Case {
        const char* name;
        QString text;
    };
    // Each text nests 100,000 deep. Repeated "sin " can already fail with 140 at the second sin,
    // as "sin sin x" does, so either error counts as a clean refusal.
    const Case cases[] = {
        {"parentheses", QString(n, u'(') + u'1' + QString(n, u')')},
        {"lists", QString(n, u'[') + u'1' + QString(n, u']')},
        {"negated groups", QString("-(").repeated(n) + u'1' + QString(n, u')')},
        {"powers", QString("2^").repeated(n) + u'2'},
        {"superscripts", QString("2@SUP{").repeated(n) + u'2' + QString(n, u'}')},
        {"nots", QString("NOT ").repeated(n) + u'x'},
        {"mixed numbers", QString("@MNUM{").repeated(n) + u'1'},
        {"function arguments", QString("sin ").repeated(n) + u'x'},
        {"function calls", QString("sqrt(").repeated(n) + u'x' + QString(n, u')')},
        {"absolute values", QString("@ABS{").repeated(n) + u'x' + QString(n, u'}')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParseFailure f = failure(c.text);
        EXPECT_TRUE(f.number == TTDXExprParser::ErrTooDeep || f.number == 140) << f.number;
        if (f.number == TTDXExprParser::ErrTooDeep) {
            EXPECT_EQ(f.text, "Expression is nested too deeply");
        }
    }
    // Ten megabytes of text are refused before any tree is built.
    const ParseFailure huge = failure(QString("1+").repeated(5 * 1024 * 1024) + u'1');
    EXPECT_EQ(huge.number, TTDXExprParser::ErrTooLong);
    EXPECT_EQ(huge.text, "Expression text is too long");
    // Trees at the limits still evaluate, write, copy and compare without exhausting the stack.
    for (const QString& text : {QString("1+").repeated(998) + u'1', QString(198, u'(') + u'1' + QString(198, u')'),
                                QString("-(").repeated(198) + u'1' + QString(198, u')'),
                                QString("1^").repeated(199) + u'2', QString("sqrt(").repeated(140) + u'1' + QString(140, u')')}) {
        ExprPtr e = exprtest::parse(text);
        EXPECT_NO_THROW(e->Evaluate());
        EXPECT_FALSE(e->GetMarkup(true).isEmpty());
        ExprPtr canonical = e->CanonicalForm();
        // Two separately built canonical forms must match, so canonicalisation is repeatable at
        // this depth.
        EXPECT_TRUE(canonical->IsSimilar(*e->CanonicalForm(), true));
        EXPECT_TRUE(e->Clone()->IsSame(*e));
        EXPECT_NO_THROW(e->Reduce(nullptr, "#"));
    }
    // One parenthesis more than the accepted 198 is refused, which pins the limit exactly.
    EXPECT_EQ(failure(QString(199, u'(') + u'1' + QString(199, u')')).number, TTDXExprParser::ErrTooDeep);
    // A flat list of 100,001 elements is width, not depth, so it parses.
    EXPECT_NO_THROW(exprtest::parse(u'[' + QString("1,").repeated(100000) + QStringLiteral("1]")));
}

// Operators written one after the other make a chain as long as the text, not a nesting:
// 100,000 terms parse, evaluate (compiled and by the tree), write, copy, compare and free.
TEST(Parser, LongChainsAreNotNesting)
{
    const int n = 100000;
    struct Case {
        const char* name;
        QString text;
        double value; // at x = 1
        const char* markupStart;
    };
    // Values at x = 1: 100,000 pluses give n + 1; n minuses give 1 - n; products, quotients and
    // the true conjunction give 1; and "sin xxx…" gives sin 1.
    const Case cases[] = {
        {"sum", QString("x+").repeated(n) + u'x', n + 1.0, "x+x+x"},
        {"differences", QString("x-").repeated(n) + u'x', 1.0 - n, "x-x-x"},
        {"product", QString("x").repeated(n), 1, "xxx"},
        {"quotients", QString("x/").repeated(n) + u'x', 1, "@DIV{@DIV{@DIV{"},
        {"function argument", QString("sin ") + QString("x").repeated(n), std::sin(1.0), "sin(xxx"},
        {"conjunction", QString("x=1 AND ").repeated(n) + QStringLiteral("x=1"), 1, "x=1 and x=1"},
        {"sum in parentheses", QStringLiteral("2*(") + QString("x+").repeated(n) + QStringLiteral("x)"), 2 * (n + 1.0),
         "2(x+x"},
    };
    // Binds x to 1, which every value column above assumes.
    const exprtest::Symbols x{{QStringLiteral("x"), exprtest::num(1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExprPtr e = exprtest::parse(c.text, x);
        // Evaluates with the fast path on, then by the tree with it off. The switch is global, so
        // it is turned back on before any later expectation or test runs.
        const Value fast = e->Evaluate();
        setExprFastPathEnabled(false);
        const Value tree = e->Evaluate();
        setExprFastPathEnabled(true);
        EXPECT_DOUBLE_EQ(tree.toDouble(), c.value);
        EXPECT_TRUE(valueEquals(fast, tree)) << exprtest::show(fast).toStdString();
        const QString markup = e->GetMarkup(true);
        EXPECT_TRUE(markup.startsWith(QString::fromLatin1(c.markupStart))) << markup.left(40).toStdString();
        // The written markup must hold at least one character per term, so no part of the chain
        // was dropped.
        EXPECT_GE(markup.size(), n);
        EXPECT_GT(e->GetDebugText().size(), n);
        ExprPtr copy = e->Clone();
        EXPECT_TRUE(copy->IsSame(*e));
        EXPECT_EQ(copy->GetMarkup(true), markup);
        // The chain contains the symbol x and no relation, so it is neither numeric nor an
        // equation.
        EXPECT_FALSE(e->IsNumeric());
        EXPECT_FALSE(e->IsEquation());
        // The operations that still recurse refuse the chain with a clear error.
        EXPECT_THROW(e->CanonicalForm(), ENestingTooDeep);
    }
    // Chains of a thousand terms take every operation.
    ExprPtr e = exprtest::parse(QString("x+").repeated(999) + u'x', x);
    EXPECT_EQ(e->Evaluate().toDouble(), 1000);
    EXPECT_TRUE(e->CanonicalForm()->IsSimilar(*e->CanonicalForm(), true));
    EXPECT_NO_THROW(e->Reduce(nullptr, "#"));
}
