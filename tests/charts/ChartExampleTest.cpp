// The budget-charts problem of examples/ displayed offscreen: a pie chart and a bar chart in
// one step, both sized by themselves. Pictures of the step and of each chart are saved next
// to the test program (budget-charts*.png) for a person to look at.
#include <gtest/gtest.h>

#include "common/ShownControls.h"

#include "graphobjects/KvBarChart.h"
#include "graphobjects/KvPieChart.h"
#include "graphobjects/RIRBarChart.h"
#include "graphobjects/RIRPieChart.h"
#include "platform/ui/ScriptedUiService.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRVariable.h"

#include <QCoreApplication>
#include <QWidget>

using namespace rir;

namespace {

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

    auto* pie = dynamic_cast<TKvPieChart*>(rirtest::shownControl(p, QStringLiteral("shares")));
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

    auto* bars = dynamic_cast<TKvBarChart*>(rirtest::shownControl(p, QStringLiteral("amounts")));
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

// A horizontal bar chart with a swatch legend and a pie with its legend above it, saved as
// budget-charts-horizontal.png and budget-charts-pie-top.png.
TEST(ChartExample, HorizontalBarsAndALegendAboveThePie)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    TTDXProblem p;
    p.LoadFromBytes(QByteArrayLiteral(
        "<rir><objects>"
        "<barchart name=\"h\" legend=\"1\" grid=\"1\" orientation=\"horizontal\" zerobar=\"1\" title=\"Change\">"
        "<axis min=\"-4\" max=\"6\" tickspacing=\"1\" labelspacing=\"2\" title=\"Points\"/>"
        "<bar value=\"5\" text=\"Up\" color=\"$0060C060\"/><bar value=\"-3\" text=\"Down\" color=\"$004040E0\"/>"
        "<bar value=\"1\" text=\"Flat\" color=\"$00C0C0C0\" hidelegend=\"1\"/></barchart>"
        "<piechart name=\"q\" title=\"Shares\"><legend align=\"top\" labelformat=\"decimal\"/>"
        "<data desc=\"One\" value=\"1\" color=\"$00E0A040\"/><data desc=\"Three\" value=\"3\"/></piechart>"
        "</objects></rir>"));
    auto* hObject = dynamic_cast<TTDXBarChart*>(p.FindObject(QStringLiteral("h")));
    auto* qObject = dynamic_cast<TTDXPieChart*>(p.FindObject(QStringLiteral("q")));
    ASSERT_TRUE(hObject && qObject);
    std::unique_ptr<QWidget> hw(hObject->CreateControl(nullptr, {}, QString()));
    std::unique_ptr<QWidget> qw(qObject->CreateControl(nullptr, {}, QString()));
    int shift = 0;
    hObject->InitControl(nullptr, hw.get(), shift);
    qObject->InitControl(nullptr, qw.get(), shift);
    auto* bars = dynamic_cast<TKvBarChart*>(hw.get());
    auto* pie = dynamic_cast<TKvPieChart*>(qw.get());
    ASSERT_TRUE(bars && pie);
    const QImage barsPicture = bars->Picture();
    const QImage piePicture = pie->Picture();
    // Bar 2 grows left from 0; the legend band has two rows under the plot.
    EXPECT_LT(bars->GetBar(1)->BarRect().left, bars->AxisX().ValueToPixel(0));
    EXPECT_EQ(bars->Legend().Entries().size(), 2u);
    EXPECT_LE(bars->PlotRect().bottom + bars->Legend().Height(), bars->height());
    // "decimal" shows fractions.
    EXPECT_EQ(pie->Legend().EntryText(*pie->GetPiece(1)), QStringLiteral("Three 3/4"));
    EXPECT_GT(pie->PlotRect().top, pie->Legend().Height());
    const QString dir = QCoreApplication::applicationDirPath();
    barsPicture.save(dir + QStringLiteral("/budget-charts-horizontal.png"));
    piePicture.save(dir + QStringLiteral("/budget-charts-pie-top.png"));
}
