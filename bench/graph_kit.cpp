// The graph drawing kit on a 600 x 400 image: a smooth curve of 10,000 Bezier segments
// (10,001 points on a Lissajous figure run ten times round, segments of about 8 pixels)
// built, flattened and drawn, and the same number of stippled pen moves.
#include <benchmark/benchmark.h>

#include "graph/KvGRUtils.h"
#include "platform/bitmap/ImageBitmap32.h"
#include "platform/bitmap/RecordingBitmap32.h"

#include <cmath>

using namespace rir;

namespace {

constexpr int Segments = 10000;

TArrayOfFixedPoint curvePoints()
{
    TArrayOfFixedPoint pts;
    pts.reserve(Segments + 1);
    for (int i = 0; i <= Segments; ++i) {
        const double t = 20 * 3.141592653589793 * i / Segments + 0.01 * i / Segments;
        pts.push_back(FloatPoint(300 + 280 * std::sin(3 * t), 200 + 180 * std::sin(4 * t + 0.3 * i / Segments)));
    }
    return pts;
}

void BM_FlattenSmoothCurve(benchmark::State& state)
{
    const TArrayOfFixedPoint pts = curvePoints();
    std::size_t out = 0;
    for (auto _ : state) {
        TArrayOfFixedPoint chain;
        MakeSmoothCurveBezier(pts, false, chain, 0);
        const TArrayOfFixedPoint poly = FlattenBezier(chain, 600, 400);
        out = poly.size();
        benchmark::DoNotOptimize(poly.data());
    }
    state.counters["polyline_points"] = double(out);
}
BENCHMARK(BM_FlattenSmoothCurve)->Unit(benchmark::kMillisecond);

// mode 3: antialiased sub-pixel polyline; mode 0: plain; mode 7: antialiased fill.
void BM_DrawSmoothCurve(benchmark::State& state)
{
    const TArrayOfFixedPoint pts = curvePoints();
    const int mode = int(state.range(0));
    ImageBitmap32 bmp(600, 400);
    for (auto _ : state) {
        bmp.clear(0xFFFFFFFFu);
        DrawSmoothCurves(bmp, {pts}, 0xFF2040C0u, 0, false, mode);
        benchmark::DoNotOptimize(bmp.image().constBits());
    }
}
BENCHMARK(BM_DrawSmoothCurve)->Arg(3)->Arg(0)->Arg(7)->Unit(benchmark::kMillisecond);

// The function plot's path: 10,000 pen moves in the dashed stipple, each a fraction of a pixel
// to a few pixels long.
void BM_StippledPenMoves(benchmark::State& state)
{
    const TArrayOfFixedPoint pts = curvePoints();
    ImageBitmap32 bmp(600, 400);
    for (auto _ : state) {
        bmp.clear(0xFFFFFFFFu);
        SetLineStylePattern(bmp, grDashed, 0xFF2040C0u);
        MoveToFixed(bmp, pts[0].X, pts[0].Y);
        for (std::size_t i = 1; i < pts.size(); ++i)
            LineToIfMoved(bmp, pts[i].X, pts[i].Y);
        benchmark::DoNotOptimize(bmp.image().constBits());
    }
}
BENCHMARK(BM_StippledPenMoves)->Unit(benchmark::kMillisecond);

} // namespace
