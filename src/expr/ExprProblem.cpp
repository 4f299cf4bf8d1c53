/*
 * The default bodies of the problem's number and answer operations, each handing its work to a
 * shared routine with the problem's currency setting.
 */
#include "expr/ExprProblem.h"

#include "expr/RIREvaluator.h"
#include "utils/KvStrUtils.h"

namespace rir {

QString ExprProblem::FormatNumber(const QString& format, double x)
{
    return FormatNumberLike(format, x);
}

bool ExprProblem::AnyformEquals(const QString& response, const QString& correct)
{
    // A one-answer grading under the anyform rule with ordered pairs allowed; any result but
    // correct, a parse failure included, gives false.
    return TTDXEvaluator::Matches(this, TTDXEvaluator::ruleAnyform, response, correct, true);
}

QString ExprProblem::FormatNumberRec(const TKvNumberFormat& record, double x) const
{
    return FormatNumberByRecord(record, x, GetCurrencyType());
}

double ExprProblem::ParseNumber(const QString& text) const
{
    return ParseNumberText(text, GetCurrencyType());
}

} // namespace rir
