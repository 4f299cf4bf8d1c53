// The function plot: sampling, domain edges found by bisection, poles drawn as two branches,
// arrow heads, the kept sample pixels, and callbacks that raise, return junk or oscillate.
#include "PlotTestSupport.h"

#include "expr/RIRExprParser.h"
#include "expr/Value.h"
#include "graph/KvGraphFunction.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace rir;
using plottest::linesOf;
using plottest::PlotGraph;
using plottest::Seg;

namespace {

// The tests pick the curve's segments out of the recording by this colour.
constexpr TColor32 Black = 0xFF000000u;

// Creates the plot owned by the graph, so it is freed with the graph. The test's callable receives
// only the parameter and the point, not the plot.
TKvGraphFunction* makePlot(TKvCustomGraph& g, std::function<bool(double, TKvGraphPt&)> f)
{
    auto* p = Component::create<TKvGraphFunction>(&g);
    p->OnGetFuncValue = [f](TKvGraphFunction&, double t, TKvGraphPt& pt) { return f(t, pt); };
    return p;
}

// Turns y = f(x) into a callback that reports every x as defined, leaving NaN, infinities and
// poles to the plot.
std::function<bool(double, TKvGraphPt&)> yOf(double (*f)(double))
{
    return [f](double x, TKvGraphPt& pt) {
        pt.Y = f(x);
        return true;
    };
}

// Strict on both sides, so a segment that only ends exactly on px does not count as crossing it.
bool crossesX(const Seg& s, double px)
{
    return (s.x1 < px && s.x2 > px) || (s.x2 < px && s.x1 > px);
}

} // namespace

TEST(FunctionPlot, ReciprocalDrawsTwoBranchesToTheEdgesAndNeverJoinsThem)
{
    PlotGraph pg;
    auto* p = makePlot(pg.graph, yOf([](double x) { return 1 / x; }));
    RecordingBitmap32 bm(200, 200);
    p->Draw(bm, false, 0);
    const std::vector<Seg> lines = linesOf(bm, Black);
    ASSERT_FALSE(lines.empty());
    // Started past the opposite ends, so the first segment sets both.
    double top = 1e9, bottom = -1e9;
    for (const Seg& s : lines) {
        // Pixel 100 is x = 0; no segment may bridge the two branches across it.
        EXPECT_FALSE(crossesX(s, 100.0)) << s.x1 << "," << s.y1 << " - " << s.x2 << "," << s.y2;
        top = std::min({top, s.y1, s.y2});
        bottom = std::max({bottom, s.y1, s.y2});
    }
    // Both branches run out past the top and the bottom of the plot.
    EXPECT_LT(top, 0.0);
    EXPECT_GT(bottom, 200.0);
    // One evaluation per pixel, plus the bisections of the undefined sample at 0 and at most
    // one pole's probes.
    EXPECT_LE(p->LastEvaluationCount(), 201 + 2 * 50 + 24);
}

TEST(FunctionPlot, TangentJoinsItsBranchesOnlyWithoutTheAsymptoteCheck)
{
    // The poles of tan on -10..10, in pixels.
    std::vector<double> poles;
    // tan has poles at x = (k + 0.5)π. With 10 px per unit and x = 0 at pixel 100, k = 0 gives
    // 115.7, and k from -3 to 2 covers all six poles inside -10..10.
    for (int k = -3; k <= 2; ++k)
        poles.push_back(100 + (k + 0.5) * M_PI * 10);
    auto crossings = [&](bool check) {
        PlotGraph pg;
        auto* p = makePlot(pg.graph, yOf([](double x) { return std::tan(x); }));
        p->SetCheckAsymptote(check);
        RecordingBitmap32 bm(200, 200);
        p->Draw(bm, false, 0);
        int n = 0;
        for (const Seg& s : linesOf(bm, Black))
            for (double pole : poles)
                if (crossesX(s, pole))
                    ++n;
        return n;
    };
    // Without the check, each of the six poles is bridged by one segment; with it, none is.
    EXPECT_EQ(crossings(false), 6);
    EXPECT_EQ(crossings(true), 0);
}

TEST(FunctionPlot, SquareRootStartsAtTheBisectedEdgeOfItsDomain)
{
    PlotGraph pg;
    auto* p = makePlot(pg.graph, [](double x, TKvGraphPt& pt) {
        // Reporting false marks the sample undefined, not zero.
        if (x < 0)
            return false;
        pt.Y = std::sqrt(x);
        return true;
    });
    RecordingBitmap32 bm(200, 200);
    p->Draw(bm, false, 0);
    const std::vector<BitmapOp> lines = bm.opsOf(BitmapOp::Line);
    ASSERT_FALSE(lines.empty());
    // sqrt(1e-9 relative) is about 3e-5 in value, far below a pixel: the curve starts on the
    // origin's pixel, not at the first defined sample.
    const TFixedPoint start = lines.front().contours[0][0];
    // The curve starts on the origin's pixel, (100, 100).
    EXPECT_NEAR(FixedToFloat(start.X), 100.0, 0.01);
    EXPECT_NEAR(FixedToFloat(start.Y), 100.0, 0.01);
    // The left half has undefined samples, the right half defined ones.
    const auto& px = p->SamplePixels();
    // 201 samples, one per pixel column from 0 to 200 inclusive.
    ASSERT_EQ(px.size(), 201u);
    // Pixel 50 is x = -5, outside the domain, so its pixel is marked Undefined.
    EXPECT_EQ(px[50].x(), TKvGraphFunction::Undefined);
    // At x = 5, sqrt(5) = 2.236 becomes 22 px above 100, giving (150, 78).
    EXPECT_EQ(px[150], QPoint(150, 100 - int(std::lround(std::sqrt(5.0) * 10))));
}

TEST(FunctionPlot, DrawsNothingWhereNothingIsDefined)
{
    struct Case {
        const char* name;
        TKvGraphFunctionType type;
        std::function<bool(double, TKvGraphPt&)> f;
        // True when only the final sample is expected to have a pixel.
        bool lastDefined;
    };
    const std::vector<Case> cases = {
        {"undefined everywhere", ftFofX, [](double, TKvGraphPt&) { return false; }, false},
        {"raises everywhere", ftFofX, [](double, TKvGraphPt&) -> bool { throw Exception(QStringLiteral("bad")); },
         false},
        {"NaN everywhere", ftFofX,
         [](double, TKvGraphPt& pt) {
             pt.Y = std::nan("");
             return true;
         },
         false},
        {"overflows everywhere", ftFofX,
         [](double, TKvGraphPt& pt) {
             pt.Y = HUGE_VAL;
             return true;
         },
         false},
        {"only the last sample defined", ftFofX,
         [](double x, TKvGraphPt& pt) {
             pt.Y = 1;
             // Only x = 10, the last sample, is defined, and one sample cannot make a line.
             return x >= 10;
         },
         true},
        {"parametric without a range", ftFofT,
         [](double t, TKvGraphPt& pt) {
             // No range handler is set, so a parametric curve has nothing to sample.
             pt = {t, t};
             return true;
         },
         false},
    };
    for (const Case& c : cases) {
        PlotGraph pg;
        auto* p = makePlot(pg.graph, c.f);
        p->SetFunctionType(c.type);
        RecordingBitmap32 bm(200, 200);
        p->Draw(bm, false, 0);
        EXPECT_TRUE(bm.opsOf(BitmapOp::Line).empty()) << c.name;
        // -1 means there is no curve to measure against.
        EXPECT_EQ(p->DistanceTo(100, 100), -1) << c.name;
        // Only a defined sample has a pixel.
        const auto& px = p->SamplePixels();
        for (std::size_t i = 0; i < px.size(); ++i)
            EXPECT_EQ(px[i].x() == TKvGraphFunction::Undefined, !(c.lastDefined && i + 1 == px.size())) << c.name;
    }
}

TEST(FunctionPlot, SampleCountFollowsTheAxisAndTheTypeOfCurve)
{
    PlotGraph pg;
    // x = y^2 / 10 sampled along y, within the handler's range.
    auto* p = makePlot(pg.graph, [](double y, TKvGraphPt& pt) {
        pt.X = y * y / 10;
        return true;
    });
    p->SetFunctionType(ftFofY);
    // Only the lower end is set, so sampling runs over y from 0 to 10.
    p->OnGetFuncRange = [](TKvGraphFunction&, double& min, double&, int&) { min = 0; };
    RecordingBitmap32 bm(200, 200);
    p->Draw(bm, false, 0);
    // 0..10 along y spans 100 pixels, plus one for the end: 101 samples.
    ASSERT_EQ(p->SamplePixels().size(), 101u);
    EXPECT_EQ(p->SamplePixels().front(), QPoint(100, 100));
    // y = 10 gives x = 100 / 10 = 10, the right edge at the top: (200, 0).
    EXPECT_EQ(p->SamplePixels().back(), QPoint(200, 0));

    // A parametric circle takes the handler's count, capped.
    p->SetFunctionType(ftFofT);
    p->OnGetFuncValue = [](TKvGraphFunction&, double t, TKvGraphPt& pt) {
        pt = {5 * std::cos(t), 5 * std::sin(t)};
        return true;
    };
    p->OnGetFuncRange = [](TKvGraphFunction&, double& min, double& max, int& n) {
        min = 0;
        max = 2 * M_PI;
        // Far more than allowed; the plot takes MaxSamples instead.
        n = 2000000000;
    };
    p->Draw(bm, false, 0);
    EXPECT_EQ(int(p->SamplePixels().size()), TKvGraphFunction::MaxSamples);
    // Radius 5 is 50 px. (150, 100) lies on the circle at t = 0, and the centre is 50 px from
    // every point.
    EXPECT_NEAR(p->DistanceTo(150, 100), 0, 0.01);
    EXPECT_NEAR(p->DistanceTo(100, 100), 50, 1);
}

TEST(FunctionPlot, ArrowHeadsPointOutAtBothEnds)
{
    PlotGraph pg;
    auto* p = makePlot(pg.graph, yOf([](double x) { return x / 2; }));
    p->SetArrowBegin(true);
    p->SetArrowEnd(true);
    p->SetColor(clBlue);
    RecordingBitmap32 bm(200, 200);
    p->Draw(bm, false, 0);
    const std::vector<BitmapOp> heads = bm.opsOf(BitmapOp::Polygon);
    ASSERT_EQ(heads.size(), 2u);
    // Each head's tip is a vertex at one end of the line, (0, 150) and (200, 50).
    auto hasVertex = [](const BitmapOp& op, double x, double y) {
        for (const TFixedPoint& v : op.contours[0])
            if (std::fabs(FixedToFloat(v.X) - x) < 0.01 && std::fabs(FixedToFloat(v.Y) - y) < 0.01)
                return true;
        return false;
    };
    // y = x/2 runs from -5 at x = -10 to 5 at x = 10, so its ends are at pixels (0, 150) and (200,
    // 50).
    EXPECT_TRUE(hasVertex(heads[0], 0, 150));
    EXPECT_TRUE(hasVertex(heads[1], 200, 50));
    // The heads take the curve's colour made opaque.
    EXPECT_EQ(heads[0].color, OpaqueColor32(clBlue));
    // The pen is left solid whatever the line style was.
    p->SetLineStyle(grDashed);
    p->Draw(bm, false, 0);
    // After a dashed curve, the surface holds a one-entry stipple, which is a solid pen.
    EXPECT_EQ(bm.stipple().size(), 1u);
}

TEST(FunctionPlot, DistanceSkipsTheGapsOfTheDomain)
{
    PlotGraph pg;
    // y = 0 except on -2 < x < 2.
    auto* p = makePlot(pg.graph, [](double x, TKvGraphPt& pt) {
        pt.Y = 0;
        return std::fabs(x) >= 2;
    });
    RecordingBitmap32 bm(200, 200);
    p->Draw(bm, false, 0);
    // Pixel 50 is x = -5, which is defined with y = 0 on pixel row 100, so the point is 3 px
    // straight below it.
    EXPECT_NEAR(p->DistanceTo(50, 103), 3, 1e-9);
    // The gap's middle is 20 pixels from the nearest defined sample.
    EXPECT_NEAR(p->DistanceTo(100, 100), 20, 1.01);
}

TEST(FunctionPlot, BadFunctionsStayWithinABoundedNumberOfEvaluations)
{
    struct Case {
        const char* name;
        std::function<bool(double, TKvGraphPt&)> f;
    };
    const std::vector<Case> cases = {
        {"sin(1/x) near 0", yOf([](double x) { return std::sin(1 / x); })},
        {"defined on every other pixel",
         [](double x, TKvGraphPt& pt) {
             pt.Y = x;
             return (long long)std::floor(x * 30) % 2 == 0;
         }},
        {"a pole between every two pixels", yOf([](double x) { return std::tan(x * 30); })},
    };
    for (const Case& c : cases) {
        // The graph is 600 px wide over -1..1, so 601 samples set the base of the evaluation bound
        // below.
        PlotGraph pg(600, -1, 1);
        auto* p = makePlot(pg.graph, c.f);
        RecordingBitmap32 bm(600, 600);
        p->Draw(bm, false, 0);
        EXPECT_LE(p->LastEvaluationCount(), 601 * (1 + TKvGraphFunction::ExtraEvaluationsPerSample)
                                                + TKvGraphFunction::ExtraEvaluationsBase)
            << c.name;
        // Even such functions still draw some line.
        EXPECT_FALSE(bm.opsOf(BitmapOp::Line).empty()) << c.name;
    }
}

TEST(FunctionPlot, ASlowFunctionStopsAtTheTimeBudget)
{
    PlotGraph pg;
    auto* p = makePlot(pg.graph, yOf([](double x) { return x; }));
    // With no time allowed, sampling stops after the first evaluation and nothing is drawn.
    p->EvaluationTimeBudgetMs = 0;
    RecordingBitmap32 bm(200, 200);
    p->Draw(bm, false, 0);
    EXPECT_EQ(p->LastEvaluationCount(), 1);
    EXPECT_TRUE(bm.opsOf(BitmapOp::Line).empty());
}

TEST(FunctionPlot, ExpressionsOfTheLanguageArePlottedAndTheirErrorsAreUndefinedSamples)
{
    PlotGraph pg;
    double x = 0;
    // Resolves x to the captured variable and raises for any other name, so "x+y" fails on every
    // evaluation.
    auto symbols = [&x](TTDXExprParser& parser) {
        parser.OnSymbolicValue = [&x](TTDXExpr*, const QString& name) {
            if (name != QLatin1String("x"))
                throw Exception(QStringLiteral("no value for ") + name);
            return Value::fromDouble(x);
        };
    };
    const ExprPtr sinc = ParseExpression(QStringLiteral("sin(x)/x"), symbols);
    const ExprPtr bad = ParseExpression(QStringLiteral("x+y"), symbols);
    auto* p = Component::create<TKvGraphFunction>(&pg.graph);
    TTDXExpr* current = sinc.get();
    p->OnGetFuncValue = [&](TKvGraphFunction&, double t, TKvGraphPt& pt) {
        // The variable is set before evaluating, so the expression reads the current sample's
        // parameter.
        x = t;
        pt.Y = current->Evaluate().toDouble();
        return true;
    };
    RecordingBitmap32 bm(200, 200);
    p->Draw(bm, false, 0);
    // sin(5)/5 = -0.19 is about -2 px, so the sample sits below the origin, at row 102.
    EXPECT_EQ(p->SamplePixels()[150], QPoint(150, 100 - int(std::lround(std::sin(5.0) / 5 * 10))));
    EXPECT_FALSE(bm.opsOf(BitmapOp::Line).empty());

    current = bad.get();
    bm.clearOps();
    // The errors the expression raises become undefined samples inside Draw; nothing escapes it.
    EXPECT_NO_THROW(p->Draw(bm, false, 0));
    EXPECT_TRUE(bm.opsOf(BitmapOp::Line).empty());
}

TEST(FunctionPlot, TheRegionPassDrawsAClosedSilhouetteEvenWhenHidden)
{
    PlotGraph pg;
    auto* p = makePlot(pg.graph, yOf([](double x) { return x / 2; }));
    p->SetVisible(false);
    p->SetLineStyle(grDotted);
    RecordingBitmap32 bm(200, 200);
    p->Draw(bm, false, 0);
    EXPECT_TRUE(bm.ops().empty());
    // The region pass draws even a hidden curve, solid and in the colour given, not dotted.
    p->Draw(bm, true, 0xFFFEFEFEu);
    const std::vector<Seg> lines = linesOf(bm, 0xFFFEFEFEu);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.size(), bm.ops().size()); // solid, all in the silhouette colour
    // The last line runs back from the last sample to the one before it.
    const Seg& back = lines.back();
    // The silhouette closes by running from pixel 200 back to 199.
    EXPECT_DOUBLE_EQ(back.x1, 200);
    EXPECT_DOUBLE_EQ(back.x2, 199);
}
