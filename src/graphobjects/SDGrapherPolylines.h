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
    // The indexes of the points that start a new piece after a gap of a data series.
    std::vector<std::size_t> Gaps;
};

// The plot's polylines as the plot gives them (sampled curves, a line's ends inside the graph,
// a data plot's series), named by the plot's label; a data plot's second series is named "$"
// and the label. Points that are not finite are left out; in a data series such a point is a
// gap, and the two sides of it are not joined. Plot kinds that make no polyline give none.
std::vector<SDPlotPolyline> SDGrapherPlotPolylines(TTDXXYGraph& graph, TTDXXYGraphComponent& plot);

} // namespace rir
