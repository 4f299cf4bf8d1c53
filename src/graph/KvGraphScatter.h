// A sequence of data points drawn as point symbols and/or as polylines through consecutive
// defined points; an undefined point breaks the line. The points come one by one from the
// owner's events or from the plot's own stored list. The polylines drawn last are kept for
// distance queries.
#pragma once

#include "graph/KvGraphPart.h"
#include "graph/KvObjectList.h"

#include <functional>
#include <memory>
#include <vector>

namespace rir {

class TKvGraphScatter;

// One stored point.
struct TKvGraphDataPoint {
    double X = 0;
    double Y = 0;
};

// The points drawn are start .. npts - 1 (npts is an end index; both are 0 before the call).
using TKvGraphOnGetDataRange = std::function<void(TKvGraphScatter& sender, int& start, int& npts)>;
// One point; false when it is undefined.
using TKvGraphOnGetDataValue = std::function<bool(TKvGraphScatter& sender, int index, TKvGraphPt& pt)>;

class TKvGraphScatter : public TKvGraphCustomPlot {
public:
    TKvGraphScatter() = default;
    QString className() const override { return QStringLiteral("TKvGraphScatter"); }

    TKvGraphOnGetDataRange OnGetDataRange;
    TKvGraphOnGetDataValue OnGetDataValue;
    bool StoreData = false;
    bool UseThinLine = false;
    // The stored points; none until the first AddDataPoint.
    const TKvObjectList<TKvGraphDataPoint>* Data() const { return m_data.get(); }

    bool DrawLines() const { return m_drawLines; }
    void SetDrawLines(bool v) { setField(m_drawLines, v); }
    TKvGRShape Symbols() const { return m_symbols; }
    void SetSymbols(TKvGRShape s) { setField(m_symbols, s); }
    bool FillSymbols() const { return m_fillSymbols; }
    void SetFillSymbols(bool v) { setField(m_fillSymbols, v); }
    TColor SymbolColor() const { return m_symbolColor; }
    void SetSymbolColor(TColor c) { setField(m_symbolColor, c); }
    TColor SymbolBackground() const { return m_symbolBackground; }
    void SetSymbolBackground(TColor c) { setField(m_symbolBackground, c); }
    int SymbolSize() const { return m_symbolSize; }
    void SetSymbolSize(int v) { setField(m_symbolSize, v); }

    // Appends (index < 0) or inserts a stored point; no redraw. An index past the end raises.
    void AddDataPoint(int index, double x, double y);
    void GetDataRange(int& start, int& endIndex);
    bool GetDataValue(int index, TKvGraphPt& pt);

    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;
    double DistanceTo(int x, int y) override;
    const std::vector<TArrayOfFixedPoint>& DrawnPolylines() const { return m_drawn; }

    void writeProperties(PropertyStream& out) const override;
    void readProperties(const PropertyStream& in) override;

private:
    std::unique_ptr<TKvObjectList<TKvGraphDataPoint>> m_data;
    bool m_drawLines = true;
    TKvGRShape m_symbols = grNone;
    bool m_fillSymbols = true;
    TColor m_symbolColor = clBlack;
    TColor m_symbolBackground = clWhite;
    int m_symbolSize = 3;
    std::vector<TArrayOfFixedPoint> m_drawn;
};

// Registers the plot classes for cloning by class name.
void RegisterGraphPlotClasses();

} // namespace rir
