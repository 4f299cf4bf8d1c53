// Fuzz target: a function plot of an expression in x as documents give it, over axis ranges
// and plot settings from the input. The expression may raise, overflow, return NaN or
// oscillate: nothing may crash, and one drawing stays within its evaluation bound.
#include "expr/RIRExprParser.h"
#include "expr/Value.h"
#include "graph/KvGraphFrame.h"
#include "graph/KvGraphFunction.h"
#include "platform/bitmap/RecordingBitmap32.h"

#include "FuzzApplication.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace rir;

namespace {

void setUp()
{
    static const bool done = [] {
        ensureFuzzApplication();
        return true;
    }();
    (void)done;
}

double rangeValue(std::uint8_t b)
{
    // Ends from -1e6 to 1e6, some of them equal or reversed.
    static const double ends[] = {-1e6, -100, -10, -1, -0.001, 0, 0.001, 1, 10, 100, 1e6, 1e-300};
    return ends[b % (sizeof ends / sizeof ends[0])];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    setUp();
    if (size < 5)
        return 0;
    const std::uint8_t flags = data[0];
    TKvXYGraph g;
    g.resize(220, 220);
    g.SetAutoAdjustMargins(false);
    g.SetIsotropic(false);
    g.AxisX().SetRange(rangeValue(data[1]), rangeValue(data[2]));
    g.AxisY().SetRange(rangeValue(data[3]), rangeValue(data[4]));
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 5), qsizetype(size - 5));
    double x = 0;
    ExprPtr expr;
    try {
        expr = ParseExpression(text, [&x](TTDXExprParser& p) {
            p.OnSymbolicValue = [&x](TTDXExpr*, const QString&) { return Value::fromDouble(x); };
        });
    } catch (...) {
        return 0;
    }
    auto* plot = Component::create<TKvGraphFunction>(&g);
    plot->SetFunctionType(TKvGraphFunctionType((flags & 3) % 3));
    plot->SetCheckAsymptote(flags & 4);
    plot->SetArrowBegin(flags & 8);
    plot->SetArrowEnd(flags & 16);
    plot->SetLineStyle(TKvGRLineStyle((flags >> 5) & 3));
    plot->OnGetFuncRange = [](TKvGraphFunction&, double& min, double& max, int& n) {
        min = -3;
        max = 3;
        n = 300;
    };
    plot->OnGetFuncValue = [&](TKvGraphFunction& f, double t, TKvGraphPt& pt) {
        x = t;
        const double v = expr->Evaluate().toDouble();
        if (f.FunctionType() == ftFofT)
            pt = {v, t};
        else if (f.FunctionType() == ftFofY)
            pt.X = v;
        else
            pt.Y = v;
        return true;
    };
    g.Picture();
    const int samples = int(plot->SamplePixels().size());
    const int bound = samples * (1 + TKvGraphFunction::ExtraEvaluationsPerSample) + TKvGraphFunction::ExtraEvaluationsBase;
    if (plot->LastEvaluationCount() > bound)
        std::abort();
    if (plot->DistanceTo(110, 110) < -1)
        std::abort();
    return 0;
}
