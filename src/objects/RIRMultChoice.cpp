#include "objects/RIRMultChoice.h"

#include "equation/RIREqLabel.h"
#include "objects/RIRMultChoiceControl.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/Random.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/RIRElement.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RVControlIterator.h"
#include "richtext/RichViewXML.h"
#include "richtext/XMLTree.h"

#include <algorithm>

namespace rir {

namespace {

const QStringList& distractorNames()
{
    static const QStringList names{QStringLiteral("none"), QStringLiteral("letter"), QStringLiteral("number")};
    return names;
}

const char16_t* const ordinalWords[] = {u"first", u"second", u"third",   u"fourth", u"fifth",
                                        u"sixth", u"seventh", u"eigth", u"nineth", u"tenth"};

QString textItem(const QString& text)
{
    return QStringLiteral("<text br=\"0\">") + text + QStringLiteral("</text>");
}

} // namespace

// ---------------------------------------------------------------- answers

TTDXMCAnswer::TTDXMCAnswer(TTDXMultChoice* owner)
    : Owner(owner), Msg(std::make_unique<TTDXMessage>(owner ? owner->Problem() : nullptr))
{
}

void TTDXMCAnswer::SetCorrect(bool on)
{
    if (on && Owner && !Owner->MultiAnswers)
        for (int i = 0; i < Owner->AnswerCount(); ++i)
            Owner->GetAnswer(i)->StoreCorrect(false);
    m_correct = on;
}

// ---------------------------------------------------------------- the object

TTDXMultChoice::TTDXMultChoice(TTDXObjectHolder* owner)
    : TTDXNamedObject(owner), m_defMsg(std::make_unique<TTDXMessage>(nullptr)),
      m_msgRight(std::make_unique<TTDXMessage>(nullptr))
{
    ElementName = QStringLiteral("multchoice");
    m_msgRight->IsCorrectMessage = true;
    for (int i = 0; i < 4; ++i)
        AddAnswer();
}

TTDXMultChoice::~TTDXMultChoice() = default;

TTDXMessage* TTDXMultChoice::MsgRight()
{
    if (!m_msgRight) {
        m_msgRight = std::make_unique<TTDXMessage>(Problem());
        m_msgRight->IsCorrectMessage = true;
    }
    return m_msgRight.get();
}

TTDXMCAnswer* TTDXMultChoice::AddAnswer(int index)
{
    auto answer = std::make_unique<TTDXMCAnswer>(this);
    TTDXMCAnswer* made = answer.get();
    const bool first = m_answers.empty();
    if (index < 0 || index >= AnswerCount())
        m_answers.push_back(std::move(answer));
    else
        m_answers.insert(m_answers.begin() + index, std::move(answer));
    if (first)
        made->StoreCorrect(true);
    return made;
}

TTDXMCAnswer* TTDXMultChoice::GetAnswer(int index) const
{
    if (index < 0 || index >= AnswerCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_answers[size_t(index)].get();
}

int TTDXMultChoice::CorrectIndex() const
{
    for (int i = AnswerCount() - 1; i >= 0; --i)
        if (m_answers[size_t(i)]->Correct())
            return i;
    return 0;
}

// ---------------------------------------------------------------- order and labels

void TTDXMultChoice::EnsureOrder()
{
    const int n = AnswerCount();
    if (int(Order.size()) == n)
        return;
    Order.assign(size_t(n), -1);
    std::vector<int> pool;
    for (int i = 0; i < n; ++i) {
        if (m_answers[size_t(i)]->Fixed)
            Order[size_t(i)] = i;
        else
            pool.push_back(i);
    }
    for (int p = 0; p < n; ++p) {
        if (Order[size_t(p)] != -1)
            continue;
        const auto k = size_t(Random::instance().uniformIndex(std::int64_t(pool.size())));
        Order[size_t(p)] = pool[k];
        pool.erase(pool.begin() + std::ptrdiff_t(k));
    }
}

int TTDXMultChoice::DisplayPosition(int answer)
{
    EnsureOrder();
    for (int p = 0; p < int(Order.size()); ++p)
        if (Order[size_t(p)] == answer)
            return p;
    return -1;
}

TTDXMCAnswer* TTDXMultChoice::AnswerAt(int position)
{
    EnsureOrder();
    if (position < 0 || position >= int(Order.size()))
        return nullptr;
    return m_answers[size_t(Order[size_t(position)])].get();
}

QString TTDXMultChoice::PositionLabel(int position) const
{
    switch (Distractor) {
    case dtLetter:
        return QString(QChar(char16_t(65 + std::clamp(position, 0, 0xD7FF - 65))));
    case dtNumber:
        return numtext::formatInt(position + 1);
    case dtNone:
        break;
    }
    if (position >= 0 && position < 10)
        return QStringLiteral("the ") + QString::fromUtf16(ordinalWords[position]) + QStringLiteral(" choice");
    return QStringLiteral("the ") + numtext::formatInt(position + 1) + QStringLiteral("th choice");
}

QString TTDXMultChoice::ShortLabel(int position) const
{
    if (Distractor == dtNone)
        return QString();
    return PositionLabel(position) + u'.';
}

QString TTDXMultChoice::AnswerLabel(int answer)
{
    return PositionLabel(DisplayPosition(answer));
}

QString TTDXMultChoice::CorrectLabels()
{
    EnsureOrder();
    QStringList labels;
    for (int p = 0; p < int(Order.size()); ++p)
        if (m_answers[size_t(Order[size_t(p)])]->Correct())
            labels << PositionLabel(p);
    return labels.isEmpty() ? QStringLiteral("<select no choices>") : labels.join(QStringLiteral(", "));
}

QString TTDXMultChoice::ChosenLabels()
{
    EnsureOrder();
    QStringList labels;
    for (int p = 0; p < int(Order.size()); ++p)
        if (m_answers[size_t(Order[size_t(p)])]->Selected)
            labels << PositionLabel(p);
    return labels.join(QStringLiteral(", "));
}

void TTDXMultChoice::GetResponseValue(Value& value)
{
    if (MultiAnswers) {
        value = Value::fromText(ChosenLabels());
        return;
    }
    if (Chosen < 0) {
        value = Value::fromText(QString());
        return;
    }
    // The response counts in document order: the first answer of the document is "A".
    if (Distractor == dtLetter)
        value = Value::fromText(QString(QChar(char16_t(65 + std::min(Chosen, 0xD7FF - 65)))));
    else
        value = Value::fromText(numtext::formatInt(Chosen + 1));
}

QString TTDXMultChoice::AnswerItems(int answer) const
{
    if (answer < 0 || answer >= AnswerCount())
        return QString();
    const QString& text = m_answers[size_t(answer)]->Text;
    if (text.isEmpty())
        return QString();
    TXMLTree tree(QStringLiteral("UTF-8"));
    try {
        tree.LoadFromBytes(text.toUtf8());
    } catch (const Exception&) {
        return QString();
    }
    if (tree.Children.Count() == 0)
        return QString();
    TXMLTag* root = tree.Children.Get(0);
    if (!ascii::equal(root->Name, u"rvxml") || root->Children.Count() == 0)
        return QString();
    TXMLTag* document = root->Children.Get(0);
    if (!ascii::equal(document->Name, u"document"))
        return QString();
    QStringList lines;
    for (int i = 0; i < document->Children.Count(); ++i) {
        TXMLTag* item = document->Children.Get(i);
        if (i == 0) {
            if (TXMLAttr* br = item->Attrs.Find(u"br"))
                br->Value = QStringLiteral("0");
            else
                item->Attrs.Add(QStringLiteral("br"), QStringLiteral("0"));
        }
        QStringList itemLines;
        item->SaveToStrings(itemLines, false);
        lines << itemLines.join(QString());
    }
    return lines.join(u'\n');
}

QString TTDXMultChoice::BuildResponseSummary()
{
    EnsureOrder();
    std::vector<int> reported; // display positions
    if (Finished) {
        if (MultiAnswers) {
            for (int p = 0; p < int(Order.size()); ++p)
                if (m_answers[size_t(Order[size_t(p)])]->Selected)
                    reported.push_back(p);
        } else if (Chosen >= 0 && Chosen < AnswerCount()) {
            reported.push_back(DisplayPosition(Chosen));
        }
    }
    if (reported.empty())
        return QStringLiteral("<rvxml><document><text>nothing</text></document></rvxml>");
    QString rows;
    for (int p : reported) {
        if (Distractor == dtNone)
            rows += QStringLiteral("<row><cell width=\"16\"></cell>");
        else
            rows += QStringLiteral("<row><cell width=\"16\"><text>") + ShortLabel(p) + QStringLiteral("</text></cell>");
        rows += QStringLiteral("<cell>") + AnswerItems(Order[size_t(p)]) + QStringLiteral("</cell></row>");
    }
    return QStringLiteral("<rvxml><document><table rows=\"") + numtext::formatInt(int(reported.size()))
        + QStringLiteral("\" cols=\"2\" color=\"$00BBFFFF\">") + rows + QStringLiteral("</table></document></rvxml>");
}

QString TTDXMultChoice::ResponseHintText()
{
    if (Distractor == dtNone)
        return QString();
    if (MultiAnswers) {
        const QString chosen = ChosenLabels();
        return chosen.isEmpty() ? QStringLiteral("You answered nothing")
                                : QStringLiteral("You answered ") + chosen + u'.';
    }
    if (Chosen < 0 || Chosen >= AnswerCount())
        return QStringLiteral("You answered nothing.");
    return QStringLiteral("You answered ") + AnswerLabel(Chosen) + u'.';
}

// ---------------------------------------------------------------- values and properties

void TTDXMultChoice::GetValueText(QString& text)
{
    Value v;
    GetResponseValue(v);
    QString s = v.toText();
    s.replace(u'"', QStringLiteral("\"\""));
    text = u'"' + s + u'"';
}

bool TTDXMultChoice::IsProperty(const QString& propName)
{
    return propName.isEmpty() || ascii::equal(propName, u"response") || ascii::equal(propName, u"output")
        || ascii::equal(propName, u"correct") || ascii::equal(propName, u"incorrect");
}

void TTDXMultChoice::GetPropertyValue(const QString& propName, Value& value)
{
    if (propName.isEmpty() || ascii::equal(propName, u"response")) {
        GetResponseValue(value);
    } else if (ascii::equal(propName, u"output")) {
        if (MultiAnswers) {
            EnsureOrder();
            QStringList labels;
            for (int p = 0; p < int(Order.size()); ++p)
                if (m_answers[size_t(Order[size_t(p)])]->Correct())
                    labels << PositionLabel(p);
            value = Value::fromText(labels.join(QStringLiteral(", ")));
        } else {
            value = Value::fromText(AnswerLabel(CorrectIndex()));
        }
    } else if (ascii::equal(propName, u"correct")) {
        value = Value::fromBool(Correct);
    } else if (ascii::equal(propName, u"incorrect")) {
        value = Value::fromBool(!Correct);
    } else {
        TTDXNamedObject::GetPropertyValue(propName, value);
    }
}

void TTDXMultChoice::GetPropertyText(const QString& propName, QString& text)
{
    Value v;
    GetPropertyValue(propName.isEmpty() ? QStringLiteral("output") : propName, v);
    text = v.toText();
}

void TTDXMultChoice::GetCorrectAnswerXML(QString& xml)
{
    if (MultiAnswers)
        xml = textItem(CorrectLabels());
    else if (Distractor != dtNone)
        xml = textItem(AnswerLabel(CorrectIndex()));
    else
        xml = AnswerItems(CorrectIndex());
}

void TTDXMultChoice::GetResponseXML(QString& xml)
{
    if (!MultiAnswers && Distractor == dtNone && Chosen >= 0 && Chosen < AnswerCount()) {
        xml = AnswerItems(Chosen);
        return;
    }
    QString text;
    if (MultiAnswers)
        text = ChosenLabels();
    else if (Chosen >= 0 && Chosen < AnswerCount())
        text = AnswerLabel(Chosen);
    xml = textItem(text.isEmpty() ? QStringLiteral("empty") : text);
}

void TTDXMultChoice::GetHintOffset(QWidget* control, int& offset, bool& found)
{
    // The arrow points at the answer the keyboard is on (the middle of the choice when it
    // shows no answers).
    offset = 0;
    found = false;
    auto* panel = qobject_cast<TTDXMCControl*>(control);
    if (!panel)
        return;
    found = true;
    const TTDXMCAnswerPanel* keyed = panel->GetPanel(panel->KeyPosition());
    offset = keyed ? keyed->mapTo(panel, keyed->rect().center()).y() : panel->height() / 2;
}

// ---------------------------------------------------------------- problem and messages

void TTDXMultChoice::SetProblem(TTDXProblem* problem)
{
    TTDXNamedObject::SetProblem(problem);
    m_defMsg->SetProblem(problem);
    if (m_msgRight)
        m_msgRight->SetProblem(problem);
    for (auto& a : m_answers)
        a->Msg->SetProblem(problem);
}

void TTDXMultChoice::RenameElement(const QString& oldName, const QString& newName)
{
    if (m_msgRight)
        m_msgRight->RenameStep(oldName, newName);
    m_defMsg->RenameStep(oldName, newName);
    for (auto& a : m_answers)
        a->Msg->RenameStep(oldName, newName);
}

bool TTDXMultChoice::showMessage(TTDXMessage* msg, bool modal, int& popupResult)
{
    if (!msg || msg->StepCount() == 0)
        return false;
    popupResult = msg->Show(modal);
    return true;
}

bool TTDXMultChoice::ShowWrongMessage(TTDXControlInfo& info, bool modal, int& popupResult)
{
    popupResult = 0;
    TTDXMCControl* panel = choicePanel(info);
    if (panel && panel->SelectedPosition >= 0)
        if (TTDXMCAnswer* answer = AnswerAt(panel->SelectedPosition))
            if (showMessage(answer->Msg.get(), modal, popupResult))
                return true;
    return showMessage(m_defMsg.get(), modal, popupResult);
}

bool TTDXMultChoice::ShowDefaultWrongMessage(TTDXControlInfo&, bool modal, int& popupResult)
{
    popupResult = 0;
    return showMessage(m_defMsg.get(), modal, popupResult);
}

bool TTDXMultChoice::ShowRightMessage(TTDXControlInfo&)
{
    if (AnswerCount() > 0) {
        TTDXMessage* msg = m_answers[size_t(CorrectIndex())]->Msg.get();
        if (msg->ShowsAnyStep()) {
            const bool was = msg->IsCorrectMessage;
            msg->IsCorrectMessage = true;
            msg->Show(true);
            msg->IsCorrectMessage = was;
            return true;
        }
    }
    if (m_msgRight && m_msgRight->ShowsAnyStep()) {
        m_msgRight->Show(true);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- reading and writing

void TTDXMultChoice::Clear()
{
    TTDXNamedObject::Clear();
    m_answers.clear();
    Order.clear();
}

void TTDXMultChoice::ReadXML(const TDomElement& element)
{
    m_answers.clear();
    Order.clear();
    TTDXNamedObject::ReadXML(element);
    Columns = AttrToInt(element.getAttribute(u"columns"), 1);
    Distractor = TDistractor(NameIndex(element.getAttribute(u"distractor"), distractorNames(), dtLetter));
    MaxTries = AttrToInt(element.getAttribute(u"maxtries"), 0);
    DistposTop = NameIndex(element.getAttribute(u"distpos"), {QStringLiteral("left"), QStringLiteral("top")}, 0) == 1;
    DistalignCenterLeft =
        NameIndex(element.getAttribute(u"distalignment"), {QStringLiteral("top"), QStringLiteral("centerleft")}, 0) == 1;
    MultiAnswers = AttrToBool(element.getAttribute(u"multianswers"), false);
    bool tooMany = false;
    for (const auto& childPtr : element.children()) {
        const xml::XmlNode& child = *childPtr;
        if (!child.isElement())
            continue;
        if (child.nameIs(u"answer") || ascii::equal(child.name(), u"answer")) {
            if (AnswerCount() >= MaxAnswers) {
                tooMany = true;
                continue;
            }
            auto answer = std::make_unique<TTDXMCAnswer>(this);
            answer->StoreCorrect(AttrToBool(child.getAttribute(u"correct"), false));
            answer->Fixed = AttrToBool(child.getAttribute(u"fixed"), false);
            if (const xml::XmlNode* rv = child.firstChildElementIgnoreCase(u"rvxml"))
                answer->Text = rv->toXml();
            if (const xml::XmlNode* msg = child.firstChildElementIgnoreCase(u"msg"))
                answer->Msg->ReadXML(*msg);
            m_answers.push_back(std::move(answer));
        } else if (ascii::equal(child.name(), u"msgright")) {
            MsgRight()->ReadXML(child);
        } else if (ascii::equal(child.name(), u"defmsg")) {
            m_defMsg->ReadXML(child);
        }
    }
    if (AnswerCount() == 0)
        LogMistake(QStringLiteral("answers"), QStringLiteral("none is given (no <answer> element); nothing can be chosen"));
    if (AnswerCount() > 0
        && std::none_of(m_answers.begin(), m_answers.end(), [](const auto& a) { return a->Correct(); }))
        LogMistake(QStringLiteral("answers"),
                   MultiAnswers ? QStringLiteral("no answer is marked correct; no choice of answers is graded as correct")
                                : QStringLiteral("no answer is marked correct; the first answer is graded as correct"));
    // One answer is chosen: of several marked correct, only the last is graded as correct.
    QStringList marked;
    for (int i = 0; i < AnswerCount(); ++i)
        if (m_answers[size_t(i)]->Correct())
            marked << numtext::formatInt(i + 1);
    if (!MultiAnswers && marked.size() > 1)
        LogLoadMistake(QStringLiteral("answers"),
                       QStringLiteral("answers %1 and %2 are marked correct, but only one answer can be chosen (no "
                                      "multianswers=\"1\"); only answer %2, the last marked, is graded as correct")
                           .arg(marked.mid(0, marked.size() - 1).join(QStringLiteral(", ")), marked.last()));
    if (tooMany) {
        const QString line = QStringLiteral("Multiple choice %1 has more than %2 answers; the others are left out.")
                                 .arg(Name())
                                 .arg(MaxAnswers);
        Log() << line;
        if (Problem()) {
            Problem()->ShowError(line);
            Problem()->LogBoundReached(line);
        }
    }
}

void TTDXMultChoice::WriteXML(TDomElement& element)
{
    TTDXNamedObject::WriteXML(element);
    if (Columns != 1)
        element.setAttribute(QStringLiteral("columns"), numtext::formatInt(Columns));
    if (Distractor != dtLetter)
        element.setAttribute(QStringLiteral("distractor"), distractorNames().value(int(Distractor)));
    if (MaxTries > 0)
        element.setAttribute(QStringLiteral("maxtries"), numtext::formatInt(MaxTries));
    if (DistposTop)
        element.setAttribute(QStringLiteral("distpos"), QStringLiteral("top"));
    if (DistalignCenterLeft)
        element.setAttribute(QStringLiteral("distalignment"), QStringLiteral("centerleft"));
    if (MultiAnswers)
        element.setAttribute(QStringLiteral("multianswers"), QStringLiteral("1"));
    if (m_defMsg->StepCount() > 0)
        m_defMsg->WriteXML(*element.appendElement(QStringLiteral("defmsg")));
    if (m_msgRight && m_msgRight->StepCount() > 0)
        m_msgRight->WriteXML(*element.appendElement(QStringLiteral("msgright")));
    for (const auto& a : m_answers) {
        xml::XmlNode* node = element.appendElement(QStringLiteral("answer"));
        if (a->Correct())
            node->setAttribute(QStringLiteral("correct"), QStringLiteral("1"));
        if (a->Fixed)
            node->setAttribute(QStringLiteral("fixed"), QStringLiteral("1"));
        if (!a->Text.isEmpty()) {
            xml::XmlParser parser;
            std::unique_ptr<xml::XmlDocument> doc;
            try {
                doc = parser.parse(a->Text.toUtf8());
            } catch (const Exception&) {
                doc.reset();
            }
            if (doc && doc->documentElement())
                node->appendChild(doc->documentElement()->clone());
        }
        if (a->Msg->StepCount() > 0)
            a->Msg->WriteXML(*node->appendElement(QStringLiteral("msg")));
    }
}

// ---------------------------------------------------------------- value cycle

void TTDXMultChoice::ResetValue()
{
    ReviewLoaded = false;
    Order.clear();
}

void TTDXMultChoice::Evaluate()
{
    EnsureOrder();
}

void TTDXMultChoice::ClearComputedValue()
{
    if (!ReviewLoaded)
        Order.clear();
}

void TTDXMultChoice::ResetAnswer()
{
    Chosen = -1;
    Finished = Correct = false;
    for (auto& a : m_answers)
        a->Selected = false;
}

// ---------------------------------------------------------------- review data

std::unique_ptr<TDomElement> TTDXMultChoice::WriteReviewData(TDomElement&)
{
    auto data = xml::XmlNode::createElement(QStringLiteral("data"));
    QStringList order;
    for (int i : Order)
        order << numtext::formatInt(i);
    data->setAttribute(QStringLiteral("order"), order.join(u','));
    if (MultiAnswers) {
        QStringList picked;
        for (int i = 0; i < AnswerCount(); ++i)
            if (m_answers[size_t(i)]->Selected)
                picked << numtext::formatInt(i);
        data->setAttribute(QStringLiteral("multiresponses"), picked.join(u','));
    } else {
        data->setAttribute(QStringLiteral("value"), numtext::formatInt(Chosen));
    }
    return data;
}

void TTDXMultChoice::ReadReviewData(const TDomElement& element)
{
    const int n = AnswerCount();
    const QString orderText = element.getAttribute(u"order").trimmed();
    std::vector<int> order;
    if (!orderText.isEmpty()) {
        const QStringList parts = orderText.split(u',');
        if (parts.size() > MaxAnswers)
            throw Exception(QStringLiteral("The order of multiple choice %1 is too long.").arg(Name()));
        for (const QString& part : parts) {
            const QString entry = part.trimmed();
            bool ok = false;
            const int i = entry.toInt(&ok);
            if (!ok)
                throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(part));
            order.push_back(i);
        }
        // An order of the answers' length must name each answer once; one of another length is
        // drawn again.
        if (int(order.size()) == n) {
            std::vector<bool> seen(order.size(), false);
            for (int i : order) {
                if (i < 0 || i >= n || seen[size_t(i)])
                    throw Exception(
                        QStringLiteral("The order of multiple choice %1 does not name its answers.").arg(Name()));
                seen[size_t(i)] = true;
            }
        } else {
            order.clear();
        }
    }
    ReviewLoaded = true;
    Order = order;
    if (MultiAnswers) {
        // The stored pick replaces any pick the object held.
        for (auto& a : m_answers)
            a->Selected = false;
        const QStringList parts = element.getAttribute(u"multiresponses").split(u',', Qt::SkipEmptyParts);
        for (qsizetype k = 0; k < parts.size() && k < MaxAnswers; ++k) {
            bool ok = false;
            const int i = parts[k].trimmed().toInt(&ok);
            if (ok && i >= 0 && i < n)
                m_answers[size_t(i)]->Selected = true;
        }
    } else {
        const int chosen = AttrToInt(element.getAttribute(u"value"), -1);
        Chosen = chosen >= -1 && chosen < n ? chosen : -1;
    }
}

// ---------------------------------------------------------------- renaming inside answers

void TTDXMultChoice::RenameObject(const QString& oldName, const QString& newName)
{
    TTDXProblem* problem = Problem();
    if (!problem)
        return;
    for (auto& a : m_answers) {
        if (a->Text.isEmpty())
            continue;
        QWidget hidden;
        hidden.setAttribute(Qt::WA_DontShowOnScreen);
        TCustomRichView view(&hidden);
        view.setStyle(problem->StyleSheet());
        try {
            // A control item whose object cannot be loaded is kept with its parameters: an
            // author keeps the reference, which may name an object still to be made.
            TRichViewXML rvxml(problem->Pictures());
            problem->SetupRichViewXML(rvxml, &view);
            const auto load = rvxml.OnLoadControl;
            rvxml.OnLoadControl = [load, &view](TRichViewXML* sender, QString& name, const QString& params) {
                QWidget* control = load ? load(sender, name, params) : nullptr;
                if (!control) {
                    control = new QWidget(&view);
                    control->hide();
                    control->setProperty(TTDXProblem::KeptItemParamsProperty, params);
                }
                return control;
            };
            rvxml.LoadFromBytes(a->Text.toUtf8());
            problem->PrepareViewControls(&view);
            view.format();
        } catch (const Exception&) {
            continue; // a text that does not load is left as it is
        }
        TRVControlRenamer renamer(oldName, newName);
        renamer.Execute(&view);
        a->Text = problem->RichViewToXML(&view);
    }
}

// ---------------------------------------------------------------- controls

TTDXMCControl* TTDXMultChoice::choicePanel(TTDXControlInfo& info)
{
    if (!info.PropName.isEmpty())
        return nullptr;
    return qobject_cast<TTDXMCControl*>(info.Control.data());
}

QWidget* TTDXMultChoice::CreateControl(TCustomRichView* richView, const QStringList&, const QString& propName)
{
    TTDXProblem* problem = Problem();
    if (problem && problem->ReviewMode)
        Finished = true;
    if (propName.isEmpty()) {
        if (problem)
            problem->AddPossiblePoints(GetPoints());
        EnsureOrder();
        auto* panel = new TTDXMCControl(nullptr, this);
        panel->resize(1, 1);
        panel->OnSelectionChange = [this](TTDXMultChoice*, TTDXMCControl*) {
            if (TTDXProblem* p = Problem())
                p->InputChanged();
        };
        panel->UpdateGlyphs();
        return panel;
    }
    if (ascii::equal(propName, u"hint")) {
        auto* summary = new TTDXRichViewPanel(nullptr, problem);
        summary->SetAutoSize(false);
        summary->setEnabled(false);
        return summary;
    }
    TTDXEqLabel* label = NewPropertyEquationLabel(richView, problem, propName);
    label->SetAutoSize(false);
    label->resize(1, 1);
    return label;
}

void TTDXMultChoice::RefreshControl(TTDXMCControl* control)
{
    if (!control)
        return;
    TTDXProblem* problem = Problem();
    const bool refresh = control->PanelCount() == AnswerCount() && control->PanelCount() > 0;
    const int keptPosition = control->SelectedPosition;
    std::vector<bool> keptChecks;
    for (int p = 0; p < control->PanelCount(); ++p)
        keptChecks.push_back(control->GetPanel(p)->Checked);
    bool anySelected = false;
    for (auto& a : m_answers)
        anySelected = anySelected || a->Selected;

    control->Updating = true;
    EnsureOrder();
    control->SetPanelCount(AnswerCount());
    control->Columns = std::max(1, Columns);
    control->SelectedPosition = -1;
    for (int p = 0; p < control->PanelCount(); ++p) {
        TTDXMCAnswerPanel* panel = control->GetPanel(p);
        TTDXMCAnswer* answer = AnswerAt(p);
        panel->Arrange();
        if (problem) {
            panel->View()->setStyle(problem->StyleSheet());
            try {
                problem->XMLToRichView(panel->View(), answer->Text);
            } catch (const Exception&) {
                panel->View()->clear(); // the reader reports what it could not load
            }
        }
        panel->View()->settings().leftMargin = panel->View()->settings().rightMargin = 2;
        panel->View()->settings().topMargin = panel->View()->settings().bottomMargin = 2;
        panel->View()->settings().vSmallStep = 1;
        panel->View()->format();
        panel->SetGlyphs();
        panel->GlyphPanel()->setEnabled(!Finished);
        panel->Button()->setEnabled(!Finished);
        bool pressed;
        if (MultiAnswers) {
            pressed = anySelected || !refresh ? answer->Selected : keptChecks[size_t(p)];
            panel->Checked = pressed;
        } else {
            pressed = Chosen >= 0 ? Order[size_t(p)] == Chosen : refresh && keptPosition == p;
            if (pressed)
                control->SelectedPosition = p;
        }
        panel->Button()->setChecked(pressed);
        panel->Button()->setText(panel->GetCaption());
        panel->update();
    }
    control->Updating = false;
    control->AdjustHeight();
}

void TTDXMultChoice::placeLabel(TCustomRichView*, QWidget* control)
{
    auto* label = qobject_cast<TTDXEqLabel*>(control);
    if (!label)
        return;
    QString text;
    if (ascii::equal(label->PropertyName, u"response")) {
        if (MultiAnswers) {
            text = ChosenLabels();
            if (text.isEmpty())
                text = QStringLiteral("nothing");
        } else {
            text = Chosen >= 0 && Chosen < AnswerCount() ? AnswerLabel(Chosen) : QStringLiteral("nothing");
        }
    } else if (ascii::equal(label->PropertyName, u"output")) {
        Value v;
        GetPropertyValue(QStringLiteral("output"), v);
        text = v.toText();
    } else {
        text = Name() + u'.' + label->PropertyName;
    }
    // The labels are plain words and letters, not equations.
    label->SetTextMode(true);
    try {
        label->SetText(text);
    } catch (const std::exception& e) {
        label->setToolTip(exceptionText(e));
    }
    if (text.isEmpty()) {
        label->SetAutoSize(false);
        label->resize(0, 0);
    } else {
        label->SetAutoSize(true);
    }
}

void TTDXMultChoice::PlaceControl(TCustomRichView* richView, TRVControlItemInfo& item)
{
    QWidget* control = item.control();
    TTDXProblem* problem = Problem();
    if (auto* panel = qobject_cast<TTDXMCControl*>(control)) {
        item.percentWidth = 100;
        RefreshControl(panel);
        if ((problem && problem->Printing && Finished) || (problem && problem->ReviewMode))
            panel->ShowMarks();
        return;
    }
    if (auto* summary = qobject_cast<TTDXRichViewPanel*>(control)) {
        item.percentWidth = 100;
        summary->SetAutoSize(false);
        summary->SetXML(BuildResponseSummary());
        summary->SetWrap(true);
        summary->SetAutoSize(true);
        item.vAlign = rvvaBaseline;
        // Hangs below the line; the shift's unit is what the document's item says.
        item.vShift = -(summary->height() + 2 * item.spacing);
        return;
    }
    placeLabel(richView, control);
    item.vShift = 0;
    item.vShiftAbs = true;
}

// ---------------------------------------------------------------- the check cycle

int TTDXMultChoice::GetMaxTries()
{
    if (MaxTries >= 1)
        return MaxTries;
    int t = 3;
    if (TTDXProblem* problem = Problem())
        t = problem->ProblemType == rirGuidedSolution ? 2 : 3;
    return std::max(1, std::min(t, AnswerCount() - 1));
}

bool TTDXMultChoice::IsInputControl(TTDXControlInfo& info)
{
    // Only the choice panel takes answers; the summary panel and the labels show them. Counted
    // as inputs they would be graded wrong and never answered, and a step that shows what was
    // answered could never be done right.
    return choicePanel(info) != nullptr;
}

bool TTDXMultChoice::IsEmpty(TTDXControlInfo& info)
{
    TTDXMCControl* panel = choicePanel(info);
    if (!panel)
        return true;
    if (!MultiAnswers)
        return panel->SelectedPosition < 0;
    for (int p = 0; p < panel->PanelCount(); ++p)
        if (panel->GetPanel(p)->Checked)
            return false;
    return true;
}

void TTDXMultChoice::StoreResponse(TTDXControlInfo& info)
{
    TTDXMCControl* panel = choicePanel(info);
    if (!panel)
        return;
    EnsureOrder();
    if (MultiAnswers) {
        const int n = std::min(panel->PanelCount(), int(Order.size()));
        for (int p = 0; p < n; ++p)
            m_answers[size_t(Order[size_t(p)])]->Selected = panel->GetPanel(p)->Checked;
    } else {
        const int p = panel->SelectedPosition;
        Chosen = p >= 0 && p < int(Order.size()) ? Order[size_t(p)] : -1;
    }
}

TTDXCheckStatus TTDXMultChoice::CheckAnswer(TTDXControlInfo& info)
{
    TTDXMCControl* panel = choicePanel(info);
    // A summary panel or label reports the object's standing and changes nothing.
    if (!panel)
        return Correct ? csCorrect : csWrong;
    TTDXCheckStatus status;
    StoreResponse(info);
    if (MultiAnswers) {
        bool wrong = false, none = true;
        const int n = std::min(panel->PanelCount(), int(Order.size()));
        for (int p = 0; p < n; ++p) {
            const bool checked = panel->GetPanel(p)->Checked;
            wrong = wrong || checked != m_answers[size_t(Order[size_t(p)])]->Correct();
            none = none && !checked;
        }
        status = none ? csNoAnswer : wrong ? csWrong : csCorrect;
    } else if (Chosen < 0) {
        status = csNoAnswer;
    } else {
        status = Chosen == CorrectIndex() ? csCorrect : csWrong;
    }
    Correct = status == csCorrect;
    Score = Correct ? GetPoints() : 0;
    return status;
}

void TTDXMultChoice::ShowCorrectAnswer(TTDXControlInfo& info)
{
    TTDXMCControl* panel = choicePanel(info);
    if (!panel)
        return;
    Correct = false;
    Finished = true;
    panel->ShowMarks();
}

void TTDXMultChoice::ClearAnswer(TTDXControlInfo& info)
{
    Correct = Finished = false;
    Chosen = -1;
    for (auto& a : m_answers)
        a->Selected = false;
    if (TTDXMCControl* panel = choicePanel(info)) {
        panel->UpdateGlyphs();
        panel->EnableAnswers();
        panel->ClearSelection();
    }
}

void TTDXMultChoice::ResetControl(TTDXControlInfo& info)
{
    Correct = Finished = false;
    if (TTDXMCControl* panel = choicePanel(info)) {
        panel->UpdateGlyphs();
        panel->EnableAnswers();
    }
}

void TTDXMultChoice::FinishControl(TTDXControlInfo& info)
{
    Finished = true;
    if (TTDXMCControl* panel = choicePanel(info)) {
        panel->ShowMarks();
        panel->HintText = ResponseHintText();
    }
}

} // namespace rir
