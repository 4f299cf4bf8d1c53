// The objects an XY graph's author drew in advance ("drawobjects"): each "object" element
// becomes a grapher edit object of its type, which puts its drawn object on a control's graph
// manager. Point texts are evaluated with the graph's problem for as long as the graph lives.
#pragma once

namespace rir {

// Installs the loader of TTDXXYGraph::LoadDrawObjects (done once, by the object kinds).
void RegisterXYGraphDrawObjects();

} // namespace rir
