#include "problem/RIRLayoutManager.h"

#include "problem/RIRProblem.h"

namespace rir {

TTDXLayoutManager::TTDXLayoutManager(TTDXProblem* problem) : TTDXElement(problem) {}

void TTDXLayoutManager::ReadXML(const TDomElement&)
{
    // Frames are read and arranged by the frame layer.
}

void TTDXLayoutManager::WriteXML(TDomElement&) {}

} // namespace rir
