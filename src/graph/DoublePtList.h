// A list of (x, y) points, each held in its own block, with an even-odd point-in-polygon
// test. Indexes outside the list raise EListError.
#pragma once

#include "graph/KvGraphPt.h"

#include <memory>
#include <vector>

namespace rir {

class TDoublePtList {
public:
    TDoublePtList() = default;
    ~TDoublePtList() { ClearPoints(); }
    TDoublePtList(const TDoublePtList&) = delete;
    TDoublePtList& operator=(const TDoublePtList&) = delete;

    int Count() const { return int(m_points.size()); }

    int AddXY(double x, double y);
    int AddPoint(const TKvGraphPt& pt) { return AddXY(pt.X, pt.Y); }
    double GetX(int i) const { return block(i)->X; }
    double GetY(int i) const { return block(i)->Y; }
    void SetX(int i, double v) { block(i)->X = v; }
    void SetY(int i, double v) { block(i)->Y = v; }
    TKvGraphPt GetPoint(int i) const { return *block(i); }
    // The block of entry i (for FreePoint).
    TKvGraphPt* Point(int i) const { return block(i); }
    // Removes the block from the list and frees it; a block not in the list is left alone.
    void FreePoint(TKvGraphPt* p);
    void ClearPoints();

    // Even-odd test of the point against the entries as a closed polygon.
    bool ContainsPoint(double x, double y) const;

private:
    TKvGraphPt* block(int i) const;
    std::vector<std::unique_ptr<TKvGraphPt>> m_points;
};

} // namespace rir
