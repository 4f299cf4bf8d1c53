// A node with an ordered list of owned children. Every structure node is a list whose
// children are rows; the row itself is a list. The list keeps the document's register of
// embedded-control nodes up to date as such nodes enter and leave it.
#pragma once

#include "equation/KvEqNode.h"

namespace rir {

class TKvEqList : public TKvEqNode {
public:
    TKvEqList() = default;
    ~TKvEqList() override;

    // ---- list operations ----
    int GetCount() const { return int(m_children.size()); }
    TKvEqNode* GetChild(int i) const { return m_children.at(std::size_t(i)); }
    int IndexOf(const TKvEqNode* node) const;
    TKvEqNode* LastChild() const { return m_children.empty() ? nullptr : m_children.back(); }
    // Unlinks the node from a former parent and inserts it (appends when index < 0 or
    // >= count); the list takes ownership. Returns the node.
    TKvEqNode* InsertAt(TKvEqNode* node, int index);
    TKvEqNode* Add(TKvEqNode* node) { return InsertAt(node, -1); }
    // Raises "Could not add child to list at this position." beyond the end.
    TKvEqNode* InsertAfterIndex(TKvEqNode* node, int i);
    void InsertNodesAfter(const TKvEqNodeList& nodes, TKvEqNode* child);
    void InsertNodesBefore(const TKvEqNodeList& nodes, TKvEqNode* child);
    void AddNodes(const TKvEqNodeList& nodes);
    // Unlinks and returns the node; the caller owns it.
    TKvEqNode* Remove(TKvEqNode* node);
    TKvEqNode* ExtractAt(int i);
    void FreeChildren();
    void CopyChildrenFrom(TKvEqList& list);
    TKvEqNodeList GetNodes() const { return m_children; }
    const std::vector<TKvEqNode*>& Children() const { return m_children; }

    // ---- overridden operations ----
    void Draw(Canvas& canvas) override;
    void Invalidate() override;
    void EnsureLayout() override;
    TKvEqNode* HitTest(int x, int y) override;
    bool IsMatched() override;
    bool IsComplete() override;
    void ShrinkFont() override;

    // ---- operations added by lists ----
    virtual void PaintChildren(Canvas& canvas);
    virtual void WrapNodes(const TKvEqNodeList& nodes);
    // Called by a child that the caret leaves to the left or right.
    virtual void CaretLeftOutOf(TKvEqNode* child, TKvEqCaretEvent& event);
    virtual void CaretRightOutOf(TKvEqNode* child, TKvEqCaretEvent& event);
    virtual void Clear();

protected:
    // Places the caret at an index of a row (anchor with it unless selecting).
    static void EnterRow(TKvEqCaretEvent& event, TKvEqRow* row, int index);

private:
    void Unlink(std::size_t i);
    std::vector<TKvEqNode*> m_children;
};

} // namespace rir
