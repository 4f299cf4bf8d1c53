// The control's code on the stack: every event for an object inside a watched control is
// delivered inside the code of the control it lies in (the innermost watched one), whatever
// its depth, and no other event is.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <memory>
#include <vector>

#include "common/TestSupport.h"
#include "platform/Exception.h"
#include "platform/ui/ControlCode.h"

using namespace rir::ui;

namespace {

// What a receiver finds on the stack when an event reaches it.
struct Seen {
    const QObject* innermost = nullptr;
    std::vector<int> depths; // of the watched controls, in the order given
    bool spontaneous = false;
};

class Receiver : public QWidget {
public:
    using QWidget::QWidget;
    std::vector<const QObject*> controls;
    std::vector<Seen> seen;
    std::vector<Seen> paints;
    std::function<void()> onEvent;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            paints.push_back({ControlCode::innermostControl(), {}, e->spontaneous()});
        if (e->type() != QEvent::User)
            return QWidget::event(e);
        Seen s{ControlCode::innermostControl(), {}, e->spontaneous()};
        for (const QObject* c : controls)
            s.depths.push_back(ControlCode::depth(c));
        seen.push_back(s);
        if (onEvent)
            std::exchange(onEvent, nullptr)();
        return true;
    }
};

Seen sendTo(Receiver& r)
{
    QEvent e(QEvent::User);
    QCoreApplication::sendEvent(&r, &e);
    return r.seen.empty() ? Seen{} : r.seen.back();
}

} // namespace

TEST(ControlCode, EventsInsideAWatchedControlRunInsideItsCode)
{
    // Two controls, one holding a third control's widgets deep down, and a widget of neither.
    auto outer = std::make_unique<Receiver>();
    auto other = std::make_unique<Receiver>();
    auto outside = std::make_unique<Receiver>();
    auto* child = new Receiver(outer.get());
    auto* inner = new Receiver(new QWidget(new QWidget(child)));
    auto* deep = new Receiver(new QWidget(new QWidget(inner)));
    auto* ofOther = new Receiver(other.get());
    for (Receiver* r : {outer.get(), other.get(), outside.get(), child, inner, deep, ofOther})
        r->controls = {outer.get(), other.get(), inner};
    // One control watched (as a page with one control has it), then all three.
    ControlCode::watchEvents(outer.get());
    EXPECT_EQ(sendTo(*deep).innermost, outer.get());
    EXPECT_EQ(sendTo(*ofOther).innermost, nullptr);
    ControlCode::watchEvents(other.get());
    ControlCode::watchEvents(inner);

    struct Row {
        const char* what;
        Receiver* receiver;
        const QObject* innermost;
        std::vector<int> depths;
    };
    const Row rows[] = {
        {"the control itself", outer.get(), outer.get(), {1, 0, 0}},
        {"a child of it", child, outer.get(), {1, 0, 0}},
        {"the control inside it", inner, inner, {0, 0, 1}},
        {"deep inside the inner control", deep, inner, {0, 0, 1}},
        {"a child of the other control", ofOther, other.get(), {0, 1, 0}},
        {"a widget of neither", outside.get(), nullptr, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Seen s = sendTo(*row.receiver);
        EXPECT_EQ(s.innermost, row.innermost);
        EXPECT_EQ(s.depths, row.depths);
    }
    EXPECT_EQ(ControlCode::innermostControl(), nullptr) << "nothing stays on the stack";

    // An event sent from inside one adds its frame to what is there; a window-system event (a
    // paint) keeps its mark.
    child->onEvent = [&] { sendTo(*ofOther); };
    sendTo(*child);
    EXPECT_EQ(ofOther->seen.back().innermost, other.get());
    EXPECT_EQ(ofOther->seen.back().depths, (std::vector<int>{1, 1, 0}));
    child->onEvent = [&] { sendTo(*child); };
    sendTo(*child);
    EXPECT_EQ(child->seen.back().depths, (std::vector<int>{2, 0, 0}));
    outer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(outer.get()));
    deep->paints.clear();
    deep->repaint();
    ASSERT_EQ(deep->paints.size(), 1u);
    EXPECT_TRUE(deep->paints.back().spontaneous);
    EXPECT_EQ(deep->paints.back().innermost, inner);

    // A widget moved into a control is inside it from then on, and out of it again when moved
    // out; a control gone watches nothing more.
    outside->setParent(other.get());
    EXPECT_EQ(sendTo(*outside).innermost, other.get());
    outside->setParent(nullptr);
    EXPECT_EQ(sendTo(*outside).innermost, nullptr);
    deep->setParent(outside.get());
    EXPECT_EQ(sendTo(*deep).innermost, nullptr);
    other.reset();
    outer.reset();
    deep->setParent(nullptr);
    deep->controls.clear();
    EXPECT_EQ(sendTo(*deep).innermost, nullptr);
    delete deep;
}

// A failure of the control's work that no door of its own caught ends where the control's
// events come in: it is named once, and the next event reaches the control as any other.
TEST(ControlCode, AFailureNoDoorCaughtEndsWhereTheControlsEventsComeIn)
{
    auto control = std::make_unique<Receiver>();
    auto* child = new Receiver(control.get());
    child->controls = {control.get()};
    ControlCode::watchEvents(control.get());
    rirtest::LogCapture log;
    child->onEvent = [] { throw rir::Exception(QStringLiteral("no door caught this")); };
    EXPECT_NO_THROW(sendTo(*child));
    EXPECT_EQ(log.captured.filter(QStringLiteral("no door caught this")).size(), 1)
        << log.captured.join(u'\n').toStdString();
    EXPECT_EQ(sendTo(*child).innermost, control.get());
    EXPECT_EQ(child->seen.size(), 2u);
}
