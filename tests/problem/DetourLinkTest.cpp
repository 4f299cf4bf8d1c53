// Detour links: the picture button in a step's text asks for the detour of that step, and
// it vanishes when printing and once its step is done.
#include "DisplayTestSupport.h"
#include "VariableTestSupport.h"

#include "problem/RIRDetourLink.h"
#include "problem/RIRStep.h"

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

TEST(DetourLinks, TheDetourRunsAndTheStepsGoOnAfterIt)
{
    Shown s;
    s.load(problemDoc({{QStringLiteral("w"),
                        step(QStringLiteral("a"), QStringLiteral("<text>before</text>"))
                            + QStringLiteral("<step name=\"b\"><rvxml><document><text>hard</text><control>g</control>"
                                             "<control br=\"0\">D1</control></document></rvxml>"
                                             "<detour><step name=\"d1\"/></detour></step>")
                            + step(QStringLiteral("d1"), QStringLiteral("<text>easy</text><control>f</control>"))
                            + step(QStringLiteral("c"), QStringLiteral("<text>after</text>"))}},
                      {QStringLiteral("w")}, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                      QStringLiteral(R"(<field name="f"/><field name="g"/><detourlink name="D1"/>)"), QStringLiteral("topbottom"),
                      QStringLiteral(R"(<meta name="problemtype" value="guided"/>)")));
    s.display();
    ASSERT_EQ(s.p.CurrentStep()->Name(), QStringLiteral("b"));
    // The host starts the detour once the click has been handled.
    s.p.OnDetourRequest = [&](TTDXProblem* p, const QString& step) {
        QMetaObject::invokeMethod(&s.panel, [p, step] { p->StartDetour(step); }, Qt::QueuedConnection);
    };
    TTDXDetourLinkControl* link = s.panel.findChild<TTDXDetourLinkControl*>();
    ASSERT_TRUE(link);
    QTest::mouseClick(link, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.p.CurrentStep()->Name(), QStringLiteral("d1"));
    EXPECT_TRUE(s.p.FindStep(QStringLiteral("b"))->DetourTaken);
    s.p.NextStep();
    EXPECT_EQ(s.p.CurrentStep()->Name(), QStringLiteral("c"));
    EXPECT_TRUE(s.text(0).contains(QStringLiteral("after")));
}
