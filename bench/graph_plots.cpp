// Function plots of expressions over 600 pixels (sin(x)/x, and tan(x) with its poles), a
// scatter plot of 600 points, and a marker dragged across a 600 x 400 graph: the move with
// its layer redraw and the composition of picture and layers that the repaint does.
#include <benchmark/benchmark.h>

#include "expr/RIRExprParser.h"
#include "expr/Value.h"
#include "graph/KvGraphFrame.h"
#include "graph/KvGraphFunction.h"
#include "graph/KvGraphScatter.h"
#include "graph/KvGraphShapeBlob.h"
#include "platform/Exception.h"
#include "platform/bitmap/ImageBitmap32.h"

#include <QPainter>
#include <cmath>

using namespace rir;

namespace {

// A graph whose plot rectangle is 600 x 400 pixels, laid out by a first paint, with one plot
// of the expression text in x.
struct ExprPlot {
    TKvXYGraph graph;
    double x = 0;
    ExprPtr expr;
    TKvGraphFunction* plot = nullptr;
    explicit ExprPlot(const char* text)
    {
        graph.resize(640, 440);
        graph.SetAutoAdjustMargins(false);
        graph.SetIsotropic(false);
        graph.AxisX().SetRange(-10, 10);
        graph.AxisY().SetRange(-5, 5);
        expr = ParseExpression(QString::fromLatin1(text), [this](TTDXExprParser& p) {
            p.OnSymbolicValue = [this](TTDXExpr*, const QString&) { return Value::fromDouble(x); };
        });
        plot = Component::create<TKvGraphFunction>(&graph);
        plot->OnGetFuncValue = [this](TKvGraphFunction&, double t, TKvGraphPt& pt) {
            x = t;
            pt.Y = expr->Evaluate().toDouble();
            return true;
        };
        graph.Picture();
    }
};

void plotExpression(benchmark::State& state, const char* text)
{
    ExprPlot p(text);
    ImageBitmap32 bm(640, 440);
    for (auto _ : state) {
        p.plot->Draw(bm, false, 0);
        benchmark::DoNotOptimize(bm.image().constBits());
    }
    state.counters["evaluations"] = p.plot->LastEvaluationCount();
    state.counters["samples"] = double(p.plot->SamplePixels().size());
}

void BM_PlotSinXOverX(benchmark::State& state)
{
    plotExpression(state, "sin(x)/x");
}
BENCHMARK(BM_PlotSinXOverX)->Unit(benchmark::kMillisecond);

void BM_PlotTanX(benchmark::State& state)
{
    plotExpression(state, "tan(x)");
}
BENCHMARK(BM_PlotTanX)->Unit(benchmark::kMillisecond);

void BM_Scatter600Points(benchmark::State& state)
{
    TKvXYGraph g;
    g.resize(600, 400);
    g.SetIsotropic(false);
    g.Picture();
    auto* s = Component::create<TKvGraphScatter>(&g);
    s->SetSymbols(grCircle);
    s->OnGetDataRange = [](TKvGraphScatter&, int&, int& end) { end = 600; };
    s->OnGetDataValue = [](TKvGraphScatter&, int i, TKvGraphPt& pt) {
        pt = {i / 30.0 - 10, std::sin(i / 20.0) * 8};
        return true;
    };
    ImageBitmap32 bm(600, 400);
    for (auto _ : state) {
        s->Draw(bm, false, 0);
        benchmark::DoNotOptimize(bm.image().constBits());
    }
}
BENCHMARK(BM_Scatter600Points)->Unit(benchmark::kMillisecond);

// One step of a drag: the marker's move with its layer redraw, then the picture and the
// layers composed as a repaint does.
void BM_DragMarkerRedraw(benchmark::State& state)
{
    TKvXYGraph g;
    g.resize(600, 400);
    g.SetShowGrid(true);
    g.SetIsotropic(false);
    auto* blob = Component::create<TKvGraphShapeBlob>(&g);
    blob->SetShowVertLine(true);
    blob->SetShowHorzLine(true);
    g.Picture();
    QImage screen(600, 400, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        ++step;
        blob->Moved(bsDragged, (step % 100) / 10.0 - 5, (step % 70) / 10.0 - 3.5);
        QPainter p(&screen);
        g.ComposeTo(p);
        p.end();
        benchmark::DoNotOptimize(screen.constBits());
    }
}
BENCHMARK(BM_DragMarkerRedraw)->Unit(benchmark::kMillisecond);

} // namespace
