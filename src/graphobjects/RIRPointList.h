// The expected points of the point cursors: each point is two substituting expressions, x and
// y (an empty text is 0). The list keeps document order; the first point is the one a cursor
// shows as the correct answer. XML: "pt" elements with "x" and "y" inside a "points" element.
#pragma once

#include "expr/RIRExpression.h"
#include "problem/RIRDom.h"

#include <memory>
#include <vector>

namespace rir {

class TTDXProblem;

class TTDXPoint {
public:
    explicit TTDXPoint(TTDXProblem* problem = nullptr);

    TTDXExpression X;
    TTDXExpression Y;

    void SetProblem(TTDXProblem* problem);
    TTDXProblem* Problem() const { return m_problem; }
    void ReadXML(const TDomElement& element);
    // Writes both texts, also when empty.
    void WriteXML(TDomElement& element) const;

private:
    TTDXProblem* m_problem = nullptr;
};

class TTDXPointList {
public:
    void SetProblem(TTDXProblem* problem);
    int Count() const { return int(m_points.size()); }
    TTDXPoint* Items(int index) const;
    // A new point of the list's problem, appended for a negative index, else inserted there.
    TTDXPoint* AddPoint(int index = -1);
    void Clear() { m_points.clear(); }
    // Appends a point for every "pt" child (any case); the list is not cleared first.
    void ReadXML(const TDomElement& element);
    void WriteXML(TDomElement& element) const;

private:
    TTDXProblem* m_problem = nullptr;
    std::vector<std::unique_ptr<TTDXPoint>> m_points;
};

} // namespace rir
