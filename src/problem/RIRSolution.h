// TTDXSolution: one correct answer of an answer object, an expression whose text is kept
// in the expr child of a solution element.
#pragma once

#include "problem/RIRDom.h"

#include <QString>

namespace rir {

class TTDXProblem;

class TTDXSolution {
public:
    explicit TTDXSolution(TTDXProblem* owner) : m_owner(owner) {}

    TTDXProblem* Owner() const { return m_owner; }
    const QString& Text() const { return m_text; }
    void SetText(const QString& text) { m_text = text; }

    void ReadXML(const TDomElement& element);
    void WriteXML(TDomElement& element) const;

private:
    TTDXProblem* m_owner = nullptr;
    QString m_text;
};

} // namespace rir
