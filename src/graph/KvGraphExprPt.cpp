/*
 * Reads a point's coordinates from its two texts, through the evaluator when one is set and
 * otherwise as plain numbers, and writes coordinates back as texts of four significant digits.
 */
#include "graph/KvGraphExprPt.h"

#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "utils/KvStrUtils.h"

namespace rir {

QString PointText(double v)
{
    return FormatSignificant(4, v);
}

// A set evaluator takes every text, even plain numbers, and there is then no fallback to plain
// parsing.
double TKvGraphExprPt::Evaluate(const QString& text) const
{
    if (OnEvaluate)
        return OnEvaluate(text);
    if (const std::optional<double> v = numtext::parseDouble(text))
        return *v;
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

void TKvGraphExprPt::SetX(double v)
{
    XText = PointText(v);
}

void TKvGraphExprPt::SetY(double v)
{
    YText = PointText(v);
}

} // namespace rir
