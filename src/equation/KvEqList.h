// A node with an ordered list of owned children. Every structure node is a list whose
// children are rows; the row itself is a list. The list keeps the document's register of
// embedded-control nodes up to date as such nodes enter and leave it.
#pragma once

#include "equation/KvEqNode.h"

#include <iterator>

namespace rir {

// The children of a list as plain pointers, for range-for loops; the list keeps owning them.
class TKvEqChildren {
public:
    using Owned = std::vector<TKvEqNodePtr>;

    class iterator {
    public:
        using iterator_concept = std::forward_iterator_tag;
        using iterator_category = std::input_iterator_tag;
        using value_type = TKvEqNode*;
        using difference_type = std::ptrdiff_t;
        using reference = TKvEqNode*;

        iterator() = default;
        explicit iterator(Owned::const_iterator it) : m_it(it) {}
        TKvEqNode* operator*() const { return m_it->get(); }
        iterator& operator++()
        {
            ++m_it;
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++m_it;
            return before;
        }
        bool operator==(const iterator&) const = default;

    private:
        Owned::const_iterator m_it;
    };

    explicit TKvEqChildren(const Owned& children) : m_children(&children) {}
    iterator begin() const { return iterator(m_children->begin()); }
    iterator end() const { return iterator(m_children->end()); }

private:
    const Owned* m_children;
};

class TKvEqList : public TKvEqNode {
public:
    TKvEqList() = default;
    ~TKvEqList() override;
    TKvEqList* AsList() final { return this; }

    // ---- list operations ----
    int GetCount() const { return int(m_children.size()); }
    TKvEqNode* GetChild(int i) const { return m_children.at(std::size_t(i)).get(); }
    int IndexOf(const TKvEqNode* node) const;
    TKvEqNode* LastChild() const { return m_children.empty() ? nullptr : m_children.back().get(); }
    // Inserts a parentless node (appends when index < 0 or >= count); the list owns it from
    // then on. Returns the node.
    TKvEqNode* InsertAt(TKvEqNodePtr node, int index);
    template <class T>
    T* InsertAt(std::unique_ptr<T> node, int index)
    {
        return static_cast<T*>(InsertAt(TKvEqNodePtr(std::move(node)), index));
    }
    TKvEqNode* Add(TKvEqNodePtr node) { return InsertAt(std::move(node), -1); }
    template <class T>
    T* Add(std::unique_ptr<T> node)
    {
        return static_cast<T*>(InsertAt(TKvEqNodePtr(std::move(node)), -1));
    }
    // Takes a node out of the list that owns it (it may be this one) and inserts it here as
    // InsertAt does.
    TKvEqNode* MoveAt(TKvEqNode* node, int index);
    // Raises "Could not add child to list at this position." beyond the end; the node then
    // stays the caller's.
    TKvEqNode* InsertAfterIndex(TKvEqNodePtr&& node, int i);
    void InsertNodesAfter(TKvEqOwnedNodes nodes, TKvEqNode* child);
    void InsertNodesBefore(TKvEqOwnedNodes nodes, TKvEqNode* child);
    void AddNodes(TKvEqOwnedNodes nodes);
    // Unlinks the node and hands it to the caller; none when it is not a child.
    TKvEqNodePtr Remove(TKvEqNode* node);
    TKvEqNodePtr ExtractAt(int i);
    void FreeChildren();
    void CopyChildrenFrom(TKvEqList& list);
    TKvEqNodeList GetNodes() const;
    // The children in order, as plain pointers (the list keeps owning them).
    TKvEqChildren Children() const { return TKvEqChildren(m_children); }

    // ---- overridden operations ----
    void Draw(Canvas& canvas) override;
    void Invalidate() override;
    void EnsureLayout() override;
    TKvEqNode* HitTest(int x, int y) override;
    bool IsMatched() override;
    bool IsComplete() override;
    void ShrinkFont() override;

    // Draws the list as Draw does, with only the children whose boxes, widened by the slack on
    // every side, meet the area (list coordinates).
    void DrawPart(Canvas& canvas, const QRect& area, int slack);

    // ---- operations added by lists ----
    virtual void PaintChildren(Canvas& canvas);
    virtual void WrapNodes(TKvEqOwnedNodes nodes);
    // Called by a child that the caret leaves to the left or right.
    virtual void CaretLeftOutOf(TKvEqNode* child, TKvEqCaretEvent& event);
    virtual void CaretRightOutOf(TKvEqNode* child, TKvEqCaretEvent& event);
    virtual void Clear();

protected:
    // Places the caret at an index of a row (anchor with it unless selecting).
    static void EnterRow(TKvEqCaretEvent& event, TKvEqRow* row, int index);

private:
    void Unlink(std::size_t i);
    // Adds the embedded-control nodes of a subtree to the document's register, or takes them out.
    static void RegisterControlNodes(TKvEqNode* node, TKvEqDocument* doc, bool add);
    static void ForgetDocument(TKvEqNode* node);
    std::vector<TKvEqNodePtr> m_children;
    // While DrawPart runs: the area whose children are drawn, and the slack around each child.
    const QRect* m_paintArea = nullptr;
    int m_paintSlack = 0;
};

} // namespace rir
