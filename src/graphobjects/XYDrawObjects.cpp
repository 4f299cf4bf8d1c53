#include "graphobjects/XYDrawObjects.h"

#include "expr/RIRExpression.h"
#include "graph/GraphManager.h"
#include "graph/GraphObjects.h"
#include "graph/KvGraphExprPt.h"
#include "graph/KvGraphPart.h"
#include "graphobjects/GrapherEditObjects.h"
#include "graphobjects/GrapherShapes.h"
#include "graphobjects/RIRXYGraph.h"
#include "platform/NumberText.h"
#include "problem/RIRProblem.h"

#include <QPointer>

namespace rir {

namespace {

// A point text's value: a number, or a formula over the problem's variables.
double evaluatePointText(TTDXXYGraph* graph, const QString& text)
{
    if (const std::optional<double> v = numtext::parseDouble(text))
        return *v;
    TTDXExpression e = TTDXExpression::CreateSubstituting(graph ? graph->Problem() : nullptr);
    e.SetText(text);
    return e.EvaluateValue().toDouble();
}

// The grapher side of an edit object while it is placed: the graph's problem and window; the
// graph's drawn objects name no other objects.
class TDrawObjectHost : public TGrapherHost {
public:
    explicit TDrawObjectHost(TTDXXYGraph& graph) : m_graph(graph) {}

    double EvaluatePointText(const QString& text) override { return evaluatePointText(&m_graph, text); }
    bool GetGraphLimits(double& xMin, double& xMax, double& yMin, double& yMax) override
    {
        auto value = [this](const QString& text) {
            try {
                return evaluatePointText(&m_graph, text);
            } catch (const std::exception&) {
                return 0.0;
            }
        };
        xMin = value(m_graph.X.Min);
        xMax = value(m_graph.X.Max);
        yMin = value(m_graph.Y.Min);
        yMax = value(m_graph.Y.Max);
        return true;
    }
    TTDXXYGraphEditObject* FindObject(const QString&) override { return nullptr; }
    TGrapherHost* FindGrapher(const QString&) override { return nullptr; }

private:
    TTDXXYGraph& m_graph;
};

void loadDrawObject(TTDXXYGraph& graph, const TDomElement& element, TGraphManager& manager)
{
    TDrawObjectHost host(graph);
    IEditableGraphObject* drawn = nullptr;
    try {
        std::unique_ptr<TTDXXYGraphEditObject> object = ReadGrapherEditObject(element, &host);
        if (object)
            drawn = object->PlaceInGraph(manager);
    } catch (const std::exception&) {
        // an object that cannot be placed is left out; the others still are
    }
    if (!drawn)
        return;
    // The drawn points outlive this placement: they evaluate through the graph while it lives.
    QPointer<TTDXXYGraph> owner(&graph);
    for (int i = 0; i < drawn->PointCount(); ++i)
        drawn->GetPoint(i)->OnEvaluate = [owner](const QString& text) { return evaluatePointText(owner.data(), text); };
    if (TKvGraphPart* part = drawn->GetObject())
        part->setTag(manager.AddedObjectsAreStudents ? -1 : 0);
}

} // namespace

void RegisterXYGraphDrawObjects()
{
    TTDXXYGraph::DrawObjectLoader = loadDrawObject;
}

} // namespace rir
