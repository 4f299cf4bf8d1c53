// The graph interactions window: the curve list, the parameter rows with their sliders, value
// labels and range errors, the animation of a released slider, the value pickers and their
// markers on linked plots, Reset Graph, the place below the graph, and the problem binding its
// one window to the graph clicked.
#include "XYGraphSupport.h"

#include "graph/KvGraphFunction.h"
#include "graphobjects/FormInteractions.h"
#include "graphobjects/RIRXYInteraction.h"
#include "problem/RIRVariable.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest/QTest>

using namespace xygtest;

namespace {

// A plot kind for these tests: it keeps its interaction, its points (attribute "points",
// "x:y" pairs) and its markers, and records the value of its "track" expression every time
// it is drawn.
class TestPlot : public TTDXXYGraphComponent {
public:
    using TTDXXYGraphComponent::TTDXXYGraphComponent;
    Kind ComponentKind() const override { return ckPlot; }

    struct Marker {
        int kind;
        TTDXXYGraphComponent* source;
        int linkType;
        double value;
        TColor color;
    };
    std::unique_ptr<TTDXXYInteraction> Interaction;
    QString Track;
    QString Level; // drawn as the line y = level, with the expanded title as its hint
    std::vector<double> Xs, Ys;
    std::vector<Marker> Markers;
    std::vector<double> Drawn;

    void ReadXML(const TDomElement& element) override
    {
        TTDXXYGraphComponent::ReadXML(element);
        Track = element.getAttribute(u"track");
        Level = element.getAttribute(u"level");
        for (const QString& pair : element.getAttribute(u"points").split(u',', Qt::SkipEmptyParts)) {
            Xs.push_back(pair.section(u':', 0, 0).toDouble());
            Ys.push_back(pair.section(u':', 1, 1).toDouble());
        }
        for (const TDomElement* child : element.childElements())
            if (child->nameIs(u"interaction")) {
                Interaction = std::make_unique<TTDXXYInteraction>(Graph());
                Interaction->ReadXML(*child);
                break;
            }
    }
    void AddToGraph(TTDXXYGraphControl& control) override
    {
        if (!Level.isEmpty()) {
            auto* f = Component::create<TKvGraphFunction>(&control);
            f->SetFunctionType(ftFofX);
            f->Hint = Graph()->Expand(Title) + QStringLiteral("\nsecond line");
            const double y = Level.toDouble();
            f->OnGetFuncValue = [y](TKvGraphFunction&, double t, TKvGraphPt& pt) {
                pt.X = t;
                pt.Y = y;
                return true;
            };
        }
        if (Track.isEmpty())
            return;
        TTDXExpression e = TTDXExpression::CreateSubstituting(Graph()->Problem());
        e.SetText(Track);
        Drawn.push_back(e.EvaluateValue().toDouble());
    }
};

TestPlot* testPlot(TTDXXYGraphComponent* c)
{
    return dynamic_cast<TestPlot*>(c);
}

void installTestPlots()
{
    TTDXXYGraph::RegisterComponentKind(QStringLiteral("plot:testplot"),
                                       [](TTDXXYGraph* g) { return std::make_unique<TestPlot>(g); });
    TTDXInteractionPlotCalls& calls = TfrmInteractions::PlotCalls();
    calls.Interaction = [](TTDXXYGraphComponent& p) -> TTDXXYInteraction* {
        TestPlot* t = testPlot(&p);
        return t ? t->Interaction.get() : nullptr;
    };
    calls.DataValues = [](TTDXXYGraphComponent& p, int axis, std::vector<double>& values) {
        TestPlot* t = testPlot(&p);
        if (!t || t->Xs.empty())
            return false;
        values = axis == 0 ? t->Xs : t->Ys;
        return true;
    };
    calls.RecolourMarkers = [](TTDXXYGraphComponent& p, TColor color) {
        if (TestPlot* t = testPlot(&p))
            for (auto& m : t->Markers)
                m.color = color;
    };
    calls.Mark = [](TTDXXYGraphComponent& p, int kind, TTDXXYGraphComponent* source, int linkType, double value,
                    TColor color) {
        TestPlot* t = testPlot(&p);
        if (!t)
            return;
        for (auto& m : t->Markers)
            if (m.kind == kind && m.source == source && m.linkType == linkType && m.value == value) {
                m.color = color;
                return;
            }
        t->Markers.push_back({kind, source, linkType, value, color});
    };
    calls.ClearMarkers = [](TTDXXYGraphComponent& p) {
        if (TestPlot* t = testPlot(&p))
            t->Markers.clear();
    };
}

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
const QString TwoCurves = Vars + QStringLiteral(R"(<xygraph name="g">)"
    R"(<plot type="testplot" title="Line ~a" label="f" track="~a">)"
    R"(<interaction><Param varname="a" min="~lo" max="10" inc="0.5"/><Param varname=" b " min="-5" max="5" inc="1"/></interaction></plot>)"
    R"(<plot type="testplot" title="Other" label="h" level="3"><interaction><Param varname="nosuch" min="0" max="1" inc="1"/>)"
    R"(<Param varname="b" min="-5" max="5" inc="1"/></interaction></plot>)"
    R"(<plot type="testplot" title="Plain"/>)"
    R"(</xygraph>)");

struct WindowFixture : ::testing::Test {
    void SetUp() override { installTestPlots(); }
    void TearDown() override { TfrmInteractions::PlotCalls() = {}; }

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
    // Drags a slider with the keyboard to a position and releases the mouse over it.
    static void moveAndRelease(TInteractionSlider* s, int position)
    {
        s->setFocus();
        while (s->value() < position)
            QTest::keyClick(s, Qt::Key_Right);
        while (s->value() > position)
            QTest::keyClick(s, Qt::Key_Left);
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
    QTest::mousePress(c, Qt::LeftButton, {}, QPoint(c->AxisX().ValueToPixel(1), c->AxisY().ValueToPixel(3)));
    QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(c->AxisX().ValueToPixel(1), c->AxisY().ValueToPixel(3)));
    ASSERT_TRUE(c->ClickedPlot());
    TfrmInteractions* w = open(p);
    ASSERT_TRUE(w);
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
    GraphProblem p(Vars + QStringLiteral(R"(<xygraph name="g"><plot type="testplot" title="Only ~b">)"
                                         R"(<interaction xaxis="1"/></plot><plot type="testplot" title="Links only">)"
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
    GraphProblem p(Vars + QStringLiteral(R"(<xygraph name="g"><plot type="testplot" title="T"><interaction>)"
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
    TestPlot* plot = testPlot(p.graph()->Plot(0));
    TInteractionSlider* a = w->Sliders[0];

    // Moving shows the new value at once; the variable changes only on release.
    a->setFocus();
    QTest::keyClick(a, Qt::Key_Right);
    QTest::keyClick(a, Qt::Key_Right);
    EXPECT_EQ(w->ValueLabels[0]->text(), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("a")), 2);

    plot->Drawn.clear();
    QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("a")), 3);
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("b")), 1);
    EXPECT_TRUE(p.graph()->InInteraction);
    // Drawn when the interaction began, then once per frame from 2 to 3 in ten equal steps.
    ASSERT_EQ(plot->Drawn.size(), 12u);
    for (int k = 0; k <= 10; ++k)
        EXPECT_NEAR(plot->Drawn[std::size_t(k + 1)], 2 + k * 0.1, 1e-12) << k;

    // Releasing at the same value does nothing.
    plot->Drawn.clear();
    QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(plot->Drawn.empty());

    // The second slider moves on from the values now in place.
    moveAndRelease(w->Sliders[1], 0);
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("b")), -5);
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("a")), 3);

    // Reset Graph: the values from before the first change, the rows rebuilt from them.
    QTest::mouseClick(w->btnResetGraph, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("a")), 2);
    EXPECT_DOUBLE_EQ(value(p, QStringLiteral("b")), 1);
    EXPECT_FALSE(p.graph()->InInteraction);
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
        R"(<plot type="testplot" title="Data" label="d" points="3:1,1:2,3:-4,-2:2,2.5:0">)"
        R"(<interaction xaxis="1" yaxis="1" plotlinks="d,e.YX,k:m.XY,nosuch"/></plot>)"
        R"(<plot type="testplot" title="Fit" label="e"/></xygraph>)"
        R"(<xygraph name="k"><plot type="testplot" label="m"/></xygraph>)"),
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

    auto* d = testPlot(p.graph()->Plot(0));
    auto* e = testPlot(p.graph()->Plot(1));
    auto* m = testPlot(p.graph(QStringLiteral("k"))->Plot(0));
    w->cbxXValues->setFocus();
    QTest::keyClick(w->cbxXValues, Qt::Key_Down); // "-2"
    ASSERT_EQ(d->Markers.size(), 1u);
    EXPECT_EQ(d->Markers[0].value, -2);
    EXPECT_EQ(d->Markers[0].source, nullptr);
    EXPECT_EQ(d->Markers[0].color, clRed);
    ASSERT_EQ(e->Markers.size(), 1u);
    EXPECT_EQ(e->Markers[0].source, d);
    EXPECT_EQ(e->Markers[0].linkType, pltYX);
    ASSERT_EQ(m->Markers.size(), 1u);
    EXPECT_EQ(m->Markers[0].linkType, pltXY);
    EXPECT_EQ(m->Markers[0].kind, 0);

    // A second value: the old markers turn grey, the new ones are red.
    QTest::keyClick(w->cbxXValues, Qt::Key_Down); // "1"
    ASSERT_EQ(d->Markers.size(), 2u);
    EXPECT_EQ(d->Markers[0].color, clGray);
    EXPECT_EQ(d->Markers[1].value, 1);
    EXPECT_EQ(d->Markers[1].color, clRed);
    // The y picker marks at y values.
    w->cbxYValues->setCurrentIndex(2);
    EXPECT_EQ(d->Markers.back().kind, 1);
    EXPECT_EQ(d->Markers.back().value, 0);
    // "Select a value to plot" marks nothing.
    const std::size_t count = d->Markers.size();
    w->cbxXValues->setCurrentIndex(0);
    EXPECT_EQ(d->Markers.size(), count);

    // Reset frees the markers here and on the linked graph.
    QTest::mouseClick(w->btnResetGraph, Qt::LeftButton);
    EXPECT_TRUE(d->Markers.empty());
    EXPECT_TRUE(e->Markers.empty());
    EXPECT_TRUE(m->Markers.empty());
}

TEST_F(WindowFixture, ProblemRebindsItsWindowAndControlLossHidesIt)
{
    GraphProblem p(TwoCurves + QStringLiteral(R"(<xygraph name="g2"><plot type="testplot" title="Second">)"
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
