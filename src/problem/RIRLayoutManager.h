// TTDXLayoutManager: the layout section of a problem document (how windows map to frames on
// screen).
#pragma once

#include "problem/RIRElement.h"

namespace rir {

class TTDXLayoutManager : public TTDXElement {
public:
    explicit TTDXLayoutManager(TTDXProblem* problem);
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
};

} // namespace rir
