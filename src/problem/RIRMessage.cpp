#include "problem/RIRMessage.h"

#include "platform/AsciiCase.h"
#include "platform/NumberText.h"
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
    return detail::CommaText(Steps);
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

namespace detail {

QString CommaText(const QStringList& items)
{
    QString out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& item = items[i];
        if (i > 0)
            out += u',';
        bool quote = item.isEmpty();
        for (QChar c : item)
            if (c.unicode() <= u' ' || c == u',' || c == u'"')
                quote = true;
        if (quote) {
            QString q = item;
            q.replace(u'"', QStringLiteral("\"\""));
            out += u'"' + q + u'"';
        } else {
            out += item;
        }
    }
    return out;
}

QStringList ParseCommaText(const QString& text)
{
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto skipBlanks = [&] {
        while (i < n && text[i].unicode() > 0 && text[i].unicode() <= u' ')
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text[i] == u'"') {
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < n && text[i] != u',' && !(text[i].unicode() > 0 && text[i].unicode() <= u' '))
                item += text[i++];
        }
        items << item;
        skipBlanks();
        if (i < n && text[i] == u',') {
            ++i;
            skipBlanks();
            if (i >= n)
                items << QString(); // a comma at the end leaves an empty last item
        }
    }
    return items;
}

} // namespace detail

} // namespace rir
