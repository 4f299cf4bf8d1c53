// The fields of a result post and the marks of its item, worked out from the outcome alone,
// without a form or a server.
#include "host/RIRProblemPanelBase.h"
#include "host/ResultFields.h"

#include <gtest/gtest.h>

using namespace rir;

namespace {

// Every row starts from this outcome: elapsed 12, parameters "uid=7", Index 1 (posted as item 2),
// 3 of 4 points earned, complete. Each row then changes only the fields it tests.
TResultOutcome outcome(TResultOutcome::Mode kind, int code)
{
    TResultOutcome o;
    o.Kind = kind;
    o.Code = code;
    o.Elapsed = 12;
    o.ServerParams = QStringLiteral("uid=7");
    o.Index = 1;
    o.HasProblem = true;
    o.TotalPoints = 4;
    o.EarnedPoints = 3;
    o.State = rsComplete;
    o.SourceId = QStringLiteral("a b");
    // The review data is read through a callable, so the second test can count how often a post
    // reads it.
    o.ReviewData = [] { return QStringLiteral("RD"); };
    return o;
}

} // namespace

TEST(ResultFields, EachModePostsItsOwnFields)
{
    using M = TResultOutcome;
    struct Row {
        const char* what;
        TResultOutcome outcome;
        QString query;
        QString randPrefix;
        int code;
        double score;
    };
    std::vector<Row> rows;
    auto add = [&](const char* what, TResultOutcome o, const char* query, const char* prefix, int code,
                   double score) {
        rows.push_back({what, std::move(o), QString::fromLatin1(query), QString::fromLatin1(prefix), code, score});
    };
    {
        TResultOutcome o = outcome(M::Homework, 0);
        add("homework, wrong: no partial credit", o, "uid=7&time=12&result=0&item=2&data=RD&sourceId=a%20b&state=2",
            "2_", 0, 0);
        // PartialCredit stays set for the started and not-started rows below: the result becomes
        // the earned share of points, 3 / 4 = 0.75.
        o.PartialCredit = true;
        add("homework, partial credit", o, "uid=7&time=12&result=0.75&item=2&data=RD&sourceId=a%20b&state=2", "2_",
            0, 0.75);
        o.State = rsStarted;
        o.Code = 2;
        add("homework, started: the code is no score", o,
            "uid=7&time=12&result=2&item=2&data=RD&sourceId=a%20b&state=1", "2_", 2, 2);
        // The post still carries 0.75 as its result with state=0; only the returned Code and Score
        // become -1.
        o.State = rsNotStarted;
        o.Code = 1;
        add("homework, not started: the item and the event see -1", o,
            "uid=7&time=12&result=0.75&item=2&data=RD&sourceId=a%20b&state=0", "2_", -1, -1);
        // Reassigning from outcome() clears the partial credit and state changes made above.
        o = outcome(M::Homework, 1);
        o.Socratic = true;
        // With code 1, 40 remaining points post as result 0.4, i.e. 40 / 100.
        o.RemainingPoints = 40;
        o.InitialValues = true;
        add("homework, socratic with initial values", o,
            "uid=7&time=12&result=0.4&item=2&data=RD&sourceId=a%20b&initialvalues=1&state=2", "2_", 1, 0.4);
        o = outcome(M::Homework, 1);
        o.HasProblem = false;
        add("homework, no problem shown", o, "uid=7&time=12&result=1&item=2&data=RD&sourceId=a%20b&state=0", "2_",
            -1, -1);
    }
    {
        TResultOutcome o = outcome(M::Test, 1);
        o.Elapsed = 40;
        // Index 0 posts as item=1. With 4 of 4 points earned, correct=1; later, 1 of 4 gives
        // correct=0.25.
        o.Index = 0;
        o.EarnedPoints = 4;
        add("test, right", o, "uid=7&&duration=40&item=1&correct=1&data=RD", "1_", 1, 1);
        o.Code = 0;
        o.EarnedPoints = 1;
        add("test, partly right", o, "uid=7&&duration=40&item=1&correct=0.25&data=RD", "1_", 0, 0.25);
        // Without server parameters, the double separator after them leaves a lone "&" at the
        // start.
        o.ServerParams.clear();
        add("test, no server parameters: the query still starts with a separator", o,
            "&duration=40&item=1&correct=0.25&data=RD", "1_", 0, 0.25);
        o = outcome(M::Test, HandInCode);
        o.HasProblem = false;
        // A hand-in without a problem posts only the parameters and a separator, and has no rand
        // prefix.
        add("test, hand-in without a problem: the code is the score", o, "uid=7&", "", HandInCode, HandInCode);
        o.Code = OutOfTimeCode;
        add("test, out of time", o, "uid=7&&outoftime=yes", "outoftime_", OutOfTimeCode, OutOfTimeCode);
    }
    {
        TResultOutcome o = outcome(M::Course, 1);
        o.SectionId = 3;
        o.ExerciseId = 44;
        o.Elapsed = 5;
        add("course item", o, "uid=7&sId=3&exerciseId=44&time=5&result=1", "", 1, 1);
        o.Socratic = true;
        // In course mode a socratic result is 1 only when all 100 points remain. With 60 left,
        // code 1 posts 0; with 100 left, code 0 posts 1.
        o.RemainingPoints = 60;
        // The score the event reports is the code the post carries.
        add("course, socratic with points lost", o,
            "uid=7&sId=3&exerciseId=44&socratic=1&ptsremaining=60&time=5&result=0", "", 0, 0);
        o.RemainingPoints = 100;
        o.Code = 0;
        add("course, socratic with every point", o,
            "uid=7&sId=3&exerciseId=44&socratic=1&ptsremaining=100&time=5&result=1", "", 1, 1);
        // The homework form replaces sId and exerciseId with questionId (Index + 1) and drops the
        // socratic fields, so code 0 posts result 0.
        o.HomeworkForm = true;
        add("course, homework form: the question number alone", o, "uid=7&questionId=2&time=5&result=0", "", 0, 0);
    }
    for (const Row& r : rows) {
        // SCOPED_TRACE names the failing row in every expectation below.
        SCOPED_TRACE(r.what);
        const TResultFields f = ResultFields(r.outcome);
        EXPECT_EQ(f.Query, r.query);
        EXPECT_EQ(f.RandPrefix, r.randPrefix);
        EXPECT_EQ(f.Code, r.code);
        EXPECT_DOUBLE_EQ(f.Score, r.score);
    }
}

TEST(ResultFields, ReviewDataIsReadOnlyByThePostsThatCarryIt)
{
    int reads = 0;
    for (auto kind : {TResultOutcome::Homework, TResultOutcome::Test, TResultOutcome::Course}) {
        // A test outcome with OutOfTimeCode is a hand-in, which carries no review data.
        TResultOutcome o = outcome(kind, kind == TResultOutcome::Test ? OutOfTimeCode : 1);
        o.ReviewData = [&reads] {
            ++reads;
            return QString();
        };
        ResultFields(o);
    }
    EXPECT_EQ(reads, 1); // the homework post; neither a hand-in nor a course post carries it
}

TEST(ResultFields, TheItemsMarks)
{
    struct Row {
        bool test, partial;
        int code;
        double score;
        double lastCorrect;
        int inProgress;
    };
    // Read as: with 4 points, a test with code 1 gets LastCorrect 4; with partial credit and score
    // 0.5 it gets 2, otherwise 0; code -1 gives -1. Test rows leave InProgress at 9. Non-test
    // rows: code 2 sets only InProgress 1, code 0 or 1 set InProgress 0, and code -1 changes
    // nothing.
    const Row rows[] = {
        {true, false, 1, 1, 4, 9},     {true, false, 0, 0.5, 0, 9},  {true, true, 0, 0.5, 2, 9},
        {true, false, -1, -1, -1, 9},  {false, false, 2, 0, -5, 1},  {false, false, 0, 0.5, 0, 0},
        {false, true, 0, 0.5, 2, 0},   {false, false, 1, 1, 4, 0},   {false, false, -1, -1, -5, 9},
    };
    for (const Row& r : rows) {
        TTDXExerciseInfo item;
        item.Points = 4;
        // -5 and 9 are markers: a row that expects them shows that ApplyResultToItem left that
        // field alone.
        item.LastCorrect = -5;
        item.InProgress = 9;
        ApplyResultToItem(item, r.test, r.partial, r.code, r.score);
        EXPECT_DOUBLE_EQ(item.LastCorrect, r.lastCorrect) << r.test << r.partial << r.code;
        EXPECT_EQ(item.InProgress, r.inProgress) << r.test << r.partial << r.code;
    }
}
