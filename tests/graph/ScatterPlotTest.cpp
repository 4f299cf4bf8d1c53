// The scatter plot: runs broken by undefined points, the data range, stored points, symbols
// near the axis range and the distance to what was drawn.
#include "PlotTestSupport.h"

#include "graph/KvGraphScatter.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>
#include <cmath>
#include <optional>

using namespace rir;
using plottest::PlotGraph;

namespace {

// A scatter plot over the given points (nullopt: undefined) through its events.
TKvGraphScatter* eventPlot(TKvCustomGraph& g, std::vector<std::optional<TKvGraphPt>> pts)
{
    auto* s = Component::create<TKvGraphScatter>(&g);
    const int n = int(pts.size());
    s->OnGetDataRange = [n](TKvGraphScatter&, int&, int& end) { end = n; };
    s->OnGetDataValue = [pts](TKvGraphScatter&, int i, TKvGraphPt& pt) {
        if (!pts[std::size_t(i)])
            return false;
        pt = *pts[std::size_t(i)];
        return true;
    };
    return s;
}

std::vector<std::vector<QPoint>> pixelsOf(const std::vector<TArrayOfFixedPoint>& lines)
{
    std::vector<std::vector<QPoint>> out;
    for (const auto& l : lines) {
        out.emplace_back();
        for (const TFixedPoint& p : l)
            out.back().push_back(QPoint(int(std::lround(FixedToFloat(p.X))), int(std::lround(FixedToFloat(p.Y)))));
    }
    return out;
}

} // namespace

TEST(ScatterPlot, AnUndefinedPointBreaksTheLine)
{
    PlotGraph pg;
    auto* s = eventPlot(pg.graph, {TKvGraphPt{0, 0}, TKvGraphPt{1, 1}, std::nullopt, TKvGraphPt{3, 3}, TKvGraphPt{4, 4}});
    RecordingBitmap32 bm(200, 200);
    s->Draw(bm, false, 0);
    const std::vector<std::vector<QPoint>> expected = {{{100, 100}, {110, 90}}, {{130, 70}, {140, 60}}};
    EXPECT_EQ(pixelsOf(s->DrawnPolylines()), expected);
    // The 1.2-pixel line is a stroked outline; no segment from point 1 to point 3.
    EXPECT_EQ(bm.opsOf(BitmapOp::GrowOutline).size(), 2u);
    EXPECT_NEAR(s->DistanceTo(120, 80), std::hypot(10, 10), 1e-9);
    EXPECT_NEAR(s->DistanceTo(105, 95), 0, 1e-9);

    // A handler that raises makes its point undefined, and a repaint replaces the list.
    s->OnGetDataValue = [](TKvGraphScatter&, int i, TKvGraphPt& pt) {
        if (i == 1)
            throw Exception(QStringLiteral("bad point"));
        pt = {double(i), 0};
        return true;
    };
    s->Draw(bm, false, 0);
    const std::vector<std::vector<QPoint>> broken = {{{100, 100}}, {{120, 100}, {130, 100}, {140, 100}}};
    EXPECT_EQ(pixelsOf(s->DrawnPolylines()), broken);
}

TEST(ScatterPlot, TheDataRangeEventChoosesTheIndices)
{
    PlotGraph pg;
    std::vector<int> asked;
    auto* s = Component::create<TKvGraphScatter>(&pg.graph);
    s->OnGetDataRange = [](TKvGraphScatter&, int& start, int& end) {
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, 0);
        start = 2;
        end = 5;
    };
    s->OnGetDataValue = [&](TKvGraphScatter&, int i, TKvGraphPt& pt) {
        asked.push_back(i);
        pt = {double(i), 0};
        return true;
    };
    RecordingBitmap32 bm(200, 200);
    s->Draw(bm, false, 0);
    EXPECT_EQ(asked, (std::vector<int>{2, 3, 4}));
}

TEST(ScatterPlot, StoredPointsKeepTheirInsertionOrder)
{
    PlotGraph pg;
    auto* s = Component::create<TKvGraphScatter>(&pg.graph);
    s->StoreData = true;
    RecordingBitmap32 bm(200, 200);
    s->Draw(bm, false, 0);
    EXPECT_TRUE(bm.ops().empty());
    EXPECT_EQ(s->Data(), nullptr);

    s->AddDataPoint(-1, 0, 0);
    s->AddDataPoint(-1, 1, 2);
    s->AddDataPoint(0, 5, 5);
    ASSERT_EQ(s->Data()->count(), 3);
    EXPECT_EQ(s->Data()->at(0)->X, 5);
    EXPECT_EQ(s->Data()->at(2)->Y, 2);
    TKvGraphPt pt{7, 7};
    EXPECT_FALSE(s->GetDataValue(3, pt));
    EXPECT_EQ(pt, (TKvGraphPt{0, 0}));
    s->Draw(bm, false, 0);
    const std::vector<std::vector<QPoint>> expected = {{{150, 50}, {100, 100}, {110, 80}}};
    EXPECT_EQ(pixelsOf(s->DrawnPolylines()), expected);
}

TEST(ScatterPlot, SymbolsAreDrawnOnlyNearTheAxisRange)
{
    PlotGraph pg;
    auto* s = eventPlot(pg.graph, {TKvGraphPt{10 + 5e-7, 0}, TKvGraphPt{10.1, 0}, TKvGraphPt{0, -10 - 5e-7},
                                   TKvGraphPt{0, -10.1}});
    s->SetSymbols(grSquare);
    s->SetDrawLines(false);
    RecordingBitmap32 bm(200, 200);
    s->Draw(bm, false, 0);
    // Two of the four get a symbol, at (200, 100) and (100, 200); every defined point is kept
    // for the distance.
    bool right = false, bottom = false;
    for (const BitmapOp& op : bm.ops()) {
        ASSERT_FALSE(op.contours.empty());
        double cx = 0, cy = 0;
        for (const TFixedPoint& p : op.contours[0]) {
            cx += FixedToFloat(p.X) / double(op.contours[0].size());
            cy += FixedToFloat(p.Y) / double(op.contours[0].size());
        }
        const bool r = std::hypot(cx - 200, cy - 100) < 4, b = std::hypot(cx - 100, cy - 200) < 4;
        EXPECT_TRUE(r || b) << cx << "," << cy;
        right = right || r;
        bottom = bottom || b;
    }
    EXPECT_TRUE(right && bottom);
    ASSERT_EQ(s->DrawnPolylines().size(), 1u);
    EXPECT_EQ(s->DrawnPolylines()[0].size(), 4u);
    EXPECT_NEAR(s->DistanceTo(202, 103), std::hypot(1, 3), 1e-6);

    // Neither lines nor symbols: nothing drawn, nothing to measure.
    s->SetSymbols(grNone);
    bm.clearOps();
    s->Draw(bm, false, 0);
    EXPECT_TRUE(bm.ops().empty());
    EXPECT_EQ(s->DistanceTo(100, 100), -1);
}

TEST(ScatterPlot, TheRegionPassAddsItsSilhouetteToTheLastDrawing)
{
    PlotGraph pg;
    auto* s = eventPlot(pg.graph, {TKvGraphPt{0, 0}, TKvGraphPt{1, 0}});
    s->SetDrawLines(false);
    s->SetVisible(false);
    RecordingBitmap32 bm(200, 200);
    s->Draw(bm, true, 0xFFFEFEFEu);
    // The silhouette is a thin line, drawn even for a hidden plot without lines.
    const std::vector<BitmapOp> lines = bm.opsOf(BitmapOp::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].color, 0xFFFEFEFEu);
    EXPECT_EQ(s->DrawnPolylines().size(), 1u);
    s->Draw(bm, false, 0);
    EXPECT_TRUE(s->DrawnPolylines().empty());
}
