// Two more plot kinds of the XY graph:
// - "data": points given by expression texts, drawn as symbols with optional connecting
//   lines. A point whose x or y is a list gives one point per element. While an interaction
//   runs, the data as they were when it started are drawn next to the current data, and the
//   markers picked in the interactions window label the data where they cross the picked lines.
// - "normal": the normal density with mean mu and standard deviation sd, with optional marker
//   lines and labels at mu - 3sd .. mu + 3sd and at two free x values.
#pragma once

#include "graphobjects/RIRXYPlots.h"
#include "graphobjects/XYPlotPoints.h"

#include <array>

namespace rir {

class TKvGraphScatter;

class TTDXXYPlotData : public TTDXXYPlot {
public:
    // A new plot has the defaults of a plot made in code (symbols, filled, lines); a plot read
    // from a document those of the reader (no symbols, no lines).
    explicit TTDXXYPlotData(TTDXXYGraph* graph);
    ~TTDXXYPlotData() override;
    QString PlotType() const override { return QStringLiteral("data"); }

    TKvGRShape Symbols = grCircle;
    bool FillSymbol = true;
    TColor SymbolColor = clBlack;
    TColor SymbolBackground = clWhite;
    bool DrawLines = true;
    int SymbolSize = 2;

    int PointCount() const { return int(m_points.size()); }
    TTDXXYPlotDataPoint* Point(int i) const { return m_points.at(std::size_t(i)).get(); }
    // A new point appended (negative index) or inserted; the series is computed again.
    TTDXXYPlotDataPoint* AddPoint(int index);

    // The current series, computed when it is empty.
    int DataPointCount();
    TKvGraphPt DataPoint(int i);
    const TKvGraphPtArray& Series();
    // The series saved when the interaction started; never computed here.
    int DataPoint2Count() const { return int(m_saved.size()); }
    TKvGraphPt DataPoint2(int i) const { return m_saved.at(std::size_t(i)); }
    const TKvGraphPtArray& SavedSeries() const { return m_saved; }

    QString GetDescription() const override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void AddToGraph(TTDXXYGraphControl& control) override;
    void ClearComputedValue() override { m_series.clear(); }
    void InteractionStarted() override;
    void GetPointsAtX(bool saved, TKvGraphPtArray& points, double x) override;
    void GetPointsAtY(bool saved, TKvGraphPtArray& points, double y) override;
    std::vector<TKvGraphPtArray> Polylines() override;

private:
    void ComputeSeries();
    TKvGraphScatter* AddScatter(TTDXXYGraphControl& control, bool saved);
    void DrawMarkers(TTDXXYGraphControl& control, bool saved);

    std::vector<std::unique_ptr<TTDXXYPlotDataPoint>> m_points;
    TKvGraphPtArray m_series;
    TKvGraphPtArray m_saved;
};

// A vertical line and/or a label of a normal plot at one of its nine positions.
struct TTDXNormalMarker {
    bool ShowLine = false;
    TColor LineColor = clBlack;
    TKvGRLineStyle LineStyle = grSolid;
    bool LabelTick = false;
    bool IncludeMu = false;
    int Offset = 0;

    void ReadXML(const TDomElement& element);
    void WriteXML(TDomElement& element) const;
};

class TTDXXYPlotNormal : public TTDXXYPlot {
public:
    explicit TTDXXYPlotNormal(TTDXXYGraph* graph);
    QString PlotType() const override { return QStringLiteral("normal"); }

    TTDXExpression Mu, Sd, Min, Max, X1Value, X2Value;
    bool CustomLimits = false;
    QString X1Format, X2Format;

    // The markers in the order of their positions: -3sd, -2sd, -sd, mu, +sd, +2sd, +3sd, x1, x2.
    enum MarkerIndex { nmSigNeg3, nmSigNeg2, nmSigNeg1, nmMu, nmSig1, nmSig2, nmSig3, nmX1, nmX2, nmCount };
    std::array<TTDXNormalMarker, nmCount> Markers;
    // Their element names ("signeg3marker" ...), in the order the writer writes them.
    static const QStringList& MarkerElementNames();

    // The density at x with the current mu and sd; raises when they fail or sd is 0.
    double Density(double x);

    QString GetDescription() const override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void AddToGraph(TTDXXYGraphControl& control) override;

private:
    void DrawMarker(TTDXXYGraphControl& control, const TTDXNormalMarker& marker, double x, const QString& text);
};

} // namespace rir
