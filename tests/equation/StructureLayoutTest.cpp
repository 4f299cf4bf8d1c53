// Layout numbers of the structures typeset from the linear syntax, measured with the fake font
// engine. At 20 points the fake engine gives pixel size 27: ascent 24, descent 6, line height
// 30, internal leading 3, em ("m") 27, other characters 13 wide; shrunk rows (13 points) have
// pixel size 17: ascent 15, descent 3, line height 18, internal leading 1, characters 8 wide. A
// one-line row of letters without descenders is 21 high (ascent − leading) with no descent.
#include "LinearSyntaxSupport.h"

#include "platform/canvas/RecordingCanvas.h"

#include <gtest/gtest.h>

using namespace eqtest;

namespace {

struct Laid {
    std::unique_ptr<TKvEqDocument> doc;
    TKvEqComposite* node;
};

Laid LayOut(const char* text, int points = 20)
{
    Laid l{NewDoc(), nullptr};
    Font font = DefaultEqFont();
    font.setSize(points);
    l.doc->SetFont(font);
    l.doc->SetText(QString::fromLatin1(text));
    l.doc->EnsureLayout();
    l.node = dynamic_cast<TKvEqComposite*>(l.doc->GetChild(0));
    return l;
}

// Where row i's content stands in the node.
QPoint ContentAt(TKvEqComposite* node, int i)
{
    TKvEqRow* row = node->GetRow(i);
    return QPoint(row->Left() + row->MarginPixels(), row->Top());
}

// The node's own drawing, in its coordinates.
std::vector<CanvasOp> PaintOf(TKvEqNode* node)
{
    RecordingCanvas canvas;
    canvas.setFont(node->GetFont());
    node->Paint(canvas);
    return canvas.ops();
}

std::vector<QList<QPoint>> Strokes(const std::vector<CanvasOp>& ops)
{
    std::vector<QList<QPoint>> out;
    for (const CanvasOp& op : ops)
        if (op.kind == CanvasOp::Polyline)
            out.push_back(op.points);
    return out;
}

QRect Box(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

struct Case {
    const char* text;
    int ascent, descent, width;
    std::vector<QPoint> rows; // content positions in child order
};

void CheckCases(const std::vector<Case>& cases)
{
    FakeFonts fonts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Laid l = LayOut(c.text);
        ASSERT_NE(l.node, nullptr);
        EXPECT_EQ(l.node->NodeAscent(), c.ascent);
        EXPECT_EQ(l.node->GetDescent(), c.descent);
        EXPECT_EQ(l.node->GetWidth(), c.width);
        ASSERT_EQ(int(c.rows.size()), l.node->GetCount());
        for (int i = 0; i < l.node->GetCount(); ++i)
            EXPECT_EQ(ContentAt(l.node, i), c.rows[std::size_t(i)]) << "row " << i;
    }
}

struct StrokeCase {
    const char* text;
    std::vector<QList<QPoint>> strokes; // lines and polylines, in drawing order
};

void CheckStrokes(const std::vector<StrokeCase>& cases)
{
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.text);
        Laid l = LayOut(c.text);
        EXPECT_EQ(Strokes(PaintOf(l.node)), c.strokes);
    }
}

// ---- limits and big operators ----

TEST(StructureLayout, LimitsAndBigOperators)
{
    // Over and under: gaps of 10 % of H = 3 on both sides always; the small rows centred.
    // Integral: q = 24 div 4 = 6, sign room 2 × 24 = 48, the upper half 13 wide; limits 14 high.
    // Sum: the sign font is 30 points (pixel 40: ascent 35, descent 8, leading 3): room 40, 20 wide.
    CheckCases({
        {"@OVER{ab;n}", 3 + 21 + 14, 3, 26, {{0, 17}, {9, 0}}},
        {"@UNDER{ab;n}", 3 + 21, 3 + 14, 26, {{0, 3}, {9, 27}}},
        {"@OVERUNDER{x;a;b}", 38, 17, 13, {{0, 17}, {2, 0}, {2, 41}}},
        {"@OVERUNDR{x;a;b}", 38, 17, 13, {{0, 17}, {2, 0}, {2, 41}}},
        {"@INTEGRAL{0;1}", 76 / 2 + 6, 76 - 44, 13, {{2, 62}, {2, 0}}},
        {"@INTEGRAL{;}", 24 + 6, 18, 13, {}},
        {"&integral;", 30, 18, 13, {}},
        {"@SUM{k;n}", 34 + 6, 28, 20, {{6, 54}, {6, 0}}},
        {"@SUM{;}", 20 + 6, 14, 20, {}},
    });
}

TEST(StructureLayout, BigOperatorSignsAndContourCircle)
{
    FakeFonts fonts;
    {
        Laid l = LayOut("@INTEGRAL{0;1}");
        const std::vector<CanvasOp> ops = PaintOf(l.node);
        ASSERT_EQ(ops.size(), 2u);
        // Upper half under the upper limit; lower half on the lower limit (76 − 14 − 30).
        EXPECT_EQ(ops[0].text, QString(QChar(0xF3)));
        EXPECT_EQ(ops[0].at, QPoint(0, 14));
        EXPECT_EQ(ops[1].text, QString(QChar(0xF5)));
        EXPECT_EQ(ops[1].at, QPoint(0, 32));
        EXPECT_EQ(ops[0].font.name(), "Symbol");
        EXPECT_EQ(ops[0].font.size(), 20);
    }
    {
        Laid l = LayOut("&contourintegral;");
        const std::vector<CanvasOp> ops = PaintOf(l.node);
        ASSERT_EQ(ops.size(), 3u);
        EXPECT_EQ(ops[1].at, QPoint(0, 18));
        // Centre (0 + 13 div 2, 18 + 3 div 2), radius 13 × 30 div 100 = 3.
        EXPECT_EQ(ops[2].kind, CanvasOp::Ellipse);
        EXPECT_EQ(ops[2].box, Box(3, 16, 10, 23));
    }
    {
        Laid l = LayOut("@SUM{k;n}");
        const std::vector<CanvasOp> ops = PaintOf(l.node);
        ASSERT_EQ(ops.size(), 1u);
        // The sigma at 1.5 × 20 points, its cell raised by that font's internal leading.
        EXPECT_EQ(ops[0].text, QString(QChar(0xE5)));
        EXPECT_EQ(ops[0].font.size(), 30);
        EXPECT_EQ(ops[0].at, QPoint(0, 14 - 3));
    }
}

TEST(StructureLayout, CaretMovesBetweenLimitsByTheirPlace)
{
    FakeFonts fonts;
    Laid l = LayOut("@INTEGRAL{0;1}");
    auto* stack = static_cast<TKvEqStack*>(l.node);
    EXPECT_EQ(stack->RowAbove(0), l.node->GetRow(1));
    EXPECT_EQ(stack->RowBelow(1), l.node->GetRow(0));
    EXPECT_EQ(stack->RowAbove(1), nullptr);
}

// ---- long division, angle, synthetic division, check ----

TEST(StructureLayout, DivisionLayoutsAndCheckTables)
{
    // Long division, e = 27: 10 % = 3, 15 % = 4, 20 % = 5; width = divisor + body + 8 + 9 + 5.
    // Angle form: b = 3, slant 5, gaps 2 × 5. Check: g = 20 % of 30 = 6; the header "x=y" is
    // x (13), "=" (13 + 2 × 7 padding) and y (13), so the rule lies under the middle of "=".
    CheckCases({
        {"@LDIV{156;12}", 21 + 6 + 1, 0, 26 + 39 + 22, {{41, 7}, {4, 7}}},
        {"@LDIVQ{156;12;13}", 21 + 21 + 6 + 1, 0, 87, {{41, 28}, {4, 28}, {41, 0}}},
        {"@LDIVQ{1;12;1234}", 49, 0, 26 + 52 + 22, {{41, 28}, {4, 28}, {41, 0}}},
        {"@CIS{2;30}", 21, 3, 13 + 10 + 26 + 5, {{0, 0}, {28, 0}}},
        {"@SYNDIV{12;3}", 21, 3, 13 + 10 + 26 + 1, {{24, 0}, {0, 0}}},
        {"@CHECK{x=a;{ab};{c}}", 27, 27, 26 + 21 + 24, {{12, 0}, {6, 33}, {52, 33}}},
        {"@CHECK{xa;{a};{b}}", 27, 27, 20 + 13 + 24, {{6, 0}, {13, 33}, {38, 33}}},
    });
}

TEST(StructureLayout, DivisionStrokes)
{
    FakeFonts fonts;
    {
        Laid l = LayOut("@LDIV{156;12}");
        const std::vector<CanvasOp> ops = PaintOf(l.node);
        ASSERT_EQ(ops.size(), 2u);
        // The bar from the bracket to 15 % of the em before the right edge.
        EXPECT_EQ(ops[0].points, (QList<QPoint>{{33, 3}, {83, 3}}));
        // r = 21 + 3 + 1 = 25, h = 5: radius (25 + 625 div 4) div 10 = 18.
        EXPECT_EQ(ops[1].kind, CanvasOp::Arc);
        EXPECT_EQ(ops[1].box, Box(2, -3, 38, 33));
        EXPECT_EQ(ops[1].points, (QList<QPoint>{{33, 28}, {33, 3}}));
    }
    {
        Laid l = LayOut("@LDIVQ{156;12;13}");
        EXPECT_EQ(Strokes(PaintOf(l.node))[0], (QList<QPoint>{{33, 24}, {83, 24}}));
    }
    {
        Laid l = LayOut("@CIS{2;30}");
        EXPECT_EQ(Strokes(PaintOf(l.node))[0], (QList<QPoint>{{23, 0}, {18, 23}, {54, 23}}));
    }
    {
        Laid l = LayOut("@SYNDIV{12;3}");
        EXPECT_EQ(Strokes(PaintOf(l.node))[0], (QList<QPoint>{{18, 0}, {18, 23}, {50, 23}}));
    }
    {
        Laid l = LayOut("@CHECK{x=a;{ab};{c}}");
        const auto strokes = Strokes(PaintOf(l.node));
        ASSERT_EQ(strokes.size(), 2u);
        EXPECT_EQ(strokes[0], (QList<QPoint>{{6, 27}, {65, 27}}));
        EXPECT_EQ(strokes[1], (QList<QPoint>{{38, 27}, {38, 54}}));
    }
}

TEST(StructureLayout, UnevenCheckColumnsKeepEveryRow)
{
    FakeFonts fonts;
    Laid l = LayOut("@CHECK{h;{a;b};{c}}");
    auto* check = dynamic_cast<TKvEqCheck*>(l.node);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->PairCount(), 2);
    EXPECT_EQ(check->WriteText(), QStringLiteral("@CHECK{h;{a;b};{c;}}"));
    // The second pair stands under the first.
    EXPECT_GT(check->LeftRow(1)->Top(), check->LeftRow(0)->Top());
    EXPECT_EQ(check->RightRow(1)->Top(), check->LeftRow(1)->Top());
}

// ---- decorations, absolute values, primes ----

TEST(StructureLayout, Decorations)
{
    // e = 27: b25 = 7, b20 = 5, six = 2; x is 13 wide and 21 high.
    CheckCases({
        {"@OVERBAR{x}", 24, 0, 13, {{0, 3}}},
        {"@REP{x}", 24, 0, 13, {{0, 3}}},
        {"@UNDRBAR{x}", 21, 3, 13, {{0, 0}}},
        {"@OVDBBAR{x}", 27, 0, 13, {{0, 6}}},
        {"@UNDBBAR{x}", 21, 6, 13, {{0, 0}}},
        {"@ARROWL{x}", 21, 11, 24, {{5, 0}}},
        {"@ARROWR{x}", 21, 11, 24, {{5, 0}}},
        {"@ARROWDB{x}", 21, 11, 27, {{7, 0}}},
        {"@RAYL{x}", 30, 0, 24, {{5, 9}}},
        {"@RAYR{x}", 30, 0, 24, {{5, 9}}},
        {"@RAYDB{x}", 30, 0, 27, {{7, 9}}},
        {"@OVERBRC{x}", 33, 0, 13, {{0, 12}}},
        {"@UNDRBRC{x}", 21, 12, 13, {{0, 0}}},
        {"@ARC{x}", 28, 0, 13, {{0, 7}}},
        {"@SLASH{x}", 21, 0, 13, {{0, 0}}},
        {"@HAT{x}", 28, 0, 13, {{0, 7}}},
        {"@TILDE{x}", 51, 0, 13, {{0, 30}}},
        {"@ACCENT{x}", 28, 0, 13, {{0, 7}}},
        {"@UMLAUT{x}", 25, 0, 13, {{0, 4}}},
        {"@SIDOT{x}", 28, 0, 13, {{0, 7}}},
        {"@ARROWR{abc}", 21, 11, 39, {{0, 0}}},
    });
}

TEST(StructureLayout, DecorationStrokes)
{
    FakeFonts fonts;
    CheckStrokes({
        {"@OVERBAR{x}", {{{0, 0}, {13, 0}}}},
        {"@UNDRBAR{x}", {{{0, 23}, {13, 23}}}},
        {"@OVDBBAR{x}", {{{0, 0}, {13, 0}}, {{0, 3}, {13, 3}}}},
        {"@UNDBBAR{x}", {{{0, 26}, {13, 26}}, {{0, 23}, {13, 23}}}},
        {"@SLASH{x}", {{{0, 20}, {12, 0}}}},
        {"@HAT{x}", {{{1, 5}, {6, 0}, {12, 6}}}},
        {"@ACCENT{x}", {{{7, 0}, {5, 7}}}},
        {"@OVERBRC{x}", {{{0, 10}, {0, 7}, {1, 6}, {1, 5}, {2, 4}, {4, 4}, {5, 3}, {6, 0}, {7, 3}, {8, 4}, {10, 4},
                            {11, 5}, {11, 6}, {12, 7}, {12, 10}}}},
        {"@UNDRBRC{x}", {{{0, 23}, {0, 25}, {1, 26}, {1, 27}, {2, 28}, {4, 28}, {5, 29}, {6, 32}, {7, 29}, {8, 28},
                            {10, 28}, {11, 27}, {11, 26}, {12, 25}, {12, 22}}}},
    });
    {
        // Arrow below: shaft at H − h25 − 1 = 28 in a pen 2 % of the em wide, the head a filled
        // triangle L25 = 10 long and 2 × h25 = 6 high at the right end.
        Laid l = LayOut("@ARROWR{x}");
        const std::vector<CanvasOp> ops = PaintOf(l.node);
        ASSERT_EQ(ops.size(), 2u);
        EXPECT_EQ(ops[0].points, (QList<QPoint>{{1, 28}, {22, 28}}));
        EXPECT_EQ(ops[0].pen.width(), 1);
        EXPECT_EQ(ops[1].kind, CanvasOp::Polygon);
        EXPECT_EQ(ops[1].points, (QList<QPoint>{{23, 28}, {13, 25}, {13, 31}}));
        EXPECT_EQ(ops[1].brush.color(), l.node->GetFont().color());
    }
    {
        Laid l = LayOut("@RAYDB{x}");
        const std::vector<CanvasOp> ops = PaintOf(l.node);
        ASSERT_EQ(ops.size(), 3u);
        EXPECT_EQ(ops[0].points, (QList<QPoint>{{2, 3}, {25, 3}}));
        EXPECT_EQ(ops[1].points, (QList<QPoint>{{1, 3}, {11, 0}, {11, 6}}));
        EXPECT_EQ(ops[2].points, (QList<QPoint>{{26, 3}, {16, 0}, {16, 6}}));
    }
    {
        // Arc: c = 6, g = 7, f = (36 + 49) div 14 = 6.
        Laid l = LayOut("@ARC{x}");
        const std::vector<CanvasOp> ops = PaintOf(l.node);
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(ops[0].box, Box(0, 0, 12, 12));
        EXPECT_EQ(ops[0].points, (QList<QPoint>{{12, 7}, {0, 7}}));
    }
    {
        Laid l = LayOut("@UMLAUT{x}");
        const std::vector<CanvasOp> ops = PaintOf(l.node);
        ASSERT_EQ(ops.size(), 2u);
        EXPECT_EQ(ops[0].box, Box(3, 0, 5, 2));
        EXPECT_EQ(ops[1].box, Box(7, 0, 9, 2));
    }
    {
        Laid l = LayOut("@SIDOT{x}");
        const std::vector<CanvasOp> ops = PaintOf(l.node);
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(ops[0].box, Box(5, 2, 8, 5));
    }
    {
        // The tilde in the node's own font, centred over the content.
        Laid l = LayOut("@TILDE{n}");
        const std::vector<CanvasOp> ops = PaintOf(l.node);
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(ops[0].text, "~");
        EXPECT_EQ(ops[0].at, QPoint(0, 0));
        EXPECT_EQ(ops[0].font.size(), 20);
    }
}

TEST(StructureLayout, AbsoluteValuesNormsAndPrimes)
{
    // b = 20 % of 27 = 5; the bars span the font's full ascent 24 and descent 6. Primes: two
    // marks of 13 after the content, which starts at the node's left edge.
    CheckCases({
        {"@ABS{x}", 24, 6, 25, {{6, 3}}},
        {"@NORM{x}", 24, 6, 31, {{9, 3}}},
        {"@NORML{x}", 24, 6, 27, {{9, 3}}},
        {"@NORMR{x}", 24, 6, 27, {{5, 3}}},
        {"@ABSL{x}", 24, 6, 24, {{6, 3}}},
        {"@ABSR{x}", 24, 6, 24, {{5, 3}}},
        {"@PRIME{x}", 21, 0, 26, {{0, 0}}},
        {"@PRIME2{x}", 21, 0, 39, {{0, 0}}},
        {"@PRIME3{x}", 21, 0, 52, {{0, 0}}},
    });
    FakeFonts fonts;
    const auto bars = [](const char* text) {
        Laid l = LayOut(text);
        std::vector<int> xs;
        for (const QList<QPoint>& s : Strokes(PaintOf(l.node))) {
            EXPECT_EQ(s, (QList<QPoint>{{s[0].x(), 0}, {s[0].x(), 30}}));
            xs.push_back(s[0].x());
        }
        return xs;
    };
    EXPECT_EQ(bars("@ABS{x}"), (std::vector<int>{0, 24}));
    EXPECT_EQ(bars("@NORM{x}"), (std::vector<int>{0, 30, 2, 28}));
    EXPECT_EQ(bars("@NORML{x}"), (std::vector<int>{0, 2}));
    EXPECT_EQ(bars("@NORMR{x}"), (std::vector<int>{26, 24}));
    EXPECT_EQ(bars("@ABSL{x}"), (std::vector<int>{0}));
    EXPECT_EQ(bars("@ABSR{x}"), (std::vector<int>{23}));
    Laid l = LayOut("@PRIME3{f}");
    const std::vector<CanvasOp> ops = PaintOf(l.node);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].text, QString(3, QChar(0xA2)));
    EXPECT_EQ(ops[0].font.name(), "Symbol");
    EXPECT_EQ(ops[0].at, QPoint(13, -3));
}

// ---- matrices and tables ----

TEST(StructureLayout, MatricesAndTables)
{
    // p = 30 % of 30 = 9; a column is 13 + 18 = 31 wide; a row band is 9 + 21 + 9 = 39; an even
    // table is raised by round(24 / 2) = 12.
    CheckCases({
        {"@MAT{{1;2};{3;4}}", 39 + 12, 39 - 12, 62, {{9, 9}, {40, 9}, {9, 48}, {40, 48}}},
        {"@MAT{{1};{2};{3}}", 69, 48, 31, {{9, 9}, {9, 48}, {9, 87}}},
        {"@MATL{{1;22};{3;4}}", 51, 27, 31 + 44, {{9, 9}, {40, 9}, {9, 48}, {40, 48}}},
        {"@MATR{{1;22};{3;4}}", 51, 27, 75, {{9, 9}, {40, 9}, {9, 48}, {53, 48}}},
        {"@MAT{{1;22};{3;4}}", 51, 27, 75, {{9, 9}, {40, 9}, {9, 48}, {46, 48}}},
        {"@AUGMENT{{1;2};{3;4}}", 51, 27, 63, {{9, 9}, {41, 9}, {9, 48}, {41, 48}}},
        {"@ROW{{1;2};{3;4}}", 51, 28, 63, {{9, 9}, {41, 9}, {9, 49}, {41, 49}}},
        {"@COLUMN{{1;2};{3;4}}", 52, 27, 63, {{9, 9}, {41, 9}, {9, 49}, {41, 49}}},
        {"@TAB{{1;2};{3;4}}", 53, 30, 64, {{10, 10}, {42, 10}, {10, 50}, {42, 50}}},
        {"@TABLE{{1;2};{3;4}}", 52, 27, 63, {{9, 9}, {41, 9}, {9, 49}, {41, 49}}},
        {"@MAT{{1;2;3};{4}}", 51, 27, 93, {{9, 9}, {40, 9}, {71, 9}, {9, 48}}},
    });
}

TEST(StructureLayout, TableRules)
{
    FakeFonts fonts;
    CheckStrokes({
        {"@MAT{{1;2};{3;4}}", {}},
        {"@AUGMENT{{1;2};{3;4}}", {{{31, 0}, {31, 77}}}},
        {"@ROW{{1;2};{3;4}}", {{{31, 0}, {31, 78}}, {{0, 39}, {62, 39}}}},
        {"@ROW{{1};{2};{3}}", {{{31, 0}, {31, 118}}, {{0, 39}, {31, 39}}, {{0, 79}, {31, 79}}}},
        {"@COLUMN{{1;2;3};{4;5;6}}", {{{0, 39}, {94, 39}}, {{31, 0}, {31, 78}}, {{63, 0}, {63, 78}}}},
        {"@TAB{{1;2};{3;4}}",
            {{{0, 0}, {63, 0}, {63, 82}, {0, 82}, {0, 0}}, {{0, 40}, {63, 40}}, {{32, 0}, {32, 82}}}},
        {"@TABLE{{1;2};{3;4}}", {{{0, 39}, {62, 39}}, {{31, 0}, {31, 78}}}},
    });
}

TEST(StructureLayout, CaretMovesBetweenCellsByColumn)
{
    FakeFonts fonts;
    Laid l = LayOut("@MAT{{1;2};{3}}");
    TKvEqRow* one = l.node->GetRow(0);
    TKvEqCaretEvent down(ckDown, 1, 1, one);
    one->HandleCaretEvent(down);
    EXPECT_EQ(down.Row, l.node->GetRow(2));
    TKvEqCaretEvent up(ckUp, 0, 0, l.node->GetRow(2));
    l.node->GetRow(2)->HandleCaretEvent(up);
    EXPECT_EQ(up.Row, one);
    // Under the 2 there is no cell: the caret stays.
    TKvEqRow* two = l.node->GetRow(1);
    TKvEqCaretEvent stay(ckDown, 1, 1, two);
    two->HandleCaretEvent(stay);
    EXPECT_TRUE(stay.Row == nullptr || stay.Row == two);
    // Right from the last cell of a row goes on to the first cell of the next.
    TKvEqCaretEvent right(ckRight, 1, 1, two);
    two->HandleCaretEvent(right);
    EXPECT_EQ(right.Row, l.node->GetRow(2));
    EXPECT_EQ(right.Caret, 0);
}

TEST(StructureLayout, ClickInACellReachesTheCell)
{
    FakeFonts fonts;
    Laid l = LayOut("@MAT{{1;2};{3;4}}");
    // The node is the document's first child; its cell (1, 1) has its content at (40, 48).
    int x = 0, y = 0;
    l.node->GetAbsolutePosition(x, y);
    EXPECT_EQ(l.node->HitTest(l.node->Left() + 45, l.node->Top() + 55), l.node->GetRow(3));
    EXPECT_EQ(l.node->HitTest(l.node->Left() + 12, l.node->Top() + 12), l.node->GetRow(0));
}

// ---- stretchy brackets ----

TEST(StructureLayout, StretchyBrackets)
{
    // e = 27: g = 5, bracket width 27 div 3 = 9; the row's ascent is at least 24 − 3 and its
    // descent at least 6.
    CheckCases({
        {"@PAREN{x}", 21, 6, 13 + 28, {{14, 0}}},
        {"@PARENL{x}", 21, 6, 27, {{14, 0}}},
        {"@PARENR{x}", 21, 6, 27, {{0, 0}}},
        {"@CBRACE{x}", 21, 6, 41, {{14, 0}}},
        {"@BRACEL{x}", 21, 6, 27, {{14, 0}}},
        {"@VECTORR{x}", 21, 6, 27, {{0, 0}}},
        {"@GRINT{x}", 21, 6, 41, {{14, 0}}},
        {"@HBRACE{x}", 35, 20, 13, {{0, 14}}},
        {"@HBRACET{x}", 35, 6, 13, {{0, 14}}},
        {"@HBRACEB{x}", 21, 20, 13, {{0, 0}}},
    });
}

TEST(StructureLayout, StretchyBracketStrokes)
{
    FakeFonts fonts;
    // H = 27, y = 26, m = 13, w = 9, d = 4; a right bracket starts at x0 = 41 − 9 − 1 = 31.
    CheckStrokes({
        {"@CBRACEL{x}", {{{9, 0}, {5, 4}, {5, 9}, {0, 13}, {5, 17}, {5, 22}, {9, 26}}}},
        {"@CBRACER{x}", {{{17, 0}, {21, 4}, {21, 9}, {26, 13}, {21, 17}, {21, 22}, {17, 26}}}},
        {"@BRACE{x}", {{{9, 0}, {0, 0}, {0, 26}, {10, 26}}, {{31, 0}, {40, 0}, {40, 26}, {30, 26}}}},
        {"@VECTOR{x}", {{{9, 0}, {0, 13}, {9, 26}}, {{31, 0}, {40, 13}, {31, 26}}}},
        {"@GRINT{x}", {{{9, 0}, {0, 0}, {0, 26}, {10, 26}}, {{4, 0}, {4, 26}}, {{31, 0}, {40, 0}, {40, 26}, {30, 26}},
                          {{36, 0}, {36, 26}}}},
        {"@HBRACE{x}", {{{0, 9}, {0, 0}, {12, 0}, {12, 10}}, {{0, 45}, {0, 54}, {12, 54}, {12, 44}}}},
    });
    {
        // Round brackets: quarter arcs of radius w and a straight stroke, twice at 14 points
        // and more.
        Laid l = LayOut("@PARENL{x}");
        const std::vector<CanvasOp> ops = PaintOf(l.node);
        ASSERT_EQ(ops.size(), 6u);
        EXPECT_EQ(ops[0].box, Box(0, 0, 19, 19));
        EXPECT_EQ(ops[0].points, (QList<QPoint>{{9, 0}, {0, 9}}));
        EXPECT_EQ(ops[1].box, Box(0, 8, 19, 27));
        EXPECT_EQ(ops[1].points, (QList<QPoint>{{0, 17}, {9, 26}}));
        EXPECT_EQ(ops[2].points, (QList<QPoint>{{0, 8}, {0, 17}}));
        EXPECT_EQ(ops[3].points, (QList<QPoint>{{1, 8}, {1, 17}}));
        Laid small = LayOut("@PAREN{x}", 12);
        EXPECT_EQ(PaintOf(small.node).size(), 6u);
    }
}

TEST(StructureLayout, BracketsAroundAMatrixOfFractionsNest)
{
    FakeFonts fonts;
    Laid l = LayOut("@PAREN{@MAT{{@DIV{1;2};0};{0;@DIV{1;2}}}}");
    auto* mat = dynamic_cast<TKvEqMat*>(l.node->GetRow(0)->GetChild(0));
    ASSERT_NE(mat, nullptr);
    // The brackets are as tall as the matrix, which is as tall as its two bands of fractions.
    EXPECT_EQ(l.node->GetHeight(), mat->GetHeight());
    EXPECT_EQ(l.node->NodeAscent(), mat->NodeAscent());
    EXPECT_GT(mat->GetHeight(), 2 * mat->GetRow(0)->GetHeight());
    EXPECT_EQ(l.node->GetWidth(), mat->GetWidth() + 28);
}

// ---- style and size groups ----

TEST(StructureLayout, GroupsAreTheirContent)
{
    FakeFonts fonts;
    // A 16-point x: pixel 21, character 10 wide, ascent 18 − leading 1; at 21 points: pixel
    // 28, ascent 24 − leading 2, 14 wide.
    CheckCases({
        {"@SIZE{x;-4}", 17, 0, 10, {{0, 0}}},
        {"@SIZE{x}", 22, 0, 14, {{0, 0}}},
        {"@I{x}", 21, 0, 13, {{0, 0}}},
        {"@B{x}", 21, 0, 14, {{0, 0}}},
    });
}

// ---- every keyword ----

// Every structure keeps its rows' contents and its own strokes and texts inside its box.
void ExpectInside(TKvEqNode* node, const char* text)
{
    auto* comp = dynamic_cast<TKvEqComposite*>(node);
    if (auto* list = dynamic_cast<TKvEqList*>(node))
        for (TKvEqNode* child : list->Children())
            ExpectInside(child, text);
    if (!comp)
        return;
    const int W = comp->GetWidth(), H = comp->GetHeight();
    for (int i = 0; i < comp->GetCount(); ++i) {
        const QPoint at = ContentAt(comp, i);
        TKvEqRow* row = comp->GetRow(i);
        EXPECT_GE(at.x(), 0) << text << " " << comp->ClassName() << " row " << i;
        EXPECT_LE(at.x() + row->ContentWidth(), W) << text << " " << comp->ClassName() << " row " << i;
        EXPECT_GE(at.y(), 0) << text << " " << comp->ClassName() << " row " << i;
        EXPECT_LE(at.y() + row->GetHeight(), H) << text << " " << comp->ClassName() << " row " << i;
    }
    for (const CanvasOp& op : PaintOf(comp)) {
        if (op.kind == CanvasOp::Polyline || op.kind == CanvasOp::Polygon) {
            for (const QPoint& p : op.points) {
                EXPECT_TRUE(p.x() >= 0 && p.x() <= W && p.y() >= -1 && p.y() <= H)
                    << text << " " << comp->ClassName() << " (" << p.x() << ", " << p.y() << ") in " << W << " x " << H;
            }
        } else if (op.kind == CanvasOp::Text) {
            const int w = FontEngine::current().textWidth(op.font, op.text);
            EXPECT_TRUE(op.at.x() >= 0 && op.at.x() + w <= W) << text << " " << comp->ClassName();
        }
    }
}

const char* const kEveryKeyword[] = {
    "@INPUT{a}", "@DIV{x+1;2}", "@DIVSM{1;2}", "@SUPSUB{x;2;i}", "@OVERUNDER{x;a;b}", "@OVERUNDR{x;a;b}",
    "@OVER{lim;n}", "@UNDER{lim;x}", "@LDIV{156;12}", "@LDIVQ{156;12;13}", "@CBRACE{x}", "@CBRACEL{x}", "@CBRACER{x}",
    "@PAREN{x}", "@PARENL{x}", "@PARENR{x}", "@BRACE{x}", "@BRACEL{x}", "@BRACER{x}", "@VECTOR{x}", "@VECTORL{x}",
    "@VECTORR{x}", "@GRINT{x}", "@DBRACEL{x}", "@DBRACER{x}", "@HBRACE{x}", "@HBRACET{x}", "@HBRACEB{x}", "@ABS{x}",
    "@ABSL{x}", "@ABSR{x}", "@NORM{x}", "@NORML{x}", "@NORMR{x}", "@CIS{2;30}", "@SIZE{x;4}", "@SIZE{x;-4}",
    "@SYNDIV{1 -3 2;1}", "@OVERBAR{x}", "@UNDRBAR{x}", "@SIDOT{x}", "@OVDBBAR{x}", "@UNDBBAR{x}", "@ARROWL{x}",
    "@ARROWR{x}", "@ARROWDB{x}", "@RAYL{x}", "@RAYR{x}", "@RAYDB{x}", "@OVERBRC{a+b}", "@UNDRBRC{a+b}", "@ARC{AB}",
    "@SLASH{x}", "@HAT{x}", "@TILDE{n}", "@ACCENT{e}", "@UMLAUT{a}", "@PRIME{f}", "@PRIME2{f}", "@PRIME3{f}",
    "@REP{3}", "@MNUM{2;1;3}", "@MIX{2;1;3}", "@NUM{5}", "@CNUM{1234}", "@CURR{5}", "@NEGP{5}", "@RT{x;3}",
    "@SUP{2}", "@SUB{n}", "@MAT{{1;2};{3;4}}", "@CHECK{2x+1=7;{2x};{6}}", "@MATL{{1;2};{3;4}}", "@MATR{{1;2};{3;4}}",
    "@AUGMENT{{1;2;5};{3;4;6}}", "@AUGMENTL{{1;2};{3;4}}", "@AUGMENTR{{1;2};{3;4}}", "@ROW{{x;1};{y;2}}",
    "@ROWL{{x;1};{y;2}}", "@ROWR{{x;1};{y;2}}", "@COLUMN{{x;y};{1;2}}", "@COLUMNL{{x;y};{1;2}}",
    "@COLUMNR{{x;y};{1;2}}", "@TAB{{x;y};{1;2}}", "@TABL{{x;y};{1;2}}", "@TABR{{x;y};{1;2}}", "@TABLE{{x;y};{1;2}}",
    "@TABLEL{{x;y};{1;2}}", "@TABLER{{x;y};{1;2}}", "@INTEGRAL{0;1}", "@INTEGRAL{;}", "&contourintegral;",
    "@SUM{k=1;n}", "@SUM{;}", "@I{x}", "@B{x}", "@PAREN{@MAT{{@DIV{1;2};0};{0;@ABS{@DIV{x;2}}}}}",
    "@ABS{@DIV{x;2}}=3", "@PRIME2{f}(x)", "@SIZE{@SIZE{x;2};2}", "@OVER{@DIV{a;b};@SUB{n}}", "@ABS{}", "@MAT{{;};{;}}",
};

TEST(StructureLayout, EveryKeywordKeepsItsContentInsideItsBox)
{
    for (bool fake : {true, false}) {
        std::unique_ptr<FakeFonts> fonts;
        if (fake)
            fonts = std::make_unique<FakeFonts>();
        for (int points : {12, 24}) {
            for (const char* text : kEveryKeyword) {
                Laid l = LayOut(text, points);
                l.doc->Editable = true;
                l.doc->Invalidate();
                l.doc->EnsureLayout();
                ExpectInside(l.doc.get(), text);
            }
        }
    }
}

} // namespace
