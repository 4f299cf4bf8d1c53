// Fuzz target of answer grading: any text as a student's response, graded against a few
// correct answers under every answer rule, with and without unknowns, grouping, ordered
// pairs, list mode, tolerance and enforced formatting. Grading must end in a result code
// (0..4) without raising, and a response must never reach the problem (its expansion of
// references, its objects, models or server).
#include "expr/ExprObjectHost.h"
#include "expr/RIREvaluator.h"
#include "expr/Value.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A problem whose every door to the outside aborts: a response that opens one is a finding.
class SealedProblem : public rir::ExprObjectHost {
public:
    bool siGrouping = false;
    QString GetThousandsSeparator() const override { return siGrouping ? QStringLiteral(" ") : QStringLiteral(","); }
    bool UsesSIGrouping() const override { return siGrouping; }
    QString ExpandReferences(const QString& text, int) override
    {
        if (text.contains(u'~'))
            fail("expanded references in", text);
        return text;
    }
    rir::Value GetObjectValue(const QString& reference, bool) override
    {
        if (reference.compare(QStringLiteral("answer"), Qt::CaseInsensitive) == 0)
            return rir::MakeFormattedNumber(QStringLiteral("4"), 4);
        fail("read the object", reference);
    }
    rir::Value GetObjectTextVariant(const QString& reference) override { fail("read the text of", reference); }
    QString ObjectRefMarkup(const QString& reference) override { fail("read the markup of", reference); }
    int GetModelArgCount(const QString& name) override { fail("looked up the model", name); }
    rir::Value EvaluateModel(const QString& name, const rir::Value&) override { fail("called the model", name); }
    std::unique_ptr<rir::ExprMathServer> CreateMathServer() override { fail("opened the server", QString()); }

private:
    [[noreturn]] static void fail(const char* what, const QString& text)
    {
        std::fprintf(stderr, "grading %s %s\n", what, text.toUtf8().constData());
        std::abort();
    }
};

struct Setup {
    int rule;
    const char* answers[2];
    const char* display;
    bool allSolutions;
    bool orderedPairs;
    int comma;
    double tolerance;
    bool enforce;
};

const Setup kSetups[] = {
    {0, {"x^2-1", nullptr}, "", false, false, 0, 0, false},
    {0, {"y=2x+1", nullptr}, "", false, false, 0, 0, false},
    {1, {"2x+1", nullptr}, "", false, false, 0, 0, false},
    {2, {"3/4", nullptr}, "", false, false, 0, 0, false},
    {3, {"\"abc\"", nullptr}, "", false, false, 0, 0, false},
    {4, {"1/2", nullptr}, "", false, false, 0, 0.01, false},
    {5, {"~answer/3", nullptr}, "($#,###.##)", false, false, 2, 0.01, true},
    {6, {"1/3", nullptr}, "", false, false, 0, 0, false},
    {7, {"6", nullptr}, "", false, false, 1, 0, false},
    {8, {"2/4", nullptr}, "", false, false, 0, 0, false},
    {9, {"1+2/4", nullptr}, "", false, false, 0, 0, false},
    {10, {"1/4", nullptr}, "", false, false, 0, 0, false},
    {0, {"(1,2)", nullptr}, "", false, true, 2, 0, false},
    {0, {"2", "-2"}, "", true, false, 0, 0, false},
    {0, {"x+1", "x-1"}, "#.##", true, true, 2, 0, false},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const QString response = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    SealedProblem problem;
    for (const Setup& s : kSetups) {
        for (bool si : {false, true}) {
            problem.siGrouping = si;
            rir::TTDXEvaluator e(&problem);
            e.Rule = s.rule;
            e.Response = response;
            for (const char* a : s.answers)
                if (a)
                    e.AddAnswer(QString::fromLatin1(a), QString::fromLatin1(s.display));
            e.FormatText = QString::fromLatin1(s.display);
            e.AllSolutions = s.allSolutions;
            e.OrderedPairs = s.orderedPairs;
            e.CommaNumber = s.comma;
            e.Tolerance = s.tolerance;
            e.EnforceFormatting = s.enforce;
            const int r = e.Evaluate();
            if (r < 0 || r > 4 || e.InMonteCarlo || (!s.allSolutions && (r == 0) != (e.MatchedIndex >= 0))) {
                std::fprintf(stderr, "result %d, matched %d for rule %d\n", r, e.MatchedIndex, s.rule);
                std::abort();
            }
        }
    }
    return 0;
}
