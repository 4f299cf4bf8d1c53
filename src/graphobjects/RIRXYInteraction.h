// What a student may explore on a plot of an XY graph in the interactions window: parameters
// (problem variables moved by sliders), picking an x or a y value of the plot to mark, and
// links to plots (on this graph or on other XY graphs) on which the matching points are
// marked as well. An interaction is the first "interaction" child of its plot.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "expr/RIRExpression.h"
#include "expr/Value.h"
#include "problem/RIRDom.h"

namespace rir {

class TTDXXYGraph;
class TTDXXYGraphComponent;
class TTDXNamedObject;

// How a linked plot is matched against a marked point (point coordinate, linked coordinate):
// XX marks the linked plot where its x equals the point's x, YY where its y equals the point's
// y, XY where its y equals the point's x, YX where its x equals the point's y.
enum TTDXPlotLinkType { pltXX, pltYY, pltXY, pltYX };

struct TTDXPlotLinkInfo {
    TTDXXYGraph* Graph = nullptr;
    TTDXXYGraphComponent* Plot = nullptr; // none when not found
    TTDXPlotLinkType LinkType = pltXX;
    int Index = 0; // position of the link in the interaction's list
    QString PlotName;
    QString GraphName;
};

class TTDXXYInteraction;

// One slider: a problem variable with a range and a step.
class TTDXXYParam {
public:
    explicit TTDXXYParam(TTDXXYInteraction* owner);

    TTDXXYInteraction* Owner() const { return m_owner; }
    QString VarName;
    // Substituting, empty is zero, on the graph's problem.
    TTDXExpression MinExpr, MaxExpr, IncExpr;
    // Resolved when the window uses the parameter.
    TTDXNamedObject* Variable = nullptr;
    Value StartValue;  // the variable's value when the current slider move began
    Value TargetValue; // the value the slider shows

    void ReadXML(const TDomElement& element);
    void WriteXML(TDomElement& element) const;

private:
    TTDXXYInteraction* m_owner;
};

class TTDXXYInteraction {
public:
    // graph: the graph of the owning plot.
    explicit TTDXXYInteraction(TTDXXYGraph* graph);
    ~TTDXXYInteraction();

    TTDXXYGraph* Graph() const { return m_graph; }
    void SetGraph(TTDXXYGraph* graph);

    bool XAxis = false; // the student may pick an x value to mark
    bool YAxis = false; // ... a y value
    QStringList PlotLinks;
    // Lines "name = value" of the changed parameters, for the hints of the current and the
    // remembered curve.
    QString CurrentText, RememberedText;

    int ParamCount() const { return int(m_params.size()); }
    TTDXXYParam* Param(int i) const { return m_params.at(std::size_t(i)).get(); }
    TTDXXYParam* AddParam();
    int PlotLinkCount() const { return int(PlotLinks.size()); }

    // Reads "xaxis", "yaxis", "plotlinks" and the "Param" children (any case), replacing what
    // was there.
    void ReadXML(const TDomElement& element);
    // Drops the dead links first, then writes "xaxis"/"yaxis" when set, "plotlinks" and one
    // "Param" child per parameter.
    void WriteXML(TDomElement& element);

    // Neither axis pick nor any parameter: there is nothing to explore (links alone do not count).
    bool IsEmptyInteraction() const;
    // The link at the index parsed on the interaction's graph; true when its plot was found.
    bool ResolvePlotLink(int index, TTDXPlotLinkInfo& info) const;
    // Removes the links that do not resolve to a plot.
    void DropDeadLinks();

private:
    TTDXXYGraph* m_graph;
    std::vector<std::unique_ptr<TTDXXYParam>> m_params;
};

} // namespace rir
