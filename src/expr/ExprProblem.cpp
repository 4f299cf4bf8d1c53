#include "expr/ExprProblem.h"

#include "expr/ExprUtilBridge.h"
#include "platform/Exception.h"

namespace rir {

QString ExprProblem::FormatNumber(const QString& format, double x)
{
    return exprutil::FormatNumberLike(format, x);
}

bool ExprProblem::AnyformEquals(const QString&, const QString&)
{
    throw Exception(QStringLiteral("No answer evaluator is available to compare the answer"));
}

} // namespace rir
