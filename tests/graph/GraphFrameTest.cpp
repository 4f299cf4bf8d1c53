// The graph control: plot-rectangle layout, painting order, part lists kept by notification,
// clearing and copying parts by tag, and bad sizes and ranges.
#include "graph/KvGraphFrame.h"
#include "graph/KvGraphLabel.h"
#include "graph/KvGraphPart.h"
#include "platform/Exception.h"
#include "platform/bitmap/RecordingBitmap32.h"
#include "platform/fonts/FakeFontEngine.h"

#include <QImage>
#include <gtest/gtest.h>
#include <limits>

using namespace rir;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A straight plot between two points in plot values; in the region pass a silhouette.
class SegmentPlot : public TKvGraphCustomPlot {
public:
    TKvGraphPt a{-10, 0}, b{10, 0};
    bool fail = false;
    int draws = 0;
    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override
    {
        ++draws;
        if (fail)
            throw std::runtime_error("no values");
        const TArrayOfFixedPoint pts = {{XToFixedPixel(a.X), YToFixedPixel(a.Y)}, {XToFixedPixel(b.X), YToFixedPixel(b.Y)}};
        DrawFixedPolyline(bitmap, pts, mono ? monoColor : OpaqueColor32(Color()), 0, false, pfAlternate);
    }
};

IntRect layout(TKvCustomGraph& g)
{
    RecordingBitmap32 bm(std::max(g.width(), 1), std::max(g.height(), 1));
    g.CalcPlotRect(bm, IntRect{0, 0, g.width(), g.height()});
    g.ApplyAspectRatio();
    return g.PlotRect();
}

[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const IntRect& r)
{
    return os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

} // namespace

TEST(GraphFrame, PlotRectangleLayout)
{
    struct Case {
        const char* name;
        int w, h;
        std::function<void(TKvCustomGraph&)> setup;
        IntRect expected;
    };
    const std::vector<Case> cases = {
        {"margins only", 240, 240, [](TKvCustomGraph&) {}, {20, 20, 220, 220}},
        {"extra margins", 240, 240,
         [](TKvCustomGraph& g) {
             g.SetExtraMarginLeft(1);
             g.SetExtraMarginTop(2);
             g.SetExtraMarginRight(3);
             g.SetExtraMarginBottom(4);
         },
         {21, 22, 217, 216}},
        {"own margins", 300, 200, [](TKvCustomGraph& g) { g.SetMargins(10, 5, 30, 15); }, {10, 5, 270, 185}},
        // Isotropic with equal ranges on a wide control: a centred square.
        {"isotropic wide", 400, 240, [](TKvCustomGraph& g) { g.SetIsotropic(true); }, {100, 20, 300, 220}},
        {"isotropic tall", 240, 400, [](TKvCustomGraph& g) { g.SetIsotropic(true); }, {20, 100, 220, 300}},
        {"isotropic tall, top aligned", 240, 400,
         [](TKvCustomGraph& g) {
             g.SetIsotropic(true);
             g.SetIsotropicTopAlign(true);
         },
         {20, 20, 220, 220}},
        {"isotropic 2:1", 240, 240,
         [](TKvCustomGraph& g) {
             g.SetIsotropic(true);
             g.AxisY().SetRange(-5, 5);
         },
         {20, 70, 220, 170}},
        {"square wide", 400, 240, [](TKvCustomGraph& g) { g.SetSquareGraph(true); }, {100, 20, 300, 220}},
        {"square tall", 240, 400, [](TKvCustomGraph& g) { g.SetSquareGraph(true); }, {20, 100, 220, 300}},
        // Narrower than both margins: one pixel wide at the centre, and with Isotropic one
        // pixel high as well.
        {"too narrow", 30, 240, [](TKvCustomGraph&) {}, {15, 20, 16, 220}},
        {"too narrow, isotropic", 30, 240, [](TKvCustomGraph& g) { g.SetIsotropic(true); }, {15, 119, 16, 120}},
        {"too low", 240, 31, [](TKvCustomGraph&) {}, {20, 15, 220, 16}},
        {"no size", 0, 0, [](TKvCustomGraph&) {}, {0, 0, 1, 1}},
        // An X range of no width cannot give a ratio: it counts as 0 and the height collapses.
        {"isotropic, empty X range", 240, 240,
         [](TKvCustomGraph& g) {
             g.SetIsotropic(true);
             g.AxisX().SetRange(1, 1);
         },
         {20, 120, 220, 120}},
        {"isotropic, NaN range", 240, 240,
         [](TKvCustomGraph& g) {
             g.SetIsotropic(true);
             g.AxisY().SetRange(NaN, 3);
         },
         {20, 120, 220, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKvXYGraph g;
        g.resize(c.w, c.h);
        g.SetAutoAdjustMargins(false);
        g.SetIsotropic(false);
        c.setup(g);
        EXPECT_EQ(layout(g), c.expected);
        // The pixel ranges follow the rectangle.
        EXPECT_EQ(g.AxisX().PixelStart(), g.PlotRect().left);
        EXPECT_EQ(g.AxisX().PixelEnd(), g.PlotRect().right);
        EXPECT_EQ(g.AxisY().PixelStart(), g.PlotRect().bottom);
        EXPECT_EQ(g.AltAxisY().PixelEnd(), g.PlotRect().top);
    }
}

TEST(GraphFrame, AutomaticMarginsMakeRoomForAxisDecorations)
{
    ScopedFontEngine fake(std::make_unique<FakeFontEngine>());
    TKvXYGraph g;
    g.resize(240, 240);
    g.SetIsotropic(false);
    g.SetMargins(0, 0, 0, 0);
    // Arial 8 at AA level 2 in the fake engine: "-8" is 11 x 11 pixels.
    RecordingBitmap32 bm(240, 240);
    bm.setFont(g.AxisX().LabelFont());
    ASSERT_EQ(TextExtent32(bm, u"-8", 2), QSize(11, 11));

    // Axes crossing in the middle need only half a label above and below the Y labels and the
    // minor tick length left of the plot.
    EXPECT_EQ(layout(g), (IntRect{3, 5, 240, 235}));
    // The X axis at the bottom: its labels and major ticks (11 + 5) below the plot.
    g.AxisX().SetLocation(aoMinimum);
    EXPECT_EQ(layout(g), (IntRect{3, 5, 240, 224}));
    // Arrows need 15 pixels beyond their ends.
    g.AxisX().SetShowMaxArrow(true);
    g.AxisY().SetShowMaxArrow(true);
    EXPECT_EQ(layout(g), (IntRect{3, 15, 225, 224}));
    // Margins stay minimums.
    g.SetMargins(20, 20, 20, 20);
    EXPECT_EQ(layout(g), (IntRect{20, 20, 220, 220}));
    // The graph title takes its height above the plot.
    g.SetMargins(0, 0, 0, 0);
    g.SetTitle(QStringLiteral("T"));
    EXPECT_EQ(layout(g), (IntRect{3, 26, 225, 224}));
}

TEST(GraphFrame, PaintOrderOnARecordingSurface)
{
    ScopedFontEngine fake(std::make_unique<FakeFontEngine>());
    TKvXYGraph g;
    g.resize(240, 240);
    g.SetAutoAdjustMargins(false);
    g.SetIsotropic(false);
    g.SetShowGrid(true);
    g.SetShowOutline(true);
    auto* plot = Component::create<SegmentPlot>(&g);
    plot->SetColor(clBlue);
    auto* free = Component::create<SegmentPlot>(&g);
    free->SetNoClip(true);
    free->SetColor(clLime);
    auto* late = Component::create<TKvGraphLabel>(&g);
    late->SetText(QStringLiteral("B"));
    late->SetOnTop(true);
    auto* early = Component::create<TKvGraphLabel>(&g);
    early->SetText(QStringLiteral("A"));

    RecordingBitmap32 bm(240, 240);
    g.PaintGraph(bm);
    const auto& ops = bm.ops();
    // Without a region no fill image is made.
    EXPECT_TRUE(bm.opsOf(BitmapOp::Image).empty());
    // The plot background comes first.
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.front().kind, BitmapOp::Polygon);
    EXPECT_EQ(ops.front().color, OpaqueColor32(clWindow));
    // The clipped plot draws inside the plot rectangle extended by a pixel; the NoClip one
    // draws after it, unclipped.
    std::vector<const BitmapOp*> plotOps;
    for (const BitmapOp& op : ops)
        if (op.kind == BitmapOp::Polyline && (op.color == OpaqueColor32(clBlue) || op.color == OpaqueColor32(clLime)))
            plotOps.push_back(&op);
    ASSERT_EQ(plotOps.size(), 2u);
    EXPECT_EQ(plotOps[0]->color, OpaqueColor32(clBlue));
    ASSERT_TRUE(plotOps[0]->clip.has_value());
    EXPECT_EQ(*plotOps[0]->clip, (IntRect{20, 20, 221, 221}));
    EXPECT_FALSE(plotOps[1]->clip.has_value());
    // Labels last, OnTop after the others; grid before the axis line.
    std::vector<QString> texts;
    for (const BitmapOp& op : bm.opsOf(BitmapOp::Text))
        texts.push_back(op.text);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "A");
    EXPECT_EQ(texts.back(), "B");
    const TColor32 grid = OpaqueColor32(clGrayText), axis = OpaqueColor32(clBtnText);
    int firstGrid = -1, firstAxis = -1;
    for (int i = 0; i < int(ops.size()); ++i) {
        if (ops[i].kind != BitmapOp::Line)
            continue;
        if (ops[i].color == grid && firstGrid < 0)
            firstGrid = i;
        if (ops[i].color == axis && firstAxis < 0)
            firstAxis = i;
    }
    EXPECT_GE(firstGrid, 0);
    EXPECT_LT(firstGrid, firstAxis);

    // Without clipping the plots draw straight on.
    g.SetClipFunctions(false);
    bm.clearOps();
    g.PaintGraph(bm);
    for (const BitmapOp& op : bm.opsOf(BitmapOp::Polyline))
        EXPECT_FALSE(op.clip.has_value());
}

TEST(GraphFrame, RegionFillReachesTheFrameButNotBeyond)
{
    TKvXYGraph g;
    g.resize(120, 120);
    g.SetAutoAdjustMargins(false);
    g.SetIsotropic(false);
    g.AxisX().SetVisible(false);
    g.AxisY().SetVisible(false);
    g.SetPlotColor(clWhite);
    g.SetColor(clWhite);
    // A horizontal plot through the middle, longer than the range, bounds the region below it.
    auto* wall = Component::create<SegmentPlot>(&g);
    wall->a = {-20, 0};
    wall->b = {20, 0};
    auto* failing = Component::create<SegmentPlot>(&g);
    failing->fail = true; // its failure neither stops the other boundaries nor the paint
    auto* region = Component::create<TKvGraphRegion>(&g);
    region->SetLocationX(0);
    region->SetLocationY(-5);
    region->SetColor(clBlack); // dark colours survive the pass
    const QImage& img = g.Picture();
    // Plot rectangle (20,20)-(100,100); the segment on row 60.
    auto px = [&](int x, int y) { return img.pixel(x, y) & 0xFFFFFFu; };
    EXPECT_EQ(px(60, 80), 0x000000u);
    EXPECT_EQ(px(21, 98), 0x000000u);
    EXPECT_EQ(px(60, 40), 0xFFFFFFu); // above the boundary
    EXPECT_EQ(px(60, 110), 0xFFFFFFu); // outside the plot rectangle
    EXPECT_EQ(px(10, 80), 0xFFFFFFu);
    EXPECT_GE(failing->draws, 1);

    // A seed on the boundary fills nothing.
    region->SetLocationY(0);
    const QImage& none = g.Picture();
    EXPECT_EQ(none.pixel(60, 80) & 0xFFFFFFu, 0xFFFFFFu);
}

TEST(GraphFrame, PartListsFollowOwnership)
{
    TKvXYGraph g;
    auto* plot = Component::create<SegmentPlot>(&g);
    auto* region = Component::create<TKvGraphRegion>(&g);
    auto* shape = Component::create<TKvGraphShape>(&g);
    auto* label = Component::create<TKvGraphLabel>(&g);
    // A label owned by a part belongs to the graph through the chain but is not listed.
    auto* inner = Component::create<TKvGraphLabel>(plot);
    EXPECT_EQ(GetOwningGraph(inner), &g);
    EXPECT_EQ(g.PlotCount(), 1);
    EXPECT_EQ(g.LabelCount(), 1);
    ASSERT_EQ(g.PartCount(), 4);
    EXPECT_EQ(g.GetPart(0), region);
    EXPECT_EQ(g.GetPart(1), shape);
    EXPECT_EQ(g.GetPart(2), plot);
    EXPECT_EQ(g.GetPart(3), label);
    EXPECT_EQ(g.GetPart(4), nullptr);
    EXPECT_EQ(g.GetPart(-1), nullptr);

    Component::free(shape);
    EXPECT_EQ(g.ShapeCount(), 0);
    ChangeComponentOwner(label, nullptr);
    EXPECT_EQ(g.LabelCount(), 0);
    EXPECT_EQ(GetOwningGraph(label), nullptr);
    Component::free(label);
    // A part without a graph converts nothing and draws nothing.
    TKvGraphShape loose;
    EXPECT_EQ(loose.DistanceTo(0, 0), -1);
    EXPECT_THROW(loose.XToPixel(1), Exception);
}

TEST(GraphFrame, SettersRedrawOnlyOnChange)
{
    TKvXYGraph g;
    g.resize(100, 100);
    auto* region = Component::create<TKvGraphRegion>(&g);
    auto* shape = Component::create<TKvGraphShape>(&g);
    auto* label = Component::create<TKvGraphLabel>(&g);
    auto fresh = [&] {
        g.Picture();
        return !g.PictureStale();
    };
    struct Step {
        const char* name;
        std::function<void()> same, differ;
    } steps[] = {
        {"plot color", [&] { g.SetPlotColor(clWindow); }, [&] { g.SetPlotColor(clRed); }},
        {"margin", [&] { g.SetMarginLeft(20); }, [&] { g.SetMarginLeft(21); }},
        {"grid", [&] { g.SetShowGrid(false); }, [&] { g.SetShowGrid(true); }},
        {"title", [&] { g.SetTitle(QString()); }, [&] { g.SetTitle(QStringLiteral("t")); }},
        {"tick length", [&] { g.SetMajorTickLength(5); }, [&] { g.SetMajorTickLength(6); }},
        {"region", [&] { region->SetLocationX(0); }, [&] { region->SetLocationX(1); }},
        {"region color", [&] { region->SetColor(clRed); }, [&] { region->SetColor(clBlue); }},
        {"shape", [&] { shape->SetFilled(false); }, [&] { shape->SetFilled(true); }},
        {"visible", [&] { shape->SetVisible(true); }, [&] { shape->SetVisible(false); }},
        {"label text", [&] { label->SetText(QString()); }, [&] { label->SetText(QStringLiteral("x")); }},
        {"label NaN", [&] { label->SetLocationX(0); }, [&] { label->SetLocationX(NaN); }},
        {"label NaN again", [&] { label->SetLocationX(NaN); }, [&] { label->SetLocationX(2); }},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(fresh()) << s.name;
        s.same();
        EXPECT_FALSE(g.PictureStale()) << s.name;
        s.differ();
        EXPECT_TRUE(g.PictureStale()) << s.name;
    }
    // SetMargins redraws even when nothing changed; so does a new part.
    ASSERT_TRUE(fresh());
    g.SetMargins(g.MarginLeft(), g.MarginTop(), g.MarginRight(), g.MarginBottom());
    EXPECT_TRUE(g.PictureStale());
    ASSERT_TRUE(fresh());
    shape->AddPoint({1, 1});
    EXPECT_TRUE(g.PictureStale());
}

TEST(GraphFrame, ClearPartsExceptByTag)
{
    TKvXYGraph g;
    auto make = [&](int tag) {
        auto* r = Component::create<TKvGraphRegion>(&g);
        r->setTag(tag);
        auto* l = Component::create<TKvGraphLabel>(&g);
        l->setTag(tag);
        auto* s = Component::create<TKvGraphShape>(&g);
        s->setTag(tag);
        auto* p = Component::create<SegmentPlot>(&g);
        p->setTag(tag);
    };
    make(0);
    make(-1);
    make(3);
    auto* button = new QWidget(&g);
    g.AddPartControl(button, -1);
    QPointer<QWidget> palette = new QWidget(&g); // a child widget that is no part
    QPointer<QWidget> watched = button;

    // Keep the problem's parts (tag -1 clears the student's? no: frees every tag but -1).
    g.ClearPartsExcept(-1);
    EXPECT_EQ(g.PartCount(), 4);
    for (int i = 0; i < g.PartCount(); ++i)
        EXPECT_EQ(g.GetPart(i)->tag(), -1);
    EXPECT_FALSE(watched.isNull());
    EXPECT_FALSE(palette.isNull());
    g.ClearParts();
    EXPECT_EQ(g.PartCount(), 0);
    EXPECT_TRUE(watched.isNull());
    EXPECT_FALSE(palette.isNull());
}

TEST(GraphFrame, CopyPartsByTag)
{
    TKvXYGraph source, target;
    auto* keep = Component::create<TKvGraphLabel>(&source);
    keep->setTag(5);
    keep->SetText(QStringLiteral("copied"));
    keep->SetLocationX(2.5);
    auto* other = Component::create<TKvGraphLabel>(&source);
    other->setTag(6);
    // A part whose class cannot be recreated is skipped without harm.
    auto* plot = Component::create<SegmentPlot>(&source);
    plot->setTag(5);
    target.CopyPartsByTag(&source, {5});
    ASSERT_EQ(target.LabelCount(), 1);
    EXPECT_EQ(target.PlotCount(), 0);
    EXPECT_EQ(target.GetLabel(0)->Text(), "copied");
    EXPECT_DOUBLE_EQ(target.GetLabel(0)->LocationX(), 2.5);
    EXPECT_EQ(source.LabelCount(), 2);
    target.CopyPartsByTag(nullptr, {5});
    EXPECT_EQ(target.LabelCount(), 1);
}

TEST(GraphFrame, SwapAxesAndPercentHelpers)
{
    TKvXYGraph g;
    g.resize(200, 100);
    g.AxisX().SetTitle(QStringLiteral("x"));
    g.SwapAxes();
    EXPECT_EQ(g.AxisY().Title(), "x");
    EXPECT_TRUE(g.AxisY().Vertical());
    EXPECT_FALSE(g.AxisX().Vertical());
    EXPECT_EQ(g.PercentToPixelX(50), 100);
    EXPECT_EQ(g.PercentToPixelY(25), 75);
    EXPECT_EQ(g.PercentToFixedX(12.5), Fixed(25.0));
    EXPECT_EQ(g.PercentToFixedY(12.5), Fixed(87.5));
    EXPECT_EQ(g.PercentToPixelX(NaN), 0);
    EXPECT_EQ(g.PercentToPixelY(NaN), 0);
    // Far outside the control the pixels stop at a million, so offsets from them stay sound.
    EXPECT_EQ(g.PercentToPixelX(1e308), 1000000);
    EXPECT_EQ(g.PercentToPixelY(1e308), -1000000);
}

TEST(GraphFrame, ShapeHitTestAndDrawing)
{
    TKvXYGraph g;
    g.resize(240, 240);
    g.SetAutoAdjustMargins(false);
    g.SetIsotropic(false);
    layout(g);
    auto* s = Component::create<TKvGraphShape>(&g);
    for (const TKvGraphPt& p : {TKvGraphPt{-5, -5}, TKvGraphPt{5, -5}, TKvGraphPt{5, 5}, TKvGraphPt{-5, 5}})
        s->AddPoint(p);
    // Inside anywhere is 0, even far from the edges; outside -1.
    EXPECT_EQ(s->DistanceTo(120, 120), 0);
    EXPECT_EQ(s->DistanceTo(74, 74), 0);
    EXPECT_EQ(s->DistanceTo(60, 120), -1);
    RecordingBitmap32 bm(240, 240);
    s->Draw(bm, false, 0);
    EXPECT_TRUE(bm.ops().empty()); // neither filled nor outlined
    s->SetFilled(true);
    s->SetFillColor(0x80FF0000u);
    s->Draw(bm, false, 0);
    ASSERT_EQ(bm.opsOf(BitmapOp::Polygon).size(), 1u);
    EXPECT_EQ(bm.opsOf(BitmapOp::Polygon)[0].color, 0x80FF0000u);
    EXPECT_EQ(bm.opsOf(BitmapOp::Polygon)[0].contours[0][0], FixedPoint(70, 170));
    s->SetOutlined(true);
    s->SetLineColor(0xFF0000FFu);
    bm.clearOps();
    s->Draw(bm, false, 0);
    ASSERT_EQ(bm.ops().size(), 2u); // fill first, then the outline
    EXPECT_EQ(bm.ops()[0].kind, BitmapOp::Polygon);
    EXPECT_EQ(bm.ops()[1].kind, BitmapOp::GrowOutline);
    EXPECT_THROW(s->GetPoint(4), Exception);
}

TEST(GraphFrame, BadSizesAndRangesPaintWithoutHarm)
{
    struct Case {
        const char* name;
        int w, h;
        std::function<void(TKvCustomGraph&)> setup;
    };
    const std::vector<Case> cases = {
        {"0 x 0", 0, 0, [](TKvCustomGraph&) {}},
        {"20000 x 20000", 20000, 20000, [](TKvCustomGraph&) {}},
        {"NaN range", 200, 200, [](TKvCustomGraph& g) { g.AxisX().SetRange(NaN, NaN); }},
        {"huge range", 200, 200, [](TKvCustomGraph& g) { g.AxisY().SetRange(-1e308, 1e308); }},
        {"infinite range", 200, 200,
         [](TKvCustomGraph& g) { g.AxisX().SetRange(-std::numeric_limits<double>::infinity(), 0); }},
        {"empty range", 200, 200, [](TKvCustomGraph& g) { g.AxisX().SetRange(4, 4); }},
        {"log of negatives", 200, 200,
         [](TKvCustomGraph& g) {
             g.AxisX().SetAxisType(TKvGraphAxisType::Log);
             g.AxisX().SetRange(-5, -1);
         }},
        {"100000 ticks from a handler", 200, 200,
         [](TKvCustomGraph& g) {
             g.AxisX().OnBuildTickList = [](TKvGraphAxis&, TKvGraphTickList& list, bool&) {
                 for (int i = 0; i < 100000; ++i)
                     list.AddMinorTick(-10 + i * 2e-4);
             };
         }},
        {"a tiny spacing", 200, 200, [](TKvCustomGraph& g) { g.AxisY().SetTickSpacing(1e-300); }},
        {"a 1 MB title", 200, 200, [](TKvCustomGraph& g) { g.SetTitle(QString(1 << 20, u'w')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKvXYGraph g;
        g.resize(c.w, c.h);
        g.SetShowGrid(true);
        auto* region = Component::create<TKvGraphRegion>(&g);
        region->SetLocationX(1);
        region->SetLocationY(1);
        Component::create<SegmentPlot>(&g);
        c.setup(g);
        const QImage& img = g.Picture();
        EXPECT_LE(img.width(), Bitmap32::MaxSide);
        EXPECT_FALSE(g.PictureStale());
    }
}

TEST(GraphFrame, GuidesSpanTheOtherAxisAndLeaveASolidPen)
{
    TKvXYGraph g;
    g.resize(240, 240);
    g.SetAutoAdjustMargins(false);
    g.SetIsotropic(false);
    layout(g);
    RecordingBitmap32 bm(240, 240);
    g.DrawVertGuide(bm, grDashed, 1, 0xFF00FF00u);
    ASSERT_FALSE(bm.ops().empty());
    TFixed top = Fixed(240), bottom = 0;
    for (const BitmapOp& op : bm.ops())
        for (const TFixedPoint& p : op.contours[0]) {
            EXPECT_EQ(p.X, Fixed(130));
            top = std::min(top, p.Y);
            bottom = std::max(bottom, p.Y);
        }
    // From the bottom of the plot up to its top, the last dash within one pattern of it.
    EXPECT_EQ(bottom, Fixed(220));
    EXPECT_GE(top, Fixed(20));
    EXPECT_LE(top, Fixed(32));
    EXPECT_GT(bm.ops().size(), 2u); // dashed: several pieces
    EXPECT_EQ(bm.stipple(), std::vector<TColor32>{0xFF00FF00u});
    bm.clearOps();
    g.DrawHorzGuide(bm, grSolid, -2, 0xFF00FF00u);
    ASSERT_FALSE(bm.ops().empty());
    EXPECT_EQ(bm.ops().front().contours[0].front(), FixedPoint(20, 140));
}
