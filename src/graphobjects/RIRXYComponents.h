// The non-plot parts of an XY graph: labels ("label"), shapes ("shape") and regions ("region").
//
// A label is a text and/or a symbol at a point, with optional lines to the axes and labels at
// their feet. A shape is a polygon of x and y expressions (a point whose coordinates are arrays
// gives one vertex per element) with outline and fill colours that switch to other colours
// while a condition holds. A region flood-fills the area around a point.
//
// Label coordinates and shape points and conditions may call properties of the graph's
// labelled plots (and a shape's own computed points by number, "@1.x", "@2") through the
// graph's helper grapher when one is installed (XYAuxGrapher.h); without it they are plain
// expressions. Every part reports its failure to the problem's error list and draws nothing;
// a coordinate that is not a number silently draws nothing.
#pragma once

#include "graph/KvGRUtils.h"
#include "graphobjects/GraphLabelLook.h"
#include "graph/KvGraphLabel.h"
#include "graph/KvGraphPt.h"
#include "graphobjects/RIRXYGraph.h"
#include "graphobjects/XYAuxGrapher.h"
#include "graphobjects/XYPlotPoints.h"
#include "platform/VAlignment.h"

#include <memory>
#include <vector>

namespace rir {

class TKvCustomGraph;

class TTDXXYLabel : public TTDXXYGraphComponent, public TTDXLabelLook {
public:
    enum TUnits { luPlot, luGraph, luIntersect, luXTick, luYTick };

    // A label of an XY graph; it works with the graph's helper grapher when there is one.
    explicit TTDXXYLabel(TTDXXYGraph* graph);
    // A label of another graph-like object (a number line): plain expressions, no helper.
    explicit TTDXXYLabel(TTDXNamedObject* host);
    ~TTDXXYLabel() override;

    Kind ComponentKind() const override { return ckLabel; }

    // Text, colours, alignment, symbol (size 2 by default) and formula switches: TTDXLabelLook.
    TTDXExpression X, Y;
    TUnits Units = luPlot;
    bool ExtendX = false, ExtendY = false;
    bool LabelXAxis = false, LabelYAxis = false;
    QString LabelXText, LabelYText;
    QString PlotInt1, PlotInt2;

    TXYAuxGrapher* AuxGrapher() const { return m_aux.get(); }
    // "<text> at {<x>,<y>}".
    QString GetDescription() const;

    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void AddToGraph(TTDXXYGraphControl& control) override;
    // The label part on any graph control (a number line's too); none when nothing is drawn.
    // Failures go to the problem's error list.
    TKvGraphLabel* AddToControl(TKvCustomGraph& control);

private:
    void Init();
    // The point and the extra margin of the units; NaN coordinates when undefined.
    void ComputeLocation(double& x, double& y, int& offset);

    TTDXNamedObject* m_host;
    std::unique_ptr<TXYAuxGrapher> m_aux;
};

class TTDXXYShape : public TTDXXYGraphComponent {
public:
    explicit TTDXXYShape(TTDXXYGraph* graph);
    ~TTDXXYShape() override;

    Kind ComponentKind() const override { return ckShape; }

    TColor LineColor = clBlack, FillColor = clBlack;
    TTDXExpression CondExpr;
    TColor CondLineColor = clBlack, CondFillColor = clBlack;

    int PointCount() const { return int(m_points.size()); }
    TTDXXYPlotDataPoint* PointDef(int index) const { return m_points.at(std::size_t(index)).get(); }
    // A new point appended (negative index) or inserted; the computed vertices are dropped.
    TTDXXYPlotDataPoint* AddPoint(int index);

    // The vertices from the current values, computed when needed.
    int ComputedPointCount();
    TKvGraphPt ComputedPoint(int index);
    void ComputePoints();
    void ClearComputedValue() override { m_vertices.clear(); }

    // Answers an object call on a computed point by number (1 ..): "x", "y", or the point as
    // an ordered pair for an empty property; false when the number names no point.
    bool PointProperty(int number, const QString& property, Value& result) const;

    // The points as "{x, y}" joined by ", ", cut off with "..." past 50 characters.
    QString GetDescription() const;

    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void AddToGraph(TTDXXYGraphControl& control) override;

private:
    // A helper grapher on the graph whose numbered objects are this shape's points; none
    // without a graph or an installed helper.
    std::unique_ptr<TXYAuxGrapher> MakeGrapher();
    Value EvaluateWithGrapher(TTDXExpression& expr, TXYAuxGrapher* aux);
    bool ConditionHolds();

    std::vector<std::unique_ptr<TTDXXYPlotDataPoint>> m_points;
    TKvGraphPtArray m_vertices;
};

class TTDXXYRegion : public TTDXXYGraphComponent {
public:
    explicit TTDXXYRegion(TTDXXYGraph* graph);

    Kind ComponentKind() const override { return ckRegion; }

    TColor Color = clRed;
    TTDXExpression X, Y;
    int XOffset = 0, YOffset = 0;

    // "<colour> at {<x>,<y>}".
    QString GetDescription() const;

    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void AddToGraph(TTDXXYGraphControl& control) override;
};

// Registers "label", "shape" and "region" with the graph reader (done once, by the object kinds).
void RegisterXYGraphComponents();

} // namespace rir
