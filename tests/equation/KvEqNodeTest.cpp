/*
 * Tests the base behaviour every equation node shares: percentage rounding and overflow checks,
 * shrinking and growing fonts, the default font, caret geometry of a leaf, layout on demand, and
 * moving children between parents. It also covers trees nested deeper than recursion allows, both
 * for measuring and for freeing. Trees are built with the EqTestSupport helpers (Doc, T, R, Frac,
 * Sup, Own), and most tests install FakeFonts so that measured sizes are fixed.
 */
#include "EqTestSupport.h"

#include "equation/KvEqObject.h"
#include "platform/canvas/RecordingCanvas.h"

#include <gtest/gtest.h>

using namespace eqtest;

TEST(KvEqNode, PercentagesRoundHalvesToEven)
{
    EXPECT_EQ(PercentOf(15, 10), 2);  // 1.5
    EXPECT_EQ(PercentOf(15, 30), 4);  // 4.5
    EXPECT_EQ(PercentOf(15, 50), 8);  // 7.5
    // 6.75 is not a half, so it rounds to the nearest whole number, 7.
    EXPECT_EQ(PercentOf(25, 27), 7);  // 6.75
    // -1.5 rounds to -2, the even neighbour, so negative values follow the same rule.
    EXPECT_EQ(PercentOf(-15, 10), -2);
    EXPECT_EQ(TKvEqMetrics(0, 0, 0, 10).PercentOfEm(15), 2);
    EXPECT_EQ(TKvEqMetrics(0, 0, 0, 30).PercentOfEm(15), 4);
    // 100 % of 50,000,000 is itself 50,000,000, which fits in an int, so the throw has to come
    // from checking the intermediate product (5·10⁹).
    EXPECT_THROW(PercentOf(100, 50000000), EIntOverflow);
    EXPECT_THROW(eqint::add(std::numeric_limits<int>::max(), 1), EIntOverflow);
}

TEST(KvEqNode, ShrinkAndGrowFontInWholePoints)
{
    struct Case {
        int size;
        int grow; // 0: shrink
        int expected;
    };
    // Shrinking takes 20 to 13 and 10 to 8 but leaves 8 at 8, so it has a lower bound. Growing by
    // -30 from 20 clamps at 1.
    const Case cases[] = {{10, 0, 8}, {20, 0, 13}, {13, 0, 9}, {8, 0, 8}, {20, -30, 1}, {20, 2, 22}};
    for (const Case& c : cases) {
        auto doc = Doc({});
        Font f = DefaultEqFont();
        f.setSize(c.size);
        doc->SetFont(f);
        auto* row = new TKvEqRow();
        // The row is in the document before it is resized, so its font starts from the document's
        // font.
        doc->Add(Own(row));
        if (c.grow == 0)
            row->ShrinkFont();
        else
            row->GrowFont(c.grow);
        EXPECT_EQ(row->GetFont().size(), c.expected) << c.size << " " << c.grow;
    }
}

TEST(KvEqNode, ParentlessNodeMeasuresWithTheDefaultFont)
{
    FakeFonts fonts;
    TKvEqText text(QStringLiteral("x"));
    EXPECT_EQ(text.GetFont().name(), "Times New Roman");
    EXPECT_EQ(text.GetFont().size(), 20);
    const TextMetrics tm = FakeFonts::tm();
    // A parentless node falls back to the default equation font for both its face and its metrics.
    EXPECT_EQ(text.NodeAscent(), tm.ascent - tm.internalLeading);
    EXPECT_EQ(text.GetWidth(), FakeFontEngine::advance(DefaultEqFont(), u'x'));
    // A document carries its own copy of the default font.
    TKvEqDocument doc;
    ASSERT_NE(doc.OwnFont(), nullptr);
    EXPECT_EQ(*doc.OwnFont(), DefaultEqFont());
}

TEST(KvEqNode, CaretGeometryOfALeaf)
{
    auto doc = Doc({new FixedNode(10, 2, 30), new FixedNode(10, 2, 12)});
    doc->SetPosition(0, 0);
    TKvEqNode* second = doc->GetChild(1);
    // The document's children start after its margin: 15 % of the em.
    int x = 0, y = 0;
    second->GetAbsolutePosition(x, y);
    const int margin = PercentOf(15, doc->GetEmWidth());
    EXPECT_EQ(x, margin + 30);
    // Caret rectangles are one pixel wide: index 0 sits at x − 1 and index 1 at x + width − 1,
    // which is x + 11.
    EXPECT_EQ(second->GetCaretRect(0), QRect(x - 1, y, 1, 12));
    EXPECT_EQ(second->GetCaretRect(1), QRect(x + 11, y, 1, 12));
    // The midpoint of a 12-pixel leaf is 6, and it goes to index 0; one pixel further goes to
    // index 1.
    EXPECT_EQ(second->CaretIndexAt(x + 6, 0), 0); // exactly the centre
    EXPECT_EQ(second->CaretIndexAt(x + 7, 0), 1);
    EXPECT_EQ(second->GetRangeRect(0, 1), QRect(x, y, 12, 12));
}

TEST(KvEqNode, PositionsAreLaidOutOnDemandFromTheTop)
{
    FakeFonts fonts;
    auto* den = R("y");
    auto doc = Doc({T("a"), Frac(R("x"), den)});
    EXPECT_FALSE(doc->IsLaidOut());
    TKvEqNode* y = den->GetChild(0);
    int ax = 0, ay = 0;
    // Asking any descendant for its absolute position lays out the whole tree from the root first.
    y->GetAbsolutePosition(ax, ay);
    EXPECT_TRUE(doc->IsLaidOut());
    EXPECT_GT(ay, 0);
    EXPECT_EQ(y->GetDocument(), doc.get());
    EXPECT_EQ(y->GetRow(), den);
}

TEST(KvEqNode, TakingAChildOutHandsItOver)
{
    auto doc = Doc({T("a"), Op('+'), T("b")});
    // Taken out and dropped: freed, and the list closes up.
    doc->Remove(doc->GetChild(1));
    ASSERT_EQ(doc->GetCount(), 2);
    EXPECT_EQ(doc->GetChild(1)->WriteText(), "b");
    // Taken out and kept: parentless, and the caller's to insert elsewhere.
    TKvEqNodePtr kept = doc->ExtractAt(0);
    EXPECT_EQ(kept->Parent(), nullptr);
    // Removing a node that is no longer a child returns nullptr.
    EXPECT_EQ(doc->Remove(kept.get()), nullptr);
    auto* frac = Frac(R("1"), R("2"));
    doc->Add(Own(frac));
    frac->GetRow(0)->Add(std::move(kept));
    // The kept "a" ends up after "1" in the fraction's first row, which its text shows.
    EXPECT_EQ(doc->WriteText(), "b@DIV{1a;2}");
}

TEST(KvEqNode, DeepNestingIsAClearError)
{
    FakeFonts fonts;
    auto doc = Doc({});
    TKvEqRow* row = doc.get();
    // With 3000 nested superscript rows, measuring has to throw an Exception rather than overflow
    // the stack.
    for (int i = 0; i < 3000; ++i) {
        auto* inner = new TKvEqRow();
        row->Add(Own(Sup(inner)));
        row = inner;
    }
    row->Add(Own(T("x")));
    EXPECT_THROW(doc->GetWidth(), Exception);
}

TEST(KvEqNode, ATreeNestedFarDeeperThanTheStackAllowsIsFreedAndLeavesTheRegister)
{
    // Freeing went down the destructors one frame set per level; a saved equation nested this
    // deep overflowed the stack. The control node at the bottom still leaves the register.
    struct Case {
        int depth;
        int controlAt; // the chain level that holds a control node beside its row
    };
    // The control node sits near the bottom of a deep chain, near its top, or at the only level of
    // a one-level chain.
    const Case cases[] = {{200000, 199999}, {200000, 3}, {1, 0}};
    for (const Case& c : cases) {
        auto doc = Doc({});
        TKvEqRow* row = doc.get();
        for (int i = 0; i < c.depth; ++i) {
            auto* inner = new TKvEqRow();
            // Levels alternate between fractions and superscripts, so both kinds of parent are
            // freed on the long path.
            row->Add(Own(i % 2 ? static_cast<TKvEqNode*>(Sup(inner)) : Frac(inner, R("2"))));
            if (i == c.controlAt)
                row->Add(std::make_unique<TKvEqObject>(QStringLiteral("field")));
            row = inner;
        }
        row->Add(Own(T("x")));
        // The control node is registered with the document however deep it sits.
        ASSERT_EQ(doc->ControlNodes().size(), 1u) << c.depth;
        doc->FreeChildren();
        EXPECT_TRUE(doc->ControlNodes().empty()) << c.depth;
        EXPECT_EQ(doc->GetCount(), 0);
        // And once more through the document's own destructor.
        row = doc.get();
        for (int i = 0; i < c.depth; ++i) {
            auto* inner = new TKvEqRow();
            row->Add(Own(Sup(inner)));
            row = inner;
        }
        // The second deep chain is freed by the document's destructor rather than by FreeChildren.
        doc.reset();
    }
}

TEST(KvEqNode, DrawSelectsTheOwnFontAndRestoresTheCanvas)
{
    FakeFonts fonts;
    auto doc = Doc({T("x"), Sup(R("2"))});
    RecordingCanvas c;
    const Font before = c.font();
    doc->Draw(c);
    // Drawing leaves the canvas with the font it had before.
    EXPECT_EQ(c.font(), before);
    ASSERT_EQ(c.texts(), (QStringList{"x", "2"}));
    EXPECT_EQ(c.opsOf(CanvasOp::Text)[0].font.size(), 20);
    // The superscript is drawn at 13 points, which matches one shrink from 20.
    EXPECT_EQ(c.opsOf(CanvasOp::Text)[1].font.size(), 13);
}
