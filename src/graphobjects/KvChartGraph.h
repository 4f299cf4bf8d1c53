// The base of the chart controls: a graph that keeps a list of its own kind of parts (pieces,
// bars) from the component notifications and can size itself. With AutoSize on, every change
// asks the chart for the size that holds it (CanAutoSize) and takes it; Align says which
// sides are free to change.
#pragma once

#include "graph/KvGraphFrame.h"

#include <algorithm>
#include <iterator>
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
    // How many times the chart has been laid out for its size (CanAutoSize): laying a chart
    // out costs its parts, so a chart configured part by part is laid out once at the end.
    int SizeLayouts() const { return m_sizeLayouts; }
    // Counts the changes of the chart and its parts: what was measured at one count holds
    // until the next. A new size changes no part and is not counted (the chart still draws
    // again at it).
    quint64 Changes() const { return m_changes; }
    void Changed() override;

    // While a batch is open (a chart configured from its object: its settings, then its bars
    // or pieces one by one), changes do not lay the chart out and size it: the caller does
    // that once, with ApplyAutoSize, when everything is in. Batches may nest.
    class Batch {
    public:
        explicit Batch(TKvChartGraph& chart) : m_flag(chart.m_sizing), m_saved(chart.m_sizing) { m_flag = true; }
        ~Batch() { m_flag = m_saved; }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        bool& m_flag;
        bool m_saved;
    };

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
            // Parts go most often from the last (a chart cleared).
            const auto it = std::find(list.rbegin(), list.rend(), part);
            if (it != list.rend()) {
                list.erase(std::next(it).base());
                Changed();
            }
        }
    }

    // While set, changes do not resize the control (set during construction, destruction
    // and sizing).
    bool m_sizing = true;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_resizing = false;
    int m_sizeLayouts = 0;
    quint64 m_changes = 0;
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
