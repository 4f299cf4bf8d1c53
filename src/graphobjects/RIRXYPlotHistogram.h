// The histogram plot of an XY graph (type "histogram"): the author lists the classes (bars)
// with their bounds and colours and names an array object holding the raw data or the bar
// heights. At every paint the part counts the data into the classes (optionally as relative
// frequencies) and draws filled, framed bars and, optionally, the frequency polygon through the
// bar tops. A bound or a data value that is no number makes that paint draw no histogram; the
// rest of the graph still paints.
#pragma once

#include "graph/KvGraphPart.h"
#include "graphobjects/RIRXYPlots.h"
#include "graphobjects/XYPlotPoints.h"

namespace rir {

class TTDXArray;
class TTDXXYPlotHistogram;

// One bar: its bounds are the x and y expressions, in either order.
class TTDXXyPlotHistogramPoint : public TTDXXYPlotDataPoint {
public:
    explicit TTDXXyPlotHistogramPoint(TTDXXYGraphComponent* owner) : TTDXXYPlotDataPoint(owner) {}

    TColor FillColor = clTeal; // clNone: no fill
    TColor LineColor = clBlack; // clNone: no frame
    QString DataLabel;

    // The middle of the bounds (an empty text counts as 0); -2147483647 for an empty bar.
    double Midpoint();

    // The colours are read strictly: a missing or unreadable colour raises, which fails the
    // whole graph.
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
};

class TTDXXYPlotHistogram : public TTDXXYPlot {
public:
    // A new plot counts raw data and shows its bars; a plot read from a document shows
    // nothing its attributes do not ask for.
    explicit TTDXXYPlotHistogram(TTDXXYGraph* graph);
    ~TTDXXYPlotHistogram() override;
    QString PlotType() const override { return QStringLiteral("histogram"); }

    QString DataArray;
    bool Relative = false;
    bool ShowPolygon = false;
    bool DataSet = true;
    bool ShowHistogram = true;

    int BarCount() const { return int(m_bars.size()); }
    TTDXXyPlotHistogramPoint* Bar(int i) const { return m_bars.at(std::size_t(i)).get(); }
    TTDXXyPlotHistogramPoint* AddBar();

    // The bounds and heights of the bars now (empty bars 0, 0, 0); raises when a bound or a
    // value is no number. False when the data array names no array object.
    struct Counts {
        std::vector<double> Low, High, Count;
    };
    bool Count(Counts& counts);

    QString GetDescription() const override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void AddToGraph(TTDXXYGraphControl& control) override;
    void AddBarTicks(TKvGraphTickList& list) override;

private:
    std::vector<std::unique_ptr<TTDXXyPlotHistogramPoint>> m_bars;
};

// The graph part that counts and draws a histogram plot at every paint.
class TKvPlotHistogramDX : public TKvGraphCustomPlot {
public:
    explicit TKvPlotHistogramDX(TTDXXYPlotHistogram* plot = nullptr, std::weak_ptr<int> alive = {})
        : m_plot(plot), m_alive(std::move(alive))
    {
    }
    QString className() const override { return QStringLiteral("TKvPlotHistogramDX"); }
    TTDXXYPlotHistogram* Plot() const { return m_alive.expired() ? nullptr : m_plot; }
    // The counts of the last paint that drew.
    const TTDXXYPlotHistogram::Counts& LastCounts() const { return m_counts; }
    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;

private:
    TTDXXYPlotHistogram* m_plot;
    std::weak_ptr<int> m_alive;
    TTDXXYPlotHistogram::Counts m_counts;
};

} // namespace rir
