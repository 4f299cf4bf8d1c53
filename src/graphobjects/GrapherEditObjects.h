// Edit objects: what a student-drawing grapher grades. Every drawn object (and every object a
// graph shows in advance, and every labelled plot as a polyline) becomes an edit object that
// keeps its defining points as expression texts with its colour, line style, label and flags,
// writes and reads itself as one "object" element, turns itself back into a drawn object on a
// graph manager, and answers the geometric questions that grading rules ask.
//
// Every geometric test works in coordinates normalised to the window of the grapher's graph,
// so a tolerance is a fraction of the graph's width or height whatever its units. No widget is
// involved: the grapher is reached through the small TGrapherHost interface.
#pragma once

#include "expr/Value.h"
#include "graph/KvGraphExprPt.h"
#include "platform/Color.h"
#include "platform/Exception.h"
#include "problem/RIRDom.h"

#include <QString>
#include <memory>
#include <vector>

namespace rir {

class IEditableGraphObject;
class TGraphManager;
class TTDXXYGraphEditObject;

// A property that an object does not know, or a known one with too few arguments.
RIR_DECLARE_EXCEPTION(EGrapherProperty, Exception)

// Coincidence of points, distance from segments, equal normalised coordinates.
inline constexpr double GrapherTolerance = 0.0001;
// Degrees between segments and slope directions.
inline constexpr double GrapherAngleTolerance = 0.01;
// Curvature signs.
inline constexpr double GrapherCurvatureTolerance = 0.003;

// The colour edit objects start with, and the colours some classes are given.
inline constexpr TColor GrapherDefaultColor = 60 | (112 << 8) | (224 << 16);
inline constexpr TColor GrapherRegionColor = 255 | (255 << 8) | (166 << 16);
inline constexpr TColor GrapherRectangleColor = 60 | (224 << 8) | (112 << 16);

// What an edit object needs of the grapher that owns it.
class TGrapherHost {
public:
    virtual ~TGrapherHost() = default;
    // The value of a point text: a number, a problem variable or a formula over them.
    virtual double EvaluatePointText(const QString& text) = 0;
    // The current axis limits of the referenced graph; false when the grapher has no graph.
    virtual bool GetGraphLimits(double& xMin, double& xMax, double& yMin, double& yMax) = 0;
    // An object of this grapher by name (any case): its current objects, then its graph
    // polylines; none when nothing has the name.
    virtual TTDXXYGraphEditObject* FindObject(const QString& name) = 0;
    // Another grapher of the same problem by its object name; none when the problem has no
    // such object or the object is no grapher.
    virtual TGrapherHost* FindGrapher(const QString& name) = 0;
};

// Side-test kinds ("IsRightOf", "IsLeftOf", "IsAbove", "IsBelow") and slope-test kinds.
enum TGrapherSide { sideRightOf = 0, sideLeftOf = 1, sideAbove = 2, sideBelow = 3 };
enum TGrapherSlope { slopeZero = 0, slopePositive = 1, slopeNegative = 2, slopeInfinite = 3, slopeGiven = 4 };

class TTDXXYGraphEditObject;

// One asking of a property: the object asked, the name as asked (with any ".x" or ".y") and
// the argument array.
struct TTDXPropertyCall {
    TTDXXYGraphEditObject& Object;
    const QString& Name;
    const Value& Args;
    int Count() const;
    const Value& Arg(int index) const;
    // Raises "needs at least `count` argument." when fewer were given.
    void Need(int count) const;
    template <class T> T& As() const { return static_cast<T&>(Object); }
};

// How the answer of a property is read further.
enum TTDXPropertyForm {
    pfPlain, // as it is
    pfPoint, // a point: ".x" and ".y" name its coordinates; with one argument the answer is
             // whether it is that point (that x, that y), with two whether it lies on that segment
    pfPair,  // an ordered pair: ".x" and ".y" name its items
};

// One property of a class: its name, the least number of arguments a rule gives it (-1: any
// number) and how it is answered. Both the check of a rule and the evaluation read the row.
struct TTDXProperty {
    const char* Name;
    int MinArgs;
    // The answer, empty when the object has none; null when the class falls back on the table
    // of all edit objects for it (or no kind answers it).
    Value (*Get)(const TTDXPropertyCall& call) = nullptr;
    TTDXPropertyForm Form = pfPlain;
    // False: every kind answers it, but a rule may name it only on a kind whose own table lists it.
    bool InRules = true;
};
using TTDXPropertyTable = std::vector<TTDXProperty>;

class TTDXXYGraphEditObject {
public:
    explicit TTDXXYGraphEditObject(TGrapherHost* grapher);
    virtual ~TTDXXYGraphEditObject();
    TTDXXYGraphEditObject(const TTDXXYGraphEditObject&) = delete;
    TTDXXYGraphEditObject& operator=(const TTDXXYGraphEditObject&) = delete;

    QString Name;
    QString TypeName;
    TGrapherHost* Grapher = nullptr;
    std::vector<std::unique_ptr<TKvGraphExprPt>> Points;
    TColor Color = GrapherDefaultColor;
    bool UseExpr = false;
    int LineStyle = 0;
    QString Title;
    QString LabelText;
    double LabelDX = 0;
    double LabelDY = 0;
    int LabelRefPoint = 0;
    bool LabelPositionSet = false;
    bool ShowPoints = false;
    // Where a polyline made from a data series has a gap: the indexes i (ascending) of the
    // points that start a new piece, so that the polyline holds no segment from point i - 1 to
    // point i. Empty for every drawn object.
    std::vector<std::size_t> Gaps;
    // The polyline's segment that ends at point i (i >= 1) is part of the object.
    bool Joined(std::size_t i) const;

    // ---- the overridable operations ----
    virtual bool IsLinear();
    virtual bool IsConcave() { return false; }
    virtual bool IsConvex() { return false; }
    // The kind of drawn object the class stands for (TGraphObjectKind); -1 when never drawn.
    virtual int DrawnKind() const { return -1; }
    // A new drawn object of that kind from the manager's factory, owned by the manager's graph;
    // none for classes that are never drawn.
    virtual IEditableGraphObject* CreateGraphObject(TGraphManager& manager);
    virtual void CopyToGraphObject(TGraphManager& manager, IEditableGraphObject& drawn);
    // Raises EGrapherProperty for an unknown name or too few arguments.
    virtual void CheckProperty(const QString& name, int argCount);
    // `arguments` is an array value (or empty for none); the result stays empty when the
    // property has no answer.
    virtual void GetPropertyValue(const QString& name, const Value& arguments, Value& result);
    virtual void WriteXML(TDomElement& element);
    virtual void ReadXML(const TDomElement& element);
    virtual TKvGraphPtArray GetCurvePoints();
    virtual TKvGraphPtArray GetVertices();
    virtual TKvGraphPtArray GetPolyline();
    // The result is a boolean, or stays empty when the class has no answer.
    virtual void TestSide(int kind, const Value& argument, Value& result);
    virtual bool PassesThrough(double x, double y);
    virtual bool TestSlope(int kind, double m);
    virtual bool IsTangentTo(const Value& arguments);
    virtual bool HasNoInflections();
    virtual bool SlopeIncreasingDecreasing();
    virtual bool SlopeDecreasingIncreasing();
    // NaN when the object has no point at that height (abscissa).
    virtual double XAt(double y);
    virtual double YAt(double x);
    // An ordered pair, or empty without points.
    virtual Value MidPoint();
    virtual double XIntercept() { return XAt(0); }
    virtual double YIntercept() { return YAt(0); }

    // ---- shared operations ----
    TKvGraphExprPt* AddPoint();
    int PointCount() const { return int(Points.size()); }
    // EListError outside 0..PointCount()-1.
    TKvGraphExprPt* GetPoint(int index) const;
    TKvGraphPtArray GetPointArray() const;
    // The drawn object for this edit object, or none.
    IEditableGraphObject* PlaceInGraph(TGraphManager& manager);
    // Fixes every point at its current value and lets the drawn object move.
    void FreezePoints();
    // The object an "@name" or "@grapher:name" reference names, or none.
    TTDXXYGraphEditObject* FindEditObject(const QString& reference) const;
    static bool IsObjectRef(const Value& v);

    // The graph window the normalised coordinates refer to (0..10 on both axes without one).
    void GetLimits(double& xMin, double& xMax, double& yMin, double& yMax) const;
    double NormX(double x) const;
    double NormY(double y) const;
    double XFraction(double d) const;
    double YFraction(double d) const;
    TKvGraphPt Normalized(const TKvGraphPt& p) const { return {NormX(p.X), NormY(p.Y)}; }
    TKvGraphPtArray Normalized(const TKvGraphPtArray& points) const;
    bool NearPoint(const TKvGraphPt& p, const TKvGraphPt& q) const;
    bool HasPointAt(double x, double y) const;
    static double ValueX(const Value& v);
    static double ValueY(const Value& v);
    bool SameX(const Value& a, const Value& b) const;
    bool SameY(const Value& a, const Value& b) const;
    bool SamePoint(const Value& a, const Value& b) const;
    bool PointNearSegment(const Value& p, const Value& a, const Value& b) const;
    [[noreturn]] void RaiseNotAProperty(const QString& name) const;
    [[noreturn]] void RaiseTooFewArgs(const QString& name, int count) const;

    // The properties of all edit objects, the table every class falls back on.
    static const TTDXPropertyTable& GenericPropertyTable();

protected:
    // Looks the name up in a class table: true when found (raises on too few arguments).
    bool CheckInTable(const TTDXPropertyTable& table, const QString& name, int argCount) const;
    // Answers by the row of `table` named `name` (the whole name, any case): false when the
    // table has no such row or leaves the answer to another table.
    bool AnswerFromTable(const TTDXPropertyTable& table, const QString& name, const Value& arguments,
                         Value& result);
    // The side test on the integer grid of the graph window.
    void GridSideTest(int kind, const Value& argument, Value& result);
    // "Intersects" and "IntPt" of the generic evaluation.
    bool Intersects(const Value& arguments);
    Value IntersectionPoint(const Value& arguments);
};

// The number of arguments in an argument array (0 for an empty value).
int ArgumentCount(const Value& arguments);
const Value& Argument(const Value& arguments, int index);

// "Equal within e": |a - b| <= e; with e = 0, |a - b| <= min(|a|, |b|) * 1e-12.
bool EqualWithin(double a, double b, double e);
// The direction of (dx, dy) in degrees in [0, 360); 90 when dx is exactly 0.
double DirectionAngle(double dy, double dx);

} // namespace rir
