// Detour links: the picture button in a step's text asks for the detour of that step, and
// it vanishes when printing and once its step is done.
#include "DisplayTestSupport.h"
#include "VariableTestSupport.h"

#include "problem/RIRDetourLink.h"

#include <QTest>
#include <QToolButton>

using namespace rir;
using namespace rirtest;

namespace {

struct DetourProblem : Shown {
    explicit DetourProblem(bool printing = false)
    {
        load(problemDoc({{QStringLiteral("w"), step(QStringLiteral("s"), QStringLiteral("<text>Answer </text><control br=\"0\">D1</control>"))}},
                        {QStringLiteral("w")}, {QStringLiteral("s")}, QStringLiteral(R"(<detourlink name="D1" points="1"/>)")));
        p.Printing = printing;
        display();
    }
    TTDXDetourLinkControl* control() const
    {
        for (int i = 0; i < p.ObjectManager()->ControlCount(); ++i)
            if (auto* c = qobject_cast<TTDXDetourLinkControl*>(p.ObjectManager()->GetControlInfo(i)->Control.data()))
                return c;
        return nullptr;
    }
};

} // namespace

TEST(DetourLinks, ReadAndWriteOnlyTheCommonAttributes)
{
    auto doc = parseXml(QStringLiteral(R"(<detourlink name="D1" points="2" step="x"/>)"));
    TTDXDetourLink link(nullptr);
    link.ReadXML(*doc->documentElement());
    EXPECT_EQ(written(&link), QStringLiteral(R"(<detourlink points="2"/>)"));
}

TEST(DetourLinks, ClickAsksForTheDetourOfTheStepHoldingTheLink)
{
    DetourProblem s;
    TTDXDetourLinkControl* control = s.control();
    ASSERT_TRUE(control);
    EXPECT_EQ(control->size(), QSize(69, 25));
    EXPECT_EQ(control->toolTip(), QStringLiteral("Click here to get more detailed help on answering this."));
    EXPECT_EQ(control->cursor().shape(), Qt::PointingHandCursor);
    QStringList requested;
    s.p.OnDetourRequest = [&](TTDXProblem*, const QString& step) { requested << step; };
    QTest::mouseClick(control, Qt::LeftButton);
    EXPECT_EQ(requested, QStringList{QStringLiteral("s")});

    // A control the object manager no longer knows asks for nothing.
    s.p.ObjectManager()->RemoveControl(control);
    QTest::mouseClick(control, Qt::LeftButton);
    EXPECT_EQ(requested.size(), 1);
}

TEST(DetourLinks, HiddenWhenPrintingAndOnceTheStepIsDone)
{
    {
        DetourProblem printed(true);
        ASSERT_TRUE(printed.control());
        EXPECT_EQ(printed.control()->size(), QSize(0, 0));
    }
    DetourProblem s;
    TTDXDetourLinkControl* control = s.control();
    ASSERT_TRUE(control);
    EXPECT_FALSE(control->isHidden());
    TTDXControlInfo* info = s.p.ObjectManager()->FindControlInfo(control);
    ASSERT_TRUE(info);
    info->NamedObject->FinishControl(*info);
    EXPECT_EQ(control->size(), QSize(0, 0));
    EXPECT_TRUE(control->isHidden());
}
