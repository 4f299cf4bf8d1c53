/*
 * Reads, writes, evaluates and shows a feedback message. ReadXML collects one step name per
 * display element and the condition text, and keeps where the element stood. When a whole document
 * is being read, it hands the steps to the problem for a later check and logs a condition whose
 * text does not parse. IsConditionTrue evaluates the condition with one of two evaluators: a
 * private expression carrying the object hooks, or otherwise the problem's expression engine. Any
 * failure counts as false, and an engine failure is logged only when the text itself parses. Show
 * either falls back to the right-answer popup or builds a message popup that RenderSteps fills
 * with the named steps' text.
 */
#include "problem/RIRMessage.h"

#include "expr/RIRAnswerRules.h"
#include "expr/RIRExpression.h"

#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/StringListUtils.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/DocumentReading.h"
#include "problem/RIRElement.h"
#include "problem/RIRExpressionEngine.h"
#include "problem/RIRPopup.h"
#include "problem/RIRProblem.h"
#include "problem/RIRWindowManager.h"
#include "platform/richview/CustomRichView.h"

namespace rir {


TTDXMessage::TTDXMessage(TTDXProblem* problem) : m_problem(problem) {}

void TTDXMessage::Assign(const TTDXMessage& source)
{
    // Assigning a message to itself changes nothing.
    if (&source == this)
        return;
    m_problem = source.m_problem;
    Steps = source.Steps;
    m_condition = source.m_condition;
    m_place = source.m_place;
    Width = source.Width;
    Height = source.Height;
}

void TTDXMessage::ReadXML(const TDomElement& element)
{
    Steps.clear();
    QStringList unnamed;
    // 70 is the width taken when the cw attribute gives none, matching the field's default.
    Width = AttrToInt(element.getAttribute(u"cw"), 70);
    for (const auto& childPtr : element.children()) {
        const xml::XmlNode& child = *childPtr;
        // Text, comments and other non-element children are reported to the problem's log of
        // unknown nodes and otherwise skipped.
        if (!child.isElement()) {
            if (m_problem)
                m_problem->LogUnknownNode(child);
            continue;
        }
        // Each display element adds one step name, and of several expr elements the last one read
        // gives the condition.
        if (ascii::equal(child.name(), u"display")) {
            Steps << child.getAttribute(u"step");
            // Steps and unnamed grow together, one entry each per display element. unnamed holds
            // the element's written attributes only when it has no step attribute, so the later
            // check can say what was written instead of a name.
            unnamed << (child.hasAttribute(u"step") ? QString() : WrittenAttributes(child));
        }
        else if (ascii::equal(child.name(), u"expr"))
            m_condition = child.textContent();
    }
    Height = AttrToInt(element.getAttribute(u"ch"), 0);
    // Kept so that a condition failing at evaluation time can be named where the message stands.
    m_place = Place(element);
    // Read with a document, its steps are checked once the document is read whole.
    if (TTDXProblem* problem = TTDXProblem::BeingRead()) {
        problem->NoteMessageSteps(Place(element), Steps, unnamed);
        logUnreadableCondition(*problem, element);
    }
}

void TTDXMessage::logUnreadableCondition(TTDXProblem& problem, const TDomElement& element) const
{
    // A condition that does not read never holds (IsConditionTrue). One read with object
    // calls is checked by its owner, with them.
    if (m_condition.trimmed().isEmpty() || OnConditionObjectCall || OnConditionObjectParsed)
        return;
    TTDXExpression expression;
    // Parsed the same way IsConditionTrue evaluates it, so a text is reported here exactly when
    // evaluation could not read it.
    expression.EmptyIsZero = true;
    expression.SetText(m_condition);
    try {
        expression.Parse();
    } catch (const std::exception& e) {
        QString reason = exceptionText(e);
        // An answer rule of SYMEQ that is none: the rules are named in one line.
        static const QString notARule = QStringLiteral(" is not a valid answer rule.");
        // For example, a reason "XYZ is not a valid answer rule." keeps its text before the marker
        // and becomes "XYZ is not an answer rule (one of ...)" with every rule name listed;
        // anything after the marker is dropped.
        if (const qsizetype at = reason.indexOf(notARule); at >= 0) {
            QStringList rules;
            for (int i = 0; i < AnswerRuleCount; ++i)
                rules << AnswerRuleName(i);
            reason = reason.left(at)
                + QStringLiteral(" is not an answer rule (one of %1)").arg(rules.join(QStringLiteral(", ")));
        }
        problem.LogMistake(QStringLiteral("%1/expr \"%2\": %3; the message is never shown")
                               .arg(Place(element), QuotedText(m_condition.trimmed()), reason),
                           TTDXProblem::msPerLoad);
    }
}

// Walks up at most 16 element levels. The element's own name attribute is ignored, and the first
// ancestor with a name ends the path as a step or an object. Every element passed on the way is
// named by its tag, with a 1-based index when its parent holds more than one element of that tag:
// a second "msg" under an "answer" that is itself second gives "Object <m> (multchoice), answer 2,
// msg 2".
QString TTDXMessage::Place(const TDomElement& element)
{
    // Up to the step or object that holds the message: "Step <q>, msgcorrect",
    // "Object <m> (multchoice), answer 2, msg".
    QStringList path;
    const xml::XmlNode* node = &element;
    for (int depth = 0; node && node->isElement() && depth < 16; ++depth, node = node->parent()) {
        const QString name = node->getAttribute(u"name");
        if (node != &element && !name.isEmpty()) {
            path.prepend(ascii::equal(node->name(), u"step") ? QStringLiteral("Step <%1>").arg(name)
                                                             : QStringLiteral("Object <%1> (%2)").arg(name, node->name()));
            break;
        }
        // An element among others of its name is told by its place among them.
        int index = 0, count = 0;
        if (const xml::XmlNode* parent = node->parent())
            for (const auto& sibling : parent->children())
                if (sibling->isElement() && sibling->name() == node->name()) {
                    ++count;
                    if (sibling.get() == node)
                        index = count;
                }
        path.prepend(count > 1 ? QStringLiteral("%1 %2").arg(node->name()).arg(index) : node->name());
    }
    return path.join(QStringLiteral(", "));
}

bool TTDXMessage::ShowsAnyStep() const
{
    // A message with no problem shows no step.
    if (!m_problem)
        return false;
    for (const QString& name : Steps)
        if (m_problem->FindStep(name))
            return true;
    return false;
}

void TTDXMessage::WriteXML(TDomElement& element) const
{
    // cw and ch are always written. expr is written only for a non-empty condition, and then one
    // display element per step, empty names included.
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
    // Every entry equal to the old name, in any letter case, is renamed.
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
    // A message without a condition always applies, even when it has no problem.
    if (m_condition.isEmpty())
        return true;
    if (!m_problem)
        return false;
    // With object hooks, a fresh expression bound to the problem carries them, and any exception
    // it throws makes the condition false without a log line.
    if (OnConditionObjectCall || OnConditionObjectParsed) {
        try {
            TTDXExpression expression(m_problem);
            expression.EmptyIsZero = true;
            expression.SetOnObjectCall(OnConditionObjectCall);
            expression.SetOnObjectParsed(OnConditionObjectParsed);
            expression.SetText(m_condition);
            return expression.EvaluateValue().toBool();
        } catch (...) {
            return false;
        }
    }
    // Without hooks the problem's engine decides; a problem with no engine makes every non-empty
    // condition false.
    TTDXExpressionEngine* engine = m_problem->ExpressionEngine();
    if (!engine)
        return false;
    try {
        return engine->EvaluateCondition(*m_problem, m_condition, true);
    } catch (const std::exception& e) {
        // Only a standard exception is named in the log; any other failure is silently false.
        nameFailingCondition(e);
        return false;
    } catch (...) {
        return false;
    }
}

void TTDXMessage::nameFailingCondition(const std::exception& e) const
{
    // Only a message read from a document has a place to name, so a message made in code is never
    // logged.
    if (!m_problem || m_place.isEmpty())
        return;
    // One whose text does not read was named with the load.
    TTDXExpression written;
    written.EmptyIsZero = true;
    written.SetText(m_condition);
    // The text is parsed again so that a condition which does not parse is not reported twice,
    // since logUnreadableCondition named it at load.
    try {
        written.Parse();
    } catch (const std::exception&) {
        return;
    }
    m_problem->LogEvaluationMistake(QStringLiteral("%1/expr \"%2\"").arg(m_place, QuotedText(m_condition.trimmed())), e,
                                    QStringLiteral("the message is not shown"));
}


int TTDXMessage::Show(bool modal)
{
    // Without a problem nothing is shown and the result is 0.
    if (!m_problem)
        return 0;
    m_problem->ClosePopup();
    // A right answer's message naming no step of the problem shows the right-answer popup a
    // right answer without a message shows (never a page saying to try again).
    if (IsCorrectMessage && !ShowsAnyStep()) {
        // Returns without making a popup or registering one as open.
        TTDXPopupService::current().ShowPopupCorrect(m_problem->DisplayPanel());
        return 0;
    }
    TTDXPopupSwitches switches;
    switches.RightPicture = IsCorrectMessage;
    TTDXPopupService& service = TTDXPopupService::current();
    QDialog* form = service.CreateMessagePopup(m_problem->DisplayPanel(), *this, switches);
    // Registered as the problem's open popup before it is shown, so the next Show or other caller
    // of ClosePopup can close it.
    m_problem->SetOpenPopup(form);
    return service.ShowPopup(form, modal);
}

void TTDXMessage::RenderSteps(TCustomRichView* view)
{
    if (!view)
        return;
    if (view->isEditor())
        view->clear();
    if (m_problem) {
        for (const QString& name : Steps) {
            TTDXStep* step = m_problem->FindStep(name);
            // Names that are no step of the problem are skipped without a word.
            if (!step)
                continue;
            try {
                // An error in one step is shown and the loop goes on with the next step.
                m_problem->LoadStepText(view, *step, false, step->NewLine);
            } catch (const std::exception& e) {
                // A step whose text cannot be read is left out of the popup and reported.
                m_problem->ShowError(QStringLiteral("Error showing step <%1>: %2").arg(name, exceptionText(e)));
            }
        }
    }
    // Formatted once after all steps are added, also when there was no problem and nothing was
    // added.
    view->format();
}

} // namespace rir
