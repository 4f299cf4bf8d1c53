// The answer evaluator: the eleven rules, grouping, ordered pairs, lists, tolerances,
// enforced formatting and rounding with their result codes and feedback; responses that
// try to reach the problem; and bad input.
#include "ModelTestSupport.h"

#include "expr/ExprFastPath.h"
#include "expr/RIREvaluator.h"
#include "expr/RIRExprLiteral.h"

#include <gtest/gtest.h>


#include <map>
#include <optional>
#include <vector>

using namespace rir;
using R = TTDXEvaluator;

namespace {

// A problem with one variable "price" (5), the models, a recording expansion of string
// literals (every "~price" becomes 5), and SI grouping on demand.
class EvalProblem : public exprtest::FakeProblem {
public:
    // Read back through UsesSIGrouping; run sets it from each case before evaluating, so a case
    // can switch the grouping message from commas to spaces.
    bool siGrouping = false;
    // Records every text handed to ExpandReferences, in call order, so a test can check afterwards
    // that none of the response's string literals was ever expanded.
    QStringList expanded;

    bool UsesSIGrouping() const override { return siGrouping; }
    // Appends the text to expanded before replacing every "~price" with "5" and ignores the int
    // argument; for example "~price+1" comes back as "5+1".
    QString ExpandReferences(const QString& text, int) override
    {
        expanded << text;
        QString t = text;
        return t.replace(QStringLiteral("~price"), QStringLiteral("5"));
    }
    // Hands out the member factory, so each variable reference parsed for this problem goes
    // through Factory::VariableReference below.
    ExprNodeFactory* NodeFactory() override { return &m_factory; }

private:
    // Resolves the reference "price" in any letter case to a literal formatted number with text
    // "5" and value 5; any other reference falls through to the base ExprNodeFactory behaviour.
    class Factory : public exprtest::ModelFactory {
    public:
        explicit Factory(TTDXModelManager& m) : ModelFactory(m) {}
        ExprPtr VariableReference(const Context& ctx, const QString& reference) override
        {
            if (reference.compare(QStringLiteral("price"), Qt::CaseInsensitive) == 0)
                return std::make_unique<TTDXExprLiteral>(MakeFormattedNumber(QStringLiteral("5"), 5));
            return ExprNodeFactory::VariableReference(ctx, reference);
        }
    };
    // Declared before m_factory because members are built in declaration order and the factory
    // keeps a reference to this manager, which must already exist.
    TTDXModelManager m_models;
    Factory m_factory{m_models};
};

// One row of a table test: the rule, the correct answers in order, the response, the expected
// result code and the optional checks on feedback and matched index.
struct Case {
    const char* name;
    int rule;
    // The first pair's display text also becomes the evaluator's FormatText in run, so it supplies
    // the display format for rounding and currency checks.
    std::vector<std::pair<const char*, const char*>> answers; // text, display text
    const char* response;
    int expected;
    // nullopt skips the feedback check, while an empty string demands that the evaluator leave no
    // feedback at all.
    std::optional<const char*> feedback = std::nullopt; // checked when given
    struct Options {
        int comma = R::commaAllowed;
        bool orderedPairs = false;
        bool allSolutions = false;
        double tolerance = 0;
        bool enforce = false;
        bool si = false;
        // -2 is the "don't check" marker because -1 is a real MatchedIndex value, the one the
        // tables expect when no answer matched.
        int matched = -2; // checked unless -2
    } o = {};
};

// The feedback texts are compared exactly by runTable, so their double spaces after full stops and
// their capitals must match what the evaluator writes.
const char* const kWholeOrDecimal = "make sure your answer is a whole number, an integer, or a decimal.  Note: the "
                                    "problem may state specific rounding instructions.";
const char* const kReducedFraction = "your answer must be in the form of a fraction.  Make sure the numerator and "
                                     "denominator are in their simplest form.";
const char* const kFullyReduced = "make sure your answer is simplified and entered in a fully-reduced form.";
const char* const kNumDen = "please check the numerator and denominator of your fraction.  It is not in the "
                            "required form.";
const char* const kRounding = "Be sure to read any instructions given in the problem. If there are no special "
                              "instructions make sure your answer is rounded to the correct number of digits.";
const char* const kPairForm = "Your answer must be in the form of an ordered pair.  Make sure you have enclosed "
                              "your answer in parentheses.";

// "x+x+...+x" with `terms` terms, kept for the life of the tests.
const char* longSum(int terms)
{
    // The static map keeps every built string alive for the rest of the run, so the c_str pointer
    // stored in a Case row stays valid; map nodes don't move when later keys are inserted.
    static std::map<int, std::string> texts;
    std::string& text = texts[terms];
    // texts[terms] inserts an empty string on the first request, which is built here; a later call
    // with the same count returns the stored text. For terms 3 the loop adds "x+" twice, then "x",
    // giving "x+x+x".
    if (text.empty()) {
        for (int i = 1; i < terms; ++i)
            text += "x+";
        text += 'x';
    }
    return text.c_str();
}

// Copies one Case into the problem and evaluator and returns Evaluate's result code; the grouping
// flags are set on the problem first, the SI separator being a space and the other a comma.
int run(const Case& c, EvalProblem& problem, TTDXEvaluator& e)
{
    problem.siGrouping = c.o.si;
    problem.separator = c.o.si ? QStringLiteral(" ") : QStringLiteral(",");
    e.Rule = c.rule;
    e.Response = QString::fromLatin1(c.response);
    // Answers are added in table order, and MatchedIndex counts in that order: in "second answer
    // matches", 0.75 meets "3/4" at index 1.
    for (const auto& [text, display] : c.answers)
        e.AddAnswer(QString::fromLatin1(text), QString::fromLatin1(display));
    e.CommaNumber = c.o.comma;
    e.OrderedPairs = c.o.orderedPairs;
    e.AllSolutions = c.o.allSolutions;
    e.Tolerance = c.o.tolerance;
    e.EnforceFormatting = c.o.enforce;
    // With no answers FormatText is left as the evaluator set it, since there is no display text
    // to copy.
    if (!c.answers.empty())
        e.FormatText = QString::fromLatin1(c.answers[0].second);
    return e.Evaluate();
}

// Builds a new problem and evaluator for each row so no log, expansion or answer carries over;
// SCOPED_TRACE puts the case name on every failing expectation.
void runTable(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EvalProblem problem;
        TTDXEvaluator e(&problem);
        EXPECT_EQ(run(c, problem, e), c.expected);
        if (c.feedback) {
            EXPECT_EQ(e.Feedback, QString::fromLatin1(*c.feedback));
        }
        if (c.o.matched != -2) {
            EXPECT_EQ(e.MatchedIndex, c.o.matched);
        }
        // Checked after every case, whatever the result, so an evaluation must leave InMonteCarlo
        // false, including after failures and parse errors.
        EXPECT_FALSE(e.InMonteCarlo);
    }
}

} // namespace

// In these rows a match gives 0 and a value mismatch 2; with no answers at all the result is 0 yet
// MatchedIndex is -1, and "-0" against "0" counts as a mismatch.
TEST(Evaluator, ValuesAndAnswerOrder)
{
    runTable({
        {"no answers", R::ruleAnyform, {}, "7", 0, "", {.matched = -1}},
        {"second answer matches", R::ruleAnyform, {{"1/2", ""}, {"3/4", ""}}, "0.75", 0, "", {.matched = 1}},
        {"no match: last answer's result", R::ruleAnyform, {{"1/2", ""}, {"3/4", ""}}, "0.7", 2, "", {.matched = -1}},
        {"negative zero", R::ruleAnyform, {{"0", ""}}, "-0", 2, ""},
        {"plain zero", R::ruleAnyform, {{"0", ""}}, "0", 0},
        {"infinities of both signs", R::ruleAnyform, {{"&inf;", ""}}, "-&inf;", 0},
        {"text rule", R::ruleText, {{"\"abc\"", ""}}, "\"abc\"", 0},
        {"equality as Boolean outside anyform", R::ruleText, {{"1=1", ""}}, "2=2", 0},
        {"equality as Boolean, false", R::ruleText, {{"1=1", ""}}, "2=3", 2},
    });
}

// Here a response of the right value but the wrong form gives 1 with a form message, and a wrong
// value gives 2. With tolerance 0.01, 1/3 ≈ 0.3333 against 0.33 differs by 0.0033 and passes,
// while against 0.32 it differs by 0.0133 and fails.
TEST(Evaluator, FormRules)
{
    runTable({
        {"similar", R::ruleSimilarform, {{"2x+1", ""}}, "1+2x", 0},
        {"similar refuses expanded form", R::ruleSimilarform, {{"2(x+1)", ""}}, "2x+2", 1},
        {"exact fraction", R::ruleExact, {{"3/4", ""}}, "0.75", 1, kReducedFraction},
        {"exact whole", R::ruleExact, {{"2", ""}}, "4/2", 1, kWholeOrDecimal},
        {"exact same", R::ruleExact, {{"3/4", ""}}, "3/4", 0},
        {"exact mixed number", R::ruleExact, {{"@MNUM{2;3;4}", ""}}, "11/4", 1,
         "make sure your answer is in the form of a mixed number </text><tdxsym br=\"0\">(for \\exampl\\e, "
         "@MNUM{2;3;4})</tdxsym><text br=\"0\">."},
        {"reducednum 2/4", R::ruleReducednum, {{"1/2", ""}}, "2/4", 1, kFullyReduced},
        {"reducednum 4/1", R::ruleReducednum, {{"4", ""}}, "4/1", 1, kFullyReduced},
        {"reducednum mixed 1 2/4", R::ruleReducednum, {{"1.5", ""}}, "@MNUM{1;2;4}", 1, kFullyReduced},
        {"reducednum mixed 1 1/2", R::ruleReducednum, {{"1.5", ""}}, "@MNUM{1;1;2}", 0},
        {"reducednum 1/2", R::ruleReducednum, {{"0.5", ""}}, "1/2", 0},
        {"reducednum -1/2", R::ruleReducednum, {{"-0.5", ""}}, "-1/2", 0},
        {"reducednum sum", R::ruleReducednum, {{"1", ""}}, "1/2+1/2", 1, kFullyReduced},
        {"noevalfrac reduced", R::ruleNoevalfrac, {{"2/4", ""}}, "1/2", 1, kNumDen},
        {"noevalfrac decimal", R::ruleNoevalfrac, {{"2/4", ""}}, "0.5", 1, "your answer must be a fraction."},
        {"noevalfrac same", R::ruleNoevalfrac, {{"2/4", ""}}, "-2/-4", 0},
        {"noreducefrac", R::ruleNoreducefrac, {{"1+2/4", ""}}, "1+1/2", 1, kNumDen},
        {"noreducefrac one side", R::ruleNoreducefrac, {{"1+2/4", ""}}, "1.5", 0},
        {"nodecimalequiv decimal", R::ruleNodecimalequiv, {{"1/4", ""}}, "0.25", 1,
         "your answer must be in the form of a whole number, an integer, or fraction."},
        {"nodecimalequiv whole", R::ruleNodecimalequiv, {{"3", ""}}, "3.0", 0},
        {"nodecimalequiv fraction", R::ruleNodecimalequiv, {{"1/4", ""}}, "2/8", 0},
        {"numericfrac", R::ruleNumericfrac, {{"0.5", ""}}, "1/2", 0},
        {"numericfrac refuses decimal", R::ruleNumericfrac, {{"1/2", ""}}, "0.5", 1,
         "make sure your answer is in the form of a simple fraction."},
        {"numericfrac tolerance", R::ruleNumericfrac, {{"1/3", ""}}, "33/100", 0, std::nullopt, {.tolerance = 0.01}},
        {"numericfrac outside tolerance", R::ruleNumericfrac, {{"1/3", ""}}, "32/100", 2, std::nullopt, {.tolerance = 0.01}},
        {"numericmult product", R::ruleNumericmult, {{"6", ""}}, "2*3", 0},
        {"numericmult sum", R::ruleNumericmult, {{"6", ""}}, "2+4", 1,
         "your answer must be a single number or the product of two numbers."},
    });
}

// With display "#.##", 3.14159 is compared as 3.14. An unrounded response gives 4 with the
// rounding message only when a tolerance is set; without one it is a plain 2 with no feedback. In
// "answer rounded first", 2/3 ≈ 0.6667 becomes 0.67 and matches the response.
TEST(Evaluator, NumericRule)
{
    runTable({
        {"rounded like the display", R::ruleNumeric, {{"3.14159", "#.##"}}, "3.14", 0, "", {.tolerance = 0.01,
         .enforce = true}},
        {"not rounded", R::ruleNumeric, {{"3.14159", "#.##"}}, "3.14159", 4, kRounding, {.tolerance = 0.01,
         .enforce = true}},
        {"not rounded, no tolerance", R::ruleNumeric, {{"3.14159", "#.##"}}, "3.14159", 2, "", {.enforce = true}},
        {"answer rounded first", R::ruleNumeric, {{"2/3", "#.##"}}, "0.67", 0},
        {"mixed number", R::ruleNumeric, {{"1.5", ""}}, "@MNUM{1;1;2}", 1,
         "your answer must be in the form of a whole number, a decimal, or fraction. Do not use mixed numbers."},
        {"fraction", R::ruleNumeric, {{"0.5", ""}}, "1/2", 1, kWholeOrDecimal},
        {"currency required", R::ruleNumeric, {{"12", "$#.##"}}, "12", 1,
         "your answer must contain a valid currency symbol.", {.enforce = true}},
        {"currency given", R::ruleNumeric, {{"12", "$#.##"}}, "@CURR{12.00}", 0, "", {.enforce = true}},
        {"negative parentheses refuse a currency sign", R::ruleNumeric, {{"5", "(#)"}}, "@CURR{5}", 1,
         "please check your usage of parentheses for negative numbers."},
        {"negative parentheses", R::ruleNumeric, {{"-5", "(#)"}}, "-5", 0},
    });
}

// @CNUM{...} marks a response typed with grouping. With commaRequired, only values from 1000 up
// must carry it (999 passes ungrouped), and the SI setting switches the message to spaces. For a
// pair, each coordinate is checked on its own.
TEST(Evaluator, Grouping)
{
    const char* commas = "numbers equal to or greater than 1000 need to be specified with commas (for example, 1,000).";
    const char* spaces = "numbers equal to or greater than 1000 need to be specified with spaces (for example, 1 000).";
    runTable({
        {"required, missing", R::ruleAnyform, {{"1000", ""}}, "1000", 1, commas, {.comma = R::commaRequired}},
        {"required, given", R::ruleAnyform, {{"1000", ""}}, "@CNUM{1000}", 0, "", {.comma = R::commaRequired}},
        {"required, small number", R::ruleAnyform, {{"999", ""}}, "999", 0, "", {.comma = R::commaRequired}},
        {"required, SI missing", R::ruleAnyform, {{"1000", ""}}, "1000", 1, spaces, {.comma = R::commaRequired,
         .si = true}},
        {"required, SI grouped", R::ruleAnyform, {{"1000", ""}}, "@CNUM{1000}", 0, "", {.comma = R::commaRequired,
         .si = true}},
        {"not allowed adds no check", R::ruleAnyform, {{"1000", ""}}, "@CNUM{1000}", 0, "",
         {.comma = R::commaNotAllowed}},
        {"pairs per coordinate", R::ruleAnyform, {{"(1000,2)", ""}}, "(@CNUM{1000},2)", 0, "",
         {.comma = R::commaRequired, .orderedPairs = true}},
    });
}

// An ordered-pair answer met by a non-pair response gives 4 with the pair message, even when the
// response fails to parse; a correct pair still gives 2 unless orderedPairs is on. In list mode
// the response must name each answer once, in any order, and a single answer needs no list.
TEST(Evaluator, PairsAndLists)
{
    runTable({
        {"pair against number", R::ruleAnyform, {{"(1,2)", ""}}, "1", 4, kPairForm},
        {"pair, response does not parse", R::ruleAnyform, {{"(1,2)", ""}}, "1,", 4, kPairForm},
        {"pairs allowed", R::ruleAnyform, {{"(1,2)", ""}}, "(1,2)", 0, "", {.orderedPairs = true}},
        {"pairs not allowed", R::ruleAnyform, {{"(1,2)", ""}}, "(1,2)", 2, "", {.orderedPairs = false}},
        {"pair coordinates checked by rule", R::ruleNoevalfrac, {{"(2/4,1)", ""}}, "(1/2,1)", 1, kNumDen,
         {.orderedPairs = true}},
        {"all solutions", R::ruleAnyform, {{"2", ""}, {"-2", ""}}, "-2,2", 0, "", {.allSolutions = true}},
        {"all solutions, repeated", R::ruleAnyform, {{"2", ""}, {"-2", ""}}, "2,2", 2, "", {.allSolutions = true}},
        {"all solutions, too few", R::ruleAnyform, {{"2", ""}, {"-2", ""}}, "2", 2, "", {.allSolutions = true}},
        {"all solutions with unknowns", R::ruleAnyform, {{"x+1", ""}, {"x-1", ""}}, "x-1,1+x", 0, "",
         {.allSolutions = true}},
        {"all solutions, form message", R::ruleReducednum, {{"1/2", ""}, {"3", ""}}, "3,2/4", 1, kFullyReduced,
         {.allSolutions = true}},
        {"one answer is not list mode", R::ruleAnyform, {{"2", ""}}, "2", 0, "", {.allSolutions = true}},
    });
}

// Unknowns are compared by evaluating both sides at random points. "X" and "x" count as one
// unknown, and an equation matches its turned-round or negated form. The 1000-term sum equals
// 1000x, while 999 terms give 999x and fail with 2.
TEST(Evaluator, RandomPoints)
{
    runTable({
        {"factored", R::ruleAnyform, {{"x^2-1", ""}}, "(x-1)(x+1)", 0},
        {"different", R::ruleAnyform, {{"x+1", ""}}, "x+2", 2, ""},
        {"one unknown in both cases", R::ruleAnyform, {{"X+1", ""}}, "x+1", 0},
        {"two unknowns", R::ruleAnyform, {{"x*y+1", ""}}, "1+y*x", 0},
        {"a sum of a thousand terms", R::ruleAnyform, {{"1000x", ""}}, longSum(1000), 0},
        {"a sum of a thousand terms, one short", R::ruleAnyform, {{"1000x", ""}}, longSum(999), 2},
        {"equation turned round", R::ruleAnyform, {{"y=2x+1", ""}}, "2x+1=y", 0},
        {"equation, other sign", R::ruleAnyform, {{"y=2x+1", ""}}, "-y=-2x-1", 0},
        {"equation, wrong", R::ruleAnyform, {{"y=2x+1", ""}}, "y=2x", 2},
        {"trigonometry", R::ruleAnyform, {{"sin(2x)", ""}}, "2sin(x)cos(x)", 0},
        {"rational", R::ruleAnyform, {{"(x^2-1)/(x-1)", ""}}, "x+1", 0},
        {"similar with unknowns", R::ruleSimilarform, {{"x^2+2x+1", ""}}, "(x+1)^2", 1, ""},
        // At negative points both sides are imaginary; one computes a real part of exactly
        // 0, the other one of rounding size.
        {"square root as a power", R::ruleAnyform, {{"sqrt(x)", ""}}, "x^(1/2)", 0},
        {"power as a square root", R::ruleAnyform, {{"x^(1/2)", ""}}, "sqrt(x)", 0},
        {"three halves", R::ruleAnyform, {{"x^(3/2)", ""}}, "x*sqrt(x)", 0},
        {"three halves turned round", R::ruleAnyform, {{"x*sqrt(x)", ""}}, "x^(3/2)", 0},
        {"root of the opposite sign", R::ruleAnyform, {{"sqrt(x)", ""}}, "-x^(1/2)", 2},
        {"cube root is no square root", R::ruleAnyform, {{"sqrt(x)", ""}}, "x^(1/3)", 2},
        {"three halves against one half", R::ruleAnyform, {{"x^(3/2)", ""}}, "sqrt(x)", 2},
        {"three halves against five halves", R::ruleAnyform, {{"x^(3/2)", ""}}, "x^2*sqrt(x)", 2},
    });
}

// A tree parsed while its unknowns existed says they do not once they are cleared, whether a
// compiled program or the tree itself evaluates it; added again, they have their values.
TEST(Evaluator, ClearedUnknownsDoNotExistForTreesCompiledBefore)
{
    EvalProblem problem;
    R e(&problem);
    // Parsing the answer creates the unknown x; it has to exist before RandomizeSymbols can give
    // it a value, and index 0 is x because it is the only unknown.
    const ExprPtr answer = e.ParseAnswer(QStringLiteral("x*2 + 1"), false);
    e.RandomizeSymbols();
    const double x = e.Symbols().at(0)->Value;
    EXPECT_DOUBLE_EQ(answer->Evaluate().toDouble(), x * 2 + 1);
    e.ClearSymbols();
    // Returns the value as text, or the exception message when evaluation throws, so the
    // missing-unknown case and the restored case are compared the same way.
    const auto outcome = [&] {
        try {
            return QString::number(answer->Evaluate().toDouble());
        } catch (const Exception& error) {
            return error.message();
        }
    };
    // The program made before (switching compiled programs off and on would remake it).
    EXPECT_EQ(outcome(), QStringLiteral("Symblic variable <x> does not exist."));
    // With compiled programs off, the tree evaluates itself, and it must report the same missing
    // unknown as the program built earlier.
    setExprFastPathEnabled(false);
    EXPECT_EQ(outcome(), QStringLiteral("Symblic variable <x> does not exist."));
    // setExprFastPathEnabled is called without an evaluator, so it is switched back on before the
    // last check, letting it and the tests that follow use compiled programs again.
    setExprFastPathEnabled(true);
    e.AddSymbol(QStringLiteral("x"));
    // The expected value uses the x drawn before ClearSymbols, so adding a symbol with the same
    // name gives back that earlier value.
    EXPECT_EQ(outcome(), QString::number(x * 2 + 1));
}

// A failed comparison writes four lines through the problem's ShowError: a heading, a type line,
// then the correct and response expressions. The heading differs between responses with unknowns
// and plain values.
TEST(Evaluator, RandomPointLogLines)
{
    EvalProblem problem;
    TTDXEvaluator e(&problem);
    e.Response = QStringLiteral("x+2");
    e.AddAnswer(QStringLiteral("x+1"), QString());
    EXPECT_EQ(e.Evaluate(), 2);
    ASSERT_EQ(problem.errorsShown.size(), 4);
    EXPECT_EQ(problem.errorsShown[0], QStringLiteral("***Failed Monte Carlo Check***"));
    EXPECT_EQ(problem.errorsShown[1], QStringLiteral("v1 Type: 5,  v2 Type: 5"));
    EXPECT_TRUE(problem.errorsShown[2].startsWith(QStringLiteral("Correct  Expr: "))) << problem.errorsShown[2].toStdString();
    // As the plain case below shows, each expression line holds the text followed by a value in
    // braces, so the line ends with the closing brace.
    EXPECT_TRUE(problem.errorsShown[2].endsWith(u'}'));
    EXPECT_TRUE(problem.errorsShown[3].startsWith(QStringLiteral("Response Expr: ")));

    // No unknowns: the other heading.
    problem.errorsShown.clear();
    // Reuses the problem after clearing its log, so the four lines counted next come only from
    // this evaluation.
    TTDXEvaluator plain(&problem);
    plain.Response = QStringLiteral("3");
    plain.AddAnswer(QStringLiteral("2"), QString());
    EXPECT_EQ(plain.Evaluate(), 2);
    ASSERT_EQ(problem.errorsShown.size(), 4);
    EXPECT_EQ(problem.errorsShown[0], QStringLiteral("***Failed Check Expression***"));
    EXPECT_EQ(problem.errorsShown[1], QStringLiteral("v1 Type: 272,  v2 Type: 272"));
    EXPECT_EQ(problem.errorsShown[2], QStringLiteral("Correct  Expr: 2  {2}"));
    EXPECT_EQ(problem.errorsShown[3], QStringLiteral("Response Expr: 3  {3}"));
}

// Each logged text stops after 200 characters, however large the values; without a kept
// list no line is built at all.
TEST(Evaluator, FailureLogLinesAreShort)
{
    EvalProblem problem;
    TTDXEvaluator e(&problem);
    e.Response = QStringLiteral("FillArray(1000000, 2, 1)");
    // The 0*x term adds an unknown without changing the value, and both sides hold a
    // million-element array, so the logged values are far longer than a line may be.
    e.AddAnswer(QStringLiteral("FillArray(1000000, 1, 1) + 0*x"), QString());
    EXPECT_EQ(e.Evaluate(), 2);
    ASSERT_EQ(problem.errorsShown.size(), 4);
    for (const QString& line : problem.errorsShown)
        EXPECT_LT(line.size(), 500) << line.left(100).toStdString();
    EXPECT_TRUE(problem.errorsShown[3].startsWith(QStringLiteral("Response Expr: FillArray[")));
    // The trailing "..." before the brace shows the response value was cut, while the size check
    // above keeps each line under 500 characters.
    EXPECT_TRUE(problem.errorsShown[3].endsWith(QStringLiteral("...}")));

    // Derives straight from ExprProblem and only counts ShowError calls; the evaluation still
    // fails with 2, yet the count must stay zero.
    struct Silent : ExprProblem {
        int lines = 0;
        void ShowError(const QString&) override { ++lines; }
    } silent;
    TTDXEvaluator quiet(&silent);
    quiet.Response = QStringLiteral("x+2");
    quiet.AddAnswer(QStringLiteral("x+1"), QString());
    EXPECT_EQ(quiet.Evaluate(), 2);
    EXPECT_EQ(silent.lines, 0);
}

// 1/(x-x) has no value at any point, so every drawn point throws; the retry message is logged 21
// times before the limit message ends the log and the result is 2.
TEST(Evaluator, UndefinedEverywhereRedrawsTwentyTimes)
{
    EvalProblem problem;
    TTDXEvaluator e(&problem);
    e.Response = QStringLiteral("x");
    e.AddAnswer(QStringLiteral("1/(x-x)"), QString());
    EXPECT_EQ(e.Evaluate(), 2);
    EXPECT_EQ(problem.errorsShown.count(QStringLiteral("**Monte Carlo exception occurred.  Trying again.")), 21);
    EXPECT_EQ(problem.errorsShown.last(), QStringLiteral("**Monte Carlo errors exceeded limit"));
}

// A similar-form check logs its own heading followed by the canonical forms of answer and
// response, the correct one first.
TEST(Evaluator, SimilarCheckLogsCanonicalForms)
{
    EvalProblem problem;
    TTDXEvaluator e(&problem);
    e.Rule = R::ruleSimilarform;
    e.Response = QStringLiteral("1+2x");
    e.AddAnswer(QStringLiteral("2x+1"), QString());
    EXPECT_EQ(e.Evaluate(), 0);
    ASSERT_GE(problem.errorsShown.size(), 3);
    EXPECT_EQ(problem.errorsShown[0], QStringLiteral("Performing Similar check"));
    EXPECT_TRUE(problem.errorsShown[1].startsWith(QStringLiteral("Corect Answer:")));
    EXPECT_TRUE(problem.errorsShown[2].startsWith(QStringLiteral("Response     :")));
}

// Each parse failure gives 3, with feedback "Error parsing expression: ", the text, CR LF, then
// the reason. A bad answer is reported the same way as a bad response, and a response unknown the
// answer lacks is a parse error too.
TEST(Evaluator, ParseErrors)
{
    struct ParseCase {
        const char* answer;
        const char* response;
        const char* feedback;
    };
    const ParseCase cases[] = {
        {"2", "2+", "Error parsing expression: 2+\r\ninvalid FactorPower near column 3"},
        {"2", "(2", "Error parsing expression: (2\r\n\")\" expected near column 3"},
        {"x+1", "y+1",
         "Error parsing expression: y+1\r\nVariable <y> is not found in correct answer."},
        {"2+", "2", "Error parsing expression: 2+\r\ninvalid FactorPower near column 3"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.response);
        EvalProblem problem;
        TTDXEvaluator e(&problem);
        e.Response = QString::fromLatin1(c.response);
        e.AddAnswer(QString::fromLatin1(c.answer), QString());
        EXPECT_EQ(e.Evaluate(), 3);
        EXPECT_EQ(e.Feedback, QString::fromLatin1(c.feedback));
    }
}

// A response is the student's text: it cannot read the problem's values, call models or
// servers, or expand references, while the correct answers can.
TEST(Evaluator, ResponsesCannotReachTheProblem)
{
    // Each response that reads a variable, calls a model, a server function, an object, SYMEQ or
    // REDUCE is refused with 3, while the same things in the answers work. Inside a list-mode
    // response, "~price,1" gives 2 instead of 3.
    runTable({
        {"answer reads a variable", R::ruleAnyform, {{"~price", ""}}, "5", 0},
        {"answer calls a model", R::ruleAnyform, {{"$Sum(2, 3)", ""}}, "5", 0},
        {"response reads a variable", R::ruleAnyform, {{"~price", ""}}, "~price", 3},
        {"response reads it in a sum", R::ruleAnyform, {{"~price+1", ""}}, "1+~price", 3},
        {"response calls a model", R::ruleAnyform, {{"5", ""}}, "$Sum(2, 3)", 3},
        {"response calls the server", R::ruleAnyform, {{"5", ""}}, "meval(5)", 3},
        {"response calls the server, math", R::ruleAnyform, {{"5", ""}}, "math(5)", 3},
        {"response calls an object", R::ruleAnyform, {{"5", ""}}, "@graph.value", 3},
        {"response uses SYMEQ", R::ruleAnyform, {{"true", ""}}, "SYMEQ(\"5\", \"~price\", \"anyform\")", 3},
        {"response uses REDUCE", R::ruleAnyform, {{"5", ""}}, "REDUCE(5)", 3},
        {"response in a list", R::ruleAnyform, {{"5", ""}, {"1", ""}}, "~price,1", 2, std::nullopt, {.allSolutions = true}},
        {"variable inside a number", R::ruleAnyform, {{"5", ""}}, "@MNUM{~price;1;2}", 3},
    });

    // String literals of the response stay as typed.
    EvalProblem problem;
    // Under the text rule the response string "~price" stays as typed and so differs from "5",
    // giving 2; the loop then checks that no text passed to ExpandReferences still holds "~price".
    TTDXEvaluator e(&problem);
    e.Rule = R::ruleText;
    e.Response = QStringLiteral("\"~price\"");
    e.AddAnswer(QStringLiteral("\"5\""), QString());
    EXPECT_EQ(e.Evaluate(), 2);
    for (const QString& t : problem.expanded)
        EXPECT_FALSE(t.contains(QStringLiteral("~price"))) << t.toStdString();

    // Answer and response are the same text, yet the response alone is refused; the feedback names
    // column 1, where the reference starts.
    TTDXEvaluator refused(&problem);
    refused.Response = QStringLiteral("~price");
    refused.AddAnswer(QStringLiteral("~price"), QString());
    EXPECT_EQ(refused.Evaluate(), 3);
    EXPECT_EQ(refused.Feedback, QStringLiteral("Error parsing expression: ~price\r\nnot allowed in an answer near column 1"));
}

TEST(Evaluator, BadInputIsGradedQuickly)
{
    // Adds "x+" until the length reaches 100,000, then one "x": 50,000 pairs plus the last x give
    // 50,001 terms, matching neither 2x nor x.
    QString longSum;
    while (longSum.size() < 100000)
        longSum += QStringLiteral("x+");
    longSum += u'x';
    // Starting from "1" and adding ",1" stops at length 100,001, which is 50,001 ones; bare it
    // gives 3, in brackets 2, and in list mode 2.
    QString longList = QStringLiteral("1");
    while (longList.size() < 100000)
        longList += QStringLiteral(",1");
    // 10,000 opening parentheses, x and 10,000 closing ones, 20,001 characters in all; the row
    // expects 3.
    QString deep = QString(10000, u'(') + u'x' + QString(10000, u')');
    struct BadCase {
        const char* name;
        QString response;
        int expected;
        bool allSolutions;
    };
    const BadCase cases[] = {
        {"100,000 characters", longSum, 2, false},
        {"100,000 characters, no operator", longList, 3, false},
        {"100,000-character list", u'[' + longList + u']', 2, false},
        {"100,000-character list of all solutions", longList, 2, true},
        {"10,000-deep nesting", deep, 3, false},
        {"undefined everywhere", QStringLiteral("1/(x-x)"), 2, false},
        {"overflows everywhere", QStringLiteral("10^(10^(10^(x*x)))"), 2, false},
        {"huge text", QString(2000000, u'1'), 3, false},
        {"exponent beyond every integer", QStringLiteral("1-\"5E99999999999999999999\""), 2, false},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EvalProblem problem;
        TTDXEvaluator e(&problem);
        e.Response = c.response;
        e.AllSolutions = c.allSolutions;
        // Two answers, so the allSolutions row really runs in list mode; every row must end with
        // no matched answer.
        e.AddAnswer(QStringLiteral("2x"), QString());
        e.AddAnswer(QStringLiteral("x"), QString());
        EXPECT_EQ(e.Evaluate(), c.expected) << e.Feedback.left(300).toStdString();
        EXPECT_EQ(e.MatchedIndex, -1);
    }
}

TEST(Evaluator, MatchesAndAnyformEqualsGradeOneAnswer)
{
    // Matches is called statically with no problem at all; under anyform 0.5 equals 1/2, under
    // exact it does not.
    EXPECT_TRUE(TTDXEvaluator::Matches(nullptr, R::ruleAnyform, QStringLiteral("0.5"), QStringLiteral("1/2"), false));
    EXPECT_FALSE(TTDXEvaluator::Matches(nullptr, R::ruleExact, QStringLiteral("0.5"), QStringLiteral("1/2"), false));
    ExprProblem plain;
    EXPECT_TRUE(plain.AnyformEquals(QStringLiteral("(1,2)"), QStringLiteral("(1,2)")));
    EXPECT_TRUE(plain.AnyformEquals(QStringLiteral("2x+1=y"), QStringLiteral("y=1+2x")));
    EXPECT_FALSE(plain.AnyformEquals(QStringLiteral("3"), QStringLiteral("1/2")));
    // With a plain ExprProblem, "~x" does not equal even itself, while pairs and turned-round
    // equations do compare equal.
    EXPECT_FALSE(plain.AnyformEquals(QStringLiteral("~x"), QStringLiteral("~x")));
}

TEST(Evaluator, NamesOfGroupingModes)
{
    const char* names[] = {"allowed", "notallowed", "required"};
    const char* descriptions[] = {"Allowed", "Not allowed", "Required"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(TTDXEvaluator::CommaNumberName(i), QString::fromLatin1(names[i]));
        EXPECT_EQ(TTDXEvaluator::CommaNumberDescription(i), QString::fromLatin1(descriptions[i]));
        // The index lookup ignores letter case, since the upper-cased names map back to 0, 1 and
        // 2; any other name gives -1.
        EXPECT_EQ(TTDXEvaluator::CommaNumberIndex(QString::fromLatin1(names[i]).toUpper()), i);
    }
    EXPECT_EQ(TTDXEvaluator::CommaNumberIndex(QStringLiteral("sometimes")), -1);
}

// Near a zero that both sides share, double rounding leaves values such as 1e-14 against
// 3e-14; such a point is drawn again instead of failing a correct answer.
TEST(Evaluator, RandomPointsNearCommonZeros)
{
    // Each pair is equal everywhere and both sides have a shared zero (at -1, 1 or -2), where the
    // two sides' tiny rounding leftovers can differ by a large ratio.
    const std::pair<const char*, const char*> correct[] = {
        {"(x+1)^2", "x^2+2x+1"},
        {"(x+1)^3", "x^3+3x^2+3x+1"},
        {"(x+1)^4", "x^4+4x^3+6x^2+4x+1"},
        {"(x-1)^4", "x^4-4x^3+6x^2-4x+1"},
        {"(x+2)^2", "x^2+4x+4"},
    };
    for (const auto& [answer, response] : correct) {
        SCOPED_TRACE(answer);
        int wrong = 0;
        for (int i = 0; i < 3000; ++i) {
            // Built without a problem, so nothing is logged; 3000 runs per pair give many chances
            // to draw a point near the zero, and any nonzero result counts as wrong.
            TTDXEvaluator e;
            e.Response = QString::fromLatin1(response);
            e.AddAnswer(QString::fromLatin1(answer), QString());
            wrong += e.Evaluate() != 0;
        }
        EXPECT_EQ(wrong, 0);
    }
    // Tiny values that really differ stay wrong: every point is drawn again until the limit.
    EvalProblem problem;
    TTDXEvaluator e(&problem);
    // 2e-12x against 1e-12x differs by a factor of two at each nonzero point, though both are
    // tiny; the result is 2 and the log ends at the redraw limit.
    e.Response = QStringLiteral("2*10^(-12)*x");
    e.AddAnswer(QStringLiteral("10^(-12)*x"), QString());
    EXPECT_EQ(e.Evaluate(), 2);
    EXPECT_EQ(problem.errorsShown.last(), QStringLiteral("**Monte Carlo errors exceeded limit"));
}
