// The problem's element-name dictionary and the rename fan-out.
#include <gtest/gtest.h>

#include "ProblemTestSupport.h"
#include "problem/RIRController.h"
#include "problem/RIRDetour.h"
#include "problem/RIRWindowManager.h"

using namespace rir;
using rirtest::loadText;

namespace {
const char* const kDoc = R"(<rir><meta name="problemtype" value="guided"/>
<windows><window name="w1">
  <step name="s1"><msgwrong><display step="S2"/><display step="s2"/></msgwrong><detour><step name="s2"/></detour></step>
  <step name="s2"/>
  <step name="s3"/>
</window></windows>
<controller><display step="s1"/><display step="s3"/></controller></rir>)";
}

TEST(ElementNames, LookupIgnoresCaseAndKnowsSteps)
{
    TTDXProblem p;
    loadText(p, QString::fromUtf8(kDoc));
    ASSERT_NE(p.FindElement(QStringLiteral("W1")), nullptr);
    EXPECT_EQ(p.FindStep(QStringLiteral("w1")), nullptr); // a window, not a step
    ASSERT_NE(p.FindStep(QStringLiteral("S1")), nullptr);
    EXPECT_EQ(p.FindStep(QStringLiteral("nope")), nullptr);
    EXPECT_EQ(p.FindStep(QString()), nullptr);
    EXPECT_EQ(p.ElementNameCount(), 4);
}

TEST(ElementNames, CaseOnlyRenameAndDuplicateName)
{
    TTDXProblem p;
    loadText(p, QString::fromUtf8(kDoc));
    TTDXStep* s1 = p.FindStep(QStringLiteral("s1"));
    TTDXStep* s2 = p.FindStep(QStringLiteral("s2"));
    ASSERT_TRUE(s1 && s2);

    s2->SetName(QStringLiteral("S2"));
    EXPECT_EQ(s2->Name(), QStringLiteral("S2"));
    EXPECT_EQ(p.FindStep(QStringLiteral("s2")), s2);
    // No fan-out for a change of letter case: the message entries keep their spelling.
    EXPECT_EQ(s1->GetWrongMessage(0)->Steps, (QStringList{QStringLiteral("S2"), QStringLiteral("s2")}));

    try {
        s2->SetName(QStringLiteral("S3"));
        FAIL() << "duplicate accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Element with name S3 already exists."));
    }
    EXPECT_EQ(s2->Name(), QStringLiteral("S2"));
    EXPECT_EQ(p.FindStep(QStringLiteral("s2")), s2);
}

TEST(ElementNames, RenameFansOutToMessagesDetoursAndActions)
{
    TTDXProblem p;
    loadText(p, QString::fromUtf8(kDoc));
    TTDXStep* s1 = p.FindStep(QStringLiteral("s1"));
    TTDXStep* s2 = p.FindStep(QStringLiteral("s2"));
    TTDXStep* s3 = p.FindStep(QStringLiteral("s3"));
    s2->SetName(QStringLiteral("d"));
    EXPECT_EQ(p.FindStep(QStringLiteral("s2")), nullptr);
    EXPECT_EQ(p.FindStep(QStringLiteral("D")), s2);
    EXPECT_EQ(s1->GetWrongMessage(0)->Steps, (QStringList{QStringLiteral("d"), QStringLiteral("d")}));
    EXPECT_EQ(s1->GetDetour()->GetStep(0)->StepName, QStringLiteral("d"));

    s3->SetName(QStringLiteral("last"));
    QStringList names;
    p.Controller()->GetStepNames(names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("s1"), QStringLiteral("last")}));
}

TEST(ElementNames, FirstNamingEntersWithoutFanOut)
{
    TTDXProblem p;
    TTDXWindow* w = p.WindowManager()->AddWindow();
    auto* action = new TTDXDisplayAction(p.Controller());
    action->StepName = QString();
    p.Controller()->AddAction(std::unique_ptr<TTDXAction>(action));
    w->SetName(QStringLiteral("fresh"));
    EXPECT_EQ(p.FindElement(QStringLiteral("FRESH")), w);
    EXPECT_TRUE(action->StepName.isEmpty()); // an empty old name renames nothing
}

TEST(ElementNames, DeletedStepLeavesDictionaryAndDetours)
{
    TTDXProblem p;
    loadText(p, QString::fromUtf8(kDoc));
    TTDXStep* s1 = p.FindStep(QStringLiteral("s1"));
    s1->GetDetour()->AddStep(QStringLiteral("S2"));
    ASSERT_EQ(s1->GetDetour()->StepCount(), 2);
    p.WindowManager()->DeleteStep(p.FindStep(QStringLiteral("s2")));
    EXPECT_EQ(p.FindElement(QStringLiteral("s2")), nullptr);
    // only the first entry of that name goes
    ASSERT_EQ(s1->GetDetour()->StepCount(), 1);
    EXPECT_EQ(s1->GetDetour()->GetStep(0)->StepName, QStringLiteral("S2"));
    EXPECT_EQ(p.WindowManager()->GetWindow(0)->StepCount(), 2);
}
