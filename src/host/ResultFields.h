// What a result post says and what it does to its item, worked out from the problem's outcome
// alone: no form, no panel, no server.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

namespace rir {

struct TTDXExerciseInfo;

// The codes of a test's hand-in posts (a problem's own results are -1 .. 2).
constexpr int HandInCode = 1000;
constexpr int OutOfTimeCode = 1001;

// How far the student got with the problem a result is posted for.
enum TResultState { rsNotStarted = 0, rsStarted = 1, rsComplete = 2 };

// The outcome a result is posted for, as the form and its panel know it.
struct TResultOutcome {
    enum Mode {
        Homework, // the panel's homework list: time, result, item, data, source and state
        Test,     // a test: duration, item, correct and data, or a hand-in
        Course,   // anything else: ids of the item (or its question number) with time and result
    };
    Mode Kind = Course;
    // In the course mode: the form's homework switch sends the question number alone.
    bool HomeworkForm = false;
    int Code = 0;
    qint64 Elapsed = 0;       // seconds since the last post
    QString ServerParams;     // the form text every post starts with
    int Index = -1;           // the current item, from 0; -1 none
    int SectionId = 0;        // the item's, in the course mode
    int ExerciseId = 0;
    bool PartialCredit = false;
    // The problem shown (HasProblem false: none, as for a hand-in after the last item).
    bool HasProblem = false;
    bool Socratic = false;
    int RemainingPoints = 0;  // of a socratic problem
    bool InitialValues = false; // a socratic problem that did not draw random values
    double TotalPoints = 0;
    double EarnedPoints = 0;
    TResultState State = rsNotStarted;
    QString SourceId;         // of the problem shown, else of the sender
    // The review data, URL-encoded; asked only by the posts that carry it.
    std::function<QString()> ReviewData;
};

// The fields of a result post.
struct TResultFields {
    QString Query;       // the form text, without "&plaintext=1"
    QString RandPrefix;  // the part of the rand text before the tick
    int Code = 0;        // the code as the item and the posted event see it
    double Score = 0;
};

TResultFields ResultFields(const TResultOutcome& outcome);

// What the result does to its item's marks in the navigation list.
void ApplyResultToItem(TTDXExerciseInfo& item, bool testMode, bool partialCredit, int code, double score);

} // namespace rir
