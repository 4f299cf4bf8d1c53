/*
 * Implements the scatter plot: points come from its stored list when StoreData is set, otherwise
 * from the OnGetDataRange and OnGetDataValue events. Draw first splits consecutive defined points
 * into runs and strokes them, then draws symbols for points inside the axis ranges, keeping the
 * runs or symbol points in m_drawn. DistanceTo measures only against m_drawn, so it reflects what
 * the last Draw kept. The plot classes are registered once for cloning by name.
 */
#include "graph/KvGraphScatter.h"

#include "graph/KvGraphAxis.h"
#include "graph/KvGraphFrame.h"
#include "graph/KvGraphFunction.h"

#include <cmath>

namespace rir {

void TKvGraphScatter::AddDataPoint(int index, double x, double y)
{
    // The list is created on the first stored point.
    if (!m_data)
        m_data = std::make_unique<TKvObjectList<TKvGraphDataPoint>>();
    auto pt = std::make_unique<TKvGraphDataPoint>(TKvGraphDataPoint{x, y});
    // The point stays owned by the unique_ptr until add or insert returns, so it is freed if
    // insert raises for an index past the end; only then is it released to the list.
    if (index < 0)
        m_data->add(pt.get());
    else
        m_data->insert(index, pt.get());
    pt.release();
}

void TKvGraphScatter::GetDataRange(int& start, int& endIndex)
{
    // Both are zeroed first, so an event that sets nothing yields an empty range; stored data
    // always starts at 0.
    start = 0;
    endIndex = 0;
    if (StoreData) {
        endIndex = m_data ? m_data->count() : 0;
        return;
    }
    if (OnGetDataRange)
        OnGetDataRange(*this, start, endIndex);
}

bool TKvGraphScatter::GetDataValue(int index, TKvGraphPt& pt)
{
    pt = {};
    if (StoreData) {
        if (!m_data || index < 0 || index >= m_data->count())
            return false;
        const TKvGraphDataPoint* d = m_data->at(index);
        pt = {d->X, d->Y};
        return true;
    }
    if (!OnGetDataValue)
        return false;
    // An exception from the event counts as an undefined point rather than aborting the draw.
    try {
        return OnGetDataValue(*this, index, pt);
    } catch (...) {
        return false;
    }
}

void TKvGraphScatter::Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor)
{
    // Kept shapes are reset only by a coloured draw.
    if (!mono)
        m_drawn.clear();
    // A mono pass draws the plot even when it is hidden.
    if (!Visible() && !mono)
        return;
    int start = 0, endIndex = 0;
    GetDataRange(start, endIndex);
    if (endIndex <= 0)
        return;
    // The event may report a negative start; it is clamped to 0 while the end index is kept.
    start = std::max(start, 0);
    const TColor32 color = mono ? monoColor : OpaqueColor32(Color());
    // Width 0 is used for mono passes and thin lines, otherwise 1.2.
    const float width = mono || UseThinLine ? 0.0f : 1.2f;
    const TKvGRLineStyle style = mono ? grSolid : LineStyle();

    // A mono pass always draws the lines, even when DrawLines is off.
    if (m_drawLines || mono) {
        TArrayOfFixedPoint run;
        // open says whether the previous index gave a point. With points 0 and 1 defined, 2
        // undefined, 3 and 4 defined, the runs are [0,1] and [3,4]; a one-point run is kept in
        // m_drawn but not stroked.
        bool open = false;
        auto flush = [&] {
            if (run.empty())
                return;
            m_drawn.push_back(run);
            if (run.size() > 1)
                DrawStyledPolyline(bitmap, run, color, style, width);
            run.clear();
        };
        for (int i = start; i < endIndex; ++i) {
            TKvGraphPt pt;
            bool ok = false;
            TFixedPoint f;
            try {
                ok = GetDataValue(i, pt);
                if (ok)
                    f = {XToFixedPixel(pt.X), YToFixedPixel(pt.Y)};
            } catch (...) {
                ok = false;
            }
            if (!ok) {
                open = false;
                continue;
            }
            if (!open) {
                flush();
                open = true;
            }
            run.push_back(f);
        }
        flush();
    }

    // Symbols are skipped in mono passes and need the graph for the axis ranges.
    if (m_symbols != grNone && !mono) {
        TKvCustomGraph* g = Graph();
        if (!g)
            return;
        const TKvGraphAxis& ax = g->AxisX();
        const TKvGraphAxis& ay = g->AxisY();
        TArrayOfFixedPoint all;
        for (int i = start; i < endIndex; ++i) {
            TKvGraphPt pt;
            if (!GetDataValue(i, pt))
                continue;
            const TFixedPoint f{XToFixedPixel(pt.X), YToFixedPixel(pt.Y)};
            all.push_back(f);
            // Only points within the axis ranges widened by 1e-6 get a symbol, but all defined
            // points are collected.
            if (pt.X >= ax.Minimum() - 1e-6 && pt.X <= ax.Maximum() + 1e-6 && pt.Y >= ay.Minimum() - 1e-6
                && pt.Y <= ay.Maximum() + 1e-6)
                DrawSymbol(bitmap, m_symbols, f.X, f.Y, OpaqueColor32(m_symbolColor),
                           OpaqueColor32(m_symbolBackground), m_fillSymbols, m_symbolSize);
        }
        // With lines on, m_drawn already holds the runs; otherwise it gets every symbol point as
        // one list for point distances.
        if (!m_drawLines)
            m_drawn.push_back(std::move(all));
    }
}

double TKvGraphScatter::DistanceTo(int x, int y)
{
    double best = -1;
    // Keeps the smallest finite distance; with nothing kept the result stays -1.
    auto consider = [&](double d) {
        if (std::isfinite(d) && (best < 0 || d < best))
            best = d;
    };
    for (const TArrayOfFixedPoint& line : m_drawn) {
        // With lines, the distance is measured to each segment; without them, to each point.
        if (m_drawLines) {
            for (std::size_t i = 1; i < line.size(); ++i)
                consider(PointSegmentDistance(x, y, false, FixedToFloat(line[i - 1].X), FixedToFloat(line[i - 1].Y),
                                              FixedToFloat(line[i].X), FixedToFloat(line[i].Y)));
        } else {
            for (const TFixedPoint& p : line)
                consider(std::hypot(x - FixedToFloat(p.X), y - FixedToFloat(p.Y)));
        }
    }
    return best;
}

void TKvGraphScatter::writeProperties(PropertyStream& out) const
{
    TKvGraphCustomPlot::writeProperties(out);
    out.write(QStringLiteral("StoreData"), StoreData);
    out.write(QStringLiteral("UseThinLine"), UseThinLine);
    out.write(QStringLiteral("DrawLines"), m_drawLines);
    out.write(QStringLiteral("Symbols"), int(m_symbols));
    out.write(QStringLiteral("FillSymbols"), m_fillSymbols);
    out.write(QStringLiteral("SymbolColor"), m_symbolColor);
    out.write(QStringLiteral("SymbolBackground"), m_symbolBackground);
    out.write(QStringLiteral("SymbolSize"), m_symbolSize);
}

void TKvGraphScatter::readProperties(const PropertyStream& in)
{
    TKvGraphCustomPlot::readProperties(in);
    StoreData = in.read(QStringLiteral("StoreData"), false).toBool();
    UseThinLine = in.read(QStringLiteral("UseThinLine"), false).toBool();
    m_drawLines = in.read(QStringLiteral("DrawLines"), true).toBool();
    // A stored symbol outside 0..grTriangle is clamped into range.
    m_symbols = TKvGRShape(std::clamp(in.read(QStringLiteral("Symbols"), 0).toInt(), 0, int(grTriangle)));
    m_fillSymbols = in.read(QStringLiteral("FillSymbols"), true).toBool();
    m_symbolColor = in.read(QStringLiteral("SymbolColor"), clBlack).toInt();
    m_symbolBackground = in.read(QStringLiteral("SymbolBackground"), clWhite).toInt();
    m_symbolSize = in.read(QStringLiteral("SymbolSize"), 3).toInt();
}

void RegisterGraphPlotClasses()
{
    // The static local runs the registrations once, even when called from several threads.
    static const bool done = [] {
        RegisterClass<TKvGraphFunction>();
        RegisterClass<TKvGraphScatter>();
        return true;
    }();
    (void)done;
}

} // namespace rir
