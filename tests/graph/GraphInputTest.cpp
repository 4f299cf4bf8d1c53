// The graph's input: presses, drags and releases of markers, clicks on plots, arrow keys,
// double clicks, cursors, label hover and the hint window's choice between shapes and plots.
#include "graph/KvGraphFrame.h"
#include "graph/KvGraphFunction.h"
#include "graph/KvGraphHintWindow.h"
#include "graph/KvGraphLabel.h"
#include "graph/KvGraphShapeBlob.h"
#include "platform/Exception.h"
#include "platform/fonts/FakeFontEngine.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace rir;

namespace {

// A 240 x 240 graph whose plot rectangle is (20, 20)-(220, 220) for -10..10 on both axes: a
// value v lies at pixel 120 + 10 v across and 120 - 10 v down.
struct InputGraph {
    // Declared first, so the fake font engine exists before the graph is built and, by reverse
    // destruction order, outlives it.
    ScopedFontEngine fonts{std::make_unique<FakeFontEngine>()};
    TKvXYGraph graph;
    // One entry per OnMoved call: the state as a number, then the x and y the handler received.
    std::vector<QString> log;
    InputGraph()
    {
        graph.resize(240, 240);
        // Fixed margins and non-isotropic scaling keep the plot rectangle at the fixed mapping
        // that px relies on.
        graph.SetAutoAdjustMargins(false);
        graph.SetIsotropic(false);
        // The default warp handler does nothing. The tracking test replaces it to record warp
        // targets.
        graph.OnWarpPointer = [](QPoint) {};
        // Called before any event is sent. Tests that add plots call it again afterwards.
        graph.Picture();
    }
    // For example, px(2,3) = (140,90). int() truncates, so px(0.1,0) = (121,120).
    static QPoint px(double x, double y) { return QPoint(int(120 + 10 * x), int(120 - 10 * y)); }
    // A mouse move with buttons held, which QTest's move cannot send.
    void move(QPoint p, Qt::MouseButtons buttons = Qt::NoButton, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), graph.mapToGlobal(QPointF(p)), Qt::NoButton, buttons, mods);
        QApplication::sendEvent(&graph, &e);
    }
    TKvGraphShapeBlob* blob(double x, double y)
    {
        auto* b = Component::create<TKvGraphShapeBlob>(&graph);
        // The blob is placed before OnMoved is set, so the placement is not logged.
        b->Moved(bsDragged, x, y);
        b->OnMoved = [this](TKvGraphBlob&, double& mx, double& my, TKvGraphBlobState s) {
            log.push_back(QStringLiteral("%1 %2 %3").arg(s).arg(mx).arg(my));
        };
        return b;
    }
};

} // namespace

TEST(GraphInput, PressDragAndReleaseMoveAMarker)
{
    InputGraph g;
    auto* b = g.blob(2, 3);
    // Pressed 3 pixels right of the blob's centre: the drag keeps that offset.
    QTest::mousePress(&g.graph, Qt::LeftButton, {}, InputGraph::px(2, 3) + QPoint(3, 0));
    EXPECT_EQ(g.graph.PressedBlob(), b);
    EXPECT_EQ(g.graph.SelectedBlob(), b);
    EXPECT_EQ(g.graph.cursor().shape(), Qt::BlankCursor);
    // The move ends at px(5,1) plus the same 3-pixel offset, so the blob itself lands on (5,1).
    g.move(InputGraph::px(5, 1) + QPoint(3, 0), Qt::LeftButton);
    QTest::mouseRelease(&g.graph, Qt::LeftButton, {}, InputGraph::px(5, 1) + QPoint(3, 0));
    // The press logs two entries at the old place, and the drag and the release each log one at
    // the new place.
    EXPECT_EQ(g.log, (std::vector<QString>{"5 2 3", "0 2 3", "1 5 1", "2 5 1"}));
    EXPECT_EQ(b->LocationX(), 5);
    EXPECT_EQ(g.graph.PressedBlob(), nullptr);
    // Over the blob without a button the hand shows.
    EXPECT_EQ(g.graph.cursor().shape(), Qt::PointingHandCursor);
    g.move(InputGraph::px(-5, -5));
    EXPECT_EQ(g.graph.cursor().shape(), Qt::ArrowCursor);
}

TEST(GraphInput, AFixedMarkerIsPressedButNeitherSelectedNorDragged)
{
    InputGraph g;
    auto* b = g.blob(0, 0);
    // A fixed blob can still be pressed.
    b->CanMove = false;
    QTest::mousePress(&g.graph, Qt::LeftButton, {}, InputGraph::px(0, 0));
    EXPECT_EQ(g.graph.SelectedBlob(), nullptr);
    EXPECT_NE(g.graph.cursor().shape(), Qt::BlankCursor);
    g.move(InputGraph::px(4, 4), Qt::LeftButton);
    QTest::mouseRelease(&g.graph, Qt::LeftButton, {}, InputGraph::px(4, 4));
    // Both entries stay at (0,0), and the drag logs nothing.
    EXPECT_EQ(g.log, (std::vector<QString>{"0 0 0", "2 0 0"}));
}

TEST(GraphInput, APressOnEmptyAreaClicksThePlotNearby)
{
    InputGraph g;
    auto* b = g.blob(0, 0);
    auto* plot = Component::create<TKvGraphFunction>(&g.graph);
    // A constant function y = 5, a horizontal line at pixel row 70.
    plot->OnGetFuncValue = [](TKvGraphFunction&, double, TKvGraphPt& pt) {
        pt.Y = 5;
        return true;
    };
    g.graph.Picture();
    std::vector<std::pair<double, double>> clicks;
    g.graph.OnPlotClick = [&](TKvCustomGraph&, double x, double y) { clicks.emplace_back(x, y); };

    struct Case {
        const char* name;
        bool sticky;
        QPoint at;
        bool keepsSelection;
        bool onPlot;
    };
    // px(-5,5) is (70,70). A press 3 pixels below the line hits the plot and one 4 pixels below
    // does not. Without sticky focus, the press drops the selection; with sticky focus, a press
    // far from everything keeps it.
    const std::vector<Case> cases = {
        {"near the plot", false, InputGraph::px(-5, 5) + QPoint(0, 3), false, true},
        {"far from the plot", false, InputGraph::px(-5, 5) + QPoint(0, 4), false, false},
        {"sticky selection", true, InputGraph::px(-5, -5), true, false},
    };
    for (const Case& c : cases) {
        g.graph.SetSelectedBlob(b);
        b->StickyFocus = c.sticky;
        clicks.clear();
        QTest::mouseClick(&g.graph, Qt::LeftButton, {}, c.at);
        EXPECT_EQ(g.graph.SelectedBlob() == b, c.keepsSelection) << c.name;
        EXPECT_EQ(g.graph.ClickedPlot() == plot, c.onPlot) << c.name;
        // OnPlotClick fires once per click whether or not a plot was hit, with values taken back
        // from the pixel, for example (at.x - 120) / 10.
        ASSERT_EQ(clicks.size(), 1u) << c.name;
        EXPECT_NEAR(clicks[0].first, (c.at.x() - 120) / 10.0, 1e-9) << c.name;
        EXPECT_NEAR(clicks[0].second, (120 - c.at.y()) / 10.0, 1e-9) << c.name;
    }
    // A right press reports pixels and values.
    std::vector<int> right;
    g.graph.OnPlotRightClick = [&](TKvCustomGraph&, int px, int py, double x, double y) {
        right = {px, py, int(x), int(y)};
    };
    QTest::mouseClick(&g.graph, Qt::RightButton, {}, InputGraph::px(3, 4));
    // px(3,4) = (150,80), reported along with the values 3 and 4.
    EXPECT_EQ(right, (std::vector<int>{150, 80, 3, 4}));
}

TEST(GraphInput, ADoubleClickOnlyTakesTheFocus)
{
    InputGraph g;
    g.blob(0, 0);
    int downs = 0, clicks = 0;
    g.graph.OnMouseDown = [&](TKvCustomGraph&, Qt::MouseButton, TKvShiftState, int, int) { ++downs; };
    g.graph.OnPlotClick = [&](TKvCustomGraph&, double, double) { ++clicks; };
    const QPoint at = InputGraph::px(0, 0);
    // A double-click event sent on its own, with no press before it.
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(at), g.graph.mapToGlobal(QPointF(at)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&g.graph, &e);
    // The double click reaches none of OnMouseDown, OnPlotClick or OnMoved, and it presses no
    // blob.
    EXPECT_EQ(downs, 0);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(g.log.empty());
    EXPECT_EQ(g.graph.PressedBlob(), nullptr);
}

TEST(GraphInput, ArrowKeysNudgeOnlyAVisibleMovableSelection)
{
    InputGraph g;
    auto* b = g.blob(0, 0);
    // A snap interval of 1 makes each arrow key move one unit.
    b->SetSnapIntervalX(1);
    b->SetSnapIntervalY(1);
    // The blob is not yet selected, so the key leaves it alone.
    QTest::keyClick(&g.graph, Qt::Key_Up);
    EXPECT_EQ(b->LocationY(), 0); // not selected yet
    g.graph.SetSelectedBlob(b);
    struct Step {
        Qt::Key key;
        double x, y;
    };
    // Up, right, down and left trace a unit square back to the origin. Key_A is no arrow and
    // leaves the blob where it is.
    for (const Step& s : std::vector<Step>{{Qt::Key_Up, 0, 1}, {Qt::Key_Right, 1, 1}, {Qt::Key_Down, 1, 0},
                                           {Qt::Key_Left, 0, 0}, {Qt::Key_A, 0, 0}}) {
        QTest::keyClick(&g.graph, s.key);
        EXPECT_EQ(b->LocationX(), s.x) << s.key;
        EXPECT_EQ(b->LocationY(), s.y) << s.key;
    }
    // The key handler may swallow the key; a fixed or hidden blob stays.
    g.graph.OnKeyDown = [](TKvCustomGraph&, int& key, TKvShiftState) {
        if (key == Qt::Key_Up)
            key = 0;
    };
    QTest::keyClick(&g.graph, Qt::Key_Up);
    EXPECT_EQ(b->LocationY(), 0);
    // With CanMove false the arrow key no longer moves the blob.
    b->CanMove = false;
    QTest::keyClick(&g.graph, Qt::Key_Right);
    EXPECT_EQ(b->LocationX(), 0);
}

TEST(GraphInput, TheTrackingMarkerFollowsThePointerAndIsWarpedByKeys)
{
    InputGraph g;
    auto* b = g.blob(0, 0);
    // A tracking blob follows the pointer with no button held.
    b->SetTracking(true);
    std::vector<QPoint> warps;
    g.graph.OnWarpPointer = [&](QPoint p) { warps.push_back(p); };
    g.move(InputGraph::px(3, 2));
    EXPECT_EQ(b->LocationX(), 3);
    // The cursor is blank while tracking unless ShowCursor is set.
    EXPECT_EQ(g.graph.cursor().shape(), Qt::BlankCursor);
    b->ShowCursor = true;
    g.move(InputGraph::px(3, 3));
    EXPECT_EQ(g.graph.cursor().shape(), Qt::ArrowCursor);
    g.graph.SetSelectedBlob(b);
    // A key move of a selected tracking blob warps the pointer once, to the blob's view
    // coordinates.
    QTest::keyClick(&g.graph, Qt::Key_Right);
    ASSERT_EQ(warps.size(), 1u);
    EXPECT_EQ(warps[0], QPoint(b->ViewX(), b->ViewY()));
}

TEST(GraphInput, LabelHoverGoesToTheLastLabelUnderThePointer)
{
    InputGraph g;
    auto* first = Component::create<TKvGraphLabel>(&g.graph);
    auto* last = Component::create<TKvGraphLabel>(&g.graph);
    // The labels sit at pixels 120 and 122, and the pointer at 121 lies under both; the one
    // created last wins.
    first->SetLocationX(0);
    last->SetLocationX(0.2);
    std::vector<QString> events;
    g.graph.OnLabelEnter = [&](TKvCustomGraph&, TKvGraphLabel* l, bool&) {
        events.push_back(l == first ? QStringLiteral("enter first") : QStringLiteral("enter last"));
    };
    last->OnLeave = [&](TKvCustomGraph&, TKvGraphLabel*, bool& update) {
        events.push_back(QStringLiteral("leave last"));
        update = true;
    };
    g.move(InputGraph::px(0.1, 0));
    // A second move to the same spot raises no new event.
    g.move(InputGraph::px(0.1, 0)); // still there: nothing new
    EXPECT_EQ(g.graph.HoverLabel(), last);
    // UpdateLabelHover takes pixel coordinates. Leaving the last label fires its leave handler
    // before the first label's enter.
    EXPECT_TRUE(g.graph.UpdateLabelHover(InputGraph::px(-0.2, 0).x(), 120));
    EXPECT_EQ(g.graph.HoverLabel(), first);
    // Nothing lies at (0,0), and the first label has no leave handler, so no event is logged.
    EXPECT_FALSE(g.graph.UpdateLabelHover(0, 0));
    EXPECT_EQ(g.graph.HoverLabel(), nullptr);
    EXPECT_EQ(events, (std::vector<QString>{"enter last", "leave last", "enter first"}));
}

TEST(GraphInput, TheHintPrefersAShapeUnlessAPlotIsNearer)
{
    struct Case {
        const char* name;
        double plotY; // the hinted plot y = plotY, 10 pixels per unit
        const char* expected;
    };
    // The square spans pixels 100 to 140 around the pointer at its centre, and the plot line lies
    // plotY times 10 pixels above it. At 1 pixel the plot wins, at 2 the shape wins, and at 5 the
    // plot is out of reach.
    const std::vector<Case> cases = {
        {"plot 2 pixels away", 0.2, "shape"},
        {"plot 1 pixel away", 0.1, "plot"},
        {"plot out of reach", 0.5, "shape"},
    };
    for (const Case& c : cases) {
        InputGraph g;
        auto* shape = Component::create<TKvGraphShape>(&g.graph);
        for (TKvGraphPt p : {TKvGraphPt{-2, -2}, TKvGraphPt{2, -2}, TKvGraphPt{2, 2}, TKvGraphPt{-2, 2}})
            shape->AddPoint(p);
        shape->Hint = QStringLiteral("shape");
        auto* plot = Component::create<TKvGraphFunction>(&g.graph);
        plot->Hint = QStringLiteral("plot");
        const double y = c.plotY;
        plot->OnGetFuncValue = [y](TKvGraphFunction&, double, TKvGraphPt& pt) {
            pt.Y = y;
            return true;
        };
        g.graph.Picture();
        g.move(InputGraph::px(0, 0));
        ASSERT_NE(g.graph.HintWindow(), nullptr) << c.name;
        EXPECT_TRUE(g.graph.HintWindow()->isVisible()) << c.name;
        EXPECT_EQ(g.graph.HintWindow()->Caption(), c.expected) << c.name;
        const QRect r = g.graph.HintWindow()->geometry();
        const QPoint screen = g.graph.mapToGlobal(InputGraph::px(0, 0));
        // QRect's bottom is top + height - 1, so bottom + 1 is the edge just below. The window
        // ends 5 pixels above the pointer and is centred across it.
        EXPECT_EQ(r.bottom() + 1, screen.y() - 5) << c.name;
        EXPECT_EQ(r.left(), screen.x() - r.width() / 2) << c.name;
    }
}

TEST(GraphInput, TheHintHidesAwayFromHintedPartsAndIgnoresMovesWithButtonsOrKeys)
{
    InputGraph g;
    auto* plot = Component::create<TKvGraphFunction>(&g.graph);
    // Two lines separated by CR LF.
    plot->Hint = QStringLiteral("line one\r\nline two");
    plot->OnGetFuncValue = [](TKvGraphFunction&, double, TKvGraphPt& pt) {
        pt.Y = 0;
        return true;
    };
    g.graph.Picture();
    // Moves with a button or a modifier held create no hint window.
    g.move(InputGraph::px(0, 0), Qt::LeftButton);
    g.move(InputGraph::px(0, 0), Qt::NoButton, Qt::ShiftModifier);
    EXPECT_EQ(g.graph.HintWindow(), nullptr);
    g.move(InputGraph::px(0, 0));
    ASSERT_NE(g.graph.HintWindow(), nullptr);
    EXPECT_TRUE(g.graph.HintWindow()->isVisible());
    // Fifty pixels above the line there is no hinted part, so the window hides.
    g.move(InputGraph::px(0, 5));
    EXPECT_FALSE(g.graph.HintWindow()->isVisible());
    g.move(InputGraph::px(0, 0), Qt::LeftButton);
    EXPECT_FALSE(g.graph.HintWindow()->isVisible());

    // The widest line decides the width.
    const TKvGraphHintWindow& w = *g.graph.HintWindow();
    // Empty text has width 0. CR LF, a lone CR and a lone LF each end a line, so "abcd" is the
    // widest.
    EXPECT_EQ(w.MaxLineWidth(QString()), 0);
    EXPECT_EQ(w.MaxLineWidth(QStringLiteral("ab\r\nabcd\rx\ny")), w.MaxLineWidth(QStringLiteral("abcd")));
}

TEST(GraphInput, ErrorsOfHandlersStayInsideTheGraph)
{
    InputGraph g;
    auto* b = g.blob(0, 0);
    // One handler throws the library's Exception and another throws std::runtime_error. Neither
    // escapes the event calls below.
    b->OnMoved = [](TKvGraphBlob&, double&, double&, TKvGraphBlobState) {
        throw Exception(QStringLiteral("bad expression"));
    };
    g.graph.OnPlotMouseMove = [](TKvCustomGraph&, TKvShiftState, double, double) {
        throw std::runtime_error("bad handler");
    };
    EXPECT_NO_THROW(QTest::mousePress(&g.graph, Qt::LeftButton, {}, InputGraph::px(0, 0)));
    EXPECT_NO_THROW(g.move(InputGraph::px(1, 1), Qt::LeftButton));
    EXPECT_NO_THROW(QTest::mouseRelease(&g.graph, Qt::LeftButton, {}, InputGraph::px(1, 1)));
    EXPECT_NO_THROW(g.move(InputGraph::px(5, 5)));
    EXPECT_NO_THROW(QTest::keyClick(&g.graph, Qt::Key_Left));
    // The release still happened.
    EXPECT_EQ(g.graph.PressedBlob(), nullptr);
}
