// The sample problem of examples/ displayed offscreen as a student sees it: its values drawn,
// its two frames laid out and its three steps shown. A picture of the display is saved next
// to the test program (sample-problem.png) for a person to look at.
#include <gtest/gtest.h>

#include "platform/richview/CustomRichView.h"
#include "platform/ui/ScriptedUiService.h"
#include "problem/RIRLayoutManager.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRVariable.h"
#include "problem/TDXFramePanel.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

using namespace rir;

namespace {

QString samplePath()
{
    return QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml");
}

int intValue(TTDXProblem& p, const QString& name)
{
    QString text;
    p.FindObject(name)->GetPropertyText(QString(), text);
    return text.toInt();
}

} // namespace

TEST(SampleProblem, DisplaysItsValuesFramesAndSteps)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    QWidget panel;
    panel.resize(640, 480);
    panel.setStyleSheet(QStringLiteral("background: white;"));
    panel.show();

    TTDXProblem p;
    p.LoadFromFile(samplePath());
    EXPECT_TRUE(p.Log().isEmpty()) << p.Log().join(u'\n').toStdString();
    p.Display(&panel);
    // Steps that wait for answers stop the display; the student goes on until all are shown.
    for (int i = 0; i < 5 && p.State() != psComplete; ++i)
        p.NextStep();
    EXPECT_EQ(p.State(), psComplete);
    EXPECT_TRUE(boxes.messages().empty());

    // Both variables were drawn within their limits.
    const int len = intValue(p, QStringLiteral("len"));
    const int wid = intValue(p, QStringLiteral("wid"));
    EXPECT_GE(len, 6);
    EXPECT_LE(len, 15);
    EXPECT_GE(wid, 3);
    EXPECT_LT(wid, len);

    // Two frames, the statement above the questions, each holding its steps' text.
    TTDXLayoutManager* layout = p.LayoutManager();
    ASSERT_EQ(layout->FrameCount(), 2);
    TTDXFramePanel* top = layout->GetFrame(0)->Panel();
    TTDXFramePanel* bottom = layout->GetFrame(1)->Panel();
    ASSERT_TRUE(top && bottom);
    EXPECT_EQ(top->geometry().top(), 0);
    EXPECT_EQ(bottom->geometry().top(), top->geometry().bottom() + 11);
    const QString statement = top->View()->RVData().plainText();
    EXPECT_TRUE(statement.contains(QStringLiteral("A rectangular garden"))) << statement.toStdString();
    const QString questions = bottom->View()->RVData().plainText();
    EXPECT_TRUE(questions.contains(QStringLiteral("How long is the fence?")));
    EXPECT_TRUE(questions.contains(QStringLiteral("How large is the lawn?")));

    // The variables' values stand in the statement's text.
    int valueLabels = 0;
    for (int i = 0; i < p.ObjectManager()->ControlCount(); ++i)
        if (auto* c = p.ObjectManager()->GetControlInfo(i)->Control.data())
            if (c->isVisible() && c->width() > 0)
                ++valueLabels;
    EXPECT_GE(valueLabels, 2);

    QCoreApplication::processEvents();
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/sample-problem.png");
    EXPECT_TRUE(panel.grab().save(file));
}
