// A list of objects that owns them by default: removing, clearing or destroying the list
// frees the items it owns. Indexes outside the list raise EListError.
#pragma once

#include "platform/Exception.h"

#include <algorithm>
#include <vector>

namespace rir {

[[noreturn]] void RaiseListIndexError(long long index);

template <class T>
class TKvObjectList {
public:
    explicit TKvObjectList(bool ownsObjects = true) : m_owns(ownsObjects) {}
    ~TKvObjectList() { clear(); }
    TKvObjectList(const TKvObjectList&) = delete;
    TKvObjectList& operator=(const TKvObjectList&) = delete;

    bool ownsObjects() const { return m_owns; }
    void setOwnsObjects(bool owns) { m_owns = owns; }

    int count() const { return int(m_items.size()); }
    int size() const { return count(); }
    bool isEmpty() const { return m_items.empty(); }

    T* at(int index) const { return m_items[check(index)]; }
    T* operator[](int index) const { return at(index); }
    T* first() const { return at(0); }
    T* last() const { return at(count() - 1); }

    int add(T* item)
    {
        m_items.push_back(item);
        return count() - 1;
    }
    void insert(int index, T* item)
    {
        if (index < 0 || index > count())
            RaiseListIndexError(index);
        m_items.insert(m_items.begin() + index, item);
    }
    // Replaces an item; the old one is freed when the list owns it.
    void set(int index, T* item)
    {
        T*& slot = m_items[check(index)];
        if (slot != item && m_owns)
            delete slot;
        slot = item;
    }
    int indexOf(const T* item) const
    {
        const auto it = std::find(m_items.begin(), m_items.end(), item);
        return it == m_items.end() ? -1 : int(it - m_items.begin());
    }
    // Removes the item at index, freeing it when owned.
    void removeAt(int index)
    {
        T* item = m_items[check(index)];
        m_items.erase(m_items.begin() + index);
        if (m_owns)
            delete item;
    }
    // Removes the item (freed when owned); answers its former index or -1.
    int remove(T* item)
    {
        const int i = indexOf(item);
        if (i >= 0)
            removeAt(i);
        return i;
    }
    // Takes the item out without freeing it.
    T* extract(T* item)
    {
        const int i = indexOf(item);
        if (i < 0)
            return nullptr;
        m_items.erase(m_items.begin() + i);
        return item;
    }
    // Moves the item at from to index to (both must be valid).
    void move(int from, int to)
    {
        if (from == to)
            return;
        check(from);
        check(to);
        T* item = m_items[from];
        m_items.erase(m_items.begin() + from);
        m_items.insert(m_items.begin() + to, item);
    }
    void clear()
    {
        std::vector<T*> items;
        items.swap(m_items);
        if (m_owns)
            for (T* item : items)
                delete item;
    }

    typename std::vector<T*>::const_iterator begin() const { return m_items.begin(); }
    typename std::vector<T*>::const_iterator end() const { return m_items.end(); }

private:
    std::size_t check(int index) const
    {
        if (index < 0 || index >= count())
            RaiseListIndexError(index);
        return std::size_t(index);
    }

    std::vector<T*> m_items;
    bool m_owns;
};

} // namespace rir
