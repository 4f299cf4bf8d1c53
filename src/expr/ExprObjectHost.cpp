/*
 * Lets an object host match a response against an answer rule through the evaluator, and gives its
 * parsers the problem-aware node factory.
 */
#include "expr/ExprObjectHost.h"

#include "expr/RIREvaluator.h"
#include "expr/RIRExprVariable.h"

namespace rir {

bool ExprObjectHost::EvaluateAnswerRule(int rule, const QString& response, const QString& correct)
{
    return TTDXEvaluator::Matches(this, rule, response, correct, false);
}

ExprNodeFactory* ExprObjectHost::NodeFactory()
{
    return &ExprProblemNodeFactory::instance();
}

} // namespace rir
