/*
 * Reads and writes a solution's expression text through an expr child element. Reading keeps the
 * text of the last expr child and passes every non-element child to the problem's unknown-node log
 * when a problem is known.
 */
#include "problem/RIRSolution.h"

#include "platform/AsciiCase.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRProblem.h"

namespace rir {

TTDXSolution::TTDXSolution(TTDXProblem* owner) : TTDXExpression(owner), m_problem(owner) {}

void TTDXSolution::ReadXML(const TDomElement& element)
{
    for (const auto& childPtr : element.children()) {
        const xml::XmlNode& child = *childPtr;
        if (child.isElement()) {
            if (ascii::equal(child.name(), u"expr"))
                SetText(child.textContent());
        } else if (m_problem) {
            m_problem->LogUnknownNode(child);
        }
    }
}

void TTDXSolution::WriteXML(TDomElement& element) const
{
    xml::XmlNode* expr = element.appendElement(QStringLiteral("expr"));
    expr->appendChild(xml::XmlNode::createText(Text()));
}

} // namespace rir
