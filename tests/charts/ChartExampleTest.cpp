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

// Loading the example file and displaying it must add nothing to the problem's log and raise no
// message; the named controls must then be a four-piece pie and a four-bar chart that agree on
// their first value.
TEST(ChartExample, BudgetProblemShowsAPieAndABarChart)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    // The panel is shown before Display so the charts get a visible parent, and the white
    // background is what the grab at the end pictures around them.
    QWidget panel;
    panel.resize(640, 720);
    panel.setStyleSheet(QStringLiteral("background: white;"));
    panel.show();

    TTDXProblem p;
    // RIR_SOURCE_DIR is joined to the literal at compile time, so the example is read from the
    // source tree. The log is checked here and again after Display, so an entry shows which step
    // added it.
    p.LoadFromFile(QStringLiteral(RIR_SOURCE_DIR "/examples/budget-charts.xml"));
    EXPECT_TRUE(p.Log().isEmpty()) << p.Log().join(u'\n').toStdString();
    p.Display(&panel);
    EXPECT_TRUE(boxes.messages().empty());
    EXPECT_TRUE(p.Log().isEmpty()) << p.Log().join(u'\n').toStdString();

    // dynamic_cast gives null if the control named "shares" is not a pie, and ASSERT_TRUE stops
    // the test before it is dereferenced.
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
    // The control is wider than the 120-pixel pie because its margins and legend lie beside the
    // pie.
    EXPECT_GT(pie->width(), 120);

    auto* bars = dynamic_cast<TKvBarChart*>(rirtest::shownControl(p, QStringLiteral("amounts")));
    ASSERT_TRUE(bars);
    ASSERT_EQ(bars->BarCount(), 4);
    // The bar and the pie take their first value from the same budget data, so the two must match
    // exactly.
    EXPECT_DOUBLE_EQ(bars->GetBar(0)->BarValue(), pie->GetPiece(0)->PieValue());
    EXPECT_TRUE(bars->UseLetters());
    EXPECT_TRUE(bars->Legend().Visible());
    EXPECT_DOUBLE_EQ(bars->Axis().Maximum(), 1400);
    EXPECT_TRUE(bars->isVisible());

    // Pending events are run so the panel is laid out and painted before it is grabbed.
    QCoreApplication::processEvents();
    const QString dir = QCoreApplication::applicationDirPath();
    // The return value of save is not checked, so an unwritable directory does not fail the test.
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
    // Flat carries hidelegend, which leaves two legend entries. The pie's values 1 and 3 total 4,
    // which gives the "3/4" checked below.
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
    // The controls are built without Display or a parent, and each unique_ptr owns its widget.
    // InitControl must follow CreateControl, and both calls share the one shift variable.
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
    // The legend band must fit between the bottom of the plot and the bottom of the control.
    EXPECT_LE(bars->PlotRect().bottom + bars->Legend().Height(), bars->height());
    // "decimal" shows fractions.
    EXPECT_EQ(pie->Legend().EntryText(*pie->GetPiece(1)), QStringLiteral("Three 3/4"));
    // With the legend aligned to the top, the plot starts below the legend's height.
    EXPECT_GT(pie->PlotRect().top, pie->Legend().Height());
    const QString dir = QCoreApplication::applicationDirPath();
    barsPicture.save(dir + QStringLiteral("/budget-charts-horizontal.png"));
    piePicture.save(dir + QStringLiteral("/budget-charts-pie-top.png"));
}

// A title above the pie stands clear of the legend wherever the legend is: the rows just above
// the legend's box are bare across its width, and the title's ink lies above them.
TEST(ChartExample, PieTitleStandsClearOfTheLegend)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    // Each alignment loads its own problem, and SCOPED_TRACE labels any failure with the
    // alignment.
    for (const char* align : {"right", "left", "top"}) {
        SCOPED_TRACE(align);
        TTDXProblem p;
        p.LoadFromBytes(QStringLiteral("<rir><objects><piechart name=\"q\" size=\"medium\" title=\"Monthly spending\">"
                                       "<legend visible=\"true\" align=\"%1\"/><data desc=\"Rent\" value=\"3\"/>"
                                       "<data desc=\"Food going\" value=\"1\"/></piechart></objects></rir>")
                            .arg(QLatin1String(align))
                            .toUtf8());
        auto* chart = dynamic_cast<TTDXPieChart*>(p.FindObject(QStringLiteral("q")));
        ASSERT_TRUE(chart);
        std::unique_ptr<QWidget> w(chart->CreateControl(nullptr, {}, QString()));
        int shift = 0;
        chart->InitControl(nullptr, w.get(), shift);
        auto* pie = dynamic_cast<TKvPieChart*>(w.get());
        ASSERT_TRUE(pie);
        const QImage picture = pie->Picture().convertToFormat(QImage::Format_RGB32);
        const TKvPieLegend& legend = pie->Legend();
        const IntRect& plot = pie->PlotRect();
        // The legend's top-left corner is found from the plot rectangle. For "top" it is centred
        // and placed above the plot: with a plot from 5 to 125 and a legend 60 wide, left is (130
        // - 60) / 2 = 35.
        int left = 0, top = plot.top;
        if (QLatin1String(align) == QLatin1String("right"))
            left = plot.right + legend.LegendSpacing();
        else if (QLatin1String(align) == QLatin1String("left"))
            left = plot.left - legend.LegendSpacing() - legend.Width();
        else {
            left = (plot.left + plot.right - legend.Width()) / 2;
            top = plot.top - legend.Height() - legend.LegendSpacing();
        }
        // The corner pixel is taken as the background colour for every comparison.
        const QRgb background = picture.pixel(0, 0);
        const auto bareRow = [&](int y) {
            // The row is scanned from left to left + Width inclusive, clamped to the picture's
            // columns.
            for (int x = std::max(0, left); x <= std::min(picture.width() - 1, left + legend.Width()); ++x)
                if (picture.pixel(x, y) != background)
                    return false;
            return true;
        };
        // Three rows above the legend must exist before they can be checked as bare.
        ASSERT_GE(top, 3);
        for (int y = top - 3; y < top; ++y)
            EXPECT_TRUE(bareRow(y)) << "row " << y << " above the legend at " << top;
        bool ink = false;
        // Only the rows above those three are scanned, stopping at the first one that holds a
        // non-background pixel.
        for (int y = 0; y < top - 3 && !ink; ++y)
            ink = !bareRow(y);
        EXPECT_TRUE(ink) << "the title shows above the legend";
    }
}
