/*
 * Turns a plot's first two polylines into named point lists, dropping points that are not finite.
 * Only for data plots does a dropped point after kept ones start a new piece at the next kept
 * point. Anything that is not a TTDXXYPlot gives no polylines.
 */
#include "graphobjects/SDGrapherPolylines.h"

#include "graphobjects/RIRXYGraph.h"
#include "graphobjects/RIRXYPlotData.h"
#include "graphobjects/RIRXYPlots.h"

#include <cmath>

namespace rir {

std::vector<SDPlotPolyline> SDGrapherPlotPolylines(TTDXXYGraph&, TTDXXYGraphComponent& plot)
{
    auto* p = dynamic_cast<TTDXXYPlot*>(&plot);
    if (!p)
        return {};
    const bool series = dynamic_cast<TTDXXYPlotData*>(p) != nullptr;
    std::vector<SDPlotPolyline> out;
    const std::vector<TKvGraphPtArray> lines = p->Polylines();
    for (std::size_t i = 0; i < lines.size() && i < 2; ++i) {
        // A data plot's second series is "$" + label.
        SDPlotPolyline line{i == 0 ? plot.LabelText : u'$' + plot.LabelText, {}, {}};
        bool gap = false;
        for (const TKvGraphPt& pt : lines[i]) {
            if (!std::isfinite(pt.X) || !std::isfinite(pt.Y)) {
                // For a series (1,1),(nan,0),(nan,0),(2,2) this gives the Points (1,1),(2,2) and
                // the Gaps {1}; a leading bad point records nothing.
                gap = series && !line.Points.empty();
                continue;
            }
            if (gap && (line.Gaps.empty() || line.Gaps.back() != line.Points.size()))
                line.Gaps.push_back(line.Points.size());
            gap = false;
            line.Points.push_back(pt);
        }
        out.push_back(std::move(line));
    }
    return out;
}

} // namespace rir
