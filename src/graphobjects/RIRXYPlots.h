// The plots of an XY graph ("plot" elements, kind by "type") and what they share: line colour
// and style, the shift colour of data shown while an interaction runs, arrow heads, the
// markers picked in the interactions window, and the points where a plot crosses a vertical or
// horizontal line. This file holds the base and the three kinds drawn as sampled curves:
// "function" (y = f(x)), "parametric" (x(t), y(t)) and "linear" (a·x + b·y = c). Data and
// normal-curve plots are in RIRXYPlotData.h, histograms in RIRXYPlotHistogram.h.
//
// A plot keeps expression texts only. Every configuration of a graph control adds the plot's
// parts, and the parts ask the plot for their points while they paint, so the curve follows
// the problem's current values. Evaluation errors stay inside the drawing: a point that fails
// is left out, a bound that fails keeps the value the part proposed.
#pragma once

#include "expr/RIRExpression.h"
#include "graph/KvGRUtils.h"
#include "graph/KvGraphPt.h"
#include "graphobjects/RIRXYGraph.h"

#include <memory>
#include <vector>

namespace rir {

class TKvGraphFunction;
class TKvGraphLabel;
class TTDXXYInteraction;
class TTDXXYPlot;

// A value picked on a plot in the interactions window: the plot is marked where it crosses
// the vertical line x = Value (kind 0) or the horizontal line y = Value (kind 1).
class TTDXPlotMarker {
public:
    enum MarkerKind { mkVertical = 0, mkHorizontal = 1 };
    double Value = 0;
    int Kind = mkVertical;
    TColor Color = clRed;
    // The plot the value was picked on when the marker came over a plot link; none when it
    // was picked on the plot that holds it.
    TTDXXYPlot* SourcePlot = nullptr;
    // Expires when the source plot is freed (its graph read again): the marker then marks nothing.
    std::weak_ptr<int> SourceAlive;
    // The link's type: 0 XX, 1 YY, 2 XY, 3 YX.
    int LinkType = 0;
};

// The label a data plot puts at a marked point: a circle in the marker's colour with lines to
// both axes and their values, on top; none when the point is not finite or lies outside the
// control's axis ranges (bounds included).
TKvGraphLabel* MarkDataPoint(const TTDXPlotMarker& marker, TTDXXYGraphControl& control, const TKvGraphPt& point);

class TTDXXYPlot : public TTDXXYGraphComponent {
public:
    explicit TTDXXYPlot(TTDXXYGraph* graph);
    ~TTDXXYPlot() override;
    Kind ComponentKind() const override { return ckPlot; }

    TColor LineColor = clBlack;
    // The colour of the current data while an interaction runs; the line colour unless read.
    TColor ShiftColor = clBlack;
    TKvGRLineStyle LineStyle = grSolid;
    bool NoRegion = false;
    bool ArrowBegin = false, ArrowEnd = false;

    // The value of "type" the writer writes.
    virtual QString PlotType() const = 0;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;

    // The sliders, picks and links of the plot (its first "interaction" child); none when it
    // has none. CreateInteraction makes an empty one when there is none.
    TTDXXYInteraction* Interaction() const { return m_interaction.get(); }
    TTDXXYInteraction* CreateInteraction();
    // The plot has an interaction that is not empty.
    bool HasInteraction() const;

    // Called for every plot of the graph when an interaction starts.
    virtual void InteractionStarted() {}
    // Where the plot crosses the vertical line at x (the horizontal line at y), on the series
    // saved when the interaction started or on the current one. Only data plots have points.
    virtual void GetPointsAtX(bool saved, TKvGraphPtArray& points, double x);
    virtual void GetPointsAtY(bool saved, TKvGraphPtArray& points, double y);
    // The plot as polylines in graph values, for the grapher's properties of labelled plots:
    // sampled curves (200 values), a line's two ends inside the graph, a data plot's current
    // series and, while one is kept, its saved series (their undefined entries are (NaN, NaN)).
    // Normal curves and histograms give none.
    virtual std::vector<TKvGraphPtArray> Polylines() { return {}; }

    // The lines of the changed parameters of the plot's interaction, for the hints of the
    // current and of the saved data; empty without an interaction.
    QString CurrentParamText() const;
    QString RememberedParamText() const;

    // ---- markers ----
    int MarkerCount() const { return m_markers ? int(m_markers->size()) : 0; }
    TTDXPlotMarker* Marker(int i) const { return m_markers->at(std::size_t(i)).get(); }
    // The first marker of that kind, source and link type whose value is the same (within
    // the default tolerance), else a new one appended; the caller sets its colour.
    TTDXPlotMarker* FindOrAddMarker(int kind, TTDXXYPlot* sourcePlot, int linkType, double value);
    void ClearMarkers() { m_markers.reset(); }

    // The name of a line style ("Solid", "Dashed", "Dotted", "Dashdot") and back (any case,
    // Solid when unknown).
    static QString LineStyleName(TKvGRLineStyle style);
    static TKvGRLineStyle LineStyleFromName(const QString& name);

    // Parts of a control and markers of other plots outlive a plot that is freed while they
    // are shown (the graph read again): they check this token and answer nothing once the plot
    // is gone.
    std::weak_ptr<int> LifeToken() const { return m_alive; }

protected:
    // The problem the plot's expressions evaluate in.
    ExprProblem* ExprOwner() const;
    // A new expression of the graph's problem: substituting, empty is zero.
    TTDXExpression NewExpression() const;
    // A new curve part (TKvGraphFunctionType) in the plot's colour, style, region flag and
    // visibility; the caller sets its events.
    TKvGraphFunction* AddCurve(TTDXXYGraphControl& control, int type);
    // A colour as the graph draws it.
    TColor Mapped(TColor color) const;
    // The title with the problem's references expanded, trimmed.
    QString HintText() const;
    // Evaluates an expression to a number; raises when it fails or gives no number.
    static double Evaluate(TTDXExpression& e);
    // Evaluates into bound unless the evaluation fails.
    static void EvaluateBound(TTDXExpression& e, double& bound);

private:
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::unique_ptr<TTDXXYInteraction> m_interaction;
    std::unique_ptr<std::vector<std::unique_ptr<TTDXPlotMarker>>> m_markers;
};

// y = f(x): "fx", with "min" and "max" used only under "customlimits".
class TTDXXYPlotFunc : public TTDXXYPlot {
public:
    explicit TTDXXYPlotFunc(TTDXXYGraph* graph);
    QString PlotType() const override { return QStringLiteral("function"); }

    TTDXExpression Fx, Min, Max;
    bool CustomLimits = false;
    // The x the expression sees while it evaluates.
    double CurrentX = 0;

    QString GetDescription() const override { return QStringLiteral("f(x)=") + Fx.Text(); }
    void ReadXML(const TDomElement& element) override;
    void VisitExpressions(const std::function<void(const QString& attribute, const QString& text)>& visit) const override;
    void WriteXML(TDomElement& element) override;
    void AddToGraph(TTDXXYGraphControl& control) override;
    std::vector<TKvGraphPtArray> Polylines() override;

    // f(x); raises when it cannot be evaluated (a symbol other than x included).
    double ValueAt(double x);

private:
    // A function that fails across the graph for the values drawn (not only where its x does
    // not suit it, as a root below 0) draws nothing: named once per draw.
    void nameIfNeverDrawn();
};

// (x(t), y(t)) for t from "min" to "max", sampled at 200 values.
class TTDXXYPlotParam : public TTDXXYPlot {
public:
    explicit TTDXXYPlotParam(TTDXXYGraph* graph);
    QString PlotType() const override { return QStringLiteral("parametric"); }

    TTDXExpression Xt, Yt, Min, Max;
    double CurrentT = 0;

    QString GetDescription() const override;
    void ReadXML(const TDomElement& element) override;
    void VisitExpressions(const std::function<void(const QString& attribute, const QString& text)>& visit) const override;
    void WriteXML(TDomElement& element) override;
    void AddToGraph(TTDXXYGraphControl& control) override;
    std::vector<TKvGraphPtArray> Polylines() override;

    // The point at t; raises when it cannot be evaluated.
    TKvGraphPt PointAt(double t);
};

// The line a·x + b·y = c, drawn as x = f(y) when |a/b| >= 1 (or b = 0), else as y = f(x).
class TTDXXYPlotLinear : public TTDXXYPlot {
public:
    explicit TTDXXYPlotLinear(TTDXXYGraph* graph);
    QString PlotType() const override { return QStringLiteral("linear"); }

    TTDXExpression A, B, C;

    QString GetDescription() const override;
    void ReadXML(const TDomElement& element) override;
    void VisitExpressions(const std::function<void(const QString& attribute, const QString& text)>& visit) const override;
    void WriteXML(TDomElement& element) override;
    void AddToGraph(TTDXXYGraphControl& control) override;
    std::vector<TKvGraphPtArray> Polylines() override;
};

// Registers the plot kinds with the graph reader (done once, by the object kinds).
void RegisterXYGraphPlots();

} // namespace rir
