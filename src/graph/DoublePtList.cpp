/*
 * Keeps each point in its own heap block, so a block's address stays put as others are added or
 * freed; every indexed access goes through block, which raises EListError outside 0..Count()-1.
 */
#include "graph/DoublePtList.h"

#include "graph/KvObjectList.h"

namespace rir {

void RaiseListIndexError(long long index)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

TKvGraphPt* TDoublePtList::block(int i) const
{
    if (i < 0 || i >= Count())
        RaiseListIndexError(i);
    return m_points[std::size_t(i)].get();
}

int TDoublePtList::AddXY(double x, double y)
{
    m_points.push_back(std::make_unique<TKvGraphPt>(TKvGraphPt{x, y}));
    return Count() - 1;
}

void TDoublePtList::FreePoint(TKvGraphPt* p)
{
    for (auto it = m_points.begin(); it != m_points.end(); ++it)
        if (it->get() == p) {
            // Erasing the unique_ptr frees the block, so p dangles afterwards.
            m_points.erase(it);
            return;
        }
}

void TDoublePtList::ClearPoints()
{
    m_points.clear();
}

bool TDoublePtList::ContainsPoint(double x, double y) const
{
    bool inside = false;
    const std::size_t n = m_points.size();
    // Each edge from entry j to entry i that straddles y toggles the result when x lies left of
    // its crossing; the straddle test keeps pj.Y - pi.Y nonzero, and an empty list returns false.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const TKvGraphPt& pi = *m_points[i];
        const TKvGraphPt& pj = *m_points[j];
        if (((pi.Y <= y && y < pj.Y) || (pj.Y <= y && y < pi.Y))
            && x < (pj.X - pi.X) * (y - pi.Y) / (pj.Y - pi.Y) + pi.X)
            inside = !inside;
    }
    return inside;
}

} // namespace rir
