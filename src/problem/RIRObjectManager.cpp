#include "problem/RIRObjectManager.h"

#include "problem/DocumentReading.h"

#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/Random.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRArray.h"
#include "problem/RIRDetourLink.h"
#include "problem/RIRPopupStep.h"
#include "problem/RIRProblem.h"
#include "problem/RIRVariable.h"

#include <QRandomGenerator>
#include <QVarLengthArray>
#include <QWidget>
#include <algorithm>
#include <cfenv>
#include <optional>

namespace rir {

// ---------------------------------------------------------------- TTDXObjectHolder

TTDXObjectHolder::~TTDXObjectHolder()
{
    DestroyComponents();
}

int TTDXObjectHolder::IndexOf(const TTDXNamedObject* object) const
{
    for (size_t i = 0; i < m_components.size(); ++i)
        if (m_components[i] == object)
            return int(i);
    return -1;
}

TTDXNamedObject* TTDXObjectHolder::FindComponent(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    return m_byName.value(ascii::toLower(name), nullptr);
}

void TTDXObjectHolder::Move(TTDXNamedObject* object, int newIndex)
{
    const int from = IndexOf(object);
    if (from < 0)
        return;
    m_components.erase(m_components.begin() + from);
    if (newIndex > from)
        --newIndex;
    newIndex = std::clamp(newIndex, 0, int(m_components.size()));
    m_components.insert(m_components.begin() + newIndex, object);
}

void TTDXObjectHolder::Reserve(qsizetype count)
{
    m_components.reserve(m_components.size() + size_t(count));
    m_byName.reserve(m_byName.size() + count);
}

void TTDXObjectHolder::DestroyComponents()
{
    // From the last, each detached first, so that freeing costs nothing per object.
    while (!m_components.empty()) {
        TTDXNamedObject* object = m_components.back();
        m_components.pop_back();
        object->m_owner = nullptr;
        delete object;
    }
    m_byName.clear();
    m_nameLengths.clear();
    m_nameHashes.clear();
    m_controlOwners.clear();
}

TTDXNamedObject* TTDXObjectHolder::ControlOwner(const QWidget* control) const
{
    TTDXNamedObject* object = control ? m_controlOwners.value(control).data() : nullptr;
    if (!object)
        return nullptr;
    for (const QPointer<QWidget>& c : object->OwnedControls())
        if (c.data() == control)
            return object;
    return nullptr;
}

void TTDXObjectHolder::InsertComponent(TTDXNamedObject* object)
{
    object->m_owner = this;
    m_components.push_back(object);
    addName(object, object->m_name);
}

void TTDXObjectHolder::RemoveComponent(TTDXNamedObject* object)
{
    const int i = IndexOf(object);
    if (i >= 0)
        m_components.erase(m_components.begin() + i);
    removeName(object, object->m_name);
    object->m_owner = nullptr;
}

bool TTDXObjectHolder::ChangeName(TTDXNamedObject* object, const QString& oldName, const QString& newName)
{
    if (ascii::equal(oldName, newName) || newName.isEmpty()) {
        removeName(object, oldName);
        addName(object, newName);
        return true;
    }
    // One look-up for the new name: another object has it, or the entry is made here (as
    // addName makes it, counted once).
    TTDXNamedObject*& entry = m_byName[ascii::toLower(newName)];
    if (entry != object) {
        if (entry)
            return false;
        entry = object;
        countName(newName);
    }
    removeName(object, oldName); // last: removing may move the entries of the table
    return true;
}

void TTDXObjectHolder::addName(TTDXNamedObject* object, const QString& name)
{
    if (name.isEmpty())
        return;
    // One look-up: the entry is found, or made empty.
    TTDXNamedObject*& entry = m_byName[ascii::toLower(name)];
    if (entry == object)
        return;
    // A second object of the same name takes the name over; the first keeps no entry.
    if (entry)
        uncountName(name);
    entry = object;
    countName(name);
}

namespace {

// Names are hashed as polynomials modulo 2^61 - 1 in a base drawn once per run, on their
// ASCII lower case: a text cannot be made to collide on purpose, and a collision costs only
// a look-up.
constexpr quint64 kHashModulus = (quint64(1) << 61) - 1;

quint64 hashBase()
{
    static const quint64 base = 1024 + QRandomGenerator::system()->bounded(quint64(1) << 60);
    return base;
}

quint64 hashStep(quint64 hash, QChar c)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(hash) * hashBase();
    quint64 h = quint64(product & kHashModulus) + quint64(product >> 61);
    h += quint64(ascii::lower(c.unicode())) + 1;
    while (h >= kHashModulus)
        h -= kHashModulus;
    return h;
}

quint64 nameHash(QStringView name)
{
    quint64 h = 0;
    for (const QChar c : name)
        h = hashStep(h, c);
    return h;
}

} // namespace

void TTDXObjectHolder::countName(const QString& name)
{
    ++m_nameLengths[name.size()];
    ++m_nameHashes[nameHash(name)];
}

void TTDXObjectHolder::uncountName(const QString& name)
{
    if (const auto it = m_nameLengths.find(name.size()); it != m_nameLengths.end() && --it->second == 0)
        m_nameLengths.erase(it);
    if (const auto it = m_nameHashes.find(nameHash(name)); it != m_nameHashes.end() && --it.value() == 0)
        m_nameHashes.erase(it);
}

TTDXNamedObject* TTDXObjectHolder::LongestNamePrefix(QStringView run) const
{
    const qsizetype end = std::min(run.size(), LongestName());
    // The lengths whose beginning hashes as a name does, shortest first.
    QVarLengthArray<qsizetype, 8> candidates;
    quint64 h = 0;
    for (qsizetype len = 1; len <= end; ++len) {
        h = hashStep(h, run[len - 1]);
        if (m_nameHashes.contains(h))
            candidates.append(len);
    }
    // The longest that names an object wins: the first found ends the search.
    for (qsizetype k = candidates.size(); k-- > 0;)
        if (TTDXNamedObject* object = FindComponent(run.left(candidates[k]).toString()))
            return object;
    return nullptr;
}

void TTDXObjectHolder::removeName(TTDXNamedObject* object, const QString& name)
{
    if (name.isEmpty())
        return;
    const QString key = ascii::toLower(name);
    if (m_byName.value(key, nullptr) != object)
        return;
    m_byName.remove(key);
    uncountName(name);
}

// ---------------------------------------------------------------- TTDXObjectKinds

TTDXObjectKinds::TTDXObjectKinds()
{
    // The problem's own kinds; those of the layers above are registered from the top
    // (RegisterBuiltinObjectKinds).
    registerKind<TTDXVariable>(QStringLiteral("var"), QStringLiteral("V"));
    registerKind<TTDXArray>(QStringLiteral("array"), QStringLiteral("A"));
    registerKind<TTDXPopupStep>(QStringLiteral("popupstep"), QStringLiteral("PS"));
    registerKind<TTDXDetourLink>(QStringLiteral("detourlink"), QStringLiteral("DL"));
}

TTDXObjectKinds& TTDXObjectKinds::instance()
{
    static TTDXObjectKinds kinds;
    return kinds;
}

const TTDXObjectKind* TTDXObjectKinds::findByElement(QStringView element) const
{
    for (const TTDXObjectKind& k : m_kinds)
        if (ascii::equal(k.Element, element))
            return &k;
    return nullptr;
}

const TTDXObjectKind* TTDXObjectKinds::findByType(std::type_index type) const
{
    if (type == std::type_index(typeid(void)))
        return nullptr;
    for (const TTDXObjectKind& k : m_kinds)
        if (k.Type == type && k.Create)
            return &k;
    return nullptr;
}

void TTDXObjectKinds::setCreator(const QString& element, std::function<TTDXNamedObject*(TTDXObjectHolder*)> create,
                                 std::type_index type)
{
    for (TTDXObjectKind& k : m_kinds)
        if (ascii::equal(k.Element, element)) {
            k.Create = std::move(create);
            k.Type = type;
            return;
        }
    throw Exception(QStringLiteral("%1 is not an element of the objects section.").arg(element));
}

void TTDXObjectKinds::restore(const TTDXObjectKind& kind)
{
    for (TTDXObjectKind& k : m_kinds)
        if (ascii::equal(k.Element, kind.Element)) {
            k = kind;
            return;
        }
    m_kinds.push_back(kind);
}

// ---------------------------------------------------------------- TTDXObjectManager

TTDXObjectManager::TTDXObjectManager(TTDXProblem* problem)
    : TTDXElement(problem), m_holder(std::make_unique<TTDXObjectHolder>()), m_controlWatcher(std::make_unique<ControlWatcher>(*this))
{
    m_holder->Manager = this;
}

TTDXObjectManager::~TTDXObjectManager()
{
    m_controls.clear();
    m_finished.clear();
    // No destruction notice reaches the manager while its objects free their controls.
    m_controlWatcher.reset();
    m_holder.reset();
}

void TTDXObjectManager::RenameElement(const QString& oldName, const QString& newName)
{
    for (int i = 0; i < ObjectCount(); ++i)
        GetObject(i)->RenameElement(oldName, newName);
}

void TTDXObjectManager::Clear()
{
    m_controls.clear();
    recordsChanged();
    m_finished.clear();
    m_groups.clear();
    m_groupsByName.clear();
    for (int i = 0; i < ObjectCount(); ++i)
        GetObject(i)->ResetAnswer();
}

void TTDXObjectManager::ReadXML(const TDomElement& element)
{
    ReadObjects(element);
}

void TTDXObjectManager::ReadObjects(const TDomElement& element)
{
    TTDXProblem* problem = GetProblem();
    const TTDXObjectKinds& kinds = TTDXObjectKinds::instance();
    // Each child element is at most one object: the table of names is made its size at once
    // (up to a bound, so that a document of many other elements does not make it huge). The
    // kind of each child is looked up once, here.
    const xml::XmlNode::NodeList& children = element.children();
    std::vector<const TTDXObjectKind*> kindOf(children.size(), nullptr);
    qsizetype elements = 0, objects = 0, variables = 0;
    const TTDXObjectKind* const variableKind = kinds.findByElement(u"var");
    for (size_t i = 0; i < children.size(); ++i) {
        const xml::XmlNode& child = *children[i];
        if (!child.isElement())
            continue;
        ++elements;
        const TTDXObjectKind* kind = kinds.findByElement(child.tagName());
        kindOf[i] = kind;
        if (kind && kind->Create) {
            ++objects;
            variables += kind == variableKind;
        }
    }
    const auto refuse = [problem](const QString& text) {
        if (problem)
            problem->RaiseParseError(text);
        throw TTDXParseException(text);
    };
    if (variables > MaxVariables)
        refuse(QStringLiteral("The problem has %1 variables; at most %2 are accepted.").arg(variables).arg(MaxVariables));
    if (objects > MaxObjects)
        refuse(QStringLiteral("The problem has %1 objects; at most %2 are accepted.").arg(objects).arg(MaxObjects));
    m_holder->Reserve(std::min<qsizetype>(elements, 1 << 16));
    for (size_t i = 0; i < children.size(); ++i) {
        const xml::XmlNode* child = children[i].get();
        const TTDXObjectKind* kind = kindOf[i];
        if (kind && !kind->Create) {
            // A kind not available in this build: its controls in the text show as errors.
            if (const QString name = child->getAttribute(u"name"); !name.isEmpty())
                m_unavailable.insert(ascii::toLower(name), kind->Element);
        }
        if (!kind) {
            // Skipped, but named in the load log: a misspelled answer object would otherwise
            // leave its author a problem with nothing to answer and no word why.
            if (problem)
                problem->LogUnknownNode(*child);
            continue;
        }
        if (!kind->Create)
            continue; // a kind not available in this build
        TTDXNamedObject* object = kind->Create(m_holder.get());
        // An object that fails to read is left out, and the line says which.
        const auto dropped = [&](const QString& reason) {
            if (problem)
                problem->LogWarning(QStringLiteral("%1; object <%2> (%3) is left out")
                                        .arg(reason, child->getAttribute(u"name"), object->ElementName));
            delete object;
        };
        try {
            object->SetProblem(problem);
            object->SetName(child->getAttribute(u"name"));
            {
                const AttributeReading reading(problem, *child, [object] { return object->MistakePlace(); });
                object->ReadXML(*child);
            }
            DocumentReading::NoteTexts([object] { return object->MistakePlace(); }, *child);
        } catch (const Exception& e) {
            dropped(e.message());
        } catch (const std::exception& e) {
            dropped(QString::fromUtf8(e.what()));
        }
        if (problem)
            problem->ElementRead(*child);
    }
}

void TTDXObjectManager::WriteXML(TDomElement& element)
{
    const TTDXObjectKinds& kinds = TTDXObjectKinds::instance();
    for (int i = 0; i < ObjectCount(); ++i) {
        TTDXNamedObject* object = GetObject(i);
        QString tag = object->ElementName;
        if (tag.isEmpty())
            if (const TTDXObjectKind* kind = kinds.findByType(std::type_index(typeid(*object))))
                tag = kind->Element;
        if (tag.isEmpty())
            continue;
        xml::XmlNode* child = element.appendElement(tag);
        child->setAttribute(QStringLiteral("name"), object->Name());
        object->WriteXML(*child);
    }
}

void TTDXObjectManager::Import(TTDXProblem* source)
{
    ImportValues(source);
}

void TTDXObjectManager::ImportValues(TTDXProblem* exercise)
{
    TTDXProblem* problem = GetProblem();
    for (int i = 0; i < ObjectCount(); ++i) {
        TTDXNamedObject* object = GetObject(i);
        if (!object->Common)
            continue;
        try {
            object->ImportValue(exercise);
        } catch (const std::exception& e) {
            if (problem) {
                const QString text = dynamic_cast<const Exception*>(&e)
                    ? static_cast<const Exception&>(e).message()
                    : QString::fromUtf8(e.what());
                problem->ShowError(QStringLiteral("Error loading variable ~") + object->Name()
                                   + QStringLiteral(" from exercise"));
                problem->ShowError(u' ' + text);
            }
        }
    }
}

void TTDXObjectManager::RenameObject(const QString& oldName, const QString& newName)
{
    RenameFrom = oldName;
    RenameTo = newName;
    struct Reset {
        TTDXObjectManager* m;
        ~Reset()
        {
            m->RenameFrom.clear();
            m->RenameTo.clear();
        }
    } reset{this};
    for (int i = 0; i < ObjectCount(); ++i)
        GetObject(i)->RenameObject(oldName, newName);
}

void TTDXObjectManager::AfterLoad()
{
    // A control whose set-up adds or removes placed controls starts the pass again; the
    // restarts are bounded so that a control that adds one every time cannot loop forever.
    const size_t restartLimit = m_controls.size() + 16;
    size_t restarts = 0;
    size_t i = 0;
    while (i < m_controls.size()) {
        const size_t before = m_controls.size();
        TTDXControlInfo* info = m_controls[i].get();
        if (info->NamedObject)
            info->NamedObject->AfterLoadControl(*info);
        if (m_controls.size() != before) {
            if (++restarts > restartLimit)
                break;
            i = 0;
            continue;
        }
        ++i;
    }
}

// ---- objects ----

TTDXNamedObject* TTDXObjectManager::FindObject(const QString& name) const
{
    const qsizetype dot = name.indexOf(u'.');
    if (dot > 0)
        return m_holder->FindComponent(name.left(dot));
    return m_holder->FindComponent(name);
}

QString TTDXObjectManager::UniqueName(const QString& prefix) const
{
    for (qint64 n = 1;; ++n) {
        const QString candidate = prefix + numtext::formatInt(n);
        if (!FindObject(candidate))
            return candidate;
    }
}

TTDXNamedObject* TTDXObjectManager::NewObject(const QString& element, const QString& name, TTDXNamedObject* before)
{
    const TTDXObjectKind* kind = TTDXObjectKinds::instance().findByElement(element);
    if (!kind || !kind->Create || kind->Prefix.isEmpty())
        return nullptr;
    TTDXNamedObject* object = kind->Create(m_holder.get());
    try {
        object->SetProblem(GetProblem());
        object->SetName(name.isEmpty() ? UniqueName(kind->Prefix) : name);
    } catch (...) {
        delete object;
        throw;
    }
    if (before) {
        const int at = m_holder->IndexOf(before);
        if (at >= 0)
            m_holder->Move(object, at);
    }
    return object;
}

TTDXNamedObject* TTDXObjectManager::ImportFromExercise(TTDXNamedObject* object)
{
    if (!object)
        return nullptr;
    const TTDXObjectKind* kind = TTDXObjectKinds::instance().findByType(std::type_index(typeid(*object)));
    if (!kind || kind->Prefix.isEmpty())
        return nullptr;
    TTDXNamedObject* copy = NewObject(kind->Element, UniqueName(object->Name() + QStringLiteral("_EX_")), nullptr);
    if (!copy)
        return nullptr;
    copy->Assign(object);
    copy->SourceName = object->Name();
    copy->Common = true;
    return copy;
}

namespace {
void splitReference(const QString& reference, QString& name, QString& prop)
{
    const qsizetype dot = reference.indexOf(u'.');
    if (dot >= 0) {
        name = reference.left(dot);
        prop = reference.mid(dot + 1);
    } else {
        name = reference;
        prop.clear();
    }
}
} // namespace

void TTDXObjectManager::GetValue(const QString& reference, bool raw, Value& value)
{
    QString name, prop;
    splitReference(reference, name, prop);
    TTDXNamedObject* object = m_holder->FindComponent(name);
    if (!object)
        throw Exception(QStringLiteral("Variable <%1> does not exist.").arg(name));
    CheckValuePassBudget();
    object->GetPropertyValue(prop, value);
    NoteRead(object);
    // A math variable's value is the server's text; as a value it is that text as markup.
    if (!raw)
        if (auto* variable = qobject_cast<TTDXVariable*>(object); variable && variable->VarType() == vtMath)
            if (TTDXProblem* problem = GetProblem())
                value = Value::fromText(problem->IntervalToMarkup(value.toText()));
}

void TTDXObjectManager::GetTextVariant(const QString& reference, Value& value)
{
    QString name, prop;
    splitReference(reference, name, prop);
    TTDXNamedObject* object = m_holder->FindComponent(name);
    if (!object)
        throw Exception(QStringLiteral("Variable <%1> does not exist.").arg(name));
    CheckValuePassBudget();
    object->GetPropertyTextVariant(prop, value);
    NoteRead(object);
}

void TTDXObjectManager::GetText(const QString& reference, QString& text)
{
    QString name, prop;
    splitReference(reference, name, prop);
    TTDXNamedObject* object = m_holder->FindComponent(name);
    if (!object)
        throw Exception(QStringLiteral("Variable <%1> does not exist.").arg(name));
    CheckValuePassBudget();
    object->GetPropertyText(prop, text);
    NoteRead(object);
}

void TTDXObjectManager::ChoiceChanged(TTDXNamedObject* choice, QWidget* control)
{
    if (TTDXProblem* problem = GetProblem(); problem && choice)
        problem->EditObject(choice->Name(), control);
}

// ---- groups ----

TTDXGroupInfo* TTDXObjectManager::FindGroup(const QString& name) const
{
    const auto it = m_groupsByName.find(name);
    return it == m_groupsByName.end() ? nullptr : it->second;
}

void TTDXObjectManager::AddGroup(std::unique_ptr<TTDXGroupInfo> group)
{
    // The first record of a name is the one found.
    m_groupsByName.emplace(group->GroupName, group.get());
    m_groups.push_back(std::move(group));
}

// ---- fan-outs ----

void TTDXObjectManager::ClearComputedValues()
{
    m_groups.clear();
    m_groupsByName.clear();
    for (int i = 0; i < ObjectCount(); ++i)
        GetObject(i)->ClearComputedValue();
}

void TTDXObjectManager::ResetValues()
{
    for (int i = 0; i < ObjectCount(); ++i)
        GetObject(i)->ResetValue();
}

void TTDXObjectManager::ResetFinishedAll()
{
    m_finished.clear();
    for (int i = 0; i < ObjectCount(); ++i)
        GetObject(i)->ResetFinished();
}

void TTDXObjectManager::AddMetaEntries()
{
    for (int i = 0; i < ObjectCount(); ++i)
        GetObject(i)->AddMetaEntries();
}

bool TTDXObjectManager::HasObjectOfElement(const QString& element) const
{
    const TTDXObjectKind* kind = TTDXObjectKinds::instance().findByElement(element);
    if (!kind || !kind->Create)
        return false;
    for (int i = 0; i < ObjectCount(); ++i) {
        TTDXNamedObject* object = GetObject(i);
        if (std::type_index(typeid(*object)) == kind->Type)
            return true;
    }
    return false;
}

void TTDXObjectManager::ClearArrayValues()
{
    const TTDXObjectKind* kind = TTDXObjectKinds::instance().findByElement(QStringLiteral("array"));
    if (!kind || !kind->Create)
        return;
    for (int i = 0; i < ObjectCount(); ++i) {
        TTDXNamedObject* object = GetObject(i);
        if (std::type_index(typeid(*object)) == kind->Type)
            object->ClearComputedValue();
    }
}

double TTDXObjectManager::GetTotalScore() const
{
    double total = 0;
    for (int i = 0; i < ObjectCount(); ++i)
        total += GetObject(i)->Score;
    return total;
}

bool TTDXObjectManager::HasEssay() const
{
    return HasObjectOfElement(QStringLiteral("essay"));
}

bool TTDXObjectManager::HasAccountingTable() const
{
    return HasObjectOfElement(QStringLiteral("acctable"));
}

// ---- review data ----

void TTDXObjectManager::WriteReviewData(TDomElement& root)
{
    for (int i = 0; i < ObjectCount(); ++i) {
        TTDXNamedObject* object = GetObject(i);
        try {
            std::unique_ptr<xml::XmlNode> data = object->WriteReviewData(root);
            if (data) {
                data->setAttribute(QStringLiteral("name"), object->Name());
                root.appendChild(std::move(data));
            }
        } catch (const std::exception&) {
            // an object that cannot write its data is left out
        }
    }
}

bool TTDXObjectManager::ReadReviewData(const TDomElement& root)
{
    bool whole = true;
    ClearComputedValues();
    for (const auto& childPtr : root.children()) {
        const xml::XmlNode* child = childPtr.get();
        if (!child->isElement())
            continue;
        const QString name = child->getAttribute(u"name");
        if (name.isEmpty())
            continue;
        TTDXProblem* problem = GetProblem();
        TTDXNamedObject* object = FindObject(name);
        if (!object) {
            whole = false;
            if (problem) {
                problem->ShowError(QStringLiteral("Review data of <%1> ignored: the problem has no such object.").arg(name));
                problem->LogBoundReached(
                    QStringLiteral("Review data of <%1> ignored: the problem has no such object; they are kept as they "
                                   "were saved.")
                        .arg(name));
            }
            continue;
        }
        // Data one object cannot take are reported; the other objects still read theirs.
        try {
            object->ReadReviewData(*child);
        } catch (const std::exception& e) {
            whole = false;
            if (problem) {
                problem->ShowError(QStringLiteral("Review data of <%1> ignored: %2").arg(name, exceptionText(e)));
                problem->LogBoundReached(
                    QStringLiteral("Review data of <%1> ignored (%2); they are kept as they were saved.")
                        .arg(name, exceptionText(e)));
            }
        }
    }
    return whole;
}

// ---- value pass ----

namespace {
// The floating-point environment of a value pass: rounding to nearest, no sticky flags
// left from before; the caller's environment comes back afterwards, also on an exception.
class FloatEnvironmentScope {
public:
    FloatEnvironmentScope()
    {
        std::fegetenv(&m_saved);
        std::feclearexcept(FE_ALL_EXCEPT);
        std::fesetround(FE_TONEAREST);
    }
    ~FloatEnvironmentScope() { std::fesetenv(&m_saved); }

private:
    std::fenv_t m_saved;
};

} // namespace

void TTDXObjectManager::NoteRead(const TTDXNamedObject* object)
{
    if (object->ValueByChance())
        NoteDependence();
}

namespace {
// The clock is read at every fourth check of the budget: reading it costs more than the work
// between two checks of most draws, and three checks more cannot take a run far beyond it.
constexpr unsigned BudgetClockEvery = 4;
thread_local unsigned t_budgetChecks = 0;
} // namespace

void TTDXObjectManager::CheckValuePassBudget()
{
    if (m_budgetError.isEmpty()) {
        if (!m_passDeadline || ++t_budgetChecks % BudgetClockEvery != 0
            || std::chrono::steady_clock::now() < *m_passDeadline)
            return;
        const QString name = !m_drawing.isEmpty() ? m_drawing : m_evaluating;
        m_budgetError = QStringLiteral("Variable <%1>: drawing the values took longer than the limit of %2 ms")
                            .arg(name, numtext::formatInt(ValuePassBudgetMs));
    }
    throw EBudgetExceeded(m_budgetError);
}

TTDXObjectManager::DrawingScope::DrawingScope(TTDXObjectManager* manager, const QString& name)
    : m_manager(manager),
      m_evaluations(manager ? [](void* m) { static_cast<TTDXObjectManager*>(m)->CheckValuePassBudget(); } : ExprWorkCheck::Function(),
                    manager)
{
    if (!m_manager)
        return;
    m_previous = m_manager->m_drawing;
    m_manager->m_drawing = name;
    if (!m_manager->m_passDeadline && m_previous.isEmpty() && m_manager->ValuePassBudgetMs > 0) {
        m_manager->m_passDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_manager->ValuePassBudgetMs);
        m_ownClock = true;
    }
}

TTDXObjectManager::DrawingScope::~DrawingScope()
{
    if (!m_manager)
        return;
    m_manager->m_drawing = m_previous;
    if (m_ownClock)
        m_manager->m_passDeadline.reset();
}

void TTDXObjectManager::EvaluateAll()
{
    FloatEnvironmentScope fpu;
    TTDXProblem* problem = GetProblem();
    // The clock runs for this generation only; an error of an earlier one out of time is
    // forgotten.
    m_budgetError.clear();
    if (ValuePassBudgetMs > 0)
        m_passDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ValuePassBudgetMs);
    m_inValuePass = true;
    struct ClockStop {
        TTDXObjectManager* m;
        ~ClockStop()
        {
            m->m_passDeadline.reset();
            m->m_evaluating.clear();
            m->m_inValuePass = false;
        }
    } clockStop{this};
    // Each mistake may be said once in this generation.
    if (problem)
        problem->StartMistakeGeneration();

    ClearComputedValues();
    int passes = 0;
    if (problem)
        problem->RecalcTries = 0;
    QStringList messages;
    const auto line = [](TTDXNamedObject* object, const QString& text) {
        return QStringLiteral("Error in variable <%1>: %2").arg(object->Name(), text);
    };
    // The lines that end a generation go to the error list and, each once, to the author: in
    // the load log (and the player's output after a load), as the document's bounds are told.
    const auto report = [&] {
        if (!problem)
            return;
        for (const QString& m : messages)
            problem->ShowError(m);
        for (const QString& m : messages)
            problem->LogMistake(m);
    };
    // A fatal error ends the generation with nothing on the error list and no values: they
    // are worked out again where they are used. The passes go on only for the author, to
    // learn what each other object says without that error, as it would in a document of
    // its own; then the pass count and the random sequence are as the fatal pass left them.
    int fatalPasses = 0; // the pass that met the fatal error; 0: none met
    QStringList fatalMessages;
    std::optional<std::mt19937_64> randomAtFatal;
    const auto endFatal = [&](const QStringList& others) {
        if (problem) {
            problem->RecalcTries = fatalPasses;
            for (const QString& m : fatalMessages + others)
                problem->LogMistake(m);
        }
        Random::instance().restorePosition(*randomAtFatal);
        m_budgetError.clear();
        ClearComputedValues();
    };
    QStringList othersBefore; // the other objects' lines of the last whole pass after a fatal one
    for (;;) {
        messages.clear();
        QStringList fatalNow;
        QStringList others;
        // An error that no other draw can change fails every further pass alike.
        bool settled = false;
        bool othersSettled = false;
        for (int i = 0; i < ObjectCount(); ++i) {
            TTDXNamedObject* object = GetObject(i);
            m_evaluating = object->Name();
            bool failed = true;
            bool fatal = false;
            try {
                object->Evaluate();
                failed = false;
            } catch (const TTDXConstraintFatalException& e) {
                fatal = true;
                messages << line(object, e.message());
                fatalNow << messages.back();
            } catch (const std::exception& e) {
                messages << line(object, exceptionText(e));
                others << messages.back();
            }
            if (!m_budgetError.isEmpty()) {
                if (fatalPasses > 0) {
                    // Out of time while learning the other lines: what the last whole pass
                    // said stands.
                    endFatal(othersBefore);
                    return;
                }
                // Out of time: this pass's lines so far are the result, and the author hears
                // of the bound too.
                const QString bound = line(object, m_budgetError);
                if (!failed)
                    messages << bound;
                if (problem)
                    problem->RecalcTries = passes + 1;
                report();
                if (problem)
                    problem->LogMistake(bound);
                return;
            }
            if (failed && object->FailureIsSettled()) {
                settled = true;
                othersSettled = othersSettled || !fatal;
            }
        }
        ++passes;
        if (fatalPasses > 0) {
            othersBefore = others;
            if (others.isEmpty() || othersSettled || passes >= MaxValuePasses) {
                endFatal(others);
                return;
            }
            ClearComputedValues();
            continue;
        }
        if (problem)
            problem->RecalcTries = passes;
        if (messages.isEmpty())
            return;
        if (passes < MaxValuePasses && (!fatalNow.isEmpty() || !settled)) {
            messages.clear();
            if (!fatalNow.isEmpty()) {
                fatalPasses = passes;
                fatalMessages = fatalNow;
                randomAtFatal = Random::instance().position();
                othersBefore = others;
                if (others.isEmpty() || othersSettled) {
                    endFatal(others);
                    return;
                }
            }
            ClearComputedValues();
            continue;
        }
        report();
        return;
    }
}

TTDXObjectManager::FreeingControls::FreeingControls(TTDXObjectManager* manager) : m_manager(manager)
{
    if (m_manager)
        ++m_manager->m_freeing;
}

TTDXObjectManager::FreeingControls::~FreeingControls()
{
    if (!m_manager || --m_manager->m_freeing > 0 || !m_manager->m_freed)
        return;
    m_manager->m_freed = false;
    // Every control freed meanwhile is gone by now: its record holds none.
    m_manager->ControlRemoved(nullptr);
}

void TTDXObjectManager::ControlRemoved(QObject* control)
{
    if (m_freeing > 0) {
        // Swept when the last FreeingControls ends; the index forgets the control now.
        m_freed = true;
        m_controlIndexValid = false;
        return;
    }
    // A record whose control waits to be made stays.
    const auto gone = [control](const std::unique_ptr<TTDXControlInfo>& info) {
        return (info->Control.isNull() && !info->Awaited) || (control && info->Control.data() == control);
    };
    m_controls.erase(std::remove_if(m_controls.begin(), m_controls.end(), gone), m_controls.end());
    m_controlIndexValid = false;
    if (!m_finished.empty())
        m_finished.erase(std::remove_if(m_finished.begin(), m_finished.end(), gone), m_finished.end());
}

} // namespace rir
