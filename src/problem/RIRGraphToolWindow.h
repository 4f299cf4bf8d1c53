// An interaction window of a graph (TTDXProblem::ShowInteractionsWindow and
// ShowDataGrapherWindow) that the problem binds again to the graph and control it is shown
// for when the window already exists.
#pragma once

class QObject;
class QWidget;

namespace rir {

class TTDXGraphToolWindow {
public:
    virtual ~TTDXGraphToolWindow() = default;
    virtual void BindGraph(QObject* graph, QWidget* graphControl) = 0;
};

} // namespace rir
