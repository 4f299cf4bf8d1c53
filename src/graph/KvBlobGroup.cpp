/*
 * Keeps a list of member blobs that mirrors the components this group owns. The list is filled and
 * emptied through owner notifications, and visibility, drawing and hit tests are passed on to the
 * members in list order. Any change to the member list invalidates the graph.
 */
#include "graph/KvBlobGroup.h"

#include "graph/KvGraphFrame.h"

#include <algorithm>

namespace rir {

TKvGraphBlob* TKvBlobGroup::GetMember(int i) const
{
    return i >= 0 && i < MemberCount() ? m_members[std::size_t(i)] : nullptr;
}

void TKvBlobGroup::notification(Component* c, TOperation op)
{
    TKvGraphBlob::notification(c, op);
    if (c == this)
        return;
    auto* blob = dynamic_cast<TKvGraphBlob*>(c);
    if (!blob)
        return;
    // Only inserts of components owned by this group add a member, and a blob already listed is
    // not added twice. A removal drops a listed blob whoever its owner is.
    if (op == opInsert && c->owner() == this) {
        if (std::find(m_members.begin(), m_members.end(), blob) == m_members.end())
            m_members.push_back(blob);
        // The graph drops a pressed or selected member it refers to when the member goes.
        if (TKvCustomGraph* g = Graph())
            g->freeNotification(blob);
        InvalidateGraph();
    } else if (op == opRemove) {
        const auto it = std::find(m_members.begin(), m_members.end(), blob);
        if (it != m_members.end()) {
            m_members.erase(it);
            InvalidateGraph();
        }
    }
}

void TKvBlobGroup::SetVisible(bool v)
{
    TKvGraphBlob::SetVisible(v);
    // Loops over a copy, so a member's SetVisible that changes m_members through a notification
    // cannot invalidate the iteration.
    for (TKvGraphBlob* m : std::vector<TKvGraphBlob*>(m_members))
        m->SetVisible(v);
}

void TKvBlobGroup::Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor)
{
    if (OnDrawGroup)
        OnDrawGroup(*this, bitmap);
    for (TKvGraphBlob* m : std::vector<TKvGraphBlob*>(m_members))
        m->Draw(bitmap, mono, monoColor);
}

TKvGraphBlob* TKvBlobGroup::HitTest(double x, double y)
{
    // The first member whose own HitTest returns non-null wins, so earlier members take precedence
    // where they overlap. The group itself is never returned.
    for (TKvGraphBlob* m : m_members)
        if (TKvGraphBlob* hit = m->HitTest(x, y))
            return hit;
    return nullptr;
}

} // namespace rir
