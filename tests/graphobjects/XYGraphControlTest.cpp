// Configuring graph controls from XY graphs: the state for both looks, the same state on every
// configuration, setting errors, extra ticks, the enlarge button and window, the tool-window
// click and the export popup.
#include "XYGraphSupport.h"

#include "graph/FormXYGrapher.h"
#include "graph/KvGraphLabel.h"
#include "graphobjects/ZoomButton.h"
#include "problem/RIRVariable.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest/QTest>

using namespace xygtest;

namespace {

// Builds one line of text from every setting of an axis that the tests read, so that two
// configurations can be compared as a single string. Value format and title fill %5 and %6 in one
// two-string arg call.
QString axisState(TKvGraphAxis& a)
{
    return QStringLiteral("%1..%2 sp%3 ls%4 f'%5' t'%6' v%7 loc%8 org%9 ")
               .arg(a.Minimum())
               .arg(a.Maximum())
               .arg(a.TickSpacing())
               .arg(a.LabelSpacing())
               .arg(a.ValueFormat(), a.Title())
               .arg(a.Visible())
               .arg(int(a.Location()))
               .arg(int(a.Origin()))
        + QStringLiteral("font %1/%2 title %3/%4 arrows %5%6 style %7 colour %8 alt %9")
              .arg(a.LabelFont().name())
              .arg(a.LabelFont().size())
              .arg(a.TitleFont().name())
              .arg(a.TitleFont().size())
              .arg(a.ShowMinArrow())
              .arg(a.ShowMaxArrow())
              .arg(int(a.TickStyle()))
              .arg(a.Color())
              .arg(a.AltTitlePos());
}

// Gathers the whole control into one string: size and look, title and insets, then the three axes.
// The count of child widgets is included so that a second enlarge button or any other doubled
// child changes the string even when every setting matches.
QString state(TTDXXYGraphControl& c)
{
    // The four margins are joined into one comma-separated field, so the first string needs only
    // the nine markers %1 to %9.
    QString s = QStringLiteral("size %1x%2 iso %3 sq %4 grid %5/%6 outline %7/%8 margins %9 ")
                    .arg(c.width())
                    .arg(c.height())
                    .arg(c.Isotropic())
                    .arg(c.SquareGraph())
                    .arg(c.ShowGrid())
                    .arg(c.GridColor())
                    .arg(c.ShowOutline())
                    .arg(c.OutlineColor())
                    .arg(QStringLiteral("%1,%2,%3,%4").arg(c.MarginLeft()).arg(c.MarginTop()).arg(c.MarginRight()).arg(c.MarginBottom()));
    s += QStringLiteral("title '%1' %2 %3/%4 insets %5,%6 parts %7 plots %8 labels %9 ")
             .arg(c.Title())
             .arg(int(c.TitlePosition()))
             .arg(c.TitleFont().name())
             .arg(c.TitleFont().size())
             .arg(c.TitleInsetLeft())
             .arg(c.TitleInsetRight())
             .arg(c.findChildren<QWidget*>().size())
             .arg(c.PlotCount())
             .arg(c.LabelCount());
    s += QStringLiteral("| x ") + axisState(c.AxisX()) + QStringLiteral(" | y ") + axisState(c.AxisY())
        + QStringLiteral(" | alt ") + axisState(c.AltAxisY());
    return s;
}

// Returns null when the problem has no graph of that name. The default "g" matches the name that
// almost every test gives its graph.
TTDXXYGraphControl* controlOf(GraphProblem& p, const QString& name = QStringLiteral("g"))
{
    TTDXXYGraph* g = p.graph(name);
    return g ? g->InlineControl() : nullptr;
}

// Variable a is limited to at least 2 and at most 2, so it can only be 2. The tests count on ~a
// giving 2; for example "Graph ~a" becomes "Graph 2", min "-~a" becomes -2, max "3*~a" becomes 6
// and tickspacing "~a/2" becomes 1.
const QString Vars = QStringLiteral(
    R"(<var name="a" type="int"><constraint><limits><limit type="ge">2</limit><limit type="le">2</limit></limits></constraint></var>)");

} // namespace

// Checks the normal look once with explicit numbers, then checks that further configurations with
// the button leave the state string unchanged.
TEST(XYGraphControl, NormalLookStateIsTheSameEveryTime)
{
    GraphProblem p(Vars + QStringLiteral(
                       R"(<xygraph name="g" size="large" grid="1" anisotropic="1" title="Graph ~a" titlepos="top" xminarrow="1">)"
                       R"(<xaxis title="time" min="-~a" max="3*~a" tickspacing="~a/2" labelspacing="2" format="0.0" location="min"/>)"
                       R"(<yaxis title="h" min="-1" max="1" tickspacing="0.25" labelorigin="max" vertical="1"/></xygraph>)"),
                   QStringLiteral("g"));
    // An empty log shows that every setting text, including the ~a references, evaluated without
    // error.
    ASSERT_TRUE(p.log().isEmpty()) << p.log().toStdString();
    TTDXXYGraphControl* c = controlOf(p);
    ASSERT_TRUE(c);
    // The size "large" gives a 230 by 230 control in the normal look. Compare the calculator look
    // below.
    EXPECT_EQ(c->size(), QSize(230, 230));
    EXPECT_FALSE(c->Isotropic());
    EXPECT_TRUE(c->ShowGrid());
    EXPECT_EQ(c->GridColor(), TColor(0xCCCCCC));
    EXPECT_EQ(c->Title(), QStringLiteral("Graph 2"));
    EXPECT_EQ(c->TitlePosition(), tpTop);
    EXPECT_EQ(c->MarginLeft(), 17);
    EXPECT_FALSE(c->ShowOutline());
    TKvGraphAxis& x = c->AxisX();
    EXPECT_EQ(x.Minimum(), -2);
    EXPECT_EQ(x.Maximum(), 6);
    EXPECT_EQ(x.TickSpacing(), 1);
    EXPECT_EQ(x.LabelSpacing(), 2);
    EXPECT_EQ(x.ValueFormat(), QStringLiteral("0.0"));
    EXPECT_EQ(x.Title(), QStringLiteral("time"));
    EXPECT_EQ(x.Location(), aoMinimum);
    EXPECT_TRUE(x.ShowMinArrow());
    EXPECT_EQ(x.LabelFont().name(), QStringLiteral("Arial"));
    EXPECT_EQ(x.TitleFont().name(), QStringLiteral("Times New Roman"));
    EXPECT_EQ(x.TitleFont().size(), 9);
    EXPECT_EQ(x.Color(), TColor(0x404040));
    TKvGraphAxis& y = c->AxisY();
    // Spacing the test does not set comes back as -1, not 0. The calculator look instead expects 0
    // on every axis.
    EXPECT_EQ(y.LabelSpacing(), -1) << "a yaxis element without labelspacing";
    EXPECT_EQ(y.Origin(), aoMaximum);
    EXPECT_TRUE(y.AltTitlePos());
    // The alternate y axis stays hidden but still takes its place at the maximum and copies the y
    // tick spacing of 0.25.
    EXPECT_FALSE(c->AltAxisY().Visible());
    EXPECT_EQ(c->AltAxisY().Location(), aoMaximum);
    EXPECT_EQ(c->AltAxisY().LabelSpacing(), -1);
    EXPECT_EQ(c->AltAxisY().TickSpacing(), 0.25);
    ASSERT_TRUE(c->EnlargeButton);
    // With titlepos="top" the button's width is taken from the left of the title row. Configuring
    // without the button later sets this inset back to 0.
    EXPECT_EQ(c->TitleInsetLeft(), TZoomButton::Side) << "the button sits in the title row";

    // A student's part (tag -1) survives; everything else is rebuilt alike.
    auto* mark = Component::create<TKvGraphLabel>(c);
    // A tag of -1 marks a label as the student's, so reconfiguration must keep this exact object,
    // as the GetLabel check shows.
    mark->setTag(-1);
    const QString before = state(*c);
    p.graph()->ConfigureGraphControl(*c, true);
    p.graph()->ConfigureGraphControl(*c, true);
    EXPECT_EQ(state(*c), before);
    EXPECT_EQ(c->LabelCount(), 1);
    EXPECT_EQ(c->GetLabel(0), mark);
    EXPECT_EQ(c->findChildren<TZoomButton*>().size(), 1) << "one enlarge button, not one per configuration";
    QPointer<QWidget> button = c->EnlargeButton;
    // Configuring again with false must remove the button that the earlier calls created.
    p.graph()->ConfigureGraphControl(*c, false);
    // Posted deferred deletions are run first. If the button is removed through deleteLater, the
    // QPointer reads null only after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(button) << "configured without the button";
    EXPECT_FALSE(c->OnDblClick);
    EXPECT_EQ(c->TitleInsetLeft(), 0);
}

// The ti82 style gives its own sizes, margins, fonts and tick styles, and the state string must
// still come out the same on reconfiguration.
TEST(XYGraphControl, CalculatorLookState)
{
    GraphProblem p(QStringLiteral(R"(<xygraph name="g" size="large" style="ti82" grid="1" title="T">)"
                                  R"(<xaxis title="x" min="-5" max="5" tickspacing="1" labelspacing="1"/></xygraph>)"),
                   QStringLiteral("g"));
    TTDXXYGraphControl* c = controlOf(p);
    ASSERT_TRUE(c);
    const QString first = state(*c);
    p.graph()->ConfigureGraphControl(*c, true);
    EXPECT_EQ(state(*c), first);
    // The same size "large" gives 230 by 140 here, against 230 by 230 in the normal look.
    EXPECT_EQ(c->size(), QSize(230, 140));
    EXPECT_FALSE(c->Isotropic());
    EXPECT_FALSE(c->ShowGrid());
    EXPECT_TRUE(c->ShowOutline());
    EXPECT_EQ(c->OutlineColor(), clBlack);
    EXPECT_EQ(c->MarginLeft(), 6);
    EXPECT_EQ(c->MarginTop(), 15);
    EXPECT_EQ(c->MarginRight(), 15);
    EXPECT_EQ(c->MarginBottom(), 2);
    for (TKvGraphAxis* a : {&c->AxisX(), &c->AxisY(), &c->AltAxisY()}) {
        EXPECT_EQ(a->LabelSpacing(), 0);
        EXPECT_FALSE(a->ShowMaxArrow());
        EXPECT_EQ(a->LabelFont().name(), QStringLiteral("Courier New"));
    }
    EXPECT_EQ(c->AxisX().TickStyle(), tkInverted);
    EXPECT_EQ(c->AltAxisY().TickStyle(), tkNormal);
    EXPECT_EQ(c->AxisX().Title(), QString());
    // The calculator look clears the x axis title. The test expects the alternate y axis, not the
    // y axis, to carry the title "y".
    EXPECT_EQ(c->AltAxisY().Title(), QStringLiteral("y"));
    // In this look MapColor turns clRed into colour 0.
    EXPECT_EQ(p.graph()->MapColor(clRed), TColor(0));
}

TEST(XYGraphControl, SettingErrorsAreReportedAndGiveZero)
{
    // The second piece uses the R"x( delimiter because its text contains `)"` after "nosuch(2",
    // which would end a plain R"( raw string.
    GraphProblem p(QStringLiteral(R"(<xygraph name="g"><xaxis min="1+" max="5" tickspacing="1"/>)"
                                  R"x(<yaxis min="-1" max="nosuch(2)" tickspacing="1"/></xygraph>)x"),
                   QStringLiteral("g"));
    TTDXXYGraphControl* c = controlOf(p);
    ASSERT_TRUE(c);
    // A setting whose text fails to evaluate, here the incomplete "1+" or the unknown function
    // nosuch, leaves the value at 0 and logs one line naming the object and the setting.
    EXPECT_EQ(c->AxisX().Minimum(), 0);
    EXPECT_EQ(c->AxisY().Maximum(), 0);
    const QString log = p.log();
    EXPECT_TRUE(log.contains(QStringLiteral("Error in object g setting xmin"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Error in object g setting ymax"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("setting xmax")));
}

TEST(XYGraphControl, ExtremeRangesStayBounded)
{
    // Huge ranges, a tiny tick spacing, NaN limits from 0/0 and sqrt(-1), and a zero spacing must
    // still draw without failing.
    GraphProblem p(QStringLiteral(R"(<xygraph name="g"><xaxis min="-1e308" max="1e308" tickspacing="1e-300"/>)"
                                  R"x(<yaxis min="0/0" max="sqrt(-1)" tickspacing="0"/></xygraph>)x"),
                   QStringLiteral("g"));
    TTDXXYGraphControl* c = controlOf(p);
    ASSERT_TRUE(c);
    const QImage& picture = c->Picture();
    // With no size attribute the picture is 105 by 105.
    EXPECT_EQ(picture.size(), QSize(105, 105));
    // A range of 2e308 with spacing 1e-300 would mean far too many ticks. The list must stay at
    // 200 or fewer.
    EXPECT_LE(c->AxisX().TickList().Count(), 200) << "too many ticks fall back to the ends";
}

TEST(XYGraphControl, ExtraTicksReachTheTickList)
{
    // hidexticks hides the automatic x ticks, so only the authored ticks remain and the count can
    // be checked exactly.
    GraphProblem p(Vars + QStringLiteral(
                       R"(<xygraph name="g" hidexticks="1"><xaxis min="0" max="10" tickspacing="1" labelspacing="1"/>)"
                       R"(<xtick value="~a+0.5" type="major" align="Right" hidegrid="1"/>)"
                       R"(<xtick value="7" label="seven ~a" type="minor"/>)"
                       R"(<xtick value="1+" label="bad"/>)"
                       R"(<ytick value="3" format="#.##"/></xygraph>)"),
                   QStringLiteral("g"));
    TTDXXYGraphControl* c = controlOf(p);
    ASSERT_TRUE(c);
    const TKvGraphTickList& xt = c->AxisX().TickList();
    ASSERT_EQ(xt.Count(), 2) << "hidden automatic ticks, the failing tick left out";
    // ~a+0.5 gives 2.5, and with no label the text is the value itself.
    EXPECT_EQ(xt[0].Value, 2.5);
    EXPECT_EQ(xt[0].Text, QStringLiteral("2.5"));
    // The test expects kind 2 for "major" and 1 for "minor", and alignment 1 for "Right" and 2
    // when align is left out.
    EXPECT_EQ(xt[0].Kind, 2);
    EXPECT_EQ(xt[0].Alignment, 1);
    EXPECT_TRUE(xt[0].NoGrid);
    EXPECT_EQ(xt[1].Text, QStringLiteral("seven 2"));
    EXPECT_EQ(xt[1].Kind, 1);
    EXPECT_EQ(xt[1].Alignment, 2);
    // The y ticks are not hidden, so the authored tick sits among the automatic ones and has to be
    // searched for. Its "#.##" format is expected to give "3.00" with kind 0.
    const TKvGraphTickList& yt = c->AxisY().TickList();
    bool found = false;
    QString all;
    // Every tick is written into one string for the failure message.
    for (const TKvGraphTick& t : yt.ticks()) {
        all += QStringLiteral("%1:%2:%3 ").arg(t.Value).arg(t.Kind).arg(t.Text);
        if (t.Value == 3 && t.Kind == 0 && t.Text == QStringLiteral("3.00"))
            found = true;
    }
    EXPECT_TRUE(found) << "the y tick next to the automatic ones: " << all.toStdString();
    EXPECT_TRUE(p.log().isEmpty()) << "a failing tick is skipped silently";
}

namespace {

// A plot that labels bars on the x axis, as histograms do.
class BarPlot : public TTDXXYGraphComponent {
public:
    using TTDXXYGraphComponent::TTDXXYGraphComponent;
    // Reports itself as a plot, so the graph asks it for bar ticks. AddToGraph draws nothing.
    Kind ComponentKind() const override { return ckPlot; }
    void AddToGraph(TTDXXYGraphControl&) override {}
    // Adds one tick labelled "bar" to the list it is handed.
    void AddBarTicks(TKvGraphTickList& list) override { list.AddTick(QStringLiteral("bar"), 2, 4, 2, true); }
};

} // namespace

TEST(XYGraphControl, BarLabelsOfVisiblePlotsReachTheXTicks)
{
    // The graph is set up with an empty second argument, and the test then configures a control of
    // its own.
    GraphProblem p(QStringLiteral(R"(<xygraph name="g" hidexticks="1"/>)"), QString());
    TTDXXYGraph* g = p.graph();
    ASSERT_TRUE(g);
    // Two bar plots are added, the second marked invisible. The exact count of 1 shows that only
    // the visible one contributes, because hidexticks removes the automatic x ticks.
    g->AddComponent(std::make_unique<BarPlot>(g));
    auto hidden = std::make_unique<BarPlot>(g);
    hidden->Visible = false;
    g->AddComponent(std::move(hidden));
    TTDXXYGraphControl c;
    g->ConfigureGraphControl(c, false);
    ASSERT_EQ(c.AxisX().TickList().Count(), 1);
    EXPECT_EQ(c.AxisX().TickList()[0].Text, QStringLiteral("bar"));
    // The y axis is not hidden and keeps its automatic ticks.
    EXPECT_EQ(c.AxisY().TickList().Count() > 0, true);
}

TEST(XYGraphControl, EnlargedTicksOnlyInTheEnlargedWindow)
{
    GraphProblem p(QStringLiteral(
                       R"(<xygraph name="g"><xaxis min="0" max="10" tickspacing="1" labelspacing="1" enlargedticks="1" )"
                       R"(tickspacingenlarged="0.5" labelspacingenlarged="4" formatenlarged="0.0"/></xygraph>)"),
                   QStringLiteral("g"));
    TTDXXYGraphControl* c = controlOf(p);
    ASSERT_TRUE(c);
    // The inline control keeps the normal spacings even though enlarged ones are set.
    EXPECT_EQ(c->AxisX().TickSpacing(), 1);
    EXPECT_EQ(c->AxisX().LabelSpacing(), 1);
    // The window owns a control of its own, which is configured as enlarged.
    auto window = p.graph()->CreateEnlargedWindow(c);
    TTDXXYGraphControl* big = window->Graph();
    EXPECT_TRUE(big->Enlarged);
    EXPECT_EQ(big->AxisX().TickSpacing(), 0.5);
    EXPECT_EQ(big->AxisX().LabelSpacing(), 4);
    EXPECT_EQ(big->AxisX().ValueFormat(), QStringLiteral("0.0"));
    EXPECT_EQ(big->AxisY().TickSpacing(), 1) << "the y axis has no enlarged settings";
    // The enlarged control gets neither its own enlarge button nor a click handler.
    EXPECT_FALSE(big->EnlargeButton);
    EXPECT_FALSE(big->OnGraphClick);
}

// The enlarged window is titled after the graph it shows (its title with references
// expanded, on one line), not after the program; a graph without a title gives a plain name.
TEST(XYGraphControl, EnlargedWindowIsTitledAfterTheGraph)
{
    // Each row pairs a title attribute with the caption the window must show.
    const struct {
        const char* title;
        const char* caption;
    } rows[] = {
        {"Height of ~v", "Height of 7"},
        {"Two&#10;lines", "Two lines"},
        {"", "Graph Window"},
    };
    for (const auto& r : rows) {
        GraphProblem p(QStringLiteral(R"(<var name="v" type="int"><constraint><incl><expr>7</expr></incl></constraint></var>)"
                                      R"(<xygraph name="g" title="%1"/>)")
                           .arg(QString::fromLatin1(r.title)),
                       QStringLiteral("g"));
        TTDXXYGraphControl* c = controlOf(p);
        ASSERT_TRUE(c);
        auto window = p.graph()->CreateEnlargedWindow(c);
        EXPECT_EQ(window->windowTitle(), QString::fromLatin1(r.caption)) << r.title;
    }
}

TEST(XYGraphControl, ZoomButtonCornersAndTitleRow)
{
    // right and bottom name the corner the button should sit in. inTitleRow is true when that
    // corner lies on the title's edge: North-East with a top title and South-East with a bottom
    // one.
    struct Row {
        const char* zoom;
        const char* titlepos;
        bool right, bottom, inTitleRow;
    } rows[] = {
        {"North-East", "top", true, false, true},
        {"North-West", "bottom", false, false, false},
        {"South-East", "bottom", true, true, true},
        {"South-West", "top", false, true, false},
    };
    for (const Row& r : rows) {
        GraphProblem p(QStringLiteral(R"(<xygraph name="g" size="medium" zoombtn="%1" titlepos="%2"/>)")
                           .arg(QLatin1String(r.zoom), QLatin1String(r.titlepos)),
                       QStringLiteral("g"));
        TTDXXYGraphControl* c = controlOf(p);
        ASSERT_TRUE(c && c->EnlargeButton) << r.zoom;
        QWidget* b = c->EnlargeButton;
        EXPECT_EQ(b->toolTip(), QStringLiteral("Click to enlarge graph"));
        // The size "medium" gives a 150-pixel control, so a right corner puts the button at 150
        // minus its width.
        EXPECT_EQ(b->x(), r.right ? 150 - b->width() : 0) << r.zoom;
        EXPECT_EQ(b->y(), r.bottom ? 150 - b->height() : 0) << r.zoom;
        EXPECT_EQ(c->TitleInsetRight(), r.inTitleRow ? b->width() : 0) << r.zoom;
        // After the resize the button must follow the new right edge at 200.
        c->resize(200, 180);
        EXPECT_EQ(b->x(), r.right ? 200 - b->width() : 0) << "anchored " << r.zoom;
    }
    // zoombtn="none" removes both the button and double-click enlarging.
    GraphProblem none(QStringLiteral(R"(<xygraph name="g" zoombtn="none"/>)"), QStringLiteral("g"));
    TTDXXYGraphControl* c = controlOf(none);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->EnlargeButton);
    EXPECT_TRUE(c->findChildren<TZoomButton*>().isEmpty());
    EXPECT_FALSE(c->OnDblClick);
}

TEST(XYGraphControl, EnlargingByButtonAndDoubleClick)
{
    GraphProblem p(QStringLiteral(R"(<xygraph name="g" size="medium"/>)"), QStringLiteral("g"));
    TTDXXYGraph* g = p.graph();
    TTDXXYGraphControl* c = controlOf(p);
    ASSERT_TRUE(c && c->EnlargeButton);
    // One label is the student's (tag -1) and one is the graph's own (tag 0). Only the first
    // should be copied into the window.
    auto* answer = Component::create<TKvGraphLabel>(c);
    answer->setTag(-1);
    auto* own = Component::create<TKvGraphLabel>(c);
    own->setTag(0);

    // The window shows the graph with the student's parts copied; OK reaches the event.
    int shown = 0, ok = 0, labels = -1;
    g->OnEnlargedShow = [&](QDialog& w) {
        ++shown;
        labels = static_cast<TFrmXYGrapher&>(w).Graph()->LabelCount();
    };
    // OK configures the graph again while the button's click is still being handled.
    g->OnEnlargedOK = [&](QDialog&) {
        ++ok;
        g->ConfigureGraphControl(*c, true);
    };
    // Queues the answer for the next modal dialog, so the click returns without waiting for input.
    p.boxes.answerDialog(QDialog::Accepted);
    QTest::mouseClick(c->EnlargeButton, Qt::LeftButton);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(labels, 1) << "only the tag -1 part goes to the window";
    // One dialog is recorded, so a single click opened a single window.
    ASSERT_EQ(p.boxes.dialogs().size(), 1u);

    p.boxes.answerDialog(QDialog::Rejected);
    // A double click opens the window too. Cancelling it must not reach OnEnlargedOK.
    QTest::mouseDClick(c, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(ok, 1) << "cancelled";

    int requests = 0;
    // Once this handler is set, clicking calls it with the graph and opens no window of its own.
    g->OnEnlargeRequest = [&](TTDXXYGraph& sender) {
        EXPECT_EQ(&sender, g);
        ++requests;
    };
    QTest::mouseClick(c->EnlargeButton, Qt::LeftButton);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(shown, 2) << "the request replaces the window";

    // ResetAnswer clears the show handler but, as checked below, keeps the request handler.
    g->ResetAnswer();
    EXPECT_FALSE(g->OnEnlargedShow);
    EXPECT_TRUE(g->OnEnlargeRequest) << "the request stays";
}

TEST(XYGraphControl, DataGraphClickOpensTheDataGrapherNotTheWindow)
{
    GraphProblem p(QStringLiteral(R"(<array name="t"><data expr="1"/></array>)"
                                  R"(<xygraph name="g"><datagraph><XSeries arrayname="t"/></datagraph></xygraph>)"),
                   QStringLiteral("g"));
    TTDXXYGraph* g = p.graph();
    TTDXXYGraphControl* c = controlOf(p);
    ASSERT_TRUE(c);
    // A data graph inside the xygraph makes the control answer clicks.
    EXPECT_TRUE(c->OnGraphClick) << "a graph with a data graph answers clicks";
    int requests = 0;
    g->OnEnlargeRequest = [&](TTDXXYGraph&) { ++requests; };
    // The double click goes to the data graph's handling, so the request handler is never reached.
    QTest::mouseDClick(c, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(requests, 0) << "double click does not enlarge a graph with a data graph";

    GraphProblem plain(QStringLiteral(R"(<xygraph name="g"/>)"), QStringLiteral("g"));
    EXPECT_FALSE(controlOf(plain)->OnGraphClick);
}

TEST(XYGraphControl, ExportPopupOnlyInPreview)
{
    {
        // Without the extra true argument, which the test name calls preview, a right click
        // creates no menu.
        GraphProblem p(QStringLiteral(R"(<xygraph name="g"/>)"), QStringLiteral("g"));
        TTDXXYGraphControl* c = controlOf(p);
        ASSERT_TRUE(c);
        QTest::mouseClick(c, Qt::RightButton, {}, QPoint(40, 40));
        EXPECT_FALSE(p.graph()->PopupMenu());
    }
    // The third argument true builds this problem in the mode the test name calls preview.
    GraphProblem p(QStringLiteral(R"(<xygraph name="g" size="medium"><plot type="function" fx="x" linecolor="clRed"/></xygraph>)"),
                   QStringLiteral("g"), true);
    TTDXXYGraph* g = p.graph();
    TTDXXYGraphControl* c = controlOf(p);
    ASSERT_TRUE(c);
    // The right click creates the menu and records which control it was opened on.
    QTest::mouseClick(c, Qt::RightButton, {}, QPoint(40, 40));
    QMenu* menu = g->PopupMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(g->PopupControl(), c);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Save GIF Image..."));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Copy to Clipboard"));
    menu->hide();

    // Copying puts the control's picture, 150 by 150 for the size "medium", on the clipboard.
    menu->actions()[1]->trigger();
    const QImage copied = p.boxes.clipboardImage();
    EXPECT_EQ(copied.size(), QSize(150, 150));
    // The red line of fx=x is expected to cross the centre pixel.
    EXPECT_NE(copied.pixel(75, 75), QColor(Qt::white).rgb()) << "the line through the middle";

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("graph.gif"));
    // Queues the file name that the save dialog will return.
    p.boxes.answerFileName(file);
    menu->actions()[0]->trigger();
    // Exactly one file question is asked, with this caption.
    ASSERT_EQ(p.boxes.fileQuestions(), QStringList{QStringLiteral("Save Graph as GIF image")});
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A written GIF file starts with the signature "GIF8".
    EXPECT_TRUE(f.read(6).startsWith("GIF8"));

    // Cancelled: nothing written.
    EXPECT_FALSE(g->SaveAsGif());
    // A place that cannot be written says so.
    p.boxes.answerFileName(dir.filePath(QStringLiteral("no/such/folder/g.gif")));
    // The unwritable path makes SaveAsGif return false and show exactly one message.
    EXPECT_FALSE(g->SaveAsGif());
    EXPECT_EQ(p.boxes.messages().size(), 1u);
    // Later calls return the same menu object instead of building a new one.
    EXPECT_EQ(g->PopupMenu(), menu) << "one menu per object";
}

TEST(XYGraphControl, ControlsAreTrackedUntilFreed)
{
    // h links to three names, given with a comma and a space between them: an existing graph, a
    // missing name and a variable.
    GraphProblem p(QStringLiteral(R"(<xygraph name="g"/><xygraph name="h" graphlinks="g, nosuch, a"/>)") + Vars,
                   QStringLiteral("g"));
    TTDXXYGraph* g = p.graph();
    ASSERT_EQ(g->ControlCount(), 1);
    TTDXXYGraphControl* c = g->Control(0);
    EXPECT_EQ(g->GetGraphControl(), c);
    // With only an inline control there is no print control.
    EXPECT_EQ(g->PrintControl(), nullptr);
    // Deleting the control must take it off the graph's list, so neither the count nor
    // InlineControl points at freed memory.
    delete c;
    EXPECT_EQ(g->ControlCount(), 0);
    EXPECT_EQ(g->InlineControl(), nullptr);

    TTDXXYGraph* h = p.graph(QStringLiteral("h"));
    ASSERT_EQ(h->GraphLinkCount(), 3);
    EXPECT_EQ(h->GraphLink(0), g);
    EXPECT_EQ(h->GraphLink(1), nullptr);
    EXPECT_EQ(h->GraphLink(2), nullptr) << "a variable is no graph";
    // A variable is not a grapher that lets the student draw, so AddGrapher keeps nothing.
    h->AddGrapher(p.problem.FindObject(QStringLiteral("a")));
    EXPECT_EQ(h->GrapherCount(), 0) << "only student-drawing graphers";
}

TEST(XYGraphControl, RememberedVariablesAreRestored)
{
    GraphProblem p(Vars + QStringLiteral(R"(<xygraph name="g"><xaxis min="-~a" max="~a" tickspacing="1"/></xygraph>)"));
    TTDXXYGraph* g = p.graph();
    auto* a = dynamic_cast<TTDXVariable*>(p.problem.FindObject(QStringLiteral("a")));
    ASSERT_TRUE(g && a);
    // Remembering values is done inside an interaction, which InInteraction reports.
    g->BeginInteraction();
    EXPECT_TRUE(g->InInteraction);
    // Stores a's current value of 2 before the test changes it.
    g->RememberVariable(QStringLiteral("a"));
    a->SetValue(Value(5.0));
    g->RememberVariable(QStringLiteral("A")); // already remembered: the first value stays
    EXPECT_EQ(g->RememberedValue(QStringLiteral("a")).toDouble(), 2);
    TTDXXYGraphControl c;
    g->ConfigureGraphControl(c, false);
    // Reconfiguring during the interaction reads a as 5, so the axis maximum ~a becomes 5.
    EXPECT_EQ(c.AxisX().Maximum(), 5) << "values are taken anew at every configuration";
    // Restoring writes the stored 2 back into a and empties the remembered entry.
    g->RestoreVariables();
    EXPECT_EQ(a->GetValue().toDouble(), 2);
    EXPECT_TRUE(g->RememberedValue(QStringLiteral("a")).isEmpty());
    g->ConfigureGraphControl(c, false);
    // The next configuration reads the restored value, so the maximum is 2 again.
    EXPECT_EQ(c.AxisX().Maximum(), 2);
    g->EndInteraction();
    EXPECT_FALSE(g->InInteraction);
}
