// The small component model of the graph parts: an owner that frees what it owns, insert and
// remove notifications that reach the owner and everything it owns, free notifications
// between any two components, a class registry by name, and cloning through a property
// stream (write the properties, create the registered class, read them back).
//
// A component is freed with Component::free (or by its owner): the notifications go out while
// the object is still whole, so receivers may still ask it what it is.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace rir {

class Component;

enum TOperation { opInsert, opRemove };

// Named values written by a component and read back by its clone, in writing order.
class PropertyStream {
public:
    void write(const QString& name, const QVariant& value) { m_values.emplace_back(name, value); }
    bool has(const QString& name) const { return find(name) != nullptr; }
    // The value written under name, or def when none was.
    QVariant read(const QString& name, const QVariant& def = {}) const
    {
        const QVariant* v = find(name);
        return v ? *v : def;
    }
    const std::vector<std::pair<QString, QVariant>>& values() const { return m_values; }

private:
    const QVariant* find(const QString& name) const;
    std::vector<std::pair<QString, QVariant>> m_values;
};

class Component {
public:
    Component() = default;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // Creates a component of class T owned by owner (inserted once fully constructed); without
    // an owner the caller owns it.
    template <class T, class... Args>
    static T* create(Component* owner, Args&&... args)
    {
        auto obj = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = obj.get();
        if (owner) {
            owner->insertComponent(raw);
            obj.release();
            return raw;
        }
        return obj.release();
    }
    // Sends the removal notifications, frees the owned components and deletes c.
    static void free(Component* c);

    virtual QString className() const { return QStringLiteral("TComponent"); }
    // Whether the insertions into and removals from its owner's tree reach this component. A
    // component that minds none of them and owns nothing (a bar of a chart, among thousands)
    // answers false, so that adding one to a tree does not tell all the others. The answer is
    // the class's: it never changes.
    virtual bool hearsTree() const { return true; }

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    Component* owner() const { return m_owner; }
    int componentCount() const { return int(m_components.size()); }
    Component* component(int index) const;
    const std::vector<Component*>& components() const { return m_components; }

    // Takes ownership of c (removing it from its former owner) and sends opInsert.
    void insertComponent(Component* c);
    // Sends opRemove and gives up ownership of c; the caller owns it afterwards.
    void removeComponent(Component* c);

    // c asks to hear (opRemove) when this component is freed, and this one when c is.
    void freeNotification(Component* c);
    void removeFreeNotification(Component* c);

    // Property streaming of clones: a class writes and reads its own values and calls its base.
    virtual void writeProperties(PropertyStream& out) const;
    virtual void readProperties(const PropertyStream& in);

protected:
    // Told about insertions into and removals from the owner's tree, and about freed
    // components this one asked to hear about. The default passes it on to the owned
    // components; overrides call it.
    virtual void notification(Component* c, TOperation op);
    bool destroying() const { return m_destroying; }

private:
    void releaseAll();

    QString m_name;
    int m_tag = 0;
    Component* m_owner = nullptr;
    std::vector<Component*> m_components;
    std::vector<Component*> m_hearing;   // the owned components that hear the tree, in order
    std::vector<Component*> m_freeNotifies;
    bool m_destroying = false;
    bool m_released = false;
};

// Moves c to a new owner (none when newOwner is null; the caller then owns c).
void ChangeComponentOwner(Component* c, Component* newOwner);

// ---- class registry ----
using ComponentFactory = std::function<std::unique_ptr<Component>()>;
void RegisterComponentClass(const QString& className, ComponentFactory factory);
template <class T>
void RegisterClass()
{
    RegisterComponentClass(T().className(), [] { return std::make_unique<T>(); });
}
// A new component of the registered class (ASCII case-insensitive), or EClassNotFound
// ("Class TFoo not found").
std::unique_ptr<Component> CreateComponentByClassName(const QString& className);

// A copy of source without owner: its properties written, a new component of its registered
// class created and the properties read into it. Errors of either side propagate.
std::unique_ptr<Component> CloneComponent(const Component& source);

} // namespace rir
