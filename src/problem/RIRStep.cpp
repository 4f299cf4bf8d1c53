/*
 * Builds, reads and writes a step: the attributes and child elements of its XML, its wrong, final
 * and correct messages, its detour and its socratic data. The final and correct messages, the
 * detour and the socratic data are made on first request, so the Has checks tell whether a
 * document or caller ever asked for them. The rich text is held as the element taken at reading
 * and is turned into XML text lazily by Text, which WriteXML parses back into an element. Renames
 * of other elements reach the messages and, in guided problems, the detour; removals reach only
 * the detour.
 */
#include "problem/RIRStep.h"

#include "platform/AsciiCase.h"
#include "platform/richview/CustomRichView.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/RIRDetour.h"
#include "problem/RIRSocratic.h"
#include "problem/RIRWindowManager.h"
#include "problem/RVControlIterator.h"

namespace rir {

TTDXStep::TTDXStep(TTDXWindow* window) : TTDXElement(window) {}

TTDXStep::~TTDXStep() = default;

const QStringList& TTDXStep::NewLineNames()
{
    static const QStringList names{QStringLiteral("addblank"), QStringLiteral("nextline"), QStringLiteral("sameline")};
    return names;
}

TTDXWindow* TTDXStep::GetWindow() const
{
    return static_cast<TTDXWindow*>(Parent());
}

TTDXMessage* TTDXStep::GetFinalMessage()
{
    if (!m_finalMessage)
        m_finalMessage = std::make_unique<TTDXMessage>(GetProblem());
    return m_finalMessage.get();
}

TTDXMessage* TTDXStep::GetCorrectMessage()
{
    if (!m_correctMessage) {
        m_correctMessage = std::make_unique<TTDXMessage>(GetProblem());
        // The flag is set once, when the message is made here.
        m_correctMessage->IsCorrectMessage = true;
    }
    return m_correctMessage.get();
}

TTDXDetour* TTDXStep::GetDetour()
{
    if (!m_detour)
        m_detour = std::make_unique<TTDXDetour>(this);
    return m_detour.get();
}

bool TTDXStep::HasDetour()
{
    TTDXProblem* problem = GetProblem();
    // Answers false when the step has no problem, and a detour of a step outside a guided problem
    // never counts.
    return problem && problem->ProblemType == rirGuidedSolution && m_detour && m_detour->StepCount() > 0;
}

void TTDXStep::ResetSocratic()
{
    if (m_socratic)
        m_socratic->ResetHints();
}

TTDXSocraticData* TTDXStep::GetSocratic()
{
    if (!m_socratic)
        m_socratic = std::make_unique<TTDXSocraticData>(this);
    return m_socratic.get();
}

const QString& TTDXStep::Text() const
{
    // Text is const but fills the mutable cache on the first call after a read; later calls return
    // the cached string. The element is kept, so TextElement still answers it.
    if (m_textPending) {
        m_text = m_textElement->toXml();
        m_textPending = false;
    }
    return m_text;
}

void TTDXStep::SetText(const QString& text)
{
    // Dropping the element makes TextElement answer nullptr, since the text is no longer as read.
    m_text = text;
    m_textElement.reset();
    m_textPending = false;
}

void TTDXStep::ReadXML(const TDomElement& element)
{
    // A step read again leads to no solution step until its socratic data name one.
    if (m_socratic)
        m_socratic->SolutionHint()->Nav.clear();
    Pause = AttrToBool(element.getAttribute(u"pause"), false);
    ClearFrame = AttrToBool(element.getAttribute(u"clear"), false);
    ImportText = AttrToBool(element.getAttribute(u"import"), false);
    // An absent or unknown newline name falls back to nlAddBlank.
    NewLine = TTDXNewLineMode(NameIndex(element.getAttribute(u"newline"), NewLineNames(), nlAddBlank));
    SetName(element.getAttribute(u"name"));
    TTDXProblem* problem = GetProblem();
    const xml::XmlNode* text = nullptr;
    for (const auto& childPtr : element.children()) {
        const xml::XmlNode& child = *childPtr;
        if (!child.isElement())
            continue;
        const QString name = child.name();
        if (ascii::equal(name, u"rvxml")) {
            text = &child;
        } else if (ascii::equal(name, u"msgwrong")) {
            // Each msgwrong child adds one more message in document order, while msgfinal and
            // msgcorrect read into the single message made on demand.
            auto message = std::make_unique<TTDXMessage>(problem);
            message->ReadXML(child);
            m_wrongMessages.push_back(std::move(message));
        } else if (ascii::equal(name, u"msgfinal")) {
            GetFinalMessage()->ReadXML(child);
        } else if (ascii::equal(name, u"msgcorrect")) {
            GetCorrectMessage()->ReadXML(child);
        } else if (ascii::equal(name, u"detour")) {
            // Outside guided problems the detour child is skipped, so no detour is made.
            if (problem && problem->ProblemType == rirGuidedSolution)
                GetDetour()->ReadXML(child);
        } else if (ascii::equal(name, u"socratic")) {
            GetSocratic()->ReadXML(child);
        }
    }
    // The last text element is the step's text; its XML text is made when someone asks.
    if (text) {
        // With no problem the node is cloned; either way the step owns the node it gets.
        m_textElement = problem ? problem->TakeElement(*text) : text->clone();
        m_text.clear();
        m_textPending = true;
    }
}

void TTDXStep::WriteXML(TDomElement& element)
{
    element.setAttribute(QStringLiteral("name"), Name());
    if (Pause)
        element.setAttribute(QStringLiteral("pause"), QStringLiteral("1"));
    if (ClearFrame)
        element.setAttribute(QStringLiteral("clear"), QStringLiteral("1"));
    if (ImportText)
        element.setAttribute(QStringLiteral("import"), QStringLiteral("1"));
    // The default is left out, so reading the element back gives nlAddBlank again.
    if (NewLine != nlAddBlank)
        element.setAttribute(QStringLiteral("newline"), NewLineNames().at(NewLine));
    // The text string is parsed back into a document, and its root is copied into the step
    // element, so the rich text is written as nested XML and not as escaped text.
    if (!Text().isEmpty()) {
        try {
            std::unique_ptr<xml::XmlDocument> doc = xml::XmlParser::parseBytes(Text().toUtf8());
            // A parse that yields no root element writes nothing.
            if (xml::XmlNode* root = doc->documentElement())
                element.appendChild(root->clone());
        } catch (const std::exception&) {
            // a text that is not XML is not written
        }
    }
    for (const auto& m : m_wrongMessages)
        m->WriteXML(*element.appendElement(QStringLiteral("msgwrong")));
    if (m_finalMessage)
        m_finalMessage->WriteXML(*element.appendElement(QStringLiteral("msgfinal")));
    if (m_correctMessage)
        m_correctMessage->WriteXML(*element.appendElement(QStringLiteral("msgcorrect")));
    // An empty detour is left out, but the problem type is not checked here as it is in HasDetour.
    if (m_detour && m_detour->StepCount() > 0)
        m_detour->WriteXML(*element.appendElement(QStringLiteral("detour")));
}

void TTDXStep::RenameElement(const QString& oldName, const QString& newName)
{
    if (m_finalMessage)
        m_finalMessage->RenameStep(oldName, newName);
    if (m_correctMessage)
        m_correctMessage->RenameStep(oldName, newName);
    for (const auto& m : m_wrongMessages)
        m->RenameStep(oldName, newName);
    // When HasDetour is true, m_detour is known to exist.
    if (HasDetour())
        m_detour->RenameStep(oldName, newName);
}

void TTDXStep::RenameObject(const QString& oldName, const QString& newName)
{
    // The control items of a shown step follow the rename in its view.
    if (auto* view = qobject_cast<TCustomRichView*>(m_view.data()))
        TRVControlRenamer(oldName, newName).Execute(view);
}

void TTDXStep::ElementRemoved(const QString& name)
{
    if (HasDetour())
        m_detour->RemoveStep(name);
}

void TTDXStep::AfterLoad() {}

} // namespace rir
