// The component base: ownership, notifications, free notifications, registry and cloning.
#include "graph/Component.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

using namespace rir;

namespace {

// Logs every notification it hears as "<receiver> <op> <subject>".
class Probe : public Component {
public:
    explicit Probe(QString n = {}, QStringList* log = nullptr) : m_log(log) { setName(n); }
    QString className() const override { return QStringLiteral("TProbe"); }

    double weight = 0;
    void writeProperties(PropertyStream& out) const override
    {
        Component::writeProperties(out);
        out.write(QStringLiteral("Weight"), weight);
    }
    void readProperties(const PropertyStream& in) override
    {
        Component::readProperties(in);
        weight = in.read(QStringLiteral("Weight")).toDouble();
        if (weight < 0)
            throw Exception(QStringLiteral("Invalid property value"));
    }
    // Asks what it is while being told; works only while the subject is whole.
    QString lastClass;

protected:
    void notification(Component* c, TOperation op) override
    {
        if (m_log)
            m_log->append(name() + (op == opInsert ? QStringLiteral(" insert ") : QStringLiteral(" remove ")) + c->name());
        lastClass = c->className();
        Component::notification(c, op);
    }

private:
    QStringList* m_log;
};

class Unregistered : public Component {
public:
    QString className() const override { return QStringLiteral("TUnregistered"); }
};

} // namespace

TEST(Component, OwnerFreesWhatItOwnsAndHearsInsertAndRemove)
{
    QStringList log;
    auto* owner = new Probe(QStringLiteral("graph"), &log);
    Probe* a = Component::create<Probe>(owner, QStringLiteral("a"), &log);
    Probe* b = Component::create<Probe>(owner, QStringLiteral("b"), &log);
    EXPECT_EQ(owner->componentCount(), 2);
    EXPECT_EQ(a->owner(), owner);
    // The owner hears each insertion and passes it on to what it already owns.
    EXPECT_EQ(log, (QStringList{"graph insert a", "graph insert b", "a insert b"}));

    log.clear();
    Component::free(a);
    EXPECT_EQ(log, (QStringList{"graph remove a", "b remove a"}));
    EXPECT_EQ(owner->lastClass, QStringLiteral("TProbe"));
    EXPECT_EQ(owner->componentCount(), 1);

    // Moving b to another owner, then freeing the first owner, leaves b alive.
    auto other = std::make_unique<Probe>(QStringLiteral("other"));
    ChangeComponentOwner(b, other.get());
    EXPECT_EQ(b->owner(), other.get());
    EXPECT_EQ(owner->componentCount(), 0);
    Component::free(owner);
    EXPECT_EQ(other->component(0), b);
    EXPECT_THROW(other->component(1), EListError);

    // Taken out of its owner, a component belongs to the caller.
    ChangeComponentOwner(b, nullptr);
    EXPECT_EQ(other->componentCount(), 0);
    std::unique_ptr<Component> owned(b);
}

TEST(Component, FreeNotificationWorksBothWays)
{
    QStringList log;
    auto watcher = std::make_unique<Probe>(QStringLiteral("watcher"), &log);
    auto* target = new Probe(QStringLiteral("target"), &log);
    watcher->freeNotification(target);
    Component::free(target);
    EXPECT_EQ(log, QStringList{"watcher remove target"});
    EXPECT_EQ(watcher->lastClass, QStringLiteral("TProbe"));

    // Either side freed first tells the other; a removed request tells nobody.
    log.clear();
    auto* t2 = new Probe(QStringLiteral("t2"), &log);
    t2->freeNotification(watcher.get());
    watcher.reset();
    EXPECT_EQ(log, QStringList{"t2 remove watcher"});
    log.clear();
    auto w3 = std::make_unique<Probe>(QStringLiteral("w3"), &log);
    w3->freeNotification(t2);
    w3->removeFreeNotification(t2);
    Component::free(t2);
    EXPECT_TRUE(log.isEmpty());
}

TEST(Component, CloneThroughTheRegistry)
{
    RegisterClass<Probe>();
    Probe source(QStringLiteral("p1"));
    source.setTag(-1);
    source.weight = 2.5;
    auto owner = std::make_unique<Probe>();
    ChangeComponentOwner(&source, owner.get());

    std::unique_ptr<Component> copy = CloneComponent(source);
    auto* probe = dynamic_cast<Probe*>(copy.get());
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->name(), QStringLiteral("p1"));
    EXPECT_EQ(probe->tag(), -1);
    EXPECT_EQ(probe->weight, 2.5);
    EXPECT_EQ(probe->owner(), nullptr);
    ChangeComponentOwner(&source, nullptr);

    EXPECT_NE(dynamic_cast<Probe*>(CreateComponentByClassName(QStringLiteral("tprobe")).get()), nullptr);

    Unregistered u;
    try {
        CloneComponent(u);
        FAIL();
    } catch (const EClassNotFound& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Class TUnregistered not found"));
    }
    // Errors while reading the properties propagate.
    Probe bad;
    bad.weight = -1;
    EXPECT_THROW(CloneComponent(bad), Exception);
}
