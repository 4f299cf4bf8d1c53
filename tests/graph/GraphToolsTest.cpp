// Drawing on a graph with the manager: mouse scripts per tool, prompts, the position text,
// snapping, hit-test priorities, deleting the student's objects, previews, and the selection
// tool's scripts (select, drag handles and bodies, nudge, delete, Enter, labels, text edit).
#include "graph/GraphManager.h"
#include "graph/GraphObjectFactory.h"
#include "graph/GraphTools.h"
#include "graph/KvBlobGroup.h"
#include "PlotTestSupport.h"
#include "platform/bitmap/RecordingBitmap32.h"
#include "platform/fonts/FakeFontEngine.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>
#include <set>

using namespace rir;

namespace {

// A 240 x 240 graph whose plot rectangle is (20, 20)-(220, 220) for -10..10 on both axes, ticks
// every 1: a value v lies at pixel 120 + 10 v across and 120 - 10 v down. The manager snaps to
// the ticks.
struct DrawGraph {
    // Declared first so the fake font engine is in place before the graph is built and, by reverse
    // member order, is removed only after the graph and manager are gone.
    ScopedFontEngine fonts{std::make_unique<FakeFontEngine>()};
    TKvXYGraph graph;
    TGraphObjectFactory factory;
    // Held by pointer so a test can reset it and then check that the graph's mouse and key events
    // reach no manager.
    std::unique_ptr<TGraphManager> manager;
    // Counts OnObjectsChange calls; a test zeroes it just before the step it measures.
    int objectsChanged = 0;
    // Counts OnObjectModified calls, which handle drags raise.
    int modified = 0;
    DrawGraph()
    {
        plottest::SetUpTickGraph(graph);
        manager = std::make_unique<TGraphManager>(&graph, &factory);
        manager->OnObjectsChange = [this](TGraphManager&) { ++objectsChanged; };
        manager->OnObjectModified = [this](TGraphManager&) { ++modified; };
    }
    // Rounds a value pair to the widget pixel under the fixed mapping: px(1.3, 2.8) gives (133,
    // 92). It holds only while the graph keeps its 240 x 240 size.
    static QPoint px(double x, double y)
    {
        return QPoint(int(std::lround(120 + 10 * x)), int(std::lround(120 - 10 * y)));
    }
    // Builds the move event by hand so the held buttons can be given, which lets each drag step
    // arrive as a move with the left button down. The event's own button is none, as for any move.
    void move(QPoint p, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), graph.mapToGlobal(QPointF(p)), Qt::NoButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(&graph, &e);
    }
    // Moves there first so the manager's cursor position already matches the press when it
    // arrives.
    void click(QPoint p)
    {
        move(p);
        QTest::mousePress(&graph, Qt::LeftButton, {}, p);
        QTest::mouseRelease(&graph, Qt::LeftButton, {}, p);
    }
    void click(double x, double y) { click(px(x, y)); }
    // Pressed at from, moved pixel by pixel to to, released there.
    void drag(QPoint from, QPoint to)
    {
        move(from);
        QTest::mousePress(&graph, Qt::LeftButton, {}, from);
        // One step per pixel along the longer side: (120, 120) to (140, 110) takes 20 moves. Equal
        // ends give no move, only the press and the release.
        const int steps = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y()));
        for (int i = 1; i <= steps; ++i)
            move(from + (to - from) * i / steps, Qt::LeftButton);
        QTest::mouseRelease(&graph, Qt::LeftButton, {}, to);
    }
    void key(int k)
    {
        QTest::keyClick(&graph, Qt::Key(k));
    }
    // Null unless exactly one student object exists, so a test also fails when a tool left extra
    // parts behind.
    IEditableGraphObject* only()
    {
        return manager->StudentObjectCount() == 1 ? manager->GetStudentObject(0) : nullptr;
    }
    // Null whenever the current tool is not the selection tool.
    TSelectionTool* selection() { return dynamic_cast<TSelectionTool*>(manager->Tool()); }
    // Returns the selected object, which is the new object once the clicks complete one. If they
    // don't, it is whatever was selected before, possibly null.
    IEditableGraphObject* draw(int tool, std::initializer_list<TKvGraphPt> pts)
    {
        manager->SetCurrentTool(tool);
        for (const TKvGraphPt& p : pts)
            click(p.X, p.Y);
        return manager->GetSelectedObject();
    }
};

// Reads every point's evaluated coordinates in order, so a whole object compares in one EXPECT_EQ.
std::vector<TKvGraphPt> valuesOf(IEditableGraphObject* o)
{
    std::vector<TKvGraphPt> v;
    for (int i = 0; i < o->PointCount(); ++i)
        v.push_back(o->GetPoint(i)->GetXY());
    return v;
}

} // namespace

// Each row runs on a fresh graph, so the only student object is the one the row's clicks make.
TEST(GraphTools, EveryToolCollectsItsPointsAndFinishesItsObject)
{
    struct Row {
        int tool;
        std::vector<TKvGraphPt> clicks;
        int kind;
        int points;
        TColor color;
    };
    const TColor blue = RGBColor(60, 112, 224), green = RGBColor(60, 224, 112), red = RGBColor(255, 0, 0);
    // Columns: tool number, clicks in values, the expected kind, how many leading clicks become
    // points, and the expected colour.
    const std::vector<Row> rows = {
        {2, {{1, 2}, {3, 4}}, gkLine, 2, blue},
        {3, {{0, 0}, {3, 4}}, gkCircle, 2, blue},
        {4, {{0, 0}, {1, 1}}, gkParabolaUpDown, 2, blue},
        {5, {{0, 0}, {1, 1}}, gkParabolaLeftRight, 2, blue},
        {6, {{2, 3}}, gkPoint, 1, blue},
        {7, {{0, 0}, {4, 0}, {0, 4}}, gkTriangle, 3, blue},
        {8, {{1, 1}, {3, 2}}, gkRectangle, 2, green},
        {9, {{0, 0}, {1, 1}, {2, 0}}, gkCurve3, 3, blue},
        {10, {{0, 0}, {1, 1}, {2, 0}, {3, 2}}, gkCurveX, 4, blue},
        {11, {{0, 0}, {2, 2}}, gkArrowLine, 2, red},
        {12, {{0, 0}, {2, 2}}, gkDblArrowLine, 2, red},
        {13, {{1, 1}}, gkText, 1, blue},
        {14, {{1, 1}}, gkRegion, 1, RGBColor(255, 255, 166)},
        // The press back on the first point closes the polygon without a point.
        {15, {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}, gkPolygon, 4, green},
    };
    for (const Row& r : rows) {
        DrawGraph d;
        d.manager->DefaultLineStyle = 1;
        d.manager->SetCurrentTool(r.tool);
        EXPECT_FALSE(d.manager->GetPromptText().isEmpty()) << r.tool;
        for (const TKvGraphPt& p : r.clicks)
            d.click(p.X, p.Y);
        IEditableGraphObject* o = d.only();
        ASSERT_TRUE(o) << "tool " << r.tool;
        EXPECT_EQ(o->GetKind(), r.kind);
        EXPECT_EQ(o->GetObject()->tag(), -1);
        EXPECT_EQ(o->GetColor(), r.color) << r.tool;
        // The leading clicks that became points; for the polygon the closing fifth click is
        // dropped, leaving four.
        std::vector<TKvGraphPt> expected(r.clicks.begin(), r.clicks.begin() + r.points);
        EXPECT_EQ(valuesOf(o), expected) << "tool " << r.tool;
        // The style is compared with itself mapped to 2 or 1, so this passes only when the style
        // is 1 or 2.
        EXPECT_EQ(o->GetLineStyle(), o->GetLineStyle() == 2 ? 2 : 1) << r.tool;
        // The new object is selected with the selection tool.
        EXPECT_EQ(d.manager->ToolNumber(), 1);
        EXPECT_EQ(d.manager->GetSelectedObject(), o);
    }
    DrawGraph d;
    // A fresh graph again, so the line tool's own settings are checked apart from the table.
    auto* line = dynamic_cast<TGraphLineObject*>(d.draw(2, {{1, 2}, {3, 4}}));
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->ExtendLine);
    // The point texts hold the clicked values as written: 1 for the first x and 4 for the second
    // y.
    EXPECT_EQ(line->GetPoint(0)->XText, QStringLiteral("1"));
    EXPECT_EQ(line->GetPoint(1)->YText, QStringLiteral("4"));
}

TEST(GraphTools, PromptsFollowTheCollectedPoints)
{
    DrawGraph d;
    // With no tool chosen the prompt is the general instruction.
    EXPECT_EQ(d.manager->GetPromptText(),
              QStringLiteral("Choose a tool in the palette and follow the instructions to create your graph."));
    d.manager->SetCurrentTool(15);
    const char* expected[] = {
        "Click the graph to plot the first point of your polygon.",
        "Click the graph to plot the second point of your polygon.",
        "Click the graph to plot the third point of your polygon.",
        "Click the graph to plot next point of polygon. Click at first point or hit ESC to finish plotting.",
        "Click the graph to plot next point of polygon. Click at first point or hit ESC to finish plotting.",
    };
    // The prompt is checked before each click. The clicks go to (0, 0), (1, 2), (2, 0), (3, 2) and
    // (4, 0), none back on the first point, so the polygon stays open and the last prompt repeats.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(d.manager->GetPromptText(), QString::fromLatin1(expected[i]));
        d.click(i, 2 * (i % 2));
    }
    // A number with no tool leaves the manager without one and hides the cursor. The test expects
    // the factory's prompt for 100.
    d.manager->SetCurrentTool(99);
    EXPECT_EQ(d.manager->Tool(), nullptr);
    EXPECT_FALSE(d.manager->Cursor()->Visible());
    EXPECT_EQ(d.manager->GetPromptText(), d.factory.GetPrompt(100));
    d.manager->SetCurrentTool(1);
    EXPECT_EQ(d.manager->GetPromptText(), QStringLiteral("Click a line or a point to select it."));
}

TEST(GraphTools, RepeatedPressesAndAFreshToolDropPoints)
{
    DrawGraph d;
    d.manager->SetCurrentTool(2);
    d.click(1, 1);
    // A second press on the same snapped point adds nothing: the tool still holds one point and
    // still asks for the second.
    d.click(1, 1);
    EXPECT_EQ(d.manager->Tool()->PointCount(), 1);
    EXPECT_EQ(d.manager->GetPromptText(), QStringLiteral("Click the graph to plot the second point on your line."));
    // Choosing the same tool again starts it with no points.
    d.manager->SetCurrentTool(2);
    EXPECT_EQ(d.manager->Tool()->PointCount(), 0);
    d.click(1, 1);
    d.click(2, 2);
    EXPECT_TRUE(d.only());
}

TEST(GraphTools, PolygonClosesWithin7PixelsOrOnEscape)
{
    struct Row {
        int offset; // pixels right of the first point
        int points; // after the press
        bool closed;
    };
    // A press 7 pixels from the first point closes the polygon with its three points. At 8 pixels
    // it becomes a fourth point and the tool keeps collecting.
    for (const Row& r : {Row{7, 3, true}, Row{8, 4, false}}) {
        DrawGraph d;
        // Without snapping, the offset press keeps its raw pixel instead of landing back on a
        // tick.
        d.manager->SnapMode = 2; // no snapping
        d.manager->ApplySnapMode();
        d.manager->SetCurrentTool(15);
        for (const TKvGraphPt& p : {TKvGraphPt{0, 0}, TKvGraphPt{5, 0}, TKvGraphPt{5, 5}})
            d.click(p.X, p.Y);
        d.click(DrawGraph::px(0, 0) + QPoint(r.offset, 0));
        if (r.closed) {
            ASSERT_TRUE(d.only());
            EXPECT_EQ(d.only()->PointCount(), r.points);
        } else {
            EXPECT_EQ(d.manager->Tool()->PointCount(), r.points);
        }
    }
    DrawGraph d;
    d.manager->SetCurrentTool(15);
    d.manager->ShowPointKinds.set(gkPolygon);
    d.click(0, 0);
    d.click(4, 0);
    // Escape with only two points makes nothing and keeps them: the click at (4, 4) becomes the
    // third point, and the second Escape finishes a polygon of three.
    d.key(Qt::Key_Escape);
    EXPECT_EQ(d.manager->StudentObjectCount(), 0);
    d.click(4, 4);
    d.key(Qt::Key_Escape);
    ASSERT_TRUE(d.only());
    EXPECT_EQ(d.only()->PointCount(), 3);
    // Escape finishes like a closing press: the kind settings apply.
    EXPECT_TRUE(d.only()->GetShowPoints());
    EXPECT_EQ(d.manager->ToolNumber(), 1);
}

TEST(GraphTools, PositionTextAndSnapping)
{
    DrawGraph d;
    // Three significant digits: 1234.5 shows as 1230 and 0.0001234 as 0.000123.
    d.manager->UpdatePositionText({1234.5, 0.0001234});
    EXPECT_EQ(d.manager->PositionText, QStringLiteral("(1230,0.000123)"));
    d.manager->UpdatePositionText({2.5, -1});
    EXPECT_EQ(d.manager->PositionText, QStringLiteral("(2.5,-1)"));
    // A NaN coordinate clears the text instead of printing it.
    d.manager->UpdatePositionText({NAN, 1});
    EXPECT_EQ(d.manager->PositionText, QString());

    // Mode 2 snaps to SnapX and SnapY: 1.3 goes to 1.5 and 2.8 to 3. This holds both for the text
    // shown on a move and for the point a press makes.
    d.manager->SnapMode = 2;
    d.manager->SnapX = 0.5;
    d.manager->SnapY = 0.5;
    d.manager->ApplySnapMode();
    d.manager->SetCurrentTool(6);
    d.move(DrawGraph::px(1.3, 2.8));
    EXPECT_EQ(d.manager->PositionText, QStringLiteral("(1.5,3)"));
    d.click(DrawGraph::px(1.3, 2.8));
    ASSERT_TRUE(d.only());
    EXPECT_EQ(d.only()->GetPoint(0)->GetXY(), (TKvGraphPt{1.5, 3}));
    // Grid snapping: multiples of the tick spacing.
    d.manager->SnapMode = 0;
    d.manager->ApplySnapMode();
    d.manager->SetCurrentTool(6);
    d.click(DrawGraph::px(-2.3, 0.6));
    // Student objects are indexed in creation order, so index 1 is this second point. -2.3 and 0.6
    // snap to the unit ticks -2 and 1.
    EXPECT_EQ(d.manager->GetStudentObject(1)->GetPoint(0)->GetXY(), (TKvGraphPt{-2, 1}));
    // Four significant digits of an unsnapped press.
    d.manager->SnapMode = 2;
    // Zero spacings in mode 2 leave presses unsnapped.
    d.manager->SnapX = d.manager->SnapY = 0;
    d.manager->ApplySnapMode();
    d.manager->SetCurrentTool(6);
    // Pixel (123, 117) is (0.3, 0.3) in values, so the stored text is 0.3.
    d.click(QPoint(123, 117));
    EXPECT_EQ(d.manager->GetStudentObject(2)->GetPoint(0)->XText, QStringLiteral("0.3"));
}

TEST(GraphTools, ObjectAtPrefersOnePointObjectsThenTheNearest)
{
    DrawGraph d;
    TKvCustomGraph& g = d.graph;
    // Builds parts through the factory straight on the graph, with no tool involved.
    auto make = [&](int kind, std::initializer_list<TKvGraphPt> pts) {
        IEditableGraphObject* o = d.factory.CreateObject(&g, kind);
        for (const TKvGraphPt& p : pts)
            o->AddPoint()->SetXY(p);
        return o;
    };
    IEditableGraphObject* line = make(gkArrowLine, {{-5, 0}, {5, 0}});   // y = 0
    IEditableGraphObject* line2 = make(gkArrowLine, {{-5, 0.2}, {5, 0.2}}); // y = 0.2
    IEditableGraphObject* point = make(gkPoint, {{0, 0.5}});
    IEditableGraphObject* region = make(gkRegion, {{3, 0.5}});
    struct Row {
        double x, y;
        IEditableGraphObject* expected;
    };
    // At 10 pixels per unit, 0.1 in value is 1 pixel, and reach ends at 5 pixels inclusive. In the
    // last row the probe lies on line2, yet the point 3 pixels away still wins.
    for (const Row& r : {Row{0, 0.1, point},      // the point 4 px away beats the lines 1 px away
                         Row{-4, 0.1, line},      // equal distances: the earlier object
                         Row{-4, -0.5, line},     // exactly 5 px
                         Row{-4, -0.6, nullptr},  // 6 px
                         Row{3, 0.4, region},     // a region's seed counts as one point
                         Row{0, 0.2, point}}) {
        EXPECT_EQ(d.manager->ObjectAt(r.x, r.y), r.expected) << r.x << "," << r.y;
    }
    (void)line2;
    // Of two one-point objects in reach the later in the part order wins: regions come first.
    make(gkRegion, {{0, 0.5}});
    // The new region's seed and the point are both 0 pixels away. The point, later in the part
    // order, is returned.
    EXPECT_EQ(d.manager->ObjectAt(0, 0.5), point);
}

TEST(GraphTools, DeleteStudentObjectsKeepsTheProblemsParts)
{
    DrawGraph d;
    // Made directly, not through a tool, so it is one of the problem's own parts and must survive
    // the delete.
    auto* own = Component::create<TGraphLineObject>(&d.graph);
    own->AddPoint()->SetXY({0, 0});
    own->AddPoint()->SetXY({1, 1});
    // With labels on for lines, the line tool also creates a label, which counts as a student
    // object.
    d.manager->LabelKinds.set(gkLine);
    d.draw(2, {{1, 2}, {3, 4}});
    d.draw(6, {{2, 2}});
    EXPECT_EQ(d.manager->StudentObjectCount(), 3); // the line, its label and the point
    EXPECT_TRUE(d.manager->GetStudentObject(0)->GetLabel());
    // Zeroed so the count below measures only the delete, which raises the change once for all
    // three objects.
    d.objectsChanged = 0;
    d.manager->DeleteStudentObjects();
    EXPECT_EQ(d.manager->StudentObjectCount(), 0);
    EXPECT_EQ(d.graph.PlotCount(), 1);
    EXPECT_EQ(d.graph.GetPlot(0), own);
    EXPECT_EQ(d.manager->Tool(), nullptr);
    EXPECT_EQ(d.objectsChanged, 1);
    // Index 0 of an empty list gives null.
    EXPECT_EQ(d.manager->GetStudentObject(0), nullptr);
}

TEST(GraphTools, PreviewsAreClippedToThePlotAndShowTheCollectedPoints)
{
    DrawGraph d;
    RecordingBitmap32 bm(240, 240);
    const IntRect plot = d.graph.PlotRect();
    // Feeds points straight to the tool with no mouse and clears the recording. It then draws only
    // the preview for a cursor at (x, y) in values.
    auto preview = [&](int tool, std::initializer_list<TKvGraphPt> pts, double x, double y) {
        d.manager->SetCurrentTool(tool);
        for (const TKvGraphPt& p : pts)
            d.manager->Tool()->AppendPoint(p);
        bm.clearOps();
        d.manager->CursorDrawPreview(bm, x, y);
    };
    // Counts the recorded operations of one kind in one colour.
    auto countOf = [&](BitmapOp::Kind kind, TColor32 color) {
        int n = 0;
        for (const BitmapOp& op : bm.ops())
            n += op.kind == kind && op.color == color;
        return n;
    };
    const TColor32 c = Color32(0, 0, 255, 150);

    // The whole line through (1, 2) and (3, 4) across the plot, clipped to it.
    preview(2, {{1, 2}}, 3, 4);
    ASSERT_EQ(countOf(BitmapOp::GrowOutline, c), 1);
    // Assumes the clipped line is the first recorded operation.
    const BitmapOp& line = bm.ops()[0];
    // y = x + 1 from (-10, -9) to (9, 10).
    EXPECT_EQ(line.contours[0].front(), FixedPoint(20, 210));
    EXPECT_EQ(line.contours[0].back(), FixedPoint(210, 20));
    ASSERT_TRUE(line.clip);
    EXPECT_EQ(*line.clip, plot);
    // The collected point's marker is drawn outside the clip.
    EXPECT_FALSE(bm.ops().back().clip);

    // Each preview clears the recording, so the ray's single head and the double arrow's two heads
    // are counted separately.
    preview(11, {{0, 0}}, 5, 0); // the ray: one head, at the cursor
    ASSERT_EQ(countOf(BitmapOp::Polygon, c), 1);
    preview(12, {{0, 0}}, 5, 0);
    EXPECT_EQ(countOf(BitmapOp::Polygon, c), 2);

    preview(8, {{1, 1}}, 1, 5); // a rectangle on one vertical: a segment
    EXPECT_EQ(countOf(BitmapOp::Polygon, c), 0);
    EXPECT_EQ(countOf(BitmapOp::GrowOutline, c), 1);
    preview(8, {{1, 1}}, 3, 5);
    EXPECT_EQ(countOf(BitmapOp::Polygon, c), 1);

    preview(7, {{0, 0}, {4, 0}}, 4, 0); // the cursor on a vertex: the segment between the two
    EXPECT_EQ(countOf(BitmapOp::Polygon, c), 0);
    EXPECT_EQ(countOf(BitmapOp::GrowOutline, c), 1);
    preview(7, {{0, 0}, {4, 0}}, 2, 3);
    EXPECT_EQ(countOf(BitmapOp::Polygon, c), 1);

    // Finds the longest outline by point count, which tells a sampled curve from a polyline.
    auto longest = [&] {
        std::size_t n = 0;
        for (const BitmapOp& op : bm.opsOf(BitmapOp::GrowOutline))
            n = std::max(n, op.contours[0].size());
        return n;
    };
    preview(10, {{0, 0}, {1, 1}, {2, 0}}, 2, 3); // on the x of the last point: a polyline
    EXPECT_EQ(longest(), 4u);
    preview(10, {{0, 0}, {1, 1}, {2, 0}}, 3, 3);
    // Off the last point's x, an outline of 100 points is drawn.
    EXPECT_EQ(longest(), 100u);

    // The region tool shows only the fill marker, no cursor disc.
    d.manager->SetCurrentTool(14);
    EXPECT_TRUE(d.manager->Cursor()->MarkerHidden());
    bm.clearOps();
    // Draws the cursor's shape at the plot centre; every operation is expected in the handle blue.
    d.manager->Cursor()->DrawShape(bm, FixedPoint(120, 120));
    for (const BitmapOp& op : bm.ops())
        EXPECT_EQ(op.color, Color32(64, 128, 255, 255));
    EXPECT_FALSE(bm.ops().empty());
}

// ---- selection ----

TEST(SelectionTool, PressSelectsShowsHandlesAndAPressElsewhereDeselects)
{
    DrawGraph d;
    IEditableGraphObject* line = d.draw(11, {{-5, 0}, {5, 0}});
    // Choosing the selection tool anew starts with nothing selected, even though the ray tool had
    // left its ray selected.
    d.manager->SetCurrentTool(1);
    EXPECT_EQ(d.manager->GetSelectedObject(), nullptr);
    // (0.2, 0.1) is 1 pixel off the ray, within the 5-pixel reach.
    d.click(0.2, 0.1);
    ASSERT_EQ(d.manager->GetSelectedObject(), line);
    TKvBlobGroup* h = d.selection()->Handles();
    ASSERT_TRUE(h);
    ASSERT_EQ(h->MemberCount(), 2);
    // The second handle sits on the ray's second point, x = 5.
    EXPECT_EQ(h->GetMember(1)->LocationX(), 5);
    EXPECT_EQ(d.manager->GetPromptText(),
              QStringLiteral("An object is selected.  Delete it, change style, or move it with keyboard arrow keys "
                             "or by dragging."));
    // The highlight: the ray in the preview colour of the ray tool.
    RecordingBitmap32 bm(240, 240);
    h->Draw(bm, false, 0);
    bool highlighted = false;
    for (const BitmapOp& op : bm.ops())
        highlighted = highlighted || op.color == Color32(0, 0, 255, 150);
    EXPECT_TRUE(highlighted);
    // (-5, 8) is far from the ray, so the press clears the selection and the handles go with it.
    d.click(-5, 8);
    EXPECT_EQ(d.manager->GetSelectedObject(), nullptr);
    EXPECT_EQ(d.selection()->Handles(), nullptr);
}

TEST(SelectionTool, DraggingTheCircleCentreMovesTheCircleAndTheOtherHandleTheRadius)
{
    DrawGraph d;
    IEditableGraphObject* c = d.draw(3, {{0, 0}, {3, 0}});
    // The circle is still selected from drawing it, so a press on the centre handle starts a drag
    // at once. The move of (2, 1) carries both points, taking the radius point from (3, 0) to (5,
    // 1).
    d.drag(DrawGraph::px(0, 0), DrawGraph::px(2, 1));
    EXPECT_EQ(valuesOf(c), (std::vector<TKvGraphPt>{{2, 1}, {5, 1}}));
    // The radius handle moves alone, so the radius becomes 4.
    d.drag(DrawGraph::px(5, 1), DrawGraph::px(6, 1));
    EXPECT_EQ(valuesOf(c), (std::vector<TKvGraphPt>{{2, 1}, {6, 1}}));
    // Each drag raises OnObjectModified at least once.
    EXPECT_GE(d.modified, 2);
}

TEST(SelectionTool, BodyDragStopsWholeAtTheAxisEdge)
{
    DrawGraph d;
    IEditableGraphObject* line = d.draw(11, {{-2, 0}, {6, 0}});
    d.click(2, 0); // selected already: a second press
    ASSERT_EQ(d.manager->GetSelectedObject(), line);
    // The body moves by (2, 3): (-2, 0) goes to (0, 3) and (6, 0) to (8, 3).
    d.drag(DrawGraph::px(2, 0), DrawGraph::px(4, 3));
    EXPECT_EQ(valuesOf(line), (std::vector<TKvGraphPt>{{0, 3}, {8, 3}}));
    // Right by 5 would push the end past 10: it stops at the edge with its length, and y
    // still moves.
    d.drag(DrawGraph::px(2, 3), DrawGraph::px(7, 1));
    // The x move is cut from 5 to 2, keeping the length 8 with the end on 10; y moves its full -2.
    EXPECT_EQ(valuesOf(line), (std::vector<TKvGraphPt>{{2, 1}, {10, 1}}));
}

TEST(SelectionTool, ArrowKeysMoveTheWholeObjectOrNothing)
{
    DrawGraph d;
    IEditableGraphObject* line = d.draw(11, {{-2, 0}, {9, 0}});
    // With no handle focused, the arrow keys act on the whole selected object, one tick at a time.
    d.graph.SetSelectedBlob(nullptr);
    d.key(Qt::Key_Up);
    EXPECT_EQ(valuesOf(line), (std::vector<TKvGraphPt>{{-2, 1}, {9, 1}}));
    d.key(Qt::Key_Right);
    EXPECT_EQ(valuesOf(line), (std::vector<TKvGraphPt>{{-1, 1}, {10, 1}}));
    d.key(Qt::Key_Right); // the end is at the edge: neither moves
    EXPECT_EQ(valuesOf(line), (std::vector<TKvGraphPt>{{-1, 1}, {10, 1}}));

    // A circle nudged keeps its radius.
    IEditableGraphObject* c = d.draw(3, {{0, 0}, {3, 0}});
    d.graph.SetSelectedBlob(nullptr);
    d.key(Qt::Key_Left);
    EXPECT_EQ(valuesOf(c), (std::vector<TKvGraphPt>{{-1, 0}, {2, 0}}));
}

TEST(SelectionTool, DeleteSelectsTheNextAndDropsTheToolAfterTheLast)
{
    DrawGraph d;
    IEditableGraphObject* a = d.draw(6, {{1, 1}});
    IEditableGraphObject* b = d.draw(6, {{2, 2}});
    IEditableGraphObject* c = d.draw(6, {{3, 3}});
    d.manager->GetSelectedObject();
    d.manager->SelectObject(a);
    // Deleting a moves the selection to b, the object after it.
    d.key(Qt::Key_Delete);
    EXPECT_EQ(d.manager->GetSelectedObject(), b);
    d.manager->SelectObject(c);
    // Deleting c, the last, selects b, the one before it.
    d.key(Qt::Key_Delete);
    EXPECT_EQ(d.manager->GetSelectedObject(), b); // the last one now
    // Deleting the only object left drops the tool and sets the tool number to 0.
    d.key(Qt::Key_Delete);
    EXPECT_EQ(d.manager->StudentObjectCount(), 0);
    EXPECT_EQ(d.manager->Tool(), nullptr);
    EXPECT_EQ(d.manager->ToolNumber(), 0);
}

TEST(SelectionTool, EnterDropsTheSelectionUnlessIgnored)
{
    DrawGraph d;
    IEditableGraphObject* line = d.draw(2, {{0, 0}, {2, 2}});
    d.graph.SetSelectedBlob(nullptr);
    // With IgnoreEnter set, Return leaves the selection as it is.
    d.manager->IgnoreEnter = true;
    d.key(Qt::Key_Return);
    EXPECT_EQ(d.manager->GetSelectedObject(), line);
    d.manager->IgnoreEnter = false;
    d.key(Qt::Key_Return);
    EXPECT_EQ(d.manager->GetSelectedObject(), nullptr);
    // With a handle focused Enter rebuilds the handles and the focus leaves them.
    d.manager->SelectObject(line);
    // Gives the focus to the first handle before Return.
    d.graph.SetSelectedBlob(d.selection()->Handles()->GetMember(0));
    d.key(Qt::Key_Return);
    EXPECT_EQ(d.manager->GetSelectedObject(), line);
    EXPECT_EQ(d.graph.SelectedBlob(), nullptr);
    EXPECT_EQ(d.selection()->Handles()->MemberCount(), 2);
}

TEST(SelectionTool, TextIsEditedInPlaceOnASecondPress)
{
    DrawGraph d;
    d.graph.show();
    IEditableGraphObject* t = d.draw(13, {{0, 0}});
    ASSERT_TRUE(t);
    // Once placed, the text object is selected, and the prompt asks for its text.
    EXPECT_EQ(d.manager->GetPromptText(),
              QStringLiteral("Click on the current text, enter new text, and press ENTER."));
    auto* text = dynamic_cast<TGraphTextObject*>(t->GetObject());
    // Shown as "???", hit inside its rectangle.
    d.click(DrawGraph::px(0, 0) + QPoint(6, 6));
    ASSERT_TRUE(d.manager->Editing);
    QLineEdit* edit = text->Editor();
    ASSERT_TRUE(edit);
    // Committing with Return trims the leading spaces and the trailing space and tab, and then
    // removes the editor.
    edit->setText(QStringLiteral("  y = 2x \t"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(d.manager->Editing);
    EXPECT_EQ(text->Text, QStringLiteral("y = 2x"));
    EXPECT_EQ(text->Editor(), nullptr);
}

TEST(SelectionTool, LabelsFollowTheirPointAndAreDraggedAndChosenFromTheMenu)
{
    DrawGraph d;
    // Labels are on for rays, and their menu offers two texts.
    d.manager->LabelKinds.set(gkArrowLine);
    d.manager->SetLabelTexts({QStringLiteral("f"), QStringLiteral("g")});
    IEditableGraphObject* ray = d.draw(11, {{-4, 0}, {4, 0}});
    TGraphObjectLabel* label = ray->GetLabel();
    ASSERT_TRUE(label);
    TKvBlobGroup* h = d.selection()->Handles();
    // Two point handles and, at index 2, the label handle.
    ASSERT_EQ(h->MemberCount(), 3);
    EXPECT_TRUE(dynamic_cast<TGraphLabelBlob*>(h->GetMember(2)));
    // Dragging the reference handle takes the label along.
    d.drag(DrawGraph::px(4, 0), DrawGraph::px(4, 2));
    EXPECT_EQ(label->GetPoint(0)->GetXY(), (TKvGraphPt{4, 2}));
    // The label handle dragged towards the other point makes that its reference.
    d.graph.Picture();
    TKvGraphBlob* lb = d.selection()->Handles()->GetMember(2);
    // Drags the label handle to (-4, 3), nearer the first point (-4, 0). The label takes point 0
    // as its reference with offset (0, 3) in values and marks its position as set.
    lb->Moved(bsDragged, -4, 3);
    EXPECT_EQ(label->RefPoint, 0);
    EXPECT_EQ(label->DX, 0);
    EXPECT_EQ(label->DY, 3);
    EXPECT_TRUE(label->PositionSet);
    // A label cannot be selected; its click offers the texts.
    EXPECT_FALSE(label->CanSelect(d.manager.get()));
    // A click on the label opens its menu with one action per text; triggering the second action
    // sets the text g.
    label->Click(d.manager.get(), 0, 0);
    ASSERT_TRUE(label->Menu());
    const QList<QAction*> actions = label->Menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    actions[1]->trigger();
    EXPECT_EQ(ray->GetLabelText(), QStringLiteral("g"));
    // Closes the menu so no popup outlives the test.
    label->Menu()->close();
}

TEST(GraphToolsLook, ALineACircleAParabolaAndALabelledPointDrawnWithTheTools)
{
    DrawGraph d;
    // Resized, so pixels come from the axes below instead of DrawGraph::px, whose fixed mapping no
    // longer holds.
    d.graph.resize(360, 360);
    d.graph.SetColor(clWhite);
    d.graph.SetShowGrid(true);
    d.graph.SetGridColor(clSilver);
    d.graph.Picture();
    d.manager->ApplySnapMode();
    d.manager->LabelKinds.set(gkPoint);
    d.manager->SetLabelTexts({QStringLiteral("P")});
    auto px = [&](double x, double y) {
        return QPoint(d.graph.AxisX().ValueToPixel(x), d.graph.AxisY().ValueToPixel(y));
    };
    auto draw = [&](int tool, std::initializer_list<TKvGraphPt> pts) {
        d.manager->SetCurrentTool(tool);
        for (const TKvGraphPt& p : pts)
            d.click(px(p.X, p.Y));
    };
    draw(2, {{-8, -6}, {6, 4}});
    draw(3, {{-4, 4}, {-1, 4}});
    // Line style 1 applies only to the parabola; the style goes back to 0 for the point.
    d.manager->SetDefaultLineStyle(1);
    draw(4, {{3, -5}, {5, -1}});
    d.manager->SetDefaultLineStyle(0);
    draw(6, {{5, 6}});
    IEditableGraphObject* point = d.manager->GetSelectedObject();
    ASSERT_TRUE(point);
    point->SetLabelText(d.manager.get(), QStringLiteral("P"));
    d.manager->SetCurrentTool(0);
    // Five objects: the line, circle, parabola, point and the point's label.
    ASSERT_EQ(d.manager->StudentObjectCount(), 5);

    const QImage img = d.graph.Picture();
    // True when any pixel in the 3 x 3 block around p is within 40 of want on every channel.
    auto near = [&](QPoint p, QRgb want) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QRgb c = img.pixel(p + QPoint(dx, dy));
                if (std::abs(qRed(c) - qRed(want)) < 40 && std::abs(qGreen(c) - qGreen(want)) < 40 &&
                    std::abs(qBlue(c) - qBlue(want)) < 40)
                    return true;
            }
        return false;
    };
    const QRgb blue = qRgb(60, 112, 224);
    EXPECT_TRUE(near(px(-1, -1), blue));  // on the line y = (5x - 2) / 7 through (-8, -6) and (6, 4)
    EXPECT_TRUE(near(px(-4, 7), blue));   // the top of the circle
    EXPECT_TRUE(near(px(3, -5), blue));   // the parabola's vertex
    EXPECT_TRUE(near(px(5, 6), blue));    // the point

    // The circle selected: the highlight and its handles on the layer over the picture.
    d.manager->SelectObject(d.manager->GetStudentObject(1));
    const QImage shown = d.graph.grab().toImage();
    const QPoint centre = px(-4, 4);
    const QRgb handle = shown.pixel(centre);
    EXPECT_EQ(qRgb(qRed(handle), qGreen(handle), qBlue(handle)), qRgb(64, 128, 255));
    EXPECT_TRUE(near(px(-4, 7), blue));

    // Writes both images when the variable names a directory; otherwise nothing is saved.
    const QByteArray dir = qgetenv("RIR_SHEET_DIR");
    if (!dir.isEmpty()) {
        const QDir out(QString::fromLocal8Bit(dir));
        EXPECT_TRUE(img.save(out.filePath(QStringLiteral("graph_tools_sheet.png"))));
        EXPECT_TRUE(shown.save(out.filePath(QStringLiteral("graph_tools_selected.png"))));
    }
}

TEST(GraphHandles, MarkersByKindFocusAndTheLabelFramesBand)
{
    DrawGraph d;
    RecordingBitmap32 bm(240, 240);
    // Draws the handle's shape at the plot centre and returns the set of colours it used.
    auto colours = [&](TKvGraphBlob* b) {
        bm.clearOps();
        static_cast<TKvGraphShapeBlob*>(b)->DrawShape(bm, FixedPoint(120, 120));
        std::set<TColor32> c;
        for (const BitmapOp& op : bm.ops())
            c.insert(op.color);
        return c;
    };
    const TColor32 frame = Color32(51, 102, 204, 255), blue = Color32(64, 128, 255, 255),
                   gold = Color32(255, 203, 90, 255);
    auto* group = Component::create<TKvBlobGroup>(&d.graph);
    TKvGraphBlob* square = d.factory.CreateHandle(group, gkLine);
    TKvGraphBlob* round = d.factory.CreateHandle(group, gkPoint);
    TKvGraphBlob* region = d.factory.CreateHandle(group, gkRegion);
    // A line's handle draws in the frame colour and blue; a region's handle draws nothing.
    EXPECT_EQ(colours(square), (std::set<TColor32>{frame, blue}));
    EXPECT_EQ(colours(region), std::set<TColor32>{});
    // Focused, a round handle uses gold in place of blue.
    d.graph.SetSelectedBlob(round);
    EXPECT_EQ(colours(round), (std::set<TColor32>{frame, gold}));
    EXPECT_EQ(static_cast<TKvGraphShapeBlob*>(square)->Size(), 4);
    // A region's invisible handle still takes a press.
    region->SetVisible(true);
    // Moves the region handle to (3, 3); a press 3 pixels off in each direction still hits it.
    region->Moved(bsDragged, 3, 3);
    EXPECT_EQ(region->HitTest(3.3, 2.7), region);
    // The test expects no object for 14, and no tool for 0 or 16, the numbers just outside the
    // tools 1 to 15 used above.
    EXPECT_EQ(d.factory.CreateObject(&d.graph, 14), nullptr);
    EXPECT_EQ(d.factory.CreateTool(0), nullptr);
    EXPECT_EQ(d.factory.CreateTool(16), nullptr);

    // The label handle is grabbed only within 5 pixels of the label's frame.
    auto* text = Component::create<TGraphTextObject>(&d.graph);
    text->TextRect(QPoint(100, 100), QSize(40, 30)); // frame (100, 100)-(140, 130)
    TGraphLabelBlob* lb = d.factory.CreateLabelBlob(group, text);
    struct Row {
        int x, y;
        bool hit;
    };
    // The rows pair a pixel just inside the band with one just outside, along each edge and at a
    // corner. The frame's interior at (120, 115) is not a grab point.
    for (const Row& r : {Row{105, 115, true}, Row{95, 115, true}, Row{94, 115, false}, Row{120, 115, false},
                         Row{140, 106, true}, Row{146, 115, false}, Row{144, 104, true}, Row{145, 104, false}, Row{96, 100, true}, Row{95, 100, false},
                         Row{120, 135, true}, Row{120, 136, false}}) {
        // The rows are in pixels and the handle tests values, so each goes through the axes.
        const double x = d.graph.AxisX().PixelToValue(r.x), y = d.graph.AxisY().PixelToValue(r.y);
        EXPECT_EQ(lb->HitTest(x, y) == lb, r.hit) << r.x << "," << r.y;
    }
    // Freeing the text object clears the blob's pointer to it, after which the blob hits nothing.
    Component::free(text);
    EXPECT_EQ(lb->TextObject, nullptr);
    EXPECT_EQ(lb->HitTest(0, 0), nullptr);
}

TEST(SelectionTool, AnObjectWhosePointsDoNotEvaluateIsSelectedWithoutHandles)
{
    DrawGraph d;
    IEditableGraphObject* line = d.draw(2, {{0, 0}, {2, 2}});
    // An x text that does not evaluate.
    line->GetPoint(1)->XText = QStringLiteral("a+");
    d.manager->SetCurrentTool(1);
    d.manager->SelectObject(line);
    EXPECT_EQ(d.manager->GetSelectedObject(), line);
    ASSERT_TRUE(d.selection()->Handles());
    // The object is selected but gets no handles.
    EXPECT_EQ(d.selection()->Handles()->MemberCount(), 0);
    d.graph.SetSelectedBlob(nullptr);
    // The key, the move and the end of the drag must all leave the unevaluated text as it is, and
    // drawing must not throw.
    d.key(Qt::Key_Up);
    d.selection()->MoveBy(1, 1);
    d.selection()->EndDrag();
    EXPECT_EQ(line->GetPoint(1)->XText, QStringLiteral("a+"));
    EXPECT_NO_THROW(d.graph.Picture());
}

TEST(GraphManager, CursorColoursEventsAndLettingGoOfTheGraph)
{
    DrawGraph d;
    int toolChanges = 0, prompts = 0, presses = 0;
    d.manager->OnToolChange = [&](TGraphManager&) { ++toolChanges; };
    d.manager->OnPromptChange = [&](TGraphManager&) { ++prompts; };
    d.manager->OnPlotMouseDown = [&](TGraphManager&, double, double) { ++presses; };
    d.manager->SetCurrentTool(2);
    // Setting a tool raises OnToolChange once and the prompt change at least once.
    EXPECT_EQ(toolChanges, 1);
    EXPECT_GE(prompts, 1);
    // A drawing tool's cursor: visible, selected, tracking, a grey disc with guides.
    TGraphCursor* c = d.manager->Cursor();
    EXPECT_TRUE(c->Visible());
    EXPECT_TRUE(c->IsSelected());
    EXPECT_TRUE(c->IsTracking());
    EXPECT_TRUE(c->ShowVertLine() && c->ShowHorzLine());
    EXPECT_EQ(c->Size(), 3);

    // Preview colours: the tool's, or with the selection tool by the selected kind.
    struct Row {
        int tool;
        std::initializer_list<TKvGraphPt> pts;
        TColor32 colour;
    };
    // After each drawing, the selection tool holds the new object and the preview colour follows
    // its kind: one colour for a line, the ray tools' translucent blue for a point or a double
    // arrow.
    for (const Row& r : {Row{2, {{0, 0}, {1, 1}}, Color32(255, 185, 40, 255)},
                         Row{6, {{1, 1}}, Color32(0, 0, 255, 150)},
                         Row{12, {{0, 0}, {1, 1}}, Color32(0, 0, 255, 150)}}) {
        d.draw(r.tool, r.pts);
        EXPECT_EQ(d.manager->ToolNumber(), 1);
        EXPECT_EQ(d.manager->PreviewColor(), r.colour) << r.tool;
    }
    // The region tool takes the opaque handle blue.
    d.manager->SetCurrentTool(14);
    EXPECT_EQ(d.manager->PreviewColor(), Color32(64, 128, 255, 255));

    d.manager->SetCurrentTool(1);
    // A press on empty plot with the selection tool reaches OnPlotMouseDown once.
    d.click(-8, -8);
    EXPECT_EQ(presses, 1);

    // Once the manager is gone the graph's events reach nobody.
    d.manager.reset();
    d.click(0, 0);
    d.drag(DrawGraph::px(0, 0), DrawGraph::px(1, 1));
    d.key(Qt::Key_Delete);
    EXPECT_EQ(presses, 1);
}

TEST(GraphKeys, ListenersHandTheKeysBackWhenTheyDetach)
{
    DrawGraph d;
    IEditableGraphObject* a = d.draw(gtPoint, {{1, 1}});
    IEditableGraphObject* b = d.draw(gtPoint, {{2, 2}});
    d.manager->SelectObject(a);
    // A point cursor's problem object takes the keys: Delete reaches it, not the manager.
    std::vector<int> cursorKeys, otherKeys;
    // Two distinct objects whose addresses serve as listener owners; their values are never read.
    const int cursor = 0, other = 0;
    // The attached listener is handed the key instead of the manager, so Delete removes nothing.
    d.graph.AttachKeyDown(&cursor, [&](TKvCustomGraph&, int& key, TKvShiftState) { cursorKeys.push_back(key); });
    d.key(Qt::Key_Delete);
    EXPECT_EQ(cursorKeys, std::vector<int>{Qt::Key_Delete});
    EXPECT_EQ(d.manager->StudentObjectCount(), 2);
    // A second listener and the first one gone: the second keeps the keys.
    d.graph.AttachKeyDown(&other, [&](TKvCustomGraph&, int& key, TKvShiftState) { otherKeys.push_back(key); });
    // Detaching the first listener leaves the second attached, and the second receives the next
    // key.
    d.graph.DetachKeyDown(&cursor);
    d.key(Qt::Key_Delete);
    EXPECT_EQ(otherKeys, std::vector<int>{Qt::Key_Delete});
    EXPECT_EQ(cursorKeys.size(), 1u);
    // An owner never attached changes nothing; the last listener gone, the manager has them again.
    d.graph.DetachKeyDown(&d);
    d.key(Qt::Key_Delete);
    EXPECT_EQ(otherKeys.size(), 2u);
    // With no listener left, the manager handles Delete again and removes the selected a, leaving
    // b.
    d.graph.DetachKeyDown(&other);
    d.key(Qt::Key_Delete);
    EXPECT_EQ(d.manager->StudentObjectCount(), 1);
    EXPECT_EQ(d.manager->GetStudentObject(0), b);
}

TEST(GraphKeys, TheManagerGoingLeavesALaterListenerItsKeys)
{
    DrawGraph d;
    std::vector<int> keys;
    const int cursor = 0;
    d.graph.AttachKeyDown(&cursor, [&](TKvCustomGraph&, int& key, TKvShiftState) { keys.push_back(key); });
    // The listener survives the manager's reset and still receives Return.
    d.manager.reset();
    d.key(Qt::Key_Return);
    EXPECT_EQ(keys, std::vector<int>{Qt::Key_Return});
    d.graph.DetachKeyDown(&cursor);
    // With the last listener gone, the graph's key handler is empty.
    EXPECT_FALSE(d.graph.OnKeyDown);
}
