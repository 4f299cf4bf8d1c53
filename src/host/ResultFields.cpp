/*
 * Turns a problem's outcome into the fields of its result post, and those fields into marks on the
 * item. ResultFields picks one of three query layouts by Kind, adds parameters onto the server's
 * form text, and may rewrite the code and score. The caller later passes that code and score to
 * ApplyResultToItem.
 */
#include "host/ResultFields.h"

#include "host/RIRProblemPanelBase.h"
#include "platform/NumberText.h"
#include "utils/KvStrUtils.h"

#include <cmath>

namespace rir {

namespace {

QString reviewData(const TResultOutcome& o)
{
    // Empty when no review callback was given; only the homework and test item posts call it.
    return o.ReviewData ? o.ReviewData() : QString();
}

} // namespace

TResultFields ResultFields(const TResultOutcome& o)
{
    TResultFields f;
    f.Code = o.Code;
    // The score starts as the code, so a result with no points to divide by scores its code (0 or
    // 1, or a hand-in code).
    f.Score = o.Code;
    f.Query = o.ServerParams;
    // Item numbers count from 1: index 2 gives "3", and -1 gives "0".
    const QString item = numtext::formatInt(qint64(o.Index) + 1);
    auto set = [&f](QStringView name, const QString& value) { f.Query = SetQueryParam(f.Query, name, value); };

    switch (o.Kind) {
    case TResultOutcome::Homework: {
        // For example, 3 of 4 points earned with partial credit gives 0.75, and a socratic problem
        // with 80 points left gives 0.8.
        if ((o.Code == 0 || o.Code == 1) && o.HasProblem) {
            if (o.Socratic)
                f.Score = o.RemainingPoints / 100.0;
            else if (o.TotalPoints > 0 && o.PartialCredit)
                f.Score = o.EarnedPoints / o.TotalPoints;
        }
        set(u"time", numtext::formatInt(o.Elapsed));
        set(u"result", numtext::formatShortest(f.Score));
        set(u"item", item);
        set(u"data", reviewData(o));
        set(u"sourceId", UrlEncode(o.SourceId));
        if (o.HasProblem && o.Socratic && o.InitialValues)
            set(u"initialvalues", QStringLiteral("1"));
        const TResultState state = o.HasProblem ? o.State : rsNotStarted;
        set(u"state", numtext::formatInt(qint64(state)));
        // The query already carries the computed result; only the item and the event see -1.
        if (state == rsNotStarted) {
            f.Code = -1;
            f.Score = -1;
        }
        f.RandPrefix = item + u'_';
        break;
    }
    case TResultOutcome::Test:
        // A hand-in without a current problem keeps the code as its score.
        if (o.Code >= 0 && o.HasProblem && o.TotalPoints > 0)
            f.Score = o.EarnedPoints / o.TotalPoints;
        if (!f.Query.isEmpty())
            f.Query += u'&';
        // Problem codes (-1 .. 2) carry the item fields, OutOfTimeCode sends only "outoftime", and
        // HandInCode adds nothing and leaves the rand prefix empty.
        if (o.Code < HandInCode) {
            set(u"duration", numtext::formatInt(o.Elapsed));
            set(u"item", item);
            set(u"correct", numtext::formatShortest(f.Score));
            set(u"data", reviewData(o));
            f.RandPrefix = item + u'_';
        } else if (o.Code == OutOfTimeCode) {
            set(u"outoftime", QStringLiteral("yes"));
            f.RandPrefix = QStringLiteral("outoftime_");
        }
        break;
    case TResultOutcome::Course:
        if (o.HomeworkForm) {
            set(u"questionId", item);
        } else {
            set(u"sId", numtext::formatInt(o.SectionId));
            set(u"exerciseId", numtext::formatInt(o.ExerciseId));
            if (o.HasProblem && o.Socratic) {
                set(u"socratic", QStringLiteral("1"));
                set(u"ptsremaining", numtext::formatInt(o.RemainingPoints));
                // The item, the event and the log see the code the post carries.
                f.Code = std::abs(o.RemainingPoints - 100.0) <= 0.00001 ? 1 : 0;
                f.Score = f.Code;
            }
        }
        set(u"time", numtext::formatInt(o.Elapsed));
        set(u"result", numtext::formatInt(f.Code));
        break;
    }
    return f;
}

void ApplyResultToItem(TTDXExerciseInfo& info, bool testMode, bool partialCredit, int code, double score)
{
    if (testMode) {
        // In test mode, for example, Points 5 with partial credit and score 0.6 gives 3, and a
        // negative code is kept as it is.
        if (code < 0)
            info.LastCorrect = code;
        else if (code == 1)
            info.LastCorrect = info.Points;
        else if (partialCredit)
            info.LastCorrect = info.Points * score;
        else
            info.LastCorrect = 0;
    } else if (code == 2) {
        // Code 2 marks the item as in progress and leaves its last mark; -1 changes nothing
        // outside test mode.
        info.InProgress = 1;
    } else if (code == 0) {
        info.LastCorrect = partialCredit ? info.Points * score : 0;
        info.InProgress = 0;
    } else if (code == 1) {
        info.LastCorrect = info.Points;
        info.InProgress = 0;
    }
}

} // namespace rir
