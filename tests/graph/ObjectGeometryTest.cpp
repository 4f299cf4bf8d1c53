// The geometry under the drawn graph objects: expression points, the data spline, line
// clipping, parabola points, the three-point quadratic, distances and angles, and drawing of
// these shapes through a graph's axes.
#include "PlotTestSupport.h"

#include "graph/GraphObjectUtils.h"
#include "graph/KvDataSpline.h"
#include "graph/KvGraphExprPt.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace rir;
using plottest::PlotGraph;

// ---- expression points ----

TEST(GraphExprPt, KeepsFourSignificantDigitsAndReadsBackWhatItStored)
{
    // A freshly constructed point reads back as (0, 0).
    TKvGraphExprPt p;
    EXPECT_EQ(p.GetXY(), (TKvGraphPt{0, 0}));
    struct Row {
        double v;
        const char* text;
    };
    // Each value is stored as text with four significant digits: 12345.6 becomes "12350", and NaN
    // gives empty text.
    for (const Row& r : {Row{2.5, "2.5"}, Row{1.0 / 3, "0.3333"}, Row{12345.6, "12350"}, Row{1.23456, "1.235"},
                         Row{-0.000123456, "-0.0001235"}, Row{NAN, ""}}) {
        p.SetX(r.v);
        EXPECT_EQ(p.XText, QString::fromLatin1(r.text)) << r.v;
    }
    // Reading back goes through the stored text, so 1/3 comes back as 0.3333.
    p.SetXY({1.0 / 3, 2});
    EXPECT_DOUBLE_EQ(p.GetX(), 0.3333);
    EXPECT_DOUBLE_EQ(p.GetY(), 2);
}

TEST(GraphExprPt, EvaluatesThroughItsEvaluatorAndAssignCopiesOnlyTheTexts)
{
    TKvGraphExprPt p;
    p.XText = QStringLiteral("a+1");
    // With no evaluator, non-numeric text and empty text both throw EConvertError.
    EXPECT_THROW(p.GetX(), EConvertError);
    p.YText = QString();
    EXPECT_THROW(p.GetY(), EConvertError);
    p.OnEvaluate = [](const QString& t) { return t == QStringLiteral("a+1") ? 5.0 : -1.0; };
    EXPECT_EQ(p.GetX(), 5);

    TKvGraphExprPt q;
    // Assign copies the texts but not OnEvaluate, so q cannot evaluate "a+1" and throws.
    q.Assign(p);
    EXPECT_EQ(q.XText, QStringLiteral("a+1"));
    EXPECT_FALSE(q.OnEvaluate);
    EXPECT_THROW(q.GetX(), EConvertError);
}

// ---- spline ----

namespace {

// Adds the points in the given order. With sort false the order is kept, so the tests can check
// falling and unsorted x.
TKvDataSpline splineOf(std::initializer_list<TKvGraphPt> pts, bool sort = true)
{
    TKvDataSpline s;
    for (const TKvGraphPt& p : pts)
        s.AddPoint(p);
    if (sort)
        s.SortPoints();
    return s;
}

} // namespace

TEST(DataSpline, NaturalSplineThroughThreePointsInAnyOrder)
{
    for (bool shuffled : {false, true}) {
        // Sorting makes the shuffled input produce the same spline as the ordered one.
        TKvDataSpline s = shuffled ? splineOf({{2, 0}, {0, 0}, {1, 1}}) : splineOf({{0, 0}, {1, 1}, {2, 0}});
        struct Row {
            double x, y;
        };
        // y = 1.5t - 0.5t^3 on [0, 1], 1 - 1.5t^2 + 0.5t^3 on [1, 2]; beyond the ends the end
        // cubics continue. Out of order on purpose: the cached segment must not go stale.
        for (const Row& r : {Row{0.5, 0.6875}, Row{2, 0}, Row{0, 0}, Row{1.5, 0.6875}, Row{1, 1}, Row{3, -1},
                             Row{-1, -1}, Row{0.25, 1.5 * 0.25 - 0.5 * 0.015625}}) {
            // Tracing the expected values: 1.5·0.5 − 0.5·0.125 = 0.6875. At x = 3 the second cubic
            // at t = 2 gives 1 − 6 + 4 = −1. At x = −1 the first gives −1.5 + 0.5 = −1.
            EXPECT_NEAR(s.Evaluate(r.x), r.y, 1e-12) << "x=" << r.x << " shuffled=" << shuffled;
        }
        // −1.5 is the t² term of the second cubic, 1 − 1.5t² + 0.5t³.
        EXPECT_NEAR(s.Coefficients()[1].C, -1.5, 1e-12);
    }
    // The other kinds are kept but computed as the natural spline, also after one was chosen
    // for a spline already evaluated.
    TKvDataSpline s = splineOf({{0, 0}, {1, 1}, {2, 0}});
    EXPECT_EQ(s.SplineKind(), 0);
    // Each kind is stored and reported back, yet the results stay those of the natural spline.
    for (int kind : {3, 5, 1, 0}) {
        s.SetSplineKind(kind);
        EXPECT_EQ(s.SplineKind(), kind);
        EXPECT_NEAR(s.Evaluate(0.5), 0.6875, 1e-12) << "kind " << kind;
        EXPECT_NEAR(s.Evaluate(3), -1, 1e-12) << "kind " << kind;
    }
}

TEST(DataSpline, TwoPointsMakeALineAlsoWithFallingX)
{
    // Two points give the line y = 2x even when x falls from 4 to 0.
    TKvDataSpline s = splineOf({{4, 8}, {0, 0}}, false);
    EXPECT_NEAR(s.Evaluate(1), 2, 1e-12);
    EXPECT_NEAR(s.Evaluate(3), 6, 1e-12);
    EXPECT_NEAR(s.Evaluate(0), 0, 1e-12);
}

TEST(DataSpline, DuplicateXGivesStepsAndUnsortedRisingXGivesNaN)
{
    // A repeated x = 1 with two y values makes a finite but very steep interval (above 1e8 at x =
    // 0.5) and marks the spline degenerate.
    TKvDataSpline steps = splineOf({{0, 0}, {1, 1}, {1, 3}, {2, 3}});
    EXPECT_TRUE(std::isfinite(steps.Evaluate(0.5)));
    EXPECT_TRUE(steps.Evaluate(0.5) > 1e8);
    EXPECT_EQ(steps.Evaluate(2), 3);
    EXPECT_TRUE(steps.HasDegenerateIntervals());

    // Unsorted, rising x is not monotone, and evaluating it yields NaN.
    TKvDataSpline unsorted = splineOf({{0, 0}, {2, 1}, {1, 0}, {3, 0}}, false);
    EXPECT_TRUE(std::isnan(unsorted.Evaluate(1.5)));
    EXPECT_FALSE(unsorted.XMonotone());

    // A single point, or no points, gives NaN.
    TKvDataSpline one = splineOf({{1, 1}});
    EXPECT_TRUE(std::isnan(one.Evaluate(1)));
    EXPECT_TRUE(std::isnan(TKvDataSpline().Evaluate(0)));
}

TEST(DataSpline, AddingAPointRecomputes)
{
    TKvDataSpline s = splineOf({{0, 0}, {1, 1}});
    EXPECT_NEAR(s.Evaluate(0.5), 0.5, 1e-12);
    // A third point changes the value at 0.5 from 0.5 (straight line) to 0.6875 (the three-point
    // natural spline).
    s.AddPoint({2, 0});
    EXPECT_NEAR(s.Evaluate(0.5), 0.6875, 1e-12);
    // Indices run from 0 to 2 for three points, so index 3 throws EListError.
    EXPECT_THROW(s.GetPoint(3), EListError);
    EXPECT_EQ(s.GetPoint(2), (TKvGraphPt{2, 0}));
}

// ---- plot-value geometry ----

TEST(ObjectGeometry, ClipLineToRange)
{
    struct Row {
        double x1, y1, x2, y2;
        TKvGraphPt a, b;
    };
    for (const Row& r : {Row{0, 0, 1, 2, {-5, -10}, {5, 10}}, Row{0, 0, 1, 0.5, {-10, -5}, {10, 5}},
                         Row{0, 3, 0, 5, {0, -10}, {0, 10}}, Row{1, 3, 4, 3, {-10, 3}, {10, 3}}}) {
        TKvGraphPt a, b;
        // The line through both points is extended to the box edges. For example, y = 2x meets y =
        // ±10 at x = ±5, and y = 0.5x meets x = ±10 at y = ±5.
        ClipLineToRange(a, b, -10, 10, -10, 10, r.x1, r.y1, r.x2, r.y2);
        EXPECT_NEAR(a.X, r.a.X, 1e-12);
        EXPECT_NEAR(a.Y, r.a.Y, 1e-12);
        EXPECT_NEAR(b.X, r.b.X, 1e-12);
        EXPECT_NEAR(b.Y, r.b.Y, 1e-12);
    }
}

TEST(ObjectGeometry, ParabolaPointsAndTheirDegenerateForms)
{
    TKvGraphPtArray pts;
    // Vertex (0, 0) and point (1, 1) give y = x². Inside y ≤ 10 this runs over x = ±√10, sampled
    // with 100 points.
    MakeParabolaPoints(pts, false, -10, 10, -10, 10, 0, 0, 1, 1);
    ASSERT_EQ(pts.size(), 100u);
    EXPECT_NEAR(pts.front().X, -std::sqrt(10.0), 1e-12);
    EXPECT_NEAR(pts.back().X, std::sqrt(10.0), 1e-12);
    EXPECT_NEAR(pts.front().Y, 10, 1e-9);
    EXPECT_NEAR(pts.back().Y, 10, 1e-9);
    for (const TKvGraphPt& p : pts)
        EXPECT_NEAR(p.Y, p.X * p.X, 1e-9);

    // The same parabola on its side.
    MakeParabolaPoints(pts, true, -10, 10, -10, 10, 0, 0, 1, 1);
    ASSERT_EQ(pts.size(), 100u);
    EXPECT_NEAR(pts.front().Y, -std::sqrt(10.0), 1e-12);
    EXPECT_NEAR(pts.back().Y, std::sqrt(10.0), 1e-12);
    EXPECT_NEAR(pts.front().X, 10, 1e-9);
    for (const TKvGraphPt& p : pts)
        EXPECT_NEAR(p.X, p.Y * p.Y, 1e-9);

    struct Row {
        bool horizontal;
        double vx, vy, px, py;
        TKvGraphPtArray expected;
    };
    // The degenerate forms: a point level with the vertex gives a line across the range, and a
    // point straight above or below it gives a ray from the vertex to the edge.
    for (const Row& r : {Row{false, 0, 0, 2, 0, {{-10, 0}, {10, 0}}}, Row{false, 0, 0, 0, 3, {{0, 0}, {0, 10}}},
                         Row{false, 0, 0, 0, -3, {{0, 0}, {0, -10}}}, Row{true, 0, 0, 0, 2, {{0, 10}, {0, -10}}},
                         Row{true, 0, 0, 3, 0, {{0, 0}, {10, 0}}}, Row{true, 0, 0, -3, 0, {{0, 0}, {-10, 0}}},
                         // The vertex above the range, opening up: the arithmetic fails.
                         Row{false, 0, 20, 1, 21, {{0, 20}, {0, 10}}}}) {
        MakeParabolaPoints(pts, r.horizontal, -10, 10, -10, 10, r.vx, r.vy, r.px, r.py);
        EXPECT_EQ(pts, r.expected) << r.vx << "," << r.vy << " " << r.px << "," << r.py;
    }
}

TEST(ObjectGeometry, QuadraticThroughThreePointsUsesTheChordLength)
{
    double ax, bx, cx, ay, by, cy;
    // The chords are equal (√2 each), so the middle point falls at t = 0.5. This gives x = 2t and
    // y = 4t − 4t², and at t = 0.5 that is (1, 1).
    QuadraticThrough3Points({{0, 0}, {1, 1}, {2, 0}}, ax, bx, cx, ay, by, cy);
    EXPECT_NEAR(ax, 0, 1e-12);
    EXPECT_NEAR(bx, 2, 1e-12);
    EXPECT_NEAR(cx, 0, 1e-12);
    EXPECT_NEAR(ay, -4, 1e-12);
    EXPECT_NEAR(by, 4, 1e-12);
    EXPECT_NEAR(cy, 0, 1e-12);
    // A middle point on an end collapses the curve to the first point.
    QuadraticThrough3Points({{3, 4}, {3, 4}, {5, 0}}, ax, bx, cx, ay, by, cy);
    // A zero first chord leaves only the constant terms, which equal the first point.
    EXPECT_EQ(ax, 0);
    EXPECT_EQ(bx, 0);
    EXPECT_EQ(ay, 0);
    EXPECT_EQ(by, 0);
    EXPECT_EQ(cx, 3);
    EXPECT_EQ(cy, 4);
}

TEST(ObjectGeometry, DistancesAndAngles)
{
    // Bounded, the nearest point is the end (0, 1), giving √(9 + 9) = √18. Unbounded, it is the
    // distance 3 to the line x = 0. A zero-length segment gives the plain point distance, 5.
    EXPECT_NEAR(DistanceToSegment({0, 0}, {0, 1}, false, 3, 4), std::sqrt(18.0), 1e-12);
    EXPECT_NEAR(DistanceToSegment({0, 0}, {0, 1}, true, 3, 4), 3, 1e-12);
    EXPECT_NEAR(DistanceToSegment({1, 1}, {1, 1}, true, 4, 5), 5, 1e-12);
    struct Row {
        TKvGraphPt p1, p2, p3, p4;
        double angle;
    };
    // Angles are in degrees. A zero-length line gives 0.
    for (const Row& r : {Row{{0, 0}, {1, 0}, {0, 0}, {0, 1}, 90}, Row{{0, 0}, {1, 1}, {5, 5}, {6, 6}, 0},
                         Row{{0, 0}, {1, 0}, {0, 0}, {1, 1}, 45}, Row{{0, 0}, {0, 0}, {0, 0}, {1, 1}, 0}})
        EXPECT_NEAR(AngleBetweenLines(r.p1, r.p2, r.p3, r.p4), r.angle, 1e-5);
    // 2 + 0.25·(4 − 2) = 2.5.
    EXPECT_EQ(Interpolate(2, 4, 0.25), 2.5);
}

TEST(ObjectGeometry, PixelDistancesThroughTheAxes)
{
    // Mapping −10..10 onto 200 pixels gives 10 pixels per unit.
    PlotGraph pg; // 10 pixels per unit
    TKvCustomGraph* g = &pg.graph;
    // √18 ≈ 4.243 units gives 42 px, 3 units gives 30, 5 units gives 50, and 0.5 units gives 5.
    EXPECT_EQ(SegmentDistancePixels(g, {0, 0}, {0, 1}, 3, 4, false), 42);
    EXPECT_EQ(SegmentDistancePixels(g, {0, 0}, {0, 1}, 3, 4, true), 30);
    EXPECT_EQ(PointDistancePixels(g, {0, 0}, 3, 4), 50);
    EXPECT_EQ(PointsDistancePixels(g, 0, 0, 0.3, 0.4), 5);
    // Without a graph there is no pixel scale, and −1 is returned.
    EXPECT_EQ(SegmentDistancePixels(nullptr, {0, 0}, {0, 1}, 3, 4, false), -1);
    EXPECT_EQ(PointDistancePixels(nullptr, {0, 0}, 3, 4), -1);
    // The three-point arc x = 2t, y = 4t - 4t^2 peaks at (1, 1).
    EXPECT_EQ(Curve3DistancePixels(g, {{0, 0}, {1, 1}, {2, 0}}, 1, 2), 10);
    EXPECT_EQ(Curve3DistancePixels(nullptr, {{0, 0}, {1, 1}, {2, 0}}, 1, 2), -1);
    // The spline through the unsorted points also peaks at (1, 1), so (1, 2) is 1 unit, or 10 px,
    // away. No points gives −1.
    EXPECT_EQ(CurveXDistancePixels(g, {{2, 0}, {0, 0}, {1, 1}}, 1, 2), 10);
    EXPECT_EQ(CurveXDistancePixels(g, {}, 1, 2), -1);
}

// ---- drawing ----

namespace {

// The points of every recorded outline, polyline or line, in pixels.
std::vector<std::vector<QPointF>> strokes(const RecordingBitmap32& bm)
{
    // Collects the points of outline, polyline and line primitives as float pixels, one entry per
    // contour.
    std::vector<std::vector<QPointF>> out;
    for (const BitmapOp& op : bm.ops()) {
        if (op.kind != BitmapOp::GrowOutline && op.kind != BitmapOp::Polyline && op.kind != BitmapOp::Line)
            continue;
        for (const TArrayOfFixedPoint& c : op.contours) {
            std::vector<QPointF> pts;
            for (const TFixedPoint& p : c)
                pts.emplace_back(FixedToFloat(p.X), FixedToFloat(p.Y));
            out.push_back(pts);
        }
    }
    return out;
}

} // namespace

TEST(ObjectDrawing, LineCircleAndCurvesGoThroughTheAxes)
{
    PlotGraph pg;
    RecordingBitmap32 bm(200, 200);
    DrawGraphLine(bm, pg.graph, 0xFF000000u, 1.2f, grSolid, 0, 0, 1, 1);
    auto s = strokes(bm);
    ASSERT_EQ(s.size(), 1u);
    // The stroke spans corner to corner, so the line through (0, 0) and (1, 1) is extended across
    // the whole range rather than drawn between the two points.
    EXPECT_EQ(s[0], (std::vector<QPointF>{{0, 200}, {200, 0}}));

    // Points given in falling x draw the same spline as in rising x.
    bm.clearOps();
    DrawGraphCurveX(bm, pg.graph, {{2, 0}, {1, 1}, {0, 0}}, 0xFF000000u, grSolid, 1.2f);
    const auto falling = strokes(bm);
    bm.clearOps();
    DrawGraphCurveX(bm, pg.graph, {{0, 0}, {1, 1}, {2, 0}}, 0xFF000000u, grSolid, 1.2f);
    EXPECT_EQ(strokes(bm), falling);
    ASSERT_EQ(falling.size(), 1u);
    EXPECT_EQ(falling[0].size(), 100u);
    // The curve is sampled with 100 points from x = 0 (pixel 100) to x = 2 (pixel 120), with y = 0
    // at pixel row 100.
    EXPECT_EQ(falling[0].front(), QPointF(100, 100));
    EXPECT_EQ(falling[0].back(), QPointF(120, 100));

    // A circle of radius 0 draws at most a dot at its centre and never fails.
    bm.clearOps();
    DrawGraphCircle(bm, pg.graph, 0xFF000000u, 1.2f, grSolid, 1, 1, 1, 1);
    // The centre (1, 1) lies at pixel (110, 90). Every drawn point must stay within 1.5 px of it.
    for (const auto& c : strokes(bm))
        for (const QPointF& p : c)
            EXPECT_LE(std::hypot(p.x() - 110, p.y() - 90), 1.5);
}
