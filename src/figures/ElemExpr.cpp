#include "figures/ElemExpr.h"

#include "expr/RIRExpression.h"
#include "expr/Value.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"

namespace rir {

TElemExpr::TElemExpr(const QString& text)
{
    SetText(text);
}

TElemExpr::~TElemExpr() = default;

void TElemExpr::SetText(const QString& text)
{
    m_text = text;
    m_expr.reset();
    const auto number = numtext::parseDouble(text);
    m_isConstant = number.has_value();
    m_constant = number.value_or(0.0);
}

void TElemExpr::SetProblem(ExprProblem* problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    m_expr.reset();
}

double TElemExpr::Value() const
{
    if (m_isConstant)
        return m_constant;
    if (!m_expr) {
        auto e = std::make_unique<TTDXExpression>(
            m_problem ? TTDXExpression::CreateSubstituting(m_problem) : TTDXExpression(nullptr));
        e->SetText(m_text);
        m_expr = std::move(e);
    }
    const auto value = m_expr->EvaluateValue();
    try {
        return value.toDouble();
    } catch (const EVariantTypeCast& e) {
        // A value that is no number (a complex root, a text) is told as the expression's
        // other evaluation errors are, quoting it.
        throw Exception(QStringLiteral("Error evaluating expression: %1\r\n%2").arg(m_text, e.message()));
    }
}

} // namespace rir
