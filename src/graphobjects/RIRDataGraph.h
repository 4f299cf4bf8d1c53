// TTDXDataGraph: the number sets of an XY graph. Each set names an array object of the
// problem with the axis range, tick spacing and number format to plot it with. Nothing is
// drawn until a display mode is chosen (by the data-grapher window): several sets against the
// x set as time series on one y axis, up to two sets on a left and a right y axis, or one set
// against another as a scatter diagram. Every configuration of a graph control then adds the
// series and sets the axes. Points that are not finite are skipped.
#pragma once

#include "problem/RIRArray.h"
#include "problem/RIRDom.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace rir {

class TTDXXYGraph;
class TTDXXYGraphControl;
class TKvGraphScatter;
struct TKvGraphPt;

class TTDXDataGraphSet {
public:
    QString ArrayName;
    double Min = 0, Max = 0, Inc = 0;
    QString Format;
    bool Selected = false;
    // 0 the y axis, 1 the alternate (right) y axis.
    int Axis = 0;

    void ReadXML(const TDomElement& element);
    void WriteXML(TDomElement& element) const;
};

class TTDXDataGraph {
public:
    enum Mode { dmNone = 0, dmMultipleTimeSeries = 1, dmTwoAxes = 2, dmScatter = 3 };

    explicit TTDXDataGraph(TTDXXYGraph* graph);
    ~TTDXDataGraph();

    TTDXXYGraph* Graph() const { return m_graph; }
    TTDXDataGraphSet& XSeries() { return m_xSeries; }
    int DataSetCount() const { return int(m_ySeries.size()); }
    TTDXDataGraphSet* DataSet(int i) const { return m_ySeries.at(std::size_t(i)).get(); }
    TTDXDataGraphSet* AddYSeries();

    int NumberSets = 5;
    int DisplayMode = dmNone;
    int ScatterX = 0, ScatterY = 0;
    bool PlotLines = false;

    void ReadXML(const TDomElement& element);
    void WriteXML(TDomElement& element) const;
    bool IsEmpty() const;
    void ClearDataSetSelection();
    void SelectDataSet(int index, int axis);

    // Adds the series of the display mode to a control being configured.
    void AddToControl(TTDXXYGraphControl& control);
    // The data callbacks of the series.
    void GetDataRange(TKvGraphScatter& series, int& start, int& count);
    bool GetDataValue(TKvGraphScatter& series, int index, TKvGraphPt& point);

    // The colour of the k-th series (from 1), through the graph's colour map.
    unsigned SeriesColor(int k) const;

private:
    TTDXArray* FindArray(const QString& name) const;
    TKvGraphScatter* AddSeries(TTDXXYGraphControl& control, TTDXArray* array, unsigned color);
    // Calls use(set, array, k) for every selected set whose array exists, k counting them
    // from 1; the last array becomes YArray. Returns the count.
    int ForSelectedSets(const std::function<void(TTDXDataGraphSet*, TTDXArray*, int)>& use);
    void SetXAxis(TTDXXYGraphControl& control, const TTDXDataGraphSet& set, TTDXArray* array);

    TTDXXYGraph* m_graph;
    TTDXDataGraphSet m_xSeries;
    std::vector<std::unique_ptr<TTDXDataGraphSet>> m_ySeries;
    QPointer<TTDXArray> m_xArray;
    QPointer<TTDXArray> m_yArray;
};

} // namespace rir
