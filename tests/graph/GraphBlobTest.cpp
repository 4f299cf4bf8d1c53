// Draggable markers: clamping and snapping, the move entry with its handler, infinite
// locations, keyboard nudges, selection, groups and the layer that a move redraws.
#include "PlotTestSupport.h"

#include "graph/KvBlobGroup.h"
#include "graph/KvGraphAxis.h"
#include "graph/KvGraphShapeBlob.h"
#include "platform/bitmap/ImageBitmap32.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace rir;
using plottest::PlotGraph;

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

// A shape blob that counts its drawings and records its moves.
class CountingBlob : public TKvGraphShapeBlob {
public:
    int shapes = 0;
    std::vector<int> states;
    CountingBlob()
    {
        OnMoved = [this](TKvGraphBlob&, double&, double&, TKvGraphBlobState s) { states.push_back(s); };
    }
    void DrawShape(Bitmap32& bitmap, TFixedPoint centre) override
    {
        ++shapes;
        TKvGraphShapeBlob::DrawShape(bitmap, centre);
    }
};

} // namespace

TEST(GraphBlob, MovesAreClampedAndSnapped)
{
    struct Case {
        const char* name;
        double interval, origin;
        bool toTicks;
        double to, expected;
    };
    const double NaN = std::nan("");
    const std::vector<Case> cases = {
        {"inside, no snap", 0, 0, false, 3.1, 3.1},
        {"beyond the range", 0, 0, false, 12, 10},
        {"NaN goes to the minimum", 0, 0, false, NaN, -10},
        {"grid with origin", 0.5, 0.25, false, 3.1, 3.25},
        {"halves round to even", 0.5, 0.25, false, 1.5, 1.25},
        {"grid's largest position", 0.5, 0.25, false, 100, 9.75},
        {"grid's smallest position", 0.5, 0.25, false, -100, -9.75},
        {"NaN on the grid", 0.5, 0.25, false, NaN, -9.75},
        {"tiny interval is no interval", 1e-9, 0, false, 3.1, 3.1},
        {"tick on the same pixel", 0, 0, true, 2.02, 2},
        {"no tick on the pixel", 0, 0, true, 2.3, 2.3},
    };
    for (const Case& c : cases) {
        PlotGraph pg;
        pg.graph.AxisX().OnBuildTickList = [](TKvGraphAxis&, TKvGraphTickList& list, bool& processDefault) {
            processDefault = false;
            list.AddMajorTick(QStringLiteral("2"), 2, 2.0);
        };
        auto* b = Component::create<TKvGraphShapeBlob>(&pg.graph);
        b->SetSnapIntervalX(c.interval);
        b->SetSnapOriginX(c.origin);
        b->SnapToTicks = c.toTicks;
        b->Moved(bsDragged, c.to, 0);
        EXPECT_DOUBLE_EQ(b->LocationX(), c.expected) << c.name;
    }
}

TEST(GraphBlob, TheMovedHandlerDecidesAndAnUnchangedPositionIsNotRedrawn)
{
    PlotGraph pg;
    auto* b = Component::create<CountingBlob>(&pg.graph);
    ImageBitmap32 layer(200, 200);
    b->Layer = &layer;
    b->OnMoved = [](TKvGraphBlob&, double& x, double& y, TKvGraphBlobState) {
        x = std::round(x);
        y = -x;
    };
    b->Moved(bsDragged, 3.4, 7);
    EXPECT_EQ(b->LocationX(), 3);
    EXPECT_EQ(b->LocationY(), -3);
    EXPECT_EQ(b->shapes, 1);
    // The layer holds the disc at (130, 130) and nothing at the old place.
    EXPECT_NE(AlphaComponent(layer.pixel(130, 130)), 0);
    EXPECT_EQ(AlphaComponent(layer.pixel(100, 100)), 0);

    int calls = 0;
    b->OnMoved = [&](TKvGraphBlob&, double&, double&, TKvGraphBlobState) { ++calls; };
    b->Moved(bsDragged, 3 + 1e-12, -3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(b->LocationX(), 3);
    EXPECT_EQ(b->shapes, 1);
    // Without a layer, or with redraw disabled, a move stores but draws nothing.
    b->DisableRedraw = true;
    b->Moved(bsDragged, 4, 4);
    EXPECT_EQ(b->LocationX(), 4);
    EXPECT_EQ(b->shapes, 1);
}

TEST(GraphBlob, InfiniteLocationsShowBesideTheAxisEndsAndNudgeBackIn)
{
    PlotGraph pg;
    auto* b = Component::create<TKvGraphShapeBlob>(&pg.graph);
    b->Moved(bsDragged, Inf, -Inf);
    // Clamped: a move cannot reach infinity, but the location may be set so by its owner.
    EXPECT_EQ(b->LocationX(), 10);
    b->OnMoved = [](TKvGraphBlob&, double& x, double& y, TKvGraphBlobState s) {
        if (s == bsDragged) {
            x = Inf;
            y = -Inf;
        }
    };
    b->Moved(bsDragged, 0, 0);
    ASSERT_EQ(b->LocationX(), Inf);
    EXPECT_EQ(b->ViewX(), 210);
    // -inf in y lies InfinityOffset above the bottom end of the vertical axis.
    EXPECT_EQ(b->ViewY(), 190);
    // The left arrow brings x back to the axis end; the move's clamp brings y in as well.
    b->Nudge(-1, 0);
    EXPECT_EQ(b->LocationX(), 10);
    EXPECT_EQ(b->LocationY(), -10);
}

TEST(GraphBlob, NudgeStepsByTheSnapIntervalOrByAPixel)
{
    PlotGraph pg;
    auto* b = Component::create<TKvGraphShapeBlob>(&pg.graph);
    b->Nudge(1, 1);
    EXPECT_DOUBLE_EQ(b->LocationX(), 0.1);
    EXPECT_DOUBLE_EQ(b->LocationY(), 0.1);
    b->Nudge(0, -1);
    EXPECT_NEAR(b->LocationY(), 0, 1e-12);
    b->SetSnapIntervalX(2);
    b->SetSnapIntervalY(0.5);
    EXPECT_EQ(b->LocationX(), 0); // re-snapped in place
    b->Nudge(-1, 1);
    EXPECT_EQ(b->LocationX(), -2);
    EXPECT_EQ(b->LocationY(), 0.5);
}

TEST(GraphBlob, SelectionFollowsTheGraphAndHidingDropsIt)
{
    PlotGraph pg, other;
    auto* b = Component::create<CountingBlob>(&pg.graph);
    auto* foreign = Component::create<TKvGraphShapeBlob>(&other.graph);
    std::vector<QString> log;
    b->OnFocusGained = [&](TKvGraphBlob&) { log.push_back(QStringLiteral("gained")); };
    b->OnFocusLost = [&](TKvGraphBlob&) { log.push_back(QStringLiteral("lost")); };
    b->SetSelected(true);
    EXPECT_TRUE(b->IsSelected());
    EXPECT_EQ(b->states, (std::vector<int>{bsSelected}));
    // Selecting again through the graph repeats the calls.
    pg.graph.SetSelectedBlob(b);
    EXPECT_EQ(log, (std::vector<QString>{"gained", "lost", "gained"}));
    // A blob of another graph is refused, and the old one has lost the focus.
    pg.graph.SetSelectedBlob(foreign);
    EXPECT_EQ(pg.graph.SelectedBlob(), nullptr);
    EXPECT_EQ(log.back(), "lost");
    b->SetSelected(true);
    b->SetVisible(false);
    EXPECT_EQ(pg.graph.SelectedBlob(), nullptr);
    EXPECT_EQ(log.back(), "lost");
    // Tracking accepts only the graph's own blobs.
    pg.graph.SetTrackingBlob(foreign);
    EXPECT_EQ(pg.graph.TrackingBlob(), nullptr);
    b->SetTracking(true);
    EXPECT_TRUE(b->IsTracking());
}

TEST(GraphBlob, GroupsDrawAndHitTestTheirMembersAndShareTheirLayer)
{
    PlotGraph pg;
    auto* group = Component::create<TKvBlobGroup>(&pg.graph);
    auto* a = Component::create<CountingBlob>(group);
    auto* c = Component::create<CountingBlob>(group);
    c->Moved(bsDragged, 5, 5);
    ASSERT_EQ(group->MemberCount(), 2);
    EXPECT_EQ(pg.graph.BlobCount(), 1);
    EXPECT_EQ(group->HitTest(5.3, 5), c);
    EXPECT_EQ(group->HitTest(0, 0.5), a);
    EXPECT_EQ(group->HitTest(-5, 5), nullptr);
    EXPECT_EQ(pg.graph.BlobAtPoint(QPoint(150, 50)), c);

    int groupDraws = 0;
    group->OnDrawGroup = [&](TKvBlobGroup&, Bitmap32&) { ++groupDraws; };
    ImageBitmap32 layer(200, 200);
    group->Layer = &layer;
    a->Moved(bsDragged, -5, -5); // a member's move redraws the whole group
    EXPECT_EQ(groupDraws, 1);
    EXPECT_EQ(c->shapes, 1);
    EXPECT_NE(AlphaComponent(layer.pixel(150, 50)), 0);

    group->SetVisible(false);
    EXPECT_FALSE(a->Visible());
    // Freeing a selected member clears the graph's reference and the group's list.
    c->SetVisible(true);
    pg.graph.SetSelectedBlob(c);
    ASSERT_EQ(pg.graph.SelectedBlob(), c);
    Component::free(c);
    EXPECT_EQ(pg.graph.SelectedBlob(), nullptr);
    EXPECT_EQ(group->MemberCount(), 1);
}

TEST(GraphBlob, ARepaintGivesVisibleBlobsLayersAndAMoveRedrawsOnlyItsLayer)
{
    TKvXYGraph g;
    g.resize(200, 200);
    auto* shown = Component::create<CountingBlob>(&g);
    shown->SetShowVertLine(true);
    auto* hidden = Component::create<CountingBlob>(&g);
    hidden->SetVisible(false);
    const QImage before = g.Picture();
    ASSERT_NE(shown->Layer, nullptr);
    EXPECT_EQ(hidden->Layer, nullptr);
    EXPECT_EQ(shown->shapes, 1);
    EXPECT_FALSE(g.PictureStale());

    shown->Moved(bsDragged, 2, 3);
    EXPECT_FALSE(g.PictureStale());
    EXPECT_EQ(shown->shapes, 2);
    QImage composed(200, 200, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&composed);
        g.ComposeTo(p);
    }
    // Beside the guide line, inside the disc.
    const QPoint at(shown->ViewX() + 3, shown->ViewY() + 3);
    EXPECT_GT(qRed(composed.pixel(at)), 200);
    EXPECT_LT(qGreen(composed.pixel(at)), 100);
    EXPECT_NE(composed.pixel(at), before.pixel(at));

    // Setting the location directly redraws the graph; freeing the blob drops its layer.
    shown->SetLocationX(1);
    EXPECT_TRUE(g.PictureStale());
    Component::free(shown);
    g.Picture();
    EXPECT_EQ(g.BlobCount(), 1);
}
