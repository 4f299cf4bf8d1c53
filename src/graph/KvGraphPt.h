// A point of two doubles in plot coordinates: the point type of graph events, point lists,
// drawn objects, the drawing helpers and the spline.
#pragma once

#include <vector>

namespace rir {

struct TKvGraphPt {
    double X = 0;
    double Y = 0;
    bool operator==(const TKvGraphPt&) const = default;
};

using TKvGraphPtArray = std::vector<TKvGraphPt>;

inline TKvGraphPt MakeGraphPt(double x, double y)
{
    return {x, y};
}

} // namespace rir
