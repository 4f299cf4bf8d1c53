// A point of x and y expression texts ("pt" element) shared by data plots, shapes and
// histogram bars, and the crossings of a polyline with a vertical or horizontal line.
#pragma once

#include <QString>

#include <memory>
#include <vector>

#include "expr/RIRExpression.h"
#include "graph/KvGraphPt.h"
#include "problem/RIRDom.h"

namespace rir {


class TTDXXYGraphComponent;

class TTDXXYPlotDataPoint {
public:
    // The expressions take the problem of the owner's graph; they substitute references and
    // read an empty text as zero.
    explicit TTDXXYPlotDataPoint(TTDXXYGraphComponent* owner);
    virtual ~TTDXXYPlotDataPoint() = default;

    TTDXXYGraphComponent* Owner() const { return m_owner; }
    TTDXExpression X, Y;

    // "x" and "y", both always written.
    virtual void WriteXML(TDomElement& element);
    virtual void ReadXML(const TDomElement& element);
    // Both trimmed texts are empty.
    bool IsEmpty() const;

private:
    TTDXXYGraphComponent* m_owner;
};

// A new point of the owner appended to the list (negative or past-the-end index) or inserted.
TTDXXYPlotDataPoint* InsertDataPoint(std::vector<std::unique_ptr<TTDXXYPlotDataPoint>>& points,
                                     TTDXXYGraphComponent* owner, int index);

// All points where the polyline meets the vertical line at x: a joint is given once, the last
// point counts only on the last segment; on a vertical segment the lower end is taken.
void PointsAtX(const TKvGraphPtArray& points, TKvGraphPtArray& result, double x);
// The same with the roles of x and y exchanged: points (x, y) with y the given value.
void PointsAtY(const TKvGraphPtArray& points, TKvGraphPtArray& result, double y);

} // namespace rir
