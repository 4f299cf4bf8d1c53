/*
 * Keeps an ownership tree in which each component owns its children and frees them when it is
 * released. Components can also register with each other for free notifications, which go both
 * ways. Children for which hearsTree() is true also receive their owner's insert and remove
 * notifications. A class registry creates components by name, and cloning writes a component's
 * properties into a stream and reads them into a new instance.
 */
#include "graph/Component.h"

#include "graph/KvObjectList.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

namespace rir {

const QVariant* PropertyStream::find(const QString& name) const
{
    for (const auto& [n, v] : m_values)
        if (n == name)
            return &v;
    return nullptr;
}

namespace {

// Searched from the end: what is taken out is most often what was put in last (a chart
// freeing its bars from the last).
void eraseOne(std::vector<Component*>& list, Component* c)
{
    const auto it = std::find(list.rbegin(), list.rend(), c);
    if (it != list.rend())
        list.erase(std::next(it).base());
}

} // namespace

Component::~Component()
{
    // releaseAll runs only once, so a component already released by free does no work here.
    releaseAll();
}

void Component::free(Component* c)
{
    if (!c)
        return;
    // Releasing first lets notifications and child freeing run while the object is still whole,
    // before its destructor starts.
    c->releaseAll();
    delete c;
}

void Component::releaseAll()
{
    if (m_released)
        return;
    m_released = true;
    m_destroying = true;
    // Everyone who asked hears about it while this object is still whole.
    const std::vector<Component*> notifies = std::exchange(m_freeNotifies, {});
    for (Component* f : notifies) {
        // The reverse link is removed first, so the receiver's own list no longer points at this
        // object when it hears of the removal.
        eraseOne(f->m_freeNotifies, this);
        f->notification(this, opRemove);
    }
    while (!m_components.empty()) {
        Component* c = m_components.back();
        m_components.pop_back();
        // Children usually sit at the end of both lists in the same order, so the last entry is
        // checked before a search.
        if (!m_hearing.empty() && m_hearing.back() == c)
            m_hearing.pop_back();
        else if (c->hearsTree())
            eraseOne(m_hearing, c);
        // The owner is cleared first, so the child's releaseAll does not call removeComponent on
        // this object while it is emptying its list.
        c->m_owner = nullptr;
        free(c);
    }
    if (m_owner)
        m_owner->removeComponent(this);
}

Component* Component::component(int index) const
{
    if (index < 0 || index >= componentCount())
        RaiseListIndexError(index);
    return m_components[std::size_t(index)];
}

void Component::insertComponent(Component* c)
{
    // Null, self and an existing child are ignored. A component with another owner is moved, being
    // removed from that owner first.
    if (!c || c == this || c->m_owner == this)
        return;
    if (c->m_owner)
        c->m_owner->removeComponent(c);
    m_components.push_back(c);
    if (c->hearsTree())
        m_hearing.push_back(c);
    c->m_owner = this;
    notification(c, opInsert);
}

void Component::removeComponent(Component* c)
{
    if (!c || c->m_owner != this)
        return;
    // Listeners are told before the child leaves the lists, so they still see it in the tree while
    // they handle the removal.
    notification(c, opRemove);
    eraseOne(m_components, c);
    if (c->hearsTree())
        eraseOne(m_hearing, c);
    c->m_owner = nullptr;
}

void Component::freeNotification(Component* c)
{
    if (!c || c == this)
        return;
    // Each side is added to the other's list only once, so registering twice leaves a single link
    // each way.
    if (std::find(m_freeNotifies.begin(), m_freeNotifies.end(), c) == m_freeNotifies.end())
        m_freeNotifies.push_back(c);
    if (std::find(c->m_freeNotifies.begin(), c->m_freeNotifies.end(), this) == c->m_freeNotifies.end())
        c->m_freeNotifies.push_back(this);
}

void Component::removeFreeNotification(Component* c)
{
    if (!c)
        return;
    eraseOne(m_freeNotifies, c);
    eraseOne(c->m_freeNotifies, this);
}

void Component::notification(Component* c, TOperation op)
{
    // A component that is going away is also dropped from this object's free-notification links.
    if (op == opRemove)
        removeFreeNotification(c);
    // Receivers may free components while this runs: walk by index from the end and re-check.
    for (int i = int(m_hearing.size()) - 1; i >= 0; --i) {
        // A receiver may have shortened the list, so an index past the end is skipped rather than
        // read.
        if (i >= int(m_hearing.size()))
            continue;
        Component* child = m_hearing[std::size_t(i)];
        if (child != c)
            child->notification(c, op);
    }
}

void Component::writeProperties(PropertyStream& out) const
{
    out.write(QStringLiteral("Name"), m_name);
    out.write(QStringLiteral("Tag"), m_tag);
}

void Component::readProperties(const PropertyStream& in)
{
    // A missing name or tag keeps the current value, because that value is passed as the default.
    m_name = in.read(QStringLiteral("Name"), m_name).toString();
    m_tag = in.read(QStringLiteral("Tag"), m_tag).toInt();
}

void ChangeComponentOwner(Component* c, Component* newOwner)
{
    if (!c)
        return;
    if (newOwner) {
        newOwner->insertComponent(c);
    } else if (c->owner()) {
        c->owner()->removeComponent(c);
    }
}

// ---- class registry ----

namespace {

std::unordered_map<QString, ComponentFactory, ascii::Hash, ascii::Equal>& registry()
{
    static std::unordered_map<QString, ComponentFactory, ascii::Hash, ascii::Equal> classes;
    return classes;
}

} // namespace

void RegisterComponentClass(const QString& className, ComponentFactory factory)
{
    // Registering a name again replaces the earlier factory.
    registry()[className] = std::move(factory);
}

std::unique_ptr<Component> CreateComponentByClassName(const QString& className)
{
    const auto it = registry().find(className);
    // An unknown name, or one registered with an empty factory, throws EClassNotFound.
    if (it == registry().end() || !it->second)
        throw EClassNotFound(QStringLiteral("Class %1 not found").arg(className));
    return it->second();
}

std::unique_ptr<Component> CloneComponent(const Component& source)
{
    PropertyStream stream;
    source.writeProperties(stream);
    // Only what writeProperties writes carries over. Owner, children and notification links are
    // not copied.
    std::unique_ptr<Component> copy = CreateComponentByClassName(source.className());
    copy->readProperties(stream);
    return copy;
}

} // namespace rir
