/*
 * Implements the collection object and the panel that holds whatever it shows. ReadXML loads the
 * defobj, enumvar and conditional attributes plus one item for each "object" child, and notes each
 * referenced name so it can be checked later. At display time ResolveObject picks an object,
 * either by the one-based enumeration value or by the first item whose condition holds, and falls
 * back on defobj. It refuses other collections and objects that are not output objects.
 * PlaceControl then has the picked object create its control, installs that control in the panel,
 * and lets the object place it through the same rich-view item by swapping the item's control for
 * a moment. On any failure it installs an "!ERROR" equation label instead, with the reason as its
 * tooltip.
 */
#include "objects/RIRCollection.h"
#include "platform/LogCaught.h"

#include "equation/KvEqDocument.h"
#include "equation/RIREqLabel.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/DocumentReading.h"
#include "problem/RIRElement.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <QEvent>
#include <QResizeEvent>

namespace rir {

// ---------------------------------------------------------------- items

TTDXCollectionItem::TTDXCollectionItem(TTDXProblem* problem) : Cond(problem)
{
    // Conditions read as those of feedback messages: a blank one is 0, so never true.
    Cond.EmptyIsZero = true;
}

// ---------------------------------------------------------------- control

TTDXCollectionControl::TTDXCollectionControl(TTDXCollection* collection, const QString& subName, QWidget* parent)
    : QWidget(parent), m_collection(collection), m_subName(subName)
{
    // The panel paints itself white behind its inner control.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

TTDXCollectionControl::~TTDXCollectionControl() = default;

void TTDXCollectionControl::Install(QWidget* control, TTDXNamedObject* shown)
{
    // The old inner control is deleted only when a different one comes in; installing the same
    // control again keeps it. QPointer gives null here if the old one is already gone.
    if (m_inner && m_inner != control)
        delete m_inner.data();
    m_inner = control;
    m_shown = shown;
    if (control) {
        // Reparenting makes the panel the inner control's Qt parent, so the panel's destruction
        // also deletes it.
        control->setParent(this);
        control->move(0, 0);
        // The filter lets the panel follow later resizes of the inner control.
        control->installEventFilter(this);
    }
    // Only XY graphs stay interactive inside a collection.
    setEnabled(shown && ascii::equal(shown->ElementName, u"xygraph"));
}

void TTDXCollectionControl::SetAutoSize(bool on)
{
    m_autoSize = on;
    AdjustToInner();
}

void TTDXCollectionControl::AdjustToInner()
{
    if (!m_autoSize || !m_inner)
        return;
    if (FullWidth)
        m_inner->resize(width(), m_inner->height());
    // Example: with FullWidth, a 400-wide panel and a 120x30 inner control, the inner becomes
    // 400x30 and so does the panel; without FullWidth the panel becomes 120x30.
    resize(FullWidth ? width() : m_inner->width(), m_inner->height());
}

std::optional<int> TTDXCollectionControl::descent() const
{
    return queryControlDescent(m_inner.data());
}

bool TTDXCollectionControl::eventFilter(QObject* watched, QEvent* event)
{
    // Only resizes of the watched inner control count, only while auto-size is on, and the panel
    // is resized only when its size would change.
    if (watched == m_inner && event->type() == QEvent::Resize && m_autoSize) {
        const QSize want(FullWidth ? width() : m_inner->width(), m_inner->height());
        if (want != size())
            resize(want);
    }
    // The base result is returned, so the resize still reaches the inner control.
    return QWidget::eventFilter(watched, event);
}

void TTDXCollectionControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A full-width inner control keeps the panel's width, aligned at the top.
    if (FullWidth && m_inner && m_inner->width() != width())
        m_inner->resize(width(), m_inner->height());
}

// ---------------------------------------------------------------- object

TTDXCollection::TTDXCollection(TTDXObjectHolder* owner) : TTDXNamedObject(owner)
{
    ElementName = QStringLiteral("collection");
}

TTDXCollection::~TTDXCollection() = default;

TTDXCollectionItem& TTDXCollection::AddItem(const QString& name, const QString& cond)
{
    // The item's condition is bound to the problem the collection has when the item is added.
    auto item = std::make_unique<TTDXCollectionItem>(Problem());
    item->Name = name;
    item->Cond.SetText(cond);
    Items.push_back(std::move(item));
    return *Items.back();
}

void TTDXCollection::ReadXML(const TDomElement& element)
{
    TTDXNamedObject::ReadXML(element);
    DefObj = element.getAttribute(u"defobj");
    EnumVar = element.getAttribute(u"enumvar");
    // A missing conditional attribute means enumeration mode.
    Conditional = AttrToBool(element.getAttribute(u"conditional"), false);
    // What the collection shows is looked up by name each time: one that names nothing shows
    // the collection's error in its place.
    const auto note = [problem = Problem()](const TDomElement& holder, const QString& attribute,
                                                                   const QString& name, const QString& outcome) {
        // The reason is built by a callback: an empty string when the name finds an object or
        // there is no problem, else the text saying what the collection then shows.
        DocumentReading::NoteName(holder, attribute, name, [problem, name, outcome] {
            return !problem || problem->FindObject(name) ? QString()
                                                         : NamesNothingReason(name, QStringLiteral("object"), outcome);
        });
    };
    // The enumeration variable matters only in enumeration mode, and defobj only when one is
    // given, so only those cases are noted.
    if (!Conditional)
        note(element, QStringLiteral("enumvar"), EnumVar,
             QStringLiteral("the collection shows \"Error obtaining integer value of enumeration variable.\""));
    if (!DefObj.isEmpty())
        note(element, QStringLiteral("defobj"), DefObj, QStringLiteral("the collection shows an error where it falls back on it"));
    // Only "object" children become items; any other child is ignored here.
    for (const TDomElement* child : element.childElements())
        if (ascii::equal(child->name(), u"object")) {
            AddItem(child->getAttribute(u"name"), child->getAttribute(u"cond"));
            note(*child, QStringLiteral("name"), Items.back()->Name,
                 QStringLiteral("the collection shows an error when it picks it"));
        }
}

void TTDXCollection::WriteXML(TDomElement& element)
{
    TTDXNamedObject::WriteXML(element);
    // defobj and enumvar are always written, even when empty; conditional is written only when
    // true, and reading treats its absence as false.
    element.setAttribute(QStringLiteral("defobj"), DefObj);
    element.setAttribute(QStringLiteral("enumvar"), EnumVar);
    if (Conditional)
        element.setAttribute(QStringLiteral("conditional"), QStringLiteral("yes"));
    for (const auto& item : Items) {
        auto e = xml::XmlNode::createElement(QStringLiteral("object"));
        e->setAttribute(QStringLiteral("name"), item->Name);
        e->setAttribute(QStringLiteral("cond"), item->Cond.Text());
        element.appendChild(std::move(e));
    }
}

void TTDXCollection::Clear()
{
    TTDXNamedObject::Clear();
    Items.clear();
}

bool TTDXCollection::conditionHolds(TTDXCollectionItem& item)
{
    try {
        const Value v = item.Cond.EvaluateValue();
        return v.toBool();
    } catch (const std::exception& e) {
        // Any std::exception thrown while evaluating is logged against the item's cond attribute,
        // and the condition then counts as false.
        LogAttributeFailure(QStringLiteral("object \"%1\" cond").arg(item.Name), item.Cond.Text(), e,
                            QStringLiteral("it does not hold"));
        return false;
    }
}

void TTDXCollection::nameNoObjectPicked()
{
    // A name that names nothing, or a value that cannot be worked out, was said where it is.
    if (!DefObj.trimmed().isEmpty() || !Problem())
        return;
    QString reason;
    QString what;
    if (Conditional) {
        what = QStringLiteral("object cond");
        reason = QStringLiteral("no condition holds, and no defobj is given");
    } else {
        int n = 0;
        try {
            n = Problem()->GetObjectValue(EnumVar, false).toInt32();
        } catch (const std::exception&) {
            return;
        }
        what = QStringLiteral("enumvar \"%1\"").arg(EnumVar);
        // Example: an enumeration value of 5 with 3 items gives "its value 5 picks no object (3
        // objects, counted from 1), and no defobj is given".
        reason = QStringLiteral("its value %1 picks no object (%2 %3, counted from 1), and no defobj is given")
                     .arg(numtext::formatInt(n), numtext::formatInt(int(Items.size())),
                          Items.size() == 1 ? QStringLiteral("object") : QStringLiteral("objects"));
    }
    LogEvaluationMistake(what, Exception(reason), QStringLiteral("the collection shows !ERROR"));
}

void TTDXCollection::LogDocumentMistakes()
{
    TTDXObjectManager* manager = GetObjectManager();
    // Without a manager or a problem, no name can be looked up, so nothing is checked.
    if (!manager || !Problem())
        return;
    // A name of no object is said where names are checked; one that names an object the
    // collection cannot show is said here, once for each name.
    const auto check = [&](const QString& what, const QString& name) {
        TTDXNamedObject* object = manager->FindObject(name);
        if (!object)
            return;
        QString reason;
        if (qobject_cast<TTDXCollection*>(object))
            reason = QStringLiteral("<%1> is another collection, which a collection cannot show").arg(object->Name());
        else if (!object->IsOutputObject())
            reason = QStringLiteral("<%1> (%2) is an answer object, and a collection shows only display objects")
                         .arg(object->Name(), object->ElementName);
        else
            return;
        LogLoadMistake(QStringLiteral("%1 \"%2\"").arg(what, QuotedText(name)),
                       reason + QStringLiteral("; where it is picked the collection shows !ERROR"));
    };
    // Names are trimmed and compared case-insensitively, so items "Graph" and "graph " are checked
    // once; blank names are skipped.
    QStringList said;
    for (const auto& item : Items) {
        const QString name = item->Name.trimmed();
        if (name.isEmpty() || said.contains(name, Qt::CaseInsensitive))
            continue;
        said << name;
        check(QStringLiteral("object"), name);
    }
    if (!DefObj.trimmed().isEmpty())
        check(QStringLiteral("defobj"), DefObj.trimmed());
}

TTDXNamedObject* TTDXCollection::ResolveObject(QString& message)
{
    // Cleared first, so a successful pick returns with an empty message.
    message.clear();
    TTDXObjectManager* manager = GetObjectManager();
    TTDXProblem* problem = Problem();
    // Without a manager every lookup gives null, and each pick then reports a missing name.
    auto find = [&](const QString& name) -> TTDXNamedObject* { return manager ? manager->FindObject(name) : nullptr; };
    TTDXNamedObject* object = nullptr;
    if (!Conditional) {
        int n = 0;
        bool ok = false;
        try {
            if (problem) {
                // With no problem, ok stays false, and the enumeration-value error is reported.
                n = problem->GetObjectValue(EnumVar, false).toInt32();
                ok = true;
            }
        } catch (const std::exception&) {
            // A count that does not evaluate is reported below as a missing one.
        }
        if (!ok) {
            message = QStringLiteral("Error obtaining integer value of enumeration variable.");
            return nullptr;
        }
        // The value counts from 1: n = 2 with 3 items picks Items[1], while 0, a negative value or
        // 4 falls back on DefObj.
        if (n >= 1 && n <= int(Items.size())) {
            const QString& name = Items[std::size_t(n - 1)]->Name;
            object = find(name);
            if (!object)
                message = QStringLiteral("No object named ") + name + u'.';
        } else {
            object = find(DefObj);
            if (!object)
                message = QStringLiteral("No default object named ") + DefObj + u'.';
        }
    } else {
        // Example: with items A (false) and B (true), the default is looked up after A fails and B
        // then replaces it. If every condition is false the default stays. With no items nothing
        // is looked up and the message stays empty.
        for (const auto& item : Items) {
            if (conditionHolds(*item)) {
                object = find(item->Name);
                // The first true condition wins over a default looked up before it.
                if (object)
                    message.clear();
                else
                    message = QStringLiteral("No object named ") + item->Name + u'.';
                break;
            }
            if (!object && message.isEmpty()) {
                object = find(DefObj);
                if (!object)
                    message = QStringLiteral("No default object named ") + DefObj + u'.';
            }
        }
    }
    // These refusals come after the pick and replace any message it left.
    if (object && qobject_cast<TTDXCollection*>(object)) {
        message = QStringLiteral("Reference can not be another collection.");
        return nullptr;
    }
    if (object && !object->IsOutputObject()) {
        message = QStringLiteral("Reference can only be an output object.");
        return nullptr;
    }
    return object;
}

QWidget* TTDXCollection::CreateControl(TCustomRichView* richView, const QStringList&, const QString& propName)
{
    // When a rich view is given, the panel starts as a child of its viewport.
    return new TTDXCollectionControl(this, propName, richView ? richView->viewport() : nullptr);
}

void TTDXCollection::PlaceControl(TCustomRichView* richView, TRVControlItemInfo& item)
{
    // A control that is not this collection's panel is left alone.
    auto* panel = qobject_cast<TTDXCollectionControl*>(item.control());
    if (!panel)
        return;
    QString message;
    TTDXNamedObject* object = ResolveObject(message);
    if (object) {
        // A new inner control is made only when the pick changed or the panel has none, so the
        // same object keeps its control across placements.
        if (object != panel->ShownObject() || !panel->InnerControl()) {
            QWidget* inner = nullptr;
            try {
                inner = object->CreateControl(richView, {}, panel->SubName());
                // Variables and the like show their value in the object manager's label.
                if (!inner && GetObjectManager())
                    inner = GetObjectManager()->MakeValueControl(richView, object, panel->SubName());
            } catch (const std::exception& e) {
                // The exception's text becomes the error label's tooltip.
                message = exceptionText(e);
                object = nullptr;
            }
            if (object && !inner) {
                message = QStringLiteral("Object %1 has no control to show.").arg(object->Name());
                object = nullptr;
            }
            if (object)
                panel->Install(inner, object);
        }
    }
    if (object) {
        // The object sets its control up through the same item, as if it stood in the text.
        const bool owns = item.ownsControl();
        QWidget* outer = item.takeControl();
        item.setControl(panel->InnerControl(), false);
        try {
            object->PlaceControl(richView, item);
        } catch (...) {
            item.takeControl();
            item.setControl(outer, owns);
            throw;
        }
        item.takeControl();
        item.setControl(outer, owns);
        // The object's PlaceControl may have set percentWidth (the essay sets 100), and any value
        // of 1 or more makes the panel take the full width.
        panel->FullWidth = item.percentWidth >= 1;
    } else {
        // A new label is made on every failed placement; Install deletes the previous inner
        // control.
        auto* label = new TTDXEqLabel();
        if (const TTDXProblem* problem = Problem()) {
            label->EqDocument()->SIComma = problem->SICommaFormatting;
            label->EqDocument()->SICommaChar = problem->SICommaChar;
            label->EqDocument()->SICommaDecimal = problem->SICommaDecimal;
        }
        label->SetAutoSize(true);
        label->SetTransparent(true);
        label->EqDocument()->SetInterpretFunctions(false);
        panel->FullWidth = false;
        panel->Install(label, this);
        try {
            label->SetText(QStringLiteral("!ERROR"));
        } catch (const Exception&) {
            // The error mark itself cannot fail to typeset; if it did the label stays empty.
        }
        label->setToolTip(message);
        // Only the default-lookup failure leads here. Example: an enumeration value out of range
        // with an empty DefObj gives "No default object named ." and the log; when a DefObj is
        // given, nameNoObjectPicked returns at once.
        if (message.startsWith(QStringLiteral("No default object named")))
            nameNoObjectPicked();
    }
    // SetAutoSize also sizes the panel to the inner control straight away.
    panel->SetAutoSize(true);
    if (QWidget* inner = panel->InnerControl())
        inner->setVisible(true);
}

void TTDXCollection::GetPropertyValue(const QString& propName, Value& value)
{
    QString message;
    // A property read goes to the picked object; with no pick the value is left empty.
    if (TTDXNamedObject* object = ResolveObject(message)) {
        object->GetPropertyValue(propName, value);
        return;
    }
    value = Value();
}

bool TTDXCollectionControl::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QWidget::event(e); });
}

} // namespace rir
