// A graph control's picture made through a document's account: controls that draw the same
// share one image, whose pixels the account holds once and gets back when the last control
// lets go; a control whose drawing changes makes its own; what the account refuses is said
// once and shows the crossed box; and a shared picture is always the picture the control would
// have painted itself.
#include "graph/KvGraphFrame.h"
#include "graph/KvGraphLabel.h"
#include "graph/KvGraphPart.h"
#include "platform/imaging/PictureBudget.h"
#include "platform/richview/RVReportHelper.h"

#include <QImage>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace rir;

namespace {

constexpr int W = 300, H = 200;
constexpr qint64 Pixels = qint64(W) * H;

// A straight plot between two points in plot values, across the whole plot; in the region
// pass a silhouette.
class SegmentPlot : public TKvGraphCustomPlot {
public:
    TKvGraphPt a{-20, -10}, b{20, 10};
    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override
    {
        const TArrayOfFixedPoint pts = {{XToFixedPixel(a.X), YToFixedPixel(a.Y)}, {XToFixedPixel(b.X), YToFixedPixel(b.Y)}};
        DrawFixedPolyline(bitmap, pts, mono ? monoColor : OpaqueColor32(Color()), 0, false, pfAlternate);
    }
};

// A graph with a grid, a title, a plot and a region filled below it.
std::unique_ptr<TKvXYGraph> graph(PictureBudget* account, const std::function<void(TKvXYGraph&, SegmentPlot&, TKvGraphRegion&)>& change = {})
{
    auto g = std::make_unique<TKvXYGraph>();
    g->resize(W, H);
    g->SetColor(clWhite);
    g->SetShowGrid(true);
    g->SetTitle(QStringLiteral("y = x / 2"));
    auto* plot = Component::create<SegmentPlot>(g.get());
    plot->SetColor(clBlue);
    auto* region = Component::create<TKvGraphRegion>(g.get());
    region->SetLocationX(0);
    region->SetLocationY(-5);
    region->SetColor(clYellow);
    if (change)
        change(*g, *plot, *region);
    if (account) {
        g->PictureName = QStringLiteral("xygraph g");
        g->PictureAccount = [account] { return account; };
    }
    return g;
}

bool samePixels(QImage a, QImage b)
{
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Each change of the drawing, made to one of two controls, gives it a picture of its own, the
// picture it paints without an account; the same change made to both shares one again.
TEST(GraphPictureAccount, ASharedPictureIsThePictureTheControlPaints)
{
    struct Change {
        const char* name;
        std::function<void(TKvXYGraph&, SegmentPlot&, TKvGraphRegion&)> apply;
    };
    const std::vector<Change> changes = {
        {"nothing", {}},
        {"the plot's end",
         [](TKvXYGraph& g, SegmentPlot& p, TKvGraphRegion&) {
             p.b = {20, 12};
             g.Changed();
         }},
        {"the region's colour", [](TKvXYGraph&, SegmentPlot&, TKvGraphRegion& r) { r.SetColor(clLime); }},
        {"the region's seed, to the other side of the plot",
         [](TKvXYGraph&, SegmentPlot&, TKvGraphRegion& r) { r.SetLocationY(8); }},
        {"the title", [](TKvXYGraph& g, SegmentPlot&, TKvGraphRegion&) { g.SetTitle(QStringLiteral("y = x / 3")); }},
        {"the grid", [](TKvXYGraph& g, SegmentPlot&, TKvGraphRegion&) { g.SetShowGrid(false); }},
        {"the axis range", [](TKvXYGraph& g, SegmentPlot&, TKvGraphRegion&) { g.AxisX().SetMaximum(12); }},
        {"the size", [](TKvXYGraph& g, SegmentPlot&, TKvGraphRegion&) { g.resize(W, H + 1); }},
    };
    const QImage original = graph(nullptr)->Picture();
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        PictureBudget account(10 * Pixels);
        auto first = graph(&account);
        auto second = graph(&account, c.apply);
        const QImage own = graph(nullptr, c.apply)->Picture();
        const bool equal = !c.apply;
        ASSERT_EQ(samePixels(own, original), equal);
        EXPECT_TRUE(samePixels(first->Picture(), original));
        EXPECT_TRUE(samePixels(second->Picture(), own));
        EXPECT_EQ(first->Picture().cacheKey() == second->Picture().cacheKey(), equal);
        EXPECT_EQ(account.usedPixels(), qint64(first->Picture().width()) * first->Picture().height()
                                            + (equal ? 0 : qint64(second->Picture().width()) * second->Picture().height()));
        // The same change made to the first: one picture again.
        if (c.apply) {
            c.apply(*first, *dynamic_cast<SegmentPlot*>(first->GetPlot(0)), *first->GetRegion(0));
            EXPECT_EQ(first->Picture().cacheKey(), second->Picture().cacheKey());
            EXPECT_EQ(account.usedPixels(), qint64(second->Picture().width()) * second->Picture().height());
        }
    }
}

// Forty placements of one graph hold one picture; a control drawn on makes a picture of its
// own and gives it back when drawn as before; the pixels come back as the controls go, and
// the account refuses a picture past it with the reason, said once for equal drawings.
TEST(GraphPictureAccount, EqualGraphsHoldOnePictureWhileAControlShowsIt)
{
    // Room for three pictures, one of them a row taller.
    PictureBudget account(3 * Pixels + W);
    QStringList told;
    account.OnRefused = [&told](const QString& reason) { told << reason; };
    std::vector<std::unique_ptr<TKvXYGraph>> placements;
    for (int i = 0; i < 40; ++i)
        placements.push_back(graph(&account));
    for (auto& g : placements)
        ASSERT_EQ(g->Picture().cacheKey(), placements[0]->Picture().cacheKey());
    EXPECT_EQ(account.usedPixels(), Pixels);

    // One drawn on: its own picture, taken from the account; drawn back, shared again.
    auto* plot = dynamic_cast<SegmentPlot*>(placements[5]->GetPlot(0));
    plot->b = {20, 0};
    placements[5]->Changed();
    EXPECT_NE(placements[5]->Picture().cacheKey(), placements[0]->Picture().cacheKey());
    EXPECT_EQ(account.usedPixels(), 2 * Pixels);
    plot->b = {20, 10};
    placements[5]->Changed();
    EXPECT_EQ(placements[5]->Picture().cacheKey(), placements[0]->Picture().cacheKey());
    EXPECT_EQ(account.usedPixels(), Pixels);

    // Three drawings differ: the third is past the account, refused once with its reason, and
    // an equal one is refused without a word.
    auto other = graph(&account, [](TKvXYGraph& g, SegmentPlot&, TKvGraphRegion&) { g.SetTitle(QStringLiteral("b")); });
    auto third = graph(&account, [](TKvXYGraph& g, SegmentPlot&, TKvGraphRegion&) { g.SetTitle(QStringLiteral("c")); });
    auto thirdAgain = graph(&account, [](TKvXYGraph& g, SegmentPlot&, TKvGraphRegion&) { g.SetTitle(QStringLiteral("c")); });
    placements[1]->resize(W, H + 1);   // a third picture, of 300 more pixels
    EXPECT_FALSE(other->Picture().isNull());
    EXPECT_FALSE(placements[1]->Picture().isNull());
    EXPECT_TRUE(third->Picture().isNull());
    EXPECT_TRUE(thirdAgain->Picture().isNull());
    EXPECT_TRUE(third->SurfaceRefused());
    EXPECT_TRUE(third->property(TRVReportHelper::CrossedBoxProperty).toBool());
    ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("A drawing (xygraph g, 300 x 200 pixels) is not shown: the pictures and "
                                                   "drawings of a document may take")))
        << told[0].toStdString();
    EXPECT_EQ(account.usedPixels(), 2 * Pixels + W * (H + 1));

    // The placements go: their picture's pixels come back with the last.
    placements.erase(placements.begin() + 2, placements.end());
    EXPECT_EQ(account.usedPixels(), 2 * Pixels + W * (H + 1));
    placements.erase(placements.begin());
    EXPECT_EQ(account.usedPixels(), Pixels + W * (H + 1));
    placements.clear();
    other.reset();
    EXPECT_EQ(account.usedPixels(), 0);
}
