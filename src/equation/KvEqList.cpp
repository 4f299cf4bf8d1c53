#include "equation/KvEqList.h"

#include "equation/KvEqDocument.h"
#include "equation/KvEqRow.h"
#include "platform/Exception.h"
#include "platform/canvas/Canvas.h"

#include <algorithm>

namespace rir {

TKvEqList::~TKvEqList()
{
    FreeChildren();
}

int TKvEqList::IndexOf(const TKvEqNode* node) const
{
    auto it = std::find(m_children.begin(), m_children.end(), node);
    return it == m_children.end() ? -1 : int(it - m_children.begin());
}

TKvEqNode* TKvEqList::InsertAt(TKvEqNode* node, int index)
{
    if (!node)
        return nullptr;
    if (node->m_parent)
        node->m_parent->Remove(node);
    if (index < 0 || index >= GetCount())
        m_children.push_back(node);
    else
        m_children.insert(m_children.begin() + index, node);
    node->m_parent = this;
    node->m_document = nullptr;
    if (node->IsControlNode())
        if (TKvEqDocument* doc = GetDocument()) {
            doc->RemoveControlNode(node);
            doc->AddControlNode(node);
        }
    node->InvalidateUp();
    return node;
}

TKvEqNode* TKvEqList::InsertAfterIndex(TKvEqNode* node, int i)
{
    if (i + 1 < GetCount())
        return InsertAt(node, i + 1);
    if (i + 1 == GetCount())
        return Add(node);
    throw Exception(QStringLiteral("Could not add child to list at this position."));
}

void TKvEqList::InsertNodesAfter(const TKvEqNodeList& nodes, TKvEqNode* child)
{
    const int i = IndexOf(child);
    if (i < 0)
        return;
    for (std::size_t k = 0; k < nodes.size(); ++k)
        InsertAt(nodes[k], i + 1 + int(k));
}

void TKvEqList::InsertNodesBefore(const TKvEqNodeList& nodes, TKvEqNode* child)
{
    const int i = IndexOf(child);
    if (i < 0)
        return;
    for (std::size_t k = 0; k < nodes.size(); ++k)
        InsertAt(nodes[k], i + int(k));
}

void TKvEqList::AddNodes(const TKvEqNodeList& nodes)
{
    for (TKvEqNode* n : nodes)
        Add(n);
}

void TKvEqList::Unlink(std::size_t i)
{
    TKvEqNode* node = m_children[i];
    node->m_parent = nullptr;
    node->m_document = nullptr;
    if (node->IsControlNode())
        if (TKvEqDocument* doc = GetDocument())
            doc->RemoveControlNode(node);
    m_children.erase(m_children.begin() + std::ptrdiff_t(i));
    // A row that normalises itself while it is measured is measured afresh anyway; invalidating
    // it there would also drop the font its parent has just given it.
    if (!m_inMeasure)
        InvalidateUp();
}

TKvEqNode* TKvEqList::Remove(TKvEqNode* node)
{
    const int i = IndexOf(node);
    if (i < 0)
        return node;
    Unlink(std::size_t(i));
    return node;
}

TKvEqNode* TKvEqList::ExtractAt(int i)
{
    if (i < 0 || i >= GetCount())
        return nullptr;
    TKvEqNode* node = m_children[std::size_t(i)];
    Unlink(std::size_t(i));
    return node;
}

void TKvEqList::FreeChildren()
{
    std::vector<TKvEqNode*> children;
    children.swap(m_children);
    for (TKvEqNode* child : children) {
        child->m_detaching = true;
        delete child;
    }
}

void TKvEqList::CopyChildrenFrom(TKvEqList& list)
{
    FreeChildren();
    for (TKvEqNode* child : list.m_children)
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
    EnsureLayout();
    PaintChildren(canvas);
    TKvEqNode::Draw(canvas);
}

void TKvEqList::Invalidate()
{
    TKvEqNode::Invalidate();
    for (TKvEqNode* child : m_children)
        child->Invalidate();
}

void TKvEqList::EnsureLayout()
{
    // Nothing was invalidated below a list since it was last laid out completely.
    if (m_subtreeLaidOut && m_laidOut && m_metrics)
        return;
    TKvEqNode::EnsureLayout();
    for (TKvEqNode* child : m_children)
        child->EnsureLayout();
    m_subtreeLaidOut = m_laidOut && m_metrics.has_value();
}

TKvEqNode* TKvEqList::HitTest(int x, int y)
{
    EnsureLayout();
    const int lx = x - GetLeft(), ly = y - GetTop();
    if (!ContainsPoint(lx, ly))
        return nullptr;
    for (TKvEqNode* child : m_children)
        if (TKvEqNode* hit = child->HitTest(lx, ly))
            return hit;
    return this;
}

bool TKvEqList::IsMatched()
{
    return std::all_of(m_children.begin(), m_children.end(), [](TKvEqNode* c) { return c->IsMatched(); });
}

bool TKvEqList::IsComplete()
{
    return std::all_of(m_children.begin(), m_children.end(), [](TKvEqNode* c) { return c->IsComplete(); });
}

void TKvEqList::ShrinkFont()
{
    TKvEqNode::ShrinkFont();
}

void TKvEqList::PaintChildren(Canvas& canvas)
{
    for (TKvEqNode* child : m_children) {
        CanvasOriginShift shift(canvas, child->Left(), child->Top());
        child->Draw(canvas);
    }
}

void TKvEqList::WrapNodes(const TKvEqNodeList&) {}

void TKvEqList::EnterRow(TKvEqCaretEvent& event, TKvEqRow* row, int index)
{
    event.Row = row;
    event.Caret = index;
    if (!event.Select)
        event.Anchor = index;
}

void TKvEqList::CaretLeftOutOf(TKvEqNode* child, TKvEqCaretEvent& event)
{
    int i = IndexOf(child);
    if (i < 0)
        i = GetCount();
    if (i == 0) {
        if (Parent())
            Parent()->CaretLeftOutOf(this, event);
        return;
    }
    if (TKvEqRow* target = GetChild(i - 1)->LastCaretTarget())
        EnterRow(event, target, target->GetCaretLength());
}

void TKvEqList::CaretRightOutOf(TKvEqNode* child, TKvEqCaretEvent& event)
{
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
    InvalidateUp();
}

} // namespace rir
