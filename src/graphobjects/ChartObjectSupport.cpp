/*
 * Helpers the chart objects share for their fonts, numbers and pictures; each works on the problem
 * it is given, or on the default style sheet when there is none.
 */
#include "graphobjects/ChartObjectSupport.h"

#include "expr/RIRExpression.h"
#include "graph/KvGraphFrame.h"
#include "platform/richview/RVStyle.h"
#include "platform/imaging/PictureBudget.h"
#include "problem/RIRNamedObject.h"
#include "problem/RIRProblem.h"

#include <QPointer>

namespace rir {

Font FirstTextStyleFont(const TTDXProblem* problem)
{
    // A missing problem, or one without a style sheet, falls back to the default sheet; a sheet
    // without text styles gives Times New Roman 12.
    const TRVStyle* sheet = problem && problem->StyleSheet() ? problem->StyleSheet() : &TTDXProblem::DefaultStyleSheet();
    if (sheet->textStyleCount() == 0)
        return Font(QStringLiteral("Times New Roman"), 12);
    const RVTextStyle& style = sheet->textStyle(0);
    return logicalFontOf(style.font(), color::toQColor(style.color));
}

double EvaluateNumber(TTDXProblem* problem, const QString& text)
{
    TTDXExpression e = TTDXExpression::CreateSubstituting(problem);
    e.SetText(text);
    return e.EvaluateValue().toDouble();
}

void PrepareChartControl(TKvCustomGraph& chart, const TTDXProblem* problem)
{
    chart.SetColor(problem && problem->AuthoringView ? problem->AuthoringVarBackground : clWhite);
    chart.setEnabled(false);
    const Font f = FirstTextStyleFont(problem);
    Font g = chart.GraphFont();
    // Only the name, the size and the three style flags are copied; the graph font's other
    // settings stay as they were.
    g.setName(f.name());
    g.setSize(f.size());
    g.setBold(f.bold());
    g.setItalic(f.italic());
    g.setUnderline(f.underline());
    chart.SetGraphFont(g);
}

void TakeSurfacesFromDocument(TKvCustomGraph& graph, TTDXNamedObject& object)
{
    // Trimmed so that an empty element name leaves just the object's name.
    graph.PictureName = QStringLiteral("%1 %2").arg(object.ElementName, object.Name()).trimmed();
    // The QPointer makes the lookup, done on every call, answer null once the object is destroyed
    // or has no problem.
    graph.PictureAccount = [owner = QPointer<TTDXNamedObject>(&object)]() -> PictureBudget* {
        return owner && owner->Problem() ? &owner->Problem()->Pictures() : nullptr;
    };
}

} // namespace rir
