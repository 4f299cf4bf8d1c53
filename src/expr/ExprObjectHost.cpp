#include "expr/ExprObjectHost.h"

#include "platform/Exception.h"

namespace rir {

bool ExprObjectHost::EvaluateAnswerRule(int, const QString&, const QString&)
{
    throw Exception(QStringLiteral("No answer evaluator is available to compare the answer"));
}

} // namespace rir
