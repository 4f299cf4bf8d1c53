#include "expr/ExprProblem.h"

#include "utils/KvMath.h"
#include "utils/KvStrUtils.h"
#include "platform/Exception.h"

namespace rir {

QString ExprProblem::FormatNumber(const QString& format, double x)
{
    return FormatNumberLike(format, x);
}

bool ExprProblem::AnyformEquals(const QString&, const QString&)
{
    throw Exception(QStringLiteral("No answer evaluator is available to compare the answer"));
}

} // namespace rir
