// The graph control: a full repaint of a 600 x 450 graph with grid, arrows, a curve bounding
// a region and labels; the region pass alone on a 600 x 450 mask; and a tick list of the
// densest spacing the plot width allows.
#include <benchmark/benchmark.h>

#include "graph/KvGraphFrame.h"
#include "graph/KvGraphLabel.h"
#include "graph/KvGraphPart.h"
#include "graph/RegionFill.h"

using namespace rir;

namespace {

// Samples y = 6 - x^2/2 once per pixel column, starting two pixels before the axis start and
// ending two after its end. In mono it draws in the given colour with width 0, and otherwise
// blue-opaque with width 3.
class Parabola : public TKvGraphCustomPlot {
public:
    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override
    {
        TKvGraphAxis& x = GetXAxis();
        TArrayOfFixedPoint pts;
        for (int p = x.PixelStart() - 2; p <= x.PixelEnd() + 2; ++p) {
            const double v = x.PixelToValue(p);
            pts.push_back({Fixed(p), YToFixedPixel(6 - v * v / 2)});
        }
        DrawFixedPolyline(bitmap, pts, mono ? monoColor : 0xFF0000FFu, mono ? 0 : 3, false, pfAlternate);
    }
};

void buildGraph(TKvXYGraph& g)
{
    g.resize(600, 450);
    g.SetShowGrid(true);
    g.SetShowOutline(true);
    g.AxisX().SetRange(-6, 6);
    g.AxisY().SetRange(-4, 8);
    g.AxisX().SetTickSpacing(0.5);
    g.AxisY().SetTickSpacing(0.5);
    g.AxisX().SetShowMaxArrow(true);
    g.AxisY().SetShowMaxArrow(true);
    Component::create<Parabola>(&g);
    // The region is placed at y = 1, under the parabola's peak of 6 at x = 0.
    auto* region = Component::create<TKvGraphRegion>(&g);
    region->SetLocationY(1);
    for (int i = 0; i < 10; ++i) {
        auto* l = Component::create<TKvGraphLabel>(&g);
        l->SetText(QStringLiteral("P%1").arg(i));
        l->SetLocationX(i - 5);
        // Labels sit on the parabola at x = -5..4. For example, i = 5 puts P5 at the vertex (0,
        // 6), and i = 0 puts P0 at (-5, -6.5), below the y range of -4..8.
        l->SetLocationY(6 - (i - 5) * (i - 5) / 2.0);
    }
}

void BM_FullRepaint(benchmark::State& state)
{
    TKvXYGraph g;
    buildGraph(g);
    for (auto _ : state) {
        // Changed is called before each Picture so that every iteration repaints the graph in
        // full.
        g.Changed();
        benchmark::DoNotOptimize(g.Picture().constBits());
    }
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

void BM_RegionPass(benchmark::State& state)
{
    const int w = 600, h = 450;
    // The mask has one boundary pixel per column, on row 200 + 100 sin(x/40), so rows 100..300. At
    // x = 300 that is row 293, which puts the two seeds at (300, 400) and (300, 10) on opposite
    // sides of the curve.
    std::vector<unsigned char> mask(std::size_t(w) * h, 0);
    for (int x = 0; x < w; ++x)
        mask[std::size_t(200 + int(100 * std::sin(x / 40.0))) * w + x] = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(FillRegionMask(w, h, mask, {{{300, 400}, 0xFF00FF00u}, {{300, 10}, 0xFFFF0000u}}));
}
BENCHMARK(BM_RegionPass)->Unit(benchmark::kMillisecond);

void BM_DenseTickList(benchmark::State& state)
{
    TKvXYGraph g;
    g.resize(2000, 300);
    g.SetIsotropic(false);
    g.AxisX().SetTickSpacing(0.0125); // 1,600 ticks over the 1,960-pixel plot
    g.AxisX().SetLabelSpacing(8);
    // This first paint lays out the axis before timing, so the loop measures only rebuilding the
    // cleared tick list.
    g.Picture();
    for (auto _ : state) {
        g.AxisX().ClearTickList();
        benchmark::DoNotOptimize(g.AxisX().TickList().Count());
    }
}
BENCHMARK(BM_DenseTickList)->Unit(benchmark::kMicrosecond);

} // namespace
