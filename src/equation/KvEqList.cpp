/*
 * Keeps a node's children as an owned, ordered vector and handles insertion, removal, moving,
 * copying and freeing of them, along with the drawing, layout, hit-testing and caret crossing that
 * a list adds to a node. Every insertion ends in InsertAt and every removal in ExtractAt. Both set
 * or clear the parent, make the moved subtree forget its cached document, update the document's
 * control-node register and invalidate upward, so children must not be changed in m_children
 * directly. Draw applies the list's own font, lays out, paints the children at their offsets and
 * then the list's own strokes; DrawPart restricts that to children meeting an area.
 */
#include "equation/KvEqList.h"

#include "equation/KvEqDocument.h"
#include "equation/KvEqRow.h"
#include "platform/Exception.h"
#include "platform/canvas/Canvas.h"

#include <algorithm>

namespace rir {

TKvEqList::~TKvEqList()
{
    // Children are freed here while this list and its ancestors still exist, so a dying child can
    // still reach the document through its parents, and no recursion runs through the destructors.
    FreeChildren();
}

int TKvEqList::IndexOf(const TKvEqNode* node) const
{
    // A match is by pointer identity. A node that is not a child, or null, gives -1, since
    // InsertAt never stores a null child.
    auto it = std::find_if(m_children.begin(), m_children.end(), [node](const TKvEqNodePtr& p) { return p.get() == node; });
    return it == m_children.end() ? -1 : int(it - m_children.begin());
}

TKvEqNodeList TKvEqList::GetNodes() const
{
    TKvEqNodeList nodes;
    nodes.reserve(m_children.size());
    for (const TKvEqNodePtr& child : m_children)
        nodes.push_back(child.get());
    return nodes;
}

void TKvEqList::RegisterControlNodes(TKvEqNode* node, TKvEqDocument* doc, bool add)
{
    // Embedded-control nodes may sit anywhere inside an inserted or removed structure.
    if (node->IsControlNode()) {
        // The node is taken out in both cases and put back only when adding.
        doc->RemoveControlNode(node);
        if (add)
            doc->AddControlNode(node);
    }
    if (auto* list = node->AsList())
        for (TKvEqNode* child : list->Children())
            RegisterControlNodes(child, doc, add);
}

void TKvEqList::ForgetDocument(TKvEqNode* node)
{
    // A moved structure's nodes look their document up again.
    node->m_document = nullptr;
    if (auto* list = node->AsList())
        for (TKvEqNode* child : list->Children())
            ForgetDocument(child);
}

TKvEqNode* TKvEqList::InsertAt(TKvEqNodePtr owned, int index)
{
    // A null node leaves the list unchanged.
    if (!owned)
        return nullptr;
    TKvEqNode* node = owned.get();
    // With 3 children, index -1 or 3 appends and index 1 puts the node before the current child 1.
    if (index < 0 || index >= GetCount())
        m_children.push_back(std::move(owned));
    else
        m_children.insert(m_children.begin() + index, std::move(owned));
    // The parent is set before the document is looked up, so the new subtree finds its document
    // through this list. Control nodes are registered only when this list already belongs to a
    // document.
    node->m_parent = this;
    ForgetDocument(node);
    if (TKvEqDocument* doc = GetDocument())
        RegisterControlNodes(node, doc, true);
    node->InvalidateUp();
    return node;
}

TKvEqNode* TKvEqList::MoveAt(TKvEqNode* node, int index)
{
    if (!node)
        return nullptr;
    // A parentless node, or one its parent does not hold, gives nullptr and nothing moves. Within
    // one list the index counts positions after removal: with A B C, MoveAt(A, 2) leaves B C, then
    // index 2 equals the count, so A is appended.
    TKvEqNodePtr owned = node->m_parent ? node->m_parent->Remove(node) : nullptr;
    return owned ? InsertAt(std::move(owned), index) : nullptr;
}

TKvEqNode* TKvEqList::InsertAfterIndex(TKvEqNodePtr&& node, int i)
{
    // With 3 children, i = 1 inserts at 2 and i = 2 appends. i = 3 throws, and because the node
    // was never moved it stays with the caller.
    if (i + 1 < GetCount())
        return InsertAt(std::move(node), i + 1);
    if (i + 1 == GetCount())
        return Add(std::move(node));
    throw Exception(QStringLiteral("Could not add child to list at this position."));
}

void TKvEqList::InsertNodesAfter(TKvEqOwnedNodes nodes, TKvEqNode* child)
{
    const int i = IndexOf(child);
    // When the child is not here, nothing is inserted.
    if (i < 0)
        return;
    // Each node goes just after the one before it, so the order is kept: with the child at 2, the
    // nodes land at 3, 4 and 5.
    for (std::size_t k = 0; k < nodes.size(); ++k)
        InsertAt(std::move(nodes[k]), i + 1 + int(k));
}

void TKvEqList::InsertNodesBefore(TKvEqOwnedNodes nodes, TKvEqNode* child)
{
    const int i = IndexOf(child);
    if (i < 0)
        return;
    // With the child at 2, the nodes land at 2, 3 and 4, and the child moves to 5.
    for (std::size_t k = 0; k < nodes.size(); ++k)
        InsertAt(std::move(nodes[k]), i + int(k));
}

void TKvEqList::AddNodes(TKvEqOwnedNodes nodes)
{
    for (TKvEqNodePtr& n : nodes)
        Add(std::move(n));
}

TKvEqNodePtr TKvEqList::ExtractAt(int i)
{
    // An index out of range gives nullptr and leaves the list unchanged.
    if (i < 0 || i >= GetCount())
        return nullptr;
    TKvEqNodePtr owned = std::move(m_children[std::size_t(i)]);
    m_children.erase(m_children.begin() + std::ptrdiff_t(i));
    TKvEqNode* node = owned.get();
    // Control nodes are unregistered before the parent link is cut, because the document is found
    // through this list.
    if (TKvEqDocument* doc = GetDocument())
        RegisterControlNodes(node, doc, false);
    node->m_parent = nullptr;
    ForgetDocument(node);
    // A row that normalises itself while it is measured is measured afresh anyway; invalidating
    // it there would also drop the font its parent has just given it.
    if (!m_inMeasure)
        InvalidateUp();
    return owned;
}

TKvEqNodePtr TKvEqList::Remove(TKvEqNode* node)
{
    return ExtractAt(IndexOf(node));
}

void TKvEqList::FreeChildren()
{
    // Frees the subtree deepest node first, with a stack of its own rather than the call
    // stack, so that an equation nested thousands of levels deep is freed without recursing
    // through the destructors. Each node dies with its children gone and its ancestors still
    // there, knowing its parent for the control register.
    std::vector<TKvEqList*> lists{this};
    while (!lists.empty()) {
        TKvEqList* list = lists.back();
        if (list->m_children.empty()) {
            lists.pop_back();
            if (!lists.empty())
                lists.back()->m_children.pop_back(); // the emptied list itself
            continue;
        }
        // A child list that still has children is descended into rather than freed, so its
        // destructor later finds it empty and does no freeing of its own.
        TKvEqList* sub = list->m_children.back()->AsList();
        if (sub && !sub->m_children.empty())
            lists.push_back(sub);
        else
            list->m_children.pop_back();
    }
}

void TKvEqList::CopyChildrenFrom(TKvEqList& list)
{
    FreeChildren();
    // Each clone goes through Add, which parents it and registers it.
    for (TKvEqNode* child : list.Children())
        Add(child->Clone());
}

void TKvEqList::Draw(Canvas& canvas)
{
    CanvasStateSaver saver(canvas);
    if (const Font* f = OwnFont()) {
        canvas.setFont(*f);
        Pen pen = canvas.pen();
        pen.setColor(f->color());
        canvas.setPen(pen);
    }
    // Layout comes first so children have positions. The base Draw then paints this list's own
    // strokes over the children.
    EnsureLayout();
    PaintChildren(canvas);
    TKvEqNode::Draw(canvas);
}

void TKvEqList::Invalidate()
{
    TKvEqNode::Invalidate();
    // Every descendant that has a parent also loses its own font and cached document, as
    // TKvEqNode::Invalidate does.
    for (TKvEqNode* child : Children())
        child->Invalidate();
}

void TKvEqList::EnsureLayout()
{
    // Nothing was invalidated below a list since it was last laid out completely.
    if (m_subtreeLaidOut && m_laidOut && m_metrics)
        return;
    TKvEqNode::EnsureLayout();
    for (TKvEqNode* child : Children())
        child->EnsureLayout();
    // The flag is set only when this list's own metrics and layout survived the children's layout.
    m_subtreeLaidOut = m_laidOut && m_metrics.has_value();
}

TKvEqNode* TKvEqList::HitTest(int x, int y)
{
    EnsureLayout();
    // x and y are in the parent's coordinates and are turned into list coordinates for the
    // children. The first child hit wins; a point inside the list but outside every child returns
    // the list.
    const int lx = x - GetLeft(), ly = y - GetTop();
    if (!ContainsPoint(lx, ly))
        return nullptr;
    for (TKvEqNode* child : Children())
        if (TKvEqNode* hit = child->HitTest(lx, ly))
            return hit;
    return this;
}

bool TKvEqList::IsMatched()
{
    // An empty list counts as matched. The same holds for complete below.
    return std::all_of(Children().begin(), Children().end(), [](TKvEqNode* c) { return c->IsMatched(); });
}

bool TKvEqList::IsComplete()
{
    return std::all_of(Children().begin(), Children().end(), [](TKvEqNode* c) { return c->IsComplete(); });
}

void TKvEqList::ShrinkFont()
{
    TKvEqNode::ShrinkFont();
}

void TKvEqList::DrawPart(Canvas& canvas, const QRect& area, int slack)
{
    // Restore clears the area even if Draw throws, so a later plain Draw paints every child and no
    // pointer to the caller's rect is kept.
    struct Restore {
        TKvEqList* list;
        ~Restore() { list->m_paintArea = nullptr; }
    } restore{this};
    m_paintArea = &area;
    m_paintSlack = slack;
    Draw(canvas);
}

void TKvEqList::PaintChildren(Canvas& canvas)
{
    const QRect* area = m_paintArea;
    const int s = m_paintSlack;
    for (TKvEqNode* child : Children()) {
        // With slack 2, a child at (10,5) of size 20x10 is tested as (8,3,24,14). Only direct
        // children are filtered; nested lists draw in full.
        if (area && !area->intersects(QRect(child->Left() - s, child->Top() - s, child->GetWidth() + 2 * s, child->GetHeight() + 2 * s)))
            continue;
        // The origin shift lets each child draw in its own coordinates.
        CanvasOriginShift shift(canvas, child->Left(), child->Top());
        child->Draw(canvas);
    }
}

// The base list takes no wrapped nodes; they are freed when the argument goes.
void TKvEqList::WrapNodes(TKvEqOwnedNodes) {}

void TKvEqList::EnterRow(TKvEqCaretEvent& event, TKvEqRow* row, int index)
{
    event.Row = row;
    event.Caret = index;
    // While selecting, the anchor stays where it was, so the selection grows.
    if (!event.Select)
        event.Anchor = index;
}

void TKvEqList::CaretLeftOutOf(TKvEqNode* child, TKvEqCaretEvent& event)
{
    int i = IndexOf(child);
    // A child not found counts as lying past the last child, so the caret enters the last child
    // from its end.
    if (i < 0)
        i = GetCount();
    if (i == 0) {
        // Leaving the first child passes the caret to the parent. At the root the event stays
        // unchanged.
        if (Parent())
            Parent()->CaretLeftOutOf(this, event);
        return;
    }
    // A previous child with no caret target leaves the event unchanged.
    if (TKvEqRow* target = GetChild(i - 1)->LastCaretTarget())
        EnterRow(event, target, target->GetCaretLength());
}

void TKvEqList::CaretRightOutOf(TKvEqNode* child, TKvEqCaretEvent& event)
{
    // An unknown child gives -1, so the caret enters the first child.
    const int i = IndexOf(child);
    if (i + 1 < GetCount()) {
        if (TKvEqRow* target = GetChild(i + 1)->FirstCaretTarget())
            EnterRow(event, target, 0);
        return;
    }
    if (Parent())
        Parent()->CaretRightOutOf(this, event);
}

void TKvEqList::Clear()
{
    FreeChildren();
    // Unlike FreeChildren alone, ancestors are made to measure again.
    InvalidateUp();
}

} // namespace rir
