// The data grapher window: opened by a click on a graph with a data graph, its pickers in the
// three modes, the Plot button's enabling, plotting and resetting through the data graph, the
// rows without a stored choice, and a control that goes away while the window is open.
// With RIR_SHEET_DIR set, the window and its graph are written there as PNG files.
#include "XYGraphSupport.h"

#include "graph/KvGraphScatter.h"
#include "graphobjects/FormDataGrapher.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

using namespace xygtest;

namespace {

// Builds count array elements named a0, a1 and so on. The comments attribute cycles through six
// words, and the window later shows it as the array's Title (a1 reads Sales, a2 reads Costs). Each
// array holds five values k*(i+1)%7+1 for k = 1..5, so all lie in 1..7; for a1 (i = 1) they are 3,
// 5, 7, 2, 4.
QString arrays(int count)
{
    static const char* const titles[] = {"Year", "Sales", "Costs", "Staff", "Stores", "Profit"};
    QString out;
    for (int i = 0; i < count; ++i) {
        out += QStringLiteral(R"(<array name="a%1" comments="%2">)").arg(i).arg(QString::fromLatin1(titles[i % 6]));
        for (int k = 1; k <= 5; ++k)
            out += QStringLiteral(R"(<data expr="%1"/>)").arg(k * (i + 1) % 7 + 1);
        out += QStringLiteral("</array>");
    }
    return out;
}

// A graph whose data graph has the x set a0 and the given y sets.
QString graph(const QString& name, const QStringList& ySets, const QString& attrs = QString())
{
    // attrs is pasted straight after the datagraph tag name, so callers pass it with a leading
    // space, as in numbersets="3". The x set is always a0, so set indices count only the YSeries,
    // in the order given.
    QString out = QStringLiteral(R"(<xygraph name="%1"><datagraph%2><XSeries arrayname="a0" min="0" max="6" inc="1"/>)")
                      .arg(name, attrs);
    for (const QString& s : ySets)
        out += QStringLiteral(R"(<YSeries arrayname="%1" min="0" max="10" inc="2"/>)").arg(s);
    return out + QStringLiteral("</datagraph></xygraph>");
}

// Reads the texts of the QLabel objects that are direct children of pnlMain, in child order. The
// tests treat these as the picker rows' captions, so any other label placed there would be counted
// too.
QStringList captions(TfrmDataGrapher& w)
{
    QStringList out;
    for (QObject* o : w.pnlMain->children())
        if (auto* l = qobject_cast<QLabel*>(o))
            out << l->text();
    return out;
}

// Holds one loaded problem per test. load has to run first, since every other helper dereferences
// p.
struct DataGrapherFixture : ::testing::Test {
    std::unique_ptr<GraphProblem> p;

    void load(const QString& objects, const QString& shown = QStringLiteral("g"))
    {
        p = std::make_unique<GraphProblem>(objects, shown);
        // A non-empty load log fails the test here. As an ASSERT inside a helper, it ends only
        // load, not the calling test.
        ASSERT_TRUE(p->log().isEmpty()) << p->log().toStdString();
    }
    TTDXXYGraphControl* control(const QString& name = QStringLiteral("g")) { return p->graph(name)->InlineControl(); }
    // A left click in the middle of the graph's plot.
    TfrmDataGrapher* clickGraph(const QString& name = QStringLiteral("g"))
    {
        TTDXXYGraphControl* c = control(name);
        // Press and release go to the centre of the control's own rectangle, which the tests take
        // to be inside the plot.
        const QPoint at(c->width() / 2, c->height() / 2);
        QTest::mousePress(c, Qt::LeftButton, {}, at);
        QTest::mouseRelease(c, Qt::LeftButton, {}, at);
        // The window is fetched from the problem, not from the control. The cast yields nullptr
        // when no window is open or it has another type, and callers ASSERT on that.
        return qobject_cast<TfrmDataGrapher*>(p->problem.InteractionWindow());
    }
    static void choose(QComboBox* picker, int index)
    {
        // Steps the picker one item per arrow key, so the change comes through the key handling as
        // a user's would. index must lie in 0..count()-1, otherwise the Down loop never ends
        // because the combo stops at its last item.
        picker->setFocus();
        while (picker->currentIndex() < index)
            QTest::keyClick(picker, Qt::Key_Down);
        while (picker->currentIndex() > index)
            QTest::keyClick(picker, Qt::Key_Up);
    }
    // Returns the data graph by reference without a null check, so it suits only graphs built with
    // a datagraph element.
    TTDXDataGraph& data(const QString& name = QStringLiteral("g")) { return *p->graph(name)->GetDataGraph(); }
};

TEST_F(DataGrapherFixture, ClickOpensTheWindowBoundBelowTheGraph)
{
    // The YSeries are a1, nosuch and a2, so set 1 names no array.
    load(arrays(3) + graph(QStringLiteral("g"), {QStringLiteral("a1"), QStringLiteral("nosuch"), QStringLiteral("a2")}));
    TfrmDataGrapher* w = clickGraph();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Data Grapher"));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(w->Graph(), p->graph());
    EXPECT_EQ(w->Control(), control());
    // A set whose name is no array is not offered.
    ASSERT_EQ(w->Arrays().size(), 2u);
    EXPECT_EQ(w->Arrays()[0].Title, QStringLiteral("Sales"));
    EXPECT_EQ(w->Arrays()[1].Title, QStringLiteral("Costs"));
    // Arrays keeps each set's position among the YSeries: Costs comes second in Arrays but carries
    // SetIndex 2.
    EXPECT_EQ(w->Arrays()[1].SetIndex, 2);
    // The expected spot is 20 pixels under the control's bottom-left corner in screen coordinates,
    // clamped so the whole window stays on the available area. right() + 1 - width is the last
    // left edge that fits, because QRect's right() is left + width - 1.
    const QPoint below = control()->mapToGlobal(QPoint(0, control()->height())) + QPoint(0, 20);
    const QRect screen = p->boxes.availableGeometry();
    EXPECT_EQ(w->pos().x(), std::clamp(below.x(), screen.left(), screen.right() + 1 - w->width()));
    EXPECT_EQ(w->pos().y(), std::clamp(below.y(), screen.top(), screen.bottom() + 1 - w->height()));
    // Two-series mode is the starting choice, and it hides both the lines and the animate check
    // boxes.
    EXPECT_TRUE(w->radTimeSeries2->isChecked());
    EXPECT_FALSE(w->chbPlotLines->isVisible());
    EXPECT_FALSE(w->chbAnimate->isVisible());
}

TEST_F(DataGrapherFixture, TwoSeriesPlotOnBothAxesAndResetRemovesThem)
{
    load(arrays(3) + graph(QStringLiteral("g"), {QStringLiteral("a1"), QStringLiteral("nosuch"), QStringLiteral("a2")}));
    TfrmDataGrapher* w = clickGraph();
    ASSERT_TRUE(w);
    EXPECT_EQ(captions(*w), (QStringList{QStringLiteral("Y Axis1"), QStringLiteral("Y Axis2")}));
    std::vector<QComboBox*> pickers = w->Pickers();
    ASSERT_EQ(pickers.size(), 2u);
    EXPECT_EQ(pickers[0]->itemText(0), QStringLiteral("None"));
    // None plus the two offered arrays.
    EXPECT_EQ(pickers[0]->count(), 3);
    EXPECT_FALSE(w->btnPlot->isEnabled());
    // Picker 1 at item 2 is Costs, set 2; with only that chosen, Plot is already enabled.
    choose(pickers[1], 2);
    EXPECT_TRUE(w->btnPlot->isEnabled()) << "one chosen set is enough";
    choose(pickers[0], 1);
    QTest::mouseClick(w->btnPlot, Qt::LeftButton);
    EXPECT_EQ(data().DisplayMode, TTDXDataGraph::dmTwoAxes);
    // Sales (item 1 of picker 0) lands on set 0 and axis 0, Costs on set 2 and axis 1, and the
    // unknown set 1 stays unselected.
    EXPECT_TRUE(data().DataSet(0)->Selected);
    EXPECT_EQ(data().DataSet(0)->Axis, 0);
    EXPECT_FALSE(data().DataSet(1)->Selected);
    EXPECT_TRUE(data().DataSet(2)->Selected);
    EXPECT_EQ(data().DataSet(2)->Axis, 1);
    EXPECT_EQ(seriesOf(*control()).size(), 2u);

    const QByteArray dir = qgetenv("RIR_SHEET_DIR");
    if (!dir.isEmpty()) {
        w->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("data_grapher_window.png")));
        control()->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("data_grapher_graph.png")));
    }

    // Reset clears the display mode, the selections and the drawn series together.
    QTest::mouseClick(w->btnReset, Qt::LeftButton);
    EXPECT_EQ(data().DisplayMode, TTDXDataGraph::dmNone);
    EXPECT_FALSE(data().DataSet(0)->Selected);
    EXPECT_TRUE(seriesOf(*control()).empty());
    // Close only hides; so does Escape.
    QTest::mouseClick(w->btnCancel, Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    // The hidden window stays the problem's interaction window, so the next click shows this same
    // object again.
    EXPECT_EQ(p->problem.InteractionWindow(), w);
    clickGraph();
    EXPECT_TRUE(w->isVisible());
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(DataGrapherFixture, RowsPerModeFollowNumberSets)
{
    // "numbersets" 3 and five sets: three rows for multiple series, two for two series.
    load(arrays(6)
         + graph(QStringLiteral("g"),
                 {QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3"), QStringLiteral("a4"),
                  QStringLiteral("a5")},
                 QStringLiteral(R"( numbersets="3")")));
    TfrmDataGrapher* w = clickGraph();
    ASSERT_TRUE(w);
    // The window opens in two-series mode, which shows two rows here, as it does with numbersets 1
    // below.
    EXPECT_EQ(w->Pickers().size(), 2u);
    QTest::mouseClick(w->radTimeSeries, Qt::LeftButton);
    ASSERT_TRUE(w->radTimeSeries->isChecked());
    EXPECT_EQ(captions(*w), (QStringList{QStringLiteral("Y1"), QStringLiteral("Y2"), QStringLiteral("Y3")}));
    std::vector<QComboBox*> pickers = w->Pickers();
    ASSERT_EQ(pickers.size(), 3u);
    // None plus the five arrays a1 to a5.
    EXPECT_EQ(pickers[0]->count(), 6);
    // The pickers sit 10 pixels apart and the window grows to hold them.
    EXPECT_EQ(pickers[1]->geometry().top(), pickers[0]->geometry().bottom() + 1 + 10 - 4);
    // top + height is one past the last picker's bottom; 10 pixels and then 80 more are added
    // beyond it.
    EXPECT_EQ(w->height(), 40 + 40 + pickers[2]->geometry().top() + pickers[2]->height() + 10);
    // Row 0 at item 5 is a5 (set 4) and row 2 at item 3 is a3 (set 2). Row 1 stays None, so
    // exactly two series are drawn.
    choose(pickers[0], 5);
    choose(pickers[2], 3);
    QTest::mouseClick(w->btnPlot, Qt::LeftButton);
    EXPECT_EQ(data().DisplayMode, TTDXDataGraph::dmMultipleTimeSeries);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(data().DataSet(i)->Selected, i == 4 || i == 2) << i;
    EXPECT_EQ(seriesOf(*control()).size(), 2u);

    // Choices stay with the window across the modes.
    QTest::mouseClick(w->radTimeSeries2, Qt::LeftButton);
    EXPECT_EQ(w->Pickers()[0]->currentIndex(), 5);

    // Scatter needs both pickers.
    QTest::mouseClick(w->radScatter, Qt::LeftButton);
    // Scatter mode shows its own two captions and makes the lines box visible.
    EXPECT_EQ(captions(*w), (QStringList{QStringLiteral("X Axis"), QStringLiteral("Y Axis")}));
    EXPECT_TRUE(w->chbPlotLines->isVisible());
    pickers = w->Pickers();
    ASSERT_EQ(pickers.size(), 2u);
    EXPECT_FALSE(w->btnPlot->isEnabled());
    // X at item 2 is a2 and Y at item 4 is a4. ScatterX and ScatterY therefore come out as set
    // indices 1 and 3, one less than the items because item 0 is None.
    choose(pickers[0], 2);
    EXPECT_FALSE(w->btnPlot->isEnabled());
    choose(pickers[1], 4);
    EXPECT_TRUE(w->btnPlot->isEnabled());
    // This one click on the lines box is what makes PlotLines true after Plot.
    QTest::mouseClick(w->chbPlotLines, Qt::LeftButton);
    QTest::mouseClick(w->btnPlot, Qt::LeftButton);
    EXPECT_EQ(data().DisplayMode, TTDXDataGraph::dmScatter);
    EXPECT_EQ(data().ScatterX, 1);
    EXPECT_EQ(data().ScatterY, 3);
    EXPECT_TRUE(data().PlotLines);
    EXPECT_EQ(seriesOf(*control()).size(), 1u);
}

TEST_F(DataGrapherFixture, RowsWithoutAStoredChoiceReadNone)
{
    // One stored choice ("numbersets" 1) but two rows in the two-series mode.
    load(arrays(3) + graph(QStringLiteral("g"), {QStringLiteral("a1"), QStringLiteral("a2")}, QStringLiteral(R"( numbersets="1")")));
    TfrmDataGrapher* w = clickGraph();
    ASSERT_TRUE(w);
    // Row 1 has no stored choice and reads 0, the None item.
    EXPECT_EQ(w->SeriesChoice(1), 0);
    std::vector<QComboBox*> pickers = w->Pickers();
    ASSERT_EQ(pickers.size(), 2u);
    EXPECT_EQ(pickers[1]->currentIndex(), 0);
    // Item 2 of row 1 is a2, set 1, which goes to axis 1.
    choose(pickers[1], 2);
    QTest::mouseClick(w->btnPlot, Qt::LeftButton);
    EXPECT_FALSE(data().DataSet(0)->Selected);
    EXPECT_TRUE(data().DataSet(1)->Selected);
    EXPECT_EQ(data().DataSet(1)->Axis, 1);

    // Multiple series show one row, still "None": the second row's choice is not used.
    QTest::mouseClick(w->radTimeSeries, Qt::LeftButton);
    // With numbersets 1, the multiple-series mode shows a single row.
    ASSERT_EQ(w->Pickers().size(), 1u);
    EXPECT_EQ(w->Pickers()[0]->currentIndex(), 0);
    EXPECT_FALSE(w->btnPlot->isEnabled());
    // Calling the slot directly runs Plot even though the button is disabled; with only None
    // chosen, it selects no set.
    w->btnPlotClick();
    EXPECT_FALSE(data().DataSet(0)->Selected);
    EXPECT_FALSE(data().DataSet(1)->Selected);
}

TEST_F(DataGrapherFixture, AnotherGraphRebindsAndAGoneControlHidesTheWindow)
{
    // Two graphs, each with its own data graph, both shown at once.
    load(arrays(3) + graph(QStringLiteral("g"), {QStringLiteral("a1")}) + graph(QStringLiteral("h"), {QStringLiteral("a2")}),
         QStringLiteral("g,h"));
    TfrmDataGrapher* w = clickGraph();
    ASSERT_TRUE(w);
    choose(w->Pickers()[0], 1);
    // A click on h reuses the open window and binds it to h and h's control.
    EXPECT_EQ(clickGraph(QStringLiteral("h")), w);
    EXPECT_EQ(w->Graph(), p->graph(QStringLiteral("h")));
    EXPECT_EQ(w->Control(), control(QStringLiteral("h")));
    // h's only set is a2, so the first offered title is Costs.
    EXPECT_EQ(w->Arrays()[0].Title, QStringLiteral("Costs"));

    choose(w->Pickers()[0], 1);
    // Deleting the control while the window is open hides the window and clears its control
    // pointer.
    delete control(QStringLiteral("h"));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->Control(), nullptr);
    // Plot still works on the data graph and touches no control.
    w->btnPlotClick();
    EXPECT_EQ(data(QStringLiteral("h")).DisplayMode, TTDXDataGraph::dmTwoAxes);
}

} // namespace
