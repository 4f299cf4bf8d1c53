#include "problem/DocumentReading.h"

#include "platform/AsciiCase.h"
#include "platform/richview/RVStyle.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRNamedObject.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRStep.h"
#include "problem/RIRWindowManager.h"

#include <QHash>
#include <QVarLengthArray>
#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

namespace rir {

namespace {

bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

bool isNameStart(QChar c)
{
    return isNameChar(c) && !(c.unicode() >= u'0' && c.unicode() <= u'9');
}

thread_local DocumentReading* currentDocument = nullptr;
thread_local AttributeReading* currentPart = nullptr;

// The elements of `root`'s subtree, root first, in document order (no recursion: a document
// may nest deeply).
template <typename Visit>
void walkElements(const TDomElement& root, Visit visit)
{
    QVarLengthArray<const TDomElement*, 64> stack{&root};
    while (!stack.empty()) {
        const TDomElement* e = stack.back();
        stack.removeLast();
        visit(*e);
        const auto& children = e->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if ((*it)->isElement())
                stack.push_back(it->get());
    }
}

} // namespace

namespace {

// Calls `visit` with each reference of `text` ("~zz", "~[my var]") as the problem expands
// references: as written, and the object it names (none when it names none); stops when it
// answers false. A tilde before no name is no reference.
template <typename Visit>
void forEachReference(QStringView text, const TTDXObjectHolder* objects, Visit visit)
{
    const qsizetype n = text.size();
    for (qsizetype i = text.indexOf(u'~'); i >= 0 && i + 1 < n; i = text.indexOf(u'~', i + 1)) {
        if (text[i + 1] == u'[') {
            qsizetype end = i + 2;
            while (end < n && text[end] != u'.' && text[end] != u'\\' && text[end] != u']')
                ++end;
            const QString name = text.mid(i + 2, end - i - 2).toString();
            if (name.isEmpty() || !isNameStart(name[0]))
                continue;
            TTDXNamedObject* object = objects ? objects->FindComponent(name) : nullptr;
            if (!visit(QStringLiteral("~[") + name + u']', object))
                return;
        } else {
            if (!isNameStart(text[i + 1]))
                continue;
            qsizetype end = i + 1;
            while (end < n && isNameChar(text[end]))
                ++end;
            const QStringView run = text.mid(i + 1, end - i - 1);
            TTDXNamedObject* object = objects ? objects->LongestNamePrefix(run) : nullptr;
            if (!visit(u'~' + (object ? run.left(object->Name().size()) : run).toString(), object))
                return;
        }
    }
}

// Calls `missing` with each reference of `text` whose name names no object; stops when it
// answers false.
template <typename Missing>
void forEachNameNamingNothing(QStringView text, const TTDXObjectHolder* objects, Missing missing)
{
    forEachReference(text, objects, [&missing](const QString& reference, const TTDXNamedObject* object) {
        return object || missing(reference);
    });
}

// `e` stands in the rich text (an "rvxml" element) of `root`.
bool inRichText(const TDomElement& e, const TDomElement& root)
{
    for (const TDomNode* node = &e; node && node != &root; node = node->parent())
        if (ascii::equal(node->name(), u"rvxml"))
            return true;
    return false;
}

// The style section of the rich text that holds `e` has a list style named `name`.
bool ownListStyle(const TDomElement& e, const QString& name)
{
    for (const TDomNode* node = e.parent(); node; node = node->parent()) {
        if (!ascii::equal(node->name(), u"rvxml"))
            continue;
        for (const auto& section : node->children())
            if (section->isElement() && ascii::equal(section->name(), u"style"))
                for (const auto& list : section->children())
                    if (list->isElement() && ascii::equal(list->name(), u"list")
                        && ascii::equal(list->getAttribute(u"name"), name))
                        return true;
        return false;
    }
    return false;
}

bool namesSomethingNothing(QStringView text, const TTDXObjectHolder* objects)
{
    bool found = false;
    forEachNameNamingNothing(text, objects, [&found](const QString&) {
        found = true;
        return false;
    });
    return found;
}

// The name of a reference as written: "zz" of "~zz" and of "~[zz]".
QString referenceName(const QString& reference)
{
    return reference.startsWith(QStringLiteral("~[")) ? reference.mid(2, reference.size() - 3) : reference.mid(1);
}

} // namespace

QStringList NamesNamingNothing(QStringView text, const TTDXObjectHolder* objects)
{
    QStringList missing;
    forEachNameNamingNothing(text, objects, [&missing](const QString& reference) {
        if (!missing.contains(reference))
            missing << reference;
        return true;
    });
    return missing;
}

namespace {

// The steps of PlaceInElement, each element's worked out once with those of its siblings, so
// that many places in one large element cost a walk of it, not one per place.
class Places {
public:
    explicit Places(const TDomElement& root) : m_root(root) {}

    QString of(const TDomNode& node, const QString& attribute = QString())
    {
        const TDomNode* element = node.isElement() ? &node : node.parent();
        QStringList steps;
        for (const TDomNode* e = element; e && e != &m_root; e = e->parent())
            steps.prepend(step(*e));
        QString place = steps.join(u'/');
        if (!attribute.isEmpty())
            place = place.isEmpty() ? attribute : place + u' ' + attribute;
        return place;
    }

private:
    QString step(const TDomNode& e)
    {
        const TDomNode* parent = e.parent();
        if (!parent)
            return e.name();
        if (!m_steps.contains(&e)) {
            QHash<QString, int> count, seen;
            for (const auto& sibling : parent->children())
                if (sibling->isElement())
                    ++count[ascii::toLower(sibling->name())];
            for (const auto& sibling : parent->children()) {
                if (!sibling->isElement())
                    continue;
                const QString key = ascii::toLower(sibling->name());
                const int place = ++seen[key];
                m_steps.insert(sibling.get(),
                               count.value(key) > 1 ? QStringLiteral("%1[%2]").arg(sibling->name()).arg(place) : sibling->name());
            }
        }
        return m_steps.value(&e);
    }

    const TDomElement& m_root;
    QHash<const TDomNode*, QString> m_steps;
};

} // namespace

QString PlaceInElement(const TDomElement& root, const TDomNode& node, const QString& attribute)
{
    return Places(root).of(node, attribute);
}

QString QuotedText(const QString& text)
{
    static constexpr qsizetype MaxQuoted = 60;
    return text.size() <= MaxQuoted ? text : text.left(MaxQuoted) + QStringLiteral("...");
}

QString NamesNothingReason(const QString& name, const QString& kind, const QString& outcome)
{
    return name.trimmed().isEmpty() ? QStringLiteral("no %1 is named; %2").arg(kind, outcome)
                                    : QStringLiteral("no %1 of that name; %2").arg(kind, outcome);
}

QString WrittenAttributes(const TDomElement& element)
{
    QStringList written;
    for (const auto& a : element.attributes())
        written << QStringLiteral("%1=\"%2\"").arg(a.name, QuotedText(a.value));
    return written.isEmpty() ? QStringLiteral("(no attribute)") : written.join(u' ');
}

QString NamesOfList(const QStringList& names)
{
    return names.join(QStringLiteral(", ")) + (names.size() == 1 ? QStringLiteral(" names") : QStringLiteral(" name"));
}

// ---------------------------------------------------------------- DocumentReading

DocumentReading::DocumentReading(TTDXProblem& problem) : m_problem(problem), m_outer(currentDocument)
{
    currentDocument = this;
}

DocumentReading::~DocumentReading()
{
    currentDocument = m_outer;
}

void DocumentReading::NoteTexts(const std::function<QString()>& who, const TDomElement& element,
                                const QStringList& skipped)
{
    if (currentDocument)
        currentDocument->scan(who, element, skipped);
}

void DocumentReading::NoteName(const TDomElement& holder, const QString& attribute, const QString& written,
                               std::function<QString()> check)
{
    AttributeReading* part = currentPart;
    if (!currentDocument || !part || !part->m_problem)
        return;
    part->m_names.push_back(
        {part->m_who(), PlaceInElement(part->m_root, holder, attribute), written, std::move(check)});
}

void DocumentReading::scan(const std::function<QString()>& who, const TDomElement& element, const QStringList& skipped)
{
    const TRVStyle* sheet = m_problem.StyleSheet();
    const TTDXObjectHolder* objects = m_problem.ObjectManager() ? &m_problem.ObjectManager()->Holder() : nullptr;
    // Made only for what is kept: most texts name what is known already.
    std::optional<Places> places;
    QString whoText;
    const auto keep = [&](const TDomElement& e, const QString& attribute, const QString& text, int kind) {
        if (!places) {
            places.emplace(element);
            whoText = who();
        }
        m_uses.push_back({whoText, places->of(e, attribute), text, kind});
    };
    const bool isStep = ascii::equal(element.name(), u"step");
    walkElements(element, [&](const TDomElement& e) {
        // A control item "name" or "name.sub" shows its object or a part of it: both are
        // looked up once every object is known (an item naming an object read already, and
        // no part of it, is done with).
        if (ascii::equal(e.name(), u"control")) {
            QString item;
            for (const auto& child : e.children())
                if (child->isText() || child->isCData())
                    item += child->value();
            item = item.trimmed();
            if (!item.isEmpty() && (item.contains(u'.') || !objects || !objects->FindComponent(item)))
                keep(e, QString(), item, 3);
        }
        // A list marker of rich text names its list style (a marker of a list style's own
        // levels names none); a style section of the text's own may hold it.
        if (ascii::equal(e.name(), u"marker") && e.hasAttribute(u"style") && sheet) {
            const QString list = e.getAttribute(u"style");
            if (!list.isEmpty() && sheet->findListStyle(list) < 0 && !ownListStyle(e, list))
                keep(e, QStringLiteral("style"), list, 5);
        }
        for (const auto& a : e.attributes()) {
            // Most attributes name nothing: a glance at the name's length and the value first.
            const bool styleName = a.name.size() == 9 && (ascii::equal(a.name, u"textstyle") || ascii::equal(a.name, u"parastyle"));
            if (!styleName && !a.value.contains(u'~'))
                continue;
            const bool textStyle = styleName && ascii::equal(a.name, u"textstyle");
            if (styleName) {
                if (!a.value.isEmpty() && sheet
                    && (textStyle ? sheet->findTextStyle(a.value) : sheet->findParaStyle(a.value)) < 0)
                    keep(e, a.name, a.value, textStyle ? 1 : 2);
                continue;
            }
            if (ascii::equal(a.name, u"name") || ascii::equal(a.name, u"comments")
                || std::any_of(skipped.begin(), skipped.end(), [&](const QString& s) { return ascii::equal(a.name, s); }))
                continue;
            if (namesSomethingNothing(a.value, objects))
                keep(e, a.name, a.value, 0);
        }
        for (const auto& child : e.children()) {
            if (!child->isText() && !child->isCData())
                continue;
            const QString& text = child->value();
            if (!text.contains(u'~'))
                continue;
            // A step's rich text shows its text as written: every reference in it is named
            // once the objects are known, one that names an object too.
            if (isStep && inRichText(e, element))
                keep(e, QString(), text, 4);
            else if (namesSomethingNothing(text, objects))
                keep(e, QString(), text, 0);
        }
    });
}

void DocumentReading::logShownAsWritten(const QString& where, const QString& text, const TTDXObjectHolder* objects)
{
    QStringList written, items;
    forEachReference(text, objects, [&](const QString& reference, TTDXNamedObject* object) {
        if (!object || written.contains(reference))
            return true;
        written << reference;
        // An answer object's item is its answer box: its value shows through its output. Only
        // such objects show their answers alone (any other part name is one they lack).
        const bool answers = object->ShowsSubName(QStringLiteral("output")) && !object->ShowsSubName(QString());
        const QString item = QStringLiteral("<control>%1%2</control>").arg(object->Name(), answers ? QStringLiteral(".output") : QString());
        if (!items.contains(item))
            items << item;
        return true;
    });
    if (written.isEmpty())
        return;
    const bool one = written.size() == 1;
    m_problem.LogMistake(QStringLiteral("%1 \"%2\": %3 %4 shown as written, not as %5 (a step's text puts in no values); %6 %7")
                             .arg(where, QuotedText(text), written.join(QStringLiteral(", ")),
                                  one ? QStringLiteral("is") : QStringLiteral("are"),
                                  one ? QStringLiteral("its value") : QStringLiteral("their values"),
                                  items.join(QStringLiteral(", ")),
                                  items.size() == 1 ? QStringLiteral("shows it") : QStringLiteral("show them")),
                         TTDXProblem::msPerLoad);
}

void DocumentReading::Finish()
{
    const TRVStyle* sheet = m_problem.StyleSheet();
    const TTDXObjectHolder* objects = m_problem.ObjectManager() ? &m_problem.ObjectManager()->Holder() : nullptr;
    for (const Use& use : m_uses) {
        const QString where = use.place.isEmpty() ? use.who : use.who + QStringLiteral(", ") + use.place;
        if (use.kind == 4)
            logShownAsWritten(where, use.text, objects);
        if (use.kind == 0 || use.kind == 4) {
            // A name of an object left out was said with the object.
            QStringList missing = NamesNamingNothing(use.text, objects);
            missing.removeIf([this](const QString& reference) { return m_problem.IsLeftOut(referenceName(reference)); });
            for (const QString& reference : missing)
                m_problem.NoteNameNamingNothing(referenceName(reference));
            // An attribute that does not read as its kind (a number written "~zz") was named
            // with what is used instead: one mistake, one line.
            const QString said = QStringLiteral("[Warning] %1 \"%2\": ").arg(where, QuotedText(use.text));
            const QStringList& log = m_problem.LoadLog();
            if (!missing.isEmpty() && std::any_of(log.cbegin(), log.cend(), [&](const QString& l) { return l.startsWith(said); }))
                continue;
            if (!missing.isEmpty())
                m_problem.LogMistake(QStringLiteral("%1 \"%2\": %3 names no object of the problem")
                                         .arg(where, QuotedText(use.text), missing.join(QStringLiteral(", "))),
                                     TTDXProblem::msPerLoad);
        } else if (use.kind == 3) {
            // As the item's control is made: the object's name before the last ".", the part after it.
            const qsizetype dot = use.text.lastIndexOf(u'.');
            const QString name = dot < 0 ? use.text : use.text.left(dot);
            const QString sub = dot < 0 ? QString() : use.text.mid(dot + 1);
            TTDXObjectManager* manager = m_problem.ObjectManager();
            TTDXNamedObject* object = manager ? manager->FindObject(name) : nullptr;
            // Named here for every step, shown or not; the control made for it says nothing
            // more. An object of a kind this build leaves out shows its own error there.
            if (!object && manager && manager->UnavailableKind(name).isEmpty() && !m_problem.IsLeftOut(name)) {
                m_problem.NoteNameNamingNothing(name);
                m_problem.LogMistake(QStringLiteral("%1 \"%2\": no object of that name; the item shows nothing")
                                         .arg(where, QuotedText(use.text)),
                                     TTDXProblem::msPerLoad);
            } else if (object && !sub.isEmpty() && !object->ShowsSubName(sub))
                m_problem.LogMistake(QStringLiteral("%1 \"%2\": %3 names nothing of <%4> that an item can show")
                                         .arg(where, QuotedText(use.text), sub, object->Name()),
                                     TTDXProblem::msPerLoad);
        } else if (use.kind == 5) {
            if (sheet && sheet->findListStyle(use.text) < 0)
                m_problem.LogMistake(QStringLiteral("%1 \"%2\": no list style of that name; the marker shows nothing")
                                         .arg(where, use.text),
                                     TTDXProblem::msPerLoad);
        } else if (sheet) {
            const bool text = use.kind == 1;
            if ((text ? sheet->findTextStyle(use.text) : sheet->findParaStyle(use.text)) < 0)
                m_problem.LogMistake(QStringLiteral("%1 \"%2\": no %3 style of that name; the default style is used")
                                         .arg(where, use.text, text ? QStringLiteral("text") : QStringLiteral("paragraph")),
                                     TTDXProblem::msPerLoad);
        }
    }
    m_uses.clear();
    for (const NameUse& use : std::exchange(m_names, {})) {
        // A name of an object left out was said with the object.
        if (m_problem.IsLeftOut(use.written))
            continue;
        const QString reason = use.check();
        if (reason.isEmpty())
            continue;
        const QString where = use.place.isEmpty() ? use.who : use.who + QStringLiteral(", ") + use.place;
        m_problem.LogMistake(use.written.isEmpty()
                                 ? QStringLiteral("%1: %2").arg(where, reason)
                                 : QStringLiteral("%1 \"%2\": %3").arg(where, QuotedText(use.written), reason),
                             TTDXProblem::msPerLoad);
    }
    // What names nothing of the objects, once all are known.
    if (TTDXObjectManager* objects = m_problem.ObjectManager())
        for (int i = 0; i < objects->ObjectCount(); ++i)
            objects->GetObject(i)->LogDocumentMistakes();
    // A step without text shows nothing (one whose text comes from the exercise has none of
    // its own; one that clears its frame may be there for that alone).
    if (TTDXWindowManager* windows = m_problem.WindowManager())
        for (int w = 0; w < windows->WindowCount(); ++w) {
            TTDXWindow* window = windows->GetWindow(w);
            for (int i = 0; i < window->StepCount(); ++i) {
                const TTDXStep* step = window->GetStep(i);
                if (!step->ImportText && !step->ClearFrame && !step->TextElement() && step->Text().isEmpty())
                    m_problem.LogMistake(
                        QStringLiteral("Step <%1>: no text (no <rvxml> element); the step shows nothing").arg(step->Name()),
                        TTDXProblem::msPerLoad);
            }
        }
}

// ---------------------------------------------------------------- AttributeReading

AttributeReading::AttributeReading(TTDXProblem* problem, const TDomElement& root, std::function<QString()> who)
    : m_problem(problem), m_root(root), m_who(std::move(who)), m_outer(currentPart),
      m_uncaught(std::uncaught_exceptions())
{
    currentPart = this;
}

AttributeReading::~AttributeReading()
{
    currentPart = m_outer;
    // A part that failed to read is left out: what it names is not checked.
    if (currentDocument && std::uncaught_exceptions() == m_uncaught)
        for (DocumentReading::NameUse& use : m_names)
            currentDocument->m_names.push_back(std::move(use));
}

void AttributeReading::NoteUnreadable(const QString& text, const QString& expected, const QString& used)
{
    AttributeReading* part = currentPart;
    if (!part || !part->m_problem || part->m_quiet)
        return;
    // Each search walks the part: a part of many such values names the first ones.
    static constexpr int MaxSearches = 50;
    if (++part->m_searches > MaxSearches)
        return;
    const TDomElement* holder = nullptr;
    const xml::XmlAttribute* attribute = nullptr;
    walkElements(part->m_root, [&](const TDomElement& e) {
        if (attribute)
            return;
        for (const auto& a : e.attributes()) {
            if (a.value == text && std::find(part->m_named.begin(), part->m_named.end(), &a) == part->m_named.end()) {
                holder = &e;
                attribute = &a;
                return;
            }
        }
    });
    if (!attribute)
        return;
    part->m_named.push_back(attribute);
    part->m_problem->LogMistake(QStringLiteral("%1, %2 \"%3\": not %4; %5 is used")
                                    .arg(part->m_who(), PlaceInElement(part->m_root, *holder, attribute->name),
                                         QuotedText(text), expected, used),
                                TTDXProblem::msPerLoad);
}

QString AttributeReading::PlaceOf(const TDomElement& holder, const QString& attribute)
{
    const AttributeReading* part = currentPart;
    if (!part || !part->m_problem)
        return QString();
    const QString place = PlaceInElement(part->m_root, holder, attribute);
    return place.isEmpty() ? part->m_who() : part->m_who() + QStringLiteral(", ") + place;
}

void AttributeReading::NoteMistake(const TDomElement& holder, const QString& attribute, const QString& written,
                                   const QString& reason)
{
    const QString place = PlaceOf(holder, attribute);
    if (place.isEmpty())
        return;
    currentPart->m_problem->LogMistake(written.isEmpty()
                                           ? QStringLiteral("%1: %2").arg(place, reason)
                                           : QStringLiteral("%1 \"%2\": %3").arg(place, QuotedText(written), reason),
                                       TTDXProblem::msPerLoad);
}

AttributeReading::Quiet::Quiet() : m_reading(currentPart)
{
    if (m_reading)
        m_reading->m_quiet = true;
}

AttributeReading::Quiet::~Quiet()
{
    if (m_reading)
        m_reading->m_quiet = false;
}

} // namespace rir
