// TTDXSolution: one correct answer of an answer object, an expression whose text is kept
// in the expr child of a solution element.
#pragma once

#include "expr/RIRExpression.h"
#include "problem/RIRDom.h"

#include <QString>

namespace rir {

class TTDXProblem;

class TTDXSolution : public TTDXExpression {
public:
    explicit TTDXSolution(TTDXProblem* owner);

    void ReadXML(const TDomElement& element);
    void WriteXML(TDomElement& element) const;

private:
    TTDXProblem* m_problem = nullptr;
};

} // namespace rir
