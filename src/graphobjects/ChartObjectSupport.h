// What the chart objects share: the font of the problem's first text style, the value of an
// expression text, and colour attributes.
#pragma once

#include "platform/Color.h"
#include "platform/fonts/Font.h"

#include <QString>

namespace rir {

class TTDXNamedObject;
class TTDXProblem;
class TKvCustomGraph;

// The font of the first text style of the problem's style sheet (the default sheet without
// a problem).
Font FirstTextStyleFont(const TTDXProblem* problem);
// The number an expression text evaluates to; raises what the evaluation raises.
double EvaluateNumber(TTDXProblem* problem, const QString& text);
// A new chart control's look: white (or the authoring background), disabled, with the text
// style's font.
void PrepareChartControl(TKvCustomGraph& chart, const TTDXProblem* problem);
// The pictures of the object's graph control are made through the document's budget of
// pictures and drawings: the controls that draw the same share one picture, and each
// control's layers are its own (made freely once the object or its problem is gone).
void TakeSurfacesFromDocument(TKvCustomGraph& graph, TTDXNamedObject& object);

} // namespace rir
