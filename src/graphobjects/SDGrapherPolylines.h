// The polylines a grapher makes from the labelled plots of its graph, so that rules can ask
// them for properties ("@f.IsAbove(@P)"). One place turns each plot kind into its points.
#pragma once

#include "graph/KvGraphPt.h"

#include <QString>
#include <vector>

namespace rir {

class TTDXXYGraph;
class TTDXXYGraphComponent;

struct SDPlotPolyline {
    QString Name;
    TKvGraphPtArray Points;
};

// Function plots give 200 samples of y = f(x) over the graph's x range cut to the plot's own
// limits (when it has custom limits); points whose value fails are left out. Plot kinds that
// make no polyline give none.
std::vector<SDPlotPolyline> SDGrapherPlotPolylines(TTDXXYGraph& graph, TTDXXYGraphComponent& plot);

} // namespace rir
