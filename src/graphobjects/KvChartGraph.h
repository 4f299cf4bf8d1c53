// The base of the chart controls: a graph that keeps a list of its own kind of parts (pieces,
// bars) from the component notifications and can size itself. With AutoSize on, every change
// asks the chart for the size that holds it (CanAutoSize) and takes it; Align says which
// sides are free to change.
#pragma once

#include "graph/KvGraphFrame.h"

#include <algorithm>
#include <vector>

namespace rir {

// How a chart control is docked in its parent; it decides which sides AutoSize sets.
enum TKvChartAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TKvChartGraph : public TKvCustomGraph {
public:
    using TKvCustomGraph::TKvCustomGraph;

    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool v);
    TKvChartAlign Align() const { return m_align; }
    void SetAlign(TKvChartAlign a);
    bool WidthFree() const { return m_align == alNone || m_align == alLeft || m_align == alRight; }
    bool HeightFree() const { return m_align == alNone || m_align == alTop || m_align == alBottom; }

    // The size that holds the chart; only the free sides are set.
    virtual bool CanAutoSize(int& width, int& height) = 0;
    // Takes the size CanAutoSize gives (the position stays).
    void ApplyAutoSize();
    void Changed() override;

protected:
    // Adds an inserted part of type T that this chart owns to the list, drops a removed one.
    template <class T>
    void KeepPartList(std::vector<T*>& list, Component* c, TOperation op)
    {
        auto* part = dynamic_cast<T*>(c);
        if (!part)
            return;
        if (op == opInsert && c->owner() == this) {
            list.push_back(part);
            Changed();
        } else if (op == opRemove) {
            const auto it = std::find(list.begin(), list.end(), part);
            if (it != list.end()) {
                list.erase(it);
                Changed();
            }
        }
    }

    // While set, changes do not resize the control (set during construction, destruction
    // and sizing).
    bool m_sizing = true;

private:
    bool m_autoSize = false;
    TKvChartAlign m_align = alNone;
};

// Sets a flag for the life of the guard and restores its value afterwards.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : m_flag(flag), m_saved(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = m_saved; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& m_flag;
    bool m_saved;
};

} // namespace rir
