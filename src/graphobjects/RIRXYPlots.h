// The function plot of an XY graph (a "plot" element of type "function"): the curve
// y = f(x) of an expression in the symbol x, over the graph's x range or its own limits.
// Evaluation errors stay inside the drawing: a failing point is left out.
#pragma once

#include "graphobjects/RIRXYGraph.h"

namespace rir {

class TTDXXYPlotFunc : public TTDXXYGraphComponent {
public:
    using TTDXXYGraphComponent::TTDXXYGraphComponent;
    Kind ComponentKind() const override { return ckPlot; }

    TColor LineColor = 0;
    int LineStyle = 0; // grSolid, grDashed, grDotted, grDashDot
    bool NoRegion = false;
    bool ArrowBegin = false, ArrowEnd = false;
    QString Fx;
    QString Min, Max;
    bool CustomLimits = false;

    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void AddToGraph(TTDXXYGraphControl& control) override;
};

// Registers the plot kinds with the graph reader (done once, by the object kinds).
void RegisterXYGraphPlots();

} // namespace rir
