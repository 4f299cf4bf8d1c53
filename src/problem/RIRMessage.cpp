#include "problem/RIRMessage.h"

#include "platform/AsciiCase.h"
#include "platform/NumberText.h"
#include "platform/StringListUtils.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRElement.h"
#include "problem/RIRExpressionEngine.h"
#include "problem/RIRProblem.h"

namespace rir {

TTDXMessage::TTDXMessage(TTDXProblem* problem) : m_problem(problem) {}

void TTDXMessage::Assign(const TTDXMessage& source)
{
    if (&source == this)
        return;
    m_problem = source.m_problem;
    Steps = source.Steps;
    m_condition = source.m_condition;
    Width = source.Width;
    Height = source.Height;
}

void TTDXMessage::ReadXML(const TDomElement& element)
{
    Steps.clear();
    Width = AttrToInt(element.getAttribute(u"cw"), 70);
    for (const auto& childPtr : element.children()) {
        const xml::XmlNode& child = *childPtr;
        if (!child.isElement()) {
            if (m_problem)
                m_problem->LogUnknownNode(child);
            continue;
        }
        if (ascii::equal(child.name(), u"display"))
            Steps << child.getAttribute(u"step");
        else if (ascii::equal(child.name(), u"expr"))
            m_condition = child.textContent();
    }
    Height = AttrToInt(element.getAttribute(u"ch"), 0);
}

void TTDXMessage::WriteXML(TDomElement& element) const
{
    element.setAttribute(QStringLiteral("cw"), numtext::formatInt(Width));
    element.setAttribute(QStringLiteral("ch"), numtext::formatInt(Height));
    if (!m_condition.isEmpty())
        element.appendElement(QStringLiteral("expr"))->appendText(m_condition);
    for (const QString& step : Steps)
        element.appendElement(QStringLiteral("display"))->setAttribute(QStringLiteral("step"), step);
}

QString TTDXMessage::GetStepsText() const
{
    return strlist::commaText(Steps);
}

void TTDXMessage::RenameStep(const QString& oldName, const QString& newName)
{
    for (QString& step : Steps)
        if (ascii::equal(step, oldName))
            step = newName;
}

bool TTDXMessage::IsEmpty() const
{
    return Steps.isEmpty() && m_condition.trimmed().isEmpty();
}

bool TTDXMessage::IsConditionTrue() const
{
    if (m_condition.isEmpty())
        return true;
    if (!m_problem)
        return false;
    TTDXExpressionEngine* engine = m_problem->ExpressionEngine();
    if (!engine)
        return false;
    try {
        return engine->EvaluateCondition(*m_problem, m_condition, true);
    } catch (...) {
        return false;
    }
}


} // namespace rir
