#include "objects/RIRInputObject.h"

#include "platform/AsciiCase.h"
#include "platform/NumberText.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRElement.h"
#include "problem/RIRProblem.h"

namespace rir {

TTDXInputObject::TTDXInputObject(TTDXObjectHolder* owner) : TTDXAnswerListOwner(owner)
{
    m_lists.MakeMessage = [this] { return NewMessage(); };
}

TTDXInputObject::~TTDXInputObject() = default;

// ---------------------------------------------------------------- the kind's operations

void TTDXInputObject::GetResponse(Value& value)
{
    value = Value::fromText(Name() + QStringLiteral(".response"));
}

void TTDXInputObject::GetOutput(Value& value)
{
    value = Value::fromText(QString());
}

std::unique_ptr<TTDXMessage> TTDXInputObject::NewMessage()
{
    return std::make_unique<TTDXMessage>(Problem());
}

void TTDXInputObject::GetSolutionTexts(QString& text)
{
    text = m_lists.SolutionTexts();
}

void TTDXInputObject::GetSolutionValues(QString& text)
{
    QStringList lines;
    for (const auto& s : m_lists.Solutions)
        lines << s->EvaluateValue().toText();
    text = lines.join(QStringLiteral("\r\n"));
}

// ---------------------------------------------------------------- lists

void TTDXInputObject::SetEmpty(bool value)
{
    if (value == NoResponse)
        return;
    NoResponse = value;
    if (TTDXProblem* problem = Problem())
        problem->InputChanged();
}

void TTDXInputObject::FitControl(QWidget* control)
{
    TTDXProblem* problem = Problem();
    // In authoring view controls keep the size they were given.
    if (!control || (problem && problem->AuthoringView))
        return;
    control->setMinimumSize(control->size());
    TCustomRichView* view = FindRichView(control);
    if (!view)
        return;
    bool holds = false;
    TCustomRVData& data = view->RVData();
    for (int i = 0; i < data.itemCount() && !holds; ++i)
        if (auto* item = data.item(i)->asControl())
            holds = item->control() == control;
    if (!holds)
        return;
    view->format();
    if (problem)
        problem->UpdateLayout();
}

// ---------------------------------------------------------------- reading and writing

void TTDXInputObject::Clear()
{
    TTDXNamedObject::Clear();
    m_lists.Clear();
    SetEmpty(true);
}

void TTDXInputObject::ReadXML(const TDomElement& element)
{
    TTDXNamedObject::ReadXML(element);
    MaxTries = AttrToInt(element.getAttribute(u"maxtries"), 0);
    ReadListChildren(element, false);
}

void TTDXInputObject::WriteXML(TDomElement& element)
{
    TTDXNamedObject::WriteXML(element);
    if (MaxTries > 0)
        element.setAttribute(QStringLiteral("maxtries"), numtext::formatInt(MaxTries));
    m_lists.WriteChildren(element);
}

// ---------------------------------------------------------------- the check cycle

int TTDXInputObject::GetMaxTries()
{
    return MaxTries >= 1 ? MaxTries : TTDXNamedObject::GetMaxTries();
}

bool TTDXInputObject::IsInputControl(TTDXControlInfo& info)
{
    return PlacedForAnswers(info) && !Finished;
}

bool TTDXInputObject::PlacedForAnswers(const TTDXControlInfo& info)
{
    return info.PropName.isEmpty();
}

bool TTDXInputObject::IsEmpty(TTDXControlInfo&) { return NoResponse; }
bool TTDXInputObject::IsCorrect() { return Correct; }
bool TTDXInputObject::IsFinished() { return Finished; }

TTDXCheckStatus TTDXInputObject::CheckAnswer(TTDXControlInfo&)
{
    Checked = true;
    return csCorrect;
}

void TTDXInputObject::ResetAnswer()
{
    Finished = Correct = Checked = false;
    NoResponse = true;
}

void TTDXInputObject::ResetFinished()
{
    Finished = Checked = false;
}

void TTDXInputObject::ShowCorrectAnswer(TTDXControlInfo&)
{
    Correct = false;
    Finished = Checked = true;
}

void TTDXInputObject::ClearAnswer(TTDXControlInfo&)
{
    Correct = Finished = Checked = false;
}

void TTDXInputObject::ResetControl(TTDXControlInfo&)
{
    Correct = Finished = Checked = false;
}

void TTDXInputObject::FinishControl(TTDXControlInfo&)
{
    Finished = true;
}

// ---------------------------------------------------------------- properties

QString TTDXInputObject::PropertyControlXML(const QString& objectName, const QString& property)
{
    return QStringLiteral("<control br=\"0\" data=\"name='") + objectName + u'.' + property + QStringLiteral("'\"/>");
}

void TTDXInputObject::GetCorrectAnswerXML(QString& xml)
{
    xml = PropertyControlXML(Name(), QStringLiteral("output"));
}

void TTDXInputObject::GetResponseXML(QString& xml)
{
    xml = PropertyControlXML(Name(), QStringLiteral("response"));
}

bool TTDXInputObject::IsProperty(const QString& propName)
{
    return propName.isEmpty() || ascii::equal(propName, u"response") || ascii::equal(propName, u"output")
        || ascii::equal(propName, u"correct") || ascii::equal(propName, u"incorrect");
}

void TTDXInputObject::GetPropertyValue(const QString& propName, Value& value)
{
    if (propName.isEmpty() || ascii::equal(propName, u"response"))
        GetResponse(value);
    else if (ascii::equal(propName, u"output"))
        GetOutput(value);
    else if (ascii::equal(propName, u"correct"))
        value = Value::fromBool(Correct);
    else if (ascii::equal(propName, u"incorrect"))
        value = Value::fromBool(!Correct);
    else
        TTDXNamedObject::GetPropertyValue(propName, value);
}

void TTDXInputObject::GetPropertyText(const QString& propName, QString& text)
{
    Value v;
    GetPropertyValue(propName.isEmpty() ? QStringLiteral("output") : propName, v);
    text = v.toText();
}

} // namespace rir
