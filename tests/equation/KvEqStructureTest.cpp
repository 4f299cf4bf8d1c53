// Composite and stack nodes, scripts, fractions, roots and mixed numbers.
#include "EqTestSupport.h"

#include "platform/canvas/RecordingCanvas.h"

#include <gtest/gtest.h>
#include <functional>

using namespace eqtest;

namespace {

// A stack whose three rows stand at fixed tops.
class TopsStack : public TKvEqStack {
public:
    // Adds one row holding "x" for each top, so the length of the tops vector sets the row count.
    explicit TopsStack(std::vector<int> tops) : m_tops(std::move(tops))
    {
        for (std::size_t i = 0; i < m_tops.size(); ++i)
            AddRow(Own(R("x")));
    }
    // Measures each row so it has a size, then reports fixed metrics for the whole stack, whatever
    // the rows contain.
    TKvEqMetrics CalcMetrics() override
    {
        for (int i = 0; i < GetCount(); ++i)
            GetRow(i)->GetMetrics();
        return TKvEqMetrics(30, 30, 40, 10);
    }
    // Places row i at left 0 and top m_tops[i], ignoring row heights, so above and below depend on
    // the given tops alone.
    void Layout() override
    {
        for (int i = 0; i < GetCount(); ++i)
            GetRow(i)->SetPosition(0, m_tops[std::size_t(i)]);
    }
    void Paint(Canvas&) override {}
    // A clone gets the same tops, but its rows are rebuilt by the constructor, so they hold "x"
    // whatever the source rows held.
    TKvEqNodePtr Clone() override { return std::make_unique<TopsStack>(m_tops); }
    void WriteMarkup(QStringList&, int) override {}
    QString GetKeyword() override { return QStringLiteral("TOPS"); }
    const char* ClassName() const override { return "TopsStack"; }

private:
    std::vector<int> m_tops;
};

// Returns the node's position in document coordinates as a point, for comparing against drawn
// shapes.
QPoint absolute(TKvEqNode* n)
{
    int x = 0, y = 0;
    n->GetAbsolutePosition(x, y);
    return QPoint(x, y);
}

} // namespace

TEST(KvEqComposite, TextForms)
{
    auto doc = Doc({Frac(R("1"), R("2")), new TKvEqDivide(Own(R("a")), Own(R("b")), TKvEqDivide::kDivSmall), T("x"),
        Sup(R("2")), T("a"), Sub(R("i")), new TKvEqSupSub(Own(R("x")), Own(R("2")), Own(R("i"))), Sqrt(R("x")),
        Sqrt(R("x"), R("3")), new TKvEqMnum(Own(R("2")), Own(R("1")), Own(R("3"))), new TKvEqSuperScript()});
    // Each structure writes its keyword, then its rows inside braces separated by ";". The small
    // fraction writes DIVSM, the indexed root puts the index after the radicand, and an empty
    // superscript writes empty braces.
    EXPECT_EQ(doc->WriteText(), "@DIV{1;2}@DIVSM{a;b}x@Sup{2}a@Sub{i}@SupSub{x;2;i}@RT{x}@RT{x;3}@MNUM{2;1;3}@Sup{}");
    // Clones keep the class and the kind.
    std::unique_ptr<TKvEqNode> copy(doc->Clone());
    EXPECT_EQ(copy->WriteText(), doc->WriteText());
    std::unique_ptr<TKvEqNode> small(doc->GetChild(1)->Clone());
    EXPECT_EQ(static_cast<TKvEqDivide*>(small.get())->Kind, TKvEqDivide::kDivSmall);
}

TEST(KvEqComposite, Markup)
{
    auto frac = std::unique_ptr<TKvEqDivide>(Frac(R("1"), R("x")));
    // Both rows are measured first; measuring is what labels runs as integer or text, and the
    // markup shows that as <mn> or <mi>.
    frac->GetRow(0)->GetMetrics();
    frac->GetRow(1)->GetMetrics();
    QStringList lines;
    // Level 1 gives the outer element one leading space, and each nested element gets one more.
    frac->WriteMarkup(lines, 1);
    EXPECT_EQ(lines, (QStringList{" <mfrac>", "  <mrow>", "   <mn>1</mn>", "  </mrow>", "  <mrow>", "   <mi>x</mi>",
                         "  </mrow>", " </mfrac>"}));
    struct Case {
        TKvEqComposite* node;
        QString first, last;
    };
    const Case cases[] = {
        {Sup(R("2")), "<sup><none/>", "  </sup>"},
        {Sub(R("2")), "<sub><none/>", "  </sub>"},
        {new TKvEqSupSub(Own(R("x")), Own(R("2")), Own(R("i"))), "<supsub>", "  </supsub>"},
        {Sqrt(R("x")), "  <msqrt>", "  </msqrt>"},
        {Sqrt(R("x"), R("3")), "  <mroot>", "  </mroot>"},
        {new TKvEqMnum(Own(R("2")), Own(R("1")), Own(R("3"))), "  <mnum>", "  </mnum>"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TKvEqComposite> node(c.node);
        QStringList out;
        node->WriteMarkup(out, 2);
        EXPECT_EQ(out.first(), c.first);
        EXPECT_EQ(out.last(), c.last);
        // Each row is written as one <mrow> a level deeper, so the number of such lines equals the
        // row count.
        EXPECT_EQ(out.count(QStringLiteral("   <mrow>")), node->GetCount());
    }
    // The n-th root writes the radicand row before the index row.
    std::unique_ptr<TKvEqSqrt> root(Sqrt(R("x"), R("3")));
    QStringList out;
    root->WriteMarkup(out, 0);
    // out[0] is the <mroot> line and out[1] the first <mrow>, so out[2] is the first row's
    // content.
    EXPECT_LT(out.indexOf(" <mrow>"), out.lastIndexOf(" <mrow>"));
    EXPECT_EQ(out[2], "  <mi>x</mi>");
}

TEST(KvEqDivide, LayoutNumbers)
{
    FakeFonts fonts;
    auto* frac = Frac(R("1"), R("2"));
    auto doc = Doc({frac});
    doc->EnsureLayout();
    // H = 30, gap 3: numerator part max(10, 3) + 21 = 31; denominator part max(30, 24) + 0;
    // axis = round(24 / 2) = 12; width = 13 + 2 * 2 + 2 * 4.
    EXPECT_EQ(frac->NodeAscent(), 43);
    EXPECT_EQ(frac->GetDescent(), 18);
    EXPECT_EQ(frac->GetWidth(), 25);
    EXPECT_EQ(frac->Axis, 12);
    EXPECT_EQ(frac->GetEmWidth(), 30);
    // The rows' contents are centred: their margins lie left of them, outside the count.
    EXPECT_EQ(frac->GetRow(0)->Left() + frac->GetRow(0)->MarginPixels(), 6);
    EXPECT_EQ(frac->GetRow(0)->Top(), 0);
    EXPECT_EQ(frac->GetRow(1)->Left() + frac->GetRow(1)->MarginPixels(), 6);
    // 61 is the fraction's full height: ascent 43 plus descent 18.
    EXPECT_EQ(frac->GetRow(1)->Top(), 61 - 21);
    RecordingCanvas c;
    doc->Draw(c);
    const QPoint at = absolute(frac);
    // The bar: one pixel, 12 % of the line height in from both sides, at the axis.
    bool bar = false;
    // The points run from x 4 to 21, which is 4 in from both sides of the 25-wide node, at y 31,
    // the ascent 43 less the axis 12.
    for (const CanvasOp& op : c.opsOf(CanvasOp::Polyline))
        if (op.points == QList<QPoint>{at + QPoint(4, 31), at + QPoint(21, 31)} && op.pen.width() == 1)
            bar = true;
    EXPECT_TRUE(bar);
}

TEST(KvEqDivide, IncompleteFractionsVanishOutsideEditors)
{
    FakeFonts fonts;
    auto* frac = Frac(R("1"), new TKvEqRow());
    auto doc = Doc({T("a"), frac});
    // Outside an editor, a fraction with an empty denominator measures to zero in both directions.
    EXPECT_EQ(frac->GetWidth(), 0);
    EXPECT_EQ(frac->GetHeight(), 0);
    RecordingCanvas label;
    doc->Draw(label);
    // Only "a" is drawn; the numerator's "1" is not, and there is no empty box.
    EXPECT_EQ(label.texts(), QStringList{"a"});
    EXPECT_TRUE(label.opsOf(CanvasOp::Rectangle).empty());
    doc->Editable = true;
    // Invalidate makes the tree measure again, now with the Editable flag set.
    doc->Invalidate();
    RecordingCanvas editor;
    doc->Draw(editor);
    EXPECT_GT(frac->GetWidth(), 0);
    EXPECT_EQ(editor.texts(), (QStringList{"a", "1"}));
    // In the editor the numerator shows and the empty denominator gets its single box.
    EXPECT_EQ(editor.opsOf(CanvasOp::Rectangle).size(), 1u);
}

TEST(KvEqDivide, SmallFractionShrinksItsFont)
{
    FakeFonts fonts;
    auto* small = new TKvEqDivide(Own(R("1")), Own(R("2")), TKvEqDivide::kDivSmall);
    auto doc = Doc({small});
    doc->EnsureLayout();
    // The small kind measures at 13 points, and the text in its rows inherits that size.
    EXPECT_EQ(small->GetFont().size(), 13);
    EXPECT_EQ(small->GetRow(0)->GetChild(0)->GetFont().size(), 13);
    const TextMetrics tm = FakeFonts::tm(13);
    EXPECT_EQ(small->GetEmWidth(), tm.ascent + tm.descent);
    // Measuring again does not shrink again.
    doc->Invalidate();
    // Measuring again must keep 13 rather than shrinking from the already reduced size.
    doc->EnsureLayout();
    EXPECT_EQ(small->GetFont().size(), 13);
}

TEST(KvEqScripts, ExponentMetrics)
{
    FakeFonts fonts;
    auto* sup = Sup(R("2"));
    auto doc = Doc({T("x"), sup});
    doc->EnsureLayout();
    // Exponent sizes come from the 13-point font; H is that font's ascent plus descent.
    const TextMetrics tm = FakeFonts::tm(13);
    const int H = tm.ascent + tm.descent;
    EXPECT_EQ(sup->GetFont().size(), 13);
    EXPECT_EQ(sup->GetEmWidth(), H);
    EXPECT_EQ(sup->NodeAscent(), tm.ascent - tm.internalLeading);
    // The content starts 8 % of H in and the width adds 16 % of H, so the padding is equal on both
    // sides.
    EXPECT_EQ(sup->GetWidth(), PercentOf(16, H) + 8);
    // The content stands 8 % of H in (the row's margin lies left of it).
    EXPECT_EQ(sup->GetRow(0)->Left() + sup->GetRow(0)->MarginPixels(), PercentOf(8, H));
    // Nested exponents shrink again, never below 8 points.
    auto* inner = Sup(R("2"));
    auto nested = Doc({T("e"), Sup(R({T("x"), inner}))});
    nested->EnsureLayout();
    // The outer exponent is at 13 points, so the inner one shrinks again to 9, still above the
    // 8-point floor.
    EXPECT_EQ(inner->GetFont().size(), 9);
}

TEST(KvEqScripts, CombinedScriptsStartAtTheSameX)
{
    FakeFonts fonts;
    auto* ss = new TKvEqSupSub(Own(R("x")), Own(R("2")), Own(R("i")));
    auto doc = Doc({ss});
    doc->EnsureLayout();
    // H = 30 is the line height of the base font, which is 20 points here.
    const int H = 30;
    // Both script rows begin at the same x: 16 % of H plus the base row's width.
    const int x = PercentOf(16, H) + ss->GetRow(0)->GetWidth();
    const auto contentLeft = [&](int i) { return ss->GetRow(i)->Left() + ss->GetRow(i)->MarginPixels(); };
    EXPECT_EQ(contentLeft(0), PercentOf(8, H));
    EXPECT_EQ(contentLeft(1), x);
    EXPECT_EQ(contentLeft(2), x);
    EXPECT_EQ(ss->GetRow(1)->Top(), 0);
    // The superscript is flush with the node's top and the subscript with its bottom.
    EXPECT_EQ(ss->GetRow(2)->Top() + ss->GetRow(2)->GetHeight(), ss->GetHeight());
    EXPECT_EQ(ss->GetFont().size(), 20);
    EXPECT_EQ(ss->GetRow(1)->GetFont().size(), 13);
    EXPECT_EQ(ss->GetRow(2)->GetFont().size(), 13);
    // Ascent = 2 * 21 div 3 + superscript height; descent = 25 % of H + subscript descent.
    EXPECT_EQ(ss->NodeAscent(), 14 + ss->GetRow(1)->GetHeight());
    // The descent is exactly 25 % of H, so the subscript row adds nothing beyond it here.
    EXPECT_EQ(ss->GetDescent(), PercentOf(25, H));
    EXPECT_EQ(ss->GetWidth(), PercentOf(24, H) + 13 + 8);
}

TEST(KvEqSqrt, LayoutNumbersAndRadical)
{
    FakeFonts fonts;
    auto* root = Sqrt(R("x"));
    auto doc = Doc({root});
    doc->EnsureLayout();
    // e = 27: ascent 7 + 1 + 21, width 27 + 7 + 3 + 13.
    EXPECT_EQ(root->NodeAscent(), 29);
    EXPECT_EQ(root->GetDescent(), 0);
    EXPECT_EQ(root->GetWidth(), 50);
    EXPECT_EQ(root->GetRow(0)->Left(), 50 - 13 - 9);
    EXPECT_EQ(root->GetRow(0)->Top(), 8);
    RecordingCanvas c;
    doc->Draw(c);
    const QPoint o = absolute(root);
    const QList<QPoint> radical{o + QPoint(4, 9), o + QPoint(7, 5), o + QPoint(14, 29), o + QPoint(22, 0), o + QPoint(47, 0)};
    // One polyline draws the whole sign: a short tick up, down to the bottom at the ascent 29, up
    // to the top edge, then along it to 47 over the radicand.
    ASSERT_EQ(c.opsOf(CanvasOp::Polyline).size(), 1u);
    EXPECT_EQ(c.opsOf(CanvasOp::Polyline)[0].points, radical);
}

TEST(KvEqSqrt, IndexedRootLayout)
{
    FakeFonts fonts;
    auto* root = Sqrt(R({T("x"), Op('+'), T("1")}), R("3"));
    auto doc = Doc({root});
    doc->EnsureLayout();
    TKvEqRow* rad = root->GetRow(0);
    TKvEqRow* index = root->GetRow(1);
    // The index uses the 13-point script size.
    EXPECT_EQ(index->GetFont().size(), 13);
    const int e = 27;
    // The width is the plain root's e + 7 + 3 + radicand, plus the index's 20 % offset and width,
    // less e / 2 = 13.
    EXPECT_EQ(root->GetWidth(), e + 7 + 3 + rad->GetWidth() + PercentOf(20, e) + index->GetWidth() - e / 2);
    EXPECT_EQ(index->Left(), PercentOf(20, e));
    // The index's bottom sits e above the root's bottom.
    EXPECT_EQ(index->Top(), root->GetHeight() - e - index->GetHeight());
    // The index ends before the radicand begins.
    EXPECT_LT(index->Left() + index->GetWidth(), rad->Left());
}

TEST(KvEqSqrt, ClickOnTheRadicalSelectsTheRoot)
{
    FakeFonts fonts;
    auto* root = Sqrt(R("x"));
    auto* nth = Sqrt(R("y"), R("3"));
    auto doc = Doc({root, Op('+'), nth});
    doc->EnsureLayout();
    const QPoint o = absolute(root);
    EXPECT_EQ(doc->HitTest(o.x() + 5, o.y() + 20), doc.get()); // the root itself, reported as its row
    EXPECT_EQ(root->HitTest(o.x() + 5, o.y() + 20), root);
    // At x + 40 the point lies over the radicand, so its row is returned.
    EXPECT_EQ(root->HitTest(o.x() + 40, o.y() + 20), root->GetRow(0));
    const QPoint n = absolute(nth);
    // Just left of the index row, on the sign, the root itself is returned.
    EXPECT_EQ(nth->HitTest(n.x() + nth->GetRow(1)->Left() - 1, n.y() + 20), nth);
}

TEST(KvEqSqrt, CaretVisitsTheIndexFirst)
{
    FakeFonts fonts;
    auto* nth = Sqrt(R("x"), R("3"));
    auto doc = Doc({nth});
    TKvEqRow* rad = nth->GetRow(0);
    TKvEqRow* index = nth->GetRow(1);
    // Entering from the left reaches the index first and the radicand last.
    EXPECT_EQ(nth->FirstCaretTarget(), index);
    EXPECT_EQ(nth->LastCaretTarget(), rad);
    TKvEqCaretEvent right(ckRight, 1, 1, index);
    // Moving right out of the index goes to the start of the radicand.
    nth->CaretRightOutOf(index, right);
    EXPECT_EQ(right.Row, rad);
    EXPECT_EQ(right.Caret, 0);
    TKvEqCaretEvent left(ckLeft, 0, 0, rad);
    // Moving left out of the radicand lands at the end of the index, caret 1, after "3".
    nth->CaretLeftOutOf(rad, left);
    EXPECT_EQ(left.Row, index);
    EXPECT_EQ(left.Caret, 1);
    // With the select flag the whole root is selected in its row.
    TKvEqCaretEvent select(ckRight, 1, 1, rad);
    select.Select = true;
    nth->CaretRightOutOf(rad, select);
    // The root is the document's only child, so the selection runs from anchor 0 to caret 1.
    EXPECT_EQ(select.Row, doc.get());
    EXPECT_EQ(select.Caret, 1);
    EXPECT_EQ(select.Anchor, 0);
    auto* square = Sqrt(R("x"));
    doc->Add(Own(square));
    // A plain square root has only its radicand, so entry goes there first.
    EXPECT_EQ(square->FirstCaretTarget(), square->GetRow(0));
}

TEST(KvEqComposite, HitTestSnapsToTheNearestRow)
{
    FakeFonts fonts;
    auto* frac = Frac(R("1"), R("2"));
    auto doc = Doc({frac});
    doc->EnsureLayout();
    const QPoint o = absolute(frac);
    // Left of the narrow numerator at its height: the numerator.
    EXPECT_EQ(frac->HitTest(o.x() + 1, o.y() + 10), frac->GetRow(0));
    // In the gap between numerator and bar: no row spans it vertically.
    EXPECT_EQ(frac->HitTest(o.x() + 12, o.y() + 30), frac);
    EXPECT_EQ(frac->HitTest(o.x() + 12, o.y() + 50), frac->GetRow(1));
    // Far left of the node nothing is returned.
    EXPECT_EQ(frac->HitTest(o.x() - 50, o.y()), nullptr);
}

TEST(KvEqComposite, EnteringDeletingAndWrapping)
{
    FakeFonts fonts;
    auto* empty = new TKvEqDivide();
    auto* root = Sqrt(R({T("x"), Op('+'), T("1")}));
    auto doc = Doc({empty, root});
    TKvEqRow* row = nullptr;
    int index = -1;
    // An empty fraction is entered at the start of its numerator.
    empty->GetEnterPosition(row, index);
    EXPECT_EQ(row, empty->GetRow(0));
    EXPECT_EQ(index, 0);
    root->GetEnterPosition(row, index);
    EXPECT_EQ(row, root->GetRow(0));
    // The root is entered at the end of its radicand, after the three nodes x, + and 1.
    EXPECT_EQ(index, 3);
    // With a filled numerator and no denominator passed in, entry goes to row 1.
    auto* denOnly = new TKvEqDivide(Own(R("a")), nullptr);
    doc->Add(Own(denOnly));
    denOnly->GetEnterPosition(row, index);
    EXPECT_EQ(row, denOnly->GetRow(1));

    // The range 0..1 in the document covers the whole root; deleting it turns the event into a
    // selection, and the root's text is unchanged.
    TKvEqCaretEvent del(ckNone, 0, 1, doc.get());
    root->DeleteRange(del);
    EXPECT_TRUE(del.Select);
    EXPECT_EQ(root->WriteText(), "@RT{x+1}");

    // Wrapping puts the given nodes into the numerator and leaves the denominator empty.
    empty->WrapNodes(Nodes({T("y"), Op('-')}));
    EXPECT_EQ(empty->WriteText(), "@DIV{y-;}");
}

TEST(KvEqComposite, LeavingWithShiftSelectsTheWholeNode)
{
    FakeFonts fonts;
    auto* frac = Frac(R("1"), R("2"));
    auto doc = Doc({T("ab"), frac, T("c")});
    doc->GetMetrics();
    TKvEqCaretEvent left(ckLeft, 0, 0, frac->GetRow(0));
    left.Select = true;
    // The fraction follows "ab", which takes two stops, so selecting it spans caret 2 to anchor 3
    // in the document.
    frac->CaretLeftOutOf(frac->GetRow(0), left);
    EXPECT_EQ(left.Row, doc.get());
    EXPECT_EQ(left.Caret, 2);
    EXPECT_EQ(left.Anchor, 3);
    // Without it the caret moves to the next row and then out through the parent.
    TKvEqCaretEvent right(ckRight, 1, 1, frac->GetRow(0));
    frac->CaretRightOutOf(frac->GetRow(0), right);
    EXPECT_EQ(right.Row, frac->GetRow(1));
    EXPECT_EQ(right.Caret, 0);
}

TEST(KvEqStack, RowsAboveAndBelowByTheirTops)
{
    FakeFonts fonts;
    auto* stack = new TopsStack({0, 20, 20});
    auto doc = Doc({stack});
    // With tops 0, 20 and 20, row 1 lies below row 0, and nothing lies above row 0 or below row 2.
    EXPECT_EQ(stack->RowBelow(0), stack->GetRow(1));
    EXPECT_EQ(stack->RowAbove(1), stack->GetRow(0));
    EXPECT_EQ(stack->RowAbove(0), nullptr);
    EXPECT_EQ(stack->RowBelow(2), nullptr);
    // Rows outside the node's box are left out.
    auto* outside = new TopsStack({0, -5, 70});
    doc->Add(Own(outside));
    // Row 1 at -5 and row 2 at 70 lie outside the node's box, so row 0 has no neighbour in either
    // direction.
    EXPECT_EQ(outside->RowAbove(0), nullptr);
    EXPECT_EQ(outside->RowBelow(0), nullptr);

    auto* frac = Frac(R("1"), R("2"));
    doc->Add(Own(frac));
    // In a fraction the numerator lies above the denominator.
    EXPECT_EQ(frac->RowAbove(1), frac->GetRow(0));
    EXPECT_EQ(frac->RowBelow(0), frac->GetRow(1));
}

TEST(KvEqStack, MixedNumberWholePartLiesBetweenTheFractionRows)
{
    FakeFonts fonts;
    auto* mixed = new TKvEqMnum(Own(R("2")), Own(R("1")), Own(R("3")));
    auto doc = Doc({mixed});
    // The whole part, row 0, counts as above the denominator and below the numerator, so moving up
    // or down from either fraction row reaches it.
    EXPECT_EQ(mixed->RowAbove(2), mixed->GetRow(0));
    EXPECT_EQ(mixed->RowBelow(1), mixed->GetRow(0));
}

TEST(KvEqScripts, UpAndDownReturnToTheHoldingRow)
{
    FakeFonts fonts;
    auto* sup = Sup(R("2"));
    auto* sub = Sub(R("i"));
    auto doc = Doc({T("x"), sup, T("a"), sub});
    // Moving down from an exponent or up from an index returns the row that holds the script; the
    // other direction has no row.
    EXPECT_EQ(sup->RowBelow(0), doc.get());
    EXPECT_EQ(sup->RowAbove(0), nullptr);
    EXPECT_EQ(sub->RowAbove(0), doc.get());
    EXPECT_EQ(sub->RowBelow(0), nullptr);
    // Combined scripts are not a stack.
    std::unique_ptr<TKvEqNode> combined(new TKvEqSupSub());
    EXPECT_EQ(dynamic_cast<TKvEqStack*>(combined.get()), nullptr);
}

TEST(KvEqMnum, LayoutAndAuthoringBackground)
{
    FakeFonts fonts;
    auto* mixed = new TKvEqMnum(Own(R("2")), Own(R("1")), Own(R("3")));
    auto doc = Doc({mixed});
    doc->EnsureLayout();
    // The fraction part is the fraction's; the whole part stands on the baseline before it.
    EXPECT_EQ(mixed->NodeAscent(), 43);
    EXPECT_EQ(mixed->GetDescent(), 18);
    // The width is the plain fraction's 25 plus 13 for the whole part before it.
    EXPECT_EQ(mixed->GetWidth(), 25 + 13);
    EXPECT_EQ(mixed->GetRow(0)->Left() + mixed->GetRow(0)->MarginPixels(), 0);
    EXPECT_EQ(mixed->GetRow(0)->Top(), 43 - 21);
    // The fraction part starts at 13, so the numerator's content sits at the plain fraction's 6
    // shifted by 13.
    EXPECT_EQ(mixed->GetRow(1)->Left() + mixed->GetRow(1)->MarginPixels(), 13 + 6);
    RecordingCanvas plain;
    doc->Draw(plain);
    // Outside authoring mode no background is filled.
    EXPECT_TRUE(plain.opsOf(CanvasOp::FillRect).empty());
    doc->Authoring = true;
    RecordingCanvas authoring;
    doc->Draw(authoring);
    const auto fills = authoring.opsOf(CanvasOp::FillRect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].brush.color(), QColor(225, 225, 225));
    // The fill covers the node's box, one pixel wider and taller.
    EXPECT_EQ(fills[0].box, QRect(absolute(mixed), QSize(mixed->GetWidth() + 1, mixed->GetHeight() + 1)));
    // The bar runs over the fraction part only.
    const QPoint o = absolute(mixed);
    // The bar ends 4 in from the fraction part's edges at 13 and 38, at the same y of 31 as in the
    // plain fraction.
    bool bar = false;
    for (const CanvasOp& op : authoring.opsOf(CanvasOp::Polyline))
        bar |= op.points == QList<QPoint>{o + QPoint(13 + 4, 31), o + QPoint(38 - 4, 31)};
    EXPECT_TRUE(bar);
    // Incomplete mixed numbers vanish outside editors.
    auto* broken = new TKvEqMnum(Own(R("2")), Own(new TKvEqRow()), Own(R("3")));
    doc->Add(Own(broken));
    // Its empty numerator makes the mixed number incomplete, so outside an editor it measures to
    // zero width.
    EXPECT_EQ(broken->GetWidth(), 0);
}

TEST(KvEqLayout, TreesNestedPastTheDepthLimitAreRefusedWhateverTheyHold)
{
    // Each road nests one more structure in a row of the one before it, from the document
    // down: fractions and mixed numbers that a label hides because a row is empty count as
    // much as those it shows.
    FakeFonts fonts;
    // A new structure and the row in which the next one goes.
    using Make = std::function<TKvEqComposite*(int level, int& slot)>;
    // Both rows are empty, and the next level goes into the numerator.
    const Make incomplete = [](int, int& slot) {
        slot = 0;
        return Frac(new TKvEqRow(), new TKvEqRow());
    };
    // A mixed number whose next level goes into one row, with the numerator or the
    // denominator left empty.
    const auto mixed = [](int row) -> Make {
        return [row](int, int& slot) {
            slot = row;
            // Row 1 is always empty; the slot row is empty too when it is row 0 or row 2, and the
            // other rows hold digits.
            return new TKvEqMnum(Own(row == 0 ? new TKvEqRow() : R("2")), Own(new TKvEqRow()),
                                 Own(row == 2 ? new TKvEqRow() : R("3")));
        };
    };
    struct Road {
        const char* name;
        bool editable;
        Make make;
    };
    const Road roads[] = {
        {"complete fractions", false, [](int, int& slot) { slot = 0; return Frac(new TKvEqRow(), R("2")); }},
        {"incomplete fractions", false, incomplete},
        {"incomplete fractions in an editor", true, incomplete},
        {"incomplete small fractions", false,
         [](int, int& slot) {
             // Slot 1 is the denominator.
             slot = 1;
             return new TKvEqDivide(Own(new TKvEqRow()), Own(new TKvEqRow()), TKvEqDivide::kDivSmall);
         }},
        {"mixed numbers, whole part", false, mixed(0)},
        {"mixed numbers, numerator", false, mixed(1)},
        {"mixed numbers, denominator", false, mixed(2)},
        {"mixed numbers and fractions in turn", false,
         [=](int level, int& slot) { return level % 2 ? incomplete(level, slot) : mixed(0)(level, slot); }},
    };
    for (const Road& road : roads) {
        // 200 lies within the limit and 5000 beyond it; the expectation puts the boundary at 1000.
        for (const int depth : {200, 5000}) {
            auto doc = Doc({});
            doc->Editable = road.editable;
            TKvEqRow* row = doc.get();
            // Each level is added to the current row, and the walk then descends into its chosen
            // slot, building a chain that is depth levels deep.
            for (int level = 0; level < depth; ++level) {
                int slot = 0;
                TKvEqComposite* node = row->Add(Own(road.make(level, slot)));
                row = node->GetRow(slot);
            }
            // A leaf at the bottom keeps the innermost row from being empty.
            row->Add(Own(T("1")));
            QString error;
            try {
                doc->EnsureLayout();
                QStringList markup;
                // Writing markup walks the whole tree a second time and must also succeed within
                // the limit.
                doc->WriteMarkup(markup, 0);
            } catch (const Exception& e) {
                error = e.message();
            }
            // Within the limit the tree lays out as always; past it, layout refuses it before
            // anything walks it further.
            EXPECT_EQ(error, depth > 1000 ? QStringLiteral("Equation is nested too deeply.") : QString())
                << road.name << " " << depth;
        }
    }
}
