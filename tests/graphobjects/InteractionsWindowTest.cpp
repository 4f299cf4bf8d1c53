// The graph interactions window: the curve list, the parameter rows with their sliders, value
// labels and range errors, the animation of a released slider, the value pickers and their
// markers on linked plots, Reset Graph, the place below the graph, the problem binding its
// one window to the graph clicked, and a slider dragged with the mouse redrawing as it goes.
#include "XYGraphSupport.h"

#include "graph/KvGraphFunction.h"
#include "graphobjects/FormInteractions.h"
#include "graphobjects/RIRXYPlotData.h"
#include "graphobjects/RIRXYPlots.h"
#include "graphobjects/RIRXYInteraction.h"
#include "problem/RIRVariable.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyleOptionSlider>
#include <QtTest/QTest>

using namespace xygtest;

namespace {

QString realVar(const QString& name, const QString& value, const QString& comments)
{
    return QStringLiteral(R"(<var name="%1" type="real" format="#.--" comments="%3"><constraint><incl><expr>%2</expr></incl></constraint></var>)")
        .arg(name, value, comments);
}

const QString Vars = realVar(QStringLiteral("a"), QStringLiteral("2"), QStringLiteral("Slope a"))
    + realVar(QStringLiteral("b"), QStringLiteral("1"), QStringLiteral("Intercept b"))
    + realVar(QStringLiteral("lo"), QStringLiteral("0"), QString());

// One curve with two parameters (a over 0..10 step 0.5, b over -5..5 step 1), a second curve
// with a parameter on a missing variable then b, and a plot without interaction.
// One line with two parameters (a over 0..10 step 0.5, b over -5..5 step 1), a level line
// y = 3 with a parameter on a missing variable then b, and a plot without interaction.
const QString TwoCurves = Vars + QStringLiteral(R"(<xygraph name="g">)"
    R"(<plot type="function" title="Line ~a" label="f" fx="~a*x+~b">)"
    R"(<interaction><Param varname="a" min="~lo" max="10" inc="0.5"/><Param varname=" b " min="-5" max="5" inc="1"/></interaction></plot>)"
    R"(<plot type="function" title="Other" label="h" fx="3"><interaction><Param varname="nosuch" min="0" max="1" inc="1"/>)"
    R"(<Param varname="b" min="-5" max="5" inc="1"/></interaction></plot>)"
    R"(<plot type="function" title="Plain" fx="-x"/>)"
    R"(</xygraph>)");

struct WindowFixture : ::testing::Test {
    // Opens the window on graph g of the problem as a click on its control does.
    static TfrmInteractions* open(GraphProblem& p, const QString& graph = QStringLiteral("g"))
    {
        TfrmInteractions::Register();
        TTDXXYGraph* g = p.graph(graph);
        p.problem.ShowInteractionsWindow(g, g->InlineControl());
        auto* w = dynamic_cast<TfrmInteractions*>(p.problem.InteractionWindow());
        if (w)
            w->FrameMilliseconds = 0;
        return w;
    }
    static double value(GraphProblem& p, const QString& name)
    {
        return p.problem.GetObjectValue(name, false).toDouble();
    }
    static QStringList labelTexts(QWidget* panel)
    {
        QStringList texts;
        for (QLabel* l : panel->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            texts << l->text();
        return texts;
    }
    // Moves a slider to a position with an arrow key held down and releases the mouse over it.
    static void moveAndRelease(TInteractionSlider* s, int position)
    {
        s->setFocus();
        while (s->value() < position)
            QTest::keyPress(s, Qt::Key_Right);
        while (s->value() > position)
            QTest::keyPress(s, Qt::Key_Left);
        QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(3, 3));
    }
};

} // namespace

TEST_F(WindowFixture, BuildsCurveListAndParameterRows)
{
    GraphProblem p(TwoCurves, QStringLiteral("g"));
    TfrmInteractions* w = open(p);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Graph Interactions"));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);

    // The plots with interactions, titles expanded; the first selected; the list sized to them.
    ASSERT_EQ(w->lbxPlots->count(), 2);
    EXPECT_EQ(w->lbxPlots->item(0)->text(), QStringLiteral("Line 2"));
    EXPECT_EQ(w->lbxPlots->item(1)->text(), QStringLiteral("Other"));
    EXPECT_EQ(w->lbxPlots->currentRow(), 0);
    EXPECT_FALSE(w->lbxPlots->isHidden());
    EXPECT_EQ(w->lblSelect->text(), QStringLiteral("Select a curve"));
    EXPECT_EQ(w->lbxPlots->height(), 30 + 2 * w->lbxPlots->frameWidth());
    EXPECT_EQ(w->pnlTop->height(), w->lbxPlots->y() + w->lbxPlots->height() + 5);

    // Two rows: captions, "Current Value:  ", the value (formatted), the ends of the range.
    ASSERT_EQ(w->Sliders.size(), 2u);
    ASSERT_EQ(w->ValueLabels.size(), 2u);
    const QStringList texts = labelTexts(w->pnlMain);
    for (const char* t : {"Slope a", "Intercept b", "Current Value:  ", "0", "10", "-5", "5"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(t))) << t;
    EXPECT_EQ(w->ValueLabels[0]->text(), QStringLiteral("2"));
    EXPECT_EQ(w->ValueLabels[1]->text(), QStringLiteral("1"));
    EXPECT_TRUE(w->ValueLabels[0]->font().bold());
    TInteractionSlider* a = w->Sliders[0];
    TInteractionSlider* b = w->Sliders[1];
    EXPECT_EQ(a->maximum(), 20);
    EXPECT_EQ(a->value(), 4);
    EXPECT_EQ(b->maximum(), 10);
    EXPECT_EQ(b->value(), 6);
    EXPECT_EQ(b->Tag, 1);
    EXPECT_EQ(a->geometry(), QRect(2 * 10 + 120, 10, 187, 20));
    EXPECT_GT(b->y(), a->y() + 20);
    EXPECT_TRUE(p.boxes.messages().empty()) << p.boxes.messageTexts().join(u'\n').toStdString();

    // The window fits its rows and sits below the graph.
    EXPECT_GE(w->width(), a->geometry().right());
    TTDXXYGraphControl* c = p.graph()->InlineControl();
    EXPECT_EQ(w->pos(), c->mapToGlobal(QPoint(0, c->height())) + QPoint(0, 20));

    EXPECT_TRUE(w->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/interactions-window.png")));

    // The other curve: its parameter on a missing variable gets no row; the next row has the
    // first value label.
    QTest::mouseClick(w->lbxPlots->viewport(), Qt::LeftButton, {},
                      w->lbxPlots->visualItemRect(w->lbxPlots->item(1)).center());
    EXPECT_EQ(w->lbxPlots->currentRow(), 1);
    ASSERT_EQ(w->Sliders.size(), 1u);
    EXPECT_EQ(w->Sliders[0]->Tag, 1);
    EXPECT_EQ(w->Sliders[0]->Row, 0);
    QTest::keyClick(w->Sliders[0], Qt::Key_Right);
    EXPECT_EQ(w->ValueLabels[0]->text(), QStringLiteral("2"));
}

TEST_F(WindowFixture, TheCurveClickedOnIsSelected)
{
    GraphProblem p(TwoCurves, QStringLiteral("g"));
    TTDXXYGraphControl* c = p.graph()->InlineControl();
    ASSERT_TRUE(c);
    (void)c->Picture(); // laid out
    QTest::mousePress(c, Qt::LeftButton, {}, QPoint(c->AxisX().ValueToPixel(-2), c->AxisY().ValueToPixel(3)));
    QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(c->AxisX().ValueToPixel(-2), c->AxisY().ValueToPixel(3)));
    ASSERT_TRUE(c->ClickedPlot());
    // The click opened the window.
    auto* w = dynamic_cast<TfrmInteractions*>(p.problem.InteractionWindow());
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Control(), c);
    EXPECT_EQ(w->lbxPlots->currentRow(), 1);
    EXPECT_EQ(w->SelectedPlot(), p.graph()->Plot(1));
    ASSERT_EQ(w->Sliders.size(), 1u);

    // A click away from every curve keeps the first one.
    QTest::mousePress(c, Qt::LeftButton, {}, QPoint(c->AxisX().ValueToPixel(1), c->AxisY().ValueToPixel(-3)));
    open(p);
    EXPECT_EQ(w->lbxPlots->currentRow(), 0);
}

TEST_F(WindowFixture, OneCurveShowsItsTitleInPlaceOfTheList)
{
    GraphProblem p(Vars + QStringLiteral(R"(<xygraph name="g"><plot type="function" fx="x" title="Only ~b">)"
                                         R"(<interaction xaxis="1"/></plot><plot type="function" fx="x" title="Links only">)"
                                         R"(<interaction plotlinks="x"/></plot></xygraph>)"),
                   QStringLiteral("g"));
    TfrmInteractions* w = open(p);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->PlotCount(), 1);
    EXPECT_TRUE(w->lbxPlots->isHidden());
    EXPECT_EQ(w->lblSelect->text(), QStringLiteral("Only 1"));
    EXPECT_EQ(w->SelectedPlot(), p.graph()->Plot(0));
}

TEST_F(WindowFixture, RangeErrorsAreReportedAndTheSliderOnlyShows)
{
    GraphProblem p(Vars + QStringLiteral(R"(<xygraph name="g"><plot type="function" fx="x" title="T"><interaction>)"
                                         R"(<Param varname="a" min="1/0" max="4" inc="1"/>)"
                                         R"(<Param varname="a" min="0" max="4" inc="0"/>)"
                                         R"(<Param varname="b" min="1" max="1" inc="1"/>)"
                                         R"(<Param varname="b" min="0" max="2" inc="5"/>)"
                                         R"(</interaction></plot></xygraph>)"),
                   QStringLiteral("g"));
    TfrmInteractions* w = open(p);
    ASSERT_TRUE(w);
    ASSERT_EQ(w->Sliders.size(), 4u);
    const auto& messages = p.boxes.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Error getting min value for variable a")
                                            + QChar(30) + QStringLiteral("Expression: 1/0\r\nError: ")))
        << messages[0].text.toStdString();
    EXPECT_EQ(messages[0].buttons, ui::MessageButtons::Ok);
    EXPECT_EQ(messages[1].text, QStringLiteral("Increment for parameter a is set to zero.  This is not correct.  "
                                               "It must be set to a number greater than zero."));
    // The failed minimum is 0 and the slider has no handlers.
    EXPECT_FALSE(w->Sliders[0]->OnChange);
    EXPECT_FALSE(w->Sliders[0]->OnMouseUp);
    EXPECT_EQ(w->Sliders[0]->maximum(), 4);
    // A zero step: whole steps over the range.
    EXPECT_EQ(w->Sliders[1]->maximum(), 4);
    EXPECT_EQ(w->Sliders[1]->value(), 2);
    EXPECT_TRUE(w->Sliders[1]->OnChange);
    // An empty range: no division, position 0, the minimum shown, no handlers.
    EXPECT_EQ(w->Sliders[2]->value(), 0);
    EXPECT_FALSE(w->Sliders[2]->OnChange);
    EXPECT_EQ(w->ValueLabels[2]->text(), QStringLiteral("1"));
    // A range smaller than the step: the slider refuses the maximum 0 and keeps its own.
    EXPECT_EQ(w->Sliders[3]->maximum(), 10);
    EXPECT_EQ(w->Sliders[3]->value(), 5);
}

TEST_F(WindowFixture, ReleasedSliderAnimatesTheVariableAndResetRestores)
{
    GraphProblem p(TwoCurves, QStringLiteral("g"));
    TfrmInteractions* w = open(p);
    ASSERT_TRUE(w);
    TTDXXYGraphControl* c = p.graph()->InlineControl();
    auto* line = dynamic_cast<TTDXXYPlot*>(p.graph()->Plot(0));
    ASSERT_TRUE(c && line);
    // Every frame: the value of a, and the line as the control draws it (at x = 1).
    std::vector<double> frameA, frameLine;
    w->OnFrameShown = [&](int) {
        frameA.push_back(value(p, QStringLiteral("a")));
        TKvGraphPt pt;
        auto* f = dynamic_cast<TKvGraphFunction*>(c->GetPlot(0));
        frameLine.push_back(f && f->EvaluateAt(1, pt) ? pt.Y : -1000);
    };
    TInteractionSlider* a = w->Sliders[0];

    // Moving (an arrow key held down) shows the new value at once; the variable changes only
    // on release.
    a->setFocus();
    QTest::keyPress(a, Qt::Key_Right);
    QTest::keyPress(a, Qt::Key_Right);
    EXPECT_EQ(w->ValueLabels[0]->text(), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("a")), 2);
    EXPECT_TRUE(frameA.empty());

    QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("a")), 3);
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("b")), 1);
    EXPECT_TRUE(p.graph()->InInteraction);
    // Eleven frames from 2 to 3 in ten equal steps, each drawn: y = a * 1 + 1.
    ASSERT_EQ(frameA.size(), 11u);
    for (int k = 0; k <= 10; ++k) {
        EXPECT_NEAR(frameA[std::size_t(k)], 2 + k * 0.1, 1e-12) << k;
        EXPECT_NEAR(frameLine[std::size_t(k)], 3 + k * 0.1, 1e-9) << k;
    }
    // The changed parameter is described for the plot's hints.
    EXPECT_EQ(line->Interaction()->CurrentText, QStringLiteral("Slope a = 3"));
    EXPECT_EQ(line->Interaction()->RememberedText, QStringLiteral("Slope a = 2"));

    // Releasing at the same value does nothing.
    frameA.clear();
    QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(frameA.empty());

    // The second slider moves on from the values now in place.
    moveAndRelease(w->Sliders[1], 0);
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("b")), -5);
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("a")), 3);
    EXPECT_EQ(frameA.size(), 11u);

    // Reset Graph: the values from before the first change, the rows rebuilt from them, the
    // texts of changed parameters empty, the line drawn as at first.
    QTest::mouseClick(w->btnResetGraph, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("a")), 2);
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("b")), 1);
    EXPECT_FALSE(p.graph()->InInteraction);
    EXPECT_TRUE(line->Interaction()->CurrentText.isEmpty());
    EXPECT_TRUE(line->Interaction()->RememberedText.isEmpty());
    TKvGraphPt pt;
    auto* f = dynamic_cast<TKvGraphFunction*>(c->GetPlot(0));
    ASSERT_TRUE(f && f->EvaluateAt(1, pt));
    EXPECT_DOUBLE_EQ(pt.Y, 3);
    ASSERT_EQ(w->Sliders.size(), 2u);
    EXPECT_EQ(w->Sliders[0]->value(), 4);
    EXPECT_EQ(w->ValueLabels[1]->text(), QStringLiteral("1"));
    // Releasing a slider after the reset keeps the values it shows.
    QTest::mouseRelease(w->Sliders[0], Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("a")), 2);
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("b")), 1);
}

TEST_F(WindowFixture, ValuePickersMarkThePlotAndItsLinks)
{
    GraphProblem p(Vars + QStringLiteral(R"(<xygraph name="g" graphlinks="k">)"
        R"(<xaxis title="Time" min="-10" max="10"/><yaxis title="Height" min="-10" max="10"/>)"
        R"(<plot type="data" title="Data" label="d"><data><pt x="3" y="1"/><pt x="1" y="2"/><pt x="3" y="-4"/>)"
        R"(<pt x="-2" y="2"/><pt x="2.5" y="0"/></data>)"
        R"(<interaction xaxis="1" yaxis="1" plotlinks="d,e.YX,k:m.XY,nosuch"/></plot>)"
        R"(<plot type="function" fx="x" title="Fit" label="e"/></xygraph>)"
        R"(<xygraph name="k"><plot type="function" fx="2*x" label="m"/></xygraph>)"),
                   QStringLiteral("g,k"));
    TfrmInteractions* w = open(p);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->cbxXValues && w->cbxYValues);
    auto items = [](QComboBox* c) {
        QStringList l;
        for (int i = 0; i < c->count(); ++i)
            l << c->itemText(i);
        return l;
    };
    EXPECT_EQ(items(w->cbxXValues), (QStringList{QStringLiteral("Select a value to plot"), QStringLiteral("-2"),
                                                 QStringLiteral("1"), QStringLiteral("2.5"), QStringLiteral("3")}));
    EXPECT_EQ(items(w->cbxYValues), (QStringList{QStringLiteral("Select a value to plot"), QStringLiteral("-4"),
                                                 QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(w->cbxXValues->maxVisibleItems(), 15);
    EXPECT_TRUE(labelTexts(w->pnlMain).contains(QStringLiteral("Time")));
    EXPECT_TRUE(w->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/interactions-pickers.png")));

    auto* d = dynamic_cast<TTDXXYPlot*>(p.graph()->Plot(0));
    auto* e = dynamic_cast<TTDXXYPlot*>(p.graph()->Plot(1));
    auto* m = dynamic_cast<TTDXXYPlot*>(p.graph(QStringLiteral("k"))->Plot(0));
    ASSERT_TRUE(d && e && m);
    TTDXXYGraphControl* c = p.graph()->InlineControl();
    const int labelsBefore = c->LabelCount();
    w->cbxXValues->setFocus();
    QTest::keyClick(w->cbxXValues, Qt::Key_Down); // "-2"
    ASSERT_EQ(d->MarkerCount(), 1);
    EXPECT_EQ(d->Marker(0)->Value, -2);
    EXPECT_EQ(d->Marker(0)->Kind, 0);
    EXPECT_EQ(d->Marker(0)->SourcePlot, nullptr);
    EXPECT_EQ(d->Marker(0)->Color, clRed);
    ASSERT_EQ(e->MarkerCount(), 1);
    EXPECT_EQ(e->Marker(0)->SourcePlot, d);
    EXPECT_EQ(e->Marker(0)->LinkType, int(pltYX));
    ASSERT_EQ(m->MarkerCount(), 1);
    EXPECT_EQ(m->Marker(0)->LinkType, int(pltXY));
    EXPECT_EQ(m->Marker(0)->Color, clRed);
    // The control was configured again with the marked point.
    EXPECT_GT(c->LabelCount(), labelsBefore);
    EXPECT_TRUE(c->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/interactions-marked.png")));

    // A second value: the old markers turn grey, the new ones are red.
    QTest::keyClick(w->cbxXValues, Qt::Key_Down); // "1"
    ASSERT_EQ(d->MarkerCount(), 2);
    EXPECT_EQ(d->Marker(0)->Color, clGray);
    EXPECT_EQ(d->Marker(1)->Value, 1);
    EXPECT_EQ(d->Marker(1)->Color, clRed);
    // The y picker marks at y values.
    w->cbxYValues->setCurrentIndex(2);
    EXPECT_EQ(d->Marker(d->MarkerCount() - 1)->Kind, 1);
    EXPECT_EQ(d->Marker(d->MarkerCount() - 1)->Value, 0);
    // "Select a value to plot" marks nothing.
    const int count = d->MarkerCount();
    w->cbxXValues->setCurrentIndex(0);
    EXPECT_EQ(d->MarkerCount(), count);

    // Reset frees the markers here and on the linked graph.
    QTest::mouseClick(w->btnResetGraph, Qt::LeftButton);
    EXPECT_EQ(d->MarkerCount(), 0);
    EXPECT_EQ(e->MarkerCount(), 0);
    EXPECT_EQ(m->MarkerCount(), 0);
    EXPECT_EQ(c->LabelCount(), labelsBefore);
}

TEST_F(WindowFixture, ProblemRebindsItsWindowAndControlLossHidesIt)
{
    GraphProblem p(TwoCurves + QStringLiteral(R"(<xygraph name="g2"><plot type="function" fx="x" title="Second">)"
                                              R"(<interaction yaxis="1"/></plot></xygraph>)"),
                   QStringLiteral("g,g2"));
    TfrmInteractions* w = open(p);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Graph(), p.graph());
    QPointer<TfrmInteractions> first = w;
    TfrmInteractions* again = open(p, QStringLiteral("g2"));
    EXPECT_EQ(again, first.data()); // the same window, bound to the other graph
    EXPECT_EQ(again->Graph(), p.graph(QStringLiteral("g2")));
    EXPECT_EQ(again->Control(), p.graph(QStringLiteral("g2"))->InlineControl());
    EXPECT_EQ(again->lblSelect->text(), QStringLiteral("Second"));

    // Close hides; the next click shows it again.
    QTest::mouseClick(again->btnClose, Qt::LeftButton);
    EXPECT_FALSE(again->isVisible());
    open(p, QStringLiteral("g2"));
    EXPECT_TRUE(again->isVisible());

    // The control goes away: the window hides and keeps working without it.
    auto* own = new TTDXXYGraphControl();
    p.graph(QStringLiteral("g2"))->ConfigureGraphControl(*own, true);
    p.problem.ShowInteractionsWindow(p.graph(QStringLiteral("g2")), own);
    EXPECT_EQ(again->Control(), own);
    EXPECT_TRUE(again->isVisible());
    delete own;
    EXPECT_FALSE(again->isVisible());
    EXPECT_EQ(again->Control(), nullptr);
    again->btnResetGraphClick();
}

TEST_F(WindowFixture, StaysOnItsScreen)
{
    GraphProblem p(TwoCurves, QStringLiteral("g"));
    p.boxes.setScreenGeometry(QRect(0, 0, 500, 300));
    TfrmInteractions* w = open(p);
    ASSERT_TRUE(w);
    ASSERT_LT(w->frameGeometry().height(), 300);
    EXPECT_LE(w->frameGeometry().right(), 499);
    EXPECT_EQ(w->frameGeometry().bottom(), 299);
    EXPECT_GE(w->frameGeometry().left(), 0);
    EXPECT_GE(w->frameGeometry().top(), 0);
}

// The slope example: a click on the graph opens the window on the dashed line; sliding its
// slope and intercept onto the drawn line's values lays the two lines together, and the values
// read off the sliders are the right answers (the sliders change only the dashed line's
// variables).
namespace {

const QString SlopeExample = QStringLiteral(RIR_SOURCE_DIR "/examples/slope-explorer.xml");

// The slope example's window, opened by a click on its dashed line.
TfrmInteractions* openOnDashedLine(GraphProblem& p)
{
    TfrmInteractions::Register();
    TTDXXYGraph* g = p.graph(QStringLiteral("lines"));
    TTDXXYGraphControl* c = g ? g->InlineControl() : nullptr;
    if (!c)
        return nullptr;
    (void)c->Picture();
    const QPoint onDashed(c->AxisX().ValueToPixel(3), c->AxisY().ValueToPixel(6));
    QTest::mousePress(c, Qt::LeftButton, {}, onDashed);
    QTest::mouseRelease(c, Qt::LeftButton, {}, onDashed);
    auto* w = dynamic_cast<TfrmInteractions*>(p.problem.InteractionWindow());
    if (w)
        w->FrameMilliseconds = 0;
    return w;
}

} // namespace

TEST_F(WindowFixture, SlopeExampleMatchesTheDashedLineToTheDrawnOne)
{
    GraphProblem p(GraphProblem::File{SlopeExample});
    ASSERT_TRUE(p.problem.Log().isEmpty()) << p.problem.Log().join(u'\n').toStdString();
    TTDXXYGraph* g = p.graph(QStringLiteral("lines"));
    ASSERT_TRUE(g);
    TTDXXYGraphControl* c = g->InlineControl();
    TfrmInteractions* w = openOnDashedLine(p);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->SelectedPlot(), g->Plot(1));
    ASSERT_EQ(w->Sliders.size(), 2u);

    const double m = value(p, QStringLiteral("m")), b = value(p, QStringLiteral("b"));
    // Slope -4..4 by 0.5, intercept -6..6 by 1.
    moveAndRelease(w->Sliders[0], int((m + 4) / 0.5));
    moveAndRelease(w->Sliders[1], int(b + 6));
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("s")), m);
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("c")), b);
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("m")), m);
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("b")), b);
    auto* solid = dynamic_cast<TKvGraphFunction*>(c->GetPlot(0));
    auto* dashed = dynamic_cast<TKvGraphFunction*>(c->GetPlot(1));
    ASSERT_TRUE(solid && dashed);
    for (const double x : {-5.0, 0.0, 2.5}) {
        TKvGraphPt ps, pd;
        ASSERT_TRUE(solid->EvaluateAt(x, ps) && dashed->EvaluateAt(x, pd));
        EXPECT_DOUBLE_EQ(ps.Y, pd.Y) << x;
    }
    EXPECT_TRUE(w->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/slope-window.png")));
    EXPECT_TRUE(c->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/slope-graph.png")));
}

// A slider moved with the arrow keys applies each move as a release of the mouse does: the
// dashed line follows the value shown, in an animation from where it stood.
TEST_F(WindowFixture, ArrowKeysOnASliderMoveTheLine)
{
    GraphProblem p(GraphProblem::File{SlopeExample});
    TfrmInteractions* w = openOnDashedLine(p);
    ASSERT_TRUE(w);
    ASSERT_EQ(w->Sliders.size(), 2u);
    TTDXXYGraphControl* c = p.graph(QStringLiteral("lines"))->InlineControl();
    // The dashed line as the control draws it now.
    const auto dashedAt = [&](double x) {
        auto* dashed = dynamic_cast<TKvGraphFunction*>(c->GetPlot(1));
        TKvGraphPt pt;
        return dashed && dashed->EvaluateAt(x, pt) ? pt.Y : -1000.0;
    };
    const double before = dashedAt(2);
    int frames = 0;
    w->OnFrameShown = [&](int) { ++frames; };
    const double s0 = value(p, QStringLiteral("s")), c0 = value(p, QStringLiteral("c"));
    TInteractionSlider* slope = w->Sliders[0];
    ASSERT_LE(slope->value() + 4, slope->maximum());
    slope->setFocus();
    for (int k = 1; k <= 4; ++k) {
        QTest::keyClick(slope, Qt::Key_Right);
        // Slope -4..4 by 0.5: each press a half more, shown and drawn.
        EXPECT_DOUBLE_EQ(value(p, QStringLiteral("s")), s0 + 0.5 * k) << k;
        EXPECT_EQ(w->ValueLabels[0]->text(), p.problem.FormatNumber(QStringLiteral("#.--"), s0 + 0.5 * k).trimmed());
        EXPECT_EQ(frames, 11 * k);
    }
    EXPECT_DOUBLE_EQ(before, s0 * 2 + c0);
    EXPECT_DOUBLE_EQ(dashedAt(2), (s0 + 2) * 2 + c0);
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("c")), c0);
    // A key the slider does not move with applies nothing.
    QTest::keyClick(slope, Qt::Key_A);
    EXPECT_EQ(frames, 44);
}

namespace {

// The centre of a slider's handle at a position.
QPoint handleAt(const TInteractionSlider& s, int position)
{
    QStyleOptionSlider opt;
    opt.initFrom(&s);
    opt.orientation = Qt::Horizontal;
    opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    opt.minimum = s.minimum();
    opt.maximum = s.maximum();
    opt.sliderPosition = opt.sliderValue = position;
    opt.singleStep = s.singleStep();
    opt.pageStep = s.pageStep();
    return s.style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, &s).center();
}

// Counts the paints of a widget.
struct PaintCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        count += e->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

// A slider dragged with the mouse redraws the graph as it goes: the moves made before the
// queued events are handled give one drawing of the value the slider shows then, never one
// per move left behind; the release keeps the last value without an animation from the start.
TEST_F(WindowFixture, DraggedSliderDrawsTheLatestValueOnceTheQueueIsRun)
{
    GraphProblem p(GraphProblem::File{QStringLiteral(RIR_SOURCE_DIR "/examples/slope-explorer.xml")});
    TTDXXYGraph* g = p.graph(QStringLiteral("lines"));
    ASSERT_TRUE(g && g->InlineControl());
    TTDXXYGraphControl* c = g->InlineControl();
    TfrmInteractions* w = open(p, QStringLiteral("lines"));
    ASSERT_TRUE(w && w->Sliders.size() == 2u);
    int frames = 0;
    w->OnFrameShown = [&](int) { ++frames; };
    PaintCounter paints;
    c->installEventFilter(&paints);
    QCoreApplication::processEvents();
    // The dashed line y = s x + c as the control draws it, at x = 1.
    auto dashedAtOne = [&] {
        TKvGraphPt pt;
        auto* f = dynamic_cast<TKvGraphFunction*>(c->GetPlot(1));
        return f && f->EvaluateAt(1, pt) ? pt.Y : -1000;
    };
    TInteractionSlider* slope = w->Sliders[0];
    ASSERT_EQ(slope->value(), 8); // s = 0 on -4..4 by 0.5
    EXPECT_DOUBLE_EQ(dashedAtOne(), 6);

    // Three moves, then the queue: the graph shows the last of them, drawn once.
    QTest::mousePress(slope, Qt::LeftButton, {}, handleAt(*slope, 8));
    ASSERT_TRUE(slope->isSliderDown());
    for (const int position : {10, 12, 14})
        QTest::mouseMove(slope, handleAt(*slope, position));
    ASSERT_EQ(slope->value(), 14);
    paints.count = 0;
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("s")), 3);
    EXPECT_DOUBLE_EQ(dashedAtOne(), 9);
    EXPECT_EQ(paints.count, 1);
    EXPECT_EQ(w->ValueLabels[0]->text(), QStringLiteral("3"));
    EXPECT_TRUE(g->InInteraction);

    // Back down and released: the last value stays, described, without an animation.
    for (const int position : {12, 6, 4})
        QTest::mouseMove(slope, handleAt(*slope, position));
    QTest::mouseRelease(slope, Qt::LeftButton, {}, handleAt(*slope, 4));
    ASSERT_EQ(slope->value(), 4);
    paints.count = 0;
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("s")), -2);
    EXPECT_DOUBLE_EQ(dashedAtOne(), 4);
    EXPECT_EQ(paints.count, 1);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(g->Plot(1) ? dynamic_cast<TTDXXYPlot*>(g->Plot(1))->Interaction()->CurrentText : QString(),
              QStringLiteral("Slope of the dashed line = -2"));
    // A release where the drag left the slider does nothing more.
    QTest::mouseRelease(slope, Qt::LeftButton, {}, handleAt(*slope, 4));
    EXPECT_EQ(frames, 0);

    // Reset Graph gives the values from before the drag.
    QTest::mouseClick(w->btnResetGraph, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("s")), 0);
    EXPECT_DOUBLE_EQ(dashedAtOne(), 6);
    c->removeEventFilter(&paints);
}
