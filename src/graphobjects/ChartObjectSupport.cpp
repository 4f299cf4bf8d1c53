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
    g.setName(f.name());
    g.setSize(f.size());
    g.setBold(f.bold());
    g.setItalic(f.italic());
    g.setUnderline(f.underline());
    chart.SetGraphFont(g);
}

void TakeSurfacesFromDocument(TKvCustomGraph& graph, TTDXNamedObject& object)
{
    graph.OnTakeSurface = [owner = QPointer<TTDXNamedObject>(&object)](QSize size, int layers) {
        if (!owner || !owner->Problem())
            return true;
        const qint64 need = qint64(size.width()) * size.height() * layers;
        if (need <= owner->SurfacePixelsTaken)
            return true;
        const QString what = QStringLiteral("%1 %2").arg(owner->ElementName, owner->Name()).trimmed();
        if (!owner->Problem()->Pictures().takeSurface(size, what, layers, owner->SurfacePixelsTaken))
            return false;
        owner->SurfacePixelsTaken = need;
        return true;
    };
}

} // namespace rir
