/*
 * Counts the chart's changes and applies AutoSize. Changed counts any change made outside a resize
 * and, unless a batch or a sizing is open, asks CanAutoSize for a size; ApplyAutoSize resizes
 * under the sizing flag.
 */
#include "graphobjects/KvChartGraph.h"

namespace rir {

void TKvChartGraph::SetAutoSize(bool v)
{
    if (m_autoSize == v)
        return;
    m_autoSize = v;
    Changed();
}

void TKvChartGraph::SetAlign(TKvChartAlign a)
{
    if (m_align == a)
        return;
    m_align = a;
    Changed();
}

void TKvChartGraph::Changed()
{
    if (!m_resizing)
        ++m_changes;
    TKvCustomGraph::Changed();
    if (m_autoSize && !m_sizing)
        ApplyAutoSize();
}

void TKvChartGraph::resizeEvent(QResizeEvent* event)
{
    FlagGuard resizing(m_resizing);
    TKvCustomGraph::resizeEvent(event);
}

void TKvChartGraph::ApplyAutoSize()
{
    int w = width(), h = height();
    ++m_sizeLayouts;
    // A chart that gives no size, or gives the current one, is left as it is.
    if (!CanAutoSize(w, h) || (w == width() && h == height()))
        return;
    FlagGuard sizing(m_sizing);
    resize(w, h);
    TKvCustomGraph::Changed();
}

} // namespace rir
