/*
 * Holds the expected points as owned TTDXPoint objects and moves them to and from "pt" elements.
 * The problem passed to SetProblem is handed to every point held and given to each point added, so
 * their expressions share one owner.
 */
#include "graphobjects/RIRPointList.h"

#include "platform/AsciiCase.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRProblem.h"

namespace rir {

TTDXPoint::TTDXPoint(TTDXProblem* problem)
    : X(TTDXExpression::CreateSubstituting(problem)), Y(TTDXExpression::CreateSubstituting(problem)),
      m_problem(problem)
{
}

void TTDXPoint::SetProblem(TTDXProblem* problem)
{
    m_problem = problem;
    X.SetOwner(problem);
    Y.SetOwner(problem);
}

void TTDXPoint::ReadXML(const TDomElement& element)
{
    X.SetText(element.getAttribute(u"x"));
    Y.SetText(element.getAttribute(u"y"));
}

void TTDXPoint::WriteXML(TDomElement& element) const
{
    element.setAttribute(QStringLiteral("x"), X.Text());
    element.setAttribute(QStringLiteral("y"), Y.Text());
}

void TTDXPointList::SetProblem(TTDXProblem* problem)
{
    m_problem = problem;
    for (auto& p : m_points)
        p->SetProblem(problem);
}

TTDXPoint* TTDXPointList::Items(int index) const
{
    // Out-of-range indices, negative ones included, give null.
    return index >= 0 && index < Count() ? m_points[std::size_t(index)].get() : nullptr;
}

TTDXPoint* TTDXPointList::AddPoint(int index)
{
    auto point = std::make_unique<TTDXPoint>(m_problem);
    TTDXPoint* result = point.get();
    // An index equal to Count also appends: with 3 points, AddPoint(3) and AddPoint(-1) both add a
    // fourth at the end.
    if (index < 0 || index >= Count())
        m_points.push_back(std::move(point));
    else
        m_points.insert(m_points.begin() + index, std::move(point));
    return result;
}

void TTDXPointList::ReadXML(const TDomElement& element)
{
    for (const auto& child : element.children()) {
        if (!child->isElement() || !ascii::equal(child->name(), u"pt"))
            continue;
        TTDXPoint* point = AddPoint(-1);
        point->SetProblem(m_problem);
        point->ReadXML(*child);
    }
}

void TTDXPointList::WriteXML(TDomElement& element) const
{
    // Each point gets its own new "pt" child after any existing children.
    for (const auto& p : m_points)
        p->WriteXML(*element.appendElement(QStringLiteral("pt")));
}

} // namespace rir
