/*
 * Tests for equation rows and the root document. Measuring splits text runs by character class and
 * lifts nested rows into their parent. Brackets pair within a row and stretch to the content
 * between them, and scripts are raised by amounts taken from the node before them. The root's
 * margin, its empty size and hit testing all follow from the fake fonts' metrics. Trees are built
 * with the shared helpers, measured or laid out, and compared with numbers worked out from those
 * metrics; drawing goes to a recording canvas whose operations are inspected.
 */
#include "EqTestSupport.h"

#include "platform/canvas/RecordingCanvas.h"

#include <gtest/gtest.h>

using namespace eqtest;

namespace {

// Collects each child's debug name in order, so a test can see how measuring regrouped the
// children and which token class each text run received.
QStringList debugNames(TKvEqList& list)
{
    QStringList out;
    for (TKvEqNode* c : list.Children())
        out.append(c->GetDebugName());
    return out;
}

} // namespace

// The expected names show runs split by character class: digits are labelled integer and letters
// text, so "xy" and the trailing "2" stay separate nodes.
TEST(KvEqRow, MeasuringMergesAndRetokenisesTextRuns)
{
    FakeFonts fonts;
    auto doc = Doc({T("2"), T("x"), Op('+'), T("xy"), T("2")});
    doc->GetMetrics();
    EXPECT_EQ(debugNames(*doc), (QStringList{"TKvEqText: 2(integer)", "TKvEqText: x(text)", "TKvEqOp",
                                    "TKvEqText: xy(text)", "TKvEqText: 2(integer)"}));
    // The caret stops count characters of runs and single nodes.
    EXPECT_EQ(doc->CaretStop(0), 0);
    // Child 3 is the "xy" run, preceded by "2", "x" and the operator at one stop each, so it
    // starts at stop 3.
    EXPECT_EQ(doc->CaretStop(3), 3);
    // The total adds the two characters of "xy" and the final "2": 3 + 2 + 1 = 6.
    EXPECT_EQ(doc->GetCaretLength(), 6);
}

TEST(KvEqRow, NestedRowsAreFlattenedButEmptyOnesStay)
{
    FakeFonts fonts;
    auto* slot = new TKvEqRow();
    // The inner row's three children are lifted into the document, followed by the empty slot,
    // which gives four children.
    auto doc = Doc({R({T("a"), Op('+'), T("b")}), slot});
    doc->GetMetrics();
    ASSERT_EQ(doc->GetCount(), 4);
    EXPECT_EQ(doc->WriteText(), "a+b");
    // The empty row is kept as it is rather than dissolved, so the same object still stands at
    // index 3.
    EXPECT_EQ(doc->GetChild(3), slot);
}

TEST(KvEqRow, BracketsPairWithinTheRow)
{
    FakeFonts fonts;
    struct Case {
        std::function<std::unique_ptr<TKvEqDocument>()> build;
        std::vector<int> unpaired; // child indices of brackets without a partner
    };
    // Each case lists its unpaired indices. In "([)" the round brackets pair around the stray "[".
    // An extra closer or an extra opener is left out, the innermost opener taking the closer. "(]"
    // pairs nothing.
    const Case cases[] = {
        {[] { return Doc({P('('), P('['), P(')')}); }, {1}},
        {[] { return Doc({P('('), T("x"), P(')'), P(')')}); }, {3}},
        {[] { return Doc({P('('), P('('), T("x"), P(')')}); }, {0}},
        {[] { return Doc({P('('), P(']')}); }, {0, 1}},
        {[] { return Doc({P('{'), P('['), P(']'), P('}')}); }, {}},
    };
    for (const Case& c : cases) {
        auto doc = c.build();
        doc->GetMetrics();
        std::vector<int> unpaired;
        for (int i = 0; i < doc->GetCount(); ++i) {
            auto* p = dynamic_cast<TKvEqParen*>(doc->GetChild(i));
            if (p && !p->Partner())
                unpaired.push_back(i);
            if (p && p->Partner()) {
                // Pairing is symmetric: a bracket's partner points back to it.
                EXPECT_EQ(p->Partner()->Partner(), p);
            }
        }
        EXPECT_EQ(unpaired, c.unpaired) << doc->WriteText().toStdString();
    }
}

TEST(KvEqRow, PairedBracketsTakeTheContentHeight)
{
    FakeFonts fonts;
    auto* open = P('(');
    auto* close = P(')');
    auto doc = Doc({open, new FixedNode(40, 15, 10), new FixedNode(5, 20, 10), close});
    doc->GetMetrics();
    // The open bracket stretches to the largest first argument (40) and the largest second
    // argument (20) of the fixed nodes between it and its partner.
    EXPECT_EQ(open->StretchAscent(), 40);
    EXPECT_EQ(open->StretchDescent(), 20);
    // The closing partner reports the same stretched values as its own ascent and descent.
    EXPECT_EQ(close->NodeAscent(), 40);
    EXPECT_EQ(close->GetDescent(), 20);
}

TEST(KvEqRow, ScriptsAreRaisedAndLoweredFromThePreviousNode)
{
    FakeFonts fonts;
    // The fixed node has a raise of 18: prev div 3 = 6 and 2 prev div 3 = 12.
    enum { kIndex, kLowExponent, kHighExponent };
    for (int kind : {kIndex, kLowExponent, kHighExponent}) {
        // The two exponent cases differ only in their fixed node's second argument, 4 or 8, which
        // decides which placement rule applies.
        TKvEqNode* script = kind == kIndex ? static_cast<TKvEqNode*>(Sub(R({new FixedNode(5, 0, 4)})))
                                           : Sup(R({new FixedNode(5, kind == kLowExponent ? 4 : 8, 4)}));
        auto doc = Doc({new FixedNode(18, 0, 10), script});
        doc->EnsureLayout();
        const int baseline = doc->NodeAscent();
        const int top = script->Top(), bottom = top + script->GetHeight();
        // The index's top lies a third of the raise above the baseline: 18 / 3 = 6.
        if (kind == kIndex) {
            EXPECT_EQ(baseline - top, 6);
        } else if (kind == kLowExponent) {
            // The low exponent's own baseline stands two thirds of the raise up, 2 * 18 / 3 = 12;
            // its bottom, 4 lower, is still 8 above the base line.
            EXPECT_EQ(baseline - (top + script->NodeAscent()), 12);
        } else {
            // With 8 below its baseline, the exponent's bottom would sit at 12 - 8 = 4, lower than
            // a third of the raise, so the bottom is held at 18 / 3 = 6 instead.
            EXPECT_EQ(baseline - bottom, 6);
        }
    }
}

TEST(KvEqRow, ExponentChainsClimb)
{
    FakeFonts fonts;
    auto* first = Sup(R({new FixedNode(9, 0, 4)}));
    auto* second = Sup(R({new FixedNode(9, 0, 4)}));
    auto doc = Doc({new FixedNode(18, 0, 10), first, second});
    doc->EnsureLayout();
    const int baseline = doc->NodeAscent();
    // first: raise = 9 + 12 = 21; second: raise = 9 + 2 * 21 div 3 = 23.
    EXPECT_EQ(baseline - first->Top(), 21);
    EXPECT_EQ(baseline - second->Top(), 23);
    // The document's ascent reaches the top of the higher exponent, 23, above the base node's 18.
    EXPECT_EQ(doc->NodeAscent(), 23);
    // An exponent adds no descent; the root keeps the font's descent.
    EXPECT_EQ(doc->GetDescent(), FakeFonts::tm().descent);
}

TEST(KvEqRow, EmptyRootHasTheFontHeightAndDrawsNoBox)
{
    FakeFonts fonts;
    TKvEqDocument doc;
    const TextMetrics tm = FakeFonts::tm();
    const int em = FakeFonts::em();
    // With no children the root's ascent leaves out the font's internal leading, while its height
    // adds the full descent.
    EXPECT_EQ(doc.NodeAscent(), tm.ascent - tm.internalLeading);
    EXPECT_EQ(doc.GetHeight(), tm.ascent - tm.internalLeading + tm.descent);
    // The width is the left margin, 15 % of an em, plus two thirds of an em for the empty place.
    EXPECT_EQ(doc.GetWidth(), PercentOf(15, em) + (2 * em) / 3);
    RecordingCanvas c;
    doc.Draw(c);
    // Despite its nonzero width the empty root records no canvas operation, so no box is drawn.
    EXPECT_TRUE(c.ops().empty());
}

TEST(KvEqRow, ChildrenStartAfterTheMarginWhichTheWidthLeavesOut)
{
    FakeFonts fonts;
    auto doc = Doc({new FixedNode(10, 0, 20), new FixedNode(30, 5, 7)});
    doc->EnsureLayout();
    const int margin = PercentOf(15, FakeFonts::em());
    // The width counts only the children, 20 + 7 = 27; the margin before the first child is left
    // out.
    EXPECT_EQ(doc->GetWidth(), 27);
    EXPECT_EQ(doc->GetChild(0)->Left(), margin);
    EXPECT_EQ(doc->GetChild(1)->Left(), margin + 20);
    // The row's ascent is the larger first argument, 30, so the child with first argument 10 is
    // placed 30 - 10 = 20 down.
    EXPECT_EQ(doc->NodeAscent(), 30);
    EXPECT_EQ(doc->GetChild(0)->Top(), 20);
    EXPECT_EQ(doc->GetDescent(), FakeFonts::tm().descent); // the root's descent is never less
    // A row's hit area leaves out the margin as well.
    EXPECT_FALSE(doc->ContainsPoint(margin - 1, 1));
    EXPECT_TRUE(doc->ContainsPoint(margin, 1));
}

TEST(KvEqRow, EmptySlotDrawsTheDocumentBox)
{
    FakeFonts fonts;
    auto* slot = new TKvEqRow();
    // The denominator is an empty row inside an editable document, the case in which a box is
    // drawn for it.
    auto doc = Doc({Frac(R("x"), slot)});
    doc->Editable = true;
    doc->SetEmptyBoxPen(Pen(Qt::darkGray));
    doc->SetEmptyBoxBrush(Brush(Qt::yellow));
    RecordingCanvas c;
    doc->Draw(c);
    const auto rects = c.opsOf(CanvasOp::Rectangle);
    ASSERT_EQ(rects.size(), 1u);
    int x = 0, y = 0;
    slot->GetAbsolutePosition(x, y);
    const int em = FakeFonts::em();
    // The box starts after the slot's margin and is two thirds of an em wide and as tall as the
    // slot.
    EXPECT_EQ(rects[0].box, QRect(x + PercentOf(15, em), y, (2 * em) / 3, slot->GetHeight()));
    EXPECT_EQ(rects[0].pen.color(), QColor(Qt::darkGray));
    EXPECT_EQ(rects[0].brush.color(), QColor(Qt::yellow));
    // After drawing, the canvas pen is back to the default, so the box's pen is not left set for
    // later drawing.
    EXPECT_EQ(c.pen(), Pen());
}

TEST(KvEqRow, HitTestingReturnsTheInnermostRow)
{
    FakeFonts fonts;
    auto* num = R("x");
    auto doc = Doc({T("a"), Frac(num, R("y"))});
    doc->EnsureLayout();
    int x = 0, y = 0;
    num->GetChild(0)->GetAbsolutePosition(x, y);
    // A point inside the numerator's first child returns the numerator row, not the fraction or
    // the document.
    EXPECT_EQ(doc->HitTest(x + 2, y + 2), num);
    // Just past the margin, on the document's own line, no nested row is hit, so the document
    // itself is returned.
    EXPECT_EQ(doc->HitTest(PercentOf(15, FakeFonts::em()) + 1, doc->NodeAscent() - 1), doc.get());
    // Left of the origin nothing is hit.
    EXPECT_EQ(doc->HitTest(-5, 0), nullptr);
}

TEST(KvEqRow, ListOperations)
{
    auto row = std::unique_ptr<TKvEqRow>(R({T("a"), T("b")}));
    // Index i inserts after child i and -1 inserts at the front, so c follows b and d leads,
    // giving "dabc".
    row->InsertAfterIndex(Own(T("c")), 1);
    row->InsertAfterIndex(Own(T("d")), -1);
    EXPECT_EQ(row->WriteText(), "dabc");
    std::unique_ptr<TKvEqNode> e(T("e")); // still the caller's after the error
    try {
        // Index 7 lies past the four children, so the call throws; e is checked as still non-null
        // below.
        row->InsertAfterIndex(std::move(e), 7);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Could not add child to list at this position.");
    }
    EXPECT_NE(e, nullptr);
    // Child 2 of "dabc" is b; the given nodes go in before and after it in the order listed.
    TKvEqNode* b = row->GetChild(2);
    row->InsertNodesBefore(Nodes({T("1"), T("2")}), b);
    row->InsertNodesAfter(Nodes({T("3"), T("4")}), b);
    EXPECT_EQ(row->WriteText(), "da12b34c");
    // Extracting returns ownership and clears the node's parent link.
    TKvEqNodePtr taken = row->ExtractAt(0);
    EXPECT_EQ(taken->Parent(), nullptr);
    // The clone is taken after d was extracted, so it lacks d.
    auto copy = row->Clone();
    EXPECT_EQ(copy->WriteText(), "a12b34c");
    // Moving a node into another list unlinks it from the first.
    auto other = std::unique_ptr<TKvEqRow>(R({}));
    // Child 0 of the row is now "a"; after the move it is gone from the row, and its parent is the
    // other list.
    other->MoveAt(row->GetChild(0), -1);
    EXPECT_EQ(row->WriteText(), "12b34c");
    EXPECT_EQ(other->GetChild(0)->Parent(), other.get());
}

TEST(KvEqRow, IntegerAndCompleteness)
{
    FakeFonts fonts;
    auto doc = Doc({Frac(R("12"), R("x")), Frac(R("1"), R("2")), Frac(R("1"), new TKvEqRow())});
    doc->Editable = true;
    doc->GetMetrics();
    auto* f0 = static_cast<TKvEqDivide*>(doc->GetChild(0));
    auto* f1 = static_cast<TKvEqDivide*>(doc->GetChild(1));
    auto* f2 = static_cast<TKvEqDivide*>(doc->GetChild(2));
    // "12" over "x" is not an integer fraction because x is not a number; 1 over 2 is one.
    EXPECT_FALSE(f0->IsIntegerFraction());
    EXPECT_TRUE(f1->IsIntegerFraction());
    EXPECT_TRUE(f1->IsComplete());
    // An empty denominator makes f2 incomplete, and that one incomplete child makes the whole
    // document incomplete.
    EXPECT_FALSE(f2->IsComplete());
    EXPECT_FALSE(doc->IsComplete());
    // The numerator row holding just "1" counts as a number.
    EXPECT_TRUE(f1->GetRow(0)->IsNumber());
}
