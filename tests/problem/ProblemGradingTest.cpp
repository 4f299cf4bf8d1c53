// Grading and models inside a loaded problem: correct answers read the problem's variables
// and call its models, a student's response reads nothing of the problem, SYMEQ grades
// through the problem, and SI grouping counts as grouping.
#include "VariableTestSupport.h"

#include "expr/RIREvaluator.h"
#include "expr/RIRExpression.h"

using namespace rir;
using namespace rirtest;

namespace {

// Constrains price to the single included value 7, so every ~price below evaluates to 7.
const char* const kPrice = R"(<var name="price" type="int"><constraint><incl><expr>7</expr></incl></constraint></var>)";

// Builds an evaluator bound to the problem, grades one response against one answer, and copies the
// feedback only after Evaluate has run. In these tests 0 means accepted, 1 means a comma-rule
// failure and 3 means the response was rejected.
int grade(TTDXProblem& p, const QString& answer, const QString& response, QString* feedback = nullptr,
          int comma = TTDXEvaluator::commaAllowed)
{
    TTDXEvaluator e(&p);
    e.Response = response;
    e.CommaNumber = comma;
    e.AddAnswer(answer, QString());
    const int r = e.Evaluate();
    if (feedback)
        *feedback = e.Feedback;
    return r;
}

// Parses the text against the problem and evaluates it, so ~variables and $models resolve through
// the problem; parse errors surface to errorOf.
Value evaluate(TTDXProblem& p, const QString& text)
{
    TTDXExpression e = TTDXExpression::CreateWithText(&p, text);
    return e.EvaluateValue();
}

} // namespace

TEST(ProblemGrading, AnswersReadTheProblemResponsesDoNot)
{
    VarProblem f(QString::fromLatin1(kPrice));
    struct Case {
        const char* answer;
        const char* response;
        int expected;
    };
    // Answers may read ~price and call models. A response using ~price, ~[price], $Sum, meval or
    // SYMEQ gets 3 even when its value would equal the answer.
    const Case cases[] = {
        {"~price", "7", 0},
        {"~price*x", "7x", 0},
        {"$Sum(~price, 1)", "8", 0},
        {"~price", "~price", 3},
        {"~price", "~[price]", 3},
        {"8", "$Sum(~price, 1)", 3},
        {"8", "$Sum(7, 1)", 3},
        {"7", "meval(7)", 3},
        {"7", "SYMEQ(\"7\", \"7\", \"anyform\")", 3},
    };
    // SCOPED_TRACE labels a failing case with its response text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.response);
        EXPECT_EQ(grade(f.p, QString::fromLatin1(c.answer), QString::fromLatin1(c.response)), c.expected);
    }
}

TEST(ProblemGrading, ModelsAndSymEqThroughTheProblem)
{
    VarProblem f(QString::fromLatin1(kPrice));
    EXPECT_EQ(evaluate(f.p, QStringLiteral("$TaxDemand(2, 10, 0, 0, 1, 3)")).toDouble(), 5);
    // Mean of 7 and 1 is (7+1)/2 = 4, with ~price read from the problem.
    EXPECT_EQ(evaluate(f.p, QStringLiteral("$Mean(~price, 1)")).toDouble(), 4);
    // Sorted, the arguments are 1, 2, 3, so the median is 2; the lowercase name also resolves.
    EXPECT_EQ(evaluate(f.p, QStringLiteral("$median(3, 1, 2)")).toDouble(), 2);
    // Argument counts are checked when the text is parsed; an unknown model counts none.
    EXPECT_EQ(errorOf([&] { evaluate(f.p, QStringLiteral("$Nosuchmodel(1)")); }),
              QStringLiteral("Model Nosuchmodel expected 0 arguments.  Only 1 arguments specified"));
    // PV takes exactly 3 arguments, whereas Frequency takes at least 3.
    EXPECT_EQ(errorOf([&] { evaluate(f.p, QStringLiteral("$PV(1, 2)")); }),
              QStringLiteral("Model PV expected 3 arguments.  Only 2 arguments specified"));
    EXPECT_EQ(errorOf([&] { evaluate(f.p, QStringLiteral("$Frequency(1, 2)")); }),
              QStringLiteral("Model Frequency requires a minimum of 3 argument(s).  Only 2 arguments specified"));
    // anyform accepts 0.5 for 1/2, while exact rejects the differing form.
    EXPECT_TRUE(evaluate(f.p, QStringLiteral("SYMEQ(\"0.5\", \"1/2\", \"anyform\")")).toBool());
    EXPECT_FALSE(evaluate(f.p, QStringLiteral("SYMEQ(\"0.5\", \"1/2\", \"exact\")")).toBool());
    // The second expression resolves ~price to 7, so SYMEQ grades through the problem.
    EXPECT_TRUE(evaluate(f.p, QStringLiteral("SYMEQ(\"7\", \"~price\", \"anyform\")")).toBool());
}

TEST(ProblemGrading, SIGroupingCountsAsGrouping)
{
    // A bare problem with no variables is enough here, since only comma rules are tested.
    TTDXProblem p;
    QString feedback;
    // @CNUM{1000} marks the response as grouped and is accepted, while a plain 1000 returns 1 with
    // feedback.
    EXPECT_EQ(grade(p, QStringLiteral("1000"), QStringLiteral("@CNUM{1000}"), &feedback, TTDXEvaluator::commaRequired), 0);
    EXPECT_EQ(grade(p, QStringLiteral("1000"), QStringLiteral("1000"), &feedback, TTDXEvaluator::commaRequired), 1);
    EXPECT_EQ(feedback, QStringLiteral("numbers equal to or greater than 1000 need to be specified with commas (for "
                                       "example, 1,000)."));
    // With SI formatting and a space as separator, @CNUM still passes and the feedback asks for
    // spaces instead.
    p.SICommaFormatting = true;
    p.SICommaChar = u' ';
    EXPECT_EQ(grade(p, QStringLiteral("1000"), QStringLiteral("@CNUM{1000}"), &feedback, TTDXEvaluator::commaRequired), 0)
        << feedback.toStdString();
    EXPECT_EQ(grade(p, QStringLiteral("1000"), QStringLiteral("1000"), &feedback, TTDXEvaluator::commaRequired), 1);
    EXPECT_EQ(feedback, QStringLiteral("numbers equal to or greater than 1000 need to be specified with spaces (for "
                                       "example, 1 000)."));
}
