// The drawn graph objects: label placement, point texts, streaming, line styles, point
// markers, label lifetime, distances of every kind, the primitives each kind draws (also as a
// region boundary), and objects whose point texts do not evaluate.
#include "PlotTestSupport.h"

#include "graph/GraphObjects.h"
#include "graph/KvGraphLabel.h"
#include "platform/Exception.h"
#include "platform/fonts/FakeFontEngine.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace rir;
using plottest::PlotGraph;

namespace {

// The boundary colour passed as monoColor when objects are drawn as a region boundary. It is an
// odd value no object uses, so an op drawn in it can only come from the mono path.
constexpr TColor32 Mono = 0xFF010203u;

// Creates an object of kind T owned by the graph and gives it one point per entry of pts, in
// order; an empty list leaves it with no points.
template <class T>
T* makeObject(TKvCustomGraph& g, std::initializer_list<TKvGraphPt> pts)
{
    auto* o = Component::create<T>(&g);
    // The tag is set before any label exists; a label made later is expected to carry the same -1.
    o->setTag(-1);
    for (const TKvGraphPt& p : pts)
        o->AddPoint()->SetXY(p);
    return o;
}

// Maps graph coordinates to the fixed-point pixel PlotGraph uses. Pixel rows grow downward, so y
// is subtracted: px(1, 1) is (110, 90) and px(-5, 0) is (50, 100).
TFixedPoint px(double x, double y)
{
    // PlotGraph: 10 pixels per unit, the origin at (100, 100).
    return FixedPoint(int(std::lround(100 + 10 * x)), int(std::lround(100 - 10 * y)));
}

// The centre of the bounding box of an op's points.
QPointF centreOf(const BitmapOp& op)
{
    // The sentinels are replaced by the first point; an op with no points leaves them as they are
    // and yields (0, 0).
    double l = 1e9, r = -1e9, t = 1e9, b = -1e9;
    for (const auto& c : op.contours)
        for (const TFixedPoint& p : c) {
            l = std::min(l, FixedToFloat(p.X));
            r = std::max(r, FixedToFloat(p.X));
            t = std::min(t, FixedToFloat(p.Y));
            b = std::max(b, FixedToFloat(p.Y));
        }
    return {(l + r) / 2, (t + b) / 2};
}

} // namespace

// The label anchors at the object's rightmost point. Its vertical alignment is taTop when that
// point lies above the other, taBottom when below and taMiddle when level. RefPoint is the
// anchor's index among the object's points.
TEST(GraphObject, LabelStartsAtTheRightmostPointAlignedByItsHeight)
{
    // pts are the object's points; at, ref and v are the anchor, RefPoint and vertical alignment
    // the label is expected to get.
    struct Row {
        std::initializer_list<TKvGraphPt> pts;
        TKvGraphPt at;
        int ref;
        TKvVAlignment v;
    };
    const Row rows[] = {
        {{{0, 0}, {2, 3}}, {2, 3}, 1, taTop},
        {{{0, 3}, {2, 0}}, {2, 0}, 1, taBottom},
        {{{0, 1}, {2, 1}}, {2, 1}, 1, taMiddle},
        // Of equal x the later point anchors: r = 1/5.
        {{{0, 0}, {2, 5}, {2, 1}}, {2, 1}, 2, taMiddle},
    };
    for (const Row& r : rows) {
        // A fresh graph for each row, so no object or label from an earlier row is present.
        PlotGraph pg;
        auto* o = makeObject<TGraphTriangleObject>(pg.graph, r.pts);
        // The label is created by the first call that sets a text, and its offsets start at zero.
        o->SetLabelText(nullptr, QStringLiteral("A"));
        TGraphObjectLabel* l = o->GetLabel();
        ASSERT_TRUE(l);
        EXPECT_EQ(l->GetPoint(0)->GetXY(), r.at);
        EXPECT_EQ(l->RefPoint, r.ref);
        EXPECT_EQ(l->DX, 0);
        EXPECT_EQ(l->DY, 0);
        EXPECT_EQ(l->HAlignment, taLeftJustify);
        EXPECT_EQ(l->VAlignment, r.v);
        EXPECT_TRUE(l->PositionSet);
        EXPECT_EQ(l->tag(), -1);
        EXPECT_EQ(l->Target(), o);
        EXPECT_EQ(o->GetLabelText(), QStringLiteral("A"));
    }
}

// Moving a point does not move a label whose PositionSet is true. A region's label has no Target:
// it is repositioned at the new seed and stays unpositioned.
TEST(GraphObject, PlacedLabelStaysButARegionLabelFollowsItsSeed)
{
    PlotGraph pg;
    auto* line = makeObject<TGraphLineObject>(pg.graph, {{0, 0}, {2, 3}});
    line->AddLabel(nullptr);
    double x = 5, y = 5;
    line->SetPointValue(1, x, y);
    EXPECT_EQ(line->GetLabel()->GetPoint(0)->GetXY(), (TKvGraphPt{2, 3}));

    auto* region = makeObject<TGraphRegionObject>(pg.graph, {{1, 1}});
    region->SetLabelText(nullptr, QStringLiteral("R"));
    EXPECT_EQ(region->GetLabel()->Target(), nullptr);
    x = -4;
    y = 2;
    region->SetPointValue(0, x, y);
    EXPECT_EQ(region->GetLabel()->GetPoint(0)->GetXY(), (TKvGraphPt{-4, 2}));
    EXPECT_FALSE(region->GetLabel()->PositionSet);
}

// Stored texts keep four significant digits: 1.23456 becomes "1.235" and -0.000123456 becomes
// "-0.0001235". Index 2 is past the end of two points and -1 is below zero, so neither changes the
// object.
TEST(GraphObject, PointValuesAreStoredWithFourDigitsAndBadIndexesAreIgnored)
{
    PlotGraph pg;
    auto* o = makeObject<TGraphLineObject>(pg.graph, {{0, 0}, {1, 1}});
    double x = 1.23456, y = -0.000123456;
    o->SetPointValue(1, x, y);
    EXPECT_EQ(o->GetPoint(1)->XText, QStringLiteral("1.235"));
    EXPECT_EQ(o->GetPoint(1)->YText, QStringLiteral("-0.0001235"));
    o->SetPointValue(2, x, y);
    o->SetPointValue(-1, x, y);
    EXPECT_EQ(o->PointCount(), 2);
    // GetPoint, unlike SetPointValue, reports an out-of-range index by throwing.
    EXPECT_THROW(o->GetPoint(2), EListError);
}

// A fresh object writes no Points property at all. A clone keeps each text as written. A Y text
// never assigned reads back as "0". ptLeftRight is reported as gkParabolaLeftRight.
TEST(GraphObject, CloneKeepsPointTextsAndAFreshObjectWritesNone)
{
    // Registers the graph object classes before this test clones and reads objects.
    RegisterGraphObjectClasses();
    TGraphParabolaObject fresh;
    PropertyStream empty;
    fresh.writeProperties(empty);
    EXPECT_FALSE(empty.has(QStringLiteral("Points")));

    TGraphParabolaObject p;
    p.ParabolaType = ptLeftRight;
    p.AddPoint()->XText = QStringLiteral("a+1");
    p.AddPoint()->YText = QStringLiteral("-2.5");
    std::unique_ptr<Component> c = CloneComponent(p);
    auto* copy = dynamic_cast<TGraphParabolaObject*>(c.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetKind(), gkParabolaLeftRight);
    ASSERT_EQ(copy->PointCount(), 2);
    EXPECT_EQ(copy->GetPoint(0)->XText, QStringLiteral("a+1"));
    EXPECT_EQ(copy->GetPoint(0)->YText, QStringLiteral("0"));
    EXPECT_EQ(copy->GetPoint(1)->YText, QStringLiteral("-2.5"));

    // Words are the runs between characters 0; a missing word is empty.
    PropertyStream s;
    // The first word list, "5", has no Y word, so point 0 gets an empty Y text. In the second list
    // the doubled zeros separate nothing, leaving the words "7" and "8".
    s.write(QStringLiteral("Points"), QStringList{QStringLiteral("5"), QString(QChar(0)) + QChar(0) +
                                                                             QStringLiteral("7") + QChar(0) +
                                                                             QChar(0) + QStringLiteral("8")});
    TGraphRegionObject r;
    r.readProperties(s);
    ASSERT_EQ(r.PointCount(), 2);
    EXPECT_EQ(r.GetPoint(0)->XText, QStringLiteral("5"));
    EXPECT_EQ(r.GetPoint(0)->YText, QString());
    EXPECT_EQ(r.GetPoint(1)->XText, QStringLiteral("7"));
    EXPECT_EQ(r.GetPoint(1)->YText, QStringLiteral("8"));
}

// Kinds without a stroke always answer 2, whatever is set. Line-like kinds start at 0, keep 1, and
// fall back to 0 when given 5.
TEST(GraphObject, OnlyLineLikeKindsTakeALineStyle)
{
    std::vector<std::unique_ptr<IEditableGraphObject>> objs;
    objs.emplace_back(new TGraphCircleObject);
    objs.emplace_back(new TGraphPointObject);
    objs.emplace_back(new TGraphTextObject);
    objs.emplace_back(new TGraphTriangleObject);
    objs.emplace_back(new TGraphRectangleObject);
    objs.emplace_back(new TGraphPolygonObject);
    objs.emplace_back(new TGraphRegionObject);
    for (auto& o : objs) {
        o->SetLineStyle(1);
        EXPECT_EQ(o->GetLineStyle(), 2) << o->GetKind();
    }
    objs.clear();
    objs.emplace_back(new TGraphLineObject);
    objs.emplace_back(new TGraphArrowLineObject);
    objs.emplace_back(new TGraphParabolaObject);
    objs.emplace_back(new TGraphCurve3Object);
    objs.emplace_back(new TGraphCurveXObject);
    for (auto& o : objs) {
        EXPECT_EQ(o->GetLineStyle(), 0);
        o->SetLineStyle(1);
        EXPECT_EQ(o->GetLineStyle(), 1) << o->GetKind();
        o->SetLineStyle(5);
        EXPECT_EQ(o->GetLineStyle(), 0) << o->GetKind();
    }
}

// Only ops that the ShowPoints draw adds after the plain ones are taken as markers. Each must
// centre on the first vertex px(0, 0) = (100, 100) or the second px(4, 0) = (140, 100). None may
// centre on the third vertex at (100, 60).
TEST(GraphObject, ShownPointsMarkOnlyTheFirstTwoPoints)
{
    PlotGraph pg;
    auto* t = makeObject<TGraphTriangleObject>(pg.graph, {{0, 0}, {4, 0}, {0, 4}});
    t->SetColor(clBlue);
    RecordingBitmap32 plain(200, 200), shown(200, 200);
    t->Draw(plain, false, 0);
    t->SetShowPoints(true);
    t->Draw(shown, false, 0);
    std::vector<QPointF> marks;
    // This relies on the drawing with points starting with the same ops as the plain drawing, in
    // the same order.
    for (std::size_t i = plain.ops().size(); i < shown.ops().size(); ++i)
        marks.push_back(centreOf(shown.ops()[i]));
    ASSERT_FALSE(marks.empty());
    for (const QPointF& m : marks) {
        const bool atFirst = std::hypot(m.x() - 100, m.y() - 100) < 1.5;
        const bool atSecond = std::hypot(m.x() - 140, m.y() - 100) < 1.5;
        EXPECT_TRUE(atFirst || atSecond) << m.x() << "," << m.y();
    }
}

// Freeing a label clears the object's link to it and its label text. Freeing an object also frees
// its label. Freeing two labelled objects therefore removes four parts.
TEST(GraphObject, FreeingALabelOrItsObjectLeavesNoDanglingLink)
{
    PlotGraph pg;
    auto* a = makeObject<TGraphLineObject>(pg.graph, {{0, 0}, {1, 1}});
    a->SetLabelText(nullptr, QStringLiteral("a"));
    Component::free(a->GetLabel());
    EXPECT_EQ(a->GetLabel(), nullptr);
    EXPECT_EQ(a->GetLabelText(), QString());

    auto* b = makeObject<TGraphCircleObject>(pg.graph, {{0, 0}, {1, 1}});
    b->SetLabelText(nullptr, QStringLiteral("b"));
    auto* r = makeObject<TGraphRegionObject>(pg.graph, {{3, 3}});
    r->SetLabelText(nullptr, QStringLiteral("r"));
    const int parts = pg.graph.PartCount();
    Component::free(b);
    Component::free(r);
    EXPECT_EQ(pg.graph.PartCount(), parts - 4);
}

TEST(GraphObject, DistancesOfEveryKind)
{
    PlotGraph pg; // 10 pixels per unit
    // fine has 20 pixels per unit, so the parabola rows below count 20 pixels for each unit.
    PlotGraph fine(400); // 20 pixels per unit
    TKvCustomGraph& g = pg.graph;
    auto* line = makeObject<TGraphLineObject>(g, {{0, 0}, {1, 1}});
    line->ExtendLine = true;
    auto* ray = makeObject<TGraphArrowLineObject>(g, {{0, 0}, {1, 1}});
    auto* coincident = makeObject<TGraphLineObject>(g, {{2, 2}, {2, 2}});
    auto* circle = makeObject<TGraphCircleObject>(g, {{0, 0}, {3, 4}});
    auto* parabola = makeObject<TGraphParabolaObject>(fine.graph, {{0, 0}, {1, 1}});
    auto* flat = makeObject<TGraphParabolaObject>(fine.graph, {{0, 0}, {3, 0}});
    auto* side = makeObject<TGraphParabolaObject>(fine.graph, {{0, 0}, {1, 1}});
    side->ParabolaType = ptLeftRight;
    auto* rect = makeObject<TGraphRectangleObject>(g, {{1, 1}, {3, 2}});
    auto* thin = makeObject<TGraphRectangleObject>(g, {{1, 1}, {1, 3}});
    auto* tri = makeObject<TGraphTriangleObject>(g, {{0, 0}, {4, 0}, {0, 4}});
    auto* poly = makeObject<TGraphPolygonObject>(g, {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    auto* curve = makeObject<TGraphCurve3Object>(g, {{0, 0}, {1, 1}, {2, 0}});
    auto* spline = makeObject<TGraphCurveXObject>(g, {{2, 0}, {0, 0}, {1, 1}});
    auto* point = makeObject<TGraphPointObject>(g, {{1, 1}});
    auto* region = makeObject<TGraphRegionObject>(g, {{2, 2}});
    auto* shortLine = makeObject<TGraphLineObject>(g, {{2, 2}});
    auto* emptySpline = makeObject<TGraphCurveXObject>(g, {});
    struct Row {
        const char* what;
        IEditableGraphObject* obj;
        double x, y;
        int expected;
    };
    // Distances are in pixels, rounded. The extended line y = x misses (6, 5.6) by 0.4/√2 ≈ 0.28
    // units, so 3 pixels. The ray stops at (1, 1), which lies √(25 + 21.16) ≈ 6.79 units away, so
    // 68. The circle has centre (0, 0) and radius 5 through (3, 4). The point (4.2, 5.6) lies 7
    // units from the centre, 2 units outside, so 20; (0, 1) is 4 units inside, so 40. At the
    // centre itself the answer is -1.
    const Row rows[] = {
        {"line: 3 px off the diagonal far beyond (1,1)", line, 6, 5.6, 3},
        {"ray: to its end point", ray, 6, 5.6, 68},
        {"coincident points: the vertical through them", coincident, 2, -7, 0},
        {"coincident points, off the vertical", coincident, 2.5, 8, 5},
        {"circle: 2 units outside", circle, 4.2, 5.6, 20},
        {"circle: inside", circle, 0, 1, 40},
        {"circle: its centre", circle, 0, 0, -1},
        {"parabola: its vertex, the chord above it", parabola, 0, 0, 1},
        {"parabola: 20 px above the curve", parabola, 0, 1, -1},
        {"parabola with equal y: the horizontal line", flat, 5, 0.2, 4},
        {"parabola on its side", side, 1, 1, 0},
        {"rectangle: inside", rect, 2, 1.5, 0},
        {"rectangle: a corner", rect, 3, 2, 0},
        {"rectangle: beside x = 3", rect, 4, 1.5, 10},
        {"rectangle: beyond a corner", rect, 4, 3, 14},
        {"rectangle of one x", thin, 1, 2, 0},
        {"triangle: inside", tri, 1, 1, 0},
        {"triangle: just outside", tri, 2.05, 2.05, -1},
        {"polygon: inside", poly, 3, 3, 0},
        {"polygon: outside", poly, 4.1, 2, -1},
        {"three-point curve: above its peak", curve, 1, 2, 10},
        {"several-point curve: above its peak", spline, 1, 2, 10},
        {"point", point, 1.3, 1.4, 5},
        {"region: its seed", region, 2, 2.5, 5},
        {"line of one point", shortLine, 2, 2, -1},
        {"several-point curve without points", emptySpline, 0, 0, -1},
    };
    // Filled kinds answer 0 inside and -1 outside. The open rectangle measures to its edge: (4,
    // 1.5) is 1 unit right of x = 3, so 10. (4, 3) is √2 ≈ 1.41 units past the corner (3, 2), so
    // 14. The point row measures √(0.09 + 0.16) = 0.5 units, so 5.
    for (const Row& r : rows)
        EXPECT_EQ(r.obj->DistanceInPixels(r.x, r.y), r.expected) << r.what;
}

// A text is hit only inside its box. Every hit answers the same 3, whether near the anchor or near
// the right edge.
TEST(GraphObject, TextIsHitInsideItsRectangleOnly)
{
    ScopedFontEngine fake{std::make_unique<FakeFontEngine>()};
    PlotGraph pg;
    auto* t = makeObject<TGraphTextObject>(pg.graph, {{0, 0}});
    t->Text = QStringLiteral("Hello");
    RecordingBitmap32 m(1, 1);
    m.setFont(t->TextFont);
    const QSize s = TextExtent32(m, t->Text, 2);
    // Left justified and hanging below the anchor (100, 100).
    const double right = (100 + s.width()) / 10.0 - 10, bottom = 10 - (100 + s.height()) / 10.0;
    EXPECT_EQ(t->DistanceInPixels(0.05, -0.05), 3);
    EXPECT_EQ(t->DistanceInPixels(right - 0.1, -0.05), 3);
    // The right and bottom edges themselves fall outside the box, as does anything left of the
    // anchor.
    EXPECT_EQ(t->DistanceInPixels(right, -0.05), -1);
    EXPECT_EQ(t->DistanceInPixels(0.05, bottom), -1);
    EXPECT_EQ(t->DistanceInPixels(-0.1, -0.05), -1);
}

TEST(GraphObject, TextShowsQuestionMarksForBlanksAndErrorForABadFormula)
{
    PlotGraph pg;
    auto* t = makeObject<TGraphTextObject>(pg.graph, {{0, 0}});
    RecordingBitmap32 bm(200, 200);
    auto shown = [&] {
        bm.clearOps();
        t->Draw(bm, false, 0);
        const auto texts = bm.opsOf(BitmapOp::Text);
        return texts.size() == 1 ? texts[0].text : QStringLiteral("<none>");
    };
    t->Text = QStringLiteral(" \t ");
    EXPECT_EQ(shown(), QStringLiteral("???"));
    t->Text = QStringLiteral("x^2"); // a script needs its braces
    t->Formula = true;
    EXPECT_EQ(shown(), QStringLiteral("!ERROR-x^2"));
    t->Text = QStringLiteral("x^{2}");
    EXPECT_EQ(shown(), QStringLiteral("<none>"));
    EXPECT_EQ(bm.opsOf(BitmapOp::Image).size(), 1u);
}

// The label is first 15 pixels from its reference point (2, 0) and gets no leader line. At 40
// pixels it gets one. LeaderLine is asked after each Draw, and the line is drawn in the object's
// colour.
TEST(GraphObject, LeaderLineOnlyForALabelFarFromItsPoint)
{
    PlotGraph pg;
    auto* o = makeObject<TGraphLineObject>(pg.graph, {{0, 0}, {2, 0}});
    o->SetColor(clRed);
    o->SetLabelText(nullptr, QStringLiteral("L"));
    TGraphObjectLabel* l = o->GetLabel();
    RecordingBitmap32 bm(200, 200);
    TKvGraphPt from, to;
    l->GetPoint(0)->SetXY({3.5, 0}); // 15 pixels away
    l->Draw(bm, false, 0);
    EXPECT_FALSE(l->LeaderLine(from, to));
    l->GetPoint(0)->SetXY({6, 0}); // 40 pixels away
    bm.clearOps();
    l->Draw(bm, false, 0);
    ASSERT_TRUE(l->LeaderLine(from, to));
    // It starts 7 pixels from the reference point (2, 0) towards the frame's left edge.
    EXPECT_NEAR(from.X, 2.7, 0.05);
    EXPECT_NEAR(from.Y, 0, 0.1);
    EXPECT_NEAR(to.X, 6, 0.05);
    bool drawn = false;
    for (const BitmapOp& op : bm.ops())
        drawn = drawn || (op.color == OpaqueColor32(clRed) && op.kind == BitmapOp::GrowOutline);
    EXPECT_TRUE(drawn);
}

// Each kind's ops are checked on PlotGraph's 200 x 200 bitmap. The extended line through px(0, 0)
// = (100, 100) with slope 1 runs corner to corner, from (0, 200) to (200, 0).
TEST(GraphObjectDrawing, PrimitivesOfEachKind)
{
    PlotGraph pg;
    TKvCustomGraph& g = pg.graph;
    RecordingBitmap32 bm(200, 200);
    const TColor32 blue = OpaqueColor32(clBlue);

    auto* line = makeObject<TGraphLineObject>(g, {{0, 0}, {1, 1}});
    line->ExtendLine = true;
    line->SetColor(clBlue);
    line->Draw(bm, false, 0);
    ASSERT_EQ(bm.ops().size(), 1u);
    EXPECT_EQ(bm.ops()[0].kind, BitmapOp::GrowOutline);
    EXPECT_EQ(bm.ops()[0].color, blue);
    EXPECT_EQ(bm.ops()[0].contours[0], (TArrayOfFixedPoint{FixedPoint(0, 200), FixedPoint(200, 0)}));
    // As a region boundary: one-pixel lines in the boundary colour.
    bm.clearOps();
    // As a boundary, the same line comes out as one-pixel Line ops in the boundary colour instead
    // of a GrowOutline.
    line->Draw(bm, true, Mono);
    ASSERT_FALSE(bm.ops().empty());
    for (const BitmapOp& op : bm.ops()) {
        EXPECT_EQ(op.kind, BitmapOp::Line);
        EXPECT_EQ(op.color, Mono);
    }

    // Two heads, each with its tip at a point and its base towards the other point.
    auto* dbl = makeObject<TGraphDblArrowLineObject>(g, {{-5, 0}, {5, 0}});
    for (const bool mono : {false, true}) {
        bm.clearOps();
        dbl->Draw(bm, mono, Mono);
        const auto heads = bm.opsOf(BitmapOp::Polygon);
        ASSERT_EQ(heads.size(), 2u);
        for (const BitmapOp& h : heads) {
            EXPECT_EQ(h.color, mono ? Mono : OpaqueColor32(clBlack));
            const TFixedPoint tip = h.contours[0][0];
            const double base = FixedToFloat(h.contours[0][1].X);
            EXPECT_TRUE(tip == px(-5, 0) || tip == px(5, 0));
            // The tips sit at pixels 50 and 150, and each base is 35 pixels from the centre 100.
            // Each head is therefore 15 pixels long.
            EXPECT_NEAR(std::fabs(base - 100), 35, 0.01);
        }
    }
    bm.clearOps();
    dbl->DrawPreview(bm, {{-5, 0}, {5, 0}}, 0x96FF0000u);
    EXPECT_EQ(bm.opsOf(BitmapOp::Polygon).size(), 2u);

    // Fills: alpha 200, or the boundary colour.
    auto* tri = makeObject<TGraphTriangleObject>(g, {{0, 0}, {4, 0}, {0, 4}});
    tri->SetColor(clBlue);
    for (const bool mono : {false, true}) {
        bm.clearOps();
        tri->Draw(bm, mono, Mono);
        ASSERT_EQ(bm.opsOf(BitmapOp::Polygon).size(), 1u);
        // The mono path swaps the fill colour for the boundary colour, and it is still drawn
        // antialiased.
        EXPECT_EQ(bm.ops()[0].color, mono ? Mono : SetAlpha(blue, 200));
        EXPECT_TRUE(bm.ops()[0].antialiased);
    }

    // A rectangle whose corners share an x is a segment in its own colour.
    auto* thin = makeObject<TGraphRectangleObject>(g, {{1, 1}, {1, 3}});
    thin->SetColor(clBlue);
    bm.clearOps();
    thin->Draw(bm, false, 0);
    ASSERT_EQ(bm.ops().size(), 1u);
    EXPECT_EQ(bm.ops()[0].kind, BitmapOp::GrowOutline);
    EXPECT_EQ(bm.ops()[0].color, blue);
    auto* rect = makeObject<TGraphRectangleObject>(g, {{1, 1}, {3, 2}});
    bm.clearOps();
    rect->DrawPreview(bm, {{1, 1}, {3, 2}}, 0x96FF0000u);
    ASSERT_EQ(bm.opsOf(BitmapOp::Polygon).size(), 1u);
    // The preview's corners run px(1, 1), px(3, 1), px(3, 2), px(1, 2): the first corner, along
    // its y, then the opposite corner.
    EXPECT_EQ(bm.ops()[0].contours[0],
              (TArrayOfFixedPoint{px(1, 1), px(3, 1), px(3, 2), px(1, 2)}));

    // The circle on the square graph: a ring of radius 50 pixels about (100, 100).
    auto* circle = makeObject<TGraphCircleObject>(g, {{0, 0}, {3, 4}});
    bm.clearOps();
    circle->Draw(bm, false, 0);
    ASSERT_FALSE(bm.ops().empty());
    const QPointF c = centreOf(bm.ops()[0]);
    EXPECT_NEAR(c.x(), 100, 1);
    EXPECT_NEAR(c.y(), 100, 1);

    // A point draws its disc in its own colour even as a boundary.
    auto* point = makeObject<TGraphPointObject>(g, {{1, 1}});
    point->SetColor(clBlue);
    bm.clearOps();
    // The point keeps its own colour even when drawn as a boundary.
    point->Draw(bm, true, Mono);
    ASSERT_FALSE(bm.ops().empty());
    for (const BitmapOp& op : bm.ops())
        EXPECT_EQ(op.color, blue);
}

// The axes cross at pixel (120, 120), so (9.5, 3) is pixel (215, 90). The x value sits against the
// plot's bottom edge at 220. Being near the right edge, it ends 3 pixels left of x = 215. The y
// value starts 3 pixels inside the plot's left edge, at 23.
TEST(GraphObjectDrawing, PointGuidesAndValueTextsFlipAtTheRightEdge)
{
    ScopedFontEngine fake{std::make_unique<FakeFontEngine>()};
    TKvXYGraph graph;
    graph.resize(240, 240);
    graph.SetAutoAdjustMargins(false);
    graph.SetIsotropic(false);
    RecordingBitmap32 bm(240, 240);
    graph.CalcPlotRect(bm, IntRect{0, 0, 240, 240});
    graph.PlaceAxes(); // plot (20, 20)-(220, 220), 10 pixels per unit
    auto* p = makeObject<TGraphPointObject>(graph, {{9.5, 3}});
    p->DrawLines = true;
    p->DrawValues = true;
    p->Draw(bm, false, 0);
    const auto texts = bm.opsOf(BitmapOp::Text);
    ASSERT_EQ(texts.size(), 2u);
    RecordingBitmap32 m(1, 1);
    m.setFont(graph.AxisX().LabelFont());
    const QSize sx = TextExtent32(m, texts[0].text, 2);
    EXPECT_EQ(texts[0].text, QStringLiteral("9.5"));
    EXPECT_EQ(texts[0].at, QPoint(215 - sx.width() - 3, 220 - sx.height() - 3));
    EXPECT_EQ(texts[1].text, QStringLiteral("3"));
    EXPECT_EQ(texts[1].at.x(), 23);
    // Two dotted guides: stippled lines only.
    EXPECT_FALSE(bm.opsOf(BitmapOp::Line).empty());
}

// Point 0 of every kind gets a Y text that does not evaluate. Both Draw modes must not throw,
// distance must be -1, and SetPointValue must not throw. No GrowOutline stroke may be drawn.
TEST(GraphObjectDrawing, PointsThatDoNotEvaluateDrawNothingAndAnswerMinusOne)
{
    PlotGraph pg;
    TKvCustomGraph& g = pg.graph;
    std::vector<IEditableGraphObject*> objs = {
        makeObject<TGraphLineObject>(g, {{0, 0}, {1, 1}}),        makeObject<TGraphCircleObject>(g, {{0, 0}, {1, 1}}),
        makeObject<TGraphParabolaObject>(g, {{0, 0}, {1, 1}}),    makeObject<TGraphPointObject>(g, {{0, 0}}),
        makeObject<TGraphTriangleObject>(g, {{0, 0}, {1, 0}, {0, 1}}),
        makeObject<TGraphRectangleObject>(g, {{0, 0}, {1, 1}}),
        makeObject<TGraphCurve3Object>(g, {{0, 0}, {1, 1}, {2, 0}}),
        makeObject<TGraphCurveXObject>(g, {{0, 0}, {1, 1}, {2, 0}}),
        makeObject<TGraphTextObject>(g, {{0, 0}}),                makeObject<TGraphRegionObject>(g, {{0, 0}}),
        makeObject<TGraphPolygonObject>(g, {{0, 0}, {1, 0}, {0, 1}}),
    };
    for (IEditableGraphObject* o : objs) {
        o->SetShowPoints(true);
        o->AddLabel(nullptr);
        // For the one-point kinds this is their only point, so nothing of theirs evaluates.
        o->GetPoint(0)->YText = QStringLiteral("not a number");
    }
    // One more whose evaluator itself fails.
    auto* failing = makeObject<TGraphLineObject>(g, {{0, 0}, {1, 1}});
    // This failure comes from the evaluator throwing, not from an unreadable text, on the last
    // point.
    failing->GetPoint(1)->OnEvaluate = [](const QString&) -> double { throw Exception(QStringLiteral("boom")); };
    objs.push_back(failing);
    RecordingBitmap32 bm(200, 200);
    for (IEditableGraphObject* o : objs) {
        bm.clearOps();
        double x = 1, y = 1;
        // Draw is reached through the part behind the editable interface, in both modes.
        EXPECT_NO_THROW(static_cast<TKvGraphPart*>(o->GetObject())->Draw(bm, false, 0)) << o->GetKind();
        EXPECT_NO_THROW(static_cast<TKvGraphPart*>(o->GetObject())->Draw(bm, true, Mono)) << o->GetKind();
        EXPECT_EQ(o->DistanceInPixels(0, 0), -1) << o->GetKind();
        // PointCount() - 1 names the last point, which for one-point kinds is the point whose text
        // does not evaluate.
        EXPECT_NO_THROW(o->SetPointValue(o->PointCount() - 1, x, y)) << o->GetKind();
        // Only the marker of a point that does evaluate may show.
        for (const BitmapOp& op : bm.ops())
            EXPECT_NE(op.kind, BitmapOp::GrowOutline) << o->GetKind();
    }
    // The whole graph still paints.
    EXPECT_NO_THROW(pg.graph.Picture());
}

// The region floods from its seed and stops at the circle of radius 3 about the origin. A seed at
// (0, 0.5) fills the inside, so (1, 1) fills. A seed at (0, 6) fills the outside instead, so (5,
// 6) fills.
TEST(GraphObjectDrawing, ARegionFillsAroundItsSeedBoundedByTheOtherObjects)
{
    PlotGraph pg;
    TKvCustomGraph& g = pg.graph;
    auto* circle = makeObject<TGraphCircleObject>(g, {{0, 0}, {3, 0}});
    circle->SetColor(clBlue);
    auto* region = makeObject<TGraphRegionObject>(g, {});
    region->SetColor(clRed);
    auto filled = [&](double x, double y) {
        const QImage& img = g.Picture();
        const QRgb c = img.pixel(g.AxisX().ValueToPixel(x), g.AxisY().ValueToPixel(y));
        return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
    };
    // Without a point the region fills nothing.
    EXPECT_FALSE(filled(1, 1));
    EXPECT_FALSE(filled(5, 6));
    region->AddPoint()->SetXY({0, 0.5});
    // After AddPoint or a direct edit of a point's text, Changed() is called so Picture repaints
    // with the new seed.
    g.Changed();
    EXPECT_TRUE(filled(1, 1));
    EXPECT_FALSE(filled(5, 6));
    double x = 0, y = 6;
    // SetPointValue moves the seed and the picture follows with no Changed() call. LocationY then
    // reads the new y of 6.
    region->SetPointValue(0, x, y);
    EXPECT_FALSE(filled(1, 1));
    EXPECT_TRUE(filled(5, 6));
    EXPECT_EQ(region->LocationY(), 6);
    // A seed that does not evaluate leaves the region unfilled, and the paint goes on.
    region->GetPoint(0)->XText = QStringLiteral("?");
    g.Changed();
    EXPECT_FALSE(filled(5, 6));
}
