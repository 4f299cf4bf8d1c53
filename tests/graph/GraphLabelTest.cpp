// Graph labels: anchors in the four location units, symbols, tick marks, extension lines,
// axis value labels flipping at the plot's edges, formulas and their error display, hit tests.
#include "graph/KvGraphFrame.h"
#include "graph/KvGraphLabel.h"
#include "platform/Exception.h"
#include "platform/bitmap/RecordingBitmap32.h"
#include "platform/fonts/FakeFontEngine.h"

#include <gtest/gtest.h>
#include <limits>

using namespace rir;

namespace {

constexpr TColor32 Black = 0xFF000000u;
constexpr TColor32 White = 0xFFFFFFFFu;

// A 240 x 240 graph, plot (20, 20)-(220, 220), 10 pixels per unit, axes crossing at (120, 120),
// measured by the fake font engine.
struct LabelFixture : ::testing::Test {
    ScopedFontEngine fake{std::make_unique<FakeFontEngine>()};
    TKvXYGraph graph;
    RecordingBitmap32 bm{240, 240};
    TKvGraphLabel* label = nullptr;
    void SetUp() override
    {
        graph.resize(240, 240);
        graph.SetAutoAdjustMargins(false);
        graph.SetIsotropic(false);
        graph.CalcPlotRect(bm, IntRect{0, 0, 240, 240});
        graph.PlaceAxes();
        label = Component::create<TKvGraphLabel>(&graph);
    }
    void draw()
    {
        bm.clearOps();
        label->Draw(bm, false, 0xFFFFFFFFu);
    }
    std::vector<BitmapOp> texts() const { return bm.opsOf(BitmapOp::Text); }
    QSize extent(const Font& f, const QString& t)
    {
        RecordingBitmap32 m(1, 1);
        m.setFont(f);
        return TextExtent32(m, t, 2);
    }
};

// The horizontal span of every polygon of that colour.
std::pair<TFixed, TFixed> spanOf(const RecordingBitmap32& bm, TColor32 color)
{
    TFixed lo = std::numeric_limits<TFixed>::max(), hi = std::numeric_limits<TFixed>::min();
    for (const BitmapOp& op : bm.opsOf(BitmapOp::Polygon))
        if (op.color == color)
            for (const TFixedPoint& p : op.contours[0]) {
                lo = std::min(lo, p.X);
                hi = std::max(hi, p.X);
            }
    return {lo, hi};
}

// Throws on the text "bad"; otherwise 30 x 12 and draws a marker line.
class FakeFormula : public TKvGraphFormula {
public:
    static inline TKvGraphFormulaSettings last;
    void SetText(const QString& text, const TKvGraphFormulaSettings& s) override
    {
        last = s;
        if (text == "bad")
            throw Exception(QStringLiteral("Error in expression"));
    }
    QSize Size() override { return {30, 12}; }
    void Draw(Bitmap32& bitmap, int x, int y) override { bitmap.line(FixedPoint(x, y), FixedPoint(x + 30, y), 0xFF123456u, false); }
};

} // namespace

TEST_F(LabelFixture, DefaultLabelHasACircleAndTextBelowRight)
{
    label->SetText(QStringLiteral("P"));
    draw();
    // A filled white circle of half-size 3 with a black outline at the anchor.
    EXPECT_EQ(spanOf(bm, White), std::make_pair(Fixed(117), Fixed(123)));
    ASSERT_FALSE(bm.opsOf(BitmapOp::Polyline).empty());
    EXPECT_EQ(bm.opsOf(BitmapOp::Polyline).back().color, Black);
    // The text's top-left corner 5 pixels (3 + 2) right of and below the anchor.
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts()[0].at, QPoint(125, 125));
    EXPECT_EQ(texts()[0].aaLevel, 2);
}

TEST_F(LabelFixture, AlignmentsPlaceTheText)
{
    label->SetText(QStringLiteral("PQ"));
    label->SetSymbol(grNone);
    label->SetLocationX(4);
    label->SetLocationY(-2); // anchor (160, 140)
    const QSize s = extent(label->LabelFont(), QStringLiteral("PQ"));
    struct Row {
        TAlignment h;
        TKvVAlignment v;
        QPoint at;
    } rows[] = {
        {taLeftJustify, taTop, {162, 142}},
        {taRightJustify, taBottom, {160 - 2 - s.width(), 140 - 2 - s.height()}},
        {taCenter, taMiddle, {160 - s.width() / 2, 140 - s.height() / 2}},
    };
    for (const Row& r : rows) {
        label->SetHAlignment(r.h);
        label->SetVAlignment(r.v);
        draw();
        ASSERT_EQ(texts().size(), 1u);
        EXPECT_EQ(texts()[0].at, r.at) << r.h << " " << r.v;
    }
}

TEST_F(LabelFixture, AxisLabelsDrawTickMarks)
{
    label->SetText(QStringLiteral("a"));
    label->SetSymbol(grNone);
    label->SetLocationUnits(XAxis);
    label->SetLocationX(4);
    label->SetLocationY(99); // ignored: the anchor lies on the X axis line
    draw();
    // A tick of the major tick length below the axis, the text 2 + 5 pixels lower.
    ASSERT_EQ(bm.opsOf(BitmapOp::Line).size(), 1u);
    EXPECT_EQ(bm.opsOf(BitmapOp::Line)[0].contours[0], (TArrayOfFixedPoint{FixedPoint(160, 120), FixedPoint(160, 125)}));
    EXPECT_EQ(texts()[0].at, QPoint(160, 127));
    // Above the axis with taBottom; no tick for taMiddle.
    label->SetVAlignment(taBottom);
    draw();
    EXPECT_EQ(bm.opsOf(BitmapOp::Line)[0].contours[0][1], FixedPoint(160, 115));
    label->SetVAlignment(taMiddle);
    draw();
    EXPECT_TRUE(bm.opsOf(BitmapOp::Line).empty());

    // On the Y axis the tick goes right for left-justified text and left for right-justified.
    label->SetLocationUnits(YAxis);
    label->SetLocationY(-3);
    label->SetVAlignment(taTop);
    draw();
    EXPECT_EQ(bm.opsOf(BitmapOp::Line)[0].contours[0], (TArrayOfFixedPoint{FixedPoint(120, 150), FixedPoint(125, 150)}));
    EXPECT_EQ(texts()[0].at, QPoint(127, 150));
    label->SetHAlignment(taRightJustify);
    draw();
    EXPECT_EQ(bm.opsOf(BitmapOp::Line)[0].contours[0][1], FixedPoint(115, 150));
    // With a symbol there is no tick and the margin is the symbol's.
    label->SetSymbol(grSquare);
    label->SetHAlignment(taLeftJustify);
    draw();
    EXPECT_TRUE(bm.opsOf(BitmapOp::Line).empty());
    EXPECT_EQ(texts()[0].at, QPoint(125, 150));
}

TEST_F(LabelFixture, ExtensionLinesOnlyForPlotAndPercentUnits)
{
    label->SetSymbol(grNone);
    label->SetExtendToXAxis(true);
    label->SetLocationX(3);
    label->SetLocationY(5); // anchor (150, 70)
    draw();
    EXPECT_FALSE(bm.ops().empty());
    for (const BitmapOp& op : bm.ops())
        for (const TFixedPoint& p : op.contours.empty() ? TArrayOfFixedPoint{} : op.contours[0]) {
            // A vertical line from the X axis up to the anchor (its strokes a pixel wide).
            EXPECT_LE(std::abs(p.X - Fixed(150)), FixedOne);
            EXPECT_GE(p.Y, Fixed(69));
            EXPECT_LE(p.Y, Fixed(121));
        }
    label->SetLocationUnits(XAxis);
    label->SetSymbol(grCircle); // no tick mark either
    draw();
    EXPECT_TRUE(bm.opsOf(BitmapOp::Line).empty());
    EXPECT_TRUE(bm.opsOf(BitmapOp::GrowOutline).empty());
}

TEST_F(LabelFixture, AxisValueLabelsFlipAtThePlotEdges)
{
    label->SetSymbol(grNone);
    label->SetLabelXAxis(true);
    label->SetLabelYAxis(true);
    const Font axisFont = graph.AxisX().LabelFont();
    struct Row {
        double x, y;
        QPoint xAt, yAt;
    };
    const QSize s3 = extent(axisFont, QStringLiteral("3")), s95 = extent(axisFont, QStringLiteral("9.5"));
    const Row rows[] = {
        // Inside: the x value right of the anchor above the X axis, the y value above the
        // anchor right of the Y axis.
        {3, 3, {153, 120 - s3.height() - 3}, {123, 90 - s3.height() - 3}},
        // Near the right edge the x value moves left of the anchor; near the top the y value
        // moves below it.
        {9.5, 9.5, {215 - s95.width() - 3, 120 - s95.height() - 3}, {123, 28}},
    };
    for (const Row& r : rows) {
        label->SetLocationX(r.x);
        label->SetLocationY(r.y);
        draw();
        ASSERT_EQ(texts().size(), 2u);
        EXPECT_EQ(texts()[0].at, r.xAt) << r.x;
        EXPECT_EQ(texts()[1].at, r.yAt) << r.y;
    }
    // Own texts replace the values; graph percent units label the values at their pixels.
    label->SetLabelX(QStringLiteral("a"));
    label->SetLocationUnits(GraphPercent);
    label->SetLocationX(50);
    label->SetLocationY(75); // pixel (120, 60): y value 6
    draw();
    ASSERT_EQ(texts().size(), 2u);
    EXPECT_EQ(texts()[0].text, "a");
    EXPECT_EQ(texts()[1].text, "6");
}

TEST_F(LabelFixture, FormulasGoThroughTheTypesetter)
{
    SetGraphFormulaFactory([] { return std::make_unique<FakeFormula>(); });
    graph.SIComma = true;
    graph.SICommaChar = u'.';
    label->SetFormula(true);
    label->SetInterpretFunctions(true);
    label->SetText(QStringLiteral("x^2"));
    label->SetHAlignment(taRightJustify);
    draw();
    EXPECT_TRUE(FakeFormula::last.InterpretFunctions);
    EXPECT_TRUE(FakeFormula::last.SIComma);
    EXPECT_EQ(FakeFormula::last.SICommaChar, u'.');
    // Placed by its own size: 30 wide, right of the margin 5 to the left of the anchor.
    ASSERT_EQ(bm.opsOf(BitmapOp::Line).size(), 1u);
    EXPECT_EQ(bm.opsOf(BitmapOp::Line)[0].contours[0][0], FixedPoint(120 - 5 - 30, 125));
    EXPECT_TRUE(texts().empty());
    // A text the typesetter rejects shows "!ERROR" in the label's font.
    label->SetText(QStringLiteral("bad"));
    draw();
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts()[0].text, "!ERROR");
    EXPECT_EQ(texts()[0].font, label->LabelFont());
    SetGraphFormulaFactory(nullptr);
}

TEST_F(LabelFixture, FormulasThroughTheEquationDocument)
{
    label->SetFormula(true);
    label->SetText(QStringLiteral("x^{2}+1"));
    draw();
    ASSERT_EQ(bm.opsOf(BitmapOp::Image).size(), 1u);
    const BitmapOp img = bm.opsOf(BitmapOp::Image)[0];
    EXPECT_EQ(img.at, QPoint(125, 125));
    EXPECT_GT(img.imageSize.width(), 0);
    EXPECT_TRUE(texts().empty());
    label->SetText(QStringLiteral("x^2")); // a script needs its braces
    draw();
    EXPECT_TRUE(bm.opsOf(BitmapOp::Image).empty());
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts()[0].text, "!ERROR");
}

TEST_F(LabelFixture, HitTestAndMissingPlaces)
{
    label->SetSymbol(grNone); // the box is the symbol's size even without a symbol
    label->SetLocationX(1);
    label->SetLocationY(1); // anchor (130, 110)
    EXPECT_TRUE(label->IsAt(130, 110));
    EXPECT_TRUE(label->IsAt(133, 107));
    EXPECT_FALSE(label->IsAt(133.5, 110));
    label->SetSymbolSize(6);
    EXPECT_TRUE(label->IsAt(136, 116));
    label->SetVisible(false);
    EXPECT_FALSE(label->IsAt(130, 110));
    label->SetVisible(true);
    // A location that is not a number has no place: nothing is drawn or hit.
    label->SetText(QStringLiteral("t"));
    label->SetLocationY(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(label->IsAt(0, 0));
    draw();
    EXPECT_TRUE(bm.ops().empty());
    // Without a graph nothing either.
    TKvGraphLabel loose;
    loose.SetText(QStringLiteral("t"));
    loose.Draw(bm, false, 0);
    EXPECT_TRUE(bm.ops().empty());
    EXPECT_FALSE(loose.IsAt(0, 0));
}

TEST_F(LabelFixture, OneMegabyteLabel)
{
    label->SetText(QString(1 << 20, u'x'));
    draw();
    ASSERT_EQ(texts().size(), 1u);
}
