// The budget-charts problem of examples/ displayed offscreen: a pie chart and a bar chart in
// one step, both sized by themselves. Pictures of the step and of each chart are saved next
// to the test program (budget-charts*.png) for a person to look at.
#include <gtest/gtest.h>

#include "graphobjects/KvBarChart.h"
#include "graphobjects/KvPieChart.h"
#include "platform/ui/ScriptedUiService.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRVariable.h"

#include <QCoreApplication>
#include <QWidget>

using namespace rir;

namespace {

QWidget* controlOf(TTDXProblem& p, const QString& name)
{
    for (int i = 0; i < p.ObjectManager()->ControlCount(); ++i) {
        TTDXControlInfo* info = p.ObjectManager()->GetControlInfo(i);
        if (info->NamedObject && info->NamedObject->Name() == name)
            return info->Control.data();
    }
    return nullptr;
}

} // namespace

TEST(ChartExample, BudgetProblemShowsAPieAndABarChart)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    QWidget panel;
    panel.resize(640, 720);
    panel.setStyleSheet(QStringLiteral("background: white;"));
    panel.show();

    TTDXProblem p;
    p.LoadFromFile(QStringLiteral(RIR_SOURCE_DIR "/examples/budget-charts.xml"));
    EXPECT_TRUE(p.Log().isEmpty()) << p.Log().join(u'\n').toStdString();
    p.Display(&panel);
    EXPECT_TRUE(boxes.messages().empty());
    EXPECT_TRUE(p.Log().isEmpty()) << p.Log().join(u'\n').toStdString();

    auto* pie = dynamic_cast<TKvPieChart*>(controlOf(p, QStringLiteral("shares")));
    ASSERT_TRUE(pie);
    ASSERT_EQ(pie->PieceCount(), 4);
    EXPECT_EQ(pie->PieSize(), 120);
    double total = 0;
    for (int i = 0; i < 4; ++i)
        total += pie->GetPiece(i)->PieValue();
    EXPECT_GT(total, 0);
    // The shares add up to 100 % and each entry ends with its percentage.
    const QString rent = pie->Legend().EntryText(*pie->GetPiece(0));
    EXPECT_TRUE(rent.startsWith(QStringLiteral("Rent "))) << rent.toStdString();
    EXPECT_TRUE(rent.endsWith(u'%'));
    EXPECT_TRUE(pie->isVisible());
    EXPECT_GT(pie->width(), 120);

    auto* bars = dynamic_cast<TKvBarChart*>(controlOf(p, QStringLiteral("amounts")));
    ASSERT_TRUE(bars);
    ASSERT_EQ(bars->BarCount(), 4);
    EXPECT_DOUBLE_EQ(bars->GetBar(0)->BarValue(), pie->GetPiece(0)->PieValue());
    EXPECT_TRUE(bars->UseLetters());
    EXPECT_TRUE(bars->Legend().Visible());
    EXPECT_DOUBLE_EQ(bars->Axis().Maximum(), 1400);
    EXPECT_TRUE(bars->isVisible());

    QCoreApplication::processEvents();
    const QString dir = QCoreApplication::applicationDirPath();
    panel.grab().save(dir + QStringLiteral("/budget-charts.png"));
    pie->Picture().save(dir + QStringLiteral("/budget-charts-pie.png"));
    bars->Picture().save(dir + QStringLiteral("/budget-charts-bars.png"));
}
